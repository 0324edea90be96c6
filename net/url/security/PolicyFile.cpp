/*
 * Turns the text of a cross-domain policy document into two lists of grants and later tests
 * requesters against them. parse runs the tokenizer through a small state machine and passes the
 * attributes of each grant element to addGrant, which stores a PolicyGrant or refuses it; matches
 * then compares a requester's domain, transport, headers and port with the stored grants. The
 * input fields (kind, isMaster, port, url and the rest) must be set before parse, because they
 * decide which attributes count. A site-control element writes to the realm's shared meta-policy
 * slot at once, and that write stays even if the document later proves invalid.
 */
#include "net/url/security/PolicyFile.h"

#include "foundation/text/TextUtils.h"
#include "shared/xml/XMLTokenizer.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/IPAddress.h"

#include <cstring>
#include <utility>
#include <vector>

namespace neturl {

namespace {

const char kRoot[] = "cross-domain-policy";
const char kAccess[] = "allow-access-from";
const char kHeaders[] = "allow-http-request-headers-from";

// The size test comes first so that the subtraction inside substr cannot wrap below zero.
bool endsWithNoCase(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && equalsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// A byte-order mark followed only by blanks.
bool isByteOrderMarkText(const char* text)
{
    // The bytes are read as unsigned because a plain char may be negative, and 0xEF would then
    // never compare equal.
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // Evaluation stops at the first mismatch, so a text shorter than a mark is not read past its
    // terminator.
    if (p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        p += 3;
    else if ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF))
        p += 2;
    else
        return false;
    for (; *p; ++p) {
        if (*p != '\t' && *p != '\n' && *p != '\r' && *p != ' ')
            return false;
    }
    return true;
}

// Shared by parse and looksLikePolicy, so the early test on partial data reads the text under the
// same settings as the final parse.
void startTokenizer(legacy::XMLTokenizer& tokenizer, const std::string& text)
{
    tokenizer.setText(text.c_str(), 6, false, true, true);
    tokenizer.condenseWhite = true;
}

} // namespace

// Gives the spelling applySiteControl accepts, so a message quotes a policy as a file would write
// it. A value without a spelling, such as Unset, gives an empty string.
const char* metaPolicyName(MetaPolicy policy)
{
    switch (policy) {
    case MetaPolicy::All:
        return "all";
    case MetaPolicy::ByContentType:
        return "by-content-type";
    case MetaPolicy::ByFtpFilename:
        return "by-ftp-filename";
    case MetaPolicy::MasterOnly:
        return "master-only";
    case MetaPolicy::None:
        return "none";
    default:
        return "";
    }
}

void PolicyFile::message(PolicyLevel level, int id, std::vector<std::string> arguments) const
{
    if (log)
        log->policyMessage(level, id, arguments);
}

bool PolicyFile::parse(const std::string& text)
{
    accessGrants.clear();
    headerGrants.clear();
    legacy::XMLTokenizer tokenizer;
    startTokenizer(tokenizer, text);
    legacy::XMLToken token;

    // At most one of these two is true: neither before the root, rootOpen inside it, rootClosed
    // after it.
    bool rootOpen = false;
    bool rootClosed = false;
    bool siteControlSeen = false;
    std::string openGrant; // the grant element written with an end tag of its own, while open
    // Elements of other names being skipped, innermost last.
    std::vector<std::string> skipping;
    bool first = true;
    // Set only at the end of the text. Every other break leaves it false, so breaking out of the
    // loop is how a grammar error is reported.
    bool valid = false;
    for (;;) {
        int rc = tokenizer.nextToken(token, legacy::kPlayerEntityTable);
        if (rc == legacy::kXMLEnd) {
            // Text that ends inside the root, a grant or a skipped element counts as truncated and
            // fails.
            valid = rootClosed && skipping.empty() && openGrant.empty();
            break;
        }
        if (rc < 0)
            break;
        // Cleared by whatever token comes first, so a byte-order mark is accepted only at the very
        // start.
        bool wasFirst = std::exchange(first, false);
        const char* value = token.value ? token.value : "";
        // Character data is tolerated inside skipped elements. Elsewhere it ends the parse as an
        // error, apart from a leading byte-order mark.
        if (token.type == legacy::kXMLText || token.type == legacy::kXMLCData) {
            if (!skipping.empty())
                continue;
            if (wasFirst && token.type == legacy::kXMLText && isByteOrderMarkText(value))
                continue;
            break;
        }
        if (token.type == legacy::kXMLDeclaration || token.type == legacy::kXMLDoctype) {
            if (rootOpen || rootClosed)
                break;
            continue;
        }
        if (token.type != legacy::kXMLElement)
            break;
        std::string name = value;
        if (rootClosed)
            break;
        // Inside an unknown element only the nesting is checked, so a grant written within one is
        // not added. Each end tag must repeat the innermost open name exactly, case included.
        if (!skipping.empty()) {
            if (name[0] == '/') {
                if (name.compare(1, std::string::npos, skipping.back()) != 0)
                    break;
                skipping.pop_back();
            } else if (!token.empty) {
                skipping.push_back(name);
            }
            continue;
        }
        if (name[0] == '/') {
            std::string closed = name.substr(1);
            if (!openGrant.empty() && closed == openGrant) {
                openGrant.clear();
                continue;
            }
            // The root cannot close while a grant element still waits for its own end tag.
            if (rootOpen && openGrant.empty() && closed == kRoot) {
                rootOpen = false;
                rootClosed = true;
                continue;
            }
            break;
        }
        if (!rootOpen) {
            if (name != kRoot)
                break;
            // A root written as an empty element is a complete, valid policy without grants.
            if (token.empty)
                rootClosed = true;
            else
                rootOpen = true;
            continue;
        }
        if (name == kRoot)
            break;
        if (name == "site-control") {
            // The element must be empty, stand outside any grant and appear once; anything else
            // invalidates the whole file.
            if (!token.empty || !openGrant.empty() || siteControlSeen)
                break;
            siteControlSeen = true;
            applySiteControl(token.getAttribute("permitted-cross-domain-policies"));
            continue;
        }
        if (name == kAccess || name == kHeaders) {
            if (!openGrant.empty())
                break;
            bool headers = name == kHeaders;
            const char* domain = token.getAttribute("domain");
            // A refused grant costs only a warning. The attributes not meant for the element are
            // passed as null, so "headers" on an access element has no effect.
            if (!addGrant(headers ? Headers : Access, domain, token.getAttribute("secure"),
                    headers ? token.getAttribute("headers") : nullptr, headers ? nullptr : token.getAttribute("to-ports")))
                message(PolicyLevel::Warning, kConsolePolicyFileBadAllow, { name, domain ? domain : "", url });
            // Recorded even when the grant was refused, since its end tag still follows and must
            // be matched.
            if (!token.empty)
                openGrant = name;
            continue;
        }
        // Stops with valid still false: the grants read over the plain connection are dropped, and
        // tlsRequired tells the caller why.
        if (name == "tls-required" && isSocket() && plainSocket) {
            tlsRequired = true;
            break;
        }
        if (!token.empty)
            skipping.push_back(name);
    }
    // Grants collected before an error must not survive it, so both lists are emptied.
    if (!valid) {
        accessGrants.clear();
        headerGrants.clear();
    }
    return valid;
}

bool PolicyFile::looksLikePolicy(const std::string& text)
{
    legacy::XMLTokenizer tokenizer;
    startTokenizer(tokenizer, text);
    legacy::XMLToken token;
    for (bool first = true;; first = false) {
        // Any nonzero code, whether end of text or an error, answers true, because data cut in the
        // middle of a token may still grow into a policy.
        if (tokenizer.nextToken(token, legacy::kPlayerEntityTable) != 0)
            return true;
        const char* value = token.value ? token.value : "";
        if (first && token.type == legacy::kXMLText && isByteOrderMarkText(value))
            continue;
        if (token.type == legacy::kXMLDeclaration || token.type == legacy::kXMLDoctype)
            continue;
        // The first token that is not a declaration, a doctype or the byte-order mark decides.
        return token.type == legacy::kXMLElement && std::strcmp(value, kRoot) == 0;
    }
}

// On failure patterns may hold the names read so far; addGrant then discards the grant they belong
// to. "X-A*,Y" gives two patterns, while "X-A, Y" is refused for its blank and "X-A," for the
// empty name at its end.
bool parseHeaderPatterns(const std::string& text, std::vector<std::string>& patterns)
{
    patterns.clear();
    if (text == "*") {
        patterns.push_back("*");
        return true;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t body = name.size();
        // A star is taken off only at the end, so one left inside the body is caught below. A body
        // of length zero means an empty name or a "*" within a list, and both are refused.
        if (body && name.back() == '*')
            --body;
        if (body == 0)
            return false;
        for (size_t i = 0; i < body; ++i) {
            unsigned char c = static_cast<unsigned char>(name[i]);
            if (c < 0x21 || c > 0x7E || c == '*' || c == ',' || c == ':')
                return false;
        }
        patterns.push_back(name);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

// Bad syntax refuses the whole list, while a well-formed item outside the permitted ports only
// loses that item with a warning. The result is false when no item is left.
bool PolicyFile::parsePorts(const std::string& text, std::vector<PortRange>& ranges) const
{
    ranges.clear();
    if (text == "*") {
        ranges.push_back({ true, 0, 0 });
        return true;
    }
    auto readNumber = [&](size_t& i, int64_t& value) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // Digits stop counting once the value reaches 1000000, so it cannot exceed 9999999
            // however long the number is. That is still above 65535 and fails the range test.
            if (value < 1000000)
                value = value * 10 + (text[i] - '0');
            ++i;
        }
        return true;
    };
    size_t i = 0;
    for (;;) {
        size_t start = i;
        int64_t low = 0;
        if (!readNumber(i, low))
            return false;
        int64_t high = low;
        if (i < text.size() && text[i] == '-') {
            ++i;
            if (!readNumber(i, high))
                return false;
        }
        if (i < text.size() && text[i] != ',')
            return false;
        std::string written = text.substr(start, i - start);
        bool inRange = low >= 1 && low <= 65535 && high >= 1 && high <= 65535 && high >= low;
        // From a port of 1024 or more a file may not grant the ports below 1024.
        if (inRange && port >= 1024) {
            // For a file read from port 2000, "80" is dropped with a warning and "1000-2000" is
            // cut to 1024-2000.
            if (high < 1024)
                inRange = false;
            else if (low < 1024)
                low = 1024;
        }
        if (inRange)
            ranges.push_back({ false, int32_t(low), int32_t(high) });
        else
            message(PolicyLevel::Warning, kConsolePolicyFileBadPortSpec, { written, url });
        if (i >= text.size())
            break;
        // Steps over the comma. A comma at the very end then makes readNumber fail, which refuses
        // the list.
        ++i;
    }
    return !ranges.empty();
}

// Builds the grant in a local and appends it only after the last check, so a refusal leaves both
// lists untouched.
bool PolicyFile::addGrant(GrantKind grantKind, const char* domain, const char* secure, const char* headers, const char* toPorts)
{
    if (!domain)
        return false;
    bool servedSecurely = kind == PolicyKind::Https;
    if (secure) {
        if (isSocket()) {
            if (!hostIsLocal)
                message(PolicyLevel::Warning, kConsolePolicySocketSecureAttribute, { url, host });
        } else if (!servedSecurely) {
            message(PolicyLevel::Warning, kConsolePolicyBadSecureAttribute, { url });
            // A file that is neither https nor socket cannot restrict its grants this way: the
            // attribute is treated as absent and secure="true" still ends with allowInsecure true.
            secure = nullptr;
        }
    }
    PolicyGrant grant;
    // Without the attribute, an https file admits only https requesters and other files admit
    // both. An https file needs secure="false" to open a grant to insecure requesters.
    if (!secure || foundation::stringEqualsNoCase(secure, "default"))
        grant.allowInsecure = !servedSecurely;
    else if (foundation::stringEqualsNoCase(secure, "true"))
        grant.allowInsecure = false;
    else if (foundation::stringEqualsNoCase(secure, "false"))
        grant.allowInsecure = true;
    else
        return false;
    if (grantKind == Headers && !(headers && parseHeaderPatterns(headers, grant.headerPatterns)))
        return false;
    // A socket file must name its ports. parse passes no ports for header elements, so a header
    // grant in a socket file is refused here.
    if (isSocket() && !(toPorts && parsePorts(toPorts, grant.portRanges)))
        return false;

    std::string text = domain;
    bool wildcard = text.size() > 2 && text.compare(0, 2, "*.") == 0;
    if (text == "*" || (wildcard && isValidHostName(text.substr(2))) || isValidHostName(text)) {
        grant.domain = text;
    } else {
        IPAddress address;
        if (!parseNumericHost(text, address))
            return false;
        // Stored in canonical form because grantDomainMatches compares plain text, and one address
        // can be written in several ways.
        grant.domain = address.toString();
    }
    (grantKind == Headers ? headerGrants : accessGrants).push_back(std::move(grant));
    return true;
}

bool headerMatches(const std::string& pattern, const std::string& name)
{
    if (pattern == "*")
        return true;
    // "X-Foo*" matches "x-foo-bar" and also "X-Foo" itself, since the part after the prefix may be
    // empty.
    if (!pattern.empty() && pattern.back() == '*') {
        size_t length = pattern.size() - 1;
        return name.size() >= length && foundation::stringCompareNoCaseN(name.c_str(), pattern.c_str(), length) == 0;
    }
    return equalsNoCase(pattern, name);
}

bool grantDomainMatches(const std::string& grant, const std::string& requester)
{
    if (grant == "*")
        return true;
    // A requester without a usable domain is passed as "*"; only a grant to everyone admits it.
    if (requester == "*")
        return false;
    if (grant.size() > 2 && grant.compare(0, 2, "*.") == 0) {
        std::string domain = grant.substr(2);
        // The added dot keeps label boundaries: "*.a.com" admits "a.com" and "b.a.com" but not
        // "ba.com".
        return equalsNoCase(requester, domain) || endsWithNoCase(requester, "." + domain);
    }
    return equalsNoCase(grant, requester);
}

bool PolicyFile::matches(GrantKind grantKind, const std::string& requesterDomain, bool requesterNotHttps,
    const std::vector<std::string>& requestedHeaders, int32_t requestedPort) const
{
    // A port is asked for only with sockets, and a port below 1024 can be granted only by a file
    // that was itself read from one.
    if (requestedPort >= 0 && (!isSocket() || (requestedPort < 1024 && port >= 1024)))
        return false;
    for (const PolicyGrant& grant : grantKind == Headers ? headerGrants : accessGrants) {
        if (!grant.allowInsecure && requesterNotHttps)
            continue;
        if (requestedPort >= 0) {
            bool portGranted = false;
            for (const PortRange& range : grant.portRanges)
                portGranted = portGranted || range.all || (requestedPort >= range.low && requestedPort <= range.high);
            if (!portGranted)
                continue;
        }
        // One grant must cover every requested header; headers are not pooled across grants. With
        // no requested headers this stays true.
        bool headersGranted = true;
        for (const std::string& header : requestedHeaders) {
            bool found = false;
            for (const std::string& pattern : grant.headerPatterns)
                found = found || headerMatches(pattern, header);
            headersGranted = headersGranted && found;
        }
        if (headersGranted && grantDomainMatches(grant.domain, requesterDomain))
            return true;
    }
    return false;
}

// The first declaration to reach the slot wins. A file that is not a master, a value unsuited to
// how the file was served or an unknown value changes nothing.
void PolicyFile::applySiteControl(const char* value)
{
    if (!isMaster) {
        message(PolicyLevel::Warning, kConsolePolicyFileSiteNonMaster, { url });
        return;
    }
    if (!value)
        return;
    MetaPolicy declared;
    std::string text = value;
    if (text == "all") {
        declared = MetaPolicy::All;
    } else if (text == "by-content-type") {
        if (kind != PolicyKind::Http && kind != PolicyKind::Https) {
            message(PolicyLevel::Error, kConsoleMetaPolicyBadByType, { url });
            return;
        }
        declared = MetaPolicy::ByContentType;
    } else if (text == "by-ftp-filename") {
        if (kind != PolicyKind::Ftp) {
            message(PolicyLevel::Error, kConsoleMetaPolicyBadByFtp, { url });
            return;
        }
        declared = MetaPolicy::ByFtpFilename;
    } else if (text == "master-only") {
        declared = MetaPolicy::MasterOnly;
    } else if (text == "none") {
        declared = MetaPolicy::None;
    } else if (text == "none-this-response") {
        message(PolicyLevel::Error, kConsoleMetaPolicyBadThisResponse, { url });
        return;
    } else {
        message(PolicyLevel::Error, kConsoleMetaPolicyFileUnknown, { url, text });
        return;
    }
    if (!metaPolicy)
        return;
    if (metaPolicy->value == MetaPolicy::Unset) {
        metaPolicy->value = declared;
        metaPolicy->source = MetaPolicySource::MasterFile;
        return;
    }
    // The earlier value stays in force. If a response header said "none" and the file says "all",
    // the slot keeps "none" and the conflict is reported.
    if (metaPolicy->source == MetaPolicySource::ResponseHeader && metaPolicy->value != declared)
        message(PolicyLevel::Error, kConsoleMetaPolicyFilePrevious, { text, url, metaPolicyName(metaPolicy->value) });
}

} // namespace neturl
