#pragma once

#include "EngineTestLink.h"

#include <cstdint>
#include <vector>

namespace peer::testing {

inline std::vector<uint8_t> patterned(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t((i * 2654435761u + seed * 40503u) >> 13);
    return bytes;
}

// Two endpoints and a flow from the first to the second, open and writable.
struct FlowPair {
    explicit FlowPair(uint64_t seed = 7, double loss = 0, uint32_t jitter = 0)
        : link(seed)
        , a(link, 4000, seed * 2 + 1)
        , b(link, 4001, seed * 2 + 2)
    {
        link.setLoss(loss);
        link.setDelay(10, jitter);
    }
    bool open(ReceiveOrder order = ReceiveOrder::InSequence, uint64_t number = 1)
    {
        b.receiveOrder = order;
        flow = a.openFlow(b, number);
        return flow && link.runUntil([&] { return flow->isWritable(); }, 30000);
    }
    // Writes the messages as the flow's capacity allows, and runs until all arrive or the time
    // passes.
    bool send(const std::vector<std::vector<uint8_t>>& messages, uint64_t limit = 120000)
    {
        size_t next = 0;
        size_t base = b.messages.size();
        auto writeSome = [&] {
            while (next < messages.size() && flow->isWritable()) {
                if (!flow->write(messages[next].data(), uint32_t(messages[next].size()), nullptr))
                    return;
                ++next;
            }
        };
        writeSome();
        return link.runUntil(
            [&] {
                writeSome();
                return next == messages.size() && b.messages.size() >= base + messages.size();
            },
            limit);
    }

    TestLink link;
    LinkEndpoint a;
    LinkEndpoint b;
    RefPtr<SendFlow> flow;
};

} // namespace peer::testing
