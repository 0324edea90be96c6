// The server half of NetConnectionObject: connecting to an RTMP server with the connect
// command, calls with their responders, and each tick's delivery of what the server sent:
// the answer to the connect command, call results, statuses and calls of the client's methods.

#include "player/library/net/NetConnectionObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/ResponderObject.h"
#include "player/library/net/RtmpConnection.h"
#include "player/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/DataStream.h"

#include <memory>
#include <string>

namespace player {

namespace {

// Command messages handled per tick; the rest wait, so that a flood cannot starve the frame.
constexpr int kCommandsPerTick = 16;
// Values read from one command message; more are dropped.
constexpr int32_t kMaxCommandValues = 64;
// What the connect command announces: the capabilities, audio and video codecs and video
// functions of a client that plays everything this system decodes.
constexpr double kClientCapabilities = 239;
constexpr double kAudioCodecs = 3575;
constexpr double kVideoCodecs = 252;
constexpr double kVideoFunction = 1;

// Where a server URL leads and, for a server this system reaches, its connection made ready;
// worked out in a frame of its own, which throws nothing.
[[gnu::noinline]] ServerRoute prepareServer(
    pondrak::String* command, pondrak::String* proxyType, std::unique_ptr<RtmpConnection>& server, bool& refused, PlayerAvmCore& core)
{
    ServerAddress address;
    std::string proxy = proxyType ? PlayerAvmCore::utf8(proxyType) : std::string("none");
    ServerRoute route = routeOfServerURL(PlayerAvmCore::utf8(command), proxy, address);
    if (route != ServerRoute::Rtmp)
        return route;
    SecurityContext* caller = core.callerSecurityContext();
    refused = !caller || core.security().checkLoadURL(*caller, address.url, neturl::AccessKind::Data) != kAccessAllowed;
    server = std::make_unique<RtmpConnection>(std::move(address), std::move(proxy));
    return route;
}

bool isObject(pondrak::Atom value)
{
    return api::display::objectOfAtom(value) != nullptr;
}

bool textEquals(PlayerAvmCore& core, pondrak::Atom value, const char* text)
{
    return pondrak::atomKind(value) == pondrak::kStringType && !pondrak::isNullOrUndefined(value)
        && core.atomToString(value)->equalsLatin1(text);
}

// The connection sends the same texts whatever their case.
bool nameIs(pondrak::String* name, const char* text)
{
    std::string lower = PlayerAvmCore::utf8(name);
    for (char& c : lower)
        c = char(std::tolower(uint8_t(c)));
    return lower == text;
}

} // namespace

void NetConnectionObject::connectToServer(pondrak::String* command, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    std::unique_ptr<RtmpConnection> made;
    bool refused = false;
    switch (prepareServer(command, m_proxyType.get(), made, refused, core)) {
    case ServerRoute::NotBuiltRemoting:
        runningToplevel(core)->throwNotImplementedError("NetConnection.connect to an HTTP remoting gateway");
    case ServerRoute::NotBuiltTunnel:
        runningToplevel(core)->throwNotImplementedError("NetConnection.connect over an RTMPT tunnel or a proxy");
    case ServerRoute::NotBuiltPeer:
        runningToplevel(core)->throwNotImplementedError("NetConnection.connect over RTMFP");
    case ServerRoute::Unresolvable:
    case ServerRoute::Rtmp:
        break;
    }
    endConnection();
    m_uri = command;
    if (!made || refused) {
        reportStatus("NetConnection.Connect.Failed", "error");
        return;
    }
    m_server = std::move(made);
    m_answered = false;
    m_commandFault = false;
    m_nextTransaction = 2;
    m_calls = core.toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    writeConnectCommand(args, argc);
    m_server->start();
    if (auto* cls = static_cast<NetConnectionClass*>(core.events().apiClass(api::display::ApiClass::NetConnection)))
        cls->startServing(this);
}

// "connect", transaction 1, the connection's description, then the script's arguments.
void NetConnectionObject::writeConnectCommand(pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    const ServerAddress& address = m_server->address();
    pondrak::ScriptObject* description = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
    auto set = [&](const char* name, pondrak::Atom value) {
        toplevel->setPublicProperty(description->toAtom(), core.internStringLatin1(name), value);
    };
    auto text = [&](const std::string& value) {
        return core.newStringUTF8(reinterpret_cast<const uint8_t*>(value.data()), int32_t(value.size()))->toAtom();
    };
    set("app", text(address.app));
    set("type", core.internStringLatin1("nonprivate")->toAtom());
    set("tcUrl", text(address.url));
    set("kxad", pondrak::falseAtom);
    set("capabilities", core.doubleToAtom(kClientCapabilities));
    set("audioCodecs", core.doubleToAtom(kAudioCodecs));
    set("videoCodecs", core.doubleToAtom(kVideoCodecs));
    set("videoFunction", core.doubleToAtom(kVideoFunction));
    set("objectEncoding", core.doubleToAtom(double(m_objectEncoding)));
    pondrak::serialization::Amf0Writer writer(m_server->commandBytes(), toplevel);
    writer.writeAtom(core.internStringLatin1("connect")->toAtom());
    writer.writeAtom(core.doubleToAtom(1));
    writer.writeAtom(description->toAtom());
    for (uint32_t i = 0; i < argc; ++i)
        writer.writeAtom(args[i]);
}

void NetConnectionObject::call(pondrak::String* command, ResponderObject* responder, pondrak::Atom* args, uint32_t argc)
{
    PlayerAvmCore& core = playerCore();
    if (!m_server)
        return;
    pondrak::Toplevel* toplevel = core.toplevel();
    uint32_t transaction = 0;
    if (responder) {
        transaction = m_nextTransaction++;
        m_calls->setUintProperty(transaction, responder->toAtom());
    }
    pondrak::serialization::Amf0Writer writer(m_server->commandBytes(), toplevel);
    writer.writeAtom(command ? command->toAtom() : pondrak::nullObjectAtom);
    writer.writeAtom(core.doubleToAtom(double(transaction)));
    writer.writeAtom(pondrak::nullObjectAtom);
    for (uint32_t i = 0; i < argc; ++i)
        writer.writeAtom(args[i]);
    m_server->sendCommand();
}

bool NetConnectionObject::serviceServer()
{
    if (!m_server)
        return false;
    PlayerAvmCore& core = playerCore();
    RtmpConnection* server = m_server.get();
    std::string code;
    while (server->io().takeStatusCode(code)) {
        reportStatus(code.c_str());
        if (m_server.get() != server)
            return false;
    }
    // The transport's end is seen before the messages are taken: what arrived before it is
    // still delivered in this tick.
    bool ended = server->io().state() == netconn::NetConnectionIO::State::Closed;
    int commands = 0;
    m_commandFault = false;
    while (commands < kCommandsPerTick && !m_commandFault) {
        std::unique_ptr<netconn::MediaTag> message(server->io().takeIncoming());
        if (!message)
            break;
        uint8_t type = message->type();
        bool isCommand = type == uint8_t(netconn::MessageType::Amf0Command) || type == uint8_t(netconn::MessageType::Amf3Command);
        // FIXME: messages of streams go to their NetStream once server streams exist.
        if (!isCommand || message->streamId() != 0)
            continue;
        ++commands;
        const uint8_t* payload = message->data();
        uint32_t length = message->dataSize();
        bool amf3 = type == uint8_t(netconn::MessageType::Amf3Command);
        bool handled = false;
        core.runNative([&] { handled = handleServerCommand(payload, length, amf3); });
        if (!handled)
            m_commandFault = true;
        if (m_server.get() != server)
            return m_server != nullptr;
    }
    if (ended && commands < kCommandsPerTick && !m_commandFault)
        loseServer();
    return m_server != nullptr;
}

bool NetConnectionObject::handleServerCommand(const uint8_t* payload, uint32_t length, bool amf3)
{
    PlayerAvmCore& core = playerCore();
    // An AMF3 command message is one zero byte and then the same AMF0 values.
    if (amf3) {
        if (length == 0 || payload[0] != 0)
            return false;
        ++payload;
        --length;
    }
    pondrak::serialization::MemoryInput input(payload, length);
    pondrak::serialization::Amf0Reader reader(input, core.toplevel());
    pondrak::Atom values[kMaxCommandValues + 1];
    int32_t count = 0;
    while (input.available() > 0 && count < kMaxCommandValues)
        values[count++] = reader.readAtom();
    if (count < 3 || pondrak::atomKind(values[0]) != pondrak::kStringType || pondrak::isNullOrUndefined(values[0]))
        return false;
    for (int32_t i = count; i < 4; ++i)
        values[i] = pondrak::undefinedAtom;
    pondrak::String* name = core.atomToString(values[0]);
    bool numbered = pondrak::atomKind(values[1]) == pondrak::kDoubleType || pondrak::atomKind(values[1]) == pondrak::kIntptrType;
    double id = numbered ? core.atomToNumber(values[1]) : 0;
    uint32_t transaction = id >= 0 && id <= 4294967295.0 ? uint32_t(id) : 0;
    bool isResult = nameIs(name, "_result");
    bool isError = nameIs(name, "_error");
    if (transaction == 1 && !m_answered) {
        if (!isResult && !isError)
            return false;
        answerConnect(isResult, values[2], values[3]);
        return true;
    }
    if (isResult || isError) {
        answerCall(isResult, transaction, values[3]);
        return true;
    }
    if (nameIs(name, "onstatus")) {
        if (!isObject(values[3]))
            return false;
        m_reporting = true;
        dispatchNetStatusObject(core, this, values[3]);
        m_reporting = false;
        return true;
    }
    runServerCall(name, transaction, values + 2, count - 3);
    return true;
}

void NetConnectionObject::answerConnect(bool accepted, pondrak::Atom properties, pondrak::Atom info)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    m_answered = true;
    // FIXME: the server's capabilities (properties) decide whether it keeps a connection
    // across a lost transport; no such server is supported yet.
    (void)properties;
    if (accepted) {
        // The answer must describe values the way this connection encodes them.
        pondrak::Atom encoding = isObject(info) ? toplevel->getPublicProperty(info, core.internStringLatin1("objectEncoding"))
                                                : pondrak::undefinedAtom;
        double announced = pondrak::isNullOrUndefined(encoding) ? 0 : core.atomToNumber(encoding);
        if (announced != double(m_objectEncoding)) {
            m_server->io().close();
            reportStatus("NetConnection.Connect.Failed", "error", "objectEncoding error");
            return;
        }
        m_server->io().releaseCommands();
        m_connected = true;
    }
    if (!isObject(info))
        return;
    m_reporting = true;
    dispatchNetStatusObject(core, this, info);
    m_reporting = false;
}

