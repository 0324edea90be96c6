/*
 * Encodes script values as AMF 3 bytes on a DataOutput. writeAtom chooses the marker from the kind
 * of atom and passes objects to writeObjectValue, which writes either a reference or the contents
 * through the method for that class. Strings, objects and traits have tables that must grow in the
 * same order as the reader's, so an entry is made exactly where the full form is written. Function
 * values are never encoded: they go out as undefined, or are left out of named parts. Faults of
 * the output come back as codes and are raised by checkStreamFault.
 */
#include "vm/library/Serialization/Amf3Writer.h"

#include "foundation/numeric/U29.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Dictionary/DictionaryNatives.h"
#include "vm/library/Serialization/DynamicPropertyOutputNatives.h"
#include "vm/library/Serialization/ObjectEncodingNatives.h"
#include "vm/library/Serialization/ObjectOutputNatives.h"
#include "vm/library/Serialization/SerializedMembers.h"
#include "vm/library/Serialization/internal/Externalizable.h"
#include "vm/library/Vector/VectorNatives.h"
#include "vm/library/XML/XMLObject.h"

#include <csetjmp>
#include <cmath>

namespace pondrak::serialization {

using bytes::ByteFault;
using foundation::encodeU29;

namespace {

// The UTF-8 form of a string, with its length as a U29 (length << 1 | 1), a 16-bit length in
// the byte order, or nothing before it. A function of its own so that the copy is gone
// before any error is raised.
enum class LengthPrefix { U29, Short, None };

// The limits are tested before the first write, so text that is too long leaves the output
// unchanged.
ByteFault writeUtf8(DataOutput& out, String* value, LengthPrefix prefix, bytes::Endian endian)
{
    StackUTF8String text(value);
    // The length counts UTF-8 bytes and not characters: a single character of two bytes gets the
    // U29 prefix 2 << 1 | 1 = 5.
    uint32_t length = uint32_t(text.length());
    if (prefix == LengthPrefix::U29) {
        // The low bit of the U29 is the flag for text in place, which leaves 28 bits, or 268435455
        // bytes, for the length.
        if (length > kMaxU29 >> 1)
            return ByteFault::IndexOutOfBounds;
        uint8_t head[4];
        if (ByteFault fault = out.write(head, encodeU29(length << 1 | 1, head)); fault != ByteFault::None)
            return fault;
    } else if (prefix == LengthPrefix::Short) {
        if (length > 0xFFFF)
            return ByteFault::IndexOutOfBounds;
        // The test above makes this narrowing exact. The prefix follows the byte order given,
        // while a U29 has the same form in either order.
        uint16_t head = uint16_t(length);
        toByteOrder(head, endian);
        if (ByteFault fault = out.write(&head, 2); fault != ByteFault::None)
            return fault;
    }
    return out.write(text.c_str(), length);
}

ScriptObject* objectOf(Atom value)
{
    return atomToScriptObject(value);
}

} // namespace

// Covers plain functions and methods bound to an object, told apart from other objects by the
// builtin type of their traits.
bool isFunctionValue(Atom value)
{
    if (!isObjectAtom(value))
        return false;
    Traits* traits = objectOf(value)->traits();
    return traits && (traits->builtinType() == BUILTIN_function || traits->builtinType() == BUILTIN_methodClosure);
}

Amf3Writer::Amf3Writer(DataOutput& target, Toplevel* toplevel, SerializationHooks* hooks)
    : m_target(target)
    , m_toplevel(toplevel)
    , m_core(toplevel->core())
    , m_hooks(hooks)
    , m_strings(m_core->gc())
    , m_objects(m_core->gc())
    , m_traits(m_core->gc())
    , m_traitsStarts(m_core->gc())
    , m_traitsData(m_core->gc())
{
}

void Amf3Writer::writeBytes(const void* bytes, uint32_t count)
{
    checkStreamFault(m_toplevel, m_target.write(bytes, count));
}

void Amf3Writer::writeU29(uint32_t value)
{
    if (value > kMaxU29)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    uint8_t bytes[4];
    // encodeU29 fills the buffer and returns the number of bytes used; as an argument it is
    // finished before writeBytes starts.
    writeBytes(bytes, encodeU29(value, bytes));
}

// Writes the text in full each time, without looking it up in the string table or entering it
// there.
void Amf3Writer::writeUTFText(String* value, bool withLength)
{
    LengthPrefix prefix = withLength ? LengthPrefix::Short : LengthPrefix::None;
    checkStreamFault(m_toplevel, writeUtf8(m_target, value, prefix, m_settings.endian));
}

void Amf3Writer::writeString(String* value)
{
    // Null is written like the empty string, as the single byte 1: length 0 with the low bit set.
    // Neither gets a table entry, which matches readString.
    if (!value || value->length() == 0) {
        writeU29(1);
        return;
    }
    // Interning gives equal texts the same atom, so strings that are separate objects with the
    // same text share one entry.
    Atom key = m_core->internString(value)->toAtom();
    int32_t index = m_strings.lookup(key);
    if (index >= 0) {
        // References have the low bit clear: entry 3 is written as 6.
        writeU29(uint32_t(index) << 1);
        return;
    }
    checkStreamFault(m_toplevel, writeUtf8(m_target, value, LengthPrefix::U29, m_settings.endian));
    // Entered once the bytes are out, so a write that raised an error leaves no entry for text
    // that was not written.
    m_strings.add(key);
}

// Writes one pair of a dynamic part. The empty name that ends the part is left to
// writeDynamicMembers.
void Amf3Writer::writeDynamicProperty(String* name, Atom value)
{
    if (!name)
        m_toplevel->throwNullArgumentError("name");
    writeString(name);
    writeAtom(value);
}

void Amf3Writer::writeAtom(Atom value)
{
    // The hooks come first for every value, nested ones included, and one that answers true has
    // replaced the whole encoding, marker and all.
    if (m_hooks && m_hooks->writeAtom(*this, value))
        return;
    // Undefined has to be tested by itself first, because the next test accepts it too and would
    // write it as null.
    if (value == undefinedAtom) {
        writeMarker(kUndefinedMarker);
        return;
    }
    // Null strings end here as well, so the string case below has a real string to work with.
    if (isNullOrUndefined(value)) {
        writeMarker(kNullMarker);
        return;
    }
    switch (atomKind(value)) {
    case kStringType:
        writeMarker(kStringMarker);
        writeString(static_cast<String*>(atomPointer(value)));
        return;
    case kBooleanType:
        writeMarker(value == trueAtom ? kTrueMarker : kFalseMarker);
        return;
    case kIntptrType: {
        int64_t number = atomGetIntptr(value);
        // An integer marker carries 29 bits with sign, from -268435456 to 268435455; 268435456
        // already goes out as a double. The mask turns -1 into 0x1FFFFFFF, which the reader
        // extends back to -1.
        if (number >= -(int64_t(1) << 28) && number < (int64_t(1) << 28)) {
            writeMarker(kIntegerMarker);
            writeU29(uint32_t(number) & kMaxU29);
        } else {
            writeMarker(kDoubleMarker);
            writeDouble(double(number));
        }
        return;
    }
    case kDoubleType:
        writeMarker(kDoubleMarker);
        writeDouble(AvmCore::atomToDouble(value));
        return;
    case kNamespaceType:
        m_toplevel->throwArgumentError(kInvalidParameterError);
    case kObjectType:
        break;
    default:
        writeMarker(kUndefinedMarker);
        return;
    }
    // Tested before the object table is involved, so a function uses up no object index.
    if (isFunctionValue(value)) {
        writeMarker(kUndefinedMarker);
        return;
    }
    // Cycles end in references by themselves; this limit is for long chains of distinct objects,
    // which would exhaust the native stack.
    if (++m_depth > kMaxNesting)
        m_toplevel->throwError(kStackOverflowError);
    writeObjectValue(objectOf(value));
    --m_depth;
}

// The marker is written in either case. On false the object has its index but no contents yet, and
// the caller must write them next; entering it first is what lets the contents refer back to it.
bool Amf3Writer::writeReference(uint8_t marker, ScriptObject* object)
{
    writeMarker(marker);
    int32_t index = m_objects.lookup(object->toAtom());
    if (index >= 0) {
        writeU29(uint32_t(index) << 1);
        return true;
    }
    m_objects.add(object->toAtom());
    return false;
}

void Amf3Writer::writeObjectValue(ScriptObject* object)
{
    Atom atom = object->toAtom();
    // The special classes are tested one by one, and whatever is left is written with traits by
    // the last branch. An object of a special class that got that far would lose the contents its
    // own method writes.
    if (atomToXML(atom)) {
        if (!writeReference(kXmlMarker, object))
            writeXML(object);
    } else if (auto* date = dynamic_cast<DateObject*>(object)) {
        if (!writeReference(kDateMarker, object))
            writeDate(date->time());
    } else if (object->asArray()) {
        if (!writeReference(kArrayMarker, object))
            writeArray(object);
    } else if (dynamic_cast<ByteArrayObject*>(object)) {
        if (!writeReference(kByteArrayMarker, object))
            writeByteArray(object);
    } else if (dynamic_cast<DictionaryObject*>(object)) {
        if (!writeReference(kDictionaryMarker, object))
            writeDictionary(object);
    } else if (auto* ints = dynamic_cast<IntVectorObject*>(object)) {
        if (!writeReference(kIntVectorMarker, object))
            writeNumericVector<IntVectorObject, int32_t>(ints);
    } else if (auto* uints = dynamic_cast<UIntVectorObject*>(object)) {
        if (!writeReference(kUintVectorMarker, object))
            writeNumericVector<UIntVectorObject, uint32_t>(uints);
    } else if (auto* doubles = dynamic_cast<DoubleVectorObject*>(object)) {
        if (!writeReference(kDoubleVectorMarker, object))
            writeNumericVector<DoubleVectorObject, double>(doubles);
    } else if (dynamic_cast<ObjectVectorObject*>(object)) {
        if (!writeReference(kObjectVectorMarker, object))
            writeObjectVector(object);
    } else if (!writeReference(kObjectMarker, object)) {
        writeObject(object);
    }
}

void Amf3Writer::writeXML(ScriptObject* xml)
{
    // The E4X printing itself, not whatever toXMLString a script put on the prototype (nor
    // none, before XML's class initialiser installed it).
    String* text = atomToXML(xml->toAtom())->toXMLString();
    // The length and text go out directly, without the string table, as readXML expects.
    checkStreamFault(m_toplevel, writeUtf8(m_target, text, LengthPrefix::U29, m_settings.endian));
}

void Amf3Writer::writeDate(double time)
{
    // A date has no length, so the word holds nothing but the bit that says it is written in
    // place.
    writeU29(1);
    writeDouble(time);
}

void Amf3Writer::writeArray(ScriptObject* array)
{
    uint32_t length = static_cast<ArrayObject*>(array->asArray())->get_length();
    uint32_t dense = 0;
    // The dense part is the unbroken run from index 0. With elements at 0, 1 and 3 it has length
    // 2, and element 3 follows under the name "3".
    while (dense < length && array->hasUintProperty(dense))
        ++dense;
    for (uint32_t i = 0; i < dense; ++i) {
        // A function ends the dense part early. For the elements 1, a function and 3 the dense
        // length is 1, the function is left out, and the last element goes under the name "2".
        if (isFunctionValue(array->getUintProperty(i))) {
            dense = i;
            break;
        }
    }
    writeU29(dense << 1 | 1);
    for (int32_t index = array->nextNameIndex(0); index > 0; index = array->nextNameIndex(index)) {
        Atom name = array->nextName(index);
        // Elements of the dense part turn up in this enumeration too and are skipped, or they
        // would be written twice.
        if (atomKind(name) == kIntptrType && atomGetIntptr(name) >= 0 && atomGetIntptr(name) < int64_t(dense))
            continue;
        Atom value = array->nextValue(index);
        if (isFunctionValue(value))
            continue;
        // An empty name is the end of the named part: the element is left out, as an object's
        // member of that name is, rather than ending the part early.
        String* text = m_core->atomToString(name);
        if (text->length() == 0)
            continue;
        writeString(text);
        writeAtom(value);
    }
    // The empty name closes the named part and is needed even when no names were written; the
    // dense elements come after it.
    writeU29(1);
    for (uint32_t i = 0; i < dense; ++i)
        writeAtom(array->getUintProperty(i));
}

void Amf3Writer::writeByteArray(ScriptObject* byteArray)
{
    bytes::ByteStore& store = static_cast<ByteArrayObject*>(byteArray)->store();
    // Tested before the shift, which could lose the top bit: 0x80000000 << 1 is 0 in 32 bits and
    // would pass the check in writeU29.
    if (store.length() > kMaxU29 >> 1)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    writeU29(store.length() << 1 | 1);
    writeBytes(store.data(), store.length());
}

void Amf3Writer::writeDictionary(ScriptObject* dictionary)
{
    // The live entries first, held strongly: a weak key collected while the values are written
    // would otherwise leave fewer entries than the count says.
    ReferenceList entries(m_core->gc());
    for (int32_t index = dictionary->nextNameIndex(0); index > 0; index = dictionary->nextNameIndex(index)) {
        Atom key = dictionary->nextName(index);
        // An entry without a key is left out here, before the count is taken.
        if (key == undefinedAtom)
            continue;
        // Keys and values alternate, so pair i lies at 2 * i and 2 * i + 1 and the number of pairs
        // is half the entries.
        entries.add(key);
        entries.add(dictionary->nextValue(index));
    }
    uint32_t count = entries.count() / 2;
    if (count > kMaxU29 >> 1)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    writeU29(count << 1 | 1);
    writeValue(uint8_t(static_cast<DictionaryObject*>(dictionary)->hasWeakKeys() ? 1 : 0));
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = undefinedAtom;
        Atom value = undefinedAtom;
        entries.at(2 * i, key);
        entries.at(2 * i + 1, value);
        // readDictionary accepts strings and objects as keys but no numbers, so the integer key 5
        // is written as the string "5".
        if (atomKind(key) == kIntptrType)
            key = m_core->atomToString(key)->toAtom();
        writeAtom(key);
        writeAtom(value);
    }
}

