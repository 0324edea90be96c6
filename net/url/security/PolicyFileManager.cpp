/*
 * Decides whether content may reach a URL or socket by consulting policy files, and gets those
 * files loaded. checkURLPermission walks the listed files and either answers the request or parks
 * it in the waiting list of a file not yet settled. onFrame starts loads through the loader, times
 * out sockets and releases parsed socket files; results return through policyLoaded and
 * socketPolicyLoaded, which settle a file's state and send its parked requests through
 * checkURLPermission again. Files of one realm share its meta-policy slots, one for sockets and
 * one for the rest, and these can reject a file that parsed correctly.
 */
#include "net/url/security/PolicyFileManager.h"

#include "net/url/UrlFunctions.h"
#include "net/url/security/PolicyURLs.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"
#include "net/url/security/SocketPolicy.h"

#include <algorithm>

namespace neturl {

namespace {

// Ten seconds on the millisecond clock. Until then a failed file stays listed, so new requests are
// judged by the failure instead of starting another load.
constexpr uint64_t kFailedFileLifetime = 10000;
// The player's clock wraps after 2^31 milliseconds.
constexpr uint64_t kClockPeriod = uint64_t(1) << 31;

// A socket URL of either transport: its host and port.
std::optional<SocketTarget> parseAnySocketURL(const std::string& url)
{
    if (auto plain = parseSocketURL(url, SocketTransport::Plain))
        return plain;
    return parseSocketURL(url, SocketTransport::Tls);
}

// Both schemes differ only in their first three letters, and socketPolicyLoaded relies on that
// when it turns a plain URL into its TLS form.
std::string socketPolicyURL(bool tls, const std::string& host, int32_t port)
{
    return std::string(tls ? "tlssocket://" : "xmlsocket://") + host + ":" + std::to_string(port);
}

// Two addresses differ only when both are known.
bool socketAddressesDiffer(const IPAddress& a, const IPAddress& b)
{
    return a.isResolved() && b.isResolved() && !(a == b);
}

// The colon is part of each test, so an https URL cannot be taken for http. setURL handles socket
// URLs before it calls this.
PolicyKind kindOfURL(const std::string& url)
{
    if (startsWithAfterSpace(url, "https:"))
        return PolicyKind::Https;
    if (startsWithAfterSpace(url, "http:"))
        return PolicyKind::Http;
    if (startsWithAfterSpace(url, "ftp:"))
        return PolicyKind::Ftp;
    return PolicyKind::Other;
}

// Expects a bare type: policyLoaded has already cut off parameters and blanks.
bool isPolicyContentType(const std::string& type)
{
    return equalsNoCase(type, "text/x-cross-domain-policy") || equalsNoCase(type, "text/cross-domain-policy");
}

// Text made of blanks alone gives an empty string. The end index is that of the last kept
// character, hence the added one.
std::string trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

} // namespace

// Tells whether the file has a say over the target, not whether it grants anything; matches
// decides that.
bool PolicyFileRecord::covers(const std::string& target) const
{
    // Port and transport are left out on purpose: the port is tested against the grant's ranges,
    // and checkURLPermission tests the transport before it allows.
    if (isSocket()) {
        // The host must match whole: "xmlsocket://intra" covers no "xmlsocket://intranet:80".
        std::optional<SocketTarget> socket = parseAnySocketURL(target);
        return socket && equalsNoCase(socket->host, host);
    }
    return policyCovers(directory, tlsDirectory, target);
}

bool PolicyFileRecord::isTls() const
{
    return isSocket() && startsWithNoCase(url, 0, "tlssocket://");
}

// Derives everything that depends on the address. It runs when the record is made and again in
// policyLoaded, so after a redirect the file covers the directory it finally came from.
void PolicyFileRecord::setURL(const std::string& text)
{
    url = text;
    if (std::optional<SocketTarget> socket = parseAnySocketURL(text)) {
        kind = PolicyKind::Socket;
        host = socket->host;
        port = socket->port;
        isMaster = port == PolicyFileManager::kMasterSocketPort;
        plainSocket = !startsWithNoCase(text, 0, "tlssocket://");
        directory = "xmlsocket://" + host;
        tlsDirectory = "tlssocket://" + host;
        return;
    }
    // A URL that is its own default policy URL is the master file of its host.
    isMaster = text == defaultPolicyURL(text);
    directory = policyDirectory(text);
    kind = kindOfURL(text);
}

PolicyFileManager::PolicyFileManager(SecurityContextTable& table, PolicyLoader& loader, Clock clock, PolicyLog* log)
    : m_table(table)
    , m_loader(loader)
    , m_clock(std::move(clock))
    , m_log(log)
{
}

PolicyFileManager::~PolicyFileManager() = default;

void PolicyFileManager::message(PolicyLevel level, int id, std::vector<std::string> arguments)
{
    if (m_log)
        m_log->policyMessage(level, id, arguments);
}

// The request is completed in either case. An id of 0 skips the message, for callers that have
// reported a reason of their own or refuse silently.
void PolicyFileManager::refuse(URLPermissionRequest& request, int id)
{
    if (id)
        message(PolicyLevel::Error, id, { request.targetText, request.requesterText });
    request.complete(false, m_shuttingDown);
}

// A redirected file answers to both its addresses, so it is not fetched again under the second
// one.
PolicyFileRecord* PolicyFileManager::findByURL(const std::string& url) const
{
    for (const auto& file : m_files) {
        if (equalsNoCase(file->requestedURL, url) || equalsNoCase(file->finalURL, url))
            return file.get();
    }
    return nullptr;
}

// requestedURL stays as given because policyLoaded finds the record by it; finalURL and url follow
// a redirect.
std::unique_ptr<PolicyFileRecord> PolicyFileManager::newFile(const std::string& url, SecurityDomain* realm, bool isExplicit) const
{
    auto file = std::make_unique<PolicyFileRecord>();
    file->requestedURL = url;
    file->finalURL = url;
    file->setURL(url);
    file->realm = realm;
    file->isExplicit = isExplicit;
    file->log = m_log;
    return file;
}

// Nothing is fetched here; onFrame starts the load. The returned pointer is owned by m_files and
// survives growth of the list, since the records sit behind unique_ptr. It is null during
// shutdown.
PolicyFileRecord* PolicyFileManager::addHttpFile(const std::string& url, SecurityDomain* realm, bool isExplicit, bool loadViaStream)
{
    if (m_shuttingDown)
        return nullptr;
    std::unique_ptr<PolicyFileRecord> file = newFile(url, realm, isExplicit);
    file->loadViaStream = loadViaStream;
    file->metaPolicy = realm ? &realm->metaPolicy() : nullptr;
    m_files.push_back(std::move(file));
    return m_files.back().get();
}

// One request may pass through here several times, because processWaiting calls this again when
// the file it waited for settles. Each pass judges the files afresh, so nothing is carried over
// from the last one except what is stored in the request.
void PolicyFileManager::checkURLPermission(std::shared_ptr<URLPermissionRequest> request)
{
    if (m_shuttingDown) {
        request->complete(false, true);
        return;
    }
    // Cleared on the first pass, so the reason messages are not repeated when the request returns
    // from a waiting list.
    bool firstPass = std::exchange(request->firstPass, false);
    const std::string& target = request->targetURL;
    if (hasNonAsciiPath(target)) {
        message(PolicyLevel::Error, kConsolePolicyNonAsciiTarget, { target });
        refuse(*request, 0);
        return;
    }
    // An empty header list would satisfy any header grant in matches, so it is refused before it
    // gets there.
    if (request->wantsHeaders && request->headerNames.empty()) {
        refuse(*request, 0);
        return;
    }
    if (firstPass && !request->quiet) {
        if (request->wantsData)
            message(PolicyLevel::Ok, kConsolePolicyReasonData, { request->targetText, request->requesterText });
        if (request->wantsHeaders)
            message(PolicyLevel::Ok, kConsolePolicyReasonHeaders, { request->targetText, request->requesterText });
    }
    // Done before the walk, so an expired failure does not count as a listed master and block a
    // new load.
    forgetOldFailures();

    const SecurityContext* context = request->context;
    bool localWithNetwork = context && context->sandboxType() == SandboxType::LocalWithNetwork;
    bool exact = request->matchMode != URLPermissionRequest::MatchMode::Superdomain;
    // Local content with network access has no domain to offer; "*" means that only grants to
    // everyone can admit it.
    std::string requesterDomain = localWithNetwork ? std::string("*") : getDomainOfURL(request->requesterURL, exact);
    bool requesterNotHttps = !startsWithAfterSpace(request->requesterURL, "https:");
    std::optional<SocketTarget> socket = parseAnySocketURL(target);
    if (!socket && !isNetworkURL(target)) {
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    SecurityDomain* realm = m_table.getRemoteDomainForHost(socket ? socket->host : target);
    if (!realm) {
        refuse(*request, 0);
        return;
    }
    if (socket) {
        request->port = socket->port;
        // False means the request was already answered or moved into a waiting list, so it must
        // not be touched afterwards.
        if (!prepareSocketRequest(request, socket->host, realm, firstPass))
            return;
    }
    // For a socket this is the target itself, that is, the policy served on the target's own port.
    std::string master = socket ? target : normalisedPolicyURL(defaultPolicyURL(target));

    // True once the master is listed in any state, failed or rejected included. This is what keeps
    // a returning request from starting the same load again.
    bool masterListed = false;
    PolicyFileRecord* pending = nullptr;
    bool refusedByPolicy = false;
    bool dataGranted = !request->wantsData;
    bool headersGranted = !request->wantsHeaders;
    // Newest files come first. Data and headers are collected separately, so one file may grant
    // the data and another the headers.
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        PolicyFileRecord& file = **it;
        if (socket && file.isSocket() && socketAddressesDiffer(file.address, request->address))
            continue;
        // A socket without an address would connect by name, perhaps to another server than
        // the one whose file this is: only a file read from no address may grant it.
        if (socket && file.isSocket() && file.address.isResolved() && !request->address.isResolved())
            continue;
        if (equalsNoCase(file.requestedURL, master) || equalsNoCase(file.finalURL, master))
            masterListed = true;
        if (!file.covers(target))
            continue;
        // The walk goes on, because an older file that is already valid may allow the request
        // without waiting.
        if (file.isPending()) {
            pending = &file;
            continue;
        }
        if (file.state != PolicyFileRecord::State::Valid)
            continue;
        bool granted = false;
        // For a socket a single access grant settles both questions, since no headers are
        // involved.
        if (socket && file.isSocket()) {
            if (file.matches(PolicyFile::Access, requesterDomain, requesterNotHttps, {}, socket->port))
                dataGranted = headersGranted = granted = true;
        } else {
            // The port of -1 tells matches to leave out its port test.
            if (!dataGranted && file.matches(PolicyFile::Access, requesterDomain, requesterNotHttps, {}, -1))
                dataGranted = granted = true;
            if (!headersGranted && file.matches(PolicyFile::Headers, requesterDomain, requesterNotHttps, request->headerNames, -1))
                headersGranted = granted = true;
        }
        if (dataGranted && headersGranted) {
            // A TLS socket is granted only by a file that came over TLS.
            if (request->tlsSocket && !file.isTls()) {
                refuse(*request, kConsoleRequestDeniedNoPolicy);
                return;
            }
            if (!request->quiet)
                message(PolicyLevel::Ok, kConsoleRequestAllowedByPolicy, { request->targetText, request->requesterText, file.url });
            request->complete(true, m_shuttingDown);
            return;
        }
        // The file covers the target but added nothing. If no other file allows the request, this
        // later rules out the legacy domain match.
        if (!granted)
            refusedByPolicy = true;
    }
    // A probe starts no load from here on. It stores 3, without completing the request, when a
    // pending or unlisted file could still change the answer.
    if (request->probeOnly) {
        if (pending || !masterListed) {
            request->probeResult = 3;
            return;
        }
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    // Waits for one pending file only; if others are still open when it settles, the next pass
    // parks the request again.
    if (pending) {
        pending->waiting.push_back(std::move(request));
        return;
    }
    // The target's own port is asked only when the socket meta-policy is All, because under any
    // other value such a file would not count.
    if (!masterListed && socket && realm->socketMetaPolicy().value == MetaPolicy::All) {
        // The policy the target's own port serves.
        PolicyFileRecord* file = addSocketFile(master, socket->host, socket->port, request->address, realm, false);
        if (file)
            file->waiting.push_back(std::move(request));
        return;
    }
    // Under None not even the master file could grant anything, so the load is spared.
    if (!masterListed && !socket && realm->metaPolicy().value != MetaPolicy::None) {
        PolicyFileRecord* file = addHttpFile(master, realm, false, request->loadPolicyViaStream);
        if (file)
            file->waiting.push_back(std::move(request));
        return;
    }
    if (socket && !request->address.isResolved()) {
        message(PolicyLevel::Error, kConsoleSocketUnavailable, { request->targetText, request->requesterText });
        refuse(*request, 0);
        return;
    }
    if (socket && socket->port >= 1024 && equalsNoCase(requesterDomain, socket->host)) {
        // Sockets to the content's own host need a policy file like any other.
        message(PolicyLevel::Error, kConsoleSocketPortOnOwnHost, { request->requesterText });
        refuse(*request, 0);
        return;
    }
    // The domain fallback is only for targets on which no valid file has spoken.
    if (refusedByPolicy) {
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    checkLegacyDomainMatch(*request);
}

// Files with waiting requests are kept, since erasing them would lose those requests unanswered.
// During the walk in onFrame nothing is erased, because that loop holds an index and a reference
// into the list.
void PolicyFileManager::forgetOldFailures()
{
    if (m_walkDepth)
        return;
    uint64_t now = m_clock();
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                      [&](const std::unique_ptr<PolicyFileRecord>& file) {
                          return file->state == PolicyFileRecord::State::Failed && file->waiting.empty()
                              && now - file->failTime >= kFailedFileLifetime;
                      }),
        m_files.end());
}

// getMasterSocketPolicy accepts a file without an address for any address. An old failure of that
// kind would therefore answer a request whose address has since become known or is being looked up
// again.
void PolicyFileManager::forgetUnaddressedFailures(const std::string& host)
{
    if (m_walkDepth)
        return;
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                      [&](const std::unique_ptr<PolicyFileRecord>& file) {
                          return file->isSocket() && file->state == PolicyFileRecord::State::Failed
                              && file->waiting.empty() && !file->address.isResolved() && equalsNoCase(file->host, host);
                      }),
        m_files.end());
}

