/*
 * Checks the policy URL helpers, the meta-policy header parser and the socket policy code against
 * literal inputs and results. Most tests walk a table of cases through one function and stream the
 * input into the assertion, so a failure names its row. Two types carry state between calls: a
 * MetaPolicySlot, which successive headers change, and a SocketPolicyReader, which gathers bytes
 * until it leaves its Reading state. The assertions on those depend on the calls made before them.
 */
#include "net/url/security/PolicyURLs.h"
#include "net/url/security/SocketPolicy.h"

#include <gtest/gtest.h>

using namespace neturl;

namespace {

// Keeps the message numbers in order of arrival and drops level and strings, so a test can compare
// the whole sequence at once.
struct CountingLog final : PolicyLog {
    std::vector<int> messages;
    void policyMessage(PolicyLevel, int message, const std::vector<std::string>&) override { messages.push_back(message); }
};

} // namespace

TEST(PolicyURLs, DefaultFilesAndDirectories)
{
    struct Case {
        const char* url;
        const char* master;
        const char* directory;
    };
    // The master file replaces path and query but keeps user information and port. The directory
    // ends at the last slash of the path, not of the query: "/x?y=/z" gives "/". An escaped slash
    // does count, so "/a%2Fb%2e.xml" gives "/a/". An app: URL is its own master file.
    const Case cases[] = {
        { "http://h/a/b/c.xml", "http://h/crossdomain.xml", "http://h/a/b/" },
        { "http://u@h:81/x?y=/z", "http://u@h:81/crossdomain.xml", "http://u@h:81/" },
        { "http://h", "http://h/crossdomain.xml", "http://h/" },
        { "http://h?q", "http://h/crossdomain.xml", "http://h/" },
        { "http://h/a%2Fb%2e.xml", "http://h/crossdomain.xml", "http://h/a/" },
        { "app:/x", "app:/x", "app:/" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(defaultPolicyURL(c.url), c.master) << c.url;
        EXPECT_EQ(policyDirectory(c.url), c.directory) << c.url;
    }
}

TEST(PolicyURLs, Coverage)
{
    struct Case {
        const char* directory;
        const char* url;
        bool covered;
    };
    // Dot segments are resolved before the directories are compared, escaped or not:
    // "/a/%2e%2e/b.txt" becomes "/b.txt" and falls outside "/a/", while "/x/../a/b.txt" falls
    // inside. A path that climbs above the root is not covered, even if it then names the
    // directory. Letter case and the default port make no difference.
    const Case cases[] = {
        { "http://h/a/", "http://h/a/b.txt", true },
        { "http://h/a/", "http://H/A/deeper/b.txt", true },
        { "http://h/a/", "http://h/b.txt", false },
        { "http://h/a/", "http://h/a/../b.txt", false },
        { "http://h/a/", "http://h/a/%2e%2e/b.txt", false },
        { "http://h/a/", "http://h/x/../a/b.txt", true },
        { "http://h/a/", "http://h/../a/b.txt", false },
        { "http://h/", "http://h:80/b.txt", true },
        { "http://10.0.0.1/", "http://010.0.0.1/b.txt", true },
        { "http://h/a/", "http://h/a", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(policyCovers(c.directory, "", c.url), c.covered) << c.directory << " " << c.url;
    // The target has the scheme of the second argument, not of the first, and a port that neither
    // names; it is still covered.
    EXPECT_TRUE(policyCovers("xmlsocket://h", "tlssocket://h", "tlssocket://h:9000"));
    // The leading zero is dropped, not read as octal, which would have given 8.0.0.1.
    EXPECT_EQ(normalisedPolicyURL("http://010.0.0.1:80/crossdomain.xml"), "http://10.0.0.1/crossdomain.xml");
}

TEST(PolicyURLs, MetaPolicyHeaders)
{
    struct Case {
        const char* header;
        MetaPolicy value;
        bool noneThisResponse;
        bool conflict;
        bool unknown;
    };
    // The strictest token wins wherever it stands: None beats All from second place, ByContentType
    // from first. Two different values also set the conflict flag. Blanks before a token are
    // skipped, but one after it becomes part of it, so "all " is unknown. "none-this-response"
    // sets only its own flag and leaves the value Unset.
    const Case cases[] = {
        { "all", MetaPolicy::All, false, false, false },
        { "ALL, none", MetaPolicy::None, false, true, false },
        { " ,master-only", MetaPolicy::MasterOnly, false, false, false },
        { "by-content-type,all", MetaPolicy::ByContentType, false, true, false },
        { "none-this-response", MetaPolicy::Unset, true, false, false },
        { "all ", MetaPolicy::Unset, false, false, true },
        { "whatever", MetaPolicy::Unset, false, false, true },
        { "", MetaPolicy::Unset, false, false, false },
    };
    for (const Case& c : cases) {
        MetaPolicyHeader parsed = parseMetaPolicyHeader(c.header);
        EXPECT_EQ(parsed.value, c.value) << c.header;
        EXPECT_EQ(parsed.noneThisResponse, c.noneThisResponse) << c.header;
        EXPECT_EQ(parsed.conflict, c.conflict) << c.header;
        EXPECT_EQ(parsed.unknownToken, c.unknown) << c.header;
    }
    EXPECT_TRUE(parseMetaPolicyHeader("by-ftp-filename").ftpToken);

    CountingLog log;
    MetaPolicySlot slot;
    applyMetaPolicyHeader(slot, "master-only", "u", &log);
    EXPECT_EQ(slot.value, MetaPolicy::MasterOnly);
    EXPECT_EQ(slot.source, MetaPolicySource::ResponseHeader);
    // A later header may tighten it, never loosen it.
    applyMetaPolicyHeader(slot, "all", "u", &log);
    EXPECT_EQ(slot.value, MetaPolicy::MasterOnly);
    applyMetaPolicyHeader(slot, "none", "u", &log);
    EXPECT_EQ(slot.value, MetaPolicy::None);
    // Three calls leave two messages: filling the unset slot logs nothing, while both later
    // headers log the same number, whether the value was kept or tightened.
    EXPECT_EQ(log.messages, (std::vector<int> { kConsoleMetaPolicyHeaderPrevious, kConsoleMetaPolicyHeaderPrevious }));
    // Over a value from a policy file, a header's value wins.
    MetaPolicySlot fromFile { MetaPolicy::None, MetaPolicySource::MasterFile };
    // None to All would be a loosening, refused above where the earlier value came from a header.
    // The log may be null.
    applyMetaPolicyHeader(fromFile, "all", "u", nullptr);
    EXPECT_EQ(fromFile.value, MetaPolicy::All);
}

TEST(SocketPolicy, SocketURLs)
{
    struct Case {
        const char* url;
        SocketTransport transport;
        bool valid;
        const char* host;
        int32_t port;
    };
    // The scheme must fit the transport, in any letter case. A port is required and must lie in 1
    // to 65535, nothing may follow it, and the host may not be empty or hold an empty label, as in
    // "a..b".
    const Case cases[] = {
        { "xmlsocket://h.example:843", SocketTransport::Plain, true, "h.example", 843 },
        { "XMLSOCKET://h.example:843", SocketTransport::Plain, true, "h.example", 843 },
        { "tlssocket://h.example:443", SocketTransport::Tls, true, "h.example", 443 },
        { "tlssocket://h.example:443", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://[::1]:9000", SocketTransport::Plain, true, "[::1]", 9000 },
        { "xmlsocket://010.0.0.1:9000", SocketTransport::Plain, true, "10.0.0.1", 9000 },
        { "xmlsocket://h.example", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://h.example:0", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://h.example:65536", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://h.example:80/x", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://a..b:80", SocketTransport::Plain, false, "", 0 },
        { "xmlsocket://:80", SocketTransport::Plain, false, "", 0 },
    };
    for (const Case& c : cases) {
        auto target = parseSocketURL(c.url, c.transport);
        // An assertion that ends the test, so a URL accepted by mistake is not compared with the
        // filler host and port of its row.
        ASSERT_EQ(target.has_value(), c.valid) << c.url;
        if (target) {
            EXPECT_EQ(target->host, c.host) << c.url;
            EXPECT_EQ(target->port, c.port) << c.url;
        }
    }
}

TEST(SocketPolicy, RepliesAreGatheredToTheirTerminator)
{
    const std::string policy = R"(<cross-domain-policy><allow-access-from domain="*" to-ports="*"/></cross-domain-policy>)";
    SocketPolicyReader whole;
    // Ten bytes, "<cross-dom", could still become a policy, so the reader waits for more.
    EXPECT_EQ(whole.append(policy.data(), 10), SocketPolicyReader::State::Reading);
    // The NUL is added as a counted string, because appending the literal "\0" would add nothing.
    // What follows the terminator must not show up in text().
    std::string rest = policy.substr(10) + std::string(1, '\0') + "ignored";
    EXPECT_EQ(whole.append(rest.data(), rest.size()), SocketPolicyReader::State::Terminated);
    EXPECT_EQ(whole.text(), policy);

    // A server that closes without the NUL byte still delivers its text.
    SocketPolicyReader unterminated;
    unterminated.append(policy.data(), policy.size());
    EXPECT_EQ(unterminated.close(), SocketPolicyReader::State::Terminated);
    EXPECT_EQ(unterminated.text(), policy);

    SocketPolicyReader html;
    // Text that cannot begin a policy is turned down at once, without waiting for a terminator.
    EXPECT_EQ(html.append("<html><body>", 12), SocketPolicyReader::State::NotPolicy);
    SocketPolicyReader empty;
    // Closing counts as a terminator only when something was received.
    EXPECT_EQ(empty.close(), SocketPolicyReader::State::Failed);

    // More than 20480 bytes without the terminator is refused, in whatever chunks it comes.
    for (size_t chunk : { size_t(1000), size_t(4096), size_t(30000) }) {
        SocketPolicyReader big;
        std::string start = "<cross-domain-policy>";
        big.append(start.data(), start.size());
        std::string filler(chunk, ' ');
        SocketPolicyReader::State state = SocketPolicyReader::State::Reading;
        // The start is 21 bytes, so chunks of 1000 pass 20480 on the 21st append (21021), chunks
        // of 4096 on the fifth (20501), and 30000 on the first. The bound of 21000 ends the loop
        // even if the reader never leaves Reading.
        for (size_t sent = start.size(); sent <= 21000 && state == SocketPolicyReader::State::Reading; sent += chunk)
            state = big.append(filler.data(), filler.size());
        EXPECT_EQ(state, SocketPolicyReader::State::TooBig) << chunk;
    }
    // A reply of exactly the limit, terminator included, is taken.
    SocketPolicyReader limit;
    std::string full = "<cross-domain-policy>" + std::string(SocketPolicyReader::kMaxReplyBytes - 50, ' ');
    EXPECT_EQ(limit.append(full.data(), full.size()), SocketPolicyReader::State::Reading);
    EXPECT_EQ(limit.append("\0", 1), SocketPolicyReader::State::Terminated);
    // kRequestBytes is one more than the visible text: 23 for these 22 characters.
    EXPECT_EQ(std::string(SocketPolicyReader::kRequest, SocketPolicyReader::kRequestBytes - 1), "<policy-file-request/>");
}
