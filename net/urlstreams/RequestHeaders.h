#pragma once

#include "platform/http/HttpClient.h"

#include <optional>
#include <string>
#include <vector>

// The request header text the URL stream core hands the platform: the first line is the
// content type, every later line a "name: value" header. Lines end at CR, LF or NUL, and
// runs of line ends are skipped.
namespace urlstream {

using platform::http::HttpHeader;

extern const char kDefaultUserAgent[];
extern const char kRuntimeVersionHeader[]; // "x-glimt-version"
extern const char kRuntimeVersion[];       // "33,1,1,345"

struct HeaderText {
    std::string contentType;
    std::vector<HttpHeader> lines;
};

enum class HeaderSpacing {
    SkipAllSpaces, // URL loading: every space after the colon
    SkipOneSpace,  // the HTTP client: one space after the colon
};

// False when a line has an empty name or value (only with RequireValues).
enum class HeaderValues {
    AllowEmpty,
    RequireValues,
};
bool parseHeaderText(const std::string& text, HeaderSpacing, HeaderValues, HeaderText& out);

// Number of header lines after the content-type line.
size_t headerLineCount(const std::string& text);

// The method after a redirect with this status: 307 and 308 keep the method and the body;
// after the others POST becomes GET without a body and any method but GET and HEAD is
// refused; GET and HEAD stay and lose the body. False for a refusal.
bool rewriteMethodForRedirect(int status, std::string& method, std::string& body);

std::string base64(const std::string& bytes);

} // namespace urlstream
