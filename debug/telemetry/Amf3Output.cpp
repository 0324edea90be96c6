#include "debug/telemetry/Amf3Output.h"

#include "debug/telemetry/Amf3Composites.h"
#include "debug/telemetry/Amf3Input.h"
#include "foundation/numeric/U29.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace telemetry {

namespace {

constexpr int32_t kMinimumInt29 = -(1 << 28);
constexpr int32_t kLimitInt29 = 1 << 28;

// A table of 2^28 buckets or more cannot be indexed the way the reader counts.
[[noreturn]] void abortTooLarge()
{
    std::abort();
}

} // namespace

template<typename Key> Amf3IndexTable<Key>::Amf3IndexTable(uint32_t buckets)
    : m_buckets(buckets, nullptr)
{
}

template<typename Key> Amf3IndexTable<Key>::~Amf3IndexTable()
{
    clear();
}

template<typename Key> void Amf3IndexTable<Key>::grow()
{
    size_t count = m_buckets.empty() ? 2 : m_buckets.size() * 2;
    if (count >= (size_t(1) << 28))
        abortTooLarge();
    std::vector<Entry*> buckets(count, nullptr);
    for (Entry* head : m_buckets) {
        while (head) {
            Entry* next = head->next;
            Entry*& slot = buckets[hashOf(head->key) % count];
            head->next = slot;
            slot = head;
            head = next;
        }
    }
    m_buckets.swap(buckets);
}

template<typename Key> void Amf3IndexTable<Key>::add(const Key& key, uint32_t index)
{
    if (!m_buckets.empty()) {
        for (Entry* entry = m_buckets[hashOf(key) % m_buckets.size()]; entry; entry = entry->next) {
            if (entry->key == key) {
                entry->index = index;
                return;
            }
        }
    }
    if (m_count + 1 > m_buckets.size())
        grow();
    Entry*& slot = m_buckets[hashOf(key) % m_buckets.size()];
    Entry* entry = takeEntry();
    entry->key = key;
    entry->index = index;
    entry->next = slot;
    slot = entry;
    ++m_count;
}

template<typename Key> typename Amf3IndexTable<Key>::Entry* Amf3IndexTable<Key>::takeEntry()
{
    if (!m_free) {
        // Blocks grow with the table: 64 entries, then as many as the table holds.
        size_t size = std::max<size_t>(64, m_count);
        m_blocks.push_back(std::make_unique<Entry[]>(size));
        Entry* block = m_blocks.back().get();
        for (size_t i = 0; i < size; ++i)
            block[i].next = i + 1 < size ? &block[i + 1] : nullptr;
        m_free = block;
    }
    Entry* entry = m_free;
    m_free = entry->next;
    return entry;
}

template<typename Key> void Amf3IndexTable<Key>::clear()
{
    // Cleared after every record: an empty table costs no walk over its buckets.
    if (m_count == 0)
        return;
    for (Entry*& head : m_buckets) {
        while (head) {
            Entry* next = head->next;
            head->next = m_free;
            m_free = head;
            head = next;
        }
    }
    m_count = 0;
}

template class Amf3IndexTable<std::string>;
template class Amf3IndexTable<const void*>;

Amf3WriteReferences::Amf3WriteReferences()
    : m_strings(128)
    , m_classes(128)
    , m_objects(128)
{
}

Amf3WriteReferences::~Amf3WriteReferences() = default;

void Amf3WriteReferences::addString(std::string_view text)
{
    m_strings.add(std::string(text), m_nextString++);
}

void Amf3WriteReferences::addClass(const Amf3Traits* traits)
{
    m_classes.add(traits, m_nextClass++);
}

void Amf3WriteReferences::addObject(const Amf3Object* object)
{
    m_objects.add(object, m_nextObject++);
}

int32_t Amf3WriteReferences::findString(std::string_view text)
{
    return m_strings.find(text);
}

int32_t Amf3WriteReferences::findObject(const Amf3Object* object)
{
    return m_objects.find(object);
}

void Amf3WriteReferences::clearStrings()
{
    m_strings.clear();
    m_nextString = 0;
}

void Amf3WriteReferences::clearClasses()
{
    m_classes.clear();
    m_nextClass = 0;
}

void Amf3WriteReferences::clearObjects()
{
    m_objects.clear();
    m_nextObject = 0;
}

void Amf3WriteReferences::clearAll()
{
    clearStrings();
    clearObjects();
    clearClasses();
}

Amf3RecordingReferences::~Amf3RecordingReferences()
{
    clearObjects();
}

