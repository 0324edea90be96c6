#pragma once

#include <string>
#include <vector>

namespace neturl {

// The longest block of request header lines a load may send.
constexpr size_t kMaxHeaderBlockBytes = 8192;

// One block of HTTP header lines, each ended by CR LF, as request and response headers travel
// through the loading layer.
class HttpHeaders {
public:
    enum class Mode {
        Lines = 0, // the text as it is
        ContentType = 1, // the text is a content type, perhaps followed by header lines
        AfterFirstLine = 2, // the text after its first line (a status or content-type line)
    };

    HttpHeaders() = default;
    // A null or empty text, or an unknown mode, gives an empty block; a text that does not end
    // with CR or LF gets CR LF.
    HttpHeaders(const char* text, int mode);
    virtual ~HttpHeaders() = default;
    HttpHeaders(const HttpHeaders&) = default;
    HttpHeaders& operator=(const HttpHeaders&) = default;

    bool hasHeaders() const { return !m_text.empty(); }
    const std::string& text() const { return m_text; }

    // Appends the value of every line named so (any letter case), joined by ", " (also before
    // the first one when out was not empty); true when out is not empty afterwards.
    bool getHeader(const char* name, std::string& out) const;
    // The names in block order; false (and nothing) when the last line has no colon.
    bool getHeaderNames(std::vector<std::string>& names) const;

    // Whether every line of the block is a header a page may send without permission: Accept,
    // Accept-Language, Content-Language, or a Content-Type of a form, multipart form or plain
    // text. multipart is set for a multipart Content-Type: its body must then be checked.
    static bool isSimpleRequest(const HttpHeaders& block, bool& multipart);

private:
    std::string m_text;
};

} // namespace neturl
