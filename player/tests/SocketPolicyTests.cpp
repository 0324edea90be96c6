// Sockets of remote content under the socket policy files of their host, against Python policy
// servers on free loopback ports (socket_policy_server.py, beside this test; one of them stands
// in for the master port 843): a granted socket reaches its peer, a refused one ends in the
// security error of its time-out, and a player that disables sockets reaches only its listed
// hosts.

#include "foundation/files/CTFileManager.h"
#include "net/url/security/SecurityContext.h"
#include "player/library/LibraryNatives.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/PolicyFileLoads.h"
#include "player/security/SecurityContext.h"
#include "player/tests/PolicyTestServer.h"
#include "player/tests/ScriptNetworkTest.h"
#include "player/tests/TestCertificates.h"
#include "vm/core/String.h"

#include "gc/GCRootedMember.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <optional>
#include <cstdlib>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;

// A loopback port nothing listens on.
int closedLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The lines of the policy log, "policyfiles.txt" in the log folder.
std::vector<std::string> policyLogLines()
{
    foundation::CTFileManager files;
    foundation::GlimtFileString path;
    std::vector<std::string> lines;
    if (!files.getLogDirectory(path))
        return lines;
    path.appendPathComponentUTF8("policyfiles.txt");
    std::ifstream log(path.getPlatform());
    for (std::string line; std::getline(log, line);)
        lines.push_back(line);
    return lines;
}

class PolicySockets : public ScriptNetworkTest {
protected:
    explicit PolicySockets(const char* movieUrl = "http://lab.example/sockets.zkt")
        : ScriptNetworkTest(movieUrl)
    {
    }
    void TearDown() override
    {
        kept.reset();
        ScriptNetworkTest::TearDown();
    }
    // A new Socket, or SecureSocket, that traces its events.
    SocketObject* socket(bool secure = false)
    {
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        kept = std::make_unique<grumel::GCRootedMember<SocketObject>>(core->gc());
        pondrak::ScriptObject* cls = secure ? api::display::objectOfAtom(PlayerToplevel(*core).getDefinition(
                                                  core->systemDomainEnv(), text("glimt.net.SecureSocket"), 1065))
                                            : core->events().apiClass(ApiClass::Socket);
        *kept = static_cast<SocketObject*>(api::display::objectOfAtom(cls->construct(0, argv)));
        for (const char* type : { "connect", "socketData", "close" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, "onFileEvent"), false, 0, false);
        for (const char* type : { "ioError", "securityError" })
            core->events().addListener(kept->get(), core->internStringLatin1(type), scripts.function(core, "onFileError"), false, 0, false);
        return kept->get();
    }
    // The script's connect, whose timer reports an attempt that came to nothing.
    void connect(const char* host, int port, uint32_t timeout, bool secure = false)
    {
        ASSERT_EQ(errorOf([&] {
            SocketObject* s = socket(secure);
            s->set_timeout(timeout);
            pondrak::Toplevel* toplevel = core->toplevel();
            pondrak::Atom argv[] = { s->toAtom(), text(host)->toAtom(), core->intToAtom(port) };
            toplevel->callFunction(toplevel->getPublicProperty(s->toAtom(), text("connect")), 2, argv);
        }),
            0)
            << lastMessage;
    }
    PolicyFileLoads& policyFiles() { return *core->policyFiles(); }
    // The network and the policy files' frame step, until the condition holds.
    bool pumpWithPolicies(const std::function<bool()>& done)
    {
        return pumpUntil([&] {
            core->runNative([&] { policyFiles().onFrame(); });
            return done();
        });
    }
    bool pumpWithPolicies(const std::string& line)
    {
        return pumpWithPolicies([&] { return traced(line); });
    }
    // Until no policy file is pending.
    bool policiesSettled()
    {
        for (const auto& file : policyFiles().manager().files()) {
            if (file->isPending())
                return false;
        }
        return !policyFiles().manager().files().empty();
    }
    const neturl::PolicyFileRecord* policyFile(const std::string& url)
    {
        for (const auto& file : policyFiles().manager().files()) {
            if (file->url == url)
                return file.get();
        }
        return nullptr;
    }
    // The player's clock moves on by steps of 50 ms, the timers and the network served at each.
    void advance(int32_t milliseconds)
    {
        int32_t end = platform.time() + milliseconds;
        while (platform.time() < end) {
            platform.setTime(platform.time() + 50);
            core->runNative([&] { core->runIntervalTimers(); });
            pumpUntil([] { return true; });
        }
    }
    // Writes the text, then reads until it came back whole.
    std::string echo(const std::string& message)
    {
        SocketObject* s = kept->get();
        EXPECT_EQ(errorOf([&] {
            s->writeUTFBytes(text(message.c_str()));
            s->flush();
        }),
            0)
            << lastMessage;
        uint32_t available = 0;
        pumpUntil([&] {
            errorOf([&] { available = s->get_bytesAvailable(); });
            return available >= message.size();
        });
        std::string back;
        errorOf([&] { back = PlayerAvmCore::utf8(s->readUTFBytes(available)); });
        return back;
    }

