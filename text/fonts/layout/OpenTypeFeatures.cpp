/*
 * Turns the typographic settings stored on a run's glyphs into OpenType features, and applies
 * substitution, advances, kerning and positioning to the run. Casing and symbol remapping work
 * while the glyph field still holds character codes; the feature pass expects font glyph indices
 * there. markKerningPairs must also come earlier, because the feature pass treats only kerning
 * value 1 as on. The feature pass summarises the run's settings as a bit set, drops features that
 * no glyph asks for, and hands the rest to the layout engine with a filter that checks the matched
 * glyphs. Steps that can change the glyph count return the new end of the range.
 */
#include "text/fonts/layout/OpenTypeFeatures.h"

#include "text/fonts/engine/OpenTypeLayout.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

using Kind = FeatureFilterKind;

// Entry i here pairs with entry i of kCommonGsubRecords, so the two tables must be reordered
// together. 'case' and 'titl' must stay at positions 0 and 1, since applyOpenTypeFeatures clears
// them by index.
constexpr uint32_t kCommonGsubTags[kCommonGsubFeatureCount] = {
    makeTag('c', 'a', 's', 'e'), makeTag('t', 'i', 't', 'l'), makeTag('c', 'c', 'm', 'p'), makeTag('l', 'o', 'c', 'l'),
    makeTag('v', 'e', 'r', 't'), makeTag('l', 'n', 'u', 'm'), makeTag('o', 'n', 'u', 'm'), makeTag('p', 'n', 'u', 'm'),
    makeTag('t', 'n', 'u', 'm'), makeTag('z', 'e', 'r', 'o'), makeTag('c', '2', 's', 'c'), makeTag('s', 'm', 'c', 'p'),
    makeTag('j', 'p', '7', '8'), makeTag('j', 'p', '8', '3'), makeTag('j', 'p', '9', '0'), makeTag('j', 'p', '0', '4'),
    makeTag('e', 'x', 'p', 't'), makeTag('h', 'o', 'j', 'o'), makeTag('n', 'l', 'c', 'k'), makeTag('t', 'r', 'a', 'd'),
    makeTag('t', 'n', 'a', 'm'), makeTag('s', 'i', 'm', 'p'), makeTag('h', 'k', 'n', 'a'), makeTag('v', 'k', 'n', 'a'),
    makeTag('f', 'w', 'i', 'd'), makeTag('h', 'w', 'i', 'd'), makeTag('q', 'w', 'i', 'd'), makeTag('t', 'w', 'i', 'd'),
    makeTag('p', 'w', 'i', 'd'), makeTag('p', 'k', 'n', 'a'), makeTag('i', 't', 'a', 'l'), makeTag('r', 'l', 'i', 'g'),
    makeTag('l', 'i', 'g', 'a'), makeTag('c', 'l', 'i', 'g'), makeTag('d', 'l', 'i', 'g'), makeTag('h', 'l', 'i', 'g'),
};

// The numbers are the filter's value, the attribute group and the group value that must be present
// in the run. For example 'tnum' is { DigitWidth, 2, 4, 2 }: a glyph passes when its digit width
// is 2, and the feature is kept when group 4 has seen value 2. Group 0 means no run test. For
// ligatures the value is a bit mask, and 'liga' and 'clig' share bit 2. For kana it is the
// rotation, 0 for 'hkna' and 1 for 'vkna'.
constexpr FeatureFilterRecord kCommonGsubRecords[kCommonGsubFeatureCount] = {
    { Kind::CaseUpper, 0, 0, 0 }, { Kind::Title, 0, 0, 0 }, { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 },
    { Kind::Vertical, 0, 0, 0 }, { Kind::DigitCase, 1, 3, 1 }, { Kind::DigitCase, 2, 3, 2 }, { Kind::DigitWidth, 1, 4, 1 },
    { Kind::DigitWidth, 2, 4, 2 }, { Kind::SlashedZero, 0, 5, 1 }, { Kind::CaseCode, 3, 1, 3 }, { Kind::CaseCode, 4, 1, 4 },
    { Kind::Variant, 1, 11, 1 }, { Kind::Variant, 2, 11, 2 }, { Kind::Variant, 3, 11, 3 }, { Kind::Variant, 4, 11, 4 },
    { Kind::Variant, 5, 11, 5 }, { Kind::Variant, 6, 11, 6 }, { Kind::Variant, 7, 11, 7 }, { Kind::Variant, 8, 11, 8 },
    { Kind::Variant, 9, 11, 9 }, { Kind::Variant, 10, 11, 10 }, { Kind::Kana, 0, 12, 1 }, { Kind::Kana, 1, 12, 1 },
    { Kind::Width, 1, 13, 1 }, { Kind::Width, 2, 13, 2 }, { Kind::Width, 3, 13, 3 }, { Kind::Width, 4, 13, 4 },
    { Kind::Width, 5, 13, 5 }, { Kind::ProportionalKana, 0, 14, 1 }, { Kind::Italic, 0, 16, 1 }, { Kind::Ligature, 1, 7, 1 },
    { Kind::Ligature, 2, 8, 1 }, { Kind::Ligature, 2, 8, 1 }, { Kind::Ligature, 4, 9, 1 }, { Kind::Ligature, 8, 10, 1 },
};

