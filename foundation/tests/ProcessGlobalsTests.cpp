#include "foundation/files/ConfigFile.h"
#include "foundation/process/ProcessGlobals.h"
#include "foundation/tests/FileTestSandbox.h"
#include "foundation/text/TextUtils.h"
#include "gc/SystemAlloc.h"

#include <string>
#include <thread>
#include <vector>

namespace foundation {

namespace {

// Records "file:key=value" for every Level line, so that the order of the files shows.
class LevelHandler : public ConfigKeyHandler {
public:
    explicit LevelHandler(std::string file, std::vector<std::string>& seen, int& level)
        : m_file(std::move(file))
        , m_seen(seen)
        , m_level(level)
    {
    }

    void handleKeyLine(const char* line) override
    {
        if (const char* value = configMatchKey(line, "Level")) {
            m_level = configInteger(value);
            m_seen.push_back(m_file + ":" + std::to_string(m_level));
        }
    }

private:
    std::string m_file;
    std::vector<std::string>& m_seen;
    int& m_level;
};

class TestGlobals : public CTGlobals {
public:
    bool traceWanted { true };
    int level { -1 };
    std::vector<std::string> seen;

protected:
    ConfigKeyHandler* traceKeyHandler() override { return &m_trace; }
    ConfigKeyHandler* adminKeyHandler() override { return &m_admin; }
    ConfigKeyHandler* oemKeyHandler() override { return &m_oem; }
    bool wantsTraceConfig() const override { return traceWanted; }

private:
    LevelHandler m_trace { "pp", seen, level };
    LevelHandler m_admin { "pps", seen, level };
    LevelHandler m_oem { "oem", seen, level };
};

int s_liveBackEnds = 0;

class CountedBackEnd : public VirtualGlobals {
public:
    CountedBackEnd() { ++s_liveBackEnds; }
    ~CountedBackEnd() override { --s_liveBackEnds; }
};

} // namespace

using ProcessGlobals = FileTestSandbox;

TEST_F(ProcessGlobals, BundleWithoutConfigurationKeepsDefaults)
{
    TestGlobals globals;
    EXPECT_FALSE(globals.localSecurityEnforcement().enforce);
    EXPECT_TRUE(globals.threadSlot(0).created);
    EXPECT_TRUE(globals.threadSlot(1).created);
    EXPECT_EQ(pthread_getspecific(globals.threadSlot(0).key), nullptr);

    globals.readConfigFiles();
    EXPECT_EQ(CTGlobals::current(), &globals);
    EXPECT_TRUE(globals.seen.empty());
    EXPECT_EQ(globals.level, -1);
    EXPECT_EQ(text(globals.applicationDirectory()), PlatformSandbox::bundleDirectory());
    globals.releasePlatform();
    EXPECT_EQ(CTGlobals::current(), nullptr);
}

TEST_F(ProcessGlobals, FilesAreReadInOrderAndTheLastSettingWins)
{
    std::string bundle = PlatformSandbox::bundleDirectory();
    writeText(bundle + "/pp.cfg", "Level 1\n");
    writeText(bundle + "/pps.cfg", "# administrator\nLevel = 2\n");
    writeText(bundle + "/oem.cfg", "Level=3\r\n");

    TestGlobals globals;
    globals.readConfigFiles();
    EXPECT_EQ(globals.seen, (std::vector<std::string> { "pp:1", "pps:2", "oem:3" }));
    EXPECT_EQ(globals.level, 3);
    globals.releasePlatform();

    // Without a debugging player or a trace mode the developer file stays unread.
    TestGlobals quiet;
    quiet.traceWanted = false;
    ::unlink((bundle + "/oem.cfg").c_str());
    quiet.readConfigFiles();
    EXPECT_EQ(quiet.seen, (std::vector<std::string> { "pps:2" }));
    quiet.releasePlatform();
}

TEST_F(ProcessGlobals, EmbeddedLocksLockOnlyAfterThePlatformStart)
{
    TestGlobals globals;
    PlatformCriticalSection& lock = globals.embeddedLock(0);
    EXPECT_FALSE(lock.isValid());
    // Before the start another thread gets in even while this one is inside.
    lock.enter();
    bool entered = false;
    std::thread([&] {
        globals.embeddedLock(0).enter();
        entered = true;
        globals.embeddedLock(0).leaveLevel();
        globals.embeddedLock(0).unlock();
    }).join();
    EXPECT_TRUE(entered);
    lock.leaveLevel();
    lock.unlock();

    globals.readConfigFiles();
    EXPECT_TRUE(globals.embeddedLock(0).isValid());
    EXPECT_TRUE(globals.embeddedLock(1).isValid());
    // Recursive: the holder enters again, others wait.
    lock.enter();
    lock.enter();
    bool gotIn = true;
    std::thread([&] { gotIn = ::pthread_mutex_trylock(globals.embeddedLock(0).mutex()) == 0; }).join();
    EXPECT_FALSE(gotIn);
    lock.leaveLevel();
    lock.unlock();
    lock.leaveLevel();
    lock.unlock();

    globals.releasePlatform();
    EXPECT_FALSE(globals.embeddedLock(0).isValid());
    EXPECT_FALSE(globals.embeddedLock(1).isValid());
}

TEST_F(ProcessGlobals, ReleaseDeletesTheBackEndAndAStartRepeats)
{
    setVirtualGlobalsFactory([](CTGlobals&) -> VirtualGlobals* { return new CountedBackEnd; });
    TestGlobals globals;
    EXPECT_EQ(globals.virtualGlobals(), nullptr);
    globals.readConfigFiles();
    EXPECT_NE(globals.virtualGlobals(), nullptr);
    EXPECT_EQ(s_liveBackEnds, 1);
    globals.releasePlatform();
    EXPECT_EQ(globals.virtualGlobals(), nullptr);
    EXPECT_EQ(s_liveBackEnds, 0);

    globals.readConfigFiles();
    EXPECT_EQ(s_liveBackEnds, 1);
    globals.releasePlatform();
    EXPECT_EQ(s_liveBackEnds, 0);
    setVirtualGlobalsFactory(nullptr);
}

TEST(PlatformEClipboard, HoldsNothing)
{
    PlatformEClipboard clipboard { stringDuplicate("left over") };
    clipboard.open();
    clipboard.setText("ignored");
    EXPECT_EQ(clipboard.getText(), nullptr);
    clipboard.close();
    EXPECT_EQ(clipboard.takeText(), nullptr);
    EXPECT_EQ(clipboard.heldText, nullptr);
    clipboard.heldText = stringDuplicate("again");
    clipboard.destroy();
    EXPECT_EQ(clipboard.heldText, nullptr);
}

} // namespace foundation
