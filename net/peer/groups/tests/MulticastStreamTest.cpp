#include "GroupTestMesh.h"
#include "net/peer/groups/MulticastPartner.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/BitArray.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/RangeSet.h"
#include "net/peer/tests/EngineFlowPair.h"

#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace peer {
namespace {

using testing::GroupMember;
using testing::GroupMesh;
using testing::patterned;

MulticastStreamPublisher* publishName(GroupMember& member, const char* name)
{
    return member.group->publishStream(reinterpret_cast<const uint8_t*>(name), uint32_t(std::strlen(name)));
}

bool publish(MulticastStreamPublisher* publisher, const std::vector<uint8_t>& message)
{
    return publisher->publish(message.data(), uint32_t(message.size()));
}

std::vector<std::vector<uint8_t>> messagesOf(const GroupMember& member)
{
    std::vector<std::vector<uint8_t>> messages;
    for (const GroupMember::StreamMessage& message : member.streamMessages)
        messages.push_back(message.bytes);
    return messages;
}

// The mesh joined in full, its first member publishing the name and every other one playing it
// from a first short message on; null when that did not come about.
MulticastStreamPublisher* publishToAll(GroupMesh& mesh, const char* name)
{
    if (!mesh.chained().settle(int32_t(mesh.members.size() - 1), 60000))
        return nullptr;
    MulticastStreamPublisher* publisher = publishName(mesh[0], name);
    if (!publisher || !publish(publisher, patterned(10, 1)))
        return nullptr;
    bool playing = mesh.link.runUntil(
        [&] {
            for (size_t m = 1; m < mesh.members.size(); ++m) {
                if (mesh[m].streamMessages.empty())
                    return false;
            }
            return true;
        },
        20000);
    return playing ? publisher : nullptr;
}

// A lone member's group, for the streams' own bookkeeping.
struct LoneGroup {
    LoneGroup()
        : mesh(1, 5)
    {
    }
    GroupMember& member() { return mesh[0]; }
    Group* group() { return mesh[0].group; }
    RefPtr<MulticastStreamSubscriber> startedSubscriber(MulticastStreamSubscriber::ReceiveOrder order)
    {
        RefPtr<MulticastStreamSubscriber> stream = makeRef<MulticastStreamSubscriber>(group());
        stream->start(&member(), order);
        return stream;
    }
    GroupMesh mesh;
};

int take(MulticastStreamSubscriber& stream, uint8_t flags, uint64_t sequence, uint64_t toFollow, const std::string& data)
{
    RefPtr<ByteBuffer> fragment = makeRef<ByteBuffer>();
    appendMulticastFragment(flags, sequence, toFollow, reinterpret_cast<const uint8_t*>(data.data()), uint32_t(data.size()),
        fragment.get());
    uint64_t number = 0;
    return stream.takeFragment(fragment->data(), fragment->length(), &number);
}

std::string text(const GroupMember::StreamMessage& message)
{
    return std::string(message.bytes.begin(), message.bytes.end());
}

// A stream published by one member reaches every other member of the group: its descriptor
// opens a partner control flow to each neighbour, the subscribers learn it and start it, and
// every message after their start arrives whole, once and in order, however many fragments it
// was cut into, over a link that loses datagrams.
TEST(MulticastStream, PublishedMessagesReachEveryMemberOnceAndInOrder)
{
    GroupMesh mesh(4, 21);
    ASSERT_TRUE(mesh.chained().settle(3, 60000));
    mesh.link.setLoss(0.02);
    MulticastStreamPublisher* publisher = publishName(mesh[0], "cam");
    ASSERT_TRUE(publisher);
    // The first message starts the subscribers; they start at the newest fragment they hear of.
    ASSERT_TRUE(publish(publisher, patterned(10, 1)));
    ASSERT_TRUE(mesh.link.runUntil(
        [&] {
            for (size_t m = 1; m < 4; ++m) {
                if (mesh[m].streamMessages.empty())
                    return false;
            }
            return true;
        },
        20000));
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t size : { 0u, 1u, 1024u, 1025u, 2500u, 9000u, 300u, 70000u }) {
        sent.push_back(patterned(size, size + 7));
        ASSERT_TRUE(publish(publisher, sent.back()));
        mesh.link.runFor(200);
    }
    mesh.link.runFor(20000);
    for (size_t m = 1; m < 4; ++m) {
        EXPECT_EQ(mesh[m].streamsKnown, 1) << m;
        std::vector<std::vector<uint8_t>> received = messagesOf(mesh[m]);
        ASSERT_FALSE(received.empty()) << m;
        received.erase(received.begin());
        EXPECT_EQ(received, sent) << "member " << m;
    }
    EXPECT_EQ(mesh[0].streamsKnown, 0);
    EXPECT_GT(publisher->counters().fragmentsPushedToPeers + publisher->counters().fragmentsRequestedByPeers, 0u);
}

// A member that joins while the stream runs learns it from the publisher's partner flow and
// gets what is published after it started; members fetch what nobody pushed them.
TEST(MulticastStream, ALateJoinerPlaysFromTheNewestFragment)
{
    GroupMesh mesh(3, 23);
    mesh.members.push_back(std::make_unique<GroupMember>(mesh.link, 6003, 2399));
    GroupMember& late = *mesh.members.back();
    for (size_t i = 1; i < 3; ++i)
        mesh[i].addPeer(mesh[i - 1]);
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 2 && mesh[2].group->neighborCount() == 2; }, 60000));
    MulticastStreamPublisher* publisher = publishName(mesh[0], "talk");
    ASSERT_TRUE(publisher);
    for (uint32_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(publish(publisher, patterned(3000, i)));
        mesh.link.runFor(1000);
    }
    ASSERT_TRUE(late.join("group"));
    late.addPeer(mesh[2]);
    ASSERT_TRUE(mesh.link.runUntil([&] { return late.streamsKnown == 1; }, 60000));
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 5; i < 12; ++i) {
        sent.push_back(patterned(3000, i));
        ASSERT_TRUE(publish(publisher, sent.back()));
        mesh.link.runFor(1000);
    }
    mesh.link.runFor(15000);
    // It starts at the newest fragment it hears of, past everything published before it came.
    std::vector<std::vector<uint8_t>> received = messagesOf(late);
    ASSERT_GE(received.size(), 5u);
    EXPECT_GT(late.streamMessages.front().first, 15u);
    EXPECT_TRUE(std::equal(received.begin(), received.end(), sent.end() - long(received.size())));
}

// A new subscriber starts at the newest number its first availability tells: one below it when
// that one is told too, the newest itself when it is told alone (nobody is known to hold the one
// below, and waiting for it would hold every message until the window passed it).
TEST(MulticastStream, ANewSubscriberStartsWhereItsFirstAvailabilityCanBeServed)
{
    struct Case {
        std::vector<std::pair<uint64_t, uint64_t>> told;
        uint64_t start;
    };
    const Case cases[] = {
        { { { 51, 51 } }, 51 },
        { { { 50, 51 } }, 50 },
        { { { 40, 48 }, { 51, 51 } }, 51 },
        { { { 2, 2 } }, 2 },
        { { { 1, 1 } }, 1 },
    };
    for (const Case& c : cases) {
        LoneGroup lone;
        RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
        RefPtr<RangeSet> told = makeRef<RangeSet>();
        for (const auto& [from, to] : c.told)
            told->add(from, to);
        stream->onAvailability(nullptr, *told);
        uint64_t newest = c.told.back().second;
        EXPECT_EQ(stream->nextToDeliver(), c.start) << newest;
        // The newest message goes out as soon as it is held and everything from the start is.
        for (uint64_t number = c.start; number <= newest; ++number)
            EXPECT_EQ(take(*stream, BeginsMessageFragment, number, 0, std::to_string(number)), 0) << number;
        ASSERT_EQ(lone.member().streamMessages.size(), size_t(newest - c.start + 1)) << newest;
        EXPECT_EQ(lone.member().streamMessages.front().first, c.start);
        EXPECT_EQ(text(lone.member().streamMessages.back()), std::to_string(newest));
        stream->close();
    }
}

