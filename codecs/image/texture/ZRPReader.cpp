/*
 * Turns a ZRP file in memory into one buffer: a 52-byte descriptor, then the levels face by face.
 * parse checks the header, allocates the zeroed buffer and walks the length-prefixed sections with
 * m_cursor, reading one block family and stepping over the rest. Coded formats split their blocks
 * into LZMA planes and JPEG XR images, which mergePlane and reconstructMacroblock put together
 * again in m_destination. Some merges read bits that an earlier section left in the block, so
 * section order matters. Workers write to that same destination and are waited for before it
 * changes.
 */
#include "codecs/image/texture/ZRPReader.h"

#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"
#include "codecs/image/texture/TextureBlockDecoders.h"

#include <lzma/LzmaDec.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glimt::texture {

namespace {

// How mergePlane puts a plane into the blocks: Store overwrites bytes, Or keeps the bits already
// there, PVRTCFlags spreads three bits over three bytes, and ModeBits unpacks two bits a block.
enum PlaneMode { PlaneStore, PlaneOr, PlanePVRTCFlags, PlaneModeBits };

// Tells reconstructMacroblock how to pack the decoded samples. KindNone goes with pixel images,
// which are handled before the kind is looked at.
enum SectionKind {
    KindNone = 0,
    KindDXTColours = 1,
    KindDXT5 = 2,
    KindETC1 = 3,
    KindPVRTCOpaque = 5,
    KindPVRTC = 6,
    KindETC2 = 8,
    KindETC2Alpha = 9,
};

// Sides are powers of two, so the division is exact from 4 up; sides of 1 and 2 still take one
// block.
uint32_t dxtBlocks(uint32_t size) { return std::max<uint32_t>(size / 4, 1); }
// PVRTC data covers at least 8 pixels a side, so a side of 4 gives 2 blocks where dxtBlocks gives
// 1.
uint32_t pvrtcBlocks(uint32_t size) { return std::max<uint32_t>(size, 8) / 4; }

void* lzmaAlloc(void*, size_t size) { return std::malloc(size); }
void lzmaFree(void*, void* address) { std::free(address); }
ISzAlloc lzmaAllocator = { lzmaAlloc, lzmaFree };

// The index plane of a DXT level merging on a worker.
struct IndexPlaneJob {
    ZRPReader* reader;
    // Copied from m_cursor, which moves on to later sections while the worker is still reading
    // this one.
    size_t cursor;
    uint32_t length;
    uint32_t blocks;
    int bytesPerBlock;
    int blockSize;
    int offset;
    int mode;
    // Written by the worker; the starting thread reads it only after waiting.
    bool failed;
};

// User data for the image callback, which is told the macroblock position but not the size of the
// image it belongs to.
struct JxrTarget {
    ZRPReader* reader;
    int32_t width;
    int32_t height;
};

// Bridges the plain function callback to the reader. The target lives on the stack of
// decodeJxrImage, so this may run only while that decode does.
void deliverMacroblock(glimt::jxr::JxrImage* image, int32_t mbx, int32_t mby, const int32_t* block)
{
    auto* target = static_cast<JxrTarget*>(image->userData());
    target->reader->reconstructMacroblock(target->width, target->height, mbx, mby, block);
}

// Limits a colour difference to what three signed bits hold, -4 to 3. Callers then mask with 7, so
// -1 is stored as 7.
int clampDelta(int v)
{
    return v < -4 ? -4 : v > 3 ? 3 : v;
}

// Bits hi..lo of v, moved to start at bit `to`.
uint32_t bitsOf(int32_t v, int hi, int lo, int to)
{
    // bitsOf(0xB4, 7, 4, 12) shifts down to 0xB, masks with 0xF and returns 0xB000. The field must
    // be narrower than 32 bits or the mask's shift is undefined; callers here take at most six.
    uint32_t field = (uint32_t(v) >> lo) & ((1u << (hi - lo + 1)) - 1);
    return field << to;
}

} // namespace

// A JPEG XR section's codestream and what its container says of it.
struct ZRPJxrSection {
    // Points into the file's bytes, not into the container, so it stays valid after the container
    // is destroyed.
    const uint8_t* codestream;
    uint32_t length;
    int32_t pixelFormat;
    int32_t width;
    int32_t height;
    bool separateAlpha;
    uint8_t imageBands;
    uint8_t alphaBands;
};

namespace {

// One tile row of a section decoding on a worker.
struct JxrTileRowJob {
    ZRPReader* reader;
    const ZRPJxrSection* section;
    int32_t row;
    bool failed;
};

} // namespace


// The bytes are borrowed and must outlive the reader's parsing. Null data is given size 0, which
// parse turns down at its first size check.
ZRPReader::ZRPReader(int contentVersion, const uint8_t* data, size_t length, bool alphaBlockSwitch, uint8_t defaultVersion)
    : m_contentVersion(contentVersion)
    , m_data(data)
    , m_size(data ? length : 0)
    , m_alphaBlockSwitch(alphaBlockSwitch)
    , m_defaultVersion(defaultVersion)
{
}

ZRPReader::~ZRPReader()
{
    freeOutput();
}

// Clearing pointer and size together makes levelData return null and lets this be called again.
// Pointers handed out earlier by levelData die here.
void ZRPReader::freeOutput()
{
    std::free(m_output);
    m_output = nullptr;
    m_outputSize = 0;
}

bool ZRPReader::isBlockFormat() const
{
    int code = formatCode();
    return (code >= 2 && code <= 5) || code >= 10;
}

// The codes whose families are stored as separate planes and images. The remaining block formats,
// 3, 5 and 11, keep each family as one raw section.
bool ZRPReader::isCodedBlockFormat() const
{
    int code = formatCode();
    return code == 2 || code == 4 || code == 10 || code == 12 || code == 13;
}

// At the end of the data this returns 0 and stays put, so a caller cannot tell a missing byte from
// a zero one.
uint8_t ZRPReader::readByte()
{
    if (m_cursor >= m_size)
        return 0;
    return m_data[m_cursor++];
}

// Lengths are big-endian, three bytes wide in version 0 and four later: 00 01 2C reads as 300. A
// field that cannot be read gives 0 without moving the cursor, which callers treat like an empty
// section.
uint32_t ZRPReader::readLength()
{
    size_t width = m_version == 0 ? 3 : 4;
    // A field is read only when at least one more byte of the data follows it.
    if (m_cursor + width >= m_size)
        return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = (value << 8) | m_data[m_cursor + i];
    m_cursor += width;
    return value;
}

