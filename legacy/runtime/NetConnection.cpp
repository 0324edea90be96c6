#include "legacy/runtime/NetConnection.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/RemoteSharedObject.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/TransportPlan.h"

#include <algorithm>
#include <cctype>
#include <strings.h>

namespace legacy {

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    size_t length = std::char_traits<char>::length(prefix);
    return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0;
}

std::string withoutLeadingSpace(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    return start == std::string::npos ? std::string() : text.substr(start);
}

// The scheme, host and port of an absolute URL: "scheme://host[:port]/...".
struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
    std::string path;
};

bool splitAbsoluteURL(const std::string& url, UrlParts* parts)
{
    size_t colon = url.find(':');
    if (colon == std::string::npos || url.compare(colon + 1, 2, "//") != 0)
        return false;
    parts->scheme = url.substr(0, colon + 1);
    size_t authorityStart = colon + 3;
    size_t slash = url.find('/', authorityStart);
    std::string authority = url.substr(authorityStart, slash == std::string::npos ? std::string::npos : slash - authorityStart);
    size_t portColon = authority.rfind(':');
    parts->host = portColon == std::string::npos ? authority : authority.substr(0, portColon);
    parts->port = portColon == std::string::npos ? std::string() : authority.substr(portColon);
    parts->path = slash == std::string::npos ? std::string() : url.substr(slash);
    return true;
}

bool isRtmpScheme(const std::string& scheme)
{
    return scheme == "rtmp:" || scheme == "rtmpt:" || scheme == "rtmps:" || scheme == "rtmfp:";
}

ScriptObject* newInfoObject(CorePlayer& player, const char* code, const char* level)
{
    ScriptObject* info = player.newScriptObject(0);
    player.applyGlobalClassByName(info, "Object", true);
    for (const auto& [name, text] : { std::pair { "code", code }, std::pair { "level", level } }) {
        ScriptAtom value;
        value.initString(&player, text, player.calcContentVersion());
        info->setVariableByName(name, value, 0);
    }
    return info;
}

ScriptAtom numberAtom(CorePlayer& player, double value)
{
    ScriptAtom atom;
    atom.initNumber(&player, value);
    return atom;
}

ScriptAtom textAtom(CorePlayer& player, const std::string& text)
{
    ScriptAtom atom;
    atom.initString(&player, text.c_str(), player.calcContentVersion());
    return atom;
}

} // namespace

bool resolveConnectURL(const std::string& given, const std::string& base, std::string* completed)
{
    std::string url = withoutLeadingSpace(given);
    static const char* const kSchemes[] = { "http:", "https:", "rtmp:", "rtmpt:", "rtmps:", "rtmfp:" };
    std::string scheme;
    for (const char* candidate : kSchemes) {
        if (startsWithNoCase(url, candidate))
            scheme = candidate;
    }
    if (scheme.empty()) {
        url = "http:" + url;
        scheme = "http:";
    }
    std::string rest = url.substr(scheme.size());
    if (rest.empty())
        return false;
    if (rest.rfind("//", 0) == 0) {
        *completed = url;
        return true;
    }
    std::string port;
    if (rest[0] == ':') {
        size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])))
            ++digits;
        port = rest.substr(0, digits);
        rest = rest.substr(digits);
    }
    UrlParts baseParts;
    bool baseIsFile = startsWithNoCase(base, "file:");
    bool absoluteBase = splitAbsoluteURL(base, &baseParts);
    if (!rest.empty() && rest[0] == '/') {
        std::string host = baseIsFile ? std::string("localhost") : baseParts.host;
        if (!baseIsFile && !absoluteBase)
            return false;
        *completed = scheme + "//" + host + port + rest;
        return true;
    }
    std::string lowered = scheme;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (isRtmpScheme(lowered) || baseIsFile || !absoluteBase)
        return false;
    *completed = base.substr(0, base.rfind('/')) + port + "/" + rest;
    return true;
}

NetConnection::NetConnection(CorePlayer& player, ScriptObject& object, bool nullConnection)
    : m_player(player)
    , m_handle(object.getHandle())
    , m_nullConnection(nullConnection)
{
}

NetConnection::~NetConnection()
{
    if (m_io)
        m_io->close();
    // Shared objects bound to the connection leave it; what they sent and nobody acknowledged
    // goes again after their next connect.
    if (RemoteSharedObjectList* objects = m_player.existingRemoteSharedObjects())
        objects->connectionClosed(*this);
}

