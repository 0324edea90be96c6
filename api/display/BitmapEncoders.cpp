/*
 * Writes stored bitmap pixels as PNG, JPEG or JPEG XR files appended to a byte vector. The PNG
 * writer does its own chunks, checksums and row filters and leaves the compression to zlib. The
 * other two hand the picture to a codec that fetches pixels through callbacks, with the PixelRows
 * passed along as an untyped context pointer. That pointer refers to the caller's object, which
 * has to last until the encoder returns.
 */
#include "api/display/BitmapEncoders.h"

#include "api/display/internal/JpegEncodeGlue.h"
#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace api::display {

namespace {

const std::array<uint32_t, 256>& crcTable()
{
    // Built on the first call and shared afterwards. An entry is its index pushed through eight
    // shift steps: 128 reaches 1 after seven, and the eighth turns it into 0xEDB88320.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> made {};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    return table;
}

// The running form of the PNG checksum: start at 0xFFFFFFFF, complement at the end.
uint32_t updateCrc(uint32_t crc, const uint8_t* bytes, size_t count)
{
    const auto& table = crcTable();
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

void writeChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, size_t length)
{
    putBigEndian(out, uint32_t(length));
    // Taken after the length field, because the checksum covers the type and the data but not the
    // length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + length);
    uint32_t crc = updateCrc(0xFFFFFFFFu, out.data() + start, length + 4);
    putBigEndian(out, ~crc);
}

uint8_t paeth(int a, int b, int c)
{
    // For left 10, above 20 and upper left 15, p is 15 and the upper left wins with distance 0.
    // Ties go to left, then above; a PNG decoder applies the same order, so changing it would
    // corrupt the picture.
    int p = a + b - c;
    int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc)
        return uint8_t(a);
    return uint8_t(pb <= pc ? b : c);
}

uint32_t signedSum(const std::vector<uint8_t>& row)
{
    uint32_t sum = 0;
    // Starts at 1 to leave out the filter byte. A byte of 255 counts as 1 and one of 128 as 128,
    // so small differences in either direction score low.
    for (size_t i = 1; i < row.size(); ++i)
        sum += uint32_t(std::abs(int(int8_t(row[i]))));
    return sum;
}

// Un-premultiplies for the file: each colour channel becomes min(255, channel x 256 / alpha).
void unfilteredRow(const uint32_t* pixels, int32_t width, bool rgba, uint8_t* out)
{
    for (int32_t x = 0; x < width; ++x) {
        uint32_t p = pixels[x];
        uint32_t alpha = p >> 24;
        uint32_t channels[3] = { (p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF };
        // Alpha 0 would divide by zero, and at 255 the channels are already straight. Channel 64
        // at alpha 128 becomes 128; channel 100 at alpha 50 would be 512 and is capped at 255.
        if (rgba && alpha != 0 && alpha != 255) {
            for (uint32_t& c : channels)
                c = std::min<uint32_t>(255, c * 256 / alpha);
        }
        for (uint32_t c : channels)
            *out++ = uint8_t(c);
        if (rgba)
            *out++ = uint8_t(alpha);
    }
}

} // namespace

