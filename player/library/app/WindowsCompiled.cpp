// The compiled methods of the native window classes (NativeWindowInitOptions, NativeWindow and
// their events) and of the icon classes, and the host's entries into them. A window object
// keeps the number of its platform window in a private field; its icon keeps the same number,
// so both find the platform window in one table. The application's first window sits in a
// static field of its class.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/app/NativeWindowHost.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace player::app {

namespace {

// A plain pointer that this code neither creates nor deletes, so the host has to stay alive for as
// long as it is set. While it is null, isSupported reads false and a new NativeWindow gets no
// platform window.
NativeWindowHost* s_windowHost = nullptr;

} // namespace

// Replaces whatever host was set before; null turns window support off for windows made later.
// Platform windows already in the table are not touched.
void setNativeWindowHost(NativeWindowHost* host)
{
    s_windowHost = host;
}

// Moves the window sideways and keeps its width by shifting both edges by the same amount.
void PlatformNativeWindow::setX(int32_t value)
{
    WindowBounds bounds = getBounds();
    // The right edge has to be moved first, as it needs the old left edge. With xmin 10 and xmax
    // 110, a value of 30 gives xmax 110 + (30 - 10) = 130 and then xmin 30, still 100 wide.
    // Swapping the two lines would make the difference 0 and shrink the window to 80.
    bounds.xmax += value - bounds.xmin;
    bounds.xmin = value;
    setBounds(bounds);
}

// The vertical twin of setX: the height is kept, and ymax has to be shifted while ymin still holds
// the old value.
void PlatformNativeWindow::setY(int32_t value)
{
    WindowBounds bounds = getBounds();
    bounds.ymax += value - bounds.ymin;
    bounds.ymin = value;
    setBounds(bounds);
}

// The left edge stays in place and the right edge moves: xmin 10 and a value of 200 give xmax 210.
void PlatformNativeWindow::setWidth(int32_t value)
{
    WindowBounds bounds = getBounds();
    bounds.xmax = bounds.xmin + value;
    setBounds(bounds);
}

// As setWidth, with the top edge held in place and the bottom edge moved.
void PlatformNativeWindow::setHeight(int32_t value)
{
    WindowBounds bounds = getBounds();
    bounds.ymax = bounds.ymin + value;
    setBounds(bounds);
}

} // namespace player::app

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::app::PlatformNativeWindow;
using player::app::WindowBounds;
using player::app::WindowDisplayState;

