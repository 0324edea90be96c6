#include "legacy/runtime/Amf0Writer.h"

#include "foundation/text/GlimtString16.h"
#include "foundation/text/TextEncoding.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/XMLNodeNatives.h"
#include "legacy/runtime/LegacyDate.h"
#include "legacy/xml/XMLText.h"
#include "net/connections/Amf0Output.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace legacy {

namespace {

using netconn::Amf0Type;

// An object that stands for an object of the script engine proper.
constexpr uint8_t kKindScriptEngineObject = 39;
// Prototype chains are walked this far, as everywhere in the engine.
constexpr int kMaxPrototypeSteps = 256;
// From this content version names are compared with their case.
constexpr int kCaseSensitiveVersion = 7;

bool holdsFunction(const ScriptAtom& value)
{
    ScriptObject* object = value.getType() == kTypeObject ? value.getObject() : nullptr;
    return object && object->isFunction();
}

struct TextDeleter {
    void operator()(char* text) const { grumel::systemFree(text); }
};
using OwnedText = std::unique_ptr<char, TextDeleter>;

std::u16string utf16Of(const std::string& text)
{
    std::u16string units(text.size(), u'\0');
    int count = foundation::utf8ToUTF16(
        text.data(), int(text.size()), reinterpret_cast<uint16_t*>(units.data()), int(units.size()));
    units.resize(size_t(std::max(count, 0)));
    return units;
}

std::string utf8Of(const std::u16string& units)
{
    std::string text(units.size() * 3, '\0');
    int count = foundation::utf16ToUTF8(
        reinterpret_cast<const uint16_t*>(units.data()), int(units.size()), text.data(), int(text.size()));
    text.resize(size_t(std::max(count, 0)));
    return text;
}

} // namespace

Amf0Writer::Amf0Writer(CorePlayer* owner, bool strictArrays)
    : m_mode(Mode::Writing)
    , m_owner(owner)
    , m_strictArrays(strictArrays)
{
}

Amf0Writer::Amf0Writer(const uint8_t* data, int32_t length, CorePlayer* owner, bool strictArrays)
    : m_mode(Mode::Reading)
    , m_buffer(data, length)
    , m_owner(owner)
    , m_strictArrays(strictArrays)
{
}

Amf0Writer::~Amf0Writer()
{
    clearReferences();
}

void Amf0Writer::clearReferences()
{
    for (ScriptObject* object : m_references) {
        if (ScriptObjectExtension* extension = object->extension())
            extension->serialId = -1;
        object->release();
    }
    m_references.clear();
}

void Amf0Writer::enterReference(ScriptObject* object)
{
    object->addRef();
    // A reference is a 16-bit index: an object past index 65535 is written in full each time
    // rather than by an index that would wrap onto another object.
    if (m_mode == Mode::Writing && m_references.size() <= 0xFFFF)
        object->ensureExtension()->serialId = int32_t(m_references.size());
    m_references.push_back(object);
}

void Amf0Writer::serializeAmf3Value(ScriptObject*)
{
}

// Texts: UTF-8 from content version 6, the engine's 8-bit text before; new copies.
char* Amf0Writer::valueText(const ScriptAtom& value)
{
    return m_owner->calcContentVersion() >= 6 ? value.copyUTF8() : value.copyText();
}

std::string Amf0Writer::nameText(foundation::StringRep16* name)
{
    ScriptAtom atom;
    atom.initName(name);
    OwnedText text(valueText(atom));
    return text ? std::string(text.get()) : std::string();
}

ScriptObject* Amf0Writer::typedClassOf(ScriptObject* object, std::string* name)
{
    ScriptVariable* constructor = object->findVariableByName("constructor");
    if (!constructor)
        constructor = object->findVariableByName("__constructor__");
    if (!constructor || constructor->value.getType() != kTypeObject)
        return nullptr;
    ScriptObject* classObject = constructor->value.getObject();
    if (!classObject || classObject->globalName.getType() == kTypeUndefined)
        return nullptr;
    OwnedText text(valueText(classObject->globalName));
    if (!text || !*text)
        return nullptr;
    ScriptObject* registered = m_owner->registeredClass(text.get());
    if (registered != classObject)
        return nullptr;
    *name = text.get();
    return classObject;
}

bool Amf0Writer::isStrictArray(ScriptObject* array)
{
    if (!m_strictArrays)
        return false;
    // A length set far beyond the elements present goes as an ECMA array, whose length is one
    // number, rather than as that many undefined values.
    if (array->getLength() > array->presentLength())
        return false;
    ScriptVariableIterator members(array, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* member = members.next()) {
        if ((member->getFlags() & kVarDontEnum) || holdsFunction(member->value))
            continue;
        std::string name = nameText(member->getName());
        if (name.find_first_not_of("0123456789") != std::string::npos)
            return false;
    }
    return true;
}

