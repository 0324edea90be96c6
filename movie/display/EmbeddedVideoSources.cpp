/*
 * Decodes embedded Sorenson Spark and screen video in software and draws the current picture into
 * a bitmap. createEmbeddedVideoSource picks one of two sources by codec. In both, decodeFrame
 * feeds the stream's bytes to the source's own decoder, and composeFrame later converts what that
 * decoder holds. The flag m_shown links the two steps: a successful decode sets it, and
 * composeFrame refuses to draw without it. A Spark decoder is created for one picture size, so
 * another size replaces the decoder, while the screen decoder is configured again from each
 * frame's header.
 */
#include "movie/display/EmbeddedVideoSources.h"

#include "bitmap/VideoFrames.h"
#include "codecs/video/ScreenVideoDecoder.h"
#include "codecs/video/SparkDecoder.h"
#include "foundation/log/PlayerLog.h"
#include "gc/GCHeap.h"

namespace movie {

namespace {

using glimt::video::VideoCodecHandle;

constexpr uint8_t kSparkCodecId = 2;

// Spark deblocking mode from the stream's flags.
uint32_t deblockingMode(uint8_t videoFlags)
{
    // Bits 1 to 3 hold the setting and values above 1 collapse to 2: flags 0x02 give 1, while 0x06
    // gives 3 and so returns 2.
    uint32_t setting = (videoFlags >> 1) & 7;
    return setting <= 1 ? setting : 2;
}

// The decoder a frame source of a codec decodes with: the display offers no device decoder on
// this platform, so the source decodes in software, and the video log says which it took.
void chooseSoftwareDecoder(uint8_t codecId)
{
    foundation::playerLog(foundation::kPlayerLogVideo, "INFO: SW decoder(%d) has been enabled\r\n", int(codecId));
}

class SparkFrameSource final : public VideoFrameSource, public grumel::MemoryStatusListener {
public:
    explicit SparkFrameSource(uint8_t videoFlags)
        : m_deblocking(deblockingMode(videoFlags))
    {
        chooseSoftwareDecoder(kSparkCodecId);
        if (grumel::GCHeap* heap = grumel::GCHeap::instance())
            heap->addStatusListener(this);
        // The dequantisation tables are shared and counted, so they are acquired before the first
        // decoder exists and released after the last one of this source is gone.
        glimt::video::SparkTables::acquireDequant();
        // Only a starting size: the first picture of another size makes decodeFrame replace this
        // decoder.
        createDecoder(320, 240);
    }
    ~SparkFrameSource() override
    {
        // The heap holds a plain pointer to this source, so it is unregistered before anything
        // else is torn down.
        if (grumel::GCHeap* heap = grumel::GCHeap::instance())
            heap->removeStatusListener(this);
        m_handle.reset();
        glimt::video::SparkTables::releaseDequant();
    }

    // At an out-of-memory abort every reference to the shared code trees is dropped, so that they
    // are freed; decoders then refuse their pictures.
    void memoryStatusChange(grumel::MemoryStatus, grumel::MemoryStatus newStatus) override
    {
        if (newStatus != grumel::MemoryStatus::Abort)
            return;
        // Each call drops one reference and returns how many remain, so the loop also drops those
        // taken for other decoders.
        while (glimt::video::SparkDecoder::releaseTables() > 0) {
        }
    }

    bool hasDecoder() const override { return m_handle != nullptr; }
    bool isReady() const override { return true; }
    bool resetRequested() const override { return false; }
    // Hides the picture until the next successful decode; the decoder itself is kept.
    void reset() override { m_shown = false; }
    bool isKeyFrame(const uint8_t* data, int32_t size) const override
    {
        if (!m_handle)
            return true;
        // The header must parse and name an intra picture; -1 matches no type if the peek leaves
        // it unset.
        int32_t type = -1;
        return glimt::video::SparkDecoder::peekHeader(*m_handle, data, size, &type, nullptr, nullptr) == 0
            && type == glimt::video::SparkPictureIntra;
    }
    bool decodeFrame(const uint8_t* data, int32_t size) override
    {
        // Two passes are enough for one change of size. A 352x288 picture sent to the 320x240
        // decoder fails with VideoResultSizeChanged, a 352x288 decoder is created, and the second
        // pass decodes the same data. The loop also ends if that creation gave no decoder.
        for (int attempt = 0; attempt < 2 && m_handle; ++attempt) {
            // Set in each pass because the decoder may have just been replaced and a new one does
            // not know the setting.
            glimt::video::SparkDecoder::setOption(*m_handle, { glimt::video::SparkOption::kindDeblocking, m_deblocking });
            uint32_t result = glimt::video::SparkDecoder::decode(*m_handle, data, size, nullptr);
            if (!result) {
                m_shown = true;
                return true;
            }
            if (result != glimt::video::VideoResultSizeChanged)
                return false;
            // Another size: a decoder of that size takes over.
            int32_t width = 0;
            int32_t height = 0;
            glimt::video::SparkDecoder::peekHeader(*m_handle, data, size, nullptr, &width, &height);
            if (width > kMaximumVideoSide || height > kMaximumVideoSide)
                return false;
            // The old picture goes with the old decoder, so nothing may be composed until the new
            // one has decoded.
            m_shown = false;
            createDecoder(width, height);
        }
        return false;
    }
    bool composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes) override
    {
        if (!m_shown || !m_handle || !m_handle->planes.y)
            return false;
        CodecHandleFrame frame(*m_handle);
        // Widened before multiplying: at the largest accepted size, 32766 x 32766 x 4 is
        // 4294443024, which does not fit in 32 bits.
        bytes = static_cast<int64_t>(m_handle->width) * m_handle->height * 4;
        return glimt::bitmap::drawVideoFrame(bitmap, {}, frame);
    }
    bool isBusy() const override { return false; }
    void clearBusy() override { }
    const char* decoderDescription() const override { return "Software,Sorenson,Sorenson,,"; }
    // Its pictures take the GPU path whenever the display draws in the GPU mode.
    const VideoCodecHandle* gpuPicture() const override
    {
        // The pointer is borrowed from m_handle and dies when decodeFrame changes the decoder's
        // size, so it must not be kept across frames.
        return m_shown && m_handle && m_handle->planes.y ? m_handle.get() : nullptr;
    }

private:
    void createDecoder(int32_t width, int32_t height)
    {
        // The old decoder is freed first so that two never exist at once. The new handle can be
        // null, which is why the other methods test it.
        m_handle.reset();
        m_handle = glimt::video::SparkDecoder::create(width, height);
    }

