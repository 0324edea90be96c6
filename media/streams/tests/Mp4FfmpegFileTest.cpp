// Files made by ffmpeg at build time against ffprobe's packets and streams
// (make_mp4_fixtures.py): every stored sample at the offset, size, decode and presentation time
// and key-frame state ffprobe gives, with the decoder configurations and end markers between.

#include "Mp4TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace {

using namespace mp4test;
using media::Mp4Sample;

struct StreamInfo {
    int index;
    std::string codec;
    int64_t timeBase;
    int width, height, sampleRate, channels;
};

std::vector<StreamInfo> streams(const std::string& name)
{
    std::ifstream in(fixture(name + ".streams"));
    std::vector<StreamInfo> list;
    StreamInfo s {};
    while (in >> s.index >> s.codec >> s.timeBase >> s.width >> s.height >> s.sampleRate >> s.channels)
        list.push_back(s);
    return list;
}

int32_t toMilliseconds(int64_t time, int64_t timeBase)
{
    return int32_t(std::llround(double(time) / double(timeBase) * 1000.0));
}

struct Parsed {
    media::Mp4Parser parser;
    std::vector<Mp4Sample> samples;
};

void parseWhole(const std::string& file, Parsed& parsed)
{
    std::vector<uint8_t> bytes = readFile(fixture(file));
    ASSERT_FALSE(bytes.empty()) << file;
    media::ChunkedMemoryStream stream;
    stream.write(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed.parser.parse(stream, nullptr, int64_t(bytes.size()))) << file;
    parsed.samples = allSamples(parsed.parser);
}

