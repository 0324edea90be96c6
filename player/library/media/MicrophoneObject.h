#pragma once

#include "gc/GC.h"
#include "player/core/DevicePermissions.h"
#include "media/sound/SoundXform.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Array/ArrayNatives.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace media {
class CoreMicrophone;
class MicrophoneInstance;
}
namespace pondrak {
class String;
}

namespace player {

class MicrophoneLoopBack;
class MicrophoneObject;
class PlayerAvmCore;
class SoundTransformObject;

// The class object of Microphone: hands out a new Microphone object at each request, over one
// microphone instance per microphone and way of asking (the default microphone, or one by
// index) in the process's enhanced mode (getEnhancedMicrophone turns it on, getMicrophone
// off; a change leaves the earlier instances unavailable), and steps the instances in the player's idle step: "activity" when sound starts or
// stops, "sampleData" with the samples captured since the last step, and the sound of the
// microphone played back through the speaker.
class MicrophoneClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    ~MicrophoneClass() override;

    // Natives.
    pondrak::ArrayObject* get_names();
    bool get_isSupported();
    pondrak::String* get_permissionStatus();
    MicrophoneObject* getMicrophone(int32_t index);
    MicrophoneObject* getEnhancedMicrophone(int32_t index);

    void serviceMicrophones();
    // Whether a Microphone object is being made by getMicrophone (the constructor refuses
    // scripts).
    static bool isMakingMicrophone();
    void setPermissionErrorClass(pondrak::ClassClosure* errorClass) { m_permissionErrorClass = errorClass; }
    pondrak::ClassClosure* permissionErrorClass() const { return m_permissionErrorClass; }
    // Asks the host; the answer goes to the use's newest object at a later idle step.
    void requestPermission(size_t slot);
    // PermissionError 3800 naming Microphone unless the microphone's permission is granted.
    void checkPermission();
    // Capture stops for every instance (the player goes away).
    void releaseAll();
    // The microphone the player plays back through the speaker: one at a time, as the movie
    // has one; turning it on for another instance replaces it, turning it off ends it whichever
    // instance asks. Its packets are decoded at each idle step into a streaming channel of the
    // mixer, under the instance's sound transform.
    void setLoopBack(const std::shared_ptr<media::MicrophoneInstance>& instance, bool state);
    const media::MicrophoneInstance* loopBackInstance() const;

private:
    struct Use {
        // Null once the instance vanished (made in an earlier enhanced mode).
        std::shared_ptr<media::MicrophoneInstance> instance;
        bool isDefault { false };
        // "Microphone.Unavailable" was told.
        bool unavailableTold { false };
        // The enhanced mode's generation the instance was made in.
        uint64_t generation { 0 };
    };

    PlayerAvmCore& playerCore() const;
    void scan();
    void serviceOne(size_t slot);
    MicrophoneObject* obtain(int32_t index, bool enhanced);
    void tellUnavailable(size_t slot, MicrophoneObject& object);
    void serviceLoopBack();

    std::vector<Use> m_uses;
    // Answers of the host by use, until the next idle step.
    DeferredPermissionAnswers m_permissionAnswers;
    // The newest script object of each use, at the use's index: events go to it.
    grumel::GCMember<pondrak::ArrayObject> m_newest;
    pondrak::ClassClosure* m_permissionErrorClass { nullptr };
    std::unique_ptr<MicrophoneLoopBack> m_loopBack;
};

class MicrophoneObject : public pondrak::PlainObject {
public:
    MicrophoneObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~MicrophoneObject() override;

    void bind(std::shared_ptr<media::MicrophoneInstance> instance, MicrophoneClass* owner, size_t slot);
    media::MicrophoneInstance* instance() const { return m_instance.get(); }
    // The instance for a holder that may outlive this object (a stream publishing its sound).
    std::shared_ptr<media::MicrophoneInstance> sharedInstance() const { return m_instance; }

    // Natives.
    double get_gain();
    void set_gain(double value);
    int32_t get_rate();
    void set_rate(int32_t value);
    pondrak::String* get_codec();
    void set_codec(pondrak::String* codec);
    int32_t get_framesPerPacket();
    void set_framesPerPacket(int32_t value);
    int32_t get_encodeQuality();
    void set_encodeQuality(int32_t value);
    int32_t get_noiseSuppressionLevel();
    void set_noiseSuppressionLevel(int32_t value);
    bool get_enableVAD();
    void set_enableVAD(bool value);
    void setSilenceLevel(double silenceLevel, int32_t timeout);
    double get_silenceLevel();
    int32_t get_silenceTimeout();
    void setUseEchoSuppression(bool useEchoSuppression);
    bool get_useEchoSuppression();
    void setLoopBack(bool state);
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* transform);
    double get_activityLevel();
    bool get_muted();
    int32_t get_index();
    pondrak::String* get_name();
    pondrak::ScriptObject* get_enhancedOptions();
    void set_enhancedOptions(pondrak::ScriptObject* options);
    void requestPermission();

    // The byte array "sampleData" events carry, made on first use and reused.
    pondrak::ScriptObject* sampleBytes();

private:
    media::CoreMicrophone* microphone() const;
    void checkPermission();

    std::shared_ptr<media::MicrophoneInstance> m_instance;
    MicrophoneClass* m_owner { nullptr };
    size_t m_slot { 0 };
    grumel::GCMember<pondrak::ScriptObject> m_sampleBytes;
};

} // namespace player
