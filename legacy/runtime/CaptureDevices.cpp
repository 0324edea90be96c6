/*
 * Keeps one living script object per capture device and finds the device again from that object.
 * `objectOf` returns the living object or makes one, gives its prototype the class's properties
 * and records it in `m_entries`; `cameraOf` and `microphoneOf` search the same entries in the
 * other direction. Entries hold handles, so an object can go away while its entry remains, and
 * each lookup has to resolve the handle first. A camera's entry also owns the listener that passes
 * activity on to the script object.
 */
#include "legacy/runtime/CaptureDevices.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

namespace legacy {

namespace {

// The read-only properties each class's prototype gets, with their getter ids; their setter
// (id 1000) does nothing.
struct CaptureProperty {
    const char* name;
    // The method id given to `makeNativeFunction` together with the class number. Ids are per
    // class: 100 is "nativeModes" for a camera and "index" for a microphone.
    uint32_t getter;
    // Lowest content version that gets the property; 0 means no limit. Content of version 9 gets
    // no "codec", content of version 10 does.
    int32_t minimumVersion;
};
constexpr uint32_t kCapturePropertySetter = 1000;
const CaptureProperty kCameraProperties[] = { { "nativeModes", 100, 0 }, { "keyFrameInterval", 101, 0 },
    { "bandwidth", 102, 0 }, { "motionLevel", 103, 0 }, { "motionTimeout", 104, 0 }, { "quality", 105, 0 },
    { "loopback", 106, 0 }, { "width", 107, 0 }, { "height", 108, 0 }, { "fps", 109, 0 }, { "activityLevel", 110, 0 },
    { "muted", 111, 0 }, { "currentFps", 112, 0 }, { "name", 113, 0 }, { "index", 114, 0 } };
// The encoding properties came with content version 10.
const CaptureProperty kMicrophoneProperties[] = { { "index", 100, 0 }, { "activityLevel", 101, 0 }, { "name", 102, 0 },
    { "silenceLevel", 103, 0 }, { "silenceTimeout", 104, 0 }, { "rate", 105, 0 }, { "gain", 106, 0 },
    { "useEchoSuppression", 107, 0 }, { "muted", 108, 0 }, { "codec", 109, 10 }, { "framesPerPacket", 110, 10 },
    { "encodeQuality", 111, 10 } };

// Runs for each object made, not just the first, so it has to cope with a prototype that already
// has the properties.
template<size_t N>
void addCaptureProperties(CorePlayer& player, ScriptObject& prototype, uint32_t classNumber, const CaptureProperty (&properties)[N])
{
    for (const CaptureProperty& property : properties) {
        if (player.calcContentVersion() < property.minimumVersion)
            continue;
        foundation::StringRep16* name = player.intern(property.name).getStringRep();
        // A name already present is left alone, whether an earlier object put it there or the
        // content defined it.
        if (prototype.findVariable(name, player.rootCaseRule()))
            continue;
        ScriptAtom getter;
        ScriptAtom setter;
        player.makeNativeFunction(classNumber, property.getter, false, &getter);
        player.makeNativeFunction(classNumber, kCapturePropertySetter, false, &setter);
        prototype.addProperty(name, getter, setter, 0);
    }
}

// A Camera object listens for its camera's activity while it has an "onActivity" member; the
// member is called with whether the camera became active.
class CameraObjectActivity final : public CameraActivityListener {
public:
    CameraObjectActivity(CorePlayer& player, ScriptObjectHandle* handle)
        : m_player(player)
        , m_handle(handle)
    {
    }
    // The member is looked up on each call, so a script can add or remove "onActivity" at any
    // time. A member that exists but is undefined counts as absent.
    bool wantsActivity() override
    {
        ScriptObject* object = m_handle->resolve(ScriptObjectHandle::Check::Skip);
        ScriptAtom member;
        return object && m_player.getMemberByName(object, "onActivity", &member) && member.getType() != kTypeUndefined;
    }
    void activityChanged(bool active) override
    {
        // The listener can be called after its object is gone; the handle then resolves to null
        // and the event is dropped.
        ScriptObject* object = m_handle->resolve(ScriptObjectHandle::Check::Skip);
        if (!object)
            return;
        ScriptAtom argument;
        argument.initBoolean(active);
        // The argument goes on the operand stack before the call, and the count of 1 passed below
        // must match what was pushed.
        m_player.operandStack().push(argument);
        m_player.callMethodForResult(object, m_player.intern("onActivity"), 1);
        m_player.endScriptCall();
    }

private:
    CorePlayer& m_player;
    ScriptObjectHandle* m_handle;
};

} // namespace

ScriptAtom captureNameArray(CorePlayer* player, const std::vector<std::string>& names)
{
    ScriptAtom array;
    array.initNewArray(player);
    for (const std::string& name : names) {
        ScriptAtom element;
        element.initString(player, name.c_str(), player->calcContentVersion());
        array.getObject()->pushElement(element, 0);
    }
    return array;
}

CaptureObjectList::~CaptureObjectList() = default;

ScriptObject* CaptureObjectList::objectOf(CorePlayer& player, CameraDevice& camera)
{
    ScriptObject* object = objectOf(player, &camera, true);
    // Finds the entry of the object just returned. One that already has a listener is skipped, so
    // asking again for a living object does not replace it.
    for (Entry& entry : m_entries) {
        if (entry.device != &camera || !entry.isCamera || entry.activity || entry.handle->resolve(ScriptObjectHandle::Check::Skip) != object)
            continue;
        // A new object of the camera: its listener takes over from the one of an object gone.
        entry.activity = std::make_shared<CameraObjectActivity>(player, entry.handle);
        // The device takes a weak pointer, so the entry's shared pointer is what keeps the
        // listener alive.
        camera.setActivityListener(entry.activity);
    }
    return object;
}

ScriptObject* CaptureObjectList::objectOf(CorePlayer& player, MicrophoneDevice& microphone)
{
    return objectOf(player, &microphone, false);
}

// The device pointer and `isCamera` together identify an entry, since a `void*` alone does not
// tell the device's type.
ScriptObject* CaptureObjectList::objectOf(CorePlayer& player, void* device, bool isCamera)
{
    for (Entry& entry : m_entries) {
        if (entry.device != device || entry.isCamera != isCamera)
            continue;
        if (ScriptObject* alive = entry.handle->resolve(ScriptObjectHandle::Check::Skip))
            return alive;
    }
    // No living object was found, so what remains for this device is stale. Erasing those entries
    // also releases their listeners, and keeps the list from growing each time a device's object
    // is made again.
    std::erase_if(m_entries, [device](const Entry& entry) { return entry.device == device && !entry.handle->resolve(ScriptObjectHandle::Check::Skip); });
    const char* className = isCamera ? "Camera" : "Microphone";
    ScriptObject* object = player.newScriptObject(0);
    player.applyGlobalClassByName(object, className, true);
    // `cameraOf` and `microphoneOf` test this kind before they search, so an object without it
    // would not lead back to its device.
    object->kind = isCamera ? kKindCamera : kKindMicrophone;
    // The properties go on the content's class's prototype; without that class, on the object.
    ScriptObject* global = player.globalObject();
    ScriptAtom classValue;
    bool hasClass = global && player.getMemberByName(global, className, &classValue) && classValue.getObject();
    ScriptObject* holder = hasClass && object->prototypeField() ? object->prototypeField() : object;
    if (isCamera)
        addCaptureProperties(player, *holder, 2102, kCameraProperties);
    else
        addCaptureProperties(player, *holder, 2104, kMicrophoneProperties);
    // The listener is left empty here, which is how the camera overload recognises a new entry.
    m_entries.push_back({ device, isCamera, object->getHandle() });
    return object;
}

// Compares with resolved handles, so an entry whose object is gone cannot match; null is turned
// away first because such an entry resolves to null too.
const CaptureObjectList::Entry* CaptureObjectList::entryOf(const ScriptObject* object) const
{
    if (!object)
        return nullptr;
    for (const Entry& entry : m_entries) {
        if (entry.handle->resolve(ScriptObjectHandle::Check::Skip) == object)
            return &entry;
    }
    return nullptr;
}

// The kind test spares other objects the search. `isCamera` is then checked on the entry itself,
// because the cast from `void*` is valid only for the type that was stored.
CameraDevice* CaptureObjectList::cameraOf(const ScriptObject* object) const
{
    const Entry* entry = object && object->kind == kKindCamera ? entryOf(object) : nullptr;
    return entry && entry->isCamera ? static_cast<CameraDevice*>(entry->device) : nullptr;
}

MicrophoneDevice* CaptureObjectList::microphoneOf(const ScriptObject* object) const
{
    const Entry* entry = object && object->kind == kKindMicrophone ? entryOf(object) : nullptr;
    return entry && !entry->isCamera ? static_cast<MicrophoneDevice*>(entry->device) : nullptr;
}

} // namespace legacy
