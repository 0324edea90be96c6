// NetStreams over a group between two adapters on loopback: one publishes a name, the other
// plays it; the player's stream gets the publisher's messages as net stream messages, and the
// group's NetGroups hear the name published and unpublished.

#include "FakeTransport.h"

#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/tests/EngineTestLink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace peer {
namespace {

using testing::FakeTransport;
using testing::RunningAdapter;

std::string multicastSpecifier(bool multicast)
{
    GroupSpecifierBuilder builder("streams between two players", 18);
    builder.setFlag(GroupSpecifierBuilder::Flag::Multicast, multicast);
    builder.setFlag(GroupSpecifierBuilder::Flag::Posting, true);
    builder.setFlag(GroupSpecifierBuilder::Flag::ServerChannel, false);
    return builder.withAuthorizations();
}

std::vector<std::string> eventTexts(FakeTransport& transport, int32_t kind)
{
    std::vector<std::string> texts;
    transport.waitFor([] { return true; });
    for (const auto& event : transport.events) {
        if (event->kind == kind)
            texts.push_back(event->code + " " + event->firstText);
    }
    return texts;
}

size_t eventCount(FakeTransport& transport, int32_t kind)
{
    size_t count = 0;
    transport.waitFor([&] {
        count = 0;
        for (const auto& event : transport.events)
            count += event->kind == kind;
        return true;
    });
    return count;
}

struct TwoMembers {
    explicit TwoMembers(bool multicast = true)
        : randomA(31)
        , randomB(32)
        , a("rtmfp:", &randomA)
        , b("rtmfp:", &randomB)
        , specifier(multicastSpecifier(multicast))
    {
        b.adapter.addPeerAddressHint(a.adapter.nearId(), a.loopbackAddress());
        publishing.id = 1;
        playing.id = 1;
        a.transport.streamList.push_back(&publishing);
        b.transport.streamList.push_back(&playing);
    }
    bool join()
    {
        publisher = a.adapter.connectGroup(specifier, &publishing, &publishing);
        player = b.adapter.connectGroup(specifier, &playing, &playing);
        watcher = b.adapter.connectGroup(specifier, &watcherOwner);
        if (!publisher || !player || !watcher || !b.adapter.addNeighbor(player, a.adapter.nearId()))
            return false;
        return b.transport.waitFor([&] {
            for (const auto& event : b.transport.events) {
                if (event->kind == NeighborKind)
                    return true;
            }
            return false;
        });
    }

    testing::SeededRandom randomA;
    testing::SeededRandom randomB;
    RunningAdapter a;
    RunningAdapter b;
    std::string specifier;
    AdapterStream publishing;
    AdapterStream playing;
    int watcherOwner { 0 };
    NetGroupHandle* publisher { nullptr };
    NetGroupHandle* player { nullptr };
    NetGroupHandle* watcher { nullptr };
};

TEST(GroupStream, APlayedNameCarriesThePublishersMessagesToTheStream)
{
    TwoMembers members;
    ASSERT_TRUE(members.join());
    EXPECT_EQ(members.a.transport.statusCodes(), std::vector<std::string>({ "NetConnection.Connect.Success/status", "NetStream.Connect.Success/status" }));
    std::string name = "live";
    ASSERT_TRUE(members.b.adapter.playFromGroup(members.player, &name));
    ASSERT_TRUE(members.a.adapter.publishToGroup(members.publisher, "live"));
    std::vector<std::vector<uint8_t>> sent;
    // Messages go out as the stream's messages do, through the transport's queue.
    for (uint8_t i = 0; i < 60; ++i) {
        std::vector<uint8_t> body(i % 3 == 0 ? 3000 : 20, i);
        body[0] = 0x2f;
        members.a.transport.queueData(&members.publishing, i % 2 ? 8 : 18, body, 1000u + i);
        sent.push_back(body);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(members.b.transport.waitFor([&] { return members.b.transport.received.size() >= 20; }, 15000));
    // Playing starts at the newest fragment when it was attached: what came, came whole and in
    // order, and ends with the last message sent.
    members.b.transport.waitFor([&] { return members.b.transport.received.back().timestamp == 1059u; }, 10000);
    std::vector<testing::ReceivedTag> received;
    members.b.transport.waitFor([&] {
        received = members.b.transport.received;
        return true;
    });
    uint32_t first = received.front().timestamp - 1000;
    ASSERT_EQ(received.size(), 60 - first);
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i].timestamp, 1000 + first + i);
        EXPECT_EQ(received[i].type, (first + i) % 2 ? 8 : 18);
        EXPECT_EQ(received[i].body, sent[first + i]);
        EXPECT_EQ(received[i].owner, &members.playing);
        EXPECT_EQ(received[i].streamId, 1u);
    }
    // The player's stream heard once that it was attached; the NetGroup heard the name.
    EXPECT_EQ(eventCount(members.b.transport, MulticastResetKind), 1u);
    EXPECT_EQ(eventTexts(members.b.transport, MulticastStreamNoticeKind),
        std::vector<std::string>({ "NetGroup.MulticastStream.PublishNotify live" }));
    MulticastInfo published {};
    MulticastInfo played {};
    ASSERT_TRUE(members.a.adapter.multicastInfo(members.publisher, &published));
    ASSERT_TRUE(members.b.adapter.multicastInfo(members.player, &played));
    // Fragments pushed or fetched: what the publisher gave is what the player took.
    EXPECT_GT(published[5] + published[7], 0);
    EXPECT_EQ(published[5] + published[7], played[9] + played[11]);
    EXPECT_FALSE(members.b.adapter.multicastInfo(members.watcher, &played));

    // The publisher stops: the player hears the end, and the NetGroup that the name is gone.
    members.a.adapter.unpublishFromGroup(members.publisher);
    ASSERT_TRUE(members.b.transport.waitFor(
        [&] {
            for (const auto& event : members.b.transport.events) {
                if (event->code == "NetGroup.MulticastStream.UnpublishNotify")
                    return true;
            }
            return false;
        },
        15000));
    EXPECT_FALSE(members.a.adapter.multicastInfo(members.publisher, &published));
}

