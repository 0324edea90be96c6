/*
 * Moves focus between clips of a small tree and checks which handlers run, in which order and with
 * which arguments. The fixture gives both clips and one listener of the global Selection object
 * native handlers that append a line to s_events, and the tests compare that log as a whole. The
 * log outlives a test, so the fixture's constructor empties it, and the tests empty it again after
 * setup steps whose events don't matter.
 */
#include "legacy/runtime/DisplayFocus.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

std::vector<std::string> s_events;

std::string describe(CorePlayer* player, const ScriptAtom& value)
{
    if (value.getType() == kTypeNull)
        return "null";
    ScriptThread* clip = value.toScriptThread();
    return clip ? clip->instanceName() : "?";
}

// Logs "<this>.<method>(<arguments>)"; the method name is kept as the function's "name" member.
void logEvent(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = player->toScriptObject(call.thisValue);
    std::string line = self && self->getTimeline() ? self->getTimeline()->instanceName() : "listener";
    ScriptAtom name;
    player->getMemberByName(call.function, "name", &name);
    char* text = player->toCString(name);
    line += std::string(".") + text + "(";
    // toCString hands the text over to the caller, so it is released once the line holds its own
    // copy.
    grumel::systemFree(text);
    for (int32_t i = 0; i < call.argc; ++i)
        line += (i ? "," : "") + describe(player, call.args[i]);
    // Recorded before the removal below, so that anything logged during the removal comes after
    // this event.
    s_events.push_back(line + ")");
    // A clip flagged to remove another one does so from its handler.
    ScriptAtom victim;
    if (self && player->getMemberByName(self, "removes", &victim))
        if (ScriptObject* clip = player->toScriptObject(victim))
            static_cast<ScriptClipObject*>(clip)->detach(false);
}

void addHandler(TestPlayer& player, ScriptObject* object, const char* method)
{
    ScriptObject* function = player.newNativeFunction(logEvent, 0);
    function->setVariableByName("name", player.string(method), 0);
    object->setVariableByName(method, player.object(function), 0);
}

struct FocusFixture : ::testing::Test {
    // Members are initialised in this order: the clips need the player and focus takes its
    // address, so player has to come first.
    TestPlayer player { 8 };
    TestClip* root = player.addLevel(0);
    TestClip* a = root->addChild("A");
    TestClip* b = root->addChild("B");
    DisplayFocus focus { &player };

    FocusFixture()
    {
        s_events.clear();
        for (TestClip* clip : { a, b }) {
            ScriptObject* object = player.timelineObject(clip);
            addHandler(player, object, "onKillFocus");
            addHandler(player, object, "onSetFocus");
        }
        ScriptObject* selection = player.newScriptObject(0);
        ScriptObject* listeners = player.newScriptArray(0);
        ScriptObject* listener = player.newScriptObject(0);
        addHandler(player, listener, "onSetFocus");
        listeners->pushElement(player.object(listener), 0);
        selection->setVariableByName("_listeners", player.object(listeners), 0);
        player.global()->setVariableByName("Selection", player.object(selection), 0);
    }
};

} // namespace

using LegacyDisplayFocus = FocusFixture;

TEST_F(LegacyDisplayFocus, EventsInOrderAndOnce)
{
    focus.setFocus(a, true);
    s_events.clear();
    focus.setFocus(b, true);
    EXPECT_EQ(s_events, (std::vector<std::string> { "A.onKillFocus(B)", "B.onSetFocus(A)", "listener.onSetFocus(A,B)" }));
    s_events.clear();
    focus.setFocus(b, true);
    EXPECT_TRUE(s_events.empty());
    focus.setFocus(nullptr, true);
    EXPECT_EQ(s_events, (std::vector<std::string> { "B.onKillFocus(null)", "listener.onSetFocus(B,null)" }));
    EXPECT_TRUE(focus.focusRect().isEmpty());
    EXPECT_EQ(focus.focus(), nullptr);
}

TEST_F(LegacyDisplayFocus, NewFocusRemovedByTheKillHandler)
{
    focus.setFocus(a, true);
    // A's own onKillFocus now detaches B while focus is on its way there. setFocus then answers
    // false, B hears no onSetFocus, and the listener is told null as the new focus.
    player.timelineObject(a)->setVariableByName("removes", player.object(player.timelineObject(b)), 0);
    s_events.clear();
    EXPECT_FALSE(focus.setFocus(b, true));
    EXPECT_EQ(s_events, (std::vector<std::string> { "A.onKillFocus(B)", "listener.onSetFocus(A,null)" }));
}
