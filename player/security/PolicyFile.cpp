/*
 * Reads a cross-domain policy document into two lists of grants and answers whether a requester's
 * host may read data or send given request headers. Parsing lowers domains and header patterns and
 * drops malformed grants, so the matching code can rely on lower case and on patterns that are not
 * empty. Both queries go through one search over the grants, which applies the https rule and the
 * host match before the query's own test. The valid flag is set only after the whole document has
 * passed, and without it both queries answer no. A separate function derives the address of a
 * server's default policy file.
 */
#include "player/security/PolicyFile.h"

#include "platform/xml/XmlReader.h"

#include <algorithm>
#include <cctype>

namespace player {

namespace {

std::string lowered(std::string text)
{
    // The unsigned parameter matters: std::tolower is undefined for negative values, which bytes
    // above 0x7F would be as signed chars.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool hostMatches(const std::string& pattern, const std::string& host)
{
    if (pattern == "*")
        return true;
    if (pattern.size() > 2 && pattern.compare(0, 2, "*.") == 0) {
        // "*.example.com" names example.com and every host below it.
        std::string suffix = pattern.substr(1);
        // The suffix keeps its dot, so for "*.example.com" the hosts "example.com" and
        // "a.example.com" match, while "badexample.com" does not. The strict size test leaves out
        // a host that is just ".example.com".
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
    // The wildcard is taken off first, so the "*" refused below is one anywhere else, as in
    // "a.*.com" or "*.*".
    std::string host = domain.compare(0, 2, "*.") == 0 ? domain.substr(2) : domain;
    if (host.empty() || host.front() == '.' || host.back() == '.' || host.find("..") != std::string::npos)
        return false;
    return host.find_first_of(":[]*/ ") == std::string::npos;
}

// A "headers" attribute: "*" alone, or names without blanks separated by commas, each of the
// bytes 0x21 to 0x7E other than "*", "," and ":", and optionally ended by one "*". Anything else
// refuses the grant (false).
bool parseHeaderPatterns(const std::string& text, std::vector<std::string>& patterns)
{
    // Has to come before the loop, which takes a closing "*" off each name and would refuse the
    // empty rest.
    if (text == "*") {
        patterns = { "*" };
        return true;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = text.find(',', start);
        std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        bool prefix = !name.empty() && name.back() == '*';
        if (prefix)
            name.pop_back();
        // Catches empty names: "a,,b", a comma at the end, an empty attribute, and a bare "*"
        // inside a list such as "a,*". Names before the bad one are already in the output, so on
        // false the caller must not use it.
        if (name.empty())
            return false;
        for (unsigned char c : name) {
            if (c < 0x21 || c > 0x7E || c == '*' || c == ',' || c == ':')
                return false;
        }
        // The "*" goes back on as the prefix mark that headerMatches looks for: "X-Foo*,Accept"
        // yields "x-foo*" and "accept".
        patterns.push_back(lowered(name) + (prefix ? "*" : ""));
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

bool headerMatches(const std::string& pattern, const std::string& name)
{
    if (pattern == "*")
        return true;
    // Reading the last character needs a pattern that is not empty, which parseHeaderPatterns
    // ensures. For "x-*" the first two characters are compared, so "x-foo" and "x-" match and "x"
    // does not.
    if (pattern.back() == '*')
        return name.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    return pattern == name;
}

// The first grant of the list a requester of the host may use that passes the extra test.
template<typename Test>
bool anyGrantFor(const std::vector<PolicyGrant>& grants, const std::string& requesterHost, bool requesterSecure, Test test)
{
    std::string host = lowered(requesterHost);
    for (const PolicyGrant& grant : grants) {
        // A grant closed to insecure requesters is skipped, not final: a later one in the list may
        // still let the requester in.
        if (!grant.allowInsecure && !requesterSecure)
            continue;
        if (hostMatches(grant.domain, host) && test(grant))
            return true;
    }
    return false;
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
        // Counted before any of the returns below, because endElement lowers the depth for every
        // element. The root is at depth 1 and its children at 2.
        ++depth;
        if (!rootSeen) {
            rootSeen = true;
            rootIsPolicy = name == "cross-domain-policy";
            return;
        }
        // Only the root's own children grant anything.
        bool headerGrant = name == "allow-http-request-headers-from";
        if (!rootIsPolicy || depth != 2 || (name != "allow-access-from" && !headerGrant))
            return;
        PolicyGrant grant;
        bool headersGiven = false;
        // The starting value stands for a missing attribute, so an explicit "default" is treated
        // the same way.
        std::string secure = "default";
        bool named = false;
        for (const auto& [attribute, value] : attributes) {
            if (lowered(attribute) == "domain") {
                grant.domain = lowered(value);
                named = true;
            } else if (lowered(attribute) == "secure") {
                secure = lowered(value);
            } else if (headerGrant && lowered(attribute) == "headers") {
                headersGiven = parseHeaderPatterns(value, grant.headerPatterns);
            }
        }
        // A header grant without a usable "headers" attribute is dropped whole and does not become
        // a grant for no headers.
        if (headerGrant && !headersGiven)
            return;
        // The secure attribute counts only on a file served over https.
        if (!servedSecurely || secure == "default")
            grant.allowInsecure = !servedSecurely;
        else if (secure == "true" || secure == "false")
            grant.allowInsecure = secure == "false";
        else
            named = false;
        // A missing domain and, on a file served over https, an unknown "secure" value both end
        // here with named false, and the grant is dropped.
        if (named && isGrantDomain(grant.domain))
            (headerGrant ? file.headerGrants : file.accessGrants).push_back(grant);
    };
    handler.endElement = [&](const std::string&, const std::string&) { --depth; };
    handler.characters = [&](const std::string& text) {
        // Text other than blanks directly under the root spoils the whole file. Text inside a
        // child element, at depth 2 or more, is ignored.
        if (depth == 1 && text.find_first_not_of(" \t\r\n") != std::string::npos)
            textInRoot = true;
    };
    std::string error;
    // Returns a fresh object, so grants gathered before the fault was found are not handed out.
    if (!platform::xml::parseXml(document, handler, error) || !rootIsPolicy || textInRoot)
        return PolicyFile {};
    file.valid = true;
    return file;
}

bool PolicyFile::grantsAccess(const std::string& requesterHost, bool requesterSecure) const
{
    return valid && anyGrantFor(accessGrants, requesterHost, requesterSecure, [](const PolicyGrant&) { return true; });
}

bool PolicyFile::grantsHeaders(
    const std::string& requesterHost, bool requesterSecure, const std::vector<std::string>& headerNames) const
{
    // One grant has to cover all the headers. If one grant allows "x-a" and another "x-b", a
    // request with both is refused. An empty list of names passes with the first grant that fits
    // the host.
    return valid && anyGrantFor(headerGrants, requesterHost, requesterSecure, [&](const PolicyGrant& grant) {
        return std::all_of(headerNames.begin(), headerNames.end(), [&](const std::string& name) {
            std::string wanted = lowered(name);
            return std::any_of(grant.headerPatterns.begin(), grant.headerPatterns.end(),
                [&](const std::string& pattern) { return headerMatches(pattern, wanted); });
        });
    });
}

std::string policyFileURLFor(const std::string& url)
{
    // Without a colon the whole text is taken as the scheme, and the test below then fails on the
    // missing "://".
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
    return scheme + "://" + authority + "/crossdomain.xml";
}

} // namespace player
