#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class FunctionObject;
class VTable;

class ArrayClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    Atom _pop(Atom o);
    Atom _reverse(Atom o);
    ArrayObject* _concat(Atom o, ArrayObject* args);
    Atom _shift(Atom o);
    ArrayObject* _slice(Atom o, double A, double B);
    uint32_t _unshift(Atom o, ArrayObject* args);
    ArrayObject* _splice(Atom o, ArrayObject* args);
    Atom _sort(Atom o, ArrayObject* args);
    Atom _sortOn(Atom o, Atom names, Atom options);
    int32_t _indexOf(Atom o, Atom searchElement, int32_t fromIndex);
    int32_t _lastIndexOf(Atom o, Atom searchElement, int32_t fromIndex);
    bool _every(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _filter(Atom o, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom o, FunctionObject* callback, Atom thisObject);
    ArrayObject* _map(Atom o, FunctionObject* callback, Atom thisObject);
    bool _some(Atom o, FunctionObject* callback, Atom thisObject);
};

class ArrayObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    void insertAt(int32_t index, Atom element);
    Atom removeAt(int32_t index);
    uint32_t get_length();
    void set_length(uint32_t newLength);
    Atom pop();
    uint32_t push(Atom* rest, uint32_t restCount);
    uint32_t unshift(Atom* rest, uint32_t restCount);
};

} // namespace pondrak
