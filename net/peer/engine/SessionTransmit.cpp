/*
 * Fills outgoing packets for a session and decides when it may send. transmit writes
 * acknowledgements and flow data into one packet, and the scheduling methods ask the instance for
 * such turns. Data sent is tracked on the in-flight list, and a fragment found lost or timed out
 * goes back to its flow. Echoed timestamps feed the round-trip estimate and so the retransmit
 * timeout, while acknowledgements, losses and timeouts resize m_cwnd, which gates sendFlowData.
 * Alarms are mostly left to fire early and then moved on, which spares rescheduling them for each
 * packet.
 */
#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/engine/Session.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

namespace {

constexpr uint32_t kAckPriority = 3;
constexpr uint32_t kTimeCriticalPriority = 4;
constexpr int32_t kAckDelay = 200;
constexpr uint64_t kTimeCriticalWindow = 800;
// The test is for more than this count, so six data packets can go out before an acknowledgement
// or a timeout has to reset it.
constexpr uint32_t kDataPacketsWithoutAck = 5;
constexpr uint64_t kMinimumWindow = 3072;
// The most the window can grow in one call of adjustCongestionWindow, however much was
// acknowledged.
constexpr uint64_t kIncreaseCap = 1500;
// Divided by 4 this is 8000 timestamp units, well inside the 16 bits of an echo.
constexpr uint32_t kFarTimestampValidity = 32000;

} // namespace

int Session::transmit(int32_t interfaceKey, int32_t interfaceKind, uint32_t priority)
{
    // A session that is not open will send no flow data, so the flows waiting at this priority are
    // dropped from the list.
    if (m_state != Open) {
        if (priority < kPriorities)
            m_readyFlows[priority]->clear();
        return NothingSent;
    }
    // A turn asked for on an interface the session has since left sends nothing.
    if (interfaceKey != m_interfaceKey || priority >= kPriorities)
        return NothingSent;
    RefPtr<Session> keep = keepAlive(this);
    RtmfpInstance* owner = instance();
    owner->beginPacket(m_payloadLimit, false);
    bool acksWritten = false;
    // Urgent acknowledgements go in first, so data cannot take their room. Others ride along
    // behind data, and only if some was written.
    if (m_flags & AcksUrgent) {
        sendAcks();
        acksWritten = true;
    }
    bool dataWritten = sendFlowData(priority);
    if (dataWritten)
        armRetransmitTimer();
    if (dataWritten && !acksWritten)
        sendAcks();
    // A flow whose acknowledgement did not fit is still listed, and the flags stay up for the next
    // packet.
    if (!m_flowsOwingAck->size())
        m_flags &= ~(AcksUrgent | AckOwed);
    // Leaves before prepareHeader, which would note a timestamp and echo as sent although no
    // packet went out.
    if (!owner->packetLength())
        return NothingSent;
    prepareHeader(true);
    if (owner->finishPacket(outgoingCipher(), m_farId))
        owner->sendDatagram(m_farAddress, interfaceKey);
    // Asks for another turn after each packet; the turn that finds nothing to write ends the
    // series with NothingSent.
    return SentWantsMore;
}

bool Session::sendAcks()
{
    while (m_flowsOwingAck->size()) {
        RefPtr<RecvFlow> flow = keepAlive(itemAs<RecvFlow>(m_flowsOwingAck->first()));
        // A failed write leaves this flow and those after it on the list for a later packet.
        if (!flow->writeAck())
            break;
        m_flowsOwingAck->removeItem(static_cast<RefCounted*>(flow.get()));
        flow->setOwesAck(false);
    }
    // onAckAlarm measures its delay from here, so acknowledgements sent early put the alarm off.
    m_lastAckTime = instance()->now();
    return true;
}

bool Session::sendFlowData(uint32_t priority)
{
    // A full window stops data, except that after a loss one packet may pass: LossRecovery is
    // cleared below as soon as data is written.
    if ((bytesInFlight() >= m_cwnd && !(m_flags & LossRecovery)) || m_dataPacketsSinceAck > kDataPacketsWithoutAck)
        return false;
    IndexList* ready = m_readyFlows[priority];
    while (ready->count()) {
        int32_t handle = ready->next(IndexList::kHead);
        RefPtr<SendFlow> flow = keepAlive(itemAs<SendFlow>(ready->itemAt(handle)));
        SendFlow::WriteResult result = flow->writeFragments();
        // Looked up again because the list may have changed while the flow was writing.
        handle = ready->find(static_cast<RefCounted*>(flow.get()));
        if (result == SendFlow::NothingToSend) {
            if (handle > 0)
                ready->removeAt(handle);
            continue;
        }
        // The flow keeps its place in the list for the next packet.
        if (result == SendFlow::PacketFull)
            return false;
        // Flows of one priority take turns: after one has written, it goes to the back and the
        // packet takes no other flow's data.
        if (handle > 0)
            ready->moveToBack(handle);
        ++m_packetSerial;
        ++m_dataPacketsSinceAck;
        m_flags &= ~LossRecovery;
        if (priority >= kTimeCriticalPriority) {
            instance()->setPacketFlags(instance()->packetFlags() | RtmfpInstance::TimeCritical);
            markTimeCriticalSent(instance()->now());
        }
        return true;
    }
    return false;
}

