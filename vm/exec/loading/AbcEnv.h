#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace grumel {
class GC;
class GCRoot;
}

namespace pondrak {

class CodeContext;
class DomainEnv;
class MethodEnv;
class MethodInfo;
class PoolObject;
class ScopeChain;
class ScriptEnv;
class VTable;
class Toplevel;

// The run-time environment of one block: one method environment per method index, filled
// as the dispatch tables of its types are resolved. It owns the environments it makes.
class AbcEnv {
public:
    AbcEnv(PoolObject* pool, CodeContext* codeContext);
    ~AbcEnv();
    AbcEnv(const AbcEnv&) = delete;
    AbcEnv& operator=(const AbcEnv&) = delete;

    PoolObject* pool() const { return m_pool; }
    CodeContext* codeContext() const { return m_codeContext; }
    // The domain environment the block runs in.
    DomainEnv* domainEnv() const { return m_domainEnv; }
    void setDomainEnv(DomainEnv* env) { m_domainEnv = env; }

    enum class EnvKind : uint8_t { Method, Function, Script };
    // A new environment of the method: bound to the scope when one is given (its check
    // applies, VerifyError 1107), else to the toplevel alone.
    MethodEnv* newMethodEnv(MethodInfo* method, Toplevel* toplevel, ScopeChain* scope, EnvKind kind = EnvKind::Method);
    // The environment registered for method index `index`, or null.
    MethodEnv* methodEnv(uint32_t index) const { return index < m_methods.size() ? m_methods[index] : nullptr; }
    // Keeps a dispatch table or scope chain that environments of the block made at run time
    // (activations, functions, classes) for as long as the block's environments live.
    VTable* adopt(std::unique_ptr<VTable> table);
    ScopeChain* adopt(std::unique_ptr<ScopeChain> scope);

    // Registers `env` for its method's index unless one is registered already; false then.
    bool registerMethodEnv(MethodEnv* env);

    // The script environments that names of the block were found to denote, by the
    // addresses of the name and its namespace or namespace set; made on first use. Only
    // found names are kept (a block loaded later may define the others), and only names whose
    // parts the entries keep alive through the collector's root over them.
    struct ScriptLookup {
        const void* name;
        const void* ns;
        ScriptEnv* script;
    };
    static constexpr uint32_t kScriptLookupCount = 256;
    ScriptLookup* scriptLookups(grumel::GC* gc);

private:
    PoolObject* m_pool;
    CodeContext* m_codeContext;
    DomainEnv* m_domainEnv { nullptr };
    std::vector<MethodEnv*> m_methods;
    std::vector<std::unique_ptr<MethodEnv>> m_environments;
    std::vector<std::unique_ptr<ScopeChain>> m_scopes;
    std::vector<std::unique_ptr<VTable>> m_tables;
    std::unique_ptr<ScriptLookup[]> m_scriptLookups;
    std::unique_ptr<grumel::GCRoot> m_scriptLookupsRoot;
};

} // namespace pondrak
