/*
 * Turns a bytecode program into a list of native instructions and measures that list: instruction
 * slots, distinct registers and dependent texture reads. Emitting a program first rewrites it,
 * then hands the resulting bytes and their summary to a lowering object, which appends one or more
 * instructions per token and afterwards walks its own list to count. The counts stay in the
 * emitter, where the limit check reads them and raises the first excess through the validation
 * context. The pair check runs this path for the vertex program and then for the fragment program,
 * each with its own emitter.
 */
#include "gpu3d/qeln/NativeShaderEmitter.h"

#include "gpu3d/qeln/QelnRewriter.h"
#include "gpu3d/qeln/QelnValidator.h"

#include <set>
#include <vector>

namespace glimt::gpu3d {

namespace {

// The values follow the field order of NativeShaderLimits. Every limit is inclusive except the
// last: dependent reads are compared with >=, so 4 here admits 3.
constexpr NativeShaderLimits kConstrainedLimits { 96, 256, 64, 32, 32, 256, 12, 8, 4 };
// The fragment slot total, arithmetic and texture limits are equal here. As the total is tested
// first and is the sum of the other two, it is the one that trips.
constexpr NativeShaderLimits kBaselineLimits { 2048, 2048, 2048, 2048, 1024, 1024, 12, 16, 2048 };

// The native instructions the lowering produces, with their slot costs.
enum class NativeOp : uint8_t {
    Mov, Mova, Add, Mul, Mad, Rcp, Rsq, Min, Max, Frc, Exp, Log, Pow, Nrm, Crs, Dp3, Dp4, Abs, Slt, Sge, Cmp, Setp,
    M3x3, M4x4, M4x3, Dsx, Dsy, Ifc, Else, Endif, SinCos, Texld, Texldl, Texkill,
};

// Each instruction charges just one of the two budgets; the other field is zero.
struct NativeCost {
    uint8_t arithmetic;
    uint8_t texture;
};

// The default charges one arithmetic slot, so a new NativeOp without its own case silently costs
// that. An Ifc, Else, Endif sequence costs 3 + 1 + 1 = 5 slots before its bodies.
NativeCost nativeCost(NativeOp op)
{
    switch (op) {
    case NativeOp::Crs:
    case NativeOp::Dsx:
    case NativeOp::Dsy:
        return { 2, 0 };
    case NativeOp::Pow:
    case NativeOp::Nrm:
    case NativeOp::M3x3:
    case NativeOp::M4x3:
    case NativeOp::Ifc:
        return { 3, 0 };
    case NativeOp::M4x4:
        return { 4, 0 };
    case NativeOp::SinCos:
        return { 8, 0 };
    case NativeOp::Texld:
        return { 0, 1 };
    case NativeOp::Texkill:
        return { 0, 2 };
    case NativeOp::Texldl:
        return { 0, 5 };
    default:
        return { 1, 0 };
    }
}

// Only Temporary, Constant and Input registers are counted. None stands for an absent operand, and
// Other for a register that exists but uses up no counted resource.
enum class NativeClass : uint8_t { None, Temporary, Constant, Input, Other };

struct NativeRegister {
    NativeClass kind { NativeClass::None };
    uint32_t number { 0 };
};

// Holds just what the counting needs. Write masks, swizzles, modifiers and comparison kinds are
// dropped, so different operations can lower to identical records.
struct NativeInstruction {
    NativeOp op;
    NativeRegister destination;
    std::vector<NativeRegister> sources;
};

class NativeLowering {
public:
    NativeLowering(QelnProgramType stage, bool constrained, const QelnProgramSummary& summary)
        : m_stage(stage)
        , m_constrained(constrained)
        , m_summary(summary)
    {
        // Literals are numbered right after the program's own constants and scratch registers
        // right after its own temporaries, so neither can collide with them. In row 0 a fragment
        // program has 28 constants and 7 temporaries: literals 0 to 3 become constants 28 to 31,
        // and scratch 0 to 4 become temporaries 7 to 11, which just fills the constrained limits
        // of 32 and 12.
        int row = constrained ? 0 : qelnLimitsRow(summary.version, 1);
        const QelnLimits& limits = kQelnLimits[size_t(row)];
        m_literalBase = fragment() ? limits.fragmentConstants : limits.vertexConstants;
        m_scratchBase = limits.temporaries;
        m_shaderModel3 = summary.version > 1;
    }

