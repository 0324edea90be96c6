/*
 * Exercises the core object of the VM: builtin strings and namespaces, verbose output, cache
 * sizes, error messages, exceptions, interrupts, the stack limit and the frame lists that a
 * sampler reads. Many tests hang a local stream, debugger or frame on the fixture's core and take
 * it off at the end, because the core outlives the test body. Code that may throw runs through
 * catchThrown, which arms an exception frame and turns the jump into a returned atom. Interrupts
 * and stack overflow use that same way: a check finds the reason or the crossed limit and throws
 * an error, whose text the test compares.
 */
#include "tests/support/CoreFixture.h"

#include "vm/core/CallStack.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/QCache.h"

#include "gc/GCHeap.h"

#include <cstring>
#include <string>

namespace pondrak::testing {
namespace {

// Output piles up and is not cleared between steps, so an expected text covers everything written
// since the stream was made.
class StringStream : public OutputStream {
public:
    void write(const char* text) override { output += text; }
    void writeN(const char* bytes, size_t count) override { output.append(bytes, count); }
    std::string output;
};

TEST_F(CoreTest, BuiltinNamesAreInternedOnce)
{
    // Pointers are compared, not texts: the interned string has to be the object that the core
    // already holds.
    EXPECT_EQ(interned("length"), core->strings().length);
    EXPECT_EQ(interned("constructor"), core->strings().constructor);
    EXPECT_EQ(interned("processing-instruction"), core->strings().processingInstruction);
    EXPECT_EQ(interned("Vector.<*>"), core->strings().vectorObject);
    EXPECT_EQ(interned("exception"), core->strings().workerStates[9]);
    EXPECT_EQ(utf8(core->strings().xmlns), "http://www.w3.org/XML/1998/namespace");
    EXPECT_EQ(core->booleanString(trueAtom), core->strings().true_);
    EXPECT_EQ(core->booleanString(falseAtom), core->strings().false_);
    EXPECT_TRUE(core->emptyString()->isInterned());
    EXPECT_EQ(interned(""), core->emptyString());
    EXPECT_EQ(core->cachedChar('a'), interned("a"));
    EXPECT_EQ(AvmCore::getActiveCore(), nullptr) << "no entry frame in the tests";

    uint64_t bits;
    double nan = AvmCore::atomToDouble(core->nanAtom());
    // A NaN is unequal to itself, so its bit pattern is compared instead.
    std::memcpy(&bits, &nan, sizeof(bits));
    EXPECT_EQ(bits, 0x7FFFFFFFE0000000ull);

    // Builtin strings survive collections: the core roots them.
    String* length = core->strings().length;
    // A string that had been collected would be interned again as a new object, and the pointer
    // comparison below would be likely to notice.
    gc->collect(false);
    gc->collect(false);
    EXPECT_EQ(interned("length"), length);
}

TEST_F(CoreTest, PublicNamespacesOnePerApiVersion)
{
    NamespaceSet* set = core->publicNamespaces();
    ASSERT_EQ(set->count(), kApiVersionCount);
    EXPECT_TRUE(set->containsAnyPublicNamespace());
    EXPECT_EQ(set->nsAt(0), core->publicNamespace());
    // Entry i holds version i as mapped into series 0, not always i itself: version 2 is no member
    // of that series, so its entry carries 3.
    for (int32_t i = 0; i < kApiVersionCount; i++) {
        EXPECT_TRUE(set->nsAt(i)->isPublic());
        EXPECT_EQ(set->nsAt(i)->apiVersion(), apiVersionForSeries(i, 0));
    }
    EXPECT_EQ(core->publicNamespace()->prefix(), core->emptyString()->toAtom());
    EXPECT_TRUE(core->isVersionedURI(core->emptyString()));
}

TEST_F(CoreTest, VerboseWords)
{
    // unrecognised is null when each word of the text is known.
    struct Case {
        const char* text;
        uint32_t flags;
        const char* unrecognised;
    };
    // An unknown word does not stop the parse: in "bogus,verify,other" the flag of verify still
    // counts, and the word reported is the last unknown one, not the first.
    static const Case cases[] = {
        { "interp,traits", 0x14000000, nullptr },
        { "interp\nparse", 0x10000000, nullptr },
        { "verbosely", 0, "verbosely" },
        { "parsefully", 0x40000000, nullptr },
        { "verifyall,builtins,execpolicy", 0xA2000000, nullptr },
        { "memstats,sweep,occupancy", 0, nullptr },
        { "bogus,verify,other", 0x20000000, "other" },
        { "", 0, nullptr },
    };
    for (const Case& c : cases) {
        const char* unrecognised = nullptr;
        EXPECT_EQ(AvmCore::parseVerboseFlags(c.text, unrecognised), c.flags) << c.text;
        // Just the leading part is compared, since the reported pointer may run on into the text
        // behind the word.
        if (c.unrecognised)
            EXPECT_EQ(
                std::string(unrecognised ? unrecognised : "").substr(0, std::strlen(c.unrecognised)), c.unrecognised);
        else
            EXPECT_EQ(unrecognised, nullptr) << c.text;
    }
}

// A core whose filters select methods by name: a rule is a method name; "?" cannot be
// parsed.
class FilteringCore : public TestAvmCore {
public:
    using TestAvmCore::TestAvmCore;

