/*
 * Reads the first image of a JPEG XR container, decodes it and writes it into a 32-bit bitmap with
 * colours multiplied by alpha. getInfo parses the container and stores the size, pixel format and
 * alpha state that decode relies on. decode runs decodePlane for the image plane and then, if
 * there is one, for the separate alpha plane. JxrImage hands back 16x16 macroblocks through the
 * static callbacks, which find this object through the user data, fetch the locked bitmap from
 * bitmapRows and reduce the samples to 8 bits with convertSamples. The image plane must come
 * first, because the alpha callback reads back and rescales the colours already in the bitmap.
 */
#include "codecs/image/jxr/JxrImageDecoder.h"

#include "codecs/image/jxr/JxrContainer.h"
#include "codecs/image/jxr/JxrImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glimt::jxr {

namespace {

// Expands a 16-bit half float. Normal values get the implicit leading bit as 1024: 0x3C00 has
// exponent 15 and mantissa 0, giving 1024 * 2^-10 = 1.0.
double halfToFloat(uint32_t bits)
{
    int sign = (bits >> 15) & 1, exponent = int((bits >> 10) & 31), mantissa = int(bits & 1023);
    double value;
    if (exponent == 0)
        value = std::ldexp(double(mantissa), -24); // zero keeps its sign below; subnormals normalised
    else if (exponent == 31)
        value = mantissa ? NAN : INFINITY;
    else
        value = std::ldexp(double(mantissa + 1024), exponent - 25);
    return sign ? -value : value;
}

// The sRGB transfer curve for a linear value where 1.0 is full scale: a straight line near zero,
// then a power curve. Input is not clamped, so values above 1.0 give results above 1.0, which the
// callers must limit.
double srgbEncode(double x)
{
    return x <= 0.003130805 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
}

int to8(double x)
{
    // True only for NaN, which std::clamp would pass through and std::lround cannot convert.
    // Infinities are limited to 0 or 255 by the clamp.
    if (!(x == x))
        return 0;
    return int(std::lround(std::clamp(x, 0.0, 255.0)));
}

// Divides alpha * colour by 255 without a division. With both at 255 the product is 65025, and
// (65025 + 254 + 1) >> 8 gives 255; alpha 128 with colour 255 gives 128.
int premultiply(int alpha, int colour)
{
    int product = alpha * colour;
    return (product + (product >> 8) + 1) >> 8;
}

// Pixel formats whose colours already include alpha, so the callbacks must not multiply them
// again.
bool isPremultipliedFormat(int index)
{
    return index == 17 || index == 18;
}

} // namespace

// A null buffer is treated as length 0, so that the bounds checks made against m_length also cover
// it.
JxrImageDecoder::JxrImageDecoder(const uint8_t* data, size_t length, ImageLoadTarget& target, const ImageLoadPlayer& player)
    : m_target(target)
    , m_data(data)
    , m_length(data ? length : 0)
    , m_player(player)
{
}

JxrImageDecoder::~JxrImageDecoder()
{
    JxrContainer::destroy(m_container);
}

int JxrImageDecoder::srgbEncode8(double value)
{
    // The factor is 1/255, bringing the value to 0..1 for the curve. An input of 128 becomes 188.
    return int(std::lround(255 * srgbEncode(value * 0.003921569)));
}