bool Session::prepareHeader(bool isSessionData)
{
    RtmfpInstance* owner = instance();
    uint64_t now = owner->now();
    uint32_t flags = owner->packetFlags() & ~(RtmfpInstance::TimestampPresent | RtmfpInstance::TimestampEchoPresent);
    // Sent only when it differs from the last one: times 1000 to 1003 all give 250, so a second
    // packet in that span carries none.
    uint32_t timestamp = uint32_t(now / 4);
    if (timestamp != m_lastSentTimestamp) {
        flags |= RtmfpInstance::TimestampPresent;
        m_lastSentTimestamp = timestamp;
    }
    uint64_t elapsed = now - m_farTimestampTime;
    if (m_hasFarTimestamp && elapsed < kFarTimestampValidity) {
        // Moves the far timestamp on by the time it was held here, so the holding time does not
        // count as round trip: 100, received 40 ago, is echoed as 110.
        uint32_t echo = (m_farTimestamp + uint32_t(elapsed / 4)) & 0xffff;
        if (echo != m_lastSentEcho) {
            flags |= RtmfpInstance::TimestampEchoPresent;
            owner->setTimestampEcho(echo);
            m_lastSentEcho = echo;
        }
    }
    // A mode already set is kept; otherwise the packet gets this side's mark, which onPacket
    // checks at the other end.
    if (!(flags & RtmfpInstance::ModeMask))
        flags |= isInitiator() ? RtmfpInstance::InitiatorMark : RtmfpInstance::ResponderMark;
    uint64_t receivers = owner->timeCriticalReceivers();
    // Tells the far side that time critical data is arriving here from some other session. If
    // there is just one such receiver, this session's own alarm shows whether it is the one.
    if (receivers > 1 || (receivers == 1 && !m_timeCriticalReceivedAlarm))
        flags |= RtmfpInstance::TimeCriticalReverse;
    owner->setPacketFlags(flags);
    if (isSessionData)
        m_lastSendTime = now;
    return true;
}

void Session::measureRtt(uint64_t now)
{
    RtmfpInstance* owner = instance();
    uint32_t flags = owner->packetFlags();
    // The arrival time belongs to the first packet with a given timestamp; repeats must not move
    // it, or the echo would come out too low.
    if ((flags & RtmfpInstance::TimestampPresent) && (!m_hasFarTimestamp || owner->receivedTimestamp() != m_farTimestamp)) {
        m_farTimestamp = owner->receivedTimestamp();
        m_farTimestampTime = now;
        m_hasFarTimestamp = true;
    }
    // An echo used before would be measured against a later clock and make the trip look longer.
    if (!(flags & RtmfpInstance::TimestampEchoPresent) || owner->timestampEcho() == m_lastEchoTaken)
        return;
    m_lastEchoTaken = owner->timestampEcho();
    // The subtraction works across the 16-bit wrap: a clock whose low bits are 3 and an echo of
    // 65533 give 6 units, or 24 in clock time. Results in the upper half are taken as echoes ahead
    // of the clock and ignored.
    uint32_t sample = (uint32_t(now / 4) - m_lastEchoTaken) & 0xffff;
    if (sample > 32766)
        return;
    if (!(m_flags & RttMeasured)) {
        m_rttVariance = sample * 2;
        m_srtt = sample ? sample * 4 : 1;
        m_flags |= RttMeasured;
    } else {
        // Weighted averages: with m_srtt 100, variance 50 and a trip of 140, the variance becomes
        // (40 + 150) / 4 = 47 and m_srtt (700 + 140) / 8 = 105.
        uint32_t rtt = sample * 4;
        uint32_t difference = m_srtt > rtt ? m_srtt - rtt : rtt - m_srtt;
        m_rttVariance = (difference + 3 * m_rttVariance) / 4;
        m_srtt = (7 * m_srtt + rtt) / 8;
        if (!m_srtt)
            m_srtt = 1;
    }
    m_mrto = measuredTimeout(m_srtt, m_rttVariance);
    // Replaces the timeout in use, and with it any backoff built up by onRetransmitTimeout.
    m_erto = effectiveTimeout(m_mrto);
}

