#pragma once

// YUV to RGB conversion of decoded video frames into 32-bit pixels, the work of the software
// video plane. A frame is planar 4:2:0 (a luma plane and two chroma planes of half width and
// half height, with one stride for luma and one shared by both chroma planes). The table is
// chosen by the frame's colour matrix (BT.601, BT.709 or SMPTE 240M) and range (full, or
// limited to 16-235 luma and 16-240 chroma). Pixels are written B, G, R, A in memory order
// with an opaque alpha.

#include "player/view/ViewVideo.h"

#include <cstddef>
#include <cstdint>

namespace player {

class BackgroundWorkManager;

// Fixed-point contributions of each sample value to the three colours (16 fractional bits,
// the rounding half already in the luma entry), so a pixel costs adds, shifts and clamps.
class YuvConversionTable {
public:
    YuvConversionTable(YuvMatrix matrix, bool limitedRange);

    YuvMatrix matrix() const { return m_matrix; }
    bool isLimitedRange() const { return m_limitedRange; }

    int32_t luma(uint8_t y) const { return m_luma[y]; }
    const int32_t* lumaTable() const { return m_luma; }
    int32_t redFromV(uint8_t v) const { return m_redV[v]; }
    int32_t greenFromU(uint8_t u) const { return m_greenU[u]; }
    int32_t greenFromV(uint8_t v) const { return m_greenV[v]; }
    int32_t blueFromU(uint8_t u) const { return m_blueU[u]; }

private:
    YuvMatrix m_matrix;
    bool m_limitedRange;
    int32_t m_luma[256];
    int32_t m_redV[256];
    int32_t m_greenU[256];
    int32_t m_greenV[256];
    int32_t m_blueU[256];
};

// The planes of one planar 4:2:0 frame.
struct YuvPlanes {
    const uint8_t* y { nullptr };
    const uint8_t* u { nullptr };
    const uint8_t* v { nullptr };
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t lumaStride { 0 };
    int32_t chromaStride { 0 };
};

// What a conversion needs: the table and the source frame.
struct YuvConversion {
    const YuvConversionTable* table { nullptr };
    YuvPlanes frame;
};

// Converts rows firstRow .. endRow - 1 of the frame, width pixels each, into the rows of the
// destination starting at its row firstRow. Rows and columns outside the frame are left alone.
void convertYuvRows(uint8_t* destination, size_t rowBytes, int32_t width, const YuvConversion& conversion,
    int32_t firstRow, int32_t endRow);

// Below this many rows the conversion stays on the calling thread.
constexpr int32_t kYuvParallelRows = 64;
// Workers asked for at most, besides the calling thread.
constexpr int32_t kYuvMaxWorkers = 15;

// Converts rowCount rows from firstRow (cut off at the frame's height) into a bitmap of the
// frame's width: from 64 rows on, the rows are split into equal bands over the idle workers of
// the pool and the calling thread, which converts the last band (with any rows the division
// leaves) and then waits for every worker. Without a pool, or with a disabled or busy one,
// everything runs on the calling thread. Answers the number of workers that took a band.
int32_t convertYuvFrame(BackgroundWorkManager* pool, uint8_t* destination, size_t rowBytes,
    const YuvConversion& conversion, int32_t firstRow, int32_t rowCount);

} // namespace player
