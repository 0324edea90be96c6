#pragma once

#include "gc/GCObject.h"
#include "vm/core/MathUtils.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

// A table built on demand (bindings, metadata, method signatures) that its owner holds
// only weakly. The cache links its items through their own next field.
class QCachedItem : public grumel::GCTraceableObject {
public:
    QCachedItem* next() const { return m_next; }

    // Exactly traced subclasses mark their own fields and call this for the link.
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    friend class QCache;
    QCachedItem* m_next { nullptr };
};

// Keeps a bounded number of the most recently built items strongly reachable, so that a
// working set of types does not rebuild its tables after every collection. There is no
// lookup: owners find their items through their weak references. Eviction is random.
class QCache : public grumel::GCTraceableObject {
public:
    // A capacity of 0 means unlimited.
    QCache(uint32_t capacity, grumel::GC* gc);
    ~QCache() override;

    static QCache* create(uint32_t capacity, grumel::GC* gc);

    // Adds item at the head; when the cache is full, first unlinks and returns an item
    // chosen at random (null when nothing was evicted).
    QCachedItem* add(QCachedItem* item);
    void setCapacity(uint32_t capacity);
    void flush();

    QCachedItem* head() const { return m_head; }
    int32_t count() const { return m_count; }
    // The stored capacity: 0 is kept as -1, which as an unsigned value is never reached.
    int32_t capacity() const { return m_capacity; }

    bool gcTrace(grumel::GC* gc, size_t cursor) override;

private:
    void setNext(QCachedItem* item, QCachedItem* next);
    void setHead(QCachedItem* item);

    grumel::GC* m_gc;
    QCachedItem* m_head { nullptr };
    int32_t m_count { 0 };
    int32_t m_capacity;
    TRandomFast m_random {};
};

// The cache's add operation under the name its callers use.
inline QCachedItem* cacheWeakItem(QCache* cache, QCachedItem* item)
{
    return cache->add(item);
}

} // namespace pondrak