bool JxrImageDecoder::getInfo(bool& provisionalAlpha)
{
    provisionalAlpha = false;
    // Any container from an earlier call is released first, so calling getInfo again starts
    // afresh. Each failure path below also resets the pointer to null, which is how decode
    // recognises that there is nothing to decode.
    JxrContainer::destroy(m_container);
    m_container = JxrContainer::create();
    if (!m_container || m_container->read(m_data, m_length) != 0 || m_container->imageCount() < 1) {
        JxrContainer::destroy(m_container);
        m_container = nullptr;
        return false;
    }
    // The upper limits matter because the sizes are stored as int below; the target's own size
    // check comes last, once both casts are known to fit.
    uint32_t width = m_container->imageWidth(0), height = m_container->imageHeight(0);
    if (m_container->error() || width == 0 || height == 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF
        || !m_player.isValidBitmapSize(int(width), int(height))) {
        JxrContainer::destroy(m_container);
        m_container = nullptr;
        return false;
    }
    m_width = int(width);
    m_height = int(height);
    m_pixelFormat = m_container->pixelFormat(0);
    m_hasAlpha = false;
    // A separate alpha plane is reported from the container's directory alone, without decoding
    // it, hence the provisional flag. decode sets the alpha state again once that plane has
    // decoded.
    if (m_container->alphaBandPresence(0) != 0) {
        m_hasAlpha = m_container->alphaOffset(0) != 0;
        if (m_hasAlpha) {
            provisionalAlpha = true;
            return true;
        }
    }
    // Whether the image plane carries an interleaved alpha plane is in its header.
    uint32_t offset = m_container->imageOffset(0), count = m_container->imageByteCount(0);
    // The sum is taken in 64 bits so that a large offset plus count cannot wrap round and pass the
    // check. When the range or the header is bad, getInfo still succeeds and the image is simply
    // reported without alpha.
    if (offset < 0x80000000u && count < 0x80000000u && uint64_t(offset) + count <= m_length) {
        JxrImage* image = JxrImage::create();
        if (image) {
            image->setContainerInfo(m_pixelFormat, m_width, m_height, m_container->alphaOffset(0) != 0,
                m_container->imageBandPresence(0), m_container->alphaBandPresence(0), false);
            if (image->decode(m_data + offset, count, JxrImage::DecodeHeaderOnly) == 0)
                m_hasAlpha = image->alphaPlaneFlag();
            JxrImage::destroy(image);
        }
    }
    return true;
}

// Decodes one codestream of the file with a JxrImage of its own, since a record decodes only once.
// Samples reach the bitmap through the callback while decode runs, so a failure can leave part of
// the plane already written.
bool JxrImageDecoder::decodePlane(uint32_t offset, uint32_t count, bool alpha)
{
    if (offset >= 0x80000000u || count >= 0x80000000u || uint64_t(offset) + count > m_length)
        return false;
    JxrImage* image = JxrImage::create();
    if (!image)
        return false;
    image->setUserData(this);
    image->setOutputCallback(alpha ? deliverAlpha : deliverImage);
    // The last argument turns off the format check for the separate alpha plane, whose codestream
    // is described by the main image's pixel format.
    image->setContainerInfo(m_pixelFormat, m_width, m_height, m_container->alphaOffset(0) != 0,
        m_container->imageBandPresence(0), m_container->alphaBandPresence(0), alpha);
    bool ok = image->decode(m_data + offset, count, 0) == 0;
    // An alpha plane interleaved with the image is confirmed here from the decoded header, which
    // covers the case where getInfo could not read it.
    if (ok && !alpha && image->alphaPlaneFlag()) {
        m_hasAlpha = true;
        m_target.setHasAlpha(true);
    }
    JxrImage::destroy(image);
    return ok;
}

bool JxrImageDecoder::decode()
{
    // getInfo must have succeeded on this object beforehand; without a container the result is
    // false.
    if (!m_container) {
        bool provisional = false;
        getInfo(provisional);
        if (m_locked) {
            m_target.unlock();
            m_locked = false;
        }
        return false;
    }
    bool decoded = decodePlane(m_container->imageOffset(0), m_container->imageByteCount(0), false);
    uint32_t alphaOffset = m_container->alphaOffset(0);
    bool result = true;
    // Alpha is skipped when the image plane failed, as there would be no complete colours to
    // combine it with. The result is therefore false only when the alpha plane itself fails.
    if (decoded && alphaOffset != 0) {
        // The reference encoder records the alpha byte count past the end of the file; the
        // codestream then runs to the end, which is where the count is cut.
        uint32_t count = m_container->alphaByteCount(0);
        // The first test keeps the subtraction from wrapping below zero. In a file of 1000 bytes
        // with alpha at 900 and a recorded count of 150, the count becomes 100.
        if (alphaOffset < m_length && count > m_length - alphaOffset)
            count = uint32_t(m_length - alphaOffset);
        result = decodePlane(alphaOffset, count, true);
        if (result) {
            m_hasAlpha = true;
            m_target.setHasAlpha(true);
        }
    }
    // A failing image plane still counts as loaded: the bitmap keeps the macroblocks delivered.
    if (m_locked) {
        m_target.unlock();
        m_locked = false;
    }
    return result;
}

