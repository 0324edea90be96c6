/*
 * Runs TrueType bytecode over a glyph's points: a context joins the shared TTGlobalState with a
 * twilight zone, a glyph zone and the settings of one request. Control goes from run to execute,
 * which reads opcodes and hands them to step; step handles the small instructions itself and
 * passes point work to methods such as mirp, ip and iup, while calls come back into execute with a
 * function body as the new range. Distances are measured along the projection vector and turned
 * into moves along the freedom vector by movePoint, so a vector change must also refresh the dot
 * product and the axis kinds. The stack, storage, CVT and definitions live in the global state, so
 * the font program has to run before programs that call its functions. A failure is kept in
 * m_error, which unwinds nested ranges as well. Coordinates are 26.6 pixels and vectors 2.14.
 */
#include "text/fonts/scaler/TrueTypeInterpreter.h"

#include "text/fonts/scaler/TrueTypeInstructions.h"

#include <cstdlib>
#include <cstring>

namespace fontengine {

namespace {

// Inline data of each opcode, for skipping: PUSHB[n] n bytes, PUSHW[n] 2n; NPUSHB and NPUSHW
// are marked 21 and 22 (a count byte, then count bytes or words).
uint8_t pushLength(uint8_t opcode)
{
    // The opcode number itself holds the count, so the third PUSHB opcode gives 3 and the third
    // PUSHW opcode gives 6 bytes. The largest fixed length is 16, which leaves 21 and 22 free as
    // marks for the two forms whose count sits in the program.
    if (opcode >= TT_PUSHB_1 && opcode <= TT_PUSHB_8)
        return uint8_t(opcode - TT_PUSHB_1 + 1);
    if (opcode >= TT_PUSHW_1 && opcode <= TT_PUSHW_8)
        return uint8_t(2 * (opcode - TT_PUSHW_1 + 1));
    if (opcode == TT_NPUSHB)
        return 21;
    if (opcode == TT_NPUSHW)
        return 22;
    return 0;
}

// These byte runs are compared as they stand with the range being executed or with the bytes after
// the current instruction. In mode 7 a match changes what RS, IF, WCVTF, SHPIX or MIRP does. The
// comparison is byte for byte, so a function doing the same work with different bytes is not
// recognised.
const uint8_t patternR22[] = { 0xB0, 0x16, 0x43, 0x58 };
const uint8_t patternR24a[] = { 0x01, 0x18, 0xB0, 0x18, 0x43, 0x58 };
const uint8_t patternR24b[] = { 0x01, 0xB0, 0x18, 0x43, 0x58 };
const uint8_t patternI18[] = { 0x01, 0x20, 0xB0, 0x03, 0x25, 0x23, 0x4A, 0xB0, 0x40, 0x60, 0xB0, 0x20, 0x63, 0x20, 0xB0, 0x00, 0x52, 0x58 };
const uint8_t patternI17[] = { 0xBD, 0x00, 0x0C, 0xFF, 0xFB, 0x00, 0x08, 0xFF, 0xD6, 0x00, 0x02, 0xFF, 0xD6, 0x38, 0x38, 0x38, 0x59 };
const uint8_t patternC21[] = { 0xB0, 0x00, 0x45, 0xB0, 0x0A, 0x8B, 0x1B, 0xB0, 0x00, 0x59, 0xB1, 0x21, 0x01, 0x88, 0x52, 0x58, 0xB0, 0x08, 0x63, 0x59, 0x42 };
const uint8_t patternP8[] = { 0x4B, 0x54, 0x58, 0x38, 0x1B, 0x21, 0x21, 0x59 };
const uint8_t patternP12[] = { 0x4B, 0x53, 0x23, 0x4B, 0x51, 0x5A, 0x58, 0x38, 0x1B, 0x21, 0x21, 0x59 };
const uint8_t patternP21[] = { 0x23, 0x4B, 0x54, 0x58, 0x20, 0x20, 0x60, 0xB0, 0x01, 0x60, 0x25, 0x8A, 0x38, 0x1B, 0x23, 0x21, 0x59, 0xB8, 0xFF, 0xFF, 0x60 };
const uint8_t patternP27[] = { 0x20, 0x2F, 0xB0, 0x07, 0x2B, 0x5C, 0x58, 0x20, 0x20, 0x47, 0x23, 0x46, 0x61, 0x6A, 0x20, 0x58, 0x20, 0x64, 0x62, 0x38, 0x1B, 0x21, 0x21, 0x59, 0x1B, 0x21, 0x59 };
const uint8_t patternM23[] = { 0x20, 0x20, 0xB0, 0x01, 0x60, 0x46, 0xB0, 0x40, 0x23, 0x42, 0x2F, 0xB0, 0x01, 0x60, 0x20, 0xB0, 0x64, 0xE0, 0x00, 0xB0, 0x03, 0xE0, 0x01 };

// Takes a non-negative magnitude and puts the sign back, saturating when it does not fit:
// 3000000000 becomes INT32_MAX, or INT32_MIN when negative is set. The DIV instruction uses it for
// its wide path.
int32_t magnitudeSign(int64_t value, bool negative)
{
    if (value > INT32_MAX)
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -int32_t(value) : int32_t(value);
}

} // namespace

// Multiplies by a 2.14 factor in 64 bits and rounds to nearest, with halves going towards positive
// infinity. For example 100 times 11585 (about 0.7071) is 1158500, plus 8192, shifted down by 14,
// which gives 71.
int32_t mul2Dot14(int32_t a, int32_t b) { return int32_t((int64_t(a) * b + 0x2000) >> 14); }

// Works modulo 2^32 and keeps the low 16 bits, which still yields the right sign for 2.14 inputs
// whose result fits. 0x4000 times -0x4000 gives 0xF0000000, which shifts to 0x3C000 and is cut to
// 0xC000, that is -1.0.
int16_t dot2Dot14(int32_t a, int32_t b) { return int16_t(uint32_t(uint32_t(a) * uint32_t(b) + 0x2000u) >> 14); }

// Computes a * b / c with one rounding at the end, halves going away from zero: 7 * 3 / 2 is 11
// and -7 * 3 / 2 is -11. The product is 64-bit, so precision is not lost before the division.
// Results out of range saturate.
int32_t mulDivRound(int32_t a, int32_t b, int32_t c)
{
    int64_t product = int64_t(a) * b;
    bool negative = (product < 0) != (c < 0);
    // A zero divisor gives the extreme value with the sign of the product instead of a trap; a
    // zero product counts as positive and gives INT32_MAX.
    if (c == 0)
        return negative || product < 0 ? INT32_MIN : INT32_MAX;
    uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    uint64_t divisor = c < 0 ? uint64_t(-int64_t(c)) : uint64_t(c);
    uint64_t quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > uint64_t(INT32_MAX))
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -int32_t(quotient) : int32_t(quotient);
}

