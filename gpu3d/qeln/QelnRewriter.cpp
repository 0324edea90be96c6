/*
 * Turns Qeln bytecode into an equivalent token stream that avoids the forms named in a rewrite
 * set. The public entry point runs one pass object over the program, validates what came out and
 * calls itself on the result with the next scratch register, so a rewrite may emit tokens that
 * another rewrite still has to handle. Within a pass, each token goes through an ordered list of
 * tests, and the first one that matches emits the replacement and ends the work on that token.
 * Intermediate values live in the pass's scratch register, while constants such as 0 and 1 come
 * from the literal registers. A rewrite must therefore not match its own output, or the passes
 * would use up the scratch registers and the call would fail.
 */
#include "gpu3d/qeln/QelnRewriter.h"

#include "gpu3d/qeln/QelnValidator.h"

#include <cstring>

namespace glimt::gpu3d {

// Rows are register numbers and columns are components. The tokens emitted here read x and y of
// row 0, so those two must stay 0 and 1: literalSource(0) and literalSource(1) depend on it.
const float kQelnLiterals[4][4] = {
    { 0.0f, 1.0f, 0.0f, 0.0f },
    { -1.5500992e-06f, -2.1701389e-05f, 0.0026041667f, 0.00026041668f },
    { -0.020833334f, -0.125f, 1.0f, 0.5f },
    { 0.15915494f, 0.5f, 6.2831855f, -3.1415927f },
};

namespace {

// A swizzle packs four 2-bit selectors, with the one for x in the lowest bits. The order matters
// to restrictQelnSwizzle, which returns the result built from the first candidate that fits.
constexpr uint8_t kNativeSwizzles[] = { 0x00, 0x55, 0xAA, 0xFF, 0xE4, 0xC9, 0xD2, 0x1B };
// The highest scratch number a pass may start with. A pass that expands Seq or Sne also writes the
// register after it, so number 26 can still appear in a program.
constexpr unsigned kLastScratch = 25;

// Multiplying by 0x55 copies the 2-bit selector into all four positions: 2 gives 0xAA. The
// selector must be 0 to 3, since 4 would be cut to 0x54, which is no replicated swizzle.
uint8_t replicate(unsigned selector)
{
    return uint8_t(selector * 0x55);
}

bool isReplicated(uint8_t swizzle)
{
    return swizzle == 0x00 || swizzle == 0x55 || swizzle == 0xAA || swizzle == 0xFF;
}

// Swizzle xyzw with the w selector replaced by the z selector.
uint8_t wFromZ(uint8_t swizzle)
{
    // Bits 4 and 5 hold the z selector and are copied to bits 6 and 7. For example 0xE4 keeps 0x24
    // and gains 0x80, giving 0xA4, which reads x, y, z, z. A three-component operation can then
    // name a source without touching its w, which may never have been written.
    return uint8_t((swizzle & 0x3F) | (((swizzle >> 4) & 3) << 6));
}

// The selector picks a component of literal register 0 and is replicated, so the constant reaches
// whatever components the token writes.
QelnSource literalSource(unsigned selector)
{
    return { 0, 0, replicate(selector), QelnLiteralConstant, 0, 0, 0, false };
}

QelnSource plainSource(uint8_t type, uint16_t number, uint8_t swizzle)
{
    return { number, 0, swizzle, type, 0, 0, 0, false };
}

// An indirect source never counts as the same register, because its number names the index
// register and not the register that is read.
bool sameRegister(const QelnDestination& destination, const QelnSource& source)
{
    return !source.indirect && destination.type == source.type && destination.number == source.number;
}

bool isTexture(uint32_t op)
{
    return op == uint32_t(QelnOpcode::Tex) || op == uint32_t(QelnOpcode::Ted) || op == uint32_t(QelnOpcode::Tld);
}

// The components a token's source swizzles matter at, for the native swizzle rewrite.
uint8_t relevantComponents(const QelnToken& token, bool& sourceOneOnly)
{
    sourceOneOnly = false;
    switch (QelnOpcode(token.opcode)) {
    case QelnOpcode::Crs:
    case QelnOpcode::Dp3:
    case QelnOpcode::M33:
        return 0x07;
    case QelnOpcode::Tex:
        // With dimension 0 just x and y of the coordinate count, so its z and w selectors may be
        // changed freely. Other dimensions keep all four.
        if (QelnSamplerField::decode(token.source2).dimension == 0) {
            sourceOneOnly = true;
            return 0x03;
        }
        return kQelnFullMask;
    case QelnOpcode::Dp4:
    case QelnOpcode::M44:
    case QelnOpcode::M43:
    case QelnOpcode::Nrm:
    case QelnOpcode::Ted:
    case QelnOpcode::Tld:
        return kQelnFullMask;
    default:
        // For the remaining opcodes, component c of the result depends on component c of the
        // sources, so the selectors at unwritten components are free to change.
        return QelnDestination::decode(token.destination).mask & kQelnFullMask;
    }
}

// Holds the state of one pass: the enabled rewrites, the scratch register, the growing output and
// a record of what the address register currently holds. A new object is built for each pass, so
// that record starts empty every time.
class QelnRewritePass {
public:
    QelnRewritePass(uint64_t set, unsigned scratch)
        : m_set(set)
        , m_scratch(uint16_t(scratch))
    {
    }

