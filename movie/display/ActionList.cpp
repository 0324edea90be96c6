/*
 * Keeps a first-in, first-out queue as a singly linked chain, owned from the head, with a raw tail
 * pointer for quick appends. Beside it, an index maps each timeline to its live entries, and the
 * methods that link, unlink or neutralise entries keep the two in step. A neutralised entry leaves
 * the index but stays in the chain until it is popped or cleared.
 */
#include "movie/display/ActionList.h"

#include "movie/ScriptPlayer.h"

namespace movie {

ActionList::~ActionList()
{
    clear();
}

void ActionList::clear()
{
    // Unlinked one at a time: a long chain must not recurse through its destructors.
    while (m_head)
        m_head = std::move(m_head->next);
    m_tail = nullptr;
    m_entriesOf.clear();
}

// Looks the entry up by its timeline, so this must run before that field is nulled. Empty sets are
// dropped, so a key in the index means at least one entry.
void ActionList::countOut(const ActionEntry* entry)
{
    auto found = m_entriesOf.find(entry->timeline);
    if (found == m_entriesOf.end())
        return;
    found->second.erase(const_cast<ActionEntry*>(entry));
    if (found->second.empty())
        m_entriesOf.erase(found);
}

// The entry becomes the tail, so its next must be null on arrival.
void ActionList::append(std::unique_ptr<ActionEntry> entry)
{
    ActionEntry* raw = entry.get();
    if (raw->timeline)
        m_entriesOf[raw->timeline].insert(raw);
    if (m_tail)
        m_tail->next = std::move(entry);
    else
        m_head = std::move(entry);
    m_tail = raw;
}

void ActionList::push(ScriptThread* timeline, const uint8_t* actions, int32_t fileOffset, int32_t eventId,
    int32_t length, void* data)
{
    if (m_disabled || !timeline)
        return;
    // Plain actions (-1) skip the version test, as does a timeline that has no movie.
    if (eventId != -1 && timeline->movie() && timeline->movie()->calcVersion() < 6)
        return;
    auto entry = std::make_unique<ActionEntry>();
    entry->timeline = timeline;
    entry->actions = actions;
    entry->fileOffset = fileOffset;
    entry->eventId = eventId;
    entry->length = length;
    entry->data = data;
    append(std::move(entry));
}

void ActionList::removeTimeline(const ScriptThread* timeline, bool keepUnloadHandlers)
{
    auto found = timeline ? m_entriesOf.find(timeline) : m_entriesOf.end();
    if (found == m_entriesOf.end())
        return;
    std::unordered_set<ActionEntry*> kept;
    for (ActionEntry* entry : found->second) {
        if (keepUnloadHandlers && entry->eventId == unloadEventIndex) {
            kept.insert(entry);
            continue;
        }
        entry->actions = nullptr;
        entry->timeline = nullptr;
        entry->eventId = -1;
    }
    if (kept.empty())
        m_entriesOf.erase(found);
    else
        found->second = std::move(kept);
}

void ActionList::removeActionBlocks()
{
    for (ActionEntry* entry = m_head.get(); entry; entry = entry->next.get()) {
        if (!entry->actions)
            continue;
        countOut(entry);
        entry->actions = nullptr;
        entry->timeline = nullptr;
        entry->eventId = -1;
    }
}

// With entries A, B, A, moving A leaves B here and appends both A entries in order; with skipHead
// the first A stays.
void ActionList::moveTimelineEntries(const ScriptThread* timeline, ActionList& destination, bool skipHead)
{
    if (!m_entriesOf.contains(timeline))
        return;
    std::unique_ptr<ActionEntry>* link = &m_head;
    if (skipHead && *link)
        link = &(*link)->next;
    while (*link) {
        if ((*link)->timeline != timeline) {
            link = &(*link)->next;
            continue;
        }
        // The link now holds the successor, so it is not advanced: doing so would step over an
        // entry.
        std::unique_ptr<ActionEntry> entry = std::move(*link);
        *link = std::move(entry->next);
        countOut(entry.get());
        destination.append(std::move(entry));
    }
    // The old tail may have been moved away, so it is found again from the head.
    m_tail = nullptr;
    for (ActionEntry* entry = m_head.get(); entry; entry = entry->next.get())
        m_tail = entry;
}

void ActionList::prependList(ActionList& other)
{
    if (!other.m_head)
        return;
    ActionEntry* otherTail = other.m_tail;
    for (auto& [timeline, entries] : other.m_entriesOf) {
        // Merged rather than assigned, since a timeline can have entries in both lists.
        m_entriesOf[timeline].insert(entries.begin(), entries.end());
    }
    other.m_entriesOf.clear();
    // This list's chain must hang from the other's tail before m_head is overwritten, which would
    // otherwise destroy it.
    otherTail->next = std::move(m_head);
    m_head = std::move(other.m_head);
    if (!m_tail)
        m_tail = otherTail;
    other.m_tail = nullptr;
}

std::unique_ptr<ActionEntry> ActionList::pop()
{
    if (!m_head)
        return nullptr;
    std::unique_ptr<ActionEntry> entry = std::move(m_head);
    // Moving next out leaves the popped entry unchained, so destroying it does not take the rest
    // of the queue along.
    m_head = std::move(entry->next);
    if (!m_head)
        m_tail = nullptr;
    if (entry->timeline)
        countOut(entry.get());
    return entry;
}

} // namespace movie
