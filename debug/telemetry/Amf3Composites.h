#pragma once

#include "debug/telemetry/Amf3Input.h"
#include "debug/telemetry/Amf3Output.h"
#include "debug/telemetry/Amf3Value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace telemetry {

// A byte array value, and the memory stream into which values are recorded: readable and
// writable over one buffer. A growable array owns its buffer; one that wraps caller memory is
// fixed, drops a write that does not fit and is written only by an object index reservation.
class Amf3ByteArray : public Amf3Object, public Amf3Input, public Amf3Output {
public:
    explicit Amf3ByteArray(Amf3Context* context);
    // Wraps the caller's bytes for as long as the array lives.
    Amf3ByteArray(Amf3Context* context, uint8_t* bytes, uint32_t length);

    void write(const uint8_t* bytes, size_t length) override;
    bool read(uint8_t* bytes, size_t length) override;
    uint32_t available() const override { return m_length - m_readPosition; }

    bool isFixed() const { return !m_growable; }
    uint32_t length() const { return m_length; }
    const uint8_t* data() const { return m_data; }
    uint32_t readPosition() const { return m_readPosition; }
    void setReadPosition(uint32_t position) { m_readPosition = position < m_length ? position : m_length; }
    void clear();
    // Drops the bytes past length.
    void truncate(uint32_t length);
    // Points both halves at another context (a recorded value's private one).
    void useContext(Amf3Context* context);

private:
    std::unique_ptr<uint8_t[]> m_owned;
    uint8_t* m_data { nullptr };
    uint32_t m_length { 0 };
    uint32_t m_capacity { 0 };
    uint32_t m_readPosition { 0 };
    uint32_t m_writePosition { 0 };
    bool m_growable;
};

// A sequence of values held as recorded AMF3 bytes, replayed when it is written: an array (a
// dense part and an associative part) or the holder of a single value. Strings and objects
// inside are references to the holder's private lists, which keep the objects alive.
class Amf3RecordedArray : public Amf3Object {
public:
    enum class Kind { Array, Holder };
    Amf3RecordedArray(Amf3Context* owner, Kind kind);
    ~Amf3RecordedArray() override;

    bool isArray() const { return m_kind == Kind::Array; }
    uint32_t denseCount() const { return m_denseCount; }
    // Records the input's next value; false when it could not be read (the input's error says
    // why).
    bool recordDense(Amf3Input& input);
    bool recordNamed(const std::string& name, Amf3Input& input);
    void appendDense(const Amf3Value& value);
    void appendNamed(const std::string& name, const Amf3Value& value);
    // The next associative name, or null at the end (and reading starts again from the first).
    const std::string* nextRecordedName();
    // The value of the dense part at an index, rebuilt; empty when out of range or unreadable.
    Amf3Value denseValue(uint32_t index);
    // The associative members, then the end marker and the dense values, as an array's body; a
    // holder writes its one value.
    void writeContents(Amf3Output& output);

private:
    Amf3ReadReferences m_readReferences;
    Amf3RecordingReferences m_writeReferences;
    Amf3Context m_context;
    Amf3ByteArray m_dense;
    Amf3ByteArray m_associative;
    Kind m_kind;
    uint32_t m_denseCount { 0 };
    std::string m_lastName;
};

// Appends every dynamic member of the object to the array's associative part.
void recordDynamicMembers(Amf3RecordedArray* array, Amf3ClassObject* source);

// A vector of objects: one recorded-value holder per element, the element type name (absent
// means "*"), the fixed flag.
class Amf3VectorObject : public Amf3Object {
public:
    Amf3VectorObject(Amf3Context* context, uint32_t count, bool fixed);
    ~Amf3VectorObject() override;
    uint32_t count() const { return uint32_t(m_elements.size()); }
    bool isFixed() const { return m_fixed; }
    const std::string* typeName() const { return m_hasTypeName ? &m_typeName : nullptr; }
    void setTypeName(std::string name)
    {
        m_typeName = std::move(name);
        m_hasTypeName = true;
    }
    // Null past the count.
    Amf3RecordedArray* element(uint32_t index) const { return index < m_elements.size() ? m_elements[index] : nullptr; }

private:
    std::vector<Amf3RecordedArray*> m_elements;
    std::string m_typeName;
    bool m_hasTypeName { false };
    bool m_fixed;
};

// Key to value, both owned, hashed with the value hash and compared with value equality; entries
// are written bucket by bucket.
class Amf3Dictionary : public Amf3Object {
public:
    Amf3Dictionary(int32_t countHint, bool weakKeys);
    ~Amf3Dictionary() override;
    uint32_t count() const { return m_count; }
    bool weakKeys() const { return m_weakKeys; }
    int32_t countHint() const { return m_countHint; }
    // An equal key is replaced.
    void set(const Amf3Value& key, const Amf3Value& value);
    bool remove(const Amf3Value& key);
    bool has(const Amf3Value& key) const;
    // Empty when the key is not there.
    Amf3Value get(const Amf3Value& key) const;
    // count pairs of key and value; false when one cannot be read.
    bool readEntries(Amf3Input& input, uint32_t count);
    void writeEntries(Amf3Output& output) const;

private:
    struct Entry {
        Amf3Value key;
        Amf3Value value;
        Entry* next;
    };
    Entry** findSlot(const Amf3Value& key) const;
    void grow();
    int32_t m_countHint;
    bool m_weakKeys;
    std::vector<Entry*> m_buckets;
    uint32_t m_count { 0 };
};

// The instance of a class the registry does not know: one value per sealed member and the
// dynamic members in the order read.
class Amf3GenericObject : public Amf3ClassObject {
public:
    explicit Amf3GenericObject(const Amf3Traits* traits);
    ~Amf3GenericObject() override;
    const Amf3Traits* classDescription() const override { return m_traits; }
    void writeSealedMembers(Amf3Output& output) const override;
    bool readSealedMember(Amf3Input& input, const std::string& name) override;
    const std::string* nextDynamicName() override;
    void writeDynamicValue(Amf3Output& output) override;
    bool readDynamicMember(Amf3Input& input, const std::string& name) override;

    void setMember(uint32_t index, const Amf3Value& value)
    {
        if (index < m_sealed.size())
            m_sealed[index] = value;
    }
    void addDynamicMember(std::string name, const Amf3Value& value)
    {
        m_dynamicNames.push_back(std::move(name));
        m_dynamicValues.push_back(value);
    }
    // Null when the class has no such sealed member.
    const Amf3Value* member(const std::string& name) const;
    // The first dynamic member of the name; null when there is none.
    const Amf3Value* dynamicMember(const std::string& name) const;
    uint32_t dynamicCount() const { return uint32_t(m_dynamicNames.size()); }

private:
    const Amf3Traits* m_traits;
    std::vector<Amf3Value> m_sealed;
    std::vector<std::string> m_dynamicNames;
    std::vector<Amf3Value> m_dynamicValues;
    int32_t m_iteration { -1 };
};

} // namespace telemetry
