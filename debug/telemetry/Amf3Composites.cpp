/*
 * Holds the AMF3 values that contain other values or raw bytes. Arrays are kept in encoded form:
 * values are transcoded from an input, or written, into two byte arrays, one for indexed values
 * and one for name and value pairs, then decoded on request or transcoded again to an output.
 * Those byte arrays have a single read position each, so lookups and output save and restore it to
 * leave a walk over the names undisturbed. Dictionaries and trait-described objects keep decoded
 * values instead.
 */
#include "debug/telemetry/Amf3Composites.h"

#include <algorithm>
#include <cstring>

namespace telemetry {

Amf3ByteArray::Amf3ByteArray(Amf3Context* context)
    : Amf3Object(kAmf3ByteArray)
    , Amf3Input(context)
    , Amf3Output(context)
    , m_growable(true)
{
}

// Wraps the caller's memory without copying or owning it, so the bytes must outlive this object.
// Capacity equals length and growth is off, so a write past the end is dropped.
Amf3ByteArray::Amf3ByteArray(Amf3Context* context, uint8_t* bytes, uint32_t length)
    : Amf3Object(kAmf3ByteArray)
    , Amf3Input(context)
    , Amf3Output(context)
    , m_data(bytes)
    , m_length(length)
    , m_capacity(length)
    , m_growable(false)
{
}

// Writes at the write position, growing the buffer if needed. A write that doesn't fit a fixed
// buffer, or would end beyond 32 bits, is dropped whole and moves nothing; the sum is taken in 64
// bits so that it can't wrap.
void Amf3ByteArray::write(const uint8_t* bytes, size_t length)
{
    uint64_t end = uint64_t(m_writePosition) + length;
    if (end > m_capacity) {
        if (!m_growable || end > UINT32_MAX)
            return;
        // At least doubling keeps repeated small writes cheap: with capacity 10, a write ending at
        // 15 allocates 22. The added 2 gets an empty array started.
        uint64_t capacity = std::max<uint64_t>(end, uint64_t(m_capacity) * 2 + 2);
        capacity = std::min<uint64_t>(capacity, UINT32_MAX);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[capacity]);
        if (m_length)
            std::memcpy(grown.get(), m_data, m_length);
        // The copy has to come before this swap, since m_data may point into the old buffer, which
        // is freed when grown goes out of scope.
        m_owned.swap(grown);
        m_data = m_owned.get();
        m_capacity = uint32_t(capacity);
    }
    if (length)
        std::memcpy(m_data + m_writePosition, bytes, length);
    m_writePosition = uint32_t(end);
    // Overwriting earlier bytes doesn't shorten the array: with length 20, three bytes written at
    // 4 leave the position at 7 and the length at 20.
    m_length = std::max(m_length, m_writePosition);
}

// All or nothing: when too few bytes are left, neither the output nor the read position changes.
bool Amf3ByteArray::read(uint8_t* bytes, size_t length)
{
    if (length > available())
        return false;
    if (length)
        std::memcpy(bytes, m_data + m_readPosition, length);
    m_readPosition += uint32_t(length);
    return true;
}

// Keeps the buffer and its capacity for reuse.
void Amf3ByteArray::clear()
{
    m_length = 0;
    m_readPosition = 0;
    m_writePosition = 0;
    resetValueCount();
}

// Only ever shortens, and pulls both positions back inside the remaining bytes. The recording
// methods use it to undo a partly written value.
void Amf3ByteArray::truncate(uint32_t length)
{
    m_length = std::min(m_length, length);
    m_readPosition = std::min(m_readPosition, m_length);
    m_writePosition = std::min(m_writePosition, m_length);
}

// The input and output bases are given their context separately, so both have to be switched
// together.
void Amf3ByteArray::useContext(Amf3Context* context)
{
    setInputContext(context);
    setContext(context);
}