    // Matches by the exact method name in UTF-8, with no wildcards or namespaces.
    class NameFilter : public MethodFilter {
    public:
        explicit NameFilter(std::string name)
            : m_name(std::move(name))
        {
        }
        bool matches(MethodInfo* method) override { return CoreTest::utf8(method->getMethodName()) == m_name; }

    private:
        std::string m_name;
    };

    // Reads up to the terminator, a quote or the end of the text and leaves the cursor on that
    // character for the caller. The cursor moves even when the rule is refused with null, so the
    // caller can go on to the next rule.
    MethodFilter* parseMethodFilter(const char*& cursor, char terminator) override
    {
        parses++;
        std::string name;
        while (*cursor && *cursor != terminator && *cursor != '"')
            name += *cursor++;
        return name.empty() || name[0] == '?' ? nullptr : new NameFilter(name);
    }
    int parses { 0 };
};

TEST_F(CoreTest, VerboseOutputNarrowedToMethods)
{
    // The fixture's own core is taken down first, since this test needs another core class.
    // Collector, scope and core are all replaced, because TearDown runs once more after the test
    // and has to find a matching set.
    TearDown();
    gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
    scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    auto* filtering = new FilteringCore(gc.get(), 0);
    core = filtering;
    StringStream console;
    core->setConsoleStream(&console);
    PoolObject pool(false, 0);
    MethodInfo f(&pool, interned("f"), 0);
    MethodInfo g(&pool, interned("g"), 0);

    core->setVerboseFlags(AvmCore::VerboseInterp);
    EXPECT_TRUE(core->isVerbose(AvmCore::VerboseInterp));
    // The method passes, as there are no rules yet, but the verify flag is not set, and both are
    // needed.
    EXPECT_FALSE(core->isVerbose(AvmCore::VerboseVerify, &f));
    EXPECT_TRUE(core->isVerbose(AvmCore::VerboseInterp, &f)) << "no rules: every method";

    // The first rule is g, ended by the comma, and the second is ?bad, ended by the closing quote.
    // The second is refused, so g alone is selected. The warning quotes the text from the start of
    // the refused rule, which is why it includes the quote.
    core->setVerboseOnlyRules("\"g,?bad\"");
    EXPECT_FALSE(core->isVerbose(AvmCore::VerboseInterp, &f));
    EXPECT_TRUE(core->isVerbose(AvmCore::VerboseInterp, &g));
    EXPECT_EQ(console.output, "verbose only for g\nwarning: not able to parse verbose only rule :?bad\"\n");
    EXPECT_EQ(filtering->parses, 2) << "the rules are parsed once";
    // The stream is a local, while the core lives on until TearDown and must not keep a pointer to
    // it.
    core->setConsoleStream(nullptr);
}

TEST_F(CoreTest, VerboseRulesThatAllFailSelectNothing)
{
    StringStream console;
    core->setConsoleStream(&console);
    PoolObject pool(false, 0);
    MethodInfo f(&pool, interned("f"), 0);
    core->setVerboseFlags(AvmCore::VerboseTraits);
    core->setVerboseOnlyRules("f");
    // Rules that were given but could not be parsed differ from having no rules: then no method
    // matches, instead of every one.
    EXPECT_FALSE(core->isVerbose(AvmCore::VerboseTraits, &f)) << "no filter parser: no rule parses";
    // The second question must not bring a second warning; the expected output has just one line.
    EXPECT_FALSE(core->isVerbose(AvmCore::VerboseTraits, &f));
    EXPECT_EQ(console.output, "warning: not able to parse verbose only rule :f\n");
    core->setConsoleStream(nullptr);
}

TEST_F(CoreTest, CacheSizesAreAnnouncedOnlyWithTraitsOutput)
{
    StringStream console;
    core->setConsoleStream(&console);
    EXPECT_EQ(core->bindingsCache()->capacity(), 32);
    EXPECT_EQ(core->metadataCache()->capacity(), 1);
    EXPECT_EQ(core->methodsCache()->capacity(), 32);
    // The sizes are for bindings, metadata and methods in that order. A methods size of 0 is read
    // back as a capacity of -1, not 0.
    core->setCacheSizes({ 4, 2, 0 });
    EXPECT_EQ(console.output, "");
    EXPECT_EQ(core->bindingsCache()->capacity(), 4);
    EXPECT_EQ(core->methodsCache()->capacity(), -1);
    core->setVerboseFlags(AvmCore::VerboseTraits);
    core->setCacheSizes({ 8, 3, 5 });
    // The earlier change stays silent because the traits flag was not yet set. The methods size is
    // not part of the message.
    EXPECT_EQ(console.output, "setCacheSize: bindings 8 metadata 3\n");
    core->setConsoleStream(nullptr);
}

// A debugger that records what it is shown.
class RecordingDebugger : public Debugger {
public:
    // Each call adds one entry holding the core's forecast, so the vector tells both how often the
    // debugger was asked and what it was told.
    bool filterException(Exception* exception, bool willBeCaught) override
    {
        shown.push_back(willBeCaught);
        return true;
    }
    std::vector<bool> shown;
};

TEST_F(CoreTest, ErrorMessagesNeedADebuggerForTheirText)
{
    // Without a debugger a message is just its number, and arguments passed for the placeholders
    // are dropped.
    EXPECT_EQ(core->determineLanguage(), 0);
    EXPECT_EQ(utf8(core->getErrorMessage(1009)), "Error #1009");
    EXPECT_EQ(utf8(core->formatErrorMessage(1063, str("f"), str("2"), str("3"))), "Error #1063");

    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    EXPECT_EQ(utf8(core->getErrorMessage(1009)),
        "Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(utf8(core->formatErrorMessage(1063, str("f"), str("2"), str("3"))),
        "Error #1063: Argument count mismatch on f. Expected 2, got 3.");
    // No second argument is given, so its placeholder leaves nothing behind: "to ." at the end.
    EXPECT_EQ(utf8(core->formatErrorMessage(1034, str("x\xc3\xa9"))),
        "Error #1034: Type Coercion failed: cannot convert x\xc3\xa9 to .");
    // A number with no text falls back to the short form even with a debugger attached.
    EXPECT_EQ(utf8(core->formatErrorMessage(9999)), "Error #9999");
    EXPECT_EQ(utf8(core->getErrorMessage(1513)), "Error #1513: Worker has terminated.\"");
    core->setDebugger(nullptr);
}

TEST_F(CoreTest, ErrorStringsOfValuesAndTypes)
{
    EXPECT_EQ(utf8(core->traitsToErrorString(nullptr)), "*");
    Traits classType(interned("Class"), core->publicNamespace(), nullptr, BUILTIN_class);
    // The core recognises a class by its traits' base being this registered type. It then prints
    // "class" and the name of the instance traits, not the name Foo$ itself.
    core->builtinTraits().classTraits = &classType;
    Traits foo(interned("Foo"), core->publicNamespace(), nullptr, BUILTIN_none);
    Traits fooClass(interned("Foo$"), core->publicNamespace(), &classType, BUILTIN_none);
    fooClass.setInstanceTraits(&foo);
    EXPECT_EQ(utf8(core->traitsToErrorString(&fooClass)), "class Foo");
    Namespace* pkg = core->internNamespace(core->newNamespace(interned("a.b"), Namespace::Public, 0));
    Traits bar(interned("Bar"), pkg, nullptr, BUILTIN_none);
    // The namespace's URI goes before the name. Foo above has the public namespace with an empty
    // URI, so it gets no prefix.
    EXPECT_EQ(utf8(core->traitsToErrorString(&bar)), "a.b.Bar");
    Traits anonymous(nullptr, nullptr, nullptr, BUILTIN_none);
    EXPECT_EQ(utf8(core->traitsToErrorString(&anonymous)), "(null)");
    EXPECT_EQ(utf8(core->atomToErrorString(strAtom("s"))), "\"s\"");
    EXPECT_EQ(utf8(core->multinameToErrorString(nullptr)), "");
}

// Runs body under an exception frame; answers the thrown atom, or 0 when nothing threw.
template <typename Body> Atom catchThrown(AvmCore* core, ExceptionFrame::CatchAction action, Body body)
{
    ExceptionFrame frame;
    frame.beginTry(core, action);
    // setjmp returns a second time, with a non-zero value, when a throw jumps here. It must be
    // called in this function, which is still running at that moment; a helper that had already
    // returned could not be jumped into.
    if (setjmp(frame.jumpBuffer) == 0) {
        body();
        // Called just on the normal way out, because a throw unlinks the frame itself.
        frame.endTry();
        return 0;
    }
    // The core keeps the exception, which is how the atom outlives the jump.
    return core->pendingException()->atom;
}

TEST_F(CoreTest, ThrownAtomsReachTheInnermostFrame)
{
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->throwAtom(AvmCore::intToAtom(7)); });
    EXPECT_EQ(thrown, AvmCore::intToAtom(7));
    EXPECT_EQ(core->exceptionFrame(), nullptr) << "the frame is unlinked by the throw";

