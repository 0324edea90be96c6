/*
 * Keeps a numbered table of debuggers, one of them selected, and a list of options that can be
 * replayed onto a debugger. The constructor ties the connection's selection handler to
 * selectPlayer, which switches the selected debugger and the event queue together. The table and
 * the options have separate recursive locks, so replaying options doesn't hold up a lookup.
 * Debuggers are held as raw pointers and must be removed before they are destroyed.
 */
#include "debug/debugger/PlayerDebuggerAgent.h"

#include "debug/debugger/DebugValue.h"
#include "debug/debugger/PlayerDebugger.h"

namespace debugger {

PlayerDebuggerAgent::PlayerDebuggerAgent(CorePlayer* player)
    : m_remote(player)
{
    m_remote.setSelectionHandler([this](uint32_t id) { selectPlayer(id); });
}

PlayerDebuggerAgent::~PlayerDebuggerAgent()
{
    m_remote.setSelectionHandler(nullptr);
}

uint32_t PlayerDebuggerAgent::addPlayer(PlayerDebugger* debugger, bool main)
{
    std::lock_guard<std::recursive_mutex> hold(m_tableLock);
    uint32_t id = ++m_lastId;
    m_players[id] = debugger;
    if (main) {
        m_mainId = id;
        m_selected = debugger;
    }
    return id;
}

void PlayerDebuggerAgent::removePlayer(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(m_tableLock);
    auto found = m_players.find(id);
    if (found == m_players.end())
        return;
    if (m_selected == found->second)
        m_selected = nullptr;
    // The queue lives in the debugger being removed, so the connection must let go of it while the
    // table entry still leads there.
    m_remote.forgetQueue(&found->second->events());
    m_players.erase(found);
}

bool PlayerDebuggerAgent::selectPlayer(uint32_t id)
{
    std::lock_guard<std::recursive_mutex> hold(m_tableLock);
    auto found = m_players.find(id);
    if (found == m_players.end())
        return false;
    m_selected = found->second;
    m_remote.setEventQueue(&m_selected->events());
    return true;
}

PlayerDebugger* PlayerDebuggerAgent::selectedPlayer()
{
    std::lock_guard<std::recursive_mutex> hold(m_tableLock);
    return m_selected;
}

std::vector<uint32_t> PlayerDebuggerAgent::playerIds()
{
    std::lock_guard<std::recursive_mutex> hold(m_tableLock);
    std::vector<uint32_t> ids;
    for (const auto& entry : m_players)
        ids.push_back(entry.first);
    return ids;
}

void PlayerDebuggerAgent::storeOption(const std::string& name, const std::string& value)
{
    std::lock_guard<std::recursive_mutex> hold(m_optionLock);
    for (auto& option : m_options) {
        // Setting "Abc" and later "abc" leaves one entry, with the first spelling and the second
        // value.
        if (equalsIgnoringCase(option.first, name)) {
            option.second = value;
            return;
        }
    }
    m_options.emplace_back(name, value);
}

void PlayerDebuggerAgent::applyOptions(PlayerDebugger& debugger)
{
    std::lock_guard<std::recursive_mutex> hold(m_optionLock);
    for (const auto& option : m_options)
        debugger.setOption(option.first, option.second);
}

} // namespace debugger