// Runs parallel to kCommonGposRecords. 'cpsp' must stay first, because it is cleared by index when
// the run has no capitals setting.
constexpr uint32_t kCommonGposTags[kCommonGposFeatureCount] = {
    makeTag('c', 'p', 's', 'p'), makeTag('p', 'a', 'l', 't'), makeTag('v', 'p', 'a', 'l'),
    makeTag('m', 'a', 'r', 'k'), makeTag('m', 'k', 'm', 'k'), makeTag('k', 'e', 'r', 'n'),
};

// The alternates value is a rotation: 'palt' serves glyphs with rotation 0 and 'vpal' those with
// rotation 1, while both depend on the same run attribute in group 15.
constexpr FeatureFilterRecord kCommonGposRecords[kCommonGposFeatureCount] = {
    { Kind::CaseUpper, 0, 0, 0 }, { Kind::Alternates, 0, 15, 1 }, { Kind::Alternates, 1, 15, 1 },
    { Kind::None, 0, 0, 0 }, { Kind::None, 0, 0, 0 }, { Kind::Kerning, 1, 6, 1 },
};

// Place of one attribute group in the run's bit set. A group owns one bit per possible value, not
// a packed number, so a run with mixed settings can record several values at once: digit widths 0
// and 2 (group 4, base 10) set bits 10 and 12 of word 0.
struct AttributeGroup {
    uint8_t word;
    uint8_t base;
};

// Group g (1..16) with value v sets bit base + v of its word.
constexpr AttributeGroup kGroups[17] = {
    { 0, 0 }, { 0, 0 }, { 0, 5 }, { 0, 7 }, { 0, 10 }, { 0, 13 }, { 0, 15 }, { 0, 19 }, { 0, 21 }, { 0, 23 }, { 0, 25 },
    { 1, 0 }, { 1, 11 }, { 1, 13 }, { 1, 19 }, { 1, 21 }, { 1, 23 },
};

// Adds a value to those already seen for the group; nothing is cleared here, so the caller starts
// from zeroed words.
void setGroup(RunAttributes* attributes, uint32_t group, uint32_t value)
{
    uint32_t bit = kGroups[group].base + value;
    // Shifting a 32-bit value by 32 or more is undefined, so such a value is dropped; hasGroup
    // makes the same test and reports it as absent.
    if (bit < 32)
        attributes->words[kGroups[group].word] |= 1u << bit;
}

bool hasGroup(const RunAttributes& attributes, uint32_t group, uint32_t value)
{
    // Group 0 marks a feature that does not depend on the run, such as 'ccmp' or 'mark'. Numbers
    // above 16 are treated the same way, which also keeps the index inside kGroups.
    if (group == 0 || group > 16)
        return true;
    uint32_t bit = kGroups[group].base + value;
    return bit < 32 && (attributes.words[kGroups[group].word] & (1u << bit));
}

// These readers define the layout of flags2: bits 2-4 case code, 5 title, 6-7 digit case, 8-9
// digit width, 10 slashed zero. Bits 0-1 hold the punctuation class used by setGlyphAdvances.
// applyTypographicCase writes the case code with the same shift and mask, so the two must change
// together.
uint32_t caseCode(const GlyphRecord& record) { return (record.flags2 >> 2) & 7; }
bool titleFlag(const GlyphRecord& record) { return record.flags2 & (1u << 5); }
uint32_t digitCase(const GlyphRecord& record) { return (record.flags2 >> 6) & 3; }
uint32_t digitWidth(const GlyphRecord& record) { return (record.flags2 >> 8) & 3; }
bool slashedZero(const GlyphRecord& record) { return record.flags2 & (1u << 10); }
// Left unshifted, because the ligature records and collectRunAttributes test its bits 1, 2, 4 and
// 8 directly.
uint32_t ligatureMask(const ClusterEntry& entry) { return entry.word1 & ClusterLigatureMask; }
uint32_t kerning(const ClusterEntry& entry) { return (entry.word1 & ClusterKerningMask) >> ClusterKerningShift; }

