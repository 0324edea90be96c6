#pragma once

#include "codecs/image/jxr/ImageLoadTarget.h"

#include <cstddef>
#include <cstdint>

namespace glimt::jxr {

class JxrContainer;
class JxrImage;

// Loads a JPEG XR file into a 32-bit premultiplied bitmap, with its interleaved or separate
// alpha plane, converting every output bit depth and colour format to 8 bits a channel. The
// header pass calls getInfo; the decode pass calls getInfo and then decode, each with an object
// of its own. The file bytes are borrowed.
class JxrImageDecoder {
public:
    JxrImageDecoder(const uint8_t* data, size_t length, ImageLoadTarget& target, const ImageLoadPlayer& player);
    virtual ~JxrImageDecoder();

    bool getInfo(bool& provisionalAlpha);
    bool decode();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha; }

    // 8-bit sRGB encoding of a value in 0..255, rounded to nearest without a clamp.
    static int srgbEncode8(double value);

private:
    static void deliverImage(JxrImage*, int32_t mbx, int32_t mby, const int32_t* samples);
    static void deliverAlpha(JxrImage*, int32_t mbx, int32_t mby, const int32_t* samples);
    uint32_t* bitmapRows(JxrImage*, int& pitch);
    // Converts one output block to 8-bit values, four a pixel (colours then alpha).
    void convertSamples(const JxrImage*, int colourChannels, int alphaCount, const int32_t* samples, bool alphaPlane,
        uint8_t (*out)[4]) const;
    bool decodePlane(uint32_t offset, uint32_t count, bool alpha);

    bool m_locked { false };
    ImageLoadTarget& m_target;
    JxrContainer* m_container { nullptr };
    bool m_hasAlpha { false };
    int m_width { 0 };
    int m_height { 0 };
    const uint8_t* m_data;
    size_t m_length;
    const ImageLoadPlayer& m_player;
    int m_pixelFormat { 0 };
};

} // namespace glimt::jxr
