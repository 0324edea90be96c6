// Legacy LocalConnection objects of two players of one process meeting in one area: names,
// delivery on a later step with the arguments in order, statuses, the sandbox rules with
// allowDomain and allowInsecureDomain, the per-user flag, expiry, and hostile messages written
// straight into the slot. The area is a block of the test's with a clock it sets.

#include "legacy/tests/LocalConnectionTestHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace legacytest {
namespace {

// Two movies share one pair of memory blocks, so a name connected by one is found by the other.
// Each test follows the same path: a send queues a message in the sender's player, pumping the
// sender moves it into the area's slot and reports onStatus to the sending object, and pumping the
// receiver takes it out and runs the method. Whatever runs is appended to g_localHeard, so the
// order of its entries shows the order of the steps.
class LegacyLocalConnections : public ::testing::Test {
protected:
    // Both globals outlive a test. Without the reset, calls heard earlier would show up in the
    // next comparison, and a refusing answer left behind by a test that stopped early would change
    // what allowDomain returns.
    void SetUp() override
    {
        g_localHeard.clear();
        g_allowAnswer = true;
    }
    // The result is dereferenced unchecked, so this is only for movies whose player can open its
    // area.
    LocalConnectionArea& area(LocalTestMovie& movie, bool perUser = false)
    {
        return *movie.player.localConnections(perUser, true)->area();
    }
    // Reads through the receiver's player, but the blocks are shared, so names the sender
    // registers in the same area are in the table too. The tests compare the names in table order.
    std::vector<std::string> listeners(bool perUser = false)
    {
        return area(receiver, perUser).listListeners("", "");
    }

    // The blocks must stay declared above the movies: members are constructed in declaration order
    // and destroyed in reverse, so both movies are built from finished blocks and are gone before
    // the blocks are.
    LocalTestBlock global;
    LocalTestBlock perUser;
    LocalTestMovie receiver { global, perUser };
    LocalTestMovie sender { global, perUser };
};

TEST_F(LegacyLocalConnections, AMessageArrivesOnALaterStepWithItsArgumentsInOrder)
{
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_movie"));
    ScriptObject* talking = sender.connection();
    ScriptObject* argument = sender.player.newScriptObject(0);
    argument->setVariableByName("x", sender.player.number(3), 0);
    // The name is sent in capitals while the receiver listens as "_movie", so arrival also shows
    // that the lookup ignores case. The object argument with x = 3 is heard as {3}.
    ASSERT_TRUE(sender.send(talking,
        { sender.player.string("_MOVIE"), sender.player.string("hello"), sender.player.number(1),
            sender.player.string("two"), sender.player.object(argument) }));
    EXPECT_TRUE(g_localHeard.empty()) << "nothing is delivered inside send";

    // The sender's status comes from this pump, before the receiver has run anything. It tells
    // that the message was written for a listening name, not that the method was called.
    sender.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}" }));
    receiver.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}", "hello 1 two {3}" }));
}

// An area holds a single message, so a sender's queue drains only as fast as the receiver takes
// messages out.
TEST_F(LegacyLocalConnections, TheSecondOfTwoMessagesWaitsUntilTheFirstWasTaken)
{
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_movie"));
    ScriptObject* talking = sender.connection();
    for (const char* text : { "first", "second" })
        ASSERT_TRUE(sender.send(talking, { sender.player.string("_movie"), sender.player.string("hello"), sender.player.string(text) }));
    sender.player.pumpLocalConnections();
    // The first pump wrote "first"; this one finds the slot still full, keeps "second" in the
    // queue and reports no status for it. That is why the second onStatus appears after "hello
    // first" in the final list.
    sender.player.pumpLocalConnections();
    EXPECT_EQ(sender.player.localConnections(false, false)->pendingSends(), 1u) << "the slot holds one message";
    receiver.player.pumpLocalConnections();
    sender.player.pumpLocalConnections();
    receiver.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard,
        (std::vector<std::string> { "onStatus {status}", "hello first", "onStatus {status}", "hello second" }));
}

