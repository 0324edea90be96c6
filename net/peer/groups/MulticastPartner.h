#pragma once

// One multicast stream towards one neighbour: a control flow and a fragment flow each way, what
// the neighbour holds, which residue classes of numbers it asked this node to push and which this
// node asked it to push. The control flow opens with the stream's descriptor; after it come
// availability (0x22), push masks (0x23), window starts (0x2a) and fetch requests (0x2b). The
// fragment flows carry fragments in the one fragment form (MulticastStreamWire.h).

#include "net/peer/support/RefCounted.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace peer {

class BitArray;
class GroupNeighbor;
class MulticastFragment;
class MulticastNumberRanges;
class MulticastStream;
class RangeSet;
class RecvFlow;
class SendFlow;

class MulticastPartner : public RefCounted {
public:
    static constexpr uint32_t kControlCapacity = 65536;
    static constexpr uint32_t kFragmentCapacity = 65536;
    static constexpr uint32_t kFragmentReceiveCapacity = 16776192;
    static constexpr uint32_t kPriority = 1;
    static constexpr int32_t kFragmentStartLimit = 1000;
    static constexpr uint32_t kNoRtt = 131072;

    MulticastPartner(MulticastStream* stream, GroupNeighbor* neighbor);
    ~MulticastPartner() override;

    MulticastStream* stream() const { return m_stream.get(); }
    // Its number among the stream's partners, taken when it is made and given back when it goes.
    uint32_t slot() const { return m_slot; }
    GroupNeighbor* neighbor() const { return m_neighbor.get(); }
    bool isClosed() const { return m_closed; }
    SendFlow* controlSendFlow() const { return m_controlSend.get(); }
    RecvFlow* controlRecvFlow() const { return m_controlRecv.get(); }

    // Opens the control flow towards the neighbour with the descriptor as its first message.
    bool openControl();
    // The neighbour's control flow for this stream; a second one is closed.
    void bindControl(RecvFlow* flow);
    void takeFragmentFlow(RecvFlow* flow);
    void close();

    void onControlMessage(const uint8_t* bytes, uint32_t length);
    void onFragmentMessage(const uint8_t* bytes, uint32_t length);

    // Sends what this node holds above the neighbour's window start when the version is newer
    // than the one sent last.
    bool sendAvailability(const std::vector<std::pair<uint64_t, uint64_t>>& held, uint64_t version);
    bool sendFragment(MulticastFragment* fragment);
    bool requestFragment(MulticastFragment* fragment, int32_t startLimit);
    bool wantsPush(uint64_t sequence) const;
    // Asks the neighbour to push one more residue class (value mod 8); false when it was asked
    // already or there is no control flow.
    bool setPushBit(uint64_t value);
    void clearPushBit(uint64_t sequence);
    void clearTheirPushMask();
    uint32_t fetchRtt() const;

    // The numbers their last availability named, as disjoint ascending ranges (first, last).
    const std::vector<std::pair<uint64_t, uint64_t>>& theirAvailability() const { return m_theirRanges; }
    // Whether the neighbour's availability holds the number.
    bool holds(uint64_t sequence) const;
    uint64_t theirWindowStart() const { return m_theirWindowStart; }
    const BitArray* theirPushMask() const { return m_theirPushMask.get(); }
    const BitArray& pushRequestMask() const { return *m_pushRequestMask; }
    // The numbers of its availability whose records (still kept) already list the partner as a
    // holder: the stream enters only the others when the partner tells its availability again.
    MulticastNumberRanges& recordedAvailability() { return *m_recordedAvailability; }

    double fragmentSendRate() const;
    double controlSendRate() const;
    double fragmentReceiveRate() const;
    double controlReceiveRate() const;

private:
    bool writeControl(const uint8_t* bytes, uint32_t length, int32_t startLimit);
    bool sendPushMask();

    RefPtr<MulticastStream> m_stream;
    RefPtr<GroupNeighbor> m_neighbor;
    uint32_t m_slot;
    RefPtr<SendFlow> m_controlSend;
    RefPtr<RecvFlow> m_controlRecv;
    RefPtr<SendFlow> m_fragmentSend;
    RefPtr<RecvFlow> m_fragmentRecv;
    RefPtr<BitArray> m_theirPushMask;
    RefPtr<BitArray> m_pushRequestMask;
    uint64_t m_theirWindowStart { 0 };
    // Their availability, read straight into ranges in an array, for the lookups of every
    // fragment pushed or fetched: a search in it costs the logarithm of the ranges.
    std::vector<std::pair<uint64_t, uint64_t>> m_theirRanges;
    std::unique_ptr<MulticastNumberRanges> m_recordedAvailability;
    uint64_t m_availabilityVersionSent { 0 };
    bool m_closed { false };
};

} // namespace peer