void Amf3RecordingReferences::addString(std::string_view text)
{
    Amf3WriteReferences::addString(text);
    m_target->addString(std::string(text));
}

void Amf3RecordingReferences::addObject(const Amf3Object* object)
{
    Amf3WriteReferences::addObject(object);
    Amf3Object* held = const_cast<Amf3Object*>(object);
    held->addRef();
    m_held.push_back(held);
    m_target->addObject(held);
}

int32_t Amf3RecordingReferences::findString(std::string_view text)
{
    int32_t index = Amf3WriteReferences::findString(text);
    if (index >= 0)
        return index;
    addString(text);
    return int32_t(m_nextString - 1);
}

int32_t Amf3RecordingReferences::findObject(const Amf3Object* object)
{
    int32_t index = Amf3WriteReferences::findObject(object);
    if (index >= 0)
        return index;
    addObject(object);
    return int32_t(m_nextObject - 1);
}

void Amf3RecordingReferences::clearObjects()
{
    Amf3WriteReferences::clearObjects();
    std::vector<Amf3Object*> held;
    held.swap(m_held);
    for (Amf3Object* object : held)
        object->release();
}

// A composite in progress: depth up while it is written, and a completed value at depth 0.
class Amf3Output::CompositeScope {
public:
    explicit CompositeScope(Amf3Output& output)
        : m_output(output)
    {
        ++m_output.m_depth;
    }
    ~CompositeScope()
    {
        if (--m_output.m_depth == 0) {
            ++m_output.m_valuesWritten;
            m_output.valueComplete();
        }
    }

private:
    Amf3Output& m_output;
};

void Amf3Output::scalarWritten()
{
    if (m_depth == 0)
        ++m_valuesWritten;
}

void Amf3Output::writeU29(uint32_t value)
{
    uint8_t bytes[4];
    write(bytes, foundation::encodeU29(value & foundation::kMaxU29, bytes));
}

void Amf3Output::writeDoubleBytes(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[8];
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(bits >> (56 - 8 * i));
    write(bytes, sizeof bytes);
}

void Amf3Output::writeNull()
{
    writeByte(kAmf3Null);
    scalarWritten();
}

void Amf3Output::writeBool(bool value)
{
    writeByte(value ? kAmf3True : kAmf3False);
    scalarWritten();
}

void Amf3Output::writeInt(int32_t value)
{
    writeInt64(value);
}

void Amf3Output::writeUint(uint32_t value)
{
    writeUint64(value);
}

void Amf3Output::writeUint64(uint64_t value)
{
    if (value >= uint64_t(kLimitInt29)) {
        writeDouble(double(value));
        return;
    }
    uint8_t bytes[5] = { kAmf3Integer };
    write(bytes, 1 + foundation::encodeU29(uint32_t(value), bytes + 1));
    scalarWritten();
}

void Amf3Output::writeInt64(int64_t value)
{
    if (value < kMinimumInt29 || value >= kLimitInt29) {
        writeDouble(double(value));
        return;
    }
    uint8_t bytes[5] = { kAmf3Integer };
    write(bytes, 1 + foundation::encodeU29(uint32_t(value) & foundation::kMaxU29, bytes + 1));
    scalarWritten();
}

void Amf3Output::writeDouble(double value)
{
    writeByte(kAmf3Double);
    writeDoubleBytes(value);
    scalarWritten();
}

void Amf3Output::writeStringBody(std::string_view text)
{
    if (text.empty()) {
        writeByte(0x01);
        return;
    }
    Amf3WriteReferences* references = m_context->writeReferences;
    int32_t index = references->findString(text);
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return;
    }
    references->addString(text);
    writeU29(uint32_t(text.size()) << 1 | 1);
    write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Amf3Output::writeText(const std::string* text)
{
    if (!text) {
        writeNull();
        return;
    }
    writeText(std::string_view(*text));
}

void Amf3Output::writeText(std::string_view text)
{
    writeByte(kAmf3String);
    writeStringBody(text);
    if (m_depth == 0) {
        ++m_valuesWritten;
        valueComplete();
    }
}

bool Amf3Output::writeCompositeHead(uint8_t marker, const Amf3Object* object, bool referenceable)
{
    writeByte(marker);
    Amf3WriteReferences* references = m_context->writeReferences;
    if (!referenceable) {
        references->reserveObject();
        return false;
    }
    int32_t index = references->findObject(object);
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return true;
    }
    references->addObject(object);
    return false;
}

