/*
 * Checks key code translation, tab and arrow focus movement, and the handling of key down, press
 * and up. FocusFixture builds three buttons around a KeyboardFocus, and KeyFixture puts KeyEntries
 * on top of it with a focused sprite. Both feed one RecordingKeys log, so focus, key and text
 * events appear in the order they were sent. Since the steps of a test build on the focus,
 * versions and cancelled types left by earlier ones, moving a step can change later results.
 */
#include "player/input/KeyEntries.h"
#include "player/input/KeyboardFocus.h"

#include "InputTestTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace inputtest;
using Kind = InputNode::Kind;

namespace {

// The id is a special key number, not a character; the same number without the special flag would
// be read as a character.
GlimtKey specialKey(int32_t id, bool shift = false)
{
    return GlimtKey(id, true, shift, false, false, false, false, 0);
}

// The numpad flag matters to translation: '7' gives 103 with it.
GlimtKey characterKey(int32_t c, bool numpad = false)
{
    return GlimtKey(c, false, false, false, false, false, numpad, 0);
}

// Logs key and focus events as "type@target", with "<related" and the quoted text when present.
// Types listed in cancelTypes are reported as cancelled until a test removes them.
class RecordingKeys : public KeyListener {
public:
    bool dispatchKeyEvent(const KeyEventRecord& event, bool* cancelled) override
    {
        std::string line = std::string(event.type) + "@" + nameOf(event.target);
        if (event.relatedObject)
            line += "<" + nameOf(event.relatedObject);
        if (!event.text.empty())
            line += "'" + event.text + "'";
        log.push_back(line);
        // Runs while the sender is still inside its dispatch, so a callback can observe state that
        // is held only during the event.
        if (onEvent)
            onEvent(event);
        *cancelled = cancelTypes.count(event.type) > 0;
        return true;
    }
    std::string take()
    {
        std::string text;
        for (const std::string& line : log)
            text += (text.empty() ? "" : " ") + line;
        log.clear();
        return text;
    }
    std::vector<std::string> log;
    std::set<std::string> cancelTypes;
    std::function<void(const KeyEventRecord&)> onEvent;
};

// Keeps button presses, focus notices and activations in separate lists, so their order relative
// to each other is not recorded.
class RecordingFocusHost : public FocusHost {
public:
    int contentVersion() const override { return version; }
    bool trackButton(const InputNodePtr& node, bool down, int) override
    {
        // A null node changes what is tracked but adds no line, so buttons holds only presses and
        // releases of real nodes.
        if (node)
            buttons.push_back(nameOf(node) + (down ? " down" : " up"));
        // Compared before tracked is overwritten; the result says whether the tracked node is a
        // different one, not whether it went up or down.
        bool changed = node != tracked;
        tracked = node;
        return changed;
    }
    void focusChanged(const InputNodePtr&, const InputNodePtr& to, int reason) override
    {
        notices.push_back(nameOf(to) + "/" + std::to_string(reason));
    }
    void broadcastActivation(bool active) override { activations.push_back(active); }

    int version { 10 };
    InputNodePtr tracked;
    std::vector<std::string> buttons;
    std::vector<std::string> notices;
    std::vector<bool> activations;
};

// leaveFullScreen clears the same flag that fullScreen reads, so a test can see the mode change.
class TestKeyHost : public KeyHost {
public:
    int32_t timerMilliseconds() const override { return now; }
    int contentVersion() const override { return version; }
    bool fullScreen() const override { return isFullScreen; }
    void leaveFullScreen() override { isFullScreen = false; }
    int32_t now { 5000 };
    int version { 10 };
    bool isFullScreen { false };
};

// Buttons at stage pixels (0,0), (100,0) and (0,50), 40 by 20 each, under the stage.
struct FocusFixture {
    FocusFixture()
    {
        // The order of this table is the child order under the stage, which decides between equal
        // tab indices.
        const struct {
            const char* name;
            int32_t x, y;
        } buttons[] = { { "b1", 0, 0 }, { "b2", 100, 0 }, { "b3", 0, 50 } };
        for (const auto& b : buttons) {
            auto node = scene.add(b.name, nullptr);
            node->nodeKind = Kind::Button;
            // SRECT takes both x values, then both y values: b2 becomes { 100, 140, 0, 20 }.
            node->pixels = { b.x, b.x + 40, b.y, b.y + 20 };
        }
    }
    // Moves the real focus step by step and names the holder after each one, so a second call
    // continues from where the first ended.
    std::string tabs(int count, bool backward = false)
    {
        std::string names;
        for (int i = 0; i < count; ++i) {
            focus.tabToNext(backward);
            names += (names.empty() ? "" : " ") + nameOf(focus.focusNode());
        }
        return names;
    }
    // Lists "name:key" for each stop without moving the focus.
    std::string order()
    {
        std::string names;
        for (const TabStop& stop : focus.buildTabOrder())
            names += (names.empty() ? "" : " ") + nameOf(stop.node) + ":" + std::to_string(stop.key);
        return names;
    }

