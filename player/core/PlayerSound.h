#pragma once

#include "media/sound/SoundMix.h"
#include "movie/PlayerInterfaces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace movie {
class ScriptPlayer;
}

namespace player {

class CorePlayer;

// A player's side of the process sound mixer: the movies' sound tags start event sounds through
// it, the mixer asks it for decoders, pause, mute and the global transform, and finished
// channels wait in its completion list for the frame phase.
class PlayerSound final : public glimt::sound::SoundPlayer, public movie::SoundMixerSink {
public:
    explicit PlayerSound(CorePlayer& player);
    ~PlayerSound() override;
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    CorePlayer& player() const { return m_player; }

    // The process mixer, made on first use; null when the host gives none.
    glimt::sound::SoundMix* mixer();
    // The process mixer when one was made, else null.
    glimt::sound::SoundMix* existingMixer() const;

    // movie::SoundMixerSink
    void startSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info) override;
    // Button sounds play under the buttons' transform (SimpleButton.soundTransform).
    void startButtonSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info) override;
    // A library sound a legacy script starts: from the 44.1 kHz sample inPoint44, played loops
    // times, its channel owned by the character and carrying its export name, so that it can be
    // found and stopped by either. A transform given is the channel's own (a loaded sound's);
    // without one the channel follows the timeline's. A completion notice given runs in the frame
    // phase once the sound has played its last loop.
    void startLibrarySound(movie::ScriptThread& timeline, movie::SCharacter& sound, int32_t inPoint44, int32_t loops,
        const glimt::sound::SoundXform* transform = nullptr, std::function<void()> completed = {});
    bool startStream(movie::ScriptThread& timeline, movie::SoundDescriptor& stream, int32_t startSample) override;
    void stopStream(movie::ScriptThread& timeline) override;
    void stopMovieSounds(const movie::ScriptPlayer& movie) override;
    void streamBlock(movie::ScriptThread& timeline, const movie::SoundDescriptor& stream, int32_t skipSamples) override;
    int32_t streamBufferMillis() const override { return m_streamBufferTime; }
    int64_t clockMillis() const override { return nowMillis(); }
    void forgetTimeline(movie::ScriptThread& timeline) override;

    // glimt::sound::SoundPlayer
    bool isSoundPaused() const override;
    glimt::sound::SoundXform globalTransform() const override { return m_globalTransform; }
    void queueCompletion(glimt::sound::CSoundChannel& channel) override;
    int32_t nowMillis() const override;

    void setGlobalTransform(const glimt::sound::SoundXform& transform) { m_globalTransform = transform; }
    // The transform shared by every button's sounds.
    const glimt::sound::SoundXform& buttonTransform() const { return m_buttonTransform; }
    void setButtonTransform(const glimt::sound::SoundXform& transform) { m_buttonTransform = transform; }
    // Milliseconds of sound that streams buffer (SoundMixer.bufferTime).
    int32_t streamBufferTime() const { return m_streamBufferTime; }
    void setStreamBufferTime(int32_t millis) { m_streamBufferTime = millis; }

    // The frame phase: finished channels leave the mixer; each is handed to completed (a
    // script channel's "soundComplete") and released.
    template<typename Completed> void runCompletions(Completed completed)
    {
        for (glimt::sound::CSoundChannel* channel : takeCompletions()) {
            completed(*channel);
            channel->release();
        }
    }
    // Every channel of this player stops.
    void stopAll();

    // The streaming sounds of timelines read ahead here, on the player's thread: the audio
    // thread only takes the blocks queued for it. Each stream is kept about the buffer time
    // ahead of what has played; a stream whose last block has played is finished.
    void serviceStreams();
    // The 0-based frame a timeline's streaming sound has reached, when the timeline has a
    // stream that plays (its decoder made, neither stopped nor finished, with samples per frame).
    std::optional<int32_t> streamFrame(const movie::ScriptThread& timeline) const;
    // The transform the sounds a timeline starts play under (before the global one): the
    // product of the sound transforms of its display object and of each sprite or root
    // timeline enclosing it, up to the display list's root.
    static glimt::sound::SoundXform timelineTransform(const movie::ScriptThread& timeline);
    // Channels read their timeline's transform from a copy that the player's thread refreshes
    // once a frame (and when a script sets one), so that the audio thread never walks the
    // display list.
    void refreshTimelineTransforms();
    // The timelines whose streams play, in the order they started.
    std::vector<movie::ScriptThread*> streamTimelines() const;
    // Whether any timeline has a stream: without one, no timeline waits for its sound.
    bool hasStreams() const { return !m_streams.empty(); }
    // 44.1 kHz samples in one block of the timeline's stream (0 without a playing stream).
    int32_t streamBlockSamples44(const movie::ScriptThread& timeline) const;
    // The 44.1 kHz samples the timeline's stream has played (-1 without a stream), and whether
    // it has played to its end (its last block read and played out).
    int64_t streamPlayedSamples(const movie::ScriptThread& timeline) const;
    bool streamPlayedOut(const movie::ScriptThread& timeline) const;

private:
    class TimelineStream;
    class TimelineTransform;
    TimelineTransform& transformSourceFor(movie::ScriptThread& timeline);
    std::vector<glimt::sound::CSoundChannel*> takeCompletions();
    TimelineStream* findStream(const movie::ScriptThread& timeline) const;
    glimt::sound::CSoundChannel* newEventChannel(movie::ScriptThread& timeline, movie::SCharacter& sound,
        const glimt::sound::SoundXform* transform);
    void startEventSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info,
        const glimt::sound::SoundXform* transform);
    void readAhead(TimelineStream& stream);
    void endStream(std::vector<std::unique_ptr<TimelineStream>>::iterator position);

    CorePlayer& m_player;
    glimt::sound::SoundXform m_globalTransform;
    glimt::sound::SoundXform m_buttonTransform;
    int32_t m_streamBufferTime { 1000 };
    std::mutex m_completionLock;
    std::vector<glimt::sound::CSoundChannel*> m_completions;
    std::vector<std::unique_ptr<TimelineStream>> m_streams;
    std::vector<std::unique_ptr<TimelineTransform>> m_timelineTransforms;
};

} // namespace player
