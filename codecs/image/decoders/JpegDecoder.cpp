/*
 * Decodes a JPEG stream into 32-bit pixels by driving the JPEG library through the glimtJpeg
 * calls. readHeader creates the library state; describeBitmap and decode refuse to run without it,
 * and setSource moves it to a further stream. The library pulls bytes through fill, which hides or
 * rewrites the markers found by prepareStream, and term sets the source's position after the
 * image. decode settles scale, colour space and size limits before decodeScanlines writes the
 * rows, directly, converted, or by way of planes that are deblocked.
 */
#include "codecs/image/decoders/JpegDecoder.h"

#include "codecs/image/decoders/internal/JpegDeblocking.h"
#include "codecs/image/decoders/internal/JpegGlue.h"

#include <algorithm>
#include <cstring>

namespace glimt::codecs {

namespace {

// Applies to each side of the scaled output, not to the size in the header.
constexpr int32_t kMaxDimension = 65500;
// The library's state once a header has been read up to the image.
constexpr int kLibraryStateReady = 202;
size_t s_memoryLimit = size_t(1) << 30;
// The piece of the stream whose reads decide where the source stops after an image.
constexpr uint64_t kSourcePiece = 512;

uint16_t readBigEndian16(const uint8_t* bytes) { return static_cast<uint16_t>((bytes[0] << 8) | bytes[1]); }

} // namespace

// The limit is shared by all decoders and is handed over when readHeader creates the library
// state, so a change takes effect at the next readHeader.
void JpegDecoder::setMemoryLimit(size_t bytes) { s_memoryLimit = bytes; }

JpegDecoder::JpegDecoder()
    : m_jpeg(std::make_unique<GlimtJpeg>())
{
    // readHeader and the destructor pass this record to glimtJpegDestroy even when nothing was
    // created, so it starts as zeros. The callbacks are set afterwards because clearing would wipe
    // them, and their context ties the record to this object's address.
    std::memset(m_jpeg.get(), 0, sizeof(GlimtJpeg));
    m_jpeg->callbacks.context = this;
    m_jpeg->callbacks.fill = &JpegDecoder::fill;
    m_jpeg->callbacks.term = &JpegDecoder::term;
}

JpegDecoder::~JpegDecoder() { glimtJpegDestroy(m_jpeg.get()); }

// Finds, within the header of the stream at the source's position, the markers that the
// library would refuse: a first marker whose first byte is not 0xFF but whose second is
// 0xD9 reads as the start of image, and a repeated start of image is left out.
void JpegDecoder::prepareStream()
{
    m_skippedMarkers.clear();
    m_startMarkerAt = UINT32_MAX;
    if (!m_source)
        return;
    m_streamStart = m_source->position;
    const uint8_t* data = m_source->data;
    uint32_t position = m_source->position;
    uint32_t end = m_source->tagEnd;
    // Testing end first keeps end - 2 from wrapping below zero.
    if (end < 2 || position > end - 2)
        return;
    // Only the second byte decides here, so 0xFF 0xD9 at the start matches as well.
    if (!(data[position] == 0xFF && data[position + 1] == 0xD8) && data[position + 1] == 0xD9)
        m_startMarkerAt = position;
    position += 2;
    while (position + 1 < end && data[position] == 0xFF) {
        uint8_t marker = data[position + 1];
        if (marker == 0xFF) {
            ++position;
            continue;
        }
        if (marker == 0xD8) {
            // A long list would only come from a crafted stream; the library refuses the rest.
            if (m_skippedMarkers.size() < 64)
                m_skippedMarkers.push_back(position);
            position += 2;
            continue;
        }
        // The header ends here: what follows a start of scan is no longer a plain chain of
        // segments.
        if (marker == 0xDA || marker == 0xD9)
            break;
        // These markers stand alone, without a length field to step over.
        if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
            position += 2;
            continue;
        }
        if (position + 3 >= end)
            break;
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // leads to 20. A length of 0 or 1 lands on one of the length bytes, which is not 0xFF, so
        // the scan ends.
        position += 2 + readBigEndian16(data + position + 2);
    }
}

