// The compiled methods of the player library's application classes (NativeApplication and
// InvokeEvent) and the host's entries into them. Their private fields are found by name in the
// classes' traits; the one native application object sits in a static field of its class.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/ComponentFactory.h"
#include "player/core/CorePlayer.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/NativeApplicationHost.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/input/KeyRecord.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/XML/XMLObject.h"

#include <cmath>
#include <csetjmp>

#include <cstdint>
#include <limits>
#include <utility>

namespace player::app {

namespace {

NativeApplicationHost* s_host = nullptr;

} // namespace

void setNativeApplicationHost(NativeApplicationHost* host)
{
    s_host = host;
}

} // namespace player::app

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

constexpr int32_t kDefaultIdleThreshold = 300;

const player::app::ApplicationIdentity& identity()
{
    static const player::app::ApplicationIdentity none;
    return player::app::s_host ? player::app::s_host->identity() : none;
}

// The one native application object of the core, whatever toplevel asks.
ScriptObject* nativeApplication(player::PlayerAvmCore& core)
{
    return core.nativeApplication();
}

} // namespace

// --- glimt.events.InvokeEvent

Atom glimt_events_InvokeEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* dir,
    ArrayObject* argv, String* reason, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    if (!argv)
        argv = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    setPrivateField(receiver, "_arguments", argv->toAtom());
    setPrivateField(receiver, "_currentDirectory", dir ? dir->toAtom() : nullStringAtom);
    setPrivateField(receiver, "_reason", reason ? reason->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_InvokeEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    Atom argv[] = { nullObjectAtom, events.eventType(receiver)->toAtom(), booleanAtom(events.eventBubbles(receiver)),
        booleanAtom(events.eventCancelable(receiver)), privateField(receiver, "_currentDirectory"),
        privateField(receiver, "_arguments"), privateField(receiver, "_reason") };
    return objectOf(events.apiClass(ApiClass::InvokeEvent)->construct(6, argv));
}

// --- glimt.desktop.NativeApplication

namespace {

// The invoke events kept for listeners that come late: the most recent ones, so that an
// application invoked without end does not keep every event.
constexpr uint32_t kQueuedInvokeEvents = 1000;
// A burst of network changes is reported once, this long after the last of them.
constexpr double kNetworkChangeDelay = 2000;

bool isInvokeType(String* type)
{
    return type && (type->equalsLatin1("invoke") || type->equalsLatin1("browserInvoke"));
}

ScriptObject* newTimer(MethodEnv* env, double delay, int32_t repeatCount)
{
    AvmCore* core = env->toplevel()->core();
    Atom argv[] = { nullObjectAtom, core->doubleToAtom(delay), AvmCore::intToAtom(repeatCount) };
    return objectOf(eventsOf(env).apiClass(ApiClass::Timer)->construct(2, argv));
}

// The timer calls the application's private method at each tick.
void listenToTimer(ScriptObject* timer, ScriptObject* application, uint32_t methodIndex, MethodEnv* env)
{
    if (ScriptObject* listener = boundMethodOf(application, methodIndex, env))
        eventsOf(env).addListener(timer, env->toplevel()->core()->internStringLatin1("timer"), listener, false, 0, false);
}

Atom publicProperty(MethodEnv* env, Atom object, const char* name)
{
    return env->toplevel()->getPublicProperty(object, env->toplevel()->core()->internStringLatin1(name));
}

void setPublicProperty(MethodEnv* env, Atom object, const char* name, Atom value)
{
    env->toplevel()->setPublicProperty(object, env->toplevel()->core()->internStringLatin1(name), value);
}

// A late listener's replay: a one-shot timer of no delay that hands the listener, through a
// dispatcher of its own whose target is the application, the events queued when it was added.
// Each replay is kept under a key of its own until its tick.
void startReplay(ScriptObject* application, String* type, FunctionObject* listener, bool useCapture, int32_t priority,
    bool useWeakReference, MethodEnv* env)
{
    ScriptObject* timers = objectOf(privateField(application, "timers"));
    ArrayObject* queued = arrayField(application, "queuedEvents");
    if (!timers || !queued)
        env->toplevel()->throwTypeError(kConvertNullError);
    AvmCore* core = env->toplevel()->core();
    ScriptObject* timer = newTimer(env, 0, 1);
    Atom none[] = { nullObjectAtom };
    Atom record = builtinClassOf(env, BuiltinClassId::Object)->construct(0, none);
    ArrayObject* pending = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    for (uint32_t i = 0; i < queued->get_length(); ++i)
        pending->setUintProperty(i, queued->getUintProperty(i));
    setPublicProperty(env, record, "timer", timer->toAtom());
    setPublicProperty(env, record, "type", type->toAtom());
    setPublicProperty(env, record, "listener", listener->toAtom());
    setPublicProperty(env, record, "useCapture", booleanAtom(useCapture));
    setPublicProperty(env, record, "priority", AvmCore::intToAtom(priority));
    setPublicProperty(env, record, "useWeakReference", booleanAtom(useWeakReference));
    setPublicProperty(env, record, "pending", pending->toAtom());
    int32_t key = fieldValue<int32_t>(application, "nextReplay", env) + 1;
    setPrivateField(application, "nextReplay", AvmCore::intToAtom(key));
    timers->setAtomProperty(core->intToAtom(key), record);
    listenToTimer(timer, application, methodIndex_glimt_desktop_NativeApplication_private_onReplayTimer, env);
    glimt_utils_Timer_start(timer, env);
}

// Dispatches one queued event through the replay's dispatcher; the replay flag goes down
// however the dispatch ends, and a listener's error goes on out.
void replayEvent(ScriptObject* application, ScriptObject* dispatcher, ScriptObject* event, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    setPrivateField(application, "inDispatchInvokeEvent", trueAtom);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    if (setjmp(frame.jumpBuffer) == 0) {
        glimt_events_EventDispatcher_dispatchEvent(dispatcher, event, env);
        frame.endTry();
        setPrivateField(application, "inDispatchInvokeEvent", falseAtom);
        return;
    }
    frame.beginCatch();
    setPrivateField(application, "inDispatchInvokeEvent", falseAtom);
    core->throwException(core->pendingException());
}

double secondsSinceLastUserInput(MethodEnv*)
{
    return player::app::s_host ? player::app::s_host->timeSinceLastUserInput() : 0;
}

} // namespace

