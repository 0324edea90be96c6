// Trace output, class names, clip classes and the small services of the player around the legacy engine.
#include "legacy/runtime/PlayerServices.h"

#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include <cstdlib>
#include <string>
#include <unordered_set>

namespace legacy {

namespace {

constexpr int kButtonCharacterKind = 2;
constexpr int kMovieClipCharacter = 6;
constexpr int kTextFieldCharacterKind = 9;
constexpr int kVideoCharacter = 10;
constexpr int kLoadedMovieRoot = 97;
constexpr uint32_t kMaxAtomArray = 0x1FFFFFFF;

// Maps an object's kind to the built-in class name that className() reports. Kinds 1 and 40 share
// one name, and a kind without a case, such as 21 or 39, gives "Object". The results are literals:
// never null and not to be freed.
const char* kindClassName(uint8_t kind)
{
    switch (kind) {
    case 1:
    case 40:
        return "XMLSocket";
    case 2:
        return "TextField";
    case 3:
        return "Button";
    case 4:
        return "Number";
    case 5:
        return "Boolean";
    case 6:
        return "String";
    case 7:
        return "Array";
    case 8:
        return "Date";
    case 9:
        return "Sound";
    case 10:
        return "XML";
    case 11:
        return "XMLNode";
    case 12:
        return "Camera";
    case 13:
        return "Microphone";
    case 14:
        return "Communication";
    case 15:
        return "Connection";
    case 16:
        return "Stream";
    case 17:
        return "Video";
    case 18:
        return "TextFormat";
    case 19:
        return "SharedObject";
    case 20:
        return "SharedObjectData";
    case 22:
        return "MovieClipLoader";
    case 23:
        return "StyleSheet";
    case 24:
        return "FapPacket";
    case 25:
        return "LoadVars";
    case 26:
        return "TextSnapshot";
    case 27:
        return "BitmapData";
    case 28:
        return "DropShadowFilter";
    case 29:
        return "BlurFilter";
    case 30:
        return "GlowFilter";
    case 31:
        return "BevelFilter";
    case 32:
        return "GradientGlowFilter";
    case 33:
        return "GradientBevelFilter";
    case 34:
        return "ConvolutionFilter";
    case 35:
        return "ColorMatrixFilter";
    case 36:
        return "DisplacementMapFilter";
    case 37:
        return "ColorTransform";
    case 38:
        return "Transform";
    case 41:
        return "NetGroup";
    case 45:
        return "FileReference";
    case 46:
        return "LocalConnection";
    default:
        return "Object";
    }
}

// toCString hands over a buffer that the caller must release with systemFree; copying it into a
// string here keeps that duty in one place.
std::string nameText(CorePlayer* player, const ScriptAtom& name)
{
    char* text = player->toCString(name);
    std::string result = text;
    grumel::systemFree(text);
    return result;
}

int systemCodePageNumber()
{
    return foundation::systemCodePage(nullptr);
}

} // namespace

int compatibilityLevelForVersion(int32_t version)
{
    if (version < 10)
        return 0;
    // Version 10 gives 1 and version 43 gives 34; from 44 on the level stays at 35.
    if (version <= 43)
        return version - 9;
    return 35;
}

bool systemCodePageIsMultiByte()
{
    switch (systemCodePageNumber()) {
    case 932: // Japanese
    case 950: // traditional Chinese
    case 949: // Korean
    case 936: // simplified Chinese
        return true;
    default:
        return false;
    }
}

// The ranges belong to the code page in force: 0x85 starts a two-byte character under 932 but not
// under the other three, and under 932 the bytes 0xA0 to 0xDF stand alone. With any other code
// page no byte is a lead byte.
bool isLeadByte(uint8_t byte)
{
    switch (systemCodePageNumber()) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 950:
        return byte >= 0xA1 && byte <= 0xF9;
    case 949:
    case 936:
        return byte >= 0xA1 && byte <= 0xFE;
    default:
        return false;
    }
}

// Only the platform's trace output depends on the setting and gets a newline added. Telemetry and
// the debugger receive the bare text on each call.
void CorePlayer::trace(const char* text)
{
    if (traceOutputEnabled())
        platformTrace((std::string(text) + "\n").c_str());
    telemetryString(".trace", text);
    debuggerTrace(text);
}