// The table stores "chat" as "a.com:chat", with the movie's domain in front, while a name with a
// leading underscore is stored as given.
TEST_F(LegacyLocalConnections, NamesBelongToTheMoviesDomainUnlessTheyBeginWithAnUnderscore)
{
    ScriptObject* first = receiver.connection();
    ASSERT_TRUE(receiver.connect(first, "chat"));
    EXPECT_EQ(listeners(), (std::vector<std::string> { "a.com:chat" }));
    EXPECT_FALSE(receiver.connect(first, "_other")) << "an object listens under one name";

    // A second object is needed here: the first is already listening, so its connects would fail
    // whatever the name was.
    ScriptObject* second = receiver.connection();
    struct Case {
        ScriptAtom name;
        bool connected;
    };
    // The accepted name has to stay last. Once the object listens as "_Chat", any further connect
    // on it would be refused for that reason and would no longer test the name.
    const Case cases[] = {
        { receiver.player.string("CHAT"), false }, // taken: names ignore case
        { receiver.player.string("host:chat"), false },
        { receiver.player.string(""), false },
        { receiver.player.number(5), false },
        { receiver.player.string("_Chat"), true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(receiver.connect(second, c.name), c.connected) << receiver.player.text(c.name);
    // The stored name keeps the letters it was connected with, even though comparisons ignore
    // case.
    EXPECT_EQ(listeners(), (std::vector<std::string> { "a.com:chat", "_Chat" }));

    // A name with a colon is a full name when sent to.
    ScriptObject* talking = sender.connection();
    // No domain is put in front of this name, otherwise it would not match "a.com:chat". The colon
    // that connect refuses is therefore allowed in a send.
    ASSERT_TRUE(sender.send(talking, { sender.player.string("a.com:CHAT"), sender.player.string("hello") }));
    sender.player.pumpLocalConnections();
    receiver.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}", "hello" }));

    EXPECT_TRUE(receiver.close(first));
    // Closing succeeds only for an object that is listening, so the second close returns false and
    // leaves the other object's "_Chat" in place.
    EXPECT_FALSE(receiver.close(first));
    EXPECT_EQ(listeners(), (std::vector<std::string> { "_Chat" }));
    EXPECT_TRUE(receiver.connect(first, "chat")) << "a closed connection may listen again";
}

// Refusals happen inside send itself: it returns false and nothing reaches the queue, so no status
// follows later.
TEST_F(LegacyLocalConnections, SendRefusesReservedMethodsAndEmptyNames)
{
    ScriptObject* talking = sender.connection();
    // The reserved names are matched without regard to case, as the capitals in "ALLOWDOMAIN"
    // check. The empty method name is refused along with them.
    const char* const refused[] = { "onStatus", "ALLOWDOMAIN", "allowInsecureDomain", "connect", "send", "close",
        "domain", "" };
    for (const char* method : refused)
        EXPECT_FALSE(sender.send(talking, { sender.player.string("_a"), sender.player.string(method) })) << method;
    // The remaining refusals concern the argument list: an empty connection name, a name that is a
    // number, and a missing method name.
    EXPECT_FALSE(sender.send(talking, { sender.player.string(""), sender.player.string("hello") }));
    EXPECT_FALSE(sender.send(talking, { sender.player.number(1), sender.player.string("hello") }));
    EXPECT_FALSE(sender.send(talking, { sender.player.string("_a") }));
    EXPECT_EQ(sender.player.localConnections(false, true)->pendingSends(), 0u);

    // A message longer than the slot is not queued.
    std::string big(LocalConnectionArea::kMessageCapacity, 'b');
    // The string alone has as many characters as the slot has bytes, so the connection name and
    // method name push the message past the limit.
    EXPECT_FALSE(sender.send(talking, { sender.player.string("_a"), sender.player.string("hello"), sender.player.string(big.c_str()) }));
}

// The send still returns true because it only queues. That nobody listens is discovered by the
// pump, which reports the error and writes nothing to the slot.
TEST_F(LegacyLocalConnections, ASendToNobodyReportsAnError)
{
    ScriptObject* talking = sender.connection();
    ASSERT_TRUE(sender.send(talking, { sender.player.string("_nobody"), sender.player.string("hello") }));
    sender.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {error}" }));
    std::vector<uint8_t> left;
    EXPECT_FALSE(area(sender).peekMessage(&left));
}

// The sandbox rules between a sender and a receiver, with and without the receiver's allowDomain.
TEST_F(LegacyLocalConnections, ReceiversAllowSendersBySandboxAndDomain)
{
    // One end of a connection, copied field by field into a movie's sandbox before it connects or
    // sends.
    struct Side {
        int type;
        const char* url;
        const char* domain;
        const char* exactDomain;
        bool exact;
    };
    const Side remoteA { 0, "http://www.a.com/m.zkt", "a.com", "www.a.com", false };
    const Side remoteB { 0, "http://www.b.com/m.zkt", "b.com", "www.b.com", false };
    const Side trusted { 3, "file:///home/u/t.zkt", "localhost", "localhost", false };
    const Side secureExact { 0, "https://www.a.com/m.zkt", "a.com", "www.a.com", true };
    const Side plainExact { 0, "http://www.a.com/m.zkt", "a.com", "www.a.com", true };
    struct Case {
        const char* what;
        Side from;
        Side to;
        // 0: no allow method; 1: one that agrees; 2: one that refuses.
        int allow;
        // What the receiver's pump alone adds to g_localHeard; the sender's status is checked and
        // cleared before it.
        std::vector<std::string> receiverHeard;
    };
    const Case cases[] = {
        { "same domain, no allowDomain", remoteA, remoteA, 0, { "hello" } },
        { "other domain, no allowDomain", remoteA, remoteB, 0, {} },
        { "other domain, allowDomain agrees", remoteA, remoteB, 1, { "allowDomain a.com", "hello" } },
        { "other domain, allowDomain refuses", remoteA, remoteB, 2, { "allowDomain a.com" } },
        { "trusted file to remote, no allowDomain", trusted, remoteB, 0, {} },
        { "trusted file to trusted file", trusted, trusted, 0, { "hello" } },
        { "plain to secure exact, no allow method", plainExact, secureExact, 0, {} },
        { "plain to secure exact, allowInsecureDomain agrees", plainExact, secureExact, 1,
            { "allowInsecureDomain www.a.com", "hello" } },
    };
    // Each case gets its own blocks and movies, since a name or message left in a shared area
    // would affect the next case.
    for (const Case& c : cases) {
        LocalTestBlock block;
        LocalTestBlock userBlock;
        LocalTestMovie to(block, userBlock);
        LocalTestMovie from(block, userBlock);
        for (auto [movie, side] : { std::pair { &to, c.to }, std::pair { &from, c.from } }) {
            movie->host.sandbox.sandboxType = side.type;
            movie->host.sandbox.url = side.url;
            movie->host.sandbox.domain = side.domain;
            movie->host.sandbox.exactDomainText = side.exactDomain;
            movie->host.sandbox.exactDomain = side.exact;
            movie->host.sandbox.secure = std::string(side.url).rfind("https:", 0) == 0;
            movie->host.sandbox.localPath = side.type == 1 ? "/home/u/m.zkt" : "";
        }
        ScriptObject* listening = to.connection();
        if (c.allow)
            to.allowDomains(listening);
        // Case 0 also sets false here, but its listening object was given no allow method that
        // could return it.
        g_allowAnswer = c.allow == 1;
        ASSERT_TRUE(to.connect(listening, "_lc")) << c.what;
        ScriptObject* talking = from.connection();
        ASSERT_TRUE(from.send(talking, { from.player.string("_lc"), from.player.string("hello") })) << c.what;
        from.player.pumpLocalConnections();
        // The sender hears the same status in every case, including those the receiver goes on to
        // refuse, so a refusal is not visible to the sender.
        ASSERT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}" })) << c.what;
        g_localHeard.clear();
        to.player.pumpLocalConnections();
        EXPECT_EQ(g_localHeard, c.receiverHeard) << c.what;
        // None of these pairs may produce an offer to the user, not even the refused ones.
        EXPECT_TRUE(to.host.trusts.empty()) << c.what;
        g_localHeard.clear();
    }
}

