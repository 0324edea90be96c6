#include "media/streams/StreamVideoDecoder.h"

#include "codecs/video/SparkDecoder.h"
#include "media/streams/MessageQueue.h"

namespace media {

using glimt::video::SparkDecoder;
using glimt::video::SparkTables;

namespace {

constexpr int32_t kFirstSize = 16;

} // namespace

StreamVideoDecoder::StreamVideoDecoder()
{
    SparkTables::acquireDequant();
}

StreamVideoDecoder::~StreamVideoDecoder()
{
    // The decoder lets its code trees go with it; the dequantisation table is held for it.
    m_handle.reset();
    SparkTables::releaseDequant();
}

bool StreamVideoDecoder::decodes(uint8_t codec)
{
    return codec == kSparkCodec;
}

bool StreamVideoDecoder::decode(const netconn::MediaTag& message)
{
    if (message.kind() != netconn::MediaKind::Video || message.dataSize() < 2)
        return false;
    uint8_t first = message.payloadU8(0);
    if (!decodes(first & 0xF) || first >> 4 == kInfoFrameType)
        return false;
    const uint8_t* picture = message.data() + 1;
    int32_t length = int32_t(message.dataSize() - 1);

    // A header is read through a decoder: the first one is made at the smallest size and made
    // again once the picture's own size is known.
    if (!m_handle) {
        m_handle = SparkDecoder::create(kFirstSize, kFirstSize);
        if (!m_handle)
            return false;
        m_width = m_height = kFirstSize;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (SparkDecoder::peekHeader(*m_handle, picture, length, nullptr, &width, &height) || width <= 0 || height <= 0)
        return false;
    if (width != m_width || height != m_height) {
        auto resized = SparkDecoder::create(width, height);
        if (!resized)
            return false;
        m_handle = std::move(resized);
        m_width = width;
        m_height = height;
    }
    if (SparkDecoder::decode(*m_handle, picture, length, nullptr))
        return false;
    ++m_pictures;
    return true;
}

bool StreamVideoDecoder::planes(glimt::video::VideoPlanes& planes, int32_t& yStride, int32_t& uvStride) const
{
    if (!m_handle || !m_pictures)
        return false;
    int32_t aStride = 0;
    m_handle->getPlanes(planes, yStride, uvStride, aStride);
    return planes.y != nullptr;
}

} // namespace media
