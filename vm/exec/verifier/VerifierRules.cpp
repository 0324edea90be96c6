// The rule of each instruction: the operands it checks, how it changes the frame state and
// what it hands to the code writers.

#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/verifier/Verifier.h"

namespace pondrak {

// Converts the frame entry at an index to a type. The writer runs first, while the state still
// holds the old traits, because afterwards the source type of the conversion is gone. Only traits
// change here; notNull keeps its previous value, so a rule that needs a proven non-null result has
// to set it separately.
void Verifier::coerce(int32_t index, Traits* type)
{
    m_writer->emitCoerce(m_state, index, type);
    m_state->value(index).traits = type;
}

// Emits a null check at most once for each proof: an entry already marked notNull costs nothing.
// The mark belongs to this one entry, so another slot holding a copy of the same value stays
// unproven and gets its own check.
void Verifier::nullCheck(int32_t index)
{
    FrameEntry& entry = m_state->value(index);
    if (entry.notNull)
        return;
    m_writer->emitNullCheck(m_state, index);
    entry.notNull = true;
}

// Compares traits by pointer identity and converts nothing. A subtype or another numeric type is
// refused: a number where intType is wanted fails, and so does an untyped entry, whose traits are
// null.
void Verifier::requireExactType(int32_t index, Traits* type)
{
    Traits* actual = m_state->value(index).traits;
    if (actual != type)
        fail(kIllegalOperandTypeError, m_env.typeName(actual), m_env.typeName(type));
}

// Index 0 is refused as well as anything at or above the count, so with a count of 5 only 1 to 4
// pass. The range test must come before the lookup, since the index is taken straight from the
// instruction.
VerifierMultiname Verifier::requireMultiname(uint32_t index)
{
    uint32_t count = m_env.constantCount(VerifierConstantKind::Multiname);
    if (index < 1 || index >= count)
        fail(kCpoolIndexRangeError, std::to_string(index), std::to_string(count));
    return m_env.multiname(index);
}

// Turns a relative offset into an address within the method's code. Callers choose the base:
// ordinary branches pass the address after the instruction, lookupswitch passes the instruction
// itself. With a code length of 20 and a base at 10, offset -4 gives 6, while offset 10 gives 20
// and is refused because the end is not a valid target.
const uint8_t* Verifier::branchTarget(const uint8_t* base, int32_t offset)
{
    // Checked as a number first: an address far outside the code is never formed.
    int64_t target = int64_t(base - m_codeStart) + offset;
    if (target < 0 || target >= m_codeLength)
        fail(kInvalidBranchTargetError);
    return m_codeStart + target;
}

Traits* Verifier::resolveTypeName(uint32_t index)
{
    // The returned multiname is not needed; the call is made for its range check, which has to
    // pass before the index is used to resolve a type.
    requireMultiname(index);
    return m_env.resolveTypeName(index);
}

// Applies the same 1 to count - 1 range as requireMultiname, but to any constant kind and without
// fetching the entry. Rules call it before handing the index to the writer or asking the
// environment about the constant.
void Verifier::requireConstant(VerifierConstantKind kind, uint32_t index)
{
    uint32_t count = m_env.constantCount(kind);
    if (index < 1 || index >= count)
        fail(kCpoolIndexRangeError, std::to_string(index), std::to_string(count));
}

// Unlike constants, method indices start at 0, so there is no lower bound to test: with a count of
// 5, indices 0 to 4 pass.
void Verifier::requireMethodIndex(uint32_t index)
{
    uint32_t count = m_env.constantCount(VerifierConstantKind::Method);
    if (index >= count)
        fail(kMethodInfoExceedsCountError, std::to_string(index), std::to_string(count));
}

// Gives 0, 1 or 2, the number of extra stack entries the name consumes. Rules add it to their
// fixed operand count before checking the stack, so a property read with both parts at run time
// needs 1 + 2 = 3 entries.
int32_t Verifier::runtimeParts(const VerifierMultiname& name) const
{
    return ((name.flags & kMultinameRuntimeName) ? 1 : 0) + ((name.flags & kMultinameRuntimeNamespace) ? 1 : 0);
}

// receiverDepth counts the entries from the receiver up to the top, both included, so the caller
// must already have checked that many with requireStack. With the top at 9 and a depth of 3, the
// receiver is at 7, the namespace is checked at 8 and the name at 9.
void Verifier::checkRuntimeNameParts(const VerifierMultiname& name, int32_t receiverDepth)
{
    // The runtime parts lie just above the receiver: the namespace first, then the name.
    int32_t index = m_state->stackTopIndex() - receiverDepth + 2;
    // The increment moves past the namespace so that the next test looks at the name. Without a
    // runtime namespace the index is left alone, because the name then sits directly above the
    // receiver.
    if (name.flags & kMultinameRuntimeNamespace)
        requireExactType(index++, m_types.namespaceType);
    // Only a qualified name has to be a string. For other runtime names the value on the stack may
    // have any type, and no check is made here.
    if ((name.flags & kMultinameRuntimeName) && (name.flags & kMultinameQualified))
        requireExactType(index, m_types.stringType);
}

void Verifier::checkAttributeName(const VerifierMultiname& name, uint32_t index)
{
    if (name.flags & kMultinameAttribute)
        fail(kIllegalOpcodeMultinameError, m_env.multinameText(index), m_env.multinameText(index));
}

// Pushes a result whose nullness follows from its type alone: value types are marked non-null, and
// everything else is left unproven. Rules that know more, such as those for newly created objects,
// call push with an explicit flag instead.
void Verifier::pushValue(Traits* type)
{
    m_state->push(type, isValueType(type));
}

// Dispatches an instruction to the rule of its family. The result is true when control cannot
// continue to the next instruction, as after throw, jump, lookupswitch and the returns, and false
// when it falls through. Within a rule the usual order is to check the operands, emit, then change
// the frame, so the writers are handed a state that still shows the operands.
bool Verifier::applyRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    const OpcodeInfo& info = opcodeInfo[op];
    // A negative operand count marks an opcode as undefined, so it is refused before its family is
    // even looked at.
    if (info.operandCount < 0)
        failIllegalOpcode(pc, op);
    switch (info.family) {
    case OpcodeFamily::Control:
        return applyControlRule(pc, op, ops);
    case OpcodeFamily::Stack:
        return applyStackRule(pc, op, ops);
    case OpcodeFamily::Scope:
        return applyScopeRule(pc, op, ops);
    case OpcodeFamily::Property:
        return applyPropertyRule(pc, op, ops);
    case OpcodeFamily::Call:
        return applyCallRule(pc, op, ops);
    case OpcodeFamily::Type:
        return applyTypeRule(pc, op, ops);
    case OpcodeFamily::Arithmetic:
        return applyArithmeticRule(pc, op, ops);
    case OpcodeFamily::Memory:
        return applyMemoryRule(pc, op, ops);
    }
    // Reached when the family matches none of the cases above. The function has no value to return
    // here, so it depends on fail not returning; the default branches of the family rules depend
    // on the same thing.
    failIllegalOpcode(pc, op);
}