// Makes sure the host's master socket file is settled before any other socket file is judged.
// Returns false once the request has been refused or moved into that file's waiting list; it is
// taken by reference because of that move.
bool PolicyFileManager::prepareSocketRequest(
    std::shared_ptr<URLPermissionRequest>& request, const std::string& host, SecurityDomain* realm, bool firstPass)
{
    // Borrows the address the realm already knows, unless a fresh lookup was asked for.
    if (!request->address.isResolved() && realm->address().isResolved() && !request->lookUpAgain) {
        request->address = realm->address();
        request->addressSource = 2;
    }
    if (firstPass && (request->addressSource == 1 || request->lookUpAgain))
        forgetUnaddressedFailures(host);
    PolicyFileRecord* master = getMasterSocketPolicy(host, request->address, request->tlsSocket);
    if (!master) {
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return false;
    }
    // The master file may set the realm's socket meta-policy, so nothing further can be decided
    // while it is loading.
    if (master->isPending()) {
        master->waiting.push_back(std::move(request));
        return false;
    }
    // Comes after the master has settled, because registered files are accepted or rejected by the
    // meta-policy it left behind.
    createRegisteredSocketPolicies(host, request->address, realm);
    return true;
}

// Returns the newest matching record whatever its outcome, so a failed master is not requested
// again while it stays listed. Duplicates are passed over in favour of the record they duplicate.
// Null means there is no realm or shutdown has begun.
PolicyFileRecord* PolicyFileManager::getMasterSocketPolicy(const std::string& host, const IPAddress& address, bool tls)
{
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        PolicyFileRecord& file = **it;
        if (file.isSocket() && file.port == kMasterSocketPort && file.state != PolicyFileRecord::State::Duplicate
            && equalsNoCase(file.host, host) && (!file.address.isResolved() || file.address == address))
            return &file;
    }
    // A master port that content registered itself makes the file explicit, which frees it from
    // the timeout and turns its load warnings into errors.
    bool registered = std::any_of(m_socketSources.begin(), m_socketSources.end(), [&](const SocketPolicySource& source) {
        return source.host == host && source.port == kMasterSocketPort;
    });
    SecurityDomain* realm = m_table.getRemoteDomainForHost(host);
    if (!realm)
        return nullptr;
    return addSocketFile(socketPolicyURL(tls, host, kMasterSocketPort), host, kMasterSocketPort, address, realm, registered);
}

