/*
 * Turns a movie's URL into something a system player can open: application URLs become the path of
 * an existing file through the caller's lookup, and a few other forms pass unchanged.
 */
#include "platform/video/MovieLocation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace platform::video {

namespace {

// Only the text is lowered, so the prefix must be given in lower case. Text that ends before the
// prefix does is no match.
bool startsWithIgnoringCase(const std::string& text, size_t from, const char* prefix)
{
    for (size_t i = 0; prefix[i]; ++i) {
        if (from + i >= text.size() || std::tolower(static_cast<unsigned char>(text[from + i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

std::optional<std::string> movieLocationOf(const std::string& url, const ApplicationFiles& files)
{
    size_t start = url.find_first_not_of(' ');
    if (start == std::string::npos)
        return std::nullopt;
    if (startsWithIgnoringCase(url, start, "app:/") || startsWithIgnoringCase(url, start, "app-storage:/")) {
        std::string applicationURL = url.substr(start);
        // The scheme in the form the application's files know it.
        size_t colon = applicationURL.find(':');
        // Only the part before the colon is lowered: "  APP:/Clip.mp4" is looked up as
        // "app:/Clip.mp4".
        std::transform(applicationURL.begin(), applicationURL.begin() + colon, applicationURL.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::optional<std::string> path = files ? files(applicationURL) : std::nullopt;
        std::error_code error;
        // The error_code form reports a file system error as false instead of throwing.
        if (!path || !std::filesystem::is_regular_file(*path, error))
            return std::nullopt;
        return path;
    }
    if (url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0 || url.rfind("file://", 0) == 0)
        return url;
    // Anything else is no URL the player can open.
    if (url.find(':') != std::string::npos || url.empty() || url[0] != '/')
        return std::nullopt;
    // Reached only by an absolute path without a colon.
    return url;
}

} // namespace platform::video
