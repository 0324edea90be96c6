/*
 * Reads and writes plain text through a pasteboard held by shared pointer, so a change made by one
 * general clipboard is seen by the others, while a private one keeps its text apart.
 */
#include "host_ios/app/PlatformEClipboard.h"

namespace hostios {

namespace {

// A prefix test over 8 characters: "qor:text/plain" matches too, while the shorter "qor:tex" does
// not.
bool isTextFormat(const std::string& format) { return format.compare(0, 8, "qor:text") == 0; }

} // namespace

std::shared_ptr<Pasteboard> Pasteboard::general()
{
    static std::shared_ptr<Pasteboard> pasteboard = std::make_shared<Pasteboard>();
    return pasteboard;
}

std::shared_ptr<Pasteboard> Pasteboard::withUniqueName() { return std::make_shared<Pasteboard>(); }

PlatformEClipboard::PlatformEClipboard(bool isPrivate)
    : m_private(isPrivate)
    , m_pasteboard(isPrivate ? Pasteboard::withUniqueName() : Pasteboard::general())
{
}

std::vector<std::string> PlatformEClipboard::formats() const
{
    if (m_pasteboard->string)
        return { "qor:text" };
    return {};
}

void PlatformEClipboard::clear()
{
    // A private clipboard empties its own pasteboard, not the general one.
    m_pasteboard->string = "";
}

void PlatformEClipboard::clearData(const std::string& format)
{
    if (isTextFormat(format))
        m_pasteboard->string = "";
}

std::optional<std::string> PlatformEClipboard::getString()
{
    // The handler runs before the text is read, so text it puts on the clipboard is what this call
    // returns. It stays set and runs again on the next read.
    if (m_textHandler)
        m_textHandler();
    return m_pasteboard->string;
}

void PlatformEClipboard::putString(const std::string& text) { m_pasteboard->string = text; }

void PlatformEClipboard::setHandler(const std::string& format, std::function<void()> handler)
{
    if (isTextFormat(format))
        m_textHandler = std::move(handler);
}

} // namespace hostios