void PolicyFileManager::createRegisteredSocketPolicies(const std::string& host, const IPAddress& address, SecurityDomain* realm)
{
    for (const SocketPolicySource& source : m_socketSources) {
        if (source.host != host)
            continue;
        // The address is part of the comparison, so the same source is read again for a host that
        // now has another address.
        bool exists = std::any_of(m_files.begin(), m_files.end(), [&](const std::unique_ptr<PolicyFileRecord>& file) {
            return file->isSocket() && equalsNoCase(file->host, host) && file->port == source.port && file->address == address;
        });
        if (exists)
            continue;
        PolicyFileRecord* file = addSocketFile(source.url, host, source.port, address, realm, true);
        MetaPolicy meta = realm->socketMetaPolicy().value;
        // Socket files other than the master count only under All. The rejected record stays
        // listed, so the test above finds it next time and the message is not repeated.
        if (file && meta != MetaPolicy::All) {
            file->state = PolicyFileRecord::State::Rejected;
            message(PolicyLevel::Error, kConsoleMetaPolicyReject, { file->url, metaPolicyName(meta) });
        }
    }
}

// The record is only listed here; onFrame opens the connection. Null during shutdown.
PolicyFileRecord* PolicyFileManager::addSocketFile(const std::string& url, const std::string& host, int32_t port,
    const IPAddress& address, SecurityDomain* realm, bool isExplicit)
{
    if (m_shuttingDown)
        return nullptr;
    std::unique_ptr<PolicyFileRecord> file = newFile(url, realm, isExplicit);
    file->host = host;
    file->port = port;
    file->address = address;
    file->hostIsLocal = address.isLoopback() || equalsNoCase(host, "localhost");
    // Files that content asked for by name may take as long as they need; the ones the manager
    // adds by itself are timed.
    file->timeoutApplies = !isExplicit;
    file->metaPolicy = &realm->socketMetaPolicy();
    m_files.push_back(std::move(file));
    return m_files.back().get();
}

