/*
 * Shapes runs of the Indic scripts and Khmer in two passes over a shared GlyphBuffer. The first
 * pass, entered through indicSyllables or khmerSplitVowels, works on characters: it splits vowels,
 * drops joiners, and leaves a shaping class on each analysed record and a join level in its
 * cluster entry. The second, indicShape, reads those two marks, so it must run afterwards on the
 * same range. It applies the basic substitutions under per-feature filters, sorts each cluster
 * into visual order, then applies the presentation and positioning features. Records come and go
 * throughout, so each pass returns the new end of the range.
 */
#include "text/fonts/engine/OpenTypeLayout.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/Shapers.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

// Indic category bytes: bits 0-2 type, bit 3 split vowel, bits 4-5 position, bits 6-7 the
// consonant's below, post or pre-base form (or a matra attached to the base).
enum IndicType : uint32_t { TypeOther, TypeConsonant, TypeVirama, TypeVowel, TypeMatra, TypeNukta, TypeModifier };
// Values match bits 4-5 of the category byte. For a consonant they say nothing about where it is
// drawn: bit 4 marks an RA that can form a reph, and the whole field then chooses the slot the
// reph moves to.
enum IndicPosition : uint32_t { PositionPre, PositionPost, PositionAbove, PositionBelow };

// One run of code points that share a category byte. The lookup is a binary search on the first
// code, so entries must stay sorted and must not overlap.
struct CategoryRange {
    uint16_t first;
    // Inclusive; a single code point has first equal to last.
    uint16_t last;
    uint8_t category;
};

