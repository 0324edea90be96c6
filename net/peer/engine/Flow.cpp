/*
 * Measures a flow's byte rate and delivery ratio over a sliding window, and passes questions about
 * the session on to it. recordProgress() feeds both measures; byteRate() and deliveryRatio() read
 * them at the instance's clock. Both rest on the window start kept by the meter, so the ratio's
 * counts are cleared just before the meter moves on. The session queries answer false, null or 0
 * while no session is set.
 */
#include "net/peer/engine/Flow.h"

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/engine/Session.h"

namespace peer {

uint32_t FlowRateMeter::elapsed(uint32_t now) const
{
    // Unsigned subtraction stays right when the 32-bit clock wraps; the minimum of 1 keeps rate()
    // from dividing by zero.
    uint32_t e = now - m_start;
    return e ? e : 1;
}

double FlowRateMeter::rate(uint32_t now) const
{
    double e = elapsed(now);
    double w = m_window;
    if (e > 2 * w)
        return 0;
    // With a window of 5000, at 6000 the finished window's rate counts for (10000 - 6000) / 5000 =
    // 0.8.
    if (e > w)
        return (2 * w - e) / w * (double(m_bytes) / w * 1000);
    double x = e / w;
    return x * (double(m_bytes) / e * 1000) + (1 - x) * m_previousRate;
}

void FlowRateMeter::add(uint64_t bytes, uint32_t now)
{
    uint32_t e = elapsed(now);
    if (e <= m_window) {
        m_bytes += bytes;
        return;
    }
    if (e <= 2 * uint64_t(m_window)) {
        // rate() must run before the start and the bytes change, as it reads both.
        m_previousRate = rate(now);
        m_start += m_window;
    } else {
        m_previousRate = 0;
        m_start = now;
    }
    m_bytes = bytes;
}

Flow::Flow(RtmfpInstance* instance)
    : m_instance(instance)
    , m_listener(instance->listener())
    , m_meter(uint32_t(instance->now()))
{
}

Flow::~Flow()
{
    RefCounted::release(m_session);
}

void Flow::setSession(Session* session)
{
    // Retaining first keeps the session alive when the same one is set again.
    RefCounted::retain(session);
    RefCounted::release(m_session);
    m_session = session;
}

bool Flow::setListener(InstanceListener* listener)
{
    if (!listener)
        return false;
    m_listener = listener;
    return true;
}

bool Flow::copyFarAddress(void* buffer, size_t* size) const
{
    return m_session && m_session->farAddress().copyToSockaddr(buffer, size);
}

PeerCertificate* Flow::farCertificate() const
{
    PeerCertificate* far = m_session ? m_session->farCertificate() : nullptr;
    return far ? m_instance->cryptoAdapter()->certificateFromBuffer(&far->bytes()) : nullptr;
}

double Flow::byteRate() const
{
    return m_meter.rate(uint32_t(m_instance->now()));
}

double Flow::deliveryRatio() const
{
    return deliveryRatioAt(uint32_t(m_instance->now()));
}

double Flow::deliveryRatioAt(uint32_t now) const
{
    double e = m_meter.elapsed(now);
    double w = m_meter.window();
    double figure = deliveryFigure();
    if (e > 2 * w)
        return figure;
    // Without a loss the ratio is 1, which also avoids 0 / 0 in an empty window.
    double g = m_lost ? double(m_delivered) / double(m_delivered + m_lost) : 1.0;
    if (e > w) {
        double y = (2 * w - e) / w;
        return figure * (1 - y) + y * g;
    }
    double y = e / w;
    return m_previousRatio * (1 - y) + y * g;
}

void Flow::recordProgress(uint64_t bytes, uint64_t delivered, uint64_t lost, uint32_t now)
{
    uint32_t e = m_meter.elapsed(now);
    if (e > m_meter.window()) {
        // The old counts are folded into the previous ratio before they are cleared, and both
        // before add() moves the window start that elapsed() uses.
        m_previousRatio = e > 2 * uint64_t(m_meter.window()) ? deliveryFigure() : deliveryRatioAt(now);
        m_delivered = 0;
        m_lost = 0;
    }
    m_meter.add(bytes, now);
    m_totalBytes += bytes;
    m_delivered += delivered;
    m_lost += lost;
}

uint32_t Flow::sessionSrtt() const
{
    return m_session ? m_session->srtt() : 0;
}

uint32_t Flow::sessionMrto() const
{
    return m_session ? m_session->mrto() : 0;
}

void Flow::setSessionRetransmissionLimit(uint32_t ms)
{
    if (m_session)
        m_session->setRetransmissionLimit(ms);
}

void Flow::setSessionKeepalive(uint32_t ms)
{
    if (m_session)
        m_session->setKeepalivePeriod(ms);
}

uint32_t Flow::copyNearNonce(uint8_t* buffer, uint32_t size) const
{
    return m_session ? m_instance->cryptoAdapter()->copyNearNonce(buffer, size, m_session->packetCipher()) : 0;
}

uint32_t Flow::copyFarNonce(uint8_t* buffer, uint32_t size) const
{
    return m_session ? m_instance->cryptoAdapter()->copyFarNonce(buffer, size, m_session->packetCipher()) : 0;
}

} // namespace peer