bool writePng(const PixelRows& pixels, bool fast, std::vector<uint8_t>& out)
{
    if (!pixels.first || pixels.width <= 0 || pixels.height <= 0)
        return false;
    bool rgba = false;
    if (pixels.transparent) {
        // fast settles on RGBA without the scan; otherwise the scan stops at the first pixel that
        // is not opaque.
        rgba = fast;
        for (int32_t y = 0; y < pixels.height && !rgba; ++y) {
            const uint32_t* row = pixels.row(y);
            for (int32_t x = 0; x < pixels.width && !rgba; ++x)
                rgba = (row[x] >> 24) != 255;
        }
    }
    static const uint8_t signature[8] = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };
    out.insert(out.end(), signature, signature + 8);
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = uint8_t(uint32_t(pixels.width) >> (24 - 8 * i));
        header[4 + i] = uint8_t(uint32_t(pixels.height) >> (24 - 8 * i));
    }
    header[8] = 8;
    // Colour type 6 is RGBA and 2 is RGB. The three header bytes after it stay 0.
    header[9] = rgba ? 6 : 2;
    writeChunk(out, "IHDR", header, sizeof header);

    z_stream stream {};
    if (deflateInit2(&stream, fast ? 1 : 9, Z_DEFLATED, 15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    size_t bytesPerPixel = rgba ? 4 : 3;
    // The extra byte in front names the row's filter: 10 RGBA pixels take 41 bytes.
    size_t rowLength = 1 + size_t(pixels.width) * bytesPerPixel;
    std::vector<uint8_t> previous(rowLength, 0), current(rowLength, 0);
    std::vector<uint8_t> candidates[5];
    for (auto& candidate : candidates)
        candidate.assign(rowLength, 0);
    std::vector<uint8_t> idat;
    std::vector<uint8_t> buffer(rowLength * 2);
    // A full output buffer may mean that more is waiting, so deflate runs again until it leaves
    // room. By then it has taken all of the input, which lets the caller reuse the row. With
    // Z_FINISH the loop goes on until the stream ends or fails.
    auto pump = [&](int flush) {
        int result = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = uInt(buffer.size());
            result = deflate(&stream, flush);
            idat.insert(idat.end(), buffer.data(), buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result == Z_OK));
        return result;
    };
    for (int32_t y = 0; y < pixels.height; ++y) {
        unfilteredRow(pixels.row(y), pixels.width, rgba, current.data() + 1);
        const std::vector<uint8_t>* chosen = &current;
        current[0] = 0;
        if (!fast) {
            for (size_t i = 1; i < rowLength; ++i) {
                // The first pixel of a row has no left neighbour, so 0 stands in; the first row
                // likewise sees zeros above. The neighbours are raw bytes, not filtered ones, as a
                // decoder has those rebuilt by the time it needs them.
                int left = i > bytesPerPixel ? current[i - bytesPerPixel] : 0;
                int above = previous[i];
                int upperLeft = i > bytesPerPixel ? previous[i - bytesPerPixel] : 0;
                candidates[1][i] = uint8_t(current[i] - left);
                candidates[2][i] = uint8_t(current[i] - above);
                candidates[3][i] = uint8_t(current[i] - ((left + above) >> 1));
                candidates[4][i] = uint8_t(current[i] - paeth(left, above, upperLeft));
            }
            uint32_t best = signedSum(current);
            for (int filter = 1; filter <= 4; ++filter) {
                candidates[filter][0] = uint8_t(filter);
                uint32_t sum = signedSum(candidates[filter]);
                // Strictly smaller, so a tie keeps the lower filter number, and no filter at all
                // before any other.
                if (sum < best) {
                    best = sum;
                    chosen = &candidates[filter];
                }
            }
        }
        stream.next_in = const_cast<Bytef*>(chosen->data());
        stream.avail_in = uInt(rowLength);
        pump(Z_NO_FLUSH);
        // Only after pump, since chosen may point at current. The raw row becomes previous,
        // whichever filter was written.
        std::swap(previous, current);
    }
    stream.next_in = nullptr;
    stream.avail_in = 0;
    int finished = pump(Z_FINISH);
    // Comes before the result is checked, so zlib's memory is released on failure too.
    deflateEnd(&stream);
    if (finished != Z_STREAM_END)
        return false;
    // The whole stream is gathered first because a chunk's length precedes its data.
    writeChunk(out, "IDAT", idat.data(), idat.size());
    writeChunk(out, "IEND", nullptr, 0);
    return true;
}

namespace {

// One context for both JPEG callbacks: where the rows are read and where the file bytes go.
struct JpegRows {
    const PixelRows* pixels;
    std::vector<uint8_t>* out;
};

const JSAMPLE* nextJpegRow(void* context, int y)
{
    const PixelRows& pixels = *static_cast<JpegRows*>(context)->pixels;
    // Hands out the stored row itself, four bytes a pixel, without a copy.
    return reinterpret_cast<const JSAMPLE*>(pixels.row(y));
}

int appendJpegBytes(void* context, const JOCTET* bytes, size_t count)
{
    std::vector<uint8_t>& out = *static_cast<JpegRows*>(context)->out;
    out.insert(out.end(), bytes, bytes + count);
    return 1;
}

} // namespace