    // The members must stay in this order: focus is constructed from the scene, host and keys,
    // which have to exist first.
    TreeScene scene;
    RecordingFocusHost host;
    RecordingKeys keys;
    KeyboardFocus focus { scene, host, keys };
};

// The key entries over the three buttons, with a sprite in script focus.
struct KeyFixture {
    // Script focus gives key events a target other than the stage; without it the expected
    // "@sprite" lines would not hold.
    KeyFixture()
    {
        auto sprite = f.scene.add("sprite", nullptr);
        sprite->nodeKind = Kind::Sprite;
        f.focus.setScriptFocus(sprite);
    }
    FocusFixture f;
    TestKeyHost host;
    KeyEntries entries { f.scene, f.focus, host, f.keys };
};

} // namespace

TEST(InputKeyboard, KeyCodeTable)
{
    struct Case {
        GlimtKey key;
        int32_t code;
    };
    // The rows cover special ids, letters of either case, shifted symbols and numpad keys. A
    // shifted symbol shares the code of its key: '@' gives 50, the code of '2', and both '\\' and
    // '|' give 220. An unmapped special id gives -1, while an unmapped numpad character gives 0.
    const Case cases[] = {
        { specialKey(41), 112 },
        { specialKey(55), 126 },
        { specialKey(1), 37 },
        { specialKey(18), 9 },
        { specialKey(59), 0x1000000 },
        { specialKey(90), 0x100001F },
        { specialKey(104), 18 },
        { specialKey(30), -1 },
        { characterKey('a'), 65 },
        { characterKey('Z'), 90 },
        { characterKey('@'), 50 },
        { characterKey(')'), 48 },
        { characterKey('?'), 191 },
        { characterKey('\\'), 220 },
        { characterKey('|'), 220 },
        { characterKey(';'), 186 },
        { characterKey('`'), 192 },
        { characterKey('"'), 222 },
        { characterKey('~'), 192 },
        { characterKey(' '), 32 },
        { characterKey(13), 13 },
        { characterKey(0xE9), 0xE9 },
        { characterKey('+', true), 107 },
        { characterKey('7', true), 103 },
        { characterKey('x', true), 0 },
    };
    // Works on a copy, so the code that keyCode caches in the key does not touch the constant
    // table.
    for (Case c : cases) {
        EXPECT_EQ(c.key.keyCode(), c.code) << c.key.keyId << (c.key.special ? " special" : "");
        EXPECT_EQ(c.key.cachedKeyCode, c.code == -1 ? -1 : c.code); // -1 is never kept
    }
    // The last argument packs two words: the high one, 3, comes back as keyLocation, and the low
    // one, 0x0101, sets both flag and down.
    GlimtKey packed(65, false, false, false, false, false, false, (uint64_t(3) << 32) | 0x0101);
    EXPECT_TRUE(packed.flag);
    EXPECT_TRUE(packed.down);
    EXPECT_EQ(packed.keyLocation, 3);
}

TEST(InputKeyboard, TabOrderByPositionThenTabIndex)
{
    FocusFixture f;
    // Vertical distance weighs more than horizontal: b2, 100 pixels to the right, gets 33, while
    // b3, only 50 pixels down, gets 100 and comes later.
    EXPECT_EQ(f.order(), "b1:0 b2:33 b3:100");
    // The fourth step wraps from b3 to b1, which is where the backward steps below begin.
    EXPECT_EQ(f.tabs(4), "b1 b2 b3 b1");
    EXPECT_EQ(f.tabs(2, true), "b3 b2");

    // Shift+Tab from the first candidate goes to the last.
    f.focus.changeFocus(f.scene.find("b1"), kFocusKeyboard);
    EXPECT_EQ(f.tabs(1, true), "b3");

    // Once one node has a tabIndex, only nodes with one take part; keys become positions.
    f.scene.find("b3")->tabIdx = 7;
    // b3 with 7 now precedes b2 with 9 despite their positions, and b1, still at -1, drops out.
    f.scene.find("b2")->tabIdx = 9;
    EXPECT_EQ(f.order(), "b3:0 b2:1");
    f.scene.find("b2")->tabIdx = 7; // equal indices keep child order
    EXPECT_EQ(f.order(), "b2:0 b3:1");
}

