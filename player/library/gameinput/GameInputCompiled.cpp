// The compiled methods of glimt.ui.GameInput, GameInputDevice, GameInputControl and
// glimt.events.GameInputEvent over the host's game controllers (platform/gamepad). One bridge
// per process listens to the devices of the main player: a device or control has one script
// wrapper, made on first need and kept (counted) while the device is connected; a wrapper finds
// its device or control by the number in its private field, and answers defaults once the
// device is gone or when script code constructed it.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "platform/gamepad/CTGameInput.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/gameinput/GameInputHost.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace pondrak::playerlib {

using api::display::ApiClass;
using hostios::CTGameInputControl;
using hostios::CTGameInputDevice;

namespace {

// Byte budget for one run of sample caching. startCachingSamples divides it by the size of a row,
// so the more controls are sampled, the fewer samples fit.
constexpr int32_t kMaxBufferSize = 32000;

// Holds two maps for each kind of native object: pointer to wrapper, to reuse the wrapper, and
// number to pointer, to get back from script. An entry is added to both maps in wrapperOf and
// leaves both in unlink or release; keep the pairs in step.
class GameInputBridge final : public hostios::GameInputListener {
public:
    void install(hostios::CTGameInput* input, player::PlayerAvmCore* core)
    {
        // The old input is detached first, so it no longer calls this listener while the state
        // built for it is taken down.
        if (m_input)
            m_input->setListener(nullptr);
        // Runs before m_core changes, since the wrappers and listeners held here belong to the
        // previous core. Installing a null input therefore drops everything and leaves servesCore
        // false.
        release();
        m_input = input;
        m_core = core;
        if (m_input)
            m_input->setListener(this);
    }

    hostios::CTGameInput* input() const { return m_input; }
    // False for every core while no input is installed, and for any core but the installed one, so
    // content running on another core sees no devices.
    bool servesCore(AvmCore* core) const { return m_input && core == m_core; }

    void addScriptListener(ScriptObject* object)
    {
        // The counted reference keeps the GameInput object alive even if script drops it. It is
        // given back only in release, so an object once added gets device events until the next
        // install.
        object->incrementRef();
        m_listeners.push_back(object);
    }
    bool hasScriptListeners() const { return !m_listeners.empty(); }

    // The wrapper of a device or control, made on first need.
    ScriptObject* wrapper(CTGameInputDevice& device) { return wrapperOf(&device, m_deviceWrappers, m_devices, ApiClass::GameInputDevice, "_device"); }
    ScriptObject* wrapper(CTGameInputControl& control)
    {
        // The number goes into a differently named field than a device's, and is looked up in a
        // different map, so a device wrapper passed to controlOf does not resolve to a control.
        return wrapperOf(&control, m_controlWrappers, m_controls, ApiClass::GameInputControl, "_control");
    }
    CTGameInputDevice* deviceOf(ScriptObject* wrapper) const { return lookup(wrapper, "_device", m_devices); }
    CTGameInputControl* controlOf(ScriptObject* wrapper) const { return lookup(wrapper, "_control", m_controls); }

    // --- GameInputListener

    void deviceAdded(CTGameInputDevice& device) override
    {
        // With nobody to tell, neither an event nor a wrapper is made. The wrapper is made later
        // if script asks for the device by index.
        if (m_listeners.empty())
            return;
        dispatchDeviceEvent("deviceAdded", device);
    }
    void deviceRemoved(CTGameInputDevice& device) override
    {
        // Sent before any unlinking, so that handlers can still read the device and its controls
        // through their wrappers. Wrappers first made during this dispatch, by the bridge or by a
        // handler, are caught by the unlinking that follows.
        dispatchDeviceEvent("deviceRemoved", device);
        // The device goes after this: its wrappers answer defaults from now on.
        for (uint32_t i = 0; i < device.numControls(); ++i)
            unlink(device.getControlAt(int32_t(i)), m_controlWrappers, m_controls);
        // Comes after the controls, which are listed through the device. Script may still hold the
        // wrapper; its number simply no longer finds anything.
        unlink(&device, m_deviceWrappers, m_devices);
    }
    void controlChanged(CTGameInputControl& control) override
    {
        // A control without a wrapper was never handed to script, so nothing can be listening on
        // it. Looking it up instead of calling wrapper() avoids making objects for each movement
        // of an unused control.
        auto found = m_controlWrappers.find(&control);
        if (found == m_controlWrappers.end())
            return;
        ScriptObject* object = found->second.object;
        player::PlayerAvmCore* core = m_core;
        core->runNative([&] {
            String* type = core->internStringLatin1("change");
            if (core->events().hasListener(object, type))
                core->events().dispatchSimpleEvent(object, type, false, false);
        });
    }

private:
    // One map entry: the wrapper, on which the map owns one reference, and the number under which
    // the native object is filed in the reverse map. unlink needs the number to erase both sides.
    struct Wrapper {
        ScriptObject* object;
        int32_t id;
    };

