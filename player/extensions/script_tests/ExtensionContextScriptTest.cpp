#include "gc/GC.h"
#include "player/extensions/NativeExtensions.h"
#include "player/extensions/tests/TestDescriptor.h"
#include "player/script/PlayerAvmCore.h"
#include "player/library/extensions/ExtensionHost.h"
#include "player/extensions/script_tests/ScriptBlock.h"
#include "player/tests/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using pondrak::embed::Report;
using pondrak::embed::Status;

// The test extension calls back into the program through this hook, inside a call in progress.
static std::function<void(uint32_t, NXEObject*)> s_hook;
extern "C" __attribute__((visibility("default"))) void nxeTestHook(uint32_t argc, NXEObject argv[])
{
    if (s_hook)
        s_hook(argc, argv);
}

namespace player::testing {
namespace {

// The NXE functions the extension calls are the program's: keep their object in the link.
[[maybe_unused]] const void* const kInterface[] = { reinterpret_cast<const void*>(&NXEGetObjectAsInt32),
    reinterpret_cast<const void*>(&NXEDispatchStatusEventAsync) };

// The extension programs in a player's script core, with the test extension registered from a
// bundle; trace lines are what the scripts saw.
class ExtensionContextScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string directory = sandbox.bundle() + "/META-INF/QOR/extensions/test";
        std::string platform = player::extensions::nativePlatformName();
        fs::create_directories(directory + "/META-INF/NXE/" + platform);
        std::ofstream(directory + "/META-INF/NXE/extension.xml") << player::extensions::replaced(
            player::extensions::replaced(player::extensions::replaced(player::extensions::kDescriptor, "PLATFORM", platform), "LIBRARY", "TestExtension.so"),
            "INITIALIZER", "TestExtInitializer");
        fs::copy_file(GLIMT_TEST_EXTENSION, directory + "/META-INF/NXE/" + platform + "/TestExtension.so");
        std::ofstream(directory + "/META-INF/NXE/" + platform + "/library.zkt") << "ZTK";
        registry = std::make_unique<player::extensions::ExtensionRegistry>(sandbox.bundle(), false, nullptr);
        ASSERT_TRUE(registry->registerExtensions({ "test" }, sandbox.bundle() + "/META-INF/QOR/extensions").empty());
        player::extensions::setExtensionRegistry(registry.get());

        scripts = std::make_unique<ScriptBlock>(GLIMT_EXTENSION_SCRIPTS_FILE, "glimt.extensiontests", runs());
        ASSERT_TRUE(scripts->ready());
        core = scripts->core;
        player = scripts->player;
        if (runs() == ScriptBlock::Runs::OnMainPlayer)
            EXPECT_EQ(traced("create"), (std::vector<std::string> { "false" }));
    }
    void TearDown() override
    {
        s_hook = nullptr;
        if (scripts && scripts->ready() && runs() == ScriptBlock::Runs::OnMainPlayer)
            call("dispose");
        scripts.reset();
        player::extensions::setExtensionRegistry(nullptr);
    }

    virtual ScriptBlock::Runs runs() const { return ScriptBlock::Runs::OnMainPlayer; }
    Report call(const char* name) { return scripts->call(name); }
    std::vector<std::string> traced(const char* name) { return scripts->traced(name); }
    void expectError(const char* name, int32_t error, const char* errorClass)
    {
        scripts->expectError(name, error, errorClass);
    }

    Sandbox sandbox;
    std::unique_ptr<player::extensions::ExtensionRegistry> registry;
    std::unique_ptr<ScriptBlock> scripts;
    CorePlayer* player { nullptr };
    PlayerAvmCore* core { nullptr };
};

TEST_F(ExtensionContextScripts, ValuesGoBothWays)
{
    // A missing argument is the null handle: the sum fails and answers null.
    EXPECT_EQ(traced("values"), (std::vector<std::string> { "42 héllo back 1 pt null" }));
    EXPECT_EQ(traced("pixelsAndBytes"), (std::vector<std::string> { "ff336699 24" }));
    EXPECT_EQ(traced("scriptData"), (std::vector<std::string> { "kept" }));
    EXPECT_EQ(traced("missing"), (std::vector<std::string> { "null" }));
    // The folder is a File of the extension's folder in the bundle.
    const player::extensions::ExtensionRecord* record = registry->find("test");
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->directory().ends_with("/META-INF/QOR/extensions/test")) << record->directory();
    EXPECT_EQ(traced("directory"), (std::vector<std::string> { record->directory() + " true" }));
}

