/*
 * Turns path strings into lists of parts and back, and decides which flags and protected root the
 * resulting file keeps. splitPath feeds normalizePath, whose absolute form the prefix test and the
 * parent test depend on. resolveComponents and canonicalizedInfo compare a new path with the old
 * root and hand the result to makeFileInfo. The root is stored only as a length, so it has meaning
 * only together with the path it was measured on. The URL functions work on text alone and touch
 * no flags.
 */
#include "storage/files/FilePaths.h"

#include "platform/FileSystem.h"

#include <cctype>
#include <string_view>

namespace storage {

namespace {

// Applies one part to the list: "" and "." do nothing, ".." removes the last part while the
// list is longer than floor.
void applyPart(std::vector<std::string>& parts, const std::string& part, size_t floor)
{
    if (part.empty() || part == ".")
        return;
    if (part == "..") {
        if (parts.size() > floor)
            parts.pop_back();
        return;
    }
    parts.push_back(part);
}

// The prefix must be given in lower case, since only the text is lowered. A text shorter than the
// prefix does not match.
bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

std::string lowerCase(std::string text)
{
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace

// Empty parts are kept: "/a/b" gives "", "a", "b", and an empty path gives one empty part.
// normalizePath drops them, while relativePath counts the leading one.
std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t slash = path.find('/', start);
        parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos)
            return parts;
        start = slash + 1;
    }
}

std::string normalizePath(const std::string& path, const std::vector<std::string>& components, bool stayBelow)
{
    std::vector<std::string> parts;
    for (const std::string& part : splitPath(path))
        applyPart(parts, part, 0);
    // The floor is counted after the path's own ".." parts are applied. For /a/b with "..", "..",
    // "c" the result is /a/b/c with stayBelow and /c without it.
    size_t floor = stayBelow ? parts.size() : 0;
    for (const std::string& part : components)
        applyPart(parts, part, floor);
    std::string result = "/";
    for (size_t i = 0; i < parts.size(); ++i)
        result += (i ? "/" : "") + parts[i];
    return result;
}

bool pathIsRelative(const std::string& path)
{
    return path.empty() || path[0] != '/';
}

bool pathHasPrefix(const std::string& path, const std::string& prefix)
{
    if (path.size() < prefix.size())
        return false;
    if (path.size() == prefix.size())
        return path == prefix;
    // Equal bytes are not enough: /a/bc begins with /a/b, but the next character is no slash, so
    // the last test refuses it.
    if (path.compare(0, prefix.size(), prefix) != 0)
        return false;
    // A prefix such as / already ends at a component boundary; testing the character after it
    // would refuse /a.
    if (!prefix.empty() && prefix.back() == '/')
        return true;
    return path[prefix.size()] == '/';
}

FileInfo makeFileInfo(const std::string& path, uint32_t flags, uint32_t redline)
{
    constexpr uint32_t rooted = kFilePermissionTemp | kFilePermissionLocalStore | kFilePermissionAppResource;
    // A redline of 0 means no protected root. A temporary file /t/x stored without one gets 4, its
    // whole length; a length handed in is kept, so items below a root go on sharing it.
    if (redline == 0 && (flags & rooted))
        redline = uint32_t(path.size());
    return FileInfo { path, flags | kFilePermissionAlways, redline };
}

// With the root /s, resolving "..", "..", "x" from /s/a gives /x, which is outside. A storage or
// application file then becomes /s itself; a temporary one becomes /x with its temporary flag and
// root gone.
FileInfo resolveComponents(const FileInfo& from, const std::vector<std::string>& components, bool stayBelow)
{
    std::string newPath = normalizePath(from.path, components, stayBelow);
    if (from.redline == 0)
        return makeFileInfo(newPath, from.flags, 0);
    std::string root = from.path.substr(0, from.redline);
    if (pathHasPrefix(newPath, root))
        return makeFileInfo(newPath, from.flags, from.redline);
    if (from.flags & (kFilePermissionLocalStore | kFilePermissionAppResource))
        return makeFileInfo(root, from.flags, from.redline);
    return makeFileInfo(newPath, kFilePermissionProgrammatic, 0);
}

// The top is recognised by ".." changing nothing: / stays /, and a storage or application root is
// put back onto itself by resolveComponents. A temporary file at its root does get a parent, as a
// plain file.
std::optional<FileInfo> parentOf(const FileInfo& file)
{
    FileInfo parent = resolveComponents(file, { ".." });
    if (parent.path == file.path)
        return std::nullopt;
    return parent;
}

