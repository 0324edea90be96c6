#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"

#include <memory>

namespace pondrak::testing {

// A collector entered by the test's thread, over the process's one page heap.
class CoreTestHeap {
public:
    CoreTestHeap()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        m_gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        m_scope = std::make_unique<grumel::GCEnterScope>(m_gc.get());
    }
    ~CoreTestHeap()
    {
        m_scope.reset();
        m_gc.reset();
    }
    grumel::GC* gc() const { return m_gc.get(); }

private:
    std::unique_ptr<grumel::GC> m_gc;
    std::unique_ptr<grumel::GCEnterScope> m_scope;
};

} // namespace pondrak::testing
