// The verifier's trace: states, values, scope chains and instructions in the form the verbose
// output shows them.

#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/verifier/ScopeChainWriter.h"
#include "vm/exec/verifier/Verifier.h"

#include <cstdio>

namespace pondrak {

namespace {

// Stacks deeper than this show only their top entries.
constexpr int32_t kShownStackEntries = 20;

} // namespace

// A missing chain and an empty one both print as null. Otherwise the entries follow from index 0
// up in square brackets, and one without a type shows as "*!".
std::string scopeChainText(const VerifierEnvironment& environment, const char* name, const VerifierScopeChain* chain)
{
    std::string text = std::string("  ") + name + " = ";
    if (!chain || chain->size == 0)
        return text + "null\n";
    text += "[";
    for (int32_t i = 0; i < chain->size; ++i) {
        if (i)
            text += " ";
        Traits* type = chain->entryType(i);
        text += type ? environment.typeName(type) : "*!";
    }
    return text + "]\n";
}

std::string Verifier::valueText(const FrameEntry& entry) const
{
    // An entry without traits has no type to name and prints as a star.
    if (!entry.traits)
        return "*";
    std::string text = m_env.typeName(entry.traits);
    const VerifierBuiltinTypes& t = m_types;
    bool plainValue = entry.traits == t.intType || entry.traits == t.uintType || entry.traits == t.numberType
        || entry.traits == t.booleanType || entry.traits == t.nullType || entry.traits == t.voidType;
    // The tilde marks a value known not to be null. It is left off for the types gathered in
    // plainValue even when their notNull flag is set.
    if (entry.notNull && !plainValue)
        text += "~";
    return text;
}

std::string Verifier::blockLabel(const uint8_t* pc) const
{
    // The label is the byte offset from the start of the code, so a block at the very start prints
    // as "B0:".
    return "B" + std::to_string(pc - m_codeStart) + ":";
}

// The frame's values are printed in three runs: those below scopeBase in square brackets,
// scopeDepth values from scopeBase in braces, and stackDepth values from stackBase in parentheses.
void Verifier::traceState(const std::string& prefix, const FrameState* state)
{
    char padded[64];
    std::snprintf(padded, sizeof(padded), "%-23s[", prefix.c_str());
    // A prefix longer than the padding width skips the buffer, which would cut it off at 63
    // characters.
    std::string text = prefix.size() > 23 ? prefix + "[" : padded;
    for (int32_t i = 0; i < state->scopeBase; ++i)
        text += (i ? " " : "") + valueText(state->value(i));
    text += "] {";
    for (int32_t i = 0; i < state->scopeDepth; ++i)
        text += (i ? " " : "") + valueText(state->value(state->scopeBase + i));
    text += "} (";
    int32_t first = 0;
    if (state->stackDepth > kShownStackEntries) {
        // A stack of 25 entries gives first = 5, so the line reads "...5: " and goes on with
        // entries 5 to 24.
        first = state->stackDepth - kShownStackEntries;
        text += "..." + std::to_string(first) + ": ";
    }
    for (int32_t i = first; i < state->stackDepth; ++i)
        text += (i > first ? " " : "") + valueText(state->value(state->stackBase + i));
    text += ")";
    if (state->backwardTarget)
        text += " B";
    if (state->exceptionTarget)
        text += " E";
    m_env.trace(text + "\n");
}

void Verifier::traceScopeChain(const char* name, const VerifierScopeChain* chain)
{
    m_env.trace(scopeChainText(m_env, name, chain));
}

void Verifier::traceInstruction(const uint8_t* pc, uint8_t opcode, const Operands& ops)
{
    std::string text = "  " + std::to_string(pc - m_codeStart) + ":" + opcodeInfo[opcode].name;
    auto multiname = [&](uint32_t index) {
        // Index 0 and indexes outside the constant table print as plain numbers instead of being
        // looked up.
        return index > 0 && index < m_env.constantCount(VerifierConstantKind::Multiname) ? m_env.multinameText(index)
                                                                                         : std::to_string(index);
    };
    if (opcode >= OP_ifnlt && opcode <= OP_ifstrictne) {
        // Branch offsets count from the instruction after the branch, while the switch below
        // counts its default from its own first byte.
        text += " " + std::to_string((ops.next - m_codeStart) + ops.offset);
    } else if (opcode == OP_lookupswitch) {
        text += " default:" + std::to_string((pc - m_codeStart) + ops.offset) + " maxcase:" + std::to_string(ops.a);
    } else if (opcode == OP_pushbyte || opcode == OP_getscopeobject) {
        text += " " + std::to_string(ops.offset);
    } else if (opcode == OP_debug) {
        text += " " + std::to_string(ops.offset) + " " + std::to_string(ops.a) + " " + std::to_string(ops.b);
    } else {
        // These opcodes have a name index as their first operand. The range test depends on the
        // numeric order of the opcode values.
        bool namesFirst = opcode == OP_getsuper || opcode == OP_setsuper || opcode == OP_callsuper
            || opcode == OP_callproperty || opcode == OP_constructprop || opcode == OP_callproplex
            || opcode == OP_callsupervoid || opcode == OP_callpropvoid || opcode == OP_getdescendants
            || (opcode >= OP_findpropstrict && opcode <= OP_setproperty) || opcode == OP_getproperty
            || opcode == OP_initproperty || opcode == OP_deleteproperty || opcode == OP_coerce || opcode == OP_astype
            || opcode == OP_istype;
        int8_t count = opcodeInfo[opcode].operandCount;
        if (count >= 1)
            text += " " + (namesFirst ? multiname(ops.a) : std::to_string(ops.a));
        if (count >= 2)
            text += " " + std::to_string(ops.b);
    }
    m_env.trace(text + "\n");
}

} // namespace pondrak