// Bytes one level takes in the output. The result depends on m_target and m_alpha, so parse sets
// both before its first call. Pixel formats are settled by code alone; the target matters for
// block formats.
uint64_t ZRPReader::levelSize(uint32_t w, uint32_t h) const
{
    int code = formatCode();
    if (code == 0 || code == 1)
        return uint64_t(w) * h * 4;
    if (code >= 6 && code <= 9)
        return uint64_t(w) * h * 2;
    if (m_target >= ZRPTargetPixelsFirstFamily)
        return uint64_t(w) * h * 4;
    if (m_target == ZRPTargetPVRTC) {
        uint64_t blocks = uint64_t(pvrtcBlocks(w)) * pvrtcBlocks(h);
        // Codes 10 and 11 reserve room for two PVRTC textures: a 16x16 level has 4 x 4 blocks, 128
        // bytes, and takes 256 here.
        return blocks * 8 * ((code == 10 || code == 11) ? 2 : 1);
    }
    uint64_t blocks = uint64_t(dxtBlocks(w)) * dxtBlocks(h);
    uint64_t size = blocks * 8;
    if (m_alpha)
        size += blocks * 8;
    if (m_target == ZRPTargetETC2 && (code == 12 || code == 13))
        size += blocks / 4;
    return size;
}

// These counts must equal the number of steps readCodedFamily queues for the same family and code.
// If they differ, skipping a family leaves the cursor in the middle of it and the following
// lengths are read from the wrong bytes.
int ZRPReader::familySectionCount(Family family) const
{
    int code = formatCode();
    if (!isCodedBlockFormat())
        return 1;
    bool alphaFormat = code == 4 || code == 10 || code == 13;
    switch (family) {
    case Family::DXT: return alphaFormat ? 4 : 2;
    case Family::PVRTC: return 3;
    case Family::ETC1: return 3;
    case Family::ETC2:
        if (code == 2)
            return 3;
        if (code == 12)
            return 4;
        return code == 13 ? 7 : 6;
    }
    return 0;
}

bool ZRPReader::skipSections(int count)
{
    // Families passed over are not checked: a length past the end leaves the cursor there.
    for (int i = 0; i < count; ++i) {
        // Held in 64 bits so that adding the cursor cannot wrap before the sum is limited to the
        // file size.
        uint64_t length = readLength();
        m_cursor = size_t(std::min<uint64_t>(m_cursor + length, m_size));
    }
    return true;
}

// Fills the first 52 bytes of m_output. It needs the buffer allocated and m_outputSize,
// m_mipCount, m_alpha and m_target already set.
void ZRPReader::writeDescriptor()
{
    ZRPTextureDescriptor d {};
    int code = formatCode();
    d.headerSize = 52;
    d.height = 1u << m_log2Height;
    d.width = 1u << m_log2Width;
    d.mipLevelsMinus1 = uint32_t(m_mipCount - 1);
    // Fits 32 bits because parse refuses totals of 0xFFFFFFFF and above.
    d.dataSize = uint32_t(m_outputSize - 52);
    d.magic[0] = 'P';
    d.magic[1] = 'V';
    d.magic[2] = 'R';
    d.magic[3] = '!';
    d.surfaces = 1;
    uint32_t flags = 0;
    if (m_mipCount != 1)
        flags |= 0x100;
    if (m_formatByte & 0x80)
        flags |= 0x1000;
    if (code == 10 || code == 11)
        flags |= 0x20000;
    const uint32_t all = 0xFFFFFFFF;
    auto masks = [&](uint32_t bits, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        d.bitsPerPixel = bits;
        d.redMask = r;
        d.greenMask = g;
        d.blueMask = b;
        d.alphaMask = a;
    };
    // The pixel codes are tested before the target because their data is the same for whichever
    // target was asked.
    if (code == 0) {
        flags |= 0x15;
        masks(32, 0xFF, 0xFF, 0xFF, 0);
    } else if (code == 1) {
        flags |= 0x12;
        masks(32, 0xFF, 0xFF, 0xFF, 0xFF);
    } else if (code == 6 || code == 7) {
        flags |= 0x10010;
        masks(16, 0xF, 0xF, 0xF, 0xF);
    } else if (code == 8 || code == 9) {
        flags |= 0x10013;
        masks(16, 0x1F, 0x3F, 0x1F, 0);
    } else if (m_target >= ZRPTargetPixelsFirstFamily) {
        flags |= 0x15;
        masks(32, 0xFF, 0xFF, 0xFF, 0);
    } else if (m_target == ZRPTargetDXT) {
        flags |= m_alpha ? 0x24 : 0x20;
        masks(m_alpha ? 8 : 4, all, all, all, m_alpha ? all : 0);
    } else if (m_target == ZRPTargetPVRTC) {
        flags |= 0x10219;
        masks(4, all, all, all, m_alpha ? all : 0);
    } else if (m_target == ZRPTargetETC1) {
        flags |= 0x10036;
        masks(m_alpha ? 8 : 4, all, all, all, m_alpha ? all : 0);
    } else {
        flags |= m_alpha ? 0x10038 : 0x10037;
        masks(m_alpha ? 8 : 4, all, all, all, m_alpha ? all : 0);
    }
    d.flagsAndPixelType = flags;
    std::memcpy(m_output, &d, sizeof d);
}