void Amf3Output::writeDate(const Amf3Date* date)
{
    if (!date)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(kAmf3Date, date, true))
        return;
    writeByte(0x01);
    writeDoubleBytes(date->milliseconds());
}

void Amf3Output::writeArray(Amf3RecordedArray* array)
{
    if (!array)
        return writeNull();
    CompositeScope scope(*this);
    if (!array->isArray()) {
        array->writeContents(*this);
        return;
    }
    if (writeCompositeHead(kAmf3Array, array, true))
        return;
    writeU29(array->denseCount() << 1 | 1);
    array->writeContents(*this);
}

void Amf3Output::writeObject(Amf3ClassObject* object)
{
    if (!object)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(kAmf3Object, object, !object->notReferenceable()))
        return;
    const Amf3Traits* traits = object->classDescription();
    Amf3WriteReferences* references = m_context->writeReferences;
    int32_t index = references->findClass(traits);
    if (index >= 0) {
        writeU29(uint32_t(index) << 2 | 1);
    } else {
        if (traits->notReferenceable())
            references->reserveClass();
        else
            references->addClass(traits);
        writeU29(traits->memberCount() << 4 | 0x03 | (traits->isDynamic() ? 0x08 : 0));
        writeStringBody(traits->className());
        for (uint32_t i = 0; i < traits->memberCount(); ++i) {
            const std::string* name = traits->memberName(i);
            writeStringBody(name ? std::string_view(*name) : std::string_view());
        }
    }
    object->writeSealedMembers(*this);
    if (!traits->isDynamic())
        return;
    while (const std::string* name = object->nextDynamicName()) {
        writeStringBody(*name);
        object->writeDynamicValue(*this);
    }
    writeByte(0x01);
}

void Amf3Output::writeByteArray(Amf3ByteArray* bytes)
{
    if (!bytes)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(kAmf3ByteArray, bytes, !bytes->isFixed()))
        return;
    writeU29(bytes->length() << 1 | 1);
    write(bytes->data(), bytes->length());
}

void Amf3Output::writeXml(const Amf3Xml* xml)
{
    if (!xml)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(xml->isDocument() ? kAmf3XmlDocument : kAmf3Xml, xml, true))
        return;
    writeU29(uint32_t(xml->text().size()) << 1 | 1);
    write(reinterpret_cast<const uint8_t*>(xml->text().data()), xml->text().size());
}

template<typename Vector, typename Element> void Amf3Output::writeNumberVector(uint8_t marker, const Vector* vector)
{
    if (!vector)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(marker, vector, true))
        return;
    writeU29(vector->count() << 1 | 1);
    writeByte(vector->isFixed() ? 1 : 0);
    for (uint32_t i = 0; i < vector->count(); ++i) {
        Element element = vector->get(i);
        uint8_t bytes[sizeof(Element)];
        uint64_t bits = 0;
        std::memcpy(&bits, &element, sizeof element);
        for (size_t b = 0; b < sizeof(Element); ++b)
            bytes[b] = uint8_t(bits >> (8 * (sizeof(Element) - 1 - b)));
        write(bytes, sizeof bytes);
    }
}

void Amf3Output::writeVectorInt(const Amf3VectorInt* vector)
{
    writeNumberVector<Amf3VectorInt, int32_t>(kAmf3VectorInt, vector);
}

void Amf3Output::writeVectorUint(const Amf3VectorUint* vector)
{
    writeNumberVector<Amf3VectorUint, uint32_t>(kAmf3VectorUint, vector);
}

void Amf3Output::writeVectorDouble(const Amf3VectorDouble* vector)
{
    writeNumberVector<Amf3VectorDouble, double>(kAmf3VectorDouble, vector);
}

void Amf3Output::writeVectorObject(Amf3VectorObject* vector)
{
    if (!vector)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(kAmf3VectorObject, vector, true))
        return;
    writeU29(vector->count() << 1 | 1);
    writeByte(vector->isFixed() ? 1 : 0);
    const std::string* typeName = vector->typeName();
    writeStringBody(typeName ? std::string_view(*typeName) : std::string_view("*"));
    for (uint32_t i = 0; i < vector->count(); ++i)
        vector->element(i)->writeContents(*this);
}

void Amf3Output::writeDictionary(Amf3Dictionary* dictionary)
{
    if (!dictionary)
        return writeNull();
    CompositeScope scope(*this);
    if (writeCompositeHead(kAmf3Dictionary, dictionary, true))
        return;
    writeU29(dictionary->count() << 1 | 1);
    writeByte(dictionary->weakKeys() ? 1 : 0);
    dictionary->writeEntries(*this);
}

