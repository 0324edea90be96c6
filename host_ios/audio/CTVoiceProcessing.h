#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The voice-processing path of the enhanced microphone: while it is on, a stream's sound and
// the microphone's capture go through the voice unit, so that the echo canceller hears what is
// played. This is the part of the path that does not depend on the device: the format codes,
// the choice between the voice and the generic classes, the output's choice of what to play,
// and the input's capture queue with the conversion to the codec's rate (speexdsp's
// resampler). Started, an output plays through the process's voice unit and an opened input
// records from it (`VoiceUnit`), the echo of what the unit plays taken out.
namespace hostios {

// The system's sound format code: bit 0 stereo, bit 1 16-bit samples, bits 2-3 the rate index
// (5512, 11025, 22050, 44100 Hz), bits 4 and up the codec.
struct VoiceSoundFormat {
    explicit VoiceSoundFormat(int code)
        : code(code)
    {
    }
    int channels() const { return code & 1 ? 2 : 1; }
    int bitsPerSample() const { return code & 2 ? 16 : 8; }
    int bytesPerFrame() const { return channels() * bitsPerSample() / 8; }
    int sampleRate() const;
    int codec() const { return code >> 4; }
    int code;
};

enum VoiceCodec { kCodecNellymoser16 = 4, kCodecNellymoser8 = 5, kCodecG711A = 7, kCodecG711U = 8, kCodecSpeex = 11 };

// The voice classes serve only while the enhanced microphone is on and the player's API level
// is above 20; otherwise the generic output and input are built.
bool usesVoiceProcessing(bool enhancedMicrophone, int apiLevel);
// The rate the microphone's codec takes: 16000 for codec 4, 8000 for 5, 7 and 8, 8000 or 16000
// for Speex by the microphone's Speex setting (below 9: 8000), else the format's own rate.
int microphoneCodecRate(const VoiceSoundFormat& format, int speexSetting);

// The stream a voice output plays (a media stream's sound).
class VoiceOutputStream {
public:
    virtual ~VoiceOutputStream() = default;
    virtual VoiceSoundFormat format() const = 0;
    // Pull mode: the decoder writes into the output's buffer on demand.
    virtual bool pulls() const { return false; }
    // Decodes into the buffer (at most its size); the bytes written, 0 when nothing came.
    virtual size_t decodeInto(std::vector<uint8_t>& buffer) = 0;
    // A queued buffer played (or dropped) goes back to the stream.
    virtual void returnBuffer(std::vector<uint8_t> buffer) = 0;
};

class CTVoiceProcessingOutput {
public:
    // framesPerBuffer: the stream's pull size (1024 when 0).
    CTVoiceProcessingOutput(VoiceOutputStream& stream, int framesPerBuffer);
    ~CTVoiceProcessingOutput();
    CTVoiceProcessingOutput(const CTVoiceProcessingOutput&) = delete;
    CTVoiceProcessingOutput& operator=(const CTVoiceProcessingOutput&) = delete;

    // Plays through the voice unit, the stream's sound converted to the unit's mono rate; true
    // at once when started already. False with the device's message when the unit cannot play.
    bool start(std::string& error);
    // Leaves the unit, drops the conversion and hands every queued buffer back.
    void stop();
    bool isStarted() const { return m_started; }
    // The unit's thread: adds the stream's next frames, at the unit's rate, into mono.
    void mixInto(int16_t* mono, size_t frames);

