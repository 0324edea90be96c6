#pragma once

// Decoded sound waiting for the sound output: a fixed set of buffers the stream's audio thread
// fills and the output's thread reads, with markers among them for a gap in the sound (silence
// until the next buffer's time) and for a change of sample format. One buffer always stays in
// reserve, so a pool of n buffers holds at most n - 1 filled ones. Nothing is allocated once
// the pool is made. Every operation takes the pool's own lock; the listener is told about a
// format marker while the lock is held, and must not call back into the pool.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

// The sample format of the sound that follows a format marker.
struct PcmFormat {
    uint32_t sampleRate { 0 };
    uint8_t channels { 0 };
    uint8_t bytesPerSample { 0 };
    // The sound format the samples were decoded from (the high nibble of an audio message's
    // first byte).
    uint8_t soundFormat { 0 };

    uint32_t bytesPerSecond() const { return sampleRate * channels * bytesPerSample; }
};

class PcmFormatListener {
public:
    virtual ~PcmFormatListener() = default;
    // The reader reached a format marker: the sound after it, from timeMs, is in this format.
    virtual void pcmFormatChanged(uint32_t timeMs, const PcmFormat& format) = 0;
};

class PcmBufferPool {
public:
    enum class Kind : uint8_t { Data, Gap, Format };

    PcmBufferPool(uint32_t count, uint32_t size, PcmFormatListener* listener = nullptr);
    PcmBufferPool(const PcmBufferPool&) = delete;
    PcmBufferPool& operator=(const PcmBufferPool&) = delete;

    // The buffer being filled: its free bytes and where to write them. A new buffer is taken
    // only while another stays free; 0 (and no pointer) otherwise, or while one is acquired.
    uint32_t acquire(uint8_t*& writePointer);
    // The acquired buffer holds bytes from timeMs on and joins the filled ones; 0 bytes keeps it
    // for the next acquire. Bytes beyond its room are refused (it stays acquired-free).
    void commit(uint32_t timeMs, uint32_t bytes);
    // The acquired buffer becomes a gap marker: silence from timeMs to the next buffer's time.
    void markGap(uint32_t timeMs);
    // The acquired buffer becomes a format marker: the sound after it is in this format.
    void markFormat(uint32_t timeMs, const PcmFormat& format);

    // Copies up to length bytes of sound (a gap's silence as zero bytes) into destination, and
    // the time of the first byte copied into timeMs; 0 when nothing is filled, or at a format
    // marker, which is reported to the listener and passed (the caller reads again).
    uint32_t read(uint8_t* destination, uint32_t length, uint32_t& timeMs);
    // Every filled buffer goes back to the free ones, but the first format marker, which stays
    // first: the sound after a seek is still in that format.
    void reset();

    // The room of the free buffers, less the one kept in reserve (0 or less: nothing to take).
    int32_t freeBytes();
    // The sound bytes filled and not read yet (gaps not counted).
    uint32_t filledBytes();
    // Buffers filled or marked and not read yet.
    size_t filledCount();
    uint32_t bytesPerSecond();
    void setBytesPerSecond(uint32_t bytesPerSecond);

private:
    struct Buffer {
        Kind kind { Kind::Data };
        uint32_t timeMs { 0 };
        std::unique_ptr<uint8_t[]> data;
        uint32_t used { 0 };
        uint32_t capacity { 0 };
        PcmFormat format;
    };

    // Under the lock. The acquired buffer joins the filled ones as a marker.
    void fileMarker(Kind kind, uint32_t timeMs, const PcmFormat* format);
    // Under the lock. The filled buffer at position i (0 the first), and the buffer that joins
    // the filled ones last.
    Buffer* filledAt(size_t i) const { return m_filled[(m_filledHead + i) % m_filled.size()]; }
    void appendFilled(Buffer* buffer);
    // Under the lock. The first filled buffer goes back to the free ones.
    void releaseFirst();
    // Under the lock. readOffset bytes after a buffer's start, in ms.
    uint32_t offsetMs(uint32_t bytes) const;

    std::mutex m_lock;
    std::vector<Buffer> m_buffers;
    std::vector<Buffer*> m_free;
    // The filled buffers in order: a ring as long as the pool.
    std::vector<Buffer*> m_filled;
    size_t m_filledHead { 0 };
    size_t m_filledCount { 0 };
    Buffer* m_current { nullptr };
    bool m_filling { false };
    int32_t m_freeBytes { 0 };
    uint32_t m_readOffset { 0 };
    uint32_t m_bytesPerSecond { 11025 };
    uint32_t m_filledBytes { 0 };
    PcmFormatListener* m_listener;
};

} // namespace media
