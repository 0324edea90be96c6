#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::LoadedMovie;
using testing::readMovie;

TEST(TagDispatch, FramesPlaceMoveAndRemove)
{
    LoadedMovie loaded(readMovie("basic_zlib"), 7);
    ScriptPlayer& movie = *loaded.movie;
    auto& player = loaded.player;
    ASSERT_EQ(player.started, 1);
    // Frame 0 was built at start: the root, then the two places of the first frame.
    EXPECT_EQ(movie.currentFrame(), 0);
    EXPECT_EQ(player.countEvents("root"), 1);
    EXPECT_EQ(player.countEvents("place"), 2);
    EXPECT_EQ(player.background, 0xFF336699u);
    EXPECT_STREQ(movie.frameLabel(), "start");
    EXPECT_EQ(player.countEvents("sound"), 1);
    EXPECT_TRUE(player.textPresent == false);

    movie.play(false);
    movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 1);
    EXPECT_EQ(player.countEvents("move"), 1);
    EXPECT_EQ(player.countEvents("place"), 3);
    movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 2);
    EXPECT_EQ(player.countEvents("remove"), 1);
    EXPECT_STREQ(movie.frameLabel(), "last");

    // At the end a looping timeline goes back to frame 0, rebuilding from the first frame
    // without running the skipped frames' sounds again.
    movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 0);
    EXPECT_EQ(player.countEvents("rebuild"), 1);
    EXPECT_EQ(player.countEvents("rebuilt"), 1);
    EXPECT_EQ(player.countEvents("sound"), 2);
    EXPECT_FALSE(player.terminating);
}

TEST(TagDispatch, SeekingBackSkipsTheActionsOfSkippedFrames)
{
    LoadedMovie loaded(readMovie("basic_none"), 0);
    ScriptPlayer& movie = *loaded.movie;
    movie.seekFrame(2);
    EXPECT_EQ(movie.currentFrame(), 2);
    int sounds = loaded.player.countEvents("sound");
    movie.seekFrame(1);
    EXPECT_EQ(movie.currentFrame(), 1);
    // Frame 0 was skipped over: its start-sound tag did not run.
    EXPECT_EQ(loaded.player.countEvents("sound"), sounds);
    EXPECT_FALSE(movie.flags() & ScriptThread::playingFlag);
}

TEST(TagDispatch, DictionaryHoldsTheDefinitions)
{
    LoadedMovie loaded(readMovie("basic_lzma"), 4096);
    ScriptPlayer& movie = *loaded.movie;
    struct Case {
        uint16_t id;
        CharacterType type;
        uint16_t tagCode;
    };
    const Case cases[] = {
        { 1, CharacterType::Shape, 32 },
        { 2, CharacterType::Shape, 83 },
        { 3, CharacterType::Bitmap, 36 },
        { 4, CharacterType::Sound, 14 },
        { 5, CharacterType::Font, 75 },
        { 6, CharacterType::Text, 33 },
        { 7, CharacterType::Sprite, 39 },
        { 8, CharacterType::BinaryData, 87 },
        { 9, CharacterType::Button, 34 },
    };
    for (const Case& c : cases) {
        SCharacter* character = movie.findCharacter(c.id);
        ASSERT_NE(character, nullptr) << c.id;
        EXPECT_EQ(character->type, c.type) << c.id;
        EXPECT_EQ(character->tagCode, c.tagCode) << c.id;
        EXPECT_EQ(character->owner, &movie);
        // Every body lies inside the movie's data.
        EXPECT_GE(character->data, movie.movieData());
        EXPECT_LE(character->data + character->dataLength, movie.movieData() + movie.dataLength());
    }
    EXPECT_EQ(movie.findCharacter(10), nullptr);
    EXPECT_EQ(movie.findCharacter(7)->typeData.frameCount, 2u);
    EXPECT_EQ(movie.findCharacter(9)->typeData.trackAsMenu, 1);
    const SCharacter* binary = movie.findCharacter(8);
    ASSERT_EQ(binary->dataLength, 5);
    EXPECT_EQ(binary->data[4], 5);
    // Bitmaps are anchored at the long tag header.
    const SCharacter* bitmap = movie.findCharacter(3);
    EXPECT_EQ(bitmap->data[0] | bitmap->data[1] << 8, 36 << 6 | 0x3F);

    EXPECT_EQ(movie.findExport("Spinner"), movie.findCharacter(7));
    EXPECT_EQ(movie.findCharacter(7)->exportName, "Spinner");
    EXPECT_EQ(movie.findExport("Blob"), binary);

    const SCharacter* sound = movie.findCharacter(4);
    EXPECT_EQ(sound->typeData.sound.format(), 3);
    EXPECT_EQ(sound->typeData.sound.rateCode(), 1);
    EXPECT_EQ(sound->typeData.sound.sampleCount, 32u);
    EXPECT_EQ(sound->typeData.sound.samplesLength, 64);
}

