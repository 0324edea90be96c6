// The haptic feedback service in the headless player, over the extension's package as the build
// lays it into the laboratory's application folder: its native library in test mode writes each
// call it gets to a log file, which the tests read back. Without the extension the service does
// nothing and says it is not supported.

#include "LabScripts.h"
#include "player/extensions/NXE.h"
#include "player/extensions/NativeExtensions.h"
#include "player/library/extensions/ExtensionHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The extension's library calls the interface's functions in this program: keep them in the link.
[[gnu::used]] const void* const kExtensionInterface[] = { reinterpret_cast<const void*>(&NXEGetObjectAsUTF8) };

constexpr const char* kPackage = "com.pelvanor.extension.vibration.";

class LabVibration : public LabModelScripts {
protected:
    void SetUp() override
    {
        logPath = sandbox.bundle() + "/vibration.log";
        ::setenv("GLIMT_VIBRATION_LOG", logPath.c_str(), 1);
        if (withExtension()) {
            std::string bundle = GLIMT_LAB_APP_DIR;
            registry = std::make_unique<player::extensions::ExtensionRegistry>(bundle, false, nullptr);
            std::vector<std::string> errors
                = registry->registerExtensions({ "com.pelvanor.Vibration" }, bundle + "/META-INF/QOR/extensions");
            ASSERT_TRUE(errors.empty()) << errors.front();
            player::extensions::setExtensionRegistry(registry.get());
        }
        LabModelScripts::SetUp();
    }
    void TearDown() override
    {
        LabModelScripts::TearDown();
        player::extensions::setExtensionRegistry(nullptr);
        ::unsetenv("GLIMT_VIBRATION_LOG");
    }
    virtual bool withExtension() const { return true; }

    Atom vibrationClass(const char* name) { return definition((std::string(kPackage) + name).c_str()); }
    Atom service() { return get(vibrationClass("Vibration"), "service"); }
    Atom type(const char* constant) { return get(vibrationClass("FeedbackGeneratorType"), constant); }
    // What the laboratory does for a haptic tap or click: a fresh generator, performed at once.
    void feedback(const char* constant)
    {
        Atom generator = call(service(), "createFeedbackGenerator", { type(constant) });
        ASSERT_FALSE(pondrak::isNullOrUndefined(generator)) << constant;
        call(generator, "performFeedback");
    }
    std::vector<std::string> logged() const
    {
        std::vector<std::string> lines;
        std::ifstream log(logPath);
        for (std::string line; std::getline(log, line);)
            lines.push_back(line);
        return lines;
    }

    std::string logPath;
    std::unique_ptr<player::extensions::ExtensionRegistry> registry;
};

TEST_F(LabVibration, ATapAndAClickEachMakeOneGeneratorOfTheirOwn)
{
    inPlayer([&] {
        EXPECT_TRUE(core->atomToBoolean(get(vibrationClass("Vibration"), "isSupported")));
        feedback("IMPACT");
        feedback("CLICK");
    });
    std::vector<std::string> lines = logged();
    ASSERT_EQ(lines.size(), 5u) << "isSupported, then create and perform twice";
    EXPECT_EQ(lines[0], "isSupported");
    EXPECT_EQ(lines[1], "feedbackgenerator_create tap");
    EXPECT_EQ(lines[3], "feedbackgenerator_create click");
    std::regex perform("feedbackgenerator_performFeedback (fg[0-9]+)");
    std::smatch tap, click;
    ASSERT_TRUE(std::regex_match(lines[2], tap, perform)) << lines[2];
    ASSERT_TRUE(std::regex_match(lines[4], click, perform)) << lines[4];
    EXPECT_NE(tap[1].str(), click[1].str());
}

