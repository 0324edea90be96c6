#pragma once

#include "foundation/text/GlimtString16.h"
#include "foundation/text/String16Host.h"
#include "legacy/core/GlimtScriptStack.h"
#include "legacy/core/NameTables.h"
#include "legacy/core/ScriptAtom.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace legacy {

class ScriptObject;
class ScriptObjectHandle;
class ScriptThread;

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

// A function of the legacy language whose body was queued by a call (never executed).
struct QueuedActionBlock {
    ScriptObject* function;
    ScriptAtom thisValue;
    int32_t argc;
    bool construct;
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
    ScriptAtom internUnits(const uint16_t* units, int32_t count);
    ScriptAtom internForVersion(const char* text, int version);
    ScriptAtom intern(const char* text) { return internForVersion(text, rootContentVersion()); }
    foundation::StringRep16* emptyName() { return intern("").getStringRep(); }
    ScriptAtom intToName(int32_t i);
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
    // A function of the legacy language: calls queue it.
    ScriptObject* newScriptFunction();
    ScriptNamedValue* newNamedValue();
    ScriptObjectHandle* newHandle(ScriptObject* object);
    void adoptObject(ScriptObject* object);
    void enterZeroCount(CountedObject* object)
    {
        object->inZeroCountTable = true;
        m_zeroCount.push_back(object);
    }
    size_t zeroCountSize() const { return m_zeroCount.size(); }

    // Calls.
    GlimtScriptStack& operandStack() { return m_stacks[0]; }
    bool callMethod(ScriptObject* thisObject, ScriptThread* target, const ScriptAtom& name, int32_t argc,
        bool construct, ScriptObject* function, CallKind kind = CallKind::Ordinary);
    bool callMethodByName(ScriptObject* thisObject, const char* name, int32_t argc);
    void endScriptCall() { m_actionQueue.clear(); }
    const std::vector<QueuedActionBlock>& actionQueue() const { return m_actionQueue; }
    bool getMember(ScriptObject* object, foundation::StringRep16* name, ScriptAtom* out);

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
    int32_t parseLevelName(const char* name, int mode) const;
    static std::string levelName(int32_t level);
    // The clip object of a timeline, made on first need.
    ScriptObject* timelineObject(ScriptThread* timeline);
    ScriptObject* globalObject();
    virtual bool slashSyntax() const { return m_slashSyntax; }
    virtual bool isSystemContext() const { return false; }
    virtual bool levelAccessBarred() const { return false; }
    // The root clip of the current security context (null: the level-0 movie's root).
    virtual ScriptThread* contextRoot() const { return levelTimeline(0); }
    bool m_slashSyntax { false };

    // Variables by path.
    bool getVariableByPath(ScriptObject* start, const ScriptAtom& name, ScriptAtom* out);
    bool setVariableByPath(ScriptObject* start, const ScriptAtom& name, const ScriptAtom& value);
    void setLevel(int32_t level, ScriptThread* timeline);

private:
    bool splitVariablePath(const ScriptAtom& name, std::string* pathText, foundation::StringRep16** variable);
    template <typename Visit>
    bool forEachScopeEntry(ScriptObject* start, const std::string& pathText, Visit visit);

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
    int nativeDepth() const { return m_nativeDepth; }

    int m_contentVersion { 10 };
    int m_rootVersion { 10 };

private:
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

    GlimtScriptStack m_stacks[4];
    std::vector<CountedObject*> m_heapObjects;
    std::vector<CountedObject*> m_zeroCount;
    std::vector<ScriptObjectHandle*> m_handles;
    std::vector<double*> m_boxedDoubles;
    std::vector<QueuedActionBlock> m_actionQueue;
    std::vector<int> m_debuggerEvents;
    std::string m_console;
    int m_nativeDepth { 0 };
    std::vector<std::pair<int32_t, ScriptThread*>> m_levels;
    ScriptObject* m_global { nullptr };
    ScriptObject* applyPathName(ScriptObject* current, ScriptThread*& node, bool& clipMode, const char* name,
        bool levels, bool specials, bool global, int flags);
    bool m_scriptAbort { false };
    bool m_clipEventsInUse { false };
    bool m_terminating { false };
};

} // namespace legacy
