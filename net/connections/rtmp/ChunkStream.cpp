/*
 * Pulls messages from a stream's source, tracks under the stream's lock whether that source has
 * run dry, and writes the fields of the remembered header image.
 */
#include "net/connections/rtmp/ChunkStream.h"

#include "foundation/net/NetworkASync.h"
#include "net/connections/rtmp/MediaTag.h"

namespace netconn {

ChunkStream::~ChunkStream()
{
    delete message;
}

// The pull function runs with the lock held. A missing function counts as an empty source, and
// exhausted stays set until clearExhausted.
MediaTag* ChunkStream::pullNext()
{
    foundation::CriticalSectionLocker locker(lock);
    MediaTag* pulled = pull ? pull(pullData, mode, &messageStreamId, &messageTimestamp) : nullptr;
    if (!pulled)
        exhausted = true;
    return pulled;
}

void ChunkStream::setExhausted()
{
    foundation::CriticalSectionLocker locker(lock);
    exhausted = true;
}

void ChunkStream::clearExhausted()
{
    foundation::CriticalSectionLocker locker(lock);
    exhausted = false;
}

bool ChunkStream::isExhausted()
{
    foundation::CriticalSectionLocker locker(lock);
    return exhausted;
}

// 40 is stored as 40 with a zero extended field; 0xFFFFFF itself goes out as the marker with
// 0xFFFFFF in the extended field.
void ChunkStream::setImageTimestamp(uint32_t value)
{
    // Compared unsigned: an absolute timestamp past 2^31 still needs its high bits.
    uint32_t field = value > 0xFFFFFE ? kExtendedMarker : value;
    storeU24(header + kImageTimestamp, field);
    storeU32(extendedTimestamp, field == kExtendedMarker ? value : 0);
}

void ChunkStream::setImageLength(uint32_t length)
{
    storeU24(header + kImageLength, length);
}

void ChunkStream::setImageStreamId(uint32_t id)
{
    for (int i = 0; i < 4; ++i)
        header[kImageStreamId + i] = uint8_t(id >> (8 * i));
}

} // namespace netconn
