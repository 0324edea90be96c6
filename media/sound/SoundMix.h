#pragma once

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundXform.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace glimt::sound {

class CSoundChannel;

// What the mixer needs of the player a channel belongs to. Called on the audio thread under the
// sound lock (decoder creation, pause and mute, the global transform) or on the thread that
// starts and stops channels.
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    // The platform may supply a decoder first; the default is the factory.
    virtual std::unique_ptr<SoundDecoder> createAudioDecoder(uint32_t flagsValue) { return createSoundDecoder(flagsValue); }
    virtual bool isSoundPaused() const { return false; }
    virtual bool isSoundMuted() const { return false; }
    virtual SoundXform globalTransform() const { return {}; }
    virtual void soundActive() { }
    virtual void soundStopped() { }
    // A finished channel that reports its completion: the player keeps the reference it is
    // handed and sends the completion on its thread.
    virtual void queueCompletion(CSoundChannel&) { }
    // Milliseconds of the player's timer.
    virtual int32_t nowMillis() const;
};

// The data callback of a streaming channel (a timeline's stream, a net stream's audio).
class SoundChannelSource {
public:
    virtual ~SoundChannelSource() = default;
    // Makes the next block available (the channel's descriptor and availableSamples); false
    // when the source has ended.
    virtual bool pull(CSoundChannel&) = 0;
    // The stream was told to stop (its timeline left it).
    virtual bool mustStop() const { return false; }
};

// Where a timeline channel's transform comes from: the sound transforms of its display object
// and the objects enclosing it. False when the timeline's movie has no player.
class SoundTransformSource {
public:
    virtual ~SoundTransformSource() = default;
    virtual bool timelineTransform(SoundXform* composed) const = 0;
};

// The script channel object of a channel started by a script Sound.
class SoundChannelScript {
public:
    virtual ~SoundChannelScript() = default;
    // Generated sounds: fill the source's ring by "sampleData" events (main thread).
    virtual void pumpSampleData() { }
    // Whether a generated sound's source has ended; other channels answer true.
    virtual bool generatedSourceEnded() const { return true; }
    // The decoder of a generated sound (format code 16): the source whose ring the script fills.
    virtual std::unique_ptr<SoundDecoder> createGeneratedSource() { return nullptr; }
    // The channel finished (the player's frame phase, main thread).
    virtual void soundCompleted() { }
};

struct SoundEnvelopePoint {
    uint32_t position; // 44.1 kHz samples from the channel's start
    uint16_t left;
    uint16_t right; // 0..32768, 32768 = unity
};

class SoundMix;

// One playing sound. Reference counted by hand: the starter keeps one reference, the mixer's
// list holds one while the channel is in it, a queued completion holds one.
class CSoundChannel {
public:
    static constexpr int kMaxEnvelopePoints = 8;
    static constexpr int32_t kNoOutPoint = 2147483647;
    // Sync flags.
    static constexpr int32_t kNoMultiple = 1;
    static constexpr int32_t kStopSound = 2;

    CSoundChannel(SoundPlayer* player, const void* creatorContext);
    CSoundChannel(const CSoundChannel&) = delete;
    CSoundChannel& operator=(const CSoundChannel&) = delete;

    void retain() { m_refCount.fetch_add(1, std::memory_order_relaxed); }
    void release();
    void requestStop() { m_stopRequested = true; }
    void setTransform(const SoundXform&);
    int32_t getFramePosition() const;
    void bufferPlayed(int index, int32_t time);