    // The second throw comes after the inner frame has caught and gone, so it must land in the
    // outer one. The text "rethrown" also proves that the inner catch received true.
    Atom outer = catchThrown(core, ExceptionFrame::CatchAll, [&] {
        Atom inner = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->throwAtom(trueAtom); });
        core->throwAtom(inner == trueAtom ? strAtom("rethrown") : falseAtom);
    });
    EXPECT_EQ(text(outer), "rethrown");
    EXPECT_EQ(catchThrown(core, ExceptionFrame::CatchAll, [] {}), Atom(0));
    EXPECT_EQ(core->exceptionFrame(), nullptr);
}

TEST_F(CoreTest, CatchabilityFollowsTheFrameChain)
{
    Exception exception;
    struct Case {
        std::vector<ExceptionFrame::CatchAction> framesOutermostFirst;
        bool caught;
    };
    // The last entry is the innermost frame. Boundary ends the search with no, CatchAll and
    // CatchAllQuietly with yes, while Transparent and ScriptHandlers leave the answer to the
    // frames outside them when no handler fits.
    const Case cases[] = {
        { {}, false },
        { { ExceptionFrame::CatchAll }, true },
        { { ExceptionFrame::CatchAllQuietly }, true },
        { { ExceptionFrame::CatchAll, ExceptionFrame::Boundary }, false },
        { { ExceptionFrame::CatchAll, ExceptionFrame::Transparent }, true },
        { { ExceptionFrame::Boundary, ExceptionFrame::Transparent, ExceptionFrame::ScriptHandlers }, false },
        { { ExceptionFrame::CatchAll, ExceptionFrame::ScriptHandlers }, true },
    };
    for (const Case& c : cases) {
        // Sized in advance: the core links the frames by address, so the vector must not grow and
        // move them.
        std::vector<ExceptionFrame> frames(c.framesOutermostFirst.size());
        for (size_t i = 0; i < frames.size(); i++)
            frames[i].beginTry(core, c.framesOutermostFirst[i]);
        EXPECT_EQ(core->willExceptionBeCaught(&exception), c.caught) << c.framesOutermostFirst.size();
        // Frames are unlinked innermost first. The test before the decrement lets the unsigned
        // index reach 0 without wrapping.
        for (size_t i = frames.size(); i-- > 0;)
            frames[i].endTry();
    }
}

