#pragma once

// The two ends of a multicast stream. The publisher owns the descriptor, cuts each published
// message into fragments of at most 1024 bytes and keeps the stream alive with heartbeats; the
// subscriber learns a stream from its descriptor, takes fragments from partners (or, without a
// partner, from a server relay or IP multicast), reassembles the messages and hands them to the
// group's listener, and notices the stream's end or its silence.

#include "net/peer/groups/MulticastStream.h"

#include <cstdint>
#include <vector>

namespace peer {

class MulticastStreamSubscriber final : public MulticastStream {
public:
    // Deliver complete messages in fragment order, or each as soon as it is complete.
    enum ReceiveOrder : uint32_t {
        InOrder = 0,
        AsCompleted = 1,
    };
    // Why a stream ended: its end-of-stream fragment, or silence past the idle timeout.
    enum EndReason : int {
        EndOfStream = 0,
        Silent = 1,
    };
    static constexpr int32_t kIdleCheckPeriod = 1000;

    explicit MulticastStreamSubscriber(Group* group);
    ~MulticastStreamSubscriber() override;

    // True when the descriptor carried a stream ID; false for one that does not read.
    bool parseDescriptor(const uint8_t* bytes, uint32_t length);
    bool start(void* userContext, ReceiveOrder order);
    bool isWaitingToStart() const { return m_waiting; }
    // The stream's name (its metadata option as raw bytes), valid when hasMetadata.
    bool hasMetadata() const { return m_hasMetadata; }
    const ByteBuffer& metadata() const { return *m_metadata; }
    bool endReached() const { return m_endReached; }
    uint64_t fragmentsDelivered() const { return m_fragmentsDelivered; }
    // A fragment without a partner (server relay, IP multicast): -1 when not attached or the
    // fragment does not read, else the stream's answer.
    int takeFragment(const uint8_t* bytes, uint32_t length, uint64_t* sequence);
    void noteAvailable(uint64_t sequence);
    // (Re)starts the watch for silence.
    void restartIdleWatch();

    void setIdleTimeout(uint32_t ms) override;
    void stopAlarms() override;
    void close() override;
    MulticastStreamSubscriber* asSubscriber() override { return this; }
    void takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& ranges) override;
    void deliver(MulticastFragment* fragment) override;

private:
    void fixStartPoint(uint64_t lowest);
    // The message holding the fragment: its fragment count when complete (delivering it unless
    // only counting), 0 while incomplete.
    uint64_t assemble(uint64_t sequence, bool onlyCount);
    // Hands the listener the message of the pieces first to last.
    void passMessage(uint64_t first, uint64_t last, uint64_t total);
    void end(EndReason reason);
    void onIdleAlarm(TaskAlarm* alarm, uint64_t now);
    // Closes the partners and leaves the group 15 minutes later.
    void closeSoon();

    RefPtr<ByteBuffer> m_metadata;
    // The memory of the last message joined from pieces, used again for the next.
    std::vector<uint8_t> m_joined;
    bool m_hasMetadata { false };
    ReceiveOrder m_order { InOrder };
    uint64_t m_deliveredLowest { 0 };
    uint64_t m_deliveredHighest { 0 };
    bool m_deliveredSpanValid { false };
    uint64_t m_fragmentsDelivered { 0 };
    bool m_waiting { true };
    bool m_startFixed { false };
    bool m_endReached { false };
    TaskAlarm* m_idleAlarm { nullptr };
};

class MulticastStreamPublisher final : public MulticastStream {
public:
    static constexpr uint32_t kLargestPiece = 1024;
    static constexpr int32_t kHeartbeatCheckPeriod = 1000;

    explicit MulticastStreamPublisher(Group* group);
    ~MulticastStreamPublisher() override;

    bool setStreamId(const ByteBuffer& id);
    bool addMetadata(const uint8_t* bytes, uint32_t length);
    bool publish(const uint8_t* bytes, uint32_t length);
    void setHeartbeat(uint32_t period, bool marker);
    // Publishes the end-of-stream fragment; the stream serves what it has for 15 more minutes.
    void end();
    uint64_t nextFragmentNumber() const { return m_nextFragment; }
    void stopAlarms() override;

    MulticastStreamPublisher* asPublisher() override { return this; }
    void takeAvailability(MulticastPartner* partner, const MulticastNumberRanges::Ranges& ranges) override;
    void deliver(MulticastFragment* fragment) override;

private:
    bool publishFragment(uint8_t flags, uint64_t toFollow, const uint8_t* bytes, uint32_t length);
    void onHeartbeatAlarm(TaskAlarm* alarm, uint64_t now);

    uint64_t m_nextFragment { 1 };
    uint32_t m_heartbeatPeriod { 0 };
    bool m_heartbeatMarker { true };
    bool m_published { false };
    TaskAlarm* m_heartbeatAlarm { nullptr };
    uint64_t m_lastPublication;
};

} // namespace peer
