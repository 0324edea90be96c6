/*
 * Exercises the native functions behind package-level script calls, from text escapes and random
 * bytes to navigation and sending. The escape and error-message functions are plain functions
 * checked from tables, without a player. The others run inside core->runNative, whose report says
 * whether the call completed and, if not, with which error number and message. The navigation and
 * sending tests install CorePlayerServices on the player and a recording host on the services.
 * Accepted requests then wait in a queue until processURLQueues runs, so the records are compared
 * after that step.
 */
#include "api/display/EventSystem.h"
#include "player/core/CorePlayerServices.h"
#include "player/core/URLRequestQueue.h"
#include "player/core/PlayerURLStreamSource.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/natives/PackageNatives.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/String.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

TEST(PlayerPackageNatives, MultiByteEscapes)
{
    struct Case {
        std::string text;
        std::string escaped;
    };
    // Escapes work on UTF-8 bytes, not characters: the accented letter is the two bytes C3 A9 and
    // becomes "%C3%A9". The exclamation mark is escaped as well, as "%21".
    const Case cases[] = {
        { "a b", "a%20b" },
        { "undefined", "undefined" },
        { "h\xC3\xA9!", "h%C3%A9%21" },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeMultiByteText(c.text), c.escaped) << c.text;
        EXPECT_EQ(unescapeMultiByteText(c.escaped), c.text) << c.escaped;
    }
    // Kept apart from the table above because these rows hold in one direction only: escaping the
    // result would not give the text back.
    struct Unescape {
        const char* text;
        std::string result;
    };
    // A percent sign with fewer than two characters after it ends the text, so "%4" gives nothing.
    // With a bad first digit only the sign is dropped ("%zz" gives "zz"); with a bad second digit
    // the first goes too ("a%4zb" gives "azb"). Lower-case digits count, and "%e9" gives the bare
    // byte E9 although that alone is not valid UTF-8.
    const Unescape bad[] = {
        { "%4", "" },
        { "%", "" },
        { "%zz", "zz" },
        { "a%4zb", "azb" },
        { "%41%42", "AB" },
        { "%e9", "\xE9" },
    };
    for (const Unescape& c : bad)
        EXPECT_EQ(unescapeMultiByteText(c.text), c.result) << c.text;
}

// System.useCodePage: the escapes carry the system code page's bytes (Mac Roman here; the
// expected bytes are Python's "mac_roman" codec): escaping from content version 6 on;
// unescaping reads each run of escapes from it below version 10 and the whole result from
// version 10 on.
TEST(PlayerPackageNatives, MultiByteEscapesInTheSystemCodePage)
{
    // The text is UTF-8 in both tables below; only the escaped side carries code page bytes.
    struct Case {
        const char* text;
        int32_t version;
        const char* escaped;
    };
    const Case escapes[] = {
        { "h\xC3\xA9!", 10, "h%8E%21" },
        { "\xE2\x82\xAC", 9, "%DB" },
        // No code page before version 6.
        { "h\xC3\xA9!", 5, "h%C3%A9%21" },
        // A character the code page lacks keeps the text in UTF-8.
        { "\xC5\x82", 10, "%C5%82" },
    };
    // The braces hold the useCodePage switch and then the content version.
    for (const Case& c : escapes)
        EXPECT_EQ(escapeMultiByteText(c.text, { true, c.version }), c.escaped) << c.text << " " << c.version;
    // The literals are split before the A because it is a hex digit and would otherwise be read as
    // part of the \xA9 escape. The version 5 row still decodes 8E through the code page: the lower
    // limit of version 6 holds for escaping only. The last row has two runs of escapes with plain
    // letters between them.
    const Case unescapes[] = {
        { "\xC3\xA9" "A", 9, "%8E%41" },
        { "\xC3\xA9" "A", 10, "%8E%41" },
        { "\xC3\xA9", 5, "%8E" },
        { "x\xC3\xA9y\xE2\x82\xAC", 9, "x%8Ey%DB" },
    };
    for (const Case& c : unescapes)
        EXPECT_EQ(unescapeMultiByteText(c.escaped, { true, c.version }), c.text) << c.escaped << " " << c.version;
    // Without the switch the bytes are UTF-8 whatever the version.
    EXPECT_EQ(escapeMultiByteText("h\xC3\xA9!", { false, 10 }), "h%C3%A9%21");
    // With the switch off, 8E is not looked up in the code page and stays a single raw byte.
    EXPECT_EQ(unescapeMultiByteText("%8E", { false, 9 }), "\x8E");
}