TEST(Mp4FfmpegFile, SamplesMatchFfprobePackets)
{
    struct Case {
        const char* file;
        const char* name;
        int usedTracks;
    };
    const Case cases[] = {
        { "avc_aac.mp4", "avc_aac", 2 },
        { "avc_aac_faststart.mp4", "avc_aac_faststart", 2 },
        { "aac_only.mp4", "aac_only", 1 },
        { "mp3.mov", "mp3", 1 },
        { "rotated.mp4", "rotated", 1 },
        { "chapters_text.mp4", "chapters_text", 3 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Parsed parsed;
        parseWhole(c.file, parsed);
        if (HasFatalFailure())
            return;
        const media::Mp4Parser& parser = parsed.parser;
        std::vector<StreamInfo> info = streams(c.name);
        std::vector<Packet> expected = packets(c.name);
        int used = 0;
        for (const media::Mp4Track& track : parser.tracks())
            used += track.isUsed();
        EXPECT_EQ(used, c.usedTracks);
        EXPECT_EQ(parser.totalSamples(), parsed.samples.size());

        for (const StreamInfo& s : info) {
            SCOPED_TRACE(s.codec);
            if (size_t(s.index) >= parser.tracks().size() || !parser.tracks()[size_t(s.index)].isUsed())
                continue;
            const media::Mp4Track& track = parser.tracks()[size_t(s.index)];
            EXPECT_EQ(int64_t(track.timescale), s.timeBase);
            std::vector<Packet> wanted;
            for (const Packet& p : expected)
                if (p.stream == s.index)
                    wanted.push_back(p);
            std::vector<Mp4Sample> got;
            int configurations = 0;
            for (const Mp4Sample& sample : parsed.samples) {
                if (sample.trackIndex != s.index)
                    continue;
                if (sample.kind == media::kMp4AvcConfig || sample.kind == media::kMp4AacConfig) {
                    // The configuration comes before the first frame of its description.
                    EXPECT_TRUE(got.empty());
                    ++configurations;
                    continue;
                }
                if (sample.kind != media::kMp4AvcEndOfSequence)
                    got.push_back(sample);
            }
            EXPECT_EQ(configurations, s.codec == "h264" || s.codec == "aac" ? 1 : 0);
            if (s.codec == "bin_data") {
                // ffmpeg's chapter titles as a text track, whose samples ffprobe does not list.
                EXPECT_EQ(got.size(), parser.chapters().size());
                continue;
            }
            ASSERT_EQ(got.size(), wanted.size());
            for (size_t i = 0; i < got.size(); ++i) {
                SCOPED_TRACE(i);
                EXPECT_EQ(int64_t(got[i].fileOffset), wanted[i].pos);
                EXPECT_EQ(int64_t(got[i].size), wanted[i].size);
                EXPECT_EQ(got[i].decodeTime, toMilliseconds(wanted[i].dts, s.timeBase));
                // Pictures are presented as ffmpeg presents them, the edit's reordering delay
                // taken out; the sound's priming is passed over by its decoder, not by its times.
                int64_t presented = s.codec == "h264" ? wanted[i].shownPts : wanted[i].pts;
                EXPECT_EQ(got[i].decodeTime + got[i].compositionOffset, toMilliseconds(presented, s.timeBase));
                if (s.codec == "h264")
                    EXPECT_EQ(got[i].frameKind != 0, wanted[i].key);
            }
            if (s.codec == "h264" && track.matrix[0]) {
                EXPECT_EQ(track.width, s.width);
                EXPECT_EQ(track.height, s.height);
                EXPECT_EQ(got.front().kind, media::kMp4Avc);
            }
            if (s.codec == "aac" || s.codec == "mp3") {
                EXPECT_EQ(track.sampleEntries[0].sampleRate, s.sampleRate);
                EXPECT_EQ(track.sampleEntries[0].channels, s.channels);
                EXPECT_EQ(got.front().kind, s.codec == "aac" ? media::kMp4Aac : media::kMp4Mp3);
            }
        }
        // Samples come in decode-time order across the tracks (to the millisecond each is rounded
        // to), the end marker last.
        for (size_t i = 1; i + 1 < parsed.samples.size(); ++i)
            EXPECT_LE(parsed.samples[i - 1].decodeTime, parsed.samples[i].decodeTime + 1) << i;
        if (parser.avcConfigSeen())
            EXPECT_EQ(parsed.samples.back().kind, media::kMp4AvcEndOfSequence);
    }
}

TEST(Mp4FfmpegFile, CodecFactsAndMetadata)
{
    Parsed avc;
    parseWhole("avc_aac.mp4", avc);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(avc.parser.mainVideoTrack(), 0);
    EXPECT_EQ(avc.parser.mainAudioTrack(), 1);
    EXPECT_EQ(avc.parser.mainAudioCodec(), media::Mp4AudioCodec::Aac);
    EXPECT_TRUE(avc.parser.avcConfigSeen());
    EXPECT_EQ(avc.parser.tracks()[0].avcProfile, 100); // libx264's High profile for 4:2:0.
    EXPECT_EQ(avc.parser.tracks()[1].aacObjectType, 2);
    EXPECT_GT(avc.parser.moovPosition(), 0);

    Parsed mp3;
    parseWhole("mp3.mov", mp3);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(mp3.parser.mainAudioCodec(), media::Mp4AudioCodec::Mp3);
    EXPECT_FALSE(mp3.parser.avcConfigSeen());

    // A quarter turn swaps the display size; both stay positive.
    Parsed rotated;
    parseWhole("rotated.mp4", rotated);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(rotated.parser.tracks()[0].width, 240);
    EXPECT_EQ(rotated.parser.tracks()[0].height, 320);

    Parsed text;
    parseWhole("chapters_text.mp4", text);
    ASSERT_FALSE(HasFatalFailure());
    const media::Mp4Parser& parser = text.parser;
    EXPECT_TRUE(parser.hasText());
    ASSERT_EQ(parser.chapters().size(), 2u);
    EXPECT_EQ(parser.chapters()[0].title, "Opening");
    EXPECT_EQ(parser.chapters()[1].title, "Reaction");
    EXPECT_EQ(parser.chapters()[1].time, 10000000); // Nero chapters count in 100 ns units.
    const media::Mp4Tag* title = nullptr;
    const media::Mp4Tag* track = nullptr;
    for (const media::Mp4Tag& tag : parser.tags()) {
        if (tag.type == media::fourCC("\xA9nam"))
            title = &tag;
        if (tag.type == media::fourCC("trkn"))
            track = &tag;
    }
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text, "Bench test");
    ASSERT_TRUE(track);
    EXPECT_EQ(track->integers, (std::vector<int32_t> { 3, 7 }));
    const media::Mp4Track& subtitles = parser.tracks()[1];
    EXPECT_TRUE(subtitles.isText);
    ASSERT_EQ(subtitles.sampleEntries.size(), 1u);
    EXPECT_EQ(subtitles.sampleEntries[0].format, media::fourCC("tx3g"));
    ASSERT_EQ(subtitles.sampleEntries[0].text.fonts.size(), 1u);
    EXPECT_EQ(subtitles.sampleEntries[0].text.fonts[0].name, "Arial"); // ffmpeg's default style.
}

