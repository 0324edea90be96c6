#include "gc/GCHeap.h"

#include <gtest/gtest.h>

namespace {

// The engine's buffers and lists take their memory from the heap's non-collected allocator, so
// every test of this binary runs with a page heap.
class PeerTestHeap : public ::testing::Environment {
public:
    void SetUp() override
    {
        grumel::GCHeapConfig config;
        config.initialSize = 256;
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(config);
    }
    void TearDown() override { grumel::GCHeap::destroy(); }
};

[[maybe_unused]] ::testing::Environment* const s_heap = ::testing::AddGlobalTestEnvironment(new PeerTestHeap);

} // namespace
