/*
 * Checks Qeln bytecode token by token against the limits of a version and level, and records the
 * first problem in a context that can word it and pass it on. The header is checked first, since
 * it selects the program type and the limits row that every later check uses. For each token the
 * sources are checked before the conditional structure and the destination, so a read is judged by
 * what earlier tokens wrote. Written components are tracked per branch, and after a conditional
 * just those written on both sides count. Internal mode, used for the output of the rewriter,
 * admits extra register types and lifts some of the rules. Each check returns false on failure and
 * the run stops there.
 */
#include "gpu3d/qeln/QelnValidator.h"

#include "shared/messages/PlayerErrors.h"
#include "shared/messages/PlayerMessageText.h"

#include <algorithm>

namespace glimt::gpu3d {

// An index outside the table gives level 1 instead of an error. The order of the entries has to
// match the profile order listed below.
int qelnLevelForProfile(int profileIndex)
{
    // baselineConstrained, baseline, baselineExtended, standardConstrained, standard,
    // standardExtended, enhanced.
    static constexpr int levels[] = { 0, 1, 1, 2, 3, 4, 5 };
    if (profileIndex < 0 || profileIndex > 6)
        return 1;
    return levels[profileIndex];
}

// Picks the row of kQelnLimits. Older versions do not gain from higher levels: version 1 at level
// 4 uses row 1, and version 2 at level 5 uses row 3. Clamping first keeps the row within the known
// levels.
int qelnLimitsRow(uint32_t version, int level)
{
    level = std::clamp(level, 0, kQelnHighestLevel);
    if (version == 1)
        return level == 0 ? 0 : 1;
    if (version == 2)
        return std::min(level, 3);
    return level;
}

// Replaces %1 to %4 with the arguments, counting from 1: "%2 at %1" with "a" and "b" gives "b at
// a". A placeholder without an argument disappears, and any other percent sign is copied as it is.
std::string formatQelnMessage(const char* text, const std::string* arguments, size_t count)
{
    std::string message;
    for (const char* c = text; *c; ++c) {
        if (c[0] == '%' && c[1] >= '1' && c[1] <= '4') {
            size_t index = size_t(c[1] - '1');
            if (index < count)
                message += arguments[index];
            ++c;
            continue;
        }
        message += *c;
    }
    return message;
}

// The error kind decides which values fill the placeholders and in what order, so a kind must fit
// the wording of the text stored for its id. The token number, for instance, is argument 2 for
// Program and argument 3 for Operand. Ids without a text give "Error #" and the number.
std::string QelnValidationContext::message() const
{
    const QelnError& e = m_error;
    if (e.kind == QelnErrorKind::None)
        return {};
    const char* text = player::playerMessageText(e.id);
    if (!text)
        return "Error #" + std::to_string(e.id);
    std::string token = std::to_string(e.tokenNumber);
    switch (e.kind) {
    case QelnErrorKind::None:
        return {};
    case QelnErrorKind::Program: {
        std::string arguments[] = { e.programKind, token };
        return formatQelnMessage(text, arguments, 2);
    }
    case QelnErrorKind::ProgramInteger: {
        std::string arguments[] = { e.programKind, std::to_string(e.integer), token };
        return formatQelnMessage(text, arguments, 3);
    }
    case QelnErrorKind::ProgramOpcode: {
        std::string arguments[] = { e.programKind, e.opcodeName, token };
        return formatQelnMessage(text, arguments, 3);
    }
    case QelnErrorKind::Plain:
        return formatQelnMessage(text, nullptr, 0);
    case QelnErrorKind::Text:
        return formatQelnMessage(text, &e.text, 1);
    case QelnErrorKind::Operand: {
        std::string arguments[] = { e.programKind, e.operandName, token, std::to_string(e.integer) };
        return formatQelnMessage(text, arguments, 4);
    }
    case QelnErrorKind::Limit: {
        std::string arguments[] = { e.vertex ? "vertex" : "fragment", std::to_string(e.first),
            std::to_string(e.second) };
        return formatQelnMessage(text, arguments, 3);
    }
    }
    return {};
}

// Keeps the first error and ignores later ones. Without a thrower nothing is recorded at all, so
// callers must rely on the false returned by the checks. The opcode, operand and token are copied
// as they stand now, which is why they have to be set before a check runs.
void QelnValidationContext::record(QelnErrorKind kind, int32_t id, int64_t integer)
{
    if (!m_thrower || hasError())
        return;
    m_error.kind = kind;
    m_error.id = id;
    m_error.integer = integer;
    m_error.opcodeName = m_opcodeName;
    m_error.programKind = m_programKind;
    m_error.operandName = m_operandName;
    m_error.tokenNumber = m_tokenNumber;
    raiseUnlessDeferred();
}

void QelnValidationContext::setTextError(int32_t id, std::string text)
{
    if (!m_thrower || hasError())
        return;
    m_error.kind = QelnErrorKind::Text;
    m_error.id = id;
    m_error.text = std::move(text);
    raiseUnlessDeferred();
}

void QelnValidationContext::setLimitError(int32_t id, int64_t supported, int64_t detected, bool vertex)
{
    if (!m_thrower || hasError())
        return;
    m_error.kind = QelnErrorKind::Limit;
    m_error.id = id;
    m_error.first = supported;
    m_error.second = detected;
    m_error.vertex = vertex;
    raiseUnlessDeferred();
}

// With deferral on, the error waits in the context until raise() is called.
void QelnValidationContext::raiseUnlessDeferred()
{
    if (!m_deferred)
        raise();
}

// Does nothing when there is no receiver or no error, so it can be called without testing for
// either first.
void QelnValidationContext::raise()
{
    if (!m_thrower || !hasError())
        return;
    m_thrower->throwQelnError(m_error.id, message());
}

namespace {

constexpr uint8_t kReplicatedSwizzles[] = { 0x00, 0x55, 0xAA, 0xFF };

// Register types that the rewriter may introduce. An ordinary program that uses one of them is
// refused by the operand checks.
bool isRewriterRegisterType(uint8_t type)
{
    return type == QelnLiteralConstant || type == QelnScratchTemporary || type == QelnInlineTemporary
        || type == QelnAddressRegister;
}

// An ordinary program may use the low four bits of a type and an internal one the low five, so
// type 16 has a reserved bit set in the first case and none in the second.
bool hasReservedTypeBits(uint8_t type, bool internal)
{
    return type & (internal ? 0xE0 : 0xF0);
}

// Always returns false, so that a check can record the error and fail in one statement.
bool failOperand(QelnValidationContext& context, int32_t id, int64_t integer = 0)
{
    context.record(QelnErrorKind::Operand, id, integer);
    return false;
}

// Takes the raw operand because a sampler packs its fields differently from a register. The order
// of the tests decides which error a sampler with several problems reports.
bool checkSamplerSource(uint64_t operand, uint8_t sourceKind, QelnProgramType programType, bool internal,
    const QelnLimits& limits, QelnValidationContext& context)
{
    QelnSamplerField sampler = QelnSamplerField::decode(operand);
    bool vertex = programType == QelnProgramType::Vertex;
    if (!checkQelnRegister(QelnSampler, sampler.number, programType, limits, context))
        return false;
    // Needed in addition to the register check, which accepts any sampler number in a vertex
    // program when the level has no vertex samplers.
    if (vertex && limits.vertexSamplers == 0)
        return failOperand(context, player::kQelnSamplerInVertexError);
    if (!(sourceKind & QelnSourceSampler))
        return failOperand(context, player::kQelnSamplerNotSecondOperandError);
    if (sampler.dimension == 1 && sampler.wrap != 0)
        return failOperand(context, player::kQelnCubeWrappingError);
    if (sampler.dimension > 1)
        return failOperand(context, player::kQelnSamplerDimensionError, sampler.dimension);
    // A vertex program may use filters 2 to 5 just when flag 4 is set in the special field.
    if (vertex && sampler.filter >= 2 && sampler.filter <= 5 && !(sampler.special & 4))
        return failOperand(context, player::kQelnVertexAnisotropicError);
    if (sampler.filter >= 6)
        return failOperand(context, player::kQelnSamplerFilterError, sampler.filter);
    if (sampler.mipmap > 2)
        return failOperand(context, player::kQelnSamplerMipmapError, sampler.mipmap);
    if (sampler.wrap >= 4)
        return failOperand(context, player::kQelnSamplerWrappingError, sampler.wrap);
    // Flag 4 is allowed in both modes. Flag 8 is allowed for internal programs alone, since the
    // rewriter sets it on texture tokens it has handled.
    if (sampler.special & (internal ? 0x03 : 0x0B))
        return failOperand(context, player::kQelnSamplerSpecialFlagError, sampler.special);
    return true;
}

// The number must have passed the register check already, as it indexes the map directly. With x
// and y written (0x03), reading z (0x04) fails, unless the check is relaxed. A register with no
// written component fails either way.
bool checkTemporaryRead(uint16_t number, uint8_t components, bool relaxed, const QelnWrittenMap& written,
    QelnValidationContext& context)
{
    uint8_t mask = written[number];
    if (!mask)
        return failOperand(context, player::kQelnTemporaryUnwrittenError);
    if (mask != kQelnFullMask && !relaxed && (components & ~mask))
        return failOperand(context, player::kQelnTemporaryComponentUnwrittenError);
    return true;
}

bool checkDirectSource(const QelnSource& source, uint8_t sourceKind, QelnProgramType programType, bool internal,
    const QelnWrittenMap& written, const QelnLimits& limits, QelnValidationContext& context)
{
    // These fields mean something for indirect operands alone, so a direct one must leave them at
    // zero.
    if (source.indexType || source.indexSelect || source.offset)
        return failOperand(context, player::kQelnDirectFieldsNotZeroError);
    unsigned rows = sourceKind & QelnSourceMatrix4 ? 4 : sourceKind & QelnSourceMatrix3 ? 3 : 1;
    // A matrix operand covers consecutive registers, so every row has to be within bounds. The sum
    // is formed in 32 bits: register 65535 plus 1 is 65536 and out of range, where 16 bits would
    // wrap to 0.
    for (unsigned row = 0; row < rows; ++row) {
        if (!checkQelnRegister(source.type, uint32_t(source.number) + row, programType, limits, context))
            return false;
    }
    if ((sourceKind & QelnSourceReplicated)
        && std::find(std::begin(kReplicatedSwizzles), std::end(kReplicatedSwizzles), source.swizzle)
            == std::end(kReplicatedSwizzles))
        return failOperand(context, player::kQelnSwizzleNotScalarError);
    bool fragment = programType == QelnProgramType::Fragment;
    switch (source.type) {
    case QelnAttribute:
        return fragment ? failOperand(context, player::kQelnAttributeReadInFragmentError) : true;
    case QelnConstant:
    case QelnSampler:
        return true;
    case QelnTemporary:
        // The components come from all four selectors of the swizzle, whatever the destination
        // mask is. Swizzle 0xE4 therefore needs x, y, z and w written, even if the token writes x
        // alone. Internal fragment programs need just one written component.
        return checkTemporaryRead(source.number, qelnSwizzleComponents(source.swizzle), internal && fragment, written,
            context);
    case QelnOutput:
        return failOperand(context, player::kQelnOutputReadError);
    case QelnVarying:
        return fragment ? true : failOperand(context, player::kQelnVaryingReadInVertexError);
    case QelnInstanceId:
        return fragment ? failOperand(context, player::kQelnInstanceIdInFragmentError) : true;
    default:
        // Writes to these registers are not tracked, so for internal programs the type alone
        // decides.
        if (internal && isRewriterRegisterType(source.type))
            return true;
        return failOperand(context, player::kQelnUnknownRegisterTypeError);
    }
}

// An indirect operand reads a constant whose number is found at run time. Its number field names
// the register that holds the index, and that register is what the bounds and written checks here
// apply to.
bool checkIndirectSource(const QelnSource& source, uint8_t sourceKind, QelnProgramType programType, bool internal,
    const QelnWrittenMap& written, const QelnLimits& limits, QelnValidationContext& context, uint32_t version)
{
    if (programType == QelnProgramType::Fragment)
        return failOperand(context, player::kQelnIndirectInFragmentError);
    if (source.type != QelnConstant)
        return failOperand(context, player::kQelnIndirectNotConstantError);
    if (sourceKind & QelnSourceDirectOnly)
        return failOperand(context, player::kQelnIndirectNotAllowedError);
    if (!checkQelnRegister(source.indexType, source.number, QelnProgramType::Vertex, limits, context))
        return false;
    switch (source.indexType) {
    case QelnAttribute:
    case QelnConstant:
        return true;
    case QelnTemporary:
        // Just the component used as the index must have been written: selector 2 needs mask 0x04.
        // This check is strict for internal programs too.
        return checkTemporaryRead(source.number, uint8_t(1u << source.indexSelect), false, written, context);
    case QelnInstanceId:
        return version > 2 ? true : failOperand(context, player::kQelnInstanceIdNeedsVersion3Error);
    default:
        // Scratch, inline and address registers may serve as an index in internal programs, but a
        // literal constant may not.
        if (internal && source.indexType != QelnLiteralConstant && isRewriterRegisterType(source.indexType))
            return true;
        return failOperand(context, player::kQelnIndirectIndexTypeError);
    }
}

} // namespace

// Checks the index against the limits, but not whether the register may be read or written at that
// place; the callers decide that. The rewriter's types pass here even for an ordinary program and
// are refused later by the source and destination checks.
bool checkQelnRegister(uint8_t type, uint32_t index, QelnProgramType programType, const QelnLimits& limits,
    QelnValidationContext& context)
{
    bool fragment = programType == QelnProgramType::Fragment;
    switch (type) {
    case QelnAttribute:
        return index < limits.attributes ? true : failOperand(context, player::kQelnAttributeIndexBoundsError);
    case QelnConstant:
        return index < (fragment ? limits.fragmentConstants : limits.vertexConstants)
            ? true
            : failOperand(context, player::kQelnConstantIndexBoundsError);
    case QelnTemporary:
        return index < limits.temporaries ? true : failOperand(context, player::kQelnTemporaryIndexBoundsError);
    case QelnOutput:
        // A vertex program has a single output, so just index 0 is valid there.
        return index < (fragment ? limits.colourOutputs : 1u) ? true : failOperand(context, player::kQelnOutputIndexBoundsError);
    case QelnVarying:
        return index < limits.varyings ? true : failOperand(context, player::kQelnVaryingIndexBoundsError);
    case QelnSampler:
        if (fragment)
            return index < limits.fragmentSamplers ? true : failOperand(context, player::kQelnSamplerIndexBoundsError);
        // A level without vertex samplers refuses them when the operand is checked.
        return limits.vertexSamplers == 0 || index < limits.vertexSamplers
            ? true
            : failOperand(context, player::kQelnSamplerIndexBoundsError);
    case QelnDepthOutput:
        if (!fragment)
            return failOperand(context, player::kQelnDepthOutputInVertexError);
        return index < limits.depthOutputs ? true : failOperand(context, player::kQelnDepthOutputIndexBoundsError);
    case QelnInstanceId:
        return true;
    default:
        return isRewriterRegisterType(type) ? true : failOperand(context, player::kQelnUnknownRegisterTypeError);
    }
}

// A source kind of 0 marks an operand the opcode does not use, and all 64 bits of it must then be
// zero. Samplers branch off before the reserved-bit test because their layout gives those bits
// other meanings.
bool checkQelnSource(uint64_t operand, uint8_t sourceKind, QelnProgramType programType, bool internal,
    const QelnWrittenMap& written, const QelnLimits& limits, QelnValidationContext& context, uint32_t version)
{
    if (sourceKind == 0)
        return operand == 0 ? true : failOperand(context, player::kQelnUnusedOperandNotZeroError);
    QelnSource source = QelnSource::decode(operand);
    if (source.type == QelnSampler)
        return checkSamplerSource(operand, sourceKind, programType, internal, limits, context);
    if (sourceKind & QelnSourceSampler)
        return failOperand(context, player::kQelnSamplerRequiredError);
    if (source.reserved || source.indexSelect > 3 || hasReservedTypeBits(source.type, internal)
        || hasReservedTypeBits(source.indexType, internal))
        return failOperand(context, player::kQelnReservedBitsError);
    if (!source.indirect)
        return checkDirectSource(source, sourceKind, programType, internal, written, limits, context);
    return checkIndirectSource(source, sourceKind, programType, internal, written, limits, context, version);
}

namespace {

// The written maps of the open conditionals: per level the if branch's and the else branch's.
class QelnBranchMaps {
public:
    QelnWrittenMap& current() { return *m_current; }
    unsigned depth() const { return m_depth; }

