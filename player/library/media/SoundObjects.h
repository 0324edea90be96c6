#pragma once

#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "media/sound/SoundMix.h"
#include "player/security/SecurityForward.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak {
class ByteArrayObject;
class String;
}

namespace movie {
class ScriptPlayer;
class ScriptThread;
}

namespace glimt::sound {
class SampleDataSource;
}

namespace player {

class PlayerAvmCore;
class SoundChannelObject;
class SoundURLStream;
class SoundTransformObject;

class SoundClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of Sound: its data (a library symbol's, a URL's, a byte array's or raw
// samples) behind the descriptor that its channels read. Every change of the buffer and the
// descriptor is made under the sound lock, so that a playing channel never reads a released
// buffer.
class SoundObject : public pondrak::PlainObject {
public:
    SoundObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~SoundObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::sound::SoundDescriptor& descriptor() { return m_descriptor; }
    const void* creatorContext() const { return m_creatorContext; }
    const void* contentContext() const { return m_contentContext; }
    // Appends compressed bytes to the load buffer (the format found at the first MP3 frame,
    // after a leading ID3v2 tag) and sends "id3" while a whole tag waits for its first frame;
    // false, with nothing appended, when the buffer cannot grow.
    bool appendData(const uint8_t* bytes, uint32_t length);
    // Samples of the MP3 frames walked so far, at 44.1 kHz.
    int32_t countMP3Samples();

    // What the URL load tells the Sound (SoundURLStream).
    // All data came: the count of samples is known, "id3" for a trailing tag, "complete".
    void finishLoad();
    // The load ended early: what came is all there will be, so that channels play it out.
    void endLoadEarly();
    void addBytesLoaded(int64_t count);
    void setBytesTotal(int64_t total);
    // The URL that answered (after redirects): the Sound's url, the context of its data and
    // whether it left the requested origin.
    void setFinalURL(const std::string& finalURL);
    // The stream lets go of the Sound (a refusal, a header refusal of the stream).
    void unlinkStream(const SoundURLStream* stream);
    const std::string& requestedURL() const { return m_requestedURL; }
    // A generated sound: its samples come from its "sampleData" listeners, written into the
    // byte array that every event hands them.
    bool isGenerated() const { return (m_descriptor.formatFlags & 0xFFF0) == 0x100; }
    pondrak::ByteArrayObject* generatedBytes() const { return m_generatedBytes; }

    // Natives.
    void _load(pondrak::ScriptObject* request, bool checkPolicyFile, double bufferTime);
    void loadCompressedDataFromByteArray(pondrak::Atom bytes, uint32_t bytesLength);
    void loadPCMFromByteArray(pondrak::Atom bytes, uint32_t samples, pondrak::String* format, bool stereo,
        double sampleRate);
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* transform);
    double get_length();
    bool get_isBuffering();
    uint32_t get_bytesLoaded();
    uint32_t get_bytesTotal();
    pondrak::ScriptObject* get_id3();
    void close();
    pondrak::String* get_url();
    bool get_isURLInaccessible();
    double extract(pondrak::Atom target, double length, double startPosition);

private:
    std::recursive_mutex* soundLock();
    void dispatchSoundEvent(const char* type);
    // The buffering byte: cleared once bufferTime of sound is in; while clear, the threshold
    // follows the length.
    void updateBuffering();
    bool findFormat();
    void loadURL(pondrak::ScriptObject* request, bool checkPolicyFile);
    bool endsInID3v1Tag() const;
    bool hasStream() const;
    SecurityContext* callerContext();
    void replaceData(std::unique_ptr<uint8_t[]> buffer, uint32_t length, uint32_t flags, int32_t sampleCount);

    glimt::sound::SoundDescriptor m_descriptor;
    std::unique_ptr<uint8_t[]> m_buffer;
    uint32_t m_length { 0 };
    uint32_t m_capacity { 0 };
    int32_t m_frameScanOffset { 0 };
    int32_t m_countedSamples { 0 };
    int32_t m_mp3Rate { 0 };
    int32_t m_dataOffset { 0 };
    bool m_fromSymbol { false };
    uint32_t m_bytesLoaded { 0 };
    uint32_t m_bytesTotal { 0 };
    const void* m_creatorContext { nullptr };
    const void* m_contentContext { nullptr };
    int64_t m_extractPosition { 0 };
    std::unique_ptr<glimt::sound::SoundDecoder> m_extractDecoder;
    grumel::GCMember<pondrak::ByteArrayObject> m_generatedBytes;

    // A URL load: its stream (kept after the end, until close), the URL asked for and the one
    // that answered, the context of the data, and the buffering state.
    std::shared_ptr<SoundURLStream> m_stream;
    std::string m_requestedURL;
    std::string m_url;
    bool m_hasURL { false };
    bool m_loading { false };
    bool m_redirected { false };
    SecurityContext* m_contentSecurity { nullptr };
    int32_t m_bytesUntilCheck { 2304 };
    double m_bufferTime { 1000 };
    double m_bufferThreshold { 1000 };
};

class SoundChannelClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SoundChannel: one playing Sound. While its channel plays, the object keeps
// itself alive (a rooted, counted reference) so that the completion finds it; the Sound stays
// alive through the object's counted member.
class SoundChannelObject : public pondrak::PlainObject, public glimt::sound::SoundChannelScript {
public:
    SoundChannelObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~SoundChannelObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }
    bool startChannel(SoundObject& sound, bool deferred, int32_t loops, const void* dataContext, double startTime);
    void setTransform(const glimt::sound::SoundXform& transform);

