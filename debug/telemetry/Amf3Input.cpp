/*
 * Decodes AMF3 values from a byte stream and keeps the tables through which later bytes refer back
 * to earlier strings, class descriptions and objects. Each typed reader takes a marker, then a
 * variable-length word whose low bit tells inline content from a table index, then the content;
 * readValue picks the reader by peeking at the marker. Inline values enter the tables in stream
 * order, so even a value nobody wants has to be read in full. The first error is sticky: byte
 * reads fail from then on, and callers pass false upward. Containers stay on an open stack while
 * their contents are read, which is how a reference that closes a cycle is noticed.
 */
#include "debug/telemetry/Amf3Input.h"

#include "debug/telemetry/Amf3Composites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace telemetry {

// Doubles from 2 until count fits, so three entries on a capacity of 2 give 4, and a first entry
// gives 2. The figure is kept apart from the vector's own capacity and serves size() alone.
uint32_t Amf3ReadReferences::grownCapacity(uint32_t capacity, size_t count)
{
    while (count > capacity)
        capacity = capacity ? capacity * 2 : 2;
    return capacity;
}

void Amf3ReadReferences::addString(std::string text)
{
    m_strings.push_back(std::move(text));
    m_stringCapacity = grownCapacity(m_stringCapacity, m_strings.size());
}

// Takes over the caller's reference to the description: none is added here, and truncateClasses
// gives it up with releaseTraits.
void Amf3ReadReferences::addClass(const Amf3Traits* traits)
{
    m_classes.push_back(traits);
    m_classCapacity = grownCapacity(m_classCapacity, m_classes.size());
}

// The table takes a reference of its own, so the caller still owns the one it had. An object's
// index is its position here, which makes the order of these calls part of the format.
void Amf3ReadReferences::addObject(Amf3Object* object)
{
    if (m_holding == Holding::ListReferences)
        object->addListRef();
    else
        object->addRef();
    m_objects.push_back(object);
    m_objectCapacity = grownCapacity(m_objectCapacity, m_objects.size());
}

bool Amf3ReadReferences::getString(uint32_t index, std::string* text) const
{
    if (index >= m_strings.size())
        return false;
    *text = m_strings[index];
    return true;
}

const Amf3Traits* Amf3ReadReferences::getClass(uint32_t index) const
{
    return index < m_classes.size() ? m_classes[index] : nullptr;
}

// The pointer is borrowed: a caller that keeps the object adds its own reference, as
// resolveReference does.
Amf3Object* Amf3ReadReferences::getObject(uint32_t index) const
{
    return index < m_objects.size() ? m_objects[index] : nullptr;
}

// Remembers the three table sizes so that rollBack can drop whatever a failed read added after
// this point. There is one mark, and a second call replaces the first.
void Amf3ReadReferences::mark()
{
    m_markedStrings = m_strings.size();
    m_markedClasses = m_classes.size();
    m_markedObjects = m_objects.size();
}

void Amf3ReadReferences::truncateObjects(size_t count)
{
    // Released from the last: an object read later may be held by one read before it. A
    // release that ends a cycle group frees every member at once (whether the released object
    // is a member or only held one), so the table's later entries for members of an ended group
    // are dropped without touching them or their group.
    // Each entry's group is read before any release, while every entry is alive.
    std::vector<std::pair<Amf3Object*, Amf3CycleGroup*>> dropped;
    while (m_objects.size() > count) {
        dropped.emplace_back(m_objects.back(), m_objects.back()->cycleGroup());
        m_objects.pop_back();
    }
    // The watch has to exist before the first release, since it is asked about groups that end
    // during this loop.
    Amf3GroupWatch watch;
    for (auto [object, group] : dropped) {
        if (group && watch.ended(group))
            continue;
        object->release();
    }
    // The mark never stays above the table's size. If a mark of 5 outlived a clear, two objects
    // added later would lie below it and survive a rollBack that should drop them.
    m_markedObjects = std::min(m_markedObjects, count);
}

