// A group's IP multicast on the loopback interface: members of a specifier with an IP multicast
// address and member updates announce themselves there, answer each other's requests and
// become neighbours without a server. A plain socket joined to the same address hears every
// datagram, which OpenSSL opens with keys made from the specifier.

#include "FakeTransport.h"

#include "net/peer/adapter/NetGroupCore.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/groups/GroupSpecifier.h"
#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "net/peer/groups/MulticastDatagram.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/tests/MulticastDatagramReference.h"
#include "net/peer/support/Vlu.h"
#include "net/peer/tests/EngineTestLink.h"
#include "net/peer/tests/TurnTestServer.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace peer {
namespace {

using testing::FakeTransport;
using testing::RunningAdapter;

constexpr const char* kGroupAddress = "239.255.82.9";

// One datagram heard on the group's address.
struct HeardDatagram {
    std::chrono::steady_clock::time_point at;
    uint16_t sourcePort;
    std::vector<uint8_t> bytes;
};

// A plain UDP socket joined to the group's address on the loopback interface.
class MulticastListener {
public:
    MulticastListener(uint16_t port, uint32_t interfaceIndex, const char* address = kGroupAddress)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in any {};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        ip_mreqn join {};
        inet_pton(AF_INET, address, &join.imr_multiaddr);
        join.imr_ifindex = int(interfaceIndex);
        m_joined = !::bind(m_fd, reinterpret_cast<sockaddr*>(&any), sizeof any)
            && !::setsockopt(m_fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join);
    }
    ~MulticastListener() { ::close(m_fd); }
    bool joined() const { return m_joined; }

    // Collects what arrives until the time is up or done() holds.
    template<typename Done>
    void listen(std::chrono::milliseconds limit, Done done)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end && !done()) {
            pollfd ready { m_fd, POLLIN, 0 };
            ::poll(&ready, 1, 10);
            for (;;) {
                uint8_t buffer[9000];
                sockaddr_in from {};
                socklen_t fromLength = sizeof from;
                ssize_t got = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
                if (got < 0)
                    break;
                heard.push_back({ std::chrono::steady_clock::now(), ntohs(from.sin_port), std::vector<uint8_t>(buffer, buffer + got) });
            }
        }
    }

    std::vector<HeardDatagram> heard;

private:
    int m_fd { -1 };
    bool m_joined { false };
};

struct AnnouncedGroup {
    uint16_t port { testing::freeUdpPort() };
    uint32_t loopback { if_nametoindex("lo") };
    std::string specifier;
    testing::ReferenceMulticastKeys keys;

    explicit AnnouncedGroup(bool memberUpdates = true)
    {
        GroupSpecifierBuilder builder("announced on the network", 18);
        builder.setFlag(GroupSpecifierBuilder::Flag::Posting, true);
        builder.setFlag(GroupSpecifierBuilder::Flag::IPMulticastMemberUpdates, memberUpdates);
        GroupspecPort groupPort;
        groupPort.present = true;
        groupPort.truthy = true;
        groupPort.number = port;
        EXPECT_EQ(builder.addIPMulticastAddress(kGroupAddress, groupPort, nullptr), GroupspecTextError::None);
        specifier = builder.withAuthorizations();
        GroupSpecifier parsed;
        EXPECT_TRUE(parseGroupSpecifier(specifier.c_str(), &parsed));
        keys = testing::referenceMulticastKeys(specifier.substr(0, parsed.hashedPrefixLength()));
    }

    // The member's announcement as its datagrams must hold it, padded.
    std::vector<uint8_t> announcement(RtmfpConnectionAdapter& adapter, bool asking) const
    {
        ByteBuffer id;
        EXPECT_TRUE(id.appendFromHex(adapter.nearId().c_str()));
        std::vector<uint8_t> plaintext = multicastAnnouncement(id.data(), id.length(), asking);
        plaintext.resize((plaintext.size() + 15) / 16 * 16, 0);
        return plaintext;
    }