void Verifier::failIllegalOpcode(const uint8_t* pc, uint8_t op)
{
    fail(kIllegalOpcodeError, m_env.methodName(), std::to_string(op), std::to_string(pc - m_codeStart));
}

int32_t Verifier::topIndex() const
{
    return m_state->stackTopIndex();
}

// Branches, returns, throw and debugging instructions.
bool Verifier::applyControlRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    // The two arguments of requireStack are the entries an instruction consumes and the entries it
    // produces, so throw asks for (1, 0). The check has to come before any access to the top of
    // the stack.
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_bkpt:
    case OP_nop:
    case OP_bkptline:
    case OP_timestamp:
        // All four opcodes are written as a plain nop, so the writers never see bkpt, bkptline or
        // timestamp from this rule.
        m_writer->emit(s, pc, OP_nop, nullptr);
        return false;
    case OP_throw:
        requireStack(1, 0);
        m_writer->emit(s, pc, op, nullptr);
        s->pop();
        return true;
    case OP_label:
    case OP_debugline:
        m_writer->emit(s, pc, op, nullptr);
        return false;
    case OP_ifnlt:
    case OP_ifnle:
    case OP_ifngt:
    case OP_ifnge:
    case OP_ifeq:
    case OP_ifne:
    case OP_iflt:
    case OP_ifle:
    case OP_ifgt:
    case OP_ifge:
    case OP_ifstricteq:
    case OP_ifstrictne:
        // The operands of a conditional compare are neither coerced nor type checked; the two
        // values only have to exist.
        requireStack(2, 0);
        m_writer->emitOp1(s, pc, op, static_cast<uint32_t>(ops.offset), nullptr);
        // The pop comes before the target is noted, so the state recorded for the target no longer
        // holds the two compared values. Noting it earlier would give the target a stack that is
        // two entries too deep.
        s->pop(2);
        noteBranchTarget(pc, branchTarget(ops.next, ops.offset), false);
        return false;
    case OP_jump:
        m_writer->emitOp1(s, pc, op, static_cast<uint32_t>(ops.offset), nullptr);
        noteBranchTarget(pc, branchTarget(ops.next, ops.offset), false);
        // Nothing falls through an unconditional jump. The code after it is reachable only if some
        // other branch leads there.
        return true;
    case OP_iftrue:
    case OP_iffalse:
        requireStack(1, 0);
        coerce(topIndex(), t.booleanType);
        m_writer->emitOp1(s, pc, op, static_cast<uint32_t>(ops.offset), nullptr);
        s->pop();
        noteBranchTarget(pc, branchTarget(ops.next, ops.offset), false);
        return false;
    case OP_lookupswitch: {
        requireStack(1, 0);
        requireExactType(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        s->pop();
        // The default offset is measured from the switch instruction itself, not from the
        // instruction after it as with the other branches. The case offsets below use the same
        // base.
        noteBranchTarget(pc, branchTarget(pc, ops.offset), false);
        // The case table follows the case count: count + 1 offsets of three bytes each.
        const uint8_t* cases = ops.next;
        // The operand holds the highest case number, so an operand of 2 means three offsets and
        // nine bytes of table. The sum is widened to 64 bits first, so neither the + 1 nor the
        // multiplication by 3 can wrap and slip under the bounds test.
        int64_t caseCount = int64_t(ops.a) + 1;
        // The whole table is measured against the remaining code before its first byte is read;
        // the loop below relies on this and checks nothing itself.
        if (caseCount * 3 > m_codeEnd - cases)
            fail(kLastInstructionExceedsCodeError);
        for (int64_t i = 0; i < caseCount; ++i) {
            const uint8_t* c = cases + 3 * i;
            // Builds a signed 24-bit little-endian offset. Only the top byte is sign extended, and
            // it is multiplied rather than shifted because it may be negative. The bytes FE FF FF
            // give 254 + 65280 - 65536 = -2.
            int32_t offset = c[0] | (c[1] << 8) | (static_cast<int8_t>(c[2]) * 65536);
            noteBranchTarget(pc, branchTarget(pc, offset), false);
        }
        return true;
    }
    case OP_returnvoid:
        m_writer->emit(s, pc, op, nullptr);
        return true;
    case OP_returnvalue:
        requireStack(1, 0);
        // The value is converted to the declared return type before the return is emitted, so the
        // writers return a value that already has the signature's type.
        coerce(topIndex(), m_signature.returnType);
        m_writer->emit(s, pc, op, nullptr);
        s->pop();
        return true;
    case OP_debug:
        // The string index is checked only when the debug kind is 1. For other kinds the operand
        // is passed on unchecked, so it must not be treated as a valid string index.
        if (ops.offset == 1)
            requireConstant(VerifierConstantKind::String, ops.a);
        m_writer->emit(s, pc, op, nullptr);
        return false;
    case OP_debugfile:
        requireConstant(VerifierConstantKind::String, ops.a);
        m_writer->emit(s, pc, op, nullptr);
        return false;
    default:
        failIllegalOpcode(pc, op);
    }
}

