/*
 * Decodes Sorenson Spark pictures into planar 4:2:0 buffers. A decode call finds the core behind
 * the handle, parses the picture header, rebuilds the macroblocks in raster order into one of two
 * buffers, optionally runs the deblocking filter and points the handle's planes at the result. The
 * two buffers swap roles after each picture that later ones may refer to; a disposable picture
 * leaves them as they are. Bitstream errors collect in the shared bit reader, which the macroblock
 * loops poll and decodePicture turns into the result. The dequantisation table and the code trees
 * are shared between decoders, and nothing decodes without both.
 */
#include "codecs/video/SparkDecoder.h"

#include "codecs/video/internal/SparkBlockLayer.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace glimt::video {

using namespace spark;

namespace {

std::mutex s_dequantLock;
// Guarded by s_dequantLock; decodePicture refuses to run while this is 0.
int32_t s_dequantReferences = 0;

// Filled by parseHeader. The coded sizes are the picture's sizes rounded up to whole macroblocks:
// 160 x 120 is coded as 160 x 128.
struct SparkPictureHeader {
    int32_t temporalReference { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    int32_t codedWidth { 0 };
    int32_t codedHeight { 0 };
    int32_t type { 0 };
    bool deblocking { false };
    int32_t quant { 0 };
    int32_t version { 0 };
};

// One picture buffer: three planes with a 16-sample border on every side.
struct BufferSet {
    std::unique_ptr<uint8_t[]> storage;
    // Pointers into storage at sample (0, 0) of each plane, past the border, so negative offsets
    // down to the border's width stay inside the allocation.
    PlaneSet planes {};
};


} // namespace

void SparkTables::acquireDequant()
{
    std::lock_guard<std::mutex> guard(s_dequantLock);
    ++s_dequantReferences;
    dequantisationRow(1);
}

void SparkTables::releaseDequant()
{
    std::lock_guard<std::mutex> guard(s_dequantLock);
    // An unmatched release stops at 0. A count of -1 would make the next acquire end at 0, and
    // holdsDequant would then deny a reference that is held.
    if (s_dequantReferences > 0)
        --s_dequantReferences;
}

bool SparkTables::holdsDequant()
{
    std::lock_guard<std::mutex> guard(s_dequantLock);
    return s_dequantReferences > 0;
}

// The state of one decoder: two picture buffers that alternate as reference and destination.
class SparkDecoderCore final : public VideoCodecInstance {
public:
    ~SparkDecoderCore() override
    {
        if (m_holdsTrees)
            releaseCodeTrees(m_treeGeneration);
    }

    static std::unique_ptr<SparkDecoderCore> create(int32_t width, int32_t height);
    static uint32_t parseHeader(SparkBitstream& reader, SparkPictureHeader& header);
    uint32_t decodePicture(const uint8_t* data, int32_t length, VideoPlanes& out, int32_t& lumaStride,
        int32_t& chromaStride);

    // Only 0 and 2 are tested when a picture is finished; with other values the filter stays off.
    int32_t deblockingMode { 0 };
    int32_t picturesDecoded { 0 };

private:
    bool allocate();
    uint32_t decodeIntraPicture(const CodeTrees& trees, const SparkPictureHeader& header, const PlaneSet& destination);
    uint32_t decodeInterPicture(const CodeTrees& trees, const SparkPictureHeader& header, const PlaneSet& reference,
        const PlaneSet& destination);
    void decodeIntraMacroblock(const CodeTrees& trees, int32_t version, int32_t quant, int32_t cbpy, int32_t cbpc,
        const PlaneSet& destination, int32_t x, int32_t y);
    void prefetchMacroblocks(const PlaneSet& reference, const PlaneSet& destination, int32_t x, int32_t y) const;