Amf3RecordedArray::Amf3RecordedArray(Amf3Context* owner, Kind kind)
    : Amf3Object(kAmf3Array)
    , m_readReferences(Amf3ReadReferences::Holding::PlainReferences)
    , m_writeReferences(&m_readReferences)
    , m_context(owner->clone())
    , m_dense(&m_context)
    , m_associative(&m_context)
    , m_kind(kind)
{
    // The cloned context gets this array's own reference tables, shared by its dense and named
    // halves, so recording here doesn't go through the owner's tables.
    m_context.readReferences = &m_readReferences;
    m_context.writeReferences = &m_writeReferences;
}

Amf3RecordedArray::~Amf3RecordedArray()
{
    // The write table was built on top of the read table, so it is emptied first.
    m_writeReferences.clearObjects();
    m_readReferences.clearAll();
}

bool Amf3RecordedArray::recordDense(Amf3Input& input)
{
    uint32_t start = m_dense.length();
    // Anything other than exactly one copied value is undone, which keeps m_denseCount equal to
    // the number of values in the buffer. An error already set on the input is kept, as it is more
    // specific than "malformed".
    if (m_dense.transcode(input, 1) != 1) {
        m_dense.truncate(start);
        if (!input.error())
            input.setError(kAmf3Malformed);
        return false;
    }
    ++m_denseCount;
    return true;
}

bool Amf3RecordedArray::recordNamed(const std::string& name, Amf3Input& input)
{
    uint32_t start = m_associative.length();
    m_associative.writeText(&name);
    if (m_associative.transcode(input, 1) == 1)
        return true;
    // The name stays out when its value could not be read.
    m_associative.truncate(start);
    if (!input.error())
        input.setError(kAmf3Malformed);
    return false;
}

void Amf3RecordedArray::appendDense(const Amf3Value& value)
{
    m_dense.writeValue(value);
    ++m_denseCount;
}

void Amf3RecordedArray::appendNamed(const std::string& name, const Amf3Value& value)
{
    m_associative.writeText(&name);
    m_associative.writeValue(value);
}

// Steps through the recorded pairs, using the read position as its cursor: it reads a name and
// skips the value behind it. The end returns null and rewinds, so the next call starts over. The
// returned pointer refers to m_lastName and its text changes with the next call.
const std::string* Amf3RecordedArray::nextRecordedName()
{
    if (m_associative.available() == 0) {
        m_associative.setReadPosition(0);
        return nullptr;
    }
    bool present = false;
    // A pair that can't be read ends the walk like a normal end, with the error cleared so later
    // reads can work.
    if (!m_associative.readString(&m_lastName, &present) || !m_associative.skipValue()) {
        m_associative.clearError();
        m_associative.setReadPosition(0);
        return nullptr;
    }
    return &m_lastName;
}

// Encoded values differ in size, so there is no way to jump to an index: index 2 decodes three
// values from the start and returns the last. Reading a whole array this way takes quadratic time.
// An index past the end gives a default value.
Amf3Value Amf3RecordedArray::denseValue(uint32_t index)
{
    Amf3Value value;
    if (index >= m_denseCount)
        return value;
    uint32_t saved = m_dense.readPosition();
    m_dense.setReadPosition(0);
    for (uint32_t i = 0; i <= index; ++i) {
        if (!m_dense.readValue(&value)) {
            value.destroy();
            break;
        }
    }
    m_dense.clearError();
    m_dense.setReadPosition(saved);
    return value;
}

void Amf3RecordedArray::writeContents(Amf3Output& output)
{
    uint32_t savedDense = m_dense.readPosition();
    uint32_t savedAssociative = m_associative.readPosition();
    // Only real arrays have a named part; a holder writes just its dense values.
    if (isArray()) {
        m_associative.setReadPosition(0);
        while (m_associative.available() > 0) {
            std::string name;
            bool present = false;
            if (!m_associative.readString(&name, &present))
                break;
            output.writeStringBody(name);
            if (output.transcode(m_associative, 1) != 1)
                break;
        }
        // In AMF3 an empty name ends the named part, and it is needed even when there are no
        // pairs.
        output.writeStringBody(std::string_view());
    }
    m_dense.setReadPosition(0);
    output.transcode(m_dense, m_denseCount);
    m_dense.clearError();
    m_associative.clearError();
    m_dense.setReadPosition(savedDense);
    m_associative.setReadPosition(savedAssociative);
}

