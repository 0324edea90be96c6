#pragma once

#include "net/peer/engine/Flow.h"
#include "net/peer/engine/RtmfpInstance.h"

#include <cstdint>

namespace peer {

class ByteBuffer;
class NetAddress;
class RecvFlow;
class SizedList;
class UniqueSortedSet;

// One written message's time limits, shared by its fragments; -2 is no limit.
class MessageTag : public RefCounted {
public:
    static constexpr int32_t kNoLimit = -2;
    int32_t startLimit { kNoLimit };
    int32_t finishLimit { kNoLimit };
    bool hasLimits { false };
    bool abandoned { false };
};

// One numbered fragment of a written message.
class SendFragment : public RefCounted {
public:
    // User data flags.
    enum Flags : uint8_t {
        Final = 0x01,
        Abandon = 0x02,
        FragmentMask = 0x30,
        FirstFragment = 0x10,
        LastFragment = 0x20,
        MiddleFragment = 0x30,
        OptionsPresent = 0x80,
    };

    // A fragment of the payload's length, whose bytes (to be written into its payload) lie in the
    // fragment's own memory, after it: one allocation per fragment, none of its own for the
    // bytes. A message's only fragment keeps the message's tag there too (tag null: the fragment
    // makes it); the fragments of a longer message share theirs.
    static SendFragment* make(SendFlow* flow, uint64_t sequence, MessageTag* tag, uint8_t flags, uint64_t now, uint32_t payloadLength);
    ~SendFragment() override;

    // The memory of a fragment and of what it keeps after it.
    struct Room {
        size_t bytes;
    };
    static void* operator new(size_t size, Room room);
    static void operator delete(void* object, Room room);
    static void operator delete(void* object);

    // The bytes the chunk carries: those after the fragment, then (for a message of one
    // fragment given with a holder) the body where it lies.
    uint32_t length() const { return payload.length() + heldLength; }
    // Refers to the body instead of copying it, retaining its holder until the fragment goes.
    void holdBody(const uint8_t* bytes, uint32_t bodyLength, RefCounted* holder);

    // A view of the bytes after the fragment.
    ByteBuffer payload;
    const uint8_t* heldBody { nullptr };
    uint32_t heldLength { 0 };
    uint64_t sequence;
    // Borrowed: a flow outlives the fragments it queued.
    SendFlow* flow;
    uint64_t serial { 0 };
    uint32_t nackCount { 0 };
    uint32_t transmissions { 0 };
    uint32_t chunkSize { 0 };
    uint32_t charge { 0 };
    int32_t inFlightHandle { -1 };
    MessageTag* tag;
    uint64_t queuedAt;
    uint64_t firstSentAt;
    uint8_t flags;

private:
    SendFragment(SendFlow* flow, uint64_t sequence, MessageTag* tag, uint8_t flags, uint64_t now);
    // Whether the tag lies in the fragment's memory (made by it, not retained).
    bool m_ownTag { false };
    // Retained: what keeps the held body.
    RefCounted* m_bodyHolder { nullptr };
};

// Time limits of a message: not begun within start ms, or not finished within finish ms of its
// first transmission, and it is abandoned. -2 is no limit.
struct MessageLimits {
    int32_t start;
    int32_t finish;
};

// The sending end of a flow: messages are cut into fragments, sent within the session's window,
// acknowledged, retransmitted or abandoned, and the flow ends with a final fragment. A flow made
// before it has a session opens sessions towards its far endpoint and binds to the first that
// opens.
class SendFlow : public Flow {
public:
    static constexpr uint32_t kFragmentRoom = 1164;
    enum WriteResult { NothingToSend, PacketFull, DataWritten };

    SendFlow(RtmfpInstance* instance, void* context, const uint8_t* discriminator, uint32_t discriminatorLength,
        uint32_t capacity, uint32_t priority);
    ~SendFlow() override;

    uint32_t flowId() const { return m_flowId; }
    uint32_t priority() const { return m_priority; }
    const ByteBuffer* farDiscriminator() const { return m_farDiscriminator; }
    uint64_t bytesOutstanding() const { return m_outstanding; }
    uint64_t farBufferAvailable() const { return m_farBuffer; }
    uint64_t nextSequence() const { return m_nextSequence; }
    uint64_t forwardSequence() const { return m_forward; }
    uint32_t queuedBytes() const;
    int32_t queuedFragments() const;
    bool isComplete() const { return m_flags & Complete; }
    bool exceptionReceived() const { return m_flags & ExceptionReceived; }

