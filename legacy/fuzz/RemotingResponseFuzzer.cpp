// A remoting gateway's answer from a hostile server, handed to a batch of a legacy NetConnection
// with two calls waiting: its headers and bodies are read and dispatched to the responders, the
// connection's methods and statuses. Seeds by fuzz/make_remoting_seeds.py.
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemotingBatch.h"

#include "legacy/tests/LegacyTestPlayer.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

void heardByFuzzedConnection(legacy::NativeCallInfo&)
{
}

class FuzzedGatewayHost final : public legacy::NetConnectionHost {
public:
    std::string movieURL() const override { return "http://example.com/movie.zkt"; }
    bool mayConnect(const std::string&) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x10000)
        return 0;
    legacytest::TestPlayer player(8);
    FuzzedGatewayHost host;
    player.setNetConnectionHost(&host);
    legacy::ScriptObject* client = player.newScriptObject(0);
    player.invoke(legacy::netConnectionNatives, 200, legacy::ScriptAtom(), { player.object(client) });
    legacy::ScriptAtom handler = player.object(player.newNativeFunction(heardByFuzzedConnection, 0));
    for (const char* name : { "onStatus", "onResult", "serverHello" })
        client->setVariableByName(name, handler, 0);
    player.invoke(legacy::netConnectionNatives, 0, player.object(client), { player.string("http://example.com/gateway") });
    legacy::NetConnection* connection = player.netConnections().find(*client);
    if (connection) {
        for (int i = 0; i < 2; ++i)
            player.invoke(legacy::netConnectionNatives, 2, player.object(client), { player.string("svc.x"), player.object(client) });
        auto batch = std::make_shared<legacy::RemotingBatch>(player, *connection, "http://example.com/gateway", 0);
        batch->appendResponse(data, size);
        batch->finishResponse();
    }
    player.setNetConnectionHost(nullptr);
    return 0;
}
