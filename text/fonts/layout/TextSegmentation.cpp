/*
 * Finds grapheme clusters, word starts and line-break opportunities in a glyph buffer and records
 * them as bits of its cluster entries. Words and lines share one state machine: runSegmentation
 * reads a table, asks the context's classAt for the class of each position and reports boundaries
 * through its callback. The two tables are filled in by code on first use and then kept. Clusters
 * have to be marked before word starts, because a word start is recorded only where a cluster
 * already starts. The classification of a block sets punctuation widths and justification classes
 * first and the break values last.
 */
#include "text/fonts/layout/TextSegmentation.h"

#include "text/fonts/layout/JustifierRules.h"
#include "text/fonts/layout/UnicodeProperties.h"

#include <array>
#include <initializer_list>

namespace fontengine {

namespace {

// Actions of a table cell, combined as bits. The Remembered pair acts on an earlier position saved
// by RememberHere, the Here pair on the current one. Within a pair the Boundary bit wins if both
// are set.
enum ActionFlag : uint8_t {
    BoundaryAtRemembered = 0x80,
    RequiredAtRemembered = 0x40,
    BoundaryHere = 0x20,
    RequiredHere = 0x10,
    RememberHere = 0x08,
};

// The first byte holds the column count and each cell takes two bytes, so the line table has 1 + 2
// * 36 * 37 = 2665 bytes. Column 3 of state 2 has its flags at byte 1 + 2 * (3 + 2 * 36) = 151 and
// its next state at byte 152.
template<size_t Columns, size_t States>
struct StateTable {
    // Zero-filled, so a cell that no rule below touches reports no boundary.
    std::array<uint8_t, 1 + 2 * Columns * States> bytes {};

