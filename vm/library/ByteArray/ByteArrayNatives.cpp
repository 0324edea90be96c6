/*
 * Gives scripts a growable byte buffer with a position, index access, text, compression, object
 * serialisation and passage between workers. Most methods check their arguments, hand the work to
 * the ByteStore in m_store and pass the ByteFault it returns to check, which turns it into a
 * script error. The object is also the store's guard: runSharedMutation holds the other workers
 * while shared storage changes. Environments that use the bytes as domain memory are listed in
 * m_domainMemoryUsers, and clearing, compression and length setting test for them first. A
 * transfer record carries the buffer or a copy, and the toplevel's registry maps it back to an
 * object.
 */
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include "abc/corelib.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/PoolObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/library/Concurrent/IsolateBinding.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/ObjectSerializer.h"
#include "vm/threads/Safepoint.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace pondrak {

using bytes::ByteFault;
using bytes::Endian;

namespace {

// The cast holds because createClassClosure passes this function to a ByteArrayClass. The encoding
// is copied in at creation, so a later change of the class default leaves existing byte arrays
// alone.
ScriptObject* createByteArrayProc(ClassClosure* cls)
{
    auto* byteArrayClass = static_cast<ByteArrayClass*>(cls);
    ByteArrayObject* made = ByteArrayObject::create(
        cls->instanceTraits(), cls->toplevel(), byteArrayClass->get_defaultObjectEncoding());
    // The class's prototype holds toJSON and what scripts add to ByteArray.prototype.
    made->setDelegate(cls->prototypePtr());
    return made;
}

// The UTF-8 form of a string, into the store. A function of its own so that the copy's
// destructor has run before any error is raised.
ByteFault writeText(bytes::ByteStore& store, String* value, bool withLength)
{
    StackUTF8String text(value);
    auto* units = reinterpret_cast<const uint8_t*>(text.c_str());
    // The length goes over as size_t, uncut, so that the store can see and refuse a text above
    // 65535 bytes.
    if (withLength)
        return store.writeUTF(units, size_t(text.length()));
    return store.write(units, uint32_t(text.length()));
}

// A new buffer (no reference taken yet) with the same capacity and a copy of the bytes up to
// the length; null when the storage cannot be had.
SharedByteBuffer* copyOfBuffer(const SharedByteBuffer& source)
{
    auto* copy = new SharedByteBuffer;
    if (source.capacity) {
        copy->storage = static_cast<uint8_t*>(std::calloc(source.capacity, 1));
        if (!copy->storage) {
            FixedHeapRef<SharedByteBuffer> discard(copy);
            return nullptr;
        }
        std::memcpy(copy->storage, source.storage, source.length);
        copy->capacity = source.capacity;
        copy->length = source.length;
    }
    return copy;
}

// An unknown name is reported as a Decompression fault, so that _compress and _uncompress both
// raise IOError for it through check.
ByteFault compressionOf(String* algorithm, bytes::Compression& compression)
{
    StackUTF8String name(algorithm);
    return bytes::compressionNamed(std::string_view(name.c_str(), size_t(name.length())), compression)
        ? ByteFault::None
        : ByteFault::Decompression;
}

} // namespace

ClassClosure* ByteArrayClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made
        = new (allocClassObject(cvtable, sizeof(ByteArrayClass))) ByteArrayClass(cvtable, createByteArrayProc);
    made->createVanillaPrototype();
    return made;
}

uint32_t ByteArrayClass::get_defaultObjectEncoding()
{
    return m_defaultObjectEncoding;
}

void ByteArrayClass::set_defaultObjectEncoding(uint32_t version)
{
    m_defaultObjectEncoding = version;
}

ByteArrayObject::ByteArrayObject(Traits* traits, Toplevel* toplevel, uint32_t objectEncoding)
    : PlainObject(traits)
    , m_toplevel(toplevel)
    , m_objectEncoding(objectEncoding)
{
    m_store.setGuard(this);
}

ByteArrayObject::~ByteArrayObject()
{
    // The environments that address this byte array go back to their own blocks.
    std::vector<DomainMemory*> users = m_domainMemoryUsers;
    // Runs over a copy, because removeDomainMemoryUser erases from the member list and would upset
    // the loop if install led back to it.
    for (DomainMemory* user : users)
        user->install(nullptr);
}