// A publisher that lost its member and then paused past its window and relay margin holds its
// last fragment alone: a member joining then is told that number alone, and plays from it within
// a fetch period rather than after a window spent waiting for the number below it.
TEST(MulticastStream, AMemberJoiningAfterAPausePlaysWithinAFetchPeriod)
{
    GroupMesh mesh(2, 43);
    MulticastStreamPublisher* publisher = publishToAll(mesh, "pause");
    ASSERT_TRUE(publisher);
    std::vector<uint8_t> last = patterned(30, 99);
    ASSERT_TRUE(publish(publisher, last));
    mesh.link.runFor(1000);
    mesh[1].endpoint.instance().close(CloseKind::Normal);
    mesh.link.runFor(500);
    mesh.members.pop_back();
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 0; }, 20000));
    mesh.link.runFor(30000);

    mesh.members.push_back(std::make_unique<GroupMember>(mesh.link, 6010, 4399));
    GroupMember& late = *mesh.members.back();
    ASSERT_TRUE(late.join("group"));
    late.addPeer(mesh[0]);
    ASSERT_TRUE(mesh.link.runUntil([&] { return late.streamsKnown == 1; }, 20000));
    uint64_t known = mesh.link.now();
    std::vector<std::vector<uint8_t>> sent;
    for (uint32_t i = 0; i < 40 && late.streamMessages.empty(); ++i) {
        sent.push_back(patterned(40, i));
        ASSERT_TRUE(publish(publisher, sent.back()));
        mesh.link.runUntil([&] { return !late.streamMessages.empty(); }, 100);
    }
    ASSERT_FALSE(late.streamMessages.empty());
    const MulticastSettings settings;
    EXPECT_LT(mesh.link.now() - known, settings.fetchPeriod + 1000u);
    EXPECT_EQ(late.streamMessages.front().bytes, last);
    // Then everything published after it, in order.
    mesh.link.runFor(5000);
    std::vector<std::vector<uint8_t>> received = messagesOf(late);
    received.erase(received.begin());
    EXPECT_EQ(received, sent);
}

// A fetch that its partner does not answer times out and goes to the next partner holding the
// number, back and forth, until the number's window has passed: then the record gives up, and
// no time-out is left queued.
TEST(MulticastStream, UnansweredFetchesMoveOnUntilTheWindowHasPassed)
{
    GroupMesh mesh(3, 29);
    ASSERT_TRUE(publishToAll(mesh, "fetch"));
    mesh.link.runFor(1000);
    MulticastStreamSubscriber* stream = mesh[1].played[0].get();
    // Both partners of member 1 claim a number that nobody holds; asked for it, they send nothing.
    uint64_t number = stream->highestSeen() + 3;
    RefPtr<RangeSet> claimed = makeRef<RangeSet>();
    claimed->addValue(number);
    ByteBuffer message;
    ASSERT_TRUE(appendAvailability(*claimed, 0, &message));
    std::set<MulticastPartner*> partners;
    for (size_t m : { 0u, 2u }) {
        MulticastPartner* partner = stream->partner(mesh[1].neighborFor(mesh[m]), false);
        ASSERT_TRUE(partner) << m;
        partner->onControlMessage(message.data(), message.length());
        partners.insert(partner);
    }
    RefPtr<MulticastFragment> record = keepAlive(stream->fragment(number, false));
    ASSERT_TRUE(record);
    uint64_t created = mesh.link.now();
    ASSERT_TRUE(mesh.link.runUntil([&] { return record->isFetching(); }, 5000));
    EXPECT_GE(mesh.link.now() - created, stream->settings().fetchPeriod - 20);
    MulticastPartner* first = record->fetchPartner();
    EXPECT_TRUE(partners.count(first));
    ASSERT_TRUE(mesh.link.runUntil([&] { return record->fetchPartner() && record->fetchPartner() != first; }, 5000));
    EXPECT_EQ(record->fetchedFrom().size(), 2u);
    ASSERT_TRUE(mesh.link.runUntil([&] { return record->gaveUp(); }, 10000));
    EXPECT_GE(mesh.link.now() - created, stream->settings().windowDuration - 1000);
    EXPECT_FALSE(record->isFetching());
    EXPECT_FALSE(record->isHeld());
    EXPECT_EQ(stream->queuedFetchTimeouts(), 0u);
}

// A fetched fragment moves its partner to the front of the fetch order even when another
// partner pushed the same fragment first: the next number goes to that partner again, not to
// the other one as the order after the request would have it.
TEST(MulticastStream, AFetchedFragmentMovesItsPartnerToTheFrontEvenAsADuplicate)
{
    GroupMesh mesh(3, 29);
    ASSERT_TRUE(publishToAll(mesh, "fetch"));
    mesh.link.runFor(1000);
    MulticastStreamSubscriber* stream = mesh[1].played[0].get();
    std::vector<MulticastPartner*> partners;
    for (size_t m : { 0u, 2u }) {
        partners.push_back(stream->partner(mesh[1].neighborFor(mesh[m]), false));
        ASSERT_TRUE(partners.back()) << m;
    }
    // Both partners claim numbers that nobody holds, so that they answer no fetch themselves.
    auto claimedByBoth = [&](uint64_t number) {
        RefPtr<RangeSet> claimed = makeRef<RangeSet>();
        claimed->addValue(number);
        ByteBuffer message;
        EXPECT_TRUE(appendAvailability(*claimed, 0, &message));
        for (MulticastPartner* partner : partners)
            partner->onControlMessage(message.data(), message.length());
        RefPtr<MulticastFragment> record = keepAlive(stream->fragment(number, false));
        EXPECT_TRUE(record);
        EXPECT_TRUE(mesh.link.runUntil([&] { return record && record->isFetching(); }, 5000));
        return record;
    };
    uint64_t number = stream->highestSeen() + 3;
    RefPtr<MulticastFragment> record = claimedByBoth(number);
    ASSERT_TRUE(record && record->isFetching());
    MulticastPartner* asked = record->fetchPartner();
    MulticastPartner* other = asked == partners[0] ? partners[1] : partners[0];
    ByteBuffer fragment;
    const uint8_t data[] = { 7, 7, 7 };
    ASSERT_TRUE(appendMulticastFragment(0, number, 0, data, sizeof data, &fragment));
    // Pushed by the other partner first, then the answer of the one asked.
    other->onFragmentMessage(fragment.data(), fragment.length());
    EXPECT_TRUE(record->isHeld());
    EXPECT_EQ(record->fetchPartner(), asked);
    uint64_t requested = stream->counters().fragmentsRequestedFromPeers;
    asked->onFragmentMessage(fragment.data(), fragment.length());
    EXPECT_FALSE(record->isFetching());
    EXPECT_EQ(stream->counters().fragmentsRequestedFromPeers, requested);
    RefPtr<MulticastFragment> next = claimedByBoth(number + 1);
    ASSERT_TRUE(next && next->isFetching());
    EXPECT_EQ(next->fetchPartner(), asked);
}

// Fetches that end before their long time-outs leave no queue behind them: the queue keeps
// the fetches under way, and those still time out when due.
TEST(MulticastStream, EndedFetchesLeaveTheTimeOutQueueBounded)
{
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    RefPtr<MulticastPartner> partner = makeRef<MulticastPartner>(stream.get(), nullptr);
    std::vector<RefPtr<MulticastFragment>> waiting;
    size_t largest = 0;
    for (uint64_t number = 1; number <= 30000; ++number) {
        MulticastFragment* record = stream->fragment(number, true);
        ASSERT_TRUE(record) << number;
        bool keep = number % 1000 == 0;
        ASSERT_TRUE(record->startFetch(partner.get(), keep ? 5000 : 1200000)) << number;
        if (keep)
            waiting.push_back(keepAlive(record));
        else
            record->cancelFetch();
        largest = std::max(largest, stream->queuedFetchTimeouts());
    }
    EXPECT_LE(largest, 2 * MulticastStream::kFetchTimeoutSlack);
    lone.mesh.link.runFor(6000);
    for (const RefPtr<MulticastFragment>& record : waiting) {
        EXPECT_FALSE(record->isFetching()) << record->sequence();
        EXPECT_TRUE(record->gaveUp()) << record->sequence();
    }
    stream->close();
}

