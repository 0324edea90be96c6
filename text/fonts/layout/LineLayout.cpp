/*
 * Breaks one line out of a glyph buffer and writes the resulting spacing back into its records.
 * breakLine drives a LineBreaker: scan measures clusters into a running state and snapshots the
 * candidate line ends, choose picks one, tryHyphenation may better it, and finish stores the
 * line-end flag, the extra widths and the space before each cluster. The order matters, because
 * choose reads only what scan remembered, and finish needs the record positions left by
 * hyphenation. Errors stick in the buffer's status, which is tested between the steps. The
 * functions after breakLine work on buffer ranges without the breaker: one sums the stored widths,
 * the others set vertical offsets from baseline tables.
 */
#include "text/fonts/layout/LineLayout.h"

#include "text/fonts/engine/SfntFont.h"

namespace fontengine {

namespace {

// The value belongs to the boundary before cluster i, so callers pass the start of the following
// cluster, and an entry must be readable even at the end of the range. 1 means no break is allowed
// here, 3 ends the line at once, and 2 is an ordinary opportunity.
uint32_t breakValueAt(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->cluster(i).word1 & ClusterBreakMask) >> ClusterBreakShift;
}

// Natural advances only, without justificationExtra or spaceBefore; an empty range gives 0.
Fixed21_11 advanceSum(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    Fixed21_11 sum = 0;
    for (int32_t r = first; r < end; ++r)
        sum += buffer->record(r).advance;
    return sum;
}

// One candidate of the scan: its measure and where it ends.
struct LineState {
    // Not owned: it points at a measure held elsewhere. Assigning a whole LineState replaces this
    // pointer, so code that does so saves it first and puts it back.
    LineMeasure* measure { nullptr };
    // End of the measured clusters. lineEnd may lie further on, past clusters that hang
    // unmeasured: two letters and two hanging spaces give contentEnd 2 and lineEnd 4.
    int32_t contentEnd { 0 };
    int32_t lineEnd { 0 };
    // The break value found at lineEnd; 1 marks an emergency break where none is really allowed.
    uint32_t breakValue { 0 };
    bool valid { false };
    // The last tab of the line and the gap its pending alignment still has to give up.
    bool tabFlag { false };
    // TabNone also after a start tab, because only center, end and decimal tabs have a gap that
    // later text eats into.
    int32_t alignment { TabNone };
    // Index of the last record of the tab's cluster, or -1 while the line has no tab.
    int32_t lastTab { -1 };
    Fixed21_11 tabGap { 0 };
    // The start of the last cluster added, whose gap toward the next one is measured with it.
    int32_t previousCluster { -1 };
    bool hyphenated { false };
};

constexpr uint32_t kTabClass = 1;

// Bits 12 and 13 of the flags, valid only after markDecimal has run for the tab in question.
uint32_t decimalMark(const GlyphBuffer* buffer, int32_t i)
{
    return (buffer->record(i).flags >> 12) & 3;
}

// Replaces only the two mark bits; the other flags, such as the justification class from bit 17
// up, must survive.
void setDecimalMark(GlyphBuffer* buffer, int32_t i, uint32_t mark)
{
    GlyphRecord& record = buffer->record(i);
    record.flags = (record.flags & ~(3u << 12)) | ((mark & 3) << 12);
}

// Works on a single line. m_current grows during a scan, while the other three states are
// snapshots of it taken at possible line ends, and the pointer that choose returns refers to one
// of those snapshots.
class LineBreaker {
public:
    LineBreaker(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed21_11 width, JustifierRules* rules, TabStops* tabStops,
        DecimalMatcher* decimalMatcher)
        : m_buffer(buffer)
        , m_start(start)
        , m_end(end)
        , m_width(width)
        , m_rules(rules)
        , m_tabStops(tabStops)
        , m_decimalMatcher(decimalMatcher)
        , m_measures { LineMeasure(buffer->allocator()), LineMeasure(buffer->allocator()), LineMeasure(buffer->allocator()),
            LineMeasure(buffer->allocator()) }
    {
        // The states point into this object's own array, so a LineBreaker must not be copied or
        // moved.
        m_current.measure = &m_measures[0];
        m_fitting.measure = &m_measures[1];
        m_overflow.measure = &m_measures[2];
        m_emergency.measure = &m_measures[3];
    }

    bool ready() const { return !m_buffer->status(); }