// Checks the header, sizes the whole output before decoding, then fills it section by section. It
// can be called again with another target, which frees the earlier output first. A failure inside
// the level loop leaves the partly filled output in place until the next parse or the destructor.
bool ZRPReader::parse(int target)
{
    m_target = target;
    std::memset(m_emptyFlags, 0, sizeof m_emptyFlags);
    freeOutput();
    m_cursor = 0;
    m_writePosition = 0;
    if (target < 0 || target > ZRPTargetPixelsETC1)
        return false;
    // The size test comes first: the signature and the marker byte read next need indices 0 to 6.
    if (m_size < 7 || m_data[0] != 'Z' || m_data[1] != 'R' || m_data[2] != 'P')
        return false;
    uint64_t headerBytes;
    // A marker of 0xFF at byte 6 means an explicit version follows at byte 7 and the header length
    // starts at byte 8. Otherwise the length starts right after the signature and the version is
    // the constructor's default.
    if (m_data[6] == 0xFF) {
        if (m_contentVersion < 30)
            return false;
        // A 7-byte file gets version 0 here and fails the header length check below, which wants
        // at least 12 bytes.
        m_version = m_size > 7 ? m_data[7] : 0;
        // Versions above 2 are accepted only from content version 46 on.
        if (m_contentVersion <= 45 && m_version > 2)
            return false;
        m_cursor = 8;
        headerBytes = 12;
    } else {
        // The 32-bit probe must be readable: a 7-byte file is refused.
        if (m_size <= 7)
            return false;
        m_version = m_defaultVersion;
        m_cursor = 3;
        headerBytes = 6;
    }
    // The ETC2 family is present in the sections from version 3 on, so there would be nothing to
    // read for this target.
    if (target == ZRPTargetETC2 && m_version < 3)
        return false;
    m_headerLength = readLength();
    // Added in 64 bits, so a header length near the 32-bit limit cannot wrap and pass.
    if (m_size < uint64_t(m_headerLength) + headerBytes)
        return false;
    m_formatByte = readByte();
    int code = formatCode();
    // Codes 12 and 13 need version 3 or later.
    if (code > (m_version < 3 ? 11 : 13))
        return false;
    // Sides are stored as exponents: 8 means 256 pixels, and the limit of 12 means 4096.
    m_log2Width = readByte();
    m_log2Height = readByte();
    if (m_log2Width > 12 || m_log2Height > 12)
        return false;
    if (m_cursor >= m_size)
        return false;
    m_mipCount = readByte();
    // Thirteen levels are enough to halve 4096 down to 1.
    if (m_mipCount < 1 || m_mipCount > 13)
        return false;
    // The chain may run until the longer side reaches 1: exponents 8 and 4 (256x16) allow nine
    // levels, the shorter side staying at 1 for the last ones.
    if (m_mipCount - 1 > m_log2Width && m_mipCount - 1 > m_log2Height)
        return false;
    // Block textures without further levels may be at most 1024 pixels a side.
    if (isBlockFormat() && m_mipCount == 1 && (m_log2Width > 10 || m_log2Height > 10))
        return false;
    // Must be set before the size loop below, since levelSize adds the alpha blocks by it.
    m_alpha = code == 1 || code == 4 || code == 5 || code == 6 || code == 10 || code == 11 || code == 13;
    m_modePlane = code == 12 || code == 13;
    if ((code == 4 || code == 5) && !m_alphaBlockSwitch)
        return false;

    int faces = (m_formatByte & 0x80) ? 6 : 1;
    uint64_t total = 52;
    // The shift runs left to right: 1 << 8 >> 3 is 32. A side that has been shifted down to 0
    // counts as 1.
    for (int level = 0; level < m_mipCount; ++level)
        total += levelSize(std::max(1u << m_log2Width >> level, 1u), std::max(1u << m_log2Height >> level, 1u)) * faces;
    if (total >= 0xFFFFFFFFull)
        return false;
    // Zeroed memory is needed, not just tidy: empty sections write nothing, and several merges OR
    // their bits into the block.
    m_output = static_cast<uint8_t*>(std::calloc(size_t(total), 1));
    if (!m_output)
        return false;
    m_outputSize = total;
    writeDescriptor();
    m_writePosition = 52;

    // Output order follows file order, faces outside and levels inside. levelData computes its
    // offsets from the same order, so the two must change together.
    for (int face = 0; face < faces; ++face) {
        for (int level = 0; level < m_mipCount; ++level) {
            uint32_t w = std::max(1u << m_log2Width >> level, 1u);
            uint32_t h = std::max(1u << m_log2Height >> level, 1u);
            uint64_t size = levelSize(w, h);
            uint8_t* destination = m_output + m_writePosition;
            bool empty = true;
            if (code == 0 || code == 1 || code == 6 || code == 8) {
                m_destination = destination;
                m_destinationSize = size;
                m_sectionKind = KindNone;
                uint32_t length = readLength();
                // The inner min keeps the subtraction from wrapping should the cursor lie past the
                // end.
                if (length > m_size - std::min(m_cursor, m_size))
                    return false;
                if (length) {
                    empty = false;
                    // Indexed by format code. Only codes 0, 1, 6 and 8 reach this table; the zeros
                    // fill the gaps between them.
                    static const int pixelFormats[9] = { 1, 11, 0, 0, 0, 0, 11, 0, 56 };
                    if (!decodeJxrSection(length, pixelFormats[code], w, h))
                        return false;
                    // decodeJxrSection reads at the cursor but leaves it alone, so the step over
                    // the section happens here.
                    m_cursor += length;
                }
            } else if (code == 7 || code == 9) {
                uint32_t length = readLength();
                if (length) {
                    // These pixels are stored raw, so the length must match the level exactly:
                    // 32x32 at two bytes a pixel needs 2048.
                    if (length != size || length > m_size - std::min(m_cursor, m_size))
                        return false;
                    std::memcpy(destination, m_data + m_cursor, length);
                    m_cursor += length;
                    empty = false;
                }
            } else if (m_target <= ZRPTargetETC2) {
                // The order in which the families lie in the file for each level. The block
                // targets use the same numbers, which is why the loop can compare its index with
                // m_target.
                Family families[4] = { Family::DXT, Family::PVRTC, Family::ETC1, Family::ETC2 };
                int familyCount = m_version >= 3 ? 4 : 3;
                for (int f = 0; f < familyCount; ++f) {
                    if (f != m_target) {
                        // Unwanted families still have to be walked through, because their length
                        // fields are the only way to find the next section.
                        skipSections(familySectionCount(families[f]));
                        continue;
                    }
                    if (!readFamily(families[f], destination, size, w, h, empty))
                        return false;
                }
            } else {
                if (!decodeLevelPixels(w, h, destination, empty))
                    return false;
            }
            m_emptyFlags[level] = empty ? 1 : 0;
            // Advances for empty levels too, which keeps later levels at the offsets levelData
            // expects.
            m_writePosition += size;
        }
    }
    return true;
}

// Returns a borrowed pointer into the output, or null. For three 32-bit levels of a 4x4 cube
// texture, a face takes 64 + 16 + 4 = 84 bytes, so level 1 of face 1 lies at 52 + 84 + 64 = 200.
uint8_t* ZRPReader::levelData(int level, int face) const
{
    if (!m_output || level < 0 || level > m_mipCount - 1 || face < 0)
        return nullptr;
    uint64_t faceSize = 0, before = 0;
    for (int l = 0; l < m_mipCount; ++l) {
        uint64_t size = levelSize(std::max(1u << m_log2Width >> l, 1u), std::max(1u << m_log2Height >> l, 1u));
        faceSize += size;
        if (l < level)
            before += size;
    }
    uint64_t offset = 52 + faceSize * uint64_t(face) + before;
    // A face past the file's faces would point outside the output.
    if (offset >= m_outputSize)
        return nullptr;
    return m_output + offset;
}