// Wraps an existing buffer without copying its bytes. When the toplevel has no ByteArray class to
// offer, the traits come from the builtin pool and no prototype is set.
ByteArrayObject* ByteArrayObject::createOver(Toplevel* toplevel, SharedByteBuffer* buffer, bool shareable)
{
    Traits* traits = nullptr;
    ClassClosure* cls = toplevel->Toplevel::builtinClass(BuiltinClassId::ByteArray);
    if (cls)
        traits = cls->instanceTraits();
    else
        traits = static_cast<LibraryAvmCore*>(toplevel->core())->builtinPool()->instances[corelib::classIndex_glimt_utils_ByteArray];
    ByteArrayObject* made = create(traits, toplevel);
    if (cls)
        made->setDelegate(cls->prototypePtr());
    made->m_store.adoptBuffer(buffer);
    made->m_shareable = shareable;
    return made;
}

bytes::ByteFault ByteArrayObject::runSharedMutation(Mutation mutation, void* argument)
{
    Isolate* isolate = isolateOfCore(m_toplevel->core());
    // Threads outside the worker machinery mutate directly.
    if (!isolate || !SafepointManager::currentSlot())
        return mutation(argument);
    // The lambda captures nothing, so the mutation, its argument and its result travel through one
    // void pointer. The task lives on this stack frame, which relies on runAtSafepoint having
    // finished with it on return.
    struct Task {
        Mutation mutation;
        void* argument;
        ByteFault result;
    } task { mutation, argument, ByteFault::None };
    isolate->aggregate()->runAtSafepoint(
        [](void* pending) {
            auto* task = static_cast<Task*>(pending);
            task->result = task->mutation(task->argument);
        },
        &task);
    return task.result;
}

void ByteArrayObject::refuseShared()
{
    // Being shareable is not enough to be refused: the buffer must also be shared at this moment.
    // Use as domain memory is refused in either case, since compression swaps the storage for a
    // new block.
    if ((m_shareable && m_store.isBufferShared()) || isDomainMemory())
        m_toplevel->throwArgumentError(kSharedByteArrayRefusedError);
}

// Links both ways: this object lists the memory and the buffer gets it as an observer, while
// setGlobalMemory gives it the present address and length. Below the minimum size nothing is
// linked and the result is false.
bool ByteArrayObject::addDomainMemoryUser(DomainMemory* memory)
{
    if (m_store.length() < DomainMemory::kMinimumSize)
        return false;
    // Drops an earlier entry first, so that adding the same memory twice leaves it listed once.
    removeDomainMemoryUser(memory);
    m_domainMemoryUsers.push_back(memory);
    m_store.buffer()->addObserver(memory);
    memory->setGlobalMemory(m_store.data(), m_store.length());
    return true;
}

void ByteArrayObject::removeDomainMemoryUser(DomainMemory* memory)
{
    auto it = std::find(m_domainMemoryUsers.begin(), m_domainMemoryUsers.end(), memory);
    if (it == m_domainMemoryUsers.end())
        return;
    m_domainMemoryUsers.erase(it);
    m_store.buffer()->removeObserver(memory);
}

bool ByteArrayObject::compareAndSwapIntAt(uint32_t offset, int32_t expected, int32_t newValue, int32_t& found)
{
    uint32_t length = m_store.length();
    // The test for 4 comes first because length - 4 is unsigned: a length of 3 would wrap to
    // 4294967295 and admit nearly any offset. With 8 bytes, offsets 0 and 4 pass, 5 is not a
    // multiple of 4, and 8 lies past the last whole word.
    if (length < 4 || offset > length - 4 || offset % 4 != 0)
        return false;
    found = compareAndSwapInt32(m_store.data() + offset, expected, newValue);
    return true;
}

// Returns the word found there; it equals expectedValue exactly when the swap took place. A
// negative index is sifted out before the cast, which would turn -1 into 4294967295.
int32_t ByteArrayObject::atomicCompareAndSwapIntAt(int32_t byteIndex, int32_t expectedValue, int32_t newValue)
{
    int32_t found = 0;
    if (byteIndex < 0 || !compareAndSwapIntAt(uint32_t(byteIndex), expectedValue, newValue, found))
        m_toplevel->throwRangeError(kInvalidRangeError);
    return found;
}

