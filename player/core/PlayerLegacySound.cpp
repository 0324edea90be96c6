/*
 * Connects the sound calls of legacy script content to the player's mixer. Loaded data arrives
 * through append and finish and becomes either one sound character played as an event, or a
 * private movie whose timeline drives a stream. Exported and library sounds are instead looked up
 * as characters of a clip's movie and started directly. Loads are keyed by their id, with m_loaded
 * owning the objects and m_streams pointing at those that stream, so both maps have to change
 * together. Streams move and report their end through stepStreams, and attached microphones and
 * net streams follow their clip's transform through serviceAttachedAudio, so both need calling
 * repeatedly while sound plays.
 */
#include "player/core/PlayerLegacySound.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "media/sound/Mp3.h"
#include "media/sound/SoundFormat.h"
#include "media/sound/SoundMix.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"
#include "player/core/PlayerSound.h"
#include "player/library/media/MicrophoneLoopBack.h"
#include "player/script/LegacyCaptureHost.h"

#include <algorithm>
#include <cmath>
#include <strings.h>
#include <vector>

namespace player {

using glimt::sound::CSoundChannel;
using glimt::sound::SoundXform;

namespace {

// The rate code of the sound character a loaded MP3 plays as: its own rate when a code names it,
// else the lowest of 11.025, 22.05 and 44.1 kHz at or above it (44.1 kHz above that), to which the
// MP3 decoder converts the frames' rate (8 kHz plays at 11.025, 48 kHz at 44.1).
int loadedSoundRateCode(int32_t sampleRate)
{
    // An unusable rate gives -1, which makes finish refuse the data. A rate between two steps goes
    // up: 16000 Hz is above 11025 and within 22050, so it gets code 2.
    if (sampleRate <= 0)
        return -1;
    if (sampleRate <= 11025)
        return 1;
    if (sampleRate <= 22050)
        return 2;
    return 3;
}

// Where the MP3 frames of loaded data start: after an ID3 version 2 tag (its size is
// sync-safe, a footer adds ten bytes), at the first frame header this system decodes.
size_t firstMp3Frame(const std::vector<uint8_t>& bytes, glimt::sound::Mp3FrameHeader* header)
{
    size_t at = 0;
    if (bytes.size() >= 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3') {
        // Each size byte carries seven bits. Size bytes 0, 0, 2, 1 give 2 * 128 + 1 = 257, so the
        // search starts at 10 + 257 = 267, or at 277 with a footer.
        uint64_t size = uint64_t(bytes[6] & 0x7F) << 21 | uint64_t(bytes[7] & 0x7F) << 14 | uint64_t(bytes[8] & 0x7F) << 7 | (bytes[9] & 0x7F);
        // A tag that claims more than the data holds is cut to the end, so the search below finds
        // nothing instead of reading past the buffer.
        at = size_t(std::min<uint64_t>(10 + size + ((bytes[5] & 0x10) ? 10 : 0), bytes.size()));
    }
    // The bound keeps four bytes readable at each position tried. A 0xFF that does not begin a
    // valid header is stepped over, so junk before the first frame does no harm.
    for (; at + 4 <= bytes.size(); ++at) {
        if (bytes[at] == 0xFF && glimt::sound::parseMp3FrameHeader(bytes.data() + at, header))
            return at;
    }
    // The size itself stands for "no frame found"; finish tests for it before it uses the header.
    return bytes.size();
}

} // namespace

// A sound loaded as a whole: its bytes, then the sound character made of them, which its
// channels own.
class PlayerLegacySound::LoadedEventSound final : public legacy::LoadedSound {
public:
    LoadedEventSound(PlayerLegacySound& owner, legacy::ScriptObject& sound, int32_t loadedId)
        : m_owner(owner)
        , m_soundObject(sound)
        , m_loadedId(loadedId)
    {
        m_character.type = movie::CharacterType::Sound;
    }
    // The destructor body runs before the members are destroyed, so the character and its bytes
    // still exist while the mixer gives up the channels that use them.
    ~LoadedEventSound() override { stopSounds(std::string()); }

