#pragma once

#include "net/url/security/PolicyMessages.h"

#include <cstdint>
#include <string>
#include <vector>

namespace neturl {

struct PortRange {
    bool all { false };
    int32_t low { 0 };
    int32_t high { 0 };
};

// One "allow-access-from" or "allow-http-request-headers-from" entry: the requester domains it
// names ("*", a host, "*." and a domain, or a numeric address in canonical text), whether
// requesters not served over https may use it, the header names it allows and, in socket
// policy files, the ports.
struct PolicyGrant {
    std::string domain;
    bool allowInsecure { true };
    std::vector<std::string> headerPatterns;
    std::vector<PortRange> portRanges;
};

// How a policy file was served.
enum class PolicyKind : int {
    Other = 0,
    Http = 1,
    Https = 2,
    Ftp = 3,
    Socket = 4,
};

// The grammar and grants of a cross-domain policy document, for files fetched by URL and for
// socket policy files. A file that breaks the grammar grants nothing. Grants that break their
// own rules are left out with a warning; the rest of the file stays in force.
class PolicyFile {
public:
    enum GrantKind : int {
        Access = 0,
        Headers = 1,
    };

    // What the parser needs to know about the file.
    PolicyKind kind { PolicyKind::Other };
    bool isMaster { false };
    // Socket files: the port the file was read from, whether its host is local, and whether
    // the connection was plain ("xmlsocket://").
    int32_t port { 0 };
    bool hostIsLocal { false };
    bool plainSocket { false };
    std::string url;
    std::string host;
    // The realm's meta-policy slot the file's site-control element may set (HTTP or socket).
    MetaPolicySlot* metaPolicy { nullptr };
    PolicyLog* log { nullptr };

    bool isSocket() const { return kind == PolicyKind::Socket; }

    // Parses a whole document: true and both grant lists filled, or false and both empty.
    bool parse(const std::string& text);
    // While socket data arrives: false only when the text can no longer become a policy file.
    static bool looksLikePolicy(const std::string& text);
    // Adds a grant of the attributes (null for an absent attribute); false when refused.
    bool addGrant(GrantKind grantKind, const char* domain, const char* secure, const char* headers, const char* toPorts);
    // Whether a grant of the kind admits the requester's domain (its headers, its port when
    // the port is not negative).
    bool matches(GrantKind grantKind, const std::string& requesterDomain, bool requesterNotHttps,
        const std::vector<std::string>& requestedHeaders, int32_t requestedPort) const;
    // The meta-policy the file declares for its host.
    void applySiteControl(const char* value);

    // Set by parse when a plain socket file asked for its TLS form: the caller queues the file
    // again over TLS (the URL's "xml" becoming "tls").
    bool tlsRequired { false };

    std::vector<PolicyGrant> accessGrants;
    std::vector<PolicyGrant> headerGrants;

private:
    void message(PolicyLevel level, int id, std::vector<std::string> arguments) const;
    bool parsePorts(const std::string& text, std::vector<PortRange>& ranges) const;
};

// "*" alone, or a comma-separated list of names (no blanks; letters, digits and punctuation
// except "*", "," and ":"), each perhaps ended by one "*"; false refuses the list.
bool parseHeaderPatterns(const std::string& text, std::vector<std::string>& patterns);
// "*", a pattern ending in "*" (a prefix), or a name; ASCII case ignored.
bool headerMatches(const std::string& pattern, const std::string& name);
// A grant's domain against a requester's: "*" admits all; "*.D" D and names ending in ".D".
bool grantDomainMatches(const std::string& grant, const std::string& requester);

} // namespace neturl
