/*
 * Runs a table of desktop key presses through hostios::playerKeyOf and checks the key record that
 * comes back. A row pairs the inputs (character or named key, location, shift) with the script key
 * code and location number expected from them. The code is computed by the record's own keyCode(),
 * so the test covers the conversion and that computation together.
 */
#include "host_ios/app/launcher/PlayerInputSink.h"

#include <gtest/gtest.h>

namespace {

using platform::window::KeyLocation;
using platform::window::NamedKey;

// A desktop key as the player records it: the script key code its record computes and the
// location scripts read in the key event.
TEST(PlayerKeys, DesktopKeysGiveTheirCodesAndLocations)
{
    // A row gives either a character in code with NamedKey::None, or a named key with code 0.
    // Location matters as much as the character: '5' gives 53 on the main keys but 101 on the
    // number pad, which is 96 for '0' plus 5, and '-' gives 189 or 109. Shift leaves the code
    // alone, so 'a' is 65 with or without it.
    const struct {
        int code;
        NamedKey named;
        KeyLocation location;
        bool shift;
        int32_t keyCode;
        // Scripts see the location as a number: 0 for Standard, 1 for Left, 2 for Right and 3 for
        // NumPad.
        int32_t keyLocation;
    } cases[] = {
        { 'a', NamedKey::None, KeyLocation::Standard, false, 65, 0 },
        { 'a', NamedKey::None, KeyLocation::Standard, true, 65, 0 },
        { '5', NamedKey::None, KeyLocation::Standard, false, 53, 0 },
        { '5', NamedKey::None, KeyLocation::NumPad, false, 101, 3 },
        { '0', NamedKey::None, KeyLocation::NumPad, false, 96, 3 },
        { '9', NamedKey::None, KeyLocation::NumPad, false, 105, 3 },
        { '*', NamedKey::None, KeyLocation::NumPad, false, 106, 3 },
        { '+', NamedKey::None, KeyLocation::NumPad, false, 107, 3 },
        { '-', NamedKey::None, KeyLocation::NumPad, false, 109, 3 },
        { '.', NamedKey::None, KeyLocation::NumPad, false, 110, 3 },
        { '/', NamedKey::None, KeyLocation::NumPad, false, 111, 3 },
        { '-', NamedKey::None, KeyLocation::Standard, false, 189, 0 },
        { 0, NamedKey::Enter, KeyLocation::Standard, false, 13, 0 },
        { 0, NamedKey::Enter, KeyLocation::NumPad, false, 13, 3 },
        { 0, NamedKey::Shift, KeyLocation::Left, true, 16, 1 },
        { 0, NamedKey::Shift, KeyLocation::Right, true, 16, 2 },
        { 0, NamedKey::Control, KeyLocation::Right, false, 17, 2 },
        { 0, NamedKey::Alt, KeyLocation::Left, false, 18, 1 },
        { 0, NamedKey::SystemLeft, KeyLocation::Left, false, 91, 1 },
        { 0, NamedKey::SystemRight, KeyLocation::Right, false, 92, 2 },
        { 0, NamedKey::Application, KeyLocation::Standard, false, 93, 0 },
        { 0, NamedKey::CapsLock, KeyLocation::Standard, false, 20, 0 },
        { 0, NamedKey::NumLock, KeyLocation::NumPad, false, 144, 3 },
        { 0, NamedKey::ScrollLock, KeyLocation::Standard, false, 145, 0 },
        { 0, NamedKey::Pause, KeyLocation::Standard, false, 19, 0 },
        { 0, NamedKey::Clear, KeyLocation::NumPad, false, 12, 3 },
        { 0, NamedKey::F1, KeyLocation::Standard, false, 112, 0 },
        { 0, NamedKey::F12, KeyLocation::Standard, false, 123, 0 },
        { 0, NamedKey::F13, KeyLocation::Standard, false, 124, 0 },
        { 0, NamedKey::F15, KeyLocation::Standard, false, 126, 0 },
        { 0, NamedKey::Left, KeyLocation::Standard, false, 37, 0 },
        { 0, NamedKey::PageDown, KeyLocation::Standard, false, 34, 0 },
    };
    for (const auto& c : cases) {
        // The last two flags stay false in all rows, so shift is the one modifier whose passage
        // into the record is checked.
        player::input::GlimtKey key = hostios::playerKeyOf(c.code, c.named, c.location, c.shift, false, false);
        EXPECT_EQ(key.keyCode(), c.keyCode) << c.code << " " << int(c.named) << " " << int(c.location);
        EXPECT_EQ(key.keyLocation, c.keyLocation) << c.code << " " << int(c.named);
        EXPECT_EQ(key.shift, c.shift) << c.code << " " << int(c.named);
    }
}

} // namespace
