#include "net/url/UrlFunctions.h"

#include "foundation/text/TextUtils.h"
#include "net/url/Patterns.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace neturl {

namespace {

// The length of a dot written at position (".", %2e, %u002e or %c0%ae), or 0.
size_t dotAt(const std::string& text, size_t i)
{
    if (i >= text.size())
        return 0;
    if (text[i] == '.')
        return 1;
    if (startsWithNoCase(text, i, "%2e"))
        return 3;
    if (startsWithNoCase(text, i, "%u002e"))
        return 6;
    if (startsWithNoCase(text, i, "%c0%ae"))
        return 6;
    return 0;
}

// The length of a segment separator at position ("/", "\\", %2f or %5c), or 0.
size_t separatorAt(const std::string& text, size_t i)
{
    if (i >= text.size())
        return 0;
    if (text[i] == '/' || text[i] == '\\')
        return 1;
    if (startsWithNoCase(text, i, "%2f") || startsWithNoCase(text, i, "%5c"))
        return 3;
    return 0;
}

// The length of a dot written plainly or as %2e at position, or 0.
size_t plainDotAt(const std::string& text, size_t i)
{
    if (i < text.size() && text[i] == '.')
        return 1;
    return startsWithNoCase(text, i, "%2e") ? 3 : 0;
}

} // namespace

bool isNetworkURL(const std::string& url)
{
    return startsWithAfterSpace(url, "http://") || startsWithAfterSpace(url, "https://")
        || startsWithAfterSpace(url, "ftp://") || startsWithAfterSpace(url, "rtmp://");
}

bool isScriptLikeURL(const std::string& url)
{
    static const char* const wrappers[] = { "pcast:", "feed:", "jar:", "mhtml:", "blob:" };
    size_t position = 0;
    for (bool removed = true; removed;) {
        removed = false;
        size_t start = skipURLWhiteSpace(url, position);
        for (const char* wrapper : wrappers) {
            if (startsWithNoCase(url, start, wrapper)) {
                position = start + std::strlen(wrapper);
                removed = true;
                break;
            }
        }
    }
    size_t colon = url.find(':', position);
    if (colon == std::string::npos)
        return false;
    std::string scheme;
    for (size_t i = position; i < colon; ++i) {
        char c = char(foundation::asciiToLower(url[i]));
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            scheme += c;
    }
    if (scheme.size() > 5 && scheme.compare(scheme.size() - 6, 6, "script") == 0)
        return true;
    return scheme.rfind("data", 0) == 0 || scheme.rfind("vqcommand", 0) == 0;
}

bool isSameWindowTarget(const std::string& window)
{
    return window.empty() || equalsNoCase(window, "_self") || equalsNoCase(window, "_parent")
        || equalsNoCase(window, "_top");
}

bool isPortAllowed(int32_t port, UrlKind kind)
{
    static const int32_t refused[] = { 1, 7, 9, 11, 13, 15, 17, 19, 20, 21, 22, 23, 25, 37, 42, 43, 53, 77, 79, 87,
        95, 101, 102, 103, 104, 109, 110, 111, 113, 115, 117, 119, 123, 135, 139, 143, 179, 389, 465, 512, 513, 514,
        515, 526, 530, 531, 532, 540, 556, 563, 587, 601, 636, 993, 995, 2049, 4045, 6000 };
    if (kind != UrlKind::Http && kind != UrlKind::Ftp)
        return true;
    if (kind == UrlKind::Ftp && (port == 20 || port == 21))
        return true;
    return std::find(std::begin(refused), std::end(refused), port) == std::end(refused);
}

