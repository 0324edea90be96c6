/*
 * Executes a glyph's Type 2 charstring and turns it into device-space path calls. The interpreter
 * decodes bytes into operands and operators, keeps the current point in font units, and hands
 * stems, masks, lines and curves to the outline builder. The builder darkens, hints, scales and
 * rotates each point before passing it to the consumer, so its begin must run before a charstring
 * does. Errors go into the font's status word, which the interpreter loop tests before each token.
 * Stem hints stay in the interpreter's own array and the builder just points at them during the
 * run.
 */
#include "text/fonts/scaler/CffCharstring.h"

#include <cstring>

namespace fontengine {

namespace {

// Operand stack depth that the Type 2 charstring format allows.
constexpr int stackLimit = 48;
constexpr int frameLimit = 11; // the glyph and ten levels of subroutines
// Bounds the total work of one glyph. The nesting limit alone does not, because subroutines that
// each call others several times multiply the tokens executed.
constexpr uint32_t tokenBudget = 20000000;
// One mask bit per stem makes 96 stems fill exactly the 12 bytes that setMask copies.
constexpr int stemLimit = 96;

// Wrapping addition: hostile charstrings may drive coordinates past the 32-bit range.
inline Fixed16_16 add(Fixed16_16 a, Fixed16_16 b) { return int32_t(uint32_t(a) + uint32_t(b)); }

// One charstring or subroutine in progress. The window holds bytes borrowed from the stream until
// releaseBytes, and current and end point into it, so they are valid just as long as the window is
// held.
struct Frame {
    const uint8_t* current;
    const uint8_t* end;
    TableWindow window;
};

class Interpreter {
public:
    Interpreter(CffFont* font, CffOutlineBuilder& builder)
        : m_font(font)
        , m_builder(builder)
        , m_status(font->status)
    {
    }

    void run(uint64_t start, uint64_t length, Fixed16_16* width);

private:
    bool openFrame(uint64_t start, uint64_t length, int32_t shortCode);
    void closeFrames();
    // Integer and 16.16 operands report overflow with different codes. The caller ignores the
    // result and relies on the status test at the top of its loop.
    bool push(Fixed16_16 value, bool integer)
    {
        if (m_count == stackLimit) {
            setFirstError(m_status, integer ? 0x00463302 : 0x00543302);
            return false;
        }
        m_stack[m_count++] = value;
        return true;
    }
    // Takes the width from the first stack-clearing operator that carries one.
    void takeWidth(bool present)
    {
        if (m_widthTaken)
            return;
        // Set even when no width is present, so an extra operand on a later operator is not
        // mistaken for one.
        m_widthTaken = true;
        // The operand is a difference from the nominal width and lies at the bottom of the stack:
        // nominal 500 and operand 20 give 520. Without it m_width keeps the default set in run.
        if (present)
            m_width = add(m_font->nominalWidthX, m_stack[0]);
    }
    void addStems(bool horizontal, int from);
    void readMask(bool setsMask);
    void call(bool global);
    void lineSequence(bool startHorizontal);
    void curveSequence(int op);