// Tests one glyph against one feature's filter. Settings that describe the gap between two glyphs
// cannot be judged here and are handled by filterAccepts.
bool acceptsGlyph(const GlyphBuffer* buffer, int32_t i, const FeatureFilterRecord& filter)
{
    const GlyphRecord& record = buffer->record(i);
    const GlyphAttrs& attrs = buffer->attrs(i);
    // Layout of these bits: 0-3 variant, 4 kana, 5-7 width, 8 proportional kana, 9 alternates, 10
    // italic. collectRunAttributes reads the same positions.
    uint32_t bits = attrs.attributeBits;
    switch (filter.kind) {
    case Kind::None:
        return true;
    case Kind::CaseUpper:
        return caseCode(record) == 1 || caseCode(record) == 2;
    case Kind::Title:
        return caseCode(record) == 1 || titleFlag(record);
    case Kind::Vertical:
        return buffer->rotation(i) == 1;
    case Kind::CaseCode:
        return caseCode(record) == filter.value;
    case Kind::DigitCase:
        return digitCase(record) == filter.value;
    case Kind::DigitWidth:
        return digitWidth(record) == filter.value;
    case Kind::SlashedZero:
        return slashedZero(record);
    case Kind::Variant:
        return (bits & 0xF) == filter.value;
    case Kind::Width:
        return ((bits >> 5) & 7) == filter.value;
    case Kind::ProportionalKana:
        return bits & (1u << 8);
    case Kind::Italic:
        return bits & (1u << 10);
    case Kind::Kana:
        return buffer->rotation(i) == filter.value && (bits & (1u << 4));
    case Kind::Alternates:
        return buffer->rotation(i) == filter.value && (bits & (1u << 9));
    // None of the common records uses this kind; it can only come from records filled in by a
    // shaper's feature provider.
    case Kind::ShapingClass:
        return ((record.flags2 & Flag2ShapingMask) >> Flag2ShapingShift) == filter.value;
    case Kind::Ligature:
    case Kind::Kerning:
        return true;
    }
    return false;
}

// Decides whether one feature may act on a matched glyph sequence. One refusing glyph or boundary
// rejects the whole sequence.
bool filterAccepts(const GlyphBuffer* buffer, const int32_t* positions, int32_t count, const FeatureFilterRecord& filter)
{
    if (filter.kind == Kind::Ligature || filter.kind == Kind::Kerning) {
        // Ligature level and kerning belong to the boundary before each later glyph.
        for (int32_t k = 1; k < count; ++k) {
            // A match of three glyphs checks the entries of the second and third only, so the
            // first glyph's setting towards its predecessor has no say. A single-glyph match has
            // no inner boundary and passes.
            const ClusterEntry& entry = buffer->cluster(positions[k]);
            if (filter.kind == Kind::Ligature ? !(ligatureMask(entry) & filter.value) : kerning(entry) != filter.value)
                return false;
        }
        return true;
    }
    for (int32_t k = 0; k < count; ++k) {
        if (!acceptsGlyph(buffer, positions[k], filter))
            return false;
    }
    return true;
}

// Carries the feature records along with the engine's callback. The base must remain the first
// member, since dispatchFilter casts the LookupFilter pointer it receives back to this type.
struct FeatureDispatcher {
    LookupFilter base;
    bool substitution;
    const FeatureFilterRecord* records;
};

// Callback for a lookup match: returns 1 to let it apply and 0 to refuse it. The feature positions
// index the dispatcher's records, which is why tags and records must keep the same order.
int32_t dispatchFilter(LookupFilter* self, GlyphBuffer* buffer, const int32_t* positions, int32_t count,
    const uint32_t* featurePositions, int32_t entryCount)
{
    auto* dispatcher = reinterpret_cast<FeatureDispatcher*>(self);
    for (int32_t k = 0; k < count; ++k) {
        uint32_t kind = buffer->kind(positions[k]);
        // A substitute space blocks the match in both passes, while kind 2 blocks substitution
        // only and can still be positioned.
        if (kind == KindSubstituteSpace || (dispatcher->substitution && kind == 2))
            return 0;
    }
    // Several features can share a lookup, so one accepting feature is enough.
    for (int32_t e = 0; e < entryCount; ++e) {
        if (filterAccepts(buffer, positions, count, dispatcher->records[featurePositions[e]]))
            return 1;
    }
    return 0;
}