// Reads one family's blocks into a scratch buffer with readFamily and decodes them to 32-bit
// pixels. The other families are skipped, so on success the cursor stands at the next level
// whichever family was used. If the chosen family is empty or none is chosen, no blocks are
// decoded.
bool ZRPReader::decodeLevelPixels(uint32_t w, uint32_t h, uint8_t* pixels, bool& empty)
{
    int code = formatCode();
    bool yCoCg = code == 10 || code == 11;
    // For the formats without YCoCg the size is 16 bytes for each PVRTC block. PVRTC never counts
    // fewer blocks than DXT and 16 bytes is the largest block, so whichever family is chosen fits.
    uint64_t scratchSize = yCoCg ? uint64_t(std::max(w, 2u)) * std::max(h, 2u) * 8
                                 : uint64_t(pvrtcBlocks(w)) * pvrtcBlocks(h) * 16;
    uint8_t* scratch = static_cast<uint8_t*>(std::calloc(size_t(scratchSize), 1));
    if (!scratch)
        return false;
    Family families[4] = { Family::DXT, Family::PVRTC, Family::ETC1, Family::ETC2 };
    int familyCount = m_version >= 3 ? 4 : 3;
    int chosen = -1;
    bool ok = true;
    for (int f = 0; f < familyCount && ok; ++f) {
        // With the first-family target a family is tried until one is chosen; the other pixel
        // targets name one family by their distance from ZRPTargetPixelsDXT.
        bool wanted = m_target == ZRPTargetPixelsFirstFamily ? chosen < 0 : f == m_target - ZRPTargetPixelsDXT;
        if (!wanted) {
            skipSections(familySectionCount(families[f]));
            continue;
        }
        size_t start = m_cursor;
        bool familyEmpty = true;
        if (m_target == ZRPTargetPixelsFirstFamily) {
            // The first family whose sections are not all empty is the one decoded.
            int count = familySectionCount(families[f]);
            bool allEmpty = true;
            for (int s = 0; s < count; ++s) {
                uint32_t length = readLength();
                allEmpty &= length == 0;
                m_cursor = size_t(std::min<uint64_t>(m_cursor + uint64_t(length), m_size));
            }
            // Looking at the lengths moved the cursor, so it goes back for readFamily or
            // skipSections to read the same sections again.
            m_cursor = start;
            if (allEmpty) {
                skipSections(count);
                continue;
            }
        }
        ok = readFamily(families[f], scratch, scratchSize, w, h, familyEmpty);
        chosen = f;
        empty = familyEmpty;
    }
    auto* out = reinterpret_cast<uint32_t*>(pixels);
    bool alphaFormat = code == 4 || code == 5 || code == 10 || code == 11 || code == 13;
    if (ok && chosen >= 0 && !empty) {
        uint32_t dxtCount = dxtBlocks(w) * dxtBlocks(h);
        switch (families[chosen]) {
        case Family::DXT:
            if (alphaFormat)
                decodeDXT5Blocks(scratch, out, w, h);
            else
                decodeDXT1Blocks(scratch, out, w, h);
            break;
        case Family::PVRTC:
            decodePVRTCBlocks(scratch, out, w, h, BlockVariant::Whole, size_t(scratchSize));
            if (yCoCg) {
                size_t offset = size_t(dxtCount) * 8;
                decodePVRTCBlocks(scratch + offset, out, w, h, BlockVariant::AlphaOnly, size_t(scratchSize) - offset);
            }
            break;
        case Family::ETC1:
            decodeETC1Blocks(scratch, out, w, h, BlockVariant::Whole);
            // The alpha texture follows the colour texture: an 8x8 level has 4 blocks, so it
            // starts at byte 32.
            if (alphaFormat)
                decodeETC1Blocks(scratch + size_t(dxtCount) * 8, out, w, h, BlockVariant::AlphaOnly);
            break;
        case Family::ETC2:
            decodeETC2Blocks(scratch, out, w, h, alphaFormat);
            break;
        }
    }
    if (ok && yCoCg)
        convertYCoCgAlpha(out, w, h);
    // The loop stops through ok instead of returning, so that a failed read also gets here and
    // frees the buffer.
    std::free(scratch);
    return ok;
}

// Sets the destination that plane merges and image callbacks write to, either the output or the
// scratch buffer. It must not change while a worker is running.
bool ZRPReader::readFamily(Family family, uint8_t* destination, uint64_t destinationSize, uint32_t w, uint32_t h, bool& empty)
{
    m_destination = destination;
    m_destinationSize = destinationSize;
    if (isCodedBlockFormat())
        return readCodedFamily(family, destination, destinationSize, w, h, empty);
    return readRawFamily(family, destination, destinationSize, w, h, empty);
}

bool ZRPReader::readRawFamily(Family family, uint8_t* destination, uint64_t destinationSize, uint32_t w, uint32_t h, bool& empty)
{
    // Codes 3, 5 and 11 come this way, and 3 is the one without alpha.
    bool alphaFormat = formatCode() != 3;
    uint64_t blocks = uint64_t(dxtBlocks(w)) * dxtBlocks(h);
    uint64_t expected = 0;
    switch (family) {
    case Family::DXT: expected = blocks * (alphaFormat ? 16 : 8); break;
    case Family::PVRTC: expected = uint64_t(pvrtcBlocks(w)) * pvrtcBlocks(h) * 8; break;
    case Family::ETC1: expected = blocks * 8 * (alphaFormat ? 2 : 1); break;
    case Family::ETC2: expected = blocks * (alphaFormat ? 16 : 8); break;
    }
    uint32_t length = readLength();
    empty = length == 0;
    if (!length)
        return true;
    // The length must be exactly what the blocks need, must lie inside the file, and must fit the
    // destination before anything is copied.
    if (length != expected || length > m_size - std::min(m_cursor, m_size) || length > destinationSize)
        return false;
    std::memcpy(destination, m_data + m_cursor, length);
    m_cursor += length;
    return true;
}

// Unpacks an LZMA section (five property bytes, then the stream) into a temporary plane holding
// one record after another, then spreads the records over the blocks. It takes its position as an
// argument and leaves m_cursor alone, so it can run on a worker while the reader goes on.
bool ZRPReader::mergePlane(size_t cursor, uint32_t length, uint32_t blocks, int bytesPerBlock, int blockSize, int offset,
    int mode)
{
    // Fewer than five bytes would also make the subtraction of the property bytes wrap.
    if (length < 5 || length > m_size - std::min(cursor, m_size))
        return false;
    // Mode bits pack four blocks to a byte, rounded up: 10 blocks need 3 bytes.
    size_t planeSize = mode == PlaneModeBits ? (blocks + 3) / 4 : size_t(blocks) * bytesPerBlock;
    if (blocks == 0)
        return true;
    // The last byte the merge writes must lie inside the destination.
    int lastByte = mode == PlanePVRTCFlags ? 8 : mode == PlaneModeBits ? 1 : bytesPerBlock;
    // For 16 blocks of 8 bytes with 4-byte records at offset 4, the end is 15 * 8 + 4 + 4 = 128,
    // just filling a 128-byte destination. PVRTC flags reach up to byte 7 of the block, hence 8.
    if ((uint64_t(blocks) - 1) * blockSize + offset + lastByte > m_destinationSize)
        return false;
    // Bytes the stream does not produce (an early end marker) count as zero.
    uint8_t* plane = static_cast<uint8_t*>(std::calloc(planeSize, 1));
    if (!plane)
        return false;
    SizeT outLength = planeSize, inLength = length - 5;
    ELzmaStatus status;
    const uint8_t* section = m_data + cursor;
    SRes result = LzmaDecode(plane, &outLength, section + 5, &inLength, section, 5, LZMA_FINISH_ANY, &status, &lzmaAllocator);
    // A short plane is accepted when the stream ended by itself, but not when the input ran out
    // before the plane was full.
    if (result != SZ_OK || (outLength < planeSize && status == LZMA_STATUS_NEEDS_MORE_INPUT)) {
        std::free(plane);
        return false;
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        uint8_t* block = m_destination + size_t(b) * blockSize;
        switch (mode) {
        case PlaneStore:
            std::memcpy(block + offset, plane + size_t(b) * bytesPerBlock, size_t(bytesPerBlock));
            break;
        case PlaneOr:
            for (int i = 0; i < bytesPerBlock; ++i)
                block[offset + i] |= plane[size_t(b) * bytesPerBlock + i];
            break;
        case PlanePVRTCFlags: {
            // Bit 0 goes to bit 0 of byte 4, bit 1 to the top of byte 5 and bit 2 to the top of
            // byte 7. A value of 5 thus sets the first and the last. They are ORed because the
            // colour word of the image shares these bytes.
            uint8_t flags = plane[b];
            block[4] |= flags & 1;
            block[5] |= (flags & 2) ? 0x80 : 0;
            block[7] |= (flags & 4) ? 0x80 : 0;
            break;
        }
        case PlaneModeBits:
            // The lowest pair belongs to the first block: byte 0xE4 gives modes 0, 1, 2 and 3 to
            // four blocks in turn.
            block[offset] = (plane[b / 4] >> (2 * (b % 4))) & 3;
            break;
        }
    }
    std::free(plane);
    return true;
}

