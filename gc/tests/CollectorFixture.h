#pragma once

#include "gc/GC.h"
#include "gc/GCEnterScope.h"
#include "gc/GCHeap.h"
#include "gc/GCRoot.h"
#include "gc/internal/HeapAccess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

namespace grumel::testing {

// Objects of the tests record their finalization here.
std::set<uint64_t>& finalizedIds();

// A plain managed record with an id and pointer slots.
struct PlainNode {
    uint64_t id;
    void* slots[1];
};

class FinalizedNode : public GCFinalizedObject {
public:
    explicit FinalizedNode(uint64_t id)
        : m_id(id)
    {
    }
    ~FinalizedNode() override { finalizedIds().insert(m_id); }
    uint64_t id() const { return m_id; }
    void* slots[4] {};

private:
    uint64_t m_id;
};

class CountedNode : public RCObject {
public:
    explicit CountedNode(uint64_t id)
        : m_id(id)
    {
    }
    ~CountedNode() override
    {
        for (void*& slot : slots)
            GC::clearRCSlot(&slot);
        finalizedIds().insert(m_id);
    }
    uint64_t id() const { return m_id; }
    void* slots[4] {};

private:
    uint64_t m_id;
};

// A pointer-containing managed record whose first word is its id.
uint64_t* newNode(GC* gc, uint64_t id, size_t size = 64);

// Whether the object at an address is still the live object with an id at an offset,
// asked without touching memory the collector has given back.
bool holdsLiveObject(GC* gc, const void* object, size_t idOffset, uint64_t id);

// Pushes garbage out of the stack area below the caller, so that a conservative scan
// finds no stale pointers left by earlier calls.
void clearStackBelow();

class CollectorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void makeCollector(const CollectorSettings& settings = CollectorSettings());

    std::unique_ptr<GC> gc;
    std::unique_ptr<GCEnterScope> scope;
    // Whether the collectors made here run without the stress mode "GLIMT_GC_STRESS" asks
    // for: tests of the collector's own schedule (when marking starts, when the zero-count
    // table reaps) measure what stress mode replaces.
    bool ownScheduleOnly { false };

private:
    bool m_ownsHeap { false };
};

// Creates the process's page heap once for the test binary.
void ensureHeap();

} // namespace grumel::testing
