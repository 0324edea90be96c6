#include "player/core/PlayerSound.h"

#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/SObject.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace player {

using glimt::sound::CSoundChannel;
using glimt::sound::SoundMix;
using glimt::sound::SoundXform;

// The transform source of the channels one timeline started: a copy of the timeline's composed
// transform, written by the player's thread under the sound lock and read by the audio thread.
class PlayerSound::TimelineTransform final : public glimt::sound::SoundTransformSource {
public:
    explicit TimelineTransform(movie::ScriptThread& timeline)
        : timeline(timeline)
        , composed(PlayerSound::timelineTransform(timeline))
    {
    }
    bool timelineTransform(SoundXform* out) const override
    {
        *out = composed;
        return true;
    }

    movie::ScriptThread& timeline;
    SoundXform composed;
};

PlayerSound::PlayerSound(CorePlayer& player)
    : m_player(player)
{
}

PlayerSound::~PlayerSound()
{
    while (!m_streams.empty())
        endStream(m_streams.begin());
    stopAll();
    for (CSoundChannel* channel : takeCompletions())
        channel->release();
    for (const std::unique_ptr<TimelineTransform>& source : m_timelineTransforms)
        source->timeline.setSoundWatched(false);
}

namespace {

SoundXform soundXformOf(const std::array<int32_t, 5>& percent)
{
    return { percent[0], percent[1], percent[2], percent[3], percent[4] };
}

} // namespace

SoundXform PlayerSound::timelineTransform(const movie::ScriptThread& timeline)
{
    movie::DisplayNode* root = timeline.rootObject();
    if (!root) {
        const movie::SoundStreamState* own = timeline.soundStream();
        return own ? soundXformOf(own->transform) : SoundXform {};
    }
    SoundXform composed;
    for (movie::SObject* node = movie::asSObject(root); node && node->parent(); node = node->parent()) {
        bool timelineNode = node->isSpriteOrMovieRoot() || node->isType(movie::CharacterType::TimelineRoot);
        if (!timelineNode || !node->thread())
            continue;
        if (const movie::SoundStreamState* state = node->thread()->soundStream())
            composed = SoundXform::concat(composed, soundXformOf(state->transform));
    }
    return composed;
}

PlayerSound::TimelineTransform& PlayerSound::transformSourceFor(movie::ScriptThread& timeline)
{
    for (const std::unique_ptr<TimelineTransform>& source : m_timelineTransforms) {
        if (&source->timeline == &timeline)
            return *source;
    }
    m_timelineTransforms.push_back(std::make_unique<TimelineTransform>(timeline));
    timeline.setSoundWatched(true);
    return *m_timelineTransforms.back();
}

void PlayerSound::refreshTimelineTransforms()
{
    SoundMix* mix = m_player.globals().existingSoundMix();
    if (!mix || m_timelineTransforms.empty())
        return;
    std::vector<SoundXform> fresh;
    fresh.reserve(m_timelineTransforms.size());
    for (const std::unique_ptr<TimelineTransform>& source : m_timelineTransforms)
        fresh.push_back(timelineTransform(source->timeline));
    std::lock_guard<std::recursive_mutex> guard(mix->lock());
    for (size_t i = 0; i < fresh.size(); ++i)
        m_timelineTransforms[i]->composed = fresh[i];
}

void PlayerSound::forgetTimeline(movie::ScriptThread& timeline)
{
    auto position = std::find_if(m_timelineTransforms.begin(), m_timelineTransforms.end(),
        [&timeline](const std::unique_ptr<TimelineTransform>& source) { return &source->timeline == &timeline; });
    if (position == m_timelineTransforms.end())
        return;
    // Channels still playing keep the global transform alone once their timeline is gone.
    if (SoundMix* mix = m_player.globals().existingSoundMix())
        mix->detachTimeline(position->get(), nullptr);
    timeline.setSoundWatched(false);
    m_timelineTransforms.erase(position);
}

SoundMix* PlayerSound::mixer()
{
    return m_player.globals().soundMix();
}

SoundMix* PlayerSound::existingMixer() const
{
    return m_player.globals().existingSoundMix();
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
    startEventSound(timeline, sound, info, nullptr);
}

void PlayerSound::startButtonSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info)
{
    startEventSound(timeline, sound, info, &m_buttonTransform);
}

