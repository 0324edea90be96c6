#pragma once

#include "debug/debugger/DataRecorder.h"
#include "debug/debugger/DebugInfo.h"
#include "debug/debugger/DebuggerHost.h"
#include "debug/debugger/DebuggerPrompts.h"
#include "debug/debugger/PlayerDebuggerAgent.h"
#include "debug/debugger/RemoteDebugger.h"
#include "debug/debugger/VMDebuggerBridge.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace debugger {

class MessageReader;

// Why the player stopped.
enum class BreakReason : int32_t {
    None = 0,
    Breakpoint = 1,
    Watchpoint = 2,
    Fault = 3,
    StopRequested = 4,
    StepFinished = 5,
    DebugInfoLoaded = 7,
};

// Faults and notices the engines raise while a debugging session is active.
enum class DebuggerEvent : int32_t {
    RecursionLimit = 1,
    LevelLimit = 3,
    LoadFailed = 4,
    // An exception thrown in script-VM code.
    Exception = 5,
};

// The options the debugger sets by name; all start false.
struct DebuggerOptions {
    bool breakOnFault { false };
    bool notifyOnFailure { false };
    bool enumerateOverride { false };
    bool loadMessages { false };
    bool invokeSetters { false };
    bool consoleErrors { false };
    bool wideLine { false };
};

// One frame of the call chain at a stop, innermost first.
struct StackFrame {
    CodeLocation location;
    // The frame's `this`; -1 when none.
    uint64_t thisId { uint64_t(-1) };
    // "Class::name(arguments)" for a named function, empty otherwise.
    std::string text;
};

// What the debugger knows of one movie: its place in the movie list, the tables read from its
// debug information, its breakpoints and its stepping.
struct DebuggedMovie {
    struct Script {
        uint32_t module { 0 };
        uint32_t localIndex { 0 };
        uint32_t flags { 0 };
        std::string name;
        std::string text;
    };
    uint64_t key { 0 };
    // In the movies table: debug information arrived for it.
    bool hasDebugInfo { false };
    std::vector<uint8_t> debugInfo;
    std::map<uint32_t, uint32_t> moduleMap;
    std::map<uint32_t, Script> scripts;
    // Location key -> action offsets of that line.
    std::map<uint32_t, std::set<uint32_t>> lineTable;
    // Action offset -> location key.
    std::map<uint32_t, uint32_t> offsetMap;
    std::set<uint32_t> breakpointOffsets;
    std::vector<CodeLocation> activeBreakpoints;
    std::map<int32_t, RegisterNameTable> registerTables;
    std::optional<std::array<uint8_t, 16>> debugId;
    int32_t stepDepth { 0 };
    int32_t savedDepth { 0 };
    // Message 42 went out for it once its debug information was read.
    bool described { false };
    // Its code runs in the script VM: its script units are the VM's source files, and its
    // breakpoints and steps go to the VM's debugger.
    bool scriptVM { false };
};

// A player's side of a debugging session: when and where it connects, the opening messages,
// the messages of the catalogue, the mirror of the legacy engine's values, debug information,
// breakpoints, stepping and the player controls. One per player; used on the player's thread
// only.
class PlayerDebugger {
public:
    PlayerDebugger(std::shared_ptr<PlayerDebuggerAgent> agent, DebuggerPlayerHost& host, bool mainPlayer,
        DebuggerConnectionPrompt* prompt = nullptr);
    ~PlayerDebugger();
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    uint32_t playerId() const { return m_playerId; }
    bool isMainPlayer() const { return m_mainPlayer; }
    DebuggerSocketEventQueue& events() { return m_events; }