TEST(TagDispatch, FontsAreFoundByNameAndStyle)
{
    LoadedMovie loaded(readMovie("basic_none"), 0);
    ScriptPlayer& movie = *loaded.movie;
    SCharacter* font = movie.findCharacter(5);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(movie.findFont("Sans", 1, true), font);
    EXPECT_EQ(movie.findFont("Sans", 0, true), nullptr);
    const CharacterTypeData& data = font->typeData;
    EXPECT_EQ(data.glyphCount, 2);
    EXPECT_EQ(data.ascent, 900);
    EXPECT_EQ(data.descent, 200);
    ASSERT_EQ(data.glyphBounds.size(), 2u);
    EXPECT_EQ(data.glyphBounds[0], (foundation::SRECT { 0, 1000, -700, 0 }));
    ASSERT_TRUE(data.kerning);
    EXPECT_EQ(data.kerning->at(65 << 16 | 66), -50);
    EXPECT_EQ(data.advances[0] | data.advances[1] << 8, 800);
}

TEST(TagDispatch, SpriteTimelinePlaysItsOwnTags)
{
    LoadedMovie loaded(readMovie("basic_none"), 0);
    ScriptThread sprite(&loaded.context);
    sprite.attachSprite(*loaded.movie, *loaded.movie->findCharacter(7));
    EXPECT_EQ(sprite.gotoFrame(0, true), 0);
    EXPECT_EQ(sprite.findFrameLabel("inner", 0, true), 1);
    EXPECT_EQ(sprite.findFrameLabel("INNER", 0, false), 1);
    EXPECT_EQ(sprite.findFrameLabel("INNER", 0, true), -1);
    EXPECT_STREQ(sprite.getFrameLabel(1), "inner");
    EXPECT_EQ(sprite.getFrameLabel(0), nullptr);
    EXPECT_EQ(sprite.gotoFrame(1, false), 0);
    EXPECT_EQ(sprite.gotoFrame(5, false), ScriptThread::timelineEnded);
    EXPECT_EQ(loaded.movie->findFrameLabel("last", 0, true), 2);
}

TEST(TagDispatch, WaitsForDataAndResumes)
{
    std::vector<uint8_t> bytes = readMovie("basic_none");
    testing::RecordingPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setRoot(true);
    // Up to the middle of the data: the first frame is there, the last is not.
    size_t half = bytes.size() - 12;
    movie.dataArrived(bytes.data(), static_cast<int32_t>(half), true);
    ASSERT_EQ(player.started, 1);
    movie.stop();
    EXPECT_EQ(movie.gotoFrame(2, true), ScriptThread::waitForData);
    EXPECT_TRUE(movie.flags() & ScriptThread::waitingForDataFlag);
    EXPECT_EQ(movie.pendingFrame(), 2);
    movie.dataArrived(bytes.data() + half, static_cast<int32_t>(bytes.size() - half), false);
    EXPECT_EQ(movie.currentFrame(), 2);
    EXPECT_FALSE(movie.flags() & ScriptThread::waitingForDataFlag);
}

