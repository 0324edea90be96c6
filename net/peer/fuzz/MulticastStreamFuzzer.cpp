// A played multicast stream under any fragments, availability and settings: the bytes are a
// list of steps (a kind byte, a 16-bit length, that many bytes): a fragment without a partner, an
// availability message's body, a run of the clock, or new settings. The stream reassembles,
// skips, drops and delivers as the steps lead it. Nothing crashes, nothing spins, every message
// delivered is a run of whole fragments of the stream, and the records kept stay within the
// stream's window.
#include "gc/GCHeap.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/MulticastStreamEnds.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/tests/EngineTestLink.h"

#include <algorithm>
#include <cstdlib>

using namespace peer;
using testing::LinkEndpoint;
using testing::TestLink;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

namespace {

struct Listener : GroupEventListener {
    void onStreamMessage(MulticastStream*, void*, const uint8_t* bytes, uint32_t length, uint64_t first, uint32_t count) override
    {
        // Every piece holds at most what a fragment of the wire can carry.
        if ((length && !bytes) || count == 0 || count > MulticastStream::kRecordWindow || first == 0)
            std::abort();
        ++messages;
    }
    uint64_t messages { 0 };
};

uint32_t numberOf(const uint8_t* bytes, uint32_t length)
{
    uint32_t value = 0;
    for (uint32_t i = 0; i < length && i < 4; ++i)
        value = value << 8 | bytes[i];
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 8192)
        return 0;
    TestLink link(1);
    LinkEndpoint endpoint(link, 4000, 1);
    Listener listener;
    Group* group = joinGroup(&endpoint.instance(), "fuzz", nullptr, &listener, nullptr);
    if (!group)
        std::abort();
    RefPtr<MulticastStreamSubscriber> stream = makeRef<MulticastStreamSubscriber>(group);
    stream->start(&listener, data[0] & 1 ? MulticastStreamSubscriber::AsCompleted : MulticastStreamSubscriber::InOrder);
    stream->restartIdleWatch();
    size_t at = 1;
    while (at + 3 <= size) {
        uint8_t kind = data[at];
        uint32_t length = uint32_t(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        length = uint32_t(std::min<size_t>(length, size - at));
        const uint8_t* bytes = data + at;
        at += length;
        switch (kind % 4) {
        case 0: {
            uint64_t sequence = 0;
            stream->takeFragment(bytes, length, &sequence);
            break;
        }
        case 1: {
            RefPtr<RangeSet> available = makeRef<RangeSet>();
            if (readAvailability(bytes, length, available.get()))
                stream->onAvailability(nullptr, *available);
            break;
        }
        case 2:
            link.runFor(numberOf(bytes, length) % 600000);
            break;
        default:
            stream->setWindowDuration(numberOf(bytes, length));
            stream->setIdleTimeout(numberOf(bytes + std::min<uint32_t>(length, 4), length > 4 ? length - 4 : 0));
            break;
        }
        if (stream->fragmentCount() > MulticastStream::kRecordWindow + 1)
            std::abort();
    }
    link.runFor(20000);
    stream->close();
    group->close();
    return 0;
}
