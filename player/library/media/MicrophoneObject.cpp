#include "player/library/media/MicrophoneObject.h"

#include "api/display/EventSystem.h"
#include "media/capture/CoreMicrophone.h"
#include "media/capture/EnhancedMicrophone.h"
#include "media/capture/MicrophoneDevices.h"
#include "media/sound/SoundMix.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerSound.h"
#include "player/globals/CTGlobals.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/library/media/MicrophoneLoopBack.h"
#include "player/library/media/SoundObjects.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/LoadEvents.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <algorithm>
#include <string>

namespace player {

namespace {

// Set while getMicrophone constructs an object, on the core's thread.
thread_local bool t_makingMicrophone = false;

// The default microphone: the first one.
constexpr int32_t kDefaultMicrophoneIndex = 0;
// Older content hears nothing of a microphone gone.
constexpr int32_t kUnavailableStatusVersion = 12;
// The enhanced microphone came with the API level after this one.
constexpr int32_t kLastLevelWithoutEnhancedMicrophone = 20;

std::string microphoneStatus()
{
    return DeferredPermissionAnswers::status(DevicePermissions::Microphone);
}

pondrak::String* utf8String(pondrak::AvmCore* core, const std::string& text)
{
    return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

} // namespace

// --- The class

pondrak::ClassClosure* MicrophoneClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<MicrophoneClass, MicrophoneObject>(cvtable);
}

MicrophoneClass::~MicrophoneClass()
{
    releaseAll();
}

void MicrophoneClass::releaseAll()
{
    // The loopback's channel leaves the mixer while the mixer still runs.
    m_loopBack.reset();
    for (Use& use : m_uses) {
        if (use.instance) {
            use.instance->setWantsSampleData(false);
            use.instance->removeAllConsumers();
        }
    }
}

void MicrophoneClass::setLoopBack(const std::shared_ptr<media::MicrophoneInstance>& instance, bool state)
{
    if (!state) {
        m_loopBack.reset();
        return;
    }
    if (m_loopBack && &m_loopBack->instance() == instance.get())
        return;
    m_loopBack.reset();
    m_loopBack = std::make_unique<MicrophoneLoopBack>(instance);
}

const media::MicrophoneInstance* MicrophoneClass::loopBackInstance() const
{
    return m_loopBack ? &m_loopBack->instance() : nullptr;
}

// The loopback plays under the instance's sound transform.
void MicrophoneClass::serviceLoopBack()
{
    if (m_loopBack)
        m_loopBack->service(playerCore().corePlayer(), m_loopBack->instance().transform());
}

PlayerAvmCore& MicrophoneClass::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

void MicrophoneClass::scan()
{
    media::MicrophoneDevices::instance().scan(playerCore().corePlayer().globals().configuration().syntheticMicrophone);
}

bool MicrophoneClass::get_isSupported()
{
    return true;
}

bool MicrophoneClass::isMakingMicrophone()
{
    return t_makingMicrophone;
}

pondrak::String* MicrophoneClass::get_permissionStatus()
{
    return playerCore().internStringLatin1(microphoneStatus().c_str());
}

void MicrophoneClass::checkPermission()
{
    if (microphoneStatus() != "granted")
        throwPermissionError(playerCore(), m_permissionErrorClass, "Microphone");
}

pondrak::ArrayObject* MicrophoneClass::get_names()
{
    PlayerAvmCore& core = playerCore();
    scan();
    auto* arrays = static_cast<pondrak::ArrayClass*>(mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Array));
    pondrak::ArrayObject* names = arrays->newArray(0);
    uint32_t index = 0;
    for (const std::string& name : media::MicrophoneDevices::instance().names())
        names->setUintProperty(index++, utf8String(&core, name)->toAtom());
    return names;
}

MicrophoneObject* MicrophoneClass::getMicrophone(int32_t index)
{
    return obtain(index, false);
}

// Applications of API level 20 and below have no enhanced microphone.
MicrophoneObject* MicrophoneClass::getEnhancedMicrophone(int32_t index)
{
    if (playerCore().corePlayer().apiLevel() <= kLastLevelWithoutEnhancedMicrophone)
        return nullptr;
    return obtain(index, true);
}