// In 2.30 the value 1.0 is 1 << 30, so the product is shifted back by 30 after adding half a unit.
// The clamp matters because two factors near 2.0 would give nearly 4.0, which 2.30 cannot hold.
Fixed2_30 fixedMul2_30(Fixed2_30 a, Fixed2_30 b)
{
    int64_t value = (int64_t(a) * b + (int64_t(1) << 29)) >> 30;
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

// Returns the 2.14 unit vector in the direction of (dx, dy). Both branches first enlarge the
// input, because squaring and dividing a short vector directly would lose most of its precision;
// the common scale cancels out in the division by the length.
TTVector normalizeVector(int32_t dx, int32_t dy)
{
    // Coinciding points have no direction, so the x axis is used. Callers that rotate the result
    // therefore get the y axis for two equal points.
    if (dx == 0 && dy == 0)
        return TTVector { 0x4000, 0 };
    int32_t x, y;
    Fixed2_30 e;
    if (dx >= -32767 && dx <= 32766 && dy >= -32767 && dy <= 32766) {
        // Scale the vector up until its squared length is a 2.30 number of at least 0.5.
        uint32_t sum = uint32_t(dx * dx) + uint32_t(dy * dy);
        // With a shift of 15 the squared 2.30 components add up to exactly sum, and one more shift
        // multiplies the square by 4, so sum and shift stay in step. For (3, 4) sum grows from 25
        // to 1677721600 and shift to 28. The components are then 0.75 and 1.0, the length is 1.25,
        // and the result is (9830, 13107), or 0.6 and 0.8.
        int shift = 15;
        while (sum < (1u << 29)) {
            sum *= 4;
            ++shift;
        }
        e = int32_t(sum);
        x = int32_t(uint32_t(dx) << shift);
        y = int32_t(uint32_t(dy) << shift);
    } else {
        x = dx;
        y = dy;
        // Doubling stops once a component reaches 0.5 in 2.30, which leaves room so that the
        // doubling itself cannot overflow.
        while (x >= -0x1FFFFFFF && x <= 0x1FFFFFFF && y >= -0x1FFFFFFF && y <= 0x1FFFFFFF) {
            x *= 2;
            y *= 2;
        }
        e = int32_t(std::min<int64_t>(int64_t(fixedMul2_30(x, x)) + fixedMul2_30(y, y), INT32_MAX));
    }
    Fixed2_30 length = sqrtFixed2_30(e);
    int32_t vx = (divToFixed2_30(x, length) + 0x8000) >> 16;
    int32_t vy = (divToFixed2_30(y, length) + 0x8000) >> 16;
    return TTVector { int16_t(vx), int16_t(vy) };
}

// The starting graphics state in 26.6 units: a cut-in of 68 is 17/16 pixel, the minimum distance
// is one pixel, and period 64 with mask -64 describes the whole-pixel grid. Fields not named here
// start at zero.
TTGraphicsSettings TTGraphicsSettings::defaults()
{
    TTGraphicsSettings settings {};
    settings.controlValueCutIn = 68;
    settings.minimumDistance = 64;
    settings.roundState = TTRoundState::Grid;
    settings.deltaBase = 9;
    settings.deltaShift = 3;
    settings.autoFlip = true;
    settings.period = 64;
    settings.periodMask = -64;
    return settings;
}

TTExecContext::TTExecContext(TTGlobalState& global, TTZone& twilight, TTZone& glyph, const TTRunRequest& request)
    : m_global(global)
    , m_gs(global.currentSettings)
    , m_stack(global.stack)
    , m_jumpsLeft(global.jumpBudget)
    , m_instructionsLeft(global.instructionBudget)
    , m_callDepthLeft(global.callDepthBudget)
    , m_mode(request.mode)
    , m_resultFlags(request.flags)
    , m_xFactor(request.xFactor)
    , m_yFactor(request.yFactor)
{
    m_zones[0] = twilight;
    m_zones[1] = glyph;
    bool fontProgram = global.programKind == TTFontProgram;
    // With different scales on the two axes the CVT is held at the major scale and has to be
    // multiplied by projectionScale when read. The font program is left out of this, as it is also
    // left out of the size checks in run.
    m_scaledCvt = !fontProgram && !global.squareScale;
}

// Below 2 pixels per em nothing runs and success is reported, except for the font program, which
// does not depend on a size. The returned error is also recorded in the result flags, with one
// flag for glyph programs and another for the two font-wide kinds.
uint32_t TTExecContext::run(const uint8_t* program, uint32_t length)
{
    if (m_global.programKind != TTFontProgram && m_global.ppem < 2)
        return 0;
    // SSW leaves its value in font units in the global state, so it is scaled again here for the
    // size in force. Without this a later run could work with a width scaled for another size.
    if (m_global.programKind != TTFontProgram && m_global.singleWidthFUnits)
        m_gs.singleWidthValue = m_global.majorScale->scale(m_global.singleWidthFUnits);
    uint32_t error = execute(program, program + length);
    if (error)
        m_resultFlags |= m_global.programKind == TTGlyphProgram ? TTGlyphProgramFailed : TTFontProgramFailed;
    return error;
}

uint32_t TTExecContext::execute(const uint8_t* start, const uint8_t* end)
{
    // Jumps, skipping and pattern matching look at m_start and m_end, so a called body gets its
    // own range and the caller's range is put back afterwards. Code in a function therefore cannot
    // jump into its caller.
    const uint8_t* savedStart = m_start;
    const uint8_t* savedEnd = m_end;
    m_start = start;
    m_end = end;
    const uint8_t* ip = start;
    bool fontProgram = m_global.programKind == TTFontProgram;
    while (ip < end && !m_error) {
        uint8_t opcode = *ip++;
        // The counter belongs to the context and is shared by nested calls, so loops spread over
        // several functions still run out. It is lowered before the test: a budget of n lets n - 1
        // instructions through.
        if (--m_instructionsLeft <= 0) {
            fail(TTInstructionBudget);
            break;
        }
        // At the top level of the font program only definitions and pushes may run.
        if (fontProgram && start == m_global.fontProgram && !(opcode == TT_FDEF || opcode == TT_IDEF || opcode == TT_NPUSHB || opcode == TT_NPUSHW || (opcode >= TT_PUSHB_1 && opcode <= TT_PUSHW_8))) {
            fail(TTNotInFontProgram);
            break;
        }
        // Step returns the next instruction to run, or m_end to leave the range. Reaching m_end is
        // not in itself an error: a jump past the end finishes the range normally, and m_error
        // tells the two cases apart.
        ip = step(opcode, ip);
    }
    m_start = savedStart;
    m_end = savedEnd;
    return m_error;
}

// The number of rounding steps per pixel along the projection: 16 for glyph programs in mode 7 on
// an axis whose factor is not 1, otherwise 1. A diagonal projection counts as fractional whatever
// the two factors are. Rounding, the cut-in test and the minimum distance must use the same value,
// or they would disagree on the grid.
int32_t TTExecContext::fractionalFactor() const
{
    if (m_mode != 7 || m_global.programKind != TTGlyphProgram)
        return 1;
    if (m_projection.y == 0)
        return m_xFactor == 1 ? 1 : 16;
    if (m_projection.x == 0)
        return m_yFactor == 1 ? 1 : 16;
    return 16;
}

// True when the projection has some part along an axis with factor 1, so a diagonal qualifies if
// either axis does. This is a different question from a fractionalFactor of 1, which is also the
// answer outside mode 7.
bool TTExecContext::onWholePixelAxis() const
{
    return (m_projection.y != 0 && m_yFactor == 1) || (m_projection.x != 0 && m_xFactor == 1);
}

// Rounds the distance v with compensation c, treating negative values as mirrored positives so
// that both directions behave alike. At factor 1 the grid step g is 64, and 100 becomes 128 with
// Grid, 96 with HalfGrid or DoubleGrid, 128 with UpToGrid and 64 with DownToGrid. At factor 16 the
// step is 4 and Grid leaves 100 as it is.
int32_t TTExecContext::round(int32_t v, int32_t c)
{
    int32_t s = fractionalFactor();
    int32_t g = 64 / s;
    // f applies to the magnitude with the compensation; a result whose sign differs from a
    // non-zero value's gives the state's sign-change value instead.
    auto signed_ = [&](auto f, int32_t signChange) {
        int32_t result = v >= 0 ? f(v + c) : -f(c - v);
        if ((v > 0 && result < 0) || (v < 0 && result > 0))
            return v > 0 ? signChange : -signChange;
        return result;
    };
    switch (m_gs.roundState) {
    case TTRoundState::Grid:
        return signed_([g](int32_t x) { return (x + g / 2) & -g; }, 0);
    case TTRoundState::HalfGrid:
        return signed_([g](int32_t x) { return (x & -g) + g / 2; }, g / 2);
    case TTRoundState::DoubleGrid:
        return signed_([g](int32_t x) { return (x + g / 4) & -(g / 2); }, 0);
    case TTRoundState::UpToGrid:
        return signed_([g](int32_t x) { return (x + g - 1) & -g; }, 0);
    case TTRoundState::DownToGrid:
        return signed_([g](int32_t x) { return x & -g; }, 0);
    case TTRoundState::Off:
        return signed_([](int32_t x) { return x; }, 0);
    case TTRoundState::Super: {
        // The input is multiplied by s and the result divided by s, so period, phase and threshold
        // apply to the finer grid unchanged. With period 64, phase 0 and threshold 32 this equals
        // rounding to the grid: (32 + 100) & -64 is 128.
        auto f = [&](int32_t x) {
            int32_t value = m_gs.phase + ((m_gs.threshold + x * s - m_gs.phase) & m_gs.periodMask);
            return s == 1 ? value : value / s;
        };
        return signed_(f, m_gs.phase / s);
    }
    case TTRoundState::Super45: {
        // The 45-degree period is not a power of two, so masking cannot be used. The value is
        // divided by the period, cut to whole multiples and multiplied back. With period45 11591,
        // phase 0 and threshold 23, an input of 100 gives 123, then 173, cut to 128, and finally
        // 91, which is two steps of about 45.25.
        auto f = [&](int32_t x) {
            int16_t n = int16_t(m_gs.threshold + x * s - m_gs.phase);
            int16_t q = m_gs.period45 ? int16_t((int32_t(n) << 14) / m_gs.period45) : 0;
            int32_t value = m_gs.phase + mul2Dot14(q & ~63, m_gs.period45);
            return s == 1 ? value : value / s;
        };
        return signed_(f, m_gs.phase / s);
    }
    }
    return v;
}

// Unpacks one byte: bits 6-7 choose the period, bits 4-5 the phase as quarters of it, and bits 0-3
// the threshold. For 0x48 without diagonal the period is 64, the phase 0 and the threshold (64 * 4
// + 4) >> 3 = 32. The caller sets the round state itself.
void TTExecContext::setSuperRound(int32_t n, bool diagonal)
{
    int32_t period;
    switch ((n >> 6) & 3) {
    case 0:
        period = diagonal ? 23 : 32;
        m_gs.period45 = 5795;
        break;
    case 1:
        period = diagonal ? 45 : 64;
        m_gs.period45 = 11591;
        break;
    case 2:
        period = diagonal ? 91 : 128;
        m_gs.period45 = 23182;
        break;
    default:
        period = diagonal ? 4 : 999;
        m_gs.period45 = 999;
        break;
    }
    m_gs.period = int16_t(period);
    // The Super state masks with the negated period, which picks out multiples of 32, 64 or 128.
    // Super45 does not read the mask, so the diagonal form leaves it alone.
    if (!diagonal)
        m_gs.periodMask = -period;
    switch ((n >> 4) & 3) {
    case 0:
        m_gs.phase = 0;
        break;
    case 1:
        m_gs.phase = int16_t((period + 2) >> 2);
        break;
    case 2:
        m_gs.phase = int16_t((period + 1) >> 1);
        break;
    default:
        m_gs.phase = int16_t((3 * period + 2) >> 2);
        break;
    }
    int32_t t = n & 15;
    // Zero stands for the largest value below one period, so anything above a grid line rounds up.
    // Other values count in eighths of the period from -3/8 (1) to 11/8 (15); with period 64 the
    // value 15 gives 88.
    m_gs.threshold = int16_t(t == 0 ? period - 1 : (period * (t - 4) + 4) >> 3);
}

// Length of a current, hinted difference along the projection vector. The axis cases return the
// component itself, which is faster and also free of the rounding that the two multiplications
// bring.
int32_t TTExecContext::project(int32_t dx, int32_t dy) const
{
    switch (m_projectKind) {
    case Axis::X:
        return dx;
    case Axis::Y:
        return dy;
    default:
        return mul2Dot14(dx, m_projection.x) + mul2Dot14(dy, m_projection.y);
    }
}

// The counterpart of project for unhinted coordinates. It differs from it after SDPVTL, which
// takes one vector from the hinted points and another from the original ones; otherwise both use
// the same direction.
int32_t TTExecContext::dualProject(int32_t dx, int32_t dy) const
{
    switch (m_dualKind) {
    case Axis::X:
        return dx;
    case Axis::Y:
        return dy;
    case Axis::General:
        return mul2Dot14(dx, m_projection.x) + mul2Dot14(dy, m_projection.y);
    case Axis::Dual:
        return mul2Dot14(dx, m_dualProjection.x) + mul2Dot14(dy, m_dualProjection.y);
    }
    return dx;
}

// Shifts a point along the freedom vector until its projection has changed by distance, and marks
// the axes it moved on: 1 for x, 2 for y. The marks are set even for a distance of 0, which is how
// a point gets pinned for iup. Returns false when the point is not in the zone.
bool TTExecContext::movePoint(TTZone& zone, int32_t p, int32_t distance)
{
    if (!pointInZone(zone, p))
        return false;
    switch (m_moveKind) {
    case Axis::X:
        zone.x[p] += distance;
        zone.touched[p] |= 1;
        return true;
    case Axis::Y:
        zone.y[p] += distance;
        zone.touched[p] |= 2;
        return true;
    default:
        break;
    }
    // A dot product of 1.0 means no correction is needed for the angle between the two vectors, so
    // the distance is just split over the freedom components without a division.
    if (m_fDotP == 0x4000) {
        if (m_freedom.x) {
            zone.x[p] += mul2Dot14(distance, m_freedom.x);
            zone.touched[p] |= 1;
        }
        if (m_freedom.y) {
            zone.y[p] += mul2Dot14(distance, m_freedom.y);
            zone.touched[p] |= 2;
        }
        return true;
    }
    // The move has to be longer when the vectors differ in direction. With freedom along x and the
    // projection at 45 degrees, m_fDotP is 11585, so a distance of 64 moves x by 64 * 16384 /
    // 11585, rounded to 91, whose projection is 64 again. When the component equals the dot
    // product the ratio is 1 and the division is left out.
    if (m_freedom.x) {
        zone.x[p] += m_freedom.x == m_fDotP ? distance : mulDivRound(distance, m_freedom.x, m_fDotP);
        zone.touched[p] |= 1;
    }
    if (m_freedom.y) {
        zone.y[p] += m_freedom.y == m_fDotP ? distance : mulDivRound(distance, m_freedom.y, m_fDotP);
        zone.touched[p] |= 2;
    }
    return true;
}

// Must run after a change of either vector through the general instructions. Nearly perpendicular
// vectors, with a dot product under 1/16, are treated as if it were 1.0 with the same sign;
// otherwise movePoint would divide by almost nothing and throw points far away.
void TTExecContext::updateDotProduct()
{
    int32_t sum = dot2Dot14(m_projection.x, m_freedom.x) + dot2Dot14(m_projection.y, m_freedom.y);
    if (std::abs(sum) < 1024)
        sum = sum < 0 ? -0x4000 : 0x4000;
    m_fDotP = int16_t(sum);
    m_projectionScaleCache = 0;
}

// Sets both vectors to the same axis, the one setup in which movePoint can add the distance
// straight to a coordinate. Vectors, kinds, dot product and cached scale are changed together
// because the other methods trust them to agree.
void TTExecContext::setVectorsToAxis(bool xAxis)
{
    TTVector axis = xAxis ? TTVector { 0x4000, 0 } : TTVector { 0, 0x4000 };
    m_projection = m_freedom = axis;
    m_projectKind = m_dualKind = m_moveKind = xAxis ? Axis::X : Axis::Y;
    m_fDotP = 0x4000;
    m_projectionScaleCache = 0;
}

// The move kind becomes general too, although the freedom vector is unchanged: the axis shortcut
// in movePoint holds just while both vectors lie on the same axis.
void TTExecContext::useGeneralProjection(bool dual)
{
    m_projectKind = Axis::General;
    m_dualKind = dual ? Axis::Dual : Axis::General;
    m_moveKind = Axis::General;
}

// The factor between the major scale and the scale along the projection, used when the axes are
// scaled differently. With ratios 1.0 and 0.5 at 45 degrees it is the root of 0.5 * 1 + 0.5 *
// 0.25, about 0.79. The diagonal case is cached until the projection changes.
Fixed16_16 TTExecContext::projectionScale()
{
    if (m_projection.y == 0)
        return m_global.xRatio;
    if (m_projection.x == 0)
        return m_global.yRatio;
    if (m_projectionScaleCache)
        return Fixed16_16(m_projectionScaleCache);
    Fixed16_16 px = dot2Dot14(m_projection.x, m_projection.x);
    Fixed16_16 py = dot2Dot14(m_projection.y, m_projection.y);
    // Squared components are 2.14; the ratios 16.16. The sum is a 16.16 value.
    int64_t sum = (int64_t(fixedMul(px << 2, fixedMul(m_global.xRatio, m_global.xRatio))) + fixedMul(py << 2, fixedMul(m_global.yRatio, m_global.yRatio)));
    // The sum is capped at 1.0, then moved from 16.16 to 2.30 for the square root and back with
    // rounding.
    Fixed16_16 scale = sum > 0x10000 ? 0x10000 : Fixed16_16(sqrtFixed2_30(int32_t(sum << 14)) + 0x2000) >> 14;
    // Zero marks an empty cache, so a scale of zero is stored as 1.
    m_projectionScaleCache = scale ? scale : 1;
    return scale;
}

// Yields a CVT value as seen along the current projection. An index past the table gives 0 without
// failing; RCVT relies on this for indices up to 255, while miap and mirp check the range
// themselves beforehand.
int32_t TTExecContext::readCvt(uint32_t index)
{
    if (index >= m_global.cvtCount)
        return 0;
    if (!m_scaledCvt)
        return m_global.cvt[index];
    return fixedMul(m_global.cvt[index], projectionScale());
}

// The inverse of the scaling in readCvt: the delta is divided by the projection scale so that a
// later read along the same projection sees it in full. At scale 0.5 a delta of 16 is stored as 32
// and reads back as 16.
void TTExecContext::addCvtDelta(uint32_t index, int32_t delta)
{
    if (!m_scaledCvt)
        m_global.cvt[index] += delta;
    else
        m_global.cvt[index] += fixedDiv(delta, projectionScale());
}

int32_t TTExecContext::singleWidth()
{
    return m_scaledCvt ? fixedMul(m_gs.singleWidthValue, projectionScale()) : m_gs.singleWidthValue;
}

// Replaces a distance by the single width when their magnitudes differ by less than the cut-in,
// keeping the direction. With width 128 and cut-in 16, -120 becomes -128 while -100 stays. Callers
// skip this for a cut-in of 0, which could not match anything.
int32_t TTExecContext::applySingleWidth(int32_t d)
{
    int32_t w = singleWidth();
    if (std::abs(std::abs(d) - w) < m_gs.singleWidthCutIn)
        return d >= 0 ? w : -w;
    return d;
}

// Definitions hold an offset and the kind of program they were found in, not a pointer, so the
// address is worked out afresh from the global state at the time of the call.
const uint8_t* TTExecContext::programBase(uint8_t kind) const
{
    return kind == TTFontProgram ? m_global.fontProgram : m_global.controlValueProgram;
}

// Compares the pattern with the entire range being run, which inside a call is the body of the
// called function without its ENDF. rangeStartsWith looks at the same start but demands at least
// one further byte.
bool TTExecContext::rangeIs(const uint8_t* pattern, uint32_t length) const
{
    return uint32_t(m_end - m_start) == length && std::memcmp(m_start, pattern, length) == 0;
}

bool TTExecContext::rangeStartsWith(const uint8_t* pattern, uint32_t length) const
{
    return uint32_t(m_end - m_start) > length && std::memcmp(m_start, pattern, length) == 0;
}

// Expects ip just behind an opcode and steps over its inline data. Without this a pushed byte that
// happens to equal IF, EIF or ENDF would be taken for an instruction. For NPUSHB with count 3 it
// passes four bytes: the count and the three values.
const uint8_t* TTExecContext::skipInstruction(const uint8_t* ip)
{
    uint8_t opcode = ip[-1];
    uint32_t length = pushLength(opcode);
    if (length == 21 || length == 22) {
        if (ip >= m_end) {
            fail(TTPushPastEnd);
            return m_end;
        }
        uint32_t count = *ip++;
        length = length == 21 ? count : 2 * count;
    }
    if (uint32_t(m_end - ip) < length) {
        fail(TTPushPastEnd);
        return m_end;
    }
    return ip + length;
}

// Finds where to resume after a branch that is not run. A false IF calls it with stopAtElse and
// enters the ELSE part; an ELSE met while running means the IF part is finished, so it then looks
// for the EIF alone. The nesting count keeps inner IF blocks, with their own ELSE, from ending the
// search.
const uint8_t* TTExecContext::skipBranch(const uint8_t* ip, bool stopAtElse)
{
    int nesting = 1;
    while (ip < m_end) {
        uint8_t opcode = *ip++;
        if (opcode == TT_IF) {
            ++nesting;
        } else if (opcode == TT_EIF) {
            if (--nesting == 0)
                return ip;
        } else if (opcode == TT_ELSE && stopAtElse && nesting == 1) {
            return ip;
        }
        ip = skipInstruction(ip);
        if (m_error)
            return m_end;
    }
    fail(TTMissingEif);
    return m_end;
}

// Records where a body lies without running it and returns the position behind its ENDF. The
// stored length leaves ENDF out, so execute ends at the end of the range and never meets that
// opcode. Defining the same slot again overwrites the earlier body.
const uint8_t* TTExecContext::define(const uint8_t* ip, TTDefinition& definition)
{
    const uint8_t* base = programBase(uint8_t(m_global.programKind));
    definition.kind = uint8_t(m_global.programKind);
    definition.offset = int32_t(ip - base);
    const uint8_t* body = ip;
    while (ip < m_end) {
        uint8_t opcode = *ip++;
        if (opcode == TT_ENDF) {
            definition.length = uint16_t(std::min<ptrdiff_t>(ip - 1 - body, 0xFFFF));
            return ip;
        }
        ip = skipInstruction(ip);
        if (m_error)
            return m_end;
    }
    definition.length = uint16_t(std::min<ptrdiff_t>(ip - body, 0xFFFF));
    fail(TTMissingEndf);
    return m_end;
}

// Runs a recorded body the given number of times, stopping at the first error. Kind 2 is refused
// as undefined. The depth counter is shared by nested calls and given back on return, so it limits
// how deep calls go, not how many are made.
bool TTExecContext::call(const TTDefinition& definition, int32_t times)
{
    if (definition.kind == 2)
        return fail(TTUndefined);
    if (--m_callDepthLeft <= 0)
        return fail(TTCallDepth);
    const uint8_t* base = programBase(definition.kind);
    uint32_t available = definition.kind == TTFontProgram ? m_global.fontProgramLength : m_global.controlValueProgramLength;
    // The offset is compared first so that the subtraction for the length cannot wrap. As an
    // unsigned number a negative offset becomes huge and is refused by the same test.
    if (!base || uint32_t(definition.offset) > available || definition.length > available - uint32_t(definition.offset)) {
        ++m_callDepthLeft;
        return fail(TTUndefined);
    }
    for (int32_t i = 0; i < times && !m_error; ++i)
        execute(base + definition.offset, base + definition.offset + definition.length);
    ++m_callDepthLeft;
    return !m_error;
}

// Raises TTWholePixelAxis when a distance is measured from one of the two points that follow the
// outline. These are the points ADVANCE takes the advance width from; in a glyph without contours
// they are points 0 and 1.
void TTExecContext::markWholePixelReference(int32_t reference)
{
    if (m_global.programKind != TTGlyphProgram || !onWholePixelAxis())
        return;
    const TTZone& zone = m_zones[m_zp[0]];
    if (zone.contourCount < 0 || uint32_t(zone.contourCount) > m_global.maxContours)
        return;
    int32_t last = zone.contourCount > 0 ? zone.contourEnd[zone.contourCount - 1] : -1;
    if (reference == last + 1 || reference == last + 2)
        m_resultFlags |= TTWholePixelAxis;
}

// Original distance between two points along the dual projection. Font units are preferred because
// the difference is scaled once, whereas scaled coordinates have been rounded one by one. Twilight
// points are placed through ox and oy by the instructions, so those must be used for them.
int32_t TTExecContext::unhintedDistance(const TTZone& zoneA, int32_t a, const TTZone& zoneB, int32_t b)
{
    bool twilight = &zoneA == &m_zones[0] || &zoneB == &m_zones[0];
    if (twilight || m_global.useScaledUnhinted)
        return dualProject(zoneA.ox[a] - zoneB.ox[b], zoneA.oy[a] - zoneB.oy[b]);
    int32_t ux = zoneA.ux[a] - zoneB.ux[b];
    int32_t uy = zoneA.uy[a] - zoneB.uy[b];
    // With one scale for both axes it makes no difference whether projecting or scaling comes
    // first, so a single scaling is enough. With two scales the components have to be scaled
    // before they are projected.
    if (m_global.squareScale)
        return m_global.majorScale->scale(dualProject(ux, uy));
    return dualProject(m_global.xScale->scale(ux), m_global.yScale->scale(uy));
}

// Carries out one instruction with ip just behind its opcode and returns where to go on. Handlers
// check the operands with need and the free stack space with room, and leave with m_end when a
// check fails. Cases that call a void method look at m_error afterwards, since the method has no
// other way to report.
const uint8_t* TTExecContext::step(uint8_t opcode, const uint8_t* ip)
{
    TTGraphicsSettings& gs = m_gs;
    switch (opcode) {
    case TT_SVTCA_0:
    case TT_SVTCA_1:
        setVectorsToAxis(opcode == TT_SVTCA_1);
        return ip;
    case TT_SPVTCA_0:
    case TT_SPVTCA_1: {
        bool x = opcode == TT_SPVTCA_1;
        m_projection = x ? TTVector { 0x4000, 0 } : TTVector { 0, 0x4000 };
        m_projectKind = m_dualKind = x ? Axis::X : Axis::Y;
        // The dot product with an axis vector is just the other vector's component on that axis,
        // so it is read off directly, with the same guard against near-perpendicular vectors as
        // updateDotProduct.
        int32_t component = x ? m_freedom.x : m_freedom.y;
        if (std::abs(component) < 1024)
            component = component < 0 ? -0x4000 : 0x4000;
        m_fDotP = int16_t(component);
        m_moveKind = Axis::General;
        m_projectionScaleCache = 0;
        return ip;
    }
    case TT_SFVTCA_0:
    case TT_SFVTCA_1: {
        bool x = opcode == TT_SFVTCA_1;
        m_freedom = x ? TTVector { 0x4000, 0 } : TTVector { 0, 0x4000 };
        int32_t component = x ? m_projection.x : m_projection.y;
        if (std::abs(component) < 1024)
            component = component < 0 ? -0x4000 : 0x4000;
        m_fDotP = int16_t(component);
        m_moveKind = Axis::General;
        return ip;
    }
    case TT_SPVTL_0:
    case TT_SPVTL_1:
    case TT_SFVTL_0:
    case TT_SFVTL_1:
    case TT_SDPVTL_0:
    case TT_SDPVTL_1: {
        if (!need(2))
            return m_end;
        int32_t p1 = pop();
        int32_t p2 = pop();
        // The first point popped belongs to the zone in zp2 and the second to the one in zp1. The
        // vector runs from the first to the second.
        TTZone& z1 = m_zones[m_zp[2]];
        TTZone& z2 = m_zones[m_zp[1]];
        if (!pointInZone(z1, p1) || !pointInZone(z2, p2))
            return m_end;
        bool rotate = opcode & 1;
        auto vectorOf = [&](int32_t dx, int32_t dy) {
            TTVector v = normalizeVector(dx, dy);
            // Odd opcodes ask for the perpendicular: a quarter turn counter-clockwise, which takes
            // (1, 0) to (0, 1).
            if (rotate)
                v = TTVector { int16_t(-v.y), v.x };
            return v;
        };
        TTVector v = vectorOf(z2.x[p2] - z1.x[p1], z2.y[p2] - z1.y[p1]);
        if (opcode <= TT_SPVTL_1) {
            m_projection = v;
            useGeneralProjection(false);
        } else if (opcode <= TT_SFVTL_1) {
            m_freedom = v;
            m_moveKind = Axis::General;
        } else {
            m_projection = v;
            // The dual vector comes from the original positions of the same points, so unhinted
            // distances are measured along the line as it was before hinting moved its ends.
            m_dualProjection = vectorOf(z2.ox[p2] - z1.ox[p1], z2.oy[p2] - z1.oy[p1]);
            useGeneralProjection(true);
        }
        updateDotProduct();
        return ip;
    }
    case TT_SPVFS:
    case TT_SFVFS: {
        if (!need(2))
            return m_end;
        // The y component lies on top, matching the order in which GPV and GFV push. The two
        // values are used as given and are not normalised.
        int16_t y = int16_t(pop());
        int16_t x = int16_t(pop());
        if (opcode == TT_SPVFS) {
            m_projection = TTVector { x, y };
            useGeneralProjection(false);
        } else {
            m_freedom = TTVector { x, y };
            m_moveKind = Axis::General;
        }
        updateDotProduct();
        return ip;
    }
    case TT_GPV:
    case TT_GFV: {
        if (!room(2))
            return m_end;
        TTVector v = opcode == TT_GPV ? m_projection : m_freedom;
        push(v.x);
        push(v.y);
        return ip;
    }
    case TT_SFVTPV:
        m_freedom = m_projection;
        m_moveKind = Axis::General;
        m_fDotP = 0x4000;
        return ip;
    case TT_ISECT:
        isect();
        return m_error ? m_end : ip;
    case TT_SRP0:
    case TT_SRP1:
    case TT_SRP2: {
        if (!need(1))
            return m_end;
        int32_t n = pop();
        (opcode == TT_SRP0 ? m_rp0 : opcode == TT_SRP1 ? m_rp1 : m_rp2) = n;
        return ip;
    }
    case TT_SZP0:
    case TT_SZP1:
    case TT_SZP2:
    case TT_SZPS: {
        if (!need(1))
            return m_end;
        int32_t zone = pop();
        if (zone != 0 && zone != 1) {
            fail(TTZoneRange);
            return m_end;
        }
        if (opcode == TT_SZPS)
            m_zp[0] = m_zp[1] = m_zp[2] = zone;
        else
            m_zp[opcode - TT_SZP0] = zone;
        return ip;
    }
    case TT_SLOOP:
        if (!need(1))
            return m_end;
        // m_loop holds the count minus one, so its resting value 0 means one round. After SLOOP
        // with 3 the next looping instruction handles three points and then sets m_loop back to 0;
        // a count of 0 or less makes it handle none.
        m_loop = pop() - 1;
        return ip;
    case TT_RTG:
        gs.roundState = TTRoundState::Grid;
        return ip;
    case TT_RTHG:
        gs.roundState = TTRoundState::HalfGrid;
        return ip;
    case TT_SMD:
        if (!need(1))
            return m_end;
        gs.minimumDistance = pop();
        return ip;
    case TT_ELSE:
        return skipBranch(ip, false);
    case TT_JMPR:
    case TT_JROT:
    case TT_JROF: {
        uint32_t count = opcode == TT_JMPR ? 1 : 2;
        if (!need(count))
            return m_end;
        bool taken = true;
        if (opcode != TT_JMPR) {
            int32_t condition = pop();
            taken = opcode == TT_JROT ? condition != 0 : condition == 0;
        }
        int32_t offset = pop();
        if (!taken)
            return ip;
        // Jumps that are taken use up a budget of their own; a condition that fails costs nothing
        // here. This stops backward loops whose condition does not change.
        if (--m_jumpsLeft <= 0) {
            fail(TTJumpBudget);
            return m_end;
        }
        // Offsets count from the jump opcode itself, not from the byte behind it: a jump at byte
        // 10 with offset 5 goes to byte 15. A target before the start of the range is an error,
        // while one at or past the end simply finishes the range.
        const uint8_t* target = ip - 1 + offset;
        if (offset < 0 && (ip - 1 - m_start) < -int64_t(offset)) {
            fail(TTJumpBeforeStart);
            return m_end;
        }
        if (offset > 0 && int64_t(offset) >= m_end - (ip - 1))
            return m_end;
        return target;
    }
    case TT_SCVTCI:
        if (!need(1))
            return m_end;
        gs.controlValueCutIn = pop();
        return ip;
    case TT_SSWCI:
        if (!need(1))
            return m_end;
        gs.singleWidthCutIn = pop();
        return ip;
    case TT_SSW:
        if (!need(1))
            return m_end;
        // The font-unit value is kept beside the scaled one so that run can scale it again for
        // another size.
        m_global.singleWidthFUnits = int16_t(pop());
        gs.singleWidthValue = m_global.majorScale->scale(m_global.singleWidthFUnits);
        return ip;
    case TT_DUP:
        if (!need(1) || !room(1))
            return m_end;
        push(m_stack[m_top - 1]);
        return ip;
    case TT_POP:
        if (!need(1))
            return m_end;
        pop();
        return ip;
    case TT_CLEAR:
        m_top = 0;
        return ip;
    case TT_SWAP: {
        if (!need(2))
            return m_end;
        std::swap(m_stack[m_top - 1], m_stack[m_top - 2]);
        return ip;
    }
    case TT_DEPTH:
        if (!room(1))
            return m_end;
        push(int32_t(m_top));
        return ip;
    case TT_CINDEX:
    case TT_MINDEX: {
        if (!need(1))
            return m_end;
        int32_t k = pop();
        if (k > int32_t(m_top)) {
            fail(TTStackUnderflow);
            return m_end;
        }
        // The index has already been popped, so position counts from the stack that remains and 1
        // means its top value. CINDEX copies the value; MINDEX closes the gap and puts it on top,
        // so a b c with index 3 becomes b c a.
        int64_t position = int64_t(m_top) - k;
        if (position < 0 || position >= int64_t(m_global.stackSize)) {
            fail(TTStackPosition);
            return m_end;
        }
        int32_t value = m_stack[position];
        if (opcode == TT_CINDEX) {
            if (!room(1))
                return m_end;
            push(value);
        } else if (position < int64_t(m_top)) {
            std::memmove(m_stack + position, m_stack + position + 1, size_t(m_top - position - 1) * 4);
            m_stack[m_top - 1] = value;
        }
        return ip;
    }
    case TT_ALIGNPTS:
        alignpts();
        return m_error ? m_end : ip;
    case TT_ADVANCE: {
        if (m_global.programKind != TTGlyphProgram) {
            fail(TTAdvanceOutsideGlyph);
            return m_end;
        }
        if (!room(1))
            return m_end;
        // Uses the glyph zone whatever the zone pointers say, and takes the unhinted x distance
        // between the two points behind the last outline point.
        const TTZone& zone = m_zones[1];
        int32_t last = zone.contourCount > 0 ? zone.contourEnd[zone.contourCount - 1] : -1;
        if (last + 2 < 0 || uint32_t(last + 2) >= zone.pointCount) {
            fail(TTPointRange);
            return m_end;
        }
        push(zone.ox[last + 2] - zone.ox[last + 1]);
        return ip;
    }
    case TT_UTP: {
        if (!need(1))
            return m_end;
        int32_t p = pop();
        TTZone& zone = m_zones[m_zp[0]];
        if (!pointInZone(zone, p))
            return m_end;
        if (m_freedom.x)
            zone.touched[p] &= uint8_t(~1);
        if (m_freedom.y)
            zone.touched[p] &= uint8_t(~2);
        return ip;
    }
    case TT_LOOPCALL:
    case TT_CALL: {
        if (!need(opcode == TT_LOOPCALL ? 2 : 1))
            return m_end;
        int32_t f = pop();
        int32_t count = opcode == TT_LOOPCALL ? pop() : 1;
        if (f < 0 || uint32_t(f) >= m_global.functionDefCount) {
            fail(TTFunctionRange);
            return m_end;
        }
        // The copy keeps offset and length steady when the called body itself defines function f
        // again, which is possible outside glyph programs.
        TTDefinition definition = m_global.functionDefs[f];
        // A count below 1 runs nothing, but calling an undefined function still counts as an
        // error.
        if (opcode == TT_LOOPCALL && count < 1) {
            if (definition.kind == 2)
                fail(TTUndefined);
            return m_error ? m_end : ip;
        }
        call(definition, count);
        return m_error ? m_end : ip;
    }
    case TT_FDEF: {
        if (!need(1))
            return m_end;
        int32_t f = pop();
        if (f < 0 || uint32_t(f) >= m_global.functionDefCount) {
            fail(TTFunctionRange);
            return m_end;
        }
        if (m_global.programKind == TTGlyphProgram) {
            fail(TTFdefInGlyph);
            return m_end;
        }
        return define(ip, m_global.functionDefs[f]);
    }
    case TT_IDEF: {
        if (!need(1))
            return m_end;
        int32_t code = pop();
        if (m_global.programKind == TTGlyphProgram) {
            fail(TTIdefInGlyph);
            return m_end;
        }
        if (code < 0 || code > 255) {
            fail(TTIdefOpcode);
            return m_end;
        }
        // An opcode defined before keeps its slot and gets the new body; a new slot is used just
        // for a new opcode. Definitions are accepted for the whole byte range, yet one for an
        // opcode that step handles itself is stored and not looked up.
        int32_t index = 0;
        while (index < m_global.instructionDefCount && m_global.instructionDefs[index].opcode != code)
            ++index;
        if (index == m_global.instructionDefCount) {
            if (uint32_t(index) >= m_global.instructionDefCapacity) {
                fail(TTTooManyIdefs);
                return m_end;
            }
            ++m_global.instructionDefCount;
        }
        TTDefinition& definition = m_global.instructionDefs[index];
        definition.opcode = uint8_t(code);
        return define(ip, definition);
    }
    case TT_MDAP_0:
    case TT_MDAP_1:
        mdap(opcode & 1);
        return m_error ? m_end : ip;
    case TT_IUP_0:
    case TT_IUP_1:
        iup(opcode & 1);
        return m_error ? m_end : ip;
    case TT_SHP_0:
    case TT_SHP_1:
        shp(opcode & 1);
        return m_error ? m_end : ip;
    case TT_SHC_0:
    case TT_SHC_1:
        shc(opcode & 1);
        return m_error ? m_end : ip;
    case TT_SHZ_0:
    case TT_SHZ_1:
        shz(opcode & 1);
        return m_error ? m_end : ip;
    case TT_SHPIX:
        shpix();
        return m_error ? m_end : ip;
    case TT_IP:
        this->ip();
        return m_error ? m_end : ip;
    case TT_MSIRP_0:
    case TT_MSIRP_1:
        msirp(opcode & 1);
        return m_error ? m_end : ip;
    case TT_ALIGNRP:
        alignrp();
        return m_error ? m_end : ip;
    case TT_RTDG:
        gs.roundState = TTRoundState::DoubleGrid;
        return ip;
    case TT_MIAP_0:
    case TT_MIAP_1:
        miap(opcode & 1);
        return m_error ? m_end : ip;
    case TT_NPUSHB:
    case TT_NPUSHW: {
        if (ip >= m_end) {
            fail(TTPushPastEnd);
            return m_end;
        }
        uint32_t count = *ip++;
        uint32_t bytes = opcode == TT_NPUSHB ? count : 2 * count;
        if (uint32_t(m_end - ip) < bytes) {
            fail(TTPushPastEnd);
            return m_end;
        }
        // Room for the full count is checked before the first push, so a refused instruction
        // leaves the stack as it was.
        if (!room(count))
            return m_end;
        for (uint32_t i = 0; i < count; ++i) {
            // Bytes are pushed unsigned and words signed with the high byte first: the byte FE
            // gives 254, the word FF FE gives -2.
            push(opcode == TT_NPUSHB ? int32_t(ip[0]) : int32_t(int16_t((ip[0] << 8) | ip[1])));
            ip += opcode == TT_NPUSHB ? 1 : 2;
        }
        return ip;
    }
    case TT_WS: {
        if (!need(2))
            return m_end;
        int32_t value = pop();
        int32_t index = pop();
        if (index < 0 || uint32_t(index) >= m_global.storageCount) {
            fail(TTStorageRange);
            return m_end;
        }
        m_global.storage[index] = value;
        return ip;
    }
    case TT_RS: {
        if (!need(1))
            return m_end;
        int32_t index = pop();
        if (index < 0 || uint32_t(index) >= m_global.storageCount) {
            fail(TTStorageRange);
            return m_end;
        }
        // For a glyph program in mode 7, cells 22 and 24 read as 0 inside functions that begin
        // with the matching pattern. The stored value itself is not changed, so other code still
        // sees it.
        bool recognised = m_mode == 7 && m_global.programKind == TTGlyphProgram
            && ((index == 22 && rangeStartsWith(patternR22, sizeof(patternR22)))
                || (index == 24 && (rangeStartsWith(patternR24a, sizeof(patternR24a)) || rangeStartsWith(patternR24b, sizeof(patternR24b)))));
        push(recognised ? 0 : m_global.storage[index]);
        return ip;
    }
    case TT_WCVTP: {
        if (!need(2))
            return m_end;
        int32_t value = pop();
        int32_t index = pop();
        if (index < 0 || uint32_t(index) >= m_global.cvtCount) {
            fail(TTCvtRange);
            return m_end;
        }
        // The pixel value is stored at the major scale, so that readCvt along the same projection
        // returns it. Zero is the same at either scale and needs no division.
        m_global.cvt[index] = (m_scaledCvt && value) ? fixedDiv(value, projectionScale()) : value;
        return ip;
    }
    case TT_RCVT: {
        if (!need(1))
            return m_end;
        int32_t index = pop();
        // An index past the table but no higher than 255 is accepted, and readCvt answers 0 for
        // it.
        if (index < 0 || (uint32_t(index) >= m_global.cvtCount && index > 255)) {
            fail(TTCvtRange);
            return m_end;
        }
        push(readCvt(uint32_t(index)));
        return ip;
    }
    case TT_GC_0:
    case TT_GC_1: {
        if (!need(1))
            return m_end;
        int32_t p = pop();
        TTZone& zone = m_zones[m_zp[2]];
        if (!pointInZone(zone, p))
            return m_end;
        push(opcode == TT_GC_0 ? project(zone.x[p], zone.y[p]) : dualProject(zone.ox[p], zone.oy[p]));
        return ip;
    }
    case TT_SCFS: {
        if (!need(2))
            return m_end;
        int32_t d = pop();
        int32_t p = pop();
        TTZone& zone = m_zones[m_zp[2]];
        if (!pointInZone(zone, p))
            return m_end;
        if (!movePoint(zone, p, d - project(zone.x[p], zone.y[p])))
            return m_end;
        // A twilight point has no outline behind it, so its original position follows the new one;
        // later measurements of unhinted distances then start from here.
        if (m_zp[2] == 0) {
            zone.ox[p] = zone.x[p];
            zone.oy[p] = zone.y[p];
        }
        return ip;
    }
    case TT_MD_0:
    case TT_MD_1: {
        if (!need(2))
            return m_end;
        int32_t top = pop();
        int32_t second = pop();
        TTZone& zoneTop = m_zones[m_zp[1]];
        TTZone& zoneSecond = m_zones[m_zp[0]];
        if (!pointInZone(zoneTop, top) || !pointInZone(zoneSecond, second))
            return m_end;
        if (opcode == TT_MD_0)
            push(project(zoneSecond.x[second] - zoneTop.x[top], zoneSecond.y[second] - zoneTop.y[top]));
        else
            push(unhintedDistance(zoneSecond, second, zoneTop, top));
        return ip;
    }
    case TT_MPPEM:
        if (!room(1))
            return m_end;
        // With different axis scales the size depends on the direction: 20 pixels per em with a
        // ratio of 0.5 along the projection is reported as 10. deltaPairs computes its size in the
        // same way, so both agree.
        push(m_scaledCvt ? fixedMul(m_global.ppem, projectionScale()) : m_global.ppem);
        return ip;
    case TT_MPS:
        if (!room(1))
            return m_end;
        push(m_global.pointSize);
        return ip;
    case TT_FLIPON:
        gs.autoFlip = true;
        return ip;
    case TT_FLIPOFF:
        gs.autoFlip = false;
        return ip;
    case TT_LT:
    case TT_LTEQ:
    case TT_GT:
    case TT_GTEQ:
    case TT_EQ:
    case TT_NEQ:
    case TT_AND:
    case TT_OR:
    case TT_ADD:
    case TT_SUB:
    case TT_DIV:
    case TT_MUL:
    case TT_MAX:
    case TT_MIN: {
        if (!need(2))
            return m_end;
        int32_t e2 = pop();
        int32_t e1 = pop();
        int32_t result = 0;
        switch (opcode) {
        case TT_LT:
            result = e1 < e2;
            break;
        case TT_LTEQ:
            result = e1 <= e2;
            break;
        case TT_GT:
            result = e1 > e2;
            break;
        case TT_GTEQ:
            result = e1 >= e2;
            break;
        case TT_EQ:
            result = e1 == e2;
            break;
        case TT_NEQ:
            result = e1 != e2;
            break;
        case TT_AND:
            result = e1 && e2;
            break;
        case TT_OR:
            result = e1 || e2;
            break;
        case TT_ADD:
            // Adding as unsigned numbers wraps on overflow, whereas a signed overflow would be
            // undefined behaviour.
            result = int32_t(uint32_t(e1) + uint32_t(e2));
            break;
        case TT_SUB:
            result = int32_t(uint32_t(e1) - uint32_t(e2));
            break;
        case TT_DIV:
            if (e2 == 0) {
                fail(TTDivideByZero);
                return m_end;
            }
            if (e1 >= -(1 << 25) && e1 <= (1 << 25)) {
                // Both operands are 26.6, so the dividend gets six more fraction bits: 128 / 96,
                // that is 2.0 / 1.5, gives 85, or about 1.33. The quotient is cut towards zero.
                result = (e1 * 64) / e2;
            } else {
                bool negative = (e1 < 0) != (e2 < 0);
                int64_t quotient = (int64_t(std::llabs(e1)) << 6) / std::llabs(e2);
                result = magnitudeSign(quotient, negative);
            }
            break;
        case TT_MUL:
            // Factors up to 46340 have a product that fits 32 bits even with the rounding term;
            // larger ones take the 64-bit way. For 1.5 * 1.5, 96 * 96 + 32 shifted by 6 is 144, or
            // 2.25.
            if (e1 >= -46340 && e1 <= 46340 && e2 >= -46340 && e2 <= 46340) {
                result = (e1 * e2 + 32) >> 6;
            } else {
                bool negative = (e1 < 0) != (e2 < 0);
                uint64_t product = (uint64_t(std::llabs(e1)) * uint64_t(std::llabs(e2)) + 32) >> 6;
                result = negative ? -int32_t(uint32_t(product)) : int32_t(uint32_t(product));
            }
            break;
        case TT_MAX:
            result = std::max(e1, e2);
            break;
        case TT_MIN:
            result = std::min(e1, e2);
            break;
        }
        push(result);
        return ip;
    }
    case TT_ODD:
    case TT_EVEN: {
        if (!need(1))
            return m_end;
        int32_t v = pop();
        // Parity is defined on the value rounded to the grid, whatever state the program has
        // chosen, so Grid is put in for one call and the old state restored. At factor 1, 100
        // rounds to 128, two pixels, which is even.
        TTRoundState saved = gs.roundState;
        gs.roundState = TTRoundState::Grid;
        int32_t rounded = round(v, 0);
        gs.roundState = saved;
        bool odd = (rounded >> 6) & 1;
        push(opcode == TT_ODD ? odd : !odd);
        return ip;
    }
    case TT_IF: {
        if (!need(1))
            return m_end;
        int32_t condition = pop();
        if (condition && m_mode == 7 && m_global.programKind == TTGlyphProgram) {
            // In mode 7 a glyph program's true condition is turned false when the running function
            // starts with one pattern or the bytes right behind the IF match the other. The
            // guarded part is then skipped and its ELSE part, if there is one, runs.
            bool recognised = rangeStartsWith(patternI18, sizeof(patternI18))
                || (uint32_t(m_end - ip) > sizeof(patternI17) && std::memcmp(ip, patternI17, sizeof(patternI17)) == 0);
            if (recognised)
                condition = 0;
        }
        return condition ? ip : skipBranch(ip, true);
    }
    case TT_EIF:
        return ip;
    case TT_NOT:
        if (!need(1))
            return m_end;
        push(!pop());
        return ip;
    case TT_DELTAP1:
        deltaPoints(0);
        return m_error ? m_end : ip;
    case TT_DELTAP2:
        deltaPoints(16);
        return m_error ? m_end : ip;
    case TT_DELTAP3:
        deltaPoints(32);
        return m_error ? m_end : ip;
    case TT_DELTAC1:
        deltaCvt(0);
        return m_error ? m_end : ip;
    case TT_DELTAC2:
        deltaCvt(16);
        return m_error ? m_end : ip;
    case TT_DELTAC3:
        deltaCvt(32);
        return m_error ? m_end : ip;
    case TT_SDB:
        if (!need(1))
            return m_end;
        gs.deltaBase = uint16_t(pop());
        return ip;
    case TT_SDS:
        if (!need(1))
            return m_end;
        gs.deltaShift = int16_t(pop());
        return ip;
    case TT_ABS:
    case TT_NEG:
    case TT_FLOOR:
    case TT_CEILING: {
        if (!need(1))
            return m_end;
        int32_t e = pop();
        // ABS and NEG go through unsigned numbers, so the smallest integer maps to itself without
        // overflow. FLOOR goes towards negative infinity, -10 to -64, and CEILING upwards, 10 to
        // 64 and -10 to 0.
        int32_t result = opcode == TT_ABS ? (e < 0 ? int32_t(0u - uint32_t(e)) : e)
            : opcode == TT_NEG          ? int32_t(0u - uint32_t(e))
            : opcode == TT_FLOOR          ? (e & ~63)
                                      : int32_t((uint32_t(e) + 63) & ~63u);
        push(result);
        return ip;
    }
    case TT_ROUND_0:
    case TT_ROUND_1:
    case TT_ROUND_2:
    case TT_ROUND_3:
        if (!need(1))
            return m_end;
        push(round(pop(), m_global.compensation[opcode - TT_ROUND_0]));
        return ip;
    case TT_WCVTF: {
        if (!need(2))
            return m_end;
        int32_t n = pop();
        int32_t index = pop();
        if (index < 0 || uint32_t(index) >= m_global.cvtCount) {
            fail(TTCvtRange);
            return m_end;
        }
        // A control value program in mode 7 whose remaining bytes are exactly this pattern is
        // ended here with an error and the inhibit flag set; the CVT entry is not written.
        if (m_mode == 7 && index == 0 && m_global.programKind == TTControlValueProgram && uint32_t(m_end - ip) == sizeof(patternC21)
            && std::memcmp(ip, patternC21, sizeof(patternC21)) == 0) {
            m_resultFlags |= TTGridFitInhibited;
            fail(TTCvtRange);
            return m_end;
        }
        // The value is in font units and goes straight to the major scale, the scale the table is
        // kept at, so unlike WCVTP it needs no division by the projection scale.
        m_global.cvt[index] = m_global.majorScale->scale(n);
        return ip;
    }
    case TT_SROUND:
        if (!need(1))
            return m_end;
        setSuperRound(pop(), false);
        gs.roundState = TTRoundState::Super;
        return ip;
    case TT_S45ROUND:
        if (!need(1))
            return m_end;
        setSuperRound(pop(), true);
        gs.roundState = TTRoundState::Super45;
        return ip;
    case TT_ROFF:
        gs.roundState = TTRoundState::Off;
        return ip;
    case TT_RUTG:
        gs.roundState = TTRoundState::UpToGrid;
        return ip;
    case TT_RDTG:
        gs.roundState = TTRoundState::DownToGrid;
        return ip;
    case TT_FLIPPT: {
        TTZone& zone = m_zones[m_zp[0]];
        for (int32_t i = 0; i <= m_loop - 0 && m_loop >= 0; ++i) {
            if (!need(1))
                return m_end;
            int32_t p = pop();
            if (!pointInZone(zone, p))
                return m_end;
            zone.onCurve[p] ^= 1;
        }
        m_loop = 0;
        return ip;
    }
    case TT_FLIPRGON: {
        if (!need(2))
            return m_end;
        int32_t high = pop();
        int32_t low = pop();
        TTZone& zone = m_zones[m_zp[0]];
        if (high < low)
            return ip;
        // The range includes both ends, so checking the two ends covers the points between them. A
        // range given backwards is no error and changes nothing.
        if (!pointInZone(zone, low) || !pointInZone(zone, high))
            return m_end;
        for (int32_t p = low; p <= high; ++p)
            zone.onCurve[p] |= 1;
        return ip;
    }
    case TT_SCANCTRL: {
        if (!need(1))
            return m_end;
        uint32_t n = uint32_t(pop());
        // The low half of the operand becomes the scan control. The high half is merged by OR into
        // the existing scan type, so an operand below 65536 leaves the type as it was.
        uint32_t word = n | (uint32_t(uint16_t(gs.scanType)) << 16);
        gs.scanControl = uint16_t(word);
        gs.scanType = int16_t(word >> 16);
        return ip;
    }
    case TT_GETINFO: {
        if (!need(1))
            return m_end;
        // A selector bit is a question, and its answer sits seven bits higher: 2 is answered by
        // 0x100, 4 by 0x200 and 32 by 0x1000. Selector bits not handled here leave their answer at
        // 0.
        int32_t selector = pop();
        int32_t result = 0;
        if (selector & 1)
            result = 37;
        if ((selector & 2) && (m_global.transformBits & 1))
            result |= 0x100;
        if ((selector & 4) && (m_global.transformBits & 2))
            result |= 0x200;
        if ((selector & 32) && m_global.grayscale)
            result |= 0x1000;
        push(result);
        return ip;
    }
    case TT_ROLL: {
        if (!need(3))
            return m_end;
        // The third value from the top moves to the top: c b a, written from the bottom up,
        // becomes b a c.
        int32_t a = m_stack[m_top - 1], b = m_stack[m_top - 2], c = m_stack[m_top - 3];
        m_stack[m_top - 1] = c;
        m_stack[m_top - 2] = a;
        m_stack[m_top - 3] = b;
        return ip;
    }
    case TT_SCANTYPE:
        if (!need(1))
            return m_end;
        gs.scanType = int16_t(pop());
        return ip;
    case TT_INSTCTRL: {
        if (!need(2))
            return m_end;
        int32_t s = pop();
        int32_t v = pop();
        if (m_global.instructControlAllowed) {
            // The selector is also the bit it controls, so the old bit is cleared before the new
            // value is merged in; a value of 0 thus switches it off. When changes are not allowed,
            // a bit that is already set still raises the inhibit flag below.
            if (s == 1 || s == 2)
                gs.instructControl &= ~uint32_t(s);
            gs.instructControl |= uint32_t(v);
        }
        if (gs.instructControl & 1)
            m_resultFlags |= TTGridFitInhibited;
        return ip;
    }
    default:
        break;
    }
    if (opcode >= TT_PUSHB_1 && opcode <= TT_PUSHW_8) {
        bool words = opcode >= TT_PUSHW_1;
        uint32_t count = words ? opcode - TT_PUSHW_1 + 1u : opcode - TT_PUSHB_1 + 1u;
        uint32_t bytes = words ? 2 * count : count;
        if (uint32_t(m_end - ip) < bytes) {
            fail(TTPushPastEnd);
            return m_end;
        }
        if (!room(count))
            return m_end;
        for (uint32_t i = 0; i < count; ++i) {
            push(words ? int32_t(int16_t((ip[0] << 8) | ip[1])) : int32_t(ip[0]));
            ip += words ? 2 : 1;
        }
        return ip;
    }
    if (opcode >= TT_MDRP_00 && opcode <= TT_MDRP_1F) {
        mdrp(opcode & 0x1F);
        return m_error ? m_end : ip;
    }
    // The MIRP opcodes fill the top of the byte range, so no upper bound is needed. As with MDRP,
    // the low five bits are the flags.
    if (opcode >= TT_MIRP_00) {
        mirp(opcode & 0x1F);
        return m_error ? m_end : ip;
    }
    // Opcodes left open for instruction definitions.
    if (opcode == 0x83 || opcode == 0x84 || (opcode > TT_INSTCTRL && opcode < TT_PUSHB_1)) {
        for (int32_t i = 0; i < m_global.instructionDefCount; ++i) {
            if (m_global.instructionDefs[i].opcode == opcode) {
                call(m_global.instructionDefs[i], 1);
                return m_error ? m_end : ip;
            }
        }
    }
    fail(TTInvalidOpcode);
    return m_end;
}

// Makes a point the reference for later moves by setting rp0 and rp1. Without rounding the
// distance is 0, but movePoint is still called because it marks the point as touched, which keeps
// iup from moving it.
void TTExecContext::mdap(bool roundIt)
{
    if (!need(1))
        return;
    int32_t p = pop();
    TTZone& zone = m_zones[m_zp[0]];
    if (!pointInZone(zone, p))
        return;
    m_rp0 = m_rp1 = p;
    if (m_global.programKind == TTGlyphProgram && onWholePixelAxis())
        m_resultFlags |= TTWholePixelAxis;
    int32_t distance = 0;
    if (roundIt) {
        int32_t current = project(zone.x[p], zone.y[p]);
        distance = round(current, m_global.compensation[0]) - current;
    }
    movePoint(zone, p, distance);
}

// Puts a point at a CVT position, or at its own rounded position when the two lie too far apart.
// The index is on top of the stack and the point below it.
void TTExecContext::miap(bool roundIt)
{
    if (!need(2))
        return;
    int32_t index = pop();
    if (index < 0 || uint32_t(index) >= m_global.cvtCount) {
        fail(TTCvtRange);
        return;
    }
    int32_t v = readCvt(uint32_t(index));
    int32_t p = pop();
    TTZone& zone = m_zones[m_zp[0]];
    if (!pointInZone(zone, p))
        return;
    m_rp0 = m_rp1 = p;
    if (m_global.programKind == TTGlyphProgram && onWholePixelAxis())
        m_resultFlags |= TTWholePixelAxis;
    // A twilight point does not exist until it is placed, so both its original and current
    // position are set to the CVT distance along the projection before the current position is
    // measured.
    if (m_zp[0] == 0) {
        zone.ox[p] = zone.x[p] = mul2Dot14(v, m_projection.x);
        zone.oy[p] = zone.y[p] = mul2Dot14(v, m_projection.y);
    }
    int32_t m = project(zone.x[p], zone.y[p]);
    int32_t result = v;
    if (roundIt) {
        // With a cut-in of 68 and CVT value 320, a point at 300 goes to 320, while one at 200 is
        // 120 away and rounds its own position to 192. At factor 16 the difference counts
        // sixteenfold, so the 300 keeps its own position too. Without rounding the cut-in is not
        // applied.
        int32_t t = std::abs(v - m) * fractionalFactor();
        int32_t chosen = t > m_gs.controlValueCutIn ? m : v;
        result = round(chosen, m_global.compensation[0]);
    }
    movePoint(zone, p, result - m);
}

// Sets the distance from rp0 to a point to a value given on the stack, without rounding it. In the
// twilight zone the point is first created at that distance from the reference's original
// position.
void TTExecContext::msirp(bool setRp0)
{
    if (!need(2))
        return;
    int32_t d = pop();
    int32_t p = pop();
    TTZone& zone = m_zones[m_zp[1]];
    TTZone& referenceZone = m_zones[m_zp[0]];
    if (!pointInZone(zone, p) || !pointInZone(referenceZone, m_rp0))
        return;
    if (m_zp[1] == 0) {
        zone.ox[p] = referenceZone.ox[m_rp0] + mul2Dot14(d, m_projection.x);
        zone.oy[p] = referenceZone.oy[m_rp0] + mul2Dot14(d, m_projection.y);
        zone.x[p] = zone.ox[p];
        zone.y[p] = zone.oy[p];
    }
    int32_t current = project(zone.x[p] - referenceZone.x[m_rp0], zone.y[p] - referenceZone.y[m_rp0]);
    if (!movePoint(zone, p, d - current))
        return;
    // rp1 must take the old rp0 before rp0 is replaced by the point. The references change after
    // the move succeeds.
    m_rp1 = m_rp0;
    m_rp2 = p;
    if (setRp0)
        m_rp0 = p;
}

// Moves a point so that its distance to rp0 matches the original outline. The flags give the
// distance type in bits 0-1, then rounding (4), minimum distance (8) and making the point the new
// rp0 (16).
void TTExecContext::mdrp(uint8_t flags)
{
    if (!need(1))
        return;
    int32_t p = pop();
    TTZone& zone = m_zones[m_zp[1]];
    TTZone& referenceZone = m_zones[m_zp[0]];
    if (!pointInZone(zone, p) || !pointInZone(referenceZone, m_rp0))
        return;
    int32_t type = flags & 3;
    int32_t compensation = m_global.compensation[type];
    int32_t f = unhintedDistance(zone, p, referenceZone, m_rp0);
    if (m_gs.singleWidthCutIn)
        f = applySingleWidth(f);
    int32_t g;
    if (flags & 4) {
        g = round(f, compensation);
    } else {
        // Without rounding the compensation still lengthens or shortens the distance; if it would
        // reverse the direction, the distance becomes 0.
        g = f >= 0 ? f + compensation : f - compensation;
        if (f != 0 && (g < 0) != (f < 0))
            g = 0;
    }
    if (flags & 8) {
        // Keeps thin features from vanishing, in the direction of the original distance. At factor
        // 1 with a minimum of 64, an original 20 rounds to 0 and is raised to 64, and -20 becomes
        // -64. At factor 16 the minimum shrinks to 4.
        int32_t h = m_gs.minimumDistance / fractionalFactor();
        g = f >= 0 ? std::max(g, h) : std::min(g, -h);
    }
    int32_t current = project(zone.x[p] - referenceZone.x[m_rp0], zone.y[p] - referenceZone.y[m_rp0]);
    markWholePixelReference(m_rp0);
    if (!movePoint(zone, p, g - current))
        return;
    m_rp1 = m_rp0;
    m_rp2 = p;
    if (flags & 16)
        m_rp0 = p;
}

// Like mdrp, but the wanted distance comes from the CVT and the outline's own distance serves as a
// check. The order of the steps matters: single width, sign, cut-in, rounding and then minimum
// distance, each working on the result of the one before.
void TTExecContext::mirp(uint8_t flags)
{
    if (!need(2))
        return;
    int32_t index = pop();
    if (index < 0 || uint32_t(index) >= m_global.cvtCount) {
        fail(TTCvtRange);
        return;
    }
    int32_t p = pop();
    TTZone& zone = m_zones[m_zp[1]];
    TTZone& referenceZone = m_zones[m_zp[0]];
    if (!pointInZone(zone, p) || !pointInZone(referenceZone, m_rp0))
        return;
    // The new rp1 and rp2 are set before the move, while rp0 stays until the end because the rest
    // of the method still measures from it.
    m_rp1 = m_rp0;
    m_rp2 = p;
    markWholePixelReference(m_rp0);
    int32_t type = flags & 3;
    int32_t compensation = m_global.compensation[type];
    int32_t v = readCvt(uint32_t(index));
    if (m_gs.singleWidthCutIn)
        v = applySingleWidth(v);
    if (m_zp[1] == 0) {
        zone.ox[p] = zone.x[p] = referenceZone.ox[m_rp0] + mul2Dot14(v, m_projection.x);
        zone.oy[p] = zone.y[p] = referenceZone.oy[m_rp0] + mul2Dot14(v, m_projection.y);
    }
    int32_t e = dualProject(zone.ox[p] - referenceZone.ox[m_rp0], zone.oy[p] - referenceZone.oy[m_rp0]);
    // One CVT entry can serve strokes drawn in either direction: with auto flip it takes the sign
    // of the original distance. A CVT value of 100 against an original -90 becomes -100.
    if (m_gs.autoFlip && v != 0 && e != 0 && (v < 0) != (e < 0))
        v = -v;
    int32_t s = fractionalFactor();
    // The cut-in normally belongs to the rounding flag. On a fractional axis it is applied without
    // that flag as well, except for a MIRP with no flags set inside a function equal to the
    // pattern.
    bool cutIn = (flags & 4) || (s == 16 && !(m_mode == 7 && rangeIs(patternM23, sizeof(patternM23)) && (flags | 0xE0) == 0xE0));
    if (cutIn && int64_t(std::abs(v - e)) * s > m_gs.controlValueCutIn)
        v = e;
    int32_t r;
    if (flags & 4) {
        r = round(v, compensation);
    } else {
        r = v >= 0 ? v + compensation : v - compensation;
        if (v != 0 && (r < 0) != (v < 0))
            r = 0;
    }
    if (flags & 8) {
        int32_t h = m_gs.minimumDistance / s;
        // The direction comes from the original distance e, not from the CVT value, so with auto
        // flip off the two may differ in sign and the outline decides.
        r = e >= 0 ? std::max(r, h) : std::min(r, -h);
    }
    int32_t current = project(zone.x[p] - referenceZone.x[m_rp0], zone.y[p] - referenceZone.y[m_rp0]);
    if (!movePoint(zone, p, r - current))
        return;
    if (flags & 16)
        m_rp0 = p;
}

// Brings points level with rp0 along the projection by moving them by minus their current
// distance. The reference is checked once before the loop, since it is the same for the points
// that follow.
void TTExecContext::alignrp()
{
    TTZone& zone = m_zones[m_zp[1]];
    TTZone& referenceZone = m_zones[m_zp[0]];
    if (!pointInZone(referenceZone, m_rp0))
        return;
    for (int32_t i = 0; i <= m_loop && m_loop >= 0; ++i) {
        if (!need(1))
            return;
        int32_t p = pop();
        if (!pointInZone(zone, p))
            return;
        markWholePixelReference(m_rp0);
        movePoint(zone, p, -project(zone.x[p] - referenceZone.x[m_rp0], zone.y[p] - referenceZone.y[m_rp0]));
    }
    m_loop = 0;
}

void TTExecContext::alignpts()
{
    if (!need(2))
        return;
    int32_t p2 = pop();
    int32_t p1 = pop();
    TTZone& zone2 = m_zones[m_zp[1]];
    TTZone& zone1 = m_zones[m_zp[0]];
    if (!pointInZone(zone2, p2) || !pointInZone(zone1, p1))
        return;
    // The gap is shared between the two points, and the second gets the exact remainder so that an
    // odd gap still closes: for d = 5 the moves are 2 and -3.
    int32_t d = project(zone2.x[p2] - zone1.x[p1], zone2.y[p2] - zone1.y[p1]);
    movePoint(zone1, p1, d >> 1);
    movePoint(zone2, p2, (d >> 1) - d);
}

// Places point p where line a0-a1 meets line b0-b1. The point is marked touched on both axes
// whichever way the position is found, and the freedom vector plays no part.
void TTExecContext::isect()
{
    if (!need(5))
        return;
    int32_t b1 = pop(), b0 = pop(), a1 = pop(), a0 = pop(), p = pop();
    TTZone& zb = m_zones[m_zp[0]];
    TTZone& za = m_zones[m_zp[1]];
    TTZone& zp = m_zones[m_zp[2]];
    if (!pointInZone(zb, b1) || !pointInZone(zb, b0) || !pointInZone(za, a1) || !pointInZone(za, a0) || !pointInZone(zp, p))
        return;
    int32_t dxa = za.x[a1] - za.x[a0], dya = za.y[a1] - za.y[a0];
    int32_t dxb = zb.x[b1] - zb.x[b0], dyb = zb.y[b1] - zb.y[b0];
    zp.touched[p] |= 3;
    // A vertical line a with a horizontal line b, or the reverse below, gives the crossing
    // directly from one coordinate of each, without rounding.
    if (dyb == 0 && dxa == 0) {
        zp.x[p] = za.x[a0];
        zp.y[p] = zb.y[b0];
        return;
    }
    if (dxb == 0 && dya == 0) {
        zp.x[p] = zb.x[b0];
        zp.y[p] = za.y[a0];
        return;
    }
    bool parallel = (dya == 0 && dyb == 0) || (dxa == 0 && dxb == 0);
    int32_t w = 0, v = 0;
    if (!parallel) {
        // The crossing is a0 plus w / v of line a. For a from (0, 0) to (64, 128) and a horizontal
        // b at y 64, w is -64 and v is -128, so the crossing lies halfway, at (32, 64).
        if (dyb == 0) {
            w = za.y[a0] - zb.y[b0];
            v = -dya;
        } else if (dxb == 0) {
            w = za.x[a0] - zb.x[b0];
            v = -dxa;
        } else if (std::abs(dxb) < std::abs(dyb)) {
            // The slanted cases divide by the larger component of line b, so the ratio is at most
            // 1 in size and rounding errors are not magnified.
            int32_t b = mulDivRound(dya, dxb, dyb);
            if (dxa == b)
                parallel = true;
            else {
                w = mulDivRound(za.y[a0] - zb.y[b0], dxb, dyb) + zb.x[b0] - za.x[a0];
                v = dxa - b;
            }
        } else {
            int32_t b = mulDivRound(za.x[a0] - zb.x[b0], dyb, dxb);
            int32_t bigV = mulDivRound(dxa, dyb, dxb);
            if (bigV == dya)
                parallel = true;
            else {
                w = (za.y[a0] - zb.y[b0]) - b;
                v = bigV - dya;
            }
        }
    }
    if (parallel || v == 0) {
        // Parallel lines have no crossing, so the point goes to the middle between the midpoints
        // of the two segments.
        zp.x[p] = ((zb.x[b0] + (dxb >> 1)) + (za.x[a0] + (dxa >> 1))) >> 1;
        zp.y[p] = ((zb.y[b0] + (dyb >> 1)) + (za.y[a0] + (dya >> 1))) >> 1;
        return;
    }
    zp.x[p] = za.x[a0] + mulDivRound(dxa, w, v);
    zp.y[p] = za.y[a0] + mulDivRound(dya, w, v);
}

// Finds the reference point, rp1 in zp0 or rp2 in zp1, and how far hinting has moved it, expressed
// as a shift along the freedom vector. When the reference is not in its zone it returns early and
// leaves dx and dy alone, which is why callers set them to 0 first.
void TTExecContext::shiftReference(bool useRp1, TTZone** zone, int32_t* reference, int32_t* dx, int32_t* dy)
{
    int zoneIndex = useRp1 ? m_zp[0] : m_zp[1];
    *zone = &m_zones[zoneIndex];
    *reference = useRp1 ? m_rp1 : m_rp2;
    if (!pointInZone(**zone, *reference))
        return;
    TTZone& z = **zone;
    int32_t d = project(z.x[*reference] - z.ox[*reference], z.y[*reference] - z.oy[*reference]);
    if (m_fDotP == 0x4000) {
        *dx = m_freedom.x ? mul2Dot14(d, m_freedom.x) : 0;
        *dy = m_freedom.y ? mul2Dot14(d, m_freedom.y) : 0;
    } else {
        *dx = m_freedom.x ? mulDivRound(d, m_freedom.x, m_fDotP) : 0;
        *dy = m_freedom.y ? mulDivRound(d, m_freedom.y, m_fDotP) : 0;
    }
}

void TTExecContext::shiftPoint(TTZone& zone, int32_t p, int32_t dx, int32_t dy)
{
    if (m_freedom.x) {
        zone.x[p] += dx;
        zone.touched[p] |= 1;
    }
    if (m_freedom.y) {
        zone.y[p] += dy;
        zone.touched[p] |= 2;
    }
}

// Shared by shp and shpix: applies one ready shift to as many popped points as m_loop asks for.
// The shift is worked out once beforehand, so moving the reference itself in the loop does not
// change it.
void TTExecContext::shiftLoopPoints(TTZone& zone, int32_t dx, int32_t dy)
{
    for (int32_t i = 0; i <= m_loop && m_loop >= 0; ++i) {
        if (!need(1))
            return;
        int32_t p = pop();
        if (!pointInZone(zone, p))
            return;
        shiftPoint(zone, p, dx, dy);
    }
    m_loop = 0;
}

void TTExecContext::shp(bool useRp1)
{
    TTZone* referenceZone;
    int32_t reference, dx = 0, dy = 0;
    shiftReference(useRp1, &referenceZone, &reference, &dx, &dy);
    if (m_error)
        return;
    shiftLoopPoints(m_zones[m_zp[2]], dx, dy);
}

void TTExecContext::shc(bool useRp1)
{
    if (!need(1))
        return;
    int32_t contour = pop();
    TTZone* referenceZone;
    int32_t reference, dx = 0, dy = 0;
    TTZone& zone = m_zones[m_zp[2]];
    // A control value program has no glyph outline to work on, so it may shift just within the
    // twilight zone. The same rule stands in shz and iup.
    bool allowed = m_global.programKind == TTGlyphProgram || (m_global.programKind == TTControlValueProgram && m_zp[2] == 0);
    if (!allowed) {
        fail(TTNotAllowed);
        return;
    }
    if (contour < 0 || contour >= zone.contourCount) {
        fail(TTContourRange);
        return;
    }
    shiftReference(useRp1, &referenceZone, &reference, &dx, &dy);
    if (m_error)
        return;
    int32_t first = zone.contourStart[contour];
    int32_t last = zone.contourEnd[contour];
    if (!pointInZone(zone, last) || !pointInZone(zone, first))
        return;
    for (int32_t p = first; p <= last; ++p) {
        // The reference point has already made this move; shifting it with its contour would move
        // it twice. The zones are compared as well, since the same number in the other zone is a
        // different point.
        if (referenceZone == &zone && p == reference)
            continue;
        shiftPoint(zone, p, dx, dy);
    }
}

void TTExecContext::shz(bool useRp1)
{
    if (!need(1))
        return;
    int32_t zoneNumber = pop();
    if (zoneNumber != 0 && zoneNumber != 1) {
        fail(TTZoneRange);
        return;
    }
    bool allowed = m_global.programKind == TTGlyphProgram || (m_global.programKind == TTControlValueProgram && zoneNumber == 0);
    if (!allowed) {
        fail(TTNotAllowed);
        return;
    }
    TTZone* referenceZone;
    int32_t reference, dx = 0, dy = 0;
    shiftReference(useRp1, &referenceZone, &reference, &dx, &dy);
    if (m_error)
        return;
    TTZone& zone = m_zones[zoneNumber];
    if (zone.contourCount <= 0)
        return;
    int32_t first = zone.contourStart[0];
    int32_t last = zone.contourEnd[zone.contourCount - 1];
    if (!pointInZone(zone, first) || !pointInZone(zone, last))
        return;
    for (int32_t p = first; p <= last; ++p) {
        if (referenceZone == &zone && p == reference)
            continue;
        // Unlike shc, this leaves the touched marks alone, so a later iup still treats these
        // points as free. The two points behind the last contour are outside the range and stay
        // put.
        zone.x[p] += dx;
        zone.y[p] += dy;
    }
}

void TTExecContext::shpix()
{
    if (!need(1))
        return;
    int32_t amount = pop();
    // The amount is a length along the freedom vector itself, so the projection and the dot
    // product are not involved, unlike in movePoint.
    int32_t dx = m_freedom.x ? mul2Dot14(amount, m_freedom.x) : 0;
    int32_t dy = m_freedom.y ? mul2Dot14(amount, m_freedom.y) : 0;
    if (m_mode == 7 && m_global.programKind == TTGlyphProgram) {
        // In mode 7 some functions are known by their full bytes. For three of them the shift is
        // dropped but the points are still popped and marked touched; for the fourth x is dropped
        // and y is kept just up to one pixel either way.
        if (rangeIs(patternP8, sizeof(patternP8)) || rangeIs(patternP21, sizeof(patternP21)) || rangeIs(patternP27, sizeof(patternP27))) {
            dx = dy = 0;
        } else if (rangeIs(patternP12, sizeof(patternP12))) {
            dx = 0;
            if (dy < -64 || dy > 64)
                dy = 0;
        }
    }
    shiftLoopPoints(m_zones[m_zp[2]], dx, dy);
}

// Moves points so that they keep their original proportion between rp1 and rp2. If the two
// references were 640 apart and are now 704, a point originally 320 from rp1 ends up at 320 * 704
// / 640 = 352.
void TTExecContext::ip()
{
    TTZone& z1 = m_zones[m_zp[0]];
    TTZone& z2 = m_zones[m_zp[1]];
    TTZone& zone = m_zones[m_zp[2]];
    if (!pointInZone(z1, m_rp1) || !pointInZone(z2, m_rp2))
        return;
    // The four points compared have to be in the same units. As soon as one zone pointer is the
    // twilight zone, scaled coordinates are used for them all.
    bool scaled = m_zp[0] == 0 || m_zp[1] == 0 || m_zp[2] == 0 || m_global.useScaledUnhinted;
    auto unhintedX = [&](TTZone& z, int32_t p) { return scaled ? z.ox[p] : z.ux[p]; };
    auto unhintedY = [&](TTZone& z, int32_t p) { return scaled ? z.oy[p] : z.uy[p]; };
    // Unhinted distances are taken in font units scaled to the size when the font units serve.
    auto unhintedDistanceFrom = [&](TTZone& z, int32_t p) {
        int32_t dx = unhintedX(z, p) - unhintedX(z1, m_rp1);
        int32_t dy = unhintedY(z, p) - unhintedY(z1, m_rp1);
        if (!scaled) {
            dx = m_global.xScale->scale(dx);
            dy = m_global.yScale->scale(dy);
        }
        return dualProject(dx, dy);
    };
    int32_t range = unhintedDistanceFrom(z2, m_rp2);
    int32_t currentRange = project(z2.x[m_rp2] - z1.x[m_rp1], z2.y[m_rp2] - z1.y[m_rp1]);
    for (int32_t i = 0; i <= m_loop && m_loop >= 0; ++i) {
        if (!need(1))
            return;
        int32_t p = pop();
        if (!pointInZone(zone, p))
            return;
        int32_t distance;
        // References that coincided originally give no proportion, so the point keeps its original
        // distance from rp1.
        if (range == 0)
            distance = dualProject(zone.ox[p] - z1.ox[m_rp1], zone.oy[p] - z1.oy[m_rp1]);
        else
            distance = mulDivRound(currentRange, unhintedDistanceFrom(zone, p), range);
        int32_t current = project(zone.x[p] - z1.x[m_rp1], zone.y[p] - z1.y[m_rp1]);
        if (!movePoint(zone, p, distance - current))
            return;
    }
    m_loop = 0;
}

// Moves the points that no instruction touched on this axis, contour by contour, between their
// touched neighbours. It is meant to run after the point moves, since it reads the touched marks
// they left. The proportions come from u: font units when possible, otherwise the scaled original
// coordinates.
void TTExecContext::iup(bool xAxis)
{
    bool allowed = m_global.programKind == TTGlyphProgram || (m_global.programKind == TTControlValueProgram && m_zp[2] == 0);
    if (!allowed) {
        fail(TTNotAllowed);
        return;
    }
    TTZone& zone = m_zones[m_zp[2]];
    int32_t* c = xAxis ? zone.x : zone.y;
    int32_t* o = xAxis ? zone.ox : zone.oy;
    int32_t* u = m_global.useScaledUnhinted || m_zp[2] == 0 ? o : (xAxis ? zone.ux : zone.uy);
    uint8_t mask = xAxis ? 1 : 2;
    auto interpolate = [&](int32_t from, int32_t to, int32_t t1, int32_t t2) {
        // The two touched neighbours are put in order of their original coordinate, because the
        // contour may run either way. Points between them are interpolated; points outside move
        // with the nearer end.
        int32_t lo = u[t1] < u[t2] ? t1 : t2;
        int32_t hi = lo == t1 ? t2 : t1;
        int32_t d = u[hi] - u[lo];
        int32_t range = c[hi] - c[lo];
        int32_t shiftLo = c[lo] - o[lo];
        int32_t shiftHi = c[hi] - o[hi];
        for (int32_t q = from; q <= to; ++q) {
            // Neighbours with the same original coordinate leave nothing to interpolate, so the
            // points take the shift of the one chosen as lo.
            if (d == 0) {
                c[q] += shiftLo;
                continue;
            }
            if (d <= 0x7FFF && range <= 0x7FFF && range >= -0x7FFF) {
                // If the ends were at 0 and 100 and are now at 0 and 110, a point at 50 goes to
                // (50 + 50 * 110) / 100 = 55, where the first 50 is half the divisor for rounding.
                // A point at 120 moves by the 10 of the upper end to 130.
                if (o[lo] < o[q] && o[q] < o[hi])
                    c[q] = c[lo] + int32_t((int64_t(d / 2) + int64_t(u[q] - u[lo]) * range) / d);
                else if (o[q] >= o[hi])
                    c[q] = o[q] + shiftHi;
                else
                    c[q] = o[q] + shiftLo;
            } else {
                if (o[q] <= o[lo])
                    c[q] = o[q] + shiftLo;
                else if (o[q] < o[hi])
                    c[q] = c[lo] + fixedMul(u[q] - u[lo], fixedDiv(range, d));
                else
                    c[q] = o[q] + shiftHi;
            }
        }
    };
    for (int32_t contour = 0; contour < zone.contourCount; ++contour) {
        int32_t first = zone.contourStart[contour];
        int32_t last = zone.contourEnd[contour];
        if (first < 0 || last < first || uint32_t(last) >= zone.pointCount)
            continue;
        int32_t firstTouched = first;
        while (firstTouched <= last && !(zone.touched[firstTouched] & mask))
            ++firstTouched;
        // A contour without touched points on this axis stays where it is.
        if (firstTouched > last)
            continue;
        int32_t previous = firstTouched;
        for (int32_t p = firstTouched + 1; p <= last; ++p) {
            if (!(zone.touched[p] & mask))
                continue;
            if (p > previous + 1)
                interpolate(previous + 1, p - 1, previous, p);
            previous = p;
        }
        // The wrap from the last touched point round to the first.
        if (previous == firstTouched) {
            // One touched point gives a shift but no proportion, so the rest of the contour moves
            // along with it rigidly.
            int32_t shift = c[firstTouched] - o[firstTouched];
            for (int32_t p = first; p <= last; ++p)
                if (p != firstTouched)
                    c[p] += shift;
            continue;
        }
        // The free points after the last touched one and those before the first form one stretch
        // across the contour's end, so both calls use the same pair of neighbours.
        if (previous < last)
            interpolate(previous + 1, last, previous, firstTouched);
        if (firstTouched > first)
            interpolate(first, firstTouched - 1, previous, firstTouched);
    }
}

// Takes the pair count and removes the pairs from the stack, whether or not they apply at this
// size. The values stay readable above m_top, so nothing may be pushed while the callers walk
// through them. Returns false when the size lies outside the 16 sizes of this instruction.
bool TTExecContext::deltaPairs(int32_t extraBase, int32_t* count, int32_t* first, int32_t* k)
{
    if (!need(1))
        return false;
    int32_t n = pop();
    if (n < 0 || int64_t(n) * 2 > int64_t(m_top)) {
        fail(TTStackUnderflow);
        return false;
    }
    *count = n;
    *first = int32_t(m_top) - 2 * n;
    int32_t ppem = m_scaledCvt ? fixedMul(m_global.ppem, projectionScale()) : m_global.ppem;
    *k = ppem - (int16_t(m_gs.deltaBase) + extraBase);
    m_top = uint32_t(*first);
    return *k >= 0 && *k <= 15;
}

namespace {

// The first pair to examine: a halving search over the arguments, which sit at the even
// positions counted from the deepest value; pairs are expected sorted by size.
int32_t firstDeltaPair(const int32_t* values, int32_t n, int32_t key)
{
    int32_t low = 0;
    int32_t m = n;
    int32_t step = m & ~1;
    // The search moves on when the pair it looks at is below the key, so it cannot pass a match in
    // sorted pairs. With eight pairs of keys 0, 16 up to 112 and key 80 it ends at the fifth pair
    // (64), and the caller's loop steps on to the match. Up to three pairs are left to that loop
    // entirely.
    while (step > 2) {
        if ((values[low + step] & ~15) < key)
            low += step;
        m >>= 1;
        step = m & ~1;
    }
    return low;
}

int32_t deltaAmount(int32_t argument, int16_t deltaShift)
{
    int32_t nibble = argument & 15;
    // The sixteen codes stand for -8 to -1 and 1 to 8, since a step of 0 would be useless. With
    // shift 3, code 10 is step 3 and gives 3 * 64 >> 3 = 24, or 3/8 pixel.
    int32_t stepValue = nibble < 8 ? nibble - 8 : nibble - 7;
    return (stepValue * 64) >> (deltaShift & 31);
}

} // namespace

// Moves points at particular sizes. The upper bits of an argument hold the size and the low four
// the step: 0x3A applies when k is 3 and moves the point by 24 at shift 3.
void TTExecContext::deltaPoints(int32_t extraBase)
{
    int32_t n, first, k;
    if (!deltaPairs(extraBase, &n, &first, &k))
        return;
    const int32_t* values = m_stack + first;
    TTZone& zone = m_zones[m_zp[0]];
    for (int32_t position = firstDeltaPair(values, n, k * 16); position < 2 * n; position += 2) {
        int32_t argument = values[position];
        int32_t key = argument & ~15;
        // Pairs are in order of size, so the first larger key ends the work; a pair out of order
        // behind it is not seen.
        if (key > k * 16)
            break;
        if (key != k * 16)
            continue;
        int32_t point = values[position + 1];
        int32_t delta = deltaAmount(argument, m_gs.deltaShift);
        if (!pointInZone(zone, point))
            return;
        // Mode 7 drops moves smaller than a pixel, and in glyph programs also larger ones along a
        // fractional axis. The pair is passed over and the point is not marked as touched.
        if (m_mode == 7 && (std::abs(delta) < 64 || (m_global.programKind == TTGlyphProgram && fractionalFactor() == 16)))
            continue;
        movePoint(zone, point, delta);
    }
}

// The same walk as deltaPoints, applied to CVT entries and without the mode 7 filter. The entries
// themselves change, so later reads in this run see the adjusted value, and applying the same
// delta twice adds it twice.
void TTExecContext::deltaCvt(int32_t extraBase)
{
    int32_t n, first, k;
    if (!deltaPairs(extraBase, &n, &first, &k))
        return;
    const int32_t* values = m_stack + first;
    for (int32_t position = firstDeltaPair(values, n, k * 16); position < 2 * n; position += 2) {
        int32_t argument = values[position];
        int32_t key = argument & ~15;
        if (key > k * 16)
            break;
        if (key != k * 16)
            continue;
        int32_t index = values[position + 1];
        if (index < 0 || uint32_t(index) >= m_global.cvtCount) {
            fail(TTCvtRange);
            return;
        }
        addCvtDelta(uint32_t(index), deltaAmount(argument, m_gs.deltaShift));
    }
}

} // namespace fontengine