// The core makes the one object (PlayerAvmCore::nativeApplication), whoever asks first; its
// class keeps it too, so that the host's questions find it without making it.
Atom glimt_desktop_NativeApplication_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    if (ClassClosure* cls = eventsOf(env).apiClass(ApiClass::NativeApplication))
        setPrivateField(cls, "_nativeApplication", receiver->toAtom());
    setPrivateField(receiver, "_autoExit", trueAtom);
    setPrivateField(receiver, "_idleThreshold", AvmCore::intToAtom(kDefaultIdleThreshold));
    setPrivateField(receiver, "_systemIdleMode", env->toplevel()->core()->internConstantStringLatin1("normal")->toAtom());
    setPrivateField(receiver, "queuedEvents", ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0)->toAtom());
    Atom none[] = { nullObjectAtom };
    setPrivateField(receiver, "timers", builtinClassOf(env, BuiltinClassId::Object)->construct(0, none));
    if (ScriptObject* callback = boundMethodOf(receiver, methodIndex_glimt_desktop_NativeApplication_private_onNetworkChange, env))
        setPrivateField(receiver, "networkChangeCallback", callback->toAtom());
    // The key equivalents' listeners come after every other, in both phases.
    String* keyDown = env->toplevel()->core()->internConstantStringLatin1("keyDown");
    for (auto [method, capture] : { std::pair { methodIndex_glimt_desktop_NativeApplication_private_onKeyDownCapture, true },
             { methodIndex_glimt_desktop_NativeApplication_private_onKeyDownBubble, false } }) {
        if (ScriptObject* listener = boundMethodOf(receiver, method, env)) {
            glimt_desktop_NativeApplication_addEventListener(receiver, keyDown, static_cast<FunctionObject*>(listener),
                capture, std::numeric_limits<int32_t>::min(), false, env);
        }
    }
    return undefinedAtom;
}

