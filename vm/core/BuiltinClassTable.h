#pragma once

#include "gc/GCObject.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class MethodEnv;

// The class ids of the core library: the class indexes of its block, in its order.
enum class BuiltinClassId : int32_t {
    Object = 0,
    Class = 1,
    Function = 2,
    Namespace = 3,
    Boolean = 4,
    Number = 5,
    Int = 6,
    Uint = 7,
    String = 8,
    Array = 9,
    Vector = 10,
    VectorObject = 11,
    VectorInt = 12,
    VectorUint = 13,
    VectorDouble = 14,
    MethodClosure = 15,
    Math = 16,
    Error = 17,
    DefinitionError = 18,
    EvalError = 19,
    RangeError = 20,
    ReferenceError = 21,
    SecurityError = 22,
    SyntaxError = 23,
    TypeError = 24,
    URIError = 25,
    VerifyError = 26,
    UninitializedError = 27,
    ArgumentError = 28,
    IOError = 29,
    MemoryError = 30,
    IllegalOperationError = 31,
    EOFError = 32,
    Date = 33,
    RegExp = 34,
    JSON = 35,
    Walker = 36,
    XML = 37,
    XMLList = 38,
    QName = 39,
    IDataInput = 40,
    IDataOutput = 41,
    Proxy = 42,
    Dictionary = 43,
    IDynamicPropertyOutput = 44,
    IDynamicPropertyWriter = 45,
    IExternalizable = 46,
    ObjectEncoding = 47,
    Mutex = 48,
    Condition = 49,
    ObjectInput = 50,
    CompressionAlgorithm = 51,
    IDataInput2 = 52,
    IDataOutput2 = 53,
    ByteArray = 54,
    ObjectOutput = 55,
    DynamicPropertyOutput = 56,
};

constexpr uint32_t kBuiltinClassCount = 57;

// Finds the class object of a class id by its name, as a script would: the global object of
// the script that defines it, then the property of that name. Errors of the defining
// script's initializer propagate.
using BuiltinClassResolver = ClassClosure* (*)(MethodEnv* env, BuiltinClassId id);

// The core library's class objects of one toplevel by class id, each resolved the first
// time it is asked for. Slots only change from empty to filled.
class BuiltinClassTable : public grumel::GCTraceableObject {
public:
    // count: the number of classes of the core library's block; env: an environment of the
    // toplevel's builtin scope, through which names are looked up.
    BuiltinClassTable(uint32_t count, MethodEnv* env, BuiltinClassResolver resolver);
    ~BuiltinClassTable() override;
    static BuiltinClassTable* create(grumel::GC* gc, uint32_t count, MethodEnv* env, BuiltinClassResolver resolver);

    ClassClosure* getClass(BuiltinClassId id);
    // Stores the class object in its slot while the slot is empty; class objects that are
    // made before anyone asks for them register themselves this way.
    void setClassIfEmpty(BuiltinClassId id, ClassClosure* cls);
    // The slot as it is, null while unresolved.
    ClassClosure* lookup(BuiltinClassId id) const;

    uint32_t count() const { return m_count; }
    MethodEnv* env() const { return m_env; }
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    uint32_t m_count;
    MethodEnv* m_env;
    BuiltinClassResolver m_resolver;
    ClassClosure* m_classes[1];
};

} // namespace pondrak
