/*
 * Decodes AMF 3 bytes into script values. readAtom takes one marker byte, offers it to the hooks
 * and otherwise lets readMarked choose the reader for that kind of value; containers come back to
 * readAtom for their contents. Strings, objects and traits are numbered in the order they arrive,
 * and the low bit of a leading U29 tells a table reference from a value written in place.
 * Containers enter the object table before their contents are read, so that inner references find
 * them and the numbering agrees with the writer's.
 */
#include "vm/library/Serialization/Amf3Reader.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Date/DateNatives.h"
#include "vm/library/Date/internal/DateArithmetic.h"
#include "vm/library/Dictionary/DictionaryNatives.h"
#include "vm/library/Serialization/ObjectInputNatives.h"
#include "vm/library/Serialization/internal/Externalizable.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace pondrak::serialization {

namespace {

// The flags word of a reader's traits description.
constexpr uint32_t kDescriptionDynamic = 1;
// These two bits are used only inside m_traitsData: readTraits translates the flags of the stream
// into them and readObject tests them.
constexpr uint32_t kDescriptionExternalizable = 2;

} // namespace

// The tables take their collector from m_core, so m_core has to stay declared ahead of them in the
// class.
Amf3Reader::Amf3Reader(DataInput& source, Toplevel* toplevel, SerializationHooks* hooks)
    : m_source(source)
    , m_toplevel(toplevel)
    , m_core(toplevel->core())
    , m_hooks(hooks)
    , m_strings(m_core->gc())
    , m_objects(m_core->gc())
    , m_traitsStarts(m_core->gc())
    , m_traitsData(m_core->gc())
{
}

void Amf3Reader::readBytes(void* destination, uint32_t count)
{
    // With nothing to read the destination is not touched, so an empty byte array needs no storage
    // behind it.
    if (count == 0)
        return;
    // The destination may lie in the source itself (readExternal reading into the byte array
    // it reads from): bytes lent in place are moved, not copied.
    if (const uint8_t* bytes = m_source.readInPlace(count)) {
        std::memmove(destination, bytes, count);
        return;
    }
    // A source that cannot lend its bytes copies them instead; a fault it reports goes to
    // checkStreamFault to be raised.
    checkStreamFault(m_toplevel, m_source.read(destination, count));
}

void Amf3Reader::requireAvailable(uint32_t count, uint32_t itemSize)
{
    // The product is taken in 64 bits: a count of 0x20000000 with items of 8 bytes would wrap to 0
    // in 32 bits and pass.
    if (uint64_t(count) * itemSize > m_source.available())
        m_toplevel->throwEOFError(kEndOfStreamError);
}

// Up to three bytes give 7 bits each, highest first, and a set top bit means another byte follows.
// 0x81 0x00 reads as 1, then 1 << 7 | 0 = 128.
uint32_t Amf3Reader::readU29()
{
    uint32_t value = 0;
    for (int i = 0; i < 3; ++i) {
        uint8_t byte = readValue<uint8_t>();
        value = value << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            return value;
    }
    // A fourth byte has no continuation bit and gives all 8 of its bits, 29 in total, so the
    // result never exceeds 0x1FFFFFFF.
    return value << 8 | readValue<uint8_t>();
}

String* Amf3Reader::stringAt(uint32_t index)
{
    Atom value;
    if (!m_strings.at(index, value))
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    return static_cast<String*>(atomPointer(value));
}

Atom Amf3Reader::objectAt(uint32_t index)
{
    Atom value;
    if (!m_objects.at(index, value))
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    return value;
}

// Takes two steps: the index counts traits in order of arrival, and the answer is the position in
// m_traitsData where that description starts.
uint32_t Amf3Reader::traitsAt(uint32_t index)
{
    Atom value;
    if (!m_traitsStarts.at(index, value))
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    return uint32_t(atomGetIntptr(value));
}

// An index outside the list gives undefined without an error. Callers work from a start that
// readTraits returned, and so stay within a complete description.
Atom Amf3Reader::dataAt(uint32_t index) const
{
    Atom value = undefinedAtom;
    m_traitsData.at(index, value);
    return value;
}

