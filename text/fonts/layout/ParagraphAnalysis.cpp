/*
 * Finds the paragraphs of a glyph buffer range and gives each record a bidirectional level, then
 * marks clusters, word starts, script runs and kerning pairs. Each paragraph's records, nested
 * groups included, are flattened into plain class and bracket arrays, resolved there, and the
 * levels are written back through the saved owner and index. The array resolver works in stages:
 * embedding levels from a status stack, then level runs chained into isolating sequences, then the
 * type rules on one sequence at a time, and last the reset of trailing white space. All stages
 * share the types and levels arrays, so their order matters. Text that can only run left to right
 * skips the bidi stages.
 */
#include "text/fonts/layout/ParagraphAnalysis.h"

#include "text/fonts/layout/OpenTypeFeatures.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"

namespace fontengine {

namespace {

constexpr int kBracketStackSize = 63;

// Characters rule X9 drops. They stay in the arrays and keep a level, but never enter a sequence,
// so the rules see their neighbours as adjacent.
bool isRemoved(uint8_t type)
{
    return type == BidiRLE || type == BidiLRE || type == BidiRLO || type == BidiLRO || type == BidiPDF || type == BidiBN;
}

bool isIsolateInitiator(uint8_t type)
{
    return type == BidiLRI || type == BidiRLI || type == BidiFSI;
}

// Types that rules N1 and N2 settle. By the time it is used, separators and terminators have
// become ON in W6, so anything this rejects has a direction of its own.
bool isNeutralOrIsolate(uint8_t type)
{
    return type == BidiB || type == BidiS || type == BidiWS || type == BidiON || isIsolateInitiator(type) || type == BidiPDI;
}

// Strong direction for the neutral rules: EN and AN count as R.
uint8_t strongDirection(uint8_t type)
{
    if (type == BidiL)
        return BidiL;
    if (type == BidiR || type == BidiAL || type == BidiEN || type == BidiAN)
        return BidiR;
    return BidiON;
}

uint8_t directionOfLevel(uint32_t level)
{
    return level & 1 ? BidiR : BidiL;
}

// The matching PDI of the isolate initiator at i (count when none).
int32_t matchIsolate(const uint8_t* classes, int32_t i, int32_t count)
{
    // The initiator at i is already counted and the search starts after it. For LRI RLI PDI PDI
    // from index 0, depth goes 1, 2, 1, 0 and the result is 3.
    int depth = 1;
    for (int32_t j = i + 1; j < count; ++j) {
        if (isIsolateInitiator(classes[j]))
            ++depth;
        else if (classes[j] == BidiPDI && --depth == 0)
            return j;
    }
    return count;
}

// P2 and P3 over [from, to): 0 or 1 from the first strong character, isolates skipped; -1 none.
int32_t firstStrongLevel(const uint8_t* classes, int32_t from, int32_t to)
{
    for (int32_t i = from; i < to; ++i) {
        uint8_t type = classes[i];
        if (type == BidiL)
            return 0;
        if (type == BidiR || type == BidiAL)
            return 1;
        if (isIsolateInitiator(type))
            i = matchIsolate(classes, i, to);
        else if (type == BidiB)
            break;
    }
    return -1;
}

struct Workspace {
    uint8_t* types;
    int32_t* matchingPdi;
    int32_t* sequence;
    int32_t* runStarts;
    bool* isContinuation;
};

// The rules W1-W7, N0-N2 and I1-I2 over one isolating run sequence.
class SequenceResolver {
public:
    // The first index must exist, since the sequence's level is read from it here, before
    // resolveImplicitLevels raises any level in place. The sequence must be in text order, and sos
    // and eos must each be L or R.
    SequenceResolver(const uint8_t* classes, const uint8_t* brackets, uint8_t* types, uint8_t* levels, const int32_t* indices,
        int32_t length, uint8_t sos, uint8_t eos)
        : m_classes(classes)
        , m_brackets(brackets)
        , m_types(types)
        , m_levels(levels)
        , m_indices(indices)
        , m_length(length)
        , m_sos(sos)
        , m_eos(eos)
        , m_level(levels[indices[0]])
    {
    }

