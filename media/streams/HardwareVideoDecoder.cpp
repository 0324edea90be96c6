/*
 * Adapts the platform's AVC decoder to the hardware slot. Input passes straight through to the
 * platform decoder; `forward` then pulls one finished picture and points a single reused codec
 * handle at its planes, without copying them. `pictureTime` and `softwareHandle` describe that
 * same picture until `forward` succeeds again.
 */
#include "media/streams/HardwareVideoDecoder.h"

#include "media/streams/MessageQueue.h"
#include "platform/codecs/AvcDecoder.h"

namespace media {

namespace {

// The platform's H.264 decoder behind the slot: its pictures are lent to a codec handle, whose
// colour table follows each picture's matrix and range.
class PlatformAvcDecoder final : public HardwareVideoDecoder {
public:
    explicit PlatformAvcDecoder(std::unique_ptr<platform::codecs::AvcDecoder> decoder)
        : m_decoder(std::move(decoder))
        , m_handle(0, 0)
    {
    }

    bool configure(const uint8_t* data, uint32_t length) override { return m_decoder->configure(data, length); }
    bool decode(const uint8_t* data, uint32_t length, int64_t presentationMs) override
    {
        return m_decoder->decode(data, length, presentationMs);
    }
    void endOfInput() override { m_decoder->endOfInput(); }
    const char* describe() const override { return platform::codecs::AvcDecoder::description(); }
    int64_t pictureTime() const override { return m_time; }
    // The count serves as the sign that the handle has been filled: before the first successful
    // `forward` its planes and size mean nothing, so callers get null.
    const glimt::video::VideoCodecHandle* softwareHandle() const override { return m_pictures ? &m_handle : nullptr; }

    bool forward() override
    {
        platform::codecs::AvcPicture picture;
        // Leaves before the handle, time and count are touched, so an empty result does not alter
        // them.
        if (!m_decoder->nextPicture(picture))
            return false;
        // The handle only reads the planes; they stay the decoder's.
        m_handle.planes.y = const_cast<uint8_t*>(picture.y);
        m_handle.planes.u = const_cast<uint8_t*>(picture.u);
        m_handle.planes.v = const_cast<uint8_t*>(picture.v);
        m_handle.planes.a = nullptr;
        m_handle.lumaStride = picture.yStride;
        m_handle.chromaStride = picture.uvStride;
        m_handle.width = picture.width;
        m_handle.height = picture.height;
        // Done for each picture, since matrix and range arrive with the picture and may differ
        // from the previous one's.
        if (m_handle.colorTable)
            m_handle.colorTable->rebuild(picture.matrix, picture.fullRange);
        m_time = picture.time;
        ++m_pictures;
        return true;
    }

private:
    std::unique_ptr<platform::codecs::AvcDecoder> m_decoder;
    glimt::video::VideoCodecHandle m_handle;
    int64_t m_time { 0 };
    uint32_t m_pictures { 0 };
};

} // namespace

std::unique_ptr<HardwareVideoDecoder> createHardwareVideoDecoder(uint8_t codec)
{
    // Other codecs get null, as does AVC when the platform cannot create a decoder.
    if (codec != kAvcCodecId)
        return nullptr;
    auto decoder = platform::codecs::AvcDecoder::create();
    if (!decoder)
        return nullptr;
    return std::make_unique<PlatformAvcDecoder>(std::move(decoder));
}

} // namespace media