// Devanagari, Bengali, Gurmukhi, Gujarati, Oriya, Tamil, Telugu, Kannada, Malayalam, Sinhala and
// Khmer, sorted by code point.
constexpr CategoryRange kCategories[] = {
    { 0x0900, 0x0902, 0x26 }, { 0x0903, 0x0903, 0x16 }, { 0x0904, 0x0914, 0x03 }, { 0x0915, 0x092F, 0x01 }, { 0x0930, 0x0930, 0x71 },
    { 0x0931, 0x0939, 0x01 }, { 0x093A, 0x093A, 0x26 }, { 0x093B, 0x093B, 0x16 }, { 0x093C, 0x093C, 0x35 }, { 0x093E, 0x093E, 0x14 },
    { 0x093F, 0x093F, 0x04 }, { 0x0940, 0x0940, 0x14 }, { 0x0941, 0x0944, 0x34 }, { 0x0945, 0x0948, 0x24 }, { 0x0949, 0x094C, 0x14 },
    { 0x094D, 0x094D, 0x02 }, { 0x094E, 0x094E, 0x04 }, { 0x094F, 0x094F, 0x14 }, { 0x0951, 0x0951, 0x26 }, { 0x0952, 0x0952, 0x36 },
    { 0x0953, 0x0955, 0x26 }, { 0x0956, 0x0957, 0x36 }, { 0x0958, 0x0961, 0x01 }, { 0x0962, 0x0963, 0x34 }, { 0x0972, 0x0977, 0x03 },
    { 0x0979, 0x097F, 0x01 }, { 0x0981, 0x0981, 0x26 }, { 0x0982, 0x0983, 0x16 }, { 0x0985, 0x098C, 0x03 }, { 0x098F, 0x0990, 0x03 },
    { 0x0993, 0x0994, 0x03 }, { 0x0995, 0x09A8, 0x01 }, { 0x09AA, 0x09AB, 0x01 }, { 0x09AC, 0x09AC, 0x41 }, { 0x09AD, 0x09AE, 0x01 },
    { 0x09AF, 0x09AF, 0x81 }, { 0x09B0, 0x09B0, 0x51 }, { 0x09B2, 0x09B2, 0x01 }, { 0x09B6, 0x09B9, 0x01 }, { 0x09BC, 0x09BC, 0x35 },
    { 0x09BE, 0x09BE, 0x14 }, { 0x09BF, 0x09BF, 0x04 }, { 0x09C0, 0x09C0, 0x14 }, { 0x09C1, 0x09C4, 0x34 }, { 0x09C7, 0x09C8, 0x04 },
    { 0x09CB, 0x09CC, 0x0C }, { 0x09CD, 0x09CD, 0x02 }, { 0x09CE, 0x09CE, 0x01 }, { 0x09D7, 0x09D7, 0x14 }, { 0x09DC, 0x09DD, 0x01 },
    { 0x09DF, 0x09E1, 0x01 }, { 0x09E2, 0x09E3, 0x34 }, { 0x09F0, 0x09F0, 0x51 }, { 0x09F1, 0x09F1, 0x01 }, { 0x0A01, 0x0A02, 0x26 },
    { 0x0A03, 0x0A03, 0x16 }, { 0x0A05, 0x0A0A, 0x03 }, { 0x0A0F, 0x0A10, 0x03 }, { 0x0A13, 0x0A14, 0x03 }, { 0x0A15, 0x0A28, 0x01 },
    { 0x0A2A, 0x0A2E, 0x01 }, { 0x0A2F, 0x0A2F, 0x81 }, { 0x0A30, 0x0A30, 0x41 }, { 0x0A32, 0x0A33, 0x01 }, { 0x0A35, 0x0A35, 0x41 },
    { 0x0A36, 0x0A36, 0x01 }, { 0x0A38, 0x0A38, 0x01 }, { 0x0A39, 0x0A39, 0x41 }, { 0x0A3C, 0x0A3C, 0x35 }, { 0x0A3E, 0x0A3E, 0x14 },
    { 0x0A3F, 0x0A3F, 0x04 }, { 0x0A40, 0x0A40, 0x14 }, { 0x0A41, 0x0A42, 0x34 }, { 0x0A47, 0x0A48, 0x24 }, { 0x0A4B, 0x0A4C, 0x24 },
    { 0x0A4D, 0x0A4D, 0x02 }, { 0x0A59, 0x0A5C, 0x01 }, { 0x0A5E, 0x0A5E, 0x01 }, { 0x0A70, 0x0A71, 0x26 }, { 0x0A81, 0x0A82, 0x26 },
    { 0x0A83, 0x0A83, 0x16 }, { 0x0A85, 0x0A8D, 0x03 }, { 0x0A8F, 0x0A91, 0x03 }, { 0x0A93, 0x0A94, 0x03 }, { 0x0A95, 0x0AA8, 0x01 },
    { 0x0AAA, 0x0AAF, 0x01 }, { 0x0AB0, 0x0AB0, 0x71 }, { 0x0AB2, 0x0AB3, 0x01 }, { 0x0AB5, 0x0AB9, 0x01 }, { 0x0ABC, 0x0ABC, 0x35 },
    { 0x0ABE, 0x0ABE, 0x14 }, { 0x0ABF, 0x0ABF, 0x04 }, { 0x0AC0, 0x0AC0, 0x14 }, { 0x0AC1, 0x0AC4, 0x34 }, { 0x0AC5, 0x0AC5, 0x24 },
    { 0x0AC7, 0x0AC8, 0x24 }, { 0x0AC9, 0x0AC9, 0x14 }, { 0x0ACB, 0x0ACC, 0x14 }, { 0x0ACD, 0x0ACD, 0x02 }, { 0x0AE0, 0x0AE1, 0x03 },
    { 0x0AE2, 0x0AE3, 0x34 }, { 0x0B01, 0x0B02, 0x26 }, { 0x0B03, 0x0B03, 0x16 }, { 0x0B05, 0x0B0C, 0x03 }, { 0x0B0F, 0x0B10, 0x03 },
    { 0x0B13, 0x0B14, 0x03 }, { 0x0B15, 0x0B28, 0x41 }, { 0x0B2A, 0x0B2F, 0x41 }, { 0x0B30, 0x0B30, 0x51 }, { 0x0B32, 0x0B33, 0x41 },
    { 0x0B35, 0x0B39, 0x41 }, { 0x0B3C, 0x0B3C, 0x35 }, { 0x0B3E, 0x0B3E, 0x14 }, { 0x0B3F, 0x0B3F, 0x24 }, { 0x0B40, 0x0B40, 0x14 },
    { 0x0B41, 0x0B43, 0x34 }, { 0x0B47, 0x0B47, 0x04 }, { 0x0B48, 0x0B48, 0x0C }, { 0x0B4B, 0x0B4C, 0x0C }, { 0x0B4D, 0x0B4D, 0x02 },
    { 0x0B56, 0x0B56, 0x24 }, { 0x0B57, 0x0B57, 0x14 }, { 0x0B5C, 0x0B5D, 0x41 }, { 0x0B5F, 0x0B5F, 0x81 }, { 0x0B60, 0x0B61, 0x03 },
    { 0x0B82, 0x0B82, 0x26 }, { 0x0B85, 0x0B8A, 0x03 }, { 0x0B8E, 0x0B90, 0x03 }, { 0x0B92, 0x0B94, 0x03 }, { 0x0B95, 0x0B95, 0x01 },
    { 0x0B99, 0x0B9A, 0x01 }, { 0x0B9C, 0x0B9C, 0x01 }, { 0x0B9E, 0x0B9F, 0x01 }, { 0x0BA3, 0x0BA4, 0x01 }, { 0x0BA8, 0x0BAA, 0x01 },
    { 0x0BAE, 0x0BB9, 0x01 }, { 0x0BBE, 0x0BBF, 0x14 }, { 0x0BC0, 0x0BC0, 0x24 }, { 0x0BC1, 0x0BC2, 0x34 }, { 0x0BC6, 0x0BC8, 0x04 },
    { 0x0BCA, 0x0BCC, 0x0C }, { 0x0BCD, 0x0BCD, 0x02 }, { 0x0BD7, 0x0BD7, 0x14 }, { 0x0C01, 0x0C03, 0x16 }, { 0x0C05, 0x0C0C, 0x03 },
    { 0x0C0E, 0x0C10, 0x03 }, { 0x0C12, 0x0C14, 0x03 }, { 0x0C15, 0x0C28, 0x41 }, { 0x0C2A, 0x0C33, 0x41 }, { 0x0C35, 0x0C39, 0x41 },
    { 0x0C3E, 0x0C40, 0x64 }, { 0x0C41, 0x0C42, 0x54 }, { 0x0C43, 0x0C44, 0x14 }, { 0x0C46, 0x0C47, 0x64 }, { 0x0C48, 0x0C48, 0x0C },
    { 0x0C4A, 0x0C4C, 0x64 }, { 0x0C4D, 0x0C4D, 0x02 }, { 0x0C55, 0x0C55, 0x64 }, { 0x0C56, 0x0C56, 0x74 }, { 0x0C60, 0x0C61, 0x03 },
    { 0x0C82, 0x0C83, 0x16 }, { 0x0C85, 0x0C8C, 0x03 }, { 0x0C8E, 0x0C90, 0x03 }, { 0x0C92, 0x0C94, 0x03 }, { 0x0C95, 0x0CA8, 0x41 },
    { 0x0CAA, 0x0CAF, 0x41 }, { 0x0CB0, 0x0CB0, 0x71 }, { 0x0CB1, 0x0CB3, 0x41 }, { 0x0CB5, 0x0CB9, 0x41 }, { 0x0CBC, 0x0CBC, 0x35 },
    { 0x0CBE, 0x0CBE, 0x54 }, { 0x0CBF, 0x0CBF, 0x64 }, { 0x0CC0, 0x0CC0, 0x0C }, { 0x0CC1, 0x0CC4, 0x54 }, { 0x0CC6, 0x0CC6, 0x64 },
    { 0x0CC7, 0x0CC8, 0x0C }, { 0x0CCA, 0x0CCB, 0x0C }, { 0x0CCC, 0x0CCC, 0x64 }, { 0x0CCD, 0x0CCD, 0x02 }, { 0x0CD5, 0x0CD6, 0x54 },
    { 0x0CDE, 0x0CDE, 0x41 }, { 0x0CE0, 0x0CE1, 0x03 }, { 0x0CE2, 0x0CE3, 0x74 }, { 0x0D02, 0x0D03, 0x16 }, { 0x0D05, 0x0D0C, 0x03 },
    { 0x0D0E, 0x0D10, 0x03 }, { 0x0D12, 0x0D14, 0x03 }, { 0x0D15, 0x0D2E, 0x01 }, { 0x0D2F, 0x0D2F, 0x81 }, { 0x0D30, 0x0D30, 0xC1 },
    { 0x0D31, 0x0D31, 0x01 }, { 0x0D32, 0x0D32, 0x41 }, { 0x0D33, 0x0D34, 0x01 }, { 0x0D35, 0x0D35, 0x81 }, { 0x0D36, 0x0D3A, 0x01 },
    { 0x0D3E, 0x0D43, 0x14 }, { 0x0D46, 0x0D48, 0x04 }, { 0x0D4A, 0x0D4C, 0x0C }, { 0x0D4D, 0x0D4D, 0x02 }, { 0x0D57, 0x0D57, 0x14 },
    { 0x0D60, 0x0D61, 0x03 }, { 0x0D82, 0x0D83, 0x16 }, { 0x0D85, 0x0D96, 0x03 }, { 0x0D9A, 0x0DB1, 0x01 }, { 0x0DB3, 0x0DBB, 0x01 },
    { 0x0DBD, 0x0DBD, 0x01 }, { 0x0DC0, 0x0DC6, 0x01 }, { 0x0DCA, 0x0DCA, 0x02 }, { 0x0DCF, 0x0DD1, 0x14 }, { 0x0DD2, 0x0DD3, 0x24 },
    { 0x0DD4, 0x0DD4, 0x34 }, { 0x0DD6, 0x0DD6, 0x34 }, { 0x0DD8, 0x0DD8, 0x14 }, { 0x0DD9, 0x0DD9, 0x04 }, { 0x0DDA, 0x0DDA, 0x0C },
    { 0x0DDB, 0x0DDB, 0x04 }, { 0x0DDC, 0x0DDE, 0x0C }, { 0x0DDF, 0x0DDF, 0x14 }, { 0x0DF2, 0x0DF3, 0x14 }, { 0x1780, 0x1782, 0x41 },
    { 0x1783, 0x1783, 0x81 }, { 0x1784, 0x1787, 0x41 }, { 0x1788, 0x1788, 0x81 }, { 0x1789, 0x178C, 0x41 }, { 0x178D, 0x178D, 0x81 },
    { 0x178E, 0x1793, 0x41 }, { 0x1794, 0x1794, 0x81 }, { 0x1795, 0x1798, 0x41 }, { 0x1799, 0x1799, 0x81 }, { 0x179A, 0x179A, 0xC1 },
    { 0x179B, 0x179D, 0x41 }, { 0x179E, 0x179F, 0x81 }, { 0x17A0, 0x17B3, 0x41 }, { 0x17B4, 0x17B5, 0x01 }, { 0x17B6, 0x17B6, 0x14 },
    { 0x17B7, 0x17BA, 0x24 }, { 0x17BB, 0x17BD, 0x34 }, { 0x17BE, 0x17BE, 0x24 }, { 0x17BF, 0x17C0, 0x14 }, { 0x17C1, 0x17C3, 0x04 },
    { 0x17C4, 0x17C5, 0x14 }, { 0x17C6, 0x17C6, 0x24 }, { 0x17C7, 0x17C8, 0x14 }, { 0x17C9, 0x17CA, 0x65 }, { 0x17CB, 0x17D1, 0x26 },
    { 0x17D2, 0x17D2, 0x02 }, { 0x17D3, 0x17D3, 0x26 },
};