// Only code of the application and runtime sandboxes reaches the object; code the player runs
// itself, outside any movie, has no sandbox to refuse.
ScriptObject* glimt_desktop_NativeApplication_static_get_nativeApplication(ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (caller && caller->sandboxType() != player::SandboxType::Application
        && caller->sandboxType() != player::SandboxType::Runtime) {
        Atom argv[] = { nullObjectAtom,
            core->internConstantStringLatin1("Only Application content can access the NativeApplication object.")->toAtom(),
            AvmCore::intToAtom(0) };
        core->throwAtom(builtinClassOf(env, BuiltinClassId::Error)->construct(2, argv));
    }
    return nativeApplication(*core);
}

// The icons are there when the player's component factory makes them (none on this device).
// An icon made only to be asked about is shown nowhere: it has no pictures yet.
bool glimt_desktop_NativeApplication_static_get_supportsDockIcon(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().componentFactory().createDockIcon() != nullptr;
}

bool glimt_desktop_NativeApplication_static_get_supportsSystemTrayIcon(ClassClosure*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().componentFactory().createSystemTrayIcon() != nullptr;
}

// A background worker's application is the worker itself: it reports "[Worker]".
String* glimt_desktop_NativeApplication_get_applicationID(ScriptObject*, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return env->toplevel()->core()->internConstantStringLatin1("[Worker]");
    const std::string& set = playerCore(env)->applicationID();
    return utf8(env->toplevel()->core(), set.empty() ? identity().applicationID : set);
}

String* glimt_desktop_NativeApplication_get_publisherID(ScriptObject*, MethodEnv* env)
{
    const std::string& set = playerCore(env)->publisherID();
    return utf8(env->toplevel()->core(), set.empty() ? identity().publisherID : set);
}

// A new XML object of the descriptor's text each time, so that a script's edits stay its own.
XMLObject* glimt_desktop_NativeApplication_get_applicationDescriptor(ScriptObject*, MethodEnv* env)
{
    const std::string& xml = identity().descriptorXML;
    if (xml.empty())
        return nullptr;
    AvmCore* core = env->toplevel()->core();
    // The XML parse takes the default namespace of the innermost method frame: with none set by
    // script, the calling frame's is the public one.
    if (MethodFrame* frame = core->currentMethodFrame(); frame && !frame->hasDxns() && frame->env()
        && !frame->env()->defaultXmlNamespace())
        frame->env()->setDefaultXmlNamespace(core->publicNamespace());
    Atom argv[] = { nullObjectAtom, utf8(core, xml)->toAtom() };
    return static_cast<XMLObject*>(objectOf(builtinClassOf(env, BuiltinClassId::XML)->construct(1, argv)));
}

String* glimt_desktop_NativeApplication_get_runtimeVersion(ScriptObject*, MethodEnv* env)
{
    return env->toplevel()->core()->internStringLatin1(playerCore(env)->runtimeVersion().c_str());
}

Atom glimt_desktop_NativeApplication_set_autoExit(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (!playerCore(env)->isWorkerCore())
        setPrivateField(receiver, "_autoExit", booleanAtom(value));
    return undefinedAtom;
}

// Five seconds to a day, in the main player only; a running presence timer keeps its delay
// until its next tick.
Atom glimt_desktop_NativeApplication_set_idleThreshold(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return undefinedAtom;
    if (value < 5 || value > 86400)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    setPrivateField(receiver, "_idleThreshold", AvmCore::intToAtom(value));
    return undefinedAtom;
}

int32_t glimt_desktop_NativeApplication_get_timeSinceLastUserInput(ScriptObject*, MethodEnv* env)
{
    return int32_t(secondsSinceLastUserInput(env));
}

String* glimt_desktop_NativeApplication_get_systemIdleMode(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToString(privateField(receiver, "_systemIdleMode"));
}

// "normal" or "keepAwake"; null is TypeError 2007 naming "idleMode", another text ArgumentError
// 2008. A worker's setting does nothing. This desktop has no idle timer to hold off: the mode
// is kept, as the device keeps it.
Atom glimt_desktop_NativeApplication_set_systemIdleMode(ScriptObject* receiver, String* value, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return undefinedAtom;
    if (!value)
        env->toplevel()->throwNullArgumentError("idleMode");
    if (!value->equalsLatin1("normal") && !value->equalsLatin1("keepAwake"))
        env->toplevel()->throwErrorOfClass(BuiltinClassId::ArgumentError, kInvalidEnumValueError,
            env->toplevel()->core()->internStringLatin1("systemIdleMode"));
    setPrivateField(receiver, "_systemIdleMode", value->toAtom());
    return undefinedAtom;
}

