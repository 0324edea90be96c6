#pragma once

#include "debug/telemetry/Amf3Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace telemetry {

class Amf3ByteArray;
class Amf3Dictionary;
class Amf3RecordedArray;
class Amf3VectorObject;

// A hash table from a key to the index the writer gave it: chained, doubling its buckets before
// an insertion would make the entries outnumber them. Strings hash with amf3TextHash and are
// copied; identities hash with amf3IdentityHash.
template<typename Key> class Amf3IndexTable {
public:
    explicit Amf3IndexTable(uint32_t buckets);
    ~Amf3IndexTable();
    Amf3IndexTable(const Amf3IndexTable&) = delete;
    Amf3IndexTable& operator=(const Amf3IndexTable&) = delete;
    // Adding a key that is present replaces its index.
    void add(const Key& key, uint32_t index);
    // A probe compares with the stored keys: a string view for a table of strings.
    template<typename Probe> int32_t find(const Probe& probe) const;
    void clear();
    uint32_t count() const { return m_count; }
    uint32_t bucketCount() const { return uint32_t(m_buckets.size()); }

private:
    struct Entry {
        Key key;
        uint32_t index;
        Entry* next;
    };
    static uint32_t hashOf(std::string_view key) { return amf3TextHash(key.data(), key.size()); }
    static uint32_t hashOf(const void* key) { return amf3IdentityHash(key); }
    void grow();
    // Entries come from blocks the table keeps, and a cleared entry waits on the free list for
    // the next add: a table cleared after every record allocates nothing once it has grown.
    Entry* takeEntry();
    std::vector<Entry*> m_buckets;
    std::vector<std::unique_ptr<Entry[]>> m_blocks;
    Entry* m_free { nullptr };
    uint32_t m_count { 0 };
};

template<typename Key> template<typename Probe> int32_t Amf3IndexTable<Key>::find(const Probe& probe) const
{
    if (m_count == 0)
        return -1;
    for (Entry* entry = m_buckets[hashOf(probe) % m_buckets.size()]; entry; entry = entry->next) {
        if (entry->key == probe)
            return int32_t(entry->index);
    }
    return -1;
}

// The writer's reference tables: strings and class descriptions for the whole session, objects
// for one top-level value.
class Amf3WriteReferences {
public:
    Amf3WriteReferences();
    virtual ~Amf3WriteReferences();
    Amf3WriteReferences(const Amf3WriteReferences&) = delete;
    Amf3WriteReferences& operator=(const Amf3WriteReferences&) = delete;

    virtual void addString(std::string_view text);
    virtual void addClass(const Amf3Traits* traits);
    virtual void addObject(const Amf3Object* object);
    // A reserve only advances the counter, so later indices stay aligned with the reader's.
    void reserveString() { ++m_nextString; }
    void reserveClass() { ++m_nextClass; }
    void reserveObject() { ++m_nextObject; }
    // The index, or -1.
    virtual int32_t findString(std::string_view text);
    int32_t findClass(const Amf3Traits* traits) const { return m_classes.find(traits); }
    virtual int32_t findObject(const Amf3Object* object);
    void clearStrings();
    void clearClasses();
    virtual void clearObjects();
    void clearAll();
    uint64_t size() const { return uint64_t(m_strings.count() + m_classes.count() + m_objects.count()) * 8 + 168; }

protected:
    Amf3IndexTable<std::string> m_strings;
    Amf3IndexTable<const void*> m_classes;
    Amf3IndexTable<const void*> m_objects;
    uint32_t m_nextString { 0 };
    uint32_t m_nextClass { 0 };
    uint32_t m_nextObject { 0 };
};

// The write references inside a recorded value: every string and object is mirrored into the
// recorded value's own read list and then written as a reference to it, so the recording holds
// each object alive and writes it in full only when it is replayed to a real output.
class Amf3RecordingReferences : public Amf3WriteReferences {
public:
    explicit Amf3RecordingReferences(Amf3ReadReferences* target)
        : m_target(target)
    {
    }
    ~Amf3RecordingReferences() override;
    void addString(std::string_view text) override;
    void addObject(const Amf3Object* object) override;
    int32_t findString(std::string_view text) override;
    int32_t findObject(const Amf3Object* object) override;
    void clearObjects() override;

private:
    Amf3ReadReferences* m_target;
    std::vector<Amf3Object*> m_held;
};

