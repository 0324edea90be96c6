#pragma once

// The legacy Sound class's side of the player's sound system: the transforms the Sound objects
// read and write, the library sounds they attach and start, the sounds they load from URLs, and
// the ID3 tags those carry. The player implements SoundHost (the mixer, the timelines' sound
// streams and the movies' libraries are its own); a player without one reports the Sound class as
// not built.

#include "media/sound/SoundXform.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

class CorePlayer;
class MicrophoneDevice;
class ScriptObject;
class ScriptThread;

// Sound transforms are the mixer's: the volume and the four channel mixes in percent (ll is
// leftToLeft, lr rightToLeft, rl leftToRight, rr rightToRight).
using glimt::sound::SoundXform;

// A sound character of a movie's library as the Sound class reads it.
struct LibrarySound {
    int32_t id { -1 };
    uint32_t sampleCount { 0 };
    // 0 to 3 for 5.5, 11, 22 and 44 kHz.
    int rateCode { 3 };
    // The character's MP3 data, where ID3 tags are looked for (empty for other formats).
    std::vector<uint8_t> mp3;
};

// A sound loaded from a URL: the movie the player made to carry it.
class LoadedSound {
public:
    virtual ~LoadedSound() = default;
    virtual SoundXform transform() const = 0;
    virtual void setTransform(const SoundXform& transform) = 0;
    // The movie's mark that its sounds were stopped.
    virtual void clearStopMark() = 0;
    // Stops the movie's sounds exported under the name (compared ignoring case), or, for an empty
    // name, its sound stream and all its sounds.
    virtual void stopSounds(const std::string& name) = 0;
    virtual bool streaming() const = 0;
    // A streaming sound's frame time in milliseconds (0 while unknown) and frame count.
    virtual double frameTimeMs() const = 0;
    virtual int32_t frameCount() const = 0;
    // Plays the stream from the frame, its played samples counting from the base.
    virtual void playStreamFrom(int32_t frame, uint64_t playedSampleBase) = 0;
    // Starts the whole sound as an event sound; the Sound object that loaded it hears
    // "onSoundComplete" once it has played its last loop (soundPlayedOut).
    virtual void startEvent(double offsetSeconds, int32_t loops) = 0;
    // Milliseconds, 0 while unknown; samples at 44.1 kHz played so far.
    virtual double durationMs() const = 0;
    virtual uint64_t playedSamples() const = 0;
    // The bytes received and the total (0 while unknown), and whether the load has finished.
    virtual void byteCounts(uint32_t* received, uint32_t* total, bool* finished) const = 0;
    // The loaded data as it arrives, then the end of the load: whether the sound can play.
    virtual void append(const uint8_t* bytes, size_t length) = 0;
    virtual bool finish() = 0;
};

// What a clip's attachAudio plays: a microphone's capture, the sound of the stream of a NetStream
// object, or nothing.
struct ClipAudioSource {
    MicrophoneDevice* microphone { nullptr };
    ScriptObject* stream { nullptr };

    bool operator==(const ClipAudioSource&) const = default;
};

