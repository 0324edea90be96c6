#include "platform/window/DesktopClipboard.h"
#include "platform/window/FramePresenter.h"

#include <gtest/gtest.h>

namespace platform::window {
namespace {

// The clipboard of a window on SDL's offscreen driver (SDL keeps the text itself there): UTF-8
// goes round unchanged, and a zero byte ends what SDL takes.
TEST(DesktopClipboard, TextGoesRoundThroughTheWindowsClipboard)
{
    WindowOptions options;
    options.offscreen = true;
    std::string error;
    std::unique_ptr<WindowPresenter> window = createWindowPresenter("glimt clipboard", 64, 48, options, error);
    ASSERT_TRUE(window) << error;
    struct Case {
        std::string put;
        std::string read;
    };
    const Case cases[] = {
        { "Hello wörld", "Hello wörld" },
        { "日本\nline two", "日本\nline two" },
        { std::string("cut\0here", 8), "cut" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.read);
        EXPECT_TRUE(setDesktopClipboardText(c.put));
        EXPECT_TRUE(desktopClipboardHasText());
        EXPECT_EQ(desktopClipboardText(), c.read);
    }
}

} // namespace
} // namespace platform::window