const unsigned char* JpegDecoder::fill(void* context, unsigned char* buffer, size_t room, size_t* filled)
{
    auto* decoder = static_cast<JpegDecoder*>(context);
    ByteStreamParser* source = decoder->m_source;
    *filled = 0;
    if (!source)
        return buffer;
    // term needs to know which left-out markers fell within the piece delivered last.
    decoder->m_bufferStart = source->position;
    // Past the markers to rewrite, the library reads the stream's memory directly, all of
    // it at once: its fast Huffman decoding wants several kilobytes buffered.
    bool rewriting = decoder->m_startMarkerAt != UINT32_MAX && decoder->m_startMarkerAt >= source->position;
    for (uint32_t marker : decoder->m_skippedMarkers)
        rewriting |= marker >= source->position;
    // The source moves to its end at once, and term later takes back what the library did not use.
    // The stream's memory must stay in place while the library reads from it.
    if (!rewriting) {
        *filled = source->remaining();
        const unsigned char* direct = source->data + source->position;
        source->position += static_cast<uint32_t>(*filled);
        return direct;
    }
    size_t count = 0;
    // Copies runs of bytes that stop short of the next marker to treat. For a stream starting FF
    // D8 FF D8 with position 0, the first pass copies two bytes, the second skips the marker at 2,
    // and the third copies from 4 on.
    while (count < room && source->remaining()) {
        uint32_t position = source->position;
        if (position == decoder->m_startMarkerAt && room - count >= 2 && source->remaining() >= 2) {
            buffer[count++] = 0xFF;
            buffer[count++] = 0xD8;
            source->position += 2;
            continue;
        }
        uint32_t limit = source->tagEnd;
        bool skipped = false;
        for (uint32_t marker : decoder->m_skippedMarkers) {
            if (marker == position) {
                source->skip(std::min<uint32_t>(2, source->remaining()));
                skipped = true;
                break;
            }
            if (marker > position)
                limit = std::min(limit, marker);
        }
        if (skipped)
            continue;
        if (decoder->m_startMarkerAt > position)
            limit = std::min(limit, decoder->m_startMarkerAt);
        uint32_t want = static_cast<uint32_t>(std::min<size_t>(room - count, limit - position));
        count += source->getBytes(buffer + count, want);
    }
    *filled = count;
    return buffer;
}

// After the image: the source is left where reads of 512 bytes from the start of the
// stream would have left it (the library is given larger pieces, on which its fast
// Huffman decoding depends), or just after any APPn segments that directly follow the
// consumed JPEG data (an alpha plane may follow them in the same tag).
void JpegDecoder::term(void* context, size_t unconsumed)
{
    auto* decoder = static_cast<JpegDecoder*>(context);
    ByteStreamParser* source = decoder->m_source;
    if (!source)
        return;
    uint64_t position = source->position;
    uint64_t first = position >= unconsumed ? position - unconsumed : 0;
    // Markers left out of the buffered bytes lie between the first unconsumed byte and
    // the source's position; step back over them too.
    for (auto marker = decoder->m_skippedMarkers.rbegin(); marker != decoder->m_skippedMarkers.rend(); ++marker) {
        // Going from the last marker back lets each step bring an earlier one into range. With
        // position 100, 60 bytes unconsumed and a marker left out at 50, first is 40 and becomes
        // 38, because only 58 of the bytes from there on were delivered after the marker's
        // removal.
        if (*marker >= decoder->m_bufferStart && *marker < position && *marker >= first && first >= 2)
            first -= 2;
    }
    uint64_t consumed = first - decoder->m_streamStart;
    // Rounds up to whole pieces: 700 bytes consumed make two pieces, so the source is left 1024
    // bytes after the start, or at the tag's end if that comes sooner.
    uint64_t pieces = (consumed + kSourcePiece - 1) / kSourcePiece;
    position = std::min<uint64_t>(decoder->m_streamStart + pieces * kSourcePiece, source->tagEnd);
    const uint8_t* data = source->data;
    uint64_t end = source->tagEnd;
    uint64_t at = first;
    // This search starts at the first unconsumed byte, not at the rounded position, which is
    // replaced only when a whole APPn segment is found.
    while (at + 4 <= end && !source->error) {
        if (data[at] != 0xFF || data[at + 1] < 0xE0 || data[at + 1] > 0xEF)
            break;
        uint32_t length = readBigEndian16(data + at + 2);
        uint64_t next = at + 2 + length;
        // A segment that runs past the tag's end is not stepped over. Lengths below 3 need no
        // test, since at + 4 is already within the end.
        if (length >= 3 && next > end)
            break;
        position = next;
        at = next;
    }
    source->position = static_cast<uint32_t>(position);
}

