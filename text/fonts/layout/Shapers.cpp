/*
 * Pairs a prepare step with a shape step for each shaper. Prepare steps run on characters: they
 * split, reorder, merge or replace them and may store a shaping class. Shape steps run after glyph
 * mapping, when the characters are gone, and rely on those classes, as the Arabic forms and the
 * Thai mark variants do. Most shape steps here end in applyOpenTypeFeatures with a script tag and
 * feature providers. Functions that can change the number of records return the new end.
 */
#include "text/fonts/layout/Shapers.h"

#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

constexpr uint32_t kZwnj = 0x200C;
constexpr uint32_t kZwj = 0x200D;

// Tab is included. Other characters below 0x20 are not, and defaultClusterPrep treats those like
// ignorable characters.
bool isLineSeparator(uint32_t codePoint)
{
    return codePoint == 0x09 || codePoint == 0x0A || codePoint == 0x0D || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029;
}

void setLigatureLevel(GlyphBuffer* buffer, int32_t i, uint32_t level)
{
    // word1 also holds the attachment and break fields, so only the level bits are replaced.
    ClusterEntry& entry = buffer->cluster(i);
    entry.word1 = (entry.word1 & ~ClusterLigatureMask) | (level & ClusterLigatureMask);
}

uint32_t breakValue(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->cluster(i).word1 & ClusterBreakMask) >> ClusterBreakShift;
}

// The first record speaks for the whole range, because shaping runs hold a single script.
uint32_t runScriptTag(const GlyphBuffer* buffer, int32_t first)
{
    return scriptTagForCode(buffer->scriptCode(first));
}

// Replaces record i by the code points of a decomposition; returns how many records it became.
int32_t decompose(GlyphBuffer* buffer, int32_t i, std::initializer_list<uint32_t> parts)
{
    // Room for three code points, so a longer list must not be passed.
    int32_t glyphs[3];
    int32_t n = 0;
    for (uint32_t part : parts)
        glyphs[n++] = int32_t(part);
    int32_t before = buffer->count();
    buffer->replaceGlyph(i, glyphs, n);
    // Measured from the buffer instead of the list: two parts give 2, and if the replacement did
    // not grow the buffer the result is 1, which keeps the caller's indices right.
    return 1 + buffer->count() - before;
}

int32_t defaultPrepare(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    return defaultClusterPrep(buffer, first, end, 15, 0);
}

int32_t shapeWithFeatures(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution,
    ShaperFeatureProvider gsub, uint32_t gsubCount, ShaperFeatureProvider gpos, uint32_t gposCount)
{
    return applyOpenTypeFeatures(buffer, first, end, resolution, runScriptTag(buffer, first), gsub, gsubCount, gpos, gposCount);
}

int32_t defaultShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution)
{
    return shapeWithFeatures(buffer, first, end, resolution, nullptr, 0, nullptr, 0);
}

using Kind = FeatureFilterKind;

// Fills the two parallel arrays with at most room entries and returns how many were offered. With
// room for 4, the seven Arabic features would shrink to the first four.
uint32_t provideFeatures(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room,
    const uint32_t* ownTags, const FeatureFilterRecord* ownRecords, uint32_t count)
{
    uint32_t n = std::min(room, count);
    selectFeatures(attributes, tags, n, records, n, ownTags, ownRecords, n);
    return n;
}

constexpr uint32_t kArabicGsubTags[] = { makeTag('i', 'n', 'i', 't'), makeTag('m', 'e', 'd', 'i'), makeTag('f', 'i', 'n', 'a'),
    makeTag('i', 's', 'o', 'l'), makeTag('c', 'a', 'l', 't'), makeTag('c', 's', 'w', 'h'), makeTag('m', 's', 'e', 't') };
// Entries match kArabicGsubTags by position: the first four features are tied to the joining form
// that arabicJoining stored, the last three apply without a filter. A new tag needs a record here
// and a higher count in arabicGsub and arabicShape.
constexpr FeatureFilterRecord kArabicGsubRecords[] = { { Kind::ShapingClass, ArabicInitial, 0, 0 },
    { Kind::ShapingClass, ArabicMedial, 0, 0 }, { Kind::ShapingClass, ArabicFinal, 0, 0 },
    { Kind::ShapingClass, ArabicIsolated, 0, 0 }, { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 } };
