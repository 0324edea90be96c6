/*
 * Bounds reads to a payload whose end is fixed at construction, while the position itself lives in
 * the shared base stream.
 */
#include "media/streams/BoxView.h"

#include <limits>

namespace media {

MediaByteStream& BoxView::underlying(MediaByteStream& stream)
{
    // Unwrapping here keeps m_base from ever being a view, so nested views don't chain.
    return stream.isView() ? static_cast<BoxView&>(stream).base() : stream;
}

BoxView::BoxView(MediaByteStream& stream, int64_t length)
    : m_base(underlying(stream))
{
    int64_t position = 0;
    m_base.tell(position);
    m_end = length > std::numeric_limits<int64_t>::max() - position ? std::numeric_limits<int64_t>::max()
                                                                    : position + length;
}

bool BoxView::read(void* buffer, uint64_t length, uint64_t& count)
{
    count = 0;
    int64_t position = 0;
    if (!m_base.tell(position))
        return false;
    // Subtracting from the end avoids overflowing position + length. With end 100 and position 96,
    // reading 8 fails since 96 > 92, and the position moves to 104.
    if (length > uint64_t(std::numeric_limits<int64_t>::max()) || position > m_end - int64_t(length)) {
        int64_t moved = 0;
        m_base.seek(int64_t(std::min<uint64_t>(length, uint64_t(std::numeric_limits<int64_t>::max() - position))),
            kSeekCurrent, moved);
        return false;
    }
    return m_base.read(buffer, length, count);
}

} // namespace media