// The alarm of the fetches' time-outs wakes when a fetch under way is due, not at the times of
// fetches that ended before theirs: once it fired for the first fetch, the next time it is due
// is the last fetch's, past the ended ones queued between them, and that fetch still times out.
TEST(MulticastStream, TheFetchTimeOutAlarmWakesOnlyForFetchesUnderWay)
{
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    RefPtr<MulticastPartner> partner = makeRef<MulticastPartner>(stream.get(), nullptr);
    uint64_t start = lone.mesh.link.now();
    std::vector<RefPtr<MulticastFragment>> underWay;
    for (uint64_t number = 1; number <= 50; ++number) {
        MulticastFragment* record = stream->fragment(number, true);
        ASSERT_TRUE(record) << number;
        bool first = number == 1;
        bool last = number == 50;
        ASSERT_TRUE(record->startFetch(partner.get(), first ? 1000 : last ? 4000 : int32_t(1000 + number))) << number;
        if (first || last)
            underWay.push_back(keepAlive(record));
        else
            record->cancelFetch();
    }
    EXPECT_EQ(stream->fetchTimeoutDue(), start + 1000);
    ASSERT_TRUE(lone.mesh.link.runUntil([&] { return underWay[0]->gaveUp(); }, 2000));
    EXPECT_EQ(stream->fetchTimeoutDue(), start + 4000);
    EXPECT_EQ(stream->queuedFetchTimeouts(), 1u);
    EXPECT_TRUE(underWay[1]->isFetching());
    ASSERT_TRUE(lone.mesh.link.runUntil([&] { return underWay[1]->gaveUp(); }, 4000));
    EXPECT_EQ(stream->fetchTimeoutDue(), 0u);
    stream->close();
}

// Publishing cuts a message into pieces of at most 1024 bytes: 2500 bytes are 833, 833 and 834
// with 2, 1 and 0 to follow; 1024 bytes are one piece that begins its message.
TEST(MulticastStream, PublishingCutsMessagesIntoNumberedFragments)
{
    struct Case {
        uint32_t size;
        std::vector<uint32_t> pieces;
    };
    const Case cases[] = { { 2500, { 833, 833, 834 } }, { 1024, { 1024 } }, { 0, { 0 } } };
    for (const Case& c : cases) {
        LoneGroup lone;
        MulticastStreamPublisher* publisher = publishName(lone.member(), "x");
        ASSERT_TRUE(publisher);
        ASSERT_TRUE(publish(publisher, patterned(c.size, 1))) << c.size;
        ASSERT_EQ(publisher->fragmentCount(), c.pieces.size()) << c.size;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            MulticastFragment* fragment = publisher->fragment(i + 1, false);
            ASSERT_TRUE(fragment) << c.size;
            EXPECT_EQ(fragment->data().length(), c.pieces[i]) << c.size << " piece " << i;
            EXPECT_EQ(fragment->toFollow(), c.pieces.size() - 1 - i) << c.size;
            uint8_t flags = uint8_t((i == 0 ? BeginsMessageFragment : 0) | (i + 1 < c.pieces.size() ? MoreFragmentsFollow : 0));
            EXPECT_EQ(fragment->flags(), flags) << c.size << " piece " << i;
        }
        EXPECT_EQ(publisher->nextFragmentNumber(), c.pieces.size() + 1);
    }
}

// What a descriptor carries: the stream ID is required, a window below 40 ms reads as 40 and an
// idle timeout above 450 s as 450 s; the publisher's descriptor reads back the same.
TEST(MulticastStream, DescriptorsCarryTheStreamAndItsSettings)
{
    LoneGroup lone;
    MulticastStreamPublisher* publisher = publishName(lone.member(), "name");
    ASSERT_TRUE(publisher);
    publisher->setIdleTimeout(600000);
    publisher->setWindowDuration(10);
    EXPECT_EQ(publisher->settings().windowDuration, 40u);
    const ByteBuffer* descriptor = publisher->descriptor();
    ASSERT_TRUE(descriptor);
    RefPtr<MulticastStreamSubscriber> subscriber = makeRef<MulticastStreamSubscriber>(lone.group());
    ASSERT_TRUE(subscriber->parseDescriptor(descriptor->data(), descriptor->length()));
    EXPECT_TRUE(subscriber->streamId()->equals(publisher->streamId()));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(subscriber->metadata().data()), subscriber->metadata().length()), "name");
    EXPECT_EQ(subscriber->settings().windowDuration, 40u);
    EXPECT_EQ(subscriber->idleTimeout(), 450000u);
    EXPECT_EQ(subscriber->settings().pushNeighborLimit, MulticastStreamDescriptor::kPushNeighborLimit);
    // The descriptor is completed once: later settings do not change it.
    publisher->setWindowDuration(5000);
    EXPECT_EQ(publisher->descriptor()->length(), descriptor->length());

    RefPtr<ByteBuffer> noId = makeRef<ByteBuffer>();
    ASSERT_TRUE(appendDescriptorStart(reinterpret_cast<const uint8_t*>("n"), 1, noId.get()));
    RefPtr<MulticastStreamSubscriber> other = makeRef<MulticastStreamSubscriber>(lone.group());
    EXPECT_FALSE(other->parseDescriptor(noId->data(), noId->length()));
    const uint8_t notADescriptor[] = { 0x22, 0x02, 0x01, 0x05 };
    EXPECT_FALSE(other->parseDescriptor(notADescriptor, sizeof notADescriptor));
    // Neither names a stream the group would take.
    EXPECT_FALSE(lone.group()->streamForDescriptor(noId->data(), noId->length()));
    EXPECT_EQ(lone.group()->streamCount(), 1);
}

// In fragment order a complete message waits for every earlier one to be delivered or passed;
// delivered as completed it goes at once. A fragment held longer than the window forces the
// delivery past missing earlier numbers.
TEST(MulticastStream, ReceiveOrdersAndTheWindowDecideWhenMessagesGo)
{
    struct Case {
        MulticastStreamSubscriber::ReceiveOrder order;
        std::vector<std::string> beforeWindow;
    };
    const Case cases[] = {
        { MulticastStreamSubscriber::InOrder, { "one" } },
        { MulticastStreamSubscriber::AsCompleted, { "one", "three" } },
    };
    for (const Case& c : cases) {
        LoneGroup lone;
        RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(c.order);
        stream->setWindowDuration(1000);
        EXPECT_EQ(take(*stream, BeginsMessageFragment, 1, 0, "one"), 0);
        // Message two (fragments 2 and 3) lost its first piece; message three is whole.
        EXPECT_EQ(take(*stream, 0, 3, 0, "two-b"), 0);
        EXPECT_EQ(take(*stream, BeginsMessageFragment, 4, 0, "three"), 0);
        EXPECT_EQ(take(*stream, BeginsMessageFragment, 4, 0, "three"), 1);
        std::vector<std::string> heard;
        for (const GroupMember::StreamMessage& message : lone.member().streamMessages)
            heard.push_back(text(message));
        EXPECT_EQ(heard, c.beforeWindow) << int(c.order);
        lone.mesh.link.runFor(1500);
        heard.clear();
        for (const GroupMember::StreamMessage& message : lone.member().streamMessages)
            heard.push_back(text(message));
        EXPECT_EQ(heard, std::vector<std::string>({ "one", "three" })) << int(c.order);
        EXPECT_EQ(stream->nextToDeliver(), 5u);
        EXPECT_EQ(stream->duplicates(), 1u);
        // Numbers below the delivery point are refused.
        EXPECT_EQ(take(*stream, BeginsMessageFragment, 2, 1, "two-a"), -1);
    }
}

