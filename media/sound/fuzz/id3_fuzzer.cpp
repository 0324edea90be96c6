// The ID3v2 reader over arbitrary tags: every text frame is walked and decoded; the input is
// copied into a buffer of its own size, so that any read past the tag is caught.
#include "media/sound/ID3Reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> tag(data, data + size);
    glimt::sound::ID3Reader reader;
    if (reader.open(tag.data(), tag.size()) <= 0)
        return 0;
    // A frame is at least ten bytes: no tag in the input limit has more frames than this.
    for (int frames = 0; frames < 100000 && reader.nextTextFrame(); ++frames) {
        std::string text = reader.text();
        glimt::sound::trimTrailingSpace(text);
    }
    return 0;
}
