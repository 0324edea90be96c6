#pragma once

#include "net/peer/engine/Flow.h"
#include "net/peer/support/ByteBuffer.h"
#include "net/peer/support/RefCounted.h"

#include <cstdint>

namespace peer {

class RecvFlow;
class SendFlow;
class StreamFlowRecord;

// A group member named by text: its group address as 64 lower-case hex digits and its peer ID
// in hex, each followed by a NUL. Both start empty; the group core fills them.
class MemberKey : public RefCounted {
public:
    MemberKey();

    ByteBuffer& groupAddressText() { return *m_groupAddressText; }
    ByteBuffer& peerIdText() { return *m_peerIdText; }

private:
    RefPtr<ByteBuffer> m_groupAddressText;
    RefPtr<ByteBuffer> m_peerIdText;
};

// What one played multicast stream received by IP multicast: a rate over a 5 s window, and the
// fragments and bytes counted.
class GroupFlowMeter : public FlowRateMeter {
public:
    explicit GroupFlowMeter(uint32_t now)
        : FlowRateMeter(now)
    {
    }
    void count(uint64_t bytes, uint32_t now)
    {
        ++fragments;
        this->bytes += bytes;
        add(bytes, now);
    }

    uint64_t fragments { 0 };
    uint64_t bytes { 0 };
};

// How a stream relay record reaches the group core that owns it: the flow back to the server,
// opened on demand, and the relay's end when the record goes.
class StreamRelayHost {
public:
    virtual ~StreamRelayHost() = default;
    // Opens the record's return flow when it has none; false when it cannot be opened.
    virtual bool openReturnFlow(StreamFlowRecord* record) = 0;
    virtual void closeRelay(StreamFlowRecord* record) = 0;
};

// One played multicast stream that the server feeds over a relay flow, with the flow back to the
// server and the counts of what came.
class StreamFlowRecord : public RefCounted {
public:
    // The fragment notice: "-" and the fragment number.
    static constexpr uint8_t kFragmentNotice = 0x2d;

    StreamFlowRecord(StreamRelayHost* host, RefCounted* stream, RecvFlow* relayFlow);
    ~StreamFlowRecord() override;

    RefCounted* stream() const { return m_stream.get(); }
    RecvFlow* relayFlow() const { return m_relayFlow.get(); }
    SendFlow* returnFlow() const { return m_returnFlow.get(); }
    void setReturnFlow(SendFlow* flow);

    // Tells the server that a fragment it relayed was already held: the notice goes on the
    // return flow, opened first when needed, fully reliable.
    bool sendFragmentNotice(uint64_t fragmentNumber);

    uint64_t highestFragment { 0 };
    uint64_t fragmentsReceived { 0 };
    uint64_t bytesReceived { 0 };
    uint64_t dataMessagesReceived { 0 };
    uint64_t dataBytesReceived { 0 };

private:
    StreamRelayHost* m_host;
    RefPtr<RefCounted> m_stream;
    RefPtr<RecvFlow> m_relayFlow;
    RefPtr<SendFlow> m_returnFlow;
};

} // namespace peer
