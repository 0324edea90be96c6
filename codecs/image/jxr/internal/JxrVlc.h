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

// Reads one symbol of a table; -1 when the bits match no code.
int decodeVlc(JxrStream& stream, const JxrVlcTable& table);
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
// Decodes one symbol with the record's current table and moves its discriminants; -1 when the
// table is unknown or the bits match no code.
int decodeAdaptive(JxrStream& stream, JxrAdaptiveVlc& record, JxrVlcKind kind);
// Writes one symbol with the record's current table and moves its discriminants alike.
void encodeAdaptive(JxrBitWriter& stream, JxrAdaptiveVlc& record, JxrVlcKind kind, int symbol);

} // namespace glimt::jxr
