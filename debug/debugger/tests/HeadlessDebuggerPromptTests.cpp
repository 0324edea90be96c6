/*
 * Exercises the headless host prompt and the listening countdown behind it, using a scripted clock
 * in place of real waiting. FakePromptClock adds each wait to a counter and, at a chosen second,
 * opens a real connection to the descriptor being waited on, so the poll that follows finds it
 * readable. Prompt output goes to a temporary file that is read back and searched for the
 * messages. Ports are borrowed from a LoopbackListener that must be gone before the countdown
 * binds the same number.
 */
#include "debug/debugger/HeadlessDebuggerPrompt.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace debugger {
namespace {

// A minute that passes at once: each wait counts as a second, and at the scripted second a
// client connects to the listening socket for real.
class FakePromptClock final : public PromptClock {
public:
    bool waitReadable(int descriptor, int milliseconds) override
    {
        elapsedMs += milliseconds;
        // Whole seconds are compared: with connectAtSecond at 3 and waits of 1000 ms, the third
        // wait gives 3000 / 1000 == 3 and connects. Zero means no client, and testing it first
        // keeps second 0 from matching.
        if (connectAtSecond && elapsedMs / 1000 == connectAtSecond)
            connect(descriptor);
        pollfd ready { descriptor, POLLIN, 0 };
        // With a client scripted, a wait may block for up to two real seconds so that loopback can
        // report the connection; without one the poll returns at once.
        return ::poll(&ready, 1, connectAtSecond ? 2000 : 0) > 0;
    }
    void connect(int listening)
    {
        // The address and its family are read from the listening socket itself, so the client fits
        // an IPv4 or an IPv6 listener alike.
        sockaddr_storage address {};
        socklen_t size = sizeof address;
        ::getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
        client = ::socket(address.ss_family, SOCK_STREAM, 0);
        ::connect(client, reinterpret_cast<sockaddr*>(&address), size);
    }
    ~FakePromptClock() override
    {
        // The clock owns the client socket, so it has to outlive the wait; -1 means that no client
        // was ever made.
        if (client >= 0)
            ::close(client);
    }

