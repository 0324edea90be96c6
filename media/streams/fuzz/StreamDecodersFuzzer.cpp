// The stream decoders over arbitrary files: a stream file or an MP4 file cut into messages as the
// reader cuts them, each video message handed to the video decoder (Spark, and AVC through the
// hardware slot) with the pictures it finishes taken, each audio message to the sound decoder;
// the end of the input ends the sequence and the sound. Speech losses are made up after
// messages whose time is odd, for as many frames as the time's low bits say.
#include "media/streams/MediaByteStream.h"
#include "media/streams/MediaMessageProducer.h"
#include "media/streams/StreamAudioDecoder.h"
#include "media/streams/StreamVideoDecoder.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstddef>
#include <cstdint>

namespace {

struct DecodingSink : media::MediaMessageSink {
    void put(std::unique_ptr<netconn::MediaTag> message) override
    {
        if (message->kind() == netconn::MediaKind::Audio) {
            audio.decode(*message);
            if (message->timestamp() & 1)
                audio.conceal(int32_t(message->timestamp() & 0x3FFF));
            audio.takeSamples();
            return;
        }
        if (video.decode(*message)) {
            while (video.nextPicture()) { }
        }
        video.takeFailure();
    }

    media::StreamVideoDecoder video;
    media::StreamAudioDecoder audio;
    DecodingSink() { audio.setLossConcealment(true); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    DecodingSink sink;
    media::ChunkedMemoryStream stream;
    stream.write(data, size);
    media::MediaMessageProducer producer(sink, false, 10);
    producer.open(&stream, int64_t(size));
    producer.recognise(nullptr);
    // The loop of the reader thread, bounded: every iteration that produces consumes input.
    for (size_t i = 0; i < size + 64; ++i) {
        producer.beginIteration();
        producer.produce();
        if (producer.endIteration() & media::kReaderEndReached)
            producer.endOfMedia();
        if (!producer.produced())
            break;
    }
    sink.audio.finish();
    sink.audio.takeSamples();
    return 0;
}
