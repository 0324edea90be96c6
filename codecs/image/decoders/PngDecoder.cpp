/*
 * Parses a PNG in two stages. The header stage validates the signature and IHDR, then walks the
 * remaining chunks once, recording where each payload lies in the caller's memory. The decode
 * stage applies palette, gamma and transparency chunks from that list, inflates the IDAT payloads
 * as one continuous zlib stream, and reverses the row filters one row at a time. Each finished row
 * is converted to 32-bit pixels and placed directly, or through the Adam7 tables when interlaced.
 * Decoding relies on the state left by the header stage, so that must succeed first.
 */
#include "codecs/image/decoders/PngDecoder.h"

#include <cmath>
#include <cstring>
#include <zlib.h>

namespace glimt::codecs {

namespace {

// Packs the four letters most significant first, matching readBigEndian32, so a type read from the
// data compares as one integer: IHDR is 0x49484452.
constexpr uint32_t chunkType(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(c) << 8)
        | static_cast<uint32_t>(d);
}
constexpr uint32_t kIHDR = chunkType('I', 'H', 'D', 'R');
constexpr uint32_t kIDAT = chunkType('I', 'D', 'A', 'T');
constexpr uint32_t kIEND = chunkType('I', 'E', 'N', 'D');
constexpr uint32_t kPLTE = chunkType('P', 'L', 'T', 'E');
constexpr uint32_t kGAMA = chunkType('g', 'A', 'M', 'A');
constexpr uint32_t kTRNS = chunkType('t', 'R', 'N', 'S');

const uint8_t kSignature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

// Adam7 starts and steps, passes 1 to 7; index 0 is the non-interlaced layout.
const int kXStart[8] = { 0, 0, 4, 0, 2, 0, 1, 0 };
const int kYStart[8] = { 0, 0, 0, 4, 0, 2, 0, 1 };
const int kXStep[8] = { 1, 8, 8, 4, 4, 2, 2, 1 };
const int kYStep[8] = { 1, 8, 8, 8, 4, 4, 2, 2 };

uint32_t readBigEndian32(const uint8_t* bytes)
{
    return (static_cast<uint32_t>(bytes[0]) << 24) | (static_cast<uint32_t>(bytes[1]) << 16)
        | (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3];
}

// A low-depth sample widened to 8 bits, as for the grey colour key.
uint8_t scaleSample(uint32_t value, uint32_t depth)
{
    switch (depth) {
    case 1:
        return value ? 255 : 0;
    case 2:
        // Multiplying repeats the bit pattern to span the full range: 2 becomes 0xAA and 3 becomes
        // 0xFF. The 4-bit case does the same with 0x11.
        return static_cast<uint8_t>(value * 0x55);
    case 4:
        return static_cast<uint8_t>(value * 0x11);
    default:
        return static_cast<uint8_t>(value);
    }
}

bool isAcceptedDepth(uint32_t colourType, uint32_t depth)
{
    switch (colourType) {
    case 0:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 2:
    case 4:
    case 6:
        return depth == 8 || depth == 16;
    case 3:
        return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    default:
        return false;
    }
}

uint32_t channelsOf(uint32_t colourType)
{
    switch (colourType) {
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 1;
    }
}

// Reverses one row's filter in place. Both rows start with their filter byte, which length leaves
// out, and distance is the byte offset to the same channel of the pixel on the left. Going upwards
// matters, because the left neighbour must already be restored; sums wrap modulo 256.
void unfilterRow(uint8_t* row, const uint8_t* previous, uint32_t length, uint32_t distance)
{
    uint8_t filter = row[0];
    uint8_t* bytes = row + 1;
    const uint8_t* up = previous + 1;
    switch (filter) {
    case 1:
        // The first pixel has no left neighbour, so its bytes stand as stored. With distance 3,
        // the bytes 10 20 30 5 5 5 become 10 20 30 15 25 35.
        for (uint32_t i = distance; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] + bytes[i - distance]);
        break;
    case 2:
        for (uint32_t i = 0; i < length; ++i)
            bytes[i] = static_cast<uint8_t>(bytes[i] + up[i]);
        break;
    case 3:
        for (uint32_t i = 0; i < length; ++i) {
            int left = i >= distance ? bytes[i - distance] : 0;
            // The sum is taken as int so that it keeps its ninth bit before halving: 200 and 100
            // average to 150.
            bytes[i] = static_cast<uint8_t>(bytes[i] + ((left + up[i]) >> 1));
        }
        break;
    case 4:
        for (uint32_t i = 0; i < length; ++i) {
            int left = i >= distance ? bytes[i - distance] : 0;
            int upperLeft = i >= distance ? up[i - distance] : 0;
            // These are the distances of left + up - upperLeft from each neighbour. Left 10, up 20
            // and upperLeft 12 give 8, 2 and 6, so up is chosen. Ties must resolve in the order
            // left, up, upperLeft, or the result differs from what the encoder predicted.
            int pa = std::abs(up[i] - upperLeft);
            int pb = std::abs(left - upperLeft);
            int pc = std::abs(left + up[i] - 2 * upperLeft);
            int predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up[i] : upperLeft;
            bytes[i] = static_cast<uint8_t>(bytes[i] + predictor);
        }
        break;
    default:
        // Filter 0, and values above 4, leave the bytes as they are.
        break;
    }
}

} // namespace

