#pragma once

#include "text/fields/RichEditHost.h"

#include <functional>
#include <memory>

// The clipboard that text fields cut, copy and paste through: the desktop's while the stage
// is shown in a window on a display, the process's general pasteboard otherwise (a run drawn
// in memory keeps its clipboard to itself).
namespace hostios {

class Pasteboard;

// The process's general pasteboard as a field clipboard: what a field copies, the script
// clipboard's general text reads, and the other way round.
class PasteboardFieldClipboard final : public textfields::EditClipboard {
public:
    PasteboardFieldClipboard();
    bool hasText() override;
    std::string text() override;
    void setText(const std::string& text) override;

private:
    std::shared_ptr<Pasteboard> m_pasteboard;
};

// The desktop clipboard through the window's SDL.
class DesktopFieldClipboard final : public textfields::EditClipboard {
public:
    bool hasText() override;
    std::string text() override;
    void setText(const std::string& text) override;
};

// Chooses, at each use, the desktop clipboard when onDesktop answers true and the
// pasteboard otherwise.
class FieldClipboard final : public textfields::EditClipboard {
public:
    FieldClipboard(textfields::EditClipboard& desktop, textfields::EditClipboard& pasteboard, std::function<bool()> onDesktop)
        : m_desktop(desktop)
        , m_pasteboard(pasteboard)
        , m_onDesktop(std::move(onDesktop))
    {
    }
    bool hasText() override { return current().hasText(); }
    std::string text() override { return current().text(); }
    void setText(const std::string& text) override { current().setText(text); }

private:
    textfields::EditClipboard& current() { return m_onDesktop && m_onDesktop() ? m_desktop : m_pasteboard; }

    textfields::EditClipboard& m_desktop;
    textfields::EditClipboard& m_pasteboard;
    std::function<bool()> m_onDesktop;
};

// Makes a clipboard the one every field of the process uses for as long as this lives, then
// puts back the one before.
class FieldClipboardInstallation {
public:
    explicit FieldClipboardInstallation(textfields::EditClipboard& clipboard);
    ~FieldClipboardInstallation();
    FieldClipboardInstallation(const FieldClipboardInstallation&) = delete;
    FieldClipboardInstallation& operator=(const FieldClipboardInstallation&) = delete;

private:
    textfields::EditClipboard* m_saved;
};

} // namespace hostios