namespace {

// The platform windows of the window objects, and of their icons, by number.
NativeStateTable<PlatformNativeWindow>& windows()
{
    // Built on the first call and shared by the whole process. The name given is the private field
    // in which an object carries its number, the same field that get_icon copies to the icon.
    static NativeStateTable<PlatformNativeWindow> table("_window");
    return table;
}

// Null for a null object as well as for one whose number is not in the table. Callers rely on this
// one null check to cover an empty window, and the host entries pass the result of initialWindow
// without testing it first.
PlatformNativeWindow* platformWindow(ScriptObject* object)
{
    return object ? windows().find(object) : nullptr;
}

// The names of the option codes. A stored 3 of the type (modal) reads "lightweight".
const char* const kTypeNames[] = { "normal", "lightweight", "utility", "lightweight" };
// Writing needs its own table because codeOf returns the first match. Here "lightweight" gives 1
// and "modal" gives 3; searching kTypeNames instead would refuse "modal". Since a 3 reads as
// "lightweight", writing a type back as it was read turns 3 into 1.
const char* const kTypeWritten[] = { "normal", "lightweight", "utility", "modal" };
// The position in each table is the stored code, so reordering the names would change the meaning
// of codes already stored and of those handed to the host.
const char* const kChromeNames[] = { "standard", "alternate", "utility", "none" };
const char* const kRenderModeNames[] = { "auto", "cpu", "gpu", "direct" };

// The code whose name the value is; -1 for any other value, null included.
int32_t codeOf(String* value, const char* const (&names)[4])
{
    // The bound 4 matches the array size in the parameter type, so a table of another length does
    // not compile. A null value fails the test on every pass and ends at -1.
    for (int32_t i = 0; i < 4; ++i) {
        if (value && value->equalsLatin1(names[i]))
            return i;
    }
    return -1;
}

// The code is unsigned, so a negative number stored in the field arrives as a very large one,
// fails the range test and gives null rather than an index before the table.
String* nameOrNull(MethodEnv* env, uint32_t code, const char* const (&names)[4])
{
    return code < 4 ? env->toplevel()->core()->internConstantStringLatin1(names[code]) : nullptr;
}

// A written option name as its code; ArgumentError 2004 for any other, the field unchanged.
void writeCode(ScriptObject* receiver, const char* field, String* value, const char* const (&names)[4], MethodEnv* env)
{
    int32_t code = codeOf(value, names);
    if (code < 0)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    setPrivateField(receiver, field, AvmCore::intToAtom(code));
}

// Returned as unsigned for the range tests of the getters: a stored -1 becomes 4294967295, which
// is not below 4.
uint32_t codeField(ScriptObject* object, const char* field, MethodEnv* env)
{
    return uint32_t(env->toplevel()->core()->atomToInt32(privateField(object, field)));
}

// Takes the options object's fields as plain values for the host. The result is a snapshot: a
// later change to the script's object does not alter it.
player::app::WindowOptions optionsOf(ScriptObject* initOptions, MethodEnv* env)
{
    player::app::WindowOptions options;
    options.type = int32_t(codeField(initOptions, "_type", env));
    options.systemChrome = int32_t(codeField(initOptions, "_systemChrome", env));
    options.renderMode = codeField(initOptions, "_renderMode", env);
    options.transparent = booleanField(initOptions, "_transparent");
    options.minimizable = booleanField(initOptions, "_minimizable");
    options.maximizable = booleanField(initOptions, "_maximizable");
    options.resizable = booleanField(initOptions, "_resizable");
    return options;
}

// The reverse of optionsOf, over the same seven fields; an option added to one has to be added to
// the other. The "_owner" field, which get_owner reads, is left alone here.
void setOptionFields(ScriptObject* initOptions, const player::app::WindowOptions& options)
{
    setPrivateField(initOptions, "_type", AvmCore::intToAtom(options.type));
    setPrivateField(initOptions, "_systemChrome", AvmCore::intToAtom(options.systemChrome));
    setPrivateField(initOptions, "_renderMode", AvmCore::intToAtom(int32_t(options.renderMode)));
    setPrivateField(initOptions, "_transparent", booleanAtom(options.transparent));
    setPrivateField(initOptions, "_minimizable", booleanAtom(options.minimizable));
    setPrivateField(initOptions, "_maximizable", booleanAtom(options.maximizable));
    setPrivateField(initOptions, "_resizable", booleanAtom(options.resizable));
}

// The class is looked up through the environment's event system, so the "_initialWindow" field
// read and written here belongs to the class of that player core.
ClassClosure* windowClass(MethodEnv* env)
{
    return eventsOf(env).apiClass(ApiClass::NativeWindow);
}

// Null until private_init has stored a window, and null for a missing class. This is the test for
// whether the application already has its window.
ScriptObject* initialWindowOf(ClassClosure* cls)
{
    return cls ? objectOf(privateField(cls, "_initialWindow")) : nullptr;
}

const char* displayStateName(WindowDisplayState state)
{
    switch (state) {
    case WindowDisplayState::Minimized:
        return "minimized";
    case WindowDisplayState::Maximized:
        return "maximized";
    default:
        return "normal";
    }
}

// A Rectangle of the bounds; made in the core's own terms, for the host's entries too.
ScriptObject* windowRectangle(player::PlayerAvmCore& core, const WindowBounds& bounds)
{
    // The first slot is for the receiver, which construct fills, and is not counted: five atoms,
    // count 4. Rectangle takes a width and a height, so the far edges are turned into sizes: xmin
    // 10 and xmax 110 pass as x 10, width 100.
    Atom argv[] = { nullObjectAtom, core.doubleToAtom(bounds.xmin), core.doubleToAtom(bounds.ymin),
        core.doubleToAtom(bounds.width()), core.doubleToAtom(bounds.height()) };
    return objectOf(core.events().apiClass(ApiClass::Rectangle)->construct(4, argv));
}

// "move" when the place changed and "resize" when the size did, each with the bounds before
// and after.
void dispatchBoundsEvents(
    ScriptObject* window, const WindowBounds& before, const WindowBounds& after, player::PlayerAvmCore& core)
{
    api::display::EventSystem& events = core.events();
    auto dispatch = [&](const char* type) {
        // New rectangles are built for every event, so a listener of "move" that alters the ones
        // it was given does not change what "resize" carries.
        Atom argv[] = { windowRectangle(core, before)->toAtom(), windowRectangle(core, after)->toAtom() };
        ScriptObject* event
            = events.newEvent(core.internStringLatin1(type), false, false, ApiClass::NativeWindowBoundsEvent, argv, 2);
        events.dispatchEvent(window, event);
    };
    // The two tests are independent. Dragging the left edge from 10 to 20 with the right edge at
    // 110 changes both the place and the width (100 to 90), so "move" is sent first and then
    // "resize".
    if (before.xmin != after.xmin || before.ymin != after.ymin)
        dispatch("move");
    if (before.width() != after.width() || before.height() != after.height())
        dispatch("resize");
}

// Applies a change of the window's bounds made by the script, then reports it. What the
// script was told is the window's report from now on: the window system's next change is
// measured from it.
template <typename Change> void changeBounds(ScriptObject* receiver, MethodEnv* env, Change change)
{
    // Shared by the setters of bounds, x, y, width and height. With no platform window, or a
    // closed one, the change is dropped without an error or an event.
    PlatformNativeWindow* window = platformWindow(receiver);
    if (!window || window->isClosed())
        return;
    WindowBounds before = window->getBounds();
    change(*window);
    // The bounds are read back instead of being taken from the request, so the events and the
    // report carry what the platform window really has. If it kept its old bounds, no event is
    // sent.
    WindowBounds after = window->getBounds();
    player::app::WindowReport report = window->reported();
    // Just the bounds are renewed in a copy of the report. A change of state or focus that the
    // scripts have not heard of yet keeps its old value there and is still found by
    // dispatchWindowChanges.
    report.bounds = after;
    // Stored before the events go out: a listener that moves the window again runs changeBounds
    // afresh and stores a newer report, which must not be overwritten afterwards.
    window->setReported(report);
    dispatchBoundsEvents(receiver, before, after, *playerCore(env));
}

// A window coordinate from a script number: the nearest integer (a half to the even one),
// and 0 for a number that is not finite.
int32_t windowCoordinate(double value)
{
    // Tested first, since NaN and the infinities have no integer to round to. As examples of the
    // rounding, 2.5 gives 2 and 3.5 gives 4.
    if (!std::isfinite(value))
        return 0;
    return roundedEdge(value);
}

// What the script asked of the window, kept apart from the state that results: Restore asks for
// Normal, but the state reached is read from the platform afterwards.
enum class StateChange {
    Minimize,
    Maximize,
    Restore,
};

// "displayStateChanging" (cancelable) with the state asked for, then the platform's change
// and "displayStateChange" when the window's state did change.
void changeDisplayState(ScriptObject* receiver, StateChange change, MethodEnv* env)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    if (!window || window->isClosed())
        return;
    WindowDisplayState before = window->displayState();
    WindowDisplayState wanted = change == StateChange::Minimize ? WindowDisplayState::Minimized
        : change == StateChange::Maximize                       ? WindowDisplayState::Maximized
                                                                : WindowDisplayState::Normal;
    // Asking for the state the window already has sends no events, so restore() on a normal window
    // does nothing.
    if (wanted == before)
        return;
    api::display::EventSystem& events = eventsOf(env);
    AvmCore* core = env->toplevel()->core();
    // Both events carry the state from before the request. They can differ in the second state:
    // "displayStateChanging" names the one asked for, "displayStateChange" the one the platform
    // window reports.
    auto event = [&](const char* type, bool cancelable, WindowDisplayState after) {
        Atom argv[] = { core->internConstantStringLatin1(displayStateName(before))->toAtom(),
            core->internConstantStringLatin1(displayStateName(after))->toAtom() };
        return events.newEvent(
            core->internStringLatin1(type), false, cancelable, ApiClass::NativeWindowDisplayStateEvent, argv, 2);
    };
    // A false result means that a listener cancelled the event; the platform window has not been
    // told anything at this point.
    if (!events.dispatchEvent(receiver, event("displayStateChanging", true, wanted)))
        return;
    // A listener may have closed the window.
    window = platformWindow(receiver);
    if (!window || window->isClosed())
        return;
    if (change == StateChange::Minimize)
        window->minimize();
    else if (change == StateChange::Maximize)
        window->maximize();
    else
        window->restore();
    // Read back because the platform window may not have changed yet, or may have reached a state
    // other than the one asked for.
    WindowDisplayState after = window->displayState();
    player::app::WindowReport report = window->reported();
    report.state = after;
    // Set when the platform window still shows the old state, so that the script has heard
    // "displayStateChanging" but no result. Example: maximize() on a normal window that still
    // reads normal stores true and sends nothing more. When the host later finds it maximized,
    // dispatchDesktopChanges leaves out the second "displayStateChanging" and sends
    // "displayStateChange" alone.
    report.stateChangeAnnounced = after == before;
    window->setReported(report);
    if (after != before)
        events.dispatchEvent(receiver, event("displayStateChange", false, after));
}