TEST_F(CoreTest, EachFrameKnowsWhetherTheFramesFurtherOutCatch)
{
    // A recursion whose every level arms script handlers, over a frame that catches or a
    // boundary. Each throw asks whether the exception will be caught; the answer is kept by
    // every frame when it is armed, so the question never walks the chain (a walk per rethrow
    // made a deep recursion that catches and rethrows quadratic).
    Exception exception;
    for (ExceptionFrame::CatchAction outermost : { ExceptionFrame::CatchAll, ExceptionFrame::Boundary }) {
        std::vector<ExceptionFrame> frames(10000);
        frames[0].beginTry(core, outermost);
        // Frame 0 is the outermost one. Odd frames arm script handlers and even ones are
        // transparent, so none of them settles the answer and it has to come from frame 0.
        for (size_t i = 1; i < frames.size(); i++)
            frames[i].beginTry(core, i % 2 ? ExceptionFrame::ScriptHandlers : ExceptionFrame::Transparent);
        bool expected = outermost == ExceptionFrame::CatchAll;
        EXPECT_EQ(core->willExceptionBeCaught(&exception), expected);
        // The innermost frame answers alone: cut from the others, it still knows.
        ExceptionFrame* outer = frames.back().previous;
        frames.back().previous = nullptr;
        EXPECT_EQ(core->willExceptionBeCaught(&exception), expected);
        // The link goes back before the loop below, which takes the frames off one after the
        // other.
        frames.back().previous = outer;
        for (size_t i = frames.size(); i-- > 0;)
            frames[i].endTry();
    }
}

