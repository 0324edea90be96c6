/*
 * Opens a CFF font from a table stream and decodes its header, INDEX structures and DICTs into the
 * fields of one CffFont. cffFontOpen walks the leading INDEXes in file order, parses the Top DICT,
 * then either loads the single Private DICT or, for a CID-keyed font, leaves that to
 * cffSelectFontDict, which must run for a glyph before its Private values are used. Every parse
 * goes through the font's one shared reader, so each helper sets the position it needs and leaves
 * it moved. Errors are gathered in the status cell the caller passed in, and many helpers return a
 * harmless-looking zero after one, so the cell has to be checked.
 */
#include "text/fonts/scaler/CffFont.h"

#include <cstring>

namespace fontengine {

namespace {

// Type 2 subroutine calls store the number minus this bias, so that low operands, which encode
// shortest, cover the whole range. With 1239 subroutines the bias is 107 and operand -107 calls
// number 0; with 1240 it is 1131.
int32_t subroutineBias(uint32_t count) { return count < 1240 ? 107 : count < 33900 ? 1131 : 32768; }

// 0.001 in 2.30 form: 0.001 * 2^30 = 1073741.8, rounded to 1073742. It stays in force when the
// DICT has no FontMatrix operator.
const Fixed2_30 defaultFontMatrix[6] = { 1073742, 0, 0, 1073742, 0, 0 };

// Resets what a Private DICT may leave out. It must run before each Private DICT is parsed,
// because the parser writes just the fields whose operators appear and the rest would keep the
// values of the previous font dict.
void setPrivateDefaults(CffFont* font)
{
    font->blueValues = font->otherBlues = font->familyBlues = font->familyOtherBlues = CffBlueArray {};
    font->stemSnapH = font->stemSnapV = CffBlueArray {};
    // 16.16 like the fields below it: 2597 / 65536 is about 0.0396.
    font->blueScale = 2597;
    font->blueShift = 7 << 16;
    font->blueFuzz = 1 << 16;
    // A raw -1 remains here when the DICT gives no standard width.
    font->stdHW = font->stdVW = -1;
    font->languageGroup = 0;
    font->defaultWidthX = font->nominalWidthX = 0;
    font->hasLocalSubrs = false;
    font->localSubrs = CffIndex {};
    font->localBias = 107;
}

// Tells how the 32 bits of a stack entry are scaled: whole number, 16.16 or 2.30. Real numbers are
// stored in whichever form keeps their value best, so a reader must look at the type before using
// the value.
enum class OperandType : uint8_t { Integer, Fixed, Fixed2_30 };

// The DICT operand stack: 48 typed entries.
struct DictStack {
    int32_t values[48];
    OperandType types[48];
    int count { 0 };
    // Has no initializer; the owner must set it before the first push or pop.
    EngineStatus* status;