void Session::noteTimeCritical(uint64_t now)
{
    RtmfpInstance* owner = instance();
    uint32_t flags = owner->packetFlags();
    if (flags & RtmfpInstance::TimeCritical) {
        m_timeCriticalReceivedTime = now;
        // A set alarm means this session is already counted in the instance, so it is counted once
        // however many such packets arrive. Later ones only move the time, and the alarm follows
        // it.
        if (!m_timeCriticalReceivedAlarm) {
            ++owner->timeCriticalReceivers();
            m_timeCriticalReceivedAlarm = owner->scheduleAlarm(int32_t(kTimeCriticalWindow), 0, [this](TaskAlarm* alarm, uint64_t now) {
                if (now - m_timeCriticalReceivedTime < kTimeCriticalWindow) {
                    alarm->setDue(m_timeCriticalReceivedTime + kTimeCriticalWindow);
                    return;
                }
                --instance()->timeCriticalReceivers();
                cancelAlarm(m_timeCriticalReceivedAlarm);
            });
        }
    }
    if (flags & RtmfpInstance::TimeCriticalReverse)
        m_timeCriticalReverseTime = now;
    else if (timeBefore(m_timeCriticalReverseTime, now - 1600))
        m_timeCriticalReverseTime = now - 1600;
}

void Session::markTimeCriticalSent(uint64_t now)
{
    m_timeCriticalSentTime = now;
    // Counted once per session, as on the receiving side; the alarm takes the count back when
    // nothing time critical was sent for a whole window.
    if (m_timeCriticalSentAlarm)
        return;
    ++instance()->timeCriticalSenders();
    m_timeCriticalSentAlarm = instance()->scheduleAlarm(int32_t(kTimeCriticalWindow), 0, [this](TaskAlarm* alarm, uint64_t now) {
        if (now - m_timeCriticalSentTime < kTimeCriticalWindow) {
            alarm->setDue(m_timeCriticalSentTime + kTimeCriticalWindow);
            return;
        }
        --instance()->timeCriticalSenders();
        cancelAlarm(m_timeCriticalSentAlarm);
    });
}

// True when no session of this instance sends time critical data and the far side has not lately
// reported any from elsewhere. The congestion window may then grow faster and shrink less.
bool Session::isUncontended() const
{
    uint64_t now = instance()->now();
    return now - m_timeCriticalReverseTime >= kTimeCriticalWindow && !m_timeCriticalSentAlarm && !instance()->timeCriticalSenders();
}

// A null flow adds nothing and only looks again at what is owed, which callers use after setting
// AcksUrgent.
void Session::scheduleAck(RecvFlow* flow)
{
    if (flow && !flow->owesAck() && m_flowsOwingAck->insert(static_cast<RefCounted*>(flow)))
        flow->setOwesAck(true);
    if (!m_flowsOwingAck->size())
        return;
    if (m_flags & AcksUrgent) {
        instance()->requestTransmit(this, kAckPriority, m_interfaceKey);
        return;
    }
    if (m_ackAlarm)
        return;
    // Starts the delay: at time 1000 this is 999, so a firing at 1200 counts 201 and goes ahead,
    // unless sendAcks has moved the time on meanwhile.
    m_lastAckTime = instance()->now() - 1;
    m_ackAlarm = instance()->scheduleAlarm(kAckDelay, 0, [this](TaskAlarm* alarm, uint64_t now) { onAckAlarm(alarm, now); });
}

void Session::onAckAlarm(TaskAlarm* alarm, uint64_t now)
{
    if (now - m_lastAckTime < uint64_t(kAckDelay)) {
        alarm->setDue(m_lastAckTime + kAckDelay);
        return;
    }
    RefPtr<Session> keep = keepAlive(this);
    cancelAlarm(m_ackAlarm);
    if (m_flowsOwingAck->size()) {
        // Turns the delayed acknowledgements into urgent ones, so that scheduleAck asks for a turn
        // instead of starting another alarm.
        m_flags |= AcksUrgent;
        scheduleAck(nullptr);
    }
}