constexpr uint32_t kArabicGposTags[] = { makeTag('c', 'u', 'r', 's') };
constexpr FeatureFilterRecord kArabicGposRecords[] = { { Kind::None, 0, 0, 0 } };

uint32_t arabicGsub(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room)
{
    return provideFeatures(attributes, tags, records, room, kArabicGsubTags, kArabicGsubRecords, 7);
}

uint32_t arabicGpos(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room)
{
    return provideFeatures(attributes, tags, records, room, kArabicGposTags, kArabicGposRecords, 1);
}

int32_t arabicPrepare(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    // Joining comes first, while zero-width joiners are still there to influence the forms;
    // defaultClusterPrep merges them away or turns them into spaces. markZeroAdvance must also
    // precede it, since it would clear the zero-advance flags set there.
    arabicJoining(buffer, first, end);
    markZeroAdvance(buffer, first, end);
    return defaultClusterPrep(buffer, first, end, 0, 0);
}

int32_t arabicShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution)
{
    return shapeWithFeatures(buffer, first, end, resolution, arabicGsub, 7, arabicGpos, 1);
}

int32_t hebrewPrepare(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    // Comes first because it resets the zero-advance flag on records that are not marks, including
    // those flagged by the step below.
    markZeroAdvance(buffer, first, end);
    return defaultClusterPrep(buffer, first, end, 15, 0);
}

int32_t thaiShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution)
{
    SfntFont* font = buffer->font(first);
    // A font with a GSUB table is left to its own substitutions. For others the variants are
    // chosen by hand, before default shaping, so that this works with the final glyphs.
    if (font && !sfntHasGsub(font))
        thaiMarkVariants(buffer, first, end);
    return defaultShape(buffer, first, end, resolution);
}

constexpr uint32_t kTibetanGsubTags[] = { makeTag('a', 'b', 'v', 's'), makeTag('b', 'l', 'w', 's') };
constexpr uint32_t kTibetanGposTags[] = { makeTag('a', 'b', 'v', 'm'), makeTag('b', 'l', 'w', 'm') };
constexpr FeatureFilterRecord kUnfiltered[] = { { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 } };

uint32_t tibetanGsub(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room)
{
    return provideFeatures(attributes, tags, records, room, kTibetanGsubTags, kUnfiltered, 2);
}

uint32_t tibetanGpos(const RunAttributes& attributes, uint32_t* tags, FeatureFilterRecord* records, uint32_t room)
{
    return provideFeatures(attributes, tags, records, room, kTibetanGposTags, kUnfiltered, 2);
}

int32_t tibetanShape(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 resolution)
{
    return shapeWithFeatures(buffer, first, end, resolution, tibetanGsub, 2, tibetanGpos, 2);
}

// Indexed by ShaperIndex, so the rows must keep the order of that enum. Khmer has a preparation of
// its own but shares the Indic shape step.
constexpr ShaperEntry kShapers[] = {
    { defaultPrepare, defaultShape },
    { arabicPrepare, arabicShape },
    { hebrewPrepare, defaultShape },
    { indicSyllables, indicShape },
    { khmerSplitVowels, indicShape },
    { thaiDecompose, thaiShape },
    { tibetanPrepare, tibetanShape },
};

} // namespace

const ShaperEntry& shaperEntry(ShaperIndex index)
{
    // An index past the table gets the default shaper.
    return kShapers[index < sizeof(kShapers) / sizeof(kShapers[0]) ? index : 0];
}