// Settings are given in seconds and counts and kept in milliseconds as 32-bit numbers.
TEST(GroupStream, MulticastSettingsAreClampedAndReadBackInSeconds)
{
    TwoMembers members;
    ASSERT_TRUE(members.join());
    struct Case {
        int32_t selector;
        double given;
        double read;
    };
    const Case cases[] = {
        { PushNeighborLimitParameter, 4, 4 },
        { PushNeighborLimitParameter, -3, 0 },
        { PushNeighborLimitParameter, 7.9, 7 },
        { WindowDurationParameter, -1, 0 },
        { WindowDurationParameter, 5000000, 4294967.295 },
        { WindowDurationParameter, 2.5, 2.5 },
        { RelayMarginDurationParameter, 0.0015, 0.001 },
        { AvailabilityUpdatePeriodParameter, 0.25, 0.25 },
        { FetchPeriodParameter, 3, 3 },
        { AvailabilitySendToAllParameter, 2, 1 },
        { AvailabilitySendToAllParameter, 0, 0 },
        { 6, 9, 0 },
    };
    for (const Case& c : cases) {
        members.a.adapter.setMulticastParameter(members.publisher, c.selector, c.given);
        EXPECT_DOUBLE_EQ(members.a.adapter.multicastParameter(members.publisher, c.selector), c.read)
            << c.selector << " " << c.given;
    }
    // The defaults of a new stream handle.
    const std::pair<int32_t, double> defaults[] = { { PushNeighborLimitParameter, 4 }, { WindowDurationParameter, 8 },
        { RelayMarginDurationParameter, 2 }, { AvailabilityUpdatePeriodParameter, 0.1 }, { FetchPeriodParameter, 2.5 },
        { AvailabilitySendToAllParameter, 0 } };
    for (const auto& [selector, value] : defaults)
        EXPECT_DOUBLE_EQ(members.b.adapter.multicastParameter(members.player, selector), value) << selector;
    // Without a handle every setting reads 0.
    EXPECT_EQ(members.b.adapter.multicastParameter(nullptr, WindowDurationParameter), 0);
}

// A group without the multicast option plays nothing; publishing needs a name.
TEST(GroupStream, WithoutTheMulticastOptionNothingPlays)
{
    TwoMembers members(false);
    ASSERT_TRUE(members.join());
    std::string name = "live";
    EXPECT_FALSE(members.b.adapter.playFromGroup(members.player, &name));
    EXPECT_FALSE(members.a.adapter.publishToGroup(members.publisher, ""));
    MulticastInfo info {};
    EXPECT_FALSE(members.a.adapter.multicastInfo(members.publisher, &info));
}

