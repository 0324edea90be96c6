#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>

namespace glimt::jxr {

namespace {

constexpr int kEncodedBandDCOnly = 3;
// Largest total of sample storage an encode may allocate, in bytes.
constexpr uint64_t maxSampleBytes = uint64_t(1) << 31;

int32_t biasFor(const JxrImage& image)
{
    if (image.outputColorFormat == JxrRGBE)
        return 0;
    switch (image.outputFormatByte & 0x0F) {
    case JxrBD8: return 128;
    case JxrBD16: return 32768;
    case JxrBD5: return 16;
    case JxrBD10: return 512;
    case JxrBD565: return 32;
    case JxrBD1White1: case JxrBD16S: case JxrBD16F: case JxrBD32S: case JxrBD32F: case JxrBD1Black1: return 0;
    default:
        std::fprintf(stderr, "XXXX Don't know how to scale bit depth %d?\n", image.outputFormatByte & 0x0F);
        return 0;
    }
}

int32_t quantise(int32_t x, int32_t step)
{
    int64_t magnitude = (std::llabs(int64_t(x)) + step / 2) / step;
    return int32_t(x < 0 ? -magnitude : magnitude);
}

} // namespace

// Encodes a picture delivered macroblock by macroblock into a codestream. The picture is read
// whole into per-channel sample planes, transformed and quantised, then coded tile by tile.
class JxrEncoder {
public:
    explicit JxrEncoder(JxrImage& image)
        : m_image(image)
    {
    }

