/*
 * Turns the planes held by a handle into 32-bit or 16-bit pixels through one colour table made at
 * construction. Whole pictures and single fields both end in convertPlanes, which picks the
 * converter from the plane layout. The sampling methods instead check their range with contains,
 * then read through picture(). Until the planes are set, conversions succeed without writing and
 * samples give the fill value.
 */
#include "codecs/video/VideoCodecHandle.h"

#include <algorithm>

namespace glimt::video {

VideoCodecHandle::VideoCodecHandle(int32_t pictureWidth, int32_t pictureHeight)
    : colorTable(ColorTable::create(ColorMatrixBT601, false))
    , width(pictureWidth)
    , height(pictureHeight)
{
}

YuvPicture VideoCodecHandle::picture() const
{
    return YuvPicture { width, height, planes.y, planes.u, planes.v, planes.a, lumaStride, chromaStride, alphaStride };
}

uint32_t VideoCodecHandle::convertField(const PixelTarget* target, int32_t field) const
{
    if (!target || !planes.y)
        return VideoResultOk;
    if (target->format != PixelTarget::formatArgb32)
        return VideoResultUnsupportedTarget;
    // Any value other than 1 or 2 selects the whole picture, not just 0.
    if (field != 1 && field != 2)
        return convertPlanes(width, height, planes, lumaStride, chromaStride, alphaStride, *target);

    // One field: every second source row into every second target row.
    int32_t skip = field - 1;
    // Only this copy of the pointers moves. For field 2 it starts at luma row 1 and chroma row 1,
    // and the doubled strides then step to row 3 of each.
    VideoPlanes from = planes;
    from.y += static_cast<ptrdiff_t>(skip) * lumaStride;
    from.u += static_cast<ptrdiff_t>(skip) * chromaStride;
    from.v += static_cast<ptrdiff_t>(skip) * chromaStride;
    if (from.a)
        from.a += static_cast<ptrdiff_t>(skip) * alphaStride;
    PixelTarget halves = *target;
    halves.pixels += static_cast<ptrdiff_t>(skip) * target->rowBytes;
    halves.rowBytes *= 2;
    halves.height /= 2;
    return convertPlanes(width, height / 2, from, lumaStride * 2, chromaStride * 2, alphaStride * 2, halves);
}

uint32_t VideoCodecHandle::convertPlanes(int32_t pictureWidth, int32_t pictureHeight, const VideoPlanes& from,
    int32_t yStride, int32_t uvStride, int32_t aStride, const PixelTarget& target) const
{
    if (!colorTable || !from.y || pictureWidth <= 0 || pictureHeight <= 0)
        return VideoResultOk;
    // A target that is too small is left untouched and still reports success.
    if (target.width < static_cast<uint32_t>(pictureWidth) || target.height < static_cast<uint32_t>(pictureHeight))
        return VideoResultOk;
    YuvPicture source { pictureWidth, pictureHeight, from.y, from.u, from.v, from.a, yStride, uvStride, aStride };
    // U one byte after V means the two share one interleaved plane, V first. This is tested before
    // alpha, so it wins when both hold.
    if (from.u == from.v + 1)
        convertYuvInterleavedToArgb(*colorTable, source, target);
    else if (from.a)
        convertYuva420ToArgb(*colorTable, source, target);
    else
        convertYuv420ToArgb(*colorTable, source, target);
    return VideoResultOk;
}

bool VideoCodecHandle::contains(int32_t column, int32_t row, int32_t count) const
{
    if (!planes.y || !colorTable || column < 0 || row < 0 || count < 0)
        return false;
    // The sum is 64-bit so that a huge count cannot wrap. With width 320, column 300 takes a count
    // of 20 but not 21.
    return row < height && static_cast<int64_t>(column) + count <= width;
}

void VideoCodecHandle::sampleRun32(int32_t x, int32_t y, int32_t count, uint32_t* out) const
{
    // The shift rounds down, so x = -1 gives column -1 and is refused. A run that fails the check
    // is filled entirely, not clipped; a negative count writes nothing.
    if (!contains(x >> 16, y >> 16, count)) {
        std::fill_n(out, std::max(count, 0), 0xFF000000u);
        return;
    }
    convertYuvRunToArgb(*colorTable, picture(), out, count, x, y);
}

void VideoCodecHandle::samplePixel32(int32_t x, int32_t y, uint32_t* out) const
{
    *out = contains(x, y, 1) ? convertYuvPixelToArgb(*colorTable, picture(), x, y) : 0xFF000000u;
}

void VideoCodecHandle::sampleRun16(int32_t x, int32_t y, int32_t count, uint16_t* out, Pixel16Format format) const
{
    if (!contains(x >> 16, y >> 16, count)) {
        std::fill_n(out, std::max(count, 0), uint16_t(0));
        return;
    }
    convertYuvRunTo16(*colorTable, picture(), out, count, x, y, format);
}

void VideoCodecHandle::samplePixel16(int32_t x, int32_t y, uint16_t* out, Pixel16Format format) const
{
    *out = contains(x, y, 1) ? convertYuvPixelTo16(*colorTable, picture(), x, y, format) : 0;
}

void VideoCodecHandle::getPlanes(VideoPlanes& out, int32_t& yStride, int32_t& uvStride, int32_t& aStride) const
{
    // Hands out the plane pointers themselves, without copying pixels.
    out = planes;
    yStride = lumaStride;
    uvStride = chromaStride;
    aStride = alphaStride;
}

} // namespace glimt::video