// Keeps the data pointer, target pointer and host reference without copying, so all three must
// outlive the decoder's use.
PngDecoder::PngDecoder(const uint8_t* data, uint32_t length, DecodeTarget* bitmap, const DecodeHost& host)
    : m_bitmap(bitmap)
    , m_host(host)
    , m_length(length)
    , m_data(data)
{
}

PngDecoder::~PngDecoder() = default;

// Reads a chunk's length and type and leaves m_position at its payload. The caller must then step
// over the payload and the four CRC bytes itself. A result of -1 means no further usable chunk.
int32_t PngDecoder::readChunk(uint32_t& type)
{
    uint64_t length = m_length;
    if (!m_data || m_position + 8ull >= length)
        return -1;
    // The test above guarantees more than eight bytes here, which also keeps length - 4 below from
    // wrapping.
    uint32_t size = readBigEndian32(m_data + m_position);
    type = readBigEndian32(m_data + m_position + 4);
    m_position += 8;
    // At least one byte must follow the CRC; sizes beyond the signed range cannot fit.
    if (size > 0x7FFFFFFF || m_position + static_cast<uint64_t>(size) >= length - 4)
        return -1;
    // The CRC covers the type and the payload but not the length field, hence the start four bytes
    // before the payload and the size + 4.
    uint32_t crc = static_cast<uint32_t>(crc32(0, m_data + m_position - 4, size + 4));
    if (crc != readBigEndian32(m_data + m_position + size))
        return -1;
    // IEND gives the same result as a damaged chunk, so the caller's loop has one way to stop.
    if (type == kIEND)
        return -1;
    return static_cast<int32_t>(size);
}

bool PngDecoder::readHeader()
{
    if (!m_data || 8ull >= m_length || std::memcmp(m_data, kSignature, 8))
        return false;
    m_position = 8;
    uint32_t type = 0;
    // readChunk must run first, as it fills in type and moves m_position to the payload.
    if (readChunk(type) != 13 || type != kIHDR || m_position + 13ull >= m_length)
        return false;
    const uint8_t* header = m_data + m_position;
    m_position += 13 + 4;
    // A stored dimension above 0x7FFFFFFF turns negative in the cast and is refused by the test
    // for less than 1.
    m_width = static_cast<int32_t>(readBigEndian32(header));
    m_height = static_cast<int32_t>(readBigEndian32(header + 4));
    if (m_width < 1 || m_height < 1 || !m_host.isValidBitmapSize(m_width, m_height))
        return false;
    m_bitDepth = header[8];
    m_colourType = header[9];
    if (!isAcceptedDepth(m_colourType, m_bitDepth))
        return false;
    if (m_colourType == 4 || m_colourType == 6)
        m_alphaFlag = 1;
    // Compression and filter methods must be 0, and the interlace method 0 or 1.
    if (header[10] != 0 || header[11] != 0 || header[12] > 1)
        return false;
    // From here on this is the interlace flag, not a current pass number: 0 selects layout 0, and
    // 1 selects passes 1 to 7.
    m_pass = header[12];

    uint32_t firstChunk = m_position;
    m_chunks.clear();
    for (;;) {
        uint32_t chunk = 0;
        // A failed read ends the list without failing the header, so a truncated file can still be
        // decoded from the chunks before the break.
        int32_t size = readChunk(chunk);
        if (size < 0)
            break;
        // Noted already here so that hasAlpha() is right before decode() runs.
        if (chunk == kTRNS)
            m_alphaFlag = 1;
        m_chunks.push_back({ chunk, m_position, static_cast<uint32_t>(size) });
        m_position += static_cast<uint32_t>(size) + 4;
    }
    m_position = firstChunk;
    return true;
}