// The window and the relay margin go by the ages of the records whatever order their numbers
// were made in: a fragment held past the window forces delivery past the numbers below it that
// were heard of later, the relay margin lets go of what was delivered, a longer window set
// meanwhile holds records made before it, and a record held only after it passed the window is
// delivered at the window's next check.
TEST(MulticastStream, TheWindowAndRelayMarginGoByAgeInAnyOrderOfNumbers)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    stream->setWindowDuration(1000);
    stream->setRelayMarginDuration(500);
    auto heard = [&lone] {
        std::vector<std::string> texts;
        for (const GroupMember::StreamMessage& message : lone.member().streamMessages)
            texts.push_back(text(message));
        return texts;
    };
    auto tell = [&stream](uint64_t first, uint64_t last) {
        RefPtr<RangeSet> told = makeRef<RangeSet>();
        told->add(first, last);
        stream->onAvailability(nullptr, *told);
    };
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 1, 0, "one"), 0);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 6, 0, "six"), 0);
    lone.mesh.link.runFor(300);
    // Heard of after 6 was made: younger records below it.
    tell(2, 5);
    lone.mesh.link.runFor(400);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 4, 0, "four"), 0);
    lone.mesh.link.runFor(200);
    EXPECT_EQ(heard(), std::vector<std::string>({ "one" }));
    lone.mesh.link.runFor(200);
    EXPECT_EQ(heard(), std::vector<std::string>({ "one", "four", "six" }));
    EXPECT_EQ(stream->nextToDeliver(), 7u);
    EXPECT_TRUE(stream->fragment(6, false));
    lone.mesh.link.runFor(500);
    EXPECT_FALSE(stream->fragment(6, false));
    EXPECT_EQ(stream->fragmentCount(), 0u);
    EXPECT_EQ(stream->windowStart(), 7u);

    tell(7, 8);
    lone.mesh.link.runFor(100);
    stream->setWindowDuration(3000);
    lone.mesh.link.runFor(1200);
    EXPECT_EQ(stream->nextToDeliver(), 7u);
    lone.mesh.link.runFor(1900);
    // Both passed the window unheld; 8 comes now, and waits for the window's next check.
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 8, 0, "eight"), 0);
    lone.mesh.link.runFor(2700);
    EXPECT_EQ(heard().size(), 3u);
    lone.mesh.link.runFor(300);
    EXPECT_EQ(heard(), std::vector<std::string>({ "one", "four", "six", "eight" }));
    stream->close();
}

// Records heard of and let go of before any fragment came (no alarm runs then to pass them by
// age) leave the stream's list of records by age to be made again from the records kept: the
// window still forces delivery past a gap at its time afterwards.
TEST(MulticastStream, RecordsLetGoOfBeforeTheFirstFragmentLeaveTheWindowOnTime)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    stream->setWindowDuration(1000);
    uint64_t first = 1;
    for (int round = 0; round < 8; ++round) {
        RefPtr<RangeSet> told = makeRef<RangeSet>();
        told->add(first, first + 999);
        stream->onAvailability(nullptr, *told);
        stream->dropBelow(first + 999);
        first += 1000;
        lone.mesh.link.runFor(50);
    }
    EXPECT_EQ(stream->nextToDeliver(), first);
    RefPtr<RangeSet> gap = makeRef<RangeSet>();
    gap->add(first, first + 1);
    stream->onAvailability(nullptr, *gap);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, first + 1, 0, "after"), 0);
    lone.mesh.link.runFor(900);
    EXPECT_TRUE(lone.member().streamMessages.empty());
    lone.mesh.link.runFor(200);
    ASSERT_EQ(lone.member().streamMessages.size(), 1u);
    EXPECT_EQ(text(lone.member().streamMessages[0]), "after");
    EXPECT_EQ(stream->nextToDeliver(), first + 2);
    stream->close();
}

// A message of several pieces reads whole whatever order its pieces came in (those that came in
// order are passed where they lie), and stays readable while the listener closes the stream and
// lets go of its records.
TEST(MulticastStream, MessagesOfSeveralPiecesReadWholeInAnyArrivalOrder)
{
    struct Case {
        std::vector<int> order;
        bool close;
    };
    const Case cases[] = {
        { { 0, 1, 2 }, false },
        { { 0, 1, 2 }, true },
        { { 2, 1, 0 }, false },
        { { 1, 2, 0 }, true },
        { { 0, 2, 1 }, true },
    };
    const std::string pieces[] = { "first-", "second-", "third" };
    for (const Case& c : cases) {
        LoneGroup lone;
        RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
        // A first message fixes where the stream starts; the pieces follow it.
        EXPECT_EQ(take(*stream, BeginsMessageFragment, 1, 0, "start"), 0);
        lone.member().closeStreamsOnMessage = c.close;
        for (int piece : c.order) {
            uint8_t flags = piece ? 0 : BeginsMessageFragment;
            EXPECT_EQ(take(*stream, flags, uint64_t(2 + piece), uint64_t(2 - piece), pieces[piece]), 0) << piece;
        }
        ASSERT_EQ(lone.member().streamMessages.size(), 2u) << c.order[0] << c.order[1] << c.order[2];
        EXPECT_EQ(text(lone.member().streamMessages[1]), "first-second-third");
        EXPECT_EQ(lone.member().streamMessages[1].count, 3u);
        EXPECT_EQ(stream->isClosed(), c.close);
    }
}

// Records let go of serve again for new numbers, as new records: nothing of their old number
// (data, flags, holders, a fetch given up) stays with them.
TEST(MulticastStream, RecordsLetGoOfServeAgainAsNewOnes)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    std::set<MulticastFragment*> old;
    for (uint64_t number = 1; number <= 4; ++number) {
        EXPECT_EQ(take(*stream, BeginsMessageFragment, number, 0, "old"), 0);
        old.insert(stream->fragment(number, false));
    }
    stream->fragment(2, false)->setGaveUp();
    stream->dropBelow(4);
    RefPtr<RangeSet> told = makeRef<RangeSet>();
    told->add(5, 8);
    stream->onAvailability(nullptr, *told);
    size_t reused = 0;
    for (uint64_t number = 5; number <= 8; ++number) {
        MulticastFragment* record = stream->fragment(number, false);
        ASSERT_TRUE(record) << number;
        reused += old.count(record);
        EXPECT_EQ(record->sequence(), number);
        EXPECT_FALSE(record->isHeld()) << number;
        EXPECT_FALSE(record->gaveUp()) << number;
        EXPECT_EQ(record->flags(), 0) << number;
        EXPECT_EQ(record->data().length(), 0u) << number;
        EXPECT_TRUE(record->holders().empty()) << number;
    }
    EXPECT_EQ(reused, 4u);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 5, 0, "new"), 0);
    ASSERT_EQ(lone.member().streamMessages.size(), 5u);
    EXPECT_EQ(text(lone.member().streamMessages.back()), "new");
}

// A record set aside for reuse lets go of its data at once: spares that wait for good (more
// records were let go of than are made again) hold no slab, so the slabs of a stream whose
// window moves on serve again instead of a new one being made for every slab's worth of data.
TEST(MulticastStream, SpareRecordsHoldNoSlab)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    const std::string data(1000, 'x');
    uint64_t number = 1;
    auto takeWindow = [&](uint64_t count) {
        for (uint64_t i = 0; i < count; ++i, ++number)
            ASSERT_EQ(take(*stream, BeginsMessageFragment, number, 0, data), 0) << number;
        stream->dropBelow(number - 1);
    };
    // A long window let go of at once, then shorter ones that make fewer records again.
    takeWindow(300);
    takeWindow(100);
    size_t slabs = stream->fragmentStore().slabCount();
    for (int window = 0; window < 20; ++window)
        takeWindow(100);
    EXPECT_EQ(stream->fragmentStore().slabCount(), slabs);
    EXPECT_EQ(lone.member().streamMessages.size(), number - 1);
}

