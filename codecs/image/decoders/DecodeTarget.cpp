/*
 * Decides whether a bitmap of a given width and height may be made, by limits that widen as the
 * content version rises; a side of zero passes.
 */
#include "codecs/image/decoders/DecodeTarget.h"

namespace glimt::codecs {

bool DecodeHost::isValidBitmapSize(int32_t width, int32_t height) const
{
    if (width < 0 || height < 0)
        return false;
    int version = contentVersion();
    int64_t pixels = static_cast<int64_t>(width) * height;
    if (version <= 9)
        return width <= 2880 && height <= 2880;
    if (version <= 12)
        return width < 8192 && height < 8192 && pixels < 16777216;
    return width < 107374183 && height < 107374183 && pixels < 536870912;
}

} // namespace glimt::codecs
