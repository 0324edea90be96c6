/*
 * Builds the class closures of the vector classes and gives the object, int, uint and double
 * vectors native bodies that raise the not-implemented error under their own names. The four
 * element kinds carry the same set of natives and differ in the element type of their signatures
 * and in the name they report. Natives that receive the vector as a target atom sit on the class
 * types; those called on a vector sit on the object types. Only the createClassClosure methods
 * return normally, and the bodies share no state.
 */
#include "vm/library/Vector/VectorNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

// The template argument picks the C++ class that is built; the vtable is handed on untouched.
ClassClosure* VectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<VectorClass>(cvtable);
}

// The template argument has to name the class that owns the method. The result is a plain
// ClassClosure pointer, so another closure class in its place would still compile.
ClassClosure* ObjectVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ObjectVectorClass>(cvtable);
}

// The vector arrives as the atom target because this is a method of the class, not of a vector.
// The body needs no return statement, since the throwing call does not come back.
bool ObjectVectorClass::_every(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_object_static_private__every");
}

void ObjectVectorClass::_forEach(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_object_static_private__forEach");
}

bool ObjectVectorClass::_some(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_object_static_private__some");
}

// The reported name joins "static_private_" and "_sort", which is where the double underscore
// comes from. The arguments come as one ArrayObject here, not as the pointer and count that push
// takes.
Atom ObjectVectorClass::_sort(Atom target, ArrayObject* arguments)
{
    throwNotImplemented("__GS3___vec_Vector_object_static_private__sort");
}

// This method has no leading underscore, so its reported name has a single one after "private",
// unlike "private__reverse".
ObjectVectorObject* ObjectVectorObject::newThisType()
{
    throwNotImplemented("__GS3___vec_Vector_object_private_newThisType");
}

uint32_t ObjectVectorObject::get_length()
{
    throwNotImplemented("__GS3___vec_Vector_object_get_length");
}

// The length is unsigned in the getter and the setter alike. A caller's -1 converted to uint32_t
// arrives as 4294967295, so a negative length cannot be recognised by its sign.
void ObjectVectorObject::set_length(uint32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_object_set_length");
}

bool ObjectVectorObject::get_fixed()
{
    throwNotImplemented("__GS3___vec_Vector_object_get_fixed");
}

void ObjectVectorObject::set_fixed(bool f)
{
    throwNotImplemented("__GS3___vec_Vector_object_set_fixed");
}

// A raw pointer does not tell its length, so restCount has to travel with rest and bounds what may
// be read through it. The unshift methods use the same pair.
uint32_t ObjectVectorObject::push(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_push");
}

void ObjectVectorObject::_reverse()
{
    throwNotImplemented("__GS3___vec_Vector_object_private__reverse");
}

// Three of the four unsigned parameters stand side by side, so a call that swaps the insert point
// with one of the counts still compiles. Check the order at the call.
void ObjectVectorObject::_spliceHelper(
    uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset)
{
    throwNotImplemented("__GS3___vec_Vector_object_private__spliceHelper");
}

uint32_t ObjectVectorObject::unshift(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_unshift");
}

Atom ObjectVectorObject::_filter(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_object_private__filter");
}

// The result is an Atom, whereas newThisType returns a typed vector pointer; code that passes one
// on as the other has to convert it.
Atom ObjectVectorObject::_map(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_object_private__map");
}

// The element type of this vector is Atom, so the result can be any script value, including null
// and undefined. The numeric vectors below return a plain number instead.
Atom ObjectVectorObject::pop()
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_pop");
}

Atom ObjectVectorObject::shift()
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_shift");
}

// The index is signed, so a negative position reaches the native unchanged.
void ObjectVectorObject::insertAt(int32_t index, Atom value)
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_insertAt");
}

Atom ObjectVectorObject::removeAt(int32_t index)
{
    throwNotImplemented("__GS3___vec_Vector_object_GS3_removeAt");
}

