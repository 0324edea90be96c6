/*
 * Exchanges small messages, called postings, with one neighbour of a group over two flows in each
 * direction: control carries record IDs and data carries whole messages. The group queues records
 * here, and announcePostings later empties that queue, pushing short messages and naming longer
 * ones by ID. A neighbour that reads such an ID becomes a holder of the record and may be asked
 * for it through fetchPosting. Its answer arrives as data, which goes to the group, or as a
 * control message that lets the group try somebody else. Send flows are opened on first use and
 * stay until closePosting.
 */
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/GroupManager.h"
#include "net/peer/groups/GroupNeighbor.h"
#include "net/peer/groups/PostingRecord.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

namespace {

constexpr uint32_t kPostingPriority = 1;
// A message of at most twice an ID's length is cheaper to push than to announce.
constexpr uint32_t kLongestPushed = 2 * PostingRecord::kIdLength;

// Builds the type byte followed by an optional ID. The caller owns the new buffer and wraps it in
// a RefPtr at once.
ByteBuffer* controlMessage(uint8_t type, const ByteBuffer* id)
{
    auto* message = new ByteBuffer;
    message->append(&type, 1);
    if (id)
        message->appendBuffer(id);
    return message;
}

double rateOf(const Flow* flow)
{
    return flow ? flow->byteRate() : 0;
}

} // namespace

// Returns the flow already in the given member, or opens one and stores it there. Opening needs an
// open neighbour and its incoming control flow, which the new flow is tied to. Callers must expect
// null, and the pointer returned is only borrowed from the member.
SendFlow* GroupNeighbor::openPostingFlow(RefPtr<SendFlow>& flow, uint64_t index, uint64_t kind)
{
    if (flow)
        return flow.get();
    if (isClosed() || !m_controlRecv)
        return nullptr;
    SendFlow* opened = m_group->manager()->openFlow(index, m_controlRecv.get(), nullptr, 0, kFlowCapacity, kPostingPriority, this);
    if (!opened)
        return nullptr;
    opened->setKind(kind);
    flow = RefPtr<SendFlow>(opened);
    return opened;
}

void GroupNeighbor::queuePostingAnnounce(PostingRecord* record)
{
    if (record && !isClosed())
        m_postingsToAnnounce->insert(record);
}

int32_t GroupNeighbor::postingsToAnnounce() const
{
    return m_postingsToAnnounce->size();
}

int32_t GroupNeighbor::announcePostings()
{
    // Writing to a flow may lead back into the group and drop this neighbour, so it holds itself
    // until the method ends.
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    RefPtr<ByteBuffer> announcement = RefPtr<ByteBuffer>(controlMessage(PostingHeld, nullptr));
    int32_t announced = 0;
    int32_t pushed = 0;
    // The loop runs over a snapshot because it takes records out of the set as it goes.
    for (const RefPtr<PostingRecord>& record : snapshotOf<PostingRecord>(*m_postingsToAnnounce)) {
        m_postingsToAnnounce->removeItem(record.get());
        // A record that is not held cannot be offered, and one this neighbour already holds need
        // not be. Both leave the queue without being sent.
        if (!record->isHeld() || record->holders().contains(this))
            continue;
        const ByteBuffer& data = record->data();
        if (data.length() > kLongestPushed) {
            announcement->appendBuffer(&record->postingId());
            ++announced;
            continue;
        }
        SendFlow* flow = openPostingFlow(m_postingDataSend, GroupManager::PostingDataIndex, GroupManager::PostingDataKind);
        if (flow && flow->write(data.data(), data.length(), nullptr))
            ++pushed;
    }
    if (announced) {
        SendFlow* flow = openPostingFlow(m_postingControlSend, GroupManager::PostingControlIndex, GroupManager::PostingControlKind);
        if (flow)
            flow->write(announcement->data(), announcement->length(), nullptr);
    }
    // The group reads a positive count as a turn used by this neighbour, and zero as leave to try
    // the next one.
    return pushed + announced;
}

bool GroupNeighbor::fetchPosting(PostingRecord* record)
{
    SendFlow* flow = record ? openPostingFlow(m_postingControlSend, GroupManager::PostingControlIndex, GroupManager::PostingControlKind) : nullptr;
    if (!flow)
        return false;
    RefPtr<ByteBuffer> message = RefPtr<ByteBuffer>(controlMessage(PostingFetch, &record->postingId()));
    MessageLimits limits { kFetchStartLimit, -1 };
    if (!flow->write(message->data(), message->length(), &limits))
        return false;
    // The source is noted only after the write succeeds, so a false return leaves the record
    // untouched and the group can go on to another holder.
    record->setFetchSource(this);
    // When the answer does not come, the group asks the next holder.
    RefPtr<Group> group = keepAlive(m_group);
    RefPtr<PostingRecord> keepRecord = keepAlive(record);
    // The wait grows with the session's own retransmission timeout, so a slow link gets longer to
    // answer.
    uint32_t timeout = flow->sessionMrto() + kFetchTimeout;
    // The alarm holds the group and the record but not the neighbour. It clears itself and the
    // source before asking again, so that the next attempt starts from a record with no fetch
    // under way.
    record->setFetchAlarm(m_group->instance()->scheduleAlarm(int32_t(timeout), 0, [group, keepRecord](TaskAlarm*, uint64_t now) {
        keepRecord->setFetchAlarm(nullptr);
        keepRecord->setFetchSource(nullptr);
        group->fetchPosting(keepRecord.get(), now);
    }));
    return true;
}

