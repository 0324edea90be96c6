/*
 * Runs the lookups of a GSUB or GPOS table over a range of a glyph buffer. applyLookups walks the
 * list and the positions, and hands each candidate position to applySubtable, which unwraps
 * extensions, checks coverage and picks the handler for the lookup type. Context rules match their
 * backtrack, input and lookahead and then come back to applySubtable through applyNestedLookups,
 * down to a nesting limit. Everything shares one LookupContext, so its subtable, position, flag
 * and mark set must be set before applySubtable is called. Handlers report the next position and
 * the change in buffer length, and callers move their range ends by that change.
 */
#include "text/fonts/engine/internal/LookupContext.h"

namespace fontengine {

namespace {

// Positions matched by a rule: up to 64 in place, more from the allocator, kept for the rest of
// the subtable's rules.
class PositionArray {
public:
    explicit PositionArray(LookupContext& context)
        : m_context(context)
    {
    }
    ~PositionArray() { engineFree(m_context.allocator, m_allocated); }
    // The destructor frees m_allocated, so a copy would free the same block twice.
    PositionArray(const PositionArray&) = delete;
    PositionArray& operator=(const PositionArray&) = delete;

    // Makes room for at least capacity positions and keeps those already stored. Growing can move
    // the storage, so a pointer from data() must be fetched again after this call. On failure the
    // old block stays owned and usable, and the error goes to the context's status, which also
    // ends the rule loops of the callers.
    bool ensure(uint32_t capacity)
    {
        if (capacity <= m_capacity)
            return true;
        auto* grown = static_cast<int32_t*>(m_context.allocator->realloc(m_context.allocator, m_allocated, sizeof(int32_t) * capacity));
        if (!grown) {
            setFirstError(m_context.status, 0x040A1401);
            return false;
        }
        // The first growth passes a null block to realloc, so the in-place positions have to be
        // copied by hand; later growths carry them over through realloc itself.
        if (!m_allocated)
            std::copy(m_fixed, m_fixed + m_capacity, grown);
        m_allocated = grown;
        m_capacity = capacity;
        return true;
    }
    int32_t* data() { return m_allocated ? m_allocated : m_fixed; }

private:
    LookupContext& m_context;
    int32_t m_fixed[64];
    int32_t* m_allocated { nullptr };
    uint32_t m_capacity { 64 };
};

// Narrows the buffer's value to the 16 bits that glyph numbers have in the font tables, so that it
// compares directly with what readU16 returns.
uint16_t glyphAt(LookupContext& context, int32_t position)
{
    return uint16_t(context.buffer->glyph(position));
}

// Tells whether the glyph is covered by the mark set chosen by context.markSet. It reads
// context.gdef unchecked, and ignoresGlyph has tested that pointer before calling.
bool markIsInSet(LookupContext& context, uint32_t glyph)
{
    TableStream* gdef = context.gdef;
    EngineStatus* status = context.status;
    uint32_t setsOffset = gdef->readU16(status, 12);
    if (!setsOffset)
        return false;
    // The sets table must have format 1 and hold more sets than the index asked for. Otherwise an
    // error is recorded and the mark counts as outside the set, which makes ignoresGlyph skip it.
    if (gdef->readU16(status, setsOffset) != 1 || gdef->readU16(status, uint64_t(setsOffset) + 2) <= context.markSet) {
        setFirstError(status, 0x031D1407);
        return false;
    }
    // Coverage offsets are 32 bits wide here and count from the sets table, not from the start of
    // GDEF. With setsOffset 100 and markSet 2, the offset is read at 100 + 4 + 8 = 112.
    uint32_t coverage = gdef->readU32(status, uint64_t(setsOffset) + 4 + 4 * uint64_t(context.markSet));
    return coverageIndex(gdef, status, glyph, setsOffset + coverage) != 0xFFFF;
}

} // namespace

// Finds the GDEF class from the cheapest source first: the per-glyph array, then the summary's
// range with one class for all its glyphs, and last the class definition in the table. The last
// step reads context.gdef without a null check, so callers test it beforehand.
uint32_t glyphClass(LookupContext& context, uint32_t glyph)
{
    if (context.glyphClasses && glyph < 65536)
        return context.glyphClasses[glyph];
    const GdefSummary* summary = context.gdefSummary;
    if (summary && glyph >= summary->startGlyph && glyph <= summary->endGlyph)
        return summary->glyphClass;
    uint32_t classDef = context.gdef->readU16(context.status, 4);
    return classDef ? classOf(context.gdef, context.status, glyph, classDef) : 0;
}

// Decides whether the lookup flag makes matching step over this position. The answer depends on
// context.lookupFlag and context.markSet, so both must belong to the lookup being run;
// applyNestedLookups sets them anew for each nested lookup.
bool ignoresGlyph(LookupContext& context, int32_t position)
{
    uint32_t flag = context.lookupFlag;
    // The mask holds the three ignore bits, the mark set bit and the attachment class in the high
    // byte. Bit 0x0001 is left out because it concerns cursive direction and skips nothing.
    // Without these bits no class has to be looked up.
    if (!context.gdef || !(flag & 0xFF1E))
        return false;
    uint32_t glyph = glyphAt(context, position);
    switch (glyphClass(context, glyph)) {
    case GlyphClassBase:
        return flag & 0x0002;
    case GlyphClassLigature:
        return flag & 0x0004;
    case GlyphClassMark:
        if (flag & 0x0008)
            return true;
        if ((flag & 0x0010) && !markIsInSet(context, glyph))
            return true;
        // The high byte names the only attachment class that stays visible. With flag 0x0200 a
        // mark of class 2 is kept and one of class 1 is ignored; without a class definition marks
        // count as class 0 and are ignored too.
        if (flag >> 8) {
            uint32_t attachClassDef = context.gdef->readU16(context.status, 10);
            uint32_t markClass = attachClassDef ? classOf(context.gdef, context.status, glyph, attachClassDef) : 0;
            return markClass != (flag >> 8);
        }
        return false;
    default:
        return false;
    }
}

// Lets the caller's filter veto a match before the buffer is changed. It receives the matched
// positions and the list entries of the current lookup; with no filter or no callback, every match
// is accepted.
bool askFilter(LookupContext& context, const int32_t* positions, int32_t count)
{
    LookupFilter* filter = context.filter;
    if (!filter || !filter->filter)
        return true;
    return filter->filter(filter, context.buffer, positions, count, context.featurePositions, context.entryCount) != 0;
}

// The search starts after from and stops before limit, so it cannot return from itself. The limit
// is a parameter because input matching stops at context.end while lookahead may read on to
// context.lookaheadLimit.
int32_t nextUnignored(LookupContext& context, int32_t from, int32_t limit)
{
    for (int32_t p = from + 1; p < limit; ++p) {
        if (!ignoresGlyph(context, p))
            return p;
    }
    return -1;
}

namespace {

// The k-th glyph before the current one that the lookup flag does not ignore, at or above the
// backtrack limit; -1 when there is none.
int32_t previousUnignored(LookupContext& context, int32_t from)
{
    // backtrackLimit is inclusive, unlike the exclusive limit of nextUnignored. The second test
    // keeps p inside the buffer even when the limit is negative.
    for (int32_t p = from - 1; p >= context.backtrackLimit && p >= 0; --p) {
        if (!ignoresGlyph(context, p))
            return p;
    }
    return -1;
}

// The table a substitution subtable keeps for the covered glyph (a Sequence, AlternateSet or
// LigatureSet), from the offset array at + 6; 0 when absent.
uint64_t coveredTable(LookupContext& context)
{
    // Relies on applySubtable having stored the coverage index of the current glyph. Coverage
    // index 2 reads the offset at subtable + 6 + 4 = subtable + 10.
    uint32_t offset = context.table->readU16(context.status, uint64_t(context.subtable) + 6 + 2 * uint64_t(context.coverage));
    return offset ? uint64_t(context.subtable) + offset : 0;
}

// Format 1 adds one delta to the glyph number modulo 65536, so glyph 5 with delta 0xFFFE becomes
// 3. Format 2 takes the replacement from an array indexed by the coverage index. The length stays
// the same, so delta is 0.
SubtableResult applySingleSubstitution(LookupContext& context, uint32_t format)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint64_t subtable = context.subtable;
    int32_t position = context.position;
    uint32_t glyph;
    if (format == 1)
        glyph = (glyphAt(context, position) + table->readU16(status, subtable + 4)) & 0xFFFF;
    else
        glyph = table->readU16(status, subtable + 6 + 2 * uint64_t(context.coverage));
    if (!askFilter(context, &position, 1))
        return kNotApplied;
    context.buffer->setGlyph(position, int32_t(glyph));
    return { true, position + 1, 0 };
}

// Replaces one glyph by a sequence. An empty sequence is treated as an error here, not as a
// deletion.
SubtableResult applyMultipleSubstitution(LookupContext& context)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    int32_t position = context.position;
    uint64_t sequence = coveredTable(context);
    if (!sequence)
        return kNotApplied;
    int32_t count = int32_t(table->readU16(status, sequence));
    if (!count) {
        setFirstError(status, 0x037A1407);
        return kNotApplied;
    }
    // Growth past countLimit declines the substitution without recording an error, so the run goes
    // on with the glyph unchanged. The sum counts the glyph being replaced, hence the - 1.
    if (*status || context.buffer->count() + count - 1 > context.countLimit)
        return kNotApplied;
    if (!askFilter(context, &position, 1))
        return kNotApplied;
    int32_t* glyphs = engineAllocArray<int32_t>(context.allocator, size_t(count));
    if (!glyphs) {
        setFirstError(status, 0x038E1401);
        return kNotApplied;
    }
    for (int32_t k = 0; k < count; ++k)
        glyphs[k] = int32_t(table->readU16(status, sequence + 2 + 2 * uint64_t(k)));
    int32_t before = context.buffer->count();
    context.buffer->replaceGlyph(position, glyphs, count);
    engineFree(context.allocator, glyphs);
    // The change is measured on the buffer instead of taken from count, so next and delta follow
    // what replaceGlyph really did. Three glyphs for one at position 4 give delta 2 and next 7,
    // just past the new glyphs, which this lookup therefore does not process again.
    int32_t delta = context.buffer->count() - before;
    return { true, position + 1 + delta, delta };
}