// Queues the sections of the family in file order, then runs them. Planes and images fill
// different parts of each block, and planes holding flag bits come before the image that reads
// them. Empty sections leave their bytes as they are, and empty stays true if no section has data.
bool ZRPReader::readCodedFamily(Family family, uint8_t*, uint64_t, uint32_t w, uint32_t h, bool& empty)
{
    int code = formatCode();
    bool alphaFormat = code == 4 || code == 10 || code == 13;
    uint32_t bw = family == Family::PVRTC ? pvrtcBlocks(w) : dxtBlocks(w);
    uint32_t bh = family == Family::PVRTC ? pvrtcBlocks(h) : dxtBlocks(h);
    empty = true;

    // The image height counts blocks, and is twice the block rows when the image holds an upper
    // and a lower colour for each block.
    struct Step { int kind; int bytes; int offset; int mode; int image; uint32_t imageHeight; int sectionKind; };
    // kind: 0 plane, 1 image, 2 held-back plane, 3 merge the held-back plane.
    Step steps[8];
    int count = 0;
    auto plane = [&](int bytes, int offset, int mode) { steps[count++] = { 0, bytes, offset, mode, 0, 0, 0 }; };
    auto image = [&](int pixelFormat, uint32_t height, int kind) { steps[count++] = { 1, 0, 0, 0, pixelFormat, height, kind }; };
    // This plane covers the byte in which the mode plane parks its value. Storing it at once would
    // wipe the modes before mergeEtc2 reads them, so it waits until the image is done.
    auto heldBack = [&](int offset) { steps[count++] = { 2, 4, offset, PlaneStore, 0, 0, 0 }; };
    int blockSize = 8;
    switch (family) {
    case Family::DXT:
        if (alphaFormat) {
            // Alpha endpoints go to bytes 0 and 1, alpha indices to 2 to 7, colour endpoints to 8
            // to 11 and colour indices to 12 to 15.
            blockSize = 16;
            plane(6, 2, PlaneStore);
            image(48, 2 * bh, KindDXT5);
            plane(4, 12, PlaneStore);
            image(56, 2 * bh, KindDXT5);
        } else {
            plane(4, 4, PlaneStore);
            image(56, 2 * bh, KindDXTColours);
        }
        break;
    case Family::PVRTC:
        plane(1, 0, PlanePVRTCFlags);
        plane(4, 0, PlaneStore);
        image(55, 2 * bh, code == 2 || code == 12 ? KindPVRTCOpaque : KindPVRTC);
        break;
    case Family::ETC1:
        // The alpha is stored as a second ETC1 texture below the first, so the same three sections
        // simply cover twice the block rows. A 16x16 level has 8 rows of blocks here instead of 4.
        if (alphaFormat)
            bh *= 2;
        // Byte 3 holds the differential flag, bit 25 of the word, which the image below tests.
        // This plane has to be merged first.
        plane(1, 3, PlaneOr);
        plane(4, 4, PlaneStore);
        image(55, 2 * bh, KindETC1);
        break;
    case Family::ETC2:
        if (!alphaFormat) {
            plane(1, 3, PlaneOr);
            if (code == 12) {
                plane(1, 7, PlaneModeBits);
                heldBack(4);
            } else {
                plane(4, 4, PlaneStore);
            }
            image(1, 2 * bh, KindETC2);
        } else {
            blockSize = 16;
            plane(1, 1, PlaneOr);
            plane(6, 2, PlaneStore);
            // The alpha part has a single base value for each block, so this image is not doubled
            // in height.
            image(48, bh, KindETC2Alpha);
            plane(1, 11, PlaneOr);
            if (code == 13) {
                plane(1, 15, PlaneModeBits);
                heldBack(12);
            } else {
                plane(4, 12, PlaneStore);
            }
            image(1, 2 * bh, KindETC2Alpha);
        }
        break;
    }
    // The image callbacks read these fields, so they are set before the first section is decoded.
    m_blocksAcross = bw;
    m_blockSize = blockSize;
    m_wordOffset = family == Family::ETC2 && alphaFormat ? 8 : 0;
    size_t heldCursor = 0;
    uint32_t heldLength = 0;
    int heldOffset = 0;
    IndexPlaneJob indexPlaneJob {};
    if (family == Family::DXT && (code == 2 || code == 12))
        indexPlaneJob.reader = this;
    bool indexPlaneRunning = false;
    ZRPWorkers::Worker indexPlaneWorker = nullptr;
    // The worker is waited for on every way out, before the reader moves on.
    auto finishIndexPlane = [&]() {
        // A second call is harmless and reports success, because the first one already returned
        // the worker's result.
        if (!indexPlaneRunning)
            return true;
        indexPlaneRunning = false;
        m_workers->wait(indexPlaneWorker);
        return !indexPlaneJob.failed;
    };
    for (int i = 0; i < count; ++i) {
        const Step& step = steps[i];
        uint32_t length = readLength();
        if (length > m_size - std::min(m_cursor, m_size)) {
            // The job lives in this stack frame, so the worker must finish before the function
            // returns, even on an error.
            finishIndexPlane();
            return false;
        }
        if (length == 0)
            continue;
        empty = false;
        bool ok = true;
        if (step.kind == 0) {
            // The index plane of formats 2 and 12 (the first section) merges on a worker while
            // the endpoint image decodes here: they write different bytes of each block.
            if (i == 0 && indexPlaneJob.reader && m_workers && m_workers->reserve(1, &indexPlaneWorker) == 1) {
                // The job is filled completely before the start, since the worker may read it at
                // once.
                indexPlaneJob = { this, m_cursor, length, bw * bh, step.bytes, blockSize, step.offset, step.mode, false };
                m_workers->start(indexPlaneWorker, ZRPWorkers::Task::IndexPlane, runIndexPlane, &indexPlaneJob);
                indexPlaneRunning = true;
            } else {
                ok = mergePlane(m_cursor, length, bw * bh, step.bytes, blockSize, step.offset, step.mode);
            }
        } else if (step.kind == 2) {
            // Only the position is noted here; the merge follows after the loop.
            heldCursor = m_cursor;
            heldLength = length;
            heldOffset = step.offset;
        } else {
            m_sectionKind = step.sectionKind;
            ok = decodeJxrSection(length, step.image, bw, step.imageHeight);
            // The wait stands first in the condition so that it also happens when the image failed
            // to decode.
            ok = finishIndexPlane() && ok;
        }
        if (!ok) {
            finishIndexPlane();
            return false;
        }
        m_cursor += length;
    }
    if (!finishIndexPlane())
        return false;
    if (heldLength) {
        size_t resume = m_cursor;
        m_cursor = heldCursor;
        // Overwrites the parked mode bytes with the real index bytes, now that the image has used
        // them.
        bool ok = mergePlane(m_cursor, heldLength, bw * bh, 4, blockSize, heldOffset, PlaneStore);
        m_cursor = resume;
        if (!ok)
            return false;
    }
    return true;
}