    // The branch starts with a copy of the current map, so it sees what was written before it,
    // while its own writes stay apart. Levels are reused, so the else flag has to be reset. The
    // caller must have checked that the nesting limit leaves room for another level.
    void open()
    {
        Level& level = m_levels[m_depth];
        level.hasElse = false;
        level.ifMap = *m_current;
        m_current = &level.ifMap;
        ++m_depth;
    }
    // Needs at least one open level; checkConditional tests the depth before it calls this.
    bool hasElse() const { return m_levels[m_depth - 1].hasElse; }
    void startElse()
    {
        Level& level = m_levels[m_depth - 1];
        level.hasElse = true;
        // The else branch starts from the state before the conditional, because nothing written in
        // the if branch has run when this one does.
        level.elseMap = parentMap();
        m_current = &level.elseMap;
    }
    void close()
    {
        Level& level = m_levels[m_depth - 1];
        QelnWrittenMap& parent = parentMap();
        // Only components written on both branches are certain afterwards.
        if (level.hasElse) {
            // If one branch writes x and y (0x03) and the other y and z (0x06), the parent gains y
            // (0x02). Without an else the parent stays as it was, since the branch may not have
            // run.
            for (unsigned i = 0; i < kQelnMaxTemporaries; ++i)
                parent[i] |= level.ifMap[i] & level.elseMap[i];
        }
        // The depth is lowered last, because parentMap() works from the level that is still open.
        m_current = &parent;
        --m_depth;
    }

private:
    struct Level {
        bool hasElse { false };
        QelnWrittenMap ifMap {};
        QelnWrittenMap elseMap {};
    };

