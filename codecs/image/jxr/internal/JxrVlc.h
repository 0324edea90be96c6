#pragma once

#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrBitWriter.h"

#include <cstdint>

namespace glimt::jxr {

// One variable-length code table: the code and its length for each symbol, and for decoding,
// for every value of the next 8 bits the symbol whose code starts them (bits 0-3) and its
// length (bits 4-7), 0 where no code does (a table made without it is searched instead).
struct JxrVlcTable {
    int symbolCount;
    struct { uint16_t code; uint8_t length; } symbols[12];
    uint8_t lookup[256] {};
};

// Reads one symbol of a table whose lookup does not know the next 8 bits: -1 when they match
// no code.
int decodeVlcBySearch(JxrStream& stream, const JxrVlcTable& table, uint32_t next);
// Reads one symbol of a table; -1 when the bits match no code. No code is longer than 8 bits,
// and each table is a prefix code: one look at the next 8 bits finds the only symbol whose
// code starts them. Inline: it runs for every coded symbol.
inline int decodeVlc(JxrStream& stream, const JxrVlcTable& table)
{
    uint32_t next = stream.peekBits(8);
    if (uint8_t entry = table.lookup[next]) {
        stream.skipBits(entry >> 4);
        return entry & 15;
    }
    return decodeVlcBySearch(stream, table, next);
}
// Writes the code of a symbol to a JxrStream or a JxrBitWriter.
template<typename Writer>
void encodeVlc(Writer& writer, const JxrVlcTable& table, int symbol)
{
    writer.putBits(table.symbols[symbol].code, table.symbols[symbol].length);
}

// The adaptive code-table switching of the codestream: each record chooses between two or
// more code tables by the discriminants that coded symbols move.
struct JxrAdaptiveVlc {
    int32_t discriminant1 { 0 };
    int32_t discriminant2 { 0 };
    int32_t tableIndex { 0 };
    int32_t deltaIndex1 { 0 };
    int32_t deltaIndex2 { 0 };
};

// NumBlockCBP counts the coded quadrants of an HP block pattern; QuadrantPattern (one channel)
// and QuadrantPatternYUV (luma with chroma flags) code the blocks of one quadrant.
enum class JxrVlcKind { AbsLevel, NumBlockCBP, BlockPattern, Index, FirstIndex, QuadrantPattern, QuadrantPatternYUV };

// Code tables by kind and table index, with the length deltas between neighbouring tables.
// Returns null for a table index outside the kind's range.
const JxrVlcTable* vlcTable(JxrVlcKind kind, int tableIndex);
int vlcTableCount(JxrVlcKind kind);
const int8_t* vlcDeltas(JxrVlcKind kind, int deltaIndex);

void resetAdaptiveVlc(JxrAdaptiveVlc& record, JxrVlcKind kind);
void adaptVlc(JxrAdaptiveVlc& record, JxrVlcKind kind);

// The tables of one kind, by JxrVlcKind: the code tables; the rows of discriminant deltas
// (`symbols` a row), one for the kinds that keep a single discriminant and more for those that
// move two (Index and FirstIndex), whose records choose two rows.
struct JxrVlcKindTables {
    const JxrVlcTable* tables;
    int32_t tableCount;
    const int8_t* deltas;
    int32_t deltaRows;
    int32_t symbols;
};
extern const JxrVlcKindTables vlcKindTables[7];

// Moves the record's discriminants by a coded symbol; false, without a move, when the record
// names no delta rows of its kind.
inline bool moveDiscriminants(JxrAdaptiveVlc& record, const JxrVlcKindTables& kind, int symbol)
{
    if (kind.deltaRows == 1) {
        record.discriminant1 += kind.deltas[symbol];
        return true;
    }
    if (uint32_t(record.deltaIndex1) >= uint32_t(kind.deltaRows) || uint32_t(record.deltaIndex2) >= uint32_t(kind.deltaRows))
        return false;
    record.discriminant1 += kind.deltas[record.deltaIndex1 * kind.symbols + symbol];
    record.discriminant2 += kind.deltas[record.deltaIndex2 * kind.symbols + symbol];
    return true;
}

// Decodes one symbol with the record's current table and moves its discriminants; -1 when the
// table is unknown or the bits match no code. Inline, so that each caller's kind is known.
inline int decodeAdaptive(JxrStream& stream, JxrAdaptiveVlc& record, JxrVlcKind kind)
{
    const JxrVlcKindTables& tables = vlcKindTables[int(kind)];
    if (uint32_t(record.tableIndex) >= uint32_t(tables.tableCount))
        return -1;
    int symbol = decodeVlc(stream, tables.tables[record.tableIndex]);
    if (symbol < 0 || !moveDiscriminants(record, tables, symbol))
        return -1;
    return symbol;
}

// Writes one symbol with the record's current table and moves its discriminants alike; then,
// in the same field, the low `trailingBits` bits of `trailing` (up to 16).
inline void encodeAdaptive(JxrBitWriter& stream, JxrAdaptiveVlc& record, JxrVlcKind kind, int symbol,
    uint32_t trailing = 0, int trailingBits = 0)
{
    const JxrVlcKindTables& tables = vlcKindTables[int(kind)];
    uint32_t low = trailingBits > 0 ? trailing & ((1u << trailingBits) - 1) : 0;
    const JxrVlcTable* table = uint32_t(record.tableIndex) < uint32_t(tables.tableCount) ? &tables.tables[record.tableIndex] : nullptr;
    if (!table || symbol < 0 || symbol >= table->symbolCount) {
        stream.putBits(low, trailingBits);
        return;
    }
    int length = table->symbols[symbol].length;
    stream.putBits((uint32_t(table->symbols[symbol].code) << trailingBits) | low, length + trailingBits);
    moveDiscriminants(record, tables, symbol);
}

} // namespace glimt::jxr