namespace {

// The application's window where the host has windows: the main stage's, made as
// Stage.nativeWindow makes it. None in a worker or without a window host (no window support:
// no active window and an empty list).
ScriptObject* applicationWindowOf(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore() || !core->stage())
        return nullptr;
    return glimt_display_Stage_get_nativeWindow(core->stage(), env);
}

} // namespace

ScriptObject* glimt_desktop_NativeApplication_get_activeWindow(ScriptObject*, MethodEnv* env)
{
    ScriptObject* window = applicationWindowOf(env);
    return window && glimt_display_NativeWindow_get_active(window, env) ? window : nullptr;
}

// The windows not closed, the last opened first: this desktop's one window.
ArrayObject* glimt_desktop_NativeApplication_get_openedWindows(ScriptObject*, MethodEnv* env)
{
    ArrayObject* windows = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    ScriptObject* window = applicationWindowOf(env);
    if (window && !glimt_display_NativeWindow_get_closed(window, env))
        windows->setUintProperty(0, window->toAtom());
    return windows;
}

namespace {

// The edit command goes to the view of the active window's stage as a key press of the
// command's special key; false in a worker, without an active window or without a view.
bool sendEditCommand(int32_t command, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore() || !glimt_desktop_NativeApplication_get_activeWindow(nullptr, env))
        return false;
    player::View* view = stageView(env);
    if (!view)
        return false;
    constexpr uint64_t kCommandFlag = 1;
    return view->keyPress(player::input::GlimtKey(command, true, false, false, false, false, false, kCommandFlag), true);
}

} // namespace

bool glimt_desktop_NativeApplication_copy(ScriptObject*, MethodEnv* env)
{
    return sendEditCommand(player::input::kKeyCopy, env);
}

bool glimt_desktop_NativeApplication_cut(ScriptObject*, MethodEnv* env)
{
    return sendEditCommand(player::input::kKeyCut, env);
}

bool glimt_desktop_NativeApplication_paste(ScriptObject*, MethodEnv* env)
{
    return sendEditCommand(player::input::kKeyPaste, env);
}

// Command 6 is the forward delete key, which clears a selection.
bool glimt_desktop_NativeApplication_clear(ScriptObject*, MethodEnv* env)
{
    return sendEditCommand(player::input::kKeyDelete, env);
}

bool glimt_desktop_NativeApplication_selectAll(ScriptObject*, MethodEnv* env)
{
    return sendEditCommand(player::input::kKeySelectAll, env);
}

// A key not yet taken is offered to the application's menu, or else to the active window's,
// where this device has them; an item that takes it ends the key's travel.
Atom glimt_desktop_NativeApplication_private_onKeyDownCapture(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    if (!event || glimt_events_Event_isDefaultPrevented(event, env))
        return undefinedAtom;
    ::player::MenuObject* menu = nullptr;
    if (glimt_desktop_NativeApplication_static_get_supportsMenu(nullptr, env)) {
        menu = glimt_desktop_NativeApplication_get_menu(receiver, env);
    } else if (ScriptObject* window = glimt_desktop_NativeApplication_get_activeWindow(receiver, env);
               window && glimt_display_NativeWindow_static_get_supportsMenu(nullptr, env)) {
        menu = glimt_display_NativeWindow_get_menu(window, env);
    }
    if (!menu)
        return undefinedAtom;
    bool taken = false;
    // A menu's listener that throws takes nothing.
    runCaught(env->toplevel()->core(),
        [&] { taken = glimt_display_NativeMenu_performKeyEquivalent(menu, event->toAtom(), env); });
    if (taken) {
        glimt_events_Event_preventDefault(event, env);
        glimt_events_Event_stopPropagation(event, env);
    }
    return undefinedAtom;
}