    // Push mode: a buffer the stream filled, played after those before it.
    void enqueue(std::vector<uint8_t> buffer);
    void pause() { m_paused.store(true); }
    void resume() { m_paused.store(false); }
    bool isPaused() const { return m_paused.load(); }
    // Not paused; every queued buffer goes back to the stream.
    void flush();
    // What the unit plays next for a request of `bytes`: silence while paused; in pull mode
    // the decoder's output, or silence when it gave nothing; otherwise the oldest queued
    // buffer, or silence when none is queued. A queued buffer played goes back to the stream.
    std::vector<uint8_t> render(size_t bytes);
    bool isVoiceProcessing(int apiLevel) const { return apiLevel > 20; }
    static bool pullsByCodec(int codec) { return codec == kCodecG711A || codec == kCodecG711U || codec == kCodecSpeex; }

private:
    // Renders the next bytes of the stream for about `frames` frames at the unit's rate and
    // appends them converted; false when the stream gave nothing.
    bool convertNext(size_t frames);
    void returnQueuedBuffers();

    VoiceOutputStream& m_stream;
    std::mutex m_queueLock;
    std::deque<std::vector<uint8_t>> m_queue;
    std::vector<uint8_t> m_pullBuffer;
    std::atomic<bool> m_paused { false };
    bool m_started { false };
    struct Converter;
    std::unique_ptr<Converter> m_converter;
};

// The enhanced microphone's capture: the unit's cycles of captured frames queued as nodes
// (reused by length), read by the microphone thread in blocks of the codec's rate.
class CTVoiceProcessingInput {
public:
    static constexpr size_t kPreferredReadSize = 4096;
    // The headroom a read waits for beyond what its conversion consumes.
    static constexpr double kReadHeadroom = 128;

    // captureRate: the unit's (session) rate; format: the microphone's sound format, whose
    // channels and sample size the capture has; codecRate: what reads deliver.
    CTVoiceProcessingInput(int captureRate, VoiceSoundFormat format, int codecRate);
    ~CTVoiceProcessingInput();
    CTVoiceProcessingInput(const CTVoiceProcessingInput&) = delete;
    CTVoiceProcessingInput& operator=(const CTVoiceProcessingInput&) = delete;

    // Where an open input's capture comes from: the voice unit's microphone, or only what
    // the owner hands to `captured`.
    enum class Capture { VoiceUnit, Fed };
    // On the voice unit the capture rate must be the unit's; false with error set when the
    // microphone cannot be opened.
    bool open(size_t readSize, Capture = Capture::VoiceUnit);
    const std::string& openError() const { return m_openError; }
    void close();
    bool isOpen() const { return m_readSize > 0; }
    size_t preferredReadSize() const { return kPreferredReadSize; }
    bool isVoiceProcessing(int apiLevel) const { return apiLevel > 20; }

    // The audio thread: one cycle of captured bytes (whole frames).
    void captured(const uint8_t* bytes, size_t length);
    // The microphone thread: fills out with readSize bytes at the codec's rate when the queue
    // holds enough (rate ratio × read size + 128 bytes); otherwise waits a millisecond and
    // answers false. The sleep is the caller's to replace in tests.
    bool read(std::vector<uint8_t>& out);
    void setSleep(std::function<void(int milliseconds)> sleep) { m_sleep = std::move(sleep); }

    double rateRatio() const { return m_rateRatio; }
    size_t bytesAvailable() const;
    size_t freeNodes() const;

private:
    struct Node {
        std::vector<uint8_t> data;
        size_t offset { 0 };
    };
    // Up to `length` bytes from the queue's head, whole nodes going to the free list.
    size_t take(uint8_t* out, size_t length);
    // The unit's thread: cleaned mono capture, queued in the microphone's format.
    void capturedFromUnit(const int16_t* mono, size_t frames);

    VoiceSoundFormat m_format;
    int m_captureRate;
    int m_codecRate;
    double m_rateRatio;
    size_t m_readSize { 0 };
    mutable std::mutex m_queueLock;
    std::list<Node> m_filled;
    std::list<Node> m_free;
    struct Resampler;
    std::unique_ptr<Resampler> m_resampler;
    std::function<void(int)> m_sleep;
    bool m_onUnit { false };
    std::string m_openError;
    std::vector<uint8_t> m_unitBytes;
};

} // namespace hostios
