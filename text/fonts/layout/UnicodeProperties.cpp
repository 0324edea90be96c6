/*
 * Answers questions about single code points from sorted tables, matches language tags to table
 * rows, and composes, case-maps and decodes text. An entry of a range table holds the first code
 * point of its range in the low 21 bits and the property value above them, and covers everything
 * up to the start of the next entry. The range-based accessors call lookup, which narrows the
 * search by page, and then shift out their own bits. Apart from these page indexes, built on first
 * use, the functions keep no state and read only constant data.
 */
#include "text/fonts/layout/UnicodeProperties.h"

#include "text/fonts/engine/EngineTypes.h"

#include <cstring>

namespace fontengine {

namespace {

#include "text/fonts/layout/UnicodeTables.inc"

// Row 0 is the default; regional rows follow their language row, so the search from the end
// finds a regional row before the row of its language alone.
constexpr LanguageEntry kLanguages[] = {
    { "", "", 0, 0x64666C74 }, // dflt
    { "af", "", 0, makeTag('A', 'F', 'K', ' ') },
    { "am", "", 0, makeTag('A', 'M', 'H', ' ') },
    { "ar", "", 1, makeTag('A', 'R', 'A', ' ') },
    { "arn", "", 0, makeTag('M', 'A', 'P', ' ') },
    { "as", "", 0, makeTag('A', 'S', 'M', ' ') },
    { "az", "", 2, makeTag('A', 'Z', 'E', ' ') },
    { "ba", "", 0, makeTag('B', 'S', 'H', ' ') },
    { "be", "", 0, makeTag('B', 'E', 'L', ' ') },
    { "bg", "", 0, makeTag('B', 'G', 'R', ' ') },
    { "bin", "", 0, makeTag('E', 'D', 'O', ' ') },
    { "bn", "", 0, makeTag('B', 'E', 'N', ' ') },
    { "bo", "", 0, makeTag('T', 'I', 'B', ' ') },
    { "br", "", 0, makeTag('B', 'R', 'E', ' ') },
    { "bs", "", 0, makeTag('B', 'O', 'S', ' ') },
    { "ca", "", 0, makeTag('C', 'A', 'T', ' ') },
    { "chr", "", 0, makeTag('C', 'H', 'R', ' ') },
    { "co", "", 0, makeTag('C', 'O', 'S', ' ') },
    { "cs", "", 0, makeTag('C', 'S', 'Y', ' ') },
    { "cy", "", 0, makeTag('W', 'E', 'L', ' ') },
    { "da", "", 0, makeTag('D', 'A', 'N', ' ') },
    { "de", "", 0, makeTag('D', 'E', 'U', ' ') },
    { "dsb", "", 0, makeTag('S', 'O', 'R', ' ') },
    { "dv", "", 1, makeTag('D', 'H', 'V', ' ') },
    { "dz", "", 0, makeTag('D', 'Z', 'N', ' ') },
    { "el", "", 0, makeTag('E', 'L', 'L', ' ') },
    { "en", "", 0, makeTag('E', 'N', 'G', ' ') },
    { "es", "", 0, makeTag('E', 'S', 'P', ' ') },
    { "et", "", 0, makeTag('E', 'T', 'I', ' ') },
    { "eu", "", 0, makeTag('E', 'U', 'Q', ' ') },
    { "fa", "", 0, makeTag('F', 'A', 'R', ' ') },
    { "fi", "", 0, makeTag('F', 'I', 'N', ' ') },
    { "fil", "", 0, makeTag('P', 'I', 'L', ' ') },
    { "fo", "", 0, makeTag('F', 'O', 'S', ' ') },
    { "fr", "", 0, makeTag('F', 'R', 'A', ' ') },
    { "fy", "", 0, makeTag('F', 'R', 'I', ' ') },
    { "ga", "", 0, makeTag('G', 'A', 'E', ' ') },
    { "gd", "", 0, makeTag('G', 'A', 'E', ' ') },
    { "gl", "", 0, makeTag('G', 'A', 'L', ' ') },
    { "gn", "", 0, makeTag('G', 'U', 'A', ' ') },
    { "gu", "", 0, makeTag('G', 'U', 'J', ' ') },
    { "ha", "", 0, makeTag('H', 'A', 'U', ' ') },
    { "haw", "", 0, makeTag('H', 'A', 'W', ' ') },
    { "he", "", 1, makeTag('I', 'W', 'R', ' ') },
    { "hi", "", 0, makeTag('H', 'I', 'N', ' ') },
    { "hr", "", 0, makeTag('H', 'R', 'V', ' ') },
    { "hsb", "", 0, makeTag('S', 'O', 'R', ' ') },
    { "hu", "", 0, makeTag('H', 'U', 'N', ' ') },
    { "hy", "", 0, makeTag('H', 'Y', 'E', ' ') },
    { "id", "", 0, makeTag('I', 'N', 'D', ' ') },
    { "ig", "", 0, makeTag('I', 'B', 'O', ' ') },
    { "ii", "", 0, makeTag('M', 'Y', 'I', ' ') },
    { "is", "", 0, makeTag('I', 'S', 'L', ' ') },
    { "it", "", 0, makeTag('I', 'T', 'A', ' ') },
    { "iu", "", 0, makeTag('I', 'N', 'U', ' ') },
    { "iw", "", 1, makeTag('I', 'W', 'R', ' ') },
    { "ja", "", 0, makeTag('J', 'A', 'N', ' ') },
    { "ji", "", 0, makeTag('J', 'I', 'I', ' ') },
    { "ka", "", 0, makeTag('K', 'A', 'T', ' ') },
    { "kk", "", 0, makeTag('K', 'A', 'Z', ' ') },
    { "kl", "", 0, makeTag('G', 'R', 'N', ' ') },
    { "km", "", 0, makeTag('K', 'H', 'M', ' ') },
    { "kn", "", 0, makeTag('K', 'A', 'N', ' ') },
    { "ko", "", 0, makeTag('K', 'O', 'R', ' ') },
    { "kok", "", 0, makeTag('K', 'O', 'K', ' ') },
    { "kr", "", 0, makeTag('K', 'N', 'R', ' ') },
    { "ks", "", 0, makeTag('K', 'S', 'H', ' ') },
    { "ky", "", 0, makeTag('K', 'I', 'R', ' ') },
    { "la", "", 0, makeTag('L', 'A', 'T', ' ') },
    { "lb", "", 0, makeTag('L', 'T', 'Z', ' ') },
    { "lo", "", 0, makeTag('L', 'A', 'O', ' ') },
    { "lt", "", 0, makeTag('L', 'T', 'H', ' ') },
    { "lv", "", 0, makeTag('L', 'V', 'I', ' ') },
    { "mg", "", 0, makeTag('M', 'L', 'G', ' ') },
    { "mi", "", 0, makeTag('M', 'R', 'I', ' ') },
    { "mk", "", 0, makeTag('M', 'K', 'D', ' ') },
    { "ml", "", 0, makeTag('M', 'A', 'L', ' ') },
    { "mn", "", 0, makeTag('M', 'N', 'G', ' ') },
    { "mni", "", 0, makeTag('M', 'N', 'I', ' ') },
    { "mo", "", 0, makeTag('M', 'O', 'L', ' ') },
    { "mr", "", 0, makeTag('M', 'A', 'R', ' ') },
    { "ms", "", 0, makeTag('M', 'L', 'Y', ' ') },
    { "mt", "", 0, makeTag('M', 'T', 'S', ' ') },
    { "my", "", 0, makeTag('B', 'R', 'M', ' ') },
    { "ne", "", 0, makeTag('N', 'E', 'P', ' ') },
    { "nl", "", 0, makeTag('N', 'L', 'D', ' ') },
    { "no", "", 0, makeTag('N', 'O', 'R', ' ') },
    { "nso", "", 0, makeTag('S', 'O', 'T', ' ') },
    { "oc", "", 0, makeTag('O', 'C', 'I', ' ') },
    { "om", "", 0, makeTag('O', 'R', 'O', ' ') },
    { "or", "", 0, makeTag('O', 'R', 'I', ' ') },
    { "pa", "", 0, makeTag('P', 'A', 'N', ' ') },
    { "pap", "", 0, makeTag('P', 'A', 'P', ' ') },
    { "pl", "", 0, makeTag('P', 'L', 'K', ' ') },
    { "ps", "", 0, makeTag('P', 'A', 'S', ' ') },
    { "pt", "", 0, makeTag('P', 'T', 'G', ' ') },
    { "qu", "", 0, makeTag('Q', 'U', 'B', ' ') },
    { "rm", "", 0, makeTag('R', 'M', 'S', ' ') },
    { "ro", "", 0, makeTag('R', 'O', 'M', ' ') },
    { "ru", "", 0, makeTag('R', 'U', 'S', ' ') },
    { "rw", "", 0, makeTag('K', 'I', 'N', ' ') },
    { "sa", "", 0, makeTag('S', 'A', 'N', ' ') },
    { "sah", "", 0, makeTag('Y', 'A', 'K', ' ') },
    { "sd", "", 0, makeTag('S', 'N', 'D', ' ') },
    { "se", "", 0, makeTag('N', 'S', 'M', ' ') },
    { "si", "", 0, makeTag('S', 'N', 'H', ' ') },
    { "sk", "", 0, makeTag('S', 'K', 'Y', ' ') },
    { "sl", "", 0, makeTag('S', 'L', 'V', ' ') },
    { "sma", "", 0, makeTag('S', 'S', 'M', ' ') },
    { "smj", "", 0, makeTag('L', 'S', 'M', ' ') },
    { "smn", "", 0, makeTag('I', 'S', 'M', ' ') },
    { "sms", "", 0, makeTag('S', 'K', 'S', ' ') },
    { "so", "", 0, makeTag('S', 'M', 'L', ' ') },
    { "sq", "", 0, makeTag('S', 'Q', 'I', ' ') },
    { "sr", "", 0, makeTag('S', 'R', 'B', ' ') },
    { "st", "", 0, makeTag('S', 'X', 'T', ' ') },
    { "sv", "", 0, makeTag('S', 'V', 'E', ' ') },
    { "sw", "", 0, makeTag('S', 'W', 'K', ' ') },
    { "syr", "", 1, makeTag('S', 'Y', 'R', ' ') },
    { "ta", "", 0, makeTag('T', 'A', 'M', ' ') },
    { "te", "", 0, makeTag('T', 'E', 'L', ' ') },
    { "tg", "", 0, makeTag('T', 'A', 'J', ' ') },
    { "th", "", 0, makeTag('T', 'H', 'A', ' ') },
    { "ti", "", 0, makeTag('T', 'G', 'Y', ' ') },
    { "tk", "", 0, makeTag('T', 'K', 'M', ' ') },
    { "tn", "", 0, makeTag('T', 'N', 'A', ' ') },
    { "tr", "", 2, makeTag('T', 'R', 'K', ' ') },
    { "ts", "", 0, makeTag('T', 'S', 'G', ' ') },
    { "tt", "", 0, makeTag('T', 'A', 'T', ' ') },
    { "ug", "", 0, makeTag('U', 'Y', 'G', ' ') },
    { "uk", "", 0, makeTag('U', 'K', 'R', ' ') },
    { "ur", "", 1, makeTag('U', 'R', 'D', ' ') },
    { "uz", "", 0, makeTag('U', 'Z', 'B', ' ') },
    { "ve", "", 0, makeTag('V', 'E', 'N', ' ') },
    { "vi", "", 0, makeTag('V', 'I', 'T', ' ') },
    { "wo", "", 0, makeTag('W', 'L', 'F', ' ') },
    { "xh", "", 0, makeTag('X', 'H', 'S', ' ') },
    { "yo", "", 0, makeTag('Y', 'B', 'A', ' ') },
    { "zh", "", 0, makeTag('Z', 'H', 'S', ' ') },
    { "zh", "CN", 0, makeTag('Z', 'H', 'S', ' ') },
    { "zh", "HK", 0, makeTag('Z', 'H', 'S', ' ') },
    { "zh", "MO", 0, makeTag('Z', 'H', 'S', ' ') },
    { "zh", "TW", 0, makeTag('Z', 'H', 'T', ' ') },
    { "zu", "", 0, makeTag('Z', 'U', 'L', ' ') },
};

constexpr size_t kLanguageCount = sizeof(kLanguages) / sizeof(kLanguages[0]);

// For each 256-code-point page of the Basic Multilingual Plane, the index of the entry that
// covers its first code point: a lookup there bisects only the entries of one page.
struct PageIndex {
    // One more element than there are pages, so page 255 also has a following element to bound its
    // search. Entry indexes are stored in 16 bits, which limits a table to 65536 entries.
    uint16_t first[257];
    // Latin-1 answers directly.
    uint32_t latin1[256];