// A new object each time, over the one instance of the microphone asked for the same way (by
// default, or by its index) in the current enhanced mode; the newest object is the one that
// hears the events. Asking in the other mode switches the process's mode: every instance made
// before becomes unavailable.
MicrophoneObject* MicrophoneClass::obtain(int32_t index, bool enhanced)
{
    PlayerAvmCore& core = playerCore();
    media::EnhancedMicrophoneManager& mode = media::EnhancedMicrophoneManager::instance();
    mode.setEnhanced(enhanced);
    uint64_t generation = mode.generation();
    scan();
    bool isDefault = index == -1;
    std::shared_ptr<media::CoreMicrophone> microphone = media::MicrophoneDevices::instance().find(isDefault ? kDefaultMicrophoneIndex : index);
    if (!microphone)
        return nullptr;
    if (!m_newest)
        m_newest = static_cast<pondrak::ArrayClass*>(mediaToplevel(&core)->builtinClass(pondrak::BuiltinClassId::Array))
                       ->newArray(0);
    size_t slot = 0;
    while (slot < m_uses.size()
        && !(m_uses[slot].instance && m_uses[slot].generation == generation
            && &m_uses[slot].instance->core() == microphone.get() && m_uses[slot].isDefault == isDefault))
        ++slot;
    if (slot == m_uses.size())
        m_uses.push_back({ std::make_shared<media::MicrophoneInstance>(microphone), isDefault, false, generation });
    pondrak::Atom argv[1] = { toAtom() };
    t_makingMicrophone = true;
    pondrak::Atom made = construct(0, argv);
    t_makingMicrophone = false;
    auto* object = static_cast<MicrophoneObject*>(api::display::objectOfAtom(made));
    object->bind(m_uses[slot].instance, this, slot);
    m_newest->setUintProperty(uint32_t(slot), made);
    return object;
}

void MicrophoneClass::requestPermission(size_t slot)
{
    m_permissionAnswers.request(DevicePermissions::Microphone, slot);
}

void MicrophoneClass::serviceMicrophones()
{
    if (!m_newest)
        return;
    for (const std::pair<size_t, std::string>& answer : m_permissionAnswers.take()) {
        const std::string& status = answer.second;
        auto* object = dynamic_cast<MicrophoneObject*>(api::display::objectOfAtom(m_newest->getUintProperty(uint32_t(answer.first))));
        if (!object)
            continue;
        PlayerAvmCore& core = playerCore();
        dispatchNewLoadEvent(core, object, api::display::ApiClass::PermissionEvent, "permissionStatus", [&](pondrak::Atom* arguments) {
            arguments[0] = core.internStringLatin1(status.c_str())->toAtom();
            return 1;
        });
    }
    for (size_t slot = 0; slot < m_uses.size(); ++slot)
        serviceOne(slot);
    serviceLoopBack();
}

// Sample data is captured while the newest object has a "sampleData" listener; sound starting
// or stopping becomes "activity", the samples captured since the last step one "sampleData"
// event of floats at the capture rate.
void MicrophoneClass::serviceOne(size_t slot)
{
    PlayerAvmCore& core = playerCore();
    if (!m_uses[slot].instance)
        return;
    media::MicrophoneInstance& instance = *m_uses[slot].instance;
    auto* object = dynamic_cast<MicrophoneObject*>(api::display::objectOfAtom(m_newest->getUintProperty(uint32_t(slot))));
    if (!object)
        return;
    // An instance of an earlier enhanced mode tells its newest object once and vanishes.
    bool stale = m_uses[slot].generation != media::EnhancedMicrophoneManager::instance().generation();
    if (stale) {
        if (!m_uses[slot].unavailableTold)
            tellUnavailable(slot, *object);
        instance.setWantsSampleData(false);
        instance.removeAllConsumers();
        m_uses[slot].instance.reset();
        return;
    }
    bool wants = core.events().hasListener(object, core.internStringLatin1("sampleData"));
    instance.setWantsSampleData(wants);
    glimt::sound::SoundMix* mix = core.corePlayer().globals().existingSoundMix();
    instance.core().setSpeakerPlaying(mix && mix->isOpen());
    if (instance.takeActivityChanged()) {
        bool activating = !instance.core().isSilent();
        dispatchNewLoadEvent(core, object, api::display::ApiClass::ActivityEvent, "activity", [&](pondrak::Atom* arguments) {
            arguments[0] = activating ? pondrak::trueAtom : pondrak::falseAtom;
            return 1;
        });
    }
    // A microphone gone (its device lost, or not found again by a hardware scan) tells its
    // newest object once.
    if (instance.core().isUnavailable() && !m_uses[slot].unavailableTold)
        tellUnavailable(slot, *object);
    std::vector<int16_t> samples;
    int64_t total = 0;
    if (!wants || !instance.core().takeSampleData(samples, total))
        return;
    dispatchNewLoadEvent(core, object, api::display::ApiClass::SampleDataEvent, "sampleData", [&](pondrak::Atom* arguments) {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(object->sampleBytes());
        bytes->set_length(0);
        bytes->set_length(uint32_t(samples.size() * 4));
        bytes->set_position(0);
        for (int16_t sample : samples)
            bytes->writeFloat(sample / 32768.0);
        bytes->set_position(0);
        arguments[0] = core.doubleToAtom(double(total - int64_t(samples.size())));
        arguments[1] = bytes->toAtom();
        return 2;
    });
}

