/*
 * Fills the output's numbered chunks from a sound source and tracks when each may be released.
 * attachOutput comes first, as it fixes the chunk size and fillChunk does nothing without an
 * output. A chunk is in use from fillChunk until chunkQueued, and releaseChunk frees its memory
 * after that.
 */
#include "host_ios/audio/ChunkMixer.h"

#include <chrono>
#include <cstring>

namespace hostios {

namespace {

int64_t steadyMilliseconds()
{
    // A steady clock never steps back, so completion times stay comparable when the system time is
    // changed.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

ChunkMixer::ChunkMixer(SoundMixerSource& source, Clock clock)
    : m_source(source)
    , m_now(clock ? std::move(clock) : Clock(steadyMilliseconds))
{
}

void ChunkMixer::attachOutput(CTAudioQueueOutput& output)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_output = &output;
    for (Chunk& chunk : m_chunks)
        chunk = Chunk();
    // The mixer proposes 44 kHz 16-bit stereo; the output's answer fixes the chunk size.
    CTAudioQueueOutput::Format format = output.queryFormat(0x0F);
    // Rounded down to whole frames, so the frames rendered cover the chunk exactly.
    m_chunkBytes = format.chunkBytes - format.chunkBytes % SoundMixerSource::kBytesPerFrame;
}

void ChunkMixer::fillChunk(int index, bool silent)
{
    if (!isValid(index) || !m_output)
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Chunk& chunk = m_chunks[index];
    size_t samples = m_chunkBytes / sizeof(int16_t);
    if (!chunk.data)
        chunk.data.reset(new int16_t[samples]);
    // Silence neither asks the source for sound nor counts as rendered, so the source does not
    // advance.
    if (silent) {
        std::memset(chunk.data.get(), 0, m_chunkBytes);
    } else {
        size_t frames = m_chunkBytes / SoundMixerSource::kBytesPerFrame;
        m_source.render(chunk.data.get(), frames);
        m_framesRendered += frames;
    }
    // Marked before the write, so that releaseChunk leaves the memory alone during the hand-over.
    chunk.inUse = true;
    m_output->writeChunk(reinterpret_cast<const char*>(chunk.data.get()), m_chunkBytes, index);
}

void ChunkMixer::chunkQueued(int index, int latencyMillis)
{
    if (!isValid(index))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_chunks[index].inUse = false;
    // Queued at 1000 with a latency of 250, a chunk completes at 1250.
    m_chunks[index].completionTime = m_now() + latencyMillis;
}

void ChunkMixer::releaseChunk(int index)
{
    if (!isValid(index))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_chunks[index].inUse)
        m_chunks[index].data.reset();
}

bool ChunkMixer::isChunkFree(int index) const
{
    return isValid(index) && !m_chunks[index].inUse;
}

void ChunkMixer::resetChunk(int index)
{
    if (!isValid(index))
        return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    Chunk& chunk = m_chunks[index];
    // New memory starts zeroed, while memory already held keeps its old samples.
    if (!chunk.data)
        chunk.data.reset(new int16_t[m_chunkBytes / sizeof(int16_t)]());
    chunk.inUse = false;
    chunk.completionTime = 0;
}

int64_t ChunkMixer::completionTime(int index) const
{
    return isValid(index) ? m_chunks[index].completionTime : 0;
}

int ChunkMixer::allocatedChunks() const
{
    int count = 0;
    for (const Chunk& chunk : m_chunks)
        count += chunk.data != nullptr;
    return count;
}

} // namespace hostios
