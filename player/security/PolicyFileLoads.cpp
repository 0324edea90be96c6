/*
 * Fetches policy files for the URL layer's policy manager and reports back how each load ended,
 * and it writes that layer's log messages. The manager asks for a file through the load methods.
 * An HTTP file is then gathered by a sink on the player's URL stream, a socket file by a
 * connection that sends the policy request itself. Either way the load leaves its list before the
 * manager hears the outcome, so it is reported at most once. HTTP sinks belong to this code and
 * are deleted a frame late, while the registry deletes the connections, which must be detached
 * before their owner goes.
 */
#include "player/security/PolicyFileLoads.h"

#include "foundation/net/NetworkASync.h"
#include "foundation/net/SocketConnection.h"
#include "net/connections/TlsSocketConnection.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SocketPolicy.h"
#include "debug/debugger/PlayerDebugger.h"
#include "foundation/files/CTFileManager.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/PlayerDebuggerSession.h"
#include "shared/messages/ConsoleMessages.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace player {

// --- The policy log

void PlayerPolicyLog::policyMessage(neturl::PolicyLevel level, int message, const std::vector<std::string>& arguments)
{
    // This object is also the warning host: reportWarning gets it for the overrides below and is
    // told whether the policy log is switched on.
    reportWarning(*this, int(level), message, m_player.globals().configuration().policyFileLog, arguments);
}

bool PlayerPolicyLog::debuggerConnected() const
{
    PlayerDebuggerSession* session = m_player.debuggerSession();
    return session && session->debugger().isConnected();
}

bool PlayerPolicyLog::warningsEnabled() const { return m_player.globals().configuration().errorReportingEnable; }

std::string PlayerPolicyLog::localizedString(int32_t id) const { return consoleMessageIdentifier(id); }

void PlayerPolicyLog::writeStandardError(const std::string& line)
{
    if (m_player.globals().isStandardErrorUsable())
        std::fputs(line.c_str(), stderr);
}

void PlayerPolicyLog::appendPolicyFileLog(const std::string& line)
{
    foundation::CTFileManager files;
    foundation::GlimtFileString path;
    // Without a log folder the line is dropped silently.
    if (!files.getLogDirectory(path))
        return;
    path.appendPathComponentUTF8("policyfiles.txt");
    foundation::writeFileExact(files, path, line.data(), line.size(), 0);
}

void PlayerPolicyLog::debuggerTrace(const std::string& line)
{
    if (PlayerDebuggerSession* session = m_player.debuggerSession())
        session->debugger().sendTrace(line);
}

// --- Policy files

// One policy file on its way: the bytes, the URL that answered and its header lines.
struct PolicyFileLoads::Read final : public URLReadSink {
    Read(PolicyFileLoads& owner, std::string url)
        : owner(owner)
        , requestedURL(std::move(url))
    {
    }

    void streamOpened(int64_t) override { }
    void responseStatus(int, const std::string&) override { }
    void responseReceived(const URLResponse& response) override
    {
        // A source that never calls this leaves the status at 0 and the final URL empty;
        // streamCompleted and finish allow for both.
        status = response.status;
        finalURL = response.url;
        headerText = response.headerText;
    }
    void dataReceived(const uint8_t* bytes, size_t length) override
    {
        // A policy file is small: a server that sends more is not answering with one.
        if (text.size() + length > kPolicyFileLimit)
            oversized = true;
        else if (!oversized)
            text.append(reinterpret_cast<const char*>(bytes), length);
    }
    // Status 0 means that no status was reported and counts as success, as does 200 to 299. An
    // oversized answer fails whatever its status.
    void streamCompleted() override { owner.finish(*this, !oversized && (status == 0 || (status >= 200 && status <= 299))); }
    void streamFailed(int) override { owner.finish(*this, false); }

    PolicyFileLoads& owner;
    std::string requestedURL;
    std::string finalURL;
    std::string headerText;
    std::string text;
    int status { 0 };
    bool oversized { false };
    int64_t asyncId { -1 };
};

foundation::SocketAddress socketAddressOf(const neturl::IPAddress& address, int32_t port)
{
    foundation::SocketAddress result;
    sockaddr_storage storage;
    // A length of 0 means the address could not be converted; the result then stays as constructed
    // and the storage is not read.
    if (unsigned length = address.toSocketAddress(port, storage))
        result.fromSockaddr(&storage, length);
    return result;
}