Atom glimt_desktop_NativeApplication_private_onKeyDownBubble(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    if (event && !glimt_events_Event_isDefaultPrevented(event, env))
        glimt_desktop_NativeApplication_performKeyEquivalent(receiver, event, env);
    return undefinedAtom;
}

// The window given, or else the last visible one of the opened windows, is activated; a
// worker's activation does nothing.
Atom glimt_desktop_NativeApplication_activate(ScriptObject* receiver, ScriptObject* window, MethodEnv* env)
{
    if (playerCore(env)->isWorkerCore())
        return undefinedAtom;
    if (!window) {
        ArrayObject* opened = glimt_desktop_NativeApplication_get_openedWindows(receiver, env);
        for (uint32_t i = opened->get_length(); i > 0 && !window; --i) {
            ScriptObject* candidate = objectOf(opened->getUintProperty(i - 1));
            if (candidate && glimt_display_NativeWindow_get_visible(candidate, env))
                window = candidate;
        }
    }
    if (window)
        glimt_display_NativeWindow_activate(window, env);
    return undefinedAtom;
}

Atom glimt_desktop_NativeApplication_exit(ScriptObject*, int32_t code, MethodEnv*)
{
    if (player::app::s_host)
        player::app::s_host->exit(code);
    return undefinedAtom;
}

// A late "invoke" or "browserInvoke" listener gets the events queued before it on the next
// tick; the first "userIdle" listener starts the presence timer. The base checks the
// arguments first, so a refused listener changes nothing.
Atom glimt_desktop_NativeApplication_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    glimt_events_EventDispatcher_addEventListener(receiver, type, listener, useCapture, priority, useWeakReference, env);
    if (isInvokeType(type)) {
        startReplay(receiver, type, listener, useCapture, priority, useWeakReference, env);
    } else if (type->equalsLatin1("userIdle")) {
        int32_t listeners = fieldValue<int32_t>(receiver, "nPresenceListeners", env);
        if (listeners == 0) {
            ScriptObject* timer = newTimer(env, double(fieldValue<int32_t>(receiver, "_idleThreshold", env)) * 1000.0, 0);
            setPrivateField(receiver, "presenceChangeTimer", timer->toAtom());
            listenToTimer(timer, receiver, methodIndex_glimt_desktop_NativeApplication_private_onCheckForPresenceChange, env);
            glimt_utils_Timer_start(timer, env);
        }
        setPrivateField(receiver, "nPresenceListeners", AvmCore::intToAtom(listeners + 1));
    }
    return undefinedAtom;
}

// The last "userIdle" listener stops the presence timer; a removal without an addition keeps
// the count at 0.
Atom glimt_desktop_NativeApplication_removeEventListener(
    ScriptObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    if (type && type->equalsLatin1("userIdle")) {
        int32_t listeners = fieldValue<int32_t>(receiver, "nPresenceListeners", env) - 1;
        if (listeners == 0) {
            if (ScriptObject* timer = objectOf(privateField(receiver, "presenceChangeTimer")))
                glimt_utils_Timer_stop(timer, env);
            setPrivateField(receiver, "presenceChangeTimer", nullObjectAtom);
        }
        setPrivateField(receiver, "nPresenceListeners", AvmCore::intToAtom(listeners < 0 ? 0 : listeners));
    }
    return glimt_events_EventDispatcher_removeEventListener(receiver, type, listener, useCapture, env);
}

// Invoke events are queued for late listeners (not while they are being replayed).
bool glimt_desktop_NativeApplication_dispatchEvent(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    if (privateField(receiver, "inDispatchInvokeEvent") != trueAtom) {
        if (!event)
            env->toplevel()->throwTypeError(kConvertNullError);
        ArrayObject* queued = arrayField(receiver, "queuedEvents");
        if (queued && isInvokeType(eventsOf(env).eventType(event))) {
            if (queued->get_length() >= kQueuedInvokeEvents)
                queued->removeAt(0);
            queued->setUintProperty(queued->get_length(), event->toAtom());
        }
    }
    return glimt_events_EventDispatcher_dispatchEvent(receiver, event, env);
}

