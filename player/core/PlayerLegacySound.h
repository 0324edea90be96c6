#pragma once

#include "legacy/runtime/LegacySound.h"

#include <cstdint>
#include <map>
#include <memory>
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
// starts them. A sound loaded from a URL as a whole is carried by a sound character the player
// makes of its MP3 data once the load ends (its first frame gives the rate and channels; MP3s
// at rates a sound character cannot describe do not play); it plays as an event sound of the
// root timeline with its own transform. Sounds loaded as streams are not carried yet.
class PlayerLegacySound final : public legacy::SoundHost {
public:
    PlayerLegacySound(PlayerSound& sound, movie::LegacyMoviePlayer& engine);
    ~PlayerLegacySound() override;

    legacy::SoundXform transformOf(legacy::ScriptThread* timeline) const override;
    void setTransform(legacy::ScriptThread* timeline, const legacy::SoundXform& transform) override;
    bool findExportedSound(legacy::ScriptThread* timeline, const std::string& name, legacy::LibrarySound* out) override;
    bool soundCharacter(legacy::ScriptThread* timeline, int32_t id, legacy::LibrarySound* out) override;
    void startSound(legacy::ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops) override;
    uint64_t playedSamples(legacy::ScriptThread* timeline, int32_t id) const override;
    void stopSounds(const std::string& name) override;
    void stopAccessibleSounds() override;
    bool inaccessibleSoundPlaying() const override { return false; }
    legacy::LoadedSound* createLoadedSound(int32_t loadedId, bool streaming) override;
    legacy::LoadedSound* loadedSound(int32_t loadedId) override;
    void unloadSound(int32_t loadedId) override;
    bool carriesStreamingLoads() const override { return false; }

    class LoadedEventSound;

private:
    // The player's timeline behind a legacy clip; the root timeline for null.
    movie::ScriptThread* playerTimeline(legacy::ScriptThread* timeline) const;
    movie::SCharacter* soundCharacterOf(legacy::ScriptThread* timeline, int32_t id) const;

    PlayerSound& m_sound;
    movie::LegacyMoviePlayer& m_engine;
    // The position each started sound last reached, kept once its channel has left the mixer.
    mutable std::map<std::pair<const void*, int32_t>, uint64_t> m_lastPositions;
    std::map<int32_t, std::unique_ptr<LoadedEventSound>> m_loaded;
};

} // namespace player
