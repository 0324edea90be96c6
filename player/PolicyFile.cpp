/*
 * Parses a cross-domain policy file and decides whether a requester's host may read the publishing
 * server's data. The XML handlers in parse collect grants as elements arrive, and the result is
 * kept only if the whole document passes. grantsAccess then goes through the grants until one
 * matches both the host and the way the requester was served. Both sides lower-case the host
 * names, so case makes no difference. policyFileURLFor works out where a server's policy file is
 * found.
 */
#include "player/PolicyFile.h"

#include "platform/xml/XmlReader.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Compares exactly, so both arguments must already be in lower case.
bool hostMatches(const std::string& pattern, const std::string& host)
{
    if (pattern == "*")
        return true;
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0) {
        // "*.example.com" names example.com and every host below it.
        std::string suffix = pattern.substr(1);
        return host == pattern.substr(2)
            || (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0);
    }
    return pattern == host;
}

// "*", "*." and a host name, or a host name: no empty label, no port, no brackets. Numeric
// addresses are taken as written.
bool isGrantDomain(const std::string& domain)
{
    if (domain == "*")
        return true;
    // A lone "*." leaves an empty host, which the next test refuses.
    std::string host = domain.compare(0, 2, "*.") == 0 ? domain.substr(2) : domain;
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos)
        return false;
    return host.find_first_of(":[]*/ ") == std::string::npos;
}

} // namespace

PolicyFile PolicyFile::parse(const std::string& document, bool servedSecurely)
{
    PolicyFile file;
    bool rootSeen = false;
    bool rootIsPolicy = false;
    bool textInRoot = false;
    int depth = 0;
    platform::xml::XmlHandler handler;
    handler.startElement = [&](const std::string&, const std::string& name,
                               const std::vector<std::pair<std::string, std::string>>& attributes) {
        // Counted before the tests, so the root is at depth 1 and its children are at depth 2.
        ++depth;
        if (!rootSeen) {
            rootSeen = true;
            rootIsPolicy = name == "cross-domain-policy";
            return;
        }
        // Only the root's own children grant anything.
        if (!rootIsPolicy || depth != 2 || name != "allow-access-from")
            return;
        PolicyGrant grant;
        // A missing attribute behaves like "default": the grant then admits insecure requesters
        // only if the file itself came insecurely.
        std::string secure = "default";
        bool named = false;
        for (const auto& [attribute, value] : attributes) {
            if (lowered(attribute) == "domain") {
                grant.domain = lowered(value);
                named = true;
            } else if (lowered(attribute) == "secure") {
                secure = lowered(value);
            }
        }
        // The secure attribute counts only on a file served over https.
        if (!servedSecurely || secure == "default")
            grant.allowInsecure = !servedSecurely;
        else if (secure == "true" || secure == "false")
            grant.allowInsecure = secure == "false";
        else
            named = false;
        // An entry with no domain, a malformed one or, on a secure file, an unknown "secure" value
        // is dropped alone; the other entries still count.
        if (named && isGrantDomain(grant.domain))
            file.accessGrants.push_back(grant);
    };
    handler.endElement = [&](const std::string&, const std::string&) { --depth; };
    handler.characters = [&](const std::string& text) {
        // Text other than white space directly under the root voids the whole file, while text
        // inside child elements is ignored.
        if (depth == 1 && text.find_first_not_of(" \t\r\n") != std::string::npos)
            textInRoot = true;
    };
    std::string error;
    // Returns a fresh object so that grants collected before an error was met are discarded.
    if (!platform::xml::parseXml(document, handler, error) || !rootIsPolicy || textInRoot)
        return PolicyFile {};
    file.valid = true;
    return file;
}

bool PolicyFile::grantsAccess(const std::string& requesterHost, bool requesterSecure) const
{
    if (!valid)
        return false;
    std::string host = lowered(requesterHost);
    for (const PolicyGrant& grant : accessGrants) {
        // Skips this grant rather than refusing, since a later one may name the same host and
        // admit insecure requesters.
        if (!grant.allowInsecure && !requesterSecure)
            continue;
        if (hostMatches(grant.domain, host))
            return true;
    }
    return false;
}

std::string policyFileURLFor(const std::string& url)
{
    // Without a colon, find gives npos and the whole text is taken as the scheme; the test below
    // then refuses it.
    std::string scheme = lowered(url.substr(0, url.find(':')));
    if ((scheme != "http" && scheme != "https") || url.compare(scheme.size(), 3, "://") != 0)
        return {};
    size_t hostStart = scheme.size() + 3;
    size_t hostEnd = url.find_first_of("/?#", hostStart);
    std::string authority = url.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
    // Credentials before the host are not the server's.
    if (size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (authority.empty())
        return {};
    // The scheme comes out in lower case, but host and port keep their spelling: an authority of
    // "u@Host:81" contributes "Host:81".
    return scheme + "://" + authority + "/crossdomain.xml";
}

} // namespace player
