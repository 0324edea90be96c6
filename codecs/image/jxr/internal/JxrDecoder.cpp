#include "codecs/image/jxr/internal/JxrDecoder.h"

#include "codecs/image/jxr/internal/JxrOutput.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimt::jxr {

namespace {

constexpr int BandAll = 0;
constexpr int BandNoFlexbits = 1;
constexpr int BandNoHighpass = 2;
constexpr int BandDCOnly = 3;

// Passes of the tile decoding: spatial order decodes every band of a macroblock at once.
constexpr int PassSpatial = -1;
constexpr int PassDC = 0;
constexpr int PassLP = 1;

// Refinement order of the LP coefficients of a full channel.
const int lpRefinementOrder[15] = { 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15 };
const int chroma420RefinementOrder[3] = { 2, 1, 3 };
const int chroma422RefinementOrder[7] = { 2, 1, 3, 4, 6, 5, 7 };

// Largest total of coefficient storage a decode may allocate, in bytes.
constexpr uint64_t maxCoefficientBytes = uint64_t(1) << 31;

bool isYUV(uint8_t format)
{
    return format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
}

bool isSubsampledChroma(uint8_t format, int channel)
{
    return channel > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
}

int32_t getRefinement(JxrStream& stream, int32_t value, int bits)
{
    int32_t low = int32_t(stream.getBits(bits));
    if (value > 0)
        return value * (1 << bits) + low;
    if (value < 0)
        return value * (1 << bits) - low;
    if (low == 0)
        return 0;
    return stream.getBit() ? -low : low;
}

} // namespace

JxrDecoder::JxrDecoder(JxrImage& image, const uint8_t* bytes, size_t length)
    : m_image(image)
    , m_stream(bytes, length)
{
}

int32_t JxrDecoder::run(uint32_t flags)
{
    if (int32_t result = readImageHeader())
        return result;
    if (flags & JxrImage::DecodeHeaderOnly)
        return 0;
    if (int32_t result = readPlaneHeader(m_image, false))
        return result;
    if (m_image.headerFlags2 & 1) {
        JxrImage* alpha = JxrImage::create();
        if (!alpha)
            return m_image.setError(-6);
        m_image.alphaPlane = alpha;
        alpha->widthMinus1 = m_image.widthMinus1;
        alpha->heightMinus1 = m_image.heightMinus1;
        alpha->paddedWidth = m_image.paddedWidth;
        alpha->paddedHeight = m_image.paddedHeight;
        alpha->headerFlags1 = m_image.headerFlags1;
        alpha->headerFlags2 = m_image.headerFlags2;
        alpha->outputFormatByte = m_image.outputFormatByte;
        alpha->outputColorFormat = JxrYOnly;
        alpha->tileRows = m_image.tileRows;
        alpha->tileColumns = m_image.tileColumns;
        alpha->tileRowHeights = m_image.tileRowHeights;
        alpha->tileColumnWidths = m_image.tileColumnWidths;
        alpha->isMainPlane = 0;
        if (int32_t result = readPlaneHeader(*alpha, true))
            return m_image.setError(result);
    }
    if (int32_t result = readIndexTableAndProfile())
        return result;
    return decodeTiles();
}

