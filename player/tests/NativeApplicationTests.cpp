// NativeApplication's script half on the player's timer list, whose clock the tests set: the
// replay of invoke events to late listeners, the presence polling, the debounced network
// changes, the idle threshold's range, the file-type queries over the descriptor, and the
// device's answers for what this desktop lacks.

#include "api/display/EventSystem.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CorePlayer.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/NativeApplicationHost.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

class TestApplicationHost final : public app::NativeApplicationHost {
public:
    const app::ApplicationIdentity& identity() const override { return application; }
    void exit(int) override { }
    int timeSinceLastUserInput() const override { return idleSeconds; }

    app::ApplicationIdentity application;
    int idleSeconds { 0 };
};

const char* const kDescriptor = R"(<?xml version="1.0" encoding="utf-8"?>
<application xmlns="http://ns.korva.example/qor/application/33.1">
  <id>lab.application</id>
  <fileTypes>
    <fileType>
      <name>Lab.Bench</name>
      <extension>bench</extension>
      <contentType>application/x-lab-bench</contentType>
      <icon><image16x16>icons/b16.png</image16x16><image128x128>icons/b128.png</image128x128></icon>
    </fileType>
    <fileType>
      <name>Lab.Report</name>
      <extension>Report</extension>
      <contentType>text/x-lab-report</contentType>
    </fileType>
  </fileTypes>
</application>
)";

class NativeApplications : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        host.application.applicationID = "lab.application";
        host.application.descriptorXML = kDescriptor;
        app::setNativeApplicationHost(&host);
        scripts.load(core);
        ASSERT_EQ(errorOf([&] { clearLog(); }), 0);
    }
    void TearDown() override
    {
        app::setNativeApplicationHost(nullptr);
        ScriptCallTest::TearDown();
    }
    Atom application() { return get(core->events().apiClass(ApiClass::NativeApplication)->toAtom(), "nativeApplication"); }
    // The following run within a script entry.
    void listen(const char* type, const char* function)
    {
        call(application(), "addEventListener", { text(type), scripts.function(core, function)->toAtom() });
    }
    void unlisten(const char* type, const char* function)
    {
        call(application(), "removeEventListener", { text(type), scripts.function(core, function)->toAtom() });
    }
    void clearLog() { scripts.clearEventLog(core); }
    // The logged events: the type, and an invoke event's first argument, each target checked.
    std::string log()
    {
        std::string out;
        EXPECT_EQ(errorOf([&] {
            auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
            for (uint32_t i = 0; i < entries->get_length(); ++i) {
                Atom event = entries->getUintProperty(i);
                std::string type = string(get(event, "type"));
                if (type == "invoke")
                    type = string(get(get(event, "arguments"), "0"));
                EXPECT_EQ(get(event, "target"), application()) << type;
                out += (out.empty() ? "" : " ") + type;
            }
        }),
            0);
        return out;
    }
    void invoke(const std::string& argument)
    {
        app::InvokeData data;
        data.arguments.push_back(argument);
        data.currentDirectory = "/";
        app::dispatchInvokeEvent(*core, data);
    }
    // The player's timers at that time of its clock.
    void runTimersAt(int32_t time)
    {
        platform.setTime(time);
        core->runNative([&] { core->runIntervalTimers(); });
    }

    TestApplicationHost host;
    PlayerTestScripts scripts;
};

TEST_F(NativeApplications, LateInvokeListenersGetTheEarlierEventsOnTheNextTick)
{
    invoke("one");
    invoke("two");
    ASSERT_EQ(errorOf([&] { listen("invoke", "onLoggedEvent"); }), 0);
    EXPECT_EQ(log(), "");
    runTimersAt(1001);
    EXPECT_EQ(log(), "one two");
    invoke("three");
    EXPECT_EQ(log(), "one two three");
    runTimersAt(1002);
    EXPECT_EQ(log(), "one two three");

    // Each addition replays the queue of its moment, the same listener's too, and two replays
    // started together both run (each has a key of its own). A "browserInvoke" listener hears
    // no invoke events.
    ASSERT_EQ(errorOf([&] {
        clearLog();
        listen("invoke", "onLoggedEvent");
        listen("invoke", "onLoggedEventPrevent");
        listen("browserInvoke", "onLoggedEvent");
    }),
        0);
    runTimersAt(1003);
    EXPECT_EQ(log(), "one two three one two three");
    // Nothing is kept of a finished replay.
    EXPECT_EQ(errorOf([&] {
        pondrak::ScriptObject* timers = api::display::objectOfAtom(
            pondrak::privateField(api::display::objectOfAtom(application()), "timers"));
        ASSERT_NE(timers, nullptr);
        EXPECT_EQ(timers->nextNameIndex(0), 0);
    }),
        0);
}