// Compares addresses without reading the record, so a late callback for one already forgotten
// gives null. It also turns the loader's const reference into a record that may be changed.
PolicyFileRecord* PolicyFileManager::listed(const PolicyFileRecord& file) const
{
    for (const auto& each : m_files) {
        if (each.get() == &file)
            return each.get();
    }
    return nullptr;
}

// Matters only for a connection made by name. Once the peer is known, the file and its waiting
// requests are tied to that address, so they are judged against files of the same server.
void PolicyFileManager::socketConnected(const PolicyFileRecord& record, const IPAddress& peer)
{
    PolicyFileRecord* file = listed(record);
    if (m_shuttingDown || !file || !file->isSocket() || file->state != PolicyFileRecord::State::Loading
        || file->address.isResolved() || !peer.isResolved())
        return;
    file->address = peer;
    file->hostIsLocal = file->hostIsLocal || peer.isLoopback();
    for (const auto& request : file->waiting) {
        request->address = peer;
        request->addressSource = 3;
    }
    if (!(file->realm->address() == peer)) {
        // Another address may be another server: its socket meta-policy is learnt again.
        file->realm->setAddress(peer);
        file->realm->socketMetaPolicy() = MetaPolicySlot {};
    }
    // Another record may already stand for this host, port and address. This one then steps back,
    // and its waiting requests are judged by the other when the load ends.
    for (const auto& other : m_files) {
        if (other.get() != file && other->isSocket() && equalsNoCase(other->host, file->host) && other->port == file->port
            && other->address == peer && other->state != PolicyFileRecord::State::Duplicate) {
            file->state = PolicyFileRecord::State::Duplicate;
            return;
        }
    }
}