void JpegDecoder::readDeblockingSegment()
{
    m_hasDeblocking = false;
    m_deblockingFactor = 0;
    for (jpeg_saved_marker_ptr marker = m_jpeg->info.marker_list; marker; marker = marker->next) {
        // Nine bytes are needed: the five letters, two zero bytes and the big-endian factor. If
        // several segments match, the last one counts.
        if (marker->marker != JPEG_APP0 + 14 || marker->data_length < 9)
            continue;
        const uint8_t* payload = marker->data;
        if (std::memcmp(payload, "Glimt", 5) || payload[5] || payload[6])
            continue;
        m_hasDeblocking = true;
        m_deblockingFactor = readBigEndian16(payload + 7);
    }
}

int JpegDecoder::readHeaderCode(bool requireImage)
{
    int result = glimtJpegReadHeader(m_jpeg.get(), requireImage);
    // A failed read leaves the segment's values alone. decode relies on this when it repeats a
    // header read that has already been done.
    if (result > 0)
        readDeblockingSegment();
    return result;
}

bool JpegDecoder::readHeader(ByteStreamParser& source, bool* badHuffmanTable)
{
    if (badHuffmanTable)
        *badHuffmanTable = false;
    glimtJpegDestroy(m_jpeg.get());
    m_source = &source;
    // The marker positions must be known before the library first calls fill. The source is kept
    // by pointer and has to outlive the decoding.
    prepareStream();
    if (int code = glimtJpegCreate(m_jpeg.get(), s_memoryLimit); code < 0)
        return false;
    int result = readHeaderCode(false);
    if (result < 0 && badHuffmanTable && result == -kJpegBadHuffmanTable)
        *badHuffmanTable = true;
    return result > 0;
}

// Reads no header itself; the next describeBitmap or decode does that.
void JpegDecoder::setSource(ByteStreamParser& source)
{
    m_source = &source;
    prepareStream();
    glimtJpegResetSource(m_jpeg.get());
}

int32_t JpegDecoder::getWidth() const { return static_cast<int32_t>(m_jpeg->info.image_width); }
int32_t JpegDecoder::getHeight() const { return static_cast<int32_t>(m_jpeg->info.image_height); }
int JpegDecoder::lastMessageCode() const { return m_jpeg->messageCode; }

bool JpegDecoder::describeBitmap(DecodeTarget& bitmap)
{
    if (!m_jpeg->created)
        return false;
    int result = readHeaderCode(true);
    int32_t width = getWidth();
    // The bitmap is described whatever the read returned, from the sizes the library record holds
    // at that point.
    bitmap.describe(kTargetFormat32, width, getHeight(), 4 * width);
    return result > 0;
}