// Handles the script closes are freed: a NetGroup joined and closed again and again, and a
// stream over the group closed, leave none behind, and the group stays joined for the handle
// still open.
TEST(GroupStream, HandlesTheScriptClosesAreFreed)
{
    testing::SeededRandom random(33);
    RunningAdapter member("rtmfp:", &random);
    ASSERT_EQ(member.connectResult, 1);
    std::string specifier = multicastSpecifier(true);
    int keptOwner = 0;
    NetGroupHandle* kept = member.adapter.connectGroup(specifier, &keptOwner);
    ASSERT_TRUE(kept);
    // A joined group receives only what is addressed to it until asked for the nearest.
    EXPECT_EQ(member.adapter.groupReceiveMode(kept), "exact");
    auto handles = [&member] {
        size_t count = 0;
        member.adapter.callOnProtocolThread([&] { count = member.adapter.groupHandleCount(); });
        return count;
    };
    for (int i = 0; i < 20; ++i) {
        int owner = 0;
        NetGroupHandle* handle = member.adapter.connectGroup(specifier, &owner);
        ASSERT_TRUE(handle);
        member.adapter.closeGroup(handle);
        EXPECT_EQ(handles(), 1u) << i;
    }
    AdapterStream stream;
    stream.id = 1;
    member.transport.streamList.push_back(&stream);
    ASSERT_TRUE(member.adapter.connectGroup(specifier, &stream, &stream));
    EXPECT_TRUE(member.adapter.publishToGroup(stream.group, "name"));
    EXPECT_EQ(handles(), 2u);
    ASSERT_TRUE(member.adapter.callOnProtocolThread([&] { member.adapter.releaseStream(&stream); }));
    EXPECT_EQ(stream.group, nullptr);
    EXPECT_EQ(handles(), 1u);
    EXPECT_FALSE(member.adapter.groupReceiveMode(kept).empty()) << "a closed handle reads no mode";
}

// Each record names the join that queued it by the join's serial, and a stream's handle also by
// its stream's serial: a NetGroup joined again at the address of one closed (here the same
// owner) shares none of its records' serials, and a failed join's status carries its own.
TEST(GroupStream, RecordsNameTheirJoinBySerialAndAStreamsByItsStreamToo)
{
    TwoMembers members;
    members.playing.serial = 41;
    ASSERT_TRUE(members.join());
    FakeTransport& transport = members.b.transport;
    auto neighborRecords = [&](const void* owner) {
        std::vector<std::pair<uint64_t, uint64_t>> serials;
        for (const auto& event : transport.events) {
            if (event->kind == NeighborKind && event->target == owner)
                serials.emplace_back(event->groupSerial, event->streamSerial);
        }
        return serials;
    };
    ASSERT_TRUE(transport.waitFor([&] { return !neighborRecords(&members.playing).empty() && !neighborRecords(&members.watcherOwner).empty(); }));
    uint64_t playerSerial = members.player->serial();
    uint64_t closedSerial = members.watcher->serial();
    EXPECT_NE(playerSerial, 0u);
    EXPECT_NE(closedSerial, 0u);
    EXPECT_NE(playerSerial, closedSerial);
    transport.waitFor([&] {
        for (auto [group, stream] : neighborRecords(&members.playing))
            EXPECT_EQ(std::make_pair(group, stream), std::make_pair(playerSerial, uint64_t(41)));
        for (auto [group, stream] : neighborRecords(&members.watcherOwner))
            EXPECT_EQ(std::make_pair(group, stream), std::make_pair(closedSerial, uint64_t(0)));
        return true;
    });

    // The same owner joins again once its group closed, and then fails a join.
    members.b.adapter.closeGroup(members.watcher);
    size_t before = 0;
    transport.waitFor([&] {
        before = transport.events.size();
        return true;
    });
    uint64_t newerSerial = 0;
    ASSERT_TRUE(members.b.adapter.connectGroup(members.specifier, &members.watcherOwner, nullptr, &newerSerial));
    uint64_t failedSerial = 0;
    EXPECT_FALSE(members.b.adapter.connectGroup("G:010", &members.watcherOwner, nullptr, &failedSerial));
    std::vector<uint64_t> serials { playerSerial, closedSerial, newerSerial, failedSerial };
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(std::adjacent_find(serials.begin(), serials.end()), serials.end()) << "a serial given twice";
    EXPECT_NE(serials.front(), 0u);
    // The newer join's success and its neighbour, then the failure, each under its own serial.
    std::vector<std::string> later;
    transport.waitFor([&] {
        later.clear();
        for (size_t i = before; i < transport.events.size(); ++i) {
            const AdapterEventRecord& event = *transport.events[i];
            if (event.target == &members.watcherOwner)
                later.push_back(event.code + " " + std::to_string(event.groupSerial) + " " + std::to_string(event.streamSerial));
        }
        return later.size() >= 3;
    });
    std::string newer = std::to_string(newerSerial);
    EXPECT_EQ(later, (std::vector<std::string> { "NetGroup.Connect.Success " + newer + " 0",
                         "NetGroup.Neighbor.Connect " + newer + " 0",
                         "NetGroup.Connect.Failed " + std::to_string(failedSerial) + " 0" }));
}