void GroupNeighbor::onPostingControl(const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (!length || isClosed())
        return;
    const uint8_t* body = bytes + 1;
    uint32_t bodyLength = length - 1;
    if (bytes[0] == PostingHeld) {
        // Only whole IDs are read. A body of two IDs and three more bytes gives two records, and
        // the three bytes are ignored.
        for (uint32_t at = 0; at + PostingRecord::kIdLength <= bodyLength; at += PostingRecord::kIdLength) {
            // An unknown ID creates its record here, since being told of a posting is how this
            // node learns that it exists. Null, as from a closed group, ends the reading.
            PostingRecord* record = m_group->findPostingById(body + at, PostingRecord::kIdLength, true);
            if (!record)
                return;
            record->holders().insert(this);
            m_group->queuePostingFetch(record);
        }
        return;
    }
    if (bodyLength < PostingRecord::kIdLength)
        return;
    // The remaining types name one ID and never create a record, so asking for an unknown posting
    // leaves no trace in the table.
    RefPtr<PostingRecord> record = keepAlive(m_group->findPostingById(body, PostingRecord::kIdLength, false));
    if (bytes[0] == PostingFetch) {
        SendFlow* data = record && record->isHeld()
            ? openPostingFlow(m_postingDataSend, GroupManager::PostingDataIndex, GroupManager::PostingDataKind)
            : nullptr;
        if (data) {
            // The first limit follows the measured round trip: with a value of 200 it becomes
            // 5200.
            MessageLimits limits { int32_t(data->sessionSrtt() + 5000), -1 };
            data->write(record->data().data(), record->data().length(), &limits);
            return;
        }
        // Reached when the record is unknown or not held, or when no data flow could be opened.
        // The ID is copied from the message because the record may be null.
        SendFlow* control = openPostingFlow(m_postingControlSend, GroupManager::PostingControlIndex, GroupManager::PostingControlKind);
        if (control) {
            RefPtr<ByteBuffer> id = makeRef<ByteBuffer>();
            id->append(body, PostingRecord::kIdLength);
            RefPtr<ByteBuffer> answer = RefPtr<ByteBuffer>(controlMessage(PostingNotHeld, id.get()));
            control->write(answer->data(), answer->length(), nullptr);
        }
        return;
    }
    if ((bytes[0] != PostingNotHeld && bytes[0] != PostingNotNow) || !record)
        return;
    // PostingNotHeld strikes the neighbour from the holders, while PostingNotNow leaves it there
    // to be asked again later. Only the neighbour now being waited for may cut the wait short.
    if (bytes[0] == PostingNotHeld)
        record->holders().removeItem(this);
    // The group moves on to another holder at once.
    if (record->fetchSource() == this && record->fetchAlarm())
        record->fetchAlarm()->setDue(m_group->instance()->now());
}

void GroupNeighbor::onPostingData(const uint8_t* bytes, uint32_t length)
{
    RefPtr<GroupNeighbor> keep = keepAlive(this);
    if (!isClosed())
        m_group->receivePosting(bytes, length, this, false);
}

void GroupNeighbor::closePosting()
{
    // Each flow is taken out of its member before it is closed, and its context is cleared, so
    // closing cannot call back into this neighbour or find the flow still in place.
    for (RefPtr<SendFlow>* flow : { &m_postingControlSend, &m_postingDataSend }) {
        if (RefPtr<SendFlow> taken = std::move(*flow)) {
            taken->setContext(nullptr);
            taken->close();
        }
    }
    for (RefPtr<RecvFlow>* flow : { &m_postingControlRecv, &m_postingDataRecv }) {
        if (RefPtr<RecvFlow> taken = std::move(*flow)) {
            taken->setContext(nullptr);
            taken->close();
        }
    }
    m_postingsToAnnounce->clear();
}

double GroupNeighbor::postingDataSendRate() const
{
    return rateOf(m_postingDataSend.get());
}

double GroupNeighbor::postingControlSendRate() const
{
    return rateOf(m_postingControlSend.get());
}

double GroupNeighbor::postingDataReceiveRate() const
{
    return rateOf(m_postingDataRecv.get());
}

double GroupNeighbor::postingControlReceiveRate() const
{
    return rateOf(m_postingControlRecv.get());
}

} // namespace peer
