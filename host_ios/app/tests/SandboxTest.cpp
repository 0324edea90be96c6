/*
 * Checks what the host's sandbox checker permits, how it turns app: and app-storage: URLs into
 * files, and which identifiers it accepts. The fixture builds an ApplicationPaths over a temporary
 * root and a checker on top of it, and the tests compare the checker's answers with tables of
 * cases. One test puts real symbolic links on disk, because there the answer depends on where a
 * path finally leads. Results are mostly optionals: an empty one means permitted for a permission
 * check, but no result for a URL.
 */
#include "host_ios/app/HostSandboxChecker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace hostios;

namespace {

// The user folders lie under a fresh temporary root, so a storage folder made during a test
// disappears with it. The bundle path /apps/Demo.app is just a name here and need not exist.
class Sandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This must be a writable array, since mkdtemp replaces the XXXXXX in place with the
        // unique part.
        char pattern[] = "/tmp/glimt-sandbox-XXXXXX";
        root = mkdtemp(pattern);
        paths = std::make_unique<ApplicationPaths>(
            "/apps/Demo.app", "com.example.demo", platform::xdg::XdgFolders::underRoot(root));
        identity.applicationID = "com.example.demo";
        checker = std::make_unique<SandboxPermissionChecker>(*paths, identity);
    }
    void TearDown() override { std::filesystem::remove_all(root); }

    std::string root;
    // The checker follows later changes to this object, which IdentifierSyntax relies on. Members
    // are destroyed in reverse order, so the checker goes before the identity and paths it was
    // built from; keep it declared last.
    ApplicationIdentity identity;
    std::unique_ptr<ApplicationPaths> paths;
    std::unique_ptr<SandboxPermissionChecker> checker;
};

} // namespace

TEST_F(Sandbox, PermissionsBySandboxType)
{
    struct Case {
        const char* permission;
        SandboxType type;
        bool sameDomainFlag;
        bool sameDomain;
        bool permitted;
    };
    // Application code gets file, httpAll and screen but not camera, while the runtime gets
    // camera. Remote code is refused with either same-domain value alone and permitted when both
    // are true, so the two rows with a single true value guard against an "or" in place of the
    // "and".
    const Case cases[] = {
        { "file", SandboxType::Application, false, false, true },
        { "httpAll", SandboxType::Application, false, false, true },
        { "screen", SandboxType::Application, false, false, true },
        { "camera", SandboxType::Application, false, false, false },
        { "camera", SandboxType::Runtime, false, false, true },
        { "file", SandboxType::Remote, false, false, false },
        { "file", SandboxType::Remote, true, false, false },
        { "file", SandboxType::Remote, false, true, false },
        { "camera", SandboxType::Remote, true, true, true },
        { "file", SandboxType::LocalTrusted, false, false, false },
    };
    for (const Case& c : cases) {
        // The checker is shared by all rows and keeps this setting, so it is set anew for each
        // row.
        checker->setSameDomainPermitted(c.sameDomainFlag);
        std::optional<std::string> denial = checker->checkSandboxPermission(c.permission, c.type, c.sameDomain);
        EXPECT_EQ(!denial, c.permitted) << c.permission << " from " << sandboxTypeName(c.type);
        if (denial) {
            // A refusal carries the name of the permission that was denied.
            EXPECT_EQ(*denial, c.permission);
        }
        // The script core names the sandbox of the caller's domain object: the same answer.
        EXPECT_EQ(checker->checkSandboxPermission(c.permission, sandboxTypeName(c.type), c.sameDomain), denial)
            << c.permission << " from " << sandboxTypeName(c.type);
    }
    // A domain object with no domain behind it names no sandbox: even the runtime's
    // permissions are refused.
    checker->setSameDomainPermitted(false);
    // Sandbox names must match exactly: a capital letter or a trailing space is enough for a
    // refusal, just like null and the empty name.
    for (const char* name : { static_cast<const char*>(nullptr), "", "Runtime", "runtime " })
        EXPECT_EQ(checker->checkSandboxPermission("camera", name, false), std::optional<std::string>("camera")) << (name ? name : "null");
}

