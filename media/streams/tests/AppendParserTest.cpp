// Appended stream-file bytes: cut at any offset they give the same tags and seek points as in
// one piece; headers and payloads split over calls, rebasing after a seek, data that is no stream
// file, a data offset inside the header, and the end of a sequence.

#include "Mp4TestSupport.h"

#include "media/streams/AppendParser.h"

#include <gtest/gtest.h>

#include <sstream>

// Named: the test files of the library are compiled together in one batch.
namespace append_test {

using namespace mp4test;
using media::AppendParser;
using netconn::MediaTag;

struct Collector final : media::AppendSink {
    void appendTag(std::unique_ptr<MediaTag> tag) override
    {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < tag->dataSize(); ++i)
            sum = sum * 31 + tag->data()[i];
        std::ostringstream text;
        text << int(tag->type()) << " @" << tag->timestamp() << " " << tag->dataSize() << " #" << sum;
        tags.push_back(text.str());
    }
    void seekPoint(uint32_t timeMs, uint64_t position) override
    {
        seekPoints.push_back(std::to_string(timeMs) + "@" + std::to_string(position));
    }
    std::vector<std::string> tags;
    std::vector<std::string> seekPoints;
};

// Audio first, then video key and inter frames mixed with audio, of assorted sizes.
std::vector<uint8_t> mixedFile()
{
    QbzWriter file;
    file.tag(18, 0, { 2, 0, 3, 'a', 'b', 'c' });
    file.tag(8, 0, { 0x2E, 1, 2, 3 });
    file.tag(8, 23, std::vector<uint8_t>(40, 0x2E));
    for (uint32_t i = 0; i < 24; ++i) {
        bool key = i % 8 == 0;
        std::vector<uint8_t> frame(1 + (i * 37) % 90, uint8_t(i));
        frame[0] = key ? 0x12 : 0x22;
        file.tag(9, 40 * i + 40, frame);
        file.tag(8, 40 * i + 46, std::vector<uint8_t>(3 + i, 0x2E));
    }
    return file.bytes;
}

Collector parseInPieces(const std::vector<uint8_t>& bytes, const std::vector<size_t>& cuts)
{
    Collector sink;
    AppendParser parser(sink);
    size_t at = 0;
    for (size_t cut : cuts) {
        parser.parse(bytes.data() + at, cut - at);
        at = cut;
    }
    parser.parse(bytes.data() + at, bytes.size() - at);
    return sink;
}

TEST(AppendParser, CutAnywhereGivesTheSameTags)
{
    std::vector<uint8_t> bytes = mixedFile();
    Collector whole = parseInPieces(bytes, {});
    ASSERT_EQ(whole.tags.size(), 51u);
    for (size_t cut = 1; cut < bytes.size(); ++cut) {
        Collector pieces = parseInPieces(bytes, { cut });
        ASSERT_EQ(pieces.tags, whole.tags) << "cut at " << cut;
        ASSERT_EQ(pieces.seekPoints, whole.seekPoints) << "cut at " << cut;
    }
    for (size_t step : { 1, 2, 3, 10, 11, 15 }) {
        std::vector<size_t> cuts;
        for (size_t cut = step; cut < bytes.size(); cut += step)
            cuts.push_back(cut);
        EXPECT_EQ(parseInPieces(bytes, cuts).tags, whole.tags) << "pieces of " << step;
    }
}

TEST(AppendParser, FfmpegStreamFileInPiecesGivesEveryPacket)
{
    for (const char* name : { "stream_avc_aac", "stream_spark_mp3" }) {
        SCOPED_TRACE(name);
        std::vector<uint8_t> bytes = readFile(fixture(std::string(name) + ".qbz"));
        Collector whole = parseInPieces(bytes, {});
        std::vector<size_t> cuts;
        for (size_t cut = 4093; cut < bytes.size(); cut += 4093)
            cuts.push_back(cut);
        Collector pieces = parseInPieces(bytes, cuts);
        EXPECT_EQ(pieces.tags, whole.tags);
        // Every packet of the file is a tag; configurations, metadata and markers come besides.
        size_t packetCount = packets(name).size();
        EXPECT_GE(whole.tags.size(), packetCount);
        EXPECT_LE(whole.tags.size(), packetCount + 4);
    }
}

TEST(AppendParser, SeekPointsAreEveryTagUntilVideoThenKeyFrames)
{
    Collector sink = parseInPieces(mixedFile(), {});
    // The data tag and two audio tags before the first video tag, then the key frames at 40,
    // 360 and 680 ms.
    ASSERT_EQ(sink.seekPoints.size(), 6u);
    const char* times[] = { "0@", "0@", "23@", "40@", "360@", "680@" };
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(sink.seekPoints[i].rfind(times[i], 0), 0u) << sink.seekPoints[i];
    // Positions count the appended bytes: the first tag starts after the header and the first
    // previous-tag size.
    EXPECT_EQ(sink.seekPoints[0], "0@13");
}

