/*
 * Two sets of line justification rules, one working from spaces and one from East Asian character
 * classes, say which gaps of a line may stretch or shrink and which of two line ends to take.
 * assignBreakClasses comes first: it stamps a class number on the records of a range. The spec,
 * tracking and hanging queries then take such numbers and answer from small tables, where a null
 * spec means the class or pair has no entry. chooseBreak compares a line that fits with one that
 * overflows and returns true for the fitting one. The East Asian version may also read the stamped
 * classes back from the buffer.
 */
#include "text/fonts/layout/JustifierRules.h"

#include "text/fonts/layout/UnicodeProperties.h"

#include <cstring>

namespace fontengine {

namespace {

// Justification classes of the space rules.
enum SpaceClass : uint32_t { ClassOther = 0, ClassTab = 1, ClassLineEnd = 2, ClassSpace = 5, ClassFixedSpace = 6, ClassThinSpace = 7 };

// A null locale matches no language. The comparison is bounded by the size of the language field,
// so a code that fills the field needs no terminator, and a shorter one must match in full: "fr"
// does not match "frs".
bool isLanguage(const LanguageEntry* locale, const char* language)
{
    return locale && !strncmp(locale->language, language, sizeof locale->language);
}

// Forbids a break before record i when no verdict was given yet.
void forbidBreakBefore(GlyphBuffer* buffer, int32_t i)
{
    ClusterEntry& entry = buffer->cluster(i);
    // An earlier verdict, whichever it is, stays untouched. Because the field is known to be zero
    // here, a plain OR stores the value 1 without clearing anything first.
    if (!(entry.word1 & ClusterBreakMask))
        entry.word1 |= 1u << ClusterBreakShift;
}

} // namespace

// Answer for rules without a punctuation table. The East Asian override returns the same 3 for
// code points it does not list.
uint32_t JustifierRules::punctuationWidthClass(uint32_t, bool) const
{
    return 3;
}

// Picks the candidate whose adjustment reaches the lower level; true means the fitting line. On
// equal levels the smaller position wins, and a full tie goes to the fitting line. With both at
// level 1 and positions 300 for fitting and 400 for overflow, the result is true. The reported
// badness is the lower level, which is also the level of the winner. The badness pointer may be
// null.
bool JustifierRules::chooseLeastAdjustment(const LineMeasure& fitting, const LineMeasure& overflow, Fixed21_11 width, int32_t* badness)
{
    int32_t overflowLevel, overflowPosition, fittingLevel, fittingPosition;
    overflow.badness(width, &overflowLevel, &overflowPosition);
    fitting.badness(width, &fittingLevel, &fittingPosition);
    if (badness)
        *badness = std::min(overflowLevel, fittingLevel);
    return fittingLevel < overflowLevel || (fittingLevel == overflowLevel && overflowPosition >= fittingPosition);
}

// Each row is priority, minimum, optimum, maximum and two more priorities, the order setSpaceSpec
// also writes. Rows with three equal widths cannot flex. The row running from 1536 to 3072 around
// 2048 may shrink by a quarter or grow by half. The last row is the gap between letters: its
// optimum is 0, and it can open only when letterGaps raises its maximum to 2048.
SpaceJustifierRules::SpaceJustifierRules(EngineAllocator* allocator, bool french, bool letterGaps)
    : JustifierRules(allocator, false)
    , m_french(french)
    , m_specs {
        { 1, 2048, 2048, 2048, 1, 1 },
        { 0, 1536, 2048, 3072, 0, 0 },
        { 1, 1024, 1024, 1024, 1, 1 },
        { 2, 0, 0, letterGaps ? 2048 : 0, 2, 2 },
    }
{
}

// The locale is used only for its language: Thai and Lao get stretchable letter gaps, French gets
// the narrow spaces around punctuation. A null locale turns both off. When allocation fails, an
// error goes to status and the result is null, so callers must check it.
SpaceJustifierRules* SpaceJustifierRules::create(EngineAllocator* allocator, EngineStatus* status, const LanguageEntry* locale)
{
    bool letterGaps = isLanguage(locale, "th") || isLanguage(locale, "lo");
    auto* rules = engineNew<SpaceJustifierRules>(allocator, allocator, isLanguage(locale, "fr"), letterGaps);
    if (!rules)
        setFirstError(status, 0x014D3701);
    return rules;
}

// Counterpart of create: the object is released through the allocator it was built with. It must
// not be touched afterwards.
void SpaceJustifierRules::destroy()
{
    engineDelete(m_allocator, this);
}

// Replaces one of the four specs; an index outside 0 to 3 is ignored without an error. The widths
// are stored as given, so keeping minimum, optimum and maximum in order is up to the caller.
void SpaceJustifierRules::setSpaceSpec(int index, int32_t minimum, int32_t optimum, int32_t maximum)
{
    if (index < 0 || index > 3)
        return;
    // The ordinary space gets the first priority and everything else the second. This also applies
    // to the letter gap, which moves from priority 2 to 1 when it is set through here, and that
    // changes the answer of interCharacterPassNeeded.
    int32_t priority = index == OrdinarySpace ? 0 : 1;
    m_specs[index] = { priority, minimum, optimum, maximum, priority, priority };
}

// Gives any language the letter gap that the constructor reserves for Thai and Lao: no extra width
// at rest, up to 2048 when stretched.
void SpaceJustifierRules::setLetterSpacing()
{
    m_specs[LetterGap] = { 2, 0, 0, 2048, 2, 2 };
}

// Walks the range cluster by cluster and classifies each cluster by its first record.
// nextClusterStart has to move past i, or the loop would not end.
void SpaceJustifierRules::assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const
{
    int32_t i = from;
    while (i < to) {
        int32_t clusterEnd = buffer->nextClusterStart(i, to);
        // Records that are not text get code point 0, which matches none of the tests below and so
        // ends up as ClassOther.
        uint32_t codePoint = buffer->isText(i) ? uint32_t(buffer->glyph(i)) : 0;
        uint32_t value = ClassOther;
        // Tabs and line ends are tested before the cluster length, so a cluster of several records
        // that starts with a carriage return, such as CR LF, still counts as a line end. A space
        // in a longer cluster, for example one carrying a combining mark, is caught by the length
        // test and does not become an elastic space.
        if (codePoint == 0x09) {
            value = ClassTab;
        } else if (codePoint == 0x0A || codePoint == 0x0D || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029) {
            value = ClassLineEnd;
        } else if (clusterEnd - i > 1) {
            value = ClassOther;
        } else if (codePoint == 0x20) {
            value = ClassSpace;
            if (m_french) {
                // Both neighbours are looked up inside the given range only, so a guillemet just
                // before from, or a mark at to, has no influence. Splitting a paragraph at such a
                // point changes the class of the space.
                uint32_t before = i > from && buffer->isText(i - 1) ? uint32_t(buffer->glyph(i - 1)) : 0;
                uint32_t after = clusterEnd < to && buffer->isText(clusterEnd) ? uint32_t(buffer->glyph(clusterEnd)) : 0;
                // French sets a narrower fixed space inside guillemets and before high punctuation,
                // and never breaks there.
                if (before == 0x00AB)
                    value = ClassFixedSpace;
                else if (after == '!' || after == ';' || after == '?')
                    value = ClassThinSpace;
                else if (after == ':' || after == 0x00BB)
                    value = ClassFixedSpace;
                // A break after the space is recorded on the record that follows it, hence
                // clusterEnd and not i. In "mot !" the space becomes a thin space and the mark is
                // placed on the exclamation mark, so the two stay on one line.
                if (value != ClassSpace && clusterEnd <= to)
                    forbidBreakBefore(buffer, clusterEnd);
            }
        } else if (codePoint && unicodeIsWhiteSpace(codePoint)) {
            // Remaining white space keeps a fixed width class. Code point 0 is excluded first, so
            // records that are not text never reach the lookup.
            value = ClassFixedSpace;
        }
        // The whole cluster carries the class, so it can be read from the first or the last record
        // alike.
        for (int32_t r = i; r < clusterEnd; ++r)
            setJustificationClass(buffer, r, value);
        i = clusterEnd;
    }
}

// Line ends and ordinary spaces hang unconditionally, fixed and thin spaces only when
// m_fixedSpacesHang is set. Tabs do not hang.
bool SpaceJustifierRules::hangsAtLineEnd(uint32_t value) const
{
    if (value == ClassLineEnd || value == ClassSpace)
        return true;
    return (value == ClassFixedSpace || value == ClassThinSpace) && m_fixedSpacesHang;
}

// Elasticity of the character itself, as opposed to the gap beside it, which pairSpec covers.
// Tabs, line ends and other characters have none and yield null.
const ElasticSpec* SpaceJustifierRules::classSpec(uint32_t value) const
{
    switch (value) {
    case ClassSpace:
        return &m_specs[OrdinarySpace];
    case ClassFixedSpace:
        return &m_specs[FixedSpace];
    case ClassThinSpace:
        return &m_specs[ThinFixedSpace];
    default:
        return nullptr;
    }
}

// The letter gap is the only pair spec here, and the side makes no difference. The test is not
// symmetric: a fixed space rules out the gap as own, but not as neighbour.
const ElasticSpec* SpaceJustifierRules::pairSpec(uint32_t own, uint32_t neighbour, int) const
{
    if (neighbour == ClassTab || neighbour == ClassLineEnd || own == ClassTab || own == ClassFixedSpace)
        return nullptr;
    return &m_specs[LetterGap];
}

// Letter gaps matter only when the line cannot be spread at all or needs a level at or beyond the
// letter gap priority. With the initial priority of 2, a line that spreads at level 0 or 1 skips
// the pass. The priority is read from the spec because setSpaceSpec can change it.
bool SpaceJustifierRules::interCharacterPassNeeded(const LineMeasure& measure) const
{
    return measure.spreadLevel() == kNoLevel || measure.spreadLevel() >= m_specs[LetterGap].spreadPriority;
}

// True for exactly the pairs to which pairSpec gives a spec. A change to one condition needs the
// same change in the other.
bool SpaceJustifierRules::pairTakesTracking(uint32_t own, uint32_t neighbour, int) const
{
    return neighbour != ClassTab && neighbour != ClassLineEnd && own != ClassTab && own != ClassFixedSpace;
}

// The line ends and the buffer play no part: the measures alone decide.
bool SpaceJustifierRules::chooseBreak(const LineMeasure& fitting, int32_t, const LineMeasure& overflow, int32_t, Fixed21_11 width,
    const GlyphBuffer*, int32_t* badness) const
{
    return chooseLeastAdjustment(fitting, overflow, width, badness);
}

namespace {

// Width class of one punctuation mark per writing direction. The value 3 is also what unlisted
// code points get, so a row with 3 in one column is special in the other direction only.
struct PunctuationWidth {
    // Sixteen bits are enough for the listed marks. A larger code point compares above every entry
    // and falls off the end of the search.
    uint16_t codePoint;
    uint8_t horizontal;
    uint8_t vertical;
};

// Must stay sorted by code point, since the lookup is a binary search.
constexpr PunctuationWidth kPunctuationWidths[] = {
    { 0x2010, 1, 1 }, { 0x2018, 0, 0 }, { 0x2019, 2, 2 }, { 0x201C, 0, 0 }, { 0x201D, 2, 2 }, { 0x3001, 2, 2 },
    { 0x3002, 2, 2 }, { 0x3008, 0, 0 }, { 0x3009, 2, 2 }, { 0x300A, 0, 0 }, { 0x300B, 2, 2 }, { 0x300C, 0, 0 },
    { 0x300D, 2, 2 }, { 0x300E, 0, 0 }, { 0x300F, 2, 2 }, { 0x3010, 0, 0 }, { 0x3011, 2, 2 }, { 0x3014, 0, 0 },
    { 0x3015, 2, 2 }, { 0x3016, 0, 0 }, { 0x3017, 2, 2 }, { 0x3018, 0, 0 }, { 0x3019, 2, 2 }, { 0x301A, 0, 0 },
    { 0x301B, 2, 2 }, { 0x301D, 0, 0 }, { 0x301E, 2, 2 }, { 0x301F, 2, 2 }, { 0x30FB, 1, 1 }, { 0xFE17, 3, 0 },
    { 0xFE18, 3, 2 }, { 0xFE35, 3, 0 }, { 0xFE36, 3, 2 }, { 0xFE37, 3, 0 }, { 0xFE38, 3, 2 }, { 0xFE39, 3, 0 },
    { 0xFE3A, 3, 2 }, { 0xFE3B, 3, 0 }, { 0xFE3C, 3, 2 }, { 0xFE3D, 3, 0 }, { 0xFE3E, 3, 2 }, { 0xFE3F, 3, 0 },
    { 0xFE40, 3, 2 }, { 0xFE41, 3, 0 }, { 0xFE42, 3, 2 }, { 0xFE43, 3, 0 }, { 0xFE44, 3, 2 }, { 0xFE47, 3, 0 },
    { 0xFE48, 3, 2 }, { 0xFF08, 0, 0 }, { 0xFF09, 2, 2 }, { 0xFF0C, 2, 2 }, { 0xFF0E, 2, 2 }, { 0xFF1A, 1, 3 },
    { 0xFF1B, 1, 3 }, { 0xFF3B, 0, 0 }, { 0xFF3D, 2, 2 }, { 0xFF5B, 0, 0 }, { 0xFF5D, 2, 2 }, { 0xFF5F, 0, 0 },
    { 0xFF60, 2, 2 },
};

// An inclusive range with one class. The last two fields are flags, not classes: 0 means the class
// does not hold in that direction and class 30 applies instead. Digits 0x30 to 0x39 are class 36
// horizontally and 30 vertically, while 0xFE35 is class 6 only vertically.
struct EastAsianRange {
    uint32_t first;
    uint32_t last;
    uint8_t value;
    uint8_t horizontal;
    uint8_t vertical;
};

// Sorted ranges; code points outside every range are class 30 in both directions.
constexpr EastAsianRange kEastAsianClasses[] = {
    { 0x00000, 0x00008, 0, 1, 1 }, { 0x00009, 0x00009, 1, 1, 1 }, { 0x0000A, 0x0000A, 2, 1, 1 }, { 0x0000B, 0x0000C, 0, 1, 1 },
    { 0x0000D, 0x0000D, 2, 1, 1 }, { 0x0000E, 0x0001F, 0, 1, 1 }, { 0x00020, 0x00020, 38, 1, 1 }, { 0x00021, 0x0002F, 37, 1, 0 },
    { 0x00030, 0x00039, 36, 1, 0 }, { 0x0003A, 0x00084, 37, 1, 0 }, { 0x00085, 0x00085, 2, 1, 1 }, { 0x00086, 0x0009F, 37, 1, 0 },
    { 0x000A0, 0x000A0, 38, 1, 1 }, { 0x000A1, 0x000A1, 37, 1, 0 }, { 0x000A2, 0x000A2, 23, 1, 1 }, { 0x000A3, 0x000A3, 22, 1, 1 },
    { 0x000A4, 0x000AC, 37, 1, 0 }, { 0x000AD, 0x000AD, 0, 1, 1 }, { 0x000AE, 0x000AF, 37, 1, 0 }, { 0x000B0, 0x000B0, 23, 1, 1 },
    { 0x000B1, 0x003A1, 37, 1, 0 }, { 0x003A3, 0x010FF, 37, 1, 0 }, { 0x0115A, 0x0115E, 37, 1, 0 }, { 0x011A3, 0x011A7, 37, 1, 0 },
    { 0x011FA, 0x0167F, 37, 1, 0 }, { 0x01680, 0x01680, 38, 1, 1 }, { 0x01681, 0x0180D, 37, 1, 0 }, { 0x0180E, 0x0180E, 38, 1, 1 },
    { 0x0180F, 0x01FFF, 37, 1, 0 }, { 0x02000, 0x0200A, 38, 1, 1 }, { 0x0200B, 0x0200D, 0, 1, 1 }, { 0x02010, 0x02010, 15, 1, 1 },
    { 0x02011, 0x02013, 37, 1, 0 }, { 0x02014, 0x02015, 21, 1, 1 }, { 0x02016, 0x02017, 37, 1, 0 }, { 0x02018, 0x02018, 7, 1, 1 },
    { 0x02019, 0x02019, 10, 1, 1 }, { 0x0201A, 0x0201B, 37, 1, 0 }, { 0x0201C, 0x0201C, 7, 1, 1 }, { 0x0201D, 0x0201D, 10, 1, 1 },
    { 0x0201E, 0x02024, 37, 1, 0 }, { 0x02025, 0x02026, 21, 1, 1 }, { 0x02027, 0x02027, 37, 1, 0 }, { 0x02028, 0x02029, 2, 1, 1 },
    { 0x0202F, 0x0202F, 38, 1, 1 }, { 0x02030, 0x02030, 23, 1, 1 }, { 0x02031, 0x02031, 37, 1, 0 }, { 0x02032, 0x02033, 23, 1, 1 },
    { 0x02034, 0x02043, 37, 1, 0 }, { 0x02045, 0x02051, 37, 1, 0 }, { 0x02053, 0x0205E, 37, 1, 0 }, { 0x0205F, 0x0205F, 38, 1, 1 },
    { 0x02063, 0x02063, 0, 1, 1 }, { 0x02071, 0x02071, 37, 1, 0 }, { 0x0207D, 0x0207F, 37, 1, 0 }, { 0x0208D, 0x0208E, 37, 1, 0 },
    { 0x02090, 0x02094, 37, 1, 0 }, { 0x02102, 0x02102, 37, 1, 0 }, { 0x02103, 0x02103, 23, 1, 1 }, { 0x02107, 0x02107, 37, 1, 0 },
    { 0x0210A, 0x02113, 37, 1, 0 }, { 0x02115, 0x02115, 37, 1, 0 }, { 0x02119, 0x0211D, 37, 1, 0 }, { 0x02124, 0x02124, 37, 1, 0 },
    { 0x02126, 0x02126, 37, 1, 0 }, { 0x02128, 0x02128, 37, 1, 0 }, { 0x0212A, 0x0212D, 37, 1, 0 }, { 0x0212F, 0x02131, 37, 1, 0 },
    { 0x02133, 0x02139, 37, 1, 0 }, { 0x0213C, 0x0213F, 37, 1, 0 }, { 0x02145, 0x02149, 37, 1, 0 }, { 0x022EF, 0x022EF, 21, 1, 1 },
    { 0x02329, 0x0232A, 37, 1, 0 }, { 0x023B4, 0x023B6, 37, 1, 0 }, { 0x02768, 0x02775, 37, 1, 0 }, { 0x027C5, 0x027C6, 37, 1, 0 },
    { 0x027E6, 0x027EB, 37, 1, 0 }, { 0x02983, 0x02998, 37, 1, 0 }, { 0x029D8, 0x029DB, 37, 1, 0 }, { 0x029FC, 0x029FD, 37, 1, 0 },
    { 0x02C00, 0x02C2E, 37, 1, 0 }, { 0x02C30, 0x02C5E, 37, 1, 0 }, { 0x02C80, 0x02CE4, 37, 1, 0 }, { 0x02CF9, 0x02CFC, 37, 1, 0 },
    { 0x02CFE, 0x02D25, 37, 1, 0 }, { 0x02D30, 0x02D65, 37, 1, 0 }, { 0x02D6F, 0x02D6F, 37, 1, 0 }, { 0x02D80, 0x02D96, 37, 1, 0 },
    { 0x02DA0, 0x02DA6, 37, 1, 0 }, { 0x02DA8, 0x02DAE, 37, 1, 0 }, { 0x02DB0, 0x02DB6, 37, 1, 0 }, { 0x02DB8, 0x02DBE, 37, 1, 0 },
    { 0x02DC0, 0x02DC6, 37, 1, 0 }, { 0x02DC8, 0x02DCE, 37, 1, 0 }, { 0x02DD0, 0x02DD6, 37, 1, 0 }, { 0x02DD8, 0x02DDE, 37, 1, 0 },
    { 0x02E00, 0x02E17, 37, 1, 0 }, { 0x02E1C, 0x02E1D, 37, 1, 0 }, { 0x03000, 0x03000, 24, 1, 1 }, { 0x03001, 0x03001, 11, 1, 1 },
    { 0x03002, 0x03002, 13, 1, 1 }, { 0x03005, 0x03005, 25, 1, 1 }, { 0x03008, 0x03008, 7, 1, 1 }, { 0x03009, 0x03009, 10, 1, 1 },
    { 0x0300A, 0x0300A, 7, 1, 1 }, { 0x0300B, 0x0300B, 10, 1, 1 }, { 0x0300C, 0x0300C, 5, 1, 1 }, { 0x0300D, 0x0300D, 8, 1, 1 },
    { 0x0300E, 0x0300E, 5, 1, 1 }, { 0x0300F, 0x0300F, 8, 1, 1 }, { 0x03010, 0x03010, 7, 1, 1 }, { 0x03011, 0x03011, 10, 1, 1 },
    { 0x03014, 0x03014, 7, 1, 1 }, { 0x03015, 0x03015, 10, 1, 1 }, { 0x03016, 0x03016, 7, 1, 1 }, { 0x03017, 0x03017, 10, 1, 1 },
    { 0x03018, 0x03018, 7, 1, 1 }, { 0x03019, 0x03019, 10, 1, 1 }, { 0x0301A, 0x0301A, 7, 1, 1 }, { 0x0301B, 0x0301B, 10, 1, 1 },
    { 0x0301C, 0x0301C, 17, 1, 1 }, { 0x0301D, 0x0301D, 7, 1, 1 }, { 0x0301E, 0x0301F, 10, 1, 1 }, { 0x0303B, 0x0303B, 25, 1, 1 },
    { 0x03040, 0x03040, 28, 1, 1 }, { 0x03041, 0x03041, 27, 1, 1 }, { 0x03042, 0x03042, 28, 1, 1 }, { 0x03043, 0x03043, 27, 1, 1 },
    { 0x03044, 0x03044, 28, 1, 1 }, { 0x03045, 0x03045, 27, 1, 1 }, { 0x03046, 0x03046, 28, 1, 1 }, { 0x03047, 0x03047, 27, 1, 1 },
    { 0x03048, 0x03048, 28, 1, 1 }, { 0x03049, 0x03049, 27, 1, 1 }, { 0x0304A, 0x03062, 28, 1, 1 }, { 0x03063, 0x03063, 27, 1, 1 },
    { 0x03064, 0x03082, 28, 1, 1 }, { 0x03083, 0x03083, 27, 1, 1 }, { 0x03084, 0x03084, 28, 1, 1 }, { 0x03085, 0x03085, 27, 1, 1 },
    { 0x03086, 0x03086, 28, 1, 1 }, { 0x03087, 0x03087, 27, 1, 1 }, { 0x03088, 0x0308D, 28, 1, 1 }, { 0x0308E, 0x0308E, 27, 1, 1 },
    { 0x0308F, 0x03094, 28, 1, 1 }, { 0x03095, 0x03096, 27, 1, 1 }, { 0x03097, 0x0309C, 28, 1, 1 }, { 0x0309D, 0x0309E, 25, 1, 1 },
    { 0x0309F, 0x0309F, 28, 1, 1 }, { 0x030A0, 0x030A0, 16, 1, 1 }, { 0x030A1, 0x030A1, 27, 1, 1 }, { 0x030A2, 0x030A2, 29, 1, 1 },
    { 0x030A3, 0x030A3, 27, 1, 1 }, { 0x030A4, 0x030A4, 29, 1, 1 }, { 0x030A5, 0x030A5, 27, 1, 1 }, { 0x030A6, 0x030A6, 29, 1, 1 },
    { 0x030A7, 0x030A7, 27, 1, 1 }, { 0x030A8, 0x030A8, 29, 1, 1 }, { 0x030A9, 0x030A9, 27, 1, 1 }, { 0x030AA, 0x030C2, 29, 1, 1 },
    { 0x030C3, 0x030C3, 27, 1, 1 }, { 0x030C4, 0x030E2, 29, 1, 1 }, { 0x030E3, 0x030E3, 27, 1, 1 }, { 0x030E4, 0x030E4, 29, 1, 1 },
    { 0x030E5, 0x030E5, 27, 1, 1 }, { 0x030E6, 0x030E6, 29, 1, 1 }, { 0x030E7, 0x030E7, 27, 1, 1 }, { 0x030E8, 0x030ED, 29, 1, 1 },
    { 0x030EE, 0x030EE, 27, 1, 1 }, { 0x030EF, 0x030F4, 29, 1, 1 }, { 0x030F5, 0x030F6, 27, 1, 1 }, { 0x030F7, 0x030FA, 29, 1, 1 },
    { 0x030FB, 0x030FB, 19, 1, 1 }, { 0x030FC, 0x030FC, 26, 1, 1 }, { 0x030FD, 0x030FE, 25, 1, 1 }, { 0x030FF, 0x030FF, 29, 1, 1 },
    { 0x031F0, 0x031FF, 27, 1, 1 }, { 0x0A800, 0x0A801, 37, 1, 0 }, { 0x0A803, 0x0A805, 37, 1, 0 }, { 0x0A807, 0x0A80A, 37, 1, 0 },
    { 0x0A80C, 0x0A822, 37, 1, 0 }, { 0x0FB00, 0x0FE0F, 37, 1, 0 }, { 0x0FE17, 0x0FE17, 7, 0, 1 }, { 0x0FE18, 0x0FE18, 10, 0, 1 },
    { 0x0FE1A, 0x0FE1F, 37, 1, 0 }, { 0x0FE30, 0x0FE31, 21, 0, 1 }, { 0x0FE35, 0x0FE35, 6, 0, 1 }, { 0x0FE36, 0x0FE36, 9, 0, 1 },
    { 0x0FE37, 0x0FE37, 7, 0, 1 }, { 0x0FE38, 0x0FE38, 10, 0, 1 }, { 0x0FE39, 0x0FE39, 7, 0, 1 }, { 0x0FE3A, 0x0FE3A, 10, 0, 1 },
    { 0x0FE3B, 0x0FE3B, 7, 0, 1 }, { 0x0FE3C, 0x0FE3C, 10, 0, 1 }, { 0x0FE3D, 0x0FE3D, 7, 0, 1 }, { 0x0FE3E, 0x0FE3E, 10, 0, 1 },
    { 0x0FE3F, 0x0FE3F, 7, 0, 1 }, { 0x0FE40, 0x0FE40, 10, 0, 1 }, { 0x0FE41, 0x0FE41, 5, 0, 1 }, { 0x0FE42, 0x0FE42, 8, 0, 1 },
    { 0x0FE43, 0x0FE43, 5, 0, 1 }, { 0x0FE44, 0x0FE44, 8, 0, 1 }, { 0x0FE47, 0x0FE47, 7, 0, 1 }, { 0x0FE48, 0x0FE48, 10, 0, 1 },
    { 0x0FE53, 0x0FE53, 37, 1, 0 }, { 0x0FE67, 0x0FE67, 37, 1, 0 }, { 0x0FE6C, 0x0FEFE, 37, 1, 0 }, { 0x0FEFF, 0x0FEFF, 0, 1, 1 },
    { 0x0FF01, 0x0FF01, 20, 1, 1 }, { 0x0FF04, 0x0FF04, 22, 1, 1 }, { 0x0FF05, 0x0FF05, 23, 1, 1 }, { 0x0FF08, 0x0FF08, 6, 1, 1 },
    { 0x0FF09, 0x0FF09, 9, 1, 1 }, { 0x0FF0C, 0x0FF0C, 12, 1, 1 }, { 0x0FF0E, 0x0FF0E, 14, 1, 1 }, { 0x0FF10, 0x0FF19, 31, 1, 1 },
    { 0x0FF1A, 0x0FF1B, 18, 1, 0 }, { 0x0FF1F, 0x0FF1F, 20, 1, 1 }, { 0x0FF3B, 0x0FF3B, 7, 1, 1 }, { 0x0FF3D, 0x0FF3D, 10, 1, 1 },
    { 0x0FF5B, 0x0FF5B, 7, 1, 1 }, { 0x0FF5D, 0x0FF5D, 10, 1, 1 }, { 0x0FF5E, 0x0FF5E, 27, 1, 1 }, { 0x0FF5F, 0x0FF5F, 6, 1, 1 },
    { 0x0FF60, 0x0FF60, 9, 1, 1 }, { 0x0FF61, 0x0FF65, 37, 1, 0 }, { 0x0FF66, 0x0FF9F, 29, 1, 1 }, { 0x0FFE0, 0x0FFE0, 23, 1, 1 },
    { 0x0FFE1, 0x0FFE1, 22, 1, 1 }, { 0x0FFE5, 0x0FFE5, 22, 1, 1 }, { 0x0FFFD, 0x0FFFD, 37, 1, 0 }, { 0x10000, 0x1FFFF, 37, 1, 0 },
    { 0x2FFFE, 0x2FFFF, 37, 1, 0 }, { 0x3FFFE, 0x10FFFF, 37, 1, 0 },
};

constexpr uint32_t kOtherClass = 30;

// Legacy spacing: classes to groups, and per (preceding group, following group) a byte whose
// low nibble is the spacing code before the following character and high nibble the one after the
// preceding character.
constexpr uint8_t kLegacyGroups[40] = { 0, 0, 0, 0, 2, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 12, 13, 8, 7, 9, 10, 11, 12, 13, 14, 14, 14, 2, 2, 2, 15, 0, 0, 0, 0, 1, 1, 16, 9 };
// Rows are the preceding group, columns the following one. No cell fills both nibbles, so just one
// of the two characters carries the gap and it is not counted twice. Row 0 and column 0 are empty,
// which keeps group 0 out of all spacing. Codes run up to 7 and must stay within kLegacySpecs.
constexpr uint8_t kLegacyCells[17][17] = {
    { 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00 },
    { 0x00, 0x00, 0x03, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x30, 0x00, 0x30, 0x10, 0x00, 0x03, 0x03, 0x00 },
    { 0x00, 0x30, 0x10, 0x07, 0x10, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00 },
    { 0x00, 0x70, 0x70, 0x70, 0x00, 0x00, 0x00, 0x04, 0x04, 0x70, 0x70, 0x70, 0x70, 0x00, 0x70, 0x70, 0x00 },
    { 0x00, 0x60, 0x60, 0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60, 0x60, 0x60, 0x60, 0x00, 0x60, 0x60, 0x00 },
    { 0x00, 0x50, 0x50, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x50, 0x00 },
    { 0x00, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00 },
    { 0x00, 0x40, 0x40, 0x40, 0x40, 0x00, 0x00, 0x04, 0x04, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x00 },
    { 0x00, 0x30, 0x10, 0x40, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00 },
    { 0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x00, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x00, 0x10, 0x00 },
    { 0x00, 0x30, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x20, 0x10, 0x07, 0x00, 0x00, 0x00, 0x04, 0x04, 0x00, 0x10, 0x10, 0x10, 0x00, 0x10, 0x10, 0x00 },
    { 0x00, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20 },
};
// Indexed by the nibble from kLegacyCells; entry 0 is a placeholder, as code 0 yields no spec.
// Code 1 is closed at rest and can only open, while codes 4 to 7 rest at their maximum and can
// only shrink. Codes 5, 6 and 7 share the same widths and differ just in priority: 0, 2 and 3.
constexpr ElasticSpec kLegacySpecs[8] = {
    { -1, 0, 0, 0, -1, -1 }, { 0, 0, 0, 2048, 0, 0 }, { 0, 0, 0, 1024, 0, 0 }, { 0, 256, 512, 1024, 0, 0 }, { 1, 0, 512, 512, 1, 1 },
    { 0, 0, 1024, 1024, 0, 0 }, { 2, 0, 1024, 1024, 2, 2 }, { 3, 0, 1024, 1024, 3, 3 },
};
// Used for class 38 when legacy spacing is off: the width may go from half the optimum to one and
// a half times it.
constexpr ElasticSpec kIdeographicSpace { 0, 1024, 2048, 3072, 0, 0 };
// No width at rest and no shrinking, with growth up to 256. Its priority fields differ from one
// another, unlike those of the specs above.
constexpr ElasticSpec kNormalGapSpec { -1, 0, 0, 256, 2, 0 };

} // namespace

EastAsianJustifierRules::EastAsianJustifierRules(EngineAllocator* allocator, bool legacySpacing)
    : JustifierRules(allocator, true)
    , m_legacySpacing(legacySpacing)
{
}

// The allocator must not be null, as its query callback is read at once. Without a callback legacy
// spacing is on; with one, any answer but 1 turns it off. The language entry is ignored. A failed
// allocation is reported in status and returns null.
EastAsianJustifierRules* EastAsianJustifierRules::create(EngineAllocator* allocator, EngineStatus* status, const LanguageEntry*)
{
    // The host answers query 1 with whether the legacy spacing tables are in use.
    bool legacy = allocator->query ? allocator->query(allocator, 1) == 1 : true;
    auto* rules = engineNew<EastAsianJustifierRules>(allocator, allocator, legacy);
    if (!rules)
        setFirstError(status, 0x05523801);
    return rules;
}

void EastAsianJustifierRules::destroy()
{
    engineDelete(m_allocator, this);
}

uint32_t EastAsianJustifierRules::punctuationWidthClass(uint32_t codePoint, bool vertical) const
{
    const PunctuationWidth* end = kPunctuationWidths + sizeof(kPunctuationWidths) / sizeof(kPunctuationWidths[0]);
    const PunctuationWidth* entry = std::lower_bound(kPunctuationWidths, end, codePoint,
        [](const PunctuationWidth& width, uint32_t value) { return width.codePoint < value; });
    // The search stops at the first entry not below the code point, which may be a different mark.
    // 0x2011 lands on 0x2018, fails the equality test and gets 3.
    if (entry == end || entry->codePoint != codePoint)
        return 3;
    return vertical ? entry->vertical : entry->horizontal;
}

uint32_t EastAsianJustifierRules::characterClass(uint32_t codePoint, bool vertical, bool legacy)
{
    // This dash is settled before the table because its class depends on the spacing mode as well
    // as the direction. The table row covering 0x2011 to 0x2013 is therefore not consulted for it.
    if (codePoint == 0x2013)
        return legacy ? (vertical ? kOtherClass : 37) : 17;
    const EastAsianRange* end = kEastAsianClasses + sizeof(kEastAsianClasses) / sizeof(kEastAsianClasses[0]);
    // Finds the first range that starts beyond the code point, so the one before it is the only
    // range that can contain it. The end still has to be checked because the ranges leave gaps:
    // 0x4E00 falls behind the range ending at 0x31FF and gets class 30, while 0x3042 hits its own
    // range and gets 28.
    const EastAsianRange* after = std::upper_bound(kEastAsianClasses, end, codePoint,
        [](uint32_t value, const EastAsianRange& range) { return value < range.first; });
    if (after == kEastAsianClasses || codePoint > after[-1].last)
        return kOtherClass;
    const EastAsianRange& range = after[-1];
    return (vertical ? range.vertical : range.horizontal) ? range.value : kOtherClass;
}

void EastAsianJustifierRules::assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const
{
    int32_t i = from;
    while (i < to) {
        int32_t clusterEnd = buffer->nextClusterStart(i, to);
        // Rotations 1 and 3 count as vertical text. The first record decides for the whole
        // cluster.
        bool vertical = buffer->rotation(i) == 1 || buffer->rotation(i) == 3;
        uint32_t value = characterClass(uint32_t(buffer->glyph(i)), vertical, m_legacySpacing);
        // A space that shares its cluster with other records, such as a combining mark, is treated
        // as class 37. Left at 38 it would hang at the line end and, without legacy spacing,
        // stretch like a space.
        if (clusterEnd - i > 1 && value == 38)
            value = 37;
        // Every record gets the class because chooseBreak reads the record just before a line end,
        // which can be the last one of a cluster.
        for (int32_t r = i; r < clusterEnd; ++r)
            setJustificationClass(buffer, r, value);
        i = clusterEnd;
    }
}

// Class 2 holds the line ends and class 38 the spaces. Class 24, the ideographic space 0x3000,
// hangs only if m_trailingSpacesHang is set.
bool EastAsianJustifierRules::hangsAtLineEnd(uint32_t value) const
{
    if (value == 2 || value == 38)
        return true;
    return value == 24 && m_trailingSpacesHang;
}

// Under legacy spacing no character is elastic in itself; all the give comes from the gaps found
// by pairSpec.
const ElasticSpec* EastAsianJustifierRules::classSpec(uint32_t value) const
{
    return value == 38 && !m_legacySpacing ? &kIdeographicSpace : nullptr;
}

const ElasticSpec* EastAsianJustifierRules::pairSpec(uint32_t own, uint32_t neighbour, int side) const
{
    // FIXME: the normal-spacing tables, for a host that does not ask for the legacy ones.
    if (own >= 40 || neighbour >= 40)
        return nullptr;
    // Take a digit (class 36, group 1) before a hiragana letter (class 28, group 2). The cell is
    // 0x03, so the digit gets nothing on side 0 and the letter gets spec 3 on side 1. In the
    // reverse order the cell is 0x30, and the letter gets spec 3 on side 0. The gap belongs to the
    // hiragana letter both times.
    uint32_t ownGroup = kLegacyGroups[own];
    uint32_t neighbourGroup = kLegacyGroups[neighbour];
    // Side 1 (before this character) reads the cell (neighbour, own) low nibble; side 0 (after
    // it) the cell (own, neighbour) high nibble.
    uint8_t cell = side == 1 ? kLegacyCells[neighbourGroup][ownGroup] : kLegacyCells[ownGroup][neighbourGroup];
    uint32_t spec = side == 1 ? cell & 0xF : cell >> 4;
    return spec && spec < 8 ? &kLegacySpecs[spec] : nullptr;
}

const ElasticSpec& EastAsianJustifierRules::defaultGapSpec() const
{
    return kNormalGapSpec;
}

// Tracking is refused next to a tab or line end, and for a tab itself. Unlike in the space rules,
// this test is independent of pairSpec.
bool EastAsianJustifierRules::pairTakesTracking(uint32_t own, uint32_t neighbour, int) const
{
    return neighbour != 1 && neighbour != 2 && own != 1;
}

// Returns true for the fitting line. The style decides the method: comparing adjustments, keeping
// the first candidate, or swapping it depending on the characters at the line end. Only the first
// of these reports a real badness; the other two set it to 0.
bool EastAsianJustifierRules::chooseBreak(const LineMeasure& fitting, int32_t fittingEnd, const LineMeasure& overflow, int32_t overflowEnd,
    Fixed21_11 width, const GlyphBuffer* buffer, int32_t* badness) const
{
    if (m_style == PrioritizeLeastAdjustment)
        return chooseLeastAdjustment(fitting, overflow, width, badness);
    if (badness)
        *badness = 0;
    // Legacy spacing starts from the fitting line in every case. Otherwise it comes first only if
    // it ends before the overflowing one.
    bool fittingFirst = m_legacySpacing || fittingEnd < overflowEnd;
    if (m_style == PushOutOnly)
        return fittingFirst;
    // Push in: the other candidate wins when the first would start or end a line with a
    // character that may not stand there, and the other fits once distributed.
    int32_t candidateEnd = fittingFirst ? fittingEnd : overflowEnd;
    int32_t otherEnd = fittingFirst ? overflowEnd : fittingEnd;
    const LineMeasure& other = fittingFirst ? overflow : fitting;
    // Class 0 stands in when there is no record to read, at the end of the buffer or for an empty
    // line, and it matches none of the ranges below. If the ends are one record apart, say 10 and
    // 11, both lookups read record 10.
    uint32_t next = candidateEnd < buffer->count() ? justificationClass(buffer, candidateEnd) : 0;
    uint32_t otherLast = otherEnd > 0 ? justificationClass(buffer, otherEnd - 1) : 0;
    // If record 10 is the full stop 0x3002, class 13, otherLast falls within 5 to 21. The
    // overflowing line then wins, provided it can be squeezed to the width, and the full stop
    // stays on the line. Without legacy spacing, two class 37 characters at these places also ask
    // for the swap.
    bool forbidden = (next >= 5 && next <= 7) || (otherLast >= 5 && otherLast <= 21) || (otherLast >= 25 && otherLast <= 27)
        || (!m_legacySpacing && next == 37 && otherLast == 37);
    // The swap depends on the other line fitting. If it does not, the first candidate stands in
    // spite of the forbidden character.
    if (forbidden && other.fitsAfterDistribution(width))
        return !fittingFirst;
    return fittingFirst;
}

} // namespace fontengine
