// Answers of any content from a remoting gateway: a connection to a gateway queues three calls
// (two with responders, numbered 1 and 2), then reads the input as the gateway's answer
// envelope (headers and bodies of AMF0 values dispatched to the responders, the client's
// methods and the connection's statuses) and closes. Statuses are the expected answer to bad
// envelopes; nothing may crash, leak past the connection or read past the input.

#include "api/display/EventSystem.h"
#include "player/fuzz/FuzzPlayerHost.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::fuzzing::FuzzPlayerHost* h = player::fuzzing::fuzzPlayerHost("app:/remoting.zkt");
    if (!h->core)
        return 0;
    player::PlayerAvmCore* core = h->core;
    // Unheard error statuses are traced; only this input's are kept.
    h->platform.traceLines.clear();
    auto step = [&](const std::function<void()>& work) { return core->runNative(work).completed(); };
    auto latin = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    // What the script steps make lives in rooted memory between them: the collector scans the
    // stack only inside a step.
    constexpr int32_t kCells = 3;
    auto* cells = static_cast<Atom*>(h->player->gc()->allocRootedMemory(sizeof(Atom) * kCells));
    for (int32_t i = 0; i < kCells; ++i)
        cells[i] = nullObjectAtom;
    Atom& connection = cells[0];
    Atom& heard = cells[1];
    Atom& push = cells[2];
    bool ready = step([&] {
        Atom none[] = { nullObjectAtom };
        heard = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        push = player::testing::getMember(core, heard, "push");
        // The client answers the gateway's calls of "m" and "onStatus"; every other name finds
        // nothing.
        Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        core->toplevel()->setPublicProperty(client, core->internStringLatin1("m"), push);
        core->toplevel()->setPublicProperty(client, core->internStringLatin1("onStatus"), push);
        connection = player::testing::makeInstance(core, ApiClass::NetConnection, {});
        player::testing::callMember(core, connection, "connect", { latin("http://127.0.0.1:9/gateway") });
        auto* made = static_cast<player::NetConnectionObject*>(api::display::objectOfAtom(connection));
        made->set_client(client);
        Atom withStatus = player::testing::makeInstance(core, ApiClass::Responder, { push, push });
        Atom resultOnly = player::testing::makeInstance(core, ApiClass::Responder, { push });
        player::testing::callMember(core, connection, "call", { latin("first"), withStatus, latin("one") });
        player::testing::callMember(core, connection, "call", { latin("second"), resultOnly });
        player::testing::callMember(core, connection, "call", { latin("third"), nullObjectAtom });
    });
    if (ready) {
        auto* made = static_cast<player::NetConnectionObject*>(api::display::objectOfAtom(connection));
        // The answer arrives as the URL streams deliver one: inside the player's entry bracket,
        // outside any script entry.
        std::vector<uint8_t> answer(data, data + size);
        h->player->enter([&] { made->readGatewayAnswer(answer); });
        step([&] { player::testing::callMember(core, connection, "close"); });
    }
    h->player->gc()->freeRootedMemory(cells);
    return 0;
}
