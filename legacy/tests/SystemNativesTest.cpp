/*
 * Checks the natives for keyboard, redraw regions, clipboard, library cache, host page, clip test
 * and input method editor. The player's platform answers come from plain fields: a test sets them,
 * calls a handler, then reads the result or the effects that the player and its helpers recorded.
 * User action, privilege and the editor start switched off, so a test sees the refusal first and
 * then turns the field on.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/PlayerServices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

class ColorList : public ServiceDisplayList {
public:
    bool hasView() const override { return true; }
    bool windowClosed() const override { return false; }
    void renderFrame() override {}
    // Counts the calls, so a test can tell one full redraw from several.
    void invalidateAll() override { ++invalidations; }
    void setRedrawRegionColor(uint32_t argb) override { color = argb; }
    uint32_t color { 0 };
    int invalidations { 0 };
};

// The setters store their argument and report success, so a false result from a native cannot come
// from this editor.
class Editor : public InputMethodEditor {
public:
    bool enabled() const override { return on; }
    bool setEnabled(bool enabled) override { on = enabled; return true; }
    std::string conversionMode() const override { return mode; }
    bool setConversionMode(const std::string& newMode) override { mode = newMode; return true; }
    bool setComposition(const std::string& text) override { composition = text; return true; }
    bool doConversion() override { return true; }
    bool on { false };
    std::string mode { "ALPHANUMERIC_HALF" };
    std::string composition;
};

// A player whose system answers the tests set.
class SystemPlayer : public TestPlayer {
public:
    size_t displayListCount() const override { return 1; }
    // The list is const inside this const method, but the interface returns a mutable pointer,
    // hence the cast. The index is ignored because there is one list.
    ServiceDisplayList* displayListAt(size_t) const override { return const_cast<ColorList*>(&list); }
    bool redrawRegionsAllowed() const override { return redrawAllowed; }
    bool isUserActionAllowed() const override { return userAction; }
    void platformSetClipboard(const std::string& text) override { clipboard = text; }
    bool rootContextPrivileged() const override { return privileged; }
    double libraryCacheSize() const override { return 4096; }
    void trimLibraryCache() override { ++trims; }
    bool timelineHasWindowView(ScriptThread*) const override { return true; }
    InputMethodEditor* inputMethodEditor() override { return withEditor ? &editor : nullptr; }
    bool compositionAllowed() const override { return true; }
    bool platformIsKeyDown(int32_t) const override { return false; }
    void refreshKeyboardState() override { ++refreshes; }

    ColorList list;
    Editor editor;
    bool redrawAllowed { true };
    bool userAction { false };
    bool privileged { false };
    bool withEditor { false };
    // Starts with a known text so that a refused copy can be told from one that wrote an empty
    // string.
    std::string clipboard { "unchanged" };
    int trims { 0 };
    int refreshes { 0 };
};

// Takes the arguments by value, so the vector lives until the handler has returned; the call
// record holds just a pointer to its data and a count.
ScriptAtom callNative(TestPlayer& player, NativeFunction handler, int64_t method, std::vector<ScriptAtom> args,
    ScriptThread* target = nullptr)
{
    // The result starts as a default value, so a handler that sets nothing is seen as returning
    // undefined.
    NativeCallInfo call { &player, target, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
        ScriptAtom(), method, 0, nullptr };
    handler(call);
    return call.result;
}

} // namespace

TEST(LegacySystemNatives, KeyboardStateOfTheLastKey)
{
    struct Case {
        int32_t keyCode;
        int32_t character;
        bool special;
        int32_t expected;
    };
    // Special keys carry no character, so method 0 derives the result from the key code: 19
    // becomes 27, 18 becomes 9, 6 becomes 127, and 8, 13 and 32 stay as they are. Key 40 has no
    // character and gives 0. An ordinary key reports its character, 97 for key 65. Method 1
    // returns the key code unchanged in each row.
    const Case cases[] = {
        { 19, 0, true, 27 }, // escape
        { 18, 0, true, 9 },
        { 6, 0, true, 127 },
        { 8, 0, true, 8 },
        { 13, 0, true, 13 },
        { 32, 0, true, 32 },
        { 40, 0, true, 0 },
        { 65, 97, false, 97 },
    };
    SystemPlayer player;
    for (const Case& c : cases) {
        player.setLastKeyEvent({ c.keyCode, c.character, c.special, true, 0 });
        EXPECT_EQ(callNative(player, keyNatives, 0, {}).getNumber(), c.expected) << c.keyCode;
        EXPECT_EQ(callNative(player, keyNatives, 1, {}).getNumber(), c.keyCode) << c.keyCode;
    }
    // Keys are never down or toggled on this platform; the state is refreshed before asking.
    EXPECT_EQ(callNative(player, keyNatives, 2, { player.number(65) }).word, kFalseWord);
    EXPECT_EQ(callNative(player, keyNatives, 3, { player.number(20) }).word, kFalseWord);
    // Methods 2 and 3 were called once each, and each refreshed the state once.
    EXPECT_EQ(player.refreshes, 2);
    EXPECT_TRUE(callNative(player, keyNatives, 4, {}).isTrue());
    // A key received by a movie the root content may not access is not told.
    player.setLastKeyEvent({ 65, 97, false, true, 3 });
    EXPECT_EQ(callNative(player, keyNatives, 0, {}).getNumber(), 0);
    EXPECT_EQ(callNative(player, keyNatives, 1, {}).getNumber(), 0);
    EXPECT_EQ(callNative(player, keyNatives, 4, {}).word, kFalseWord);
}

TEST(LegacySystemNatives, RedrawRegionsAndTheirColour)
{
    SystemPlayer player;
    callNative(player, redrawRegionNatives, 1, { player.boolean(true), player.number(0x00FF00) });
    EXPECT_TRUE(player.showRedrawRegions());
    // The colour is given without alpha and is made opaque: 0x00FF00 becomes 0xFF00FF00.
    EXPECT_EQ(player.list.color, 0xFF00FF00u);
    callNative(player, redrawRegionNatives, 1, { player.boolean(false) });
    EXPECT_FALSE(player.showRedrawRegions());
    // Without a colour argument the opaque red 0xFFFF0000 is set, even when the regions are being
    // turned off.
    EXPECT_EQ(player.list.color, 0xFFFF0000u);
    // The count covers both calls, so turning the regions on did not cause a full redraw.
    EXPECT_EQ(player.list.invalidations, 1); // turning them off redraws everything
    // No argument, another method, or settings that forbid it: nothing changes.
    player.list.color = 0;
    callNative(player, redrawRegionNatives, 1, {});
    callNative(player, redrawRegionNatives, 0, { player.boolean(true) });
    player.redrawAllowed = false;
    callNative(player, redrawRegionNatives, 1, { player.boolean(true) });
    EXPECT_FALSE(player.showRedrawRegions());
    EXPECT_EQ(player.list.color, 0u);
}

TEST(LegacySystemNatives, ClipboardOnlyWithinAUserAction)
{
    SystemPlayer player;
    // The user action flag is still off, so the text is refused and one warning is raised.
    callNative(player, clipboardNatives, 0, { player.string("copied") });
    EXPECT_EQ(player.clipboard, "unchanged");
    ASSERT_EQ(player.warnings().size(), 1u);
    EXPECT_EQ(player.warnings()[0], std::make_pair(101, 3));
    player.userAction = true;
    // Two arguments are refused even within a user action, as the native wants exactly one.
    callNative(player, clipboardNatives, 0, { player.string("a"), player.string("b") });
    EXPECT_EQ(player.clipboard, "unchanged");
    // A number is accepted and converted to text.
    callNative(player, clipboardNatives, 0, { player.number(12) });
    EXPECT_EQ(player.clipboard, "12");
}

TEST(LegacySystemNatives, PrivilegedQueriesAndTheClipTest)
{
    SystemPlayer player;
    // Without privilege the cache size is withheld as undefined, although the player would answer
    // 4096.
    EXPECT_EQ(callNative(player, libraryCacheNatives, 207, {}).getType(), kTypeUndefined);
    EXPECT_EQ(callNative(player, hostPageNatives, 101, {}).getType(), kTypeUndefined);
    player.privileged = true;
    EXPECT_EQ(callNative(player, libraryCacheNatives, 207, {}).getNumber(), 4096);
    callNative(player, libraryCacheNatives, 206, {});
    EXPECT_EQ(player.trims, 1);
    // No host page on this platform.
    EXPECT_TRUE(callNative(player, hostPageNatives, 101, {}).isTrue());

    // Without a target clip the answer is undefined; with the level 0 clip below it is a real
    // false.
    EXPECT_EQ(callNative(player, clipTestNatives, 0, {}).getType(), kTypeUndefined);
    TestClip* root = player.addLevel(0);
    EXPECT_EQ(callNative(player, clipTestNatives, 0, {}, root).word, kFalseWord);
}

TEST(LegacySystemNatives, InputMethodEditor)
{
    SystemPlayer player;
    // None on this platform: false and "UNKNOWN".
    for (int64_t method : { 0, 1, 3, 4, 5 })
        EXPECT_EQ(callNative(player, inputMethodNatives, method, { player.boolean(true) }).word, kFalseWord) << method;
    EXPECT_EQ(player.text(callNative(player, inputMethodNatives, 2, {})), "UNKNOWN");
    player.withEditor = true;
    // Enabling comes before the query in the next line, because the editor starts disabled.
    EXPECT_TRUE(callNative(player, inputMethodNatives, 1, { player.boolean(true) }).isTrue());
    EXPECT_TRUE(callNative(player, inputMethodNatives, 0, {}).isTrue());
    EXPECT_TRUE(callNative(player, inputMethodNatives, 3, { player.string("KATAKANA_FULL") }).isTrue());
    EXPECT_EQ(player.text(callNative(player, inputMethodNatives, 2, {})), "KATAKANA_FULL");
    EXPECT_TRUE(callNative(player, inputMethodNatives, 4, { player.string("kana") }).isTrue());
    EXPECT_EQ(player.editor.composition, "kana");
    // Wrong argument types give false.
    EXPECT_EQ(callNative(player, inputMethodNatives, 1, { player.number(1) }).word, kFalseWord);
    EXPECT_EQ(callNative(player, inputMethodNatives, 3, { player.number(1) }).word, kFalseWord);
    EXPECT_EQ(callNative(player, inputMethodNatives, 4, {}).word, kFalseWord);
}
