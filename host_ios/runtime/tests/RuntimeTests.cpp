#include "host_ios/runtime/Deleteable.h"
#include "host_ios/runtime/ZKTPlayer.h"
#include "host_ios/runtime/tests/HostTestSupport.h"
#include "movie/ScriptPlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "gc/GC.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SandboxCheckerInterface.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace runtime::testing {
namespace {

class CountedDeleteable final : public Deleteable {
public:
    explicit CountedDeleteable(int& deleted)
        : m_deleted(deleted)
    {
    }
    ~CountedDeleteable() override { ++m_deleted; }

private:
    int& m_deleted;
};

class RecordingDelegate final : public ApplicationDelegate {
public:
    void setExitCode(int32_t code) override { calls.push_back("exit " + std::to_string(code)); }
    void setInSystemInitiatedExitSequence(bool inSequence) override
    {
        calls.push_back(inSequence ? "in sequence" : "not in sequence");
    }
    std::vector<std::string> calls;
};

using HostRuntime = HostTest;

TEST_F(HostRuntime, BootstrapBuildsTheScriptWorldAndTeardownTakesItAllDown)
{
    QORRuntime& runtime = launchRuntime();
    ASSERT_TRUE(runtime.bootstrapFailure().empty()) << runtime.bootstrapFailure();
    ASSERT_NE(runtime.gc(), nullptr);
    ASSERT_NE(runtime.player(), nullptr);
    ASSERT_NE(runtime.scriptCore(), nullptr);
    ASSERT_NE(runtime.rootMovie(), nullptr);
    EXPECT_TRUE(runtime.rootMovie()->isRoot());
    EXPECT_EQ(runtime.player()->gc(), runtime.gc());
    EXPECT_EQ(runtime.player()->scriptCore(), runtime.scriptCore());
    EXPECT_NE(runtime.toplevel(), nullptr);
    EXPECT_EQ(runtime.maxMovieVersion(), 44);
    ASSERT_NE(runtime.runtimeSecurityContext(), nullptr);
    EXPECT_EQ(runtime.runtimeSecurityContext()->sandboxType, SecurityContext::runtimeSandbox);
    EXPECT_TRUE(runtime.runtimeSecurityContext()->runtimePrivilege);
    EXPECT_EQ(runtime.runtimeSecurityContext()->contentVersion, 33);
    ZKTPlayer* holder = runtime.platformPlayer();
    ASSERT_EQ(holder, ZKTPlayer::existing());
    EXPECT_EQ(holder->player(), runtime.player());
    EXPECT_EQ(holder->movieContext().bytecode, runtime.scriptCore());
    EXPECT_EQ(player::CTGlobals::playerInstanceCount(), 1u);

    // A second launch changes nothing.
    player::CorePlayer* first = runtime.player();
    movie::ScriptPlayer* root = runtime.rootMovie();
    launchRuntime();
    EXPECT_EQ(runtime.player(), first);
    EXPECT_EQ(runtime.rootMovie(), root);

    int deleted = 0;
    new CountedDeleteable(deleted);
    new CountedDeleteable(deleted);
    EXPECT_EQ(Deleteable::registeredCount(), 2u);

    QORRuntime::terminate();
    EXPECT_FALSE(QORRuntime::exists());
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(Deleteable::registeredCount(), 0u);
    EXPECT_EQ(ZKTPlayer::existing(), nullptr);
    EXPECT_EQ(player::CTGlobals::playerInstanceCount(), 0u);
    EXPECT_EQ(grumel::GCHeap::instance(), nullptr);

    // A later instance is a new runtime over a new heap.
    grumel::GCHeap::init(grumel::GCHeapConfig());
    QORRuntime& again = launchRuntime();
    EXPECT_TRUE(again.bootstrapFailure().empty()) << again.bootstrapFailure();
    EXPECT_NE(again.player(), nullptr);
}

// The host's sandbox checker set before launch is the script core's from bootstrap on: its
// refusals reach the caller as a SecurityError and its answers come out of the core's
// forwarders; a later setting replaces the core's, null clears it.
TEST_F(HostRuntime, BootstrapInstallsTheHostsSandboxChecker)
{
    struct RefuseFile final : player::SandboxPermissionChecker {
        std::optional<std::string> checkPermission(const std::string& permission, pondrak::ScriptObject*) override
        {
            if (permission == "file")
                return permission;
            return std::nullopt;
        }
        std::string applicationID() override { return "com.example.sandbox"; }
    };
    static RefuseFile checker;
    static RefuseFile other;
    QORRuntime::instance().setSandboxPermissionChecker(&checker);
    QORRuntime& runtime = launchRuntime();
    ASSERT_TRUE(runtime.bootstrapFailure().empty()) << runtime.bootstrapFailure();
    player::PlayerAvmCore* core = runtime.scriptCore();
    EXPECT_EQ(core->sandboxPermissionChecker(), &checker);
    auto check = [&](const char* permission) {
        return core->runNative([&] { core->checkSandboxPermission(core->internStringLatin1(permission)); });
    };
    pondrak::embed::Report refused = check("file");
    EXPECT_EQ(refused.status, pondrak::embed::Status::Uncaught);
    EXPECT_NE(refused.message.find("SecurityError: file"), std::string::npos) << refused.message;
    EXPECT_TRUE(check("window").completed());
    EXPECT_TRUE(core->sandboxApplicationID()->equalsLatin1("com.example.sandbox"));

    runtime.setSandboxPermissionChecker(&other);
    EXPECT_EQ(core->sandboxPermissionChecker(), &other);
    runtime.setSandboxPermissionChecker(nullptr);
    EXPECT_EQ(core->sandboxPermissionChecker(), nullptr);
    EXPECT_TRUE(check("file").completed());
}

// Start-up makes the core's login-credentials store, a plain object that full collections keep
// and that a second request does not replace.
TEST_F(HostRuntime, BootstrapMakesTheLoginCredentialsStoreOnce)
{
    QORRuntime& runtime = launchRuntime();
    ASSERT_TRUE(runtime.bootstrapFailure().empty()) << runtime.bootstrapFailure();
    player::PlayerAvmCore* core = runtime.scriptCore();
    pondrak::ScriptObject* store = core->loginCredentialsStore();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(core->createLoginCredentialsStore(), store);
    ASSERT_TRUE(core->runNative([&] {
        core->toplevel()->setPublicProperty(
            store->toAtom(), core->internStringLatin1("user"), core->internStringLatin1("ada")->toAtom());
    }).completed());
    for (int round = 0; round < 2; ++round)
        runtime.player()->enter([&] { runtime.gc()->collect(false, true); });
    std::string user;
    ASSERT_TRUE(core->runNative([&] {
        user = player::PlayerAvmCore::utf8(core->atomToString(
            core->toplevel()->getPublicProperty(store->toAtom(), core->internStringLatin1("user"))));
    }).completed());
    EXPECT_EQ(user, "ada");
}

TEST_F(HostRuntime, WithoutAHeapTheRuntimeHasNoCollectorAndDoesNotLaunch)
{
    grumel::GCHeap::destroy();
    QORRuntime& runtime = launchRuntime();
    EXPECT_EQ(runtime.gc(), nullptr);
    EXPECT_EQ(runtime.player(), nullptr);
    EXPECT_EQ(runtime.platformPlayer(), nullptr);
    EXPECT_FALSE(runtime.bootstrapFailure().empty());
    QORRuntime::terminate();
    EXPECT_FALSE(QORRuntime::exists());
}

TEST_F(HostRuntime, MovieVersionsMapToApiLevels)
{
    struct Case {
        int32_t version;
        int32_t level;
    };
    static const Case cases[] = { { 1, 1 }, { 9, 1 }, { 10, 9 }, { 11, 11 }, { 24, 37 }, { 43, 75 }, { 44, 77 },
        { 45, 77 }, { 255, 77 } };
    for (const Case& c : cases)
        EXPECT_EQ(QORRuntime::apiLevelForVersion(c.version), c.level) << c.version;
}

TEST_F(HostRuntime, TheMainMovieIsAdmittedByTheVersionByteOfItsFile)
{
    writeApplicationFile("v44.zkt", std::string("FTK\x2c", 4) + "rest");
    writeApplicationFile("v45.zkt", std::string("CTK\x2d", 4));
    writeApplicationFile("v255.zkt", std::string("ZTK\xff", 4));
    writeApplicationFile("v24.zkt", std::string("FTK\x18", 4));
    writeApplicationFile("v9.zkt", std::string("FTK\x09", 4));
    writeApplicationFile("text.zkt", "<?xml");
    writeApplicationFile("short.zkt", "FT");
    struct Case {
        const char* url;
        int32_t requested;
        bool admitted;
        int32_t level;
    };
    // Each row on a fresh player: the level starts at 78 and only goes down.
    static const Case cases[] = {
        { "app:/v44.zkt", 78, true, 77 },
        { "app:/v45.zkt", 78, false, 78 },
        { "app:/v255.zkt", 78, true, 77 },
        { "app:/v24.zkt", 78, true, 37 },
        { "app:/v9.zkt", 78, true, 1 },
        { "app:/v24.zkt", 20, true, 20 },
        // Not an app: URL, or not a movie signature: the maximum version.
        { "file:///v9.zkt", 78, true, 77 },
        { "app:/text.zkt", 78, true, 77 },
        { "app:/short.zkt", 78, true, 77 },
        { "app:/missing.zkt", 50, true, 50 },
    };
    for (const Case& c : cases) {
        QORRuntime& runtime = launchRuntime();
        ASSERT_NE(runtime.player(), nullptr);
        EXPECT_EQ(runtime.admitMainMovie(c.url, c.requested), c.admitted) << c.url;
        EXPECT_EQ(runtime.player()->requestedApiLevel(), c.requested) << c.url;
        EXPECT_EQ(runtime.player()->apiLevel(), c.level) << c.url;
        QORRuntime::terminate();
        grumel::GCHeap::init(grumel::GCHeapConfig());
    }
}

TEST_F(HostRuntime, ThePlayersApiLevelNeverRises)
{
    writeApplicationFile("v24.zkt", std::string("FTK\x18", 4));
    QORRuntime& runtime = launchRuntime();
    ASSERT_NE(runtime.player(), nullptr);
    EXPECT_TRUE(runtime.admitMainMovie("app:/v24.zkt", 30));
    EXPECT_EQ(runtime.player()->apiLevel(), 30);
    EXPECT_TRUE(runtime.admitMainMovie("app:/v24.zkt", 78));
    EXPECT_EQ(runtime.player()->apiLevel(), 30);
    // A descriptor that raises the maximum admits what was refused before.
    writeApplicationFile("v45.zkt", std::string("FTK\x2d", 4));
    EXPECT_FALSE(runtime.admitMainMovie("app:/v45.zkt", 78));
    runtime.setMaxMovieVersion(45);
    EXPECT_TRUE(runtime.admitMainMovie("app:/v45.zkt", 78));
}

TEST_F(HostRuntime, ExitCodesReachTheDelegateFromEveryForwarder)
{
    QORRuntime& runtime = launchRuntime();
    RecordingDelegate delegate;
    runtime.setApplicationDelegate(&delegate);
    runtime.setExitCode(3);
    runtime.exitWithCode(4);
    runtime.exitFromWorker(5);
    runtime.clearSystemInitiatedExit();
    EXPECT_EQ(delegate.calls, (std::vector<std::string> { "exit 3", "not in sequence", "exit 4", "not in sequence",
                                  "exit 5", "not in sequence", "not in sequence" }));
    EXPECT_TRUE(runtime.hasExitCode());
    EXPECT_EQ(runtime.exitCode(), 5);
    runtime.setApplicationDelegate(nullptr);
}

TEST_F(HostRuntime, TheContentSecurityContextIsMadeForTheMainMovie)
{
    QORRuntime& runtime = launchRuntime();
    runtime.setMaxMovieVersion(40);
    runtime.createContentSecurityContext("app:/main.zkt");
    const SecurityContext* context = runtime.contentSecurityContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->url, "app:/main.zkt");
    EXPECT_EQ(context->contentVersion, 40);
    EXPECT_EQ(context->sandboxType, SecurityContext::applicationSandbox);
    EXPECT_FALSE(context->runtimePrivilege);
    EXPECT_TRUE(context->toplevelBound);
}

} // namespace
} // namespace runtime::testing