TEST_F(CoreTest, DebuggerSeesOnlyUncaughtExceptionsUnlessAskedForAll)
{
    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    // The frame catches it, so the debugger is not asked.
    catchThrown(core, ExceptionFrame::CatchAll, [&] { core->throwAtom(AvmCore::intToAtom(1)); });
    EXPECT_TRUE(debugger.shown.empty());
    // The throw lands in the boundary frame. It still counts as uncaught, because a boundary hides
    // the catching frame outside it, so the debugger sees it with false.
    catchThrown(core, ExceptionFrame::CatchAll,
        [&] { catchThrown(core, ExceptionFrame::Boundary, [&] { core->throwAtom(AvmCore::intToAtom(2)); }); });
    EXPECT_EQ(debugger.shown, std::vector<bool> { false });
    // Now caught exceptions are shown as well, with true as the forecast.
    core->setPassAllExceptionsToDebugger(true);
    catchThrown(core, ExceptionFrame::CatchAll, [&] { core->throwAtom(AvmCore::intToAtom(3)); });
    EXPECT_EQ(debugger.shown, (std::vector<bool> { false, true }));
    EXPECT_TRUE(core->pendingException()->flags & Exception::SeenByDebugger);
    core->setDebugger(nullptr);
}

TEST_F(CoreTest, HandlerSearchByOffsetAndType)
{
    Traits numberType(interned("Number"), core->publicNamespace(), nullptr, BUILTIN_number);
    Traits stringType(interned("String"), core->publicNamespace(), nullptr, BUILTIN_string);
    // Each row gives a type, the first offset covered, the offset just past the range, and a
    // target. Rows are tried in order and the first fit wins, so the row without a type, which
    // takes anything, stands last.
    ExceptionHandler handlers[] = {
        { &numberType, 10, 20, 100 },
        { &stringType, 10, 30, 200 },
        { nullptr, 0, 40, 300 },
    };
    ExceptionHandlerTable table { 3, handlers };
    PoolObject pool(false, 0);
    MethodInfo method(&pool, interned("f"), 0);
    method.setHandlerTable(&table);

    struct Case {
        Atom atom;
        int32_t offset;
        int32_t index;
    };
    // Ranges include their start and exclude their end: at 19 the number handler still applies. At
    // 20 it no longer does, the string handler does not fit a number, and the search ends at row
    // 2. Offset 40 is past the last range.
    const Case cases[] = {
        { AvmCore::intToAtom(1), 10, 0 },
        { AvmCore::intToAtom(1), 19, 0 },
        { AvmCore::intToAtom(1), 20, 2 },
        { strAtom("e"), 15, 1 },
        { strAtom("e"), 30, 2 },
        { trueAtom, 5, 2 },
        { trueAtom, 40, -1 },
    };
    for (const Case& c : cases) {
        Exception exception;
        exception.atom = c.atom;
        int32_t index;
        const ExceptionHandler* handler = core->findExceptionHandler(&method, c.offset, &exception, index);
        EXPECT_EQ(index, c.index) << c.offset;
        EXPECT_EQ(handler, c.index < 0 ? nullptr : &handlers[c.index]);
    }
    // Row 2 covers offset 15 and takes any value, yet the flag alone rules out every handler.
    Exception uncatchable;
    uncatchable.flags = Exception::Uncatchable;
    int32_t index;
    EXPECT_EQ(core->findExceptionHandler(&method, 15, &uncatchable, index), nullptr);
    EXPECT_EQ(index, -1);

    Exception* rethrown = nullptr;
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] {
        // Taken from the collector rather than the stack, since the core holds the exception as
        // pending after the jump. Offset 50 lies outside each range, so the search ends in a
        // rethrow to the frame.
        rethrown = new (gc->alloc(sizeof(Exception), grumel::AllocZeroed | grumel::AllocPointers)) Exception();
        rethrown->atom = trueAtom;
        core->findExceptionHandlerOrRethrow(&method, 50, rethrown);
    });
    EXPECT_EQ(thrown, trueAtom);
}

