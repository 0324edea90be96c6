#include "PeerTestSupport.h"
#include "UdpTestHost.h"
#include "net/peer/crypto/Sha256.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

namespace peer {
namespace {

using testing::UdpEndpoint;

constexpr uint64_t kReceiverSeed = 41;

std::vector<uint8_t> messageBytes(uint32_t index)
{
    std::vector<uint8_t> bytes((index * 7919u) % 6000u + index);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 31 + index * 17) ^ (i >> 7));
    return bytes;
}

// The receiving process: its endpoint on the inherited socket takes one flow and writes the
// digest of each message, in order, to the pipe, then a blank line when the flow ended.
[[noreturn]] void runReceiver(int socket, int report)
{
    alarm(10);
    int status = 1;
    {
        // The handshake runs clean, so its 1.5 s retries stay out of the test's time; the flow's
        // traffic both ways then meets the loss and reordering.
        UdpEndpoint receiver(socket, kReceiverSeed, 0, 0);
        receiver.onOffered = [&] { receiver.setLoss(0.05, 0.1); };
        bool ended = receiver.runUntil([&] { return !receiver.closedEnds.empty(); }, 8000);
        std::string lines;
        for (const auto& message : receiver.messages)
            lines += testing::digestOf(message) + "\n";
        lines += ended ? "\n" : "";
        status = ::write(report, lines.data(), lines.size()) == ssize_t(lines.size()) ? 0 : 2;
        // The last acknowledgements and the close still reach the sender.
        receiver.runUntil([] { return false; }, 50);
    }
    _exit(status);
}

TEST(EngineTwoProcess, ReliableMessagesArriveOnceInOrderAcrossLossAndReordering)
{
    uint16_t senderPort = 0, receiverPort = 0;
    int senderSocket = UdpEndpoint::bindLoopback(&senderPort);
    int receiverSocket = UdpEndpoint::bindLoopback(&receiverPort);
    ASSERT_GE(senderSocket, 0);
    ASSERT_GE(receiverSocket, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (!child) {
        ::close(pipeEnds[0]);
        ::close(senderSocket);
        runReceiver(receiverSocket, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    ::close(receiverSocket);

    std::vector<std::string> expected;
    int status = -1;
    {
        UdpEndpoint sender(senderSocket, 40, 0, 0);
        // The receiver's certificate comes from its seeded random source: its identity is known.
        testing::SeededRandom receiverRandom(kReceiverSeed);
        std::unique_ptr<CryptoAdapter> receiverCrypto(CryptoAdapter::create(CryptoAdapter::KeyMode::Static, nullptr, &receiverRandom));
        RefPtr<NetAddress> receiverAddress = testing::loopbackAddress(receiverPort);
        NetAddress* addresses[] = { receiverAddress.get() };
        FlowMetadata metadata(3, 0);
        RefPtr<SendFlow> flow(sender.instance().openFlowToPeer(addresses, 1, 0, &receiverCrypto->nearIdentity(), &metadata,
            1 << 20, 0, nullptr));
        ASSERT_TRUE(flow);
        ASSERT_TRUE(sender.runUntil([&] { return flow->isWritable(); }, 3000));
        sender.setLoss(0.05, 0.1);
        for (uint32_t i = 0; i < 8; ++i) {
            std::vector<uint8_t> message = messageBytes(i);
            ASSERT_TRUE(flow->write(message.data(), uint32_t(message.size()), nullptr));
            expected.push_back(testing::digestOf(message));
        }
        flow->close();
        // Until the receiver has reported and gone: its last acknowledgement may be lost.
        sender.runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 8000);
    }
    std::string report;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    if (status == -1)
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string wanted;
    for (const std::string& digest : expected)
        wanted += digest + "\n";
    EXPECT_EQ(report, wanted + "\n");
}

} // namespace
} // namespace peer