TEST(TagDispatch, BytecodeStubsReachTheCoreBeforeBindings)
{
    LoadedMovie loaded(readMovie("script"), 7);
    ScriptPlayer& movie = *loaded.movie;
    EXPECT_TRUE(movie.isScriptVM());
    EXPECT_EQ(movie.fileAttributes() & 0x08, 0x08u);
    std::vector<std::string> order;
    for (const auto& event : loaded.player.events) {
        if (event.kind == "block" || event.kind == "bind" || event.kind == "run" || event.kind == "extensions")
            order.push_back(event.kind + (event.kind == "block" ? (event.id ? ":now" : ":lazy") : "") + (event.kind == "bind" ? ":" + event.text : ""));
    }
    // The real bytecode block never reaches the core.
    const std::vector<std::string> expected = { "block:now", "block:lazy", "extensions", "bind:fixture.Spinner",
        "bind:fixture.Main", "run" };
    EXPECT_EQ(order, expected);
    for (const auto& event : loaded.player.events) {
        if (event.kind == "block") {
            EXPECT_EQ(event.depth, 24);
        }
    }
    // Seeking back and forth does not hand the blocks over again.
    movie.seekFrame(1);
    movie.seekFrame(0);
    movie.seekFrame(1);
    EXPECT_EQ(loaded.player.countEvents("block"), 2);
    EXPECT_EQ(loaded.player.countEvents("bind"), 2);
}

TEST(TagDispatch, StreamReadAheadFollowsTheBlocks)
{
    LoadedMovie loaded(readMovie("stream"), 0);
    ScriptPlayer& movie = *loaded.movie;
    ASSERT_EQ(loaded.player.countEvents("stream"), 1);
    SoundStreamState* state = movie.soundStream();
    ASSERT_NE(state, nullptr);
    EXPECT_TRUE(state->channelActive);
    EXPECT_EQ(state->stream.samplesPerBlock, 1100);
    EXPECT_EQ(state->stream.samplesPerFrame, 1100);
    // The channel started while frame 0 was built; the first read-ahead takes the first
    // block again, then stops at its frame's end.
    EXPECT_TRUE(movie.streamReadAhead());
    EXPECT_EQ(state->stream.samplesLength, 2200);
    EXPECT_EQ(state->streamFrame, 0);
    EXPECT_TRUE(movie.streamReadAhead());
    EXPECT_TRUE(movie.streamReadAhead());
    EXPECT_TRUE(movie.streamReadAhead());
    EXPECT_EQ(state->streamFrame, 3);
    EXPECT_TRUE(movie.streamReadAhead());
    EXPECT_TRUE(state->ended);
    EXPECT_FALSE(movie.streamReadAhead());
}

// A movie of raw tags around a valid header.
std::vector<uint8_t> movieOfTags(const std::vector<uint8_t>& tags)
{
    const uint8_t header[] = { 'F', 'T', 'K', 10, 0, 0, 0, 0, 0x00, 0x00, 0x18, 0x01, 0x00 };
    std::vector<uint8_t> bytes(std::begin(header), std::end(header));
    bytes.reserve(bytes.size() + tags.size() + 2);
    bytes.insert(bytes.end(), tags.begin(), tags.end());
    bytes.push_back(0x00);
    bytes.push_back(0x00);
    uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; i++)
        bytes[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    return bytes;
}

TEST(TagDispatch, HostileTagsTerminateWithoutHarm)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> tags;
        bool terminates;
    };
    const Case cases[] = {
        // Place object 2 naming a character that does not exist: nothing is placed.
        { "missing character", { 0x85, 0x06, 0x02, 0x01, 0x00, 0x63, 0x00, 0x40, 0x00 }, false },
        // A shape tag too short for its rectangle.
        { "short shape", { 0x82, 0x00, 0x01, 0x00, 0xFF, 0x40, 0x00 }, true },
        // A font whose offset table points past its tag.
        { "font offsets", { 0x84, 0x02, 0x01, 0x00, 0x10, 0x00, 0x40, 0x00 }, true },
        // A device font (tag 48) with no glyphs and no layout: its code-table offset points at
        // the tag's end, which a valid file does.
        { "device font without glyphs", { 0x0A, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x02, 0x00, 0x40, 0x00 },
            false },
        // The same font with its code-table offset one byte past the tag's end.
        { "device font offset past its end",
            { 0x0A, 0x0C, 0x01, 0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00 }, true },
        // A scene count larger than the tag.
        { "scene count", { 0x82, 0x15, 0xFF, 0x7F, 0x40, 0x00 }, true },
        { "duplicate definitions", { 0x47, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x47, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00 }, false },
    };
    for (const Case& c : cases) {
        LoadedMovie loaded(movieOfTags(c.tags), 1);
        EXPECT_EQ(loaded.player.terminating, c.terminates) << c.what;
        EXPECT_EQ(loaded.player.countEvents("place"), 0) << c.what;
        if (c.terminates) {
            EXPECT_EQ(loaded.movie->gotoFrame(0, true), ScriptThread::playerTerminating) << c.what;
        }
    }
}

