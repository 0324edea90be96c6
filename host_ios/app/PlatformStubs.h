#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// What the host answers where the device offers little: file downloads (none: an alert for
// web addresses), a file's type from its name, the native application's menu (none), and the
// standard error stream sent to a file.
namespace hostios {

// Shows the application's error alert.
using ErrorAlert = std::function<void(const std::string& title, const std::string& message, bool fatal)>;

// The platform side of a file reference's downloads.
class FileReferencePlatformIOS {
public:
    explicit FileReferencePlatformIOS(ErrorAlert alert)
        : m_alert(std::move(alert))
    {
    }
    // Nothing is downloaded: a web address (http or https, also when it is relative to a web
    // base) shows "Download Error" / "File downloads not supported." and answers 0; any
    // other address answers -2 without an alert.
    int32_t startDownload(const std::string& baseURL, const std::string& url);

private:
    ErrorAlert m_alert;
};

// The scheme of an address ("HTTP://x" gives "http"), or empty when it has none.
std::string urlScheme(const std::string& url);

// A file's type: its name from the last '.' on, the dot included; none without a name or a dot.
std::optional<std::string> fileTypeOfName(const std::optional<std::string>& name);

// The platform object of the native application's menu: the device has no menu bar.
class PlatformApplicationMenu {
public:
    void* menu() const { return nullptr; }
    void setMenu(void*) { }
    int32_t isSupported() const { return 0; }
};

// Sends the process's standard error stream to the file, emptied first when truncate is set,
// else appended to; false (the stream unchanged) when it cannot be opened.
bool redirectStandardError(const std::string& path, bool truncate);

} // namespace hostios
