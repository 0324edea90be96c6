/*
 * Sends each buffer round a loop: from the free list to the writer, then into a ordered ring,
 * through read, and back to the free list. The writer ends an acquire with commit, markGap or
 * markFormat; m_filling pairs the two, so an ending without an acquire does nothing. read works at
 * the front of the ring, where m_readOffset is the place reached in the first buffer. m_freeBytes
 * counts whole buffers while m_filledBytes counts sound bytes, so the two don't add up to the size
 * of the pool.
 */
#include "media/streams/PcmBufferPool.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace media {

namespace {

// A gap marker whose next buffer carries this time has no end yet.
constexpr uint32_t kOpenEndedTime = 2147483647;

} // namespace

PcmBufferPool::PcmBufferPool(uint32_t count, uint32_t size, PcmFormatListener* listener)
    : m_buffers(count)
    , m_filled(std::max<uint32_t>(count, 1), nullptr)
    , m_listener(listener)
{
    m_free.reserve(count);
    for (Buffer& buffer : m_buffers) {
        buffer.data = std::make_unique<uint8_t[]>(size);
        buffer.capacity = size;
        m_free.push_back(&buffer);
    }
    // With 4 buffers of 1000 bytes this starts at 3000 and comes to 0 once three are filled, just
    // when acquire has to refuse. The product is made in 64 bits and capped, since it can pass
    // what an int32_t holds.
    m_freeBytes = int32_t(std::min<int64_t>(int64_t(count) * size - size, std::numeric_limits<int32_t>::max()));
}

uint32_t PcmBufferPool::acquire(uint8_t*& writePointer)
{
    std::lock_guard<std::mutex> guard(m_lock);
    writePointer = nullptr;
    if (m_filling)
        return 0;
    // A buffer kept by a commit of 0 or too many bytes is still in m_current and is handed out
    // again, so no second one leaves the free list.
    if (!m_current) {
        // One buffer always stays free: the reader's place while it copies out of it.
        if (m_free.size() < 2)
            return 0;
        m_current = m_free.back();
        m_free.pop_back();
        m_current->used = 0;
    }
    m_filling = true;
    writePointer = m_current->data.get() + m_current->used;
    return m_current->capacity - m_current->used;
}

void PcmBufferPool::appendFilled(Buffer* buffer)
{
    // No test for a full ring is needed: acquire leaves one buffer free, so a slot is open for
    // each buffer that gets here.
    m_filled[(m_filledHead + m_filledCount) % m_filled.size()] = buffer;
    ++m_filledCount;
}

void PcmBufferPool::commit(uint32_t timeMs, uint32_t bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_filling || !m_current)
        return;
    // Cleared before the size check, so that a refused commit ends the acquire too and the writer
    // can ask again.
    m_filling = false;
    if (bytes == 0 || bytes > m_current->capacity - m_current->used)
        return;
    Buffer* buffer = m_current;
    m_current = nullptr;
    buffer->kind = Kind::Data;
    buffer->timeMs = timeMs;
    buffer->used += bytes;
    m_filledBytes += bytes;
    // The whole capacity goes, however few bytes came: 10 bytes in a 1000-byte buffer cost 1000.
    // releaseFirst gives back the same amount.
    m_freeBytes -= int32_t(buffer->capacity);
    appendFilled(buffer);
}

void PcmBufferPool::fileMarker(Kind kind, uint32_t timeMs, const PcmFormat* format)
{
    // A marker uses up a whole buffer but adds nothing to m_filledBytes.
    if (!m_filling || !m_current)
        return;
    m_filling = false;
    Buffer* buffer = m_current;
    m_current = nullptr;
    buffer->kind = kind;
    buffer->timeMs = timeMs;
    buffer->used = 0;
    if (format)
        buffer->format = *format;
    m_freeBytes -= int32_t(buffer->capacity);
    appendFilled(buffer);
}

void PcmBufferPool::markGap(uint32_t timeMs)
{
    std::lock_guard<std::mutex> guard(m_lock);
    fileMarker(Kind::Gap, timeMs, nullptr);
}

void PcmBufferPool::markFormat(uint32_t timeMs, const PcmFormat& format)
{
    std::lock_guard<std::mutex> guard(m_lock);
    fileMarker(Kind::Format, timeMs, &format);
}

void PcmBufferPool::releaseFirst()
{
    // Needs at least one filled buffer. m_readOffset counts into the first buffer, so it must go
    // back to 0 for the next one to be read from its start.
    Buffer* first = filledAt(0);
    m_filledHead = (m_filledHead + 1) % m_filled.size();
    --m_filledCount;
    first->used = 0;
    m_readOffset = 0;
    m_freeBytes += int32_t(first->capacity);
    m_free.push_back(first);
}

