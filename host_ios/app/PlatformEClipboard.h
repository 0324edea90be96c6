#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform clipboard under the script clipboard: plain text only, in the format
// "qor:text". The general clipboard shares the process's general pasteboard; any other
// clipboard has a pasteboard of its own.
namespace hostios {

// A pasteboard's text. The general one lives for the process.
class Pasteboard {
public:
    static std::shared_ptr<Pasteboard> general();
    static std::shared_ptr<Pasteboard> withUniqueName();
    std::optional<std::string> string;
};

class PlatformEClipboard {
public:
    explicit PlatformEClipboard(bool isPrivate);

    bool isPrivate() const { return m_private; }
    std::vector<std::string> formats() const;
    void clear();
    void clearData(const std::string& format);
    // Runs the text data handler first, when one is set.
    std::optional<std::string> getString();
    void putString(const std::string& text);
    // Only the text format takes a handler; others are ignored.
    void setHandler(const std::string& format, std::function<void()> handler);

private:
    bool m_private;
    std::shared_ptr<Pasteboard> m_pasteboard;
    std::function<void()> m_textHandler;
};

} // namespace hostios