// One socket policy file on its way: a TCP connection (over TLS for "tlssocket://" files) to the
// policy server that sends the request once connected and gathers the reply.
class PolicyFileLoads::SocketRead final : public netconn::TlsSocketConnection {
public:
    SocketRead(PolicyFileLoads& owner, const neturl::PolicyFileRecord& file)
        : netconn::TlsSocketConnection(
            owner.m_player.asyncHandle(), file.isTls() ? netconn::SocketSecurity::Tls : netconn::SocketSecurity::Plain)
        , m_owner(&owner)
        , file(&file)
    {
    }
    // The registry deletes a live connection when its player shuts down.
    ~SocketRead() override
    {
        // Takes the pointer off the owner's list, which would otherwise dangle. A detached
        // connection skips this, as its owner may be gone.
        if (m_owner)
            m_owner->forgetSocket(this);
    }
    // From here on the callbacks return at their owner test, so late network events do nothing.
    void detach() { m_owner = nullptr; }
    // The server's close, or the file's time-out: what came so far is judged.
    void judgeAtClose()
    {
        // Only a reply that the reader calls terminated counts as success; one cut short is
        // reported as failed, together with the text that came.
        neturl::SocketPolicyReader::State state = reader.close();
        if (m_owner)
            m_owner->finishSocket(*this, state == neturl::SocketPolicyReader::State::Terminated, reader.text(),
                neturl::SocketPolicyFailure::None);
    }

    // Points at the manager's record, which has to stay at its address while the read is listed:
    // closeSocketPolicy finds the read by comparing this pointer.
    const neturl::PolicyFileRecord* file;
    neturl::SocketPolicyReader reader;

protected:
    void onConnectResult(int result) override
    {
        if (!m_owner)
            return;
        if (result != 0) {
            m_owner->finishSocket(*this, false, std::string(), neturl::SocketPolicyFailure::None);
            return;
        }
        // The manager learns which address really answered before the request goes out, and so
        // before any reply can be judged.
        neturl::IPAddress peer;
        peer.fromSocketAddress(static_cast<const sockaddr*>(getPeerAddress().storage()));
        m_owner->m_manager.socketConnected(*file, peer);
        writeBytes(neturl::SocketPolicyReader::kRequest, uint32_t(neturl::SocketPolicyReader::kRequestBytes));
        flush();
    }
    void onClosed() override
    {
        if (m_owner)
            judgeAtClose();
    }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        if (!m_owner)
            return;
        using State = neturl::SocketPolicyReader::State;
        // On an error the bytes are not given to the reader.
        State state = error ? State::Failed : reader.append(reinterpret_cast<const char*>(bytes), length);
        switch (state) {
        // The one state that keeps the connection open; each of the others ends the load through
        // finishSocket.
        case State::Reading:
            return;
        case State::Terminated:
            m_owner->finishSocket(*this, true, reader.text(), neturl::SocketPolicyFailure::None);
            return;
        case State::TooBig:
            m_owner->finishSocket(*this, false, std::string(), neturl::SocketPolicyFailure::TooBig);
            return;
        case State::NotPolicy:
            m_owner->finishSocket(*this, false, std::string(), neturl::SocketPolicyFailure::NotPolicy);
            return;
        case State::Failed:
            m_owner->finishSocket(*this, false, std::string(), neturl::SocketPolicyFailure::None);
            return;
        }
    }

private:
    PolicyFileLoads* m_owner;
};

// The manager gets the address of the log, so the log has to be declared before it in the class.
// The timer value is narrowed to 32 unsigned bits before it is widened: -1 becomes 4294967295
// instead of a huge 64-bit number.
PolicyFileLoads::PolicyFileLoads(CorePlayer& player, neturl::SecurityContextTable& table)
    : m_player(player)
    , m_log(player)
    , m_manager(table, *this, [&player] { return uint64_t(uint32_t(player.getTimer())); }, &m_log)
{
}

// A second run after an explicit shutDown finds both lists of reads empty.
PolicyFileLoads::~PolicyFileLoads() { shutDown(); }

void PolicyFileLoads::shutDown()
{
    m_manager.shutDown();
    // The operations are found in the process registry: the services may be gone already.
    foundation::ASyncManager* registry = m_player.globals().asyncManager();
    for (const std::unique_ptr<Read>& read : m_reads) {
        // The operation is looked up by its id, so one that has already gone is simply not found.
        foundation::NetworkASync* operation = registry && read->asyncId >= 0 ? registry->findById(read->asyncId) : nullptr;
        if (operation)
            operation->cancel();
    }
    // The sinks go only after their operations are cancelled, because the operations deliver into
    // them.
    m_reads.clear();
    // The loop walks a list of its own, so nothing that happens while connections close can change
    // it underway.
    std::vector<SocketRead*> sockets = std::move(m_socketReads);
    m_socketReads.clear();
    for (SocketRead* read : sockets) {
        // Detached before the close, so that no callback reports to a manager that is already shut
        // down.
        read->detach();
        read->setState(foundation::ConnectionStream::Closed, true);
        if (!read->isCancelled())
            read->cancel();
    }
}

