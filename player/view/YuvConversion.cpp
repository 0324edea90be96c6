/*
 * Turns planar 4:2:0 rows into 32-bit pixels by table lookup. The table constructor works out in
 * floating point what a sample value from 0 to 255 adds to each colour and stores it in fixed
 * point, so the row loop is left with sums and clamps. convertYuvFrame cuts the requested rows
 * into bands on its own stack, gives all but the last to reserved workers and converts the last
 * itself. Bands write separate destination rows and only read the shared table and frame, so they
 * take no lock. The band records must outlive the workers, hence the wait before returning.
 */
#include "player/view/YuvConversion.h"

#include "player/globals/BackgroundWork.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace player {

namespace {

constexpr int32_t kFractionBits = 16;
constexpr double kOne = double(1 << kFractionBits);

// The weights of red and blue in luma of each matrix; green takes the rest.
struct LumaWeights {
    double red;
    double blue;
};

LumaWeights lumaWeights(YuvMatrix matrix)
{
    switch (matrix) {
    case YuvMatrix::BT709:
        return { 0.2126, 0.0722 };
    case YuvMatrix::SMPTE240M:
        return { 0.212, 0.087 };
    case YuvMatrix::BT601:
        break;
    }
    return { 0.299, 0.114 };
}

// Rounds to nearest instead of cutting off. The largest inputs, chroma of 128 times a factor of
// about 2.1, come to some 18 million, far inside 32 bits even after luma is added.
int32_t fixedPoint(double value)
{
    return int32_t(std::lrint(value * kOne));
}

// Sums leave 0-255 at both ends, so both are clamped. In limited range a luma of 255 gives 239 *
// 255 / 219 = 278.3, which becomes 255. The shift must keep the sign, or negative sums would turn
// white instead of black.
uint8_t clampToByte(int32_t value)
{
    value >>= kFractionBits;
    return uint8_t(value < 0 ? 0 : (value > 255 ? 255 : value));
}

} // namespace

YuvConversionTable::YuvConversionTable(YuvMatrix matrix, bool limitedRange)
    : m_matrix(matrix)
    , m_limitedRange(limitedRange)
{
    LumaWeights weights = lumaWeights(matrix);
    double green = 1 - weights.red - weights.blue;
    // Limited range stretches 16-235 luma and 16-240 chroma (around 128) to the full 0-255.
    double lumaScale = limitedRange ? 255.0 / 219.0 : 1.0;
    double lumaOffset = limitedRange ? 16 : 0;
    double chromaScale = limitedRange ? 255.0 / 224.0 : 1.0;
    // For BT.601 in full range the four factors come to 1.402 for red, 1.772 for blue, and -0.344
    // (U) and -0.714 (V) for green.
    double redPerV = 2 * (1 - weights.red) * chromaScale;
    double bluePerU = 2 * (1 - weights.blue) * chromaScale;
    double greenPerU = -2 * weights.blue * (1 - weights.blue) / green * chromaScale;
    double greenPerV = -2 * weights.red * (1 - weights.red) / green * chromaScale;
    for (int32_t value = 0; value < 256; ++value) {
        double chroma = value - 128;
        // The half is added to luma alone because each colour sum contains exactly one luma entry;
        // adding it to chroma as well would round twice.
        m_luma[value] = fixedPoint((value - lumaOffset) * lumaScale) + (1 << (kFractionBits - 1));
        m_redV[value] = fixedPoint(chroma * redPerV);
        m_greenU[value] = fixedPoint(chroma * greenPerU);
        m_greenV[value] = fixedPoint(chroma * greenPerV);
        m_blueU[value] = fixedPoint(chroma * bluePerU);
    }
}

