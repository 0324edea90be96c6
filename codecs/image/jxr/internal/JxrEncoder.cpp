#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrCoding.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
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
    default: return 0; // signed, float and bilevel samples; prepareHeader refuses the rest
    }
}

bool isBitDepth(int32_t depth)
{
    switch (depth) {
    case JxrBD1White1: case JxrBD8: case JxrBD16: case JxrBD16S: case JxrBD16F: case JxrBD32S: case JxrBD32F:
    case JxrBD5: case JxrBD10: case JxrBD565: case JxrBD1Black1:
        return true;
    default:
        return false;
    }
}

// Leaves the elements of a resized vector unset: for the picture's samples and HP values, which
// are written whole before they are read, so that hundreds of megabytes are not cleared first.
template<typename T>
struct UnsetAllocator : std::allocator<T> {
    template<typename U>
    struct rebind {
        using other = UnsetAllocator<U>;
    };
    UnsetAllocator() = default;
    template<typename U>
    UnsetAllocator(const UnsetAllocator<U>&) noexcept
    {
    }
    template<typename U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template<typename U, typename... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

using SampleVector = std::vector<int32_t, UnsetAllocator<int32_t>>;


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
    void transformChannel(int plane, int channel, uint8_t format, SampleVector& samples, uint32_t width);
    void loadMacroblock(uint32_t mbx, uint32_t mby, std::vector<int32_t>& block, int32_t* const* planes, uint32_t stride,
        uint32_t originX, uint32_t originY);
    void convertColours(int32_t* const* planes, size_t count);
    void downsampleChroma();
    void writeImageHeader(JxrStream& out);
    int32_t writePlaneHeader(JxrStream& out, const JxrImage& plane);
    int32_t writeQuantiserSet(JxrStream& out, const JxrImage& plane, const uint8_t* table, int stride, int set, int mode);
    void writeProfile(JxrStream& out);
    int32_t writeTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow, int pass);
    JxrPrediction predictionOf(int plane, size_t mb, uint32_t x, uint32_t y) const;
    int32_t writeMacroblockDC(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void writeMacroblockLP(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y);
    void writeMacroblockHP(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y, bool flexbits);
    void highpassOf(int plane, int channel, uint32_t mbx, uint32_t mby, int32_t* values) const;
    void writeBlockPatterns(JxrStream& out, int plane, const uint32_t* coded);
    void writeBlockFlexbits(JxrStream& out, const int32_t* levels, const int32_t* fine, int bits);
    void writeMacroblockFlexbits(JxrStream& out, int plane, size_t mb);
    void writeRunLevels(JxrStream& out, JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level, int start,
        const JxrRunLevel* pairs, int count);
    void writeRun(JxrStream& out, int run, int maxRun);
    void writeAbsLevel(JxrStream& out, JxrAdaptiveVlc& record, uint32_t value);
    const JxrImage& planeRecord(int plane) const { return plane == 0 ? m_image : m_alphaRecord; }
    int32_t fail(int32_t code) { return m_image.setError(code); }

    JxrImage& m_image;
    uint32_t m_mbColumns { 0 };
    uint32_t m_mbRows { 0 };
    int m_inputChannels { 0 };
    bool m_alpha { false };
    // Samples per channel over the padded picture (chroma planes shrink once downsampled), then
    // the quantised coefficients per macroblock: 16 DC/LP values, and 16 blocks of 16 HP values
    // (blocks in raster order, 2 wide for subsampled chroma). Plane 0 is the image, plane 1 the
    // alpha plane.
    SampleVector m_samples[17];
    uint32_t m_sampleWidth[17] {};
    std::vector<int32_t> m_coefficients[2][16];
    // What the HP band codes, kept for the flexbits packets of frequency order: per macroblock
    // and channel the levels and the flexbits of every coefficient (spatial order keeps the
    // current macroblock's only), and per macroblock the model bits of luma and chroma.
    std::vector<int32_t> m_levels[2][16];
    std::vector<int32_t> m_fine[2][16];
    bool m_keepLevels { false };
    size_t levelsAt(size_t mb) const { return m_keepLevels ? mb * 256 : 0; }
    std::vector<uint8_t> m_flexbitsModel[2];
    // The actual HP block pattern per macroblock and channel, for the neighbours' prediction.
    std::vector<uint16_t> m_patterns[2];
    JxrCodingState m_state[2];
    JxrImage m_alphaRecord;
};

