/*
 * Works out the key that identifies a live shared object and the files that may hold its data. The
 * site, the movie's path and the object's name form one raw relative path, which is checked for
 * climbing out of the site, then escaped, split into short components and joined to the store root
 * and the legacy root. A result too long for that goes to a numbered file in a folder named by a
 * hash, where the relative path stored in the file tells which object it belongs to. The roots are
 * found on first use and kept by SharedObjectStoreRoots.
 */
#include "storage/shared_objects/SharedObjectPaths.h"

#include "net/url/UrlResolution.h"
#include "net/url/security/SandboxChecks.h"
#include "storage/shared_objects/SharedObjectFile.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace storage {

namespace fs = std::filesystem;
using neturl::equalsNoCase;
using neturl::startsWithNoCase;
using neturl::UrlKind;
using neturl::UrlResolution;

namespace {

constexpr const char* kStoreFolder = "#SharedObjects";
// The characters of a store root's name: no I, O, 0 or 1, which read alike.
constexpr const char* kRootAlphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
// Serves both to recognise an existing store root and to make a new one, so the two cannot drift
// apart.
constexpr size_t kRootNameLength = 8;
// In bytes, after escaping; splitStorePath() cuts longer components.
constexpr size_t kLongestComponent = 31;
// In bytes with the root included: a path of 255 is used as it is, one of 256 takes the hashed
// form.
constexpr size_t kLongestPath = 256;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool containsNoCase(const std::string& text, size_t from, const std::string& part)
{
    // An offset past the end is clamped, so the search then runs over nothing.
    auto found = std::search(text.begin() + std::min(from, text.size()), text.end(), part.begin(), part.end(),
        [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return found != text.end();
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isFile(const std::string& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

// The end of a leading bracketed IPv6 host without a port ("[::1]/..."), or 0.
size_t bracketedHostEnd(const std::string& name)
{
    if (name.empty() || name[0] != '[')
        return 0;
    size_t close = name.find(']');
    if (close == std::string::npos)
        return 0;
    size_t after = close + 1;
    // With a port the colons are not exempt, so isValidSharedObjectName() refuses "[::1]:80/a",
    // while "[::1]/a" passes with an end of 5.
    if (after < name.size() && name[after] == ':')
        return 0;
    return after;
}

// The URL up to its first "?".
std::string withoutQuery(const std::string& url)
{
    return url.substr(0, url.find('?'));
}

bool isFileLike(const UrlResolution& url)
{
    return url.kind == UrlKind::File;
}

// The site of a network URL: its comparison domain, an IPv6 host bracketed with its colons
// made "_", "localhost" itself marked with "#" so that it cannot meet the local site.
std::string networkSite(const UrlResolution& movie, bool exact)
{
    std::string site = neturl::getDomainOfURL(movie.url, exact);
    bool server = movie.kind == UrlKind::Http || movie.kind == UrlKind::Ftp;
    if (server && !site.empty() && site.find(':') != std::string::npos) {
        // The brackets go on before the colons are replaced: a domain of "::1" becomes "[__1]".
        if (site.front() != '[')
            site = "[" + site + "]";
        std::replace(site.begin(), site.end(), ':', '_');
    }
    if (site == "localhost")
        site = "#localhost";
    return site;
}

// The path of a file or app-storage URL (the text after "file://" or "app-storage:/") without
// up to two leading "/" and without its first component.
std::string localMoviePath(const UrlResolution& movie)
{
    size_t scheme = movie.url.find(movie.kind == UrlKind::File ? "//" : ":/");
    std::string path = scheme == std::string::npos ? movie.url : movie.url.substr(scheme + 2);
    size_t start = 0;
    while (start < 2 && start < path.size() && path[start] == '/')
        ++start;
    size_t slash = path.find('/', start);
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// A dot, or one of its percent escapes, at position; the length it takes, else 0.
size_t dotAt(const std::string& path, size_t at)
{
    if (path[at] == '.')
        return 1;
    // Escaped dots count like plain ones, so that "%2E%2E" cannot pass for a name. "%C0%AE" is the
    // overlong two-byte UTF-8 form of a dot.
    for (const char* escape : { "%2E", "%u002E", "%C0%AE" }) {
        if (startsWithNoCase(path, at, escape))
            return std::char_traits<char>::length(escape);
    }
    return 0;
}

size_t separatorAt(const std::string& path, size_t at)
{
    // A backslash and the escapes of both signs also end a component, so each spelling of a climb
    // is counted alike.
    if (path[at] == '/' || path[at] == '\\')
        return 1;
    if (startsWithNoCase(path, at, "%2F") || startsWithNoCase(path, at, "%5C"))
        return 3;
    return 0;
}

// No ".." may leave the site folder: each named component counts up, each ".." down, and a
// ".." while the count is below 2 refuses the path.
bool climbsOutOfSite(const std::string& path)
{
    // The first named component is the site, so a depth of 1 is the site folder.
    // "/localhost/a/../b" goes 1, 2, 1, 2 and passes; "/localhost/../b" meets the ".." at depth 1
    // and is refused.
    int depth = 0;
    size_t at = 0;
    while (at <= path.size()) {
        size_t dots = 0;
        bool named = false;
        while (at < path.size()) {
            if (size_t separator = separatorAt(path, at)) {
                at += separator;
                break;
            }
            if (size_t dot = dotAt(path, at)) {
                ++dots;
                at += dot;
                continue;
            }
            named = true;
            ++at;
        }
        // Three or more dots make an ordinary name. An empty component or a single dot changes
        // nothing. The depth is lowered in the same test that compares its old value.
        if (named || dots >= 3)
            ++depth;
        else if (dots == 2 && depth-- < 2)
            return true;
        if (at >= path.size())
            break;
    }
    return false;
}

std::string sanitizedStoreName(const std::string& name)
{
    std::string store = name;
    // The colons of an IPv6 host are the only ones a valid name can hold, and they are not kept in
    // file names.
    if (size_t hostEnd = bracketedHostEnd(store))
        std::replace(store.begin(), store.begin() + hostEnd, ':', '_');
    size_t start = 0;
    // Leading "/" and "./" are dropped in any mix: "/./a" becomes "a". The start never passes the
    // end of the text, as it moves only over characters that matched.
    for (;;) {
        if (store.compare(start, 1, "/") == 0)
            start += 1;
        else if (store.compare(start, 2, "./") == 0)
            start += 2;
        else
            break;
    }
    store.erase(0, start);
    // "a/b" becomes "#a/b". Since "#" is refused in requested names, the mark cannot be imitated
    // by a name without a slash.
    if (store.find('/') != std::string::npos)
        store.insert(0, "#");
    return store;
}

// "0000000A.sol" gives 10: reading stops at the first character that is no hex digit. A name that
// starts with none gives 0.
uint32_t hexPrefixValue(const std::string& name)
{
    uint32_t value = 0;
    for (char c : name) {
        int digit = c >= '0' && c <= '9' ? c - '0'
            : c >= 'a' && c <= 'f'       ? c - 'a' + 10
            : c >= 'A' && c <= 'F'       ? c - 'A' + 10
                                         : -1;
        if (digit < 0)
            break;
        value = value << 4 | uint32_t(digit);
    }
    return value;
}

bool endsWithNoCase(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && equalsNoCase(text.substr(text.size() - end.size()), end);
}

// Searches a hashed folder for the file that stands for relativePath. The largest number among
// the files that do not is kept, so that a new file gets the next one.
std::string findLongPathFile(
    const std::string& folder, const std::string& relativePath, const std::string& extension, uint32_t& largest)
{
    std::error_code error;
    // A folder that does not exist yields no entries, so the result is empty and largest keeps its
    // value.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        std::string fileName = entry.path().filename().string();
        if (!entry.is_regular_file(error) || !endsWithNoCase(fileName, extension))
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::optional<SharedObjectImage> image = readSharedObjectImage(bytes);
        // Different paths can share a hash, so only the path stored in the file settles the match.
        // It ignores case, as the hash does.
        if (image && equalsNoCase(image->relativePath, relativePath))
            return entry.path().string();
        // Files that do not parse count too, so that a new file does not take their number.
        largest = std::max(largest, hexPrefixValue(fileName));
    }
    return {};
}

void chooseLongPathForm(const std::string& extension, SharedObjectPaths& paths)
{
    std::string hashName = "##" + hashStorePath(paths.relativePath);
    uint32_t largest = 0;
    std::string storeMatch = findLongPathFile(paths.directory + "/" + hashName, paths.relativePath, extension, largest);
    // The roots can differ in length, so the legacy path may still be short when the store path is
    // not. The plain legacy file is then looked up instead of a hashed one.
    bool legacySearched = paths.legacyPath.size() >= kLongestPath;
    std::string legacyMatch;
    if (legacySearched) {
        legacyMatch = findLongPathFile(paths.legacyDirectory + "/" + hashName, paths.relativePath, extension, largest);
        // Becomes the file found or empty; removing the object's files later then touches no other
        // object's file in that folder.
        paths.legacyPath = legacyMatch;
    }
    // A file in the store wins over one in the legacy root.
    if (!storeMatch.empty()) {
        paths.path = paths.existing = storeMatch;
        return;
    }
    if (legacySearched)
        paths.existing = legacyMatch;
    else
        paths.existing = isFile(paths.legacyPath) ? paths.legacyPath : std::string();
    char number[9];
    // With 0000000A as the largest number in the folders searched, the new file is "0000000B";
    // with no files it is "00000001". Eight digits and the terminator fill the buffer.
    std::snprintf(number, sizeof(number), "%08X", largest + 1);
    paths.path = paths.directory + "/" + hashName + "/" + number + extension;
    if (paths.existing.empty() && isFile(paths.path))
        paths.existing = paths.path;
}

std::string joinRoot(const std::string& root, const std::string& relative)
{
    std::string joined = root;
    appendPathComponent(joined, relative);
    return joined;
}

} // namespace

SharedObjectStoreRoots::SharedObjectStoreRoots(std::string documentsFolder, RandomSource random)
    : m_documents(std::move(documentsFolder))
    , m_random(std::move(random))
{
}

const std::string& SharedObjectStoreRoots::storeRoot(Root which)
{
    std::string& cached = which == Root::Legacy ? m_legacyRoot : m_storeRoot;
    // Only a root that was found is kept: after a failure the cached string stays empty and the
    // next call tries again.
    if (!cached.empty() || m_documents.empty())
        return cached;
    if (which == Root::Legacy) {
        cached = m_documents;
        return cached;
    }
    std::string folder = joinRoot(m_documents, kStoreFolder);
    std::error_code error;
    fs::create_directories(folder, error);
    if (!isDirectory(folder))
        return cached;
    // The first folder with a name of eight characters is the installation's store root.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_directory(error) && entry.path().filename().string().size() == kRootNameLength) {
            cached = entry.path().string();
            return cached;
        }
    }
    uint8_t random[kRootNameLength] = {};
    if (m_random)
        m_random(random, sizeof(random));
    // The alphabet has 32 characters, so the low five bits of a byte pick one, each equally often:
    // 0x21 & 31 = 1 gives "B".
    std::string name;
    for (uint8_t byte : random)
        name += kRootAlphabet[byte & 31];
    std::string root = joinRoot(folder, name);
    // create_directory() also returns false when the folder is already there, which is just as
    // good; hence the second test.
    if (fs::create_directory(root, error) || isDirectory(root))
        cached = root;
    return cached;
}

bool isValidSharedObjectName(const std::string& name)
{
    if (name.empty())
        return false;
    static const std::string refused = "~&\\;:\"',<>? #";
    // Checking starts behind a bracketed host, whose colons would otherwise be refused.
    size_t start = bracketedHostEnd(name);
    for (size_t i = start; i < name.size(); ++i) {
        // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 text, do not count as control
        // characters.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || refused.find(char(c)) != std::string::npos)
            return false;
        // Only a whole ".." component is refused: "a/../b" fails and "a../b" passes. An object
        // name that ends in "/.." passes as well, since the extension turns that part into
        // "...sol", an ordinary file name.
        bool componentStart = i == start || name[i - 1] == '/';
        if (componentStart && name.compare(i, 3, "../") == 0)
            return false;
        if (c == '/' && i + 1 < name.size() && name[i + 1] == '/')
            return false;
    }
    return true;
}

bool isPathWithin(const std::string& path, const std::string& directory)
{
    if (path.empty() || directory.empty())
        return false;
    // Both texts get a "/" at each end so that only whole components match: "/films" holds
    // "films/a.swf" but not "/filmsold/a.swf". A path also lies within itself, and the directory
    // "/" holds every path that is not empty.
    auto framed = [](std::string text) {
        if (text.front() != '/')
            text.insert(0, "/");
        if (text.back() != '/')
            text += '/';
        return text;
    };
    return startsWithNoCase(framed(path), 0, framed(directory).c_str());
}

void appendPathComponent(std::string& text, const std::string& component)
{
    // Exactly one "/" joins the parts when the component begins with at most two. Empty text gains
    // a leading "/", and an empty component leaves a trailing one: "/a" and "" give "/a/".
    if (text.empty() || text.back() != '/')
        text += '/';
    size_t start = 0;
    while (start < 2 && start < component.size() && component[start] == '/')
        ++start;
    text.append(component, start, std::string::npos);
}

// Two running sums, rotated left by 5 and by 6 bits before each character is added. For "ab" they
// reach 97 * 32 + 98 = 0xC82 and 97 * 64 + 98 = 0x18A2, giving "00000C82000018A2". Letters are
// lowered first, so paths that differ only in ASCII case share a folder. Stored files are found by
// this value, so a change here would lose sight of them.
std::string hashStorePath(const std::string& text)
{
    uint32_t a = 0;
    uint32_t b = 0;
    for (char c : text) {
        uint32_t t = static_cast<unsigned char>(lowerAscii(c));
        a = (a << 5 | a >> 27) + t;
        b = (b << 6 | b >> 26) + t;
    }
    char digits[17];
    std::snprintf(digits, sizeof(digits), "%08X%08X", a, b);
    return digits;
}

std::string escapeStorePath(const std::string& path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (char c : path) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            escaped += c;
            continue;
        }
        // The byte 0xE9 becomes "E#9", which leaves only ASCII in the file names.
        escaped += hex[byte >> 4];
        escaped += '#';
        escaped += hex[byte & 15];
    }
    return escaped;
}

