// The reader thread's work over arbitrary files: recognised as a stream file or an MP4 file, cut
// into messages with half the bytes and then all of them, as a download arrives, then a seek to
// a time taken from the input and the messages after it.
#include "media/streams/MediaByteStream.h"
#include "media/streams/MediaMessageProducer.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstddef>
#include <cstdint>

namespace {

struct DroppingSink : media::MediaMessageSink {
    void put(std::unique_ptr<netconn::MediaTag>) override { }
};

// The loop of the reader thread, bounded: every iteration that produces consumes input or an
// index entry.
void run(media::MediaMessageProducer& producer, size_t size)
{
    for (size_t i = 0; i < size + 64; ++i) {
        producer.beginIteration();
        producer.produce();
        if (producer.endIteration() & media::kReaderEndReached)
            producer.endOfMedia();
        if (!producer.produced())
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DroppingSink sink;
    media::ChunkedMemoryStream stream;
    media::MediaMessageProducer producer(sink, size % 2, 10);
    size_t half = size / 2;
    stream.write(data, half);
    producer.open(&stream, -1);
    producer.recognise(nullptr);
    run(producer, size);

    int64_t position = 0;
    stream.lock(false);
    stream.seek(0, media::kSeekFromEnd, position);
    stream.write(data + half, size - half);
    stream.unlock(false);
    producer.setTotalLength(int64_t(size));
    if (producer.containerKind() == media::ContainerKind::None)
        producer.recognise(nullptr);
    producer.scanXmp(nullptr);
    run(producer, size);

    int32_t target = size >= 2 ? int32_t(data[0] << 8 | data[1]) * 16 : 0;
    for (size_t attempt = 0; attempt < size + 64; ++attempt) {
        producer.beginIteration();
        bool settled = producer.seek(target);
        producer.endIteration();
        if (settled || !producer.produced())
            break;
    }
    run(producer, size);
    return 0;
}
