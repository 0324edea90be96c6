#include "tests/support/CoreFixture.h"

#include "gc/GCHeap.h"
#include "vm/core/CallStack.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"

#include <csetjmp>
#include <deque>

namespace pondrak::testing {
namespace {

// Methods as compiled code runs them: each links a method frame, takes a per-call area from
// the collector's scratch space, and a method with handlers arms an exception frame whose
// landing picks the first handler that accepts the thrown value or throws it on. Nothing
// with a destructor lives in these functions: the jumps skip destructors.
struct Method;
using Body = void (*)(AvmCore* core, const Method* method);

struct Method {
    Traits* handlerTypes[2]; // null: the any type
    int32_t handlerCount;
    const Method* callee; // called by the body; null: the body throws
    Atom thrown;
    // What happened.
    int32_t* chosenHandler;
    Atom* caughtValue;
    // The frame current at the catch and the one below it, read while the catching call's
    // frame is still alive.
    MethodFrame** frameAtCatch;
    MethodFrame** frameBelowAtCatch;
    char** scratchTopAtCatch;
};

char* scratchTop(AvmCore* core)
{
    grumel::GC::ScratchMark mark;
    core->gc()->scratchAlloc(0, mark);
    return mark.top;
}

void run(AvmCore* core, const Method* method);

void callOrThrow(AvmCore* core, const Method* method)
{
    // A per-call area large enough to need a scratch segment of its own.
    grumel::GC::ScratchMark mark;
    core->gc()->scratchAlloc(4096, mark);
    if (method->callee)
        run(core, method->callee);
    else
        core->throwAtom(method->thrown);
    core->gc()->scratchReleaseTo(mark);
}

void run(AvmCore* core, const Method* method)
{
    MethodFrame methodFrame;
    methodFrame.next = core->currentMethodFrame();
    core->setCurrentMethodFrame(&methodFrame);
    if (!method->handlerCount) {
        callOrThrow(core, method);
        core->setCurrentMethodFrame(methodFrame.next);
        return;
    }
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    if (setjmp(frame.jumpBuffer) == 0) {
        callOrThrow(core, method);
    } else {
        frame.beginCatch();
        Exception* exception = core->pendingException();
        int32_t chosen = -1;
        for (int32_t i = 0; i < method->handlerCount && chosen < 0; i++) {
            if (core->isOfType(exception->atom, method->handlerTypes[i]))
                chosen = i;
        }
        if (chosen < 0)
            core->throwException(exception);
        frame.beginTry(core, ExceptionFrame::ScriptHandlers);
        *method->chosenHandler = chosen;
        *method->caughtValue = exception->atom;
        *method->frameAtCatch = core->currentMethodFrame();
        *method->frameBelowAtCatch = core->currentMethodFrame()->next;
        *method->scratchTopAtCatch = scratchTop(core);
    }
    frame.endTry();
    core->setCurrentMethodFrame(methodFrame.next);
}

class ExceptionFrameTest : public CoreTest {
protected:
    Traits* type(const char* name, Traits* base = nullptr)
    {
        traits.push_back(std::make_unique<Traits>(interned(name), core->publicNamespace(), base, BUILTIN_none));
        return traits.back().get();
    }
    Atom instance(Traits* of) { return (new (gc.get()) TestObject(of, undefinedAtom, str("x")))->toAtom(); }

    Method method(std::initializer_list<Traits*> handlerTypes, const Method* callee, Atom thrown = undefinedAtom)
    {
        Method m {};
        for (Traits* t : handlerTypes)
            m.handlerTypes[m.handlerCount++] = t;
        m.callee = callee;
        m.thrown = thrown;
        records.emplace_back();
        Record& r = records.back();
        m.chosenHandler = &r.chosen;
        m.caughtValue = &r.value;
        m.frameAtCatch = &r.frame;
        m.frameBelowAtCatch = &r.frameBelow;
        m.scratchTopAtCatch = &r.scratchTop;
        return m;
    }