TEST(InputKeyboard, CandidatesFollowKindsAndChildren)
{
    TreeScene scene;
    RecordingFocusHost host;
    RecordingKeys keys;
    KeyboardFocus focus(scene, host, keys);
    // Each node gets its own x on a single row, so the expected order simply follows the x values.
    auto add = [&](const char* name, Kind kind, std::shared_ptr<TreeNode> parent, int32_t x) {
        auto node = scene.add(name, parent);
        node->nodeKind = kind;
        node->pixels = { x, x + 10, 0, 10 };
        return node;
    };
    auto sprite = add("sprite", Kind::Sprite, nullptr, 0);
    // The plain sprite is not a stop itself, yet its children are still searched.
    add("inSprite", Kind::Button, sprite, 10);
    auto button = add("button", Kind::Button, nullptr, 30);
    add("inButton", Kind::Button, button, 60); // a button's children never take part
    add("editable", Kind::TextField, nullptr, 90);
    add("readOnly", Kind::TextField, nullptr, 120)->readOnly = true;
    add("hidden", Kind::Button, nullptr, 150)->visible = false;
    // Unlike the first sprite, this one becomes a stop because tabEnabled is set.
    auto tabbable = add("tabSprite", Kind::Sprite, nullptr, 180);
    tabbable->properties["tabEnabled"] = true;
    add("clip", Kind::Other, nullptr, 210)->buttonLike = true;
    auto names = [&] {
        std::string text;
        for (const TabStop& stop : focus.buildTabOrder())
            text += (text.empty() ? "" : " ") + nameOf(stop.node);
        return text;
    };
    EXPECT_EQ(names(), "inSprite button editable tabSprite clip");
    // Turning tabChildren off removes inSprite and leaves the other stops alone.
    sprite->properties["tabChildren"] = false;
    EXPECT_EQ(names(), "button editable tabSprite clip");
}

TEST(InputKeyboard, CancelledKeyFocusChangeKeepsTheFocus)
{
    FocusFixture f;
    f.focus.tabToNext(false);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b1");
    // Nothing had the focus before, so the event goes to the stage, with the proposed node as the
    // related object.
    EXPECT_EQ(f.keys.take(), "keyFocusChange@stage<b1");
    f.keys.cancelTypes.insert("keyFocusChange");
    // This step would reach b2, but the cancelled event leaves the focus on b1.
    f.focus.tabToNext(false);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b1");
    // The cancel entry is still set; with no event sent there is nothing to cancel, and the focus
    // moves.
    f.host.version = 8; // no announcement below version 9
    f.focus.tabToNext(false);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b2");
}

TEST(InputKeyboard, ArrowsPreferOverlapAndEnterPresses)
{
    FocusFixture f;
    // Right of b1 (0..40 x 0..20): "near" below-right does not overlap vertically, "far" does.
    auto near = f.scene.add("near", nullptr);
    near->nodeKind = Kind::Button;
    near->pixels = { 50, 60, 30, 40 };
    // b2 spans 5 to 15 vertically, inside b1's 0 to 20, and so wins although it starts at x 300
    // and "near" at 50.
    f.scene.find("b2")->pixels = { 300, 340, 5, 15 };
    f.focus.changeFocus(f.scene.find("b1"), kFocusKeyboard);
    // Direction 2 goes right, 3 left and 1 down.
    f.focus.moveFocusInDirection(2);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b2");
    f.focus.moveFocusInDirection(3);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b1");
    // "near" is closer, at y 30 against 50, but its x range of 50 to 60 misses b1's 0 to 40.
    f.focus.moveFocusInDirection(1); // down: b3 overlaps horizontally
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b3");

    // Enter on a focused button presses and releases it, then "click".
    f.keys.take();
    // The focus moves above may have logged presses too; clearing them makes entries 0 and 1
    // belong to Enter.
    f.host.buttons.clear();
    GlimtKey enter = specialKey(kKeyEnter);
    EXPECT_TRUE(f.focus.keyFocusNavigation(enter));
    EXPECT_EQ(f.keys.take(), "click@b3");
    // Asserted so the indexing below cannot run past the end of the list.
    ASSERT_GE(f.host.buttons.size(), 2u);
    EXPECT_EQ(f.host.buttons[0], "b3 down");
    EXPECT_EQ(f.host.buttons[1], "b3 up");
}

