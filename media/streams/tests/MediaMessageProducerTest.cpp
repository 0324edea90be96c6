// The reader thread's work on a file's bytes, driven as the reader's loop drives it: stream files
// and MP4 files made by ffmpeg cut into messages that match ffprobe's packets, seeks landing on
// key frames after their decoder configurations, downloads that stop inside a tag, and the
// statuses of data that is no media.

#include "Mp4TestSupport.h"

#include "media/streams/MediaMessageProducer.h"
#include "net/connections/rtmp/MediaTag.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace mp4test;
using media::MediaMessageProducer;
using netconn::MediaTag;

struct Collector : media::MediaMessageSink {
    void put(std::unique_ptr<MediaTag> message) override { messages.push_back(std::move(message)); }
    std::vector<std::unique_ptr<MediaTag>> messages;
};

std::map<int, std::string> codecs(const std::string& name)
{
    std::ifstream in(fixture(name + ".streams"));
    std::map<int, std::string> list;
    int index;
    std::string codec, rest;
    while (in >> index >> codec && std::getline(in, rest))
        list[index] = codec;
    return list;
}

// Bytes before the codec's data in a message: the codec byte, and the packet kind and
// composition time of AVC and AAC.
uint32_t prefixOf(const std::string& codec)
{
    return codec == "h264" ? 5 : codec == "aac" ? 2 : 1;
}

// Whether a message carries a coded frame rather than a configuration or an end marker.
bool isFrame(const MediaTag& message)
{
    uint8_t first = message.data()[0];
    if (message.type() == 9 && (first & 0xF) == 7)
        return message.data()[1] == 1;
    if (message.type() == 8 && first >> 4 == 0xA)
        return message.data()[1] == 1;
    return message.type() == 8 || message.type() == 9;
}

// Runs the reader's loop until the end is reached and nothing more comes; the statuses raised.
uint32_t runToEnd(MediaMessageProducer& producer)
{
    uint32_t statuses = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        producer.beginIteration();
        producer.produce();
        uint32_t status = producer.endIteration();
        statuses |= status;
        if (status & media::kReaderEndReached)
            producer.endOfMedia();
        if (!producer.produced())
            break;
    }
    return statuses;
}

struct Player {
    explicit Player(const std::vector<uint8_t>& bytes, bool known = true, int32_t contentVersion = 11)
        : producer(sink, false, contentVersion)
    {
        stream.write(bytes.data(), bytes.size());
        producer.open(&stream, known ? int64_t(bytes.size()) : -1);
    }
    media::ChunkedMemoryStream stream;
    Collector sink;
    MediaMessageProducer producer;
};

TEST(MediaMessageProducer, FilesGiveFfprobesPacketsAsMessages)
{
    for (const char* name : { "stream_avc_aac", "stream_spark_mp3", "avc_aac", "avc_aac_faststart", "mp3" }) {
        SCOPED_TRACE(name);
        bool qbz = std::string(name).rfind("stream_", 0) == 0;
        std::string file = std::string(name) + (qbz ? ".qbz" : std::string(name) == "mp3" ? ".mov" : ".mp4");
        Player player(readFile(fixture(file)));
        ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
        player.producer.scanXmp(nullptr);
        EXPECT_TRUE(runToEnd(player.producer) & media::kReaderEndReached);
        const auto& messages = player.sink.messages;
        ASSERT_FALSE(messages.empty());
        // The description comes first.
        EXPECT_EQ(messages[0]->type(), 18);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(messages[0]->data()) + 3, 10), "onMetaData");

        std::map<int, std::string> streamCodecs = codecs(name);
        std::map<int, std::vector<Packet>> wanted;
        for (const Packet& p : packets(name))
            wanted[p.stream].push_back(p);
        for (auto& [index, list] : wanted) {
            SCOPED_TRACE(streamCodecs[index]);
            bool video = streamCodecs[index] == "h264" || streamCodecs[index] == "spark";
            std::vector<const MediaTag*> got;
            for (const auto& message : messages)
                if (message->type() == (video ? 9 : 8) && isFrame(*message))
                    got.push_back(message.get());
            ASSERT_EQ(got.size(), list.size());
            uint32_t prefix = prefixOf(streamCodecs[index]);
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i]->dataSize(), list[i].size + prefix) << i;
                // Stream files count in milliseconds; the MP4 files' tracks in their own units.
                int64_t timeBase = qbz ? 1000 : streamCodecs[index] == "h264" ? 12800 : 44100;
                EXPECT_EQ(
                    int64_t(got[i]->timestamp()), int64_t(std::llround(double(list[i].dts) * 1000 / double(timeBase))))
                    << i;
                if (video)
                    EXPECT_EQ(got[i]->data()[0] >> 4 == 1, list[i].key) << i;
            }
        }
        // Every AVC file ends with its end of sequence.
        if (streamCodecs.count(0) && (streamCodecs[0] == "h264" || streamCodecs[1] == "h264")) {
            const MediaTag& last = *messages.back();
            EXPECT_EQ(last.type(), 9);
            EXPECT_EQ(last.data()[1], 2);
        }
    }
}

