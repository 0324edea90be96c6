#include "host_ios/app/launcher/ScriptSandboxChecker.h"
#include "movie/ScriptPlayer.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/String.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace player::testing {
namespace {

using pondrak::embed::Report;
using pondrak::embed::Status;

// The application host's checker installed in a player's script core, as the launcher's
// runtime installs it: the core's sandbox questions reach the host's checker.
class ScriptSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/glimt-script-sandbox-XXXXXX";
        root = mkdtemp(pattern);
        paths = std::make_unique<hostios::ApplicationPaths>(
            "/apps/Demo.app", "com.example.demo", platform::xdg::XdgFolders::underRoot(root));
        checker = std::make_unique<hostios::ScriptSandboxChecker>(*paths);
        checker->setIdentity("com.example.demo", "");
        checker->setApplicationDirectory("/apps/Demo.app");
        player = createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        Report failure;
        core = PlayerAvmCore::create(*player, false, failure);
        ASSERT_NE(core, nullptr) << failure.message;
        core->setSandboxPermissionChecker(checker.get());
        // The player's own calls act for its root movie: its sandbox is the caller's.
        movieContext.player = player;
        movieContext.bytecode = core;
        rootMovie = std::make_unique<movie::ScriptPlayer>(&movieContext);
        rootMovie->setRoot(true);
        player->enter([&] { player->addTimeline(rootMovie.get()); });
    }
    void TearDown() override
    {
        if (core)
            core->setSandboxPermissionChecker(nullptr);
        if (rootMovie)
            player->removeTimeline(rootMovie.get());
        if (player)
            destroyCTPlayer(player);
        std::filesystem::remove_all(root);
    }

    // The core's check for code of a movie in that sandbox: the refusal's message, or null.
    std::optional<std::string> refusalFor(const char* permission, SandboxType sandbox)
    {
        core->setMovieSecurityContext(*rootMovie, &core->security().contextForSandbox("app:/main.zkt", sandbox));
        Report ran = core->runNative([&] { core->checkSandboxPermission(core->internStringLatin1(permission)); });
        if (ran.completed())
            return std::nullopt;
        EXPECT_EQ(ran.status, Status::Uncaught);
        EXPECT_NE(ran.message.find("SecurityError"), std::string::npos) << ran.message;
        return ran.message;
    }

    std::string root;
    std::unique_ptr<hostios::ApplicationPaths> paths;
    std::unique_ptr<hostios::ScriptSandboxChecker> checker;
    GlobalsOwner owner;
    TestPlatform platform;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
    movie::PlayerContext movieContext {};
    std::unique_ptr<movie::ScriptPlayer> rootMovie;
};

TEST_F(ScriptSandbox, PermissionsFollowTheSandboxOfTheCallersDomain)
{
    struct Case {
        const char* permission;
        SandboxType sandbox;
        bool permitted;
    } cases[] = {
        { "file", SandboxType::Application, true },
        { "window", SandboxType::Application, true },
        { "screen", SandboxType::Application, true },
        // Only the listed capabilities, by their exact names.
        { "File", SandboxType::Application, false },
        { "clipboard", SandboxType::Application, false },
        { "clipboard", SandboxType::Runtime, true },
        { "file", SandboxType::Remote, false },
        { "file", SandboxType::LocalTrusted, false },
        { "html", SandboxType::LocalWithNetwork, false },
    };
    for (const Case& c : cases) {
        std::optional<std::string> refusal = refusalFor(c.permission, c.sandbox);
        EXPECT_EQ(!refusal, c.permitted) << c.permission << " in " << sandboxTypeName(c.sandbox);
        if (refusal) {
            EXPECT_NE(refusal->find(std::string("SecurityError: ") + c.permission), std::string::npos) << *refusal;
        }
    }
}

