// Files built box by box: what the parser accepts, refuses for good or waits on, and the samples
// the iterator makes of the tables.

#include "Mp4TestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace mp4test;
using media::fourCC;
using media::Mp4Sample;

// The two ways a parse can stop short are kept apart: Failed means the parser has refused the
// data, while Unfinished means it returned false without failing, so more bytes could still settle
// the matter.
enum class Outcome { Parsed, Failed, Unfinished };

// EXPECT_EQ on two of these results compares pointers, not text, so both sides of a comparison
// have to come from this function. The words are there for the failure output.
const char* name(Outcome outcome)
{
    return outcome == Outcome::Parsed ? "parsed" : outcome == Outcome::Failed ? "failed" : "unfinished";
}

// The stream lives only for this call and starts again at byte 0, whereas the parser belongs to
// the caller and carries its state from one call to the next. Whatever a test reads afterwards,
// samples included, has to come from the parser. With known false, the length passed is -1,
// meaning that it is not known yet.
Outcome parse(media::Mp4Parser& parser, const Bytes& file, bool known = true)
{
    media::ChunkedMemoryStream stream;
    stream.write(file.data.data(), file.data.size());
    if (parser.parse(stream, nullptr, known ? int64_t(file.data.size()) : -1))
        return Outcome::Parsed;
    // A false return alone does not tell refusal from waiting, so failed() has to be asked before
    // the result can be named.
    return parser.failed() ? Outcome::Failed : Outcome::Unfinished;
}

// Puts the same default track down count times, without a movie box around the result. Callers
// wrap it in movie() themselves.
Bytes tracks(int count)
{
    Bytes all;
    for (int i = 0; i < count; ++i)
        all.add(track({}));
    return all;
}

// The known flag decides many of these outcomes. Bytes that run out before the movie box is
// complete are Failed when the length is known, since nothing more can come, and Unfinished when
// it is not. The cases therefore pair the same bytes with both settings.
TEST(Mp4Box, AcceptsRefusesOrWaits)
{
    TrackSpec noTimeToSample;
    noTimeToSample.timeToSample.clear();
    struct Case {
        const char* what;
        Bytes file;
        bool known;
        Outcome outcome;
    };
    // The row that adds u32(0) after a whole movie leaves four stray bytes at the end, fewer than
    // the eight of a box header, and the result is still Parsed. In the rows with u32(4000), the
    // movie box claims 4000 bytes but holds just a movie header.
    const Case cases[] = {
        { "one complete track", movie(track({})), true, Outcome::Parsed },
        { "no movie box in a file of known length",
            box("ftyp", Bytes().text("isom").u32(0)).add(box("free", Bytes().zeros(32))), true, Outcome::Failed },
        { "no movie box yet, length unknown", box("ftyp", Bytes().text("isom").u32(0)), false, Outcome::Unfinished },
        { "a box smaller than its header", Bytes().u32(4).text("free").add(movie(track({}))), true, Outcome::Failed },
        { "a negative 64-bit size", Bytes().u32(1).text("free").u64(0x8000000000000000ull).add(movie(track({}))), true,
            Outcome::Failed },
        { "a size-0 box before the movie box ends the walk", Bytes().u32(0).text("mdat").zeros(8).add(movie(track({}))),
            false, Outcome::Unfinished },
        { "a size-0 box after the movie box", movie(track({})).add(Bytes().u32(0).text("mdat")), true,
            Outcome::Parsed },
        { "a second movie header", movie(movieHeader().add(track({}))), true, Outcome::Failed },
        { "a track header outside a track", movie(fullBox("tkhd", 0, Bytes().zeros(80))), true, Outcome::Failed },
        { "a time-to-sample table of no entries", movie(track(noTimeToSample)), true, Outcome::Failed },
        { "64 tracks", movie(tracks(64)), true, Outcome::Parsed },
        // Never accepted, never refused: the owner decides how long to wait.
        { "65 tracks", movie(tracks(65)), true, Outcome::Unfinished },
        { "a movie box cut short, length known", Bytes(movie(track({}))).u32(0), true, Outcome::Parsed },
        { "a movie box longer than the file", Bytes().add(box("ftyp")).u32(4000).text("moov").add(movieHeader()), true,
            Outcome::Failed },
        { "the same while the length is unknown", Bytes().add(box("ftyp")).u32(4000).text("moov").add(movieHeader()),
            false, Outcome::Unfinished },
        // The movie box is whole in the stream, so a field read past its own box is malformed.
        { "a track header cut inside a whole movie box", movie(box("trak", fullBox("tkhd", 0, Bytes().zeros(20)))),
            true, Outcome::Failed },
    };
    for (const Case& c : cases) {
        media::Mp4Parser parser;
        EXPECT_EQ(name(parse(parser, c.file, c.known)), name(c.outcome)) << c.what;
    }
}

