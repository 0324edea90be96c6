/*
 * Implements typed vectors: dense lists of integers, doubles or atoms that behave as script
 * objects. A property name is sorted into index or non-index by classifyName; indexes go on to the
 * uint accessors, which check the range and convert values through the element kind. Each instance
 * points to its class, which supplies the element type for conversion, the class for new results
 * and the test for direct list copies. The class templates create and fill instances, and the
 * unparameterised Vector turns an element class into a typed vector class, kept in a table so that
 * one element type has one class. An instance needs its class set before it can make a vector of
 * its own type, and its length set before it is fixed.
 */
#include "vm/library/Vector/VectorNatives.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/HeapHashtable.h"
#include "vm/core/PlainObject.h"
#include "vm/core/QualifiedName.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/NativeClassFactory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

namespace pondrak {

// Element conversions.

int32_t IntVectorKind::convert(AvmCore* core, Atom value)
{
    return core->atomToInt32(value);
}

Atom IntVectorKind::toAtom(AvmCore*, int32_t element)
{
    return AvmCore::intToAtom(element);
}

uint32_t UIntVectorKind::convert(AvmCore* core, Atom value)
{
    // Goes through the signed conversion and reinterprets the bits, so -1 is stored as 4294967295.
    return uint32_t(core->atomToInt32(value));
}

Atom UIntVectorKind::toAtom(AvmCore*, uint32_t element)
{
    // Must be the unsigned form: 4294967295 has to come out as that number and not as -1.
    return AvmCore::uintToAtom(element);
}

double DoubleVectorKind::convert(AvmCore* core, Atom value)
{
    return core->atomToNumber(value);
}

Atom DoubleVectorKind::toAtom(AvmCore* core, double element)
{
    return core->doubleToAtom(element);
}

Atom ObjectVectorKind::convert(AvmCore*, Atom value)
{
    // Vectors without an element type store null for undefined. With an element type,
    // TypedVectorObject::convert coerces instead and does not come here.
    return value == undefinedAtom ? nullObjectAtom : value;
}

Atom ObjectVectorKind::toAtom(AvmCore*, Atom element)
{
    // A slot that was opened but not yet filled holds a zero atom, which is no script value. It is
    // read as null.
    return element ? element : nullObjectAtom;
}

namespace {

// Index leads to the elements, Other to the ordinary object lookup. NumericNonIndex, for names
// such as "1.5" or "-1", is where reading, writing and testing depend on the compatibility flags.
enum class NameKind { Index, NumericNonIndex, Other };

// How a vector reads a property name: an index (integer atoms from 0 to 2^32 - 1, canonical
// index strings, and strings starting with a digit or "-" whose number is an integer from 0 to
// 2^31 - 1), another number written as a string, or any other name.
NameKind classifyName(Atom name, uint32_t& index)
{
    if (atomKind(name) == kIntptrType) {
        // The low three bits are the type tag. The shift is signed, so a negative integer stays
        // negative and ends as Other, whereas the string "-1" ends as NumericNonIndex.
        int64_t value = int64_t(name) >> 3;
        if (value < 0 || value > int64_t(0xFFFFFFFF))
            return NameKind::Other;
        index = uint32_t(value);
        return NameKind::Index;
    }
    // The null string carries the string tag but has no String behind it, so it must be turned
    // away before the pointer is used.
    if (atomKind(name) != kStringType || name == nullStringAtom)
        return NameKind::Other;
    auto* string = static_cast<String*>(atomPointer(name));
    if (string->toArrayIndex(index))
        return NameKind::Index;
    if (string->length() == 0)
        return NameKind::Other;
    // Only a digit or a minus sign lets the name be read as a number. Names such as "Infinity" or
    // ".5" therefore stay ordinary names.
    uint32_t first = string->charAt(0);
    if (first != '-' && (first < '0' || first > '9'))
        return NameKind::Other;
    double d = string->toNumber();
    // "1.0" is 1 and so index 1. "1.5" and "-1" fail the test, and so does a NaN, because its
    // comparisons are false; these names end as NumericNonIndex.
    if (d >= 0 && d <= 2147483647.0 && d == std::trunc(d)) {
        index = uint32_t(d);
        return NameKind::Index;
    }
    return NameKind::NumericNonIndex;
}

bool startsWithMinus(Atom name)
{
    auto* string = static_cast<String*>(atomPointer(name));
    // The tag is tested before the string is read, and the pointer test covers the null string.
    return atomKind(name) == kStringType && string && string->length() > 0 && string->charAt(0) == '-';
}

// When this bit is set in the compatibility flags, reading or writing a NumericNonIndex name
// raises the index RangeError, and testing for one answers false.
constexpr uint32_t kVectorRangeErrorNamesFlag = 0x4;

ArrayClass* arrayClassOf(Toplevel* toplevel)
{
    return static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
}

} // namespace

// Instances.

template <typename Kind>
TypedVectorObject<Kind>::TypedVectorObject(Traits* traits, ScriptObject* prototype)
    : ScriptObject(traits, prototype)
    , m_elements(AvmCore::getActiveCore()->gc(), 0)
{
}

// The class pointer is a reference-counted slot, so it has to be cleared through the collector to
// give its count back.
template <typename Kind> TypedVectorObject<Kind>::~TypedVectorObject()
{
    grumel::GC::clearRCSlot(&m_vectorClass);
}

template <typename Kind> typename Kind::Element TypedVectorObject<Kind>::convert(Atom value)
{
    if constexpr (std::is_same_v<Kind, ObjectVectorKind>) {
        // In the object kind the class pointer is an ObjectVectorClass. Its element type is null
        // for Vector.<*>, which then falls through to the plain conversion of the kind.
        auto* cls = static_cast<ObjectVectorClass*>(m_vectorClass);
        if (Traits* type = cls ? cls->elementType() : nullptr)
            return AvmCore::threadToplevel()->coerce(value, type);
    }
    return Kind::convert(core(), value);
}

template <typename Kind> void TypedVectorObject<Kind>::setVectorClass(ClassClosure* cls)
{
    // A plain assignment would bypass the reference count and the collector's write barrier.
    grumel::GC::writeBarrierRCSlot(&m_vectorClass, reinterpret_cast<uintptr_t>(cls));
}

template <typename Kind> Atom TypedVectorObject<Kind>::defaultValue()
{
    return objectDefaultValue(this);
}

// The general object text. The joined list of elements comes from the compiled toString.
template <typename Kind> String* TypedVectorObject<Kind>::toString()
{
    return objectToString(this);
}

template <typename Kind> size_t TypedVectorObject<Kind>::bytesUsed() const
{
    // Counts the capacity, not the length, since reserved slots take up memory too.
    return ScriptObject::bytesUsed() + size_t(m_elements.capacity()) * sizeof(Element);
}

template <typename Kind> bool TypedVectorObject<Kind>::gcTrace(grumel::GC* gc, size_t cursor)
{
    // The list and the class are not known to the base class, so both are reported here before it
    // traces the rest.
    m_elements.gcTrace(gc);
    gc->markPointer(m_vectorClass);
    return ScriptObject::gcTrace(gc, cursor);
}

// Takes a double so that the signed index of removeAt can be reported as it was given, next to the
// current length.
template <typename Kind> void TypedVectorObject<Kind>::throwIndexError(double index)
{
    AvmCore* core = this->core();
    AvmCore::threadToplevel()->throwRangeError(
        kIndexOutOfRangeError, core->doubleToString(index), core->uintToString(m_elements.length()));
}

// Natives that change the length call this before they touch the list, so a fixed vector is
// unchanged when the error is raised.
template <typename Kind> void TypedVectorObject<Kind>::checkNotFixed()
{
    if (m_fixed)
        AvmCore::threadToplevel()->throwRangeError(kFixedVectorLengthError);
}

template <typename Kind> Atom TypedVectorObject<Kind>::getUintProperty(uint32_t index)
{
    // Unlike an Array, which answers undefined, a vector raises a RangeError for an index at or
    // past its length.
    if (index >= m_elements.length())
        throwIndexError(index);
    return elementAtom(index);
}

template <typename Kind> void TypedVectorObject<Kind>::setUintProperty(uint32_t index, Atom value)
{
    // The conversion runs first, so its side effects happen even when the index fails.
    Element element = convert(value);
    // Read after the conversion, which may run script code that changes the length.
    uint32_t n = m_elements.length();
    if (index < n) {
        m_elements.set(index, element);
        return;
    }
    // Writing exactly at the end appends. With three elements, index 3 makes a fourth and index 4
    // raises an error; in a fixed vector index 3 raises it too.
    if (index == n && !m_fixed) {
        m_elements.add(element);
        return;
    }
    throwIndexError(index);
}

template <typename Kind> bool TypedVectorObject<Kind>::hasUintProperty(uint32_t index)
{
    return index < m_elements.length();
}

template <typename Kind> bool TypedVectorObject<Kind>::delUintProperty(uint32_t)
{
    // Vectors have no holes, so an element cannot be deleted.
    return false;
}

template <typename Kind> Atom TypedVectorObject<Kind>::getAtomProperty(Atom name)
{
    uint32_t index = 0;
    switch (classifyName(name, index)) {
    case NameKind::Index:
        return getUintProperty(index);
    case NameKind::NumericNonIndex:
        if (core()->currentCompatibilityFlags() & kVectorRangeErrorNamesFlag)
            AvmCore::threadToplevel()->throwRangeError(kIndexOutOfRangeError, core()->atomToString(name),
                core()->uintToString(m_elements.length()));
        // Without the flag "1.5" raises the sealed-read error, while "-1" is looked up on the
        // prototype chain like an ordinary name.
        if (!startsWithMinus(name))
            throwPropertyError(kReadSealedError, name, traits());
        return findOnPrototypeChain(name, getDelegate(), traits());
    case NameKind::Other:
        break;
    }
    // Methods such as push are found here, starting at the delegate; the vector itself has no
    // dynamic properties.
    return findOnPrototypeChain(name, getDelegate(), traits());
}

template <typename Kind> void TypedVectorObject<Kind>::setAtomProperty(Atom name, Atom value)
{
    uint32_t index = 0;
    NameKind kind = classifyName(name, index);
    if (kind == NameKind::Index) {
        setUintProperty(index, value);
        return;
    }
    // Chooses only which error is raised: no name other than an index can be written.
    if (kind == NameKind::NumericNonIndex && (core()->currentCompatibilityFlags() & kVectorRangeErrorNamesFlag))
        AvmCore::threadToplevel()->throwRangeError(
            kIndexOutOfRangeError, core()->atomToString(name), core()->uintToString(m_elements.length()));
    throwCannotCreateProperty(name);
}

template <typename Kind> bool TypedVectorObject<Kind>::deleteAtomProperty(Atom)
{
    return false;
}

template <typename Kind> bool TypedVectorObject<Kind>::hasAtomProperty(Atom name)
{
    uint32_t index = 0;
    switch (classifyName(name, index)) {
    case NameKind::Index:
        return index < m_elements.length();
    case NameKind::NumericNonIndex:
        // Follows getAtomProperty without raising: "1.5" is never present, and "-1" is looked for
        // only while the flag is off.
        if (startsWithMinus(name) && !(core()->currentCompatibilityFlags() & kVectorRangeErrorNamesFlag))
            return ScriptObject::hasAtomProperty(name);
        return false;
    case NameKind::Other:
        break;
    }
    return ScriptObject::hasAtomProperty(name);
}

template <typename Kind> int32_t TypedVectorObject<Kind>::nextNameIndex(int32_t index)
{
    // Enumeration positions count from 1 because 0 means the end. Three elements give 0, 1, 2, 3
    // and then 0 again.
    return uint32_t(index) < m_elements.length() ? index + 1 : 0;
}

template <typename Kind> Atom TypedVectorObject<Kind>::nextName(int32_t index)
{
    // Position 1 names index 0. The range is checked again because the vector may have shrunk
    // since the position was handed out.
    if (index < 1 || uint32_t(index) > m_elements.length())
        return nullStringAtom;
    return AvmCore::intToAtom(index - 1);
}

template <typename Kind> Atom TypedVectorObject<Kind>::nextValue(int32_t index)
{
    // Answers undefined here, where getUintProperty would raise a RangeError and break off the
    // loop.
    if (index < 1 || uint32_t(index) > m_elements.length())
        return undefinedAtom;
    return elementAtom(uint32_t(index) - 1);
}

// Natives.

template <typename Kind> typename Kind::Object* TypedVectorObject<Kind>::newThisType()
{
    // The result has the class of this vector, so for Vector.<T> it also has its element type. It
    // starts empty and not fixed.
    auto* cls = static_cast<TypedVectorClass<Kind>*>(m_vectorClass);
    if (!cls)
        AvmCore::threadToplevel()->throwTypeError(kConvertNullError);
    return cls->newVector();
}

template <typename Kind> uint32_t TypedVectorObject<Kind>::get_length()
{
    return m_elements.length();
}

template <typename Kind> bool TypedVectorObject<Kind>::get_fixed()
{
    return m_fixed;
}

template <typename Kind> void TypedVectorObject<Kind>::set_fixed(bool f)
{
    m_fixed = f;
}

template <typename Kind> void TypedVectorObject<Kind>::_reverse()
{
    m_elements.reverse();
}

template <typename Kind> void TypedVectorObject<Kind>::set_length(uint32_t value)
{
    // Raised for a fixed vector even when the new length equals the old one.
    checkNotFixed();
    m_elements.resize(value);
}

template <typename Kind>
void TypedVectorObject<Kind>::insertConverted(uint32_t index, const Atom* values, uint32_t count)
{
    // The gap is opened before the values are converted, so script code run by a conversion
    // already sees the new length, with default values in the slots not yet filled.
    m_elements.insert(index, Element(), count);
    for (uint32_t i = 0; i < count; i++)
        m_elements.set(index + i, convert(values[i]));
}

template <typename Kind> uint32_t TypedVectorObject<Kind>::push(Atom* rest, uint32_t restCount)
{
    // Checked before the count matters: on a fixed vector push raises the error even with no
    // values.
    checkNotFixed();
    insertConverted(m_elements.length(), rest, restCount);
    return m_elements.length();
}

template <typename Kind> uint32_t TypedVectorObject<Kind>::unshift(Atom* rest, uint32_t restCount)
{
    checkNotFixed();
    // Inserting the whole block at 0 keeps the order: 1 and 2 put in front of 3 give 1, 2, 3.
    insertConverted(0, rest, restCount);
    return m_elements.length();
}

template <typename Kind> typename Kind::Element TypedVectorObject<Kind>::pop()
{
    checkNotFixed();
    // An empty vector answers the kind's empty value and raises no error.
    if (m_elements.length() == 0)
        return Kind::kEmpty;
    return m_elements.removeLast();
}

template <typename Kind> typename Kind::Element TypedVectorObject<Kind>::shift()
{
    checkNotFixed();
    if (m_elements.length() == 0)
        return Kind::kEmpty;
    return m_elements.removeAt(0);
}

template <typename Kind> void TypedVectorObject<Kind>::insertAt(int32_t index, Element value)
{
    checkNotFixed();
    int64_t n = m_elements.length();
    // A negative index counts from the end, and both ends are clamped. With three elements, -1
    // inserts at 2, -5 at 0 and 9 at 3. The 64-bit type holds the unsigned length and the signed
    // index together without overflow.
    int64_t at = index < 0 ? std::max<int64_t>(n + index, 0) : std::min<int64_t>(index, n);
    m_elements.insert(uint32_t(at), value);
}

template <typename Kind> typename Kind::Element TypedVectorObject<Kind>::removeAt(typename Kind::RemoveIndex index)
{
    checkNotFixed();
    int64_t n = m_elements.length();
    int64_t at = int64_t(index);
    // With three elements, -1 removes index 2 and -5 removes index 0.
    if (at < 0)
        at = std::max<int64_t>(n + at, 0);
    // Too large an index is not clamped as in insertAt but raises an error, and so does any index
    // on an empty vector.
    if (at >= n)
        throwIndexError(double(index));
    return m_elements.removeAt(uint32_t(at));
}

template <typename Kind>
void TypedVectorObject<Kind>::_spliceHelper(
    uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset)
{
    // The compiled half computes the arguments from clamped positions; they are checked again
    // here, so that no caller can reach past either list.
    uint32_t n = m_elements.length();
    // The insert point comes first because the delete count is limited by what follows it. With
    // five elements, a point of 9 becomes 5 and the count then becomes 0.
    insertPoint = std::min(insertPoint, n);
    deleteCount = std::min(deleteCount, n - insertPoint);
    // Without a source object this only deletes, and insertCount is ignored.
    if (!isObjectAtom(source)) {
        m_elements.splice(insertPoint, 0, deleteCount, nullptr);
        return;
    }
    ScriptObject* object = atomToScriptObject(source);
    auto* cls = m_vectorClass;
    auto* same = dynamic_cast<TypedVectorObject<Kind>*>(object);
    // The class must match, not just the kind: two object vectors can have different element
    // types, and then each value has to be converted.
    if (same && same->m_vectorClass == cls) {
        m_elements.spliceFromList(insertPoint, insertCount, deleteCount, same->m_elements, offset);
        return;
    }
    // Convert the new values first, into rooted scratch memory, then move the list once.
    grumel::GC* gc = core()->gc();
    grumel::GC::ScratchMark mark;
    // At least one element is asked for, so an empty insertion still gets a valid block.
    auto* values = static_cast<Element*>(gc->scratchAlloc(sizeof(Element) * (insertCount ? insertCount : 1), mark));
    for (uint32_t i = 0; i < insertCount; i++)
        values[i] = convert(object->getUintProperty(offset + i));
    m_elements.splice(insertPoint, insertCount, deleteCount, values);
    // Only after the splice, which reads the values from this block.
    gc->scratchReleaseTo(mark);
}

template <typename Kind> Atom TypedVectorObject<Kind>::_map(FunctionObject* function, Atom thisObject)
{
    Object* result = newThisType();
    uint32_t n = m_elements.length();
    // Sized in advance, so each callback result goes to an existing slot. Without a callback the
    // vector of n default values is the answer.
    result->m_elements.resize(n);
    auto* callback = reinterpret_cast<ScriptObject*>(function);
    if (!callback)
        return result->toAtom();
    for (uint32_t i = 0; i < n; i++) {
        // The receiver comes first, then element, index and vector. Only the first n elements are
        // visited; if the callback shortens the vector, reading past its new end raises a
        // RangeError.
        Atom argv[4] = { thisObject, getUintProperty(i), AvmCore::uintToAtom(i), toAtom() };
        result->setUintProperty(i, callback->call(3, argv));
    }
    return result->toAtom();
}

template <typename Kind> Atom TypedVectorObject<Kind>::_filter(FunctionObject* function, Atom thisObject)
{
    Object* result = newThisType();
    auto* callback = reinterpret_cast<ScriptObject*>(function);
    if (!callback)
        return result->toAtom();
    uint32_t n = m_elements.length();
    for (uint32_t i = 0; i < n; i++) {
        Atom element = getUintProperty(i);
        Atom argv[4] = { thisObject, element, AvmCore::uintToAtom(i), toAtom() };
        // Only the value true keeps an element; a result such as 1 does not. A null callback has
        // already returned an empty vector.
        if (callback->call(3, argv) == trueAtom)
            result->setUintProperty(result->get_length(), element);
    }
    return result->toAtom();
}

// Class objects.

namespace {

template <typename Kind> ScriptObject* createVectorInstance(ClassClosure* cls)
{
    using Object = typename Kind::Object;
    // Space is reserved for the C++ object and for what the traits ask for, then the object is
    // built in place. The class is set here, so that instances made through newInstance know it as
    // well.
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(AvmCore::getActiveCore()->gc(), traits, sizeof(Object));
    auto* vector = new (memory) Object(traits, cls->prototypePtr());
    vector->setVectorClass(cls);
    return vector;
}

} // namespace

template <typename Kind>
TypedVectorClass<Kind>::TypedVectorClass(VTable* cvtable)
    : ClassClosure(cvtable, &createVectorInstance<Kind>)
{
    // The prototype is a new plain object. It is left out while no toplevel or Object class exists
    // yet.
    if (Toplevel* toplevel = this->toplevel()) {
        if (ClassClosure* object = toplevel->objectClass())
            setPrototypePtr(object->newInstance());
    }
}

template <typename Kind> ClassClosure* TypedVectorClass<Kind>::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<typename Kind::Class>(cvtable);
}

