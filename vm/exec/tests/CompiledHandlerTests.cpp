/*
 * Checks how an exception thrown in compiled code finds its handler, or leaves the method when
 * none fits. A test encodes handler records into bytes and puts the table, types, position and
 * thrown values into a Plan. compiledMethod then acts as generated code: it arms a frame, throws,
 * and on landing asks aotFindExceptionHandler for a handler index. Results come back through the
 * Plan, since a throw can skip the ordinary return. Several tests end by checking that the
 * exception or method frame chain is empty again.
 */
#include "vm/exec/tests/ExecCoreFixture.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/execution/ExceptionHandling.h"

#include <csetjmp>
#include <vector>

namespace pondrak::test {
namespace {

// A handler table as the compiler lays it out beside a method.
std::vector<uint8_t> handlerTable(std::initializer_list<CompiledHandlerRecord> records)
{
    std::vector<uint8_t> bytes;
    for (const CompiledHandlerRecord& r : records) {
        // The fixed fields are copied raw in the host's byte order, twelve bytes in all, with no
        // padding between records.
        for (int32_t field : { r.from, r.to, r.nameIndex }) {
            const auto* raw = reinterpret_cast<const uint8_t*>(&field);
            bytes.insert(bytes.end(), raw, raw + 4);
        }
        uint32_t type = r.typeIndex;
        // The type index goes out seven bits at a time, lowest first, with the high bit set while
        // more follow: 300 becomes AC 02. Testing at the bottom of the loop makes index 0 still
        // write one byte.
        do {
            bytes.push_back(uint8_t((type & 0x7F) | (type > 0x7F ? 0x80 : 0)));
            type >>= 7;
        } while (type);
    }
    return bytes;
}

// What one compiled method with handlers is told to do and what came of it.
struct Plan {
    const uint8_t* table;
    int32_t handlerCount;
    // Parallel to the records: entry i is the type handler i accepts, and null stands for the any
    // type.
    Traits* const* types;
    int32_t throwPosition; // the try region the body is in when it throws
    Atom thrown;
    Atom secondThrow; // thrown from the handler's continuation when not 0
    // Results.
    int32_t chosen[2];
    Atom caught[2];
};

// A compiled method as the compiler writes it: links its frame, keeps the position
// variable, arms one exception frame and asks aotFindExceptionHandler on landing. The
// handler's continuation may throw again in the same method.
void compiledMethod(AvmCore* core, Plan* plan)
{
    MethodFrame methodFrame;
    methodFrame.next = core->currentMethodFrame();
    core->setCurrentMethodFrame(&methodFrame);
    // Both locals change after setjmp and are read after a jump back. Without volatile their
    // values would be indeterminate, and the lookup could see a stale position.
    volatile int32_t position = -1;
    volatile int32_t landings = 0;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    // This branch can run twice: the frame stays armed after a handler is chosen, so a throw from
    // here jumps back to the same setjmp without a second beginTry.
    if (setjmp(frame.jumpBuffer)) {
        Atom value = 0;
        // The lookup returns here when a handler matches. Otherwise control goes to the next outer
        // exception frame, and neither the recording below nor the unlinking at the end of the
        // function runs.
        int32_t index
            = aotFindExceptionHandler(nullptr, &frame, position, plan->handlerCount, plan->table, plan->types, &value);
        plan->chosen[landings] = index;
        plan->caught[landings] = value;
        landings = landings + 1;
        // Limits the extra throw to the first landing. Without the count, a handler that accepts
        // secondThrow would catch and rethrow it endlessly, writing past the two result entries.
        if (landings == 1 && plan->secondThrow) {
            position = plan->throwPosition;
            aotThrowValue(&methodFrame, plan->secondThrow);
        }
    } else {
        position = plan->throwPosition;
        aotThrowValue(&methodFrame, plan->thrown);
    }
    frame.endTry();
    core->setCurrentMethodFrame(methodFrame.next);
}

// A native that arms its own frame around a call into compiled code.
bool nativeCalling(AvmCore* core, Plan* plan)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // True tells the caller that the exception stopped in this frame and went no further out.
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        return true;
    }
    compiledMethod(core, plan);
    frame.endTry();
    return false;
}

class CompiledHandlerTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        // TypeError and RangeError are siblings below Error, so an Error handler accepts either,
        // while a RangeError handler refuses a TypeError.
        error = type("Error");
        typeError = type("TypeError", error);
        rangeError = type("RangeError", error);
    }

    // Runs a plan under an outer catch-all frame; answers whether the exception left the
    // method, and with what.
    bool run(Plan& plan, Atom* escaped = nullptr)
    {
        // Handler indexes start at 0, so a remaining -1 shows that the lookup did not return.
        plan.chosen[0] = plan.chosen[1] = -1;
        plan.caught[0] = plan.caught[1] = 0;
        ExceptionFrame outer;
        outer.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(outer.jumpBuffer)) {
            outer.beginCatch();
            if (escaped)
                *escaped = core->pendingException()->atom;
            return true;
        }
        compiledMethod(core, &plan);
        outer.endTry();
        return false;
    }

    Traits* error { nullptr };
    Traits* typeError { nullptr };
    Traits* rangeError { nullptr };
};

TEST_F(CompiledHandlerTest, RecordsReadBackWithLongTypeIndexes)
{
    // These type indexes take one, two and five bytes, making records of 13, 14 and 17 bytes, so
    // each later read depends on the cursor returned by the one before.
    std::vector<uint8_t> table = handlerTable({ { 0, 3, 7, 5 }, { 1, 2, 0, 300 }, { -1, 9, 0, 0x3FFFFFFF } });
    const uint8_t* cursor = table.data();
    CompiledHandlerRecord r;
    cursor = readCompiledHandler(cursor, r);
    EXPECT_EQ(r.from, 0);
    EXPECT_EQ(r.to, 3);
    EXPECT_EQ(r.nameIndex, 7);
    EXPECT_EQ(r.typeIndex, 5u);
    cursor = readCompiledHandler(cursor, r);
    EXPECT_EQ(r.typeIndex, 300u);
    cursor = readCompiledHandler(cursor, r);
    EXPECT_EQ(r.from, -1);
    EXPECT_EQ(r.typeIndex, 0x3FFFFFFFu);
    EXPECT_EQ(cursor, table.data() + table.size());
}

TEST_F(CompiledHandlerTest, HandlerChoiceByRangeTypeAndOrder)
{
    struct Case {
        const char* what;
        // Half-open: at position 1, { 0, 1 } does not apply and { 1, 3 } does.
        std::vector<std::pair<int32_t, int32_t>> ranges;
        std::vector<Traits*> handlerTypes;
        int32_t position;
        Atom thrown;
        int32_t chosen; // -1: the exception leaves the method
    };
    Atom aTypeError = instance(typeError);
    const Case cases[] = {
        { "two handlers cover the position: the first that accepts wins", { { 0, 2 }, { 0, 2 } }, { error, typeError },
            1, aTypeError, 0 },
        { "the first refuses the type", { { 0, 2 }, { 0, 2 } }, { rangeError, error }, 1, aTypeError, 1 },
        { "a range ending at the position does not cover it", { { 0, 1 }, { 1, 3 } }, { error, error }, 1, aTypeError,
            1 },
        { "no range covers the position", { { 0, 1 }, { 2, 3 } }, { nullptr, nullptr }, 1, aTypeError, -1 },
        { "position before every region", { { 0, 4 } }, { nullptr }, -1, aTypeError, -1 },
        { "the any type catches undefined", { { 0, 1 } }, { nullptr }, 0, undefinedAtom, 0 },
        { "the any type catches null", { { 0, 1 } }, { nullptr }, 0, nullObjectAtom, 0 },
        { "a class type refuses null", { { 0, 1 } }, { error }, 0, nullObjectAtom, -1 },
        { "no handler accepts the type", { { 0, 5 } }, { rangeError }, 2, aTypeError, -1 },
    };
    for (const Case& c : cases) {
        std::vector<CompiledHandlerRecord> records;
        // The records share type index 1, so the choice rests on the types array, read by handler
        // position: in the second case handler 0 is matched with rangeError and handler 1 with
        // error.
        for (auto [from, to] : c.ranges)
            records.push_back({ from, to, 0, 1 });
        std::vector<uint8_t> table;
        // An initializer list cannot be built from a vector, so records are encoded one by one.
        // Appending them works because the table has no header; the count travels in the Plan.
        for (const CompiledHandlerRecord& r : records) {
            std::vector<uint8_t> one = handlerTable({ r });
            table.insert(table.end(), one.begin(), one.end());
        }
        Plan plan { table.data(), int32_t(records.size()), c.handlerTypes.data(), c.position, c.thrown, 0, {}, {} };
        Atom escaped = 0;
        bool left = run(plan, &escaped);
        EXPECT_EQ(left, c.chosen < 0) << c.what;
        EXPECT_EQ(plan.chosen[0], c.chosen) << c.what;
        if (c.chosen >= 0)
            EXPECT_EQ(plan.caught[0], c.thrown) << c.what;
        else
            EXPECT_EQ(escaped, c.thrown) << c.what;
        // An escaping exception skips compiledMethod's own unlinking, and a pointer left in either
        // chain would refer to a finished stack frame.
        EXPECT_EQ(core->exceptionFrame(), nullptr) << c.what;
        EXPECT_EQ(core->currentMethodFrame(), nullptr) << c.what;
    }
}