// Files and remote movies never see each other's names, so a refusal between them that offers the
// user to trust the local movie comes only from a name another implementation wrote without its
// sandbox: the check itself, with a receiver's allowDomain that agrees.
TEST_F(LegacyLocalConnections, AFileSenderRefusedByARemoteReceiverOffersTrust)
{
    ScriptObject* listening = receiver.connection();
    receiver.allowDomains(listening);
    LocalSandbox remote = receiver.host.sandbox;
    struct Case {
        int senderType;
        int receiverType;
        LocalTrustRequest expected;
    };
    const Case cases[] = {
        { 1, 0, { true, "/home/u/m.zkt", "www.a.com", false, 9, 10 } },
        { 0, 1, { true, "http://www.a.com/movie.zkt", "localhost", true, 10, 9 } },
    };
    for (const Case& c : cases) {
        LocalConnectionMessageInfo message;
        message.domain = "localhost";
        message.format = 8;
        message.senderSandboxType = c.senderType;
        message.senderContentVersion = 9;
        message.senderPath = "/home/u/m.zkt";
        LocalSandbox to = remote;
        to.sandboxType = c.receiverType;
        LocalTrustRequest trust;
        // The answer is false although the listening object's allowDomain would agree: between a
        // file and a remote movie that agreement is not enough, and the request is filled in
        // instead.
        EXPECT_FALSE(localConnectionAllows(receiver.player, receiver.host, *listening, to, message, &trust));
        EXPECT_TRUE(trust.set);
        EXPECT_EQ(trust.localMovie, c.expected.localMovie);
        EXPECT_EQ(trust.remote, c.expected.remote);
        EXPECT_EQ(trust.localIsReceiver, c.expected.localIsReceiver);
        EXPECT_EQ(trust.localContentVersion, c.expected.localContentVersion);
        EXPECT_EQ(trust.remoteContentVersion, c.expected.remoteContentVersion);
    }
}