    // An echo peer, and a master policy server granting lab.example the peer's port.
    struct GrantedPeer {
        PolicyTestServer peer { "127.0.0.1 echo" };
        PolicyTestServer master { "127.0.0.1 grant lab.example " + std::to_string(peer.port) };
    };
    // A socket reaches the granted peer (the master's server standing in for port 843).
    void connectGranted(const GrantedPeer& granted)
    {
        ASSERT_GT(granted.peer.port, 0);
        ASSERT_GT(granted.master.port, 0);
        policyFiles().redirectSocketPolicyPort(843, granted.master.port);
        ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), granted.peer.port); }), 0) << lastMessage;
        ASSERT_TRUE(pumpWithPolicies(std::string("connect")));
    }

    std::unique_ptr<grumel::GCRootedMember<SocketObject>> kept;
};

TEST_F(PolicySockets, TheMastersGrantLetsTheSocketReachItsPeer)
{
    GrantedPeer granted;
    ASSERT_NO_FATAL_FAILURE(connectGranted(granted));
    const neturl::PolicyFileRecord* file = policyFile("xmlsocket://127.0.0.1:843");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->state, neturl::PolicyFileRecord::State::Valid);
    EXPECT_EQ(file->address.toString(), "127.0.0.1");
    EXPECT_EQ(echo("granted by the master policy file"), "granted by the master policy file");
    EXPECT_EQ(errorOf([&] { kept->get()->internalClose(); }), 0);
    EXPECT_TRUE(policyLogLines().empty()) << "PolicyFileLog is off";
}

// Without a master server the host's meta-policy is "all": the target port answers the policy
// request itself, then serves the socket.
TEST_F(PolicySockets, WithoutAMasterTheTargetPortServesItsOwnPolicy)
{
    PolicyTestServer target("127.0.0.1 echo-grant lab.example");
    ASSERT_GT(target.port, 0);
    policyFiles().redirectSocketPolicyPort(843, closedLoopbackPort());
    ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), target.port); }), 0) << lastMessage;
    ASSERT_TRUE(pumpWithPolicies("connect"));
    EXPECT_EQ(policyFile("xmlsocket://127.0.0.1:843")->state, neturl::PolicyFileRecord::State::Failed);
    const neturl::PolicyFileRecord* own = policyFile("xmlsocket://127.0.0.1:" + std::to_string(target.port));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->state, neturl::PolicyFileRecord::State::Valid);
    EXPECT_EQ(echo("a message longer than the policy request"), "a message longer than the policy request");
    EXPECT_EQ(errorOf([&] { kept->get()->internalClose(); }), 0);
}

// A refusal starts no connection and dispatches nothing at once: the attempt's time-out reports
// the security error (its error id 0, its text naming the movie and the target).
TEST_F(PolicySockets, RefusingServersEndInTheSecurityErrorOfTheTimeout)
{
    using State = neturl::PolicyFileRecord::State;
    struct Case {
        const char* what;
        const char* master;
        const char* port; // what the target port does
        State masterState;
        State portState;
    };
    const Case cases[] = {
        { "a grant for another domain", "grant elsewhere.example *", "echo-grant elsewhere.example", State::Valid, State::Valid },
        { "a reply over 20480 bytes", "big", "echo", State::Rejected, State::Rejected },
        { "a reply that is no policy", "not-policy", "echo", State::Rejected, State::Rejected },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        // A host of its own for each case: its realm keeps what the earlier case learnt.
        std::string host = "127.0.0." + std::to_string(2 + int(&c - cases));
        PolicyTestServer target(host + " " + c.port);
        PolicyTestServer master(host + " " + c.master);
        ASSERT_GT(target.port, 0) << c.what;
        ASSERT_GT(master.port, 0) << c.what;
        policyFiles().redirectSocketPolicyPort(843, master.port);
        connect(host.c_str(), target.port, 5000);
        ASSERT_TRUE(pumpWithPolicies([&] { return policiesSettled() && policyFile("xmlsocket://" + host + ":" + std::to_string(target.port)); }))
            << c.what;
        ASSERT_TRUE(pumpWithPolicies([&] { return policiesSettled(); })) << c.what;
        EXPECT_EQ(policyFile("xmlsocket://" + host + ":843")->state, c.masterState) << c.what;
        EXPECT_EQ(policyFile("xmlsocket://" + host + ":" + std::to_string(target.port))->state, c.portState) << c.what;
        EXPECT_FALSE(traced("securityError 0")) << c.what;
        advance(5100);
        EXPECT_TRUE(traced("securityError 0")) << c.what;
        EXPECT_FALSE(traced("connect")) << c.what;
    }
}

