// The application-event service in the headless player, over the extension's package as the
// build lays it into the laboratory's application folder: its native half in test mode posts the
// status events a file lists to each new context, and the service turns them into invoke events
// of the application object and error events of its own. Without the extension the service does
// nothing and says it is not supported.

#include "LabScripts.h"
#include "player/extensions/NXE.h"
#include "player/extensions/NativeExtensions.h"
#include "player/library/extensions/ExtensionHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The extension's library calls the interface's functions in this program: keep them in the link.
[[gnu::used]] const void* const kAppEventsInterface[] = { reinterpret_cast<const void*>(&NXEDispatchStatusEventAsync) };

class LabAppEvents : public LabModelScripts {
protected:
    void SetUp() override
    {
        postPath = sandbox.bundle() + "/appevents.txt";
        std::remove(postPath.c_str());
        ::setenv("GLIMT_APPEVENTS_POST", postPath.c_str(), 1);
        ::unsetenv("DESKTOP_AUTOSTART_ID");
        if (withExtension()) {
            std::string bundle = GLIMT_LAB_APP_DIR;
            registry = std::make_unique<player::extensions::ExtensionRegistry>(bundle, false, nullptr);
            std::vector<std::string> errors
                = registry->registerExtensions({ "com.pelvanor.Core" }, bundle + "/META-INF/QOR/extensions");
            ASSERT_TRUE(errors.empty()) << errors.front();
            player::extensions::setExtensionRegistry(registry.get());
        }
        LabModelScripts::SetUp();
    }
    void TearDown() override
    {
        LabModelScripts::TearDown();
        player::extensions::setExtensionRegistry(nullptr);
        ::unsetenv("GLIMT_APPEVENTS_POST");
    }
    virtual bool withExtension() const { return true; }

    Atom coreClass() { return definition("com.pelvanor.extension.core.Core"); }
    Atom service() { return get(coreClass(), "service"); }
    // A new service (over a new context, which posts the lines given as its reports), listened
    // to as the laboratory's scripts would: invoke events on the application object, error events
    // on the service. What the listeners and the service traced once the reports arrived.
    std::vector<std::string> reported(const std::vector<std::string>& lines)
    {
        {
            std::ofstream post(postPath, std::ios::trunc);
            for (const std::string& line : lines)
                post << line << "\n";
        }
        platform.traceLines.clear();
        inPlayer([&] {
            // A context disposed before the player drains its messages gets none of its reports.
            call(service(), "dispose");
            Atom made = service();
            Atom application = get(definition("glimt.desktop.NativeApplication"), "nativeApplication");
            call(application, "addEventListener", { str("invoke"), get(timeline()->toAtom(), "onInvokeEvent") });
            call(made, "addEventListener", { str("error"), get(timeline()->toAtom(), "onErrorEvent") });
        });
        player->processASyncMessages(1000);
        inPlayer([&] {
            Atom application = get(definition("glimt.desktop.NativeApplication"), "nativeApplication");
            call(application, "removeEventListener", { str("invoke"), get(timeline()->toAtom(), "onInvokeEvent") });
        });
        return platform.traceLines;
    }

    std::string postPath;
    std::unique_ptr<player::extensions::ExtensionRegistry> registry;
};

using Lines = std::vector<std::string>;