// Events of one kind and code told to one owner.
size_t eventsFor(FakeTransport& transport, const void* owner, const std::string& code)
{
    size_t count = 0;
    transport.waitFor([&] {
        count = 0;
        for (const auto& event : transport.events)
            count += event->target == owner && event->code == code;
        return true;
    });
    return count;
}

bool waitForEvent(FakeTransport& transport, const void* owner, const std::string& code, size_t count = 1)
{
    return transport.waitFor([&] {
        size_t seen = 0;
        for (const auto& event : transport.events)
            seen += event->target == owner && event->code == code;
        return seen >= count;
    });
}

// A chat room joined and left again and again: every time the member's core of the group goes
// with its last handle, its engine group (which may outlive it) tells it nothing more while its
// neighbour leaves, a later join of the same specifier gets a core of its own with its statuses
// and neighbours, and the other group of the connection keeps its neighbour throughout.
TEST(GroupStream, AGroupLeftWithItsLastHandleFreesItsCore)
{
    testing::SeededRandom randomA(41);
    testing::SeededRandom randomB(42);
    RunningAdapter a("rtmfp:", &randomA);
    RunningAdapter b("rtmfp:", &randomB);
    b.adapter.addPeerAddressHint(a.adapter.nearId(), a.loopbackAddress());
    std::string room = multicastSpecifier(true);
    GroupSpecifierBuilder otherBuilder("another room of the same players", 18);
    otherBuilder.setFlag(GroupSpecifierBuilder::Flag::Posting, true);
    otherBuilder.setFlag(GroupSpecifierBuilder::Flag::ServerChannel, false);
    std::string other = otherBuilder.withAuthorizations();
    const std::string connected = "NetGroup.Neighbor.Connect";
    const std::string disconnected = "NetGroup.Neighbor.Disconnect";

    int roomHost = 0;
    int otherHost = 0;
    int otherOwner = 0;
    ASSERT_TRUE(a.adapter.connectGroup(room, &roomHost));
    ASSERT_TRUE(a.adapter.connectGroup(other, &otherHost));
    NetGroupHandle* kept = b.adapter.connectGroup(other, &otherOwner);
    ASSERT_TRUE(kept);
    ASSERT_TRUE(b.adapter.addNeighbor(kept, a.adapter.nearId()));
    ASSERT_TRUE(waitForEvent(b.transport, &otherOwner, connected));
    auto cores = [&b] {
        size_t count = 0;
        b.adapter.callOnProtocolThread([&] { count = b.adapter.groupCoreCount(); });
        return count;
    };
    ASSERT_EQ(cores(), 1u);

    std::vector<std::unique_ptr<int>> owners;
    for (size_t i = 0; i < 6; ++i) {
        owners.push_back(std::make_unique<int>(0));
        const int* owner = owners.back().get();
        NetGroupHandle* handle = b.adapter.connectGroup(room, owners.back().get());
        ASSERT_TRUE(handle) << i;
        EXPECT_EQ(eventsFor(b.transport, owner, "NetGroup.Connect.Success"), 1u) << i;
        ASSERT_TRUE(b.adapter.addNeighbor(handle, a.adapter.nearId())) << i;
        ASSERT_TRUE(waitForEvent(b.transport, owner, connected)) << i;
        EXPECT_EQ(cores(), 2u) << i;
        RefPtr<Group> group;
        b.adapter.callOnProtocolThread([&] { group = keepAlive(handle->group()); });
        ASSERT_TRUE(group) << i;
        b.adapter.closeGroup(handle);
        EXPECT_EQ(cores(), 1u) << i;
        // The room's host sees this member leave; the member's engine group, left behind, has
        // no listener to tell of its neighbour's going.
        ASSERT_TRUE(waitForEvent(a.transport, &roomHost, disconnected, i + 1)) << i;
        b.adapter.callOnProtocolThread([&] {
            EXPECT_TRUE(group->isClosed()) << i;
            EXPECT_EQ(group->listener(), nullptr) << i;
            EXPECT_EQ(group->neighborCount(), 0) << i;
            // Left, it takes settings still and tells nobody of them.
            group->setReceiveMode(group->receiveMode() == Group::Exact ? Group::Nearest : Group::Exact);
            group = RefPtr<Group>();
        });
    }

    int lastOwner = 0;
    NetGroupHandle* again = b.adapter.connectGroup(room, &lastOwner);
    ASSERT_TRUE(again);
    EXPECT_EQ(eventsFor(b.transport, &lastOwner, "NetGroup.Connect.Success"), 1u);
    ASSERT_TRUE(b.adapter.addNeighbor(again, a.adapter.nearId()));
    EXPECT_TRUE(waitForEvent(b.transport, &lastOwner, connected));
    EXPECT_EQ(b.adapter.groupNeighborCount(again), 1);
    EXPECT_EQ(cores(), 2u);

    EXPECT_EQ(b.adapter.groupNeighborCount(kept), 1);
    EXPECT_EQ(eventsFor(b.transport, &otherOwner, disconnected), 0u);
    EXPECT_EQ(eventsFor(a.transport, &otherHost, disconnected), 0u);
    EXPECT_FALSE(b.adapter.groupReceiveMode(kept).empty());
}

