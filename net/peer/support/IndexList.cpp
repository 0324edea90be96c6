/*
 * Threads items through an array as a ring linked by index, with a second ring in the same array
 * holding the free nodes. An insert takes the front free node and a removal returns its node to
 * the back. When no free node is left, more of the reserved array is set up, and the array is
 * enlarged only once that is used up. Because links are indexes and not pointers, moving the array
 * leaves handles intact. The sized variant overrides insertion and removal to keep its total in
 * step.
 */
#include "net/peer/support/IndexList.h"

#include "foundation/memory/CodecAllocation.h"

#include <algorithm>
#include <cstring>

namespace peer {

IndexList::IndexList(RetainFunction retain, ReleaseFunction release)
    : m_retain(retain)
    , m_release(release)
{
    // Each head starts linked to itself, so linking and unlinking need no case for an empty ring.
    // The free head is marked free, which makes isValid reject handle 1 while handle 0 passes as
    // an anchor for inserts.
    m_nodes[kHead] = { kHead, kHead, nullptr, false };
    m_nodes[kFreeHead] = { kFreeHead, kFreeHead, nullptr, true };
}

IndexList::~IndexList()
{
    // In a base destructor the derived part is already gone, so the base removeAt is named
    // outright. The release function still runs for each item.
    while (m_count)
        IndexList::removeAt(m_nodes[kHead].next);
    if (m_nodes != m_builtInNodes)
        cryptoFree(m_nodes);
}

void IndexList::clear()
{
    // Goes through the virtual removeAt, so a derived class can account for each item, and reads
    // the first handle afresh each turn.
    while (m_count)
        removeAt(m_nodes[kHead].next);
}

// Sets up the next nodes as free ones and splices them in at the end of the free ring. Doing
// it in small batches keeps a large reserved array free of cost until it is used.
void IndexList::initialiseBatch()
{
    uint32_t start = m_initialised;
    uint32_t end = std::min(m_capacity, m_initialised + kInitialiseBatch);
    if (start >= end)
        return;
    for (uint32_t i = start; i < end; ++i)
        m_nodes[i] = { int32_t(i + 1), int32_t(i - 1), nullptr, true };
    int32_t lastFree = m_nodes[kFreeHead].previous;
    m_nodes[start].previous = lastFree;
    m_nodes[lastFree].next = int32_t(start);
    // The loop gave the last node a next index just past the batch; here it is pointed back at the
    // free head to close the ring.
    m_nodes[end - 1].next = kFreeHead;
    m_nodes[kFreeHead].previous = int32_t(end - 1);
    m_initialised = end;
}

// True means the free ring holds at least one node. The call may move the array, so a Node
// reference must not be kept across it.
bool IndexList::provideFreeNodes()
{
    if (m_nodes[kFreeHead].next != kFreeHead)
        return true;
    if (m_initialised == m_capacity) {
        // From the 4 built-in nodes the array goes to 16, then 26, then 41.
        uint32_t capacity = std::max<uint32_t>(m_capacity * 3 / 2 + 2, kInitialiseBatch);
        if (capacity > uint32_t(INT32_MAX) / sizeof(Node))
            return false;
        Node* nodes;
        // The built-in nodes lie inside the object and cannot be reallocated, so the first growth
        // copies them to new memory.
        if (m_nodes == m_builtInNodes) {
            nodes = static_cast<Node*>(cryptoCalloc(capacity, sizeof(Node)));
            if (nodes)
                std::memcpy(nodes, m_builtInNodes, sizeof m_builtInNodes);
        } else {
            nodes = static_cast<Node*>(cryptoRealloc(m_nodes, capacity * sizeof(Node)));
        }
        if (!nodes)
            return false;
        m_nodes = nodes;
        m_capacity = capacity;
    }
    initialiseBatch();
    return true;
}

void IndexList::unlink(int32_t handle)
{
    Node& node = m_nodes[handle];
    m_nodes[node.previous].next = node.next;
    m_nodes[node.next].previous = node.previous;
}

void IndexList::linkAfter(int32_t handle, int32_t after)
{
    Node& node = m_nodes[handle];
    node.previous = after;
    node.next = m_nodes[after].next;
    m_nodes[node.next].previous = handle;
    m_nodes[after].next = handle;
}

int32_t IndexList::insert(void* item, int32_t handle, bool after)
{
    if (!isValid(handle) || !provideFreeNodes())
        return kNoHandle;
    int32_t fresh = m_nodes[kFreeHead].next;
    unlink(fresh);
    // For an insert before the node, its predecessor is the anchor; with the head as the handle
    // that is the last item, which is how append works.
    linkAfter(fresh, after ? handle : m_nodes[handle].previous);
    m_nodes[fresh].item = item;
    m_nodes[fresh].free = false;
    ++m_count;
    if (m_retain)
        m_retain(item);
    return fresh;
}

bool IndexList::removeAt(int32_t handle)
{
    if (handle == kHead || !isValid(handle))
        return false;
    void* item = m_nodes[handle].item;
    unlink(handle);
    --m_count;
    m_nodes[handle].item = nullptr;
    m_nodes[handle].free = true;
    linkAfter(handle, m_nodes[kFreeHead].previous);
    // The release function runs last, when the node is already unlinked, counted out and free, so
    // a callback that uses the list finds it consistent.
    if (m_release)
        m_release(item, handle);
    return true;
}

int32_t IndexList::find(const void* item) const
{
    for (int32_t handle = m_nodes[kHead].next; handle > 0; handle = m_nodes[handle].next) {
        if (m_nodes[handle].item == item)
            return handle;
    }
    return kNoHandle;
}

bool IndexList::moveToFront(int32_t handle)
{
    if (!isValid(handle))
        return false;
    if (handle != kHead) {
        unlink(handle);
        linkAfter(handle, kHead);
    }
    return true;
}

bool IndexList::moveToBack(int32_t handle)
{
    if (!isValid(handle))
        return false;
    if (handle != kHead) {
        // Unlinking must come first: if the item is already last, the head's previous link still
        // names it until then, and the node would be linked after itself.
        unlink(handle);
        linkAfter(handle, m_nodes[kHead].previous);
    }
    return true;
}

bool IndexList::rotateToEnd(int32_t handle)
{
    if (!isValid(handle))
        return false;
    if (handle != kHead) {
        // Moving the head right after the item turns the whole ring at once.
        unlink(kHead);
        // With A, B, C and the handle of A, the head moves between A and B, and a pass from the
        // head then reads B, C, A.
        linkAfter(kHead, handle);
    }
    return true;
}

bool IndexList::appendAll(const IndexList* other)
{
    if (!other)
        return false;
    // Counting the items first keeps a list appended to itself from chasing its own new items.
    int32_t remaining = other->count();
    for (int32_t handle = other->next(kHead); handle > 0 && remaining-- > 0; handle = other->next(handle)) {
        if (append(other->itemAt(handle)) < 0)
            return false;
    }
    return true;
}

static void releaseKeptObject(void* item, int32_t)
{
    RefCounted::release(static_cast<RefCounted*>(item));
}

KeepAliveList::KeepAliveList()
    : IndexList(nullptr, releaseKeptObject)
{
}

SizedList::SizedList(SizeFunction size, RetainFunction retain, ReleaseFunction release)
    : IndexList(retain, release)
    , m_size(size)
{
}

int32_t SizedList::insert(void* item, int32_t handle, bool after)
{
    int32_t inserted = IndexList::insert(item, handle, after);
    // A failed insert leaves the total alone. The size function must give the same value at
    // removal as here, or the total drifts.
    if (inserted >= 0)
        m_total += m_size(item);
    return inserted;
}

bool SizedList::removeAt(int32_t handle)
{
    if (handle == kHead || !isValid(handle))
        return false;
    // The size is taken before the base call, since releasing the item may destroy it. The check
    // above keeps the size function from being called for the head or a free node.
    m_total -= m_size(itemAt(handle));
    return IndexList::removeAt(handle);
}

} // namespace peer
