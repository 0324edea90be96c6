#pragma once

#include <cstddef>
#include <cstdint>

namespace peer {

class RefCounted;
class RecvFlow;
class RtmfpInstance;
class SendFlow;

// Deferred work of the instance: what must not run inside the call that asked for it (it may
// destroy the caller, or it is an expensive key computation). The host hands each step back to
// RtmfpInstance::runStep on the protocol thread.
enum class ContinuationStep : int {
    Release = 0,
    BuildInitiatorKeying = 1,
    SendInitiatorKeying = 2,
    ComputeResponderKeying = 3,
    AcceptResponderKeying = 4,
    BuildResponderKeying = 5,
    SendResponderKeying = 6,
    VerifyResponderKeying = 7,
    OpenAsInitiator = 8,
    RebuildInitiatorKeying = 9,
    ResendInitiatorKeying = 10,
    SendFlowWritable = 11,
    RecvFlowDeliver = 12,
    Stop = 13,
    NotifyAddressChanged = 14,
};

// Interface kinds: what the host sends through.
enum InterfaceKind : int32_t {
    IPv4Interface = 1,
    IPv6Interface = 2,
    RelayInterface = 3,
};

// How the instance reaches the world: a clock, deferred steps, transmit service and datagrams.
// The instance knows no sockets or threads.
class InstanceHost {
public:
    virtual ~InstanceHost() = default;
    // A monotonic millisecond clock.
    virtual uint64_t now() = 0;
    // Wakes a waiting loop early.
    virtual void wake() { }
    // The host later calls instance->runStep(step, record); the instance keeps the record alive
    // until then.
    virtual void post(ContinuationStep step, RefCounted* record, RtmfpInstance* instance) = 0;
    // Asks for RtmfpInstance::serviceInterface on the interfaces of the kind soon.
    virtual void requestTransmit(int32_t interfaceKind) = 0;
    virtual void send(const uint8_t* bytes, uint32_t length, const void* socketAddress, size_t addressLength,
        int32_t interfaceKind) = 0;
    // The instance finished closing.
    virtual void stop() = 0;
};

// What the instance tells its user: flows offered, messages, flows ending, hellos for others.
class InstanceListener {
public:
    enum RecvFlowEnd : int {
        FinalDelivered = 0,
        SessionClosed = 1,
    };

    virtual ~InstanceListener() = default;
    // The listener accepts the flow by calling RecvFlow::accept before returning; otherwise it
    // is refused.
    virtual void onRecvFlow(RecvFlow*) { }
    virtual void onMessage(RecvFlow*, void* context, const uint8_t* bytes, uint32_t length, uint64_t firstSequence,
        uint32_t fragmentCount)
    {
    }
    virtual void onRecvFlowClosed(RecvFlow*, void* context, int end) { }
    // Whether further writable notifications are wanted.
    virtual bool onWritable(SendFlow*, void* context) { return false; }
    // 0, or the exception code the far end reported.
    virtual void onSendFlowClosed(SendFlow*, void* context, uint64_t reason) { }
    virtual void onForeignHello(const uint8_t* discriminator, uint32_t discriminatorLength, const uint8_t* tag,
        uint32_t tagLength, const void* socketAddress, int32_t interfaceKey)
    {
    }
    virtual void onUnknownTag(const uint8_t* tag, uint32_t tagLength, const void* socketAddress) { }
    virtual void onRecvFlowAddressChanged(RecvFlow*, void* context) { }
    virtual void onSendFlowAddressChanged(SendFlow*, void* context) { }
};

} // namespace peer