    // The order is fixed: brackets need the weak types settled, neutrals need the brackets' new
    // directions, and the levels are raised only from final types.
    void resolve()
    {
        resolveWeakTypes();
        resolvePairedBrackets();
        resolveNeutralTypes();
        resolveImplicitLevels();
    }

private:
    // k is a position in the sequence, not in the text. Positions k and k + 1 may lie far apart in
    // the text, with removed characters or a whole isolate between them.
    uint8_t& type(int32_t k) { return m_types[m_indices[k]]; }

    void resolveWeakTypes()
    {
        // W1: a non-spacing mark takes the type before it (ON after an isolate boundary).
        uint8_t previous = m_sos;
        for (int32_t k = 0; k < m_length; ++k) {
            uint8_t& t = type(k);
            if (t == BidiNSM)
                t = (isIsolateInitiator(previous) || previous == BidiPDI) ? uint8_t(BidiON) : previous;
            // Reads t after the change, so a chain of marks all take the type of the base: AL NSM
            // NSM becomes AL AL AL.
            previous = t;
        }
        // W2 and W3: European numbers after Arabic letters are Arabic numbers; AL becomes R.
        uint8_t lastStrong = m_sos;
        for (int32_t k = 0; k < m_length; ++k) {
            uint8_t& t = type(k);
            if (t == BidiL || t == BidiR || t == BidiAL)
                lastStrong = t;
            else if (t == BidiEN && lastStrong == BidiAL)
                t = BidiAN;
        }
        // A pass of its own, because the loop before it must still tell AL from R: digits after AL
        // become AN, digits after R stay EN.
        for (int32_t k = 0; k < m_length; ++k) {
            if (type(k) == BidiAL)
                type(k) = BidiR;
        }
        // W4: a single separator between two numbers of one kind joins them.
        for (int32_t k = 1; k + 1 < m_length; ++k) {
            uint8_t t = type(k);
            // Reads the type as already changed by this loop, though two separators in a row still
            // join nothing. EN CS EN becomes EN EN EN, while in EN CS CS EN neither separator has
            // a number on both sides.
            uint8_t before = type(k - 1);
            uint8_t after = type(k + 1);
            if (t == BidiES && before == BidiEN && after == BidiEN)
                type(k) = BidiEN;
            else if (t == BidiCS && before == after && (before == BidiEN || before == BidiAN))
                type(k) = before;
        }
        // W5: terminators next to European numbers become numbers.
        for (int32_t k = 0; k < m_length; ++k) {
            if (type(k) != BidiET)
                continue;
            // The whole run of terminators is judged at once, so one number at either end converts
            // all of it: ET ET EN becomes EN EN EN. Setting k to end - 1 then lets the loop resume
            // just past the run.
            int32_t end = k;
            while (end < m_length && type(end) == BidiET)
                ++end;
            bool number = (k > 0 && type(k - 1) == BidiEN) || (end < m_length && type(end) == BidiEN);
            if (number) {
                for (int32_t q = k; q < end; ++q)
                    type(q) = BidiEN;
            }
            k = end - 1;
        }
        // W6: remaining separators and terminators are neutral.
        for (int32_t k = 0; k < m_length; ++k) {
            uint8_t& t = type(k);
            if (t == BidiES || t == BidiET || t == BidiCS)
                t = BidiON;
        }
        // W7: European numbers in a left-to-right context are L.
        lastStrong = m_sos;
        for (int32_t k = 0; k < m_length; ++k) {
            uint8_t& t = type(k);
            if (t == BidiL || t == BidiR)
                lastStrong = t;
            else if (t == BidiEN && lastStrong == BidiL)
                t = BidiL;
        }
    }