    int32_t run(JxrContainer* container);

private:
    int32_t prepareHeader();
    int32_t layOutTiles();
    int32_t readPicture();
    void loadMacroblock(uint32_t mbx, uint32_t mby, std::vector<int32_t>& block, int32_t* const* planes, uint32_t stride,
        uint32_t originX, uint32_t originY);
    void convertColours(int32_t* const* planes, size_t count);
    void downsampleChroma();
    int32_t transformMacroblock(int plane, int channel, uint8_t format, const int32_t* samples, uint32_t width);
    void writeImageHeader(JxrStream& out);
    int32_t writePlaneHeader(JxrStream& out, const JxrImage& plane);
    int32_t writeQuantiserSet(JxrStream& out, const JxrImage& plane, const uint8_t* table, int stride, int set, int mode);
    void writeProfile(JxrStream& out);
    int32_t writeTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow);
    int32_t writeMacroblockDC(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void writeAbsLevel(JxrStream& out, JxrAdaptiveVlc& record, uint32_t value);
    int32_t fail(int32_t code) { return m_image.setError(code); }

    JxrImage& m_image;
    uint32_t m_mbColumns { 0 };
    uint32_t m_mbRows { 0 };
    int m_inputChannels { 0 };
    bool m_alpha { false };
    // Samples per channel over the padded picture (chroma planes shrink once downsampled), then
    // quantised DC values per macroblock. Plane 0 is the image, plane 1 the alpha plane.
    std::vector<int32_t> m_samples[17];
    uint32_t m_sampleWidth[17] {};
    std::vector<int32_t> m_dc[2][16];
    JxrCodingState m_state[2];
};

int32_t JxrEncoder::run(JxrContainer* container)
{
    if (int32_t result = prepareHeader())
        return result;
    if (int32_t result = layOutTiles())
        return result;
    if (m_image.bandsPresent != kEncodedBandDCOnly)
        return fail(-5); // FIXME: the LP and HP bands need the first-index code tables.
    if ((m_image.headerFlags1 & 3) != 0)
        return fail(-5); // FIXME: the overlap filters.
    if (m_image.numLPQPs == 0)
        return fail(-5);
    if (int32_t result = readPicture())
        return result;

    JxrStream main;
    writeImageHeader(main);
    if (int32_t result = writePlaneHeader(main, m_image))
        return fail(result);
    if (m_alpha) {
        JxrImage alpha;
        alpha.channels = 1;
        alpha.internalColorFormat = JxrInternalYOnly;
        alpha.outputFormatByte = m_image.outputFormatByte;
        alpha.bandsPresent = m_image.bandsPresent;
        alpha.planeFlags = m_image.planeFlags;
        alpha.qpDC[0] = m_image.qpDC[0];
        alpha.qpLP[0][0] = m_image.qpLP[0][0];
        alpha.qpHP[0][0] = m_image.qpHP[0][0];
        alpha.numLPQPs = alpha.numHPQPs = 1;
        alpha.shiftBits = m_image.shiftBits;
        alpha.lenMantissa = m_image.lenMantissa;
        alpha.expBias = m_image.expBias;
        if (writePlaneHeader(main, alpha))
            return fail(-5);
    }

    bool indexed = m_image.headerFlags1 & 0x04;
    bool frequency = m_image.headerFlags1 & 0x40;
    uint32_t bandsPerTile = frequency ? (m_image.bandsPresentForIndex == 4 ? 4 : 4 - m_image.bandsPresentForIndex) : 1;
    JxrStream tiles;
    JxrStream& tileWriter = indexed ? tiles : main;
    if (!indexed)
        writeProfile(main);
    std::vector<uint64_t> ends;
    for (uint32_t row = 0; row < m_image.tileRows; ++row) {
        for (uint32_t column = 0; column < m_image.tileColumns; ++column) {
            if (int32_t result = writeTile(tileWriter, column, row))
                return fail(result);
            ends.push_back(uint64_t(tileWriter.byteCount()));
            // Only the DC band is written: the other band packets of frequency order are empty.
            for (uint32_t band = 1; band < bandsPerTile; ++band)
                ends.push_back(uint64_t(tileWriter.byteCount()));
        }
    }
    if (indexed) {
        main.putUInt16(1);
        uint64_t start = 0;
        for (uint64_t end : ends) {
            main.putVLWEsc(start);
            start = end;
        }
        writeProfile(main);
        tiles.flushBits();
        main.appendStream(tiles);
    }
    main.flushBits();
    m_image.indexTable.assign(ends.begin(), ends.end());
    if (container && !container->stream().isBorrowed() && main.size() > 0) {
        if (container->stream().write(main.data(), main.size()) != main.size())
            return fail(-6);
    }
    return 0;
}

int32_t JxrEncoder::prepareHeader()
{
    JxrImage& image = m_image;
    if (image.tileColumns == 0)
        image.tileColumns = 1;
    if (image.tileRows == 0)
        image.tileRows = 1;
    if (image.tileColumns > 1 || image.tileRows > 1)
        image.headerFlags1 |= 0x80;
    if (image.topMargin || image.leftMargin)
        image.headerFlags2 |= 0x20;
    uint64_t width = uint64_t(image.widthMinus1) + 1, height = uint64_t(image.heightMinus1) + 1;
    image.paddedWidth = uint32_t((width + image.leftMargin + 15) / 16 * 16);
    image.rightMargin = uint16_t(image.paddedWidth - width - image.leftMargin);
    image.paddedHeight = uint32_t((height + image.topMargin + 15) / 16 * 16);
    image.bottomMargin = uint16_t(image.paddedHeight - height - image.topMargin);
    if (image.bandsPresent == 0 && image.trimFlexbits != 0)
        image.headerFlags2 |= 0x10;
    else
        image.headerFlags2 &= uint8_t(~0x10);
    int32_t color = image.outputColorFormat;
    if ((color == JxrYUV420 || color == JxrYUV422) && ((width & 1) || (image.leftMargin & 1)))
        return fail(-5);
    if (color == JxrYUV420 && ((height & 1) || (image.topMargin & 1) || (image.bottomMargin & 1)))
        return fail(-5);
    uint8_t internal = image.internalColorFormat;
    if (internal == JxrInternalYUV420 || internal == JxrInternalYUV422) {
        if ((image.headerFlags1 & 3) == 2 && image.paddedWidth < 32)
            return fail(-5);
        if (color != internal)
            image.planeFlags |= 1;
    }
    m_mbColumns = image.paddedWidth / 16;
    m_mbRows = image.paddedHeight / 16;
    m_alpha = image.headerFlags2 & 1;
    return 0;
}

int32_t JxrEncoder::layOutTiles()
{
    JxrImage& image = m_image;
    auto copy = [&](uint32_t*& array, uint32_t count, uint32_t grid, uint32_t minimum) -> int32_t {
        auto* owned = static_cast<uint32_t*>(std::calloc(size_t(count) * 2, sizeof(uint32_t)));
        if (!owned)
            return -6;
        if (array && count > 1 && array[0] != 0)
            std::memcpy(owned, array, size_t(count) * sizeof(uint32_t));
        else
            for (uint32_t i = 0; i + 1 < count; ++i)
                owned[i] = grid / count;
        uint64_t start = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            owned[count + i] = uint32_t(start);
            if (owned[i] < minimum)
                return std::free(owned), -5;
            start += owned[i];
        }
        if (start + minimum > grid)
            return std::free(owned), -5;
        owned[count - 1] = uint32_t(grid - start);
        owned[2 * count - 1] = uint32_t(start);
        array = owned;
        return 0;
    };
    bool narrowChroma = (image.headerFlags1 & 3) == 2 && image.hardTiling
        && (image.internalColorFormat == JxrInternalYUV420 || image.internalColorFormat == JxrInternalYUV422);
    if (int32_t result = copy(image.tileColumnWidths, image.tileColumns, m_mbColumns, narrowChroma ? 2 : 1))
        return fail(result);
    image.m_ownsTileArrays = true;
    if (int32_t result = copy(image.tileRowHeights, image.tileRows, m_mbRows, 1)) {
        image.tileRowHeights = nullptr;
        return fail(result);
    }
    bool wide = image.widthMinus1 >= 65536 || image.heightMinus1 >= 65536;
    if (image.headerFlags1 & 0x80) {
        for (uint32_t i = 0; i < image.tileColumns; ++i)
            wide |= image.tileColumnWidths[i] > 255;
        for (uint32_t i = 0; i < image.tileRows; ++i)
            wide |= image.tileRowHeights[i] > 255;
    }
    image.headerFlags2 = uint8_t(wide ? image.headerFlags2 & ~0x80 : image.headerFlags2 | 0x80);
    return 0;
}