String* Amf3Reader::readText(uint32_t count, bool utfBytes)
{
    // Checked before the buffer below is allocated, so a false length cannot ask for more memory
    // than there is input.
    requireAvailable(count, 1);
    const uint8_t* bytes = m_source.readInPlace(count);
    // Without bytes lent in place the text is copied first. The extra byte keeps the allocation
    // above zero for an empty text.
    if (!bytes) {
        // A collected buffer: nothing to free when an error leaves early.
        auto* buffer = static_cast<uint8_t*>(m_core->gc()->alloc(size_t(count) + 1, 0));
        if (!buffer)
            m_toplevel->throwMemoryError(kOutOfMemoryError);
        readBytes(buffer, count);
        bytes = buffer;
    }
    uint32_t length = count;
    if (utfBytes) {
        // The mark is dropped before the search for a NUL. The six bytes EF BB BF 61 00 62 give
        // "a", and the source has still moved on by all six.
        if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
            bytes += 3;
            length -= 3;
        }
        for (uint32_t i = 0; i < length; ++i) {
            if (!bytes[i]) {
                length = i;
                break;
            }
        }
    }
    return String::createUTF8(m_core, bytes, int32_t(length));
}

String* Amf3Reader::readUTFText(uint32_t count)
{
    return readText(count, true);
}

// An even word is a reference, an odd one a length: 6 means table entry 3, while 7 means that 3
// bytes of text follow.
String* Amf3Reader::readString()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return stringAt(word >> 1);
    uint32_t length = word >> 1;
    // The empty string takes no table entry, just as the writer gives it none; adding it would
    // shift the index of every later string.
    if (length == 0)
        return m_core->emptyString();
    String* text = readText(length, false);
    m_strings.add(text->toAtom());
    return text;
}

Atom Amf3Reader::readAtom()
{
    uint8_t marker = readValue<uint8_t>();
    Atom hooked = undefinedAtom;
    // The marker has already been consumed when the hook sees it. A hook that answers true
    // supplies the whole value, and the nesting count is left alone.
    if (m_hooks && m_hooks->readAtom(*this, marker, hooked))
        return hooked;
    // Containers read their contents through readAtom, so this count follows the native recursion
    // and stops deeply nested data before the stack runs out.
    if (++m_depth > kMaxNesting)
        m_toplevel->throwError(kStackOverflowError);
    Atom value = readMarked(marker);
    --m_depth;
    return value;
}

Atom Amf3Reader::readMarked(uint8_t marker)
{
    switch (marker) {
    case kUndefinedMarker:
        return undefinedAtom;
    case kNullMarker:
        return nullObjectAtom;
    case kFalseMarker:
        return falseAtom;
    case kTrueMarker:
        return trueAtom;
    case kIntegerMarker: {
        // Shifting up by 3 and back down copies bit 28 into the sign: 0x1FFFFFFF becomes
        // 0xFFFFFFF8 and then -1.
        int32_t value = int32_t(readU29() << 3) >> 3;
        return AvmCore::intToAtom(value);
    }
    case kDoubleMarker:
        return m_core->doubleToAtom(readValue<double>());
    case kStringMarker:
        return readString()->toAtom();
    // Both XML markers lead to the same reader and give an object of the XML class.
    case kXmlDocumentMarker:
    case kXmlMarker:
        return readXML();
    case kDateMarker:
        return readDate();
    case kArrayMarker:
        return readArray();
    case kObjectMarker:
        return readObject();
    case kByteArrayMarker:
        return readByteArray();
    case kIntVectorMarker:
        // The element size passed along must equal the width readNumericVector reads for that
        // class, because the check of the count against the input relies on it.
        return readNumericVector<IntVectorClass>(m_toplevel->builtinClass(BuiltinClassId::VectorInt), 4);
    case kUintVectorMarker:
        return readNumericVector<UIntVectorClass>(m_toplevel->builtinClass(BuiltinClassId::VectorUint), 4);
    case kDoubleVectorMarker:
        return readNumericVector<DoubleVectorClass>(m_toplevel->builtinClass(BuiltinClassId::VectorDouble), 8);
    case kObjectVectorMarker:
        return readObjectVector();
    case kDictionaryMarker:
        return readDictionary();
    case 0x12:
    case 0x13:
        m_toplevel->throwArgumentError(kInvalidParameterError);
    default:
        m_toplevel->throwRangeError(kIndexOutOfBoundsError);
    }
}

