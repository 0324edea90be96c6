#pragma once

#include "debug/debugger/DebuggerHost.h"
#include "debug/debugger/HeadlessDebuggerPrompt.h"
#include "debug/debugger/PlayerDebugger.h"
#include "player/core/PlayerURLStreamSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace movie {
class ScriptPlayer;
}

namespace player {

class CorePlayer;

// Where a player launched for debugging looks for its debugger: set by the launcher's
// "--debugger HOST[:PORT]" or "--debugger-listen PORT".
struct DebuggerLaunchSettings {
    bool enabled { false };
    std::string host;
    int32_t port { debugger::kDebuggerPort };
    bool listen { false };
    int32_t listenPort { 0 };
    // The prompts of a launcher that shows a window on a display; without them the host comes
    // from these settings and the listening countdown goes to standard error.
    debugger::DebuggerConnectionPrompt* windowPrompt { nullptr };
};
DebuggerLaunchSettings& launcherDebuggerSettings();
// "HOST" or "HOST:PORT"; false for an empty host or a port outside 1 to 65535.
bool parseDebuggerAddress(const std::string& text, std::string& host, int32_t& port);

// The main player's side of a debugging session: its debugger, the process's agent and the
// prompts without a window, with the player answering what the debugger asks of it. The player
// polls it at the start of each tick and ends each frame through it.
class PlayerDebuggerSession final : public debugger::DebuggerPlayerHost, private URLReadSink {
public:
    PlayerDebuggerSession(CorePlayer& player, const DebuggerLaunchSettings& settings);
    // A worker's session: it shares the process's agent, and with it the main player's
    // connection; it never looks for a debugger of its own.
    PlayerDebuggerSession(CorePlayer& worker, std::shared_ptr<debugger::PlayerDebuggerAgent> agent);
    ~PlayerDebuggerSession() override;

    debugger::PlayerDebugger& debugger() { return *m_debugger; }
    const std::shared_ptr<debugger::PlayerDebuggerAgent>& agent() const { return m_agent; }
    // The root movie started: the launcher's request stands for the movie's enable tag. A root
    // movie of script-VM code gets its VM's side of the session first.
    void connect(movie::ScriptPlayer* root = nullptr);
    debugger::VMDebuggerBridge* vmBridge() const { return m_vmBridge.get(); }
    // A movie's enable-debugger tag asks for the debugger with the digest of its password; a
    // legacy root movie's debug information is then read from beside it.
    void requestDebugger(const std::string& passwordDigest);
    // A legacy root movie about to start: its debug information is asked for when it was not
    // yet, and the movie waits while it loads (true).
    bool holdsRootStart(movie::ScriptPlayer& movie);

    bool inDebugMode() override { return true; }
    bool hasScriptVM() override;
    int32_t contentVersion() override;
    std::string rootMovieUrl() override;
    debugger::DebuggerConnectionSettings readDebuggerSettings() override;
    void setStopRequest(bool) override { }
    void resumePlayer() override { }
    void continueScripts() override { }
    bool canTerminate() override { return false; }
    void terminate() override { }
    debugger::PlayerStatusFacts statusFacts() override;
    void zoom(int32_t) override { }
    void showActualSize() override { }
    void showAll() override { }
    void setQualityByName(const std::string& name) override;
    void setPlaying(bool playing) override;
    void setLooping(bool looping) override;
    void gotoFrame(int32_t frame) override;
    int32_t scriptTimeout() override;
    void setScriptTimeout(int32_t seconds) override;
    bool scriptStuckDisabled() override { return false; }
    bool scriptStuckDialogDisabled() override { return m_stuckDialogDisabled; }
    void setScriptStuckDialogDisabled(bool disabled) override { m_stuckDialogDisabled = disabled; }
    debugger::MovieFacts movieFacts(uint64_t movie) override;
    std::vector<uint8_t> movieFile(uint64_t) override { return {}; }
    bool movieFinishedLoading(uint64_t) override { return true; }
    std::optional<std::vector<uint8_t>> movieDebugId(uint64_t movie) override;
    // The script VM's values are reached through its own debugger, not through these.
    bool objectExists(uint64_t) override { return false; }
    std::vector<debugger::DebugMember> members(uint64_t, bool) override { return {}; }
    std::optional<debugger::DebugMember> member(uint64_t, const std::string&, bool) override { return std::nullopt; }
    debugger::DebugValue objectValue(uint64_t) override { return {}; }
    void setMember(uint64_t, const std::string&, const debugger::DebugValue&) override { }
    std::optional<debugger::DebugValue> frameName(const std::string&) override { return std::nullopt; }
    void setFrameName(const std::string&, const debugger::DebugValue&) override { }
    std::optional<std::vector<debugger::DebugMember>> frameVariables(uint32_t, uint64_t&) override { return std::nullopt; }
    bool isClip(uint64_t) override { return false; }
    std::optional<debugger::DebugValue> clipProperty(uint64_t, uint32_t) override { return std::nullopt; }
    void setClipProperty(uint64_t, uint32_t, const debugger::DebugValue&) override { }
    std::optional<debugger::WatchWords> watchWords(uint64_t, const std::string&) override { return std::nullopt; }
    void setWatchWords(uint64_t, const std::string&, debugger::WatchWords) override { }

private:
    void ensureVMBridge(movie::ScriptPlayer* root);
    void requestDebugInfo();
    // The load of the debug information ended: a root movie waiting for it starts.
    void settleDebugInfo();
    // URLReadSink: the debug information's load.
    void streamOpened(int64_t) override { }
    void responseStatus(int, const std::string&) override { }
    void dataReceived(const uint8_t* bytes, size_t length) override;
    void streamCompleted() override;
    void streamFailed(int status) override;

    CorePlayer& m_player;
    DebuggerLaunchSettings m_settings;
    debugger::HeadlessDebuggerPrompt m_prompt;
    std::shared_ptr<debugger::PlayerDebuggerAgent> m_agent;
    std::unique_ptr<debugger::PlayerDebugger> m_debugger;
    // Let go before the debugger it reports to.
    std::unique_ptr<debugger::VMDebuggerBridge> m_vmBridge;
    bool m_stuckDialogDisabled { false };
    // The load of the root movie's debug information while it runs (-1: none), and its bytes.
    int64_t m_debugInfoLoad { -1 };
    uint64_t m_debugInfoMovie { 0 };
    std::vector<uint8_t> m_debugInfo;
};

// The main player's session when the launcher asked for a debugger; null otherwise.
std::unique_ptr<PlayerDebuggerSession> startPlayerDebugger(CorePlayer& player);

} // namespace player
