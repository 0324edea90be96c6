/*
 * Drives buttons through pointer steps and checks the actions queued, the sounds played and the
 * state shown after each one. A stage loads a movie and places characters under its root;
 * trackButton then receives the node under the pointer, whether it is pressed and a tracker
 * number, and turns the change since the last call into transitions. Queued actions and recorded
 * sounds are drained after a step, so that the next one sees its own alone. Other tests cover the
 * child nodes of each state, the kept record list, clips that act as buttons, and script VM
 * buttons that show state objects. State 1 is up, 2 over and 3 down; 4 is a pressed button the
 * pointer has left.
 */
#include "movie/display/ButtonRecords.h"
#include "movie/display/tests/DisplayTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::DisplayMovie;

// Buttons placed under the movie's timeline root, so that their actions have a timeline.
struct ButtonStage {
    DisplayMovie loaded;
    // Both references reach into the members above them, so the declaration order matters: loaded
    // has to be constructed first.
    DisplayPlayer& player { loaded.player };
    DisplayList& list { player.mainDisplayList() };

    explicit ButtonStage(const char* movie = "display_buttons_v10")
        : loaded(movie)
    {
    }

    // Places a character of the movie under its root with an identity matrix and colour, and
    // returns the new node. Tests use depth 10 for the button that run() watches.
    SObject* place(uint16_t id, int32_t depth, const char* name)
    {
        PlaceRecord record {};
        record.flags = PlaceRecord::characterFlag;
        record.character = loaded.character(id);
        record.depth = depth;
        record.matrix.setIdentity();
        record.colorTransform = ColorTransform::identity();
        record.name = name;
        return player.placeObject(loaded.root(), record, PlaceExtras {}, nullptr);
    }

    // The marker bytes of the actions queued since the last call.
    std::vector<int> takeActions()
    {
        // Popping empties the queue. An entry without actions is skipped, and the others are known
        // by their first byte, such as 0xA0.
        std::vector<int> markers;
        while (auto entry = player.doActionList().pop()) {
            if (entry->actions)
                markers.push_back(entry->actions[0]);
        }
        return markers;
    }

    std::vector<uint16_t> takeSounds()
    {
        // Copied before clearing, because the host keeps adding to the same vector.
        std::vector<uint16_t> sounds = loaded.host.sounds;
        loaded.host.sounds.clear();
        return sounds;
    }
};

// One pointer report and what must follow from it. Empty actions or sounds mean that the step must
// cause none.
struct Step {
    const char* target; // a node name, or "" for none
    bool pressed;
    std::vector<int> actions;
    std::vector<uint16_t> sounds;
    int state; // the state button "b" shows afterwards
};

// Feeds the steps to tracker 0 in order; each result depends on the steps before it. The state is
// read from the node at depth 10 even when the target is empty, so the button must be placed there
// before the call.
void run(ButtonStage& stage, const std::vector<Step>& steps, const char* label)
{
    SObject* b = stage.loaded.root()->childAtDepth(10);
    for (size_t i = 0; i < steps.size(); i++) {
        const Step& step = steps[i];
        SObject* target = nullptr;
        for (SObject* child = stage.loaded.root()->firstChild(); child; child = child->nextSibling()) {
            // The empty name is ruled out first, so that an unnamed child cannot match a step that
            // means no target.
            if (*step.target && child->name() == step.target)
                target = child;
        }
        stage.list.trackButton(target, step.pressed, 0);
        EXPECT_EQ(stage.takeActions(), step.actions) << label << " step " << i;
        EXPECT_EQ(stage.takeSounds(), step.sounds) << label << " step " << i;
        EXPECT_EQ(b->buttonState(), step.state) << label << " step " << i;
    }
}