bool JpegDecoder::decode(
    DecodeTarget& bitmap, bool* badHuffmanTable, uint32_t deblocking, int divisor, const DecodeHost* host)
{
    if (badHuffmanTable)
        *badHuffmanTable = false;
    if (!m_jpeg->created)
        return false;
    jpeg_decompress_struct& info = m_jpeg->info;
    // After readHeader reached the image this fails with the bad-state code and the header
    // already read is used.
    readHeaderCode(true);
    // The library's state decides, not the result of the read above, which is negative when the
    // header had been read before.
    if (info.global_state != kLibraryStateReady)
        return false;
    if (divisor < 1)
        divisor = 1;
    // A divisor of 2 gives 8/16, half the size.
    info.scale_num = 8;
    info.scale_denom = 8 * static_cast<unsigned>(divisor);

    // Factors are 8.8 fixed point, so 256 means 1. A caller's 512 with a segment's 128 gives (512
    // * 128) >> 8 = 256. Without a caller's factor the segment's own is used.
    uint32_t factor = m_hasDeblocking ? m_deblockingFactor : 256;
    if (deblocking)
        factor = std::min<uint32_t>((deblocking * factor) >> 8, 65535);
    bool wanted = deblocking || (m_hasDeblocking && m_deblockingFactor);
    // The filter works on separate planes in the stream's own colours, so the library is told not
    // to convert them and writeBitmap receives them as they are. Other colour spaces are decoded
    // without deblocking.
    bool deblock = wanted && (info.jpeg_color_space == JCS_GRAYSCALE || info.jpeg_color_space == JCS_YCbCr);
    if (deblock)
        info.out_color_space = info.jpeg_color_space;
    else if (info.out_color_space == JCS_RGB)
        info.out_color_space = JCS_EXT_BGRA;

    // Sizes from the stream are checked before the library allocates its image buffers.
    if (glimtJpegCalcOutputDimensions(m_jpeg.get()) < 0)
        return false;
    int32_t outputWidth = static_cast<int32_t>(info.output_width);
    int32_t outputHeight = static_cast<int32_t>(info.output_height);
    if (outputWidth > kMaxDimension || outputHeight > kMaxDimension) {
        // Set by hand because no library call failed, so that lastMessageCode still gives the
        // reason.
        m_jpeg->messageCode = kJpegImageTooBig;
        return false;
    }
    if (host && !host->isValidBitmapSize(outputWidth, outputHeight)) {
        m_jpeg->messageCode = kJpegImageTooBig;
        return false;
    }
    if (glimtJpegStart(m_jpeg.get()) < 0) {
        glimtJpegAbort(m_jpeg.get());
        return false;
    }
    // A bitmap that already has pixels keeps its own size, and decodeScanlines clips the image to
    // it.
    if (!bitmap.hasPixels())
        bitmap.allocBits(kTargetFormat32, outputWidth, outputHeight, nullptr);
    if (!bitmap.hasPixels()) {
        m_jpeg->messageCode = kJpegOutOfMemory;
        glimtJpegAbort(m_jpeg.get());
        return false;
    }
    bool decoded = decodeScanlines(bitmap, factor, deblock);
    // Finishing is for an image whose rows were all read; the library treats leftover rows as an
    // error, so a failed decode is aborted instead.
    if (decoded)
        glimtJpegFinish(m_jpeg.get());
    else
        glimtJpegAbort(m_jpeg.get());
    return decoded;
}

