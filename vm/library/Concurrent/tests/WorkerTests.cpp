// Workers with cores of their own: Mutex and Condition natives, values passed through shared
// properties, termination of workers blocked in a lock or a condition wait, and a worker whose
// code throws.

#include "vm/library/tests/LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/DomainMemory.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/library/Concurrent/IsolateBinding.h"
#include "vm/library/Concurrent/TransferRecords.h"
#include "vm/library/CoreLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace pondrak::test {
namespace {

// A core with the library's toplevel, entered on the calling thread.
struct World {
    // The builtin pool has to be there before the toplevel is made from it; a result with a value
    // means that loading it failed.
    World()
    {
        EXPECT_FALSE(entered.core->initBuiltinPool().has_value());
        toplevel = entered.core->initToplevel(BuiltinInitialization::None);
    }
    AvmCore* core() { return entered.core; }

    EnteredCore<TestLibraryCore> entered;
    // Not deleted here; usable only while the entered core lives.
    LibraryToplevel* toplevel { nullptr };
};

// Takes the traits from the pool of the toplevel's own core, which must be a LibraryAvmCore.
// Nothing checks that T fits classIndex, so the two have to be chosen together.
template <typename T> T* newInstance(Toplevel* toplevel, uint32_t classIndex)
{
    Traits* traits = static_cast<LibraryAvmCore*>(toplevel->core())->builtinPool()->instances[classIndex];
    void* memory = ScriptObject::allocInstance(toplevel->core()->gc(), traits, sizeof(T));
    return new (memory) T(traits, toplevel);
}

MutexObject* newMutex(Toplevel* toplevel)
{
    MutexObject* mutex = newInstance<MutexObject>(toplevel, corelib::classIndex_glimt_concurrent_Mutex);
    // The C++ constructor only sets up the instance; ctor is the script constructor, which has to
    // run before the mutex is used.
    mutex->ctor();
    return mutex;
}

ConditionObject* newCondition(Toplevel* toplevel, MutexObject* mutex)
{
    ConditionObject* condition = newInstance<ConditionObject>(toplevel, corelib::classIndex_glimt_concurrent_Condition);
    condition->ctor(mutex);
    return condition;
}

// The text of the error the call raised, or "" when it returned.
template <typename Call> std::string raised(AvmCore* core, Call call)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // A raise jumps straight back here and skips C++ destructors in between, so the call should
    // own nothing that needs one.
    if (setjmp(frame.jumpBuffer) == 0) {
        call();
        frame.endTry();
        return "";
    }
    frame.beginCatch();
    return exceptionText(core, core->pendingException()->atom);
}

String* text(AvmCore* core, const char* value)
{
    return core->newStringLatin1(value);
}

// A worker whose code is a C++ function run in a core of its own on the worker's thread.
class CoreIsolate : public Isolate {
public:
    using Isolate::Isolate;
    // Must be set before the thread is spawned: runWorker calls it unchecked on the worker's
    // thread.
    std::function<void(Toplevel*, CoreIsolate*)> body;

protected:
    void runWorker() override
    {
        // Made on the worker's own thread, since a World enters its core on the thread that
        // constructs it.
        World world;
        // Declared after the world, so it is destroyed first, while the core it refers to still
        // exists.
        IsolateCoreBinding binding(this, world.core());
        binding.toplevelReady();
        // WorkerBody is a plain function pointer, so the lambda captures nothing and the isolate
        // travels as the argument, cast back to the type it was passed as.
        runWorkerCode(
            this, world.toplevel,
            [](Toplevel* toplevel, void* self) {
                auto* isolate = static_cast<CoreIsolate*>(self);
                isolate->body(toplevel, isolate);
            },
            this);
    }
};

class CoreAggregate : public Aggregate {
protected:
    // Makes every isolate of this aggregate a CoreIsolate, which is what the static_casts in the
    // tests rely on.
    Isolate* createIsolate(int32_t id, int32_t parentId) override { return new CoreIsolate(id, parentId, this); }
};

