#include "codecs/image/jxr/internal/JxrVlc.h"

namespace glimt::jxr {

namespace {

// Absolute level: two tables of seven symbols.
const JxrVlcTable absLevelTables[2] = {
    { 7, { { 0b01, 2 }, { 0b10, 2 }, { 0b11, 2 }, { 0b001, 3 }, { 0b0001, 4 }, { 0b00000, 5 }, { 0b00001, 5 } } },
    { 7, { { 0b1, 1 }, { 0b01, 2 }, { 0b001, 3 }, { 0b0001, 4 }, { 0b00001, 5 }, { 0b000000, 6 }, { 0b000001, 6 } } },
};

// Number of coded quadrants of the HP block pattern: two tables of five symbols.
const JxrVlcTable numBlockTables[2] = {
    { 5, { { 0b1, 1 }, { 0b01, 2 }, { 0b001, 3 }, { 0b0000, 4 }, { 0b0001, 4 } } },
    { 5, { { 0b1, 1 }, { 0b000, 3 }, { 0b001, 3 }, { 0b010, 3 }, { 0b011, 3 } } },
};

// Block pattern within a quadrant: two tables of eight symbols, the last an escape.
const JxrVlcTable blockPatternTables[2] = {
    { 8, { { 0b10, 2 }, { 0b001, 3 }, { 0b00001, 5 }, { 0b0001, 4 }, { 0b11, 2 }, { 0b010, 3 }, { 0b00000, 5 }, { 0b011, 3 } } },
    { 8, { { 0b001, 3 }, { 0b010, 3 }, { 0b0001, 4 }, { 0b011, 3 }, { 0b100, 3 }, { 0b101, 3 }, { 0b0000, 4 }, { 0b11, 2 } } },
};

// Run-level index: four tables of six symbols.
const JxrVlcTable indexTables[4] = {
    { 6, { { 0b1, 1 }, { 0b00000, 5 }, { 0b001, 3 }, { 0b00001, 5 }, { 0b01, 2 }, { 0b0001, 4 } } },
    { 6, { { 0b01, 2 }, { 0b0000, 4 }, { 0b10, 2 }, { 0b0001, 4 }, { 0b11, 2 }, { 0b001, 3 } } },
    { 6, { { 0b0000, 4 }, { 0b0001, 4 }, { 0b01, 2 }, { 0b10, 2 }, { 0b11, 2 }, { 0b001, 3 } } },
    { 6, { { 0b00000, 5 }, { 0b00001, 5 }, { 0b01, 2 }, { 0b1, 1 }, { 0b0001, 4 }, { 0b001, 3 } } },
};

// First index of a run-level block: five tables of twelve symbols.
const JxrVlcTable firstIndexTables[5] = {
    { 12, { { 0b00001, 5 }, { 0b000001, 6 }, { 0b0000000, 7 }, { 0b0000001, 7 }, { 0b00100, 5 }, { 0b010, 3 }, { 0b00101, 5 }, { 0b1, 1 }, { 0b00110, 5 }, { 0b0001, 4 }, { 0b00111, 5 }, { 0b011, 3 } } },
    { 12, { { 0b0010, 4 }, { 0b00010, 5 }, { 0b000000, 6 }, { 0b000001, 6 }, { 0b0011, 4 }, { 0b010, 3 }, { 0b00011, 5 }, { 0b11, 2 }, { 0b011, 3 }, { 0b100, 3 }, { 0b00001, 5 }, { 0b101, 3 } } },
    { 12, { { 0b11, 2 }, { 0b001, 3 }, { 0b0000000, 7 }, { 0b0000001, 7 }, { 0b00001, 5 }, { 0b010, 3 }, { 0b0000010, 7 }, { 0b011, 3 }, { 0b100, 3 }, { 0b101, 3 }, { 0b0000011, 7 }, { 0b0001, 4 } } },
    { 12, { { 0b001, 3 }, { 0b11, 2 }, { 0b0000000, 7 }, { 0b00001, 5 }, { 0b00010, 5 }, { 0b010, 3 }, { 0b0000001, 7 }, { 0b011, 3 }, { 0b00011, 5 }, { 0b100, 3 }, { 0b000001, 6 }, { 0b101, 3 } } },
    { 12, { { 0b010, 3 }, { 0b1, 1 }, { 0b0000001, 7 }, { 0b0001, 4 }, { 0b0000010, 7 }, { 0b011, 3 }, { 0b00000000, 8 }, { 0b0010, 4 }, { 0b0000011, 7 }, { 0b0011, 4 }, { 0b00000001, 8 }, { 0b00001, 5 } } },
};

// Coded luma blocks and chroma flags of one quadrant of the HP block pattern in the colour
// formats: two tables of nine symbols.
const JxrVlcTable quadrantPatternTables[2] = {
    { 9, { { 0b010, 3 }, { 0b00000, 5 }, { 0b0010, 4 }, { 0b00001, 5 }, { 0b00010, 5 }, { 0b1, 1 }, { 0b011, 3 }, { 0b00011, 5 }, { 0b0011, 4 } } },
    { 9, { { 0b1, 1 }, { 0b001, 3 }, { 0b010, 3 }, { 0b0001, 4 }, { 0b000001, 6 }, { 0b011, 3 }, { 0b00001, 5 }, { 0b0000000, 7 }, { 0b0000001, 7 } } },
};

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

bool isMultiTable(JxrVlcKind kind)
{
    return kind == JxrVlcKind::Index || kind == JxrVlcKind::FirstIndex;
}

} // namespace

int decodeVlc(JxrStream& stream, const JxrVlcTable& table)
{
    // No code is longer than 8 bits, and each table is a prefix code: one look at the next 8
    // bits finds the only symbol whose code starts them.
    uint32_t next = stream.peekBits(8);
    for (int s = 0; s < table.symbolCount; ++s) {
        int length = table.symbols[s].length;
        if ((next >> (8 - length)) == table.symbols[s].code) {
            stream.getBits(length);
            return s;
        }
    }
    return -1;
}

int vlcTableCount(JxrVlcKind kind)
{
    switch (kind) {
    case JxrVlcKind::AbsLevel: case JxrVlcKind::NumBlockCBP: case JxrVlcKind::BlockPattern:
    case JxrVlcKind::QuadrantPattern: case JxrVlcKind::QuadrantPatternYUV: return 2;
    case JxrVlcKind::Index: return 4;
    case JxrVlcKind::FirstIndex: return 5;
    }
    return 0;
}

const JxrVlcTable* vlcTable(JxrVlcKind kind, int tableIndex)
{
    if (tableIndex < 0 || tableIndex >= vlcTableCount(kind))
        return nullptr;
    switch (kind) {
    case JxrVlcKind::AbsLevel: return &absLevelTables[tableIndex];
    case JxrVlcKind::NumBlockCBP: return &numBlockTables[tableIndex];
    case JxrVlcKind::BlockPattern: return &blockPatternTables[tableIndex];
    case JxrVlcKind::Index: return &indexTables[tableIndex];
    case JxrVlcKind::FirstIndex: return &firstIndexTables[tableIndex];
    case JxrVlcKind::QuadrantPattern: return &numBlockTables[tableIndex];
    case JxrVlcKind::QuadrantPatternYUV: return &quadrantPatternTables[tableIndex];
    }
    return nullptr;
}

const int8_t* vlcDeltas(JxrVlcKind kind, int deltaIndex)
{
    switch (kind) {
    case JxrVlcKind::AbsLevel: return absLevelDeltas;
    case JxrVlcKind::NumBlockCBP: return numBlockDeltas;
    case JxrVlcKind::BlockPattern: return blockPatternDeltas;
    case JxrVlcKind::Index: return deltaIndex >= 0 && deltaIndex < 3 ? indexDeltas[deltaIndex] : nullptr;
    case JxrVlcKind::FirstIndex: return deltaIndex >= 0 && deltaIndex < 4 ? firstIndexDeltas[deltaIndex] : nullptr;
    case JxrVlcKind::QuadrantPattern: return numBlockDeltas;
    case JxrVlcKind::QuadrantPatternYUV: return quadrantPatternDeltas;
    }
    return nullptr;
}

void resetAdaptiveVlc(JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    record = JxrAdaptiveVlc {};
    if (isMultiTable(kind)) {
        record.tableIndex = 1;
        record.deltaIndex1 = 0;
        record.deltaIndex2 = 1;
    }
}

void adaptVlc(JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    if (!isMultiTable(kind)) {
        record.deltaIndex1 = 0;
        if (record.discriminant1 < -8 && record.tableIndex > 0) {
            --record.tableIndex;
            record.discriminant1 = 0;
        } else if (record.discriminant1 > 8 && record.tableIndex < 1) {
            ++record.tableIndex;
            record.discriminant1 = 0;
        }
        record.discriminant1 = record.discriminant1 < -64 ? -64 : record.discriminant1 > 64 ? 64 : record.discriminant1;
        return;
    }
    int highest = vlcTableCount(kind) - 1;
    bool changed = false;
    if (record.discriminant1 < -8 && record.tableIndex > 0) {
        --record.tableIndex;
        changed = true;
    } else if (record.discriminant2 > 8 && record.tableIndex < highest) {
        ++record.tableIndex;
        changed = true;
    }
    if (changed) {
        record.discriminant1 = record.discriminant2 = 0;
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

namespace {

bool moveDiscriminants(JxrAdaptiveVlc& record, JxrVlcKind kind, int symbol)
{
    if (isMultiTable(kind)) {
        const int8_t* deltas1 = vlcDeltas(kind, record.deltaIndex1);
        const int8_t* deltas2 = vlcDeltas(kind, record.deltaIndex2);
        if (!deltas1 || !deltas2)
            return false;
        record.discriminant1 += deltas1[symbol];
        record.discriminant2 += deltas2[symbol];
    } else {
        record.discriminant1 += vlcDeltas(kind, 0)[symbol];
    }
    return true;
}

} // namespace

int decodeAdaptive(JxrStream& stream, JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    const JxrVlcTable* table = vlcTable(kind, record.tableIndex);
    if (!table)
        return -1;
    int symbol = decodeVlc(stream, *table);
    if (symbol < 0 || !moveDiscriminants(record, kind, symbol))
        return -1;
    return symbol;
}

void encodeAdaptive(JxrBitWriter& stream, JxrAdaptiveVlc& record, JxrVlcKind kind, int symbol)
{
    const JxrVlcTable* table = vlcTable(kind, record.tableIndex);
    if (!table || symbol < 0 || symbol >= table->symbolCount)
        return;
    encodeVlc(stream, *table, symbol);
    moveDiscriminants(record, kind, symbol);
}

} // namespace glimt::jxr