TEST(Mp4Box, BoxesInsideASampleDescriptionAreFillerButItsConfiguration)
{
    // An AVC description whose configuration is followed by a whole track and a table box.
    TrackSpec spec;
    // The entry is built as a finished box first, so the size in its first four bytes does not
    // cover what is appended below.
    Bytes entry = sampleEntry("avc1", spec);
    Bytes extra = Bytes().add(track({})).add(fullBox("stts", 0, Bytes().u32(1).u32(1).u32(1)));
    entry.data.insert(entry.data.end(), extra.data.begin(), extra.data.end());
    uint32_t size = uint32_t(entry.data.size());
    // The size is written again in big-endian order to take in the extra boxes; a size of 500
    // would become 00 00 01 F4. Without this the appended track and table would lie after the
    // entry instead of inside it, and the test would check something else.
    entry.data[0] = uint8_t(size >> 24);
    entry.data[1] = uint8_t(size >> 16);
    entry.data[2] = uint8_t(size >> 8);
    entry.data[3] = uint8_t(size);
    Bytes table = Bytes().add(fullBox("stsd", 0, Bytes().u32(1).add(entry)));
    Bytes file = movie(box("trak", box("mdia", box("minf", box("stbl", table)))));
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, file), Outcome::Parsed);
    // A count of 2 here would mean that the track inside the description had been walked as a real
    // one. Likewise, an entry in timeToSample would mean that the nested table had been taken for
    // the outer track's own.
    ASSERT_EQ(parser.tracks().size(), 1u);
    EXPECT_TRUE(parser.avcConfigSeen());
    EXPECT_TRUE(parser.tracks()[0].timeToSample.empty());
    EXPECT_EQ(parser.tracks()[0].sampleEntries[0].configSize, 7u);
}

TEST(Mp4Box, FailureIsForGood)
{
    media::Mp4Parser parser;
    EXPECT_EQ(parse(parser, Bytes().u32(4).text("free").add(movie(track({})))), Outcome::Failed);
    // The second file is one that a new parser accepts, as the first case of the table above
    // shows. It is refused here because the parser is the same object, so an owner needs a new
    // parser after a failure.
    EXPECT_EQ(parse(parser, movie(track({}))), Outcome::Failed);
}

TEST(Mp4Box, TracksThatNeverBecomeComplete)
{
    TrackSpec zeroTimescale;
    zeroTimescale.timescale = 0;
    TrackSpec zeroDuration;
    zeroDuration.duration = 0;
    for (const TrackSpec& spec : { zeroTimescale, zeroDuration }) {
        media::Mp4Parser parser;
        // Completeness is judged for each track by itself, so the bad first track does not fail
        // the file. It keeps its place in tracks(), which is why the good track's samples carry
        // index 1 and not 0.
        ASSERT_EQ(parse(parser, movie(track(spec).add(track({})))), Outcome::Parsed);
        EXPECT_FALSE(parser.tracks()[0].isComplete());
        EXPECT_TRUE(parser.tracks()[1].isComplete());
        // Only the complete track's samples come, and nothing divides by the zero.
        for (const Mp4Sample& sample : allSamples(parser))
            EXPECT_EQ(sample.trackIndex, 1);
    }
}

