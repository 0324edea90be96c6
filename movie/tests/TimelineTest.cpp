/*
 * Drives movies through a player that records what it is asked to do, then checks both the movie's
 * own state and the recorded events. Prebuilt movies cover timeline moves, font lookup, stream
 * sound and scripted sounds, while the text encoding cases pass their bytes in directly. Each test
 * loads its own movie and player, so tests share nothing. Loading already records events, so
 * counts are compared with a value taken after the load or include the load's own events.
 */
#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::LoadedMovie;
using testing::readMovie;

TEST(MovieTimeline, ClipEventsRunOncePerFrame)
{
    LoadedMovie loaded(readMovie("events"), 0, false);
    ScriptPlayer& movie = *loaded.movie;
    // The load completed: its data event already ran in this frame.
    int before = loaded.player.countEvents("clip");
    EXPECT_FALSE(movie.dispatchClipEvent(ScriptThread::DataEvent));
    EXPECT_EQ(loaded.player.countEvents("clip"), before);
    // A new frame (enterFrame) lets it run again, once.
    movie.dispatchClipEvent(ScriptThread::EnterFrameEvent);
    movie.dispatchClipEvent(ScriptThread::DataEvent);
    movie.dispatchClipEvent(ScriptThread::DataEvent);
    // The two added events are enterFrame itself and the first data event; the second data event
    // falls in the same frame and adds nothing.
    EXPECT_EQ(loaded.player.countEvents("clip"), before + 2);
    // The load event is queued by the legacy engine's sink.
    EXPECT_TRUE(movie.dispatchClipEvent(ScriptThread::LoadEvent));
    EXPECT_FALSE(movie.dispatchClipEvent(ScriptThread::LoadEvent));
}

TEST(MovieTimeline, ButtonEventsMoveToTheirLabels)
{
    LoadedMovie loaded(readMovie("events"), 0);
    ScriptPlayer& movie = *loaded.movie;
    struct Case {
        uint32_t event;
        bool buttonState;
        int32_t frame;
    };
    // The rows run in order on one movie, each from the frame the last one left. Neighbouring rows
    // expect different frames (2, 0, 1, 2, 0, 1), so an event that moved nothing would fail.
    // DragOutEvent appears twice because its target depends on the button state.
    const Case cases[] = {
        { ScriptThread::PressEvent, false, 2 },
        { ScriptThread::RollOutEvent, false, 0 },
        { ScriptThread::RollOverEvent, false, 1 },
        { ScriptThread::DragOverEvent, false, 2 },
        { ScriptThread::DragOutEvent, true, 0 },
        { ScriptThread::DragOutEvent, false, 1 },
    };
    for (const Case& c : cases) {
        // Opens a new frame for every row, so events dispatched by earlier rows do not count
        // against this one.
        movie.dispatchClipEvent(ScriptThread::EnterFrameEvent);
        movie.dispatchClipEvent(c.event, c.buttonState);
        EXPECT_EQ(movie.currentFrame(), c.frame) << "case " << &c - cases;
    }
    // Script-VM movies see only load and data events.
    movie.setScriptVM(true);
    movie.dispatchClipEvent(ScriptThread::EnterFrameEvent);
    movie.dispatchClipEvent(ScriptThread::PressEvent);
    // Frame 1 is where the last row left the movie; a press that still worked would have moved it
    // to frame 2.
    EXPECT_EQ(movie.currentFrame(), 1);
}

TEST(MovieTimeline, PlayRewindsAStoppedLastFrame)
{
    LoadedMovie loaded(readMovie("events"), 0);
    ScriptPlayer& movie = *loaded.movie;
    movie.seekFrame(2);
    // With the loop flag set, advancing past the last frame would go back to frame 0 instead of
    // stopping.
    movie.clearFlags(ScriptThread::loopFlag);
    movie.play(true);
    EXPECT_EQ(movie.currentFrame(), 0);
    EXPECT_TRUE(movie.flags() & ScriptThread::playingFlag);
    // Without loop the end stops the timeline.
    movie.advance(1);
    movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 2);
    // The first two advances went from frame 0 to 1 and 2. This one finds no further frame, so it
    // stays on 2 and clears the playing flag.
    movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 2);
    EXPECT_FALSE(movie.flags() & ScriptThread::playingFlag);
}