TEST(AppendParser, HeadersAndDataOffsets)
{
    struct Case {
        uint32_t dataOffset;
        const char* leading;
        bool parsed;
    };
    const Case cases[] = {
        { 9, "QBZ", true },
        // A header longer than nine bytes is passed over.
        { 17, "QBZ", true },
        // A data offset inside the header is refused.
        { 8, "QBZ", false },
        { 0, "QBZ", false },
        { 9, "XYZ", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dataOffset) + " " + c.leading);
        QbzWriter file(c.dataOffset < 9 ? 9 : c.dataOffset);
        file.tag(8, 10, { 0x2E, 1 });
        std::copy(c.leading, c.leading + 3, file.bytes.begin());
        for (int i = 0; i < 4; ++i)
            file.bytes[5 + i] = uint8_t(c.dataOffset >> (24 - 8 * i));
        Collector sink;
        AppendParser parser(sink);
        parser.parse(file.bytes.data(), 5);
        EXPECT_FALSE(parser.ended());
        parser.parse(file.bytes.data() + 5, file.bytes.size() - 5);
        EXPECT_EQ(sink.tags.size(), c.parsed ? 1u : 0u);
        EXPECT_EQ(parser.ended(), !c.parsed);
    }
}

TEST(AppendParser, PayloadOverThreeCallsComesOnceOnTheThird)
{
    QbzWriter file;
    file.tag(9, 0, std::vector<uint8_t>(1000, 0x12));
    Collector sink;
    AppendParser parser(sink);
    size_t header = 13 + 11;
    parser.parse(file.bytes.data(), header + 300);
    EXPECT_TRUE(sink.tags.empty());
    parser.parse(file.bytes.data() + header + 300, 300);
    EXPECT_TRUE(sink.tags.empty());
    parser.parse(file.bytes.data() + header + 600, file.bytes.size() - header - 600);
    ASSERT_EQ(sink.tags.size(), 1u);
    EXPECT_EQ(sink.tags[0].substr(0, 11), "9 @0 1000 #");
}

TEST(AppendParser, ResetsRebaseOrProbeAgain)
{
    QbzWriter first;
    first.tag(8, 100, { 0x2E }).tag(8, 500, { 0x2E });
    QbzWriter later;
    later.tag(8, 7000, { 0x2E }).tag(8, 9000, { 0x2E });
    std::vector<uint8_t> tagsOnly(later.bytes.begin() + 13, later.bytes.end());

    // After a seek the first tag continues from the last one delivered; the times keep their
    // distances.
    Collector sink;
    AppendParser parser(sink);
    parser.parse(first.bytes.data(), first.bytes.size());
    parser.resetSeek();
    parser.parse(tagsOnly.data(), tagsOnly.size());
    ASSERT_EQ(sink.tags.size(), 4u);
    EXPECT_EQ(sink.tags[2].substr(0, 6), "8 @500");
    EXPECT_EQ(sink.tags[3].substr(0, 7), "8 @2500");

    // After a reset with begin the bytes must start with a header: tags alone end parsing until
    // the next reset.
    parser.resetBegin();
    parser.parse(tagsOnly.data(), tagsOnly.size());
    EXPECT_TRUE(parser.ended());
    parser.parse(first.bytes.data(), first.bytes.size());
    EXPECT_EQ(sink.tags.size(), 4u);
    parser.resetBegin();
    parser.parse(first.bytes.data(), first.bytes.size());
    EXPECT_EQ(sink.tags.size(), 6u);
    EXPECT_EQ(sink.tags[5].substr(0, 6), "8 @500");
}

TEST(AppendParser, EndOfSequence)
{
    struct Case {
        uint8_t videoByte;
        std::vector<std::string> tail;
    };
    const Case cases[] = {
        { 0x17, { "9 @80 6 #", "8 @80 0 #0" } },
        { 0x12, { "8 @80 0 #0" } },
    };
    for (const Case& c : cases) {
        QbzWriter file;
        file.tag(9, 80, { c.videoByte, 1, 0, 0, 0 });
        Collector sink;
        AppendParser parser(sink);
        parser.parse(file.bytes.data(), file.bytes.size());
        parser.endSequence(0);
        ASSERT_EQ(sink.tags.size(), 1 + c.tail.size());
        for (size_t i = 0; i < c.tail.size(); ++i)
            EXPECT_EQ(sink.tags[1 + i].substr(0, c.tail[i].size()), c.tail[i]);
    }
}

} // namespace append_test