    // Returns the existing wrapper or makes and files a new one, so script gets the same object
    // each time while the device is connected. When the class is unavailable or construction
    // yields no object, it returns null and files nothing, so the next call tries again.
    template <typename Native>
    ScriptObject* wrapperOf(Native* native, std::unordered_map<Native*, Wrapper>& wrappers,
        std::unordered_map<int32_t, Native*>& natives, ApiClass cls, const char* field)
    {
        auto found = wrappers.find(native);
        if (found != wrappers.end())
            return found->second.object;
        ClassClosure* closure = m_core->events().apiClass(cls);
        // Slot 0 is the receiver, left null for construct to fill; the argument count of 0 does
        // not include it.
        Atom argv[] = { nullObjectAtom };
        ScriptObject* made = closure ? objectOf(closure->construct(0, argv)) : nullptr;
        if (!made)
            return nullptr;
        int32_t id = m_nextId++;
        // The wrapper carries a number, not a pointer. A stale number misses in the map, where a
        // stale pointer would be followed into a device that is gone.
        setPrivateField(made, field, AvmCore::intToAtom(id));
        made->incrementRef();
        wrappers[native] = { made, id };
        natives[id] = native;
        return made;
    }

    // Turns a wrapper back into its native object. A field that holds no integer, as in an object
    // script constructed itself, and a number already unlinked both give null, which callers
    // answer with defaults or an error.
    template <typename Native>
    Native* lookup(ScriptObject* wrapper, const char* field, const std::unordered_map<int32_t, Native*>& natives) const
    {
        Atom id = privateField(wrapper, field);
        if (atomKind(id) != kIntptrType)
            return nullptr;
        auto found = natives.find(int32_t(atomGetIntptr(id)));
        return found == natives.end() ? nullptr : found->second;
    }

    // Does nothing for an object that never got a wrapper, which is normal for controls script did
    // not ask for. The number is read and the reference dropped before the entry holding both is
    // erased.
    template <typename Native>
    void unlink(Native* native, std::unordered_map<Native*, Wrapper>& wrappers, std::unordered_map<int32_t, Native*>& natives)
    {
        auto found = wrappers.find(native);
        if (found == wrappers.end())
            return;
        natives.erase(found->second.id);
        found->second.object->decrementRef();
        wrappers.erase(found);
    }

    // Sends one event to each GameInput object. The device's wrapper is made once, ahead of the
    // loop, and shared by all the events; if it cannot be made, the events carry null as their
    // device.
    void dispatchDeviceEvent(const char* type, CTGameInputDevice& device)
    {
        player::PlayerAvmCore* core = m_core;
        core->runNative([&] {
            ScriptObject* object = wrapper(device);
            ClassClosure* cls = core->events().apiClass(ApiClass::GameInputEvent);
            if (!cls)
                return;
            // Iterates over a copy because a handler may construct another GameInput, which
            // appends to m_listeners and could move its storage under the loop. An object added
            // that way does not get the event being sent.
            for (ScriptObject* listener : std::vector<ScriptObject*>(m_listeners)) {
                // The receiver slot, then type, bubbles, cancelable and device, in the order
                // glimt_events_GameInputEvent_iinit takes them. construct is told 4, leaving out
                // the receiver.
                Atom argv[] = { nullObjectAtom, core->internStringLatin1(type)->toAtom(), falseAtom, falseAtom,
                    object ? object->toAtom() : nullObjectAtom };
                if (ScriptObject* event = objectOf(cls->construct(4, argv)))
                    core->events().dispatchEvent(listener, event);
            }
        });
    }

