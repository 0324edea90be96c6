#pragma once

// Builds the static scope chains of the classes, closures and activation objects a method
// creates, while the verifier's emit pass hands it each instruction.

#include "vm/exec/verifier/CodeWriter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace pondrak {

class VerifierEnvironment;
struct VerifierScopeChain;

// The trace line of a scope chain: "  name = [entries]", or "null" for none.
std::string scopeChainText(const VerifierEnvironment& environment, const char* name, const VerifierScopeChain* chain);

class ScopeChainWriter final : public CodeWriter {
public:
    ScopeChainWriter(CodeWriter* next, VerifierEnvironment& environment, bool verbose);

    void emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type) override;
    void emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type) override;

    // Chains compare entry by entry.
    static bool sameChain(const VerifierScopeChain& a, const VerifierScopeChain& b);

private:
    // The declaring chain followed by the local scope stack of the state.
    void collectScopes(FrameState* state);
    void createClassScopes(FrameState* state, Traits* classType);
    void createFunctionScope(FrameState* state, uint32_t methodIndex, Traits* functionType);

    VerifierEnvironment& m_env;
    bool m_verbose;
    std::vector<uintptr_t> m_entries;
};

} // namespace pondrak
