// Clip events of clips a movie's timeline places with clip-actions fields, heard by the legacy
// engine over the display list: the records an event matches go on the display player's action
// lists, the clip object's handler methods run at the end of the frame, and the lists are empty
// after it.
#include "DisplayTestSupport.h"

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/runtime/ClipActions.h"
#include "movie/ScriptThread.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using movie::ActionEntry;
using movie::ActionList;

// An entry as the test compares it: the action bytes in hex, or the handler's event index.
std::string describe(const ActionEntry& entry)
{
    if (entry.eventId >= 0)
        return "handler " + std::to_string(entry.eventId);
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (int32_t i = 0; i < entry.length; ++i) {
        hex += digits[entry.actions[i] >> 4];
        hex += digits[entry.actions[i] & 15];
    }
    return hex;
}

std::vector<std::string> entriesOf(const ActionList& list)
{
    std::vector<std::string> entries;
    for (const ActionEntry* entry = list.head(); entry; entry = entry->next.get())
        entries.push_back(describe(*entry));
    return entries;
}

int s_handlerCalls = 0;
void countingHandler(legacy::NativeCallInfo&)
{
    ++s_handlerCalls;
}

// The clip-actions fixture loaded (its first frame is empty) with the engine started.
struct LegacyClipEventsTest : ::testing::Test {
    LegacyClipEventsTest()
    {
        loaded = host.load(movie::testing::readMovie("display_legacy_clip_actions"));
        engine = loaded ? host.startLegacyEngine() : nullptr;
        s_handlerCalls = 0;
    }
    movie::DisplayPlayer& display() { return host.displayPlayer(); }
    // The first call draws the first frame as loading showed it; the second places the clips.
    void playToTheClips()
    {
        host.playFrame();
        host.playFrame();
    }
    // The second frame's timelines step without the end of the frame, so that the lists can be read.
    void placeTheClips()
    {
        engine->beginFrame();
        display().doFrame();
    }
    movie::SObject* child(const char* name)
    {
        movie::SObject* root = movie::asSObject(host.movie()->rootObject());
        for (movie::SObject* node = root->firstChild(); node; node = node->nextSibling()) {
            if (node->hasName() && node->name() == name)
                return node;
        }
        return nullptr;
    }
    // Sets a counting native as the clip object's handler of the named event.
    void setHandler(const char* clipName, const char* handler)
    {
        movie::LegacyClip* clip = engine->bridge().clipOf(child(clipName));
        legacy::ScriptObject* object = engine->timelineObject(clip);
        legacy::ScriptAtom function;
        function.initObject(engine->newNativeFunction(countingHandler, 0));
        object->setVariableByName(handler, function, 0);
    }

    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    movie::LegacyMoviePlayer* engine { nullptr };
    bool loaded { false };
};

// Placing "acting" sends initialize (its record on the second list) and load (its record and the
// load handler, which is always asked for, on the frame list); "framed" has records for neither,
// only its load handler entry. The end of the frame empties both lists.
TEST_F(LegacyClipEventsTest, PlacingQueuesTheInitializeAndLoadRecords)
{
    ASSERT_TRUE(loaded);
    ASSERT_NE(engine, nullptr);
    placeTheClips();
    ASSERT_NE(child("acting"), nullptr);
    ASSERT_NE(child("framed"), nullptr);
    EXPECT_EQ(entriesOf(display().secondActionList()), std::vector<std::string>({ "aabbcc" }));
    EXPECT_EQ(entriesOf(display().doActionList()), std::vector<std::string>({ "aabbcc", "handler 0", "handler 0" }));
    engine->endFrame();
    EXPECT_TRUE(display().secondActionList().isEmpty());
    EXPECT_TRUE(display().doActionList().isEmpty());
    EXPECT_FALSE(display().host().isTerminating());
}

