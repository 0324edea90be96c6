/*
 * Walks the tokens of a program once and records which components of which registers it touches,
 * then settles the varyings and groups the constants into ranges. Sources and destinations go
 * through one lookup from register type and number to a mask, and bits are only added during the
 * walk. Nesting depth separates varyings written for certain from those written inside a
 * conditional. The linkage check compares two finished summaries and stops at the first mismatch.
 */
#include "gpu3d/qeln/QelnProgramSummary.h"

#include "gpu3d/qeln/QelnValidator.h"
#include "shared/messages/PlayerErrors.h"

#include <cstring>

namespace glimt::gpu3d {

namespace {

// The mask a register of a validated program is recorded in, or null for one not recorded.
uint8_t* registerMask(QelnProgramSummary& summary, uint8_t type, unsigned n)
{
    // The bounds checks matter even for a valid register number, as a matrix read adds its row to
    // the number and may step past the last register.
    switch (type) {
    case QelnAttribute:
        return n < kQelnMaxAttributes ? &summary.attributes[n] : nullptr;
    case QelnConstant:
        return n < kQelnMaxConstants ? &summary.constants[n] : nullptr;
    case QelnTemporary:
        return n < kQelnMaxTemporaries ? &summary.temporaries[n] : nullptr;
    case QelnVarying:
        return n < kQelnMaxVaryings ? &summary.varyings[n] : nullptr;
    case QelnOutput:
        return n < 4 ? &summary.outputs[n] : nullptr;
    case QelnDepthOutput:
        return &summary.depthOutput;
    case QelnLiteralConstant:
        return n < 4 ? &summary.literals[n] : nullptr;
    case QelnScratchTemporary:
        return n < 4 ? &summary.scratches[n] : nullptr;
    case QelnAddressRegister:
        // One mask for the register, not one per number.
        return &summary.addressRegister;
    default:
        return nullptr;
    }
}

// Marks the components the swizzle selects, on `rows` registers in a row: a four-row matrix at
// constant 8 marks 8, 9, 10 and 11.
void markQelnSourceRead(uint64_t field, QelnProgramSummary& summary, unsigned rows)
{
    QelnSource source = QelnSource::decode(field);
    uint8_t type = source.type;
    uint8_t mask = qelnSwizzleComponents(source.swizzle);
    // Which register is read is known only at run time, so the one component of the index register
    // is recorded instead. The indirect flag later makes up for the unknown constant.
    if (source.indirect && type != QelnSampler) {
        type = source.indexType;
        mask = uint8_t(1u << (source.indexSelect & 3));
        rows = 1;
        summary.indirect = 1;
    }
    // The instance number has no component mask, only a flag.
    if (type == QelnInstanceId) {
        summary.instance = 1;
        return;
    }
    for (unsigned row = 0; row < rows; ++row) {
        if (uint8_t* slot = registerMask(summary, type, unsigned(source.number) + row))
            *slot |= mask;
    }
}

void markDestinationWritten(uint32_t field, unsigned depth, QelnProgramSummary& summary)
{
    QelnDestination destination = QelnDestination::decode(field);
    uint8_t mask = destination.mask & kQelnFullMask;
    // A varying written inside a conditional may stay unwritten, so it is kept apart until the
    // whole program has been seen.
    if (destination.type == QelnVarying && depth > 0) {
        if (destination.number < kQelnMaxVaryings)
            summary.conditionalVaryings[destination.number] |= mask;
        return;
    }
    // The masks of these two types stand for reads, so a write is not recorded in them.
    if (destination.type == QelnAttribute || destination.type == QelnConstant)
        return;
    if (uint8_t* slot = registerMask(summary, destination.type, destination.number))
        *slot |= mask;
}

// Joins neighbouring constants in use into runs: constants 0, 1 and 4 give the ranges {0, 2} and
// {4, 1}.
void computeConstantRanges(QelnProgramSummary& summary)
{
    unsigned end = summary.programType == uint8_t(QelnProgramType::Fragment) ? 200 : kQelnMaxConstants;
    unsigned n = 0;
    while (n < end) {
        if (!summary.constants[n]) {
            ++n;
            continue;
        }
        unsigned first = n;
        while (n < end && summary.constants[n])
            ++n;
        if (summary.constantRangeCount < 8) {
            summary.constantRanges[summary.constantRangeCount++] = { uint16_t(first), uint16_t(n - first) };
            continue;
        }
        // Runs past the eighth widen the last range over the gaps between.
        QelnConstantRange& last = summary.constantRanges[7];
        // If the eighth range starts at 40 and a later run ends at 52, n is 53 and the count
        // becomes 13. The unused constants between are covered too, but none in use is lost.
        last.count = uint16_t(n - last.first);
    }
}

} // namespace

void summarizeQelnProgram(const uint8_t* program, size_t length, QelnProgramSummary& summary)
{
    // Everything starts at zero because the walk only adds bits and counts. A null or too short
    // program leaves the summary in this state.
    std::memset(&summary, 0, sizeof summary);
    if (!program || length < kQelnHeaderSize)
        return;
    summary.programType = program[6];
    summary.version = readQelnU32(program + 1);
    size_t count = qelnTokenCount(length);
    unsigned depth = 0;
    for (size_t index = 0; index < count; ++index) {
        QelnToken token = readQelnToken(qelnTokenAt(program, index));
        ++summary.tokenCount;
        uint32_t op = token.opcode;
        // Such a token is counted but not looked up, as its opcode would index past the table.
        if (op >= kQelnOpcodeCount)
            continue;
        const QelnOpcodeInfo& info = kQelnOpcodes[op];
        if (op < uint32_t(QelnOpcode::Els) || op > uint32_t(QelnOpcode::Ted))
            markQelnSourceRead(token.source1, summary, 1);
        if (info.groups & QelnOpcodeGroup::TwoSource) {
            // A matrix operand names its first row and the others follow in the next registers.
            unsigned rows = op == uint32_t(QelnOpcode::M44) ? 4
                : (op == uint32_t(QelnOpcode::M33) || op == uint32_t(QelnOpcode::M43)) ? 3
                                                                                          : 1;
            markQelnSourceRead(token.source2, summary, rows);
        }
        // The depth changes before the destination is recorded. An else does not change it, so a
        // varying written in both branches still counts as conditional. The check against zero
        // keeps the unsigned depth from wrapping.
        if (info.groups & QelnOpcodeGroup::Opener)
            ++depth;
        else if ((info.groups & QelnOpcodeGroup::EndIf) && depth > 0)
            --depth;
        if (!(info.groups & QelnOpcodeGroup::NoDestination))
            markDestinationWritten(token.destination, depth, summary);
        switch (QelnOpcode(op)) {
        case QelnOpcode::Sin:
        case QelnOpcode::Cos:
            summary.sineCosine = 1;
            break;
        case QelnOpcode::Ddx:
        case QelnOpcode::Ddy:
            summary.derivative = 1;
            break;
        case QelnOpcode::Tex:
        case QelnOpcode::Ted:
            ++summary.textureCount;
            // The low 16 bits of the field are the sampler number, and the remainder keeps it
            // inside the table. A later read with the same number replaces the stored field.
            summary.fragmentSamplers[uint16_t(token.source2) % kQelnMaxFragmentSamplers] = token.source2;
            break;
        case QelnOpcode::Kil:
            ++summary.killCount;
            summary.killOrCompare = 1;
            break;
        case QelnOpcode::Sge:
        case QelnOpcode::Slt:
        case QelnOpcode::Sgn:
        case QelnOpcode::Seq:
        case QelnOpcode::Sne:
            summary.killOrCompare = 1;
            break;
        case QelnOpcode::Tld:
            summary.vertexSamplers[uint16_t(token.source2) % kQelnMaxVertexSamplers] = token.source2;
            break;
        default:
            break;
        }
    }
    for (unsigned i = 0; i < kQelnMaxVaryings; ++i) {
        // Keep the conditional-only mask exactly where some component is written only inside a
        // conditional: those varyings are given a start value before the program runs.
        if (summary.conditionalVaryings[i] & ~summary.varyings[i])
            summary.varyings[i] |= summary.conditionalVaryings[i];
        else
            summary.conditionalVaryings[i] = 0;
        if (summary.varyings[i])
            ++summary.varyingCount;
    }
    // An indirect read may reach any constant, so all are marked in full. This has to come before
    // the ranges are computed, which then form a single run from 0.
    if (summary.indirect)
        std::memset(summary.constants, kQelnFullMask, sizeof summary.constants);
    computeConstantRanges(summary);
}

bool checkQelnLinkage(const QelnProgramSummary& fragment, const QelnProgramSummary& vertex,
    QelnValidationContext& context)
{
    // Returns false in every case, so a check can record its error and leave in one statement.
    auto refuse = [&](int32_t id) {
        context.record(QelnErrorKind::Plain, id);
        return false;
    };
    if (fragment.programType != uint8_t(QelnProgramType::Fragment))
        return refuse(player::kQelnFragmentTypeMismatchError);
    if (vertex.programType != uint8_t(QelnProgramType::Vertex))
        return refuse(player::kQelnVertexTypeMismatchError);
    for (unsigned i = 0; i < kQelnMaxVaryings; ++i) {
        // Bits left over are components the fragment program reads and the vertex program does not
        // write. Writes inside conditionals count as written here, as the summary has already
        // merged them.
        if (fragment.varyings[i] & ~vertex.varyings[i]) {
            context.setTextError(player::kQelnVaryingNotWrittenError, std::to_string(i));
            return false;
        }
        // A varying is written whole or not at all. With 0x7 written and 0x3 read, the check above
        // passes but this one refuses.
        if (vertex.varyings[i] != 0 && vertex.varyings[i] != kQelnFullMask) {
            context.setTextError(player::kQelnVaryingPartlyWrittenError, std::to_string(i));
            return false;
        }
    }
    if (fragment.outputs[0] != kQelnFullMask)
        return refuse(player::kQelnFragmentOutputPartialError);
    // Outputs 1 to 3 may be unused, but those in use must follow output 0 without a hole: 0, 1 and
    // 2 pass, while 0, 1 and 3 are refused at 3 because 2 set the gap.
    bool gap = false;
    for (unsigned i = 1; i < 4; ++i) {
        uint8_t mask = fragment.outputs[i];
        if (mask != 0 && mask != kQelnFullMask)
            return refuse(player::kQelnFragmentOutputPartialError);
        if (mask == kQelnFullMask && gap)
            return refuse(player::kQelnNonConsecutiveOutputsError);
        gap = gap || mask == 0;
    }
    if (vertex.outputs[0] != kQelnFullMask)
        return refuse(player::kQelnVertexOutputPartialError);
    // The program version helps choose the GLSL version of each stage, and GL ES does not link
    // stages written in different ones.
    if (fragment.version != vertex.version)
        return refuse(player::kQelnVersionMismatchError);
    return true;
}

} // namespace glimt::gpu3d
