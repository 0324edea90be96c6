/*
 * Turns the sound tags of timelines into mixer channels and collects the channels that have
 * finished. startSound copies the movie's sound data and the tag's settings into a new channel and
 * hands it to the mixer. Finished channels arrive through queueCompletion, and takeCompletions
 * passes the waiting batch to a caller, who must release each one. The completion list is shared
 * state, touched only under m_completionLock. The stop and collect paths ask for the existing
 * mixer, so they do nothing to it when there is none.
 */
#include "player/PlayerSound.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "player/CTGlobals.h"
#include "player/CorePlayer.h"

#include <algorithm>

namespace player {

using glimt::sound::CSoundChannel;
using glimt::sound::SoundMix;

PlayerSound::PlayerSound(CorePlayer& player)
    : m_player(player)
{
}

PlayerSound::~PlayerSound()
{
    // Stopping comes before the collecting: takeCompletions purges stopped channels from the
    // mixer, and whatever is queued by then is released below.
    stopAll();
    for (CSoundChannel* channel : takeCompletions())
        channel->release();
}

SoundMix* PlayerSound::mixer()
{
    return m_player.globals().soundMix();
}

bool PlayerSound::isSoundPaused() const
{
    return m_player.isPaused();
}

int32_t PlayerSound::nowMillis() const
{
    return m_player.getTimer();
}

void PlayerSound::startSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info)
{
    SoundMix* mix = mixer();
    movie::ScriptPlayer* movie = timeline.movie();
    if (!mix || !movie)
        return;
    const movie::SoundDescriptor& source = sound.typeData.sound;
    glimt::sound::SoundDescriptor descriptor;
    descriptor.formatFlags = source.formatFlags;
    descriptor.owner = &sound;
    // The clamp keeps a large unsigned count from turning negative in the cast: 3000000000 becomes
    // 2147483647.
    descriptor.sampleCount = int32_t(std::min<uint32_t>(source.sampleCount, INT32_MAX));
    descriptor.samples = source.samples;
    // A negative length counts as no data; cast directly, -1 would become 4294967295.
    descriptor.dataLength = uint32_t(std::max(source.samplesLength, 0));
    descriptor.seekSamples = source.seekSamples;
    descriptor.dataComplete = 1;
    // The movie's data is stable for the life of the movie; the channel keeps its own copy of
    // the description and stops with the movie.
    CSoundChannel* channel = new CSoundChannel(this, movie);
    channel->copyDescriptor(descriptor);
    channel->setStartingTimeline(&timeline);
    if (info) {
        channel->setSyncFlags(info->syncFlags & 3);
        // Each bit of fieldFlags says that one field is present. A value of 5 sets the in point
        // and the loops and leaves the channel's out point and envelope as they were.
        if (info->fieldFlags & 1)
            channel->setInPoint(int32_t(std::min<uint32_t>(info->inPoint, INT32_MAX)));
        if (info->fieldFlags & 2)
            channel->setOutPoint(int32_t(std::min<uint32_t>(info->outPoint, INT32_MAX)));
        if (info->fieldFlags & 4)
            channel->setLoops(info->loopCount);
        if (info->fieldFlags & 8) {
            glimt::sound::SoundEnvelopePoint points[CSoundChannel::kMaxEnvelopePoints];
            // The array has a fixed size, so points beyond kMaxEnvelopePoints are dropped.
            int count = std::min<int>(info->envelopeCount, CSoundChannel::kMaxEnvelopePoints);
            for (int i = 0; i < count; ++i)
                points[i] = { info->envelope[i].position, info->envelope[i].leftLevel, info->envelope[i].rightLevel };
            channel->setEnvelope(points, count);
        }
    }
    mix->startChannel(*channel, int32_t(movie->calcVersion()));
    // Gives up this method's own hold on the channel, which must not be used after this.
    channel->release();
}

bool PlayerSound::startStream(movie::ScriptThread&, movie::SoundDescriptor&, int32_t)
{
    // FIXME: streaming sound of timelines; until it plays, the timeline runs on its clock.
    return false;
}

void PlayerSound::stopStream(movie::ScriptThread&) { }

void PlayerSound::stopMovieSounds(const movie::ScriptPlayer& movie)
{
    SoundMix* mix = m_player.globals().existingSoundMix();
    if (!mix)
        return;
    mix->stopSoundsWhere(this, [&movie](const CSoundChannel& channel) { return channel.creatorContext() == &movie; });
}

void PlayerSound::stopAll()
{
    if (SoundMix* mix = m_player.globals().existingSoundMix())
        mix->stopPlayerSounds(this);
}

void PlayerSound::queueCompletion(CSoundChannel& channel)
{
    std::lock_guard<std::mutex> guard(m_completionLock);
    m_completions.push_back(&channel);
}

std::vector<CSoundChannel*> PlayerSound::takeCompletions()
{
    // The purge runs before the lock is taken: queueCompletion locks the same non-recursive mutex,
    // so a channel queued from inside the purge would otherwise deadlock.
    if (SoundMix* mix = m_player.globals().existingSoundMix())
        mix->purgeStopped();
    std::lock_guard<std::mutex> guard(m_completionLock);
    std::vector<CSoundChannel*> taken;
    // The swap empties the list, so a queued entry is handed out once and callers run their
    // completion code without holding the lock.
    taken.swap(m_completions);
    return taken;
}

} // namespace player
