// Shared-object messages of any content from a server: a remote SharedObject ("room", AMF3)
// bound to a connection whose messages go nowhere reads the input as a run of messages, each a
// type byte (odd: type 16, even: type 19), a two-byte length and that many payload bytes, with
// the frame's pass of the remote objects between them. Its data, change list, handlers and
// statuses take what comes; nothing may crash or read past a message. Each input ends with the
// object answered and cleared, so that the next one starts from an empty object.

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/SharedObjectMessage.h"
#include "player/fuzz/FuzzPlayerHost.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/SharedObjectChannel.h"
#include "player/library/net/SharedObjectNatives.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

namespace {

class DiscardingSharedObjectChannel final : public player::SharedObjectChannel {
public:
    std::string sharedObjectURI() const override { return "rtmp://127.0.0.1/lab"; }
    void sendSharedObjectMessage(uint8_t, const std::vector<uint8_t>&, uint32_t) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::fuzzing::FuzzPlayerHost* h = player::fuzzing::fuzzPlayerHost("app:/sharedobjects.zkt");
    if (!h->core)
        return 0;
    player::PlayerAvmCore* core = h->core;
    static DiscardingSharedObjectChannel channel;
    h->platform.traceLines.clear();
    auto step = [&](const std::function<void()>& work) { return core->runNative(work).completed(); };
    auto latin = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    // What the script steps make lives in rooted memory between them: the collector scans the
    // stack only inside a step.
    constexpr int32_t kCells = 2;
    auto* cells = static_cast<Atom*>(h->player->gc()->allocRootedMemory(sizeof(Atom) * kCells));
    for (int32_t i = 0; i < kCells; ++i)
        cells[i] = nullObjectAtom;
    Atom& connection = cells[0];
    Atom& room = cells[1];
    bool ready = step([&] {
        connection = player::testing::makeInstance(core, ApiClass::NetConnection, {});
        static_cast<player::NetConnectionObject*>(api::display::objectOfAtom(connection))->setSharedObjectChannel(&channel);
        Atom cls = player::PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1("glimt.net.SharedObject"), 1065);
        room = player::testing::callMember(core, cls, "getRemote", { latin("room"), latin("rtmp://127.0.0.1/lab") });
        player::testing::callMember(core, room, "connect", { connection });
    });
    auto* made = static_cast<player::NetConnectionObject*>(api::display::objectOfAtom(connection));
    auto deliver = [&](uint8_t type, const uint8_t* payload, uint32_t length) {
        pondrak::playerlib::dispatchSharedObjectMessage(core, made, type, payload, length);
        pondrak::playerlib::serviceSharedObjects(core);
    };
    if (ready) {
        for (size_t at = 0; at + 3 <= size;) {
            uint8_t type = data[at] & 1 ? uint8_t(netconn::MessageType::Amf3SharedObject) : uint8_t(netconn::MessageType::Amf0SharedObject);
            size_t length = size_t(data[at + 1]) << 8 | data[at + 2];
            at += 3;
            length = std::min(length, size - at);
            // A copy of exactly the message's bytes, so that a read past it is seen.
            std::vector<uint8_t> payload(data + at, data + at + length);
            deliver(type, payload.data(), uint32_t(payload.size()));
            at += length;
        }
        netconn::SharedObjectMessage reset;
        reset.amf3 = true;
        reset.name = "room";
        reset.events = { { uint8_t(netconn::SharedObjectEventType::UseSuccess), {} }, { uint8_t(netconn::SharedObjectEventType::Clear), {} } };
        std::vector<uint8_t> bytes = netconn::encodeSharedObjectMessage(reset);
        deliver(uint8_t(netconn::MessageType::Amf3SharedObject), bytes.data(), uint32_t(bytes.size()));
        step([&] { player::testing::callMember(core, room, "close"); });
    }
    if (made)
        made->setSharedObjectChannel(nullptr);
    h->player->gc()->freeRootedMemory(cells);
    return 0;
}