int32_t JxrDecoder::readImageHeader()
{
    static const uint8_t signature[8] = { 'W', 'M', 'P', 'H', 'O', 'T', 'O', 0 };
    for (uint8_t expected : signature) {
        if (m_stream.getBits(8) != expected)
            return -2;
    }
    JxrImage& image = m_image;
    m_stream.getBits(4);
    image.hardTiling = int32_t(m_stream.getBit());
    m_stream.getBits(3);
    image.headerFlags1 = uint8_t(m_stream.getBits(8));
    image.headerFlags2 = uint8_t(m_stream.getBits(8));
    image.outputFormatByte = uint8_t(m_stream.getBits(8));
    image.outputColorFormat = image.outputFormatByte >> 4;

    int32_t depth = image.outputFormatByte & 0x0F;
    if (!image.skipFormatCheck && image.outputColorFormat != image.expectedColorFormat)
        return image.setError(-5);
    if ((depth == JxrBD1Black1 ? 0 : depth) != image.expectedBitDepth)
        return image.setError(-5);
    uint8_t alphaFlag = image.headerFlags2 & 1;
    if (image.separateAlpha ? alphaFlag != 0 : alphaFlag != image.expectedAlpha)
        return image.setError(-5);

    bool shortHeader = image.headerFlags2 & 0x80;
    int sizeBits = shortHeader ? 16 : 32;
    image.widthMinus1 = m_stream.getBits(sizeBits);
    image.heightMinus1 = m_stream.getBits(sizeBits);
    if (uint64_t(image.widthMinus1) + 1 != uint64_t(uint32_t(image.expectedWidth))
        || uint64_t(image.heightMinus1) + 1 != uint64_t(uint32_t(image.expectedHeight)))
        return image.setError(-5);
    if (image.tileColumnWidths || image.tileRowHeights)
        return image.setError(-5);

    uint32_t columns = 1, rows = 1;
    if (image.headerFlags1 & 0x80) {
        columns = m_stream.getBits(12) + 1;
        rows = m_stream.getBits(12) + 1;
    }
    auto* columnArray = static_cast<uint32_t*>(std::calloc(size_t(columns) * 2, sizeof(uint32_t)));
    auto* rowArray = static_cast<uint32_t*>(std::calloc(size_t(rows) * 2, sizeof(uint32_t)));
    if (!columnArray || !rowArray) {
        std::free(columnArray);
        std::free(rowArray);
        return image.setError(-6);
    }
    image.tileColumnWidths = columnArray;
    image.tileRowHeights = rowArray;
    image.m_ownsTileArrays = true;
    image.tileColumns = columns;
    image.tileRows = rows;
    int tileSizeBits = shortHeader ? 8 : 16;
    for (uint32_t i = 0; i + 1 < columns; ++i)
        columnArray[i] = m_stream.getBits(tileSizeBits);
    for (uint32_t i = 0; i + 1 < rows; ++i)
        rowArray[i] = m_stream.getBits(tileSizeBits);

    uint64_t width = uint64_t(image.widthMinus1) + 1;
    uint64_t height = uint64_t(image.heightMinus1) + 1;
    if (image.headerFlags2 & 0x20) {
        image.topMargin = uint16_t(m_stream.getBits(6));
        image.leftMargin = uint16_t(m_stream.getBits(6));
        image.bottomMargin = uint16_t(m_stream.getBits(6));
        image.rightMargin = uint16_t(m_stream.getBits(6));
    } else {
        image.topMargin = image.leftMargin = 0;
        image.bottomMargin = uint16_t((16 - height % 16) % 16);
        image.rightMargin = uint16_t((16 - width % 16) % 16);
    }
    uint64_t paddedWidth = image.leftMargin + width + image.rightMargin;
    uint64_t paddedHeight = image.topMargin + height + image.bottomMargin;
    if (paddedWidth % 16 || paddedHeight % 16 || paddedWidth > 0xFFFFFFF0ull || paddedHeight > 0xFFFFFFF0ull)
        return image.setError(-5);
    image.paddedWidth = uint32_t(paddedWidth);
    image.paddedHeight = uint32_t(paddedHeight);

    auto layOut = [](uint32_t* array, uint32_t count, uint64_t grid) {
        uint64_t start = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            array[count + i] = uint32_t(start);
            start += array[i];
            if (start > grid)
                return false;
        }
        array[count - 1] = uint32_t(grid - start);
        array[2 * count - 1] = uint32_t(start);
        return true;
    };
    if (!layOut(columnArray, columns, paddedWidth / 16) || !layOut(rowArray, rows, paddedHeight / 16))
        return image.setError(-5);
    m_mbColumns = uint32_t(paddedWidth / 16);
    m_mbRows = uint32_t(paddedHeight / 16);
    return 0;
}

int32_t JxrDecoder::readQuantisers(JxrImage& plane, uint8_t* table, int stride, int sets)
{
    int channels = plane.channels;
    for (int set = 0; set < sets; ++set) {
        if (channels == 1) {
            table[set] = uint8_t(m_stream.getBits(8));
            continue;
        }
        uint32_t mode = m_stream.getBits(2);
        switch (mode) {
        case 0: {
            uint8_t qp = uint8_t(m_stream.getBits(8));
            for (int c = 0; c < channels; ++c)
                table[c * stride + set] = qp;
            break;
        }
        case 1: {
            uint8_t luma = uint8_t(m_stream.getBits(8));
            uint8_t chroma = uint8_t(m_stream.getBits(8));
            table[set] = luma;
            for (int c = 1; c < channels; ++c)
                table[c * stride + set] = chroma;
            break;
        }
        case 2:
            if (channels < 1 || channels > 15)
                return -5;
            for (int c = 0; c < channels; ++c)
                table[c * stride + set] = uint8_t(m_stream.getBits(8));
            break;
        default:
            break;
        }
    }
    return 0;
}

