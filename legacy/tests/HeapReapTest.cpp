// The reap of the zero-count table: objects nothing counts are freed at the safe point, those that a
// stack, a running native, a queued call, a watch, a timer, a clip or a shared object holds are not,
// and teardown frees what is left.
#include "LegacyTestPlayer.h"

#include "legacy/natives/ArrayNatives.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/IntervalMgr.h"
#include "legacy/runtime/LegacySharedObject.h"

#include <gtest/gtest.h>

using namespace legacytest;

namespace {

// Whether the object a handle was taken of still lives.
bool alive(ScriptObjectHandle* handle)
{
    return handle->referent() != nullptr;
}

struct LegacyHeapReap : ::testing::Test {
    // A new object or Array and its handle, so that a test can tell whether it was freed.
    ScriptObjectHandle* tracked(ScriptObject** out = nullptr, bool array = false)
    {
        ScriptObject* object = array ? player.newScriptArray(0) : player.newScriptObject(0);
        if (out)
            *out = object;
        return object->getHandle();
    }

    TestPlayer player { 10 };
};

// A new object nothing holds goes at the reap, and so do the objects only it held, in the same
// reap; the heap's list forgets them.
TEST_F(LegacyHeapReap, ObjectsNothingCountsAreFreedWithWhatOnlyTheyHeld)
{
    player.global();
    player.reapZeroCount();
    size_t before = player.heapObjectCount();
    ScriptObject* outer = nullptr;
    ScriptObject* inner = nullptr;
    ScriptObjectHandle* outerHandle = tracked(&outer, true);
    ScriptObjectHandle* innerHandle = tracked(&inner);
    outer->pushElement(player.object(inner), 0);
    inner->setVariableByName("x", player.number(1), 0);
    EXPECT_EQ(player.heapObjectCount(), before + 2);

    EXPECT_EQ(player.reapZeroCount(), 2u);
    EXPECT_FALSE(alive(outerHandle));
    EXPECT_FALSE(alive(innerHandle));
    EXPECT_EQ(player.heapObjectCount(), before);
    EXPECT_EQ(player.zeroCountSize(), 0u);
}

// The Array concat makes holds every object it took from its sources, counted once: the objects outlive
// the sources' reap while it holds them, and go with it at the next one.
TEST_F(LegacyHeapReap, AConcatsArrayHoldsTheObjectsItTook)
{
    player.global();
    player.reapZeroCount();
    ScriptObject* first = nullptr;
    ScriptObject* second = nullptr;
    ScriptObject* member = nullptr;
    ScriptObject* other = nullptr;
    ScriptObjectHandle* firstHandle = tracked(&first, true);
    ScriptObjectHandle* secondHandle = tracked(&second, true);
    ScriptObjectHandle* memberHandle = tracked(&member);
    ScriptObjectHandle* otherHandle = tracked(&other);
    first->pushElement(player.object(member), 0);
    first->pushElement(player.number(1), 0);
    second->pushElement(player.string("s"), 0);
    second->pushElement(player.object(other), 0);
    second->pushElement(player.object(member), 0);
    first->addRef();
    second->addRef();
    ScriptAtom made = player.invoke(arrayNative, kArrayConcat, player.object(first), { player.object(second) });
    ScriptObject* result = made.getObject();
    ASSERT_NE(result, nullptr);
    ScriptObjectHandle* resultHandle = result->getHandle();
    result->addRef();
    first->release();
    second->release();

    player.reapZeroCount();
    EXPECT_FALSE(alive(firstHandle));
    EXPECT_FALSE(alive(secondHandle));
    ASSERT_TRUE(alive(memberHandle));
    ASSERT_TRUE(alive(otherHandle));
    ASSERT_EQ(result->getLength(), 5);
    ScriptAtom element;
    const ScriptObject* expected[] = { member, nullptr, nullptr, other, member };
    for (int32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(result->getElement(i, &element)) << i;
        EXPECT_EQ(element.getObject(), expected[i]) << i;
    }

    result->release();
    player.reapZeroCount();
    EXPECT_FALSE(alive(resultHandle));
    EXPECT_FALSE(alive(memberHandle));
    EXPECT_FALSE(alive(otherHandle));
}

// An Array whose slots the bulk appends made of numbers alone is freed without a read of its slots.
// Each way a later store gives one of them an object (or an entry an info record) must still have the
// Array let go of it when it goes: the object then goes in the same reap.
TEST_F(LegacyHeapReap, AnArrayOfNumbersLetsGoOfTheObjectsItWasGivenSince)
{
    using Store = void (*)(TestPlayer& player, ScriptObject* array, ScriptObject* object);
    struct Case {
        const char* name;
        Store store;
    };
    const Case cases[] = {
        { "setElement", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) { a->setElement(1, p.object(o)); } },
        { "setVariable", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) { a->setVariable(p.rep("2"), p.object(o), 0); } },
        { "push", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) { p.invoke(arrayNative, kArrayPush, p.object(a), { p.object(o) }); } },
        { "splice", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) {
             p.invoke(arrayNative, kArraySplice, p.object(a), { p.number(1), p.number(1), p.object(o) });
         } },
        { "unshift", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) { p.invoke(arrayNative, kArrayUnshift, p.object(a), { p.object(o) }); } },
        { "entry found", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) { a->findVariableByName("0")->value.set(p.object(o)); } },
        { "entry walked", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) {
             ScriptVariableIterator walk(a, ScriptVariableIterator::Direction::Forward);
             while (ScriptVariable* entry = walk.next()) {
                 if (entry->getName() == p.rep("1"))
                     entry->value.set(p.object(o));
             }
         } },
        { "flagged entry", [](TestPlayer& p, ScriptObject* a, ScriptObject* o) {
             ScriptVariable* entry = a->findVariableByName("2");
             entry->addFlags(kVarLocal);
             entry->value.set(p.object(o));
         } },
    };
    player.global();
    player.reapZeroCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both made by the bulk appends: the pushes of numbers, and the concat of them.
        ScriptObject* numbers = player.newScriptArray(0);
        player.invoke(arrayNative, kArrayPush, player.object(numbers), { player.number(1), player.number(2), player.number(3) });
        ScriptObject* array = player.invoke(arrayNative, kArrayConcat, player.object(numbers), { player.object(numbers) }).getObject();
        ASSERT_NE(array, nullptr);
        numbers->addRef();
        array->addRef();
        for (ScriptObject* made : { array, numbers }) {
            ScriptObject* object = nullptr;
            ScriptObjectHandle* objectHandle = tracked(&object);
            ScriptObjectHandle* arrayHandle = made->getHandle();
            c.store(player, made, object);
            player.reapZeroCount();
            ASSERT_TRUE(alive(objectHandle));

            made->release();
            player.reapZeroCount();
            EXPECT_FALSE(alive(arrayHandle));
            EXPECT_FALSE(alive(objectHandle));
        }
    }
}

