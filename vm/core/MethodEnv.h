#pragma once

#include "gc/GCRootedMember.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace grumel {
class GCWeakRef;
}

namespace pondrak {

class AbcEnv;
class ClassClosure;
class CodeContext;
class MethodEnv;
class MethodInfo;
class Multiname;
class Namespace;
class ScopeChain;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class VTable;

// The atom form of a method's entry: argv[0] is the receiver, argv[1..argc] the arguments
// (argc does not count the receiver).
using MethodInvoker = Atom (*)(MethodEnv* env, int32_t argc, Atom* argv);
// The native form: the receiver and the arguments in the native argument area (8 bytes a
// value); the result in the native form of the return type (a double for Number, returned
// through the same register convention as the generated thunks use).
using MethodEntry = Atom (*)(MethodEnv* env, int32_t argc, Atom* area);

// A method bound to the scope chain it runs in. Calling a script function, method or
// accessor means env->invoke(argc, argv), which enters the invoker the execution manager
// installed on the method: the first call verifies and binds it.
//
// The core's frame walks read the method, the toplevel and the code context; the operations
// below are what compiled code and the interpreter need at run time, and are defined by the
// execution layer (vm/exec/execution). Every error they raise is thrown through the
// environment's toplevel and never returns.
class MethodEnv {
public:
    // An environment without a scope chain: the host's frames and the core's own tests.
    MethodEnv(MethodInfo* method, Toplevel* toplevel, CodeContext* codeContext);
    // The method bound to its scope: the execution manager installs the entry. The method's
    // declaring type must be the type of the scope's dispatch table: checkScope, which makers
    // call before they allocate, writes "ERROR method declarer scopetype" to the core's
    // console and throws VerifyError 1107 otherwise.
    MethodEnv(MethodInfo* method, ScopeChain* scope);
    virtual ~MethodEnv();
    // The check of the scoped constructor, for factories to make before they allocate.
    static void checkScope(MethodInfo* method, ScopeChain* scope);
    MethodEnv(const MethodEnv&) = delete;
    MethodEnv& operator=(const MethodEnv&) = delete;

    MethodInfo* method() const { return m_method; }
    ScopeChain* scope() const { return m_scope; }
    Toplevel* toplevel() const { return m_toplevel; }
    // The code context of the environment's block environment.
    CodeContext* codeContext() const { return m_codeContext; }
    // The dispatch table and block environment of the scope; null without a scope.
    VTable* vtable() const;
    AbcEnv* abcEnv() const;
    // The default XML namespace of the scope chain, null when none is set.
    Namespace* defaultXmlNamespace() const { return m_defaultXmlNamespace; }
    void setDefaultXmlNamespace(Namespace* ns) { m_defaultXmlNamespace = ns; }

    // The native entry: bindEnvEntry until first use, then the method's native entry.
    MethodEntry entry() const { return m_entry; }
    void setEntry(MethodEntry entry) { m_entry = entry; }

    // Calls the method through its invoker.
    Atom invoke(int32_t argc, Atom* argv);
    // Calls through the native entry with a native argument area.
    Atom enter(int32_t argc, Atom* area) { return m_entry(this, argc, area); }

    // Errors of a call.
    [[noreturn]] void argcError(int32_t argc);
    [[noreturn]] void throwArgumentCountError(int32_t argc, String* name);
    // TypeError 1010 for undefined, 1009 for everything else.
    [[noreturn]] void throwNullOrUndefined(Atom value);

    // Scopes and definitions.
    // The global object of the script that defines the name, its initializer run first when
    // it has not run; ReferenceError 1065 when nothing defines it, 1008 when it is ambiguous.
    ScriptObject* findDefinition(const Multiname* name);
    // The object that holds the name: the local scopes (scopeBase[0..depth-1], with-scopes
    // from withBase up searched dynamically), the outer chain, then the global. Nothing found:
    // ReferenceError 1065 when strict, else the global object.
    Atom findProperty(const ScopeChain* outer, const Atom* scopeBase, int32_t depth, const Multiname* name, bool strict,
        const Atom* withBase);
    // The global object when the domain or the global's prototype chain knows the name, else
    // the null atom.
    Atom findGlobalProperty(Atom global, const Multiname* name);
    // The object when it or its prototype chain has the name, else the null atom.
    Atom findWithScope(Atom object, const Multiname* name);
    // A namespace value canonicalised; anything else: TypeError 1080.
    Namespace* internNamespace(Atom value);

    // Objects made for a call.
    ScriptObject* createRest(const Atom* argv, int32_t argc);
    ScriptObject* createArguments(const Atom* argv, int32_t argc);
    ScriptObject* newActivation();
    ScriptObject* newActivationAndInit();
    // The dispatch table of the method's activation; null when the method needs none.
    VTable* activationTable();
    // pairCount (name, value) pairs below top, topmost last.
    ScriptObject* newObject(const Atom* top, int32_t pairCount);
    ScriptObject* newCatchObject(Traits* traits);
    // withBase, when not null, is the lowest captured with-scope: it and the values above it
    // are searched dynamically by the function's lookups.
    ScriptObject* newFunction(
        MethodInfo* method, const Atom* scopes, int32_t scopeCount, const Atom* withBase = nullptr);
    ClassClosure* newClass(
        Traits* classTraits, Atom baseClass, const ScopeChain* outer, const Atom* scopes, int32_t scopeCount);
    ScriptObject* lexicalScopes();

