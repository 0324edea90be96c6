#pragma once

// Unicode character properties for segmentation, line breaking, bidirectional ordering and
// shaping, and the language table that turns locale tags into OpenType language system tags.
// Everything here is constant data: callable from any thread, nothing fails.

#include <cstddef>
#include <cstdint>

namespace fontengine {

struct LanguageEntry {
    char language[4];
    char region[3];
    uint8_t flags;
    uint32_t openTypeTag;
};

enum LanguageFlag : uint8_t { LanguageRightToLeft = 1, LanguageTurkicCasing = 2 };

const LanguageEntry* languageFromTag(const char* text, size_t length);
const LanguageEntry* languageLookup(const char* language, size_t languageLength, const char* region, size_t regionLength);
const LanguageEntry* languageParent(const LanguageEntry* entry);
uint32_t languageOpenTypeTag(const LanguageEntry* entry);
int languageIsTurkic(const LanguageEntry* entry);
// The locale-specific adjustment point of the line-break classifier: the class unchanged.
int languageAdjustLineBreak(const LanguageEntry* entry, int lineBreakClass);
const LanguageEntry* languageTable(size_t* count);

// A sorted range table: start code point in bits 0..20 of each entry, the value above; the last
// entry is a sentinel at 0x110000. before128 and before256 count the entries starting below them.
struct RangeTable {
    const uint32_t* entries;
    uint32_t before128;
    uint32_t before256;
    uint32_t count;
};

uint32_t unicodeRangeLookup(const uint32_t* table, uint32_t before128, uint32_t before256, uint32_t count, uint32_t codePoint);
uint32_t unicodeMaskedSearch(const uint32_t* table, uint32_t count, uint32_t mask, uint32_t key, uint32_t defaultValue);

enum GeneralCategory : int {
    CategoryCc = 9, CategoryCf = 10, CategoryCn = 11, CategoryCo = 12, CategoryCs = 13,
    CategoryLl = 17, CategoryLm = 18, CategoryLo = 19, CategoryLt = 20, CategoryLu = 21,
    CategoryMc = 25, CategoryMe = 26, CategoryMn = 27,
    CategoryNd = 33, CategoryNl = 34, CategoryNo = 35,
    CategoryPc = 41, CategoryPd = 42, CategoryPe = 43, CategoryPf = 44, CategoryPi = 45, CategoryPo = 46, CategoryPs = 47,
    CategorySc = 49, CategorySk = 50, CategorySm = 51, CategorySo = 52,
    CategoryZl = 57, CategoryZp = 58, CategoryZs = 59,
};

enum ClusterClass : int {
    ClusterOther = 0, ClusterCR = 1, ClusterLF = 2, ClusterControl = 3, ClusterExtend = 4,
    ClusterHangulL = 5, ClusterHangulV = 6, ClusterHangulT = 7, ClusterHangulLV = 8, ClusterHangulLVT = 9,
    ClusterSpacingMark = 11, ClusterRegionalIndicator = 12, ClusterAdegAdeg = 13, ClusterVirama = 14, ClusterViramaConsonant = 15,
};

enum LineBreakClass : int {
    BreakOP, BreakCL, BreakQU, BreakGL, BreakNS, BreakEX, BreakSY, BreakIS, BreakPR, BreakPO, BreakNU, BreakAL,
    BreakID, BreakIN, BreakHY, BreakBA, BreakBB, BreakB2, BreakZW, BreakCM, BreakWJ, BreakH2, BreakH3, BreakJL,
    BreakJV, BreakJT, BreakCB, BreakBK, BreakCR, BreakLF, BreakNL, BreakSP, BreakCP, BreakHL, BreakRI, BreakAI,
    BreakSA, BreakSG, BreakXX, BreakCJ,
};

enum WordBreakClass : int {
    WordExtendNumLet, WordFormat, WordKatakana, WordALetter, WordMidLetter, WordMidNum, WordNumeric, WordOther,
    WordCR, WordLF, WordExtend, WordMidNumLet, WordNewline, WordSingleQuote, WordDoubleQuote, WordHebrewLetter,
    WordRegionalIndicator,
};

enum BidiClass : int {
    BidiAL, BidiAN, BidiB, BidiBN, BidiCS, BidiEN, BidiES, BidiET, BidiL, BidiLRE, BidiLRO, BidiNSM, BidiON,
    BidiPDF, BidiR, BidiRLE, BidiRLO, BidiS, BidiWS, BidiFSI, BidiLRI, BidiPDI, BidiRLI,
};

enum EastAsianWidth : int { WidthA, WidthF, WidthH, WidthNa, WidthN, WidthW };
enum JoiningType : int { JoiningU, JoiningC, JoiningT, JoiningD, JoiningL, JoiningR };

// Script codes the engine knows (the ISO 15924 scripts of its table); 254 is Common and Inherited.
enum ScriptCode : int {
    ScriptUnknown = 0, ScriptArab = 1, ScriptArmn = 2, ScriptBeng = 4, ScriptCyrl = 13, ScriptDeva = 14,
    ScriptGeor = 17, ScriptGrek = 20, ScriptGujr = 21, ScriptGuru = 22, ScriptHang = 23, ScriptHani = 24,
    ScriptHebr = 26, ScriptHira = 27, ScriptHrkt = 28, ScriptKana = 30, ScriptKhmr = 32, ScriptKnda = 33,
    ScriptLaoo = 34, ScriptLatn = 35, ScriptMlym = 38, ScriptMymr = 40, ScriptNkoo = 41, ScriptOrya = 43,
    ScriptSinh = 49, ScriptSyrc = 51, ScriptTaml = 55, ScriptTelu = 56, ScriptThaa = 59, ScriptThai = 60,
    ScriptTibt = 61, ScriptCommon = 254,
};

int unicodeGeneralCategory(uint32_t codePoint);
int unicodeIsNonspacingMark(uint32_t codePoint);
int unicodeClusterClass(uint32_t codePoint);
int unicodeScript(uint32_t codePoint);
int unicodeLineBreakClass(uint32_t codePoint);
int unicodeWordBreakClass(uint32_t codePoint);
int unicodeBidiClass(uint32_t codePoint);
uint32_t unicodeMirror(uint32_t codePoint);
// The bracket pair id: even for an opening bracket, the next odd id for its closing one, 0 else.
int unicodeBracketType(uint32_t codePoint);
int unicodeEastAsianWidth(uint32_t codePoint);
int unicodeJoiningType(uint32_t codePoint);
int unicodeIsWhiteSpace(uint32_t codePoint);
int unicodeIsDefaultIgnorable(uint32_t codePoint);
int unicodeIsVariationSelector(uint32_t codePoint);

// The canonical composition of a sequence (pair by pair from the left, Hangul by arithmetic), or
// -1 when the sequence does not compose to one code point.
int32_t unicodeCompose(const uint32_t* codePoints, int32_t count);

// Full case mapping of one code point into out (room for three); returns the number written (1
// to 3). Flags bit 0 asks for Turkic casing (dotted and dotless i).
enum CaseFlag : uint32_t { CaseTurkic = 1 };
int32_t unicodeCaseMapUp(uint32_t codePoint, uint32_t flags, uint32_t* out);
int32_t unicodeCaseMapDown(uint32_t codePoint, uint32_t flags, uint32_t* out);

// The next code point of UTF-16 text at *position (advanced past it); -1 at the end, -2 for an
// unpaired surrogate (the position then moves past it and every low surrogate after it).
int32_t utf16NextCodePoint(const uint16_t* units, int32_t* position, int32_t end);

} // namespace fontengine