// Picks the first alternate of the set. An absent or empty set leaves the glyph alone.
SubtableResult applyAlternateSubstitution(LookupContext& context)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint64_t set = coveredTable(context);
    if (!set || !table->readU16(status, set))
        return kNotApplied;
    int32_t position = context.position;
    if (!askFilter(context, &position, 1))
        return kNotApplied;
    context.buffer->setGlyph(position, int32_t(table->readU16(status, set + 2)));
    return { true, position + 1, 0 };
}

// Tries the ligatures of the set in table order and applies the first whose components match and
// which the filter accepts, so a longer ligature wins only if the font lists it earlier.
SubtableResult applyLigatureSubstitution(LookupContext& context)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    GlyphBuffer* buffer = context.buffer;
    uint64_t set = coveredTable(context);
    if (!set)
        return kNotApplied;
    uint32_t ligatureCount = table->readU16(status, set);
    PositionArray positions(context);
    for (uint32_t l = 0; l < ligatureCount && !*status; ++l) {
        uint32_t ligatureOffset = table->readU16(status, set + 2 + 2 * l);
        if (!ligatureOffset)
            continue;
        uint64_t ligature = set + ligatureOffset;
        // The count includes the first component, which is not stored because coverage already
        // matched it. Component 1 is thus read at ligature + 4, straight after the ligature glyph
        // and this count.
        int32_t n = int32_t(table->readU16(status, ligature + 2));
        if (!n || !positions.ensure(uint32_t(n)))
            continue;
        int32_t* p = positions.data();
        p[0] = context.position;
        bool contiguous = true;
        bool matched = true;
        for (int32_t k = 1; k < n && matched; ++k) {
            int32_t next = nextUnignored(context, p[k - 1], context.end);
            if (next < 0 || glyphAt(context, next) != table->readU16(status, ligature + 2 + 2 * uint64_t(k))) {
                matched = false;
                break;
            }
            // Remembers whether ignored glyphs lie between the components. If not, the range can
            // be merged with ligate; otherwise ligateList gets the exact positions, so that the
            // skipped glyphs are not taken as components.
            contiguous &= next == p[k - 1] + 1;
            p[k] = next;
        }
        if (!matched || *status)
            continue;
        if (!askFilter(context, p, n))
            continue;
        uint32_t ligatureGlyph = table->readU16(status, ligature);
        // Only a glyph that GDEF classes as a ligature keeps component numbering. For other
        // results the marks get index 0 and the glyph counts as one component.
        bool trueLigature = context.gdef && glyphClass(context, ligatureGlyph) == GlyphClassLigature;
        // Marks that follow each component learn which component they belong to.
        uint32_t sum = 0;
        // This must run before the merge, while the positions and attributes still describe the
        // separate glyphs. sum holds the components of the glyphs already passed: if the first
        // glyph is itself a ligature of 2 and the second has 1, a mark with index 0 after the
        // second gets index 2, and the final count is 3.
        for (int32_t k = 0; k < n; ++k) {
            int32_t limit = k + 1 < n ? p[k + 1] : context.end;
            for (int32_t m = p[k] + 1; m < limit; ++m) {
                // Only the marks directly following a component are renumbered; the first other
                // glyph ends the stretch. This matters most after the last component, where the
                // limit is the end of the whole range.
                if (!context.gdef || glyphClass(context, glyphAt(context, m)) != GlyphClassMark)
                    break;
                uint32_t index = trueLigature ? sum + buffer->attrs(m).componentIndex : 0;
                if (index <= 0xFFFE)
                    buffer->setComponentIndex(m, uint16_t(index));
            }
            sum += buffer->attrs(p[k]).componentCount;
        }
        int32_t last = p[n - 1];
        if (contiguous)
            buffer->ligate(p[0], last + 1, int32_t(ligatureGlyph));
        else
            buffer->ligateList(p, n, int32_t(ligatureGlyph));
        uint32_t componentCount = trueLigature ? sum : 1;
        if (componentCount <= 0xFFFE)
            buffer->setComponentCount(p[0], uint16_t(componentCount));
        // The merge takes n - 1 glyphs out, so the position after the last component moves back by
        // as many. Components at 5, 6 and 8 give next = 9 - 2 = 7 and delta -2: the ligature is at
        // 5, the skipped glyph at 6.
        return { true, last + 1 - (n - 1), 1 - n };
    }
    return kNotApplied;
}

