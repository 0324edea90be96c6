/*
 * Turns URL text into a record of kind, authority, host, ports and path, and joins references to a
 * base. resolve() and setFromPath() settle the text in url first and then run parse(), which works
 * from url and the kind already set. The order inside resolve() matters: the base's kind is taken
 * over, the text joined, a numeric host rewritten, and only then are the pieces cut from the
 * result. Wrappers and schemes are found as offsets into url, so a wrapper stays in the stored
 * text while the pieces leave it out.
 */
#include "net/url/UrlResolution.h"

#include "foundation/text/PlatformText.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"
#include "net/url/security/IPAddress.h"

#include <climits>
#include <cstring>

namespace neturl {

namespace {

constexpr int kSystemEncoding = 6;

bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The white space the scheme tests skip: tab, line feed, carriage return and space.
size_t skipSchemeSpace(const std::string& text, size_t i)
{
    while (i < text.size() && (text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == ' '))
        ++i;
    return i;
}

// A port of -1, meaning none written, passes through unchanged. Larger values are cut at
// INT32_MAX, because a plain cast could turn a huge number into a negative one that reads as no
// port.
int32_t clampPort(int64_t port)
{
    return port > INT32_MAX ? INT32_MAX : int32_t(port);
}

// The wrappers that only announce how a URL is used: they are read over, repeatedly; a
// "blob:" wrapper is taken off once none of the others is left, and allows percent-encoded
// scheme forms.
size_t stripWrappers(const std::string& text, bool& sawBlob)
{
    static const char* const wrappers[] = { "pcast:", "feed:", "jar:", "mhtml:" };
    size_t position = 0;
    sawBlob = false;
    for (;;) {
        size_t start = skipURLWhiteSpace(text, position);
        bool removed = false;
        for (const char* wrapper : wrappers) {
            if (startsWithNoCase(text, start, wrapper)) {
                position = start + std::strlen(wrapper);
                removed = true;
                break;
            }
        }
        if (removed)
            continue;
        if (startsWithNoCase(text, start, "blob:")) {
            position = start + 5;
            sawBlob = true;
            continue;
        }
        return position;
    }
}

// The path of a "file://" URL from the text after the slashes: any host dropped, one leading
// "/" dropped unless a second follows, escapes decoded, the first "|" taken as a drive colon
// and every "/" turned into the colon that separates local path segments.
std::string fileURLPath(const std::string& text, size_t start)
{
    size_t from = start;
    size_t i = start;
    bool hasHost = true;
    // A colon before the first "/" normally marks a drive, not a host. Inside brackets it belongs
    // to an IPv6 address, so it doesn't end the scan there, but the text before the "/" must then
    // end with "]".
    bool bracketed = i < text.size() && text[i] == '[';
    while (i < text.size() && text[i] != '/') {
        char c = text[i];
        if (c == '\\' || c == '|' || (c == ':' && !bracketed)) {
            hasHost = false;
            break;
        }
        ++i;
    }
    if (hasHost && bracketed && !(i > start && text[i - 1] == ']'))
        hasHost = false;
    // A host is dropped only when a "/" follows it: "server/dir/f%20x" gives "dir:f x", while
    // "name" alone is kept whole as the path.
    if (hasHost && i < text.size() && text[i] == '/')
        from = i;
    if (from < text.size() && text[from] == '/' && !(from + 1 < text.size() && text[from + 1] == '/'))
        ++from;
    std::string path;
    bool barSeen = false;
    for (size_t j = from; j < text.size(); ++j) {
        char c = text[j];
        if (c == '|' && !barSeen) {
            barSeen = true;
            path += ':';
        } else if (c == '%') {
            // A "%" without two hex digits after it ends the path at that point: "a%zz/b" gives
            // "a".
            if (j + 2 >= text.size() || foundation::hexDigitValue(text[j + 1]) < 0 || foundation::hexDigitValue(text[j + 2]) < 0)
                break;
            // The decoded byte is added as it is, so "%2F" becomes a "/" inside a segment and not
            // the ":" that a plain "/" turns into.
            path += char(foundation::hexDigitValue(text[j + 1]) * 16 + foundation::hexDigitValue(text[j + 2]));
            j += 2;
        } else if (c == '/') {
            path += ':';
        } else {
            path += c;
        }
    }
    return path;
}

std::string convertText(const std::string& text, bool toUTF8)
{
    char* converted = toUTF8 ? foundation::platformToUTF8(text.c_str(), kSystemEncoding, false)
                             : foundation::utf8ToPlatform(text.c_str(), false);
    // A null result becomes an empty string. The text is copied before the buffer is released.
    std::string out = converted ? converted : "";
    grumel::systemFreeIfAny(converted);
    return out;
}

bool hasHighBytes(const std::string& text)
{
    for (char c : text) {
        // Plain char may be signed, and a byte of 0x80 or above would then compare as negative and
        // be missed without the cast.
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

} // namespace

bool isURLWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

size_t skipURLWhiteSpace(const std::string& text, size_t position)
{
    while (position < text.size() && isURLWhiteSpace(text[position]))
        ++position;
    return position;
}

bool startsWithNoCase(const std::string& text, size_t position, const char* prefix)
{
    size_t length = std::strlen(prefix);
    // The position is checked first, since the unsigned subtraction would wrap if it lay past the
    // end of the text.
    if (position > text.size() || text.size() - position < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (char(foundation::asciiToLower(text[position + i])) != char(foundation::asciiToLower(prefix[i])))
            return false;
    }
    return true;
}

bool equalsNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (foundation::asciiToLower(a[i]) != foundation::asciiToLower(b[i]))
            return false;
    }
    return true;
}

bool startsWithAfterSpace(const std::string& text, const char* prefix)
{
    return startsWithNoCase(text, skipURLWhiteSpace(text), prefix);
}

void UrlResolution::clear()
{
    url.clear();
    authority.clear();
    host.clear();
    path.clear();
    port = 80;
    hostPort = 80;
    kind = UrlKind::File;
    converted = false;
}

void UrlResolution::resolve(const std::string& text, const UrlResolution* base, bool join)
{
    clear();
    if (base) {
        kind = base->kind;
        url = join ? joinURL(base->url, base->baseIsHierarchical(), text) : text;
    } else {
        url = text;
    }
    // This rewrites url, so it has to run before parse() cuts the pieces out of it.
    normaliseNumericHost();
    parse();
}

bool UrlResolution::baseIsHierarchical() const
{
    // parse() empties the authority of app and app-storage URLs, so those records count as not
    // hierarchical and joinURL() removes no segments for "../".
    if (kind != UrlKind::File)
        return !authority.empty();
    size_t start = skipURLWhiteSpace(url);
    if (startsWithNoCase(url, start, "file://"))
        return true;
    if (url.size() >= 2 && isLetter(url[0]) && (url[1] == ':' || url[1] == '|'))
        return true;
    return url.size() >= 2 && url[0] == '\\' && url[1] == '\\';
}

// Leaves kind alone when no scheme is recognised, which is how a kind taken from a base survives.
// It doesn't reset host either, so callers run clear() before it.
void UrlResolution::parse()
{
    authority.clear();
    path.clear();
    port = 80;
    hostPort = 80;
    bool sawBlob = false;
    size_t position = stripWrappers(url, sawBlob);

    size_t afterSpace = skipURLWhiteSpace(url, position);
    // File URLs are settled here and return early, so they keep port 80 and never reach the
    // network share test at the end.
    if (startsWithNoCase(url, afterSpace, "file://")) {
        kind = UrlKind::File;
        path = fileURLPath(url, afterSpace + 7);
        return;
    }

    position = skipSchemeSpace(url, position);
    size_t rest;
    if (startsWithNoCase(url, position, "http:") || (sawBlob && startsWithNoCase(url, position, "http%3a"))) {
        kind = UrlKind::Http;
        // The colon may be written as three characters in a blob URL, so the scheme takes 5
        // characters as "http:" and 7 as "http%3a".
        rest = position + (url[position + 4] == ':' ? 5 : 7);
    } else if (startsWithNoCase(url, position, "https:") || (sawBlob && startsWithNoCase(url, position, "https%3a"))) {
        kind = UrlKind::Http;
        port = hostPort = 443;
        rest = position + (url[position + 5] == ':' ? 6 : 8);
    } else if (startsWithNoCase(url, position, "rtmp:") || startsWithNoCase(url, position, "rtmpt:")
        || startsWithNoCase(url, position, "rtmps:") || startsWithNoCase(url, position, "rtmfp:")) {
        kind = UrlKind::Rtmp;
        port = hostPort = -1;
        // The rtmp schemes differ in length, so the rest is found from the colon.
        rest = url.find(':', position) + 1;
    } else if (startsWithNoCase(url, position, "app:/")) {
        kind = UrlKind::App;
        port = -1;
        rest = position + 5;
    } else if (startsWithNoCase(url, position, "app-storage:/")) {
        kind = UrlKind::AppStorage;
        port = -1;
        rest = position + 13;
    } else if (startsWithNoCase(url, position, "ad://")) {
        kind = UrlKind::Ad;
        port = -1;
        rest = position + 5;
    } else if (startsWithNoCase(url, position, "ftp:")) {
        kind = UrlKind::Ftp;
        rest = position + 4;
    } else {
        // Text without a known scheme becomes the path, and the npos mark skips the reading of
        // host and port below.
        path = url.substr(position);
        rest = std::string::npos;
    }

    if (rest != std::string::npos) {
        if (kind == UrlKind::Http || kind == UrlKind::Ftp || kind == UrlKind::Rtmp) {
            for (int slashes = 0; slashes < 2 && rest < url.size() && url[rest] == '/'; ++slashes)
                ++rest;
        }
        if (kind == UrlKind::Http || kind == UrlKind::Ftp) {
            // User information ends at an "@" with something after it, before any "/" or "#"
            // and with no "?" before it.
            size_t hostStart = rest;
            size_t at = url.find('@', rest);
            if (at != std::string::npos && at + 1 < url.size()) {
                size_t stop = url.find_first_of("/#?", rest);
                if (stop == std::string::npos || stop > at)
                    hostStart = at + 1;
            }
            int64_t written = -1;
            if (splitHostPort(url, hostStart, host, written) == std::string::npos)
                host.clear();
            // With no port written this stores -1, replacing the default set above; connectPort()
            // relies on that to tell a written port from a missing one.
            hostPort = clampPort(written);
        }
        bool appWithHost = (kind == UrlKind::App || kind == UrlKind::AppStorage) && rest < url.size() && url[rest] == '/';
        if (kind == UrlKind::Http || kind == UrlKind::Ftp || kind == UrlKind::Rtmp || kind == UrlKind::Ad || appWithHost) {
            size_t readFrom = appWithHost ? rest + 1 : rest;
            int64_t written = -1;
            size_t stop = splitHostPort(url, readFrom, authority, written);
            if (stop == std::string::npos) {
                authority.clear();
                path = url.substr(rest);
            } else {
                if (written >= 0)
                    port = clampPort(written);
                path = url.substr(stop);
            }
        }
        if (kind == UrlKind::App || kind == UrlKind::AppStorage) {
            if (!appWithHost) {
                path = url.substr(rest);
            } else if (!authority.empty() && authority != "localhost") {
                path = url.substr(rest + 1);
            } else if (!path.empty() && path[0] == '/') {
                path.erase(0, 1);
            }
            authority.clear();
        }
    }

    if (kind == UrlKind::Http)
        return;
    // A path that starts with two separators names a server: one outside the private networks
    // makes the URL a network share.
    if (path.size() < 2 || !isSeparator(path[0]) || !isSeparator(path[1]))
        return;
    size_t start = 2;
    while (start < path.size() && isSeparator(path[start]))
        ++start;
    size_t end = start;
    while (end < path.size() && !isSeparator(path[end]))
        ++end;
    std::string server = path.substr(start, end - start);
    bool notOnlyDots = false;
    bool hasDot = false;
    bool allDigits = !server.empty();
    for (char c : server) {
        if (c != '.')
            notOnlyDots = true;
        else
            hasDot = true;
        if (c < '0' || c > '9')
            allDigits = false;
    }
    // An ordinary name needs a dot to count as an outside server, so "\\files.example.com\x"
    // becomes a share and "\\server\x" doesn't. A name of digits alone passes too, as an address
    // can be written as a single number. An empty name or one made of dots is refused.
    if (!notOnlyDots || !(hasDot || allDigits))
        return;
    IPAddress address;
    if (parseNumericHost(server, address) && address.isPrivate())
        return;
    kind = UrlKind::NetworkShare;
    authority = server;
    path = path.substr(end);
}

void UrlResolution::normaliseNumericHost()
{
    static const char* const schemes[] = { "http://", "https://", "ftp://", "xmlsocket://" };
    size_t start = skipURLWhiteSpace(url);
    for (const char* scheme : schemes) {
        if (!startsWithNoCase(url, start, scheme))
            continue;
        size_t hostStart = start + std::strlen(scheme);
        std::string hostText;
        int64_t written = -1;
        size_t stop = splitHostPort(url, hostStart, hostText, written);
        IPAddress address;
        if (stop == std::string::npos || !parseNumericHost(hostText, address))
            return;
        // The scheme comes from the table and not from the text, so the rebuilt URL has it in
        // lower case and without leading white space.
        std::string rebuilt = scheme;
        rebuilt += address.toString();
        // A port above 65535 is left out of the rebuilt text. As the remainder is copied from
        // stop, after the port, parse() then sees a URL with no port.
        if (written >= 0 && written < 65536) {
            rebuilt += ':';
            rebuilt += std::to_string(written);
        }
        rebuilt += url.substr(stop);
        url = std::move(rebuilt);
        return;
    }
}

void UrlResolution::setFromPath(const std::string& text, int multiByteMode, bool keepEscapes)
{
    static const char* const unchanged[] = { "app:/", "http://", "https://", "ftp://", "file://", "mk:@MSITStore:",
        "Ms-its:", "mhtml:", "wmhtml:", "vnd.ms.wmhtml:", "etc:", "ms-help:", "hcp:", "msencdata:" };
    clear();
    // The multi-byte modes keep lead and trail bytes together; every byte of 0x80 and above is
    // copied anyway, and this system has no double-byte code page whose trail bytes are ASCII.
    (void)multiByteMode;
    for (const char* prefix : unchanged) {
        if (startsWithAfterSpace(text, prefix)) {
            url = text;
            parse();
            return;
        }
    }
    // A path with neither a colon nor a leading backslash goes in as it is, without escapes.
    if (text.find(':') == std::string::npos && !(text.size() > 0 && text[0] == '\\')) {
        url = "file://" + text;
        parse();
        return;
    }
    url = "file:///";
    size_t from = 0;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        size_t end = text.find_first_of("/\\", 2);
        std::string server = text.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        IPAddress address;
        // An IPv6 server name is copied whole, because the loop below would turn its colons into
        // "/". For other names only the first backslash is skipped, and the second is written as
        // "%5C".
        if (address.parse(server, false) && address.family() == IPAddress::IPv6) {
            url += server;
            from = end == std::string::npos ? text.size() : end;
        } else {
            from = 1;
        }
    }
    static const char hex[] = "0123456789ABCDEF";
    for (size_t i = from; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            url += '/';
        } else if (c == '.' || (c >= '0' && c <= '9') || isLetter(char(c)) || c >= 0x80
            || (keepEscapes && (c == '%' || c == '=' || c == '?'))) {
            url += char(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    parse();
}

const std::string& UrlResolution::getHost() const
{
    return (kind == UrlKind::Http || kind == UrlKind::Ftp) ? host : authority;
}

int32_t UrlResolution::connectPort() const
{
    if (kind != UrlKind::Http && kind != UrlKind::Ftp)
        return port;
    if (hostPort >= 0)
        return hostPort;
    // The Http kind covers both http and https, so the scheme is read again from url, with the
    // same wrapper and blob rules as in parse().
    bool sawBlob = false;
    size_t start = skipSchemeSpace(url, stripWrappers(url, sawBlob));
    bool secure = startsWithNoCase(url, start, "https:") || (sawBlob && startsWithNoCase(url, start, "https%3a"));
    return secure ? 443 : 80;
}

void UrlResolution::toUTF8(bool recordChange)
{
    for (std::string* part : { &url, &authority, &path }) {
        if (!hasHighBytes(*part))
            continue;
        *part = convertText(*part, true);
        // A conversion that gives nothing leaves the part empty and doesn't set the flag.
        if (recordChange && !part->empty())
            converted = true;
    }
}

void UrlResolution::toPlatformEncoding(bool recordChange)
{
    for (std::string* part : { &url, &authority, &path }) {
        if (!hasHighBytes(*part))
            continue;
        *part = convertText(*part, false);
        if (recordChange && !part->empty())
            converted = true;
    }
}

std::string joinURL(const std::string& base, bool baseIsHierarchical, const std::string& reference)
{
    auto beginsWithTwoSeparators = [](const std::string& text) {
        return text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1]);
    };
    if (beginsWithTwoSeparators(reference) && !startsWithAfterSpace(base, "file:")) {
        size_t i = 0;
        while (i < base.size()
            && (isLetter(base[i]) || (base[i] >= '0' && base[i] <= '9') || base[i] == '+' || base[i] == '-'
                || base[i] == '.'))
            ++i;
        if (i > 0 && i < base.size() && base[i] == ':')
            return base.substr(0, i + 1) + reference;
    }
    if (reference.size() >= 2 && reference[0] == '\\' && reference[1] == '\\')
        return reference;
    size_t stop = reference.find_first_of("/?:");
    if (stop != std::string::npos && reference[stop] == ':')
        return reference;