std::string decodeURLText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && foundation::hexDigitValue(text[i + 1]) >= 0 && foundation::hexDigitValue(text[i + 2]) >= 0) {
            out += char(foundation::hexDigitValue(text[i + 1]) * 16 + foundation::hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

bool urlsDiffer(const std::string& a, const std::string& b)
{
    auto comparable = [](const std::string& url) {
        std::string decoded = decodeURLText(url);
        if (!decoded.empty() && decoded.back() == '/')
            decoded.pop_back();
        std::string stripped;
        stripDefaultPort(decoded, stripped);
        return stripped;
    };
    return !equalsNoCase(comparable(a), comparable(b));
}

bool removeDotSegments(const std::string& url, std::string& out)
{
    out.clear();
    size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    size_t restStart = schemeEnd + 3;
    // Segments keep their own "/"; a "?" ends the cutting and stays with the last segment.
    std::vector<std::string> segments;
    size_t position = restStart;
    while (position < url.size()) {
        if (segments.size() >= 99)
            return false;
        size_t slash = url.find_first_of("/?", position);
        if (slash == std::string::npos || url[slash] == '?') {
            segments.push_back(url.substr(position));
            break;
        }
        segments.push_back(url.substr(position, slash + 1 - position));
        position = slash + 1;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < segments.size(); ++i) {
        const std::string& segment = segments[i];
        std::string bare = segment;
        if (!bare.empty() && bare.back() == '/')
            bare.pop_back();
        bool dotDot = false;
        if (i > 0) {
            size_t first = plainDotAt(bare, 0);
            size_t second = first ? plainDotAt(bare, first) : 0;
            dotDot = second && first + second == bare.size();
        }
        if (!dotDot) {
            kept.push_back(segment);
            continue;
        }
        if (kept.size() <= 1)
            return false;
        kept.pop_back();
    }
    out = url.substr(0, restStart);
    for (const std::string& segment : kept)
        out += segment;
    return true;
}

void decodeDotsAndSlashes(const std::string& text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (startsWithNoCase(text, i, "%2e")) {
            out += '.';
            i += 2;
        } else if (startsWithNoCase(text, i, "%2f")) {
            out += '/';
            i += 2;
        } else {
            out += text[i];
        }
    }
}

bool hasDotDotSegment(const std::string& url, bool strict)
{
    int depth = 0;
    size_t i = 0;
    while (i <= url.size()) {
        // One segment: dots counted, anything else noted, up to a separator or the end.
        size_t dots = 0;
        bool other = false;
        bool queryEnds = false;
        while (i < url.size()) {
            if (separatorAt(url, i))
                break;
            if (strict && url[i] == '?') {
                queryEnds = true;
                break;
            }
            if (size_t dot = dotAt(url, i)) {
                ++dots;
                i += dot;
                continue;
            }
            other = true;
            ++i;
        }
        if (!other && dots == 2) {
            if (strict || depth < 2)
                return true;
            --depth;
        } else if (other || dots > 2) {
            ++depth;
        }
        if (queryEnds || i >= url.size())
            return false;
        i += separatorAt(url, i);
    }
    return false;
}

void stripDefaultPort(const std::string& url, std::string& out)
{
    UrlResolution record(url);
    if (startsWithNoCase(url, 0, "http:") && record.port == 80 && url.find(":80") != std::string::npos) {
        out = "http://" + record.authority + record.path;
        return;
    }
    if (startsWithNoCase(url, 0, "https:") && record.port == 443 && url.find(":443") != std::string::npos) {
        out = "https://" + record.authority + record.path;
        return;
    }
    out = url;
}

bool hasNonAsciiPath(const std::string& url)
{
    for (char c : url) {
        if (c == '?')
            return false;
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    }
    return false;
}

void canonicalFileURL(const std::string& url, std::string& out)
{
    std::string text = url.substr(0, url.find('?'));
    text = text.substr(0, text.find('#'));
    std::string prefix;
    size_t restStart = 0;
    bool drive = text.size() >= 2 && ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))
        && (text[1] == ':' || text[1] == '|');
    if (drive) {
        restStart = 0;
    } else if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        prefix = "\\\\";
        restStart = 2;
    } else {
        std::replace(text.begin(), text.end(), '\\', '/');
        for (const char* candidate : { "file:////", "file:///", "file://" }) {
            if (startsWithNoCase(text, 0, candidate)) {
                prefix = candidate;
                break;
            }
        }
        if (prefix.empty()) {
            size_t scheme = text.find("://");
            if (scheme != std::string::npos)
                prefix = text.substr(0, scheme + 3);
        }
        restStart = prefix.size();
    }
    out.clear();
    for (char c : prefix)
        out += char(foundation::asciiToLower(c));
    bool lastWasSeparator = false;
    for (size_t i = restStart; i < text.size(); ++i) {
        char c = text[i];
        if (startsWithNoCase(text, i, "%2f")) {
            c = '/';
            i += 2;
        } else if (startsWithNoCase(text, i, "%5c")) {
            c = '\\';
            i += 2;
        }
        bool separator = c == '/' || c == '\\';
        if (separator && lastWasSeparator)
            continue;
        lastWasSeparator = separator;
        out += c;
    }
}

