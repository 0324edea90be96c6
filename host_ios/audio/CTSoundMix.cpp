/*
 * Joins the mixer's numbered buffers to the output's numbered chunks, so one index names the same
 * sound on both sides. The output asks for sound through fillChunk, and submitBuffer writes a
 * buffer's bytes back to it under the buffer's own index. Filling, queueing, releasing and
 * resetting run under the mixer's recursive lock.
 */
#include "host_ios/audio/CTSoundMix.h"

#include "platform/PlatformTime.h"

namespace hostios {

CTSoundMix::CTSoundMix(std::recursive_mutex& soundLock, CTAudioQueueOutput::QueueFactory factory,
    CTAudioQueueOutput::Clock clock, Clock now)
    : SoundMix(soundLock)
    , m_output(*this, std::move(factory), std::move(clock))
    , m_now(std::move(now))
{
    init();
}

CTSoundMix::~CTSoundMix()
{
    // The output's thread calls back into the mixer: it stops before the mixer goes.
    stopAll();
    m_output.close();
}

int32_t CTSoundMix::nowMillis() const { return m_now ? m_now() : platform::platformGetTimer(); }

void CTSoundMix::configureFormat(uint32_t* formatFlags, int* bufferCount, int* bufferBytes)
{
    // Proposes 44 kHz 16-bit stereo, but the values handed to the mixer come from the output's
    // answer.
    CTAudioQueueOutput::Format format = m_output.queryFormat(0x0F);
    *formatFlags = uint32_t(format.formatCode);
    *bufferCount = format.chunksAhead;
    *bufferBytes = int(format.chunkBytes);
}

bool CTSoundMix::openOutput(uint32_t)
{
    return m_output.open();
}

void CTSoundMix::submitBuffer(glimt::sound::SoundMixBuffer& buffer)
{
    buffer.platformWords[0] = buffer.length;
    buffer.platformWords[1] = 0;
    m_output.writeChunk(reinterpret_cast<const char*>(buffer.data), buffer.length, int(buffer.index));
}

void CTSoundMix::fillChunk(int index, bool silent)
{
    // An index outside 0 to kMaxBuffers - 1 is dropped before a buffer is touched.
    if (index < 0 || index >= kMaxBuffers)
        return;
    std::lock_guard<std::recursive_mutex> guard(lock());
    // A released buffer has no memory, so it is allocated again before the mixer writes into it.
    if (!buffer(index).data)
        allocBuffer(index);
    fillBuffer(index, silent);
}

void CTSoundMix::chunkQueued(int index, int latencyMillis)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    bufferQueued(index, latencyMillis);
}

void CTSoundMix::releaseChunk(int index)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    releaseBuffer(index);
}

bool CTSoundMix::isChunkFree(int index) const
{
    return isBufferFree(index);
}

void CTSoundMix::resetChunk(int index)
{
    std::lock_guard<std::recursive_mutex> guard(lock());
    allocBuffer(index);
}

int CTSoundMix::allocatedBuffers() const
{
    int count = 0;
    for (int i = 0; i < kMaxBuffers; ++i)
        count += buffer(i).data != nullptr;
    return count;
}

} // namespace hostios