// Allocates and locks the bitmap on first use, when the decoded header can supply the padded size.
// Later macroblocks, including those of the alpha plane, reuse the same storage and lock. Null
// means that allocation or locking failed, and the callbacks then drop the block. The pitch counts
// 32-bit pixels, not bytes, because the callbacks index uint32_t rows with it.
uint32_t* JxrImageDecoder::bitmapRows(JxrImage* image, int& pitch)
{
    if (!m_target.hasBits()) {
        if (!m_target.allocBitsPadded(int(image->getPaddedWidth()), int(image->getPaddedHeight()), m_width, m_height))
            return nullptr;
        m_target.setHasAlpha(image->alphaPlaneFlag());
    }
    if (!m_locked) {
        if (!m_target.lockForWriting())
            return nullptr;
        m_locked = true;
    }
    pitch = m_target.rowPitch();
    return m_target.pixels();
}

// Works pixel by pixel in three stages: gather the samples, bring them to 0..255 or to floating
// point with 1.0 as full scale, then turn CMYK or YUV into RGB. isFloat records which of the two
// scales v holds, and the later stages choose their arithmetic by it.
void JxrImageDecoder::convertSamples(const JxrImage* image, int colourChannels, int alphaCount, const int32_t* samples,
    bool alphaPlane, uint8_t (*out)[4]) const
{
    int index = m_pixelFormat;
    int depth = int(image->outputBitDepth());
    int color = int(image->outputColorFormatValue());
    bool planar = color == JxrYUV420 || color == JxrYUV422 || color == JxrYUV444 || color == JxrCMYKDirect;
    // RGBE carries a fourth sample, the shared exponent, which is not a colour of its own.
    int perPixel = (color == JxrRGBE ? 4 : colourChannels) + alphaCount;
    for (int i = 0; i < 256; ++i) {
        int px = i % 16, py = i / 16;
        // Unused entries stay zero, so later reads of an absent alpha or colour sample give 0.
        int32_t s[17] = {};
        for (int c = 0; c < perPixel && c < 17; ++c) {
            if (!planar) {
                s[c] = samples[i * perPixel + c];
                continue;
            }
            // Subsampled chroma planes sit at the start of their 256 values.
            bool chroma = c == 1 || c == 2;
            // One chroma sample serves a 2x2 group of pixels, without interpolation. Pixel (5, 3)
            // reads entry 1 * 8 + 2 = 10 of its chroma plane.
            if (chroma && color == JxrYUV420)
                s[c] = samples[c * 256 + (py / 2) * 8 + px / 2];
            else if (chroma && color == JxrYUV422)
                s[c] = samples[c * 256 + py * 8 + px / 2];
            else
                s[c] = samples[c * 256 + i];
        }
        double v[17] = {};
        bool isFloat = false;
        for (int c = 0; c < perPixel; ++c)
            v[c] = s[c];
        switch (depth) {
        case JxrBD1White1:
            for (int c = 0; c < perPixel; ++c)
                v[c] = s[c] == 0 ? 255 : 0;
            break;
        case JxrBD1Black1:
            for (int c = 0; c < perPixel; ++c)
                v[c] = s[c] != 0 ? 255 : 0;
            break;
        case JxrBD8:
            if (index == 58) {
                isFloat = true;
                // The three colours share the exponent in s[3]: a sample of 128 with exponent 129
                // gives 128 * 2^-7 = 1.0.
                for (int c = 0; c < 3; ++c)
                    v[c] = std::ldexp(double(s[c]), s[3] - 136);
            }
            break;
        case JxrBD16:
            for (int c = 0; c < perPixel; ++c)
                v[c] = s[c] >> 8;
            break;
        case JxrBD16S:
            isFloat = true;
            // Fixed point with 13 fraction bits: 8192 stands for 1.0. The 32-bit case below works
            // alike with 24 bits.
            for (int c = 0; c < perPixel; ++c)
                v[c] = std::ldexp(double(s[c]), -13);
            break;
        case JxrBD16F:
            isFloat = true;
            for (int c = 0; c < perPixel; ++c)
                v[c] = halfToFloat(uint32_t(s[c]));
            break;
        case JxrBD32S:
            isFloat = true;
            for (int c = 0; c < perPixel; ++c)
                v[c] = std::ldexp(double(s[c]), -24);
            break;
        case JxrBD32F:
            isFloat = true;
            for (int c = 0; c < perPixel; ++c) {
                float f;
                uint32_t bits = uint32_t(s[c]);
                // The integer holds the bit pattern of a float, so it is copied rather than
                // converted by value.
                std::memcpy(&f, &bits, 4);
                v[c] = f;
            }
            break;
        case JxrBD5:
            // The packed formats deliver the first and third colours in the opposite order.
            // Widening repeats the top bits in the low ones so that full scale is reached: 31
            // becomes 248 | 7 = 255, and in the 6-bit channel 63 becomes 252 | 3 = 255.
            std::swap(v[0], v[2]);
            for (int c = 0; c < 3; ++c)
                v[c] = (int(v[c]) << 3) | (int(v[c]) >> 2);
            break;
        case JxrBD565:
            std::swap(v[0], v[2]);
            v[0] = (int(v[0]) << 3) | (int(v[0]) >> 2);
            v[1] = (int(v[1]) << 2) | (int(v[1]) >> 4);
            v[2] = (int(v[2]) << 3) | (int(v[2]) >> 2);
            break;
        case JxrBD10:
            std::swap(v[0], v[2]);
            for (int c = 0; c < 3; ++c)
                v[c] = int(v[c]) >> 2;
            break;
        default:
            break;
        }
        int colours = colourChannels;
        if (!alphaPlane) {
            bool cmyk = index >= 20 && index <= 23;
            bool cmykDirect = index >= 59 && index <= 62;
            // Undoes the CMYK colour transform by lifting steps, each needing the result of the
            // one before. Samples 100, 20, 10, 5 give h = 50 and g = 40, then inks 65, 40, 55 and
            // black 55. The integer branch shifts so that halves round down.
            if (cmykDirect) {
                double p0 = v[0], p1 = v[1], p2 = v[2], p3 = v[3];
                double h = isFloat ? p0 / 2 : double(int(p0) >> 1);
                double g = h - (isFloat ? p1 / 2 : double(int(p1) >> 1));
                double cy = p1 + g + (isFloat ? p2 / 2 : double(int(p2) >> 1));
                v[0] = cy;
                v[1] = g;
                v[2] = cy - p2;
                v[3] = p3 + h;
                cmyk = true;
            }
            if (cmyk) {
                double full = isFloat ? 1 : 255;
                double cy = v[0], mg = v[1], ye = v[2], bk = v[3];
                // Ink and black are both subtracted from full scale and the sum can exceed it, so
                // the result stops at 0. Inks 65, 40, 55 with black 55 give 135, 160, 145.
                v[0] = std::max(full - cy - bk, 0.0);
                v[1] = std::max(full - bk - mg, 0.0);
                v[2] = std::max(full - bk - ye, 0.0);
                v[3] = v[4]; // the alpha sample after the four inks
                colours = 3;
            }
            if (index >= 63 && index <= 78) {
                double y = v[0], p1 = v[1], p2 = v[2];
                if (isFloat) {
                    v[1] = y + p1 / 2;
                    v[0] = v[1] - p1 - p2 / 2;
                    v[2] = v[0] + p2;
                } else {
                    // Integer chroma is centred on 128, so 128 in both gives a grey equal to y.
                    // Half of w is rounded up for either sign. With y = 100, p1 = 118 and p2 =
                    // 133, u is 10 and w is 5, giving c1 = 95, c0 = 95 + 10 - 3 = 102 and c2 =
                    // 107.
                    int u = 128 - int(p1), w = int(p2) - 128;
                    int c1 = int(y) - (u >> 1);
                    int c0 = c1 + u - (w >= 0 ? (w + 1) / 2 : -((-w) / 2));
                    int c2 = c0 + w;
                    v[0] = std::clamp(c0, 0, 255);
                    v[1] = std::clamp(c1, 0, 255);
                    v[2] = std::clamp(c2, 0, 255);
                }
            }
        }
        // Alpha normally follows the colour samples. After the CMYK conversion it has been moved
        // to slot 3, which is recognised by three colours remaining out of four channels.
        int alphaAt = alphaPlane ? 0 : colours == 3 && colourChannels == 4 ? 3 : colourChannels;
        for (int c = 0; c < 4; ++c)
            out[i][c] = 0;
        int count = alphaPlane ? 1 : std::min(colours, 3);
        for (int c = 0; c < count; ++c) {
            if (!isFloat)
                out[i][c] = uint8_t(std::clamp(int(v[c]), 0, 255));
            else if (alphaPlane || index == 19)
                out[i][c] = uint8_t(to8(255 * v[c]));
            else
                out[i][c] = uint8_t(to8(255 * srgbEncode(v[c])));
        }
        if (!alphaPlane && alphaCount) {
            double a = v[alphaAt];
            out[i][3] = uint8_t(isFloat ? to8(255 * a) : std::clamp(int(a), 0, 255));
        }
    }
}