// How a context rule compares a glyph with one of its values: by glyph, by class, by coverage.
enum class MatchKind { Glyph, Class, Coverage };

bool matchesValue(LookupContext& context, MatchKind kind, uint32_t glyph, uint32_t value, uint32_t classDef)
{
    switch (kind) {
    case MatchKind::Glyph:
        return glyph == value;
    case MatchKind::Class:
        // A missing class definition puts every glyph in class 0, so such a rule still matches
        // where it asks for class 0.
        return (classDef ? classOf(context.table, context.status, glyph, classDef) : 0) == value;
    case MatchKind::Coverage:
        // For this kind value is already an absolute table offset, as ruleValue returns it, and
        // not a number to compare.
        return coverageIndex(context.table, context.status, glyph, value) != 0xFFFF;
    }
    return false;
}

// Reads value k of a rule: a glyph or class (16-bit), or a coverage offset made absolute.
uint32_t ruleValue(LookupContext& context, MatchKind kind, uint64_t at)
{
    uint32_t value = context.table->readU16(context.status, at);
    return kind == MatchKind::Coverage ? context.subtable + value : value;
}

// One part of a rule: how to compare, and where its values lie. values is an absolute offset in
// the table, read lazily during matching; classDef is 0 when there is no class definition and
// matters only for class matching.
struct SequenceSpec {
    MatchKind kind;
    uint32_t classDef;
    uint64_t values;
    uint32_t count;
};

