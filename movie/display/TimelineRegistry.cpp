/*
 * Keeps timelines in two containers that tolerate removal during a walk. The registry pairs a slot
 * vector with a map from timeline to slot, and compaction waits for the last open iterator because
 * iterators hold plain slot numbers. The linked list deletes nodes at once, so a removal goes
 * through the chained iterators and moves those standing on the dying node. Neither container
 * deletes the timelines it points to.
 */
#include "movie/display/TimelineRegistry.h"

#include <algorithm>

namespace movie {

// Starts at the last slot, so timelines registered during the walk lie above it and are not
// visited. An empty registry gives -1, and next() returns null at once.
TimelineRegistry::Iterator::Iterator(TimelineRegistry& registry)
    : m_registry(registry)
    , m_position(static_cast<int32_t>(registry.m_list.size()) - 1)
{
    registry.m_iterators.push_back(this);
}

TimelineRegistry::Iterator::~Iterator()
{
    auto& iterators = m_registry.m_iterators;
    iterators.erase(std::find(iterators.begin(), iterators.end(), this));
    if (iterators.empty())
        m_registry.compact();
}

ScriptThread* TimelineRegistry::Iterator::next()
{
    while (m_position >= 0) {
        int32_t position = m_position--;
        // clear() can shrink the list during a walk, so the bound is checked before the slot is
        // read.
        if (position < static_cast<int32_t>(m_registry.m_list.size()) && m_registry.m_list[position])
            return m_registry.m_list[position];
    }
    return nullptr;
}

void TimelineRegistry::registerThread(ScriptThread* timeline)
{
    if (!timeline || m_positions.count(timeline))
        return;
    m_positions[timeline] = static_cast<int32_t>(m_list.size());
    m_list.push_back(timeline);
    m_liveCount++;
}

void TimelineRegistry::remove(ScriptThread* timeline)
{
    auto it = m_positions.find(timeline);
    if (m_list.empty() || it == m_positions.end())
        return;
    int32_t position = it->second;
    // Position 0 is the root movie's timeline, which lives as long as the registry.
    if (position <= 0 || position >= static_cast<int32_t>(m_list.size()) || m_list[position] != timeline)
        return;
    m_list[position] = nullptr;
    m_positions.erase(it);
    m_liveCount--;
}

void TimelineRegistry::forget(ScriptThread* timeline)
{
    // remove() refuses slot 0, so the lookup below still finds a timeline there and empties its
    // slot.
    remove(timeline);
    auto it = m_positions.find(timeline);
    if (it == m_positions.end())
        return;
    m_list[it->second] = nullptr;
    m_positions.erase(it);
    m_liveCount--;
}

void TimelineRegistry::clear()
{
    m_list.clear();
    m_positions.clear();
    m_liveCount = 0;
}

int32_t TimelineRegistry::positionOf(const ScriptThread* timeline) const
{
    auto it = m_positions.find(timeline);
    return it == m_positions.end() ? -1 : it->second;
}

void TimelineRegistry::compact()
{
    size_t length = m_list.size();
    // Integer division keeps the list until three tenths are holes: 2 holes in 10 slots give 2 and
    // stay, 3 give 3 and are squeezed out.
    if (!length || (length - m_liveCount) * 10 / length <= 2)
        return;
    size_t kept = 0;
    for (ScriptThread* timeline : m_list) {
        if (!timeline)
            continue;
        m_positions[timeline] = static_cast<int32_t>(kept);
        // The write index never passes the slot being read, so the list can be packed in place
        // with its order kept.
        m_list[kept++] = timeline;
    }
    m_list.resize(kept);
}

// Timeline lists.

TimelineList::~TimelineList()
{
    while (Node* node = m_head) {
        m_head = node->next;
        delete node;
    }
}

TimelineList::Iterator::Iterator(TimelineList& list)
    : m_list(list)
    , m_next(list.m_head)
    , m_chain(list.m_iterators)
{
    list.m_iterators = this;
}

TimelineList::Iterator::~Iterator()
{
    for (Iterator** link = &m_list.m_iterators; *link; link = &(*link)->m_chain) {
        if (*link == this) {
            *link = m_chain;
            return;
        }
    }
}

ScriptThread* TimelineList::Iterator::next()
{
    if (!m_next)
        return nullptr;
    ScriptThread* timeline = m_next->timeline;
    // Stepping on before returning lets the caller remove the returned timeline, which deletes its
    // node.
    m_next = m_next->next;
    return timeline;
}

void TimelineList::pushFront(ScriptThread* timeline)
{
    m_head = new Node { timeline, m_head };
}

void TimelineList::remove(ScriptThread* timeline)
{
    for (Node** link = &m_head; *link; link = &(*link)->next) {
        Node* node = *link;
        if (node->timeline != timeline)
            continue;
        // Several walks may be about to visit this node, so they are all moved past it before it
        // is deleted.
        for (Iterator* iterator = m_iterators; iterator; iterator = iterator->m_chain) {
            if (iterator->m_next == node)
                iterator->m_next = node->next;
        }
        *link = node->next;
        delete node;
        return;
    }
}

bool TimelineList::contains(const ScriptThread* timeline) const
{
    for (Node* node = m_head; node; node = node->next) {
        if (node->timeline == timeline)
            return true;
    }
    return false;
}

} // namespace movie