TEST_F(CoreTest, ScriptTimeoutIsDeliveredAtTheNextCheck)
{
    PoolObject pool(false, 0);
    MethodInfo interruptible(&pool, interned("loop"), 0);
    MethodInfo builtin(&pool, interned("sort"), MethodInfo::NonInterruptible);
    MethodEnv loopEnv(&interruptible, nullptr, nullptr);
    MethodEnv builtinEnv(&builtin, nullptr, nullptr);
    // Only a non-null pointer is needed, since null would prevent delivery.
    Toplevel* toplevel = reinterpret_cast<Toplevel*>(&loopEnv); // only passed through

    // Nothing is pending: a check does nothing.
    EXPECT_EQ(catchThrown(core, ExceptionFrame::CatchAll, [&] { core->checkStackForToplevel(toplevel); }), Atom(0));

    // Another thread sets the reason; the running code finds it at its next check.
    core->setInterrupt(AvmCore::ScriptTimeout);
    // Without a debugger the error text is just the number, as compared below.
    core->setDebugger(nullptr);
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->checkStackForToplevel(toplevel); });
    EXPECT_EQ(text(thrown), "Error #1502");
    // Exactly one delivery: the earlier check with nothing set left no trace.
    EXPECT_EQ(core->deliveredInterrupts, std::vector<int32_t> { AvmCore::ScriptTimeout });
    EXPECT_EQ(core->interruptReason(), AvmCore::NotInterrupted);

    // A builtin method is not interrupted; the reason waits as pending.
    core->setInterrupt(AvmCore::ScriptTimeout);
    EXPECT_EQ(
        catchThrown(core, ExceptionFrame::CatchAll, [&] { core->handleInterruptForMethod(&builtinEnv); }), Atom(0));
    // The reason has moved from the active slot to the pending one, so the timeout is not lost
    // while the builtin runs.
    EXPECT_EQ(core->pendingInterruptReason(), AvmCore::ScriptTimeout);
    core->setInterrupt(AvmCore::ScriptTimeout);
    // An interruptible method takes the new timeout and the waiting one in a single throw, and
    // nothing stays pending.
    thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->handleInterruptForMethod(&loopEnv); });
    EXPECT_EQ(text(thrown), "Error #1502");
    EXPECT_EQ(core->pendingInterruptReason(), AvmCore::NotInterrupted);

    // A null toplevel never delivers.
    core->setInterrupt(AvmCore::ScriptTimeout);
    // Called without a catching frame on purpose: a throw would have nowhere to go. The reason is
    // still set afterwards, so the next line clears it.
    core->handleStackOverflowOrInterrupt(nullptr);
    core->clearInterrupt();
}