// Checks the glyphs before the current one, walking away from it, so value 0 belongs to the
// nearest unignored glyph. For the text A B C with C current, the values are B, then A. A count of
// 0 matches at once.
bool matchBacktrack(LookupContext& context, const SequenceSpec& backtrack, bool nameCheckPairing)
{
    int32_t p = context.position;
    for (uint32_t k = 0; k < backtrack.count; ++k) {
        p = previousUnignored(context, p);
        if (p < 0)
            return false;
        int32_t compared = p;
        if (nameCheckPairing) {
            int32_t f = p + 1;
            compared = int32_t(backtrack.count) - f;
            // The computed index may lie before the backtrack limit or outside the buffer, so it
            // is checked before the glyph there is read.
            if (compared < context.backtrackLimit || compared < 0 || compared >= context.buffer->count())
                return false;
        }
        uint32_t value = ruleValue(context, backtrack.kind, backtrack.values + 2 * uint64_t(k));
        if (!matchesValue(context, backtrack.kind, glyphAt(context, compared), value, backtrack.classDef))
            return false;
    }
    return true;
}

// Input positions: the current one, then the next unignored positions below the end matching
// values 0.. (the first value is implied for glyph and class rules).
bool matchInput(LookupContext& context, const SequenceSpec& input, bool firstImplied, uint32_t inputCount, PositionArray& positions)
{
    // The room must be secured before data() is called, as growing may replace the storage.
    if (!positions.ensure(inputCount))
        return false;
    int32_t* p = positions.data();
    p[0] = context.position;
    if (!firstImplied) {
        uint32_t value = ruleValue(context, input.kind, input.values);
        if (!matchesValue(context, input.kind, glyphAt(context, p[0]), value, input.classDef))
            return false;
    }
    for (uint32_t k = 1; k < inputCount; ++k) {
        int32_t next = nextUnignored(context, p[k - 1], context.end);
        if (next < 0)
            return false;
        // When the first value is implied the stored values begin with the second input, so input
        // k is at index k - 1. Otherwise index 0 is the current glyph's own value, checked above.
        uint64_t at = input.values + 2 * uint64_t(firstImplied ? k - 1 : k);
        if (!matchesValue(context, input.kind, glyphAt(context, next), ruleValue(context, input.kind, at), input.classDef))
            return false;
        p[k] = next;
    }
    return true;
}

// Continues after the last matched input and may look past context.end as far as lookaheadLimit,
// because these glyphs are only compared and never become part of the match.
bool matchLookahead(LookupContext& context, const SequenceSpec& lookahead, int32_t lastInput)
{
    int32_t p = lastInput;
    for (uint32_t k = 0; k < lookahead.count; ++k) {
        p = nextUnignored(context, p, context.lookaheadLimit);
        if (p < 0)
            return false;
        uint32_t value = ruleValue(context, lookahead.kind, lookahead.values + 2 * uint64_t(k));
        if (!matchesValue(context, lookahead.kind, glyphAt(context, p), value, lookahead.classDef))
            return false;
    }
    return true;
}