// Gives the size of one pass, or an all-zero layout when the pass holds no pixels or would exceed
// 0x7FFFFFFF bytes. Callers use a zero size as the sign to skip it.
PngDecoder::PassLayout PngDecoder::computePassLayout(int pass) const
{
    PassLayout layout {};
    // Counts the columns a pass touches by rounding up. For pass 2, width 10 gives (10 + 8 - 4 -
    // 1) / 8 = 1, which is column 4, while width 4 gives 0.
    int64_t passWidth = (static_cast<int64_t>(m_width) + kXStep[pass] - kXStart[pass] - 1) / kXStep[pass];
    int64_t rows = (static_cast<int64_t>(m_height) + kYStep[pass] - kYStart[pass] - 1) / kYStep[pass];
    // Rounding to whole bytes before multiplying by the channels is exact, because depths below 8
    // are accepted only for one-channel types. Ten 1-bit samples take 2 bytes.
    int64_t rowBytes = (passWidth * m_bitDepth + 7) / 8 * channelsOf(m_colourType);
    if (rows <= 0 || rowBytes <= 0)
        return layout;
    // The filter byte is added only after the emptiness test; added earlier, it would make an
    // empty pass look as if it had data.
    rowBytes += 1;
    int64_t size = rowBytes * rows;
    if (size > 0x7FFFFFFF)
        return layout;
    layout.width = static_cast<int32_t>(passWidth);
    layout.rows = static_cast<int32_t>(rows);
    layout.rowBytes = static_cast<uint32_t>(rowBytes);
    layout.size = size;
    return layout;
}

void PngDecoder::buildGammaTable(uint32_t gamma)
{
    // The gAMA value is the gamma times 100000. A value of 45455 gives an exponent of almost
    // exactly 1.
    double exponent = 1.0 / ((gamma / 100000.0) * 2.2);
    if (m_host.contentVersion() > 12) {
        // Near-neutral gamma is treated as neutral: 45000 gives about 1.01, which becomes 1.
        if (std::fabs(exponent - 1.0) < 0.05)
            exponent = 1.0;
        for (int i = 0; i < 256; ++i)
            m_gamma[i] = static_cast<uint8_t>(std::pow(i / 255.0, exponent) * 255);
        return;
    }
    // Older content divides by 256 instead of 255 and does not snap the exponent, so even at
    // exponent 1 an input of 255 yields 254.
    for (int i = 0; i < 256; ++i)
        m_gamma[i] = static_cast<uint8_t>(std::pow(i * 0.00390625, exponent) * 255);
}

