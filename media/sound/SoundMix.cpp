/*
 * Runs the mixer's channel list and its output buffers. startChannel checks limits, opens the
 * device, prepares a decoder and links the channel. The platform output then calls fillBuffer,
 * which credits channels with what the buffer played last time, mixes the next block through
 * ChannelPipeline and submits it. Stopping has two steps: a flag set on the channel, then
 * purgeStopped, which unlinks it under the sound lock and settles the list's reference outside
 * that lock. The lock is recursive because starting and preparing a channel can stop others while
 * it is held. Lengths and positions are mostly 44.1 kHz samples, shifted down to a sound's or the
 * output's own rate where needed.
 */
#include "media/sound/SoundMix.h"

#include "media/sound/internal/ChannelPipeline.h"
#include "platform/PlatformTime.h"

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

namespace glimt::sound {

int32_t SoundPlayer::nowMillis() const { return platform::platformGetTimer(); }

// Channels.

CSoundChannel::CSoundChannel(SoundPlayer* player, const void* creatorContext)
    : m_player(player)
    , m_creatorContext(creatorContext)
    , m_contentContext(creatorContext)
{
}

// fetch_sub returns the count before the decrement, so 1 means this was the last reference.
// Acquire-release ordering makes other threads' earlier writes visible before the delete.
void CSoundChannel::release()
{
    if (m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void CSoundChannel::setTransform(const SoundXform& transform)
{
    // Later calls overwrite the existing object, so its address stays the same for the channel's
    // lifetime.
    if (m_transform) {
        *m_transform = transform;
        return;
    }
    m_transform = std::make_unique<SoundXform>(transform);
}

void CSoundChannel::setEnvelope(const SoundEnvelopePoint* points, int count)
{
    // Points beyond the eighth are dropped and a negative count leaves the envelope empty. The
    // caller's array must hold at least the clamped number of points.
    m_envelopeCount = std::clamp(count, 0, kMaxEnvelopePoints);
    std::copy(points, points + m_envelopeCount, m_envelope);
}

// Called by fillBuffer when buffer index comes back for refilling, so the samples this channel put
// into it have been heard. The count is cleared afterwards so that it cannot be credited twice.
void CSoundChannel::bufferPlayed(int index, int32_t time)
{
    int32_t count = m_counts[index];
    m_playedTotal.fetch_add(count, std::memory_order_relaxed);
    m_lastCount = count;
    // A buffer to which the channel gave nothing says little while the source still runs. Once the
    // source has ended, it shows that the last real samples are already out, so the channel is
    // drained.
    if (count > 0)
        m_finishTime = time;
    else if (m_sourceEnded)
        m_drained = true;
    m_counts[index] = 0;
}

// Estimates the timeline frame now being heard from the samples credited so far plus the time
// since the last buffer finished. At 44.1 kHz with 3675 samples per frame, 44100 played samples
// and 20 ms elapsed give 44100 + 880 = 44980; adding half a frame (1837) and dividing gives frame
// 12. Channels outside a mixer and sounds without a frame size answer 0.
int32_t CSoundChannel::getFramePosition() const
{
    if (!m_mixer)
        return 0;
    int32_t perFrame = m_descriptor->samplesPerFrame;
    if (perFrame == 0)
        return 0;
    int shift = rateShiftOf(m_descriptor->formatFlags);
    int32_t samples = m_playedTotal.load(std::memory_order_relaxed) >> shift;
    if (!m_sourceEnded) {
        // The cap of 63 ms keeps the estimate from running ahead when no further buffer is
        // reported as played. At 44 samples per millisecond it adds at most 2772 samples before
        // the rate shift.
        int32_t now = m_player ? m_player->nowMillis() : m_mixer->nowMillis();
        // The difference has no lower bound: a finish time still ahead counts against.
        int32_t since = std::min(now - m_finishTime, 63);
        samples += (since * 44) >> shift;
    }
    // Half a frame is added so that the integer division rounds to the nearest frame.
    samples += perFrame / 2;
    return samples / perFrame;
}

// The mixer.

SoundMix::SoundMix(std::recursive_mutex& lock)
    : m_lock(lock)
{
}

// During base destruction virtual calls no longer reach the platform's output, so just the memory
// is freed here. Ending the channels and closing the device is the work of destroy, which has to
// run earlier.
SoundMix::~SoundMix() { freeBuffers(); }

int32_t SoundMix::nowMillis() const { return platform::platformGetTimer(); }

// The default is 44.1 kHz, 16-bit stereo: 4096 bytes at 4 bytes per frame are 1024 frames, about
// 23 ms per buffer.
void SoundMix::configureFormat(uint32_t* formatFlags, int* bufferCount, int* bufferBytes)
{
    *formatFlags = makeFormatFlags(0, 3, true, true);
    *bufferCount = 2;
    *bufferBytes = 4096;
}

void SoundMix::init()
{
    m_formatFlags = 0;
    m_head = nullptr;
    m_running = true;
    m_idleCount = 0;
    // This count and the 4096 bytes below stand when an override of configureFormat leaves those
    // arguments alone.
    m_bufferCount = 4;
    int bytes = 4096;
    configureFormat(&m_formatFlags, &m_bufferCount, &bytes);
    m_bufferCount = std::clamp(m_bufferCount, 1, kMaxBuffers);
    m_bytesPerBuffer = bytes;
    // The buffer length is held in 44.1 kHz samples whatever the output rate. A 22.05 kHz mono
    // 16-bit output with 4096 bytes has 2048 frames, stored as 2048 << 1 = 4096.
    m_samplesPerBuffer44 = (bytes / bytesPerFrameOf(m_formatFlags)) << rateShiftOf(m_formatFlags);
    // The pipeline's widest case and the accumulator's blocks bound a buffer.
    m_samplesPerBuffer44 = std::min(m_samplesPerBuffer44, 16384);
    // Zero makes setupBuffers see a changed size at the next open and allocate afresh, even if old
    // buffers remain.
    m_samplesPerBufferOut = 0;
    m_captureEnabled = false;
}

// Counts whatever is linked, including deferred channels and those flagged to stop but not yet
// purged. It takes no lock itself.
int SoundMix::channelCount() const
{
    int count = 0;
    for (CSoundChannel* channel = m_head; channel; channel = channel->m_next)
        ++count;
    return count;
}

// On success the list holds its own reference and the channel is linked at the tail, which keeps
// the list in starting order. On false the channel was not linked and no reference was taken, so
// the caller still has just its own.
bool SoundMix::startChannel(CSoundChannel& channel, int32_t contentVersion)
{
    channel.m_inPoint = std::max(channel.m_inPoint, 0);
    channel.m_outPoint = std::max(channel.m_outPoint, 0);
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        int playing = 0;
        int older = 0;
        for (CSoundChannel* other = m_head; other; other = other->m_next) {
            if (other->m_stopRequested)
                continue;
            ++playing;
            if (other->m_contentVersion < 8)
                ++older;
        }
        // Content of version 7 or lower is refused once eight channels of versions below 8 are
        // playing; 32 playing channels refuse everyone. Channels already flagged to stop do not
        // count.
        if ((contentVersion <= 7 && older > 7) || playing >= kMaxChannels) {
            // A channel whose purpose is to stop a sound needs no free slot, so its stop is
            // carried out even when the start is refused.
            if (!channel.m_source && (channel.m_syncFlags & CSoundChannel::kStopSound))
                stopSound(channel.m_descriptor);
            return false;
        }
    }
    if (!isOpen()) {
        openDevice();
        if (!isOpen()) {
            // Without a device nothing can be heard, so the channels already listed are ended too
            // instead of waiting for buffers.
            stopAll();
            return false;
        }
    } else {
        m_idleCount = 0;
    }
    if (channel.m_script)
        enableCapture();
    // A deferred channel is linked without a decoder; startDeferred prepares it once its
    // descriptor has a format.
    if (!channel.m_deferred && !prepareChannel(channel))
        return false;
    channel.m_edgeSaved = false;
    channel.m_contentVersion = contentVersion;
    purgeStopped();
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        // This is the list's reference; purgeStopped later releases it or hands it to the player
        // with the completion.
        channel.retain();
        channel.m_mixer = this;
        channel.m_next = nullptr;
        CSoundChannel** link = &m_head;
        while (*link)
            link = &(*link)->m_next;
        *link = &channel;
    }
    if (channel.m_player)
        channel.m_player->soundActive();
    return true;
}

// Makes and starts the decoder and sets the range to play. False means the channel must not play,
// which for a stop request is the normal outcome. Both startChannel and startDeferred depend on
// it.
bool SoundMix::prepareChannel(CSoundChannel& channel)
{
    SoundDescriptor& descriptor = *channel.m_descriptor;
    if (!channel.m_decoder) {
        // Shifting the code back up leaves the low four bits zero, the form createSoundDecoder
        // expects. Rate, width and channel layout reach the decoder through the descriptor in
        // start.
        uint32_t code = descriptor.formatCode();
        if (code == kFormatGenerated)
            channel.m_decoder = channel.m_script ? channel.m_script->createGeneratedSource() : nullptr;
        else if (channel.m_player)
            channel.m_decoder = channel.m_player->createAudioDecoder(code << 4);
        else
            channel.m_decoder = createSoundDecoder(code << 4);
    }
    if (!channel.m_decoder) {
        channel.m_decoderRefused = true;
        return false;
    }
    // Counts left from earlier use would otherwise be credited by bufferPlayed as samples of this
    // run.
    std::fill(std::begin(channel.m_counts), std::end(channel.m_counts), 0);
    channel.m_lastCount = 0;
    // Streams take this early exit: sync flags, in and out points and the envelope position are
    // set up for event sounds alone. Starting the finish time at now lets getFramePosition advance
    // before the first buffer has come back.
    if (channel.m_source) {
        channel.m_startTime = channel.m_finishTime = channel.m_player ? channel.m_player->nowMillis() : nowMillis();
        channel.m_decoder->start(&descriptor, true, descriptor.countFrames != 0);
        return true;
    }
    if (channel.m_syncFlags & CSoundChannel::kStopSound) {
        channel.m_stopRequested = true;
        stopSound(&descriptor);
        return false;
    }
    if ((channel.m_syncFlags & CSoundChannel::kNoMultiple) && isSoundPlaying(&descriptor)) {
        channel.m_stopRequested = true;
        return false;
    }
    // In and out points are in 44.1 kHz samples and the decoder counts at the sound's rate. For a
    // 22.05 kHz sound an in point of 44100 becomes 22050. The default out point stays huge after
    // the shift, so the sample count becomes the end.
    int shift = rateShiftOf(descriptor.formatFlags);
    int32_t start = channel.m_inPoint >> shift;
    int32_t end = std::min(channel.m_outPoint >> shift, descriptor.sampleCount);
    channel.m_envelopePosition = 0;
    // An empty range, such as an in point past the end or a sample count of 0, ends the channel
    // before its decoder is started.
    if (start >= end) {
        channel.m_stopRequested = true;
        return false;
    }
    channel.m_decoder->start(&descriptor, true, false);
    // The script fills the ring first, so that the skip to the in point below has samples to
    // consume.
    if (channel.m_script && descriptor.formatCode() == kFormatGenerated)
        channel.m_script->pumpSampleData();
    if (start > 0)
        channel.m_decoder->decode(nullptr, start);
    channel.m_position = start;
    channel.m_endPosition = end;
    return true;
}

// The caller holds the lock and takes over the list's reference, which is not released here.
// Clearing the stop flag matters if the object is started again, since startChannel does not reset
// it and the next purge would remove the channel at once.
void SoundMix::unlink(CSoundChannel& channel)
{
    for (CSoundChannel** link = &m_head; *link; link = &(*link)->m_next) {
        if (*link == &channel) {
            *link = channel.m_next;
            break;
        }
    }
    channel.m_next = nullptr;
    channel.m_mixer = nullptr;
    channel.m_stopRequested = false;
}

// Collects flagged channels under the lock, then notifies and releases them after this function
// has let go of it. It sweeps every flagged channel, whoever set the flag.
void SoundMix::purgeStopped()
{
    std::vector<CSoundChannel*> finished;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (CSoundChannel* channel = m_head; channel;) {
            // The next pointer is saved first because unlink clears it in the channel.
            CSoundChannel* next = channel->m_next;
            if (channel->m_stopRequested) {
                // For content of version 10 and up, samples mixed but not yet reported as played
                // are counted as played. Two queued buffers of 1024 add 2048 to the total, and
                // zeroing the counts keeps them from being added again.
                if (channel->m_contentVersion >= 10) {
                    int32_t pending = 0;
                    for (int32_t& count : channel->m_counts) {
                        pending += count;
                        count = 0;
                    }
                    channel->m_playedTotal.fetch_add(pending, std::memory_order_relaxed);
                    channel->m_lastCount = 0;
                }
                unlink(*channel);
                finished.push_back(channel);
            }
            channel = next;
        }
        m_stopPending = false;
    }
    // Players hear of the end outside the lock: a completion may run script code later, and a
    // release may destroy the channel's decoder.
    for (CSoundChannel* channel : finished) {
        if (isOpen() && channel->m_player)
            channel->m_player->soundStopped();
        // Exactly one branch disposes of the list's reference: the player keeps it with the queued
        // completion, or it is released here and may be the last.
        if (channel->m_completed && (channel->m_script || channel->m_reportsCompletion) && channel->m_player) {
            m_completionPending = true;
            channel->m_player->queueCompletion(*channel);
        } else {
            channel->release();
        }
    }
}