// Reads the sequences of a chaining rule laid out from at: backtrack count and values, input
// count and values (one fewer when the first input is implied by the rule set), lookahead count
// and values, then the substitution count and records.
void readChainingRule(LookupContext& context, uint64_t at, bool firstImplied, SequenceSpec& backtrack, SequenceSpec& input,
    SequenceSpec& lookahead, uint32_t& substitutions, uint64_t& records)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    backtrack.count = table->readU16(status, at);
    backtrack.values = at + 2;
    uint64_t inputAt = backtrack.values + 2 * uint64_t(backtrack.count);
    input.count = table->readU16(status, inputAt);
    input.values = inputAt + 2;
    // A count of 0 must not be lowered, since it would wrap to a huge unsigned number. Callers
    // reject an empty input after this returns.
    uint32_t stored = firstImplied && input.count ? input.count - 1 : input.count;
    uint64_t lookaheadAt = input.values + 2 * uint64_t(stored);
    lookahead.count = table->readU16(status, lookaheadAt);
    lookahead.values = lookaheadAt + 2;
    uint64_t substitutionAt = lookahead.values + 2 * uint64_t(lookahead.count);
    substitutions = table->readU16(status, substitutionAt);
    records = substitutionAt + 2;
}

// Runs the lookups named by a matched rule, in record order, at the matched positions. count must
// be at least 1, which callers ensure by rejecting empty input. The result is applied even if no
// nested lookup changes anything, because the match itself uses up the input and ends the search
// for further rules.
SubtableResult applyNestedLookups(LookupContext& context, uint32_t recordCount, uint64_t records, const int32_t* positions, int32_t count)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    SubtableResult result { true, positions[count - 1] + 1, 0 };
    // Context lookups can name each other or themselves, so this depth check is what ends the
    // recursion through applySubtable.
    if (context.nesting >= kMaxLookupNesting)
        return result;
    uint32_t lookupList = table->readU16(status, 8);
    // Working on a copy keeps the nested flag, mark set, coverage and position from leaking into
    // the outer lookup. Buffer, status and filter are still shared, and the range is narrowed so
    // that nested input cannot reach past the matched span.
    LookupContext nested = context;
    nested.start = positions[0];
    nested.end = positions[count - 1] + 1;
    nested.nesting = context.nesting + 1;
    for (uint32_t r = 0; r < recordCount && !*status; ++r) {
        uint32_t sequenceIndex = table->readU16(status, records + 4 * r);
        uint32_t lookupIndex = table->readU16(status, records + 4 * r + 2);
        if (sequenceIndex >= uint32_t(count)) {
            setFirstError(status, 0x05D61407);
            break;
        }
        uint64_t lookup = uint64_t(lookupList) + table->readU16(status, uint64_t(lookupList) + 2 + 2 * uint64_t(lookupIndex));
        uint32_t lookupType = table->readU16(status, lookup);
        nested.lookupFlag = table->readU16(status, lookup + 2);
        uint32_t subtableCount = table->readU16(status, lookup + 4);
        // The mark set index is stored after the subtable offsets and only when flag bit 0x10 is
        // set, so its place depends on the subtable count: with 3 subtables it is at lookup + 12.
        nested.markSet = (nested.lookupFlag & 0x10) ? table->readU16(status, lookup + 6 + 2 * uint64_t(subtableCount)) : 0xFFFF;
        int32_t position = positions[sequenceIndex];
        // Positions were matched before any nested lookup ran; one that a shrinking lookup left
        // outside the buffer is skipped.
        if (position >= context.buffer->count() || position >= nested.end || ignoresGlyph(nested, position))
            continue;
        for (uint32_t s = 0; s < subtableCount && !*status; ++s) {
            uint32_t offset = table->readU16(status, lookup + 6 + 2 * uint64_t(s));
            // Subtable and position are set again for every try, because applySubtable overwrites
            // context.subtable when it unwraps an extension.
            nested.subtable = offset ? uint32_t(lookup + offset) : 0;
            nested.position = position;
            SubtableResult applied = applySubtable(nested, lookupType);
            if (!applied.applied)
                continue;
            // Next position and range ends follow each change in length, so later records see the
            // right bounds. For a match on 4 to 6, next and end start at 7; a nested ligature of
            // two glyphs brings both to 6.
            result.next += applied.delta;
            result.delta += applied.delta;
            nested.end += applied.delta;
            nested.lookaheadLimit += applied.delta;
            // After a growth the buffer's own status is checked as well as the lookup's, and no
            // further record runs if either holds an error.
            if (applied.delta > 0 && (*status || context.buffer->status()))
                return result;
            // Within a lookup only the first subtable that applies may act on a position.
            break;
        }
    }
    return result;
}

} // namespace