    // Scans again from the line start, measuring the gaps between characters this time.
    void rescanWithInterCharacterGaps(bool fitFirstCluster)
    {
        // Has to be set before the scan, since addClusterWidth reads it for each cluster.
        m_interCharacter = true;
        for (LineState* state : { &m_current, &m_fitting, &m_overflow, &m_emergency }) {
            LineMeasure* measure = state->measure;
            // The measure is emptied on its own because the assignment below clears only the
            // pointer to it. Lines chosen earlier now refer to reset states, so the caller must
            // call choose again.
            measure->reset();
            *state = LineState {};
            state->measure = measure;
        }
        scan(fitFirstCluster);
    }

    // Tries the hyphenation points of the words between the fitting candidate (or the line
    // start) and the overflow: each attempt replaces those records by a hyphenated form and is
    // kept when the rules prefer it (or the current line is an emergency break and it fits).
    // Returns the line and adds the change of the record count to delta.
    const LineState* tryHyphenation(const LineState* line, SoftHyphenProvider* provider, int32_t* delta)
    {
        // Without an overflow there is no word to split, and a line that already reaches the end
        // of the overflow leaves no records to replace.
        if (!provider || !line || !m_overflow.valid || line->lineEnd >= m_overflow.contentEnd)
            return line;
        EngineStatus status = 0;
        LineMeasure baseMeasure(m_buffer->allocator());
        LineMeasure bestMeasure(m_buffer->allocator());
        LineState base;
        base.measure = &baseMeasure;
        LineState best;
        best.measure = &bestMeasure;
        // With no fitting candidate the base is an empty line at m_start, so even the first word
        // of the line can be hyphenated.
        copyState(base, m_fitting.valid ? m_fitting : LineState { base.measure, m_start, m_start, 0, true });
        copyState(best, *line);
        int32_t replaceFrom = base.lineEnd;
        int32_t replaceTo = m_overflow.contentEnd;
        // The provider works in text positions, not record indices, so both ends are translated
        // through the clusters.
        int32_t fromText = int32_t(m_buffer->cluster(replaceFrom).word0 & ClusterIndexMask);
        int32_t toText = int32_t(m_buffer->cluster(replaceTo).word0 & ClusterIndexMask);
        void* words = provider->beginWords(provider, &status, fromText, toText);
        while (words && !status && provider->hasNext(provider, words)) {
            provider->advance(provider, words);
            int32_t first = 0, count = 0;
            GlyphBuffer* form = provider->currentForm(provider, words, &status, &first, &count);
            if (!form || status)
                break;
            // The form may have more or fewer records than the range it replaces. Swapping 6
            // records for 4 gives a change of -2, and m_end must follow or later loops would run
            // past the text.
            int32_t change = m_buffer->substituteRange(replaceFrom, replaceTo, form, first, first + count);
            provider->releaseForm(provider, form);
            if (m_buffer->status())
                break;
            m_end += change;
            // The attempt: the base line and the replacement's clusters up to a break.
            copyState(m_current, base);
            // The replacement starts where the base line ends, so its records occupy replaceFrom
            // up to this index.
            int32_t attemptEnd = replaceFrom + count;
            for (int32_t i = replaceFrom; i < attemptEnd;) {
                int32_t next = m_buffer->nextClusterStart(i, attemptEnd);
                // Spaces hanging after the base line must be measured now that part of a word
                // follows them.
                flushHanging();
                addCluster(i, next);
                // Stops at the first boundary that allows a break; the rest of the form belongs to
                // the next line.
                if (breakValueAt(m_buffer, next) != 1)
                    break;
                i = next;
            }
            m_current.hyphenated = true;
            m_current.breakValue = breakValueAt(m_buffer, m_current.lineEnd);
            int32_t badness = 0;
            // The attempt takes the place of the fitting line and the best so far that of the
            // overflowing one, so true means the attempt is preferred.
            bool wins = m_rules && m_rules->chooseBreak(*m_current.measure, m_current.lineEnd, *best.measure, best.contentEnd, m_width, m_buffer, &badness);
            // A best value of 1 means the line would be cut at a place that allows no break, so a
            // hyphenated form that can be made to fit beats it whatever the rules say.
            if (!wins && best.breakValue == 1 && m_current.measure->fitsAfterDistribution(m_width))
                wins = true;
            if (wins) {
                // Setting the value to 2 keeps the emergency rule above from firing against this
                // winner. The next attempt then has to replace the form now in the buffer, hence
                // the new replaceTo.
                copyState(best, m_current);
                best.breakValue = 2;
                replaceTo = replaceFrom + count;
                *delta += change;
                continue;
            }
            // A losing attempt is undone completely: the end moves back and the replaced records
            // return. delta is left alone, because it counts kept changes only.
            m_end -= change;
            m_buffer->restoreRange(replaceFrom, false);
        }
        if (words)
            provider->endWords(provider, &status, words);
        if (status)
            m_buffer->setStatus(status);
        // The winner is copied into m_fitting because best and its measure are locals that end
        // with this call.
        const LineState* result = line;
        if (best.hyphenated) {
            copyState(m_fitting, best);
            result = &m_fitting;
        }
        return result;
    }