// Constants and stack shuffles.
bool Verifier::applyStackRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    // Each push rule emits with the type of the result and then pushes that same type. The two
    // must stay equal, or the written code and the frame state would disagree about the new entry.
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_pushnull:
        requireStack(0, 1);
        m_writer->emit(s, pc, op, t.nullType);
        pushValue(t.nullType);
        return false;
    case OP_pushundefined:
        requireStack(0, 1);
        m_writer->emit(s, pc, op, t.voidType);
        pushValue(t.voidType);
        return false;
    case OP_pushbyte:
    case OP_pushshort:
        requireStack(0, 1);
        m_writer->emit(s, pc, op, t.intType);
        pushValue(t.intType);
        return false;
    case OP_pushtrue:
    case OP_pushfalse:
        requireStack(0, 1);
        m_writer->emit(s, pc, op, t.booleanType);
        pushValue(t.booleanType);
        return false;
    case OP_pushnan:
        requireStack(0, 1);
        m_writer->emit(s, pc, op, t.numberType);
        pushValue(t.numberType);
        return false;
    case OP_pop:
        requireStack(1, 0);
        m_writer->emit(s, pc, op, nullptr);
        s->pop();
        return false;
    case OP_dup: {
        // One entry is consumed and two are produced, a net growth of one. The copy taken below
        // carries the whole frame entry, so a proven notNull holds for both values.
        requireStack(1, 2);
        m_writer->emit(s, pc, op, nullptr);
        FrameEntry top = s->stackTop();
        s->push(top);
        return false;
    }
    case OP_swap: {
        requireStack(2, 2);
        m_writer->emit(s, pc, op, nullptr);
        // A copy, not a reference: the next line overwrites this slot, and a reference would then
        // put the same entry in both places. Whole entries are exchanged, so type and nullness
        // travel with their values.
        FrameEntry top = s->peek(1);
        s->peek(1) = s->peek(2);
        s->peek(2) = top;
        return false;
    }
    case OP_pushstring:
        requireStack(0, 1);
        requireConstant(VerifierConstantKind::String, ops.a);
        m_writer->emit(s, pc, op, t.stringType);
        // Nullness comes from the constant itself rather than from the type, since a string type
        // alone does not prove that the value is non-null. The index must have passed
        // requireConstant before this question is asked.
        s->push(t.stringType, m_env.stringIsNonNull(ops.a));
        return false;
    case OP_pushint:
    case OP_pushuint:
    case OP_pushdouble: {
        requireStack(0, 1);
        // The constant kind and the pushed type are chosen by two parallel tests on the opcode.
        // They have to agree: the kind decides which pool bounds the index, and the type decides
        // how later instructions see the value.
        VerifierConstantKind kind = op == OP_pushint ? VerifierConstantKind::Int
            : op == OP_pushuint                      ? VerifierConstantKind::Uint
                                                     : VerifierConstantKind::Double;
        Traits* type = op == OP_pushint ? t.intType : op == OP_pushuint ? t.uintType : t.numberType;
        requireConstant(kind, ops.a);
        m_writer->emit(s, pc, op, type);
        pushValue(type);
        return false;
    }
    case OP_pushnamespace:
        requireStack(0, 1);
        requireConstant(VerifierConstantKind::Namespace, ops.a);
        m_writer->emit(s, pc, op, t.namespaceType);
        s->push(t.namespaceType, m_env.namespaceIsNonNull(ops.a));
        return false;
    default:
        failIllegalOpcode(pc, op);
    }
}

