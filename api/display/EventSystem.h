#pragma once

#include "gc/GCRoot.h"
#include "vm/core/Atom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace grumel {
class GC;
class GCWeakRef;
}

namespace pondrak {
class AvmCore;
class ClassClosure;
class ScriptObject;
class String;
class Toplevel;
}

namespace api::display {

class DisplayNodes;
class EventHost;

// The object an atom holds, or null for null, undefined and every other kind of value.
pondrak::ScriptObject* objectOfAtom(pondrak::Atom atom);

// The toplevel of the innermost running method, or null when no script code runs.
pondrak::Toplevel* toplevelOfRunningCode(const pondrak::AvmCore* core);

enum class EventPhase : uint32_t { Capturing = 1, AtTarget = 2, Bubbling = 3 };

// The bits of an event's flag field.
enum EventFlag : uint32_t {
    StopPropagation = 1,
    StopImmediatePropagation = 2,
    DefaultPrevented = 4,
};

// The script classes the event flow and the display natives tell apart, bound by the player
// library's script initializer.
enum class ApiClass : uint32_t {
    Event,
    EventDispatcher,
    DisplayObject,
    DisplayObjectContainer,
    Sprite,
    Stage,
    MovieClip,
    TextEvent,
    ErrorEvent,
    IOErrorEvent,
    UncaughtErrorEvent,
    Point,
    Rectangle,
    BitmapData,
    TimerEvent,
    Timer,
    Capabilities,
    System,
    InvokeEvent,
    NativeApplication,
    LocationChangeEvent,
    Graphics,
    Shape,
    IGraphicsData,
    GraphicsSolidFill,
    GraphicsGradientFill,
    GraphicsBitmapFill,
    GraphicsEndFill,
    GraphicsPath,
    GraphicsTrianglePath,
    GraphicsStroke,
    MouseEvent,
    KeyboardEvent,
    FocusEvent,
    StageOrientationEvent,
    ThrottleEvent,
    SoftKeyboardEvent,
    FullScreenEvent,
    URLRequest,
    Matrix,
    ColorTransform,
    Transform,
    Bitmap,
    BitmapFilter,
    BlurFilter,
    DropShadowFilter,
    GlowFilter,
    BevelFilter,
    ColorMatrixFilter,
    Vector3D,
    Matrix3D,
    PerspectiveProjection,
    Utils3D,
    Security,
    Multitouch,
    MorphShape,
    TouchEvent,
    GestureEvent,
    StatusEvent,
    GameInputEvent,
    GameInputDevice,
    GameInputControl,
    PNGEncoderOptions,
    JPEGEncoderOptions,
    JPEGXREncoderOptions,
    StageVideoAvailabilityEvent,
    StageVideo,
    Stage3D,
    ConvolutionFilter,
    DisplacementMapFilter,
    GradientGlowFilter,
    GradientBevelFilter,
    GraphicsShaderFill,
    ShaderFilter,
    StaticText,
    TextField,
    SimpleButton,
    FrameLabel,
    Scene,
    Screen,
    GVM1Movie,
    ShaderData,
    TransformGestureEvent,
    PressAndTapGestureEvent,
    Mouse,
    MouseCursorData,
    ProgressEvent,
    HTTPStatusEvent,
    SecurityErrorEvent,
    AsyncErrorEvent,
    SecurityDomain,
    URLRequestHeader,
    // The events of the platform services (player/library/events/ServiceEvents.gs).
    AccelerometerEvent,
    ActivityEvent,
    DataEvent,
    DatagramSocketDataEvent,
    DeviceRotationEvent,
    GeolocationEvent,
    IMEEvent,
    MediaEvent,
    NetDataEvent,
    NetMonitorEvent,
    NetStatusEvent,
    OutputProgressEvent,
    PermissionEvent,
    SampleDataEvent,
    ServerSocketConnectEvent,
    ShaderEvent,
    StageVideoEvent,
    SyncEvent,
    VideoEvent,
    VideoTextureEvent,
    VsyncStateChangeAvailabilityEvent,
    SoundChannel,
    SoundTransform,
    ID3Info,
    Sound,
    SoundMixer,
    // The text classes the player makes (player/library/text/).
    TextFormat,
    StyleSheet,
    Font,
    CSMSettings,
    TextSnapshot,
    TextLineMetrics,
    TextRun,
    // The face of a sandbox bridge to another security domain (system/SandboxBridge.gs).
    SandboxBridgeProxy,
    // The URL loading classes (player/library/net/URLStream.gs).
    URLStream,
    URLVariables,
    URLRequestDefaults,
    // The socket classes (player/library/net/Socket.gs, ServerSocket.gs, XMLSocket.gs).
    Socket,
    ServerSocket,
    XMLSocket,
    DatagramSocket,
    // The stream monitor (player/library/net/NetMonitor.gs).
    NetMonitor,
    // The older XML tree (player/library/system/XMLDocument.gs).
    XMLNode,
    XMLDocument,
    XMLParser,
    XMLTag,
    // The functions an operation reports to in place of events (player/library/net/Responder.gs).
    Responder,
    // The connection and stream classes (player/library/net/NetStream.gs).
    NetConnection,
    NetStream,
    // The statistics NetStream.info, NetStream.multicastInfo and NetGroup.info make
    // (player/library/net/NetStatistics.gs).
    NetStreamInfo,
    NetGroupInfo,
    NetStreamMulticastInfo,
    // The file classes (player/library/filesystem/).
    File,
    FileListEvent,
    FileStream,
    // The globalization classes (player/library/globalization/).
    LocaleID,
    StringTools,
    Collator,
    NumberFormatter,
    CurrencyFormatter,
    DateTimeFormatter,
    NumberParseResult,
    CurrencyParseResult,
    // The SQL reports (player/library/data/).
    SQLError,
    SQLErrorOperation,
    SQLResult,
    SQLEvent,
    SQLErrorEvent,
    SQLUpdateEvent,
    SQLConnection,
    SQLStatement,
    SQLSchemaResult,
    SQLTableSchema,
    SQLViewSchema,
    SQLIndexSchema,
    SQLTriggerSchema,
    SQLColumnSchema,
    EncryptedLocalStore,
    // The companion sprite of a stage text (player/library/text/StageText.gs).
    StageTextImpl,
    // The input method (player/library/system/System.gs).
    IME,
    // The text engine classes (player/library/textengine/).
    ContentElement,
    TextElement,
    GraphicElement,
    GroupElement,
    ElementFormat,
    FontDescription,
    FontMetrics,
    TextJustifier,
    SpaceJustifier,
    EastAsianJustifier,
    TabStop,
    TextBlock,
    TextLine,
    TextLineMirrorRegion,
    // The 3D classes (player/library/display3D/Display3D.gs).
    Context3D,
    IndexBuffer3D,
    VertexBuffer3D,
    Program3D,
    Texture3D,
    CubeTexture3D,
    RectangleTexture3D,
    VideoTexture3D,
    // The clipboard and the file promises it carries (player/library/desktop/).
    Clipboard,
    IFilePromise,
    FilePromiseWrapper,
    // The video display object (player/library/video/Video.gs) and the camera it shows
    // (player/library/media/Camera.gs), and the microphone (player/library/media/Microphone.gs).
    Video,
    Camera,
    Microphone,
    // The sensor classes (player/library/sensors/), which the idle step polls.
    Accelerometer,
    Geolocation,
    DeviceRotation,
    // Menus (player/library/menus/): the native and context menus, and the interactive objects
    // a context menu's event names.
    NativeMenu,
    NativeMenuItem,
    ContextMenu,
    ContextMenuItem,
    ContextMenuEvent,
    ContextMenuBuiltInItems,
    ContextMenuClipboardItems,
    InteractiveObject,
    // Native windows and the application's icons (player/library/app/Windows.gs).
    NativeWindowInitOptions,
    NativeWindow,
    NativeWindowBoundsEvent,
    NativeWindowDisplayStateEvent,
    Icon,
    NativeWindowIcon,
    DockIcon,
    SystemTrayIcon,
    Count,
};

// The private fields of the library's classes, by the slots the declarations give them.
enum class Field : uint32_t {
    EventType,
    EventBubbles,
    EventCancelable,
    EventTarget,
    EventCurrentTarget,
    EventPhase,
    EventFlags,
    DispatcherTarget,
    TextEventText,
    ErrorEventId,
    UncaughtError,
    DisplayParent,
    DisplayName,
    DisplayX,
    DisplayY,
    DisplayScaleX,
    DisplayScaleY,
    DisplayRotation,
    DisplayAlpha,
    DisplayVisible,
    ContainerChildren,
    ClipFrameScripts,
    ClipCurrentFrame,
    ClipTotalFrames,
    ClipPlaying,
    ClipPendingFrame,
    ClipPendingPlay,
    ClipInFrameScript,
    StageColor,
    StageQuality,
    StageFlags,
    StageFocusRect,
    StageWidth,
    StageHeight,
    TimerDelay,
    TimerRepeatCount,
    TimerCurrentCount,
    DisplayMask,
    DisplayScrollRect,
    TransformObject,
    BitmapBitmapData,
    ProjectionFieldOfView,
    ProjectionCenterX,
    ProjectionCenterY,
    DisplayMetaData,
    ClipScriptFrame,
    ButtonUpState,
    ButtonOverState,
    ButtonDownState,
    ButtonHitTestState,
    ButtonEnabled,
    ButtonUseHandCursor,
    ButtonTrackAsMenu,
    FrameLabelName,
    FrameLabelFrame,
    SceneName,
    SceneLabels,
    SceneNumFrames,
    FrameLabelClip,
    FrameLabelOffset,
    Count,
};

// Instances of one class that pass events on to other dispatchers after their own listeners ran
// (a text line to the mirrors of its regions): they count as listening for whatever they pass on.
class EventSystem;
class EventForwarder {
public:
    virtual ~EventForwarder() = default;
    virtual bool forwardsType(EventSystem& events, pondrak::ScriptObject* dispatcher, pondrak::String* type) = 0;
    // Called when the dispatcher is the event's current target outside the capture phase and
    // its own listeners left the propagation going.
    virtual void forwardEvent(EventSystem& events, pondrak::ScriptObject* dispatcher, pondrak::ScriptObject* event,
        pondrak::String* type) = 0;
};

// The listener tables of every dispatcher with listeners, and the event flow: capture,
// target and bubble phases over a display object's ancestors.
//
// The tables live in C++ memory; the system is an exactly traced root over them, and every
// reference-counted object they hold carries a count, so that neither a collection nor the
// zero-count reap frees what they point at. A weak listener is held through a collector weak
// reference (a method closure through its weak copy) and leaves its list at the first lookup
// after a collection. Listeners run through the host, which reports what they throw; no
// script exception crosses these frames, and the few values that live across a listener call
// are collector memory on the stack.
class EventSystem final : public grumel::GCRoot {
public:
    // Collector memory on the caller's stack for a pass over objects, each counted until
    // unpin: listeners that run meanwhile cannot free them.
    struct PinnedObjects {
        pondrak::ScriptObject** objects { nullptr };
        uint32_t count { 0 };
    };

