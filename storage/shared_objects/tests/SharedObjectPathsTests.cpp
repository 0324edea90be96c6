// The store paths of shared objects: names refused and accepted, the site of each kind of
// movie, escaping, splitting, the traversal rule, the long-path form with its hashed folder, and
// the store root chosen once per installation.

#include "storage/shared_objects/SharedObjectFile.h"
#include "storage/shared_objects/SharedObjectPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace storage {
namespace {

namespace fs = std::filesystem;

// A real temporary folder, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "glimt-so-XXXXXX").string();
        m_path = mkdtemp(pattern.data());
    }
    ~TemporaryFolder()
    {
        // The error_code form keeps a failed removal from throwing, which would end the program in
        // a destructor.
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

SharedObjectContext remoteContext(const std::string& url)
{
    SharedObjectContext context;
    context.url = context.actualURL = url;
    return context;
}

SharedObjectContext fileContext(const std::string& url, SandboxType sandbox)
{
    SharedObjectContext context = remoteContext(url);
    context.sandbox = sandbox;
    return context;
}

// The closest pairs mark the limits. ".." is refused when a slash follows it, so "a/../b" fails
// while "a/.." and "a.." pass. A colon is refused in "a:b" and "[::1]:80/a" but accepted inside
// the brackets of "[::1]/a". The bytes of a UTF-8 letter pass.
TEST(SharedObjectNames, RefusedAndAcceptedNames)
{
    struct Case {
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        { "", false },
        { "a b", false },
        { "what?", false },
        { "a#b", false },
        { "a:b", false },
        { "tab\there", false },
        { "a~b", false },
        { "a&b", false },
        { "a\\b", false },
        { "a;b", false },
        { "a\"b", false },
        { "a'b", false },
        { "a,b", false },
        { "a<b", false },
        { "a>b", false },
        { "../a", false },
        { "a/../b", false },
        { "a//b", false },
        { "a/b", true },
        { "/a", true },
        { "./a", true },
        { "a/..", true },
        { "a..", true },
        { "[::1]/a", true },
        { "[::1]:80/a", false },
        { "lab\xC3\xA9", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isValidSharedObjectName(c.name), c.valid) << c.name;
}

TEST(SharedObjectPaths, PieceFunctions)
{
    // Both spellings give the same sixteen digits: the hash ignores letter case, so paths that
    // differ only in case share a hashed folder.
    EXPECT_EQ(hashStorePath("abc"), "000190A3000628E3");
    EXPECT_EQ(hashStorePath("ABC"), "000190A3000628E3");
    // Both bytes of the accented letter become two hex digits with "#" between them: C3 gives C#3
    // and A9 gives A#9. The slash, the x and the extension stay.
    EXPECT_EQ(escapeStorePath("/x\xC3\xA9.sol"), "/xC#3A#9.sol");
    std::string forty = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
    // Components are split one by one: "s" stays, and the 40 bytes become 9 plus "#" and a last
    // piece of 31. The first piece takes the remainder, so the later ones are full.
    EXPECT_EQ(splitStorePath("/s/" + forty), "/s/012345678#/9abcdefghijklmnopqrstuvwxyzABCD");
    std::string seventy(70, 'x');
    // 70 bytes: 9 + "#", 30 + "#", 31.
    EXPECT_EQ(splitStorePath(seventy), std::string(9, 'x') + "#/" + std::string(30, 'x') + "#/" + std::string(31, 'x'));
    EXPECT_EQ(splitStorePath(std::string(31, 'y')), std::string(31, 'y'));

    struct Within {
        const char* path;
        const char* directory;
        bool within;
    };
    // A match has to end at a separator, so "/ab/c" is not within "/a". Letter case is ignored,
    // and an empty path or directory matches nothing.
    const Within within[] = {
        { "/a/b/c", "/a/b", true },
        { "a/b", "A", true },
        { "/ab/c", "/a", false },
        { "/a", "", false },
        { "", "/a", false },
    };
    for (const Within& c : within)
        EXPECT_EQ(isPathWithin(c.path, c.directory), c.within) << c.path << " in " << c.directory;

    std::string text;
    appendPathComponent(text, "//x");
    appendPathComponent(text, "y");
    EXPECT_EQ(text, "/x/y");
}

// Names only (no resolve): the key and the relative path under the site.
TEST(SharedObjectPaths, KeysAndPathsOfEachKindOfMovie)
{
    SharedObjectContext web = remoteContext("http://www.example.com/games/lab.zkt?x=1");
    SharedObjectContext webExact = web;
    webExact.exactDomain = true;
    // These two share a URL but get different sites, "localhost" and "#localWithNet", so the
    // sandboxes keep separate objects. The web server named localhost gets "#localhost" and so
    // stays apart from local files.
    SharedObjectContext local = fileContext("file:///home/u/lab.zkt", SandboxType::LocalWithFile);
    SharedObjectContext localNet = fileContext("file:///home/u/lab.zkt", SandboxType::LocalWithNetwork);
    SharedObjectContext localhostServer = remoteContext("http://localhost/lab.zkt");
    SharedObjectContext application = fileContext("app:/Lab.zkt", SandboxType::Application);
    application.applicationStorage = "/data/lab/Local Store";
    application.siteKey = "#appid/org.example.lab";

    struct Case {
        const SharedObjectContext* context;
        const char* name;
        // Empty means the movie's own path. A given one has to be a leading part of it: "/games"
        // is accepted for /games/lab.zkt and "/other" is refused.
        std::optional<std::string> localPath;
        bool secure;
        bool accepted;
        const char* key;
        const char* path;
    };
    // The key reads site, name, local path; the file path reads site, local path, name, extension.
    // A name with a folder gets "#" in front, so "a/b" becomes "#a/b", while "/a" and "./a" both
    // become "a". The key keeps the raw bytes of a name and only the path escapes them. A secure
    // object shows as .ssl in the path but not in the key, so a lookup by key needs the flag as
    // well.
    const Case cases[] = {
        { &web, "state", {}, false, true, "/example.com/state/games/lab.zkt", "/example.com/games/lab.zkt/state.sol" },
        { &webExact, "state", {}, false, true, "/www.example.com/state/games/lab.zkt",
            "/www.example.com/games/lab.zkt/state.sol" },
        { &web, "a/b", {}, false, true, "/example.com/#a/b/games/lab.zkt", "/example.com/games/lab.zkt/#a/b.sol" },
        { &web, "/a", {}, false, true, "/example.com/a/games/lab.zkt", "/example.com/games/lab.zkt/a.sol" },
        { &web, "./a", {}, false, true, "/example.com/a/games/lab.zkt", "/example.com/games/lab.zkt/a.sol" },
        { &web, "state", "/", false, true, "/example.com/state/", "/example.com/state.sol" },
        { &web, "state", "/games", true, true, "/example.com/state/games", "/example.com/games/state.ssl" },
        { &web, "state", "/other", false, false, "", "" },
        { &web, "a b", {}, false, false, "", "" },
        { &web, "x\xC3\xA9", "/", false, true, "/example.com/x\xC3\xA9/", "/example.com/xC#3A#9.sol" },
        { &local, "s", {}, false, true, "/localhost/s/u/lab.zkt", "/localhost/u/lab.zkt/s.sol" },
        { &localNet, "s", {}, false, true, "/#localWithNet/s/u/lab.zkt", "/#localWithNet/u/lab.zkt/s.sol" },
        { &localhostServer, "s", {}, false, true, "/#localhost/s/lab.zkt", "/#localhost/lab.zkt/s.sol" },
        { &application, "s", {}, false, true, "/#appid/org.example.lab/s/Lab.zkt", "/#SharedObjects/Lab.zkt/s.sol" },
    };
    for (const Case& c : cases) {
        SharedObjectRequest request;
        request.context = c.context;
        request.name = c.name;
        request.localPath = c.localPath;
        request.secure = c.secure;
        SharedObjectPaths paths;
        ASSERT_EQ(buildSharedObjectPaths(request, nullptr, paths), c.accepted) << c.name;
        if (!c.accepted)
            continue;
        EXPECT_EQ(paths.key, c.key) << c.name;
        EXPECT_EQ(paths.path, c.path) << c.name;
    }
}

TEST(SharedObjectPaths, DotDotMayNotLeaveTheSite)
{
    struct Case {
        const char* url;
        bool accepted;
    };
    // The depth below the host may not drop under zero: /a/../ goes to 1 and back to 0, while /../
    // would go to -1. Escapes count as what they decode to: %2e%2e is "..", %C0%AE is an overlong
    // UTF-8 form of the dot, and %5C is a backslash that acts as a separator. Three dots are an
    // ordinary name.
    const Case cases[] = {
        { "http://example.com/a/../lab.zkt", true },
        { "http://example.com/a/b/%2E%2E/lab.zkt", true },
        { "http://example.com/../lab.zkt", false },
        { "http://example.com/%2e%2e/lab.zkt", false },
        { "http://example.com/%C0%AE./lab.zkt", false },
        { "http://example.com/%u002E%2E%5Clab.zkt", false },
        { "http://example.com/.../lab.zkt", true },
    };
    for (const Case& c : cases) {
        SharedObjectContext context = remoteContext(c.url);
        SharedObjectRequest request;
        request.context = &context;
        request.name = "s";
        SharedObjectPaths paths;
        EXPECT_EQ(buildSharedObjectPaths(request, nullptr, paths), c.accepted) << c.url;
    }
}

TEST(SharedObjectPaths, VendorAreaIsClosedToOtherContent)
{
    SharedObjectContext vendorPage = remoteContext("http://www.glimt.org/glimtplayer/settings.zkt");
    SharedObjectContext system = vendorPage;
    system.isSystem = true;
    for (auto [context, accepted] : { std::pair { &vendorPage, false }, std::pair { &system, true } }) {
        SharedObjectRequest request;
        request.context = context;
        request.name = "settings";
        request.vendorDomain = "glimt.org";
        SharedObjectPaths paths;
        EXPECT_EQ(buildSharedObjectPaths(request, nullptr, paths), accepted) << context->isSystem;
    }
}

TEST(SharedObjectPaths, ResolvedPathsUnderTheApplicationStorage)
{
    TemporaryFolder folder;
    SharedObjectContext application = fileContext("app:/Lab.zkt", SandboxType::Application);
    application.applicationStorage = folder.path() + "/Local Store";
    application.siteKey = "#appid/org.example.lab";
    SharedObjectRequest request;
    request.context = &application;
    request.name = "state";
    request.resolve = request.wantRelativePath = request.wantOldestPath = true;
    SharedObjectPaths paths;
    ASSERT_TRUE(buildSharedObjectPaths(request, nullptr, paths));
    std::string store = application.applicationStorage;
    EXPECT_EQ(paths.path, store + "/#SharedObjects/Lab.zkt/state.sol");
    // The name is short and plain, so escaping and splitting change nothing and the oldest path
    // equals the current one.
    EXPECT_EQ(paths.legacyPath, paths.path);
    EXPECT_EQ(paths.directory, store + "/#SharedObjects");
    EXPECT_EQ(paths.existing, "");
    EXPECT_EQ(paths.relativePath, "");

    fs::create_directories(fs::path(paths.path).parent_path());
    // One byte that is no shared-object image is enough: for a short path, existing depends on the
    // file being there, not on its content.
    std::ofstream(paths.path) << "x";
    ASSERT_TRUE(buildSharedObjectPaths(request, nullptr, paths));
    EXPECT_EQ(paths.existing, paths.path);
}

// A path of 256 bytes or more goes to a folder named after the hash of the relative path,
// in a file numbered after the others there; the file names its relative path so that the
// next run finds it again.
TEST(SharedObjectPaths, LongPathsGoToTheHashedFolder)
{
    TemporaryFolder folder;
    SharedObjectContext web = remoteContext("http://example.com/lab.zkt");
    SharedObjectStoreRoots roots(folder.path(), [](uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(i);
    });
    SharedObjectRequest request;
    request.context = &web;
    // 120 + 1 + 120 is 241 bytes. With the 22 of "/example.com/lab.zkt/#" and the 4 of ".sol" the
    // relative path alone has 267, over the limit whatever the temporary folder is called.
    request.name = std::string(120, 'n') + "/" + std::string(120, 'm');
    request.resolve = request.wantRelativePath = true;
    SharedObjectPaths paths;
    ASSERT_TRUE(buildSharedObjectPaths(request, &roots, paths));
    std::string relative = "/example.com/lab.zkt/#" + request.name + ".sol";
    EXPECT_EQ(paths.relativePath, relative);
    std::string hashFolder = paths.directory + "/##" + hashStorePath(relative);
    EXPECT_EQ(paths.path, hashFolder + "/00000001.sol");
    EXPECT_EQ(paths.existing, "");
    EXPECT_EQ(paths.directory, folder.path() + "/#SharedObjects/ABCDEFGH/example.com");

    // Another object's file already numbered 7 there: the new one is number 8.
    fs::create_directories(hashFolder);
    SharedObjectImage other;
    other.name = "other";
    // Differs from the requested relative path, so this file is passed over in the search for a
    // match and counts only for the numbering.
    other.relativePath = "/example.com/other.sol";
    std::vector<uint8_t> bytes = writeSharedObjectImage(other);
    std::ofstream(hashFolder + "/00000007.sol", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(buildSharedObjectPaths(request, &roots, paths));
    // The number follows the highest one present; 1 to 6 are free and still not used.
    EXPECT_EQ(paths.path, hashFolder + "/00000008.sol");

    // Its own file, found by the relative path it holds (in another case).
    SharedObjectImage mine;
    mine.name = request.name;
    mine.relativePath = "/EXAMPLE.com/lab.zkt/#" + request.name + ".sol";
    bytes = writeSharedObjectImage(mine);
    std::ofstream(hashFolder + "/0000000A.sol", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ASSERT_TRUE(buildSharedObjectPaths(request, &roots, paths));
    EXPECT_EQ(paths.path, hashFolder + "/0000000A.sol");
    EXPECT_EQ(paths.existing, paths.path);
}

TEST(SharedObjectStoreRoots, TheStoreRootIsChosenOnceAndFoundAgain)
{
    TemporaryFolder folder;
    int draws = 0;
    auto random = [&](uint8_t* bytes, size_t count) {
        ++draws;
        // 32 * i changes only the upper three bits, so the low five run from 31 down to 24 at i =
        // 7: the bytes are 31, 62, 93 and so on. The name 98765432 comes out only if the low five
        // bits alone choose each character.
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(31 - i + 32 * i);
    };
    SharedObjectStoreRoots first(folder.path(), random);
    EXPECT_EQ(first.storeRoot(SharedObjectStoreRoots::Root::Legacy), folder.path());
    std::string root = first.storeRoot(SharedObjectStoreRoots::Root::Store);
    EXPECT_EQ(root, folder.path() + "/#SharedObjects/98765432");
    SharedObjectStoreRoots second(folder.path(), random);
    EXPECT_EQ(second.storeRoot(SharedObjectStoreRoots::Root::Store), root);
    // The count is what proves the reuse: the source gives the same bytes each time, so a second
    // draw would yield an equal root and go unnoticed above.
    EXPECT_EQ(draws, 1);

    SharedObjectStoreRoots none("", random);
    EXPECT_EQ(none.storeRoot(SharedObjectStoreRoots::Root::Store), "");
    SharedObjectContext web = remoteContext("http://example.com/lab.zkt");
    SharedObjectRequest request;
    request.context = &web;
    request.name = "s";
    request.resolve = true;
    SharedObjectPaths paths;
    // An empty base folder gives an empty root, and a request that resolves is then refused rather
    // than given a path without a root.
    EXPECT_FALSE(buildSharedObjectPaths(request, &none, paths));
}

TEST(SharedObjectPaths, RemoteURIsAreCutFromTheirText)
{
    struct Case {
        const char* text;
        const char* uri;
    };
    // The result is as if the text were cut at "?" and the rest searched again. The nested row
    // goes from a/p to b/q to c/r, where "z" holds no further URL and is dropped.
    const Case cases[] = {
        { "rtmp://host/app/room", "rtmp://host/app/room" },
        { "rtmps://host/app?user=1", "rtmps://host/app" },
        { "rtmpt://host:80/app", "rtmpt://host:80/app" },
        { "see rtmp://host/app", "rtmp://host/app" },
        // The query names the server meant; the innermost such URL wins.
        { "rtmp://proxy/p?rtmp://host/app", "rtmp://host/app" },
        { "rtmp://a/p?x=rtmp://b/q?y=rtmpt://c/r?z", "rtmpt://c/r" },
        { "rtmp://a/p?no url here", "rtmp://a/p" },
        // Only the first "rtmp" is looked at, in its own case; without "://" the text stays.
        { "myrtmpapp rtmp://host/app", "myrtmpapp rtmp://host/app" },
        { "RTMP://host/app", "RTMP://host/app" },
        { "rtmpx://host/app", "rtmpx://host/app" },
        { "rtmp:/app", "rtmp:/app" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(extractRemoteURI(c.text), c.uri) << c.text;
}

} // namespace
} // namespace storage