// Locals, the scope stack and the default XML namespace.
bool Verifier::applyScopeRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_dxns:
        // Changing the default XML namespace is allowed only in a method whose flags announce it.
        // The late form below makes the same test.
        if (!(m_env.methodFlags() & kMethodSetsDxns))
            fail(kIllegalSetDxnsError, m_env.methodName());
        requireConstant(VerifierConstantKind::String, ops.a);
        m_writer->emit(s, pc, op, nullptr);
        return false;
    case OP_dxnslate:
        requireStack(1, 0);
        if (!(m_env.methodFlags() & kMethodSetsDxns))
            fail(kIllegalSetDxnsError, m_env.methodName());
        m_writer->emit(s, pc, op, nullptr);
        s->pop();
        return false;
    case OP_kill:
        requireRegister(ops.a);
        m_writer->emit(s, pc, op, nullptr);
        // After a kill the register is untyped and may be null, so later reads cannot rely on
        // anything known about it before.
        s->setType(ops.a, nullptr, false);
        return false;
    case OP_pushwith: {
        requireStack(1, 0);
        // The depth is tested before the scope slot index is formed. At the declared maximum the
        // write below would land beyond the slots set aside for scopes.
        if (s->scopeDepth >= m_signature.maxScopeDepth)
            fail(kScopeStackOverflowError);
        nullCheck(topIndex());
        int32_t scopeIndex = s->scopeBase + s->scopeDepth;
        m_writer->emitOp1(s, pc, op, static_cast<uint32_t>(scopeIndex), nullptr);
        // The last flag marks the entry as a with scope; pushscope stores false in the same place.
        // The entry is recorded as non-null because the null check above has just proven it, and
        // the stack top must be read before the pop.
        s->setType(scopeIndex, s->stackTop().traits, true, true);
        s->pop();
        // withBase remembers the depth of the outermost with scope, and -1 means there is none. A
        // nested pushwith therefore leaves it alone.
        if (s->withBase == -1)
            s->withBase = s->scopeDepth;
        s->scopeDepth++;
        return false;
    }
    case OP_popscope:
        if (s->scopeDepth < 1)
            fail(kScopeStackUnderflowError);
        // Here the depth drops before the emit, so the writer is given the state without the
        // popped scope.
        s->scopeDepth--;
        m_writer->emit(s, pc, op, nullptr);
        // Clears the mark once the outermost with scope is gone. If it was pushed at depth 2,
        // withBase is 2 and the depth becomes 3; the matching popscope brings the depth back to 2,
        // and 2 >= 2 resets it. Popping a scope above it leaves 2 < 3 and keeps the mark.
        if (s->withBase >= s->scopeDepth)
            s->withBase = -1;
        return false;
    case OP_pushscope: {
        requireStack(1, 0);
        if (s->scopeDepth >= m_signature.maxScopeDepth)
            fail(kScopeStackOverflowError);
        const VerifierScopeChain* chain = m_env.declaringScope();
        // Scopes are numbered through the captured chain first and then the local ones. When the
        // chain describes a type for this position, the pushed value must be a subtype of it. With
        // size 2, fullSize 4 and a local depth of 1, position 3 is checked; at depth 2, position 4
        // is past the end and any type is accepted.
        if (chain && chain->size + s->scopeDepth < chain->fullSize) {
            Traits* required = chain->entryType(chain->size + s->scopeDepth);
            Traits* actual = s->stackTop().traits;
            // An untyped value is refused too, because nothing proves that it fits the required
            // scope type.
            if (!actual || !m_env.isSubtypeOf(actual, required))
                fail(kIllegalOperandTypeError, m_env.typeName(actual), m_env.typeName(required));
        }
        nullCheck(topIndex());
        int32_t scopeIndex = s->scopeBase + s->scopeDepth;
        m_writer->emitOp1(s, pc, op, static_cast<uint32_t>(scopeIndex), nullptr);
        s->setType(scopeIndex, s->stackTop().traits, true, false);
        s->pop();
        s->scopeDepth++;
        return false;
    }
    case OP_getlocal:
    case OP_getlocal0:
    case OP_getlocal1:
    case OP_getlocal2:
    case OP_getlocal3: {
        // The short forms encode the register in the opcode, so OP_getlocal2 gives 2. This needs
        // the numbered opcodes to be consecutive; setlocal below relies on the same layout.
        uint32_t reg = op == OP_getlocal ? ops.a : uint32_t(op - OP_getlocal0);
        requireStack(0, 1);
        requireRegister(reg);
        m_writer->emit(s, pc, op, nullptr);
        FrameEntry local = s->value(static_cast<int32_t>(reg));
        s->push(local);
        return false;
    }
    case OP_setlocal:
    case OP_setlocal0:
    case OP_setlocal1:
    case OP_setlocal2:
    case OP_setlocal3: {
        uint32_t reg = op == OP_setlocal ? ops.a : uint32_t(op - OP_setlocal0);
        requireStack(1, 0);
        requireRegister(reg);
        m_writer->emit(s, pc, op, nullptr);
        FrameEntry top = s->stackTop();
        // The register takes over both the type and the nullness of the stored value and forgets
        // what it held before. A null check made while the value was on the stack therefore
        // remains known in the register.
        s->setType(static_cast<int32_t>(reg), top.traits, top.notNull);
        s->pop();
        return false;
    }
    case OP_getglobalscope: {
        requireStack(0, 1);
        m_writer->emit(s, pc, op, nullptr);
        bool notNull;
        Traits* type = globalScopeType(&notNull);
        s->push(type, notNull);
        return false;
    }
    case OP_getscopeobject: {
        requireStack(0, 1);
        // Only the scopes pushed so far by this method can be read. At depth 2, indices 0 and 1
        // are valid; captured scopes are reached through getouterscope instead.
        if (ops.a >= static_cast<uint32_t>(s->scopeDepth))
            fail(kScopeObjectOutOfBoundsError, std::to_string(ops.a));
        m_writer->emitOp1(s, pc, op, ops.a, nullptr);
        FrameEntry scope = s->scopeValue(static_cast<int32_t>(ops.a));
        s->push(scope);
        return false;
    }
    case OP_getouterscope: {
        requireStack(0, 1);
        const VerifierScopeChain* chain = m_env.declaringScope();
        // A method without a captured chain has no valid index at all, so the null test must come
        // first. Entries of the chain are pushed as non-null below.
        if (!chain || ops.a >= static_cast<uint32_t>(chain->size))
            fail(kScopeObjectOutOfBoundsError, std::to_string(ops.a));
        Traits* type = chain->entryType(static_cast<int32_t>(ops.a));
        m_writer->emitOp1(s, pc, op, ops.a, type);
        s->push(type, true);
        return false;
    }
    case OP_inclocal:
    case OP_declocal:
        requireRegister(ops.a);
        // The register is converted in place, and its new type outlasts the instruction: a local
        // that was an int is seen as a number afterwards. The _i forms below do the same with int.
        // Neither touches the stack.
        coerce(static_cast<int32_t>(ops.a), t.numberType);
        m_writer->emit(s, pc, op, t.numberType);
        return false;
    case OP_inclocal_i:
    case OP_declocal_i:
        requireRegister(ops.a);
        coerce(static_cast<int32_t>(ops.a), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        return false;
    default:
        failIllegalOpcode(pc, op);
    }
}

