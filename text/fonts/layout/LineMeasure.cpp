/*
 * Keeps the natural width of a line candidate and two linked lists, one for stretch and one for
 * shrink, that say how much each part of the priority axis can give. addSpec feeds gaps into them
 * one at a time; a distribution walks one list from position zero, spending amounts until the
 * target is met, and evaluate turns the axis position it ended at back into the size of a single
 * gap. Both lists start at position zero and have no holes, since a skipped level is filled by a
 * segment of zero amount. Nodes taken off a list are kept by the measure and used again first.
 */
#include "text/fonts/layout/LineMeasure.h"

namespace fontengine {

namespace {

constexpr int32_t kLevelSpan = 2048;

// The fraction of a spec at an axis position: optimum before its level, the far end after it,
// linear across it.
int32_t fractionAt(int32_t priority, int32_t optimum, int32_t end, int32_t position)
{
    if (priority < 0)
        return optimum;
    int64_t start = int64_t(priority) * kLevelSpan;
    if (position <= start)
        return optimum;
    if (position >= start + kLevelSpan)
        return end;
    // For priority 1, optimum 512 and end 1024, position 3072 lies 1024 past the level's start at
    // 2048, so the result is 512 + 512 * 1024 / 2048 = 768.
    return optimum + int32_t((int64_t(end - optimum) * (position - start)) / kLevelSpan);
}

} // namespace

LineMeasure* LineMeasure::create(EngineAllocator* allocator, EngineStatus* status)
{
    auto* measure = engineNew<LineMeasure>(allocator, allocator);
    if (!measure)
        setFirstError(status, 0x00654601);
    return measure;
}

void LineMeasure::destroy(LineMeasure* measure)
{
    if (measure)
        engineDelete(measure->m_allocator, measure);
}

LineMeasure::~LineMeasure()
{
    // Both lists go to the spares first, so the one loop below meets each segment once. Own
    // segments are part of this object and must not reach the allocator.
    freeList(m_stretch);
    freeList(m_shrink);
    while (m_spare) {
        Segment* next = m_spare->next;
        if (!isOwnSegment(m_spare))
            engineFree(m_allocator, m_spare);
        m_spare = next;
    }
}

// Takes a spare first, then the next unused own segment, then asks the allocator. On failure it
// records the given code and returns null.
LineMeasure::Segment* LineMeasure::newSegment(int32_t span, int32_t amount, Segment* next, EngineStatus* status, int32_t code)
{
    Segment* segment = m_spare;
    if (segment)
        m_spare = segment->next;
    else if (m_ownSegmentsUsed < kOwnSegments)
        segment = &m_ownSegments[m_ownSegmentsUsed++];
    else
        segment = engineAllocArray<Segment>(m_allocator, 1);
    if (!segment) {
        setFirstError(status, code);
        return nullptr;
    }
    *segment = { span, amount, next };
    return segment;
}

// The list's segments become spares of this measure; they are freed with it.
void LineMeasure::freeList(Segment*& list)
{
    while (list) {
        Segment* next = list->next;
        list->next = m_spare;
        m_spare = list;
        list = next;
    }
}

// Overwrites the nodes of reuse in order and takes new ones only when those run out; nodes left
// over become spares. If an allocation fails, the copy ends early but is still terminated.
LineMeasure::Segment* LineMeasure::copyList(const Segment* source, Segment* reuse, EngineStatus* status)
{
    Segment* head = nullptr;
    Segment** tail = &head;
    for (; source; source = source->next) {
        Segment* segment = reuse;
        if (segment) {
            reuse = reuse->next;
            *segment = { source->span, source->amount, nullptr };
        } else {
            segment = newSegment(source->span, source->amount, nullptr, status, 0x00934601);
            if (!segment)
                break;
        }
        *tail = segment;
        tail = &segment->next;
    }
    freeList(reuse);
    return head;
}

LineMeasure* LineMeasure::copy(EngineStatus* status) const
{
    LineMeasure* measure = create(m_allocator, status);
    if (measure)
        measure->assign(*this, status);
    return measure;
}

void LineMeasure::assign(const LineMeasure& other, EngineStatus* status)
{
    // Copying a list onto itself would cut it short, because the first reused node has its next
    // cleared before the loop follows it.
    if (&other == this)
        return;
    m_width = other.m_width;
    m_spreadLevel = other.m_spreadLevel;
    m_spreadTotal = other.m_spreadTotal;
    m_stretch = copyList(other.m_stretch, m_stretch, status);
    m_shrink = copyList(other.m_shrink, m_shrink, status);
}

void LineMeasure::clearElasticity()
{
    freeList(m_stretch);
    freeList(m_shrink);
    m_spreadLevel = kNoLevel;
    m_spreadTotal = 0;
}

// Cuts a segment after left units of its span, dividing its amount in proportion.
bool LineMeasure::splitSegment(Segment* segment, int32_t left, EngineStatus* status)
{
    // The right part gets what remains after rounding, so the amounts still add up: 300 over a
    // span of 2048 cut at 512 gives 75 and 225.
    int32_t leftAmount = fixed11MulDiv(segment->amount, left, segment->span);
    Segment* right = newSegment(segment->span - left, segment->amount - leftAmount, segment->next, status, 0x00FE4601);
    if (!right)
        return false;
    segment->span = left;
    segment->amount = leftAmount;
    segment->next = right;
    return true;
}

// Spreads amount evenly over the axis range [from, to), which must not be empty. If the list holds
// only level 3, the gap before it spans 6144; adding level 1 cuts that gap into three pieces of
// 2048 and puts the amount in the middle one.
void LineMeasure::addToList(Segment** list, int32_t from, int32_t to, int32_t amount, EngineStatus* status)
{
    int32_t position = 0;
    Segment** link = list;
    // Walk to the segment holding from, splitting it there.
    while (*link && position + (*link)->span <= from) {
        position += (*link)->span;
        link = &(*link)->next;
    }
    if (!*link) {
        // The list ends before the range, so a segment of zero amount bridges the distance and
        // keeps the positions after it right.
        if (position < from) {
            *link = newSegment(from - position, 0, nullptr, status, 0x012B4601);
            if (!*link)
                return;
            link = &(*link)->next;
        }
        *link = newSegment(to - from, amount, nullptr, status, 0x01224601);
        return;
    }
    if (position < from) {
        if (!splitSegment(*link, from - position, status))
            return;
        position = from;
        link = &(*link)->next;
    }
    // Add to the covered segments in proportion to their spans, splitting the last at to.
    int32_t total = to - from;
    while (*link && position < to) {
        Segment* segment = *link;
        if (position + segment->span > to && !splitSegment(segment, to - position, status))
            return;
        segment->amount += fixed11MulDiv(amount, segment->span, total);
        position += segment->span;
        link = &segment->next;
    }
    // The part of the range past the list's end gets its share as a new last segment.
    if (position < to)
        *link = newSegment(to - position, fixed11MulDiv(amount, to - position, total), nullptr, status, 0x01224601);
}

void LineMeasure::addSpec(const ElasticSpec& spec, Fixed21_11 base, EngineStatus* status)
{
    m_width += fixed11Mul(base, spec.optimum);
    if (spec.spreadPriority != -1) {
        // Only the lowest spread level seen so far counts: a base of 100 at level 2 followed by
        // 300 at level 1 leaves level 1 with a total of 300.
        if (spec.spreadPriority < m_spreadLevel) {
            m_spreadLevel = spec.spreadPriority;
            m_spreadTotal = base;
        } else if (spec.spreadPriority == m_spreadLevel) {
            m_spreadTotal += base;
        }
    }
    if (spec.optimum != spec.maximum && spec.stretchPriority >= 0) {
        int32_t from = spec.stretchPriority * kLevelSpan;
        addToList(&m_stretch, from, from + kLevelSpan, fixed11Mul(base, spec.maximum - spec.optimum), status);
    }
    if (spec.optimum != spec.minimum && spec.shrinkPriority >= 0) {
        int32_t from = spec.shrinkPriority * kLevelSpan;
        addToList(&m_shrink, from, from + kLevelSpan, fixed11Mul(base, spec.optimum - spec.minimum), status);
    }
}

bool LineMeasure::skipsOddLevels() const
{
    return m_allocator && m_allocator->query && m_allocator->query(m_allocator, 0) == 1;
}

// Levels are used up in order, the last one in part. With width 1000, target 1100 and stretch
// amounts of 60 and 80 at levels 0 and 1, the 40 left after level 0 is half of level 1, so the
// position is 2048 + 1024 = 3072. With odd levels skipped, 40 stays over and, without a spread,
// the line reaches 1060.
Distribution LineMeasure::distributeOver(Fixed21_11 target, bool skipOddLevels) const
{
    Distribution result;
    result.reached = target;
    int64_t change = int64_t(target) - m_width;
    if (!change)
        return result;
    bool shrinking = change < 0;
    int64_t needed = shrinking ? -change : change;
    int32_t position = 0;
    for (const Segment* segment = shrinking ? m_shrink : m_stretch; segment && needed > 0; segment = segment->next) {
        bool odd = (position / kLevelSpan) & 1;
        if (skipOddLevels && odd) {
            position += segment->span;
            continue;
        }
        if (segment->amount >= needed) {
            position += segment->amount ? int32_t(int64_t(segment->span) * needed / segment->amount) : 0;
            needed = 0;
            break;
        }
        needed -= segment->amount;
        position += segment->span;
    }
    result.position = shrinking ? -position : position;
    if (!needed)
        return result;
    if (shrinking) {
        result.reached = int32_t(target + needed);
        return result;
    }
    // The spread takes the whole rest, so reached stays at the target: 50 left over a total base
    // of 400 gives 256, an eighth of each base.
    if (m_spreadLevel != kNoLevel && m_spreadTotal > 0) {
        result.spreadUsed = true;
        result.spreadLevel = m_spreadLevel;
        result.spreadPerUnit = fixed11Div(int32_t(needed), m_spreadTotal);
        return result;
    }
    result.reached = int32_t(target - needed);
    return result;
}

bool LineMeasure::fitsAfterDistribution(Fixed21_11 target) const
{
    // A line that stays too short still counts as fitting; only one that cannot shrink enough
    // fails.
    return distributeOver(target, skipsOddLevels()).reached <= target;
}

// Level 0 means that the lists alone reach the target. A spread gives its own level plus one, and
// kNoLevel marks a missed target, with the shortfall as the position, or kNoLevel again when the
// line stays too wide.
void LineMeasure::badness(Fixed21_11 target, int32_t* level, int32_t* position) const
{
    Distribution distribution = distributeOver(target, skipsOddLevels());
    if (distribution.reached == target && distribution.spreadUsed) {
        *level = distribution.spreadLevel + 1;
        *position = distribution.spreadPerUnit;
    } else if (distribution.reached == target) {
        *level = 0;
        *position = distribution.position < 0 ? -distribution.position : distribution.position;
    } else {
        *level = kNoLevel;
        *position = distribution.reached < target ? target - distribution.reached : kNoLevel;
    }
}

Fixed21_11 LineMeasure::evaluate(const ElasticSpec& spec, Fixed21_11 size, const Distribution& distribution)
{
    int32_t fraction;
    if (distribution.position >= 0) {
        fraction = fractionAt(spec.stretchPriority, spec.optimum, spec.maximum, distribution.position);
        // Only specs of the chosen spread level get a share, the same ones whose bases formed the
        // total it was divided by.
        if (distribution.spreadUsed && spec.spreadPriority == distribution.spreadLevel)
            fraction += distribution.spreadPerUnit;
    } else {
        fraction = fractionAt(spec.shrinkPriority, spec.optimum, spec.minimum, -distribution.position);
    }
    return fixed11Mul(size, fraction);
}

} // namespace fontengine