void Amf3Output::writeValue(const Amf3Value& value)
{
    Amf3Object* object = value.asObject();
    switch (value.type()) {
    case kAmf3False:
    case kAmf3True:
        return writeBool(value.asBool());
    case kAmf3Integer:
        return writeInt(value.asInt());
    case kAmf3Double:
        return writeDouble(value.asDouble());
    case kAmf3String:
        return writeText(&value.asText());
    case kAmf3XmlDocument:
    case kAmf3Xml:
        return writeXml(static_cast<Amf3Xml*>(object));
    case kAmf3Date:
        return writeDate(static_cast<Amf3Date*>(object));
    case kAmf3Array:
        return writeArray(static_cast<Amf3RecordedArray*>(object));
    case kAmf3Object:
        return writeObject(static_cast<Amf3ClassObject*>(object));
    case kAmf3ByteArray:
        return writeByteArray(static_cast<Amf3ByteArray*>(object));
    case kAmf3VectorInt:
        return writeVectorInt(static_cast<Amf3VectorInt*>(object));
    case kAmf3VectorUint:
        return writeVectorUint(static_cast<Amf3VectorUint*>(object));
    case kAmf3VectorDouble:
        return writeVectorDouble(static_cast<Amf3VectorDouble*>(object));
    case kAmf3VectorObject:
        return writeVectorObject(static_cast<Amf3VectorObject*>(object));
    case kAmf3Dictionary:
        return writeDictionary(static_cast<Amf3Dictionary*>(object));
    default:
        return writeNull();
    }
}

uint32_t Amf3Output::transcode(Amf3Input& input, uint32_t count)
{
    uint32_t copied = 0;
    for (; copied < count; ++copied) {
        uint8_t marker = input.peekMarker();
        if (input.error())
            break;
        if (marker > kAmf3Dictionary)
            break;
        bool read = false;
        switch (marker) {
        case kAmf3False:
        case kAmf3True: {
            bool value = false;
            if ((read = input.readBool(&value)))
                writeBool(value);
            break;
        }
        case kAmf3Integer: {
            int32_t value = 0;
            if ((read = input.readInt(&value)))
                writeInt(value);
            break;
        }
        case kAmf3Double: {
            double value = 0;
            if ((read = input.readDouble(&value)))
                writeDouble(value);
            break;
        }
        case kAmf3String: {
            std::string text;
            bool present = false;
            if ((read = input.readString(&text, &present)))
                writeText(present ? &text : nullptr);
            break;
        }
        case kAmf3Undefined:
        case kAmf3Null: {
            std::string text;
            bool present = false;
            if ((read = input.readString(&text, &present)))
                writeNull();
            break;
        }
        default: {
            Amf3Value value;
            if ((read = input.readValue(&value)))
                writeValue(value);
            break;
        }
        }
        if (!read)
            break;
    }
    return copied;
}

TelemetryOutputBuffer::TelemetryOutputBuffer(Amf3Context* context, Amf3OutputSink* sink, uint32_t length)
    : Amf3Output(context)
    , m_capacity(std::clamp(length, kMinimumCapacity, kMaximumCapacity))
    , m_buffer(new uint8_t[m_capacity])
    , m_sink(sink)
    , m_requestedLength(length)
{
}

void TelemetryOutputBuffer::drain()
{
    if (m_pending == 0)
        return;
    uint32_t pending = m_pending;
    m_pending = 0;
    m_sink->write(m_buffer.get(), pending);
}

void TelemetryOutputBuffer::write(const uint8_t* bytes, size_t length)
{
    if (length <= m_capacity - m_pending) {
        std::memcpy(m_buffer.get() + m_pending, bytes, length);
        m_pending += uint32_t(length);
        return;
    }
    drain();
    if (length > m_capacity) {
        m_sink->write(bytes, length);
        return;
    }
    std::memcpy(m_buffer.get(), bytes, length);
    m_pending = uint32_t(length);
}

void TelemetryOutputBuffer::valueComplete()
{
    outputContext()->writeReferences->clearObjects();
}

void TelemetryOutputBuffer::setLength(uint32_t length)
{
    m_requestedLength = length;
    uint32_t capacity = std::clamp(length, kMinimumCapacity, kMaximumCapacity);
    if (capacity == m_capacity)
        return;
    if (capacity < m_capacity && m_pending >= capacity)
        drain();
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[capacity]);
    std::memcpy(buffer.get(), m_buffer.get(), m_pending);
    m_buffer.swap(buffer);
    m_capacity = capacity;
}

} // namespace telemetry