void JxrEncoder::loadMacroblock(uint32_t mbx, uint32_t mby, std::vector<int32_t>& block, int32_t* const* planes,
    uint32_t stride, uint32_t originX, uint32_t originY)
{
    JxrImage& image = m_image;
    int total = m_inputChannels;
    int32_t bias = biasFor(image);
    int shift = image.scaledArithmetic() ? 3 : 0;
    bool wideFive = (image.outputFormatByte & 0x0F) == JxrBD565;
    int lastColumn = int(image.leftMargin + image.widthMinus1) - int(mbx * 16); // of the picture, in this macroblock
    int lastRow = int(image.topMargin + image.heightMinus1) - int(mby * 16);
    std::fill(block.begin(), block.end(), 0);
    image.inputCallback()(&image, int32_t(mbx), int32_t(mby), block.data());
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            // Pixels right of and below the picture repeat its last column and row, which the
            // padding (less than a macroblock) always leaves in the same macroblock.
            int sx = std::min(px, lastColumn), sy = std::min(py, lastRow);
            const int32_t* pixel = &block[size_t(sy * 16 + sx) * size_t(total)];
            for (int c = 0; c < total; ++c) {
                // The 5-bit channels of 5:6:5 pixels ride at the 6-bit channel's scale: the
                // decoder halves them again.
                int32_t value = wideFive && (c == 0 || c == 2) ? 2 * pixel[c] : pixel[c];
                planes[c][size_t(originY + uint32_t(py)) * stride + originX + uint32_t(px)] = int32_t(uint32_t(value - bias) << shift);
            }
        }
    }
}

void JxrEncoder::convertColours(int32_t* const* planes, size_t count)
{
    uint8_t internal = m_image.internalColorFormat;
    bool yuv = internal == JxrInternalYUV420 || internal == JxrInternalYUV422 || internal == JxrInternalYUV444;
    if (!yuv || m_image.outputColorFormat != JxrRGB || m_image.channels < 3)
        return;
    for (size_t i = 0; i < count; ++i) {
        int32_t r = planes[0][i], g = planes[1][i], b = planes[2][i];
        int32_t v = b - r;
        int32_t t = r - ((-v) >> 1) - g;
        planes[0][i] = g + (t >> 1);
        planes[1][i] = -t;
        planes[2][i] = v;
    }
}