int32_t ByteArrayObject::atomicCompareAndSwapLength(int32_t expectedLength, int32_t newLength)
{
    // Environments using these bytes count on at least the minimum size, so a smaller length is
    // refused even when the comparison would have failed.
    if (isDomainMemory() && uint32_t(newLength) < DomainMemory::kMinimumSize)
        m_toplevel->throwError(kInvalidRangeError);
    uint32_t found = 0;
    check(m_store.compareAndSwapLength(uint32_t(expectedLength), uint32_t(newLength), found));
    return int32_t(found);
}

bool ByteArrayObject::get_shareable()
{
    return m_shareable;
}

void ByteArrayObject::set_shareable(bool newValue)
{
    // Once shareable, a byte array stays so: other workers may already hold its buffer.
    if (newValue)
        m_shareable = true;
}

// Registers the sender's own object before the record leaves, so that materialize returns that
// object, not a twin, if the record comes back to this toplevel. A shareable array is keyed by its
// buffer, a copied one by the serial.
ScriptTransferRecord* ByteArrayObject::makeTransferRecord()
{
    uint64_t serial = ByteArrayTransferRecord::nextSerial();
    if (m_shareable) {
        m_toplevel->findOrRegisterSharedObject(m_store.buffer(), this);
        return new ByteArrayTransferRecord(m_store.buffer(), true, serial);
    }
    SharedByteBuffer* copy = copyOfBuffer(*m_store.buffer());
    if (!copy)
        m_toplevel->throwMemoryError(kOutOfMemoryError);
    m_toplevel->findOrRegisterSharedObjectById(int32_t(serial), this);
    return new ByteArrayTransferRecord(copy, false, serial);
}

ByteArrayTransferRecord::ByteArrayTransferRecord(SharedByteBuffer* buffer, bool shared, uint64_t serial)
    : m_shared(shared)
    , m_serial(serial)
    , m_buffer(buffer)
{
}

uint64_t ByteArrayTransferRecord::nextSerial()
{
    // Serials 1, 2, ... below 2^31, so that they key the registry of transferred objects.
    static std::atomic<uint64_t> s_counter { 0 };
    // A count of 0 gives 1, 2147483646 gives 2147483647, and the next one starts over at 1. The
    // result is therefore positive after the cast to int32_t that the registry calls make. The
    // counter is atomic because workers on different threads share it.
    return s_counter.fetch_add(1) % 0x7FFFFFFF + 1;
}

Atom ByteArrayTransferRecord::materialize(Toplevel* toplevel)
{
    // The buffer's address is the key, so a buffer that this toplevel has met before yields the
    // ByteArray it already has.
    if (m_shared) {
        if (ScriptObject* registered = toplevel->findSharedObject(m_buffer.get()))
            return registered->toAtom();
        ByteArrayObject* made = ByteArrayObject::createOver(toplevel, m_buffer.get(), true);
        return toplevel->findOrRegisterSharedObject(m_buffer.get(), made);
    }
    if (ScriptObject* registered = toplevel->findSharedObjectById(int32_t(m_serial)))
        return registered->toAtom();
    // Every materialization holds its own copy: the record may be read again.
    SharedByteBuffer* copy = copyOfBuffer(*m_buffer.get());
    if (!copy)
        toplevel->throwMemoryError(kOutOfMemoryError);
    ByteArrayObject* made = ByteArrayObject::createOver(toplevel, copy, false);
    return toplevel->findOrRegisterSharedObjectById(int32_t(m_serial), made);
}

ByteArrayObject* ByteArrayObject::create(Traits* traits, Toplevel* toplevel, uint32_t objectEncoding)
{
    void* memory = ScriptObject::allocInstance(toplevel->core()->gc(), traits, sizeof(ByteArrayObject));
    return new (memory) ByteArrayObject(traits, toplevel, objectEncoding);
}

size_t ByteArrayObject::bytesUsed() const
{
    return PlainObject::bytesUsed() + m_store.capacity();
}

