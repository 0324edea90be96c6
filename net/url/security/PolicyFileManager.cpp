#include "net/url/security/PolicyFileManager.h"

#include "net/url/UrlFunctions.h"
#include "net/url/security/PolicyURLs.h"
#include "net/url/security/SandboxChecks.h"
#include "net/url/security/SecurityContext.h"
#include "net/url/security/SecurityHost.h"

#include <algorithm>

namespace neturl {

namespace {

constexpr uint64_t kFailedFileLifetime = 10000;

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

bool isPolicyContentType(const std::string& type)
{
    return equalsNoCase(type, "text/x-cross-domain-policy") || equalsNoCase(type, "text/cross-domain-policy");
}

std::string trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start, end - start + 1);
}

} // namespace

bool PolicyFileRecord::covers(const std::string& url) const
{
    return policyCovers(directory, tlsDirectory, url);
}

void PolicyFileRecord::setURL(const std::string& text)
{
    url = text;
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

void PolicyFileManager::refuse(URLPermissionRequest& request, int id)
{
    if (id)
        message(PolicyLevel::Error, id, { request.targetText, request.requesterText });
    request.complete(false, m_shuttingDown);
}

PolicyFileRecord* PolicyFileManager::findByURL(const std::string& url) const
{
    for (const auto& file : m_files) {
        if (equalsNoCase(file->requestedURL, url) || equalsNoCase(file->finalURL, url))
            return file.get();
    }
    return nullptr;
}

PolicyFileRecord* PolicyFileManager::addHttpFile(const std::string& url, SecurityDomain* realm, bool isExplicit, bool loadViaStream)
{
    if (m_shuttingDown)
        return nullptr;
    auto file = std::make_unique<PolicyFileRecord>();
    file->requestedURL = url;
    file->finalURL = url;
    file->setURL(url);
    file->realm = realm;
    file->isExplicit = isExplicit;
    file->loadViaStream = loadViaStream;
    file->log = m_log;
    file->metaPolicy = realm ? &realm->metaPolicy() : nullptr;
    m_files.push_back(std::move(file));
    return m_files.back().get();
}

void PolicyFileManager::checkURLPermission(std::shared_ptr<URLPermissionRequest> request)
{
    if (m_shuttingDown) {
        request->complete(false, true);
        return;
    }
    bool firstPass = std::exchange(request->firstPass, false);
    const std::string& target = request->targetURL;
    if (hasNonAsciiPath(target)) {
        message(PolicyLevel::Error, kConsolePolicyNonAsciiTarget, { target });
        refuse(*request, 0);
        return;
    }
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
    uint64_t now = m_clock();
    m_files.erase(std::remove_if(m_files.begin(), m_files.end(),
                      [&](const std::unique_ptr<PolicyFileRecord>& file) {
                          return file->state == PolicyFileRecord::State::Failed && file->waiting.empty()
                              && now - file->failTime >= kFailedFileLifetime;
                      }),
        m_files.end());

    const SecurityContext* context = request->context;
    bool localWithNetwork = context && context->sandboxType() == SandboxType::LocalWithNetwork;
    bool exact = request->matchMode != URLPermissionRequest::MatchMode::Superdomain;
    std::string requesterDomain = localWithNetwork ? std::string("*") : getDomainOfURL(request->requesterURL, exact);
    bool requesterNotHttps = !startsWithAfterSpace(request->requesterURL, "https:");
    if (!isNetworkURL(target)) {
        // Socket targets are decided once sockets ask for their policy files.
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    SecurityDomain* realm = m_table.getRemoteDomainForHost(target);
    if (!realm) {
        refuse(*request, 0);
        return;
    }
    std::string master = normalisedPolicyURL(defaultPolicyURL(target));

    bool masterListed = false;
    PolicyFileRecord* pending = nullptr;
    bool refusedByPolicy = false;
    bool dataGranted = !request->wantsData;
    bool headersGranted = !request->wantsHeaders;
    for (auto it = m_files.rbegin(); it != m_files.rend(); ++it) {
        PolicyFileRecord& file = **it;
        if (equalsNoCase(file.requestedURL, master) || equalsNoCase(file.finalURL, master))
            masterListed = true;
        if (!file.covers(target))
            continue;
        if (file.isPending()) {
            pending = &file;
            continue;
        }
        if (file.state != PolicyFileRecord::State::Valid)
            continue;
        bool granted = false;
        if (!dataGranted && file.matches(PolicyFile::Access, requesterDomain, requesterNotHttps, {}, -1))
            dataGranted = granted = true;
        if (!headersGranted && file.matches(PolicyFile::Headers, requesterDomain, requesterNotHttps, request->headerNames, -1))
            headersGranted = granted = true;
        if (dataGranted && headersGranted) {
            if (!request->quiet)
                message(PolicyLevel::Ok, kConsoleRequestAllowedByPolicy, { request->targetText, request->requesterText, file.url });
            request->complete(true, m_shuttingDown);
            return;
        }
        if (!granted)
            refusedByPolicy = true;
    }
    if (request->probeOnly) {
        if (pending || !masterListed) {
            request->probeResult = 3;
            return;
        }
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    if (pending) {
        pending->waiting.push_back(std::move(request));
        return;
    }
    if (!masterListed && realm->metaPolicy().value != MetaPolicy::None) {
        PolicyFileRecord* file = addHttpFile(master, realm, false, request->loadPolicyViaStream);
        if (file)
            file->waiting.push_back(std::move(request));
        return;
    }
    if (refusedByPolicy) {
        refuse(*request, kConsoleRequestDeniedNoPolicy);
        return;
    }
    checkLegacyDomainMatch(*request);
}

void PolicyFileManager::checkLegacyDomainMatch(URLPermissionRequest& request)
{
    const SecurityContext* context = request.context;
    bool eligible = context && context->sandboxType() != SandboxType::LocalWithNetwork
        && request.matchMode == URLPermissionRequest::MatchMode::Superdomain
        && isSameDomain(request.requesterURL, request.targetURL, false);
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
        if (!file.waiting.empty())
            message(file.isExplicit ? PolicyLevel::Error : PolicyLevel::Warning, kConsoleNoPolicyFile, { file.requestedURL });
        file.state = PolicyFileRecord::State::Failed;
        file.failTime = m_clock();
        finishPolicy(file);
        return;
    }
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
            file.contentType = trimmed(type.substr(0, type.find(';')));
            acceptable = startsWithNoCase(file.contentType, 0, "text/") || equalsNoCase(file.contentType, "application/xml")
                || equalsNoCase(file.contentType, "application/xhtml+xml");
            std::string header;
            if (responseHeaders->getHeader("X-Permitted-Cross-Domain-Policies", header)
                || responseHeaders->getHeader("Permitted-Cross-Domain-Policies", header)) {
                noneThisResponse = parseMetaPolicyHeader(header).noneThisResponse;
                applyMetaPolicyHeader(meta, header, finalURL, m_log);
            }
        } else {
            meta.value = MetaPolicy::All;
            meta.source = MetaPolicySource::Assumed;
            if (!std::exchange(m_warnedNoHeaders, true))
                message(PolicyLevel::Warning, kConsolePolicyFileNoHeaders, { finalURL });
        }
    }
    if (!equalsNoCase(requested, finalURL) && isSameDomain(requested, finalURL, true) && previousDirectory != file.directory)
        message(PolicyLevel::Warning, kConsolePolicyFileRedirect, { requested, finalURL });

    PolicyFileRecord* other = nullptr;
    for (const auto& candidate : m_files) {
        if (candidate.get() != &file && candidate->state != PolicyFileRecord::State::Duplicate
            && (equalsNoCase(candidate->requestedURL, finalURL) || equalsNoCase(candidate->finalURL, finalURL)))
            other = candidate.get();
    }
    if (hasNonAsciiPath(finalURL)) {
        message(PolicyLevel::Error, kConsolePolicyFileNonAsciiPath, { finalURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else if (!isSameDomain(requested, finalURL, true)) {
        message(PolicyLevel::Error, kConsolePolicyFileCrossDomain, { requested, finalURL });
        file.state = PolicyFileRecord::State::Rejected;
    } else if (other) {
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

    if (file.state == PolicyFileRecord::State::Valid && !wasMaster && !file.isMaster && meta.value == MetaPolicy::Unset) {
        std::string masterURL = normalisedPolicyURL(defaultPolicyURL(finalURL));
        PolicyFileRecord* masterFile = findByURL(masterURL);
        if (!masterFile)
            masterFile = addHttpFile(masterURL, file.realm, false, file.loadViaStream);
        if (masterFile && masterFile->isPending()) {
            file.state = PolicyFileRecord::State::Loading;
            masterFile->dependents.push_back(&file);
            return;
        }
    }
    finishPolicy(file);
}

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
            keep = slash != std::string::npos && equalsNoCase(file.finalURL.substr(slash), "/crossdomain.xml");
            break;
        }
        case MetaPolicy::MasterOnly:
            keep = file.isMaster;
            break;
        case MetaPolicy::None:
            keep = false;
            break;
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
            bool selfInvalidated = file.isMaster && meta.value == MetaPolicy::None && meta.source == MetaPolicySource::MasterFile
                && !file.accessGrants.empty();
            if (selfInvalidated)
                message(PolicyLevel::Error, kConsoleMasterSelfInvalidated, { file.finalURL });
            else
                message(PolicyLevel::Error, kConsoleMetaPolicyReject, { file.finalURL, metaPolicyName(meta.value) });
        }
    }
    processWaiting(file);
    std::vector<PolicyFileRecord*> dependents = std::move(file.dependents);
    file.dependents.clear();
    for (PolicyFileRecord* dependent : dependents) {
        dependent->state = PolicyFileRecord::State::Valid;
        finishPolicy(*dependent);
    }
}

