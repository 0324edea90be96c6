#include "host_ios/app/PlatformStubs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace hostios {

std::string urlScheme(const std::string& url)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return std::string();
    std::string scheme = url.substr(0, colon);
    bool valid = std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '+' || c == '-' || c == '.';
    });
    if (!valid)
        return std::string();
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme;
}

int32_t FileReferencePlatformIOS::startDownload(const std::string& baseURL, const std::string& url)
{
    // A relative address takes its base's scheme.
    std::string scheme = urlScheme(url);
    if (scheme.empty())
        scheme = urlScheme(baseURL);
    if (scheme != "http" && scheme != "https")
        return -2;
    if (m_alert)
        m_alert("Download Error", "File downloads not supported.", false);
    return 0;
}

std::optional<std::string> fileTypeOfName(const std::optional<std::string>& name)
{
    if (!name)
        return std::nullopt;
    size_t dot = name->rfind('.');
    if (dot == std::string::npos)
        return std::nullopt;
    return name->substr(dot);
}

bool redirectStandardError(const std::string& path, bool truncate)
{
    // The file is opened before the stream is touched: a file that cannot be opened leaves the
    // stream as it was (reopening the stream in place would close it for good).
    int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0644);
    if (descriptor < 0)
        return false;
    std::fflush(stderr);
    bool moved = dup2(descriptor, fileno(stderr)) >= 0;
    close(descriptor);
    return moved;
}

} // namespace hostios