// A member that joins, plays the publisher's stream and leaves with its connection, round after
// round against the same publisher, each time with an identity of its own as a new connection
// has: its cores go as its loop ends (what its engine group and played stream still tell as the
// instance aborts reaches none), the NetGroup it closes afterwards goes at once, and the
// publisher, which saw it come and go, holds each round what it held after the first: its
// cores, handles, flows, peers and no neighbour.
TEST(GroupStream, MembersThatLeaveWithTheirConnectionLeaveNothingGrowingBehind)
{
    testing::SeededRandom randomA(51);
    RunningAdapter a("rtmfp:", &randomA);
    std::string specifier = multicastSpecifier(true);
    AdapterStream publishing;
    publishing.id = 1;
    a.transport.streamList.push_back(&publishing);
    int hostOwner = 0;
    NetGroupHandle* host = a.adapter.connectGroup(specifier, &hostOwner);
    ASSERT_TRUE(host);
    ASSERT_TRUE(a.adapter.connectGroup(specifier, &publishing, &publishing));
    ASSERT_TRUE(a.adapter.publishToGroup(publishing.group, "live"));
    using Figures = std::array<size_t, 5>;
    auto publisherFigures = [&] {
        Figures figures {};
        a.adapter.callOnProtocolThread([&] {
            figures = { a.adapter.groupCoreCount(), a.adapter.groupHandleCount(), a.adapter.openFlowCount(),
                size_t(a.adapter.peerStreamCount()), size_t(host->group()->neighborCount()) };
        });
        return figures;
    };
    const Figures held = publisherFigures();
    EXPECT_EQ(held, (Figures { 1, 2, 0, 0, 0 }));
    for (uint32_t round = 0; round < 4; ++round) {
        testing::SeededRandom randomB(60 + round);
        auto b = std::make_unique<RunningAdapter>("rtmfp:", &randomB);
        b->adapter.addPeerAddressHint(a.adapter.nearId(), a.loopbackAddress());
        AdapterStream playing;
        playing.id = 1;
        b->transport.streamList.push_back(&playing);
        int watcherOwner = 0;
        NetGroupHandle* player = b->adapter.connectGroup(specifier, &playing, &playing);
        NetGroupHandle* watcher = b->adapter.connectGroup(specifier, &watcherOwner);
        ASSERT_TRUE(player && watcher) << round;
        ASSERT_TRUE(b->adapter.addNeighbor(player, a.adapter.nearId())) << round;
        std::string name = "live";
        ASSERT_TRUE(b->adapter.playFromGroup(player, &name)) << round;
        ASSERT_TRUE(waitForEvent(a.transport, &hostOwner, "NetGroup.Neighbor.Connect", round + 1)) << round;
        // The publisher sends until the member's stream gets a message (for at most 30 s).
        bool played = false;
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (uint32_t i = 0; !played && std::chrono::steady_clock::now() < limit; ++i) {
            a.transport.queueData(&publishing, 18, std::vector<uint8_t>(40, uint8_t(i)), round * 100000 + i * 50);
            played = b->transport.waitFor([&] { return !b->transport.received.empty(); }, 50);
        }
        ASSERT_TRUE(played) << round;

        b->stop();
        // The loop has ended: what it held is read here.
        EXPECT_EQ(b->adapter.groupCoreCount(), 0u) << round;
        EXPECT_EQ(b->adapter.groupHandleCount(), 2u) << round;
        b->adapter.closeGroup(watcher);
        EXPECT_EQ(b->adapter.groupHandleCount(), 1u) << round << ": the stream's, which goes with its record";
        ASSERT_TRUE(waitForEvent(a.transport, &hostOwner, "NetGroup.Neighbor.Disconnect", round + 1)) << round;
        b.reset();
        EXPECT_EQ(publisherFigures(), held) << round;
    }
}

} // namespace
} // namespace peer
