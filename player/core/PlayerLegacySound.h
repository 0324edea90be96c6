#pragma once

#include "legacy/runtime/LegacySound.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace movie {
class LegacyMoviePlayer;
class ScriptThread;
struct SCharacter;
}

namespace legacy {
class NetStreamMedia;
}

namespace player {

class PlayerSound;

// The player's sound system as the legacy engine's Sound objects see it: the global transform
// and the timelines' sound transforms are the player's own, library sounds are the movies'
// sound characters, and they play on the player's mixer as event sounds of the timeline that
// starts them. A sound loaded from a URL as a whole is carried by a sound character the player
// makes of its MP3 data once the load ends (its first frame gives the rate and channels; MP3s
// at rates a sound character cannot describe do not play); it plays as an event sound of the
// root timeline with its own transform. Library and whole loaded sounds tell their Sound
// object "onSoundComplete" through their channels' completion notices. A sound loaded as a stream is carried by a movie the
// player makes of its MP3 frames as they arrive (movie::ScriptPlayer::appendStreamSound), whose
// timeline starts its stream on the mixer at once and whose read-ahead feeds it while the load
// goes on; the Sound object hears "onSoundComplete" once it has played to its end. A clip's
// attachAudio plays a microphone through a loopback of its own (`MicrophoneLoopBack`, the one the
// script Microphone's setLoopBack uses), or a NetStream's sound (which plays on the mixer
// whether a clip plays it or not) under the clip's sound transform.
class PlayerLegacySound final : public legacy::SoundHost {
public:
    PlayerLegacySound(PlayerSound& sound, movie::LegacyMoviePlayer& engine);
    ~PlayerLegacySound() override;

    legacy::SoundXform transformOf(legacy::ScriptThread* timeline) const override;
    void setTransform(legacy::ScriptThread* timeline, const legacy::SoundXform& transform) override;
    bool findExportedSound(legacy::ScriptThread* timeline, const std::string& name, legacy::LibrarySound* out) override;
    bool soundCharacter(legacy::ScriptThread* timeline, int32_t id, legacy::LibrarySound* out) override;
    void startSound(legacy::ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops, legacy::ScriptObject& sound) override;
    uint64_t playedSamples(legacy::ScriptThread* timeline, int32_t id) const override;
    void stopSounds(const std::string& name) override;
    void stopAccessibleSounds() override;
    bool inaccessibleSoundPlaying() const override { return false; }
    legacy::LoadedSound* createLoadedSound(int32_t loadedId, bool streaming, legacy::ScriptObject& sound) override;
    legacy::LoadedSound* loadedSound(int32_t loadedId) override;
    void unloadSound(int32_t loadedId) override;
    bool attachAudio(legacy::ScriptThread& timeline, const legacy::ClipAudioSource& source) override;
    void forgetTimeline(legacy::ScriptThread& timeline) override;

    // The player's frame: the timelines of sounds loaded as streams step until their streams
    // play, and a stream that played to its end tells its Sound object.
    void stepStreams();
    // The player's idle step: a microphone a clip plays is looped back into the mixer, and the
    // sound of a stream a clip plays takes the clip's transform.
    void serviceAttachedAudio();

    class LoadedEventSound;
    class LoadedStreamSound;
    struct AttachedAudio;

private:
    // The player's timeline behind a legacy clip; the root timeline for null.
    movie::ScriptThread* playerTimeline(legacy::ScriptThread* timeline) const;
    movie::SCharacter* soundCharacterOf(legacy::ScriptThread* timeline, int32_t id) const;
    // What a channel started for the Sound object runs once it has played its last loop: the
    // object hears "onSoundComplete" (for a loaded sound, while that load is still the object's),
    // unless this glue or the object has gone by then.
    std::function<void()> completionNotice(legacy::ScriptObject& sound, int32_t loadedId) const;
    // The attached audio of a timeline (null: none), and the stream's media of an attachment that
    // plays a stream (null once the stream has gone).
    std::vector<std::unique_ptr<AttachedAudio>>::iterator attachedAudioOf(const legacy::ScriptThread& timeline);
    legacy::NetStreamMedia* streamMediaOf(const AttachedAudio& attached) const;
    // The attachment ends: a stream's sound plays as it did before it was attached.
    void endAttachedAudio(std::vector<std::unique_ptr<AttachedAudio>>::iterator position);

    PlayerSound& m_sound;
    movie::LegacyMoviePlayer& m_engine;
    // The position each started sound last reached, kept once its channel has left the mixer.
    mutable std::map<std::pair<const void*, int32_t>, uint64_t> m_lastPositions;
    std::map<int32_t, std::unique_ptr<legacy::LoadedSound>> m_loaded;
    std::map<int32_t, LoadedStreamSound*> m_streams;
    // What clips play through attachAudio, one source per clip.
    std::vector<std::unique_ptr<AttachedAudio>> m_attachedAudio;
    // Lives as long as this glue: a channel that outlives it drops its notice unheard.
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

} // namespace player
