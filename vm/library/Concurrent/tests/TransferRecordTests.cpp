// What each kind of value becomes on its way to another worker and back.

#include "vm/library/tests/NativesFixture.h"

#include "vm/core/ErrorCodes.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/library/Concurrent/TransferRecords.h"

#include <gtest/gtest.h>

#include <memory>

namespace pondrak::testing {
namespace {

class TransferRecords : public NativesTest {
protected:
    // Sends and receives in one toplevel. The record is freed on return, so the value must not
    // depend on it; for undefined the pointer is null and both halves have to cope with that.
    Atom roundTrip(Atom value)
    {
        std::unique_ptr<ScriptTransferRecord> record(makeTransferRecord(toplevel.get(), value));
        return materializeTransferRecord(toplevel.get(), record.get());
    }
    Traits mutexTraits { nullptr, nullptr, nullptr, BUILTIN_none };
};

// Stands in for the AMF 3 serialisation: it carries null as one byte and counts the reads.
struct NullSerializer : ValueSerializer {
    // Keeps only the low byte of the atom, which is enough for the null object this test sends but
    // not for atoms in general.
    void write(Toplevel*, Atom value, std::vector<uint8_t>& bytes) override { bytes.push_back(uint8_t(value)); }
    Atom read(Toplevel*, const uint8_t* bytes, size_t length) override
    {
        ++reads;
        return length == 1 ? Atom(bytes[0]) : undefinedAtom;
    }
    int reads { 0 };
};

TEST_F(TransferRecords, PrimitivesComeBackAsTheSameValues)
{
    EXPECT_EQ(makeTransferRecord(toplevel.get(), undefinedAtom), nullptr);
    EXPECT_EQ(roundTrip(undefinedAtom), undefinedAtom);
    EXPECT_EQ(roundTrip(AvmCore::intToAtom(-7)), AvmCore::intToAtom(-7));
    // Compared as numbers, not as atoms; 0.25 has an exact binary form, so plain equality holds.
    EXPECT_EQ(core->atomToNumber(roundTrip(core->doubleToAtom(0.25))), 0.25);
    EXPECT_EQ(roundTrip(trueAtom), trueAtom);
    EXPECT_EQ(roundTrip(falseAtom), falseAtom);
    Atom text = core->newStringLatin1("workers")->toAtom();
    Atom copy = roundTrip(text);
    ASSERT_EQ(atomKind(copy), kStringType);
    // The copy is a string of its own, so its text is compared.
    EXPECT_TRUE(static_cast<String*>(atomPointer(copy))->equalsLatin1("workers"));
}

TEST_F(TransferRecords, OtherValuesNeedTheObjectSerialisation)
{
    // The registration is process-wide, so the test clears it first to get the state without a
    // serializer.
    setValueSerializer(nullptr);
    // Null has the object kind but matches none of the object cases, so it falls through to the
    // serializer.
    RaisedError error = raised([&] { makeTransferRecord(toplevel.get(), nullObjectAtom); });
    EXPECT_TRUE(error.raised);
    EXPECT_EQ(error.message.rfind("Error #1001", 0), 0u) << error.message;

    NullSerializer serializer;
    setValueSerializer(&serializer);
    std::unique_ptr<ScriptTransferRecord> record(makeTransferRecord(toplevel.get(), nullObjectAtom));
    // Every materialization reads a fresh copy.
    EXPECT_EQ(materializeTransferRecord(toplevel.get(), record.get()), nullObjectAtom);
    // Reading does not use the record up: two materializations of one record make two reads.
    EXPECT_EQ(materializeTransferRecord(toplevel.get(), record.get()), nullObjectAtom);
    EXPECT_EQ(serializer.reads, 2);
    // The registered serializer is a local; the global pointer must be cleared before it goes out
    // of scope.
    setValueSerializer(nullptr);
}

TEST_F(TransferRecords, AMutexComesBackAsItsToplevelsObject)
{
    void* memory = ScriptObject::allocInstance(core->gc(), &mutexTraits, sizeof(MutexObject));
    auto* mutex = new (memory) MutexObject(&mutexTraits, toplevel.get());
    mutex->incrementRef();
    mutex->ctor();
    // The receiving toplevel is also the sender here, so forState finds the existing object for
    // the state and makes no second one.
    EXPECT_EQ(roundTrip(mutex->toAtom()), mutex->toAtom());
    // The record's reference went with the record, which leaves the one of the mutex object.
    EXPECT_EQ(mutex->state()->refCount(), 1);
}

} // namespace
} // namespace pondrak::testing