Atom Amf3Reader::readXML()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    // The text is not entered in the string table; only the finished XML object gets an index, in
    // the object table.
    String* text = readText(word >> 1, false);
    // The first slot is the receiver and is not part of the argument count of 1.
    Atom argv[2] = { nullObjectAtom, text->toAtom() };
    Atom xml = m_toplevel->builtinClass(BuiltinClassId::XML)->construct(1, argv);
    m_objects.add(xml);
    return xml;
}

Atom Amf3Reader::readDate()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    double time = readValue<double>();
    // A time that is not finite or lies beyond kMaxTime becomes NaN. Otherwise the fraction is cut
    // off, and adding 0.0 turns a negative zero into zero: -0.5 truncates to -0.0 and ends as 0.0.
    if (!std::isfinite(time) || std::fabs(time) > date::kMaxTime)
        time = NAN;
    else
        time = std::trunc(time) + 0.0;
    auto* dates = static_cast<DateClass*>(m_toplevel->builtinClass(BuiltinClassId::Date));
    Atom date = dates->newDate(time)->toAtom();
    m_objects.add(date);
    return date;
}

Atom Amf3Reader::readArray()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t count = word >> 1;
    // Every value takes a byte at least.
    requireAvailable(count, 1);
    auto* arrays = static_cast<ArrayClass*>(m_toplevel->builtinClass(BuiltinClassId::Array));
    ArrayObject* array = arrays->newArray(count);
    Atom atom = array->toAtom();
    // Entered while still empty, so that an element referring back to its array finds it, and so
    // that the array's index comes before those of its elements.
    m_objects.add(atom);
    // The named part comes ahead of the dense elements although the count was read first. It has
    // no count of its own and ends at the empty name.
    for (;;) {
        String* name = readString();
        if (name->length() == 0)
            break;
        Atom value = readAtom();
        storeMember(atom, name, value);
    }
    for (uint32_t i = 0; i < count; ++i)
        array->setUintProperty(i, readAtom());
    return atom;
}

// Returns the start of a description in m_traitsData, for a reference as well as for new traits.
// In the word 0x2B the low two bits announce new traits, the dynamic bit is set and 0x2B >> 4
// gives 2 names; the word 5 refers to traits number 1.
uint32_t Amf3Reader::readTraits(uint32_t word)
{
    if ((word & 3) == 1)
        return traitsAt(word >> 2);
    bool externalizable = word & kExternalizableTraits;
    bool dynamic = word & kDynamicTraits;
    uint32_t count = word >> 4;
    String* alias = m_core->internString(readString());
    // Anonymous objects, the common case, need no look-up: the empty alias names Object.
    Atom classAtom = alias->length() == 0 ? m_toplevel->builtinClass(BuiltinClassId::Object)->toAtom()
                                          : m_toplevel->getClassForAlias(alias);
    auto* cls = static_cast<ClassClosure*>(atomToScriptObject(classAtom));
    // The data may claim the flag for a class that does not qualify. This is refused before
    // anything is entered, since readObject would go on to call readExternal.
    if (externalizable && !isExternalizable(m_toplevel, cls->instanceTraits()))
        m_toplevel->throwErrorOfClass(BuiltinClassId::ArgumentError, kNotExternalizableError, alias);
    // Every name takes a byte at least.
    requireAvailable(count, 1);
    uint32_t flags = (dynamic ? kDescriptionDynamic : 0) | (externalizable ? kDescriptionExternalizable : 0);
    uint32_t start = m_traitsData.add(alias->toAtom());
    m_traitsData.add(AvmCore::intToAtom(int32_t(flags)));
    m_traitsData.add(classAtom);
    m_traitsData.add(AvmCore::intToAtom(int32_t(count)));
    // readString adds to the string table only, so the description stays in one piece and name i
    // is found at start + 4 + i.
    for (uint32_t i = 0; i < count; ++i)
        m_traitsData.add(m_core->internString(readString())->toAtom());
    // The traits get their index here, before any member value is read, so that nested objects of
    // the same class can already refer to them.
    m_traitsStarts.add(AvmCore::intToAtom(int32_t(start)));
    return start;
}

