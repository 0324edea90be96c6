#include "text/fonts/layout/JustifierRules.h"

#include "text/fonts/layout/UnicodeProperties.h"

#include <cstring>

namespace fontengine {

namespace {

// Justification classes of the space rules.
enum SpaceClass : uint32_t { ClassOther = 0, ClassTab = 1, ClassLineEnd = 2, ClassSpace = 5, ClassFixedSpace = 6, ClassThinSpace = 7 };

bool isLanguage(const LanguageEntry* locale, const char* language)
{
    return locale && !strncmp(locale->language, language, sizeof locale->language);
}

// Forbids a break before record i when no verdict was given yet.
void forbidBreakBefore(GlyphBuffer* buffer, int32_t i)
{
    ClusterEntry& entry = buffer->cluster(i);
    if (!(entry.word1 & ClusterBreakMask))
        entry.word1 |= 1u << ClusterBreakShift;
}

} // namespace

uint32_t JustifierRules::punctuationWidthClass(uint32_t, bool) const
{
    return 3;
}

bool JustifierRules::chooseLeastAdjustment(const LineMeasure& fitting, const LineMeasure& overflow, Fixed21_11 width, int32_t* badness)
{
    int32_t overflowLevel, overflowPosition, fittingLevel, fittingPosition;
    overflow.badness(width, &overflowLevel, &overflowPosition);
    fitting.badness(width, &fittingLevel, &fittingPosition);
    if (badness)
        *badness = std::min(overflowLevel, fittingLevel);
    return fittingLevel < overflowLevel || (fittingLevel == overflowLevel && overflowPosition >= fittingPosition);
}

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

SpaceJustifierRules* SpaceJustifierRules::create(EngineAllocator* allocator, EngineStatus* status, const LanguageEntry* locale)
{
    bool letterGaps = isLanguage(locale, "th") || isLanguage(locale, "lo");
    auto* rules = engineNew<SpaceJustifierRules>(allocator, allocator, isLanguage(locale, "fr"), letterGaps);
    if (!rules)
        setFirstError(status, 0x014D3701);
    return rules;
}

void SpaceJustifierRules::destroy()
{
    engineDelete(m_allocator, this);
}

void SpaceJustifierRules::setSpaceSpec(int index, int32_t minimum, int32_t optimum, int32_t maximum)
{
    if (index < 0 || index > 3)
        return;
    int32_t priority = index == OrdinarySpace ? 0 : 1;
    m_specs[index] = { priority, minimum, optimum, maximum, priority, priority };
}

void SpaceJustifierRules::setLetterSpacing()
{
    m_specs[LetterGap] = { 2, 0, 0, 2048, 2, 2 };
}

void SpaceJustifierRules::assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const
{
    int32_t i = from;
    while (i < to) {
        int32_t clusterEnd = buffer->nextClusterStart(i, to);
        uint32_t codePoint = buffer->isText(i) ? uint32_t(buffer->glyph(i)) : 0;
        uint32_t value = ClassOther;
        if (codePoint == 0x09) {
            value = ClassTab;
        } else if (codePoint == 0x0A || codePoint == 0x0D || codePoint == 0x85 || codePoint == 0x2028 || codePoint == 0x2029) {
            value = ClassLineEnd;
        } else if (clusterEnd - i > 1) {
            value = ClassOther;
        } else if (codePoint == 0x20) {
            value = ClassSpace;
            if (m_french) {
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
                if (value != ClassSpace && clusterEnd <= to)
                    forbidBreakBefore(buffer, clusterEnd);
            }
        } else if (codePoint && unicodeIsWhiteSpace(codePoint)) {
            value = ClassFixedSpace;
        }
        for (int32_t r = i; r < clusterEnd; ++r)
            setJustificationClass(buffer, r, value);
        i = clusterEnd;
    }
}

bool SpaceJustifierRules::hangsAtLineEnd(uint32_t value) const
{
    if (value == ClassLineEnd || value == ClassSpace)
        return true;
    return (value == ClassFixedSpace || value == ClassThinSpace) && m_fixedSpacesHang;
}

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

const ElasticSpec* SpaceJustifierRules::pairSpec(uint32_t own, uint32_t neighbour, int) const
{
    if (neighbour == ClassTab || neighbour == ClassLineEnd || own == ClassTab || own == ClassFixedSpace)
        return nullptr;
    return &m_specs[LetterGap];
}

bool SpaceJustifierRules::interCharacterPassNeeded(const LineMeasure& measure) const
{
    return measure.spreadLevel() == kNoLevel || measure.spreadLevel() >= m_specs[LetterGap].spreadPriority;
}

bool SpaceJustifierRules::pairTakesTracking(uint32_t own, uint32_t neighbour, int) const
{
    return neighbour != ClassTab && neighbour != ClassLineEnd && own != ClassTab && own != ClassFixedSpace;
}

bool SpaceJustifierRules::chooseBreak(const LineMeasure& fitting, int32_t, const LineMeasure& overflow, int32_t, Fixed21_11 width,
    const GlyphBuffer*, int32_t* badness) const
{
    return chooseLeastAdjustment(fitting, overflow, width, badness);
}

} // namespace fontengine