    std::string joined = base;
    size_t pathStart = 0;
    size_t slashes = joined.find("//");
    if (slashes != std::string::npos) {
        size_t slash = joined.find('/', slashes + 2);
        if (slash == std::string::npos) {
            joined += '/';
            slash = joined.size() - 1;
        }
        pathStart = slash + 1;
    }

    size_t referenceStart = 0;
    if (!reference.empty() && reference[0] == '/') {
        joined.resize(pathStart);
        // The base kept its own "/" at the end, so the one of the reference is skipped. With an
        // offset of 0 the base is now empty and the reference keeps its slash.
        if (pathStart != 0)
            referenceStart = 1;
    } else {
        size_t query = joined.find('?');
        if (query != std::string::npos)
            joined.resize(query);
        if (baseIsHierarchical) {
            // Cuts after the last "/" before searchEnd, but never below pathStart. The test for 0
            // keeps searchEnd - 1 from wrapping.
            auto cutLastSegment = [&](size_t searchEnd) {
                size_t slash = searchEnd == 0 ? std::string::npos : joined.rfind('/', searchEnd - 1);
                if (slash == std::string::npos || slash + 1 < pathStart)
                    joined.resize(std::min(pathStart, joined.size()));
                else
                    joined.resize(slash + 1);
            };
            if (joined.size() > pathStart)
                cutLastSegment(joined.size());
            while (reference.compare(referenceStart, 3, "../") == 0) {
                referenceStart += 3;
                // The base now ends with "/": the segment before it goes.
                if (joined.size() > pathStart)
                    cutLastSegment(joined.size() - 1);
            }
        }
    }
    // A base that isn't hierarchical keeps its last segment: "app:/dir" and "a.swf" give
    // "app:/dir/a.swf". The emptiness and length tests must come before the calls to back(), which
    // need a character to read.
    if (!baseIsHierarchical && !joined.empty() && referenceStart < reference.size() && joined.back() != '/'
        && reference.back() != '/')
        joined += '/';
    joined.append(reference, referenceStart, std::string::npos);
    return joined;
}

} // namespace neturl