    // Accesses of the receiver's base class: the name looked up in the dispatch table of the
    // base of the scope's type.
    Atom callSuper(const Multiname* name, int32_t argc, Atom* argv);
    Atom getSuper(Atom object, const Multiname* name);
    void setSuper(Atom object, const Multiname* name, Atom value);

    // Other instruction support.
    void initProperty(Atom object, const Multiname* name, Atom value, VTable* vtable);
    // The true or false atom.
    Atom deleteProperty(Atom object, const Multiname* name);
    Atom getPropertyInt(Atom object, int32_t index);
    Atom getPropertyUint(Atom object, uint32_t index);
    Atom getPropertyDouble(Atom object, double index);
    void setPropertyInt(Atom object, int32_t index, Atom value);
    void setPropertyUint(Atom object, uint32_t index, Atom value);
    void setPropertyDouble(Atom object, double index, Atom value);
    Atom getDescendants(Atom object, const Multiname* name);
    void checkFilter(Atom value);

    // Enumeration (for-in).
    Atom nextName(Atom object, int32_t index);
    Atom nextValue(Atom object, int32_t index);
    int32_t nextNameIndex(Atom object, int32_t index);
    // The for-in step: advances index (and object, along the prototype chain); false when
    // nothing is left, with object null.
    bool hasNext2(Atom& object, int32_t& index);

    // What the environment kind adds; null for plain method environments.
    virtual class FunctionEnv* asFunctionEnv() { return nullptr; }
    virtual class ScriptEnv* asScriptEnv() { return nullptr; }

    // Lets the execution manager install the entries of the environment and its method; the
    // scoped constructor does it itself.
    static void installEntries(MethodEnv* env);

protected:
    // The collector of the toplevel's core, for references the environment holds; null
    // without one.
    static grumel::GC* collectorOf(const Toplevel* toplevel);
    // The receiver of a slot access as an object; null and undefined raise 1009 and 1010.
    ScriptObject* receiverObject(Atom receiver);
    // Indexed accesses that fall back to the index's text as a public name.
    Atom getIndexedByName(Atom object, String* name);
    void setIndexedByName(Atom object, String* name, Atom value);

    MethodEntry m_entry { nullptr };
    MethodInfo* m_method;
    ScopeChain* m_scope { nullptr };
    // The activation dispatch table, made on first use. (The method closures of an
    // environment are kept by the toplevel's method closure class.)
    VTable* m_activationTable { nullptr };
    Toplevel* m_toplevel;
    CodeContext* m_codeContext;
    Namespace* m_defaultXmlNamespace { nullptr };
};

// Makes the function objects of newfunction for one toplevel; the Function class implements
// it and registers with the execution manager.
class FunctionFactory {
public:
    // The dispatch table of function objects: function environments run under it.
    virtual VTable* functionVTable() = 0;
    // The function object of a new function environment, linked to the Function prototype,
    // with a new plain object as its "prototype" whose "constructor" is the function (not
    // enumerable).
    virtual ScriptObject* createFunction(class FunctionEnv* env) = 0;

protected:
    ~FunctionFactory() = default;
};

// The environment of a function made by newfunction: it records its function object.
class FunctionEnv final : public MethodEnv {
public:
    using MethodEnv::MethodEnv;
    ~FunctionEnv() override;
    // Null once the function object is collected.
    ScriptObject* function() const;
    void setFunction(ScriptObject* function);
    FunctionEnv* asFunctionEnv() override { return this; }

private:
    // The function holds its environment; the environment outlives it (its block owns it),
    // so it refers back weakly, and the root keeps the weak reference itself.
    grumel::GCRootedMember<grumel::GCWeakRef> m_function { collectorOf(m_toplevel) };
};

// The environment of a script initializer: it owns the script's global object, made on
// the first lookup of a name the script defines.
class ScriptEnv final : public MethodEnv {
public:
    using MethodEnv::MethodEnv;
    ~ScriptEnv() override;
    // Null until made; cleared again when the initializer throws, so that the next lookup
    // runs it again.
    ScriptObject* global() const { return m_global; }
    // The global object, made and initialized on first use.
    ScriptObject* initGlobal();
    ScriptEnv* asScriptEnv() override { return this; }
    // Gives the script its global object without running the initializer: the toplevel's
    // bootstrap makes the builtin entry point's global before its initializer may run.
    void setGlobal(ScriptObject* global);

private:
    // The environment lives outside the collected heap: a counted, rooted reference.
    grumel::GCRootedMember<ScriptObject> m_global { collectorOf(m_toplevel) };
};

} // namespace pondrak