// A heartbeat with the marker set is never delivered; with the marker clear it is an empty
// message. The end of the stream is reported once; the silence after it closes the stream
// without a second report.
TEST(MulticastStream, HeartbeatsAndTheEndOfTheStream)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    stream->setIdleTimeout(5000);
    EXPECT_EQ(take(*stream, BeginsMessageFragment | NotDeliveredFragment, 1, 0, ""), 0);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 2, 0, ""), 0);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 3, 0, "last"), 0);
    ASSERT_EQ(lone.member().streamMessages.size(), 2u);
    EXPECT_TRUE(lone.member().streamMessages[0].bytes.empty());
    EXPECT_EQ(lone.member().streamMessages[0].first, 2u);
    EXPECT_EQ(take(*stream, BeginsMessageFragment | EndOfStreamFragment, 4, 0, ""), 0);
    EXPECT_TRUE(stream->endReached());
    EXPECT_EQ(lone.member().streamsGone, std::vector<int>({ MulticastStreamSubscriber::EndOfStream }));
    EXPECT_EQ(lone.member().streamMessages.size(), 2u);
    EXPECT_FALSE(stream->isClosed());
    lone.mesh.link.runFor(7000);
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(lone.member().streamsGone.size(), 1u);
}

// Times up to 2^32 - 1 ms come from scripts and from peers' descriptors; the clock tells earlier
// from later only within 2^31 ms, so longer ones are waited for at most about 12 days rather
// than coming due at once, over and over.
TEST(MulticastStream, TheLongestTimesNeitherHangNorForceDelivery)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    stream->applySettings({ 4, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX, false });
    stream->setIdleTimeout(UINT32_MAX);
    stream->restartIdleWatch();
    EXPECT_EQ(stream->settings().windowDuration, UINT32_MAX);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 1, 0, "a"), 0);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 3, 0, "c"), 0);
    lone.mesh.link.runFor(60000);
    // Number 2 is still awaited: the window has not passed.
    ASSERT_EQ(lone.member().streamMessages.size(), 1u);
    EXPECT_EQ(stream->nextToDeliver(), 2u);
    EXPECT_TRUE(lone.member().streamsGone.empty());
    RefPtr<MulticastStreamPublisher> publisher = keepAlive(publishName(lone.member(), "h"));
    publisher->setHeartbeat(UINT32_MAX, true);
    ASSERT_TRUE(publish(publisher.get(), patterned(5, 1)));
    lone.mesh.link.runFor(60000);
    EXPECT_EQ(publisher->nextFragmentNumber(), 2u);
}

// A subscriber that hears nothing for its idle timeout reports the silence and closes.
TEST(MulticastStream, ASilentStreamEnds)
{
    LoneGroup lone;
    RefPtr<MulticastStreamSubscriber> stream = lone.startedSubscriber(MulticastStreamSubscriber::InOrder);
    stream->setIdleTimeout(3000);
    stream->restartIdleWatch();
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 1, 0, "a"), 0);
    lone.mesh.link.runFor(2000);
    EXPECT_EQ(take(*stream, BeginsMessageFragment, 2, 0, "b"), 0);
    lone.mesh.link.runFor(2500);
    EXPECT_TRUE(lone.member().streamsGone.empty());
    lone.mesh.link.runFor(1500);
    EXPECT_EQ(lone.member().streamsGone, std::vector<int>({ MulticastStreamSubscriber::Silent }));
    EXPECT_TRUE(stream->isClosed());
}

// Availability below the delivery point makes no records; a stream that has seen number 40000
// with 33000 records keeps the newest 32768 and drops those up to 7232.
TEST(MulticastStream, AvailabilityMakesRecordsWithinTheWindow)
{
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    stream->dropBelow(99);
    EXPECT_EQ(stream->nextToDeliver(), 99u);
    RefPtr<RangeSet> old = makeRef<RangeSet>();
    old->add(10, 98);
    stream->onAvailability(nullptr, *old);
    EXPECT_EQ(stream->fragmentCount(), 0u);
    RefPtr<RangeSet> many = makeRef<RangeSet>();
    many->add(7001, 40000);
    stream->onAvailability(nullptr, *many);
    EXPECT_EQ(stream->highestSeen(), 40000u);
    EXPECT_EQ(stream->fragmentCount(), 32768u);
    EXPECT_FALSE(stream->fragment(7232, false));
    EXPECT_TRUE(stream->fragment(7233, false));
    EXPECT_EQ(stream->windowStart(), 7233u);
    stream->close();
}

// A partner's availability told again and again enters each number once: the records it names
// list the partner as a holder, numbers it adds later join them, and records dropped below the
// delivery point are not made again.
TEST(MulticastStream, RepeatedAvailabilityEntersEachNumberOnce)
{
    GroupMesh mesh(2, 41);
    ASSERT_TRUE(mesh.chained().settle(1, 20000));
    MulticastStreamPublisher* publisher = publishName(mesh[0], "r");
    ASSERT_TRUE(publish(publisher, patterned(10, 1)));
    ASSERT_TRUE(mesh.link.runUntil([&] { return !mesh[1].played.empty(); }, 10000));
    MulticastStreamSubscriber* stream = mesh[1].played[0].get();
    MulticastPartner* partner = stream->partner(mesh[1].neighborFor(mesh[0]), false);
    ASSERT_TRUE(partner);
    auto tell = [&](uint64_t first, uint64_t last) {
        RefPtr<RangeSet> held = makeRef<RangeSet>();
        held->add(first, last);
        RefPtr<ByteBuffer> message = makeRef<ByteBuffer>();
        ASSERT_TRUE(appendAvailability(*held, 0, message.get()));
        partner->onControlMessage(message->data(), message->length());
    };
    auto heldBy = [&](uint64_t number) {
        MulticastFragment* record = stream->fragment(number, false);
        return record && record->holders().count(partner);
    };
    // A subscriber that has not fixed its start yet fixes it at the highest number it hears of.
    tell(100, 100);
    ASSERT_LE(stream->nextToDeliver(), 100u);
    size_t before = stream->fragmentCount();
    tell(100, 120);
    EXPECT_EQ(stream->fragmentCount(), before + 20);
    EXPECT_EQ(stream->highestSeen(), 120u);
    tell(100, 120);
    EXPECT_EQ(stream->fragmentCount(), before + 20);
    for (uint64_t number = 100; number <= 120; ++number)
        EXPECT_TRUE(heldBy(number)) << number;
    stream->dropBelow(110);
    tell(100, 125);
    EXPECT_FALSE(stream->fragment(110, false));
    for (uint64_t number = 111; number <= 125; ++number)
        EXPECT_TRUE(heldBy(number)) << number;
    EXPECT_EQ(stream->highestSeen(), 125u);
}

// With the push neighbour limit 4 and six partners wanting every number, a new fragment goes
// to five of them; with the limit 0 to none. A partner that pushes what is held loses its
// residue class.
TEST(MulticastStream, PushesStopPastTheNeighborLimit)
{
    struct Case {
        uint32_t limit;
        uint64_t pushed;
    };
    const Case cases[] = { { 4, 5 }, { 0, 0 } };
    for (const Case& c : cases) {
        GroupMesh mesh(7, 29);
        for (size_t i = 1; i < 7; ++i)
            mesh[i].addPeer(mesh[0]);
        ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[0].group->neighborCount() == 6; }, 60000));
        MulticastStreamPublisher* publisher = publishName(mesh[0], "s");
        ASSERT_TRUE(publish(publisher, patterned(10, 1)));
        mesh.link.runFor(5000);
        // Every subscriber asks for every residue class.
        const uint8_t everyClass[] = { PushMaskMessage, 0xff };
        for (size_t i = 1; i < 7; ++i) {
            ASSERT_EQ(mesh[i].played.size(), 1u);
            MulticastPartner* partner = publisher->partner(mesh[0].neighborFor(mesh[i]), false);
            ASSERT_TRUE(partner) << i;
            partner->onControlMessage(everyClass, sizeof everyClass);
            EXPECT_TRUE(partner->wantsPush(2)) << i;
        }
        publisher->setPushNeighborLimit(c.limit);
        uint64_t before = publisher->counters().fragmentsPushedToPeers;
        ASSERT_TRUE(publish(publisher, patterned(10, 2)));
        EXPECT_EQ(publisher->counters().fragmentsPushedToPeers - before, c.pushed) << c.limit;
        mesh.link.runFor(5000);
        for (size_t i = 1; i < 7; ++i)
            EXPECT_EQ(mesh[i].streamMessages.size(), 2u) << "limit " << c.limit << " member " << i;
    }
}

