#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ErrorCodes.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace grumel {
class GCRoot;
}

namespace pondrak {

class AvmCore;
class ClassClosure;
class MethodEnv;
class Multiname;
class ScriptObject;
class String;
class Traits;
class VTable;
struct Binding;

// Builtin class numbers: the class indexes of the core library block, by which the VM and
// the natives reach the core library's class objects.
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
constexpr int32_t kBuiltinClassCount = 57;

// What resolves the class objects of the builtin classes by number, on first use: the
// toplevel's builtin class table.
class BuiltinClassSource {
public:
    virtual ClassClosure* getClass(int32_t classId) = 0;
    // Stores a class object made before anyone asked for it, while its slot is empty.
    virtual void setClassIfEmpty(int32_t classId, ClassClosure* cls) = 0;
    void setClassIfEmpty(BuiltinClassId id, ClassClosure* cls) { setClassIfEmpty(int32_t(id), cls); }

protected:
    ~BuiltinClassSource() = default;
};

// Makes the bound methods of a toplevel: one closure per method environment and receiver
// while it lives. The method closure class implements it.
class MethodClosureFactory {
public:
    virtual ScriptObject* createBoundMethod(MethodEnv* env, Atom receiver) = 0;

protected:
    ~MethodClosureFactory() = default;
};

// The global state of one security domain: its builtin classes, late-bound property access
// on values whose type is known only at run time, and the throwers through which every
// script error is raised. The throwers never return: the error travels to the innermost
// exception frame.
//
// Late binding reads the bindings of types and the dispatch tables registered with this
// toplevel; it loads and resolves nothing.
class Toplevel {
public:
    explicit Toplevel(AvmCore* core, BuiltinClassSource* builtinClasses = nullptr);
    virtual ~Toplevel();
    Toplevel(const Toplevel&) = delete;
    Toplevel& operator=(const Toplevel&) = delete;

    AvmCore* core() const { return m_core; }
    virtual BuiltinClassSource* builtinClasses() { return m_builtinClasses; }
    void setBuiltinClasses(BuiltinClassSource* classes) { m_builtinClasses = classes; }
    // The class object of a builtin class, resolved by the builtin class table on first use;
    // null when the toplevel has no table yet.
    virtual ClassClosure* builtinClass(BuiltinClassId id);
    // The class object of Object, whose prototype ends every prototype chain.
    virtual ClassClosure* objectClass() { return builtinClass(BuiltinClassId::Object); }
    // Runs the environment's method: argv[0] the receiver, argv[1..argc] the arguments,
    // which the call counts and coerces.
    virtual Atom invokeMethodEnv(MethodEnv* env, int32_t argc, Atom* argv);

    // The method closure class, which makes the bound methods that reading a method yields.
    MethodClosureFactory* methodClosureClass() const { return m_methodClosureClass; }
    void setMethodClosureClass(MethodClosureFactory* factory) { m_methodClosureClass = factory; }

    // The dispatch table of each type in this toplevel, registered when the table is
    // resolved (the last one made for a type wins): objects and primitives find their method
    // environments through their type.
    // Late-bound accesses and native calls ask for a table on every access: a small table of
    // recent answers, indexed by the type's address, answers before the map is probed.
    void registerVTable(VTable* vtable, Traits* traits);
    VTable* vtableOfTraits(Traits* traits) const
    {
        const RecentVTable& recent = m_recentVTables[recentVTableIndex(traits)];
        if (recent.traits == traits) [[likely]]
            return recent.vtable;
        return findVTable(traits);
    }