// Two-part and three-part vowels, decomposed before the syllables are analysed.
struct SplitVowel {
    uint16_t vowel;
    uint16_t parts[3];
    // Number of parts in use; the remaining elements of parts are zero and are not passed on.
    int32_t count;
};

// Every code whose category has bit 3 set has a row here; a flagged code without one would go
// through undivided. No part is itself flagged, so one pass is enough. Parts are listed in the
// order they are stored in the buffer.
constexpr SplitVowel kSplitVowels[] = {
    { 0x09CB, { 0x09C7, 0x09BE }, 2 },
    { 0x09CC, { 0x09C7, 0x09D7 }, 2 },
    { 0x0B48, { 0x0B47, 0x0B56 }, 2 },
    { 0x0B4B, { 0x0B47, 0x0B3E }, 2 },
    { 0x0B4C, { 0x0B47, 0x0B57 }, 2 },
    { 0x0BCA, { 0x0BC6, 0x0BBE }, 2 },
    { 0x0BCB, { 0x0BC7, 0x0BBE }, 2 },
    { 0x0BCC, { 0x0BC6, 0x0BD7 }, 2 },
    { 0x0C48, { 0x0C46, 0x0C56 }, 2 },
    { 0x0CC0, { 0x0CBF, 0x0CD5 }, 2 },
    { 0x0CC7, { 0x0CC6, 0x0CD5 }, 2 },
    { 0x0CC8, { 0x0CC6, 0x0CD6 }, 2 },
    { 0x0CCA, { 0x0CC6, 0x0CC2 }, 2 },
    { 0x0CCB, { 0x0CC6, 0x0CC2, 0x0CD5 }, 3 },
    { 0x0D4A, { 0x0D46, 0x0D3E }, 2 },
    { 0x0D4B, { 0x0D47, 0x0D3E }, 2 },
    { 0x0D4C, { 0x0D46, 0x0D57 }, 2 },
    { 0x0DDA, { 0x0DD9, 0x0DCA }, 2 },
    { 0x0DDC, { 0x0DD9, 0x0DCF }, 2 },
    { 0x0DDD, { 0x0DD9, 0x0DCF, 0x0DCA }, 3 },
    { 0x0DDE, { 0x0DD9, 0x0DDF }, 2 },
};