// Run-level counterpart of the CaseUpper and Title filters, which have no attribute group. The
// conditions must match those in acceptsGlyph, or a feature could be dropped although a glyph
// wants it.
bool runHasCaseCode(const GlyphBuffer* buffer, int32_t first, int32_t end, bool title)
{
    for (int32_t i = first; i < end; ++i) {
        uint32_t code = caseCode(buffer->record(i));
        if (title ? (code == 1 || titleFlag(buffer->record(i))) : (code == 1 || code == 2))
            return true;
    }
    return false;
}

const LanguageEntry* languageOf(const GlyphBuffer* buffer, int32_t i)
{
    // The payload is a language only for text; for a group entry the same field points to a nested
    // GlyphBuffer.
    return buffer->isText(i) ? static_cast<const LanguageEntry*>(buffer->record(i).payload) : nullptr;
}

// Adds pair adjustments from the font's kern table to the left glyph of a pair. Advances must
// already be set, because the values are added to them.
void applyKernTable(GlyphBuffer* buffer, int32_t first, int32_t end, SfntFont* font)
{
    for (int32_t i = first; i + 1 < end; ++i) {
        // The switch for the pair (i, i + 1) sits on the right-hand glyph.
        if (kerning(buffer->cluster(i + 1)) != 1)
            continue;
        EngineStatus status = 0;
        int32_t x = 0;
        int32_t y = 0;
        sfntGetKerning(&status, font, uint32_t(buffer->glyph(i)), uint32_t(buffer->glyph(i + 1)), &x, &y);
        // A failed lookup leaves this pair unkerned and is not reported to the buffer.
        if (status)
            continue;
        buffer->record(i).advance += x;
        if (y)
            buffer->setYAdvance(i, buffer->attrs(i).yAdvance + y);
    }
}

} // namespace

// Returns the tag table and stores the matching record table through the argument. Both are
// constants with kCommonGsubFeatureCount entries and are not to be freed.
const uint32_t* commonGsubFeatures(const FeatureFilterRecord** records)
{
    *records = kCommonGsubRecords;
    return kCommonGsubTags;
}

const uint32_t* commonGposFeatures(const FeatureFilterRecord** records)
{
    *records = kCommonGposRecords;
    return kCommonGposTags;
}

// Records which setting values occur anywhere in the run, replacing the previous contents of the
// result. selectFeatures then needs one bit test per feature instead of a scan of the glyphs.
void collectRunAttributes(const GlyphBuffer* buffer, int32_t first, int32_t end, RunAttributes* attributes)
{
    *attributes = { { 0, 0 } };
    for (int32_t i = first; i < end; ++i) {
        const GlyphRecord& record = buffer->record(i);
        uint32_t bits = buffer->attrs(i).attributeBits;
        setGroup(attributes, 1, caseCode(record));
        setGroup(attributes, 2, titleFlag(record));
        setGroup(attributes, 3, digitCase(record));
        setGroup(attributes, 4, digitWidth(record));
        setGroup(attributes, 5, slashedZero(record));
        // Kerning and ligature settings are read from the following glyph, which holds the
        // boundary between the two. The first glyph's own entry is left out because it describes
        // the boundary before the run.
        if (i + 1 < end) {
            const ClusterEntry& next = buffer->cluster(i + 1);
            setGroup(attributes, 6, kerning(next));
            setGroup(attributes, 7, (ligatureMask(next) & 1) != 0);
            setGroup(attributes, 8, (ligatureMask(next) & 2) != 0);
            setGroup(attributes, 9, (ligatureMask(next) & 4) != 0);
            setGroup(attributes, 10, (ligatureMask(next) & 8) != 0);
        }
        setGroup(attributes, 11, bits & 0xF);
        setGroup(attributes, 12, (bits >> 4) & 1);
        setGroup(attributes, 13, (bits >> 5) & 7);
        setGroup(attributes, 14, (bits >> 8) & 1);
        setGroup(attributes, 15, (bits >> 9) & 1);
        setGroup(attributes, 16, (bits >> 10) & 1);
    }
}

