/*
 * Checks that a text field's copy, cut and paste go through whichever of two clipboards a callback
 * picks, a fake desktop one or the in-memory pasteboard. The field finds its clipboard through the
 * editing globals, where an installation object puts it for the length of a scope. The
 * pasteboard's text outlives a single test, so each test that depends on it sets or resets it
 * first.
 */
#include "host_ios/app/FieldClipboard.h"
#include "host_ios/app/PlatformEClipboard.h"
#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace hostios {
namespace {

// The desktop clipboard as a test holds it.
class FakeDesktopClipboard final : public textfields::EditClipboard {
public:
    // Empty optional and empty string differ for hasText, but text gives "" for both.
    std::optional<std::string> held;
    bool hasText() override { return held.has_value(); }
    std::string text() override { return held.value_or(""); }
    void setText(const std::string& text) override { held = text; }
};

std::unique_ptr<textfields::RichEdit> clipboardField(textfields::testing::TestHost& host)
{
    textfields::testing::FixedDevice* device = nullptr;
    return textfields::testing::makeField(host, device, textfields::kMultiline, 40000);
}

TEST(FieldClipboard, FieldsCopyAndPasteThroughTheChosenClipboard)
{
    // One row gives both clipboards' contents before the command, and the field and both
    // clipboards after it, so a write to the wrong clipboard shows up as well.
    struct Case {
        const char* name;
        bool onDesktop;
        const char* desktopBefore; // null: the desktop holds nothing
        const char* pasteboardBefore;
        const char* command;
        const char16_t* fieldAfter;
        const char* desktopAfter;
        const char* pasteboardAfter;
    };
    // The field holds "hello world" with "world" selected.
    const Case cases[] = {
        { "copy on the desktop", true, nullptr, "", "Copy", u"hello world", "world", "" },
        { "cut on the desktop", true, "old", "", "Cut", u"hello ", "world", "" },
        { "paste from the desktop", true, "wörld", "local", "Paste", u"hello wörld", "wörld", "local" },
        { "copy in memory", false, "desk", "", "Copy", u"hello world", "desk", "world" },
        { "paste in memory", false, "desk", "there", "Paste", u"hello there", "desk", "there" },
    };
    FakeDesktopClipboard desktop;
    PasteboardFieldClipboard pasteboard;
    bool onDesktop = false;
    // The choice is read through a reference when the clipboard is used, so one installed
    // clipboard serves rows of both kinds.
    FieldClipboard clipboard(desktop, pasteboard, [&] { return onDesktop; });
    FieldClipboardInstallation installed(clipboard);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        onDesktop = c.onDesktop;
        desktop.held = c.desktopBefore ? std::optional<std::string>(c.desktopBefore) : std::nullopt;
        PlatformEClipboard(false).putString(c.pasteboardBefore);
        textfields::testing::TestHost host;
        auto field = clipboardField(host);
        field->setText("hello world", false);
        // Positions 6 to 11 cover "world" in the eleven characters of "hello world", so Cut leaves
        // "hello " with its space and Paste replaces just that word.
        field->setSelection(6, 11);
        EXPECT_TRUE(field->executeCommand(c.command));
        EXPECT_EQ(field->getTextRange(0, 1000, 10), std::u16string(c.fieldAfter));
        // A desktop holding nothing also reads as "", so the rows that expect "world" prove that
        // something was written.
        EXPECT_EQ(desktop.text(), c.desktopAfter);
        EXPECT_EQ(PlatformEClipboard(false).getString().value_or("?"), c.pasteboardAfter)
            << "the script clipboard's general text is the field's in-memory clipboard";
    }
}

TEST(FieldClipboard, NothingToPasteWhenTheChosenClipboardIsEmpty)
{
    FakeDesktopClipboard desktop;
    PasteboardFieldClipboard pasteboard;
    // Text left by an earlier test would make the last check see something to paste.
    Pasteboard::general()->string.reset();
    bool onDesktop = true;
    FieldClipboard clipboard(desktop, pasteboard, [&] { return onDesktop; });
    FieldClipboardInstallation installed(clipboard);
    textfields::testing::TestHost host;
    auto field = clipboardField(host);
    field->setText("abc", false);
    // An empty selection: whether pasting is possible depends here on the clipboard alone.
    field->setSelection(1, 1);
    EXPECT_FALSE(field->canPaste());
    desktop.held = "x";
    EXPECT_TRUE(field->canPaste());
    onDesktop = false;
    EXPECT_FALSE(field->canPaste()) << "a run in memory does not read the desktop";
}

TEST(FieldClipboard, InstallationPutsTheEarlierClipboardBack)
{
    FakeDesktopClipboard first;
    FakeDesktopClipboard second;
    // Whatever was installed before, null included, is what has to be back at the end.
    textfields::EditClipboard* before = textfields::editingGlobals().clipboard;
    {
        FieldClipboardInstallation outer(first);
        {
            // Installations nest: each restores the one it found, so they must end in the reverse
            // order of their making, which the scopes ensure.
            FieldClipboardInstallation inner(second);
            EXPECT_EQ(textfields::editingGlobals().clipboard, &second);
        }
        EXPECT_EQ(textfields::editingGlobals().clipboard, &first);
    }
    EXPECT_EQ(textfields::editingGlobals().clipboard, before);
}

} // namespace
} // namespace hostios