template <typename VectorObject, typename Element> void Amf3Writer::writeNumericVector(VectorObject* vector)
{
    uint32_t length = vector->get_length();
    if (length > kMaxU29 >> 1)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    writeU29(length << 1 | 1);
    writeValue(uint8_t(vector->get_fixed() ? 1 : 0));
    // Elements go without markers at the fixed width of Element, 4 or 8 bytes, which is the size
    // the reader multiplies by the count.
    for (uint32_t i = 0; i < length; ++i)
        writeValue(Element(vector->elementAt(i)));
}

void Amf3Writer::writeObjectVector(ScriptObject* object)
{
    auto* vector = static_cast<ObjectVectorObject*>(object);
    uint32_t length = vector->get_length();
    if (length > kMaxU29 >> 1)
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    writeU29(length << 1 | 1);
    writeValue(uint8_t(vector->get_fixed() ? 1 : 0));
    // The element type goes by its class alias (empty without one); Vector.<*> as "*".
    auto* vectorClass = dynamic_cast<ObjectVectorClass*>(vector->vectorClass());
    // Without a typed class or an element type the vector counts as untyped.
    Traits* elementType = vectorClass ? vectorClass->elementType() : nullptr;
    writeString(elementType ? m_toplevel->getAliasForClass(elementType) : m_core->internStringLatin1("*"));
    for (uint32_t i = 0; i < length; ++i)
        writeAtom(vector->elementAtom(i));
}

