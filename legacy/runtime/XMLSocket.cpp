/*
 * Ties script objects to the transport's sockets and turns socket events into calls of the
 * objects' handlers. The service owns the connections and keeps a timeout record for an object
 * whose connect is still unreported; a connection is the event sink of the channel it opened. A
 * connect drops the object's former connection, files the record, then opens the channel, whose
 * events may arrive before that call returns. Connect results go back through the service, which
 * delivers a success at once but normally holds a failure until the pump finds the deadline
 * passed. A connection let go of waits in a retired list until the next pump.
 */
#include "legacy/runtime/XMLSocket.h"

#include "foundation/text/PlatformText.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "net/connections/xml/XMLSocketMessages.h"

#include <algorithm>
#include <utility>

namespace legacy {

namespace {

// Calls the object's handler with at most one argument, leaving the operand stack as it was.
void callHandler(CorePlayer& player, ScriptObject& object, const char* name, const ScriptAtom* argument)
{
    if (argument)
        player.operandStack().push(*argument);
    player.callMethodForResult(&object, player.intern(name), argument ? 1 : 0);
}

} // namespace

XMLSocketConnection::XMLSocketConnection(CorePlayer& player, ScriptObject& object)
    : m_player(player)
    , m_object(&object)
{
}

XMLSocketConnection::~XMLSocketConnection() = default;

bool XMLSocketConnection::open(XMLSocketTransport& transport, const std::string& host, int32_t port)
{
    // The decoding follows the content version of the code that connects.
    m_receiver = std::make_unique<netconn::XMLSocketReceiver>(m_player.calcContentVersion(), m_player.useCodePage(),
        foundation::systemCodePage(nullptr));
    m_channel = transport.open(host, port, *this);
    // A refusal decided at once has already let go of the object.
    if (!m_object) {
        // The refusal came while transport.open was still running: m_channel was null then, so
        // detach had nothing to close.
        if (m_channel)
            m_channel->close();
        // True although the attempt is over: socketAllowed has already marked the failure on the
        // record, and false would make connect report it again, ahead of the deadline.
        return true;
    }
    return m_channel != nullptr;
}

bool XMLSocketConnection::connected() const { return m_channel && m_channel->connected(); }

void XMLSocketConnection::write(const std::string& bytes)
{
    // Bytes written before the connection stands, or after it ended, are dropped rather than kept
    // for later.
    if (connected())
        m_channel->write(bytes);
}

void XMLSocketConnection::detach()
{
    // Cleared before the close, so that an event arriving during it finds no object to call.
    m_object = nullptr;
    if (m_channel)
        m_channel->close();
}

bool XMLSocketConnection::mayCall() const
{
    return m_object && !m_object->isCleared() && !m_player.beingDestroyed() && !m_player.terminating();
}

void XMLSocketConnection::socketAllowed(bool allowed)
{
    if (!m_object)
        return;
    ScriptObject& object = *m_object;
    if (allowed) {
        object.kind = kKindXMLSocket;
        return;
    }
    // The close must come before the kind changes: connectionOf accepts just the two socket kinds,
    // so on a plain object it would find no connection and leave this one attached. Closing also
    // nulls m_object, hence the reference taken above.
    XMLSocketService& service = m_player.xmlSockets();
    service.close(object);
    object.kind = kKindObject;
    service.reportConnect(object, false);
}

void XMLSocketConnection::socketConnected(bool success)
{
    if (m_object)
        m_player.xmlSockets().reportConnect(*m_object, success);
}

// The receiver takes every byte before a handler runs: a handler that closes or connects again ends
// the delivery of what is left.
void XMLSocketConnection::socketData(const uint8_t* bytes, size_t length)
{
    if (!mayCall() || !m_receiver)
        return;
    std::vector<std::string> messages;
    bool withinLimit = m_receiver->receive(bytes, length, messages);
    // Kept aside because detach nulls m_object; comparing the two after a handler ran shows
    // whether it closed the socket or connected again.
    ScriptObject* object = m_object;
    int version = m_player.calcContentVersion();
    for (const std::string& message : messages) {
        if (m_object != object || !mayCall())
            return;
        ScriptAtom text;
        text.initString(&m_player, message.c_str(), version);
        callHandler(m_player, *object, "onData", &text);
    }
    if (withinLimit || m_object != object)
        return;
    // A peer that never ends its message is cut off.
    m_player.xmlSockets().close(*object);
    // Uses the saved object, since the close above has already made mayCall answer false.
    if (!object->isCleared())
        callHandler(m_player, *object, "onClose", nullptr);
}

void XMLSocketConnection::socketClosed()
{
    if (mayCall())
        callHandler(m_player, *m_object, "onClose", nullptr);
}

XMLSocketService::XMLSocketService(CorePlayer& player)
    : m_player(player)
{
}

XMLSocketService::~XMLSocketService()
{
    // The objects outlive the service while the player is torn down: they forget their sockets.
    for (auto& connection : m_connections) {
        if (ScriptObject* object = connection->object()) {
            // With the finalizer gone, an object freed later does not reach for this service
            // through its player.
            object->setNativeData(nullptr);
            object->setNativeDataFinalizer(nullptr);
        }
        connection->detach();
    }
}

XMLSocketConnection* XMLSocketService::connectionOf(ScriptObject& object)
{
    // Native data of another kind of object is not a connection, so the kind is checked before the
    // cast.
    if (object.kind != kKindXMLSocket && object.kind != kKindXMLSocketPending)
        return nullptr;
    auto* connection = static_cast<XMLSocketConnection*>(object.nativeData());
    return connection && connection->object() == &object ? connection : nullptr;
}

void XMLSocketService::finalizeObject(ScriptObject* object, void* nativeData)
{
    auto* connection = static_cast<XMLSocketConnection*>(nativeData);
    if (object && connection && connection->object() == object)
        object->player()->xmlSockets().detach(*object);
}

void XMLSocketService::detach(ScriptObject& object)
{
    XMLSocketConnection* connection = connectionOf(object);
    if (!connection)
        return;
    object.setNativeData(nullptr);
    object.setNativeDataFinalizer(nullptr);
    connection->detach();
    // Retired, not deleted: this may run inside one of the connection's own calls.
    auto found = std::find_if(m_connections.begin(), m_connections.end(), [&](const auto& held) { return held.get() == connection; });
    if (found == m_connections.end())
        return;
    m_retired.push_back(std::move(*found));
    m_connections.erase(found);
}

std::vector<XMLSocketTimeout>::iterator XMLSocketService::findTimeout(ScriptObject& object)
{
    // Goes through the handle, so a record whose object is gone resolves to null and matches
    // nothing.
    return std::find_if(m_timeouts.begin(), m_timeouts.end(),
        [&](const XMLSocketTimeout& record) { return record.object->resolve(ScriptObjectHandle::Check::Skip) == &object; });
}

bool XMLSocketService::connect(XMLSocketTransport& transport, ScriptObject& object, const std::string& host, int32_t port)
{
    detach(object);
    // A connect made while a record is still pending keeps its deadline: begun at 1000 with a
    // timeout of 500, the deadline stays 1500 even if the object connects again at 1400.
    if (findTimeout(object) == m_timeouts.end()) {
        ScriptAtom requested;
        bool present = m_player.getMemberByName(&object, "timeout", &requested);
        int32_t timeout = netconn::xmlSocketTimeout(present, present ? m_player.toInteger(requested) : 0);
        XMLSocketTimeout record;
        record.deadline = m_player.playerTimeMs() + timeout;
        record.object = object.getHandle();
        m_timeouts.push_back(record);
    }
    m_connections.push_back(std::make_unique<XMLSocketConnection>(m_player, object));
    XMLSocketConnection& connection = *m_connections.back();
    // Kind and native data are set before open, because a permission given inside it already moves
    // the kind on, and a refusal needs the connection to be found.
    object.kind = kKindXMLSocketPending;
    object.setNativeData(&connection);
    object.setNativeDataFinalizer(finalizeObject);
    if (connection.open(transport, host, port))
        return true;
    // A host the player's socket host list leaves out is reported at once.
    detach(object);
    object.kind = kKindObject;
    auto record = findTimeout(object);
    // Marked first, since reportConnect holds back the failure of an unmarked record; this one
    // goes out now.
    if (record != m_timeouts.end())
        record->fired = true;
    reportConnect(object, false);
    return true;
}

void XMLSocketService::close(ScriptObject& object) { detach(object); }

void XMLSocketService::reportConnect(ScriptObject& object, bool success)
{
    auto record = findTimeout(object);
    if (record == m_timeouts.end())
        return;
    // A failure waits for the deadline: the pump reports it then.
    if (!success && !record->fired) {
        record->fired = true;
        return;
    }
    // Erased before the handler runs: a handler that connects again must find no old record, or
    // its new attempt would inherit the old deadline.
    m_timeouts.erase(record);
    if (object.isCleared() || m_player.beingDestroyed() || m_player.terminating())
        return;
    ScriptAtom result;
    result.initBoolean(success);
    callHandler(m_player, object, "onConnect", &result);
}

void XMLSocketService::pump()
{
    m_retired.clear();
    int64_t now = m_player.playerTimeMs();
    std::vector<ScriptObject*> expired;
    for (auto record = m_timeouts.begin(); record != m_timeouts.end();) {
        ScriptObject* object = record->object->resolve(ScriptObjectHandle::Check::Skip);
        if (!object) {
            record = m_timeouts.erase(record);
            continue;
        }
        // The comparison is strict: a deadline of 1500 is still pending at 1500 and expires at
        // 1501.
        if (record->deadline < now) {
            record->fired = true;
            record->expired = true;
            expired.push_back(object);
        }
        ++record;
    }
    // The handlers may connect again, which changes the list: each object is reported on its own.
    for (ScriptObject* object : expired) {
        // Detached first, so the handler finds no socket on the object and late events of the old
        // attempt go unheard.
        detach(*object);
        reportConnect(*object, false);
    }
}

} // namespace legacy