// Each report of the native half as scripts see it: a well-formed invoke becomes one invoke
// event with the runtime's reason and the report's arguments; a malformed one is one trace line
// and no event; an error report is an error event of the service; other codes nothing.
TEST_F(LabAppEvents, ReportsBecomeInvokeAndErrorEvents)
{
    struct Case {
        const char* what;
        Lines post;
        Lines traced;
    };
    const Case cases[] = {
        { "launch with one argument", { R"(invoke	{"reason":"launch","args":["page"]})" },
            { "invoke standard page" } },
        { "reasons the runtime names",
            { R"(invoke	{"reason":"notification","args":["a","b"]})", R"(invoke	{"reason":"openUrl","args":[]})",
                R"(invoke	{"reason":"login","args":[]})" },
            { "invoke notification a,b", "invoke openUrl ", "invoke login " } },
        { "no reason, an unknown one, a number", { R"(invoke	{"args":["x"]})", R"(invoke	{"reason":"shake","args":["y"]})",
                                                     R"(invoke	{"reason":7,"args":["z"]})" },
            { "invoke standard x", "invoke standard y", "invoke standard z" } },
        // The service passes null; the runtime's invoke event holds an empty list for none.
        { "no arguments", { R"(invoke	{"reason":"launch"})", R"(invoke	{"reason":"launch","args":null})" },
            { "invoke standard ", "invoke standard " } },
        { "an error report", { "extension:error	the delegate went away" },
            { "error error the delegate went away" } },
        { "other codes", { "status	{}", "invoke:later	{}", "	" }, {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(reported(c.post), c.traced) << c.what;
}

// Malformed reports never reach scripts as events and never stop the next one: each is one trace
// line naming the error.
TEST_F(LabAppEvents, MalformedInvokeReportsAreTracedOnce)
{
    struct Case {
        const char* what;
        const char* post;
        const char* error;
    };
    const Case cases[] = {
        { "text that is no JSON", "invoke	launch please", "SyntaxError" },
        { "an empty level", "invoke", "SyntaxError" },
        { "a null result", "invoke	null", "TypeError: Error #1009" },
        { "arguments that are no Array", R"(invoke	{"reason":"launch","args":"page"})", "TypeError: Error #1034" },
        { "arguments of an object", R"(invoke	{"args":{"0":"page"}})", "TypeError: Error #1034" },
    };
    for (const Case& c : cases) {
        Lines traced = reported({ c.post, R"(invoke	{"reason":"launch","args":["after"]})" });
        ASSERT_EQ(traced.size(), 2u) << c.what;
        EXPECT_EQ(traced[0].rfind(c.error, 0), 0u) << c.what << ": " << traced[0];
        EXPECT_EQ(traced[1], "invoke standard after") << c.what;
    }
}

// The queries answer the desktop's native half; version never asks it. The service is one at a
// time: constructing another is the singleton error; after dispose a new one comes.
TEST_F(LabAppEvents, TheServiceIsASingletonOverTheNativeHalf)
{
    inPlayer([&] {
        EXPECT_TRUE(core->atomToBoolean(get(coreClass(), "isSupported")));
        Atom first = service();
        EXPECT_EQ(service(), first);
        EXPECT_EQ(textOf(get(first, "version")), "3.2.216");
        EXPECT_EQ(textOf(get(first, "nativeVersion")), "3.2.216");
        EXPECT_EQ(textOf(get(first, "implementation")), "Linux");
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            pondrak::atomToScriptObject(coreClass())->construct(0, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_NE(report.message.find("The singleton has already been created. Use Core.service to access the functionality"),
            std::string::npos)
            << report.message;
        EXPECT_EQ(service(), first);
        call(first, "dispose");
        EXPECT_NE(service(), first);
    });
}

// The session's autostart is a launch at login, which only the native half sees.
TEST_F(LabAppEvents, AStartAtLoginIsReported)
{
    ::setenv("DESKTOP_AUTOSTART_ID", "session-1", 1);
    Lines traced = reported({});
    ::unsetenv("DESKTOP_AUTOSTART_ID");
    EXPECT_EQ(traced, (Lines { "invoke login " }));
}

class LabAppEventsAbsent : public LabAppEvents {
protected:
    bool withExtension() const override { return false; }
};

// Without the extension nothing stops: the service exists, is not supported and answers its
// defaults.
TEST_F(LabAppEventsAbsent, GivesAServiceThatDoesNothing)
{
    EXPECT_EQ(reported({ R"(invoke	{"reason":"launch","args":["page"]})" }), Lines {});
    inPlayer([&] {
        EXPECT_EQ(get(coreClass(), "isSupported"), pondrak::falseAtom);
        EXPECT_EQ(textOf(get(service(), "version")), "3.2.216");
        EXPECT_EQ(textOf(get(service(), "nativeVersion")), "0");
        EXPECT_EQ(textOf(get(service(), "implementation")), "unknown");
    });
}

} // namespace
} // namespace player::testing