// Each later frame's enter-frame event queues the record for it and runs the clip object's
// handler once a frame.
TEST_F(LegacyClipEventsTest, EnterFrameRunsTheHandlerOnceAFrame)
{
    ASSERT_TRUE(loaded && engine);
    playToTheClips();
    setHandler("acting", "onEnterFrame");
    placeTheClips();
    EXPECT_EQ(entriesOf(display().doActionList()), std::vector<std::string>({ "ddee", "handler 1" }));
    engine->endFrame();
    EXPECT_EQ(s_handlerCalls, 1);
    host.playFrame();
    EXPECT_EQ(s_handlerCalls, 2);
    EXPECT_TRUE(display().doActionList().isEmpty());
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// Events sent to a placed clip by hand: a key-press record only for its key code (the sink has
// none, so never), a mouse event's record and the handler the clip object has for it, an event
// without a record or handler queues nothing.
TEST_F(LegacyClipEventsTest, EventsMatchTheirRecords)
{
    ASSERT_TRUE(loaded && engine);
    playToTheClips();
    movie::ScriptThread* framed = child("framed")->thread();
    ASSERT_NE(framed, nullptr);
    setHandler("framed", "onMouseDown");
    struct Case {
        uint32_t event;
        bool queued;
        std::vector<std::string> entries;
    };
    const Case cases[] = {
        { legacy::kClipEventMouseDown, true, { "33", "handler 4" } },
        { legacy::kClipEventKeyPress, false, {} },
        { legacy::kClipEventMouseUp, false, {} },
        { legacy::kClipEventEnterFrame, false, {} },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine->dispatchClipEvent(*framed, c.event, legacy::clipEventBitIndex(c.event)), c.queued) << c.event;
        EXPECT_EQ(entriesOf(display().doActionList()), c.entries) << c.event;
        engine->runQueuedActions();
    }
    EXPECT_EQ(s_handlerCalls, 1);
}

// A duplicate takes its source's clip actions and hears its own initialize and load.
TEST_F(LegacyClipEventsTest, ADuplicateKeepsTheClipActions)
{
    ASSERT_TRUE(loaded && engine);
    playToTheClips();
    movie::LegacyClip* source = engine->bridge().clipOf(child("acting"));
    engine->rootClip()->duplicateChild(source, "copy", 0x4000 + 7);
    movie::SObject* copy = child("copy");
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->thread(), nullptr);
    EXPECT_EQ(copy->thread()->clipActions().data, child("acting")->thread()->clipActions().data);
    EXPECT_EQ(entriesOf(display().secondActionList()), std::vector<std::string>({ "aabbcc" }));
    EXPECT_EQ(entriesOf(display().doActionList()), std::vector<std::string>({ "aabbcc", "handler 0" }));
}

// A record whose size runs past its block stops the walk after the records before it, and stops
// the player as a broken tag does.
TEST_F(LegacyClipEventsTest, AMalformedRecordStopsThePlayer)
{
    ASSERT_TRUE(loaded && engine);
    playToTheClips();
    movie::ScriptThread* framed = child("framed")->thread();
    ASSERT_NE(framed, nullptr);
    // Reserved word, all events 0x10, then a mouse-down record of one byte and one claiming 0x100.
    static const uint8_t broken[] = { 0, 0, 0x10, 0, 0, 0, 0x10, 0, 0, 0, 1, 0, 0, 0, 0x44, 0x10, 0, 0, 0, 0, 1, 0, 0, 0x55 };
    framed->setClipActions(broken, int32_t(sizeof broken), 0);
    EXPECT_TRUE(engine->dispatchClipEvent(*framed, legacy::kClipEventMouseDown, 4));
    EXPECT_EQ(entriesOf(display().doActionList()), std::vector<std::string>({ "44" }));
    EXPECT_TRUE(display().host().isTerminating());
}

// The engine hears the events of the display player's timelines only while it lives; clips
// placed before it existed get their initialize and load events when it starts.
TEST(LegacyClipEvents, TheEngineListensWhileItLives)
{
    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    ASSERT_TRUE(host.load(movie::testing::readMovie("display_legacy_clip_actions")));
    host.playFrame();
    host.playFrame();
    movie::DisplayPlayer& display = host.displayPlayer();
    movie::PlayerContext* context = display.context();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->clipEvents, nullptr);
    EXPECT_TRUE(display.doActionList().isEmpty());
    {
        movie::LegacyMoviePlayer engine(display, *movie::asSObject(host.movie()->rootObject()));
        EXPECT_EQ(context->clipEvents, static_cast<movie::ClipEventSink*>(&engine));
        EXPECT_EQ(entriesOf(display.secondActionList()), std::vector<std::string>({ "aabbcc" }));
        // The registry is walked from the newest timeline down.
        EXPECT_EQ(entriesOf(display.doActionList()), std::vector<std::string>({ "handler 0", "aabbcc", "handler 0" }));
        engine.endFrame();
    }
    EXPECT_EQ(context->clipEvents, nullptr);
}

} // namespace