glimt::sound::CSoundChannel* PlayerSound::newEventChannel(movie::ScriptThread& timeline, movie::SCharacter& sound,
    const glimt::sound::SoundXform* transform)
{
    movie::ScriptPlayer* movie = timeline.movie();
    if (!mixer() || !movie)
        return nullptr;
    const movie::SoundDescriptor& source = sound.typeData.sound;
    glimt::sound::SoundDescriptor descriptor;
    descriptor.formatFlags = source.formatFlags;
    descriptor.owner = &sound;
    descriptor.sampleCount = int32_t(std::min<uint32_t>(source.sampleCount, INT32_MAX));
    descriptor.samples = source.samples;
    descriptor.dataLength = uint32_t(std::max(source.samplesLength, 0));
    descriptor.seekSamples = source.seekSamples;
    descriptor.dataComplete = 1;
    // The movie's data is stable for the life of the movie; the channel keeps its own copy of
    // the description and stops with the movie.
    CSoundChannel* channel = new CSoundChannel(this, movie);
    channel->copyDescriptor(descriptor);
    channel->setStartingTimeline(&timeline);
    if (transform)
        channel->setTransform(*transform);
    else
        channel->setTransformSource(&transformSourceFor(timeline));
    return channel;
}

void PlayerSound::startEventSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info,
    const glimt::sound::SoundXform* transform)
{
    CSoundChannel* channel = newEventChannel(timeline, sound, transform);
    if (!channel)
        return;
    if (info) {
        channel->setSyncFlags(info->syncFlags & 3);
        if (info->fieldFlags & 1)
            channel->setInPoint(int32_t(std::min<uint32_t>(info->inPoint, INT32_MAX)));
        if (info->fieldFlags & 2)
            channel->setOutPoint(int32_t(std::min<uint32_t>(info->outPoint, INT32_MAX)));
        if (info->fieldFlags & 4)
            channel->setLoops(info->loopCount);
        if (info->fieldFlags & 8) {
            glimt::sound::SoundEnvelopePoint points[CSoundChannel::kMaxEnvelopePoints];
            int count = std::min<int>(info->envelopeCount, CSoundChannel::kMaxEnvelopePoints);
            for (int i = 0; i < count; ++i)
                points[i] = { info->envelope[i].position, info->envelope[i].leftLevel, info->envelope[i].rightLevel };
            channel->setEnvelope(points, count);
        }
    }
    mixer()->startChannel(*channel, int32_t(timeline.movie()->calcVersion()));
    channel->release();
}

void PlayerSound::startLibrarySound(movie::ScriptThread& timeline, movie::SCharacter& sound, int32_t inPoint44, int32_t loops,
    const glimt::sound::SoundXform* transform, std::function<void()> completed)
{
    CSoundChannel* channel = newEventChannel(timeline, sound, transform);
    if (!channel)
        return;
    channel->setOwner(&sound);
    if (!sound.exportName.empty())
        channel->setExportName(sound.exportName.c_str());
    channel->setInPoint(std::max(inPoint44, 0));
    channel->setLoops(loops);
    channel->setLegacySoundNotice(std::move(completed));
    mixer()->startChannel(*channel, int32_t(timeline.movie()->calcVersion()));
    channel->release();
}

// A timeline's streaming sound on its channel. The player's thread reads ahead through the
// timeline's tags and copies each block into a ring of slots; the audio thread, under the sound
// lock, takes the next slot when the channel asks for data. The slot taken last stays untouched
// while the decoder reads it.
class PlayerSound::TimelineStream final : public glimt::sound::SoundChannelSource {
public:
    static constexpr int kSlots = 64;

    // Samples a continuous stream's decoder may still owe for the blocks before: one frame
    // waiting for the next block's bytes, at most the longest MP3 frame at twice the rate.
    static constexpr int32_t kMaxCarried = 2304;

    // A continuous stream hands its blocks to one decoder as a single bitstream (MP3, whose
    // frames borrow bits from the frames before and end where the next frame's header shows).
    TimelineStream(movie::ScriptThread& timeline, CSoundChannel& channel, int32_t latency, bool continuous)
        : timeline(timeline)
        , channel(channel)
        , m_latency(latency)
        , m_continuous(continuous)
    {
    }
    ~TimelineStream() override { channel.release(); }

    // Audio thread, sound lock held.
    bool pull(CSoundChannel& target) override
    {
        if (m_count == 0) {
            // No block follows the last one: the decoder may finish the frame it holds.
            if (m_ended)
                target.descriptor()->dataComplete = 1;
            return !m_ended;
        }
        Block& block = m_blocks[size_t(m_head)];
        m_head = (m_head + 1) % kSlots;
        --m_count;
        m_queued -= block.samples;
        glimt::sound::SoundDescriptor& descriptor = *target.descriptor();
        descriptor.samples = block.bytes.data();
        descriptor.dataLength = uint32_t(block.bytes.size());
        // The encoder's latency is dropped once, before the first block's samples.
        descriptor.seekSamples = block.skip + (m_started ? 0 : m_latency);
        m_started = true;
        // The last frame of a continuous stream's block decodes once the next block's bytes
        // follow it: the samples still owed count on with the new block's.
        int32_t carried = m_continuous ? std::clamp(target.availableSamples, 0, kMaxCarried) : 0;
        target.availableSamples = carried + block.samples;
        if (glimt::sound::SoundDecoder* decoder = target.decoder())
            decoder->start(&descriptor, false, false);
        return true;
    }
    bool mustStop() const override { return m_stop.load(std::memory_order_relaxed); }