TEST(MediaMessageProducer, SeekLandsOnAKeyFrameAfterItsConfigurations)
{
    // ffmpeg made a key frame every 12 frames of 40 ms. A stream file's seek goes on to the next
    // key frame, an MP4 file's back to the one before.
    struct Case {
        const char* file;
        uint32_t keyFrame;
    };
    for (const Case& c : { Case { "stream_avc_aac.qbz", 1440 }, Case { "avc_aac.mp4", 960 } }) {
        const char* file = c.file;
        SCOPED_TRACE(file);
        Player player(readFile(fixture(file)));
        ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
        runToEnd(player.producer);
        player.sink.messages.clear();

        player.producer.beginIteration();
        ASSERT_TRUE(player.producer.seek(1000));
        uint32_t status = player.producer.endIteration();
        EXPECT_TRUE(status & media::kReaderSeekNotify);
        for (int i = 0; i < 3; ++i) {
            player.producer.beginIteration();
            player.producer.produce();
            player.producer.endIteration();
        }
        const auto& messages = player.sink.messages;
        // An AVC configuration, an AAC configuration, both at the key frame's time, then the
        // key frame.
        size_t at = 0;
        while (at < messages.size() && !(messages[at]->type() == 9 && messages[at]->data()[1] == 0))
            ++at;
        ASSERT_LT(at + 2, messages.size());
        const MediaTag& avc = *messages[at];
        const MediaTag& aac = *messages[at + 1];
        const MediaTag& key = *messages[at + 2];
        EXPECT_EQ(aac.type(), 8);
        EXPECT_EQ(aac.data()[0], 0xAF);
        EXPECT_EQ(aac.data()[1], 0);
        EXPECT_EQ(key.type(), 9);
        EXPECT_EQ(key.data()[0], 0x17);
        EXPECT_EQ(key.data()[1], 1);
        EXPECT_EQ(avc.timestamp(), key.timestamp());
        EXPECT_EQ(aac.timestamp(), key.timestamp());
        EXPECT_EQ(key.timestamp(), c.keyFrame);
    }

    // Past the last sample of an MP4 file: an invalid time, and the end.
    Player player(readFile(fixture("avc_aac.mp4")));
    ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
    player.producer.beginIteration();
    EXPECT_TRUE(player.producer.seek(60000));
    uint32_t status = player.producer.endIteration();
    EXPECT_EQ(status & (media::kReaderSeekInvalid | media::kReaderEndReached),
        media::kReaderSeekInvalid | media::kReaderEndReached);
}

TEST(MediaMessageProducer, StreamFileSeekPastTheDownloadedPart)
{
    std::vector<uint8_t> bytes = readFile(fixture("stream_avc_aac.qbz"));
    bytes.resize(bytes.size() / 2);
    struct Case {
        int32_t contentVersion;
        bool settles;
    };
    for (const Case& c : { Case { 10, true }, Case { 7, false } }) {
        SCOPED_TRACE(c.contentVersion);
        Player player(bytes, false, c.contentVersion);
        ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
        runToEnd(player.producer);
        ASSERT_FALSE(player.producer.tagIndex().empty());
        uint32_t status = 0;
        bool settled = false;
        // Each attempt reads nothing further: the download has stopped.
        for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
            player.producer.beginIteration();
            settled = player.producer.seek(1800);
            status |= player.producer.endIteration();
        }
        EXPECT_EQ(settled, c.settles);
        if (!c.settles)
            continue;
        EXPECT_TRUE(status & media::kReaderSeekInvalid);
        int32_t lastKey = 0;
        for (const media::TagIndexEntry& entry : player.producer.tagIndex())
            if (entry.keyFrame)
                lastKey = entry.timestamp;
        EXPECT_EQ(player.producer.invalidSeekTimeMs(), uint32_t(lastKey));
    }
}

