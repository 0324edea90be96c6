// The decoder's reconstruction pipeline: dequantisation, both inverse transforms, both overlap
// filters and the output conversion, one macroblock row at a time over rings of rows, so that
// a decode holds a few rows of samples whatever the image's height.
#include "codecs/image/jxr/internal/JxrDecoder.h"

#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstring>

namespace glimt::jxr {

namespace {

// Macroblock rows of lowpass results and samples a channel keeps: the row being filtered, the
// row below it that the filters reach into, and the rows above that chroma upsampling and the
// delivery of the previous row still read.
constexpr uint32_t keptRows = 4;
constexpr uint32_t restOfPlane = UINT32_MAX;
// Largest total of reconstruction storage a decode may allocate, in bytes.
constexpr uint64_t maxRingBytes = uint64_t(1) << 31;

} // namespace

void JxrPlaneData::clearRow(uint32_t mby, int channels)
{
    size_t first = size_t(mby % ringRows) * columns;
    for (int c = 0; c < channels; ++c) {
        std::fill_n(coefficients[c].begin() + ptrdiff_t(first * valuesPerMacroblock), columns * valuesPerMacroblock, 0);
        if (!highpass[c].empty())
            std::fill_n(highpass[c].begin() + ptrdiff_t(first * highpassPerMacroblock), columns * highpassPerMacroblock, 0);
    }
    std::fill_n(words.begin() + ptrdiff_t(first), columns, 0u);
    if (!blockPatterns.empty())
        std::fill_n(blockPatterns.begin() + ptrdiff_t(first * 16), columns * 16, uint16_t(0));
}

void JxrDecoder::clearRow(uint32_t mby)
{
    m_main.clearRow(mby, m_image.channels);
    if (m_image.alphaPlane)
        m_alpha.clearRow(mby, 1);
}

int32_t JxrDecoder::startPipeline()
{
    JxrImage& image = m_image;
    m_pipeFirst = m_deliverFirst = 0;
    m_pipeEnd = m_deliverEnd = m_mbRows;
    int32_t selection = image.tileRowSelection;
    if (selection >= 0 && uint32_t(selection) < image.tileRows) {
        // Only the selected tile row is delivered; the rows above and below it count as zero
        // coefficients, and the filters reach one macroblock row into each.
        m_deliverFirst = std::min(image.tileRowHeights[image.tileRows + uint32_t(selection)], m_mbRows);
        m_deliverEnd = std::min(m_deliverFirst + image.tileRowHeights[selection], m_mbRows);
        m_pipeFirst = m_deliverFirst > 0 ? m_deliverFirst - 1 : 0;
        m_pipeEnd = std::min(m_deliverEnd + 1, m_mbRows);
    }
    m_pipeNext = m_pipeFirst;

    uint64_t bytes = 0;
    auto prepare = [&](JxrImage& plane, JxrChannelRing* rings) {
        for (int c = 0; c < plane.channels; ++c) {
            JxrChannelRing& ring = rings[c];
            int blocks = blocksPerMacroblock(plane.internalColorFormat, c);
            ring.blocksWide = blocks == 16 ? 4 : 2;
            ring.blocksHigh = uint32_t(blocks) / ring.blocksWide;
            size_t gridWidth = size_t(m_mbColumns) * ring.blocksWide;
            size_t sampleWidth = gridWidth * 4;
            uint64_t gridValues = uint64_t(gridWidth) * ring.blocksHigh * keptRows;
            uint64_t sampleValues = gridValues * 16;
            bytes += (gridValues + sampleValues) * sizeof(int32_t);
            if (bytes > maxRingBytes)
                return false;
            ring.grid.assign(size_t(gridValues), 0);
            ring.samples.assign(size_t(sampleValues), 0);
            ring.gridRows = JxrRows { ring.grid.data(), gridWidth, ring.blocksHigh, keptRows };
            ring.sampleRows = JxrRows { ring.samples.data(), sampleWidth, ring.blocksHigh * 4, keptRows };
            ring.gridFiltered = m_pipeFirst * ring.blocksHigh;
            ring.samplesFiltered = m_pipeFirst * ring.blocksHigh * 4;
        }
        return true;
    };
    if (!prepare(image, m_mainRings))
        return image.setError(-6);
    if (image.alphaPlane && !prepare(*image.alphaPlane, m_alphaRing))
        return image.setError(-6);
    for (int c = 0; c < image.channels; ++c)
        m_outputRows[c] = m_mainRings[c].sampleRows;
    m_converter = std::make_unique<JxrOutputConverter>(image, m_mbColumns);
    m_converter->setSampleRows(m_outputRows, image.alphaPlane ? &m_alphaRing[0].sampleRows : nullptr, m_deliverFirst,
        m_deliverEnd);
    return 0;
}

void JxrDecoder::lowpassRow(JxrImage& plane, JxrPlaneData& data, JxrChannelRing* rings, uint32_t mby)
{
    int overlap = m_image.headerFlags1 & 3;
    for (int c = 0; c < plane.channels; ++c) {
        JxrChannelRing& ring = rings[c];
        uint32_t wide = ring.blocksWide, high = ring.blocksHigh;
        // The macroblock row's lowpass rows lie one after another in the ring.
        int32_t* gridRow = ring.gridRows.row(mby * high);
        size_t gridStride = ring.gridRows.stride;
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
            if (wide * high == 16 && mbx % 4 == 0 && mbx + 4 <= m_mbColumns) {
                // Four macroblocks dequantised, then transformed together straight into the grid.
                int32_t values[4][16];
                for (uint32_t k = 0; k < 4; ++k)
                    dequantiseLowpass(plane, data, c, mbx + k, mby, values[k]);
                inverseCoreTransform4(values[0], 16, 4, gridRow + mbx * 4, 4, gridStride);
                if (plane.scaledArithmetic() && c > 0) {
                    for (uint32_t row = 0; row < 4; ++row)
                        for (uint32_t i = 0; i < 16; ++i)
                            gridRow[row * gridStride + mbx * 4 + i] *= 2;
                }
                mbx += 3;
                continue;
            }
            int32_t lowpass[16];
            reconstructLowpass(plane, data, c, mbx, mby, lowpass);
            for (uint32_t b = 0; b < wide * high; ++b)
                gridRow[(b / wide) * gridStride + mbx * wide + b % wide] = lowpass[b];
        }
        if (!(overlap & 2))
            continue;
        // Row groups that end within this row can be filtered; the last row takes the rest.
        bool chroma = wide * high != 16;
        uint32_t half = chroma ? 1 : 2;
        uint32_t limit = mby + 1 == m_mbRows ? restOfPlane : (mby + 1) * high - half;
        overlapImageRows(JxrOverlapDirection::Inverse, m_image, ring.gridRows, wide, high, chroma, ring.gridFiltered, limit);
        ring.gridFiltered = limit;
    }
}