void Amf3ReadReferences::truncateClasses(size_t count)
{
    // Each entry leaves the table before its reference is given up, so the table never holds a
    // released description.
    while (m_classes.size() > count) {
        const Amf3Traits* traits = m_classes.back();
        m_classes.pop_back();
        traits->releaseTraits();
    }
    m_markedClasses = std::min(m_markedClasses, count);
}

void Amf3ReadReferences::rollBack()
{
    // Objects first: an instance may still use a description about to go.
    truncateObjects(m_markedObjects);
    truncateClasses(m_markedClasses);
    // The test matters because resize would otherwise lengthen a shorter list with empty strings,
    // and indexes that should be refused would resolve.
    if (m_strings.size() > m_markedStrings)
        m_strings.resize(m_markedStrings);
}

void Amf3ReadReferences::clearObjects()
{
    truncateObjects(0);
}

void Amf3ReadReferences::clearStrings()
{
    m_strings.clear();
    m_markedStrings = 0;
}

void Amf3ReadReferences::clearClasses()
{
    truncateClasses(0);
}

// Objects go before classes for the same reason as in rollBack.
void Amf3ReadReferences::clearAll()
{
    clearStrings();
    clearObjects();
    clearClasses();
}

// An estimate built from the simulated capacities, which grow but are not reduced by a rollback or
// a clear, so the result does not fall when entries are dropped.
uint64_t Amf3ReadReferences::size() const
{
    return uint64_t(m_stringCapacity + m_classCapacity + m_objectCapacity) * sizeof(void*) + 168;
}

// A composite value being read: on the reader's open stack from when it is made until its
// contents are read. Leaving the outermost one completes a cycle group built meanwhile. Every
// composite made while one outermost value is read belongs to the group once the value holds a
// cycle: a composite made beside the cycle may hold members, and its references to them were
// taken while the group's count did not count them.
class Amf3Input::OpenComposite {
public:
    OpenComposite(Amf3Input& input, Amf3Object* object)
        : m_input(input)
    {
        m_input.m_openObjects.push_back(object);
        m_input.m_readObjects.push_back(object);
        // A group already exists when an earlier part of the same outermost value closed a cycle;
        // this composite then joins at once, as resolveReference only reaches those made before
        // the cycle was found.
        if (m_input.m_cycleGroup && !object->cycleGroup())
            object->joinGroup(m_input.m_cycleGroup);
    }
    ~OpenComposite()
    {
        m_input.m_openObjects.pop_back();
        if (!m_input.m_openObjects.empty())
            return;
        // These are plain pointers without references, valid while the reference table holds the
        // objects, so they are not kept beyond the outermost value.
        m_input.m_readObjects.clear();
        if (m_input.m_cycleGroup) {
            // The group is created with count -1 and stays open while values are read. The
            // complement turns -1 into 0 and -3 into 2, giving the finished group a count that is
            // not negative.
            m_input.m_cycleGroup->count = ~m_input.m_cycleGroup->count;
            m_input.m_cycleGroup = nullptr;
        }
    }

private:
    Amf3Input& m_input;
};

// All input passes through here, so the sticky error check covers every reader. A zero length
// succeeds without calling read, and a short stream is reported before anything is consumed.
bool Amf3Input::readBytes(uint8_t* bytes, size_t length)
{
    if (m_error)
        return false;
    if (length == 0)
        return true;
    if (available() < length || !read(bytes, length)) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    return true;
}

bool Amf3Input::readPayload(uint32_t length, std::string* bytes)
{
    // The length is checked against what has arrived before anything is allocated for it.
    if (available() < length) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    bytes->resize(length);
    return readBytes(reinterpret_cast<uint8_t*>(bytes->data()), length);
}

// The marker byte is really consumed from the stream and parked in m_peekedMarker, so available()
// no longer counts it. It has to be taken through expectMarker or startComposite before the bytes
// behind it are read. On failure the result is kNoMarker, and callers test m_error to tell.
uint8_t Amf3Input::peekMarker()
{
    if (m_peekedMarker != kNoMarker)
        return m_peekedMarker;
    uint8_t marker = 0;
    if (!readBytes(&marker, 1))
        return kNoMarker;
    m_peekedMarker = marker;
    return marker;
}