// Finds the name once and keeps it in the object: a later change to its constructor or to a
// class's global name does not alter a name already stored. The kind decides first, then whether
// the object is a function, and only a plain object is named after its constructor.
ScriptAtom CorePlayer::className(ScriptObject* object)
{
    int type = object->className.getType();
    if (type == kTypeString || type == kTypeName) {
        ScriptAtom cached;
        cached.word = object->className.word;
        return cached;
    }
    std::string name;
    if (object->kind != kKindObject) {
        name = kindClassName(object->kind);
    } else if (object->isFunction()) {
        name = "Function";
    } else {
        ScriptAtom constructor;
        getMember(object, intern("__constructor__").getStringRep(), &constructor);
        // Owner links can form a ring; the walk ends at the first object it meets again.
        std::unordered_set<ScriptObject*> visited;
        for (ScriptObject* link = constructor.getObject(); link && visited.insert(link).second; link = link->owner) {
            if (link->globalName.tag() != kTagName && link->globalName.getType() != kTypeString)
                continue;
            // Each owner's name goes in front: a constructor named "Point" whose owner is named
            // "geom" gives "geom.Point". An owner without a name adds nothing, but the walk goes
            // on past it.
            std::string part = nameText(this, link->globalName);
            name = name.empty() ? part : part + "." + name;
        }
        if (name.empty())
            name = "Object";
    }
    ScriptAtom atom;
    atom.initString(this, name.c_str(), calcContentVersion());
    object->className.set(atom);
    return atom;
}

void CorePlayer::setShowRedrawRegions(uint8_t on)
{
    // Only bit 0 going from set to clear repaints the lists, since outlines already drawn would
    // otherwise stay on the stage. The whole byte is stored either way.
    if ((m_showRedrawRegions & 1) && !(on & 1))
        invalidateAllDisplayLists();
    m_showRedrawRegions = on;
}

// Appends at the end, so messages run in the order they came, and returns whether the list was
// empty before.
bool CorePlayer::appendASyncMessage(ASyncMessage* message)
{
    std::lock_guard<std::mutex> lock(m_messageLock);
    // A message put back by drainASyncMessages may still point at its old successor; keeping that
    // link would tie the detached list into this one.
    message->next = nullptr;
    ASyncMessage** tail = &m_messages;
    while (*tail)
        tail = &(*tail)->next;
    *tail = message;
    // tail still points at the list head only if the loop made no step, that is, if the list was
    // empty.
    return tail == &m_messages;
}

void CorePlayer::enqueueASyncMessage(ASyncMessage* message)
{
    // A message that finds others waiting asks for no service of its own, because one drain takes
    // the entire list.
    bool wasEmpty = appendASyncMessage(message);
    if (wasEmpty && asyncOperationExists(message->operationId()))
        requestASyncService();
}

// Detaches the list under the lock and runs it without the lock, so that run() can enqueue further
// messages without a deadlock. Those wait for a later drain, as do the messages kept for another
// player, which go back to the shared list.
void CorePlayer::drainASyncMessages()
{
    m_drainingMessages = true;
    ASyncMessage* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_messageLock);
        list = m_messages;
        m_messages = nullptr;
    }
    while (list) {
        ASyncMessage* message = list;
        // The successor is read first: appendASyncMessage clears next, and the message is not
        // touched again after run().
        list = list->next;
        int32_t operation = message->operationId();
        if (asyncOperationExists(operation) && asyncOperationKeptForOtherPlayer(operation)) {
            appendASyncMessage(message);
            continue;
        }
        message->run();
    }
    m_drainingMessages = false;
}

// Gives a timeline's clip object its class. Buttons, text fields and videos take a global class by
// name, movies the class registered under their export name or else MovieClip, and other character
// types none. If a class object was found it is called on the clip; otherwise the construct event
// actions run and the timeline is initialized.
void CorePlayer::bindClipClass(ScriptThread* timeline)
{
    ScriptObject* clip = timelineObject(timeline);
    if (!clip)
        return;
    int type = timeline->characterType();
    ScriptObject* classObject = nullptr;
    const char* globalClass = type == kButtonCharacterKind ? "Button"
        : type == kTextFieldCharacterKind                  ? "TextField"
        : type == kVideoCharacter                      ? "Video"
                                                       : nullptr;
    bool movie = type == kMovieClipCharacter || type == kLoadedMovieRoot;
    if (globalClass) {
        applyGlobalClassByName(clip, globalClass, false);
        ScriptAtom found;
        if (ScriptObject* global = getGlobalObject(true); global && getMember(global, intern(globalClass).getStringRep(), &found))
            classObject = found.getObject();
    } else if (movie) {
        // Without a registered class the clip still gets MovieClip, but classObject stays null, so
        // it takes the construct-event path at the end.
        const char* exported = timeline->exportName();
        classObject = exported ? registeredClass(exported) : nullptr;
        if (classObject)
            applyClassObject(clip, classObject, false);
        else
            applyGlobalClassByName(clip, "MovieClip", false);
    }
    if (classObject) {
        callMethodForResult(clip, ScriptAtom(), 0, true, classObject);
        // The class call above ran script, which may have given the timeline another object;
        // events are queued only if it still holds this clip.
        if (movie && clip->eventMask && timeline->legacyObject == clip)
            queueClipEventActions(timeline);
        return;
    }
    runConstructEventActions(timeline);
    timeline->initialize();
}

