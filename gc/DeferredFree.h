#pragma once

namespace grumel {

// The deferred frees of a thread inside a memory-protection scope: while such a
// record is installed as the thread's memory-protection record
// (GCHeap::setMemProtectRecord), FixedMalloc hands every free to it instead of
// freeing at once, and the scope carries the frees out when it ends.
class DeferredFreeList {
public:
    virtual void deferFree(void* pointer) = 0;

protected:
    ~DeferredFreeList() = default;
};

} // namespace grumel
