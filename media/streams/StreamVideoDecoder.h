#pragma once

// The software decoding of a stream's video messages with the decoders that exist: each message's
// picture decoded into a planar 4:2:0 picture kept until the next one. A picture of a new size
// starts a new decoder.

#include "codecs/video/VideoCodecHandle.h"
#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>

namespace media {

class StreamVideoDecoder {
public:
    // The video codec ids of the messages' first byte (low nibble).
    static constexpr uint8_t kSparkCodec = 2;

    StreamVideoDecoder();
    ~StreamVideoDecoder();
    StreamVideoDecoder(const StreamVideoDecoder&) = delete;
    StreamVideoDecoder& operator=(const StreamVideoDecoder&) = delete;

    // Whether messages of this codec can be decoded here.
    static bool decodes(uint8_t codec);
    // Decodes the message's picture; false for an information frame, a codec not decoded here or
    // a picture the decoder refuses (the previous picture then stays).
    bool decode(const netconn::MediaTag& message);

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint32_t picturesDecoded() const { return m_pictures; }
    // The last picture's planes; false before the first.
    bool planes(glimt::video::VideoPlanes& planes, int32_t& yStride, int32_t& uvStride) const;
    // The codec handle holding the last picture (its planes and colour table, which converts
    // them into pixels); null before the first picture.
    const glimt::video::VideoCodecHandle* picture() const { return m_pictures ? m_handle.get() : nullptr; }

private:
    std::unique_ptr<glimt::video::VideoCodecHandle> m_handle;
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_pictures { 0 };
};

} // namespace media
