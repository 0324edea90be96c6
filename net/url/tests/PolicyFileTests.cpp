/*
 * Checks how a cross-domain policy document is parsed into grants and how the grants answer a
 * requester. A test first sets the facts of delivery on a PolicyFile, such as its kind, port, log
 * and meta-policy slot; parse() then fills accessGrants and headerGrants, and matches() answers
 * from them. The facts must come first, because the same text gives different grants over http,
 * https or a socket. Broken grammar costs the document all its grants, while a bad attribute costs
 * one grant and leaves the document valid. Where a table drives parse(), each row builds a new
 * file.
 */
#include "net/url/security/PolicyFile.h"

#include <gtest/gtest.h>

#include <utility>

using namespace neturl;

namespace {

// Keeps each message with its arguments in order of arrival, so a test can look for one message,
// count its repeats or require that none came.
struct RecordingLog final : PolicyLog {
    std::vector<std::pair<int, std::vector<std::string>>> lines;
    void policyMessage(PolicyLevel, int message, const std::vector<std::string>& arguments) override
    {
        lines.emplace_back(message, arguments);
    }
    bool has(int message) const
    {
        for (const auto& line : lines) {
            if (line.first == message)
                return true;
        }
        return false;
    }
};

// The file keeps the address of the log, so the log must be declared before the file and outlive
// it. The url stays the same whatever kind is passed; the callers vary kind alone.
PolicyFile httpFile(RecordingLog& log, PolicyKind kind = PolicyKind::Http)
{
    PolicyFile file;
    file.kind = kind;
    file.isMaster = true;
    file.url = "http://server.example/crossdomain.xml";
    file.log = &log;
    return file;
}

// A master policy file served over http or https, parsed.
PolicyFile parsed(const std::string& document, bool servedSecurely)
{
    PolicyFile file;
    file.kind = servedSecurely ? PolicyKind::Https : PolicyKind::Http;
    file.isMaster = true;
    // The result is dropped on purpose of the callers' design: they judge by matches(), which must
    // refuse everyone after a failed parse. No log is attached here, so parse() also runs without
    // one.
    file.parse(document);
    return file;
}

// One row of the grammar table cuts this text with substr(21) to drop the root's start tag, which
// is 21 characters long. The text must therefore begin with exactly that tag, without blanks or
// attributes.
const std::string kGrantAll = R"(<cross-domain-policy><allow-access-from domain="*"/></cross-domain-policy>)";

} // namespace

TEST(PolicyFileGrammar, ValidAndInvalidDocuments)
{
    struct Case {
        const char* name;
        std::string text;
        bool valid;
    };
    // Unknown elements are skipped together with their text and children, but they must still
    // close properly. Text or CDATA directly below the root breaks the document. A grant may have
    // an end tag and even hold an unknown element, but not another grant, while site-control must
    // close itself and may appear once.
    const Case cases[] = {
        { "grant", kGrantAll, true },
        { "byte-order mark and a blank line", "\xEF\xBB\xBF\r\n" + kGrantAll, true },
        { "declaration and doctype first",
            "<?xml version=\"1.0\"?><!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\">" + kGrantAll, true },
        { "comment", "<!-- hello -->" + kGrantAll, true },
        { "empty root", "<cross-domain-policy/>", true },
        { "root with no children", "<cross-domain-policy></cross-domain-policy>", true },
        { "other root", "<policy><allow-access-from domain=\"*\"/></policy>", false },
        { "second root", kGrantAll + "<cross-domain-policy/>", false },
        { "nested root", "<cross-domain-policy><cross-domain-policy/></cross-domain-policy>", false },
        { "unclosed root", "<cross-domain-policy><allow-access-from domain=\"*\"/>", false },
        { "text between elements", "<cross-domain-policy>words<allow-access-from domain=\"*\"/></cross-domain-policy>", false },
        { "CDATA between elements", "<cross-domain-policy><![CDATA[x]]></cross-domain-policy>", false },
        { "declaration inside", "<cross-domain-policy><?xml version=\"1.0\"?></cross-domain-policy>", false },
        { "site-control with an end tag",
            "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"></site-control></cross-domain-policy>",
            false },
        { "two site-controls",
            "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/><site-control/></cross-domain-policy>",
            false },
        { "other element with text inside",
            "<cross-domain-policy><note lang=\"en\">text <b>bold</b></note>" + kGrantAll.substr(21), true },
        { "other element badly closed", "<cross-domain-policy><note></other></cross-domain-policy>", false },
        { "grant written with an end tag",
            "<cross-domain-policy><allow-access-from domain=\"*\"><x/></allow-access-from></cross-domain-policy>", true },
        { "grant inside a grant",
            "<cross-domain-policy><allow-access-from domain=\"*\"><allow-access-from domain=\"a\"/></allow-access-from></cross-domain-policy>",
            false },
        { "stray end tag", "<cross-domain-policy></allow-access-from></cross-domain-policy>", false },
        { "tag after the root", kGrantAll + "<x/>", false },
        { "malformed tag", "<cross-domain-policy><allow-access-from domain=\"*\"", false },
        { "empty text", "", false },
    };
    for (const Case& c : cases) {
        RecordingLog log;
        PolicyFile file = httpFile(log);
        EXPECT_EQ(file.parse(c.text), c.valid) << c.name;
        // Grants read before the error must go too: in the row with the unclosed root, a complete
        // grant stands before the point where the document fails.
        if (!c.valid) {
            EXPECT_TRUE(file.accessGrants.empty() && file.headerGrants.empty()) << c.name;
        }
    }
}

