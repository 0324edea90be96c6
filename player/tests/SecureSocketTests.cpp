// SecureSocket against `openssl s_server` on a free loopback port, with certificates made by the
// host sockets' script (good, expired, for another host, from an unknown authority; the good
// one's authority trusted through SSL_CERT_FILE): the certificate status each connect ends
// with, the bytes through TLS, and the natives of a platform whose certificate layer supplies
// nothing.

#include "net/connections/TlsSocketConnection.h"
#include "player/library/LibraryNatives.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/TestCertificates.h"
#include "tests/support/ServerProcess.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include "gc/GCRootedMember.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// `openssl s_server` in its reversing mode (each line comes back reversed; it reads no standard
// input): started in the folder of the certificates, it tells its port; ended by its process id.
class TlsTestServer {
public:
    TlsTestServer(const std::string& folder, const std::string& certificate, const std::string& options = {})
        : m_process("cd " + folder + " && exec sh -c 'echo $$; exec openssl s_server -accept 127.0.0.1:0 -cert "
            + certificate + ".pem -key " + certificate + ".key -rev -naccept 1 " + options + " 2>/dev/null'")
    {
        std::string line;
        if (!m_process.readLine(line))
            return;
        m_process.setProcessId(std::atoi(line.c_str()));
        while (m_process.readLine(line)) {
            if (std::sscanf(line.c_str(), "ACCEPT 127.0.0.1:%d", &port) == 1)
                break;
        }
    }
    int port { 0 };

private:
    glimt::testing::ServerProcess m_process;
};

// A TLS connection that keeps its connect result (0 connected, 1 failed), also in a place of the
// test's that outlives it.
class RecordingConnection final : public netconn::TlsSocketConnection {
public:
    using netconn::TlsSocketConnection::TlsSocketConnection;
    int result { -1 };
    int* reported { nullptr };

protected:
    void onConnectResult(int value) override
    {
        result = value;
        if (reported)
            *reported = value;
    }
    void onClosed() override { }
    void onDataArrived(int, const uint8_t*, uint32_t) override { }
};

// tls_stall_relay.py in front of the server's port, in the mode given ("" or "handshake").
struct StallingRelay {
    StallingRelay(int serverPort, const std::string& mode)
        : process("exec " + std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/tls_stall_relay.py "
            + std::to_string(serverPort) + " " + mode)
        , port(process.readPortAndProcessId())
    {
    }
    // Whether the relay cut its record (false when it ended without).
    bool stalled()
    {
        std::string line;
        return process.readLine(line) && line == "STALLED\n";
    }
    glimt::testing::ServerProcess process;
    int port;
};

class SecureSockets : public ScriptNetworkTest {
protected:
    SecureSockets()
        : ScriptNetworkTest("app:/secure.zkt")
    {
    }
    static void SetUpTestSuite()
    {
        s_certificates = std::make_unique<TestCertificates>("glimt-secure-socket");
        s_folder = s_certificates->folder();
        s_madeCertificates = s_certificates->made();
    }
    static void TearDownTestSuite() { s_certificates.reset(); }
    void SetUp() override
    {
        ScriptNetworkTest::SetUp();
        player->setContentVersion(51);
    }
    void TearDown() override
    {
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    pondrak::Atom secureSocketClass()
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.net.SecureSocket"), 1065);
    }
    // A new SecureSocket kept across script entries; within a script entry.
    SecureSocketObject* secureSocket()
    {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        kept = std::make_unique<grumel::GCRootedMember<SecureSocketObject>>(core->gc());
        *kept = static_cast<SecureSocketObject*>(api::display::objectOfAtom(api::display::objectOfAtom(secureSocketClass())->construct(0, argv)));
        for (const char* type : { "connect", "socketData", "close" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, "onFileEvent"), false, 0, false);
        for (const char* type : { "ioError", "securityError" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, "onFileError"), false, 0, false);
        return kept->get();
    }
    std::string status()
    {
        std::string value;
        errorOf([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            value = PlayerAvmCore::utf8(core->atomToString(toplevel->getPublicProperty(kept->get()->toAtom(), text("serverCertificateStatus"))));
        });
        return value;
    }

    static inline std::string s_folder;
    static inline bool s_madeCertificates { false };
    static inline std::unique_ptr<TestCertificates> s_certificates;
    std::unique_ptr<grumel::GCRootedMember<SecureSocketObject>> kept;
};

