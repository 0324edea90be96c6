#include "vm/library/Array/ArrayNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NotImplemented.h"

namespace pondrak {

ClassClosure* ArrayClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<ArrayClass>(cvtable);
}

Atom ArrayClass::_pop(Atom o)
{
    throwNotImplemented("Array_static_private__pop");
}

Atom ArrayClass::_reverse(Atom o)
{
    throwNotImplemented("Array_static_private__reverse");
}

ArrayObject* ArrayClass::_concat(Atom o, ArrayObject* args)
{
    throwNotImplemented("Array_static_private__concat");
}

Atom ArrayClass::_shift(Atom o)
{
    throwNotImplemented("Array_static_private__shift");
}

ArrayObject* ArrayClass::_slice(Atom o, double A, double B)
{
    throwNotImplemented("Array_static_private__slice");
}

uint32_t ArrayClass::_unshift(Atom o, ArrayObject* args)
{
    throwNotImplemented("Array_static_private__unshift");
}

ArrayObject* ArrayClass::_splice(Atom o, ArrayObject* args)
{
    throwNotImplemented("Array_static_private__splice");
}

Atom ArrayClass::_sort(Atom o, ArrayObject* args)
{
    throwNotImplemented("Array_static_private__sort");
}

Atom ArrayClass::_sortOn(Atom o, Atom names, Atom options)
{
    throwNotImplemented("Array_static_private__sortOn");
}

int32_t ArrayClass::_indexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    throwNotImplemented("Array_static_private__indexOf");
}

int32_t ArrayClass::_lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex)
{
    throwNotImplemented("Array_static_private__lastIndexOf");
}

bool ArrayClass::_every(Atom o, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("Array_static_private__every");
}

ArrayObject* ArrayClass::_filter(Atom o, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("Array_static_private__filter");
}

void ArrayClass::_forEach(Atom o, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("Array_static_private__forEach");
}

ArrayObject* ArrayClass::_map(Atom o, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("Array_static_private__map");
}

bool ArrayClass::_some(Atom o, FunctionObject* callback, Atom thisObject)
{
    throwNotImplemented("Array_static_private__some");
}

void ArrayObject::insertAt(int32_t index, Atom element)
{
    throwNotImplemented("Array_GS3_insertAt");
}

Atom ArrayObject::removeAt(int32_t index)
{
    throwNotImplemented("Array_GS3_removeAt");
}

uint32_t ArrayObject::get_length()
{
    throwNotImplemented("Array_get_length");
}

void ArrayObject::set_length(uint32_t newLength)
{
    throwNotImplemented("Array_set_length");
}

Atom ArrayObject::pop()
{
    throwNotImplemented("Array_GS3_pop");
}

uint32_t ArrayObject::push(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Array_GS3_push");
}

uint32_t ArrayObject::unshift(Atom* rest, uint32_t restCount)
{
    throwNotImplemented("Array_GS3_unshift");
}

} // namespace pondrak