constexpr uint32_t kZeroWidthNonJoiner = 0x200C;
constexpr uint32_t kZeroWidthJoiner = 0x200D;

// Reads the record as a character, which is meaningful only until substitution puts glyph ids in
// its place. Groups and graphics give 0, whose category is TypeOther, so they end a consonant
// part.
uint32_t codeAt(const GlyphBuffer* buffer, int32_t i)
{
    return buffer->isText(i) ? uint32_t(buffer->glyph(i)) : 0;
}

uint32_t indicCategory(uint32_t codePoint)
{
    // Space, no-break space and the dotted circle count as plain consonants, so that a mark
    // standing alone still has a base to attach to.
    if (codePoint == 0x20 || codePoint == 0xA0 || codePoint == 0x25CC)
        return 1;
    const CategoryRange* end = kCategories + sizeof(kCategories) / sizeof(kCategories[0]);
    // Finds the first entry that starts after the code point, so the candidate is the entry before
    // it. For 0x09A9 that is 0x0995-0x09A8; the code lies past its last value and falls in a gap,
    // giving category 0.
    const CategoryRange* range = std::upper_bound(kCategories, end, codePoint,
        [](uint32_t value, const CategoryRange& entry) { return value < entry.first; });
    if (range == kCategories || codePoint > range[-1].last)
        return 0;
    return range[-1].category;
}

// Replaces each split vowel of [first, end) by its parts; returns the new end.
int32_t decomposeSplitVowels(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end && !buffer->status(); ++i) {
        uint32_t c = codeAt(buffer, i);
        if (!(indicCategory(c) & 0x08))
            continue;
        for (const SplitVowel& split : kSplitVowels) {
            if (split.vowel != c)
                continue;
            int32_t parts[3] = { split.parts[0], split.parts[1], split.parts[2] };
            int32_t before = buffer->count();
            buffer->replaceGlyph(i, parts, split.count);
            int32_t added = buffer->count() - before;
            // The range grows by the records added, and the index skips the new parts. A
            // three-part vowel at index 5 gives added = 2, so the loop goes on at 8. If the
            // replacement fails without adding anything, the status check ends the loop.
            end += added;
            i += added;
            break;
        }
    }
    return end;
}

// These three take apart a category byte or a shaping class, which share one layout. For example
// 0x71 is type 1 (consonant), position 3 and form 1 (below-base), with the reph bit 0x10 set.
uint32_t typeOf(uint32_t category) { return category & 7; }
uint32_t positionOf(uint32_t category) { return (category >> 4) & 3; }
uint32_t formOf(uint32_t category) { return (category >> 6) & 3; }
// True for records that kept the full category of a reph-forming RA. The analysis gives that value
// to both the RA and its virama, and clears bit 0x10 for an RA used as a below, post or pre-base
// form, so the two uses stay apart.
bool isRephCandidate(uint32_t shapingClass) { return typeOf(shapingClass) == TypeConsonant && (shapingClass & 0x10) && shapingClass != 1; }

// The join level sits in the low bits of the cluster entry and limits which features may tie this
// glyph to the ones before it. Level 3, the value in kNewClusterWord1, allows conjuncts; 1, left
// by a zero width joiner, still allows half forms; 0 forbids both.
uint32_t levelAt(const GlyphBuffer* buffer, int32_t i)
{
    return buffer->cluster(i).word1 & ClusterLigatureMask;
}

void setLevel(GlyphBuffer* buffer, int32_t i, uint32_t level)
{
    ClusterEntry& entry = buffer->cluster(i);
    // The other bits of this word hold break, kerning and line end data and must be kept.
    entry.word1 = (entry.word1 & ~ClusterLigatureMask) | (level & ClusterLigatureMask);
}

// Deletes a joiner at i when there is one, setting the level of what follows it; returns
// whether it did.
bool takeJoiner(GlyphBuffer* buffer, int32_t i, int32_t& end, int32_t& clusterEnd, uint32_t afterZwj, uint32_t afterZwnj)
{
    if (i >= clusterEnd)
        return false;
    uint32_t c = codeAt(buffer, i);
    if (c != kZeroWidthJoiner && c != kZeroWidthNonJoiner)
        return false;
    // After the deletion index i names the record that followed the joiner, and that record
    // receives the level. Both range ends shrink by one, which is why they are passed by
    // reference.
    buffer->deleteGlyph(i);
    --end;
    --clusterEnd;
    setLevel(buffer, i, c == kZeroWidthJoiner ? afterZwj : afterZwnj);
    return true;
}