Atom Amf3Writer::dataAt(uint32_t index) const
{
    Atom value = undefinedAtom;
    m_traitsData.at(index, value);
    return value;
}

// Appends one description to m_traitsData: alias at start, flags at start + 1, count at start + 2
// and the names from start + 3. The reader's own layout also has a class, so the offsets of the
// two differ.
uint32_t Amf3Writer::describeTraits(ScriptObject* object)
{
    Traits* traits = object->traits();
    String* alias = m_toplevel->getAliasForClass(traits);
    bool externalizable = isExternalizable(m_toplevel, traits);
    // The reader can find the class of an externalizable object by its alias alone, so one without
    // an alias is refused before anything is appended.
    if (externalizable && (!alias || alias->length() == 0))
        m_toplevel->throwArgumentError(kInvalidParameterError);
    // Unlike the reader's, these flags are the very bits of the stream, and writeObject puts them
    // into the word unchanged.
    uint32_t flags = (object->isDynamic() ? kDynamicTraits : 0) | (externalizable ? kExternalizableTraits : 0);
    uint32_t start = m_traitsData.add(alias ? alias->toAtom() : m_core->emptyString()->toAtom());
    m_traitsData.add(AvmCore::intToAtom(int32_t(flags)));
    uint32_t countIndex = m_traitsData.add(AvmCore::intToAtom(0));
    uint32_t count = 0;
    // An externalizable class writes its own body, so it lists no names and its count stays 0.
    if (!externalizable) {
        // The order in which the names are visited here is also the order in which writeObject
        // writes the values.
        forEachSerializedMember(traits, kVariables | kReadWriteAccessors, [&](std::string_view name) {
            m_traitsData.add(m_core->internStringUTF8(
                reinterpret_cast<const uint8_t*>(name.data()), int32_t(name.size()))->toAtom());
            ++count;
        });
    }
    // The count goes in its place once known: the list is a table by index.
    m_traitsData.set(countIndex, AvmCore::intToAtom(int32_t(count)));
    return start;
}