// Takes the parked marker only if it is one of those accepted. A mismatch sets the error and
// leaves the marker parked.
bool Amf3Input::expectMarker(std::initializer_list<uint8_t> accepted, uint8_t* marker)
{
    if (m_error)
        return false;
    uint8_t next = peekMarker();
    if (m_error)
        return false;
    if (std::find(accepted.begin(), accepted.end(), next) == accepted.end()) {
        setError(kAmf3Malformed);
        return false;
    }
    m_peekedMarker = kNoMarker;
    *marker = next;
    return true;
}

// Reads one to four bytes, seven bits from each of the first three while the top bit is set: 0x81
// 0x00 gives 1 << 7 | 0 = 128.
bool Amf3Input::readU29(uint32_t* value)
{
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t byte = 0;
        if (!readBytes(&byte, 1))
            return false;
        // The fourth byte has no continuation bit and gives all eight bits, for 7 * 3 + 8 = 29 in
        // total. Four 0xFF bytes give 0x1FFFFFFF, the largest result.
        if (i == 3) {
            result = result << 8 | byte;
            break;
        }
        result = result << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    *value = result;
    return true;
}

bool Amf3Input::readDoubleBytes(double* value)
{
    uint8_t bytes[8];
    if (!readBytes(bytes, sizeof bytes))
        return false;
    // The bytes arrive most significant first and are assembled by shifting, so the result does
    // not depend on the host's byte order: 3F F0 and six zero bytes become 1.0.
    uint64_t bits = 0;
    for (uint8_t byte : bytes)
        bits = bits << 8 | byte;
    std::memcpy(value, &bits, sizeof bits);
    return true;
}

bool Amf3Input::readBool(bool* value)
{
    uint8_t marker;
    if (!expectMarker({ kAmf3False, kAmf3True }, &marker))
        return false;
    *value = marker == kAmf3True;
    return true;
}

namespace {

// A double's truncation to an integer type, with what does not fit (NaN, out of range) as 0:
// the conversion itself would be undefined.
template<typename Integer> Integer truncated(double value)
{
    // Truncating before the range test lets 2147483647.5 through as 2147483647 for int32_t, while
    // 2147483648.0 gives 0. For uint32_t, -0.5 gives 0 by truncation and -1.0 gives 0 by the range
    // test.
    double whole = std::trunc(value);
    // The test is written as a negated "in range" because every comparison with NaN is false,
    // which sends NaN to the 0 branch as well.
    if (!(whole >= double(std::numeric_limits<Integer>::min()) && whole <= double(std::numeric_limits<Integer>::max())))
        return 0;
    return Integer(whole);
}

} // namespace

// Accepts either number marker, since an integer outside the 29-bit range can only travel as a
// double.
bool Amf3Input::readInt(int32_t* value)
{
    uint8_t marker;
    if (!expectMarker({ kAmf3Integer, kAmf3Double }, &marker))
        return false;
    if (marker == kAmf3Double) {
        double number = 0;
        if (!readDoubleBytes(&number))
            return false;
        *value = truncated<int32_t>(number);
        return true;
    }
    // The word is a 29-bit two's complement number. Shifting left by 3 puts its sign bit at the
    // top and the signed shift back spreads it: 0x1FFFFFFF becomes 0xFFFFFFF8, then -1, and
    // 0x10000000 becomes -268435456.
    uint32_t word = 0;
    if (!readU29(&word))
        return false;
    *value = int32_t(word << 3) >> 3;
    return true;
}

bool Amf3Input::readUint(uint32_t* value)
{
    uint8_t marker;
    if (!expectMarker({ kAmf3Integer, kAmf3Double }, &marker))
        return false;
    if (marker == kAmf3Double) {
        double number = 0;
        if (!readDoubleBytes(&number))
            return false;
        *value = truncated<uint32_t>(number);
        return true;
    }
    // No sign extension here: the word 0x1FFFFFFF, which readInt returns as -1, comes out as
    // 536870911.
    return readU29(value);
}

// Stricter than the integer readers: a number sent under the integer marker is refused as
// malformed.
bool Amf3Input::readDouble(double* value)
{
    uint8_t marker;
    if (!expectMarker({ kAmf3Double }, &marker))
        return false;
    return readDoubleBytes(value);
}

