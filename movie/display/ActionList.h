#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace movie {

class ScriptThread;

// One piece of queued legacy-script work: frame or button actions, a clip-event handler, or a
// construction entry. An entry whose timeline went away is neutralised (no actions, no
// timeline) rather than unlinked, so that a walk over the list can go on.
struct ActionEntry {
    ScriptThread* timeline { nullptr };
    std::unique_ptr<ActionEntry> next;
    int32_t fileOffset { 0 };
    const uint8_t* actions { nullptr };
    int32_t position { 0 };
    // The clip-event index, -1 for plain actions.
    int32_t eventId { -1 };
    // 0x7FFFFFFF: up to the end action.
    int32_t length { 0 };
    void* data { nullptr };
};

class ActionList {
public:
    static constexpr int32_t unloadEventIndex = 2;

    ActionList() = default;
    ~ActionList();
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;

    // Queues an entry at the tail. Nothing is queued by a disabled list, without a timeline,
    // or for a clip event of a timeline whose movie is older than version 6.
    void push(ScriptThread* timeline, const uint8_t* actions, int32_t fileOffset, int32_t eventId, int32_t length,
        void* data = nullptr);
    // Neutralises the timeline's entries; with keepUnloadHandlers its unload-handler entries
    // stay.
    void removeTimeline(const ScriptThread* timeline, bool keepUnloadHandlers);
    // Neutralises every entry of action bytes; handler and construction entries stay.
    void removeActionBlocks();
    // Moves the entries of the timeline (after the head when skipHead) to destination's tail.
    void moveTimelineEntries(const ScriptThread* timeline, ActionList& destination, bool skipHead);
    // Moves all of other's entries in front of this list's own.
    void prependList(ActionList& other);
    // The head entry, unlinked, or null.
    std::unique_ptr<ActionEntry> pop();
    void clear();

    ActionEntry* head() const { return m_head.get(); }
    bool isEmpty() const { return !m_head; }
    void setDisabled(bool disabled) { m_disabled = disabled; }
    bool isDisabled() const { return m_disabled; }

private:
    void append(std::unique_ptr<ActionEntry> entry);
    void countOut(const ActionEntry* entry);

    std::unique_ptr<ActionEntry> m_head;
    ActionEntry* m_tail { nullptr };
    bool m_disabled { false };
    // The entries of each timeline in the list: removing a timeline neutralises its own entries
    // without a walk of the list (a teardown of many sprites would otherwise walk it once for
    // each).
    std::unordered_map<const ScriptThread*, std::unordered_set<ActionEntry*>> m_entriesOf;
};

} // namespace movie