// A null player means channels of all players. The predicate runs with the sound lock held, and
// the matches are purged after the walk, so the list does not change under it.
void SoundMix::stopSoundsWhere(SoundPlayer* player, const std::function<bool(const CSoundChannel&)>& predicate)
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (CSoundChannel* channel = m_head; channel; channel = channel->m_next) {
            if ((!player || channel->m_player == player) && predicate(*channel))
                channel->m_stopRequested = true;
        }
    }
    purgeStopped();
}

bool SoundMix::anyChannelWhere(const std::function<bool(const CSoundChannel&)>& predicate)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CSoundChannel* channel = m_head; channel; channel = channel->m_next) {
        if (predicate(*channel))
            return true;
    }
    return false;
}

void SoundMix::stopAll()
{
    stopSoundsWhere(nullptr, [](const CSoundChannel&) { return true; });
}

// Channels match by the descriptor's address, not its contents, so two channels play the same
// sound only when they share one descriptor object.
void SoundMix::stopSound(const SoundDescriptor* descriptor)
{
    stopSoundsWhere(nullptr, [descriptor](const CSoundChannel& channel) { return channel.m_descriptor == descriptor; });
}

bool SoundMix::isSoundPlaying(const SoundDescriptor* descriptor)
{
    return anyChannelWhere([descriptor](const CSoundChannel& channel) {
        return !channel.m_stopRequested && channel.m_descriptor == descriptor;
    });
}