TEST(Mp4Box, DisplaySizeFollowsTheTrackMatrix)
{
    struct Case {
        std::array<int32_t, 9> matrix;
        int32_t width, height;
    };
    // The entries that scale and turn are 16.16 fixed point, so 0x10000 is 1.0. The track is 640
    // by 480: the last row scales by 0x8000 (0.5) and 0x20000 (2.0), giving 320 and 960. The
    // quarter turns swap the sides, and negative entries still give positive sizes.
    const Case cases[] = {
        { { 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000 }, 640, 480 },
        { { 0, 0x10000, 0, -0x10000, 0, 0, 0, 0, 0x40000000 }, 480, 640 },
        { { 0, -0x10000, 0, 0x10000, 0, 0, 0, 0, 0x40000000 }, 480, 640 },
        { { -0x10000, 0, 0, 0, -0x10000, 0, 0, 0, 0x40000000 }, 640, 480 },
        { { 0x8000, 0, 0, 0, 0x20000, 0, 0, 0, 0x40000000 }, 320, 960 },
    };
    for (const Case& c : cases) {
        TrackSpec spec;
        spec.matrix = c.matrix;
        media::Mp4Parser parser;
        ASSERT_EQ(parse(parser, movie(track(spec))), Outcome::Parsed);
        EXPECT_EQ(parser.tracks()[0].width, c.width) << c.matrix[0] << "," << c.matrix[1];
        EXPECT_EQ(parser.tracks()[0].height, c.height) << c.matrix[0] << "," << c.matrix[1];
    }
}

TEST(Mp4Box, AacConfigurationGivesRateAndChannels)
{
    struct Case {
        Bytes config;
        double rate;
        int32_t channels;
        bool playable;
    };
    // The second argument is the rate's index: 4 gives 44100, 11 gives 8000 and 3 gives 48000.
    // Index 15 says that the rate itself is written out, here as 37800. Index 12 leaves the rate
    // at 0, which does not stop the track from being playable.
    const Case cases[] = {
        { aacConfig(2, 4, 0, 2), 44100, 2, true },
        { aacConfig(2, 11, 0, 1), 8000, 1, true },
        { aacConfig(5, 3, 0, 2), 48000, 2, true },
        { aacConfig(2, 15, 37800, 1), 37800, 1, true },
        { aacConfig(2, 12, 0, 2), 0, 2, true },
        // Object types other than 1, 2 and 5 leave the entry's own rate and the codec unset.
        { aacConfig(29, 4, 0, 2), 44100, 2, false },
    };
    for (const Case& c : cases) {
        TrackSpec spec;
        spec.format = "mp4a";
        spec.audioConfig = c.config;
        media::Mp4Parser parser;
        ASSERT_EQ(parse(parser, movie(track(spec))), Outcome::Parsed);
        const media::Mp4Track& audio = parser.tracks()[0];
        EXPECT_EQ(audio.sampleEntries[0].sampleRate, c.rate) << c.rate;
        EXPECT_EQ(audio.sampleEntries[0].channels, c.channels) << c.rate;
        EXPECT_EQ(audio.isPlayable, c.playable) << c.rate;
        EXPECT_EQ(parser.mainAudioCodec() == media::Mp4AudioCodec::Aac, c.playable);
        // The size is recorded for the unplayable object type as well, and it is taken from the
        // built bytes because a configuration that writes its rate out is longer than the others.
        EXPECT_EQ(audio.sampleEntries[0].configSize, c.config.data.size());
    }
}