// The instance's loopback ends; scripts of version 12 and later hear "Microphone.Unavailable".
void MicrophoneClass::tellUnavailable(size_t slot, MicrophoneObject& object)
{
    PlayerAvmCore& core = playerCore();
    m_uses[slot].unavailableTold = true;
    if (m_loopBack && &m_loopBack->instance() == m_uses[slot].instance.get())
        m_loopBack.reset();
    if (core.corePlayer().contentVersion() < kUnavailableStatusVersion)
        return;
    dispatchNewLoadEvent(core, &object, api::display::ApiClass::StatusEvent, "status", [&](pondrak::Atom* arguments) {
        arguments[0] = core.internStringLatin1("Microphone.Unavailable")->toAtom();
        arguments[1] = core.internStringLatin1("status")->toAtom();
        return 2;
    });
}

// --- The object

MicrophoneObject::MicrophoneObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

MicrophoneObject::~MicrophoneObject() = default;

void MicrophoneObject::bind(std::shared_ptr<media::MicrophoneInstance> instance, MicrophoneClass* owner, size_t slot)
{
    m_instance = std::move(instance);
    m_owner = owner;
    m_slot = slot;
}

media::CoreMicrophone* MicrophoneObject::microphone() const
{
    return m_instance ? &m_instance->core() : nullptr;
}

void MicrophoneObject::checkPermission()
{
    if (microphoneStatus() != "granted")
        throwPermissionError(*static_cast<PlayerAvmCore*>(core()),
            m_owner ? m_owner->permissionErrorClass() : nullptr, "Microphone");
}

pondrak::ScriptObject* MicrophoneObject::sampleBytes()
{
    if (!m_sampleBytes) {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            mediaToplevel(core())->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        bytes->store().setEndian(pondrak::bytes::Endian::Big);
        m_sampleBytes = bytes;
    }
    return m_sampleBytes;
}

double MicrophoneObject::get_gain()
{
    checkPermission();
    return microphone() ? microphone()->gain() : 0;
}

void MicrophoneObject::set_gain(double value)
{
    checkPermission();
    if (microphone())
        microphone()->setGain(value);
}

int32_t MicrophoneObject::get_rate()
{
    checkPermission();
    return microphone() ? microphone()->rate() : 0;
}

void MicrophoneObject::set_rate(int32_t value)
{
    checkPermission();
    if (microphone())
        microphone()->setRate(value);
}

pondrak::String* MicrophoneObject::get_codec()
{
    checkPermission();
    return microphone() ? core()->internStringLatin1(microphone()->codec().c_str()) : nullptr;
}

// A name other than the four codecs is told by an "error" event, not thrown.
void MicrophoneObject::set_codec(pondrak::String* codec)
{
    checkPermission();
    if (!codec)
        mediaToplevel(core())->throwNullArgumentError("codecString");
    if (!microphone() || microphone()->setCodec(PlayerAvmCore::utf8(codec)) == 0)
        return;
    auto& player = *static_cast<PlayerAvmCore*>(core());
    dispatchNewLoadEvent(player, this, api::display::ApiClass::ErrorEvent, "error", [&](pondrak::Atom* arguments) {
        arguments[0] = player.internStringLatin1("The codec string was unknown.")->toAtom();
        arguments[1] = pondrak::AvmCore::intToAtom(0);
        return 2;
    });
}