std::string splitStorePath(const std::string& path)
{
    std::string split;
    size_t at = 0;
    // The end itself is a valid start, so a trailing "/" yields one last empty component and is
    // kept.
    while (at <= path.size()) {
        size_t slash = path.find('/', at);
        size_t end = slash == std::string::npos ? path.size() : slash;
        std::string component = path.substr(at, end - at);
        // Cut from the end: the last piece keeps 31 bytes, the earlier ones 30 and a "#".
        std::vector<std::string> pieces;
        if (component.size() > kLongestComponent) {
            // A component of 70 bytes leaves a cut of 39: the last piece takes 31, the one before
            // it 30 and the first the remaining 9, so the names are 10, 31 and 31 bytes long with
            // their "#". Cutting from the end keeps the extension on the file's own name.
            size_t cut = component.size() - kLongestComponent;
            pieces.push_back(component.substr(cut));
            while (cut > 0) {
                size_t take = std::min(cut, kLongestComponent - 1);
                cut -= take;
                pieces.push_back(component.substr(cut, take) + "#");
            }
            // The pieces were gathered last to first.
            std::reverse(pieces.begin(), pieces.end());
        } else {
            pieces.push_back(component);
        }
        for (size_t i = 0; i < pieces.size(); ++i)
            split += (i ? "/" : "") + pieces[i];
        if (slash == std::string::npos)
            break;
        split += '/';
        at = slash + 1;
    }
    return split;
}

