#pragma once

// The Sorenson Spark layers below the picture: code trees, coefficients, the inverse transform,
// motion vectors and compensation, reference padding and the deblocking filter.

#include "codecs/video/internal/SparkBitstream.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video::spark {

// One code table: code words of increasing symbols from firstSymbol, as strings of '0' and '1'.
struct CodeTable {
    int32_t firstSymbol;
    std::vector<const char*> codes;
};
const CodeTable& intraMcbpcCodes();
const CodeTable& interMcbpcCodes();
const CodeTable& cbpyCodes();
const CodeTable& mvdCodes();
const CodeTable& tcoefCodes();

// The border of samples around each reference plane, and the coded size of a picture side.
constexpr int32_t border = 16;
inline int32_t roundUp16(int32_t value) { return (value + 15) & ~15; }

constexpr int32_t intraStuffing = 8;
constexpr int32_t interStuffing = 20;
constexpr int32_t tcoefEscape = 102;

// A decoding tree of 8-bit levels: a code of length L sits in the level its leading whole bytes
// reach, at every entry that begins with its last bits.
class CodeTree {
public:
    explicit CodeTree(const CodeTable& table);
    // The symbol of the next code word, consumed; -1 with the reader's error set to 12 for an
    // invalid code word or 4 for one longer than the data left.
    int32_t decode(SparkBitstream& reader) const
    {
        uint32_t bits = reader.peek32();
        const FlatEntry& flat = m_flat[bits >> (32 - m_flatBits)];
        if (flat.length && flat.length <= reader.remainingBits()) {
            reader.skip(flat.length);
            return flat.symbol;
        }
        return decodeByLevels(reader, bits);
    }

private:
    struct Entry {
        int32_t symbol { 0 };
        int32_t length { 0 };
        int32_t next { -1 };
    };
    // The codes of at most flatBits bits found by one lookup of the next flatBits bits: the symbol
    // and the code's length, or length 0 where the code is longer (or none), which the levels
    // then decode.
    struct FlatEntry {
        int16_t symbol { 0 };
        int16_t length { 0 };
    };
    int32_t decodeByLevels(SparkBitstream& reader, uint32_t bits) const;

    std::vector<std::array<Entry, 256>> m_levels;
    int32_t m_flatBits { 0 };
    std::vector<FlatEntry> m_flat;
};

// The coefficient events of code words up to 12 bits, found by one lookup of the next 12 bits:
// the code word's length with its sign bit (0 for escapes and longer code words, which the tree
// decodes), LAST, RUN and the level's magnitude. An escape's entries have RUN escapeRun.
struct CoefficientCodes {
    struct Code {
        uint8_t length { 0 };
        uint8_t last { 0 };
        uint8_t run { 0 };
        uint8_t level { 0 };
    };
    static constexpr int32_t bits = 12;
    static constexpr uint8_t escapeRun = 0xFF;
    // The escape code word's length.
    static constexpr int32_t escapeLength = 7;
    CoefficientCodes();
    std::vector<Code> codes;
};

// The five trees every decoder shares, counted by the live decoders.
struct CodeTrees {
    CodeTree intraMcbpc;
    CodeTree interMcbpc;
    CodeTree cbpy;
    CodeTree mvd;
    CodeTree tcoef;
    CoefficientCodes events {};
};
// Builds the trees at the first reference; null when out of memory. generation receives the
// trees' generation, which a holder gives back on release.
const CodeTrees* acquireCodeTrees(uint32_t& generation);
// Drops one reference and frees the trees at 0; returns the remaining count (a count at or
// below 0 is returned unchanged). A holder of trees that were freed meanwhile (another
// generation) drops nothing.
int32_t releaseCodeTrees(uint32_t generation);
// Drops one reference to the current trees, whoever holds it (an out-of-memory abort).
int32_t releaseCurrentCodeTrees();
// The trees of a generation while any reference holds them, else null.
const CodeTrees* currentCodeTrees(uint32_t generation);

struct CoefficientEvent {
    bool last;
    int32_t run;
    int32_t level;
};
CoefficientEvent decodeCoefficientEvent(SparkBitstream& reader, const CodeTrees& trees, int32_t version);
// The TCOEF symbol of an event with a code word of its own (level 1 and up), or -1 when the event
// has to be escaped.
int32_t tcoefSymbolOf(bool last, int32_t run, int32_t level);