    SoundXform transform() const override { return m_transform; }
    // Applies to the sound's next start.
    void setTransform(const SoundXform& transform) override { m_transform = transform; }
    void clearStopMark() override { }
    void stopSounds(const std::string& name) override
    {
        // The loaded sound has no export name: only a stop of everything reaches it.
        glimt::sound::SoundMix* mix = m_owner.m_sound.existingMixer();
        if (!name.empty() || !mix)
            return;
        // The address of m_character identifies this load, so channels of other sounds are left
        // alone, even those made from the same data.
        mix->stopSoundsWhere(&m_owner.m_sound, [this](const CSoundChannel& channel) { return channel.owner() == &m_character; });
    }
    bool streaming() const override { return false; }
    double frameTimeMs() const override { return 0; }
    int32_t frameCount() const override { return 0; }
    void playStreamFrom(int32_t, uint64_t) override { }
    void startEvent(double offsetSeconds, int32_t loops) override
    {
        // A loaded sound belongs to no clip of its own and is started in the root timeline.
        // Without a root, or before finish has found playable data, a start does nothing.
        movie::ScriptThread* root = m_owner.playerTimeline(nullptr);
        if (!m_playable || !root)
            return;
        // The in point counts in 44.1 kHz samples whatever the sound's own rate: 1.5 seconds
        // become 66150. Negative offsets start at 0 and huge ones stop at the largest int32. NaN
        // passes through clamp unchanged, so it is replaced by 0 before the cast, which would
        // otherwise be undefined.
        double inPoint = std::clamp(offsetSeconds * 44100, 0.0, 2147483647.0);
        // Without this reset, a query made before the new channel is found would answer with the
        // previous run's position.
        m_lastPosition = 0;
        m_owner.m_sound.startLibrarySound(*root, m_character, std::isnan(inPoint) ? 0 : int32_t(inPoint), loops, &m_transform,
            m_owner.completionNotice(m_soundObject, m_loadedId));
    }
    double durationMs() const override { return m_durationMs; }
    // Asks the live channel and remembers its answer, so the last position seen stays available
    // once the channel has stopped or the mixer is gone. That is why a const method writes the
    // mutable m_lastPosition.
    uint64_t playedSamples() const override
    {
        glimt::sound::SoundMix* mix = m_owner.m_sound.existingMixer();
        if (!mix)
            return m_lastPosition;
        mix->anyChannelWhere([this](const CSoundChannel& channel) {
            if (channel.owner() != &m_character || channel.isStopped())
                return false;
            m_lastPosition = uint64_t(std::max(channel.playedSamples(), 0));
            return true;
        });
        return m_lastPosition;
    }
    void byteCounts(uint32_t* received, uint32_t* total, bool* finished) const override
    {
        *received = uint32_t(std::min<size_t>(m_bytes.size(), UINT32_MAX));
        *total = m_finished ? *received : 0;
        *finished = m_finished;
    }
    void append(const uint8_t* bytes, size_t length) override
    {
        // After finish the character points into m_bytes. Growing the vector could move its
        // storage and leave that pointer dangling, so late data is dropped.
        if (!m_finished)
            m_bytes.insert(m_bytes.end(), bytes, bytes + length);
    }
    // Turns the collected bytes into a playable sound character without copying them. False means
    // no decodable frame, too much data or no samples; startEvent then stays without effect.
    bool finish() override
    {
        m_finished = true;
        glimt::sound::Mp3FrameHeader header {};
        size_t start = firstMp3Frame(m_bytes, &header);
        int rateCode = start < m_bytes.size() ? loadedSoundRateCode(header.sampleRate) : -1;
        // The descriptor keeps its length as an int32, so more than 2147483647 bytes after the tag
        // cannot be described.
        if (rateCode < 0 || m_bytes.size() - start > size_t(INT32_MAX))
            return false;
        movie::SoundDescriptor& sound = m_character.typeData.sound;
        uint32_t length = uint32_t(m_bytes.size() - start);
        int32_t playedRate = glimt::sound::sampleRateOfCode(rateCode);
        // The samples are counted at the rate the sound will play at, not the rate of the file, so
        // that the count, the rate code and the duration agree.
        double samples = glimt::sound::countMp3Samples(m_bytes.data() + start, length, playedRate);
        // The format sits in the upper four bits, the rate code in bits 2 and 3, and stereo in bit
        // 0. Code 2 in mono gives 8 + 2 + 0 = 10 in the low four bits. describeLegacySound reads
        // the rate back from the same place.
        sound.formatFlags = uint8_t(glimt::sound::kFormatMp3 << 4 | rateCode << 2 | 1 << 1 | (header.channels == 2 ? 1 : 0));
        sound.sampleCount = uint32_t(std::clamp(samples, 0.0, double(UINT32_MAX)));
        sound.seekSamples = 0;
        sound.samples = m_bytes.data() + start;
        sound.samplesLength = int32_t(length);
        m_character.data = sound.samples;
        m_character.dataLength = sound.samplesLength;
        // Uses the unclamped count: 220500 samples at 22050 Hz give 10000 ms.
        m_durationMs = samples * 1000 / playedRate;
        m_playable = sound.sampleCount > 0;
        return m_playable;
    }

private:
    PlayerLegacySound& m_owner;
    // Held as a plain reference, so the object has to exist whenever startEvent runs. The
    // completion notice made there goes through the object's handle instead.
    legacy::ScriptObject& m_soundObject;
    int32_t m_loadedId;
    movie::SCharacter m_character;
    // Grows only until finish; from then on the character's sample pointers refer to this storage.
    std::vector<uint8_t> m_bytes;
    SoundXform m_transform;
    bool m_finished { false };
    bool m_playable { false };
    double m_durationMs { 0 };
    mutable uint64_t m_lastPosition { 0 };
};

// A sound loaded as a stream: the movie made of its MP3 frames as they arrive, one frame of stream
// blocks per MP3 frame. Its timeline steps from the player's frame until its stream plays, which
// starts the stream on the mixer; from then on the read-ahead feeds the stream, a buffer time
// behind the data (movie/ScriptThreadSound.cpp). The movie shows nothing and runs no script.
class PlayerLegacySound::LoadedStreamSound final : public legacy::LoadedSound {
public:
    // Builds a private movie that borrows the shown player's context but is cut off from display,
    // actions, clip events and debugger. Only the sound output is shared, so the stream mixes with
    // the player's other sounds.
    LoadedStreamSound(PlayerLegacySound& owner, legacy::ScriptObject& sound, int32_t loadedId)
        : m_owner(owner)
        , m_soundObject(sound.getHandle())
        , m_loadedId(loadedId)
    {
        // The context is copied, so the pointers cleared below change nothing for the player on
        // screen. Without a shown context the value-initialised one is used.
        if (movie::PlayerContext* shown = owner.m_engine.bridge().player().context())
            m_context = *shown;
        m_context.displayList = nullptr;
        m_context.actions = nullptr;
        m_context.clipEvents = nullptr;
        m_context.debugger = nullptr;
        m_context.sound = &owner.m_sound;
        m_movie = std::make_unique<movie::ScriptPlayer>(&m_context);
        m_movie->setLoadFlags(movie::ScriptPlayer::streamingSoundLoadFlag);
        movie::LegacyClip* root = owner.m_engine.rootClip();
        m_movie->setMediaLoad(false, 0, root ? uint32_t(root->movieVersion()) : 0, nullptr);
    }
    ~LoadedStreamSound() override { m_movie->stop(); }