    // What the creator fills before SoundMix::startChannel.
    SoundDescriptor* descriptor() { return m_descriptor; }
    // The channel reads this descriptor (a script Sound's, kept alive by its owner).
    void setDescriptor(SoundDescriptor* descriptor) { m_descriptor = descriptor; }
    // The channel reads its own copy (event sounds of movies).
    void copyDescriptor(const SoundDescriptor& descriptor)
    {
        m_ownDescriptor = descriptor;
        m_descriptor = &m_ownDescriptor;
    }
    void setLoops(int32_t loops) { m_loops = loops; }
    void setInPoint(int32_t samples44) { m_inPoint = samples44; }
    void setOutPoint(int32_t samples44) { m_outPoint = samples44; }
    void setSyncFlags(int32_t flags) { m_syncFlags = flags; }
    void setEnvelope(const SoundEnvelopePoint* points, int count);
    void setSource(SoundChannelSource* source) { m_source = source; }
    void setTransformSource(SoundTransformSource* source) { m_transformSource = source; }
    void setScript(SoundChannelScript* script) { m_script = script; }
    void setDeferred(bool deferred) { m_deferred = deferred; }
    void setStartingTimeline(const void* timeline) { m_startingTimeline = timeline; }
    void setExportName(const char* name) { m_exportName = name; }
    void setContentContext(const void* context) { m_contentContext = context; }
    // Event sounds report their completion only when something listens for it.
    void setReportsCompletion(bool reports) { m_reportsCompletion = reports; }
    // A legacy Sound object that hears of the channel's end: the notice runs on the player's
    // thread once the channel has played its last pass (never for a stopped channel), and is
    // dropped with the channel.
    void setLegacySoundNotice(std::function<void()> notice)
    {
        m_legacySoundNotice = std::move(notice);
        m_reportsCompletion = static_cast<bool>(m_legacySoundNotice);
    }
    void notifyLegacySound() const
    {
        if (m_legacySoundNotice)
            m_legacySoundNotice();
    }
    void setOwner(const void* owner) { m_owner = owner; }
    // A stream channel's position starts here: the 44.1 kHz samples before the frame its
    // timeline started it at.
    void setStartPosition(int32_t samples44) { m_playedTotal.store(samples44, std::memory_order_relaxed); }

    SoundPlayer* player() const { return m_player; }
    SoundMix* mixer() const { return m_mixer; }
    SoundChannelScript* script() const { return m_script; }
    SoundDecoder* decoder() const { return m_decoder.get(); }
    SoundChannelSource* source() const { return m_source; }
    const void* creatorContext() const { return m_creatorContext; }
    const void* contentContext() const { return m_contentContext; }
    const void* startingTimeline() const { return m_startingTimeline; }
    const void* owner() const { return m_owner; }
    const char* exportName() const { return m_exportName; }
    bool isStopped() const { return m_stopRequested; }
    bool isDeferred() const { return m_deferred; }
    bool isCompleted() const { return m_completed; }
    // Every sample of an ended source has played.
    bool isDrained() const { return m_drained.load(std::memory_order_relaxed); }
    int32_t inPoint() const { return m_inPoint; }
    int32_t playedSamples() const { return m_playedTotal.load(std::memory_order_relaxed); }
    // Peaks of the last mixed buffer (0..65535); metering starts with the next buffer.
    void startMetering() { m_metering.store(true, std::memory_order_relaxed); }
    int32_t leftPeak() const { return m_leftPeak.load(std::memory_order_relaxed); }
    int32_t rightPeak() const { return m_rightPeak.load(std::memory_order_relaxed); }
    // The 44.1 kHz sample position an event sound last reached.
    int32_t positionSink() const { return m_positionSink.load(std::memory_order_relaxed); }

    // A streaming source's state, written by its pull.
    int32_t availableSamples { 0 };
    // A gap to play as silence (negative: that many samples), taken once the block ran out.
    int32_t pendingGap { 0 };
    bool gapPending { false };
    // Set by the mixer when the output resumes: the next buffer fades in.
    bool resynchronise { true };

private:
    friend class SoundMix;
    friend class ChannelPipeline;
    ~CSoundChannel() = default;