// Asking a neighbour to push one residue class sets its bit once; a duplicate pushed by a
// partner that was not asked for it clears that partner's bit for the number's class.
TEST(MulticastStream, PushBitsAreSetOnceAndClearedByDuplicates)
{
    GroupMesh mesh(2, 31);
    ASSERT_TRUE(mesh.chained().settle(1, 20000));
    mesh[1].playStreams = true;
    MulticastStreamPublisher* publisher = publishName(mesh[0], "p");
    ASSERT_TRUE(publish(publisher, patterned(10, 1)));
    ASSERT_TRUE(mesh.link.runUntil([&] { return !mesh[1].played.empty(); }, 10000));
    MulticastStreamSubscriber* stream = mesh[1].played[0].get();
    MulticastPartner* partner = stream->partner(mesh[1].neighborFor(mesh[0]), false);
    ASSERT_TRUE(partner);
    uint8_t mask = partner->pushRequestMask().bytes()[0];
    bool had = mask & 0x02;
    EXPECT_EQ(partner->setPushBit(9), !had);
    EXPECT_FALSE(partner->setPushBit(1));
    EXPECT_TRUE(partner->pushRequestMask().test(1));
    mesh.link.runFor(3000);
    ASSERT_TRUE(stream->fragment(1, false) && stream->fragment(1, false)->isHeld());
    // The neighbour pushes number 9's class; number 9 arriving twice from it clears the class.
    RefPtr<ByteBuffer> fragment = makeRef<ByteBuffer>();
    appendMulticastFragment(BeginsMessageFragment, 9, 0, reinterpret_cast<const uint8_t*>("x"), 1, fragment.get());
    partner->onFragmentMessage(fragment->data(), fragment->length());
    partner->onFragmentMessage(fragment->data(), fragment->length());
    EXPECT_FALSE(partner->pushRequestMask().test(1));
    EXPECT_EQ(stream->duplicates(), 1u);
}

// Closing the publisher's group closes its partners, and the subscribers' streams lose them.
TEST(MulticastStream, LeavingTheGroupClosesItsStreams)
{
    GroupMesh mesh(2, 37);
    ASSERT_TRUE(mesh.chained().settle(1, 20000));
    MulticastStreamPublisher* publisher = publishName(mesh[0], "q");
    RefPtr<MulticastStream> keep = keepAlive(static_cast<MulticastStream*>(publisher));
    ASSERT_TRUE(publish(publisher, patterned(10, 1)));
    ASSERT_TRUE(mesh.link.runUntil([&] { return !mesh[1].streamMessages.empty(); }, 10000));
    EXPECT_EQ(publisher->partnerCount(), 1u);
    mesh[0].group->close();
    EXPECT_TRUE(publisher->isClosed());
    EXPECT_EQ(publisher->partnerCount(), 0u);
    EXPECT_EQ(mesh[0].group->streamCount(), 0);
    mesh.link.runFor(5000);
    EXPECT_EQ(mesh[1].played[0]->partnerCount(), 0u);
}

// A member that refuses a stream closes it; the stream ID stays taken, so the descriptor that
// keeps coming does not make the stream known again.
TEST(MulticastStream, ARefusedStreamIsNotLearnedAgain)
{
    GroupMesh mesh(2, 41);
    ASSERT_TRUE(mesh.chained().settle(1, 20000));
    mesh[1].playStreams = false;
    MulticastStreamPublisher* publisher = publishName(mesh[0], "r");
    ASSERT_TRUE(publish(publisher, patterned(10, 1)));
    mesh.link.runFor(10000);
    EXPECT_EQ(mesh[1].streamsKnown, 1);
    EXPECT_TRUE(mesh[1].streamMessages.empty());
    EXPECT_EQ(publisher->partnerCount(), 0u);
}

// Partner sets hold each partner once, by the slot it has among its stream's partners: in the
// word of the first 64 slots and past it; a partner that goes gives its slot to the next one made.
TEST(MulticastStream, PartnerSetsHoldEachPartnerOnceWithinAndPastTheirWord)
{
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    std::vector<RefPtr<MulticastPartner>> partners;
    for (uint32_t i = 0; i < MulticastPartnerSet::kMaskSlots + 5; ++i) {
        partners.push_back(makeRef<MulticastPartner>(stream.get(), nullptr));
        ASSERT_EQ(partners.back()->slot(), i);
    }
    auto partner = [&](size_t i) { return partners[i].get(); };
    MulticastPartnerSet set;
    std::set<MulticastPartner*> reference;
    auto matches = [&] {
        if (set.size() != reference.size() || set.empty() != reference.empty())
            return false;
        for (size_t i = 0; i < partners.size(); ++i) {
            if (set.count(partner(i)) != reference.count(partner(i)))
                return false;
        }
        return true;
    };
    for (size_t i = 0; i < partners.size(); ++i) {
        EXPECT_TRUE(set.insert(partner(i))) << i;
        EXPECT_FALSE(set.insert(partner(i))) << i;
        reference.insert(partner(i));
        ASSERT_TRUE(matches()) << i;
    }
    // Out of the word, out of the spilled part, one not in, then all of them.
    const size_t past = MulticastPartnerSet::kMaskSlots;
    for (size_t i : { size_t(0), past + 2, size_t(3), size_t(0), past, size_t(63) }) {
        set.erase(partner(i));
        reference.erase(partner(i));
        ASSERT_TRUE(matches()) << i;
    }
    EXPECT_TRUE(set.insert(partner(0)));
    reference.insert(partner(0));
    ASSERT_TRUE(matches());
    for (size_t i = 0; i < partners.size(); ++i) {
        set.erase(partner(i));
        reference.erase(partner(i));
        ASSERT_TRUE(matches()) << i;
    }
    EXPECT_TRUE(set.empty());
    // Slots given back serve again, the lowest first.
    partners[past + 1] = RefPtr<MulticastPartner>();
    partners[7] = RefPtr<MulticastPartner>();
    EXPECT_EQ(makeRef<MulticastPartner>(stream.get(), nullptr)->slot(), 7u);
    RefPtr<MulticastPartner> again = makeRef<MulticastPartner>(stream.get(), nullptr);
    EXPECT_EQ(again->slot(), 7u);
    EXPECT_EQ(makeRef<MulticastPartner>(stream.get(), nullptr)->slot(), past + 1);
    again = RefPtr<MulticastPartner>();
    partners.clear();
    stream->close();
}

// A partner that closes leaves every record's holders: another partner given its slot is
// not taken for it.
TEST(MulticastStream, AClosedPartnersSlotServesAnotherWithoutItsHoldings)
{
    GroupMesh mesh(3, 31);
    MulticastStreamPublisher* publisher = publishToAll(mesh, "slots");
    ASSERT_TRUE(publisher);
    ASSERT_TRUE(publish(publisher, patterned(3000, 2)));
    ASSERT_TRUE(mesh.link.runUntil([&] { return mesh[1].streamMessages.size() == 2; }, 20000));
    mesh.link.runFor(500);
    MulticastStreamSubscriber* stream = mesh[1].played[0].get();
    GroupNeighbor* neighbor = mesh[1].neighborFor(mesh[0]);
    MulticastPartner* closing = stream->partner(neighbor, false);
    ASSERT_TRUE(closing);
    uint32_t slot = closing->slot();
    std::vector<uint64_t> held;
    for (uint64_t number = stream->records().lowest(); number <= stream->records().highest(); ++number) {
        MulticastFragment* record = stream->fragment(number, false);
        if (record && record->holders().count(closing))
            held.push_back(number);
    }
    ASSERT_FALSE(held.empty());
    RefPtr<MulticastPartner> keep = keepAlive(closing);
    closing->close();
    keep = RefPtr<MulticastPartner>();
    RefPtr<MulticastPartner> next = makeRef<MulticastPartner>(stream, nullptr);
    ASSERT_EQ(next->slot(), slot);
    for (uint64_t number : held) {
        MulticastFragment* record = stream->fragment(number, false);
        ASSERT_TRUE(record) << number;
        EXPECT_FALSE(record->holders().count(next.get())) << number;
    }
}

