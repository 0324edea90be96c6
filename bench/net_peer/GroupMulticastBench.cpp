#include "gc/GCHeap.h"
#include "net/peer/groups/MulticastStream.h"
#include "net/peer/groups/tests/GroupTestMesh.h"
#include "net/peer/tests/EngineFlowPair.h"

#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A stream of 1 MB/s (a 10 000-byte message every 10 ms) from one publisher to 8 members, two
// ways in the same run, on the in-memory link and its simulated clock (a 10 ms delay): as a
// multicast stream over a group of 9 (the publisher and its 8 members, a full mesh, fragments
// pushed to 4 neighbours and fetched by the rest), and as 8 direct flows carrying the same
// messages. Each iteration is one second of stream; the simulated time after the last one
// until the last byte arrived counts too ("..._last_arrival_ms": how long after the last
// message was sent). Counters: the CPU time (of this thread: the link and all endpoints run
// on it) per second of stream, each way, and per member; "multicast_vs_direct" below 1 means
// the group costs less than the flows; the datagrams each way sent per member and second, and the
// share of the members' new fragments that were fetched rather than pushed, tell where the
// group's cost comes from. The argument is how many seconds of stream go before the
// measured ones: 0 measures the start (the members' windows fill, fetched fragments dominate
// while the push requests grow by an eighth every two seconds), 12 the steady stream (the window
// of 8 s and the relay margin of 2 s full, most fragments pushed), 60 a stream a minute old,
// whose cost per second should be no more than the steady one's (the records of its window are
// made in no particular order of their numbers by then, fetched ones among pushed ones).

namespace {

constexpr uint32_t kMessageBytes = 10000;
constexpr uint32_t kMessagesPerSecond = 100;
constexpr size_t kMembers = 8;

[[maybe_unused]] const bool s_heap = [] {
    grumel::GCHeap::init();
    return true;
}();

double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The publisher and its members in one group, the stream started at every member.
struct GroupStream {
    GroupStream()
        : mesh(kMembers + 1, 11)
    {
    }
    // Empty once the stream plays at every member, else what did not happen.
    std::string start()
    {
        if (!mesh.chained().settle(int32_t(kMembers), 120000))
            return "the members did not become a full mesh";
        const char* name = "bench";
        publisher = mesh[0].group->publishStream(reinterpret_cast<const uint8_t*>(name), 5);
        if (!publisher)
            return "the stream was not published";
        // A first short message (one fragment) starts the members' streams, which start at the
        // newest fragment they hear of; what they deliver is counted after it.
        const uint8_t first[] = { 1, 2, 3, 4 };
        publisher->publish(first, sizeof first);
        bool started = mesh.link.runUntil(
            [&] {
                for (size_t m = 1; m <= kMembers; ++m) {
                    if (mesh[m].streamMessages.empty())
                        return false;
                }
                return true;
            },
            30000);
        if (!started)
            return "the members did not start the stream";
        return {};
    }
    uint64_t delivered()
    {
        uint64_t bytes = 0;
        for (size_t m = 1; m <= kMembers; ++m) {
            for (const auto& message : mesh[m].streamMessages)
                bytes += message.bytes.size();
        }
        return bytes;
    }
    // New fragments the members had from partners: pushed to them, and fetched.
    std::pair<uint64_t, uint64_t> pushedAndFetched()
    {
        uint64_t pushed = 0;
        uint64_t fetched = 0;
        for (size_t m = 1; m <= kMembers; ++m) {
            for (const auto& stream : mesh[m].played) {
                pushed += stream->counters().fragmentsPushedFromPeers;
                fetched += stream->counters().fragmentsRequestedFromPeers;
            }
        }
        return { pushed, fetched };
    }
    // Kept out of line (as is the flows' second) so that a profile of the run tells each way's
    // cost by this function's inclusive count.
    [[gnu::noinline]] void second(const std::vector<uint8_t>& message)
    {
        for (uint32_t i = 0; i < kMessagesPerSecond; ++i) {
            publisher->publish(message.data(), uint32_t(message.size()));
            mesh.link.runFor(1000 / kMessagesPerSecond);
        }
    }