void PolicyFileLoads::loadPolicyFileFor(const std::string& url, neturl::SecurityContext& caller)
{
    // The caller's own URL is the base, so a relative policy URL is read against the address of
    // the code that asks.
    neturl::UrlResolution resolved(url, &caller.getURL(), true);
    m_manager.loadPolicyFile(resolved.url, caller);
}

void PolicyFileLoads::onFrame()
{
    // Runs from the frame and not from a stream callback, so no sink deleted here is still on the
    // call stack.
    m_ended.clear();
    m_manager.onFrame();
}

bool PolicyFileLoads::loadHttpPolicy(const neturl::PolicyFileRecord& file)
{
    CorePlayerServices* services = m_player.services();
    if (!services)
        return false;
    auto read = std::make_unique<Read>(*this, file.requestedURL);
    URLReadRequest request;
    request.url = file.requestedURL;
    request.contentVersion = int(m_player.contentVersion());
    read->asyncId = services->openReadStream(request, *read);
    // On false the sink is deleted with its pointer. It was never listed, and the return value
    // alone tells the manager.
    if (read->asyncId < 0)
        return false;
    m_reads.push_back(std::move(read));
    return true;
}

bool PolicyFileLoads::loadSocketPolicy(const neturl::PolicyFileRecord& file)
{
    auto* read = new SocketRead(*this, file);
    // Listed before connecting, so that a result arriving during the call already finds the read
    // in place.
    m_socketReads.push_back(read);
    // Both members start at -1, so without a redirect each port maps to itself. After
    // redirectSocketPolicyPort(843, 9000) a file on 843 is read from 9000 and other ports stay as
    // they are.
    int32_t port = file.port == m_redirectedPort ? m_redirectedTo : file.port;
    // An address the record already holds is used directly, with the host name passed along;
    // otherwise the connection starts from the name.
    bool started = file.address.isResolved() ? read->connectAddress(socketAddressOf(file.address, port), file.host.c_str(), port)
                                             : read->connect(file.host.c_str(), port);
    // Cancelled but not deleted here, as deletion is the registry's part. The manager learns of
    // the failure from the return value, not through finishSocket.
    if (!started) {
        forgetSocket(read);
        read->detach();
        read->cancel();
        return false;
    }
    return true;
}

void PolicyFileLoads::closeSocketPolicy(const neturl::PolicyFileRecord& file)
{
    for (SocketRead* read : m_socketReads) {
        if (read->file == &file) {
            // Judging removes the read from the list being walked, so the loop must end here.
            read->judgeAtClose();
            return;
        }
    }
}

// Does nothing when the read is not listed, so calling it twice does no harm.
void PolicyFileLoads::forgetSocket(SocketRead* read)
{
    m_socketReads.erase(std::remove(m_socketReads.begin(), m_socketReads.end(), read), m_socketReads.end());
}

void PolicyFileLoads::finishSocket(SocketRead& read, bool success, const std::string& text, neturl::SocketPolicyFailure reason)
{
    const neturl::PolicyFileRecord* file = read.file;
    // The text outlives the connection, which goes now (deleted by the registry later).
    std::string kept = text;
    forgetSocket(&read);
    // Detaching comes before the state change and the cancel, so a close callback they may cause
    // does not judge the same reply again.
    read.detach();
    read.setState(foundation::ConnectionStream::Closed, true);
    if (!read.isCancelled())
        read.cancel();
    // Comes last, when the read is off the list: if the manager asks to close this file's load in
    // reply, closeSocketPolicy finds nothing to do.
    m_manager.socketPolicyLoaded(*file, success, kept, reason);
}

void PolicyFileLoads::finish(Read& read, bool success)
{
    auto found = std::find_if(m_reads.begin(), m_reads.end(), [&read](const std::unique_ptr<Read>& each) {
        return each.get() == &read;
    });
    // A read that has already ended is no longer listed, so a second end callback for it is
    // ignored.
    if (found == m_reads.end())
        return;
    // The read is the caller of this callback: it is deleted at the next frame.
    m_ended.push_back(std::move(*found));
    // Only the emptied pointer is erased. The read itself keeps its address in the other list, so
    // the reference stays good for the lines below.
    m_reads.erase(found);
    neturl::HttpHeaders headers(read.headerText.c_str(), int(neturl::HttpHeaders::Mode::Lines));
    // If no final URL was reported, the requested one stands in for it. The headers are passed as
    // null when none came, so the manager can tell that from a set it was given.
    m_manager.policyLoaded(read.requestedURL, read.finalURL.empty() ? read.requestedURL : read.finalURL, success, read.text,
        read.headerText.empty() ? nullptr : &headers);
}

} // namespace player