ScriptObject* NetConnection::object() const
{
    return m_handle ? m_handle->resolve(ScriptObjectHandle::Check::Skip) : nullptr;
}

bool NetConnection::start(const std::string& url, const std::string& completed, const std::string& movieURL,
    const ScriptAtom* extra, int32_t extraCount, netconn::ProxyKind proxy, netconn::TransportOpener opener)
{
    UrlParts parts;
    if (!splitAbsoluteURL(completed, &parts))
        return false;
    m_uri = completed;
    std::string scheme = parts.scheme;
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    netconn::SchemeKind kind = scheme == "rtmpt:" ? netconn::SchemeKind::Rtmpt
        : scheme == "rtmps:"                      ? netconn::SchemeKind::Rtmps
                                                  : netconn::SchemeKind::Rtmp;
    int32_t port = -1;
    if (parts.port.size() > 1) {
        long number = std::strtol(parts.port.c_str() + 1, nullptr, 10);
        if (number < 1 || number > 65535)
            return false;
        port = int32_t(number);
    }

    // The connect command: its name, transaction 1, the command object, then the further
    // arguments of connect.
    ScriptObject* command = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(command, "Object", true);
    std::string app = parts.path.rfind('/', 0) == 0 ? parts.path.substr(1) : parts.path;
    command->setVariableByName("app", textAtom(m_player, app), 0);
    if (!startsWithNoCase(movieURL, "file:"))
        command->setVariableByName("zktUrl", textAtom(m_player, movieURL), 0);
    command->setVariableByName("tcUrl", textAtom(m_player, url), 0);
    ScriptAtom no;
    no.initBoolean(false);
    command->setVariableByName("gpad", no, 0);
    command->setVariableByName("capabilities", numberAtom(m_player, 232), 0);
    command->setVariableByName("audioCodecs", numberAtom(m_player, 2551), 0);
    command->setVariableByName("videoCodecs", numberAtom(m_player, 124), 0);
    command->setVariableByName("videoFunction", numberAtom(m_player, 1), 0);
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(textAtom(m_player, "connect"), false);
    writer.writeAtom(numberAtom(m_player, m_nextTransactionId++), false);
    ScriptAtom commandAtom;
    commandAtom.initObject(command);
    writer.writeAtom(commandAtom, false);
    for (int32_t i = 0; i < extraCount; ++i)
        writer.writeAtom(extra[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    auto* message = new netconn::MediaTag(uint32_t(bytes.position()));
    message->append(bytes.data(), uint32_t(bytes.position()));
    message->setType(netconn::MessageType::Amf0Command);
    message->setStreamId(0);

    m_io = std::make_unique<netconn::NetConnectionIO>(opener ? std::move(opener) : netconn::TransportOpener(
        [](const netconn::TransportAttempt& attempt) { return netconn::openSocketTransport(attempt); }));
    m_io->start(netconn::transportPlan(parts.host, port, kind, proxy), message);
    return true;
}

void NetConnection::sendCommand(const std::vector<uint8_t>& bytes)
{
    sendMessage(uint8_t(netconn::MessageType::Amf0Command), bytes);
}

void NetConnection::sendMessage(uint8_t type, const std::vector<uint8_t>& payload)
{
    if (!m_io || m_ended)
        return;
    auto* message = new netconn::MediaTag(uint32_t(payload.size()));
    message->append(payload.data(), uint32_t(payload.size()));
    message->setType(type);
    message->setStreamId(0);
    m_io->send(message);
}

void NetConnection::call(const ScriptAtom* args, int32_t argc)
{
    if (argc < 1 || m_nullConnection || !m_io)
        return;
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(args[0], false);
    uint32_t id = 0;
    ScriptObject* responder = argc >= 2 && args[1].getType() == kTypeObject ? args[1].getObject() : nullptr;
    if (responder) {
        id = m_nextTransactionId++;
        Responder entry { id, ScriptAtom() };
        entry.object.initObject(responder);
        m_responders.push_front(entry);
    }
    writer.writeAtom(numberAtom(m_player, id), false);
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    for (int32_t i = 2; i < argc; ++i)
        writer.writeAtom(args[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    sendCommand(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
}

void NetConnection::storeConnected(bool connected)
{
    m_connected = connected;
    if (ScriptObject* self = object()) {
        ScriptAtom value;
        value.initBoolean(connected);
        self->setVariableByName("isConnected", value, 0);
    }
}

void NetConnection::setConnected(bool connected)
{
    storeConnected(connected);
    if (connected)
        dispatchStatus("NetConnection.Connect.Success", "status");
    else
        dispatchStatus("NetConnection.Connect.Failed", "error");
}

void NetConnection::close()
{
    bool wasOpen = m_connected || (m_io && !m_answered) || m_nullConnection;
    if (RemoteSharedObjectList* objects = m_player.existingRemoteSharedObjects())
        objects->connectionClosed(*this);
    m_ended = true;
    if (m_io)
        m_io->close();
    m_responders.clear();
    storeConnected(false);
    if (wasOpen)
        dispatchStatus("NetConnection.Connect.Closed", "status");
}

void NetConnection::dispatchStatus(const char* code, const char* level)
{
    ScriptAtom info;
    info.initObject(newInfoObject(m_player, code, level));
    dispatchStatusObject(info);
}

void NetConnection::dispatchStatusObject(const ScriptAtom& info)
{
    ScriptObject* self = object();
    ScriptObject* infoObject = info.getType() == kTypeObject ? info.getObject() : nullptr;
    if (!self || !infoObject || m_dispatching)
        return;
    m_dispatching = true;
    ScriptAtom level;
    bool isError = m_player.getMemberByName(infoObject, "level", &level) && textOfValue(&m_player, level) == "error";
    bool heard = callMethod(*self, "onStatus", &info, 1, nullptr);
    if (!heard && isError) {
        // An error nobody on the connection heard goes to System.onStatus.
        ScriptObject* listener = m_player.globalObject();
        ScriptAtom system;
        if (listener && m_player.getMemberByName(listener, "System", &system) && system.getObject())
            listener = system.getObject();
        if (listener)
            callMethod(*listener, "onStatus", &info, 1, nullptr);
    }
    m_dispatching = false;
}

bool NetConnection::callMethod(ScriptObject& target, const char* name, const ScriptAtom* args, int32_t count, ScriptAtom* result)
{
    ScriptAtom method;
    if (!m_player.getMemberByName(&target, name, &method) || method.getType() != kTypeObject || !method.getObject()
        || !method.getObject()->isFunction()) {
        return false;
    }
    // The first argument ends on top.
    for (int32_t i = count - 1; i >= 0; --i)
        m_player.operandStack().push(args[i]);
    ScriptAtom value = m_player.callMethodForResult(&target, m_player.intern(name), count);
    if (result)
        result->initCopy(value);
    return true;
}

bool NetConnection::pump()
{
    if (m_ended)
        return false;
    if (m_nullConnection || !m_io)
        return !m_ended;
    std::string code;
    while (m_io->takeStatusCode(code)) {
        dispatchStatus(code.c_str(), "error");
        if (m_ended)
            return false;
    }
    // The transport's end is seen before the messages are taken: what arrived before it is still
    // delivered in this step.
    bool transportEnded = m_io->state() == netconn::NetConnectionIO::State::Closed;
    int commands = 0;
    while (commands < kCommandsPerStep && !m_ended) {
        std::unique_ptr<netconn::MediaTag> message(m_io->takeIncoming());
        if (!message)
            break;
        if (message->type() == uint8_t(netconn::MessageType::Amf0SharedObject) && message->dataSize() > 0) {
            if (object())
                m_player.remoteSharedObjects().dispatch(*this, message->data(), message->dataSize());
            if (m_ended)
                return false;
            continue;
        }
        if (message->type() != uint8_t(netconn::MessageType::Amf0Command) || message->streamId() != 0)
            continue;
        ++commands;
        if (!object())
            continue;
        // A malformed command ends this step's commands; later ones wait for the next.
        if (!handleCommand(message->data(), message->dataSize()))
            return true;
    }
    if (m_ended)
        return false;
    if (transportEnded && commands < kCommandsPerStep) {
        bool wasConnected = m_connected;
        m_ended = true;
        storeConnected(false);
        // A server that answered the connect, even with a refusal, closed the connection; one
        // that never answered failed it.
        if (wasConnected || m_answered)
            dispatchStatus("NetConnection.Connect.Closed", "status");
        else
            dispatchStatus("NetConnection.Connect.Failed", "error");
        return false;
    }
    return true;
}

bool NetConnection::handleCommand(const uint8_t* payload, uint32_t length)
{
    Amf0Writer reader(payload, int32_t(length), &m_player, false);
    std::vector<ScriptAtom> values;
    while (!reader.atEnd() && values.size() < size_t(kMaxCommandValues)) {
        ScriptAtom value;
        reader.readAtom(&value, false);
        if (reader.overrun())
            return false;
        values.push_back(value);
    }
    reader.clearReferences();
    if (values.size() < 3 || values[0].getType() != kTypeString)
        return false;
    values.resize(std::max<size_t>(values.size(), 4));
    std::string name = textOfValue(&m_player, values[0]);
    int type = values[1].getType();
    double number = type == kTypeInteger || type == kTypeDouble ? m_player.toNumber(values[1]) : 0;
    uint32_t id = number >= 0 && number <= 4294967295.0 ? uint32_t(number) : 0;
    bool isResult = strcasecmp(name.c_str(), "_result") == 0;
    bool isError = strcasecmp(name.c_str(), "_error") == 0;
    if (id == 1 && !m_answered) {
        if (!isResult && !isError)
            return false;
        answerConnect(isResult, values[3]);
        return true;
    }
    if (isResult || isError) {
        answerCall(isResult, id, values[3]);
        return true;
    }
    if (strcasecmp(name.c_str(), "onStatus") == 0) {
        if (values[3].getType() != kTypeObject)
            return false;
        dispatchStatusObject(values[3]);
        return true;
    }
    runServerCall(name, id, values.data() + 3, int32_t(values.size()) - 3);
    return true;
}

void NetConnection::answerConnect(bool accepted, const ScriptAtom& info)
{
    m_answered = true;
    if (accepted)
        m_io->releaseCommands();
    storeConnected(accepted);
    if (info.getType() == kTypeObject)
        dispatchStatusObject(info);
}

void NetConnection::answerCall(bool isResult, uint32_t id, const ScriptAtom& value)
{
    auto found = std::find_if(m_responders.begin(), m_responders.end(), [id](const Responder& entry) { return entry.id == id; });
    if (found == m_responders.end())
        return;
    ScriptAtom responder;
    responder.initCopy(found->object);
    m_responders.erase(found);
    ScriptObject* target = responder.getObject();
    if (!target)
        return;
    bool ran = callMethod(*target, isResult ? "onResult" : "onStatus", &value, 1, nullptr);
    if (!ran && !isResult)
        dispatchStatusObject(value);
}

void NetConnection::runServerCall(const std::string& name, uint32_t id, ScriptAtom* args, int32_t count)
{
    ScriptObject* self = object();
    ScriptAtom result;
    // A server calls the methods of the connection object alone: a path or a name the object
    // does not hold as a function fails.
    bool ran = self && name.find('/') == std::string::npos && callMethod(*self, name.c_str(), args, count, &result);
    if (id == 0 || m_ended)
        return;
    Amf0Writer writer(&m_player, false);
    writer.writeAtom(textAtom(m_player, ran ? "_result" : "_error"), false);
    writer.writeAtom(numberAtom(m_player, id), false);
    ScriptAtom null;
    null.setNull();
    writer.writeAtom(null, false);
    if (ran) {
        writer.writeAtom(result, false);
    } else {
        ScriptAtom failure;
        failure.initObject(newInfoObject(m_player, "NetConnection.Call.Failed", "error"));
        writer.writeAtom(failure, false);
    }
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    sendCommand(std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position()));
}

NetConnection* NetConnectionList::add(std::unique_ptr<NetConnection> connection)
{
    m_connections.push_back(std::move(connection));
    return m_connections.back().get();
}

NetConnection* NetConnectionList::find(const ScriptObject& object) const
{
    for (auto it = m_connections.rbegin(); it != m_connections.rend(); ++it) {
        if ((*it)->object() == &object && std::find(m_released.begin(), m_released.end(), it->get()) == m_released.end())
            return it->get();
    }
    return nullptr;
}

void NetConnectionList::release(NetConnection* connection)
{
    if (connection && std::find(m_released.begin(), m_released.end(), connection) == m_released.end())
        m_released.push_back(connection);
}

void NetConnectionList::pumpAll()
{
    // Connections made or let go of by the handlers run in this step wait for the next.
    std::vector<NetConnection*> current;
    for (const std::unique_ptr<NetConnection>& connection : m_connections)
        current.push_back(connection.get());
    for (NetConnection* connection : current) {
        if (std::find(m_released.begin(), m_released.end(), connection) != m_released.end())
            continue;
        if (!connection->pump())
            release(connection);
    }
    std::vector<NetConnection*> released;
    released.swap(m_released);
    std::erase_if(m_connections, [&released](const std::unique_ptr<NetConnection>& connection) {
        return std::find(released.begin(), released.end(), connection.get()) != released.end();
    });
}

} // namespace legacy