int32_t JxrEncoder::readPicture()
{
    JxrImage& image = m_image;
    if (!image.inputCallback())
        return fail(-5);
    int channels = image.channels;
    if (channels < 1 || channels > 16)
        return fail(-5);
    int total = channels + (m_alpha ? 1 : 0);
    m_inputChannels = total;
    uint8_t internal = image.internalColorFormat;
    bool subsampled = internal == JxrInternalYUV420 || internal == JxrInternalYUV422;
    for (int c = 0; c < channels; ++c)
        m_dc[0][c].assign(size_t(m_mbColumns) * m_mbRows, 0);
    m_dc[1][0].assign(m_alpha ? size_t(m_mbColumns) * m_mbRows : 0, 0);
    std::vector<int32_t> block(size_t(256) * size_t(total));
    int32_t* planes[17];
    if (!subsampled) {
        // Every macroblock is transformed on its own: no sample planes.
        std::vector<int32_t> local(size_t(256) * size_t(total));
        for (int c = 0; c < total; ++c)
            planes[c] = &local[size_t(c) * 256];
        for (uint32_t mby = 0; mby < m_mbRows; ++mby) {
            for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
                size_t mb = size_t(mby) * m_mbColumns + mbx;
                loadMacroblock(mbx, mby, block, planes, 16, 0, 0);
                convertColours(planes, 256);
                for (int c = 0; c < channels; ++c)
                    m_dc[0][c][mb] = transformMacroblock(0, c, internal, planes[c], 16);
                if (m_alpha)
                    m_dc[1][0][mb] = transformMacroblock(1, 0, JxrInternalYOnly, planes[channels], 16);
            }
        }
        return 0;
    }
    // Chroma downsampling reads across macroblocks: the picture is held whole.
    uint64_t bytes = uint64_t(image.paddedWidth) * image.paddedHeight * sizeof(int32_t) * uint64_t(total);
    if (bytes > maxSampleBytes)
        return fail(-6);
    for (int c = 0; c < total; ++c) {
        m_samples[c].assign(size_t(image.paddedWidth) * image.paddedHeight, 0);
        m_sampleWidth[c] = image.paddedWidth;
        planes[c] = m_samples[c].data();
    }
    for (uint32_t mby = 0; mby < m_mbRows; ++mby)
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx)
            loadMacroblock(mbx, mby, block, planes, image.paddedWidth, mbx * 16, mby * 16);
    convertColours(planes, m_samples[0].size());
    downsampleChroma();
    for (int c = 0; c < total; ++c) {
        bool chroma = c > 0 && c < channels;
        uint32_t width = m_sampleWidth[c];
        uint32_t mbWidth = chroma ? 8 : 16, mbHeight = chroma && internal == JxrInternalYUV420 ? 8 : 16;
        for (uint32_t mby = 0; mby < m_mbRows; ++mby) {
            for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
                const int32_t* origin = &m_samples[c][size_t(mby) * mbHeight * width + mbx * mbWidth];
                size_t mb = size_t(mby) * m_mbColumns + mbx;
                if (c < channels)
                    m_dc[0][c][mb] = transformMacroblock(0, c, internal, origin, width);
                else
                    m_dc[1][0][mb] = transformMacroblock(1, 0, JxrInternalYOnly, origin, width);
            }
        }
    }
    return 0;
}