// The host's realm remembers an address from an earlier policy connection; a socket to the host
// goes there first. When that connect fails, the host is looked up again: the master file is read
// over a new connection by name, and the socket goes where that connection went, or fails when
// that is the address that failed.
TEST_F(PolicySockets, AFailedRememberedAddressIsLookedUpAgainOnce)
{
    PolicyTestServer peer("127.0.0.1 echo");
    ASSERT_GT(peer.port, 0);
    PolicyTestServer master("127.0.0.1 grant lab.example '*'");
    ASSERT_GT(master.port, 0);
    // The name's old address: its policy server grants the port, but nothing listens there now.
    PolicyTestServer oldMaster("127.0.0.2:" + std::to_string(master.port) + " grant lab.example '*'");
    ASSERT_EQ(oldMaster.port, master.port);
    policyFiles().redirectSocketPolicyPort(843, master.port);
    neturl::SecurityDomain* realm = core->security().contextTable()->getRemoteDomainForHost("localhost");
    ASSERT_NE(realm, nullptr);
    neturl::IPAddress old;
    old.parse("127.0.0.2", false);
    realm->setAddress(old);

    connect("localhost", peer.port, 20000);
    ASSERT_TRUE(pumpWithPolicies(std::string("connect"))) << "the look-up reached the peer";
    EXPECT_FALSE(traced("ioError"));
    EXPECT_EQ(echo("reached after a new look-up of the name"), "reached after a new look-up of the name");
    EXPECT_EQ(realm->address().toString(), "127.0.0.1");
    std::vector<std::string> masters;
    for (const auto& file : policyFiles().manager().files()) {
        if (file->url == "xmlsocket://localhost:843")
            masters.push_back(file->address.toString());
    }
    EXPECT_EQ(masters, (std::vector<std::string> { "127.0.0.2", "127.0.0.1" }));

    // The address the look-up gives is the one that failed: the socket fails, once.
    platform.traceLines.clear();
    connect("localhost", closedLoopbackPort(), 20000);
    ASSERT_TRUE(pumpWithPolicies(std::string("ioError 2031")));
    EXPECT_FALSE(traced("connect"));
    size_t loads = 0;
    for (const auto& file : policyFiles().manager().files())
        loads += file->url == "xmlsocket://localhost:843";
    EXPECT_EQ(loads, 3u) << "one look-up, not a loop";
}

// The policy log: with PolicyFileLog on, each console message of the policy files' decisions is
// a line of "policyfiles.txt" in the log folder, its level's prefix and its identifier.
class PolicyLogSockets : public PolicySockets {
protected:
    void SetUp() override
    {
        // Only a debugging player reads "pp.cfg", where the key lives.
        sandbox.write("pp.cfg", "PolicyFileLog=1\n");
        owner.globals.setDebuggingPlayer(true);
        PolicySockets::SetUp();
        owner.globals.setDebuggingPlayer(false);
    }
};

TEST_F(PolicyLogSockets, TheDecisionsOfThePolicyFilesAreLogged)
{
    GrantedPeer granted;
    ASSERT_NO_FATAL_FAILURE(connectGranted(granted));
    // A port the master leaves out: its own port serves no policy.
    connect("127.0.0.1", closedLoopbackPort(), 5000);
    ASSERT_TRUE(pumpWithPolicies([&] { return policiesSettled() && policyFiles().manager().files().size() == 2; }));
    EXPECT_EQ(policyLogLines(), (std::vector<std::string> {
                                    "IDS_CONSOLE_PREFIX_OKIDS_CONSOLE_POLICY_REASON_DATA",
                                    "IDS_CONSOLE_PREFIX_OKIDS_CONSOLE_GOOD_POLICY_FILE",
                                    "IDS_CONSOLE_PREFIX_OKIDS_CONSOLE_REQUEST_ALLOWED_BY_POLICY",
                                    "IDS_CONSOLE_PREFIX_OKIDS_CONSOLE_POLICY_REASON_DATA",
                                    "IDS_CONSOLE_PREFIX_ERRORIDS_CONSOLE_REQUEST_DENIED_NO_POLICY",
                                }));
}

