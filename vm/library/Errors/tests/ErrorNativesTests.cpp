/*
 * Tests error objects and error classes natively, with no script running: CallStackNode objects
 * over named environments stand in for calls, and errors are made on top of them. A trace is taken
 * while the error is made, and the switch is asked again when the trace is read, so the tests
 * change content flags or attach a debugger between those moments. The last two tests cover what
 * construct makes of its arguments and which class ids have a standard name.
 */
#include "vm/library/tests/NativesFixture.h"

#include "gc/GCRootedMember.h"
#include "vm/core/CallStack.h"
#include "vm/core/String.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <deque>

namespace pondrak::testing {
namespace {

// An error whose string conversion is Error.prototype.toString over its own name and
// message: "name: message".
class TestErrorObject : public ErrorObject {
public:
    TestErrorObject(Traits* traits, AvmCore* core)
        : ErrorObject(traits, core)
        , m_core(core)
    {
    }
    Atom defaultValue() override { return toString()->toAtom(); }
    String* toString() override
    {
        String* separated = m_core->concatStrings(m_core->atomToString(name()), m_core->newConstantStringLatin1(": "));
        return m_core->concatStrings(separated, m_core->atomToString(message()));
    }

private:
    AvmCore* m_core;
};

// One bit is cleared and the rest stay set, so a test under these flags differs from builtin code
// in the trace switch alone.
constexpr uint32_t kContentWithoutTraces
    = CompatibilityFlags::kAllBits & ~CompatibilityFlags::kStackTracesWithoutDebugger;

class ErrorNativesTest : public NativesTest {
protected:
    TestErrorObject* newError(const char* message)
    {
        // The trace is taken in here, so a test needs its CallStackNode objects in place before it
        // calls newError. Name and message come later and still show in the trace's first line.
        auto* error = new (gc.get()) TestErrorObject(&errorTraits, core);
        error->setName(strAtom("Error"));
        error->setMessage(strAtom(message));
        return error;
    }
    MethodEnv* env(const char* name)
    {
        // The method keeps its name uncounted and outside any root: the fixture holds it.
        String* kept = names.emplace_back(gc.get()) = interned(name);
        methods.emplace_back(nullptr, kept, 0);
        return &envs.emplace_back(&methods.back(), nullptr, nullptr);
    }

