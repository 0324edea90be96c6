#pragma once

// The vector classes: one template, TypedVectorObject, holds the storage, the element
// conversion, the index rule and the natives of every kind; the four instance classes the
// block binds (IntVectorObject, UIntVectorObject, DoubleVectorObject, ObjectVectorObject)
// are that template over their element kinds, and their class objects likewise one template,
// TypedVectorClass.

#include "gc/GCHeap.h"
#include "vm/core/Atom.h"
#include "vm/core/AtomValueList.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ListImpl.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class AvmCore;
class FunctionObject;
class VTable;

class IntVectorObject;
class UIntVectorObject;
class DoubleVectorObject;
class ObjectVectorObject;
class IntVectorClass;
class UIntVectorClass;
class DoubleVectorClass;
class ObjectVectorClass;
class HeapHashtable;

// The element kinds: how an element is stored, converted from a script value and read back.
struct IntVectorKind {
    // The element type as error messages name it.
    static constexpr const char* kElementName = "int";
    using Element = int32_t;
    // What pop and shift of an empty vector give.
    static constexpr Element kEmpty = 0;
    using List = DataList<int32_t>;
    using Object = IntVectorObject;
    using Class = IntVectorClass;
    // The index type of removeAt.
    using RemoveIndex = int32_t;
    static Element convert(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, Element element);
};

struct UIntVectorKind {
    // The element type as error messages name it.
    static constexpr const char* kElementName = "uint";
    using Element = uint32_t;
    // What pop and shift of an empty vector give.
    static constexpr Element kEmpty = 0;
    using List = DataList<uint32_t>;
    using Object = UIntVectorObject;
    using Class = UIntVectorClass;
    using RemoveIndex = uint32_t;
    static Element convert(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, Element element);
};

struct DoubleVectorKind {
    // The element type as error messages name it.
    static constexpr const char* kElementName = "Number";
    using Element = double;
    // What pop and shift of an empty vector give.
    static constexpr Element kEmpty = 0.0;
    using List = DataList<double>;
    using Object = DoubleVectorObject;
    using Class = DoubleVectorClass;
    using RemoveIndex = int32_t;
    static Element convert(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, Element element);
};

// Vector.<*> and Vector.<Object>: the element type is Object, which turns undefined into null.
struct ObjectVectorKind {
    // The element type as error messages name it.
    static constexpr const char* kElementName = "*";
    using Element = Atom;
    static constexpr Element kEmpty = undefinedAtom;
    using List = AtomValueList;
    using Object = ObjectVectorObject;
    using Class = ObjectVectorClass;
    using RemoveIndex = int32_t;
    static Element convert(AvmCore* core, Atom value);
    static Atom toAtom(AvmCore* core, Element element);
};

template <typename Kind> class TypedVectorClass;