// The throw calls do not come back, which is why the cases need no break. Code after a call of
// check can rely on the operation having succeeded.
void ByteArrayObject::check(ByteFault fault)
{
    switch (fault) {
    case ByteFault::None:
        return;
    case ByteFault::EndOfFile:
        m_toplevel->throwEOFError(kEndOfStreamError);
    case ByteFault::OutOfMemory:
        m_toplevel->throwMemoryError(kOutOfMemoryError);
    case ByteFault::IndexOutOfBounds:
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    case ByteFault::Decompression:
        m_toplevel->throwIOError(kDecompressionError);
    }
}

bool ByteArrayObject::indexOf(Atom name, uint32_t& index)
{
    // Integers from 0 to 4294967295 are indexes; -1 is an ordinary property name. Of the other
    // kinds only a string can stand for an index, and nullStringAtom is excluded because it has
    // the string kind without a String behind it.
    if (atomKind(name) == kIntptrType) {
        int64_t value = atomGetIntptr(name);
        if (value < 0 || value > int64_t(UINT32_MAX))
            return false;
        index = uint32_t(value);
        return true;
    }
    if (atomKind(name) == kStringType && name != nullStringAtom)
        return static_cast<String*>(atomPointer(name))->toArrayIndex(index);
    return false;
}

Atom ByteArrayObject::getUintProperty(uint32_t index)
{
    if (index >= m_store.length())
        return undefinedAtom;
    return AvmCore::intToAtom(m_store.data()[index]);
}

void ByteArrayObject::setUintProperty(uint32_t index, Atom value)
{
    // Converted before the length is examined: should the conversion run script that resizes this
    // array, the tests below still see the current length.
    int32_t byte = m_toplevel->core()->atomToInt32(value);
    // index + 1 would wrap to 0 here and shrink the array instead of growing it.
    if (index == UINT32_MAX)
        check(ByteFault::OutOfMemory);
    if (index >= m_store.length())
        check(m_store.setLength(index + 1));
    // Keeps the low 8 bits: 300 is stored as 44 and -1 as 255.
    m_store.data()[index] = uint8_t(byte);
}

bool ByteArrayObject::hasUintProperty(uint32_t index)
{
    return index < m_store.length();
}

Atom ByteArrayObject::getAtomProperty(Atom name)
{
    uint32_t index;
    if (indexOf(name, index))
        return getUintProperty(index);
    return PlainObject::getAtomProperty(name);
}

void ByteArrayObject::setAtomProperty(Atom name, Atom value)
{
    uint32_t index;
    if (indexOf(name, index))
        return setUintProperty(index, value);
    PlainObject::setAtomProperty(name, value);
}

bool ByteArrayObject::hasAtomProperty(Atom name)
{
    uint32_t index;
    if (indexOf(name, index))
        return hasUintProperty(index);
    return PlainObject::hasAtomProperty(name);
}

void ByteArrayObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        m_toplevel->throwNullArgumentError("bytes");
    check(m_store.readBytes(bytes->m_store, offset, length));
}

// T sets both the width and the sign of the result: the byte 0xFF is -1 through int8_t and 255
// through uint8_t, and the wider return types of the callers keep that value.
template <typename T> T ByteArrayObject::readFixed()
{
    T value {};
    check(m_store.readValue(value));
    return value;
}

bool ByteArrayObject::readBoolean()
{
    return readFixed<uint8_t>() != 0;
}

int32_t ByteArrayObject::readByte()
{
    return readFixed<int8_t>();
}

uint32_t ByteArrayObject::readUnsignedByte()
{
    return readFixed<uint8_t>();
}

int32_t ByteArrayObject::readShort()
{
    return readFixed<int16_t>();
}

uint32_t ByteArrayObject::readUnsignedShort()
{
    return readFixed<uint16_t>();
}

int32_t ByteArrayObject::readInt()
{
    return readFixed<int32_t>();
}

uint32_t ByteArrayObject::readUnsignedInt()
{
    return readFixed<uint32_t>();
}

double ByteArrayObject::readFloat()
{
    return readFixed<float>();
}

double ByteArrayObject::readDouble()
{
    return readFixed<double>();
}

