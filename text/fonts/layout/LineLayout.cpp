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

void alignBaselines(GlyphBuffer* buffer, int32_t from, int32_t to, const int32_t table[6])
{
    for (int32_t i = from; i < to; ++i) {
        const GlyphRecord& record = buffer->record(i);
        const GlyphAttrs& attrs = buffer->attrs(i);
        uint32_t dominant = attrs.dominantBaseline;
        uint32_t alignment = attrs.alignmentBaseline < 6 ? attrs.alignmentBaseline : 3;
        uint32_t rotation = buffer->rotation(i);
        int32_t offset = attrs.baselineShift + table[alignment];
        uint32_t kind = buffer->kind(i);
        if (kind == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(record.payload);
            const auto* own = static_cast<const int32_t*>(record.fontOrMetrics);
            int32_t ownCentre = own ? own[1] : 0;
            int32_t shift = rotation == 1 ? -record.advance / 2 : rotation == 3 ? record.advance / 2 : rotation == 2 ? ownCentre : -ownCentre;
            buffer->setVerticalOffset(i, table[1] + shift);
            if (group && own)
                alignBaselines(group, 0, group->count(), own);
            continue;
        }
        int32_t g = 0;
        if (kind == KindGraphic) {
            const auto* box = static_cast<const int32_t*>(record.payload);
            int32_t left = box ? box[0] : 0, right = box ? box[1] : 0, top = box ? box[2] : 0, bottom = box ? box[3] : 0;
            rotateBox(rotation, &left, &right, &top, &bottom);
            if (dominant == 2 || dominant == 3 || dominant == 5)
                g = -bottom;
            else if (dominant == 0 || dominant == 4)
                g = -top;
            else if (dominant == 1)
                g = -(top + bottom) / 2;
        } else if (rotation == 1 || rotation == 3) {
            // A glyph standing upright in a vertical line hangs from its advance.
            g = dominant == 1 ? -record.advance / 2 : dominant == 0 ? -record.advance : 0;
        } else if (SfntFont* font = buffer->font(i)) {
            EngineStatus status = 0;
            int32_t value = sfntGetBaseline(&status, font, dominant < 6 ? dominant : 3, false);
            int32_t unitsPerEm = sfntGetUnitsPerEm(font);
            g = value && unitsPerEm ? -fixed11MulDiv(value, record.fontSize, unitsPerEm) : 0;
        }
        buffer->setVerticalOffset(i, g + offset);
    }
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