    // The strong direction before position k in the sequence, or sos.
    uint8_t precedingStrong(int32_t k)
    {
        // Sees brackets that earlier pairs have already turned into L or R, which is why the pairs
        // are handled in the order of their openings. Numbers count as R here.
        for (int32_t q = k - 1; q >= 0; --q) {
            uint8_t direction = strongDirection(type(q));
            if (direction != BidiON)
                return direction;
        }
        return m_sos;
    }

    // The original classes identify the marks, because W1 has already overwritten their working
    // type with that of the bracket.
    void setBracketType(int32_t k, uint8_t direction)
    {
        type(k) = direction;
        // Marks that followed the bracket take its new type.
        for (int32_t q = k + 1; q < m_length && m_classes[m_indices[q]] == BidiNSM; ++q)
            type(q) = direction;
    }

    // Rule N0: pairs up brackets with a stack, then gives both ends of a pair one direction,
    // judged from the strong types inside it and, if need be, before it. This keeps the two
    // brackets of a pair from resolving to opposite directions.
    void resolvePairedBrackets()
    {
        struct Opening {
            int bracket;
            int32_t position;
        };
        struct Pair {
            int32_t open;
            int32_t close;
        };
        Opening stack[kBracketStackSize];
        int depth = 0;
        // At most one pair per opening bracket that fitted the stack.
        Pair pairs[kBracketStackSize * 4];
        int pairCount = 0;
        for (int32_t k = 0; k < m_length; ++k) {
            int bracket = m_brackets[m_indices[k]];
            // A bracket that an override turned into L or R is no longer ON and takes no part in
            // pairing.
            if (!bracket || type(k) != BidiON)
                continue;
            // Opening brackets have even ids and the matching closing bracket has the next odd id,
            // so 0 is left free to mean no bracket.
            if (bracket % 2 == 0) {
                // With 63 openings waiting, one more ends the search for the rest of the sequence.
                // Pairs found so far are still resolved.
                if (depth == kBracketStackSize)
                    break;
                stack[depth++] = { bracket, k };
                continue;
            }
            for (int d = depth - 1; d >= 0; --d) {
                if (stack[d].bracket == bracket - 1) {
                    if (pairCount < int(sizeof(pairs) / sizeof(pairs[0])))
                        pairs[pairCount++] = { stack[d].position, k };
                    // Drops the matched opening and any unmatched ones above it. In ( [ ) the
                    // round pair matches and the square bracket is forgotten. A closing bracket
                    // that matches nothing leaves the stack alone.
                    depth = d;
                    break;
                }
            }
        }
        // In the order of the opening brackets.
        for (int i = 1; i < pairCount; ++i) {
            // Pairs were recorded as they closed, so an inner pair comes before the one around it.
            // This insertion sort puts the outer one first, and its new direction then counts as
            // context for the inner one.
            Pair value = pairs[i];
            int j = i;
            for (; j > 0 && pairs[j - 1].open > value.open; --j)
                pairs[j] = pairs[j - 1];
            pairs[j] = value;
        }
        uint8_t embedding = directionOfLevel(m_level);
        uint8_t opposite = embedding == BidiL ? uint8_t(BidiR) : uint8_t(BidiL);
        for (int i = 0; i < pairCount; ++i) {
            bool foundEmbedding = false;
            bool foundOpposite = false;
            // Nested brackets still typed ON count for nothing here. Only text that is already
            // strong, or a number, decides.
            for (int32_t k = pairs[i].open + 1; k < pairs[i].close; ++k) {
                uint8_t direction = strongDirection(type(k));
                foundEmbedding |= direction == embedding;
                foundOpposite |= direction == opposite;
            }
            uint8_t direction;
            if (foundEmbedding)
                direction = embedding;
            else if (foundOpposite)
                direction = precedingStrong(pairs[i].open) == opposite ? opposite : embedding;
            else
                continue;
            setBracketType(pairs[i].open, direction);
            setBracketType(pairs[i].close, direction);
        }
    }