int32_t JxrDecoder::readPlaneHeader(JxrImage& plane, bool alpha)
{
    plane.internalColorFormat = uint8_t(m_stream.getBits(3));
    plane.planeFlags = uint8_t((plane.planeFlags & ~1) | m_stream.getBit());
    plane.bandsPresent = plane.bandsPresentForIndex = uint8_t(m_stream.getBits(4));
    if (alpha && plane.internalColorFormat != JxrInternalYOnly)
        return plane.setError(-5);
    if (alpha) {
        plane.channels = 1;
    } else {
        switch (plane.internalColorFormat) {
        case JxrInternalYOnly:
            plane.channels = 1;
            break;
        case JxrInternalYUV420:
            m_stream.getBit();
            plane.chromaCenteringX = uint8_t(m_stream.getBits(3));
            m_stream.getBit();
            plane.chromaCenteringY = uint8_t(m_stream.getBits(3));
            plane.channels = 3;
            break;
        case JxrInternalYUV422:
            m_stream.getBit();
            plane.chromaCenteringX = uint8_t(m_stream.getBits(3));
            m_stream.getBits(4);
            plane.chromaCenteringY = 0;
            plane.channels = 3;
            break;
        case JxrInternalYUV444:
            m_stream.getBits(8);
            plane.channels = 3;
            break;
        case JxrInternalYUVK:
            plane.channels = 4;
            break;
        case JxrInternalNComponent: {
            uint32_t count = m_stream.getBits(4);
            if (count == 15)
                return plane.setError(-5);
            m_stream.getBits(4);
            if (count + 1 > 8)
                return plane.setError(-5);
            plane.channels = uint8_t(count + 1);
            break;
        }
        default:
            return plane.setError(-5);
        }
    }
    int32_t depth = plane.outputFormatByte & 0x0F;
    if (depth == JxrBD16 || depth == JxrBD16S || depth == JxrBD32S)
        plane.shiftBits = uint8_t(m_stream.getBits(8));
    if (depth == JxrBD32F) {
        plane.lenMantissa = uint8_t(m_stream.getBits(8));
        plane.expBias = uint8_t(m_stream.getBits(8));
    }
    if (depth == 5 || (depth >= 11 && depth <= 14))
        return plane.setError(-5);

    uint8_t flags = plane.planeFlags & 0x01;
    if (m_stream.getBit()) {
        flags |= 0x02;
        if (readQuantisers(plane, plane.qpDC, 1, 1))
            return plane.setError(-5);
    }
    if (plane.bandsPresent != BandDCOnly) {
        m_stream.getBit();
        if (m_stream.getBit()) {
            flags |= 0x08;
            plane.numLPQPs = 1;
            if (readQuantisers(plane, &plane.qpLP[0][0], 16, 1))
                return plane.setError(-5);
        }
        if (plane.bandsPresent != BandNoHighpass) {
            m_stream.getBit();
            if (m_stream.getBit()) {
                flags |= 0x20;
                plane.numHPQPs = 1;
                if (readQuantisers(plane, &plane.qpHP[0][0], 16, 1))
                    return plane.setError(-5);
            }
        }
    }
    plane.planeFlags = flags;
    m_stream.alignReader();

    // Every channel keeps the coefficients of the whole image; the size is checked before
    // anything is allocated.
    uint64_t macroblocks = uint64_t(m_mbColumns) * m_mbRows;
    bool highpass = plane.bandsPresent < BandNoHighpass;
    uint64_t perMacroblock = JxrPlaneData::valuesPerMacroblock + (highpass ? JxrPlaneData::highpassPerMacroblock : 0);
    uint64_t bytes = macroblocks * perMacroblock * sizeof(int32_t) * plane.channels;
    if (macroblocks == 0 || bytes > maxCoefficientBytes)
        return plane.setError(-6);
    JxrPlaneData& data = alpha ? m_alpha : m_main;
    for (int c = 0; c < plane.channels; ++c) {
        data.coefficients[c].assign(size_t(macroblocks) * JxrPlaneData::valuesPerMacroblock, 0);
        if (highpass)
            data.highpass[c].assign(size_t(macroblocks) * JxrPlaneData::highpassPerMacroblock, 0);
    }
    data.words.assign(size_t(macroblocks), 0);
    return 0;
}