// Applies the chunks in file order, which matters for indexed images: tRNS replaces the alpha of
// entries that PLTE has already set. A malformed length in any of these chunks fails the decode.
bool PngDecoder::readTables()
{
    for (const Chunk& chunk : m_chunks) {
        const uint8_t* bytes = m_data + chunk.offset;
        switch (chunk.type) {
        case kPLTE: {
            if (chunk.length > 768 || chunk.length % 3)
                return false;
            uint32_t count = chunk.length / 3;
            // Entries beyond the supplied colours become 0, transparent black. A 6-byte chunk sets
            // entries 0 and 1 and clears the rest.
            for (uint32_t i = 0; i < 256; ++i) {
                const uint8_t* rgb = bytes + 3 * i;
                m_palette[i] = i < count ? 0xFF000000u | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2] : 0;
            }
            m_paletteSeen = true;
            break;
        }
        case kGAMA:
            if (chunk.length != 4)
                return false;
            buildGammaTable(readBigEndian32(bytes));
            break;
        case kTRNS:
            m_alphaFlag = 1;
            if (m_colourType == 0) {
                if (chunk.length != 2)
                    return false;
                uint32_t value = (bytes[0] << 8) | bytes[1];
                // The key is reduced to 8 bits the same way emitRow reduces samples, so that the
                // two can be compared. At depth 4, a key of 7 becomes 0x77.
                uint8_t key = m_bitDepth == 16 ? bytes[0] : scaleSample(value, m_bitDepth);
                // The 0xFF on top keeps a black key distinct from 0, which means that no key is
                // set.
                m_colourKey = 0xFF000000u | key * 0x010101u;
            } else if (m_colourType == 2) {
                if (chunk.length != 6)
                    return false;
                // Each key component takes two bytes. 16-bit images use the high byte, as emitRow
                // does; 8-bit images hold their value in the low one.
                int offset = m_bitDepth == 16 ? 0 : 1;
                m_colourKey = 0xFF000000u | (bytes[offset] << 16) | (bytes[offset + 2] << 8) | bytes[offset + 4];
            } else if (m_colourType == 3) {
                if (chunk.length > 256)
                    return false;
                // A list shorter than the palette leaves the later entries' alpha alone. Colours
                // stay unmultiplied here, since storedValue multiplies them on output.
                for (uint32_t i = 0; i < chunk.length; ++i)
                    m_palette[i] = (m_palette[i] & 0x00FFFFFF) | (static_cast<uint32_t>(bytes[i]) << 24);
            }
            break;
        default:
            break;
        }
    }
    return true;
}

// Success does not always mean pixels: an image with no chunks after IHDR, or none of type IDAT,
// returns true without allocating. A target that already has pixels is also left untouched.
bool PngDecoder::decode()
{
    if (!m_bitmap)
        return false;
    int firstPass = m_pass ? 1 : 0;
    int lastPass = m_pass ? 7 : 0;
    int64_t total = 0;
    for (int pass = firstPass; pass <= lastPass; ++pass) {
        PassLayout layout = computePassLayout(pass);
        total += layout.size;
    }
    if (total <= 0)
        return false;
    if (m_chunks.empty())
        return true;
    if (!readTables())
        return false;
    bool hasImageData = false;
    for (const Chunk& chunk : m_chunks)
        hasImageData |= chunk.type == kIDAT;
    if (!hasImageData)
        return true;
    if (m_colourType == 3 && !m_paletteSeen)
        return false;

    if (m_bitmap->hasPixels())
        return true;
    m_bitmap->allocBits(kTargetFormat32, m_width, m_height, nullptr);
    m_bitmap->setHasAlpha(m_alphaFlag != 0);
    // A bitmap that cannot be allocated is a failure, not an empty success.
    if (!m_bitmap->hasPixels())
        return false;
    m_bitmap->lockForWrite();
    uint8_t* pixels = m_bitmap->bits();
    bool decoded = pixels && inflateImage(pixels, m_bitmap->rowBytes());
    // Unlocking happens on success and failure alike, and before a partly written bitmap is
    // released.
    m_bitmap->unlock();
    if (!decoded)
        m_bitmap->freeBits();
    return decoded;
}