// What the window system changed since the scripts last heard: the place and size, then the
// display state, then the focus. Each event is dispatched with the window's report already
// renewed, so that a listener's own change of the window is measured from the new state.
void dispatchDesktopChanges(ScriptObject* receiver, PlatformNativeWindow& window, player::PlayerAvmCore& core)
{
    // Both reports are copies, so the comparisons further down keep to this one step from before
    // to now, even when a listener of an earlier event changes the window and renews its report.
    player::app::WindowReport before = window.reported();
    player::app::WindowReport now = window.current();
    window.setReported(now);
    dispatchBoundsEvents(receiver, before.bounds, now.bounds, core);
    api::display::EventSystem& events = core.events();
    // Here the window has already changed, so both events are sent as not cancelable, unlike the
    // "displayStateChanging" of changeDisplayState.
    if (now.state != before.state) {
        auto stateEvent = [&](const char* type) {
            Atom argv[] = { core.internConstantStringLatin1(displayStateName(before.state))->toAtom(),
                core.internConstantStringLatin1(displayStateName(now.state))->toAtom() };
            events.dispatchEvent(receiver,
                events.newEvent(
                    core.internStringLatin1(type), false, false, ApiClass::NativeWindowDisplayStateEvent, argv, 2));
        };
        // True when the script's own request already sent this event and the platform window
        // changed later; sending it again would announce one change twice.
        if (!before.stateChangeAnnounced)
            stateEvent("displayStateChanging");
        stateEvent("displayStateChange");
    }
    if (now.active != before.active)
        events.dispatchSimpleEvent(
            receiver, core.internStringLatin1(now.active ? "activate" : "deactivate"), false, false);
}

} // namespace

