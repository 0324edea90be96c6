#pragma once

// The verifier's environment over a loaded block: the pool's constants, the method's
// descriptor and the types and bindings that loading and type resolution made.

#include "vm/exec/AbcFault.h"
#include "vm/exec/verifier/VerifierEnvironment.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pondrak {

class AbcEnv;
class CodeWriter;
class PoolObject;

// The static scope chains that verification makes for types and methods. One store serves
// every verification of a core, so that a class or closure made again is checked against the
// chain it got before.
class ScopeChainStore {
public:
    const VerifierScopeChain* find(const void* owner) const;
    void store(const void* owner, const VerifierScopeChain& chain);

private:
    struct Entry {
        VerifierScopeChain chain;
        std::vector<uintptr_t> entries;
    };
    std::map<const void*, std::unique_ptr<Entry>> m_chains;
};

class PoolVerifierEnvironment final : public VerifierEnvironment {
public:
    // declaringScope: the chain the method runs in, null when it has none yet. abcEnv: the
    // block's run-time environment, null before the block is prepared to run.
    PoolVerifierEnvironment(MethodInfo* method, const VerifierScopeChain* declaringScope, ScopeChainStore& scopes,
        AbcEnv* abcEnv = nullptr);
    ~PoolVerifierEnvironment();

    const VerifierBuiltinTypes& builtinTypes() const override { return m_builtins; }
    MethodInfo* method() const override { return m_method; }
    std::string methodName() const override;
    uint32_t methodFlags() const override;
    const VerifierSignature& signature() const override { return m_ownSignature.figures; }
    const uint8_t* bodyStart() const override;
    const uint8_t* blockEnd() const override;
    bool hasLegacyHandlerRecords() const override;
    bool declaringTraitsKnown() const override;
    bool isInitializerOfDeclaringTraits() const override;
    const VerifierScopeChain* declaringScope() const override { return m_declaringScope; }
    Traits* declaringBase() const override;
    Traits* activationTraits() override;
    const VerifierHandler* storedHandlers(int32_t* count) const override;
    void storeHandlers(const VerifierHandler* handlers, int32_t count) override;
    Traits* catchScopeType(uint32_t nameIndex) override;
    bool readsTypedObjectVectors() const override;

    uint32_t constantCount(VerifierConstantKind kind) const override;
    VerifierMultiname multiname(uint32_t index) const override;
    bool stringIsNonNull(uint32_t) const override { return true; }
    bool namespaceIsNonNull(uint32_t) const override { return true; }
    Traits* resolveTypeName(uint32_t multinameIndex) override;
    Traits* classStaticType(uint32_t classIndex) override;
    MethodInfo* poolMethod(uint32_t methodIndex) override;
    bool hasMethodEnvironment(uint32_t methodIndex) const override;
    VerifierGlobalDefinition findGlobalDefinition(uint32_t multinameIndex) override;

    Traits* baseOf(Traits* type) const override;
    Traits* instanceTypeOf(Traits* type) const override;
    bool isInterface(Traits* type) const override;
    bool isSubtypeOf(Traits* type, Traits* base) const override;
    std::string typeName(Traits* type) const override;
    std::string multinameText(uint32_t multinameIndex) const override;
    std::string localName(uint32_t multinameIndex) const override;
    Traits* vectorElementType(Traits*) const override { return nullptr; }
    bool belongsToBuiltinPool(Traits* type) const override;
    bool hasClassCreationProcedure(Traits* staticType) const override;

    VerifierBinding binding(Traits* type, uint32_t multinameIndex) override;
    VerifierBinding bindingByName(Traits* type, const char* publicName) override;
    VerifierBinding bindingWithDeclarer(Traits* type, uint32_t multinameIndex, Traits** declarer) override;
    int32_t slotCount(Traits* type) override;
    Traits* slotType(Traits* type, int32_t slot) override;
    bool allowsSlotAccess(Traits* type) const override;
    bool initializerOfDeclarer(Traits* declarer) const override;
    MethodInfo* methodAt(Traits* type, uint32_t dispatchId) override;
    MethodInfo* initializerOf(Traits* type) override;
    const VerifierSignature& signatureOf(MethodInfo* method) override;
    std::string nameOf(MethodInfo* method) const override;

    const VerifierScopeChain* declaringScopeOfType(Traits* type) override { return m_scopes.find(type); }
    void setDeclaringScopes(Traits* classType, const VerifierScopeChain& classChain, Traits* instanceType,
        const VerifierScopeChain& instanceChain) override;
    const VerifierScopeChain* activationScope() override;
    void setActivationScope(Traits* activation, const VerifierScopeChain& chain) override;
    const VerifierScopeChain* declaringScopeOfMethod(uint32_t methodIndex) override;
    void bindAsFunction(uint32_t methodIndex, const VerifierScopeChain& chain) override;
    bool isVerifiedMethod(uint32_t methodIndex) const override;

    // FIXME: the trace goes to the core's console writer once the core's verbose settings reach
    // the loader; until then verification is never traced.
    bool isVerbose() const override { return false; }
    bool traceEmitPassOnly() const override { return false; }
    bool diagnosticTraceAvailable() const override { return false; }
    void trace(const std::string&) override { }
    void runSwallowingErrors(void (*function)(void*), void* context) override;

    [[noreturn]] void throwVerifyError(
        int32_t number, const std::string& a1, const std::string& a2, const std::string& a3) override;

private:
    struct Signature {
        VerifierSignature figures {};
        std::vector<Traits*> types;
    };
    void buildSignature(MethodInfo* method, Signature& signature);
    Traits* findBuiltin(const char* name) const;
    Traits* classOf(Traits* instance) const;
    Traits* resolved(Traits* type) const;

    MethodInfo* m_method;
    PoolObject* m_pool;
    const VerifierScopeChain* m_declaringScope;
    ScopeChainStore& m_scopes;
    AbcEnv* m_abcEnv;
    VerifierBuiltinTypes m_builtins {};
    std::unique_ptr<Traits> m_nullType;
    Signature m_ownSignature;
    std::map<MethodInfo*, std::unique_ptr<Signature>> m_signatures;
    std::vector<VerifierHandler> m_handlers;
    bool m_handlersStored { false };
};

// Verifies one method of a loaded block into the writer; the fault when it is refused.
std::optional<AbcFault> verifyLoadedMethod(MethodInfo* method, const VerifierScopeChain* declaringScope,
    ScopeChainStore& scopes, CodeWriter* writer, AbcEnv* abcEnv = nullptr);

} // namespace pondrak
