#pragma once

// Native class types of the core library that the block binds; every native below raises
// error 1001 until its behaviour is built.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/natives/ErrorClass.h"

#include <cstdint>

namespace pondrak {

class VTable;

class DefinitionErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit DefinitionErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::DefinitionError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class DefinitionErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class EvalErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit EvalErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::EvalError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class EvalErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class RangeErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit RangeErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::RangeError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class RangeErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class ReferenceErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit ReferenceErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::ReferenceError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class ReferenceErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class SecurityErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit SecurityErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::SecurityError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class SecurityErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class SyntaxErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit SyntaxErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::SyntaxError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class SyntaxErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class TypeErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit TypeErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::TypeError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class TypeErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class URIErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit URIErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::URIError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class URIErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class VerifyErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit VerifyErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::VerifyError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class VerifyErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class UninitializedErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit UninitializedErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::UninitializedError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class UninitializedErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

class ArgumentErrorClass : public NativeErrorClass {
public:
    using NativeErrorClass::NativeErrorClass;
    explicit ArgumentErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::ArgumentError)
    {
    }
    static ClassClosure* createClassClosure(VTable* cvtable);
};

class ArgumentErrorObject : public ErrorObject {
public:
    using ErrorObject::ErrorObject;
};

} // namespace pondrak
