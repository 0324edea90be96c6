#pragma once

#include <cstdint>
#include <string>

namespace neturl {

// The scheme kinds of URL records.
enum class UrlKind : int32_t {
    Http = 0, // http: and https:
    Ftp = 1,
    File = 2, // file: and anything not recognised
    Rtmp = 3, // rtmp:, rtmpt:, rtmps:, rtmfp:
    NetworkShare = 4, // a path naming a server outside the private networks
    App = 5, // app:/
    AppStorage = 6, // app-storage:/
    Ad = 7, // ad://
};

// Every URL the runtime loads, compares or reports: the text and the pieces the security
// layer and the loaders read. Parsing never fails: text that names no known scheme becomes a
// record of the File kind (or of the base's kind when resolved against one) with the text as
// its path. All prefix tests ignore ASCII case. The text is 8-bit: UTF-8 or the system code
// page as the caller decides (toUTF8 and toPlatformEncoding convert between them).
class UrlResolution {
public:
    UrlResolution() { clear(); }
    UrlResolution(const std::string& text, const UrlResolution* base = nullptr, bool join = false)
    {
        resolve(text, base, join);
    }

    // Empty strings, both ports 80, the File kind, not converted.
    void clear();
    // The text, read against the base's URL when join is set (the base's kind is taken first,
    // so an unrecognised reference keeps it); a numeric host is written in canonical form.
    void resolve(const std::string& text, const UrlResolution* base, bool join);
    // A platform path (or URL text) as a URL: "file://" URLs for paths, each byte outside
    // letters, digits and "." written as a percent escape (":" becomes "/"). With keepEscapes
    // "%", "=" and "?" stay as they are.
    void setFromPath(const std::string& path, int multiByteMode, bool keepEscapes);

    // The name the security layer compares: host for http and ftp, else the authority.
    const std::string& getHost() const;
    // A URL with a server, or an absolute local path ("file://", a drive letter, a network
    // path of two backslashes): one that "../" steps climb.
    bool isHierarchical() const { return baseIsHierarchical(); }
    // The port a connection to the URL goes to: the one written after any user information,
    // else the scheme's default (443 for https, 80 otherwise); -1 when the kind has none.
    int32_t connectPort() const;

    // url, authority and path from the system code page to UTF-8, or back.
    void toUTF8(bool recordChange);
    void toPlatformEncoding(bool recordChange);

    std::string url;
    // The text after the scheme's slashes up to ":" or "/" (user information included); the
    // server of a network share; empty for file, app and app-storage URLs.
    std::string authority;
    // The host after any user information (http and ftp only).
    std::string host;
    // What follows host and port, query and fragment included; the colon-separated local path
    // of a file URL.
    std::string path;
    // The port written, else 80 (443 for https); -1 for rtmp, app, app-storage and ad URLs
    // without one.
    int32_t port { 80 };
    // The port written after the user information, -1 when none (http and ftp).
    int32_t hostPort { 80 };
    UrlKind kind { UrlKind::File };
    bool converted { false };

private:
    void parse();
    bool baseIsHierarchical() const;
    void normaliseNumericHost();
};

// The joined text of a reference read against a base URL (the base's record says whether it
// is hierarchical): "../" steps remove segments of a hierarchical base; a reference with a
// scheme or starting with two backslashes stands alone.
std::string joinURL(const std::string& base, bool baseIsHierarchical, const std::string& reference);

// True for space, tab, line feed, vertical tab, form feed and carriage return.
bool isURLWhiteSpace(char c);
// The position after leading white space.
size_t skipURLWhiteSpace(const std::string& text, size_t position = 0);
// Whether text at position starts with the prefix, ignoring ASCII case.
bool startsWithNoCase(const std::string& text, size_t position, const char* prefix);
// Whether two texts are equal, ignoring ASCII case.
bool equalsNoCase(const std::string& a, const std::string& b);
// Whether text starts with the prefix after its leading white space.
bool startsWithAfterSpace(const std::string& text, const char* prefix);

} // namespace neturl