TEST(TagDispatch, FreedCharacterCanBeDefinedAgain)
{
    // Binary data 1, free character 1, binary data 1 again.
    std::vector<uint8_t> tags = { 0xC7, 0x15, 0x01, 0x00, 0, 0, 0, 0, 0xAA, 0xC2, 0x00, 0x01, 0x00, 0xC7, 0x15, 0x01,
        0x00, 0, 0, 0, 0, 0xBB, 0x40, 0x00 };
    LoadedMovie loaded(movieOfTags(tags), 0);
    const SCharacter* binary = loaded.movie->findCharacter(1);
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(binary->data[0], 0xBB);
    EXPECT_FALSE(loaded.player.terminating);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(TagDispatch, ClearedMovieLoadsAgain)
{
    LoadedMovie loaded(readMovie("basic_zlib"), 0);
    ScriptPlayer& movie = *loaded.movie;
    int removes = loaded.player.countEvents("remove");
    movie.clear();
    EXPECT_EQ(loaded.player.countEvents("remove"), removes + 1);
    EXPECT_EQ(movie.findCharacter(1), nullptr);
    EXPECT_EQ(movie.fileLength(), -1);
    EXPECT_EQ(movie.currentFrame(), -1);
    std::vector<uint8_t> bytes = readMovie("basic_lzma");
    movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    EXPECT_EQ(movie.loadError(), LoadError::None);
    EXPECT_EQ(movie.contentVersion(), 13u);
    EXPECT_NE(movie.findCharacter(1), nullptr);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(TagDispatch, DebuggerAndTelemetryTags)
{
    // Enable debugger (64): reserved u16 and the digest; enable telemetry (93): reserved u16 and
    // nothing, 32 bytes or anything else.
    std::vector<uint8_t> tags = { 0x06, 0x10, 0, 0, 'a', 'b', 'c', 0 };
    std::vector<uint8_t> telemetry32 = { 0x62, 0x17, 0, 0 };
    telemetry32.insert(telemetry32.end(), 32, 7);
    std::vector<uint8_t> telemetry31 = { 0x61, 0x17, 0, 0 };
    telemetry31.insert(telemetry31.end(), 31, 7);
    tags.insert(tags.end(), telemetry32.begin(), telemetry32.end());
    tags.insert(tags.end(), telemetry31.begin(), telemetry31.end());
    tags.insert(tags.end(), { 0x40, 0x00 });
    LoadedMovie loaded(movieOfTags(tags), 0);
    EXPECT_EQ(loaded.player.decision, 0);
    EXPECT_EQ(loaded.player.countEvents("debugger"), 1);
    EXPECT_EQ(loaded.player.countEvents("telemetry"), 1);
    // The tag acted on is reported to the profiler as ".zkt.debug" true.
    ASSERT_EQ(loaded.player.countEvents("boolean"), 1);
    for (const testing::RecordingPlayer::Event& event : loaded.player.events) {
        if (event.kind == "boolean")
            EXPECT_EQ(event.text + " " + std::to_string(event.depth), ".zkt.debug 1");
    }

    // A movie of the other kind after the decision is ignored.
    testing::RecordingPlayer player;
    player.decision = 1;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setRoot(true);
    std::vector<uint8_t> bytes = movieOfTags(tags);
    movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    EXPECT_EQ(player.countEvents("debugger"), 0);
    EXPECT_EQ(player.countEvents("boolean"), 0);

    // A child movie's telemetry tag is an error.
    LoadedMovie child(movieOfTags(tags), 0, false);
    child.movie->gotoFrame(0, true);
    EXPECT_EQ(child.player.countEvents("telemetry"), 0);
    EXPECT_EQ(child.player.countEvents("telemetryerror"), 2);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(TagDispatch, VideoFramesByIndex)
{
    // Video stream 1 of 2 frames (160 x 120); frames 0, 2 (index 0 again) and 1.
    std::vector<uint8_t> tags = { 0x0A, 0x0F, 1, 0, 2, 0, 160, 0, 120, 0, 0x01, 2 };
    for (uint8_t frame : { 0, 2, 1 })
        tags.insert(tags.end(), { 0x45, 0x0F, 1, 0, frame, 0, uint8_t(0xA0 + frame) });
    tags.insert(tags.end(), { 0x40, 0x00 });
    LoadedMovie loaded(movieOfTags(tags), 0);
    const SCharacter* video = loaded.movie->findCharacter(1);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->type, CharacterType::VideoStream);
    EXPECT_EQ(video->bounds, (foundation::SRECT { 0, 3200, 0, 2400 }));
    EXPECT_EQ(video->typeData.videoFlags, 0);
    ASSERT_EQ(video->typeData.videoFrames.size(), 2u);
    // A frame number equal to the frame count stores into entry 0; the later tag replaces it.
    EXPECT_EQ(video->typeData.videoFrames.at(0).first[0], 0xA2);
    EXPECT_EQ(video->typeData.videoFrames.at(1).second, 1);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(TagDispatch, FreeAndDefineCyclesAreBounded)
{
    // 70000 cycles of "define binary 1, free 1": the freed list stops at its limit, and the
    // definitions after it are ignored as duplicates.
    const std::vector<uint8_t> cycle = { 0xC6, 0x15, 0x01, 0x00, 0, 0, 0, 0, 0xC2, 0x00, 0x01, 0x00 };
    std::vector<uint8_t> tags;
    tags.reserve(cycle.size() * 70000 + 2);
    for (int i = 0; i < 70000; i++)
        tags.insert(tags.end(), cycle.begin(), cycle.end());
    tags.push_back(0x40);
    tags.push_back(0x00);
    LoadedMovie loaded(movieOfTags(tags), 0);
    EXPECT_FALSE(loaded.player.terminating);
    int records = 0;
    loaded.movie->forEachCharacter([&](SCharacter&) { records++; });
    // The freed records, binary 1 and the root character of the main timeline.
    EXPECT_EQ(records, 65536 + 2);
    EXPECT_NE(loaded.movie->findCharacter(1), nullptr);
}

} // namespace
} // namespace movie

namespace movie {
namespace {

std::vector<uint8_t> importTag(int code, const std::string& url, std::vector<uint8_t> tail)
{
    std::vector<uint8_t> body(url.begin(), url.end());
    body.push_back(0);
    body.insert(body.end(), tail.begin(), tail.end());
    uint16_t word = static_cast<uint16_t>(code << 6 | body.size());
    std::vector<uint8_t> tag = { uint8_t(word), uint8_t(word >> 8) };
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

TEST(TagDispatch, ImportTagsStartLoadsAndWait)
{
    struct Case {
        std::vector<uint8_t> tag;
        int imports;
        bool waits;
    };
    const Case cases[] = {
        // Version-1 imports only in movies of version 7 or lower.
        { importTag(57, "lib.zkt", {}), 0, false },
        // A zero byte after the url: nothing is loaded and the movie does not wait.
        { importTag(71, "lib.zkt", { 0, 0 }), 0, false },
        { importTag(71, "lib.zkt", { 1, 0 }), 1, true },
        // Already loaded and bound at once; refused; empty.
        { importTag(71, "loaded.zkt", { 1, 0 }), 0, false },
        { importTag(71, "refused.zkt", { 1, 0 }), 0, false },
        { importTag(71, "", { 1, 0 }), 0, false },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> tags = c.tag;
        tags.insert(tags.end(), { 0x40, 0x00 });
        LoadedMovie loaded(movieOfTags(tags), 0);
        EXPECT_EQ(loaded.player.countEvents("import"), c.imports) << "case " << &c - cases;
        EXPECT_EQ(loaded.player.countEvents("defer"), c.waits ? 1 : 0) << "case " << &c - cases;
        EXPECT_EQ(loaded.movie->currentFrame(), c.waits ? -1 : 0) << "case " << &c - cases;
        EXPECT_EQ(loaded.player.nesting, 0);
        if (c.waits) {
            EXPECT_EQ(loaded.movie->gotoFrame(0, false), ScriptThread::waitForData);
            loaded.player.importsBound = true;
            EXPECT_EQ(loaded.movie->gotoFrame(0, false), 0);
            EXPECT_EQ(loaded.movie->importWaitId(), -1);
        }
    }
}

} // namespace
} // namespace movie
