/*
 * Holds the settings of one JPEG XR image, packs many of them into header flag bytes, and answers
 * questions about tile sizes, quantiser steps and profile or level limits. The setters do nothing
 * once m_error is set, and those that check their argument record -5 for a bad one. Order matters:
 * channel count and bands come before the quantiser setters, tile counts before the tile size
 * arrays. checkProfile and checkLevel then judge the combined state and report only through their
 * result.
 */
#include "codecs/image/jxr/JxrImage.h"

#include <cstdlib>
#include <new>

namespace glimt::jxr {

JxrImage* JxrImage::create()
{
    return new (std::nothrow) JxrImage();
}

// margins[0] == 1 means the caller supplies top, left, bottom and right in margins[1] to [4], and
// the padded size must be a multiple of 16. Otherwise the margins are computed and written back:
// width 100 gets a right margin of 12, making 112. Returns null for an empty size, a bad margin or
// lack of memory.
JxrImage* JxrImage::createForEncoding(uint32_t width, uint32_t height, uint8_t margins[5])
{
    if (width == 0 || height == 0)
        return nullptr;
    if (margins[0] == 1) {
        if ((width + margins[2] + margins[4]) % 16 || (height + margins[1] + margins[3]) % 16)
            return nullptr;
    } else {
        margins[1] = 0;
        margins[2] = 0;
        margins[3] = uint8_t((16 - height % 16) % 16);
        margins[4] = uint8_t((16 - width % 16) % 16);
    }
    JxrImage* image = create();
    if (!image)
        return nullptr;
    image->widthMinus1 = width - 1;
    image->heightMinus1 = height - 1;
    image->topMargin = margins[1];
    image->leftMargin = margins[2];
    image->bottomMargin = margins[3];
    image->rightMargin = margins[4];
    image->paddedWidth = width + margins[2] + margins[4];
    image->paddedHeight = height + margins[1] + margins[3];
    image->planeFlags = uint8_t((image->planeFlags & ~0x1E) | 0x2A);
    image->numLPQPs = image->numHPQPs = 1;
    return image;
}

void JxrImage::destroy(JxrImage* image)
{
    delete image;
}

JxrImage::~JxrImage()
{
    if (alphaPlane) {
        // The alpha plane shares the tile arrays of the main record, which frees them.
        alphaPlane->tileRowHeights = alphaPlane->tileColumnWidths = nullptr;
        delete alphaPlane;
    }
    // Arrays owned by the image are released with free, so they must come from malloc or calloc.
    if (isMainPlane && m_ownsTileArrays) {
        std::free(tileRowHeights);
        std::free(tileColumnWidths);
    }
}

// count is used only for formats outside 0 to 4; the others fix their own channel count.
void JxrImage::setInternalColorFormat(int32_t format, int32_t count)
{
    if (m_error)
        return;
    switch (format) {
    case 0: internalColorFormat = 0; channels = 1; return;
    case 1: case 2: case 3: internalColorFormat = uint8_t(format); channels = 3; return;
    case 4: internalColorFormat = 4; channels = 4; return;
    default: internalColorFormat = uint8_t(format); channels = uint8_t(count); return;
    }
}

void JxrImage::setOutputColorFormat(int32_t format)
{
    if (m_error)
        return;
    if (format < 0 || format > 8) {
        setError(-5);
        return;
    }
    outputColorFormat = format;
    if (format != 0)
        outputFormatByte = uint8_t(outputFormatByte | (format << 4));
}

// Depth takes the low four bits and colour format the high four; checkProfile and checkLevel split
// the byte the same way.
void JxrImage::setOutputBitDepth(int32_t depth)
{
    if (m_error)
        return;
    outputFormatByte = uint8_t((outputFormatByte & 0xF0) | (depth & 0x0F));
}

// Call this before the quantiser setters, which fold bandsPresent into bit 0 of planeFlags.
void JxrImage::setBandsPresent(int32_t bands)
{
    if (m_error)
        return;
    bandsPresent = bandsPresentForIndex = uint8_t(bands);
}

void JxrImage::setFrequencyMode(int32_t flag)
{
    if (m_error)
        return;
    if (flag != 0 && flag != 1) {
        setError(-5);
        return;
    }
    headerFlags1 = uint8_t((headerFlags1 & ~0x40) | (flag << 6));
    // Tile counts above 1 raise this bit too, so switching frequency mode off leaves it alone.
    if (flag)
        headerFlags1 |= 0x04;
}

void JxrImage::setAlphaPlane(int32_t flag)
{
    if (m_error)
        return;
    if (flag != 0 && flag != 1) {
        setError(-5);
        return;
    }
    headerFlags2 = uint8_t((headerFlags2 & ~0x01) | flag);
}

void JxrImage::setProfile(int32_t value)
{
    if (m_error)
        return;
    if (value < 0 || value > 255) {
        setError(-5);
        return;
    }
    profile = uint8_t(value);
}

void JxrImage::setLevel(int32_t value)
{
    if (m_error)
        return;
    if (value < 0 || value > 255) {
        setError(-5);
        return;
    }
    level = uint8_t(value);
}

void JxrImage::setLongWordFlag(int32_t flag)
{
    if (m_error)
        return;
    if (flag != 0 && flag != 1) {
        setError(-5);
        return;
    }
    headerFlags2 = uint8_t((headerFlags2 & ~0x40) | (flag << 6));
}

void JxrImage::setTileColumnCount(int32_t count)
{
    if (m_error)
        return;
    if (count < 1 || count > 4096) {
        setError(-5);
        return;
    }
    tileColumns = uint32_t(count);
    if (count > 1)
        headerFlags1 |= 0x84;
}

void JxrImage::setTileRowCount(int32_t count)
{
    if (m_error)
        return;
    if (count < 1 || count > 4096) {
        setError(-5);
        return;
    }
    tileRows = uint32_t(count);
    if (count > 1)
        headerFlags1 |= 0x84;
}

// Fills 2 * count elements: the sizes, then their start positions. The last tile takes the
// remainder, so 10 split in 3 gives sizes 3, 3, 4 and starts 0, 3, 6.
void JxrImage::fillEvenSizes(uint32_t* array, uint32_t count, uint32_t total)
{
    if (count == 0)
        return;
    uint32_t each = total / count;
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        array[i] = i + 1 < count ? each : total - start;
        array[count + i] = start;
        start += array[i];
    }
}