    // Player's thread, sound lock held. False when every free slot is taken.
    bool push(const movie::SoundDescriptor& stream, int32_t skip)
    {
        if (m_count >= kSlots - 1)
            return false;
        Block& block = m_blocks[size_t((m_head + m_count) % kSlots)];
        size_t length = size_t(std::max(stream.samplesLength, 0));
        block.bytes.assign(stream.samples, stream.samples + (stream.samples ? length : 0));
        block.samples = std::max(stream.blockSampleCount, 0);
        // A block of a continuous bitstream that holds no frame (the silence before a streamed
        // sound's first frame) gives no samples: counting it would leave the channel expecting
        // samples its decoder never makes.
        if (m_continuous && std::all_of(block.bytes.begin(), block.bytes.end(), [](uint8_t byte) { return byte == 0; }))
            block.samples = 0;
        block.skip = std::max(skip, 0);
        m_queued += block.samples;
        ++m_count;
        return true;
    }
    void markEnded() { m_ended = true; }
    bool ended() const { return m_ended; }
    int32_t queuedSamples() const { return m_queued; }
    int queuedBlocks() const { return m_count; }
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    bool stopped() const { return m_stop.load(std::memory_order_relaxed); }

    movie::ScriptThread& timeline;
    CSoundChannel& channel;

private:
    struct Block {
        std::vector<uint8_t> bytes;
        int32_t samples { 0 };
        int32_t skip { 0 };
    };
    std::array<Block, kSlots> m_blocks;
    int m_head { 0 };
    int m_count { 0 };
    int32_t m_queued { 0 };
    int32_t m_latency;
    bool m_continuous;
    bool m_started { false };
    bool m_ended { false };
    std::atomic<bool> m_stop { false };
};

bool PlayerSound::startStream(movie::ScriptThread& timeline, movie::SoundDescriptor& stream, int32_t startSample)
{
    SoundMix* mix = mixer();
    movie::ScriptPlayer* movie = timeline.movie();
    if (!mix || !movie || !glimt::sound::isSupportedSoundFormat(stream.formatFlags))
        return false;
    if (TimelineStream* old = findStream(timeline))
        stopStream(old->timeline);
    glimt::sound::SoundDescriptor descriptor;
    descriptor.formatFlags = stream.formatFlags;
    descriptor.owner = &timeline;
    descriptor.sampleCount = std::max(stream.samplesPerBlock, 0);
    // A sound loaded as a stream keeps no timeline frames, but its blocks (one MP3 frame each)
    // play as a movie's stream of blocks does. Its timeline shows nothing, so nothing follows it.
    descriptor.samplesPerFrame = std::max(stream.streamingLoad ? stream.samplesPerBlock : stream.samplesPerFrame, 0);
    // The blocks of a movie's MP3 stream form one bitstream, complete once the last has come.
    bool mp3 = glimt::sound::formatCodeOf(stream.formatFlags) == glimt::sound::kFormatMp3;
    bool continuous = mp3 && descriptor.samplesPerFrame != 0;
    descriptor.dataComplete = continuous ? 0 : 1;
    CSoundChannel* channel = new CSoundChannel(this, movie);
    channel->copyDescriptor(descriptor);
    channel->setStartingTimeline(&timeline);
    channel->setTransformSource(&transformSourceFor(timeline));
    channel->setStartPosition(std::max(startSample, 0));
    int32_t latency = mp3 ? std::max<int32_t>(stream.seekSamples, 0) : 0;
    m_streams.push_back(std::make_unique<TimelineStream>(timeline, *channel, latency, continuous));
    TimelineStream& source = *m_streams.back();
    channel->setSource(&source);
    // The first blocks are queued before the channel plays, so that it starts with sound.
    readAhead(source);
    if (!mix->startChannel(*channel, int32_t(movie->calcVersion()))) {
        m_streams.pop_back();
        return false;
    }
    return true;
}

void PlayerSound::stopStream(movie::ScriptThread& timeline)
{
    auto position = std::find_if(m_streams.begin(), m_streams.end(),
        [&timeline](const std::unique_ptr<TimelineStream>& stream) { return &stream->timeline == &timeline; });
    if (position != m_streams.end())
        endStream(position);
}