TEST(DisplayButtons, TransitionsRunTheirActionsAndSounds)
{
    struct Sequence {
        const char* label;
        bool menu;
        std::vector<Step> steps;
    };
    // Repeating a report causes nothing, as the second pressed step shows. Leaving while pressed
    // gives 0xA4 and state 4, and a release out there gives 0xA6 and state 1. With menu tracking
    // the same drag off gives 0xA8 and goes straight to state 1, and coming back still pressed
    // gives 0xA7 and state 3.
    const Sequence sequences[] = {
        { "press and release over", false,
            {
                { "b", false, { 0xA0 }, { 21 }, 2 },
                { "b", true, { 0xA2 }, { 22 }, 3 },
                { "b", true, {}, {}, 3 },
                { "b", false, { 0xA3 }, { 23 }, 2 },
                { "", false, { 0xA1 }, { 20 }, 1 },
            } },
        { "drag off and release outside", false,
            {
                { "b", false, { 0xA0 }, { 21 }, 2 },
                { "b", true, { 0xA2 }, { 22 }, 3 },
                { "", true, { 0xA4 }, {}, 4 },
                { "", true, {}, {}, 4 },
                { "b", true, { 0xA5 }, {}, 3 },
                { "", true, { 0xA4 }, {}, 4 },
                { "", false, { 0xA6 }, { 20 }, 1 },
            } },
        { "menu tracking", true,
            {
                { "b", false, { 0xA0 }, { 21 }, 2 },
                { "b", true, { 0xA2 }, { 22 }, 3 },
                { "", true, { 0xA8 }, { 20 }, 1 },
                { "b", true, { 0xA7 }, { 21 }, 3 },
            } },
    };
    for (const Sequence& sequence : sequences) {
        // A new stage for each sequence, since the tracker and the button's state carry over
        // between calls.
        ButtonStage stage;
        stage.loaded.host.menus = sequence.menu;
        ASSERT_NE(stage.place(12, 10, "b"), nullptr);
        run(stage, sequence.steps, sequence.label);
    }
}

TEST(DisplayButtons, StatesShowTheirRecordsAsChildren)
{
    ButtonStage stage;
    SObject* b = stage.place(10, 10, "b");
    ASSERT_NE(b, nullptr);
    // Up shows shape 1 at the button's depth plus the record's.
    struct Case {
        int state;
        uint16_t shown;
    };
    // State 4 shows the same shape as over. The last row returns to up, to see that the first
    // shape comes back.
    const Case cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 2 }, { 1, 1 } };
    for (const Case& c : cases) {
        stage.player.setButtonState(b, c.state, false);
        // The button is at depth 10 and its record at 1, hence 11. The single child checked below
        // shows that the previous state's child was taken away.
        SObject* child = b->childAtDepth(11);
        ASSERT_NE(child, nullptr) << c.state;
        EXPECT_EQ(child->character()->id, c.shown) << c.state;
        EXPECT_EQ(b->childCount(), 1) << c.state;
    }
}

// A button's records are read once and kept with its character: the same list serves every
// later state change and hit test, equal to what a reader gives; another content version or
// other data is read again.
TEST(DisplayButtons, RecordsAreReadOnceAndKeptWithTheCharacter)
{
    ButtonStage stage;
    SCharacter* button = stage.loaded.character(10);
    ASSERT_NE(button, nullptr);
    SObject* b = stage.place(10, 10, "b");
    ASSERT_NE(b, nullptr);
    // Holding this reference keeps the first list alive, so a list read later cannot reuse its
    // address and the pointer comparisons below stay meaningful.
    std::shared_ptr<const ButtonRecordList> kept = button->buttonRecords;
    ASSERT_NE(kept, nullptr);
    stage.player.setButtonState(b, 2, false);
    // Neither the state change above nor these two hit tests may replace the kept list, which the
    // next line checks by pointer.
    EXPECT_EQ(stage.list.hitTestPoint({ 5, 5 }, 0), stage.list.hitTestPoint({ 5, 5 }, 0));
    EXPECT_EQ(parsedButtonRecords(*button, b->getContentVersion()), kept);

    ButtonRecordReader reader(*button, b->getContentVersion());
    ButtonRecord record;
    size_t count = 0;
    // The count rises after each record read, so at the end it is the number the reader gave. The
    // assertion inside guards the index into the kept list.
    for (; reader.next(record); count++) {
        ASSERT_LT(count, kept->records.size());
        EXPECT_EQ(kept->records[count].characterId, record.characterId);
        EXPECT_EQ(kept->records[count].depth, record.depth);
        EXPECT_EQ(kept->records[count].states, record.states);
    }
    EXPECT_EQ(count, kept->records.size());
    EXPECT_EQ(kept->failed, reader.failed());

    // Asking with version 7 replaces the list kept with the character; the earlier one lives on
    // through the test's own reference.
    std::shared_ptr<const ButtonRecordList> older = parsedButtonRecords(*button, 7);
    EXPECT_NE(older, kept);
    EXPECT_EQ(older->contentVersion, 7u);
    // A character given a shorter body (its bytes cut inside the first record) reads again, and
    // the cut is reported as malformed data.
    int32_t length = button->dataLength;
    button->dataLength = 3;
    std::shared_ptr<const ButtonRecordList> broken = parsedButtonRecords(*button, b->getContentVersion());
    // Restored before the checks, so that the character has its full body again for the last read.
    button->dataLength = length;
    EXPECT_NE(broken, kept);
    EXPECT_TRUE(broken->failed);
    EXPECT_TRUE(broken->records.empty());
    // Compared by size and not by pointer, because the cut body in between has forced a new read.
    EXPECT_EQ(parsedButtonRecords(*button, b->getContentVersion())->records.size(), kept->records.size());
}