// Names, properties, slots and enumeration.
bool Verifier::applyPropertyRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_getsuper: {
        VerifierMultiname name = requireMultiname(ops.a);
        // The receiver plus any runtime name parts. The same count drives the stack check, the
        // receiver's position and the final popPush, so all three must stay based on n.
        int32_t n = 1 + runtimeParts(name);
        requireStack(n, 1);
        checkRuntimeNameParts(name, n);
        if (name.flags & kMultinameAttribute)
            fail(kIllegalOpcodeMultinameError, m_env.multinameText(ops.a));
        // The receiver is the deepest of the n entries. With the top at 9 and n = 2 it is at 8.
        // The index stays valid until popPush, since nothing in between changes the stack height.
        int32_t receiver = topIndex() - n + 1;
        Traits* base = superType(receiver);
        Traits* result = bindingType(base, m_env.binding(base, ops.a));
        nullCheck(receiver);
        m_writer->emitOp2(s, pc, op, ops.a, n, base);
        s->popPush(n, result, isValueType(result));
        return false;
    }
    case OP_setsuper: {
        VerifierMultiname name = requireMultiname(ops.a);
        // The value to store lies above the receiver and the name parts, which makes the fixed
        // count 2. The name parts are still found from the receiver upwards, so
        // checkRuntimeNameParts works unchanged.
        int32_t n = 2 + runtimeParts(name);
        requireStack(n, 0);
        checkRuntimeNameParts(name, n);
        if (name.flags & kMultinameAttribute)
            fail(kIllegalOpcodeMultinameError, m_env.multinameText(ops.a));
        int32_t receiver = topIndex() - n + 1;
        Traits* base = superType(receiver);
        nullCheck(receiver);
        m_writer->emitOp2(s, pc, op, ops.a, n, base);
        s->pop(n);
        return false;
    }
    case OP_nextname:
    case OP_nextvalue:
        requireStack(2, 1);
        requireExactType(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        // The resulting name or value can be anything, so it is pushed untyped and possibly null.
        // Only the iteration index on top has to be an exact int.
        s->popPush(2, nullptr, false);
        return false;
    case OP_hasnext:
        requireStack(2, 1);
        requireExactType(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(2, t.intType, true);
        return false;
    case OP_hasnext2:
        requireStack(0, 1);
        requireRegister(ops.a);
        requireRegister(ops.b);
        // One register holds the object and the other the index. If they were the same, the int
        // required of b would clash with the untyped object recorded for a.
        if (ops.a == ops.b)
            fail(kHasNext2RegistersError);
        requireExactType(static_cast<int32_t>(ops.b), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        // The instruction may replace the object while iterating, so everything known about
        // register a is dropped. Register b remains an int, which lets the same check pass on the
        // next round of a loop.
        s->setType(ops.a, nullptr, false);
        pushValue(t.booleanType);
        return false;
    case OP_getdescendants: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = 1 + runtimeParts(name);
        requireStack(n, 1);
        checkRuntimeNameParts(name, n);
        nullCheck(topIndex() - n + 1);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(n, nullptr, false);
        return false;
    }
    case OP_findpropstrict:
    case OP_findproperty: {
        const VerifierScopeChain* chain = m_env.declaringScope();
        // A lookup needs at least one scope to search. Captured scopes count as well, so a method
        // that has pushed none of its own can still pass.
        if (s->scopeDepth + (chain ? chain->size : 0) <= 0)
            fail(kFindPropertyWithoutScopeError);
        VerifierMultiname name = requireMultiname(ops.a);
        requireStack(runtimeParts(name), 1);
        emitFindProperty(pc, op, ops.a);
        return false;
    }
    case OP_finddef: {
        VerifierMultiname name = requireMultiname(ops.a);
        requireStack(runtimeParts(name), 1);
        constexpr uint32_t runtimeOrAttribute
            = kMultinameAttribute | kMultinameRuntimeName | kMultinameRuntimeNamespace;
        // The definition is looked up while the rule runs, so both name and namespace must be
        // fixed in the constant; any part that comes from the stack is refused, and so is an
        // attribute name.
        if (!name.hasName || !name.hasNamespace || (name.flags & runtimeOrAttribute))
            fail(kIllegalOpcodeMultinameError, std::to_string(op), m_env.multinameText(ops.a));
        VerifierGlobalDefinition definition = m_env.findGlobalDefinition(ops.a);
        // A definition that is not found is no error here: the result is then typed as a plain
        // object. One that is found without a global type is rejected.
        Traits* result = t.objectType;
        if (definition.found) {
            if (!definition.globalType)
                fail(kCorruptAbcError);
            result = definition.globalType;
        }
        m_writer->emitOp1(s, pc, op, ops.a, result);
        s->push(result, true);
        return false;
    }
    case OP_getlex: {
        const VerifierScopeChain* chain = m_env.declaringScope();
        if (s->scopeDepth + (chain ? chain->size : 0) <= 0)
            fail(kFindPropertyWithoutScopeError);
        VerifierMultiname name = requireMultiname(ops.a);
        requireStack(runtimeParts(name), 1);
        // Runtime parts are not allowed, so the instruction can be split into the two steps below:
        // the find pushes the object and the get replaces it with the property. The depth of 1
        // given to emitGetProperty is that object alone.
        if (runtimeParts(name) > 0)
            fail(kIllegalOpcodeMultinameError, std::to_string(op), m_env.multinameText(ops.a));
        emitFindProperty(pc, OP_findpropstrict, ops.a);
        emitGetProperty(pc, ops.a, 1);
        return false;
    }
    case OP_setproperty:
    case OP_initproperty: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = 2 + runtimeParts(name);
        requireStack(n, 0);
        checkRuntimeNameParts(name, n);
        emitSetProperty(pc, op, ops.a);
        return false;
    }
    case OP_getproperty: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = 1 + runtimeParts(name);
        requireStack(n, 1);
        checkRuntimeNameParts(name, n);
        emitGetProperty(pc, ops.a, n);
        return false;
    }
    case OP_deleteproperty: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = 1 + runtimeParts(name);
        requireStack(n, 1);
        checkRuntimeNameParts(name, n);
        nullCheck(topIndex() - n + 1);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(n, t.booleanType, true);
        return false;
    }
    case OP_getslot: {
        requireStack(1, 1);
        Traits* objectType = s->stackTop().traits;
        requireSlotAccess(objectType);
        // Slot operands start at 1, so operand 1 means slot 0. The subtraction is done in 64 bits,
        // so operand 0 becomes -1 instead of wrapping to a huge unsigned number.
        Traits* type = slotType(objectType, int64_t(ops.a) - 1);
        nullCheck(topIndex());
        m_writer->emit(s, pc, op, nullptr);
        // The object's entry is overwritten in place. Replacing the whole entry matters, because
        // the notNull just proven for the object says nothing about the slot's value.
        s->stackTop() = FrameEntry { type, isValueType(type), false };
        return false;
    }
    case OP_setslot: {
        requireStack(2, 0);
        Traits* objectType = s->peek(2).traits;
        requireSlotAccess(objectType);
        Traits* type = slotType(objectType, int64_t(ops.a) - 1);
        // The value on top is converted to the slot's type before the store is emitted; the object
        // below it is only checked for null.
        coerce(topIndex(), type);
        nullCheck(topIndex() - 1);
        m_writer->emit(s, pc, op, nullptr);
        s->pop(2);
        return false;
    }
    case OP_getglobalslot: {
        requireStack(0, 1);
        bool notNull;
        Traits* global = globalScopeType(&notNull);
        requireSlotAccess(global);
        Traits* type = slotType(global, int64_t(ops.a) - 1);
        m_writer->emitOp1(s, pc, op, ops.a - 1, type);
        s->push(type, isValueType(type));
        return false;
    }
    case OP_setglobalslot: {
        const VerifierScopeChain* chain = m_env.declaringScope();
        bool hasOuter = chain && chain->size > 0;
        if (s->scopeDepth <= 0 && !hasOuter)
            fail(kGlobalSlotWithoutScopeError);
        // The global object is the outermost scope: entry 0 of the captured chain if there is one,
        // otherwise the first scope this method pushed. The test above guarantees that one of the
        // two exists.
        Traits* global = hasOuter ? chain->entryType(0) : s->scopeValue(0).traits;
        requireStack(1, 0);
        requireSlotAccess(global);
        Traits* type = slotType(global, int64_t(ops.a) - 1);
        coerce(topIndex(), type);
        m_writer->emitOp1(s, pc, op, ops.a - 1, type);
        s->pop();
        return false;
    }
    default:
        failIllegalOpcode(pc, op);
    }
}