// Ends a load that onFrame started, whether it succeeded or not, and must be reached for the
// load's slot to be given back.
void PolicyFileManager::socketPolicyLoaded(const PolicyFileRecord& record, bool success, const std::string& text,
    SocketPolicyFailure reason)
{
    PolicyFileRecord* found = listed(record);
    if (m_shuttingDown || !found || !found->isSocket())
        return;
    PolicyFileRecord& file = *found;
    // A second report for the same load stops here, so its slot is not released twice.
    if (file.state != PolicyFileRecord::State::Loading && file.state != PolicyFileRecord::State::Duplicate)
        return;
    m_activeSocketLoads = std::max(0, m_activeSocketLoads - 1);
    // The text is ignored, since another record already speaks for this server; the requests only
    // need a new pass.
    if (file.state == PolicyFileRecord::State::Duplicate) {
        processWaiting(file);
        return;
    }
    MetaPolicySlot& meta = file.realm->socketMetaPolicy();
    PolicyLevel badLevel = file.isExplicit ? PolicyLevel::Error : PolicyLevel::Warning;
    if (success) {
        // Parsed before the slot is given its default, because a site-control element in the
        // master file may fill it first.
        bool valid = file.parse(text);
        if (meta.value == MetaPolicy::Unset)
            meta = { MetaPolicy::All, MetaPolicySource::Default };
        if (file.tlsRequired && !m_shuttingDown) {
            // The server asks for its policy over TLS: the same file is read again that way.
            std::string tlsURL = "tls" + file.url.substr(3);
            PolicyFileRecord* retry = addSocketFile(tlsURL, file.host, file.port, file.address, file.realm, file.isExplicit);
            retry->timeoutApplies = file.timeoutApplies;
        }
        // A master that declares None switches off its own grants too, which is reported when it
        // had any.
        if (file.isMaster && meta.value == MetaPolicy::None) {
            file.state = PolicyFileRecord::State::Rejected;
            if (!file.accessGrants.empty())
                message(PolicyLevel::Error, kConsoleMasterSelfInvalidated, { file.url });
        } else if (valid) {
            file.state = PolicyFileRecord::State::Valid;
            message(PolicyLevel::Ok, kConsoleGoodPolicyFile, { file.url });
        } else {
            file.state = PolicyFileRecord::State::Rejected;
            // A file that asked for TLS is rejected only in its plain form, so it is not reported
            // as malformed.
            if (!file.tlsRequired)
                message(badLevel, kConsoleBadPolicyFile, { file.url });
        }
    } else if (file.timedOut) {
        // No message here, because onFrame reported the timeout when it closed the connection.
        file.state = PolicyFileRecord::State::Failed;
        file.failTime = m_clock();
    } else if (reason == SocketPolicyFailure::NotPolicy) {
        message(badLevel, kConsoleBadPolicyFile, { file.requestedURL });
        // Rejected, not Failed: the server did answer, so forgetOldFailures does not drop the
        // record and no retry follows.
        file.state = PolicyFileRecord::State::Rejected;
    } else if (reason == SocketPolicyFailure::TooBig) {
        message(PolicyLevel::Error, kConsolePolicyFileTooBig, { file.requestedURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else {
        file.state = PolicyFileRecord::State::Failed;
        file.failTime = m_clock();
        if (file.isExplicit)
            message(PolicyLevel::Error, kConsoleNoPolicyFile, { file.requestedURL });
    }
    // Applies to failures as well. With nothing on the master port the slot becomes All, which
    // lets checkURLPermission go on to ask the target's own port.
    if (meta.value == MetaPolicy::Unset)
        meta = { MetaPolicy::All, MetaPolicySource::Default };
    // The requests stay parked until onFrame turns the state back to Valid. A file that ended in
    // another state is answered at once.
    if (file.state == PolicyFileRecord::State::Valid) {
        // Answered at the next frame.
        file.state = PolicyFileRecord::State::ParsedSocket;
        return;
    }
    processWaiting(file);
}

// The last resort when no policy file decided. It needs a superdomain match, the same domain on
// both sides and a context that is not local with network access; then the host's setting must be
// Permissive.
void PolicyFileManager::checkLegacyDomainMatch(URLPermissionRequest& request)
{
    const SecurityContext* context = request.context;
    bool eligible = context && context->sandboxType() != SandboxType::LocalWithNetwork
        && request.matchMode == URLPermissionRequest::MatchMode::Superdomain
        && isSameDomain(request.requesterURL, request.targetURL, false);
    // A request that is not eligible, or whose context has no table, is treated as Restrictive and
    // so refused.
    LegacyDomainMatching setting = eligible && context->table() ? context->table()->host().legacyDomainMatching()
                                                                : LegacyDomainMatching::Restrictive;
    // Unset asks the settings manager, which on this platform never answers: the request is
    // refused rather than left waiting for ever.
    if (setting == LegacyDomainMatching::Permissive) {
        request.complete(true, m_shuttingDown);
        return;
    }
    refuse(request, kConsoleRequestDeniedNoPolicy);
}

// Takes the result of a load started by onFrame and finds its record by the requested URL, since a
// redirect may have changed the final one. The order matters: response headers are applied to the
// realm's slot before the body is parsed, so a header outranks the file's own site-control
// element.
void PolicyFileManager::policyLoaded(const std::string& requestedText, const std::string& finalText, bool success,
    const std::string& text, const HttpHeaders* responseHeaders)
{
    if (m_shuttingDown)
        return;
    std::string requested = normalisedPolicyURL(requestedText);
    PolicyFileRecord* found = nullptr;
    for (const auto& file : m_files) {
        if (equalsNoCase(file->requestedURL, requested)) {
            found = file.get();
            break;
        }
    }
    if (!found)
        return;
    PolicyFileRecord& file = *found;
    if (!success) {
        // Nobody is told about a missing file that no request is waiting for.
        if (!file.waiting.empty())
            message(file.isExplicit ? PolicyLevel::Error : PolicyLevel::Warning, kConsoleNoPolicyFile, { file.requestedURL });
        file.state = PolicyFileRecord::State::Failed;
        file.failTime = m_clock();
        // Needed for failures too, so that waiting requests and dependent files are not left
        // hanging.
        finishPolicy(file);
        return;
    }
    // Kept from before setURL, which may clear isMaster when the master was redirected to another
    // path. Such a file must not be made to wait for the master, which is itself.
    bool wasMaster = file.isMaster;
    std::string finalURL = normalisedPolicyURL(finalText.empty() ? requestedText : finalText);
    std::string previousDirectory = file.directory;
    file.finalURL = finalURL;
    file.setURL(finalURL);
    MetaPolicySlot& meta = file.realm->metaPolicy();

    bool acceptable = true;
    bool noneThisResponse = false;
    if (file.kind == PolicyKind::Http || file.kind == PolicyKind::Https) {
        if (responseHeaders && responseHeaders->hasHeaders()) {
            std::string type;
            responseHeaders->getHeader("Content-Type", type);
            // "text/xml; charset=utf-8" is reduced to "text/xml".
            file.contentType = trimmed(type.substr(0, type.find(';')));
            acceptable = startsWithNoCase(file.contentType, 0, "text/") || equalsNoCase(file.contentType, "application/xml")
                || equalsNoCase(file.contentType, "application/xhtml+xml");
            std::string header;
            if (responseHeaders->getHeader("X-Permitted-Cross-Domain-Policies", header)
                || responseHeaders->getHeader("Permitted-Cross-Domain-Policies", header)) {
                // This value concerns the current response alone, so it is held in a local and
                // rejects this file without making the realm's slot None.
                noneThisResponse = parseMetaPolicyHeader(header).noneThisResponse;
                applyMetaPolicyHeader(meta, header, finalURL, m_log);
            }
        } else {
            // Without headers there is neither a type to check nor a declared policy to read, so
            // All is assumed and the file is judged by its content. The warning is given once for
            // the life of the manager.
            meta.value = MetaPolicy::All;
            meta.source = MetaPolicySource::Assumed;
            if (!std::exchange(m_warnedNoHeaders, true))
                message(PolicyLevel::Warning, kConsolePolicyFileNoHeaders, { finalURL });
        }
    }
    // A redirect within the domain is allowed, but the file now speaks for another directory than
    // the one asked for, which is worth a warning.
    if (!equalsNoCase(requested, finalURL) && isSameDomain(requested, finalURL, true) && previousDirectory != file.directory)
        message(PolicyLevel::Warning, kConsolePolicyFileRedirect, { requested, finalURL });

    // Looks for a record that already stands for the final address, so that the same document is
    // not held twice.
    PolicyFileRecord* other = nullptr;
    for (const auto& candidate : m_files) {
        if (candidate.get() != &file && candidate->state != PolicyFileRecord::State::Duplicate
            && (equalsNoCase(candidate->requestedURL, finalURL) || equalsNoCase(candidate->finalURL, finalURL)))
            other = candidate.get();
    }
    // The tests run from the address to the content, and the body is parsed only if none of them
    // settles the file. A document from another domain therefore cannot reach the realm's slot
    // through its site-control element.
    if (hasNonAsciiPath(finalURL)) {
        message(PolicyLevel::Error, kConsolePolicyFileNonAsciiPath, { finalURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else if (!isSameDomain(requested, finalURL, true)) {
        message(PolicyLevel::Error, kConsolePolicyFileCrossDomain, { requested, finalURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else if (other) {
        // The record stays listed, so its requested URL still counts as loaded, while the other
        // record supplies the grants.
        file.state = PolicyFileRecord::State::Duplicate;
    } else if (noneThisResponse) {
        message(PolicyLevel::Error, kConsolePolicyFileNoneThisResponse, { finalURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else if (acceptable) {
        if (file.parse(text)) {
            file.state = PolicyFileRecord::State::Valid;
        } else {
            message(PolicyLevel::Error, kConsoleBadPolicyFile, { finalURL });
            file.state = PolicyFileRecord::State::Rejected;
        }
    } else {
        if (file.contentType.empty())
            message(PolicyLevel::Error, kConsoleNoPolicyFileType, { finalURL });
        else
            message(PolicyLevel::Error, kConsoleBadPolicyFileType, { finalURL, file.contentType });
        file.state = PolicyFileRecord::State::Rejected;
    }

    // A file elsewhere on the host cannot be accepted while no meta-policy is known, because the
    // master may forbid it.
    if (file.state == PolicyFileRecord::State::Valid && !wasMaster && !file.isMaster && meta.value == MetaPolicy::Unset) {
        std::string masterURL = normalisedPolicyURL(defaultPolicyURL(finalURL));
        PolicyFileRecord* masterFile = findByURL(masterURL);
        if (!masterFile)
            masterFile = addHttpFile(masterURL, file.realm, false, file.loadViaStream);
        if (masterFile && masterFile->isPending()) {
            // Set back to Loading so that requests keep waiting. It also protects the raw pointer
            // stored next, since only files in the Failed state are erased.
            file.state = PolicyFileRecord::State::Loading;
            masterFile->dependents.push_back(&file);
            return;
        }
    }
    finishPolicy(file);
}

// Weighs a parsed file against the realm's meta-policy, then answers its waiting requests and
// settles the files that waited for it. Files that are not Valid skip the weighing but still
// release both.
void PolicyFileManager::finishPolicy(PolicyFileRecord& file)
{
    if (file.state == PolicyFileRecord::State::Valid) {
        MetaPolicySlot& meta = file.realm->metaPolicy();
        bool keep = true;
        switch (meta.value) {
        case MetaPolicy::All:
            break;
        case MetaPolicy::ByContentType:
            keep = isPolicyContentType(file.contentType);
            break;
        case MetaPolicy::ByFtpFilename: {
            size_t slash = file.finalURL.rfind('/');
            // The slash is part of the comparison, so "/pub/crossdomain.xml" passes and
            // "/pub/my-crossdomain.xml" does not.
            keep = slash != std::string::npos && equalsNoCase(file.finalURL.substr(slash), "/crossdomain.xml");
            break;
        }
        case MetaPolicy::MasterOnly:
            keep = file.isMaster;
            break;
        case MetaPolicy::None:
            keep = false;
            break;
        // Nobody declared a policy, so this file fixes one for the realm and for files that come
        // later. A policy content type leads to ByContentType and keeps the file; otherwise
        // MasterOnly applies and the file stays only if it is the master.
        case MetaPolicy::Unset:
            if (isPolicyContentType(file.contentType)) {
                message(PolicyLevel::Warning, kConsoleMetaPolicyImplicit, { file.realm->origin().getHost(), file.finalURL });
                meta = { MetaPolicy::ByContentType, MetaPolicySource::ContentType };
            } else {
                message(PolicyLevel::Warning, kConsoleMetaPolicyDefault, { file.realm->origin().getHost() });
                meta = { MetaPolicy::MasterOnly, MetaPolicySource::Default };
                keep = file.isMaster;
            }
            break;
        }
        if (keep) {
            message(PolicyLevel::Ok, kConsoleGoodPolicyFile, { file.finalURL });
        } else {
            file.state = PolicyFileRecord::State::Rejected;
            // A master that declared None itself while listing grants gets a message of its own,
            // since the contradiction lies within one file.
            bool selfInvalidated = file.isMaster && meta.value == MetaPolicy::None && meta.source == MetaPolicySource::MasterFile
                && !file.accessGrants.empty();
            if (selfInvalidated)
                message(PolicyLevel::Error, kConsoleMasterSelfInvalidated, { file.finalURL });
            else
                message(PolicyLevel::Error, kConsoleMetaPolicyReject, { file.finalURL, metaPolicyName(meta.value) });
        }
    }
    processWaiting(file);
    // Moved out before the loop because the calls below recurse. If the master failed, the slot
    // may still be Unset, and the first dependent then settles it through the default above.
    std::vector<PolicyFileRecord*> dependents = std::move(file.dependents);
    file.dependents.clear();
    for (PolicyFileRecord* dependent : dependents) {
        dependent->state = PolicyFileRecord::State::Valid;
        finishPolicy(*dependent);
    }
}

// The list is taken over first because checkURLPermission may park a request again, even in this
// same file, and that must not change the list being walked.
void PolicyFileManager::processWaiting(PolicyFileRecord& file)
{
    std::vector<std::shared_ptr<URLPermissionRequest>> waiting = std::move(file.waiting);
    file.waiting.clear();
    for (auto& request : waiting)
        checkURLPermission(std::move(request));
}

// Drives all loading: a file that was only listed elsewhere is started here, and a parsed socket
// file has its requests answered here.
void PolicyFileManager::onFrame()
{
    if (m_shuttingDown)
        return;
    forgetOldFailures();
    // Loads and answers may add files (a master a file waits for, a TLS retry): walk by index,
    // and forget no file meanwhile.
    ++m_walkDepth;
    for (size_t i = 0; i < m_files.size() && !m_shuttingDown; ++i) {
        PolicyFileRecord& file = *m_files[i];
        if (file.state == PolicyFileRecord::State::ParsedSocket) {
            file.state = PolicyFileRecord::State::Valid;
            processWaiting(file);
            continue;
        }
        // The modulo keeps the elapsed time right when the clock wraps. With a start of 2^31 -
        // 1000 and a current value of 500, the unsigned difference is huge, but its remainder is
        // 1500.
        if (file.state == PolicyFileRecord::State::Loading && file.isSocket() && file.timeoutApplies && !file.timedOut
            && (m_clock() - file.startTime) % kClockPeriod >= kSocketPolicyTimeout) {
            // Set before the connection is closed, so a failure reported from within that call is
            // already treated as a timeout. It also keeps the timeout from firing twice.
            file.timedOut = true;
            message(PolicyLevel::Warning, kConsolePolicyFileSocketTimeout, { file.url });
            m_loader.closeSocketPolicy(file);
            continue;
        }
        if (file.state != PolicyFileRecord::State::New)
            continue;
        if (file.isSocket()) {
            // The file stays New and is tried again on a later frame. The walk continues, so HTTP
            // files further on can still start.
            if (m_activeSocketLoads >= kMaxActiveSocketLoads)
                continue;
            // State and count are set before the loader is called, because socketPolicyLoaded
            // ignores a file that is not Loading and gives back a slot that must already be taken.
            file.state = PolicyFileRecord::State::Loading;
            ++m_activeSocketLoads;
            file.startTime = m_clock();
            // A load that could not start takes the normal failure path, which returns the slot
            // and answers the waiting requests.
            if (!m_loader.loadSocketPolicy(file))
                socketPolicyLoaded(file, false, std::string());
            continue;
        }
        file.state = PolicyFileRecord::State::Loading;
        file.startTime = m_clock();
        if (!m_loader.loadHttpPolicy(file))
            policyLoaded(file.requestedURL, file.requestedURL, false, std::string(), nullptr);
    }
    --m_walkDepth;
}

// Content asks for a policy file by name. A socket URL is only registered here; its record is made
// when a request for that host arrives. Any other URL is listed at once for onFrame to load.
void PolicyFileManager::loadPolicyFile(const std::string& url, const SecurityContext& context)
{
    for (bool tls : { false, true }) {
        std::optional<SocketTarget> socket = parseSocketURL(url, tls ? SocketTransport::Tls : SocketTransport::Plain);
        if (!socket)
            continue;
        // One registered port for each host: a second for the same host is ignored.
        bool registered = std::any_of(m_socketSources.begin(), m_socketSources.end(),
            [&](const SocketPolicySource& source) { return equalsNoCase(source.host, socket->host); });
        if (!registered)
            m_socketSources.push_back({ socketPolicyURL(tls, socket->host, socket->port), socket->host, socket->port });
        return;
    }
    std::string normalised = normalisedPolicyURL(url);
    // A file already listed under either of its addresses is not added again, and URLs outside the
    // network are ignored without a message.
    if (findByURL(normalised) || !isNetworkURL(normalised))
        return;
    // The context must itself be allowed to load the URL, or asking for a policy file would be a
    // way around the sandbox rules.
    if (checkLoadURL(normalised, &context, AccessKind::Data, false) != kVerdictAllowed)
        return;
    addHttpFile(normalised, m_table.getRemoteDomainForHost(normalised), true, false);
}

} // namespace neturl