    NetGroupHandle* join(RunningAdapter& member, void* owner) const
    {
        member.adapter.setMulticastInterface(loopback);
        return member.adapter.connectGroup(specifier, owner);
    }
};

// A member alone on the address: its burst of two announcements a second apart, each asking for
// answers, is heard back on the loopback and answered by nobody, itself included.
TEST(GroupMulticast, AMemberAnnouncesItselfTwiceAndDoesNotAnswerItself)
{
    AnnouncedGroup group;
    MulticastListener listener(group.port, group.loopback);
    if (!listener.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter member;
    ASSERT_EQ(member.connectResult, 1);
    int owner = 0;
    NetGroupHandle* handle = group.join(member, &owner);
    ASSERT_NE(handle, nullptr);
    auto joined = std::chrono::steady_clock::now();
    listener.listen(std::chrono::milliseconds(2200), [] { return false; });
    if (listener.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    ASSERT_EQ(listener.heard.size(), 2u);
    std::vector<uint8_t> expected = group.announcement(member.adapter, true);
    for (const HeardDatagram& datagram : listener.heard) {
        EXPECT_EQ(datagram.sourcePort, member.adapter.localPort(AF_INET));
        EXPECT_EQ(testing::referenceOpen(group.keys, datagram.bytes), expected);
    }
    auto first = std::chrono::duration_cast<std::chrono::milliseconds>(listener.heard[0].at - joined).count();
    auto apart = std::chrono::duration_cast<std::chrono::milliseconds>(listener.heard[1].at - listener.heard[0].at).count();
    EXPECT_LT(first, 600);
    EXPECT_GT(apart, 800);
    EXPECT_LT(apart, 1600);
    EXPECT_EQ(member.adapter.groupNeighborCount(handle), 0);
}

// A member that joins later asks for answers; the one already there answers within half a
// second (its own announcement, without the request), and each becomes the other's neighbour
// at the address its datagrams came from, with no server and no bootstrap peer.
TEST(GroupMulticast, MembersFindEachOtherByTheirAnnouncements)
{
    AnnouncedGroup group;
    MulticastListener listener(group.port, group.loopback);
    if (!listener.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter first;
    RunningAdapter second;
    ASSERT_EQ(first.connectResult, 1);
    ASSERT_EQ(second.connectResult, 1);
    int firstOwner = 0;
    int secondOwner = 0;
    ASSERT_NE(group.join(first, &firstOwner), nullptr);
    // The first member's burst ends before the second joins.
    listener.listen(std::chrono::milliseconds(2000), [&] { return listener.heard.size() >= 2; });
    if (listener.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    ASSERT_EQ(listener.heard.size(), 2u);
    listener.heard.clear();
    ASSERT_NE(group.join(second, &secondOwner), nullptr);
    uint16_t secondPort = second.adapter.localPort(AF_INET);
    uint16_t firstPort = first.adapter.localPort(AF_INET);
    listener.listen(std::chrono::milliseconds(1500), [&] {
        for (const HeardDatagram& datagram : listener.heard) {
            if (datagram.sourcePort == firstPort)
                return true;
        }
        return false;
    });
    ASSERT_GE(listener.heard.size(), 2u);
    const HeardDatagram& request = listener.heard[0];
    EXPECT_EQ(request.sourcePort, secondPort);
    EXPECT_EQ(testing::referenceOpen(group.keys, request.bytes), group.announcement(second.adapter, true));
    const HeardDatagram& answer = listener.heard.back();
    ASSERT_EQ(answer.sourcePort, firstPort);
    EXPECT_EQ(testing::referenceOpen(group.keys, answer.bytes), group.announcement(first.adapter, false));
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(answer.at - request.at).count();
    EXPECT_GE(delay, 100);
    EXPECT_LT(delay, 900);

    auto neighbourIs = [](FakeTransport& transport, const std::string& peerId) {
        return transport.waitFor([&] {
            for (const auto& event : transport.events) {
                if (event->code == "NetGroup.Neighbor.Connect" && event->firstText == peerId)
                    return true;
            }
            return false;
        }, 10000);
    };
    EXPECT_TRUE(neighbourIs(first.transport, second.adapter.nearId()));
    EXPECT_TRUE(neighbourIs(second.transport, first.adapter.nearId()));
}

// Without member updates a member listens on the group's address but never announces itself;
// its socket closes when the group leaves.
TEST(GroupMulticast, WithoutMemberUpdatesAMemberOnlyListens)
{
    AnnouncedGroup group(false);
    MulticastListener listener(group.port, group.loopback);
    if (!listener.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter member;
    ASSERT_EQ(member.connectResult, 1);
    int owner = 0;
    NetGroupHandle* handle = group.join(member, &owner);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(member.adapter.multicastSocketCount(), 1u);
    listener.listen(std::chrono::milliseconds(1300), [] { return false; });
    EXPECT_TRUE(listener.heard.empty()) << listener.heard.size();
    member.adapter.closeGroup(handle);
    EXPECT_EQ(member.adapter.multicastSocketCount(), 0u);
}

// A socket on loopback that sends to the group's address by the loopback interface and hears
// what comes back to it.
class LoopbackSender {
public:
    explicit LoopbackSender(uint32_t interfaceIndex)
    {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
        ip_mreqn choice {};
        choice.imr_ifindex = int(interfaceIndex);
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &choice, sizeof choice);
    }
    ~LoopbackSender() { ::close(m_fd); }
    void send(const std::vector<uint8_t>& datagram, uint16_t port, const char* address = kGroupAddress)
    {
        sockaddr_in group {};
        group.sin_family = AF_INET;
        group.sin_port = htons(port);
        inet_pton(AF_INET, address, &group.sin_addr);
        ::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    }
    // Whether any datagram came back from the port within the time.
    bool heardFrom(uint16_t port, std::chrono::milliseconds limit)
    {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            pollfd ready { m_fd, POLLIN, 0 };
            ::poll(&ready, 1, 10);
            uint8_t buffer[2048];
            sockaddr_in from {};
            socklen_t fromLength = sizeof from;
            while (::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength) >= 0) {
                if (ntohs(from.sin_port) == port)
                    return true;
            }
        }
        return false;
    }

private:
    int m_fd { -1 };
};

// An announcement heard makes the member contact the announcer at the datagram's source: the
// longest datagram (8184 bytes: an announcement padded to 511 blocks, and the trailer) is read
// whole, while one sealed under another group's keys is dropped without a trace.
TEST(GroupMulticast, TheLongestDatagramIsReadWholeAndForeignOnesAreDropped)
{
    AnnouncedGroup group;
    MulticastListener probe(group.port, group.loopback);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter member;
    ASSERT_EQ(member.connectResult, 1);
    int owner = 0;
    ASSERT_NE(group.join(member, &owner), nullptr);
    uint16_t memberPort = member.adapter.localPort(AF_INET);
    LoopbackSender announcer(group.loopback);
    std::vector<uint8_t> id(32);
    for (size_t i = 0; i < id.size(); ++i)
        id[i] = uint8_t(0x51 + 3 * i);
    std::vector<uint8_t> plaintext = multicastAnnouncement(id.data(), uint32_t(id.size()), false);
    plaintext.resize(8176, 0);

    testing::ReferenceMulticastKeys foreign = testing::referenceMulticastKeys(group.keys.prefix + "00");
    announcer.send(testing::referenceSeal(foreign, plaintext), group.port);
    probe.listen(std::chrono::milliseconds(1500), [&] { return false; });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    EXPECT_FALSE(announcer.heardFrom(memberPort, std::chrono::milliseconds(800)));

    std::vector<uint8_t> datagram = testing::referenceSeal(group.keys, plaintext);
    ASSERT_EQ(datagram.size(), 8184u);
    announcer.send(datagram, group.port);
    EXPECT_TRUE(announcer.heardFrom(memberPort, std::chrono::milliseconds(5000)));
}

// The first ten members found by their announcements are contacted as neighbours; from the
// eleventh on they are only noted as members, and nothing is sent to them.
TEST(GroupMulticast, OnlyTheFirstTenAnnouncedMembersAreContacted)
{
    AnnouncedGroup group;
    MulticastListener probe(group.port, group.loopback);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter member;
    ASSERT_EQ(member.connectResult, 1);
    int owner = 0;
    ASSERT_NE(group.join(member, &owner), nullptr);
    uint16_t memberPort = member.adapter.localPort(AF_INET);
    probe.listen(std::chrono::milliseconds(1500), [&] { return !probe.heard.empty(); });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    std::vector<std::unique_ptr<LoopbackSender>> announcers;
    for (uint8_t n = 0; n < 11; ++n) {
        announcers.push_back(std::make_unique<LoopbackSender>(group.loopback));
        std::vector<uint8_t> id(32, uint8_t(0x10 + n));
        announcers.back()->send(testing::referenceSeal(group.keys, multicastAnnouncement(id.data(), 32, false)), group.port);
        // One at a time, so that they are heard in this order.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    for (size_t n = 0; n < 10; ++n)
        EXPECT_TRUE(announcers[n]->heardFrom(memberPort, std::chrono::milliseconds(5000))) << n;
    EXPECT_FALSE(announcers[10]->heardFrom(memberPort, std::chrono::milliseconds(1000)));
}

// A member asked to answer does so within half a second, and announcements it hears meanwhile
// (up to five) do not push that answer back to its usual 15 to 30 s.
TEST(GroupMulticast, AnAnswerIsNotPushedBackByTheNextAnnouncementsHeard)
{
    AnnouncedGroup group;
    MulticastListener probe(group.port, group.loopback);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    RunningAdapter member;
    ASSERT_EQ(member.connectResult, 1);
    int owner = 0;
    ASSERT_NE(group.join(member, &owner), nullptr);
    uint16_t memberPort = member.adapter.localPort(AF_INET);
    auto fromMember = [&] {
        return std::count_if(probe.heard.begin(), probe.heard.end(),
            [&](const HeardDatagram& datagram) { return datagram.sourcePort == memberPort; });
    };
    // The burst of two first.
    probe.listen(std::chrono::milliseconds(2500), [&] { return fromMember() >= 2; });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    ASSERT_EQ(fromMember(), 2);
    probe.heard.clear();

    LoopbackSender others(group.loopback);
    std::vector<uint8_t> asking(32, 0x71);
    others.send(testing::referenceSeal(group.keys, multicastAnnouncement(asking.data(), 32, true)), group.port);
    auto asked = std::chrono::steady_clock::now();
    for (uint8_t n = 0; n < 5; ++n) {
        std::vector<uint8_t> id(32, uint8_t(0x80 + n));
        others.send(testing::referenceSeal(group.keys, multicastAnnouncement(id.data(), 32, false)), group.port);
    }
    probe.listen(std::chrono::milliseconds(1500), [&] { return fromMember() >= 1; });
    ASSERT_EQ(fromMember(), 1);
    auto answer = std::find_if(probe.heard.begin(), probe.heard.end(),
        [&](const HeardDatagram& datagram) { return datagram.sourcePort == memberPort; });
    EXPECT_EQ(testing::referenceOpen(group.keys, answer->bytes), group.announcement(member.adapter, false));
    auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(answer->at - asked).count();
    EXPECT_GE(delay, 100);
    EXPECT_LT(delay, 900);
}

// A sender on the network that delivers a multicast stream in the group's datagrams: the
// stream's descriptor, then its messages cut into numbered fragments under the stream's ID, one
// message a datagram.
class MulticastStreamSender {
public:
    MulticastStreamSender(const std::string& name, uint8_t idSeed)
        : m_streamId(Group::kStreamIdLength)
    {
        for (size_t i = 0; i < m_streamId.size(); ++i)
            m_streamId[i] = uint8_t(idSeed + i);
        MulticastStreamDescriptor settings;
        settings.hasStreamId = true;
        settings.streamId = m_streamId;
        EXPECT_TRUE(appendDescriptorStart(reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()), &m_descriptor));
        EXPECT_TRUE(appendDescriptorSettings(settings, &m_descriptor));
    }
    const ByteBuffer& descriptor() const { return m_descriptor; }
    // The descriptor as a group specifier's option, in hex.
    std::string specifierOption() const { return groupspecOption(0x21, groupspecHex(m_descriptor.data(), m_descriptor.length())); }
    // The plaintext of the next message's datagram (with the descriptor first when asked), and
    // the lengths of the fragment options it carries.
    std::vector<uint8_t> datagram(const std::vector<uint8_t>& message, bool withDescriptor, std::vector<uint32_t>* fragments)
    {
        ByteBuffer plaintext;
        if (withDescriptor)
            EXPECT_TRUE(appendOption(MulticastDatagramContents::StreamDescriptorOption, m_descriptor.data(), m_descriptor.length(), &plaintext));
        EXPECT_TRUE(appendOption(MulticastDatagramContents::StreamIdOption, m_streamId.data(), uint32_t(m_streamId.size()), &plaintext));
        std::vector<uint32_t> sizes = multicastPieceSizes(uint32_t(message.size()));
        uint32_t offset = 0;
        for (size_t i = 0; i < sizes.size(); ++i) {
            uint8_t flags = uint8_t(i == 0 ? BeginsMessageFragment : 0);
            ByteBuffer fragment;
            EXPECT_TRUE(appendMulticastFragment(flags, m_nextFragment++, sizes.size() - 1 - i, message.data() + offset, sizes[i], &fragment));
            EXPECT_TRUE(appendOption(MulticastDatagramContents::FragmentOption, fragment.data(), fragment.length(), &plaintext));
            fragments->push_back(fragment.length());
            offset += sizes[i];
        }
        return std::vector<uint8_t>(plaintext.data(), plaintext.data() + plaintext.length());
    }

private:
    std::vector<uint8_t> m_streamId;
    ByteBuffer m_descriptor;
    uint64_t m_nextFragment { 1 };
};

// A member that plays the stream's name through a group NetStream's handle, listening on an
// IP multicast address and port of its own (the addresses follow the specifier's hashed part, so
// both members join one group under the same keys). The ports differ: a socket bound to a port
// hears every group joined on the host at that port.
struct MulticastPlayer {
    // definingHex: options that join the group's definition, before its separator.
    MulticastPlayer(const char* address, uint16_t port, uint64_t seed, const std::string& definingHex = std::string())
        : random(seed)
        , member("rtmfp:", &random)
        , address(address)
        , port(port)
    {
        stream.id = 1;
        member.transport.streamList.push_back(&stream);
        GroupSpecifierBuilder builder("a stream on the network", 18);
        builder.setFlag(GroupSpecifierBuilder::Flag::Multicast, true);
        GroupspecPort groupPort;
        groupPort.present = true;
        groupPort.truthy = true;
        groupPort.number = port;
        EXPECT_EQ(builder.addIPMulticastAddress(address, groupPort, nullptr), GroupspecTextError::None);
        specifier = builder.withAuthorizations();
        GroupSpecifier parsed;
        EXPECT_TRUE(parseGroupSpecifier(specifier.c_str(), &parsed));
        if (!definingHex.empty()) {
            size_t separator = parsed.hashedPrefixLength();
            EXPECT_EQ(specifier.substr(separator, 2), "00");
            specifier.insert(separator, definingHex);
            GroupSpecifier defined;
            EXPECT_TRUE(parseGroupSpecifier(specifier.c_str(), &defined));
            keys = testing::referenceMulticastKeys(specifier.substr(0, defined.hashedPrefixLength()));
            return;
        }
        keys = testing::referenceMulticastKeys(specifier.substr(0, parsed.hashedPrefixLength()));
    }
    // The messages received so far.
    std::vector<testing::ReceivedTag> received()
    {
        std::vector<testing::ReceivedTag> copy;
        member.transport.waitFor([&] {
            copy = member.transport.received;
            return true;
        });
        return copy;
    }

    testing::SeededRandom random;
    RunningAdapter member;
    const char* address;
    uint16_t port;
    std::string specifier;
    testing::ReferenceMulticastKeys keys;
    AdapterStream stream;
    NetGroupHandle* handle { nullptr };
};

// The message of a group stream: its type, its 32-bit timestamp, its body.
std::vector<uint8_t> streamMessage(uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body)
{
    std::vector<uint8_t> message { type, uint8_t(timestamp >> 24), uint8_t(timestamp >> 16), uint8_t(timestamp >> 8), uint8_t(timestamp) };
    message.insert(message.end(), body.begin(), body.end());
    return message;
}

// A sender on the network delivers a stream in the group's datagrams. Two members listen on an
// address each, and each loses its own share of the datagrams (a seeded tenth or so, never one
// both lose); being neighbours, each fetches from the other what the network lost for it, so
// both play every message from the first they heard on, whole and in order. Each counts exactly
// the fragments and bytes that reached it by IP multicast, and its data rate includes them.
TEST(GroupMulticast, AStreamByIPMulticastPlaysAndWhatOneMemberLostComesFromTheOther)
{
    uint32_t loopback = if_nametoindex("lo");
    MulticastPlayer first("239.255.82.31", testing::freeUdpPort(), 41);
    MulticastPlayer second("239.255.82.32", testing::freeUdpPort(), 42);
    ASSERT_NE(first.port, second.port);
    MulticastListener probe(first.port, loopback, first.address);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    ASSERT_EQ(first.member.connectResult, 1);
    ASSERT_EQ(second.member.connectResult, 1);
    second.member.adapter.addPeerAddressHint(first.member.adapter.nearId(), first.member.loopbackAddress());
    std::string name = "on the network";
    for (MulticastPlayer* player : { &first, &second }) {
        player->member.adapter.setMulticastInterface(loopback);
        player->handle = player->member.adapter.connectGroup(player->specifier, &player->stream, &player->stream);
        ASSERT_NE(player->handle, nullptr);
        ASSERT_TRUE(player->member.adapter.playFromGroup(player->handle, &name));
    }
    ASSERT_TRUE(second.member.adapter.addNeighbor(second.handle, first.member.adapter.nearId()));
    ASSERT_TRUE(second.member.transport.waitFor([&] {
        for (const auto& event : second.member.transport.events) {
            if (event->kind == NeighborKind)
                return true;
        }
        return false;
    }, 10000));

    MulticastStreamSender sender(name, 0xa0);
    LoopbackSender network(loopback);
    std::mt19937 loss(7);
    constexpr uint32_t kMessages = 80;
    std::vector<std::vector<uint8_t>> sent;
    uint64_t fragments[2] = { 0, 0 };
    uint64_t bytes[2] = { 0, 0 };
    bool lost[2] = { false, false };
    for (uint32_t i = 0; i < kMessages; ++i) {
        std::vector<uint8_t> body(i % 3 == 0 ? 2500 : 40, uint8_t(i));
        sent.push_back(streamMessage(i % 2 ? 8 : 9, 1000 + i, body));
        std::vector<uint32_t> lengths;
        std::vector<uint8_t> datagram = testing::referenceSeal(first.keys, sender.datagram(sent.back(), i % 10 == 0, &lengths));
        // The first and the last datagrams reach both; otherwise one member may lose one.
        uint32_t draw = loss() % 100;
        int losing = i == 0 || i + 1 == kMessages ? -1 : draw < 12 ? 0 : draw < 24 ? 1 : -1;
        MulticastPlayer* players[2] = { &first, &second };
        for (int m = 0; m < 2; ++m) {
            if (losing == m) {
                lost[m] = true;
                continue;
            }
            network.send(datagram, players[m]->port, players[m]->address);
            fragments[m] += lengths.size();
            for (uint32_t length : lengths)
                bytes[m] += length;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(lost[0] && lost[1]);
    probe.listen(std::chrono::milliseconds(200), [&] { return !probe.heard.empty(); });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    int m = 0;
    for (MulticastPlayer* player : { &first, &second }) {
        SCOPED_TRACE(m);
        ASSERT_TRUE(player->member.transport.waitFor(
            [&] { return !player->member.transport.received.empty() && player->member.transport.received.back().timestamp == 1000 + kMessages - 1; },
            20000)) << player->received().size() << " messages";
        std::vector<testing::ReceivedTag> received = player->received();
        uint32_t start = received.front().timestamp - 1000;
        ASSERT_EQ(received.size(), kMessages - start);
        for (size_t i = 0; i < received.size(); ++i) {
            EXPECT_EQ(received[i].timestamp, 1000 + start + i);
            EXPECT_EQ(received[i].type, sent[start + i][0]);
            EXPECT_EQ(received[i].body, std::vector<uint8_t>(sent[start + i].begin() + 5, sent[start + i].end()));
        }
        MulticastInfo figures {};
        ASSERT_TRUE(player->member.adapter.multicastInfo(player->handle, &figures));
        EXPECT_EQ(figures[IPMulticastFragmentsFigure], double(fragments[m]));
        EXPECT_EQ(figures[IPMulticastBytesFigure], double(bytes[m]));
        EXPECT_GT(figures[IPMulticastReceiveRateFigure], 0);
        EXPECT_GE(figures[ReceiveDataRateFigure], figures[IPMulticastReceiveRateFigure]);
        // What the network lost for this member came from the other, pushed or fetched.
        EXPECT_GT(figures[9] + figures[11], 0) << "fragments pushed from and requested from peers";
        EXPECT_EQ(first.keys.prefix, second.keys.prefix);
        ++m;
    }
}

// A stream whose descriptor the group's specifier carries is subscribed to once the group is
// joined: datagrams without any descriptor then suffice, and the member plays the stream from
// their fragments alone.
TEST(GroupMulticast, AStreamTheSpecifierDescribesPlaysFromFragmentsAlone)
{
    uint32_t loopback = if_nametoindex("lo");
    std::string name = "described";
    MulticastStreamSender sender(name, 0xb0);
    MulticastPlayer player("239.255.82.33", testing::freeUdpPort(), 43, sender.specifierOption());
    MulticastListener probe(player.port, loopback, player.address);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    ASSERT_EQ(player.member.connectResult, 1);
    player.member.adapter.setMulticastInterface(loopback);
    player.handle = player.member.adapter.connectGroup(player.specifier, &player.stream, &player.stream);
    ASSERT_NE(player.handle, nullptr);
    ASSERT_TRUE(player.member.adapter.playFromGroup(player.handle, &name));
    LoopbackSender network(loopback);
    constexpr uint32_t kMessages = 20;
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < kMessages; ++i) {
        sent.push_back(streamMessage(9, 2000 + i, std::vector<uint8_t>(300, uint8_t(i))));
        std::vector<uint32_t> lengths;
        network.send(testing::referenceSeal(player.keys, sender.datagram(sent.back(), false, &lengths)), player.port, player.address);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    probe.listen(std::chrono::milliseconds(200), [&] { return !probe.heard.empty(); });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    ASSERT_TRUE(player.member.transport.waitFor(
        [&] { return !player.member.transport.received.empty() && player.member.transport.received.back().timestamp == 2000 + kMessages - 1; },
        10000)) << player.received().size() << " messages";
    std::vector<testing::ReceivedTag> received = player.received();
    uint32_t start = received.front().timestamp - 2000;
    ASSERT_EQ(received.size(), kMessages - start);
    for (size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i].body, std::vector<uint8_t>(sent[start + i].begin() + 5, sent[start + i].end()));
}

// A member plays at most 16 multicast streams learned from datagrams: descriptors past them are
// passed over, here and in later datagrams. A descriptor without a name is no stream to play: the
// group keeps it closed (so that it is not learned again) and it counts for nothing.
TEST(GroupMulticast, DescriptorsPastSixteenPlayedStreamsArePassedOver)
{
    uint32_t loopback = if_nametoindex("lo");
    MulticastPlayer player("239.255.82.34", testing::freeUdpPort(), 44);
    MulticastListener probe(player.port, loopback, player.address);
    if (!probe.joined())
        GTEST_SKIP() << "this host cannot join IPv4 multicast groups on the loopback interface";
    ASSERT_EQ(player.member.connectResult, 1);
    player.member.adapter.setMulticastInterface(loopback);
    player.handle = player.member.adapter.connectGroup(player.specifier, &player.stream, &player.stream);
    ASSERT_NE(player.handle, nullptr);
    // The first datagram: two nameless descriptors among twenty named ones; the second, three
    // more named ones.
    ByteBuffer first;
    ByteBuffer second;
    for (uint8_t i = 0; i < 25; ++i) {
        ByteBuffer descriptor;
        std::vector<uint8_t> id(Group::kStreamIdLength, uint8_t(0x40 + i));
        MulticastStreamDescriptor settings;
        settings.hasStreamId = true;
        settings.streamId = id;
        // A nameless descriptor is the marker and the settings, without the name's option.
        if (i == 3 || i == 9) {
            const uint8_t marker = MulticastStreamDescriptor::kMarker;
            ASSERT_TRUE(descriptor.append(&marker, 1));
        } else {
            std::string name = "stream " + std::to_string(i);
            ASSERT_TRUE(appendDescriptorStart(reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()), &descriptor));
        }
        ASSERT_TRUE(appendDescriptorSettings(settings, &descriptor));
        ASSERT_TRUE(appendOption(MulticastDatagramContents::StreamDescriptorOption, descriptor.data(), descriptor.length(), i < 22 ? &first : &second));
    }
    LoopbackSender network(loopback);
    auto counts = [&] {
        std::pair<size_t, int32_t> played;
        player.member.adapter.callOnProtocolThread([&] {
            played = { player.handle->core()->playedStreamCount(), player.handle->group()->streamCount() };
        });
        return played;
    };
    network.send(testing::referenceSeal(player.keys, std::vector<uint8_t>(first.data(), first.data() + first.length())), player.port, player.address);
    probe.listen(std::chrono::milliseconds(200), [&] { return !probe.heard.empty(); });
    if (probe.heard.empty())
        GTEST_SKIP() << "multicast is not looped back on this host";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counts().first < 16 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Sixteen played; the two nameless ones before the sixteenth named one are kept closed.
    EXPECT_EQ(counts(), std::make_pair(size_t(16), int32_t(18)));
    network.send(testing::referenceSeal(player.keys, std::vector<uint8_t>(second.data(), second.data() + second.length())), player.port, player.address);
    // Nothing more is learned while the member reads it (half a second, looked at throughout).
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (counts() == std::make_pair(size_t(16), int32_t(18)) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(counts(), std::make_pair(size_t(16), int32_t(18)));
}

} // namespace
} // namespace peer