    SoundXform transform() const override
    {
        // Until the movie has stream state there is nothing to read, and the default transform is
        // answered.
        const movie::SoundStreamState* state = m_movie->soundStream();
        if (!state)
            return SoundXform {};
        return { state->transform[0], state->transform[1], state->transform[2], state->transform[3], state->transform[4] };
    }
    // The stream plays under its timeline's transform: a change reaches it at once.
    void setTransform(const SoundXform& transform) override
    {
        // The five values are stored in the order in which transform() reads them back by index;
        // the two have to stay in step.
        m_movie->getSoundStream().transform
            = { transform.volume, transform.leftToLeft, transform.rightToLeft, transform.leftToRight, transform.rightToRight };
        m_owner.m_sound.refreshTimelineTransforms();
    }
    void clearStopMark() override { }
    // The movie exports no sounds: only a stop of everything reaches its stream.
    void stopSounds(const std::string& name) override
    {
        if (!name.empty())
            return;
        // Called for its side effect: it saves the stream's position in m_lastPlayed while the
        // stream can still be asked. After the stop, playedSamples answers from that value.
        playedSamples();
        m_playing = false;
        m_movie->stop();
    }
    bool streaming() const override { return true; }
    double frameTimeMs() const override { return m_movie->streamedSoundFrames() > 0 ? m_movie->frameInterval() : 0; }
    int32_t frameCount() const override { return m_movie->streamedSoundFrames(); }
    void playStreamFrom(int32_t frame, uint64_t playedSampleBase) override
    {
        // The timeline is placed on the frame before it is set playing. Setting m_playing then
        // lets step() move it until the stream starts.
        m_movie->seekFrame(frame);
        m_movie->play(false);
        // The mixer counts from the point where this stream starts, so the caller supplies what
        // came before: a base of 44100 and 11025 samples played report 55125.
        m_base = playedSampleBase;
        m_lastPlayed = 0;
        m_playing = true;
    }
    // A stream has no event sound; before its first frame came there is nothing to start.
    void startEvent(double, int32_t) override { }
    double durationMs() const override { return m_movie->streamedSoundDuration(); }
    uint64_t playedSamples() const override
    {
        // A negative answer means there is no current count, and the last known one is kept.
        int64_t played = m_owner.m_sound.streamPlayedSamples(*m_movie);
        if (played >= 0)
            m_lastPlayed = uint64_t(played);
        return m_base + m_lastPlayed;
    }
    void byteCounts(uint32_t* received, uint32_t* total, bool* finished) const override
    {
        *received = uint32_t(std::min<uint64_t>(m_received, UINT32_MAX));
        *total = m_finished ? *received : 0;
        *finished = m_finished;
    }
    void append(const uint8_t* bytes, size_t length) override
    {
        if (m_finished || !length || length > size_t(INT32_MAX))
            return;
        // The last argument marks the first block of data, so m_received may only be raised after
        // this call. Empty blocks are refused above and cannot use up that mark.
        m_movie->dataArrived(bytes, int32_t(length), m_received == 0);
        m_received += length;
    }
    bool finish() override
    {
        m_finished = true;
        m_movie->dataEnded();
        m_movie->streamComplete(true);
        // A load that ended without a single MP3 frame counts as failed.
        return m_movie->streamedSoundFrames() > 0;
    }