// An object that was held and let go of goes at the next reap; one still held stays, and the held
// one's count leaving zero takes it out of the table.
TEST_F(LegacyHeapReap, AnObjectLetGoOfGoesAtTheNextReap)
{
    ScriptObject* holder = player.global();
    ScriptObject* kept = nullptr;
    ScriptObject* dropped = nullptr;
    ScriptObjectHandle* keptHandle = tracked(&kept, true);
    ScriptObjectHandle* droppedHandle = tracked(&dropped, true);
    holder->setVariableByName("kept", player.object(kept), 0);
    holder->setVariableByName("dropped", player.object(dropped), 0);
    player.reapZeroCount();
    EXPECT_TRUE(alive(keptHandle));
    EXPECT_TRUE(alive(droppedHandle));

    holder->setVariableByName("dropped", player.number(0), 0);
    player.reapZeroCount();
    EXPECT_TRUE(alive(keptHandle));
    EXPECT_FALSE(alive(droppedHandle));
    EXPECT_EQ(player.zeroCountSize(), 0u);
}

// Content older than version 9 enters a new object in the table only once a count it gained drops
// to zero again.
TEST_F(LegacyHeapReap, OlderContentsNewObjectsWaitForTheirFirstRelease)
{
    player.setContentVersion(8);
    ScriptObject* object = nullptr;
    ScriptObjectHandle* handle = tracked(&object);
    player.reapZeroCount();
    EXPECT_TRUE(alive(handle));

    player.global()->setVariableByName("o", player.object(object), 0);
    player.global()->deleteVariable(player.rep("o"));
    player.reapZeroCount();
    EXPECT_FALSE(alive(handle));
}

// Values on the four stacks are not counted: an object there stays until it leaves the stack, and
// waits in the table meanwhile.
TEST_F(LegacyHeapReap, AStackValueKeepsItsObject)
{
    ScriptObject* object = nullptr;
    ScriptObjectHandle* handle = tracked(&object, true);
    player.operandStack().push(player.object(object));
    EXPECT_EQ(player.reapZeroCount(), 0u);
    EXPECT_TRUE(alive(handle));
    EXPECT_EQ(player.zeroCountSize(), 1u);

    player.operandStack().pop();
    player.reapZeroCount();
    EXPECT_FALSE(alive(handle));
}

ScriptObjectHandle* g_madeInNative = nullptr;
size_t g_freedInNative = 0;