// Opens the container at m_cursor, checks the pixel format and bounds, and decodes its first image
// into m_destination. An image smaller than asked is accepted, a larger one is not. The cursor is
// left for the caller to move.
bool ZRPReader::decodeJxrSection(uint32_t length, int pixelFormat, uint32_t width, uint32_t height)
{
    using namespace glimt::jxr;
    if (length > m_size - std::min(m_cursor, m_size))
        return false;
    const uint8_t* section = m_data + m_cursor;
    JxrContainer* container = JxrContainer::create();
    if (!container)
        return false;
    bool ok = container->read(section, length) == 0 && container->imageCount() >= 1 && container->pixelFormat(0) == pixelFormat;
    uint32_t imageWidth = ok ? container->imageWidth(0) : 0;
    uint32_t imageHeight = ok ? container->imageHeight(0) : 0;
    uint32_t offset = ok ? container->imageOffset(0) : 0;
    uint32_t count = ok ? container->imageByteCount(0) : 0;
    // Offset and count come from the file, so their 64-bit sum is checked against the section
    // before a pointer is made from them.
    ok = ok && container->error() == 0 && imageWidth < 65536 && imageHeight < 65536 && imageWidth <= width
        && imageHeight <= height && offset < 0x80000000u && count < 0x80000000u && uint64_t(offset) + count <= length;
    if (ok) {
        // Set before decoding starts: the callbacks step through the samples by it, and
        // sectionHasTwoHalves depends on it.
        m_imageChannels = JxrPixelFormatTable[pixelFormat].channelCount;
        ZRPJxrSection info { section + offset, count, pixelFormat, int32_t(imageWidth), int32_t(imageHeight),
            container->alphaOffset(0) != 0, container->imageBandPresence(0), container->alphaBandPresence(0) };
        // The worker path returns whether it took the section, with the outcome in ok. If it
        // declines, the whole image is decoded here; if it took the section and failed, there is
        // no second try.
        if (!m_workers || !decodeJxrTileRowsOnWorkers(info, ok))
            ok = decodeJxrImage(info, -1);
    }
    JxrContainer::destroy(container);
    return ok;
}

// Decodes the whole image for -1, or one tile row otherwise. Each call has its own JxrImage, so
// several rows can decode at once, sharing just the reader's destination. Pixels arrive through
// the callback during decode and are not gathered first.
bool ZRPReader::decodeJxrImage(const ZRPJxrSection& section, int32_t tileRow)
{
    using namespace glimt::jxr;
    JxrImage* image = JxrImage::create();
    if (!image)
        return false;
    JxrTarget target { this, section.width, section.height };
    image->setUserData(&target);
    image->setOutputCallback(deliverMacroblock);
    image->setContainerInfo(section.pixelFormat, section.width, section.height, section.separateAlpha, section.imageBands,
        section.alphaBands, false);
    if (tileRow >= 0)
        image->setTileRowSelection(tileRow);
    bool ok = image->decode(section.codestream, section.length, 0) == 0 && image->error() == 0;
    JxrImage::destroy(image);
    return ok;
}

bool ZRPReader::sectionHasTwoHalves() const
{
    // Every block image carries two colours a block (upper and lower half) except the EAC base;
    // pixel images carry one.
    int code = formatCode();
    bool pixelImage = code == 0 || code == 1 || code == 6 || code == 8;
    return !pixelImage && !(m_sectionKind == KindETC2Alpha && m_imageChannels == 1);
}

// Worker entry point. It writes the result to its own job, so rows do not touch each other's
// flags.
void ZRPReader::runJxrTileRow(void* data)
{
    auto* job = static_cast<JxrTileRowJob*>(data);
    job->failed = !job->reader->decodeJxrImage(*job->section, job->row);
}

void ZRPReader::runIndexPlane(void* data)
{
    auto* job = static_cast<IndexPlaneJob*>(data);
    job->failed = !job->reader->mergePlane(job->cursor, job->length, job->blocks, job->bytesPerBlock, job->blockSize,
        job->offset, job->mode);
}

// Returns false when the section should be decoded whole on this thread, and leaves ok alone then.
// A probe that reads just the headers decides whether the tile rows can be split. On true, ok says
// whether all the rows decoded.
bool ZRPReader::decodeJxrTileRowsOnWorkers(const ZRPJxrSection& section, bool& ok)
{
    using namespace glimt::jxr;
    // The tiling, from the headers.
    JxrImage* probe = JxrImage::create();
    if (!probe)
        return false;
    probe->setContainerInfo(section.pixelFormat, section.width, section.height, section.separateAlpha, section.imageBands,
        section.alphaBands, false);
    // Tile rows decode alone only where no filter reaches across them: otherwise each row's
    // edges would see zero rows and differ from a decode of the whole image.
    bool tiled = probe->decode(section.codestream, section.length, JxrImage::DecodePlaneHeaders) == 0
        && probe->error() == 0 && probe->tilingFlag() && probe->tileRowsDecodeAlone();
    uint32_t rows = tiled ? probe->tileRowCount() : 0;
    uint32_t columns = tiled ? probe->tileColumnCount() : 0;
    bool twoHalves = sectionHasTwoHalves();
    // The lower half of a two-half image merges into blocks its upper half wrote: tile rows run
    // in batches of at most half of them, which keeps each lower row after the upper row of the
    // same blocks and apart from it, when the tile rows split the image at its middle and the
    // two halves alike. Other layouts decode on this thread.
    bool layoutFits = rows >= 1 && rows <= 16;
    if (layoutFits && twoHalves) {
        uint32_t half = rows / 2, upperRows = 0;
        layoutFits = rows % 2 == 0;
        for (uint32_t row = 0; layoutFits && row < half; ++row) {
            layoutFits = probe->tileRowHeight(row) == probe->tileRowHeight(row + half);
            upperRows += probe->tileRowHeight(row);
        }
        // Tile row heights are in macroblocks of 16 rows: upper heights adding up to 4 need an
        // image height of 4 * 16 * 2 = 128.
        layoutFits = layoutFits && int64_t(upperRows) * 16 * 2 == section.height;
    }
    JxrImage::destroy(probe);
    // With four tile rows in two halves the limit is 2: rows 0 and 1 run together, then 2 and 3.
    // Two such rows give a limit of 1, and the section is left to the whole decode.
    uint32_t limit = twoHalves ? rows / 2 : 15;
    if (!tiled || !layoutFits || limit < 2 || columns * rows < 2 || m_workers->idleWorkers(15) < 1)
        return false;

    // Sixteen entries suffice because layoutFits refuses more rows.
    JxrTileRowJob jobs[16] {};
    uint32_t next = 0;
    while (next < rows) {
        ZRPWorkers::Worker workers[4] {};
        int wanted = int(std::min({ limit, rows - next, 4u }));
        int reserved = std::min(m_workers->reserve(wanted, workers), wanted);
        if (reserved <= 0) {
            // No worker is free now: this thread takes the next row by itself.
            jobs[next] = { this, &section, int32_t(next), false };
            runJxrTileRow(&jobs[next]);
            ++next;
            continue;
        }
        for (int i = 0; i < reserved; ++i) {
            jobs[next + uint32_t(i)] = { this, &section, int32_t(next) + i, false };
            m_workers->start(workers[i], ZRPWorkers::Task::JxrTileRow, runJxrTileRow, &jobs[next + uint32_t(i)]);
        }
        // The whole batch ends before the next begins. That keeps the upper colours in place
        // before a lower row reads them.
        for (int i = 0; i < reserved; ++i)
            m_workers->wait(workers[i]);
        next += uint32_t(reserved);
    }
    ok = true;
    for (uint32_t row = 0; row < rows; ++row)
        ok = ok && !jobs[row].failed;
    return true;
}