// --- glimt.display.NativeWindowInitOptions

// The defaults: standard chrome, a normal window of the automatic render mode, opaque, which
// may be minimised, maximised and resized.
Atom glimt_display_NativeWindowInitOptions_iinit(ScriptObject* receiver, MethodEnv*)
{
    // The default values are those a fresh WindowOptions holds, so they are kept in one place for
    // the scripts and for the host.
    setOptionFields(receiver, player::app::WindowOptions());
    return undefinedAtom;
}

String* glimt_display_NativeWindowInitOptions_get_systemChrome(ScriptObject* receiver, MethodEnv* env)
{
    uint32_t code = codeField(receiver, "_systemChrome", env);
    // Unlike type and renderMode, which read null for a code outside the table, an unknown chrome
    // code falls back to 0 and reads "standard".
    return nameOrNull(env, code < 4 ? code : 0, kChromeNames);
}

// Compared in the order "none", "standard", "alternate", "utility".
Atom glimt_display_NativeWindowInitOptions_set_systemChrome(ScriptObject* receiver, String* value, MethodEnv* env)
{
    writeCode(receiver, "_systemChrome", value, kChromeNames, env);
    return undefinedAtom;
}

String* glimt_display_NativeWindowInitOptions_get_type(ScriptObject* receiver, MethodEnv* env)
{
    return nameOrNull(env, codeField(receiver, "_type", env), kTypeNames);
}

Atom glimt_display_NativeWindowInitOptions_set_type(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // Stores through kTypeWritten, while the getter reads through kTypeNames; "modal" is therefore
    // accepted and stored as 3, then read as "lightweight".
    writeCode(receiver, "_type", value, kTypeWritten, env);
    return undefinedAtom;
}

String* glimt_display_NativeWindowInitOptions_get_renderMode(ScriptObject* receiver, MethodEnv* env)
{
    return nameOrNull(env, codeField(receiver, "_renderMode", env), kRenderModeNames);
}

Atom glimt_display_NativeWindowInitOptions_set_renderMode(ScriptObject* receiver, String* value, MethodEnv* env)
{
    // The position in the table is stored: "gpu" is kept as 2 and goes to the host as that number
    // in optionsOf.
    writeCode(receiver, "_renderMode", value, kRenderModeNames, env);
    return undefinedAtom;
}

// --- glimt.display.NativeWindow

// Only the main player has windows: a worker is refused with 3731.
Atom glimt_display_NativeWindow_iinit(ScriptObject* receiver, ScriptObject* initOptions, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    if (core->isWorkerCore())
        core->throwFormattedError(BuiltinClassId::IllegalOperationError, player::kNotAvailableInContextError, {});
    // Runs before private_init, which may return early, so a window that stays empty is still a
    // complete event dispatcher.
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return glimt_display_NativeWindow_private_init(receiver, initOptions, true, env);
}

// The first window initialised is the application's: it shows the main stage in the host's
// platform window. Every later one stays empty (no stage, no platform window), as this desktop
// shows one window.
Atom glimt_display_NativeWindow_private_init(ScriptObject* receiver, ScriptObject* initOptions, bool defaultWindowOnly,
    MethodEnv* env)
{
    ClassClosure* cls = windowClass(env);
    // The constructor passes true, so a second window returns here without an error and without
    // "_options", even when its initOptions is null. With false the call goes on to the null check
    // and then to the not-implemented error.
    if (initialWindowOf(cls) && defaultWindowOnly)
        return undefinedAtom;
    if (!initOptions)
        env->toplevel()->throwNullArgumentError("initOptions");
    if (initialWindowOf(cls))
        env->toplevel()->throwNotImplementedError("glimt.display.NativeWindow: a second window");
    // The window keeps the options object itself. Its getters read that object on each call, and
    // so do the checks in minimize and maximize, while the platform window got the values once,
    // when it was made.
    setPrivateField(receiver, "_options", initOptions->toAtom());
    if (ScriptObject* stage = playerCore(env)->stage())
        setPrivateField(receiver, "_stage", stage->toAtom());
    // Stored before the host is asked, so the window counts as the first one even when there is no
    // host or the host returns null. dispatchWindowClose does not clear the field: after a close,
    // a new window still finds it taken.
    setPrivateField(cls, "_initialWindow", receiver->toAtom());
    if (player::app::s_windowHost) {
        if (std::unique_ptr<PlatformNativeWindow> made
            = player::app::s_windowHost->createPlatformWindow(optionsOf(initOptions, env))) {
            // The starting point for later comparisons. Without it, the first
            // dispatchWindowChanges would measure from a report that was not taken from this
            // window and could announce changes that did not happen.
            made->setReported(made->current());
            // The table takes ownership of the platform window here, and from now on
            // platformWindow finds it by the receiver.
            windows().add(receiver, std::move(made));
        }
    }
    return undefinedAtom;
}

