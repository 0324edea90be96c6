#pragma once

#include "foundation/geometry/Geometry.h"
#include "foundation/text/GlimtString16.h"
#include "foundation/text/String16Host.h"
#include "legacy/core/GlimtScriptStack.h"
#include "legacy/core/NameTables.h"
#include "legacy/core/ScriptAtom.h"
#include "render/commands/ColorTransform.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace glimt::bitmap {
class Canvas;
}

namespace legacy {

class ScriptObject;
class ScriptObjectHandle;
class BitmapDataImpl;
class DisplayFocus;
class GeometryNode;
class ScriptThread;
class ActionContext;
struct ScriptFunctionDefinition;
class IntervalMgr;
struct URLLoadRequest;
class URLLoadQueue;
class URLLoadTransport;
class XMLSocketService;
class XMLSocketTransport;
class SoundHost;
class SharedObjectHost;
class NetConnectionHost;
class NetStreamMediaHost;
class CaptureHost;
class FileReferenceHost;
class CaptureObjectList;
class NetConnectionList;
class RemoteSharedObjectList;
class FilterBandHost;
class LocalConnectionHost;
class LocalConnectionManager;
class ASyncMessage;
class ServiceDisplayList;
class TextRenderSettings;
class URLPermissionRequest;
struct ExternalInterfaceState;
enum class URLPermission : int;
enum class SecurityCommand : int32_t;
struct NativeCallInfo;
using NativeFunction = void (*)(NativeCallInfo& call);

// The stage of a display list, as the legacy stage natives read and change it.
class LegacyStage {
public:
    // Stage flags: the scale mode in bits 0-3, then the alignment bits.
    enum : uint32_t { kScaleModeMask = 0x0F, kAlignLeft = 0x10, kAlignRight = 0x20, kAlignTop = 0x40, kAlignBottom = 0x80 };
    virtual ~LegacyStage() = default;
    virtual uint32_t stageFlags() const = 0;
    // Stores the flags; the display list recomputes its stage transform and redraws.
    virtual void setStageFlags(uint32_t flags) = 0;
    virtual int32_t stageWidth() const = 0;
    virtual int32_t stageHeight() const = 0;
    virtual bool showMenu() const = 0;
    virtual void setShowMenu(bool show) = 0;
    // The platform window around the stage, when there is one.
    virtual bool hasPlatformWindow() const = 0;
    virtual bool isFullScreen() const = 0;
    virtual bool fullScreenSupported() const = 0;
    // Asks the platform to enter or leave full screen (nothing happens on this platform).
    virtual void requestFullScreen(bool enter) = 0;
    // The stage view in device pixels, the content scale factors and the window's orientation mode.
    virtual void viewSize(double* width, double* height) const = 0;
    virtual void contentScale(double* x, double* y) const = 0;
    virtual int orientationMode() const = 0;
    // The part of the stage that full screen shows (empty: all of it), as the player keeps it.
    virtual void setFullScreenSourceRect(const foundation::SRECT& rect) { (void)rect; }
};

// The host's input method editor, as the legacy natives reach it.
class InputMethodEditor {
public:
    virtual ~InputMethodEditor() = default;
    virtual bool enabled() const = 0;
    virtual bool setEnabled(bool enabled) = 0;
    virtual std::string conversionMode() const = 0;
    virtual bool setConversionMode(const std::string& mode) = 0;
    virtual bool setComposition(const std::string& text) = 0;
    virtual bool doConversion() = 0;
};

// The record a native function receives.
struct NativeCallInfo {
    CorePlayer* player;
    ScriptThread* target;
    int32_t argc;
    ScriptAtom* args;
    bool construct;
    ScriptAtom result;
    ScriptAtom thisValue;
    int64_t methodId;
    uint64_t reserved;
    ScriptObject* function;
};

// A function of the legacy language whose body was queued by a call (never executed), with the
// context the call built for it.
struct QueuedActionBlock {
    ScriptObject* function;
    ScriptAtom thisValue;
    int32_t argc;
    bool construct;
    std::shared_ptr<ActionContext> context;
};

enum class CallKind { Ordinary = 0, ClipClass = 1, PlayerEvent = 2 };
enum class ToPrimitiveHint { Default = 0, Number = 1, String = 2 };

// The legacy engine's part of the player: the string and name tables, the value stacks, the object
// heap, calls and conversions. What belongs to the rest of the player (content versions, security,
// the debugger, the display list) is reached through the virtual operations, which a player or a test
// stand-in overrides.
class CorePlayer : public foundation::String16Host {
public:
    CorePlayer();
    ~CorePlayer() override;
    CorePlayer(const CorePlayer&) = delete;
    CorePlayer& operator=(const CorePlayer&) = delete;

    // Services of the surrounding player.
    virtual int calcContentVersion() const { return m_contentVersion; }
    virtual int rootContentVersion() const { return m_rootVersion; }
    virtual bool canAccessObject(ScriptObject* object, bool strict) const;
    virtual void sendDebuggerEvent(int event) { m_debuggerEvents.push_back(event); }
    virtual void logToStderr(const char* text) { m_console += text; }
    // The root timeline of a level, or null.
    virtual ScriptThread* levelTimeline(int32_t level) const;
    virtual int32_t recursionLimit() const { return 256; }

    void setContentVersion(int version) { m_contentVersion = version; }
    void setRootContentVersion(int version) { m_rootVersion = version; }
    CaseRule rootCaseRule() const { return rootContentVersion() >= 7 ? CaseRule::Sensitive : CaseRule::Insensitive; }

    // String16Host.
    void* allocateBody(size_t size) override;
    uint16_t* allocateUnits(size_t count) override;
    foundation::StringRep16* emptyBody() override;
    foundation::StringRep16* internName(foundation::StringRep16* body) override;

    // Names.
    ScriptAtom internRep(foundation::StringRep16* rep);
    // The units must end at a NUL after count: a name of the other encoding is compared by its text.
    ScriptAtom internUnits(const uint16_t* units, int32_t count);
    ScriptAtom internForVersion(const char* text, int version);
    ScriptAtom intern(const char* text) { return internForVersion(text, rootContentVersion()); }
    foundation::StringRep16* emptyName() { return intern("").getStringRep(); }
    ScriptAtom intToName(int32_t i);
    // The interned name of an index as intToName gives it, read straight from the cache when it holds
    // the name: element loops ask for one name per element.
    foundation::StringRep16* indexName(int32_t i)
    {
        if (i >= 0 && uint32_t(i) < m_intNameCacheSize && m_intNameCache[i])
            return m_intNameCache[i];
        return intToName(i).getStringRep();
    }
    // The cache indexName reads (null where a name is not cached yet) and its size; it moves when
    // intToName grows it.
    foundation::StringRep16* const* intNameCache(uint32_t* size) const
    {
        *size = m_intNameCacheSize;
        return m_intNameCache;
    }
    // The interned names the object model reads on every element store, kept once made: names live
    // as long as the player.
    foundation::StringRep16* lengthName();
    foundation::StringRep16* protoName();
    ScriptAtom numberToName(double x);
    ScriptAtom toName(const ScriptAtom& value);
    uint32_t internCapacity() const { return m_internCapacity; }
    uint32_t internLive() const { return m_internLive; }
    uint32_t intNameCacheSize() const { return m_intNameCacheSize; }

