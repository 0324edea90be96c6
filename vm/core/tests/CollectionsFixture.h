#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "platform/VMPI.h"
#include "vm/core/Atom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace pondrak::testing {

// An integer atom made by hand, a plain value for the lists and tables under test.
inline Atom intAtom(int64_t value)
{
    return Atom(value << 3) | kIntptrType;
}

// A collected record with an id, for lists and tables of plain objects.
struct Cell : grumel::GCObject {
    explicit Cell(uint64_t id)
        : id(id)
    {
    }
    uint64_t id;
};

// A reference-counted object that counts its destructions.
class CountedCell : public grumel::RCObject {
public:
    explicit CountedCell(uint64_t id)
        : m_id(id)
    {
    }
    ~CountedCell() override { s_destroyed++; }
    uint64_t id() const { return m_id; }
    static inline int s_destroyed = 0;

private:
    uint64_t m_id;
};

// One collector, entered for the test, with collections run without scanning the
// stack so that only what the test roots survives.
class CollectionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
    }
    void TearDown() override
    {
        scope.reset();
        gc.reset();
    }
    void collect() { gc->collect(false, true); }

    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
};

// Keeps an object that lives outside the collector (a list header, a table) reachable
// for the collections of a test.
class RootRange : public grumel::GCRoot {
public:
    template <typename T>
    RootRange(grumel::GC* gc, const T& object)
        : grumel::GCRoot(gc, &object, sizeof(T))
    {
    }
};

// Sends the heap's log lines to stderr, where death tests read the last words of a
// process that stops.
inline void logToStderr()
{
    vmpiSetLogHook([](const char* text) { std::fputs(text, stderr); });
}

} // namespace pondrak::testing