// Reads a string without its marker, the form also used for class names, member names and a
// vector's type name. With the low bit clear the rest is a table index (word 2 is entry 1); with
// it set the rest is a length (word 7 is three bytes inline).
bool Amf3Input::readStringBody(std::string* text)
{
    uint32_t word = 0;
    if (!readU29(&word))
        return false;
    if (!(word & 1)) {
        if (!m_context->readReferences->getString(word >> 1, text)) {
            setError(kAmf3Malformed);
            return false;
        }
        return true;
    }
    uint32_t length = word >> 1;
    text->clear();
    // The empty string does not enter the table. Adding it would shift the index of each later
    // string and make references resolve to the wrong text.
    if (length == 0)
        return true;
    if (!readPayload(length, text))
        return false;
    m_context->readReferences->addString(*text);
    return true;
}

// Null and undefined both succeed with present false and empty text, so a caller that must tell an
// absent string from an empty one looks at present.
bool Amf3Input::readString(std::string* text, bool* present)
{
    uint8_t marker;
    if (!expectMarker({ kAmf3String, kAmf3Null, kAmf3Undefined }, &marker))
        return false;
    *present = marker == kAmf3String;
    text->clear();
    return !*present || readStringBody(text);
}

// Returns the object with a reference added for the caller, or null with the error set when the
// index is past the table.
Amf3Object* Amf3Input::resolveReference(uint32_t index)
{
    Amf3Object* object = m_context->readReferences->getObject(index);
    if (!object) {
        setError(kAmf3Malformed);
        return nullptr;
    }
    // Only a reference to a value still open closes a cycle; one to a finished sibling is an
    // ordinary shared reference. If array A holds B and B refers back to A, A is found on the
    // stack and both A and B join the group.
    if (std::find(m_openObjects.begin(), m_openObjects.end(), object) != m_openObjects.end()) {
        // A back reference to a value still being read: every value made during the outermost
        // one joins one group, which only references from outside keep alive. (The values made
        // are alive: the reference table holds each.)
        if (!m_cycleGroup)
            m_cycleGroup = new Amf3CycleGroup { -1, {} };
        for (Amf3Object* made : m_readObjects) {
            if (!made->cycleGroup())
                made->joinGroup(m_cycleGroup);
        }
    }
    object->addRef();
    return object;
}

// Takes the marker and the header word common to all composites. Absent means null or undefined
// with no word behind it, New leaves the word for the caller to interpret, and Reference hands
// over an object carrying a reference the caller must release or pass on.
Amf3Input::CompositeStart Amf3Input::startComposite(std::initializer_list<uint8_t> accepted, uint8_t* marker, uint32_t* word,
                                                    Amf3Object** referenced)
{
    if (m_error)
        return CompositeStart::Failed;
    uint8_t next = peekMarker();
    if (m_error)
        return CompositeStart::Failed;
    bool absent = next == kAmf3Null || next == kAmf3Undefined;
    if (!absent && std::find(accepted.begin(), accepted.end(), next) == accepted.end()) {
        setError(kAmf3Malformed);
        return CompositeStart::Failed;
    }
    m_peekedMarker = kNoMarker;
    *marker = next;
    if (next == kAmf3Null || next == kAmf3Undefined)
        return CompositeStart::Absent;
    if (!readU29(word))
        return CompositeStart::Failed;
    if (*word & 1) {
        // Each nesting level costs stack in the reader and later in the writer: a peer's
        // deeply nested value is refused as malformed, not followed down.
        if (m_openObjects.size() >= kMaximumDepth) {
            setError(kAmf3Malformed);
            return CompositeStart::Failed;
        }
        return CompositeStart::New;
    }
    *referenced = resolveReference(*word >> 1);
    return *referenced ? CompositeStart::Reference : CompositeStart::Failed;
}