// Keeps the pointer without copying, so the array must outlive its use here. A first element of 0
// asks for an even split in units of 16 pixels, which needs the tile count to be set already.
// Otherwise the caller supplies both the widths and the starts behind them.
void JxrImage::setTileColumnWidths(uint32_t* array)
{
    if (m_error)
        return;
    if (!array) {
        setError(-5);
        return;
    }
    tileColumnWidths = array;
    if (array[0] == 0)
        fillEvenSizes(array, tileColumns, paddedWidth / 16);
}

// Follows the same rules as setTileColumnWidths, with tileRows and paddedHeight.
void JxrImage::setTileRowHeights(uint32_t* array)
{
    if (m_error)
        return;
    if (!array) {
        setError(-5);
        return;
    }
    tileRowHeights = array;
    if (array[0] == 0)
        fillEvenSizes(array, tileRows, paddedHeight / 16);
}

void JxrImage::setTrimFlexbits(int32_t trim)
{
    if (m_error)
        return;
    if (trim < 0 || trim > 15) {
        setError(-5);
        return;
    }
    trimFlexbits = uint8_t(trim);
}

void JxrImage::setOverlapMode(int32_t mode)
{
    if (m_error)
        return;
    if (mode < 0 || mode > 3) {
        setError(-5);
        return;
    }
    // The mode occupies the low two bits, where tileRowsDecodeAlone and checkProfile read it.
    headerFlags1 = uint8_t((headerFlags1 & ~0x03) | mode);
}

void JxrImage::setHardTiling(int32_t flag)
{
    if (m_error)
        return;
    hardTiling = flag ? 1 : 0;
}