void PolicyFileManager::processWaiting(PolicyFileRecord& file)
{
    std::vector<std::shared_ptr<URLPermissionRequest>> waiting = std::move(file.waiting);
    file.waiting.clear();
    for (auto& request : waiting)
        checkURLPermission(std::move(request));
}

void PolicyFileManager::onFrame()
{
    if (m_shuttingDown)
        return;
    // Loads may add files (a master a file waits for): walk by index.
    for (size_t i = 0; i < m_files.size(); ++i) {
        PolicyFileRecord& file = *m_files[i];
        if (file.state == PolicyFileRecord::State::ParsedSocket) {
            file.state = PolicyFileRecord::State::Valid;
            processWaiting(file);
            continue;
        }
        if (file.state != PolicyFileRecord::State::New)
            continue;
        file.state = PolicyFileRecord::State::Loading;
        file.startTime = m_clock();
        if (!m_loader.loadHttpPolicy(file))
            policyLoaded(file.requestedURL, file.requestedURL, false, std::string(), nullptr);
    }
}

void PolicyFileManager::loadPolicyFile(const std::string& url, const SecurityContext& context)
{
    std::string normalised = normalisedPolicyURL(url);
    if (findByURL(normalised) || !isNetworkURL(normalised))
        return;
    if (checkLoadURL(normalised, &context, AccessKind::Data, false) != kVerdictAllowed)
        return;
    addHttpFile(normalised, m_table.getRemoteDomainForHost(normalised), true, false);
}

} // namespace neturl
