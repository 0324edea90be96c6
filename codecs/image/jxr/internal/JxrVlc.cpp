/*
 * Holds the variable-length code tables, finds symbols in them and switches between tables as the
 * statistics of the data change. The lookups are filled in at compile time from the lists of codes
 * and lengths. A record per adaptive code keeps the current table and one or two running scores;
 * it has to be reset before its first use, and adaptVlc then moves it at most one table up or down
 * per call. The delta arrays hold a score change for each symbol, one set for each pair of
 * neighbouring tables.
 */
#include "codecs/image/jxr/internal/JxrVlc.h"

namespace glimt::jxr {

namespace {

// The table with its lookup of the next 8 bits filled in (no code is longer than 8 bits).
constexpr JxrVlcTable withLookup(JxrVlcTable table)
{
    for (int s = 0; s < table.symbolCount; ++s) {
        int length = table.symbols[s].length;
        // A code shorter than 8 bits owns each entry that begins with it. Code 001 of length 3
        // starts at 1 << 5 = 32 and fills entries 32 to 63; as symbol 3 it is stored there as
        // 0x33, the length in the high four bits and the symbol in the low four. This packing
        // limits a table to 16 symbols.
        int first = table.symbols[s].code << (8 - length);
        for (int rest = 0; rest < (1 << (8 - length)); ++rest)
            table.lookup[first + rest] = uint8_t(s | (length << 4));
    }
    return table;
}

// Absolute level: two tables of seven symbols.
constexpr JxrVlcTable absLevelTables[2] = {
    withLookup({ 7, { { 0b01, 2 }, { 0b10, 2 }, { 0b11, 2 }, { 0b001, 3 }, { 0b0001, 4 }, { 0b00000, 5 }, { 0b00001, 5 } } }),
    withLookup({ 7, { { 0b1, 1 }, { 0b01, 2 }, { 0b001, 3 }, { 0b0001, 4 }, { 0b00001, 5 }, { 0b000000, 6 }, { 0b000001, 6 } } }),
};

// Number of coded quadrants of the HP block pattern: two tables of five symbols.
constexpr JxrVlcTable numBlockTables[2] = {
    withLookup({ 5, { { 0b1, 1 }, { 0b01, 2 }, { 0b001, 3 }, { 0b0000, 4 }, { 0b0001, 4 } } }),
    withLookup({ 5, { { 0b1, 1 }, { 0b000, 3 }, { 0b001, 3 }, { 0b010, 3 }, { 0b011, 3 } } }),
};

// Block pattern within a quadrant: two tables of eight symbols, the last an escape.
constexpr JxrVlcTable blockPatternTables[2] = {
    withLookup({ 8, { { 0b10, 2 }, { 0b001, 3 }, { 0b00001, 5 }, { 0b0001, 4 }, { 0b11, 2 }, { 0b010, 3 }, { 0b00000, 5 }, { 0b011, 3 } } }),
    withLookup({ 8, { { 0b001, 3 }, { 0b010, 3 }, { 0b0001, 4 }, { 0b011, 3 }, { 0b100, 3 }, { 0b101, 3 }, { 0b0000, 4 }, { 0b11, 2 } } }),
};

// Run-level index: four tables of six symbols.
constexpr JxrVlcTable indexTables[4] = {
    withLookup({ 6, { { 0b1, 1 }, { 0b00000, 5 }, { 0b001, 3 }, { 0b00001, 5 }, { 0b01, 2 }, { 0b0001, 4 } } }),
    withLookup({ 6, { { 0b01, 2 }, { 0b0000, 4 }, { 0b10, 2 }, { 0b0001, 4 }, { 0b11, 2 }, { 0b001, 3 } } }),
    withLookup({ 6, { { 0b0000, 4 }, { 0b0001, 4 }, { 0b01, 2 }, { 0b10, 2 }, { 0b11, 2 }, { 0b001, 3 } } }),
    withLookup({ 6, { { 0b00000, 5 }, { 0b00001, 5 }, { 0b01, 2 }, { 0b1, 1 }, { 0b0001, 4 }, { 0b001, 3 } } }),
};

// First index of a run-level block: five tables of twelve symbols.
constexpr JxrVlcTable firstIndexTables[5] = {
    withLookup({ 12, { { 0b00001, 5 }, { 0b000001, 6 }, { 0b0000000, 7 }, { 0b0000001, 7 }, { 0b00100, 5 }, { 0b010, 3 }, { 0b00101, 5 }, { 0b1, 1 }, { 0b00110, 5 }, { 0b0001, 4 }, { 0b00111, 5 }, { 0b011, 3 } } }),
    withLookup({ 12, { { 0b0010, 4 }, { 0b00010, 5 }, { 0b000000, 6 }, { 0b000001, 6 }, { 0b0011, 4 }, { 0b010, 3 }, { 0b00011, 5 }, { 0b11, 2 }, { 0b011, 3 }, { 0b100, 3 }, { 0b00001, 5 }, { 0b101, 3 } } }),
    withLookup({ 12, { { 0b11, 2 }, { 0b001, 3 }, { 0b0000000, 7 }, { 0b0000001, 7 }, { 0b00001, 5 }, { 0b010, 3 }, { 0b0000010, 7 }, { 0b011, 3 }, { 0b100, 3 }, { 0b101, 3 }, { 0b0000011, 7 }, { 0b0001, 4 } } }),
    withLookup({ 12, { { 0b001, 3 }, { 0b11, 2 }, { 0b0000000, 7 }, { 0b00001, 5 }, { 0b00010, 5 }, { 0b010, 3 }, { 0b0000001, 7 }, { 0b011, 3 }, { 0b00011, 5 }, { 0b100, 3 }, { 0b000001, 6 }, { 0b101, 3 } } }),
    withLookup({ 12, { { 0b010, 3 }, { 0b1, 1 }, { 0b0000001, 7 }, { 0b0001, 4 }, { 0b0000010, 7 }, { 0b011, 3 }, { 0b00000000, 8 }, { 0b0010, 4 }, { 0b0000011, 7 }, { 0b0011, 4 }, { 0b00000001, 8 }, { 0b00001, 5 } } }),
};

// Coded luma blocks and chroma flags of one quadrant of the HP block pattern in the colour
// formats: two tables of nine symbols.
constexpr JxrVlcTable quadrantPatternTables[2] = {
    withLookup({ 9, { { 0b010, 3 }, { 0b00000, 5 }, { 0b0010, 4 }, { 0b00001, 5 }, { 0b00010, 5 }, { 0b1, 1 }, { 0b011, 3 }, { 0b00011, 5 }, { 0b0011, 4 } } }),
    withLookup({ 9, { { 0b1, 1 }, { 0b001, 3 }, { 0b010, 3 }, { 0b0001, 4 }, { 0b000001, 6 }, { 0b011, 3 }, { 0b00001, 5 }, { 0b0000000, 7 }, { 0b0000001, 7 } } }),
};

// Five tables have four gaps between them, hence four sets: set k serves the step between tables k
// and k + 1. The run-level index likewise has four tables and three sets.
const int8_t firstIndexDeltas[4][12] = {
    { 1, 1, 1, 1, 1, 0, 0, -1, 2, 1, 0, 0 },
    { 2, 2, -1, -1, -1, 0, -2, -1, 0, 0, -2, -1 },
    { -1, 1, 0, 2, 0, 0, 0, 0, -2, 0, 1, 1 },
    { 0, 1, 0, 1, -2, 0, -1, -1, -2, -1, -2, -2 },
};
const int8_t quadrantPatternDeltas[9] = { 2, 2, 1, 1, -1, -2, -2, -2, -3 };
const int8_t absLevelDeltas[7] = { 1, 0, -1, -1, -1, -1, -1 };
const int8_t numBlockDeltas[5] = { 0, -1, 0, 1, 1 };
const int8_t blockPatternDeltas[8] = { -1, 0, 1, 1, -1, 0, 1, 1 };
const int8_t indexDeltas[3][6] = {
    { -1, 1, 1, 1, 0, 1 },
    { -2, 0, 0, 2, 0, 0 },
    { -1, -1, 0, 1, -2, 0 },
};

// These kinds have more than two tables, so a table in the middle has a neighbour on either side
// and needs two scores. The other kinds have one pair of tables and a single score.
bool isMultiTable(JxrVlcKind kind)
{
    return kind == JxrVlcKind::Index || kind == JxrVlcKind::FirstIndex;
}

} // namespace

namespace {

[[gnu::always_inline]] inline int vlcTableCountOf(JxrVlcKind kind)
{
    switch (kind) {
    case JxrVlcKind::AbsLevel: case JxrVlcKind::NumBlockCBP: case JxrVlcKind::BlockPattern:
    case JxrVlcKind::QuadrantPattern: case JxrVlcKind::QuadrantPatternYUV: return 2;
    case JxrVlcKind::Index: return 4;
    case JxrVlcKind::FirstIndex: return 5;
    }
    // A value outside the enumeration counts as having no tables, which makes the range check in
    // vlcTableOf reject every index for it.
    return 0;
}

[[gnu::always_inline]] inline const JxrVlcTable* vlcTableOf(JxrVlcKind kind, int tableIndex)
{
    if (tableIndex < 0 || tableIndex >= vlcTableCountOf(kind))
        return nullptr;
    switch (kind) {
    case JxrVlcKind::AbsLevel: return &absLevelTables[tableIndex];
    case JxrVlcKind::NumBlockCBP: return &numBlockTables[tableIndex];
    case JxrVlcKind::BlockPattern: return &blockPatternTables[tableIndex];
    case JxrVlcKind::Index: return &indexTables[tableIndex];
    case JxrVlcKind::FirstIndex: return &firstIndexTables[tableIndex];
    // Shares the codes of NumBlockCBP, and its deltas below as well, so a change to those tables
    // affects both kinds.
    case JxrVlcKind::QuadrantPattern: return &numBlockTables[tableIndex];
    case JxrVlcKind::QuadrantPatternYUV: return &quadrantPatternTables[tableIndex];
    }
    return nullptr;
}

[[gnu::always_inline]] inline const int8_t* vlcDeltasOf(JxrVlcKind kind, int deltaIndex)
{
    switch (kind) {
    case JxrVlcKind::AbsLevel: return absLevelDeltas;
    case JxrVlcKind::NumBlockCBP: return numBlockDeltas;
    case JxrVlcKind::BlockPattern: return blockPatternDeltas;
    // Only the kinds with several delta sets check the index and may return null for it; the
    // others ignore deltaIndex.
    case JxrVlcKind::Index: return deltaIndex >= 0 && deltaIndex < 3 ? indexDeltas[deltaIndex] : nullptr;
    case JxrVlcKind::FirstIndex: return deltaIndex >= 0 && deltaIndex < 4 ? firstIndexDeltas[deltaIndex] : nullptr;
    case JxrVlcKind::QuadrantPattern: return numBlockDeltas;
    case JxrVlcKind::QuadrantPatternYUV: return quadrantPatternDeltas;
    }
    return nullptr;
}

} // namespace

// Expects the next 8 bits of the stream in next, with nothing above them, as a higher bit would
// keep every code from matching. No code begins another, so the first match is the only one.
int decodeVlcBySearch(JxrStream& stream, const JxrVlcTable& table, uint32_t next)
{
    for (int s = 0; s < table.symbolCount; ++s) {
        int length = table.symbols[s].length;
        // For next = 00100000 and the first absolute level table, the 2-bit codes fail against 00,
        // and then 001 matches symbol 3. Only those 3 bits are taken from the stream.
        if ((next >> (8 - length)) == table.symbols[s].code) {
            stream.getBits(length);
            return s;
        }
    }
    // The codes of each table here cover all 256 values of 8 bits, so this is reached only with a
    // larger next or another table. Nothing has been consumed in that case.
    return -1;
}

// The rows follow the order of the cases in vlcTableOf, and their counts must agree with
// vlcTableCountOf and the array sizes. Where there are several delta sets the pointer is to set 0,
// and set k lies k times the symbol count further on.
const JxrVlcKindTables vlcKindTables[7] = {
    { absLevelTables, 2, absLevelDeltas, 1, 7 },
    { numBlockTables, 2, numBlockDeltas, 1, 5 },
    { blockPatternTables, 2, blockPatternDeltas, 1, 8 },
    { indexTables, 4, indexDeltas[0], 3, 6 },
    { firstIndexTables, 5, firstIndexDeltas[0], 4, 12 },
    { numBlockTables, 2, numBlockDeltas, 1, 5 },
    { quadrantPatternTables, 2, quadrantPatternDeltas, 1, 9 },
};

int vlcTableCount(JxrVlcKind kind)
{
    return vlcTableCountOf(kind);
}

const JxrVlcTable* vlcTable(JxrVlcKind kind, int tableIndex)
{
    return vlcTableOf(kind, tableIndex);
}

const int8_t* vlcDeltas(JxrVlcKind kind, int deltaIndex)
{
    return vlcDeltasOf(kind, deltaIndex);
}

void resetAdaptiveVlc(JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    record = JxrAdaptiveVlc {};
    if (isMultiTable(kind)) {
        // Starts between two neighbours, with set 0 for the step down to table 0 and set 1 for the
        // step up to table 2, the same pairing adaptVlc uses for middle tables.
        record.tableIndex = 1;
        record.deltaIndex1 = 0;
        record.deltaIndex2 = 1;
    }
}

void adaptVlc(JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    if (!isMultiTable(kind)) {
        record.deltaIndex1 = 0;
        // The score must pass 8 in either direction, so exactly 8 or -8 changes nothing. It
        // restarts from zero after a switch, which keeps one run of symbols from causing two.
        if (record.discriminant1 < -8 && record.tableIndex > 0) {
            --record.tableIndex;
            record.discriminant1 = 0;
        } else if (record.discriminant1 > 8 && record.tableIndex < 1) {
            ++record.tableIndex;
            record.discriminant1 = 0;
        }
        // At an end table the score can go on growing without a switch, and the limit bounds how
        // long it takes to turn back: from -64, a rise of 73 is enough to move up.
        record.discriminant1 = record.discriminant1 < -64 ? -64 : record.discriminant1 > 64 ? 64 : record.discriminant1;
        return;
    }
    int highest = vlcTableCount(kind) - 1;
    bool changed = false;
    // The first score decides the step down and the second the step up. If both have passed their
    // limits, the step down wins.
    if (record.discriminant1 < -8 && record.tableIndex > 0) {
        --record.tableIndex;
        changed = true;
    } else if (record.discriminant2 > 8 && record.tableIndex < highest) {
        ++record.tableIndex;
        changed = true;
    }
    if (changed) {
        record.discriminant1 = record.discriminant2 = 0;
        // An end table has one neighbour, so both scores use the same set. For the five
        // first-index tables, table 4 takes set 3 twice, table 0 takes set 0 twice, and table 2
        // takes sets 1 and 2.
        if (record.tableIndex == highest)
            record.deltaIndex1 = record.deltaIndex2 = highest - 1;
        else if (record.tableIndex == 0)
            record.deltaIndex1 = record.deltaIndex2 = 0;
        else
            record.deltaIndex1 = record.tableIndex - 1, record.deltaIndex2 = record.tableIndex;
        return;
    }
    auto clamp = [](int32_t v) { return v < -64 ? -64 : v > 64 ? 64 : v; };
    record.discriminant1 = clamp(record.discriminant1);
    record.discriminant2 = clamp(record.discriminant2);
}

} // namespace glimt::jxr