String* ByteArrayObject::readMultiByte(uint32_t length, String* charSet)
{
    // The toplevel's host converts; the VM's own knows no character sets and reads the empty
    // string, consuming nothing.
    return serialization::readMultiByte(m_toplevel, m_store, length, charSet);
}

String* ByteArrayObject::readUTF()
{
    // A failed read of the text leaves the length read.
    uint16_t length = 0;
    // The two bytes follow the byte order: 00 05 announces 5 bytes of text in big-endian and 1280
    // in little-endian.
    check(m_store.readValue(length));
    const uint8_t* text;
    uint32_t textLength;
    check(m_store.readUTFBytes(length, text, textLength));
    // textLength can be below length, as the store leaves out a byte order mark and ends the text
    // at a zero byte; the position has moved by the full length.
    return String::createUTF8(m_toplevel->core(), text, int32_t(textLength));
}

String* ByteArrayObject::readUTFBytes(uint32_t length)
{
    const uint8_t* text;
    uint32_t textLength;
    check(m_store.readUTFBytes(length, text, textLength));
    return String::createUTF8(m_toplevel->core(), text, int32_t(textLength));
}

void ByteArrayObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    if (!bytes)
        m_toplevel->throwNullArgumentError("bytes");
    // A length of 0 means the rest of the source after the offset, counted before the store
    // limits the offset: an offset past the source's end wraps to a count the store refuses
    // with RangeError 2006, while an offset at the end writes nothing.
    if (length == 0)
        length = bytes->get_length() - offset;
    // With a 10-byte source, an offset of 12 makes the count 4294967294, while the store pulls the
    // offset back to 10, where no bytes remain.
    check(m_store.writeBytes(bytes->m_store, offset, length));
}

void ByteArrayObject::writeBoolean(bool value)
{
    check(m_store.writeValue(uint8_t(value ? 1 : 0)));
}

void ByteArrayObject::writeByte(int32_t value)
{
    check(m_store.writeValue(uint8_t(value)));
}

void ByteArrayObject::writeShort(int32_t value)
{
    // Serves signed and unsigned values alike: -2 and 65534 both write 0xFFFE.
    check(m_store.writeValue(uint16_t(value)));
}

void ByteArrayObject::writeInt(int32_t value)
{
    check(m_store.writeValue(uint32_t(value)));
}

void ByteArrayObject::writeUnsignedInt(uint32_t value)
{
    check(m_store.writeValue(value));
}

void ByteArrayObject::writeFloat(double value)
{
    check(m_store.writeValue(float(value)));
}

void ByteArrayObject::writeDouble(double value)
{
    check(m_store.writeValue(value));
}

void ByteArrayObject::writeMultiByte(String* value, String* charSet)
{
    if (!value)
        m_toplevel->throwNullArgumentError("value");
    if (!charSet)
        m_toplevel->throwNullArgumentError("charSet");
    // The toplevel's host converts; the VM's own knows no character sets and writes nothing.
    std::string bytes;
    if (serialization::encodeMultiByte(m_toplevel, value, charSet, bytes))
        check(m_store.write(bytes.data(), uint32_t(bytes.size())));
}

void ByteArrayObject::writeUTF(String* value)
{
    if (!value)
        m_toplevel->throwNullArgumentError("value");
    // Text above 65535 bytes of UTF-8 raises RangeError, as the length before it has 16 bits.
    check(writeText(m_store, value, true));
}

void ByteArrayObject::writeUTFBytes(String* value)
{
    if (!value)
        m_toplevel->throwNullArgumentError("value");
    check(writeText(m_store, value, false));
}

uint32_t ByteArrayObject::get_length()
{
    return m_store.length();
}

void ByteArrayObject::set_length(uint32_t value)
{
    if (isDomainMemory() && value < DomainMemory::kMinimumSize)
        m_toplevel->throwRangeError(kInvalidRangeError);
    check(m_store.setLength(value, bytes::Growth::ScriptSetter));
}

void ByteArrayObject::writeObject(Atom object)
{
    serialization::ByteStoreOutput output(m_store);
    serialization::writeObject(m_toplevel, m_objectEncoding, output, object);
}

Atom ByteArrayObject::readObject()
{
    serialization::ByteStoreInput input(m_store);
    return serialization::readObject(m_toplevel, m_objectEncoding, input);
}

