#pragma once

// One physical microphone as every player of the process sees it: the capture settings scripts
// set (codec, rate, gain, silence level and timeout, echo suppression, frames per packet and the
// Speex options), the capture thread that reads fixed blocks of 16-bit mono samples from the
// platform's input, applies the gain, measures the activity, detects silence, stamps each block
// with a media time, keeps the samples for "sampleData" events and encodes sound blocks into
// the packets a publishing stream sends.
//
// Who uses a microphone is a MicrophoneInstance (one per player and way of asking). The thread
// runs while some instance has a consumer (a stream or a loopback) or wants sample data.
// Settings change on the main thread; format changes are only marked pending there and applied
// by the capture thread between blocks, by reopening the input.

#include "media/sound/SoundXform.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace glimt::sound {
struct NellymoserHandle;
}

namespace media {

// The platform half of a microphone: mono signed 16-bit samples at the rate asked for.
class PlatformMicrophoneInput {
public:
    virtual ~PlatformMicrophoneInput() = default;
    // Starts capture in blocks of blockSamples samples; false when it cannot.
    virtual bool open(int32_t sampleRate, int32_t blockSamples) = 0;
    virtual void close() = 0;
    // Copies the oldest whole block when one is ready, else waits a little (at most about
    // 20 ms) and answers false.
    virtual bool read(int16_t* destination) = 0;
    // The magnitude the activity level is measured against.
    virtual int32_t fullScale() const { return 16384; }
    virtual bool hasOwnEchoCancellation() const { return false; }
    // The device went away: capture ends.
    virtual bool isLost() const { return false; }
};

// An encoded block (or, with an empty payload, the mark that sound paused), with its media time
// in milliseconds. The payload starts with the packet format byte.
struct MicrophonePacket {
    std::vector<uint8_t> payload;
    int32_t time { 0 };
};

class CoreMicrophone;

// What takes a microphone's packets: a stream publishing it, or a viewer playing it back (a
// timeline or the microphone's loopback).
enum class MicrophoneConsumer { Stream, Viewer };

using MicrophonePacketSink = std::function<void(const MicrophonePacket&)>;

// One player's use of a microphone, which holds the microphone's core: the core outlives its
// instances even when the process's list forgets it (MicrophoneDevices::clear). Each consumer
// has its own sink, so streams publishing the same microphone and its loopback all hear every
// packet, and one leaving takes nothing from the others. The counts and flags are read by the
// capture thread; the sinks are called on it.
class MicrophoneInstance {
public:
    explicit MicrophoneInstance(std::shared_ptr<CoreMicrophone> core);
    ~MicrophoneInstance();
    MicrophoneInstance(const MicrophoneInstance&) = delete;
    MicrophoneInstance& operator=(const MicrophoneInstance&) = delete;

    CoreMicrophone& core() const { return *m_core; }

    // Adds a consumer (capture starts with the first) whose sink, when it has one, hears every
    // packet from now on; the answer names the consumer for removeConsumer. Removing it stops
    // its sink before it returns: the sink is never called again.
    uint64_t addConsumer(MicrophoneConsumer kind, MicrophonePacketSink sink);
    void removeConsumer(uint64_t consumer);
    // Every consumer leaves (the player goes away); removing one later changes nothing.
    void removeAllConsumers();
    // Streams and viewers: 1 for one of a kind, 2 for more.
    int32_t consumerCount() const;
    void setWantsSampleData(bool wants);
    bool wantsSampleData() const { return m_wantsSampleData.load(); }
    // Capture thread: hands the packet to every consumer's sink.
    void send(const MicrophonePacket& packet);

    // The player's sound transform of the microphone, for playing it back.
    const glimt::sound::SoundXform& transform() const { return m_transform; }
    void setTransform(const glimt::sound::SoundXform& transform) { m_transform = transform; }

    // Set by the capture thread when sound starts or stops; taken on the main thread.
    void markActivityChanged() { m_activityChanged = true; }
    bool takeActivityChanged() { return m_activityChanged.exchange(false); }

private:
    struct Consumer {
        uint64_t id;
        MicrophoneConsumer kind;
        MicrophonePacketSink sink;
    };

    std::shared_ptr<CoreMicrophone> m_core;
    std::atomic<int32_t> m_streams { 0 };
    std::atomic<int32_t> m_viewers { 0 };
    std::atomic<bool> m_wantsSampleData { false };
    std::atomic<bool> m_activityChanged { false };
    std::mutex m_sinkLock;
    std::vector<Consumer> m_consumers;
    uint64_t m_nextConsumer { 1 };
    glimt::sound::SoundXform m_transform;
};

// A consumer whose packets wait for the main thread, which takes them at its steps: added to
// the instance when made, removed when destroyed. Only the sink holds the waiting packets, so
// the consumer may go on the main thread whatever the capture thread does. A consumer not
// stepped loses its oldest packets beyond the limit.
class QueuedMicrophoneConsumer {
public:
    static constexpr size_t kMaxWaitingPackets = 256;

