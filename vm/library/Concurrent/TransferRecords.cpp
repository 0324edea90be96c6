/*
 * Turns script values into records that can be read in another core, and turns such records back
 * into values in the core that reads them. makeTransferRecord picks the record by the atom's kind
 * and leaves what has no record of its own to the registered ValueSerializer. The shared property
 * calls put both halves on an isolate's table: the setter finishes the record before it touches
 * the table, the getter materializes while the table is locked. Script errors travel by jump, so
 * the helpers holding a lock or facing a half-made record catch them in a frame, tidy up and let
 * the caller raise them again.
 */
#include "vm/library/Concurrent/TransferRecords.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Concurrent/ConcurrentNatives.h"
#include "vm/threads/Isolate.h"

#include <atomic>

namespace pondrak {

namespace {

// Shared by the threads of all cores and not owned here. The release store in setValueSerializer
// pairs with the acquire load below, so a thread that sees the pointer also sees the object behind
// it fully built.
std::atomic<ValueSerializer*> s_serializer { nullptr };

std::string keyBytes(String* key)
{
    StackUTF8String utf8(key);
    return std::string(utf8.c_str(), size_t(utf8.length()));
}

ValueSerializer* serializerOrRaise(Toplevel* toplevel)
{
    ValueSerializer* serializer = s_serializer.load(std::memory_order_acquire);
    if (!serializer)
        toplevel->throwNotImplementedError("copying objects between workers (AMF 3 serialisation)");
    return serializer;
}

// Writes the value into the record's bytes inside an exception frame; the writer's error
// comes back so that the caller can free the record before raising it.
Exception* writeSerialized(Toplevel* toplevel, ValueSerializer* serializer, Atom value, std::vector<uint8_t>* bytes)
{
    AvmCore* core = toplevel->core();
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // setjmp gives 0 on the way in and nonzero when a raise jumps back, so what follows the block
    // is the error path.
    if (setjmp(frame.jumpBuffer) == 0) {
        serializer->write(toplevel, value, *bytes);
        frame.endTry();
        return nullptr;
    }
    frame.beginCatch();
    return core->pendingException();
}

// Materializes the record under the key while the isolate's table is locked; the lock is let
// go before an error of the materialization goes on.
Exception* materializeLocked(Toplevel* toplevel, Isolate* isolate, const std::string* key, Atom* result)
{
    AvmCore* core = toplevel->core();
    WaitNotifyMonitor& lock = isolate->sharedPropertyLock();
    // The lookup yields a plain pointer into the table, so the lock has to span the
    // materialization as well.
    lock.lock();
    // Assigned only after a jump has landed; a plain local changed between setjmp and the jump
    // would be indeterminate afterwards.
    Exception* failed = nullptr;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer) == 0) {
        *result = materializeTransferRecord(toplevel, isolate->findSharedPropertyLocked(*key));
        frame.endTry();
    } else {
        frame.beginCatch();
        failed = core->pendingException();
    }
    lock.unlock();
    return failed;
}

} // namespace

Atom IntTransferRecord::materialize(Toplevel* toplevel)
{
    return toplevel->core()->int64ToAtom(m_value);
}

Atom DoubleTransferRecord::materialize(Toplevel* toplevel)
{
    return toplevel->core()->doubleToAtom(m_value);
}

// The units are copied out, so the record keeps no pointer to the sender's string.
StringTransferRecord::StringTransferRecord(String* value)
{
    m_units.resize(size_t(value->length()));
    for (int32_t i = 0; i < value->length(); ++i)
        m_units[size_t(i)] = char16_t(value->charAt(i));
}

Atom StringTransferRecord::materialize(Toplevel* toplevel)
{
    return toplevel->core()->newStringUTF16(m_units.data(), int32_t(m_units.size()))->toAtom();
}

MutexTransferRecord::MutexTransferRecord(MutexState* state)
    : m_state(state)
{
}

