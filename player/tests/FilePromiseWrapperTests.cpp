// FilePromiseWrapper over a test promise (glimt.tests.TestFilePromise, which logs its calls):
// the closures the player's side is handed call the promise; an asynchronous promise's data
// source is listened to for its nine event types from open until close.

#include "api/display/EventSystem.h"
#include "player/library/app/AppSupport.h"
#include "player/tests/ScriptCallTest.h"
#include "player/tests/TestScripts.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

const char* const kSourceEvents[] = { "open", "close", "complete", "progress", "socketData", "ioError",
    "securityError", "httpStatus", "httpResponseStatus" };

class FilePromiseWrappers : public ScriptCallTest {
protected:
    void SetUp() override
    {
        ScriptCallTest::SetUp();
        scripts.load(core);
    }
    // The following run within a script entry.
    Atom promise(bool async, Atom source)
    {
        Atom argv[] = { pondrak::nullObjectAtom };
        auto* cls = static_cast<pondrak::ClassClosure*>(
            api::display::objectOfAtom(scripts.function(core, "testFilePromiseClass")->call(0, argv)));
        Atom made = cls->construct(0, argv);
        set(made, "async", async ? pondrak::trueAtom : pondrak::falseAtom);
        set(made, "source", source);
        Atom log[] = { pondrak::nullObjectAtom };
        scripts.assign(core, "eventLog", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, log));
        return made;
    }
    // The closure the player's side was handed: 0 open, 1 close, 2 reportError, 3 relativePath,
    // 4 isAsync.
    Atom closure(Atom wrapper, uint32_t index)
    {
        Atom closures = pondrak::privateField(api::display::objectOfAtom(wrapper), "_closures");
        return static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(closures))->getUintProperty(index);
    }
    Atom invoke(Atom function, Atom argument = 0)
    {
        Atom argv[] = { pondrak::nullObjectAtom, argument };
        return core->toplevel()->callFunction(function, argument ? 1 : 0, argv);
    }
    std::string log()
    {
        std::string out;
        auto* entries = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        for (uint32_t i = 0; i < entries->get_length(); ++i)
            out += (out.empty() ? "" : " ") + string(entries->getUintProperty(i));
        return out;
    }
    // The source's listened types, as a mask in the order of kSourceEvents.
    std::string listened(Atom source)
    {
        std::string out;
        for (const char* type : kSourceEvents)
            out += boolean(call(source, "hasEventListener", { text(type) })) ? "1" : "0";
        return out;
    }
    Atom dispatcher() { return make(ApiClass::EventDispatcher, {}); }

    PlayerTestScripts scripts;
};

TEST_F(FilePromiseWrappers, ASynchronousPromiseIsCalledAndItsSourceNotListenedTo)
{
    EXPECT_EQ(errorOf([&] {
        Atom source = dispatcher();
        Atom filePromise = promise(false, source);
        Atom wrapper = make(ApiClass::FilePromiseWrapper, { filePromise });
        EXPECT_EQ(get(wrapper, "filePromise"), filePromise);
        EXPECT_EQ(string(invoke(closure(wrapper, 3))), "promised/data.txt");
        EXPECT_FALSE(boolean(invoke(closure(wrapper, 4))));
        EXPECT_EQ(invoke(closure(wrapper, 0)), source);
        EXPECT_EQ(listened(source), "000000000");
        invoke(closure(wrapper, 2), text("failed"));
        invoke(closure(wrapper, 1));
        EXPECT_EQ(log(), "open reportError failed close");
    }),
        0);
}

TEST_F(FilePromiseWrappers, AnAsynchronousSourceIsListenedToFromOpenUntilClose)
{
    EXPECT_EQ(errorOf([&] {
        Atom source = dispatcher();
        Atom wrapper = make(ApiClass::FilePromiseWrapper, { promise(true, source) });
        EXPECT_TRUE(boolean(invoke(closure(wrapper, 4))));
        EXPECT_EQ(listened(source), "000000000");
        invoke(closure(wrapper, 0));
        EXPECT_EQ(listened(source), "111111111");
        // The source's events reach the wrapper's handlers, a byte count past 32 bits included.
        Atom progress = make(ApiClass::ProgressEvent,
            { text("progress"), pondrak::falseAtom, pondrak::falseAtom, core->doubleToAtom(4294967296.0), core->doubleToAtom(1) });
        call(source, "dispatchEvent", { progress });
        call(source, "dispatchEvent", { make(ApiClass::Event, { text("complete") }) });
        invoke(closure(wrapper, 1));
        EXPECT_EQ(listened(source), "000000000");
        EXPECT_EQ(log(), "open close");
    }),
        0);
}

TEST_F(FilePromiseWrappers, RefusalsOfTheSourceAndOfANullPromise)
{
    // An asynchronous promise whose source dispatches nothing.
    EXPECT_EQ(errorOf([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        Atom plain = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv);
        Atom wrapper = make(ApiClass::FilePromiseWrapper, { promise(true, plain) });
        invoke(closure(wrapper, 0));
    }),
        1034);
    // A wrapper of null is made; what reaches the promise is the null-reference error.
    Atom wrapper = 0;
    for (uint32_t index : { 0u, 1u, 3u, 4u }) {
        EXPECT_EQ(errorOf([&] {
            wrapper = make(ApiClass::FilePromiseWrapper, { pondrak::nullObjectAtom });
            EXPECT_EQ(get(wrapper, "filePromise"), pondrak::nullObjectAtom);
            invoke(closure(wrapper, index));
        }),
            1009)
            << index;
    }
}

} // namespace
} // namespace player::testing
