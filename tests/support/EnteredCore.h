#pragma once

#include "gc/EnterFrame.h"
#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"

#include <memory>

namespace pondrak::test {

// A core entered the way the player enters it: an entry frame whose current collector is
// the core's, so that the members of compiled code find the running core. Tests and
// benchmarks of execution share it.
template <typename Core> struct EnteredCore {
    EnteredCore()
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        entry = std::make_unique<grumel::EnterFrame>();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        entry->setCurrentGC(gc.get());
        core = new Core(gc.get(), 0);
    }
    ~EnteredCore()
    {
        delete core;
        scope.reset();
        gc.reset();
        entry.reset();
    }
    EnteredCore(const EnteredCore&) = delete;
    EnteredCore& operator=(const EnteredCore&) = delete;

    std::unique_ptr<grumel::EnterFrame> entry;
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    Core* core { nullptr };
};

} // namespace pondrak::test