ClassClosure* IntVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<IntVectorClass>(cvtable);
}

// The signature is the same as for object vectors, so the "Vector_int" part of the reported name
// is what tells the two apart in an error.
bool IntVectorClass::_every(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_int_static_private__every");
}

void IntVectorClass::_forEach(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_int_static_private__forEach");
}

bool IntVectorClass::_some(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_int_static_private__some");
}

Atom IntVectorClass::_sort(Atom target, ArrayObject* arguments)
{
    throwNotImplemented("__GS3___vec_Vector_int_static_private__sort");
}

// The return type is the vector's own class, so a caller gets an IntVectorObject without a cast.
IntVectorObject* IntVectorObject::newThisType()
{
    throwNotImplemented("__GS3___vec_Vector_int_private_newThisType");
}

uint32_t IntVectorObject::get_length()
{
    throwNotImplemented("__GS3___vec_Vector_int_get_length");
}

void IntVectorObject::set_length(uint32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_int_set_length");
}

bool IntVectorObject::get_fixed()
{
    throwNotImplemented("__GS3___vec_Vector_int_get_fixed");
}

void IntVectorObject::set_fixed(bool f)
{
    throwNotImplemented("__GS3___vec_Vector_int_set_fixed");
}

uint32_t IntVectorObject::push(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_push");
}

void IntVectorObject::_reverse()
{
    throwNotImplemented("__GS3___vec_Vector_int_private__reverse");
}

void IntVectorObject::_spliceHelper(
    uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset)
{
    throwNotImplemented("__GS3___vec_Vector_int_private__spliceHelper");
}

uint32_t IntVectorObject::unshift(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_unshift");
}

Atom IntVectorObject::_filter(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_int_private__filter");
}

Atom IntVectorObject::_map(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_int_private__map");
}

// An int32_t has no spare value for undefined or null: whatever comes back from here is a number
// to the caller.
int32_t IntVectorObject::pop()
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_pop");
}

int32_t IntVectorObject::shift()
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_shift");
}

// The value is already an int32_t, so any conversion from a script value, with its possible
// errors, belongs before this call.
void IntVectorObject::insertAt(int32_t index, int32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_insertAt");
}

int32_t IntVectorObject::removeAt(int32_t index)
{
    throwNotImplemented("__GS3___vec_Vector_int_GS3_removeAt");
}

// The uint vector has its own closure type, so its class natives below are separate functions from
// those of the int vector, even where the parameters are equal.
ClassClosure* UIntVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<UIntVectorClass>(cvtable);
}

bool UIntVectorClass::_every(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_uint_static_private__every");
}

void UIntVectorClass::_forEach(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_uint_static_private__forEach");
}

bool UIntVectorClass::_some(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_uint_static_private__some");
}

Atom UIntVectorClass::_sort(Atom target, ArrayObject* arguments)
{
    throwNotImplemented("__GS3___vec_Vector_uint_static_private__sort");
}

UIntVectorObject* UIntVectorObject::newThisType()
{
    throwNotImplemented("__GS3___vec_Vector_uint_private_newThisType");
}

uint32_t UIntVectorObject::get_length()
{
    throwNotImplemented("__GS3___vec_Vector_uint_get_length");
}

void UIntVectorObject::set_length(uint32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_uint_set_length");
}

bool UIntVectorObject::get_fixed()
{
    throwNotImplemented("__GS3___vec_Vector_uint_get_fixed");
}

void UIntVectorObject::set_fixed(bool f)
{
    throwNotImplemented("__GS3___vec_Vector_uint_set_fixed");
}

uint32_t UIntVectorObject::push(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_push");
}

void UIntVectorObject::_reverse()
{
    throwNotImplemented("__GS3___vec_Vector_uint_private__reverse");
}

// The reported name is a plain string that the compiler does not check against the method. When a
// body is copied between element kinds, the "uint" part has to change with it.
void UIntVectorObject::_spliceHelper(
    uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset)
{
    throwNotImplemented("__GS3___vec_Vector_uint_private__spliceHelper");
}

