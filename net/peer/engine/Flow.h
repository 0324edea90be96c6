#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>

namespace peer {

class InstanceListener;
class PeerCertificate;
class RtmfpInstance;
class Session;

// A byte rate over a sliding window: the current partial window blended with the last one, the
// last one fading out over the window after it.
class FlowRateMeter : public RefCounted {
public:
    explicit FlowRateMeter(uint32_t start)
        : m_start(start)
    {
    }
    // 0 stores 1.
    void setWindow(uint32_t ms) { m_window = ms ? ms : 1; }
    uint32_t window() const { return m_window; }
    uint32_t start() const { return m_start; }
    void add(uint64_t bytes, uint32_t now);
    // Bytes per second at the time.
    double rate(uint32_t now) const;
    // The time since the window began, 1 at least.
    uint32_t elapsed(uint32_t now) const;

private:
    uint32_t m_window { 5000 };
    uint32_t m_start;
    uint64_t m_bytes { 0 };
    double m_previousRate { 0 };
};

// The common base of sending and receiving flows: the instance and session, the user's kind,
// context and listener, and the flow's traffic (rate and delivery ratio).
class Flow : public RefCounted {
public:
    explicit Flow(RtmfpInstance* instance);
    ~Flow() override;

    RtmfpInstance* instance() const { return m_instance; }
    Session* session() const { return m_session; }
    InstanceListener* listener() const { return m_listener; }
    bool setListener(InstanceListener* listener);
    uint64_t kind() const { return m_kind; }
    void setKind(uint64_t kind) { m_kind = kind; }
    void* context() const { return m_context; }
    void setContext(void* context) { m_context = context; }

    virtual bool isOpen() const { return false; }
    virtual void close() { }
    virtual double deliveryFigure() const { return 1.0; }
    virtual void onAddressChanged() = 0;

    // The session's far socket address; size is the room in and the bytes written out.
    bool copyFarAddress(void* buffer, size_t* size) const;
    // A new certificate (the caller's reference) read from the session's far certificate; null
    // without a session or certificate.
    PeerCertificate* farCertificate() const;
    double byteRate() const;
    void setRateWindow(uint32_t ms) { m_meter.setWindow(ms); }
    double deliveryRatio() const;
    double deliveryRatioAt(uint32_t now) const;
    void recordProgress(uint64_t bytes, uint64_t delivered, uint64_t lost, uint32_t now);
    uint64_t totalBytes() const { return m_totalBytes; }
    uint64_t deliveredCount() const { return m_delivered; }
    uint64_t lostCount() const { return m_lost; }

    uint32_t sessionSrtt() const;
    uint32_t sessionMrto() const;
    void setSessionRetransmissionLimit(uint32_t ms);
    void setSessionKeepalive(uint32_t ms);
    uint32_t copyNearNonce(uint8_t* buffer, uint32_t size) const;
    uint32_t copyFarNonce(uint8_t* buffer, uint32_t size) const;

protected:
    // Retains the session and releases the one held before.
    void setSession(Session* session);

private:
    RtmfpInstance* m_instance;
    Session* m_session { nullptr };
    uint64_t m_kind { 0 };
    void* m_context { nullptr };
    InstanceListener* m_listener;
    FlowRateMeter m_meter;
    uint64_t m_delivered { 0 };
    uint64_t m_lost { 0 };
    double m_previousRatio { 1.0 };
    uint64_t m_totalBytes { 0 };
};

} // namespace peer