void SoundMix::stopPlayerSounds(SoundPlayer* player)
{
    stopSoundsWhere(player, [](const CSoundChannel&) { return true; });
}

// The owner may be recorded on the channel or on its descriptor. Passing null matches channels
// where either one is unset.
void SoundMix::stopSoundsOfOwner(const void* owner)
{
    stopSoundsWhere(nullptr, [owner](const CSoundChannel& channel) {
        return channel.m_owner == owner || channel.m_descriptor->owner == owner;
    });
}

void SoundMix::stopTimelineSounds(const void* timeline, const char* exportName)
{
    stopSoundsWhere(nullptr, [timeline, exportName](const CSoundChannel& channel) {
        if (channel.m_startingTimeline != timeline)
            return false;
        // Names compare without regard to case. A channel without an export name is stopped only
        // by a null exportName.
        return !exportName || (channel.m_exportName && strcasecmp(channel.m_exportName, exportName) == 0);
    });
}

void SoundMix::detachTimeline(SoundTransformSource* source, SoundTransformSource* replacement)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (CSoundChannel* channel = m_head; channel; channel = channel->m_next) {
        // A replacement equal to the departing source becomes null, so no channel keeps pointing
        // at it.
        if (channel->m_transformSource == source)
            channel->m_transformSource = replacement == source ? nullptr : replacement;
    }
}

