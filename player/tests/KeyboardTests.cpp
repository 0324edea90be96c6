// Keyboard: the lock keys and keyboard kinds the host reports, the key names and the characters
// of keys without one of their own, and whether the calling code may read what the last key
// event said.

#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "player/tests/PlayerInputTest.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

class KeyboardClass : public PlayerInputEndToEnd {
protected:
    // A public static member of glimt.ui.Keyboard, read or called inside a script entry.
    Atom read(const char* member)
    {
        Atom value = pondrak::undefinedAtom;
        pondrak::embed::Report report = core->runNative([&] { value = get(keyboard(), member); });
        EXPECT_TRUE(report.completed()) << member << ": " << report.message;
        return value;
    }
    bool isAccessible()
    {
        bool accessible = false;
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[] = { keyboard() };
            accessible = core->toplevel()->callFunction(get(keyboard(), "isAccessible"), 0, argv) == pondrak::trueAtom;
        });
        EXPECT_TRUE(report.completed()) << report.message;
        return accessible;
    }
    Atom keyboard()
    {
        return PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.ui.Keyboard"), 1065);
    }
    std::u16string units(Atom value)
    {
        pondrak::String* string = core->atomToString(value);
        std::u16string out;
        for (int32_t i = 0; i < string->length(); ++i)
            out.push_back(char16_t(string->charAt(i)));
        return out;
    }
    void pressKey()
    {
        bool prevented = false;
        EXPECT_TRUE(view->keyDown(input::GlimtKey('a', false, false, false, false, false, false, 0), &prevented));
        view->keyUp(input::GlimtKey('a', false, false, false, false, false, false, 0));
    }
};

// The lock keys are the host's toggles of key codes 20 and 144; the keyboard kinds are a bit set
// in which an alphanumeric keyboard wins over a keypad.
TEST_F(KeyboardClass, LockKeysAndKindsAreTheHostsAnswers)
{
    EXPECT_FALSE(boolean(read("capsLock")));
    EXPECT_FALSE(boolean(read("numLock")));
    platform.toggled = { 20 };
    EXPECT_TRUE(boolean(read("capsLock")));
    EXPECT_FALSE(boolean(read("numLock")));
    platform.toggled = { 144 };
    EXPECT_FALSE(boolean(read("capsLock")));
    EXPECT_TRUE(boolean(read("numLock")));

    struct Case {
        uint32_t kinds;
        const char* type;
    };
    const Case cases[] = { { 0, "none" }, { kAlphanumericKeyboard, "alphanumeric" }, { kKeypad, "keypad" },
        { kAlphanumericKeyboard | kKeypad, "alphanumeric" }, { 4, "none" } };
    for (const Case& c : cases) {
        platform.devices.physicalKeyboards = c.kinds;
        EXPECT_EQ(units(read("physicalKeyboardType")), std::u16string(c.type, c.type + std::strlen(c.type))) << c.kinds;
    }
    EXPECT_FALSE(boolean(read("hasVirtualKeyboard")));
    platform.devices.hasVirtualKeyboard = true;
    EXPECT_TRUE(boolean(read("hasVirtualKeyboard")));
}

// CharCodeStrings holds the STRING_ characters in order from U+F700; the key names and codes
// scripts compare against.
TEST_F(KeyboardClass, KeyNamesCharactersAndCodes)
{
    const char* order[] = { "UPARROW", "DOWNARROW", "LEFTARROW", "RIGHTARROW", "F1" };
    Atom strings = read("CharCodeStrings");
    ASSERT_EQ(number(get(strings, "length")), 72);
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(units(read((std::string("STRING_") + order[i]).c_str())), std::u16string(1, char16_t(0xF700 + i)));
    pondrak::embed::Report report = core->runNative([&] {
        for (uint32_t i = 0; i < 72; ++i)
            EXPECT_EQ(units(api::display::objectOfAtom(strings)->getUintProperty(i)), std::u16string(1, char16_t(0xF700 + i)));
    });
    EXPECT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(units(read("STRING_MODESWITCH")), std::u16string(1, char16_t(0xF747)));

    const struct {
        const char* name;
        const char* text;
    } names[] = { { "KEYNAME_UPARROW", "Up" }, { "KEYNAME_F1", "F1" }, { "KEYNAME_F35", "F35" },
        { "KEYNAME_PAGEDOWN", "PgDn" }, { "KEYNAME_SYSTEM", "Sys" }, { "KEYNAME_PLAYPAUSE", "PlayPause" } };
    for (const auto& name : names)
        EXPECT_EQ(units(read(name.name)), std::u16string(name.text, name.text + std::strlen(name.text))) << name.name;
    const struct {
        const char* name;
        double code;
    } codes[] = { { "A", 65 }, { "Z", 90 }, { "NUMBER_0", 48 }, { "NUMPAD_9", 105 }, { "NUMPAD_DIVIDE", 111 },
        { "F15", 126 }, { "CAPS_LOCK", 20 }, { "ENTER", 13 }, { "QUOTE", 222 }, { "RED", 0x01000000 },
        { "BACK", 0x01000016 }, { "PLAY_PAUSE", 0x01000020 } };
    for (const auto& code : codes)
        EXPECT_EQ(number(read(code.name)), code.code) << code.name;
}

// Before any key event every caller may read key events; after one, only code that may access
// the content which received it.
TEST_F(KeyboardClass, IsAccessibleFollowsTheContentThatTookTheLastKey)
{
    auto moveMovieTo = [&](const char* url) { core->setMovieSecurityContext(*movie, &core->security().contextForURL(url)); };
    moveMovieTo("http://one.example/movie.zkt");
    EXPECT_TRUE(isAccessible());
    pressKey();
    EXPECT_TRUE(isAccessible());
    moveMovieTo("http://two.example/movie.zkt");
    EXPECT_FALSE(isAccessible());
    pressKey();
    EXPECT_TRUE(isAccessible());
    moveMovieTo("http://one.example/movie.zkt");
    EXPECT_FALSE(isAccessible());
}

// Without any movie no code is there to answer for: SecurityError 2000, before and after keys.
class KeyboardWithoutMovies : public ScriptPlayerTest {
};

TEST_F(KeyboardWithoutMovies, IsAccessibleNeedsCallingContent)
{
    pondrak::embed::Report report = core->runNative([&] {
        Atom keyboard = PlayerToplevel(*core).getDefinition(
            core->systemDomainEnv(), core->internStringLatin1("glimt.ui.Keyboard"), 1065);
        pondrak::Toplevel* toplevel = core->toplevel();
        Atom method = toplevel->getPublicProperty(keyboard, core->internStringLatin1("isAccessible"));
        Atom argv[] = { keyboard };
        toplevel->callFunction(method, 0, argv);
    });
    EXPECT_EQ(report.errorNumber, 2000) << report.message;
}

} // namespace
} // namespace player::testing