    SoundPlayer* m_player;
    SoundMix* m_mixer { nullptr };
    CSoundChannel* m_next { nullptr };
    std::atomic<int32_t> m_refCount { 1 };
    std::atomic<bool> m_stopRequested { false };
    const void* m_startingTimeline { nullptr };
    const char* m_exportName { nullptr };
    SoundTransformSource* m_transformSource { nullptr };
    const void* m_owner { nullptr };
    SoundDescriptor m_ownDescriptor;
    SoundDescriptor* m_descriptor { &m_ownDescriptor };
    int32_t m_envelopeCount { 0 };
    SoundEnvelopePoint m_envelope[kMaxEnvelopePoints] {};
    int32_t m_syncFlags { 0 };
    int32_t m_loops { 0 };
    int32_t m_inPoint { 0 };
    int32_t m_outPoint { kNoOutPoint };
    SoundChannelSource* m_source { nullptr };
    int32_t m_counts[8] {};
    std::atomic<int32_t> m_playedTotal { 0 };
    int32_t m_lastCount { 0 };
    // Read by getFramePosition on the player's thread while the audio thread plays.
    std::atomic<int32_t> m_finishTime { 0 };
    int32_t m_startTime { 0 };
    bool m_silentRun { false };
    std::atomic<bool> m_sourceEnded { false };
    int32_t m_contentVersion { 0 };
    std::atomic<bool> m_drained { false };
    int32_t m_envelopePosition { 0 };
    int32_t m_position { 0 };
    int32_t m_endPosition { 0 };
    bool m_edgeSaved { false };
    uint8_t m_edge[4] {};
    std::unique_ptr<SoundDecoder> m_decoder;
    bool m_decoderRefused { false };
    SoundChannelScript* m_script { nullptr };
    std::unique_ptr<SoundXform> m_transform;
    bool m_deferred { false };
    std::atomic<bool> m_metering { false };
    std::atomic<int32_t> m_leftPeak { 0 };
    std::atomic<int32_t> m_rightPeak { 0 };
    bool m_completed { false };
    bool m_reportsCompletion { false };
    std::function<void()> m_legacySoundNotice;
    std::atomic<int32_t> m_positionSink { 0 };
    const void* m_creatorContext;
    const void* m_contentContext { nullptr };
};

struct SoundMixBuffer {
    uint32_t state { 0 }; // 0 free or queued, 1 filled and submitted
    uint8_t* data { nullptr };
    uint32_t length { 0 };
    uint32_t index { 0 };
    uint32_t platformWords[2] {};
};

// The process-wide mixer: a list of channels pulled through their decoders, converted, shaped
// and summed with saturation into the output's buffers. The platform output derives from it and
// supplies the device operations; it calls fillBuffer from its own thread with the sound lock
// held.
class SoundMix {
public:
    static constexpr int kMaxChannels = 32;
    static constexpr int kMaxBuffers = 8;
    static constexpr int kCaptureFrames = 512;

    // lock is the process's sound lock; it guards the channel list and every descriptor a
    // playing channel reads.
    explicit SoundMix(std::recursive_mutex& lock);
    virtual ~SoundMix();
    SoundMix(const SoundMix&) = delete;
    SoundMix& operator=(const SoundMix&) = delete;

    // The device operations of the platform.
    virtual void setSpeakerOverride(int) { }
    virtual int getSpeakerOverride() const { return 0; }
    virtual bool mayCloseWhenIdle() const { return false; }
    virtual void applyPlaybackMode() { }
    virtual bool openOutput(uint32_t formatFlags) = 0;
    virtual void closeOutput() = 0;
    // Format flags in/out, buffer count out, buffer bytes in/out.
    virtual void configureFormat(uint32_t* formatFlags, int* bufferCount, int* bufferBytes);
    virtual bool isOpen() const = 0;
    virtual void prepareBuffer(SoundMixBuffer&) { }
    virtual void beforeFill(SoundMixBuffer&) { }
    virtual void submitBuffer(SoundMixBuffer&) = 0;
    // Milliseconds of the player's timer.
    virtual int32_t nowMillis() const;

    std::recursive_mutex& lock() { return m_lock; }
    void init();