    // Walks pages and entries together in a single pass, which relies on the entries being sorted
    // by their start.
    explicit PageIndex(const RangeTable& table)
    {
        for (uint32_t c = 0; c < 256; ++c)
            latin1[c] = unicodeRangeLookup(table.entries, table.before128, table.before256, table.count, c);
        uint32_t entry = 0;
        for (uint32_t page = 0; page <= 256; ++page) {
            uint32_t start = page << 8;
            // Moves on while the next entry still starts at or before the page, so the result is
            // the last such entry. It may start in an earlier page and reach into this one.
            while (entry + 1 < table.count && (table.entries[entry + 1] & 0x1FFFFF) <= start)
                ++entry;
            first[page] = uint16_t(entry);
        }
    }
};

template<const RangeTable& table>
uint32_t pagedLookup(uint32_t codePoint)
{
    // Each table gets its own instance of the template and so its own index, built on the first
    // lookup and only once even with several threads.
    static const PageIndex index(table);
    if (codePoint < 256)
        return index.latin1[codePoint];
    // Supplementary code points search the table without an index. Values of 0x110000 and above
    // also pass here and yield 0.
    if (codePoint >= 0x10000)
        return unicodeRangeLookup(table.entries, table.before128, table.before256, table.count, codePoint);
    // The entry covering the start of the next page is the last candidate. With entries starting
    // at 0, 0x300, 0x370 and 0x400, page 3 gives low 1 and high 4, and 0x345 ends at entry 1, the
    // one from 0x300.
    uint32_t low = index.first[codePoint >> 8];
    uint32_t high = index.first[(codePoint >> 8) + 1] + 1u;
    while (high - low > 1) {
        uint32_t middle = low + (high - low) / 2;
        if ((table.entries[middle] & 0x1FFFFF) <= codePoint)
            low = middle;
        else
            high = middle;
    }
    // Returned without comparing its start, unlike in unicodeRangeLookup, so a table must have an
    // entry that starts at or below each code point looked up this way. A first entry at 0 ensures
    // that.
    return table.entries[low];
}

template<const RangeTable& table>
uint32_t lookup(uint32_t codePoint)
{
    return pagedLookup<table>(codePoint);
}

// The null character counts as a separator, so a tag shorter than its given length ends at its
// terminator.
bool isSeparator(char c)
{
    return c == '-' || c == '_' || c == '\0';
}

} // namespace

// The rows are static and not to be freed. The count includes the default row 0.
const LanguageEntry* languageTable(size_t* count)
{
    *count = kLanguageCount;
    return kLanguages;
}

// Returns a row in every case: the regional row if language and region match, else the row of the
// language alone, else the default. The comparison is exact, case included. The language "zh" with
// region "TW" gives its own row, while an unlisted region such as "SG" falls through to plain
// "zh".
const LanguageEntry* languageLookup(const char* language, size_t languageLength, const char* region, size_t regionLength)
{
    // Runs from the last row down to row 1. Row 0 is not compared, as it is the answer when
    // nothing matches.
    for (size_t row = kLanguageCount; row-- > 1;) {
        const LanguageEntry& entry = kLanguages[row];
        // The length is bounded by the field, so a code that fills it completely needs no
        // terminator. Comparing lengths first keeps "a" from matching "af" and limits memcmp to
        // the stored characters.
        if (strnlen(entry.language, sizeof entry.language) != languageLength || memcmp(entry.language, language, languageLength))
            continue;
        size_t entryRegionLength = strnlen(entry.region, sizeof entry.region);
        if (!entryRegionLength)
            return &entry;
        if (region && entryRegionLength == regionLength && !memcmp(entry.region, region, regionLength))
            return &entry;
    }
    return &kLanguages[0];
}

// For "zh-Hant-TW" the language ends at 2, the script part moves the end to 7, and the two letters
// after that become the region. In "zh_TW" the second part is too short for a script and is read
// as the region directly.
const LanguageEntry* languageFromTag(const char* text, size_t length)
{
    size_t end = 0;
    while (end < length && !isSeparator(text[end]))
        ++end;
    size_t languageLength = end;
    // A four-letter script subtag (such as -Hans) is skipped.
    if (end < length && text[end] != '\0') {
        size_t next = end + 1;
        while (next < length && !isSeparator(text[next]))
            ++next;
        // The distance includes the separator, so 5 means a subtag of four characters. Only then
        // does the end move; otherwise the same subtag is examined again as a region.
        if (next - end == 5)
            end = next;
    }
    const char* region = nullptr;
    size_t regionLength = 0;
    if (end < length && (text[end] == '-' || text[end] == '_')) {
        size_t next = end + 1;
        while (next < length && !isSeparator(text[next]))
            ++next;
        // Accepts two-letter regions and three-character ones such as numeric area codes. Anything
        // else leaves the region null, and the language alone decides.
        if (next - end - 1 == 2 || next - end - 1 == 3) {
            // Points into the caller's text and has no terminator of its own, hence the separate
            // length.
            region = text + end + 1;
            regionLength = next - end - 1;
        }
    }
    return languageLookup(text, languageLength, region, regionLength);
}

// The fallback chain from specific to general: "zh" with "TW" leads to "zh", then to the default
// row, then to null. A loop over parents therefore ends.
const LanguageEntry* languageParent(const LanguageEntry* entry)
{
    if (!entry || entry == &kLanguages[0])
        return nullptr;
    if (entry->region[0])
        return languageLookup(entry->language, strnlen(entry->language, sizeof entry->language), nullptr, 0);
    return &kLanguages[0];
}

// A null entry is treated as the default language.
uint32_t languageOpenTypeTag(const LanguageEntry* entry)
{
    return entry ? entry->openTypeTag : kLanguages[0].openTypeTag;
}

int languageIsTurkic(const LanguageEntry* entry)
{
    return entry && (entry->flags & LanguageTurkicCasing) ? 1 : 0;
}

int languageAdjustLineBreak(const LanguageEntry*, int lineBreakClass)
{
    return lineBreakClass;
}

// Finds the entry covering a code point, or 0 if there is none. before128 and before256 are the
// numbers of entries starting below these limits; wrong counts would hide entries from the search.
uint32_t unicodeRangeLookup(const uint32_t* table, uint32_t before128, uint32_t before256, uint32_t count, uint32_t codePoint)
{
    if (codePoint >= 0x110000 || !count)
        return 0;
    // The interval that holds the covering entry depends on the code point's range: ASCII and
    // Latin-1 search a handful of entries.
    uint32_t low = 0;
    uint32_t high = count;
    if (codePoint < 128) {
        high = before128;
    } else if (codePoint < 256) {
        // Starts one entry earlier, because the last entry that begins in ASCII can extend past
        // it. With starts 0, 65, 91 and 160 the counts are 3 and 4; code point 150 searches
        // entries 2 and 3 and finds the one from 91.
        low = before128 ? before128 - 1 : 0;
        high = before256;
    } else {
        low = before256 ? before256 - 1 : 0;
    }
    // The last entry in [low, high) whose start is at or below the code point.
    while (high - low > 1) {
        uint32_t middle = low + (high - low) / 2;
        if ((table[middle] & 0x1FFFFF) <= codePoint)
            low = middle;
        else
            high = middle;
    }
    // The check is needed because the loop never tests the lowest entry: a code point before the
    // first start ends up there and gets 0.
    return (table[low] & 0x1FFFFF) <= codePoint ? table[low] : 0;
}

// Needs the entries sorted by their masked bits. Returns the whole entry, not just the key, so the
// caller can read the other bits; defaultValue means not found.
uint32_t unicodeMaskedSearch(const uint32_t* table, uint32_t count, uint32_t mask, uint32_t key, uint32_t defaultValue)
{
    uint32_t low = 0;
    uint32_t high = count;
    while (low < high) {
        uint32_t middle = low + (high - low) / 2;
        uint32_t value = table[middle] & mask;
        if (value == key)
            return table[middle];
        if (value < key)
            low = middle + 1;
        else
            high = middle;
    }
    return defaultValue;
}

int unicodeGeneralCategory(uint32_t codePoint)
{
    int value = lookup<kGeneralCategoryRanges>(codePoint) >> 26;
    // Stored values 1 and 2 mark ranges where upper and lower case alternate, which saves an entry
    // per letter. Under 1 the even code points are upper case, as 0x0100 with 0x0101 below it in
    // case; under 2 the odd ones are, as 0x0139 with 0x013A.
    if (value == 1)
        return codePoint & 1 ? CategoryLl : CategoryLu;
    if (value == 2)
        return codePoint & 1 ? CategoryLu : CategoryLl;
    return value;
}

int unicodeIsNonspacingMark(uint32_t codePoint)
{
    return unicodeGeneralCategory(codePoint) == CategoryMn;
}

int unicodeClusterClass(uint32_t codePoint)
{
    int value = (lookup<kClusterClassRanges>(codePoint) >> 21) & 0xF;
    // The syllables share one stored class, and the position tells them apart: every 28th one,
    // counted from 0xAC00, has no trailing consonant. So 0xAC00 and 0xAC1C are ClusterHangulLV,
    // and 0xAC01 is ClusterHangulLVT.
    if (value == ClusterHangulLV)
        return (codePoint - 0xAC00) % 28 == 0 ? ClusterHangulLV : ClusterHangulLVT;
    return value;
}

int unicodeScript(uint32_t codePoint)
{
    return (lookup<kScriptRanges>(codePoint) >> 21) & 0xFF;
}

int unicodeLineBreakClass(uint32_t codePoint)
{
    // Line and word classes share a table: the line class takes the top 6 bits, the word class the
    // 5 bits below. Changing either width affects both readers.
    int value = lookup<kLineWordBreakRanges>(codePoint) >> 26;
    if (value == BreakH2)
        return (codePoint - 0xAC00) % 28 == 0 ? BreakH2 : BreakH3;
    return value;
}

int unicodeWordBreakClass(uint32_t codePoint)
{
    return (lookup<kLineWordBreakRanges>(codePoint) >> 21) & 0x1F;
}

int unicodeBidiClass(uint32_t codePoint)
{
    return (lookup<kBidiClassRanges>(codePoint) >> 21) & 0x7F;
}

int unicodeEastAsianWidth(uint32_t codePoint)
{
    return (lookup<kEastAsianWidthRanges>(codePoint) >> 21) & 0xFF;
}

int unicodeJoiningType(uint32_t codePoint)
{
    return (lookup<kJoiningTypeRanges>(codePoint) >> 21) & 0x7F;
}

int unicodeIsWhiteSpace(uint32_t codePoint)
{
    return (lookup<kWhiteSpaceRanges>(codePoint) >> 21) & 1;
}

int unicodeIsDefaultIgnorable(uint32_t codePoint)
{
    // One two-bit field serves this function and the next, so a variation selector, stored as 2,
    // is not reported as default ignorable.
    return ((lookup<kIgnorableRanges>(codePoint) >> 21) & 3) == 1;
}

int unicodeIsVariationSelector(uint32_t codePoint)
{
    return ((lookup<kIgnorableRanges>(codePoint) >> 21) & 3) == 2;
}

// Returns the code point itself if it has no mirror. Pairs of neighbours are stored once in
// kMirrorAdjacent by their lower member; other pairs come from kMirrorPairs, which is searched by
// its first column only and so needs a row for each direction.
uint32_t unicodeMirror(uint32_t codePoint)
{
    constexpr uint32_t adjacentCount = sizeof(kMirrorAdjacent) / sizeof(kMirrorAdjacent[0]);
    const uint32_t* end = kMirrorAdjacent + adjacentCount;
    // Searching for one less than the code point lets a single search serve both members. With
    // 0x28 stored, looking up 0x28 finds it and gives 0x29, and looking up 0x29 finds 0x28 and
    // gives that back. Zero is kept from wrapping around.
    const uint32_t* found = std::lower_bound(kMirrorAdjacent, end, codePoint > 0 ? codePoint - 1 : 0);
    if (found != end && *found == codePoint)
        return codePoint + 1;
    if (found != end && codePoint > 0 && *found == codePoint - 1)
        return codePoint - 1;
    size_t low = 0;
    size_t high = sizeof(kMirrorPairs) / sizeof(kMirrorPairs[0]);
    while (low < high) {
        size_t middle = (low + high) / 2;
        if (kMirrorPairs[middle][0] == codePoint)
            return kMirrorPairs[middle][1];
        if (kMirrorPairs[middle][0] < codePoint)
            low = middle + 1;
        else
            high = middle;
    }
    return codePoint;
}

// Gives 0 for a code point that is not in the bracket table.
int unicodeBracketType(uint32_t codePoint)
{
    constexpr uint32_t count = sizeof(kBracketPairs) / sizeof(kBracketPairs[0]);
    uint32_t entry = unicodeMaskedSearch(kBracketPairs, count, 0x1FFFFF, codePoint, 0);
    return (entry >> 21) & 0xFF;
}

namespace {

// The rows must be sorted by first and then by second code point, since the search compares them
// in that order. Returns -1 if the pair has no composition.
int32_t composePair(uint32_t first, uint32_t second)
{
    size_t low = 0;
    size_t high = sizeof(kCompositions) / sizeof(kCompositions[0]);
    while (low < high) {
        size_t middle = (low + high) / 2;
        const uint32_t* entry = kCompositions[middle];
        if (entry[0] == first && entry[1] == second)
            return int32_t(entry[2]);
        if (entry[0] < first || (entry[0] == first && entry[1] < second))
            low = middle + 1;
        else
            high = middle;
    }
    return -1;
}

// Composes Hangul by arithmetic, from leading and vowel jamo with an optional trailing one, or
// from a syllable without trailing consonant plus one. For 0x1112, 0x1161, 0x11AB: (18 * 21 + 0) *
// 28 = 10584 added to 0xAC00 gives 0xD558, and the trailing offset 4 makes 0xD55C.
int32_t composeHangul(const uint32_t* codePoints, int32_t count)
{
    constexpr uint32_t syllableBase = 0xAC00;
    constexpr uint32_t syllableCount = 11172;
    if (count == 2 || count == 3) {
        uint32_t l = codePoints[0];
        uint32_t v = codePoints[1];
        if (l >= 0x1100 && l <= 0x1112 && v >= 0x1161 && v <= 0x1175) {
            uint32_t syllable = syllableBase + ((l - 0x1100) * 21 + (v - 0x1161)) * 28;
            if (count == 2)
                return int32_t(syllable);
            uint32_t t = codePoints[2];
            // Offsets count from 0x11A7, one before the first trailing jamo, because offset 0
            // stands for no trailing consonant. An unsuitable third code point fails the whole
            // sequence.
            return t >= 0x11A8 && t <= 0x11C2 ? int32_t(syllable + (t - 0x11A7)) : -1;
        }
        // The remainder must be 0, or the syllable already has a trailing consonant and cannot
        // take another.
        if (count == 2 && l >= syllableBase && l < syllableBase + syllableCount && (l - syllableBase) % 28 == 0 && v >= 0x11A8 && v <= 0x11C2)
            return int32_t(l + (v - 0x11A7));
    }
    return -1;
}

} // namespace

// Composes the whole sequence into one code point or returns -1; a partial result is not reported.
// The pairs are folded from the left: A, circumflex and acute first give 0x00C2, which then
// combines with the acute to 0x1EA4. Hangul is tried only when the table fails.
int32_t unicodeCompose(const uint32_t* codePoints, int32_t count)
{
    if (count <= 0)
        return -1;
    int32_t composed = int32_t(codePoints[0]);
    // A single code point skips the loop and ends in composeHangul, which rejects it, so a
    // sequence of one gives -1.
    bool table = count > 1;
    for (int32_t i = 1; i < count && table; ++i) {
        composed = composePair(uint32_t(composed), codePoints[i]);
        table = composed >= 0;
    }
    if (table)
        return count == 1 ? -1 : composed;
    return composeHangul(codePoints, count);
}

namespace {

// The rows must be sorted by their first column. Returns the row itself, or null if the code point
// has none.
template<size_t Width, size_t Count>
const uint32_t* findRow(const uint32_t (&rows)[Count][Width], uint32_t codePoint)
{
    const uint32_t(*end)[Width] = rows + Count;
    const uint32_t(*row)[Width] = std::lower_bound(rows, end, codePoint, [](const uint32_t(&entry)[Width], uint32_t value) { return entry[0] < value; });
    return row != end && (*row)[0] == codePoint ? *row : nullptr;
}

// Writes the mapping to `out` and returns its length. A special row holds the code point, a count
// and up to three results, so `out` needs room for three. An unmapped code point is written back
// unchanged with length 1.
template<size_t Count>
int32_t caseMap(uint32_t codePoint, const uint32_t (&special)[Count][5], int column, uint32_t* out)
{
    // Special rows go first, because they replace the one-to-one mapping: upper-casing 0x00DF
    // gives two letters, which kCaseMappings cannot express.
    if (const uint32_t* row = findRow(special, codePoint)) {
        for (uint32_t k = 0; k < row[1]; ++k)
            out[k] = row[2 + k];
        return int32_t(row[1]);
    }
    const uint32_t* row = findRow(kCaseMappings, codePoint);
    out[0] = row ? row[column] : codePoint;
    return 1;
}

} // namespace

int32_t unicodeCaseMapUp(uint32_t codePoint, uint32_t flags, uint32_t* out)
{
    // Tested before the tables, which would give the dotless capital. Only the small i differs
    // here; the dotless 0x0131 takes the common path.
    if ((flags & CaseTurkic) && codePoint == 'i') {
        out[0] = 0x0130;
        return 1;
    }
    return caseMap(codePoint, kSpecialUpper, 1, out);
}

int32_t unicodeCaseMapDown(uint32_t codePoint, uint32_t flags, uint32_t* out)
{
    if (flags & CaseTurkic) {
        if (codePoint == 'I' || codePoint == 0x0130) {
            out[0] = codePoint == 'I' ? 0x0131 : 'i';
            return 1;
        }
    }
    return caseMap(codePoint, kSpecialLower, 2, out);
}

// Reads one code point and advances the position past it. Returns -1 at the end, without moving,
// and -2 for malformed input. Every call before the end advances by at least one unit, so a loop
// over the text terminates.
int32_t utf16NextCodePoint(const uint16_t* units, int32_t* position, int32_t end)
{
    int32_t at = *position;
    if (at >= end)
        return -1;
    uint32_t unit = units[at];
    if (unit < 0xD800 || unit > 0xDFFF) {
        *position = at + 1;
        return static_cast<int32_t>(unit);
    }
    // A high surrogate counts only with a low one directly after it and still before the end.
    // 0xD83D and 0xDE00 give (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
    if (unit <= 0xDBFF && at + 1 < end && units[at + 1] >= 0xDC00 && units[at + 1] <= 0xDFFF) {
        *position = at + 2;
        return static_cast<int32_t>((((unit - 0xD800) << 10) | (units[at + 1] - 0xDC00)) + 0x10000);
    }
    // Skips the unpaired unit together with any low surrogates after it, so such a stretch yields
    // one -2 and not one for each unit.
    ++at;
    while (at < end && units[at] >= 0xDC00 && units[at] <= 0xDFFF)
        ++at;
    *position = at;
    return -2;
}

} // namespace fontengine