// An engaged result is the caller's final answer: true with *out set to the referenced object, or
// null for an absent value, and false on failure. An empty result means new content follows and
// the caller must read it. Callers therefore test whether the optional is engaged, not the bool
// inside it.
template<typename T> std::optional<bool> Amf3Input::beginComposite(uint8_t kind, uint8_t alternative, T** out, uint8_t* marker, uint32_t* word)
{
    *out = nullptr;
    Amf3Object* referenced = nullptr;
    switch (startComposite({ kind, alternative }, marker, word, &referenced)) {
    case CompositeStart::Absent:
        return true;
    case CompositeStart::Failed:
        return false;
    case CompositeStart::New:
        return std::nullopt;
    case CompositeStart::Reference:
        break;
    }
    // A reference must name a value of the kind asked for; both XML markers make one kind.
    bool sameKind = referenced->marker() == kind || (kind == kAmf3XmlDocument && referenced->marker() == kAmf3Xml);
    // The static_cast below relies on this check, because the index comes from the stream and may
    // name any kind of object. The reference that resolveReference added is given back on a
    // mismatch.
    if (!sameKind) {
        referenced->release();
        setError(kAmf3Malformed);
        return false;
    }
    *out = static_cast<T*>(referenced);
    return true;
}

bool Amf3Input::readDate(Amf3Date** date)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kAmf3Date, kAmf3Date, date, &marker, &word))
        return *done;
    double milliseconds = 0;
    if (!readDoubleBytes(&milliseconds))
        return false;
    // The object starts with the reference that goes to the caller, and the table adds its own.
    // Dates and the other leaf values skip the open stack, since they hold no values that could
    // refer back.
    Amf3Date* made = new Amf3Date(milliseconds);
    m_context->readReferences->addObject(made);
    *date = made;
    return true;
}

// Shared by the kinds whose body is a run of bytes, with word >> 1 as the length. The payload is
// complete before make is called, so a failed read leaves neither an object nor a table entry
// behind.
template <typename T, typename Make>
bool Amf3Input::readPayloadComposite(uint8_t kind, uint8_t alternative, T** out, Make make)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kind, alternative, out, &marker, &word))
        return *done;
    std::string payload;
    if (!readPayload(word >> 1, &payload))
        return false;
    T* made = make(std::move(payload), marker);
    m_context->readReferences->addObject(made);
    *out = made;
    return true;
}

// Both markers are accepted, and the object is told which one it came with.
bool Amf3Input::readXml(Amf3Xml** xml)
{
    return readPayloadComposite(kAmf3XmlDocument, kAmf3Xml, xml,
        [](std::string&& text, uint8_t marker) { return new Amf3Xml(std::move(text), marker == kAmf3XmlDocument); });
}

bool Amf3Input::readByteArray(Amf3ByteArray** bytes)
{
    return readPayloadComposite(kAmf3ByteArray, kAmf3ByteArray, bytes, [this](std::string&& data, uint8_t) {
        Amf3ByteArray* made = new Amf3ByteArray(m_context);
        made->write(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        return made;
    });
}

template<typename Vector> bool Amf3Input::readNumberVector(uint8_t expected, uint8_t alternative, Vector** out)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(expected, alternative, out, &marker, &word))
        return *done;
    uint32_t count = word >> 1;
    uint8_t fixed = 0;
    if (!readBytes(&fixed, 1))
        return false;
    // The double marker is accepted only by readVectorDouble, so the size chosen from the marker
    // agrees with the element type.
    size_t size = marker == kAmf3VectorDouble ? 8 : 4;
    // The whole size must have arrived before the elements are made.
    if (available() < uint64_t(count) * size) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    Amf3Ref<Vector> made(new Vector(count, fixed != 0));
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[8];
        if (!readBytes(bytes, size))
            return false;
        uint64_t bits = 0;
        for (size_t b = 0; b < size; ++b)
            bits = bits << 8 | bytes[b];
        // The bits are copied, not converted, so the int and uint readers can accept each other's
        // marker: four 0xFF bytes are -1 in an int vector and 4294967295 in a uint vector.
        std::decay_t<decltype(made->get(0))> element;
        if constexpr (sizeof(element) == 8) {
            std::memcpy(&element, &bits, 8);
        } else {
            uint32_t word32 = uint32_t(bits);
            std::memcpy(&element, &word32, 4);
        }
        made->set(i, element);
    }
    // Registering after the elements is harmless here because plain numbers add no table entries.
    // The containers below register before reading their contents, as nested values take the
    // following indexes.
    m_context->readReferences->addObject(made.get());
    *out = made.release();
    return true;
}