    // Values and objects.
    ScriptAtom newNumberAtom(double x);
    ScriptObject* newScriptObject(uint32_t capacity);
    ScriptObject* newScriptArray(uint32_t capacity);
    ScriptObject* newNativeFunction(void (*callback)(NativeCallInfo&), int64_t methodId);
    // A function of the legacy language: calls queue it. Without a definition its body is empty.
    ScriptObject* newScriptFunction();
    ScriptObject* newScriptFunction(const ScriptFunctionDefinition& definition);
    // The definition of a legacy function object, or null for any other object.
    static const ScriptFunctionDefinition* functionDefinition(ScriptObject* object);
    ScriptNamedValue* newNamedValue();
    ScriptObjectHandle* newHandle(ScriptObject* object);
    // Takes a new object into the heap. Content of version 9 and later enters it in the zero-count
    // table at once, so that an object nothing ever held goes at the next reap; older content's new
    // objects enter it only once a count they gained drops to zero again.
    void adoptObject(ScriptObject* object);
    void enterZeroCount(CountedObject* object)
    {
        object->inZeroCountTable = true;
        m_zeroCount.push_back(object);
    }
    size_t zeroCountSize() const { return m_zeroCount.size(); }
    size_t heapObjectCount() const { return m_heapObjects.size(); }
    // The safe point of the heap: frees the objects of the zero-count table whose count is still zero and
    // that no value stack or queued call holds, then those their release brought to zero. Plain atoms are
    // not counted, so nothing is freed while a native runs or a context is active (the call answers 0):
    // the player reaps at the end of its frame, when no script frame or C++ caller holds one. Objects that
    // native records may point at without counting (clip objects, objects with native data or a native
    // function, the kinds other than plain objects and Arrays) stay until the player is torn down, as do
    // cycles. Answers the number of objects freed.
    size_t reapZeroCount();

    // Calls.
    GlimtScriptStack& operandStack() { return m_stacks[0]; }
    bool callMethod(ScriptObject* thisObject, ScriptThread* target, const ScriptAtom& name, int32_t argc,
        bool construct, ScriptObject* function, CallKind kind = CallKind::Ordinary);
    bool callMethodByName(ScriptObject* thisObject, const char* name, int32_t argc);
    // Calls the named method with the argc arguments the caller pushed, runs what it queued and pops
    // its result (undefined when it pushed none), leaving the stack as it was before the arguments.
    ScriptAtom callMethodForResult(ScriptObject* thisObject, const ScriptAtom& name, int32_t argc,
        bool construct = false, ScriptObject* function = nullptr);
    // After a call that queued actions: no thread runs legacy script for a debugger here, so the
    // queued blocks are let go of (clearActionQueues).
    void endScriptCall() { clearActionQueues(); }
    // Empties the queued action blocks: the engine's own and those of the player's action lists.
    virtual void clearActionQueues() { m_actionQueue.clear(); }
    // The script-timeout clock of the player's script core stops while the flag is set; the time
    // it stood still is added to the running script's allowance when it is cleared.
    void setScriptTimerPaused(bool paused);
    bool scriptTimerPaused() const { return m_scriptTimerPaused; }
    // Waits on the platform (a dialog the user answers) nest: the outermost begin stops the
    // script-timeout clock, the outermost end restarts the frame clock (the wait is no lateness
    // to catch up on) and the timeout clock.
    void beginPlatformWait();
    void endPlatformWait();
    int platformWaitDepth() const { return m_platformWaits; }
    // An alert of the platform with a title and a text, from whichever thread asks; no thread
    // here runs script for a debugger, so the platform shows it directly.
    void showAlertFromAnyThread(const char* title, const char* text, int flags);
    // What those reach in the player (nothing by default).
    virtual void pauseScriptTimeoutClock(bool paused) { (void)paused; }
    virtual void restartFrameClock() {}
    virtual void platformAlert(const std::string& title, const std::string& text)
    {
        (void)title;
        (void)text;
    }
    // The contexts of running legacy functions: the innermost is current. A queued call builds its
    // context and gives it up again once its body is queued, so queued calls do not deepen the stack.
    void pushActionContext(ActionContext* context) { m_contextStack.push_back(context); }
    void popActionContext() { m_contextStack.pop_back(); }
    ActionContext* currentActionContext() const { return m_contextStack.empty() ? nullptr : m_contextStack.back(); }
    size_t actionContextDepth() const { return m_contextStack.size(); }
    const std::vector<QueuedActionBlock>& actionQueue() const { return m_actionQueue; }
    // Member lookup: the variable tables of the prototype chain (versions hiding flagged variables,
    // getters called), the specials of clips (_global, _parent, _root, child clips) and, with
    // kMemberResolve, the __resolve fallback. kMemberOwner reports the object holding the member.
    enum MemberFlags : uint32_t { kMemberResolve = 1, kMemberOwner = 2 };
    bool getMember(ScriptObject* object, foundation::StringRep16* name, ScriptAtom* out, uint32_t flags = 0,
        ScriptObject** owner = nullptr);
    bool getMemberByName(ScriptObject* object, const char* name, ScriptAtom* out, uint32_t flags = 0)
    {
        return getMember(object, intern(name).getStringRep(), out, flags);
    }
    // Whether a variable's version flags hide it from content of that version.
    static bool hiddenFromVersion(uint32_t variableFlags, int version);
    // The root clip that _root names from a clip: the current context's root, else the top of the climb.
    ScriptThread* rootOf(ScriptThread* node);

    // Conversions.
    bool toBoolean(const ScriptAtom& value);
    double toNumber(const ScriptAtom& value) { return toNumberSlow(value, false); }
    double toNumberSlow(const ScriptAtom& value, bool undefinedIsNaN);
    double toNumberChecked(const ScriptAtom& value, bool undefinedIsNaN);
    int32_t toInteger(const ScriptAtom& value);
    char* toCString(const ScriptAtom& value);
    foundation::GlimtString16 toStringRep(const ScriptAtom& value);
    foundation::GlimtString16 toStringRepChecked(const ScriptAtom& value);
    ScriptObject* toScriptObject(const ScriptAtom& value);
    bool toPrimitive(const ScriptAtom& value, ScriptAtom* out, ToPrimitiveHint hint);
    bool valuesEqual(const ScriptAtom& a, const ScriptAtom& b);
    std::string getTargetPath(ScriptThread* timeline, char separator) const;