// Defined here because the header only forward-declares MutexState, whose reference is released in
// this destructor.
MutexTransferRecord::~MutexTransferRecord() = default;

Atom MutexTransferRecord::materialize(Toplevel* toplevel)
{
    return MutexObject::forState(toplevel, m_state.get())->toAtom();
}

ConditionTransferRecord::ConditionTransferRecord(ConditionState* state)
    : m_state(state)
{
}

ConditionTransferRecord::~ConditionTransferRecord() = default;

Atom ConditionTransferRecord::materialize(Toplevel* toplevel)
{
    return ConditionObject::forState(toplevel, m_state.get())->toAtom();
}

void setValueSerializer(ValueSerializer* serializer)
{
    s_serializer.store(serializer, std::memory_order_release);
}

Atom SerializedTransferRecord::materialize(Toplevel* toplevel)
{
    return serializerOrRaise(toplevel)->read(toplevel, m_bytes.data(), m_bytes.size());
}

// The caller owns the result. A case that breaks out of the switch, such as null or a plain
// object, ends at the serializer.
ScriptTransferRecord* makeTransferRecord(Toplevel* toplevel, Atom value)
{
    switch (atomKind(value)) {
    case kSpecialType:
        if (value == undefinedAtom)
            return nullptr;
        break;
    case kIntptrType:
        return new IntTransferRecord(atomGetIntptr(value));
    case kDoubleType:
        return new DoubleTransferRecord(AvmCore::atomToDouble(value));
    case kBooleanType:
        return new BooleanTransferRecord(value == trueAtom);
    case kStringType:
        // The null string has the string kind but no String behind it, so it must not reach the
        // cast.
        if (value != nullStringAtom)
            return new StringTransferRecord(static_cast<String*>(atomPointer(value)));
        break;
    case kObjectType:
        if (value != nullObjectAtom) {
            ScriptObject* object = atomToScriptObject(value);
            if (auto* bytes = dynamic_cast<ByteArrayObject*>(object))
                return bytes->makeTransferRecord();
            if (auto* mutex = dynamic_cast<MutexObject*>(object))
                return new MutexTransferRecord(mutex->state());
            if (auto* condition = dynamic_cast<ConditionObject*>(object))
                return new ConditionTransferRecord(condition->state());
        }
        break;
    default:
        break;
    }
    // Looked up before the record is allocated, so that the error for a missing serializer leaks
    // nothing.
    ValueSerializer* serializer = serializerOrRaise(toplevel);
    auto* record = new SerializedTransferRecord({});
    std::vector<uint8_t>* bytes = record->bytes();
    if (Exception* failed = writeSerialized(toplevel, serializer, value, bytes)) {
        // throwException does not come back, so the record is freed first.
        delete record;
        toplevel->core()->throwException(failed);
    }
    return record;
}

Atom materializeTransferRecord(Toplevel* toplevel, TransferRecord* record)
{
    if (!record)
        return undefinedAtom;
    // Unchecked: each record that gets here must be a ScriptTransferRecord.
    return static_cast<ScriptTransferRecord*>(record)->materialize(toplevel);
}

void setSharedProperty(Toplevel* toplevel, Isolate* isolate, String* key, Atom value)
{
    // A value that cannot be copied raises here, before the property's old value is touched.
    ScriptTransferRecord* record = makeTransferRecord(toplevel, value);
    isolate->setSharedProperty(keyBytes(key), record);
}

Atom getSharedProperty(Toplevel* toplevel, Isolate* isolate, String* key)
{
    Atom result = undefinedAtom;
    Exception* failed;
    {
        // The string lives in this block and is passed by pointer, so its destructor is not in the
        // function with the frame and has run before the error is raised below.
        std::string bytes = keyBytes(key);
        failed = materializeLocked(toplevel, isolate, &bytes, &result);
    }
    if (failed)
        toplevel->core()->throwException(failed);
    return result;
}

} // namespace pondrak