bool Amf3Input::readVectorInt(Amf3VectorInt** vector)
{
    return readNumberVector<Amf3VectorInt>(kAmf3VectorInt, kAmf3VectorUint, vector);
}

bool Amf3Input::readVectorUint(Amf3VectorUint** vector)
{
    return readNumberVector<Amf3VectorUint>(kAmf3VectorUint, kAmf3VectorInt, vector);
}

bool Amf3Input::readVectorDouble(Amf3VectorDouble** vector)
{
    return readNumberVector<Amf3VectorDouble>(kAmf3VectorDouble, kAmf3VectorDouble, vector);
}

bool Amf3Input::readVectorObject(Amf3VectorObject** vector)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kAmf3VectorObject, kAmf3VectorObject, vector, &marker, &word))
        return *done;
    uint32_t count = word >> 1;
    uint8_t fixed = 0;
    if (!readBytes(&fixed, 1))
        return false;
    // Each element takes at least one byte: a count beyond what has arrived is refused before a
    // holder is made for it, so the peer's count cannot decide how much memory is taken.
    if (available() < count) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    Amf3Ref<Amf3VectorObject> made(new Amf3VectorObject(m_context, count, fixed != 0));
    // The vector needs its index before its elements are read, both to keep the numbering in
    // stream order and so that an element can refer to it. After a failure the partly read vector
    // stays in the table until a rollBack or a clear.
    m_context->readReferences->addObject(made.get());
    // Declared after made, so on an early return it leaves the open stack before made gives up its
    // reference.
    OpenComposite open(*this, made.get());
    std::string typeName;
    if (!readStringBody(&typeName))
        return false;
    // An empty type name is stored as "*", the name for an untyped vector.
    made->setTypeName(typeName.empty() ? std::string("*") : typeName);
    for (uint32_t i = 0; i < count; ++i) {
        if (!made->element(i)->recordDense(*this))
            return false;
    }
    *vector = made.release();
    return true;
}

bool Amf3Input::readDictionary(Amf3Dictionary** dictionary)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kAmf3Dictionary, kAmf3Dictionary, dictionary, &marker, &word))
        return *done;
    uint32_t count = word >> 1;
    // Each pair needs at least one byte for the key and one for the value, plus the weak-keys
    // flag: a count of 3 needs at least 7 bytes.
    if (available() < uint64_t(count) * 2 + 1) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    uint8_t weak = 1;
    if (available() > 0)
        readBytes(&weak, 1);
    // A context may supply its own factory for the dictionary; a null result from it is reported
    // as out of memory.
    Amf3Object* made = m_context->dictionaryFactory ? m_context->dictionaryFactory(int32_t(count), weak != 0, m_context)
                                                    : new Amf3Dictionary(int32_t(count), weak != 0);
    if (!made) {
        setError(kAmf3OutOfMemory);
        return false;
    }
    Amf3Ref<Amf3Dictionary> held(static_cast<Amf3Dictionary*>(made));
    m_context->readReferences->addObject(made);
    {
        // The inner block closes the composite, and completes any cycle group, before the
        // reference is passed to the caller.
        OpenComposite open(*this, made);
        if (!held->readEntries(*this, count))
            return false;
    }
    *dictionary = held.release();
    return true;
}

bool Amf3Input::readArray(Amf3RecordedArray** array)
{
    *array = nullptr;
    if (m_error)
        return false;
    uint8_t next = peekMarker();
    if (m_error)
        return false;
    if (next != kAmf3Array && next != kAmf3Null && next != kAmf3Undefined) {
        // Any other value is held alone, as a recorded value.
        Amf3Ref<Amf3RecordedArray> holder(new Amf3RecordedArray(m_context, Amf3RecordedArray::Kind::Holder));
        if (!holder->recordDense(*this))
            return false;
        *array = holder.release();
        return true;
    }
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kAmf3Array, kAmf3Array, array, &marker, &word))
        return *done;
    Amf3Ref<Amf3RecordedArray> made(new Amf3RecordedArray(m_context, Amf3RecordedArray::Kind::Array));
    m_context->readReferences->addObject(made.get());
    {
        OpenComposite open(*this, made.get());
        // Named members come first and run until an empty name, even when the array has none.
        for (;;) {
            std::string name;
            if (!readStringBody(&name))
                return false;
            if (name.empty())
                break;
            if (!made->recordNamed(name, *this))
                return false;
        }
        // The dense count comes from the header, so word 5 means two values. Nothing is allocated
        // from it in advance, and a count larger than the data ends at the first value that cannot
        // be read.
        for (uint32_t i = 0; i < word >> 1; ++i) {
            if (!made->recordDense(*this))
                return false;
        }
    }
    *array = made.release();
    return true;
}