    // Target paths.
    enum ResolveFlags { kColonIsNameChar = 1, kClipsOnly = 2 };
    ScriptObject* resolveTarget(ScriptObject* start, const char* path, int flags);
    ScriptThread* findTargetFromRoot(const std::string& dottedPath);
    // The clip a path names from a start clip (null: the current context's root, else level 0),
    // with colons as name characters in slash-syntax content; null for an empty path, one that
    // names no clip, or a start clip that went away meanwhile. The checked form also needs the
    // running code to reach the clip's object.
    ScriptThread* findClipByPath(ScriptThread* start, const char* path);
    ScriptThread* findClipByPathChecked(ScriptThread* start, const char* path, int flags = 0);
    // A level name (_levelN, _glimtN) read as a member: 2 when the name is no level name, 1 with
    // the level's root clip object in out, 0 when the level is reserved, barred to the running
    // code or missing.
    int getLevelMember(const ScriptAtom& name, ScriptAtom* out);
    // The root timeline of a level made by a load, or null.
    ScriptThread* findCreatedLevel(int32_t level) const { return levelTimeline(level); }
    // The current context's root clip and the clip above which paths may not climb (the root's
    // parent; null at the top of the display list).
    ScriptThread* contextRootAndTop(ScriptThread** root, ScriptThread** top) const;
    // A copy of the clip under its parent at the internal depth with the name; null for no clip,
    // a reserved depth or a movie's main timeline. The init object's members go on the copy.
    ScriptThread* duplicateClip(ScriptThread* timeline, const ScriptAtom& name, int32_t depth, ScriptObject* init);
    // Removes a clip through its parent; a level's root unloads the level.
    void removeClip(ScriptThread* timeline);
    // The canonical target of a URL load naming a clip or level: a level name kept (the clip bit
    // cleared from the flags), a clip's slash path, "/" as "_level0"; null when it names nothing.
    // Without flags the target stands as given.
    static constexpr int32_t kClipTargetFlag = 0x40;
    bool normalizeLoadTarget(std::string* target, ScriptThread* start, int32_t* requestFlags);
    int32_t parseLevelName(const char* name, int mode) const;
    static std::string levelName(int32_t level);
    // The clip object of a timeline, made on first need; an engine that binds clip classes gives
    // the new object its class then (bindClipClass), except to the hidden movie of a global object
    // being built.
    ScriptObject* timelineObject(ScriptThread* timeline);
    void setBindsClipClasses(bool binds) { m_bindsClipClasses = binds; }
    ScriptObject* globalObject();
    virtual bool slashSyntax() const { return m_slashSyntax; }
    virtual bool isSystemContext() const { return false; }
    virtual bool levelAccessBarred() const { return false; }
    // The root clip of the current security context (null: the level-0 movie's root).
    virtual ScriptThread* contextRoot() const { return levelTimeline(0); }
    bool m_slashSyntax { false };