// Socket policy files over TLS, against the Python policy server serving TLS with the
// certificates of the secure socket tests (good for 127.0.0.1): a TLS socket's master file is
// read over TLS; a plain master that asks for its TLS form is read again over TLS and grants
// from there; a reply over 20480 bytes is refused over TLS as it is in the clear.
class TlsPolicySockets : public PolicySockets {
protected:
    struct Case {
        const char* master; // the master server's mode
        bool secure; // a SecureSocket, else a plain one
        std::vector<std::pair<const char*, neturl::PolicyFileRecord::State>> files;
        bool connects;
    };

    static void SetUpTestSuite() { s_certificates = std::make_unique<TestCertificates>("glimt-tls-policies"); }
    static void TearDownTestSuite() { s_certificates.reset(); }
    void SetUp() override
    {
        PolicySockets::SetUp();
        player->setContentVersion(51);
        m_trusted = std::make_unique<TrustedTestAuthority>(*s_certificates);
    }
    void TearDown() override
    {
        m_trusted.reset();
        PolicySockets::TearDown();
    }
    void run(const Case& c)
    {
        ASSERT_TRUE(s_certificates->made());
        std::string tls = " --tls " + s_certificates->folder() + "/good";
        PolicyTestServer peer("127.0.0.1 echo" + tls);
        PolicyTestServer master("127.0.0.1 " + std::string(c.master) + tls);
        ASSERT_GT(peer.port, 0);
        ASSERT_GT(master.port, 0);
        policyFiles().redirectSocketPolicyPort(843, master.port);
        connect("127.0.0.1", peer.port, 5000, c.secure);
        ASSERT_TRUE(pumpWithPolicies([&] {
            for (const auto& [url, state] : c.files) {
                if (!policyFile(url))
                    return false;
            }
            return policiesSettled() && (!c.connects || traced("connect"));
        }));
        for (const auto& [url, state] : c.files)
            EXPECT_EQ(policyFile(url)->state, state) << url;
        if (c.connects) {
            EXPECT_EQ(echo("a line longer than the policy request"), "a line longer than the policy request");
            return;
        }
        advance(5100);
        EXPECT_TRUE(traced("securityError 0"));
        EXPECT_FALSE(traced("connect"));
    }

    static inline std::unique_ptr<TestCertificates> s_certificates;

private:
    std::unique_ptr<TrustedTestAuthority> m_trusted;
};

using FileState = neturl::PolicyFileRecord::State;

TEST_F(TlsPolicySockets, ATlsSocketsMasterIsReadOverTls)
{
    run({ "grant lab.example '*'", true, { { "tlssocket://127.0.0.1:843", FileState::Valid } }, true });
}

TEST_F(TlsPolicySockets, AMasterThatAsksForTlsGrantsFromItsTlsForm)
{
    run({ "tls-only lab.example '*'", false,
        { { "xmlsocket://127.0.0.1:843", FileState::Rejected }, { "tlssocket://127.0.0.1:843", FileState::Valid } }, true });
}

TEST_F(TlsPolicySockets, AReplyOverTheLimitIsRefusedOverTls)
{
    run({ "big", true, { { "tlssocket://127.0.0.1:843", FileState::Rejected } }, false });
}

// A player whose configuration disables sockets reaches only the hosts it lists (letter case
// aside); any other gets "securityError" 2048 at once.
class SocketsToListedHosts : public PolicySockets {
protected:
    SocketsToListedHosts()
        : PolicySockets("app:/sockets.zkt")
    {
    }
    void SetUp() override
    {
        sandbox.write("pps.cfg", "DisableSockets=1\nEnableSocketsTo=LOCALHOST\n");
        PolicySockets::SetUp();
    }
};

TEST_F(SocketsToListedHosts, OnlyTheListedHostIsReached)
{
    PolicyTestServer peer("127.0.0.1 echo");
    ASSERT_GT(peer.port, 0);
    ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("127.0.0.1"), peer.port); }), 0) << lastMessage;
    EXPECT_TRUE(traced("securityError 2048"));
    bool connected = true;
    EXPECT_EQ(errorOf([&] { connected = kept->get()->get_connected(); }), 0);
    EXPECT_FALSE(connected);
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] { socket()->internalConnect(text("localhost"), peer.port); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("connect"));
    EXPECT_FALSE(traced("securityError 2048"));
    EXPECT_EQ(errorOf([&] { kept->get()->internalClose(); }), 0);
}

} // namespace
} // namespace player::testing
