#pragma once

#include "media/sound/SoundMix.h"
#include "movie/PlayerInterfaces.h"

#include <cstdint>
#include <mutex>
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

    // The process mixer, made on first use; null when the host gives none.
    glimt::sound::SoundMix* mixer();

    // movie::SoundMixerSink
    void startSound(movie::ScriptThread& timeline, movie::SCharacter& sound, const movie::SoundInfo* info) override;
    bool startStream(movie::ScriptThread& timeline, movie::SoundDescriptor& stream, int32_t startSample) override;
    void stopStream(movie::ScriptThread& timeline) override;
    void stopMovieSounds(const movie::ScriptPlayer& movie) override;

    // glimt::sound::SoundPlayer
    bool isSoundPaused() const override;
    glimt::sound::SoundXform globalTransform() const override { return m_globalTransform; }
    void queueCompletion(glimt::sound::CSoundChannel& channel) override;
    int32_t nowMillis() const override;

    void setGlobalTransform(const glimt::sound::SoundXform& transform) { m_globalTransform = transform; }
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

private:
    std::vector<glimt::sound::CSoundChannel*> takeCompletions();

    CorePlayer& m_player;
    glimt::sound::SoundXform m_globalTransform;
    int32_t m_streamBufferTime { 1000 };
    std::mutex m_completionLock;
    std::vector<glimt::sound::CSoundChannel*> m_completions;
};

} // namespace player