    void resolveNeutralTypes()
    {
        for (int32_t k = 0; k < m_length; ++k) {
            if (!isNeutralOrIsolate(type(k)))
                continue;
            int32_t end = k;
            while (end < m_length && isNeutralOrIsolate(type(end)))
                ++end;
            uint8_t before = k > 0 ? strongDirection(type(k - 1)) : m_sos;
            uint8_t after = end < m_length ? strongDirection(type(end)) : m_eos;
            // Rule N1 when both sides agree, otherwise N2. At level 0, R ON EN turns the neutral
            // into R because numbers count as R, while L ON R falls back to the embedding
            // direction, L.
            uint8_t direction = before == after ? before : directionOfLevel(m_level);
            for (int32_t q = k; q < end; ++q)
                type(q) = direction;
            k = end - 1;
        }
    }

    // Raises levels so that parity matches direction. At level 0, R goes to 1 and a number to 2;
    // at level 1, L and numbers go to 2 and R stays. A level grows by at most 2, so 125 can end at
    // 126.
    void resolveImplicitLevels()
    {
        for (int32_t k = 0; k < m_length; ++k) {
            int32_t i = m_indices[k];
            uint8_t t = m_types[i];
            uint8_t& level = m_levels[i];
            if (level & 1) {
                if (t == BidiL || t == BidiEN || t == BidiAN)
                    level += 1;
            } else if (t == BidiR) {
                level += 1;
            } else if (t == BidiAN || t == BidiEN) {
                level += 2;
            }
        }
    }