namespace {

// Whether an "rtmp" at the offset, an "s" or "t" after it, is followed by "://"; afterScheme is
// then where the "://" ends.
bool isRemoteSchemeAt(const std::string& text, size_t at, size_t& afterScheme)
{
    // The caller found "rtmp" at this offset, so next is at most the text's size and the compare
    // below cannot throw.
    size_t next = at + 4;
    if (next < text.size() && (text[next] == 's' || text[next] == 't'))
        ++next;
    if (text.compare(next, 3, "://") != 0)
        return false;
    afterScheme = next + 3;
    return true;
}

} // namespace

std::string extractRemoteURI(const std::string& text)
{
    size_t afterScheme = 0;
    size_t start = text.find("rtmp");
    if (start == std::string::npos || !isRemoteSchemeAt(text, start, afterScheme))
        return text;
    // A URL in the query of the one found (a proxy's form) names the server meant.
    for (;;) {
        size_t query = text.find('?', afterScheme);
        if (query == std::string::npos)
            return text.substr(start);
        size_t inner = text.find("rtmp", query + 1);
        size_t innerAfter = 0;
        // An "rtmp" that is only part of a word or parameter is passed over.
        while (inner != std::string::npos && !isRemoteSchemeAt(text, inner, innerAfter))
            inner = text.find("rtmp", inner + 1);
        if (inner == std::string::npos)
            return text.substr(start, query - start);
        start = inner;
        afterScheme = innerAfter;
    }
}