    QueuedMicrophoneConsumer(std::shared_ptr<MicrophoneInstance> instance, MicrophoneConsumer kind);
    ~QueuedMicrophoneConsumer();
    QueuedMicrophoneConsumer(const QueuedMicrophoneConsumer&) = delete;
    QueuedMicrophoneConsumer& operator=(const QueuedMicrophoneConsumer&) = delete;

    MicrophoneInstance& instance() const { return *m_instance; }
    // The packets that came since the last take, oldest first.
    std::deque<MicrophonePacket> take();

private:
    struct Waiting {
        std::mutex lock;
        std::deque<MicrophonePacket> packets;
    };

    std::shared_ptr<MicrophoneInstance> m_instance;
    std::shared_ptr<Waiting> m_waiting { std::make_shared<Waiting>() };
    uint64_t m_consumer { 0 };
};

class CoreMicrophone {
public:
    static constexpr double kDefaultSilenceLevel = 10;
    static constexpr int32_t kDefaultSilenceTimeout = 2000;
    static constexpr int32_t kDefaultFramesPerPacket = 2;
    static constexpr int32_t kDefaultEncodeQuality = 6;
    static constexpr int32_t kDefaultNoiseSuppression = -30;
    // The most sample data kept for scripts before blocks are dropped.
    static constexpr uint32_t kMaxSampleDataBytes = 2048000;

    // The clock in milliseconds; the platform's timer unless given.
    using Clock = std::function<int32_t()>;

    // gainSetting below 1 starts at gain 0; the format starts as Nellymoser at 8 kHz, with
    // 11 kHz as the last format known to work.
    CoreMicrophone(int32_t index, std::string name, double gainSetting, bool echoSuppressionSetting, Clock clock = {});
    ~CoreMicrophone();
    CoreMicrophone(const CoreMicrophone&) = delete;
    CoreMicrophone& operator=(const CoreMicrophone&) = delete;

    // Takes the platform input (owned from now on); the thread must not run.
    void attachInput(std::unique_ptr<PlatformMicrophoneInput> input);
    PlatformMicrophoneInput* input() const { return m_input.get(); }

    int32_t index() const { return m_index.load(); }
    void setIndex(int32_t index) { m_index = index; }
    const std::string& name() const { return m_name; }

    // Settings. Rates are in kHz.
    void setRate(int32_t kHz);
    // 0 accepted, 1 refused (a name other than the four codecs, in any case).
    int32_t setCodec(const std::string& codec);
    void setFramesPerPacket(int32_t frames);
    void setEncodeQuality(int32_t quality);
    void setNoiseSuppressionLevel(int32_t dB);
    void setEnableVAD(bool enable);
    void setGain(double gain);
    void setSilenceLevel(double level, int32_t timeout);
    // An explicit choice wins over the player's setting from then on.
    void setUseEchoSuppression(bool enable, bool explicitChoice);

    int32_t rate() const;
    std::string codec() const;
    int32_t framesPerPacket() const;
    int32_t encodeQuality() const;
    int32_t noiseSuppressionLevel() const;
    bool enableVAD() const;
    double gain() const { return m_gain.load(); }
    float gainFactor() const { return m_gainFactor.load(); }
    double silenceLevel() const { return m_silenceLevel.load(); }
    int32_t silenceTimeout() const { return m_silenceTimeout.load(); }
    bool useEchoSuppression() const { return m_echoSuppression.load(); }
    // -1 while not capturing, else the last block's mean magnitude against the input's full
    // scale, 0 to 100.
    int32_t activityLevel() const;
    bool isSilent() const { return m_silent.load(); }
    // The packet format byte in use, and the one waiting to be applied (-1 for none).
    int32_t formatByte() const;
    int32_t pendingFormatByte() const;
    int32_t samplesPerBlock() const;
    // The capture rate in Hz of the format in use.
    int32_t sampleRate() const;

    // Whether something may be playing through the speaker, as the players tell at each idle
    // step: with echo suppression on (and an input that does not cancel echo itself) the input
    // is then halved, so that the speaker's sound picked up again is quieter than the voice.
    void setSpeakerPlaying(bool playing) { m_speakerPlaying = playing; }

    // Instances (MicrophoneInstance registers itself).
    void addInstance(MicrophoneInstance* instance);
    void removeInstance(MicrophoneInstance* instance);
    // Starts or stops the thread by the instances' consumers and sample-data wishes. removing:
    // a consumer is about to leave and still counts.
    void updateUse(bool removing);
    bool isCapturing() const { return m_running.load(); }
    // The microphone went away: capture stops for good (the input is closed) and the index
    // becomes -1. Its instances may still read and set its settings; they get no more sound.
    void retire();
    bool retired() const { return m_retired.load(); }
    // The input went away while capturing: capture ended and does not start again (a rescan
    // gives the device a new core when it comes back).
    bool lost() const { return m_lost.load(); }
    // Retired or lost: its instances get no more sound.
    bool isUnavailable() const { return m_retired.load() || m_lost.load(); }