    // Native function objects, the global object and its classes.
    // A new function object bound to the handler of the class number (asConstructor: with a prototype
    // object); out is left unchanged when the class number is not in the native table.
    void makeNativeFunction(uint32_t classNumber, uint32_t methodId, bool asConstructor, ScriptAtom* out);
    // The _global object of the current security domain, built when missing and create is set.
    ScriptObject* getGlobalObject(bool create);
    bool createGlobalObject();
    // The hidden movie that hosts a domain's _global: attached to the main display list by the player
    // (null: no display list, the global object then stands alone). It is placed on this level.
    static constexpr int32_t kGlobalHostLevel = 15999;
    virtual ScriptThread* createHiddenMovie() { return nullptr; }
    ScriptThread* globalHostMovie() { return domainRecord().hostMovie; }
    bool buildingGlobalObject() const { return m_buildingGlobal; }
    void installBuiltinClasses(ScriptObject* global);
    // The capabilities in the URL form that requests report; rebuilt on every call.
    void buildServerString();
    const std::string& serverString() const { return m_serverString; }
    // The host's platform facts: its part of the server string and the capabilities it adds.
    virtual std::string platformServerString(int version) const { (void)version; return std::string(); }
    virtual void addPlatformCapabilities(ScriptObject* capabilities, int version) { (void)capabilities; (void)version; }
    virtual bool isDebuggerPlayer() const { return false; }
    // What System.capabilities reads of the player and its host: the administrator's settings
    // (hardware capture, local file reading), whether TLS sockets work and the screen's density.
    struct PlatformFacts {
        bool avHardwareDisabled { false };
        bool localFileReadDisabled { false };
        bool hasTLS { false };
        int screenDPI { 72 };
    };
    virtual PlatformFacts platformFacts() const { return PlatformFacts(); }
    // A telemetry span of the player's session (0: none open), closed with a name and a text.
    virtual uint64_t openTelemetrySpan() { return 0; }
    virtual void closeTelemetrySpan(const char* name, uint64_t start, const std::string& text)
    {
        (void)name;
        (void)start;
        (void)text;
    }
    // The URL of a security context, by its number (empty for none).
    virtual std::string securityContextURL(int domain) const
    {
        (void)domain;
        return std::string();
    }
    // A URL resolved against a base: through the player's URL map when it maps it, else joined
    // (without a player around the engine the URL stands as given).
    virtual std::string resolveURL(const std::string& url, const std::string& base) const;
    ScriptAtom makeNativeClass(NativeFunction callback, int64_t nativeId, ScriptObject** function,
        ScriptObject** prototype);
    // Makes the object an instance of the _global class of that name: constructor and __proto__.
    void applyGlobalClass(ScriptObject* object, const ScriptAtom& className, bool hideProto);
    void applyGlobalClassByName(ScriptObject* object, const char* name, bool hideProto);
    void applyClassObject(ScriptObject* object, ScriptObject* classObject, bool hideProto);
    void addNativeFunction(ScriptObject* object, const char* name, NativeFunction callback, int64_t nativeId);
    // The class registry of the current security domain for library symbols.
    bool registerClass(const char* name, ScriptObject* classFunction);
    ScriptObject* registeredClass(const char* name);
    // A primitive boxed by the _global class Number, String or Boolean; false for undefined and null.
    bool toWrapperObject(const ScriptAtom& value, ScriptAtom* out);
    void toNumberIfObject(ScriptAtom& value);
    void toStringIfObject(ScriptAtom& value);
    void toObjectInPlace(ScriptAtom& value);
    void nameIfObject(ScriptAtom& value);
    size_t nativeClassCacheSize() const;
    // The timers of setInterval and setTimeout, and the movie whose code runs (none by default).
    virtual IntervalMgr* intervalManager() { return nullptr; }
    virtual int currentMovieId() const { return 0; }
    // The security context of the running code, by the number the player gives each context (0
    // the root movie's, kNoSecurityDomain none: the player's own calls): whose objects it may
    // script, whose _global and class registry it sees. Objects take the context current when
    // they are made, clip objects their movie's (timelineSecurityDomain); the scopes below switch
    // it around calls into code of another context.
    static constexpr int kNoSecurityDomain = -1;
    virtual int currentSecurityDomain() const { return m_currentDomain; }
    void setCurrentSecurityDomain(int domain) { m_currentDomain = domain; }
    virtual int timelineSecurityDomain(ScriptThread* timeline) const
    {
        (void)timeline;
        return 0;
    }
    // Whether violations of the sandbox are reported (to a connected debugger) now.
    bool securityReporting() const { return m_securityReporting; }
    void setSecurityReporting(bool reporting) { m_securityReporting = reporting; }
    // Shows or hides the mouse cursor; answers whether it was visible before.
    virtual bool setCursorVisible(bool visible)
    {
        bool was = m_cursorVisible;
        m_cursorVisible = visible;
        return was;
    }
    // The host page around the player and its script. This platform has none: nothing is evaluated, no
    // host is available and registering a callback name with it does nothing.
    virtual bool mayScriptHostPage() const { return true; }
    virtual bool hostPageAvailable() const { return false; }
    virtual bool evaluateInHostPage(const std::string& script, std::string* answer)
    {
        (void)script;
        (void)answer;
        return false;
    }
    virtual void registerHostCallbackName(const std::string& name) { (void)name; }
    // Whether a timeline going away also removes the newer interface's flagged callbacks and every
    // replaced one (the script engine's stricter compatibility rule).
    virtual bool strictExternalCallbackRemoval() const { return false; }
    // Whether code of the first security context may script objects of the second: the same
    // context always, the player's own calls always; otherwise the player's cross-domain test.
    virtual bool securityDomainMayAccess(int accessor, int target) const
    {
        return accessor == target || accessor == kNoSecurityDomain;
    }
    // The last key event the player received, and the security domain of the movie that received it
    // (none before the first key event).
    struct LastKeyEvent {
        int32_t keyCode { 0 };
        int32_t character { 0 };
        bool special { false };
        bool present { false };
        int securityDomain { 0 };
    };
    void setLastKeyEvent(const LastKeyEvent& event) { m_lastKeyEvent = event; }
    const LastKeyEvent& lastKeyEvent() const { return m_lastKeyEvent; }
    virtual int rootSecurityDomain() const { return 0; }
    // Key state from the host's input: refreshed before a query; this platform reports no key down.
    virtual void refreshKeyboardState() {}
    virtual bool platformIsKeyDown(int32_t keyCode) const { (void)keyCode; return false; }
    virtual bool platformIsKeyToggled(int32_t keyCode) const { (void)keyCode; return false; }
    // System services of the legacy natives. The defaults are this platform's answers: redraw regions
    // may be shown, no user action is under way, the clipboard hook does nothing, the root movie is not
    // privileged, there is no signed library cache, no host page and no input method editor.
    virtual bool redrawRegionsAllowed() const { return true; }
    virtual bool isUserActionAllowed() const { return false; }
    virtual void platformSetClipboard(const std::string& text) { (void)text; }
    // A warning of the player's warning table, with its type.
    virtual void reportWarning(int number, int type) { m_warnings.emplace_back(number, type); }
    const std::vector<std::pair<int, int>>& warnings() const { return m_warnings; }
    virtual bool rootContextPrivileged() const { return false; }
    virtual double libraryCacheSize() const { return 0; }
    virtual void trimLibraryCache() {}
    virtual bool hasHostPageContext() const { return false; }
    // Whether the timeline's display list has a platform window with a view.
    virtual bool timelineHasWindowView(ScriptThread* timeline) const { (void)timeline; return false; }
    virtual InputMethodEditor* inputMethodEditor() { return nullptr; }
    virtual bool compositionAllowed() const { return false; }
    // The stage of the timeline's display list (null: the root movie's, or none).
    virtual LegacyStage* stageOf(ScriptThread* timeline) { (void)timeline; return nullptr; }
    // The text rendering settings of the movie a calling timeline belongs to, or for a null timeline
    // of the player's text-settings movie (the root movie's); null when the player draws no text of
    // its own. The answer is valid until the next call.
    virtual TextRenderSettings* textRenderSettings(ScriptThread* timeline) { (void)timeline; return nullptr; }
    // Advanced text is drawn in grayscale coverage from now on, and every display list redraws.
    virtual void useGrayscaleTextOutput() { invalidateAllDisplayLists(); }
    // The player's bitmap engine: whether it has one, and a new bitmap (null when the size is refused
    // or the memory cannot be had).
    virtual bool hasBitmapEngine() const { return false; }
    virtual BitmapDataImpl* createBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fillColor)
    {
        (void)width;
        (void)height;
        (void)transparent;
        (void)fillColor;
        return nullptr;
    }
    // The player's request queue for the LoadVars and XML transport and the clip loaders: whether it
    // has one, and a request queued (false when the queue refused it). The queue is the engine's own
    // (URLLoadQueue) once the player gives it its URL loading (setURLTransport, null takes it away
    // again, dropping every load; the transport must outlive the queue); without one the transport
    // reports itself as not built.
    virtual bool hasURLLoader() const { return m_urlQueue != nullptr; }
    virtual bool queueURLRequest(const URLLoadRequest& request);
    void setURLTransport(URLLoadTransport* transport);
    URLLoadQueue* urlQueue() const { return m_urlQueue.get(); }
    // A URL permission query of an object (URLLoadQueue::askPermission); false without a queue.
    bool askURLPermission(ScriptObject& object, const std::string& url);
    // A security command in the movie's security context (URLLoadTransport::securityCommand);
    // without the player's URL loading the security settings report themselves as not built.
    virtual bool runSecurityCommand(SecurityCommand command, const std::vector<std::string>& arguments);
    // The player's URL step (the queued requests start) and the end of its frame (after the frame's
    // actions: loaded clips hear onLoadInit); both do nothing without a queue.
    void processURLRequests();
    void urlFrameDone();
    // The player's sockets for XMLSocket objects (setXMLSocketTransport; null takes them away again,
    // closing every socket; the transport must outlive the engine's use of it); without them a connect
    // reports itself as not built. The sockets' service keeps the pending connects, whose deadlines
    // the player's network step checks once a tick (pumpXMLSockets).
    void setXMLSocketTransport(XMLSocketTransport* transport);
    // The player's sound system for Sound objects (setSoundHost; null takes it away again; the host
    // must outlive the engine's use of it); without one the Sound class reports itself as not built.
    void setSoundHost(SoundHost* host) { m_soundHost = host; }
    SoundHost* soundHost() const { return m_soundHost; }
    // The player's shared-object store for SharedObject objects (setSharedObjectHost; null takes
    // it away again; the host must outlive every SharedObject object of the engine); without one
    // the SharedObject class reports itself as not built.
    void setSharedObjectHost(SharedObjectHost* host) { m_sharedObjectHost = host; }
    SharedObjectHost* sharedObjectHost() const { return m_sharedObjectHost; }
    // The player's side of NetConnection objects (setNetConnectionHost; null takes it away, the
    // connections already made go on until they end); without one connect reports itself as not
    // built. The player's network step pumps the connections (pumpNetConnections).
    void setNetConnectionHost(NetConnectionHost* host) { m_netConnectionHost = host; }
    NetConnectionHost* netConnectionHost() const { return m_netConnectionHost; }
    NetConnectionList& netConnections();
    // What plays the media of NetStream objects (setNetStreamMediaHost; null takes it away from
    // streams made later). Without one a server's stream still hears its statuses and script
    // data, and a null connection's stream reports local playback as not built.
    void setNetStreamMediaHost(NetStreamMediaHost* host) { m_netStreamMediaHost = host; }
    NetStreamMediaHost* netStreamMediaHost() const { return m_netStreamMediaHost; }
    // The player's cameras and microphones for Camera and Microphone objects (setCaptureHost;
    // null takes them away; the host must outlive the engine's objects); without one those
    // classes report themselves as not built. The objects made for the devices are listed in
    // captureObjects().
    void setCaptureHost(CaptureHost* host) { m_captureHost = host; }
    CaptureHost* captureHost() const { return m_captureHost; }
    CaptureObjectList& captureObjects();
    // The network step: every connection hands on what its server sent, then the shared objects
    // servers share with this player send what changed (at their rates, on the player's clock).
    void pumpNetConnections();
    // The SharedObject objects that servers share (made on first use).
    RemoteSharedObjectList& remoteSharedObjects();
    RemoteSharedObjectList* existingRemoteSharedObjects() const { return m_remoteSharedObjects.get(); }
    // The player's band workers for BitmapData.applyFilter (setFilterBandHost; null takes them away
    // again; the host must outlive the engine's use of it); without one filters run on this thread.
    void setFilterBandHost(FilterBandHost* host) { m_filterBandHost = host; }
    FilterBandHost* filterBandHost() const { return m_filterBandHost; }
    // The id of the next sound loaded from a URL.
    int32_t nextLoadedSoundId() { return ++m_loadedSoundIds; }
    XMLSocketTransport* xmlSocketTransport() const { return m_xmlSocketTransport; }
    XMLSocketService& xmlSockets();
    void pumpXMLSockets();
    // The player's file dialogs and transfers for FileReference and FileReferenceList objects
    // (classes 2204 and 2205; setFileReferenceHost, null takes them away; the host must outlive
    // the engine's objects); without one those classes report themselves as not built.
    void setFileReferenceHost(FileReferenceHost* host) { m_fileReferenceHost = host; }
    FileReferenceHost* fileReferenceHost() const { return m_fileReferenceHost; }
    // Local connections (LocalConnection objects, class 2200): the player's host gives the areas and
    // the sandboxes of objects (setLocalConnectionHost; null takes the managers away again, their
    // names leaving the areas). Without a host connect, send and close raise 1001. The managers of the
    // global and the per-user area are made on first use; the frame pumps them
    // (pumpLocalConnections).
    void setLocalConnectionHost(LocalConnectionHost* host);
    LocalConnectionHost* localConnectionHost() const { return m_localConnectionHost; }
    LocalConnectionManager* localConnections(bool perUser, bool create);
    void pumpLocalConnections();
    // The player's clock in milliseconds, which the socket connects' deadlines follow.
    virtual int64_t playerTimeMs() const;
    // Movies loaded into clips and levels: whether this player places them, a loaded movie's bytes
    // placed in the clip at the dotted path or on the level (the timeline that shows it, null when
    // the bytes are refused) and the unload of a clip or level (false when it names nothing).
    virtual bool placesLoadedMovies() const { return false; }
    // The URL is the load's (relative ones as the script gave them): the loaded movie's code
    // runs in that URL's security context.
    virtual ScriptThread* placeLoadedMovie(const std::string& clipPath, int32_t level, const std::string& bytes,
        const std::string& url)
    {
        (void)clipPath;
        (void)level;
        (void)bytes;
        (void)url;
        return nullptr;
    }
    virtual bool unloadMovie(const std::string& clipPath, int32_t level)
    {
        (void)clipPath;
        (void)level;
        return false;
    }
    // A new bitmap over pixels another holder keeps (a displacement filter's map): changes are
    // shared both ways. Null from a player without a bitmap engine.
    virtual BitmapDataImpl* bitmapDataOverPixels(const std::shared_ptr<glimt::bitmap::Canvas>& pixels)
    {
        (void)pixels;
        return nullptr;
    }
    // The device font family names of the font engine (names beginning with "." left out); false from a
    // player without one. Whether the running content may list them.
    virtual bool listDeviceFontNames(std::vector<std::string>* names)
    {
        (void)names;
        return false;
    }
    virtual bool deviceFontEnumerationAllowed() const { return true; }
    // The keyboard focus of the display list a timeline belongs to, or null.
    virtual DisplayFocus* displayFocusOf(ScriptThread* timeline) { (void)timeline; return nullptr; }
    // Renders a clip into a bitmap as BitmapData.draw asks (matrix translation in twips), under the root
    // movie's security context: 0, or -5 when this movie may not read the clip. The renderer serves it;
    // without it the call reports itself as not built.
    virtual int32_t drawClipIntoBitmap(BitmapDataImpl& bitmap, ScriptThread* clip, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform, int blendMode, const foundation::SRECT& clipRect,
        bool smoothing)
    {
        (void)bitmap;
        (void)clip;
        (void)matrix;
        (void)colorTransform;
        (void)blendMode;
        (void)clipRect;
        (void)smoothing;
        raiseNotImplemented("BitmapData.draw");
        return 0;
    }
    // Dragging a clip with the pointer (constraint in pixels, null for none). The player's pointer
    // input serves them; without it they report themselves as not built.
    virtual void startDrag(ScriptThread* clip, bool lockCenter, const foundation::SRECT* constraint)
    {
        (void)clip;
        (void)lockCenter;
        (void)constraint;
        raiseNotImplemented("MovieClip.startDrag");
    }
    virtual void stopDrag() { raiseNotImplemented("MovieClip.stopDrag"); }
    // The display changed outside a frame's own drawing (a bitmap was made).
    virtual void noteDisplayChanged() {}
    // A command to the host player ("VQCommand:showmenu" with "true" or "false").
    virtual void sendHostCommand(const char* command, const char* argument) { (void)command; (void)argument; }
    // The full-screen permission flags (both set when the player is made) and the administrator setting.
    bool isFullScreen() const { return m_fullScreenAllowed; }
    void setFullScreenAllowed(bool allowed) { m_fullScreenAllowed = allowed; }
    virtual bool isFullScreenDisabled() const { return false; }
    // The part of the stage that full screen shows; xmin 0x7FFFFFF means none.
    static constexpr int32_t kNoRectangle = foundation::SRECT::emptyValue;
    const foundation::SRECT& fullScreenSourceRect() const { return m_fullScreenSourceRect; }
    virtual void setFullScreenSourceRect(const foundation::SRECT& rect) { m_fullScreenSourceRect = rect; }
    // The host-page bridge state, made on first use.
    ExternalInterfaceState& externalInterfaceState();
    bool hasExternalInterfaceState() const { return m_externalInterface != nullptr; }
    // Sends a trace message to the attached debugger (none by default).
    virtual void debuggerTrace(const char* text) { (void)text; }
    // Whether the text escaper maps characters through the system code page.
    virtual bool useCodePage() const { return false; }
    void setUpdateAfterEvent() { m_updateAfterEvent = true; }
    bool takeUpdateAfterEvent()
    {
        bool was = m_updateAfterEvent;
        m_updateAfterEvent = false;
        return was;
    }
    // The 31-bit pseudo-random source of Math.random.
    uint32_t fastRandom();