    StateTable() { bytes[0] = uint8_t(Columns); }
    uint8_t& flags(size_t state, size_t column) { return bytes[1 + 2 * (column + state * Columns)]; }
    uint8_t& next(size_t state, size_t column) { return bytes[2 + 2 * (column + state * Columns)]; }
};

// Columns of the line table: 0 is the end of the range, class k is column k + 1.
constexpr size_t kLineColumns = 36;
// States run from 0 to 36. State 0 is the start and carries no flags in the line table, so the
// first position of a range gets no boundary from it.
constexpr size_t kLineStates = 37;
constexpr size_t col(int lineBreakClass) { return size_t(lineBreakClass) + 1; }

using LineTable = StateTable<kLineColumns, kLineStates>;

// Fills in the defaults first and then overwrites single cells, so the order matters: a next()
// call placed before the default loop would be lost. A boundary flag in a cell means a break
// before the character of that column, given what the state has seen.
LineTable buildLineTable()
{
    LineTable table;
    // The state a class leads to when the current state has no rule of its own. Classes that
    // behave alike share one, as columns 5, 6 and 7 share state 5. States missing from this row,
    // such as 8, 11, 28 and 31 to 36, are entered only through explicit next() calls.
    constexpr uint8_t defaultNext[kLineColumns] = { 0, 1, 2, 3, 4, 5, 5, 5, 6, 7, 9, 10, 12, 13, 14, 15, 16, 17, 18, 19,
        12, 4, 20, 21, 22, 20, 21, 23, 24, 25, 24, 24, 26, 27, 29, 30 };
    for (size_t s = 0; s < kLineStates; ++s) {
        for (size_t c = 0; c < kLineColumns; ++c)
            table.next(s, c) = defaultNext[c];
        // The end of a nonempty range is a required break. State 0 is left out, so an empty range
        // reports nothing.
        if (s)
            table.flags(s, 0) = RequiredHere;
    }
    // Adds the flag with OR, so a cell keeps what was set before, and lists may overlap without
    // harm.
    auto breakBefore = [&](size_t state, std::initializer_list<int> classes) {
        for (int k : classes)
            table.flags(state, col(k)) |= BoundaryHere;
    };
    auto next = [&](size_t state, int lineBreakClass, uint8_t target) { table.next(state, col(lineBreakClass)) = target; };

    // Classes that break after most things, listed once.
    const std::initializer_list<int> common = { BreakBB, BreakB2, BreakH2, BreakH3, BreakJL, BreakJV, BreakJT, BreakCB };
    // Only for states that break before all of the common classes. A state that must hold one of
    // them back lists its classes in full through breakBefore.
    auto breakBeforeWith = [&](size_t state, std::initializer_list<int> classes) {
        breakBefore(state, classes);
        breakBefore(state, common);
    };

    // BreakCM leads back to the same state here and in many states below, so a combining mark does
    // not change what its base allows next.
    next(1, BreakCM, 1);
    // State 35 has no boundary except at the end of the range, so nothing breaks after an opening
    // character even when spaces follow it.
    next(1, BreakSP, 35);
    breakBeforeWith(2, { BreakOP, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    next(2, BreakCM, 2);
    next(2, BreakSP, 28);
    next(3, BreakCM, 3);
    next(3, BreakSP, 36);
    next(4, BreakCM, 4);
    breakBeforeWith(5, { BreakOP, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    next(5, BreakCM, 5);
    breakBeforeWith(6, { BreakOP, BreakPR, BreakPO, BreakNU, BreakID, BreakIN, BreakRI });
    next(6, BreakCM, 6);
    // The common list is not used, since this state must not break before BreakH2, BreakH3,
    // BreakJL, BreakJV or BreakJT.
    breakBefore(7, { BreakPR, BreakPO, BreakIN, BreakBB, BreakB2, BreakCB, BreakRI });
    // Whether a break belongs before this BreakOP depends on what comes after it. The position is
    // saved and state 8 decides.
    table.flags(7, col(BreakOP)) |= RememberHere;
    next(7, BreakOP, 8);
    next(7, BreakCM, 7);
    // Breaks before the saved BreakOP unless BreakNU follows, so a prefix, a bracket and a number
    // stay together. BreakCM only postpones the decision, as it stays in state 8. At the end of
    // the range the cell holds two flags, giving a boundary at the saved position and a required
    // one at the end.
    for (size_t c = 0; c < kLineColumns; ++c) {
        if (c != col(BreakNU) && c != col(BreakCM))
            table.flags(8, c) |= BoundaryAtRemembered;
    }
    next(8, BreakCM, 8);
    next(8, BreakSP, 35);
    breakBeforeWith(9, { BreakPR, BreakPO, BreakID, BreakIN, BreakRI });
    table.flags(9, col(BreakOP)) |= RememberHere;
    next(9, BreakOP, 8);
    next(9, BreakCM, 9);
    breakBeforeWith(10, { BreakID, BreakRI });
    // From a number, separators and closing characters go to states of their own (11, 32, 33, 34)
    // in place of the defaults, so that what follows is still judged as part of the number.
    next(10, BreakCL, 11);
    next(10, BreakSY, 32);
    next(10, BreakIS, 33);
    next(10, BreakCM, 10);
    next(10, BreakCP, 34);
    // Like state 2 but without BreakPR and BreakPO, so a sign after a closed number stays attached
    // to it.
    breakBeforeWith(11, { BreakOP, BreakNU, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    next(11, BreakCM, 11);
    next(11, BreakSP, 28);
    breakBeforeWith(12, { BreakPR, BreakPO, BreakID, BreakRI });
    breakBeforeWith(13, { BreakOP, BreakPR, BreakNU, BreakAL, BreakID, BreakHL, BreakRI });
    next(13, BreakCM, 13);
    breakBeforeWith(14, { BreakOP, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakHL, BreakRI });
    next(14, BreakCM, 14);
    breakBeforeWith(15, { BreakOP, BreakGL, BreakPR, BreakPO, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    next(15, BreakCM, 15);
    breakBeforeWith(16, { BreakOP, BreakGL, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    next(16, BreakCM, 16);
    breakBefore(17, { BreakCB });
    next(17, BreakCM, 17);
    // Spelled out because the common list contains BreakB2, which must not be separated from a
    // preceding BreakB2. State 31 keeps the same exception after spaces.
    breakBefore(18, { BreakOP, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakBB, BreakH2, BreakH3, BreakJL,
                        BreakJV, BreakJT, BreakCB, BreakHL, BreakRI });
    next(18, BreakCM, 18);
    next(18, BreakSP, 31);
    // Breaks before everything but another BreakZW, spaces and the hard line ends. Spaces stay in
    // state 19, so the break falls after them and not before.
    for (int k = 0; k <= BreakRI; ++k) {
        if (k != BreakZW && k != BreakSP && k != BreakBK && k != BreakCR && k != BreakLF && k != BreakNL)
            table.flags(19, col(k)) |= BoundaryHere;
    }
    next(19, BreakSP, 19);
    // States 20 to 22 keep Hangul syllables whole, which is why they avoid the common list: 20 has
    // no boundary before BreakJV and BreakJT, 21 none before BreakJT, and 22 none before BreakH2,
    // BreakH3, BreakJL and BreakJV.
    breakBefore(20, { BreakOP, BreakPR, BreakNU, BreakAL, BreakID, BreakBB, BreakB2, BreakH2, BreakH3, BreakJL, BreakCB, BreakHL, BreakRI });
    next(20, BreakCM, 20);
    breakBefore(21, { BreakOP, BreakPR, BreakNU, BreakAL, BreakID, BreakBB, BreakB2, BreakH2, BreakH3, BreakJL, BreakJV, BreakCB,
                        BreakHL, BreakRI });
    next(21, BreakCM, 21);
    breakBefore(22, { BreakOP, BreakPR, BreakNU, BreakAL, BreakID, BreakBB, BreakB2, BreakJT, BreakCB, BreakHL, BreakRI });
    next(22, BreakCM, 22);
    breakBeforeWith(23, { BreakOP, BreakNS, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHY, BreakBA, BreakHL, BreakRI });
    next(23, BreakCM, 23);
    // Both states force a break before whatever comes next. State 25 makes one exception for
    // BreakLF, so a carriage return and line feed count as a single line end.
    for (int k = 0; k <= BreakRI; ++k) {
        table.flags(24, col(k)) |= RequiredHere;
        if (k != BreakLF)
            table.flags(25, col(k)) |= RequiredHere;
    }
    breakBeforeWith(26, { BreakOP, BreakQU, BreakGL, BreakNS, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHY, BreakBA,
                            BreakCM, BreakHL, BreakRI });
    breakBeforeWith(27, { BreakOP, BreakPR, BreakPO, BreakID, BreakIN, BreakRI });
    next(27, BreakCM, 27);
    next(27, BreakSP, 28);
    // Spaces after a closing character. Unlike state 26, BreakNS is missing from the list, so a
    // nonstarter is not parted from the closing character even across spaces.
    breakBeforeWith(28, { BreakOP, BreakQU, BreakGL, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHY, BreakBA,
                            BreakCM, BreakHL, BreakRI });
    next(28, BreakSP, 28);
    breakBeforeWith(29, { BreakPR, BreakPO, BreakID, BreakRI });
    // A hyphen or BreakBA reached from this state goes to state 17, which breaks only before
    // BreakCB. By default these classes lead to states that allow many more breaks.
    next(29, BreakHY, 17);
    next(29, BreakBA, 17);
    next(29, BreakCM, 29);
    breakBeforeWith(30, { BreakOP, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHL });
    next(30, BreakCM, 30);
    breakBefore(31, { BreakOP, BreakQU, BreakGL, BreakNS, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHY, BreakBA,
                        BreakBB, BreakCM, BreakH2, BreakH3, BreakJL, BreakJV, BreakJT, BreakCB, BreakHL, BreakRI });
    next(31, BreakSP, 31);
    breakBeforeWith(32, { BreakOP, BreakAL, BreakID, BreakIN, BreakHL, BreakRI });
    // Separators inside a number. Neither state breaks before BreakNU, so the digits after a comma
    // or slash stay with those before it.
    for (size_t s : { size_t(32), size_t(33) }) {
        next(s, BreakCL, 11);
        next(s, BreakSY, 32);
        next(s, BreakIS, 33);
        next(s, BreakCM, uint8_t(s));
        next(s, BreakCP, 34);
    }
    breakBeforeWith(33, { BreakOP, BreakID, BreakIN, BreakRI });
    breakBeforeWith(34, { BreakOP, BreakID, BreakIN, BreakRI });
    next(34, BreakCM, 34);
    next(34, BreakSP, 28);
    next(35, BreakSP, 35);
    // Spaces after state 3. BreakOP is left out, so an opening character stays with the quotation
    // mark before the spaces.
    breakBeforeWith(36, { BreakQU, BreakGL, BreakNS, BreakPR, BreakPO, BreakNU, BreakAL, BreakID, BreakIN, BreakHY, BreakBA,
                            BreakCM, BreakHL, BreakRI });
    next(36, BreakSP, 36);
    return table;
}

constexpr size_t kWordColumns = 18;
constexpr size_t kWordStates = 13;
using WordTable = StateTable<kWordColumns, kWordStates>;

// Works the other way round from the line table: a cell has a boundary unless its row joins the
// class. Column 0 matches no class, so the end of the range is a boundary from every state, and
// state 0 puts one at the start.
WordTable buildWordTable()
{
    WordTable table;
    constexpr uint8_t defaultNext[kWordColumns] = { 0, 1, 5, 2, 3, 5, 5, 6, 5, 8, 0, 5, 5, 0, 5, 5, 9, 11 };
    // Each row names the columns without a boundary; the others get one here (and, in the
    // rows of a pending middle character, one at the remembered position too).
    struct Row {
        std::initializer_list<int> joined;
        bool breakRemembered;
    };
    // States 4, 7 and 12 are pending: a middle character was read without a boundary before it,
    // and the next class shows whether it sits inside a word.
    const Row rows[kWordStates] = {
        { {}, false },
        { { WordExtendNumLet, WordFormat, WordKatakana, WordALetter, WordNumeric, WordExtend, WordHebrewLetter }, false },
        { { WordExtendNumLet, WordFormat, WordKatakana, WordExtend }, false },
        { { WordExtendNumLet, WordFormat, WordALetter, WordMidLetter, WordNumeric, WordExtend, WordMidNumLet, WordSingleQuote, WordHebrewLetter }, false },
        { { WordFormat, WordALetter, WordExtend, WordHebrewLetter }, true },
        { { WordFormat, WordExtend }, false },
        { { WordExtendNumLet, WordFormat, WordALetter, WordMidNum, WordNumeric, WordExtend, WordMidNumLet, WordSingleQuote, WordHebrewLetter }, false },
        { { WordFormat, WordNumeric, WordExtend }, true },
        { { WordLF }, false },
        { { WordExtendNumLet, WordFormat, WordALetter, WordMidLetter, WordNumeric, WordExtend, WordMidNumLet, WordSingleQuote,
              WordDoubleQuote, WordHebrewLetter },
            false },
        { { WordFormat, WordALetter, WordExtend, WordHebrewLetter }, false },
        { { WordFormat, WordExtend, WordRegionalIndicator }, false },
        { { WordFormat, WordExtend, WordHebrewLetter }, true },
    };
    for (size_t s = 0; s < kWordStates; ++s) {
        for (size_t c = 0; c < kWordColumns; ++c) {
            table.next(s, c) = defaultNext[c];
            bool joined = false;
            for (int k : rows[s].joined)
                joined |= c == size_t(k) + 1;
            // In a pending row a class that does not join breaks twice, before the middle
            // character and before the current one. A letter, an apostrophe and a space give
            // boundaries at the apostrophe and at the space, while a letter after the apostrophe
            // gives none.
            if (!joined)
                table.flags(s, c) = rows[s].breakRemembered ? (BoundaryAtRemembered | BoundaryHere) : BoundaryHere;
        }
    }
    auto next = [&](size_t state, int wordClass, uint8_t target) { table.next(state, size_t(wordClass) + 1) = target; };
    auto remember = [&](size_t state, std::initializer_list<int> classes) {
        for (int k : classes)
            table.flags(state, size_t(k) + 1) |= RememberHere;
    };
    // WordFormat and WordExtend leave these states as they are, so marks between a letter and a
    // middle character do not hide the letter. States 0, 5 and 8 keep the defaults.
    for (size_t s : { 1, 2, 3, 4, 6, 7, 9, 10, 11, 12 }) {
        next(s, WordFormat, uint8_t(s));
        next(s, WordExtend, uint8_t(s));
    }
    remember(3, { WordMidLetter, WordMidNumLet, WordSingleQuote });
    next(3, WordMidLetter, 4);
    next(3, WordMidNumLet, 4);
    next(3, WordSingleQuote, 4);
    remember(6, { WordMidNum, WordMidNumLet, WordSingleQuote });
    next(6, WordMidNum, 7);
    next(6, WordMidNumLet, 7);
    next(6, WordSingleQuote, 7);
    remember(9, { WordMidLetter, WordMidNumLet, WordDoubleQuote });
    next(9, WordMidLetter, 4);
    next(9, WordMidNumLet, 4);
    // Not remembered, unlike the other middle characters: in state 9 a single quote belongs to the
    // word whatever follows, and state 10 can only break after it.
    next(9, WordSingleQuote, 10);
    // A double quote stays in the word only if WordHebrewLetter follows. Otherwise state 12 breaks
    // at the saved quote as well.
    next(9, WordDoubleQuote, 12);
    return table;
}

const LineTable& lineTableInstance()
{
    // Built on the first call, once even with several threads, and kept until the program ends, so
    // pointers into it stay valid.
    static const LineTable table = buildLineTable();
    return table;
}

const WordTable& wordTableInstance()
{
    static const WordTable table = buildWordTable();
    return table;
}

} // namespace

// The bytes belong to the static table and must not be freed. The size pointer is written without
// a check.
const uint8_t* lineBreakTable(size_t* size)
{
    *size = lineTableInstance().bytes.size();
    return lineTableInstance().bytes.data();
}

const uint8_t* wordBreakTable(size_t* size)
{
    *size = wordTableInstance().bytes.size();
    return wordTableInstance().bytes.data();
}

// Visits from to `to` inclusive. classAt is not asked about `to`, but the boundary callback can be
// called for it, so the storage behind the context needs an entry there.
void runSegmentation(int32_t from, int32_t to, SegmentationContext* context, SegmentationTable table)
{
    uint32_t columns = table[0];
    uint32_t state = 0;
    int32_t remembered = -1;
    for (int32_t i = from; i <= to; ++i) {
        // A class outside the table falls into column 0 and acts like the end of the range: the
        // line table then reports a required break and starts again from state 0.
        uint32_t column = i == to ? 0 : uint32_t(context->classAt(context, i) + 1);
        if (column >= columns)
            column = 0;
        const uint8_t* cell = table + 1 + 2 * (column + state * columns);
        uint8_t flags = cell[0];
        // The saved position is handled before the current one, so the callback sees rising
        // positions. It is never cleared, which does no harm with the tables here: the states that
        // use it are entered only through a cell that has just saved a position.
        if (remembered >= 0) {
            if (flags & BoundaryAtRemembered)
                context->boundary(context, remembered, 1);
            else if (flags & RequiredAtRemembered)
                context->boundary(context, remembered, 2);
        }
        if (flags & BoundaryHere)
            context->boundary(context, i, 1);
        else if (flags & RequiredHere)
            context->boundary(context, i, 2);
        // Done after the reports, so a cell that both reports and saves would still report the
        // older position.
        if (flags & RememberHere)
            remembered = i;
        state = cell[1];
    }
}

void wordBreakSegmentation(int32_t from, int32_t to, SegmentationContext* context)
{
    runSegmentation(from, to, context, wordTableInstance().bytes.data());
}

// Must run before the line table is used. The table has columns for classes 0 to 34 only, so an
// unresolved class would be taken for the end of the range and force a break.
int32_t resolveLineBreakClass(int32_t lineBreakClass)
{
    if (lineBreakClass >= BreakAI && lineBreakClass <= BreakXX)
        return BreakAL;
    if (lineBreakClass == BreakCJ)
        return BreakNS;
    return lineBreakClass;
}

void lineBreakSegmentation(int32_t from, int32_t to, SegmentationContext* context)
{
    runSegmentation(from, to, context, lineTableInstance().bytes.data());
}

// Decides for each position whether it joins the one before, looking only at the previous class
// and the script of the last joiner. Returns the number of starts in the range plus one for the
// entry at `to`, which must exist, so an empty range gives 1. Clusters inside groups are marked
// but not counted.
int32_t markGraphemeClusters(GlyphBuffer* buffer, int32_t from, int32_t to)
{
    int32_t clusters = 0;
    int previous = -1;
    int joinerScript = -1;
    for (int32_t i = from; i < to; ++i) {
        ClusterEntry& entry = buffer->cluster(i);
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                markGraphemeClusters(group, 0, group->count());
        }
        // A non-text record stands alone: it starts a cluster and then counts as a control, so
        // even a combining mark after it starts a new one.
        if (!buffer->isText(i)) {
            entry.word0 |= ClusterStart;
            ++clusters;
            previous = ClusterControl;
            continue;
        }
        uint32_t codePoint = uint32_t(buffer->glyph(i));
        int current = unicodeClusterClass(codePoint);
        bool joined = false;
        if (previous >= 0) {
            // The order of these tests matters. Line ends and controls come first, so that no
            // later rule can join across them except the pair CR LF.
            if (previous == ClusterCR)
                joined = current == ClusterLF;
            else if (previous == ClusterLF || previous == ClusterControl || current == ClusterCR || current == ClusterLF || current == ClusterControl)
                joined = false;
            else if (previous == 10)
                joined = true;
            else if (previous == ClusterHangulL)
                joined = current == ClusterHangulL || current == ClusterHangulV || current == ClusterHangulLV || current == ClusterHangulLVT;
            else if ((previous == ClusterHangulV || previous == ClusterHangulLV) && (current == ClusterHangulV || current == ClusterHangulT))
                joined = true;
            else if ((previous == ClusterHangulT || previous == ClusterHangulLVT) && current == ClusterHangulT)
                joined = true;
            if (!joined && (current == ClusterExtend || current == ClusterSpacingMark || current == ClusterAdegAdeg || current == ClusterVirama)
                && previous != ClusterCR && previous != ClusterLF && previous != ClusterControl)
                joined = true;
            // A consonant joins the cluster before it only across a joiner of its own script.
            if (!joined && (previous == ClusterAdegAdeg || previous == ClusterVirama) && current == ClusterViramaConsonant
                && unicodeScript(codePoint) == joinerScript)
                joined = true;
            if (!joined && previous == ClusterRegionalIndicator && current == ClusterRegionalIndicator)
                joined = true;
        }
        if (joined) {
            // Joining also takes away a character boundary set earlier, while the other branch
            // only adds the start bit and leaves the boundary bit as it was.
            entry.word0 &= ~(ClusterStart | ClusterCharacterBoundary);
        } else {
            entry.word0 |= ClusterStart;
            ++clusters;
        }
        // The script is kept with the joiner because the consonant may come several marks later.
        // For a virama, a mark and a consonant, `previous` is still the virama when the consonant
        // is tested.
        if (current == ClusterAdegAdeg || current == ClusterVirama) {
            joinerScript = unicodeScript(codePoint);
            previous = current;
        } else if ((previous == ClusterAdegAdeg || previous == ClusterVirama) && (current == ClusterExtend || current == ClusterSpacingMark)) {
            // A joiner's class carries over the marks after it.
        } else {
            previous = current;
        }
    }
    buffer->cluster(to).word0 |= ClusterStart;
    return clusters + 1;
}

namespace {

struct BufferSegmentation {
    // Must stay the first member: the callbacks receive a pointer to it and cast it back to the
    // whole struct.
    SegmentationContext base;
    GlyphBuffer* buffer;
    LineBreakRules* rules;
};

int32_t wordClassAt(SegmentationContext* self, int32_t i)
{
    GlyphBuffer* buffer = reinterpret_cast<BufferSegmentation*>(self)->buffer;
    return buffer->isText(i) ? unicodeWordBreakClass(uint32_t(buffer->glyph(i))) : WordOther;
}

// Drops boundaries that fall inside a cluster, so a word cannot start between a base and its
// marks. The kind is ignored.
void wordBoundary(SegmentationContext* self, int32_t i, int32_t)
{
    ClusterEntry& entry = reinterpret_cast<BufferSegmentation*>(self)->buffer->cluster(i);
    if (entry.word0 & ClusterStart)
        entry.word0 |= ClusterWordStart;
}

int32_t lineClassAt(SegmentationContext* self, int32_t i)
{
    auto* segmentation = reinterpret_cast<BufferSegmentation*>(self);
    GlyphBuffer* buffer = segmentation->buffer;
    if (buffer->kind(i) == KindGroup)
        return BreakID;
    if (!buffer->isText(i))
        return BreakCB;
    uint32_t codePoint = uint32_t(buffer->glyph(i));
    // A soft hyphen never opens a break of its own: hyphenation offers those.
    if (codePoint == 0x00AD)
        return BreakCM;
    // The override sees the raw code point and may return an unresolved class, since its answer is
    // resolved like the default one. Without rules or without a callback the Unicode class is
    // used.
    LineBreakRules* rules = segmentation->rules;
    int32_t lineBreakClass = rules && rules->lineBreakClassOverride ? rules->lineBreakClassOverride(rules, codePoint)
                                                                     : unicodeLineBreakClass(codePoint);
    return resolveLineBreakClass(lineBreakClass);
}

// Stores kind 1 as value 2 and kind 2 as value 3. The first value stays, so bits left from an
// earlier pass are not replaced.
void lineBoundary(SegmentationContext* self, int32_t i, int32_t kind)
{
    ClusterEntry& entry = reinterpret_cast<BufferSegmentation*>(self)->buffer->cluster(i);
    if (entry.word1 & ClusterBreakMask)
        return;
    entry.word1 |= uint32_t(kind == 1 ? 2 : 3) << ClusterBreakShift;
}

} // namespace

// Needs the clusters marked first. Each group is segmented as a text of its own, so its words do
// not connect to those outside.
void markWordStarts(GlyphBuffer* buffer, int32_t from, int32_t to)
{
    BufferSegmentation segmentation { { wordClassAt, wordBoundary }, buffer, nullptr };
    wordBreakSegmentation(from, to, &segmentation.base);
    for (int32_t i = from; i < to; ++i) {
        if (buffer->kind(i) != KindGroup)
            continue;
        auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
        if (group)
            markWordStarts(group, 0, group->count());
    }
}

// For "a b" the values are 1 at the first letter, 1 at the space, 2 at the second letter and 3 at
// the end. Groups are not entered. With an error status or an empty range nothing is written, not
// even the end value.
void classifyLineBreakValues(GlyphBuffer* buffer, int32_t from, int32_t to, LineBreakRules* rules)
{
    if (buffer->status() || from >= to)
        return;
    BufferSegmentation segmentation { { lineClassAt, lineBoundary }, buffer, rules };
    lineBreakSegmentation(from, to, &segmentation.base);
    for (int32_t i = from; i < to; ++i) {
        ClusterEntry& entry = buffer->cluster(i);
        if (!(entry.word1 & ClusterBreakMask))
            entry.word1 |= 1u << ClusterBreakShift;
    }
    // Overwritten rather than added, because lineBoundary would have kept an older value here.
    ClusterEntry& end = buffer->cluster(to);
    end.word1 = (end.word1 & ~ClusterBreakMask) | (3u << ClusterBreakShift);
}

namespace {

void assignPunctuationWidths(GlyphBuffer* buffer, int32_t from, int32_t to, const JustifierRules* rules, uint32_t rotation)
{
    for (int32_t i = from; i < to; ++i) {
        // Rotations add up through nested groups, modulo 4: a record of rotation 3 in a group of
        // rotation 1 ends up at 0. The odd results 1 and 3 select the other orientation for the
        // rules.
        uint32_t own = (rotation + buffer->rotation(i)) % 4;
        if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                assignPunctuationWidths(group, 0, group->count(), rules, own);
            continue;
        }
        if (!buffer->isText(i))
            continue;
        uint32_t value = rules ? rules->punctuationWidthClass(uint32_t(buffer->glyph(i)), own == 1 || own == 3) : 3;
        GlyphRecord& record = buffer->record(i);
        // Only the low two bits are replaced, since flags2 holds other fields above them. Without
        // rules the value is 3.
        record.flags2 = (record.flags2 & ~3u) | (value & 3);
    }
}

void assignJustificationClasses(GlyphBuffer* buffer, int32_t from, int32_t to, const JustifierRules* rules)
{
    int32_t i = from;
    while (i < to) {
        if (buffer->isText(i)) {
            // The rules get a whole stretch of text at once, so they can judge a character by its
            // neighbours. Without rules the classes of text records stay unchanged.
            int32_t runEnd = i;
            while (runEnd < to && buffer->isText(runEnd))
                ++runEnd;
            if (rules)
                rules->assignBreakClasses(buffer, i, runEnd);
            i = runEnd;
            continue;
        }
        uint32_t value = 0;
        if (buffer->kind(i) == KindGraphic) {
            value = 3;
        } else if (buffer->kind(i) == KindGroup) {
            auto* group = static_cast<GlyphBuffer*>(buffer->record(i).payload);
            if (group)
                assignJustificationClasses(group, 0, group->count(), rules);
            value = 4;
        }
        setJustificationClass(buffer, i, value);
        ++i;
    }
}

} // namespace

void classifyLineBreaks(GlyphBuffer* buffer, int32_t from, int32_t to, const JustifierRules* rules)
{
    if (buffer->status() || from >= to)
        return;
    assignPunctuationWidths(buffer, from, to, rules, 0);
    assignJustificationClasses(buffer, from, to, rules);
    // No line-break override applies on this path. The status is checked again inside, so an error
    // raised by the two steps before leaves the break values unwritten.
    classifyLineBreakValues(buffer, from, to, nullptr);
}

} // namespace fontengine