    // Turn on only when there are rules: finish then calls gapValue, which uses m_rules without a
    // null test.
    void setInterCharacter(bool on) { m_interCharacter = on; }
    bool interCharacter() const { return m_interCharacter; }
    const LineState& overflowCandidate() const { return m_overflow; }

    // Remembers the last break that fits and the first that does not, then stops. With a width of
    // 100 and breaks at 40, 90 and 120, the fitting candidate ends at 90 and the overflow at 120.
    void scan(bool fitFirstCluster)
    {
        // Both ends start at m_start, not at the default 0, so the first flushHanging finds
        // nothing to add.
        m_current.contentEnd = m_current.lineEnd = m_start;
        m_current.valid = true;
        int32_t i = m_start;
        while (i < m_end && !m_buffer->status()) {
            int32_t next = m_buffer->nextClusterStart(i, m_end);
            uint32_t value = justificationClass(m_buffer, i);
            if (value == kTabClass && m_tabStops) {
                flushHanging();
                addTab(i, next);
            } else if (m_rules && m_rules->hangsAtLineEnd(value)) {
                // Only lineEnd moves. The cluster stays out of the measure and so cannot make the
                // line overflow, unless something later follows it.
                m_current.lineEnd = next;
            } else {
                flushHanging();
                addCluster(i, next);
            }
            // Read at next, because the question is whether the line may end after the cluster
            // just handled.
            uint32_t breakValue = breakValueAt(m_buffer, next);
            bool characterStart = m_buffer->cluster(next).word0 & ClusterCharacterBoundary;
            // Boundaries without a break matter only as emergency ends, so they are ignored once a
            // real break has fitted.
            if (characterStart && (!m_fitting.valid || breakValue != 1)) {
                Fixed21_11 measured = m_current.measure->width();
                // The emergency end moves along with every boundary that fits. With
                // fitFirstCluster the first boundary is accepted even when too wide, so the line
                // takes at least one cluster.
                if (m_width != kUnlimitedWidth && !m_fitting.valid && (measured <= m_width || (fitFirstCluster && !m_emergency.valid)))
                    remember(m_emergency, breakValue);
                if (breakValue != 1) {
                    // One overflowing break is enough, as choose compares just this one with the
                    // last fitting one.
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

    // Returns null if neither a fitting nor an emergency end was remembered, even when an overflow
    // exists. A lone first cluster of 120 in a width of 100, with a break after it and
    // fitFirstCluster set, is both emergency and overflow; the widths are equal, so the overflow
    // is taken with its real break value.
    const LineState* choose() const
    {
        const LineState* line = nullptr;
        if (m_fitting.valid)
            line = &m_fitting;
        else if (m_emergency.valid)
            line = !m_overflow.valid || m_emergency.measure->width() < m_overflow.measure->width() ? &m_emergency : &m_overflow;
        // The rules are asked only for justified text; otherwise the fitting candidate stands.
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
        // No acceptable end: the result is an empty line at m_start and the buffer stays
        // untouched.
        if (!line) {
            *result = { m_start, m_start, 0, 0, 0, 0 };
            return;
        }
        // Line-end flags from an earlier layout are cleared first, so that the last record,
        // hanging ones included, is the only one in the line to carry the flag.
        for (int32_t i = m_start; i < line->lineEnd; ++i)
            m_buffer->cluster(i).word1 &= ~ClusterLineEnd;
        if (line->lineEnd > m_start)
            m_buffer->cluster(line->lineEnd - 1).word1 |= ClusterLineEnd;
        Fixed21_11 natural = line->measure->width();
        int32_t justification = m_rules ? m_rules->lineJustification() : Unjustified;
        // AllIncludingLast has no exception here. The other two modes spare a line that reaches
        // the end of the range or one that ends at a break of value 3.
        bool justified = justification != Unjustified && !(justification == AllButLast && line->lineEnd >= m_end)
            && !(justification == AllButMandatoryBreak && breakValueAt(m_buffer, line->lineEnd) == 3);
        // At a width of 100, a natural 95 becomes 100 when justified and stays 95 when not. A
        // natural 104 is reduced to 100 either way, which covers a chosen overflow on a line
        // exempt from justification.
        Fixed21_11 target = m_width == kUnlimitedWidth ? natural : (justified ? m_width : std::min(natural, m_width));
        Distribution distribution = line->measure->distribute(target);
        // A tab whose alignment is still pending keeps the gap that is left.
        if (line->alignment != TabNone && line->lastTab >= 0) {
            // The scan may have run on past the chosen end and eaten more of the gap. If 50 was
            // left at this candidate but 30 when the scan stopped, the record goes back to 50.
            m_buffer->record(line->lastTab).advance = line->tabGap;
            m_buffer->record(line->lastTab).trailingOffset = line->tabGap;
        }
        // Each cluster's class spec, evaluated after distribution, gives its extra width; up to
        // the last tab nothing stretches or shrinks.
        Distribution optimum;
        for (int32_t i = m_start; i < line->lineEnd;) {
            int32_t next = m_buffer->nextClusterStart(i, line->lineEnd);
            Fixed21_11 extra = 0;
            uint32_t value = justificationClass(m_buffer, i);
            const ElasticSpec* spec = m_rules && value != kTabClass ? m_rules->classSpec(value) : nullptr;
            // Hanging clusters lie beyond contentEnd and get no extra width.
            if (spec && i < line->contentEnd) {
                Fixed21_11 sum = advanceSum(m_buffer, i, next);
                // Only the difference is kept: a space with an advance of 5 that evaluates to 7
                // gets an extra of 2.
                extra = LineMeasure::evaluate(*spec, sum, i <= line->lastTab ? optimum : distribution) - sum;
            }
            Fixed21_11 spaceBefore = 0;
            if (m_interCharacter && value != kTabClass && i < line->contentEnd) {
                int32_t left = previousClusterStart(i);
                // -1 at the end of the content: hanging clusters do not count as neighbours.
                int32_t right = next < line->contentEnd ? next : -1;
                const Distribution& used = i <= line->lastTab ? optimum : distribution;
                // The gap on side 1 lies before the cluster and is stored as spaceBefore; the gap
                // on side 0 lies after it and joins the extra width.
                spaceBefore = gapValue(i, left, 1, used);
                extra += gapValue(i, right, 0, used);
            }
            m_buffer->setSpaceBefore(i, spaceBefore);
            // The whole extra sits on the cluster's last record. The others are zeroed, because
            // values left from an earlier layout would be added in again by measureLine.
            for (int32_t r = i; r < next; ++r)
                m_buffer->record(r).justificationExtra = 0;
            m_buffer->record(next - 1).justificationExtra = extra;
            i = next;
        }
        layOutGroups(line->lineEnd);
        *result = { line->contentEnd, line->lineEnd, natural, distribution.reached, line->tabFlag ? 1 : 0, line->hyphenated ? 1 : 0 };
    }

private:
    // Groups of the line are laid out as one unjustified line of unlimited width each.
    void layOutGroups(int32_t lineEnd)
    {
        for (int32_t i = m_start; i < lineEnd; ++i) {
            GlyphBuffer* group = m_buffer->group(i);
            if (!group || !group->count())
                continue;
            // The rules object is shared with the outer line, so its justification is switched off
            // for the nested call and put back afterwards.
            int32_t justification = m_rules ? m_rules->lineJustification() : Unjustified;
            if (m_rules)
                m_rules->setLineJustification(Unjustified);
            LineResult result {};
            // Groups inside the group are handled by the nested call's own finish. Its result is
            // dropped, as the spacing is already stored in the group's records.
            breakLine(group, 0, group->count(), kUnlimitedWidth, true, m_rules, &result, m_tabStops, m_decimalMatcher);
            if (m_rules)
                m_rules->setLineJustification(justification);
            if (group->status())
                m_buffer->setStatus(group->status());
        }
    }

    void addTab(int32_t first, int32_t end)
    {
        for (int32_t r = first; r < end; ++r) {
            // Placement and offsets are cleared before addCluster sums the tab, so a gap stored by
            // an earlier pass does not add to the position.
            m_buffer->setPlacement(r, 0, 0, 0, 0);
            m_buffer->setOffsets(r, 0, 0);
        }
        addCluster(first, end);
        Fixed21_11 measured = m_current.measure->width();
        TabStop stop {};
        // A stop beyond the line width counts as not found. With 30 measured and a stop at 48, the
        // gap is 18.
        bool found = m_tabStops->findTabStop && m_tabStops->findTabStop(m_tabStops, measured, &stop) && stop.position <= m_width;
        m_current.tabFlag = true;
        Fixed21_11 gap;
        if (found) {
            m_current.alignment = stop.alignment;
            gap = stop.position - measured;
        } else {
            // No stop within the line: the tab takes the rest of it, and a break may follow.
            m_current.alignment = TabStart;
            gap = m_width - measured;
            // Only a forbidden break (1) is raised to an opportunity (2); a break of value 3 keeps
            // its force. The change stays in the buffer.
            ClusterEntry& after = m_buffer->cluster(end);
            if (((after.word1 & ClusterBreakMask) >> ClusterBreakShift) == 1)
                after.word1 = (after.word1 & ~ClusterBreakMask) | (2u << ClusterBreakShift);
            // The tab starts at or past the line's edge. 2048 is 1.0 with 11 fraction bits.
            if (gap < 1)
                gap = m_tabStops->zeroGapGetsOnePixel && m_tabStops->zeroGapGetsOnePixel(m_tabStops) ? 2048 : 0;
        }
        m_current.measure->addWidth(gap);
        // Text before a tab must not stretch or shrink, or the tab would miss its stop; finish
        // keeps to this by using the optimum up to lastTab.
        m_current.measure->clearElasticity();
        m_current.lastTab = end - 1;
        m_current.tabGap = gap;
        m_buffer->record(end - 1).advance = gap;
        m_buffer->record(end - 1).trailingOffset = gap;
        // A start tab is complete once its gap is set, so eatTabGap has to ignore it.
        if (m_current.alignment == TabStart)
            m_current.alignment = TabNone;
        if (m_current.alignment == TabDecimal)
            markDecimal(end, stop);
    }

    // Marks the records that lie visually between the tab and the decimal point (1), the point
    // itself (2) and the others (0); without a decimal point the tab aligns the end.
    void markDecimal(int32_t afterTab, const TabStop& stop)
    {
        int32_t match = -1;
        // The first cluster the matcher accepts is the decimal point; with no matcher none is
        // found and the tab becomes an end tab.
        for (int32_t c = afterTab; c < m_end && match < 0;) {
            int32_t next = m_buffer->nextClusterStart(c, m_end);
            int32_t textIndex = int32_t(m_buffer->cluster(c).word0 & ClusterIndexMask);
            if (m_decimalMatcher && m_decimalMatcher->matches && m_decimalMatcher->matches(m_decimalMatcher, stop.decimalToken, stop.decimalLength, textIndex))
                match = c;
            c = next;
        }
        if (match < 0) {
            m_current.alignment = TabEnd;
            return;
        }
        // 1 for a right-to-left paragraph, so that it can be compared with the parity of a bidi
        // level.
        uint32_t direction = (m_buffer->record(m_start).flags & FlagParagraphRightToLeft) ? 1 : 0;
        for (int32_t j = afterTab; j < m_end; ++j) {
            uint32_t lowest = 255;
            // The lowest level between a record and the point decides their visual order. In a
            // left-to-right paragraph with all levels 0 the parity matches, so a record before the
            // point in the text is also before it on the line and gets 1.
            if (j < match) {
                for (int32_t q = j; q <= match; ++q)
                    lowest = std::min(lowest, m_buffer->bidiLevelOf(q));
                setDecimalMark(m_buffer, j, (lowest & 1) == direction ? 1 : 0);
            } else if (j == match) {
                setDecimalMark(m_buffer, j, 2);
            } else {
                // For records after the point the test is reversed: they lie on the tab's side
                // only if the lowest level runs against the paragraph, such as level 1 in a
                // left-to-right one.
                for (int32_t q = match; q <= j; ++q)
                    lowest = std::min(lowest, m_buffer->bidiLevelOf(q));
                setDecimalMark(m_buffer, j, ((lowest - direction) & 1) ? 1 : 0);
            }
        }
    }

    // A pending center, end or decimal tab gives up its gap to the clusters after it.
    void eatTabGap(int32_t first, Fixed21_11 added)
    {
        if (m_current.alignment == TabNone || m_current.lastTab < 0 || m_current.tabGap <= 0)
            return;
        // For an added width of 20, a center tab gives up 10 and an end tab 20, never more than
        // the gap still holds. A decimal tab acts like an end tab before the point, like a center
        // tab on it, and gives nothing after it.
        Fixed21_11 taken = 0;
        if (m_current.alignment == TabCenter)
            taken = std::min(m_current.tabGap, added / 2);
        else if (m_current.alignment == TabEnd)
            taken = std::min(m_current.tabGap, added);
        else if (m_current.alignment == TabDecimal)
            taken = decimalMark(m_buffer, first) == 1 ? std::min(m_current.tabGap, added)
                : decimalMark(m_buffer, first) == 2 ? std::min(m_current.tabGap, added / 2) : 0;
        if (taken <= 0)
            return;
        // State, record and measure must change together. An end tab with a gap of 18 followed by
        // a cluster of 5 keeps 13, and the width of the line does not grow.
        m_current.tabGap -= taken;
        m_buffer->record(m_current.lastTab).advance -= taken;
        m_buffer->record(m_current.lastTab).trailingOffset -= taken;
        m_current.measure->addWidth(-taken);
    }

    void addCluster(int32_t first, int32_t end)
    {
        // The difference in width takes in the gaps between characters too, so a pending tab pays
        // for these as well as for the cluster.
        Fixed21_11 before = m_current.measure->width();
        addClusterWidth(first, end);
        if (first > m_current.lastTab)
            eatTabGap(first, m_current.measure->width() - before);
    }

    // A missing neighbour (-1) is given class 2, which the rules receive as the class at the edge
    // of the line.
    uint32_t classOf(int32_t cluster) const { return cluster >= 0 ? justificationClass(m_buffer, cluster) : 2; }
    Fixed21_11 sizeOf(int32_t cluster) const { return cluster >= 0 ? m_buffer->record(cluster).fontSize : 0; }
    // Side 0 is the gap after the cluster and side 1 the gap before it. Unlike classOf and sizeOf,
    // this needs a real index.
    Fixed21_11 tracking(int32_t cluster, int side) const
    {
        const GlyphAttrs& attrs = m_buffer->attrs(cluster);
        return side == 0 ? attrs.trackingRight : attrs.trackingLeft;
    }

    // Does not look back past m_start, so the first cluster of a line has no left neighbour.
    int32_t previousClusterStart(int32_t i) const
    {
        return i > m_start ? m_buffer->clusterStartAtOrBefore(i - 1) : -1;
    }

    // The gap of a cluster on one side toward a neighbour (-1 for none), evaluated after
    // distribution: the rules' pair spec at the cluster's size plus its tracking.
    Fixed21_11 gapValue(int32_t cluster, int32_t neighbour, int side, const Distribution& distribution) const
    {
        // Tracking is a fraction of the font size: 0.1 at size 20 adds 2 to the evaluated spec.
        uint32_t own = classOf(cluster);
        uint32_t other = classOf(neighbour);
        Fixed21_11 value = 0;
        if (const ElasticSpec* spec = m_rules->pairSpec(own, other, side))
            value += LineMeasure::evaluate(*spec, sizeOf(cluster), distribution);
        if (m_rules->pairTakesTracking(own, other, side))
            value += fixed11Mul(sizeOf(cluster), tracking(cluster, side));
        return value;
    }

    // The two gaps between the previous cluster and a new one, each at its own cluster's size
    // (the new cluster's tracking toward the previous one at the previous one's size when the
    // host asks for it).
    void addGaps(int32_t left, int32_t right)
    {
        EngineStatus status = 0;
        uint32_t leftClass = classOf(left);
        uint32_t rightClass = classOf(right);
        // Specs go in unevaluated, so the gap can still stretch or shrink when the line is
        // distributed; tracking is added as fixed width.
        if (const ElasticSpec* spec = m_rules->pairSpec(leftClass, rightClass, 0))
            m_current.measure->addSpec(*spec, sizeOf(left), &status);
        if (m_rules->pairTakesTracking(leftClass, rightClass, 0))
            m_current.measure->addWidth(fixed11Mul(sizeOf(left), tracking(left, 0)));
        if (const ElasticSpec* spec = m_rules->pairSpec(rightClass, leftClass, 1))
            m_current.measure->addSpec(*spec, sizeOf(right), &status);
        if (m_rules->pairTakesTracking(rightClass, leftClass, 1)) {
            EngineAllocator* allocator = m_buffer->allocator();
            bool leftSize = allocator->query && allocator->query(allocator, 2) != 0;
            m_current.measure->addWidth(fixed11Mul(leftSize ? sizeOf(left) : sizeOf(right), tracking(right, 1)));
        }
        if (status)
            m_buffer->setStatus(status);
    }

    void addClusterWidth(int32_t first, int32_t end)
    {
        if (m_interCharacter && m_rules && m_current.previousCluster >= 0)
            addGaps(m_current.previousCluster, first);
        // Updated only after addGaps, which needs the old value as the left neighbour.
        m_current.previousCluster = first;
        Fixed21_11 sum = advanceSum(m_buffer, first, end);
        // The class of the first record stands for the whole cluster. With a spec the advance
        // becomes elastic, without one it is fixed.
        const ElasticSpec* spec = m_rules ? m_rules->classSpec(justificationClass(m_buffer, first)) : nullptr;
        EngineStatus status = 0;
        if (spec)
            m_current.measure->addSpec(*spec, sum, &status);
        else
            m_current.measure->addWidth(sum);
        if (status)
            m_buffer->setStatus(status);
        m_current.contentEnd = end;
        // While hanging clusters are being flushed, lineEnd is already beyond end and must not
        // move back.
        m_current.lineEnd = std::max(m_current.lineEnd, end);
    }

    // Clusters that hung at the end become part of the line once something follows them.
    void flushHanging()
    {
        // Call this before adding a cluster; otherwise contentEnd would jump over the hanging ones
        // and their width would be lost. It does nothing when none hang.
        int32_t hangingEnd = m_current.lineEnd;
        for (int32_t c = m_current.contentEnd; c < hangingEnd;) {
            int32_t next = m_buffer->nextClusterStart(c, hangingEnd);
            addCluster(c, next);
            c = next;
        }
    }

    // Copies a state into another, measure included (the target keeps its own measure object).
    void copyState(LineState& target, const LineState& source)
    {
        // The pointer is saved because the struct assignment below overwrites it with the
        // source's; without putting it back, both states would share one measure.
        LineMeasure* measure = target.measure;
        EngineStatus status = 0;
        measure->assign(*source.measure, &status);
        target = source;
        target.measure = measure;
        if (status)
            m_buffer->setStatus(status);
    }

    // The break value is passed in because m_current does not keep one during a scan. hyphenated
    // is not copied, as scanning does not set it.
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
        state.tabFlag = m_current.tabFlag;
        state.alignment = m_current.alignment;
        state.lastTab = m_current.lastTab;
        state.tabGap = m_current.tabGap;
        state.previousCluster = m_current.previousCluster;
    }

    GlyphBuffer* m_buffer;
    int32_t m_start;
    // Moves when a hyphenated form changes the number of records.
    int32_t m_end;
    Fixed21_11 m_width;
    // May be null: the line then has no hanging clusters, elasticity or justification.
    JustifierRules* m_rules;
    TabStops* m_tabStops;
    DecimalMatcher* m_decimalMatcher;
    // The measures of the four candidates below, which point at them.
    LineMeasure m_measures[4];
    bool m_interCharacter { false };
    // Used again by tryHyphenation as the working state of each attempt, so its scan contents are
    // gone afterwards.
    LineState m_current;
    LineState m_fitting;
    LineState m_overflow;
    LineState m_emergency;
};

} // namespace

// Returns the end of the range after records were restored or replaced, and the caller must go on
// with that value: an end of 50 becomes 51 if a kept form adds one record. When the buffer is in
// error, the function returns early without writing the result.
int32_t breakLine(GlyphBuffer* buffer, int32_t start, int32_t end, Fixed21_11 width, bool fitFirstCluster,
    JustifierRules* rules, LineResult* result, TabStops* tabStops, DecimalMatcher* decimalMatcher, SoftHyphenProvider* hyphenator)
{
    if (buffer->status())
        return end;
    // Hyphenated forms a previous call left from this start are put back first.
    end += buffer->restoreAll(start);
    // Also reached when restoring forms has shortened the range to nothing.
    if (start >= end) {
        *result = { start, start, 0, 0, 0, 0 };
        return end;
    }
    LineBreaker breaker(buffer, start, end, width, rules, tabStops, decimalMatcher);
    if (!breaker.ready())
        return end;
    // Gaps between characters are measured from the start when the rules always want them or
    // some element has tracking; otherwise only when a line to be justified needs them.
    breaker.setInterCharacter(rules && (!rules->interCharacterPassOptional() || buffer->hasTracking()));
    breaker.scan(fitFirstCluster);
    if (buffer->status())
        return end;
    const LineState* line = breaker.choose();
    int32_t justification = rules ? rules->lineJustification() : Unjustified;
    // A second pass is worth its cost only for a line that will really be justified. Rules are
    // certain to exist here, since without them justification is Unjustified.
    if (line && !breaker.interCharacter() && justification != Unjustified) {
        bool atEnd = line->lineEnd >= end;
        bool mandatory = ((buffer->cluster(line->lineEnd).word1 & ClusterBreakMask) >> ClusterBreakShift) == 3;
        bool excluded = (justification == AllButLast && atEnd) || (justification == AllButMandatoryBreak && mandatory);
        const LineState& overflow = breaker.overflowCandidate();
        // The overflow is asked about too, because measuring with gaps may change which of the two
        // is chosen.
        bool needed = rules->interCharacterPassNeeded(*line->measure) || (overflow.valid && rules->interCharacterPassNeeded(*overflow.measure));
        if (!excluded && needed) {
            breaker.rescanWithInterCharacterGaps(fitFirstCluster);
            if (buffer->status())
                return end;
            line = breaker.choose();
        }
    }
    int32_t delta = 0;
    // Runs after the last choose, as it replaces records that a new scan would have to measure
    // again.
    line = breaker.tryHyphenation(line, hyphenator, &delta);
    if (buffer->status())
        return end;
    breaker.finish(line, result);
    return end + delta;
}

// Adds up the three parts that finish leaves in the buffer, so it is meaningful after breakLine: a
// space before of 2, an advance of 10 and an extra of 3 give 15.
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
        // Scales font units to the size: 500 of 1000 units at size 20 gives 10. A font with zero
        // units per em yields 0 instead of a division by zero.
        table[k] = value && unitsPerEm ? fixed11MulDiv(value, size, unitsPerEm) : 0;
    }
    // Copied out before the loop, because its own entry becomes 0 on the way. Entries of 10 and 4
    // with 4 dominant end as 6 and 0. An index out of range falls back to entry 3.
    int32_t dominant = table[dominantIndex < 6 ? dominantIndex : 3];
    for (uint32_t k = 0; k < 6; ++k)
        table[k] -= dominant;
}

// Each offset joins the line's baseline for the record's alignment, its baseline shift and a
// correction that puts its own dominant baseline at zero. Groups are placed by entry 1 alone.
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
            // For a group this field holds the group's own table of six baselines. It may be null,
            // and then the group is placed but its contents are not aligned.
            const auto* own = static_cast<const int32_t*>(record.fontOrMetrics);
            int32_t ownCentre = own ? own[1] : 0;
            // Turned by a quarter, the group extends along its advance, so half of that replaces
            // its own entry 1; the sign follows the direction of the turn.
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
            // Rotated first, so that top and bottom below are the edges as they appear in the
            // line. A missing box counts as all zeros.
            rotateBox(rotation, &left, &right, &top, &bottom);
            // The negated edge lands on the baseline. With top 12 and bottom -4, baseline 1 gives
            // -4, which leaves the box centred from 8 to -8.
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
            // A local status: a failed baseline lookup is not reported to the caller.
            EngineStatus status = 0;
            int32_t value = sfntGetBaseline(&status, font, dominant < 6 ? dominant : 3, false);
            int32_t unitsPerEm = sfntGetUnitsPerEm(font);
            g = value && unitsPerEm ? -fixed11MulDiv(value, record.fontSize, unitsPerEm) : 0;
        }
        buffer->setVerticalOffset(i, g + offset);
    }
}

// Turns the box by quarter turns about the origin, keeping left and right, top and bottom in
// order. Left 0, right 10, top 8, bottom -2 becomes left -8, right 2, top 10, bottom 0 for
// rotation 1.
void rotateBox(uint32_t rotation, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom)
{
    // All four are read first, because each output is written while others still depend on the old
    // values.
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