void ByteArrayObject::_compress(String* algorithm)
{
    if (!algorithm)
        m_toplevel->throwNullArgumentError("algorithm");
    // Comes before the store is touched: compression detaches and frees the storage block, which
    // other holders or domain memory may be using.
    refuseShared();
    bytes::Compression compression {};
    check(compressionOf(algorithm, compression));
    check(m_store.compress(compression));
}

void ByteArrayObject::_uncompress(String* algorithm)
{
    if (!algorithm)
        m_toplevel->throwNullArgumentError("algorithm");
    refuseShared();
    bytes::Compression compression {};
    check(compressionOf(algorithm, compression));
    // Once data has been unpacked the position is 0, whereas compress leaves it at the end; on
    // failure content and position are as before.
    check(m_store.uncompress(compression));
}

String* ByteArrayObject::_toString()
{
    AvmCore* core = m_toplevel->core();
    uint32_t length = m_store.length();
    const uint8_t* data = m_store.data();
    // Two bytes alone are not taken for a mark: FF FE with nothing after it falls through to the
    // UTF-8 reading.
    if (length > 2) {
        bool little = data[0] == 0xFF && data[1] == 0xFE;
        bool big = data[0] == 0xFE && data[1] == 0xFF;
        if (little || big) {
            // Whole units only: of 7 bytes, 2 are the mark, 4 make 2 units and the last odd byte
            // is dropped.
            uint32_t count = (length - 2) / 2;
            String* text = core->emptyString();
            // Built in pieces so that no buffer with a destructor lives across the allocation.
            char16_t units[256];
            for (uint32_t done = 0; done < count;) {
                uint32_t piece = std::min<uint32_t>(256, count - done);
                for (uint32_t i = 0; i < piece; ++i) {
                    const uint8_t* unit = data + 2 + 2 * (done + i);
                    // 41 00 in little-endian order and 00 41 in big-endian order both give 'A'.
                    units[i] = little ? char16_t(unit[0] | unit[1] << 8) : char16_t(unit[0] << 8 | unit[1]);
                }
                text = text->append(String::createUTF16(core, units, int32_t(piece)));
                done += piece;
            }
            return text;
        }
        if (data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
            return String::createUTF8(core, data + 3, int32_t(length - 3));
    }
    if (length == 0)
        return core->emptyString();
    // The VM's own toplevel has no system code page: the bytes are read as UTF-8.
    return String::createUTF8(core, data, int32_t(length));
}

uint32_t ByteArrayObject::get_bytesAvailable()
{
    return m_store.available();
}

uint32_t ByteArrayObject::get_position()
{
    return m_store.position();
}

void ByteArrayObject::set_position(uint32_t offset)
{
    m_store.setPosition(offset);
}

uint32_t ByteArrayObject::get_objectEncoding()
{
    return m_objectEncoding;
}

void ByteArrayObject::set_objectEncoding(uint32_t version)
{
    if (version != 0 && version != 3)
        m_toplevel->throwArgumentError(kInvalidEnumValueError, "objectEncoding");
    m_objectEncoding = version;
}

String* ByteArrayObject::get_endian()
{
    return m_toplevel->core()->internStringLatin1(
        m_store.endian() == Endian::Little ? "littleEndian" : "bigEndian");
}

// The names are matched exactly, case included. A change affects later multi-byte reads and
// writes; bytes already stored stay as they are.
void ByteArrayObject::set_endian(String* type)
{
    if (!type)
        m_toplevel->throwNullArgumentError("endian");
    if (type->equalsLatin1("bigEndian"))
        m_store.setEndian(Endian::Big);
    else if (type->equalsLatin1("littleEndian"))
        m_store.setEndian(Endian::Little);
    else
        m_toplevel->throwArgumentError(kInvalidEnumValueError, "type");
}

void ByteArrayObject::clear()
{
    // Clearing frees the storage that an environment's window points at, so it is refused while
    // one is linked.
    if (isDomainMemory())
        m_toplevel->throwRangeError(kInvalidRangeError);
    m_store.clear();
    // The store's clear leaves the position where it was.
    m_store.setPosition(0);
}

} // namespace pondrak