int32_t MicrophoneObject::get_framesPerPacket()
{
    checkPermission();
    return microphone() ? microphone()->framesPerPacket() : 0;
}

void MicrophoneObject::set_framesPerPacket(int32_t value)
{
    checkPermission();
    if (microphone())
        microphone()->setFramesPerPacket(value);
}

int32_t MicrophoneObject::get_encodeQuality()
{
    checkPermission();
    return microphone() ? microphone()->encodeQuality() : 0;
}

void MicrophoneObject::set_encodeQuality(int32_t value)
{
    checkPermission();
    if (microphone())
        microphone()->setEncodeQuality(value);
}

int32_t MicrophoneObject::get_noiseSuppressionLevel()
{
    checkPermission();
    return microphone() ? microphone()->noiseSuppressionLevel() : 0;
}

void MicrophoneObject::set_noiseSuppressionLevel(int32_t value)
{
    checkPermission();
    if (microphone())
        microphone()->setNoiseSuppressionLevel(value);
}

bool MicrophoneObject::get_enableVAD()
{
    checkPermission();
    return microphone() && microphone()->enableVAD();
}

void MicrophoneObject::set_enableVAD(bool value)
{
    checkPermission();
    if (microphone())
        microphone()->setEnableVAD(value);
}

// The one setting a script may change without the microphone's permission.
void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout)
{
    if (microphone())
        microphone()->setSilenceLevel(silenceLevel, timeout);
}

double MicrophoneObject::get_silenceLevel()
{
    checkPermission();
    return microphone() ? microphone()->silenceLevel() : 0;
}

int32_t MicrophoneObject::get_silenceTimeout()
{
    checkPermission();
    return microphone() ? microphone()->silenceTimeout() : 0;
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression)
{
    checkPermission();
    if (microphone())
        microphone()->setUseEchoSuppression(useEchoSuppression, true);
}

bool MicrophoneObject::get_useEchoSuppression()
{
    checkPermission();
    return microphone() && microphone()->useEchoSuppression();
}

// The microphone's sound, as its codec gives it, through the speaker.
void MicrophoneObject::setLoopBack(bool state)
{
    checkPermission();
    if (m_owner && m_instance)
        m_owner->setLoopBack(m_instance, state);
}

SoundTransformObject* MicrophoneObject::get_soundTransform()
{
    checkPermission();
    pondrak::ClassClosure* cls
        = static_cast<PlayerAvmCore*>(core())->events().apiClass(api::display::ApiClass::SoundTransform);
    if (!cls)
        return nullptr;
    pondrak::Atom argv[] = { pondrak::nullObjectAtom };
    auto* made = dynamic_cast<SoundTransformObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
    if (made && m_instance)
        made->setFromSoundXform(m_instance->transform());
    return made;
}

void MicrophoneObject::set_soundTransform(SoundTransformObject* transform)
{
    checkPermission();
    if (!transform)
        mediaToplevel(core())->throwNullArgumentError("sndTransform");
    if (m_instance)
        m_instance->setTransform(transform->toSoundXform());
}

double MicrophoneObject::get_activityLevel()
{
    checkPermission();
    return microphone() ? microphone()->activityLevel() : 0;
}

// The player's privacy settings never mute capture here.
bool MicrophoneObject::get_muted()
{
    return false;
}

int32_t MicrophoneObject::get_index()
{
    checkPermission();
    return microphone() ? microphone()->index() : 0;
}

pondrak::String* MicrophoneObject::get_name()
{
    return microphone() ? utf8String(core(), microphone()->name()) : nullptr;
}

pondrak::ScriptObject* MicrophoneObject::get_enhancedOptions()
{
    checkPermission();
    return nullptr;
}

void MicrophoneObject::set_enhancedOptions(pondrak::ScriptObject*)
{
}

// The answer comes as "permissionStatus" at a later idle step of the player.
void MicrophoneObject::requestPermission()
{
    if (m_owner)
        m_owner->requestPermission(m_slot);
}

} // namespace player