TEST_F(CompiledHandlerTest, ChosenHandlerLeavesTheFrameArmedForALaterThrow)
{
    std::vector<uint8_t> table = handlerTable({ { 0, 3, 0, 1 } });
    Traits* handlerTypes[] = { error };
    Atom first = instance(typeError);
    Atom second = instance(rangeError);
    // Position 1 lies in [0, 3) and both values derive from Error, so the single handler takes
    // both, one per landing.
    Plan plan { table.data(), 1, handlerTypes, 1, first, second, {}, {} };
    EXPECT_FALSE(run(plan));
    EXPECT_EQ(plan.chosen[0], 0);
    EXPECT_EQ(plan.caught[0], first);
    EXPECT_EQ(plan.chosen[1], 0);
    EXPECT_EQ(plan.caught[1], second);
    EXPECT_EQ(core->exceptionFrame(), nullptr);
}

TEST_F(CompiledHandlerTest, UnmatchedThrowLandsInTheCallingNativesFrame)
{
    std::vector<uint8_t> table = handlerTable({ { 0, 3, 0, 1 } });
    Traits* handlerTypes[] = { rangeError };
    // The -1 presets are written here because run() is not used. The handler refuses the
    // TypeError, so the search must stop at nativeCalling's frame, before the outer one.
    Plan plan { table.data(), 1, handlerTypes, 1, instance(typeError), 0, { -1, -1 }, {} };
    volatile bool outerLanded = false;
    ExceptionFrame outer;
    outer.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(outer.jumpBuffer) == 0) {
        EXPECT_TRUE(nativeCalling(core, &plan)) << "the native's frame caught it";
        outer.endTry();
    } else {
        outer.beginCatch();
        outerLanded = true;
    }
    EXPECT_FALSE(outerLanded);
    EXPECT_EQ(plan.chosen[0], -1);
    EXPECT_EQ(core->exceptionFrame(), nullptr);
}

TEST_F(CompiledHandlerTest, UncatchableExceptionsPassScriptHandlers)
{
    std::vector<uint8_t> table = handlerTable({ { 0, 3, 0, 1 } });
    // The any type accepts undefined and position 1 is in range, so the refusal can come from the
    // Uncatchable flag alone.
    Traits* handlerTypes[] = { nullptr };
    Plan plan { table.data(), 1, handlerTypes, 1, 0, 0, { -1, -1 }, {} };
    ExceptionFrame outer;
    outer.beginTry(core, ExceptionFrame::CatchAll);
    volatile bool landed = false;
    if (setjmp(outer.jumpBuffer) == 0) {
        MethodFrame methodFrame;
        methodFrame.next = core->currentMethodFrame();
        core->setCurrentMethodFrame(&methodFrame);
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::ScriptHandlers);
        if (setjmp(frame.jumpBuffer) == 0) {
            auto* stop = static_cast<Exception*>(gc->alloc(sizeof(Exception), grumel::AllocZeroed));
            stop->atom = undefinedAtom;
            stop->flags = Exception::Uncatchable;
            core->throwException(stop);
        }
        Atom value;
        // The throw lands on the ScriptHandlers frame first. The lookup then passes it to the
        // outer frame instead of returning, so the assignment does not happen and chosen[0] keeps
        // its -1.
        plan.chosen[0] = aotFindExceptionHandler(nullptr, &frame, 1, 1, plan.table, handlerTypes, &value);
        outer.endTry();
    } else {
        outer.beginCatch();
        landed = true;
    }
    EXPECT_TRUE(landed);
    EXPECT_EQ(plan.chosen[0], -1);
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
}

} // namespace
} // namespace pondrak::test
