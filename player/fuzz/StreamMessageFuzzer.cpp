// Messages of any content from an RTMP server, routed as a connection's tick routes them: a
// connection whose transport never delivers anything (so that only the input arrives) is
// answered, makes two NetStreams that the server numbers 1 and 2 (the second with a buffer
// time), and then reads the input as a run of messages, each a type byte, a stream byte (its low
// two bits the stream id: 0 the connection, 1 and 2 the streams, 3 no stream), a 16-bit time in
// units of 16 ms, a 16-bit length and that many payload bytes. Commands go to the connection's
// and the streams' dispatch (results, statuses, the clients' methods by name), media and data
// to the streams' play buffers, user control events to the stream they name. Two ticks play
// what arrived; the streams' figures are read; each input ends with the streams and the
// connection closed, so that the next one starts from nothing.

#include "api/display/EventSystem.h"
#include "net/connections/Amf0Output.h"
#include "net/connections/BigEndianBuffer.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/NetConnectionIO.h"
#include "player/fuzz/FuzzPlayerHost.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

namespace {

// A transport that takes every byte and never delivers one: the connection's thread stays in
// its handshake, and what the server says comes only from the input.
class SilentTransport final : public netconn::ByteTransport {
public:
    int32_t read(uint8_t*, int32_t) override { return 0; }
    int32_t write(const uint8_t*, int32_t length) override { return length; }
    void close() override { }
};

// A "_result" of the transaction as a server sends it: the value is the connect command's
// status (which confirms the connection's encoding, AMF3 by default) for transaction 1, and the
// new stream's id for the others.
std::vector<uint8_t> result(uint32_t transaction, uint32_t streamId)
{
    netconn::BigEndianBuffer buffer;
    netconn::Amf0Output out(buffer);
    out.string("_result");
    out.number(transaction);
    out.null();
    if (transaction == 1) {
        out.beginObject();
        out.stringMember("code", "NetConnection.Connect.Success");
        out.numberMember("objectEncoding", 3);
        out.endObject();
    } else {
        out.number(streamId);
    }
    return std::vector<uint8_t>(buffer.data(), buffer.data() + buffer.position());
}

std::unique_ptr<netconn::MediaTag> message(uint8_t type, uint32_t streamId, uint32_t timestamp, const uint8_t* payload, uint32_t length)
{
    auto made = std::make_unique<netconn::MediaTag>(length);
    if (length && !made->data())
        return nullptr;
    made->setType(type);
    made->setStreamId(streamId);
    made->setTimestamp(timestamp);
    made->reserve(length);
    std::copy(payload, payload + length, made->data());
    return made;
}

player::NetStreamObject* streamOf(Atom stream)
{
    return static_cast<player::NetStreamObject*>(api::display::objectOfAtom(stream));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::fuzzing::FuzzPlayerHost* h = player::fuzzing::fuzzPlayerHost("app:/netconnection.zkt");
    if (!h->core)
        return 0;
    player::PlayerAvmCore* core = h->core;
    static bool opened = [] {
        player::RtmpConnection::setTransportOpener([](const netconn::TransportAttempt&) {
            netconn::OpenedTransport opened;
            opened.transport = std::make_unique<SilentTransport>();
            return opened;
        });
        return true;
    }();
    (void)opened;
    // Unheard error statuses are traced; only this input's are kept.
    h->platform.traceLines.clear();
    auto step = [&](const std::function<void()>& work) { return core->runNative(work).completed(); };
    auto latin = [&](const char* value) { return core->internStringLatin1(value)->toAtom(); };
    // What the script steps make lives in rooted memory between them: the collector scans the
    // stack only inside a step.
    constexpr int32_t kCells = 4;
    auto* cells = static_cast<Atom*>(h->player->gc()->allocRootedMemory(sizeof(Atom) * kCells));
    for (int32_t i = 0; i < kCells; ++i)
        cells[i] = nullObjectAtom;
    Atom& connection = cells[0];
    Atom& recorded = cells[1];
    Atom& live = cells[2];
    Atom& heard = cells[3];
    bool ready = step([&] {
        Atom none[] = { nullObjectAtom };
        heard = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none);
        Atom push = player::testing::getMember(core, heard, "push");
        // The clients answer the calls of "m", "onMetaData" and "onPlayStatus"; every other name
        // finds nothing.
        Atom client = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        for (const char* name : { "m", "onMetaData", "onPlayStatus" })
            core->toplevel()->setPublicProperty(client, core->internStringLatin1(name), push);
        connection = player::testing::makeInstance(core, ApiClass::NetConnection, {});
        player::testing::setMember(core, connection, "client", client);
        player::testing::callMember(core, connection, "connect", { latin("rtmp://127.0.0.1/app") });
    });
    auto* made = static_cast<player::NetConnectionObject*>(api::display::objectOfAtom(connection));
    auto deliver = [&](uint8_t type, uint32_t streamId, uint32_t timestamp, const uint8_t* payload, uint32_t length) {
        if (auto tag = message(type, streamId, timestamp, payload, length))
            h->player->enter([&] { made->routeServerMessage(std::move(tag)); });
    };
    if (ready && made) {
        std::vector<uint8_t> answer = result(1, 0);
        deliver(uint8_t(netconn::MessageType::Amf0Command), 0, 0, answer.data(), uint32_t(answer.size()));
        ready = step([&] {
            Atom client = core->toplevel()->getPublicProperty(connection, core->internStringLatin1("client"));
            recorded = player::testing::makeInstance(core, ApiClass::NetStream, { connection });
            live = player::testing::makeInstance(core, ApiClass::NetStream, { connection });
            player::testing::setMember(core, recorded, "client", client);
            player::testing::setMember(core, live, "client", client);
            player::testing::setMember(core, live, "bufferTime", core->doubleToAtom(1));
            player::testing::callMember(core, recorded, "play", { latin("clip"), pondrak::AvmCore::intToAtom(0) });
            player::testing::callMember(core, live, "play", { latin("live"), pondrak::AvmCore::intToAtom(-1) });
        });
    }
    if (ready && made) {
        for (uint32_t id : { 1u, 2u }) {
            std::vector<uint8_t> answer = result(id + 1, id);
            deliver(uint8_t(netconn::MessageType::Amf0Command), 0, 0, answer.data(), uint32_t(answer.size()));
        }
        // Without their ids the streams would hear nothing of the input: the target would test
        // nothing.
        if (streamOf(recorded)->serverStreamId() != 1 || streamOf(live)->serverStreamId() != 2) {
            std::fprintf(stderr, "the streams were not given their ids\n");
            std::abort();
        }
        for (size_t at = 0; at + 6 <= size;) {
            uint8_t type = data[at];
            uint32_t streamId = data[at + 1] & 3;
            uint32_t timestamp = (uint32_t(data[at + 2]) << 8 | data[at + 3]) * 16;
            size_t length = std::min(size_t(data[at + 4]) << 8 | data[at + 5], size - at - 6);
            at += 6;
            // A copy of exactly the message's bytes, so that a read past it is seen.
            std::vector<uint8_t> payload(data + at, data + at + length);
            deliver(type, streamId, timestamp, payload.data(), uint32_t(payload.size()));
            at += length;
        }
        for (int tick = 0; tick < 2; ++tick)
            h->player->enter([&] { core->serviceNetStreams(); });
        step([&] {
            for (Atom stream : { recorded, live }) {
                Atom info = player::testing::getMember(core, stream, "info");
                core->toplevel()->callFunction(player::testing::getMember(core, info, "toString"), 0, &info);
            }
        });
    }
    step([&] {
        for (Atom stream : { recorded, live }) {
            if (stream != nullObjectAtom)
                player::testing::callMember(core, stream, "close");
        }
        if (connection != nullObjectAtom)
            player::testing::callMember(core, connection, "close");
    });
    h->player->gc()->freeRootedMemory(cells);
    return 0;
}
