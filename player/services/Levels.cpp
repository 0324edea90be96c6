/*
 * Keeps the ordered list of open levels, tells the LevelHost when to make, reset or destroy their
 * movies, sends the quit request once, and builds target paths for clips. Level 0 is in the list
 * from the start and is not erased by removeLevel, which is what makes inserting at the second
 * position valid.
 */
#include "player/services/Levels.h"

#include <algorithm>

namespace player::services {

namespace {

constexpr int kMaxPathNodes = 256;

std::string levelName(int32_t level)
{
    return level == LevelList::kGlobalLevel ? "_global" : "_level" + std::to_string(level);
}

} // namespace

bool LevelList::openLevel(int32_t level, bool keep, bool force)
{
    if (level > kHighestLevel && !force)
        return false;
    // This comes before the search, so the search sees the list as clearAll left it. The clearing
    // flag stops a level 0 opened during a clear from starting another one.
    if (level == 0 && m_rootHasContent && !keep && !m_clearing)
        m_host.clearAll(false);
    auto existing = std::find_if(m_levels.begin(), m_levels.end(), [&](const Level& l) { return l.number == level; });
    if (existing != m_levels.end()) {
        if ((existing->hasData || level != 0) && !keep)
            m_host.resetMovie(level);
    } else {
        m_host.makeMovie(level);
        // Opening 1 and then 2 gives the order 0, 2, 1.
        m_levels.insert(m_levels.begin() + 1, { level, false });
    }
    m_host.setVersionVariable(level, kVersionText);
    return true;
}

void LevelList::removeLevel(int32_t level)
{
    if (level == 0) {
        m_host.clearAll(false);
        return;
    }
    auto existing = std::find_if(m_levels.begin(), m_levels.end(), [&](const Level& l) { return l.number == level; });
    if (existing == m_levels.end())
        return;
    // The entry goes first, so the list no longer names the level while the host destroys its
    // movie.
    m_levels.erase(existing);
    m_host.destroyMovie(level);
}

std::vector<int32_t> LevelList::levels() const
{
    std::vector<int32_t> numbers;
    for (const Level& level : m_levels)
        numbers.push_back(level.number);
    return numbers;
}

bool LevelList::isQuitting(bool timerPassRunning, bool reportingUncaughtError, bool terminating)
{
    if (timerPassRunning)
        return false;
    // While an uncaught error is being reported, the answer is just the terminating flag and no
    // quit command is sent.
    if (!reportingUncaughtError) {
        if (!terminating)
            return false;
        if (m_quitSent)
            return true;
        // Set before the host calls, so a call that re-enters from them returns above instead of
        // quitting again.
        m_quitSent = true;
        m_host.sendHostCommand("VQCommand:quit");
        m_host.clearAll(true);
    }
    return terminating;
}

std::string levelTargetPath(int32_t level, char separator)
{
    if (separator == '/' && level == 0)
        return "/";
    return levelName(level);
}

std::string getTargetPath(
    const std::shared_ptr<PathNode>& node, char separator, bool noCache, const PathNode* currentRoot)
{
    if (!node)
        return std::string();
    std::vector<std::shared_ptr<PathNode>> collected;
    std::shared_ptr<PathNode> current = node;
    std::shared_ptr<PathNode> stop;
    // The limit ends the walk on very deep or circular parent chains; the path then has no level
    // name.
    while (current && static_cast<int>(collected.size()) < kMaxPathNodes) {
        // Stopping here leaves stop null, so the path starts at "_root" or "/" rather than at a
        // level.
        if (current.get() == currentRoot || current->isDisplayListRoot() || (noCache && current->hidden()))
            break;
        std::shared_ptr<PathNode> parent = current->parent();
        if (!parent || parent->isDisplayListRoot()) {
            // A level's root: named by its level, not by its instance name.
            stop = current;
            break;
        }
        collected.push_back(current);
        current = parent;
    }
    std::string path;
    // For clip b inside a, a dotted path gives "_level2.a.b" under level 2 but "_root.a.b" under
    // level 0, where the slash form is "_level0/a/b".
    if (stop && !(separator == '.' && stop->depth() == 0))
        path = levelName(stop->depth());
    if (!collected.empty()) {
        if (separator == '.' && path.empty())
            path = "_root";
        // Names were gathered from the clip upwards, so they are written in reverse.
        for (auto it = collected.rbegin(); it != collected.rend(); ++it) {
            path += separator;
            const char* name = (*it)->name();
            path += name ? name : "?";
        }
    }
    if (path.empty())
        path = separator == '/' ? "/" : "_root";
    return path;
}

std::string nextInstanceName(int32_t& counter)
{
    return "instance" + std::to_string(++counter);
}

} // namespace player::services