void JxrEncoder::downsampleChroma()
{
    uint8_t internal = m_image.internalColorFormat;
    if (internal != JxrInternalYUV420 && internal != JxrInternalYUV422)
        return;
    uint32_t width = m_image.paddedWidth, height = m_image.paddedHeight;
    // Taps 1, 4, 6, 4, 1 on the even samples, mirrored at the edges.
    auto filter = [](const std::vector<int32_t>& in, size_t count, auto at) {
        std::vector<int32_t> out(count / 2);
        auto sample = [&](int64_t i) {
            if (i < 0)
                i = -i;
            if (i >= int64_t(count))
                i = 2 * int64_t(count) - 2 - i;
            return in[at(size_t(i))];
        };
        for (size_t k = 0; k < count / 2; ++k) {
            int64_t i = int64_t(2 * k);
            out[k] = int32_t((sample(i - 2) + 4 * sample(i - 1) + 6 * sample(i) + 4 * sample(i + 1) + sample(i + 2) + 8) >> 4);
        }
        return out;
    };
    for (int c = 1; c < 3; ++c) {
        std::vector<int32_t>& plane = m_samples[c];
        std::vector<int32_t> half(size_t(width / 2) * height);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<int32_t> row = filter(plane, width, [&](size_t i) { return size_t(y) * width + i; });
            std::copy(row.begin(), row.end(), half.begin() + long(size_t(y) * (width / 2)));
        }
        m_sampleWidth[c] = width / 2;
        if (internal == JxrInternalYUV420) {
            std::vector<int32_t> quarter(size_t(width / 2) * (height / 2));
            for (uint32_t x = 0; x < width / 2; ++x) {
                std::vector<int32_t> column = filter(half, height, [&](size_t i) { return i * (width / 2) + x; });
                for (uint32_t y = 0; y < height / 2; ++y)
                    quarter[size_t(y) * (width / 2) + x] = column[y];
            }
            half.swap(quarter);
        }
        plane.swap(half);
    }
}

int32_t JxrEncoder::transformMacroblock(int plane, int c, uint8_t format, const int32_t* samples, uint32_t width)
{
    const JxrImage& image = m_image;
    bool chroma420 = plane == 0 && c > 0 && format == JxrInternalYUV420;
    bool chroma422 = plane == 0 && c > 0 && format == JxrInternalYUV422;
    uint32_t blocksWide = chroma420 || chroma422 ? 2 : 4;
    uint32_t blocksHigh = chroma420 ? 2 : 4;
    int channelIndex = plane == 0 ? c : 0;
    int32_t lowpass[16] = {};
    for (uint32_t by = 0; by < blocksHigh; ++by) {
        for (uint32_t bx = 0; bx < blocksWide; ++bx) {
            int32_t block[16];
            for (int i = 0; i < 16; ++i)
                block[i] = samples[size_t(by * 4 + uint32_t(i / 4)) * width + bx * 4 + uint32_t(i % 4)];
            forwardCoreTransform(block);
            lowpass[by * blocksWide + bx] = block[0];
        }
    }
    int count = int(blocksWide * blocksHigh);
    if (image.scaledArithmetic() && channelIndex > 0) {
        for (int i = 0; i < count; ++i)
            lowpass[i] >>= 1;
    }
    if (chroma420)
        forwardChroma420(lowpass);
    else if (chroma422)
        forwardChroma422(lowpass);
    else
        forwardCoreTransform(lowpass);
    return quantise(lowpass[0], image.quantStep(image.qpDC[channelIndex], channelIndex == 0 ? 1 : 0));
}

void JxrEncoder::writeImageHeader(JxrStream& out)
{
    const JxrImage& image = m_image;
    static const char signature[8] = { 'W', 'M', 'P', 'H', 'O', 'T', 'O', 0 };
    for (char c : signature)
        out.putByte(uint8_t(c));
    out.putBits(1, 4);
    out.putBit(image.hardTiling ? 1 : 0);
    out.putBits(1, 3);
    out.putByte(image.headerFlags1);
    out.putByte(image.headerFlags2);
    out.putByte(image.outputFormatByte);
    bool shortHeader = image.headerFlags2 & 0x80;
    out.putBits(image.widthMinus1, shortHeader ? 16 : 32);
    out.putBits(image.heightMinus1, shortHeader ? 16 : 32);
    if (image.headerFlags1 & 0x80) {
        out.putBits(image.tileColumns - 1, 12);
        out.putBits(image.tileRows - 1, 12);
        for (uint32_t i = 0; i + 1 < image.tileColumns; ++i)
            out.putBits(image.tileColumnWidths[i], shortHeader ? 8 : 16);
        for (uint32_t i = 0; i + 1 < image.tileRows; ++i)
            out.putBits(image.tileRowHeights[i], shortHeader ? 8 : 16);
    }
    if (image.headerFlags2 & 0x20) {
        out.putBits(image.topMargin, 6);
        out.putBits(image.leftMargin, 6);
        out.putBits(image.bottomMargin, 6);
        out.putBits(image.rightMargin, 6);
    }
}