// Matches a context or chaining subtable and runs the nested lookups of the rule that fits. Format
// 3 holds a single rule with one coverage per position; formats 1 and 2 first choose a rule set,
// by coverage index or by class, and try its rules in order. A plain context rule keeps backtrack
// and lookahead counts of 0, so both checks pass trivially.
SubtableResult applyContextSubtable(LookupContext& context, uint32_t format, bool chaining)
{
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    uint64_t subtable = context.subtable;
    PositionArray positions(context);

    if (format == 3) {
        SequenceSpec backtrack { MatchKind::Coverage, 0, 0, 0 };
        SequenceSpec input { MatchKind::Coverage, 0, 0, 0 };
        SequenceSpec lookahead { MatchKind::Coverage, 0, 0, 0 };
        uint32_t substitutions;
        uint64_t records;
        if (chaining) {
            readChainingRule(context, subtable + 2, false, backtrack, input, lookahead, substitutions, records);
        } else {
            input.count = table->readU16(status, subtable + 2);
            substitutions = table->readU16(status, subtable + 4);
            input.values = subtable + 6;
            records = input.values + 2 * uint64_t(input.count);
        }
        if (!input.count) {
            setFirstError(status, 0x070B1407);
            return kNotApplied;
        }
        // nameCheck comes last in the chain, so it is called only for chaining GSUB subtables of
        // this format with at least two backtrack values.
        bool nameCheckPairing = chaining && context.tableTag == TagGSUB && backtrack.count >= 2 && context.nameCheck
            && context.nameCheck(context.font) == 1;
        if (*status || !matchBacktrack(context, backtrack, nameCheckPairing))
            return kNotApplied;
        if (!matchInput(context, input, false, input.count, positions))
            return kNotApplied;
        // Here the filter is asked before the lookahead is checked, while the rules of formats 1
        // and 2 ask it afterwards. The callback can therefore be called for a match that then
        // fails.
        if (!askFilter(context, positions.data(), int32_t(input.count)))
            return kNotApplied;
        if (!matchLookahead(context, lookahead, positions.data()[input.count - 1]))
            return kNotApplied;
        return applyNestedLookups(context, substitutions, records, positions.data(), int32_t(input.count));
    }

    // Rules by glyph (format 1) or by class (format 2), grouped in rule sets.
    MatchKind kind = format == 1 ? MatchKind::Glyph : MatchKind::Class;
    uint32_t backtrackClassDef = 0;
    uint32_t inputClassDef = 0;
    uint32_t lookaheadClassDef = 0;
    uint32_t setIndex = context.coverage;
    uint64_t setOffsets;
    uint32_t setCount;
    if (format == 1) {
        setCount = table->readU16(status, subtable + (chaining ? 4 : 4));
        setOffsets = subtable + 6;
    } else if (!chaining) {
        uint32_t offset = table->readU16(status, subtable + 4);
        inputClassDef = offset ? uint32_t(subtable + offset) : 0;
        setCount = table->readU16(status, subtable + 6);
        setOffsets = subtable + 8;
    } else {
        // The three class definitions lie at + 4, + 6 and + 8 in the order backtrack, input,
        // lookahead, which moves the set count to + 10. An absent one stays 0 rather than pointing
        // at the subtable itself.
        uint32_t offsets[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t offset = table->readU16(status, subtable + 4 + 2 * k);
            offsets[k] = offset ? uint32_t(subtable + offset) : 0;
        }
        backtrackClassDef = offsets[0];
        inputClassDef = offsets[1];
        lookaheadClassDef = offsets[2];
        setCount = table->readU16(status, subtable + 10);
        setOffsets = subtable + 12;
    }
    // In format 2 coverage has only admitted the glyph; its class selects the rule set. This is
    // also why the rules leave out the first input value.
    if (format == 2)
        setIndex = inputClassDef ? classOf(table, status, glyphAt(context, context.position), inputClassDef) : 0;
    // A class beyond the stored sets simply has no rules, which is not an error.
    if (setIndex >= setCount || *status)
        return kNotApplied;
    uint32_t setOffset = table->readU16(status, setOffsets + 2 * uint64_t(setIndex));
    if (!setOffset)
        return kNotApplied;
    uint64_t set = subtable + setOffset;
    uint32_t ruleCount = table->readU16(status, set);
    for (uint32_t r = 0; r < ruleCount && !*status; ++r) {
        uint32_t ruleOffset = table->readU16(status, set + 2 + 2 * uint64_t(r));
        if (!ruleOffset)
            continue;
        uint64_t rule = set + ruleOffset;
        SequenceSpec backtrack { kind, backtrackClassDef, 0, 0 };
        SequenceSpec input { kind, inputClassDef, 0, 0 };
        SequenceSpec lookahead { kind, lookaheadClassDef, 0, 0 };
        uint32_t substitutions;
        uint64_t records;
        if (chaining) {
            readChainingRule(context, rule, true, backtrack, input, lookahead, substitutions, records);
            // This test also protects the index input.count - 1 used below.
            if (!input.count) {
                setFirstError(status, 0x068D1407);
                return kNotApplied;
            }
        } else {
            input.count = table->readU16(status, rule);
            if (!input.count) {
                setFirstError(status, 0x06401407);
                return kNotApplied;
            }
            substitutions = table->readU16(status, rule + 2);
            input.values = rule + 4;
            // The first input is not stored, so a count of 3 has two values at rule + 4 and its
            // records at rule + 8. The zero check above keeps the subtraction from wrapping.
            records = input.values + 2 * uint64_t(input.count - 1);
        }
        if (*status || !matchBacktrack(context, backtrack, false))
            continue;
        if (!matchInput(context, input, true, input.count, positions))
            continue;
        if (!matchLookahead(context, lookahead, positions.data()[input.count - 1]))
            continue;
        if (!askFilter(context, positions.data(), int32_t(input.count)))
            continue;
        return applyNestedLookups(context, substitutions, records, positions.data(), int32_t(input.count));
    }
    return kNotApplied;
}