// The writing half of the telemetry's AMF3: typed writers over an abstract byte sink.
class Amf3Output {
public:
    explicit Amf3Output(Amf3Context* context)
        : m_context(context)
    {
    }
    virtual ~Amf3Output() = default;
    virtual void write(const uint8_t* bytes, size_t length) = 0;
    // Called when a composite value or a string completes at depth 0.
    virtual void valueComplete() { }

    Amf3Context* outputContext() const { return m_context; }
    uint32_t valuesWritten() const { return m_valuesWritten; }

    void writeNull();
    void writeBool(bool value);
    void writeInt(int32_t value);
    void writeUint(uint32_t value);
    void writeUint64(uint64_t value);
    void writeInt64(int64_t value);
    void writeDouble(double value);
    // Null for an absent text.
    void writeText(const std::string* text);
    void writeText(std::string_view text);
    void writeText(const std::string& text) { writeText(std::string_view(text)); }
    // A string payload without its marker: a reference when the string was written before.
    void writeStringBody(std::string_view text);
    void writeDate(const Amf3Date* date);
    void writeArray(Amf3RecordedArray* array);
    void writeObject(Amf3ClassObject* object);
    void writeByteArray(Amf3ByteArray* bytes);
    void writeXml(const Amf3Xml* xml);
    void writeVectorInt(const Amf3VectorInt* vector);
    void writeVectorUint(const Amf3VectorUint* vector);
    void writeVectorDouble(const Amf3VectorDouble* vector);
    void writeVectorObject(Amf3VectorObject* vector);
    void writeDictionary(Amf3Dictionary* dictionary);
    void writeValue(const Amf3Value& value);
    void writeU29(uint32_t value);
    // Copies count values from the input without keeping them; the number copied.
    uint32_t transcode(Amf3Input& input, uint32_t count);

protected:
    void setContext(Amf3Context* context) { m_context = context; }
    void resetValueCount() { m_valuesWritten = 0; }

private:
    class CompositeScope;
    void writeByte(uint8_t byte) { write(&byte, 1); }
    void writeDoubleBytes(double value);
    void scalarWritten();
    // Writes the marker and, for an object written before in this value, its reference: true
    // then, and nothing more follows.
    bool writeCompositeHead(uint8_t marker, const Amf3Object* object, bool referenceable);
    template<typename Vector, typename Element> void writeNumberVector(uint8_t marker, const Vector* vector);

    Amf3Context* m_context;
    uint32_t m_depth { 0 };
    uint32_t m_valuesWritten { 0 };
};

// The bytes leave a buffered writer through a sink.
class Amf3OutputSink {
public:
    virtual ~Amf3OutputSink() = default;
    virtual void write(const uint8_t* bytes, size_t length) = 0;
};

// The session's writer: buffers what it is given and hands it to the sink when full.
class TelemetryOutputBuffer : public Amf3Output {
public:
    static constexpr uint32_t kMinimumCapacity = 256;
    static constexpr uint32_t kMaximumCapacity = 1048576;

    TelemetryOutputBuffer(Amf3Context* context, Amf3OutputSink* sink, uint32_t length);
    void write(const uint8_t* bytes, size_t length) override;
    // Objects are referred to only within one record.
    void valueComplete() override;
    void setLength(uint32_t length);

    uint32_t capacity() const { return m_capacity; }
    uint32_t pending() const { return m_pending; }
    uint32_t requestedLength() const { return m_requestedLength; }
    const uint8_t* data() const { return m_buffer.get(); }
    // The pending bytes go to the sink.
    void drain();

private:
    uint32_t m_capacity;
    uint32_t m_pending { 0 };
    std::unique_ptr<uint8_t[]> m_buffer;
    Amf3OutputSink* m_sink;
    uint32_t m_requestedLength;
};

} // namespace telemetry