// Inflates exactly one filtered row at a time, so only the current and previous rows are held
// besides the bitmap.
bool PngDecoder::inflateImage(uint8_t* pixels, int32_t rowBytes)
{
    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    size_t widest = 0;
    int firstPass = m_pass ? 1 : 0;
    int lastPass = m_pass ? 7 : 0;
    for (int pass = firstPass; pass <= lastPass; ++pass)
        widest = std::max<size_t>(widest, computePassLayout(pass).rowBytes);
    std::vector<uint8_t> rows(2 * widest, 0);
    // Low depths round up to one byte, the smallest distance the filters use; 16-bit RGBA gives 2
    // * 4 = 8.
    m_bytesPerPixel = (m_bitDepth + 7) / 8 * channelsOf(m_colourType);

    size_t chunkIndex = 0;
    bool ended = false;
    bool failed = false;
    for (int pass = firstPass; pass <= lastPass && !failed; ++pass) {
        PassLayout layout = computePassLayout(pass);
        if (!layout.size)
            continue;
        uint8_t* current = rows.data();
        uint8_t* previous = rows.data() + widest;
        // Filtering restarts with each pass, so its first row must see zeros above it and not the
        // last row of the pass before.
        std::memset(previous, 0, layout.rowBytes);
        for (int32_t row = 0; row < layout.rows; ++row) {
            stream.next_out = current;
            stream.avail_out = layout.rowBytes;
            while (stream.avail_out && !ended) {
                // IDAT boundaries need not match row boundaries, so input is refilled in the
                // middle of a row when necessary. Empty IDAT chunks simply lead on to the next
                // one.
                if (!stream.avail_in) {
                    while (chunkIndex < m_chunks.size() && m_chunks[chunkIndex].type != kIDAT)
                        ++chunkIndex;
                    if (chunkIndex == m_chunks.size()) {
                        ended = true;
                        break;
                    }
                    stream.next_in = const_cast<uint8_t*>(m_data + m_chunks[chunkIndex].offset);
                    stream.avail_in = m_chunks[chunkIndex].length;
                    ++chunkIndex;
                    continue;
                }
                int result = inflate(&stream, Z_SYNC_FLUSH);
                if (result == Z_STREAM_END)
                    ended = true;
                else if (result != Z_OK) {
                    failed = true;
                    break;
                }
            }
            if (failed)
                break;
            // Image data that ends early leaves zero bytes, decoded as unfiltered rows.
            if (stream.avail_out)
                std::memset(stream.next_out, 0, stream.avail_out);
            unfilterRow(current, previous, layout.rowBytes - 1, m_bytesPerPixel);
            emitRow(current + 1, layout.width, row, pass, pixels, rowBytes);
            // The restored row becomes the reference for the next one, and the older buffer is
            // reused.
            std::swap(current, previous);
        }
    }
    inflateEnd(&stream);
    return !failed;
}

// The order matters: the key is compared with the colour as stored, gamma then changes colour but
// not alpha, and premultiplication comes last.
inline uint32_t PngDecoder::storedValue(uint32_t argb) const
{
    if (m_colourKey && ((argb ^ m_colourKey) & 0x00FFFFFF) == 0)
        return 0;
    // The last table entry doubles as the sign that a gamma table is in use.
    if (m_gamma[255])
        argb = (argb & 0xFF000000u) | (m_gamma[(argb >> 16) & 0xFF] << 16) | (m_gamma[(argb >> 8) & 0xFF] << 8)
            | m_gamma[argb & 0xFF];
    uint32_t alpha = argb >> 24;
    // Opaque pixels must skip the multiplication, whose shift by 8 would turn 255 into 255 * 255
    // >> 8 = 254. With alpha 128, a channel of 200 becomes 100.
    if (alpha == 255)
        return argb;
    if (alpha == 0)
        return 0;
    return (alpha << 24) | ((((argb >> 16) & 0xFF) * alpha >> 8) << 16) | ((((argb >> 8) & 0xFF) * alpha >> 8) << 8)
        | ((argb & 0xFF) * alpha >> 8);
}