    // Lets go of every wrapper and listener (the core they belong to is still alive).
    void release()
    {
        for (auto& [device, wrapper] : m_deviceWrappers)
            wrapper.object->decrementRef();
        for (auto& [control, wrapper] : m_controlWrappers)
            wrapper.object->decrementRef();
        for (ScriptObject* listener : m_listeners)
            listener->decrementRef();
        m_deviceWrappers.clear();
        m_controlWrappers.clear();
        m_devices.clear();
        m_controls.clear();
        m_listeners.clear();
    }

    hostios::CTGameInput* m_input { nullptr };
    player::PlayerAvmCore* m_core { nullptr };
    // The GameInput objects made, kept for their device events.
    std::vector<ScriptObject*> m_listeners;
    std::unordered_map<CTGameInputDevice*, Wrapper> m_deviceWrappers;
    std::unordered_map<CTGameInputControl*, Wrapper> m_controlWrappers;
    std::unordered_map<int32_t, CTGameInputDevice*> m_devices;
    std::unordered_map<int32_t, CTGameInputControl*> m_controls;
    // Not reset by release, so numbers are not used again after a new install: if the old input
    // used 1 to 5, the next wrapper gets 6, and a leftover wrapper holding 3 cannot reach a new
    // device.
    int32_t m_nextId { 1 };
};

GameInputBridge& bridge()
{
    // Allocated once on first use and never deleted, so no destructor runs at process exit and
    // touches a core that may already be gone.
    static auto* made = new GameInputBridge();
    return *made;
}

// The script core's devices, or null when it is not the main player's or has none.
hostios::CTGameInput* inputOf(MethodEnv* env)
{
    return bridge().servesCore(env->toplevel()->core()) ? bridge().input() : nullptr;
}

// A device that can sample, else IOError 2037.
CTGameInputDevice& enabledDevice(ScriptObject* receiver, MethodEnv* env)
{
    // Relies on the throw leaving the method, since the reference below is formed without another
    // null test. A removed device and a disabled one give the same error.
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    if (!device || !device->isEnabled())
        env->toplevel()->throwIOError(player::kIncorrectSequenceError);
    return *device;
}

String* textOrNull(AvmCore* core, const std::string* text)
{
    // Null stands for a device or control that is gone, and script then reads null, not an empty
    // string.
    return text ? utf8(core, *text) : nullptr;
}

} // namespace

} // namespace pondrak::playerlib

namespace player::gameinput {

void setGameInput(hostios::CTGameInput* gameInput, PlayerAvmCore* core)
{
    pondrak::playerlib::bridge().install(gameInput, core);
}

} // namespace player::gameinput

namespace pondrak::playerlib {

// --- glimt.ui.GameInputDevice

int32_t glimt_ui_GameInputDevice_get_numControls(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    return device ? int32_t(device->numControls()) : 0;
}

ScriptObject* glimt_ui_GameInputDevice_getControlAt(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    // Tested before the index, so once the device is gone any index gives null and not a
    // RangeError.
    if (!device)
        return nullptr;
    // The negative test must come first: cast to unsigned, -1 would be a huge number, while the
    // cast itself keeps the comparison with the unsigned count well defined.
    if (index < 0 || uint32_t(index) >= device->numControls())
        env->toplevel()->throwRangeError(kInvalidRangeError);
    CTGameInputControl* control = device->getControlAt(index);
    return control ? bridge().wrapper(*control) : nullptr;
}

bool glimt_ui_GameInputDevice_get_enabled(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    return device && device->isEnabled();
}

Atom glimt_ui_GameInputDevice_set_enabled(ScriptObject* receiver, bool value, MethodEnv*)
{
    // Cannot go through enabledDevice, which refuses a disabled device and so would make enabling
    // impossible. On a device that is gone the assignment is ignored.
    if (CTGameInputDevice* device = bridge().deviceOf(receiver))
        device->setEnabled(value);
    return undefinedAtom;
}

int32_t glimt_ui_GameInputDevice_get_sampleInterval(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    return device ? int32_t(device->sampleInterval()) : 0;
}

Atom glimt_ui_GameInputDevice_set_sampleInterval(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    // The device is checked before the value, so a disabled device reports its IOError even when
    // the interval is negative. Zero is accepted. The getter, by contrast, also answers while the
    // device is disabled.
    CTGameInputDevice& device = enabledDevice(receiver, env);
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfRangeError);
    device.setSampleInterval(value);
    return undefinedAtom;
}