    EventSystem(grumel::GC* gc, pondrak::AvmCore* core, EventHost& host);
    ~EventSystem() override;

    pondrak::AvmCore* core() const { return m_core; }
    EventHost& host() const { return m_host; }

    // Each toplevel has class objects of its own: a class is bound in the table of the
    // toplevel that made it. The toplevel that bound first is the core's own.
    void bindClass(ApiClass id, pondrak::ClassClosure* cls);
    // The class of the running code's toplevel; the first toplevel's when no code runs or its
    // toplevel has not bound the class.
    pondrak::ClassClosure* apiClass(ApiClass id) const { return apiClass(id, toplevelOfRunningCode(m_core)); }
    // The class of the given toplevel, with the same fallback.
    pondrak::ClassClosure* apiClass(ApiClass id, const pondrak::Toplevel* toplevel) const;
    // The instance types are the library's, shared by every toplevel's classes.
    bool isInstanceOf(pondrak::ScriptObject* object, ApiClass id) const;
    // How many toplevels have bound classes.
    size_t classTableCount() const { return m_classTables.size(); }

    // Slot access to the library's private fields; the slot is found by name on the bound
    // class's instance type the first time.
    pondrak::Atom field(pondrak::ScriptObject* object, Field field);
    void setField(pondrak::ScriptObject* object, Field field, pondrak::Atom value);
    pondrak::ScriptObject* objectField(pondrak::ScriptObject* object, Field field);