// Writes one macroblock of the image plane. Without interleaved alpha the pixels are stored opaque
// with their colours unmultiplied, which is the state deliverAlpha expects to find.
void JxrImageDecoder::deliverImage(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* samples)
{
    auto* self = static_cast<JxrImageDecoder*>(image->userData());
    int pitch = 0;
    uint32_t* rows = self->bitmapRows(image, pitch);
    if (!rows)
        return;
    int n = int(image->channelCount());
    int a = image->alphaPlaneFlag() ? 1 : 0;
    // Two-channel images have no mapping to RGB here, so nothing is written for them.
    if (n == 2)
        return;
    uint8_t converted[256][4];
    self->convertSamples(image, n, a, samples, false, converted);
    for (int i = 0; i < 256; ++i) {
        int x = mbx * 16 + i % 16, y = mby * 16 + i / 16;
        // Macroblocks are whole 16x16 blocks, so pixels beyond the bitmap's storage are dropped
        // one by one.
        if (x >= self->m_target.storageWidth() || y >= self->m_target.storageHeight())
            continue;
        const uint8_t* s = converted[i];
        uint32_t pixel;
        if (n == 1) {
            pixel = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[0]) << 8) | s[0];
        } else if (!a) {
            pixel = 0xFF000000u | (uint32_t(s[0]) << 16) | (uint32_t(s[1]) << 8) | s[2];
        } else {
            int alpha = s[3];
            int r, g, b;
            if (isPremultipliedFormat(self->m_pixelFormat)) {
                // A premultiplied colour may not exceed its alpha; a colour of 120 with alpha 100
                // is cut to 100.
                r = std::min(alpha, int(s[0]));
                g = std::min(alpha, int(s[1]));
                b = std::min(alpha, int(s[2]));
            } else {
                // Rounded as the separate alpha plane is: an opaque pixel keeps its colour
                // (a plain (A * c) >> 8 would take 255 to 254).
                r = premultiply(alpha, s[0]);
                g = premultiply(alpha, s[1]);
                b = premultiply(alpha, s[2]);
            }
            pixel = (uint32_t(alpha) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
        }
        rows[size_t(y) * size_t(pitch) + size_t(x)] = pixel;
    }
}