// A native holding a new object only in a plain local asks for a reap.
void reapInsideNative(NativeCallInfo& call)
{
    ScriptObject* local = call.player->newScriptArray(0);
    g_madeInNative = local->getHandle();
    g_freedInNative = call.player->reapZeroCount();
    ScriptAtom value;
    value.initInt(local->getLength(), call.player);
    call.result = value;
}

// No reap runs while a native runs: its plain locals and arguments stay valid; the reap after the
// call frees what it left.
TEST_F(LegacyHeapReap, NoReapRunsInsideANativeCall)
{
    ScriptObject* argument = nullptr;
    ScriptObjectHandle* argumentHandle = tracked(&argument);
    g_freedInNative = 1;
    ScriptObject* native = player.newNativeFunction(reapInsideNative, 0);
    player.global()->setVariableByName("native", player.object(native), 0);
    ScriptAtom result = player.callFunction(native, nullptr, { player.object(argument) });
    EXPECT_EQ(g_freedInNative, 0u);
    EXPECT_EQ(result.getNumber(), 0);
    EXPECT_TRUE(alive(g_madeInNative));
    EXPECT_TRUE(alive(argumentHandle));

    player.reapZeroCount();
    EXPECT_FALSE(alive(g_madeInNative));
    EXPECT_FALSE(alive(argumentHandle));
}

// A queued call keeps its function and its this until the queue is emptied.
TEST_F(LegacyHeapReap, AQueuedCallKeepsItsFunctionAndThis)
{
    ScriptObject* self = nullptr;
    ScriptObjectHandle* selfHandle = tracked(&self);
    ScriptObject* function = player.newScriptFunction();
    ScriptObjectHandle* functionHandle = function->getHandle();
    ASSERT_TRUE(player.callMethod(self, nullptr, ScriptAtom(), 0, false, function));
    ASSERT_EQ(player.actionQueue().size(), 1u);
    player.reapZeroCount();
    EXPECT_TRUE(alive(selfHandle));
    EXPECT_TRUE(alive(functionHandle));

    player.endScriptCall();
    player.reapZeroCount();
    EXPECT_FALSE(alive(selfHandle));
    EXPECT_FALSE(alive(functionHandle));
}

// A watch counts its callback and its user data; unwatching lets them go.
TEST_F(LegacyHeapReap, AWatchKeepsItsCallbackAndUserData)
{
    ScriptObject* watched = player.newScriptObject(0);
    player.global()->setVariableByName("watched", player.object(watched), 0);
    ScriptObject* callback = player.newScriptFunction();
    ScriptObjectHandle* callbackHandle = callback->getHandle();
    ScriptObject* userData = nullptr;
    ScriptObjectHandle* userDataHandle = tracked(&userData, true);
    ASSERT_TRUE(watched->watch(player.rep("x"), player.object(callback), player.object(userData), CaseRule::Sensitive));
    player.reapZeroCount();
    EXPECT_TRUE(alive(callbackHandle));
    EXPECT_TRUE(alive(userDataHandle));

    ASSERT_TRUE(watched->unwatch(player.rep("x")));
    player.reapZeroCount();
    EXPECT_FALSE(alive(callbackHandle));
    EXPECT_FALSE(alive(userDataHandle));
}

class StillClock : public TimerClock {
public:
    double now() const override { return time; }
    double frameInterval() const override { return 100; }
    double nextFrameTime() const override { return time + 100; }
    double time { 1000 };
};

int g_ticks = 0;

void tick(NativeCallInfo&)
{
    ++g_ticks;
}