TEST(MovieTimeline, AdvanceStopsAtTheFramesLoaded)
{
    std::vector<uint8_t> bytes = readMovie("basic_none");
    testing::RecordingPlayer player;
    // The movie keeps using this context and the context comes from the player, so both are
    // declared before the movie and are destroyed after it.
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setRoot(true);
    // Everything but the last frame's tags.
    movie.dataArrived(bytes.data(), static_cast<int32_t>(bytes.size() - 12), true);
    // The value is the index of the last complete frame, not a count: frames 0 and 1 are both
    // there.
    ASSERT_EQ(movie.framesLoaded(), 1);
    movie.play(false);
    // Only the first advance can move, from 0 to 1; the other four must wait there rather than
    // enter the incomplete frame 2.
    for (int i = 0; i < 5; i++)
        movie.advance(1);
    EXPECT_EQ(movie.currentFrame(), 1);
}

TEST(FontDefinitions, NamesStylesAndFallback)
{
    struct Case {
        const char* movie;
        bool boldFound;
    };
    for (const Case& c : { Case { "fonts_v9", true }, Case { "fonts_v8", false } }) {
        LoadedMovie loaded(readMovie(c.movie), 0);
        ScriptPlayer& movie = *loaded.movie;
        SCharacter* serif = movie.findCharacter(1);
        // Two fonts of one name and style: the first keeps the key.
        EXPECT_EQ(movie.findFont("Serif", 0, true), serif) << c.movie;
        // No bold Serif is defined under its own key, so the plain one can only come from the
        // fallback, which the version 9 movie allows and the version 8 movie does not.
        EXPECT_EQ(movie.findFontWithFallback("Serif", 1, true, true) == serif, c.boldFound) << c.movie;
        EXPECT_EQ(movie.findFontWithFallback("Serif", 1, true, false), nullptr) << c.movie;
        EXPECT_EQ(movie.findFont("Serif", 0, true), movie.findFont("Serif", 0, true));
    }
}

TEST(FontDefinitions, LanguageCodesFollowTheVersion)
{
    LoadedMovie old(readMovie("fonts_v5"), 0);
    LoadedMovie recent(readMovie("fonts_v9"), 0);
    EXPECT_EQ(old.movie->findCharacter(3)->typeData.languageCode, 2);
    EXPECT_EQ(recent.movie->findCharacter(3)->typeData.languageCode, 7);
    // The ShiftJIS flag is bit 6 of the style key.
    EXPECT_EQ(recent.movie->findFont("Mono", 0x40, true), recent.movie->findCharacter(3));
}

TEST(FontDefinitions, InfoAndAlignmentZones)
{
    LoadedMovie loaded(readMovie("fonts_v9"), 0);
    ScriptPlayer& movie = *loaded.movie;
    const SCharacter* serif = movie.findCharacter(1);
    ASSERT_TRUE(serif->typeData.alignZones);
    EXPECT_EQ(serif->typeData.csmHint, 2);
    const AlignZone& first = serif->typeData.alignZones->at(65);
    EXPECT_EQ(first.first, 0u);
    EXPECT_EQ(first.second, 0u);
    EXPECT_EQ(first.mask, 3);
    EXPECT_EQ(serif->typeData.alignZones->at(66).mask, 1);

    SCharacter* info = movie.findCharacter(4);
    EXPECT_EQ(info->typeData.glyphCount, 1);
    EXPECT_EQ(info->typeData.infoTagCode, 62);
    ASSERT_NE(info->typeData.codeTable, nullptr);
    // The first info tag gives the code table; the second only registers its name.
    EXPECT_EQ(movie.findFont("Info", 1, true), info);
    EXPECT_EQ(movie.findFont("Other", 0, true), info);
    // A sound of format 9 defines nothing.
    EXPECT_EQ(movie.findCharacter(5), nullptr);
    // The unsupported sound is skipped without ending the movie.
    EXPECT_FALSE(loaded.player.terminating);
}

