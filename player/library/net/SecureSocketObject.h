#pragma once

#include "player/library/net/SocketObject.h"

#include <cstdint>

namespace player {

class SecureSocketClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
    // From a content version above 50.
    bool get_isSupported();
};

// The native half of SecureSocket: a Socket whose connections run TLS, and the outcome of the
// last connect's handshake, which the script class turns into the certificate status. The
// platform's certificate layer gives no certificate and takes none.
class SecureSocketObject final : public SocketObject {
public:
    using SocketObject::SocketObject;

    static constexpr int32_t kFirstSupportedVersion = 51;

    // Creation when not supported: IllegalOperationError 2014.
    void checkConstruction();
    // Natives.
    pondrak::ScriptObject* get_serverCertificate();
    void addBinaryChainBuildingCertificate(pondrak::Atom certificate, bool trusted);
    bool getConnectionResultSet();
    uint32_t getConnectionResult();

protected:
    bool wantsTls() const override { return true; }
    void linkSecured(int32_t result) override;
    void connectStarted() override { m_resultSet = false; }

private:
    bool m_resultSet { false };
    int32_t m_result { 0 };
};

} // namespace player
