#include "text/fonts/layout/LineLayout.h"

#include "text/fonts/engine/SfntFont.h"

namespace fontengine {

namespace {

uint32_t breakValueAt(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->cluster(i).word1 & ClusterBreakMask) >> ClusterBreakShift;
}

Fixed21_11 advanceSum(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    Fixed21_11 sum = 0;
    for (int32_t r = first; r < end; ++r)
        sum += buffer->record(r).advance;
    return sum;
}

// One candidate of the scan: its measure and where it ends.
struct LineState {
    LineMeasure* measure { nullptr };
    int32_t contentEnd { 0 };
    int32_t lineEnd { 0 };
    uint32_t breakValue { 0 };
    bool valid { false };
};

class LineBreaker {
public:
    LineBreaker(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed21_11 width, const JustifierRules* rules)
        : m_buffer(buffer)
        , m_start(start)
        , m_end(end)
        , m_width(width)
        , m_rules(rules)
    {
        EngineStatus status = 0;
        for (LineState* state : { &m_current, &m_fitting, &m_overflow, &m_emergency })
            state->measure = LineMeasure::create(buffer->allocator(), &status);
        if (status)
            buffer->setStatus(status);
    }
    ~LineBreaker()
    {
        for (LineState* state : { &m_current, &m_fitting, &m_overflow, &m_emergency })
            LineMeasure::destroy(state->measure);
    }

    bool ready() const { return !m_buffer->status(); }

    void scan(bool fitFirstCluster)
    {
        m_current.contentEnd = m_current.lineEnd = m_start;
        m_current.valid = true;
        int32_t i = m_start;
        while (i < m_end && !m_buffer->status()) {
            int32_t next = m_buffer->nextClusterStart(i, m_end);
            uint32_t value = justificationClass(m_buffer, i);
            if (m_rules && m_rules->hangsAtLineEnd(value)) {
                m_current.lineEnd = next;
            } else {
                flushHanging();
                addCluster(i, next);
            }
            uint32_t breakValue = breakValueAt(m_buffer, next);
            bool characterStart = m_buffer->cluster(next).word0 & ClusterCharacterBoundary;
            if (characterStart && (!m_fitting.valid || breakValue != 1)) {
                Fixed21_11 measured = m_current.measure->width();
                if (m_width != kUnlimitedWidth && !m_fitting.valid && (measured <= m_width || (fitFirstCluster && !m_emergency.valid)))
                    remember(m_emergency, breakValue);
                if (breakValue != 1) {
                    if (measured > m_width) {
                        remember(m_overflow, breakValue);
                        return;
                    }
                    remember(m_fitting, breakValue);
                }
            }
            if (breakValue == 3 || next == m_end)
                return;
            i = next;
        }
    }

    const LineState* choose() const
    {
        const LineState* line = nullptr;
        if (m_fitting.valid)
            line = &m_fitting;
        else if (m_emergency.valid)
            line = !m_overflow.valid || m_emergency.measure->width() < m_overflow.measure->width() ? &m_emergency : &m_overflow;
        if (line == &m_fitting && m_overflow.valid && m_rules && m_rules->lineJustification() != Unjustified) {
            int32_t badness = 0;
            if (!m_rules->chooseBreak(*m_fitting.measure, m_fitting.lineEnd, *m_overflow.measure, m_overflow.contentEnd, m_width,
                    m_buffer, &badness))
                line = &m_overflow;
        }
        return line;
    }