// Combines one macroblock of the separate alpha plane with the colours already in the bitmap. It
// must run once per pixel, since a second pass would multiply the colours again.
void JxrImageDecoder::deliverAlpha(JxrImage* image, int32_t mbx, int32_t mby, const int32_t* samples)
{
    auto* self = static_cast<JxrImageDecoder*>(image->userData());
    int pitch = 0;
    uint32_t* rows = self->bitmapRows(image, pitch);
    if (!rows)
        return;
    uint8_t converted[256][4];
    self->convertSamples(image, 1, 0, samples, true, converted);
    for (int i = 0; i < 256; ++i) {
        int x = mbx * 16 + i % 16, y = mby * 16 + i / 16;
        if (x >= self->m_target.storageWidth() || y >= self->m_target.storageHeight())
            continue;
        uint32_t& pixel = rows[size_t(y) * size_t(pitch) + size_t(x)];
        int alpha = converted[i][0];
        if (isPremultipliedFormat(self->m_pixelFormat)) {
            // The colours already include alpha, so only the top byte is replaced.
            pixel = (pixel & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
            continue;
        }
        int r = int((pixel >> 16) & 255), g = int((pixel >> 8) & 255), b = int(pixel & 255);
        if (self->m_pixelFormat == 19) {
            // The curve has to be applied before the multiplication, because it is not linear and
            // would give a different colour on a value already scaled by alpha.
            r = srgbEncode8(r);
            g = srgbEncode8(g);
            b = srgbEncode8(b);
            // Gives the same result as premultiply, written as a single shift: both equal (257 *
            // product + 256) / 65536 rounded down.
            r = (r * alpha * 257 + 256) >> 16;
            g = premultiply(alpha, g);
            b = premultiply(alpha, b);
        } else {
            r = premultiply(alpha, r);
            g = premultiply(alpha, g);
            b = premultiply(alpha, b);
        }
        pixel = (uint32_t(alpha) << 24) | (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8)
            | uint32_t(std::clamp(b, 0, 255));
    }
}

} // namespace glimt::jxr
