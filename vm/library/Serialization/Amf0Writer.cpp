/*
 * Writes script values as AMF0, with nested values going through writeAtom again. writeAtom
 * settles primitives itself and passes objects to writeObjectValue, which picks XML, date, array,
 * AMF 3 or plain object form. Arrays and plain objects go through writeReference first, so a
 * repeated one becomes an index into m_objects. Their order of entry must match the order in which
 * Amf0Reader adds them, or references would name the wrong objects.
 */
#include "vm/library/Serialization/Amf0Writer.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Dictionary/DictionaryNatives.h"
#include "vm/library/Serialization/SerializedMembers.h"
#include "vm/library/Serialization/internal/Externalizable.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/library/XML/XMLObject.h"

namespace pondrak::serialization {

namespace {

// A function of its own so that the copy is gone before any error is raised.
uint32_t utf8Length(String* value)
{
    StackUTF8String text(value);
    return uint32_t(text.length());
}

// References are 16-bit indexes, up to 65535: later objects are written in full.
constexpr uint32_t kLastReferenceIndex = 0xFFFF;

} // namespace

Amf0Writer::Amf0Writer(DataOutput& target, Toplevel* toplevel, SerializationHooks* hooks)
    : m_target(target)
    , m_toplevel(toplevel)
    , m_hooks(hooks)
    , m_out(target, toplevel)
    , m_objects(toplevel->core()->gc())
{
}

void Amf0Writer::writeName(String* name)
{
    // The limit is on UTF-8 bytes, not characters: 40000 two-byte characters make 80000 bytes and
    // raise a RangeError. The check precedes any output, so a refused name leaves no part of
    // itself behind.
    if (utf8Length(name) > 0xFFFF)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    m_out.writeUTFText(name, true);
}

void Amf0Writer::writeString(String* value)
{
    uint32_t length = utf8Length(value);
    // 65535 bytes still fit the 16-bit length; from 65536 on the long form carries a 32-bit
    // length, written here because the text then goes out without a prefix.
    if (length <= 0xFFFF) {
        writeByte(kAmf0String);
        m_out.writeUTFText(value, true);
        return;
    }
    writeByte(kAmf0LongString);
    m_out.writeValue(length);
    m_out.writeUTFText(value, false);
}

void Amf0Writer::writeEnd()
{
    // An empty name followed by the end marker closes a member list.
    m_out.writeValue(uint16_t(0));
    writeByte(kAmf0ObjectEnd);
}

void Amf0Writer::writeAtom(Atom value)
{
    // Tested before the null check, which also accepts undefined and would write it as null.
    if (value == undefinedAtom || isFunctionValue(value)) {
        writeByte(kAmf0Undefined);
        return;
    }
    // Must precede the switch: a null string atom has the string kind but no String behind it.
    if (isNullOrUndefined(value)) {
        writeByte(kAmf0Null);
        return;
    }
    switch (atomKind(value)) {
    case kStringType:
        writeString(static_cast<String*>(atomPointer(value)));
        return;
    case kBooleanType:
        writeByte(kAmf0Boolean);
        writeByte(value == trueAtom ? 1 : 0);
        return;
    case kIntptrType:
    case kDoubleType:
        writeByte(kAmf0Number);
        // Integers and doubles share one marker, so an integer is widened and comes back as a
        // number.
        m_out.writeValue(atomKind(value) == kIntptrType ? double(atomGetIntptr(value)) : AvmCore::atomToDouble(value));
        return;
    case kObjectType:
        break;
    default:
        writeByte(kAmf0Undefined);
        return;
    }
    // References end most cycles, but objects past the last reference index are not remembered, so
    // this limit also stops a cycle among those.
    if (++m_depth > kMaxNesting)
        m_toplevel->throwError(kStackOverflowError);
    writeObjectValue(atomToScriptObject(value));
    --m_depth;
}

bool Amf0Writer::writeReference(ScriptObject* object)
{
    int32_t index = m_objects.lookup(object->toAtom());
    if (index >= 0) {
        writeByte(kAmf0Reference);
        m_out.writeValue(uint16_t(index));
        return true;
    }
    // The new entry's index equals the current count: at 65535 the object is still added, at 65536
    // it is not. Returning false tells the caller to write the object in full.
    if (m_objects.count() <= kLastReferenceIndex)
        m_objects.add(object->toAtom());
    return false;
}

void Amf0Writer::writeObjectValue(ScriptObject* object)
{
    Atom atom = object->toAtom();
    if (XMLObject* xml = atomToXML(atom)) {
        String* text = xml->toXMLString();
        writeByte(kAmf0XmlDocument);
        m_out.writeValue(utf8Length(text));
        m_out.writeUTFText(text, false);
        return;
    }
    // Dates and XML bypass writeReference, so one that occurs twice is written twice; the reader
    // gives them no position either.
    if (auto* date = dynamic_cast<DateObject*>(object)) {
        writeByte(kAmf0Date);
        m_out.writeValue(date->time());
        // The time zone field, which the reader skips.
        m_out.writeValue(int16_t(0));
        return;
    }
    if (object->asArray()) {
        if (!writeReference(object))
            writeArray(object);
        return;
    }
    // What AMF0 has no marker for goes as AMF 3.
    bool amf3Only = dynamic_cast<ByteArrayObject*>(object) || dynamic_cast<DictionaryObject*>(object)
        || dynamic_cast<IntVectorObject*>(object) || dynamic_cast<UIntVectorObject*>(object)
        || dynamic_cast<DoubleVectorObject*>(object) || dynamic_cast<ObjectVectorObject*>(object)
        || isExternalizable(m_toplevel, object->traits());
    // Decided before writeReference, so values sent as AMF 3 use up no AMF0 position.
    if (amf3Only) {
        writeSwitched(atom);
        return;
    }
    if (!writeReference(object))
        writeObject(object);
}

void Amf0Writer::writeSwitched(Atom value)
{
    writeByte(kAmf0Switch);
    // A new writer for each value mirrors the reader, which starts a new Amf3Reader at every
    // switch marker; no AMF 3 reference may span two switched values.
    Amf3Writer switched(m_target, m_toplevel, m_hooks);
    switched.writeAtom(value);
}

void Amf0Writer::writeArray(ScriptObject* array)
{
    uint32_t length = static_cast<ArrayObject*>(array->asArray())->get_length();
    bool named = false;
    uint32_t present = 0;
    for (int32_t index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
        // Counts the indexes in use below the length and notes any other name. With length 3 and
        // only 0 and 2 set, present is 2, so the ECMA form is chosen and the hole is kept; an
        // empty array without names has 0 of 0 and goes out as strict.
        Atom name = array->nextName(index);
        if (atomKind(name) == kIntptrType && atomGetIntptr(name) >= 0 && atomGetIntptr(name) < int64_t(length))
            ++present;
        else
            named = true;
    }
    if (!named && present == length) {
        writeByte(kAmf0StrictArray);
        m_out.writeValue(length);
        for (uint32_t i = 0; i < length; ++i)
            writeAtom(array->getUintProperty(i));
        return;
    }
    writeByte(kAmf0EcmaArray);
    // The length is only a hint to the reader; the end marker closes the members, whose indexes
    // travel as text such as "2".
    m_out.writeValue(length);
    writeDynamicMembers(array);
    writeEnd();
}

void Amf0Writer::writeObject(ScriptObject* object)
{
    Traits* traits = object->traits();
    String* alias = m_toplevel->getAliasForClass(traits);
    // Without a registered alias the class is not recorded, and the object reads back as a plain
    // Object.
    bool typed = alias && alias->length() > 0;
    if (typed) {
        writeByte(kAmf0TypedObject);
        writeName(alias);
    } else {
        writeByte(kAmf0Object);
    }
    AvmCore* core = m_toplevel->core();
    forEachSerializedMember(traits, kVariables | kReadWriteAccessors, [&](std::string_view member) {
        String* name = core->internStringUTF8(reinterpret_cast<const uint8_t*>(member.data()), int32_t(member.size()));
        Atom value = m_toplevel->getPublicProperty(object->toAtom(), name);
        // The value is fetched before the name is written, because a function member is left out
        // whole; a name without a value would put the reader out of step.
        if (isFunctionValue(value))
            return;
        writeName(name);
        writeAtom(value);
    });
    if (object->isDynamic())
        writeDynamicMembers(object);
    writeEnd();
}

void Amf0Writer::writeDynamicMembers(ScriptObject* object)
{
    AvmCore* core = m_toplevel->core();
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        Atom name = object->nextName(index);
        if (isNullOrUndefined(name))
            continue;
        Atom value = object->nextValue(index);
        if (isFunctionValue(value))
            continue;
        String* text = core->atomToString(name);
        // An empty name announces the end of the members, so a property with that name is left
        // out.
        if (text->length() == 0)
            continue;
        writeName(text);
        writeAtom(value);
    }
}

} // namespace pondrak::serialization