    // Trace output, class names and the player's small services.
    // The text to the platform trace (when enabled), the telemetry session and the debugger.
    void trace(const char* text);
    virtual bool traceOutputEnabled() const { return false; }
    virtual void platformTrace(const char* line) { m_traceOutput += line; }
    virtual void telemetryString(const char* metric, const char* text) { (void)metric; (void)text; }
    const std::string& traceOutput() const { return m_traceOutput; }
    // The class name of an object ("Date", "a.b.K", "Object"), computed once and kept on the object.
    ScriptAtom className(ScriptObject* object);
    virtual int defaultScriptTimeLimit() const { return 15000; }
    void setShowRedrawRegions(uint8_t on);
    // Stores the outline colour of redraw regions in every display list.
    void setRedrawRegionColor(uint32_t argb);
    bool showRedrawRegions() const { return m_showRedrawRegions & 1; }
    // Marks the whole stage of every display list for repaint.
    virtual void invalidateAllDisplayLists();
    // The player's display lists. A list removed while a walk is under way is reported through
    // displayListRemoved, which keeps every walk on the next list.
    virtual size_t displayListCount() const { return 0; }
    virtual ServiceDisplayList* displayListAt(size_t index) const { (void)index; return nullptr; }
    void displayListRemoved(size_t index);
    // Renders the view of every display list that has one and whose window is not closed.
    void renderAllViews();