// The replay timer's tick: its entry goes first (a listener that throws ends the replay but
// leaves nothing behind), then the queued events reach the listener in order.
Atom glimt_desktop_NativeApplication_private_onReplayTimer(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    ScriptObject* timers = objectOf(privateField(receiver, "timers"));
    ScriptObject* timer = event ? eventsOf(env).objectField(event, api::display::Field::EventTarget) : nullptr;
    if (!timers || !timer)
        return undefinedAtom;
    Atom record = nullObjectAtom;
    for (int32_t index = timers->nextNameIndex(0); index > 0; index = timers->nextNameIndex(index)) {
        Atom candidate = timers->nextValue(index);
        if (objectOf(candidate) && publicProperty(env, candidate, "timer") == timer->toAtom()) {
            record = candidate;
            timers->deleteAtomProperty(timers->nextName(index));
            break;
        }
    }
    if (!objectOf(record))
        return undefinedAtom;
    String* type = env->toplevel()->core()->atomToString(publicProperty(env, record, "type"));
    ScriptObject* listener = objectOf(publicProperty(env, record, "listener"));
    bool useCapture = publicProperty(env, record, "useCapture") == trueAtom;
    int32_t priority = env->toplevel()->core()->atomToInt32(publicProperty(env, record, "priority"));
    bool useWeakReference = publicProperty(env, record, "useWeakReference") == trueAtom;
    auto* pending = static_cast<ArrayObject*>(objectOf(publicProperty(env, record, "pending")));
    Atom argv[] = { nullObjectAtom, receiver->toAtom() };
    ScriptObject* dispatcher = objectOf(eventsOf(env).apiClass(ApiClass::EventDispatcher)->construct(1, argv));
    api::display::EventSystem& events = eventsOf(env);
    events.addListener(dispatcher, type, listener, useCapture, priority, useWeakReference);
    for (uint32_t i = 0; pending && i < pending->get_length(); ++i) {
        if (ScriptObject* queued = objectOf(pending->getUintProperty(i)))
            replayEvent(receiver, dispatcher, queued, env);
    }
    events.removeListener(dispatcher, type, listener, useCapture);
    return undefinedAtom;
}

// The host's network change: a burst of them restarts one wait, whose end sends
// "networkChange".
Atom glimt_desktop_NativeApplication_private_onNetworkChange(ScriptObject* receiver, MethodEnv* env)
{
    if (ScriptObject* waiting = objectOf(privateField(receiver, "networkChangeTimer"))) {
        glimt_utils_Timer_set_delay(waiting, kNetworkChangeDelay, env);
        return undefinedAtom;
    }
    ScriptObject* timer = newTimer(env, kNetworkChangeDelay, 1);
    setPrivateField(receiver, "networkChangeTimer", timer->toAtom());
    listenToTimer(timer, receiver, methodIndex_glimt_desktop_NativeApplication_private_onNetworkChangeTimer, env);
    glimt_utils_Timer_start(timer, env);
    return undefinedAtom;
}

Atom glimt_desktop_NativeApplication_private_onNetworkChangeTimer(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    setPrivateField(receiver, "networkChangeTimer", nullObjectAtom);
    ScriptObject* event = eventsOf(env).newEvent(env->toplevel()->core()->internStringLatin1("networkChange"), false, false);
    glimt_desktop_NativeApplication_dispatchEvent(receiver, event, env);
    return undefinedAtom;
}

// Polls the time since the last input: "userIdle" once it reaches the threshold, "userPresent"
// once input comes again; the next poll falls due when the threshold would be reached, or in
// half a second while the user stays idle.
Atom glimt_desktop_NativeApplication_private_onCheckForPresenceChange(ScriptObject* receiver, ScriptObject*, MethodEnv* env)
{
    int32_t threshold = fieldValue<int32_t>(receiver, "_idleThreshold", env);
    double idle = double(glimt_desktop_NativeApplication_get_timeSinceLastUserInput(receiver, env));
    double delay = std::trunc((threshold - idle) * 1000);
    bool wasIdle = booleanField(receiver, "bPresenceUserIsIdle");
    api::display::EventSystem& events = eventsOf(env);
    AvmCore* core = env->toplevel()->core();
    if (wasIdle) {
        if (idle < threshold) {
            setPrivateField(receiver, "bPresenceUserIsIdle", falseAtom);
            glimt_desktop_NativeApplication_dispatchEvent(
                receiver, events.newEvent(core->internStringLatin1("userPresent"), false, false), env);
        } else {
            delay = 500;
        }
    } else if (idle >= threshold) {
        setPrivateField(receiver, "bPresenceUserIsIdle", trueAtom);
        glimt_desktop_NativeApplication_dispatchEvent(
            receiver, events.newEvent(core->internStringLatin1("userIdle"), false, false), env);
        delay = 500;
    }
    if (ScriptObject* timer = objectOf(privateField(receiver, "presenceChangeTimer")))
        glimt_utils_Timer_set_delay(timer, delay < 0 ? double(threshold) * 1000 : delay, env);
    return undefinedAtom;
}

