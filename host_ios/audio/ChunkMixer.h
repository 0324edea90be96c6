#pragma once

#include "host_ios/audio/CTAudioQueueOutput.h"
#include "host_ios/audio/SoundMixerSource.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace hostios {

// The sound mixer's chunk ring over one source: eight chunk slots, each rendered from the
// source when the output asks for it and handed to the output's writeChunk. A chunk is in use
// from its rendering until the output reports it queued; its completion time is then now plus
// the output's latency. Stands in for the process mixer until that mixes its sounds into
// this ring.
class ChunkMixer final : public SoundMixerChunks {
public:
    static constexpr int kChunkCount = 8;
    // Player milliseconds.
    using Clock = std::function<int64_t()>;

    explicit ChunkMixer(SoundMixerSource&, Clock = {});

    // Asks the output's format and keeps its chunk size; the output's chunks go back to it.
    void attachOutput(CTAudioQueueOutput&);

    void allocateRenderBuffers(int count) override { m_renderBuffers = count; }
    void fillChunk(int index, bool silent) override;
    void chunkQueued(int index, int latencyMillis) override;
    void releaseChunk(int index) override;
    bool isChunkFree(int index) const override;
    void resetChunk(int index) override;
    std::recursive_mutex& globalsLock() override { return m_lock; }

    size_t chunkBytes() const { return m_chunkBytes; }
    int renderBuffers() const { return m_renderBuffers; }
    int64_t completionTime(int index) const;
    // Chunks whose memory is held (at most eight).
    int allocatedChunks() const;
    // Frames the source rendered so far (silent chunks render none).
    uint64_t framesRendered() const { return m_framesRendered; }

private:
    struct Chunk {
        std::unique_ptr<int16_t[]> data;
        bool inUse { false };
        int64_t completionTime { 0 };
    };
    bool isValid(int index) const { return index >= 0 && index < kChunkCount; }

    SoundMixerSource& m_source;
    Clock m_now;
    CTAudioQueueOutput* m_output { nullptr };
    size_t m_chunkBytes { CTAudioQueueOutput::kChunkBytes };
    int m_renderBuffers { 0 };
    uint64_t m_framesRendered { 0 };
    std::array<Chunk, kChunkCount> m_chunks;
    std::recursive_mutex m_lock;
};

} // namespace hostios