    // Playback: the playing flag and the frame timing the tick keeps.
    struct FrameTiming {
        int64_t nextFrameTime { 0 };
        int64_t lastRenderTime { 0 };
        int64_t frameCount { 0 };
        int64_t renderCount { 0 };
    };
    bool playing() const { return m_playing; }
    void setPlaying(bool playing) { m_playing = playing; }
    FrameTiming& frameTiming() { return m_frameTiming; }
    // Stops playback (display flushed, a pause consumed, host told, pending actions run down, sounds
    // stopped); the frame timing is reset in every case.
    void stopPlaying();
    // Flushes local storage unless the primordial player renders in mode 3; a failure is reported as
    // uncaught unless the player is going away.
    void stopPlayingGuarded();
    // The debugger's frame change: the root timeline goes to the frame and, outside a script call, the
    // queued calls end and the main window is refreshed.
    void gotoFrameAndRefresh(int32_t frame);
    // What stopping and refreshing reach in the rest of the player (nothing by default).
    virtual void flushPendingDisplay() {}
    virtual void consumePauseCount() {}
    virtual bool notifiesHostOnStop() const { return false; }
    virtual void hostPlaybackStopped() {}
    virtual void runDownPendingActions() {}
    virtual void stopSounds() {}
    virtual bool primordialRenderModeIs3() const { return false; }
    // False with a message when the storage flush failed.
    virtual bool flushStorage(std::string* error) { (void)error; return true; }
    virtual void reportUncaughtError(const char* message) { m_console += message; }
    // An error a native raised: its number and the name it carries.
    struct RaisedError {
        int number;
        std::string name;
    };
    // Error 1001 for a member whose subsystem is not built yet, naming it. The legacy language has no
    // way for a native to throw, so the engine keeps the error and reports it as uncaught; the call's
    // result stays undefined.
    virtual void raiseNotImplemented(const char* name);
    const std::vector<RaisedError>& raisedErrors() const { return m_raisedErrors; }
    virtual bool beingDestroyed() const { return false; }
    virtual void rootGotoFrame(int32_t frame) { (void)frame; }
    virtual void refreshMainWindow() {}
    virtual bool insideScriptCall() const { return m_nativeDepth > 0; }

    // Tells a connected debugger (in debug mode) that a request crossed a security boundary.
    void reportSecurityViolation(const char* url1, const char* url2, int extraMessageId);
    virtual bool debugMode() const { return false; }
    virtual bool debuggerConnected() const { return false; }
    // Sends an object's members to a connected debugger, which shows it as it changes; an object whose
    // report is under way (a getter the report runs) is not reported again meanwhile.
    void reportObjectToDebugger(ScriptObject* object)
    {
        if (!object || !debuggerConnected())
            return;
        for (ScriptObject* reporting : m_reportingObjects) {
            if (reporting == object)
                return;
        }
        m_reportingObjects.push_back(object);
        sendObjectToDebugger(object);
        m_reportingObjects.pop_back();
    }
    virtual void sendObjectToDebugger(ScriptObject* object) { (void)object; }
    // A localised trace message of the debugger with its arguments.
    virtual void debuggerTraceMessage(int messageId, const std::vector<std::string>& args)
    {
        (void)messageId;
        (void)args;
    }
    // Asks the security layer and answers at once; a decision still pending cancels the request.
    URLPermission checkURLPermissionSync(const std::string& url, const std::string& headers);
    // The security layer's decision: completes the request now or later (never by default).
    virtual void checkURLPermission(URLPermissionRequest& request) { (void)request; }
    // The message list of background operations: messages run on the main thread in drain order.
    void enqueueASyncMessage(ASyncMessage* message);
    void drainASyncMessages();
    // Whether the message's operation still exists, belongs to another player and is to be kept.
    virtual bool asyncOperationExists(int32_t operationId) const { (void)operationId; return true; }
    virtual bool asyncOperationKeptForOtherPlayer(int32_t operationId) const { (void)operationId; return false; }
    // Asks the host to drain the message list on the main thread.
    virtual void requestASyncService() { ++m_asyncServiceRequests; }
    int asyncServiceRequests() const { return m_asyncServiceRequests; }

    // A new clip's class: the global class of its kind or the registered class of its symbol.
    void bindClipClass(ScriptThread* timeline);
    // What the display list does around a clip's construction (nothing by default).
    virtual void queueClipEventActions(ScriptThread* timeline) { (void)timeline; }
    virtual void runConstructEventActions(ScriptThread* timeline) { (void)timeline; }
    // The arguments object of a call: callee, caller (null when none) and the arguments as elements.
    void fillArgumentsObject(ScriptObject* arguments, ScriptObject* callee, ScriptObject* caller, int32_t argc,
        const ScriptAtom* args);
    // count undefined values in a block the caller frees with systemFree.
    ScriptAtom* newAtomArray(uint32_t count);
    // The strict argument conversions of newer content: primitives give no object, objects no text.
    ScriptObject* toObjectArg(const ScriptAtom& value);
    char* toStringArg(const ScriptAtom& value);

    // Records natives read from ordinary objects (geometry without unit conversion unless stated).
    bool toRect(const ScriptAtom& value, foundation::SRECT* out);
    bool safeToRect(const ScriptAtom& value, foundation::SRECT* out);
    bool toPoint(const ScriptAtom& value, foundation::SPOINT* out);
    // a, b, c, d through the matrix setters; tx and ty from pixels to twips.
    bool toMatrix(const ScriptAtom& value, foundation::MATRIX* out);
    // The eight numbers of a ColorTransform object (kind 37), in its storage order: red multiplier and
    // offset, green, blue, alpha.
    bool toColorTransformRecord(const ScriptAtom& value, double out[8]);
    // A new Array with the listed number members the source has; the value becomes it.
    void copyNumericMembers(ScriptAtom& value, const char* const* names, int count);
    void copyRectMembers(ScriptAtom& value);
    // The rectangle copyRectMembers and then toRect would give, without the copy: every member present
    // converted once, in the copy's order; false when one is missing or the object was cleared.
    bool readRectMembers(const ScriptAtom& value, foundation::SRECT* out);
    void copyPointMembers(ScriptAtom& value);
    void copyMatrixMembers(ScriptAtom& value);
    // A new Array of elements 0..count-1 (-1: the source length); objects become numbers in the first.
    int32_t copyArrayAsNumbers(ScriptAtom& value, int32_t count);
    int32_t copyArray(ScriptAtom& value, int32_t count);
    void copyFileFilterList(ScriptAtom& value);
    // The clip a value names from a start clip (a number n names _leveln), or null.
    ScriptObject* toClip(ScriptObject* start, const ScriptAtom& value);
    ScriptAtom toObjectValue(const ScriptAtom& value);
    // The key of a text field's bound variable ("_level0/a:v"); empty when there is none.
    std::string boundVariableKey(ScriptThread* timeline, const ScriptAtom& name);
    std::string boundVariableKeyForText(ScriptThread* timeline, const char* text);

