// One endpoint of a flow between two processes, on a UDP socket of the loopback interface; the
// two-process test (two_process_flow.py) runs one of each, with its UDP relay between them.
//
//   net_peer_flow_endpoint receive SEED
//       prints "ready PORT PEERID", PEERID being its endpoint discriminator in hex; accepts one
//       flow, delivered in sequence, and prints "message SIZE SHA256" for each message, then
//       "ended" once the flow's final fragment was delivered.
//   net_peer_flow_endpoint send SEED PORT PEERID SIZE...
//       opens a flow to the endpoint at 127.0.0.1:PORT named by PEERID, writes one message of
//       each size (byte i of message k is (i * 31 + k * 17 + (i >> 8)) mod 256), closes the flow
//       and prints "complete" once everything was acknowledged.
// Exit status 0 on success, 1 on a time-out or failure, 2 on bad arguments.
#include "gc/GCHeap.h"
#include "net/peer/crypto/Sha256.h"
#include "net/peer/tests/PeerTestSupport.h"
#include "net/peer/tests/UdpTestHost.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

using namespace peer;
using peer::testing::UdpEndpoint;

namespace {

// Every step of a run has this long; a run that stalls fails instead of hanging its test.
constexpr uint64_t kStepLimit = 60000;

std::vector<uint8_t> patternedMessage(uint32_t index, uint32_t size)
{
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = uint8_t(i * 31 + index * 17 + (i >> 8));
    return bytes;
}

int receive(uint64_t seed)
{
    uint16_t port = 0;
    int socket = UdpEndpoint::bindLoopback(&port);
    if (socket < 0)
        return 1;
    UdpEndpoint endpoint(socket, seed, 0, 0);
    ByteBuffer identity;
    if (!endpoint.crypto().nearIdentity().encode(&identity))
        return 1;
    printf("ready %u %s\n", port, peer::testing::toHex(identity.data(), identity.length()).c_str());
    fflush(stdout);
    size_t printed = 0;
    bool ended = endpoint.runUntil(
        [&] {
            for (; printed < endpoint.messages.size(); ++printed) {
                const std::vector<uint8_t>& message = endpoint.messages[printed];
                uint8_t digest[32];
                sha256OneShot(message.data(), message.size(), digest);
                printf("message %zu %s\n", message.size(), peer::testing::toHex(digest, 32).c_str());
            }
            fflush(stdout);
            return !endpoint.closedEnds.empty();
        },
        kStepLimit * 4);
    if (!ended)
        return 1;
    printf("ended\n");
    fflush(stdout);
    // The last acknowledgements still reach the sender.
    endpoint.runUntil([] { return false; }, 300);
    return 0;
}

int send(uint64_t seed, uint16_t port, const std::string& peerId, const std::vector<uint32_t>& sizes)
{
    uint16_t ownPort = 0;
    int socket = UdpEndpoint::bindLoopback(&ownPort);
    if (socket < 0)
        return 1;
    UdpEndpoint endpoint(socket, seed, 0, 0);
    std::vector<uint8_t> identityBytes = peer::testing::fromHex(peerId);
    RefPtr<EndpointDiscriminator> identity = makeRef<EndpointDiscriminator>();
    if (identityBytes.empty() || !identity->parse(identityBytes.data(), uint32_t(identityBytes.size())))
        return 2;
    RefPtr<NetAddress> address = peer::testing::loopbackAddress(port);
    NetAddress* addresses[] = { address.get() };
    FlowMetadata metadata(3, 0);
    RefPtr<SendFlow> flow(
        endpoint.instance().openFlowToPeer(addresses, 1, 0, identity.get(), &metadata, 1 << 20, 0, nullptr));
    if (!flow)
        return 1;
    size_t next = 0;
    bool written = endpoint.runUntil(
        [&] {
            while (next < sizes.size() && flow->isWritable()) {
                std::vector<uint8_t> message = patternedMessage(uint32_t(next), sizes[next]);
                if (!flow->write(message.data(), uint32_t(message.size()), nullptr))
                    break;
                ++next;
            }
            return next == sizes.size();
        },
        kStepLimit * 4);
    if (!written)
        return 1;
    flow->close();
    if (!endpoint.runUntil([&] { return flow->isComplete(); }, kStepLimit))
        return 1;
    printf("complete\n");
    fflush(stdout);
    return 0;
}

bool parseNumber(const char* text, uint64_t limit, uint64_t* out)
{
    char* end = nullptr;
    unsigned long long value = strtoull(text, &end, 10);
    if (!*text || *end || value > limit)
        return false;
    *out = value;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    grumel::GCHeap::init();
    std::string mode = argc > 1 ? argv[1] : "";
    uint64_t seed = 0;
    if (mode == "receive" && argc == 3 && parseNumber(argv[2], UINT64_MAX, &seed))
        return receive(seed);
    uint64_t port = 0;
    if (mode == "send" && argc >= 5 && parseNumber(argv[2], UINT64_MAX, &seed) && parseNumber(argv[3], 65535, &port)) {
        std::vector<uint32_t> sizes;
        for (int i = 5; i < argc; ++i) {
            uint64_t size = 0;
            if (!parseNumber(argv[i], 1 << 24, &size))
                return 2;
            sizes.push_back(uint32_t(size));
        }
        return send(seed, uint16_t(port), argv[4], sizes);
    }
    fprintf(stderr, "usage: %s receive SEED | send SEED PORT PEERID SIZE...\n", argv[0]);
    return 2;
}