bool glimt_display_NativeWindow_static_get_isSupported(ClassClosure*, MethodEnv*)
{
    // Follows the host pointer at the moment of the call, so the answer changes when a host is set
    // or removed.
    return player::app::s_windowHost != nullptr;
}

String* glimt_display_NativeWindow_get_title(ScriptObject* receiver, MethodEnv* env)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    // A window without a platform window reads an empty title, not null.
    return utf8(env->toplevel()->core(), window ? window->title() : std::string());
}

Atom glimt_display_NativeWindow_set_title(ScriptObject* receiver, String* value, MethodEnv*)
{
    // A null title is passed on as an empty one; without a platform window the value is dropped
    // and the getter goes on reading empty.
    if (PlatformNativeWindow* window = platformWindow(receiver))
        window->setTitle(value ? player::PlayerAvmCore::utf8(value) : std::string());
    return undefinedAtom;
}

ScriptObject* glimt_display_NativeWindow_get_bounds(ScriptObject* receiver, MethodEnv* env)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    // A new Rectangle on each call, so changing its x or width does not move the window until the
    // rectangle is written back through set_bounds.
    return windowRectangle(*playerCore(env), window ? window->getBounds() : WindowBounds());
}

Atom glimt_display_NativeWindow_set_bounds(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("bounds");
    // All four numbers are read and rounded before the window is touched. The size is rounded on
    // its own, not derived from rounded edges: x 10.5 and width 100.5 give 10 and 100, so the
    // right edge is 110, although the exact edge is 111.
    int32_t x = windowCoordinate(numberProperty(value, "x", env));
    int32_t y = windowCoordinate(numberProperty(value, "y", env));
    int32_t width = windowCoordinate(numberProperty(value, "width", env));
    int32_t height = windowCoordinate(numberProperty(value, "height", env));
    changeBounds(receiver, env, [&](PlatformNativeWindow& window) {
        // The order is xmin, xmax, ymin, ymax, not the x, y, width, height of Rectangle; both
        // horizontal edges come first.
        window.setBounds({ x, x + width, y, y + height });
    });
    return undefinedAtom;
}

double glimt_display_NativeWindow_get_x(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return window ? window->getBounds().xmin : 0;
}

Atom glimt_display_NativeWindow_set_x(ScriptObject* receiver, double value, MethodEnv* env)
{
    // Goes through changeBounds like the other place and size setters, so one assignment gives at
    // most one "move" and one "resize". The value is rounded inside the change and is not used for
    // a closed window.
    changeBounds(receiver, env, [&](PlatformNativeWindow& window) { window.setX(windowCoordinate(value)); });
    return undefinedAtom;
}

double glimt_display_NativeWindow_get_y(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return window ? window->getBounds().ymin : 0;
}

Atom glimt_display_NativeWindow_set_y(ScriptObject* receiver, double value, MethodEnv* env)
{
    changeBounds(receiver, env, [&](PlatformNativeWindow& window) { window.setY(windowCoordinate(value)); });
    return undefinedAtom;
}

double glimt_display_NativeWindow_get_width(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return window ? window->getBounds().width() : 0;
}

Atom glimt_display_NativeWindow_set_width(ScriptObject* receiver, double value, MethodEnv* env)
{
    changeBounds(receiver, env, [&](PlatformNativeWindow& window) { window.setWidth(windowCoordinate(value)); });
    return undefinedAtom;
}

double glimt_display_NativeWindow_get_height(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return window ? window->getBounds().height() : 0;
}

Atom glimt_display_NativeWindow_set_height(ScriptObject* receiver, double value, MethodEnv* env)
{
    changeBounds(receiver, env, [&](PlatformNativeWindow& window) { window.setHeight(windowCoordinate(value)); });
    return undefinedAtom;
}

bool glimt_display_NativeWindow_get_visible(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    // The closed test comes before the question to the platform window, so a closed window reads
    // not visible whatever it would answer.
    return window && !window->isClosed() && window->isVisible();
}

Atom glimt_display_NativeWindow_set_visible(ScriptObject* receiver, bool value, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    if (window && !window->isClosed())
        window->setVisible(value);
    return undefinedAtom;
}

// A window that never had a platform window reads closed.
bool glimt_display_NativeWindow_get_closed(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return !window || window->isClosed();
}

bool glimt_display_NativeWindow_get_active(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    return window && !window->isClosed() && window->isActive();
}

String* glimt_display_NativeWindow_get_displayState(ScriptObject* receiver, MethodEnv* env)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    WindowDisplayState state = window ? window->displayState() : WindowDisplayState::Normal;
    // Without a platform window the state reads "normal", the same name as for an ordinary open
    // window; "closed" is what tells the two apart.
    return env->toplevel()->core()->internConstantStringLatin1(displayStateName(state));
}

// The options the window was made with.
String* glimt_display_NativeWindow_get_systemChrome(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* options = objectOf(privateField(receiver, "_options"));
    // A window that private_init left empty has no options object and reads null here, as it does
    // for type and renderMode.
    return options ? glimt_display_NativeWindowInitOptions_get_systemChrome(options, env) : nullptr;
}

