#pragma once

#include "legacy/runtime/LegacySound.h"

#include <cstdint>
#include <map>
#include <utility>

namespace movie {
class LegacyMoviePlayer;
class ScriptThread;
struct SCharacter;
}

namespace player {

class PlayerSound;

// The player's sound system as the legacy engine's Sound objects see it: the global transform
// and the timelines' sound transforms are the player's own, library sounds are the movies'
// sound characters, and they play on the player's mixer as event sounds of the timeline that
// starts them. Sounds loaded from URLs have no carrier here: the player gives the legacy engine
// no URL loading, so loadSound reports itself not built before it asks.
class PlayerLegacySound final : public legacy::SoundHost {
public:
    PlayerLegacySound(PlayerSound& sound, movie::LegacyMoviePlayer& engine);

    legacy::SoundXform transformOf(legacy::ScriptThread* timeline) const override;
    void setTransform(legacy::ScriptThread* timeline, const legacy::SoundXform& transform) override;
    bool findExportedSound(legacy::ScriptThread* timeline, const std::string& name, legacy::LibrarySound* out) override;
    bool soundCharacter(legacy::ScriptThread* timeline, int32_t id, legacy::LibrarySound* out) override;
    void startSound(legacy::ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops) override;
    uint64_t playedSamples(legacy::ScriptThread* timeline, int32_t id) const override;
    void stopSounds(const std::string& name) override;
    void stopAccessibleSounds() override;
    bool inaccessibleSoundPlaying() const override { return false; }
    legacy::LoadedSound* createLoadedSound(int32_t, bool) override { return nullptr; }
    legacy::LoadedSound* loadedSound(int32_t) override { return nullptr; }
    void unloadSound(int32_t) override { }

private:
    // The player's timeline behind a legacy clip; the root timeline for null.
    movie::ScriptThread* playerTimeline(legacy::ScriptThread* timeline) const;
    movie::SCharacter* soundCharacterOf(legacy::ScriptThread* timeline, int32_t id) const;

    PlayerSound& m_sound;
    movie::LegacyMoviePlayer& m_engine;
    // The position each started sound last reached, kept once its channel has left the mixer.
    mutable std::map<std::pair<const void*, int32_t>, uint64_t> m_lastPositions;
};

} // namespace player
