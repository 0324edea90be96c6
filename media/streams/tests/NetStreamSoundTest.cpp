// A net stream's MP3 and AAC sound through the process mixer: the audio messages of files made
// by ffmpeg handed on as the stream would, mixed into an output that keeps every buffer, and the
// sound heard against ffmpeg's decoding of the same file.

#include "Mp4TestSupport.h"

#include "media/sound/tests/MixerTestSupport.h"
#include "media/streams/MediaMessageProducer.h"
#include "media/streams/NetStreamSound.h"

#include <gtest/gtest.h>

#include <cmath>

namespace net_stream_sound_test {

using namespace mp4test;
using netconn::MediaTag;

struct AudioCollector : media::MediaMessageSink {
    void put(std::unique_ptr<MediaTag> message) override
    {
        if (message->kind() == netconn::MediaKind::Audio)
            messages.push_back(std::move(message));
    }
    std::vector<std::unique_ptr<MediaTag>> messages;
};

// The audio messages of a stream file, as the reader makes them.
std::vector<std::unique_ptr<MediaTag>> audioMessages(const std::string& file)
{
    std::vector<uint8_t> bytes = readFile(fixture(file));
    media::ChunkedMemoryStream stream;
    stream.write(bytes.data(), bytes.size());
    AudioCollector sink;
    media::MediaMessageProducer producer(sink, false, 11);
    producer.open(&stream, int64_t(bytes.size()));
    producer.recognise(nullptr);
    for (int guard = 0; guard < 100000; ++guard) {
        producer.beginIteration();
        producer.produce();
        producer.endIteration();
        if (!producer.produced())
            break;
    }
    return std::move(sink.messages);
}

// Signal to noise of got against wanted from sample `from` to `to`, got shifted by lag.
double snrAt(const std::vector<int16_t>& got, const std::vector<int16_t>& wanted, int lag, size_t from, size_t to)
{
    double signal = 0;
    double noise = 0;
    for (size_t i = from; i < to && i < wanted.size(); ++i) {
        int64_t j = int64_t(i) + lag;
        if (j < 0 || size_t(j) >= got.size())
            continue;
        double d = double(got[size_t(j)]) - double(wanted[i]);
        signal += double(wanted[i]) * double(wanted[i]);
        noise += d * d;
    }
    return noise == 0 ? 99.0 : 10 * std::log10(signal / noise);
}

// An MP3 stream file and an MP4 file with AAC sound (mono, its encoder's priming frame heard
// first: ffmpeg passes over it).
TEST(NetStreamSound, StreamSoundPlaysThroughTheMixer)
{
    struct Case {
        const char* file;
        const char* reference;
    };
    for (const Case& c : { Case { "stream_spark_mp3.qbz", "stream_spark_mp3.pcm" }, Case { "avc_aac_small.mp4", "avc_aac_small.pcm" } }) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = readFile(fixture(c.reference));
        std::vector<int16_t> wanted(bytes.size() / 2);
        for (size_t i = 0; i < wanted.size(); ++i)
            wanted[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);

        glimt::sound::testing::SinkMixer mixer;
        glimt::sound::testing::TestPlayer player;
        std::vector<int16_t> left;
        {
            media::NetStreamSound sound(mixer, &player, 11);
            auto messages = audioMessages(c.file);
            ASSERT_GT(messages.size(), 10u);
            // The stream hands messages on while the mixer plays; a full queue takes the message later.
            size_t next = 0;
            for (int buffers = 0; buffers < 2000 && (next < messages.size() || sound.queuedBlocks()); ++buffers) {
                while (next < messages.size() && sound.queuedBlocks() < 8)
                    ASSERT_TRUE(sound.push(*messages[next++])) << next;
                mixer.pump(1);
            }
            sound.markEnded();
            mixer.pump(8);
            std::vector<int16_t> out = mixer.samples16();
            for (size_t i = 0; i < out.size(); i += 2)
                left.push_back(out[i]);
        }
        // The mixer plays the stream's sound whole, at a lag of its buffering.
        ASSERT_GT(left.size(), wanted.size());
        int bestLag = 0;
        double best = -1e9;
        for (int lag = 0; lag <= 8192; ++lag) {
            double value = snrAt(left, wanted, lag, 8192, 8192 + 2048);
            if (value > best) {
                best = value;
                bestLag = lag;
            }
        }
        EXPECT_GT(snrAt(left, wanted, bestLag, 1024, wanted.size() - 1024), 40.0) << "lag " << bestLag;
    }
}

TEST(NetStreamSound, RefusesWhatItCannotDecode)
{
    glimt::sound::testing::SinkMixer mixer;
    glimt::sound::testing::TestPlayer player;
    media::NetStreamSound sound(mixer, &player, 11);
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        bool taken;
    };
    const Case cases[] = {
        { "Nellymoser", { 0x6E, 1, 2, 3 }, false },
        // Taken, but nothing to play: no channel starts.
        { "AAC before its configuration", { 0xAF, 1, 0x21, 0x10 }, true },
        { "bytes that are no MP3 frame", { 0x2E, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, true },
    };
    for (const Case& c : cases) {
        MediaTag message(uint32_t(c.payload.size()));
        message.reserve(uint32_t(c.payload.size()));
        std::copy(c.payload.begin(), c.payload.end(), message.data());
        message.setType(netconn::MessageType::Audio);
        EXPECT_EQ(sound.push(message), c.taken) << c.what;
    }
    sound.markEnded();
    EXPECT_FALSE(sound.started());
}

} // namespace net_stream_sound_test