void CorePlayer::fillArgumentsObject(ScriptObject* arguments, ScriptObject* callee, ScriptObject* caller, int32_t argc,
    const ScriptAtom* args)
{
    ScriptAtom value;
    value.initObject(callee);
    arguments->setVariableByName("callee", value, 0);
    ScriptAtom callerValue;
    // Without a calling function "caller" is present and null, rather than missing.
    callerValue.setNull();
    if (caller)
        callerValue.initObject(caller);
    arguments->setVariableByName("caller", callerValue, 0);
    for (int32_t i = 0; i < argc; ++i)
        arguments->pushElement(args[i], 0);
}

ScriptAtom* CorePlayer::newAtomArray(uint32_t count)
{
    if (count > kMaxAtomArray)
        std::abort(); // Beyond the runtime's size bound, as for any too-large request.
    // A count of 0 still asks for room for one atom, though none is constructed in it. The memory
    // is raw, so each atom needs the placement new below before it can be assigned to.
    auto* atoms = static_cast<ScriptAtom*>(grumel::systemAlloc(sizeof(ScriptAtom) * (count ? count : 1)));
    for (uint32_t i = 0; i < count; ++i)
        new (&atoms[i]) ScriptAtom();
    return atoms;
}

// A primitive value is logged and gives null instead of being wrapped in an object. The remaining
// types, undefined and null among them, are left to toScriptObject.
ScriptObject* CorePlayer::toObjectArg(const ScriptAtom& value)
{
    switch (value.getType()) {
    case kTypeInteger:
    case kTypeDouble:
    case kTypeBoolean:
    case kTypeString:
    case kTypeName:
        logToStderr("Parameters of primitive types are no longer coerced into the required type - Object.\n");
        return nullptr;
    default:
        return toScriptObject(value);
    }
}

char* CorePlayer::toStringArg(const ScriptAtom& value)
{
    ScriptObject* object = value.getObject();
    if (object && object->kind != kKindString) {
        logToStderr("Parameters of type Object are no longer coerced into the required type - String.\n");
        // The empty text has its own systemAlloc buffer, so the caller releases it with systemFree
        // just like a result of toCString.
        char* empty = static_cast<char*>(grumel::systemAlloc(1));
        *empty = 0;
        return empty;
    }
    return toCString(value);
}

} // namespace legacy