    uint32_t m_deblocking;
    std::unique_ptr<VideoCodecHandle> m_handle;
    bool m_shown { false };
};

// The screen video grid as the bitmap's frame drawing reads it.
class ScreenGridFrame final : public glimt::bitmap::VideoFrame {
public:
    explicit ScreenGridFrame(const glimt::video::ScreenVideoDecoder& decoder)
        : m_decoder(decoder)
    {
    }
    int32_t width() const override { return m_decoder.imageWidth(); }
    int32_t height() const override { return m_decoder.imageHeight(); }
    int alphaKind() const override { return 0; }
    void convertRows(uint8_t* pixels, int32_t rowBytes, int32_t firstRow, int32_t rowCount) override
    {
        m_decoder.compose(pixels, rowBytes, firstRow, rowCount);
    }
    void release() override { }

private:
    // Only borrowed: the frame lives on composeFrame's stack, inside the lifetime of the source
    // that owns the decoder, so release has nothing to free.
    const glimt::video::ScreenVideoDecoder& m_decoder;
};

class ScreenVideoFrameSource final : public VideoFrameSource {
public:
    bool hasDecoder() const override { return true; }
    bool isReady() const override { return true; }
    bool resetRequested() const override { return false; }
    void reset() override { m_shown = false; }
    // The high four bits of the first byte must be 1: 0x13 is a key frame, 0x23 is not. The size
    // test comes first so that empty data is not read.
    bool isKeyFrame(const uint8_t* data, int32_t size) const override { return size > 4 && (data[0] >> 4) == 1; }
    bool decodeFrame(const uint8_t* data, int32_t size) override
    {
        glimt::video::ScreenVideoDecoder::FrameHeader header;
        if (!glimt::video::ScreenVideoDecoder::readHeader(data, size, header))
            return false;
        // The grid must have the header's image and block sizes before any block is decoded into
        // it. A failure here or in the decode leaves m_shown as it was.
        if (!m_decoder.configure(header.imageWidth, header.imageHeight, header.blockWidth, header.blockHeight))
            return false;
        if (m_decoder.decodeFrame(data, size, header.codec) < 0)
            return false;
        m_shown = true;
        return true;
    }
    bool composeFrame(glimt::bitmap::SBitmapCore& bitmap, int64_t& bytes) override
    {
        if (!m_shown)
            return false;
        ScreenGridFrame frame(m_decoder);
        bytes = static_cast<int64_t>(m_decoder.imageWidth()) * m_decoder.imageHeight() * 4;
        return glimt::bitmap::drawVideoFrame(bitmap, {}, frame);
    }
    bool isBusy() const override { return false; }
    void clearBusy() override { }

private:
    glimt::video::ScreenVideoDecoder m_decoder;
    bool m_shown { false };
};

} // namespace

std::shared_ptr<VideoFrameSource> createEmbeddedVideoSource(uint8_t codecId, uint8_t videoFlags)
{
    switch (codecId) {
    case kSparkCodecId:
        return std::make_shared<SparkFrameSource>(videoFlags);
    // One source serves both versions because decodeFrame passes on the codec read from each
    // frame's header.
    case glimt::video::ScreenVideoCodecVersion1:
    case glimt::video::ScreenVideoCodecVersion2:
        return std::make_shared<ScreenVideoFrameSource>();
    default:
        return nullptr;
    }
}

} // namespace movie