// Prepares this player's deferred channels whose format has become known and asks running
// generated sounds for more samples.
void SoundMix::startDeferred(SoundPlayer* player)
{
    // The channels of this player, each held for the walk: pumping runs script listeners,
    // which may stop and purge channels.
    std::vector<CSoundChannel*> channels;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (CSoundChannel* channel = m_head; channel; channel = channel->m_next) {
            if (channel->m_player == player) {
                channel->retain();
                channels.push_back(channel);
            }
        }
    }
    bool purge = false;
    for (CSoundChannel* channel : channels) {
        // A script run for an earlier channel may have purged this one. unlink clears the stop
        // flag, so the mixer pointer is what reveals that.
        if (channel->m_mixer != this || channel->m_stopRequested)
            continue;
        // Format flags of 0 mean the format is not known yet, and the channel goes on waiting.
        if (channel->m_deferred && channel->m_descriptor->formatFlags != 0) {
            bool prepared;
            {
                std::lock_guard<std::recursive_mutex> guard(m_lock);
                prepared = prepareChannel(*channel);
            }
            if (prepared) {
                // The flag drops after preparation has succeeded. mixBuffer skips deferred
                // channels, so none is pulled before its decoder is ready.
                channel->m_deferred = false;
            } else {
                // A channel whose decoder cannot be made is ended like any other failure, so
                // that it is not tried again at every step.
                channel->m_stopRequested = true;
                purge = true;
            }
        } else if (!channel->m_deferred && channel->m_script
            && channel->m_descriptor->formatCode() == kFormatGenerated) {
            channel->m_script->pumpSampleData();
        }
    }
    if (purge)
        purgeStopped();
    for (CSoundChannel* channel : channels)
        channel->release();
}