int32_t JxrDecoder::readIndexTableAndProfile()
{
    JxrImage& image = m_image;
    if (image.headerFlags1 & 0x04) {
        if (m_stream.getBits(16) != 1)
            return image.setError(-1);
        uint64_t entries = uint64_t(image.tileColumns) * image.tileRows;
        if (image.headerFlags1 & 0x40) {
            if (image.bandsPresent > 4)
                return image.setError(-1);
            entries *= image.bandsPresent == 4 ? 4 : 4 - image.bandsPresent;
        }
        uint64_t bytes = entries * 8;
        if (bytes < 1 || bytes > 0x7FFFFFFF)
            return image.setError(-6);
        // Each entry takes at least two bytes: a table longer than the data cannot be real.
        if (entries > uint64_t(m_stream.size()))
            return image.setError(-6);
        image.indexTable.resize(size_t(entries));
        for (uint64_t& entry : image.indexTable)
            entry = m_stream.getVLWEsc();
    }
    image.profile = 111;
    image.level = 255;
    uint64_t subsequent = m_stream.getVLWEsc();
    if (subsequent > 0) {
        uint64_t used = 0;
        for (;;) {
            image.profile = uint8_t(m_stream.getBits(8));
            image.level = uint8_t(m_stream.getBits(8));
            m_stream.getBits(15);
            used += 4;
            bool last = m_stream.getBit();
            if (last || m_stream.readPastEnd())
                break;
        }
        for (; used < subsequent && !m_stream.readPastEnd(); ++used)
            m_stream.getBits(8);
    }
    if (int32_t result = image.checkProfile(true))
        return result;
    if (int32_t result = image.checkLevel(true))
        return result;
    m_stream.rewindReader();
    return 0;
}

int32_t JxrDecoder::decodeTiles()
{
    JxrImage& image = m_image;
    if (image.bandsPresent == BandAll || image.bandsPresent == BandNoFlexbits)
        return image.setError(-5); // FIXME: the HP band needs the first-index code tables.
    if (image.bandsPresent > BandDCOnly)
        return image.setError(-5);
    if ((image.headerFlags1 & 3) != 0)
        return image.setError(-5); // FIXME: the overlap filters.
    if (image.tileRows > 1 || image.tileColumns > 1 || image.indexTable.size() > 1) {
        if (image.indexTable.empty() && image.tileRowSelection >= 0)
            return image.setError(-5);
    }
    bool frequency = image.headerFlags1 & 0x40;
    int32_t selection = image.tileRowSelection;
    uint32_t bandsPerTile = image.bandsPresent == 4 ? 4 : 4 - image.bandsPresent;
    int passes = frequency ? int(bandsPerTile) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t tile = 0;
        for (uint32_t row = 0; row < image.tileRows; ++row) {
            for (uint32_t column = 0; column < image.tileColumns; ++column, ++tile) {
                if (selection >= 0 && uint32_t(selection) != row)
                    continue;
                if (!image.indexTable.empty()) {
                    uint64_t entry = frequency ? uint64_t(tile) * bandsPerTile + pass : tile;
                    if (entry >= image.indexTable.size())
                        return image.setError(-1);
                    m_stream.seekCoded(image.indexTable[entry]);
                }
                if (int32_t result = decodeTile(column, row, frequency ? pass : PassSpatial))
                    return image.setError(result);
            }
        }
    }
    std::vector<int32_t> samples[16];
    std::vector<int32_t> alphaSamples[1];
    if (needsSamplePlanes()) {
        reconstruct(image, m_main, samples);
        if (image.alphaPlane)
            reconstruct(*image.alphaPlane, m_alpha, alphaSamples);
    }
    if (image.error())
        return image.error();
    deliver(samples, image.alphaPlane ? alphaSamples : nullptr);
    return image.error();
}