// Copies records and tags, writing tag 0 for a feature the run does not need. The slot is kept
// rather than closed up, so positions still match the records. Copying stops at the smallest of
// the three sizes.
void selectFeatures(const RunAttributes& attributes, uint32_t* tagDestination, uint32_t tagSize,
    FeatureFilterRecord* recordDestination, uint32_t recordSize, const uint32_t* tags, const FeatureFilterRecord* records, uint32_t count)
{
    for (uint32_t i = 0; i < count && i < tagSize && i < recordSize; ++i) {
        recordDestination[i] = records[i];
        tagDestination[i] = hasGroup(attributes, records[i].group, records[i].attributeValue) ? tags[i] : 0;
    }
}

// Sets advances and origin offsets in font design units. The rotation is read from the first glyph
// and one font is used throughout, so the range must be uniform in both.
void setGlyphAdvances(GlyphBuffer* buffer, int32_t first, int32_t end, SfntFont* font, Fixed21_11 hintedAdvanceResolution)
{
    if (first >= end)
        return;
    uint32_t rotation = buffer->rotation(first);
    int32_t unitsPerEm = sfntGetUnitsPerEm(font);
    for (int32_t i = first; i < end; ++i) {
        // A substitute space keeps the advance it already has.
        if (buffer->kind(i) == KindSubstituteSpace)
            continue;
        GlyphRecord& record = buffer->record(i);
        EngineStatus status = 0;
        uint32_t glyph = uint32_t(record.glyph);
        bool zeroAdvance = record.flags & FlagZeroAdvance;
        record.flags2 |= Flag2AdvanceFromMetrics;
        buffer->cluster(i).word1 &= ~ClusterAttached;
        int32_t advance;
        int32_t leading;
        int32_t trailing;
        if (rotation == 1 || rotation == 3) {
            int32_t origin = sfntGetVerticalOrigin(&status, font, glyph);
            advance = zeroAdvance ? 0 : int32_t(sfntGetAdvanceHeight(&status, font, glyph));
            // Leading and trailing are the distances from the glyph's origin to the two ends of
            // its advance, and add up to it. With origin 880 and height 1000, rotation 1 gives 880
            // and 120, and rotation 3 gives 120 and 880.
            leading = rotation == 1 ? origin : advance - origin;
            trailing = rotation == 1 ? advance - origin : origin;
        } else {
            advance = zeroAdvance ? 0 : int32_t(sfntGetAdvanceWidth(&status, font, glyph));
            if (hintedAdvanceResolution && sfntIsDeviceFont(font)) {
                // 0x24000 is 72 in 21.11 fixed point. Resolution 96 and size 12 give 16 pixels per
                // em, rounded to the nearest whole number by the next line.
                int32_t t = fixed11MulDiv(hintedAdvanceResolution, record.fontSize, 0x24000);
                int32_t pixelsPerEm = (t + 1024) >> 11;
                int32_t device = sfntGetDeviceAdvance(&status, font, glyph, uint32_t(pixelsPerEm));
                // The result -1 means no device advance, and the scaled width stays. Otherwise
                // pixels go back to design units with rounding: 9 pixels at 16 per em in a
                // 1000-unit font give (9000 + 8) / 16 = 563.
                if (device != -1 && pixelsPerEm > 0)
                    advance = int32_t((int64_t(device) * unitsPerEm + pixelsPerEm / 2) / pixelsPerEm);
            }
            leading = rotation == 2 ? advance : 0;
            trailing = rotation == 2 ? 0 : advance;
        }
        // Full-width punctuation is compressed by its punctuation-width class.
        if (advance == unitsPerEm) {
            // Class 0 takes the removed half from the leading side, class 2 from the trailing
            // side, and class 1 a quarter from each; class 3 stays full width. For a 1000-unit
            // glyph with rotation 0, class 1 gives leading -250, trailing 750 and advance 500, so
            // the two still add up to the advance.
            uint32_t punctuation = record.flags2 & 3;
            if (punctuation == 0) {
                leading -= advance / 2;
            } else if (punctuation == 1) {
                leading -= advance / 4;
                trailing -= advance / 4;
            } else if (punctuation == 2) {
                trailing -= advance / 2;
            }
            if (punctuation < 3)
                advance /= 2;
        }
        buffer->setPlacement(i, leading, 0, advance, 0);
        buffer->setOffsets(i, leading, trailing);
        if (status)
            buffer->setStatus(status);
    }
}