    // The classes as given, never changed here. m_types is the working copy that the rules
    // rewrite.
    const uint8_t* m_classes;
    const uint8_t* m_brackets;
    uint8_t* m_types;
    uint8_t* m_levels;
    const int32_t* m_indices;
    int32_t m_length;
    uint8_t m_sos;
    uint8_t m_eos;
    // The embedding level of the sequence, copied before any level is raised. It picks the
    // direction for neutrals and brackets.
    uint8_t m_level;
};

// One open embedding, override or isolate. An override of BidiON means the characters keep their
// own types.
struct StatusEntry {
    uint8_t level;
    uint8_t override;
    bool isolate;
};

// Rules X1 to X8 in one pass. Writes the embedding level and the possibly overridden type of every
// character, and for isolate initiators the index of the matching PDI, with count for no match.
// Other characters get -1 there.
void resolveExplicitLevels(const uint8_t* classes, int32_t count, uint32_t paragraphLevel, uint8_t* types, uint8_t* levels,
    int32_t* matchingPdi)
{
    // Every push strictly raises the level and none exceeds 125, so from level 0 there can be at
    // most 126 entries.
    StatusEntry stack[kMaxExplicitDepth + 2];
    int depth = 0;
    stack[depth++] = { uint8_t(paragraphLevel), BidiON, false };
    int overflowIsolates = 0;
    int overflowEmbeddings = 0;
    int validIsolates = 0;
    for (int32_t i = 0; i < count; ++i) {
        uint8_t type = classes[i];
        types[i] = type;
        matchingPdi[i] = -1;
        // Refers to the entry in force before this character. A push below does not alter it, but
        // the PDI case pops entries and so reads the stack again.
        const StatusEntry& top = stack[depth - 1];
        switch (type) {
        case BidiRLE:
        case BidiLRE:
        case BidiRLO:
        case BidiLRO: {
            bool odd = type == BidiRLE || type == BidiRLO;
            // The next odd or next even level above the current one. From level 0, right-to-left
            // gives 1 and left-to-right gives 2; from level 1 they give 3 and 2.
            uint32_t level = odd ? (top.level + 1) | 1 : (top.level + 2) & ~1u;
            levels[i] = top.level;
            types[i] = BidiBN;
            // Once one embedding has overflowed, later ones are refused even if they would fit. At
            // level 124 an LRE needs 126 and fails, and an RLE after it is refused although 125 is
            // allowed, so each PDF still closes the right one.
            if (level <= kMaxExplicitDepth && !overflowIsolates && !overflowEmbeddings) {
                uint8_t override = type == BidiRLO ? BidiR : type == BidiLRO ? BidiL : BidiON;
                stack[depth++] = { uint8_t(level), override, false };
            } else if (!overflowIsolates) {
                ++overflowEmbeddings;
            }
            break;
        }
        case BidiPDF:
            levels[i] = top.level;
            types[i] = BidiBN;
            // Inside an overflowed isolate nothing was pushed or counted, so a PDF there has
            // nothing to close.
            if (overflowIsolates) {
            } else if (overflowEmbeddings) {
                --overflowEmbeddings;
            } else if (!top.isolate && depth >= 2) {
                --depth;
            }
            break;
        case BidiRLI:
        case BidiLRI:
        case BidiFSI: {
            // The initiator belongs to the text around the isolate, so it takes the outer level
            // and override. Only the characters after it get the new level.
            levels[i] = top.level;
            if (top.override != BidiON)
                types[i] = top.override;
            int32_t match = matchIsolate(classes, i, count);
            matchingPdi[i] = match;
            // FSI takes its direction from the first strong character up to its PDI. With none
            // found it acts like LRI.
            bool odd = type == BidiRLI || (type == BidiFSI && firstStrongLevel(classes, i + 1, match) == 1);
            uint32_t level = odd ? (top.level + 1) | 1 : (top.level + 2) & ~1u;
            if (level <= kMaxExplicitDepth && !overflowIsolates && !overflowEmbeddings) {
                ++validIsolates;
                stack[depth++] = { uint8_t(level), BidiON, true };
            } else {
                ++overflowIsolates;
            }
            break;
        }
        case BidiPDI:
            if (overflowIsolates) {
                --overflowIsolates;
            } else if (validIsolates) {
                // Embeddings left open inside the isolate end with it. The loop below always meets
                // an isolate entry, because validIsolates counts the ones on the stack.
                overflowEmbeddings = 0;
                while (!stack[depth - 1].isolate)
                    --depth;
                --depth;
                --validIsolates;
            }
            // Read after the pops, so a matching PDI gets the same level as its initiator.
            levels[i] = stack[depth - 1].level;
            if (stack[depth - 1].override != BidiON)
                types[i] = stack[depth - 1].override;
            break;
        case BidiB:
            levels[i] = uint8_t(paragraphLevel);
            break;
        case BidiBN:
            levels[i] = top.level;
            break;
        default:
            levels[i] = top.level;
            if (top.override != BidiON)
                types[i] = top.override;
            break;
        }
    }
}

} // namespace

// The levels array holds the embedding levels first and the final ones later. The runs are
// therefore recorded in runStart and runOf before any sequence is resolved.
bool resolveBidiLevels(EngineAllocator* allocator, const uint8_t* classes, const uint8_t* brackets, int32_t count,
    uint32_t paragraphLevel, uint8_t* levels)
{
    if (count <= 0)
        return true;
    auto* types = engineAllocArray<uint8_t>(allocator, size_t(count));
    auto* matchingPdi = engineAllocArray<int32_t>(allocator, size_t(count));
    auto* kept = engineAllocArray<int32_t>(allocator, size_t(count));
    auto* sequence = engineAllocArray<int32_t>(allocator, size_t(count));
    auto* runOf = engineAllocArray<int32_t>(allocator, size_t(count));
    // One entry more than there are characters, for the closing bound: every character may be a
    // run of its own, and run r ends where r + 1 starts.
    auto* runStart = engineAllocArray<int32_t>(allocator, size_t(count) + 1);
    auto* embedding = engineAllocArray<uint8_t>(allocator, size_t(count));
    bool allocated = types && matchingPdi && kept && sequence && runOf && runStart && embedding;
    if (allocated) {
        resolveExplicitLevels(classes, count, paragraphLevel, types, levels, matchingPdi);
        // The start and end of each sequence compare embedding levels, before any sequence
        // raises the levels of its characters.
        std::copy(levels, levels + count, embedding);

        // Level runs over the characters that stay (X9).
        int32_t keptCount = 0;
        for (int32_t i = 0; i < count; ++i) {
            if (!isRemoved(classes[i]))
                kept[keptCount++] = i;
        }
        int32_t runCount = 0;
        for (int32_t k = 0; k < keptCount; ++k) {
            if (k == 0 || levels[kept[k]] != levels[kept[k - 1]])
                runStart[runCount++] = k;
            runOf[kept[k]] = runCount - 1;
        }
        runStart[runCount] = keptCount;

        // Isolating run sequences (X10): a run ending in an isolate initiator continues with the
        // run that starts at its matching PDI.
        for (int32_t r = 0; r < runCount; ++r) {
            int32_t first = kept[runStart[r]];
            // A run that begins with a matched PDI is added to the sequence of its initiator.
            // Starting another sequence from it would raise its levels twice.
            bool continuation = classes[first] == BidiPDI;
            if (continuation) {
                // It continues a sequence only when some initiator matched it.
                continuation = false;
                for (int32_t i = first - 1; i >= 0; --i) {
                    if (isIsolateInitiator(classes[i]) && matchingPdi[i] == first) {
                        continuation = true;
                        break;
                    }
                }
            }
            if (continuation)
                continue;
            int32_t length = 0;
            int32_t run = r;
            while (true) {
                for (int32_t k = runStart[run]; k < runStart[run + 1]; ++k)
                    sequence[length++] = kept[k];
                int32_t last = sequence[length - 1];
                // An initiator without a PDI has count as its match, so the sequence ends there.
                if (!isIsolateInitiator(classes[last]) || matchingPdi[last] >= count)
                    break;
                int32_t pdi = matchingPdi[last];
                if (isRemoved(classes[pdi]))
                    break;
                run = runOf[pdi];
            }
            int32_t firstIndex = sequence[0];
            int32_t lastIndex = sequence[length - 1];
            uint32_t level = levels[firstIndex];
            int32_t before = -1;
            for (int32_t i = firstIndex - 1; i >= 0; --i) {
                if (!isRemoved(classes[i])) {
                    before = i;
                    break;
                }
            }
            // Uses the saved embedding levels, since the neighbour may already have been raised by
            // its own sequence. A level 0 run after a level 1 run gets max(0, 1) = 1, so its sos
            // is R.
            uint32_t beforeLevel = before >= 0 ? embedding[before] : paragraphLevel;
            uint32_t afterLevel = paragraphLevel;
            // A sequence that ends in an unmatched initiator is compared with the paragraph level,
            // not with the text inside the isolate.
            if (!isIsolateInitiator(classes[lastIndex])) {
                for (int32_t i = lastIndex + 1; i < count; ++i) {
                    if (!isRemoved(classes[i])) {
                        afterLevel = embedding[i];
                        break;
                    }
                }
            }
            uint8_t sos = directionOfLevel(std::max(level, beforeLevel));
            uint8_t eos = directionOfLevel(std::max(uint32_t(embedding[lastIndex]), afterLevel));
            SequenceResolver(classes, brackets, types, levels, sequence, length, sos, eos).resolve();
        }

        // L1: separators, and white space before them or at the end, go back to the paragraph level.
        bool trailing = true;
        // Runs backwards so that white space knows whether a separator or the end follows it.
        // Isolate marks and removed characters do not break such a stretch; any other class does.
        for (int32_t i = count - 1; i >= 0; --i) {
            uint8_t type = classes[i];
            if (type == BidiS || type == BidiB) {
                levels[i] = uint8_t(paragraphLevel);
                trailing = true;
            } else if (type == BidiWS || isIsolateInitiator(type) || type == BidiPDI || isRemoved(type)) {
                if (trailing)
                    levels[i] = uint8_t(paragraphLevel);
            } else {
                trailing = false;
            }
        }
    }
    engineFree(allocator, types);
    engineFree(allocator, matchingPdi);
    engineFree(allocator, kept);
    engineFree(allocator, sequence);
    engineFree(allocator, runOf);
    engineFree(allocator, runStart);
    engineFree(allocator, embedding);
    return allocated;
}

namespace {

// The text records of [first, end), nested groups flattened, in order.
void collectRecords(GlyphBuffer* buffer, int32_t first, int32_t end, GlyphBuffer** owners, int32_t* indices, int32_t* count)
{
    for (int32_t i = first; i < end; ++i) {
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                collectRecords(group, 0, group->count(), owners, indices, count);
            continue;
        }
        owners[*count] = buffer;
        indices[*count] = i;
        ++*count;
    }
}

// Must count exactly what collectRecords stores, because the arrays that function fills are sized
// from this result. A group without a payload adds nothing in either.
int32_t flattenedCount(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    int32_t count = 0;
    for (int32_t i = first; i < end; ++i) {
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<const GlyphBuffer*>(buffer->record(i).payload);
            count += group ? flattenedCount(group, 0, group->count()) : 0;
            continue;
        }
        ++count;
    }
    return count;
}

