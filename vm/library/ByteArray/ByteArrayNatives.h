#pragma once

// The native half of ByteArray: a script object over a ByteStore (internal/ByteStore.h), its
// typed reads and writes, text, compression, index access, and readObject and writeObject
// through the object serialisation (Serialization/ObjectSerializer.h). The sharing between
// workers and the atomics raise error 1001 until they are built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/exec/execution/DomainMemory.h"
#include "vm/library/ByteArray/internal/ByteStore.h"
#include "vm/library/Concurrent/TransferRecords.h"

#include <cstdint>
#include <vector>

namespace pondrak {

class String;
class Toplevel;
class Traits;
class VTable;

class ByteArrayObject;

class ByteArrayClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    uint32_t get_defaultObjectEncoding();
    void set_defaultObjectEncoding(uint32_t version);

private:
    uint32_t m_defaultObjectEncoding { 3 };
};

class ByteArrayObject : public PlainObject, private bytes::StorageGuard, public DomainMemoryProvider {
public:
    ByteArrayObject(Traits* traits, Toplevel* toplevel, uint32_t objectEncoding);
    ~ByteArrayObject() override;
    static ByteArrayObject* create(Traits* traits, Toplevel* toplevel, uint32_t objectEncoding = 3);
    // A byte array of this toplevel over a buffer received from another worker.
    static ByteArrayObject* createOver(Toplevel* toplevel, SharedByteBuffer* buffer, bool shareable);

    // Sharing between workers: a shareable byte array travels by reference to its buffer,
    // any other one as a copy.
    ScriptTransferRecord* makeTransferRecord();
    bool isShareable() const { return m_shareable; }
    // Compare-and-swap of the 32-bit word at a byte offset, in the machine's byte order;
    // false when the offset is outside the bytes or not a multiple of 4.
    bool compareAndSwapIntAt(uint32_t offset, int32_t expected, int32_t newValue, int32_t& found);

    // Domain memory: an environment's window follows this byte array's storage.
    bool addDomainMemoryUser(DomainMemory* memory) override;
    void removeDomainMemoryUser(DomainMemory* memory) override;
    bool isDomainMemory() const { return !m_domainMemoryUsers.empty() || m_store.buffer()->hasObservers(); }

    bytes::ByteStore& store() { return m_store; }

    // Index access: a byte 0..255 below the length, undefined beyond it; a store grows.
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool hasUintProperty(uint32_t index) override;
    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool hasAtomProperty(Atom name) override;
    size_t bytesUsed() const override;

    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    uint32_t get_length();
    void set_length(uint32_t value);
    void writeObject(Atom object);
    Atom readObject();
    void _compress(String* algorithm);
    void _uncompress(String* algorithm);
    String* _toString();
    uint32_t get_bytesAvailable();
    uint32_t get_position();
    void set_position(uint32_t offset);
    uint32_t get_objectEncoding();
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);
    void clear();
    bool get_shareable();
    void set_shareable(bool newValue);
    int32_t atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue);
    int32_t atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength);

private:
    // Raises the error of a fault; returns when there is none.
    void check(bytes::ByteFault fault);
    // A fixed-size value at the position, in the byte order; EOFError 2030 past the end.
    template <typename T> T readFixed();
    // The index a property name stands for, or false.
    static bool indexOf(Atom name, uint32_t& index);

    // Shared storage changes run while every other worker stands at a safepoint.
    bytes::ByteFault runSharedMutation(Mutation mutation, void* argument) override;
    // ArgumentError 3735 for operations that cannot work on shared or domain-memory storage.
    void refuseShared();

    Toplevel* m_toplevel;
    uint32_t m_objectEncoding;
    bytes::ByteStore m_store;
    bool m_shareable { false };
    std::vector<DomainMemory*> m_domainMemoryUsers;
};

// A byte array on its way to another worker: the same buffer for a shareable one, a copy
// otherwise; the serial number finds the sender's own object when it comes back there.
class ByteArrayTransferRecord : public ScriptTransferRecord {
public:
    ByteArrayTransferRecord(SharedByteBuffer* buffer, bool shared, uint64_t serial);
    Atom materialize(Toplevel* toplevel) override;
    static uint64_t nextSerial();

private:
    bool m_shared;
    uint64_t m_serial;
    FixedHeapRef<SharedByteBuffer> m_buffer;
};

} // namespace pondrak
