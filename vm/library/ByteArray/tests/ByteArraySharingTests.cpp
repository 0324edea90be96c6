// ByteArray's sharing between workers, its atomics and its use as domain memory.

#include "vm/library/tests/NativesFixture.h"

#include "vm/core/ErrorCodes.h"
#include "vm/exec/execution/DomainMemory.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <memory>

namespace pondrak::testing {
namespace {

using bytes::ByteFault;

class ByteArraySharing : public NativesTest {
protected:
    ByteArrayObject* make(uint32_t length)
    {
        ByteArrayObject* made = ByteArrayObject::create(&byteArrayTraits, toplevel.get());
        made->incrementRef();
        EXPECT_EQ(made->store().setLength(length), ByteFault::None);
        return made;
    }
    void expectError(const RaisedError& error, BuiltinClassId classId, int32_t number)
    {
        EXPECT_TRUE(error.raised);
        EXPECT_EQ(error.classId, int32_t(classId));
        EXPECT_EQ(error.message.rfind("Error #" + std::to_string(number), 0), 0u) << error.message;
    }

    Traits byteArrayTraits { nullptr, nullptr, nullptr, BUILTIN_none };
};

TEST_F(ByteArraySharing, CompareAndSwapIntAtChecksItsOffset)
{
    ByteArrayObject* bytes = make(8);
    ByteArrayObject* small = make(3);
    struct Case {
        ByteArrayObject* array;
        int32_t offset;
    };
    const Case refused[] = { { bytes, 2 }, { bytes, 6 }, { bytes, 8 }, { bytes, -4 }, { small, 0 } };
    for (const Case& c : refused)
        expectError(raised([&] { c.array->atomicCompareAndSwapIntAt(c.offset, 0, 1); }), BuiltinClassId::RangeError,
            kInvalidRangeError);

    // The word is read in the machine's byte order, whatever the endian setting.
    bytes->set_endian(core->internStringLatin1("bigEndian"));
    bytes->store().data()[4] = 1;
    EXPECT_EQ(bytes->atomicCompareAndSwapIntAt(4, 1, 77), 1);
    EXPECT_EQ(bytes->store().data()[4], 77);
    // A failed swap answers the word found and changes nothing.
    EXPECT_EQ(bytes->atomicCompareAndSwapIntAt(4, 1, 99), 77);
    EXPECT_EQ(bytes->store().data()[4], 77);
}

TEST_F(ByteArraySharing, CompareAndSwapLengthSetsOnlyTheExpectedLength)
{
    ByteArrayObject* bytes = make(10);
    EXPECT_EQ(bytes->atomicCompareAndSwapLength(9, 100), 10);
    EXPECT_EQ(bytes->get_length(), 10u);
    EXPECT_EQ(bytes->atomicCompareAndSwapLength(10, 100), 10);
    EXPECT_EQ(bytes->get_length(), 100u);
    // The script setter's rule: the first allocation of an empty array is exact.
    ByteArrayObject* empty = make(0);
    EXPECT_EQ(empty->atomicCompareAndSwapLength(0, 10), 0);
    EXPECT_EQ(empty->store().capacity(), 10u);
}

TEST_F(ByteArraySharing, AShareableArrayStaysShareableAndRefusesCompressionOnceShared)
{
    ByteArrayObject* bytes = make(16);
    EXPECT_FALSE(bytes->get_shareable());
    bytes->set_shareable(true);
    bytes->set_shareable(false);
    EXPECT_TRUE(bytes->get_shareable());
    // Not shared yet: compression works.
    EXPECT_FALSE(raised([&] { bytes->_compress(core->internStringLatin1("zlib")); }).raised);
    EXPECT_FALSE(raised([&] { bytes->_uncompress(core->internStringLatin1("zlib")); }).raised);
    std::unique_ptr<ScriptTransferRecord> record(bytes->makeTransferRecord());
    EXPECT_TRUE(bytes->store().isBufferShared());
    expectError(raised([&] { bytes->_compress(core->internStringLatin1("zlib")); }), BuiltinClassId::ArgumentError,
        kSharedByteArrayRefusedError);
    // The record holds the same buffer: it comes back as the same object in this toplevel.
    EXPECT_EQ(record->materialize(toplevel.get()), bytes->toAtom());
    record.reset();
    EXPECT_FALSE(bytes->store().isBufferShared());
}

TEST_F(ByteArraySharing, AnUnshareableArrayTravelsAsACopy)
{
    ByteArrayObject* bytes = make(4);
    bytes->store().data()[0] = 42;
    std::unique_ptr<ScriptTransferRecord> record(bytes->makeTransferRecord());
    EXPECT_FALSE(bytes->store().isBufferShared());
    bytes->store().data()[0] = 7;
    // Sent back to its own toplevel, it is found again by its serial number.
    EXPECT_EQ(record->materialize(toplevel.get()), bytes->toAtom());
}

TEST_F(ByteArraySharing, DomainMemoryFollowsItsByteArray)
{
    DomainMemory memory;
    uint8_t* own = memory.base();
    EXPECT_EQ(memory.size(), 1024u);
    ByteArrayObject* small = make(512);
    EXPECT_FALSE(memory.install(small));
    EXPECT_EQ(memory.base(), own);

    ByteArrayObject* bytes = make(2048);
    ASSERT_TRUE(memory.install(bytes));
    ASSERT_TRUE(memory.install(bytes));
    EXPECT_EQ(memory.base(), bytes->store().data());
    EXPECT_EQ(memory.size(), 2048u);
    EXPECT_TRUE(memory.contains(2044, 4));
    EXPECT_FALSE(memory.contains(2045, 4));

    // Growing moves the window with the storage; shrinking below 1,024 or clearing is refused.
    bytes->set_length(1u << 20);
    EXPECT_EQ(memory.base(), bytes->store().data());
    EXPECT_EQ(memory.size(), 1u << 20);
    expectError(raised([&] { bytes->set_length(1000); }), BuiltinClassId::RangeError, kInvalidRangeError);
    expectError(raised([&] { bytes->clear(); }), BuiltinClassId::RangeError, kInvalidRangeError);
    expectError(raised([&] { bytes->atomicCompareAndSwapLength(1u << 20, 10); }), BuiltinClassId::Error,
        kInvalidRangeError);
    expectError(raised([&] { bytes->_compress(core->internStringLatin1("zlib")); }), BuiltinClassId::ArgumentError,
        kSharedByteArrayRefusedError);
    EXPECT_EQ(bytes->get_length(), 1u << 20);

    ASSERT_TRUE(memory.install(nullptr));
    EXPECT_EQ(memory.base(), own);
    EXPECT_EQ(memory.size(), 1024u);
    // No longer domain memory: it may shrink and clear again.
    bytes->set_length(10);
    bytes->clear();
    EXPECT_EQ(memory.base(), own);
}

} // namespace
} // namespace pondrak::testing