    CffFont* m_font;
    CffOutlineBuilder& m_builder;
    EngineStatus* m_status;
    Fixed16_16 m_stack[stackLimit];
    int m_count { 0 };
    Frame m_frames[frameLimit];
    // Index of the running frame; -1 means that none is open.
    int m_depth { -1 };
    bool m_widthTaken { false };
    Fixed16_16 m_width { 0 };
    Fixed16_16 m_x { 0 }, m_y { 0 };
    int m_hStems { 0 }, m_vStems { 0 };
    // Vertical stems are merely counted, since hinting adjusts y alone. The builder keeps a
    // pointer to this array, so it must outlive all drawing of the run.
    StemHint m_horizontal[stemLimit] {};
    bool m_maskSeen { false };
    bool m_ended { false };
    bool m_moved { false };
};

// Borrows the bytes of a charstring and makes it the running frame. The depth grows only on
// success, so closeFrames releases just the windows still held; a short read is released here
// instead. The caller must have checked that a frame is free.
bool Interpreter::openFrame(uint64_t start, uint64_t length, int32_t shortCode)
{
    Frame& frame = m_frames[m_depth + 1];
    frame.window = TableWindow {};
    frame.window.offset = start;
    frame.window.length = length;
    TableStream* stream = m_font->reader.stream;
    stream->getBytes(m_status, frame.window);
    if (*m_status)
        return false;
    if (frame.window.length < length) {
        stream->releaseBytes(frame.window);
        setFirstError(m_status, shortCode);
        return false;
    }
    frame.current = frame.window.pointer;
    // A null window becomes an empty frame, which run treats as having reached its end.
    frame.end = frame.window.pointer ? frame.window.pointer + frame.window.length : nullptr;
    ++m_depth;
    return true;
}

// Releases innermost first. Several frames can be open here, because endchar or an error may occur
// inside a subroutine.
void Interpreter::closeFrames()
{
    while (m_depth >= 0)
        m_font->reader.stream->releaseBytes(m_frames[m_depth--].window);
}

// Operands are pairs of deltas: the gap from the previous stem's top, then the height. From 10 20
// 30 40 come the stems 10 to 30 and 60 to 100. A width operand is skipped through from.
void Interpreter::addStems(bool horizontal, int from)
{
    Fixed16_16 position = 0;
    for (int i = from; i + 1 < m_count; i += 2) {
        Fixed16_16 bottom = add(position, m_stack[i]);
        Fixed16_16 top = add(bottom, m_stack[i + 1]);
        position = top;
        // The first mask freezes the stem counts, because they determine how many bytes every mask
        // occupies.
        if (m_maskSeen)
            continue;
        int& count = horizontal ? m_hStems : m_vStems;
        if (horizontal && count < stemLimit)
            m_horizontal[count] = StemHint { false, bottom, top, 0, 0 };
        // Stems beyond the array are still counted, so that readMask notices the excess and
        // reports it.
        ++count;
    }
    if (horizontal)
        m_builder.setStems(m_horizontal, std::min(m_hStems, stemLimit));
}

// Mask bytes follow the operator directly in the charstring, one bit per stem rounded up to whole
// bytes: 10 stems take 2 bytes. They must be stepped over even when unused, or they would be
// executed as operators.
void Interpreter::readMask(bool setsMask)
{
    int stems = m_hStems + m_vStems;
    if (stems > stemLimit) {
        setFirstError(m_status, 0x00742C0F);
        return;
    }
    Frame& frame = m_frames[m_depth];
    int bytes = (stems + 7) / 8;
    if (frame.end - frame.current < bytes) {
        setFirstError(m_status, 0x00783207);
        return;
    }
    if (setsMask)
        m_builder.setMask(frame.current, bytes);
    frame.current += bytes;
}

// Pops the subroutine number and opens its frame; run then continues there. The caller's frame
// already points past the operator, so it resumes correctly after the return. Remaining operands
// stay on the stack as the subroutine's arguments.
void Interpreter::call(bool global)
{
    if (m_count < 1) {
        setFirstError(m_status, 0x00BE3302);
        return;
    }
    int32_t number = m_stack[--m_count] >> 16;
    if (m_depth + 1 >= frameLimit) {
        setFirstError(m_status, 0x031F2C0F);
        return;
    }
    const CffIndex& index = global ? m_font->globalSubrs : m_font->localSubrs;
    // Stored numbers are offset by a bias so that small operands reach more subroutines: with a
    // bias of 107, operand -100 selects element 7. The 64-bit sum cannot overflow before the range
    // check.
    int64_t element = int64_t(number) + (global ? m_font->globalBias : m_font->localBias);
    if (element < 0 || element >= int64_t(index.count) || (!global && !m_font->hasLocalSubrs)) {
        setFirstError(m_status, 0x020D2D07);
        setFirstError(m_status, global ? 0x03322C0F : 0x03382C0F);
        return;
    }
    uint64_t start, length;
    cffIndexElement(m_font, index, uint32_t(element), &start, &length);
    if (*m_status)
        return;
    openFrame(start, length, 0x00583207);
}

// Each operand is one line, alternating between the axes. Starting horizontally, 10 20 30 goes 10
// in x, 20 in y, then 30 in x.
void Interpreter::lineSequence(bool horizontal)
{
    for (int i = 0; i < m_count; ++i) {
        if (horizontal)
            m_x = add(m_x, m_stack[i]);
        else
            m_y = add(m_y, m_stack[i]);
        m_builder.line(m_x, m_y);
        horizontal = !horizontal;
    }
}

// Draws the curve operators from the whole stack, which the caller clears afterwards. Each loop
// needs a complete group of operands, so leftovers are ignored rather than read past the count.
void Interpreter::curveSequence(int op)
{
    const Fixed16_16* s = m_stack;
    int n = m_count;
    int i = 0;
    // Each pair is relative to the point before it, not to the curve's start. The end point
    // becomes the current point.
    auto curve = [&](Fixed16_16 dx1, Fixed16_16 dy1, Fixed16_16 dx2, Fixed16_16 dy2, Fixed16_16 dx3, Fixed16_16 dy3) {
        Fixed16_16 x1 = add(m_x, dx1), y1 = add(m_y, dy1);
        Fixed16_16 x2 = add(x1, dx2), y2 = add(y1, dy2);
        m_x = add(x2, dx3);
        m_y = add(y2, dy3);
        m_builder.cubic(x1, y1, x2, y2, m_x, m_y);
    };
    switch (op) {
    case 8: // rrcurveto
        for (; i + 6 <= n; i += 6)
            curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case 24: // rcurveline
        // Holds back the last two operands for the line: with 14, curves start at 0 and 6 and the
        // line uses 12 and 13.
        for (; i + 6 <= n - 2; i += 6)
            curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        if (i + 2 <= n) {
            m_x = add(m_x, s[i]);
            m_y = add(m_y, s[i + 1]);
            m_builder.line(m_x, m_y);
        }
        break;
    case 25: // rlinecurve
        // Holds back the last six operands for the curve: with 10, lines use 0 to 3 and the curve
        // starts at 4.
        for (; i + 2 <= n - 6; i += 2) {
            m_x = add(m_x, s[i]);
            m_y = add(m_y, s[i + 1]);
            m_builder.line(m_x, m_y);
        }
        if (i + 6 <= n)
            curve(s[i], s[i + 1], s[i + 2], s[i + 3], s[i + 4], s[i + 5]);
        break;
    case 26: { // vvcurveto
        Fixed16_16 dx1 = 0;
        // An odd count means a leading sideways delta. It bends the first curve's start only, so
        // it is zeroed after that curve.
        if (n & 1)
            dx1 = s[i++];
        for (; i + 4 <= n; i += 4) {
            curve(dx1, s[i], s[i + 1], s[i + 2], 0, s[i + 3]);
            dx1 = 0;
        }
        break;
    }
    case 27: { // hhcurveto
        Fixed16_16 dy1 = 0;
        if (n & 1)
            dy1 = s[i++];
        for (; i + 4 <= n; i += 4) {
            curve(s[i], dy1, s[i + 1], s[i + 2], s[i + 3], 0);
            dy1 = 0;
        }
        break;
    }
    case 30: // vhcurveto
    case 31: { // hvcurveto
        bool horizontal = op == 31;
        for (; i + 4 <= n; i += 4) {
            // Curves here end parallel to an axis, except that a fifth operand left for the last
            // one supplies the other end delta. With 9 operands, the curve at 4 sees five left and
            // takes s[8].
            Fixed16_16 last = (n - i == 5) ? s[i + 4] : 0;
            if (horizontal)
                curve(s[i], 0, s[i + 1], s[i + 2], last, s[i + 3]);
            else
                curve(0, s[i], s[i + 1], s[i + 2], s[i + 3], last);
            // A curve that began horizontally ends vertically, so the next one begins vertically.
            horizontal = !horizontal;
        }
        break;
    }
    default:
        break;
    }
}

// Runs tokens until endchar, an error or the budget. The width is written on every path, and is
// the default one when the glyph cannot be opened.
void Interpreter::run(uint64_t start, uint64_t length, Fixed16_16* width)
{
    m_width = m_font->defaultWidthX;
    if (!openFrame(start, length, 0x00583207)) {
        *width = m_width;
        return;
    }
    uint32_t tokens = 0;
    while (!*m_status && !m_ended) {
        // Fetched anew for each token, because calls and returns change which frame is running.
        Frame& frame = m_frames[m_depth];
        uint32_t op;
        if (frame.current >= frame.end) {
            // Running off the end acts as a return in a subroutine and as endchar in the glyph
            // itself.
            op = m_depth > 0 ? 11 : 14;
        } else {
            op = *frame.current++;
        }
        if (++tokens >= tokenBudget) {
            setFirstError(m_status, 0x026A2C0F);
            break;
        }
        if (op >= 32 || op == 28) {
            Fixed16_16 value;
            bool integer = true;
            if (op >= 32 && op <= 246) {
                // Single-byte integers centred on 139: byte 32 gives -107 and byte 246 gives 107.
                // Integers are shifted into 16.16 like all operands.
                value = (int32_t(op) - 139) << 16;
            } else if (op <= 254) {
                // Byte 28 also lands here, being below 254 but outside the single-byte range.
                int needed = op == 28 ? 2 : 1;
                if (frame.end - frame.current < needed) {
                    setFirstError(m_status, 0x00783207);
                    break;
                }
                if (op == 28) {
                    // The cast to 16 bits restores the sign before widening.
                    value = int32_t(int16_t((frame.current[0] << 8) | frame.current[1])) << 16;
                    frame.current += 2;
                } else if (op <= 250) {
                    // Two-byte integers continue where the single-byte ones stop: 247 then 0 gives
                    // 108, and 250 then 255 gives 1131. The next branch mirrors this down to
                    // -1131.
                    value = (int32_t(op - 247) * 256 + *frame.current++ + 108) << 16;
                } else {
                    value = (-int32_t(op - 251) * 256 - *frame.current++ - 108) << 16;
                }
            } else { // 255: a 16.16 number
                if (frame.end - frame.current < 4) {
                    setFirstError(m_status, 0x00783207);
                    break;
                }
                value = int32_t((uint32_t(frame.current[0]) << 24) | (uint32_t(frame.current[1]) << 16) | (uint32_t(frame.current[2]) << 8) | frame.current[3]);
                frame.current += 4;
                integer = false;
            }
            push(value, integer);
            continue;
        }
        switch (op) {
        case 1: // hstem
        case 18: // hstemhm
        case 3: // vstem
        case 23: { // vstemhm
            // Stem operands come in pairs, so an odd one out must be the width at the bottom.
            bool odd = m_count & 1;
            takeWidth(odd);
            addStems(op == 1 || op == 18, odd ? 1 : 0);
            m_count = 0;
            break;
        }
        case 19: // hintmask
        case 20: { // cntrmask
            int first = 0;
            if (!m_maskSeen) {
                bool odd = m_count & 1;
                takeWidth(odd);
                first = odd ? 1 : 0;
                // Operands left before the first mask are vertical stems whose operator may be
                // omitted. They must be added before m_maskSeen is set, or addStems would skip
                // them, and before readMask sizes the mask.
                if (m_count - first >= 2)
                    addStems(false, first);
            }
            m_maskSeen = true;
            m_count = 0;
            // A counter mask is only stepped over; it does not change the hinting.
            readMask(op == 19);
            break;
        }
        case 21: // rmoveto
            takeWidth(m_count == 3);
            if (m_count >= 2) {
                // Deltas are read from the top of the stack, so a width below them does no harm.
                m_x = add(m_x, m_stack[m_count - 2]);
                m_y = add(m_y, m_stack[m_count - 1]);
            }
            m_builder.move(m_x, m_y);
            m_moved = true;
            m_count = 0;
            break;
        case 22: // hmoveto
        case 4: // vmoveto
            takeWidth(m_count == 2);
            if (m_count >= 1) {
                if (op == 22)
                    m_x = add(m_x, m_stack[m_count - 1]);
                else
                    m_y = add(m_y, m_stack[m_count - 1]);
            }
            m_builder.move(m_x, m_y);
            m_moved = true;
            m_count = 0;
            break;
        case 5: // rlineto
            for (int i = 0; i + 1 < m_count; i += 2) {
                m_x = add(m_x, m_stack[i]);
                m_y = add(m_y, m_stack[i + 1]);
                m_builder.line(m_x, m_y);
            }
            m_count = 0;
            break;
        case 6: // hlineto
        case 7: // vlineto
            lineSequence(op == 6);
            m_count = 0;
            break;
        case 8:
        case 24:
        case 25:
        case 26:
        case 27:
        case 30:
        case 31:
            curveSequence(int(op));
            m_count = 0;
            break;
        case 10: // callsubr
        case 29: // callgsubr
            call(op == 29);
            break;
        case 11: // return
            if (m_depth == 0) {
                setFirstError(m_status, 0x03412C0F);
                break;
            }
            // The operand stack is left alone, so values a subroutine leaves behind reach its
            // caller.
            m_font->reader.stream->releaseBytes(m_frames[m_depth--].window);
            break;
        case 14: // endchar
            // More operands are the accented-character form, which is not supported.
            if (m_count > 1) {
                setFirstError(m_status, 0x054B2C0F);
                break;
            }
            // The only operand allowed here is a width, for glyphs such as a space that had no
            // earlier operator to carry it.
            takeWidth(m_count == 1);
            m_builder.close();
            m_ended = true;
            m_count = 0;
            break;
        case 12: { // escape
            if (frame.current >= frame.end) {
                setFirstError(m_status, 0x00783207);
                break;
            }
            uint32_t escape = *frame.current++;
            const Fixed16_16* s = m_stack;
            auto curve = [&](Fixed16_16 x1, Fixed16_16 y1, Fixed16_16 x2, Fixed16_16 y2, Fixed16_16 x3, Fixed16_16 y3) {
                m_builder.cubic(x1, y1, x2, y2, x3, y3);
                m_x = x3;
                m_y = y3;
            };
            // The flex operators draw two joined curves. With too few operands, as with an unknown
            // escape, nothing is drawn and the stack is simply cleared. Here both curves share the
            // height y2 in the middle and the end returns to y0.
            if (escape == 34 && m_count >= 7) { // hflex
                Fixed16_16 y0 = m_y;
                Fixed16_16 x1 = add(m_x, s[0]), x2 = add(x1, s[1]), y2 = add(y0, s[2]), x3 = add(x2, s[3]);
                curve(x1, y0, x2, y2, x3, y2);
                Fixed16_16 x4 = add(x3, s[4]), x5 = add(x4, s[5]), x6 = add(x5, s[6]);
                curve(x4, y2, x5, y0, x6, y0);
            } else if (escape == 35 && m_count >= 12) { // flex
                Fixed16_16 x = m_x, y = m_y;
                Fixed16_16 p[12];
                for (int i = 0; i < 12; i += 2) {
                    x = add(x, s[i]);
                    y = add(y, s[i + 1]);
                    p[i] = x;
                    p[i + 1] = y;
                }
                curve(p[0], p[1], p[2], p[3], p[4], p[5]);
                curve(p[6], p[7], p[8], p[9], p[10], p[11]);
            } else if (escape == 36 && m_count >= 9) { // hflex1
                Fixed16_16 y0 = m_y;
                Fixed16_16 x1 = add(m_x, s[0]), y1 = add(y0, s[1]), x2 = add(x1, s[2]), y2 = add(y1, s[3]);
                Fixed16_16 x3 = add(x2, s[4]);
                curve(x1, y1, x2, y2, x3, y2);
                Fixed16_16 x4 = add(x3, s[5]), x5 = add(x4, s[6]), y5 = add(y2, s[7]), x6 = add(x5, s[8]);
                curve(x4, y2, x5, y5, x6, y0);
            } else if (escape == 37 && m_count >= 11) { // flex1
                Fixed16_16 x0 = m_x, y0 = m_y, x = m_x, y = m_y;
                Fixed16_16 p[10];
                for (int i = 0; i < 10; i += 2) {
                    x = add(x, s[i]);
                    y = add(y, s[i + 1]);
                    p[i] = x;
                    p[i + 1] = y;
                }
                // The last operand extends the axis with the larger total movement, and the other
                // coordinate returns to the start. Totals of 100 in x and 5 in y make it an x
                // delta with y6 = y0; a tie counts as vertical. The differences need 64 bits.
                int64_t dx = int64_t(p[8]) - x0;
                int64_t dy = int64_t(p[9]) - y0;
                Fixed16_16 x6, y6;
                if ((dx < 0 ? -dx : dx) > (dy < 0 ? -dy : dy)) {
                    x6 = add(p[8], s[10]);
                    y6 = y0;
                } else {
                    x6 = x0;
                    y6 = add(p[9], s[10]);
                }
                curve(p[0], p[1], p[2], p[3], p[4], p[5]);
                curve(p[6], p[7], p[8], p[9], x6, y6);
            }
            m_count = 0;
            break;
        }
        default:
            m_count = 0;
            break;
        }
    }
    // Reached after errors too, so borrowed windows are returned and a partly drawn contour is
    // still closed.
    closeFrames();
    m_builder.end();
    *width = m_width;
}

} // namespace

// Resets the builder for a new glyph. Clearing the stems matters because the pointer from an
// earlier run refers to an interpreter that no longer exists.
void CffOutlineBuilder::begin(PathCallbacks* consumer, PathPoint origin, const CffDeviceMapping& mapping)
{
    m_consumer = consumer;
    m_origin = origin;
    m_mapping = mapping;
    m_x = m_y = m_startX = m_startY = 0;
    m_open = false;
    m_stems = nullptr;
    m_stemCount = 0;
    m_hasMask = false;
    m_needsFit = true;
    m_hinter.clear(0);
    m_area = 0;
    m_lastX = m_lastY = m_firstX = m_firstY = 0;
}

// Keeps the pointer, not a copy, so the array must stay alive while points are mapped. The fit is
// only marked stale here and is redone by the next hinted point.
void CffOutlineBuilder::setStems(const StemHint* stems, int count)
{
    m_stems = stems;
    m_stemCount = count;
    m_needsFit = true;
}

// Copies the mask, since its bytes belong to a stream window that is released later. Bits beyond
// those supplied are cleared.
void CffOutlineBuilder::setMask(const uint8_t* mask, int bytes)
{
    std::memset(m_mask, 0, sizeof(m_mask));
    std::memcpy(m_mask, mask, size_t(std::min(bytes, 12)));
    m_hasMask = true;
    m_needsFit = true;
}

// Takes font units to device space: scale and shear, then optional hinting of y, then rotation and
// origin. Hinting has to precede the rotation, while stems are still horizontal.
PathPoint CffOutlineBuilder::map(Fixed16_16 x, Fixed16_16 y)
{
    const CffDeviceMapping& m = m_mapping;
    // Font units through the FontMatrix (2.30) and the upright part (16.16) in one exact product,
    // so that sizes where a font unit is a whole number of 1/64 pixels come out exact.
    __int128 emX, emY, divisor;
    if (m.unitsPerEm) {
        emX = x;
        emY = y;
        // Leaves a 16.16 result: 500 units at 1000 per em with a scale of 12 give 6. The matrix
        // branch divides by 2^46 because its product carries 30 more fraction bits from the
        // matrix.
        divisor = __int128(m.unitsPerEm) << 16;
    } else {
        emX = __int128(x) * m.fontMatrix[0] + __int128(y) * m.fontMatrix[2];
        emY = __int128(x) * m.fontMatrix[1] + __int128(y) * m.fontMatrix[3];
        divisor = __int128(1) << 46;
    }
    auto scale = [divisor](__int128 em, Fixed16_16 s) {
        __int128 product = em * s;
        __int128 magnitude = product < 0 ? -product : product;
        // Rounds the magnitude and then restores the sign, so mirrored coordinates round
        // symmetrically. Results outside 32 bits are clamped.
        __int128 rounded = (magnitude + divisor / 2) / divisor;
        if (product < 0)
            rounded = -rounded;
        return int32_t(rounded > INT32_MAX ? INT32_MAX : rounded < INT32_MIN ? INT32_MIN : rounded);
    };
    Fixed16_16 upX = add(scale(emX, m.s00), scale(emY, m.s10));
    Fixed16_16 upY = scale(emY, m.s11);
    if (m.zones) {
        // Hinted: y through the stem hinter's map of the current mask.
        if (m_needsFit) {
            // Fitting is done once per change of stems or mask, not per point. Without a mask the
            // hinter receives null.
            m_hinter.fit(m_stems, m_stemCount, m_hasMask ? m_mask : nullptr, *m.zones);
            m_needsFit = false;
        }
        int64_t hinted = m_hinter.map(y);
        upY = int32_t(std::clamp<int64_t>(hinted, INT32_MIN, INT32_MAX));
    }
    return PathPoint { add(add(fixedMul(m.r00, upX), fixedMul(m.r10, upY)), m_origin.x), add(add(fixedMul(m.r01, upX), fixedMul(m.r11, upY)), m_origin.y) };
}

// Chooses the darkening shift for a leg from its direction. On a counterclockwise box the bottom
// edge (rightward) stays, the top rises by 2Y, and the right and left sides move out by X while
// rising by Y. Thus the box grows by 2X and 2Y and its bottom edge stays in place.
CffOutlineBuilder::Offset CffOutlineBuilder::legOffset(Fixed16_16 x0, Fixed16_16 y0, Fixed16_16 x1, Fixed16_16 y1) const
{
    const CffDeviceMapping& m = m_mapping;
    if (!m.darkX && !m.darkY)
        return Offset { 0, 0 };
    int64_t dx = int64_t(x1) - x0;
    int64_t dy = int64_t(y1) - y0;
    // Reversing the leg swaps which side counts as outside, for contours that run the other way.
    if (m.reversed) {
        dx = -dx;
        dy = -dy;
    }
    Fixed16_16 X = m.darkX, Y = m.darkY;
    auto part = [](int32_t factor, Fixed16_16 v) { return fixedMul(factor, v); };
    if (dx >= 0 && dy >= 0) {
        // Legs flatter than 1 in 2 count as horizontal, steeper than 2 in 1 as vertical, and the
        // rest get a blend. For example (100, 10) gets no shift, (10, 100) gets the full X and Y,
        // and (100, 100) gets about 0.7 X and 0.3 Y.
        if (2 * dy < dx)
            return Offset { 0, 0 };
        return 2 * dx >= dy ? Offset { part(45875, X), part(19661, Y) } : Offset { X, Y };
    }
    if (dx >= 0) {
        if (-2 * dy < dx)
            return Offset { 0, 0 };
        return 2 * dx >= -dy ? Offset { part(-45874, X), part(19661, Y) } : Offset { -X, Y };
    }
    if (dy >= 0) {
        if (2 * dy < -dx)
            return Offset { 0, 2 * Y };
        return -2 * dx >= dy ? Offset { part(45875, X), part(111411, Y) } : Offset { X, Y };
    }
    if (-2 * dy < -dx)
        return Offset { 0, 2 * Y };
    return -2 * dx >= -dy ? Offset { part(-45874, X), part(111411, Y) } : Offset { -X, Y };
}

// Starts a leg at its shifted position. The contour's move is delayed until here because the shift
// depends on the first leg's direction. Later, neighbours with different shifts leave a gap, which
// a line bridges.
void CffOutlineBuilder::startSegment(Offset offset)
{
    Fixed16_16 x = add(m_x, offset.x), y = add(m_y, offset.y);
    if (!m_open) {
        m_consumer->move(map(x, y));
        m_open = true;
        m_firstX = x;
        m_firstY = y;
    } else if (x != m_lastX || y != m_lastY) {
        m_consumer->line(map(x, y));
    }
    m_lastX = x;
    m_lastY = y;
}

// Finishes the previous contour but sends no move itself, so a move with nothing drawn after it
// leaves no trace.
void CffOutlineBuilder::move(Fixed16_16 x, Fixed16_16 y)
{
    close();
    m_x = m_startX = x;
    m_y = m_startY = y;
}

void CffOutlineBuilder::line(Fixed16_16 x, Fixed16_16 y)
{
    // A line of no length has no direction to darken by.
    if (x == m_x && y == m_y)
        return;
    Offset offset = legOffset(m_x, m_y, x, y);
    startSegment(offset);
    // Adds the cross product of the leg's ends, which over a closed contour sums to twice its
    // signed area, positive when counterclockwise with y up. It uses the coordinates before
    // darkening.
    m_area += (int64_t(m_x) * y - int64_t(x) * m_y) >> 16;
    m_lastX = add(x, offset.x);
    m_lastY = add(y, offset.y);
    m_consumer->line(map(m_lastX, m_lastY));
    m_x = x;
    m_y = y;
}

void CffOutlineBuilder::cubic(Fixed16_16 x1, Fixed16_16 y1, Fixed16_16 x2, Fixed16_16 y2, Fixed16_16 x3, Fixed16_16 y3)
{
    // The first control point moves with the first leg, the second and the end with the last;
    // a leg of no length takes the direction of the next point along.
    bool firstLegEmpty = x1 == m_x && y1 == m_y;
    Offset first = firstLegEmpty ? legOffset(m_x, m_y, x2, y2) : legOffset(m_x, m_y, x1, y1);
    bool lastLegEmpty = x2 == x3 && y2 == y3;
    Offset last = lastLegEmpty ? legOffset(x1, y1, x3, y3) : legOffset(x2, y2, x3, y3);
    startSegment(first);
    // Counts the curve as its chord, so the bulge is left out of the area.
    m_area += (int64_t(m_x) * y3 - int64_t(x3) * m_y) >> 16;
    PathPoint c1 = map(add(x1, first.x), add(y1, first.y));
    PathPoint c2 = map(add(x2, last.x), add(y2, last.y));
    m_lastX = add(x3, last.x);
    m_lastY = add(y3, last.y);
    m_consumer->cubic(c1, c2, map(m_lastX, m_lastY));
    m_x = x3;
    m_y = y3;
}

void CffOutlineBuilder::close()
{
    if (m_open) {
        // The closing line goes through line, so it is darkened like any other leg.
        if (m_x != m_startX || m_y != m_startY)
            line(m_startX, m_startY);
        // Back to where the contour's first segment began, when darkening moved it elsewhere.
        if (m_lastX != m_firstX || m_lastY != m_firstY)
            m_consumer->line(map(m_firstX, m_firstY));
    }
    m_open = false;
    // Only the builder goes back to the contour's start. The interpreter keeps its own current
    // point, so the next relative move starts from the last point drawn.
    m_x = m_startX;
    m_y = m_startY;
}

// After endchar the contour is already closed and this sends nothing; it matters when a run stops
// early on an error.
void CffOutlineBuilder::end() { close(); }

// Runs one charstring at the given stream position, with a fresh interpreter per call. Call the
// builder's begin first. A status already set on entry ends the run before any operator executes,
// with the default width.
void cffRunCharstring(CffFont* font, uint64_t start, uint64_t length, CffOutlineBuilder& builder, Fixed16_16* width)
{
    Interpreter interpreter(font, builder);
    interpreter.run(start, length, width);
}

} // namespace fontengine