    void openSessions(NetAddress* const* addresses, uint32_t count, int32_t delay, int32_t increment);
    bool addOption(uint64_t type, const uint8_t* bytes, uint32_t length);
    bool setReturnAssociation(RecvFlow* flow);
    bool write(const uint8_t* bytes, uint32_t length, const MessageLimits* limits);
    // The message of the head's bytes followed by the body's, as write() of the two joined,
    // without joining them first: a header written before data that lies elsewhere.
    bool write(const uint8_t* head, uint32_t headLength, const uint8_t* body, uint32_t bodyLength, const MessageLimits* limits);
    // The same, where a body holder keeps the body's bytes unchanged: a message of one fragment
    // then refers to the body where it lies (the holder retained until the fragment is
    // acknowledged or abandoned) instead of copying it; a longer one is copied.
    bool write(const uint8_t* head, uint32_t headLength, const uint8_t* body, uint32_t bodyLength, RefCounted* bodyHolder,
        const MessageLimits* limits);
    bool isWritable() const;
    void requestWritable();
    // The flow, marked as handed to the user, while it is open; null otherwise.
    SendFlow* handOver();
    void abandonOlderThan(int32_t age);

    bool isOpen() const override { return m_flags & OpenFlag; }
    void close() override;
    double deliveryFigure() const override;
    void onAddressChanged() override;

    // Called by the session.
    WriteResult writeFragments();
    bool onAck(uint8_t type, uint64_t bufferAvailable, uint64_t cumulative, const uint8_t* body, const uint8_t* end,
        uint64_t* highestSerial);
    void onException(uint64_t code);
    void giveBack(SendFragment* fragment);
    // Forgets the head run of fragments in flight: the next pass over the queue starts at its head.
    void rewindSendCursor() { m_flightRunEnd = 0; m_flightRunSequence = 0; }
    void closeWithNotification();
    void runWritable();
    void bindSession(Session* session);
    void requestSending();

    // Opening.
    void startOpening(NetAddress* const* addresses, uint32_t count, int32_t delay, int32_t increment);
    void onAnnouncement(Session* session, Session* existing, const ByteBuffer* discriminator, const NetAddress& farAddress);
    void forgetOpeningSession(Session* session);

private:
    enum Flags : uint8_t {
        OpenFlag = 1 << 0,
        HandedOver = 1 << 1,
        Complete = 1 << 2,
        ExceptionReceived = 1 << 3,
        WritableWanted = 1 << 4,
        WritablePending = 1 << 5,
    };

    bool isExpired(SendFragment* fragment, uint64_t now);
    bool writeOne(SendFragment* fragment, bool* wroteAny, uint64_t* previousSequence);
    void acknowledge(uint64_t first, uint64_t last, uint64_t* highestSerial, uint64_t* bytes, uint64_t* count);
    void notifyWritable();
    void checkComplete();
    void onProbeAlarm(TaskAlarm* alarm);
    void releaseOpeningSessions();
    void abandonTag(MessageTag* tag);

    uint32_t m_flowId { 0 };
    ByteBuffer* m_farDiscriminator { nullptr };
    ByteBuffer* m_options { nullptr };
    UniqueSortedSet* m_triedAddresses { nullptr };
    UniqueSortedSet* m_openingSessions;
    TaskAlarm* m_probeAlarm { nullptr };
    uint32_t m_probeInterval { 1000 };
    uint32_t m_capacity;
    uint64_t m_farBuffer { 65536 };
    uint64_t m_outstanding { 0 };
    uint32_t m_priority;
    uint64_t m_nextSequence { 1 };
    uint64_t m_forward { 0 };
    SizedList* m_queue;
    // The last fragment (handle and sequence number) of the queue's head run of fragments in
    // flight, where sending resumes; 0 when unknown.
    int32_t m_flightRunEnd { 0 };
    uint64_t m_flightRunSequence { 0 };
    TaskAlarm* m_completeAlarm { nullptr };
    uint8_t m_flags { OpenFlag };
};

} // namespace peer