// Records that are not text behave like a space, so they follow the direction of the text around
// them.
uint8_t classOfRecord(const GlyphBuffer* buffer, int32_t i)
{
    return buffer->isText(i) ? uint8_t(unicodeBidiClass(uint32_t(buffer->glyph(i)))) : uint8_t(BidiWS);
}

bool isParagraphSeparator(uint32_t codePoint)
{
    return codePoint == 0x0A || codePoint == 0x1C || codePoint == 0x85 || codePoint == 0x2029;
}

// Resolves one paragraph through flat arrays, so text in nested groups affects, and is affected
// by, the text around the group. If an allocation fails, no record is changed.
bool resolveParagraph(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    EngineAllocator* allocator = buffer->allocator();
    int32_t count = flattenedCount(buffer, first, end);
    if (!count)
        return true;
    auto* owners = engineAllocArray<GlyphBuffer*>(allocator, size_t(count));
    auto* indices = engineAllocArray<int32_t>(allocator, size_t(count));
    auto* classes = engineAllocArray<uint8_t>(allocator, size_t(count));
    auto* brackets = engineAllocArray<uint8_t>(allocator, size_t(count));
    auto* levels = engineAllocArray<uint8_t>(allocator, size_t(count));
    bool ok = owners && indices && classes && brackets && levels;
    if (ok) {
        int32_t n = 0;
        collectRecords(buffer, first, end, owners, indices, &n);
        for (int32_t k = 0; k < count; ++k) {
            classes[k] = classOfRecord(owners[k], indices[k]);
            brackets[k] = owners[k]->isText(indices[k]) ? uint8_t(unicodeBracketType(uint32_t(owners[k]->glyph(indices[k])))) : 0;
        }
        uint32_t level = buffer->bidiLevel();
        // Each paragraph finds its own level when the buffer asks for it, so neighbouring
        // paragraphs may differ. With no strong character the level is 0.
        if (level == kLevelFromText) {
            int32_t strong = firstStrongLevel(classes, 0, count);
            level = strong < 0 ? 0 : uint32_t(strong);
        }
        ok = resolveBidiLevels(allocator, classes, brackets, count, level, levels);
        for (int32_t k = 0; ok && k < count; ++k) {
            GlyphRecord& record = owners[k]->record(indices[k]);
            owners[k]->setBidiLevel(indices[k], levels[k]);
            // The flag follows the paragraph's level, not the record's: a Latin word at level 2 in
            // a right-to-left paragraph still carries it.
            record.flags = (level & 1) ? record.flags | FlagParagraphRightToLeft : record.flags & ~FlagParagraphRightToLeft;
        }
        // The group records themselves take the paragraph level.
        for (int32_t i = first; ok && i < end; ++i) {
            if (buffer->kind(i) == KindGroup)
                buffer->setBidiLevel(i, level);
        }
    }
    engineFree(allocator, owners);
    engineFree(allocator, indices);
    engineFree(allocator, classes);
    engineFree(allocator, brackets);
    engineFree(allocator, levels);
    return ok;
}