// The device closes only if no other player has a channel in the list. Otherwise it stays open and
// mixBuffer passes over the channels whose player reports itself paused.
void SoundMix::pausePlayer(SoundPlayer* player)
{
    if (!isOpen())
        return;
    bool othersPlay = anyChannelWhere([player](const CSoundChannel& channel) { return channel.m_player != player; });
    if (!othersPlay)
        closeDevice();
}

void SoundMix::resumePlayer(SoundPlayer* player)
{
    if (isOpen())
        return;
    CSoundChannel* first = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (CSoundChannel* channel = m_head; channel && !first; channel = channel->m_next) {
            if (channel->m_player == player)
                first = channel;
        }
        // A player without channels leaves the device closed; startChannel opens it when a sound
        // is next started.
        if (!first)
            return;
        first->resynchronise = true;
    }
    openDevice();
}

void SoundMix::checkIdle()
{
    // 441000 samples are ten seconds at 44.1 kHz. With 1024 samples per buffer the limit is passed
    // at 431 idle buffers (441344). The 64-bit product avoids overflow if the count keeps growing.
    if (int64_t(m_idleCount) * m_samplesPerBuffer44 > 441000 && mayCloseWhenIdle())
        closeDevice();
}

void SoundMix::setAudioPlaybackMode(int mode)
{
    if (mode == m_playbackMode)
        return;
    // The mode is stored before the hook runs, so an override can read it through
    // getAudioPlaybackMode.
    m_playbackMode = mode;
    applyPlaybackMode();
}