// The first edit with media tells the AAC encoder's priming: empty edits before it are passed
// over, both versions of the list are read, a count beyond the box reads what the box holds, and
// a start of a second or more (an edit of the content) or a track that is not AAC gives none.
TEST(Mp4Box, EditListsGiveTheAacPriming)
{
    // The count is passed apart from the times so that a list can claim more entries than it
    // holds. Version 1 writes the duration and the media time in 64 bits each, version 0 in 32.
    auto editList = [](uint8_t version, std::vector<int64_t> mediaTimes, uint32_t count) {
        Bytes entries = Bytes().u32(count);
        for (int64_t time : mediaTimes) {
            if (version == 1)
                entries.u64(1000).u64(uint64_t(time));
            else
                entries.u32(1000).u32(uint32_t(int32_t(time)));
            entries.u32(0x10000);
        }
        return fullBox("elst", version, entries);
    };
    struct Case {
        const char* what;
        std::string format;
        Bytes edits;
        int64_t microseconds;
    };
    // The results are whole microseconds, rounded down: 1024 / 44100 s is 23219.95, given as
    // 23219, and 2112 / 44100 s is 47891.16, given as 47891. A start of 44100 units is exactly one
    // second, which already counts as an edit of the content and gives 0.
    const Case cases[] = {
        { "no edits", "mp4a", {}, 0 },
        { "ffmpeg's one frame", "mp4a", editList(0, { 1024 }, 1), 23219 },
        { "an empty edit, then the priming", "mp4a", editList(0, { -1, 2112 }, 2), 47891 },
        { "64-bit entries", "mp4a", editList(1, { 1024 }, 1), 23219 },
        { "a count beyond the box", "mp4a", editList(0, { 1024 }, 5), 23219 },
        { "an edit starting a second in", "mp4a", editList(0, { 44100 }, 1), 0 },
        { "a video track", "avc1", editList(0, { 1024 }, 1), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackSpec spec;
        spec.format = c.format;
        // With the timescale equal to the sample rate, the media times in the table can be read as
        // counts of audio samples.
        spec.timescale = 44100;
        spec.duration = 44100;
        spec.edits = c.edits;
        media::Mp4Parser parser;
        ASSERT_EQ(parse(parser, movie(track(spec))), Outcome::Parsed);
        EXPECT_EQ(parser.aacPrimingMicroseconds(), c.microseconds);
    }
}

// A configuration version of 2 refuses the whole file, not just its track. With two tracks from
// the same spec, both stay in tracks() but only the first is playable.
TEST(Mp4Box, AvcConfigurationVersionAndTheFirstTrackOnly)
{
    TrackSpec badVersion;
    badVersion.avcVersion = 2;
    media::Mp4Parser refused;
    EXPECT_EQ(parse(refused, movie(track(badVersion))), Outcome::Failed);

    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(tracks(2))), Outcome::Parsed);
    // The value is 1 for the track held at index 0, so it cannot be used directly as an index into
    // tracks().
    EXPECT_EQ(parser.mainVideoTrack(), 1);
    EXPECT_TRUE(parser.avcConfigSeen());
    EXPECT_TRUE(parser.tracks()[0].isPlayable);
    EXPECT_FALSE(parser.tracks()[1].isPlayable);
}

TEST(Mp4Box, SampleSizeTables)
{
    TrackSpec constant;
    constant.constantSize = 77;
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(track(constant))), Outcome::Parsed);
    EXPECT_TRUE(parser.tracks()[0].constantSampleSize);
    // A constant size is stored once, not repeated for each of the four frames, so code that reads
    // sampleSizes has to look at constantSampleSize first.
    EXPECT_EQ(parser.tracks()[0].sampleSizes, std::vector<uint32_t> { 77 });
    std::vector<Mp4Sample> samples = allSamples(parser);
    ASSERT_EQ(samples.size(), 6u); // Configuration, four frames, end marker.
    // Sample 0 is the configuration and sample 1 the first frame at 1000, so the second frame lies
    // at 1000 + 77. The third opens the second chunk and takes that chunk's offset, 2000.
    EXPECT_EQ(samples[2].fileOffset, 1077u);
    EXPECT_EQ(samples[3].fileOffset, 2000u);

    // A count beyond the bytes present is cut to them.
    Bytes sizes = Bytes().u32(0).u32(1000).u32(5).u32(6);
    TrackSpec spec;
    Bytes file = movie(box("trak",
        Bytes()
            .add(fullBox("tkhd", 0, Bytes().zeros(80)))
            .add(box("mdia", box("minf", box("stbl", fullBox("stsz", 0, sizes)))))));
    media::Mp4Parser cut;
    ASSERT_EQ(parse(cut, file), Outcome::Parsed);
    EXPECT_EQ(cut.tracks()[0].sampleSizes, (std::vector<uint32_t> { 5, 6 }));

    // Three tables that are refused outright: no constant size and a count of zero, a constant
    // size of 16 MiB, and a table that ends before its count. Only a list that is shorter than its
    // count is cut instead.
    for (Bytes bad : { Bytes().u32(0).u32(0), Bytes().u32(16777216).u32(1), Bytes().u32(0) }) {
        media::Mp4Parser refused;
        Bytes broken = movie(box("trak", box("mdia", box("minf", box("stbl", fullBox("stsz", 0, bad))))));
        EXPECT_EQ(parse(refused, broken), Outcome::Failed);
    }
}