// The same programs on a worker's player.
class WorkerExtensionScripts : public ExtensionContextScripts {
protected:
    ScriptBlock::Runs runs() const override { return ScriptBlock::Runs::OnWorker; }
};

// Extensions belong to the main player: a worker's scripts can neither make a context nor ask
// for an extension's folder, whatever the id.
TEST_F(WorkerExtensionScripts, AreRefused)
{
    for (const char* name : { "create", "directory", "unknownDirectory", "nullIdentifier" })
        expectError(name, 3731, "IllegalOperationError");
}

TEST_F(ExtensionContextScripts, CallsEndInTheirErrors)
{
    expectError("nullIdentifier", 2004, "ArgumentError");
    expectError("unknownFunction", 3500, "ArgumentError");
    expectError("staleHandle", 3502, "IllegalOperationError");
    traced("pixelsAndBytes");
    expectError("leftAcquired", 3503, "IllegalOperationError");
    // The bitmap was released when the call returned: it can be acquired again.
    EXPECT_EQ(traced("pixelsAndBytes"), (std::vector<std::string> { "ff336699 24" }));
    expectError("unknownDirectory", 1508, "ArgumentError");
    expectError("bytesLeftAcquired", 3503, "IllegalOperationError");
    scripts->core->gc()->collect();
    expectError("callAdd", 3503, "IllegalOperationError");
}

// Handles native code holds stay valid across a collection until the call returns.
TEST_F(ExtensionContextScripts, HandlesSurviveACollection)
{
    std::string read;
    s_hook = [&](uint32_t argc, NXEObject argv[]) {
        NXEObject made = 0;
        const char* text = "made inside the call";
        ASSERT_EQ(NXENewObjectFromUTF8(uint32_t(std::strlen(text)), reinterpret_cast<const uint8_t*>(text), &made), NXE_OK);
        core->gc()->collect();
        core->gc()->collect();
        uint32_t length = 0;
        const uint8_t* bytes = nullptr;
        ASSERT_EQ(NXEGetObjectAsUTF8(made, &length, &bytes), NXE_OK);
        read.assign(reinterpret_cast<const char*>(bytes), length);
        ASSERT_EQ(argc, 1u);
        ASSERT_EQ(NXEGetObjectAsUTF8(argv[0], &length, &bytes), NXE_OK);
        read += " / " + std::string(reinterpret_cast<const char*>(bytes), length);
    };
    Report report = call("hook");
    EXPECT_TRUE(report.completed()) << report.message;
    EXPECT_EQ(read, "made inside the call / firstsecond");
}

TEST_F(ExtensionContextScripts, StatusEventsArriveWhenThePlayerDrainsItsMessages)
{
    EXPECT_EQ(traced("postStatus"), (std::vector<std::string> { "true" }));
    scripts->platform.traceLines.clear();
    player->processASyncMessages(1000);
    EXPECT_EQ(scripts->platform.traceLines, (std::vector<std::string> { "status ready info" }));
}

// Disposing runs the finalizer once; later calls fail, and an event posted before never arrives.
TEST_F(ExtensionContextScripts, DisposeEndsTheContext)
{
    EXPECT_EQ(traced("postStatus"), (std::vector<std::string> { "true" }));
    EXPECT_TRUE(traced("dispose").empty());
    scripts->platform.traceLines.clear();
    player->processASyncMessages(1000);
    EXPECT_TRUE(scripts->platform.traceLines.empty());
    expectError("callAdd", 3501, "IllegalOperationError");
    expectError("dataDisposed", 3501, "IllegalOperationError");
}

// A context that script code disposes from inside one of its own calls stays until that call
// returns.
TEST_F(ExtensionContextScripts, DisposedFromInsideItsOwnCall)
{
    Report inner;
    s_hook = [&](uint32_t, NXEObject*) { inner = call("dispose"); };
    Report outer = call("hook");
    EXPECT_TRUE(inner.completed()) << inner.message;
    EXPECT_TRUE(outer.completed()) << outer.message;
    expectError("callAdd", 3501, "IllegalOperationError");
}

} // namespace
} // namespace player::testing