TEST(SoundTags, StreamBlocksMetWhileSeekingStartNoChannel)
{
    LoadedMovie loaded(readMovie("stream"), 0);
    ScriptPlayer& movie = *loaded.movie;
    ASSERT_EQ(loaded.player.countEvents("stream"), 1);
    movie.stop();
    movie.play(false);
    // A result of 0 means the frame was reached.
    EXPECT_EQ(movie.gotoFrame(3, true), 0);
    // Frames 1 and 2 were skipped over; the block of frame 3 starts the channel at its samples.
    ASSERT_EQ(loaded.player.countEvents("stream"), 2);
    EXPECT_EQ(loaded.player.events.back().kind, "stream");
    // The expected value is 8800: the 1100 samples of a block shifted left by 2 give 4400, taken
    // twice.
    EXPECT_EQ(loaded.player.events.back().depth, 2 * (1100 << 2));
}

TEST(MovieDataLoads, TextEncodings)
{
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // The byte order mark picks the decoding and is left out of the text; without one the bytes
    // pass through. In the second row, 3B D8 00 DC is the little-endian surrogate pair D83B DC00,
    // which joins into U+1EC00 and becomes the four UTF-8 bytes F0 9E B0 80.
    const Case cases[] = {
        { { 0xEF, 0xBB, 0xBF, 'h', 'i' }, "hi" },
        { { 0xFF, 0xFE, 'h', 0, 0xE9, 0, 0x3B, 0xD8, 0x00, 0xDC }, "h\xC3\xA9\xF0\x9E\xB0\x80" },
        { { 0xFE, 0xFF, 0, 'h', 0, 0xE9 }, "h\xC3\xA9" },
        { { 'p', 'l', 'a', 'i', 'n' }, "plain" },
    };
    for (const Case& c : cases) {
        testing::RecordingPlayer player;
        PlayerContext context = player.context();
        ScriptPlayer load(&context);
        load.setDataLoad(true);
        // One byte per call splits the marks and the surrogate pair across calls, so decoding must
        // not depend on how the data arrives. Only the first call passes true, which begins the
        // load.
        for (size_t i = 0; i < c.bytes.size(); i++)
            load.dataArrived(&c.bytes[i], 1, i == 0);
        EXPECT_EQ(load.dataAsText(), c.text) << "case " << &c - cases;
    }
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(SoundTags, ScriptsStartSoundsWithOffsetAndLoops)
{
    LoadedMovie loaded(readMovie("basic_none"), 0);
    ScriptPlayer& movie = *loaded.movie;
    int before = loaded.player.countEvents("sound");
    movie.startSoundFromScript(4, 3, 0.5);
    // Must stop the test on failure, since the next line reads the newest event and expects it to
    // be this sound, with the second argument, 3, as its depth.
    ASSERT_EQ(loaded.player.countEvents("sound"), before + 1);
    EXPECT_EQ(loaded.player.events.back().depth, 3);
    // Not a sound, or a muted movie: nothing starts.
    movie.startSoundFromScript(1, 0, 0);
    // Muting comes after the call for character 1, so that call is refused for its type alone.
    // Character 4 did start a sound above, so only muting can hold it back now.
    movie.setMuted(true);
    movie.startSoundFromScript(4, 0, 0);
    EXPECT_EQ(loaded.player.countEvents("sound"), before + 1);
}

} // namespace
} // namespace movie