TEST_F(CoreTest, InterruptDuringSafepointRequestIsDeliveredAfterIt)
{
    // The core's address merely serves as a non-null pointer of the right type.
    Toplevel* toplevel = reinterpret_cast<Toplevel*>(core);
    core->setInterrupt(AvmCore::SafepointRequest);
    // A safepoint request already holds the active slot, so the timeout must not overwrite it and
    // waits as pending.
    core->setInterrupt(AvmCore::ScriptTimeout);
    EXPECT_EQ(core->interruptReason(), AvmCore::SafepointRequest);
    EXPECT_EQ(core->pendingInterruptReason(), AvmCore::ScriptTimeout);
    // One call answers the safepoint request and then throws for the timeout that waited behind
    // it.
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->handleInterrupt(toplevel, true); });
    EXPECT_EQ(text(thrown), "Error #1502");
    EXPECT_EQ(core->interruptReason(), AvmCore::NotInterrupted);
    EXPECT_EQ(core->pendingInterruptReason(), AvmCore::NotInterrupted);
}

// Recurses until the core's stack check throws: the recursion ends only by that throw.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
int recurse(AvmCore* core, Toplevel* toplevel, int depth)
{
    // Makes each level take at least 256 bytes of stack; volatile keeps the array from being
    // optimised away.
    volatile char pad[256];
    pad[0] = char(depth);
    core->checkStackForToplevel(toplevel);
    // Using pad after the call keeps it from becoming a tail call, which would reuse the frame and
    // never reach the limit.
    return recurse(core, toplevel, depth + 1) + pad[0];
}
#pragma GCC diagnostic pop

TEST_F(CoreTest, StackOverflowBecomesAScriptError)
{
    Toplevel* toplevel = reinterpret_cast<Toplevel*>(core);
    // Its address marks the present depth. The stack grows downwards, so the limit lies 64 KB
    // below it, and with 256 bytes or more a level it is crossed within 256 levels.
    char here;
    // Allow about 64 KB more stack below this frame.
    uintptr_t limit = reinterpret_cast<uintptr_t>(&here) - 64 * 1024;
    core->setStackLimit(limit);
    EXPECT_EQ(core->stackLimit(), limit);
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { recurse(core, toplevel, 0); });
    EXPECT_EQ(text(thrown), "Error #1023");
    // The overflow is reported once, though many levels were active.
    EXPECT_EQ(core->stackOverflows, 1);

    // While an interrupt is pending the limit is not moved, only remembered.
    core->setInterrupt(AvmCore::ScriptTimeout);
    // The new limit can be read from minimumStackAddress, while stackLimit still answers the old
    // one.
    core->setStackLimit(0);
    EXPECT_EQ(core->stackLimit(), limit);
    EXPECT_EQ(core->minimumStackAddress(), 0u);
    core->clearInterrupt();
    // With the interrupt gone the limit takes effect again, and 0 lies below any address, so no
    // later check can fail.
    core->setStackLimit(0);
}

// An error class whose instances are plain objects that print their message.
class TestErrorClass : public ClassClosure {
public:
    explicit TestErrorClass(Traits* traits)
        : ClassClosure(nullptr)
        , m_traits(traits)
    {
    }
    // argv[0] is not counted in argc, so the arguments run from argv[1] to argv[argc]. This class
    // needs two: the message, which must be a string atom, and the error number. The new object
    // goes to the message's collector, prints the message and has the number as its primitive.
    Atom construct(int32_t argc, Atom* argv) override
    {
        arguments.assign(argv + 1, argv + 1 + argc);
        String* message = static_cast<String*>(atomPointer(argv[1]));
        return (new (grumel::collectorOf(message)) TestObject(m_traits, argv[2], message))->toAtom();
    }
    std::vector<Atom> arguments;

private:
    Traits* m_traits;
};

TEST_F(CoreTest, ErrorsAreThrownAsInstancesOfTheirClass)
{
    Traits errorTraits(interned("TypeError"), core->publicNamespace(), nullptr, BUILTIN_error);
    auto& typeError = *new (gc.get()) TestErrorClass(&errorTraits);
    RecordingDebugger debugger;
    // Attached for the sake of the full message text, which is what the check below compares.
    core->setDebugger(&debugger);
    core->setPassAllExceptionsToDebugger(false);
    Atom thrown = catchThrown(
        core, ExceptionFrame::CatchAll, [&] { core->throwErrorV(&typeError, 1034, str("\"x\""), str("Number")); });
    EXPECT_EQ(text(thrown), "Error #1034: Type Coercion failed: cannot convert \"x\" to Number.");
    // The constructor receives the finished message, not the pieces it was made from, and then the
    // number.
    ASSERT_EQ(typeError.arguments.size(), 2u);
    EXPECT_EQ(typeError.arguments[1], AvmCore::intToAtom(1034));
    EXPECT_TRUE(core->isOfType(thrown, &errorTraits));
    core->setDebugger(nullptr);
}