// A timer keeps the object whose method it calls, and the arguments it passes, until it is
// cleared.
TEST_F(LegacyHeapReap, ATimerKeepsItsTargetAndArguments)
{
    StillClock clock;
    IntervalMgr manager(&player, &clock);
    g_ticks = 0;
    ScriptObject* target = nullptr;
    ScriptObjectHandle* targetHandle = tracked(&target);
    target->setVariableByName("tick", player.object(player.newNativeFunction(tick, 0)), 0);
    ScriptObject* argument = nullptr;
    ScriptObjectHandle* argumentHandle = tracked(&argument, true);
    ScriptAtom args[4] = { player.object(target), player.string("tick"), player.number(100), player.object(argument) };
    NativeCallInfo start { &player, nullptr, 4, args, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    manager.native(start, 0, 0);
    double id = start.result.getNumber();
    ASSERT_GT(id, 0);
    player.reapZeroCount();
    EXPECT_TRUE(alive(targetHandle));
    EXPECT_TRUE(alive(argumentHandle));
    clock.time += 100;
    manager.fireAll();
    EXPECT_EQ(g_ticks, 1);

    manager.clearInterval(id, 0);
    manager.fireAll();
    ASSERT_EQ(manager.count(), 0u);
    player.reapZeroCount();
    EXPECT_FALSE(alive(targetHandle));
    EXPECT_FALSE(alive(argumentHandle));
}

// A clip's object belongs to its timeline and is never reaped; what its variables hold stays with
// it.
TEST_F(LegacyHeapReap, AClipsMembersStayWithTheClip)
{
    TestClip* root = player.addLevel(0);
    ScriptObject* clip = player.timelineObject(root);
    ScriptObject* member = nullptr;
    ScriptObjectHandle* memberHandle = tracked(&member, true);
    clip->setVariableByName("list", player.object(member), 0);
    player.reapZeroCount();
    EXPECT_EQ(root->legacyObject, clip);
    EXPECT_FALSE(clip->isCleared());
    EXPECT_TRUE(alive(memberHandle));
    EXPECT_EQ(player.member(clip, "list").getObject(), member);
}

// Objects with native data are left to teardown (native records point at them): a Number
// wrapper, or a plain object that got a record, outlives the reap.
TEST_F(LegacyHeapReap, ObjectsWithNativeDataStayUntilTeardown)
{
    ScriptObject* object = nullptr;
    ScriptObjectHandle* handle = tracked(&object);
    static int record = 0;
    object->setNativeData(&record);
    ScriptObject* native = player.newNativeFunction(tick, 0);
    ScriptObjectHandle* nativeHandle = native->getHandle();
    player.reapZeroCount();
    EXPECT_TRUE(alive(handle));
    EXPECT_TRUE(alive(nativeHandle));
}

// Cycles stay until teardown, which frees them with everything else.
TEST_F(LegacyHeapReap, CyclesStayUntilTeardown)
{
    ScriptObject* first = nullptr;
    ScriptObject* second = nullptr;
    ScriptObjectHandle* firstHandle = tracked(&first, true);
    ScriptObjectHandle* secondHandle = tracked(&second, true);
    first->pushElement(player.object(second), 0);
    second->pushElement(player.object(first), 0);
    player.reapZeroCount();
    EXPECT_TRUE(alive(firstHandle));
    EXPECT_TRUE(alive(secondHandle));
}

// A local shared object lives in the host's list of live objects: the reap leaves it, its data and
// what the data holds, so a later getLocal finds them and a flush writes them.
class MemorySharedObjects : public SharedObjectHost {
public:
    class Store : public SharedObjectStore {
    public:
        explicit Store(SharedObjectData& data)
            : m_data(data)
        {
        }
        bool isPersistent() const override { return true; }
        void load() override { }
        bool flush() override
        {
            records.clear();
            return m_data.encodeRecords(records);
        }
        size_t size() override { return records.size(); }
        bool clear() override { return true; }
        std::vector<uint8_t> records;

    private:
        SharedObjectData& m_data;
    };

    SharedObjectData* findLocal(const std::string& name, const std::optional<std::string>&, bool) override
    {
        return name == m_name ? m_live : nullptr;
    }
    bool mayShareRemotely() const override { return false; }
    bool isSecureContent() const override { return false; }
    std::unique_ptr<SharedObjectStore> openLocal(
        SharedObjectData& data, const std::string& name, const std::optional<std::string>&, bool) override
    {
        m_name = name;
        m_live = &data;
        auto store = std::make_unique<Store>(data);
        lastStore = store.get();
        return store;
    }
    Store* lastStore { nullptr };

private:
    std::string m_name;
    SharedObjectData* m_live { nullptr };
};

TEST_F(LegacyHeapReap, ALocalSharedObjectKeepsItsData)
{
    MemorySharedObjects host;
    player.setSharedObjectHost(&host);
    ScriptObject* peer = player.newScriptObject(0);
    ScriptAtom null;
    null.setNull();
    ASSERT_TRUE(player.invoke(sharedObjectNatives, 204, ScriptAtom(), { player.object(peer), player.string("lab"), null })
                    .isTrue());
    ScriptObject* data = sharedObjectDataOf(*peer);
    ASSERT_NE(data, nullptr);
    ScriptObject* list = nullptr;
    ScriptObjectHandle* listHandle = tracked(&list, true);
    list->pushElement(player.number(7), 0);
    data->setVariableByName("list", player.object(list), 0);
    player.reapZeroCount();

    EXPECT_TRUE(alive(listHandle));
    EXPECT_EQ(player.invoke(sharedObjectNatives, 202, ScriptAtom(), { player.string("lab"), null }).getObject(), peer);
    EXPECT_EQ(sharedObjectDataOf(*peer), data);
    EXPECT_TRUE(player.invoke(sharedObjectNatives, 2, player.object(peer)).isTrue());
    EXPECT_FALSE(host.lastStore->records.empty());
    player.setSharedObjectHost(nullptr);
}

} // namespace