    struct Record {
        int32_t chosen { -1 };
        Atom value { 0 };
        MethodFrame* frame { nullptr };
        MethodFrame* frameBelow { nullptr };
        char* scratchTop { nullptr };
    };
    std::deque<Record> records;
};

TEST_F(ExceptionFrameTest, ThrowIsCaughtSeveralFramesUpByType)
{
    Traits* error = type("Error");
    Traits* typeError = type("TypeError", error);
    Traits* rangeError = type("RangeError", error);
    Atom thrown = instance(typeError);

    Method thrower = method({}, nullptr, thrown);
    Method inner = method({ rangeError }, &thrower); // refuses the TypeError
    Method middle = method({}, &inner); // no handlers: jumped over
    Method outer = method({ rangeError, error }, &middle);

    MethodFrame entry;
    core->setCurrentMethodFrame(&entry);
    char* topBefore = scratchTop(core);
    ExceptionFrame* framesBefore = core->exceptionFrame();
    run(core, &outer);

    EXPECT_EQ(records[1].chosen, -1) << "the inner handler does not accept the value";
    EXPECT_EQ(records[3].chosen, 1);
    EXPECT_EQ(records[3].value, thrown);
    EXPECT_EQ(records[3].frameBelow, &entry) << "the frames of middle, inner and thrower are unlinked";
    EXPECT_EQ(records[3].scratchTop, topBefore) << "their per-call areas are released";
    EXPECT_EQ(core->currentMethodFrame(), &entry);
    EXPECT_EQ(core->exceptionFrame(), framesBefore);
    core->setCurrentMethodFrame(nullptr);
}

TEST_F(ExceptionFrameTest, FirstAcceptingHandlerInTableOrderWins)
{
    Traits* error = type("Error");
    Traits* typeError = type("TypeError", error);
    struct Case {
        Atom thrown;
        std::vector<Traits*> handlers;
        int32_t chosen;
    };
    const Case cases[] = {
        { instance(typeError), { error, typeError }, 0 },
        { instance(typeError), { typeError, error }, 0 },
        { instance(error), { typeError, error }, 1 },
        { instance(error), { typeError, nullptr }, 1 },
        { undefinedAtom, { error, nullptr }, 1 },
        { nullObjectAtom, { nullptr }, 0 },
        { AvmCore::intToAtom(3), { error, nullptr }, 1 },
    };
    for (const Case& c : cases) {
        Method thrower = method({}, nullptr, c.thrown);
        Method catcher = method({}, &thrower);
        for (Traits* t : c.handlers)
            catcher.handlerTypes[catcher.handlerCount++] = t;
        run(core, &catcher);
        EXPECT_EQ(records[records.size() - 1].chosen, c.chosen);
        EXPECT_EQ(records[records.size() - 1].value, c.thrown);
    }
}

// A cleanup that runs on the way out whether the body throws or not, then lets the
// exception go on: the finally form of compiled code.
int cleanups = 0;

void runWithCleanup(AvmCore* core, Atom thrown)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    if (setjmp(frame.jumpBuffer) == 0) {
        if (thrown != undefinedAtom)
            core->throwAtom(thrown);
        frame.endTry();
        cleanups++;
        return;
    }
    frame.beginCatch();
    cleanups++;
    core->throwException(core->pendingException());
}

TEST_F(ExceptionFrameTest, CleanupRunsAndTheExceptionGoesOn)
{
    cleanups = 0;
    ExceptionFrame outer;
    outer.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(outer.jumpBuffer) == 0) {
        runWithCleanup(core, undefinedAtom);
        EXPECT_EQ(cleanups, 1);
        runWithCleanup(core, AvmCore::intToAtom(9));
        ADD_FAILURE() << "the exception did not go on";
        outer.endTry();
    } else {
        outer.beginCatch();
        EXPECT_EQ(core->pendingException()->atom, AvmCore::intToAtom(9));
    }
    EXPECT_EQ(cleanups, 2);
    EXPECT_EQ(core->exceptionFrame(), nullptr);
}

TEST_F(ExceptionFrameTest, RearmedFrameCatchesALaterThrow)
{
    volatile int landings = 0;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    // Volatile: changed between setjmp and longjmp and read after the second landing.
    volatile int step = 0;
    if (setjmp(frame.jumpBuffer) != 0) {
        frame.beginCatch();
        landings = landings + 1;
        frame.beginTry(core, ExceptionFrame::ScriptHandlers);
    }
    if (step < 2) {
        step = step + 1;
        core->throwAtom(AvmCore::intToAtom(step));
    }
    frame.endTry();
    EXPECT_EQ(landings, 2);
    EXPECT_EQ(core->pendingException()->atom, AvmCore::intToAtom(2));
    EXPECT_EQ(core->exceptionFrame(), nullptr);
}

// A call that pushes a pseudo call-stack entry and throws past it: the entry's destructor,
// which would unlink it, never runs.
[[gnu::noinline]] void throwUnderEntry(AvmCore* core, String* name)
{
    CallStackNode entry(core, name);
    core->throwAtom(undefinedAtom);
}

TEST_F(ExceptionFrameTest, CallStackTopReturnsOnLanding)
{
    CallStackNode outer(core, interned("[outer]"));
    ASSERT_EQ(core->callStackTop(), &outer);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0)
        throwUnderEntry(core, interned("[inner]"));
    frame.beginCatch();
    EXPECT_EQ(core->callStackTop(), &outer);
}

// The host's view of frames: the first frame of an entry sets the stack limit; every
// landing reaches the catch hook with its frame's action.
class HookCore : public TestAvmCore {
public:
    using TestAvmCore::TestAvmCore;
    void setStackLimitFromHost() override { firstFrames++; }
    void catchHook(int32_t action) override { actions.push_back(action); }
    int firstFrames { 0 };
    std::vector<int32_t> actions;
};

TEST_F(ExceptionFrameTest, HostHooksSeeFirstFramesAndLandings)
{
    TearDown();
    gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    auto* hooks = new HookCore(gc.get(), 0);
    core = hooks;

    ExceptionFrame outer;
    outer.beginTry(core, ExceptionFrame::Boundary);
    if (setjmp(outer.jumpBuffer) == 0) {
        ExceptionFrame inner;
        inner.beginTry(core, ExceptionFrame::Transparent);
        if (setjmp(inner.jumpBuffer) == 0)
            core->throwAtom(trueAtom);
        inner.beginCatch();
        core->throwException(core->pendingException());
    }
    outer.beginCatch();
    EXPECT_EQ(hooks->firstFrames, 1);
    EXPECT_EQ(hooks->actions, (std::vector<int32_t> { ExceptionFrame::Transparent, ExceptionFrame::Boundary }));
}

TEST_F(ExceptionFrameTest, RepeatedUnwindsLeaveNoScratchBehind)
{
    Traits* error = type("Error");
    Method thrower = method({}, nullptr, instance(error));
    Method middle = method({}, &thrower);
    Method catcher = method({ error }, &middle);
    char* topBefore = scratchTop(core);
    for (int i = 0; i < 2000; i++)
        run(core, &catcher);
    EXPECT_EQ(scratchTop(core), topBefore);
    EXPECT_EQ(core->exceptionFrame(), nullptr);
    EXPECT_EQ(core->currentMethodFrame(), nullptr);
}

} // namespace
} // namespace pondrak::testing