// Polls for at least ten seconds (10000 sleeps of 1 ms), then checks one last time. The condition
// runs on the calling thread and may do work there, as the byte array test does.
template <typename Condition> bool eventually(Condition condition)
{
    for (int i = 0; i < 10000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The main isolate with its core on the test's thread, and workers beside it.
class CoreWorkers : public ::testing::Test {
protected:
    CoreWorkers()
        : aggregate(new CoreAggregate)
        , primordial(aggregate->newIsolate(nullptr))
        , binding(std::make_unique<IsolateCoreBinding>(primordial.get(), main.core()))
    {
        // The main isolate has no spawned thread to bring it into the starting state, and
        // toplevelReady moves only a starting isolate on to running.
        aggregate->setIsolateState(primordial.get(), IsolateState::Starting);
        binding->toplevelReady();
    }
    ~CoreWorkers() override
    {
        // Ending the binding takes this thread out of the aggregate's safepoints before it settles
        // down to wait. The abort request comes before the wait so that workers still blocked are
        // told to end.
        binding.reset();
        aggregate->requestAbort();
        aggregate->waitForIsolates();
    }
    // Sets the body before the thread exists, so the worker cannot read it half-written. The
    // returned reference lets a test look at the worker after its thread has ended.
    FixedHeapRef<Isolate> start(std::function<void(Toplevel*, CoreIsolate*)> body)
    {
        FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
        static_cast<CoreIsolate*>(worker.get())->body = std::move(body);
        EXPECT_TRUE(aggregate->spawnIsolateThread(worker.get()));
        return worker;
    }
    // The record is made in the main toplevel, so this belongs on the test's thread. It also works
    // before the worker is spawned, and the tests use it that way.
    void share(Isolate* worker, const char* key, Atom value)
    {
        setSharedProperty(main.toplevel, worker, text(main.core(), key), value);
    }

    // Declared first because the binding is initialised from its core, and so also destroyed last.
    World main;
    FixedHeapRef<Aggregate> aggregate;
    FixedHeapRef<Isolate> primordial;
    std::unique_ptr<IsolateCoreBinding> binding;
};

TEST_F(CoreWorkers, ConditionWaitsWithTimeouts)
{
    MutexObject* mutex = newMutex(main.toplevel);
    ConditionObject* condition = newCondition(main.toplevel, mutex);
    mutex->lock();
    mutex->lock();
    // A zero timeout makes one zero-length wait and reports the timeout; the mutex comes back
    // at its recursion count.
    EXPECT_TRUE(condition->wait(0));
    // Nobody notifies the condition, so this wait too can only end by its timeout, and true means
    // that it did.
    EXPECT_TRUE(condition->wait(1.5));
    // A wait has to give up both levels and take both back; a count of 1 here would make the
    // second unlock below fail.
    EXPECT_EQ(mutex->state()->recursionCount(), 2);
    EXPECT_EQ(condition->get_mutex(), mutex);
    mutex->unlock();
    mutex->unlock();
    EXPECT_FALSE(mutex->state()->isOwnedByCurrentThread());
}

TEST_F(CoreWorkers, ValuesCrossToAWorker)
{
    AvmCore* core = main.core();
    MutexObject* mutex = newMutex(main.toplevel);
    ConditionObject* condition = newCondition(main.toplevel, mutex);
    // The worker fills the plain fields and sets done last; the test reads them only after it has
    // seen done, so the atomic orders the two threads.
    struct Seen {
        std::atomic<bool> done { false };
        bool sameMutex { false };
        bool conditionHasItsMutex { false };
        int64_t integer { 0 };
        double number { 0 };
        bool boolean { false };
        std::string string;
        bool removedIsUndefined { false };
        bool missingIsUndefined { false };
    } seen;
    // Not made with start(), because the properties must be in place before the worker's thread
    // runs.
    FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
    share(worker.get(), "mutex", mutex->toAtom());
    share(worker.get(), "condition", condition->toAtom());
    share(worker.get(), "int", AvmCore::intToAtom(-42));
    share(worker.get(), "number", core->doubleToAtom(2.5));
    share(worker.get(), "bool", trueAtom);
    share(worker.get(), "string", text(core, "caf\xe9")->toAtom());
    share(worker.get(), "gone", trueAtom);
    // Undefined makes a null record, so the earlier true is gone and the key reads like one that
    // was never set.
    share(worker.get(), "gone", undefinedAtom);
    static_cast<CoreIsolate*>(worker.get())->body = [&](Toplevel* toplevel, CoreIsolate* self) {
        AvmCore* own = toplevel->core();
        // The key is a string of the worker's own core; the table compares its UTF-8 bytes, so it
        // finds what the main core stored.
        auto get = [&](const char* key) { return getSharedProperty(toplevel, self, own->newStringLatin1(key)); };
        Atom first = get("mutex");
        // The first read makes the worker's object for the mutex state and the second must find
        // that same object.
        seen.sameMutex = first == get("mutex");
        auto* received = static_cast<ConditionObject*>(atomToScriptObject(get("condition")));
        // The condition arrives on its own, yet its mutex must be the object the worker already
        // got under the other key.
        seen.conditionHasItsMutex = received->get_mutex()->toAtom() == first;
        seen.integer = atomGetIntptr(get("int"));
        seen.number = own->atomToNumber(get("number"));
        seen.boolean = get("bool") == trueAtom;
        seen.string = utf8(static_cast<String*>(atomPointer(get("string"))));
        seen.removedIsUndefined = get("gone") == undefinedAtom;
        seen.missingIsUndefined = get("never") == undefinedAtom;
        seen.done = true;
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
    ASSERT_TRUE(eventually([&] { return seen.done.load(); }));
    EXPECT_TRUE(seen.sameMutex);
    EXPECT_TRUE(seen.conditionHasItsMutex);
    EXPECT_EQ(seen.integer, -42);
    EXPECT_EQ(seen.number, 2.5);
    EXPECT_TRUE(seen.boolean);
    EXPECT_EQ(seen.string, "caf\xe9");
    EXPECT_TRUE(seen.removedIsUndefined);
    EXPECT_TRUE(seen.missingIsUndefined);
    // Waiting for the end also keeps the captured locals alive for as long as the body may run.
    EXPECT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
}

// Arrays, plain objects and null cross in AMF 3: equal values, a fresh copy at each read, a
// cycle kept as a cycle.
TEST_F(CoreWorkers, ArraysObjectsAndNullCrossAsCopies)
{
    AvmCore* core = main.core();
    Toplevel* toplevel = main.toplevel;
    // Property names are interned in the core that uses them, here the main one; the worker
    // interns its own below.
    auto name = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    auto newObject = [&] { return toplevel->builtinClass(BuiltinClassId::Object)->constructObject(); };
    ScriptObject* list = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array))->newArray(0);
    // One element of each simple kind: integer, string, double, boolean and null.
    const Atom elements[] = { AvmCore::intToAtom(-7), text(core, "two")->toAtom(), core->doubleToAtom(2.5), trueAtom,
        nullObjectAtom };
    for (uint32_t i = 0; i < 5; ++i)
        list->setUintProperty(i, elements[i]);
    ScriptObject* tree = newObject();
    ScriptObject* inner = newObject();
    inner->setAtomProperty(name("name"), text(core, "deep")->toAtom());
    inner->setAtomProperty(name("count"), AvmCore::intToAtom(3));
    tree->setAtomProperty(name("inner"), inner->toAtom());
    ScriptObject* ring = newObject();
    // The object holds itself, so a copy that followed members without remembering what it had met
    // would never finish.
    ring->setAtomProperty(name("self"), ring->toAtom());

    struct Seen {
        std::atomic<bool> done { false };
        std::string list;
        std::string inner;
        bool freshCopies { false };
        bool cycleKept { false };
        bool nullArrives { false };
    } seen;
    FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
    share(worker.get(), "list", list->toAtom());
    share(worker.get(), "tree", tree->toAtom());
    share(worker.get(), "ring", ring->toAtom());
    share(worker.get(), "null", nullObjectAtom);
    static_cast<CoreIsolate*>(worker.get())->body = [&](Toplevel* own, CoreIsolate* self) {
        AvmCore* ownCore = own->core();
        auto get = [&](const char* key) { return getSharedProperty(own, self, ownCore->newStringLatin1(key)); };
        auto member = [&](Atom object, const char* key) {
            return atomToScriptObject(object)->getAtomProperty(ownCore->internStringLatin1(key)->toAtom());
        };
        auto show = [&](Atom value) { return utf8(ownCore->atomToString(value)); };
        Atom copy = get("list");
        auto* array = dynamic_cast<ArrayObject*>(atomToScriptObject(copy));
        // Returning without setting done makes the test fail at its wait instead of crashing the
        // worker on a null pointer.
        if (!array)
            return;
        // The length comes first and then each element after a bar, which gives
        // "5|-7|two|2.5|true|null" for the list above.
        seen.list = std::to_string(array->get_length());
        for (uint32_t i = 0; i < 5; ++i)
            seen.list += "|" + show(array->getUintProperty(i));
        Atom readTree = get("tree");
        Atom readInner = member(readTree, "inner");
        seen.inner = show(member(readInner, "name")) + "/" + show(member(readInner, "count"));
        // Unlike a mutex, an object is read anew each time, so two reads give different atoms.
        seen.freshCopies = readTree != get("tree");
        Atom readRing = get("ring");
        // Both sides come from one read; a second get would be another copy with a ring of its
        // own.
        seen.cycleKept = member(readRing, "self") == readRing;
        seen.nullArrives = get("null") == nullObjectAtom;
        seen.done = true;
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
    ASSERT_TRUE(eventually([&] { return seen.done.load(); }));
    EXPECT_EQ(seen.list, "5|-7|two|2.5|true|null");
    EXPECT_EQ(seen.inner, "deep/3");
    EXPECT_TRUE(seen.freshCopies);
    EXPECT_TRUE(seen.cycleKept);
    EXPECT_TRUE(seen.nullArrives);
    EXPECT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
}

// A worker blocked in Mutex.lock or Condition.wait is terminated: its wait ends with the
// termination error, which only unwinds, and every lock it held is free once its core is gone.
TEST_F(CoreWorkers, TerminationWakesBlockedWorkersAndLeavesNoLockHeld)
{
    Toplevel* toplevel = main.toplevel;
    enum Kind { Lock, Wait };
    for (Kind kind : { Lock, Wait }) {
        SCOPED_TRACE(kind == Lock ? "lock" : "wait");
        MutexObject* held = newMutex(toplevel);
        MutexObject* busy = newMutex(toplevel);
        ConditionObject* condition = newCondition(toplevel, busy);
        // Held by the main isolate before the worker starts, so in the lock round the worker is
        // bound to block on it.
        busy->lock();
        std::atomic<bool> blocked { false };
        std::atomic<bool> returned { false };
        FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
        share(worker.get(), "held", held->toAtom());
        share(worker.get(), "busy", busy->toAtom());
        share(worker.get(), "condition", condition->toAtom());
        static_cast<CoreIsolate*>(worker.get())->body = [&, kind](Toplevel* own, CoreIsolate* self) {
            auto get = [&](const char* key) {
                return atomToScriptObject(getSharedProperty(own, self, own->core()->newStringLatin1(key)));
            };
            auto* heldHere = static_cast<MutexObject*>(get("held"));
            heldHere->lock();
            // Locked twice, so that the end of the worker must give back every level and not just
            // one.
            heldHere->lock();
            // Says only that the worker is about to block; the test sees the blocking itself
            // through the wait queue.
            blocked = true;
            if (kind == Lock) {
                static_cast<MutexObject*>(get("busy"))->lock();
            } else {
                auto* conditionHere = static_cast<ConditionObject*>(get("condition"));
                conditionHere->get_mutex()->lock();
                conditionHere->wait(-1);
            }
            // Must never run: the termination error leaves the blocking call by unwinding past
            // this line.
            returned = true;
        };
        ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
        ASSERT_TRUE(eventually([&] { return blocked.load(); }));
        // In the wait round the worker needs the condition's mutex before it can wait, so the main
        // isolate lets go of it.
        if (kind == Wait)
            busy->unlock();
        // A blocked lock queues on the mutex and a blocked wait on the condition, so the round
        // decides which queue to watch.
        WaitQueue& queue = kind == Lock ? busy->state()->lockQueue() : condition->state()->waiters();
        ASSERT_TRUE(eventually([&] { return queue.hasWaiters(); }));
        // Shows that the worker really owns the mutex, so that getting it later proves a release.
        EXPECT_FALSE(held->tryLock());
        EXPECT_TRUE(requestWorkerExit(toplevel, worker->id()));
        // This state can show before the worker's locks are free, because runWorker destroys the
        // binding ahead of the core; that is why the lock is polled for below.
        ASSERT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
        EXPECT_FALSE(returned.load());
        // Termination is not kept as an error, unlike an exception that escapes the worker's code.
        EXPECT_EQ(worker->uncaughtError(), "");
        // The worker's core goes with its thread, and its Mutex objects release their levels.
        ASSERT_TRUE(eventually([&] { return held->tryLock(); }));
        held->unlock();
        if (kind == Lock)
            busy->unlock();
        // In the lock round the worker must not have got the mutex after all, and in the wait
        // round it must not have kept it.
        EXPECT_TRUE(busy->tryLock());
        busy->unlock();
    }
}

// A shareable byte array sent to a worker and grown there: the growth runs while the main
// isolate stands at a safepoint (reached through its core's interrupt check), and the main
// isolate then sees the new length and bytes, its domain memory window moved with them.
TEST_F(CoreWorkers, ASharedByteArrayGrownByAWorkerIsSeenByTheSender)
{
    AvmCore* core = main.core();
    Traits* traits = static_cast<LibraryAvmCore*>(core)->builtinPool()->instances[corelib::classIndex_glimt_utils_ByteArray];
    ByteArrayObject* bytes = ByteArrayObject::create(traits, main.toplevel);
    bytes->set_length(1024);
    bytes->set_shareable(true);
    DomainMemory memory;
    // Installs the array as domain memory, so that the test can see the window follow the array
    // when the worker grows it.
    ASSERT_TRUE(memory.install(bytes));
    std::atomic<bool> done { false };
    FixedHeapRef<Isolate> worker = aggregate->newIsolate(primordial.get());
    share(worker.get(), "bytes", bytes->toAtom());
    static_cast<CoreIsolate*>(worker.get())->body = [&](Toplevel* toplevel, CoreIsolate* self) {
        Atom value = getSharedProperty(toplevel, self, toplevel->core()->newStringLatin1("bytes"));
        auto* received = static_cast<ByteArrayObject*>(atomToScriptObject(value));
        // Grows the array from 1024 to 65536 bytes, which needs the main isolate to reach a
        // safepoint.
        received->set_length(1u << 16);
        // Index 60000 lies past the old 1024 bytes and inside the new 65536, so the write is valid
        // only after the growth.
        received->store().data()[60000] = 9;
        done = true;
    };
    ASSERT_TRUE(aggregate->spawnIsolateThread(worker.get()));
    // The main isolate's script code: an interrupt check between steps.
    ASSERT_TRUE(eventually([&] {
        // Without this the worker's growth would wait for a main isolate that only sleeps and
        // polls, and done would not be set.
        if (core->interruptReason() == AvmCore::SafepointRequest)
            core->handleInterrupt(main.toplevel, true);
        return done.load();
    }));
    EXPECT_EQ(bytes->get_length(), 1u << 16);
    EXPECT_EQ(bytes->store().data()[60000], 9);
    // Growth may move the bytes, so the window must have the new base as well as the new size.
    EXPECT_EQ(memory.base(), bytes->store().data());
    EXPECT_EQ(memory.size(), 1u << 16);
    EXPECT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
}

TEST_F(CoreWorkers, AWorkerThatThrowsEndsInItsExceptionStateWithTheErrorKept)
{
    FixedHeapRef<Isolate> worker = start([](Toplevel* toplevel, CoreIsolate*) {
        toplevel->throwRangeError(kInvalidRangeError);
    });
    // The error escapes the body, so runWorkerCode ends the isolate in its exception state and
    // keeps the text read below.
    ASSERT_TRUE(eventually([&] { return worker->state() == IsolateState::Exception; }));
    EXPECT_NE(worker->uncaughtError().find("1506"), std::string::npos) << worker->uncaughtError();
    // The main isolate goes on.
    EXPECT_EQ(primordial->state(), IsolateState::Running);
    MutexObject* mutex = newMutex(main.toplevel);
    mutex->lock();
    mutex->unlock();
}

TEST_F(CoreWorkers, AWorkerThatTerminatesItselfGetsTheTerminationErrorAtOnce)
{
    std::atomic<bool> after { false };
    std::string error;
    FixedHeapRef<Isolate> worker = start([&](Toplevel* toplevel, CoreIsolate* self) {
        // The frame in raised catches even the termination error, which lets the body go on and
        // record what it got.
        error = raised(toplevel->core(), [&] { requestWorkerExit(toplevel, self->id()); });
        after = true;
    });
    ASSERT_TRUE(eventually([&] { return after.load(); }));
    EXPECT_NE(error.find("#1513"), std::string::npos) << error;
    // Catching the error does not call the termination off; the isolate still ends as terminated.
    EXPECT_TRUE(eventually([&] { return worker->state() == IsolateState::Terminated; }));
    // Terminating the main isolate's own worker that never started is refused.
    FixedHeapRef<Isolate> idle = aggregate->newIsolate(primordial.get());
    // No thread was spawned for this one, so there is no running isolate to tell and its state
    // stays as it was.
    EXPECT_FALSE(requestWorkerExit(main.toplevel, idle->id()));
    EXPECT_EQ(idle->state(), IsolateState::New);
}

} // namespace
} // namespace pondrak::test
