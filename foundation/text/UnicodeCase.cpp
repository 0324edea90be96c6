/*
 * Maps a single UTF-16 unit to its other case by arithmetic instead of a full character table.
 * Both public functions test the regular blocks first, where the result is a fixed offset or the
 * neighbouring unit, and return at the first hit. Units that no block claims go to
 * mapByExceptions, which searches a sorted table for the direction and gives back the unit itself
 * when no run covers it. Nothing is stored between calls, so the result depends on the unit alone.
 * The two directions are not inverses: 0x0131 goes up to 'I', but 'I' goes down to 'i'.
 */
#include "foundation/text/UnicodeCase.h"

#include <algorithm>
#include <iterator>

namespace foundation {

namespace {

// A run of code points first..last that share one difference to their mapping; an alternating run maps
// every second code point from first on.
struct CaseException {
    // Search key of the table: entries must ascend by first, and runs must not overlap.
    uint16_t first;
    // Inclusive, so a single code point has first equal to last.
    uint16_t last;
    // Added to the unit, so it is negative where the mapping lies lower: 0x00FF + 121 gives
    // 0x0178, 0x0131 - 232 gives 0x0049.
    int16_t difference;
    // Counted from first: the run 0x0133..0x0137 maps 0x0133, 0x0135 and 0x0137 and leaves 0x0134
    // and 0x0136 unchanged.
    bool alternating;
};

// Keep this sorted by first, as the lookup is a binary search. An entry takes effect only for
// units that unicodeToUpperCase has not already handled with its range tests.
constexpr CaseException s_upperExceptions[] = {
    { 0x00FF, 0x00FF, 121, false },
    { 0x0131, 0x0131, -232, false },
    { 0x0133, 0x0137, -1, true },
    { 0x017A, 0x017E, -1, true },
    { 0x017F, 0x017F, -300, false },
    { 0x0183, 0x0183, -1, false },
    { 0x0185, 0x0185, -1, false },
    { 0x0188, 0x0188, -1, false },
    { 0x018C, 0x018C, -1, false },
    { 0x0192, 0x0192, -1, false },
    { 0x0195, 0x0195, 97, false },
    { 0x0199, 0x0199, -1, false },
    { 0x01A1, 0x01A5, -1, true },
    { 0x01A8, 0x01A8, -1, false },
    { 0x01AD, 0x01AD, -1, false },
    { 0x01B0, 0x01B0, -1, false },
    { 0x01B4, 0x01B4, -1, false },
    { 0x01B6, 0x01B6, -1, false },
    { 0x01B9, 0x01B9, -1, false },
    { 0x01BD, 0x01BD, -1, false },
    { 0x01BF, 0x01BF, 56, false },
    { 0x01C5, 0x01C5, -1, false },
    { 0x01C6, 0x01C6, -2, false },
    { 0x01C8, 0x01C8, -1, false },
    { 0x01C9, 0x01C9, -2, false },
    { 0x01CB, 0x01CB, -1, false },
    { 0x01CC, 0x01CC, -2, false },
    { 0x01CE, 0x01DC, -1, true },
    { 0x01DD, 0x01DD, -79, false },
    { 0x01DF, 0x01EF, -1, true },
    { 0x01F2, 0x01F2, -1, false },
    { 0x01F3, 0x01F3, -2, false },
    { 0x01F5, 0x01F5, -1, false },
    { 0x01F9, 0x01FF, -1, true },
    { 0x0253, 0x0253, -210, false },
    { 0x0254, 0x0254, -206, false },
    { 0x0256, 0x0257, -205, false },
    { 0x0259, 0x0259, -202, false },
    { 0x025B, 0x025B, -203, false },
    { 0x0260, 0x0260, -205, false },
    { 0x0263, 0x0263, -207, false },
    { 0x0268, 0x0268, -209, false },
    { 0x0269, 0x0269, -211, false },
    { 0x026F, 0x026F, -211, false },
    { 0x0272, 0x0272, -213, false },
    { 0x0275, 0x0275, -214, false },
    { 0x0280, 0x0280, -218, false },
    { 0x0283, 0x0283, -218, false },
    { 0x0288, 0x0288, -218, false },
    { 0x028A, 0x028B, -217, false },
    { 0x0292, 0x0292, -219, false },
    { 0x0345, 0x0345, 84, false },
    { 0x03AC, 0x03AC, -38, false },
    { 0x03AD, 0x03AF, -37, false },
    { 0x03CC, 0x03CC, -64, false },
    { 0x03CD, 0x03CE, -63, false },
    { 0x03D0, 0x03D0, -62, false },
    { 0x03D1, 0x03D1, -57, false },
    { 0x03D5, 0x03D5, -47, false },
    { 0x03D6, 0x03D6, -54, false },
    { 0x03F0, 0x03F0, -86, false },
    { 0x03F1, 0x03F1, -80, false },
    { 0x03F2, 0x03F2, -79, false },
    { 0x03F5, 0x03F5, -96, false },
    { 0x04C2, 0x04C2, -1, false },
    { 0x04C4, 0x04C4, -1, false },
    { 0x04C8, 0x04C8, -1, false },
    { 0x04CC, 0x04CC, -1, false },
    { 0x1E9B, 0x1E9B, -59, false },
    { 0x1F40, 0x1F45, 8, false },
    { 0x1F51, 0x1F57, 8, true },
    { 0x1F60, 0x1F67, 8, false },
    { 0x1F70, 0x1F71, 74, false },
    { 0x1F72, 0x1F75, 86, false },
    { 0x1F76, 0x1F77, 100, false },
    { 0x1F78, 0x1F79, 128, false },
    { 0x1F7A, 0x1F7B, 112, false },
    { 0x1F7C, 0x1F7D, 126, false },
    { 0x1F80, 0x1F87, 8, false },
    { 0x1F90, 0x1F97, 8, false },
    { 0x1FA0, 0x1FA7, 8, false },
    { 0x1FB0, 0x1FB1, 8, false },
    { 0x1FB3, 0x1FB3, 9, false },
    { 0x1FBE, 0x1FBE, -7205, false },
    { 0x1FC3, 0x1FC3, 9, false },
    { 0x1FD0, 0x1FD1, 8, false },
    { 0x1FE0, 0x1FE1, 8, false },
    { 0x1FE5, 0x1FE5, 7, false },
    { 0x1FF3, 0x1FF3, 9, false },
};

// Same ordering rule as the upper-case table. The titlecase digraphs 0x01C5, 0x01C8, 0x01CB and
// 0x01F2 occur in both tables because they have a mapping each way: 0x01C5 goes up to 0x01C4 and
// down to 0x01C6.
constexpr CaseException s_lowerExceptions[] = {
    { 0x0130, 0x0130, -199, false },
    { 0x0132, 0x0136, 1, true },
    { 0x0178, 0x0178, -121, false },
    { 0x0179, 0x017D, 1, true },
    { 0x0181, 0x0181, 210, false },
    { 0x0182, 0x0182, 1, false },
    { 0x0184, 0x0184, 1, false },
    { 0x0186, 0x0186, 206, false },
    { 0x0187, 0x0187, 1, false },
    { 0x0189, 0x018A, 205, false },
    { 0x018B, 0x018B, 1, false },
    { 0x018E, 0x018E, 79, false },
    { 0x018F, 0x018F, 202, false },
    { 0x0190, 0x0190, 203, false },
    { 0x0191, 0x0191, 1, false },
    { 0x0193, 0x0193, 205, false },
    { 0x0194, 0x0194, 207, false },
    { 0x0196, 0x0196, 211, false },
    { 0x0197, 0x0197, 209, false },
    { 0x0198, 0x0198, 1, false },
    { 0x019C, 0x019C, 211, false },
    { 0x019D, 0x019D, 213, false },
    { 0x019F, 0x019F, 214, false },
    { 0x01A0, 0x01A4, 1, true },
    { 0x01A6, 0x01A6, 218, false },
    { 0x01A7, 0x01A7, 1, false },
    { 0x01A9, 0x01A9, 218, false },
    { 0x01AC, 0x01AC, 1, false },
    { 0x01AE, 0x01AE, 218, false },
    { 0x01AF, 0x01AF, 1, false },
    { 0x01B1, 0x01B2, 217, false },
    { 0x01B3, 0x01B3, 1, false },
    { 0x01B5, 0x01B5, 1, false },
    { 0x01B7, 0x01B7, 219, false },
    { 0x01B8, 0x01B8, 1, false },
    { 0x01BC, 0x01BC, 1, false },
    { 0x01C4, 0x01C4, 2, false },
    { 0x01C5, 0x01C5, 1, false },
    { 0x01C7, 0x01C7, 2, false },
    { 0x01C8, 0x01C8, 1, false },
    { 0x01CA, 0x01CA, 2, false },
    { 0x01CB, 0x01DB, 1, true },
    { 0x01DE, 0x01EE, 1, true },
    { 0x01F1, 0x01F1, 2, false },
    { 0x01F2, 0x01F2, 1, false },
    { 0x01F4, 0x01F4, 1, false },
    { 0x01F6, 0x01F6, -97, false },
    { 0x01F7, 0x01F7, -56, false },
    { 0x01F8, 0x01FE, 1, true },
    { 0x0386, 0x0386, 38, false },
    { 0x0388, 0x038A, 37, false },
    { 0x038C, 0x038C, 64, false },
    { 0x038E, 0x038F, 63, false },
    { 0x03F4, 0x03F4, -60, false },
    { 0x04C1, 0x04C1, 1, false },
    { 0x04C3, 0x04C3, 1, false },
    { 0x04C7, 0x04C7, 1, false },
    { 0x04CB, 0x04CB, 1, false },
    { 0x1F48, 0x1F4D, -8, false },
    { 0x1F59, 0x1F5F, -8, true },
    { 0x1F68, 0x1F6F, -8, false },
    { 0x1F88, 0x1F8F, -8, false },
    { 0x1F98, 0x1F9F, -8, false },
    { 0x1FA8, 0x1FAF, -8, false },
    { 0x1FB8, 0x1FB9, -8, false },
    { 0x1FBA, 0x1FBB, -74, false },
    { 0x1FBC, 0x1FBC, -9, false },
    { 0x1FC8, 0x1FCB, -86, false },
    { 0x1FCC, 0x1FCC, -9, false },
    { 0x1FD8, 0x1FD9, -8, false },
    { 0x1FDA, 0x1FDB, -100, false },
    { 0x1FE8, 0x1FE9, -8, false },
    { 0x1FEA, 0x1FEB, -112, false },
    { 0x1FEC, 0x1FEC, -7, false },
    { 0x1FF8, 0x1FF9, -128, false },
    { 0x1FFA, 0x1FFB, -126, false },
    { 0x1FFC, 0x1FFC, -9, false },
    { 0x2126, 0x2126, -7517, false },
    { 0x212A, 0x212A, -8383, false },
    { 0x212B, 0x212B, -8262, false },
};

// Taking the array by reference keeps its length N in the type, so std::end works and entries can
// be added without updating a count.
template <size_t N> uint16_t mapByExceptions(const CaseException (&table)[N], uint16_t unit)
{
    // Finds the first run that starts after the unit; the only run that can contain the unit is
    // therefore the one just before it.
    const CaseException* run = std::upper_bound(std::begin(table), std::end(table), unit,
        [](uint16_t u, const CaseException& entry) { return u < entry.first; });
    // The unit lies below the whole table, so there is no earlier run to step back to.
    if (run == std::begin(table))
        return unit;
    --run;
    // The unit may fall in the gap after the run, or on a skipped position of an alternating one.
    // With 0x1F51..0x1F57, 0x1F53 is 2 past first and maps to 0x1F5B, while 0x1F52 is 1 past and
    // stays.
    if (unit > run->last || (run->alternating && (unit - run->first) % 2))
        return unit;
    // The sum is computed as int, so a negative difference works before the result is narrowed to
    // 16 bits.
    return static_cast<uint16_t>(unit + run->difference);
}

bool inRange(uint16_t u, uint16_t first, uint16_t last)
{
    return u >= first && u <= last;
}
bool isOdd(uint16_t u)
{
    return u & 1;
}

} // namespace

uint16_t unicodeToUpperCase(uint16_t u)
{
    // Latin-1 without 0xFF, whose capital 0x0178 lies outside the block and comes from the table.
    // 0xF7 is the division sign in the middle of the letters, and 0xDF has no single-unit capital,
    // so both stay as they are.
    if (u <= 0xFE) {
        if (inRange(u, 'a', 'z') || (inRange(u, 0xE0, 0xFE) && u != 0xF7))
            return u - 0x20;
        return u;
    }
    // These small letters sit 0x50 above their capitals, unlike 0x0430..0x044F below with 0x20:
    // 0x0451 becomes 0x0401.
    if (inRange(u, 0x0450, 0x045F))
        return u - 0x50;
    if (inRange(u, 0x0561, 0x0586))
        return u - 0x30;
    // Final sigma shares capital sigma with the medial form; the plain offset would give the
    // unassigned U+03A2.
    if (u == 0x03C2)
        return 0x03A3;
    // The Greek range contains 0x03C2, so the final sigma test has to stay ahead of this line.
    if (inRange(u, 0xFF41, 0xFF5A) || inRange(u, 0x03B1, 0x03CB) || inRange(u, 0x0430, 0x044F))
        return u - 0x20;
    if (inRange(u, 0x24D0, 0x24E9))
        return u - 0x1A;
    if (inRange(u, 0x2170, 0x217F))
        return u - 0x10;
    // Here the capitals lie above the small letters, so upper-casing adds: 0x1F10 becomes 0x1F18.
    if (inRange(u, 0x1F10, 0x1F15) || inRange(u, 0x1F00, 0x1F07) || inRange(u, 0x1F20, 0x1F27)
        || inRange(u, 0x1F30, 0x1F37))
        return u + 8;
    // Capitals and small letters alternate here, but the parity of the small letter changes along
    // the way: odd up to 0x012F, even from 0x013A to 0x0148, odd again from 0x014B. What fails the
    // inner test, such as 0x0131 or 0x017A, falls through to the table.
    if (inRange(u, 0x0101, 0x0233)) {
        if ((isOdd(u) && u <= 0x012F) || (!isOdd(u) && inRange(u, 0x013A, 0x0148))
            || (isOdd(u) && inRange(u, 0x014B, 0x0177)) || (isOdd(u) && u >= 0x0201 && u != 0x0221))
            return u - 1;
    }
    // Further alternating blocks with small letters on odd units. The four excluded units are
    // combining marks inside the Cyrillic block, not letters. The block stops at 0x04BF because
    // parity flips after it: 0x04C2 is a small letter and is mapped by the table.
    if (isOdd(u)
        && (inRange(u, 0x03D9, 0x03EF)
            || (inRange(u, 0x0461, 0x04BF) && u != 0x0483 && u != 0x0485 && u != 0x0487 && u != 0x0489)
            || inRange(u, 0x04D1, 0x04F9) || inRange(u, 0x1E01, 0x1E95) || inRange(u, 0x1EA1, 0x1EF9)))
        return u - 1;
    return mapByExceptions(s_upperExceptions, u);
}

uint16_t unicodeToLowerCase(uint16_t u)
{
    // Mirror of the upper-case test: 0xD7 is the multiplication sign, and 0xDF is left out because
    // it is already a small letter.
    if (u <= 0xFE) {
        if (inRange(u, 'A', 'Z') || (inRange(u, 0xC0, 0xDE) && u != 0xD7))
            return u + 0x20;
        return u;
    }
    // This block is mapped in one direction only: 0x10A0 becomes 0x10D0, but unicodeToUpperCase
    // returns 0x10D0 unchanged.
    if (inRange(u, 0x10A0, 0x10C5))
        return u + 0x30;
    if (inRange(u, 0x0400, 0x040F))
        return u + 0x50;
    if (inRange(u, 0x0531, 0x0556))
        return u + 0x30;
    // U+03A2 is unassigned and has no lower case.
    if (u == 0x03A2)
        return u;
    // Without the preceding test, 0x03A2 would land in the Greek range and turn into 0x03C2, the
    // final sigma.
    if (inRange(u, 0xFF21, 0xFF3A) || inRange(u, 0x0391, 0x03AB) || inRange(u, 0x0410, 0x042F))
        return u + 0x20;
    if (inRange(u, 0x24B6, 0x24CF))
        return u + 0x1A;
    if (inRange(u, 0x2160, 0x216F))
        return u + 0x10;
    // The small letters lie 8 below their capitals in these blocks: 0x1F08 becomes 0x1F00.
    if (inRange(u, 0x1F18, 0x1F1D) || inRange(u, 0x1F08, 0x1F0F) || inRange(u, 0x1F28, 0x1F2F)
        || inRange(u, 0x1F38, 0x1F3F))
        return u - 8;
    // The capital's parity changes as in the upper-case function: even, then odd from 0x0139 to
    // 0x0147, then even. 0x0130 is left to the table, which maps it to 'i' rather than to its
    // neighbour 0x0131.
    if (inRange(u, 0x0100, 0x0232)) {
        if ((!isOdd(u) && u <= 0x012E) || (isOdd(u) && inRange(u, 0x0139, 0x0147))
            || (!isOdd(u) && inRange(u, 0x014A, 0x0176)) || (!isOdd(u) && u >= 0x0200 && u != 0x0220))
            return u + 1;
    }
    // The excluded units are the even non-letters in the Cyrillic block: a thousands sign and
    // combining marks. Adding 1 would turn one mark into another.
    if (!isOdd(u)
        && (inRange(u, 0x03D8, 0x03EE)
            || (inRange(u, 0x0460, 0x04BE) && u != 0x0482 && u != 0x0484 && u != 0x0486 && u != 0x0488)
            || inRange(u, 0x04D0, 0x04F8) || inRange(u, 0x1E00, 0x1E94) || inRange(u, 0x1EA0, 0x1EF8)))
        return u + 1;
    // Among the remaining units are signs that fold into ordinary letters: 0x212A, the Kelvin
    // sign, minus 8383 gives 0x006B, 'k'.
    return mapByExceptions(s_lowerExceptions, u);
}

} // namespace foundation