// Replaces separators, mirrors characters at odd levels and removes ignorable ones. The two levels
// are the ligature levels given to the record that follows a ZWJ or ZWNJ.
int32_t defaultClusterPrep(GlyphBuffer* buffer, int32_t first, int32_t end, uint32_t levelAfterZwj, uint32_t levelAfterZwnj)
{
    int32_t i = first;
    while (i < end && !buffer->status()) {
        if (!buffer->isText(i)) {
            ++i;
            continue;
        }
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        int32_t separator = -1;
        for (int32_t r = i; r < clusterEnd && separator < 0; ++r) {
            if (isLineSeparator(uint32_t(buffer->glyph(r))))
                separator = r;
        }
        if (separator >= 0) {
            // A line or paragraph separator shows as one space; the rest of its cluster vanishes.
            for (int32_t r = separator; r < clusterEnd; ++r) {
                // CR and LF in one cluster become two spaces, the second without an advance. No
                // record is removed, so the indices stay valid.
                buffer->setGlyph(r, 0x20);
                if (r > separator)
                    buffer->record(r).flags |= FlagZeroAdvance;
            }
            i = clusterEnd;
            continue;
        }
        for (int32_t r = i; r < clusterEnd;) {
            uint32_t codePoint = uint32_t(buffer->glyph(r));
            if (codePoint >= 0x20 && !unicodeIsDefaultIgnorable(codePoint)) {
                // At an odd level an opening bracket becomes a closing one. This has to happen
                // while the record still holds a character.
                if (buffer->bidiLevelOf(r) & 1)
                    buffer->setGlyph(r, int32_t(unicodeMirror(codePoint)));
                ++r;
                continue;
            }
            // Set in advance for the case below where the record survives as a space, so that it
            // takes up no width.
            buffer->record(r).flags |= FlagZeroAdvance | FlagNotBaseComponent;
            // Done before the merge, while the following record is still at r + 1.
            if (codePoint == kZwj)
                setLigatureLevel(buffer, r + 1, levelAfterZwj);
            else if (codePoint == kZwnj)
                setLigatureLevel(buffer, r + 1, levelAfterZwnj);
            // r > first keeps the merge from reaching into the run before this one. The levels
            // must agree because a merged record can have only one.
            if (r > first && buffer->isText(r - 1) && buffer->bidiLevelOf(r - 1) == buffer->bidiLevelOf(r) && breakValue(buffer, r) == 1) {
                // Absorbed into the glyph before it.
                buffer->ligate(r - 1, r + 1, buffer->glyph(r - 1));
                // The next record has moved into position r, so r stays and both ends shrink by
                // one.
                --end;
                --clusterEnd;
                continue;
            }
            // Nothing before it can absorb the character, for instance at the start of the run, so
            // it stays as a space with zero advance.
            buffer->setGlyph(r, 0x20);
            ++r;
        }
        i = clusterEnd;
    }
    return end;
}

void markZeroAdvance(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        GlyphRecord& record = buffer->record(i);
        bool mark = buffer->isText(i) && unicodeIsNonspacingMark(uint32_t(record.glyph));
        // Clears the flag as well as setting it, so whatever set it earlier is overridden.
        record.flags = mark ? (record.flags | FlagZeroAdvance) : (record.flags & ~FlagZeroAdvance);
    }
}

// Settles a letter's form one step late, when the next letter that is not transparent is known.
// Three dual-joining letters give initial, medial and final. With a right-joining letter in the
// middle the result is initial, final and isolated, as that one does not join onward.
void arabicJoining(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    int32_t previous = -1;
    int previousType = JoiningU;
    bool previousJoinsBack = false;
    // Goes one step past the last record. That extra step counts as non-joining and gives the last
    // letter its form.
    for (int32_t i = first; i <= end; ++i) {
        int type = (i == end || !buffer->isText(i)) ? JoiningU : unicodeJoiningType(uint32_t(buffer->glyph(i)));
        // Marks leave previous and its type alone, so letters join across them.
        if (type == JoiningT) {
            setShapingClass(buffer, i, ArabicTransparent);
            continue;
        }
        // True when this character connects to the previous one: it must join backward and the
        // other forward.
        bool joins = (type == JoiningC || type == JoiningD || type == JoiningR)
            && (previousType == JoiningC || previousType == JoiningD || previousType == JoiningL);
        if (previous >= 0) {
            // previousJoinsBack tells whether the previous letter is tied to the one before it,
            // joins whether it is tied to the current one. Together they select among the four
            // forms.
            uint32_t form = joins ? (previousJoinsBack ? ArabicMedial : ArabicInitial) : (previousJoinsBack ? ArabicFinal : ArabicIsolated);
            setShapingClass(buffer, previous, form);
        }
        if (i == end)
            break;
        previous = i;
        previousType = type;
        previousJoinsBack = joins;
    }
}