// The order matters: channels end first, then the output closes, and after that the memory it was
// playing from may go.
void SoundMix::destroy()
{
    stopAll();
    closeDevice();
    freeBuffers();
}

// Device glue.

void SoundMix::openDevice()
{
    if (isOpen())
        return;
    m_opening = true;
    m_idleCount = 0;
    setupBuffers();
    // A due time from an earlier run would make fillBuffer report a buffer as played that the new
    // output has not taken yet.
    std::fill(std::begin(m_dueTimes), std::end(m_dueTimes), 0);
    openOutput(m_formatFlags);
    if (!m_outputs[0])
        closeOutput();
    m_running = true;
    m_opening = false;
    if (m_head && m_head->m_player)
        m_head->m_player->soundActive();
}

void SoundMix::closeDevice()
{
    if (!isOpen())
        return;
    if (m_head && m_head->m_player)
        m_head->m_player->soundStopped();
    // The output is closed before this function takes the lock, because the output's thread calls
    // fillBuffer with the lock held. An output that waits here for its thread would otherwise
    // block.
    closeOutput();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (SoundMixBuffer& buffer : m_buffers)
        buffer.state = 0;
    for (CSoundChannel* channel = m_head; channel; channel = channel->m_next)
        channel->m_finishTime = 0;
}

void SoundMix::freeBuffers()
{
    for (int i = 0; i < kMaxBuffers; ++i) {
        m_outputs[i].reset();
        m_buffers[i] = {};
    }
    for (auto& work : m_workBuffers)
        work.reset();
    for (int i = 0; i < kCaptureFrames; ++i) {
        m_captureLeft[i].store(0, std::memory_order_relaxed);
        m_captureRight[i].store(0, std::memory_order_relaxed);
    }
}

// Keeps the existing buffers when the length is unchanged. Otherwise everything is freed,
// including the work buffers, whose size depends on the same length.
void SoundMix::setupBuffers()
{
    int samplesOut = m_samplesPerBuffer44 >> rateShiftOf(m_formatFlags);
    if (m_outputs[0] && samplesOut == m_samplesPerBufferOut)
        return;
    freeBuffers();
    m_samplesPerBufferOut = samplesOut;
    // The byte count is computed again because init may have capped the length. A request for
    // 131072 bytes of 44.1 kHz 16-bit stereo is 32768 frames, capped to 16384, which gives 65536
    // bytes.
    m_bytesPerBuffer = samplesOut * bytesPerFrameOf(m_formatFlags);
    for (int i = 0; i < m_bufferCount; ++i) {
        m_outputs[i] = std::make_unique<uint8_t[]>(size_t(m_bytesPerBuffer));
        m_buffers[i] = { 0, m_outputs[i].get(), uint32_t(m_bytesPerBuffer), uint32_t(i), { 0, 0 } };
        prepareBuffer(m_buffers[i]);
    }
    // Four bytes per 44.1 kHz sample leave room for 16-bit stereo at full rate, whatever the
    // output format is.
    m_workBufferBytes = m_samplesPerBuffer44 * 4;
}

void SoundMix::allocBuffer(int index)
{
    if (index < 0 || index >= kMaxBuffers || m_bytesPerBuffer <= 0)
        return;
    if (!m_outputs[index])
        m_outputs[index] = std::make_unique<uint8_t[]>(size_t(m_bytesPerBuffer));
    m_buffers[index] = { 0, m_outputs[index].get(), uint32_t(m_bytesPerBuffer), uint32_t(index), { 0, 0 } };
    prepareBuffer(m_buffers[index]);
    if (m_bufferCount < kMaxBuffers)
        ++m_bufferCount;
}

bool SoundMix::isBufferFree(int index) const
{
    return index >= 0 && index < kMaxBuffers && m_buffers[index].state == 0;
}

