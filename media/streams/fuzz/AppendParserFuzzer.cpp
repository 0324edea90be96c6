// Appended bytes over arbitrary input: the first byte chooses the piece size, each piece is
// appended in turn, and a reset with seek in the middle restarts the tag reader with rebased
// times; the end of the sequence closes it.
#include "media/streams/AppendParser.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstddef>
#include <cstdint>

namespace {

struct DroppingSink final : media::AppendSink {
    void appendTag(std::unique_ptr<netconn::MediaTag>) override { }
    void seekPoint(uint32_t, uint64_t) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!size)
        return 0;
    size_t piece = size_t(data[0]) * 17 + 1;
    ++data;
    --size;
    DroppingSink sink;
    media::AppendParser parser(sink);
    for (size_t at = 0; at < size; at += piece) {
        if (at >= size / 2 && at < size / 2 + piece)
            parser.resetSeek();
        parser.parse(data + at, piece < size - at ? piece : size - at);
    }
    parser.endSequence(0);
    return 0;
}