uint8_t Amf0Writer::markerOf(const ScriptAtom& value)
{
    switch (value.getType()) {
    case kTypeInteger:
    case kTypeDouble:
        return uint8_t(Amf0Type::Number);
    case kTypeBoolean:
        return uint8_t(Amf0Type::Boolean);
    case kTypeString:
    case kTypeName:
        return uint8_t(Amf0Type::String);
    case kTypeNull:
        return uint8_t(Amf0Type::Null);
    case kTypeUndefined:
    case kTypeClip:
        return uint8_t(Amf0Type::Undefined);
    case kTypeObject:
        break;
    default:
        return uint8_t(Amf0Type::Unsupported);
    }
    ScriptObject* object = value.getObject();
    if (!object)
        return uint8_t(Amf0Type::Null);
    if (object->extension() && object->extension()->serialId >= 0)
        return uint8_t(Amf0Type::Reference);
    switch (object->kind) {
    case kKindObject: {
        std::string name;
        return typedClassOf(object, &name) ? uint8_t(Amf0Type::TypedObject) : uint8_t(Amf0Type::Object);
    }
    case kKindArray:
        return isStrictArray(object) ? uint8_t(Amf0Type::StrictArray) : uint8_t(Amf0Type::EcmaArray);
    case kKindDate:
        return uint8_t(Amf0Type::Date);
    case kKindXMLDocument:
        return uint8_t(Amf0Type::XmlDocument);
    case kKindScriptEngineObject:
        return uint8_t(Amf0Type::Amf3Value);
    default:
        return uint8_t(Amf0Type::Unsupported);
    }
}

uint8_t Amf0Writer::writeAtom(const ScriptAtom& value, bool clear)
{
    uint8_t marker = writeValue(value);
    if (clear)
        clearReferences();
    return marker;
}

uint8_t Amf0Writer::writeText(const char* text)
{
    size_t length = std::strlen(text);
    uint8_t marker = length < 65536 ? uint8_t(Amf0Type::String) : uint8_t(Amf0Type::LongString);
    m_buffer.writeU8(marker);
    if (marker == uint8_t(Amf0Type::String))
        m_buffer.writeU16(uint16_t(length));
    else
        m_buffer.writeU32(uint32_t(length));
    m_buffer.writeBytes(reinterpret_cast<const uint8_t*>(text), int32_t(std::min<size_t>(length, 0x7FFFFFFF)));
    return marker;
}

uint8_t Amf0Writer::writeValue(const ScriptAtom& value)
{
    uint8_t marker = markerOf(value);
    bool nests = marker == uint8_t(Amf0Type::Object) || marker == uint8_t(Amf0Type::EcmaArray)
        || marker == uint8_t(Amf0Type::StrictArray) || marker == uint8_t(Amf0Type::TypedObject);
    // A chain of objects deeper than the limit ends in undefined rather than in the native stack's end.
    if (nests && m_depth >= kMaxNesting)
        marker = uint8_t(Amf0Type::Undefined);
    if (marker == uint8_t(Amf0Type::Amf3Value)) {
        serializeAmf3Value(value.getObject());
        return marker;
    }
    if (marker == uint8_t(Amf0Type::String)) {
        OwnedText text(valueText(value));
        return writeText(text ? text.get() : "");
    }
    m_buffer.writeU8(marker);
    switch (marker) {
    case uint8_t(Amf0Type::Number):
        m_buffer.writeDouble(value.getNumber());
        break;
    case uint8_t(Amf0Type::Boolean):
        m_buffer.writeU8(value.isTrue() ? 1 : 0);
        break;
    case uint8_t(Amf0Type::Reference):
        m_buffer.writeU16(uint16_t(value.getObject()->extension()->serialId));
        break;
    case uint8_t(Amf0Type::Date):
        writeDate(value.getObject());
        break;
    case uint8_t(Amf0Type::XmlDocument):
        writeXml(value);
        break;
    case uint8_t(Amf0Type::Object):
    case uint8_t(Amf0Type::EcmaArray):
    case uint8_t(Amf0Type::StrictArray):
    case uint8_t(Amf0Type::TypedObject):
        ++m_depth;
        writeObject(value.getObject(), marker);
        --m_depth;
        break;
    default:
        break;
    }
    return marker;
}