// A buffer that is filled and submitted (state 1) is left alone. Requiring storage makes a second
// release of the same index do nothing, so the count drops once.
void SoundMix::releaseBuffer(int index)
{
    if (index < 0 || index >= kMaxBuffers || m_buffers[index].state != 0 || !m_outputs[index])
        return;
    m_outputs[index].reset();
    m_buffers[index] = {};
    --m_bufferCount;
}

void SoundMix::bufferQueued(int index, int32_t millisUntilPlayed)
{
    if (index < 0 || index >= kMaxBuffers)
        return;
    m_buffers[index].state = 0;
    int32_t due = nowMillis() + millisUntilPlayed;
    // Zero is reserved for a buffer that is not queued, so a due time that comes out as 0 is
    // stored as 1.
    m_dueTimes[index] = due ? due : 1;
}

// The caller holds the sound lock, since the channel list is walked here and in mixBuffer.
void SoundMix::fillBuffer(int index, bool silent)
{
    if (index < 0 || index >= kMaxBuffers)
        return;
    // Being asked to refill a queued buffer means its old contents have played. The channels are
    // credited before mixing, while their counts for this index still describe those contents.
    if (m_dueTimes[index]) {
        for (CSoundChannel* channel = m_head; channel; channel = channel->m_next)
            channel->bufferPlayed(index, m_dueTimes[index]);
        m_dueTimes[index] = 0;
    }
    if (!m_outputs[index])
        return;
    SoundMixBuffer& buffer = m_buffers[index];
    beforeFill(buffer);
    if (silent)
        std::memset(buffer.data, silenceByteOf(m_formatFlags), buffer.length);
    else
        mixBuffer(index);
    // The state is set before submitting, so an output that calls bufferQueued from within
    // submitBuffer keeps the 0 written there.
    buffer.state = 1;
    submitBuffer(buffer);
}

// Hands out work buffers in order, allocating each on first use and keeping it for later mixes.
// mixBuffer returns them all at once by resetting the counter.
int16_t* SoundMix::nextChannelBuffer()
{
    if (m_workBuffersUsed >= kMaxChannels)
        return nullptr;
    std::unique_ptr<int16_t[]>& work = m_workBuffers[m_workBuffersUsed++];
    if (!work)
        work = std::make_unique<int16_t[]>(size_t(m_workBufferBytes) / 2);
    return work.get();
}

// Each sample is loaded atomically on its own. A read that overlaps a mix can therefore hold part
// of one buffer and part of the next.
void SoundMix::readCapture(int16_t* left, int16_t* right) const
{
    for (int i = 0; i < kCaptureFrames; ++i) {
        left[i] = m_captureLeft[i].load(std::memory_order_relaxed);
        right[i] = m_captureRight[i].load(std::memory_order_relaxed);
    }
}

std::array<const void*, SoundMix::kMaxChannels> SoundMix::captureContexts() const
{
    std::array<const void*, kMaxChannels> contexts {};
    for (int i = 0; i < kMaxChannels; ++i)
        contexts[size_t(i)] = m_captureContexts[i].load(std::memory_order_relaxed);
    return contexts;
}

