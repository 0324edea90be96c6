/*
 * Checks how error objects take and print a stack trace, and when error messages carry their text.
 * The fixture makes errors with a known name and message, and method environments whose names show
 * up in the printed trace. CallStackNode objects on the C++ stack form the call chain, while
 * ContentScope and attachDebugger change whether capture is on.
 */
#include "NativesFixture.h"

#include "vm/core/CallStack.h"
#include "vm/core/String.h"
#include "vm/natives/ErrorClass.h"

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

// Clears this single flag and leaves the others set, so a different result comes from the stack
// trace switch alone.
constexpr uint32_t kContentWithoutTraces
    = CompatibilityFlags::kAllBits & ~CompatibilityFlags::kStackTracesWithoutDebugger;

class ErrorNativesTest : public NativesTest {
protected:
    TestErrorObject* newError(const char* message)
    {
        auto* error = new (gc.get()) TestErrorObject(&errorTraits, core);
        error->setName(strAtom("Error"));
        error->setMessage(strAtom(message));
        return error;
    }
    // Each CallStackNode is given a pointer into these deques. Growing a deque at its end leaves
    // its elements in place; a vector could move them and leave earlier nodes with dangling
    // pointers.
    MethodEnv* env(const char* name)
    {
        methods.emplace_back(nullptr, interned(name), 0);
        return &envs.emplace_back(&methods.back(), nullptr, nullptr);
    }

    Traits errorTraits { nullptr, nullptr, nullptr, BUILTIN_error };
    std::deque<MethodInfo> methods;
    std::deque<MethodEnv> envs;
};

TEST_F(ErrorNativesTest, ErrorMessagesCarryTheirTextOnlyForADebugger)
{
    // The same object gives both texts, so the debugger is looked up at each call and not when the
    // class is made.
    ErrorClass errorClass(toplevel.get());
    EXPECT_EQ(utf8(errorClass.getErrorMessage(1009)), "Error #1009");
    attachDebugger();
    EXPECT_EQ(utf8(errorClass.getErrorMessage(1009)),
        "Error #1009: Cannot access a property or method of a null object reference.");
}

TEST_F(ErrorNativesTest, ErrorsCaptureTheCallStackWhenTheContentAsksForIt)
{
    CallStackNode outer(core, env("outer"));
    CallStackNode inner(core, env("inner"));
    inner.line = 4;
    TestErrorObject* error = newError("deep");
    ASSERT_NE(error->stackTrace(), nullptr) << "builtin code runs with every flag";
    // The innermost call comes first. The line set on inner does not appear in the expected text.
    EXPECT_EQ(utf8(error->getStackTrace()), "Error: deep\n\tat inner()\n\tat outer()");
    EXPECT_EQ(error->errorId(), 0);
}

TEST_F(ErrorNativesTest, NoTraceWhileCaptureIsOff)
{
    CallStackNode outer(core, env("outer"));
    // Declared after the call node, so it is destroyed first and puts back the frame it found.
    ContentScope content(core, kContentWithoutTraces);
    TestErrorObject* error = newError("deep");
    EXPECT_EQ(error->stackTrace(), nullptr);
    EXPECT_EQ(error->getStackTrace(), nullptr) << "null even with a call chain below";

    // A debugger turns capture on: the error made earlier prints its string and a newline only.
    attachDebugger();
    EXPECT_EQ(utf8(error->getStackTrace()), "Error: deep\n");
    TestErrorObject* later = newError("later");
    ASSERT_NE(later->stackTrace(), nullptr);
    EXPECT_EQ(utf8(later->getStackTrace()), "Error: later\n\tat outer()");
}

TEST_F(ErrorNativesTest, TraceIsReadAgainstTheSwitchAtReadingTime)
{
    TestErrorObject* error;
    {
        // The node ends with this block, so the check below also shows that a captured trace
        // outlives the calls it describes.
        CallStackNode outer(core, env("outer"));
        error = newError("x");
    }
    ASSERT_NE(error->stackTrace(), nullptr);
    ContentScope content(core, kContentWithoutTraces);
    EXPECT_EQ(error->getStackTrace(), nullptr);
}

} // namespace
} // namespace pondrak::testing