void Session::enqueueFlow(SendFlow* flow, uint32_t priority)
{
    if (priority >= kPriorities)
        return;
    IndexList* ready = m_readyFlows[priority];
    // A flow is listed once per priority; finding it already there is not an error.
    if (ready->find(static_cast<RefCounted*>(flow)) < 0 && ready->append(static_cast<RefCounted*>(flow)) < 0)
        return;
    // With the window full no turn is asked for. The flow waits on the list until detectLoss calls
    // requeueFlows.
    if (bytesInFlight() < m_cwnd || (m_flags & LossRecovery))
        requeueFlows();
}

void Session::requeueFlows()
{
    // Highest priority first, stopping at the first request that is turned down.
    for (int priority = int(kPriorities) - 1; priority >= 0; --priority) {
        if (m_readyFlows[priority]->count() && !instance()->requestTransmit(this, uint32_t(priority), m_interfaceKey))
            return;
    }
}

int32_t Session::trackInFlight(SendFragment* fragment)
{
    fragment->inFlightHandle = m_inFlight->append(static_cast<RefCounted*>(fragment));
    return fragment->inFlightHandle;
}

void Session::untrackInFlight(SendFragment* fragment)
{
    // Checks that the handle still leads to this fragment, so a handle reused for another cannot
    // remove the wrong one. The -1 set afterwards makes a second call leave the list alone.
    if (fragment->inFlightHandle > 0 && m_inFlight->itemAt(fragment->inFlightHandle) == static_cast<RefCounted*>(fragment))
        m_inFlight->removeAt(fragment->inFlightHandle);
    fragment->inFlightHandle = -1;
}

void Session::armRetransmitTimer()
{
    RtmfpInstance* owner = instance();
    uint64_t now = owner->now();
    m_retransmitDeadline = now + m_erto;
    // The alarm is only ever moved earlier here. If the deadline goes from 1500 to 1700, it still
    // fires at 1500, and onRetransmitAlarm sets a new one for the remaining 200.
    if (m_retransmitAlarm) {
        if (timeBefore(m_retransmitDeadline, m_retransmitAlarm->due()))
            m_retransmitAlarm->setDue(m_retransmitDeadline);
    } else {
        m_retransmitAlarm = owner->scheduleAlarm(int32_t(m_erto), 0, [this](TaskAlarm* alarm, uint64_t now) { onRetransmitAlarm(alarm, now); });
    }
    // Starts once and is not moved by later sends, so it measures the whole time without an
    // answer.
    if (!(m_flags & UnackedClockRunning)) {
        m_flags |= UnackedClockRunning;
        m_unackedSince = now;
    }
}

void Session::onRetransmitAlarm(TaskAlarm*, uint64_t now)
{
    RefPtr<Session> keep = keepAlive(this);
    cancelAlarm(m_retransmitAlarm);
    if (m_state != Open)
        return;
    // After m_retransmissionLimit without any answer the session is given up.
    if ((m_flags & UnackedClockRunning) && now - m_unackedSince >= m_retransmissionLimit) {
        close(CloseKind::Normal);
        return;
    }
    if (timeBefore(now, m_retransmitDeadline)) {
        m_retransmitAlarm = instance()->scheduleAlarm(int32_t(m_retransmitDeadline - now), 0,
            [this](TaskAlarm* alarm, uint64_t now) { onRetransmitAlarm(alarm, now); });
        return;
    }
    onRetransmitTimeout();
    // The state is tested again after the timeout work. An unanswered keepalive is repeated and
    // the timer armed again, so silence is noticed even with no data to send.
    if ((m_flags & KeepalivePingOutstanding) && m_state == Open) {
        sendChunk(PingChunk, nullptr, 0);
        armRetransmitTimer();
    }
}

void Session::onRetransmitTimeout()
{
    // Three quarters of the window, and it can only raise the threshold: a window of 8000 lifts
    // 5000 to 6000 but leaves 7000.
    uint64_t threshold = m_cwnd * 3 / 4;
    if (threshold > m_ssthresh)
        m_ssthresh = threshold;
    m_ackedBytes = 0;
    // With fragments unanswered the window falls to 1024; with none in flight it returns to its
    // initial size.
    m_cwnd = m_inFlight->count() ? 1024 : kInitialWindow;
    m_dataPacketsSinceAck = 0;
    // Each timeout waits longer: 250 becomes 354. The growth stops at 10000, or at the measured
    // timeout if that is larger.
    uint64_t backedOff = uint64_t(m_erto * 1.414) + 1;
    uint64_t ceiling = m_mrto > 10000 ? m_mrto : 10000;
    m_erto = uint32_t(backedOff < ceiling ? backedOff : ceiling);
    // Works on a snapshot because each step takes a fragment off the list being walked.
    for (const RefPtr<SendFragment>& fragment : snapshotOf<SendFragment>(*m_inFlight)) {
        untrackInFlight(fragment.get());
        fragment->flow->giveBack(fragment.get());
    }
}