TEST(PlayerPackageNatives, SecurityErrorsOfRefusalReasons)
{
    struct Case {
        int reason;
        int32_t number;
        const char* message;
    };
    const Case cases[] = {
        { 0, 0, "" },
        { 1, 0, "" },
        { 2, 2193, "Security sandbox violation: sendToURL: http://a/m.zkt cannot access http://b:8080/x." },
        { 6, 2028, "Local-with-filesystem ZKT file http://a/m.zkt cannot access Internet URL http://b:8080/x." },
        { 7, 2147, "Forbidden protocol in URL http://b:8080/x." },
        { 8, 2146,
            "Security sandbox violation: http://a/m.zkt cannot call sendToURL because the HTML/container parameter "
            "allowNetworking has the value none." },
        { 9, 2156, "Port 8080 may not be accessed using protocol http. Calling ZKT was http://a/m.zkt." },
        { 11, 2176,
            "Certain actions, such as those that display a pop-up window, may only be invoked upon user interaction, "
            "for example by a mouse click or button press." },
        { 12, 0, "" },
    };
    for (const Case& c : cases) {
        std::string message;
        EXPECT_EQ(securityErrorMessage(c.reason, "sendToURL", "http://a/m.zkt", "http://b:8080/x", "none", &message),
            c.number)
            << c.reason;
        // For a number of 0 the message is left unchecked, so these rows promise nothing about its
        // content.
        if (c.number)
            EXPECT_EQ(message, c.message) << c.reason;
    }
}

class PackageNativesTest : public ScriptPlayerTest { };

// Random bytes: none for 0, up to 1024, and Error 2004 beyond.
TEST_F(PackageNativesTest, RandomBytesAreBounded)
{
    // Starts as undefined so that the null found later can only have come from the call.
    pondrak::Atom none = pondrak::undefinedAtom;
    uint32_t length = 0;
    pondrak::embed::Report made = core->runNative([&] {
        none = libraryGenerateRandomBytes(nullptr, 0);
        pondrak::Atom bytes = libraryGenerateRandomBytes(nullptr, 1024);
        // Read inside the script entry, while the local atom still refers to the byte array; only
        // the number is carried out.
        length = static_cast<pondrak::ByteArrayObject*>(pondrak::atomPointer(bytes))->get_length();
    });
    ASSERT_TRUE(made.completed()) << made.message;
    EXPECT_EQ(none, pondrak::nullObjectAtom);
    EXPECT_EQ(length, 1024u);
    // One byte above the largest length that passes, which pins the limit at exactly 1024.
    pondrak::embed::Report tooMany = core->runNative([&] { libraryGenerateRandomBytes(nullptr, 1025); });
    EXPECT_EQ(tooMany.errorNumber, 2004);
}

