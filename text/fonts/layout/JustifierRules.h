#pragma once

// The language-specific decisions of line breaking and spacing: which clusters hang at a line
// end, how wide spaces may become, which gaps appear between characters, and which of two
// candidate breaks to prefer. Line layout and segmentation call the rules and never look inside.

#include "text/fonts/layout/GlyphBuffer.h"
#include "text/fonts/layout/LineMeasure.h"

namespace fontengine {

struct LanguageEntry;

enum LineJustification : int32_t { Unjustified = 0, AllButLast = 1, AllIncludingLast = 2, AllButMandatoryBreak = 3 };

// The justification class of a record (flags bits 17..23), written by assignBreakClasses.
inline uint32_t justificationClass(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->record(i).flags >> 17) & 0x7F;
}

inline void setJustificationClass(GlyphBuffer* buffer, int32_t i, uint32_t value)
{
    GlyphRecord& record = buffer->record(i);
    record.flags = (record.flags & ~(0x7Fu << 17)) | ((value & 0x7F) << 17);
}

class JustifierRules {
public:
    virtual ~JustifierRules() = default;
    virtual void destroy() = 0;

    bool isEastAsian() const { return m_eastAsian; }
    int32_t lineJustification() const { return m_lineJustification; }
    void setLineJustification(int32_t value) { m_lineJustification = value; }

    // 3 (none) unless the rules compress punctuation.
    virtual uint32_t punctuationWidthClass(uint32_t codePoint, bool vertical) const;
    virtual void assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const = 0;
    virtual bool hangsAtLineEnd(uint32_t justificationClass) const = 0;
    virtual const ElasticSpec* classSpec(uint32_t justificationClass) const = 0;
    virtual const ElasticSpec* pairSpec(uint32_t own, uint32_t neighbour, int side) const = 0;
    virtual bool interCharacterPassOptional() const = 0;
    virtual bool interCharacterPassNeeded(const LineMeasure& measure) const = 0;
    virtual const ElasticSpec& defaultGapSpec() const = 0;
    virtual bool pairTakesTracking(uint32_t own, uint32_t neighbour, int side) const = 0;
    // True to take the fitting line (to be stretched) over the overflowing one (to be shrunk).
    virtual bool chooseBreak(const LineMeasure& fitting, int32_t fittingEnd, const LineMeasure& overflow, int32_t overflowEnd,
        Fixed21_11 width, const GlyphBuffer* buffer, int32_t* badness) const = 0;

protected:
    JustifierRules(EngineAllocator* allocator, bool eastAsian)
        : m_allocator(allocator)
        , m_eastAsian(eastAsian)
    {
    }
    // The least-adjustment choice: the candidate of lower badness, the fitting one on a tie
    // unless the overflowing one needs less.
    static bool chooseLeastAdjustment(const LineMeasure& fitting, const LineMeasure& overflow, Fixed21_11 width, int32_t* badness);

    EngineAllocator* m_allocator;
    bool m_eastAsian;
    int32_t m_lineJustification { Unjustified };
};

// The rules of spaced scripts, with the French spacing before high punctuation and the letter
// gaps of Thai and Lao.
class SpaceJustifierRules final : public JustifierRules {
public:
    static SpaceJustifierRules* create(EngineAllocator* allocator, EngineStatus* status, const LanguageEntry* locale);
    void destroy() override;

    enum Spec { FixedSpace, OrdinarySpace, ThinFixedSpace, LetterGap };
    void setSpaceSpec(int index, int32_t minimum, int32_t optimum, int32_t maximum);
    void setLetterSpacing();
    const ElasticSpec& spec(int index) const { return m_specs[index]; }

    void assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const override;
    bool hangsAtLineEnd(uint32_t justificationClass) const override;
    const ElasticSpec* classSpec(uint32_t justificationClass) const override;
    const ElasticSpec* pairSpec(uint32_t own, uint32_t neighbour, int side) const override;
    bool interCharacterPassOptional() const override { return m_specs[LetterGap].maximum == 0; }
    bool interCharacterPassNeeded(const LineMeasure& measure) const override;
    const ElasticSpec& defaultGapSpec() const override { return m_specs[OrdinarySpace]; }
    bool pairTakesTracking(uint32_t own, uint32_t neighbour, int side) const override;
    bool chooseBreak(const LineMeasure& fitting, int32_t fittingEnd, const LineMeasure& overflow, int32_t overflowEnd,
        Fixed21_11 width, const GlyphBuffer* buffer, int32_t* badness) const override;

    SpaceJustifierRules(EngineAllocator* allocator, bool french, bool letterGaps);

private:
    bool m_french;
    ElasticSpec m_specs[4];
    bool m_fixedSpacesHang { true };
};

// The rules of East Asian composition: a class per character, inter-character spacing by the
// classes of neighbours, compression of full-width punctuation, and line-end rules (kinsoku).
class EastAsianJustifierRules final : public JustifierRules {
public:
    enum Style : uint8_t { PushInKinsoku, PushOutOnly, PrioritizeLeastAdjustment };

    static EastAsianJustifierRules* create(EngineAllocator* allocator, EngineStatus* status, const LanguageEntry* locale);
    void destroy() override;

    void setStyle(Style style) { m_style = style; }
    void setComposeTrailingIdeographicSpaces(bool compose) { m_trailingSpacesHang = !compose; }

    uint32_t punctuationWidthClass(uint32_t codePoint, bool vertical) const override;
    void assignBreakClasses(GlyphBuffer* buffer, int32_t from, int32_t to) const override;
    bool hangsAtLineEnd(uint32_t justificationClass) const override;
    const ElasticSpec* classSpec(uint32_t justificationClass) const override;
    const ElasticSpec* pairSpec(uint32_t own, uint32_t neighbour, int side) const override;
    bool interCharacterPassOptional() const override { return false; }
    bool interCharacterPassNeeded(const LineMeasure&) const override { return true; }
    const ElasticSpec& defaultGapSpec() const override;
    bool pairTakesTracking(uint32_t own, uint32_t neighbour, int side) const override;
    bool chooseBreak(const LineMeasure& fitting, int32_t fittingEnd, const LineMeasure& overflow, int32_t overflowEnd,
        Fixed21_11 width, const GlyphBuffer* buffer, int32_t* badness) const override;

    // The class of a character for a direction, before the cluster rules.
    static uint32_t characterClass(uint32_t codePoint, bool vertical, bool legacy);

    EastAsianJustifierRules(EngineAllocator* allocator, bool legacySpacing);

private:
    Style m_style { PushInKinsoku };
    bool m_legacySpacing;
    bool m_trailingSpacesHang { true };
};

} // namespace fontengine