// --- File types and default applications

namespace {

// The first child element of the node with the local name, or null.
XMLObject* childElement(XMLObject* parent, const char* name, MethodEnv* env)
{
    if (!parent)
        return nullptr;
    AvmCore* core = env->toplevel()->core();
    XMLListObject* children = parent->children();
    for (int32_t i = 0; children && i < children->length(); ++i) {
        auto* child = dynamic_cast<XMLObject*>(objectOf(children->getUintProperty(uint32_t(i))));
        if (!child || !child->nodeKind()->equalsLatin1("element"))
            continue;
        String* local = core->atomToStringOrNull(child->localName());
        if (local && local->equalsLatin1(name))
            return child;
    }
    return nullptr;
}

// The text of a child element of the node, the empty string when it has none.
String* childText(XMLObject* parent, const char* name, MethodEnv* env)
{
    XMLObject* child = childElement(parent, name, env);
    return child ? env->toplevel()->core()->atomToString(child->toAtom()) : env->toplevel()->core()->emptyString();
}

// The descriptor's file type (an element under "fileTypes") whose "extension", lower-cased,
// is the extension; ArgumentError 2004 when none is. Elements are matched by their local
// names. A null extension, or a descriptor without "fileTypes", is the null-reference error.
XMLObject* knownFileType(ScriptObject* receiver, String* extension, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!extension)
        toplevel->throwTypeError(kConvertNullError);
    XMLObject* descriptor = glimt_desktop_NativeApplication_get_applicationDescriptor(receiver, env);
    XMLObject* fileTypes = childElement(descriptor, "fileTypes", env);
    if (!fileTypes)
        toplevel->throwTypeError(kConvertNullError);
    XMLListObject* types = fileTypes->children();
    for (int32_t i = 0; types && i < types->length(); ++i) {
        auto* type = dynamic_cast<XMLObject*>(objectOf(types->getUintProperty(uint32_t(i))));
        if (!type || !type->nodeKind()->equalsLatin1("element"))
            continue;
        if (childText(type, "extension", env)->toLowerCase()->equals(extension))
            return type;
    }
    toplevel->throwArgumentError(kInvalidParameterError);
}

} // namespace

// "qor", in any case, is the runtime's own and never the application's.
Atom glimt_desktop_NativeApplication_verifyKnownExtension(ScriptObject* receiver, String* extension, MethodEnv* env)
{
    if (!extension)
        env->toplevel()->throwTypeError(kConvertNullError);
    String* lower = extension->toLowerCase();
    if (lower->equalsLatin1("qor"))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    knownFileType(receiver, lower, env);
    return undefinedAtom;
}

String* glimt_desktop_NativeApplication_getKnownExtensionName(ScriptObject* receiver, String* extension, MethodEnv* env)
{
    return childText(knownFileType(receiver, extension, env), "name", env);
}

String* glimt_desktop_NativeApplication_getKnownExtensionContentType(
    ScriptObject* receiver, String* extension, MethodEnv* env)
{
    return childText(knownFileType(receiver, extension, env), "contentType", env);
}

// The file type's four icon pictures, each possibly empty: 16, 32, 48 and 128 pixels a side.
ArrayObject* glimt_desktop_NativeApplication_getKnownExtensionIcons(ScriptObject* receiver, String* extension, MethodEnv* env)
{
    XMLObject* icon = childElement(knownFileType(receiver, extension, env), "icon", env);
    ArrayObject* icons = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    static const char* const sizes[] = { "image16x16", "image32x32", "image48x48", "image128x128" };
    for (uint32_t i = 0; i < 4; ++i)
        icons->setUintProperty(i, childText(icon, sizes[i], env)->toAtom());
    return icons;
}

