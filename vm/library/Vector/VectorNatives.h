#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class FunctionObject;
class VTable;

class VectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class ObjectVectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool _every(Atom target, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom target, FunctionObject* callback, Atom thisObject);
    bool _some(Atom target, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom target, ArrayObject* arguments);
};

class ObjectVectorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    ObjectVectorObject* newThisType();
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
    Atom pop();
    Atom shift();
    void insertAt(int32_t index, Atom value);
    Atom removeAt(int32_t index);
};

class IntVectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool _every(Atom target, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom target, FunctionObject* callback, Atom thisObject);
    bool _some(Atom target, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom target, ArrayObject* arguments);
};

class IntVectorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    IntVectorObject* newThisType();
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
    int32_t pop();
    int32_t shift();
    void insertAt(int32_t index, int32_t value);
    int32_t removeAt(int32_t index);
};

class UIntVectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool _every(Atom target, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom target, FunctionObject* callback, Atom thisObject);
    bool _some(Atom target, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom target, ArrayObject* arguments);
};

class UIntVectorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    UIntVectorObject* newThisType();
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
    uint32_t pop();
    uint32_t shift();
    void insertAt(int32_t index, uint32_t value);
    uint32_t removeAt(uint32_t index);
};

class DoubleVectorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
    bool _every(Atom target, FunctionObject* callback, Atom thisObject);
    void _forEach(Atom target, FunctionObject* callback, Atom thisObject);
    bool _some(Atom target, FunctionObject* callback, Atom thisObject);
    Atom _sort(Atom target, ArrayObject* arguments);
};

class DoubleVectorObject : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    DoubleVectorObject* newThisType();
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
    double pop();
    double shift();
    void insertAt(int32_t index, double value);
    double removeAt(int32_t index);
};

} // namespace pondrak