// The sender gets the same error as if nobody listened, because the lookup skips names from the
// other kind of sandbox. The same separation lets both kinds hold "_lc" at once.
TEST_F(LegacyLocalConnections, FilesAndRemoteMoviesDoNotSeeEachOthersNames)
{
    receiver.host.sandbox.sandboxType = 1;
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_lc"));
    ScriptObject* remote = sender.connection();
    ASSERT_TRUE(sender.send(remote, { sender.player.string("_lc"), sender.player.string("hello") }));
    sender.player.pumpLocalConnections();
    receiver.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {error}" }));

    // A remote movie may take the same name meanwhile.
    ScriptObject* remoteListener = sender.connection();
    EXPECT_TRUE(sender.connect(remoteListener, "_lc"));
}

// The receiver is never pumped here, so the first message stays in the slot and its age is set by
// the test's clock alone.
TEST_F(LegacyLocalConnections, AMessageNobodyTakesExpiresAfterThreeHundredAndOneTicks)
{
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_slow"));
    ScriptObject* talking = sender.connection();
    ASSERT_TRUE(sender.send(talking, { sender.player.string("_slow"), sender.player.string("hello") }));
    sender.player.pumpLocalConnections();
    ASSERT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}" }));

    ScriptObject* other = sender.connection();
    // This message cannot be written while the first fills the slot, so it stays queued and serves
    // to show what the sender finds after the expiry.
    ASSERT_TRUE(sender.send(other, { sender.player.string("_slow"), sender.player.string("hello") }));
    // At an age of 300 ticks the message is still kept and the name still listed; one tick more
    // passes the limit.
    global.now += 300;
    sender.player.pumpLocalConnections();
    EXPECT_EQ(listeners(), (std::vector<std::string> { "_slow" }));
    global.now += 1;
    // One pump does both steps: it drops the old message together with the name "_slow", then
    // looks up the queued message's name, finds no listener and reports the error.
    sender.player.pumpLocalConnections();
    EXPECT_TRUE(listeners().empty()) << "the silent listener's name went with its message";
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {status}", "onStatus {error}" }));
}

