#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player::services {

// The movies of numbered levels, the quit request and the target paths of legacy clips.

// What opening, removing and clearing levels do to the movies themselves.
class LevelHost {
public:
    virtual ~LevelHost() = default;
    // Empties the player (every level, the root's content, sounds, streams, timers).
    virtual void clearAll(bool closeSecurity) { (void)closeSecurity; }
    virtual void sendHostCommand(const char* command) { (void)command; }
    // A movie object for a new level (its main timeline bound to the display list), reset for reuse,
    // or destroyed.
    virtual void makeMovie(int32_t level) { (void)level; }
    virtual void resetMovie(int32_t level) { (void)level; }
    virtual void destroyMovie(int32_t level) { (void)level; }
    virtual void setVersionVariable(int32_t level, const char* version)
    {
        (void)level;
        (void)version;
    }
};

class LevelList {
public:
    static constexpr int32_t kHighestLevel = 2130706428;
    static constexpr int32_t kGlobalLevel = 15999;
    static constexpr const char* kVersionText = "IOS 33,1,1,345";

    explicit LevelList(LevelHost& host)
        : m_host(host)
    {
    }

    // False for a refused level number (above kHighestLevel unless forced).
    bool openLevel(int32_t level, bool keep, bool force);
    void removeLevel(int32_t level);
    // Level 0 first, then the other levels newest first (each new level goes directly behind the root).
    std::vector<int32_t> levels() const;
    void setRootHasContent(bool loaded) { m_rootHasContent = loaded; }
    // While clearing, opening level 0 does not clear again.
    void setClearing(bool clearing) { m_clearing = clearing; }
    bool clearing() const { return m_clearing; }

    // The quit request: answers whether the player is quitting; the first request after terminating
    // sends the quit command and clears the player, once.
    bool isQuitting(bool timerPassRunning, bool reportingUncaughtError, bool terminating);
    bool quitSent() const { return m_quitSent; }

private:
    struct Level {
        int32_t number;
        bool hasData;
    };
    LevelHost& m_host;
    std::vector<Level> m_levels { { 0, false } };
    bool m_rootHasContent { false };
    bool m_clearing { false };
    bool m_quitSent { false };
};

// A legacy clip's node as its target path reads it.
class PathNode {
public:
    virtual ~PathNode() = default;
    virtual std::shared_ptr<PathNode> parent() const = 0;
    // The instance name, or null when it is not a string.
    virtual const char* name() const = 0;
    virtual int32_t depth() const { return 0; }
    // A display list's root node (character type 98).
    virtual bool isDisplayListRoot() const { return false; }
    virtual bool hidden() const { return false; }
};

// The dotted ('.') or slash ('/') path of a clip: "_level<n>" (or "_global" for 15999) before the
// names below a display list's root, "_root" for the current root. Walks at most 256 nodes.
std::string getTargetPath(
    const std::shared_ptr<PathNode>& node, char separator, bool noCache, const PathNode* currentRoot);
// The path of a timeline without a display node: its level.
std::string levelTargetPath(int32_t level, char separator);

// "instance" followed by the next value of the counter (the first name ends in 1).
std::string nextInstanceName(int32_t& counter);

} // namespace player::services