    // The map that was current when the innermost open level's opener ran.
    QelnWrittenMap& parentMap()
    {
        // The outermost conditional has no enclosing level, so its parent is the map of the
        // program's top level.
        if (m_depth <= 1)
            return m_base;
        Level& parent = m_levels[m_depth - 2];
        return parent.hasElse ? parent.elseMap : parent.ifMap;
    }

    QelnWrittenMap m_base {};
    Level m_levels[kQelnMaxNesting];
    QelnWrittenMap* m_current { &m_base };
    unsigned m_depth { 0 };
};

// Serves a single program: the branch maps, colour masks and sampler slots fill up during the run
// and are not reset at its start.
class QelnProgramValidator {
public:
    QelnProgramValidator(bool internal, QelnValidationContext& context)
        : m_internal(internal)
        , m_context(context)
    {
    }

    bool run(const uint8_t* program, size_t length, int level);

private:
    bool failWith(QelnErrorKind kind, int32_t id, int64_t integer = 0)
    {
        m_context.record(kind, id, integer);
        return false;
    }
    bool checkToken(const QelnToken&, uint32_t tokenNumber);
    bool checkConditional(uint32_t opcode);
    bool checkDestination(const QelnToken&);
    bool checkSamplerSlot(const QelnToken&);

    bool m_internal;
    QelnValidationContext& m_context;
    QelnProgramType m_type { QelnProgramType::Vertex };
    uint32_t m_version { 0 };
    int m_row { 0 };
    QelnLimits m_limits {};
    QelnBranchMaps m_branches;
    uint32_t m_previousOpcode { ~0u };
    uint8_t m_colourWritten[4] {};
    uint64_t m_samplerSlots[kQelnMaxFragmentSamplers] {};
    bool m_samplerSeen[kQelnMaxFragmentSamplers] {};
};

// Returns true if the header and all tokens pass and no conditional is left open. A null program
// returns false without recording an error.
bool QelnProgramValidator::run(const uint8_t* program, size_t length, int level)
{
    if (!program)
        return false;
    m_context.setTokenNumber(0);
    // A program needs the header and at least one whole token. This also guarantees that the
    // header bytes read below exist.
    if (length <= kQelnHeaderSize + kQelnTokenSize - 1)
        return failWith(QelnErrorKind::Program, player::kQelnProgramTooShortError);
    if (program[0] != kQelnMagic)
        return failWith(QelnErrorKind::Program, player::kQelnWrongMagicError);
    // The version takes bytes 1 to 4, between the magic byte and the type tag in byte 5. Byte 6
    // gives the program type, 0 or 1.
    m_version = readQelnU32(program + 1);
    if (m_version > kQelnHighestVersion)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnBadVersionError, kQelnHighestVersion);
    if (program[5] != kQelnTypeTag)
        return failWith(QelnErrorKind::Program, player::kQelnBadTypeTagError);
    if (program[6] > 1)
        return failWith(QelnErrorKind::Program, player::kQelnBadShaderTypeError);
    m_type = QelnProgramType(program[6]);
    level = std::clamp(level, 0, kQelnHighestLevel);
    // Version 2 needs level 2, version 3 needs level 4 and version 4 needs level 5.
    if ((m_version == 2 && level < 2) || (m_version == 3 && level < 4) || (m_version == 4 && level < 5))
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnVersionNotInProfileError, m_version);
    m_row = qelnLimitsRow(m_version, level);
    m_limits = kQelnLimits[size_t(m_row)];