// The store packs fragments' data into slabs: data kept there reads back as given, a slab every
// fragment let go of takes the next fragments (memory the stream has, not new memory), a slab
// still held by one fragment is never written over, and data it cannot take (none, or more than a
// slab) is left to the caller.
TEST(MulticastStream, FragmentDataIsPackedIntoSlabsThatAreUsedAgainOnceEmpty)
{
    MulticastFragmentStore store;
    const uint32_t fragmentSize = 1024;
    const uint32_t perSlab = MulticastFragmentSlab::kSize / fragmentSize;
    std::vector<RefPtr<MulticastFragmentSlab>> holders(perSlab * 2);
    std::vector<const uint8_t*> kept;
    for (uint32_t i = 0; i < perSlab * 2; ++i) {
        std::vector<uint8_t> bytes = testing::patterned(fragmentSize, uint8_t(i));
        kept.push_back(store.keep(bytes.data(), fragmentSize, &holders[i]));
        ASSERT_TRUE(kept.back()) << i;
    }
    EXPECT_EQ(store.slabCount(), 2u);
    EXPECT_EQ(holders[0].get(), holders[perSlab - 1].get());
    EXPECT_NE(holders[0].get(), holders[perSlab].get());
    // One fragment of the first slab still held: a third slab is made.
    for (uint32_t i = 0; i + 1 < perSlab; ++i)
        holders[i] = RefPtr<MulticastFragmentSlab>();
    RefPtr<MulticastFragmentSlab> third;
    std::vector<uint8_t> next = testing::patterned(fragmentSize, 200);
    ASSERT_TRUE(store.keep(next.data(), fragmentSize, &third));
    EXPECT_EQ(store.slabCount(), 3u);
    EXPECT_EQ(std::vector<uint8_t>(kept[perSlab - 1], kept[perSlab - 1] + fragmentSize), testing::patterned(fragmentSize, uint8_t(perSlab - 1)));
    // Let go of, the first slab is the one the fourth slab's worth of data goes to.
    MulticastFragmentSlab* first = holders[perSlab - 1].get();
    holders[perSlab - 1] = RefPtr<MulticastFragmentSlab>();
    RefPtr<MulticastFragmentSlab> reused;
    for (uint32_t i = 0; i < perSlab; ++i)
        ASSERT_TRUE(store.keep(next.data(), fragmentSize, &reused));
    EXPECT_EQ(reused.get(), first);
    EXPECT_EQ(store.slabCount(), 3u);
    for (uint32_t i = perSlab; i < perSlab * 2; ++i)
        EXPECT_EQ(std::vector<uint8_t>(kept[i], kept[i] + fragmentSize), testing::patterned(fragmentSize, uint8_t(i))) << i;
    // Nothing, and more than a slab, are the caller's to keep.
    RefPtr<MulticastFragmentSlab> none;
    std::vector<uint8_t> large(MulticastFragmentSlab::kSize + 1);
    EXPECT_FALSE(store.keep(next.data(), 0, &none));
    EXPECT_FALSE(store.keep(large.data(), uint32_t(large.size()), &none));
    EXPECT_FALSE(none);
}

// A slab that one late fragment still holds does not keep the store from the free slabs made
// after it: four slabs filled, the oldest held by one fragment and the next two let go of, the
// next two slabs' worth of data goes to those two, oldest first, and no slab is made; the held
// fragment's data stays as it was.
TEST(MulticastStream, FreeSlabsBehindAHeldOneAreUsedBeforeANewOne)
{
    MulticastFragmentStore store;
    const uint32_t fragmentSize = 1024;
    const uint32_t perSlab = MulticastFragmentSlab::kSize / fragmentSize;
    std::vector<RefPtr<MulticastFragmentSlab>> holders(perSlab * 4);
    std::vector<uint8_t> bytes = testing::patterned(fragmentSize, 3);
    const uint8_t* late = nullptr;
    for (uint32_t i = 0; i < perSlab * 4; ++i) {
        const uint8_t* kept = store.keep(bytes.data(), fragmentSize, &holders[i]);
        ASSERT_TRUE(kept) << i;
        if (!i)
            late = kept;
    }
    ASSERT_EQ(store.slabCount(), 4u);
    MulticastFragmentSlab* second = holders[perSlab].get();
    MulticastFragmentSlab* third = holders[perSlab * 2].get();
    for (uint32_t i = 1; i < perSlab * 3; ++i)
        holders[i] = RefPtr<MulticastFragmentSlab>();
    std::vector<uint8_t> next = testing::patterned(fragmentSize, 9);
    for (MulticastFragmentSlab* expected : { second, third }) {
        RefPtr<MulticastFragmentSlab> taken;
        for (uint32_t i = 0; i < perSlab; ++i)
            ASSERT_TRUE(store.keep(next.data(), fragmentSize, &taken)) << i;
        EXPECT_EQ(taken.get(), expected);
    }
    EXPECT_EQ(store.slabCount(), 4u);
    EXPECT_EQ(std::vector<uint8_t>(late, late + fragmentSize), bytes);
}

// The record table answers as an ordered map of the numbers would, while its ring grows past
// its first size, wraps around its end and empties from below; near the top of the number line
// too, where a number plus one would wrap.
TEST(MulticastStream, RecordTablesAnswerAsAnOrderedMap)
{
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    std::mt19937_64 random(7);
    for (uint64_t base : { uint64_t(0), uint64_t(4090), UINT64_MAX - 20000 }) {
        MulticastFragmentTable table;
        std::map<uint64_t, MulticastFragment*> reference;
        auto check = [&](uint64_t low, uint64_t high) {
            ASSERT_EQ(table.size(), reference.size());
            ASSERT_EQ(table.empty(), reference.empty());
            if (!reference.empty()) {
                ASSERT_EQ(table.lowest(), reference.begin()->first);
                ASSERT_EQ(table.highest(), reference.rbegin()->first);
            }
            for (uint64_t number = low;; ++number) {
                auto found = reference.find(number);
                ASSERT_EQ(table.find(number), found == reference.end() ? nullptr : found->second) << number;
                auto above = reference.lower_bound(number);
                ASSERT_EQ(table.atOrAbove(number), above == reference.end() ? nullptr : above->second) << number;
                auto below = reference.lower_bound(number);
                ASSERT_EQ(table.before(number), below == reference.begin() ? nullptr : std::prev(below)->second) << number;
                if (number == high)
                    break;
            }
            std::vector<MulticastFragment*> walked;
            for (MulticastFragment* record = table.atOrAbove(0); record; record = table.after(record->sequence()))
                walked.push_back(record);
            std::vector<MulticastFragment*> expected;
            for (const auto& [number, record] : reference)
                expected.push_back(record);
            ASSERT_EQ(walked, expected);
        };
        uint64_t floor = base;
        for (int round = 0; round < 6; ++round) {
            // A band wider each round: the ring grows from its first size to several times it.
            uint64_t width = 3000u * uint64_t(round + 1);
            for (int i = 0; i < 400; ++i) {
                uint64_t number = floor + random() % width;
                if (reference.count(number) || !table.fits(number))
                    continue;
                RefPtr<MulticastFragment> record = makeRef<MulticastFragment>(stream.get(), number, 0);
                reference[number] = record.get();
                table.insert(record);
            }
            ASSERT_NO_FATAL_FAILURE(check(floor, floor + width));
            uint64_t cut = floor + random() % (width / 2);
            std::vector<uint64_t> removed;
            table.removeThrough(cut, [&](RefPtr<MulticastFragment>& record) { removed.push_back(record->sequence()); });
            std::vector<uint64_t> expected;
            while (!reference.empty() && reference.begin()->first <= cut) {
                expected.push_back(reference.begin()->first);
                reference.erase(reference.begin());
            }
            ASSERT_EQ(removed, expected);
            ASSERT_NO_FATAL_FAILURE(check(floor, floor + width));
            floor = cut + 1;
        }
        table.removeThrough(UINT64_MAX, [](RefPtr<MulticastFragment>&) { });
        EXPECT_TRUE(table.empty());
        EXPECT_FALSE(table.atOrAbove(0));
    }
    stream->close();
}