    // Throwing. Each thrower fixes the error class; the message is "Error #" and the number,
    // with the table text and its arguments while a debugger is attached.
    // Formats the message of errorId with up to three arguments, makes an instance of the
    // class and throws it. When the class cannot be had, VerifyError 1107 is thrown as text.
    [[noreturn]] virtual void throwErrorOfClass(BuiltinClassId classId, int32_t errorId, String* arg1 = nullptr,
        String* arg2 = nullptr, String* arg3 = nullptr);
    [[noreturn]] void throwError(int32_t errorId, String* arg1 = nullptr);
    [[noreturn]] void throwArgumentError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);
    [[noreturn]] void throwArgumentError(int32_t errorId, const char* arg1);
    [[noreturn]] void throwRangeError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);
    [[noreturn]] void throwTypeError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);
    // The name shown as a multiname in the current public namespace.
    [[noreturn]] void throwTypeErrorNamed(int32_t errorId, const char* name);
    // TypeError 2007 naming the parameter.
    [[noreturn]] void throwNullArgumentError(const char* parameterName);
    // The multiname, and the type when given (class types print as "class " and the name).
    [[noreturn]] void throwReferenceError(int32_t errorId, const Multiname* name, Traits* traits = nullptr);
    [[noreturn]] void throwReferenceErrorNamed(int32_t errorId, String* name, Traits* traits = nullptr);
    // In verify-only mode the message is written to the console after "VERIFY FAILED: " and
    // the process exits with status 1.
    [[noreturn]] void throwVerifyError(
        int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr, String* arg3 = nullptr);
    [[noreturn]] void throwMemoryError(int32_t errorId);
    [[noreturn]] void throwIOError(int32_t errorId);
    [[noreturn]] void throwEOFError(int32_t errorId);
    [[noreturn]] void throwIllegalOperationError(int32_t errorId);
    // For code that raises by number alone (the object model, the collections): the class
    // the VM gives that number (ReferenceError for the property errors, TypeError for the
    // type and call errors, ArgumentError, RangeError, else Error).
    [[noreturn]] void throwErrorById(int32_t errorId, String* arg1 = nullptr);
    // Error 1001 naming what is not built yet.
    [[noreturn]] void throwNotImplementedError(const char* what);
    static BuiltinClassId errorClassOfNumber(int32_t errorId);

    // Primitives: their prototype object and their type. Null throws TypeError 1009,
    // undefined TypeError 1010.
    ScriptObject* toPrototype(Atom atom);
    Traits* toTraits(Atom atom);
    // The prototype field of a class or function object; null for other objects.
    static ScriptObject* prototypeOf(ScriptObject* classOrFunction);

    // Reads a variable-length unsigned number and advances the cursor; values of 2^30 and
    // more are corrupt bytecode (VerifyError 1107).
    uint32_t readU30(const uint8_t*& cursor);

    // Late binding (ToplevelLateBinding.cpp, up to applyTypeArguments, and inOperator).
    // The binding of a name in a type: none for a null type, an attribute, runtime or
    // incomplete name; TypeError 1008 when a namespace set matches ambiguously.
    Binding getBinding(Traits* traits, const Multiname& name);
    Binding getBindingForCall(Traits* traits, const Multiname& name);
    Binding findBindingAndDeclarer(Traits* traits, const Multiname& name, Traits*& declarer);
    // The dispatch table of a value's type; TypeError 1009 for null, 1010 for undefined.
    VTable* vtableOf(Atom value);

    Atom getProperty(Atom object, const Multiname& name, VTable* vtable);
    void setProperty(Atom object, const Multiname& name, Atom value, VTable* vtable);
    void setPropertyBound(Atom object, const Multiname& name, Atom value, VTable* vtable, Binding binding);
    // A name in the public namespace of the current API version on an object atom.
    Atom getPublicProperty(Atom object, String* name);
    void setPublicProperty(Atom object, String* name, Atom value);
    bool hasProperty(Atom object, const Multiname& name, VTable* vtable);

    // argv[0] receives the receiver, argv[1..argc] are the arguments.
    Atom callProperty(Atom receiver, const Multiname& name, int32_t argc, Atom* argv, VTable* vtable, Binding binding);
    // argv[0] is the receiver whose property is constructed.
    Atom constructProperty(const Multiname& name, int32_t argc, Atom* argv, VTable* vtable);
    // Its first half: the object whose construct() constructProperty calls, with the errors of
    // a property that cannot construct; argv[0] may be replaced as constructProperty does.
    ScriptObject* constructorOfProperty(const Multiname& name, Atom* argv, VTable* vtable);
    // Calls of function values from host code, after the call jitter.
    Atom callFunction(Atom function, int32_t argc, Atom* argv);
    Atom callScriptFunction(ScriptObject* function, int32_t argc, Atom* argv);
    Atom callScriptFunctionNoArgs(ScriptObject* function);
    // TypeError 1127 for anything without a type application.
    Atom applyTypeArguments(Atom factory, int32_t argc, Atom* argv);

    // The value converted to the type; TypeError 1034 when it does not convert.
    virtual Atom coerce(Atom value, Traits* type);
    // Whether a value of valueType passes as target: the target at its position in the
    // primary supertypes, or the same type or a secondary supertype.
    static bool derivesFrom(Traits* valueType, Traits* target);

    Atom instanceOf(Atom value, Atom classOrFunction);
    // The name looked up in the type's bindings, then along the prototype chain.
    Atom inOperator(Atom name, Atom object);
    // The instance type of a class value, for the run-time is, as and coerce forms.
    Traits* instanceTraitsOfClass(Atom classValue);

    // Class aliases of object serialisation. A registration holds its class weakly; owner
    // keys are addresses, so a registration keeps no domain alive.
    void registerClassAlias(String* aliasName, ScriptObject* classObject);
    ScriptObject* getClassByAlias(String* aliasName);
    // The alias of a class's instance type; the empty string when none.
    String* getAliasForClass(Traits* instanceTraits);
    // False while no alias was ever registered in this toplevel: then no class has one, and
    // the serialisers' per-value alias lookups can be skipped.
    bool hasClassAliases() const { return m_hasClassAliases; }
    // The class registered under the alias; the Object class when none.
    Atom getClassForAlias(String* alias);
    // The class registered under the alias for the running code's domain or, unless
    // localOnly, a parent domain or this toplevel; undefined when none.
    Atom lookupAlias(Atom alias, bool localOnly);
    void addAliasRegistration(Atom alias, Atom ownerKey, ScriptObject* classObject);
    // The owner key under which this toplevel registers aliases for its running code.
    virtual const void* aliasDomain();
    // The owner keys of the running code's domain and its parents, innermost first, at most
    // capacity of them. A toplevel without a player runs all code in its alias domain.
    virtual int32_t aliasLookupDomains(const void** keys, int32_t capacity);
    // An owner key as a table key: the pointer's bits under the integer tag. Owners are
    // mostly memory outside the collected heap (toplevels, domains, traits), and the tables'
    // tracing marks every atom of an object, string, namespace or double tag as a pointer.
    static Atom ownerKey(const void* owner)
    {
        return (reinterpret_cast<uintptr_t>(owner) & ~kAtomTagMask) | kIntptrType;
    }

    // The global functions of the core library, bound as natives; the receiver is the
    // global object of the script that calls them.
    static void registerClassAlias(ScriptObject* global, String* aliasName, ClassClosure* classObject);
    static ClassClosure* getClassByAlias(ScriptObject* global, String* aliasName);
    static bool bugzilla(ScriptObject* global, int32_t n);
    static String* decodeURI(ScriptObject* global, String* uri);
    static String* decodeURIComponent(ScriptObject* global, String* uri);
    static String* encodeURI(ScriptObject* global, String* uri);
    static String* encodeURIComponent(ScriptObject* global, String* uri);
    static bool isNaN(ScriptObject* global, double n);
    static bool isFinite(ScriptObject* global, double n);
    static double parseInt(ScriptObject* global, String* s, int32_t radix);
    static double parseFloat(ScriptObject* global, String* str);
    static String* escape(ScriptObject* global, String* s);
    static String* unescape(ScriptObject* global, String* s);
    static bool isXMLName(ScriptObject* global, Atom str);

    // Natives shared between workers: the one wrapper of each in this toplevel.
    Atom findOrRegisterSharedObject(const void* native, ScriptObject* object);
    Atom findOrRegisterSharedObjectById(int32_t id, ScriptObject* object);
    ScriptObject* findSharedObject(const void* native);
    ScriptObject* findSharedObjectById(int32_t id);

    // The call jitter: a delay in microseconds, split at a pseudo-random point, the first
    // part busy-waited before every call through callFunction and its variants.
    void setCallJitter(uint32_t microseconds) { m_callJitter = microseconds; }
    uint32_t callJitter() const { return m_callJitter; }

    // Recent binding lookups by type, name and namespace (or namespace set). The names and
    // namespaces it holds stay alive, so an address never stands for another name: the cache
    // is a root, which the marking sees, and each entry counts its name and namespace, as the
    // zero-count reap looks at no root. Types live as long as their blocks, which outlive the
    // toplevel.
    struct BindingCacheEntry {
        Traits* traits;
        String* name;
        const void* ns;
        uint32_t word;
    };
    static constexpr uint32_t kBindingCacheSize = 256;
    // Null for a toplevel without a core.
    BindingCacheEntry* bindingCache();
    static void fillBindingCacheEntry(
        BindingCacheEntry* entry, Traits* traits, String* name, const void* ns, uint32_t word);