TEST(PolicyFileGrammar, GrantAttributes)
{
    // The domain and allowInsecure columns are compared only for granted rows, so the refused rows
    // hold placeholders there.
    struct Case {
        const char* attributes;
        PolicyKind kind;
        bool granted;
        const char* domain;
        bool allowInsecure;
        int message; // 0: none
    };
    const Case cases[] = {
        { R"(domain="*.example.com")", PolicyKind::Http, true, "*.example.com", true, 0 },
        { R"(domain="010.0.0.1")", PolicyKind::Http, true, "10.0.0.1", true, 0 },
        { R"(domain="[::1]")", PolicyKind::Http, true, "[::1]", true, 0 },
        { R"(domain="a..b")", PolicyKind::Http, false, "", false, kConsolePolicyFileBadAllow },
        { R"(domain="h:80")", PolicyKind::Http, false, "", false, kConsolePolicyFileBadAllow },
        { R"(secure="true")", PolicyKind::Http, false, "", false, kConsolePolicyFileBadAllow },
        // Over http the secure attribute is reported and ignored, whatever it says.
        { R"(domain="a.com" secure="true")", PolicyKind::Http, true, "a.com", true, kConsolePolicyBadSecureAttribute },
        { R"(domain="a.com" secure="yes")", PolicyKind::Http, true, "a.com", true, kConsolePolicyBadSecureAttribute },
        { R"(domain="a.com")", PolicyKind::Https, true, "a.com", false, 0 },
        { R"(domain="a.com" secure="FALSE")", PolicyKind::Https, true, "a.com", true, 0 },
        { R"(domain="a.com" secure="default")", PolicyKind::Https, true, "a.com", false, 0 },
        { R"(domain="a.com" secure="yes")", PolicyKind::Https, false, "", false, kConsolePolicyFileBadAllow },
    };
    for (const Case& c : cases) {
        RecordingLog log;
        PolicyFile file = httpFile(log, c.kind);
        std::string text = std::string("<cross-domain-policy><allow-access-from ") + c.attributes + "/></cross-domain-policy>";
        // Must succeed for refused grants as well, since a bad attribute value is not an error of
        // grammar.
        ASSERT_TRUE(file.parse(text)) << c.attributes;
        ASSERT_EQ(file.accessGrants.size(), c.granted ? 1u : 0u) << c.attributes;
        if (c.granted) {
            EXPECT_EQ(file.accessGrants[0].domain, c.domain) << c.attributes;
            EXPECT_EQ(file.accessGrants[0].allowInsecure, c.allowInsecure) << c.attributes;
        }
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.attributes;
        } else {
            // A row with message 0 demands silence, so a needless report on a good grant fails the
            // test.
            EXPECT_TRUE(log.lines.empty()) << c.attributes;
        }
    }
}