TEST(DisplayButtons, MovingFromOneButtonToAnotherIsOneCall)
{
    ButtonStage stage;
    SObject* first = stage.place(12, 10, "b");
    SObject* second = stage.place(12, 11, "c");
    stage.list.trackButton(first, false, 0);
    // Drops the first button's own 0xA0, so that the next take holds the actions of the move
    // alone.
    stage.takeActions();
    EXPECT_TRUE(stage.list.trackButton(second, false, 0));
    // The button being left runs first: 0xA1 for the first, then 0xA0 for the second, both queued
    // by the one call.
    EXPECT_EQ(stage.takeActions(), (std::vector<int> { 0xA1, 0xA0 }));
    EXPECT_EQ(first->buttonState(), 1);
    EXPECT_EQ(second->buttonState(), 2);
    EXPECT_EQ(stage.list.tracker(0).node.lock().get(), second);
}

TEST(DisplayButtons, ADisabledButtonStaysUpAndRunsNothing)
{
    ButtonStage stage;
    // The host answers for the button by its name, so the node placed next has to carry this one.
    stage.loaded.host.disabledName = "b";
    SObject* b = stage.place(12, 10, "b");
    stage.list.trackButton(b, false, 0);
    stage.list.trackButton(b, true, 0);
    EXPECT_TRUE(stage.takeActions().empty());
    EXPECT_TRUE(stage.takeSounds().empty());
    EXPECT_EQ(b->buttonState(), 1);
}

TEST(DisplayButtons, AVersion1ButtonRunsItsActionsOnReleaseOnly)
{
    ButtonStage stage;
    SObject* b = stage.place(13, 10, "b");
    ASSERT_NE(b, nullptr);
    stage.list.trackButton(b, false, 0);
    stage.list.trackButton(b, true, 0);
    // Moving over and pressing queue nothing for character 13; its single action, 0xB3, comes with
    // the release.
    EXPECT_TRUE(stage.takeActions().empty());
    stage.list.trackButton(b, false, 0);
    EXPECT_EQ(stage.takeActions(), (std::vector<int> { 0xB3 }));
}

TEST(DisplayButtons, PointerTransitionsWaitWhileTheKeyboardHoldsTheButtonDown)
{
    ButtonStage stage;
    SObject* b = stage.place(12, 10, "b");
    stage.list.trackButton(b, false, 0);
    stage.list.trackButton(b, true, 0);
    stage.takeActions();
    // Tracker 0 now holds the button down, which is the condition the second tracker meets.
    ASSERT_EQ(b->buttonState(), 3);
    // Pointer input of version-9 content has its own tracker.
    stage.list.trackButton(b, false, 1);
    EXPECT_TRUE(stage.takeActions().empty());
    EXPECT_EQ(b->buttonState(), 3);
    // Tracker 1 still follows the pointer to its own state 2, while the node keeps showing state 3
    // and no action is queued.
    EXPECT_EQ(stage.list.tracker(1).state, 2);
}

TEST(DisplayButtons, AClipActingAsAButtonGetsTheTransitionsClipEvents)
{
    ButtonStage stage;
    stage.loaded.host.clipButtonName = "clip";
    SObject* clip = stage.place(30, 10, "clip");
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(clip->thread(), nullptr);
    // Indexed by transition number, so it needs an entry for each value up to OverDownToIdleMenu.
    // The last two entries repeat the events of transitions 5 and 4.
    const uint32_t expected[] = { 0x2000, 0x4000, 0x400, 0x800, 0x10000, 0x8000, 0x1000, 0x8000, 0x10000 };
    for (int t = 0; t <= OverDownToIdleMenu; t++) {
        // Each event runs once a frame: a new frame between transitions.
        clip->thread()->dispatchClipEvent(ScriptThread::EnterFrameEvent);
        // Cleared after the frame event, so that exactly one event is left to count after the
        // transition.
        stage.loaded.host.clipEvents.clear();
        stage.list.runButtonActions(clip, t);
        ASSERT_EQ(stage.loaded.host.clipEvents.size(), 1u) << t;
        EXPECT_EQ(stage.loaded.host.clipEvents[0].event, expected[t]) << t;
        EXPECT_EQ(stage.loaded.host.clipEvents[0].timeline, clip->thread()) << t;
    }
}

