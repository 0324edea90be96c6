#pragma once

#include <string>
#include <vector>

namespace player {

// One "allow-access-from" entry of a cross-domain policy file: the hosts it names ("*", a
// host, or "*." and a domain) and whether requesters not served over https may use it.
struct PolicyGrant {
    std::string domain;
    bool allowInsecure { true };
};

// A parsed cross-domain policy file: what its "cross-domain-policy" root grants. A document that
// is not well-formed, or whose root is another element, grants nothing (valid false).
struct PolicyFile {
    bool valid { false };
    std::vector<PolicyGrant> accessGrants;

    // servedSecurely: the file came over https, where a grant's "secure" attribute counts and
    // grants are for https requesters unless they say otherwise.
    static PolicyFile parse(const std::string& document, bool servedSecurely);
    // Whether a requester of the host (secure when it was served over https) may read data of
    // the server that published this file.
    bool grantsAccess(const std::string& requesterHost, bool requesterSecure) const;
};

// The default policy file of the server a URL names: "crossdomain.xml" at the server's root
// (scheme, host and port kept); empty for URLs with no server.
std::string policyFileURLFor(const std::string& url);

} // namespace player