// A cheap test by code point range instead of a class lookup. It covers the right-to-left blocks
// and the embedding, override and isolate controls. A needless true only costs time, while a
// missed character would leave its text without levels.
bool needsBidi(const GlyphBuffer* buffer, int32_t i)
{
    if (buffer->kind(i) == KindGroup) {
        auto* group = static_cast<const GlyphBuffer*>(buffer->record(i).payload);
        return group && !isPureLeftToRight(group, 0, group->count());
    }
    if (!buffer->isText(i))
        return false;
    uint32_t c = uint32_t(buffer->glyph(i));
    return (c >= 0x0590 && c <= 0x08FF) || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE) || (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

} // namespace

bool isPureLeftToRight(const GlyphBuffer* buffer, int32_t first, int32_t end)
{
    for (int32_t i = first; i < end; ++i) {
        if (needsBidi(buffer, i))
            return false;
    }
    return true;
}

// The result is always past from when from is before end, so a caller's loop advances. Separators
// inside nested groups do not split the text.
int32_t nextParagraphStart(const GlyphBuffer* buffer, int32_t from, int32_t end)
{
    EngineAllocator* allocator = buffer->allocator();
    // The query hook is optional. An answer of 1 to query 3 turns splitting off and makes the
    // whole range one paragraph.
    if (allocator->query && allocator->query(allocator, 3) == 1)
        return end;
    for (int32_t i = from; i < end; ++i) {
        if (!buffer->isText(i))
            continue;
        uint32_t c = uint32_t(buffer->glyph(i));
        if (c == 0x0D)
            return i + 1 < end && buffer->isText(i + 1) && buffer->glyph(i + 1) == 0x0A ? i + 2 : i + 1;
        if (isParagraphSeparator(c))
            return i + 1;
    }
    return end;
}