// A listener's error is reported as uncaught and the dispatch goes on; the replay flag comes
// down all the same, so later invokes are queued.
TEST_F(NativeApplications, AListenerThatThrowsLeavesTheQueueWorking)
{
    invoke("one");
    invoke("two");
    ASSERT_EQ(errorOf([&] { listen("invoke", "onLoggedEventThrow"); }), 0);
    runTimersAt(1001);
    EXPECT_EQ(log(), "one two");
    invoke("three");
    ASSERT_EQ(errorOf([&] {
        clearLog();
        unlisten("invoke", "onLoggedEventThrow");
        listen("invoke", "onLoggedEvent");
    }),
        0);
    runTimersAt(1002);
    EXPECT_EQ(log(), "one two three");
}

TEST_F(NativeApplications, TheQueueKeepsTheMostRecentThousandInvokes)
{
    for (int i = 0; i < 1003; ++i)
        invoke(std::to_string(i));
    ASSERT_EQ(errorOf([&] { listen("invoke", "onLoggedEvent"); }), 0);
    runTimersAt(1001);
    std::string replayed = log();
    EXPECT_EQ(replayed.substr(0, 6), "3 4 5 ");
    EXPECT_EQ(replayed.substr(replayed.size() - 5), " 1002");
    EXPECT_EQ(std::count(replayed.begin(), replayed.end(), ' '), 999);
}

TEST_F(NativeApplications, ABurstOfNetworkChangesIsOneEventTwoSecondsAfterTheLast)
{
    ASSERT_EQ(errorOf([&] { listen("networkChange", "onLoggedEvent"); }), 0);
    for (int i = 0; i < 10; ++i) {
        runTimersAt(1000 + i * 100);
        app::notifyNetworkChange(*core);
    }
    runTimersAt(1900 + 1999);
    EXPECT_EQ(log(), "");
    runTimersAt(1900 + 2000);
    EXPECT_EQ(log(), "networkChange");
    runTimersAt(1900 + 6000);
    EXPECT_EQ(log(), "networkChange");
    app::notifyNetworkChange(*core);
    runTimersAt(7900 + 2000);
    EXPECT_EQ(log(), "networkChange networkChange");
}

// The host's life-cycle events that go only to a listener find the script's listener on the
// core's one application object.
TEST_F(NativeApplications, TheHostsEventsReachTheScriptsListeners)
{
    EXPECT_FALSE(app::hasApplicationListener(*core, "deactivate"));
    EXPECT_FALSE(app::dispatchApplicationEvent(*core, "deactivate", false, true));
    ASSERT_EQ(errorOf([&] {
        listen("deactivate", "onLoggedEvent");
        listen("networkChange", "onLoggedEvent");
    }),
        0);
    EXPECT_TRUE(app::hasApplicationListener(*core, "deactivate"));
    EXPECT_TRUE(app::hasApplicationListener(*core, "networkChange"));
    EXPECT_FALSE(app::hasApplicationListener(*core, "suspend"));
    app::dispatchApplicationEvent(*core, "deactivate", false, true);
    app::dispatchApplicationEvent(*core, "suspend", false, true);
    EXPECT_EQ(log(), "deactivate");
}

TEST_F(NativeApplications, PresencePollingSendsIdleAndPresent)
{
    ASSERT_EQ(errorOf([&] {
        set(application(), "idleThreshold", core->intToAtom(5));
        // A removal without an addition keeps the count at 0 and starts nothing.
        unlisten("userIdle", "onLoggedEvent");
        listen("userPresent", "onLoggedEvent");
        listen("userIdle", "onLoggedEvent");
    }),
        0);
    host.idleSeconds = 3;
    runTimersAt(1000 + 5000); // first poll: 2 s to go
    EXPECT_EQ(log(), "");
    host.idleSeconds = 5;
    runTimersAt(6000 + 2000);
    EXPECT_EQ(log(), "userIdle");
    host.idleSeconds = 6;
    runTimersAt(8000 + 500); // still idle: polled every half second, nothing sent
    EXPECT_EQ(log(), "userIdle");
    host.idleSeconds = 0;
    runTimersAt(8500 + 500);
    EXPECT_EQ(log(), "userIdle userPresent");

    // The last "userIdle" listener stops the polling.
    ASSERT_EQ(errorOf([&] { unlisten("userIdle", "onLoggedEvent"); }), 0);
    host.idleSeconds = 100;
    runTimersAt(9000 + 100000);
    EXPECT_EQ(log(), "userIdle userPresent");
}