void Session::detectLoss(uint64_t highestSerialAcked, uint64_t flightBefore)
{
    bool nacked = false;
    // The walk changes nothing but nack counts; the lost fragments are given back after it. The
    // list is walked in place: a copy of it per acknowledgement cost as much as the rest of the
    // acknowledgement's work once the window held a few hundred fragments.
    std::vector<RefPtr<SendFragment>> lost;
    for (int32_t handle = m_inFlight->next(IndexList::kHead); handle > 0; handle = m_inFlight->next(handle)) {
        SendFragment* fragment = itemAs<SendFragment>(m_inFlight->itemAt(handle));
        // Fragments are appended as they are sent, so the first one with a later serial ends the
        // walk. Those before it were overtaken by something acknowledged since.
        if (fragment->serial > highestSerialAcked)
            break;
        nacked = true;
        // Being overtaken once or twice may be mere reordering; the third time counts as loss.
        if (++fragment->nackCount >= 3)
            lost.push_back(keepAlive(fragment));
    }
    for (const RefPtr<SendFragment>& fragment : lost) {
        untrackInFlight(fragment.get());
        fragment->flow->giveBack(fragment.get());
    }
    // Three outcomes: a loss shrinks the window, a clear acknowledgement may grow it, and
    // fragments overtaken but not yet lost leave it as it is.
    if (!lost.empty()) {
        m_flags |= LossRecovery;
        adjustCongestionWindow(flightBefore, true);
    } else if (!nacked) {
        adjustCongestionWindow(flightBefore, false);
    }
    requeueFlows();
    armRetransmitTimer();
}

void Session::adjustCongestionWindow(uint64_t flightBefore, bool loss)
{
    bool timeCritical = m_timeCriticalSentAlarm;
    if (loss) {
        uint64_t window;
        // Time critical sending gives up an eighth; otherwise the flight is halved, unless it is
        // large and uncontended. 80000 becomes 70000 uncontended and 40000 contended.
        if (timeCritical)
            window = flightBefore * 7 / 8;
        else if (flightBefore < 67201)
            window = flightBefore / 2;
        else
            window = isUncontended() ? flightBefore * 7 / 8 : flightBefore / 2;
        m_ssthresh = window > kMinimumWindow ? window : kMinimumWindow;
        m_cwnd = m_ssthresh;
        m_ackedBytes = 0;
        return;
    }
    bool uncontended = isUncontended();
    // The window was not full, so its size was not what held sending back and it does not grow.
    // With more than 3072 unused under contention it shrinks by one byte per call.
    if (m_cwnd > flightBefore) {
        if (m_cwnd > flightBefore + kMinimumWindow && !uncontended)
            --m_cwnd;
        return;
    }
    uint64_t inFlight = bytesInFlight();
    uint64_t acked = flightBefore > inFlight ? flightBefore - inFlight : 0;
    uint64_t increase = 0;
    // Grows by a fixed amount per step of acknowledged bytes and carries the rest over: a window
    // of 32000 has steps of 2000, so 5000 acknowledged bytes make two steps, adding 48 at 24 each,
    // and 1000 are kept.
    auto stepped = [&](uint64_t limit, uint64_t perStep) {
        uint64_t step = m_cwnd / 16;
        if (step < 64)
            step = 64;
        if (step > limit)
            step = limit;
        m_ackedBytes += acked;
        uint64_t steps = m_ackedBytes / step;
        m_ackedBytes -= steps * step;
        return steps * perStep;
    };
    // Below the threshold an uncontended window grows by all that was acknowledged; above it, or
    // under contention, growth is slower.
    if (uncontended && m_cwnd < m_ssthresh)
        increase = acked;
    else if (uncontended)
        increase = stepped(4800, 48);
    else if (m_cwnd < m_ssthresh && timeCritical)
        increase = acked / 4 + 1;
    else
        increase = stepped(m_cwnd >= m_ssthresh && timeCritical ? 2400 : 4800, 24);
    m_cwnd += increase < kIncreaseCap ? increase : kIncreaseCap;
    if (m_cwnd < kMinimumWindow)
        m_cwnd = kMinimumWindow;
}

} // namespace peer