// Settles boundaries whose kerning value is 2 to 1 or 0, and leaves other values alone. Three
// Latin letters that all hold 2 become 0, 1, 1, since the first has no predecessor in the range.
void markKerningPairs(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    bool previousKernable = false;
    for (int32_t i = first; i < end; ++i) {
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                markKerningPairs(group, 0, group->count());
            // A group breaks the pairing, so the glyph after it does not kern with the one before
            // it.
            previousKernable = false;
            continue;
        }
        uint32_t script = buffer->scriptCode(i);
        // Han and kana text is excluded; a boundary needs a kernable glyph on both sides.
        bool kernable = buffer->isText(i) && script != ScriptHani && script != ScriptHira && script != ScriptHrkt && script != ScriptKana;
        ClusterEntry& entry = buffer->cluster(i);
        if (kerning(entry) == 2) {
            uint32_t value = kernable && previousKernable ? 1 : 0;
            entry.word1 = (entry.word1 & ~ClusterKerningMask) | (value << ClusterKerningShift);
        }
        previousKernable = kernable;
    }
}

// Replaces character codes with the codes a symbol font uses, descending into nested groups.
// Entries with no font or an ordinary font are untouched, and a code that cannot be resolved stays
// as it was.
void remapSymbolCharacters(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        if (GlyphBuffer* group = buffer->group(i)) {
            remapSymbolCharacters(group, 0, group->count());
            continue;
        }
        SfntFont* font = buffer->font(i);
        if (!font || !sfntIsSymbolFont(font))
            continue;
        EngineStatus status = 0;
        uint32_t code = sfntResolveSymbolCode(&status, font, uint32_t(buffer->glyph(i)));
        if (!status)
            buffer->setGlyph(i, int32_t(code));
    }
}

// Maps characters to the requested case and stores the case code that later selects features.
// Returns the end of the range after any growth; a mode outside the supported range changes
// nothing.
int32_t applyTypographicCase(GlyphBuffer* buffer, int32_t first, int32_t end, int32_t mode)
{
    if (mode < CaseUppercase || mode > CaseCapsAndSmallCaps)
        return end;
    for (int32_t i = first; i < end && !buffer->status(); ++i) {
        if (!buffer->isText(i))
            continue;
        uint32_t codePoint = uint32_t(buffer->glyph(i));
        uint32_t flags = languageIsTurkic(languageOf(buffer, i)) ? 5 : 4;
        uint32_t mapped[3];
        int32_t count = mode == CaseLowercase ? unicodeCaseMapDown(codePoint, flags, mapped) : unicodeCaseMapUp(codePoint, flags, mapped);
        bool changed = count > 1 || mapped[0] != codePoint;
        // Small-capital modes map the letter to upper case and give code 3 only to letters that
        // changed, which selects 'c2sc'. So 'a' becomes 'A' with code 3, while an original 'A'
        // gets code 0 and stays a full capital. Code 2 selects 'case' and 'cpsp'.
        uint32_t code = mode == CaseUppercase ? 2 : mode == CaseLowercase ? 0 : (changed ? 3 : 0);
        if (count > 1) {
            int32_t glyphs[3] = { int32_t(mapped[0]), int32_t(mapped[1]), int32_t(mapped[2]) };
            int32_t before = buffer->count();
            buffer->replaceGlyph(i, glyphs, count);
            // Counted from the buffer's real growth, not from the mapping, so a replacement that
            // added nothing counts as one record. When one character becomes two, count is 2, both
            // records get the code, end grows by 1 and the loop skips the second.
            count = 1 + buffer->count() - before;
        } else {
            buffer->setGlyph(i, int32_t(mapped[0]));
        }
        for (int32_t r = i; r < i + count; ++r)
            buffer->record(r).flags2 = (buffer->record(r).flags2 & ~(7u << 2)) | (code << 2);
        end += count - 1;
        i += count - 1;
    }
    return end;
}

