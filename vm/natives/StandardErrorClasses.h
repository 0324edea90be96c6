#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/natives/ErrorClass.h"

#include <cstdint>

namespace pondrak {

class VTable;

class DefinitionErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class DefinitionErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class EvalErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class EvalErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class RangeErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class RangeErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class ReferenceErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class ReferenceErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class SecurityErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class SecurityErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class SyntaxErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class SyntaxErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class TypeErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class TypeErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class URIErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class URIErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class VerifyErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class VerifyErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class UninitializedErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class UninitializedErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class ArgumentErrorClass : public ClassClosure {
public:
    using ClassClosure::ClassClosure;
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class ArgumentErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

} // namespace pondrak