// Splits the AM vowel of Thai and Lao in two, and stores the low byte of Thai characters as their
// shaping class.
int32_t thaiDecompose(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end && !buffer->status(); ++i) {
        if (!buffer->isText(i))
            continue;
        uint32_t codePoint = uint32_t(buffer->glyph(i));
        if (codePoint != 0x0E33 && codePoint != 0x0EB3)
            continue;
        bool lao = codePoint == 0x0EB3;
        int32_t parts = decompose(buffer, i, { lao ? 0x0ECDu : 0x0E4Du, lao ? 0x0EB2u : 0x0E32u });
        end += parts - 1;
        // The NIKHAHIT part goes before the tone marks that precede it.
        int32_t to = i;
        // U+0E01 U+0E49 U+0E33 first becomes U+0E01 U+0E49 U+0E4D U+0E32. The walk back over the
        // tone mark then puts U+0E4D directly after the consonant.
        while (to > first && buffer->isText(to - 1)) {
            uint32_t previous = uint32_t(buffer->glyph(to - 1));
            if (!((previous >= 0x0E48 && previous <= 0x0E4B) || (previous >= 0x0EC8 && previous <= 0x0ECB)))
                break;
            --to;
        }
        if (to < i)
            buffer->moveGlyphs(i, i + 1, to);
        // Skips the second part, which needs no look of its own.
        i += parts - 1;
    }
    for (int32_t i = first; i < end; ++i) {
        uint32_t codePoint = buffer->isText(i) ? uint32_t(buffer->glyph(i)) : 0;
        // thaiMarkVariants runs on glyph indices and recovers the character from this class: 0x48
        // stands for U+0E48. Lao and other characters get 0 and are ignored there. It is set after
        // the split and the move so that it matches the final order.
        setShapingClass(buffer, i, codePoint >= 0x0E01 && codePoint <= 0x0E4F ? (codePoint & 0xFF) : 0);
    }
    return defaultClusterPrep(buffer, first, end, 15, 0);
}

namespace {

// The order matters: thaiMarkVariants tests for the range from ThaiConsonant to ThaiLowerGivesWay
// to recognise a base consonant.
enum ThaiClass { ThaiOther, ThaiConsonant, ThaiTall, ThaiDescender, ThaiLowerGivesWay, ThaiAboveVowel, ThaiBelowVowel, ThaiTone };

// Takes the low byte of a U+0E00 character. The value sets do not overlap, so the order of the
// tests is free.
ThaiClass thaiClass(uint32_t low)
{
    if (low == 0x1B || low == 0x1D || low == 0x1F || low == 0x2C)
        return ThaiTall;
    if (low == 0x0E || low == 0x0F || low == 0x24 || low == 0x26)
        return ThaiDescender;
    if (low == 0x0D || low == 0x10)
        return ThaiLowerGivesWay;
    if ((low >= 0x01 && low <= 0x0C) || (low >= 0x11 && low <= 0x1A) || low == 0x1C || low == 0x1E || (low >= 0x20 && low <= 0x23)
        || low == 0x25 || (low >= 0x27 && low <= 0x2B) || low == 0x2D || low == 0x2E)
        return ThaiConsonant;
    if (low == 0x31 || (low >= 0x34 && low <= 0x37) || low == 0x47 || low == 0x4D)
        return ThaiAboveVowel;
    if (low >= 0x38 && low <= 0x3A)
        return ThaiBelowVowel;
    if ((low >= 0x48 && low <= 0x4C) || low == 0x4E)
        return ThaiTone;
    return ThaiOther;
}

uint32_t mapped(GlyphBuffer* buffer, int32_t i, uint32_t codePoint)
{
    EngineStatus status = 0;
    uint32_t glyph = sfntMapCharacter(&status, buffer->font(i), codePoint);
    return status ? 0 : glyph;
}

// Replaces the glyph of record i by the font's glyph for a presentation-form code point, when
// the font has one.
void substitute(GlyphBuffer* buffer, int32_t i, uint32_t codePoint)
{
    if (!buffer->font(i))
        return;
    // The record's present glyph stays when the font lacks the presentation form.
    uint32_t glyph = mapped(buffer, i, codePoint);
    if (glyph)
        buffer->setGlyph(i, int32_t(glyph));
}

} // namespace