TEST(Mp4Box, TagsFromAssetBoxesAndItemLists)
{
    Bytes title = fullBox("titl", 0, Bytes().u16(0x15C7).text("Titration"));
    // A box too small for its own fields holds no tag and does not stop the walk.
    Bytes tiny = box("auth", Bytes().u8(0).zeros(2));
    // Builds an item holding a single data child, laid out as the kind, four zero bytes and then
    // the value. The items that need a different shape are written out by hand.
    auto item = [](const char* type, uint32_t kind, const Bytes& value) {
        return box(type, box("data", Bytes().u32(kind).u32(0).add(value)));
    };
    Bytes list
        = Bytes()
              .add(item("trkn", 0, Bytes().u16(0).u16(3).u16(7).u16(0)))
              .add(item("\xA9nam", 1, Bytes().text("Burette")))
              .add(item("tmpo", 21, Bytes().u16(0xFFFE)))
              .add(item("covr", 14, Bytes().text("\x89PNG")))
              .add(item("egid", 0, Bytes().text("id")))
              // A data child too small for its own fields is passed over, never read at a
              // negative length; the item's next child is still read.
              .add(box("\xA9"
                       "day",
                  Bytes().add(box("data", Bytes().u32(1))).add(box("data", Bytes().u32(1).u32(0).text("1978")))));
    Bytes meta = fullBox("meta", 0, box("ilst", list));
    media::Mp4Parser parser;
    ASSERT_EQ(
        parse(parser, movie(track({}).add(box("udta", Bytes().add(tiny).add(title).add(meta))))), Outcome::Parsed);
    const std::vector<media::Mp4Tag>& tags = parser.tags();
    // One tag comes from the title box and one from each of the six items. The undersized box and
    // the first, undersized data child of the last item add none, so the indexes below follow the
    // order in the file.
    ASSERT_EQ(tags.size(), 7u);
    EXPECT_EQ(tags[0].type, fourCC("titl"));
    EXPECT_EQ(tags[0].language, 0x15C7);
    EXPECT_EQ(tags[0].text, "Titration");
    // The value was written as 0, 3, 7, 0; only the two middle numbers are kept.
    EXPECT_EQ(tags[1].integers, (std::vector<int32_t> { 3, 7 }));
    EXPECT_EQ(tags[2].text, "Burette");
    EXPECT_EQ(tags[3].kind, 21);
    // The 16 bits are read as signed: 0xFFFE is 65534, and 65534 - 65536 is -2.
    EXPECT_EQ(tags[3].integers, std::vector<int32_t> { -2 });
    EXPECT_EQ(tags[4].picture.size(), 4u);
    // This item was written with kind 0 but is reported as kind 1, with its bytes as text.
    EXPECT_EQ(tags[5].kind, 1);
    EXPECT_EQ(tags[5].text, "id");
    EXPECT_EQ(tags[6].text, "1978");
}

TEST(Mp4Box, TagLimitHoldsForEveryDataChild)
{
    // One item with many data children: the limit is checked before each, not once per item.
    Bytes children;
    // The number of children has to stay above kMaxTags, or the test no longer reaches the limit.
    // Going past it drops the remaining tags and does not fail the file.
    for (int i = 0; i < 300; ++i)
        children.add(box("data", Bytes().u32(1).u32(0).text("x")));
    // The literal is split because a hex escape takes in all the hex digits after it, and the c of
    // the type is one.
    Bytes list = box("\xA9"
                     "cmt",
        children);
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(track({}).add(box("udta", fullBox("meta", 0, box("ilst", list)))))), Outcome::Parsed);
    EXPECT_EQ(parser.tags().size(), media::Mp4Parser::kMaxTags);
}