int32_t JxrEncoder::writeQuantiserSet(JxrStream& out, const JxrImage& plane, const uint8_t* table, int stride, int set, int mode)
{
    int channels = plane.channels;
    if (channels == 1) {
        if (mode != 0)
            return -5;
        out.putByte(table[set]);
        return 0;
    }
    out.putBits(uint32_t(mode), 2);
    switch (mode) {
    case 0:
        out.putByte(table[set]);
        return 0;
    case 1:
        out.putByte(table[set]);
        out.putByte(table[stride + set]);
        return 0;
    case 2:
        for (int c = 0; c < channels; ++c)
            out.putByte(table[c * stride + set]);
        return 0;
    case 3:
        return 0;
    default:
        return -5;
    }
}

int32_t JxrEncoder::writePlaneHeader(JxrStream& out, const JxrImage& plane)
{
    uint8_t format = plane.internalColorFormat;
    out.putBits(format, 3);
    out.putBit(plane.planeFlags & 1);
    out.putBits(plane.bandsPresent, 4);
    if (format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444)
        out.putBits(0, 8);
    else if (format == JxrInternalNComponent)
        out.putBits(uint32_t(plane.channels - 1) << 4, 8);
    int32_t depth = plane.outputFormatByte & 0x0F;
    if (depth == JxrBD16 || depth == JxrBD16S || depth == JxrBD32S)
        out.putByte(plane.shiftBits);
    if (depth == JxrBD32F) {
        out.putByte(plane.lenMantissa);
        out.putByte(plane.expBias);
    }
    const int* modes = plane.componentModes;
    bool single = plane.channels == 1;
    out.putBit(1);
    if (int32_t result = writeQuantiserSet(out, plane, plane.qpDC, 1, 0, single ? 0 : modes[0]))
        return result;
    if (plane.bandsPresent != kEncodedBandDCOnly) {
        out.putBit(0);
        out.putBit(1);
        for (uint32_t set = 0; set < plane.numLPQPs; ++set)
            if (int32_t result = writeQuantiserSet(out, plane, &plane.qpLP[0][0], 16, int(set), single ? 0 : modes[1]))
                return result;
        if (plane.bandsPresent != 2) {
            out.putBit(0);
            out.putBit(1);
            for (uint32_t set = 0; set < plane.numHPQPs; ++set)
                if (int32_t result = writeQuantiserSet(out, plane, &plane.qpHP[0][0], 16, int(set), single ? 0 : modes[2]))
                    return result;
        }
    }
    out.padToByte();
    return 0;
}

void JxrEncoder::writeProfile(JxrStream& out)
{
    out.putVLWEsc(4);
    out.putByte(m_image.profile);
    out.putByte(m_image.level);
    out.putBits(0, 15);
    out.putBit(1);
    out.endHeader();
}

int32_t JxrEncoder::writeTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow)
{
    const JxrImage& image = m_image;
    const uint8_t start[4] = { 0, 0, 1, 0 };
    for (uint8_t byte : start)
        out.putByte(byte);
    if (image.headerFlags2 & 0x10)
        out.putBits(image.trimFlexbits, 4);
    uint32_t x0 = image.tileColumnWidths[image.tileColumns + tileColumn], width = image.tileColumnWidths[tileColumn];
    uint32_t y0 = image.tileRowHeights[image.tileRows + tileRow], height = image.tileRowHeights[tileRow];
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            if (int32_t result = writeMacroblockDC(out, 0, x0 + x, y0 + y, x, y))
                return result;
            if (m_alpha) {
                if (int32_t result = writeMacroblockDC(out, 1, x0 + x, y0 + y, x, y))
                    return result;
            }
            if (x % 16 == 0 || x + 1 == width) {
                m_state[0].adaptDC();
                m_state[1].adaptDC();
            }
        }
    }
    out.padToByte();
    out.flushBits();
    return 0;
}