int32_t JxrDecoder::decodeTile(uint32_t tileColumn, uint32_t tileRow, int pass)
{
    JxrImage& image = m_image;
    m_stream.resetReader();
    uint32_t startCode = m_stream.getBits(24);
    m_stream.getBits(8);
    if (pass > PassDC && startCode != 1)
        return -1;
    m_tileTrim = 0;
    if (pass == PassSpatial && (image.headerFlags2 & 0x10))
        m_tileTrim = uint8_t(m_stream.getBits(4));
    // FIXME: tile quantiser headers (non-uniform image planes).
    if ((image.planeFlags & 0x02) == 0 || (image.bandsPresent != BandDCOnly && (image.planeFlags & 0x08) == 0))
        return -5;
    if (image.alphaPlane && ((image.alphaPlane->planeFlags & 0x02) == 0
        || (image.bandsPresent != BandDCOnly && (image.alphaPlane->planeFlags & 0x08) == 0)))
        return -5;
    uint32_t x0 = image.tileColumnWidths[image.tileColumns + tileColumn];
    uint32_t width = image.tileColumnWidths[tileColumn];
    uint32_t y0 = image.tileRowHeights[image.tileRows + tileRow];
    uint32_t height = image.tileRowHeights[tileRow];
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t mbx = x0 + x, mby = y0 + y;
            if (mbx >= m_mbColumns || mby >= m_mbRows)
                return -5;
            if (int32_t result = decodeMacroblock(image, m_main, m_mainState, tileColumn, mbx, mby, x, y, pass))
                return result;
            if (image.alphaPlane) {
                if (int32_t result = decodeMacroblock(*image.alphaPlane, m_alpha, m_alphaState, tileColumn, mbx, mby, x, y, pass))
                    return result;
            }
            if (x + 1 == width || x % 16 == 0) {
                m_mainState.adaptDC();
                m_alphaState.adaptDC();
            }
        }
    }
    m_stream.alignReader();
    return 0;
}

int32_t JxrDecoder::decodeMacroblock(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t,
    uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y, int pass)
{
    uint32_t mb = mby * m_mbColumns + mbx;
    bool firstOfTile = x == 0 && y == 0;
    if (firstOfTile) {
        if (pass == PassSpatial || pass == PassDC)
            state.resetDC();
        if (pass == PassSpatial || pass == PassLP)
            state.resetLP();
    }
    if (pass == PassSpatial || pass == PassDC) {
        if (int32_t result = decodeDC(plane, data, state, mb))
            return result;
    }
    if (plane.bandsPresent != BandDCOnly && (pass == PassSpatial || pass == PassLP)) {
        // With one quantiser set per band there is no per-macroblock index to read.
        if (plane.numLPQPs > 1 || plane.numHPQPs > 1)
            return -5; // FIXME: several quantiser sets.
        if (int32_t result = decodeLP(plane, data, state, mb))
            return result;
    }
    bool predictNow = pass == PassSpatial || (plane.bandsPresent == BandDCOnly ? pass == PassDC : pass == PassLP);
    if (predictNow)
        predictDCLP(plane, data, mbx, mby, x, y);
    return 0;
}

int32_t JxrDecoder::decodeAbsLevel(JxrAdaptiveVlc& record)
{
    static const int remap[6] = { 2, 3, 4, 6, 10, 14 };
    static const int fixedBits[6] = { 0, 0, 1, 2, 2, 2 };
    int symbol = decodeAdaptive(m_stream, record, JxrVlcKind::AbsLevel);
    if (symbol < 0)
        return -1;
    if (symbol < 6)
        return remap[symbol] + int32_t(m_stream.getBits(fixedBits[symbol]));
    int length = int(m_stream.getBits(4)) + 4;
    if (length == 19) {
        length += int(m_stream.getBits(2));
        if (length == 22)
            length += int(m_stream.getBits(3));
    }
    if (length > 29)
        return -1;
    return 2 + (1 << length) + int32_t(m_stream.getBits(length));
}

int32_t JxrDecoder::decodeDCValue(JxrCodingState& state, int modelBits, int chroma, bool nonZero, int32_t& value)
{
    int32_t high = 0;
    if (nonZero) {
        int32_t level = decodeAbsLevel(state.dcLevel[chroma]);
        if (level < 0)
            return -5;
        high = level - 1;
    }
    int64_t magnitude = (int64_t(high) << modelBits) | m_stream.getBits(modelBits);
    if (magnitude > 0x7FFFFFFF)
        return -5;
    value = int32_t(magnitude);
    if (value != 0 && m_stream.getBit())
        value = -value;
    return 0;
}