TEST_F(CoreTest, FrameQueriesForTheSampler)
{
    PoolObject pool(false, 0);
    MethodInfo outerMethod(&pool, interned("outer"), 0);
    MethodInfo innerMethod(&pool, interned("inner"), 0);
    MethodEnv outerEnv(&outerMethod, nullptr, nullptr);
    MethodEnv innerEnv(&innerMethod, nullptr, nullptr);
    MethodFrame outer;
    outer.envOrCodeContext = reinterpret_cast<uintptr_t>(&outerEnv);
    MethodFrame host;
    // The bit marks a frame that belongs to the host and has no method. It sits between two script
    // frames to show that both walks below pass over it and go on.
    host.envOrCodeContext = MethodFrame::kCodeContextBit;
    host.next = &outer;
    MethodFrame inner;
    inner.envOrCodeContext = reinterpret_cast<uintptr_t>(&innerEnv);
    inner.next = &host;
    core->setCurrentMethodFrame(&inner);

    MethodInfo* methods[2] = {};
    EXPECT_EQ(core->collectFrameMethods(methods, 2), 2);
    EXPECT_EQ(methods[0], &innerMethod);
    EXPECT_EQ(methods[1], &outerMethod);
    // An answer above the capacity tells the caller that the list was cut short; just the
    // innermost method was stored.
    EXPECT_EQ(core->collectFrameMethods(methods, 1), 2) << "capacity + 1 when more frames exist";
    EXPECT_EQ(AvmCore::methodNameOf(&innerMethod), interned("inner"));
    StringBuilder stack(core);
    core->dumpScriptStack(stack);
    EXPECT_EQ(std::string(stack.text()), "inner\nouter\n");
    // The frames are locals of this test, so the core must let go of them before they end.
    core->setCurrentMethodFrame(nullptr);

    EXPECT_FALSE(core->isSamplePending());
    core->requestSample();
    EXPECT_FALSE(core->isSamplePending()) << "no sampler attached";
    // The address stands for a sampler; the test needs a non-null one, because a sample is pending
    // only when requested with a sampler attached.
    core->attachTelemetrySampler(reinterpret_cast<TelemetrySampler*>(&host));
    EXPECT_FALSE(core->isSampleRequested()) << "attaching clears the request";
    core->requestSample();
    EXPECT_TRUE(core->isSamplePending());
    // Taking the sample uses up the request, so one request gives one sample.
    core->takePendingSample();
    EXPECT_FALSE(core->isSamplePending());
    core->attachTelemetrySampler(nullptr);
}

TEST_F(CoreTest, ThreadSlotStackCheckAndAbortGuard)
{
    // Without a toplevel in the thread's slot the check does nothing, even past the limit.
    char here;
    // The limit is put 4 KB above this frame, so any check made from here finds the stack already
    // past it.
    core->setStackLimit(reinterpret_cast<uintptr_t>(&here) + 4096);
    core->checkStackFromThread();
    Toplevel* toplevel = reinterpret_cast<Toplevel*>(core);
    AvmCore::setThreadToplevel(toplevel);
    Atom thrown = catchThrown(core, ExceptionFrame::CatchAll, [&] { core->checkStackFromThread(); });
    // The slot belongs to the thread and not to the core, so it is emptied at once, before the
    // checks and any later test.
    AvmCore::setThreadToplevel(nullptr);
    core->setStackLimit(0);
    EXPECT_EQ(text(thrown), "Error #1023");

    CallStackNode outer;
    core->setCallStackTop(&outer);
    {
        // The guard notes the current top when it is made. abortUnwind puts that node back, which
        // drops inner without popping it, as is needed when an unwind skips the normal exits.
        CallStackAbortGuard guard(core);
        CallStackNode inner;
        inner.next = &outer;
        core->setCallStackTop(&inner);
        guard.abortUnwind();
        EXPECT_EQ(core->callStackTop(), &outer);
    }
    // outer is a local, so the core must not go on pointing to it.
    core->setCallStackTop(nullptr);
}

} // namespace
} // namespace pondrak::testing