    // Main thread: moves the buffered samples out (empties the buffer); total is the count of
    // samples captured since sample data was first wanted, the moved ones included.
    bool takeSampleData(std::vector<int16_t>& samples, int64_t& total);

    // The capture thread's steps, public for tests that drive a core without its thread; such a
    // test turns the thread off first, so that consumers do not start it.
    void setThreadEnabled(bool enabled) { m_threadEnabled = enabled; }
    // Opens the input at the pending format (falling back to the last that worked).
    bool openInput();
    void closeInput();
    // One block as read from the input (samplesPerBlock samples, changed in place by the gain).
    void captureBlock(int16_t* samples);

private:
    struct SpeexState;

    void captureLoop();
    void stopThread();
    void applyRateLocked(int32_t kHz);
    void applyFormatLocked(int32_t formatByte);
    void bufferSampleData(const int16_t* samples, int32_t count);
    void encodeAndSend(const int16_t* samples, int32_t count, int32_t time);
    bool encodeSpeexLocked(const int16_t* samples, std::vector<uint8_t>& payload);
    void destroySpeexLocked();
    void deliver(const MicrophonePacket& packet);
    void markActivityChanged();
    bool anyInstanceActive();

    Clock m_clock;
    std::atomic<int32_t> m_index;
    std::string m_name;
    std::unique_ptr<PlatformMicrophoneInput> m_input;
    std::atomic<bool> m_speakerPlaying { false };

    std::mutex m_instanceLock;
    std::vector<MicrophoneInstance*> m_instances;
    std::mutex m_threadLock;
    std::thread m_thread;
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_threadEnabled { true };
    std::atomic<bool> m_stopRequested { false };
    std::atomic<bool> m_retired { false };
    std::atomic<bool> m_lost { false };
    bool m_inputOpen { false };
    bool m_ownEchoCancellation { false };

    std::atomic<bool> m_silent { true };
    std::atomic<double> m_silenceLevel { kDefaultSilenceLevel };
    std::atomic<int32_t> m_silenceTimeout { kDefaultSilenceTimeout };
    std::atomic<double> m_gain { 0 };
    std::atomic<float> m_gainFactor { 0 };
    std::atomic<bool> m_echoSuppression { false };
    std::atomic<bool> m_echoFollowsSettings { true };
    std::atomic<float> m_activity { -1 };

    // Guards the codec state and the format.
    mutable std::mutex m_settingsLock;
    std::string m_codec { "nellymoser" };
    int32_t m_rate { 8 };
    int32_t m_framesPerPacket { kDefaultFramesPerPacket };
    int32_t m_encodeQuality { kDefaultEncodeQuality };
    int32_t m_noiseSuppression { kDefaultNoiseSuppression };
    int32_t m_enableVAD { 1 };
    int32_t m_formatByte { 0 };
    int32_t m_samplesPerBlock { 0 };
    int32_t m_pendingFormat { -1 };
    int32_t m_lastWorkingFormat { -1 };
    // The format the input was opened with (the capture thread's own copy).
    int32_t m_openFormat { 0 };
    int32_t m_openSamplesPerBlock { 0 };
    int16_t m_comfortNoise[320] {};
    std::unique_ptr<SpeexState> m_speex;

    std::mutex m_encoderLock;
    glimt::sound::NellymoserHandle* m_nelly { nullptr };

    // The media clock (capture thread only).
    int32_t m_blockTime { 0 };
    int32_t m_streamStart { 0 };
    int32_t m_samplesSinceStart { 0 };
    // The rate the samples since the start were counted at.
    int32_t m_clockRate { 0 };
    int32_t m_silenceStart { 0 };
    bool m_silenceStarted { false };

    std::mutex m_sampleLock;
    std::vector<int16_t> m_sampleData;
    int64_t m_totalSamples { 0 };
    std::atomic<bool> m_sampleDataWanted { false };
};

// The packet format byte for a codec and a rate asked for, with the rate kept; the samples per
// block of a format byte at frames per packet; the capture rate in Hz of a format byte.
struct MicrophoneFormat {
    int32_t formatByte;
    int32_t rateKHz;
};
MicrophoneFormat microphoneFormatFor(const std::string& codec, int32_t kHz);
int32_t microphoneSamplesPerBlock(int32_t formatByte, int32_t framesPerPacket, int32_t rateKHz);
int32_t microphoneSampleRate(int32_t formatByte, int32_t rateKHz);

} // namespace media