uint32_t UIntVectorObject::unshift(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_unshift");
}

Atom UIntVectorObject::_filter(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_uint_private__filter");
}

Atom UIntVectorObject::_map(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_uint_private__map");
}

// Elements run up to 4294967295, and those above 2147483647 do not fit in the int32_t that the int
// vector returns.
uint32_t UIntVectorObject::pop()
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_pop");
}

uint32_t UIntVectorObject::shift()
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_shift");
}

// Index and value differ in sign: with insertAt(-1, 5) the index stays -1, while a value of -1
// would arrive as 4294967295.
void UIntVectorObject::insertAt(int32_t index, uint32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_insertAt");
}

// The index is unsigned here, unlike in the other three vectors. A caller's -1 arrives as
// 4294967295, so a test for index < 0 could never be true; code shared with the other kinds has to
// allow for this.
uint32_t UIntVectorObject::removeAt(uint32_t index)
{
    throwNotImplemented("__GS3___vec_Vector_uint_GS3_removeAt");
}

ClassClosure* DoubleVectorClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<DoubleVectorClass>(cvtable);
}

bool DoubleVectorClass::_every(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_double_static_private__every");
}

void DoubleVectorClass::_forEach(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_double_static_private__forEach");
}

bool DoubleVectorClass::_some(Atom target, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_double_static_private__some");
}

// Target and result are both atoms, so this signature does not show the element type; only the
// class and the reported name do.
Atom DoubleVectorClass::_sort(Atom target, ArrayObject* arguments)
{
    throwNotImplemented("__GS3___vec_Vector_double_static_private__sort");
}

DoubleVectorObject* DoubleVectorObject::newThisType()
{
    throwNotImplemented("__GS3___vec_Vector_double_private_newThisType");
}

uint32_t DoubleVectorObject::get_length()
{
    throwNotImplemented("__GS3___vec_Vector_double_get_length");
}

void DoubleVectorObject::set_length(uint32_t value)
{
    throwNotImplemented("__GS3___vec_Vector_double_set_length");
}

bool DoubleVectorObject::get_fixed()
{
    throwNotImplemented("__GS3___vec_Vector_double_get_fixed");
}

void DoubleVectorObject::set_fixed(bool f)
{
    throwNotImplemented("__GS3___vec_Vector_double_set_fixed");
}

uint32_t DoubleVectorObject::push(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_push");
}

void DoubleVectorObject::_reverse()
{
    throwNotImplemented("__GS3___vec_Vector_double_private__reverse");
}

// Only source is an atom. The positions and counts are uint32_t for this element kind too, so they
// are whole numbers even though the elements are doubles.
void DoubleVectorObject::_spliceHelper(
    uint32_t insertPoint, uint32_t insertCount, uint32_t deleteCount, Atom source, uint32_t offset)
{
    throwNotImplemented("__GS3___vec_Vector_double_private__spliceHelper");
}

uint32_t DoubleVectorObject::unshift(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_unshift");
}

Atom DoubleVectorObject::_filter(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_double_private__filter");
}

Atom DoubleVectorObject::_map(FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("__GS3___vec_Vector_double_private__map");
}

// A double can carry fractions, infinities and NaN, so NaN is a possible element and not a
// distinct sign of failure.
double DoubleVectorObject::pop()
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_pop");
}

double DoubleVectorObject::shift()
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_shift");
}

// Each int32_t and uint32_t value fits a double exactly, so passing an integer as value loses
// nothing.
void DoubleVectorObject::insertAt(int32_t index, double value)
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_insertAt");
}

// The index is signed again, as in the object and int vectors.
double DoubleVectorObject::removeAt(int32_t index)
{
    throwNotImplemented("__GS3___vec_Vector_double_GS3_removeAt");
}

} // namespace pondrak