void Amf3Writer::writeObject(ScriptObject* object)
{
    // The table is keyed by the identity of the traits: their address with the tag bits cleared,
    // marked as an integer atom.
    Atom key = (reinterpret_cast<uintptr_t>(object->traits()) & ~kAtomTagMask) | kIntptrType;
    int32_t known = m_traits.lookup(key);
    uint32_t start;
    if (known >= 0) {
        Atom at = undefinedAtom;
        m_traitsStarts.at(uint32_t(known), at);
        start = uint32_t(atomGetIntptr(at));
        // The low bits 01 mean an object in place with known traits: index 3 gives 3 << 2 | 1 =
        // 13.
        writeU29(uint32_t(known) << 2 | 1);
    } else {
        start = describeTraits(object);
        // m_traitsStarts and m_traits must gain their entries together, since an index found in
        // the second is used in the first.
        m_traitsStarts.add(AvmCore::intToAtom(int32_t(start)));
        m_traits.add(key);
        uint32_t flags = uint32_t(atomGetIntptr(dataAt(start + 1)));
        uint32_t count = uint32_t(atomGetIntptr(dataAt(start + 2)));
        // The count begins at bit 4 of a 29-bit word, which leaves room for 33554431 names.
        if (count > kMaxU29 >> 4)
            m_toplevel->throwRangeError(kIndexOutOfBoundsError);
        // One name and no flags give 1 << 4 | 3 = 0x13. The alias follows, then the names, and
        // only then the values.
        writeU29(count << 4 | flags | kInlineTraits);
        writeString(static_cast<String*>(atomPointer(dataAt(start))));
        for (uint32_t i = 0; i < count; ++i)
            writeString(static_cast<String*>(atomPointer(dataAt(start + 3 + i))));
    }
    uint32_t flags = uint32_t(atomGetIntptr(dataAt(start + 1)));
    if (flags & kExternalizableTraits) {
        writeExternal(object);
        return;
    }
    uint32_t count = uint32_t(atomGetIntptr(dataAt(start + 2)));
    for (uint32_t i = 0; i < count; ++i) {
        // Writing a value may run a getter or describe further traits, so each name is looked up
        // by index and no pointer into the list is held.
        auto* name = static_cast<String*>(atomPointer(dataAt(start + 3 + i)));
        writeAtom(m_toplevel->getPublicProperty(object->toAtom(), name));
    }
    if (flags & kDynamicTraits)
        writeDynamicMembers(object);
}

