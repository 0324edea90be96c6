/*
 * Checks how events travel through the display tree: the order listeners run in, how they are
 * added, removed or stopped, and what dispatch returns. Scripted listeners write lines to a trace
 * while the work runs inside runClean or run, and the test then compares what takeTrace returns
 * with the expected lines. Taking the trace empties it, so a test that dispatches twice can check
 * each pass by itself. A recorder's line holds its letter, the name of the object whose listener
 * runs, and the event phase: 1 for capture, 2 for the target, 3 for bubbling.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

namespace api::display::testing {
namespace {

using Lines = std::vector<std::string>;

// Three nested sprites as plain pointers, which do not by themselves register anything with the
// collector. Tests unpack them into locals inside the lambda that uses them.
struct Chain {
    ScriptObject* root;
    ScriptObject* mid;
    ScriptObject* leaf;
};

class ApiDisplayEvents : public ApiDisplayTest {
protected:
    // root > mid > leaf. The caller keeps them on its stack, where the collector sees them.
    Chain buildChain()
    {
        // The addChild calls matter as much as the sprites: they give the leaf the ancestors that
        // capture and bubbling walk through.
        Chain chain { make(ApiClass::Sprite, "root"), nullptr, nullptr };
        chain.mid = make(ApiClass::Sprite, "mid");
        call(chain.root, "addChild", { chain.mid->toAtom() });
        chain.leaf = make(ApiClass::Sprite, "leaf");
        call(chain.mid, "addChild", { chain.leaf->toAtom() });
        return chain;
    }
};

// Five of the six registrations run when the event bubbles. Root and mid each have a capture and a
// bubble listener, so they show up on the way down (phase 1) and again on the way up (phase 3).
// Without bubbling the trace ends after the leaf's two lines.
TEST_F(ApiDisplayEvents, DispatchRunsCaptureThenTargetThenBubble)
{
    struct Case {
        bool bubbles;
        Lines expected;
    };
    const Case cases[] = {
        { true, { "A root 1", "B mid 1", "A leaf 2", "C leaf 2", "B mid 3", "C root 3" } },
        { false, { "A root 1", "B mid 1", "A leaf 2", "C leaf 2" } },
    };
    for (const Case& c : cases) {
        runClean([&] {
            auto [root, mid, leaf] = buildChain();
            listen(root, "ping", "recordA", true);
            listen(mid, "ping", "recordB", true);
            listen(leaf, "ping", "recordA");
            // Capture listeners of the target itself do not run for it.
            listen(leaf, "ping", "recordB", true);
            listen(leaf, "ping", "recordC");
            listen(mid, "ping", "recordB");
            listen(root, "ping", "recordC");
            // The result is true because no listener prevents the default, whether or not the
            // event bubbles.
            EXPECT_TRUE(dispatch(leaf, newEvent("ping", c.bubbles)));
        });
        EXPECT_EQ(takeTrace(), c.expected) << "bubbles " << c.bubbles;
    }
}

// Priority 5 puts B ahead of A, though A was added first; A and C tie at 0 and keep their order of
// adding. Had the second add of A taken effect, A would lead the trace with priority 10.
TEST_F(ApiDisplayEvents, HigherPriorityFirstThenOrderOfAdding)
{
    runClean([&] {
        ScriptObject* target = make(ApiClass::Sprite, "t");
        listen(target, "ping", "recordA", false, 0);
        listen(target, "ping", "recordB", false, 5);
        listen(target, "ping", "recordC", false, 0);
        // Added again at another priority: ignored, the first registration stands.
        listen(target, "ping", "recordA", false, 10);
        dispatch(target, newEvent("ping"));
        // The repeated add must leave no entry behind either: four calls, three entries.
        EXPECT_EQ(events().entryCount(), 3u);
    });
    EXPECT_EQ(takeTrace(), (Lines { "B t 2", "A t 2", "C t 2" }));
}

// The set of listeners for an object is settled before its first one runs. The first listener in
// each row changes the list while B is still waiting, so the first pass shows the old list and the
// second pass the new one.
TEST_F(ApiDisplayEvents, ListenersChangedDuringDispatchWaitForTheNextOne)
{
    struct Case {
        const char* first;
        Lines firstPass;
        Lines secondPass;
    };
    const Case cases[] = {
        // Added during the pass: not called in it.
        { "adder", { "adder t", "B t 2" }, { "adder t", "B t 2", "C t 2" } },
        // Removed during the pass by an earlier listener: still called in it.
        { "remover", { "remover t", "B t 2" }, { "remover t" } },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* target = make(ApiClass::Sprite, "t");
            listen(target, "ping", c.first);
            listen(target, "ping", "recordB");
            dispatch(target, newEvent("ping"));
            EXPECT_EQ(takeTrace(), c.firstPass) << c.first;
            dispatch(target, newEvent("ping"));
            EXPECT_EQ(takeTrace(), c.secondPass) << c.first;
        });
    }
}

// Both stoppers sit on mid in the capture phase, ahead of recordA on the same object. Stopping
// propagation still lets recordA finish mid, while the immediate form skips it too. In both rows
// the leaf and the root's bubble listener hear nothing.
TEST_F(ApiDisplayEvents, StopPropagationEndsAfterTheObjectStopImmediateAfterTheListener)
{
    struct Case {
        const char* stopper;
        Lines expected;
    };
    const Case cases[] = {
        { "stopper", { "stop mid", "A mid 1" } },
        { "immediateStopper", { "stopNow mid" } },
    };
    for (const Case& c : cases) {
        runClean([&] {
            auto [root, mid, leaf] = buildChain();
            listen(mid, "ping", c.stopper, true);
            listen(mid, "ping", "recordA", true);
            listen(leaf, "ping", "recordB");
            listen(root, "ping", "recordC");
            dispatch(leaf, newEvent("ping", true));
        });
        EXPECT_EQ(takeTrace(), c.expected) << c.stopper;
    }
}

// The error turns into the "listener failed" line and goes no further: the next listener on the
// leaf runs, the event still bubbles to mid, and dispatch returns true.
TEST_F(ApiDisplayEvents, AThrowingListenerIsReportedAndTheNextOneRuns)
{
    runClean([&] {
        auto [root, mid, leaf] = buildChain();
        listen(leaf, "ping", "thrower");
        listen(leaf, "ping", "recordA");
        listen(mid, "ping", "recordB");
        EXPECT_TRUE(dispatch(leaf, newEvent("ping", true)));
    });
    EXPECT_EQ(takeTrace(), (Lines { "listener failed", "A leaf 2", "B mid 3" }));
}

TEST_F(ApiDisplayEvents, NestedDispatchBeyondTheLimitThrows2094Once)
{
    // The first argument is the nesting depth this test relies on: with 6, six dispatches run
    // their listener and the seventh is refused.
    player->setScriptLimits(6, 15000);
    runClean([&] {
        ScriptObject* target = make(ApiClass::Sprite, "t");
        listen(target, "ping", "redispatcher");
        dispatch(target, newEvent("ping"));
    });
    Lines lines = takeTrace();
    Lines redispatches(6, "redispatch t");
    // The exact count shows the error is reported once and not again by each of the six outer
    // levels. It is an ASSERT because the lines below index up to element 6.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 6), redispatches);
    EXPECT_EQ(lines[6], "Error: Error #2094: Event dispatch recursion overflow.");
}

TEST_F(ApiDisplayEvents, AWeakListenerIsGoneAfterACollection)
{
    ScriptObject* target = nullptr;
    runClean([&] {
        target = make(ApiClass::Sprite, "t");
        // A strong listener of another type keeps the target itself alive.
        listen(target, "other", "recordA");
        // Two calls give two separate functions with the same trace line. If they were one
        // function, the second add would be ignored as a repeat and the first dispatch would log a
        // single line.
        Atom weak = callGlobal("makeListener");
        Atom strong = callGlobal("makeListener");
        for (Atom function : { weak, strong }) {
            call(target, "addEventListener",
                { textAtom("ping"), function, pondrak::falseAtom, pondrak::AvmCore::intToAtom(0),
                    function == weak ? pondrak::trueAtom : pondrak::falseAtom });
        }
        dispatch(target, newEvent("ping"));
        // Read after the dispatch, the weak function stays on this stack until then.
        EXPECT_NE(objectOfAtom(weak), nullptr);
    });
    EXPECT_EQ(takeTrace(), (Lines { "weak", "weak" }));
    // Collecting only after the lambda has returned matters, since its frame held the weak
    // function.
    player->enter([&] { player->gc()->collect(false, true); });
    runClean([&] { dispatch(target, newEvent("ping")); });
    EXPECT_EQ(takeTrace(), (Lines { "weak" }));
    // The strong "ping" entry and the "other" entry remain; the weak one is removed from the
    // table, not merely skipped.
    EXPECT_EQ(events().entryCount(), 2u);
}

// The same listener calls for prevention in both rows. Only the cancelable event takes it, making
// dispatch return false and isDefaultPrevented return true.
TEST_F(ApiDisplayEvents, PreventDefaultCountsOnlyForCancelableEvents)
{
    struct Case {
        bool cancelable;
        bool dispatchResult;
    };
    for (Case c : { Case { true, false }, Case { false, true } }) {
        runClean([&] {
            ScriptObject* target = make(ApiClass::Sprite, "t");
            listen(target, "ping", "preventer");
            ScriptObject* event = newEvent("ping", false, c.cancelable);
            EXPECT_EQ(dispatch(target, event), c.dispatchResult);
            EXPECT_EQ(call(event, "isDefaultPrevented") == pondrak::trueAtom, !c.dispatchResult);
        });
    }
}

// Unlike a sprite, whose own capture listeners are skipped when it is the target, the stage runs
// them in phase 1 before its target listeners in phase 2.
TEST_F(ApiDisplayEvents, AnEventAimedAtTheStageRunsItsCaptureThenTargetListeners)
{
    runClean([&] {
        ScriptObject* stage = make(ApiClass::Stage, "stage");
        listen(stage, "ping", "recordA", true);
        listen(stage, "ping", "recordB");
        dispatch(stage, newEvent("ping", true));
    });
    EXPECT_EQ(takeTrace(), (Lines { "A stage 1", "B stage 2" }));
}

TEST_F(ApiDisplayEvents, ANewEventStartsAtTargetWithoutTargets)
{
    runClean([&] {
        ScriptObject* event = newEvent("x");
        EXPECT_EQ(get(event, "eventPhase"), pondrak::AvmCore::uintToAtom(2));
        EXPECT_EQ(get(event, "target"), pondrak::nullObjectAtom);
        EXPECT_EQ(get(event, "currentTarget"), pondrak::nullObjectAtom);
        EXPECT_EQ(string(call(event, "toString")), "[Event type=\"x\" bubbles=false cancelable=false eventPhase=2]");
        // stopImmediatePropagation leaves the stopPropagation flag alone.
        call(event, "stopImmediatePropagation");
        // Compared as a whole value, so any other flag set on the event would fail the check too.
        EXPECT_EQ(events().eventFlags(event), uint32_t(StopImmediatePropagation));
    });
}

TEST_F(ApiDisplayEvents, AnEventDispatchedTwiceGoesOutAsItsClone)
{
    runClean([&] {
        ScriptObject* first = make(ApiClass::Sprite, "first");
        ScriptObject* second = make(ApiClass::Sprite, "second");
        listen(first, "ping", "recordA");
        listen(second, "ping", "recordB");
        ScriptObject* event = newEvent("ping");
        dispatch(first, event);
        dispatch(second, event);
        // The original keeps the target of its first dispatch. Had it been sent again itself, this
        // would be the second sprite.
        EXPECT_EQ(get(event, "target"), first->toAtom());
    });
    EXPECT_EQ(takeTrace(), (Lines { "A first 2", "B second 2" }));
}

TEST_F(ApiDisplayEvents, ADispatcherForAnotherTargetNamesThatTarget)
{
    runClean([&] {
        ScriptObject* target = make(ApiClass::EventDispatcher);
        // Slot 0 is the receiver and is not counted, so two atoms are passed with a count of 1.
        Atom argv[] = { pondrak::nullObjectAtom, target->toAtom() };
        ScriptObject* dispatcher = objectOfAtom(events().apiClass(ApiClass::EventDispatcher)->construct(1, argv));
        // The dispatcher's own listener runs, and the event names the target.
        listen(dispatcher, "ping", "thrower");
        ScriptObject* event = newEvent("ping");
        dispatch(dispatcher, event);
        EXPECT_EQ(get(event, "target"), target->toAtom());
        EXPECT_EQ(get(event, "currentTarget"), target->toAtom());
    });
    EXPECT_EQ(takeTrace(), (Lines { "listener failed" }));
}

// hasEventListener looks at the object alone, while willTrigger also looks at its ancestors, so
// root's capture listener answers only the second query on the leaf.
TEST_F(ApiDisplayEvents, ListenerQueriesSeeTheChain)
{
    runClean([&] {
        auto [root, mid, leaf] = buildChain();
        listen(root, "ping", "recordA", true);
        EXPECT_EQ(call(leaf, "hasEventListener", { textAtom("ping") }), pondrak::falseAtom);
        EXPECT_EQ(call(leaf, "willTrigger", { textAtom("ping") }), pondrak::trueAtom);
        EXPECT_EQ(call(root, "hasEventListener", { textAtom("ping") }), pondrak::trueAtom);
        // The removal passes the same function and capture flag as the registration, and the entry
        // count then drops to zero.
        call(root, "removeEventListener", { textAtom("ping"), listener("recordA")->toAtom(), pondrak::trueAtom });
        EXPECT_EQ(call(leaf, "willTrigger", { textAtom("ping") }), pondrak::falseAtom);
        EXPECT_EQ(events().entryCount(), 0u);
    });
}

TEST_F(ApiDisplayEvents, NullArgumentsAreError2007)
{
    struct Case {
        const char* what;
        std::function<void(ScriptObject*)> work;
    };
    const Case cases[] = {
        { "addEventListener type", [&](ScriptObject* t) { call(t, "addEventListener", { pondrak::nullStringAtom, listener("recordA")->toAtom() }); } },
        { "addEventListener listener", [&](ScriptObject* t) { call(t, "addEventListener", { textAtom("x"), pondrak::nullObjectAtom }); } },
        { "removeEventListener type", [&](ScriptObject* t) { call(t, "removeEventListener", { pondrak::nullStringAtom, listener("recordA")->toAtom() }); } },
        { "dispatchEvent", [&](ScriptObject* t) { call(t, "dispatchEvent", { pondrak::nullObjectAtom }); } },
        { "hasEventListener", [&](ScriptObject* t) { call(t, "hasEventListener", { pondrak::nullStringAtom }); } },
        { "willTrigger", [&](ScriptObject* t) { call(t, "willTrigger", { pondrak::nullStringAtom }); } },
        { "new Event",
            [&](ScriptObject*) {
                Atom argv[] = { pondrak::nullObjectAtom, pondrak::nullStringAtom };
                events().apiClass(ApiClass::Event)->construct(1, argv);
            } },
    };
    for (const Case& c : cases) {
        // Each row gets a new sprite and goes through run, which hands back the error in a Report
        // where runClean expects none.
        Report report = run([&] { c.work(make(ApiClass::Sprite)); });
        EXPECT_EQ(report.errorNumber, 2007) << c.what << ": " << report.message;
    }
}

TEST_F(ApiDisplayEvents, AnUnhandledErrorEventIsTraced)
{
    runClean([&] {
        ScriptObject* target = make(ApiClass::Sprite, "t");
        Atom argv[] = { pondrak::nullObjectAtom, textAtom("ioError"), pondrak::falseAtom, pondrak::falseAtom,
            textAtom("no such file"), pondrak::AvmCore::intToAtom(2032) };
        ScriptObject* unheard = objectOfAtom(events().apiClass(ApiClass::IOErrorEvent)->construct(5, argv));
        EXPECT_TRUE(dispatch(target, unheard));
        EXPECT_EQ(takeTrace(), (Lines { "Error #2044: Unhandled ioError:. text=no such file" }));
        listen(target, "ioError", "recordA");
        // A new event from the same arguments, because the first already has a target and would go
        // out as a clone. With a listener present, the 2044 line no longer appears.
        ScriptObject* heard = objectOfAtom(events().apiClass(ApiClass::IOErrorEvent)->construct(5, argv));
        dispatch(target, heard);
        EXPECT_EQ(takeTrace(), (Lines { "A t 2" }));
        EXPECT_EQ(get(heard, "errorID"), pondrak::AvmCore::intToAtom(2032));
    });
}

} // namespace
} // namespace api::display::testing