    // The session.
    void setAutoConnect(bool autoConnect) { m_autoConnect = autoConnect; }
    // The debugger's port (7935 unless a launcher flag or a test names another).
    void setConnectPort(int32_t port) { m_connectPort = port; }
    void setPassword(const std::string& password);
    bool hasPassword() const { return m_password.has_value(); }
    bool connect(bool force);
    bool isConnected();
    bool isActive() const { return m_active; }
    bool isSuspended() const { return m_suspended; }
    bool processEvents();
    void waitStep();
    // Once per tick: true while the player is suspended and the tick must do nothing more.
    bool pollFrame();
    void endFrame();
    void endSession(bool terminate);
    void playerEnding(bool closeConnection);
    void clearState();
    void sendInitialState();
    void flush();
    // Handles one frame of the debugger (from its type word on).
    void handleMessage(const uint8_t* frame, size_t length);

    // The mirror of the legacy engine's values.
    void objectCreated(uint64_t id, bool registerObject);
    void objectDeleted(uint64_t id);
    // A clip with its target path: message 13, its variables, then it is registered.
    void announceClip(uint64_t id, const std::string& targetPath);
    void announceVariables(uint64_t id);
    void reportVariable(uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags);
    void variableDeleted(uint64_t owner, const std::string& name);
    bool isRegistered(uint64_t id) const { return m_objects.count(id) != 0; }
    bool isSquelched() const { return m_squelch; }
    void sendFocusProperties();

    // Debug information and movies.
    bool loadDebugInfo(const uint8_t* bytes, size_t length, uint64_t movie);
    void movieLoaded(uint64_t movie);
    void movieUnloaded(uint64_t movie);
    void movieDestroyed(uint64_t movie);
    uint32_t nextModuleId() { return m_nextModuleId++; }
    // The movie's index in the movie list, or -1.
    int32_t movieIndex(uint64_t movie) const;
    const DebuggedMovie* movie(uint64_t key) const;
    bool checkDebugInfo();

    // Stops. The interpreter asks at each statement; a stop reports it and waits inside until
    // the debugger lets the script go on (or the session ends).
    bool breakCheck(uint64_t movie, uint32_t offset, int32_t depth, const std::vector<StackFrame>& frames);
    void sendBreak(uint64_t movie, const std::vector<StackFrame>& frames);
    bool isStopped() const { return m_stoppedMovie.has_value(); }
    BreakReason breakReason() const { return m_breakReason; }
    void setBreakReason(BreakReason reason) { m_breakReason = reason; }
    bool isBreakRequested() const { return m_breakRequested; }
    void setBreakRequested(bool requested) { m_breakRequested = requested; }
    bool isEvaluating() const { return m_evaluating; }
    void continueAll();
    void sendRunFinished();
    void sendTrace(const std::string& text);
    void sendEvent(DebuggerEvent kind, const std::string& text);

    // The script VM's side. A player running script-VM code hands requests about its values,
    // breakpoints and steps to the bridge.
    void setVMBridge(VMDebuggerBridge* bridge) { m_vmBridge = bridge; }
    VMDebuggerBridge* vmBridge() const { return m_vmBridge; }
    // Source files of script-VM code in the movie: each gets a module identifier (returned in
    // order) and is announced as a script unit while active.
    std::vector<uint32_t> addVMScripts(uint64_t movie, const std::vector<std::string>& names);
    // Script-VM code stopped: reports the stop (the reason stays when one is set already) and
    // waits inside, serving the debugger, until a command lets the script go on.
    void vmStopped(uint64_t movie, const std::vector<StackFrame>& frames, BreakReason reason);
    // An exception thrown in script-VM code (message 36): its text and, for a thrown value that is
    // no object, the data block (caught byte and variable record). True when it was reported.
    bool reportException(const std::string& text, const DataRecorder* data);

    // Options.
    void setOption(const std::string& name, const std::string& value);
    void getOption(const std::string& name);
    const DebuggerOptions& options() const { return m_options; }

private:
    void connectToHost(const std::string& host, int32_t port);
    void listenForDebugger(const std::string& host, int32_t port);
    void failConnect();
    void dispatchEvent(DebuggerSocketEvent& event);
    void send(uint32_t type, const DataRecorder& body);
    void sendEmpty(uint32_t type);
    void sendStatus();
    void sendInitialObjects();
    void sendParameter(const std::string& name, const std::string& value);
    void togglePlay();

