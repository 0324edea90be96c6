// The path model of File: normalisation, prefixes, resolving inside and outside protected roots,
// parents, relative paths, canonicalisation against the root the file had before, and the URL
// pieces File reads and writes.

#include "storage/files/FilePaths.h"

#include <gtest/gtest.h>

namespace storage {
namespace {

// Feeds path strings and FileInfo values to the path functions and compares the results with
// values written out by hand; the tests create no files. A FileInfo joins a path, its permission
// flags and a redline, the length of the protected root's path, or 0 for a plain file.
// makeFileInfo builds a starting point and resolveComponents moves from it; parentOf, relativePath
// and canonicalizedInfo are then tried on such values. The remaining tests cover the URL side,
// from splitting to percent-encoding.
constexpr uint32_t kStore = kFilePermissionLocalStore | kFilePermissionAlways;
constexpr uint32_t kApp = kFilePermissionAppResource | kFilePermissionAlways;
// Its 51 characters are the redline expected of everything resolved below the storage root.
const std::string kStorePath = "/home/u/Library/Application Support/lab/Local Store";

// Passes the storage permission alone; makeFileInfo adds kFilePermissionAlways, which is why the
// flags are later compared with kStore.
FileInfo storeRoot()
{
    return makeFileInfo(kStorePath, kFilePermissionLocalStore);
}

TEST(FilePaths, NormalizePath)
{
    struct Case {
        const char* path;
        std::vector<std::string> components;
        bool stayBelow;
        const char* expected;
    };
    // stayBelow makes path a floor for the components. From /a/b, three ".." and then "c" climb to
    // the root and give /c without it; with it each ".." at the floor is ignored, giving /a/b/c.
    // In the row after that, the first ".." takes back "c", the second is ignored, and "d" lands
    // in /a/b. Empty and "." components are skipped.
    const Case cases[] = {
        { "/a/./b//c/../d/", {}, false, "/a/b/d" },
        { "/", {}, false, "/" },
        { "", {}, false, "/" },
        { "relative/x", {}, false, "/relative/x" },
        { "/../..", {}, false, "/" },
        { "/a/b", { "..", "..", "..", "c" }, false, "/c" },
        { "/a/b", { "..", "..", "..", "c" }, true, "/a/b/c" },
        { "/a/b", { "c", "..", "..", "d" }, true, "/a/b/d" },
        { "/a", { "", ".", "x" }, false, "/a/x" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizePath(c.path, c.components, c.stayBelow), c.expected) << c.path;
}

TEST(FilePaths, PrefixIsComponentWise)
{
    struct Case {
        const char* path;
        const char* prefix;
        bool expected;
    };
    // /ab starts with the characters of /a but is another component, so it does not match. A slash
    // at the end of the prefix makes no difference, and an empty prefix matches like "/".
    const Case cases[] = {
        { "/a/b", "/a", true },
        { "/a", "/a", true },
        { "/ab", "/a", false },
        { "/a", "/a/b", false },
        { "/a/b", "/a/", true },
        { "/a/b", "/", true },
        { "/x", "", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(pathHasPrefix(c.path, c.prefix), c.expected) << c.path << " " << c.prefix;
}

TEST(FilePaths, ResolvingKeepsProtectedFilesUnderTheirRoot)
{
    FileInfo root = storeRoot();
    EXPECT_EQ(root.redline, kStorePath.size());
    EXPECT_EQ(root.flags, kStore);
    const FileInfo plain = makeFileInfo("/tmp/a", 0);
    struct Case {
        FileInfo from;
        std::vector<std::string> components;
        FileInfo expected;
    };
    // Leaving a protected root gives the root itself, and the components after that are lost:
    // "saves", "..", "..", "x" ends at the root and not at root/x, unlike normalizePath with
    // stayBelow. A plain file has no such floor, so /tmp/a with "..", "..", "b" becomes /b.
    const Case cases[] = {
        { root, { "..", "..", "..", ".." }, root },
        { root, { "saves", "one.txt" }, FileInfo { kStorePath + "/saves/one.txt", kStore, root.redline } },
        { root, { "saves", "..", "..", "x" }, root },
        { makeFileInfo("/app", kFilePermissionAppResource), { "..", "etc" }, FileInfo { "/app", kApp, 4 } },
        { plain, { "..", "..", "b" }, FileInfo { "/b", kFilePermissionAlways, 0 } },
        // A temporary root that is left becomes a plain file.
        { makeFileInfo("/tmp/t", kFilePermissionTemp), { "..", "x" }, FileInfo { "/tmp/x", kFilePermissionAlways, 0 } },
    };
    for (const Case& c : cases) {
        FileInfo got = resolveComponents(c.from, c.components);
        EXPECT_EQ(got.path, c.expected.path) << c.from.path;
        // Path, flags and redline are compared one by one, since a right path with the wrong flags
        // or redline would change what the file may do later.
        EXPECT_EQ(got.flags, c.expected.flags) << c.from.path;
        EXPECT_EQ(got.redline, c.expected.redline) << c.from.path;
    }
}

TEST(FilePaths, Parents)
{
    // A protected root has no parent, although its path has folders above it; otherwise a script
    // could walk up out of the root. The file system's root has none either.
    EXPECT_FALSE(parentOf(storeRoot()));
    EXPECT_FALSE(parentOf(makeFileInfo("/", 0)));
    EXPECT_FALSE(parentOf(makeFileInfo("/app", kFilePermissionAppResource)));
    std::optional<FileInfo> parent = parentOf(resolveComponents(storeRoot(), { "a", "b" }));
    ASSERT_TRUE(parent);
    EXPECT_EQ(parent->path, kStorePath + "/a");
    // One level up from a/b is still inside the storage folder, so the parent keeps the storage
    // flags.
    EXPECT_EQ(parent->flags, kStore);
    EXPECT_EQ(parentOf(makeFileInfo("/x/y", 0))->path, "/x");
}

TEST(FilePaths, RelativePaths)
{
    struct Case {
        FileInfo from;
        FileInfo to;
        bool useDotDot;
        std::optional<std::string> expected;
    };
    const FileInfo folder = makeFileInfo("/data/docs", 0);
    // From /data/docs to /data/other/c the common part is /data: one ".." leaves docs, then
    // other/c follows. Without useDotDot there is no answer. An empty string means the same file
    // and is not the same as no relation. Different entries directly under /mnt have no relation
    // even with useDotDot, while two paths within one entry of /Volumes do.
    const Case cases[] = {
        { folder, makeFileInfo("/data/docs/a/b.txt", 0), false, "a/b.txt" },
        { folder, makeFileInfo("/data/other/c", 0), false, std::nullopt },
        { folder, makeFileInfo("/data/other/c", 0), true, "../other/c" },
        { folder, folder, false, "" },
        { folder, makeFileInfo("/data", 0), false, std::nullopt },
        { folder, makeFileInfo("/data", 0), true, ".." },
        { makeFileInfo("/mnt/a/x", 0), makeFileInfo("/mnt/b/y", 0), true, std::nullopt },
        { makeFileInfo("/Volumes/a", 0), makeFileInfo("/Volumes/a/y", 0), true, "y" },
        // The same path in the storage folder and as a plain file: no relation.
        { storeRoot(), makeFileInfo(kStorePath, 0), false, std::nullopt },
        { storeRoot(), resolveComponents(storeRoot(), { "s", "t" }), false, "s/t" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(relativePath(c.from, c.to, c.useDotDot), c.expected) << c.from.path << " -> " << c.to.path;
}

TEST(FilePaths, CanonicalizingAgainstTheRootItHadBefore)
{
    FileInfo inside = resolveComponents(storeRoot(), { "link" });
    // A link inside the folder that leads out of it: the file is no longer protected.
    FileInfo out = canonicalizedInfo(inside, "/etc/passwd");
    EXPECT_EQ(out, (FileInfo { "/etc/passwd", kFilePermissionAlways, 0 }));
    // One that stays inside keeps its rights.
    FileInfo stays = canonicalizedInfo(inside, kStorePath + "/real/./file");
    // The "." is gone from the result, so the path handed in is normalised as well; the redline
    // stays that of the old root.
    EXPECT_EQ(stays, (FileInfo { kStorePath + "/real/file", kStore, inside.redline }));
    // A path whose canonical form is shorter than the root it had: it left the root.
    FileInfo shorter = canonicalizedInfo(inside, "/home");
    // "/home" has 5 characters against a redline of 51 and is itself the beginning of the root's
    // path, so a match of the leading text alone must not count as being inside.
    EXPECT_EQ(shorter.flags, kFilePermissionAlways);
    // A plain file has no root to leave and simply takes the new path.
    EXPECT_EQ(canonicalizedInfo(makeFileInfo("/a/b", 0), "/c").path, "/c");
}

TEST(FilePaths, URLPieces)
{
    struct Case {
        const char* url;
        bool valid;
        const char* scheme;
        bool hasAuthority;
        const char* authority;
        const char* path;
    };
    const Case cases[] = {
        { "file:///tmp/a%20b?q#f", true, "file", true, "", "/tmp/a%20b" },
        { "FILE://localhost/x", true, "file", true, "localhost", "/x" },
        { "app-storage:/saves/one", true, "app-storage", false, "", "/saves/one" },
        { "App:relative", true, "app", false, "", "relative" },
        { "/no/scheme", false, "", false, "", "" },
        { ":x", false, "", false, "", "" },
    };
    for (const Case& c : cases) {
        std::optional<FileURLParts> parts = splitFileURL(c.url);
        // Fatal on purpose: if an invalid URL were expected to be valid, the lines below would
        // read an empty optional.
        ASSERT_EQ(bool(parts), c.valid) << c.url;
        if (!parts)
            continue;
        EXPECT_EQ(parts->scheme, c.scheme) << c.url;
        EXPECT_EQ(parts->hasAuthority, c.hasAuthority) << c.url;
        EXPECT_EQ(parts->authority, c.authority) << c.url;
        EXPECT_EQ(parts->path, c.path) << c.url;
    }
    EXPECT_TRUE(pathIsURL("APP:/x"));
    EXPECT_TRUE(pathIsURL("app-storage:/x"));
    // "application" begins with "app", so the scheme has to match as a whole, up to its colon.
    EXPECT_FALSE(pathIsURL("application:/x"));
    EXPECT_FALSE(pathIsURL("/file:"));
}

TEST(FilePaths, EncodingAgreesWithTheScriptFunctions)
{
    // Expected forms as the script language's encodeURIComponent writes them.
    struct Case {
        const char* text;
        const char* encoded;
    };
    // Text is escaped byte by byte: the two UTF-8 bytes of the last row give two escapes. The
    // slash is escaped too, as the text counts as one component.
    const Case cases[] = {
        { "a b", "a%20b" },
        { "x/y?z#", "x%2Fy%3Fz%23" },
        { "-_.!~*'()", "-_.!~*'()" },
        { "\xC3\xA9", "%C3%A9" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeURIComponent(c.text), c.encoded);
        EXPECT_EQ(decodeURIComponent(c.encoded), std::string(c.text));
    }
    // The first three lack two hexadecimal digits after the percent sign. "%C3" is a complete
    // escape, but its byte opens a two-byte UTF-8 sequence that never ends, so decoding also
    // checks the resulting text.
    for (const char* bad : { "%", "%2", "%zz", "%C3" })
        EXPECT_FALSE(decodeURIComponent(bad)) << bad;
    EXPECT_EQ(protectedURL("app-storage:", ""), "app-storage:/");
    // The slash between components stays while the spaces are escaped, so the path is not encoded
    // as one piece; encodeURIComponent would have made the slash %2F.
    EXPECT_EQ(protectedURL("app-storage:", "my saves/a b"), "app-storage:/my%20saves/a%20b");
}

} // namespace
} // namespace storage