// Clears the mask bits of a little-endian word, then ORs in the new ones; with a mask of 0 it just
// adds bits. Working byte by byte makes it independent of alignment and host byte order. A word
// reaching past the destination is dropped.
void ZRPReader::storeWord(uint64_t offset, uint32_t bits, uint32_t mask)
{
    if (offset + 4 > m_destinationSize)
        return;
    uint8_t* p = m_destination + offset;
    uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    word = (word & ~mask) | bits;
    p[0] = uint8_t(word);
    p[1] = uint8_t(word >> 8);
    p[2] = uint8_t(word >> 16);
    p[3] = uint8_t(word >> 24);
}

void ZRPReader::orByte(uint64_t offset, uint8_t value)
{
    if (offset < m_destinationSize)
        m_destination[offset] |= value;
}

// Adds the colour bits of one sample to an ETC2 colour word, in the layout of the block's mode.
// Samples are ordered blue, green, red. The flag plane must be merged before this, and so must the
// mode plane where the format has one.
void ZRPReader::mergeEtc2(uint64_t wordOffset, uint64_t modeOffset, bool upper, const int32_t* s)
{
    if (wordOffset + 4 > m_destinationSize || modeOffset >= m_destinationSize)
        return;
    const uint8_t* p = m_destination + wordOffset;
    uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    int code = formatCode();
    bool modePlane = code == 12 || code == 13;
    enum { Individual, T, H, Differential, Planar } mode;
    if (!(word & (1u << 25))) {
        mode = Individual;
    } else if (modePlane) {
        static const int modes[4] = { T, H, Differential, Planar };
        // The mode plane left this value in the last index byte, where it stays until the
        // held-back plane is stored.
        mode = decltype(mode)(modes[m_destination[modeOffset] & 3]);
    } else {
        // Without a mode plane the low two bits of the samples carry the mode. Red ending in 1 and
        // blue ending in 3, for example, means Planar.
        mode = (s[2] & 3) == 0 ? T : (s[2] & 3) == 2 ? Differential : (s[0] & 3) == 3 ? Planar : H;
    }
    int32_t c0 = s[0], c1 = s[1], c2 = s[2];
    auto bit = [](int32_t v, int n) { return (v >> n) & 1; };
    uint32_t bits = 0;
    switch (mode) {
    case Individual:
        bits = upper ? bitsOf(c2, 7, 4, 4) | bitsOf(c1, 7, 4, 12) | bitsOf(c0, 7, 4, 20)
                     : bitsOf(c2, 7, 4, 0) | bitsOf(c1, 7, 4, 8) | bitsOf(c0, 7, 4, 16);
        break;
    case Differential:
        if (upper) {
            bits = bitsOf(c2, 7, 3, 3) | bitsOf(c1, 7, 3, 11) | bitsOf(c0, 7, 3, 19);
        } else if (modePlane) {
            // The lower colour is stored in full and turned into a difference from the upper one
            // already in the word, so the upper half must come first. Lower red 19 against upper
            // 16 gives 3; 21 would give 5 and is limited to 3.
            int red = clampDelta((c2 >> 3) - int((word >> 3) & 31));
            int green = clampDelta((c1 >> 3) - int((word >> 11) & 31));
            int blue = clampDelta((c0 >> 3) - int((word >> 19) & 31));
            bits = uint32_t(red & 7) | uint32_t(green & 7) << 8 | uint32_t(blue & 7) << 16;
        } else {
            // Here the samples already hold the three difference bits at their top, so nothing is
            // subtracted.
            bits = bitsOf(c2, 7, 5, 0) | bitsOf(c1, 7, 5, 8) | bitsOf(c0, 7, 5, 16);
        }
        break;
    case T:
        if (upper) {
            int top = (c2 >> 6) & 3, low = (c2 >> 4) & 3;
            // An ETC2 decoder recognises T by red plus its difference leaving 0 to 31, so the
            // spare bits are filled to force that. It goes above when top + low is at least 4: for
            // 2 and 3, 0xE0 gives 30 + 3 = 33. Otherwise 0x04 makes the difference negative: for 1
            // and 1, 1 - 3 = -2.
            bool overflow = top == 1 ? low == 3 : top == 2 ? bit(c2, 5) : top == 3 ? low != 0 : false;
            bits = bitsOf(c2, 5, 4, 0) | bitsOf(c2, 7, 6, 3) | (overflow ? 0xE0u : 0x04u) | bitsOf(c0, 7, 4, 8) | bitsOf(c1, 7, 4, 12);
        } else {
            bits = bitsOf(c1, 7, 4, 16) | bitsOf(c2, 7, 4, 20) | bitsOf(c0, 7, 4, 28);
        }
        break;
    case H:
        if (upper) {
            int e = bit(c0, 7) + 2 * bit(c1, 4), low = (c0 >> 5) & 3;
            // The same trick applied to green, which marks H. Red must stay in range here, so bit
            // 7 repeats the sign bit of its difference: a negative one then starts from at least
            // 16.
            bool overflow = e == 2 ? bit(c0, 6) : e == 1 ? low == 3 : e == 3 ? low != 0 : false;
            bits = bitsOf(c2, 7, 4, 3) | bitsOf(c1, 7, 7, 7) | bitsOf(c1, 7, 5, 0) | bitsOf(c0, 4, 4, 23) | bitsOf(c0, 6, 5, 8)
                | bitsOf(c0, 7, 7, 11) | bitsOf(c1, 4, 4, 12) | (overflow ? 0xE0u : 0x04u) << 8;
        } else {
            bits = bitsOf(c1, 4, 4, 31) | bitsOf(c0, 7, 4, 27) | bitsOf(c1, 7, 5, 16) | bitsOf(c2, 7, 4, 19);
        }
        break;
    case Planar:
        // With a mode plane the lower sample adds nothing in this mode. Blue is the channel pushed
        // out of range, while bits 7 and 15 copy the signs of the red and green differences to
        // keep those two inside.
        if (upper || !modePlane) {
            int top = (c0 >> 5) & 3, low = (c0 >> 3) & 3;
            bool overflow = top == 2 ? bit(c0, 4) : top == 1 ? low == 3 : top == 3 ? low != 0 : false;
            bits = bitsOf(c2, 7, 2, 1) | bitsOf(c2, 3, 3, 7) | bitsOf(c1, 7, 7, 0) | bitsOf(c0, 2, 2, 31) | bitsOf(c1, 6, 1, 9)
                | bitsOf(c1, 2, 2, 15) | bitsOf(c0, 7, 7, 8) | bitsOf(c0, 6, 5, 19) | bitsOf(c0, 4, 3, 16) | (overflow ? 0xE0u : 0x04u) << 16;
        }
        break;
    }
    // Nothing is cleared, because the other half and the flag plane share this word.
    storeWord(wordOffset, bits, 0);
}