    // Locations in the narrow or the wide form.
    void putLocation(DataRecorder& out, CodeLocation location);
    CodeLocation readLocation(MessageReader& reader);

    // Inbound handlers.
    void setOptionFromDebugger(const std::string& name, const std::string& value);
    void setVMOption(const std::string& name, const std::string& value);
    void sendVariableChange(uint64_t owner, const std::string& name, const DebugValue& value, uint32_t flags);
    void getVariable(uint64_t id, const std::string& name, uint32_t flags);
    void getFrame(uint32_t depth);
    void setVariable(uint64_t id, const std::string& name, const std::string& typeName, const std::string& text);
    void setFocusProperty(uint32_t index, const std::string& typeName, const std::string& text);
    void setFocus(uint64_t id);
    void setWatch(uint64_t id, const std::string& name, uint16_t first, uint16_t second, bool narrow, bool remove);
    void appendMembers(DataRecorder& out, uint64_t id, bool runGetters);
    void setBreakpoint(CodeLocation location);
    void clearBreakpoint(CodeLocation location);
    void clearAllBreakpoints();
    void sendBreakpoints(const DebuggedMovie& movie);
    void sendScripts(const DebuggedMovie& movie);
    void sendMovieInfo(uint32_t index);
    void appendMovieRecord(DataRecorder& out, uint32_t index);
    void stepCommand(uint32_t type);
    void sendBreakReason();
    // The stopped script waits here until a command lets it go or the session ends.
    void holdStop();
    bool usesVM() const { return m_vmBridge && m_host.hasScriptVM(); }
    void callVMFunction(MessageReader& reader);
    void evaluateVMOperator(MessageReader& reader);
    DebuggedMovie& entry(uint64_t movie);
    void addToMovieList(uint64_t movie);
    void applyDebugInfo(DebuggedMovie& movie, const DebugInfoFile& info);

    std::shared_ptr<PlayerDebuggerAgent> m_agent;
    DebuggerPlayerHost& m_host;
    DebuggerConnectionPrompt* m_prompt;
    VMDebuggerBridge* m_vmBridge { nullptr };
    bool m_mainPlayer;
    uint32_t m_playerId { 0 };
    DataRecorder m_messages;
    DebuggerSocketEventQueue m_events;

    bool m_breakpointAccepted { false };
    bool m_squelch { true };
    bool m_mismatchReported { false };
    bool m_prompted { false };
    bool m_autoConnect { false };
    bool m_remoteMode { true };
    bool m_active { false };
    bool m_connectAttempted { false };
    int32_t m_connectPort { kDebuggerPort };
    std::optional<std::string> m_password;
    // The password goes only to a peer on this machine or to a host the user named.
    bool m_peerTrusted { false };
    bool m_suspended { false };
    bool m_sentSinceSuspend { false };

    std::set<uint64_t> m_objects;
    uint64_t m_focusObject { 0 };
    std::array<std::optional<DebugValue>, 22> m_focusValues;
    uint32_t m_statusFlags { 0 };
    uint32_t m_statusMenu { 0 };

    std::map<uint64_t, DebuggedMovie> m_movies;
    // Movie keys by index; 0 marks the slot of a destroyed movie.
    std::vector<uint64_t> m_movieList;
    std::optional<uint64_t> m_stoppedMovie;
    uint32_t m_stoppedOffset { 0 };
    // The script runner waits inside a stop until a command lets it go.
    bool m_holdingStop { false };
    uint32_t m_nextModuleId { 1 };
    std::set<std::string> m_watches;

    bool m_breakRequested { false };
    bool m_evaluating { false };
    BreakReason m_breakReason { BreakReason::None };
    DebuggerOptions m_options;
};

} // namespace debugger