TEST(Mp4FfmpegFile, MovieBoxLastIsNotFinishedUntilItArrives)
{
    for (const char* file : { "avc_aac.mp4", "avc_aac_faststart.mp4" }) {
        SCOPED_TRACE(file);
        std::vector<uint8_t> bytes = readFile(fixture(file));
        media::ChunkedMemoryStream stream;
        media::Mp4Parser parser;
        size_t fed = 0;
        size_t firstParsedAt = 0;
        // Fed in uneven pieces with the length unknown, as a download without a length.
        for (size_t piece = 1000; fed < bytes.size(); piece = piece * 3 / 2) {
            size_t n = std::min(piece, bytes.size() - fed);
            append(stream, bytes.data() + fed, n);
            fed += n;
            bool parsed = parser.parse(stream, nullptr, -1);
            EXPECT_FALSE(parser.failed());
            if (parsed && !firstParsedAt)
                firstParsedAt = fed;
        }
        ASSERT_NE(firstParsedAt, 0u);
        // The movie box is read the first time the stream holds it whole.
        int64_t moovEnd = parser.moovPosition() - 8;
        moovEnd += int64_t(bytes[size_t(moovEnd)]) << 24 | int64_t(bytes[size_t(moovEnd) + 1]) << 16
            | int64_t(bytes[size_t(moovEnd) + 2]) << 8 | bytes[size_t(moovEnd) + 3];
        EXPECT_GE(int64_t(firstParsedAt), moovEnd);

        Parsed whole;
        parseWhole(file, whole);
        std::vector<Mp4Sample> samples = allSamples(parser);
        ASSERT_EQ(samples.size(), whole.samples.size());
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_EQ(samples[i].fileOffset, whole.samples[i].fileOffset) << i;
    }
}

TEST(Mp4FfmpegFile, BrokenFilesEndInFailureNeverACrash)
{
    struct Case {
        const char* file;
        size_t keep; // Bytes kept of the file; 0 keeps all.
        bool known; // The whole length is known.
        bool failed;
    };
    const Case cases[] = {
        // Fragments are not played: the movie box's tables are empty.
        { "fragmented.mp4", 0, true, true },
        // The movie box last, cut short: a known length can never hold it.
        { "avc_aac.mp4", 30000, true, true },
        // The same without a known length: not finished yet.
        { "avc_aac.mp4", 30000, false, false },
        // Only the first box of a file of known length: no movie box before its end.
        { "avc_aac.mp4", 40, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<uint8_t> bytes = readFile(fixture(c.file));
        if (c.keep)
            bytes.resize(c.keep);
        media::ChunkedMemoryStream stream;
        stream.write(bytes.data(), bytes.size());
        media::Mp4Parser parser;
        EXPECT_FALSE(parser.parse(stream, nullptr, c.known ? int64_t(bytes.size()) : -1));
        EXPECT_EQ(parser.failed(), c.failed);
    }

    // Every byte of a movie box turned to 0xFF in turn ends parsed, failed or unfinished.
    std::vector<uint8_t> bytes = readFile(fixture("avc_aac_faststart.mp4"));
    for (size_t at = 0; at < 1400; at += 3) {
        std::vector<uint8_t> broken = bytes;
        broken[at] ^= 0xFF;
        media::ChunkedMemoryStream stream;
        stream.write(broken.data(), broken.size());
        media::Mp4Parser parser;
        if (parser.parse(stream, nullptr, int64_t(broken.size())))
            allSamples(parser);
    }
}

} // namespace
