#include "media/streams/StreamVideoDecoder.h"

#include "codecs/video/ScreenVideoDecoder.h"
#include "codecs/video/SparkDecoder.h"
#include "media/streams/MessageQueue.h"

#include <algorithm>

namespace media {

using glimt::video::SparkDecoder;
using glimt::video::SparkTables;

namespace {

constexpr int32_t kFirstSize = 16;

} // namespace

StreamVideoDecoder::StreamVideoDecoder()
    : StreamVideoDecoder(VideoDecoderFactory::standard())
{
}

StreamVideoDecoder::StreamVideoDecoder(const VideoDecoderFactory& factory, VideoDecoderChoice choice)
    : m_factory(&factory)
    , m_choice(choice)
{
    SparkTables::acquireDequant();
}

StreamVideoDecoder::~StreamVideoDecoder()
{
    // The decoder lets its code trees go with it; the dequantisation table is held for it.
    m_handle.reset();
    SparkTables::releaseDequant();
}

const char* StreamVideoDecoder::description() const
{
    if (m_codec == kSparkCodec)
        return "Software,Sorenson,Sorenson,,";
    if (m_codec == kAvcCodec && m_avc)
        return m_avc->describe();
    return nullptr;
}

bool StreamVideoDecoder::decodes(uint8_t codec)
{
    return codec == kSparkCodec || codec == kAvcCodec || codec == kScreenCodec || codec == kScreen2Codec;
}

bool StreamVideoDecoder::decode(const netconn::MediaTag& message)
{
    if (message.kind() != netconn::MediaKind::Video || message.dataSize() < 2)
        return false;
    // The first byte's high nibble is the frame type: 0 is no frame of any codec.
    uint8_t first = message.payloadU8(0);
    if (!decodes(first & 0xF) || first >> 4 == 0 || first >> 4 == kInfoFrameType)
        return false;
    m_codec = first & 0xF;
    if ((first & 0xF) == kAvcCodec)
        return decodeAvc(message);
    if ((first & 0xF) == kScreenCodec || (first & 0xF) == kScreen2Codec)
        return decodeScreen(message);
    return decodeSpark(message);
}

// A screen video frame: the header (from the message's first byte) sizes the block grid, the
// changed blocks are decoded, and the whole picture is composed again. A frame that cannot be
// decoded leaves the blocks it did decode; the previous picture stays shown.
bool StreamVideoDecoder::decodeScreen(const netconn::MediaTag& message)
{
    const uint8_t* data = message.data();
    int32_t length = int32_t(message.dataSize());
    glimt::video::ScreenVideoDecoder::FrameHeader header;
    if (!glimt::video::ScreenVideoDecoder::readHeader(data, length, header))
        return false;
    if (!m_screen)
        m_screen = std::make_unique<glimt::video::ScreenVideoDecoder>();
    if (!m_screen->configure(header.imageWidth, header.imageHeight, header.blockWidth, header.blockHeight))
        return false;
    if (m_screen->decodeFrame(data, length, header.codec) < 0)
        return false;
    int32_t width = m_screen->imageWidth();
    int32_t height = m_screen->imageHeight();
    if (width <= 0 || height <= 0)
        return false;
    m_screenPixels.resize(size_t(width) * size_t(height) * 4);
    m_screen->compose(m_screenPixels.data(), width * 4);
    if (!m_screenHandle || m_screenHandle->width != width || m_screenHandle->height != height)
        m_screenHandle = std::make_unique<glimt::video::VideoCodecHandle>(width, height);
    m_screenHandle->argb = m_screenPixels.data();
    m_screenHandle->argbStride = width * 4;
    m_current = m_screenHandle.get();
    m_width = width;
    m_height = height;
    m_pictureTime = message.timestamp();
    ++m_pictures;
    return true;
}

bool StreamVideoDecoder::decodeSpark(const netconn::MediaTag& message)
{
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
        // A size the decoder cannot take refuses this picture only: the decoder of the size before
        // stays for the pictures after it.
        auto resized = SparkDecoder::create(width, height);
        if (!resized || !resized->instance)
            return false;
        m_handle = std::move(resized);
        m_width = width;
        m_height = height;
    }
    if (SparkDecoder::decode(*m_handle, picture, length, nullptr))
        return false;
    ++m_pictures;
    m_current = m_handle.get();
    m_pictureTime = message.timestamp();
    return true;
}