// Receives 16x16 decoded samples and writes them to the destination. In pixel images a sample is a
// pixel; in block images it is one colour or base value of a block, and x and y count blocks. Tile
// rows on several workers can call this at once.
void ZRPReader::reconstructMacroblock(int32_t width, int32_t height, int32_t mbx, int32_t mby, const int32_t* samples)
{
    int code = formatCode();
    int perPixel = m_imageChannels;
    bool pixelImage = code == 0 || code == 1 || code == 6 || code == 8;
    bool twoHalves = sectionHasTwoHalves();
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            int32_t x = mbx * 16 + px, y = mby * 16 + py;
            // Macroblocks at the right and bottom edges reach past the image: at width 20, columns
            // 4 to 15 of the second one are padding.
            if (x >= width || y >= height)
                continue;
            const int32_t* s = samples + (py * 16 + px) * perPixel;
            if (pixelImage) {
                uint64_t index = uint64_t(y) * uint64_t(width) + uint64_t(x);
                if (code == 0 || code == 1) {
                    if ((index + 1) * 4 > m_destinationSize)
                        continue;
                    uint8_t* p = m_destination + index * 4;
                    p[0] = uint8_t(s[2]);
                    p[1] = uint8_t(s[1]);
                    p[2] = uint8_t(s[0]);
                    p[3] = code == 0 ? 255 : uint8_t(s[3]);
                    continue;
                }
                // The 16-bit formats are written bottom row first: at height 4, row 0 lands in row
                // 3.
                uint64_t flipped = uint64_t(height - 1 - y) * uint64_t(width) + uint64_t(x);
                if ((flipped + 1) * 2 > m_destinationSize)
                    continue;
                // Code 6 keeps the top four bits of 8-bit samples: red 0xFF, green 0x80, blue 0x10
                // and alpha 0xFF become 0xF81F. Code 8 samples are shifted into place without
                // being reduced.
                uint16_t value = code == 6 ? uint16_t(((s[2] >> 4) << 12) | ((s[1] >> 4) << 8) | ((s[0] >> 4) << 4) | (s[3] >> 4))
                                           : uint16_t((s[2] << 11) | (s[1] << 5) | s[0]);
                m_destination[flipped * 2] = uint8_t(value);
                m_destination[flipped * 2 + 1] = uint8_t(value >> 8);
                continue;
            }
            // In an image 8 rows high covering 4 rows of blocks, y = 5 is the lower colour of
            // block row 1.
            bool upper = !twoHalves || y < height / 2;
            int32_t by = upper ? y : y - height / 2;
            uint64_t block = uint64_t(by) * uint64_t(width) + uint64_t(x);
            if (m_sectionKind == KindPVRTCOpaque || m_sectionKind == KindPVRTC) {
                uint32_t blocksDown = uint32_t(twoHalves ? height / 2 : height);
                // PVRTC blocks are not stored row by row, so the index is computed from the block
                // grid. The minimum of 1 covers an image one row high, whose half is 0.
                block = pvrtcTwiddle(m_blocksAcross, std::max<uint32_t>(blocksDown, 1), uint32_t(x), uint32_t(by));
            }
            uint64_t base = block * uint64_t(m_blockSize);
            switch (m_sectionKind) {
            case KindDXTColours:
            case KindDXT5: {
                if (perPixel == 1) {
                    if (base + 2 <= m_destinationSize)
                        m_destination[base + (upper ? 0 : 1)] = uint8_t(s[0]);
                    break;
                }
                uint64_t word = m_sectionKind == KindDXT5 ? base + 8 : base;
                uint32_t colour = uint32_t((s[2] << 11) | (s[1] << 5) | s[0]) & 0xFFFF;
                // The mask limits the write to this half's 16 bits, so the other endpoint survives
                // whichever comes first.
                storeWord(word, upper ? colour : colour << 16, upper ? 0xFFFFu : 0xFFFF0000u);
                break;
            }
            case KindETC1: {
                if (base + 4 > m_destinationSize)
                    break;
                const uint8_t* p = m_destination + base;
                uint32_t word = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
                // This bit was put there by the flag plane. It decides between two 4-bit colours
                // and a 5-bit colour with a 3-bit difference.
                bool differential = word & (1u << 25);
                uint32_t bits;
                if (upper) {
                    // In the individual layout the lowest sample bit is dropped to get four bits,
                    // so 29 becomes 14.
                    bits = differential ? uint32_t(s[0] << 19 | s[1] << 11 | s[2] << 3)
                                        : uint32_t((s[0] >> 1) << 20 | (s[1] >> 1) << 12 | (s[2] >> 1) << 4);
                } else if (differential) {
                    // Reads the upper colour back out of the word, so the upper half of the image
                    // has to be merged already.
                    int blue = clampDelta(s[0] - int((word >> 19) & 31));
                    int green = clampDelta(s[1] - int((word >> 11) & 31));
                    int red = clampDelta(s[2] - int((word >> 3) & 31));
                    bits = uint32_t(blue & 7) << 16 | uint32_t(green & 7) << 8 | uint32_t(red & 7);
                } else {
                    bits = uint32_t((s[0] >> 1) << 16 | (s[1] >> 1) << 8 | (s[2] >> 1));
                }
                storeWord(base, bits, 0);
                break;
            }
            case KindPVRTCOpaque:
            case KindPVRTC: {
                bool opaque = m_sectionKind == KindPVRTCOpaque;
                // The upper colour leaves bit 0 of the word free with the 0x1E mask, because the
                // flag plane owns it. For the opaque kind, bits 15 and 31 are set here.
                uint32_t bits = upper ? uint32_t(s[2] << 10 | s[1] << 5 | (s[0] & 0x1E)) | (opaque ? 0x8000u : 0)
                                      : (uint32_t(s[2] << 10 | s[1] << 5 | s[0]) << 16) | (opaque ? 0x80000000u : 0);
                storeWord(base + 4, bits, 0);
                break;
            }
            case KindETC2:
                // The colour word starts the block, and the parked mode is in its last byte.
                mergeEtc2(base, base + 7, upper, s);
                break;
            case KindETC2Alpha:
                if (perPixel == 1) {
                    if (base < m_destinationSize)
                        m_destination[base] = uint8_t(s[0]);
                    break;
                }
                // The colour half follows the 8 alpha bytes, so both offsets move up by 8.
                mergeEtc2(base + 8, base + 15, upper, s);
                break;
            }
        }
    }
}

} // namespace glimt::texture
