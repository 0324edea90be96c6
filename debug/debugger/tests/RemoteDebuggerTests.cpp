/*
 * Runs a RemoteDebugger against a loopback TCP socket on which the test plays the debugger. Bytes
 * written by the test must come out as events on a queue, and messages sent by the remote must
 * arrive as exact bytes. On the wire a frame is a little-endian 32-bit payload length, a 32-bit
 * type and the payload; a Frame event holds the type and payload without the length. Events arrive
 * asynchronously, so the tests wait for them with a time limit instead of expecting them at once.
 */
#include "debug/debugger/RemoteDebugger.h"
#include "debug/debugger/tests/DebuggerTestSupport.h"
#include "tests/support/LoopbackPort.h"

#include <gtest/gtest.h>

#include <mutex>

namespace debugger {
namespace {

using namespace debugger::testing;

// The debugger's side of one connection made by a RemoteDebugger, events drained as they come.
class TransportTest : public ::testing::Test {
protected:
    // Brings the connection up and takes the ConnectResult event off the queue, so the next event
    // a test sees is one it caused itself.
    void connect()
    {
        ASSERT_TRUE(remote.open(&queue, -1));
        ASSERT_TRUE(remote.connect("127.0.0.1", listener.port()));
        ASSERT_GE(listener.accept(), 0);
        ASSERT_TRUE(waitFor([&] { return remote.getState() == 3; }));
        ASSERT_TRUE(nextEvent().has_value());
    }
    // Yields an empty optional when the time runs out. The predicate stores what it pops, so the
    // event that ends the wait is the one returned and none is lost between the check and the
    // read.
    std::optional<DebuggerSocketEvent> nextEvent(DebuggerSocketEventQueue& from, int timeoutMs = 5000)
    {
        std::optional<DebuggerSocketEvent> event;
        waitFor([&] { return (event = from.pop()).has_value(); }, timeoutMs);
        return event;
    }
    std::optional<DebuggerSocketEvent> nextEvent() { return nextEvent(queue); }

    HeapScope heap;
    PlayerServices services;
    LoopbackListener listener;
    DebuggerSocketEventQueue queue;
    // Declared last because it is built from services, and so that it is destroyed first, while
    // the queue it was given and the listener still exist.
    RemoteDebugger remote { services.player() };
};

TEST_F(TransportTest, ConnectsAndReassemblesFramesInOrder)
{
    ASSERT_TRUE(remote.open(&queue, -1));
    ASSERT_TRUE(remote.connect("127.0.0.1", listener.port()));
    ASSERT_GE(listener.accept(), 0);
    std::optional<DebuggerSocketEvent> connected = nextEvent();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->kind, DebuggerSocketEvent::ConnectResult);
    EXPECT_EQ(connected->value, DebuggerSocketEvent::kConnected);

    // Two frames in one write, then one over three writes.
    std::vector<uint8_t> two = frameBytes(17, u32Bytes(0x00050001));
    // A frame without payload has length 0 and is 8 bytes long. It shares one write with the frame
    // before it, so the reader has to find the boundary itself.
    std::vector<uint8_t> empty = frameBytes(15);
    two.insert(two.end(), empty.begin(), empty.end());
    listener.write(two);
    std::vector<uint8_t> split = frameBytes(28, { 'a', 0, 'o', 'n', 0 });
    // The frame is 13 bytes: 4 of length, 4 of type, 5 of payload. The first cut falls inside the
    // length field and the second after two payload bytes, so both header and payload must be kept
    // across reads.
    listener.write({ split.begin(), split.begin() + 3 });
    // The pause gives the remote time to read the partial frame before the rest arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener.write({ split.begin() + 3, split.begin() + 10 });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    listener.write({ split.begin() + 10, split.end() });

