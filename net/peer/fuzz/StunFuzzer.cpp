// The relay client's reading of what the relay server sends: any bytes, to a client that is
// allocating and to one that is allocated. Nothing is read past the end, nothing crashes, and a
// Data indication delivers only bytes that lie inside the datagram.
#include "gc/GCHeap.h"
#include "net/peer/support/TurnClient.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>

using namespace peer;

namespace {

class FixedAlarms : public AlarmList {
public:
    uint64_t now() const override { return 1000; }
};

struct Checker : TurnListener {
    void allocated(TurnClient*, void*) override { }
    void failed(TurnClient*, void*) override { }
    void deliver(TurnClient*, void*, const uint8_t* bytes, uint32_t length, const void*, size_t, void*) override
    {
        if (length && (bytes < begin || bytes + length > end))
            std::abort();
    }
    void send(TurnClient*, void*, const uint8_t*, uint32_t, const void*, size_t) override { }
    const uint8_t* begin { nullptr };
    const uint8_t* end { nullptr };
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    grumel::GCHeap::init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RefPtr<FixedAlarms> alarms = makeRef<FixedAlarms>();
    Checker checker;
    checker.begin = data;
    checker.end = data + size;
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(3478);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    RefPtr<TurnClient> client = makeRef<TurnClient>(alarms.get(), nullptr, &checker, nullptr);
    client->start(&server, AF_INET);
    alarms->runDue();
    // Twice: the first may allocate, the second then meets an allocated client.
    client->receive(data, uint32_t(size), &server, sizeof server, nullptr);
    client->receive(data, uint32_t(size), &server, sizeof server, nullptr);
    sockaddr_storage relayed {};
    size_t length = sizeof relayed;
    client->relayedAddress(&relayed, &length);
    client->close();
    return 0;
}