// Gives all 16 channel slots one quantiser for DC, LP and HP. Per-tile quantisers are dropped, so
// the later of this call and setTileQuantisers wins. Bit 0 of planeFlags stays clear only if both
// qp and bandsPresent are 0.
void JxrImage::setUniformQP(uint8_t qp)
{
    if (m_error)
        return;
    componentModes[0] = componentModes[1] = componentModes[2] = 0;
    for (int c = 0; c < 16; ++c)
        qpDC[c] = qpLP[c][0] = qpHP[c][0] = qp;
    planeFlags = uint8_t((planeFlags & 0xC0) | 0x2A | ((qp != 0 || bandsPresent != 0) ? 1 : 0));
    numLPQPs = numHPQPs = 1;
    tileQuantisers.clear();
}

// qps must hold one value per channel, up to 16, so the internal colour format has to be set
// first.
void JxrImage::setChannelQPs(const uint8_t* qps)
{
    if (m_error)
        return;
    bool anyNonZero = bandsPresent != 0;
    for (int c = 0; c < channels && c < 16; ++c) {
        qpDC[c] = qpLP[c][0] = qpHP[c][0] = qps[c];
        anyNonZero |= qps[c] != 0;
    }
    int mode = channels == 1 ? 0 : 2;
    componentModes[0] = componentModes[1] = componentModes[2] = mode;
    planeFlags = uint8_t((planeFlags & 0xC0) | 0x2A | (anyNonZero ? 1 : 0));
    numLPQPs = numHPQPs = 1;
    tileQuantisers.clear();
}

void JxrImage::setLossless()
{
    if (m_error)
        return;
    const uint8_t zeros[16] = {};
    setChannelQPs(zeros);
    // Set after setChannelQPs, which would overwrite it: three channels use mode 1 here instead of
    // 2. The zero quantisers give a step of 1 in quantStep.
    int mode = channels == 1 ? 0 : channels == 3 ? 1 : 2;
    componentModes[0] = componentModes[1] = componentModes[2] = mode;
}

void JxrImage::setTileQuantisers(std::vector<JxrTileQuantiserSets> tiles)
{
    if (m_error)
        return;
    bool anyNonZero = bandsPresent != 0;
    // The scan has to finish before the vector is moved away below.
    for (const JxrTileQuantiserSets& tile : tiles) {
        anyNonZero |= tile.dc != 0;
        for (uint8_t qp : tile.lp)
            anyNonZero |= qp != 0;
        for (uint8_t qp : tile.hp)
            anyNonZero |= qp != 0;
    }
    componentModes[0] = componentModes[1] = componentModes[2] = 0;
    planeFlags = uint8_t((planeFlags & 0xC0) | 0x2A | (anyNonZero ? 1 : 0));
    tileQuantisers = std::move(tiles);
}

void JxrImage::setPixelFormatIndex(int32_t index)
{
    if (!m_error)
        pixelFormatIndex = index;
}

void JxrImage::setTileRowSelection(int32_t row)
{
    if (!m_error)
        tileRowSelection = row;
}

void JxrImage::setEncoderThreadCount(int32_t count)
{
    if (m_error)
        return;
    if (count < 1) {
        setError(-5);
        return;
    }
    encoderThreads = count;
}

void JxrImage::setInputCallback(InputCallback fn)
{
    if (!m_error)
        m_inputCallback = fn;
}

void JxrImage::setOutputCallback(OutputCallback fn)
{
    if (!m_error)
        m_outputCallback = fn;
}

void JxrImage::setUserData(void* data)
{
    if (!m_error)
        m_userData = data;
}

void JxrImage::setContainerInfo(int32_t index, int32_t w, int32_t h, bool separate,
    uint8_t imageBands, uint8_t alphaBands, bool skipCheck)
{
    if (m_error)
        return;
    // The index is checked before it selects a table row, from which the expected format, depth,
    // channels and alpha are copied.
    if (index < 0 || index >= JxrPixelFormatCount) {
        setError(-5);
        return;
    }
    const JxrPixelFormatInfo& info = JxrPixelFormatTable[index];
    pixelFormatIndex = index;
    expectedWidth = w;
    expectedHeight = h;
    separateAlpha = separate ? 1 : 0;
    imageBandPresence = imageBands;
    alphaBandPresence = alphaBands;
    skipFormatCheck = skipCheck ? 1 : 0;
    expectedColorFormat = info.colorFormat;
    expectedBitDepth = info.bitDepth;
    expectedChannelCount = info.channelCount;
    expectedAlpha = info.hasAlpha ? 1 : 0;
}