// Numbers that fill holes among the ranges wait to be merged in: many of them (past the limit
// of those that may wait) between two reads, among numbers that keep coming at the top, touching
// and overlapping each other and the top, still read as the ranges of the same numbers, and a cut
// below them takes waiting ones too.
TEST(MulticastStream, NumberRangesMergeTheNumbersThatWaited)
{
    struct Case {
        const char* name;
        size_t holes;
        uint64_t cut;
    };
    const Case cases[] = {
        { "a few holes filled", 10, 0 },
        { "more holes than may wait", 3 * MulticastNumberRanges::kWaitingLimit + 7, 0 },
        { "filled, then cut among them", MulticastNumberRanges::kWaitingLimit + 1, 1001 },
        { "filled, then cut among those waiting", MulticastNumberRanges::kWaitingLimit - 2, 301 },
        // Hole 11 is filled by the run 9 to 12 here.
        { "filled, then cut through a run waiting", MulticastNumberRanges::kWaitingLimit - 2, 10 },
        { "filled, then cut above them all", 2 * MulticastNumberRanges::kWaitingLimit, UINT64_MAX - 1 },
        // Cuts below the waiting numbers leave them waiting, and one below every number takes
        // nothing.
        { "filled, then cut below those waiting", MulticastNumberRanges::kWaitingLimit - 2, 2 },
        { "filled, then cut below them all", MulticastNumberRanges::kWaitingLimit - 2, 1 },
    };
    for (const Case& c : cases) {
        MulticastNumberRanges held;
        RefPtr<RangeSet> reference = makeRef<RangeSet>();
        // Every other number, leaving a hole after each.
        uint64_t top = 0;
        for (size_t i = 0; i < c.holes + 1; ++i) {
            top += 2;
            held.add(top);
            reference->addValue(top);
        }
        // The holes filled in no order of their numbers (37 has no factor in common with any
        // count of holes here), a new number at the top after each; every third hole filled by
        // a run reaching over its neighbours.
        for (size_t i = 0; i < c.holes; ++i) {
            uint64_t hole = 3 + 2 * ((i * 37) % c.holes);
            if (i % 3 == 2) {
                held.add(hole - 2, hole + 1);
                reference->add(hole - 2, hole + 1);
            } else {
                held.add(hole);
                reference->addValue(hole);
            }
            top += 2;
            held.add(top);
            reference->addValue(top);
        }
        // A run from among the holes' numbers to above the top, then one just above it.
        held.add(top - 1, top + 1);
        reference->add(top - 1, top + 1);
        held.add(top + 2);
        reference->addValue(top + 2);
        if (c.cut) {
            held.removeThrough(c.cut);
            reference->remove(0, c.cut);
        }
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        reference->copyRangesTo(&expected);
        EXPECT_EQ(held.ranges(), expected) << c.name;
        EXPECT_EQ(held.empty(), expected.empty()) << c.name;
    }
}

// A stream's number ranges are those a range set of the same numbers has, whatever order the
// numbers come in (mostly at the top, some late among the ranges, some twice, some as runs
// across several ranges, some as several ranges merged in at once), and as the window below
// them is let go of.
TEST(MulticastStream, NumberRangesKeepTheRangesOfARangeSet)
{
    std::mt19937_64 random(11);
    for (uint64_t base : { uint64_t(0), uint64_t(1) << 40, UINT64_MAX - 5000 }) {
        MulticastNumberRanges held;
        RefPtr<RangeSet> reference = makeRef<RangeSet>();
        uint64_t top = base;
        for (int step = 0; step < 4000; ++step) {
            uint64_t number = 0;
            if (random() % 3 || top - base < 50) {
                top += 1 + (random() % 4 == 0 ? random() % 3 : 0);
                number = top;
            } else {
                number = top - random() % std::min<uint64_t>(top - base, 400);
            }
            if (step % 11 == 5) {
                // Ranges told at once, among the held ones, touching them or above them all.
                std::vector<std::pair<uint64_t, uint64_t>> told;
                uint64_t from = number - std::min<uint64_t>(number - base, 300 + random() % 200);
                uint64_t ceiling = std::min<uint64_t>(top + 8, UINT64_MAX - 20);
                size_t count = 1 + random() % 6;
                while (told.size() < count && from <= ceiling) {
                    uint64_t last = std::min<uint64_t>(from + random() % 30, ceiling);
                    told.emplace_back(from, last);
                    reference->add(from, last);
                    from = last + 2 + random() % 40;
                }
                held.addAll(told);
            } else if (step % 7 == 3) {
                // A run reaching down over several ranges, or one inside what is held.
                uint64_t first = number - std::min<uint64_t>(number - base, random() % 60);
                held.add(first, number);
                reference->add(first, number);
            } else {
                held.add(number);
                reference->addValue(number);
            }
            if (step % 500 == 499) {
                uint64_t cut = top - 300 - random() % 200;
                held.removeThrough(cut);
                reference->remove(0, cut);
            }
            if (step % 97 == 0 || step == 3999) {
                std::vector<std::pair<uint64_t, uint64_t>> expected;
                reference->copyRangesTo(&expected);
                ASSERT_EQ(held.ranges(), expected) << base << " step " << step;
            }
        }
        // Runs to the very top, a run below everything, then everything let go of.
        held.add(UINT64_MAX - 3, UINT64_MAX);
        reference->add(UINT64_MAX - 3, UINT64_MAX);
        held.add(UINT64_MAX - 10, UINT64_MAX - 1);
        reference->add(UINT64_MAX - 10, UINT64_MAX - 1);
        held.add(0, 2);
        reference->add(0, 2);
        held.add(5, 4);
        std::vector<std::pair<uint64_t, uint64_t>> expected;
        reference->copyRangesTo(&expected);
        EXPECT_EQ(held.ranges(), expected) << base;
        held.removeThrough(UINT64_MAX);
        EXPECT_TRUE(held.empty());
    }
}

// A stream's records span at most four record windows: a number that far below the newest
// record gets none, and one that far above the oldest lets the records below its span go.
TEST(MulticastStream, RecordsSpanAtMostFourRecordWindows)
{
    const uint64_t span = MulticastFragmentTable::kLargestSpan;
    EXPECT_EQ(span, 4 * MulticastStream::kRecordWindow);
    LoneGroup lone;
    RefPtr<MulticastStream> stream = makeRef<MulticastStream>(lone.group());
    ASSERT_TRUE(stream->fragment(200000, true));
    EXPECT_FALSE(stream->fragment(200000 - span, true));
    ASSERT_TRUE(stream->fragment(200001 - span, true));
    EXPECT_EQ(stream->fragmentCount(), 2u);
    ASSERT_TRUE(stream->fragment(199999 + span, true));
    EXPECT_FALSE(stream->fragment(200001 - span, false));
    EXPECT_TRUE(stream->fragment(200000, false));
    EXPECT_EQ(stream->fragmentCount(), 2u);
    EXPECT_EQ(stream->windowStart(), 200000u);
    EXPECT_EQ(stream->nextToDeliver(), 200000u);
    stream->close();
}

} // namespace
} // namespace peer