// Calls, construction and new objects.
bool Verifier::applyCallRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_newfunction:
        requireStack(0, 1);
        requireMethodIndex(ops.a);
        m_writer->emitOp1(s, pc, op, ops.a, t.functionType);
        s->push(t.functionType, true);
        return false;
    case OP_call:
        // Function and receiver lie below the arguments, hence the 2. Widening the count first
        // keeps a very large operand from wrapping to a small number; once the check has passed,
        // the narrowing in popPush is harmless.
        requireStack(int64_t(ops.a) + 2, 1);
        m_writer->emitOp1(s, pc, op, ops.a, nullptr);
        s->popPush(static_cast<int32_t>(ops.a) + 2, nullptr, false);
        return false;
    case OP_construct: {
        requireStack(int64_t(ops.a) + 1, 1);
        // The constructor lies below its arguments, so with 2 arguments it is the third entry from
        // the top. If its type is unknown the result is untyped, yet it is still recorded as
        // non-null.
        Traits* ctor = s->peek(static_cast<int32_t>(ops.a) + 1).traits;
        Traits* result = ctor ? m_env.instanceTypeOf(ctor) : nullptr;
        m_writer->emitOp1(s, pc, op, ops.a, nullptr);
        s->popPush(static_cast<int32_t>(ops.a) + 1, result, true);
        return false;
    }
    case OP_callmethod: {
        requireStack(int64_t(ops.b) + 1, 1);
        // Every path through this case ends in a failure. A zero dispatch id, a typed receiver and
        // an untyped receiver differ only in the error that is reported.
        if (ops.a == 0)
            fail(kIllegalDispatchIdError);
        Traits* receiver = s->peek(static_cast<int32_t>(ops.b) + 1).traits;
        if (receiver)
            fail(kIllegalEarlyBindingError, m_env.typeName(receiver));
        fail(kCorruptAbcError);
    }
    case OP_callstatic: {
        // The index and the method environment are tested before the pool method is fetched, since
        // everything below depends on that method and its signature.
        if (ops.a >= m_env.constantCount(VerifierConstantKind::Method) || !m_env.hasMethodEnvironment(ops.a))
            fail(kCorruptAbcError);
        requireMethodIndex(ops.a);
        requireStack(int64_t(ops.b) + 1, 1);
        MethodInfo* callee = m_env.poolMethod(ops.a);
        const VerifierSignature& calleeSignature = m_env.signatureOf(callee);
        // The first parameter type stands for the receiver. A signature without it cannot be
        // called this way, because the receiver would have no declared type.
        if (!calleeSignature.paramTypes || !calleeSignature.paramTypes[0])
            fail(kUnboundFunctionCallError, m_env.nameOf(callee), m_env.methodName());
        // With 2 arguments and the top at 9, the receiver is at 7.
        nullCheck(topIndex() - static_cast<int32_t>(ops.b));
        coerceCallArguments(callee, ops.b);
        Traits* result = calleeSignature.returnType;
        m_writer->emitOp2(s, pc, op, ops.a, ops.b, result);
        s->popPush(static_cast<int32_t>(ops.b) + 1, result, isValueType(result));
        return false;
    }
    case OP_callsuper:
    case OP_callsupervoid: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = static_cast<int32_t>(ops.b) + 1 + runtimeParts(name);
        requireStack(n, 1);
        if (name.flags & kMultinameAttribute)
            fail(kIllegalOpcodeMultinameError, m_env.multinameText(ops.a));
        checkRuntimeNameParts(name, n);
        int32_t receiver = topIndex() - n + 1;
        Traits* base = superType(receiver);
        VerifierBinding binding = m_env.binding(base, ops.a);
        // The result stays untyped unless the name is bound to a method of the base type; only
        // then does a declared return type exist to be used.
        Traits* result = nullptr;
        if (binding.kind == kBindMethod) {
            MethodInfo* method = m_env.methodAt(base, binding.index);
            if (!method)
                fail(kCorruptAbcError);
            result = m_env.signatureOf(method).returnType;
        }
        nullCheck(receiver);
        m_writer->emitOp2(s, pc, op, ops.a, ops.b, base);
        s->pop(n);
        // Both opcodes pop the same n entries, but only callsuper leaves a result. The void form
        // discards it, so the stack ends one entry lower.
        if (op == OP_callsuper)
            pushValue(result);
        return false;
    }
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = static_cast<int32_t>(ops.b) + 1 + runtimeParts(name);
        requireStack(n, 1);
        checkAttributeName(name, ops.a);
        checkRuntimeNameParts(name, n);
        emitCallProperty(pc, op, ops.a, ops.b);
        return false;
    }
    case OP_constructsuper: {
        requireStack(int64_t(ops.a) + 1, 0);
        int32_t receiver = topIndex() - static_cast<int32_t>(ops.a);
        Traits* base = superType(receiver);
        // Arguments are converted only when the base type has an initializer whose signature
        // describes them; otherwise they stay as they are. This happens before the emit so that
        // the writer sees the converted types.
        if (MethodInfo* initializer = m_env.initializerOf(base))
            coerceCallArguments(initializer, ops.a);
        nullCheck(receiver);
        m_writer->emitOp2(s, pc, op, 0, ops.a, base);
        s->pop(static_cast<int32_t>(ops.a) + 1);
        return false;
    }
    case OP_constructprop: {
        VerifierMultiname name = requireMultiname(ops.a);
        int32_t n = static_cast<int32_t>(ops.b) + 1 + runtimeParts(name);
        requireStack(n, 1);
        checkAttributeName(name, ops.a);
        checkRuntimeNameParts(name, n);
        int32_t receiver = topIndex() - n + 1;
        Traits* receiverType = s->value(receiver).traits;
        // When the receiver's type is known, the binding gives the type of the property, which is
        // the class object being constructed. instanceTypeOf below turns it into the type of the
        // new instance. An untyped receiver leaves both unknown.
        Traits* staticType = receiverType ? bindingType(receiverType, m_env.binding(receiverType, ops.a)) : nullptr;
        nullCheck(receiver);
        m_writer->emitOp2(s, pc, op, ops.a, ops.b, staticType);
        Traits* result = staticType ? m_env.instanceTypeOf(staticType) : nullptr;
        // Unlike construct, the result counts as non-null only when its type is known.
        s->popPush(n, result, result != nullptr);
        return false;
    }
    case OP_applytype:
        requireStack(int64_t(ops.a) + 1, 1);
        m_writer->emit(s, pc, op, nullptr);
        // The parameterized type is pushed untyped but non-null, and the base type and its
        // parameters are all consumed.
        s->popPush(static_cast<int32_t>(ops.a) + 1, nullptr, true);
        return false;
    case OP_newobject: {
        requireStack(2 * int64_t(ops.a), 1);
        // Names and values alternate, with the last value on top. For i = 1 the name is at top -
        // 1, for i = 2 at top - 3. Only names are checked; values may have any type. With a count
        // of 0 the loop does not run and an empty object is pushed.
        for (int32_t i = 1; i <= static_cast<int32_t>(ops.a); ++i)
            requireExactType(topIndex() - 2 * i + 1, t.stringType);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(2 * static_cast<int32_t>(ops.a), t.objectType, true);
        return false;
    }
    case OP_newarray:
        requireStack(ops.a, 1);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(static_cast<int32_t>(ops.a), t.arrayType, true);
        return false;
    case OP_newactivation: {
        requireStack(0, 1);
        // An activation object exists only for methods whose flags ask for one, so the flag is
        // tested before the activation type is requested.
        if (!(m_env.methodFlags() & kMethodNeedsActivation))
            fail(kNewActivationWithoutFlagError);
        Traits* activation = m_env.activationTraits();
        m_writer->emit(s, pc, op, activation);
        s->push(activation, true);
        return false;
    }
    case OP_newclass: {
        requireStack(1, 1);
        uint32_t count = m_env.constantCount(VerifierConstantKind::Class);
        if (ops.a >= count)
            fail(kClassInfoExceedsCountError, std::to_string(ops.a), std::to_string(count));
        Traits* staticType = m_env.classStaticType(ops.a);
        // The entry on top is the base class. It is converted to a class before the emit and then
        // overwritten by the static type of the new class, so the stack height does not change.
        coerce(topIndex(), t.classType);
        m_writer->emitOp1(s, pc, op, ops.a, staticType);
        s->stackTop() = FrameEntry { staticType, true, false };
        return false;
    }
    case OP_newcatch: {
        requireStack(0, 1);
        // The operand selects one of the method's exception handlers, and the scope type recorded
        // there becomes the type of the catch object. A method without handlers has no valid
        // index.
        if (!m_handlers || ops.a >= static_cast<uint32_t>(m_handlerCount))
            fail(kCorruptAbcError);
        Traits* scopeType = m_handlers[ops.a].scopeType;
        m_writer->emit(s, pc, op, scopeType);
        s->push(scopeType, true);
        return false;
    }
    default:
        failIllegalOpcode(pc, op);
    }
}

