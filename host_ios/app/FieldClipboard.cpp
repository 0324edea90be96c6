/*
 * Connects text field editing to one of two clipboards, the process's pasteboard or the desktop's,
 * by placing a pointer in the editing globals that the fields share.
 */
#include "host_ios/app/FieldClipboard.h"

#include "host_ios/app/PlatformEClipboard.h"
#include "platform/window/DesktopClipboard.h"

namespace hostios {

PasteboardFieldClipboard::PasteboardFieldClipboard()
    : m_pasteboard(Pasteboard::general())
{
}

bool PasteboardFieldClipboard::hasText() { return m_pasteboard->string.has_value(); }

std::string PasteboardFieldClipboard::text() { return m_pasteboard->string.value_or(std::string()); }

void PasteboardFieldClipboard::setText(const std::string& text) { m_pasteboard->string = text; }

bool DesktopFieldClipboard::hasText() { return platform::window::desktopClipboardHasText(); }

std::string DesktopFieldClipboard::text() { return platform::window::desktopClipboardText(); }

void DesktopFieldClipboard::setText(const std::string& text) { platform::window::setDesktopClipboardText(text); }

FieldClipboardInstallation::FieldClipboardInstallation(textfields::EditClipboard& clipboard)
    : m_saved(textfields::editingGlobals().clipboard)
{
    // Only the pointer is stored, so the clipboard must outlive this installation. Nested
    // installations must end in reverse order, or an older pointer is put back too early.
    textfields::editingGlobals().clipboard = &clipboard;
}

FieldClipboardInstallation::~FieldClipboardInstallation() { textfields::editingGlobals().clipboard = m_saved; }

} // namespace hostios