// Decodes the rest of an object's header, whose lowest bit is already known to be set. The
// description returned is borrowed from the table, which keeps it alive.
bool Amf3Input::readClass(uint32_t word, const Amf3Traits** traits)
{
    Amf3ReadReferences* references = m_context->readReferences;
    // With the second bit clear, the description is one already read: word 9 is binary 1001 and
    // names entry 9 >> 2 = 2.
    if ((word & 3) == 1) {
        *traits = references->getClass(word >> 2);
        if (!*traits) {
            setError(kAmf3Malformed);
            return false;
        }
        return true;
    }
    if ((word & 7) == 7) {
        // Externalizable classes are not supported.
        setError(kAmf3Malformed);
        return false;
    }
    std::string className;
    if (!readStringBody(&className))
        return false;
    // Bit 3 is the dynamic flag and the member count starts at bit 4: word 0x2B is binary 101011,
    // an inline description with the dynamic flag set and two sealed members.
    uint32_t memberCount = word >> 4;
    // Every member name takes at least one byte.
    if (available() < memberCount) {
        setError(kAmf3NotEnoughBytes);
        return false;
    }
    // The lookup may find nothing, or there may be no registry; the description is still made from
    // the stream, as its member names are needed to read the values.
    const Amf3Traits* registered = m_context->registry ? m_context->registry->find(className) : nullptr;
    Amf3ReadTraits* made = new Amf3ReadTraits(className, memberCount, (word >> 3) & 1, registered);
    // From here the table owns the description, so the early returns below do not leak it, though
    // they can leave it there with fewer names than its count.
    references->addClass(made);
    for (uint32_t i = 0; i < memberCount; ++i) {
        std::string name;
        if (!readStringBody(&name))
            return false;
        made->addMember(std::move(name));
    }
    *traits = made;
    return true;
}

bool Amf3Input::readMembers(Amf3ClassObject* object, const Amf3Traits* traits)
{
    for (uint32_t i = 0; i < traits->memberCount(); ++i) {
        const std::string* name = traits->memberName(i);
        // Guards against a description whose names did not all arrive, which a later object could
        // still reach by index.
        if (!name) {
            setError(kAmf3Malformed);
            return false;
        }
        // False without an error means the object did not take the member. Its value is then read
        // and dropped, as the next member would otherwise start in the middle of it.
        if (!object->readSealedMember(*this, *name) && (m_error || !skipValue()))
            return false;
        if (m_error)
            return false;
    }
    if (!traits->isDynamic())
        return true;
    // Dynamic members are name and value pairs ended by an empty name, so there is no count to
    // check.
    for (;;) {
        std::string name;
        if (!readStringBody(&name))
            return false;
        if (name.empty())
            return true;
        if (!object->readDynamicMember(*this, name) && (m_error || !skipValue()))
            return false;
        if (m_error)
            return false;
    }
}

bool Amf3Input::readObject(Amf3ClassObject** object)
{
    uint8_t marker;
    uint32_t word = 0;
    if (std::optional<bool> done = beginComposite(kAmf3Object, kAmf3Object, object, &marker, &word))
        return *done;
    const Amf3Traits* traits = nullptr;
    if (!readClass(word, &traits))
        return false;
    Amf3Object* instance = traits->createInstance(m_context);
    // The marker is checked before the cast to Amf3ClassObject below, and an instance of another
    // kind is released here because nothing else owns it yet.
    if (!instance || instance->marker() != kAmf3Object) {
        if (instance)
            instance->release();
        setError(kAmf3OutOfMemory);
        return false;
    }
    Amf3Ref<Amf3ClassObject> made(static_cast<Amf3ClassObject*>(instance));
    // Registered before its members so that a member can refer to the object itself and nested
    // objects get the indexes after it.
    m_context->readReferences->addObject(instance);
    {
        OpenComposite open(*this, instance);
        if (!readMembers(made.get(), traits))
            return false;
    }
    *object = made.release();
    return true;
}

