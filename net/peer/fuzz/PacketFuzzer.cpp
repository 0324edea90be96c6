// The engine's receive path under any packet: a fresh pair of endpoints opens a session and a
// flow, then one of them receives the fuzzed packet, sealed so that it decrypts: as a startup
// packet (the handshake chunks' readers), as a packet of the open session (every session and flow
// chunk handler), or as one from a new address (mobility probes). The endpoints then run for a
// few simulated seconds, and carry one more message. Nothing crashes or reads out of bounds.
#include "gc/GCHeap.h"
#include "net/peer/crypto/SessionCrypto.h"
#include "net/peer/engine/Session.h"
#include "net/peer/tests/EngineTestLink.h"

#include <cstdlib>
#include <vector>

using namespace peer;
using testing::LinkEndpoint;
using testing::TestLink;

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > 4000)
        return 0;
    TestLink link(1);
    LinkEndpoint a(link, 4000, 1);
    LinkEndpoint b(link, 4001, 2);
    RefPtr<SendFlow> flow = a.openFlow(b);
    if (!link.runUntil([&] { return flow->isWritable(); }, 5000) || !flow->write(data, 1, nullptr)
        || !link.runUntil([&] { return !b.messages.empty(); }, 5000))
        std::abort();
    Session* session = flow->session();
    uint8_t selector = data[0] % 3;
    // The header: flags with the right mode mark, then a timestamp; the fuzzer's bytes follow.
    std::vector<uint8_t> plain = { uint8_t(selector ? 0x09 : 0x0b), 0, 0 };
    plain.insert(plain.end(), data + 1, data + size);
    std::vector<uint8_t> datagram = selector ? testing::sealDatagram(a.crypto(), session->packetCipher(), plain, session->farId())
                                             : testing::sealDatagram(a.crypto(), nullptr, plain, 0);
    if (datagram.empty())
        std::abort();
    RefPtr<NetAddress> from = testing::loopbackAddress(selector == 2 ? 4002 : 4000);
    link.inject(*from, b.address(), datagram);
    link.runFor(3000);
    // Whatever the packet did (a packet under the session's own key may move the flow's sequence
    // numbers, as its sender could), the endpoints keep working through more traffic.
    if (flow->isWritable())
        flow->write(data, uint32_t(size), nullptr);
    link.runFor(5000);
    flow = RefPtr<SendFlow>();
    return 0;
}