TEST(Mp4Box, ChaptersInBothForms)
{
    // Version 1 has four more bytes between the flags and the one-byte count. Each chapter is a
    // 64-bit time, a one-byte title length and the title, so the count of 2 and the lengths of 4
    // must be changed along with the text.
    auto chapters = [](uint8_t version) {
        Bytes body = Bytes().u8(version).zeros(3);
        if (version == 1)
            body.u32(0);
        body.u8(2).u64(0).u8(4).text("Heat").u64(50000000).u8(4).text("Cool");
        return box("chpl", body);
    };
    for (uint8_t version : { 0, 1 }) {
        media::Mp4Parser parser;
        ASSERT_EQ(parse(parser, movie(track({}).add(box("udta", chapters(version))))), Outcome::Parsed);
        // The cast makes a failure print the version as a number; a uint8_t would be printed as a
        // character.
        ASSERT_EQ(parser.chapters().size(), 2u) << int(version);
        EXPECT_EQ(parser.chapters()[1].time, 50000000);
        EXPECT_EQ(parser.chapters()[1].title, "Cool");
    }
    // Chapters before any track refuse the file.
    media::Mp4Parser early;
    EXPECT_EQ(parse(early, movie(box("udta", chapters(0)).add(track({})))), Outcome::Failed);
}

TEST(Mp4Samples, AvcTrackDeliversConfigurationFramesAndEndMarker)
{
    TrackSpec spec;
    spec.sizes = { 10, 20000000, 30, 40 }; // The second is beyond the default limit of 16 MiB.
    media::Mp4Parser parser;
    media::ChunkedMemoryStream stream;
    Bytes file = movie(track(spec));
    stream.write(file.data.data(), file.data.size());
    // A length of -1 brings in the default size limit. If the length were given, the file's own
    // length would be the limit, as the next test shows.
    ASSERT_TRUE(parser.parse(stream, nullptr, -1));
    std::vector<Mp4Sample> samples = allSamples(parser);
    ASSERT_EQ(samples.size(), 6u);
    // The total counts the configuration and the end marker as well as the four frames.
    EXPECT_EQ(parser.totalSamples(), 6u);
    struct Expected {
        uint8_t kind;
        uint64_t offset;
        uint32_t size;
        int32_t time;
        uint8_t frameKind;
    };
    // The configuration's offset is read back from the parser because it depends on how the boxes
    // are laid out, while the frame offsets come from the chunk table. The end marker has no
    // bytes, and its time is the end of the last frame, 4 * 100.
    const Expected expected[] = {
        { media::kMp4AvcConfig,
            parser.tracks()[0].sampleEntries[0].configOffset > 0
                ? uint64_t(parser.tracks()[0].sampleEntries[0].configOffset)
                : 0,
            7, 0, 1 },
        { media::kMp4Avc, 1000, 10, 0, 1 }, // Without sync samples only the first frame is a key.
        { media::kMp4Avc, 1010, 16777216, 100, 0 },
        { media::kMp4Avc, 2000, 30, 200, 0 }, // The next chunk starts at its own offset.
        { media::kMp4Avc, 2030, 40, 300, 0 },
        { media::kMp4AvcEndOfSequence, 0, 0, 400, 1 },
    };
    for (size_t i = 0; i < samples.size(); ++i) {
        EXPECT_EQ(samples[i].kind, expected[i].kind) << i;
        EXPECT_EQ(samples[i].fileOffset, expected[i].offset) << i;
        EXPECT_EQ(samples[i].size, expected[i].size) << i;
        EXPECT_EQ(samples[i].decodeTime, expected[i].time) << i;
        EXPECT_EQ(samples[i].frameKind, expected[i].frameKind) << i;
    }
}

