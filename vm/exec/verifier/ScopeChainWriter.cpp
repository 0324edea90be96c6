/*
 * Watches the emit pass for instructions that create an activation, a class or a closure, and
 * works out the static scope chain the created code will run in. It collects the method's own
 * declaring chain and then the local scope stack, and hands the resulting chain to the
 * environment, which keeps it by type or by method index. When a chain is already recorded, the
 * new one is compared with it instead of replacing it. The instruction is forwarded to the next
 * writer after that work, so a refused chain stops it from being passed on.
 */
#include "vm/exec/verifier/ScopeChainWriter.h"

#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/verifier/FrameState.h"
#include "vm/exec/verifier/Verifier.h"
#include "vm/exec/verifier/VerifierEnvironment.h"

namespace pondrak {

ScopeChainWriter::ScopeChainWriter(CodeWriter* next, VerifierEnvironment& environment, bool verbose)
    : CodeWriter(next)
    , m_env(environment)
    , m_verbose(verbose)
{
}

bool ScopeChainWriter::sameChain(const VerifierScopeChain& a, const VerifierScopeChain& b)
{
    // Sizes are compared before the loop, so one index is valid in both entry arrays. Entries from
    // size up to fullSize are not compared.
    if (a.size != b.size || a.fullSize != b.fullSize || a.traits != b.traits)
        return false;
    for (int32_t i = 0; i < a.size; ++i) {
        if (a.entries[i] != b.entries[i])
            return false;
    }
    return true;
}

void ScopeChainWriter::collectScopes(FrameState* state)
{
    // The chains built below point into this buffer, so they hold only until the next collection.
    m_entries.clear();
    if (const VerifierScopeChain* outer = m_env.declaringScope()) {
        for (int32_t i = 0; i < outer->size; ++i)
            m_entries.push_back(outer->entries[i]);
    }
    for (int32_t i = 0; i < state->scopeDepth; ++i) {
        const FrameEntry& scope = state->scopeValue(i);
        // The low bit of the type pointer marks a with scope: a type at 0x1000 is entered as
        // 0x1001. The same type pushed with and without it therefore makes two different chains.
        m_entries.push_back(reinterpret_cast<uintptr_t>(scope.traits) | (scope.isWith ? 1 : 0));
    }
}

void ScopeChainWriter::emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type)
{
    // The activation keeps the entries and sizes of the declaring chain and changes only the
    // traits. A second newactivation finds the chain present and leaves it alone.
    if (opcode == OP_newactivation && type && !m_env.activationScope()) {
        const VerifierScopeChain* outer = m_env.declaringScope();
        VerifierScopeChain chain = outer ? *outer : VerifierScopeChain { 0, 0, nullptr, nullptr };
        chain.traits = type;
        m_env.setActivationScope(type, chain);
    }
    CodeWriter::emit(state, pc, opcode, type);
}

void ScopeChainWriter::emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type)
{
    if (opcode == OP_newclass && type)
        createClassScopes(state, type);
    else if (opcode == OP_newfunction)
        createFunctionScope(state, operand, type);
    CodeWriter::emitOp1(state, pc, opcode, operand, type);
}

void ScopeChainWriter::createClassScopes(FrameState* state, Traits* classType)
{
    Traits* instanceType = m_env.instanceTypeOf(classType);
    // The class is created inside the scope of its base class object.
    if (state->scopeDepth < 1)
        m_env.throwVerifyError(kCorruptAbcError, {}, {}, {});
    Traits* outerClass = state->scopeValue(state->scopeDepth - 1).traits;
    Traits* outerInstance = outerClass ? m_env.instanceTypeOf(outerClass) : nullptr;
    if (!instanceType || outerInstance != m_env.baseOf(instanceType))
        m_env.throwVerifyError(kCorruptAbcError, {}, {}, {});
    collectScopes(state);
    // With one declaring entry and two local scopes classSize is 3: the class chain gets sizes 3
    // and 4, the instance chain 4 and 5, over one shared array of five entries.
    int32_t classSize = static_cast<int32_t>(m_entries.size());
    // Code of the class pushes the class object; code of its instances pushes the instance too.
    m_entries.push_back(reinterpret_cast<uintptr_t>(classType));
    m_entries.push_back(reinterpret_cast<uintptr_t>(instanceType));
    // Both pushes must come before data() is taken, since growing the vector may move its storage.
    VerifierScopeChain classChain { classSize, classSize + 1, classType, m_entries.data() };
    VerifierScopeChain instanceChain { classSize + 1, classSize + 2, instanceType, m_entries.data() };
    if (const VerifierScopeChain* existing = m_env.declaringScopeOfType(classType)) {
        const VerifierScopeChain* existingInstance = m_env.declaringScopeOfType(instanceType);
        // A class created again must be created in the same scopes.
        if (!sameChain(*existing, classChain) || !existingInstance || !sameChain(*existingInstance, instanceChain))
            m_env.throwVerifyError(kCorruptAbcError, {}, {}, {});
        return;
    }
    m_env.setDeclaringScopes(classType, classChain, instanceType, instanceChain);
    if (m_verbose)
        m_env.trace(scopeChainText(m_env, "class-scope", &classChain));
}

void ScopeChainWriter::createFunctionScope(FrameState* state, uint32_t methodIndex, Traits* functionType)
{
    collectScopes(state);
    int32_t size = static_cast<int32_t>(m_entries.size());
    VerifierScopeChain chain { size, size, m_env.builtinTypes().functionType, m_entries.data() };
    const VerifierScopeChain* existing = m_env.declaringScopeOfMethod(methodIndex);
    if (m_verbose)
        m_env.trace(scopeChainText(m_env, "function-scope", &chain));
    if (!existing) {
        m_env.bindAsFunction(methodIndex, chain);
        return;
    }
    if (sameChain(*existing, chain))
        return;
    // A closure may be made of the method being verified only with the scopes it already has.
    if (!m_env.isVerifiedMethod(methodIndex))
        m_env.throwVerifyError(kCorruptAbcError, {}, {}, {});
    if (existing->traits != functionType) {
        if (m_verbose) {
            m_env.trace("ERROR in ScopeChain::create, mismatched traits " + m_env.typeName(functionType) + " "
                + m_env.typeName(existing->traits) + "\n");
        }
        m_env.throwVerifyError(kCorruptAbcError, {}, {}, {});
    }
}

} // namespace pondrak