String* glimt_display_NativeWindow_get_type(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* options = objectOf(privateField(receiver, "_options"));
    return options ? glimt_display_NativeWindowInitOptions_get_type(options, env) : nullptr;
}

String* glimt_display_NativeWindow_get_renderMode(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* options = objectOf(privateField(receiver, "_options"));
    return options ? glimt_display_NativeWindowInitOptions_get_renderMode(options, env) : nullptr;
}

namespace {

// False when the window has no options object. That also makes minimize and maximize return at
// once on an empty window.
bool windowOptionFlag(ScriptObject* window, const char* field)
{
    ScriptObject* options = objectOf(privateField(window, "_options"));
    return options && booleanField(options, field);
}

} // namespace

bool glimt_display_NativeWindow_get_transparent(ScriptObject* receiver, MethodEnv*)
{
    return windowOptionFlag(receiver, "_transparent");
}

bool glimt_display_NativeWindow_get_minimizable(ScriptObject* receiver, MethodEnv*)
{
    return windowOptionFlag(receiver, "_minimizable");
}

bool glimt_display_NativeWindow_get_maximizable(ScriptObject* receiver, MethodEnv*)
{
    return windowOptionFlag(receiver, "_maximizable");
}

bool glimt_display_NativeWindow_get_resizable(ScriptObject* receiver, MethodEnv*)
{
    return windowOptionFlag(receiver, "_resizable");
}

ScriptObject* glimt_display_NativeWindow_get_owner(ScriptObject* receiver, MethodEnv*)
{
    ScriptObject* options = objectOf(privateField(receiver, "_options"));
    // Read from the options object, where the owner is kept, and not from the window itself.
    return options ? objectOf(privateField(options, "_owner")) : nullptr;
}

// The window's icon, made on first use; it reaches the window system through the window's
// platform window.
ScriptObject* glimt_display_NativeWindow_get_icon(ScriptObject* receiver, MethodEnv* env)
{
    // Kept in "_icon" after the first call, so repeated reads return the same object along with
    // the bitmaps set on it.
    if (ScriptObject* icon = objectOf(privateField(receiver, "_icon")))
        return icon;
    Atom argv[] = { nullObjectAtom };
    ScriptObject* icon = objectOf(eventsOf(env).apiClass(ApiClass::NativeWindowIcon)->construct(0, argv));
    if (!icon)
        return nullptr;
    // The icon gets the window's number, not a platform window of its own; platformWindow then
    // works for both. It is copied after construction and before the icon is handed out, so the
    // first set_bitmaps can already reach the window.
    setPrivateField(icon, "_window", privateField(receiver, "_window"));
    setPrivateField(receiver, "_icon", icon->toAtom());
    return icon;
}

// No window here has owned windows: a new empty list each time.
ObjectVectorObject* glimt_display_NativeWindow_listOwnedWindows(ScriptObject*, MethodEnv* env)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    // The list is typed by the window class, so the result is a Vector of NativeWindow even though
    // it is empty.
    ClassClosure* typed = vectors->typedClass(windowClass(env));
    Atom argv[] = { typed->toAtom() };
    return static_cast<ObjectVectorObject*>(objectOf(typed->construct(0, argv)));
}

Atom glimt_display_NativeWindow_activate(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    // No event is sent from here. A change of focus reaches the scripts as "activate" when
    // dispatchWindowChanges finds that it differs from the last report.
    if (window && !window->isClosed())
        window->activate();
    return undefinedAtom;
}

Atom glimt_display_NativeWindow_minimize(ScriptObject* receiver, MethodEnv* env)
{
    // A window whose options do not allow it ignores the call: no error, and no
    // "displayStateChanging" either.
    if (!glimt_display_NativeWindow_get_minimizable(receiver, env))
        return undefinedAtom;
    changeDisplayState(receiver, StateChange::Minimize, env);
    return undefinedAtom;
}

Atom glimt_display_NativeWindow_maximize(ScriptObject* receiver, MethodEnv* env)
{
    if (!glimt_display_NativeWindow_get_maximizable(receiver, env))
        return undefinedAtom;
    changeDisplayState(receiver, StateChange::Maximize, env);
    return undefinedAtom;
}

Atom glimt_display_NativeWindow_restore(ScriptObject* receiver, MethodEnv* env)
{
    // No option is checked, unlike for minimize and maximize, so a window can be brought back
    // whatever its options say.
    changeDisplayState(receiver, StateChange::Restore, env);
    return undefinedAtom;
}

// The host closes the window on a later turn of its loop and then reports "closing" and
// "close"; a closed window, or one without a platform window, does nothing.
Atom glimt_display_NativeWindow_close(ScriptObject* receiver, MethodEnv*)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    if (window && !window->isClosed())
        window->close();
    return undefinedAtom;
}

// --- glimt.events.NativeWindowBoundsEvent and NativeWindowDisplayStateEvent