TEST_F(SecureSockets, TheHandshakeEndsInTheCertificatesStatus)
{
    ASSERT_TRUE(s_madeCertificates);
    struct Case {
        const char* certificate;
        const char* status;
        bool connects;
    };
    const Case cases[] = {
        { "good", "trusted", true },
        { "expired", "expired", false },
        { "wronghost", "principalMismatch", false },
        { "unknownca", "untrustedSigners", false },
    };
    TrustedTestAuthority trusted(*s_certificates);
    for (const Case& c : cases) {
        platform.traceLines.clear();
        TlsTestServer server(s_folder, c.certificate);
        ASSERT_GT(server.port, 0) << c.certificate;
        ASSERT_EQ(errorOf([&] { secureSocket()->internalConnect(text("127.0.0.1"), server.port); }), 0) << lastMessage;
        EXPECT_EQ(status(), "unknown") << c.certificate;
        ASSERT_TRUE(pumpUntil([&] { return traced("connect") || traced("ioError 2031"); })) << c.certificate;
        EXPECT_EQ(traced("connect"), c.connects) << c.certificate;
        EXPECT_EQ(status(), c.status) << c.certificate;
        if (!c.connects)
            continue;
        // The server sends each line back reversed, through TLS both ways.
        SecureSocketObject* s = this->kept->get();
        ASSERT_EQ(errorOf([&] {
            s->writeUTFBytes(text("secure line\n"));
            s->flush();
        }),
            0);
        uint32_t available = 0;
        ASSERT_TRUE(pumpUntil([&] {
            errorOf([&] { available = s->get_bytesAvailable(); });
            return available >= 12;
        }));
        std::string back;
        errorOf([&] { back = PlayerAvmCore::utf8(s->readUTFBytes(available)); });
        EXPECT_EQ(back, "enil eruces\n");
        EXPECT_EQ(errorOf([&] { s->internalClose(); }), 0);
    }
}

// A connection given chain-building certificates fails its handshake with result 12 whatever the
// server's certificate is: this platform builds no chain from them. (The script SecureSocket
// never gives any: addBinaryChainBuildingCertificate refuses every certificate.)
TEST_F(SecureSockets, ChainBuildingCertificatesEndTheHandshakeInResultTwelve)
{
    ASSERT_TRUE(s_madeCertificates);
    TrustedTestAuthority trusted(*s_certificates);
    for (bool chained : { false, true }) {
        TlsTestServer server(s_folder, "good");
        ASSERT_GT(server.port, 0);
        // The registry of asynchronous operations deletes the connection once it is cancelled.
        auto* connection = new RecordingConnection(core->corePlayer().asyncHandle(), netconn::SocketSecurity::Tls);
        if (chained)
            connection->setChainBuildingCertificates({ { 0x30, 0x03, 0x02, 0x01, 0x01 } });
        ASSERT_TRUE(connection->connect("127.0.0.1", server.port));
        ASSERT_TRUE(pumpUntil([&] { return connection->result >= 0; })) << chained;
        EXPECT_EQ(connection->result == 0, !chained);
        EXPECT_EQ(connection->connectionResult(),
            chained ? netconn::TlsSocketConnection::ChainBuildingCertificates : netconn::TlsSocketConnection::Secure);
        connection->setState(foundation::ConnectionStream::Closed, true);
        connection->cancel();
    }
}