TEST_F(ScriptSandbox, TheCoreForwardsTheApplicationsIdentityPathsAndURLs)
{
    EXPECT_TRUE(core->sandboxApplicationID()->equalsLatin1("com.example.demo"));
    std::string path;
    ASSERT_TRUE(core->pathForAppURL(core->internStringLatin1("app:/data/notes%20a.txt?x=1"), path));
    EXPECT_EQ(path, "/apps/Demo.app/data/notes a.txt");
    ASSERT_TRUE(core->pathForAppURL(core->internStringLatin1("app-storage:/prefs.xml"), path));
    EXPECT_EQ(path, paths->storageDirectory() + "/prefs.xml");
    EXPECT_FALSE(core->pathForAppURL(core->internStringLatin1("http://example.com/a.txt"), path));
    std::string resolved;
    ASSERT_TRUE(core->resolveAppURL(
        core->internStringLatin1("../b.txt?q"), core->internStringLatin1("app:/dir/sub/a.zkt"), resolved));
    EXPECT_EQ(resolved, "app:/dir/b.txt?q");
    EXPECT_FALSE(core->resolveAppURL(core->internStringLatin1("b.txt"), nullptr, resolved));
    EXPECT_FALSE(core->resolveAppURL(
        core->internStringLatin1("http://a/b"), core->internStringLatin1("app:/a.zkt"), resolved));
    pondrak::String* resources = core->sandboxAppResourceDir();
    ASSERT_NE(resources, nullptr);
    EXPECT_TRUE(resources->equalsLatin1("/apps/Demo.app"));
    pondrak::String* storage = core->sandboxStorageDir();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(PlayerAvmCore::utf8(storage), paths->storageDirectory());
    EXPECT_FALSE(core->sandboxPublisherIDDeprecated());
    EXPECT_EQ(core->sandboxPublisherID(nullptr)->length(), 0);
}

// What a load opens when the host's checker is installed: its file for application URLs
// (empty when it names none), relative URLs under an application movie resolved by it; other
// URLs, and every URL once the checker is gone, are left to the host's own resolver.
TEST_F(ScriptSandbox, LoadsOfApplicationURLsAskTheHostsChecker)
{
    struct Case {
        const char* url;
        bool decided;
        std::string file;
    } cases[] = {
        { "app:/img/a%20b.png", true, "/apps/Demo.app/img/a b.png" },
        { "APP-STORAGE:/y", true, paths->storageDirectory() + "/y" },
        // The checker keeps such a path inside the folder; the load names no file at all.
        { "app:/img/../../etc/passwd", true, "" },
        { "app:/img/../ok.png", true, "/apps/Demo.app/ok.png" },
        { "http://example.com/a.png", false, "" },
        { "file:///tmp/a.png", false, "" },
    };
    for (const Case& c : cases) {
        std::string file = "untouched";
        EXPECT_EQ(core->applicationFileOf(c.url, file), c.decided) << c.url;
        EXPECT_EQ(file, c.decided ? c.file : "untouched") << c.url;
    }
    EXPECT_EQ(core->resolveLoadURL("pics/b.png?v=2", "app:/dir/main.zkt"), "app:/dir/pics/b.png?v=2");
    EXPECT_EQ(core->resolveLoadURL("/top.png", "app-storage:/dir/main.zkt"), "app-storage:/top.png");
    // Other bases are read as any URL reference is.
    EXPECT_EQ(core->resolveLoadURL("pics/b.png", "http://example.com/main.zkt"), "http://example.com/pics/b.png");
    EXPECT_EQ(core->resolveLoadURL("http://example.com/b.png", "app:/main.zkt"), "http://example.com/b.png");

    core->setSandboxPermissionChecker(nullptr);
    std::string file;
    EXPECT_FALSE(core->applicationFileOf("app:/img/a.png", file));
    EXPECT_EQ(core->resolveLoadURL("pics/b.png", "app:/dir/main.zkt"), "app:/dir/pics/b.png");
}

} // namespace
} // namespace player::testing