    int64_t elapsedMs { 0 };
    int connectAtSecond { 0 };
    int client { -1 };
};

std::string outputOf(FILE* file)
{
    // The stream was just written, so it is flushed and rewound before reading. It stays open, and
    // the caller closes it.
    fflush(file);
    std::rewind(file);
    std::string text;
    char chunk[512];
    while (size_t got = fread(chunk, 1, sizeof chunk, file))
        text.append(chunk, got);
    return text;
}

size_t countOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(HeadlessDebuggerPrompt, TheHostComesFromTheSettingsOnce)
{
    HeadlessDebuggerPrompt named("10.0.0.2");
    EXPECT_EQ(named.promptForHost(), std::optional<std::string>("10.0.0.2"));
    // The host is handed out a single time, so a caller that asks again after a failed attempt
    // gets nothing instead of the same host.
    EXPECT_EQ(named.promptForHost(), std::nullopt);
    HeadlessDebuggerPrompt none(std::nullopt);
    EXPECT_EQ(none.promptForHost(), std::nullopt);
    HeadlessDebuggerPrompt empty("");
    EXPECT_EQ(empty.promptForHost(), std::optional<std::string>(""));
}

TEST(HeadlessDebuggerPrompt, CountsDownWhileListening)
{
    struct Case {
        const char* name;
        int connectAt;
        bool connected;
        size_t countdownLines;
        bool notConnected;
    };
    // One countdown line is expected per second waited: 60, 59 and 58 when the client comes in the
    // third second, and 60 down to 1 when nobody comes.
    const Case cases[] = {
        { "a debugger connects in the third second", 3, true, 3, false },
        { "nobody connects within the minute", 0, false, 60, true },
    };
    for (const Case& c : cases) {
        FakePromptClock clock;
        clock.connectAtSecond = c.connectAt;
        FILE* out = tmpfile();
        HeadlessDebuggerPrompt prompt(std::nullopt, out, clock);
        int port;
        {
            // The inner block ends before the wait starts, which releases the port for the prompt
            // to listen on.
            testing::LoopbackListener free;
            port = free.port();
        }
        int descriptor = prompt.waitForDebugger("127.0.0.1", port);
        EXPECT_EQ(descriptor >= 0, c.connected) << c.name;
        if (descriptor >= 0)
            ::close(descriptor);
        std::string text = outputOf(out);
        fclose(out);
        EXPECT_EQ(countOf(text, "is waiting for the debugger"), c.countdownLines) << c.name;
        EXPECT_NE(text.find("This may take upto 60 seconds."), std::string::npos) << c.name;
        EXPECT_EQ(text.find("Unable to connect to the debugger.") != std::string::npos, c.notConnected) << c.name;
        if (!c.connected)
            EXPECT_NE(text.find("This may take upto 1 seconds."), std::string::npos) << c.name;
    }
}

// What a dialog's timer does with the countdown: steps that do not wait, then the user's cancel,
// which ends the wait without a connection and without counting as a time-out.
TEST(ListeningCountdown, ACancelEndsTheWaitWithoutATimeOut)
{
    int port;
    {
        testing::LoopbackListener free;
        port = free.port();
    }
    FakePromptClock clock;
    ListeningCountdown countdown("127.0.0.1", port);
    ASSERT_TRUE(countdown.isListening());
    EXPECT_EQ(countdown.secondsLeft(), 60);
    EXPECT_TRUE(countdown.step(clock, 0));
    EXPECT_TRUE(countdown.step(clock, 0));
    // Each step takes one second off the count whatever wait it was given, so two steps of 0 ms
    // lead from 60 to 58.
    EXPECT_EQ(countdown.secondsLeft(), 58);
    countdown.cancel();
    EXPECT_FALSE(countdown.isListening());
    EXPECT_FALSE(countdown.step(clock, 0));
    EXPECT_FALSE(countdown.timedOut());
    EXPECT_EQ(countdown.takeConnection(), -1);
    // The port is free again once the wait ends.
    ListeningCountdown again("127.0.0.1", port);
    EXPECT_TRUE(again.isListening());
}

TEST(HeadlessDebuggerPrompt, PortZeroListensOnTheDefault)
{
    EXPECT_EQ(effectiveListenPort(0), 7936);
    EXPECT_EQ(effectiveListenPort(7000), 7000);
}

TEST(HeadlessDebuggerPrompt, APortThatCannotBeTakenIsReported)
{
    testing::LoopbackListener taken;
    FakePromptClock clock;
    struct Case {
        const char* host;
        int32_t port;
    };
    // In turn: a port already held, a host that is no address, a port above 65535 and a negative
    // one. Cut to 16 bits, 70000 would become 4464 and listen on the wrong port, so the range is
    // checked on the full number.
    const Case cases[] = { { "127.0.0.1", taken.port() }, { "not-a-number", 9 }, { "127.0.0.1", 70000 }, { "127.0.0.1", -1 } };
    for (const Case& c : cases) {
        FILE* out = tmpfile();
        HeadlessDebuggerPrompt prompt(std::nullopt, out, clock);
        EXPECT_EQ(prompt.waitForDebugger(c.host, c.port), -1) << c.host;
        std::string text = outputOf(out);
        fclose(out);
        EXPECT_NE(text.find("unable to listen on the port " + std::to_string(c.port) + ". Please use another port."), std::string::npos)
            << c.host << ":" << c.port;
        EXPECT_EQ(text.find("Unable to connect"), std::string::npos);
    }
    // No time passed in any case: the failure is reported before the first wait.
    EXPECT_EQ(clock.elapsedMs, 0);
}

} // namespace
} // namespace debugger
