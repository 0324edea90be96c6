#pragma once

#include "net/url/security/PolicyMessages.h"

#include <cstdint>
#include <optional>
#include <string>

namespace neturl {

// The default (master) policy file of the server a URL names: the text up to the path, query
// or fragment after "://" (scheme, user information, host and port kept) and
// "/crossdomain.xml"; a URL without "://" stays as it is.
std::string defaultPolicyURL(const std::string& url);

// The folder a policy file at the URL covers: the URL up to and including the last "/" of its
// path (escaped dots and slashes decoded first), or the URL and "/" when its path has none.
std::string policyDirectory(const std::string& url);

// Whether a policy file of the directory (or of the TLS directory of a socket file) covers the
// URL: after decoding escaped dots and slashes, removing dot segments (a URL that climbs above
// its host is covered by nothing), dropping a default port and normalising a numeric host.
bool policyCovers(const std::string& directory, const std::string& tlsDirectory, const std::string& url);

// A URL with its default port dropped and its numeric host in canonical text: the form in which
// policy files are named and compared.
std::string normalisedPolicyURL(const std::string& url);

// The meta-policy a response's "X-Permitted-Cross-Domain-Policies" header declares: the most
// restrictive of its tokens, whether it said "none-this-response", and the problems met (an
// unknown token, "by-ftp-filename" in a header, or two different values).
struct MetaPolicyHeader {
    MetaPolicy value { MetaPolicy::Unset };
    bool noneThisResponse { false };
    bool unknownToken { false };
    bool ftpToken { false };
    bool conflict { false };
};
MetaPolicyHeader parseMetaPolicyHeader(const std::string& header);

// Applies a header's meta-policy to the realm's slot, with the policy log's messages; a header
// value never loosens a stricter one that an earlier header set.
void applyMetaPolicyHeader(MetaPolicySlot& slot, const std::string& header, const std::string& url, PolicyLog* log);

} // namespace neturl
