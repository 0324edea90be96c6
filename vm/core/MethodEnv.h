#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace grumel {
class GC;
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
// The core's frame walks read the method, the toplevel, the code context and the default XML
// namespace. What compiled code and the interpreter do with an environment at run time (find
// names through its scopes, make the objects of a call, enumerate, reach the base class) is
// the execution layer's: vm/exec/execution/MethodEnvOperations.h. So are the environment
// kinds that add to it (FunctionEnv and ScriptEnv, vm/exec/execution/ScriptEnv.h).
class MethodEnv {
public:
    // An environment of the method in its toplevel. Bound to a scope, the method's declaring
    // type must be the type of the scope's dispatch table (the execution layer's checkScope
    // says so before the maker allocates). The maker installs the entries.
    MethodEnv(MethodInfo* method, Toplevel* toplevel, CodeContext* codeContext, ScopeChain* scope = nullptr);
    virtual ~MethodEnv();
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

    // The dispatch table of the method's activation once made (the execution layer's
    // activationTable makes it on first use); null before.
    VTable* cachedActivationTable() const { return m_activationTable; }
    void setCachedActivationTable(VTable* table) { m_activationTable = table; }

    // What the environment kind adds; null for plain method environments.
    virtual class FunctionEnv* asFunctionEnv() { return nullptr; }
    virtual class ScriptEnv* asScriptEnv() { return nullptr; }

protected:
    // The collector of the toplevel's core, for references the environment holds; null
    // without one.
    static grumel::GC* collectorOf(const Toplevel* toplevel);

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

} // namespace pondrak