    void push(int32_t value, OperandType type)
    {
        // A full stack drops the new operand and records an error, which ends the loop in
        // cffParseDict.
        if (count == 48) {
            setFirstError(status, type == OperandType::Integer ? 0x00463302 : 0x00543302);
            return;
        }
        values[count] = value;
        types[count++] = type;
    }
    // An empty stack gives false and leaves both outputs unset. No error is recorded here, since
    // each caller reports its own code.
    bool pop(int32_t* value, OperandType* type)
    {
        if (count == 0)
            return false;
        --count;
        *value = values[count];
        *type = types[count];
        return true;
    }
    int32_t popInteger()
    {
        int32_t value;
        OperandType type;
        // The type is looked at only after a successful pop, as it is uninitialized otherwise. A
        // real is refused even if it has no fraction: 5.0 arrives as a Fixed entry and fails here,
        // while the integer 5 passes.
        if (!pop(&value, &type) || type != OperandType::Integer) {
            setFirstError(status, 0x00703302);
            return 0;
        }
        return value;
    }
    Fixed16_16 popFixed()
    {
        int32_t value;
        OperandType type;
        if (!pop(&value, &type)) {
            setFirstError(status, 0x007E3302);
            return 0;
        }
        return asFixed(value, type);
    }
    Fixed2_30 popFixed2_30()
    {
        int32_t value;
        OperandType type;
        if (!pop(&value, &type)) {
            setFirstError(status, 0x00933302);
            return 0;
        }
        // Rescales to 30 fraction bits: integer 1 becomes 0x40000000, and 16.16 one half, 0x8000,
        // becomes 0x20000000. The products are unsigned because signed overflow would be
        // undefined.
        switch (type) {
        case OperandType::Integer:
            return int32_t(uint32_t(value) * 0x40000000u);
        case OperandType::Fixed:
            return int32_t(uint32_t(value) * 0x4000u);
        case OperandType::Fixed2_30:
            return value;
        }
        return 0;
    }
    static Fixed16_16 asFixed(int32_t value, OperandType type)
    {
        switch (type) {
        case OperandType::Integer:
            return int32_t(uint32_t(value) << 16);
        case OperandType::Fixed:
            return value;
        case OperandType::Fixed2_30:
            // Drops 14 fraction bits, rounding to nearest by adding half of 2^14 first. The sum is
            // taken in 64 bits so it cannot overflow near the top of the range. 1073742 (0.001)
            // gives 66.
            return int32_t((int64_t(value) + 8192) >> 14);
        }
        return 0;
    }
    void clear() { count = 0; }
};

// A DICT real number; false on a malformed one (nothing is pushed then).
bool parseReal(CffReader& reader, uint64_t end, DictStack& stack)
{
    // The largest value that can take one more decimal digit and stay in int32: 214748363 * 10 + 9
    // = 2147483639. It guards both the mantissa and the exponent.
    constexpr int64_t limit = 214748363;
    int64_t mantissa = 0;
    int64_t exponent = 0;
    int64_t decimalShift = 0;
    bool negative = false;
    bool afterPoint = false;
    bool mantissaFull = false;
    int exponentSign = 0;
    bool first = true;
    bool ended = false;
    while (!ended && reader.position < end) {
        uint32_t byte = reader.read8();
        // A number that runs past the data is malformed: a corrupt end would otherwise keep
        // the loop reading nothing for as long as it claims.
        if (*reader.status)
            return false;
        // Each byte holds two nibbles, high one first: 0 to 9 are digits, A the decimal point, B a
        // positive exponent, C a negative one, E the minus sign and F the end. So -0.5 is E0 A5
        // FF, and the inner loop stops at the first F without looking at the padding.
        for (int half = 0; half < 2 && !ended; ++half) {
            uint32_t nibble = half ? byte & 0xF : byte >> 4;
            bool wasFirst = first;
            first = false;
            if (nibble <= 9) {
                if (exponentSign) {
                    if (exponent > limit)
                        return false;
                    exponent = exponent * 10 + nibble;
                    continue;
                }
                // Digits go into the mantissa while they fit, and each one after the point lowers
                // the power of ten by one. 0.001 ends with mantissa 1 and decimalShift -3.
                if (!mantissaFull && mantissa <= limit) {
                    mantissa = mantissa * 10 + nibble;
                    if (afterPoint)
                        --decimalShift;
                    continue;
                }
                // The first digit that no longer fits rounds the mantissa, and later digits are
                // ignored. Those before the point still count as a power of ten: 12345678901
                // becomes mantissa 1234567890 with decimalShift 1.
                if (!mantissaFull) {
                    mantissa += nibble > 4 ? 1 : 0;
                    mantissaFull = true;
                }
                if (!afterPoint)
                    ++decimalShift;
                continue;
            }
            switch (nibble) {
            case 0xA:
                if (afterPoint || exponentSign)
                    return false;
                afterPoint = true;
                break;
            case 0xB:
            case 0xC:
                if (exponentSign)
                    return false;
                exponentSign = nibble == 0xB ? 1 : -1;
                break;
            // A minus sign is accepted only as the very first nibble; wasFirst was saved before
            // the flag was cleared for this one.
            case 0xE:
                if (!wasFirst)
                    return false;
                negative = true;
                break;
            case 0xF:
                ended = true;
                break;
            default:
                return false;
            }
        }
    }
    // The data ended without an F nibble, so the number is incomplete.
    if (!ended)
        return false;
    int64_t n = decimalShift + exponentSign * exponent;
    if (n > INT32_MAX || n < INT32_MIN)
        return false;
    // The value as 32.32 fixed point.
    __int128 value;
    // Scales up one digit at a time and gives up once the next step could leave int32. 3E4 gives
    // 30000, while 5E9 fails at its ninth step because 500000000 is over the limit.
    if (n > 0) {
        for (int64_t i = 0; i < n; ++i) {
            if (mantissa > limit)
                return false;
            mantissa *= 10;
        }
        value = __int128(mantissa) << 32;
    } else if (n < -18) {
        // Nothing is lost by this cutoff: the mantissa is below 2^31, and times 10^-19 that is
        // under one unit of 2^-32.
        value = 0;
    } else {
        value = __int128(mantissa) << 32;
        // Divides out five decimal places at a time until at most five are left for the divisor
        // below. The value is 128 bits wide because a 31-bit mantissa shifted by 32 leaves little
        // room in 64.
        while (n <= -6) {
            value /= 100000;
            n += 5;
        }
        int64_t divisor = 1;
        for (int64_t i = 0; i < -n; ++i)
            divisor *= 10;
        value /= divisor;
    }
    int64_t fixed = int64_t((value + 0x8000) >> 16);
    int32_t sign = negative ? -1 : 1;
    // Picks the form that fits. Values too big for 16.16 become rounded integers, so 40000.4 is
    // pushed as 40000. Values below 2 with bits finer than 16.16 go in as 2.30, so 0.001 is pushed
    // as 1073742 rather than as 66. The rest, such as 0.5, are 16.16. The sign is applied last, so
    // rounding works on the magnitude.
    if (fixed > INT32_MAX) {
        int64_t integer = int64_t((value + (__int128(1) << 31)) >> 32);
        stack.push(int32_t(std::min<int64_t>(integer, INT32_MAX)) * sign, OperandType::Integer);
    } else if (value < (__int128(2) << 32) && (value & 0xFFFF)) {
        stack.push(int32_t((value + 2) >> 2) * sign, OperandType::Fixed2_30);
    } else {
        stack.push(int32_t(fixed) * sign, OperandType::Fixed);
    }
    return true;
}

void readBlueArray(DictStack& stack, CffBlueArray& array, int maximum, bool roundToEven)
{
    // The first operands are kept; extra ones at the top of the stack are dropped.
    int count = std::min(stack.count, maximum);
    // Operands are differences from the previous value, so a running sum restores the absolute
    // ones: -15 15 700 12 is stored as -15, 0, 700, 712.
    Fixed16_16 previous = 0;
    for (int i = 0; i < count; ++i) {
        previous += DictStack::asFixed(stack.values[i], stack.types[i]);
        array.values[i] = previous;
    }
    // Blue zones are pairs of edges, so an unpaired last value is left out of the count: 5 becomes
    // 4. Stem snap widths are single values and keep the full count.
    array.count = roundToEven ? count & ~1 : count;
}

} // namespace

// Reads the layout of an INDEX without touching its data, and returns the position just after it,
// which is how cffFontOpen gets from one INDEX to the next.
uint64_t cffReadIndex(CffFont* font, uint64_t position, CffIndex* index)
{
    CffReader& reader = font->reader;
    reader.position = position;
    *index = CffIndex {};
    index->count = reader.read16();
    // An empty INDEX is the two count bytes alone, with no offset size or offsets after them.
    if (index->count == 0)
        return reader.position;
    index->offSize = reader.read8();
    if (index->offSize < 1 || index->offSize > 4) {
        setFirstError(font->status, 0x01F72D07);
        // The error is recorded, but the arithmetic below goes on with a legal size.
        index->offSize = 1;
    }
    index->offsetArray = reader.position;
    // There are count + 1 offsets, and they count from 1, so the base is the byte before the data.
    // With the offsets starting at 103, count 2 and offSize 1, the base is 105. If the last offset
    // is 9, the data fills 106 to 113 and 114 is returned.
    index->dataBase = index->offsetArray + uint64_t(index->count + 1) * index->offSize - 1;
    reader.position = index->offsetArray + uint64_t(index->count) * index->offSize;
    uint32_t last = reader.readOffset(index->offSize);
    return index->dataBase + last;
}

// Finds element i from its own offset and the one after it, which marks its end. With base 105 and
// offsets 1, 4, 9, element 1 starts at 109 and is 5 bytes long. An index out of range records an
// error and yields start 0, length 0; offsets that run backwards yield length 0 with no error.
void cffIndexElement(CffFont* font, const CffIndex& index, uint32_t i, uint64_t* start, uint64_t* length)
{
    *start = 0;
    *length = 0;
    if (i >= index.count) {
        setFirstError(font->status, 0x020D2D07);
        return;
    }
    CffReader& reader = font->reader;
    reader.position = index.offsetArray + uint64_t(i) * index.offSize;
    uint32_t first = reader.readOffset(index.offSize);
    uint32_t next = reader.readOffset(index.offSize);
    *start = index.dataBase + first;
    *length = next >= first ? next - first : 0;
}

// Runs a DICT as a stream of operands followed by their operator, storing results straight into
// the font. Top, Font and Private DICTs share this code, so fields whose operators are absent keep
// what they held, and callers must set defaults first.
void cffParseDict(CffFont* font, uint64_t start, uint64_t length, CffDictKind kind)
{
    // The parse counts its errors in a local cell, and the reader is pointed at it too, so a
    // failed read stops the loop. An error already in the font's cell does not.
    EngineStatus loopStatus = 0;
    DictStack stack;
    stack.status = &loopStatus;
    CffReader& reader = font->reader;
    EngineStatus* saved = reader.status;
    reader.status = &loopStatus;
    reader.position = start;
    uint64_t end = start + length;
    bool privateDict = kind == CffDictKind::Private;
    while (reader.position < end && !loopStatus) {
        uint32_t b = reader.read8();
        // One byte covers -107 to 107. The two-byte forms below continue from there: 247 to 250
        // give 108 to 1131, and 251 to 254 give -108 to -1131.
        if (b >= 32 && b <= 246) {
            stack.push(int32_t(b) - 139, OperandType::Integer);
            continue;
        }
        if (b >= 247 && b <= 250) {
            stack.push(int32_t(b - 247) * 256 + int32_t(reader.read8()) + 108, OperandType::Integer);
            continue;
        }
        if (b >= 251 && b <= 254) {
            stack.push(-int32_t(b - 251) * 256 - int32_t(reader.read8()) - 108, OperandType::Integer);
            continue;
        }
        if (b == 28) {
            stack.push(int16_t(reader.read16()), OperandType::Integer);
            continue;
        }
        if (b == 29) {
            // The high half is read in its own statement because the two reads in one expression
            // could run in either order.
            uint32_t high = reader.read16();
            stack.push(int32_t((high << 16) | reader.read16()), OperandType::Integer);
            continue;
        }
        if (b == 30) {
            if (!parseReal(reader, end, stack))
                setFirstError(&loopStatus, 0x02DF2D07);
            continue;
        }
        // These byte values are reserved in a DICT. The break leaves the loop, not a switch.
        if ((b >= 22 && b <= 27) || b == 31 || b == 255) {
            setFirstError(&loopStatus, 0x04382D07);
            break;
        }
        switch (b) {
        case 0:
            font->version = stack.popInteger();
            break;
        case 1:
            font->notice = stack.popInteger();
            break;
        case 2:
            font->fullName = stack.popInteger();
            break;
        case 3:
            font->familyName = stack.popInteger();
            break;
        case 4:
            font->weight = stack.popInteger();
            break;
        case 5:
            // Operands come off the stack last first, so arrays are filled from the end.
            for (int i = 3; i >= 0; --i)
                font->fontBBox[i] = stack.popFixed();
            break;
        case 6:
            readBlueArray(stack, font->blueValues, 14, true);
            break;
        case 7:
            readBlueArray(stack, font->otherBlues, 10, true);
            break;
        case 8:
            readBlueArray(stack, font->familyBlues, 14, true);
            break;
        case 9:
            readBlueArray(stack, font->familyOtherBlues, 10, true);
            break;
        case 10:
            font->stdHW = stack.popFixed();
            break;
        case 11:
            font->stdVW = stack.popFixed();
            break;
        case 13:
            font->uniqueId = stack.popInteger();
            break;
        // Accepted without being stored; their operands go when the stack is cleared.
        case 14:
        case 15:
        case 16:
            break;
        case 17:
            // Going through uint32_t zero-extends the operand, so an offset with its top bit set
            // stays a large positive number instead of turning negative.
            font->charStringsOffset = uint64_t(uint32_t(stack.popInteger()));
            font->hasCharStrings = true;
            break;
        case 18: {
            // The operands are written as size, then offset, so the offset is popped first.
            int32_t offset = stack.popInteger();
            int32_t size = stack.popInteger();
            font->privateOffset = uint64_t(uint32_t(offset));
            font->privateSize = uint64_t(uint32_t(size));
            font->hasPrivate = true;
            break;
        }
        case 19:
            if (privateDict) {
                // This offset counts from the start of the Private DICT, unlike the others here,
                // which are stored as they come.
                font->localSubrsOffset = start + uint64_t(uint32_t(stack.popInteger()));
                font->hasLocalSubrs = true;
            }
            break;
        case 20:
            font->defaultWidthX = stack.popFixed();
            break;
        case 21:
            font->nominalWidthX = stack.popFixed();
            break;
        case 12: {
            uint32_t e = reader.read8();
            if (e > 41) {
                setFirstError(&loopStatus, 0x03EA2D07);
                break;
            }
            switch (e) {
            case 0:
                font->noticeEscape = stack.popInteger();
                break;
            case 1:
                font->isFixedPitch = stack.popInteger();
                break;
            case 2:
                font->italicAngle = stack.popFixed();
                break;
            case 3:
                font->underlinePosition = stack.popFixed();
                break;
            case 4:
                font->underlineThickness = stack.popFixed();
                break;
            case 5:
                font->paintType = stack.popInteger();
                break;
            case 6:
                font->charstringType = stack.popInteger();
                if (font->charstringType != 2 && font->charstringType != 3)
                    setFirstError(&loopStatus, 0x034D2D07);
                break;
            case 7:
                // Kept in 2.30 because entries near 0.001 would have just a few significant bits
                // in 16.16.
                for (int i = 5; i >= 0; --i)
                    font->fontMatrix[i] = stack.popFixed2_30();
                font->hasFontMatrix = true;
                break;
            case 8:
                font->strokeWidth = stack.popFixed();
                break;
            case 9: {
                Fixed16_16 scale = stack.popFixed();
                // A negative scale is ignored and the earlier value stays.
                if (scale >= 0)
                    font->blueScale = scale;
                break;
            }
            case 10:
                font->blueShift = stack.popFixed();
                break;
            case 11:
                font->blueFuzz = stack.popFixed();
                break;
            case 12:
                readBlueArray(stack, font->stemSnapH, 12, false);
                break;
            case 13:
                readBlueArray(stack, font->stemSnapV, 12, false);
                break;
            case 15:
                stack.popInteger();
                break;
            case 16:
                if (stack.popInteger() != -1)
                    setFirstError(&loopStatus, 0x03C72D07);
                break;
            case 17:
                font->languageGroup = stack.popInteger();
                break;
            case 20:
            case 39:
                setFirstError(&loopStatus, 0x03C02D07);
                break;
            case 21:
                font->postScript = stack.popInteger();
                break;
            case 22:
                font->baseFontName = stack.popInteger();
                break;
            case 24:
                setFirstError(&loopStatus, 0x03D02D07);
                break;
            case 25:
            case 26:
            case 27:
            case 28:
            case 29:
                setFirstError(&loopStatus, 0x03EA2D07);
                break;
            case 30:
                // Written as registry, ordering, supplement, hence popped in reverse. Its presence
                // is what makes cffFontOpen treat the font as CID-keyed.
                font->rosSupplement = stack.popInteger();
                font->rosOrdering = stack.popInteger();
                font->rosRegistry = stack.popInteger();
                font->isCidKeyed = true;
                break;
            case 31:
                font->cidFontVersion = stack.popFixed();
                break;
            case 32:
                font->cidFontRevision = stack.popInteger();
                break;
            case 33:
                if (stack.popInteger() != 0)
                    setFirstError(&loopStatus, 0x03A52D07);
                break;
            case 34:
                font->cidCount = stack.popInteger();
                break;
            case 35:
                font->uidBase = stack.popInteger();
                break;
            case 36:
                font->fdArrayOffset = uint64_t(uint32_t(stack.popInteger()));
                font->hasFdArray = true;
                break;
            case 37:
                font->fdSelectOffset = uint64_t(uint32_t(stack.popInteger()));
                font->hasFdSelect = true;
                break;
            case 38:
                font->fontName = stack.popInteger();
                break;
            // Other escapes up to 41, such as 14 and 18, are skipped together with their operands.
            default:
                break;
            }
            break;
        }
        default:
            break;
        }
        // Each operator ends its operand list, so leftovers must not reach the next one.
        stack.clear();
    }
    // Must be restored before returning, since loopStatus goes out of scope here.
    reader.status = saved;
    if (loopStatus)
        setFirstError(font->status, loopStatus);
    else if (reader.position > end)
        setFirstError(font->status, 0x04422D07);
}

// Parses the Private DICT whose place the Top or Font DICT gave, then its local subroutines.
// setPrivateDefaults must have run before; this method does not reset the values itself.
void cffLoadPrivate(CffFont* font)
{
    if (!font->hasPrivate) {
        setFirstError(font->status, 0x01E02D07);
        return;
    }
    // Cleared so that afterwards it tells whether this DICT named local subroutines, not an
    // earlier one.
    font->hasLocalSubrs = false;
    cffParseDict(font, font->privateOffset, font->privateSize, CffDictKind::Private);
    if (font->hasLocalSubrs) {
        cffReadIndex(font, font->localSubrsOffset, &font->localSubrs);
        font->localBias = subroutineBias(font->localSubrs.count);
    }
}

// Returns a font owned by the caller, to be released with cffFontClose, or null with the reason in
// *status. An error already in *status on entry also leads to null.
CffFont* cffFontOpen(EngineAllocator* allocator, EngineStatus* status, TableStream* cffStream)
{
    auto* font = engineAllocArray<CffFont>(allocator, 1);
    if (!font) {
        setFirstError(status, 0x00B02D01);
        return nullptr;
    }
    font->allocator = allocator;
    font->status = status;
    font->reader = CffReader { cffStream, status, 0 };
    std::memcpy(font->fontMatrix, defaultFontMatrix, sizeof(defaultFontMatrix));
    font->charstringType = 2;
    // Matches no font dict, so the first cffSelectFontDict call on a CID-keyed font loads one.
    font->currentFontDict = -1;
    setPrivateDefaults(font);
    CffReader& reader = font->reader;
    font->major = reader.read8();
    font->minor = reader.read8();
    font->headerSize = reader.read8();
    font->offSize = reader.read8();
    if (font->major != 1)
        setFirstError(status, 0x00D02D07);
    if (!*status) {
        // The four INDEXes lie back to back, so each can be found only from the end of the one
        // before. The first starts at headerSize rather than after the four bytes read, as the
        // header may be longer.
        uint64_t next = cffReadIndex(font, font->headerSize, &font->nameIndex);
        if (font->nameIndex.count != 1)
            setFirstError(status, 0x00D92D07);
        next = cffReadIndex(font, next, &font->topDictIndex);
        next = cffReadIndex(font, next, &font->stringIndex);
        cffReadIndex(font, next, &font->globalSubrs);
        font->globalBias = subroutineBias(font->globalSubrs.count);
    }
    if (!*status) {
        uint64_t start, length;
        cffIndexElement(font, font->topDictIndex, 0, &start, &length);
        cffParseDict(font, start, length, CffDictKind::Top);
        if (!font->hasCharStrings)
            setFirstError(status, 0x00E62D07);
        // Kept as the starting matrix for every font dict, since cffSelectFontDict overwrites
        // fontMatrix.
        std::memcpy(font->topFontMatrix, font->fontMatrix, sizeof(font->fontMatrix));
        if (!*status)
            cffReadIndex(font, font->charStringsOffset, &font->charStrings);
    }
    if (!*status) {
        if (font->isCidKeyed) {
            if (font->hasFdArray)
                cffReadIndex(font, font->fdArrayOffset, &font->fdArray);
            // FDSelect names a font dict in one byte, so more than 256 could not be addressed.
            if (!font->hasFdArray || font->fdArray.count < 1 || font->fdArray.count > 256)
                setFirstError(status, 0x00FF2D07);
        } else {
            cffLoadPrivate(font);
        }
    }
    if (*status) {
        engineFree(allocator, font);
        return nullptr;
    }
    return font;
}

void cffFontClose(CffFont* font)
{
    // Accepts null. The stream given to cffFontOpen is left alone.
    if (font)
        engineFree(font->allocator, font);
}

namespace {

int32_t fontDictOfGlyph(CffFont* font, uint32_t glyph)
{
    if (!font->hasFdSelect)
        return 0;
    CffReader& reader = font->reader;
    reader.position = font->fdSelectOffset;
    uint32_t format = reader.read8();
    if (format == 0) {
        // Format 0 is an array with one byte per glyph after the format byte.
        reader.position = font->fdSelectOffset + 1 + glyph;
        return int32_t(reader.read8());
    }
    if (format != 3) {
        setFirstError(font->status, 0x016D2D07);
        return 0;
    }
    uint32_t ranges = reader.read16();
    // Format 3 lists ranges by first glyph and font dict, and each range ends where the next
    // begins; a final glyph number closes the last. With ranges 0 to dict 2 and 10 to dict 5,
    // closed by 20, glyph 12 misses the first range (0 to 9) and gets 5 from the second.
    uint32_t first = reader.read16();
    for (uint32_t i = 0; i < ranges && !*font->status; ++i) {
        uint32_t fd = reader.read8();
        uint32_t next = reader.read16();
        if (glyph >= first && glyph < next && glyph < font->charStrings.count)
            return int32_t(fd);
        first = next;
    }
    // No range held the glyph, or it is beyond the CharStrings count, or a read failed.
    setFirstError(font->status, 0x01662D07);
    return 0;
}

} // namespace

// Makes the Private values and matrix those of the glyph's font dict. Returns 1 when they were
// reloaded, so anything derived from them is out of date, and 0 when they were not. Failure also
// gives 0 and shows only in the font's status.
int32_t cffSelectFontDict(CffFont* font, uint32_t glyph)
{
    if (!font->isCidKeyed)
        return 0;
    int32_t fd = fontDictOfGlyph(font, glyph);
    if (fd == font->currentFontDict)
        return 0;
    // Defaults and the Top DICT matrix go in first, so that whatever this Font DICT omits does not
    // carry over from the one selected before.
    setPrivateDefaults(font);
    std::memcpy(font->fontMatrix, font->topFontMatrix, sizeof(font->fontMatrix));
    // Without this, a Font DICT lacking a Private operator would reuse the previous dict's offset
    // instead of failing in cffLoadPrivate.
    font->hasPrivate = false;
    uint64_t start, length;
    cffIndexElement(font, font->fdArray, uint32_t(fd), &start, &length);
    cffParseDict(font, start, length, CffDictKind::FontDict);
    cffLoadPrivate(font);
    if (*font->status) {
        // The fields may be half overwritten, so no dict counts as current and the next call loads
        // again.
        font->currentFontDict = -1;
        return 0;
    }
    font->currentFontDict = fd;
    return 1;
}

} // namespace fontengine