Atom glimt_events_NativeWindowBoundsEvent_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable,
    ScriptObject* beforeBounds, ScriptObject* afterBounds, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    // A missing rectangle is stored as an explicit null object, so the field holds a null and
    // clone passes it on as one.
    setPrivateField(receiver, "_beforeBounds", beforeBounds ? beforeBounds->toAtom() : nullObjectAtom);
    setPrivateField(receiver, "_afterBounds", afterBounds ? afterBounds->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_NativeWindowBoundsEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    // The two extra arguments follow type, bubbles and cancelable, in the order in which the
    // constructor takes them. The clone shares the rectangles of the original, as the field values
    // are passed on without making new ones.
    Atom argv[] = { privateField(receiver, "_beforeBounds"), privateField(receiver, "_afterBounds") };
    return events.newEvent(events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver),
        ApiClass::NativeWindowBoundsEvent, argv, 2);
}

Atom glimt_events_NativeWindowDisplayStateEvent_iinit(ScriptObject* receiver, String* type, bool bubbles,
    bool cancelable, String* beforeDisplayState, String* afterDisplayState, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    // The absent value is the string null here, where the bounds event uses the object null, in
    // keeping with the String type of these parameters.
    setPrivateField(receiver, "_beforeDisplayState", beforeDisplayState ? beforeDisplayState->toAtom() : nullStringAtom);
    setPrivateField(receiver, "_afterDisplayState", afterDisplayState ? afterDisplayState->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_NativeWindowDisplayStateEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    // As in the bounds event's clone: before, then after, matching the constructor's last two
    // parameters.
    Atom argv[] = { privateField(receiver, "_beforeDisplayState"), privateField(receiver, "_afterDisplayState") };
    return events.newEvent(events.eventType(receiver), events.eventBubbles(receiver), events.eventCancelable(receiver),
        ApiClass::NativeWindowDisplayStateEvent, argv, 2);
}

// --- Stage.nativeWindow

// The main stage's window: the application's first window, made on first use with the host's
// options. Other stages, a worker's and a player without a window host have none.
ScriptObject* glimt_display_Stage_get_nativeWindow(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    ClassClosure* cls = windowClass(env);
    // Once a window exists, it is returned only to the stage it was made with; a different stage
    // gets null and no window is made for it.
    if (ScriptObject* made = initialWindowOf(cls))
        return objectOf(privateField(made, "_stage")) == receiver ? made : nullptr;
    if (!player::app::s_windowHost || core->isWorkerCore() || receiver != core->stage())
        return nullptr;
    Atom none[] = { nullObjectAtom };
    ScriptObject* options = objectOf(eventsOf(env).apiClass(ApiClass::NativeWindowInitOptions)->construct(0, none));
    // The constructor has already filled in the script defaults; the host's own options replace
    // all seven of them before the window reads the object.
    setOptionFields(options, player::app::s_windowHost->initialWindowOptions());
    Atom argv[] = { nullObjectAtom, options->toAtom() };
    // Construction runs the NativeWindow constructor, whose private_init stores the window and its
    // stage in the fields tested at the top, so the next read returns this same object.
    return objectOf(cls->construct(1, argv));
}

// --- glimt.desktop.NativeWindowIcon: the bitmaps go to its window's platform window, which
// shows the picture nearest the window system's size; without a platform window the list is
// only kept and the size is 0.

Atom glimt_desktop_NativeWindowIcon_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_desktop_InteractiveIcon_iinit(receiver, env);
}

// Every element is checked before the window is told anything: a refused list leaves the
// icon as it was.
Atom glimt_desktop_NativeWindowIcon_set_bitmaps(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    PlatformNativeWindow* window = platformWindow(receiver);
    if (!window) {
        // With no platform window to show a picture, the list is stored without being checked, and
        // null is accepted.
        setPrivateField(receiver, "_iconBitmaps", value ? value->toAtom() : nullObjectAtom);
        return undefinedAtom;
    }
    checkIconBitmaps(value, env);
    setPrivateField(receiver, "_iconBitmaps", value->toAtom());
    // Nothing below throws: the list was checked whole.
    std::vector<player::app::IconPicture> pictures;
    for (uint32_t i = 0; i < value->get_length(); ++i) {
        api::display::BitmapDataObject* bitmap = iconBitmapOf(value->getUintProperty(i), env);
        player::app::IconPicture picture { bitmap->width(), bitmap->height(), {} };
        // Sized before the rows are read, as readStraight writes into this memory. Both factors
        // are widened first so that the product is not computed in 32 bits.
        picture.argb.resize(size_t(picture.width) * size_t(picture.height));
        for (int32_t y = 0; y < picture.height; ++y)
            bitmap->readStraight(0, y, picture.width, picture.argb.data() + size_t(y) * size_t(picture.width));
        // The pixels lie row after row with no gap: in a picture 16 wide, row 2 starts at element
        // 32. Moving the picture avoids copying them.
        pictures.push_back(std::move(picture));
    }
    window->setIcon(pictures);
    return undefinedAtom;
}