Atom Amf3Reader::readObject()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t start = readTraits(word);
    uint32_t flags = uint32_t(atomGetIntptr(dataAt(start + 1)));
    auto* cls = static_cast<ClassClosure*>(atomToScriptObject(dataAt(start + 2)));
    uint32_t count = uint32_t(atomGetIntptr(dataAt(start + 3)));
    Atom argv[1] = { nullObjectAtom };
    // The object is made without arguments and entered in the table before its members are read,
    // so a member may refer back to it.
    Atom object = cls->construct(0, argv);
    m_objects.add(object);
    // An externalizable object reads its own body through this same reader, sharing its tables. No
    // member names or dynamic part are read for it here.
    if (flags & kDescriptionExternalizable) {
        auto* input
            = static_cast<ObjectInputObject*>(m_toplevel->builtinClass(BuiltinClassId::ObjectInput)->newInstance());
        input->setReader(this);
        // The exception is caught and held, so that the input is detached either way. Script may
        // keep the input object after the call, and it must not go on pointing at this reader.
        Exception* raised = callExternal(m_toplevel, atomToScriptObject(object), "readExternal", input);
        input->setReader(nullptr);
        if (raised)
            m_core->throwException(raised);
        return object;
    }
    // Nested objects may append descriptions to m_traitsData while these values are read. The
    // names are therefore fetched by index each time, and the earlier entries keep their places.
    for (uint32_t i = 0; i < count; ++i) {
        auto* name = static_cast<String*>(atomPointer(dataAt(start + 4 + i)));
        storeMember(object, name, readAtom());
    }
    if (flags & kDescriptionDynamic) {
        for (;;) {
            String* name = readString();
            if (name->length() == 0)
                break;
            Atom value = readAtom();
            storeMember(object, name, value);
        }
    }
    return object;
}

void Amf3Reader::storeMember(Atom object, String* name, Atom value)
{
    name = m_core->internString(name);
    // The value has been read by now, so a member that refuses it leaves the stream in step and
    // the remaining members can still be read.
    Exception* raised = callGuarded(m_toplevel, [&] { m_toplevel->setPublicProperty(object, name, value); });
    if (!raised)
        return;
    Atom error = raised->atom;
    // Turning the error into text can raise another one; that is caught too and dropped.
    callGuarded(m_toplevel, [&] {
        m_core->console().writeString(m_core->atomToString(error)).writeChar('\n');
    });
}

Atom Amf3Reader::readByteArray()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t length = word >> 1;
    requireAvailable(length, 1);
    Atom argv[1] = { nullObjectAtom };
    Atom atom = m_toplevel->builtinClass(BuiltinClassId::ByteArray)->construct(0, argv);
    m_objects.add(atom);
    bytes::ByteStore& store = static_cast<ByteArrayObject*>(atomToScriptObject(atom))->store();
    // The length has been checked against the input, so the store grows no larger than the bytes
    // that are there to fill it.
    checkStreamFault(m_toplevel, store.setLength(length));
    readBytes(store.data(), length);
    return atom;
}