int32_t JxrDecoder::decodeDC(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb)
{
    int channels = plane.channels;
    int lumaCount = 0, chromaCount = 0;
    if (isYUV(plane.internalColorFormat)) {
        if (channels != 3)
            return -5;
        int nonZero = readDCYUVFlags(m_stream);
        for (int c = 0; c < 3; ++c) {
            int cls = c == 0 ? 0 : 1;
            int32_t value = 0;
            int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
            if (int32_t result = decodeDCValue(state, bits, cls, nonZero & (1 << c), value))
                return result;
            data.coefficients[c][size_t(mb) * JxrPlaneData::valuesPerMacroblock] = value;
            if (nonZero & (1 << c))
                (c == 0 ? lumaCount : chromaCount)++;
        }
    } else {
        for (int c = 0; c < channels; ++c) {
            bool nonZero = m_stream.getBit();
            int32_t value = 0;
            int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
            if (int32_t result = decodeDCValue(state, bits, 0, nonZero, value))
                return result;
            data.coefficients[c][size_t(mb) * JxrPlaneData::valuesPerMacroblock] = value;
            if (nonZero)
                (c == 0 ? lumaCount : chromaCount)++;
        }
    }
    updateModel(plane.internalColorFormat, plane.channels, state.dcModelBits, state.dcModelState, 0, lumaCount, chromaCount);
    return 0;
}

int32_t JxrDecoder::decodeLP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb)
{
    int channels = plane.channels;
    uint8_t format = plane.internalColorFormat;
    uint32_t pattern = 0;
    if (!isYUV(format)) {
        for (int c = 0; c < channels; ++c)
            pattern |= m_stream.getBit() << c;
    } else {
        int full = format == JxrInternalYUV444 ? 7 : 3;
        int bits = format == JxrInternalYUV444 ? 3 : 2;
        if (state.cbpZeroCounter > 0 && state.cbpFullCounter >= 0) {
            pattern = m_stream.getBits(bits);
        } else {
            if (bits == 3) {
                // FIXME: the three-channel pattern code beyond its zero symbol.
                if (m_stream.getBit())
                    return -5;
                pattern = 0;
            } else {
                pattern = !m_stream.getBit() ? 0 : !m_stream.getBit() ? 1 : !m_stream.getBit() ? 2 : 3;
            }
            if (state.cbpFullCounter < state.cbpZeroCounter)
                pattern = uint32_t(full) - pattern;
        }
        auto clamp = [](int32_t v) { return v < -8 ? -8 : v > 7 ? 7 : v; };
        state.cbpZeroCounter = clamp(state.cbpZeroCounter + (pattern == 0 ? -3 : 1));
        state.cbpFullCounter = clamp(state.cbpFullCounter + (pattern == uint32_t(full) ? -3 : 1));
    }
    if (pattern != 0)
        return -5; // FIXME: run-level blocks need the first-index code tables.

    for (int c = 0; c < channels; ++c) {
        int bits = c == 0 ? state.lpModelBits[0] : state.lpModelBits[1];
        if (bits == 0)
            continue;
        int32_t* lp = &data.coefficients[c][size_t(mb) * JxrPlaneData::valuesPerMacroblock];
        if (!isSubsampledChroma(format, c)) {
            for (int position : lpRefinementOrder)
                lp[position] = getRefinement(m_stream, lp[position], bits);
        }
    }
    if (format == JxrInternalYUV420 || format == JxrInternalYUV422) {
        int bits = state.lpModelBits[1];
        if (bits) {
            const int* order = format == JxrInternalYUV420 ? chroma420RefinementOrder : chroma422RefinementOrder;
            int count = format == JxrInternalYUV420 ? 3 : 7;
            int32_t* u = &data.coefficients[1][size_t(mb) * JxrPlaneData::valuesPerMacroblock];
            int32_t* v = &data.coefficients[2][size_t(mb) * JxrPlaneData::valuesPerMacroblock];
            for (int i = 0; i < count; ++i) {
                u[order[i]] = getRefinement(m_stream, u[order[i]], bits);
                v[order[i]] = getRefinement(m_stream, v[order[i]], bits);
            }
        }
    }
    updateModel(plane.internalColorFormat, plane.channels, state.lpModelBits, state.lpModelState, 1, 0, 0);
    return 0;
}