// Picks shifted or lowered forms from private-use code points for fonts without substitutions. The
// state is the class of the latest base consonant, its index, and whether an above vowel has
// followed it; tone marks and below vowels leave the base in force for the marks after them.
void thaiMarkVariants(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    ThaiClass consonant = ThaiOther;
    int32_t base = -1;
    bool aboveVowelSeen = false;
    for (int32_t i = first; i < end; ++i) {
        uint32_t low = shapingClass(buffer, i);
        ThaiClass kind = low ? thaiClass(low) : ThaiOther;
        uint32_t codePoint = 0x0E00 | low;
        if (kind == ThaiAboveVowel && consonant == ThaiTall) {
            // U+0E34 to U+0E37 map in order to 0xF701 to 0xF704, and the other three have codes of
            // their own.
            uint32_t variant = codePoint == 0x0E31 ? 0xF710 : codePoint == 0x0E47 ? 0xF712 : codePoint == 0x0E4D ? 0xF711 : 0xF701 + (codePoint - 0x0E34);
            substitute(buffer, i, variant);
            aboveVowelSeen = true;
        } else if (kind == ThaiAboveVowel) {
            aboveVowelSeen = true;
        } else if (kind == ThaiTone && codePoint <= 0x0E4C && consonant == ThaiTall) {
            // U+0E48 after U+0E1B becomes 0xF705, or 0xF713 with a vowel between them. The split
            // AM vowel counts as well: U+0E1B U+0E4D U+0E49 gives 0xF711 and 0xF714, which relies
            // on thaiDecompose having moved U+0E4D ahead of the tone.
            substitute(buffer, i, (aboveVowelSeen ? 0xF713 : 0xF705) + (codePoint - 0x0E48));
            consonant = ThaiTall;
        } else if (kind == ThaiTone && codePoint <= 0x0E4C && !aboveVowelSeen && consonant != ThaiOther) {
            // With no vowel above an ordinary consonant the tone takes another form, U+0E49
            // becoming 0xF70B. After an above vowel it keeps its usual glyph.
            substitute(buffer, i, 0xF70A + (codePoint - 0x0E48));
        } else if (kind == ThaiBelowVowel && consonant == ThaiDescender) {
            substitute(buffer, i, 0xF718 + (codePoint - 0x0E38));
        } else if (kind == ThaiBelowVowel && consonant == ThaiLowerGivesWay && base >= 0) {
            // Here the consonant changes and not the vowel: U+0E0D becomes 0xF70F and U+0E10
            // becomes 0xF700. Its class then turns into a plain consonant, so that a second below
            // vowel does not replace it again.
            substitute(buffer, base, shapingClass(buffer, base) == 0x0D ? 0xF70F : 0xF700);
            consonant = ThaiConsonant;
        } else if (kind != ThaiTone && kind != ThaiBelowVowel) {
            // Everything else starts afresh. A character that is no consonant sets ThaiOther, and
            // marks after it keep their glyphs.
            consonant = kind >= ThaiConsonant && kind <= ThaiLowerGivesWay ? kind : ThaiOther;
            base = i;
            aboveVowelSeen = false;
        }
    }
}

namespace {

// Rank of a character within its stack; lower ranks are placed earlier. Characters not listed get
// 0.
uint32_t tibetanOrder(uint32_t c)
{
    if (c == 0x0F39)
        return 1;
    if (c >= 0x0F90 && c <= 0x0FBC)
        return 2;
    if (c == 0x0F71)
        return 3;
    if (c == 0x0F74)
        return 4;
    if (c == 0x0F84)
        return 5;
    if (c == 0x0F72 || (c >= 0x0F7A && c <= 0x0F7E) || c == 0x0F80)
        return 6;
    if (c == 0x0F82 || c == 0x0F83)
        return 7;
    if (c == 0x0F86 || c == 0x0F87)
        return 8;
    if (c == 0x0F18 || c == 0x0F35 || c == 0x0F37 || c == 0x0F7F || c == 0x0FC6)
        return 9;
    return 0;
}

} // namespace