TEST(PolicyFileGrammar, HeaderGrants)
{
    RecordingLog log;
    PolicyFile file = httpFile(log);
    ASSERT_TRUE(file.parse("<cross-domain-policy>"
                           "<allow-http-request-headers-from domain=\"a.com\" headers=\"X-Foo,X-Bar*\"/>"
                           "<allow-http-request-headers-from domain=\"b.com\" headers=\"X-Foo, X-Bar\"/>"
                           "<allow-http-request-headers-from domain=\"c.com\" headers=\"*\"/>"
                           "<allow-http-request-headers-from domain=\"d.com\"/>"
                           "</cross-domain-policy>"));
    // Four grants go in and two stay: the blank after the comma refuses the one for b.com, and the
    // missing headers attribute the one for d.com.
    ASSERT_EQ(file.headerGrants.size(), 2u);
    // After the domain come whether the requester is insecure, the headers it sends, and the port
    // it wants, -1 for none. Both headers must be covered: x-foo matches X-Foo without regard to
    // case, and X-Barbaz begins with the X-Bar of X-Bar*.
    EXPECT_TRUE(file.matches(PolicyFile::Headers, "a.com", true, { "x-foo", "X-Barbaz" }, -1));
    EXPECT_FALSE(file.matches(PolicyFile::Headers, "a.com", true, { "X-Other" }, -1));
    EXPECT_FALSE(file.matches(PolicyFile::Headers, "b.com", true, { "X-Foo" }, -1));
    EXPECT_TRUE(file.matches(PolicyFile::Headers, "c.com", true, { "Anything" }, -1));
    EXPECT_FALSE(file.matches(PolicyFile::Access, "c.com", true, {}, -1));

    std::vector<std::string> patterns;
    // A star may end a name but not begin a longer one or be doubled. An empty list, an empty name
    // on either side of a comma, a blank, a colon and bytes outside ASCII are refused as well.
    for (const char* bad : { "", ",", "a,", "a b", "a**", "a:b", "*a", "\xC3\xA9" })
        EXPECT_FALSE(parseHeaderPatterns(bad, patterns)) << bad;
}