    // Steps the timeline until its stream plays; true when the stream has played to its end
    // (once), which stops it.
    bool step()
    {
        if (!m_playing)
            return false;
        const movie::SoundStreamState* state = m_movie->soundStream();
        // The timeline advances only while no channel is active. Once the stream is on the mixer,
        // stepping stops and only its end is watched for.
        if (!state || !state->channelActive) {
            m_movie->advance(1);
            return false;
        }
        if (!m_owner.m_sound.streamPlayedOut(*m_movie))
            return false;
        playedSamples();
        // Clearing this makes the next step return false at once, so the end is reported a single
        // time until playStreamFrom starts the sound again.
        m_playing = false;
        m_movie->stop();
        return true;
    }
    // Null when the script object no longer exists; stepStreams then tells nobody.
    legacy::ScriptObject* soundObject() const { return m_soundObject->resolve(legacy::ScriptObjectHandle::Check::Skip); }
    int32_t loadedId() const { return m_loadedId; }

private:
    PlayerLegacySound& m_owner;
    // A handle and not a reference, because the stream can outlast the script object that asked
    // for it.
    legacy::ScriptObjectHandle* m_soundObject;
    int32_t m_loadedId;
    // m_movie is given the address of this member, so it must stay declared before m_movie:
    // members are destroyed in reverse order, and the movie goes first.
    movie::PlayerContext m_context {};
    std::unique_ptr<movie::ScriptPlayer> m_movie;
    uint64_t m_received { 0 };
    bool m_finished { false };
    // The sound plays from its first frame on, as it arrives.
    bool m_playing { true };
    // Samples played before the current start, added to the stream's own count.
    uint64_t m_base { 0 };
    mutable uint64_t m_lastPlayed { 0 };
};

// One clip's attached audio: a microphone played through a loopback, or a stream (its object's
// handle: the stream is found again through the connections at each use).
struct PlayerLegacySound::AttachedAudio {
    // The key of the entry, compared by address and not owned; a timeline has at most one entry.
    // forgetTimeline removes it and has to run before the clip goes.
    legacy::ScriptThread* timeline { nullptr };
    legacy::ClipAudioSource source;
    std::unique_ptr<MicrophoneLoopBack> loopBack;
    legacy::ScriptObjectHandle* stream { nullptr };
};

PlayerLegacySound::PlayerLegacySound(PlayerSound& sound, movie::LegacyMoviePlayer& engine)
    : m_sound(sound)
    , m_engine(engine)
{
}

// Defaulted here, where AttachedAudio is a complete type, because destroying the list deletes its
// entries.
PlayerLegacySound::~PlayerLegacySound() = default;

std::vector<std::unique_ptr<PlayerLegacySound::AttachedAudio>>::iterator PlayerLegacySound::attachedAudioOf(
    const legacy::ScriptThread& timeline)
{
    return std::find_if(m_attachedAudio.begin(), m_attachedAudio.end(),
        [&timeline](const std::unique_ptr<AttachedAudio>& attached) { return attached->timeline == &timeline; });
}

// Null as soon as one link is gone: no stream attached (a microphone), the script object dead, its
// stream no longer among the connections, or no media yet. Callers must check at each use.
legacy::NetStreamMedia* PlayerLegacySound::streamMediaOf(const AttachedAudio& attached) const
{
    legacy::ScriptObject* object = attached.stream ? attached.stream->resolve(legacy::ScriptObjectHandle::Check::Skip) : nullptr;
    legacy::NetStream* stream = object ? m_engine.netConnections().findStream(*object) : nullptr;
    return stream ? stream->media() : nullptr;
}

void PlayerLegacySound::endAttachedAudio(std::vector<std::unique_ptr<AttachedAudio>>::iterator position)
{
    // A net stream lives on after it is detached, and serviceAttachedAudio no longer reaches it,
    // so it is put back to the default transform instead of keeping the clip's last one.
    if (legacy::NetStreamMedia* media = streamMediaOf(**position))
        media->setSoundTransform({});
    // A loopback's channel ends with it.
    m_attachedAudio.erase(position);
}

// The new attachment is prepared completely before the old one is ended, so a false answer leaves
// the clip with the audio it had. An empty source only detaches and succeeds even when nothing was
// attached.
bool PlayerLegacySound::attachAudio(legacy::ScriptThread& timeline, const legacy::ClipAudioSource& source)
{
    auto current = attachedAudioOf(timeline);
    // Attaching the same source again keeps the running entry, so a microphone's loopback is not
    // rebuilt.
    if (current != m_attachedAudio.end() && (*current)->source == source)
        return true;
    if (source == legacy::ClipAudioSource {}) {
        if (current != m_attachedAudio.end())
            endAttachedAudio(current);
        return true;
    }
    auto attached = std::make_unique<AttachedAudio>();
    attached->timeline = &timeline;
    attached->source = source;
    if (source.microphone) {
        std::shared_ptr<media::MicrophoneInstance> capture = LegacyCaptureHost::captureOf(*source.microphone);
        if (!capture)
            return false;
        attached->loopBack = std::make_unique<MicrophoneLoopBack>(std::move(capture));
    } else {
        attached->stream = source.stream->getHandle();
        if (!attached->stream || !streamMediaOf(*attached))
            return false;
        // The stream's sound leaves the clip that played it.
        auto other = std::find_if(m_attachedAudio.begin(), m_attachedAudio.end(),
            [&source](const std::unique_ptr<AttachedAudio>& entry) { return entry->source.stream == source.stream; });
        if (other != m_attachedAudio.end()) {
            endAttachedAudio(other);
            // Erasing from the vector invalidates iterators at and behind the erased place, so the
            // clip's own entry has to be looked up again.
            current = attachedAudioOf(timeline);
        }
    }
    if (current != m_attachedAudio.end())
        endAttachedAudio(current);
    m_attachedAudio.push_back(std::move(attached));
    return true;
}

void PlayerLegacySound::forgetTimeline(legacy::ScriptThread& timeline)
{
    auto current = attachedAudioOf(timeline);
    if (current != m_attachedAudio.end())
        endAttachedAudio(current);
}

// Passes each clip's current transform on to its attached audio. A clip without a player timeline
// gets the default transform, and a stream that cannot be found is skipped for this round but
// stays attached.
void PlayerLegacySound::serviceAttachedAudio()
{
    for (const std::unique_ptr<AttachedAudio>& attached : m_attachedAudio) {
        movie::ScriptThread* thread = playerTimeline(attached->timeline);
        SoundXform transform = thread ? PlayerSound::timelineTransform(*thread) : SoundXform {};
        if (attached->loopBack)
            attached->loopBack->service(m_sound.player(), transform);
        else if (legacy::NetStreamMedia* media = streamMediaOf(*attached))
            media->setSoundTransform(transform);
    }
}

legacy::LoadedSound* PlayerLegacySound::createLoadedSound(int32_t loadedId, bool streaming, legacy::ScriptObject& sound)
{
    // Loading again under an id in use replaces the earlier sound. This destroys it and stops its
    // channels, and pointers handed out for it become invalid.
    unloadSound(loadedId);
    if (!streaming) {
        auto& slot = m_loaded[loadedId];
        slot = std::make_unique<LoadedEventSound>(*this, sound, loadedId);
        return slot.get();
    }
    auto made = std::make_unique<LoadedStreamSound>(*this, sound, loadedId);
    // A borrowed pointer to the object that m_loaded owns from the next line on.
    m_streams[loadedId] = made.get();
    m_loaded[loadedId] = std::move(made);
    return m_loaded[loadedId].get();
}

void PlayerLegacySound::stepStreams()
{
    // A Sound object that hears of its end may load again or go: each stream is found anew.
    std::vector<int32_t> ids;
    for (const auto& [id, stream] : m_streams)
        ids.push_back(id);
    for (int32_t id : ids) {
        auto found = m_streams.find(id);
        // The id may have vanished through the notice given for an earlier stream, so a miss is
        // normal.
        if (found == m_streams.end() || !found->second->step())
            continue;
        if (legacy::ScriptObject* object = found->second->soundObject())
            legacy::soundPlayedOut(m_engine, *object, id);
    }
}

legacy::LoadedSound* PlayerLegacySound::loadedSound(int32_t loadedId)
{
    auto found = m_loaded.find(loadedId);
    return found == m_loaded.end() ? nullptr : found->second.get();
}

void PlayerLegacySound::unloadSound(int32_t loadedId)
{
    // Its channels stop before the bytes they read go.
    m_streams.erase(loadedId);
    m_loaded.erase(loadedId);
}

// Finds the player's timeline behind a legacy one; null stands for the root clip. The answer is
// null without a root clip, for a timeline that is not a LegacyClip, or when its node has no
// thread.
movie::ScriptThread* PlayerLegacySound::playerTimeline(legacy::ScriptThread* timeline) const
{
    auto* clip = dynamic_cast<movie::LegacyClip*>(timeline ? timeline : m_engine.rootClip());
    return clip ? clip->node().thread() : nullptr;
}

SoundXform PlayerLegacySound::transformOf(legacy::ScriptThread* timeline) const
{
    // Here null means the player's global transform and not the root clip's, unlike in
    // playerTimeline.
    if (!timeline)
        return m_sound.globalTransform();
    movie::ScriptThread* thread = playerTimeline(timeline);
    const movie::SoundStreamState* state = thread ? thread->soundStream() : nullptr;
    if (!state)
        return SoundXform {};
    return { state->transform[0], state->transform[1], state->transform[2], state->transform[3], state->transform[4] };
}

void PlayerLegacySound::setTransform(legacy::ScriptThread* timeline, const SoundXform& transform)
{
    if (!timeline) {
        m_sound.setGlobalTransform(transform);
        return;
    }
    movie::ScriptThread* thread = playerTimeline(timeline);
    // A clip without a player timeline has nowhere to keep a transform, so the change is dropped.
    if (!thread)
        return;
    thread->getSoundStream().transform
        = { transform.volume, transform.leftToLeft, transform.rightToLeft, transform.leftToRight, transform.rightToRight };
    // Sounds already playing in the timeline or inside it take the new transform at once.
    m_sound.refreshTimelineTransforms();
}

namespace {

// Copies what a script sound needs to know about a character. On false, out is left untouched; on
// true, the mp3 bytes may still be empty, because sounds in other formats are described without
// their data.
bool describeLegacySound(const movie::SCharacter* character, legacy::LibrarySound* out)
{
    if (!character || character->type != movie::CharacterType::Sound)
        return false;
    const movie::SoundDescriptor& sound = character->typeData.sound;
    out->id = character->id;
    out->sampleCount = sound.sampleCount;
    // Flags of 46 give 46 >> 2 = 11, and 11 & 3 = rate code 3.
    out->rateCode = (sound.formatFlags >> 2) & 3;
    out->mp3.clear();
    if (glimt::sound::formatCodeOf(sound.formatFlags) == glimt::sound::kFormatMp3 && sound.samples && sound.samplesLength > 0)
        out->mp3.assign(sound.samples, sound.samples + sound.samplesLength);
    return true;
}

} // namespace

bool PlayerLegacySound::findExportedSound(legacy::ScriptThread* timeline, const std::string& name, legacy::LibrarySound* out)
{
    movie::ScriptThread* thread = playerTimeline(timeline);
    return thread && describeLegacySound(thread->findExportedCharacter(name), out);
}

movie::SCharacter* PlayerLegacySound::soundCharacterOf(legacy::ScriptThread* timeline, int32_t id) const
{
    movie::ScriptThread* thread = playerTimeline(timeline);
    // Character ids have 16 bits. Without the range check the cast below would wrap, and 65537
    // would find character 1.
    if (!thread || !thread->movie() || id < 0 || id > 0xFFFF)
        return nullptr;
    movie::SCharacter* character = thread->movie()->findCharacter(uint16_t(id));
    return character && character->type == movie::CharacterType::Sound ? character : nullptr;
}

bool PlayerLegacySound::soundCharacter(legacy::ScriptThread* timeline, int32_t id, legacy::LibrarySound* out)
{
    return describeLegacySound(soundCharacterOf(timeline, id), out);
}

// Builds the call made when a sound ends. It may run after this object or the script object is
// gone, so it holds a weak token and a handle, and checks the token before it touches the engine.
// An id of 0 or more reports the end of a loaded sound, while -1 reports a library sound, so
// loaded ids must not be negative.
std::function<void()> PlayerLegacySound::completionNotice(legacy::ScriptObject& sound, int32_t loadedId) const
{
    std::weak_ptr<bool> alive = m_alive;
    legacy::ScriptObjectHandle* handle = sound.getHandle();
    legacy::CorePlayer* engine = &m_engine;
    return [alive, handle, engine, loadedId] {
        legacy::ScriptObject* object = alive.expired() ? nullptr : handle->resolve(legacy::ScriptObjectHandle::Check::Skip);
        if (!object)
            return;
        if (loadedId >= 0)
            legacy::soundPlayedOut(*engine, *object, loadedId);
        else
            legacy::soundCompleted(*engine, *object);
    };
}

void PlayerLegacySound::startSound(legacy::ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops,
    legacy::ScriptObject& sound)
{
    movie::SCharacter* character = soundCharacterOf(timeline, id);
    movie::ScriptThread* thread = playerTimeline(timeline);
    if (!character || !thread)
        return;
    double inPoint = std::clamp(offsetSeconds * 44100, 0.0, 2147483647.0);
    // Forgets the position of the sound's previous run in this timeline, so that playedSamples
    // starts again from 0.
    m_lastPositions.erase({ thread, id });
    m_sound.startLibrarySound(*thread, *character, std::isnan(inPoint) ? 0 : int32_t(inPoint), loops, nullptr,
        completionNotice(sound, -1));
}

uint64_t PlayerLegacySound::playedSamples(legacy::ScriptThread* timeline, int32_t id) const
{
    movie::SCharacter* character = soundCharacterOf(timeline, id);
    movie::ScriptThread* thread = playerTimeline(timeline);
    glimt::sound::SoundMix* mix = m_sound.existingMixer();
    // A pair not seen before gets an entry of 0, which is the answer for a sound that never
    // played. The reference lets the search below update the remembered position in place.
    uint64_t& last = m_lastPositions[{ thread, id }];
    if (!character || !mix)
        return last;
    // The newest channel of the sound that the timeline started is the one a script asks about.
    mix->anyChannelWhere([&](const CSoundChannel& channel) {
        // The starting timeline is compared too, because several clips can play the same character
        // at once and each is asked for its own position.
        if (channel.owner() != character || channel.startingTimeline() != thread || channel.isStopped())
            return false;
        last = uint64_t(std::max(channel.playedSamples(), 0));
        return true;
    });
    return last;
}

void PlayerLegacySound::stopSounds(const std::string& name)
{
    glimt::sound::SoundMix* mix = m_sound.existingMixer();
    movie::ScriptThread* root = playerTimeline(nullptr);
    if (!mix || !root)
        return;
    const movie::ScriptPlayer* rootMovie = root->movie();
    // Stops only channels created by the root movie whose export name matches without regard to
    // case. Channels without an export name are passed over.
    mix->stopSoundsWhere(&m_sound, [&](const CSoundChannel& channel) {
        return channel.creatorContext() == rootMovie && channel.exportName() && strcasecmp(channel.exportName(), name.c_str()) == 0;
    });
}

void PlayerLegacySound::stopAccessibleSounds()
{
    // Every sound of this player is the running content's: the legacy engine runs over the root
    // movie, as the script SoundMixer.stopAll sees it.
    m_sound.stopAll();
}

} // namespace player