    bool m_holdsTrees { false };
    // The generation of the trees taken in create. Decoding looks the trees up by it and stops
    // when they are no longer current.
    uint32_t m_treeGeneration { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    int32_t m_codedWidth { 0 };
    int32_t m_codedHeight { 0 };
    int32_t m_columns { 0 };
    int32_t m_rows { 0 };
    int32_t m_lumaStride { 0 };
    int32_t m_chromaStride { 0 };
    // The buffer the next picture is decoded into; m_target ^ 1 is the reference.
    int32_t m_target { 0 };
    SparkBitstream m_reader;
    BufferSet m_buffers[2];
    std::vector<uint16_t> m_macroblockTypes;
    // The quantiser of each macroblock, read by the deblocking filter. A macroblock that is not
    // coded keeps the entry it had from an earlier picture.
    std::vector<int32_t> m_macroblockQuant;
    std::vector<MacroblockVectors> m_vectors;
    // Residuals of one macroblock: 256 luma values as 16 rows of 16, then 64 for U and 64 for V.
    int16_t m_residual[384] {};
};

std::unique_ptr<SparkDecoderCore> SparkDecoderCore::create(int32_t width, int32_t height)
{
    // The product is taken in 64 bits because 65535 x 65535 does not fit in 32.
    if (width <= 0 || height <= 0 || int64_t(width) * height > SparkDecoder::kMaxPicturePixels)
        return nullptr;
    std::unique_ptr<SparkDecoderCore> core(new (std::nothrow) SparkDecoderCore);
    if (!core)
        return nullptr;
    // Recorded before allocate runs, so that when allocation fails the destructor gives the tree
    // reference back.
    core->m_holdsTrees = acquireCodeTrees(core->m_treeGeneration) != nullptr;
    core->m_width = width;
    core->m_height = height;
    if (!core->m_holdsTrees || !core->allocate())
        return nullptr;
    return core;
}

// Sizes everything from the coded size. With the 16-sample border, 160 x 120 gives 10 x 8
// macroblocks, a luma stride of 160 + 32 = 192 and a chroma stride of 80 + 32 = 112.
bool SparkDecoderCore::allocate()
{
    m_codedWidth = roundUp16(m_width);
    m_codedHeight = roundUp16(m_height);
    m_columns = m_codedWidth / 16;
    m_rows = m_codedHeight / 16;
    m_lumaStride = m_codedWidth + 2 * border;
    m_chromaStride = m_codedWidth / 2 + 2 * border;
    size_t lumaBytes = static_cast<size_t>(m_lumaStride) * (m_codedHeight + 2 * border);
    size_t chromaBytes = static_cast<size_t>(m_chromaStride) * (m_codedHeight / 2 + 2 * border);
    size_t macroblocks = static_cast<size_t>(m_columns) * m_rows;
    for (BufferSet& set : m_buffers) {
        // The 96 spare bytes cover the three roundings below, each of which skips at most 31 bytes
        // (93 in all).
        set.storage.reset(new (std::nothrow) uint8_t[lumaBytes + 2 * chromaBytes + 96]);
        if (!set.storage)
            return false;
        uint8_t* base = set.storage.get();
        // An inter picture may arrive before any intra one; it then predicts from this even grey
        // instead of uninitialised memory.
        std::memset(base, 127, lumaBytes + 2 * chromaBytes + 96);
        auto align = [](uint8_t* pointer) {
            return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(pointer) + 31) & ~uintptr_t(31));
        };
        uint8_t* y = align(base);
        uint8_t* u = align(y + lumaBytes);
        uint8_t* v = align(u + chromaBytes);
        set.planes.y = y + border * m_lumaStride + border;
        set.planes.u = u + border * m_chromaStride + border;
        set.planes.v = v + border * m_chromaStride + border;
    }
    try {
        m_macroblockTypes.assign(macroblocks, 0);
        m_macroblockQuant.assign(macroblocks, 0);
        m_vectors.assign(macroblocks, MacroblockVectors {});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Shared by decodePicture and peekHeader, so it touches no decoder state. It accepts picture type
// 3 and a quantiser of 0; the decoding functions deal with those.
uint32_t SparkDecoderCore::parseHeader(SparkBitstream& reader, SparkPictureHeader& header)
{
    // Sixteen 0 bits and a 1 start a picture. The encoder writes this and the 5-bit version
    // together as 33 in 22 bits: 1 << 5 | 1, version 1.
    if (reader.remainingBits() < 17 || reader.readBits(17) != 1)
        return VideoResultInvalidBitstream;
    header.version = static_cast<int32_t>(reader.readBits(5));
    if (header.version > 1)
        return VideoResultInvalidBitstream;
    header.temporalReference = static_cast<int32_t>(reader.readBits(8));
    static const int32_t fixedSizes[][2] = { { 352, 288 }, { 176, 144 }, { 128, 96 }, { 320, 240 }, { 160, 120 } };
    uint32_t sizeCode = reader.readBits(3);
    if (sizeCode == 0 || sizeCode == 1) {
        int bits = sizeCode == 0 ? 8 : 16;
        header.width = static_cast<int32_t>(reader.readBits(bits));
        header.height = static_cast<int32_t>(reader.readBits(bits));
    } else if (sizeCode == 7) {
        return VideoResultInvalidBitstream;
    } else {
        // Codes 2 to 6 index the table from 0: code 5 gives entry 3, 320 x 240.
        header.width = fixedSizes[sizeCode - 2][0];
        header.height = fixedSizes[sizeCode - 2][1];
    }
    // Looked at before the sizes, so that data ending inside them reports the reader's error.
    if (reader.hasError())
        return reader.takeError();
    if (!header.width || !header.height)
        return VideoResultInvalidBitstream;
    header.codedWidth = roundUp16(header.width);
    header.codedHeight = roundUp16(header.height);
    header.type = static_cast<int32_t>(reader.readBits(2));
    header.deblocking = reader.readBit();
    header.quant = static_cast<int32_t>(reader.readBits(5));
    // Extra information: bytes announced by a 1 bit each, ended by a 0 bit.
    while (reader.readBit())
        reader.readBits(8);
    return reader.takeError();
}

// Bit 8 of cbpy is the upper left luma block and bit 1 the lower right; in cbpc, 2 is U and 1 is
// V. All six blocks are read whatever their bits say, in this order: the encoder writes a DC term
// for each intra block and adds coefficient events only for the coded ones.
void SparkDecoderCore::decodeIntraMacroblock(const CodeTrees& trees, int32_t version, int32_t quant, int32_t cbpy,
    int32_t cbpc, const PlaneSet& destination, int32_t x, int32_t y)
{
    for (int32_t block = 0; block < 4; ++block) {
        uint8_t* target = destination.y + static_cast<ptrdiff_t>(y + 8 * (block >> 1)) * m_lumaStride + x + 8 * (block & 1);
        decodeIntraBlock(cbpy & (8 >> block), m_reader, trees, version, quant, target, m_lumaStride);
    }
    ptrdiff_t chroma = static_cast<ptrdiff_t>(y / 2) * m_chromaStride + x / 2;
    decodeIntraBlock(cbpc & 2, m_reader, trees, version, quant, destination.u + chroma, m_chromaStride);
    decodeIntraBlock(cbpc & 1, m_reader, trees, version, quant, destination.v + chroma, m_chromaStride);
}

namespace {

// The inverse of the encoder's dquantCodes: code 1 is a change of -2, code 2 a change of +1.
int32_t readDquant(SparkBitstream& reader)
{
    static const int32_t changes[4] = { -1, -2, 1, 2 };
    return changes[reader.readBits(2)];
}

} // namespace

// Returns Ok even when the data runs out: the loops stop at the reader's error, which
// decodePicture checks itself.
uint32_t SparkDecoderCore::decodeIntraPicture(const CodeTrees& trees, const SparkPictureHeader& header,
    const PlaneSet& destination)
{
    int32_t quant = header.quant;
    for (int32_t row = 0; row < m_rows && !m_reader.hasError(); ++row) {
        for (int32_t column = 0; column < m_columns && !m_reader.hasError(); ++column) {
            int32_t symbol;
            // Stuffing stands for no macroblock, so symbols are read until a real one comes,
            // without advancing the column.
            do
                symbol = trees.intraMcbpc.decode(m_reader);
            while (symbol == intraStuffing && !m_reader.hasError());
            if (m_reader.hasError())
                break;
            int32_t cbpy = trees.cbpy.decode(m_reader);
            // Symbols from 4 up carry a quantiser change, and the low two bits are the chroma
            // pattern: 6 means a change, with U coded and V not. The change follows cbpy in the
            // stream, so the order of these reads matters.
            if (symbol >= 4)
                quant += readDquant(m_reader);
            // Applied to every macroblock, so a header quantiser of 0 works as 1, and 31 with a
            // change of +2 stays 31.
            quant = std::clamp(quant, 1, 31);
            if (m_reader.hasError())
                break;
            decodeIntraMacroblock(trees, header.version, quant, cbpy, symbol & 3, destination, column * 16, row * 16);
            m_macroblockQuant[row * m_columns + column] = quant;
        }
    }
    return VideoResultOk;
}

uint32_t SparkDecoderCore::decodeInterPicture(const CodeTrees& trees, const SparkPictureHeader& header,
    const PlaneSet& reference, const PlaneSet& destination)
{
    // The macroblock loops write only the coded area, but motion vectors may reach outside it, so
    // the reference's borders are renewed before anything is predicted from it.
    padPlane(reference.y, m_codedWidth, m_codedHeight, m_lumaStride);
    padPlane(reference.u, m_codedWidth / 2, m_codedHeight / 2, m_chromaStride);
    padPlane(reference.v, m_codedWidth / 2, m_codedHeight / 2, m_chromaStride);
    // Intra and uncoded macroblocks never store vectors. Clearing them all first makes those count
    // as zero when a neighbour's vector is predicted, as in the encoder, instead of leaving the
    // last picture's.
    std::fill(m_vectors.begin(), m_vectors.end(), MacroblockVectors {});
    int32_t quant = header.quant;
    for (int32_t row = 0; row < m_rows && !m_reader.hasError(); ++row) {
        for (int32_t column = 0; column < m_columns && !m_reader.hasError(); ++column) {
            int32_t index = row * m_columns + column;
            int32_t x = column * 16;
            int32_t y = row * 16;
            // Four macroblocks span 64 luma bytes, so one request per group is enough, made one
            // group ahead. Past the last column the address is of no use, but a prefetch does not
            // fault.
            if (column % 4 == 0)
                prefetchMacroblocks(reference, destination, x + 64, y);
            // Starts as stuffing so that the loop below is entered.
            int32_t symbol = interStuffing;
            bool notCoded = false;
            // Stuffing decodes the same macroblock again, from its COD bit.
            while (symbol == interStuffing && !m_reader.hasError()) {
                notCoded = m_reader.readBit();
                if (notCoded)
                    break;
                symbol = trees.interMcbpc.decode(m_reader);
            }
            if (m_reader.hasError())
                break;
            if (notCoded) {
                copyMacroblock(reference, destination, x, y, m_lumaStride, m_chromaStride);
                m_macroblockTypes[index] = 0;
                continue;
            }
            // The encoder writes 4 x type + cbpc: symbol 9 is type 2 (four vectors) with cbpc 1,
            // only V coded.
            int32_t type = symbol / 4;
            int32_t cbpc = symbol % 4;
            int32_t cbpy = trees.cbpy.decode(m_reader);
            if (type > 4)
                return VideoResultInvalidMacroblock;
            if (type == 1 || type == 4)
                quant = std::clamp(quant + readDquant(m_reader), 1, 31);
            if (m_reader.hasError())
                break;
            // Reached with a header quantiser of 0 when no change has been read yet; unlike an
            // intra picture, this one is refused.
            if (quant < 1 || quant > 31)
                return VideoResultInvalidMacroblock;
            m_macroblockTypes[index] = static_cast<uint16_t>(type);
            if (type >= 3) {
                decodeIntraMacroblock(trees, header.version, quant, cbpy, cbpc, destination, x, y);
            } else {
                // Inter macroblocks carry the luma pattern inverted: a decoded 15 means no luma
                // block is coded. Intra ones above use it as it is.
                cbpy = 15 - cbpy;
                bool fourVectors = type == 2;
                decodeMotionVectors(m_reader, trees, m_vectors, column, row, m_columns, fourVectors);
                // Chroma goes above luma: cbpc 2 with cbpy 9 gives 0x29, which is U, the upper
                // left and the lower right block.
                uint32_t codedMask = static_cast<uint32_t>(cbpc << 4 | cbpy);
                for (int32_t block = 0; block < 6 && !m_reader.hasError(); ++block) {
                    static const uint32_t bits[6] = { 8, 4, 2, 1, 0x20, 0x10 };
                    if (!(codedMask & bits[block]))
                        continue;
                    // Luma blocks interleave in rows of 16, so block 3 starts at 128 + 8 = 136; V,
                    // block 5, starts at 256 + 64 = 320.
                    int16_t* residual = block < 4 ? m_residual + (block >> 1) * 128 + (block & 1) * 8
                                                  : m_residual + 256 + (block - 4) * 64;
                    // A block abandoned for running past its end contributes no residual.
                    if (!decodeInterBlock(m_reader, trees, header.version, quant, residual, block < 4 ? 16 : 8))
                        codedMask &= ~bits[block];
                }
                if (m_reader.hasError())
                    break;
                // Waits for all six blocks, since any of them may still drop its bit from the
                // mask.
                compensateMacroblock(m_vectors[index], fourVectors, x, y, reference, destination, m_residual,
                    m_lumaStride, m_chromaStride, codedMask);
            }
            m_macroblockQuant[index] = quant;
        }
    }
    return VideoResultOk;
}

void SparkDecoderCore::prefetchMacroblocks(const PlaneSet& reference, const PlaneSet& destination, int32_t x, int32_t y) const
{
    // The four macroblocks from (x, y) share their cache lines: their reference rows (with the
    // rows a vector reaches above and below) are asked for while the ones before them decode, and
    // so are the destination's, which they overwrite.
    for (int32_t row = -1; row <= 16; ++row) {
        __builtin_prefetch(reference.y + static_cast<ptrdiff_t>(y + row) * m_lumaStride + x);
        if (row >= 0 && row < 16)
            __builtin_prefetch(destination.y + static_cast<ptrdiff_t>(y + row) * m_lumaStride + x, 1);
    }
    for (int32_t row = 0; row < 8; ++row) {
        ptrdiff_t offset = static_cast<ptrdiff_t>(y / 2 + row) * m_chromaStride + x / 2;
        __builtin_prefetch(reference.u + offset);
        __builtin_prefetch(reference.v + offset);
        __builtin_prefetch(destination.u + offset, 1);
        __builtin_prefetch(destination.v + offset, 1);
    }
}

// Decodes into the target buffer and swaps roles only at the end. A picture that fails midway
// leaves the reference's samples in place, and the next one overwrites the damaged target.
uint32_t SparkDecoderCore::decodePicture(const uint8_t* data, int32_t length, VideoPlanes& out, int32_t& lumaStride,
    int32_t& chromaStride)
{
    // Trees freed at an out-of-memory abort are not the ones this decoder took.
    const CodeTrees* trees = currentCodeTrees(m_treeGeneration);
    if (!SparkTables::holdsDequant() || !trees)
        return VideoResultInvalidBitstream;
    m_reader.attach(data, std::max(length, 0));
    SparkPictureHeader header;
    if (uint32_t result = parseHeader(m_reader, header))
        return result;
    // The buffers fit one size only; the caller learns of the new size before anything is written.
    if (header.width != m_width || header.height != m_height)
        return VideoResultSizeChanged;
    // The reserved picture type decodes nothing: it is refused rather than shown as a stale buffer.
    if (header.type == 3)
        return VideoResultInvalidBitstream;

    const PlaneSet& destination = m_buffers[m_target].planes;
    uint32_t result = header.type == SparkPictureIntra
        ? decodeIntraPicture(*trees, header, destination)
        : decodeInterPicture(*trees, header, m_buffers[m_target ^ 1].planes, destination);
    // The reader's error goes first: a macroblock refused after the data ran out is reported as
    // the read error.
    if (uint32_t error = m_reader.takeError())
        return error;
    if (result)
        return result;

    ++picturesDecoded;
    bool disposable = header.type == SparkPictureDisposable;
    int32_t output = m_target;
    // Example with m_target 0: the picture is decoded into buffer 0 and its filtered form goes to
    // buffer 1, whose old reference is no longer needed. The next picture then predicts from 0 and
    // overwrites 1. A disposable picture is filtered in place, because buffer 1 must remain the
    // reference.
    if (deblockingMode == 2 || (deblockingMode == 0 && header.deblocking)) {
        // The filtered picture is shown; the unfiltered one stays the reference (the filter copies
        // it into the other buffer as it goes).
        if (!disposable)
            output = m_target ^ 1;
        deblockPicture(m_buffers[output].planes, m_lumaStride, m_chromaStride, m_codedWidth, m_codedHeight,
            m_macroblockQuant.data(), true, disposable ? nullptr : &destination);
    }
    const PlaneSet& shown = m_buffers[output].planes;
    // These point into the decoder's own buffers, so a later decode overwrites what they show.
    out.y = shown.y;
    out.u = shown.u;
    out.v = shown.v;
    lumaStride = m_lumaStride;
    chromaStride = m_chromaStride;
    if (!disposable)
        m_target ^= 1;
    return VideoResultOk;
}

namespace {

// Null both for a handle without an instance and for one holding another kind of decoder; callers
// report either as VideoResultNoDecoder.
SparkDecoderCore* coreOf(const VideoCodecHandle& handle)
{
    return dynamic_cast<SparkDecoderCore*>(handle.instance.get());
}

} // namespace

std::unique_ptr<VideoCodecHandle> SparkDecoder::create(int32_t width, int32_t height)
{
    std::unique_ptr<VideoCodecHandle> handle(new (std::nothrow) VideoCodecHandle(width, height));
    if (!handle || !handle->colorTable)
        return nullptr;
    handle->instance = SparkDecoderCore::create(width, height);
    return handle;
}

uint32_t SparkDecoder::decode(VideoCodecHandle& handle, const uint8_t* data, int32_t length, const PixelTarget* target)
{
    SparkDecoderCore* core = coreOf(handle);
    if (!core)
        return VideoResultNoDecoder;
    VideoPlanes planes;
    int32_t lumaStride = 0;
    int32_t chromaStride = 0;
    if (uint32_t result = core->decodePicture(data, length, planes, lumaStride, chromaStride))
        return result;
    // Set only after success, so a failed picture leaves the handle's pointers and strides as they
    // were.
    handle.planes.y = planes.y;
    handle.planes.u = planes.u;
    handle.planes.v = planes.v;
    handle.lumaStride = lumaStride;
    handle.chromaStride = chromaStride;
    if (target)
        handle.convertFrame(target);
    return VideoResultOk;
}

// Uses a reader of its own and leaves the decoder's state alone. The size is not compared with the
// handle's, so a caller can find out the new one after VideoResultSizeChanged. Every parse failure
// is reported as VideoResultInvalidBitstream.
uint32_t SparkDecoder::peekHeader(VideoCodecHandle& handle, const uint8_t* data, int32_t length, int32_t* type,
    int32_t* width, int32_t* height)
{
    if (!coreOf(handle))
        return VideoResultNoDecoder;
    SparkBitstream reader;
    reader.attach(data, std::max(length, 0));
    SparkPictureHeader header;
    if (SparkDecoderCore::parseHeader(reader, header))
        return VideoResultInvalidBitstream;
    if (type)
        *type = header.type;
    if (width)
        *width = header.width;
    if (height)
        *height = header.height;
    return VideoResultOk;
}

uint32_t SparkDecoder::setOption(VideoCodecHandle& handle, const SparkOption& option)
{
    SparkDecoderCore* core = coreOf(handle);
    if (!core)
        return VideoResultNoDecoder;
    if (option.kind != SparkOption::kindDeblocking)
        return VideoResultBadOption;
    // Takes effect from the next decoded picture; the one already shown is not filtered again.
    core->deblockingMode = static_cast<int32_t>(option.value);
    return VideoResultOk;
}

int32_t SparkDecoder::releaseTables() { return releaseCurrentCodeTrees(); }

int32_t SparkDecoder::picturesDecoded(const VideoCodecHandle& handle)
{
    SparkDecoderCore* core = coreOf(handle);
    return core ? core->picturesDecoded : 0;
}

} // namespace glimt::video
