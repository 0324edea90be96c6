/*
 * Checks a method body by abstract interpretation and drives a code writer with the result. A
 * first pass walks blocks from a worklist, merging the frame state of each incoming edge into the
 * target block until no state changes. A second pass walks the recorded blocks in address order
 * with those settled states and feeds the real writer through a ScopeChainWriter. The header must
 * be read before the handler table, which starts where the code ends, and the block map filled by
 * the first pass is what the second relies on. Errors leave through fail or directly through the
 * environment's thrower.
 */
#include "vm/exec/verifier/Verifier.h"

#include "vm/core/BlockNumbers.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/verifier/ScopeChainWriter.h"

#include <algorithm>
#include <cstdlib>

namespace pondrak {

namespace {

// Exclusive bound: the largest value accepted is 2^30 - 1.
constexpr uint32_t kMaxU30 = 1u << 30;
constexpr int32_t kMaxFrameSize = 1 << 27;

} // namespace

BlockStateMap::BlockStateMap()
{
    m_addresses.reserve(64);
    m_states.reserve(64);
}

// The map owns the states inserted into it; the worklist merely links the same objects through
// their next fields.
BlockStateMap::~BlockStateMap()
{
    for (FrameState* state : m_states)
        delete state;
}

int32_t BlockStateMap::find(const uint8_t* pc, bool* found) const
{
    // Without a match the index is where pc would have to be inserted. For addresses 4, 9, 15, pc
    // 9 gives 1 and found, while pc 10 gives 2 and not found.
    auto it = std::lower_bound(m_addresses.begin(), m_addresses.end(), pc);
    *found = it != m_addresses.end() && *it == pc;
    return static_cast<int32_t>(it - m_addresses.begin());
}

FrameState* BlockStateMap::at(const uint8_t* pc) const
{
    bool found;
    int32_t i = find(pc, &found);
    return found ? m_states[i] : nullptr;
}

void BlockStateMap::insert(const uint8_t* pc, FrameState* state)
{
    // Addresses that arrive in ascending order are appended without a search. Both vectors must
    // change together, since an index found in one is used in the other. The caller checks that pc
    // is not present yet; a duplicate would not be caught here.
    if (m_addresses.empty() || pc > m_addresses.back()) {
        m_addresses.push_back(pc);
        m_states.push_back(state);
        return;
    }
    bool found;
    int32_t i = find(pc, &found);
    m_addresses.insert(m_addresses.begin() + i, pc);
    m_states.insert(m_states.begin() + i, state);
}

Verifier::Verifier(VerifierEnvironment& environment, bool secondTry)
    : m_env(environment)
    , m_types(environment.builtinTypes())
    , m_signature(environment.signature())
    , m_verbose(secondTry || environment.isVerbose())
    , m_secondTry(secondTry)
{
}

Verifier::~Verifier()
{
    delete m_state;
    delete m_blockStates;
}

bool Verifier::hasBlockAt(const uint8_t* pc) const
{
    return m_blockStates && m_blockStates->at(pc);
}

FrameState* Verifier::blockStateAt(const uint8_t* pc) const
{
    return m_blockStates ? m_blockStates->at(pc) : nullptr;
}

// Runs a second verifier over the same environment with tracing forced on and its output thrown
// away. Being a second try, it does not start another diagnostic run when it fails in turn. The
// try range is copied because readHandlerTable derives it from stored handlers only while it is
// unset.
void Verifier::runDiagnostic(void* failedVerifier)
{
    Verifier* failed = static_cast<Verifier*>(failedVerifier);
    Verifier diagnostic(failed->m_env, true);
    diagnostic.m_tryStart = failed->m_tryStart;
    diagnostic.m_tryEnd = failed->m_tryEnd;
    NullCodeWriter writer;
    diagnostic.verify(&writer);
}

void Verifier::fail(int32_t number, const std::string& a1, const std::string& a2, const std::string& a3)
{
    // Verify again with the trace on, so that the verbose output shows how the body got here.
    if (!m_secondTry && !m_verbose && m_env.diagnosticTraceAvailable())
        m_env.runSwallowingErrors(&Verifier::runDiagnostic, this);
    m_env.throwVerifyError(number, a1, a2, a3);
    // The environment's thrower never returns; a broken one must not let verification go on.
    std::abort();
}

uint32_t Verifier::readU30(const uint8_t*& p, const uint8_t* end)
{
    uint32_t result = 0;
    if (!readBoundedU30(p, end, result))
        fail(kCorruptAbcError);
    return result;
}

const uint8_t* Verifier::readBodyHeader(const uint8_t* p)
{
    const uint8_t* end = m_env.blockEnd();
    // Maximum stack, local count, initial and maximum scope depth: the signature holds them.
    for (int i = 0; i < 4; ++i)
        readU30(p, end);
    uint32_t length = readU30(p, end);
    // The length is compared with the bytes left before it is added to p, so m_codeEnd cannot pass
    // the end of the block.
    if (length >= kMaxU30 || length > static_cast<uint64_t>(end - p))
        fail(kCorruptAbcError);
    m_codeStart = p;
    m_codeLength = static_cast<int32_t>(length);
    m_codeEnd = p + length;
    return m_codeEnd;
}

bool frameFiguresFit(int64_t maxStack, int64_t localCount, int64_t scopeDepth)
{
    // The sum is taken in 64 bits because three figures just below 2^30 would overflow 32. Two
    // figures of 2^26 and a zero add up to 2^27 and are already refused.
    auto isU30 = [](int64_t figure) { return figure >= 0 && figure < int64_t(kMaxU30); };
    return isU30(maxStack) && isU30(localCount) && isU30(scopeDepth)
        && maxStack + localCount + scopeDepth < kMaxFrameSize;
}

void Verifier::checkFrameLimits()
{
    const VerifierSignature& s = m_signature;
    // Thrown without the diagnostic re-run: a frame this large is never traced.
    if (!frameFiguresFit(s.maxStack, s.localCount, s.maxScopeDepth))
        m_env.throwVerifyError(kCorruptAbcError);
}

void Verifier::readHandlerTable()
{
    int32_t stored = 0;
    const VerifierHandler* existing = m_env.storedHandlers(&stored);
    // Handlers kept by an earlier verification are reused without parsing. The try range is the
    // hull of all handler ranges, a quick test that followExceptionEdges refines per handler.
    if (existing) {
        m_handlers = existing;
        m_handlerCount = stored;
        if (!m_tryStart || !m_tryEnd) {
            for (int32_t i = 0; i < stored; ++i) {
                const uint8_t* from = m_codeStart + existing[i].from;
                const uint8_t* to = m_codeStart + existing[i].to;
                if (!m_tryStart || from < m_tryStart)
                    m_tryStart = from;
                if (!m_tryEnd || to > m_tryEnd)
                    m_tryEnd = to;
            }
        }
        return;
    }
    const uint8_t* p = m_codeEnd;
    const uint8_t* end = m_env.blockEnd();
    auto readNumber = [&]() {
        uint32_t value = readU30(p, end);
        if (value >= kMaxU30)
            fail(kCorruptAbcError);
        return value;
    };
    uint32_t count = readNumber();
    m_readHandlers.clear();
    for (uint32_t i = 0; i < count; ++i) {
        VerifierHandler handler {};
        int32_t from = static_cast<int32_t>(readNumber());
        int32_t to = static_cast<int32_t>(readNumber());
        int32_t target = static_cast<int32_t>(readNumber());
        uint32_t typeIndex = readNumber();
        // Type index 0 leaves the catch type null, which commonType treats as the untyped value
        // that absorbs any other.
        handler.catchType = typeIndex ? resolveTypeName(typeIndex) : nullptr;
        uint32_t nameIndex = 0;
        // Legacy records have no name field, so reading one would shift every field after it.
        if (!m_env.hasLegacyHandlerRecords()) {
            nameIndex = readNumber();
            if (nameIndex) {
                VerifierMultiname name = requireMultiname(nameIndex);
                // A catch variable needs a name and namespace known from the constant alone; parts
                // supplied at run time are refused.
                constexpr uint32_t runtimeOrAttribute
                    = kMultinameAttribute | kMultinameRuntimeName | kMultinameRuntimeNamespace;
                if (!name.hasName || !name.hasNamespace || (name.flags & runtimeOrAttribute))
                    fail(kCorruptAbcError);
            }
        }
        if (m_verbose) {
            m_env.trace("            exception[" + std::to_string(i) + "] from=" + std::to_string(from)
                + " to=" + std::to_string(to) + " target=" + std::to_string(target)
                + " type=" + m_env.typeName(handler.catchType)
                + " name=" + (nameIndex ? m_env.multinameText(nameIndex) : std::string("(none)")) + "\n");
        }
        // The order must be from <= to <= target < code length. In 20 bytes of code, 2, 10, 10
        // passes and target 20 fails. An empty range with from equal to to is accepted and covers
        // no instruction.
        if (from < 0 || from > to || to > target || target >= m_codeLength)
            fail(kIllegalHandlerRangeError);
        if (!m_tryStart || m_codeStart + from < m_tryStart)
            m_tryStart = m_codeStart + from;
        if (!m_tryEnd || m_codeStart + to > m_tryEnd)
            m_tryEnd = m_codeStart + to;
        handler.from = from;
        handler.to = to;
        handler.target = target;
        handler.scopeType = nameIndex ? m_env.catchScopeType(nameIndex) : m_types.objectType;
        m_readHandlers.push_back(handler);
    }
    // The table is read back from the environment, so m_handlers refers to the stored records and
    // not to this local buffer.
    m_env.storeHandlers(count ? m_readHandlers.data() : nullptr, static_cast<int32_t>(count));
    m_handlers = m_env.storedHandlers(&m_handlerCount);
}

// The caller owns the returned state, either as m_state or by inserting it into the block map.
FrameState* Verifier::newState()
{
    auto* state
        = new FrameState(m_env.method(), m_signature.localCount, m_signature.maxScopeDepth, m_signature.maxStack);
    if (!state->values) {
        // A frame that memory cannot hold is refused like any other impossible figure.
        delete state;
        fail(kCorruptAbcError);
    }
    return state;
}

void Verifier::buildEntryState()
{
    const VerifierSignature& s = m_signature;
    // Register 0 precedes the parameters, so two parameters need at least three locals.
    if (s.paramCount >= s.localCount)
        fail(kCorruptAbcError);
    // An initializer of the declaring traits may be verified without a declaring scope chain;
    // other methods are refused.
    if (!m_env.isInitializerOfDeclaringTraits() && !m_env.declaringScope())
        fail(kUnknownScopeError, m_env.methodName());
    delete m_state;
    // Cleared before the allocation, because newState may fail and the destructor would then
    // delete the old state again.
    m_state = nullptr;
    m_state = newState();
    m_state->pc = m_codeStart;
    for (int32_t i = 0; i <= s.paramCount; ++i)
        m_state->setType(i, s.paramTypes[i], i == 0);
    if (m_env.methodFlags() & (kMethodNeedsArguments | kMethodNeedsRest)) {
        // The arguments or rest array takes the register after the last parameter: with two
        // parameters it is register 3, which needs four locals.
        requireRegister(int64_t(s.paramCount) + 1);
        m_state->setType(s.paramCount + 1, m_types.arrayType, true);
    }
}

void Verifier::requireStack(int64_t pop, int64_t push)
{
    // The pop is checked first, so the depth computed next cannot go below zero. With a depth and
    // maximum of 2, popping 2 and pushing 1 passes, while pushing 1 alone overflows.
    if (m_state->stackDepth < pop)
        fail(kStackUnderflowError);
    if (m_state->stackDepth - pop + push > m_signature.maxStack)
        fail(kStackOverflowError);
}

void Verifier::requireRegister(int64_t reg)
{
    if (reg < 0 || reg >= m_signature.localCount)
        fail(kInvalidRegisterError, std::to_string(reg));
}

void Verifier::loadBlock(FrameState* blockState)
{
    // The block is walked on a copy, so its recorded entry state stays intact for later merges.
    m_state->copyFrom(*blockState);
    m_state->pc = blockState->pc;
    if (m_verbose)
        traceState(blockLabel(blockState->pc), m_state);
    m_writer->beginBlock(m_state);
}

void Verifier::verify(CodeWriter* writer)
{
    if (!m_env.bodyStart())
        fail(kNotImplementedError, m_env.methodName());
    if (!m_env.declaringTraitsKnown())
        fail(kUnreferencedMethodError);

    // Type-check pass: every block's state settles, with no writer but the null one.
    bool verbose = m_verbose;
    if (m_verbose)
        m_env.trace("\ntypecheck " + m_env.methodName() + "\n");
    // Silences the first pass when only the emit pass is to be traced; the saved setting returns
    // before the second pass.
    if (m_verbose && !m_secondTry && m_env.traceEmitPassOnly())
        m_verbose = false;
    NullCodeWriter nullWriter;
    m_writer = &nullWriter;
    m_emitPass = false;
    readBodyHeader(m_env.bodyStart());
    checkFrameLimits();
    readHandlerTable();
    buildEntryState();
    if (m_verbose) {
        traceScopeChain("outer-scope", m_env.declaringScope());
        traceState("", m_state);
    }
    m_writer->beginMethod(m_state, m_codeStart, this);
    // A leading label can be the target of a backward branch, so it must be recorded as a block.
    // Giving the address before it as the source makes this a forward edge. Empty code takes the
    // other path and fails there.
    if (m_codeLength > 0 && m_codeStart[0] == OP_label)
        noteBranchTarget(m_codeStart - 1, m_codeStart, false);
    else
        verifyBlock(m_codeStart);
    while (m_worklist) {
        FrameState* blockState = m_worklist;
        m_worklist = blockState->next;
        blockState->next = nullptr;
        // The mark is dropped before the walk, so a loop that changes its own entry state can
        // queue the block again. The loop ends because merging moves types toward a common base or
        // untyped and non-null toward nullable, and not back.
        blockState->queued = false;
        loadBlock(blockState);
        verifyBlock(blockState->pc);
    }
    m_writer->endMethod(m_state);

    // Emit pass: each block once, in address order, with the state the first pass reached.
    m_verbose = verbose;
    // Scope chains are built in this pass alone, when the scope types they record have settled.
    ScopeChainWriter scopeWriter(writer, m_env, m_verbose);
    m_writer = &scopeWriter;
    m_emitPass = true;
    if (m_verbose)
        m_env.trace("\nverify " + m_env.methodName() + "\n");
    readBodyHeader(m_env.bodyStart());
    checkFrameLimits();
    buildEntryState();
    m_writer->beginMethod(m_state, m_codeStart, this);
    const uint8_t* stopped = m_codeStart;
    // When the code start is itself a recorded block, the loop below covers it, and walking it
    // here too would emit it twice.
    if (!hasBlockAt(m_codeStart))
        stopped = verifyBlock(m_codeStart);
    for (int32_t i = 0; i < blockCount(); ++i) {
        FrameState* blockState = m_blockStates->stateAt(i);
        loadBlock(blockState);
        // A walk stops at any recorded block it reaches, so a block below the stopping point lies
        // inside an instruction. If an instruction spans 4 to 7 and a branch targets 6, the walk
        // before it stops no earlier than 8 and the block at 6 is refused.
        if (blockState->pc < stopped)
            fail(kInvalidBranchTargetError);
        stopped = verifyBlock(blockState->pc);
    }
    m_state->pc = m_codeEnd;
    m_writer->endMethod(m_state);
    // The scope writer is local to this call, so the pointer must not outlive it.
    m_writer = nullptr;
}

void Verifier::followExceptionEdges(const uint8_t* pc)
{
    FrameState* s = m_state;
    int32_t scopeDepth = s->scopeDepth;
    int32_t stackDepth = s->stackDepth;
    FrameEntry first {};
    bool firstSaved = false;
    int32_t offset = static_cast<int32_t>(pc - m_codeStart);
    for (int32_t i = 0; i < m_handlerCount; ++i) {
        const VerifierHandler& handler = m_handlers[i];
        // Ranges are half open: an instruction at offset to is no longer covered.
        if (offset < handler.from || offset >= handler.to)
            continue;
        // A handler starts with empty scope and operand stacks holding just the exception. The
        // current state is reshaped to look like that, merged into the handler's block, and then
        // restored.
        s->scopeDepth = 0;
        s->stackDepth = 0;
        requireStack(0, 1);
        // The push overwrites the bottom stack slot, so its content is saved once and put back
        // after each handler. It is read after requireStack, since a method with a maximum stack
        // of 0 has no such slot.
        if (!firstSaved) {
            first = s->stackValue(0);
            firstSaved = true;
        }
        s->push(handler.catchType, isValueType(handler.catchType));
        noteBranchTarget(pc, m_codeStart + handler.target, true);
        s->scopeDepth = scopeDepth;
        s->stackDepth = stackDepth;
        s->stackValue(0) = first;
        m_handlersReachable = true;
    }
}

Verifier::Operands Verifier::readOperands(const uint8_t* pc, uint8_t opcode)
{
    Operands ops {};
    const uint8_t* p = pc + 1;
    auto need = [&](int64_t bytes) {
        if (bytes > m_codeEnd - p)
            fail(kLastInstructionExceedsCodeError);
    };
    auto u30 = [&]() {
        // An operand that runs past the code makes the instruction exceed it.
        uint32_t result = 0;
        if (!readBoundedU30(p, m_codeEnd, result))
            fail(kLastInstructionExceedsCodeError);
        return result;
    };
    auto s24 = [&]() {
        need(3);
        // The top byte carries the sign: FE FF FF gives 65534 - 65536 = -2.
        int32_t value = p[0] | (p[1] << 8) | (static_cast<int8_t>(p[2]) * 65536);
        p += 3;
        return value;
    };
    if (opcode >= OP_ifnlt && opcode <= OP_ifstrictne) {
        ops.offset = s24();
    } else if (opcode == OP_lookupswitch) {
        ops.offset = s24();
        ops.a = u30();
    } else if (opcode == OP_pushbyte) {
        need(1);
        // Sign-extended, so FF is -1, while the scope index below stays unsigned and FF is 255.
        ops.offset = static_cast<int8_t>(*p++);
    } else if (opcode == OP_getscopeobject) {
        need(1);
        ops.offset = *p++;
        ops.a = static_cast<uint32_t>(ops.offset);
    } else if (opcode == OP_debug) {
        need(1);
        ops.offset = *p++; // kind
        ops.a = u30();
        need(1);
        ops.b = *p++; // register
        // Read to move past it; the value is not kept.
        u30(); // extra
    } else {
        int count = opcodeInfo[opcode].operandCount;
        if (count >= 1)
            ops.a = u30();
        if (count >= 2)
            ops.b = u30();
    }
    // The operand of pushshort may be a negative number written with its high bits set, which
    // would exceed the bound.
    if (opcode != OP_pushshort && (ops.a >= kMaxU30 || ops.b >= kMaxU30))
        fail(kCorruptAbcError);
    ops.next = p;
    return ops;
}

const uint8_t* Verifier::verifyBlock(const uint8_t* start)
{
    // Taken before the flag is cleared. In a loop header the first instruction follows its
    // exception edges even if it cannot throw.
    bool loopHeader = m_state->backwardTarget;
    m_state->backwardTarget = false;
    m_state->exceptionTarget = false;
    if (start >= m_codeEnd)
        fail(kCodeFallsOffEndError);
    const uint8_t* pc = start;
    while (true) {
        uint8_t opcode = *pc;
        m_writer->beforeInstruction(m_state, pc);
        if (isIllegalInputOpcode(opcode))
            fail(kIllegalOpcodeError, m_env.methodName(), std::to_string(opcode), std::to_string(pc - m_codeStart));
        m_state->pc = pc;
        // Falling into a label or a recorded block ends this one with a forward edge. A label
        // splits the code even before any branch to it is seen, since a later backward branch will
        // need a state there. The start is exempt, or the block would stop at once.
        if (pc != start && (opcode == OP_label || hasBlockAt(pc))) {
            noteBranchTarget(pc - 1, pc, false);
            return pc;
        }
        // The edges are followed before the rule is applied, so a handler sees the state from
        // before the instruction.
        if (pc >= m_tryStart && pc < m_tryEnd && m_handlerCount > 0
            && (opcodeInfo[opcode].canThrow || (loopHeader && pc == start)))
            followExceptionEdges(pc);
        Operands ops = readOperands(pc, opcode);
        if (m_verbose)
            traceInstruction(pc, opcode, ops);
        bool endsBlock = applyRule(pc, opcode, ops);
        m_writer->instructionDone(m_state, pc, opcode);
        if (m_verbose)
            traceState("", m_state);
        if (endsBlock)
            return ops.next;
        pc = ops.next;
        if (pc >= m_codeEnd)
            fail(kCodeFallsOffEndError);
    }
}

void Verifier::noteBranchTarget(const uint8_t* from, const uint8_t* to, bool exceptionEdge)
{
    // The states are settled by now, and changing them while blocks are being emitted would
    // contradict code already written.
    if (m_emitPass)
        return;
    if (to < m_codeStart || to >= m_codeEnd)
        fail(kInvalidBranchTargetError);
    bool forward = to > from;
    FrameState* target = blockStateAt(to);
    // A backward branch to an address without a state is accepted only at a label.
    if (!forward && !target && *to != OP_label)
        fail(kInvalidBranchTargetError);
    bool changed = false;
    if (target) {
        changed = mergeInto(target);
    } else {
        if (forward && m_blockStates && m_blockStates->count() > 0) {
            // A block between the branch and its new target was verified with a state that
            // did not yet know of this path's successors: walk it again.
            bool found;
            int32_t i = m_blockStates->find(to, &found);
            if (i > 0) {
                FrameState* below = m_blockStates->stateAt(i - 1);
                // With a block at 10, a branch from 5 to 30 creates a block inside code that the
                // walk from 10 may have passed. Queued again at the head, the block at 10 runs
                // before the one at 30, stops there and merges its state.
                if (below->pc > from && !below->queued) {
                    if (m_verbose)
                        m_env.trace("RE-QUEUE " + blockLabel(below->pc) + "\n");
                    below->queued = true;
                    below->next = m_worklist;
                    m_worklist = below;
                }
            }
        }
        if (!m_blockStates)
            m_blockStates = new BlockStateMap();
        target = newState();
        target->copyFrom(*m_state);
        target->pc = to;
        target->queued = false;
        target->next = nullptr;
        m_blockStates->insert(to, target);
        changed = true;
        if (m_verbose)
            traceState("MERGE FIRST " + blockLabel(to), target);
    }
    // A newly set flag counts as a change even when the types are equal, because the block must be
    // walked again under it.
    if (!forward && !target->backwardTarget) {
        target->backwardTarget = true;
        changed = true;
    }
    if (exceptionEdge && !target->exceptionTarget) {
        target->exceptionTarget = true;
        changed = true;
    }
    if (changed && !target->queued)
        queueState(target);
}

void Verifier::queueState(FrameState* target)
{
    FrameState** link = &m_worklist;
    // Keeps the list in address order: 25 goes between 10 and 40. Lower blocks tend to run first
    // and merge their states before the blocks after them are walked.
    while (*link && (*link)->pc <= target->pc)
        link = &(*link)->next;
    target->next = *link;
    *link = target;
    target->queued = true;
}

bool Verifier::mergeInto(FrameState* target)
{
    FrameState* current = m_state;
    // Depths must agree exactly, since the merge pairs slots by position.
    if (current->stackDepth != target->stackDepth)
        fail(kStackDepthUnbalancedError, std::to_string(current->stackDepth), std::to_string(target->stackDepth));
    if (current->scopeDepth != target->scopeDepth)
        fail(kScopeDepthUnbalancedError, std::to_string(current->scopeDepth), std::to_string(target->scopeDepth));
    const std::string separator(36, '-');
    if (m_verbose) {
        m_env.trace(separator + "\n");
        traceState("MERGE CURRENT " + std::to_string(current->pc - m_codeStart) + ":", current);
        traceState("MERGE TARGET " + blockLabel(target->pc), target);
    }
    bool changed = false;
    auto mergeEntry = [&](int32_t i) {
        FrameEntry& into = target->value(i);
        const FrameEntry& from = current->value(i);
        if (into.isWith != from.isWith)
            fail(kCannotReconcileError, m_env.typeName(into.traits), m_env.typeName(from.traits));
        Traits* type = commonType(into.traits, from.traits);
        // A merged value is non-null only if it is so on both paths.
        bool notNull = into.notNull && from.notNull;
        if (type != into.traits || notNull != into.notNull) {
            into.traits = type;
            into.notNull = notNull;
            changed = true;
        }
    };
    // One array holds the registers below scopeBase, then the scopes, then the stack. Scope and
    // stack slots above the current depth hold leftovers and are not merged.
    for (int32_t i = 0; i < current->scopeBase; ++i)
        mergeEntry(i);
    for (int32_t i = 0; i < current->scopeDepth; ++i)
        mergeEntry(current->scopeBase + i);
    for (int32_t i = 0; i < current->stackDepth; ++i)
        mergeEntry(current->stackBase + i);
    if (m_verbose) {
        traceState("AFTER MERGE " + blockLabel(target->pc), target);
        m_env.trace(separator + "\n");
    }
    return changed;
}

// Types that commonType does not let absorb the null type, so null is not lost in a merge with int
// or Object.
bool Verifier::isMachineType(Traits* type) const
{
    const VerifierBuiltinTypes& t = m_types;
    return type
        && (type == t.booleanType || type == t.intType || type == t.uintType || type == t.numberType
            || type == t.objectType || type == t.voidType);
}

bool Verifier::isValueType(Traits* type) const
{
    const VerifierBuiltinTypes& t = m_types;
    return type && (type == t.booleanType || type == t.intType || type == t.uintType || type == t.numberType);
}

bool Verifier::isNumericType(Traits* type) const
{
    return type && (type == m_types.intType || type == m_types.uintType || type == m_types.numberType);
}

Traits* Verifier::commonType(Traits* a, Traits* b) const
{
    if (a == b)
        return a;
    // Null stands for the untyped value, so merging it with any type gives untyped.
    if (!a || !b)
        return nullptr;
    if (a == m_types.nullType && !isMachineType(b))
        return b;
    if (b == m_types.nullType && !isMachineType(a))
        return a;
    // The nearest common base class. The chains are short; walking them twice needs no marks in
    // the shared type objects.
    for (Traits* x = b; x; x = m_env.baseOf(x)) {
        for (Traits* y = a; y; y = m_env.baseOf(y)) {
            if (x == y)
                return x;
        }
    }
    return nullptr;
}

} // namespace pondrak
