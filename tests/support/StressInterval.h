#pragma once

#include "gc/GC.h"

#include <cstdint>

namespace pondrak::testing {

// The collector's stress interval, set for one scope and put back after it. A check that
// counts on no collection between two steps (a cache that every collection empties) runs
// with stress mode off.
class StressInterval {
public:
    StressInterval(grumel::GC* gc, uint32_t interval)
        : m_gc(gc)
        , m_saved(gc->stressInterval())
    {
        gc->setStressInterval(interval);
    }
    ~StressInterval() { m_gc->setStressInterval(m_saved); }
    StressInterval(const StressInterval&) = delete;
    StressInterval& operator=(const StressInterval&) = delete;

private:
    grumel::GC* m_gc;
    uint32_t m_saved;
};

} // namespace pondrak::testing