// Widths count units of 16 pixels. The index tileColumns is also valid and gives the distance from
// the last tile's start to the image edge: with starts 0, 3, 6 and a grid of 10, index 3 gives 4.
// Without an array that index gives the whole grid.
uint32_t JxrImage::tileColumnWidth(uint32_t index) const
{
    if (m_error)
        return 0;
    uint32_t grid = paddedWidth / 16;
    if (index < tileColumns)
        return tileColumnWidths ? tileColumnWidths[index] : 0;
    if (index == tileColumns) {
        if (index == 0 || !tileColumnWidths)
            return grid;
        uint32_t start = tileColumnWidths[tileColumns + index - 1];
        // The comparison keeps the unsigned difference from wrapping when the last start lies
        // beyond the grid.
        return grid > start ? grid - start : 0;
    }
    return 0;
}

bool JxrImage::tileRowsDecodeAlone() const
{
    if (m_error)
        return false;
    // Overlap filtering reaches across tile edges unless hard tiling is on, so such rows depend on
    // their neighbours.
    if ((headerFlags1 & 3) && !hardTiling)
        return false;
    bool direct = outputColorFormat == JxrYUV420 || outputColorFormat == JxrYUV422 || outputColorFormat == JxrYUV444
        || outputColorFormat == JxrCMYKDirect;
    // Internal 4:2:0 qualifies only if the output is itself YUV or direct CMYK; with RGB output
    // the answer is false.
    return internalColorFormat != JxrInternalYUV420 || direct;
}

// Mirrors tileColumnWidth, including the extra index tileRows.
uint32_t JxrImage::tileRowHeight(uint32_t index) const
{
    if (m_error)
        return 0;
    uint32_t grid = paddedHeight / 16;
    if (index < tileRows)
        return tileRowHeights ? tileRowHeights[index] : 0;
    if (index == tileRows) {
        if (index == 0 || !tileRowHeights)
            return grid;
        uint32_t start = tileRowHeights[tileRows + index - 1];
        return grid > start ? grid - start : 0;
    }
    return 0;
}

int32_t JxrImage::quantStep(int32_t qp, int32_t lumaShift) const
{
    if (qp == 0)
        return 1;
    if (scaledArithmetic()) {
        // Below 16 the step is qp itself; above, each further 16 doubles it. With lumaShift 0, qp
        // 35 gives (16 + 3) << 1 = 38.
        int32_t mantissa = qp < 16 ? qp : 16 + (qp % 16);
        int32_t shift = lumaShift + (qp < 16 ? 0 : qp / 16 - 1);
        return mantissa << shift;
    }
    // The unscaled ranges join without a jump: 31 and 32 both give 8, 47 and 48 both give 16, and
    // 64 gives 16 << 1 = 32. lumaShift plays no part here.
    if (qp < 32)
        return (qp + 3) >> 2;
    if (qp < 48)
        return ((qp % 16) + 17) >> 1;
    return (16 + (qp % 16)) << (qp / 16 - 3);
}

int32_t JxrImage::checkProfile(bool lenient) const
{
    int32_t value = profile;
    // Lenient mode rounds up to the next known profile, so 50 is judged as 55, and 112 or more
    // fails. Strict mode accepts only the exact values of the switch.
    if (lenient) {
        if (value < 45)
            value = 44;
        else if (value < 56)
            value = 55;
        else if (value < 67)
            value = 66;
        else if (value < 112)
            value = 111;
        else
            return -5;
    }
    int32_t overlap = headerFlags1 & 3;
    bool longWord = headerFlags2 & 0x40;
    bool alpha = headerFlags2 & 1;
    int32_t depth = outputFormatByte & 0x0F;
    int32_t color = outputFormatByte >> 4;
    bool oneOrThree = channels == 1 || channels == 3;
    switch (value) {
    case 44:
        if (overlap == 2 || longWord || !oneOrThree || alpha)
            return -5;
        if (depth == JxrBD16 || depth == JxrBD16S || depth == JxrBD16F || depth == JxrBD32S || depth == JxrBD32F)
            return -5;
        return color == JxrYOnly || color == JxrRGB ? 0 : -5;
    // Unlike 44, this profile allows 16-bit integer depths, overlap mode 2 and the long word flag.
    case 55:
        if (!oneOrThree || alpha || depth == JxrBD16F || depth == JxrBD32S || depth == JxrBD32F)
            return -5;
        return color == JxrYOnly || color == JxrRGB ? 0 : -5;
    case 66:
        return color == JxrYUV420 || color == JxrYUV422 || color == JxrYUV444 || color == JxrCMYKDirect ? -5 : 0;
    case 111:
        return 0;
    default:
        return -5;
    }
}

