#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace pondrak {

class CodeContext;
class DomainEnv;
class MethodEnv;
class MethodInfo;
class PoolObject;
class ScopeChain;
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

private:
    PoolObject* m_pool;
    CodeContext* m_codeContext;
    DomainEnv* m_domainEnv { nullptr };
    std::vector<MethodEnv*> m_methods;
    std::vector<std::unique_ptr<MethodEnv>> m_environments;
    std::vector<std::unique_ptr<ScopeChain>> m_scopes;
    std::vector<std::unique_ptr<VTable>> m_tables;
};

} // namespace pondrak