// The dequantisation row of QUANT (1..31), indexed by LEVEL + 1024.
const int16_t* dequantisationRow(int32_t quant);
// The encoder's quantisation row of QUANT (1..31), indexed by coefficient + 2048.
const int16_t* quantisationRow(int32_t quant);

// A block's 64 transform terms (raster order, each clamped to -2048..2047) quantised with QUANT
// exactly as quantisationRow does, into levels; returns the raster positions of the non-zero
// levels as bits.
uint64_t quantiseBlock(const int16_t* terms, int32_t quant, int16_t* levels);
// A block's levels (raster order, within -1024..1023) dequantised exactly as dequantisationRow
// does.
void dequantiseBlock(const int16_t* levels, int32_t quant, int32_t* coefficients);

extern const uint8_t zigzag[64];
extern const uint8_t deblockingStrength[32];

// The 8 x 8 integer inverse transform, into clamped samples or into residuals.
void inverseTransformToPixels(const int32_t* coefficients, uint8_t* destination, int32_t stride);
void inverseTransformToResiduals(const int32_t* coefficients, int16_t* residual, int32_t stride);
// The same with 64-byte vectors when wideVectors is set and the processor has them, else
// 16-byte ones (the functions above take the widest): the same results.
void inverseTransformToPixels(const int32_t* coefficients, uint8_t* destination, int32_t stride, bool wideVectors);
void inverseTransformToResiduals(const int32_t* coefficients, int16_t* residual, int32_t stride, bool wideVectors);
// The inverse transform one butterfly pass at a time, without vector instructions or clamping.
void inverseTransformScalar(const int32_t* coefficients, int32_t* result);
// The encoder's 8 x 8 forward transform of samples (or differences), scaled as the inverse
// transform reads its terms.
// Samples and differences lie within -255..255.
void forwardTransform(const int32_t* samples, int32_t* coefficients);
// The same transform of an 8 x 8 block of samples, or of their differences from a prediction
// when one is given, with the terms saturated to 16 bits.
void forwardTransformPixels(const uint8_t* source, int32_t sourceStride, const uint8_t* prediction, int32_t predictionStride,
    int16_t* terms);
// The same transform one butterfly pass at a time, without vector instructions.
void forwardTransformScalar(const int32_t* samples, int32_t* coefficients);
// The largest sum of squares of an 8 x 8 block of differences within -255..255 at or below
// which every term of its forward transform is provably of magnitude below threshold (-1 for
// none): each term is a product of a row's and a column's weights over the block, so it is at
// most the product of their lengths times the block's length, plus what the two passes'
// rounding adds.
int32_t zeroTermsEnergy(int32_t threshold);

// An intra block: INTRADC always, then its events when coded, straight into the picture.
void decodeIntraBlock(bool coded, SparkBitstream& reader, const CodeTrees& trees, int32_t version, int32_t quant,
    uint8_t* destination, int32_t stride);
// A coded inter block's residual; false when its events run past the block (the residual is then
// zero).
bool decodeInterBlock(SparkBitstream& reader, const CodeTrees& trees, int32_t version, int32_t quant,
    int16_t* residual, int32_t stride);

struct MotionVector {
    int32_t x { 0 };
    int32_t y { 0 };
};
using MacroblockVectors = std::array<MotionVector, 4>;

// The prediction of block (0..3) of macroblock (column, row) from its neighbours' vectors and its
// own blocks already known.
MotionVector predictVector(const std::vector<MacroblockVectors>& vectors, int32_t column, int32_t row, int32_t columns,
    int32_t block);
// A vector component brought into -32..31 by adding or taking 64.
int32_t wrapVector(int32_t value);
// Reads the vector(s) of macroblock (column, row): one (stored in all four slots) or four.
void decodeMotionVectors(SparkBitstream& reader, const CodeTrees& trees, std::vector<MacroblockVectors>& vectors,
    int32_t column, int32_t row, int32_t columns, bool fourVectors);
int32_t chromaVectorComponent(int32_t luma);
int32_t fourVectorChromaComponent(int32_t sum);