void recordDynamicMembers(Amf3RecordedArray* array, Amf3ClassObject* source)
{
    // The values go through a scratch byte array so the source writes them the usual way.
    Amf3WriteReferences scratchReferences;
    Amf3ReadReferences scratchReadReferences;
    Amf3Context scratchContext(&scratchReferences, &scratchReadReferences, nullptr);
    while (const std::string* name = source->nextDynamicName()) {
        // The name is copied because the pointer belongs to the source. The value must be written
        // before the next call to nextDynamicName(), which moves the source on to another member.
        std::string copied = *name;
        Amf3ByteArray scratch(&scratchContext);
        source->writeDynamicValue(scratch);
        Amf3Value value;
        if (scratch.readValue(&value))
            array->appendNamed(copied, value);
    }
}

Amf3VectorObject::Amf3VectorObject(Amf3Context* context, uint32_t count, bool fixed)
    : Amf3Object(kAmf3VectorObject)
    , m_fixed(fixed)
{
    m_elements.reserve(count);
    // Creates one empty holder per element. The vector keeps the reference that comes with
    // creation, and the destructor releases it.
    for (uint32_t i = 0; i < count; ++i)
        m_elements.push_back(new Amf3RecordedArray(context, Amf3RecordedArray::Kind::Holder));
}

Amf3VectorObject::~Amf3VectorObject()
{
    for (Amf3RecordedArray* element : m_elements)
        element->release();
}

// The count hint is only stored; the table starts with 128 buckets whatever it says.
Amf3Dictionary::Amf3Dictionary(int32_t countHint, bool weakKeys)
    : Amf3Object(kAmf3Dictionary)
    , m_countHint(countHint)
    , m_weakKeys(weakKeys)
    , m_buckets(128, nullptr)
{
}

Amf3Dictionary::~Amf3Dictionary()
{
    for (Entry*& head : m_buckets) {
        while (head) {
            Entry* next = head->next;
            delete head;
            head = next;
        }
    }
}

// Returns the address of the link that points to the entry, or of the null link at the end of the
// chain. That lets remove() unlink a first or later entry in the same way. A slot is no longer
// valid after grow().
Amf3Dictionary::Entry** Amf3Dictionary::findSlot(const Amf3Value& key) const
{
    Entry** slot = const_cast<Entry**>(&m_buckets[key.hash() % m_buckets.size()]);
    while (*slot && !(*slot)->key.equals(key))
        slot = &(*slot)->next;
    return slot;
}