template <typename Kind> typename Kind::Object* TypedVectorClass<Kind>::newVector(uint32_t length, bool fixed)
{
    auto* vector = static_cast<typename Kind::Object*>(newInstance());
    vector->setVectorClass(this);
    // The length must come before the fixed flag, since set_length raises an error on a fixed
    // vector.
    if (length)
        vector->set_length(length);
    vector->set_fixed(fixed);
    return vector;
}

template <typename Kind> Atom TypedVectorClass<Kind>::construct(int32_t argc, Atom* argv)
{
    Toplevel* toplevel = this->toplevel();
    AvmCore* core = toplevel->core();
    if (argc > 2) {
        String* name = core->concatStrings(core->newConstantStringLatin1("Vector.<"),
            core->concatStrings(core->newConstantStringLatin1(Kind::kElementName), core->newConstantStringLatin1(">()")));
        toplevel->throwArgumentError(kArgumentCountError, name, core->intToString(0), core->intToString(argc));
    }
    // argv[0] is the receiver, so the length is argv[1] and the fixed flag argv[2]. Both may be
    // left out, giving an empty vector that can grow.
    auto length = uint32_t(argc > 0 ? core->atomToInt32(argv[1]) : 0);
    bool fixed = argc > 1 && core->atomToBoolean(argv[2]);
    return newVector(length, fixed)->toAtom();
}