TEST(Mp4Samples, SizeLimitOfAKnownLengthKeepsFullOffsets)
{
    TrackSpec spec;
    // The 5000 has to be larger than the whole built file for the cut to happen. It is also the
    // last sample of its chunk, so the frames after it count from 2000: the third lies there and
    // the fourth at 2000 + 30.
    spec.sizes = { 10, 5000, 30, 40 };
    media::Mp4Parser parser;
    Bytes file = movie(track(spec));
    ASSERT_EQ(parse(parser, file), Outcome::Parsed);
    std::vector<Mp4Sample> samples = allSamples(parser);
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[2].size, file.data.size());
    EXPECT_EQ(samples[3].fileOffset, 2000u);
    EXPECT_EQ(samples[4].fileOffset, 2030u);
}

TEST(Mp4Samples, TracksMergeByDecodeTimeLowerIndexFirst)
{
    TrackSpec video;
    video.timeToSample = { { 4, 100 } };
    TrackSpec audio;
    audio.format = ".mp3";
    audio.timescale = 2000;
    audio.duration = 2000;
    audio.timeToSample = { { 4, 200 } }; // The same 100 ms steps in another timescale.
    audio.offsets = { 3000, 4000 };
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(track(video).add(track(audio)))), Outcome::Parsed);
    std::vector<Mp4Sample> samples = allSamples(parser);
    std::vector<std::pair<int, int32_t>> order;
    for (const Mp4Sample& sample : samples)
        order.push_back({ sample.trackIndex, sample.decodeTime });
    // The first two entries are the video's configuration and first frame, both at 0, and only
    // then comes the audio frame of the same time. The MP3 track adds neither a configuration nor
    // an end marker, so six video samples and four audio samples make ten.
    std::vector<std::pair<int, int32_t>> expected { { 0, 0 }, { 0, 0 }, { 1, 0 }, { 0, 100 }, { 1, 100 }, { 0, 200 },
        { 1, 200 }, { 0, 300 }, { 1, 300 }, { 0, 400 } };
    EXPECT_EQ(order, expected);
    EXPECT_EQ(samples[2].kind, media::kMp4Mp3);
}

TEST(Mp4Samples, DescriptionSwitchesAndUnknownFormats)
{
    // Chunk 1 uses the first description, chunk 2 the second: a new configuration comes first.
    TrackSpec avc;
    avc.moreFormats = { "avc1" };
    // A run gives its first chunk, the samples in each chunk and the description used, with chunks
    // and descriptions counted from 1. In the kinds below, 6 is a configuration, 5 a frame and 7
    // the end marker. The switch brings a second 6 even though both descriptions are AVC.
    avc.chunkRuns = { { 1, 2, 1 }, { 2, 2, 2 } };
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(track(avc))), Outcome::Parsed);
    std::vector<uint8_t> kinds;
    for (const Mp4Sample& sample : allSamples(parser))
        kinds.push_back(sample.kind);
    EXPECT_EQ(kinds, (std::vector<uint8_t> { 6, 5, 5, 6, 5, 5, 7 }));

    // VP6 with sync samples: those are frame kind 2, others 0.
    TrackSpec vp6;
    vp6.format = "VP6F";
    // Sync samples are numbered from 1, so 3 is the third frame. It is the first of chunk 2, at
    // offset 2000, and its time is 2 * 100.
    vp6.syncSamples = { 1, 3 };
    media::Mp4Parser vp6Parser;
    ASSERT_EQ(parse(vp6Parser, movie(track(vp6))), Outcome::Parsed);
    std::vector<uint8_t> frameKinds;
    for (const Mp4Sample& sample : allSamples(vp6Parser))
        frameKinds.push_back(sample.frameKind);
    EXPECT_EQ(frameKinds, (std::vector<uint8_t> { 2, 0, 2, 0 }));
    EXPECT_EQ(vp6Parser.tracks()[0].syncSamples[1].fileOffset, 2000);
    EXPECT_EQ(vp6Parser.tracks()[0].syncSamples[1].decodeTime, 200);

    // An MP3 track whose second run names an unknown format: its samples are walked, not given.
    TrackSpec mixed;
    mixed.format = ".mp3";
    mixed.moreFormats = { "zzzz" };
    // Chunk 1 uses description 2, the unknown format, and chunk 2 uses the MP3 one. The two
    // samples of chunk 1 are left out but still move the clock, so the first sample given is at
    // 200 and not at 0.
    mixed.chunkRuns = { { 1, 2, 2 }, { 2, 2, 1 } };
    media::Mp4Parser mixedParser;
    ASSERT_EQ(parse(mixedParser, movie(track(mixed))), Outcome::Parsed);
    std::vector<Mp4Sample> samples = allSamples(mixedParser);
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].fileOffset, 2000u);
    EXPECT_EQ(samples[0].decodeTime, 200);
}

