#pragma once

#include "debug/telemetry/Amf3Value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace telemetry {

class Amf3ByteArray;
class Amf3Dictionary;
class Amf3RecordedArray;
class Amf3VectorObject;

// Reading failures are reported through the reader's error, never by throwing.
enum Amf3Error : uint32_t {
    kAmf3NoError = 0,
    kAmf3Malformed = 1,
    kAmf3NotEnoughBytes = 2,
    kAmf3OutOfMemory = 3,
};

// The reader's reference lists. The string list owns copies, the class list shares its
// descriptions, the object list holds a reference on each object: a list reference for the
// command reader (so cycles read from the wire can be grouped), a plain one inside recorded
// values.
class Amf3ReadReferences {
public:
    enum class Holding { ListReferences, PlainReferences };
    explicit Amf3ReadReferences(Holding holding = Holding::ListReferences)
        : m_holding(holding)
    {
    }
    ~Amf3ReadReferences() { clearAll(); }
    Amf3ReadReferences(const Amf3ReadReferences&) = delete;
    Amf3ReadReferences& operator=(const Amf3ReadReferences&) = delete;

    void addString(std::string text);
    // Takes over the caller's share of the description.
    void addClass(const Amf3Traits* traits);
    void addObject(Amf3Object* object);
    // A copy, or false when the index is out of range.
    bool getString(uint32_t index, std::string* text) const;
    const Amf3Traits* getClass(uint32_t index) const;
    // Borrowed; null when out of range.
    Amf3Object* getObject(uint32_t index) const;
    void mark();
    // Frees or releases the entries past the marked counts.
    void rollBack();
    void clearObjects();
    void clearStrings();
    void clearClasses();
    void clearAll();
    uint64_t size() const;
    uint32_t stringCount() const { return uint32_t(m_strings.size()); }
    uint32_t objectCount() const { return uint32_t(m_objects.size()); }

private:
    // The lists grow by doubling from two entries; their allocated bytes count in size().
    static uint32_t grownCapacity(uint32_t capacity, size_t count);
    void truncateObjects(size_t count);
    void truncateClasses(size_t count);

    Holding m_holding;
    std::vector<std::string> m_strings;
    std::vector<const Amf3Traits*> m_classes;
    std::vector<Amf3Object*> m_objects;
    uint32_t m_stringCapacity { 0 };
    uint32_t m_classCapacity { 0 };
    uint32_t m_objectCapacity { 0 };
    size_t m_markedStrings { 0 };
    size_t m_markedClasses { 0 };
    size_t m_markedObjects { 0 };
};

// The reading half of the telemetry's AMF3. Every reader reports success and leaves its result
// in an out parameter; composite results carry one reference for the caller. A reader that has
// failed stays failed until its owner clears the error.
class Amf3Input {
public:
    static constexpr uint8_t kNoMarker = 255;
    // Composite values nest at most this deep.
    static constexpr size_t kMaximumDepth = 64;

    explicit Amf3Input(Amf3Context* context)
        : m_context(context)
    {
    }
    virtual ~Amf3Input() = default;
    // Reads nothing and answers false when fewer than length bytes are unread.
    virtual bool read(uint8_t* bytes, size_t length) = 0;
    virtual uint32_t available() const = 0;

    Amf3Context* inputContext() const { return m_context; }
    uint32_t error() const { return m_error; }
    void setError(uint32_t error)
    {
        if (!m_error)
            m_error = error;
    }
    // Also forgets a marker peeked at.
    void clearError()
    {
        m_error = kAmf3NoError;
        m_peekedMarker = kNoMarker;
    }

    uint8_t peekMarker();
    bool expectMarker(std::initializer_list<uint8_t> accepted, uint8_t* marker);
    bool readU29(uint32_t* value);
    bool readBool(bool* value);
    bool readInt(int32_t* value);
    bool readUint(uint32_t* value);
    bool readDouble(double* value);
    // Markers 6, 1 and 0; present is false for 1 and 0.
    bool readString(std::string* text, bool* present);
    bool readStringBody(std::string* text);
    bool readDate(Amf3Date** date);
    bool readArray(Amf3RecordedArray** array);
    bool readObject(Amf3ClassObject** object);
    bool readByteArray(Amf3ByteArray** bytes);
    bool readXml(Amf3Xml** xml);
    bool readVectorInt(Amf3VectorInt** vector);
    bool readVectorUint(Amf3VectorUint** vector);
    bool readVectorDouble(Amf3VectorDouble** vector);
    bool readVectorObject(Amf3VectorObject** vector);
    bool readDictionary(Amf3Dictionary** dictionary);
    bool readValue(Amf3Value* value);
    bool skipValue();

protected:
    void setInputContext(Amf3Context* context) { m_context = context; }

private:
    class OpenComposite;
    enum class CompositeStart { Absent, Reference, New, Failed };
    // The marker, then the reference or the start of a new value: r is left in word.
    CompositeStart startComposite(std::initializer_list<uint8_t> accepted, uint8_t* marker, uint32_t* word,
                                  Amf3Object** referenced);
    // Absent, a reference or a failure end the read (the answer is its success); nullopt when a
    // new value follows.
    template<typename T> std::optional<bool> beginComposite(uint8_t kind, uint8_t alternative, T** out, uint8_t* marker, uint32_t* word);
    Amf3Object* resolveReference(uint32_t index);
    bool readBytes(uint8_t* bytes, size_t length);
    // A payload whose length came from the wire.
    bool readPayload(uint32_t length, std::string* bytes);
    // A composite whose new value is its length word's bytes: make turns them and the marker
    // into the value.
    template <typename T, typename Make>
    bool readPayloadComposite(uint8_t kind, uint8_t alternative, T** out, Make make);
    bool readDoubleBytes(double* value);
    bool readClass(uint32_t word, const Amf3Traits** traits);
    bool readMembers(Amf3ClassObject* object, const Amf3Traits* traits);
    template<typename Vector> bool readNumberVector(uint8_t expected, uint8_t alternative, Vector** out);
    bool readCompositeValue(uint8_t marker, Amf3Object** object);

    uint32_t m_error { kAmf3NoError };
    uint8_t m_peekedMarker { kNoMarker };
    Amf3Context* m_context;
    std::vector<Amf3Object*> m_openObjects;
    // The composites made while the outermost open one is read.
    std::vector<Amf3Object*> m_readObjects;
    Amf3CycleGroup* m_cycleGroup { nullptr };
};

} // namespace telemetry