template <typename Kind> Atom TypedVectorClass<Kind>::call(int32_t argc, Atom* argv)
{
    Toplevel* toplevel = this->toplevel();
    AvmCore* core = toplevel->core();
    if (argc != 1)
        toplevel->throwArgumentError(kCoerceArgumentCountError, core->intToString(argc));
    Atom value = argv[1];
    // A value that already has exactly this type is returned as it is, without a copy.
    if (isObjectAtom(value) && atomToScriptObject(value)->traits() == instanceTraits())
        return value;
    if (!isObjectAtom(value))
        toplevel->throwTypeError(
            kCheckTypeFailedError, core->atomToErrorString(value), core->traitsToErrorString(instanceTraits()));
    ScriptObject* object = atomToScriptObject(value);
    // Any other object is read as an array-like: its length first, then its elements by index.
    return fromArrayLike(object, arrayLikeLength(toplevel, object))->toAtom();
}

template <typename Kind>
typename Kind::Object* TypedVectorClass<Kind>::fromArrayLike(ScriptObject* object, uint32_t length)
{
    auto* vector = newVector();
    // Index i is the current length each time, so setUintProperty appends, converting the element
    // on the way.
    for (uint32_t i = 0; i < length; i++)
        vector->setUintProperty(i, object->getUintProperty(i));
    return vector;
}