TEST_F(NativeApplications, IdleThresholdRange)
{
    struct Case {
        int32_t value;
        int32_t error;
        int32_t readBack;
    };
    const Case cases[] = { { 5, 0, 5 }, { 86400, 0, 86400 }, { 4, 2004, 300 }, { 86401, 2004, 300 }, { -1, 2004, 300 } };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            set(application(), "idleThreshold", core->intToAtom(300));
            set(application(), "idleThreshold", core->intToAtom(c.value));
        }),
            c.error)
            << c.value;
        int32_t read = 0;
        ASSERT_EQ(errorOf([&] { read = int32_t(number(get(application(), "idleThreshold"))); }), 0);
        EXPECT_EQ(read, c.readBack) << c.value;
    }
}

TEST_F(NativeApplications, FileTypesComeFromTheDescriptor)
{
    struct Case {
        const char* method;
        const char* extension; // null: the null value
        int32_t error;
        const char* answer;
    };
    const Case cases[] = {
        { "getKnownExtensionName", "bench", 0, "Lab.Bench" },
        { "getKnownExtensionContentType", "bench", 0, "application/x-lab-bench" },
        // The descriptor's extension is lower-cased; the asked one is not.
        { "getKnownExtensionName", "report", 0, "Lab.Report" },
        { "getKnownExtensionName", "Report", 2004, "" },
        { "getKnownExtensionName", "txt", 2004, "" },
        { "getKnownExtensionName", nullptr, 1009, "" },
        { "getKnownExtensionIcons", "bench", 0, "icons/b16.png,,,icons/b128.png" },
        { "getKnownExtensionIcons", "report", 0, ",,," },
        { "verifyKnownExtension", "BENCH", 0, "null" },
        { "verifyKnownExtension", "qor", 2004, "" },
        { "verifyKnownExtension", "QoR", 2004, "" },
        { "verifyKnownExtension", "zip", 2004, "" },
        { "verifyKnownExtension", nullptr, 1009, "" },
    };
    for (const Case& c : cases) {
        std::string answer;
        std::string name = std::string(c.method) + " " + (c.extension ? c.extension : "null");
        EXPECT_EQ(errorOf([&] { answer = string(call(application(), c.method, { text(c.extension) })); }), c.error) << name;
        EXPECT_EQ(answer, c.answer) << name;
    }
    host.application.descriptorXML = "<application><id>lab.application</id></application>";
    EXPECT_EQ(errorOf([&] { call(application(), "getKnownExtensionName", { text("bench") }); }), 1009);
}

// The dock and tray icons are there when the player's component factory makes them: the
// base factory makes neither (this device has none); a platform's factory that makes the
// dock's icon is heard through supportsDockIcon, and the tray still answers false.
TEST_F(NativeApplications, IconSupportIsWhatTheComponentFactoryMakes)
{
    EXPECT_EQ(player->componentFactory().createDockIcon(), nullptr);
    EXPECT_EQ(player->componentFactory().createSystemTrayIcon(), nullptr);

    struct DockOnlyFactory final : ComponentFactory {
        std::unique_ptr<PlatformIcon> createDockIcon() override { return std::make_unique<PlatformIcon>(); }
    };
    player->setComponentFactory(std::make_unique<DockOnlyFactory>());
    Atom cls = core->events().apiClass(ApiClass::NativeApplication)->toAtom();
    EXPECT_EQ(errorOf([&] {
        EXPECT_TRUE(boolean(get(cls, "supportsDockIcon")));
        EXPECT_FALSE(boolean(get(cls, "supportsSystemTrayIcon")));
    }),
        0);
    player->setComponentFactory(nullptr);
    EXPECT_EQ(errorOf([&] { EXPECT_FALSE(boolean(get(cls, "supportsDockIcon"))); }), 0);
}

