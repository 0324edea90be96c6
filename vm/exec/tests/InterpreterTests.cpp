#include "vm/exec/interpreter/Interpreter.h"

#include "abc/vmexec_interp_basics.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/PoolObject.h"
#include "vm/exec/tests/InterpreterFixture.h"
#include "vm/exec/types/MethodInfo.h"

#include <string>
#include <vector>

using namespace pondrak;

namespace {

// Errors reach the test as their number, thrown as an integer atom.
class NumberThrowingToplevel : public Toplevel {
public:
    explicit NumberThrowingToplevel(AvmCore* core)
        : m_core(core)
    {
    }
    [[noreturn]] void throwError(int32_t errorId) override { m_core->throwAtom((Atom(errorId) << 3) | kIntptrType); }

private:
    AvmCore* m_core;
};

class Interpreter : public pondrak::testing::InterpreterCoreTest {
protected:
    void SetUp() override
    {
        InterpreterCoreTest::SetUp();
        toplevel = std::make_unique<NumberThrowingToplevel>(core);
        const CompiledAbcDescriptor& block = vmexec_interp_basics::descriptor;
        CompiledAbcBinder binder(&loader, nullptr, &descriptor, 0, 0);
        AbcLoadResult result
            = parseAbcBlock(&loader, block.abcData, block.abcLength, loader.builtinDomain(), &binder, 0);
        ASSERT_FALSE(result.fault.has_value());
        pool = result.pool;
    }

    MethodInfo* method(const char* name)
    {
        for (auto& method : pool->methods) {
            if (pool->stringAt(method->nameIndex) == name)
                return method.get();
        }
        ADD_FAILURE() << name;
        return nullptr;
    }

    // Calls the method with the given arguments; an exception comes back in `thrown`.
    Atom call(const char* name, std::vector<Atom> arguments)
    {
        arguments.insert(arguments.begin(), nullObjectAtom);
        InterpreterScope scope { method(name), toplevel.get(), nullptr, 0 };
        thrown = 0;
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer)) {
            thrown = core->pendingException()->atom;
            return undefinedAtom;
        }
        Atom result = interpretMethod(core, scope, int32_t(arguments.size() - 1), arguments.data());
        frame.endTry();
        return result;
    }

    Atom str(const char* text) { return core->newStringUTF8(reinterpret_cast<const uint8_t*>(text))->toAtom(); }
    static Atom integer(int64_t value) { return (Atom(value) << 3) | kIntptrType; }

    LoaderCore loader;
    CompiledAbcDescriptor descriptor {};
    PoolObject* pool { nullptr };
    std::unique_ptr<NumberThrowingToplevel> toplevel;
    Atom thrown { 0 };
};

} // namespace

TEST_F(Interpreter, LoopsWithBackwardBranches)
{
    EXPECT_EQ(call("sumTo", { integer(100) }), integer(5050));
    EXPECT_EQ(call("sumTo", { integer(0) }), integer(0));
    EXPECT_EQ(textOf(call("sumTo", { doubleAtom(2.5) })), "4.5");
}

TEST_F(Interpreter, MissingOptionalArgumentsTakeTheirDefaults)
{
    EXPECT_EQ(call("identity", { integer(1) }), integer(7));
    EXPECT_EQ(call("identity", { integer(1), integer(2) }), integer(2));
    // An argument beyond the declared parameters does not reach the locals.
    EXPECT_EQ(call("identity", { integer(1), integer(2), integer(3) }), integer(2));
}

TEST_F(Interpreter, ResultsAreCoercedToTheDeclaredType)
{
    EXPECT_EQ(call("asInt", { doubleAtom(3.75) }), integer(3));
    EXPECT_EQ(call("asInt", { str("12") }), integer(12));
    EXPECT_EQ(textOf(call("asString", { integer(5) })), "5");
    EXPECT_EQ(call("asString", { undefinedAtom }), nullStringAtom);
}

TEST_F(Interpreter, ExceptionsLeaveOrLandInHandlers)
{
    call("thrower", { integer(9) });
    EXPECT_EQ(thrown, integer(9));
    EXPECT_EQ(textOf(call("catcher", { str("x") })), "caught x");
    EXPECT_EQ(thrown, 0u);
}

TEST_F(Interpreter, LookupSwitchTakesCasesAndDefault)
{
    struct Case {
        Atom index;
        const char* expected;
    };
    const Case cases[] = {
        { integer(0), "zero" },
        { integer(1), "one" },
        { integer(2), "other" },
        { integer(-1), "other" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(textOf(call("select", { c.index })), c.expected) << c.expected;
}