TEST_F(Sandbox, ApplicationURLsBecomeFilesInsideTheirFolders)
{
    struct Case {
        const char* url;
        const char* expected; // null: not an application URL
    };
    const std::string storage = root + "/.local/share/com.example.demo/Local Store";
    // The scheme is matched without regard to case, the query is dropped and %20 is decoded. Steps
    // above the top are discarded, so "app:/../../etc/passwd" ends as etc/passwd inside the
    // bundle. A cut-off escape such as %2 or an encoded zero byte gives no file at all.
    const Case cases[] = {
        { "app:/movie.zkt", "file:///apps/Demo.app/movie.zkt" },
        { "APP:/a/b.png", "file:///apps/Demo.app/a/b.png" },
        { "app:/a/../b.png?x=1", "file:///apps/Demo.app/b.png" },
        { "app:/../../etc/passwd", "file:///apps/Demo.app/etc/passwd" },
        { "app:/my%20file.txt", "file:///apps/Demo.app/my file.txt" },
        { "app:/bad%2", nullptr },
        { "app:/nul%00byte", nullptr },
        { "file:///etc/passwd", nullptr },
        { "http://example.com/app:/x", nullptr },
    };
    for (const Case& c : cases) {
        std::optional<std::string> file = checker->applicationURLToFileURL(c.url);
        if (!c.expected)
            EXPECT_FALSE(file) << c.url;
        else
            EXPECT_EQ(file.value_or("<null>"), c.expected) << c.url;
    }
    // The storage scheme maps to the application's folder under the user's data directory, which
    // contains the application ID.
    EXPECT_EQ(checker->applicationURLToFileURL("app-storage:/prefs.xml").value_or(""), "file://" + storage + "/prefs.xml");
    struct stat info;
    EXPECT_EQ(stat(storage.c_str(), &info), 0) << "the storage folder is made on first use";
}

// A symbolic link in the bundle or the storage folder names no file outside them.
TEST_F(Sandbox, ApplicationURLsDoNotFollowLinksOutOfTheirFolders)
{
    std::string bundle = root + "/Linked.app";
    std::filesystem::create_directories(bundle + "/images");
    std::ofstream(root + "/secret.txt") << "secret";
    std::ofstream(bundle + "/images/a.png") << "png";
    std::filesystem::create_symlink(root + "/secret.txt", bundle + "/link-to-secret");
    std::filesystem::create_symlink(root, bundle + "/link-to-root");
    // The target is relative to the folder holding the link, so pictures leads to images in the
    // same bundle.
    std::filesystem::create_symlink("images", bundle + "/pictures");
    ApplicationPaths linked(bundle, "com.example.demo", platform::xdg::XdgFolders::underRoot(root));
    // Asking for the storage directory has to come first, because the links below can only be made
    // in a folder that exists.
    std::string storage = linked.storageDirectory();
    std::filesystem::create_symlink(root + "/secret.txt", storage + "/prefs.xml");
    // Nothing ever creates planted.txt. The link must still be refused, because writing through it
    // would create a file outside the storage folder.
    std::filesystem::create_symlink(root + "/planted.txt", storage + "/dangling.xml");
    SandboxPermissionChecker linkedChecker(linked, identity);
    struct Case {
        const char* url;
        bool named;
    };
    // What counts is where the path ends: link-to-root leaves the bundle, yet
    // link-to-root/Linked.app/images/a.png comes back into it and is accepted. A missing file is
    // no reason to refuse, as new.xml shows, while dangling.xml is refused for its link.
    const Case cases[] = {
        { "app:/images/a.png", true },
        { "app:/pictures/a.png", true },
        { "app:/link-to-secret", false },
        { "app:/link-to-root/secret.txt", false },
        { "app:/link-to-root/Linked.app/images/a.png", true },
        { "app-storage:/new.xml", true },
        { "app-storage:/prefs.xml", false },
        { "app-storage:/dangling.xml", false },
    };
    for (const Case& c : cases) {
        // The paths object and the checker are asked separately, so that the two cannot come to
        // disagree about a URL.
        EXPECT_EQ(linked.filePathForApplicationURL(c.url).has_value(), c.named) << c.url;
        EXPECT_EQ(linkedChecker.applicationURLToFileURL(c.url).has_value(), c.named) << c.url;
    }
}

