#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

// A doubly linked list kept in an array, whose items are addressed by small integer handles.
// Node 0 heads the ring of items and node 1 the ring of free nodes, so item handles are 2 or
// more; a handle stays valid, unchanged, until its item is removed, and a freed handle is
// reused only after every other free node. Lists of at most two items allocate nothing.
class IndexList : public RefCounted {
public:
    using RetainFunction = void (*)(void* item);
    using ReleaseFunction = void (*)(void* item, int32_t handle);

    static constexpr int32_t kHead = 0;
    static constexpr int32_t kNoHandle = -1;

    explicit IndexList(RetainFunction retain = nullptr, ReleaseFunction release = nullptr);
    ~IndexList() override;

    // Links the item directly after (or before) the node of the handle, the head included;
    // -1 when the handle is not a node in use or memory ran out.
    virtual int32_t insert(void* item, int32_t handle, bool after);
    // False for the head, handles out of range and free nodes.
    virtual bool removeAt(int32_t handle);

    int32_t append(void* item) { return insert(item, kHead, false); }
    int32_t prepend(void* item) { return insert(item, kHead, true); }
    int32_t insertAfter(void* item, int32_t handle) { return insert(item, handle, true); }
    int32_t insertBefore(void* item, int32_t handle) { return insert(item, handle, false); }
    bool removeFirst() { return m_count && removeAt(next(kHead)); }
    bool removeLast() { return m_count && removeAt(previous(kHead)); }
    void clear();

    // 0 when the head was reached, -1 for a handle that is not a node in use. A forward pass
    // starts with next(0) and stops at the first result that is not positive.
    int32_t next(int32_t handle) const { return isValid(handle) ? m_nodes[handle].next : kNoHandle; }
    int32_t previous(int32_t handle) const { return isValid(handle) ? m_nodes[handle].previous : kNoHandle; }
    void* itemAt(int32_t handle) const { return isValid(handle) ? m_nodes[handle].item : nullptr; }
    void* first() const { return itemAt(m_nodes[kHead].next); }
    void* last() const { return itemAt(m_nodes[kHead].previous); }
    // True for a node in use, the head included.
    bool isValid(int32_t handle) const { return handle >= 0 && uint32_t(handle) < m_initialised && !m_nodes[handle].free; }
    int32_t find(const void* item) const;
    int32_t count() const { return int32_t(m_count); }

    bool moveToFront(int32_t handle);
    bool moveToBack(int32_t handle);
    // Turns the ring so that the item becomes the last one, keeping the cyclic order.
    bool rotateToEnd(int32_t handle);
    // Stops at the first insert that fails.
    bool appendAll(const IndexList* other);

private:
    struct Node {
        int32_t next;
        int32_t previous;
        void* item;
        bool free;
    };

    static constexpr int32_t kFreeHead = 1;
    static constexpr uint32_t kBuiltInNodes = 4;
    static constexpr uint32_t kInitialiseBatch = 16;

    bool provideFreeNodes();
    void initialiseBatch();
    void unlink(int32_t handle);
    void linkAfter(int32_t handle, int32_t after);

    uint32_t m_capacity { kBuiltInNodes };
    uint32_t m_initialised { 2 };
    uint32_t m_count { 0 };
    RetainFunction m_retain;
    ReleaseFunction m_release;
    Node* m_nodes { m_builtInNodes };
    Node m_builtInNodes[kBuiltInNodes] {};
};

// Holds objects alive across callbacks: each object added hands the list one reference, which
// the list releases when it is destroyed. Declared on the stack by an entry point that may
// call out and thereby lose its last reference.
class KeepAliveList : public IndexList {
public:
    KeepAliveList();
    // Adopts one reference of the object; callers retain it first.
    void add(RefCounted* object) { append(object); }
};

// An IndexList that keeps the running total of its items' sizes.
class SizedList : public IndexList {
public:
    using SizeFunction = int32_t (*)(const void* item);

    SizedList(SizeFunction size, RetainFunction retain = nullptr, ReleaseFunction release = nullptr);

    int32_t insert(void* item, int32_t handle, bool after) override;
    bool removeAt(int32_t handle) override;
    int32_t total() const { return m_total; }

private:
    SizeFunction m_size;
    int32_t m_total { 0 };
};

} // namespace peer