TEST(Mp4Samples, ShortTimeTableEndsTheTrackEarly)
{
    TrackSpec spec;
    // The runs cover 1 + 2 = 3 samples while the track has four sizes. The fourth frame has no
    // time and is left out, and the end marker comes at 3 * 100.
    spec.timeToSample = { { 1, 100 }, { 2, 100 } };
    media::Mp4Parser parser;
    ASSERT_EQ(parse(parser, movie(track(spec))), Outcome::Parsed);
    std::vector<Mp4Sample> samples = allSamples(parser);
    ASSERT_EQ(samples.size(), 5u); // Configuration, three frames, end marker.
    EXPECT_EQ(samples.back().kind, media::kMp4AvcEndOfSequence);
    EXPECT_EQ(samples.back().decodeTime, 300);
}

TEST(Mp4Samples, CompositionOffsetsGiveThePresentationTime)
{
    struct Case {
        const char* what;
        uint32_t timescale;
        uint32_t delta;
        std::vector<std::pair<uint32_t, int32_t>> offsets;
        // In the row of thirds, frames decode at 0, 333, 667 and 1000 ms and are presented at 333,
        // 667, 1000 and 1333, so the second offset is 334. Converting the offset of one third by
        // itself would give 333 for all four.
        std::vector<int32_t> expected; // Milliseconds after each frame's decoding time.
        // The track's edit box, when not empty.
        Bytes edits {};
    };
    // One edit starting at this time of the media.
    auto editFrom = [](uint32_t mediaTime) {
        return fullBox("elst", 0, Bytes().u32(1).u32(1000).u32(mediaTime).u32(0x10000));
    };
    // The edit's start is taken off each offset: with a start of 200, the offsets 200, 300 and 100
    // become 0, 100 and -100. A start of 1000 units is a full second here and leaves them as they
    // are.
    const Case cases[] = {
        { "reordered frames", 1000, 100, { { 1, 200 }, { 1, -100 }, { 2, 0 } }, { 200, -100, 0, 0 } },
        // The encoder's reordering delay the edit declares is not presented.
        { "an edit of the reordering delay", 1000, 100, { { 1, 200 }, { 1, 300 }, { 2, 100 } }, { 0, 100, -100, -100 },
            editFrom(200) },
        { "an edit a second in is not followed", 1000, 100, { { 4, 200 } }, { 200, 200, 200, 200 }, editFrom(1000) },
        // Decoding and presentation times are each rounded to milliseconds.
        { "a timescale of thirds", 3, 1, { { 4, 1 } }, { 333, 334, 333, 333 } },
        // Frames 2000000 s apart, past what 32 bits of milliseconds hold, each presented as
        // far back as the field allows.
        { "the furthest offset on late frames", 1000, 2000000000, { { 4, INT32_MIN } },
            { INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN } },
    };
    for (const Case& c : cases) {
        TrackSpec spec;
        spec.timescale = c.timescale;
        // In the last row the fourth frame decodes at 3 * 2000000000 = 6000000000 ms, far beyond
        // the 2147483647 that a signed 32-bit value can hold, yet its offset must come out
        // unchanged.
        spec.timeToSample = { { 4, c.delta } };
        spec.compositionOffsets = c.offsets;
        spec.edits = c.edits;
        media::Mp4Parser parser;
        ASSERT_EQ(parse(parser, movie(track(spec))), Outcome::Parsed) << c.what;
        std::vector<int32_t> got;
        for (const Mp4Sample& sample : allSamples(parser)) {
            // The configuration and the end marker are passed over, which leaves one offset for
            // each of the four frames.
            if (sample.kind == media::kMp4Avc)
                got.push_back(sample.compositionOffset);
        }
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

} // namespace