    size_t count = qelnTokenCount(length);
    for (size_t index = 0; index < count; ++index) {
        // Messages count tokens from 1, as 0 stands for the header.
        uint32_t tokenNumber = uint32_t(index + 1);
        m_context.setTokenNumber(tokenNumber);
        if (!checkToken(readQelnToken(qelnTokenAt(program, index)), tokenNumber))
            return false;
    }
    if (m_branches.depth() > 0)
        return failWith(QelnErrorKind::Program, player::kQelnOpenConditionalError);
    return true;
}

// The order of the checks carries meaning. The opcode range comes first because the opcode indexes
// the table. The sources come before the destination, so a token cannot satisfy its own read: a
// move of temporary 0 onto itself fails if nothing wrote it earlier.
bool QelnProgramValidator::checkToken(const QelnToken& token, uint32_t tokenNumber)
{
    uint32_t op = token.opcode;
    // Cleared so that an opcode out of range is not reported under the name of the previous
    // token's opcode.
    m_context.setOpcodeName("");
    if (op >= kQelnOpcodeCount)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnOpcodeOutOfRangeError, op);
    const QelnOpcodeInfo& info = kQelnOpcodes[op];
    m_context.setOpcodeName(info.name);
    bool fragment = m_type == QelnProgramType::Fragment;
    if (info.groups & QelnOpcodeGroup::NotImplemented)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnOpcodeNotImplementedError);
    if ((info.groups & QelnOpcodeGroup::FragmentOnly) && !fragment)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnFragmentOnlyOpcodeError);
    if ((info.groups & QelnOpcodeGroup::Level2) && m_row < 2)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnOpcodeNeedsVersion2Error);

    // Taken before checkConditional can switch maps, so the operands of an opener are judged by
    // the state outside the conditional it opens.
    const QelnWrittenMap& written = m_branches.current();
    m_context.setOperandName("source operand 1");
    if (!checkQelnSource(token.source1, info.source1, m_type, m_internal, written, m_limits, m_context, m_version))
        return false;
    m_context.setOperandName("source operand 2");
    if (!checkQelnSource(token.source2, info.source2, m_type, m_internal, written, m_limits, m_context, m_version))
        return false;

    QelnSource source1 = QelnSource::decode(token.source1);
    QelnSource source2 = QelnSource::decode(token.source2);
    bool twoSource = info.groups & QelnOpcodeGroup::TwoSource;
    bool opener = info.groups & QelnOpcodeGroup::Opener;
    if (op < uint32_t(QelnOpcode::Els) || op > uint32_t(QelnOpcode::Ted)) {
        // An operation whose inputs are all constants is refused. The rule for a single constant
        // is lifted for internal programs, because the rewriter emits such tokens: dividing by a
        // constant becomes an Rcp of that constant.
        bool bothConstants = twoSource && !opener && source1.type == QelnConstant && source2.type == QelnConstant;
        bool constantOperand = !(twoSource && !opener) && !m_internal && op != uint32_t(QelnOpcode::Mov)
            && source1.type == QelnConstant;
        if (bothConstants || constantOperand)
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnBothConstantsError, tokenNumber);
    }
    if ((info.groups & QelnOpcodeGroup::SecondIdentity) && source2.swizzle != kQelnIdentitySwizzle)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnSecondOperandSwizzleError);
    bool texture = op == uint32_t(QelnOpcode::Tex) || op == uint32_t(QelnOpcode::Tld);
    // The second operand of these texture opcodes is a sampler, whose bits do not hold an indirect
    // flag, so they are left out of the test.
    if (twoSource && !texture && source1.indirect && source2.indirect)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnBothIndirectError);
    // Comparing an operand with itself always has the same outcome. The test is on the raw operand
    // bits, and it applies from limits row 2 on.
    if (m_row >= 2 && (info.groups & QelnOpcodeGroup::Comparison) && token.source1 == token.source2)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnConstantConditionError, tokenNumber);
    if (!checkConditional(op))
        return false;
    if (!checkDestination(token))
        return false;

    // Read after checkConditional, so it already reflects an opener or EndIf in this token.
    unsigned depth = m_branches.depth();
    // Derivatives are taken from neighbouring pixels, which may not have run the same branch. A
    // texture read has the same problem with computed coordinates, so inside a conditional a
    // fragment program must pass a varying directly.
    if ((op == uint32_t(QelnOpcode::Ddx) || op == uint32_t(QelnOpcode::Ddy)) && depth > 0)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnDerivativeInIfError, tokenNumber);
    if (op == uint32_t(QelnOpcode::Tex) && depth > 0 && fragment && source1.type != QelnVarying)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnComputedTexCoordInIfError, tokenNumber);
    if (op == uint32_t(QelnOpcode::Tld) && fragment)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnVertexOnlyOpcodeError);
    if (op == uint32_t(QelnOpcode::Tld) && m_version <= 3)
        return failWith(QelnErrorKind::Program, player::kQelnVertexFetchNeedsVersion4Error);
    if (texture && !checkSamplerSlot(token))
        return false;
    // Rewritten programs are exempt, since expanding one token into several makes them longer.
    if (!m_internal && tokenNumber > m_limits.tokens)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnTooManyTokensError, tokenNumber);
    // Kept for the empty branch test at the next EndIf, so it must be set after the checks of this
    // token.
    m_previousOpcode = op;
    return true;
}