// The authoring commands refuse; the redraw regions take their colour with a full alpha; a
// refused URL check throws SecurityError with its number and text.
TEST_F(PackageNativesTest, AuthoringCommandsRedrawRegionsAndSecurityErrors)
{
    pondrak::embed::Report refused = core->runNative([&] { libraryPPExecute(nullptr, nullptr); });
    EXPECT_FALSE(refused.completed());
    CorePlayerServices services(*player);
    player->setServices(&services);
    ASSERT_TRUE(core->runNative([&] { libraryShowRedrawRegions(nullptr, true, 0x00FF00); }).completed());
    EXPECT_TRUE(services.showsRedrawRegions());
    // The colour went in as 00FF00 without alpha; the service holds it with FF in the top byte.
    EXPECT_EQ(services.redrawRegionColor(), 0xFF00FF00u);

    pondrak::embed::Report security
        = core->runNative([&] { throwSecurityError(*core, 7, "navigateToURL", "http://a/m.zkt", "bad:x"); });
    EXPECT_EQ(security.errorNumber, 2147);
    EXPECT_NE(security.message.find("Forbidden protocol in URL bad:x."), std::string::npos) << security.message;
    // Reason 1 has no error number, so the function returns normally and the native completes.
    EXPECT_TRUE(core->runNative([&] { throwSecurityError(*core, 1, "navigateToURL", "", ""); }).completed());
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// Allows every URL but those with "forbidden" (reason 7) and records the loads.
class NavigationHost : public URLRequestHost {
public:
    bool callLegacyMethod(uintptr_t, const std::string&, const std::string*, bool) override { return false; }
    int32_t targetContext(const URLRequest&) override { return 0; }
    int checkLoadURL(const std::string& url, int32_t, int) override
    {
        // 1 lets the load go on, while 7 ends in error 2147 through the table of refusal reasons.
        return url.find("forbidden") == std::string::npos ? 1 : 7;
    }
    bool checkMultipartBody(const std::string&, const std::string&) override { return true; }
    void reportSecurityViolation(const std::string&, const std::string&) override { }
    void requestURLPermission(std::unique_ptr<URLRequest>, const std::string&, int32_t) override { }
    void performURLRequest(const URLRequest& request, const std::string& url, bool, int32_t) override
    {
        // The target is recorded beside the URL so that the test can see which window a missing
        // argument turned into.
        loads.push_back(url + " in " + request.target);
    }
    bool isDataObject(uintptr_t) const override { return false; }
    void sendUndefinedData(uintptr_t) override { }
    void broadcastLoadError(uintptr_t, const std::string&) override { }
    std::vector<std::string> loads;
};

// navigateToURL checks its request and the networking mode, refuses asfunction URLs and refused
// loads with their SecurityErrors, and queues the rest for the next URL step.
TEST_F(PackageNativesTest, NavigateToURLChecksAndQueuesTheRequest)
{
    CorePlayerServices services(*player);
    player->setServices(&services);
    NavigationHost host;
    services.setURLRequestHost(&host);
    // Builds a new URLRequest for each call and passes it straight to the native. A null url gives
    // a request with a null string as its URL, and a null window leaves the window argument out.
    auto navigate = [&](const char* url, const char* window) {
        return core->runNative([&] {
            pondrak::Atom argv[]
                = { pondrak::nullObjectAtom, url ? core->internStringLatin1(url)->toAtom() : pondrak::nullStringAtom };
            pondrak::ScriptObject* request = api::display::objectOfAtom(
                core->events().apiClass(api::display::ApiClass::URLRequest)->construct(1, argv));
            libraryNavigateToURL(nullptr, request, window ? core->internStringLatin1(window) : nullptr);
        });
    };
    EXPECT_EQ(core->runNative([&] { libraryNavigateToURL(nullptr, nullptr, nullptr); }).errorNumber, 2007);
    // The leading space does not hide the scheme: the URL is still recognised as asfunction and
    // refused.
    EXPECT_EQ(navigate(" asfunction:go,x", nullptr).errorNumber, 2157);
    EXPECT_EQ(navigate("http://forbidden/x", nullptr).errorNumber, 2147);
    EXPECT_TRUE(navigate("http://a/page", nullptr).completed());
    EXPECT_TRUE(navigate("http://a/other", "_self").completed());
    // From here on the same URL that was accepted above is refused, so the mode alone decides.
    services.setNetworkingMode(2);
    pondrak::embed::Report none = navigate("http://a/page", nullptr);
    EXPECT_EQ(none.errorNumber, 2146);
    EXPECT_NE(none.message.find("allowNetworking has the value none"), std::string::npos) << none.message;
    // Only the two accepted calls are queued; neither the earlier refusals nor the one for the
    // networking mode left an entry.
    EXPECT_EQ(services.urlRequests()->size(), 2u);
    services.processURLQueues(false);
    // Loads come out in the order of the calls, and the call without a window went to "_blank".
    EXPECT_EQ(host.loads, (std::vector<std::string> { "http://a/page in _blank", "http://a/other in _self" }));
}

// A host stream that sends: an operation of the player's registry whose stream records what
// it sent when it starts.
class SendingOperation final : public foundation::NetworkASync, public foundation::ASyncURLStream, public StartableURLStream {
public:
    // The request is moved in and owned here, but the list is only referenced: it belongs to the
    // opener, which must outlive the operation.
    SendingOperation(CorePlayer& player, URLSendRequest request, std::vector<std::string>& sent)
        : foundation::NetworkASync(player.asyncHandle())
        , m_request(std::move(request))
        , m_sent(sent)
    {
    }
    // Operation and stream are one object, so the stream lives exactly as long as the operation.
    foundation::ASyncURLStream* getStream() override { return this; }
    foundation::ASyncLoaderLink* loaderLink() override { return nullptr; }
    void shutdown(int) override { }
    std::string url() const override { return m_request.url; }
    void start() override
    {
        m_sent.push_back(m_request.method + " " + m_request.url + " "
            + std::string(m_request.body.begin(), m_request.body.end()));
        // Nothing is received in answer, so the operation ends itself as soon as it has recorded
        // the request.
        cancel();
    }

private:
    URLSendRequest m_request;
    std::vector<std::string>& m_sent;
};

class SendingOpener final : public URLStreamOpener {
public:
    int64_t openSendOnly(CorePlayer& player, const URLSendRequest& request) override
    {
        // The opener keeps no pointer to the operation: its base is built with the player's async
        // handle, and the caller gets only the id.
        return (new SendingOperation(player, request, sent))->id();
    }
    std::vector<std::string> sent;
};

// sendToURL checks its request like navigation, then sends through a stream of the host that
// starts at the next URL step; a host without streams names the stream class it lacks.
TEST_F(PackageNativesTest, SendToURLSendsThroughTheHostsStreamAtTheNextURLStep)
{
    CorePlayerServices services(*player);
    player->setServices(&services);
    NavigationHost host;
    services.setURLRequestHost(&host);
    auto send = [&](const char* url, const char* data) {
        return core->runNative([&] {
            pondrak::Atom argv[] = { pondrak::nullObjectAtom, core->internStringLatin1(url)->toAtom() };
            pondrak::ScriptObject* request = api::display::objectOfAtom(
                core->events().apiClass(api::display::ApiClass::URLRequest)->construct(1, argv));
            // Without data the request keeps its default method, which shows up as GET in the
            // record; with data the method has to be set to POST explicitly.
            if (data) {
                pondrak::Toplevel* toplevel = core->toplevel();
                toplevel->setPublicProperty(request->toAtom(), core->internStringLatin1("data"), core->internStringLatin1(data)->toAtom());
                toplevel->setPublicProperty(request->toAtom(), core->internStringLatin1("method"), core->internStringLatin1("POST")->toAtom());
            }
            librarySendToURL(nullptr, request);
        });
    };
    EXPECT_EQ(core->runNative([&] { librarySendToURL(nullptr, nullptr); }).errorNumber, 2007);
    // Has to run before an opener is installed, since it checks the error for a host that offers
    // no streams.
    pondrak::embed::Report noStreams = send("http://a/ping", nullptr);
    EXPECT_EQ(noStreams.errorNumber, 1001);
    EXPECT_NE(noStreams.message.find("URLStream"), std::string::npos) << noStreams.message;

    SendingOpener opener;
    services.setURLStreamOpener(&opener);
    // The URL check still applies once streams are available, and the refused request never
    // reaches the opener's list.
    EXPECT_EQ(send("http://forbidden/x", nullptr).errorNumber, 2147);
    EXPECT_TRUE(send("http://a/ping", nullptr).completed());
    EXPECT_TRUE(send("http://a/form", "k=v").completed());
    // Both calls have completed by now, yet neither stream has started: start() waits for the URL
    // step below.
    EXPECT_TRUE(opener.sent.empty());
    services.processURLQueues(false);
    EXPECT_EQ(opener.sent, (std::vector<std::string> { "GET http://a/ping ", "POST http://a/form k=v" }));
    // Sending goes through the stream opener alone; the host's performURLRequest is not called for
    // it.
    EXPECT_TRUE(host.loads.empty());
}

} // namespace
} // namespace player::testing