// Native 5 sets the flag and native 4 reads it. The connect in between fixes the choice, because
// the name is then registered in one particular area.
TEST_F(LegacyLocalConnections, ThePerUserFlagChoosesTheAreaUntilTheFirstCall)
{
    ScriptObject* listening = receiver.connection();
    receiver.player.invoke(localConnectionNatives, 5, receiver.player.object(listening), { receiver.player.boolean(true) });
    EXPECT_TRUE(receiver.player.invoke(localConnectionNatives, 4, receiver.player.object(listening)).isTrue());
    ASSERT_TRUE(receiver.connect(listening, "_private"));
    EXPECT_EQ(listeners(true), (std::vector<std::string> { "_private" }));
    EXPECT_TRUE(listeners(false).empty());

    receiver.player.invoke(localConnectionNatives, 5, receiver.player.object(listening), { receiver.player.boolean(false) });
    // The late change is ignored, not applied halfway: the flag still reads true, and the only
    // trace is the one warning.
    EXPECT_TRUE(receiver.player.invoke(localConnectionNatives, 4, receiver.player.object(listening)).isTrue());
    EXPECT_EQ(receiver.player.warnings(), (std::vector<std::pair<int, int>> { { 102, 3 } }));

    // A global sender does not reach the per-user listener.
    ScriptObject* talking = sender.connection();
    ASSERT_TRUE(sender.send(talking, { sender.player.string("_private"), sender.player.string("hello") }));
    sender.player.pumpLocalConnections();
    EXPECT_EQ(g_localHeard, (std::vector<std::string> { "onStatus {error}" }));
}

// Two different refusals: a host that has networking disabled makes calls return false quietly,
// while a player with no host also raises an error.
TEST_F(LegacyLocalConnections, WithoutNetworkingOrAHostNothingConnects)
{
    ScriptObject* listening = receiver.connection();
    receiver.host.disabled = true;
    EXPECT_FALSE(receiver.connect(listening, "_a"));
    EXPECT_FALSE(receiver.send(listening, { receiver.player.string("_a"), receiver.player.string("hello") }));
    receiver.host.disabled = false;
    // The domain can still be read after the disabled calls, since it needs no connection.
    EXPECT_EQ(receiver.player.text(receiver.player.invoke(localConnectionNatives, 3, receiver.player.object(listening))),
        "a.com");

    receiver.player.setLocalConnectionHost(nullptr);
    EXPECT_FALSE(receiver.connect(listening, "_a"));
    // Exactly one error also proves that the refused connect and send under the disabled host
    // raised none.
    ASSERT_EQ(receiver.player.raisedErrors().size(), 1u);
    EXPECT_EQ(receiver.player.raisedErrors()[0].number, 1001);
    EXPECT_EQ(receiver.player.raisedErrors()[0].name, "LocalConnection.connect");
    receiver.player.setLocalConnectionHost(&receiver.host);
}

// An area the host cannot open: a connect that registers nothing fails, and a send that could
// never be written is not queued.
TEST_F(LegacyLocalConnections, WithoutAnAreaConnectAndSendFail)
{
    // The foreign value is written before the movie exists, so the area code meets it on its first
    // attempt to open. The same block serves as global and per-user memory, which leaves the movie
    // no usable area of either kind.
    const uint32_t foreign = 7;
    LocalTestBlock broken;
    std::memcpy(broken.memory.data(), &foreign, 4);
    broken.opened = 1;
    LocalTestMovie movie(broken, broken);
    ScriptObject* object = movie.connection();
    EXPECT_FALSE(movie.connect(object, "_a"));
    EXPECT_FALSE(movie.send(object, { movie.player.string("_a"), movie.player.string("hello") }));
    // Nothing was registered by the failed connect, so there is nothing to close.
    EXPECT_FALSE(movie.close(object));
}