    Traits errorTraits { nullptr, nullptr, nullptr, BUILTIN_error };
    // Deques, because growing at the end leaves earlier elements where they are: environments
    // point at methods and stack nodes at environments across further calls of env. In this order,
    // environments are destroyed before methods, and methods before their names.
    std::deque<grumel::GCRootedMember<String>> names;
    std::deque<MethodInfo> methods;
    std::deque<MethodEnv> envs;
};

TEST_F(ErrorNativesTest, ErrorMessagesCarryTheirTextOnlyForADebugger)
{
    ErrorClass& errorClass = *toplevel->kept(new (core->gc()) ErrorClass(toplevel.get(), &errorTraits));
    EXPECT_EQ(utf8(errorClass.getErrorMessage(1009)), "Error #1009");
    attachDebugger();
    EXPECT_EQ(utf8(errorClass.getErrorMessage(1009)),
        "Error #1009: Cannot access a property or method of a null object reference.");
}

TEST_F(ErrorNativesTest, ErrorsCaptureTheCallStackWhenTheContentAsksForIt)
{
    CallStackNode outer(core, env("outer"));
    CallStackNode inner(core, env("inner"));
    // A line number by itself does not show in the text: the frame still prints as inner().
    inner.line = 4;
    TestErrorObject* error = newError("deep");
    ASSERT_NE(error->stackTrace(), nullptr) << "builtin code runs with every flag";
    EXPECT_EQ(utf8(error->getStackTrace()), "Error: deep\n\tat inner()\n\tat outer()");
    EXPECT_EQ(error->errorId(), 0);
}

TEST_F(ErrorNativesTest, NoTraceWhileCaptureIsOff)
{
    CallStackNode outer(core, env("outer"));
    ContentScope content(core, kContentWithoutTraces);
    TestErrorObject* error = newError("deep");
    EXPECT_EQ(error->stackTrace(), nullptr);
    EXPECT_EQ(error->getStackTrace(), nullptr) << "null even with a call chain below";

    // A debugger turns capture on: the error made earlier prints its string and a newline only.
    attachDebugger();
    EXPECT_EQ(utf8(error->getStackTrace()), "Error: deep\n");
    // The content flag is still off here, as the scope lasts to the end of the test, so the
    // debugger alone makes this error capture.
    TestErrorObject* later = newError("later");
    ASSERT_NE(later->stackTrace(), nullptr);
    EXPECT_EQ(utf8(later->getStackTrace()), "Error: later\n\tat outer()");
}

TEST_F(ErrorNativesTest, TraceIsReadAgainstTheSwitchAtReadingTime)
{
    TestErrorObject* error;
    {
        CallStackNode outer(core, env("outer"));
        error = newError("x");
    }
    ASSERT_NE(error->stackTrace(), nullptr);
    // The trace exists by now. Clearing the flag hides it from getStackTrace, though the error was
    // made with capture on.
    ContentScope content(core, kContentWithoutTraces);
    EXPECT_EQ(error->getStackTrace(), nullptr);
}

// A debugger's report reads the trace before any script does; the text it made is the one the
// trace hands out from then on, so the error holds it through later collections and reaps.
TEST_F(ErrorNativesTest, TraceTextReadOutsideTheScriptOutlivesCollections)
{
    TestErrorObject* error;
    {
        CallStackNode outer(core, env("outer"));
        error = newError("x");
    }
    EXPECT_EQ(utf8(error->stackTraceText()), "\tat outer()");
    gc->collect();
    EXPECT_EQ(utf8(error->getStackTrace()), "Error: x\n\tat outer()");
    EXPECT_EQ(error->stackTraceText(), error->stackTraceText()) << "made once";
}

TEST_F(ErrorNativesTest, ErrorClassesMakeErrorsNamedAfterTheirClass)
{
    // Both classes get the same traits, so the different names expected below can come only from
    // the class id.
    NativeErrorClass& errorClass
        = *toplevel->kept(new (core->gc()) NativeErrorClass(toplevel.get(), BuiltinClassId::Error, &errorTraits));
    NativeErrorClass& typeErrorClass
        = *toplevel->kept(new (core->gc()) NativeErrorClass(toplevel.get(), BuiltinClassId::TypeError, &errorTraits));
    struct Case {
        const char* what;
        NativeErrorClass* errorClass;
        int32_t argc;
        Atom message;
        Atom id;
        int32_t errorId;
        const char* name;
        const char* text;
    };
    // An undefined message leaves the name alone, while null is a message and prints as "null".
    // The number goes through ToInt32: undefined gives 0, the string "7" gives 7, and 4294967297,
    // which is 2^32 + 1, wraps to 1. The message 5 is a number and shows as text.
    const Case cases[] = {
        { "Error(\"x\")", &errorClass, 1, strAtom("x"), undefinedAtom, 0, "Error", "Error: x" },
        { "Error()", &errorClass, 0, undefinedAtom, undefinedAtom, 0, "Error", "Error" },
        { "Error(null)", &errorClass, 1, nullObjectAtom, undefinedAtom, 0, "Error", "Error: null" },
        { "Error(\"x\", \"7\")", &errorClass, 2, strAtom("x"), strAtom("7"), 7, "Error", "Error: x" },
        { "Error(\"x\", 4294967297)", &errorClass, 2, strAtom("x"), core->doubleToAtom(4294967297.0), 1, "Error",
            "Error: x" },
        { "TypeError(\"x\", 5)", &typeErrorClass, 2, strAtom("x"), AvmCore::intToAtom(5), 5, "TypeError",
            "TypeError: x" },
        { "TypeError(5)", &typeErrorClass, 1, AvmCore::intToAtom(5), undefinedAtom, 0, "TypeError", "TypeError: 5" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slot 0 is the receiver, which argc does not count. With argc 0 or 1 the slots past the
        // count hold undefined.
        Atom argv[3] = { nullObjectAtom, c.message, c.id };
        Atom made = c.errorClass->construct(c.argc, argv);
        auto* error = static_cast<ErrorObject*>(atomPointer(made));
        EXPECT_EQ(error->traits(), &errorTraits);
        EXPECT_EQ(error->errorId(), c.errorId);
        EXPECT_EQ(text(error->name()), c.name);
        EXPECT_EQ(text(made), c.text);
    }
    EXPECT_TRUE(errorClass.hasErrorPrototype());
    EXPECT_FALSE(typeErrorClass.hasErrorPrototype());
}

TEST(ErrorClassNames, EveryStandardErrorClassIsNamedAndNoOther)
{
    // The expected twelve are Error and the eleven standard errors. The loop starts before Error
    // and runs on to EOFError, so a name given to an id outside the range from Error to
    // ArgumentError fails the bounds.
    int32_t named = 0;
    for (int32_t id = int32_t(BuiltinClassId::Object); id <= int32_t(BuiltinClassId::EOFError); ++id) {
        if (const char* name = standardErrorClassName(BuiltinClassId(id))) {
            ++named;
            EXPECT_GE(id, int32_t(BuiltinClassId::Error));
            EXPECT_LE(id, int32_t(BuiltinClassId::ArgumentError)) << name;
        }
    }
    EXPECT_EQ(named, 12);
    EXPECT_STREQ(standardErrorClassName(BuiltinClassId::ArgumentError), "ArgumentError");
    EXPECT_EQ(standardErrorClassName(BuiltinClassId::IOError), nullptr) << "the player's errors have no class native";
}

} // namespace
} // namespace pondrak::testing