    peer::testing::GroupMesh mesh;
    peer::MulticastStreamPublisher* publisher { nullptr };
};

// The publisher's endpoint with a flow to each of the members' endpoints.
struct DirectFlows {
    DirectFlows()
        : link(11)
        , publisher(link, 5000, 101)
    {
        for (size_t m = 0; m < kMembers; ++m)
            members.push_back(std::make_unique<peer::testing::LinkEndpoint>(link, uint16_t(5001 + m), 102 + m));
    }
    bool start()
    {
        for (auto& member : members)
            flows.push_back(publisher.openFlow(*member));
        return link.runUntil(
            [&] {
                for (auto& flow : flows) {
                    if (!flow || !flow->isWritable())
                        return false;
                }
                return true;
            },
            30000);
    }
    uint64_t delivered()
    {
        uint64_t bytes = 0;
        for (auto& member : members) {
            for (const auto& message : member->messages)
                bytes += message.bytes.size();
        }
        return bytes;
    }
    [[gnu::noinline]] void second(const std::vector<uint8_t>& message)
    {
        for (uint32_t i = 0; i < kMessagesPerSecond; ++i) {
            for (auto& flow : flows)
                flow->write(message.data(), uint32_t(message.size()), nullptr);
            link.runFor(1000 / kMessagesPerSecond);
        }
    }

    peer::testing::TestLink link;
    peer::testing::LinkEndpoint publisher;
    std::vector<std::unique_ptr<peer::testing::LinkEndpoint>> members;
    std::vector<peer::RefPtr<peer::SendFlow>> flows;
};

void multicastAgainstDirectFlows(benchmark::State& state)
{
    GroupStream group;
    DirectFlows direct;
    std::string failure = group.start();
    if (failure.empty() && !direct.start())
        failure = "the flows did not open";
    if (!failure.empty()) {
        state.SkipWithError(failure.c_str());
        return;
    }
    std::vector<uint8_t> message = peer::testing::patterned(kMessageBytes, 5);
    for (int64_t warm = 0; warm < state.range(0); ++warm) {
        group.second(message);
        direct.second(message);
    }
    uint64_t groupBefore = group.delivered();
    uint64_t directBefore = direct.delivered();
    uint64_t groupDatagramsBefore = group.mesh.link.datagramsSent();
    uint64_t directDatagramsBefore = direct.link.datagramsSent();
    auto [pushedBefore, fetchedBefore] = group.pushedAndFetched();
    double groupSeconds = 0;
    double directSeconds = 0;
    for (auto _ : state) {
        double start = threadSeconds();
        group.second(message);
        double middle = threadSeconds();
        direct.second(message);
        groupSeconds += middle - start;
        directSeconds += threadSeconds() - middle;
    }
    // What is still on its way arrives within seconds of simulated time; the work until the
    // last byte arrived counts too, and that time is each way's delay.
    uint64_t expected = uint64_t(state.iterations()) * kMessagesPerSecond * kMessageBytes * kMembers;
    uint64_t groupEnd = group.mesh.link.now();
    double start = threadSeconds();
    group.mesh.link.runUntil([&] { return group.delivered() - groupBefore >= expected; }, 10000);
    double middle = threadSeconds();
    uint64_t directEnd = direct.link.now();
    direct.link.runUntil([&] { return direct.delivered() - directBefore >= expected; }, 10000);
    groupSeconds += middle - start;
    directSeconds += threadSeconds() - middle;
    state.counters["multicast_last_arrival_ms"] = double(group.mesh.link.now() - groupEnd);
    state.counters["direct_last_arrival_ms"] = double(direct.link.now() - directEnd);
    uint64_t groupGot = group.delivered() - groupBefore;
    uint64_t directGot = direct.delivered() - directBefore;
    if (groupGot < expected || directGot < expected) {
        std::string failure = "the members got " + std::to_string(groupGot) + " bytes of the group's stream and "
            + std::to_string(directGot) + " of the flows', of " + std::to_string(expected);
        state.SkipWithError(failure.c_str());
        return;
    }
    double seconds = double(state.iterations());
    state.counters["multicast_cpu_ms_per_s"] = groupSeconds * 1000 / seconds;
    state.counters["direct_cpu_ms_per_s"] = directSeconds * 1000 / seconds;
    state.counters["multicast_cpu_ms_per_member_s"] = groupSeconds * 1000 / seconds / kMembers;
    state.counters["direct_cpu_ms_per_member_s"] = directSeconds * 1000 / seconds / kMembers;
    state.counters["multicast_vs_direct"] = directSeconds > 0 ? groupSeconds / directSeconds : 0;
    state.counters["multicast_datagrams_per_member_s"] = double(group.mesh.link.datagramsSent() - groupDatagramsBefore) / seconds / kMembers;
    state.counters["direct_datagrams_per_member_s"] = double(direct.link.datagramsSent() - directDatagramsBefore) / seconds / kMembers;
    auto [pushed, fetched] = group.pushedAndFetched();
    uint64_t fromPartners = (pushed - pushedBefore) + (fetched - fetchedBefore);
    state.counters["multicast_fetched_share"] = fromPartners ? double(fetched - fetchedBefore) / double(fromPartners) : 0;
    state.SetBytesProcessed(int64_t(expected));
}

} // namespace

BENCHMARK(multicastAgainstDirectFlows)->Arg(0)->Arg(12)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(5);