bool Amf3Input::readCompositeValue(uint8_t marker, Amf3Object** object)
{
    switch (marker) {
    case kAmf3XmlDocument:
    case kAmf3Xml:
        return readXml(reinterpret_cast<Amf3Xml**>(object));
    case kAmf3Date:
        return readDate(reinterpret_cast<Amf3Date**>(object));
    case kAmf3Array:
        return readArray(reinterpret_cast<Amf3RecordedArray**>(object));
    case kAmf3Object: {
        Amf3ClassObject* read = nullptr;
        bool ok = readObject(&read);
        *object = read;
        return ok;
    }
    case kAmf3ByteArray: {
        // The byte array has several base classes, so it is read through a pointer of its own type
        // and converted with a static_cast, which adjusts the address if the base needs it.
        Amf3ByteArray* read = nullptr;
        bool ok = readByteArray(&read);
        *object = static_cast<Amf3Object*>(read);
        return ok;
    }
    case kAmf3VectorInt:
        return readVectorInt(reinterpret_cast<Amf3VectorInt**>(object));
    case kAmf3VectorUint:
        return readVectorUint(reinterpret_cast<Amf3VectorUint**>(object));
    case kAmf3VectorDouble:
        return readVectorDouble(reinterpret_cast<Amf3VectorDouble**>(object));
    case kAmf3VectorObject:
        return readVectorObject(reinterpret_cast<Amf3VectorObject**>(object));
    case kAmf3Dictionary:
        return readDictionary(reinterpret_cast<Amf3Dictionary**>(object));
    default:
        setError(kAmf3Malformed);
        return false;
    }
}

bool Amf3Input::readValue(Amf3Value* value)
{
    // The old value goes first, so after a failure the caller holds an emptied value and not a
    // stale one.
    value->destroy();
    // The marker is only peeked at, and the reader chosen below takes it again through its own
    // check.
    uint8_t marker = peekMarker();
    if (m_error)
        return false;
    switch (marker) {
    case kAmf3False:
    case kAmf3True: {
        bool flag = false;
        if (!readBool(&flag))
            return false;
        *value = Amf3Value::boolean(flag);
        return true;
    }
    case kAmf3Integer: {
        int32_t number = 0;
        if (!readInt(&number))
            return false;
        *value = Amf3Value::integer(number);
        return true;
    }
    case kAmf3Double: {
        double number = 0;
        if (!readDouble(&number))
            return false;
        *value = Amf3Value::number(number);
        return true;
    }
    case kAmf3Undefined:
    case kAmf3Null:
    case kAmf3String: {
        // readString reports null and undefined alike, so the peeked marker decides which of the
        // two the value becomes.
        std::string text;
        bool present = false;
        if (!readString(&text, &present))
            return false;
        *value = present ? Amf3Value::text(std::move(text)) : (marker == kAmf3Null ? Amf3Value::null() : Amf3Value::undefined());
        return true;
    }
    default:
        break;
    }
    // kAmf3Dictionary is the highest marker accepted, and anything above it is refused before
    // dispatch.
    if (marker > kAmf3Dictionary) {
        setError(kAmf3Malformed);
        return false;
    }
    // Null and undefined were handled above, so a composite reader that succeeds has set object.
    // Its reference passes to the value without another being added.
    Amf3Object* object = nullptr;
    if (!readCompositeValue(marker, &object))
        return false;
    *value = Amf3Value::adopt(object);
    return true;
}

// Reads the value in full and drops it. Strings, classes and objects inside it still enter the
// tables, so later references keep their numbering and may even point into the skipped value.
bool Amf3Input::skipValue()
{
    Amf3Value value;
    return readValue(&value);
}

} // namespace telemetry
