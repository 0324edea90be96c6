#pragma once

#include "net/url/security/SecurityContext.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace neturl {

// Verdicts of the access and load checks: 1 allows; 2 to 11 refuse, each with its SecurityError;
// 0 leaves the question open (no URL, no context).
enum Verdict : uint32_t {
    kVerdictNone = 0,
    kVerdictAllowed = 1,
    kVerdictScriptingDenied = 2,
    kVerdictPolicyFlagMissing = 3,
    kVerdictNoPolicyGrant = 4,
    kVerdictLocalResource = 5,
    kVerdictInternetFromLocal = 6,
    kVerdictForbiddenProtocol = 7,
    kVerdictNetworkingDisabled = 8,
    kVerdictPortRefused = 9,
    kVerdictScriptingURL = 10,
    kVerdictUserActionRequired = 11,
};

// The SecurityError number of a refusing verdict (2193, 2122, 2123, 2148, 2028, 2147, 2146,
// 2156, 2169, 2176); 0 for others.
int securityErrorOfVerdict(uint32_t verdict);

// What a load reads: data (streams, loaders of data, connections, policy files), content
// (movies), media (sounds and images) or a navigation.
enum class AccessKind : int {
    Data = 1,
    Content = 2,
    Media = 3,
    Navigation = 5,
};

// The security domain text of a URL: a network URL's host (exactly, or its superdomain for old
// content), a numeric host in canonical text, a network share's server; any other URL itself.
std::string getDomainOfURL(const std::string& url, bool exact);
bool isSameDomain(const std::string& a, const std::string& b, bool exact);
// Only network URLs and network shares belong to a domain.
bool urlMatchesDomain(const std::string& url, const std::string& originURL, bool exact);

// May code of context a script objects of context t. Refusals are reported to the debugger
// when report is set.
bool canAccess(const SecurityContext* a, const SecurityContext* t, bool report);
// The realm rule under canAccess: same realm, permission settings, exact matching, grants.
bool allowsAccessFrom(const SecurityDomain* accessor, const SecurityDomain* target,
    const std::vector<const std::vector<AllowedDomainEntry>*>& grantLists, bool report);
// The verdict on reading another context's content: 1, 2, a forced verdict, 5 for local media
// from the local-with-network sandbox, or for other media the data-access check.
using MediaAccessCheck = std::function<uint32_t(const SecurityContext& accessor, const SecurityContext& media)>;
uint32_t checkContentAccess(const SecurityContext* a, const SecurityContext* t, const MediaAccessCheck& mediaCheck = {});
// canAccess, but only between GlimtScript 3 content or content of version 9 and later.
bool canAccessStrict(const SecurityContext* a, const SecurityContext* b);

// Whether code of the context may do what only the user's own action allows (open a dialog,
// load what needs a user's action): application content, content with the runtime's
// privileges, or any content while the host handles the user's input.
bool isUserActionAllowed(const SecurityContext& context);
// Whether the host's allowNetworking setting is "none" for code of the context (privileged
// system content is never held back).
bool isNetworkingDisabled(const SecurityContext& context);

// May code of the context load the URL (of the kind): the verdict, with the refusal reported.
uint32_t checkLoadURL(const std::string& url, const SecurityContext* context, AccessKind kind, bool needsUserAction);

// Security.allowDomain (insecure false) and allowInsecureDomain (true) of a context: "*" or a
// host, a numeric address or a URL; true when at least one was taken.
bool grantAccess(SecurityContext& context, const std::vector<std::string>& domains, bool allowInsecureDomain);

} // namespace neturl