    // Types 17, 15 and 28 appear as 11, 0F and 1C, low byte first, and the value 0x00050001 as 01
    // 00 05 00.
    const char* expected[] = { "11 00 00 00 01 00 05 00", "0F 00 00 00", "1C 00 00 00 61 00 6F 6E 00" };
    for (const char* bytes : expected) {
        std::optional<DebuggerSocketEvent> event = nextEvent();
        ASSERT_TRUE(event) << bytes;
        EXPECT_EQ(event->kind, DebuggerSocketEvent::Frame);
        EXPECT_EQ(hexOf(event->data), bytes);
    }
    EXPECT_TRUE(queue.empty());
}

TEST_F(TransportTest, SelectionFramesGoBeforeAnotherPlayersMessages)
{
    connect();
    std::vector<uint8_t> message = frameBytes(15);
    // A selection frame is due only when a message names a player other than the one last
    // selected. Player 0 needs none and leaves the selection alone, so its message directly
    // follows player 2's, and the last message for player 1 needs a new selection.
    for (uint32_t player : { 1u, 1u, 2u, 0u, 1u })
        remote.send(player, message.data(), message.size());
    remote.requestFlush();
    std::string selection1 = "04 00 00 00 3E 00 00 00 01 00 00 00";
    std::string selection2 = "04 00 00 00 3E 00 00 00 02 00 00 00";
    std::string m = "00 00 00 00 0F 00 00 00";
    std::string expected = selection1 + " " + m + " " + m + " " + selection2 + " " + m + " " + m + " " + selection1 + " " + m;
    // Three selections of 12 bytes and five empty messages of 8 make 76 bytes.
    EXPECT_EQ(hexOf(listener.read(12 * 3 + 8 * 5)), expected);
}

TEST_F(TransportTest, ASelectionRetargetsBeforeTheFrameIsQueued)
{
    DebuggerSocketEventQueue worker;
    std::mutex table;
    std::vector<uint32_t> asked;
    // The agent's selection: a known player gets the events; an unknown one changes nothing.
    remote.setSelectionHandler([&](uint32_t id) {
        std::lock_guard<std::mutex> hold(table);
        asked.push_back(id);
        if (id == 2)
            remote.setEventQueue(&worker);
        else if (id == 1)
            remote.setEventQueue(&queue);
    });
    connect();
    // The stream selects 9, then 2, then sends an ordinary frame, then a selection without
    // payload. The first stays on the original queue; the frame selecting 2 must already land on
    // the worker queue, which holds only if the handler runs before the frame is queued.
    std::vector<uint8_t> stream = frameBytes(54, u32Bytes(9));
    for (const std::vector<uint8_t>& f : { frameBytes(54, u32Bytes(2)), frameBytes(53), frameBytes(54, {}) }) {
        stream.insert(stream.end(), f.begin(), f.end());
    }
    listener.write(stream);

    std::optional<DebuggerSocketEvent> unknown = nextEvent(queue);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(hexOf(unknown->data), "36 00 00 00 09 00 00 00");
    for (const char* bytes : { "36 00 00 00 02 00 00 00", "35 00 00 00", "36 00 00 00" }) {
        std::optional<DebuggerSocketEvent> event = nextEvent(worker);
        ASSERT_TRUE(event) << bytes;
        EXPECT_EQ(hexOf(event->data), bytes);
    }
    std::lock_guard<std::mutex> hold(table);
    // A short selection frame names player 0.
    EXPECT_EQ(asked, (std::vector<uint32_t> { 9, 2, 0 }));
}

TEST_F(TransportTest, BrokenOrClosingPeersEndTheConnection)
{
    struct Case {
        const char* name;
        std::function<void(LoopbackListener&)> peer;
    };
    // The second length reads 0x01000001, one byte more than 16 MiB. The third is 0xFFFFFFFF,
    // which wraps to 7 if the 8 header bytes are added in 32 bits and would then look like a tiny
    // frame.
    const Case cases[] = {
        { "peer closes", [](LoopbackListener& l) { l.closePeer(); } },
        { "frame past the limit", [](LoopbackListener& l) { l.write({ 0x01, 0x00, 0x00, 0x01, 5, 0, 0, 0 }); } },
        { "length that overflows", [](LoopbackListener& l) { l.write({ 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0 }); } },
    };
    for (const Case& c : cases) {
        // The listener is new for each case while the remote is reused, so open() and connect()
        // must also work again after a lost connection.
        LoopbackListener debuggerSide;
        ASSERT_TRUE(remote.open(&queue, -1));
        ASSERT_TRUE(remote.connect("127.0.0.1", debuggerSide.port()));
        ASSERT_GE(debuggerSide.accept(), 0);
        std::optional<DebuggerSocketEvent> connected = nextEvent();
        ASSERT_TRUE(connected && connected->kind == DebuggerSocketEvent::ConnectResult) << c.name;
        c.peer(debuggerSide);
        std::optional<DebuggerSocketEvent> closed = nextEvent();
        ASSERT_TRUE(closed) << c.name;
        EXPECT_EQ(closed->kind, DebuggerSocketEvent::ConnectionClosed) << c.name;
        // The closing event may be seen before the connection is gone, hence the wait.
        EXPECT_TRUE(waitFor([&] { return !remote.hasConnection(); })) << c.name;
        // Sending afterwards is dropped without error.
        std::vector<uint8_t> message = frameBytes(15);
        remote.send(1, message.data(), message.size());
        remote.requestFlush();
        EXPECT_EQ(remote.getState(), 0);
    }
}

TEST_F(TransportTest, ARefusedConnectIsOneFailedResult)
{
    glimt::testing::RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    ASSERT_TRUE(remote.open(&queue, -1));
    ASSERT_TRUE(remote.connect("127.0.0.1", refusing.port()));
    std::optional<DebuggerSocketEvent> result = nextEvent();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->kind, DebuggerSocketEvent::ConnectResult);
    EXPECT_EQ(result->value, DebuggerSocketEvent::kConnectFailed);
    // Leaves time for a second event, such as a close after the failed connect, to show up before
    // the queue is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_TRUE(queue.empty());
}

TEST_F(TransportTest, AnAcceptedSocketReportsConnectedAtOnce)
{
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(listener.port()));
    // The kernel completes the handshake for a listening socket before accept() is called, so one
    // thread can do both in turn.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int accepted = listener.accept();
    ASSERT_GE(accepted, 0);
    // The remote side now owns the accepted descriptor.
    int descriptor = ::dup(accepted);
    // Passing a descriptor in place of -1 makes open() adopt an existing connection: the result
    // event comes without any call to connect(). The descriptor is a duplicate, so closing it
    // leaves the accepted one open.
    ASSERT_TRUE(remote.open(&queue, descriptor));
    std::optional<DebuggerSocketEvent> connected = nextEvent();
    ASSERT_TRUE(connected);
    EXPECT_EQ(connected->kind, DebuggerSocketEvent::ConnectResult);
    EXPECT_EQ(connected->value, DebuggerSocketEvent::kConnected);
    std::vector<uint8_t> message = frameBytes(2);
    remote.send(0, message.data(), message.size());
    remote.requestFlush();
    std::vector<uint8_t> got(8);
    // The poll bounds the wait to five seconds; a bare recv would block for good if nothing were
    // sent. The message is for player 0, so its 8 bytes come without a selection frame.
    pollfd ready { client, POLLIN, 0 };
    ASSERT_GT(::poll(&ready, 1, 5000), 0);
    EXPECT_EQ(::recv(client, got.data(), got.size(), MSG_WAITALL), 8);
    EXPECT_EQ(hexOf(got), "00 00 00 00 02 00 00 00");
    ::close(client);
    remote.close();
}

} // namespace
} // namespace debugger