    // glimt::sound::SoundChannelScript
    void soundCompleted() override;
    // A generated sound's ring is kept filled by "sampleData" events on the Sound.
    void pumpSampleData() override;
    bool generatedSourceEnded() const override;
    std::unique_ptr<glimt::sound::SoundDecoder> createGeneratedSource() override;

    // Natives.
    double get_position();
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* transform);
    void stop();
    double get_leftPeak();
    double get_rightPeak();

private:
    void detachChannel(bool locked);
    void pumpGenerated(PlayerAvmCore& core);

    glimt::sound::SoundXform m_transform;
    double m_position { 0 };
    grumel::GCMember<SoundObject> m_sound;
    glimt::sound::CSoundChannel* m_channel { nullptr };
    // The decoder of a generated sound's channel, owned by the channel (valid while the
    // channel is held).
    glimt::sound::SampleDataSource* m_generated { nullptr };
    std::unique_ptr<grumel::GCRootedMember<SoundChannelObject>> m_playing;
};

class SoundTransformClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of SoundTransform: five numbers stored as they are given.
class SoundTransformObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    pondrak::AvmCore* scriptCore() const { return core(); }

    // A new SoundTransform holding the mixer's transform; null when the class is missing.
    static SoundTransformObject* make(PlayerAvmCore& core, const glimt::sound::SoundXform& transform);
    // Each value x 100, truncated toward zero, in the mixer's order.
    glimt::sound::SoundXform toSoundXform() const;
    void setFromSoundXform(const glimt::sound::SoundXform& transform);

    double get_volume();
    void set_volume(double value);
    double get_leftToLeft();
    void set_leftToLeft(double value);
    double get_leftToRight();
    void set_leftToRight(double value);
    double get_rightToRight();
    void set_rightToRight(double value);
    double get_rightToLeft();
    void set_rightToLeft(double value);

private:
    double m_volume { 1 };
    double m_leftToLeft { 1 };
    double m_leftToRight { 0 };
    double m_rightToRight { 1 };
    double m_rightToLeft { 0 };
};

// The static natives of SoundMixer.
class SoundMixerClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    pondrak::AvmCore* scriptCore() const { return core(); }

    void stopAll();
    void computeSpectrum(pondrak::Atom outputArray, bool fftMode, int32_t stretchFactor);
    int32_t get_bufferTime();
    void set_bufferTime(int32_t bufferTime);
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* transform);
    bool areSoundsInaccessible();
    pondrak::String* get_audioPlaybackMode();
    void set_audioPlaybackMode(pondrak::String* mode);
    bool get_useSpeakerphoneForVoice();
    void set_useSpeakerphoneForVoice(bool on);
};

// The spectrum or waveform of the mixer's last buffer as scripts read it: 256 values for the
// left channel, then 256 for the right (FFT mode: max(0, ln |Re X[k]|) / 4 of a 2048-point
// transform of the 512 captured samples).
void soundSpectrum(const int16_t* left, const int16_t* right, bool fftMode, int32_t stretchFactor, float* out512);

// SimpleButton.soundTransform: a new SoundTransform holding the transform every button's sounds
// play under; the setter replaces it (TypeError 2007 for null, 1034 for another type).
pondrak::Atom buttonSoundTransform(pondrak::MethodEnv* env);
void setButtonSoundTransform(pondrak::Atom value, pondrak::MethodEnv* env);

// Sprite.soundTransform: a new SoundTransform holding the transform of the sprite's timeline
// (the identity when it has none); the setter stores it there (TypeError 2007 for null, nothing
// more without a timeline), and sounds playing inside the sprite take it.
pondrak::Atom timelineSoundTransform(movie::ScriptThread* timeline, pondrak::MethodEnv* env);
void setTimelineSoundTransform(movie::ScriptThread* timeline, pondrak::Atom value, pondrak::MethodEnv* env);

} // namespace player
