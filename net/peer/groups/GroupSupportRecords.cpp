/*
 * Keeps the relay record of a played stream tied to its host: the record holds references to the
 * stream and its flows, asks the host for a return flow when a notice first needs one, and reports
 * to the host when it is destroyed.
 */
#include "net/peer/groups/GroupSupportRecords.h"

#include "net/peer/engine/RecvFlow.h"
#include "net/peer/engine/SendFlow.h"
#include "net/peer/support/Vlu.h"

namespace peer {

MemberKey::MemberKey()
    : m_groupAddressText(makeRef<ByteBuffer>())
    , m_peerIdText(makeRef<ByteBuffer>())
{
}

StreamFlowRecord::StreamFlowRecord(StreamRelayHost* host, RefCounted* stream, RecvFlow* relayFlow)
    : m_host(host)
{
    RefCounted::retain(stream);
    m_stream = RefPtr<RefCounted>(stream);
    RefCounted::retain(relayFlow);
    m_relayFlow = RefPtr<RecvFlow>(relayFlow);
}

StreamFlowRecord::~StreamFlowRecord()
{
    // The members are still intact here, so the host can read the flows, but it must not keep the
    // record past this call.
    if (m_host)
        m_host->closeRelay(this);
}

void StreamFlowRecord::setReturnFlow(SendFlow* flow)
{
    RefCounted::retain(flow);
    m_returnFlow = RefPtr<SendFlow>(flow);
}

bool StreamFlowRecord::sendFragmentNotice(uint64_t fragmentNumber)
{
    if (!m_returnFlow && (!m_host || !m_host->openReturnFlow(this)))
        return false;
    // The host's success is not enough: it must also have stored the flow through setReturnFlow.
    if (!m_returnFlow)
        return false;
    uint8_t message[1 + kVluMaxSize] = { kFragmentNotice };
    // Fragment 200 goes out as the three bytes 2d 81 48.
    size_t size = vluEncode(fragmentNumber, message + 1);
    return m_returnFlow->write(message, uint32_t(1 + size), nullptr);
}

} // namespace peer
