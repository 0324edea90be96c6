#pragma once

// Speech packets (G.711, Speex) of a stream as they arrive, possibly late or out of order, given
// out in the order of their times at the pace the output takes them: speexdsp's adaptive jitter
// buffer over each packet's coded bytes, in milliseconds (decoded as they come out, so a decoder
// that keeps state from packet to packet sees them in order). Each `next` moves the buffer's
// time on by one step: it gives the packet that starts there, or says that none is there
// (missing: a loss to conceal) or that the buffer wants time inserted to grow its delay.

#include <cstdint>
#include <vector>

struct JitterBuffer_;

namespace media {

class SpeechJitterBuffer {
public:
    explicit SpeechJitterBuffer(int32_t stepMs);
    ~SpeechJitterBuffer();
    SpeechJitterBuffer(const SpeechJitterBuffer&) = delete;
    SpeechJitterBuffer& operator=(const SpeechJitterBuffer&) = delete;

    int32_t stepMs() const { return m_stepMs; }
    // The delay the buffer keeps beyond what it measures it needs: without one it skips packets
    // to cut its delay as soon as arrivals are regular.
    void setMargin(int32_t marginMs);
    // A packet's bytes, its time and the time it spans, in ms.
    void put(const uint8_t* bytes, uint32_t length, uint32_t timestampMs, uint32_t spanMs);
    enum class Result { Packet, Missing, Insertion, Nothing };
    // The next step of spanMs: a packet's bytes and time, or what stands there instead.
    Result next(uint32_t spanMs, std::vector<uint8_t>& bytes, uint32_t& timestampMs);
    void reset();

private:
    JitterBuffer_* m_buffer;
    int32_t m_stepMs;
    std::vector<char> m_packet;
};

} // namespace media