// Conversions, coercions and type tests.
bool Verifier::applyTypeRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_convert_s:
    case OP_esc_xelem:
    case OP_esc_xattr:
    case OP_typeof:
        requireStack(1, 1);
        m_writer->emit(s, pc, op, nullptr);
        // These conversions produce a real string even from null or undefined, so the entry
        // becomes non-null. coerce_s below makes no such promise.
        s->stackTop() = FrameEntry { t.stringType, true, false };
        return false;
    case OP_convert_i:
    case OP_coerce_i:
    case OP_convert_u:
    case OP_coerce_u:
    case OP_convert_d:
    case OP_coerce_d:
    case OP_convert_b:
    case OP_coerce_b:
    case OP_coerce_s:
    case OP_coerce_o: {
        requireStack(1, 1);
        Traits* type = (op == OP_convert_i || op == OP_coerce_i) ? t.intType
            : (op == OP_convert_u || op == OP_coerce_u)          ? t.uintType
            : (op == OP_convert_d || op == OP_coerce_d)          ? t.numberType
            : (op == OP_convert_b || op == OP_coerce_b)          ? t.booleanType
            : op == OP_coerce_s                                  ? t.stringType
                                                                 : t.objectType;
        m_writer->emit(s, pc, op, type);
        // Only the type is replaced. The nullness known before is kept, so coercing a possibly
        // null value to a string or object leaves it possibly null.
        s->stackTop().traits = type;
        return false;
    }
    case OP_convert_o:
    case OP_checkfilter:
        requireStack(1, 1);
        // The value passes through unchanged; the lasting effect on the frame is that it is now
        // known to be non-null.
        nullCheck(topIndex());
        m_writer->emit(s, pc, op, nullptr);
        return false;
    case OP_coerce: {
        requireStack(1, 1);
        Traits* type = resolveTypeName(ops.a);
        m_writer->emit(s, pc, op, type);
        s->stackTop().traits = type;
        return false;
    }
    case OP_coerce_a:
        requireStack(1, 1);
        m_writer->emit(s, pc, op, nullptr);
        s->stackTop().traits = nullptr;
        return false;
    case OP_astype: {
        requireStack(1, 1);
        Traits* type = resolveTypeName(ops.a);
        Traits* actual = s->stackTop().traits;
        // The test can be dropped when the static type already guarantees its outcome: either the
        // types are the same or the actual one is a subtype. Machine types are kept out of the
        // subtype case because their values are represented differently from object references.
        bool already = actual == type
            || (actual && type && !isMachineType(actual) && !isMachineType(type) && m_env.isSubtypeOf(actual, type));
        // Nothing is emitted and the entry stays as it is, which keeps the more precise subtype
        // and any proven notNull.
        if (already)
            return false;
        m_writer->emit(s, pc, op, type);
        // A failed test gives null, so the result is never marked non-null. A machine type such as
        // int cannot hold null, so the result is then typed as an object.
        s->stackTop() = FrameEntry { isMachineType(type) ? t.objectType : type, false, false };
        return false;
    }
    case OP_astypelate: {
        requireStack(2, 1);
        Traits* classType = s->stackTop().traits;
        // The type to test against is itself a value on the stack. If its static type is known,
        // its instance type becomes the type of the result; otherwise the result is untyped.
        Traits* result = classType ? m_env.instanceTypeOf(classType) : nullptr;
        if (isMachineType(result))
            result = t.objectType;
        m_writer->emit(s, pc, op, result);
        s->popPush(2, result, false);
        return false;
    }
    case OP_istype: {
        requireStack(1, 1);
        Traits* type = resolveTypeName(ops.a);
        m_writer->emit(s, pc, op, type);
        s->stackTop() = FrameEntry { t.booleanType, true, false };
        return false;
    }
    case OP_in:
        requireStack(2, 1);
        // Only the object on top is checked for null. The name below it may be anything.
        nullCheck(topIndex());
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(2, t.booleanType, true);
        return false;
    default:
        failIllegalOpcode(pc, op);
    }
}