template <typename VectorClass> Atom Amf3Reader::readNumericVector(ClassClosure* cls, uint32_t elementSize)
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t count = word >> 1;
    bool fixed = readValue<uint8_t>() != 0;
    // Checked after the fixed flag has been read, so the bytes available are those left for the
    // elements.
    requireAvailable(count, elementSize);
    auto* vector = static_cast<VectorClass*>(cls)->newVector(count, false);
    m_objects.add(vector->toAtom());
    // The flag can be set before the loop because the vector already has its full length; the loop
    // replaces elements and adds none.
    vector->set_fixed(fixed);
    for (uint32_t i = 0; i < count; ++i) {
        Atom element;
        // The class decides between signed and unsigned: the bits 0xFFFFFFFF are 4294967295 in a
        // uint vector and -1 in an int vector.
        if (elementSize == 8)
            element = m_core->doubleToAtom(readValue<double>());
        else if constexpr (std::is_same_v<VectorClass, UIntVectorClass>)
            element = AvmCore::uintToAtom(readValue<uint32_t>());
        else
            element = AvmCore::intToAtom(readValue<int32_t>());
        vector->setUintProperty(i, element);
    }
    return vector->toAtom();
}

ObjectVectorClass* Amf3Reader::vectorClassNamed(String* elementAlias)
{
    if (elementAlias->equalsLatin1("*"))
        return static_cast<ObjectVectorClass*>(m_toplevel->builtinClass(BuiltinClassId::VectorObject));
    // An alias registered for a class gives Vector.<T> of that class; any other name, the
    // empty one among them, gives Vector.<Object>.
    Atom classAtom = elementAlias->length() == 0 ? undefinedAtom : m_toplevel->getClassForAlias(elementAlias);
    // A look-up that does not give a class object counts as no class, and the element type falls
    // back to Object.
    ScriptObject* object = isObjectAtom(classAtom) ? atomToScriptObject(classAtom)->asClassObject() : nullptr;
    auto* elementClass = object ? static_cast<ClassClosure*>(object) : m_toplevel->builtinClass(BuiltinClassId::Object);
    auto* vectors = static_cast<VectorClass*>(m_toplevel->builtinClass(BuiltinClassId::Vector));
    // int, uint and Number have vectors of their own markers: named here, they are objects.
    if (auto* typed = dynamic_cast<ObjectVectorClass*>(vectors->typedClass(elementClass)))
        return typed;
    return static_cast<ObjectVectorClass*>(vectors->typedClass(m_toplevel->builtinClass(BuiltinClassId::Object)));
}

Atom Amf3Reader::readObjectVector()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t count = word >> 1;
    bool fixed = readValue<uint8_t>() != 0;
    // The type name is an ordinary string of the stream, so it may be a reference and takes a
    // string table entry when new.
    ObjectVectorClass* cls = vectorClassNamed(readString());
    requireAvailable(count, 1);
    ObjectVectorObject* vector = cls->newVector(count, false);
    m_objects.add(vector->toAtom());
    vector->set_fixed(fixed);
    for (uint32_t i = 0; i < count; ++i)
        vector->setUintProperty(i, readAtom());
    return vector->toAtom();
}

Atom Amf3Reader::readDictionary()
{
    uint32_t word = readU29();
    if (!(word & 1))
        return objectAt(word >> 1);
    uint32_t count = word >> 1;
    bool weakKeys = readValue<uint8_t>() != 0;
    // Every pair takes two bytes at least.
    requireAvailable(count, 2);
    Atom argv[1] = { nullObjectAtom };
    Atom atom = m_toplevel->builtinClass(BuiltinClassId::Dictionary)->construct(0, argv);
    auto* dictionary = static_cast<DictionaryObject*>(atomToScriptObject(atom));
    // The kind of keys is settled before the first pair is stored.
    dictionary->init(weakKeys);
    m_objects.add(atom);
    for (uint32_t i = 0; i < count; ++i) {
        Atom key = readAtom();
        // Text keys are interned so that equal text gives the same key, and objects serve as they
        // are. Any other key, a number for example, raises an ArgumentError.
        if (atomKind(key) == kStringType && !isNullOrUndefined(key))
            key = m_core->internString(static_cast<String*>(atomPointer(key)))->toAtom();
        else if (!isObjectAtom(key))
            m_toplevel->throwArgumentError(kInvalidParameterError);
        Atom value = readAtom();
        dictionary->setAtomProperty(key, value);
    }
    return atom;
}

} // namespace pondrak::serialization