void Amf3Dictionary::grow()
{
    // Entries are relinked, not copied, so they stay at their addresses while their buckets
    // change: hash 130 moves from bucket 2 of 128 to bucket 130 of 256.
    std::vector<Entry*> buckets(m_buckets.size() * 2, nullptr);
    for (Entry* head : m_buckets) {
        while (head) {
            Entry* next = head->next;
            Entry*& slot = buckets[head->key.hash() % buckets.size()];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

void Amf3Dictionary::set(const Amf3Value& key, const Amf3Value& value)
{
    // A known key keeps its entry and only the value is replaced, so the count stays as it is.
    if (Entry* found = *findSlot(key)) {
        found->value = value;
        return;
    }
    // The 129th entry doubles the 128 buckets. The bucket below must be computed after this,
    // because both the table and the modulus change.
    if (m_count + 1 > m_buckets.size())
        grow();
    Entry*& head = m_buckets[key.hash() % m_buckets.size()];
    head = new Entry { key, value, head };
    ++m_count;
}

bool Amf3Dictionary::remove(const Amf3Value& key)
{
    Entry** slot = findSlot(key);
    Entry* found = *slot;
    if (!found)
        return false;
    *slot = found->next;
    delete found;
    --m_count;
    return true;
}

bool Amf3Dictionary::has(const Amf3Value& key) const
{
    return *findSlot(key) != nullptr;
}

// A missing key gives a default value, which looks the same as a stored default; has() tells them
// apart.
Amf3Value Amf3Dictionary::get(const Amf3Value& key) const
{
    Entry* found = *findSlot(key);
    return found ? found->value : Amf3Value();
}

bool Amf3Dictionary::readEntries(Amf3Input& input, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        Amf3Value key;
        Amf3Value value;
        // Pairs read before a failure stay in the dictionary. Duplicate keys collapse to the last
        // value, so fewer than count entries may result.
        if (!input.readValue(&key) || !input.readValue(&value))
            return false;
        set(key, value);
    }
    return true;
}

void Amf3Dictionary::writeEntries(Amf3Output& output) const
{
    // Entries come out in bucket order, not in the order they were added, and growth can change
    // that order.
    for (Entry* head : m_buckets) {
        for (Entry* entry = head; entry; entry = entry->next) {
            output.writeValue(entry->key);
            output.writeValue(entry->value);
        }
    }
}

Amf3GenericObject::Amf3GenericObject(const Amf3Traits* traits)
    : m_traits(traits)
    , m_sealed(traits->memberCount())
{
    m_traits->retain();
}

Amf3GenericObject::~Amf3GenericObject()
{
    // The values are dropped while the traits are still held.
    m_sealed.clear();
    m_dynamicValues.clear();
    m_traits->releaseTraits();
}

void Amf3GenericObject::writeSealedMembers(Amf3Output& output) const
{
    for (const Amf3Value& value : m_sealed)
        output.writeValue(value);
}

// False means either an unknown name, in which case nothing is read from the input, or a value
// that could not be read.
bool Amf3GenericObject::readSealedMember(Amf3Input& input, const std::string& name)
{
    for (uint32_t i = 0; i < m_traits->memberCount(); ++i) {
        const std::string* member = m_traits->memberName(i);
        if (member && *member == name)
            return input.readValue(&m_sealed[i]);
    }
    return false;
}

const std::string* Amf3GenericObject::nextDynamicName()
{
    // With two names the index goes to 0, then 1; the third call resets it to -1 and returns null,
    // ready for a new walk.
    if (size_t(m_iteration + 1) >= m_dynamicNames.size()) {
        m_iteration = -1;
        return nullptr;
    }
    return &m_dynamicNames[size_t(++m_iteration)];
}

// Writes the value for the name last returned by nextDynamicName(), or null when no walk is under
// way.
void Amf3GenericObject::writeDynamicValue(Amf3Output& output)
{
    if (m_iteration >= 0 && size_t(m_iteration) < m_dynamicValues.size())
        output.writeValue(m_dynamicValues[size_t(m_iteration)]);
    else
        output.writeNull();
}

bool Amf3GenericObject::readDynamicMember(Amf3Input& input, const std::string& name)
{
    if (!m_traits->isDynamic())
        return false;
    Amf3Value value;
    if (!input.readValue(&value))
        return false;
    // Name and value are added together, and only after a successful read, so both lists keep
    // matching indexes. A repeated name is added again, and dynamicMember() finds the first.
    m_dynamicNames.push_back(name);
    m_dynamicValues.push_back(value);
    return true;
}

const Amf3Value* Amf3GenericObject::member(const std::string& name) const
{
    for (uint32_t i = 0; i < m_traits->memberCount(); ++i) {
        const std::string* member = m_traits->memberName(i);
        if (member && *member == name)
            return &m_sealed[i];
    }
    return nullptr;
}

const Amf3Value* Amf3GenericObject::dynamicMember(const std::string& name) const
{
    for (size_t i = 0; i < m_dynamicNames.size(); ++i) {
        // The returned pointer refers into the value list, so reading another dynamic member can
        // invalidate it.
        if (m_dynamicNames[i] == name)
            return &m_dynamicValues[i];
    }
    return nullptr;
}

} // namespace telemetry