class SoundHost {
public:
    virtual ~SoundHost() = default;
    // The transform of a timeline's sounds, or the player's global transform for null.
    virtual SoundXform transformOf(ScriptThread* timeline) const = 0;
    virtual void setTransform(ScriptThread* timeline, const SoundXform& transform) = 0;
    // The library sound exported under the name in the movie of the timeline (the root movie for
    // null) or the movies it imports from; and a sound character of that movie by id.
    virtual bool findExportedSound(ScriptThread* timeline, const std::string& name, LibrarySound* out) = 0;
    virtual bool soundCharacter(ScriptThread* timeline, int32_t id, LibrarySound* out) = 0;
    // Starts a library sound as an event sound of the timeline's movie for the Sound object, which
    // hears "onSoundComplete" once the sound has played its last loop (soundCompleted); the
    // samples at 44.1 kHz it has played.
    virtual void startSound(ScriptThread* timeline, int32_t id, double offsetSeconds, int32_t loops, ScriptObject& sound) = 0;
    virtual uint64_t playedSamples(ScriptThread* timeline, int32_t id) const = 0;
    // Stops the root movie's sounds exported under the name (ignoring case); every playing sound of
    // this player the running content may access.
    virtual void stopSounds(const std::string& name) = 0;
    virtual void stopAccessibleSounds() = 0;
    // Whether a playing sound belongs to a security context the running content may not access.
    virtual bool inaccessibleSoundPlaying() const = 0;
    // The movie that carries a loaded sound: made when the Sound object's load starts, found by
    // its id while it lives, and unloaded (its sounds stopped) when the Sound object moves on or
    // goes. A sound loaded as a stream plays while it loads; a whole one plays once started. The
    // Sound object hears "onSoundComplete" when either has played to its end (soundPlayedOut).
    virtual LoadedSound* createLoadedSound(int32_t loadedId, bool streaming, ScriptObject& sound) = 0;
    // Whether sounds loaded as streams can be carried; without it a streaming load raises 1001.
    virtual bool carriesStreamingLoads() const { return true; }
    virtual LoadedSound* loadedSound(int32_t loadedId) = 0;
    virtual void unloadSound(int32_t loadedId) = 0;
    // attachAudio: the timeline plays the source under its sound transform (and those of the
    // timelines around it) until another source, or none, takes its place, or the timeline goes
    // (forgetTimeline). A stream's sound plays in one timeline at a time: attached to another, it
    // leaves the first. The source the timeline plays already changes nothing. False when this
    // player cannot play the source (nothing changes then).
    virtual bool attachAudio(ScriptThread& timeline, const ClipAudioSource& source)
    {
        (void)timeline;
        return source == ClipAudioSource {};
    }
    virtual void forgetTimeline(ScriptThread& timeline) { (void)timeline; }
};

// The bytes of an MP3's ID3v1 trailer, which begins with "TAG".
constexpr size_t kId3TrailerSize = 128;

// The native data of a Sound object (kind kKindSound).
struct SoundNativeData {
    CorePlayer* player { nullptr };
    // The target path the constructor was given (empty: the global sound).
    std::string target;
    bool hasTarget { false };
    // The attached library sound's id (-1 none; 1 once a sound is loaded) and the loaded sound's.
    int32_t soundId { -1 };
    int32_t loadedId { -1 };
    // The loaded sound's ID3v1 trailer (128 bytes once found) and its ID3v2 tag as it arrives: the
    // tag's full size once its header was read, and whether a finished tag was handed out.
    std::vector<uint8_t> id3v1;
    std::vector<uint8_t> id3v2;
    size_t id3v2Size { 0 };
    bool id3v2Complete { false };
    bool checkPolicyFile { false };

    void resetId3();
};

// The Sound object's data, or null for any other object.
SoundNativeData* soundDataOf(ScriptObject* object);

// How a chunk of a loaded sound's data stands in the load: the first, a later one, the whole
// data at once, or the data's end (the last 128 bytes, already delivered, for the trailer).
enum class SoundChunk { First = 2, Whole = 3, Last = 4, Middle = 5 };

// Collects the ID3 tags of a loaded sound as its data arrives: a version 3 or 4 tag at its start
// (however many chunks it spans) and a "TAG" trailer at its end. When this call completes a tag,
// or finds the trailer, the sound hears "onID3" (with true).
void accumulateId3(CorePlayer& player, ScriptObject& sound, const uint8_t* bytes, size_t length, SoundChunk chunk);

// What the request queue hands a sound load: its data as it arrives, then its end. The sound's
// "onLoad" hears whether the load brought a sound that plays (false for a refused or failed load).
void soundLoadData(CorePlayer& player, ScriptObject& sound, int32_t loadedId, const uint8_t* bytes, size_t length, bool first);
void soundLoadEnded(CorePlayer& player, ScriptObject& sound, int32_t loadedId, bool succeeded, const std::string& data);
// The loaded sound played to its end: the Sound object hears "onSoundComplete", unless a later load
// of the object has taken over.
void soundPlayedOut(CorePlayer& player, ScriptObject& sound, int32_t loadedId);
// A library sound the Sound object started played its last loop: the object hears
// "onSoundComplete".
void soundCompleted(CorePlayer& player, ScriptObject& sound);

} // namespace legacy