// At most MAX_BUFFER_SIZE bytes of 8-byte samples.
Atom glimt_ui_GameInputDevice_startCachingSamples(ScriptObject* receiver, int32_t numSamples, Atom value, MethodEnv* env)
{
    CTGameInputDevice& device = enabledDevice(receiver, env);
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    // A Vector of Strings (the declaration cannot name the element type).
    ScriptObject* controls = objectOf(value);
    // Null and undefined pass here and count as an empty list, which ends in the ArgumentError
    // below; other values that are not objects, such as a number, are a TypeError.
    if (!controls && !isNullOrUndefined(value))
        toplevel->throwTypeError(kCheckTypeFailedError);
    uint32_t count = controls
        ? uint32_t(core->atomToNumber(toplevel->getPublicProperty(value, core->internConstantStringLatin1("length"))))
        : 0;
    if (count == 0)
        toplevel->throwArgumentError(kInvalidArgumentError, "controls");
    if (numSamples <= 0)
        toplevel->throwRangeError(kIndexOutOfRangeError);
    // A row is 8 bytes per control. With 3 controls, 32000 / 24 allows 1333 samples and 1334 is
    // refused; with 4001 controls the quotient is 0, so even one sample is refused. The 64-bit
    // product cannot overflow for any count, and count is already known not to be zero.
    if (int64_t(kMaxBufferSize / (8 * int64_t(count))) < numSamples)
        toplevel->throwMemoryError(kIndexOutOfBoundsError);
    // Carried out of the block so that the vector of names is destroyed before the error for a
    // refused list is thrown.
    bool started = false;
    {
        std::vector<std::string> ids;
        for (uint32_t i = 0; i < count; ++i) {
            StackUTF8String text(core->atomToString(controls->getUintProperty(i)));
            // Copied with its length, since the converted text lasts only for this turn of the
            // loop.
            ids.emplace_back(text.c_str(), text.length());
        }
        started = device.startCachingSamples(uint32_t(numSamples), ids);
    }
    if (!started)
        toplevel->throwArgumentError(kInvalidArgumentError, "controls");
    return undefinedAtom;
}

Atom glimt_ui_GameInputDevice_stopCachingSamples(ScriptObject* receiver, MethodEnv* env)
{
    enabledDevice(receiver, env).stopCachingSamples();
    return undefinedAtom;
}

// The rows written as doubles, row by row; the array's position is left where they start.
int32_t glimt_ui_GameInputDevice_getCachedSamples(ScriptObject* receiver, Atom value, bool append, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    // The argument is checked before the device, so a missing or wrong array is reported even if
    // the device is disabled.
    if (isNullOrUndefined(value))
        toplevel->throwArgumentError(kInvalidArgumentError, "data");
    ClassClosure* byteArrays = toplevel->builtinClass(BuiltinClassId::ByteArray);
    if (atomKind(value) != kObjectType || !toplevel->core()->isOfType(value, byteArrays->instanceTraits()))
        toplevel->throwTypeError(kCheckTypeFailedError);
    auto* data = static_cast<ByteArrayObject*>(objectOf(value));
    CTGameInputDevice& device = enabledDevice(receiver, env);
    auto& store = data->store();
    uint32_t rows = 0;
    {
        // The device fills a std::vector, so the array's contents and position are copied out,
        // handed over with the append flag, and written back afterwards.
        std::vector<uint8_t> bytes(store.data(), store.data() + store.length());
        size_t position = store.position();
        rows = device.getCachedSamples(bytes, position, append);
        // The array is resized before the copy, because memcpy writes bytes.size() bytes into it.
        // If the new length is refused, 0 is returned before the contents or position are written.
        // The data pointer is fetched again below, as resizing may move the storage.
        if (bytes.size() != store.length() && store.setLength(uint32_t(bytes.size())) != bytes::ByteFault::None)
            return 0;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty())
            std::memcpy(store.data(), bytes.data(), bytes.size());
        store.setPosition(uint32_t(position));
    }
    return int32_t(rows);
}

String* glimt_ui_GameInputDevice_get_id(ScriptObject* receiver, MethodEnv* env)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    return textOrNull(env->toplevel()->core(), device ? &device->id() : nullptr);
}