TEST_F(NativeApplications, TheDevicesAnswers)
{
    EXPECT_EQ(errorOf([&] {
        Atom cls = core->events().apiClass(ApiClass::NativeApplication)->toAtom();
        for (const char* name :
            { "supportsMenu", "supportsDockIcon", "supportsSystemTrayIcon", "supportsDefaultApplication", "supportsStartAtLogin" })
            EXPECT_FALSE(boolean(get(cls, name))) << name;
        Atom application = this->application();
        EXPECT_EQ(get(application, "icon"), pondrak::nullObjectAtom);
        EXPECT_EQ(get(application, "activeWindow"), pondrak::nullObjectAtom);
        EXPECT_EQ(number(get(get(application, "openedWindows"), "length")), 0);
        EXPECT_FALSE(boolean(get(application, "startAtLogin")));
        set(application, "startAtLogin", pondrak::trueAtom);
        EXPECT_FALSE(boolean(get(application, "startAtLogin")));
        EXPECT_EQ(string(call(application, "getDefaultApplication", { text("bench") })), "null");
        EXPECT_FALSE(boolean(call(application, "isSetAsDefaultApplication", { text("bench") })));
        call(application, "setAsDefaultApplication", { text("bench") });
        call(application, "activate");
        EXPECT_EQ(string(get(application, "systemIdleMode")), "normal");
        // No application menu: one set is ignored, and keys are no one's equivalents. Without
        // an active window the edit commands go nowhere.
        EXPECT_EQ(get(application, "menu"), pondrak::nullObjectAtom);
        set(application, "menu", make(ApiClass::NativeMenu, {}));
        EXPECT_EQ(get(application, "menu"), pondrak::nullObjectAtom);
        Atom key = make(ApiClass::KeyboardEvent, { text("keyDown"), pondrak::trueAtom, pondrak::trueAtom, core->intToAtom('c') });
        EXPECT_FALSE(boolean(call(application, "performKeyEquivalent", { key })));
        // The key-equivalent listeners take nothing: the key's default stays.
        EXPECT_TRUE(boolean(call(application, "hasEventListener", { text("keyDown") })));
        EXPECT_TRUE(boolean(call(application, "dispatchEvent", { key })));
        for (const char* command : { "copy", "cut", "paste", "clear", "selectAll" })
            EXPECT_FALSE(boolean(call(application, command))) << command;
        set(application, "systemIdleMode", text("keepAwake"));
        EXPECT_EQ(string(get(application, "systemIdleMode")), "keepAwake");
    }),
        0);
    EXPECT_EQ(errorOf([&] { set(application(), "systemIdleMode", text("awake")); }), 2008);
    EXPECT_EQ(errorOf([&] { set(application(), "systemIdleMode", pondrak::nullObjectAtom); }), 2007);
    EXPECT_EQ(errorOf([&] { call(application(), "dispatchEvent", { pondrak::nullObjectAtom }); }), 1009);
}

// An invoke event made without a folder has none: null, not the text "null", also in its clone.
TEST_F(NativeApplications, AnInvokeEventWithoutAFolderHasNone)
{
    EXPECT_EQ(errorOf([&] {
        Atom event = make(ApiClass::InvokeEvent, { text("invoke") });
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(event, "currentDirectory")));
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(call(event, "clone"), "currentDirectory")));
        Atom started = make(ApiClass::InvokeEvent, { text("invoke"), pondrak::falseAtom, pondrak::falseAtom, text("/tmp") });
        EXPECT_EQ(string(get(started, "currentDirectory")), "/tmp");
    }),
        0);
}

// The object is application content's: a movie of another sandbox is refused with an Error
// (id 0) saying so; code with no movie behind it (the player's own) is not asked.
class SandboxedApplications : public ScriptNetworkTest {
protected:
    explicit SandboxedApplications(const char* url)
        : ScriptNetworkTest(url)
    {
    }
    std::string reach()
    {
        int32_t error = errorOf([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            Atom cls = core->events().apiClass(ApiClass::NativeApplication)->toAtom();
            toplevel->getProperty(cls, pondrak::Multiname(core->findPublicNamespace(), text("nativeApplication")),
                toplevel->vtableOf(cls));
        });
        return error == 0 ? "reached" : lastMessage;
    }
};

struct SandboxCase {
    const char* url;
    bool reached;
};

class ApplicationSandboxes : public SandboxedApplications, public ::testing::WithParamInterface<SandboxCase> {
protected:
    ApplicationSandboxes()
        : SandboxedApplications(GetParam().url)
    {
    }
};

TEST_P(ApplicationSandboxes, OnlyApplicationContentReachesTheObject)
{
    std::string reached = reach();
    if (GetParam().reached)
        EXPECT_EQ(reached, "reached");
    else
        EXPECT_NE(reached.find("Only Application content can access the NativeApplication object."), std::string::npos)
            << reached;
}

INSTANTIATE_TEST_SUITE_P(Urls, ApplicationSandboxes,
    ::testing::Values(SandboxCase { "app:/main.zkt", true }, SandboxCase { "http://example.com/main.zkt", false },
        SandboxCase { "file:///tmp/main.zkt", false }));

} // namespace
} // namespace player::testing
