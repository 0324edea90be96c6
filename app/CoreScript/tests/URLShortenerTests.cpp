// The link shortener in the headless player against a loopback service (a Python HTTP server
// beside the tests): the long link arrives whole, escaped; the answer becomes the short link;
// a 404, a refused connection and a missing service address each end in the shortener's
// failure event.

#include "LabScripts.h"
#include "host_ios/net/tests/PeerProcess.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace player::testing {
namespace {

class LabShortener : public LabModelScripts {
protected:
    void SetUp() override
    {
        LabModelScripts::SetUp();
        peer = std::make_unique<PeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(GLIMT_LAB_SCRIPT_TEST_DIR) + "/link_shortener_peer.py" },
            "PORT ");
    }
    void TearDown() override
    {
        peer.reset();
        LabModelScripts::TearDown();
    }
    void setAddress(const std::string& address)
    {
        inPlayer([&] { set(get(global->toAtom(), "URLShortener"), "serviceAddress", str(address)); });
    }
    // A new shortener on the timeline, its completion and failure traced, asked for the link;
    // the trace line of its outcome.
    std::string shorten(const std::string& longUrl)
    {
        platform.traceLines.clear();
        inPlayer([&] {
            Atom shortener = make("URLShortener", {});
            set(timeline()->toAtom(), "target", shortener);
            call(shortener, "addEventListener", { str("complete"), definition("trace") });
            call(shortener, "addEventListener", { str("ioError"), get(timeline()->toAtom(), "onErrorEvent") });
            call(shortener, "shorten", { str(longUrl) });
            EXPECT_EQ(get(shortener, "url"), pondrak::nullStringAtom);
        });
        finishLoads([&] { return !platform.traceLines.empty(); });
        return platform.traceLines.empty() ? std::string("(nothing)") : platform.traceLines.front();
    }
    Atom url()
    {
        Atom result = pondrak::undefinedAtom;
        inPlayer([&] { result = get(get(timeline()->toAtom(), "target"), "url"); });
        return result;
    }

    std::unique_ptr<PeerProcess> peer;
};

TEST_F(LabShortener, TheWholeLinkIsSentEscapedAndTheAnswerIsTheShortLink)
{
    ASSERT_GT(peer->port(), 0) << "the loopback service did not start";
    setAddress("http://127.0.0.1:" + std::to_string(peer->port()));
    const std::string links[] = {
        "https://lab.example/view?id=42",
        "https://lab.example/view?id=42&lang=zh#top",
        "https://lab.example/a b/ü?x=1+2",
    };
    for (const std::string& link : links) {
        std::string outcome = shorten(link);
        EXPECT_NE(outcome.find("complete"), std::string::npos) << link << ": " << outcome;
        inPlayer([&] { EXPECT_EQ(textOf(url()), "s/" + link); });
    }
}

TEST_F(LabShortener, FailuresEndInTheShortenersEvent)
{
    ASSERT_GT(peer->port(), 0) << "the loopback service did not start";
    struct Case {
        const char* what;
        std::string address;
        const char* text;
    };
    glimt::testing::RefusingLoopbackPort refusing;
    const Case cases[] = {
        { "a 404", "http://127.0.0.1:" + std::to_string(peer->port()), "Shortening failed" },
        { "a refused connection", "http://127.0.0.1:" + std::to_string(refusing.port()), "Shortening failed" },
        { "no service set", "", "No link-shortening service is set" },
    };
    for (const Case& c : cases) {
        setAddress(c.address);
        std::string outcome = shorten("https://lab.example/missing");
        EXPECT_EQ(outcome, std::string("error ioError ") + c.text) << c.what;
        EXPECT_EQ(url(), pondrak::nullStringAtom) << c.what;
    }
}

// A destroyed shortener lets go of its loader; asking it again is the null reference.
TEST_F(LabShortener, ADestroyedShortenerCannotBeUsed)
{
    inPlayer([&] {
        Atom shortener = make("URLShortener", {});
        call(shortener, "destroy");
        EXPECT_EQ(get(shortener, "url"), pondrak::nullStringAtom);
        pondrak::embed::Report ended = core->runNative([&] {
            Atom argv[] = { shortener, str("https://lab.example/") };
            core->toplevel()->callFunction(get(shortener, "shorten"), 1, argv);
        });
        EXPECT_EQ(ended.errorNumber, 1009) << ended.message;
    });
}

} // namespace
} // namespace player::testing
