// The errors of the Mutex and Condition natives, with their classes and numbers.

#include "vm/library/tests/NativesFixture.h"

#include "vm/core/ErrorCodes.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"

#include <gtest/gtest.h>

namespace pondrak::testing {
namespace {

// Calls the natives directly on objects made over bare traits, without any script code.
class MutexNatives : public NativesTest {
protected:
    // Allocates the instance in the core's heap and constructs it in place. The count is raised by
    // hand because only a C++ local points to the object.
    template <typename T> T* make(Traits* traits)
    {
        void* memory = ScriptObject::allocInstance(core->gc(), traits, sizeof(T));
        T* made = new (memory) T(traits, toplevel.get());
        made->incrementRef();
        return made;
    }
    // Searching backwards from position 0 can match only at the start, so the message must begin
    // with the number; the class is compared by its id.
    void expectError(const RaisedError& error, BuiltinClassId classId, int32_t number, const char* what)
    {
        EXPECT_TRUE(error.raised) << what;
        EXPECT_EQ(error.classId, int32_t(classId)) << what;
        EXPECT_EQ(error.message.rfind("Error #" + std::to_string(number), 0), 0u) << what << ": " << error.message;
    }

    Traits mutexTraits { nullptr, nullptr, nullptr, BUILTIN_none };
    Traits conditionTraits { nullptr, nullptr, nullptr, BUILTIN_none };
};

// The mutex starts out unlocked, so each call in the table comes from a thread that does not own
// it.
TEST_F(MutexNatives, CallersThatDoNotOwnTheMutexAreRefused)
{
    auto* mutex = make<MutexObject>(&mutexTraits);
    mutex->ctor();
    auto* condition = make<ConditionObject>(&conditionTraits);
    condition->ctor(mutex);
    struct Case {
        const char* what;
        void (*call)(MutexObject*, ConditionObject*);
        BuiltinClassId classId;
        int32_t number;
    };
    // The lambdas capture nothing and so convert to plain function pointers. A timeout of -1
    // passes the timeout check and fails on the owner, while -5 is already refused as an argument.
    const Case cases[] = {
        { "unlock", [](MutexObject* m, ConditionObject*) { m->unlock(); }, BuiltinClassId::IllegalOperationError,
            kUnlockWithoutLockError },
        { "wait", [](MutexObject*, ConditionObject* c) { c->wait(-1); }, BuiltinClassId::IllegalOperationError,
            kConditionWaitWithoutLockError },
        { "notify", [](MutexObject*, ConditionObject* c) { c->notify(); }, BuiltinClassId::IllegalOperationError,
            kConditionNotifyWithoutLockError },
        { "notifyAll", [](MutexObject*, ConditionObject* c) { c->notifyAll(); },
            BuiltinClassId::IllegalOperationError, kConditionNotifyAllWithoutLockError },
        // The timeout is checked before the owner.
        { "wait(-5)", [](MutexObject*, ConditionObject* c) { c->wait(-5); }, BuiltinClassId::ArgumentError,
            kConditionTimeoutError },
    };
    // All cases share one mutex and one condition; a refused call must leave the mutex unowned, or
    // the next case would not raise.
    for (const Case& c : cases)
        expectError(raised([&] { c.call(mutex, condition); }), c.classId, c.number, c.what);

    // A condition cannot be made without a mutex.
    auto* orphan = make<ConditionObject>(&conditionTraits);
    expectError(raised([&] { orphan->ctor(nullptr); }), BuiltinClassId::TypeError, kNullParameterError, "ctor");

    // Locked twice: free only after the second unlock.
    mutex->lock();
    // The levels go 1, 2, then 1 after the first unlock and 0 after the second.
    mutex->lock();
    EXPECT_FALSE(raised([&] { mutex->unlock(); }).raised);
    EXPECT_TRUE(mutex->state()->isOwnedByCurrentThread());
    // The same call was refused above; the one level still held is enough for it to pass.
    EXPECT_FALSE(raised([&] { condition->notifyAll(); }).raised);
    EXPECT_FALSE(raised([&] { mutex->unlock(); }).raised);
    EXPECT_FALSE(mutex->state()->isOwnedByCurrentThread());
}

} // namespace
} // namespace pondrak::testing