void JxrDecoder::highpassRow(JxrImage& plane, JxrPlaneData& data, JxrChannelRing* rings, uint32_t mby)
{
    int overlap = m_image.headerFlags1 & 3;
    for (int c = 0; c < plane.channels; ++c) {
        JxrChannelRing& ring = rings[c];
        uint32_t wide = ring.blocksWide, high = ring.blocksHigh;
        const int32_t* lowpass = ring.gridRows.row(mby * high);
        int32_t* samples = ring.sampleRows.row(mby * high * 4);
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
            reconstructHighpass(plane, data, c, mbx, mby, lowpass + mbx * wide, ring.gridRows.stride,
                samples + mbx * wide * 4, ring.sampleRows.stride);
        }
        if (!overlap)
            continue;
        uint32_t limit = mby + 1 == m_mbRows ? restOfPlane : (mby + 1) * high * 4 - 2;
        overlapImageRows(JxrOverlapDirection::Inverse, m_image, ring.sampleRows, wide * 4, high * 4, false,
            ring.samplesFiltered, limit);
        ring.samplesFiltered = limit;
    }
}

void JxrDecoder::completeRow(uint32_t mby)
{
    JxrImage& image = m_image;
    if (image.error())
        return;
    if (mby != m_pipeNext || mby >= m_pipeEnd) {
        image.setError(-5);
        return;
    }
    m_pipeNext = mby + 1;
    // The lowpass of this row; the highpass of the row above, whose lowpass the overlap filter
    // could finish now; the delivery of the row above that, whose samples it finished.
    lowpassRow(image, m_main, m_mainRings, mby);
    if (image.alphaPlane)
        lowpassRow(*image.alphaPlane, m_alpha, m_alphaRing, mby);
    if (mby == m_pipeFirst)
        return;
    highpassRow(image, m_main, m_mainRings, mby - 1);
    if (image.alphaPlane)
        highpassRow(*image.alphaPlane, m_alpha, m_alphaRing, mby - 1);
    if (mby >= m_pipeFirst + 2)
        deliverRow(mby - 2);
}

void JxrDecoder::finishPipeline()
{
    JxrImage& image = m_image;
    if (image.error() || m_pipeNext == m_pipeFirst)
        return;
    uint32_t last = m_pipeNext - 1;
    highpassRow(image, m_main, m_mainRings, last);
    if (image.alphaPlane)
        highpassRow(*image.alphaPlane, m_alpha, m_alphaRing, last);
    if (last > m_pipeFirst)
        deliverRow(last - 1);
    deliverRow(last);
}

void JxrDecoder::deliverRow(uint32_t mby)
{
    JxrImage& image = m_image;
    if (mby < m_deliverFirst || mby >= m_deliverEnd)
        return;
    int32_t block[16 * 16 * 16];
    for (uint32_t mbx = 0; mbx < m_mbColumns && !image.error(); ++mbx) {
        if (!m_converter->convert(mbx, mby, block))
            return;
        if (image.outputCallback())
            image.outputCallback()(&image, int32_t(mbx), int32_t(mby), block);
    }
}

} // namespace glimt::jxr
