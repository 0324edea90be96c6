#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace movie {

class ScriptThread;

// Every timeline of a player in registration order. The frame loop walks it while timelines
// come and go: removal leaves a hole, and the holes are compacted when the last walk ends.
class TimelineRegistry {
public:
    class Iterator {
    public:
        explicit Iterator(TimelineRegistry& registry);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next live timeline walking down from the last position, or null.
        ScriptThread* next();

    private:
        TimelineRegistry& m_registry;
        int32_t m_position;
    };

    void registerThread(ScriptThread* timeline);
    // Ignored for a timeline at position 0, out of range or not registered.
    void remove(ScriptThread* timeline);
    // Clears the timeline's slot wherever it is: the timeline is being deleted, and a walk must
    // never reach it again.
    void forget(ScriptThread* timeline);
    void clear();
    int32_t liveCount() const { return m_liveCount; }
    size_t slotCount() const { return m_list.size(); }
    // The timeline's position, or -1.
    int32_t positionOf(const ScriptThread* timeline) const;

private:
    void compact();

    std::vector<ScriptThread*> m_list;
    std::unordered_map<const ScriptThread*, int32_t> m_positions;
    std::vector<Iterator*> m_iterators;
    int32_t m_liveCount { 0 };
};

// A singly linked list of timelines whose iterators survive the removal of the entry they
// would visit next.
class TimelineList {
public:
    struct Node {
        ScriptThread* timeline;
        Node* next;
    };

    class Iterator {
    public:
        explicit Iterator(TimelineList& list);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        ScriptThread* next();

    private:
        friend class TimelineList;
        TimelineList& m_list;
        Node* m_next;
        Iterator* m_chain;
    };

    TimelineList() = default;
    ~TimelineList();
    TimelineList(const TimelineList&) = delete;
    TimelineList& operator=(const TimelineList&) = delete;

    void pushFront(ScriptThread* timeline);
    void remove(ScriptThread* timeline);
    bool contains(const ScriptThread* timeline) const;

private:
    Node* m_head { nullptr };
    Iterator* m_iterators { nullptr };
};

} // namespace movie