// Applies one subtable at context.position. It writes context.coverage, and for an extension
// context.subtable and the local lookup type as well, so callers set the subtable before each
// call. A subtable of 0 stands for an absent offset and applies nothing.
SubtableResult applySubtable(LookupContext& context, uint32_t lookupType)
{
    if (!context.subtable)
        return kNotApplied;
    TableStream* table = context.table;
    EngineStatus* status = context.status;
    bool substitution = context.tableTag == TagGSUB;
    uint32_t format = table->readU16(status, context.subtable);
    if ((substitution && lookupType == 7) || (!substitution && lookupType == 9)) {
        if (format != 1) {
            setFirstError(status, 0x081B1404);
            return kNotApplied;
        }
        lookupType = table->readU16(status, uint64_t(context.subtable) + 2);
        // The extension's offset is 32 bits wide and counts from the extension subtable itself, so
        // it is added to the current value. The format must then be read again from the real
        // subtable.
        context.subtable += table->readU32(status, uint64_t(context.subtable) + 4);
        format = table->readU16(status, context.subtable);
        // An extension may not wrap another extension.
        if ((substitution && lookupType == 7) || (!substitution && lookupType == 9)) {
            setFirstError(status, 0x081B1404);
            return kNotApplied;
        }
    }
    // A failed read may have left a meaningless format or type, so nothing is chosen from them.
    if (*status)
        return kNotApplied;

    bool contextual = substitution ? (lookupType == 5 || lookupType == 6) : (lookupType == 7 || lookupType == 8);
    bool chaining = substitution ? lookupType == 6 : lookupType == 8;
    if (contextual) {
        if (format < 1 || format > 3) {
            setFirstError(status, 0x081B1404);
            return kNotApplied;
        }
        // Format 3 has no coverage for the whole subtable; its first input coverage does that work
        // in matchInput.
        if (format != 3) {
            context.coverage = coverageIndex(table, status, glyphAt(context, context.position), context.subtable + table->readU16(status, uint64_t(context.subtable) + 2));
            if (context.coverage == 0xFFFF)
                return kNotApplied;
        }
        return applyContextSubtable(context, format, chaining);
    }

    bool supported;
    if (substitution)
        supported = (lookupType == 1 && (format == 1 || format == 2)) || ((lookupType >= 2 && lookupType <= 4) && format == 1);
    else
        supported = ((lookupType == 1 || lookupType == 2) && (format == 1 || format == 2)) || ((lookupType >= 3 && lookupType <= 6) && format == 1);
    if (!supported) {
        setFirstError(status, 0x081B1404);
        return kNotApplied;
    }
    // GPOS types 4 to 6 attach a mark to an earlier glyph, and a glyph that starts a cluster is
    // not attached. applyLookups uses the same rule to skip whole lookups.
    if (!substitution && lookupType >= 4 && (context.buffer->cluster(context.position).word0 & ClusterStart))
        return kNotApplied;
    // The index stored here is what the handlers use to find the glyph's entry, so it must be set
    // before any of them runs.
    context.coverage = coverageIndex(table, status, glyphAt(context, context.position), context.subtable + table->readU16(status, uint64_t(context.subtable) + 2));
    if (context.coverage == 0xFFFF)
        return kNotApplied;
    if (substitution) {
        switch (lookupType) {
        case 1:
            return applySingleSubstitution(context, format);
        case 2:
            return applyMultipleSubstitution(context);
        case 3:
            return applyAlternateSubstitution(context);
        default:
            return applyLigatureSubstitution(context);
        }
    }
    switch (lookupType) {
    case 1:
        return applySingleAdjustment(context, format);
    case 2:
        return applyPairAdjustment(context, format);
    case 3:
        return applyCursiveAttachment(context);
    default:
        return applyMarkAttachment(context, lookupType);
    }
}