void Amf0Writer::writeObject(ScriptObject* object, uint8_t marker)
{
    enterReference(object);
    if (object->kind == kKindArray) {
        m_buffer.writeU32(uint32_t(std::max(object->getLength(), 0)));
    } else if (marker == uint8_t(Amf0Type::TypedObject)) {
        std::string name;
        typedClassOf(object, &name);
        m_buffer.writeU16(uint16_t(std::min<size_t>(name.size(), 0xFFFF)));
        m_buffer.writeBytes(
            reinterpret_cast<const uint8_t*>(name.data()), int32_t(std::min<size_t>(name.size(), 0xFFFF)));
    }
    if (marker == uint8_t(Amf0Type::StrictArray)) {
        int32_t length = object->getLength();
        for (int32_t i = 0; i < length; ++i) {
            ScriptVariable* member = object->findVariableByName(std::to_string(i).c_str());
            if (!member || (member->getFlags() & kVarDontEnum) || holdsFunction(member->value))
                m_buffer.writeU8(uint8_t(Amf0Type::Undefined));
            else
                writeValue(member->value);
        }
        return;
    }
    writeMembers(object);
    m_buffer.writeU16(0);
    m_buffer.writeU8(uint8_t(Amf0Type::ObjectEnd));
}

void Amf0Writer::writeMemberName(const std::string& name)
{
    size_t length = std::min<size_t>(name.size(), 0xFFFF);
    m_buffer.writeU16(uint16_t(length));
    m_buffer.writeBytes(reinterpret_cast<const uint8_t*>(name.data()), int32_t(length));
}

void Amf0Writer::writeMembers(ScriptObject* object)
{
    bool caseSensitive = m_owner->calcContentVersion() >= kCaseSensitiveVersion;
    std::unordered_set<std::string> written;
    written.reserve(16);
    int steps = 0;
    for (ScriptObject* holder = object; holder && steps < kMaxPrototypeSteps;
         holder = holder->getPrototype(), ++steps) {
        ScriptVariableIterator members(holder, ScriptVariableIterator::Direction::Forward);
        while (ScriptVariable* member = members.next()) {
            if ((member->getFlags() & kVarDontEnum) || holdsFunction(member->value))
                continue;
            std::string name = nameText(member->getName());
            // The prototype link is followed, not written.
            if (name == "__proto__")
                continue;
            std::string key = name;
            if (!caseSensitive)
                for (char& c : key)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
            if (!written.insert(key).second)
                continue;
            writeMemberName(name);
            ScriptAtom value;
            value.initCopy(member->value);
            writeValue(value);
        }
    }
}

void Amf0Writer::writeDate(ScriptObject* date)
{
    double time = date->nativeData() ? *static_cast<const double*>(date->nativeData()) : 0;
    double offset = std::isfinite(time) ? timezoneOffsetMinutes(time) : 0;
    m_buffer.writeDouble(time);
    m_buffer.writeU16(uint16_t(int16_t(std::isfinite(offset) ? int32_t(offset) : 0)));
}

void Amf0Writer::writeXml(const ScriptAtom& value)
{
    std::string text;
    if (XMLDocRecord* document = XMLNodeNatives::documentOf(value)) {
        std::u16string units;
        writeDocument(*document, units);
        text = utf8Of(units);
    }
    m_buffer.writeU32(uint32_t(text.size()));
    m_buffer.writeBytes(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

uint8_t Amf0Writer::readAtom(ScriptAtom* out, bool clear)
{
    uint8_t marker = readValue(out);
    if (clear)
        clearReferences();
    return marker;
}

std::string Amf0Writer::readText(bool longForm)
{
    uint32_t length = longForm ? m_buffer.readU32() : m_buffer.readU16();
    if (m_buffer.overrun())
        return {};
    int32_t left = m_buffer.capacity() - m_buffer.position();
    if (int64_t(length) > left) {
        // Past the end: empty, and the position still moves on by the length.
        m_buffer.setPosition(m_buffer.capacity());
        m_buffer.readU8();
        return {};
    }
    std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_buffer.position()), length);
    m_buffer.setPosition(m_buffer.position() + int32_t(length));
    return text;
}