// from must be the initiator itself, since depth starts at 0 and that record brings it to 1. This
// differs from matchIsolate, which starts after it.
int32_t skipIsolate(const GlyphBuffer* buffer, int32_t from, int32_t end)
{
    int depth = 0;
    for (int32_t i = from; i < end; ++i) {
        uint8_t type = classOfRecord(buffer, i);
        if (isIsolateInitiator(type))
            ++depth;
        else if (type == BidiPDI && --depth == 0)
            return i;
    }
    return end;
}

// Looks at the buffer's own records only and steps over groups. A separator does not stop the
// search, so the range should cover a single paragraph.
int32_t paragraphLevel(const GlyphBuffer* buffer, int32_t from, int32_t end)
{
    for (int32_t i = from; i < end; ++i) {
        if (!buffer->isText(i))
            continue;
        uint8_t type = classOfRecord(buffer, i);
        if (type == BidiL)
            return 0;
        if (type == BidiR || type == BidiAL)
            return 1;
        if (isIsolateInitiator(type))
            i = skipIsolate(buffer, i, end);
    }
    return -1;
}

void analyzeParagraph(GlyphBuffer* buffer, int32_t first, int32_t end)
{
    // The test covers the whole range, so one right-to-left character sends every paragraph
    // through the resolver. Base level 1 needs it even for Latin text, which must go to level 2.
    // When skipped, records keep the levels and flags they had.
    if (first < end && (buffer->bidiLevel() == 1 || !isPureLeftToRight(buffer, first, end))) {
        int32_t start = first;
        while (start < end) {
            int32_t next = nextParagraphStart(buffer, start, end);
            if (!resolveParagraph(buffer, start, next))
                buffer->setStatus(0x047C1F01);
            start = next;
        }
    }
    // These passes run over the full range for left-to-right text too, and also after a failed
    // bidi pass.
    markGraphemeClusters(buffer, first, end);
    markWordStarts(buffer, first, end);
    assignScriptRuns(buffer, first, end);
    markKerningPairs(buffer, first, end);
}

} // namespace fontengine