template <typename Kind> class TypedVectorObject : public ScriptObject {
public:
    using Element = typename Kind::Element;
    using Object = typename Kind::Object;

    TypedVectorObject(Traits* traits, ScriptObject* prototype);
    ~TypedVectorObject() override;

    Atom defaultValue() override;
    String* toString() override;
    size_t bytesUsed() const override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    Atom getAtomProperty(Atom name) override;
    void setAtomProperty(Atom name, Atom value) override;
    bool deleteAtomProperty(Atom name) override;
    bool hasAtomProperty(Atom name) override;
    Atom getUintProperty(uint32_t index) override;
    void setUintProperty(uint32_t index, Atom value) override;
    bool delUintProperty(uint32_t index) override;
    bool hasUintProperty(uint32_t index) override;
    Atom nextName(int32_t index) override;
    Atom nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;

    // The natives.
    Object* newThisType();
    uint32_t get_length();
    void set_length(uint32_t value);
    bool get_fixed();
    void set_fixed(bool f);
    uint32_t push(Atom* rest, uint32_t restCount);
    void _reverse();
    void _spliceHelper(uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset);
    uint32_t unshift(Atom* rest, uint32_t restCount);
    Atom _filter(FunctionObject* callback, Atom thisObject);
    Atom _map(FunctionObject* callback, Atom thisObject);
    Element pop();
    Element shift();
    void insertAt(int32_t index, Element value);
    Element removeAt(typename Kind::RemoveIndex index);

    // What the compiled half and the class object use.
    Element elementAt(uint32_t index) const { return m_elements.get(index); }
    // A value as an element: the kind's conversion, or for a Vector.<T> of a class T the
    // coercion to T.
    Element convert(Atom value);
    Atom elementAtom(uint32_t index) { return Kind::toAtom(core(), m_elements.get(index)); }
    ClassClosure* vectorClass() const { return m_vectorClass; }
    void setVectorClass(ClassClosure* cls);

private:
    // RangeError 1126 when the vector is fixed.
    void checkNotFixed();
    [[noreturn]] void throwIndexError(double index);
    // Opens count entries at index, then converts and stores each value: a conversion that
    // throws leaves the values before it stored and the rest empty.
    void insertConverted(uint32_t index, const Atom* values, uint32_t count);

    ClassClosure* m_vectorClass { nullptr };
    bool m_fixed { false };
    typename Kind::List m_elements;
};

class IntVectorObject final : public TypedVectorObject<IntVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class UIntVectorObject final : public TypedVectorObject<UIntVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class DoubleVectorObject final : public TypedVectorObject<DoubleVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};

class ObjectVectorObject final : public TypedVectorObject<ObjectVectorKind> {
public:
    using TypedVectorObject::TypedVectorObject;
};

// The class object of a vector kind: construction with a length and the fixed flag, the
// conversion of an array-like by calling the class, and the statics shared with Array.
template <typename Kind> class TypedVectorClass : public ClassClosure {
public:
    explicit TypedVectorClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;
    typename Kind::Object* newVector(uint32_t length = 0, bool fixed = false);
    // A new vector of the elements 0 to length - 1 of the object, converted.
    typename Kind::Object* fromArrayLike(ScriptObject* object, uint32_t length);

    bool _every(Atom target, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom target, FunctionObject* callback, Atom thisObject);
    bool _some(Atom target, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom target, ArrayObject* arguments);
};

class IntVectorClass final : public TypedVectorClass<IntVectorKind> {
public:
    using TypedVectorClass::TypedVectorClass;
};

class UIntVectorClass final : public TypedVectorClass<UIntVectorKind> {
public:
    using TypedVectorClass::TypedVectorClass;
};

class DoubleVectorClass final : public TypedVectorClass<DoubleVectorKind> {
public:
    using TypedVectorClass::TypedVectorClass;
};

class ObjectVectorClass final : public TypedVectorClass<ObjectVectorKind> {
public:
    using TypedVectorClass::TypedVectorClass;
    // The instance type of T for Vector.<T>, whose elements are coerced to it; null for
    // Vector.<*>, which keeps any value (undefined stored as null).
    Traits* elementType() const { return m_elementType; }
    void setElementType(Traits* type) { m_elementType = type; }

private:
    Traits* m_elementType { nullptr };
};

// The unparameterised Vector: it only applies type arguments.
class VectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom construct(int32_t argc, Atom* argv) override;
    Atom applyTypeArgs(int32_t argc, Atom* argv) override;
    // The vector class of an element class: null is *, int, uint and Number have their own;
    // every other class gets a class of its own on first use, kept for the toplevel's life.
    ClassClosure* typedClass(ClassClosure* elementClass);

private:
    // Vector.<T> of the classes asked for so far, keyed by T's instance type as an integer
    // atom: a collected table, which marking reaches through this object's fields (class
    // objects are scanned, not traced, so a table outside the collected heap would leave
    // the classes unmarked).
    HeapHashtable* m_typedClasses { nullptr };
};

} // namespace pondrak