// Applies the list's lookups in order to the positions from start up to end and returns the end of
// the range after all changes in length. Bad arguments record an error and return end unchanged.
int32_t applyLookups(EngineAllocator* allocator, EngineStatus* status, GlyphBuffer* buffer, uint32_t tableTag,
    TableStream* table, TableStream* gdef, const GdefSummary* gdefSummary, const LookupList* list,
    int32_t backtrackLimit, int32_t lookaheadLimit, int32_t start, int32_t end, LookupFilter* filter,
    NameCheckFunction nameCheck, SfntFont* font)
{
    if (!allocator || !status || !buffer || !table || !list || (tableTag != TagGSUB && tableTag != TagGPOS)) {
        setFirstError(status, 0x08461403);
        return end;
    }
    LookupContext context {};
    context.buffer = buffer;
    context.filter = filter;
    context.tableTag = tableTag;
    context.table = table;
    context.status = status;
    context.gdef = gdef;
    context.gdefSummary = gdefSummary;
    // The class array belongs to the font's own GDEF, so it is used only when gdef is that same
    // stream; otherwise glyphClass falls back to the summary and the table.
    context.glyphClasses = font && gdef == font->gdefStream ? gdefGlyphClasses(font) : nullptr;
    context.font = font;
    context.nameCheck = nameCheck;
    context.coverage = 0xFFFF;
    context.backtrackLimit = backtrackLimit;
    context.lookaheadLimit = lookaheadLimit;
    context.start = start;
    context.end = end;
    context.allocator = allocator;
    // A run may grow by multiple substitutions, but not without bound.
    int64_t limit = int64_t(buffer->count()) + 32 * int64_t(end - start) + 256;
    context.countLimit = int32_t(std::min<int64_t>(limit, INT32_MAX / 2));

    int markRunState = -1; // Unknown until the first mark attachment lookup: 1 when every item starts a cluster.
    for (uint32_t k = 0; k < list->count;) {
        uint32_t lookup = list->lookupOffsets[k];
        uint32_t run = 1;
        // Neighbouring entries with the same lookup are merged, so that a lookup named by several
        // features runs once. Offsets 40, 40, 72 give a run of 2 and a run of 1, and the filter
        // sees all entries of the run through featurePositions and entryCount.
        while (k + run < list->count && list->lookupOffsets[k + run] == lookup)
            ++run;
        context.featurePositions = &list->featurePositions[k];
        context.entryCount = int32_t(run);
        k += run;

        // Each lookup reads under a status of its own: a fault ends that lookup, is passed on
        // to the caller's cell, and leaves the later lookups to run.
        EngineStatus lookupStatus = 0;
        context.status = &lookupStatus;
        uint32_t lookupType = table->readU16(&lookupStatus, lookup);
        context.lookupFlag = table->readU16(&lookupStatus, uint64_t(lookup) + 2);
        uint32_t subtableCount = table->readU16(&lookupStatus, uint64_t(lookup) + 4);
        context.markSet = (context.lookupFlag & 0x10) ? table->readU16(&lookupStatus, uint64_t(lookup) + 6 + 2 * uint64_t(subtableCount)) : 0xFFFF;
        if (tableTag == TagGPOS && lookupType >= 4 && lookupType <= 6) {
            if (markRunState < 0) {
                markRunState = 1;
                for (int32_t p = context.start; p < context.end; ++p) {
                    if (!(buffer->cluster(p).word0 & ClusterStart)) {
                        markRunState = 0;
                        break;
                    }
                }
            }
            // When every glyph starts a cluster, applySubtable would turn down each position for
            // these types, so the whole lookup can be skipped. Mark lookups wrapped in an
            // extension have another type here and are turned down there instead.
            if (markRunState == 1)
                continue;
        }
        // Glyphs the lookup's coverage cannot hold are passed over without reading its subtables.
        const GlyphDigest* digest = font && list->lookupIndices ? lookupDigest(font, tableTag == TagGSUB, list->lookupIndices[k - run]) : nullptr;
        int32_t p = context.start;
        // The end is read afresh on each pass because substitutions move it.
        while (p < context.end && !lookupStatus) {
            if (digest && !digest->mayContain(uint16_t(buffer->glyph(p)))) {
                ++p;
                continue;
            }
            if (ignoresGlyph(context, p)) {
                ++p;
                continue;
            }
            bool applied = false;
            for (uint32_t s = 0; s < subtableCount && !lookupStatus; ++s) {
                uint32_t offset = table->readU16(&lookupStatus, uint64_t(lookup) + 6 + 2 * uint64_t(s));
                context.subtable = offset ? lookup + offset : 0;
                context.position = p;
                SubtableResult result = applySubtable(context, lookupType);
                if (!result.applied)
                    continue;
                applied = true;
                context.end += result.delta;
                context.lookaheadLimit += result.delta;
                // Every application moves on; a rule that would stand still cannot loop.
                p = std::max(result.next, p + 1);
                // If the buffer has grown and an error is present, the whole call ends, not just
                // this lookup, and the end returned already includes the growth.
                if (result.delta > 0 && (lookupStatus || *status || buffer->status())) {
                    setFirstError(status, lookupStatus);
                    return context.end;
                }
                break;
            }
            if (!applied)
                ++p;
        }
        setFirstError(status, lookupStatus);
    }
    return context.end;
}

} // namespace fontengine