const char* sharedObjectExtension(bool remote, bool secure)
{
    // The key does not carry the secure flag, only the extension does. This keeps the files of a
    // secure and a plain object of one name apart, while the list compares the flag separately.
    if (secure)
        return remote ? ".ssr" : ".ssl";
    return remote ? ".sor" : ".sol";
}

bool buildSharedObjectPaths(const SharedObjectRequest& request, SharedObjectStoreRoots* roots, SharedObjectPaths& paths)
{
    // Cleared first, then filled step by step: after a false result the paths may be partly set
    // and must not be used.
    paths = SharedObjectPaths();
    const SharedObjectContext* context = request.context;
    bool remote = request.remoteURI.has_value();

    // The movie's URLs and sandbox.
    std::string movieText;
    std::string actualText;
    SandboxType sandbox = SandboxType::Remote;
    if (request.urlOverride) {
        const std::string& override = *request.urlOverride;
        movieText = actualText = override;
        if (startsWithNoCase(override, 0, "file://")) {
            if (equalsNoCase(override, "file:///local"))
                sandbox = SandboxType::LocalWithFile;
            else if (equalsNoCase(override, "file:///localWithNet"))
                sandbox = SandboxType::LocalWithNetwork;
            // A file override keeps no path of its own, so the site alone decides where its
            // objects go.
            movieText = actualText = "file:///";
        }
    } else if (context) {
        movieText = context->url;
        actualText = context->actualURL;
        sandbox = context->sandbox;
    }
    // Without the query, one movie started with different parameters reaches the same objects.
    UrlResolution movie(withoutQuery(movieText));
    UrlResolution actual(withoutQuery(actualText));
    UrlResolution remoteURL(request.remoteURI.value_or(""));
    const std::string localPath = request.localPath.value_or("");

    if (remote) {
        // The path needs at least one character after its "/".
        if (remoteURL.url.empty() || remoteURL.kind != UrlKind::Rtmp || remoteURL.path.size() < 2)
            return false;
        if (!isValidSharedObjectName(remoteURL.path.substr(1)))
            return false;
    }

    paths.key = "/";
    // An override takes the request out of the application's own storage, even when the context
    // has one.
    bool applicationSite = context && !context->applicationStorage.empty() && !request.urlOverride;
    std::string legacyRoot;
    std::string storeRoot;
    if (request.resolve) {
        if (applicationSite) {
            // Equal roots make the legacy path and the store path the same, a case writeFile()
            // allows for.
            legacyRoot = storeRoot = context->applicationStorage;
        } else if (roots) {
            legacyRoot = roots->storeRoot(SharedObjectStoreRoots::Root::Legacy);
            storeRoot = roots->storeRoot(SharedObjectStoreRoots::Root::Store);
        }
        // Without resolve no root is needed and none is looked up.
        if (legacyRoot.empty() || storeRoot.empty())
            return false;
    }

    bool system = context && context->isSystem;
    // An override always compares exact domains and system content never does; other content
    // follows its context, and without a context the answer is no.
    bool exact = request.urlOverride ? true : system ? false : context && context->exactDomain;
    std::string relative;
    if (applicationSite) {
        appendPathComponent(relative, kStoreFolder);
        appendPathComponent(paths.key, context->siteKey);
    } else {
        std::string site;
        // The two kinds of local content get separate sites, so that they do not share objects.
        if (isFileLike(movie))
            site = sandbox == SandboxType::LocalWithNetwork ? "#localWithNet" : "localhost";
        else
            site = networkSite(movie, exact);
        // The vendor's reserved area is closed to other content.
        if (context && !system && startsWithNoCase(movie.path, 0, "/glimtplayer/") && !request.vendorDomain.empty()) {
            // Local content is compared under the name "local", so the vendor domain decides
            // whether it is shut out too.
            std::string domain = isFileLike(movie) ? "local" : neturl::getDomainOfURL(movie.url, exact);
            if (equalsNoCase(domain, request.vendorDomain))
                return false;
        }
        appendPathComponent(relative, site);
        appendPathComponent(paths.key, site);
    }
    // Taken before the movie's path is added: the hashed folders of long paths lie directly under
    // the site.
    std::string siteDirectory = relative;

    if (!isValidSharedObjectName(request.name))
        return false;
    std::string storeName = sanitizedStoreName(request.name);
    // The key puts the name before the path, the file path puts it last. For a movie path of
    // "films/a.swf" and the name "score" they are "/localhost/score/films/a.swf" and
    // "/localhost/films/a.swf/score.sol".
    appendPathComponent(paths.key, storeName);

    std::string directoryPath;
    std::string keyPath;
    if (movie.kind == UrlKind::File || movie.kind == UrlKind::AppStorage) {
        std::string moviePath = localMoviePath(movie);
        directoryPath = keyPath = moviePath;
        // The requested path must be a folder above the movie or the movie itself. With "/films"
        // the file above becomes "/localhost/films/score.sol", which the movies of that folder can
        // share. A path that fits only the full URL is accepted too, but the movie's own path then
        // stays in use.
        if (request.localPath) {
            if (isPathWithin(moviePath, localPath))
                directoryPath = keyPath = localPath;
            else if (!isPathWithin(movie.url, localPath))
                return false;
        }
    } else {
        directoryPath = movie.path;
        if (request.localPath) {
            if (!isPathWithin(movie.path, localPath))
                return false;
            directoryPath = localPath;
        }
        keyPath = directoryPath;
    }
    appendPathComponent(relative, directoryPath);
    // For a remote object the server's path takes the place of the movie's in the key, while the
    // file path below holds both.
    appendPathComponent(paths.key, remote ? remoteURL.path : keyPath);
    if (remote)
        appendPathComponent(relative, remoteURL.path);
    std::string extension = sharedObjectExtension(remote, request.secure);
    appendPathComponent(relative, storeName + extension);

    // Must see the raw path: splitting turns one long component into several, which would raise
    // the depth and let a ".." through.
    if (climbsOutOfSite(relative))
        return false;
    if (request.wantRelativePath)
        paths.relativePath = relative;
    // The oldest form is neither escaped nor split. load() falls back to it when there is no
    // existing file and then moves the data to the store.
    if (request.wantOldestPath && request.resolve)
        paths.oldestPath = joinRoot(legacyRoot, relative);

    // Escaping makes a byte into three, so it has to come before the components are measured and
    // cut.
    std::string splitSite = splitStorePath(escapeStorePath(siteDirectory));
    std::string splitRelative = splitStorePath(escapeStorePath(relative));
    if (request.resolve) {
        paths.legacyDirectory = joinRoot(legacyRoot, splitSite);
        paths.directory = joinRoot(storeRoot, splitSite);
        paths.legacyPath = joinRoot(legacyRoot, splitRelative);
        paths.path = joinRoot(storeRoot, splitRelative);
    } else {
        // Without resolve the results stay relative to a root, and no file is looked for.
        paths.directory = splitSite;
        paths.path = splitRelative;
    }

    if (request.resolve && request.wantRelativePath) {
        if (paths.path.size() < kLongestPath) {
            paths.existing = isFile(paths.path) ? paths.path
                : isFile(paths.legacyPath)      ? paths.legacyPath
                                                : std::string();
            // A path left here would make the writer add a long-path block to a file that does not
            // need one.
            paths.relativePath.clear();
        } else {
            chooseLongPathForm(extension, paths);
        }
    } else {
        paths.relativePath.clear();
    }

    // The settings of the vendor's player are not reachable from other content.
    if (context && !system && !request.vendorDomain.empty()) {
        // The key starts with the site, so behind the leading "/" the vendor's domain can be
        // compared directly. This relies on the site being the first part put into the key.
        size_t start = paths.key.find_first_not_of('/');
        if (start != std::string::npos && startsWithNoCase(paths.key, start, request.vendorDomain.c_str())
            && containsNoCase(paths.key, start + request.vendorDomain.size(), "glimtplayer"))
            return false;
    }
    return true;
}

} // namespace storage