TEST(DisplayButtons, ScriptVMButtonsShowAndHitTestTheirStateObjects)
{
    ButtonStage stage("display_buttons_v10");
    // Set before the button is placed: the node has to count as a script VM one, as asserted
    // below.
    stage.loaded.movie->setScriptVM(true);
    SObject* b = stage.place(10, 10, "b");
    ASSERT_TRUE(b->isScriptVM());
    auto object = std::make_shared<DisplayObject>();
    object->kind = DisplayObject::Kind::SimpleButton;
    PlaceExtras loose;
    // Makes a node without a parent from a character of the movie. The button links it in when its
    // state is shown.
    auto stateNode = [&](uint16_t id) {
        PlaceRecord record {};
        record.flags = PlaceRecord::characterFlag;
        record.character = stage.loaded.character(id);
        record.matrix.setIdentity();
        record.colorTransform = ColorTransform::identity();
        return stage.player.placeObject(nullptr, record, loose, nullptr);
    };
    object->upState = stateNode(1);
    object->overState = stateNode(2);
    object->downState = stateNode(3);
    // A second node made from character 3, distinct from the down state, so that showing one does
    // not involve the other.
    object->hitTestState = stateNode(3);
    b->setDisplayObject(object);
    // Ends with state 1, so the larger up state is on show when the hit tests below run.
    const struct {
        int state;
        SObject* shown;
    } cases[] = { { 2, object->overState }, { 3, object->downState }, { 4, object->overState }, { 1, object->upState } };
    for (const auto& c : cases) {
        stage.player.setButtonState(b, c.state, false);
        EXPECT_EQ(b->firstChild(), c.shown) << c.state;
        EXPECT_EQ(b->childCount(), 1) << c.state;
    }
    // Only the 500-twip hit-test state counts, though the up state is larger.
    stage.player.removeObjectAtDepth(stage.loaded.root(), 1, nullptr);
    stage.player.removeObjectAtDepth(stage.loaded.root(), 2, nullptr);
    DisplayList& list = stage.list;
    EXPECT_EQ(list.hitTestPoint({ 300, 300 }, 0), b);
    // This point lies outside the 500-twip hit area, so nothing is hit although the up state is
    // showing.
    EXPECT_EQ(list.hitTestPoint({ 1500, 1500 }, 0), nullptr);
    object->mouseEnabled = false;
    EXPECT_EQ(list.hitTestPoint({ 300, 300 }, 1), nullptr);
}

TEST(DisplayButtons, AScriptVMClipActingAsAButtonGoesToItsStateFrames)
{
    ButtonStage stage;
    stage.loaded.movie->setScriptVM(true);
    stage.loaded.host.clipButtonName = "clip";
    SObject* clip = stage.place(31, 10, "clip");
    ASSERT_NE(clip, nullptr);
    ScriptThread* timeline = clip->thread();
    ASSERT_NE(timeline, nullptr);
    // Frames 0, 1, 2 carry "_up", "_over", "_down"; drag out goes to "_over", its menu
    // variant to "_up".
    const int32_t expected[] = { 1, 0, 2, 1, 1, 2, 0, 2, 0 };
    // The clip is not reset between rounds, so each transition starts from the frame the last one
    // reached.
    for (int t = 0; t <= OverDownToIdleMenu; t++) {
        stage.list.runButtonActions(clip, t);
        EXPECT_EQ(timeline->currentFrame(), expected[t]) << t;
    }
}

TEST(DisplayButtons, ARecreatedButtonTakesTheTrackedState)
{
    ButtonStage stage;
    SObject* b = stage.place(12, 10, "b");
    stage.list.trackButton(b, false, 0);
    stage.list.trackButton(b, true, 0);
    ASSERT_EQ(b->buttonState(), 3);
    // The pointer b must not be used after this. The tracker holds its node weakly, so the lock
    // yields null, but it remembers the pressed state.
    stage.player.removeObjectAtDepth(stage.loaded.root(), 10, nullptr);
    EXPECT_EQ(stage.list.tracker(0).node.lock(), nullptr);
    // The same character under the same name and depth takes over the tracker and shows state 3 at
    // once, without another trackButton call.
    SObject* again = stage.place(12, 10, "b");
    EXPECT_EQ(again->buttonState(), 3);
    EXPECT_EQ(stage.list.tracker(0).node.lock().get(), again);
}

} // namespace
} // namespace movie