    // Clip properties by index ("_x" is 0 ... "_ymouse" 21).
    int32_t propertyIndex(foundation::StringRep16* name);
    static const char* propertyName(int32_t index);
    bool getPropertyByIndex(ScriptThread* timeline, int32_t index, ScriptAtom* out);
    void setPropertyByIndex(ScriptThread* timeline, int32_t index, const ScriptAtom& value);
    void setClipProperty(ScriptThread* timeline, int32_t index, double value);
    // The same, ignoring NaN.
    void setClipPropertyIfNumber(ScriptThread* timeline, int32_t index, double value);
    // A numeric property as a double (NaN for the others); indices 22 to 25 read 0.
    double getNumericProperty(ScriptThread* timeline, int32_t index);
    // Moves the clip with the pointer when it is the one being dragged in its display list.
    virtual void updateDragIfDragged(ScriptThread* timeline) { (void)timeline; }
    // Player-wide quality: level 0 LOW ... 4 16X16, with the auto, best and linear flags.
    bool setQualityByName(const char* name);
    const char* qualityName() const;
    int qualityLevel() const { return m_qualityLevel; }
    bool qualityAuto() const { return m_qualityAuto; }
    bool qualityBest() const { return m_qualityBest; }
    // The player-wide focus-rectangle switch and sound buffer time (seconds).
    bool focusRectEnabled() const { return m_focusRect; }
    int32_t soundBufferTime() const { return m_soundBufferTime; }
    virtual bool canAccessStageOwner() const { return true; }

    // Clip geometry: walks from a node up to its display list's root. The stage matrix maps root
    // coordinates onto the stage, the device matrix the stage onto the view.
    virtual foundation::MATRIX stageMatrix() const;
    virtual foundation::MATRIX deviceMatrix() const;
    // The player's display scale setting (the scale of device twips to stage twips from 8 up).
    virtual int contentScaleFactor() const { return 1; }
    // localScaled: the bounds in the node's own coordinates, in pixels; otherwise in stage twips.
    void getGlobalBounds(GeometryNode* node, foundation::SRECT* out, bool localScaled);
    // A point in twips from the node's coordinates to the root's (matrixOnly: 3D projections ignored).
    void localToGlobalPoint(GeometryNode* node, foundation::SPOINT* point, bool matrixOnly);
    // The inverse in float twips; fromView maps the point from the view onto the stage first. A singular
    // matrix leaves the point as it is.
    void globalToLocalPoint(GeometryNode* node, foundation::FloatPoint* point, bool fromView);

    // Variables by path, searched through the scope chain: the current context's scopes (a dead one
    // stands as the placeholder, which matches nothing), else the start clip's object and _global.
    static constexpr int kMaxScopeChain = 16;
    int buildScopeChain(ScriptObject* start, ScriptObject* chain[kMaxScopeChain + 1]);
    ScriptObject* scopePlaceholder();
    // owner, when given, receives the scope entry in which the name was found.
    bool getVariableByPath(ScriptObject* start, const ScriptAtom& name, ScriptAtom* out, ScriptObject** owner = nullptr);
    bool setVariableByPath(ScriptObject* start, const ScriptAtom& name, const ScriptAtom& value);
    // The same with 8-bit names: the value as text (toCString, or toStringArg for the string
    // form; null when nothing holds the variable, the caller frees it with systemFree), and a
    // text set as a string of the start's movie version (the running version without a start).
    char* getVariableAsCString(ScriptObject* start, const char* name);
    char* getVariableAsString(ScriptObject* start, const ScriptAtom& name);
    bool setVariableFromCStrings(ScriptThread* start, const char* name, const char* value);
    // The position of the separator of path and variable in an 8-bit name, or null.
    const char* findVarSeparatorChars(const char* name) const;
    void setLevel(int32_t level, ScriptThread* timeline);
    // The root timelines of the levels, in the order they were set.
    std::vector<ScriptThread*> levelTimelines() const;
    // A frame target "clip:label" or "label" (a number is a frame) from the start timeline (null: level
    // 0): the timeline and its frame counting from 0, or null.
    ScriptThread* resolveFrameTarget(const char* label, ScriptThread* start, int32_t* frame);
    // Whether an object stands for a text field bound to a variable, and scrolling such a field
    // to a line (from 0) and drawing it again.
    virtual bool isBoundTextFieldObject(ScriptObject* object) const { (void)object; return false; }
    virtual void scrollBoundTextField(ScriptObject* object, int32_t line)
    {
        (void)object;
        (void)line;
    }
    // The text field bound to a variable name of the start timeline's display list (the key of
    // the name as boundVariableKey makes it), or null.
    virtual ScriptThread* textFieldBoundTo(ScriptThread* start, const std::string& variable)
    {
        (void)start;
        (void)variable;
        return nullptr;
    }

private:
    bool splitVariablePath(const ScriptAtom& name, std::string* pathText, foundation::StringRep16** variable);
    template <typename Visit>
    bool forEachScopeEntry(ScriptObject* start, const std::string& pathText, Visit visit);
    bool setOnScopeEntry(ScriptObject* entry, foundation::StringRep16* variable, const ScriptAtom& value, bool last);
    // Builds the context of a call of a legacy function and queues its body.
    void activateUserFunction(ScriptObject* function, ScriptObject* thisObject, const ScriptAtom& thisAtom,
        ScriptThread* target, uint32_t argc, bool construct, int prototypeSteps);

public:

    // Runaway state.
    bool scriptAborted() const { return m_scriptAbort; }
    void setScriptAborted(bool aborted) { m_scriptAbort = aborted; }
    bool clipEventsInUse() const { return m_clipEventsInUse; }
    void setClipEventsInUse() { m_clipEventsInUse = true; }
    bool terminating() const { return m_terminating; }
    void setTerminating() { m_terminating = true; }
    const std::vector<int>& debuggerEvents() const { return m_debuggerEvents; }
    const std::string& console() const { return m_console; }
    int32_t clipEventNameIndex(foundation::StringRep16* name);
    // The handler name of a clip-event index ("onLoad" for 0, "onEnterFrame" for 1 ...), null for
    // an index without one.
    static const char* clipEventName(int32_t index);
    int nativeDepth() const { return m_nativeDepth; }