namespace legacy {

// Takes no lock: the list must already be detached from the one that appendASyncMessage extends.
void destroyMessageList(ASyncMessage* list)
{
    while (list) {
        ASyncMessage* next = list->next;
        delete list;
        list = next;
    }
}

template <typename Visit>
void CorePlayer::forEachDisplayList(Visit visit)
{
    // The walk's cursor is registered so that a list removed during a visit moves it back.
    size_t next = 0;
    m_displayListWalks.push_back(&next);
    // Takes the cursor out again even if a visit throws; a cursor left behind would point into a
    // dead stack frame. Nested walks each register their own.
    struct Unregister {
        std::vector<size_t*>& walks;
        size_t* cursor;
        ~Unregister() { std::erase(walks, cursor); }
    } unregister { m_displayListWalks, &next };
    // The count is read anew on each turn, so a list appended during a visit is visited too. The
    // cursor has already moved past the current list when visit runs.
    while (next < displayListCount()) {
        ServiceDisplayList* list = displayListAt(next++);
        if (list)
            visit(list);
    }
}

// Call it once for each removal, with the index the list had before. During the visit of index 2
// the cursor is 3: removing index 0, 1 or 2 moves it to 2, where the next list now sits, while
// removing index 3 or later leaves it alone.
void CorePlayer::displayListRemoved(size_t index)
{
    for (size_t* cursor : m_displayListWalks) {
        if (index < *cursor)
            --*cursor;
    }
}

void CorePlayer::invalidateAllDisplayLists()
{
    forEachDisplayList([](ServiceDisplayList* list) { list->invalidateAll(); });
}

void CorePlayer::setRedrawRegionColor(uint32_t argb)
{
    forEachDisplayList([argb](ServiceDisplayList* list) { list->setRedrawRegionColor(argb); });
}

void CorePlayer::renderAllViews()
{
    forEachDisplayList([](ServiceDisplayList* list) {
        if (!list->hasView() || list->windowClosed())
            return;
        list->renderFrame();
    });
}

void CorePlayer::stopPlaying()
{
    // The display is flushed and the pause count consumed while the player still counts as
    // playing; the host, the pending actions and the sounds follow once it does not. A repeated
    // call only resets the frame timing.
    if (m_playing) {
        flushPendingDisplay();
        consumePauseCount();
        m_playing = false;
        if (notifiesHostOnStop())
            hostPlaybackStopped();
        runDownPendingActions();
        stopSounds();
    }
    m_frameTiming = FrameTiming();
}

// Flushes storage and reports a failure as an uncaught error, unless the player is being destroyed
// or is terminating.
void CorePlayer::stopPlayingGuarded()
{
    if (primordialRenderModeIs3())
        return;
    std::string error;
    if (flushStorage(&error))
        return;
    if (!beingDestroyed() && !terminating())
        reportUncaughtError(error.c_str());
}

void CorePlayer::gotoFrameAndRefresh(int32_t frame)
{
    rootGotoFrame(frame);
    // Within a script call only the frame changes; the call still running must not be ended from
    // here.
    if (insideScriptCall())
        return;
    endScriptCall();
    refreshMainWindow();
}

void CorePlayer::reportSecurityViolation(const char* url1, const char* url2, int extraMessageId)
{
    if (!m_securityReporting || !debugMode() || !debuggerConnected())
        return;
    debuggerTraceMessage(2, {});
    // A null URL becomes an empty text, since a std::string cannot be built from a null pointer.
    // An extraMessageId of 0 means that no further message follows.
    debuggerTraceMessage(3, { url1 ? url1 : "", url2 ? url2 : "" });
    if (extraMessageId)
        debuggerTraceMessage(extraMessageId, {});
}

// Waits for nothing: a decision made before checkURLPermission returns comes back as Allowed or
// Denied, and otherwise the request is marked cancelled and the result is Pending.
URLPermission CorePlayer::checkURLPermissionSync(const std::string& url, const std::string& headers)
{
    URLPermissionRequest request(url, headers);
    checkURLPermission(request);
    if (request.result == URLPermission::Pending)
        request.cancel();
    return request.result;
}

// The first call fixes the level: after a call with 0, a later call with 20 still gives level 0.
// The record lies inside this object, so the pointer lasts only as long as the object does.
const CompatibilityRecord* MovieCompatibility::compatibilityRecord(int32_t storedVersion)
{
    if (!m_made) {
        m_record.level = compatibilityLevelForVersion(storedVersion);
        m_made = true;
    }
    return &m_record;
}

void PolicyFileSink::dataArrived(const uint8_t* data, size_t size)
{
    // Once completed, the buffer ends in its NUL, and bytes appended after that would break the
    // text.
    if (m_done || !data)
        return;
    m_bytes.insert(m_bytes.end(), data, data + size);
}

// Reports to the manager at most once, also for a failed or empty stream, which then has size 0
// and a lone NUL.
void PolicyFileSink::completed(const std::string& finalURL, bool succeeded)
{
    if (m_done)
        return;
    m_done = true;
    // Taken before the NUL is added, so that size counts only received bytes.
    size_t size = m_bytes.size();
    m_bytes.push_back('\0');
    if (m_manager)
        m_manager->policyFileReceived(m_bytes.data(), size, m_requestURL, finalURL, succeeded);
}

} // namespace legacy

namespace legacy {

std::string CorePlayer::resolveURL(const std::string& url, const std::string&) const
{
    // Without a player around the engine there is no URL map nor a resolver: the URL stands.
    return url;
}

} // namespace legacy
