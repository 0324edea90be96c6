#pragma once

#include "debug/debugger/RemoteDebugger.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CorePlayer;

namespace debugger {

class PlayerDebugger;

// Shared by the main player and its workers: numbers the players' debuggers, remembers which one
// the remote debugger addresses and the options it set, and owns the process's connection.
class PlayerDebuggerAgent {
public:
    explicit PlayerDebuggerAgent(CorePlayer* player = nullptr);
    ~PlayerDebuggerAgent();
    PlayerDebuggerAgent(const PlayerDebuggerAgent&) = delete;
    PlayerDebuggerAgent& operator=(const PlayerDebuggerAgent&) = delete;

    RemoteDebugger& remote() { return m_remote; }

    // Numbers the debugger from 1; the main player's is remembered as the main one.
    uint32_t addPlayer(PlayerDebugger* debugger, bool main);
    void removePlayer(uint32_t id);
    // A known player becomes the selected one and receives the connection's events; an unknown
    // identifier changes nothing. True when known.
    bool selectPlayer(uint32_t id);
    PlayerDebugger* selectedPlayer();
    uint32_t mainPlayerId() const { return m_mainId; }
    std::vector<uint32_t> playerIds();

    // The store keeps the last value the debugger set for each name.
    void storeOption(const std::string& name, const std::string& value);
    void applyOptions(PlayerDebugger& debugger);

    bool isConnected() const { return m_connected; }
    void setConnected(bool connected) { m_connected = connected; }
    bool isConcurrent() const { return m_concurrent; }
    void setConcurrent(bool concurrent) { m_concurrent = concurrent; }
    // A host prompt runs somewhere in the process: a second one is not started.
    std::atomic<int32_t>& promptsRunning() { return m_promptsRunning; }

private:
    RemoteDebugger m_remote;
    uint32_t m_lastId { 0 };
    uint32_t m_mainId { 0 };
    std::recursive_mutex m_optionLock;
    std::vector<std::pair<std::string, std::string>> m_options;
    std::recursive_mutex m_tableLock;
    std::map<uint32_t, PlayerDebugger*> m_players;
    PlayerDebugger* m_selected { nullptr };
    std::atomic<bool> m_connected { false };
    std::atomic<bool> m_concurrent { false };
    std::atomic<int32_t> m_promptsRunning { 0 };
};

} // namespace debugger