TEST_F(LegacyLocalConnections, ADeadListenersNameLeavesTheTable)
{
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_gone"));
    // The script never calls close here; clearing the object has to release the name by itself.
    listening->clear();
    EXPECT_TRUE(listeners().empty()) << "the finalizer removed the name";

    ScriptObject* again = receiver.connection();
    // Names are exclusive, so this connect would fail if the dead object still held "_gone".
    ASSERT_TRUE(receiver.connect(again, "_gone"));
}

// Messages no sender of this system writes, put straight into the slot for a listener: none
// runs anything, and each leaves the slot.
TEST_F(LegacyLocalConnections, HostileMessagesInTheSlotRunNothing)
{
    // Builds a text as the marker 0x02, a two-byte length with the high byte first, and the
    // characters: "_lc" becomes 02 00 03 followed by its three letters. The length field limits it
    // to 65535 bytes.
    auto text = [](const std::string& value) {
        std::vector<uint8_t> bytes { 0x02, uint8_t(value.size() >> 8), uint8_t(value.size()) };
        bytes.insert(bytes.end(), value.begin(), value.end());
        return bytes;
    };
    // Builds a number as the marker 0x00 and the eight bytes of the double, highest first: 10
    // becomes 40 24 and six zero bytes. Shifting the copied bits gives this order whatever the
    // byte order of the machine.
    auto number = [](double value) {
        std::vector<uint8_t> bytes { 0x00 };
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int i = 7; i >= 0; --i)
            bytes.push_back(uint8_t(bits >> (i * 8)));
        return bytes;
    };
    // The parts follow each other with no separator or total length, so a reader can find the next
    // value only by decoding the one before it.
    auto join = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> all;
        for (const auto& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const std::vector<uint8_t> flags { 0x01, 0x00, 0x01, 0x00 };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Each message is well formed up to the point its label names. The cut argument, for example,
    // announces nine characters and supplies one, so a reader that relied on the announced length
    // would run past the end.
    const Case cases[] = {
        { "a reserved method", join({ text("_lc"), text("a.com"), text("onStatus") }) },
        { "a reserved method in other letters", join({ text("_lc"), text("a.com"), text("ALLOWdomain") }) },
        { "a cut argument", join({ text("_lc"), text("a.com"), text("hello"), { 0x02, 0x00, 0x09, 'x' } }) },
        { "a sandbox type out of range", join({ text("_lc"), text("a.com"), flags, number(7), number(10), text("hello") }) },
        { "a fractional sandbox type", join({ text("_lc"), text("a.com"), flags, number(0.5), number(10), text("hello") }) },
        { "a content version of NaN", join({ text("_lc"), text("a.com"), flags, number(0), number(NAN), text("hello") }) },
        { "no method", join({ text("_lc"), text("a.com"), flags }) },
        { "an application domain claimed in the text",
            join({ text("_lc"), text("app#other"), flags, number(0), number(10), text("hello") }) },
    };
    // An application listener: a remote sender's domain text must not make it one too.
    receiver.host.sandbox.sandboxType = 5;
    ScriptObject* listening = receiver.connection();
    ASSERT_TRUE(receiver.connect(listening, "_lc"));
    LocalConnectionArea& slot = area(receiver);
    for (const Case& c : cases) {
        // Writing directly skips the checks in send and the sender's queue, so no sender status
        // can appear in g_localHeard. The expected result also needs the slot to be free, which
        // holds only if the previous case's message was removed.
        ASSERT_EQ(slot.send(c.bytes.data(), uint32_t(c.bytes.size()), 10, 3, 0), LocalConnectionArea::kSendWritten) << c.what;
        receiver.player.pumpLocalConnections();
        EXPECT_TRUE(g_localHeard.empty()) << c.what;
        std::vector<uint8_t> left;
        // A rejected message has to be taken out as well; left in place it would block the slot
        // for other senders until it expired.
        EXPECT_FALSE(slot.peekMessage(&left)) << c.what;
        // Arguments decoded before a failure must not stay on the operand stack, where later calls
        // would find them.
        EXPECT_EQ(receiver.player.operandStack().depth(), 0u) << c.what;
        g_localHeard.clear();
    }
}

} // namespace
} // namespace legacytest