// Opens, switches or closes a level of the branch maps and refuses tokens that do not fit the
// nesting. Opcodes outside the three conditional groups pass through unchanged.
bool QelnProgramValidator::checkConditional(uint32_t op)
{
    uint32_t groups = kQelnOpcodes[op].groups;
    if (groups & QelnOpcodeGroup::Opener) {
        if (m_branches.depth() >= m_limits.nesting)
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnNestingOverflowError);
        m_branches.open();
        return true;
    }
    if (groups & QelnOpcodeGroup::Else) {
        // An else needs an open conditional that does not have one yet. The depth is tested first,
        // as hasElse() looks at the innermost level.
        if (m_branches.depth() == 0 || m_branches.hasElse())
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnBrokenElseChainError);
        m_branches.startElse();
        return true;
    }
    if (groups & QelnOpcodeGroup::EndIf) {
        if (m_branches.depth() == 0)
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnNestingUnderflowError);
        m_branches.close();
        // An EndIf right after its opener or else closes a branch with nothing in it.
        if (qelnOpcodeIn(m_previousOpcode, QelnOpcodeGroup::Opener | QelnOpcodeGroup::Else))
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnEmptyBranchError);
    }
    return true;
}

// Checks where a token writes and, once everything has passed, records the written components for
// later reads.
bool QelnProgramValidator::checkDestination(const QelnToken& token)
{
    const QelnOpcodeInfo& info = kQelnOpcodes[token.opcode];
    if (info.groups & QelnOpcodeGroup::NoDestination) {
        return token.destination == 0
            ? true
            : failWith(QelnErrorKind::ProgramOpcode, player::kQelnDestinationNotZeroError);
    }
    m_context.setOperandName("destination operand");
    QelnDestination destination = QelnDestination::decode(token.destination);
    bool fragment = m_type == QelnProgramType::Fragment;
    if (!checkQelnRegister(destination.type, destination.number, m_type, m_limits, m_context))
        return false;
    if (destination.mask > kQelnFullMask || hasReservedTypeBits(destination.type, m_internal))
        return failOperand(m_context, player::kQelnReservedBitsError);
    switch (destination.type) {
    case QelnAttribute:
        return failOperand(m_context, player::kQelnAttributeWrittenError);
    case QelnConstant:
        return failOperand(m_context, player::kQelnConstantWrittenError);
    case QelnTemporary:
        break;
    case QelnOutput:
        // A fragment colour must be written whole by one token, while a vertex output may be put
        // together from several partial writes.
        if (fragment && destination.mask != kQelnFullMask)
            return failOperand(m_context, player::kQelnColorOutputMaskError);
        break;
    case QelnVarying:
        if (fragment)
            return failOperand(m_context, player::kQelnVaryingWrittenInFragmentError);
        break;
    case QelnSampler:
        return failOperand(m_context, player::kQelnSamplerWrittenError);
    case QelnDepthOutput:
        if (fragment && destination.mask != 1)
            return failOperand(m_context, player::kQelnDepthOutputMaskError);
        break;
    case QelnInstanceId:
        return failOperand(m_context, player::kQelnInstanceIdWrittenError);
    case QelnScratchTemporary:
    case QelnInlineTemporary:
    case QelnAddressRegister:
        // The rewriter's writable registers are accepted in internal mode and otherwise treated as
        // unknown types.
        if (m_internal)
            break;
        [[fallthrough]];
    default:
        return failOperand(m_context, player::kQelnUnknownRegisterTypeError);
    }
    if (destination.mask == 0)
        return failOperand(m_context, player::kQelnWriteMaskZeroError);
    if ((info.groups & QelnOpcodeGroup::MaskXyz) && destination.mask != 7)
        return failWith(QelnErrorKind::ProgramOpcode, player::kQelnDestinationMaskXyzError);
    bool output = destination.type == QelnOutput || destination.type == QelnDepthOutput;
    // Outputs must be written at the top level, so that whether they receive a value does not
    // depend on a branch.
    if (output && m_branches.depth() > 0)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnOutputInConditionalError);
    if (output && fragment && destination.type == QelnOutput) {
        uint8_t& written = m_colourWritten[destination.number & 3];
        // Each colour output may be written once. As partial masks were refused above, a second
        // write to the same output always overlaps the first.
        if (written & destination.mask)
            return failWith(QelnErrorKind::ProgramInteger, player::kQelnColorOutputRewrittenError);
        written |= destination.mask;
    }
    // The write goes into the map of the innermost open branch, and close() decides whether it
    // still counts after the conditional.
    if (destination.type == QelnTemporary)
        m_branches.current()[destination.number] |= destination.mask;
    return true;
}