TEST(InputKeyboard, DeactivateThenTabRestoresTheFocus)
{
    FocusFixture f;
    f.tabs(2);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b2");
    f.focus.setActive(false);
    // Deactivation clears the focus itself, yet b2 must be remembered for the Tab that follows.
    EXPECT_EQ(f.focus.focusNode(), nullptr);
    EXPECT_EQ(f.host.activations, std::vector<bool> { false });
    f.focus.setActive(true);
    GlimtKey tab = specialKey(kKeyTab);
    // Had the focus not been restored first, Tab would have started over at b1.
    f.focus.keyFocusNavigation(tab);
    EXPECT_EQ(nameOf(f.focus.focusNode()), "b3"); // b2 restored, then moved on
}

TEST(InputKeyboard, KeyDownCancelDropsTheKeyPress)
{
    KeyFixture k;
    FocusFixture& f = k.f;
    TestKeyHost& host = k.host;
    KeyEntries& entries = k.entries;
    f.keys.cancelTypes.insert("keyDown");
    bool prevented = false;
    entries.keyDown(characterKey('q'), &prevented);
    EXPECT_TRUE(prevented);
    // The press is refused because of the key down before it, and no textInput is logged.
    EXPECT_FALSE(entries.keyPress(characterKey('q'), false));
    EXPECT_EQ(f.keys.take(), "keyDown@sprite");
    // keyDownAllowed lets it through.
    entries.keyDown(characterKey('q'));
    // keyDown is still being cancelled here; only the second argument differs from the refused
    // press.
    EXPECT_TRUE(entries.keyPress(characterKey('q'), true));
    EXPECT_EQ(f.keys.take(), "keyDown@sprite textInput@sprite'q'");
    f.keys.cancelTypes.clear();
    entries.keyDown(characterKey('w'));
    entries.keyPress(characterKey('w'), false);
    EXPECT_EQ(f.keys.take(), "keyDown@sprite textInput@sprite'w'");

    // Key ups: from version 8 only those answering a key down.
    EXPECT_TRUE(entries.keyUp(characterKey('w')));
    EXPECT_TRUE(entries.keyUp(characterKey('w')));
    EXPECT_TRUE(entries.keyUp(characterKey('w')));
    EXPECT_FALSE(entries.keyUp(characterKey('w')));
    // Below version 8 the same unmatched key up is accepted.
    host.version = 7;
    EXPECT_TRUE(entries.keyUp(characterKey('w')));
}

TEST(InputKeyboard, PasteWindowAndEscape)
{
    KeyFixture k;
    FocusFixture& f = k.f;
    TestKeyHost& host = k.host;
    KeyEntries& entries = k.entries;
    int32_t windowDuringPaste = 0;
    // The window has to be read inside the event, since it is closed again by the time keyPress
    // returns.
    f.keys.onEvent = [&](const KeyEventRecord& event) {
        if (std::string(event.type) == "paste")
            windowDuringPaste = entries.pasteWindow();
    };
    GlimtKey paste = specialKey(kKeyPaste);
    // specialKey passes 0 for the packed word that can mark a key as down, so the test sets it
    // directly.
    paste.down = true;
    entries.keyPress(paste, true);
    EXPECT_EQ(f.keys.take(), "paste@sprite");
    // The host clock reads 5000 and the window lasts 15000 milliseconds, so it ends at 20000; -1
    // afterwards means no window is open.
    EXPECT_EQ(windowDuringPaste, 5000 + 15000);
    EXPECT_EQ(entries.pasteWindow(), -1);

    host.isFullScreen = true;
    // Escape in full screen is used up by leaving that mode: the call succeeds, yet the focused
    // sprite receives no event.
    EXPECT_TRUE(entries.keyPress(specialKey(kKeyEscape), false));
    EXPECT_FALSE(host.isFullScreen);
    EXPECT_EQ(f.keys.take(), "");
}