int32_t JxrImage::checkLevel(bool lenient) const
{
    static const int32_t steps[] = { 4, 8, 16, 32, 64, 128, 255 };
    int32_t value = level;
    // Rounds down, the opposite of checkProfile: level 100 is judged by the limits of 64. Below 4
    // there is nothing to round to.
    if (lenient) {
        if (value < 4)
            return -5;
        int32_t chosen = 4;
        for (int32_t step : steps) {
            if (value >= step)
                chosen = step;
        }
        value = chosen;
    }
    uint64_t maxTileWidth = 0, maxTileHeight = 0;
    // Without an array the maximum stays 0, so the tile size limit cannot fail.
    for (uint32_t i = 0; i < tileColumns && tileColumnWidths; ++i)
        maxTileWidth = tileColumnWidths[i] > maxTileWidth ? tileColumnWidths[i] : maxTileWidth;
    for (uint32_t i = 0; i < tileRows && tileRowHeights; ++i)
        maxTileHeight = tileRowHeights[i] > maxTileHeight ? tileRowHeights[i] : maxTileHeight;
    // Widened to 64 bits because 65536 x 65536 pixels would already wrap in 32.
    uint64_t w = paddedWidth, h = paddedHeight;
    uint64_t samples = w * h * (channels + ((headerFlags2 & 1) ? 1 : 0));
    uint64_t bytes = 0;
    switch (outputFormatByte & 0x0F) {
    case JxrBD8: bytes = samples; break;
    case JxrBD16: case JxrBD16S: case JxrBD16F: bytes = samples * 2; break;
    case JxrBD32S: case JxrBD32F: bytes = samples * 4; break;
    // One bit per pixel, with rows padded to bytes and height to a multiple of 8: 32 x 16 takes 16
    // * 4 = 64 bytes.
    case JxrBD1White1: case JxrBD1Black1: bytes = ((h + 7) / 8) * 8 * ((w + 7) / 8); break;
    case JxrBD5: case JxrBD565: bytes = w * h * 2; break;
    // RGB packs its three 10-bit samples into 4 bytes per pixel; other formats spend 2 bytes per
    // sample.
    case JxrBD10: bytes = (outputFormatByte >> 4) == JxrRGB ? w * h * 4 : samples * 2; break;
    default: return -5;
    }
    struct Limit { int32_t level; uint64_t tiles, size, tile, bytes; };
    // The limits are inclusive, and tiles applies to rows and columns separately. At level 4, 1024
    // x 1024 with three 8-bit channels needs 3145728 bytes and fits, while four channels need
    // 4194304 and miss by one byte.
    static const Limit limits[] = {
        { 4, 16, 1024, 1024, 4194303 },
        { 8, 32, 2048, 2048, 16777215 },
        { 16, 64, 4096, 4096, 67108863 },
        { 32, 128, 8192, 4095, (uint64_t(1) << 28) - 1 },
        { 64, 256, 16384, 4095, (uint64_t(1) << 30) - 1 },
        { 128, 1024, 65536, 4095, (uint64_t(1) << 32) - 1 },
        { 255, 4096, UINT64_MAX, UINT64_MAX, UINT64_MAX },
    };
    for (const Limit& limit : limits) {
        if (limit.level != value)
            continue;
        if (tileRows > limit.tiles || tileColumns > limit.tiles)
            return -5;
        if (w > limit.size || h > limit.size || maxTileWidth > limit.tile || maxTileHeight > limit.tile)
            return -5;
        return bytes > limit.bytes ? -5 : 0;
    }
    // Reached in strict mode when the level is not one of the listed steps.
    return -5;
}

} // namespace glimt::jxr