void PlayerSound::endStream(std::vector<std::unique_ptr<TimelineStream>>::iterator position)
{
    TimelineStream& stream = **position;
    if (SoundMix* mix = stream.channel.mixer()) {
        // Once marked under the lock the mix skips the channel; the purge unlinks it, and only
        // then may its source go.
        {
            std::lock_guard<std::recursive_mutex> guard(mix->lock());
            stream.channel.requestStop();
        }
        mix->purgeStopped();
    }
    m_streams.erase(position);
}

PlayerSound::TimelineStream* PlayerSound::findStream(const movie::ScriptThread& timeline) const
{
    for (const std::unique_ptr<TimelineStream>& stream : m_streams) {
        if (&stream->timeline == &timeline)
            return stream.get();
    }
    return nullptr;
}

void PlayerSound::streamBlock(movie::ScriptThread& timeline, const movie::SoundDescriptor& stream, int32_t skipSamples)
{
    TimelineStream* source = findStream(timeline);
    SoundMix* mix = m_player.globals().existingSoundMix();
    if (!source || !mix)
        return;
    std::lock_guard<std::recursive_mutex> guard(mix->lock());
    source->push(stream, skipSamples);
}

void PlayerSound::readAhead(TimelineStream& stream)
{
    movie::SoundStreamState* state = stream.timeline.soundStream();
    SoundMix* mix = m_player.globals().existingSoundMix();
    if (!state || !mix || stream.stopped())
        return;
    const glimt::sound::SoundDescriptor& descriptor = *stream.channel.descriptor();
    int64_t rate = glimt::sound::sampleRateOf(descriptor.formatFlags);
    int32_t wanted = int32_t(rate * std::clamp(m_streamBufferTime, 250, 4000) / 1000);
    // A pass that reads nothing new (data cut short, a frame without blocks at the end) ends
    // the loop, as does a ring that is half full.
    for (int pass = 0; pass < TimelineStream::kSlots; ++pass) {
        int32_t queued;
        int blocks;
        bool ended;
        {
            std::lock_guard<std::recursive_mutex> guard(mix->lock());
            queued = stream.queuedSamples();
            blocks = stream.queuedBlocks();
            ended = stream.ended();
        }
        if (ended || queued >= wanted || blocks >= TimelineStream::kSlots / 2)
            return;
        int32_t before = state->readPos;
        bool more = stream.timeline.streamReadAhead();
        if (state->ended) {
            std::lock_guard<std::recursive_mutex> guard(mix->lock());
            stream.markEnded();
            return;
        }
        if (!more || state->readPos == before)
            return;
    }
}

void PlayerSound::serviceStreams()
{
    // Reading ahead starts event sounds and defines sounds, never streams: the list holds.
    for (size_t i = 0; i < m_streams.size();) {
        TimelineStream& stream = *m_streams[i];
        readAhead(stream);
        // A stream whose last block has played is finished: its channel leaves the mix, and
        // the timeline keeps its stream state until it stops or loops.
        if (stream.ended() && stream.channel.isDrained() && !stream.stopped())
            stream.stop();
        ++i;
    }
}

std::optional<int32_t> PlayerSound::streamFrame(const movie::ScriptThread& timeline) const
{
    TimelineStream* stream = findStream(timeline);
    if (!stream || stream->stopped() || stream->channel.isStopped() || !stream->channel.decoder()
        || stream->channel.descriptor()->samplesPerFrame == 0)
        return std::nullopt;
    return stream->channel.getFramePosition();
}

std::vector<movie::ScriptThread*> PlayerSound::streamTimelines() const
{
    std::vector<movie::ScriptThread*> timelines;
    for (const std::unique_ptr<TimelineStream>& stream : m_streams)
        timelines.push_back(&stream->timeline);
    return timelines;
}

int32_t PlayerSound::streamBlockSamples44(const movie::ScriptThread& timeline) const
{
    TimelineStream* stream = findStream(timeline);
    if (!stream)
        return 0;
    const glimt::sound::SoundDescriptor& descriptor = *stream->channel.descriptor();
    return descriptor.sampleCount << glimt::sound::rateShiftOf(descriptor.formatFlags);
}

int64_t PlayerSound::streamPlayedSamples(const movie::ScriptThread& timeline) const
{
    TimelineStream* stream = findStream(timeline);
    return stream ? stream->channel.playedSamples() : -1;
}

bool PlayerSound::streamPlayedOut(const movie::ScriptThread& timeline) const
{
    // serviceStreams stops a stream whose ended data has drained from its channel.
    TimelineStream* stream = findStream(timeline);
    return stream && stream->ended() && stream->stopped();
}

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
    if (SoundMix* mix = m_player.globals().existingSoundMix())
        mix->purgeStopped();
    std::lock_guard<std::mutex> guard(m_completionLock);
    std::vector<CSoundChannel*> taken;
    taken.swap(m_completions);
    return taken;
}

} // namespace player
