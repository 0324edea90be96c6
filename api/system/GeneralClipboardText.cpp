/*
 * Each call asks afresh whether the desktop clipboard is available and goes either to it or to a
 * mutex-guarded optional string in this process. The two are never copied into each other, so text
 * stored in one is not seen once calls go to the other.
 */
#include "api/system/GeneralClipboardText.h"

#include "platform/window/DesktopClipboard.h"

#include <mutex>

namespace api::system {

namespace {

struct ProcessText {
    std::mutex lock;
    std::optional<std::string> text;
};

// The store is never deleted, so it stays usable while other static objects are being destroyed.
ProcessText& processText()
{
    static ProcessText* held = new ProcessText;
    return *held;
}

} // namespace

bool generalClipboardIsDesktop() { return platform::window::desktopClipboardAvailable(); }

std::optional<std::string> generalClipboardText()
{
    if (generalClipboardIsDesktop()) {
        std::string text = platform::window::desktopClipboardText();
        if (text.empty())
            return std::nullopt;
        return text;
    }
    ProcessText& held = processText();
    // The returned copy is made before the guard lets go.
    std::lock_guard<std::mutex> guard(held.lock);
    return held.text;
}

bool setGeneralClipboardText(const std::string& text)
{
    if (generalClipboardIsDesktop())
        return platform::window::setDesktopClipboardText(text);
    ProcessText& held = processText();
    std::lock_guard<std::mutex> guard(held.lock);
    held.text = text;
    return true;
}

void clearGeneralClipboardText()
{
    if (generalClipboardIsDesktop()) {
        platform::window::setDesktopClipboardText(std::string());
        return;
    }
    ProcessText& held = processText();
    std::lock_guard<std::mutex> guard(held.lock);
    held.text.reset();
}

} // namespace api::system