    int m_contentVersion { 10 };
    int m_rootVersion { 10 };

private:
    // Appends under the message lock; true when the list was empty.
    bool appendASyncMessage(ASyncMessage* message);
    void adoptCounted(CountedObject* object, bool enterTable);
    // Sets or clears the pinned mark of the objects the four stacks and the queued calls hold.
    void pinHeldValues(bool pinned);
    void freeHeapObject(CountedObject* object);
    uint64_t* findInternSlot(const uint16_t* units, int32_t count, int32_t hash);
    void rebuildInternTable(uint32_t capacity);
    void attachIntegerValue(foundation::StringRep16* rep);
    ScriptAtom wrapCall(ScriptObject* function, const ScriptAtom& thisValue, int32_t argc, bool construct);

    std::vector<void*> m_blocks;
    std::vector<foundation::StringRep16*> m_bodies;
    foundation::StringRep16* m_emptyBody { nullptr };
    uint64_t* m_internSlots { nullptr };
    uint32_t m_internCapacity { 0 };
    uint32_t m_internLive { 0 };
    uint32_t m_internDeleted { 0 };
    foundation::StringRep16** m_intNameCache { nullptr };
    uint32_t m_intNameCacheSize { 0 };
    foundation::StringRep16* m_lengthName { nullptr };
    foundation::StringRep16* m_protoName { nullptr };

    GlimtScriptStack m_stacks[4];
    std::vector<CountedObject*> m_heapObjects;
    std::vector<CountedObject*> m_zeroCount;
    bool m_reaping { false };
    std::vector<ScriptObjectHandle*> m_handles;
    std::vector<double*> m_boxedDoubles;
    std::vector<QueuedActionBlock> m_actionQueue;
    std::vector<ActionContext*> m_contextStack;
    ScriptObject* m_scopePlaceholder { nullptr };
    std::vector<int> m_debuggerEvents;
    std::vector<ScriptObject*> m_reportingObjects;
    std::vector<RaisedError> m_raisedErrors;
    std::unique_ptr<ExternalInterfaceState> m_externalInterface;
    std::unique_ptr<URLLoadQueue> m_urlQueue;
    URLLoadTransport* m_urlTransport { nullptr };
    XMLSocketTransport* m_xmlSocketTransport { nullptr };
    SoundHost* m_soundHost { nullptr };
    SharedObjectHost* m_sharedObjectHost { nullptr };
    NetConnectionHost* m_netConnectionHost { nullptr };
    NetStreamMediaHost* m_netStreamMediaHost { nullptr };
    CaptureHost* m_captureHost { nullptr };
    FileReferenceHost* m_fileReferenceHost { nullptr };
    std::unique_ptr<CaptureObjectList> m_captureObjects;
    std::unique_ptr<NetConnectionList> m_netConnections;
    // Kept until the engine's objects are gone: their finalizers leave it.
    std::unique_ptr<RemoteSharedObjectList> m_remoteSharedObjects;
    FilterBandHost* m_filterBandHost { nullptr };
    int32_t m_loadedSoundIds { 0 };
    std::unique_ptr<XMLSocketService> m_xmlSockets;
    LocalConnectionHost* m_localConnectionHost { nullptr };
    std::unique_ptr<LocalConnectionManager> m_localConnections[2];
    LastKeyEvent m_lastKeyEvent;
    bool m_fullScreenAllowed { true };
    foundation::SRECT m_fullScreenSourceRect { foundation::SRECT::empty() };
    std::vector<std::pair<int, int>> m_warnings;
    std::string m_console;
    int m_nativeDepth { 0 };
    std::vector<std::pair<int32_t, ScriptThread*>> m_levels;
    struct DomainRecord {
        ScriptObject* global { nullptr };
        ScriptThread* hostMovie { nullptr };
        std::vector<std::pair<std::string, ScriptObject*>> classes;
    };
    DomainRecord& domainRecord();
    std::vector<std::pair<int, DomainRecord>> m_domains;
    std::unordered_map<uint32_t, int32_t> m_nativeClassCache;
    bool m_buildingGlobal { false };
    bool m_bindsClipClasses { false };
    int m_qualityLevel { 2 };
    bool m_qualityAuto { false };
    bool m_qualityBest { false };
    bool m_qualityLinear { false };
    bool m_focusRect { true };
    int32_t m_soundBufferTime { 5 };
    std::string m_serverString;
    std::string m_traceOutput;
    uint8_t m_showRedrawRegions { 0 };
    std::mutex m_messageLock;
    ASyncMessage* m_messages { nullptr };
    bool m_drainingMessages { false };
    int m_asyncServiceRequests { 0 };
    bool m_cursorVisible { true };
    bool m_playing { false };
    FrameTiming m_frameTiming;
    std::vector<size_t*> m_displayListWalks;
    template <typename Visit>
    void forEachDisplayList(Visit visit);
    bool m_updateAfterEvent { false };
    uint32_t m_randomState { 0x2545F491u };
    ScriptObject* applyPathName(ScriptObject* current, ScriptThread*& node, bool& clipMode, const char* name,
        bool levels, bool specials, bool global, int flags);
    bool m_scriptAbort { false };
    bool m_clipEventsInUse { false };
    bool m_terminating { false };
    int m_currentDomain { 0 };
    bool m_securityReporting { true };
    bool m_scriptTimerPaused { false };
    int m_platformWaits { 0 };
};

// The security context of running code made current for the scope's life and the one before
// restored after, as code of that context runs: the function's own around a call, an object's
// around the events it hears.
class SecurityContextScope {
public:
    SecurityContextScope(CorePlayer& player, int domain)
        : m_player(player)
        , m_saved(player.currentSecurityDomain())
    {
        player.setCurrentSecurityDomain(domain);
    }
    ~SecurityContextScope() { m_player.setCurrentSecurityDomain(m_saved); }
    SecurityContextScope(const SecurityContextScope&) = delete;
    SecurityContextScope& operator=(const SecurityContextScope&) = delete;

private:
    CorePlayer& m_player;
    int m_saved;
};

// The context of an object (none entered for null: the current one stays).
class SecurityContextScopeForObject {
public:
    SecurityContextScopeForObject(CorePlayer& player, const ScriptObject* object);
    ~SecurityContextScopeForObject() { m_player.setCurrentSecurityDomain(m_saved); }
    SecurityContextScopeForObject(const SecurityContextScopeForObject&) = delete;
    SecurityContextScopeForObject& operator=(const SecurityContextScopeForObject&) = delete;

private:
    CorePlayer& m_player;
    int m_saved;
};

// No current context: the player's own work, which every context lets through.
class NoSecurityContextScope : public SecurityContextScope {
public:
    explicit NoSecurityContextScope(CorePlayer& player)
        : SecurityContextScope(player, CorePlayer::kNoSecurityDomain)
    {
    }
};

// Violation reporting switched on or off for the scope's life.
class SecurityReportingScope {
public:
    SecurityReportingScope(CorePlayer& player, bool reporting)
        : m_player(player)
        , m_saved(player.securityReporting())
    {
        player.setSecurityReporting(reporting);
    }
    ~SecurityReportingScope() { m_player.setSecurityReporting(m_saved); }
    SecurityReportingScope(const SecurityReportingScope&) = delete;
    SecurityReportingScope& operator=(const SecurityReportingScope&) = delete;

private:
    CorePlayer& m_player;
    bool m_saved;
};

} // namespace legacy