std::optional<std::string> relativePath(const FileInfo& from, const FileInfo& to, bool useDotDot)
{
    constexpr uint32_t areas = kFilePermissionLocalStore | kFilePermissionAppResource;
    if ((from.flags & areas) != (to.flags & areas))
        return std::nullopt;
    auto partsOf = [](const std::string& path) {
        std::vector<std::string> parts = splitPath(path);
        // An empty path counts as no parts at all, not as the one empty part splitPath gives.
        if (parts.size() == 1 && parts[0].empty())
            parts.clear();
        return parts;
    };
    std::vector<std::string> a = partsOf(from.path);
    std::vector<std::string> b = partsOf(to.path);
    if (!useDotDot && b.size() < a.size())
        return std::nullopt;
    size_t shared = 0;
    while (shared < a.size() && shared < b.size() && a[shared] == b[shared])
        ++shared;
    if (useDotDot) {
        // Two absolute paths share at least the empty part before their first slash, so this stops
        // an empty path or relative ones that differ from the start.
        if (shared == 0)
            return std::nullopt;
        // From /mnt/x to /mnt/y only "" and "mnt" are shared, so there is no answer; /mnt/x/a and
        // /mnt/x/b share three parts and give "../b".
        bool mounted = a.size() > 1 && a[0].empty() && (a[1] == "mnt" || a[1] == "Volumes");
        if (shared <= 2 && mounted)
            return std::nullopt;
    } else if (shared != a.size()) {
        return std::nullopt;
    }
    // One ".." for each part of from that is not shared: /a/b to /a/c/d gives "../c/d". Equal
    // paths give an empty string, which is not the same as none.
    std::vector<std::string> result(a.size() - shared, "..");
    result.insert(result.end(), b.begin() + long(shared), b.end());
    std::string joined;
    for (size_t i = 0; i < result.size(); ++i)
        joined += (i ? "/" : "") + result[i];
    return joined;
}

FileInfo canonicalizedInfo(const FileInfo& file, const std::string& canonicalPath)
{
    std::string normalized = normalizePath(canonicalPath);
    // The root is the one the file had before: a link inside the folder that points out of it
    // must not carry the folder's rights to where it points.
    std::string root = file.path.substr(0, file.redline);
    // Unlike resolveComponents, this does not hold a storage or application file at its root: the
    // result keeps the path the link leads to and gives up the flags.
    if (file.redline != 0 && !pathHasPrefix(normalized, root))
        return makeFileInfo(normalized, kFilePermissionProgrammatic, 0);
    return makeFileInfo(normalized, file.flags, file.redline);
}

bool pathIsURL(const std::string& text)
{
    return startsWithIgnoringCase(text, "file:") || startsWithIgnoringCase(text, "app:")
        || startsWithIgnoringCase(text, "app-storage:");
}

// The groups of ^(([^:/?#]+):)?(//([^/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?$ that a File reads.
std::optional<FileURLParts> splitFileURL(const std::string& url)
{
    FileURLParts parts;
    size_t end = url.find_first_of(":/?#");
    // The first of these characters must be a colon with something before it, so "a/b:c" and ":x"
    // have no scheme.
    if (end == std::string::npos || end == 0 || url[end] != ':')
        return std::nullopt;
    parts.scheme = lowerCase(url.substr(0, end));
    size_t at = end + 1;
    if (url.compare(at, 2, "//") == 0) {
        size_t authorityEnd = url.find_first_of("/?#", at + 2);
        if (authorityEnd == std::string::npos)
            authorityEnd = url.size();
        parts.hasAuthority = true;
        parts.authority = url.substr(at + 2, authorityEnd - at - 2);
        at = authorityEnd;
    }
    size_t pathEnd = url.find_first_of("?#", at);
    parts.path = url.substr(at, pathEnd == std::string::npos ? std::string::npos : pathEnd - at);
    return parts;
}

namespace {

bool isLeftByEncodeURIComponent(unsigned char c)
{
    return std::isalnum(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos;
}

} // namespace

std::string encodeURIComponent(const std::string& text)
{
    return PlatformPathText::percentEncode(text, isLeftByEncodeURIComponent);
}

std::optional<std::string> decodeURIComponent(const std::string& text)
{
    std::string decoded;
    if (!PlatformPathText::percentDecode(text, decoded))
        return std::nullopt;
    return decoded;
}

std::string protectedURL(const std::string& prefix, const std::string& relative)
{
    std::string url = prefix;
    if (relative.empty())
        return url + "/";
    for (const std::string& part : splitPath(relative))
        url += "/" + encodeURIComponent(part);
    return url;
}

} // namespace storage