String* glimt_ui_GameInputDevice_get_name(ScriptObject* receiver, MethodEnv* env)
{
    CTGameInputDevice* device = bridge().deviceOf(receiver);
    return textOrNull(env->toplevel()->core(), device ? &device->name() : nullptr);
}

// --- glimt.ui.GameInputControl

Atom glimt_ui_GameInputControl_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

double glimt_ui_GameInputControl_get_value(ScriptObject* receiver, MethodEnv* env)
{
    CTGameInputControl* control = bridge().controlOf(receiver);
    if (!control)
        return 0;
    // Only the current value needs an enabled device; the limits and the id can be read while it
    // is disabled. A control whose device is gone has already answered 0 above, without an error.
    if (!control->device().isEnabled())
        env->toplevel()->throwIOError(player::kIncorrectSequenceError);
    return control->value();
}

double glimt_ui_GameInputControl_get_minValue(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputControl* control = bridge().controlOf(receiver);
    return control ? control->minValue() : 0;
}

double glimt_ui_GameInputControl_get_maxValue(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputControl* control = bridge().controlOf(receiver);
    return control ? control->maxValue() : 0;
}

ScriptObject* glimt_ui_GameInputControl_get_device(ScriptObject* receiver, MethodEnv*)
{
    CTGameInputControl* control = bridge().controlOf(receiver);
    // Goes through the bridge, so the result is the same object that GameInput.getDeviceAt returns
    // for this device.
    return control ? bridge().wrapper(control->device()) : nullptr;
}

String* glimt_ui_GameInputControl_get_id(ScriptObject* receiver, MethodEnv* env)
{
    CTGameInputControl* control = bridge().controlOf(receiver);
    return textOrNull(env->toplevel()->core(), control ? &control->id() : nullptr);
}

// --- glimt.ui.GameInput

Atom glimt_ui_GameInput_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // On a core the bridge does not serve, the object is still a working dispatcher but is not
    // registered, so it gets no device events.
    if (inputOf(env))
        bridge().addScriptListener(receiver);
    return undefinedAtom;
}

bool glimt_ui_GameInput_static_get_isSupported(ClassClosure*, MethodEnv* env)
{
    return inputOf(env) != nullptr;
}

// None until a GameInput object was made.
int32_t glimt_ui_GameInput_static_get_numDevices(ClassClosure*, MethodEnv* env)
{
    hostios::CTGameInput* input = inputOf(env);
    return input && bridge().hasScriptListeners() ? int32_t(input->numDevices()) : 0;
}

ScriptObject* glimt_ui_GameInput_static_getDeviceAt(ClassClosure* cls, int32_t index, MethodEnv* env)
{
    hostios::CTGameInput* input = inputOf(env);
    // Also covers a missing input: numDevices is then 0, so every index throws before input is
    // used below. The same holds before the first GameInput object is made. With 2 devices, 0 and
    // 1 pass and 2 throws.
    if (index < 0 || index >= glimt_ui_GameInput_static_get_numDevices(cls, env))
        env->toplevel()->throwRangeError(kInvalidRangeError);
    CTGameInputDevice* device = input->getDeviceAt(index);
    return device ? bridge().wrapper(*device) : nullptr;
}

// --- glimt.events.GameInputEvent

Atom glimt_events_GameInputEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, ScriptObject* device, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    // Here the field holds the device's wrapper itself, or null, unlike the field of the same name
    // in a GameInputDevice, which holds a number.
    setPrivateField(receiver, "_device", device ? device->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

// --- The area's classes

void makeGameInputClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    // EventDispatcher, and Event below, are fetched as already made, so the classes of that area
    // must be made before this runs.
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    // The ApiClass argument is what lets the bridge find a class through apiClass when it
    // constructs an instance. GameInput is made without one, as only script constructs it. Devices
    // derive from Object and dispatch nothing themselves, while controls need a dispatcher for
    // their change event.
    maker.make(classIndex_glimt_ui_GameInputDevice, object, ApiClass::GameInputDevice);
    maker.make(classIndex_glimt_ui_GameInputControl, dispatcher, ApiClass::GameInputControl);
    maker.make(classIndex_glimt_ui_GameInput, dispatcher);
    maker.make(classIndex_glimt_events_GameInputEvent, maker.made(classIndex_glimt_events_Event), ApiClass::GameInputEvent);
}

} // namespace pondrak::playerlib