// The syllable analysis of one grapheme cluster [i, clusterEnd).
void analyseCluster(GlyphBuffer* buffer, int32_t i, int32_t& clusterEnd, int32_t& end)
{
    // Walks the consonant part first: consonants or independent vowels, each with an optional
    // nukta and virama. For KA, virama, zero width joiner, SSA the joiner goes, the virama gets
    // level 1 and SSA level 0. A half form of KA is then possible, but the KA-virama-SSA conjunct
    // is not.
    int32_t p = i;
    int32_t shifter = -1;
    while (p < clusterEnd) {
        uint32_t category = indicCategory(codeAt(buffer, p));
        uint32_t type = typeOf(category);
        if (type == TypeOther || type == TypeMatra || type == TypeModifier)
            break;
        // Whatever stands in the consonant position gets class 1, even a stray virama or nukta.
        // Within the consonant part, class 2 therefore means a virama that follows a letter, which
        // the reph and form tests below rely on.
        setShapingClass(buffer, p, 1);
        ++p;
        if (!takeJoiner(buffer, p, end, clusterEnd, 1, 0) && p < clusterEnd)
            setLevel(buffer, p, 3);
        if (p < clusterEnd && typeOf(indicCategory(codeAt(buffer, p))) == TypeNukta) {
            uint32_t nukta = indicCategory(codeAt(buffer, p));
            setShapingClass(buffer, p, nukta);
            setLevel(buffer, p, 3);
            // A Khmer register shifter is a nukta with bit 6.
            if (nukta & 0x40)
                shifter = p;
            ++p;
        }
        if (p < clusterEnd && typeOf(indicCategory(codeAt(buffer, p))) == TypeVirama) {
            int32_t virama = p;
            setShapingClass(buffer, virama, 2);
            ++p;
            if (p < clusterEnd && (codeAt(buffer, p) == kZeroWidthJoiner || codeAt(buffer, p) == kZeroWidthNonJoiner)) {
                // Read the joiner before it is taken: the virama's level must reflect which joiner
                // it was, while the consonant after it gets level 0 for either one.
                setLevel(buffer, virama, codeAt(buffer, p) == kZeroWidthJoiner ? 1 : 0);
                takeJoiner(buffer, p, end, clusterEnd, 0, 0);
            } else if (p < clusterEnd) {
                setLevel(buffer, p, 3);
            }
        }
    }
    // The level reset that follows keeps the half form feature off a final virama. It acts on
    // level 3 only, so a virama whose joiner asked for a half form keeps its level 1.
    int32_t consonantEnd = p;
    // A virama that ends the consonant part joins nothing after it.
    if (consonantEnd > i && shapingClass(buffer, consonantEnd - 1) == 2 && levelAt(buffer, consonantEnd - 1) == 3)
        setLevel(buffer, consonantEnd - 1, 0);
    // Reph: a reph-forming RA and a virama at the front of a longer consonant part.
    uint32_t first = indicCategory(codeAt(buffer, i));
    // The length test demands a consonant after RA and virama; without one there is nothing for
    // the reph to sit on. A joiner after the virama has lowered its level below 3 and so keeps the
    // RA from becoming a reph.
    if (consonantEnd - i > 2 && typeOf(first) == TypeConsonant && (first & 0x10) && shapingClass(buffer, i + 1) == 2
        && levelAt(buffer, i + 1) == 3) {
        setShapingClass(buffer, i, first);
        setShapingClass(buffer, i + 1, first);
    }
    // Below, post and pre-base forms, from the end backward.
    for (int32_t q = consonantEnd - 1; q - 1 > i; q -= 2) {
        uint32_t category = indicCategory(codeAt(buffer, q));
        if (typeOf(category) != TypeConsonant || !formOf(category) || shapingClass(buffer, q - 1) != 2 || levelAt(buffer, q) != 3)
            break;
        // Consonant and preceding virama share one class so that filters and sorting treat them as
        // a unit. In Devanagari KA, virama, RA the last two become 0x61, which is 0x71 without the
        // reph bit. The loop stops before taking the first letter, and a virama already claimed by
        // a reph no longer has class 2, so the reph step has to come first.
        setShapingClass(buffer, q, category & ~0x10u);
        setShapingClass(buffer, q - 1, category & ~0x10u);
    }
    // A register shifter goes to the end of the consonant part; before an above-base vowel it
    // takes the place of a below-base nukta.
    if (shifter >= 0) {
        if (shifter < consonantEnd - 1) {
            // The destination is counted before the removal. With the shifter at 1 and
            // consonantEnd at 4, the records at 2 and 3 slide down and the shifter lands at 3.
            buffer->moveGlyphs(shifter, shifter + 1, consonantEnd);
            shifter = consonantEnd - 1;
        }
        uint32_t next = consonantEnd < clusterEnd ? indicCategory(codeAt(buffer, consonantEnd)) : 0;
        // Class 0x65 would sort with the below-base forms; 0x35 sorts in the base slot and stays
        // beside its consonant. The below-base feature accepts either class.
        if (typeOf(next) == TypeMatra && positionOf(next) == PositionAbove)
            setShapingClass(buffer, shifter, 0x35);
    }
    // Matras and modifiers keep their category as shaping class, which gives the sort their
    // position. Joiners between them are removed too and leave their mark on the level of the next
    // record.
    for (int32_t q = consonantEnd; q < clusterEnd;) {
        setShapingClass(buffer, q, indicCategory(codeAt(buffer, q)));
        ++q;
        takeJoiner(buffer, q, end, clusterEnd, 1, 0);
    }
}

} // namespace