// Splits composite vowels, cleans the clusters and sorts the marks. The split comes first because
// the parts have different ranks: U+0F73 yields U+0F71 with rank 3 and U+0F72 with rank 6, and
// another mark may belong between them.
int32_t tibetanPrepare(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    struct Split {
        uint32_t from;
        uint32_t parts[3];
        int count;
    };
    static constexpr Split splits[] = {
        { 0x0F73, { 0x0F71, 0x0F72 }, 2 }, { 0x0F75, { 0x0F71, 0x0F74 }, 2 }, { 0x0F76, { 0x0FB2, 0x0F80 }, 2 },
        { 0x0F77, { 0x0FB2, 0x0F71, 0x0F80 }, 3 }, { 0x0F78, { 0x0FB3, 0x0F80 }, 2 }, { 0x0F79, { 0x0FB3, 0x0F71, 0x0F80 }, 3 },
        { 0x0F81, { 0x0F71, 0x0F80 }, 2 },
    };
    for (int32_t i = first; i < end && !buffer->status(); ++i) {
        if (!buffer->isText(i))
            continue;
        for (const Split& split : splits) {
            if (uint32_t(buffer->glyph(i)) != split.from)
                continue;
            // Two-part entries leave the third place at 0; split.count keeps it out of the buffer.
            int32_t glyphs[3] = { int32_t(split.parts[0]), int32_t(split.parts[1]), int32_t(split.parts[2]) };
            int32_t before = buffer->count();
            buffer->replaceGlyph(i, glyphs, split.count);
            int32_t added = buffer->count() - before;
            end += added;
            // Moves to the last new part, and the loop's own step then passes it.
            i += added;
            break;
        }
    }
    int32_t i = first;
    while (i < end && !buffer->status()) {
        if (!buffer->isText(i)) {
            ++i;
            continue;
        }
        int32_t clusterEnd = buffer->nextClusterStart(i, end);
        bool control = false;
        for (int32_t r = i; r < clusterEnd; ++r)
            control |= uint32_t(buffer->glyph(r)) < 0x20;
        // A cluster with a control character collapses into one space. Deleting from the back
        // keeps the lower indices valid; a cluster of 3 lowers end by 2.
        if (control) {
            buffer->setGlyph(i, 0x20);
            for (int32_t r = clusterEnd - 1; r > i; --r)
                buffer->deleteGlyph(r);
            end -= clusterEnd - i - 1;
            ++i;
            continue;
        }
        for (int32_t r = i; r < clusterEnd;) {
            if (unicodeIsDefaultIgnorable(uint32_t(buffer->glyph(r)))) {
                // r does not advance, since the next record has moved into its place. An ignorable
                // character left here would rank 0 and be sorted ahead of the marks.
                buffer->deleteGlyph(r);
                --clusterEnd;
                --end;
                continue;
            }
            ++r;
        }
        // The first record stays as the base, so there is something to sort only when at least two
        // follow it.
        if (clusterEnd - i > 2) {
            for (int32_t r = i + 2; r < clusterEnd; ++r) {
                // An insertion sort with a strict comparison: U+0F72 before U+0F71 trades places,
                // while characters of equal rank, such as stacked subjoined letters, keep the
                // order in which they came.
                for (int32_t q = r; q > i + 1 && tibetanOrder(uint32_t(buffer->glyph(q))) < tibetanOrder(uint32_t(buffer->glyph(q - 1))); --q)
                    std::swap(buffer->record(q), buffer->record(q - 1));
            }
        }
        i = std::max(clusterEnd, i + 1);
    }
    // Still needed for mirroring and for separators such as U+2028, which the loop above does not
    // replace.
    return defaultClusterPrep(buffer, first, end, 0, 0);
}

} // namespace fontengine
