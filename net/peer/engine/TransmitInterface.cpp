/*
 * Decides which sender may use an interface next. request() puts a sender in the queue of its
 * priority and wakes the host; service() then walks the queues from the highest priority down
 * until one sender has sent, using each transmit() result to keep or drop that sender.
 */
#include "net/peer/engine/TransmitInterface.h"

#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SessionBase.h"
#include "net/peer/support/ObjectSnapshots.h"

namespace peer {

TransmitInterface::TransmitInterface(RtmfpInstance* instance, int32_t kind)
    : m_instance(instance)
    , m_kind(kind)
{
    for (uint32_t i = 0; i < kPriorities; ++i)
        m_queues[i] = new IndexList(retainListItem, releaseListItem);
}

TransmitInterface::~TransmitInterface()
{
    for (uint32_t i = 0; i < kPriorities; ++i)
        RefCounted::release(m_queues[i]);
}

bool TransmitInterface::request(SessionBase* sender, uint32_t priority)
{
    if (!sender || priority >= kPriorities)
        return false;
    // A sender already queued keeps its place, but the host is still asked for service.
    if (!m_members[priority].contains(sender)) {
        if (m_queues[priority]->append(sender) < 0)
            return false;
        m_members[priority].insert(sender);
    }
    m_instance->host()->requestTransmit(m_kind);
    return true;
}

int TransmitInterface::service(int32_t interfaceKey)
{
    bool stop = false;
    bool more = false;
    for (int priority = int(kPriorities) - 1; priority >= 0; --priority) {
        IndexList* queue = m_queues[priority];
        if (!queue->count())
            continue;
        if (stop) {
            more = true;
            continue;
        }
        int result = SessionBase::NothingSent;
        while (queue->count()) {
            int32_t head = queue->next(IndexList::kHead);
            // Keeps the sender alive through its own call and the removal below, either of which
            // may drop the last other reference.
            RefPtr<SessionBase> sender = keepAlive(itemAs<SessionBase>(queue->itemAt(head)));
            result = sender->transmit(interfaceKey, m_kind, uint32_t(priority));
            // The sender's call may have changed the queue: find its entry again.
            head = queue->find(static_cast<RefCounted*>(sender.get()));
            if (result == SessionBase::SentWantsMore) {
                // With A and B queued, A goes behind B, so B is offered the next pass.
                if (head > 0)
                    queue->moveToBack(head);
                return SessionBase::SentWantsMore;
            }
            if (head > 0)
                queue->removeAt(head);
            // Queue and member set must change together, or a later request() would take the
            // sender for queued and never append it.
            m_members[priority].erase(sender.get());
            if (result == SessionBase::SentAndDone)
                break;
        }
        // Entries remain here only after a sender finished with others behind it.
        if (queue->count())
            more = stop = true;
        if (result == SessionBase::SentAndDone)
            stop = true;
    }
    if (more)
        return SessionBase::SentWantsMore;
    return stop ? SessionBase::SentAndDone : SessionBase::NothingSent;
}

} // namespace peer