    // Events.
    void initEvent(pondrak::ScriptObject* event, pondrak::String* type, bool bubbles, bool cancelable);
    pondrak::String* eventType(pondrak::ScriptObject* event);
    bool eventBubbles(pondrak::ScriptObject* event);
    bool eventCancelable(pondrak::ScriptObject* event);
    uint32_t eventFlags(pondrak::ScriptObject* event);
    void setEventFlags(pondrak::ScriptObject* event, uint32_t flags);
    // A new instance of the library class with the type, bubbles and cancelable arguments, and
    // the further constructor arguments when given.
    pondrak::ScriptObject* newEvent(pondrak::String* type, bool bubbles, bool cancelable, ApiClass cls = ApiClass::Event,
        const pondrak::Atom* arguments = nullptr, uint32_t argumentCount = 0);
    // The same for an event the player makes for a receiver: of the class of the receiver's
    // toplevel (a movie of another security domain gets its own Event classes), else of the
    // running code's.
    pondrak::ScriptObject* newEventFor(pondrak::ScriptObject* receiver, pondrak::String* type, bool bubbles,
        bool cancelable, ApiClass cls = ApiClass::Event, const pondrak::Atom* arguments = nullptr,
        uint32_t argumentCount = 0);
    // The class the player makes an object of for the receiver, as newEventFor chooses it.
    pondrak::ClassClosure* apiClassFor(ApiClass id, pondrak::ScriptObject* receiver) const;
    // The toplevel among those with bound classes whose Object prototype ends the object's
    // prototype chain: the toplevel whose classes made it; null for none.
    const pondrak::Toplevel* toplevelOfObject(pondrak::ScriptObject* object) const;