// Runs the feature pass over one run, taking font and language from its first glyph, and returns
// the run's end after substitution. An empty run or a missing font leaves everything unchanged.
int32_t applyOpenTypeFeatures(GlyphBuffer* buffer, int32_t first, int32_t end, Fixed21_11 hintedAdvanceResolution,
    uint32_t scriptTag, ShaperFeatureProvider shaperGsub, uint32_t gsubCount, ShaperFeatureProvider shaperGpos, uint32_t gposCount)
{
    if (first >= end)
        return end;
    SfntFont* font = buffer->font(first);
    if (!font)
        return end;
    uint32_t language = languageOpenTypeTag(languageOf(buffer, first));
    RunAttributes attributes;
    collectRunAttributes(buffer, first, end, &attributes);
    int32_t lookahead = buffer->count();

    if (sfntHasGsub(font)) {
        uint32_t tags[kCommonGsubFeatureCount + kMaxShaperGsubFeatures] = {};
        FeatureFilterRecord records[kCommonGsubFeatureCount + kMaxShaperGsubFeatures] = {};
        selectFeatures(attributes, tags, kCommonGsubFeatureCount, records, kCommonGsubFeatureCount, kCommonGsubTags,
            kCommonGsubRecords, kCommonGsubFeatureCount);
        // Both case features have group 0, so selectFeatures keeps them regardless; they are
        // removed here when no glyph would pass their filter.
        if (!runHasCaseCode(buffer, first, end, false))
            tags[0] = 0;
        if (!runHasCaseCode(buffer, first, end, true))
            tags[1] = 0;
        uint32_t extra = 0;
        // The provider writes its tags and records directly after the common ones. Its limit and
        // its returned count are both clamped, so the total passed on cannot exceed the arrays.
        if (shaperGsub && gsubCount)
            extra = std::min(shaperGsub(attributes, tags + kCommonGsubFeatureCount, records + kCommonGsubFeatureCount,
                std::min(gsubCount, kMaxShaperGsubFeatures)), kMaxShaperGsubFeatures);
        FeatureDispatcher dispatcher { { dispatchFilter }, true, records };
        int32_t newEnd = sfntApplyFeatures(font, TagGSUB, scriptTag, language, tags, kCommonGsubFeatureCount + extra, buffer,
            0, lookahead, first, end, &dispatcher.base);
        end = newEnd;
    }

    // Advances need the glyphs that substitution produced, and must be in place before kerning and
    // positioning adjust them.
    setGlyphAdvances(buffer, first, end, font, hintedAdvanceResolution);

    bool kerningOn = false;
    // Scanned afresh because substitution may have changed the glyphs. The scan starts at the
    // second glyph, as the first entry belongs to the boundary before the run.
    for (int32_t i = first + 1; i < end && !kerningOn; ++i)
        kerningOn = kerning(buffer->cluster(i)) == 1;
    uint32_t kernTag = makeTag('k', 'e', 'r', 'n');
    EngineStatus status = 0;
    // The kern table is only a fallback: if GPOS has kerning lookups for this script and language,
    // using both would kern pairs twice.
    if (kerningOn && end - first >= 2 && sfntHasKern(font)
        && !sfntHasFeatureLookups(font, &status, TagGPOS, scriptTag, language, &kernTag, 1))
        applyKernTable(buffer, first, end, font);

    if (sfntHasGpos(font)) {
        uint32_t tags[kCommonGposFeatureCount + kMaxShaperGposFeatures] = {};
        FeatureFilterRecord records[kCommonGposFeatureCount + kMaxShaperGposFeatures] = {};
        selectFeatures(attributes, tags, kCommonGposFeatureCount, records, kCommonGposFeatureCount, kCommonGposTags,
            kCommonGposRecords, kCommonGposFeatureCount);
        // Here slot 0 is 'cpsp', which wants the same case codes as 'case' did in substitution.
        if (!runHasCaseCode(buffer, first, end, false))
            tags[0] = 0;
        uint32_t extra = 0;
        if (shaperGpos && gposCount)
            extra = std::min(shaperGpos(attributes, tags + kCommonGposFeatureCount, records + kCommonGposFeatureCount,
                std::min(gposCount, kMaxShaperGposFeatures)), kMaxShaperGposFeatures);
        // With the substitution flag false, glyphs of kind 2 may take part in positioning.
        FeatureDispatcher dispatcher { { dispatchFilter }, false, records };
        sfntApplyFeatures(font, TagGPOS, scriptTag, language, tags, kCommonGposFeatureCount + extra, buffer, 0,
            buffer->count(), first, end, &dispatcher.base);
    }
    if (status)
        buffer->setStatus(status);
    return end;
}

} // namespace fontengine