    bool startChannel(CSoundChannel& channel, int32_t contentVersion);
    void purgeStopped();
    void stopAll();
    void stopSound(const SoundDescriptor* descriptor);
    bool isSoundPlaying(const SoundDescriptor* descriptor);
    void stopPlayerSounds(SoundPlayer* player);
    // Channels whose creator context the predicate accepts (a movie's, or those a context may
    // access).
    void stopSoundsWhere(SoundPlayer* player, const std::function<bool(const CSoundChannel&)>& predicate);
    bool anyChannelWhere(const std::function<bool(const CSoundChannel&)>& predicate);
    void stopSoundsOfOwner(const void* owner);
    // A null export name stops every channel the timeline started.
    void stopTimelineSounds(const void* timeline, const char* exportName);
    void detachTimeline(SoundTransformSource* source, SoundTransformSource* replacement);
    void startDeferred(SoundPlayer* player);
    void pausePlayer(SoundPlayer* player);
    void resumePlayer(SoundPlayer* player);
    void checkIdle();
    void setAudioPlaybackMode(int mode);
    int getAudioPlaybackMode() const { return m_playbackMode; }
    void destroy();

    // Device glue.
    void openDevice();
    void closeDevice();
    void fillBuffer(int index, bool silent);
    void bufferQueued(int index, int32_t millisUntilPlayed);
    void allocBuffer(int index);
    bool isBufferFree(int index) const;
    void releaseBuffer(int index);

    // What the spectrum and peak readers use. The capture is read without the lock.
    bool captureEnabled() const { return m_captureEnabled.load(std::memory_order_relaxed); }
    void enableCapture() { m_captureEnabled.store(true, std::memory_order_relaxed); }
    void readCapture(int16_t* left, int16_t* right) const;
    std::array<const void*, kMaxChannels> captureContexts() const;

    uint32_t formatFlags() const { return m_formatFlags; }
    int samplesPerBuffer44() const { return m_samplesPerBuffer44; }
    int bufferCount() const { return m_bufferCount; }
    int bytesPerBuffer() const { return m_bytesPerBuffer; }
    int idleCount() const { return m_idleCount; }
    bool hasChannels() const { return m_head != nullptr; }
    int channelCount() const;
    const SoundMixBuffer& buffer(int index) const { return m_buffers[size_t(index)]; }
    bool stopPending() const { return m_stopPending; }
    // When buffer index will have played (0: not queued).
    int32_t dueTime(int index) const { return m_dueTimes[index]; }

protected:
    void mixBuffer(int index);

private:
    friend class ChannelPipeline;
    bool prepareChannel(CSoundChannel& channel);
    void setupBuffers();
    void freeBuffers();
    int16_t* nextChannelBuffer();
    void unlink(CSoundChannel& channel);

    std::recursive_mutex& m_lock;
    CSoundChannel* m_head { nullptr };
    // Buffers mixed with nothing to play: counted by the audio thread, cleared by the player's
    // thread when a channel starts.
    std::atomic<int> m_idleCount { 0 };
    int m_samplesPerBuffer44 { 0 };
    int m_bufferCount { 4 };
    bool m_running { false };
    bool m_opening { false };
    int m_samplesPerBufferOut { 0 };
    int m_bytesPerBuffer { 0 };
    std::unique_ptr<uint8_t[]> m_outputs[kMaxBuffers];
    int m_workBufferBytes { 0 };
    int m_workBuffersUsed { 0 };
    std::unique_ptr<int16_t[]> m_workBuffers[kMaxChannels];
    int32_t m_accumulator[1024] {};
    std::atomic<bool> m_captureEnabled { false };
    std::atomic<int16_t> m_captureLeft[kCaptureFrames] {};
    std::atomic<int16_t> m_captureRight[kCaptureFrames] {};
    std::atomic<const void*> m_captureContexts[kMaxChannels] {};
    const void* m_workContexts[kMaxChannels] {};
    bool m_stopPending { false };
    bool m_completionPending { false };
    SoundMixBuffer m_buffers[kMaxBuffers];
    int m_playbackMode { 0 };
    uint32_t m_formatFlags { 0 };
    int32_t m_dueTimes[kMaxBuffers] {};
};

} // namespace glimt::sound
