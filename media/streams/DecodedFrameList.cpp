#include "media/streams/DecodedFrameList.h"

#include <algorithm>
#include <cstring>

namespace media {

using glimt::video::VideoCodecHandle;

namespace {

// Copies rows of width bytes from a plane with its stride into packed storage.
uint8_t* copyPlane(uint8_t* to, const uint8_t* from, int32_t stride, int32_t width, int32_t rows)
{
    for (int32_t row = 0; row < rows; ++row)
        std::memcpy(to + size_t(row) * size_t(width), from + ptrdiff_t(row) * stride, size_t(width));
    return to + size_t(rows) * size_t(width);
}

} // namespace

DecodedFrameList::DecodedFrameList(size_t capacity)
    : m_capacity(std::max<size_t>(capacity, 1))
{
}

std::unique_ptr<DecodedFrame> DecodedFramePool::takeFrameObject()
{
    std::lock_guard<std::mutex> guard(m_lock);
    while (!m_records.empty()) {
        std::unique_ptr<DecodedFrame> record = std::move(m_records.back());
        m_records.pop_back();
        if (record && record->picture)
            return record;
    }
    ++m_made;
    auto record = std::make_unique<DecodedFrame>();
    record->picture = std::make_unique<VideoCodecHandle>(0, 0);
    return record;
}

void DecodedFramePool::releaseFrame(std::unique_ptr<DecodedFrame> record)
{
    if (!record)
        return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_records.push_back(std::move(record));
}

void DecodedFramePool::drain()
{
    std::vector<std::unique_ptr<DecodedFrame>> records;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        records.swap(m_records);
    }
}

size_t DecodedFramePool::pooled()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_records.size();
}

uint64_t DecodedFramePool::frameObjectsMade()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_made;
}

void DecodedFrameList::setPool(DecodedFramePool* pool)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_pool = pool;
}

bool DecodedFrameList::hasRoom()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decoded.size() < m_capacity;
}

bool DecodedFrameList::insert(const VideoCodecHandle& picture, int64_t timeMs, uint32_t number)
{
    bool pixels = picture.argb != nullptr;
    if (picture.width <= 0 || picture.height <= 0)
        return true;
    if (!pixels && (!picture.planes.y || !picture.planes.u || !picture.planes.v))
        return true;
    int32_t width = picture.width;
    int32_t height = picture.height;
    int32_t chromaWidth = (width + 1) / 2;
    int32_t chromaHeight = (height + 1) / 2;
    bool alpha = !pixels && picture.planes.a && picture.alphaWidth == width && picture.alphaHeight == height;
    size_t bytes = pixels ? size_t(width) * size_t(height) * 4
                          : size_t(width) * size_t(height) * (alpha ? 2 : 1) + 2 * size_t(chromaWidth) * size_t(chromaHeight);

    std::lock_guard<std::mutex> guard(m_lock);
    if (m_decoded.size() >= m_capacity)
        return false;
    std::unique_ptr<DecodedFrame> record = pool().takeFrameObject();
    if (record->storage.size() < bytes)
        record->storage.resize(bytes);
    VideoCodecHandle& copy = *record->picture;
    copy.width = width;
    copy.height = height;
    record->timeMs = timeMs;
    record->number = number;
    if (pixels) {
        copy.planes = {};
        copy.argb = record->storage.data();
        copy.argbStride = width * 4;
        copyPlane(copy.argb, picture.argb, picture.argbStride, width * 4, height);
        insertSorted(std::move(record));
        return true;
    }
    copy.argb = nullptr;
    copy.argbStride = 0;
    uint8_t* at = record->storage.data();
    copy.planes.y = at;
    at = copyPlane(at, picture.planes.y, picture.lumaStride, width, height);
    copy.planes.u = at;
    at = copyPlane(at, picture.planes.u, picture.chromaStride, chromaWidth, chromaHeight);
    copy.planes.v = at;
    at = copyPlane(at, picture.planes.v, picture.chromaStride, chromaWidth, chromaHeight);
    copy.planes.a = alpha ? at : nullptr;
    if (alpha)
        copyPlane(at, picture.planes.a, picture.alphaStride, width, height);
    copy.lumaStride = width;
    copy.chromaStride = chromaWidth;
    copy.alphaStride = alpha ? width : 0;
    copy.alphaWidth = alpha ? width : 0;
    copy.alphaHeight = alpha ? height : 0;
    if (picture.colorTable)
        copy.colorTable->rebuild(picture.colorTable->matrix(), picture.colorTable->isFullRange());
    insertSorted(std::move(record));
    return true;
}

void DecodedFrameList::insertSorted(std::unique_ptr<DecodedFrame> record)
{
    // After the last picture whose time is not later: pictures of one time keep their order.
    auto position = std::upper_bound(m_decoded.begin(), m_decoded.end(), record->timeMs,
        [](int64_t time, const std::unique_ptr<DecodedFrame>& frame) { return time < frame->timeMs; });
    m_decoded.insert(position, std::move(record));
}

void DecodedFrameList::dropStale(int64_t timeMs)
{
    while (m_decoded.size() >= 2 && timeMs >= m_decoded[1]->timeMs) {
        pool().releaseFrame(std::move(m_decoded.front()));
        m_decoded.erase(m_decoded.begin());
        ++m_dropped;
    }
}

void DecodedFrameList::passOver(int64_t timeMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    dropStale(timeMs);
}

const DecodedFrame* DecodedFrameList::take(int64_t timeMs, bool force)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_decoded.empty())
        return nullptr;
    if (timeMs != kEarliest) {
        dropStale(timeMs);
        const DecodedFrame& next = *m_decoded.front();
        // Half-way from the picture shown to the next one (from 0 for the first after a reset,
        // so that the first picture after a seek shows at once).
        if (!force && timeMs < (m_lastHandedOutMs + next.timeMs) / 2)
            return nullptr;
    }
    // The picture replaced on show goes back once the next one is out of the list.
    std::unique_ptr<DecodedFrame> replaced = std::move(m_shown);
    m_shown = std::move(m_decoded.front());
    m_decoded.erase(m_decoded.begin());
    pool().releaseFrame(std::move(replaced));
    m_lastHandedOutMs = m_shown->timeMs;
    return m_shown.get();
}

void DecodedFrameList::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (std::unique_ptr<DecodedFrame>& frame : m_decoded)
        pool().releaseFrame(std::move(frame));
    m_decoded.clear();
    m_lastHandedOutMs = 0;
}

void DecodedFrameList::releaseShown()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_shown)
        pool().releaseFrame(std::move(m_shown));
}

size_t DecodedFrameList::waiting()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decoded.size();
}

int64_t DecodedFrameList::earliestWaitingMs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decoded.empty() ? kEarliest : m_decoded.front()->timeMs;
}

uint32_t DecodedFrameList::droppedFrames()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_dropped;
}

int64_t DecodedFrameList::lastHandedOutMs()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_lastHandedOutMs;
}

} // namespace media
