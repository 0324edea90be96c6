#pragma once

#include <functional>
#include <optional>
#include <string>

namespace platform::video {

// An application URL ("app:/", "app-storage:/") to the path of its file; none when the URL
// names no file of the application.
using ApplicationFiles = std::function<std::optional<std::string>(const std::string& url)>;

// Where the system's players find the movie a URL names: an application URL (leading spaces
// skipped, the scheme in any case) is the path of its file when that file exists; a file path,
// a "file:" URL or an HTTP or HTTPS URL is used as it is. None for anything else.
std::optional<std::string> movieLocationOf(const std::string& url, const ApplicationFiles& files);

} // namespace platform::video