    std::vector<uint8_t> run(const uint8_t* program, size_t length, QelnProgramSummary& summary);

private:
    bool on(QelnRewrite rewrite) const { return m_set & qelnRewriteBit(rewrite); }
    void emit(const QelnToken& token);
    void emit(QelnOpcode op, uint32_t destination, uint64_t source1, uint64_t source2 = 0)
    {
        emit(QelnToken { uint32_t(op), destination, source1, source2 });
    }
    uint32_t scratchDestination(uint8_t mask, uint16_t offset = 0) const
    {
        return QelnDestination { uint16_t(m_scratch + offset), mask, QelnScratchTemporary }.encode();
    }
    uint64_t scratchSource(uint8_t swizzle = kQelnIdentitySwizzle, uint16_t offset = 0) const
    {
        return plainSource(QelnScratchTemporary, uint16_t(m_scratch + offset), swizzle).encode();
    }
    // The token into scratch (with `mask`, the token's own when 0), then a move of it into the
    // token's destination.
    void viaScratch(const QelnToken& token, uint8_t mask = 0, uint8_t swizzle = kQelnIdentitySwizzle);
    // A move of source 1 into scratch, then the token reading scratch as source 1.
    void sourceOneViaScratch(QelnToken token);

    void rewriteToken(const QelnToken& token);
    bool loadAddressRegister(const QelnToken& token);
    bool nativeSwizzles(const QelnToken& token);
    bool scalarise(const QelnToken& token);
    bool byOpcode(const QelnToken& token);
    void expandMatrix(const QelnToken& token);
    void rewriteTexture(QelnToken token);
    void forgetLoadedIndex(const QelnToken& token);

