#pragma once

// The elastic width of a line candidate: its natural width, how far its gaps may stretch and
// shrink along a priority axis (level L covers [L * 2048, L * 2048 + 2048)), and a spread level
// for what no stretch absorbs. Line breaking measures candidates with it and distributes a
// target width over it; the justifier's rules judge candidates by its badness.

#include "text/fonts/engine/EngineTypes.h"

namespace fontengine {

// Minimum, optimum and maximum are Fixed21_11 fractions of a base (2048 = the whole base); a
// priority of -1 never shrinks, stretches or spreads.
struct ElasticSpec {
    int32_t shrinkPriority;
    int32_t minimum;
    int32_t optimum;
    int32_t maximum;
    int32_t stretchPriority;
    int32_t spreadPriority;
};

inline constexpr int32_t kNoLevel = 2147483647;

// Where a distribution ended: the width reached, the axis position (negative when shrinking),
// and the spread given per unit of base when the stretch ran out.
struct Distribution {
    Fixed21_11 reached { 0 };
    int32_t position { 0 };
    bool spreadUsed { false };
    int32_t spreadLevel { kNoLevel };
    Fixed21_11 spreadPerUnit { 0 };
};

class LineMeasure {
public:
    // A measure on the stack or inside another object; its first segments come from storage of
    // its own, so measuring a line of ordinary text allocates nothing.
    explicit LineMeasure(EngineAllocator* allocator)
        : m_allocator(allocator)
    {
    }
    ~LineMeasure();
    LineMeasure(const LineMeasure&) = delete;
    LineMeasure& operator=(const LineMeasure&) = delete;

    static LineMeasure* create(EngineAllocator* allocator, EngineStatus* status);
    static void destroy(LineMeasure* measure);
    LineMeasure* copy(EngineStatus* status) const;
    // Makes this measure equal to other, reusing its nodes.
    void assign(const LineMeasure& other, EngineStatus* status);

    void clearElasticity();
    // Back to an empty measure: no width, no elasticity.
    void reset()
    {
        clearElasticity();
        m_width = 0;
    }
    void addWidth(Fixed21_11 width) { m_width += width; }
    void addSpec(const ElasticSpec& spec, Fixed21_11 base, EngineStatus* status);
    Fixed21_11 width() const { return m_width; }
    int32_t spreadLevel() const { return m_spreadLevel; }

    // The final distribution uses every node; the judging queries skip odd levels when the
    // host asks for it (allocator query 0).
    Distribution distribute(Fixed21_11 target) const { return distributeOver(target, false); }
    bool fitsAfterDistribution(Fixed21_11 target) const;
    void badness(Fixed21_11 target, int32_t* level, int32_t* position) const;
    // The value of a spec for a base size once the line is distributed.
    static Fixed21_11 evaluate(const ElasticSpec& spec, Fixed21_11 size, const Distribution& distribution);

    struct Segment {
        int32_t span;
        int32_t amount;
        Segment* next;
    };
    const Segment* stretchList() const { return m_stretch; }
    const Segment* shrinkList() const { return m_shrink; }

private:
    // Segments a measure holds before it asks its allocator: a line's stretch and shrink lists
    // rarely have more than a level or two each.
    static constexpr int32_t kOwnSegments = 8;

    Distribution distributeOver(Fixed21_11 target, bool skipOddLevels) const;
    bool skipsOddLevels() const;
    bool splitSegment(Segment* segment, int32_t left, EngineStatus* status);
    void addToList(Segment** list, int32_t from, int32_t to, int32_t amount, EngineStatus* status);
    void freeList(Segment*& list);
    Segment* copyList(const Segment* source, Segment* reuse, EngineStatus* status);
    Segment* newSegment(int32_t span, int32_t amount, Segment* next, EngineStatus* status, int32_t code);
    bool isOwnSegment(const Segment* segment) const { return segment >= m_ownSegments && segment < m_ownSegments + kOwnSegments; }

    EngineAllocator* m_allocator { nullptr };
    Fixed21_11 m_width { 0 };
    Segment* m_stretch { nullptr };
    Segment* m_shrink { nullptr };
    int32_t m_spreadLevel { kNoLevel };
    int32_t m_spreadTotal { 0 };
    // Segments taken off the lists wait here for the next ones; the own storage is handed out
    // in order before any segment is allocated.
    Segment* m_spare { nullptr };
    int32_t m_ownSegmentsUsed { 0 };
    Segment m_ownSegments[kOwnSegments];
};

} // namespace fontengine
