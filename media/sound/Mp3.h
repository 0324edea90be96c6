#pragma once

#include "media/sound/SoundDecoder.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::sound {

struct Mp3FrameHeader {
    int32_t frameBits;
    int32_t samplesPerFrame;
    // 0 MPEG-1, 1 MPEG-2, 2 MPEG-2.5.
    int32_t versionIndex;
    int32_t sampleRateIndex;
    int32_t sampleRate;
    int32_t channels;
    float durationMillis;

    int32_t frameBytes() const { return frameBits / 8; }
};

// Reads the four header bytes at bytes; false (and a cleared header) for anything that is no
// frame this system decodes: free-format or bad bitrates, reserved versions, layers or rates.
bool parseMp3FrameHeader(const uint8_t* bytes, Mp3FrameHeader* header);

// The samples the MP3 frames of data hold, in samples at targetRate.
double countMp3Samples(const uint8_t* data, uint32_t length, int targetRate);

// MPEG audio frames to interleaved signed 16-bit PCM over libmad. Input is fed in pieces;
// bytes of a frame that is not complete yet are kept between feeds.
class Mp3Decoder {
public:
    enum Status { Decoded = 0, NeedsInput = 1, LostSync = 2, Failed = 3, EmptyFrame = 4 };

    Mp3Decoder();
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    void reset();
    // One frame into destination (room bytes, at least a frame's worth).
    int decode(int16_t* destination, int32_t room, int32_t* bytesOut, int32_t* rateOut, int32_t* channelsOut);
    int32_t feed(int32_t count, const uint8_t* bytes);
    // The end of the input: a pending incomplete frame gets the zero bytes libmad needs after
    // the last frame. False when there was nothing to finish.
    bool finishInput();
    // The caller's data moved from old to newData.
    void rebase(const uint8_t* old, size_t length, const uint8_t* newData);
    // The caller is about to hand over other data while the stream still reads its bytes: the
    // bytes not decoded yet become the pending tail, to which the next feed appends.
    void keepUnreadInput();
    bool usesInput(const void* address, size_t length) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
    bool m_initialised { false };
    int m_inputState { 0 };
    std::vector<uint8_t> m_tail;
    size_t m_tailUsed { 0 };
    size_t m_tailLength { 0 };
    bool m_finished { false };
};

// The decoder of format code 2: buffered PCM, a quick skip over frame headers, and conversion of
// the stream's own rate and channels to those its descriptor declares.
class Mp3SoundDecoder final : public SoundDecoder {
public:
    static constexpr int kPcmBytes = 10240;
    static constexpr int kHistory = 32;

    Mp3SoundDecoder();
    ~Mp3SoundDecoder() override;

    void start(SoundDescriptor* descriptor, bool reset, bool countFrames) override;
    void restart(SoundDescriptor* descriptor) override { start(descriptor, true, false); }
    int32_t decode(void* destination, int32_t frames) override;
    int status() const override { return m_status; }
    bool usesInput(const void* address, size_t length) const override;

    double sourceRate() const { return m_sourceRate; }
    int sourceChannels() const { return m_sourceChannels; }

private:
    int32_t decodeCore(uint8_t* destination, int32_t frames);
    int32_t fastSkip(int32_t frames);
    // Converted bytes written into destination (at most room).
    int32_t takeFromPcm(uint8_t* destination, int32_t room);

    double m_phase { 0 };
    uint32_t m_historyWrites { 0 };
    float m_history[kHistory][2] {};
    std::unique_ptr<Mp3Decoder> m_decoder;
    int32_t m_bytePosition { 0 };
    int32_t m_pcmBytes { 0 };
    int32_t m_pendingSkip { 0 };
    double m_sourceRate { 44100.0 };
    int32_t m_sourceChannels { 2 };
    uint32_t m_lastLength { 0 };
    int m_status { 0 };
    const uint8_t* m_lastData { nullptr };
    int16_t m_pcm[kPcmBytes / 2] {};
};

} // namespace glimt::sound