    uint64_t m_set;
    uint16_t m_scratch;
    std::vector<uint8_t> m_output;
    bool m_indexLoaded { false };
    uint8_t m_indexType { 0 };
    uint16_t m_indexNumber { 0 };
    uint8_t m_indexSelect { 0 };
};

void QelnRewritePass::emit(const QelnToken& token)
{
    size_t at = m_output.size();
    m_output.resize(at + kQelnTokenSize);
    writeQelnToken(m_output.data() + at, token);
}

void QelnRewritePass::viaScratch(const QelnToken& token, uint8_t mask, uint8_t swizzle)
{
    QelnToken inner = token;
    uint8_t ownMask = QelnDestination::decode(token.destination).mask;
    // A mask of 0 means the token's own. The final move always uses the original destination, so
    // computing extra components in scratch does not widen what the program writes.
    inner.destination = scratchDestination(mask ? mask : ownMask);
    emit(inner);
    emit(QelnOpcode::Mov, token.destination, scratchSource(swizzle));
}

void QelnRewritePass::sourceOneViaScratch(QelnToken token)
{
    // The move applies the old swizzle and any indirect addressing, so the token can afterwards
    // read scratch in plain order.
    emit(QelnOpcode::Mov, scratchDestination(kQelnFullMask), token.source1);
    // Openers and Kil take a replicated swizzle. The value they used was itself replicated, so
    // after the move it sits in every scratch component and x can stand for it.
    bool scalar = qelnOpcodeIn(token.opcode, QelnOpcodeGroup::Opener) || token.opcode == uint32_t(QelnOpcode::Kil);
    token.source1 = scratchSource(scalar ? 0x00 : kQelnIdentitySwizzle);
    emit(token);
}

std::vector<uint8_t> QelnRewritePass::run(const uint8_t* program, size_t length, QelnProgramSummary& summary)
{
    // The header is carried over unchanged and the tokens are appended after it.
    m_output.assign(program, program + kQelnHeaderSize);
    for (unsigned i = 0; i < kQelnMaxVaryings; ++i) {
        if (!summary.conditionalVaryings[i])
            continue;
        // A varying that some component reaches only inside a conditional starts at zero.
        emit(QelnOpcode::Mov, QelnDestination { uint16_t(i), kQelnFullMask, QelnVarying }.encode(),
            literalSource(0).encode());
        // The summary is shared by the following passes. Without this reset each pass would insert
        // the same moves again, the output would never settle and the scratch registers would run
        // out.
        summary.conditionalVaryings[i] = 0;
    }
    size_t count = qelnTokenCount(length);
    for (size_t index = 0; index < count; ++index) {
        QelnToken token = readQelnToken(qelnTokenAt(program, index));
        rewriteToken(token);
        // This runs after the rewrite and on the original token, since a token may read through an
        // index register and overwrite it at once: the read still uses the loaded value, and later
        // tokens must not.
        forgetLoadedIndex(token);
    }
    return std::move(m_output);
}

// Drops the record when a token overwrites the very component that was copied into the address
// register. With z of temporary 2 loaded, a write to temporary 2 with mask 0x04 clears the record
// and one with mask 0x03 leaves it.
void QelnRewritePass::forgetLoadedIndex(const QelnToken& token)
{
    if (!m_indexLoaded || qelnOpcodeIn(token.opcode, QelnOpcodeGroup::NoDestination))
        return;
    QelnDestination destination = QelnDestination::decode(token.destination);
    if (destination.type == m_indexType && destination.number == m_indexNumber
        && (destination.mask & (1u << m_indexSelect)))
        m_indexLoaded = false;
}

// The order of the tests sets which rewrite goes first. A token that needs several gets the others
// in later passes, when the emitted tokens come through here again.
void QelnRewritePass::rewriteToken(const QelnToken& token)
{
    uint32_t op = token.opcode;
    uint32_t groups = kQelnOpcodes[op].groups;
    bool twoSource = groups & QelnOpcodeGroup::TwoSource;
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    QelnDestination d = QelnDestination::decode(token.destination);

    if (on(QelnRewriteLoadAddressRegister) && loadAddressRegister(token))
        return;
    if (on(QelnRewriteNativeSwizzles) && nativeSwizzles(token))
        return;
    if (on(QelnRewriteIndirectSourceViaScratch) && twoSource && s1.indirect)
        return sourceOneViaScratch(token);
    if (on(QelnRewriteOneAttributeSource) && twoSource && s1.type == QelnAttribute && s2.type == QelnAttribute)
        return sourceOneViaScratch(token);
    if (on(QelnRewriteComparisonsByMinMax)
        && (op == uint32_t(QelnOpcode::Seq) || op == uint32_t(QelnOpcode::Sne))) {
        // Equality is a >= b and b >= a, so the minimum of the two results is 1 just when both
        // hold. Inequality is a < b or b < a, so the maximum is used. For 2 and 3, Sge gives 0 and
        // 1 and the minimum is 0, while Slt gives 1 and 0 and the maximum is 1.
        QelnOpcode compare = op == uint32_t(QelnOpcode::Seq) ? QelnOpcode::Sge : QelnOpcode::Slt;
        emit(compare, scratchDestination(kQelnFullMask), token.source1, token.source2);
        emit(compare, scratchDestination(kQelnFullMask, 1), token.source2, token.source1);
        emit(op == uint32_t(QelnOpcode::Seq) ? QelnOpcode::Min : QelnOpcode::Max, token.destination, scratchSource(),
            scratchSource(kQelnIdentitySwizzle, 1));
        return;
    }
    if (on(QelnRewriteOneVaryingSource) && twoSource && s1.type == QelnVarying && s2.type == QelnVarying)
        return sourceOneViaScratch(token);
    if (on(QelnRewriteOneConstantSource) && twoSource && s1.type == QelnConstant && s2.type == QelnConstant)
        return sourceOneViaScratch(token);
    bool hasDestination = !(groups & QelnOpcodeGroup::NoDestination);
    // A move with the identity swizzle is let through because viaScratch ends in exactly such a
    // move. Without the exception, every pass would rewrite it again.
    if (on(QelnRewriteOutputsOnlyByMove) && hasDestination && d.type == QelnOutput
        && !(op == uint32_t(QelnOpcode::Mov) && s1.swizzle == kQelnIdentitySwizzle))
        return viaScratch(token, kQelnFullMask);
    // The value is computed in x of scratch alone and moved with a replicated x. That move meets
    // the condition tested here, so the next pass leaves it as it is.
    if (on(QelnRewriteDepthFromOneComponent) && hasDestination && d.type == QelnDepthOutput
        && !(isReplicated(s1.swizzle) && (!twoSource || isReplicated(s2.swizzle))))
        return viaScratch(token, 0x01, 0x00);
    if (on(QelnRewriteScalarise) && scalarise(token))
        return;
    if (byOpcode(token))
        return;
    emit(token);
}

// Copies the index component of an indirect operand into x of address register 0 and makes the
// operand index through that. In an indirect operand the number field names the index register, so
// it is replaced together with the type and selector, while the offset and the swizzle of the
// constant stay. Returns false when neither source needs it.
bool QelnRewritePass::loadAddressRegister(const QelnToken& token)
{
    QelnToken rewritten = token;
    uint64_t* field = nullptr;
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    // Operands that already index through the address register are skipped, which is what stops
    // the next pass from matching them.
    if (s1.indirect && s1.type != QelnSampler && s1.indexType != QelnAddressRegister)
        field = &rewritten.source1;
    else if (s2.indirect && s2.type != QelnSampler && s2.indexType != QelnAddressRegister && !isTexture(token.opcode)
        && qelnOpcodeIn(token.opcode, QelnOpcodeGroup::TwoSource))
        field = &rewritten.source2;
    if (!field)
        return false;
    QelnSource source = QelnSource::decode(*field);
    // A run of operands that share one index component needs a single load: type, number and
    // selector must all match the record.
    bool loaded = m_indexLoaded && m_indexType == source.indexType && m_indexNumber == source.number
        && m_indexSelect == source.indexSelect;
    if (!loaded) {
        emit(QelnOpcode::Mov, QelnDestination { 0, 0x01, QelnAddressRegister }.encode(),
            plainSource(source.indexType, source.number, replicate(source.indexSelect)).encode());
        m_indexLoaded = true;
        m_indexType = source.indexType;
        m_indexNumber = source.number;
        m_indexSelect = source.indexSelect;
    }
    source.indexType = QelnAddressRegister;
    source.number = 0;
    source.indexSelect = 0;
    *field = source.encode();
    emit(rewritten);
    return true;
}

// First tries to make the swizzles native by changing selectors that have no effect. If one source
// still has a foreign swizzle, it is assembled in scratch. When both do, source 1 is moved in this
// pass and source 2 in the next.
bool QelnRewritePass::nativeSwizzles(const QelnToken& token)
{
    const QelnOpcodeInfo& info = kQelnOpcodes[token.opcode];
    // A sampler operand has no swizzle, so its bits must not be read as one.
    bool checkTwo = info.source2 != 0 && !(info.source2 & QelnSourceSampler);
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    bool firstNative = info.source1 == 0 || isQelnNativeSwizzle(s1.swizzle);
    bool secondNative = !checkTwo || isQelnNativeSwizzle(s2.swizzle);
    if (firstNative && secondNative)
        return false;
    bool sourceOneOnly = false;
    uint8_t relevant = relevantComponents(token, sourceOneOnly);
    if (info.source1)
        s1.swizzle = restrictQelnSwizzle(relevant, s1.swizzle);
    if (checkTwo && !sourceOneOnly)
        s2.swizzle = restrictQelnSwizzle(relevant, s2.swizzle);
    QelnToken rewritten = token;
    if (info.source1)
        rewritten.source1 = s1.encode();
    if (checkTwo)
        rewritten.source2 = s2.encode();
    bool firstNow = info.source1 == 0 || isQelnNativeSwizzle(s1.swizzle);
    bool secondNow = !checkTwo || isQelnNativeSwizzle(s2.swizzle);
    if (firstNow && secondNow) {
        emit(rewritten);
        return true;
    }
    // Move the source that stays foreign into scratch one component at a time.
    QelnSource moved = firstNow ? s2 : s1;
    // Each move writes one component and reads a replicated selector, and replicated swizzles are
    // native. A source swizzle of y, x, z, w with relevant components x and y becomes two moves:
    // scratch x from y, then scratch y from x.
    for (unsigned c = 0; c < 4; ++c) {
        if (!(relevant & (1u << c)))
            continue;
        QelnSource component = moved;
        component.swizzle = replicate(moved.selector(c));
        emit(QelnOpcode::Mov, scratchDestination(uint8_t(1u << c)), component.encode());
    }
    if (firstNow)
        rewritten.source2 = scratchSource();
    else
        rewritten.source1 = scratchSource();
    emit(rewritten);
    return true;
}

// Splits the listed operations into one token per written component, each with replicated
// selectors. Rcp with mask 0x03 and swizzle 0xE4 becomes one token with mask 0x01 reading 0x00 and
// one with mask 0x02 reading 0x55. Sources that are replicated already return false, so the tokens
// emitted here are not split again.
bool QelnRewritePass::scalarise(const QelnToken& token)
{
    switch (QelnOpcode(token.opcode)) {
    case QelnOpcode::Rcp:
    case QelnOpcode::Sqt:
    case QelnOpcode::Rsq:
    case QelnOpcode::Pow:
    case QelnOpcode::Log:
    case QelnOpcode::Exp:
        break;
    default:
        return false;
    }
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    bool twoSource = token.opcode == uint32_t(QelnOpcode::Pow);
    if (isReplicated(s1.swizzle) && (!twoSource || isReplicated(s2.swizzle)))
        return false;
    QelnDestination d = QelnDestination::decode(token.destination);
    for (unsigned c = 0; c < 4; ++c) {
        if (!(d.mask & (1u << c)))
            continue;
        QelnDestination one = d;
        one.mask = uint8_t(1u << c);
        uint64_t first = plainSource(s1.type, s1.number, replicate(s1.selector(c))).encode();
        uint64_t second = twoSource ? plainSource(s2.type, s2.number, replicate(s2.selector(c))).encode() : 0;
        emit(QelnToken { token.opcode, one.encode(), first, second });
    }
    return true;
}

// Computes one dot product per matrix row into its own scratch component, then moves the result to
// the destination. Going through scratch keeps an early row from overwriting the vector or a
// matrix row that later dot products still read.
void QelnRewritePass::expandMatrix(const QelnToken& token)
{
    bool m33 = token.opcode == uint32_t(QelnOpcode::M33);
    unsigned rows = token.opcode == uint32_t(QelnOpcode::M44) ? 4 : 3;
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    if (m33) {
        s1.swizzle = wFromZ(s1.swizzle);
        s2.swizzle = wFromZ(s2.swizzle);
    }
    for (unsigned row = 0; row < rows; ++row) {
        QelnSource rowSource = s2;
        // Rows are consecutive registers. A direct operand steps its register number, but in an
        // indirect one that field names the index register, so the row has to be added to the
        // constant offset.
        if (rowSource.indirect)
            rowSource.offset = uint8_t(rowSource.offset + row);
        else
            rowSource.number = uint16_t(rowSource.number + row);
        emit(m33 ? QelnOpcode::Dp3 : QelnOpcode::Dp4, scratchDestination(uint8_t(1u << row)), s1.encode(),
            rowSource.encode());
    }
    // With three rows, w of scratch is never written, so the swizzle 0xA4 reads z in its place.
    emit(QelnOpcode::Mov, token.destination, scratchSource(rows == 4 ? kQelnIdentitySwizzle : 0xA4));
}

// Always emits something, so byOpcode reports texture tokens as done. Flag 8 in the special field
// marks a token whose read format has been dealt with, which keeps the next pass from expanding it
// again.
void QelnRewritePass::rewriteTexture(QelnToken token)
{
    QelnSamplerField sampler = QelnSamplerField::decode(token.source2);
    QelnDestination d = QelnDestination::decode(token.destination);
    bool handled = sampler.special & 8;
    uint64_t special8 = uint64_t(8) << kQelnSamplerSpecialShift;
    uint8_t zeroMask = 0;
    if (on(QelnRewriteOneTwoChannelFormats) && !handled && (sampler.readFormat == 4 || sampler.readFormat == 5)) {
        // Formats without green or blue read those components as zero.
        uint8_t missing = sampler.readFormat == 5 ? 0x04 : 0x06;
        zeroMask = d.mask & missing;
        token.source2 |= special8;
        handled = true;
    }
    if (on(QelnRewriteSeparateAlphaTexture) && !handled && sampler.readFormat == 2) {
        // The alpha comes from a texture of its own: the sampler with flag 8 read into a full
        // mask is that texture; read into xyz it is the colour texture.
        QelnToken alpha = token;
        alpha.source2 |= special8;
        alpha.destination = scratchDestination(kQelnFullMask);
        emit(alpha);
        // The first read fills all of scratch, so its y is saved in w before the second read. That
        // one has mask 0x07 and leaves w alone; in the other order the full read would wipe out
        // the colour.
        emit(QelnOpcode::Mov, scratchDestination(0x08), scratchSource(0x55));
        alpha.destination = scratchDestination(0x07);
        emit(alpha);
        d.mask = kQelnFullMask;
        emit(QelnOpcode::Mov, d.encode(), scratchSource());
        return;
    }
    if (on(QelnRewriteOpaqueAlpha) && !handled && sampler.readFormat == 1) {
        QelnToken opaque = token;
        opaque.source2 |= special8;
        opaque.destination = scratchDestination(kQelnFullMask);
        emit(opaque);
        // The read replaces all four components, so alpha can be set to 1 only after it. The move
        // to the destination then applies the token's own mask.
        emit(QelnOpcode::Mov, scratchDestination(0x08), literalSource(1).encode());
        emit(QelnOpcode::Mov, token.destination, scratchSource());
        return;
    }
    QelnSource s1 = QelnSource::decode(token.source1);
    if (on(QelnRewriteTextureMaskViaScratch) && d.mask != kQelnFullMask)
        viaScratch(token, kQelnFullMask);
    else if (on(QelnRewriteTextureCoordinatesViaScratch) && s1.swizzle != kQelnIdentitySwizzle)
        sourceOneViaScratch(token);
    else if (on(QelnRewriteConstantCoordinatesViaScratch) && s1.type == QelnConstant)
        sourceOneViaScratch(token);
    else
        emit(token);
    // The zeros must follow the read, which would otherwise overwrite them. With format 4 and mask
    // 0x0F, mask 0x06 is cleared here; with mask 0x01 nothing is missing and no move is emitted.
    if (zeroMask) {
        QelnDestination zeroed = d;
        zeroed.mask = zeroMask;
        emit(QelnOpcode::Mov, zeroed.encode(), literalSource(0).encode());
    }
}

// Handles the rewrites that depend on the opcode. A false return means that nothing was emitted
// and the caller must emit the token itself.
bool QelnRewritePass::byOpcode(const QelnToken& token)
{
    QelnSource s1 = QelnSource::decode(token.source1);
    QelnSource s2 = QelnSource::decode(token.source2);
    QelnDestination d = QelnDestination::decode(token.destination);
    bool ordinaryDestination = d.type == QelnTemporary || d.type == QelnScratchTemporary;
    switch (QelnOpcode(token.opcode)) {
    case QelnOpcode::Div:
        if (!on(QelnRewriteExpandDivide))
            return false;
        // a / b becomes a * (1 / b). The reciprocal is kept in scratch, so the destination may be
        // the same register as either operand.
        emit(QelnOpcode::Rcp, scratchDestination(kQelnFullMask), token.source2);
        emit(QelnOpcode::Mul, token.destination, token.source1, scratchSource());
        return true;
    case QelnOpcode::Sqt:
        if (!on(QelnRewriteExpandSquareRoot))
            return false;
        // The reciprocal square root of 1 / x is the square root of x: 4 gives 0.25 in scratch and
        // then 2.
        emit(QelnOpcode::Rcp, scratchDestination(d.mask), token.source1);
        emit(QelnOpcode::Rsq, token.destination, scratchSource());
        return true;
    case QelnOpcode::Pow:
        if ((on(QelnRewritePowerCrossViaScratch) && !ordinaryDestination)
            || (on(QelnRewritePowerAliasViaScratch) && sameRegister(d, s2))) {
            viaScratch(token);
            return true;
        }
        return false;
    case QelnOpcode::Nrm:
        if (on(QelnRewriteExpandNormalise)) {
            QelnSource xyz = s1;
            // The dot product uses three components, so w is pointed at z and the source's own w
            // is not needed. The squared length goes to scratch x, is turned into its reciprocal
            // square root there and scales the original source: (3, 0, 4) gives 25, then 0.2, then
            // (0.6, 0, 0.8).
            xyz.swizzle = wFromZ(s1.swizzle);
            emit(QelnOpcode::Dp3, scratchDestination(0x01), xyz.encode(), xyz.encode());
            emit(QelnOpcode::Rsq, scratchDestination(0x01), scratchSource(0x00));
            emit(QelnOpcode::Mul, token.destination, scratchSource(0x00), token.source1);
            return true;
        }
        if (on(QelnRewriteNormaliseViaScratch) && (sameRegister(d, s1) || !ordinaryDestination)) {
            viaScratch(token, 0x07, 0xA4);
            return true;
        }
        return false;
    case QelnOpcode::Crs:
        if (on(QelnRewritePowerCrossViaScratch) && !ordinaryDestination) {
            viaScratch(token);
            return true;
        }
        if (on(QelnRewriteCrossSwizzlesViaScratch)
            && (s1.swizzle != kQelnIdentitySwizzle || s2.swizzle != kQelnIdentitySwizzle)) {
            QelnToken rewritten = token;
            bool first = s1.swizzle != kQelnIdentitySwizzle;
            // One source is moved per pass. If both have a swizzle of their own, source 2 is found
            // here again in the next pass, once source 1 reads scratch in plain order.
            emit(QelnOpcode::Mov, scratchDestination(kQelnFullMask), first ? token.source1 : token.source2);
            (first ? rewritten.source1 : rewritten.source2) = scratchSource();
            emit(rewritten);
            return true;
        }
        if (on(QelnRewriteCrossAliasViaScratch) && (sameRegister(d, s1) || sameRegister(d, s2))) {
            viaScratch(token);
            return true;
        }
        return false;
    case QelnOpcode::Neg:
        if (!on(QelnRewriteNegateBySubtraction))
            return false;
        emit(QelnOpcode::Sub, token.destination, literalSource(0).encode(), token.source1);
        return true;
    case QelnOpcode::Sat:
        if (!on(QelnRewriteExpandSaturate))
            return false;
        // Scratch first holds 1, then the smaller of the source and 1, and the maximum with 0 goes
        // to the destination. An input of 1.5 becomes 1 and -2 becomes 0.
        emit(QelnOpcode::Mov, scratchDestination(kQelnFullMask), literalSource(1).encode());
        emit(QelnOpcode::Min, scratchDestination(kQelnFullMask), token.source1, scratchSource());
        emit(QelnOpcode::Max, token.destination, scratchSource(), literalSource(0).encode());
        return true;
    case QelnOpcode::M33:
    case QelnOpcode::M44:
    case QelnOpcode::M43: {
        uint8_t fullMask = token.opcode == uint32_t(QelnOpcode::M44) ? kQelnFullMask : 0x07;
        if (on(QelnRewriteExpandMatrices) || (on(QelnRewriteExpandPartialMatrices) && d.mask != fullMask)) {
            expandMatrix(token);
            return true;
        }
        unsigned rows = token.opcode == uint32_t(QelnOpcode::M44) ? 4 : 3;
        // A destination among the matrix rows would be overwritten while it is still being read.
        // For an M44 whose matrix starts at temporary 4, that means temporaries 4 to 7.
        bool inRows = !s2.indirect && d.type == s2.type && d.number >= s2.number && d.number < s2.number + rows;
        if (on(QelnRewriteMatrixAliasViaScratch) && (sameRegister(d, s1) || inRows)) {
            viaScratch(token);
            return true;
        }
        return false;
    }
    case QelnOpcode::Tex:
    case QelnOpcode::Ted:
    case QelnOpcode::Tld:
        rewriteTexture(token);
        return true;
    case QelnOpcode::Kil:
        // A Kil that reads scratch is left alone, since that is the form produced here.
        if (!on(QelnRewriteKillViaScratch) || s1.type == QelnScratchTemporary)
            return false;
        emit(QelnOpcode::Mov, scratchDestination(kQelnFullMask), token.source1);
        emit(QelnOpcode::Kil, 0, scratchSource(0x00));
        return true;
    default:
        return false;
    }
}

} // namespace

bool isQelnNativeSwizzle(uint8_t swizzle)
{
    for (uint8_t native : kNativeSwizzles) {
        if (swizzle == native)
            return true;
    }
    return false;
}

// Tries each native swizzle as the filler for components outside the mask and returns the first
// combination that is native as a whole. For mask 0x07 and swizzle 0xA4, the fillers 0x00, 0x55
// and 0xAA fail, and 0xFF supplies w, which gives 0xE4.
uint8_t restrictQelnSwizzle(uint8_t mask, uint8_t swizzle)
{
    for (uint8_t candidate : kNativeSwizzles) {
        uint8_t built = 0;
        for (unsigned c = 0; c < 4; ++c) {
            uint8_t from = (mask & (1u << c)) ? swizzle : candidate;
            built |= uint8_t(((from >> (2 * c)) & 3) << (2 * c));
        }
        if (isQelnNativeSwizzle(built))
            return built;
    }
    return swizzle;
}

bool rewriteQelnProgram(const uint8_t* program, size_t length, uint64_t rewriteSet, std::vector<uint8_t>& result,
    QelnProgramSummary& summary, unsigned firstScratch)
{
    result.clear();
    // This also ends the recursion: a program that still changes in the pass using the last
    // scratch register is reported as a failure.
    if (firstScratch > kLastScratch || !program || length < kQelnHeaderSize)
        return false;
    QelnRewritePass pass(rewriteSet, firstScratch);
    std::vector<uint8_t> output = pass.run(program, length, summary);
    // The length alone does not show a change, because a new swizzle can be put into a token
    // without adding any.
    if (output.size() == length && std::memcmp(output.data(), program, length) == 0)
        return true;
    // The context has no receiver, so a refusal shows only in the return value. Internal
    // validation at the highest level is needed because the output may hold scratch registers and
    // flag 8 and may exceed the token limit for ordinary programs.
    QelnValidationContext silent(nullptr, "");
    if (!validateQelnProgram(output.data(), output.size(), true, kQelnHighestLevel, silent))
        return false;
    std::vector<uint8_t> further;
    if (!rewriteQelnProgram(output.data(), output.size(), rewriteSet, further, summary, firstScratch + 1))
        return false;
    // An empty result from the next pass means it changed nothing, so this pass's output is the
    // final program.
    result = further.empty() ? std::move(output) : std::move(further);
    return true;
}

} // namespace glimt::gpu3d