// Requires all reads through one sampler number to agree on its settings. The first use stores the
// whole operand, and later ones are compared with it.
bool QelnProgramValidator::checkSamplerSlot(const QelnToken& token)
{
    // The low 16 bits of the operand hold the sampler number.
    unsigned number = uint16_t(token.source2);
    if (number >= kQelnMaxFragmentSamplers)
        return true;
    if (!m_samplerSeen[number]) {
        m_samplerSeen[number] = true;
        m_samplerSlots[number] = token.source2;
        return true;
    }
    // The exclusive or leaves the bits in which the two uses differ. Differences in the special
    // flags are masked out, so two reads may vary in those but not, for example, in filter or
    // wrapping.
    if ((m_samplerSlots[number] ^ token.source2) & ~kQelnSamplerSpecialBits)
        return failWith(QelnErrorKind::ProgramInteger, player::kQelnSamplerMismatchError);
    m_samplerSlots[number] |= token.source2 & kQelnSamplerSpecialBits;
    return true;
}

} // namespace

// Builds a new validator for each call, so nothing carries over between programs. The context, in
// contrast, belongs to the caller, and an error already held there keeps new ones from being
// recorded.
bool validateQelnProgram(const uint8_t* program, size_t length, bool internal, int level,
    QelnValidationContext& context)
{
    QelnProgramValidator validator(internal, context);
    return validator.run(program, length, level);
}

} // namespace glimt::gpu3d
