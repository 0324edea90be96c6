#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstdint>
#include <unordered_set>

namespace peer {

class IndexList;
class RtmfpInstance;
class SessionBase;

// One way out of the instance (an IPv4 or IPv6 socket, or the relay). Senders register at one of
// eight strict priorities and are offered one packet per service pass, round robin within a
// priority.
class TransmitInterface : public RefCounted {
public:
    static constexpr uint32_t kPriorities = 8;

    TransmitInterface(RtmfpInstance* instance, int32_t kind);
    ~TransmitInterface() override;

    int32_t kind() const { return m_kind; }
    // Queues the sender once per priority and asks the host for service; false for a null
    // sender or a priority above 7.
    bool request(SessionBase* sender, uint32_t priority);
    // One pass: 0 nothing sent, 1 sent and nothing more queued, 2 sent and more waits.
    int service(int32_t interfaceKey);

private:
    RtmfpInstance* m_instance;
    int32_t m_kind;
    IndexList* m_queues[kPriorities];
    // The senders each queue holds, asked at every request: a hash answers at once where an
    // ordered set walked its levels. Borrowed: the queue holds them, and they leave both
    // together.
    std::unordered_set<const SessionBase*> m_members[kPriorities];
};

} // namespace peer