// Takes a restored row without its filter byte. Samples of 16 bits are cut to their high byte,
// which comes first in the data.
void PngDecoder::emitRow(
    const uint8_t* row, int32_t passWidth, int32_t passRow, int pass, uint8_t* pixels, int32_t rowBytes)
{
    switch (m_colourType) {
    case 0:
    case 3: {
        if (m_bitDepth == 16) {
            for (int32_t x = 0; x < passWidth; ++x)
                setPixel(0xFF000000u | row[2 * x] * 0x010101u, x, passRow, pass, pixels, rowBytes);
            return;
        }
        uint32_t depth = m_bitDepth;
        uint32_t perByte = 8 / depth;
        uint32_t sampleMask = (1u << depth) - 1;
        uint32_t byteCount = (static_cast<uint32_t>(passWidth) * depth + 7) / 8;
        bool indexed = m_colourType == 3;
        for (uint32_t i = 0; i < byteCount; ++i) {
            uint8_t byte = row[i];
            for (uint32_t k = 0; k < perByte; ++k) {
                // Samples are packed from the high bits down: at depth 2, the byte 0xB4 yields 2,
                // 3, 1, 0.
                uint32_t sample = (byte >> (8 - depth * (k + 1))) & sampleMask;
                int32_t column = static_cast<int32_t>(perByte * i + k);
                // Filler samples past the width are dropped.
                if (column >= passWidth)
                    break;
                uint32_t argb = indexed ? m_palette[sample] : 0xFF000000u | scaleSample(sample, depth) * 0x010101u;
                setPixel(argb, column, passRow, pass, pixels, rowBytes);
            }
        }
        return;
    }
    case 2: {
        uint32_t step = m_bitDepth == 16 ? 2 : 1;
        // Without interlacing, columns and rows are already final positions, so the row is written
        // straight through.
        if (pass == 0) {
            uint32_t* out = reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(passRow) * rowBytes);
            for (int32_t x = 0; x < passWidth; ++x) {
                const uint8_t* p = row + 3 * step * x;
                out[x] = storedValue(0xFF000000u | (p[0] << 16) | (p[step] << 8) | p[2 * step]);
            }
            return;
        }
        for (int32_t x = 0; x < passWidth; ++x) {
            const uint8_t* p = row + 3 * step * x;
            setPixel(0xFF000000u | (p[0] << 16) | (p[step] << 8) | p[2 * step], x, passRow, pass, pixels, rowBytes);
        }
        return;
    }
    case 4: {
        uint32_t step = m_bitDepth == 16 ? 2 : 1;
        for (int32_t x = 0; x < passWidth; ++x) {
            const uint8_t* p = row + 2 * step * x;
            setPixel((static_cast<uint32_t>(p[step]) << 24) | p[0] * 0x010101u, x, passRow, pass, pixels, rowBytes);
        }
        return;
    }
    case 6: {
        uint32_t step = m_bitDepth == 16 ? 2 : 1;
        if (pass == 0) {
            uint32_t* out = reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(passRow) * rowBytes);
            for (int32_t x = 0; x < passWidth; ++x) {
                const uint8_t* p = row + 4 * step * x;
                out[x] = storedValue(
                    (static_cast<uint32_t>(p[3 * step]) << 24) | (p[0] << 16) | (p[step] << 8) | p[2 * step]);
            }
            return;
        }
        for (int32_t x = 0; x < passWidth; ++x) {
            const uint8_t* p = row + 4 * step * x;
            setPixel((static_cast<uint32_t>(p[3 * step]) << 24) | (p[0] << 16) | (p[step] << 8) | p[2 * step], x,
                passRow, pass, pixels, rowBytes);
        }
        return;
    }
    default:
        return;
    }
}

void PngDecoder::setPixel(uint32_t argb, int32_t column, int32_t row, int pass, uint8_t* pixels, int32_t rowBytes)
{
    // Maps a pass position to the image: in pass 4, column 3 of row 1 lands at x = 4 * 3 + 2 = 14,
    // y = 4.
    int64_t x = static_cast<int64_t>(kXStep[pass]) * column + kXStart[pass];
    int64_t y = static_cast<int64_t>(kYStep[pass]) * row + kYStart[pass];
    if (x >= m_width || y >= m_height)
        return;
    uint32_t value = storedValue(argb);
    std::memcpy(pixels + y * rowBytes + 4 * x, &value, 4);
}

} // namespace glimt::codecs