    // The script natives of EventDispatcher; the callers have checked the arguments.
    void addListener(pondrak::ScriptObject* dispatcher, pondrak::String* type, pondrak::ScriptObject* listener,
        bool useCapture, int32_t priority, bool useWeakReference);
    void removeListener(
        pondrak::ScriptObject* dispatcher, pondrak::String* type, pondrak::ScriptObject* listener, bool useCapture);
    // Own listeners, or a forwarder of the dispatcher's class that passes the type on.
    bool hasListener(pondrak::ScriptObject* dispatcher, pondrak::String* type);
    // The instances of the class forward events through the forwarder (null for none); the
    // forwarder outlives the system.
    void setForwarder(ApiClass cls, EventForwarder* forwarder)
    {
        m_forwarderClass = cls;
        m_forwarder = forwarder;
    }
    // Whether the dispatcher or, for a display object, any ancestor listens for the type.
    bool willTrigger(pondrak::ScriptObject* dispatcher, pondrak::String* type);
    // The script dispatch of a fresh event: true unless a listener prevented the default.
    // With no listener anywhere on the chain an error event is traced as unhandled.
    bool dispatchEvent(pondrak::ScriptObject* dispatcher, pondrak::ScriptObject* event);
    // The native dispatch: builds the event only when someone listens; true when a listener
    // prevented the default.
    bool dispatchSimpleEvent(pondrak::ScriptObject* dispatcher, pondrak::String* type, bool bubbles, bool cancelable,
        ApiClass eventClass = ApiClass::Event);
    // The same on the object and then, depth first, on every descendant.
    void dispatchSimpleEventToSubtree(pondrak::ScriptObject* object, pondrak::String* type);
    // Every dispatcher with a target-side listener for the type gets its own event, in the
    // order their first listeners of the type were added; for the player's broadcasts. The
    // event is of the class given, built with the further constructor arguments. With a
    // filter, only the receivers it accepts when their turn comes get the event.
    void broadcast(pondrak::String* type, ApiClass eventClass = ApiClass::Event, const pondrak::Atom* arguments = nullptr,
        uint32_t argumentCount = 0, const std::function<bool(pondrak::ScriptObject*)>& accepts = {});
    // Drops every listener of every dispatcher.
    void clear();
    // Drops the dispatcher's listeners, of every type and phase, whose function matches.
    void removeListenersIf(pondrak::ScriptObject* dispatcher, const std::function<bool(pondrak::ScriptObject*)>& matching);
    // Runs one dispatcher's listeners of the event's type for a delivery that walks
    // dispatchers outside the display list (the uncaught errors of the loader chain): the
    // event's target is set to target, its current target to the dispatcher and its phase to
    // phase. False once propagation was stopped.
    bool deliverTo(pondrak::ScriptObject* dispatcher, pondrak::ScriptObject* event, pondrak::ScriptObject* target,
        EventPhase phase);

    // Clips whose current frame got a script wait here for the player's frame-script phase.
    void queueFrameScript(pondrak::ScriptObject* clip);
    // Takes the queue as it stands, pinned; the caller runs each clip's script and unpins.
    PinnedObjects takeQueuedFrameScripts();
    void unpin(PinnedObjects& pinned);

    // The display tree's parent link, read by the event chain.
    pondrak::ScriptObject* parentOf(pondrak::ScriptObject* object);

    // Running Timers, each due at a time of the player's clock (milliseconds).
    void startTimer(pondrak::ScriptObject* timer, double now);
    void stopTimer(pondrak::ScriptObject* timer);
    bool isTimerRunning(pondrak::ScriptObject* timer) const;
    // Every expiry due by now, in due order (timers due together in the order they started):
    // the count goes up, "timer" goes out, and at the repeat count the timer stops and
    // "timerComplete" goes out. A timer whose delay is shorter than the time since the last
    // pass expires once per delay that has passed; the delay counts as at least
    // minimumInterval, and at least 1 ms. A timer more than two delays behind (after a stall)
    // catches up as the frame schedule does: it moves to the next multiple of its delay after
    // now instead of expiring for every delay it missed. A timer started during the pass
    // first expires in a later one.
    void runDueTimers(double now, double minimumInterval = 0);