TEST(MediaMessageProducer, DownloadStoppedInsideATagGivesItOnceWhenComplete)
{
    std::vector<uint8_t> bytes = readFile(fixture("stream_spark_mp3.qbz"));
    Player whole(bytes);
    whole.producer.recognise(nullptr);
    runToEnd(whole.producer);

    // The first 5000 bytes, then the rest, as a download arrives.
    Player player(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 5000), false);
    ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
    runToEnd(player.producer);
    size_t before = player.sink.messages.size();
    ASSERT_LT(before, whole.sink.messages.size());
    runToEnd(player.producer);
    EXPECT_EQ(player.sink.messages.size(), before); // Still nothing of the cut tag.
    append(player.stream, bytes.data() + 5000, bytes.size() - 5000);
    player.producer.setTotalLength(int64_t(bytes.size()));
    runToEnd(player.producer);
    ASSERT_EQ(player.sink.messages.size(), whole.sink.messages.size());
    for (size_t i = 0; i < whole.sink.messages.size(); ++i) {
        EXPECT_EQ(player.sink.messages[i]->timestamp(), whole.sink.messages[i]->timestamp()) << i;
        EXPECT_EQ(player.sink.messages[i]->dataSize(), whole.sink.messages[i]->dataSize()) << i;
    }
}

TEST(MediaMessageProducer, EndOfSequenceOwedByAStreamFile)
{
    // A header, then one AVC key frame and no end of sequence.
    Bytes file = Bytes().text("QBZ").u8(1).u8(1).u32(9).u32(0);
    Bytes frame = Bytes().u8(0x17).u8(1).u8(0).u8(0).u8(0).u32(0xDEADBEEF);
    file.u8(9)
        .u8(0)
        .u16(uint32_t(frame.data.size()))
        .u8(0)
        .u16(500)
        .u8(0)
        .u8(0)
        .u16(0)
        .add(frame)
        .u32(11 + uint32_t(frame.data.size()));
    struct Case {
        int32_t contentVersion;
        bool endOfSequence;
    };
    for (const Case& c : { Case { 11, true }, Case { 10, false } }) {
        Player player(file.data, true, c.contentVersion);
        ASSERT_EQ(player.producer.recognise(nullptr), media::kReaderPlayStart);
        runToEnd(player.producer);
        ASSERT_EQ(player.sink.messages.size(), c.endOfSequence ? 2u : 1u) << c.contentVersion;
        if (c.endOfSequence) {
            const MediaTag& last = *player.sink.messages.back();
            EXPECT_EQ(last.timestamp(), 501u);
            EXPECT_EQ(last.data()[1], 2);
        }
    }
}

// A stream file of one sound tag whose header gives the data offset `offset`.
std::vector<uint8_t> headerOffsetAt(uint8_t offset)
{
    QbzWriter file;
    file.tag(8, 0, { 0x2E, 1 });
    file.bytes[8] = offset;
    return file.bytes;
}

TEST(MediaMessageProducer, DataThatIsNoPlayableMedia)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint32_t status;
    };
    const Case cases[] = {
        { "text", Bytes().text("<html>not a movie</html>").data, media::kReaderStreamNotFound },
        { "a playlist", Bytes().text("#EXTM3U\n#EXT-X-VERSION:3\n").data, media::kReaderStreamNotFound },
        { "a fragmented MP4 file", readFile(fixture("fragmented.mp4")), media::kReaderStructureInvalid },
        { "an MP4 file whose only track has no known format",
            movie(track([] {
                TrackSpec spec;
                spec.format = "zzzz";
                return spec;
            }()))
                .data,
            media::kReaderNoSupportedTrack },
        { "fewer than 8 bytes", Bytes().text("QBZ").data, 0 },
        { "a stream file whose data offset lies inside its header", headerOffsetAt(8), media::kReaderStructureInvalid },
        { "the same at offset 0", headerOffsetAt(0), media::kReaderStructureInvalid },
    };
    for (const Case& c : cases) {
        Player player(c.bytes);
        EXPECT_EQ(player.producer.recognise(nullptr), c.status) << c.what;
        EXPECT_EQ(player.producer.recognitionFailed(), c.status != 0) << c.what;
        // Nothing is produced from data that is not recognised.
        runToEnd(player.producer);
        EXPECT_TRUE(player.sink.messages.empty()) << c.what;
    }
}

} // namespace