// An AVC message: the second byte says what it holds (0 the decoder configuration record, 1 NAL
// units, 2 the end of a sequence; others are passed over), the next three the composition offset, a signed 24-bit
// count of milliseconds from the decoding time to the presentation time.
bool StreamVideoDecoder::decodeAvc(const netconn::MediaTag& message)
{
    constexpr uint8_t kSequenceHeader = 0;
    constexpr uint8_t kEndOfSequence = 2;
    constexpr uint32_t kHeaderBytes = 5;
    if (m_avcFailed)
        return false;
    uint8_t kind = message.payloadU8(1);
    if (kind > kEndOfSequence)
        return false;
    if (!m_avc) {
        m_avc = m_factory->create(kAvcCodec, 0, m_choice, m_avcIndex);
        if (!m_avc) {
            fail();
            return false;
        }
    }
    if (kind == kEndOfSequence) {
        m_avc->endOfInput();
        return nextPicture();
    }
    // A message too short for its own header is as broken as one the decoder refuses.
    if (message.dataSize() <= kHeaderBytes) {
        fail();
        return false;
    }
    const uint8_t* data = message.data() + kHeaderBytes;
    uint32_t length = message.dataSize() - kHeaderBytes;
    if (kind == kSequenceHeader) {
        // The configuration in force sent again (a live encoder may send it before each key
        // frame) changes nothing: configuring the decoder again would lose the pictures it holds
        // back for reordering.
        if (m_avcConfigured && std::equal(data, data + length, m_avcConfig.begin(), m_avcConfig.end()))
            return false;
        m_avcConfig.assign(data, data + length);
        m_avcConfigured = offerAvc(AvcOffer::Configuration, data, length, 0);
        return false;
    }
    // Pictures before the first configuration cannot be decoded: they are passed over.
    if (!m_avcConfigured)
        return false;
    int32_t offset = int32_t(uint32_t(message.payloadU8(2)) << 16 | uint32_t(message.payloadU8(3)) << 8 | message.payloadU8(4));
    if (offset & 0x800000)
        offset -= 0x1000000;
    bool keyFrame = message.payloadU8(0) >> 4 == kKeyFrameType;
    if (m_awaitKeyFrame && !keyFrame)
        return false;
    m_awaitKeyFrame = false;
    if (!offerAvc(keyFrame ? AvcOffer::KeyFrame : AvcOffer::InterFrame, data, length, int64_t(message.timestamp()) + offset))
        return false;
    return nextPicture();
}

bool StreamVideoDecoder::offerAvc(AvcOffer offer, const uint8_t* data, uint32_t length, int64_t presentationMs)
{
    while (m_avc) {
        bool taken = offer == AvcOffer::Configuration ? m_avc->configure(data, length) : m_avc->decode(data, length, presentationMs);
        if (taken)
            return true;
        if (!fallBack())
            break;
        m_replayRequested = true;
        // The decoder that took over was given this configuration already.
        if (offer == AvcOffer::Configuration)
            return true;
        // An inter picture refers to pictures the new decoder never saw: it starts at the next
        // key frame.
        if (offer == AvcOffer::InterFrame) {
            m_awaitKeyFrame = true;
            return false;
        }
    }
    fail();
    return false;
}

bool StreamVideoDecoder::fallBack()
{
    int32_t next = m_avcIndex + 1;
    dropAvcDecoder();
    while (true) {
        m_avc = m_factory->create(kAvcCodec, next, m_choice, m_avcIndex);
        if (!m_avc)
            return false;
        // The new decoder knows nothing yet: the configuration in force comes first.
        if (m_avcConfig.empty() || m_avc->configure(m_avcConfig.data(), uint32_t(m_avcConfig.size())))
            return true;
        next = m_avcIndex + 1;
        dropAvcDecoder();
    }
}

bool StreamVideoDecoder::nextPicture()
{
    if (!m_avc || !m_avc->forward())
        return false;
    const glimt::video::VideoCodecHandle* handle = m_avc->softwareHandle();
    m_current = handle;
    m_width = handle->width;
    m_height = handle->height;
    m_pictureTime = m_avc->pictureTime();
    ++m_pictures;
    return true;
}

// The AVC decoder goes, and with it the picture it held when that is the current one.
void StreamVideoDecoder::dropAvcDecoder()
{
    if (m_avc && m_current == m_avc->softwareHandle())
        m_current = nullptr;
    m_avc.reset();
}

void StreamVideoDecoder::restart()
{
    dropAvcDecoder();
    m_codec = 0;
    m_avcConfig.clear();
    m_avcConfigured = false;
    m_awaitKeyFrame = false;
    m_avcFailed = false;
    m_failureReported = true;
    m_replayRequested = false;
}

void StreamVideoDecoder::flush()
{
    // Configured again with the record in force, the decoder lets go what it holds.
    if (m_avc && m_avcConfigured)
        m_avcConfigured = offerAvc(AvcOffer::Configuration, m_avcConfig.data(), uint32_t(m_avcConfig.size()), 0);
}

// No decoder of the table takes the stream's AVC: the video fails.
void StreamVideoDecoder::fail()
{
    dropAvcDecoder();
    m_avcFailed = true;
    m_failureReported = false;
}

bool StreamVideoDecoder::takeFailure()
{
    if (m_failureReported)
        return false;
    m_failureReported = true;
    return true;
}

bool StreamVideoDecoder::takeReplayRequest()
{
    bool requested = m_replayRequested;
    m_replayRequested = false;
    return requested;
}

bool StreamVideoDecoder::planes(glimt::video::VideoPlanes& planes, int32_t& yStride, int32_t& uvStride) const
{
    const glimt::video::VideoCodecHandle* handle = picture();
    if (!handle)
        return false;
    int32_t aStride = 0;
    handle->getPlanes(planes, yStride, uvStride, aStride);
    return planes.y != nullptr;
}

} // namespace media
