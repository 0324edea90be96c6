/*
 * Turns the pixels an input callback delivers into a JPEG XR codestream. The headers are completed
 * and checked first, because the tile layout, the ring sizes and the written bits all derive from
 * them. Coding then pulls: a macroblock row that is to be coded asks for its coefficients, and the
 * request runs back through lowpass overlap, block transform, sample overlap and downsampling to
 * the callback. Stages keep their results in small rings of rows and count the rows they have
 * finished, so rows must be requested in ascending order. With several threads, separate encoders
 * run this pipeline over consecutive tile rows and their packets are joined in order.
 */
#include "codecs/image/jxr/internal/JxrEncoder.h"

#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrStream.h"
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace glimt::jxr {

namespace {

// Largest total of row storage an encode may allocate, in bytes.
constexpr uint64_t maxRowBytes = uint64_t(1) << 31;
// Macroblock rows kept by the rings of samples (full resolution, downsampled across, filtered)
// and of lowpass values: the row a stage works on, the row below it that its filter reaches
// into, and the rows before them that the next stage has not taken yet.
constexpr uint32_t keptSampleRows = 4;
// Serves as the filter limit with the last macroblock row: the groups still pending at the bottom
// have no row below to wait for.
constexpr uint32_t allRemainingRows = UINT32_MAX;

// Gives the midpoint that is subtracted from unsigned samples so that their range centres on zero:
// 8-bit samples 0 to 255 become -128 to 127. The 5:6:5 value is the 6-bit midpoint, and it fits
// the 5-bit channels too because loadMacroblock doubles them first (16 becomes 32).
int32_t biasFor(const JxrImage& image)
{
    // Tested before the bit depth, so that this format gets no bias whatever its depth says.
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

// Lets through the depths the encoder handles. prepareHeader calls it before any other header
// field is changed.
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


// Taps 1, 4, 6, 4, 1 on the even samples of a row, mirrored at its ends: count samples in,
// count / 2 out.
void downsampleAcross(const int32_t* in, int32_t* out, size_t count)
{
    // Reflects an index about the first or last sample without repeating that sample: with a count
    // of 16, index -2 reads sample 2 and index 16 reads sample 14.
    auto sample = [&](int64_t i) {
        if (i < 0)
            i = -i;
        if (i >= int64_t(count))
            i = 2 * int64_t(count) - 2 - i;
        return in[i];
    };
    size_t last = count / 2;
    for (size_t k = 0; k < last; ++k) {
        int64_t i = int64_t(2 * k);
        // The five taps lie inside the row except for the first and last outputs, which go through
        // the mirroring lambda instead.
        if (i >= 2 && i + 2 < int64_t(count)) {
            // The taps add up to 16, so adding 8 and shifting by 4 rounds to nearest and a
            // constant row keeps its value.
            out[k] = int32_t((in[i - 2] + 4 * in[i - 1] + 6 * in[i] + 4 * in[i + 1] + in[i + 2] + 8) >> 4);
            continue;
        }
        out[k] = int32_t((sample(i - 2) + 4 * sample(i - 1) + 6 * sample(i) + 4 * sample(i + 1) + sample(i + 2) + 8) >> 4);
    }
}

} // namespace

// Runs the whole encode and returns 0 or a negative error. The order matters: the tile layout
// needs the macroblock counts from prepareHeader, and the alpha record copies the tile array
// pointers that layOutTiles installs.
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
    if (int32_t result = checkTileQuantisers())
        return fail(result);
    if (m_alpha)
        prepareAlphaRecord();
    // A thread takes at least one whole tile row, so more threads than tile rows are no use. With
    // 0 or 1 this encoder does the coding and needs the pipeline; otherwise the workers set up
    // their own and this one allocates no rings.
    uint32_t threads = std::min(uint32_t(m_image.encoderThreads), m_image.tileRows);
    if (threads <= 1) {
        if (int32_t result = preparePipeline())
            return result;
    }

    JxrStream main;
    writeImageHeader(main);
    if (int32_t result = writePlaneHeader(main, m_image))
        return fail(result);
    if (m_alpha && writePlaneHeader(main, m_alphaRecord))
        return fail(-5);

    // The index table stands before the tiles but holds offsets known only once they are coded, so
    // the tiles then go to a stream of their own. Without a table they can follow the headers
    // directly.
    bool indexed = m_image.headerFlags1 & 0x04;
    JxrStream tiles;
    JxrStream& tileWriter = indexed ? tiles : main;
    if (!indexed)
        writeProfile(main);
    std::vector<uint64_t> ends;
    int32_t coded = threads > 1 ? encodeOnThreads(threads, tileWriter, ends)
                                : encodeTileRows(0, m_image.tileRows, &tileWriter, ends);
    if (coded)
        return fail(coded);
    if (indexed) {
        main.putUInt16(1);
        uint64_t start = 0;
        // Writes where packets start, while the list holds where they end: ends of 100, 250 and
        // 400 are written as 0, 100 and 250. The last end is not written.
        for (uint64_t end : ends) {
            main.putVLWEsc(start);
            start = end;
        }
        writeProfile(main);
        // The pending bits must be out before the bytes are appended to the main stream.
        tiles.flushBits();
        if (!main.appendStream(tiles))
            return fail(-6);
    }
    main.flushBits();
    // Filled with or without an index table in the codestream. A non-empty list also makes encode
    // refuse the same image a second time.
    m_image.indexTable.assign(ends.begin(), ends.end());
    if (container && !container->stream().isBorrowed() && main.size() > 0) {
        if (container->stream().write(main.data(), main.size()) != main.size())
            return fail(-6);
    }
    return 0;
}

// Codes the tile rows from first up to but not including last, appending the packet ends to ends.
// The workers pass a null out, and their packets are then taken from m_collected. The second half
// of tileRowHeights holds the first macroblock row of the tile rows.
int32_t JxrEncoder::encodeTileRows(uint32_t first, uint32_t last, JxrStream* out, std::vector<uint64_t>& ends)
{
    // The overlap filters (without hard tiles) and 4:2:0 chroma downsampling reach into the
    // macroblock row above, whose values in turn come from the row above it: a range that
    // starts lower runs the pipeline from two macroblock rows above its first, so that its
    // first row gets the values the whole picture's pipeline gives it.
    uint32_t start = m_image.tileRowHeights[m_image.tileRows + first];
    // A range starting at macroblock row 5 begins at row 3: rows 3 and 4 go through the pipeline
    // but are not coded. Near the top of the picture it starts at row 0.
    uint32_t warmUp = start >= 2 ? start - 2 : 0;
    startPipelineAt(warmUp);
    // Every channel a row at a time, so that none falls behind the input's ring.
    for (uint32_t mby = warmUp; mby < start; ++mby) {
        for (JxrEncoderChannel& channel : m_channels)
            needCoefficients(channel, mby);
    }
    for (uint32_t row = first; row < last; ++row) {
        uint32_t top = m_image.tileRowHeights[m_image.tileRows + row];
        for (uint32_t y = 0; y < m_image.tileRowHeights[row]; ++y) {
            // The coefficients of the row must be there for all channels before codeRow runs,
            // since it codes the macroblocks of the whole row.
            for (JxrEncoderChannel& channel : m_channels)
                needCoefficients(channel, top + y);
            // Takes the row within the picture and the row within its tile.
            if (int32_t result = codeRow(top + y, y))
                return result;
        }
        if (int32_t result = finishTileRow(out, ends))
            return result;
    }
    return 0;
}

// Splits the tile rows over the threads and joins the results. All encoders share one image, so
// its input callback is called from several threads at once, and the warm-up rows of one range are
// requested again although the range above also loads them.
int32_t JxrEncoder::encodeOnThreads(uint32_t threads, JxrStream& out, std::vector<uint64_t>& ends)
{
    // One encoder per thread, with rings and packets of its own, over consecutive tile rows;
    // their packets join the codestream in order.
    struct Worker {
        std::unique_ptr<JxrEncoder> encoder;
        std::vector<uint64_t> ends;
        int32_t result { 0 };
    };
    // Sized once before the threads start: the running lambdas hold references to the elements,
    // which must not move.
    std::vector<Worker> workers(threads);
    for (Worker& worker : workers) {
        worker.encoder = std::make_unique<JxrEncoder>(m_image);
        JxrEncoder& encoder = *worker.encoder;
        encoder.m_mbColumns = m_mbColumns;
        encoder.m_mbRows = m_mbRows;
        encoder.m_alpha = m_alpha;
        if (m_alpha)
            encoder.prepareAlphaRecord();
        // Done before the first thread starts, so returning on an error here leaves no thread
        // unjoined.
        if (int32_t result = encoder.preparePipeline())
            return result;
    }
    std::vector<std::thread> running;
    for (uint32_t t = 0; t < threads; ++t) {
        // Neighbouring ranges share their boundary, so no tile row is lost or coded twice: 5 tile
        // rows on 2 threads give 0 to 2 and 2 to 5, the end excluded.
        uint32_t first = m_image.tileRows * t / threads, last = m_image.tileRows * (t + 1) / threads;
        Worker& worker = workers[t];
        auto work = [&worker, first, last] { worker.result = worker.encoder->encodeTileRows(first, last, nullptr, worker.ends); };
        try {
            running.emplace_back(work);
        } catch (...) {
            work(); // no thread to be had: this one does it
        }
    }
    // The results, packets and ends of the workers may be read only after this.
    for (std::thread& thread : running)
        thread.join();
    for (Worker& worker : workers) {
        if (worker.result)
            return worker.result;
        std::vector<uint8_t>& bytes = worker.encoder->m_collected;
        // A worker counts its packet ends from 0, so they are shifted by the bytes already in the
        // stream. The base must be taken before the append: after 1000 bytes, a worker's end of
        // 200 becomes 1200.
        uint64_t base = uint64_t(out.byteCount());
        // The length is passed as an int32_t, so larger collections are refused before the cast.
        if (bytes.size() > 0x7FFFFFFE || !out.appendBytes(bytes.data(), int32_t(bytes.size())))
            return -6;
        out.flushBits();
        for (uint64_t end : worker.ends)
            ends.push_back(base + end);
    }
    return 0;
}

// Completes the header fields that follow from others and refuses combinations the later stages
// cannot code. It changes the image itself: tile counts of 0 become 1, margins are computed, and
// the flag bits that writeImageHeader tests are brought in line.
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
    // The picture with its top and left margins is rounded up to whole macroblocks, and the right
    // and bottom margins take the rest: width 100 with left margin 5 gives a padded width of 112
    // and a right margin of 7.
    image.paddedWidth = uint32_t((width + image.leftMargin + 15) / 16 * 16);
    image.rightMargin = uint16_t(image.paddedWidth - width - image.leftMargin);
    image.paddedHeight = uint32_t((height + image.topMargin + 15) / 16 * 16);
    image.bottomMargin = uint16_t(image.paddedHeight - height - image.topMargin);
    // The flag is set only when bandsPresent is 0 and there is something to trim; otherwise a bit
    // left by the caller is cleared.
    if (image.bandsPresent == 0 && image.trimFlexbits != 0)
        image.headerFlags2 |= 0x10;
    else
        image.headerFlags2 &= uint8_t(~0x10);
    int32_t color = image.outputColorFormat;
    // Horizontally subsampled output has one chroma column for two picture columns, so width and
    // left margin must be even. The next test asks the same of the rows for 4:2:0.
    if ((color == JxrYUV420 || color == JxrYUV422) && ((width & 1) || (image.leftMargin & 1)))
        return fail(-5);
    if (color == JxrYUV420 && ((height & 1) || (image.topMargin & 1) || (image.bottomMargin & 1)))
        return fail(-5);
    uint8_t internal = image.internalColorFormat;
    if (internal == JxrInternalYUV420 || internal == JxrInternalYUV422) {
        // The second overlap stage on subsampled chroma needs a plane at least two macroblocks
        // wide.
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

// Settles the tile sizes and positions in macroblocks and then picks the short or the long header
// form, which depends on them.
int32_t JxrEncoder::layOutTiles()
{
    JxrImage& image = m_image;
    // Builds an array of 2 * count entries: the sizes first, then the start positions. Sizes are
    // taken from the caller when the first is not 0, else shared out evenly, and the last tile
    // gets what remains: a grid of 10 in 3 tiles gives sizes 3, 3, 4 and starts 0, 3, 6. The
    // caller's array is neither changed nor freed, and the pointer is replaced only on success.
    auto copy = [&](uint32_t*& array, uint32_t count, uint32_t grid, uint32_t minimum) -> int32_t {
        auto* owned = static_cast<uint32_t*>(std::calloc(size_t(count) * 2, sizeof(uint32_t)));
        if (!owned)
            return -6;
        if (array && count > 1 && array[0] != 0)
            std::memcpy(owned, array, size_t(count) * sizeof(uint32_t));
        else
            for (uint32_t i = 0; i + 1 < count; ++i)
                owned[i] = grid / count;
        // Summed in 64 bits so that large caller sizes cannot wrap around and pass the check
        // against the grid.
        uint64_t start = 0;
        for (uint32_t i = 0; i + 1 < count; ++i) {
            owned[count + i] = uint32_t(start);
            if (owned[i] < minimum)
                return std::free(owned), -5;
            start += owned[i];
        }
        // The last tile must also reach the minimum, which covers sizes that add up to more than
        // the grid.
        if (start + minimum > grid)
            return std::free(owned), -5;
        owned[count - 1] = uint32_t(grid - start);
        owned[2 * count - 1] = uint32_t(start);
        array = owned;
        return 0;
    };
    // Hard tiles with the second overlap stage on subsampled chroma must be two macroblocks wide,
    // the same minimum prepareHeader sets for the whole picture.
    bool narrowChroma = (image.headerFlags1 & 3) == 2 && image.hardTiling
        && (image.internalColorFormat == JxrInternalYUV420 || image.internalColorFormat == JxrInternalYUV422);
    if (int32_t result = copy(image.tileColumnWidths, image.tileColumns, m_mbColumns, narrowChroma ? 2 : 1))
        return fail(result);
    image.m_ownsTileArrays = true;
    // The columns are already replaced and marked as owned at this point. If the rows fail, their
    // pointer may still be the caller's, so it is cleared to keep it from being taken for an owned
    // array.
    if (int32_t result = copy(image.tileRowHeights, image.tileRows, m_mbRows, 1)) {
        image.tileRowHeights = nullptr;
        return fail(result);
    }
    // The short header has 16 bits for the picture size less one and 8 bits for a tile size, so a
    // width of 65536 still fits and a tile of 256 macroblocks does not. A set 0x80 bit means
    // short.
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

// Describes the alpha plane as an image with a single Y channel, so that the header and pipeline
// code can treat it like the main plane. It takes the quantisers of the main plane's first
// channel. The tile arrays are shared pointers, so this must follow layOutTiles, and they must
// outlive the record.
void JxrEncoder::prepareAlphaRecord()
{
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
    // Chooses the field widths below. layOutTiles has set this bit from the actual sizes, so the
    // values fit.
    bool shortHeader = image.headerFlags2 & 0x80;
    out.putBits(image.widthMinus1, shortHeader ? 16 : 32);
    out.putBits(image.heightMinus1, shortHeader ? 16 : 32);
    if (image.headerFlags1 & 0x80) {
        out.putBits(image.tileColumns - 1, 12);
        out.putBits(image.tileRows - 1, 12);
        // The last column and row are left out because their sizes follow from the picture size.
        for (uint32_t i = 0; i + 1 < image.tileColumns; ++i)
            out.putBits(image.tileColumnWidths[i], shortHeader ? 8 : 16);
        for (uint32_t i = 0; i + 1 < image.tileRows; ++i)
            out.putBits(image.tileRowHeights[i], shortHeader ? 8 : 16);
    }
    if (image.headerFlags2 & 0x20) {
        // A margin has six bits, so values up to 63 fit. The computed bottom and right margins are
        // at most 15.
        out.putBits(image.topMargin, 6);
        out.putBits(image.leftMargin, 6);
        out.putBits(image.bottomMargin, 6);
        out.putBits(image.rightMargin, 6);
    }
}

// Writes one quantiser set in the layout that mode selects: one value shared by the channels, one
// for the first channel and one for the rest, or one per channel. The table holds a channel every
// stride entries: with stride 16, set 2 and three channels, mode 2 writes entries 2, 18 and 34. A
// single channel has no mode bits and accepts only mode 0.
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

// Writes the header of the main plane or of the alpha record. Quantisers are written band by band,
// and the bands that are not coded leave their part out.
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
    // The alpha record has one channel and so uses mode 0, whatever the image's modes are.
    bool single = plane.channels == 1;
    // The uniform flags: clear where the tiles carry the quantisers, which the plane then omits.
    bool uniform = &plane != &m_image || m_image.tileQuantisers.empty();
    out.putBit(uniform);
    if (uniform) {
        if (int32_t result = writeQuantiserSet(out, plane, plane.qpDC, 1, 0, single ? 0 : modes[0]))
            return result;
    }
    // The bands nest: a DC-only plane stops after the DC quantisers, and a plane with bandsPresent
    // 2 stops after the lowpass ones.
    if (plane.bandsPresent != kEncodedBandDCOnly) {
        out.putBit(0);
        out.putBit(uniform);
        for (uint32_t set = 0; uniform && set < plane.numLPQPs; ++set)
            if (int32_t result = writeQuantiserSet(out, plane, &plane.qpLP[0][0], 16, int(set), single ? 0 : modes[1]))
                return result;
        if (plane.bandsPresent != 2) {
            out.putBit(0);
            out.putBit(uniform);
            for (uint32_t set = 0; uniform && set < plane.numHPQPs; ++set)
                if (int32_t result = writeQuantiserSet(out, plane, &plane.qpHP[0][0], 16, int(set), single ? 0 : modes[2]))
                    return result;
        }
    }
    out.padToByte();
    return 0;
}

// The leading 4 is the length in bytes of what follows: two bytes, then 15 zero bits and a set
// bit.
void JxrEncoder::writeProfile(JxrStream& out)
{
    out.putVLWEsc(4);
    out.putByte(m_image.profile);
    out.putByte(m_image.level);
    out.putBits(0, 15);
    out.putBit(1);
    out.endHeader();
}

// Sizes and allocates the rings of each channel and the working buffers. It needs the padded size
// and macroblock counts from prepareHeader. Rows are numbered within the picture, and the rings
// map them to slots.
int32_t JxrEncoder::preparePipeline()
{
    JxrImage& image = m_image;
    if (!image.inputCallback())
        return fail(-5);
    int channels = image.channels;
    if (channels < 1 || channels > 16)
        return fail(-5);
    // Alpha rides as one more channel after the image's own, with plane 1 and channel 0.
    int total = channels + (m_alpha ? 1 : 0);
    m_inputChannels = total;
    m_highpass = image.bandsPresent < 2;
    m_overlap = image.headerFlags1 & 3;
    uint32_t width = image.paddedWidth;
    uint64_t bytes = 0;
    m_channels.resize(size_t(total));
    for (int index = 0; index < total; ++index) {
        JxrEncoderChannel& channel = m_channels[size_t(index)];
        channel.plane = index < channels ? 0 : 1;
        channel.channel = index < channels ? index : 0;
        uint8_t format = channel.plane == 0 ? image.internalColorFormat : uint8_t(JxrInternalYOnly);
        int blocks = blocksPerMacroblock(format, channel.channel);
        // 16 blocks are a 4x4 full channel, 8 are 2 wide and 4 high (4:2:2), and 4 are 2x2
        // (4:2:0). The downsampling value is the number of directions that are halved.
        channel.blocksWide = blocks == 16 ? 4 : 2;
        channel.blocksHigh = uint32_t(blocks) / channel.blocksWide;
        channel.downsampling = blocks == 16 ? 0 : blocks == 8 ? 1 : 2;
        uint64_t sampleWidth = uint64_t(m_mbColumns) * channel.blocksWide * 4;
        uint64_t gridWidth = uint64_t(m_mbColumns) * channel.blocksWide;
        uint64_t fullValues = channel.downsampling ? uint64_t(width) * 16 : 0;
        uint64_t halfValues = channel.downsampling == 2 ? uint64_t(width / 2) * 16 * keptSampleRows : 0;
        uint64_t sampleValues = sampleWidth * channel.blocksHigh * 4 * keptSampleRows;
        uint64_t gridValues = gridWidth * channel.blocksHigh * keptSampleRows;
        uint64_t highpassValues = m_highpass ? uint64_t(m_mbColumns) * 256 * keptHighpassRows : 0;
        uint64_t coefficientValues = uint64_t(m_mbColumns) * 16 * 2;
        // Counted in 64 bits and summed over the channels, and tested before this channel
        // allocates. A full channel 1920 samples wide needs 1920 * 16 * 4 = 122880 values for its
        // sample ring alone.
        bytes += (fullValues + halfValues + sampleValues + gridValues + highpassValues + coefficientValues) * sizeof(int32_t);
        if (bytes > maxRowBytes)
            return fail(-6);
        channel.sampleStore.assign(size_t(sampleValues), 0);
        // The ring views point into the store vectors, so the stores must not be resized while the
        // pipeline runs.
        channel.samples = JxrRows { channel.sampleStore.data(), size_t(sampleWidth), channel.blocksHigh * 4, keptSampleRows };
        channel.gridStore.assign(size_t(gridValues), 0);
        channel.grid = JxrRows { channel.gridStore.data(), size_t(gridWidth), channel.blocksHigh, keptSampleRows };
        if (channel.downsampling) {
            // The input of a macroblock row, downsampled as soon as it is in.
            channel.fullStore.assign(size_t(fullValues), 0);
            channel.full = JxrRows { channel.fullStore.data(), width, 16, 1 };
        } else {
            // Without downsampling the input is loaded straight into the sample ring: both views
            // name the same memory, and no copy is made.
            channel.full = channel.samples;
        }
        if (channel.downsampling == 2) {
            channel.halfStore.assign(size_t(halfValues), 0);
            channel.half = JxrRows { channel.halfStore.data(), width / 2, 16, keptSampleRows };
        }
        channel.highpass.assign(size_t(highpassValues), 0);
        channel.coefficients.assign(size_t(coefficientValues), 0);
    }
    m_inputBlock.assign(size_t(256) * size_t(total), 0);
    for (int plane = 0; plane < (m_alpha ? 2 : 1); ++plane)
        m_patterns[plane].assign(m_highpass ? size_t(m_mbColumns) * 2 * 16 : 0, 0);
    m_levels.assign(size_t(17) * 256, 0);
    m_fine.assign(size_t(17) * 256, 0);
    m_tiles.resize(image.tileColumns);
    return 0;
}

// Fetches one macroblock through the callback as 16x16 interleaved pixels, alpha last, and spreads
// it over the channel planes with the bias removed. With scaled arithmetic three fraction bits are
// added: an 8-bit 200 becomes (200 - 128) << 3 = 576.
void JxrEncoder::loadMacroblock(uint32_t mbx, uint32_t mby, std::vector<int32_t>& block, int32_t* const* planes,
    uint32_t stride, uint32_t originX, uint32_t originY)
{
    JxrImage& image = m_image;
    int total = m_inputChannels;
    int32_t bias = biasFor(image);
    int shift = image.scaledArithmetic() ? 3 : 0;
    bool wideFive = (image.outputFormatByte & 0x0F) == JxrBD565;
    // With no left margin and a width of 100, macroblock 6 gets 99 - 96 = 3, so its columns 4 to
    // 15 repeat column 3. Values of 15 or more mean that no padding is needed.
    int lastColumn = int(image.leftMargin + image.widthMinus1) - int(mbx * 16); // of the picture, in this macroblock
    int lastRow = int(image.topMargin + image.heightMinus1) - int(mby * 16);
    // The block is reused, so pixels the callback leaves unwritten would otherwise show the
    // previous macroblock.
    std::fill(block.begin(), block.end(), 0);
    image.inputCallback()(&image, int32_t(mbx), int32_t(mby), block.data());
    if (lastColumn >= 15 && lastRow >= 15 && !wideFive) {
        // A macroblock inside the picture: every channel straight across; three channels with
        // the count known to the compiler.
        if (total == 3) {
            for (int py = 0; py < 16; ++py) {
                size_t offset = size_t(originY + uint32_t(py)) * stride + originX;
                int32_t* row0 = planes[0] + offset;
                int32_t* row1 = planes[1] + offset;
                int32_t* row2 = planes[2] + offset;
                const int32_t* pixel = &block[size_t(py * 16 * 3)];
                // Four pixels (three lanes of interleaved values) at a time, sorted into one
                // lane of each channel.
                for (int px = 0; px < 16; px += 4, pixel += 12) {
                    JxrLanes v0 = loadLanes(pixel), v1 = loadLanes(pixel + 4), v2 = loadLanes(pixel + 8);
                    // The lanes hold r0 g0 b0 r1, g1 b1 r2 g2 and b2 r3 g3 b3. The inner shuffle
                    // gathers what the first two have of a channel, with a filler in the unused
                    // places, and the outer one adds the rest from the third.
                    JxrLanes first = __builtin_shufflevector(__builtin_shufflevector(v0, v1, 0, 3, 6, 7), v2, 0, 1, 2, 5);
                    JxrLanes second = __builtin_shufflevector(__builtin_shufflevector(v0, v1, 1, 4, 7, 7), v2, 0, 1, 2, 6);
                    JxrLanes third = __builtin_shufflevector(__builtin_shufflevector(v0, v1, 2, 5, 5, 5), v2, 0, 1, 4, 7);
                    // Shifted as unsigned lanes, because the difference can be negative and a left
                    // shift of a negative value is not portable.
                    storeLanes(row0 + px, JxrLanes(JxrUnsignedLanes(first - bias) << shift));
                    storeLanes(row1 + px, JxrLanes(JxrUnsignedLanes(second - bias) << shift));
                    storeLanes(row2 + px, JxrLanes(JxrUnsignedLanes(third - bias) << shift));
                }
            }
            return;
        }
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

// Converts RGB rows in place to the internal luma and chroma with integer lifting steps, which can
// be undone exactly. For r 100, g 50, b 20: v = -80, t = 100 - 40 - 50 = 10, and the planes
// receive 55, -10 and -80. Other colour combinations are left as they are.
void JxrEncoder::convertColours(int32_t* const* planes, size_t count)
{
    uint8_t internal = m_image.internalColorFormat;
    bool yuv = internal == JxrInternalYUV420 || internal == JxrInternalYUV422 || internal == JxrInternalYUV444;
    if (!yuv || m_image.outputColorFormat != JxrRGB || m_image.channels < 3)
        return;
    // Four samples at a time in lanes (the same steps), the rest one by one.
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        JxrLanes r = loadLanes(planes[0] + i), g = loadLanes(planes[1] + i), b = loadLanes(planes[2] + i);
        JxrLanes v = b - r;
        JxrLanes t = r - ((-v) >> 1) - g;
        storeLanes(planes[0] + i, g + (t >> 1));
        storeLanes(planes[1] + i, -t);
        storeLanes(planes[2] + i, v);
    }
    for (; i < count; ++i) {
        int32_t r = planes[0][i], g = planes[1][i], b = planes[2][i];
        int32_t v = b - r;
        int32_t t = r - ((-v) >> 1) - g;
        planes[0][i] = g + (t >> 1);
        planes[1][i] = -t;
        planes[2][i] = v;
    }
}

// Brings in one macroblock row for all channels at once: load, convert colours, then downsample.
// Downsampling has to come last, because the planes hold chroma only after the conversion.
void JxrEncoder::loadRow(uint32_t mby)
{
    JxrImage& image = m_image;
    int total = m_inputChannels;
    // Room for the 16 channels preparePipeline allows, and alpha.
    int32_t* planes[17];
    for (int c = 0; c < total; ++c)
        planes[c] = m_channels[size_t(c)].full.row(mby * 16);
    uint32_t stride = image.paddedWidth;
    for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx)
        loadMacroblock(mbx, mby, m_inputBlock, planes, stride, mbx * 16, 0);
    for (uint32_t py = 0; py < 16; ++py) {
        // With fewer than three channels some pointers stay unset; convertColours returns before
        // it reads them.
        int32_t* rows[3];
        for (int c = 0; c < 3 && c < total; ++c)
            rows[c] = planes[c] + size_t(py) * stride;
        convertColours(rows, stride);
    }
    for (JxrEncoderChannel& channel : m_channels) {
        if (!channel.downsampling)
            continue;
        // 4:2:2 chroma is finished after the horizontal pass. 4:2:0 chroma waits in the half-width
        // ring until downsampleDown has the rows it needs.
        const JxrRows& target = channel.downsampling == 1 ? channel.samples : channel.half;
        for (uint32_t py = 0; py < 16; ++py)
            downsampleAcross(channel.full.row(mby * 16 + py), target.row(mby * 16 + py), stride);
    }
}

// Sets the stages as if the rows above mby were done, so none of them is requested. Two of the
// counters run in finer units: for macroblock row 3 of a full channel, samplesFiltered is 48
// sample rows and gridFiltered is 12 block rows.
void JxrEncoder::startPipelineAt(uint32_t mby)
{
    m_inputRows = mby;
    for (JxrEncoderChannel& channel : m_channels) {
        channel.samplesReady = channel.samplesFed = channel.gridReady = channel.gridFed = channel.coefficientsReady = mby;
        channel.samplesFiltered = mby * channel.blocksHigh * 4;
        channel.gridFiltered = mby * channel.blocksHigh;
    }
}

// Loads the rows up to mby that are not in yet, in order and without going past the last row. As a
// load fills the rings of all channels, a channel that asks too far ahead would overwrite rows
// another has not used.
void JxrEncoder::needInput(uint32_t mby)
{
    while (m_inputRows <= mby && m_inputRows < m_mbRows)
        loadRow(m_inputRows++);
}

// Makes the eight chroma rows of a macroblock row from the half-width ring. Macroblock row 1
// writes rows 8 to 15 from input rows 14 to 32, so the ring must still hold the end of the row
// above and already the start of the row below.
void JxrEncoder::downsampleDown(JxrEncoderChannel& channel, uint32_t mby)
{
    // Taps 1, 4, 6, 4, 1 on the even rows, mirrored at the top and bottom of the padded plane.
    int64_t height = int64_t(m_image.paddedHeight);
    size_t width = m_image.paddedWidth / 2;
    auto rowAt = [&](int64_t i) {
        if (i < 0)
            i = -i;
        if (i >= height)
            i = 2 * height - 2 - i;
        return channel.half.row(uint32_t(i));
    };
    for (uint32_t k = mby * 8; k < mby * 8 + 8; ++k) {
        int64_t i = int64_t(2 * k);
        const int32_t* taps[5] = { rowAt(i - 2), rowAt(i - 1), rowAt(i), rowAt(i + 1), rowAt(i + 2) };
        int32_t* out = channel.samples.row(k);
        for (size_t x = 0; x < width; ++x)
            out[x] = int32_t((taps[0][x] + 4 * taps[1][x] + 6 * taps[2][x] + 4 * taps[3][x] + taps[4][x] + 8) >> 4);
    }
}

// Makes the unfiltered samples ready up to mby. Channels that are not halved vertically need just
// the input, since loadRow has put their values in the sample ring.
void JxrEncoder::needSamples(JxrEncoderChannel& channel, uint32_t mby)
{
    while (channel.samplesReady <= mby) {
        uint32_t row = channel.samplesReady++;
        if (channel.downsampling == 2) {
            // Rows of 4:2:0 chroma reach two input rows into the macroblock row below.
            needInput(std::min(row + 1, m_mbRows - 1));
            downsampleDown(channel, row);
        } else {
            needInput(row);
        }
    }
}

// Makes the samples final up to mby for the block transform. Without overlap filtering they are
// final as soon as they are in.
void JxrEncoder::needFiltered(JxrEncoderChannel& channel, uint32_t mby)
{
    if (!m_overlap) {
        needSamples(channel, mby);
        return;
    }
    // The sample overlap of a row reaches two rows into the row below: a row is filtered
    // once the row below it is in, or the rest of the plane with the last row.
    uint32_t wanted = std::min(mby + 2, m_mbRows);
    while (channel.samplesFed < wanted) {
        uint32_t row = channel.samplesFed++;
        needSamples(channel, row);
        uint32_t high = channel.blocksHigh * 4;
        uint32_t limit = row + 1 == m_mbRows ? allRemainingRows : (row + 1) * high - 2;
        overlapImageRows(JxrOverlapDirection::Forward, planeRecord(channel.plane), channel.samples, channel.blocksWide * 4,
            high, false, channel.samplesFiltered, limit);
        channel.samplesFiltered = limit;
    }
}

// Transforms the 4x4 blocks of a macroblock row. The first value of a block goes to the grid
// unquantised, as input to the second transform in quantiseRow, and the other 15 are quantised
// here as highpass. The samples must have been filtered.
void JxrEncoder::transformRow(JxrEncoderChannel& channel, uint32_t mby)
{
    const JxrImage& image = planeRecord(channel.plane);
    uint32_t wide = channel.blocksWide, high = channel.blocksHigh;
    size_t stride = channel.samples.stride;
    JxrQuantiser quantise(image.quantStep(image.qpHP[channel.channel][0], 1));
    bool ownQuantisers = channel.plane == 0 && !image.tileQuantisers.empty();
    for (uint32_t by = 0; by < high; ++by) {
        const int32_t* origin = channel.samples.row((mby * high + by) * 4);
        int32_t* dc = channel.grid.row(mby * high + by);
        // Blocks side by side are transformed eight at a time where the processor has the
        // lanes, else four; the rest (subsampled chroma) one by one.
        int32_t blocks[8][16];
        uint32_t batch = wideLanesAvailable() ? 8 : 4;
        uint32_t end = m_mbColumns * wide;
        // The transforms run on the first block of a batch, and the following blocks just pick up
        // their results. With 6 chroma blocks in a row, the first four are transformed together
        // and the last two singly.
        for (uint32_t bx = 0; bx < end; ++bx) {
            int32_t* block = blocks[bx % batch];
            if (bx % batch == 0) {
                uint32_t k = 0;
                if (batch == 8 && bx + 8 <= end) {
                    forwardCoreTransform8(origin + bx * 4, origin + bx * 4 + 16, 4, stride, blocks[0], blocks[4], 16, 4);
                    k = 8;
                }
                for (; k + 4 <= batch && bx + k + 4 <= end; k += 4)
                    forwardCoreTransform4(origin + (bx + k) * 4, 4, stride, blocks[k], 16, 4);
                for (; k < batch && bx + k < end; ++k) {
                    for (int i = 0; i < 16; ++i)
                        blocks[k][i] = origin[size_t(i / 4) * stride + (bx + k) * 4 + uint32_t(i % 4)];
                    forwardCoreTransform(blocks[k]);
                }
            }
            dc[bx] = block[0];
            if (!m_highpass)
                continue;
            uint32_t mbx = bx / wide, b = by * wide + bx % wide;
            // Tile quantisers can differ between macroblocks, so they are looked up again at the
            // first block of a macroblock in each block row.
            if (ownQuantisers && bx % wide == 0) {
                uint8_t qps[3];
                int hpShift = 1;
                macroblockQPs(channel.plane, channel.channel, mbx, mby, qps, hpShift);
                quantise = JxrQuantiser(image.quantStep(qps[2], hpShift));
            }
            int32_t* out = &channel.highpass[((size_t(mby % keptHighpassRows) * m_mbColumns + mbx) * 16 + b) * 16];
            for (int i = 0; i < 16; i += 4)
                storeLanes(out + i, quantise(loadLanes(block + i)));
            // This value lives in the grid, so its highpass place stays 0.
            out[0] = 0;
        }
    }
}

void JxrEncoder::needGrid(JxrEncoderChannel& channel, uint32_t mby)
{
    while (channel.gridReady <= mby) {
        uint32_t row = channel.gridReady++;
        needFiltered(channel, row);
        transformRow(channel, row);
    }
}

// Makes the grid final up to mby for the second transform. With the second overlap stage this
// needs the grid of the row below, so with 4:2:0 chroma coding row m can pull in input row m + 3.
// The highpass of row m + 1 is then already written as well.
void JxrEncoder::needLowpass(JxrEncoderChannel& channel, uint32_t mby)
{
    if (!(m_overlap & 2)) {
        needGrid(channel, mby);
        return;
    }
    bool chroma = channel.blocksWide * channel.blocksHigh != 16;
    // The filter reaches two grid rows across the edge in full channels and one in subsampled
    // chroma. After row 0 the limit is therefore 2 for a full channel, 3 for 4:2:2 and 1 for 4:2:0
    // chroma.
    uint32_t half = chroma ? 1 : 2;
    uint32_t wanted = std::min(mby + 2, m_mbRows);
    while (channel.gridFed < wanted) {
        uint32_t row = channel.gridFed++;
        needGrid(channel, row);
        uint32_t limit = row + 1 == m_mbRows ? allRemainingRows : (row + 1) * channel.blocksHigh - half;
        overlapImageRows(JxrOverlapDirection::Forward, planeRecord(channel.plane), channel.grid, channel.blocksWide,
            channel.blocksHigh, chroma, channel.gridFiltered, limit);
        channel.gridFiltered = limit;
    }
}

// Runs the second transform over the grid values of each macroblock and quantises the result:
// value 0 with the DC step, the others with the lowpass step.
void JxrEncoder::quantiseRow(JxrEncoderChannel& channel, uint32_t mby)
{
    const JxrImage& image = planeRecord(channel.plane);
    int c = channel.channel;
    uint32_t wide = channel.blocksWide, high = channel.blocksHigh, blocks = wide * high;
    JxrQuantiser dcQuantiser(image.quantStep(image.qpDC[c], c == 0 ? 1 : 0));
    JxrQuantiser lpQuantiser(image.quantStep(image.qpLP[c][0], c == 0 ? 1 : 0));
    bool ownQuantisers = channel.plane == 0 && !image.tileQuantisers.empty();
    bool halve = image.scaledArithmetic() && channel.plane == 0 && c > 0;
    int32_t transformed[4][16];
    bool batched = false;
    for (uint32_t mbx = 0; mbx < m_mbColumns; ++mbx) {
        if (ownQuantisers) {
            uint8_t qps[3];
            int hpShift = 1;
            macroblockQPs(channel.plane, c, mbx, mby, qps, hpShift);
            dcQuantiser = JxrQuantiser(image.quantStep(qps[0], c == 0 ? 1 : 0));
            lpQuantiser = JxrQuantiser(image.quantStep(qps[1], c == 0 ? 1 : 0));
        }
        // Four macroblocks of full-resolution channels are transformed at a time: their lowpass
        // values are 4x4 blocks of the grid side by side.
        if (mbx % 4 == 0) {
            // A batch reads the grid directly, so it is not used where the values must be halved
            // first or the chroma transforms apply. With 6 columns, macroblocks 0 to 3 go together
            // and 4 and 5 singly.
            batched = !halve && channel.downsampling == 0 && mbx + 4 <= m_mbColumns;
            if (batched)
                forwardCoreTransform4(channel.grid.row(mby * high) + mbx * 4, 4, channel.grid.stride, transformed[0], 16, 4);
        }
        int32_t lowpassValues[16] = {};
        int32_t* lowpass = batched ? transformed[mbx % 4] : lowpassValues;
        if (!batched) {
            for (uint32_t b = 0; b < blocks; ++b)
                lowpass[b] = channel.grid.row(mby * high + b / wide)[mbx * wide + b % wide];
            if (halve) {
                for (uint32_t i = 0; i < blocks; ++i)
                    lowpass[i] >>= 1;
            }
            if (channel.downsampling == 2)
                forwardChroma420(lowpass);
            else if (channel.downsampling == 1)
                forwardChroma422(lowpass);
            else
                forwardCoreTransform(lowpass);
        }
        // The store holds two rows: row mby takes the place of row mby - 2, and the row above
        // stays readable.
        int32_t* out = &channel.coefficients[(size_t(mby % 2) * m_mbColumns + mbx) * 16];
        std::fill(out, out + 16, 0);
        if (blocks == 16 && m_image.bandsPresent != kEncodedBandDCOnly) {
            for (int i = 0; i < 16; i += 4)
                storeLanes(out + i, lpQuantiser(loadLanes(lowpass + i)));
        } else {
            // Subsampled chroma has 8 or 4 values, and the places after them stay 0. With DC alone
            // coded, the places from 1 on stay 0 in full channels too.
            for (uint32_t i = 1; m_image.bandsPresent != kEncodedBandDCOnly && i < blocks; ++i)
                out[i] = lpQuantiser(lowpass[i]);
        }
        // Must come last, as the four-lane loop has also put a lowpass-quantised value in place 0.
        out[0] = dcQuantiser(lowpass[0]);
    }
}

// The entry to the pipeline for one channel. Rows already done cost nothing, and missing ones are
// made in ascending order, so the earlier stages receive their requests in order too.
void JxrEncoder::needCoefficients(JxrEncoderChannel& channel, uint32_t mby)
{
    while (channel.coefficientsReady <= mby) {
        uint32_t row = channel.coefficientsReady++;
        needLowpass(channel, row);
        quantiseRow(channel, row);
    }
}

// Encodes the image once. The mark is set before the run, so a failed attempt cannot be repeated
// on the same image, whose header fields and tile arrays may already have been changed.
int32_t JxrImage::encode(JxrContainer* container)
{
    if (m_error)
        return m_error;
    if (m_encoded || m_ownsTileArrays || !indexTable.empty())
        return setError(-5);
    m_encoded = true;
    JxrEncoder encoder(*this);
    int32_t result = encoder.run(container);
    // An error recorded on the image during the run is reported even when run itself returned 0.
    return result ? result : m_error;
}

} // namespace glimt::jxr
