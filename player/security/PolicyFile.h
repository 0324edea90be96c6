#pragma once

#include <string>
#include <vector>

namespace player {

// One "allow-access-from" or "allow-http-request-headers-from" entry of a cross-domain policy
// file: the hosts it names ("*", a host, or "*." and a domain), whether requesters not served
// over https may use it and, for a header grant, the header names it allows ("*" any, a name
// ending in "*" a prefix).
struct PolicyGrant {
    std::string domain;
    bool allowInsecure { true };
    std::vector<std::string> headerPatterns;
};

// A parsed cross-domain policy file: what its "cross-domain-policy" root grants. A document that
// is not well-formed, or whose root is another element, grants nothing (valid false).
struct PolicyFile {
    bool valid { false };
    std::vector<PolicyGrant> accessGrants;
    std::vector<PolicyGrant> headerGrants;

    // servedSecurely: the file came over https, where a grant's "secure" attribute counts and
    // grants are for https requesters unless they say otherwise.
    static PolicyFile parse(const std::string& document, bool servedSecurely);
    // Whether a requester of the host (secure when it was served over https) may read data of
    // the server that published this file.
    bool grantsAccess(const std::string& requesterHost, bool requesterSecure) const;
    // Whether a requester of the host may send requests carrying all the named headers.
    bool grantsHeaders(
        const std::string& requesterHost, bool requesterSecure, const std::vector<std::string>& headerNames) const;
};

// The default policy file of the server a URL names: "crossdomain.xml" at the server's root
// (scheme, host and port kept); empty for URLs with no server.
std::string policyFileURLFor(const std::string& url);

} // namespace player