bool JpegDecoder::decodeScanlines(DecodeTarget& bitmap, uint32_t factor, bool deblock)
{
    jpeg_decompress_struct& info = m_jpeg->info;
    int32_t outputWidth = static_cast<int32_t>(info.output_width);
    int32_t outputHeight = static_cast<int32_t>(info.output_height);
    int components = info.output_components;

    bitmap.lockForWrite();
    uint8_t* pixels = bitmap.bits();
    int32_t rowBytes = bitmap.rowBytes();
    int32_t width = std::min(bitmap.width(), outputWidth);
    int32_t height = bitmap.height();
    // Rows go straight into the bitmap only when they fit it whole.
    bool direct = !deblock && info.out_color_space == JCS_EXT_BGRA && bitmap.width() >= outputWidth
        && bitmap.height() >= outputHeight;

    int32_t stride = deblocking::paddedSize(outputWidth);
    int32_t paddedHeight = deblocking::paddedSize(outputHeight);
    std::vector<uint8_t> planes;
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> line;
    if (deblock) {
        // Each component has its own plane of stride * paddedHeight bytes, one after another.
        size_t size = static_cast<size_t>(components) * stride * paddedHeight;
        planes.resize(size);
        scratch.assign(size, 0);
    }
    if (!direct)
        line.resize(static_cast<size_t>(outputWidth) * std::max(components, 1));

    // Without pixels the loop is skipped, and the bitmap is still unlocked and freed below.
    bool ok = pixels != nullptr;
    while (ok && info.output_scanline < info.output_height) {
        // Taken before the read, which moves output_scanline on.
        int32_t y = static_cast<int32_t>(info.output_scanline);
        uint8_t* target = direct ? pixels + static_cast<int64_t>(y) * rowBytes : line.data();
        if (glimtJpegReadScanline(m_jpeg.get(), target) < 0) {
            ok = false;
            break;
        }
        if (direct)
            continue;
        if (deblock) {
            for (int c = 0; c < components; ++c) {
                uint8_t* plane = planes.data() + static_cast<size_t>(c) * stride * paddedHeight;
                // Picks every components-th sample, starting at c, out of the interleaved line.
                // Image row 0 goes to plane row 8, which leaves a margin above it.
                deblocking::writePaddedRow(
                    plane + static_cast<int64_t>(8 + y) * stride, stride, line.data() + c, components, outputWidth);
            }
            continue;
        }
        // Rows below the bitmap are still read, so that the library reaches the end of the image.
        if (y >= height)
            continue;
        uint32_t* row = reinterpret_cast<uint32_t*>(pixels + static_cast<int64_t>(y) * rowBytes);
        const uint8_t* samples = line.data();
        if (info.out_color_space == JCS_EXT_BGRA) {
            std::memcpy(row, samples, static_cast<size_t>(width) * 4);
        } else if (info.out_color_space == JCS_GRAYSCALE) {
            for (int32_t x = 0; x < width; ++x)
                row[x] = 0xFF000000u | samples[x] * 0x010101u;
        } else if (info.out_color_space == JCS_CMYK) {
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* cmyk = samples + 4 * x;
                uint32_t k = cmyk[3];
                // Approximates c * k / 255 without a division: 255 and 255 give (65025 + 254 + 1)
                // >> 8 = 255, and 128 with 255 gives 128. Samples thus count as inverted, with 255
                // meaning no ink.
                auto channel = [k](uint32_t c) { return (c * k + ((c * k) >> 8) + 1) >> 8; };
                row[x] = 0xFF000000u | (channel(cmyk[0]) << 16) | (channel(cmyk[1]) << 8) | channel(cmyk[2]);
            }
        } else {
            std::memset(row, 0, static_cast<size_t>(width) * 4);
        }
    }
    if (ok && deblock) {
        uint32_t luma = deblocking::lumaThreshold(
            info.quant_tbl_ptrs[0] ? info.quant_tbl_ptrs[0]->quantval : nullptr, factor);
        uint32_t chroma = deblocking::chromaThreshold(
            luma, info.quant_tbl_ptrs[1] ? info.quant_tbl_ptrs[1]->quantval : nullptr, factor);
        for (int c = 0; c < components; ++c) {
            uint8_t* plane = planes.data() + static_cast<size_t>(c) * stride * paddedHeight;
            // The margins are filled once all image rows are in place and before the filter runs
            // over the padded plane.
            deblocking::completeMargins(plane, stride, paddedHeight, outputHeight);
            deblocking::deblockPlane(plane, scratch.data(), stride, paddedHeight, c == 0 ? luma : chroma);
        }
        deblocking::writeBitmap(planes.data(), stride, paddedHeight, components, pixels, rowBytes, width,
            std::min(height, outputHeight));
    }
    bitmap.unlock();
    // A failed decode never leaves a half-written bitmap behind.
    if (!ok)
        bitmap.freeBits();
    return ok;
}

} // namespace glimt::codecs