// Has each playable channel render into its own work buffer, then sums those into the output. The
// capture and the idle count are brought up to date on the way.
void SoundMix::mixBuffer(int index)
{
    SoundMixBuffer& buffer = m_buffers[index];
    bool capture = captureEnabled();
    bool anyDeferred = false;
    // Starting from true makes a buffer with no channels count as idle. Paused channels are
    // skipped before they can change this, while a deferred channel prevents idling through
    // anyDeferred.
    bool allDrained = true;
    int16_t* works[kMaxChannels];
    int mixed = 0;
    for (CSoundChannel* channel = m_head; channel; channel = channel->m_next) {
        if (channel->m_deferred) {
            anyDeferred = true;
            continue;
        }
        if (channel->m_stopRequested || (channel->m_player && channel->m_player->isSoundPaused()))
            continue;
        int16_t* work = nextChannelBuffer();
        if (work) {
            m_workContexts[mixed] = channel->m_contentContext;
            works[mixed++] = work;
        }
        // A channel that got no work buffer still passes through the pipeline with a null one, but
        // adds nothing to the sum.
        ChannelPipeline::mixChannel(*this, *channel, index, work);
        // An event sound always counts as activity here; a stream stops counting once its last
        // samples have played.
        if (!(channel->m_source && channel->m_drained))
            allDrained = false;
    }
    bool sixteen = is16Bit(m_formatFlags);
    size_t samples = size_t(m_samplesPerBufferOut) * (isStereo(m_formatFlags) ? 2 : 1);
    if (mixed == 0) {
        std::memset(buffer.data, silenceByteOf(m_formatFlags), buffer.length);
        if (sixteen && capture) {
            for (int i = 0; i < kCaptureFrames; ++i) {
                m_captureLeft[i].store(0, std::memory_order_relaxed);
                m_captureRight[i].store(0, std::memory_order_relaxed);
            }
            for (auto& context : m_captureContexts)
                context.store(nullptr, std::memory_order_relaxed);
        }
    } else if (sixteen) {
        int16_t* out = reinterpret_cast<int16_t*>(buffer.data);
        if (mixed == 1) {
            std::memcpy(out, works[0], samples * 2);
        } else if (mixed == 2) {
            for (size_t i = 0; i < samples; ++i)
                out[i] = int16_t(std::clamp(int32_t(works[0][i]) + works[1][i], -32768, 32767));
        } else {
            // The accumulator holds 1024 values, so 1024 stereo frames take two blocks. Even 32
            // channels at full scale sum to about a million, far inside 32 bits. Clamping waits
            // until all are added: 30000 + 10000 - 20000 gives 20000, whereas clamping at each
            // step would give 12767.
            for (size_t block = 0; block < samples; block += 1024) {
                size_t count = std::min<size_t>(1024, samples - block);
                std::fill(m_accumulator, m_accumulator + count, 0);
                for (int c = 0; c < mixed; ++c) {
                    const int16_t* work = works[c] + block;
                    for (size_t i = 0; i < count; ++i)
                        m_accumulator[i] += work[i];
                }
                for (size_t i = 0; i < count; ++i)
                    out[block + i] = int16_t(std::clamp(m_accumulator[i], -32768, 32767));
            }
        }
        if (capture) {
            // Slots beyond the mixed channels are cleared, so contexts from a fuller earlier
            // buffer do not linger.
            for (int c = 0; c < kMaxChannels; ++c)
                m_captureContexts[c].store(c < mixed ? m_workContexts[c] : nullptr, std::memory_order_relaxed);
            bool stereo = isStereo(m_formatFlags);
            for (int i = 0; i < kCaptureFrames; ++i) {
                int16_t left = 0;
                int16_t right = 0;
                // Frames beyond a buffer shorter than the capture are stored as silence, and a
                // mono output fills both sides with the same sample.
                if (i < m_samplesPerBufferOut) {
                    left = stereo ? out[2 * i] : out[i];
                    right = stereo ? out[2 * i + 1] : out[i];
                }
                m_captureLeft[i].store(left, std::memory_order_relaxed);
                m_captureRight[i].store(right, std::memory_order_relaxed);
            }
        }
    } else {
        uint8_t* out = buffer.data;
        for (size_t i = 0; i < samples; ++i) {
            // 8-bit samples are unsigned around 128, so each channel adds its distance from the
            // centre. Samples of 200 and 100 give 128 + 72 - 28 = 172.
            int32_t sum = 128;
            for (int c = 0; c < mixed; ++c)
                sum += int32_t(reinterpret_cast<const uint8_t*>(works[c])[i]) - 128;
            out[i] = uint8_t(std::clamp(sum, 0, 255));
        }
    }
    // All work buffers become available again; without this reset later mixes would run out of
    // them.
    m_workBuffersUsed = 0;
    if (!anyDeferred && allDrained)
        ++m_idleCount;
    else
        m_idleCount = 0;
}

} // namespace glimt::sound