void NetConnectionObject::answerCall(bool isResult, uint32_t transaction, pondrak::Atom value)
{
    if (transaction == 0 || !m_calls)
        return;
    pondrak::Atom kept = m_calls->getUintProperty(transaction);
    ResponderObject* responder = ResponderObject::of(kept);
    if (!responder)
        return;
    m_calls->delUintProperty(transaction);
    ResponderObject::Call which = isResult ? ResponderObject::Call::Result : ResponderObject::Call::Status;
    if (responder->responds(which)) {
        responder->respond(which, value);
        return;
    }
    // A failed call whose responder takes no status reports it on the connection.
    if (!isResult && isObject(value)) {
        m_reporting = true;
        dispatchNetStatusObject(playerCore(), this, value);
        m_reporting = false;
    }
}

// A server's call runs a method of the client by its name alone: a name that looks like a
// path reaches nothing else.
void NetConnectionObject::runServerCall(pondrak::String* name, uint32_t transaction, pondrak::Atom* args, int32_t argc)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Atom result = pondrak::undefinedAtom;
    bool ran = false;
    if (name->indexOfCharCode('/', 0, name->length()) < 0) {
        pondrak::ScriptObject* client = m_client ? m_client.get() : this;
        ran = callbackByName(core, this, client, name, argc, args, &result);
    }
    if (transaction == 0 || !m_server)
        return;
    pondrak::Toplevel* toplevel = core.toplevel();
    pondrak::serialization::Amf0Writer writer(m_server->commandBytes(), toplevel);
    writer.writeAtom(core.internStringLatin1(ran ? "_result" : "_error")->toAtom());
    writer.writeAtom(core.doubleToAtom(double(transaction)));
    writer.writeAtom(pondrak::nullObjectAtom);
    if (ran) {
        writer.writeAtom(result);
    } else {
        pondrak::ScriptObject* failure = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
        toplevel->setPublicProperty(failure->toAtom(), core.internStringLatin1("code"),
            core.internStringLatin1("NetConnection.Call.Failed")->toAtom());
        toplevel->setPublicProperty(failure->toAtom(), core.internStringLatin1("level"), core.internStringLatin1("error")->toAtom());
        writer.writeAtom(failure->toAtom());
    }
    m_server->sendCommand();
}

void NetConnectionObject::loseServer()
{
    bool answered = m_answered;
    bool wasConnected = m_connected;
    m_connected = false;
    m_server.reset();
    m_calls = nullptr;
    if (wasConnected || answered)
        reportStatus("NetConnection.Connect.Closed");
    else
        reportStatus("NetConnection.Connect.Failed", "error");
}

} // namespace player