int32_t glimt_desktop_NativeWindowIcon_get_width(ScriptObject* receiver, MethodEnv*)
{
    // Both stay 0 without a platform window. iconSize fills the two together, so the height is
    // fetched here too and not used.
    int32_t width = 0, height = 0;
    if (PlatformNativeWindow* window = platformWindow(receiver))
        window->iconSize(width, height);
    return width;
}

int32_t glimt_desktop_NativeWindowIcon_get_height(ScriptObject* receiver, MethodEnv*)
{
    int32_t width = 0, height = 0;
    if (PlatformNativeWindow* window = platformWindow(receiver))
        window->iconSize(width, height);
    return height;
}

// --- The constant classes

// --- The area's classes

void makeWindowClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_display_NativeWindowSystemChrome, object);
    maker.make(classIndex_glimt_display_NativeWindowType, object);
    maker.make(classIndex_glimt_display_NativeWindowDisplayState, object);
    maker.make(classIndex_glimt_display_NativeWindowInitOptions, object, ApiClass::NativeWindowInitOptions);
    // The base classes are asked for with made, not make, so EventDispatcher and Event have to be
    // made before this function runs.
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    // The classes given an ApiClass are those that the code above looks up through apiClass, to
    // construct them or to reach a static field; the three constant classes need none.
    maker.make(classIndex_glimt_display_NativeWindow, dispatcher, ApiClass::NativeWindow);
    maker.make(classIndex_glimt_events_NativeWindowBoundsEvent, event, ApiClass::NativeWindowBoundsEvent);
    maker.make(classIndex_glimt_events_NativeWindowDisplayStateEvent, event, ApiClass::NativeWindowDisplayStateEvent);
    makeIconClasses(maker);
}

} // namespace pondrak::playerlib

namespace player::app {

using pondrak::ScriptObject;

namespace {

// The first window's object, when a script made it.
ScriptObject* initialWindow(PlayerAvmCore& core)
{
    return pondrak::playerlib::initialWindowOf(core.events().apiClass(api::display::ApiClass::NativeWindow));
}

} // namespace

// False comes back only for a cancelable event that was prevented. Without a window object there
// is nobody to ask and the result is true, and with cancelable false the listeners are told but
// their answer is ignored.
bool dispatchWindowClosing(PlayerAvmCore& core, bool cancelable)
{
    if (!initialWindow(core))
        return true;
    bool prevented = false;
    core.runNative([&] {
        // The window is fetched again inside the native run, and the event is sent just when it is
        // still there; otherwise prevented keeps its false.
        if (ScriptObject* window = initialWindow(core))
            prevented = core.events().dispatchSimpleEvent(window, core.internStringLatin1("closing"), false, cancelable);
    });
    return !(cancelable && prevented);
}

// Compares the platform window with the last report and enters the scripts only for a difference,
// so the host can call it repeatedly at little cost. Changes made by a script through changeBounds
// are already in the report and are not announced a second time.
void dispatchWindowChanges(PlayerAvmCore& core)
{
    ScriptObject* window = initialWindow(core);
    PlatformNativeWindow* platform = pondrak::playerlib::platformWindow(window);
    if (!platform || platform->isClosed())
        return;
    WindowReport now = platform->current();
    const WindowReport& reported = platform->reported();
    // The stateChangeAnnounced mark is left out of the comparison: it records what the scripts
    // were told and is not a change of the window.
    if (now.bounds == reported.bounds && now.state == reported.state && now.active == reported.active)
        return;
    core.runNative([&] {
        // Window and platform window are looked up again here, and dispatchDesktopChanges takes
        // its own reading of the current state; the values compared above serve just to decide
        // whether to enter.
        ScriptObject* current = initialWindow(core);
        if (PlatformNativeWindow* still = pondrak::playerlib::platformWindow(current); still && !still->isClosed())
            pondrak::playerlib::dispatchDesktopChanges(current, *still, core);
    });
}

void windowListenersChanged(PlayerAvmCore& core, ScriptObject* dispatcher, pondrak::String* type)
{
    if (!type || !(type->equalsLatin1("move") || type->equalsLatin1("moving")))
        return;
    PlatformNativeWindow* platform = pondrak::playerlib::platformWindow(dispatcher);
    if (!platform)
        return;
    api::display::EventSystem& events = core.events();
    // Worked out afresh from both types instead of from the one that changed: when the last "move"
    // listener goes while a "moving" listener remains, the result must stay true.
    platform->setMoveListening(events.hasListener(dispatcher, core.internConstantStringLatin1("move"))
        || events.hasListener(dispatcher, core.internConstantStringLatin1("moving")));
}

// Tells the scripts that the window has closed; the event is not cancelable and there is no
// result. Without a window object the native run is not entered at all.
void dispatchWindowClose(PlayerAvmCore& core)
{
    if (!initialWindow(core))
        return;
    core.runNative([&] {
        if (ScriptObject* window = initialWindow(core))
            core.events().dispatchSimpleEvent(window, core.internStringLatin1("close"), false, false);
    });
}

} // namespace player::app