// Prepares a run for indicShape and returns its new end. Vowels must be split before the analysis,
// because the parts of one vowel can belong on different sides of the base and each needs a class
// of its own.
int32_t indicSyllables(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    // Controls become spaces and ignorables are absorbed as in the default preparation.
    end = defaultClusterPrep(buffer, first, end, 1, 0);
    end = decomposeSplitVowels(buffer, first, end);
    int32_t i = first;
    while (i < end && !buffer->status()) {
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        if (buffer->isText(i))
            analyseCluster(buffer, i, clusterEnd, end);
        // The analysis may have pulled clusterEnd back by deleting joiners; stepping at least one
        // record keeps the loop moving.
        i = std::max(clusterEnd, i + 1);
    }
    return end;
}

namespace {

// Conditions a matched glyph sequence must meet before a feature may act on it, built from shaping
// class, join level or word start.
enum class IndicFilter : uint8_t { None, Akhand, Reph, Level3, PreForm, BelowForm, BelowFormOldTag, AboveMatra, PostForm, NonZeroLevel, WordStart };

struct IndicFilterObject {
    // Must remain the first member: filterIndic receives a pointer to it and casts back to the
    // whole object.
    LookupFilter base;
    IndicFilter kind;
};

// Every matched glyph has to pass, and one failure rejects the match. Level tests skip the first
// glyph, since a level describes the join to what comes before and the first glyph's join lies
// outside the match.
bool accepts(GlyphBuffer* buffer, const int32_t* positions, int32_t count, IndicFilter kind)
{
    for (int32_t k = 0; k < count; ++k) {
        int32_t i = positions[k];
        uint32_t value = shapingClass(buffer, i);
        bool later = k > 0;
        switch (kind) {
        case IndicFilter::None:
            break;
        case IndicFilter::Akhand:
            if (!(typeOf(value) == TypeConsonant || typeOf(value) == TypeVirama) || (later && levelAt(buffer, i) != 3))
                return false;
            break;
        case IndicFilter::Reph:
            if (!isRephCandidate(value))
                return false;
            break;
        case IndicFilter::Level3:
            if (later && levelAt(buffer, i) != 3)
                return false;
            break;
        case IndicFilter::PreForm:
            if (formOf(value) != 3)
                return false;
            break;
        case IndicFilter::BelowForm:
            // Class 0x35, an ordinary nukta or a register shifter before an above-base vowel, has
            // no form bits and is let in by name.
            if (formOf(value) != 1 && value != 0x35)
                return false;
            break;
        case IndicFilter::BelowFormOldTag:
            if (later && levelAt(buffer, i) != 3)
                return false;
            break;
        case IndicFilter::AboveMatra:
            if (typeOf(value) != TypeMatra || positionOf(value) != PositionAbove)
                return false;
            break;
        case IndicFilter::PostForm:
            if (formOf(value) != 2 && !(typeOf(value) == TypeMatra && positionOf(value) == PositionPost))
                return false;
            break;
        case IndicFilter::NonZeroLevel:
            if (later && !levelAt(buffer, i))
                return false;
            break;
        case IndicFilter::WordStart:
            if (!(buffer->cluster(i).word0 & ClusterWordStart))
                return false;
            break;
        }
    }
    return true;
}

int32_t filterIndic(LookupFilter* self, GlyphBuffer* buffer, const int32_t* positions, int32_t count, const uint32_t*, int32_t)
{
    return accepts(buffer, positions, count, reinterpret_cast<IndicFilterObject*>(self)->kind) ? 1 : 0;
}

int32_t applyOne(SfntFont* font, GlyphBuffer* buffer, uint32_t script, uint32_t language, uint32_t tag, IndicFilter kind, int32_t first, int32_t end)
{
    // The filter lives on the stack and only has to last for this call. One call handles one
    // feature, because the filter differs from feature to feature.
    IndicFilterObject filter { { filterIndic }, kind };
    return sfntApplyFeatures(font, TagGSUB, script, language, &tag, 1, buffer, first, buffer->count(), first, end, &filter.base);
}

struct IndicStep {
    uint32_t tag;
    IndicFilter filter;
};

// Runs features one at a time, each with its filter, stopping at a buffer error.
int32_t applySteps(SfntFont* font, GlyphBuffer* buffer, uint32_t script, uint32_t language, const IndicStep* steps, size_t count,
    int32_t first, int32_t end)
{
    for (size_t k = 0; k < count && !buffer->status(); ++k)
        end = applyOne(font, buffer, script, language, steps[k].tag, steps[k].filter, first, end);
    return end;
}

// Maps a newer Indic script tag to the one older fonts use, such as dev2 to deva. A tag without a
// pair comes back unchanged.
uint32_t oldScriptTag(uint32_t tag)
{
    struct Pair {
        uint32_t next;
        uint32_t old;
    };
    static constexpr Pair pairs[] = {
        { makeTag('d', 'e', 'v', '2'), makeTag('d', 'e', 'v', 'a') }, { makeTag('b', 'n', 'g', '2'), makeTag('b', 'e', 'n', 'g') },
        { makeTag('g', 'j', 'r', '2'), makeTag('g', 'u', 'j', 'r') }, { makeTag('g', 'u', 'r', '2'), makeTag('g', 'u', 'r', 'u') },
        { makeTag('k', 'n', 'd', '2'), makeTag('k', 'n', 'd', 'a') }, { makeTag('m', 'l', 'm', '2'), makeTag('m', 'l', 'y', 'm') },
        { makeTag('o', 'r', 'y', '2'), makeTag('o', 'r', 'y', 'a') }, { makeTag('t', 'e', 'l', '2'), makeTag('t', 'e', 'l', 'u') },
        { makeTag('t', 'm', 'l', '2'), makeTag('t', 'a', 'm', 'l') },
    };
    for (const Pair& pair : pairs) {
        if (pair.next == tag)
            return pair.old;
    }
    return tag;
}

// The order groups of the reordering, lowest first.
enum Slot : int {
    SlotPreForm, SlotPreMatra, SlotBase, SlotBaseMatraAbove, SlotBaseMatraBelow, SlotBaseMatraPost, SlotBelowForm, SlotBelowMatra,
    SlotBelowModifier, SlotAboveMatra, SlotReph, SlotPostForm, SlotPostMatra, SlotRephAfterPost, SlotAboveModifier, SlotPostModifier,
};

// Turns a shaping class into its sort group. A virama, an ordinary nukta and a plain consonant all
// fall through to SlotBase, where they keep their relative order. Matras with bit 6 set, such as
// 0x64, get the slots directly after the base, ahead of below-base forms.
int slotOf(uint32_t value, bool afterBase)
{
    uint32_t type = typeOf(value);
    uint32_t position = positionOf(value);
    if (type == TypeMatra) {
        if (value & 0x40)
            return position == PositionAbove ? SlotBaseMatraAbove : position == PositionBelow ? SlotBaseMatraBelow : SlotBaseMatraPost;
        switch (position) {
        case PositionPre:
            return SlotPreMatra;
        case PositionAbove:
            return SlotAboveMatra;
        case PositionBelow:
            return SlotBelowMatra;
        default:
            return SlotPostMatra;
        }
    }
    if (type == TypeModifier)
        return position == PositionBelow ? SlotBelowModifier : position == PositionAbove ? SlotAboveModifier : SlotPostModifier;
    if (formOf(value) == 3)
        return SlotPreForm;
    if (formOf(value) == 1 || (afterBase && value == 0x35))
        return SlotBelowForm;
    if (formOf(value) == 2)
        return SlotPostForm;
    return SlotBase;
}

// Sorts the records of one cluster into visual order. It runs after the basic features, so a
// virama still in the base part is one that no ligature absorbed, and the consonants before it
// stand apart from the rest.
void reorderCluster(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    int32_t count = end - first;
    // The work arrays hold 64 entries; a longer cluster keeps its logical order.
    if (count < 2 || count > 64)
        return;
    int slots[64];
    bool rephAtFront = isRephCandidate(shapingClass(buffer, first));
    int32_t rephLength = 0;
    // The reph is two records when RA and virama are still separate, and one when they have been
    // merged. Both cases move as a unit.
    if (rephAtFront)
        rephLength = (first + 1 < end && isRephCandidate(shapingClass(buffer, first + 1))) ? 2 : 1;
    bool baseHasVirama = false;
    int32_t lastVirama = -1;
    for (int32_t k = rephLength; k < count; ++k) {
        uint32_t value = shapingClass(buffer, first + k);
        slots[k] = slotOf(value, false);
        if (slots[k] == SlotBase && typeOf(value) == TypeVirama) {
            baseHasVirama = true;
            lastVirama = k;
        }
    }
    for (int32_t k = 0; k < rephLength; ++k) {
        // A reph moves behind the above-base matras (and the post-base forms for an RA whose
        // position bits say so) when the base part holds no virama; otherwise it stays.
        uint32_t value = shapingClass(buffer, first + k);
        // SlotPreForm - 1 is below every slot, so the reph stays in front. Otherwise the RA's
        // position bits decide: 0x71 has position 3 and goes behind the post-base matras, 0x51 has
        // position 1 and goes before the post-base forms.
        slots[k] = baseHasVirama ? SlotPreForm - 1 : (positionOf(value) == 3 ? SlotRephAfterPost : SlotReph);
    }
    // A pre-base matra or form goes right after the last virama of the base part when there is one.
    int32_t order[64];
    for (int32_t k = 0; k < count; ++k)
        order[k] = k;
    // Base records get even keys, leaving odd ones free for insertion. For KA, virama, SSA and a
    // pre-base matra the keys are 2048, 2050, 2052 and 2051, so the matra lands between virama and
    // SSA. If the conjunct formed, no virama is left and the matra's key 1024 puts it first. With
    // at most 64 records base keys stay below the next slot.
    auto key = [&](int32_t k) {
        int slot = slots[k];
        if ((slot == SlotPreMatra || slot == SlotPreForm) && lastVirama >= 0)
            return SlotBase * 1024 + lastVirama * 2 + 1;
        if (slot == SlotBase)
            return SlotBase * 1024 + k * 2;
        return slot * 1024;
    };
    // Stable insertion sort by key.
    for (int32_t a = 1; a < count; ++a) {
        int32_t value = order[a];
        int32_t b = a;
        // The strict comparison leaves equal keys in their original order, which keeps a virama
        // and its consonant, or several marks of one slot, in sequence.
        for (; b > 0 && key(order[b - 1]) > key(value); --b)
            order[b] = order[b - 1];
        order[b] = value;
    }
    // Only records are permuted, each copied back exactly once, so the pointers they hold keep a
    // single owner. Cluster entries stay where they are: start bits, word bits and levels belong
    // to the position, not to the glyph that moves there.
    GlyphRecord records[64];
    for (int32_t k = 0; k < count; ++k)
        records[k] = buffer->record(first + order[k]);
    for (int32_t k = 0; k < count; ++k)
        buffer->record(first + k) = records[k];
}

} // namespace