uint8_t Amf0Writer::readValue(ScriptAtom* out)
{
    uint8_t marker = m_buffer.readU8();
    int version = m_owner->calcContentVersion();
    bool nests = marker == uint8_t(Amf0Type::Object) || marker == uint8_t(Amf0Type::EcmaArray)
        || marker == uint8_t(Amf0Type::StrictArray) || marker == uint8_t(Amf0Type::TypedObject);
    if (nests && m_depth >= kMaxNesting) {
        m_tooDeep = true;
        out->setUndefined();
        return marker;
    }
    switch (marker) {
    case uint8_t(Amf0Type::Number):
        out->setNumber(m_owner, m_buffer.readDouble());
        break;
    case uint8_t(Amf0Type::Boolean):
        out->setBoolean(m_buffer.readU8() != 0);
        break;
    case uint8_t(Amf0Type::String):
    case uint8_t(Amf0Type::MovieClip):
    case uint8_t(Amf0Type::LongString):
        out->setString(m_owner, readText(marker == uint8_t(Amf0Type::LongString)).c_str(), version);
        break;
    case uint8_t(Amf0Type::Null):
        out->setNull();
        break;
    case uint8_t(Amf0Type::Undefined):
    case uint8_t(Amf0Type::Unsupported):
        out->setUndefined();
        break;
    case uint8_t(Amf0Type::Reference):
        readReference(out);
        break;
    case uint8_t(Amf0Type::Object): {
        ScriptObject* object = m_owner->newScriptObject(8);
        m_owner->applyGlobalClassByName(object, "Object", true);
        out->setObject(object);
        enterReference(object);
        ++m_depth;
        readMembers(object);
        --m_depth;
        break;
    }
    case uint8_t(Amf0Type::EcmaArray): {
        ScriptObject* array = m_owner->newScriptArray(8);
        array->setLength(int32_t(std::min<uint32_t>(m_buffer.readU32(), 0x7FFFFFFF)), false);
        out->setObject(array);
        enterReference(array);
        ++m_depth;
        readMembers(array);
        --m_depth;
        break;
    }
    case uint8_t(Amf0Type::StrictArray):
        ++m_depth;
        readStrictArray(out);
        --m_depth;
        break;
    case uint8_t(Amf0Type::Date):
        readDate(out);
        break;
    case uint8_t(Amf0Type::XmlDocument):
        readXml(out);
        break;
    case uint8_t(Amf0Type::TypedObject):
        ++m_depth;
        readTypedObject(out);
        --m_depth;
        break;
    default:
        // Record sets, the script engine's values and unknown markers read nothing here.
        break;
    }
    return marker;
}

void Amf0Writer::readReference(ScriptAtom* out)
{
    uint16_t index = m_buffer.readU16();
    if (index < m_references.size())
        out->setObject(m_references[index]);
}

void Amf0Writer::readMembers(ScriptObject* object)
{
    while (!overrun()) {
        std::string name = readText(false);
        ScriptAtom value;
        if (readValue(&value) == uint8_t(Amf0Type::ObjectEnd))
            break;
        // The member being read when the data ran out is still stored; the loop then ends.
        object->setVariable(m_owner->intern(name.c_str()).getStringRep(), value, 0);
    }
}

void Amf0Writer::readStrictArray(ScriptAtom* out)
{
    ScriptObject* array = m_owner->newScriptArray(8);
    int32_t count = int32_t(m_buffer.readU32());
    array->setLength(std::max(count, 0), false);
    out->setObject(array);
    enterReference(array);
    for (int32_t i = 0; i < count && !overrun(); ++i) {
        ScriptAtom value;
        readValue(&value);
        array->setElement(i, value);
    }
}

void Amf0Writer::readDate(ScriptAtom* out)
{
    double time = m_buffer.readDouble();
    m_buffer.readU16(); // The zone the writer was in does not matter to the time.
    ScriptObject* global = m_owner->getGlobalObject(true);
    ScriptAtom date = global ? m_owner->callMethodForResult(global, m_owner->intern("Date"), 0, true) : ScriptAtom();
    out->assign(date);
    ScriptObject* object = date.getType() == kTypeObject ? date.getObject() : nullptr;
    if (object && object->kind == kKindDate && object->nativeData())
        *static_cast<double*>(object->nativeData()) = time;
}

void Amf0Writer::readXml(ScriptAtom* out)
{
    std::string text = readText(true);
    ScriptObject* object = m_owner->newScriptObject(8);
    m_owner->applyGlobalClassByName(object, "XML", true);
    auto document = std::make_shared<XMLDocRecord>();
    XMLNodeNatives::attachDocument(m_owner, object, document);
    // A text that does not parse leaves the document empty.
    if (XMLNodeNatives::parse(m_owner, document.get(), utf16Of(text)) != 0)
        XMLNodeNatives::parse(m_owner, document.get(), std::u16string());
    out->setObject(object);
}

void Amf0Writer::readTypedObject(ScriptAtom* out)
{
    std::string name = readText(false);
    ScriptObject* object = m_owner->newScriptObject(8);
    ScriptObject* classObject = name.empty() || overrun() ? nullptr : m_owner->registeredClass(name.c_str());
    if (classObject)
        m_owner->applyClassObject(object, classObject, true);
    else if (m_owner->calcContentVersion() > 7)
        m_owner->applyGlobalClassByName(object, "Object", true);
    out->setObject(object);
    enterReference(object);
    readMembers(object);
    if (!classObject || overrun())
        return;
    // The class's constructor runs once the members are in place.
    m_owner->callMethodForResult(object, m_owner->intern(name.c_str()), 0, false, classObject);
}

} // namespace legacy