// A server whose answer stops half-way through a record (tls_stall_relay.py between the socket and
// s_server, which answers in TLS 1.2 so that the relay can tell its records apart): the answer
// before it arrives whole; while the rest of the record is missing the network pump finds nothing
// to deliver and goes on, the socket staying connected; when the peer then goes away in the middle
// of the record, the socket is closed and says so with "close", the half record never delivered.
TEST_F(SecureSockets, APeerStallingMidRecordHoldsUpNothingAndItsCloseIsTold)
{
    ASSERT_TRUE(s_madeCertificates);
    TrustedTestAuthority trusted(*s_certificates);
    TlsTestServer server(s_folder, "good", "-tls1_2");
    ASSERT_GT(server.port, 0);
    StallingRelay relay(server.port, "");
    ASSERT_GT(relay.port, 0);
    ASSERT_EQ(errorOf([&] { secureSocket()->internalConnect(text("127.0.0.1"), relay.port); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil([&] { return traced("connect") || traced("ioError 2031"); }));
    ASSERT_TRUE(traced("connect"));
    SecureSocketObject* s = kept->get();
    auto send = [&](const char* line) {
        ASSERT_EQ(errorOf([&] {
            s->writeUTFBytes(text(line));
            s->flush();
        }),
            0);
    };
    auto available = [&] {
        uint32_t count = 0;
        errorOf([&] { count = s->get_bytesAvailable(); });
        return count;
    };
    send("first line\n");
    ASSERT_TRUE(pumpUntil([&] { return available() >= 11; }));
    std::string back;
    errorOf([&] { back = PlayerAvmCore::utf8(s->readUTFBytes(available())); });
    EXPECT_EQ(back, "enil tsrif\n");

    send("second line\n");
    ASSERT_TRUE(relay.stalled());
    // The half record is at the socket: each pump reads what there is and returns.
    for (int i = 0; i < 50; ++i) {
        core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
        player->processASyncMessages(1000);
    }
    EXPECT_EQ(available(), 0u);
    EXPECT_FALSE(traced("close"));
    bool connected = false;
    errorOf([&] { connected = s->get_connected(); });
    EXPECT_TRUE(connected);

    send("third line\n");
    ASSERT_TRUE(pumpUntil("close"));
    EXPECT_EQ(available(), 0u);
    errorOf([&] { connected = s->get_connected(); });
    EXPECT_FALSE(connected);
}

// A server that stops in the middle of its first handshake record: the connect thread waits in the
// handshake and the pump reports nothing until the connect time-out has passed on the connection's
// clock (set here, so that the test need not wait for it); then the connect fails, and the close
// that goes with the failure ends the waiting handshake.
TEST_F(SecureSockets, AHandshakeStalledMidRecordFailsAtTheConnectTimeOut)
{
    ASSERT_TRUE(s_madeCertificates);
    TrustedTestAuthority trusted(*s_certificates);
    TlsTestServer server(s_folder, "good", "-tls1_2");
    ASSERT_GT(server.port, 0);
    StallingRelay relay(server.port, "handshake");
    ASSERT_GT(relay.port, 0);
    static std::atomic<int32_t> s_now { 1000 };
    // The registry of asynchronous operations deletes the connection once it failed.
    int result = -1;
    auto* connection = new RecordingConnection(core->corePlayer().asyncHandle(), netconn::SocketSecurity::Tls);
    connection->reported = &result;
    connection->setTimer([] { return s_now.load(); });
    ASSERT_TRUE(connection->connect("127.0.0.1", relay.port));
    ASSERT_TRUE(relay.stalled());
    for (int i = 0; i < 50; ++i)
        core->runNative([&] { foundation::serviceNetworkOperations(player->asyncHandle()); });
    EXPECT_EQ(result, -1) << "nothing is reported before the time-out";
    s_now += foundation::SocketConnection::kConnectTimeoutMs + 1;
    ASSERT_TRUE(pumpUntil([&] { return result >= 0; }));
    EXPECT_EQ(result, 1);
}

TEST_F(SecureSockets, CertificateNativesOfAPlatformThatSuppliesNone)
{
    bool supported = false;
    ASSERT_EQ(errorOf([&] {
        supported = core->atomToBoolean(core->toplevel()->getPublicProperty(secureSocketClass(), text("isSupported")));
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(supported);
    ASSERT_EQ(errorOf([&] { secureSocket(); }), 0) << lastMessage;
    pondrak::Atom certificate = pondrak::undefinedAtom;
    EXPECT_EQ(errorOf([&] { certificate = core->toplevel()->getPublicProperty(kept->get()->toAtom(), text("serverCertificate")); }), 0);
    EXPECT_EQ(certificate, pondrak::nullObjectAtom);
    // Null, a certificate's bytes or garbage: the platform accepts none.
    EXPECT_EQ(errorOf([&] { kept->get()->addBinaryChainBuildingCertificate(pondrak::nullObjectAtom, true); }), 2004);
    EXPECT_EQ(errorOf([&] {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        pondrak::Atom bytes = core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv);
        kept->get()->addBinaryChainBuildingCertificate(bytes, false);
    }),
        2004);
    // A script's own certificate and name have no record: null everywhere, version 0, and a name
    // prints as null too.
    EXPECT_EQ(errorOf([&] {
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        struct Made {
            const char* name;
            std::vector<const char*> members;
        };
        for (const Made& c : { Made { "glimt.security.X509Certificate", { "subject", "issuer", "serialNumber", "encoded" } },
                 Made { "glimt.security.X500DistinguishedName", { "commonName", "countryName", "toString()" } } }) {
            pondrak::Atom cls = PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), text(c.name), 1065);
            pondrak::Atom made = api::display::objectOfAtom(cls)->construct(0, argv);
            for (std::string member : c.members) {
                pondrak::Atom value;
                if (member == "toString()") {
                    pondrak::Atom self[1] = { made };
                    value = toplevel->callFunction(toplevel->getPublicProperty(made, text("toString")), 0, self);
                } else {
                    value = toplevel->getPublicProperty(made, text(member.c_str()));
                }
                EXPECT_TRUE(pondrak::isNullOrUndefined(value) && value != pondrak::undefinedAtom) << c.name << " " << member;
            }
        }
    }),
        0) << lastMessage;

    // Below the first supporting version the class says so, and making one fails with 2014.
    player->setContentVersion(50);
    EXPECT_EQ(errorOf([&] {
        supported = core->atomToBoolean(core->toplevel()->getPublicProperty(secureSocketClass(), text("isSupported")));
    }),
        0);
    EXPECT_FALSE(supported);
    EXPECT_EQ(errorOf([&] { secureSocket(); }), 2014);
}

} // namespace
} // namespace player::testing