TEST_F(Sandbox, RelativeURLResolution)
{
    struct Case {
        const char* relative;
        const char* base;
        const char* expected;
    };
    // The last part of the base is dropped before joining, so "../b.png" against /d/e/f.html
    // starts in /d/e/ and gives /d/b.png. The result remains an application URL and keeps its
    // query. An absolute http URL or an http base gives nothing.
    const Case cases[] = {
        { "img/a.png", "app:/dir/page.html", "app:/dir/img/a.png" },
        { "/img/a.png", "app:/dir/page.html", "app:/img/a.png" },
        { "img/a.png?x=1", "app:/dir/page.html", "app:/dir/img/a.png?x=1" },
        { "../b.png", "app-storage:/d/e/f.html", "app-storage:/d/b.png" },
        { "http://x/y", "app:/dir/page.html", nullptr },
        { "img/a.png", "http://example.com/page.html", nullptr },
    };
    for (const Case& c : cases) {
        std::string base = c.base;
        std::optional<std::string> resolved = checker->resolveApplicationURL(c.relative, &base);
        if (!c.expected)
            EXPECT_FALSE(resolved) << c.relative;
        else
            EXPECT_EQ(resolved.value_or("<null>"), c.expected) << c.relative;
    }
    // Without a base there is nothing to resolve against, so a relative URL gives no result.
    EXPECT_FALSE(checker->resolveApplicationURL("a.png", nullptr));
}

TEST_F(Sandbox, IdentifierSyntax)
{
    // The longest accepted identifier has 212 characters; the next line checks one more.
    EXPECT_TRUE(isValidApplicationID(std::string(212, 'a')));
    EXPECT_FALSE(isValidApplicationID(std::string(213, 'a')));
    EXPECT_TRUE(isValidApplicationID("com.example-app.v2"));
    EXPECT_FALSE(isValidApplicationID("com.example app"));
    EXPECT_FALSE(isValidApplicationID(""));
    // The explicit length keeps the zero byte inside the string; without it the string would be a
    // plain "a".
    EXPECT_FALSE(isValidApplicationID(std::string("a\0b", 3)));
    // Identifiers name folders: none may name the folder above, itself or a hidden one.
    for (const char* folderName : { ".", "..", "...", ".hidden", "com.example.", "com..example", "../../../escaped" })
        EXPECT_FALSE(isValidApplicationID(folderName)) << folderName;
    // A publisher ID is 40 hexadecimal digits in either case followed by ".1". The variants below
    // each break one part: the suffix, or the first digit with the length unchanged.
    std::string hex40 = "0123456789ABCDEFabcdef0123456789abcdef01";
    std::string valid = hex40 + ".1";
    std::string wrongSuffix = hex40 + ".2";
    std::string notHex = "g" + hex40.substr(1) + ".1";
    std::string empty;
    EXPECT_TRUE(isValidPublisherID(&valid));
    EXPECT_FALSE(isValidPublisherID(&wrongSuffix));
    EXPECT_FALSE(isValidPublisherID(&notHex));
    // A publisher ID is optional, so both an empty string and a null pointer pass.
    EXPECT_TRUE(isValidPublisherID(&empty));
    EXPECT_TRUE(isValidPublisherID(nullptr));

    int code = 0;
    // Even a valid application ID yields no storage identifier, and the code says it is not
    // supported. Once the ID is invalid, the code names that problem instead, so the ID is judged
    // first.
    EXPECT_FALSE(checker->applicationStorageIdentifier(&code));
    EXPECT_EQ(code, kStorageIdentifierNotSupported);
    identity.applicationID = "bad id";
    EXPECT_FALSE(checker->applicationStorageIdentifier(&code));
    EXPECT_EQ(code, kStorageIdentifierInvalidApplicationID);
    // The identity still holds "bad id" here, so the shared directory does not depend on a valid
    // application ID.
    EXPECT_EQ(checker->runtimeSharedDirectory(), root + "/.local/share/Korva/QOR");
}