uint32_t PcmBufferPool::offsetMs(uint32_t bytes) const
{
    // At 176400 bytes a second, 44100 bytes are 250 ms. The product needs 64 bits, and a rate of 0
    // gives 0 instead of a division by zero.
    return m_bytesPerSecond ? uint32_t(uint64_t(bytes) * 1000 / m_bytesPerSecond) : 0;
}

uint32_t PcmBufferPool::read(uint8_t* destination, uint32_t length, uint32_t& timeMs)
{
    // Neighbouring data buffers are joined in one read, so timeMs tells the time of the first byte
    // alone. It is left untouched when 0 is returned.
    std::lock_guard<std::mutex> guard(m_lock);
    uint32_t copied = 0;
    while (destination && copied < length && m_filledCount) {
        Buffer* first = filledAt(0);
        if (first->kind == Kind::Format) {
            // Told only when it starts a read: the sound before it has been read in its own format.
            if (copied)
                break;
            if (m_listener)
                m_listener->pcmFormatChanged(first->timeMs, first->format);
            m_bytesPerSecond = first->format.bytesPerSecond();
            releaseFirst();
            return 0;
        }
        if (first->kind == Kind::Gap) {
            // Silence up to the next buffer's time; without a next one (or one of no time yet) it
            // lasts until one comes.
            uint32_t nextTime = m_filledCount > 1 ? filledAt(1)->timeMs : kOpenEndedTime;
            uint64_t limit = std::numeric_limits<uint64_t>::max();
            // A gap at 1000 with the next buffer at 1500 and 176400 bytes a second is 500 * 176400
            // / 1000 = 88200 bytes. A next time that isn't later gives no silence, and the gap is
            // dropped.
            if (nextTime != kOpenEndedTime)
                limit = nextTime > first->timeMs ? uint64_t(nextTime - first->timeMs) * m_bytesPerSecond / 1000 : 0;
            if (m_readOffset < limit) {
                uint32_t n = uint32_t(std::min<uint64_t>(limit - m_readOffset, length - copied));
                std::memset(destination + copied, 0, n);
                if (!copied)
                    timeMs = first->timeMs + offsetMs(m_readOffset);
                m_readOffset += n;
                copied += n;
                // A long silence moves its start on a second at a time, so its offset stays small.
                if (m_bytesPerSecond && m_readOffset > m_bytesPerSecond) {
                    // The two changes belong together: the limit is worked out from timeMs in each
                    // read, so a second less on both sides leaves the silence still to come as
                    // long as it was.
                    m_readOffset -= m_bytesPerSecond;
                    first->timeMs += 1000;
                }
                // The silence goes on for the next read; sound after it is read next time, at
                // its own time.
                break;
            }
            first->timeMs = nextTime;
            releaseFirst();
            continue;
        }
        uint32_t n = std::min(first->used - m_readOffset, length - copied);
        std::memcpy(destination + copied, first->data.get() + m_readOffset, n);
        if (!copied)
            timeMs = first->timeMs + offsetMs(m_readOffset);
        m_readOffset += n;
        m_filledBytes -= n;
        copied += n;
        if (m_readOffset >= first->used)
            releaseFirst();
    }
    return copied;
}

void PcmBufferPool::reset()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_filling = false;
    m_readOffset = 0;
    if (m_current) {
        m_current->used = 0;
        m_free.push_back(m_current);
        m_current = nullptr;
        // The acquired buffer was never counted out of the free room.
    }
    Buffer* keptFormat = nullptr;
    while (m_filledCount) {
        Buffer* first = filledAt(0);
        if (!keptFormat && first->kind == Kind::Format) {
            keptFormat = first;
            // Taken out by hand and not by releaseFirst: the kept marker must not reach the free
            // list, and its capacity stays counted out of m_freeBytes because it goes back into
            // the ring below.
            m_filledHead = (m_filledHead + 1) % m_filled.size();
            --m_filledCount;
            continue;
        }
        releaseFirst();
    }
    m_filledBytes = 0;
    if (keptFormat)
        appendFilled(keptFormat);
}

int32_t PcmBufferPool::freeBytes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_freeBytes;
}

uint32_t PcmBufferPool::filledBytes()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_filledBytes;
}

size_t PcmBufferPool::filledCount()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_filledCount;
}

uint32_t PcmBufferPool::bytesPerSecond()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytesPerSecond;
}

void PcmBufferPool::setBytesPerSecond(uint32_t bytesPerSecond)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_bytesPerSecond = bytesPerSecond;
}

} // namespace media