TEST(PolicyFileGrammar, DomainMatching)
{
    struct Case {
        const char* grant;
        const char* requester;
        bool matches;
    };
    // The star is a wildcard on the grant's side only, so the grant a.com does not match a
    // requester called "*". For *.example.com the match must begin at a dot: badexample.com ends
    // in example.com, but a d stands before it.
    const Case cases[] = {
        { "*", "anything", true },
        { "*", "*", true },
        { "a.com", "*", false },
        { "*.example.com", "example.com", true },
        { "*.example.com", "www.example.com", true },
        { "*.example.com", "a.b.EXAMPLE.com", true },
        { "*.example.com", "badexample.com", false },
        { "Example.com", "example.COM", true },
        { "example.com", "www.example.com", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(grantDomainMatches(c.grant, c.requester), c.matches) << c.grant << " / " << c.requester;

    RecordingLog log;
    PolicyFile file = httpFile(log, PolicyKind::Https);
    ASSERT_TRUE(file.parse(R"(<cross-domain-policy><allow-access-from domain="*.a.com"/></cross-domain-policy>)"));
    EXPECT_TRUE(file.matches(PolicyFile::Access, "x.a.com", false, {}, -1));
    // Served over https, a grant without secure="false" refuses plain-http requesters.
    EXPECT_FALSE(file.matches(PolicyFile::Access, "x.a.com", true, {}, -1));
    // Only socket files answer for ports.
    EXPECT_FALSE(file.matches(PolicyFile::Access, "x.a.com", false, {}, 80));
}

TEST(PolicyFileGrammar, SocketPortsFollowThePortTheFileCameFrom)
{
    const std::string text
        = R"(<cross-domain-policy><allow-access-from domain="*" to-ports="80,843,4000-5000"/></cross-domain-policy>)";
    struct Case {
        int32_t filePort;
        size_t ranges;
        int reported;
    };
    // A file from port 843, below 1024, may open low ports, so all three entries stay. A file from
    // port 4000 may not: 80 and 843 are dropped with one message each, and only 4000-5000 is left.
    const Case cases[] = { { 843, 3, 0 }, { 4000, 1, 2 } };
    for (const Case& c : cases) {
        RecordingLog log;
        PolicyFile file;
        file.kind = PolicyKind::Socket;
        file.port = c.filePort;
        file.hostIsLocal = true;
        file.log = &log;
        ASSERT_TRUE(file.parse(text));
        ASSERT_EQ(file.accessGrants.size(), 1u);
        EXPECT_EQ(file.accessGrants[0].portRanges.size(), c.ranges) << c.filePort;
        // Counts bad-port messages alone, so the number shows one report for each dropped entry,
        // whatever else is logged.
        int reported = 0;
        for (const auto& line : log.lines)
            reported += line.first == kConsolePolicyFileBadPortSpec;
        EXPECT_EQ(reported, c.reported) << c.filePort;
        // 4500 lies in the range that both rows keep, and 5001 is one past its end.
        EXPECT_TRUE(file.matches(PolicyFile::Access, "h", true, {}, 4500));
        EXPECT_FALSE(file.matches(PolicyFile::Access, "h", true, {}, 5001));
        EXPECT_EQ(file.matches(PolicyFile::Access, "h", true, {}, 843), c.filePort < 1024) << c.filePort;
    }

    struct PortCase {
        const char* toPorts;
        bool granted;
    };
    // One malformed entry refuses the whole grant, so 80,x does not leave port 80 open. This
    // differs from a low port in a file from a high port, where the entry alone is dropped. Ports
    // run from 1 to 65535, and a range must begin with its lower end.
    const PortCase ports[] = {
        { "*", true }, { "1000-2000", true }, { "0", false }, { "70000", false }, { "9-8", false },
        { "80,x", false }, { "80, 81", false }, { "", false }, { "1-65535", true },
    };
    for (const PortCase& c : ports) {
        RecordingLog log;
        PolicyFile file;
        file.kind = PolicyKind::Socket;
        // A port below 1024, so that entries such as 1-65535 are judged by their form and none is
        // dropped for being a low port.
        file.port = 843;
        file.log = &log;
        std::string doc = std::string("<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"") + c.toPorts
            + "\"/></cross-domain-policy>";
        ASSERT_TRUE(file.parse(doc)) << c.toPorts;
        EXPECT_EQ(file.accessGrants.size(), c.granted ? 1u : 0u) << c.toPorts;
    }
    // A socket file's grant needs its ports; a secure attribute from a remote host is reported.
    RecordingLog log;
    PolicyFile remote;
    remote.kind = PolicyKind::Socket;
    remote.port = 843;
    remote.log = &log;
    ASSERT_TRUE(remote.parse(R"(<cross-domain-policy><allow-access-from domain="*"/>)"
                             R"(<allow-access-from domain="*" to-ports="*" secure="false"/></cross-domain-policy>)"));
    // The first grant has no to-ports and is refused. The second counts although its secure
    // attribute is reported.
    EXPECT_EQ(remote.accessGrants.size(), 1u);
    EXPECT_TRUE(log.has(kConsolePolicySocketSecureAttribute));
}

TEST(PolicyFileGrammar, SiteControlAndTlsRequired)
{
    // The result column is the value left in the slot, so Unset stands for a declaration that was
    // not taken over.
    struct Case {
        const char* value;
        PolicyKind kind;
        bool master;
        MetaPolicy result;
        int message;
    };
    // A value is taken only where the kind of file can follow it: by-content-type needs http or
    // https, and by-ftp-filename needs ftp. Values are compared with their case, so All is
    // unknown. In the last row the value is good, but a file that is not the master may not
    // declare it.
    const Case cases[] = {
        { "all", PolicyKind::Http, true, MetaPolicy::All, 0 },
        { "by-content-type", PolicyKind::Https, true, MetaPolicy::ByContentType, 0 },
        { "by-content-type", PolicyKind::Ftp, true, MetaPolicy::Unset, kConsoleMetaPolicyBadByType },
        { "by-ftp-filename", PolicyKind::Ftp, true, MetaPolicy::ByFtpFilename, 0 },
        { "by-ftp-filename", PolicyKind::Http, true, MetaPolicy::Unset, kConsoleMetaPolicyBadByFtp },
        { "master-only", PolicyKind::Http, true, MetaPolicy::MasterOnly, 0 },
        { "none", PolicyKind::Http, true, MetaPolicy::None, 0 },
        { "none-this-response", PolicyKind::Http, true, MetaPolicy::Unset, kConsoleMetaPolicyBadThisResponse },
        { "All", PolicyKind::Http, true, MetaPolicy::Unset, kConsoleMetaPolicyFileUnknown },
        { "all", PolicyKind::Http, false, MetaPolicy::Unset, kConsolePolicyFileSiteNonMaster },
    };
    for (const Case& c : cases) {
        RecordingLog log;
        MetaPolicySlot slot;
        PolicyFile file = httpFile(log, c.kind);
        file.isMaster = c.master;
        // parse() hands the meta-policy out through this pointer, so the slot must live as long as
        // the file uses it.
        file.metaPolicy = &slot;
        std::string doc = std::string("<cross-domain-policy><site-control permitted-cross-domain-policies=\"") + c.value
            + "\"/></cross-domain-policy>";
        // A refused declaration leaves the document valid, so any grants beside it would still
        // count.
        EXPECT_TRUE(file.parse(doc)) << c.value;
        EXPECT_EQ(slot.value, c.result) << c.value;
        // The source means something only once a value has been set, so rows that end at Unset
        // skip it.
        if (c.result != MetaPolicy::Unset) {
            EXPECT_EQ(slot.source, MetaPolicySource::MasterFile) << c.value;
        }
        if (c.message) {
            EXPECT_TRUE(log.has(c.message)) << c.value;
        }
    }
    // A meta-policy from a response header stays; a different declaration is reported.
    RecordingLog log;
    MetaPolicySlot slot { MetaPolicy::MasterOnly, MetaPolicySource::ResponseHeader };
    PolicyFile file = httpFile(log);
    file.metaPolicy = &slot;
    // Called directly, without a document, on a slot already filled from a response header. The
    // earlier value wins even though all would allow more than master-only.
    file.applySiteControl("all");
    EXPECT_EQ(slot.value, MetaPolicy::MasterOnly);
    EXPECT_TRUE(log.has(kConsoleMetaPolicyFilePrevious));

    const std::string tls = R"(<cross-domain-policy><tls-required/><allow-access-from domain="*" to-ports="*"/></cross-domain-policy>)";
    PolicyFile plain;
    plain.kind = PolicyKind::Socket;
    plain.port = 843;
    plain.plainSocket = true;
    // The same text fails or parses depending on the socket it came over. Over a plain one parse()
    // fails and sets tlsRequired, which tells this failure apart from a malformed document.
    EXPECT_FALSE(plain.parse(tls));
    EXPECT_TRUE(plain.tlsRequired);
    PolicyFile overTls;
    overTls.kind = PolicyKind::Socket;
    overTls.port = 843;
    EXPECT_TRUE(overTls.parse(tls));
    // plainSocket was left at its default here, so the element asks for nothing more: the flag
    // stays false and the grant beside it counts.
    EXPECT_FALSE(overTls.tlsRequired);
    EXPECT_EQ(overTls.accessGrants.size(), 1u);
}

TEST(PolicyFileGrammar, GrantsFollowTheDocumentAndTheRequester)
{
    // Each row runs from the document's text to the final answer, so it covers parsing and
    // matching together; servedSecurely chooses between the http and https kinds.
    struct Case {
        const char* document;
        bool servedSecurely;
        const char* requester;
        bool requesterSecure;
        bool granted;
    };
    const Case cases[] = {
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"A.Test\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"a.test\"/></cross-domain-policy>", false, "b.test", false, false },
        // "*." and a domain: the domain itself and every host below it, no mere suffix.
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "x.y.a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "a.test", false, true },
        { "<cross-domain-policy><allow-access-from domain=\"*.a.test\"/></cross-domain-policy>", false, "xa.test", false, false },
        // Over https a grant is for https requesters unless secure="false" says otherwise.
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true, "a.test", true, true },
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"false\"/></cross-domain-policy>", true, "a.test", false,
            true },
        // Over http the secure attribute is ignored.
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"true\"/></cross-domain-policy>", false, "a.test", false,
            true },
        { "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"maybe\"/></cross-domain-policy>", true, "a.test", true,
            false },
        // Refused grants: no domain, a port, an empty label; the others still count.
        { "<cross-domain-policy><allow-access-from/><allow-access-from domain=\"a.test:80\"/>"
          "<allow-access-from domain=\"a..test\"/></cross-domain-policy>",
            false, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from/><allow-access-from domain=\"a.test\"/></cross-domain-policy>", false,
            "a.test", false, true },
        // Only the root's own children grant; other elements are skipped.
        { "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/><other><allow-access-from "
          "domain=\"*\"/></other></cross-domain-policy>",
            false, "a.test", false, false },
        // Invalid documents grant nothing.
        { "<policy><allow-access-from domain=\"*\"/></policy>", false, "a.test", false, false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"></cross-domain-policy>", false, "a.test", false, false },
        { "<cross-domain-policy>text<allow-access-from domain=\"*\"/></cross-domain-policy>", false, "a.test", false, false },
        { "", false, "a.test", false, false },
        { "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<cross-domain-policy>\n  <allow-access-from domain=\"*\" />\n"
          "</cross-domain-policy>\n",
            false, "a.test", false, true },
    };
    for (const Case& c : cases) {
        PolicyFile file = parsed(c.document, c.servedSecurely);
        // matches() asks whether the requester is insecure, so the row's flag is turned round. The
        // empty list and the -1 say that neither headers nor a port are wanted.
        EXPECT_EQ(file.matches(PolicyFile::Access, c.requester, !c.requesterSecure, {}, -1), c.granted)
            << c.document << " for " << c.requester << (c.servedSecurely ? " over https" : "");
    }
}