void convertYuvRows(uint8_t* destination, size_t rowBytes, int32_t width, const YuvConversion& conversion,
    int32_t firstRow, int32_t endRow)
{
    const YuvPlanes& frame = conversion.frame;
    const YuvConversionTable* table = conversion.table;
    if (!destination || !table || !frame.y || !frame.u || !frame.v)
        return;
    width = std::min(width, frame.width);
    firstRow = std::max(firstRow, 0);
    // Both row limits count from the top of the frame, and destination is the address of row 0, so
    // bands can pass the same pointer with different limits.
    endRow = std::min(endRow, frame.height);
    // The table is read through a pointer the pixel stores cannot alias, so it stays in registers.
    const int32_t* __restrict lumaOf = table->lumaTable();
    for (int32_t row = firstRow; row < endRow; ++row) {
        const uint8_t* lumaRow = frame.y + ptrdiff_t(row) * frame.lumaStride;
        // Rows 0 and 1 read chroma row 0, rows 2 and 3 chroma row 1. With an odd height the last
        // luma row still needs a chroma row of its own. The offset is widened before the
        // multiplication so that large frames do not overflow it.
        const uint8_t* uRow = frame.u + ptrdiff_t(row / 2) * frame.chromaStride;
        const uint8_t* vRow = frame.v + ptrdiff_t(row / 2) * frame.chromaStride;
        uint8_t* out = destination + size_t(row) * rowBytes;
        // Two neighbouring pixels share a chroma sample, so its contributions are looked up once.
        for (int32_t x = 0; x < width; x += 2) {
            uint8_t u = uRow[x / 2];
            uint8_t v = vRow[x / 2];
            int32_t blue = table->blueFromU(u);
            int32_t green = table->greenFromU(u) + table->greenFromV(v);
            int32_t red = table->redFromV(v);
            // With an odd width the last chroma sample serves one pixel: for width 5 the final
            // round has x = 4 and pairEnd = 5.
            int32_t pairEnd = std::min(x + 2, width);
            for (int32_t column = x; column < pairEnd; ++column) {
                int32_t luma = lumaOf[lumaRow[column]];
                uint8_t pixel[4] = { clampToByte(luma + blue), clampToByte(luma + green), clampToByte(luma + red), 0xFF };
                // A copy of four bytes puts no alignment demand on the destination.
                std::memcpy(out, pixel, 4);
                out += 4;
            }
        }
    }
}

namespace {

struct YuvBand {
    PixelConversionBand base;
    uint8_t* destination;
    size_t rowBytes;
    const YuvConversion* conversion;
    int32_t firstRow;
    int32_t endRow;
};

void convertYuvBand(PixelConversionBand& record)
{
    // The band record begins with its base, so the base's address is the band's.
    auto& band = reinterpret_cast<YuvBand&>(record);
    convertYuvRows(band.destination, band.rowBytes, band.conversion->frame.width, *band.conversion, band.firstRow,
        band.endRow);
}

} // namespace

int32_t convertYuvFrame(BackgroundWorkManager* pool, uint8_t* destination, size_t rowBytes,
    const YuvConversion& conversion, int32_t firstRow, int32_t rowCount)
{
    int32_t height = conversion.frame.height;
    firstRow = std::max(firstRow, 0);
    // A firstRow at or below the frame's last row leaves at most one row; past the end the count
    // turns zero or negative and the next test returns.
    rowCount = std::min(rowCount, height - firstRow);
    if (!destination || !conversion.table || rowCount <= 0)
        return 0;
    BackgroundWorker* workers[kYuvMaxWorkers] {};
    int32_t reserved = 0;
    if (pool && rowCount >= kYuvParallelRows)
        reserved = pool->reserveIdleWorkers(kYuvMaxWorkers, workers, true);
    // 103 rows with 3 workers give bands of 25, 25, 25 and 28 rows. A band may start on an odd
    // row, since the chroma row is worked out anew for each row.
    int32_t bandRows = rowCount / (reserved + 1);
    YuvBand bands[kYuvMaxWorkers + 1];
    for (int32_t i = 0; i <= reserved; ++i) {
        int32_t first = firstRow + i * bandRows;
        int32_t end = i == reserved ? firstRow + rowCount : first + bandRows;
        bands[i] = YuvBand { { convertYuvBand }, destination, rowBytes, &conversion, first, end };
    }
    for (int32_t i = 0; i < reserved; ++i)
        workers[i]->startTask(BackgroundTaskType::ConvertPixelsBand, &bands[i].base);
    convertYuvBand(bands[reserved].base);
    // The workers read bands and conversion through pointers into the callers' stack, so returning
    // earlier would leave them with dead records.
    for (int32_t i = 0; i < reserved; ++i)
        workers[i]->waitForCompletion();
    return reserved;
}

} // namespace player