int32_t JxrEncoder::run(JxrContainer* container)
{
    if (int32_t result = prepareHeader())
        return result;
    if (int32_t result = layOutTiles())
        return result;
    if (m_image.bandsPresent > kEncodedBandDCOnly)
        return fail(-5);
    if (m_image.numLPQPs == 0)
        return fail(-5);
    if (m_alpha) {
        JxrImage& alpha = m_alphaRecord;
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
        alpha.headerFlags1 = m_image.headerFlags1;
        alpha.hardTiling = m_image.hardTiling;
        alpha.paddedWidth = m_image.paddedWidth;
        alpha.paddedHeight = m_image.paddedHeight;
        alpha.tileColumns = m_image.tileColumns;
        alpha.tileRows = m_image.tileRows;
        alpha.tileColumnWidths = m_image.tileColumnWidths;
        alpha.tileRowHeights = m_image.tileRowHeights;
    }
    if (int32_t result = readPicture())
        return result;

    JxrStream main;
    writeImageHeader(main);
    if (int32_t result = writePlaneHeader(main, m_image))
        return fail(result);
    if (m_alpha && writePlaneHeader(main, m_alphaRecord))
        return fail(-5);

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
            for (uint32_t band = 0; band < bandsPerTile; ++band) {
                if (int32_t result = writeTile(tileWriter, column, row, frequency ? int(band) : -1))
                    return fail(result);
                ends.push_back(uint64_t(tileWriter.byteCount()));
            }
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
    if (!isBitDepth(image.outputFormatByte & 0x0F))
        return fail(-5);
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
    if (lastColumn >= 15 && lastRow >= 15 && !wideFive) {
        // A macroblock inside the picture: every channel straight across.
        for (int c = 0; c < total; ++c) {
            for (int py = 0; py < 16; ++py) {
                int32_t* row = planes[c] + size_t(originY + uint32_t(py)) * stride + originX;
                const int32_t* pixel = &block[size_t(py * 16) * size_t(total) + size_t(c)];
                for (int px = 0; px < 16; ++px)
                    row[px] = int32_t(uint32_t(pixel[px * total] - bias) << shift);
            }
        }
        return;
    }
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
    // The overlap filter and chroma downsampling read across macroblocks: the picture is held
    // whole, and so are its coefficients.
    uint64_t macroblocks = uint64_t(m_mbColumns) * m_mbRows;
    bool highpass = image.bandsPresent < 2;
    uint64_t perMacroblock = 256 + 16 + (highpass ? 3 * 256 : 0);
    uint64_t bytes = macroblocks * perMacroblock * sizeof(int32_t) * uint64_t(total);
    if (bytes > maxSampleBytes)
        return fail(-6);
    std::vector<int32_t> block(size_t(256) * size_t(total));
    int32_t* planes[17];
    for (int c = 0; c < total; ++c) {
        m_samples[c].resize(size_t(image.paddedWidth) * image.paddedHeight);
        m_sampleWidth[c] = image.paddedWidth;
        planes[c] = m_samples[c].data();
    }
    for (uint32_t mby = 0; mby < m_mbRows; ++mby)
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx)
            loadMacroblock(mbx, mby, block, planes, image.paddedWidth, mbx * 16, mby * 16);
    convertColours(planes, m_samples[0].size());
    downsampleChroma();
    for (int plane = 0; plane < (m_alpha ? 2 : 1); ++plane) {
        m_patterns[plane].assign(highpass ? size_t(macroblocks) * 16 : 0, 0);
        m_flexbitsModel[plane].assign(highpass ? size_t(macroblocks) * 2 : 0, 0);
    }
    for (int c = 0; c < total; ++c) {
        if (c < channels)
            transformChannel(0, c, internal, m_samples[c], m_sampleWidth[c]);
        else
            transformChannel(1, 0, JxrInternalYOnly, m_samples[c], m_sampleWidth[c]);
        // The filtered samples stay: the HP values of a macroblock are transformed from them
        // again when it is written, rather than held for the whole picture.
        if (!highpass)
            SampleVector().swap(m_samples[c]);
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
    auto filter = [](const SampleVector& in, size_t count, auto at) {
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
        SampleVector& plane = m_samples[c];
        SampleVector half(size_t(width / 2) * height);
        for (uint32_t y = 0; y < height; ++y) {
            std::vector<int32_t> row = filter(plane, width, [&](size_t i) { return size_t(y) * width + i; });
            std::copy(row.begin(), row.end(), half.begin() + long(size_t(y) * (width / 2)));
        }
        m_sampleWidth[c] = width / 2;
        if (internal == JxrInternalYUV420) {
            SampleVector quarter(size_t(width / 2) * (height / 2));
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

void JxrEncoder::transformChannel(int plane, int c, uint8_t format, SampleVector& samples, uint32_t width)
{
    const JxrImage& image = planeRecord(plane);
    bool chroma420 = c > 0 && format == JxrInternalYUV420;
    bool chroma422 = c > 0 && format == JxrInternalYUV422;
    uint32_t blocksWide = chroma420 || chroma422 ? 2 : 4;
    uint32_t blocksHigh = chroma420 ? 2 : 4;
    uint32_t blocks = blocksWide * blocksHigh;
    uint32_t mbWidth = blocksWide * 4, mbHeight = blocksHigh * 4;
    int overlap = m_image.headerFlags1 & 3;
    size_t macroblocks = size_t(m_mbColumns) * m_mbRows;
    bool highpass = m_image.bandsPresent < 2;
    if (overlap)
        overlapImagePlane(JxrOverlapDirection::Forward, image, samples.data(), width, mbWidth, mbHeight, false);
    uint32_t gridWidth = m_mbColumns * blocksWide;
    std::vector<int32_t> grid(size_t(gridWidth) * m_mbRows * blocksHigh);
    std::vector<int32_t>& coefficients = m_coefficients[plane][c];
    coefficients.assign(macroblocks * 16, 0);
    // The levels are kept whole only for frequency order, whose flexbits packets come after the
    // HP packets.
    m_keepLevels = m_image.headerFlags1 & 0x40;
    size_t kept = highpass ? (m_keepLevels ? macroblocks * 256 : 256) : 0;
    m_levels[plane][c].assign(kept, 0);
    m_fine[plane][c].assign(kept, 0);
    for (uint32_t mby = 0; mby < m_mbRows; ++mby) {
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
            for (uint32_t b = 0; b < blocks; ++b) {
                uint32_t bx = b % blocksWide, by = b / blocksWide;
                int32_t values[16];
                const int32_t* origin = &samples[size_t(mby * mbHeight + by * 4) * width + mbx * mbWidth + bx * 4];
                for (int i = 0; i < 16; ++i)
                    values[i] = origin[size_t(i / 4) * width + uint32_t(i % 4)];
                forwardCoreTransform(values);
                grid[size_t(mby * blocksHigh + by) * gridWidth + mbx * blocksWide + bx] = values[0];
            }
        }
    }
    if (overlap & 2)
        overlapImagePlane(JxrOverlapDirection::Forward, image, grid.data(), gridWidth, blocksWide, blocksHigh, blocks != 16);
    JxrQuantiser dcQuantiser(image.quantStep(image.qpDC[c], c == 0 ? 1 : 0));
    JxrQuantiser lpQuantiser(image.quantStep(image.qpLP[c][0], c == 0 ? 1 : 0));
    for (uint32_t mby = 0; mby < m_mbRows; ++mby) {
        for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
            int32_t lowpass[16] = {};
            for (uint32_t b = 0; b < blocks; ++b)
                lowpass[b] = grid[size_t(mby * blocksHigh + b / blocksWide) * gridWidth + mbx * blocksWide + b % blocksWide];
            if (image.scaledArithmetic() && plane == 0 && c > 0) {
                for (uint32_t i = 0; i < blocks; ++i)
                    lowpass[i] >>= 1;
            }
            if (chroma420)
                forwardChroma420(lowpass);
            else if (chroma422)
                forwardChroma422(lowpass);
            else
                forwardCoreTransform(lowpass);
            int32_t* out = &coefficients[(size_t(mby) * m_mbColumns + mbx) * 16];
            out[0] = dcQuantiser(lowpass[0]);
            for (uint32_t i = 1; m_image.bandsPresent != kEncodedBandDCOnly && i < blocks; ++i)
                out[i] = lpQuantiser(lowpass[i]);
        }
    }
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

int32_t JxrEncoder::writeTile(JxrStream& out, uint32_t tileColumn, uint32_t tileRow, int pass)
{
    const JxrImage& image = m_image;
    const uint8_t start[4] = { 0, 0, 1, 0 };
    for (uint8_t byte : start)
        out.putByte(byte);
    bool spatial = pass < 0;
    if ((spatial || pass == 3) && (image.headerFlags2 & 0x10))
        out.putBits(image.trimFlexbits, 4);
    bool lowpass = image.bandsPresent != kEncodedBandDCOnly;
    bool highpass = image.bandsPresent < 2;
    bool inlineFlexbits = spatial && image.bandsPresent == 0;
    uint32_t x0 = image.tileColumnWidths[image.tileColumns + tileColumn], width = image.tileColumnWidths[tileColumn];
    uint32_t y0 = image.tileRowHeights[image.tileRows + tileRow], height = image.tileRowHeights[tileRow];
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (int plane = 0; plane < (m_alpha ? 2 : 1); ++plane) {
                JxrCodingState& state = m_state[plane];
                uint32_t mbx = x0 + x, mby = y0 + y;
                if (spatial || pass == 0) {
                    if (int32_t result = writeMacroblockDC(out, plane, mbx, mby, x, y))
                        return result;
                }
                if (lowpass && (spatial || pass == 1)) {
                    if (x == 0 && y == 0)
                        state.resetLP();
                    if (x % 16 == 0)
                        state.lpScan.resetTotals();
                    writeMacroblockLP(out, plane, mbx, mby, x, y);
                }
                if (highpass && (spatial || pass == 2)) {
                    if (x == 0 && y == 0)
                        state.resetHP();
                    if (x % 16 == 0) {
                        state.hpHorizontal.resetTotals();
                        state.hpVertical.resetTotals();
                    }
                    writeMacroblockHP(out, plane, mbx, mby, x, y, inlineFlexbits);
                }
                if (pass == 3)
                    writeMacroblockFlexbits(out, plane, size_t(mby) * m_mbColumns + mbx);
            }
            if (x % 16 == 0 || x + 1 == width) {
                for (int plane = 0; plane < 2; ++plane) {
                    if (spatial || pass == 0)
                        m_state[plane].adaptDC();
                    if (spatial || pass == 1)
                        m_state[plane].adaptLP();
                    if (spatial || pass == 2) {
                        uint8_t format = plane == 0 ? image.internalColorFormat : uint8_t(JxrInternalYOnly);
                        bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
                        m_state[plane].adaptHP(yuv);
                    }
                }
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
    JxrPrediction mode = predictionOf(plane, mb, x, y);
    auto dcOf = [&](int c, size_t at) { return m_coefficients[plane][c][at * 16]; };
    int32_t residual[16];
    for (int c = 0; c < channels; ++c) {
        bool subsampled = c > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
        int32_t l = x > 0 ? dcOf(c, mb - 1) : 0;
        int32_t t = y > 0 ? dcOf(c, mb - m_mbColumns) : 0;
        residual[c] = dcOf(c, mb) - dcPredictor(mode, l, t, subsampled);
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

JxrPrediction JxrEncoder::predictionOf(int plane, size_t mb, uint32_t x, uint32_t y) const
{
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    int32_t left[3] = {}, top[3] = {}, topLeft[3] = {};
    for (int c = 0; c < channels && c < 3; ++c) {
        const std::vector<int32_t>& values = m_coefficients[plane][c];
        if (x > 0)
            left[c] = values[(mb - 1) * 16];
        if (y > 0)
            top[c] = values[(mb - m_mbColumns) * 16];
        if (x > 0 && y > 0)
            topLeft[c] = values[(mb - m_mbColumns - 1) * 16];
    }
    return chooseDCPrediction(format, channels, x, y, left, top, topLeft);
}

namespace {


// Splits a value into the level the run-level code carries and the low bits sent raw.
void splitValue(int32_t value, int bits, int32_t& level, uint32_t& low)
{
    uint32_t magnitude = uint32_t(std::llabs(int64_t(value)));
    level = int32_t(magnitude >> bits);
    if (value < 0)
        level = -level;
    low = bits ? magnitude & ((1u << bits) - 1) : 0;
}

void writeRefinement(JxrStream& out, int32_t level, uint32_t low, int bits, bool negative)
{
    out.putBits(low, bits);
    if (level == 0 && low != 0)
        out.putBit(negative ? 1 : 0);
}

void writeValue012(JxrStream& out, uint32_t value)
{
    if (value == 0)
        out.putBit(1);
    else
        out.putBits(value == 1 ? 1 : 0, 2);
}

void writeQuadrantRefinement(JxrStream& out, uint32_t mask)
{
    int count = __builtin_popcount(mask & 15);
    if (count == 1) {
        out.putBits(uint32_t(__builtin_ctz(mask)), 2);
    } else if (count == 3) {
        out.putBits(uint32_t(__builtin_ctz(~mask & 15)), 2);
    } else if (count == 2) {
        static const uint8_t pairs[6] = { 3, 5, 6, 9, 10, 12 };
        int i = 0;
        while (pairs[i] != mask)
            ++i;
        if (i < 2)
            out.putBits(uint32_t(i), 2);
        else
            out.putBits(uint32_t(4 + i - 2), 3);
    }
}

} // namespace

void JxrEncoder::writeRun(JxrStream& out, int run, int maxRun)
{
    if (maxRun <= 1)
        return;
    if (maxRun <= 4) {
        for (int i = 1; i < run; ++i)
            out.putBit(0);
        if (run < maxRun)
            out.putBit(1);
        return;
    }
    static const struct { uint8_t code; uint8_t length; } prefixes[5] = { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 0, 4 }, { 1, 4 } };
    int prefix = 4;
    while (prefix > 0 && run < runCode(maxRun, prefix).base)
        --prefix;
    out.putBits(prefixes[prefix].code, prefixes[prefix].length);
    out.putBits(uint32_t(run - runCode(maxRun, prefix).base), runCode(maxRun, prefix).bits);
}

void JxrEncoder::writeRunLevels(JxrStream& out, JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level,
    int start, const JxrRunLevel* pairs, int count)
{
    auto nextKind = [&](int i) { return i + 1 >= count ? 0 : pairs[i + 1].position == pairs[i].position + 1 ? 1 : 2; };
    int next = nextKind(0);
    bool zeroRun = pairs[0].position == start;
    uint32_t magnitude = uint32_t(std::llabs(int64_t(pairs[0].level)));
    int symbol = (zeroRun ? 1 : 0) | (magnitude > 1 ? 2 : 0) | (next << 2);
    encodeAdaptive(out, first, JxrVlcKind::FirstIndex, symbol);
    int context = zeroRun && next == 1;
    out.putBit(pairs[0].level < 0 ? 1 : 0);
    if (magnitude > 1)
        writeAbsLevel(out, level[context], magnitude);
    if (!zeroRun)
        writeRun(out, pairs[0].position - start, 15 - start);
    for (int i = 1; i < count; ++i) {
        int position = pairs[i].position, previous = pairs[i - 1].position;
        if (next == 2)
            writeRun(out, position - previous - 1, 15 - (previous + 1));
        next = nextKind(i);
        magnitude = uint32_t(std::llabs(int64_t(pairs[i].level)));
        symbol = (magnitude > 1 ? 1 : 0) | (next << 1);
        if (position == 14) {
            static const struct { uint8_t code; uint8_t length; } fixed[4] = { { 0, 1 }, { 6, 3 }, { 2, 2 }, { 7, 3 } };
            out.putBits(fixed[symbol].code, fixed[symbol].length);
        } else if (position == 15) {
            out.putBit(uint32_t(symbol & 1));
        } else {
            encodeAdaptive(out, index[context], JxrVlcKind::Index, symbol);
        }
        context = context && next == 1;
        out.putBit(pairs[i].level < 0 ? 1 : 0);
        if (magnitude > 1)
            writeAbsLevel(out, level[context], magnitude);
    }
}

void JxrEncoder::writeMacroblockLP(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    size_t mb = size_t(mby) * m_mbColumns + mbx;
    JxrPrediction mode = predictionOf(plane, mb, x, y);
    bool subsampled = format == JxrInternalYUV420 || format == JxrInternalYUV422;
    bool yuv = subsampled || format == JxrInternalYUV444;
    // The residuals after the LP prediction (every macroblock uses LP quantiser set 0).
    int32_t residual[16][16];
    for (int c = 0; c < channels; ++c) {
        const int32_t* values = &m_coefficients[plane][c][mb * 16];
        std::copy(values, values + 16, residual[c]);
        const int32_t* left = x > 0 ? values - 16 : nullptr;
        const int32_t* top = y > 0 ? values - size_t(m_mbColumns) * 16 : nullptr;
        int32_t* r = residual[c];
        if (!(subsampled && c > 0)) {
            if (mode == JxrPrediction::Left)
                r[4] -= left[4], r[8] -= left[8], r[12] -= left[12];
            else if (mode == JxrPrediction::Top)
                r[1] -= top[1], r[2] -= top[2], r[3] -= top[3];
        } else if (format == JxrInternalYUV420) {
            if (mode == JxrPrediction::Left)
                r[2] -= left[2];
            else if (mode == JxrPrediction::Top)
                r[1] -= top[1];
        } else {
            if (mode == JxrPrediction::Left) {
                r[4] -= left[4], r[2] -= left[2], r[6] -= left[6];
            } else if (mode == JxrPrediction::Top) {
                r[4] -= top[4];
                r[1] -= top[5];
                r[5] -= values[1];
            }
        }
    }
    int32_t levels[16][16] = {};
    uint32_t lows[16][16] = {};
    for (int c = 0; c < channels; ++c) {
        int bits = state.lpModelBits[c == 0 ? 0 : 1];
        for (int i = 1; i < 16; ++i)
            splitValue(residual[c][i], bits, levels[c][i], lows[c][i]);
    }
    uint32_t pattern = 0;
    for (int c = 0; c < channels; ++c) {
        bool any = false;
        for (int i = 1; i < 16; ++i)
            any |= levels[c][i] != 0;
        if (any)
            pattern |= subsampled && c > 0 ? 2u : 1u << c;
    }
    if (!yuv) {
        for (int c = 0; c < channels; ++c)
            out.putBit((pattern >> c) & 1);
    } else {
        uint32_t full = format == JxrInternalYUV444 ? 7 : 3;
        int bits = format == JxrInternalYUV444 ? 3 : 2;
        if (state.cbpZeroCounter > 0 && state.cbpFullCounter >= 0) {
            out.putBits(pattern, bits);
        } else {
            uint32_t value = state.cbpFullCounter < state.cbpZeroCounter ? full - pattern : pattern;
            if (bits == 2) {
                static const struct { uint8_t code; uint8_t length; } codes[4] = { { 0, 1 }, { 2, 2 }, { 6, 3 }, { 7, 3 } };
                out.putBits(codes[value].code, codes[value].length);
            } else if (value == 0) {
                out.putBit(0);
            } else if (value == 1) {
                out.putBits(4, 3);
            } else {
                out.putBits(8 | value, 4);
            }
        }
        auto clamp = [](int32_t v) { return v < -8 ? -8 : v > 7 ? 7 : v; };
        state.cbpZeroCounter = clamp(state.cbpZeroCounter + (pattern == 0 ? -3 : 1));
        state.cbpFullCounter = clamp(state.cbpFullCounter + (pattern == full ? -3 : 1));
    }
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    for (int c = 0; c < channels; ++c) {
        if (subsampled && c > 0)
            break;
        int cls = c == 0 ? 0 : 1;
        if (pattern & (1u << c)) {
            int count = 0;
            for (int position = 1; position <= 15; ++position) {
                int coefficient = state.lpScan.order[position - 1];
                if (levels[c][coefficient] == 0)
                    continue;
                pairs[count++] = { position, levels[c][coefficient] };
                state.lpScan.place(position);
            }
            writeRunLevels(out, state.lpFirstIndex[cls], state.lpIndex[cls], state.lpLevel, 1, pairs, count);
            counts[cls] += count;
        }
        int bits = state.lpModelBits[cls];
        for (int i = 0; bits && i < 15; ++i) {
            int k = refinementOrder[i];
            writeRefinement(out, levels[c][k], lows[c][k], bits, residual[c][k] < 0);
        }
    }
    if (subsampled && channels >= 3) {
        bool is420 = format == JxrInternalYUV420;
        int valuesPerChannel = is420 ? 3 : 7;
        const uint8_t* interleave = is420 ? chroma420Order : chroma422Interleave;
        const uint8_t* order = is420 ? chroma420Order : chroma422Order;
        if (pattern & 2) {
            int start = is420 ? 10 : 2;
            int count = 0;
            for (int j = 0; j < 2 * valuesPerChannel; ++j) {
                int32_t level = levels[(j & 1) ? 2 : 1][interleave[j >> 1]];
                if (level)
                    pairs[count++] = { start + j, level };
            }
            writeRunLevels(out, state.lpFirstIndex[1], state.lpIndex[1], state.lpLevel, start, pairs, count);
            counts[1] += count;
        }
        int bits = state.lpModelBits[1];
        for (int i = 0; bits && i < valuesPerChannel; ++i) {
            for (int c = 1; c <= 2; ++c)
                writeRefinement(out, levels[c][order[i]], lows[c][order[i]], bits, residual[c][order[i]] < 0);
        }
    }
    updateModel(format, channels, state.lpModelBits, state.lpModelState, 1, counts[0], counts[1]);
}

void JxrEncoder::writeBlockPatterns(JxrStream& out, int plane, const uint32_t* coded)
{
    JxrCodingState& state = m_state[plane];
    int channels = plane == 0 ? m_image.channels : 1;
    uint8_t format = plane == 0 ? m_image.internalColorFormat : uint8_t(JxrInternalYOnly);
    bool yuv = format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
    int groups = format == JxrInternalYUVK || format == JxrInternalNComponent ? channels : 1;
    static const uint8_t upper[4] = { 0, 1, 4, 5 };
    auto chromaIn = [&](int c, uint32_t q) -> uint32_t {
        if (format == JxrInternalYUV444)
            return (coded[c] >> (4 * q)) & 15;
        if (format == JxrInternalYUV422)
            return ((coded[c] >> upper[q]) & 1) | (((coded[c] >> (upper[q] + 2)) & 1) << 1);
        return (coded[c] >> q) & 1;
    };
    for (int group = 0; group < groups; ++group) {
        uint32_t quadrants = 0;
        for (uint32_t q = 0; q < 4; ++q) {
            bool active = (coded[group] >> (4 * q)) & 15;
            if (yuv)
                active = active || chromaIn(1, q) || chromaIn(2, q);
            quadrants |= active ? 1u << q : 0;
        }
        encodeAdaptive(out, state.cbpQuadrants, JxrVlcKind::NumBlockCBP, __builtin_popcount(quadrants));
        writeQuadrantRefinement(out, quadrants);
        for (uint32_t q = 0; q < 4; ++q) {
            if (!(quadrants & (1u << q)))
                continue;
            uint32_t mask = (coded[group] >> (4 * q)) & 15;
            int code = 0;
            while (quadrantMasks[code] != mask)
                ++code;
            int cls = code == 0 ? 0 : code == 1 ? 5 : code < 4 ? 2 : code < 8 ? 1 : code < 12 ? 3 : 4;
            uint32_t chroma = yuv ? (chromaIn(1, q) ? 1u : 0u) | (chromaIn(2, q) ? 2u : 0u) : 0;
            int symbol = !chroma ? cls - 1 : cls < 3 ? cls + 5 : 8;
            encodeAdaptive(out, state.cbpBlocks, yuv ? JxrVlcKind::QuadrantPatternYUV : JxrVlcKind::QuadrantPattern, symbol);
            if (chroma)
                writeValue012(out, chroma - 1);
            if (symbol == 8)
                writeValue012(out, uint32_t(cls - 3));
            out.putBits(uint32_t(code - quadrantCodeOffset[cls]), quadrantCodeBits[cls]);
            for (int c = 1; c <= 2; ++c) {
                if (!(chroma & uint32_t(c)))
                    continue;
                uint32_t bits = chromaIn(c, q);
                if (format == JxrInternalYUV444) {
                    static const struct { uint8_t code; uint8_t length; } counts[4] = { { 1, 1 }, { 1, 2 }, { 0, 3 }, { 1, 3 } };
                    int count = __builtin_popcount(bits);
                    out.putBits(counts[count - 1].code, counts[count - 1].length);
                    writeQuadrantRefinement(out, bits);
                } else if (format == JxrInternalYUV422) {
                    writeValue012(out, bits - 1);
                }
            }
        }
    }
}

void JxrEncoder::writeBlockFlexbits(JxrStream& out, const int32_t* levels, const int32_t* fine, int bits)
{
    if (bits <= 0)
        return;
    for (int k : refinementOrder)
        writeRefinement(out, levels[k], uint32_t(std::abs(fine[k])), bits, fine[k] < 0);
}

void JxrEncoder::highpassOf(int plane, int c, uint32_t mbx, uint32_t mby, int32_t* values) const
{
    const JxrImage& image = planeRecord(plane);
    int index = plane == 0 ? c : m_image.channels;
    int blocks = blocksPerMacroblock(image.internalColorFormat, c);
    uint32_t blocksWide = blocks == 16 ? 4 : 2, blocksHigh = uint32_t(blocks) / blocksWide;
    uint32_t width = m_sampleWidth[index];
    const int32_t* samples = m_samples[index].data();
    JxrQuantiser quantise(image.quantStep(image.qpHP[c][0], 1));
    for (int b = 0; b < blocks; ++b) {
        uint32_t bx = uint32_t(b) % blocksWide, by = uint32_t(b) / blocksWide;
        int32_t block[16];
        const int32_t* origin = samples + size_t(mby * blocksHigh * 4 + by * 4) * width + mbx * blocksWide * 4 + bx * 4;
        for (int i = 0; i < 16; ++i)
            block[i] = origin[size_t(i / 4) * width + uint32_t(i % 4)];
        forwardCoreTransform(block);
        int32_t* out = values + b * 16;
        out[0] = 0;
        for (int i = 1; i < 16; ++i)
            out[i] = quantise(block[i]);
    }
}

void JxrEncoder::writeMacroblockHP(JxrStream& out, int plane, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y,
    bool flexbits)
{
    JxrCodingState& state = m_state[plane];
    const JxrImage& image = planeRecord(plane);
    int channels = image.channels;
    uint8_t format = image.internalColorFormat;
    size_t mb = size_t(mby) * m_mbColumns + mbx;
    const int32_t* lowpass[3];
    for (int c = 0; c < 3; ++c)
        lowpass[c] = &m_coefficients[plane][c < channels ? c : 0][mb * 16];
    uint32_t direction = chooseHPDirection(format, lowpass);
    int trim = m_image.trimFlexbits;
    bool fineCoded = m_image.bandsPresent == 0;
    m_flexbitsModel[plane][mb * 2] = uint8_t(state.hpModelBits[0]);
    m_flexbitsModel[plane][mb * 2 + 1] = uint8_t(state.hpModelBits[1]);
    // Levels and flexbits of every block, predicted from the neighbouring block as the decoder
    // will have rebuilt it (trimmed or dropped flexbits change it).
    uint32_t actual[16] = {}, coded[16] = {};
    for (int c = 0; c < channels; ++c) {
        int blocks = blocksPerMacroblock(format, c);
        int wide = blocks == 16 ? 4 : 2;
        int modelBits = state.hpModelBits[c == 0 ? 0 : 1];
        int fineBits = fineCoded ? modelBits - trim : 0;
        int32_t values[256];
        highpassOf(plane, c, mbx, mby, values);
        int32_t* levels = &m_levels[plane][c][levelsAt(mb)];
        int32_t* fine = &m_fine[plane][c][levelsAt(mb)];
        int32_t rebuilt[256] = {};
        for (int b = 0; b < blocks; ++b) {
            for (int k = 1; k < 16; ++k) {
                int32_t predicted = 0;
                bool fromLeft = direction == 0 && b % wide != 0 && (k == 4 || k == 8 || k == 12);
                bool fromAbove = direction == 1 && b >= wide && (k == 1 || k == 2 || k == 3);
                if (fromLeft)
                    predicted = rebuilt[(b - 1) * 16 + k];
                else if (fromAbove)
                    predicted = rebuilt[(b - wide) * 16 + k];
                int32_t r = values[b * 16 + k] - predicted;
                int32_t level = 0;
                uint32_t low = 0;
                splitValue(r, modelBits, level, low);
                uint32_t kept = fineBits > 0 ? (low >> trim) : 0;
                levels[b * 16 + k] = level;
                fine[b * 16 + k] = r < 0 ? -int32_t(kept) : int32_t(kept);
                int64_t magnitude = (int64_t(std::llabs(int64_t(level))) << modelBits) + (int64_t(kept) << trim);
                rebuilt[b * 16 + k] = int32_t((r < 0 ? -magnitude : magnitude)) + predicted;
            }
        }
        for (int i = 0; i < blocks; ++i) {
            int b = blocks == 16 ? highpassBlockOrder[i] : i;
            bool any = false;
            for (int k = 1; k < 16; ++k)
                any |= levels[b * 16 + k] != 0;
            actual[c] |= any ? 1u << i : 0;
        }
        int cls = c == 0 ? 0 : 1;
        uint32_t neighbour = 1;
        if (x > 0)
            neighbour = m_patterns[plane][(mb - 1) * 16 + size_t(c)] >> (blocks == 16 ? 5 : 1);
        else if (y > 0)
            neighbour = m_patterns[plane][(mb - m_mbColumns) * 16 + size_t(c)] >> (blocks == 16 ? 10 : blocks == 8 ? 6 : 2);
        coded[c] = unpredictBlockPattern(actual[c], state.cbpState[cls], blocks, neighbour);
        m_patterns[plane][mb * 16 + size_t(c)] = uint16_t(actual[c]);
        state.updateBlockPatternModel(cls, __builtin_popcount(actual[c]) * (16 / blocks));
    }
    writeBlockPatterns(out, plane, coded);
    JxrScan& scan = direction == 1 ? state.hpVertical : state.hpHorizontal;
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    for (int c = 0; c < channels; ++c) {
        int cls = c == 0 ? 0 : 1;
        int blocks = blocksPerMacroblock(format, c);
        int modelBits = state.hpModelBits[cls];
        for (int i = 0; i < blocks; ++i) {
            int b = blocks == 16 ? highpassBlockOrder[i] : i;
            const int32_t* levels = &m_levels[plane][c][levelsAt(mb) + size_t(b) * 16];
            if (actual[c] & (1u << i)) {
                int count = 0;
                for (int position = 1; position <= 15; ++position) {
                    int coefficient = scan.order[position - 1];
                    if (levels[coefficient] == 0)
                        continue;
                    pairs[count++] = { position, levels[coefficient] };
                    scan.place(position);
                }
                writeRunLevels(out, state.hpFirstIndex[cls], state.hpIndex[cls], state.hpLevel, 1, pairs, count);
                counts[cls] += count;
            }
            if (flexbits)
                writeBlockFlexbits(out, levels, &m_fine[plane][c][levelsAt(mb) + size_t(b) * 16], modelBits - trim);
        }
    }
    updateModel(format, channels, state.hpModelBits, state.hpModelState, 2, counts[0], counts[1]);
}

void JxrEncoder::writeMacroblockFlexbits(JxrStream& out, int plane, size_t mb)
{
    const JxrImage& image = planeRecord(plane);
    for (int c = 0; c < image.channels; ++c) {
        int blocks = blocksPerMacroblock(image.internalColorFormat, c);
        int modelBits = m_flexbitsModel[plane][mb * 2 + (c == 0 ? 0 : 1)];
        for (int i = 0; i < blocks; ++i) {
            size_t b = size_t(blocks == 16 ? highpassBlockOrder[i] : i);
            writeBlockFlexbits(out, &m_levels[plane][c][levelsAt(mb) + b * 16], &m_fine[plane][c][levelsAt(mb) + b * 16],
                modelBits - m_image.trimFlexbits);
        }
    }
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
