#pragma once

#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "gc/GC.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <initializer_list>
#include <string>
#include <vector>

namespace api::display::testing {

using pondrak::Atom;
using pondrak::ScriptObject;
using pondrak::embed::Report;

// A player with its script core and the test block loaded: listeners by name, objects of
// the library's classes, and script calls of their methods. Test bodies run inside the
// player's entry bracket through run(); what they throw comes back in the report.
class ApiDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        player = ::player::createCTPlayer(owner.globals, nullptr, nullptr, platform);
        ASSERT_NE(player, nullptr);
        Report failure;
        // With debugger support error messages carry their texts.
        core = ::player::PlayerAvmCore::create(*player, true, failure);
        ASSERT_NE(core, nullptr) << failure.message;
        std::vector<uint8_t> bytes = ::player::testing::readFile(GLIMT_APIDISPLAY_SCRIPTS_FILE);
        ASSERT_FALSE(bytes.empty());
        Report loaded = core->loadBlock(bytes.data(), bytes.size(), block);
        ASSERT_TRUE(loaded.completed()) << loaded.message;
        Report ran = core->runEntryScript(block);
        ASSERT_TRUE(ran.completed()) << ran.message;
    }
    void TearDown() override { ::player::destroyCTPlayer(player); }

    EventSystem& events() { return core->events(); }
    pondrak::Toplevel* toplevel() { return core->toplevel(); }
    pondrak::String* text(const char* value) { return core->internStringLatin1(value); }
    Atom textAtom(const char* value) { return text(value)->toAtom(); }

    Report run(const std::function<void()>& work) { return core->runNative(work); }
    // Cases of work that must end in a script error whose message holds the error's number.
    struct ErrorCase {
        const char* name;
        std::function<void()> act;
        const char* error;
    };
    void expectScriptErrors(std::initializer_list<ErrorCase> cases)
    {
        for (const ErrorCase& c : cases) {
            Report report = run(c.act);
            EXPECT_FALSE(report.completed()) << c.name;
            EXPECT_NE(report.message.find(c.error), std::string::npos) << c.name << ": " << report.message;
        }
    }
    // Runs work that must not throw.
    void runClean(const std::function<void()>& work)
    {
        Report report = run(work);
        ASSERT_TRUE(report.completed()) << report.message;
    }

    // A new Stage, counted so that it lives across entries (the root the rows of a table share);
    // the test lets it go.
    ScriptObject* keptStage()
    {
        ScriptObject* root = nullptr;
        runClean([&] {
            root = make(ApiClass::Stage);
            grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(root));
        });
        return root;
    }

    // A package function of the test block.
    ScriptObject* listener(const char* name)
    {
        return objectOfAtom(toplevel()->getPublicProperty(core->blockGlobal(block)->toAtom(), text(name)));
    }
    Atom callGlobal(const char* name)
    {
        Atom argv[] = { core->blockGlobal(block)->toAtom() };
        return toplevel()->callFunction(toplevel()->getPublicProperty(argv[0], text(name)), 0, argv);
    }
    // A new instance of a library class, named when a name is given.
    ScriptObject* make(ApiClass cls, const char* name = nullptr)
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        ScriptObject* made = objectOfAtom(events().apiClass(cls)->construct(0, argv));
        if (name)
            set(made, "name", textAtom(name));
        return made;
    }
    ScriptObject* newEvent(const char* type, bool bubbles = false, bool cancelable = false)
    {
        return events().newEvent(text(type), bubbles, cancelable);
    }
    // Late-bound script access: the compiled methods with their argument conversions. The
    // arguments sit in a plain array: a script error leaves this frame without unwinding it.
    Atom call(ScriptObject* object, const char* method, std::initializer_list<Atom> arguments = {})
    {
        Atom argv[12] = { object->toAtom() };
        EXPECT_LT(arguments.size(), std::size(argv));
        std::copy(arguments.begin(), arguments.end(), argv + 1);
        Atom function = toplevel()->getPublicProperty(object->toAtom(), text(method));
        return toplevel()->callFunction(function, int32_t(arguments.size()), argv);
    }
    Atom get(ScriptObject* object, const char* property)
    {
        return toplevel()->getPublicProperty(object->toAtom(), text(property));
    }
    void set(ScriptObject* object, const char* property, Atom value)
    {
        toplevel()->setPublicProperty(object->toAtom(), text(property), value);
    }
    void listen(ScriptObject* dispatcher, const char* type, const char* function, bool capture = false,
        int32_t priority = 0)
    {
        call(dispatcher, "addEventListener",
            { textAtom(type), listener(function)->toAtom(), capture ? pondrak::trueAtom : pondrak::falseAtom,
                pondrak::AvmCore::intToAtom(priority) });
    }
    bool dispatch(ScriptObject* dispatcher, ScriptObject* event)
    {
        return call(dispatcher, "dispatchEvent", { event->toAtom() }) == pondrak::trueAtom;
    }
    std::string string(Atom value)
    {
        pondrak::StackUTF8String copy(core->atomToString(value));
        return std::string(copy.c_str(), size_t(copy.length()));
    }

    // The names of a container's children, bottom first.
    std::string childNames(ScriptObject* container)
    {
        std::string names;
        int32_t count = core->atomToInt32(get(container, "numChildren"));
        for (int32_t i = 0; i < count; ++i) {
            ScriptObject* child = objectOfAtom(call(container, "getChildAt", { pondrak::AvmCore::intToAtom(i) }));
            names += (i ? " " : "") + string(get(child, "name"));
        }
        return names;
    }

    // The trace lines since the last call.
    std::vector<std::string> takeTrace()
    {
        std::vector<std::string> lines = std::move(platform.traceLines);
        platform.traceLines.clear();
        return lines;
    }

    ::player::testing::Sandbox sandbox;
    ::player::testing::GlobalsOwner owner;
    ::player::testing::TestPlatform platform;
    ::player::CorePlayer* player { nullptr };
    ::player::PlayerAvmCore* core { nullptr };
    size_t block { 0 };
};

// A player whose tests keep objects across native runs: the end of a run reaps uncounted
// objects, so each one held carries a count until the test ends.
class ApiDisplayHoldingTest : public ApiDisplayTest {
protected:
    ScriptObject* hold(ScriptObject* object)
    {
        grumel::GC::incrementRef(reinterpret_cast<uintptr_t>(object));
        held.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (ScriptObject* object : held)
            grumel::GC::decrementRef(reinterpret_cast<uintptr_t>(object));
        held.clear();
        ApiDisplayTest::TearDown();
    }

    std::vector<ScriptObject*> held;
};

} // namespace api::display::testing
