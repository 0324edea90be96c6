/*
 * Turns the URLs of policy files into forms that can be compared by prefix, and reduces a
 * response's meta-policy header to one value. A policy file's URL goes through policyDirectory to
 * become a folder ending in "/", and policyCovers brings a requested URL into a matching form and
 * tests it against such folders. Separately, applyMetaPolicyHeader has parseMetaPolicyHeader read
 * the header text and then merges the result into the caller's slot. The functions keep no state
 * of their own; the slot is the one thing changed in place.
 */
#include "net/url/security/PolicyURLs.h"

#include "net/url/UrlFunctions.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/IPAddress.h"

#include <vector>

namespace neturl {

namespace {

// The URL with its numeric host written in canonical text.
std::string withCanonicalHost(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    std::string host;
    int64_t port;
    size_t stop = splitHostPort(url, scheme + 3, host, port);
    IPAddress address;
    if (stop == std::string::npos || !parseNumericHost(host, address))
        return url;
    return url.substr(0, scheme + 3) + address.toString() + url.substr(scheme + 3 + host.size());
}

} // namespace

std::string defaultPolicyURL(const std::string& url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return url;
    // The server's part ends at its path, and also at a query or fragment that follows the
    // host directly: those are no part of the server.
    size_t end = url.find_first_of("/?#", scheme + 3);
    return url.substr(0, end) + "/crossdomain.xml";
}

std::string normalisedPolicyURL(const std::string& url)
{
    std::string stripped;
    stripDefaultPort(url, stripped);
    return withCanonicalHost(stripped);
}

std::string policyDirectory(const std::string& url)
{
    std::string decoded;
    decodeDotsAndSlashes(url, decoded);
    size_t scheme = decoded.find("://");
    size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    size_t pathEnd = decoded.find_first_of("?#", hostStart);
    size_t limit = pathEnd == std::string::npos ? decoded.size() : pathEnd;
    size_t firstSlash = decoded.find('/', hostStart);
    if (firstSlash != std::string::npos && firstSlash < limit)
        return decoded.substr(0, decoded.rfind('/', limit - 1) + 1);
    if (pathEnd != std::string::npos)
        return decoded.substr(0, pathEnd) + "/";
    return decoded + "/";
}

bool policyCovers(const std::string& directory, const std::string& tlsDirectory, const std::string& url)
{
    std::string decoded;
    decodeDotsAndSlashes(url, decoded);
    std::string flattened;
    if (!removeDotSegments(decoded, flattened))
        return false;
    std::string stripped;
    stripDefaultPort(flattened, stripped);
    std::string candidate = withCanonicalHost(stripped + "/");
    return (!directory.empty() && startsWithNoCase(candidate, 0, directory.c_str()))
        || (!tlsDirectory.empty() && startsWithNoCase(candidate, 0, tlsDirectory.c_str()));
}

MetaPolicyHeader parseMetaPolicyHeader(const std::string& header)
{
    MetaPolicyHeader result;
    size_t i = 0;
    while (i < header.size()) {
        while (i < header.size() && (header[i] == ' ' || header[i] == ','))
            ++i;
        if (i >= header.size())
            break;
        size_t end = header.find(',', i);
        std::string token = header.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // The index stays on the comma, which the skipping loop above then steps over.
        i = end == std::string::npos ? header.size() : end;
        MetaPolicy value = MetaPolicy::Unset;
        if (equalsNoCase(token, "none-this-response")) {
            result.noneThisResponse = true;
            continue;
        }
        if (equalsNoCase(token, "all"))
            value = MetaPolicy::All;
        else if (equalsNoCase(token, "by-content-type"))
            value = MetaPolicy::ByContentType;
        else if (equalsNoCase(token, "master-only"))
            value = MetaPolicy::MasterOnly;
        else if (equalsNoCase(token, "none"))
            value = MetaPolicy::None;
        else if (equalsNoCase(token, "by-ftp-filename"))
            result.ftpToken = true;
        else
            result.unknownToken = true;
        if (value == MetaPolicy::Unset)
            continue;
        // The numeric order of MetaPolicy serves as its strictness, with Unset lowest, so
        // reordering the enumerators changes which token wins. The conflict flag records that two
        // values differed, whichever is kept.
        if (result.value != MetaPolicy::Unset && result.value != value)
            result.conflict = true;
        if (int(value) > int(result.value))
            result.value = value;
    }
    return result;
}

void applyMetaPolicyHeader(MetaPolicySlot& slot, const std::string& header, const std::string& url, PolicyLog* log)
{
    MetaPolicyHeader parsed = parseMetaPolicyHeader(header);
    auto message = [&](int id, std::vector<std::string> arguments) {
        if (log)
            log->policyMessage(PolicyLevel::Error, id, arguments);
    };
    if (parsed.ftpToken)
        message(kConsoleMetaPolicyHeaderFtp, { url });
    if (parsed.unknownToken)
        message(kConsoleMetaPolicyHeaderUnknown, { url, header });
    if (parsed.conflict)
        message(kConsoleMetaPolicyHeaderConflict, { url, header });
    if (parsed.value == MetaPolicy::Unset)
        return;
    // A first value, or the same value again, is taken without a message, and the header becomes
    // the recorded source.
    if (slot.value == MetaPolicy::Unset || slot.value == parsed.value) {
        slot.value = parsed.value;
        slot.source = MetaPolicySource::ResponseHeader;
        return;
    }
    // A header never loosens what an earlier header made stricter.
    MetaPolicy previous = slot.value;
    bool looser = int(parsed.value) < int(slot.value);
    // Only a value that came from a header resists a looser one; a value from another source gives
    // way to the header. The message below is sent whether or not the slot changed.
    if (!(slot.source == MetaPolicySource::ResponseHeader && looser)) {
        slot.value = parsed.value;
        slot.source = MetaPolicySource::ResponseHeader;
    }
    message(kConsoleMetaPolicyHeaderPrevious, { header, url, metaPolicyName(previous) });
}

} // namespace neturl