// --- The area's classes

void makeAppClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_events_InvokeEvent, maker.made(classIndex_glimt_events_Event), ApiClass::InvokeEvent);
    maker.make(classIndex_glimt_desktop_NativeApplication, maker.made(classIndex_glimt_events_EventDispatcher),
        ApiClass::NativeApplication);
    maker.make(classIndex_glimt_events_LocationChangeEvent, maker.made(classIndex_glimt_events_Event),
        ApiClass::LocationChangeEvent);
    maker.make(classIndex_glimt_media_StageWebView, maker.made(classIndex_glimt_events_EventDispatcher));
    maker.make(classIndex_glimt_media_StageWebViewImpl, maker.made(classIndex_glimt_display_Sprite));
}

} // namespace pondrak::playerlib

namespace player::app {

using pondrak::Atom;
using pondrak::ScriptObject;

bool dispatchInvokeEvent(PlayerAvmCore& core, const InvokeData& invoke)
{
    bool prevented = false;
    core.runNative([&] {
        ScriptObject* application = pondrak::playerlib::nativeApplication(core);
        if (!application)
            return;
        using namespace pondrak;
        using playerlib::stringOrNull;
        ArrayObject* arguments = ArrayObject::create(core.toplevel()->builtinClass(BuiltinClassId::Array), 0);
        for (const std::optional<std::string>& argument : invoke.arguments)
            arguments->insertAt(int32_t(arguments->get_length()), stringOrNull(&core, argument));
        api::display::EventSystem& events = core.events();
        Atom argv[] = { nullObjectAtom, core.internStringLatin1("invoke")->toAtom(), falseAtom, falseAtom,
            playerlib::utf8(&core, invoke.currentDirectory)->toAtom(), arguments->toAtom(),
            stringOrNull(&core, invoke.reason) };
        ScriptObject* event = pondrak::objectOf(events.apiClass(api::display::ApiClass::InvokeEvent)->construct(6, argv));
        if (!event)
            return;
        // Through the object's own dispatchEvent, which queues the event for late listeners.
        Toplevel* toplevel = core.toplevel();
        Atom dispatch = toplevel->getPublicProperty(application->toAtom(), core.internStringLatin1("dispatchEvent"));
        Atom call[] = { application->toAtom(), event->toAtom() };
        prevented = toplevel->callFunction(dispatch, 1, call) == falseAtom;
    });
    return prevented;
}

void notifyNetworkChange(PlayerAvmCore& core)
{
    core.runNative([&] {
        ScriptObject* application = pondrak::playerlib::nativeApplication(core);
        Atom callback = application ? pondrak::privateField(application, "networkChangeCallback") : pondrak::nullObjectAtom;
        if (!pondrak::objectOf(callback))
            return;
        Atom argv[] = { pondrak::nullObjectAtom };
        core.toplevel()->callFunction(callback, 0, argv);
    });
    notifyNetConnectionsOfNetworkChange(core);
}

bool watchesNetworkChanges(PlayerAvmCore& core)
{
    return hasApplicationListener(core, "networkChange") || hasNetworkConnections(core);
}

// The object is found where its constructor left it, without making it.
bool hasApplicationListener(PlayerAvmCore& core, const char* type)
{
    pondrak::ClassClosure* cls = core.events().apiClass(api::display::ApiClass::NativeApplication);
    if (!cls)
        return false;
    ScriptObject* application = pondrak::objectOf(pondrak::privateField(cls, "_nativeApplication"));
    return application && core.events().hasListener(application, core.internStringLatin1(type));
}

bool dispatchApplicationEvent(PlayerAvmCore& core, const char* type, bool cancelable, bool onlyWithListener)
{
    if (onlyWithListener && !hasApplicationListener(core, type))
        return false;
    bool prevented = false;
    core.runNative([&] {
        ScriptObject* application = pondrak::playerlib::nativeApplication(core);
        if (application)
            prevented = core.events().dispatchSimpleEvent(application, core.internStringLatin1(type), false, cancelable);
    });
    return prevented;
}

} // namespace player::app