    // Stage.invalidate asks for one "render" broadcast before the next render.
    void requestRender() { m_renderRequested = true; }
    bool takeRenderRequest() { return std::exchange(m_renderRequested, false); }

    // The number in a new display object's instance name ("instance1", ...).
    uint32_t takeInstanceNumber() { return ++m_instanceCount; }

    // The display-list nodes of the display objects.
    DisplayNodes& displayNodes() { return *m_displayNodes; }

    // Number of listener entries held, for tests.
    size_t entryCount() const;

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    struct ListenerEntry {
        pondrak::ScriptObject* function { nullptr }; // A strong function or a weak method closure.
        grumel::GCWeakRef* weak { nullptr }; // A weak function that is not a method closure.
    };
    struct ListenerList {
        pondrak::String* type { nullptr };
        std::vector<ListenerEntry> entries;
        uint32_t purgeGeneration { 0 };
        uint64_t sequence { 0 }; // When the list was made: the broadcast order.
    };
    struct PriorityBucket {
        int32_t priority { 0 };
        std::vector<ListenerList> lists;
    };
    struct ListenerTables {
        std::vector<PriorityBucket> sides[2]; // Capture, then target and bubble.
    };
    pondrak::ScriptObject* liveFunction(const ListenerEntry& entry) const;
    static bool matches(const ListenerEntry& entry, pondrak::ScriptObject* function);
    ListenerTables* tablesOf(pondrak::ScriptObject* dispatcher);
    ListenerList* findList(ListenerTables& tables, bool capture, int32_t priority, pondrak::String* type, bool create);
    void purgeDeadEntries(ListenerList& list);
    void releaseEntry(const ListenerEntry& entry);
    void dropTablesIfEmpty(pondrak::ScriptObject* dispatcher);
    pondrak::ScriptObject* effectiveTarget(pondrak::ScriptObject* dispatcher);
    PinnedObjects pin(size_t capacity);
    void pinAppend(PinnedObjects& pinned, pondrak::ScriptObject* object);
    PinnedObjects buildChain(pondrak::ScriptObject* dispatcher, pondrak::ScriptObject* target);
    bool hasListenerOnChain(pondrak::String* type, const PinnedObjects& chain);
    bool hasOwnListener(pondrak::ScriptObject* dispatcher, pondrak::String* type);
    void dispatchThroughChain(pondrak::ScriptObject* event, pondrak::ScriptObject* target, const PinnedObjects& chain);
    void callListeners(pondrak::ScriptObject* dispatcher, pondrak::ScriptObject* event, pondrak::String* type,
        bool capture);
    void reportUnhandled(pondrak::ScriptObject* event);
    int32_t slotOf(Field field);

    pondrak::AvmCore* m_core;
    EventHost& m_host;
    // The bound classes of one toplevel; each class carries a count while bound.
    struct ClassTable {
        const pondrak::Toplevel* toplevel { nullptr };
        pondrak::ClassClosure* classes[uint32_t(ApiClass::Count)] {};
    };
    ClassTable* classTableOf(const pondrak::Toplevel* toplevel) const;
    std::vector<std::unique_ptr<ClassTable>> m_classTables;
    int32_t m_slots[uint32_t(Field::Count)];
    std::unordered_map<pondrak::ScriptObject*, ListenerTables> m_tables;
    // Nesting of dispatches by target, and whether the overflow was reported.
    std::unordered_map<pondrak::ScriptObject*, std::pair<uint32_t, bool>> m_depths;
    uint64_t m_nextSequence { 1 };
    uint32_t m_instanceCount { 0 };
    bool m_renderRequested { false };
    ApiClass m_forwarderClass { ApiClass::Count };
    EventForwarder* m_forwarder { nullptr };
    std::vector<pondrak::ScriptObject*> m_frameScriptQueue; // Counted.
    struct RunningTimer {
        pondrak::ScriptObject* timer; // Counted.
        double due;
        uint64_t startPass;
    };
    // Counts the passes of runDueTimers, so that a timer started in one waits for the next.
    uint64_t m_timerPass { 0 };
    std::vector<RunningTimer> m_timers;
    std::unique_ptr<DisplayNodes> m_displayNodes;
};

} // namespace api::display
