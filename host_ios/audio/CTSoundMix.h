#pragma once

#include "host_ios/audio/CTAudioQueueOutput.h"
#include "media/sound/SoundMix.h"

#include <functional>
#include <mutex>

namespace hostios {

// The process sound mixer on the host's output: the mixer's buffers are the output's numbered
// chunks, filled when the output asks and written back through it; buffers 2 to 7 are
// allocated when the output first uses them and released after each hand-over.
class CTSoundMix final : public glimt::sound::SoundMix, public SoundMixerChunks {
public:
    // Player milliseconds.
    using Clock = std::function<int32_t()>;

    explicit CTSoundMix(std::recursive_mutex& soundLock, CTAudioQueueOutput::QueueFactory = {},
        CTAudioQueueOutput::Clock = {}, Clock = {});
    ~CTSoundMix() override;

    CTAudioQueueOutput& output() { return m_output; }

    // The mixer's device operations.
    void setSpeakerOverride(int on) override { m_output.setSpeakerphoneForVoice(on != 0); }
    int getSpeakerOverride() const override { return m_output.speakerphoneForVoice() ? 1 : 0; }
    void applyPlaybackMode() override { m_output.setPlaybackMode(getAudioPlaybackMode()); }
    bool openOutput(uint32_t formatFlags) override;
    void closeOutput() override { m_output.close(); }
    void configureFormat(uint32_t* formatFlags, int* bufferCount, int* bufferBytes) override;
    bool isOpen() const override { return m_output.isOpen(); }
    void submitBuffer(glimt::sound::SoundMixBuffer&) override;
    int32_t nowMillis() const override;

    // What the output asks of the mixer.
    void allocateRenderBuffers(int count) override { m_renderBuffers = count; }
    void fillChunk(int index, bool silent) override;
    void chunkQueued(int index, int latencyMillis) override;
    void releaseChunk(int index) override;
    bool isChunkFree(int index) const override;
    void resetChunk(int index) override;
    std::recursive_mutex& globalsLock() override { return lock(); }

    int renderBuffers() const { return m_renderBuffers; }
    // Buffers whose memory is held (at most eight).
    int allocatedBuffers() const;

private:
    CTAudioQueueOutput m_output;
    Clock m_now;
    int m_renderBuffers { 0 };
};

} // namespace hostios