// Khmer entry to the syllable pass. These vowels lack the split bit in the category table, because
// the second part is the vowel's own code rather than a different character.
int32_t khmerSplitVowels(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end && !buffer->status(); ++i) {
        uint32_t c = codeAt(buffer, i);
        if (c != 0x17BE && c != 0x17BF && c != 0x17C0 && c != 0x17C4 && c != 0x17C5)
            continue;
        // The vowel's pre-base part E comes first.
        const int32_t parts[2] = { 0x17C1, int32_t(c) };
        int32_t before = buffer->count();
        buffer->replaceGlyph(i, parts, 2);
        int32_t added = buffer->count() - before;
        end += added;
        // Steps over the original vowel, now the second part; otherwise it would be split again
        // without end.
        i += added;
    }
    return indicSyllables(buffer, first, end);
}

// Second pass, for a run that already has shaping classes. Font, script and language are taken
// from the first record and used for the whole range. Without a font or a substitution table the
// clusters are still reordered.
int32_t indicShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution)
{
    SfntFont* font = buffer->font(first);
    uint32_t script = scriptTagForCode(buffer->scriptCode(first));
    const auto* locale = static_cast<const LanguageEntry*>(buffer->record(first).payload);
    uint32_t language = languageOpenTypeTag(locale);
    EngineStatus status = 0;
    bool oldTag = false;
    // The older tag is tried only when the font substitutes glyphs but does not list the script
    // under its newer tag.
    if (font && sfntHasGsub(font) && !sfntHasScript(&status, font, true, script)) {
        script = oldScriptTag(script);
        oldTag = true;
        // The old specifications keep the consonant before the virama in below, post and pre-base forms.
        for (int32_t i = first; i + 1 < end; ++i) {
            uint32_t value = shapingClass(buffer, i);
            if (formOf(value) && !isRephCandidate(value) && shapingClass(buffer, i + 1) == value && typeOf(indicCategory(codeAt(buffer, i))) == TypeVirama) {
                // For Bengali KA, virama, RA the classes are 1, 0x41, 0x41, and the swap gives KA,
                // RA, virama. It has to happen before any feature runs, while the virama can still
                // be recognised by its character code. Levels stay with their positions.
                std::swap(buffer->record(i), buffer->record(i + 1));
                ++i;
            }
        }
    }
    if (font && sfntHasGsub(font)) {
        // Order matters. The half form filter looks at levels and not at classes, so reph,
        // below-base and post-base features must claim their viramas before it. The conjunct
        // feature comes last and works on what is left.
        const IndicStep basic[] = {
            { makeTag('c', 'c', 'm', 'p'), IndicFilter::None }, { makeTag('l', 'o', 'c', 'l'), IndicFilter::None },
            { makeTag('n', 'u', 'k', 't'), IndicFilter::None }, { makeTag('a', 'k', 'h', 'n'), IndicFilter::Akhand },
            { makeTag('r', 'p', 'h', 'f'), IndicFilter::Reph }, { makeTag('r', 'k', 'r', 'f'), IndicFilter::Level3 },
            { makeTag('p', 'r', 'e', 'f'), IndicFilter::PreForm },
            { makeTag('b', 'l', 'w', 'f'), oldTag ? IndicFilter::BelowFormOldTag : IndicFilter::BelowForm },
            { makeTag('a', 'b', 'v', 'f'), IndicFilter::AboveMatra }, { makeTag('p', 's', 't', 'f'), IndicFilter::PostForm },
            { makeTag('h', 'a', 'l', 'f'), IndicFilter::NonZeroLevel }, { makeTag('v', 'a', 't', 'u'), IndicFilter::None },
            { makeTag('c', 'j', 'c', 't'), IndicFilter::Level3 },
        };
        end = applySteps(font, buffer, script, language, basic, sizeof(basic) / sizeof(basic[0]), first, end);
        if (buffer->status())
            return end;
    }
    // Reordering sits between the two feature groups: it needs to know which viramas the basic
    // features consumed, and the presentation features match glyphs in visual order.
    for (int32_t i = first; i < end;) {
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        reorderCluster(buffer, i, clusterEnd);
        i = clusterEnd;
    }
    if (font && sfntHasGsub(font)) {
        // The word start bit stays at the cluster's first position, so after the sort it is a
        // pre-base matra moved there that the initial form feature sees. The last feature is
        // unfiltered because a final virama has level 0 and would fail a level test.
        const IndicStep presentation[] = {
            { makeTag('i', 'n', 'i', 't'), IndicFilter::WordStart }, { makeTag('p', 'r', 'e', 's'), IndicFilter::Level3 },
            { makeTag('c', 'l', 'i', 'g'), IndicFilter::Level3 }, { makeTag('a', 'b', 'v', 's'), IndicFilter::NonZeroLevel },
            { makeTag('b', 'l', 'w', 's'), IndicFilter::NonZeroLevel }, { makeTag('p', 's', 't', 's'), IndicFilter::NonZeroLevel },
            { makeTag('h', 'a', 'l', 'n'), IndicFilter::None },
        };
        end = applySteps(font, buffer, script, language, presentation, sizeof(presentation) / sizeof(presentation[0]), first, end);
        if (buffer->status())
            return end;
    }
    // The tags and the filter records are parallel arrays; adding a feature means extending both
    // and raising the count of 3 in the provider and in the final call. Being static, they can be
    // used in the lambda without a capture.
    static constexpr uint32_t gposTags[] = { makeTag('a', 'b', 'v', 'm'), makeTag('b', 'l', 'w', 'm'), makeTag('d', 'i', 's', 't') };
    static constexpr FeatureFilterRecord unfiltered[] = { { FeatureFilterKind::None, 0, 0, 0 }, { FeatureFilterKind::None, 0, 0, 0 },
        { FeatureFilterKind::None, 0, 0, 0 } };
    ShaperFeatureProvider gpos = [](const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room) -> uint32_t {
        uint32_t n = std::min<uint32_t>(room, 3);
        selectFeatures(attributes, tags, n, records, n, gposTags, unfiltered, n);
        return n;
    };
    // The positioning features use the script tag the substitutions ran with (the old one after a fallback).
    return applyOpenTypeFeatures(buffer, first, end, resolution, script, nullptr, 0, gpos, 3);
}

} // namespace fontengine