void Amf3Writer::writeExternal(ScriptObject* object)
{
    auto* output = static_cast<ObjectOutputObject*>(m_toplevel->builtinClass(BuiltinClassId::ObjectOutput)->newInstance());
    output->setWriter(this);
    // The exception is held back until the output has been detached. Script may keep the output
    // object, which must not point at this writer after the call.
    Exception* raised = callExternal(m_toplevel, object, "writeExternal", output);
    output->setWriter(nullptr);
    if (raised)
        m_core->throwException(raised);
}

void Amf3Writer::writeDynamicMembers(ScriptObject* object)
{
    auto* encoding = static_cast<ObjectEncodingClass*>(m_toplevel->builtinClass(BuiltinClassId::ObjectEncoding));
    // A dynamic property writer takes the place of the enumeration below. If it has no such
    // function, no dynamic members are written, only the end of the part.
    if (ScriptObject* propertyWriter = encoding->get_dynamicPropertyWriter()) {
        Atom function
            = m_toplevel->getPublicProperty(propertyWriter->toAtom(), m_core->internStringLatin1("writeDynamicProperties"));
        if (isObjectAtom(function)) {
            auto* output = static_cast<DynamicPropertyOutputObject*>(
                m_toplevel->builtinClass(BuiltinClassId::DynamicPropertyOutput)->newInstance());
            output->setWriter(this);
            // The first slot is the receiver; the object and the output are the two arguments
            // counted.
            Atom argv[3] = { propertyWriter->toAtom(), object->toAtom(), output->toAtom() };
            Exception* raised = callGuarded(m_toplevel, [&] { m_toplevel->callFunction(function, 2, argv); });
            output->setWriter(nullptr);
            if (raised)
                m_core->throwException(raised);
        }
        // The end is written here whatever the script wrote, because the reader goes on until it
        // meets the empty name.
        writeU29(1);
        return;
    }
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        Atom name = object->nextName(index);
        if (isNullOrUndefined(name))
            continue;
        Atom value = object->nextValue(index);
        // A function is dropped together with its name. A sealed member cannot be dropped, since
        // its name is already in the traits, and goes out as undefined.
        if (isFunctionValue(value))
            continue;
        String* text = m_core->atomToString(name);
        // An empty name would be read as the end of the part, and the members after it would be
        // taken for the next values.
        if (text->length() == 0)
            continue;
        writeString(text);
        writeAtom(value);
    }
    writeU29(1);
}

} // namespace pondrak::serialization