private:
    struct Registries;
    Registries& registries();
    // The throwers' way into throwErrorOfClass, which the compiler cannot see as not
    // returning through the virtual call.
    [[noreturn]] void raise(BuiltinClassId classId, int32_t errorId, String* arg1 = nullptr, String* arg2 = nullptr,
        String* arg3 = nullptr);
    // TypeError 1009 for null, 1010 for undefined.
    void checkNullOrUndefined(Atom atom);
    void jitterCall();
    bool valueDerivesFrom(Atom value, Traits* type);
    // The interned alias; TypeError 2007 for null, ArgumentError 2085 for the empty string.
    Atom internAliasName(String* aliasName);

    AvmCore* m_core;
    BuiltinClassSource* m_builtinClasses;
    std::unique_ptr<Registries> m_registries;
    bool m_hasClassAliases { false };
    MethodClosureFactory* m_methodClosureClass { nullptr };
    std::unordered_map<const Traits*, VTable*> m_vtables;
    struct RecentVTable {
        const Traits* traits { nullptr };
        VTable* vtable { nullptr };
    };
    static constexpr uint32_t kRecentVTableCount = 64;
    // Types are allocated at least 16 bytes apart: the bits above those spread them.
    static uint32_t recentVTableIndex(const Traits* traits)
    {
        return uint32_t(reinterpret_cast<uintptr_t>(traits) >> 4) & (kRecentVTableCount - 1);
    }
    VTable* findVTable(Traits* traits) const;
    mutable RecentVTable m_recentVTables[kRecentVTableCount];
    uint32_t m_callJitter { 0 };
    std::unique_ptr<BindingCacheEntry[]> m_bindingCache;
    std::unique_ptr<grumel::GCRoot> m_bindingCacheRoot;
};

} // namespace pondrak