bool encodeJpeg(const PixelRows& pixels, int quality, std::vector<uint8_t>& out)
{
    constexpr int32_t kMaxSide = 65500;
    if (!pixels.first || pixels.width <= 0 || pixels.height <= 0 || pixels.width > kMaxSide
        || pixels.height > kMaxSide)
        return false;
    JpegRows rows { &pixels, &out };
    auto writer = std::make_unique<GlimtJpegWriter>();
    writer->write = appendJpegBytes;
    writer->context = &rows;
    return glimtJpegCompressBgrx(writer.get(), pixels.width, pixels.height, std::clamp(quality, 0, 100), nextJpegRow,
               &rows)
        == 0;
}

namespace {

// Fills a 16 x 16 macroblock of the encoder's input from the stored pixels: red, green, blue
// (and alpha) of each, zeros outside the picture.
void deliverStoredPixels(glimt::jxr::JxrImage* image, int32_t mbx, int32_t mby, int32_t* samples)
{
    const auto* pixels = static_cast<const PixelRows*>(image->userData());
    int channels = pixels->transparent ? 4 : 3;
    for (int py = 0; py < 16; ++py) {
        for (int px = 0; px < 16; ++px) {
            // In a picture 20 pixels wide, block 1 spans x 16 to 31, so its columns 4 to 15 are
            // filled with zeros.
            int32_t x = mbx * 16 + px, y = mby * 16 + py;
            int32_t* out = samples + (py * 16 + px) * channels;
            if (x >= pixels->width || y >= pixels->height) {
                std::fill(out, out + channels, 0);
                continue;
            }
            uint32_t pixel = pixels->row(y)[x];
            out[0] = int32_t((pixel >> 16) & 0xFF);
            out[1] = int32_t((pixel >> 8) & 0xFF);
            out[2] = int32_t(pixel & 0xFF);
            if (channels == 4)
                out[3] = int32_t(pixel >> 24);
        }
    }
}

} // namespace

int jpegXrQuantiser(int quantization)
{
    // The steps run 15 to 30, 16 to 34, 48 to 66, 49 to 69 and 100 to 120, so results for the
    // documented range fit the uint8_t that encodeJpegXr casts to.
    if (quantization <= 0)
        return 0;
    if (quantization < 16)
        return 2 * quantization;
    return quantization > 48 ? quantization + 20 : quantization + 18;
}

bool encodeJpegXr(const PixelRows& pixels, int quantization, int colorFormat, int trimFlexBits, std::vector<uint8_t>& out)
{
    using namespace glimt::jxr;
    if (pixels.width <= 0 || pixels.height <= 0)
        return false;
    uint8_t margins[5] = {};
    JxrImage* image = JxrImage::createForEncoding(uint32_t(pixels.width), uint32_t(pixels.height), margins);
    if (!image)
        return false;
    image->setInternalColorFormat(colorFormat, 3);
    image->setOutputColorFormat(JxrRGB);
    image->setOutputBitDepth(JxrBD8);
    image->setBandsPresent(0);
    image->setUniformQP(uint8_t(jpegXrQuantiser(quantization)));
    image->setOverlapMode(1);
    image->setTrimFlexbits(pixels.transparent ? 0 : std::min(trimFlexBits, 15));
    image->setLongWordFlag(1);
    image->setAlphaPlane(pixels.transparent ? 1 : 0);
    image->setInputCallback(deliverStoredPixels);
    // The const is cast away only to fit the setter; deliverStoredPixels reads through a const
    // pointer again.
    image->setUserData(const_cast<PixelRows*>(&pixels));
    JxrContainer* container = JxrContainer::create();
    container->startFile();
    container->beginImage();
    container->setPixelFormat(pixels.transparent ? JxrPixelFormat32bppBGRA : 0);
    container->setImageSize(uint32_t(pixels.width), uint32_t(pixels.height));
    container->writeDirectory();
    // finish runs only when encoding succeeded, and out receives bytes only when both did, so a
    // failure leaves it as it was.
    bool written = image->encode(container) == 0 && container->finish() == 0;
    if (written)
        out.insert(out.end(), container->stream().data(), container->stream().data() + container->stream().size());
    JxrImage::destroy(image);
    JxrContainer::destroy(container);
    return written;
}

} // namespace api::display