    void finish(const LineState* line, LineResult* result)
    {
        if (!line) {
            *result = { m_start, m_start, 0, 0, 0, 0 };
            return;
        }
        for (int32_t i = m_start; i < line->lineEnd; ++i)
            m_buffer->cluster(i).word1 &= ~ClusterLineEnd;
        if (line->lineEnd > m_start)
            m_buffer->cluster(line->lineEnd - 1).word1 |= ClusterLineEnd;
        Fixed21_11 natural = line->measure->width();
        int32_t justification = m_rules ? m_rules->lineJustification() : Unjustified;
        bool justified = justification != Unjustified && !(justification == AllButLast && line->lineEnd >= m_end)
            && !(justification == AllButMandatoryBreak && breakValueAt(m_buffer, line->lineEnd) == 3);
        Fixed21_11 target = m_width == kUnlimitedWidth ? natural : (justified ? m_width : std::min(natural, m_width));
        Distribution distribution = line->measure->distribute(target);
        // Each cluster's class spec, evaluated after distribution, gives its extra width.
        for (int32_t i = m_start; i < line->lineEnd;) {
            int32_t next = m_buffer->nextClusterStart(i, line->lineEnd);
            Fixed21_11 extra = 0;
            const ElasticSpec* spec = m_rules ? m_rules->classSpec(justificationClass(m_buffer, i)) : nullptr;
            if (spec && i < line->contentEnd) {
                Fixed21_11 sum = advanceSum(m_buffer, i, next);
                extra = LineMeasure::evaluate(*spec, sum, distribution) - sum;
            }
            m_buffer->setSpaceBefore(i, 0);
            for (int32_t r = i; r < next; ++r)
                m_buffer->record(r).justificationExtra = 0;
            m_buffer->record(next - 1).justificationExtra = extra;
            i = next;
        }
        *result = { line->contentEnd, line->lineEnd, natural, distribution.reached, 0, 0 };
    }

private:
    void addCluster(int32_t first, int32_t end)
    {
        Fixed21_11 sum = advanceSum(m_buffer, first, end);
        const ElasticSpec* spec = m_rules ? m_rules->classSpec(justificationClass(m_buffer, first)) : nullptr;
        EngineStatus status = 0;
        if (spec)
            m_current.measure->addSpec(*spec, sum, &status);
        else
            m_current.measure->addWidth(sum);
        if (status)
            m_buffer->setStatus(status);
        m_current.contentEnd = end;
        m_current.lineEnd = std::max(m_current.lineEnd, end);
    }

    // Clusters that hung at the end become part of the line once something follows them.
    void flushHanging()
    {
        int32_t hangingEnd = m_current.lineEnd;
        for (int32_t c = m_current.contentEnd; c < hangingEnd;) {
            int32_t next = m_buffer->nextClusterStart(c, hangingEnd);
            addCluster(c, next);
            c = next;
        }
    }

    void remember(LineState& state, uint32_t breakValue)
    {
        EngineStatus status = 0;
        state.measure->assign(*m_current.measure, &status);
        if (status)
            m_buffer->setStatus(status);
        state.contentEnd = m_current.contentEnd;
        state.lineEnd = m_current.lineEnd;
        state.breakValue = breakValue;
        state.valid = true;
    }

    GlyphBuffer* m_buffer;
    int32_t m_start;
    int32_t m_end;
    Fixed21_11 m_width;
    const JustifierRules* m_rules;
    LineState m_current;
    LineState m_fitting;
    LineState m_overflow;
    LineState m_emergency;
};

} // namespace

int32_t breakLine(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed21_11 width, bool fitFirstCluster,
    const JustifierRules* rules, LineResult* result)
{
    if (buffer->status())
        return end;
    if (start >= end) {
        *result = { start, start, 0, 0, 0, 0 };
        return end;
    }
    LineBreaker breaker(buffer, start, end, width, rules);
    if (!breaker.ready())
        return end;
    breaker.scan(fitFirstCluster);
    if (buffer->status())
        return end;
    breaker.finish(breaker.choose(), result);
    return end;
}

Fixed21_11 measureLine(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    Fixed21_11 width = 0;
    for (int32_t i = first; i < end; ++i)
        width += buffer->attrs(i).spaceBefore + buffer->record(i).advance + buffer->record(i).justificationExtra;
    return width;
}

void computeBaselineTable(EngineStatus* status, SfntFont* font, Fixed21_11 size, uint32_t dominantIndex, bool vertical, int32_t table[6])
{
    int32_t unitsPerEm = sfntGetUnitsPerEm(font);
    for (uint32_t k = 0; k < 6; ++k) {
        int32_t value = sfntGetBaseline(status, font, k, vertical);
        table[k] = value && unitsPerEm ? fixed11MulDiv(value, size, unitsPerEm) : 0;
    }
    int32_t dominant = table[dominantIndex < 6 ? dominantIndex : 3];
    for (uint32_t k = 0; k < 6; ++k)
        table[k] -= dominant;
}

void rotateBox(uint32_t rotation, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom)
{
    int32_t l = *left, r = *right, t = *top, b = *bottom;
    switch (rotation & 3) {
    case 1:
        *left = -t, *right = -b, *top = r, *bottom = l;
        break;
    case 2:
        *left = -r, *right = -l, *top = -b, *bottom = -t;
        break;
    case 3:
        *left = b, *right = t, *top = -l, *bottom = -r;
        break;
    default:
        break;
    }
}

} // namespace fontengine
