#include "platform/dialogs/DesktopDialogs.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace platform {
namespace {

// Without a display nothing is shown and every dialog answers as if dismissed: a player
// started without a window goes on at once.
TEST(DesktopDialogs, WithoutADisplayNothingIsShown)
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(DesktopDialogs::available());
    EXPECT_EQ(DesktopDialogs::askForText("Title", "hint"), std::nullopt);
    EXPECT_EQ(DesktopDialogs::chooseImageFile("Title", "/tmp"), std::nullopt);
    int ticks = 0;
    EXPECT_FALSE(DesktopDialogs::showCountdown("Title", "text", [&]() -> std::optional<std::string> {
        ++ticks;
        return std::nullopt;
    }));
    EXPECT_EQ(ticks, 0);
    DesktopDialogs::showMessage("Title", "text", "Continue");
}

} // namespace
} // namespace platform