void JxrEncoder::writeAbsLevel(JxrStream& out, JxrAdaptiveVlc& record, uint32_t value)
{
    static const uint32_t firsts[6] = { 2, 3, 4, 6, 10, 14 };
    static const int extraBits[6] = { 0, 0, 1, 2, 2, 2 };
    int symbol = 6;
    for (int s = 0; s < 6; ++s) {
        if (value >= firsts[s] && value < firsts[s] + (1u << extraBits[s]))
            symbol = s;
    }
    const JxrVlcTable* table = vlcTable(JxrVlcKind::AbsLevel, record.tableIndex);
    encodeVlc(out, *table, symbol);
    record.discriminant1 += vlcDeltas(JxrVlcKind::AbsLevel, 0)[symbol];
    if (symbol < 6) {
        out.putBits(value - firsts[symbol], extraBits[symbol]);
        return;
    }
    uint32_t rest = value - 2;
    int length = 31;
    while (!(rest >> length))
        --length;
    if (length <= 18) {
        out.putBits(uint32_t(length - 4), 4);
    } else if (length <= 21) {
        out.putBits(15, 4);
        out.putBits(uint32_t(length - 19), 2);
    } else {
        out.putBits(15, 4);
        out.putBits(3, 2);
        out.putBits(uint32_t(length - 22), 3);
    }
    out.putBits(rest - (1u << length), length);
}

int32_t JxrEncoder::writeMacroblockDC(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    if (x == 0 && y == 0)
        state.resetDC();
    size_t mb = size_t(mby) * m_mbColumns + mbx;
    int32_t left[3] = {}, top[3] = {}, topLeft[3] = {};
    for (int c = 0; c < channels && c < 3; ++c) {
        if (x > 0)
            left[c] = m_dc[plane][c][mb - 1];
        if (y > 0)
            top[c] = m_dc[plane][c][mb - m_mbColumns];
        if (x > 0 && y > 0)
            topLeft[c] = m_dc[plane][c][mb - m_mbColumns - 1];
    }
    JxrPrediction mode = chooseDCPrediction(format, channels, x, y, left, top, topLeft);
    int32_t residual[16];
    for (int c = 0; c < channels; ++c) {
        bool subsampled = c > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
        int32_t l = x > 0 ? m_dc[plane][c][mb - 1] : 0;
        int32_t t = y > 0 ? m_dc[plane][c][mb - m_mbColumns] : 0;
        residual[c] = m_dc[plane][c][mb] - dcPredictor(mode, l, t, subsampled);
    }
    bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
    auto high = [&](int c) {
        int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
        return uint32_t(std::llabs(int64_t(residual[c]))) >> bits;
    };
    auto writeValue = [&](int c, int record) {
        int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
        uint32_t magnitude = uint32_t(std::llabs(int64_t(residual[c])));
        if (magnitude >> bits)
            writeAbsLevel(out, state.dcLevel[record], (magnitude >> bits) + 1);
        out.putBits(magnitude & ((1u << bits) - 1), bits);
        if (residual[c] != 0)
            out.putBit(residual[c] < 0 ? 1 : 0);
    };
    int lumaCount = 0, chromaCount = 0;
    if (yuv) {
        if (channels != 3)
            return -5;
        int flags = 0;
        for (int c = 0; c < 3; ++c)
            flags |= high(c) ? 1 << c : 0;
        writeDCYUVFlags(out, flags);
        for (int c = 0; c < 3; ++c)
            writeValue(c, c == 0 ? 0 : 1);
        lumaCount = flags & 1;
        chromaCount = ((flags >> 1) & 1) + ((flags >> 2) & 1);
    } else {
        for (int c = 0; c < channels; ++c) {
            bool nonZero = high(c) != 0;
            out.putBit(nonZero ? 1 : 0);
            writeValue(c, 0);
            if (nonZero)
                (c == 0 ? lumaCount : chromaCount)++;
        }
    }
    updateModel(format, channels, state.dcModelBits, state.dcModelState, 0, lumaCount, chromaCount);
    return 0;
}

int32_t JxrImage::encode(JxrContainer* container)
{
    if (m_error)
        return m_error;
    if (m_encoded || m_ownsTileArrays || !indexTable.empty())
        return setError(-5);
    m_encoded = true;
    JxrEncoder encoder(*this);
    int32_t result = encoder.run(container);
    return result ? result : m_error;
}

} // namespace glimt::jxr