bool getServerRootURL(const UrlResolution& url, UrlResolution& out)
{
    if (url.kind != UrlKind::Http)
        return false;
    PatternMatch match;
    if (patternMatch(url.url.data(), url.url.size(), R"( ^ [A-Za-z0-9]+ :// [^/?#]+ )", "x", match) <= 0)
        return false;
    out.resolve(match.groups[0] + "/", nullptr, false);
    return true;
}

std::string escapeSpacesTrimmed(const std::string& text)
{
    auto trimmed = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    size_t start = 0;
    size_t end = text.size();
    while (start < end && trimmed(text[start]))
        ++start;
    while (end > start && trimmed(text[end - 1]))
        --end;
    std::string out;
    for (size_t i = start; i < end; ++i) {
        if (text[i] == ' ')
            out += "%20";
        else
            out += text[i];
    }
    return out;
}

bool fileURLToPath(const PlatformPathMapper& mapper, const std::string& url, std::string& out, bool lowerCase, bool decode)
{
    out.clear();
    if (url.empty())
        return false;
    std::string text = url;
    if (lowerCase)
        std::transform(text.begin(), text.end(), text.begin(), [](char c) { return char(foundation::asciiToLower(c)); });
    if (startsWithNoCase(text, 0, "file://")) {
        size_t slash = text.find('/', 7);
        std::string path = slash == std::string::npos ? std::string() : text.substr(slash);
        if (decode) {
            for (size_t i = 0; i < path.size(); ++i) {
                if (path[i] == '%' && i + 2 < path.size() && foundation::hexDigitValue(path[i + 1]) >= 0 && foundation::hexDigitValue(path[i + 2]) >= 0) {
                    out += char(foundation::hexDigitValue(path[i + 1]) * 16 + foundation::hexDigitValue(path[i + 2]));
                    i += 2;
                } else {
                    out += path[i];
                }
            }
        } else {
            out = path;
        }
    } else if (!(mapper && mapper(url, out))) {
        out = text;
    } else if (lowerCase) {
        std::transform(out.begin(), out.end(), out.begin(), [](char c) { return char(foundation::asciiToLower(c)); });
    }
    if (!out.empty() && out.back() == '/')
        out.pop_back();
    return true;
}

bool mayCarryReferrer(const std::string& target, const std::string& referrer)
{
    bool localReferrer = startsWithAfterSpace(referrer, "file:") || startsWithAfterSpace(referrer, "app:")
        || startsWithAfterSpace(referrer, "app-storage:");
    if (localReferrer && isNetworkURL(target))
        return false;
    if (!startsWithAfterSpace(target, "https:") && !startsWithAfterSpace(referrer, "https:"))
        return true;
    return startsWithAfterSpace(referrer, "http:") || startsWithAfterSpace(referrer, "app:")
        || startsWithAfterSpace(referrer, "app-storage:");
}

} // namespace neturl
