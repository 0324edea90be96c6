#pragma once

#include "net/peer/engine/Flow.h"
#include "net/peer/engine/RtmfpInstance.h"

#include <cstdint>

namespace peer {

class FlowMetadata;
class RangeSet;
class RecvFragment;
class SendFlow;
class SizedList;

// How a receiving flow delivers complete messages.
enum class ReceiveOrder : int32_t {
    InSequence = 0,
    AsArrived = 1,
    Held = 2,
};

// The receiving end of a flow: which sequence numbers arrived, reassembly of fragments into
// messages delivered in sequence or as they arrive, range acknowledgements that advertise the
// free buffer, the final fragment, and exception reports to a sender it closed or refused.
class RecvFlow : public Flow {
public:
    RecvFlow(Session* session, uint64_t flowId, SendFlow* associated, FlowMetadata* metadata, bool ownsMetadata);
    ~RecvFlow() override;

    uint64_t flowId() const { return m_flowId; }
    const FlowMetadata* metadata() const { return m_metadata; }
    SendFlow* associatedSendFlow() const;
    uint64_t cumulative() const { return m_cumulative; }
    uint32_t bufferedBytes() const;
    uint32_t lastAdvertisedBlocks() const { return m_blocksAdvertised; }
    bool isComplete() const { return m_flags & Complete; }

    void offer();
    bool accept(uint32_t capacity, void* context, ReceiveOrder order);
    bool setReceiveOrder(ReceiveOrder order);
    ReceiveOrder receiveOrder() const { return m_order; }

    bool isOpen() const override { return m_flags & OpenFlag; }
    void close() override;
    void onAddressChanged() override;

    // Called by the session.
    bool onFragment(const uint8_t* payload, uint32_t length, uint8_t flags, uint64_t sequence, uint64_t forward, uint64_t now);
    bool writeAck();
    // Whether the flow is in its session's set of flows owing an acknowledgement: the session
    // asks this before searching the set, at every packet of the flow.
    bool owesAck() const { return m_owesAck; }
    void setOwesAck(bool owes) { m_owesAck = owes; }
    void onSessionClosing();
    void runDeliver();

private:
    enum Flags : uint8_t {
        OpenFlag = 1 << 0,
        ClosedFlag = 1 << 1,
        FinalReceived = 1 << 2,
        Complete = 1 << 3,
        NewFlag = 1 << 4,
        SenderActiveAfterClose = 1 << 5,
        OwnsMetadata = 1 << 6,
    };

    int32_t store(const uint8_t* payload, uint32_t length, uint8_t flags, uint64_t sequence);
    void deliver(int32_t hint);
    // A whole message that can go at once, passed from the packet after what goes before it.
    void deliverWhole(const uint8_t* payload, uint32_t length, uint64_t sequence);
    bool tryRun(int32_t first, bool atHead);
    void discardRun(int32_t first, int32_t last);
    void onExceptionAlarm(TaskAlarm* alarm);
    RecvFragment* fragmentAt(int32_t handle) const;

    FlowMetadata* m_metadata;
    uint64_t m_flowId;
    uint64_t m_cumulative { 0 };
    uint64_t m_finalSequence { 0 };
    RangeSet* m_received;
    SizedList* m_buffer;
    uint32_t m_capacity { 0 };
    uint32_t m_blocksAdvertised { 0 };
    uint64_t m_exceptionCode { 0 };
    ReceiveOrder m_order { ReceiveOrder::InSequence };
    bool m_owesAck { false };
    SendFlow* m_associated;
    TaskAlarm* m_exceptionAlarm { nullptr };
    TaskAlarm* m_lingerAlarm { nullptr };
    uint8_t m_flags;
};

} // namespace peer