// Vectors and Arrays share one iteration, told apart by the target alone. The next two functions
// differ only in the mode they pass.
template <typename Kind> bool TypedVectorClass<Kind>::_every(Atom target, FunctionObject* callback, Atom thisObject)
{
    return ArrayClass::iterate(
        toplevel(), ArrayClass::Iteration::Every, target, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

template <typename Kind> void TypedVectorClass<Kind>::_forEach(Atom target, FunctionObject* callback, Atom thisObject)
{
    ArrayClass::iterate(
        toplevel(), ArrayClass::Iteration::ForEach, target, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

template <typename Kind> bool TypedVectorClass<Kind>::_some(Atom target, FunctionObject* callback, Atom thisObject)
{
    return ArrayClass::iterate(
        toplevel(), ArrayClass::Iteration::Some, target, reinterpret_cast<ScriptObject*>(callback), thisObject);
}

template <typename Kind> Atom TypedVectorClass<Kind>::_sort(Atom target, ArrayObject* arguments)
{
    return ArrayClass::sort(toplevel(), arrayClassOf(toplevel()), target, arguments);
}

// The template bodies are in a source file, so other units can link only the kinds instantiated
// here. A new kind needs a line for its object and one for its class.
template class TypedVectorObject<IntVectorKind>;
template class TypedVectorObject<UIntVectorKind>;
template class TypedVectorObject<DoubleVectorKind>;
template class TypedVectorObject<ObjectVectorKind>;
template class TypedVectorClass<IntVectorKind>;
template class TypedVectorClass<UIntVectorKind>;
template class TypedVectorClass<DoubleVectorKind>;
template class TypedVectorClass<ObjectVectorKind>;

// The unparameterised Vector.

ClassClosure* VectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<VectorClass>(cvtable);
}

Atom VectorClass::construct(int32_t, Atom*)
{
    // Vector has to be given a type argument before it can be constructed.
    toplevel()->throwTypeError(kConstructOfNonFunctionError);
}

ClassClosure* VectorClass::typedClass(ClassClosure* elementClass)
{
    Toplevel* toplevel = this->toplevel();
    // No element class stands for Vector.<*>.
    if (!elementClass)
        return toplevel->builtinClass(BuiltinClassId::VectorObject);
    // The numeric classes are known by their class objects: the toplevel may make them over
    // class tables of their own.
    if (elementClass == toplevel->builtinClass(BuiltinClassId::Int))
        return toplevel->builtinClass(BuiltinClassId::VectorInt);
    if (elementClass == toplevel->builtinClass(BuiltinClassId::Uint))
        return toplevel->builtinClass(BuiltinClassId::VectorUint);
    if (elementClass == toplevel->builtinClass(BuiltinClassId::Number))
        return toplevel->builtinClass(BuiltinClassId::VectorDouble);
    Traits* elementType = elementClass->instanceTraits();
    if (!elementType)
        toplevel->throwVerifyError(kCorruptAbcError);
    Atom key = Toplevel::ownerKey(elementType);
    grumel::GC* gc = core()->gc();
    // The table is made on first use and stored through the write barrier, because the class
    // object holding it is itself managed by the collector.
    if (!m_typedClasses)
        grumel::GC::writeBarrier(gc, this, &m_typedClasses, new (gc) HeapHashtable(gc));
    // The same element type must give the same class again, since _spliceHelper and call compare
    // class and traits by identity.
    Atom known = m_typedClasses->get(key);
    if (isObjectAtom(known))
        return static_cast<ClassClosure*>(atomToScriptObject(known));
    ClassClosure* model = toplevel->builtinClass(BuiltinClassId::VectorObject);
    VTable* table = instantiateVectorType(model ? model->vtable() : nullptr, elementType);
    if (!table)
        toplevel->throwVerifyError(kCorruptAbcError);
    auto* cls = static_cast<ObjectVectorClass*>(ObjectVectorClass::createClassClosure(table));
    // Every Vector.<T> shares the methods of Vector.<*> through its prototype.
    cls->setPrototypePtr(model->prototypePtr());
    if (ClassClosure* classClass = toplevel->builtinClass(BuiltinClassId::Class))
        cls->setDelegate(classClass->prototypePtr());
    // Set before the class is stored and returned, since the conversion of elements reads it.
    cls->setElementType(elementType);
    m_typedClasses->add(key, cls->toAtom());
    return cls;
}

Atom VectorClass::applyTypeArgs(int32_t argc, Atom* argv)
{
    Toplevel* toplevel = this->toplevel();
    AvmCore* core = toplevel->core();
    if (argc != 1)
        toplevel->throwTypeError(kTypeParameterCountError, core->newConstantStringLatin1("__GS3__.vec::Vector"),
            core->intToString(1), core->intToString(argc));
    // The type arguments start at argv[0]; there is no receiver in front as in construct and call.
    Atom type = argv[0];
    if (isNullOrUndefined(type))
        return typedClass(nullptr)->toAtom();
    // Only a class object can be a type argument; any other value ends in the verify error below.
    ScriptObject* object = isObjectAtom(type) ? atomToScriptObject(type)->asClassObject() : nullptr;
    auto* cls = static_cast<ClassClosure*>(object);
    if (!cls)
        toplevel->throwVerifyError(kCorruptAbcError);
    return typedClass(cls)->toAtom();
}

} // namespace pondrak