// Whether the processor has the 64-byte vectors and byte permutes of the wide paths below
// (and of the encoder's colour conversion).
bool hasWideVectors();
// The encoder's whole-sample search over a grid of reference corners eight columns wide (the
// search window's width) and rows (1..8) high for a 16 x 16 source block: returns the position
// (row * 8 + column) of the lowest full sum of absolute differences among the corners whose bits
// (row * 8 + column) allowed has, the first in raster order where several have it, and gives the
// sum in lowest (INT32_MAX, position unspecified, when no corner is allowed). Only a lowest
// below limit is sure: at or above it, it may be any value at or above limit (a grid row none
// of whose corners can come below the limit is not finished). With costs (else null),
// costs[row * 8 + column] receives every corner's sum, every row finished; with quarters (else
// null), quarters[(row * 8 + column) * 4 + quarter] receives for the grid rows whose bits
// quarterRows has the sums of the block's four 8 x 8 quarters (upper left, upper right, lower
// left, lower right), which are the costs of the four-vector search's blocks at the corners that
// quarter covers.
using SearchGrid = int32_t (*)(const uint8_t* source, int32_t sourceStride, const uint8_t* corner, int32_t stride,
    int32_t rows, uint64_t allowed, int32_t limit, int32_t& lowest, int32_t* costs, int32_t* quarters, uint32_t quarterRows);
// The grid computed with 64-byte vectors, reading up to 32 bytes from each corner row's start;
// null where the processor lacks them.
SearchGrid wideSearchGrid();
// The costs of a 16 x 16 source block at the eight half-sample neighbours of a whole-sample
// corner (cx, cy), in the search's order (rows -1, 0, 1 outer, columns inner, the centre left
// out), from the half-sample planes given at horizontal (cx - 1, cy), vertical (cx, cy - 1) and
// both (cx - 1, cy - 1), whatever neighbours count: rows cy - 1 .. cy + 15 of the planes of both
// and the vertical one, rows cy .. cy + 15 of the horizontal one, up to 32 bytes from (cx - 1)
// in each. Only the neighbours whose bits (0..7) inside has count: a cost below
// limit is the full sum of absolute differences, one at or above it may come back as any value at
// or above it, and the others are unspecified. Null where the processor lacks 64-byte vectors.
using HalfSampleCosts = void (*)(const uint8_t* source, int32_t sourceStride, const uint8_t* horizontal, const uint8_t* vertical,
    const uint8_t* both, int32_t stride, uint32_t inside, int32_t limit, int32_t* costs);
HalfSampleCosts wideHalfSampleCosts();

struct PlaneSet {
    uint8_t* y;
    uint8_t* u;
    uint8_t* v;
};

// Prediction plus residual for a motion-compensated macroblock at pixel (x, y); codedMask has
// bits 8, 4, 2, 1 for the luma blocks, 0x20 for U and 0x10 for V.
void compensateMacroblock(const MacroblockVectors& vectors, bool fourVectors, int32_t x, int32_t y,
    const PlaneSet& reference, const PlaneSet& destination, const int16_t* residual, int32_t lumaStride,
    int32_t chromaStride, uint32_t codedMask);
void copyMacroblock(const PlaneSet& reference, const PlaneSet& destination, int32_t x, int32_t y, int32_t lumaStride,
    int32_t chromaStride);
// Replicates the edge samples into the 16-sample border.
void padPlane(uint8_t* plane, int32_t width, int32_t height, int32_t stride);
// Filters the picture in place: every horizontal edge, then every vertical one.
void deblockPicture(const PlaneSet& picture, int32_t lumaStride, int32_t chromaStride, int32_t codedWidth,
    int32_t codedHeight, const int32_t* macroblockQuant);
// The same with 64-byte vectors and byte permutes when wideVectors is set and the processor has
// them (horizontal edges four luma or eight chroma macroblocks at once, vertical edges two at
// once), else sixteen lines at a time. The wide path reads and writes back columns up to 6 past
// the coded width of each plane (its border) as they were.
// With source (else null), the picture is first made a copy of source's coded samples, a row of
// macroblocks at a time just ahead of the filter.
void deblockPicture(const PlaneSet& picture, int32_t lumaStride, int32_t chromaStride, int32_t codedWidth,
    int32_t codedHeight, const int32_t* macroblockQuant, bool wideVectors, const PlaneSet* source);
// One line across an edge: a, b | c, d.
void filterEdgeLine(uint8_t* a, uint8_t* b, uint8_t* c, uint8_t* d, int32_t strength);

} // namespace glimt::video::spark