// Operators and comparisons.
bool Verifier::applyArithmeticRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_negate:
    case OP_increment:
    case OP_decrement:
        requireStack(1, 1);
        coerce(topIndex(), t.numberType);
        m_writer->emit(s, pc, op, t.numberType);
        return false;
    case OP_not:
        requireStack(1, 1);
        coerce(topIndex(), t.booleanType);
        m_writer->emit(s, pc, op, t.booleanType);
        // Coercing changes only the type, so the entry is rewritten here to record that a boolean
        // is never null.
        s->stackTop() = FrameEntry { t.booleanType, true, false };
        return false;
    case OP_bitnot:
    case OP_increment_i:
    case OP_decrement_i:
    case OP_negate_i:
        requireStack(1, 1);
        coerce(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        return false;
    case OP_add: {
        requireStack(2, 1);
        const FrameEntry& a = s->peek(2);
        const FrameEntry& b = s->peek(1);
        Traits* result = t.objectType;
        // One operand that is certainly a string is enough to make the addition a concatenation.
        // The notNull test is needed because a null typed as string is not a string at run time:
        // null + 1 is a numeric addition.
        if ((a.traits == t.stringType && a.notNull) || (b.traits == t.stringType && b.notNull))
            result = t.stringType;
        else if (isNumericType(a.traits) && isNumericType(b.traits))
            result = t.numberType;
        m_writer->emit(s, pc, op, result);
        s->popPush(2, result, true);
        return false;
    }
    case OP_subtract:
    case OP_multiply:
    case OP_divide:
    case OP_modulo:
        requireStack(2, 1);
        // The lower operand is converted first, then the one on top, which keeps the conversions
        // in the order in which the operands were pushed.
        coerce(topIndex() - 1, t.numberType);
        coerce(topIndex(), t.numberType);
        m_writer->emit(s, pc, op, t.numberType);
        s->popPush(2, t.numberType, true);
        return false;
    case OP_lshift:
    case OP_rshift:
    case OP_bitand:
    case OP_bitor:
    case OP_bitxor:
    case OP_add_i:
    case OP_subtract_i:
    case OP_multiply_i:
    case OP_urshift: {
        requireStack(2, 1);
        coerce(topIndex() - 1, t.intType);
        coerce(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        // All these operators take int operands, but an unsigned shift yields a uint: -1 >>> 0 is
        // 4294967295, which an int cannot hold.
        Traits* result = op == OP_urshift ? t.uintType : t.intType;
        s->popPush(2, result, true);
        return false;
    }
    case OP_equals:
    case OP_strictequals:
    case OP_instanceof:
    case OP_istypelate:
        requireStack(2, 1);
        m_writer->emit(s, pc, op, nullptr);
        s->popPush(2, t.booleanType, true);
        return false;
    case OP_lessthan:
    case OP_lessequals:
    case OP_greaterthan:
    case OP_greaterequals: {
        requireStack(2, 1);
        Traits* a = s->peek(2).traits;
        Traits* b = s->peek(1).traits;
        // When exactly one side is known to be numeric, the comparison is numeric, so the other
        // side is converted to a number. Two strings must not be converted, since they compare as
        // text, and with an unknown type the choice is left to run time.
        if (a && b && isNumericType(a) != isNumericType(b))
            coerce(isNumericType(a) ? topIndex() : topIndex() - 1, t.numberType);
        m_writer->emit(s, pc, op, t.booleanType);
        s->popPush(2, t.booleanType, true);
        return false;
    }
    default:
        failIllegalOpcode(pc, op);
    }
}

// Domain memory loads, stores and sign extensions.
bool Verifier::applyMemoryRule(const uint8_t* pc, uint8_t op, const Operands& ops)
{
    FrameState* s = m_state;
    const VerifierBuiltinTypes& t = m_types;
    switch (op) {
    case OP_li8:
    case OP_li16:
        // Looks ahead one byte for a matching sign extension, and only after making sure that the
        // code does not end here. If li8 is followed by sxi8, the load is written as the
        // sign-extending lix8; li16 pairs with sxi16 in the same way. Any other successor falls
        // through to the plain load.
        if (ops.next < m_codeEnd && *ops.next == (op == OP_li8 ? OP_sxi8 : OP_sxi16)) {
            requireStack(1, 1);
            coerce(topIndex(), t.intType);
            m_writer->emit(s, pc, op == OP_li8 ? OP_lix8 : OP_lix16, nullptr);
            s->stackTop() = FrameEntry { t.intType, true, false };
            return false;
        }
        [[fallthrough]];
    case OP_li32:
    case OP_lf32:
    case OP_lf64: {
        requireStack(1, 1);
        // The address is converted to an int and then replaced by the loaded value. Integer loads
        // give an int and the float loads a number, both non-null.
        coerce(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        Traits* type = (op == OP_lf32 || op == OP_lf64) ? t.numberType : t.intType;
        s->stackTop() = FrameEntry { type, true, false };
        return false;
    }
    case OP_si8:
    case OP_si16:
    case OP_si32:
    case OP_sf32:
    case OP_sf64:
        requireStack(2, 0);
        // The address is on top and the value below it. The value is converted to a number for the
        // float stores and to an int for the others, while the address is an int in all of them.
        coerce(topIndex() - 1, (op == OP_sf32 || op == OP_sf64) ? t.numberType : t.intType);
        coerce(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        s->pop(2);
        return false;
    case OP_sxi1:
    case OP_sxi8:
    case OP_sxi16:
        requireStack(1, 1);
        // Sign extension works on an int and yields an int, so the entry is rewritten mainly to
        // record that it cannot be null.
        coerce(topIndex(), t.intType);
        m_writer->emit(s, pc, op, nullptr);
        s->stackTop() = FrameEntry { t.intType, true, false };
        return false;
    default:
        failIllegalOpcode(pc, op);
    }
}

} // namespace pondrak