    bool lower(const uint8_t* program, size_t length);
    NativeShaderCounts count() const;

private:
    bool fragment() const { return m_stage == QelnProgramType::Fragment; }
    NativeRegister map(uint8_t type, uint32_t number) const;
    NativeRegister source(uint64_t field) const
    {
        QelnSource s = QelnSource::decode(field);
        return map(s.type, s.number);
    }
    NativeRegister literal(unsigned n) const { return { NativeClass::Constant, m_literalBase + n }; }
    NativeRegister temporary(uint32_t n) const { return { NativeClass::Temporary, m_scratchBase + n }; }
    void emit(NativeOp op, NativeRegister destination, std::vector<NativeRegister> sources = {})
    {
        m_instructions.push_back({ op, destination, std::move(sources) });
    }
    bool lowerToken(const QelnToken&);
    void lowerComparison(uint32_t op, NativeRegister destination, NativeRegister s1, NativeRegister s2);

    QelnProgramType m_stage;
    bool m_constrained;
    // Held by reference, so the summary must outlive this object.
    const QelnProgramSummary& m_summary;
    uint32_t m_literalBase;
    uint32_t m_scratchBase;
    bool m_shaderModel3;
    std::vector<NativeInstruction> m_instructions;
    // Registers that count even if no instruction names them.
    std::vector<NativeRegister> m_declared;
};

// Translates a bytecode register into the native register file it occupies. The choice between
// Other and a counted class decides whether a use of the register can reach a limit.
NativeRegister NativeLowering::map(uint8_t type, uint32_t number) const
{
    switch (type) {
    case QelnAttribute:
    case QelnInstanceId:
        return { NativeClass::Input, number };
    case QelnConstant:
        return { NativeClass::Constant, number };
    case QelnLiteralConstant:
        return literal(number);
    case QelnTemporary:
        return { NativeClass::Temporary, number };
    case QelnScratchTemporary:
        return temporary(number);
    // All vertex outputs share scratch register 4, whatever their number, because the closing Mad
    // in lower() reads the result back from there. In a fragment program outputs are not counted.
    case QelnOutput:
        return fragment() ? NativeRegister { NativeClass::Other, number } : temporary(4);
    case QelnVarying:
        // Fragment programs of shader model 3 read varyings from input registers.
        return fragment() && m_shaderModel3 ? NativeRegister { NativeClass::Input, number }
                                            : NativeRegister { NativeClass::Other, number };
    default:
        return { NativeClass::Other, number };
    }
}

// Expands a comparison that has no single native instruction. The baseline form takes 3 slots, a
// constrained Slt or Sge takes 2, and a constrained Seq or Sne takes 5 and a second scratch
// register.
void NativeLowering::lowerComparison(uint32_t op, NativeRegister destination, NativeRegister s1, NativeRegister s2)
{
    NativeRegister t = temporary(0);
    NativeRegister t1 = temporary(1);
    bool equality = op == uint32_t(QelnOpcode::Seq) || op == uint32_t(QelnOpcode::Sne);
    if (!m_constrained) {
        // The predicate form: one instruction sets the predicate and two moves supply the
        // alternative results. The moves look alike because neither predicate nor swizzle is
        // recorded.
        emit(NativeOp::Setp, {}, { s1, s2 });
        emit(NativeOp::Mov, destination, { literal(0) });
        emit(NativeOp::Mov, destination, { literal(0) });
        return;
    }
    if (!equality) {
        emit(NativeOp::Add, t, { s1, s2 });
        emit(NativeOp::Cmp, destination, { t, literal(0), literal(0) });
        return;
    }
    // Equality is built from the two opposite orderings, s1 against s2 and s2 against s1. Seq
    // multiplies the partial results, as both must hold, and Sne adds them, as either is enough.
    emit(NativeOp::Add, t, { s1, s2 });
    emit(NativeOp::Cmp, t, { t, literal(0), literal(0) });
    emit(NativeOp::Add, t1, { s2, s1 });
    emit(NativeOp::Cmp, t1, { t1, literal(0), literal(0) });
    emit(op == uint32_t(QelnOpcode::Seq) ? NativeOp::Mul : NativeOp::Add, destination, { t, t1 });
}

// Appends the native form of one token, or returns false if it has none. Operands are decoded
// before the opcode is examined, so opcodes that lack an operand must simply not pass it to
// emit().
bool NativeLowering::lowerToken(const QelnToken& token)
{
    QelnDestination d = QelnDestination::decode(token.destination);
    NativeRegister destination = map(d.type, d.number);
    NativeRegister s1 = source(token.source1);
    NativeRegister s2 = source(token.source2);
    QelnSource first = QelnSource::decode(token.source1);
    // An indirect operand is recorded as the constant its offset names; the index register itself
    // is not recorded.
    if (first.indirect)
        s1 = { NativeClass::Constant, first.offset };
    // The sampler test is needed because a sampler field uses bit 63 as the top bit of its filter
    // nibble. A filter value of 8 or more would otherwise look like an indirect constant.
    QelnSource second = QelnSource::decode(token.source2);
    if (second.indirect && second.type != QelnSampler)
        s2 = { NativeClass::Constant, second.offset };
    // Opcodes that become exactly one native instruction, with the number of sources to record.
    // Sub shares Add, and Neg and Sat share Mov, since a negation or saturation adds no slot.
    static const struct {
        QelnOpcode qeln;
        NativeOp native;
        unsigned sources;
    } direct[] = {
        { QelnOpcode::Add, NativeOp::Add, 2 }, { QelnOpcode::Sub, NativeOp::Add, 2 }, { QelnOpcode::Mul, NativeOp::Mul, 2 },
        { QelnOpcode::Rcp, NativeOp::Rcp, 1 }, { QelnOpcode::Min, NativeOp::Min, 2 }, { QelnOpcode::Max, NativeOp::Max, 2 },
        { QelnOpcode::Frc, NativeOp::Frc, 1 }, { QelnOpcode::Rsq, NativeOp::Rsq, 1 }, { QelnOpcode::Pow, NativeOp::Pow, 2 },
        { QelnOpcode::Log, NativeOp::Log, 1 }, { QelnOpcode::Exp, NativeOp::Exp, 1 }, { QelnOpcode::Nrm, NativeOp::Nrm, 1 },
        { QelnOpcode::Crs, NativeOp::Crs, 2 }, { QelnOpcode::Dp3, NativeOp::Dp3, 2 }, { QelnOpcode::Dp4, NativeOp::Dp4, 2 },
        { QelnOpcode::Abs, NativeOp::Abs, 1 }, { QelnOpcode::Neg, NativeOp::Mov, 1 }, { QelnOpcode::Sat, NativeOp::Mov, 1 },
        { QelnOpcode::M33, NativeOp::M3x3, 2 }, { QelnOpcode::M44, NativeOp::M4x4, 2 }, { QelnOpcode::M43, NativeOp::M4x3, 2 },
        { QelnOpcode::Ddx, NativeOp::Dsx, 1 }, { QelnOpcode::Ddy, NativeOp::Dsy, 1 }, { QelnOpcode::Tex, NativeOp::Texld, 2 },
    };
    QelnOpcode op = QelnOpcode(token.opcode);
    for (const auto& entry : direct) {
        if (entry.qeln != op)
            continue;
        // The second source is added only where the opcode has one. An unused field of zero
        // decodes as attribute 0 and would be counted as an input.
        std::vector<NativeRegister> sources { s1 };
        if (entry.sources == 2)
            sources.push_back(s2);
        emit(entry.native, destination, sources);
        return true;
    }
    switch (op) {
    case QelnOpcode::Mov:
        emit(d.type == QelnAddressRegister ? NativeOp::Mova : NativeOp::Mov, destination, { s1 });
        return true;
    case QelnOpcode::Ife:
    case QelnOpcode::Ine:
    case QelnOpcode::Ifg:
    case QelnOpcode::Ifl:
        emit(NativeOp::Ifc, {}, { s1, s2 });
        return true;
    case QelnOpcode::Els:
        emit(NativeOp::Else, {});
        return true;
    case QelnOpcode::Eif:
        emit(NativeOp::Endif, {});
        return true;
    case QelnOpcode::Kil:
        // The tested register goes into the destination slot, where count() looks for it, and its
        // number is taken from the scratch base.
        emit(NativeOp::Texkill, temporary(first.number));
        return true;
    case QelnOpcode::Sin:
    case QelnOpcode::Cos: {
        NativeRegister t = temporary(0);
        NativeRegister t1 = temporary(1);
        // Four instructions reduce the angle to one period through its fractional part. They are
        // emitted once and shared by all written components.
        emit(NativeOp::Mov, t, { s1 });
        emit(NativeOp::Mad, t, { t, literal(3), literal(3) });
        emit(NativeOp::Frc, t, { t });
        emit(NativeOp::Mad, t, { t, literal(3), literal(3) });
        // Each component in the mask needs its own SinCos and Mov, 8 + 1 slots. A mask of xy
        // therefore costs 4 + 2 * 9 = 22 slots in all.
        for (unsigned c = 0; c < 4; ++c) {
            if (!(d.mask & (1u << c)))
                continue;
            std::vector<NativeRegister> sources { t };
            if (!m_shaderModel3) {
                sources.push_back(literal(1));
                sources.push_back(literal(2));
            }
            emit(NativeOp::SinCos, t1, sources);
            emit(NativeOp::Mov, destination, { t1 });
        }
        return true;
    }
    case QelnOpcode::Sge:
    case QelnOpcode::Slt:
        // Vertex programs have one-slot instructions for these two; fragment programs need the
        // expansion.
        if (!fragment()) {
            emit(op == QelnOpcode::Sge ? NativeOp::Sge : NativeOp::Slt, destination, { s1, s2 });
            return true;
        }
        lowerComparison(token.opcode, destination, s1, s2);
        return true;
    case QelnOpcode::Seq:
    case QelnOpcode::Sne:
        lowerComparison(token.opcode, destination, s1, s2);
        return true;
    default:
        // Divisions and square roots the rewriting removes; vertex texture reads and the unnamed
        // opcodes have no native form.
        return false;
    }
}

// Collects the declared registers and then lowers the tokens in order. Both lists are only
// appended to, so call this once per object, and call count() only after it returned true: a
// failure leaves a partial list.
bool NativeLowering::lower(const uint8_t* program, size_t length)
{
    if (fragment()) {
        for (unsigned i = 0; i < kQelnMaxVaryings; ++i) {
            // Before shader model 3 a varying maps to Other, so these declarations then add
            // nothing to the input count.
            if (m_summary.varyings[i])
                m_declared.push_back(map(QelnVarying, i));
        }
    } else {
        for (unsigned i = 0; i < kQelnMaxAttributes; ++i) {
            if (m_summary.attributes[i])
                m_declared.push_back({ NativeClass::Input, i });
        }
    }
    for (unsigned n = 0; n < 4; ++n) {
        // Sine and cosine claim all four literals, and a kill or comparison claims literal 0.
        // Instructions may name the same ones again without harm, as count() merges duplicates.
        if (m_summary.literals[n] || m_summary.sineCosine || (n == 0 && m_summary.killOrCompare))
            m_declared.push_back(literal(n));
    }
    for (size_t index = 0; index < qelnTokenCount(length); ++index) {
        if (!lowerToken(readQelnToken(qelnTokenAt(program, index))))
            return false;
    }
    // Every vertex program, even one without tokens, pays for this closing Mad on its output: one
    // slot, scratch register 4 and constant 254. That constant lies above the literals, which end
    // at 250 + 3 = 253 at most.
    if (!fragment())
        emit(NativeOp::Mad, {}, { temporary(4), { NativeClass::Constant, 254 }, temporary(4) });
    return true;
}

// Registers are gathered in sets, so the result is the number of distinct registers and not the
// highest index: constants 5 and 200 count as two.
NativeShaderCounts NativeLowering::count() const
{
    NativeShaderCounts counts;
    std::set<uint32_t> temporaries, constants, inputs, textureDestinations;
    auto mark = [&](const NativeRegister& r) {
        if (r.kind == NativeClass::Temporary)
            temporaries.insert(r.number);
        else if (r.kind == NativeClass::Constant)
            constants.insert(r.number);
        else if (r.kind == NativeClass::Input)
            inputs.insert(r.number);
    };
    for (const NativeRegister& r : m_declared)
        mark(r);
    for (const NativeInstruction& instruction : m_instructions) {
        NativeCost cost = nativeCost(instruction.op);
        counts.totalSlots += cost.arithmetic + cost.texture;
        counts.arithmeticSlots += cost.arithmetic;
        counts.textureSlots += cost.texture;
        mark(instruction.destination);
        for (const NativeRegister& r : instruction.sources)
            mark(r);
        bool temporaryDestination = instruction.destination.kind == NativeClass::Temporary;
        // A kill on a temporary is a dependent read in itself. It also marks the register as
        // taken, so a later texture read into it counts as well.
        if (instruction.op == NativeOp::Texkill) {
            if (temporaryDestination) {
                ++counts.dependentReads;
                textureDestinations.insert(instruction.destination.number);
            }
            continue;
        }
        if (instruction.op != NativeOp::Texld && instruction.op != NativeOp::Texldl)
            continue;
        // The insert both tests and records: the first texture read into a temporary is free, each
        // further one into the same register counts. One instruction can add two, as a read into
        // r0 with coordinates from r0 does when r0 was already read into.
        if (temporaryDestination && !textureDestinations.insert(instruction.destination.number).second)
            ++counts.dependentReads;
        if (!instruction.sources.empty() && instruction.sources[0].kind == NativeClass::Temporary)
            ++counts.dependentReads;
    }
    counts.temporaries = uint32_t(temporaries.size());
    counts.constants = uint32_t(constants.size());
    counts.inputs = uint32_t(inputs.size());
    return counts;
}

} // namespace

// Builds the mask as a common list for the stage plus one extra rewrite for the constrained
// profile.
uint64_t nativeRewriteSet(QelnProgramType stage, bool constrained)
{
    // These are bit positions in the rewriter's mask and must stay in step with its numbering.
    // Positions above 31 occur, hence the 64-bit one in the shifts.
    static constexpr unsigned fragmentBits[] = { 0, 1, 3, 4, 9, 12, 13, 16, 18, 19, 20, 22, 23, 24, 28, 29, 32, 33, 35, 36 };
    static constexpr unsigned vertexBits[] = { 4, 5, 6, 8, 9, 14, 16, 17, 20, 21, 23, 24, 25, 26 };
    uint64_t set = 0;
    if (stage == QelnProgramType::Fragment) {
        for (unsigned bit : fragmentBits)
            set |= uint64_t(1) << bit;
        if (constrained)
            set |= qelnRewriteBit(QelnRewriteNativeSwizzles);
    } else {
        for (unsigned bit : vertexBits)
            set |= uint64_t(1) << bit;
        if (constrained)
            set |= qelnRewriteBit(QelnRewriteComparisonsByMinMax);
    }
    return set;
}

const NativeShaderLimits& nativeShaderLimits(bool constrained)
{
    return constrained ? kConstrainedLimits : kBaselineLimits;
}

// The counts are stored only at the very end, so after a false return counts() still holds its
// earlier values, while the summary may already have changed.
bool NativeShaderEmitter::emitProgram(QelnProgramType stage, const uint8_t* program, size_t length,
    QelnProgramSummary& summary)
{
    std::vector<uint8_t> rewritten;
    if (!rewriteQelnProgram(program, length, nativeRewriteSet(stage, m_constrained), rewritten, summary))
        return false;
    // An empty buffer means the original bytes stay in use. Otherwise program points into
    // rewritten, which must live until the lowering is done, and the summary has to be taken again
    // from the new bytes.
    if (!rewritten.empty()) {
        program = rewritten.data();
        length = rewritten.size();
        summarizeQelnProgram(program, length, summary);
    }
    // A copy, so that the slot reserved for the instance id is counted without appearing in the
    // caller's summary.
    QelnProgramSummary counted = summary;
    if (counted.instance) {
        // The instance id reads the highest attribute slot the program leaves free.
        for (int i = int(kQelnMaxAttributes) - 1; i >= 0; --i) {
            // With attributes 0 and 1 in use, slot 15 is marked. If all sixteen are in use,
            // nothing is added.
            if (!counted.attributes[i]) {
                counted.attributes[i] = kQelnFullMask;
                break;
            }
        }
    }
    NativeLowering lowering(stage, m_constrained, counted);
    if (!lowering.lower(program, length))
        return false;
    m_counts = lowering.count();
    return true;
}

// The order of the tests decides which error is reported, since the first excess ends the check.
// Vertex programs are not tested for separate arithmetic and texture slots.
bool checkNativeShaderLimits(const NativeShaderCounts& counts, const NativeShaderLimits& limits,
    QelnValidationContext& context, bool vertex)
{
    auto refuse = [&](int32_t id, uint32_t supported, uint32_t detected) {
        context.setLimitError(id, supported, detected, vertex);
        return false;
    };
    if (vertex) {
        if (counts.totalSlots > limits.vertexSlots)
            return refuse(3715, limits.vertexSlots, counts.totalSlots);
        if (counts.constants > limits.vertexConstants)
            return refuse(3718, limits.vertexConstants, counts.constants);
    } else {
        if (counts.totalSlots > limits.fragmentSlots)
            return refuse(3715, limits.fragmentSlots, counts.totalSlots);
        if (counts.arithmeticSlots > limits.arithmeticSlots)
            return refuse(3716, limits.arithmeticSlots, counts.arithmeticSlots);
        if (counts.textureSlots > limits.textureSlots)
            return refuse(3717, limits.textureSlots, counts.textureSlots);
        if (counts.constants > limits.fragmentConstants)
            return refuse(3718, limits.fragmentConstants, counts.constants);
    }
    if (counts.inputs > limits.inputs)
        return refuse(3720, limits.inputs, counts.inputs);
    if (counts.temporaries > limits.temporaries)
        return refuse(3719, limits.temporaries, counts.temporaries);
    // This limit is exclusive, so the supported number reported is one lower: 4 reads against a
    // limit of 4 are refused as 4 detected, 3 supported.
    if (counts.dependentReads >= limits.dependentReads)
        return refuse(3721, limits.dependentReads - 1, counts.dependentReads);
    return true;
}

// A true result means that no limit error was raised, not that both programs were counted.
bool checkNativeProgramPair(bool constrained, const uint8_t* vertex, size_t vertexLength,
    QelnProgramSummary& vertexSummary, const uint8_t* fragment, size_t fragmentLength,
    QelnProgramSummary& fragmentSummary, QelnValidationContext& context)
{
    NativeShaderEmitter vertexEmitter(constrained);
    // Without a native vertex form the fragment program is not looked at either, and its summary
    // stays as it was passed in.
    if (!vertexEmitter.emitProgram(QelnProgramType::Vertex, vertex, vertexLength, vertexSummary))
        return true;
    if (!checkNativeShaderLimits(vertexEmitter.counts(), vertexEmitter.limits(), context, true))
        return false;
    NativeShaderEmitter fragmentEmitter(constrained);
    // The vertex program has already passed its limits here, so the pair is accepted on that
    // alone.
    if (!fragmentEmitter.emitProgram(QelnProgramType::Fragment, fragment, fragmentLength, fragmentSummary))
        return true;
    return checkNativeShaderLimits(fragmentEmitter.counts(), fragmentEmitter.limits(), context, false);
}

} // namespace glimt::gpu3d
