#pragma once

#include <string>
#include <vector>

namespace neturl {

// Levels of the policy log's lines.
enum class PolicyLevel : int {
    Ok = 0,
    Warning = 2,
    Error = 3,
};

// Console message numbers of the policy and security layer (the debugger holds their texts).
enum ConsoleMessage : int {
    kConsoleSandbox = 2,
    kConsoleNotPermitted = 3,
    kConsoleSecurityContext = 7,
    kConsoleSecurityNull = 8,
    kConsoleSecurityPlayer = 9,
    kConsoleLocalOutbound = 50,
    kConsoleLocalInbound = 51,
    kConsoleNoPolicyFile = 55,
    kConsoleBadPolicyFile = 56,
    kConsoleGoodPolicyFile = 60,
    kConsoleBadPolicyFileType = 61,
    kConsoleNoPolicyFileType = 62,
    kConsolePolicyFileNoHeaders = 63,
    kConsolePolicyFileRedirect = 64,
    kConsolePolicyFileCrossDomain = 65,
    kConsoleMetaPolicyHeaderUnknown = 67,
    kConsoleMetaPolicyHeaderFtp = 68,
    kConsoleMetaPolicyHeaderConflict = 69,
    kConsoleMetaPolicyHeaderPrevious = 70,
    kConsolePolicyFileNoneThisResponse = 71,
    kConsolePolicyFileSiteNonMaster = 72,
    kConsoleMetaPolicyBadByType = 73,
    kConsoleMetaPolicyBadByFtp = 74,
    kConsoleMetaPolicyBadThisResponse = 75,
    kConsoleMetaPolicyFileUnknown = 76,
    kConsoleMetaPolicyFilePrevious = 77,
    kConsoleMetaPolicyDefault = 78,
    kConsoleSocketPortOnOwnHost = 79,
    kConsolePolicyFileSocketTimeout = 80,
    kConsoleMetaPolicyImplicit = 81,
    kConsoleMetaPolicyReject = 82,
    kConsolePolicyFileTooBig = 83,
    kConsoleMasterSelfInvalidated = 84,
    kConsolePolicyFileBadPortSpec = 85,
    kConsolePolicyFileBadAllow = 86,
    kConsoleRequestAllowedByPolicy = 87,
    kConsoleRequestDeniedNoPolicy = 88,
    kConsoleSocketUnavailable = 89,
    kConsolePolicyBadSecureAttribute = 91,
    kConsolePolicySocketSecureAttribute = 92,
    kConsolePolicyReasonData = 93,
    kConsolePolicyReasonHeaders = 94,
    kConsoleQuestionableScripting = 95,
    kConsolePolicyFileNonAsciiPath = 103,
    kConsolePolicyNonAsciiTarget = 104,
};

// Where the policy layer's console messages go: the player's policy log, a debugger.
class PolicyLog {
public:
    virtual ~PolicyLog() = default;
    virtual void policyMessage(PolicyLevel level, int message, const std::vector<std::string>& arguments) = 0;
};

// Meta-policies of a host, with where each came from.
enum class MetaPolicy : int {
    Unset = 0,
    All = 1,
    ByContentType = 2,
    ByFtpFilename = 3,
    MasterOnly = 4,
    None = 5,
};

enum class MetaPolicySource : int {
    Unset = 0,
    Assumed = 1, // no response headers were available
    Default = 2,
    ContentType = 3,
    ResponseHeader = 4,
    MasterFile = 5,
};

struct MetaPolicySlot {
    MetaPolicy value { MetaPolicy::Unset };
    MetaPolicySource source { MetaPolicySource::Unset };
};

// "all", "by-content-type", "by-ftp-filename", "master-only", "none", or "".
const char* metaPolicyName(MetaPolicy policy);

} // namespace neturl