// Header grants: "*" or a list of names, each possibly a prefix ending in "*", compared without
// regard to case; every header a request sends must be granted by one grant; a list with a
// blank or an empty name refuses its grant; access grants and header grants stay apart.
TEST(PolicyFileGrammar, HeaderGrantsNameTheHeadersTheyAllow)
{
    // Both texts are put between quotation marks as they are, so a row must not use a quotation
    // mark in either.
    auto headersFrom = [](const char* domain, const char* headers) {
        return std::string("<cross-domain-policy><allow-http-request-headers-from domain=\"") + domain
            + "\" headers=\"" + headers + "\"/></cross-domain-policy>";
    };
    struct Case {
        std::string document;
        std::vector<std::string> headers;
        bool granted;
    };
    // The star works in one direction only: X-Bar* covers X-Barbaz, but the sent header X-Fo is
    // not covered by the longer name X-Foo. With X-Foo and X-Baz the first is covered and the
    // second is not, so the whole request is refused.
    const Case cases[] = {
        { headersFrom("*", "*"), { "X-Anything", "Y" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "x-foo" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Barbaz", "X-FOO" }, true },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Foo", "X-Baz" }, false },
        { headersFrom("a.test", "X-Foo,X-Bar*"), { "X-Fo" }, false },
        { headersFrom("b.test", "*"), { "X-Foo" }, false },
        { headersFrom("*.test", "X-Foo"), { "X-Foo" }, true },
        // A blank after the comma, an empty name or a colon refuses the grant.
        { headersFrom("a.test", "X-Foo, X-Bar"), { "X-Foo" }, false },
        { headersFrom("a.test", "X-Foo,,X-Bar"), { "X-Foo" }, false },
        { headersFrom("a.test", "X:Foo"), { "X:Foo" }, false },
        // A header grant without headers is refused; an access grant grants no headers.
        { "<cross-domain-policy><allow-http-request-headers-from domain=\"*\"/></cross-domain-policy>", { "X-Foo" },
            false },
        { "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", { "X-Foo" }, false },
    };
    for (const Case& c : cases) {
        PolicyFile file = parsed(c.document, false);
        // The failure text reads the first header, so each row must name at least one.
        EXPECT_EQ(file.matches(PolicyFile::Headers, "a.test", true, c.headers, -1), c.granted)
            << c.document << " " << c.headers.front();
        // Header grants never grant the data.
        EXPECT_FALSE(file.matches(PolicyFile::Access, "a.test", true, {}, -1)
            && c.document.find("allow-access-from") == std::string::npos);
    }
}

TEST(PolicyFileGrammar, EarlyRejectionOfSocketData)
{
    // The check sees the beginning of data that may still be arriving, so it must say yes as long
    // as the text could become a policy: nothing at all, or a root tag cut off halfway after the
    // declaration. A byte-order mark and a line break may come first.
    EXPECT_TRUE(PolicyFile::looksLikePolicy(""));
    EXPECT_TRUE(PolicyFile::looksLikePolicy("<cross-domain-policy>"));
    EXPECT_TRUE(PolicyFile::looksLikePolicy("<?xml version=\"1.0\"?><cross-dom"));
    EXPECT_TRUE(PolicyFile::looksLikePolicy("\xEF\xBB\xBF\n<cross-domain-policy>"));
    // Here the first tag already names another root, and in the next case the text does not begin
    // with a tag at all, so more data could not turn either into a policy.
    EXPECT_FALSE(PolicyFile::looksLikePolicy("<html><body>"));
    EXPECT_FALSE(PolicyFile::looksLikePolicy("HTTP/1.1 400 Bad Request\r\n"));
}