void JxrDecoder::predictDCLP(JxrImage& plane, JxrPlaneData& data, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    const size_t stride = JxrPlaneData::valuesPerMacroblock;
    size_t mb = size_t(mby) * m_mbColumns + mbx;
    size_t left = mb - 1, top = mb - m_mbColumns, topLeft = mb - m_mbColumns - 1;
    uint8_t format = plane.internalColorFormat;
    JxrPrediction mode = JxrPrediction::None;
    if (x > 0 && y > 0) {
        int32_t l[3] = {}, t[3] = {}, tl[3] = {};
        for (int c = 0; c < plane.channels && c < 3; ++c) {
            l[c] = data.coefficients[c][left * stride];
            t[c] = data.coefficients[c][top * stride];
            tl[c] = data.coefficients[c][topLeft * stride];
        }
        mode = chooseDCPrediction(format, plane.channels, x, y, l, t, tl);
    } else {
        mode = chooseDCPrediction(format, plane.channels, x, y, nullptr, nullptr, nullptr);
    }
    for (int c = 0; c < plane.channels; ++c) {
        int32_t* values = &data.coefficients[c][mb * stride];
        if (mode != JxrPrediction::None) {
            int32_t l = mode == JxrPrediction::Top ? 0 : data.coefficients[c][left * stride];
            int32_t t = mode == JxrPrediction::Left ? 0 : data.coefficients[c][top * stride];
            values[0] += dcPredictor(mode, l, t, isSubsampledChroma(format, c));
        }
        if (plane.bandsPresent == BandDCOnly)
            continue;
        uint32_t lpIndex = data.words[mb] & 0xFF;
        if (mode == JxrPrediction::Left && (data.words[left] & 0xFF) == lpIndex && !isSubsampledChroma(format, c)) {
            const int32_t* from = &data.coefficients[c][left * stride];
            values[4] += from[4];
            values[8] += from[8];
            values[12] += from[12];
        } else if (mode == JxrPrediction::Top && (data.words[top] & 0xFF) == lpIndex && !isSubsampledChroma(format, c)) {
            const int32_t* from = &data.coefficients[c][top * stride];
            values[1] += from[1];
            values[2] += from[2];
            values[3] += from[3];
        } else if (isSubsampledChroma(format, c) && (mode == JxrPrediction::Left || mode == JxrPrediction::Top)) {
            // FIXME: the LP prediction of subsampled chroma; only zero LP bands reach here.
        }
    }
}

void JxrDecoder::reconstructMacroblock(JxrImage& plane, JxrPlaneData& data, int c, uint32_t mbx, uint32_t mby,
    int32_t* out, uint32_t outStride)
{
    uint8_t format = plane.internalColorFormat;
    bool chroma420 = c > 0 && format == JxrInternalYUV420;
    bool chroma422 = c > 0 && format == JxrInternalYUV422;
    uint32_t blocksWide = chroma420 || chroma422 ? 2 : 4;
    uint32_t blocksHigh = chroma420 ? 2 : 4;
    size_t mb = size_t(mby) * m_mbColumns + mbx;
    const int32_t* values = &data.coefficients[c][mb * JxrPlaneData::valuesPerMacroblock];
    int32_t dcStep = plane.quantStep(plane.qpDC[c], c == 0 ? 1 : 0);
    int32_t lpStep = plane.quantStep(plane.qpLP[c][data.words[mb] & 15], c == 0 ? 1 : 0);
    int32_t hpStep = plane.quantStep(plane.qpHP[c][(data.words[mb] >> 8) & 15], 1);
    int lpCount = chroma420 ? 4 : chroma422 ? 8 : 16;
    int32_t lowpass[16];
    lowpass[0] = values[0] * dcStep;
    for (int i = 1; i < lpCount; ++i)
        lowpass[i] = values[i] * lpStep;
    if (chroma420)
        inverseChroma420(lowpass);
    else if (chroma422)
        inverseChroma422(lowpass);
    else
        inverseCoreTransform(lowpass);
    if (plane.scaledArithmetic() && c > 0) {
        for (int i = 0; i < lpCount; ++i)
            lowpass[i] *= 2;
    }
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            uint32_t blockIndex = by * blocksWide + bx;
            int32_t block[16];
            block[0] = lowpass[blockIndex];
            if (data.highpass[c].empty()) {
                std::fill(block + 1, block + 16, 0);
            } else {
                const int32_t* hp = &data.highpass[c][mb * JxrPlaneData::highpassPerMacroblock + blockIndex * 16];
                for (int i = 1; i < 16; ++i)
                    block[i] = hp[i] * hpStep;
            }
            inverseCoreTransform(block);
            int32_t* target = out + size_t(by * 4) * outStride + bx * 4;
            for (int i = 0; i < 16; ++i)
                target[size_t(i / 4) * outStride + uint32_t(i % 4)] = block[i];
        }
    }
}