// What each call sends to the native side: the alias constants send the same type name, and
// vibrate's pattern decides whether the repeat count goes too.
TEST_F(LabVibration, CallsReachTheNativeSideAsWritten)
{
    struct Case {
        const char* what;
        std::function<void()> action;
        const char* line;
    };
    const Case cases[] = {
        { "TAP", [&] { call(service(), "createFeedbackGenerator", { type("TAP") }); }, "feedbackgenerator_create tap" },
        { "SELECTION", [&] { call(service(), "createFeedbackGenerator", { type("SELECTION") }); },
            "feedbackgenerator_create click" },
        { "any text", [&] { call(service(), "createFeedbackGenerator", { str("buzz") }); }, "feedbackgenerator_create buzz" },
        { "vibrate()", [&] { call(service(), "vibrate"); }, "vibrate 1000" },
        { "vibrate(500, [])", [&] { call(service(), "vibrate", { num(500), make("Array", {}) }); }, "vibrate 500 [0] -1" },
        { "cancel()", [&] { call(service(), "cancel"); }, "cancel" },
    };
    for (const Case& c : cases) {
        std::remove(logPath.c_str());
        inPlayer([&] { c.action(); });
        EXPECT_EQ(logged(), std::vector<std::string> { c.line }) << c.what;
    }
}

// The queries answer what the desktop's native half gives; version never asks it.
TEST_F(LabVibration, QueriesAnswerTheNativeSide)
{
    inPlayer([&] {
        EXPECT_EQ(textOf(get(service(), "version")), "2.0.011");
        EXPECT_EQ(textOf(get(service(), "nativeVersion")), "2.0.011");
        EXPECT_EQ(textOf(get(service(), "implementation")), "Linux");
        EXPECT_EQ(get(service(), "canVibrate"), pondrak::falseAtom);
        EXPECT_EQ(get(service(), "canProvideFeedback"), pondrak::falseAtom);
    });
    EXPECT_EQ(logged(), (std::vector<std::string> { "version", "implementation", "canVibrate", "canProvideFeedback" }));
}

// One service at a time: constructing another while it lives is the singleton error and leaves
// it in place; after dispose the next read makes a new one over a new context, and a generator
// of the disposed one fails quietly.
TEST_F(LabVibration, TheServiceIsASingleton)
{
    inPlayer([&] {
        Atom first = service();
        EXPECT_EQ(service(), first);
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[] = { pondrak::nullObjectAtom };
            pondrak::atomToScriptObject(vibrationClass("Vibration"))->construct(0, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_EQ(report.errorNumber, 0);
        EXPECT_NE(report.message.find("The singleton has already been created. Use [ExtensionClass].instance to access "
                                      "the functionality"),
            std::string::npos)
            << report.message;
        EXPECT_EQ(service(), first);

        Atom old = call(first, "createFeedbackGenerator", { type("IMPACT") });
        call(first, "dispose");
        Atom second = service();
        EXPECT_NE(second, first);
        call(old, "performFeedback");
        feedback("IMPACT");
    });
    std::vector<std::string> lines = logged();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "feedbackgenerator_create tap");
    EXPECT_EQ(lines[1], "feedbackgenerator_create tap");
    EXPECT_EQ(lines[2].rfind("feedbackgenerator_performFeedback fg", 0), 0u) << lines[2];
}

class LabVibrationAbsent : public LabVibration {
protected:
    bool withExtension() const override { return false; }
};

// Without the extension nothing stops: the service exists, is not supported, gives its
// defaults and makes generators that do nothing.
TEST_F(LabVibrationAbsent, GivesAServiceThatDoesNothing)
{
    inPlayer([&] {
        EXPECT_FALSE(pondrak::isNullOrUndefined(service()));
        EXPECT_EQ(get(vibrationClass("Vibration"), "isSupported"), pondrak::falseAtom);
        feedback("IMPACT");
        feedback("CLICK");
        call(service(), "vibrate");
        EXPECT_EQ(textOf(get(service(), "version")), "2.0.011");
        EXPECT_EQ(textOf(get(service(), "nativeVersion")), "0");
        EXPECT_EQ(textOf(get(service(), "implementation")), "unknown");
        EXPECT_EQ(get(service(), "canVibrate"), pondrak::falseAtom);
        EXPECT_EQ(get(service(), "canProvideFeedback"), pondrak::falseAtom);
    });
    EXPECT_TRUE(logged().empty());
    EXPECT_TRUE(wasTraced("ERROR::TypeError: Error #1009: Cannot access a property or method of a null object reference."))
        << (platform.traceLines.empty() ? std::string("(no trace)") : platform.traceLines.front());
}

} // namespace
} // namespace player::testing
