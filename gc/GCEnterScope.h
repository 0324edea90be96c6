#pragma once

#include "gc/EnterFrame.h"

namespace grumel {

class GC;

// Makes a collector the thread's current one and holds its lock for the scope, so that
// one thread at a time allocates, marks and sweeps in it. An out-of-memory abort
// unwinds it: the collector is left idle, with clean marks and unlocked.
class GCEnterScope : public AbortUnwindObject {
public:
    enum Mode { Wait = 0, TryOnly = 1 };

    explicit GCEnterScope(GC* gc, Mode mode = Wait);
    ~GCEnterScope() override;
    GCEnterScope(const GCEnterScope&) = delete;
    GCEnterScope& operator=(const GCEnterScope&) = delete;

    void abortUnwind() override;

    // The collector the scope holds, or null (a busy collector entered with TryOnly, or
    // one that was already current).
    GC* gc() const { return m_gc; }

private:
    friend class GC;
    GC* m_gc { nullptr };
    GC* m_previousGC { nullptr };
};

} // namespace grumel