void JxrDecoder::reconstruct(JxrImage& plane, JxrPlaneData& data, std::vector<int32_t>* samples)
{
    uint8_t format = plane.internalColorFormat;
    for (int c = 0; c < plane.channels; ++c) {
        bool subsampled = c > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
        uint32_t width = subsampled ? 8 : 16, height = c > 0 && format == JxrInternalYUV420 ? 8 : 16;
        uint32_t planeWidth = m_mbColumns * width;
        samples[c].assign(size_t(planeWidth) * m_mbRows * height, 0);
        for (uint32_t mby = 0; mby < m_mbRows; ++mby)
            for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx)
                reconstructMacroblock(plane, data, c, mbx, mby, &samples[c][size_t(mby) * height * planeWidth + mbx * width], planeWidth);
    }
}

bool JxrDecoder::needsSamplePlanes() const
{
    // Chroma upsampling reads the neighbouring macroblocks; everything else is macroblock-local.
    uint8_t internal = m_image.internalColorFormat;
    int32_t color = m_image.outputColorFormat;
    bool direct = color == JxrYUV420 || color == JxrYUV422 || color == JxrYUV444 || color == JxrCMYKDirect;
    return !direct && (internal == JxrInternalYUV420 || internal == JxrInternalYUV422);
}

void JxrDecoder::deliver(std::vector<int32_t>* samples, std::vector<int32_t>* alphaSamples)
{
    JxrImage& image = m_image;
    bool planes = needsSamplePlanes();
    JxrOutputConverter converter(image, planes ? samples : nullptr, planes ? alphaSamples : nullptr, m_mbColumns, m_mbRows);
    uint32_t firstRow = 0, endRow = m_mbRows;
    if (image.tileRowSelection >= 0 && uint32_t(image.tileRowSelection) < image.tileRows) {
        firstRow = image.tileRowHeights[image.tileRows + image.tileRowSelection];
        endRow = firstRow + image.tileRowHeights[image.tileRowSelection];
    }
    int32_t block[16 * 16 * 16];
    int32_t local[17][256];
    const int32_t* channels[17];
    for (int c = 0; c < 17; ++c)
        channels[c] = local[c];
    uint8_t format = image.internalColorFormat;
    for (uint32_t mby = firstRow; mby < endRow && !image.error(); ++mby) {
        for (uint32_t mbx = 0; mbx < m_mbColumns && !image.error(); ++mbx) {
            if (!planes) {
                for (int c = 0; c < image.channels; ++c) {
                    bool subsampled = c > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
                    reconstructMacroblock(image, m_main, c, mbx, mby, local[c], subsampled ? 8 : 16);
                }
                if (image.alphaPlane)
                    reconstructMacroblock(*image.alphaPlane, m_alpha, 0, mbx, mby, local[16], 16);
                converter.setLocalMacroblock(channels, image.alphaPlane ? local[16] : nullptr);
            }
            if (!converter.convert(mbx, mby, block))
                return;
            if (image.outputCallback())
                image.outputCallback()(&image, int32_t(mbx), int32_t(mby), block);
        }
    }
}

int32_t JxrImage::decode(const uint8_t* bytes, size_t length, uint32_t flags)
{
    if (m_error)
        return m_error;
    JxrDecoder decoder(*this, bytes, length);
    int32_t result = decoder.run(flags);
    return result ? result : m_error;
}

} // namespace glimt::jxr
