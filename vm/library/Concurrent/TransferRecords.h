#pragma once

// Values crossing between workers (vm/threads/TransferRecord.h): each kind of record, how a
// script value becomes one in the sending toplevel and turns back into a value in the
// receiving one, and the shared properties of an isolate on top of them.

#include "vm/core/Atom.h"
#include "vm/threads/FixedHeapRef.h"
#include "vm/threads/TransferRecord.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {

class ConditionState;
class Isolate;
class MutexState;
class String;
class Toplevel;

class ScriptTransferRecord : public TransferRecord {
public:
    virtual Atom materialize(Toplevel* toplevel) = 0;
};

class IntTransferRecord : public ScriptTransferRecord {
public:
    explicit IntTransferRecord(int64_t value) : m_value(value) { }
    Atom materialize(Toplevel* toplevel) override;

private:
    int64_t m_value;
};

class DoubleTransferRecord : public ScriptTransferRecord {
public:
    explicit DoubleTransferRecord(double value) : m_value(value) { }
    Atom materialize(Toplevel* toplevel) override;

private:
    double m_value;
};

class BooleanTransferRecord : public ScriptTransferRecord {
public:
    explicit BooleanTransferRecord(bool value) : m_value(value) { }
    Atom materialize(Toplevel*) override { return m_value ? trueAtom : falseAtom; }

private:
    bool m_value;
};

// A string's UTF-16 units: a string comes back equal, made in the receiving core.
class StringTransferRecord : public ScriptTransferRecord {
public:
    explicit StringTransferRecord(String* value);
    Atom materialize(Toplevel* toplevel) override;

private:
    std::u16string m_units;
};

class MutexTransferRecord : public ScriptTransferRecord {
public:
    explicit MutexTransferRecord(MutexState* state);
    ~MutexTransferRecord() override;
    Atom materialize(Toplevel* toplevel) override;

private:
    FixedHeapRef<MutexState> m_state;
};

class ConditionTransferRecord : public ScriptTransferRecord {
public:
    explicit ConditionTransferRecord(ConditionState* state);
    ~ConditionTransferRecord() override;
    Atom materialize(Toplevel* toplevel) override;

private:
    FixedHeapRef<ConditionState> m_state;
};

// The object serialisation a worker copies every other value with (AMF 3, encoding 3). The
// serialisation library registers its implementation; until one is registered such values
// cannot cross, and the sender gets Error 1001.
class ValueSerializer {
public:
    // Writes the value; an error of the writer is raised in the sending toplevel.
    virtual void write(Toplevel* toplevel, Atom value, std::vector<uint8_t>& bytes) = 0;
    // Reads one value back; each read is a fresh copy.
    virtual Atom read(Toplevel* toplevel, const uint8_t* bytes, size_t length) = 0;

protected:
    ~ValueSerializer() = default;
};
void setValueSerializer(ValueSerializer* serializer);

class SerializedTransferRecord : public ScriptTransferRecord {
public:
    explicit SerializedTransferRecord(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) { }
    Atom materialize(Toplevel* toplevel) override;
    std::vector<uint8_t>* bytes() { return &m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Undefined gives no record (null).
ScriptTransferRecord* makeTransferRecord(Toplevel* toplevel, Atom value);
// A null record is undefined.
Atom materializeTransferRecord(Toplevel* toplevel, TransferRecord* record);

// An isolate's shared properties, keyed by the UTF-8 bytes of the key.
void setSharedProperty(Toplevel* toplevel, Isolate* isolate, String* key, Atom value);
Atom getSharedProperty(Toplevel* toplevel, Isolate* isolate, String* key);

} // namespace pondrak
