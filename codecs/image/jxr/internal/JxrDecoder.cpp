/*
 * Decodes a JPEG XR stream held in memory: it parses the headers, reads each tile's entropy-coded
 * bands into coefficients, and turns those into dequantised, inverse-transformed values. Control
 * runs from JxrImage::decode to run, then decodeTiles, decodeTile and decodeMacroblock, which fill
 * the coefficient storage of the main plane and, when present, the alpha plane. The readers share
 * m_in, which decodeTile points at the stream of the band being read. A per-macroblock word
 * carries quantiser indices, HP direction and model bits from one band's decoding to later steps.
 * Within a macroblock the order is DC, LP, their prediction, HP, flexbits and HP prediction,
 * because each step uses results of the ones before it.
 */
#include "codecs/image/jxr/internal/JxrDecoder.h"

#include "codecs/image/jxr/internal/JxrOutput.h"
#include "codecs/image/jxr/internal/JxrOverlap.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace glimt::jxr {

namespace {

// The values of bandsPresent: a larger number means fewer bands. Code relies on this order, so
// that `bandsPresent < BandNoHighpass` means HP coefficients exist, and 4 - bandsPresent gives the
// band packets of a tile (4 for all bands, 1 for DC only).
constexpr int BandAll = 0;
constexpr int BandNoFlexbits = 1;
constexpr int BandNoHighpass = 2;
constexpr int BandDCOnly = 3;

// Passes of the tile decoding: spatial order decodes every band of a macroblock at once.
constexpr int PassSpatial = -1;
// From 0 to 3 the pass number is also the place of the band's packet among a tile's index table
// entries, so these values cannot be renumbered freely.
constexpr int PassDC = 0;
constexpr int PassLP = 1;
constexpr int PassHP = 2;
constexpr int PassFlexbits = 3;
// A tile whose flexbits packet is left out: only the HP prediction runs.
constexpr int PassPredictOnly = 4;


// Largest total of coefficient storage a decode may allocate, in bytes.
constexpr uint64_t maxCoefficientBytes = uint64_t(1) << 31;

// These formats code Y, U and V jointly: one DC flag code, one LP pattern code and one
// block-pattern symbol per quadrant cover all three channels. The other formats signal each
// channel by itself.
bool isYUV(uint8_t format)
{
    return format == JxrInternalYUV420 || format == JxrInternalYUV422 || format == JxrInternalYUV444;
}

bool isSubsampledChroma(uint8_t format, int channel)
{
    return channel > 0 && (format == JxrInternalYUV420 || format == JxrInternalYUV422);
}

// Appends `bits` low bits to a magnitude and keeps the sign: with 2 bits and a field of 1, a value
// of 3 becomes 13 and -3 becomes -13. A zero value has no sign yet, so a sign bit follows, but
// only when the field is non-zero; reading it in other cases would put the reader out of step.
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

// Runs the stages in stream order, each leaving the reader where the next begins. The flags can
// stop it after the image header or after the plane headers, before any coefficient storage is
// allocated.
int32_t JxrDecoder::run(uint32_t flags)
{
    if (int32_t result = readImageHeader())
        return result;
    if (flags & JxrImage::DecodeHeaderOnly)
        return 0;
    if (int32_t result = readPlaneHeader(m_image, false))
        return result;
    // The alpha plane has its own plane header but no image header, so geometry, flags and tile
    // layout are copied from the main image before readPlaneHeader needs them. The tile arrays are
    // shared by pointer; m_ownsTileArrays is set on the main image alone here.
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
    if (flags & JxrImage::DecodePlaneHeaders)
        return 0;
    if (int32_t result = allocatePlane(m_image, false))
        return result;
    // An error found on the alpha plane is also recorded on the main image, which is the one the
    // caller looks at.
    if (m_image.alphaPlane) {
        if (int32_t result = allocatePlane(*m_image.alphaPlane, true))
            return m_image.setError(result);
    }
    if (int32_t result = readIndexTableAndProfile())
        return result;
    return decodeTiles();
}

// Parses the image header, compares it with the format and size the caller expects, and derives
// the tile grid in macroblocks. It sets m_mbColumns and m_mbRows, on which allocatePlane and
// decodeTiles depend.
int32_t JxrDecoder::readImageHeader()
{
    static const uint8_t signature[8] = { 'W', 'M', 'P', 'H', 'O', 'T', 'O', 0 };
    for (uint8_t expected : signature) {
        if (m_in->getBits(8) != expected)
            return -2;
    }
    JxrImage& image = m_image;
    // The result is dropped, but the bits must still be consumed to keep the following fields
    // aligned.
    m_in->getBits(4);
    image.hardTiling = int32_t(m_in->getBit());
    m_in->getBits(3);
    image.headerFlags1 = uint8_t(m_in->getBits(8));
    image.headerFlags2 = uint8_t(m_in->getBits(8));
    image.outputFormatByte = uint8_t(m_in->getBits(8));
    // The high four bits are the colour format and the low four the bit depth: 0x71 gives format 7
    // and depth 1.
    image.outputColorFormat = image.outputFormatByte >> 4;

    int32_t depth = image.outputFormatByte & 0x0F;
    // skipFormatCheck waives the colour format comparison only; the bit depth, alpha and size
    // checks below still apply.
    if (!image.skipFormatCheck && image.outputColorFormat != image.expectedColorFormat)
        return image.setError(-5);
    if ((depth == JxrBD1Black1 ? 0 : depth) != image.expectedBitDepth)
        return image.setError(-5);
    uint8_t alphaFlag = image.headerFlags2 & 1;
    // With separateAlpha the stream must carry no alpha plane of its own; otherwise its alpha flag
    // has to equal the expected one.
    if (image.separateAlpha ? alphaFlag != 0 : alphaFlag != image.expectedAlpha)
        return image.setError(-5);

    // The short form halves the field widths: 16 instead of 32 bits for the image size and,
    // further down, 8 instead of 16 for tile sizes.
    bool shortHeader = image.headerFlags2 & 0x80;
    int sizeBits = shortHeader ? 16 : 32;
    image.widthMinus1 = m_in->getBits(sizeBits);
    image.heightMinus1 = m_in->getBits(sizeBits);
    // The sum is made in 64 bits: a coded 0xFFFFFFFF stands for 4294967296 and must not wrap to 0
    // and match an expected size of 0.
    if (uint64_t(image.widthMinus1) + 1 != uint64_t(uint32_t(image.expectedWidth))
        || uint64_t(image.heightMinus1) + 1 != uint64_t(uint32_t(image.expectedHeight)))
        return image.setError(-5);
    // An image that already holds tile arrays is refused, so the pointers assigned below do not
    // replace earlier ones.
    if (image.tileColumnWidths || image.tileRowHeights)
        return image.setError(-5);

    // Without the tiling flag the image is one tile. The 12-bit counts are stored less one, giving
    // 1 to 4096 columns or rows.
    uint32_t columns = 1, rows = 1;
    if (image.headerFlags1 & 0x80) {
        columns = m_in->getBits(12) + 1;
        rows = m_in->getBits(12) + 1;
    }
    // Each array has two halves: `count` tile sizes, then `count` start positions, both in
    // macroblocks. For 3 columns the widths are at 0 to 2 and the starts at 3 to 5.
    auto* columnArray = static_cast<uint32_t*>(std::calloc(size_t(columns) * 2, sizeof(uint32_t)));
    auto* rowArray = static_cast<uint32_t*>(std::calloc(size_t(rows) * 2, sizeof(uint32_t)));
    if (!columnArray || !rowArray) {
        std::free(columnArray);
        std::free(rowArray);
        return image.setError(-6);
    }
    // From here the image holds the arrays and the ownership flag is set, so the error returns
    // below need no free of their own.
    image.tileColumnWidths = columnArray;
    image.tileRowHeights = rowArray;
    image.m_ownsTileArrays = true;
    image.tileColumns = columns;
    image.tileRows = rows;
    int tileSizeBits = shortHeader ? 8 : 16;
    // The size of the last tile is not in the stream; layOut gives it whatever the grid has left.
    for (uint32_t i = 0; i + 1 < columns; ++i)
        columnArray[i] = m_in->getBits(tileSizeBits);
    for (uint32_t i = 0; i + 1 < rows; ++i)
        rowArray[i] = m_in->getBits(tileSizeBits);

    uint64_t width = uint64_t(image.widthMinus1) + 1;
    uint64_t height = uint64_t(image.heightMinus1) + 1;
    // Margins pad the image to whole macroblocks. Coded ones are 0 to 63 on each side; otherwise
    // only the right and bottom are padded, to the next multiple of 16: a width of 100 gets 12 and
    // becomes 112, while 96 gets 0.
    if (image.headerFlags2 & 0x20) {
        image.topMargin = uint16_t(m_in->getBits(6));
        image.leftMargin = uint16_t(m_in->getBits(6));
        image.bottomMargin = uint16_t(m_in->getBits(6));
        image.rightMargin = uint16_t(m_in->getBits(6));
    } else {
        image.topMargin = image.leftMargin = 0;
        image.bottomMargin = uint16_t((16 - height % 16) % 16);
        image.rightMargin = uint16_t((16 - width % 16) % 16);
    }
    uint64_t paddedWidth = image.leftMargin + width + image.rightMargin;
    uint64_t paddedHeight = image.topMargin + height + image.bottomMargin;
    // Coded margins may add up to anything, so the padded size is checked to be a multiple of 16
    // and to fit 32 bits before it is narrowed.
    if (paddedWidth % 16 || paddedHeight % 16 || paddedWidth > 0xFFFFFFF0ull || paddedHeight > 0xFFFFFFF0ull)
        return image.setError(-5);
    image.paddedWidth = uint32_t(paddedWidth);
    image.paddedHeight = uint32_t(paddedHeight);

    // Turns tile sizes into start positions: sizes 4 and 3 on a grid of 10 give starts 0, 4 and 7
    // and a last size of 3. It fails when the coded sizes pass the grid, which also keeps `grid -
    // start` from going below zero; sizes that fill it exactly leave an empty last tile.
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

// Reads `sets` quantiser sets into a table indexed by channel * stride + set. DC tables use a
// stride of 1 with one set, LP and HP tables a stride of 16. A two-bit mode per set tells whether
// one value serves all channels, luma and the rest get one each, or every channel has its own.
int32_t JxrDecoder::readQuantisers(JxrImage& plane, uint8_t* table, int stride, int sets)
{
    int channels = plane.channels;
    for (int set = 0; set < sets; ++set) {
        // A single channel leaves nothing to choose, so no mode bits are in the stream.
        if (channels == 1) {
            table[set] = uint8_t(m_in->getBits(8));
            continue;
        }
        uint32_t mode = m_in->getBits(2);
        switch (mode) {
        case 0: {
            uint8_t qp = uint8_t(m_in->getBits(8));
            for (int c = 0; c < channels; ++c)
                table[c * stride + set] = qp;
            break;
        }
        case 1: {
            uint8_t luma = uint8_t(m_in->getBits(8));
            uint8_t chroma = uint8_t(m_in->getBits(8));
            table[set] = luma;
            for (int c = 1; c < channels; ++c)
                table[c * stride + set] = chroma;
            break;
        }
        case 2:
            if (channels < 1 || channels > 15)
                return -5;
            for (int c = 0; c < channels; ++c)
                table[c * stride + set] = uint8_t(m_in->getBits(8));
            break;
        default:
            break;
        }
    }
    return 0;
}

// Reads the header of the main or the alpha plane: format, channel count, bands and plane-wide
// quantisers. For alpha, run must have copied outputFormatByte beforehand, because the depth
// decides which fields follow.
int32_t JxrDecoder::readPlaneHeader(JxrImage& plane, bool alpha)
{
    plane.internalColorFormat = uint8_t(m_in->getBits(3));
    plane.planeFlags = uint8_t((plane.planeFlags & ~1) | m_in->getBit());
    plane.bandsPresent = plane.bandsPresentForIndex = uint8_t(m_in->getBits(4));
    if (alpha && plane.internalColorFormat != JxrInternalYOnly)
        return plane.setError(-5);
    if (alpha) {
        plane.channels = 1;
    } else {
        // The 4:2:0, 4:2:2, 4:4:4 and n-component cases each consume 8 further bits, used or not;
        // the others consume none. A changed read count here would shift every later field.
        switch (plane.internalColorFormat) {
        case JxrInternalYOnly:
            plane.channels = 1;
            break;
        case JxrInternalYUV420:
            m_in->getBit();
            plane.chromaCenteringX = uint8_t(m_in->getBits(3));
            m_in->getBit();
            plane.chromaCenteringY = uint8_t(m_in->getBits(3));
            plane.channels = 3;
            break;
        case JxrInternalYUV422:
            m_in->getBit();
            plane.chromaCenteringX = uint8_t(m_in->getBits(3));
            m_in->getBits(4);
            plane.chromaCenteringY = 0;
            plane.channels = 3;
            break;
        case JxrInternalYUV444:
            m_in->getBits(8);
            plane.channels = 3;
            break;
        case JxrInternalYUVK:
            plane.channels = 4;
            break;
        // The count is stored less one and at most 8 channels are accepted, so coded values 0 to 7
        // pass.
        case JxrInternalNComponent: {
            uint32_t count = m_in->getBits(4);
            if (count == 15)
                return plane.setError(-5);
            m_in->getBits(4);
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
        plane.shiftBits = uint8_t(m_in->getBits(8));
    if (depth == JxrBD32F) {
        plane.lenMantissa = uint8_t(m_in->getBits(8));
        plane.expBias = uint8_t(m_in->getBits(8));
    }
    if (depth == 5 || (depth >= 11 && depth <= 14))
        return plane.setError(-5);

    // Flags 0x02, 0x08 and 0x20 record that the DC, LP and HP quantisers are given here for the
    // whole plane. Where a flag stays clear, readTileHeaders reads that band's quantisers from
    // every tile header instead.
    uint8_t flags = plane.planeFlags & 0x01;
    if (m_in->getBit()) {
        flags |= 0x02;
        if (readQuantisers(plane, plane.qpDC, 1, 1))
            return plane.setError(-5);
    }
    // The LP and HP fields are present only when the plane has those bands, so the HP test is
    // nested in the LP one.
    if (plane.bandsPresent != BandDCOnly) {
        m_in->getBit();
        if (m_in->getBit()) {
            flags |= 0x08;
            plane.numLPQPs = 1;
            if (readQuantisers(plane, &plane.qpLP[0][0], 16, 1))
                return plane.setError(-5);
        }
        if (plane.bandsPresent != BandNoHighpass) {
            m_in->getBit();
            if (m_in->getBit()) {
                flags |= 0x20;
                plane.numHPQPs = 1;
                if (readQuantisers(plane, &plane.qpHP[0][0], 16, 1))
                    return plane.setError(-5);
            }
        }
    }
    plane.planeFlags = flags;
    m_in->alignReader();
    return 0;
}

// Sizes and clears the coefficient storage of one plane. Both the image header and this plane's
// header must have been read, since the macroblock grid, channel count and bands set the size.
int32_t JxrDecoder::allocatePlane(JxrImage& plane, bool alpha)
{
    // Frequency order without an index table keeps the coefficients of the whole image (each
    // band pass visits every macroblock); otherwise macroblocks are decoded with all their bands
    // at once and a ring of rows is kept: two, or with several tile columns, whose tiles
    // complete a row only at the last column, a tile row and the row above it. The size is
    // checked before anything is allocated.
    m_rowsAsDecoded = !(m_image.headerFlags1 & 0x40) || (m_image.headerFlags1 & 0x04);
    uint32_t ringRows = m_mbRows;
    if (m_rowsAsDecoded) {
        // `tallest` stays 1 for a single tile column, giving a ring of 2 rows. With several
        // columns and a tallest tile row of 5 macroblocks the ring has 6. It never exceeds the
        // rows of the image.
        uint32_t tallest = 1;
        for (uint32_t row = 0; m_image.tileColumns > 1 && row < m_image.tileRows; ++row)
            tallest = std::max(tallest, m_image.tileRowHeights[row]);
        ringRows = std::min(m_mbRows, tallest + 1);
    }
    // The product is formed in 64 bits so that large dimensions cannot wrap past the limit. The
    // limit is applied to each plane by itself.
    uint64_t macroblocks = uint64_t(m_mbColumns) * ringRows;
    bool highpass = plane.bandsPresent < BandNoHighpass;
    uint64_t perMacroblock = JxrPlaneData::valuesPerMacroblock + (highpass ? JxrPlaneData::highpassPerMacroblock : 0);
    uint64_t bytes = macroblocks * perMacroblock * sizeof(int32_t) * plane.channels;
    if (macroblocks == 0 || bytes > maxCoefficientBytes)
        return plane.setError(-6);
    JxrPlaneData& data = alpha ? m_alpha : m_main;
    data.columns = m_mbColumns;
    data.ringRows = ringRows;
    for (int c = 0; c < plane.channels; ++c) {
        data.coefficients[c].assign(size_t(macroblocks) * JxrPlaneData::valuesPerMacroblock, 0);
        if (highpass)
            data.highpass[c].assign(size_t(macroblocks) * JxrPlaneData::highpassPerMacroblock, 0);
    }
    data.words.assign(size_t(macroblocks), 0);
    // Sixteen slots per macroblock, of which a channel uses the one at its own index; each slot
    // holds that channel's 16-bit block pattern.
    data.blockPatterns.assign(highpass ? size_t(macroblocks) * 16 : 0, 0);
    return 0;
}

// Reads the optional table of packet positions, then the profile and level records, and checks
// both against what is supported.
int32_t JxrDecoder::readIndexTableAndProfile()
{
    JxrImage& image = m_image;
    if (image.headerFlags1 & 0x04) {
        if (m_in->getBits(16) != 1)
            return image.setError(-1);
        uint64_t entries = uint64_t(image.tileColumns) * image.tileRows;
        // In frequency order each tile has one packet per band: 6 tiles without flexbits need 6 *
        // 3 = 18 entries. In spatial order there is one entry per tile.
        if (image.headerFlags1 & 0x40) {
            if (image.bandsPresent > 4)
                return image.setError(-1);
            entries *= image.bandsPresent == 4 ? 4 : 4 - image.bandsPresent;
        }
        uint64_t bytes = entries * 8;
        if (bytes < 1 || bytes > 0x7FFFFFFF)
            return image.setError(-6);
        // Each entry takes at least two bytes: a table longer than the data cannot be real.
        if (entries > uint64_t(m_in->size()))
            return image.setError(-6);
        image.indexTable.resize(size_t(entries));
        for (uint64_t& entry : image.indexTable)
            entry = m_in->getVLWEsc();
    }
    // These values stand when the stream carries no profile records.
    image.profile = 111;
    image.level = 255;
    uint64_t subsequent = m_in->getVLWEsc();
    // `subsequent` is the byte length of this section. One record takes 8 + 8 + 15 + 1 bits, so 4
    // bytes, and its final bit marks the last record; the values of the last one read are kept.
    // The test for the end of data stops the loop on a truncated stream.
    if (subsequent > 0) {
        uint64_t used = 0;
        for (;;) {
            image.profile = uint8_t(m_in->getBits(8));
            image.level = uint8_t(m_in->getBits(8));
            m_in->getBits(15);
            used += 4;
            bool last = m_in->getBit();
            if (last || m_in->readPastEnd())
                break;
        }
        // Bytes of the section beyond the last record are skipped: with a length of 6 and one
        // record, two bytes go by unread.
        for (; used < subsequent && !m_in->readPastEnd(); ++used)
            m_in->getBits(8);
    }
    if (int32_t result = image.checkProfile(true))
        return result;
    if (int32_t result = image.checkLevel(true))
        return result;
    m_in->rewindReader();
    return 0;
}

// Prepares the tile lookups and the reconstruction pipeline, decodes the tiles in the order their
// packets allow, and drains the pipeline at the end.
int32_t JxrDecoder::decodeTiles()
{
    JxrImage& image = m_image;
    if (image.bandsPresent > BandDCOnly)
        return image.setError(-5);
    // Skipping to a selected tile row needs the packet positions. Without a table, the loops below
    // would pass over the other rows' tiles but not over their packets.
    if (image.tileRows > 1 || image.tileColumns > 1 || image.indexTable.size() > 1) {
        if (image.indexTable.empty() && image.tileRowSelection >= 0)
            return image.setError(-5);
    }
    // Two-level overlap of subsampled chroma filters across two macroblocks at least: the plane
    // (and, with hard tiles, every tile column) must be that wide.
    uint8_t internal = image.internalColorFormat;
    if ((image.headerFlags1 & 2) && (internal == JxrInternalYUV420 || internal == JxrInternalYUV422)) {
        if (m_mbColumns < 2)
            return image.setError(-5);
        for (uint32_t column = 0; image.hardTiling && column < image.tileColumns; ++column) {
            if (image.tileColumnWidths[column] < 2)
                return image.setError(-5);
        }
    }
    // Lookup from macroblock column or row to tile, so that tileQuantizers needs no search when a
    // row being reconstructed crosses several tiles.
    m_tileOfColumn.assign(m_mbColumns, 0);
    m_tileOfRow.assign(m_mbRows, 0);
    for (uint32_t column = 0; column < image.tileColumns; ++column) {
        uint32_t first = image.tileColumnWidths[image.tileColumns + column];
        for (uint32_t x = first; x < m_mbColumns && x < first + image.tileColumnWidths[column]; ++x)
            m_tileOfColumn[x] = column;
    }
    for (uint32_t row = 0; row < image.tileRows; ++row) {
        uint32_t first = image.tileRowHeights[image.tileRows + row];
        for (uint32_t y = first; y < m_mbRows && y < first + image.tileRowHeights[row]; ++y)
            m_tileOfRow[y] = row;
    }
    // Up to 4096 by 4096 tiles can be declared, which is over 16 million quantiser records, so the
    // size is checked before the allocation.
    uint64_t tiles = uint64_t(image.tileColumns) * image.tileRows;
    if (tiles * sizeof(JxrTileQuantizers) > maxCoefficientBytes)
        return image.setError(-6);
    m_main.tiles.assign(size_t(tiles), JxrTileQuantizers {});
    if (image.alphaPlane)
        m_alpha.tiles.assign(size_t(tiles), JxrTileQuantizers {});

    bool frequency = image.headerFlags1 & 0x40;
    if (int32_t result = startPipeline())
        return result;
    int32_t selection = image.tileRowSelection;
    uint32_t bandsPerTile = image.bandsPresent == 4 ? 4 : 4 - image.bandsPresent;
    // A selected tile row's pipeline starts with the zero row above it.
    if (m_rowsAsDecoded && m_pipeFirst < m_deliverFirst) {
        clearRow(m_pipeFirst);
        completeRow(m_pipeFirst);
    }
    if (!frequency || m_rowsAsDecoded) {
        // Spatial order: one packet a tile. Frequency order with an index table: the band
        // packets of a tile, read side by side macroblock by macroblock.
        uint32_t tile = 0;
        for (uint32_t row = 0; row < image.tileRows; ++row) {
            for (uint32_t column = 0; column < image.tileColumns; ++column, ++tile) {
                if (selection >= 0 && uint32_t(selection) != row)
                    continue;
                // The default is a single pass that reads everything from the main stream;
                // frequency order replaces it with one pass and one reader per band.
                int passes[4] = { PassSpatial };
                JxrStream* streams[4] = { &m_stream };
                int passCount = 1;
                if (frequency) {
                    passCount = int(bandsPerTile);
                    for (int pass = 0; pass < passCount; ++pass) {
                        // Entries are grouped by tile, then by band: tile 2 with 3 bands per tile
                        // has its LP packet (pass 1) at entry 2 * 3 + 1 = 7.
                        uint64_t entry = uint64_t(tile) * bandsPerTile + uint32_t(pass);
                        if (entry >= image.indexTable.size())
                            return image.setError(-1);
                        passes[pass] = pass;
                        streams[pass] = &m_bandStreams[pass];
                        // A flexbits packet left out of the stream: the tile only gets its HP
                        // prediction.
                        if (pass == PassFlexbits && int64_t(image.indexTable[entry]) < 0) {
                            // The reader of this band is left unpositioned, which works because
                            // decodeTile neither reads a header from it nor aligns it, and
                            // decodeMacroblock returns before reading any bits in this pass.
                            passes[pass] = PassPredictOnly;
                            continue;
                        }
                        m_bandStreams[pass].copyReader(m_stream);
                        m_bandStreams[pass].seekCoded(image.indexTable[entry]);
                    }
                } else if (!image.indexTable.empty()) {
                    if (tile >= image.indexTable.size())
                        return image.setError(-1);
                    m_stream.seekCoded(image.indexTable[tile]);
                }
                if (int32_t result = decodeTile(column, row, passes, streams, passCount))
                    return image.setError(result);
            }
        }
    } else {
        // Frequency order without an index table: one pass over every tile per band, the packets
        // one after another, into the whole image's coefficients.
        for (uint32_t pass = 0; pass < bandsPerTile; ++pass) {
            // The tile number starts again with every pass, because each band goes over the same
            // tiles and addresses their quantiser records by this number.
            uint32_t tile = 0;
            for (uint32_t row = 0; row < image.tileRows; ++row) {
                for (uint32_t column = 0; column < image.tileColumns; ++column, ++tile) {
                    if (selection >= 0 && uint32_t(selection) != row)
                        continue;
                    int tilePass = int(pass);
                    JxrStream* stream = &m_stream;
                    if (int32_t result = decodeTile(column, row, &tilePass, &stream, 1))
                        return image.setError(result);
                }
            }
        }
    }
    // Frequency order reconstructs once every band is in; spatial order has passed every
    // decoded row on and adds the zero row below a selected tile row.
    while (!image.error() && m_pipeNext < m_pipeEnd) {
        if (m_rowsAsDecoded)
            clearRow(m_pipeNext);
        completeRow(m_pipeNext);
    }
    finishPipeline();
    return image.error();
}

int32_t JxrDecoder::readQPIndex(uint32_t sets, uint32_t& index)
{
    int32_t error = 0;
    index = m_in->getQPIndex(int(sets), error);
    if (error)
        return error;
    // The code can name a set past the last one; such an index has no quantiser.
    return index < sets ? 0 : -5;
}

// Fills a tile's quantiser sets for the bands this packet carries. Each band starts from the
// plane-wide values and reads its own only when the plane header gave none. LP can copy from DC
// and HP from LP, so the three must be handled in that order, also across separate packets.
int32_t JxrDecoder::readTileHeaders(JxrImage& plane, JxrPlaneData& data, uint32_t tile, int pass)
{
    JxrTileQuantizers& q = data.tiles[tile];
    int channels = plane.channels;
    bool spatial = pass == PassSpatial;
    if (spatial || pass == PassDC) {
        std::memcpy(q.dc, plane.qpDC, sizeof q.dc);
        if (!(plane.planeFlags & 0x02)) {
            if (readQuantisers(plane, q.dc, 1, 1))
                return -5;
        }
    }
    if (m_image.bandsPresent != BandDCOnly && (spatial || pass == PassLP)) {
        std::memcpy(q.lp, plane.qpLP, sizeof q.lp);
        q.lpSets = plane.numLPQPs ? plane.numLPQPs : 1;
        q.lpFromDC = false;
        if (!(plane.planeFlags & 0x08)) {
            q.lpFromDC = m_in->getBit();
            // Each channel's DC quantiser becomes its only LP set, so no LP index is read per
            // macroblock.
            if (q.lpFromDC) {
                q.lpSets = 1;
                for (int c = 0; c < channels; ++c)
                    q.lp[c][0] = q.dc[c];
            } else {
                // Four bits plus one give 1 to 16 sets, which matches the stride of 16 in the
                // tables.
                q.lpSets = m_in->getBits(4) + 1;
                if (readQuantisers(plane, &q.lp[0][0], 16, int(q.lpSets)))
                    return -5;
            }
        }
    }
    if (m_image.bandsPresent < BandNoHighpass && (spatial || pass == PassHP)) {
        std::memcpy(q.hp, plane.qpHP, sizeof q.hp);
        q.hpSets = plane.numHPQPs ? plane.numHPQPs : 1;
        q.hpFromLP = false;
        if (!(plane.planeFlags & 0x20)) {
            q.hpFromLP = m_in->getBit();
            // HP takes over the whole LP table and its set count. hpFromLP is kept because
            // readMacroblockQPIndices then reuses the LP index, and reconstructHighpass chooses
            // its step differently.
            if (q.hpFromLP) {
                q.hpSets = q.lpSets;
                std::memcpy(q.hp, q.lp, sizeof q.hp);
            } else {
                q.hpSets = m_in->getBits(4) + 1;
                if (readQuantisers(plane, &q.hp[0][0], 16, int(q.hpSets)))
                    return -5;
            }
        }
    }
    return 0;
}

// Reads which quantiser set a macroblock uses and stores it in its word. Bits 0 to 7 hold the LP
// index and bits 8 to 15 the HP index; decodeHP adds the prediction direction from bit 16 and the
// luma and chroma model bits from bits 20 and 24. Each write masks out only its own field.
int32_t JxrDecoder::readMacroblockQPIndices(JxrImage& plane, JxrPlaneData& data, uint32_t tile, uint32_t mb, int pass)
{
    const JxrTileQuantizers& q = data.tiles[tile];
    uint32_t& word = data.words[mb];
    if (pass == PassSpatial || pass == PassLP) {
        uint32_t lp = 0;
        if (q.lpSets > 1 && !q.lpFromDC) {
            if (int32_t result = readQPIndex(q.lpSets, lp))
                return result;
        }
        word = (word & ~0xFFu) | lp;
    }
    if (plane.bandsPresent < BandNoHighpass && (pass == PassSpatial || pass == PassHP)) {
        uint32_t hp = 0;
        // A single set needs no index in the stream. With sets shared from LP, the LP index
        // already in the word is used, so the LP part must have been decoded first.
        if (q.hpSets > 1) {
            if (q.hpFromLP)
                hp = word & 0xFF;
            else if (int32_t result = readQPIndex(q.hpSets, hp))
                return result;
        }
        word = (word & ~0xFF00u) | (hp << 8);
    }
    return 0;
}

// Decodes one tile with one or more passes, each with its own reader: first all packet headers,
// then the macroblocks in raster order, and last the alignment of the readers for the packet that
// follows. m_in is redirected throughout and points back at the main stream after a successful
// tile.
int32_t JxrDecoder::decodeTile(uint32_t tileColumn, uint32_t tileRow, const int* passes, JxrStream* const* streams,
    int passCount)
{
    JxrImage& image = m_image;
    uint32_t tile = tileRow * image.tileColumns + tileColumn;
    for (int i = 0; i < passCount; ++i) {
        int pass = passes[i];
        if (pass == PassPredictOnly)
            continue;
        m_in = streams[i];
        m_in->resetReader();
        uint32_t startCode = m_in->getBits(24);
        m_in->getBits(8);
        if (pass > PassDC && startCode != 1)
            return -1;
        // Trim is the number of low flexbits left out of this tile. Flexbits is the last pass in
        // the list, so the value read from its packet is the one still set when the macroblocks
        // are decoded.
        m_tileTrim = 0;
        if ((pass == PassSpatial || pass == PassFlexbits) && (image.headerFlags2 & 0x10))
            m_tileTrim = uint8_t(m_in->getBits(4));
        // A flexbits packet carries no quantisers; the HP packet has already supplied them.
        if (pass != PassFlexbits) {
            if (int32_t result = readTileHeaders(image, m_main, tile, pass))
                return result;
            if (image.alphaPlane) {
                if (int32_t result = readTileHeaders(*image.alphaPlane, m_alpha, tile, pass))
                    return result;
            }
        }
    }
    uint32_t x0 = image.tileColumnWidths[image.tileColumns + tileColumn];
    uint32_t width = image.tileColumnWidths[tileColumn];
    uint32_t y0 = image.tileRowHeights[image.tileRows + tileRow];
    uint32_t height = image.tileRowHeights[tileRow];
    for (uint32_t y = 0; y < height; ++y) {
        // Rows that enter the reconstruction as they are decoded start in a cleared slot of the
        // ring at the first tile column and are complete at the last.
        if (m_rowsAsDecoded && tileColumn == 0 && y0 + y < m_mbRows)
            clearRow(y0 + y);
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t mbx = x0 + x, mby = y0 + y;
            // Everything below indexes storage by macroblock, so a position outside the grid ends
            // the decode here.
            if (mbx >= m_mbColumns || mby >= m_mbRows)
                return -5;
            // Every band of the macroblock, each from its own reader (the band packets of a tile
            // in frequency order advance side by side).
            for (int i = 0; i < passCount; ++i) {
                int pass = passes[i];
                m_in = streams[i];
                if (int32_t result = decodeMacroblock(image, m_main, m_mainState, tile, mbx, mby, x, y, pass))
                    return result;
                if (image.alphaPlane) {
                    if (int32_t result = decodeMacroblock(*image.alphaPlane, m_alpha, m_alphaState, tile, mbx, mby, x, y, pass))
                        return result;
                }
            }
            // The code tables adapt after columns 0, 16, 32 and so on, and after the last column
            // of the tile: a width of 20 adapts after columns 0, 16 and 19. The timing is part of
            // the format, since a table switched one macroblock early or late would misread the
            // codes that follow.
            if (x + 1 == width || x % 16 == 0) {
                for (int i = 0; i < passCount; ++i) {
                    int pass = passes[i];
                    for (JxrCodingState* state : { &m_mainState, &m_alphaState }) {
                        if (pass == PassSpatial || pass == PassDC)
                            state->adaptDC();
                        if (pass == PassSpatial || pass == PassLP)
                            state->adaptLP();
                        // The alpha state adapts as a luma-only plane, whatever the format of the
                        // main plane.
                        if (pass == PassSpatial || pass == PassHP)
                            state->adaptHP(isYUV(state == &m_mainState ? image.internalColorFormat : JxrInternalYOnly));
                    }
                }
            }
        }
        if (m_rowsAsDecoded && tileColumn + 1 == image.tileColumns)
            completeRow(y0 + y);
    }
    for (int i = 0; i < passCount; ++i) {
        if (passes[i] != PassPredictOnly)
            streams[i]->alignReader();
    }
    m_in = &m_stream;
    return 0;
}

// Decodes the part of one macroblock that belongs to `pass`, or all of it in spatial order. mbx
// and mby place it in the image and select storage; x and y are relative to the tile and decide
// resets and which neighbours may be used, so prediction does not cross a tile edge.
int32_t JxrDecoder::decodeMacroblock(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t tile,
    uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y, int pass)
{
    uint32_t mb = uint32_t(data.index(mbx, mby));
    bool firstOfTile = x == 0 && y == 0;
    bool spatial = pass == PassSpatial;
    // Every tile starts with fresh adaptive state. Each band resets only its own part, because in
    // frequency order the bands of a tile are read in separate passes that share one state object.
    if (firstOfTile) {
        if (spatial || pass == PassDC)
            state.resetDC();
        if (spatial || pass == PassLP)
            state.resetLP();
        if (spatial || pass == PassHP)
            state.resetHP();
    }
    // The passes are those of the main plane: an alpha plane whose bands stop before the
    // flexbits has none to read (and no HP coefficients at all without its HP band), and got
    // its HP prediction with its HP band.
    if ((pass == PassPredictOnly || pass == PassFlexbits) && plane.bandsPresent != BandAll)
        return 0;
    if (pass == PassPredictOnly) {
        predictHP(plane, data, mb);
        return 0;
    }
    if (pass == PassFlexbits)
        return decodeFlexbits(plane, data, mb);
    if (plane.bandsPresent != BandDCOnly && pass != PassDC) {
        if (int32_t result = readMacroblockQPIndices(plane, data, tile, mb, pass))
            return result;
    }
    if (spatial || pass == PassDC) {
        if (int32_t result = decodeDC(plane, data, state, mb))
            return result;
    }
    if (plane.bandsPresent != BandDCOnly && (spatial || pass == PassLP)) {
        // The scan's counts restart at columns 0, 16, 32 and so on, before the macroblock is read,
        // while the tables adapt after it.
        if (x % 16 == 0)
            state.lpScan.resetTotals();
        if (int32_t result = decodeLP(plane, data, state, mb))
            return result;
    }
    // True in the pass that completes the macroblock's DC and LP values. The prediction must be
    // done before decodeHP, which chooses its direction from the predicted LP values.
    bool predictNow = spatial || (plane.bandsPresent == BandDCOnly ? pass == PassDC : pass == PassLP);
    if (predictNow)
        predictDCLP(plane, data, mbx, mby, x, y);
    if (plane.bandsPresent < BandNoHighpass && (spatial || pass == PassHP)) {
        if (x % 16 == 0) {
            state.hpHorizontal.resetTotals();
            state.hpVertical.resetTotals();
        }
        if (int32_t result = decodeBlockPatterns(plane, data, state, mb, x, y))
            return result;
        // Only spatial order with all bands has the flexbits directly behind each block's levels;
        // otherwise they come from a packet of their own.
        if (int32_t result = decodeHP(plane, data, state, mb, spatial && plane.bandsPresent == BandAll))
            return result;
        // With a separate flexbits pass still to come, HP prediction waits for it. Flexbits depend
        // on whether a coefficient is zero and on its sign, and adding a neighbour's values first
        // would change both.
        if (spatial || plane.bandsPresent == BandNoFlexbits)
            predictHP(plane, data, mb);
    }
    return 0;
}

// Decodes a magnitude of 2 or more; a magnitude of 1 is signalled by the index symbols instead.
// Symbols 0 to 5 cover 2, 3, 4 to 5, 6 to 9, 10 to 13 and 14 to 17. Symbol 3, for example, is 6
// plus two raw bits. Returns -1 for a bad code.
int32_t JxrDecoder::decodeAbsLevel(JxrAdaptiveVlc& record)
{
    static const int remap[6] = { 2, 3, 4, 6, 10, 14 };
    static const int fixedBits[6] = { 0, 0, 1, 2, 2, 2 };
    int symbol = decodeAdaptive(*m_in, record, JxrVlcKind::AbsLevel);
    if (symbol < 0)
        return -1;
    if (symbol < 6)
        return remap[symbol] + int32_t(m_in->getBits(fixedBits[symbol]));
    // The escape starts at 18: length 4 gives 2 + 16 plus four raw bits, so 18 to 33. Lengths grow
    // in stages, 4 to 18 directly, to 21 with two more bits and to 29 with another three, so the
    // largest result still fits 32 bits.
    int length = int(m_in->getBits(4)) + 4;
    if (length == 19) {
        length += int(m_in->getBits(2));
        if (length == 22)
            length += int(m_in->getBits(3));
    }
    if (length > 29)
        return -1;
    return 2 + (1 << length) + int32_t(m_in->getBits(length));
}

// Joins a coded high part and modelBits raw low bits: with 8 model bits, a level of 3 and raw bits
// of 5 the value is (2 << 8) + 5 = 517. The high part is level - 1 because a level starts at 2 and
// a zero high part is already signalled by nonZero.
int32_t JxrDecoder::decodeDCValue(JxrCodingState& state, int modelBits, int chroma, bool nonZero, int32_t& value)
{
    int32_t high = 0;
    if (nonZero) {
        int32_t level = decodeAbsLevel(state.dcLevel[chroma]);
        if (level < 0)
            return -5;
        high = level - 1;
    }
    // The shift is done in 64 bits, since a large level with many model bits can pass 32 bits;
    // such a value is rejected.
    int64_t magnitude = (int64_t(high) << modelBits) | m_in->getBits(modelBits);
    if (magnitude > 0x7FFFFFFF)
        return -5;
    value = int32_t(magnitude);
    // A sign bit follows only a non-zero value.
    if (value != 0 && m_in->getBit())
        value = -value;
    return 0;
}

// Reads the DC value of each channel into slot 0 of its macroblock values, as a difference that
// predictDCLP later completes. Both branches count the channels with a non-zero high part, which
// steers the number of raw bits for the next macroblock.
int32_t JxrDecoder::decodeDC(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb)
{
    int channels = plane.channels;
    int lumaCount = 0, chromaCount = 0;
    if (isYUV(plane.internalColorFormat)) {
        if (channels != 3)
            return -5;
        int nonZero = readDCYUVFlags(*m_in);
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
            bool nonZero = m_in->getBit();
            int32_t value = 0;
            int bits = c == 0 ? state.dcModelBits[0] : state.dcModelBits[1];
            // Outside the YUV formats all channels share level table 0, although the raw bit count
            // still differs between the first channel and the rest.
            if (int32_t result = decodeDCValue(state, bits, 0, nonZero, value))
                return result;
            data.coefficients[c][size_t(mb) * JxrPlaneData::valuesPerMacroblock] = value;
            if (nonZero)
                (c == 0 ? lumaCount : chromaCount)++;
        }
    }
    // The model moves after the last channel, so all channels of a macroblock are read with the
    // bit counts the previous one left.
    updateModel(plane.internalColorFormat, plane.channels, state.dcModelBits, state.dcModelState, 0, lumaCount, chromaCount);
    return 0;
}

// Decodes a run of 1 to maxRun zeros, where maxRun is the room left in the block. Runs of zero are
// signalled elsewhere, so a maxRun of 1 needs no bits. Returns -1 when there is no room or the
// code names a longer run.
int32_t JxrDecoder::decodeRun(int maxRun)
{
    if (maxRun < 1)
        return -1;
    if (maxRun == 1)
        return 1;
    JxrStream& in = *m_in;
    if (maxRun <= 4) {
        // Up to maxRun - 1 bits: the run is the place of the first 1 among them, maxRun when
        // there is none; one look at the bits instead of one read each.
        int width = maxRun - 1;
        // With maxRun 4 three bits are viewed: 1xx is run 1 and uses one bit, 01x is 2, 001 is 3,
        // and 000 is 4 and uses all three.
        uint32_t bits = in.peekBits(width);
        int run = bits ? width - (31 - __builtin_clz(bits)) : maxRun;
        in.skipBits(run < width ? run : width);
        return run;
    }
    // The prefix from the next 4 bits: 1 -> 0, 01 -> 1, 001 -> 2, 0001 -> 4, 0000 -> 3, with
    // its length.
    static constexpr uint8_t prefixes[16][2] = { { 3, 4 }, { 4, 4 }, { 2, 3 }, { 2, 3 }, { 1, 2 }, { 1, 2 }, { 1, 2 },
        { 1, 2 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 }, { 0, 1 } };
    const uint8_t* entry = prefixes[in.peekBits(4)];
    in.skipBits(entry[1]);
    int prefix = entry[0];
    // For maxRun 12 and prefix 3 the base is 5 with one raw bit, so run 5 or 6. Prefix 4 spans 7
    // to 14 there, which reaches beyond 12 and is why the result is checked.
    const JxrRunCode& code = runCode(maxRun, prefix);
    int run = code.base + int(m_in->getBits(code.bits));
    return run <= maxRun ? run : -1;
}

// Decodes one block's non-zero coefficients into `out`, which must hold 16 entries, and returns
// their count or a negative error. Positions are scan positions beginning at `start`. `overflow`
// is the code for runs that leave the block, which differs between LP (-5) and HP (-1).
int32_t JxrDecoder::decodeRunLevels(JxrAdaptiveVlc& first, JxrAdaptiveVlc* index, JxrAdaptiveVlc* level, int start,
    int32_t overflow, JxrRunLevel* out)
{
    if (start > 14)
        return -5;
    int symbol = decodeAdaptive(*m_in, first, JxrVlcKind::FirstIndex);
    if (symbol < 0)
        return -5;
    // In the first symbol bit 0 means no zeros before the first coefficient, bit 1 a magnitude
    // above 1, and the rest what comes next: 0 ends the block, 1 is a coefficient directly after,
    // 2 a run and then a coefficient. Later symbols lack the first of these fields, so everything
    // moves down one bit.
    int next = symbol >> 2;
    // Context 1 holds as long as the coefficients are without gaps from the start. The first gap
    // drops it to 0, and the update at the end of the loop cannot raise it again.
    int context = (symbol & 1) && next == 1;
    bool negative = m_in->getBit();
    int32_t magnitude = (symbol & 2) ? decodeAbsLevel(level[context]) : 1;
    if (magnitude < 0)
        return -5;
    int run = (symbol & 1) ? 0 : decodeRun(15 - start);
    if (run < 0)
        return -5;
    int position = start + run;
    int count = 0;
    out[count++] = { position, negative ? -magnitude : magnitude };
    while (next) {
        run = 0;
        if (next == 2) {
            run = decodeRun(15 - (position + 1));
            if (run < 0)
                return overflow;
        }
        position += 1 + run;
        // Positions rise with each coefficient, so this ends a block that claims to continue after
        // position 15 before anything is written for it.
        if (position > 15 || count >= 16)
            return overflow;
        // Near the end fewer continuations are possible, so shorter fixed codes replace the
        // adaptive table. At position 14 a run cannot follow: 0 gives symbol 0, 10 gives 2, 110
        // gives 1 and 111 gives 3. At 15 nothing can follow and one bit tells whether the
        // magnitude is above 1.
        if (position == 14)
            symbol = !m_in->getBit() ? 0 : !m_in->getBit() ? 2 : !m_in->getBit() ? 1 : 3;
        else if (position == 15)
            symbol = int(m_in->getBit());
        else
            symbol = decodeAdaptive(*m_in, index[context], JxrVlcKind::Index);
        if (symbol < 0)
            return -5;
        next = symbol >> 1;
        if (next > 2)
            return -5;
        context = context && next == 1;
        negative = m_in->getBit();
        magnitude = (symbol & 1) ? decodeAbsLevel(level[context]) : 1;
        if (magnitude < 0)
            return -5;
        out[count++] = { position, negative ? -magnitude : magnitude };
    }
    return count;
}

// Reads a macroblock's LP values in three steps: a pattern of which channels have levels, the
// run-level blocks, and the raw refinement bits. Refinement is read even for channels whose
// pattern bit is clear, since their values may lie wholly in the low bits.
int32_t JxrDecoder::decodeLP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb)
{
    int channels = plane.channels;
    uint8_t format = plane.internalColorFormat;
    uint32_t pattern = 0;
    if (!isYUV(format)) {
        for (int c = 0; c < channels; ++c)
            pattern |= m_in->getBit() << c;
    } else {
        int full = format == JxrInternalYUV444 ? 7 : 3;
        int bits = format == JxrInternalYUV444 ? 3 : 2;
        // The two counters track how common the empty and the full pattern are. While neither is
        // frequent the pattern is sent as plain bits; otherwise a variable-length code gives the
        // favoured one a single bit.
        if (state.cbpZeroCounter > 0 && state.cbpFullCounter >= 0) {
            pattern = m_in->getBits(bits);
        } else {
            if (bits == 3) {
                // After a first bit of 1, two bits of 00 give pattern 1; 01, 10 and 11 take one
                // more bit for 2 to 3, 4 to 5 and 6 to 7.
                if (!m_in->getBit()) {
                    pattern = 0;
                } else {
                    uint32_t k = m_in->getBits(2);
                    pattern = k == 0 ? 1 : 2 * k + m_in->getBit();
                }
            } else {
                pattern = !m_in->getBit() ? 0 : !m_in->getBit() ? 1 : !m_in->getBit() ? 2 : 3;
            }
            // A lower counter means a more frequent pattern. When full is the more frequent, the
            // code is complemented, so that the one-bit code means all channels: for 4:4:4 a
            // decoded 0 becomes 7.
            if (state.cbpFullCounter < state.cbpZeroCounter)
                pattern = uint32_t(full) - pattern;
        }
        // A hit costs 3 and a miss gains 1, so a counter falls when its pattern occurs in more
        // than a quarter of the macroblocks. The clamp to -8 to 7 lets it turn around quickly. The
        // update follows the decoding, as the pattern was coded with the old counters.
        auto clamp = [](int32_t v) { return v < -8 ? -8 : v > 7 ? 7 : v; };
        state.cbpZeroCounter = clamp(state.cbpZeroCounter + (pattern == 0 ? -3 : 1));
        state.cbpFullCounter = clamp(state.cbpFullCounter + (pattern == uint32_t(full) ? -3 : 1));
    }
    bool subsampled = format == JxrInternalYUV420 || format == JxrInternalYUV422;
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    auto lowpassOf = [&](int c) { return &data.coefficients[c][size_t(mb) * JxrPlaneData::valuesPerMacroblock]; };
    for (int c = 0; c < channels; ++c) {
        // Subsampled U and V share a single run-level block, which is read after this loop.
        if (subsampled && c > 0)
            break;
        int cls = c == 0 ? 0 : 1;
        int32_t* lp = lowpassOf(c);
        if (pattern & (1u << c)) {
            int32_t count = decodeRunLevels(state.lpFirstIndex[cls], state.lpIndex[cls], state.lpLevel, 1, -5, pairs);
            if (count < 0)
                return count;
            // place both translates a scan position and adapts the scan, so it has to be called
            // once per coefficient and in coded order. The LP scan is shared by the channels and
            // carries its changes from one to the next.
            for (int i = 0; i < count; ++i)
                lp[state.lpScan.place(pairs[i].position)] = pairs[i].level;
            counts[cls] += count;
        }
        // Refinement shifts the decoded levels up by `bits`, so it can start only when all levels
        // of the channel are in place. With 0 bits the levels are final.
        int bits = state.lpModelBits[cls];
        if (bits) {
            for (int position : refinementOrder)
                lp[position] = getRefinement(*m_in, lp[position], bits);
        }
    }
    if (subsampled) {
        bool is420 = format == JxrInternalYUV420;
        int32_t* u = lowpassOf(1);
        int32_t* v = lowpassOf(2);
        const uint8_t* order = is420 ? chroma420Order : chroma422Order;
        const uint8_t* interleave = is420 ? chroma420Order : chroma422Interleave;
        int count = is420 ? 3 : 7;
        if (pattern & 2) {
            // Starting late leaves just enough positions up to 15 for both channels: 10 to 15 for
            // 2 * 3 values, 2 to 15 for 2 * 7.
            int start = is420 ? 10 : 2;
            int32_t pairCount = decodeRunLevels(state.lpFirstIndex[1], state.lpIndex[1], state.lpLevel, start, -5, pairs);
            if (pairCount < 0)
                return pairCount;
            for (int i = 0; i < pairCount; ++i) {
                // Even offsets belong to U and odd ones to V: for 4:2:2, position 5 is offset 3,
                // so V, at the index interleave[1].
                int j = pairs[i].position - start;
                (j & 1 ? v : u)[interleave[j >> 1]] = pairs[i].level;
            }
            counts[1] += pairCount;
        }
        int bits = state.lpModelBits[1];
        if (bits) {
            for (int i = 0; i < count; ++i) {
                u[order[i]] = getRefinement(*m_in, u[order[i]], bits);
                v[order[i]] = getRefinement(*m_in, v[order[i]], bits);
            }
        }
    }
    updateModel(plane.internalColorFormat, plane.channels, state.lpModelBits, state.lpModelState, 1, counts[0], counts[1]);
    return 0;
}

namespace {

// A short code for three values: 1 is 0, 01 is 1 and 00 is 2.
uint32_t readValue012(JxrStream& stream)
{
    return stream.getBit() ? 0 : stream.getBit() ? 1 : 2;
}

// Which of four items are set, given how many are.
uint32_t refineBlockPattern(JxrStream& stream, uint32_t count)
{
    switch (count) {
    case 1: return 1u << stream.getBits(2);
    // Six pairs are possible: masks 3 and 5 take two bits (00 and 01), the other four a 1 and a
    // two-bit index.
    case 2: {
        if (!stream.getBit())
            return stream.getBit() ? 5 : 3;
        static const uint8_t pairs[4] = { 6, 9, 10, 12 };
        return pairs[stream.getBits(2)];
    }
    case 3: return 15u & ~(1u << stream.getBits(2));
    case 4: return 15;
    default: return 0;
    }
}

} // namespace

// Finds which HP blocks of each channel have coded levels, in two stages. The first reads the
// coded bits from the quadrants down to the blocks; the second undoes the prediction from
// neighbouring blocks and stores the actual patterns for decodeHP and for later macroblocks.
int32_t JxrDecoder::decodeBlockPatterns(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb,
    uint32_t x, uint32_t y)
{
    uint8_t format = plane.internalColorFormat;
    int channels = plane.channels;
    bool yuv = isYUV(format);
    uint32_t coded[16] = {};
    // Formats with independent channels send one set of quadrant codes per channel. The YUV
    // formats send a single set whose symbols also carry the chroma flags.
    int groups = format == JxrInternalYUVK || format == JxrInternalNComponent ? channels : 1;
    JxrVlcKind blockKind = yuv ? JxrVlcKind::QuadrantPatternYUV : JxrVlcKind::QuadrantPattern;
    for (int group = 0; group < groups; ++group) {
        int quadrantCount = decodeAdaptive(*m_in, state.cbpQuadrants, JxrVlcKind::NumBlockCBP);
        if (quadrantCount < 0 || quadrantCount > 4)
            return -5;
        uint32_t quadrants = refineBlockPattern(*m_in, uint32_t(quadrantCount));
        for (uint32_t q = 0; q < 4; ++q) {
            if (!(quadrants & (1u << q)))
                continue;
            int symbol = decodeAdaptive(*m_in, state.cbpBlocks, blockKind);
            if (symbol < 0)
                return -5;
            // Values 1 to 5 are luma classes without chroma. Values of 6 and more add chroma flags
            // (1 for U, 2 for V, 3 for both), and 9 is extended to 9, 10 or 11, so that
            // subtracting 6 gives classes 0 to 5. Class 0 is reached only together with chroma.
            uint32_t value = uint32_t(symbol) + 1;
            uint32_t chromaFlags = 0;
            if (value >= 6) {
                chromaFlags = readValue012(*m_in) + 1;
                if (value == 9)
                    value += readValue012(*m_in);
                value -= 6;
            }
            uint32_t code = quadrantCodeOffset[value] + m_in->getBits(quadrantCodeBits[value]);
            coded[group] |= uint32_t(quadrantMasks[code & 15]) << (4 * q);
            for (int c = 1; c <= 2; ++c) {
                if (!(chromaFlags & uint32_t(c)))
                    continue;
                if (format == JxrInternalYUV444) {
                    // The number of coded blocks in the quadrant: 1 is one, 01 two, 001 four and
                    // 000 three.
                    uint32_t count = m_in->getBit() ? 1 : m_in->getBit() ? 2 : m_in->getBit() ? 4 : 3;
                    coded[c] |= refineBlockPattern(*m_in, count) << (4 * q);
                } else if (format == JxrInternalYUV422) {
                    // A quadrant of 4:2:2 chroma holds two blocks, one above the other: quadrant 2
                    // has blocks 4 and 6. The value read selects the upper, the lower or both.
                    static const uint8_t upper[4] = { 0, 1, 4, 5 };
                    uint32_t which = readValue012(*m_in);
                    if (which != 1)
                        coded[c] |= 1u << upper[q];
                    if (which != 0)
                        coded[c] |= 1u << (upper[q] + 2);
                } else {
                    coded[c] |= 1u << q;
                }
            }
        }
    }
    // Channels must be taken in order: the model moves after each, so the second chroma channel is
    // predicted with the state the first one left.
    for (int c = 0; c < channels; ++c) {
        int blocks = blocksPerMacroblock(format, c);
        int cls = c == 0 ? 0 : 1;
        uint32_t neighbour = 1;
        // The left macroblock is preferred, then the one above, and the tile's first macroblock
        // uses 1. For subsampled chroma the chosen bits are the top right block on the left and
        // the bottom left block above, the ones that touch this macroblock's first block.
        if (x > 0) {
            neighbour = data.blockPatterns[(size_t(mb) - 1) * 16 + c] >> (blocks == 16 ? 5 : 1);
        } else if (y > 0) {
            int bit = blocks == 16 ? 10 : blocks == 8 ? 6 : 2;
            neighbour = data.blockPatterns[data.above(mb) * 16 + c] >> bit;
        }
        uint32_t actual = predictBlockPattern(coded[c], state.cbpState[cls], blocks, neighbour);
        data.blockPatterns[size_t(mb) * 16 + c] = uint16_t(actual);
        // The count is scaled to a macroblock of 16 blocks so that one model fits all formats: 3
        // of 4 blocks in 4:2:0 count as 12.
        int set = __builtin_popcount(actual) * (16 / blocks);
        state.updateBlockPatternModel(cls, set);
    }
    return 0;
}

// Reads the HP levels of all blocks that have their pattern bit set, and with `flexbits` the
// refinement bits behind each block. decodeBlockPatterns and predictDCLP must already have handled
// this macroblock.
int32_t JxrDecoder::decodeHP(JxrImage& plane, JxrPlaneData& data, JxrCodingState& state, uint32_t mb, bool flexbits)
{
    uint8_t format = plane.internalColorFormat;
    int channels = plane.channels;
    const int32_t* lowpass[3];
    // Three pointers are filled in whatever the channel count; missing channels fall back on
    // channel 0, so none is left unset.
    for (int c = 0; c < 3; ++c)
        lowpass[c] = &data.coefficients[c < channels ? c : 0][size_t(mb) * JxrPlaneData::valuesPerMacroblock];
    uint32_t direction = chooseHPDirection(format, lowpass);
    JxrScan& scan = direction == 1 ? state.hpVertical : state.hpHorizontal;
    // The model bits are saved because updateModel changes them at the end of this method, while a
    // separate flexbits pass comes much later and needs the values used here.
    uint32_t& word = data.words[mb];
    word = (word & 0xFFFFu) | (direction << 16) | (uint32_t(state.hpModelBits[0] & 15) << 20)
        | (uint32_t(state.hpModelBits[1] & 15) << 24);
    int counts[2] = { 0, 0 };
    JxrRunLevel pairs[16];
    for (int c = 0; c < channels; ++c) {
        int cls = c == 0 ? 0 : 1;
        int blocks = blocksPerMacroblock(format, c);
        int modelBits = state.hpModelBits[cls];
        uint32_t pattern = data.blockPatterns[size_t(mb) * 16 + c];
        int32_t* highpass = &data.highpass[c][size_t(mb) * JxrPlaneData::highpassPerMacroblock];
        for (int k = 0; k < blocks; ++k) {
            // Patterns and levels follow the quadrant order, but storage is in raster order. Only
            // macroblocks of 16 blocks need the table.
            int32_t* block = highpass + (blocks == 16 ? highpassBlockOrder[k] : k) * 16;
            if (pattern & (1u << k)) {
                int32_t count = decodeRunLevels(state.hpFirstIndex[cls], state.hpIndex[cls], state.hpLevel, 1, -1, pairs);
                if (count < 0)
                    return count;
                // Levels are moved up to make room for the flexbits: -3 with 2 model bits becomes
                // -12. The shift goes through an unsigned type because a level can be negative.
                for (int i = 0; i < count; ++i)
                    block[scan.place(pairs[i].position)] = int32_t(uint32_t(pairs[i].level) << modelBits);
                counts[cls] += count;
            }
            // Blocks without coded levels are refined too, as their values may be small enough to
            // lie entirely in the flexbits.
            if (flexbits)
                decodeBlockFlexbits(block, modelBits);
        }
    }
    updateModel(format, channels, state.hpModelBits, state.hpModelState, 2, counts[0], counts[1]);
    return 0;
}

// Adds the low bits of a block's 15 HP coefficients. Trimmed bits are not in the stream: with 3
// model bits and a trim of 1, two bits are read and shifted up by one. Nothing is read when the
// trim covers all model bits.
void JxrDecoder::decodeBlockFlexbits(int32_t* block, int modelBits)
{
    int bits = modelBits - m_tileTrim;
    if (bits <= 0)
        return;
    int trim = m_tileTrim;
    JxrStream& in = *m_in;
    for (int position : refinementOrder) {
        // The refinement field and the bit after it, which is the sign of a value that the
        // field alone makes (a zero level with a non-zero refinement); without branches on
        // the values, which are as good as random.
        uint32_t window = in.peekBits(bits + 1);
        auto fine = int32_t((window >> 1) << trim);
        int32_t value = block[position];
        bool fresh = value == 0 && fine != 0;
        // The sign is 0 or -1, and (fine ^ sign) - sign negates when it is -1: -8 with a fine part
        // of 2 becomes -10. A fresh value takes its sign from the last bit viewed, which is
        // consumed only in that case.
        int32_t sign = fresh ? -int32_t(window & 1) : value >> 31;
        block[position] = value + ((fine ^ sign) - sign);
        in.skipBits(bits + int(fresh));
    }
}

// Reads a macroblock's flexbits from their own packet, in the block order of decodeHP and with the
// model bits saved in its word, and then performs the HP prediction that decodeMacroblock put off.
int32_t JxrDecoder::decodeFlexbits(JxrImage& plane, JxrPlaneData& data, uint32_t mb)
{
    uint8_t format = plane.internalColorFormat;
    uint32_t word = data.words[mb];
    for (int c = 0; c < plane.channels; ++c) {
        int blocks = blocksPerMacroblock(format, c);
        int modelBits = int((word >> (c == 0 ? 20 : 24)) & 15);
        int32_t* highpass = &data.highpass[c][size_t(mb) * JxrPlaneData::highpassPerMacroblock];
        for (int k = 0; k < blocks; ++k)
            decodeBlockFlexbits(highpass + (blocks == 16 ? highpassBlockOrder[k] : k) * 16, modelBits);
    }
    predictHP(plane, data, mb);
    return 0;
}

// Adds the first-column or first-row coefficients of the neighbouring block inside the macroblock.
// Blocks are visited in raster order, so sums carry on: values 5, 1, 0, 2 along a row become 5, 6,
// 6, 8. It must run once per macroblock; a second call would add everything again.
void JxrDecoder::predictHP(JxrImage& plane, JxrPlaneData& data, uint32_t mb)
{
    uint32_t direction = (data.words[mb] >> 16) & 7;
    if (direction > 1)
        return;
    for (int c = 0; c < plane.channels; ++c) {
        int blocks = blocksPerMacroblock(plane.internalColorFormat, c);
        int wide = blocks == 16 ? 4 : 2;
        int32_t* highpass = &data.highpass[c][size_t(mb) * JxrPlaneData::highpassPerMacroblock];
        for (int b = 0; b < blocks; ++b) {
            int32_t* block = highpass + b * 16;
            // Blocks at the macroblock's own left or top edge stay as they are, because HP
            // prediction does not reach into other macroblocks.
            if (direction == 0 && b % wide != 0) {
                const int32_t* left = block - 16;
                block[4] += left[4];
                block[8] += left[8];
                block[12] += left[12];
            } else if (direction == 1 && b >= wide) {
                const int32_t* above = block - 16 * wide;
                block[1] += above[1];
                block[2] += above[2];
                block[3] += above[3];
            }
        }
    }
}

// Completes the DC and LP values by adding those of the left or upper neighbour. The neighbours
// must hold their final predicted values, which raster decoding within the tile and the row kept
// above provide.
void JxrDecoder::predictDCLP(JxrImage& plane, JxrPlaneData& data, uint32_t mbx, uint32_t mby, uint32_t x, uint32_t y)
{
    const size_t stride = JxrPlaneData::valuesPerMacroblock;
    size_t mb = data.index(mbx, mby);
    size_t top = y > 0 ? data.above(mb) : mb;
    size_t left = mb - 1, topLeft = top - 1;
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
    // LP values are still quantised levels, so a neighbour's can be added only if both macroblocks
    // use the same LP quantiser index; otherwise equal numbers would mean different amounts. DC
    // has one quantiser per tile and needs no such test. There is no LP prediction from both
    // sides.
    uint32_t lpIndex = data.words[mb] & 0xFF;
    JxrPrediction lowpassMode = JxrPrediction::None;
    if (mode == JxrPrediction::Left && (data.words[left] & 0xFF) == lpIndex)
        lowpassMode = JxrPrediction::Left;
    else if (mode == JxrPrediction::Top && (data.words[top] & 0xFF) == lpIndex)
        lowpassMode = JxrPrediction::Top;
    for (int c = 0; c < plane.channels; ++c) {
        int32_t* values = &data.coefficients[c][mb * stride];
        if (mode != JxrPrediction::None) {
            int32_t l = mode == JxrPrediction::Top ? 0 : data.coefficients[c][left * stride];
            int32_t t = mode == JxrPrediction::Left ? 0 : data.coefficients[c][top * stride];
            values[0] += dcPredictor(mode, l, t, isSubsampledChroma(format, c));
        }
        if (plane.bandsPresent == BandDCOnly)
            continue;
        const int32_t* from = lowpassMode == JxrPrediction::Left ? &data.coefficients[c][left * stride]
            : lowpassMode == JxrPrediction::Top                 ? &data.coefficients[c][top * stride]
                                                                : nullptr;
        // Index 4 * row + column: prediction from the left adds the first column (4, 8, 12),
        // prediction from the top the first row (1, 2, 3).
        if (!isSubsampledChroma(format, c)) {
            if (lowpassMode == JxrPrediction::Left) {
                values[4] += from[4];
                values[8] += from[8];
                values[12] += from[12];
            } else if (lowpassMode == JxrPrediction::Top) {
                values[1] += from[1];
                values[2] += from[2];
                values[3] += from[3];
            }
        } else if (format == JxrInternalYUV420) {
            if (lowpassMode == JxrPrediction::Left)
                values[2] += from[2];
            else if (lowpassMode == JxrPrediction::Top)
                values[1] += from[1];
        } else {
            if (lowpassMode == JxrPrediction::Left) {
                values[4] += from[4];
                values[2] += from[2];
                values[6] += from[6];
            } else if (lowpassMode == JxrPrediction::Top) {
                // The order matters: index 1 takes the upper macroblock's 5, and 5 then adds the
                // updated 1. With from[5] = 3, values[1] = 2 and values[5] = 1 the results are 5
                // and 6.
                values[4] += from[4];
                values[1] += from[5];
                values[5] += values[1];
            } else if (mode == JxrPrediction::Top) {
                values[5] += values[1];
            }
        }
    }
}

// Reconstruction works on whole macroblock rows, which can cross tiles, so the quantisers are
// looked up by position.
const JxrTileQuantizers& JxrDecoder::tileQuantizers(const JxrPlaneData& data, uint32_t mbx, uint32_t mby) const
{
    return data.tiles[size_t(m_tileOfRow[mby]) * m_image.tileColumns + m_tileOfColumn[mbx]];
}

// Multiplies a channel's DC and LP levels by their steps into `lowpass` and returns how many there
// are: 4, 8 or 16. Prediction must be finished, since it works on the levels before this
// multiplication. The values in storage are left unchanged.
int JxrDecoder::dequantiseLowpass(JxrImage& plane, JxrPlaneData& data, int c, uint32_t mbx, uint32_t mby,
    int32_t* lowpass)
{
    uint8_t format = plane.internalColorFormat;
    bool chroma420 = c > 0 && format == JxrInternalYUV420;
    bool chroma422 = c > 0 && format == JxrInternalYUV422;
    size_t mb = data.index(mbx, mby);
    const JxrTileQuantizers& q = tileQuantizers(data, mbx, mby);
    const int32_t* values = &data.coefficients[c][mb * JxrPlaneData::valuesPerMacroblock];
    int32_t dcStep = plane.quantStep(q.dc[c], c == 0 ? 1 : 0);
    int32_t lpStep = plane.quantStep(q.lp[c][data.words[mb] & 15], c == 0 ? 1 : 0);
    int lpCount = chroma420 ? 4 : chroma422 ? 8 : 16;
    lowpass[0] = values[0] * dcStep;
    for (int i = 1; i < lpCount; ++i)
        lowpass[i] = values[i] * lpStep;
    return lpCount;
}

// Turns a channel's DC and LP values into one DC value per block, which reconstructHighpass takes
// as coefficient 0. With scaled arithmetic the chroma values are doubled after the transform.
void JxrDecoder::reconstructLowpass(JxrImage& plane, JxrPlaneData& data, int c, uint32_t mbx, uint32_t mby,
    int32_t* lowpass)
{
    uint8_t format = plane.internalColorFormat;
    bool chroma420 = c > 0 && format == JxrInternalYUV420;
    bool chroma422 = c > 0 && format == JxrInternalYUV422;
    int lpCount = dequantiseLowpass(plane, data, c, mbx, mby, lowpass);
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
}

// Combines each block's lowpass value with its 15 dequantised HP coefficients and writes the
// inverse transform to `out`, 16 by 16 values for full channels, 8 by 8 for 4:2:0 and 8 wide by 16
// high for 4:2:2 chroma. The strides count values, not bytes.
void JxrDecoder::reconstructHighpass(JxrImage& plane, JxrPlaneData& data, int c, uint32_t mbx, uint32_t mby,
    const int32_t* lowpass, size_t lowpassStride, int32_t* out, size_t outStride)
{
    uint8_t format = plane.internalColorFormat;
    int blocks = blocksPerMacroblock(format, c);
    uint32_t blocksWide = blocks == 16 ? 4 : 2;
    size_t mb = data.index(mbx, mby);
    const JxrTileQuantizers& q = tileQuantizers(data, mbx, mby);
    // HP sets taken over from the LP band (USE_LP_QP_FLAG) keep the LP band's steps, whose
    // chroma channels have no luma shift: the reference decoder reads such tiles so.
    int32_t hpStep = plane.quantStep(q.hp[c][(data.words[mb] >> 8) & 15], q.hpFromLP && c > 0 ? 0 : 1);
    if (blocks == 16) {
        // The 16 blocks dequantised in one pass, then transformed a row of four at a time.
        int32_t coefficients[JxrPlaneData::highpassPerMacroblock];
        // A plane without an HP band has no HP storage, and its blocks are built from the lowpass
        // value alone.
        if (data.highpass[c].empty()) {
            std::fill(std::begin(coefficients), std::end(coefficients), 0);
        } else {
            const int32_t* hp = &data.highpass[c][mb * JxrPlaneData::highpassPerMacroblock];
            // The next macroblock's values are asked for ahead: the row was decoded a while ago.
            if (mbx + 1 < m_mbColumns) {
                for (int line = 0; line < JxrPlaneData::highpassPerMacroblock; line += 16)
                    __builtin_prefetch(hp + JxrPlaneData::highpassPerMacroblock + line);
            }
            for (int i = 0; i < JxrPlaneData::highpassPerMacroblock; i += 4)
                storeLanes(coefficients + i, loadLanes(hp + i) * hpStep);
        }
        // Done after the dequantisation because that pass also writes coefficient 0 of each block.
        // The block in row 1, column 2 has its coefficient 0 at (4 + 2) * 16 = 96.
        for (uint32_t by = 0; by < 4; ++by) {
            for (uint32_t bx = 0; bx < 4; ++bx)
                coefficients[(by * 4 + bx) * 16] = lowpass[by * lowpassStride + bx];
        }
        // The wide version transforms two rows of four blocks per call, so two calls cover the
        // macroblock; the other path makes four calls of one row.
        if (wideLanesAvailable()) {
            for (uint32_t by = 0; by < 4; by += 2) {
                inverseCoreTransform8(coefficients + by * 64, coefficients + (by + 1) * 64, 16, 4,
                    out + size_t(by * 4) * outStride, out + size_t(by * 4 + 4) * outStride, 4, outStride);
            }
            return;
        }
        for (uint32_t by = 0; by < 4; ++by)
            inverseCoreTransform4(coefficients + by * 64, 16, 4, out + size_t(by * 4) * outStride, 4, outStride);
        return;
    }
    // Subsampled chroma has blocks two to a row and goes one block at a time; block 5 is at column
    // 1 of row 2.
    for (int b = 0; b < blocks; ++b) {
        uint32_t bx = uint32_t(b) % blocksWide, by = uint32_t(b) / blocksWide;
        int32_t block[16];
        block[0] = lowpass[by * lowpassStride + bx];
        if (data.highpass[c].empty()) {
            std::fill(block + 1, block + 16, 0);
        } else {
            const int32_t* hp = &data.highpass[c][mb * JxrPlaneData::highpassPerMacroblock + size_t(b) * 16];
            for (int i = 1; i < 16; ++i)
                block[i] = hp[i] * hpStep;
        }
        inverseCoreTransform(block);
        int32_t* target = out + size_t(by * 4) * outStride + bx * 4;
        for (int i = 0; i < 16; ++i)
            target[size_t(i / 4) * outStride + uint32_t(i % 4)] = block[i];
    }
}

// An error already recorded on the image is returned without starting a decode. Some failures come
// back only as a result and others are recorded on the image, so both are consulted at the end.
int32_t JxrImage::decode(const uint8_t* bytes, size_t length, uint32_t flags)
{
    if (m_error)
        return m_error;
    JxrDecoder decoder(*this, bytes, length);
    int32_t result = decoder.run(flags);
    return result ? result : m_error;
}

} // namespace glimt::jxr
