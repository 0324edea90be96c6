/*
 * Keeps the data object of a script's shared object in step with the server's copy over a
 * NetConnection. service() finds local edits by comparing each member's AMF0 bytes with those last
 * recorded and sends them as requests, one batch at a time until the server answers. onMessage()
 * applies the server's events, settles the state of each property and calls the script's onSync.
 * connect() must succeed before anything is sent, and close() flushes and releases.
 * RemoteSharedObjectList owns the objects and routes incoming messages and lost connections to
 * them.
 */
#include "legacy/runtime/RemoteSharedObject.h"

#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/LegacySharedObject.h"
#include "legacy/runtime/NetConnection.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <strings.h>

namespace legacy {

namespace {

using netconn::SharedObjectEvent;
using netconn::SharedObjectEventType;

SharedObjectEvent remoteEvent(SharedObjectEventType type, std::vector<uint8_t> payload = {})
{
    return SharedObjectEvent { uint8_t(type), std::move(payload) };
}

// The path of a server URI ("rtmp://host:port/app/instance" gives "/app/instance").
std::string pathOfRemoteURI(const std::string& uri)
{
    size_t scheme = uri.find("://");
    if (scheme == std::string::npos)
        return uri;
    size_t slash = uri.find('/', scheme + 3);
    return slash == std::string::npos ? std::string("/") : uri.substr(slash);
}

ScriptAtom remoteText(CorePlayer& player, const std::string& text)
{
    ScriptAtom atom;
    atom.initString(&player, text.c_str(), player.calcContentVersion());
    return atom;
}

} // namespace

std::string remoteSharedObjectURI(const std::string& text)
{
    for (size_t at = text.find("rtmp"); at != std::string::npos; at = text.find("rtmp", at + 4)) {
        size_t after = at + 4;
        if (after < text.size() && (text[after] == 's' || text[after] == 't'))
            ++after;
        // At the end of the text, after equals its size, a position that compare still accepts.
        if (text.compare(after, 3, "://") != 0)
            continue;
        size_t query = text.find('?', after);
        return text.substr(at, query == std::string::npos ? std::string::npos : query - at);
    }
    return text;
}

RemoteSharedObject::RemoteSharedObject(CorePlayer& player, ScriptObject& peer, std::string name, std::string uri, uint32_t flags)
    : m_player(player)
    , m_peer(peer)
    , m_name(std::move(name))
    , m_uri(std::move(uri))
    , m_flags(flags)
{
}

RemoteSharedObject::~RemoteSharedObject() = default;

ScriptObject* RemoteSharedObject::dataObject() const
{
    return sharedObjectDataOf(m_peer);
}

// The records go together with the data: if they stayed, findChanges would take the vanished
// members for deletions by the script and ask the server to remove them.
void RemoteSharedObject::resetData()
{
    resetSharedObjectData(m_player, m_peer);
    m_properties.clear();
}

// Gives the form in which values are both compared and sent. Each value gets a new writer, so its
// bytes do not depend on values written before it.
std::vector<uint8_t> RemoteSharedObject::valueBytes(const ScriptAtom& value)
{
    Amf0Writer writer(&m_player, false);
    ScriptAtom copy;
    copy.initCopy(value);
    writer.writeAtom(copy, true);
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position());
}

// Compares the data object with the recorded properties and marks the differences. The first pass
// finds new and altered members, the second those that are gone. As whole values are compared as
// bytes, an edit deep inside a nested object marks the top-level member that holds it.
void RemoteSharedObject::findChanges()
{
    ScriptObject* data = dataObject();
    if (!data)
        return;
    std::set<std::string> present;
    Amf0Writer names(&m_player, false);
    ScriptVariableIterator members(data, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* member = members.next()) {
        // Functions, members hidden from enumeration and "__proto__" stay local. They are not
        // added to present either, so a recorded property that becomes one of them counts as
        // removed.
        ScriptObject* object = member->value.getType() == kTypeObject ? member->value.getObject() : nullptr;
        if ((member->getFlags() & kVarDontEnum) || (object && object->isFunction()))
            continue;
        std::string name = names.nameText(member->getName());
        if (name == "__proto__")
            continue;
        present.insert(name);
        std::vector<uint8_t> bytes = valueBytes(member->value);
        Property& property = m_properties[name];
        if (!property.removed && property.bytes == bytes)
            continue;
        property.bytes = std::move(bytes);
        property.removed = false;
        // With a request under way the new value must wait for its answer. If x was sent as 1 and
        // is set to 2 meanwhile, kSent becomes kChangedAgain; the Success for 1 turns it into
        // kChanged, and a later batch sends 2.
        property.state = property.state == kSent || property.state == kChangedAgain ? kChangedAgain : kChanged;
        m_pendingSend = true;
    }
    for (auto& [name, property] : m_properties) {
        if (present.count(name) || property.removed)
            continue;
        // The record stays, marked as removed, because service() needs the name for its
        // RequestRemove. The mark also keeps later passes from counting the same removal again.
        property.removed = true;
        property.bytes.clear();
        property.state = property.state == kSent || property.state == kChangedAgain ? kChangedAgain : kChanged;
        m_pendingSend = true;
    }
}

// Sends events under the plain name with the version and reserved word last received from the
// server. Without a connection they are dropped.
void RemoteSharedObject::sendMessage(std::vector<netconn::SharedObjectEvent> events)
{
    if (!m_connection)
        return;
    netconn::SharedObjectMessage message;
    message.name = m_name;
    message.version = m_version;
    message.flags = m_flags;
    message.reserved = m_reserved;
    message.events = std::move(events);
    m_connection->sendMessage(uint8_t(netconn::MessageType::Amf0SharedObject), netconn::encodeSharedObjectMessage(message));
}

bool RemoteSharedObject::connect(NetConnection& connection, const ScriptAtom* parameters)
{
    // Ends an earlier binding first, flushing what can still be sent over it. It also leaves
    // m_connection null, so the mismatch below is reported to the object's own onStatus only.
    close();
    if (!connection.isConnected())
        return false;
    std::string connectionURI = remoteSharedObjectURI(connection.uri());
    if (!m_uri.empty() && strcasecmp(pathOfRemoteURI(m_uri).c_str(), pathOfRemoteURI(connectionURI).c_str()) != 0) {
        reportStatus("SharedObject.UriMismatch", "error");
        return false;
    }
    m_connection = &connection;
    std::string name = m_name;
    // The parameters travel behind a "?" in the name of this one message, which is why it does not
    // go through sendMessage(). m_name stays bare, and dispatch() cuts the query off incoming
    // names.
    if (parameters && !parameters->isUndefinedOrNull())
        name += "?" + textOfValue(&m_player, *parameters);
    netconn::SharedObjectMessage message;
    message.name = name;
    message.version = m_version;
    message.flags = m_flags;
    message.reserved = m_reserved;
    message.events.push_back(remoteEvent(SharedObjectEventType::Use));
    m_connection->sendMessage(uint8_t(netconn::MessageType::Amf0SharedObject), netconn::encodeSharedObjectMessage(message));
    // Until the server accepts the use, service() holds changes back and onMessage() passes over
    // other events.
    m_awaitingAck = true;
    m_awaitingUseSuccess = true;
    return true;
}

// Writes the handler name and its arguments one after another into a single event. It does not
// wait for an outstanding answer and leaves property changes to service().
void RemoteSharedObject::send(const ScriptAtom* args, int32_t argc)
{
    if (argc < 1 || !m_connection)
        return;
    Amf0Writer writer(&m_player, false);
    for (int32_t i = 0; i < argc; ++i)
        writer.writeAtom(args[i], false);
    writer.clearReferences();
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    std::vector<netconn::SharedObjectEvent> events;
    events.push_back(remoteEvent(SharedObjectEventType::SendMessage, std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.position())));
    sendMessage(std::move(events));
}

// Turns updates per second into milliseconds between sends: 25 gives 40. Zero gives an endless
// interval, so that only forced steps send; a negative number or NaN restores the default. Changes
// already pending are then sent at once, if no answer is outstanding.
void RemoteSharedObject::setFps(double fps)
{
    if (std::isnan(fps) || fps < 0)
        m_sendInterval = kDefaultSendInterval;
    else if (fps == 0)
        m_sendInterval = INFINITY;
    else
        m_sendInterval = 1000 / fps;
    service(0, true);
}

// Records local changes, then sends those that are due as one message. force skips the interval
// but not the wait for an answer.
void RemoteSharedObject::service(double nowMs, bool force)
{
    findChanges();
    // m_pendingSend stays set on this return, so the changes go out in a later step, once the
    // answer or a connection is there.
    if (!m_pendingSend || !m_connection || m_awaitingAck)
        return;
    if (!force) {
        if (std::isinf(m_sendInterval) || m_lastSendTime + m_sendInterval > nowMs)
            return;
        // Only timed steps move the clock: the forced calls in this code pass 0 as the time.
        m_lastSendTime = nowMs;
    }
    std::vector<netconn::SharedObjectEvent> events;
    for (auto& [name, property] : m_properties) {
        // A property in kChangedAgain is left out until its first request is answered.
        if (property.state != kChanged)
            continue;
        property.state = kSent;
        std::vector<uint8_t> payload;
        // A request carries the name with its length, followed by the value's bytes; a removal
        // carries the name alone.
        netconn::appendShortString(payload, name);
        if (property.removed) {
            events.push_back(remoteEvent(SharedObjectEventType::RequestRemove, std::move(payload)));
            continue;
        }
        payload.insert(payload.end(), property.bytes.begin(), property.bytes.end());
        events.push_back(remoteEvent(SharedObjectEventType::RequestChange, std::move(payload)));
    }
    // Success sets this again for each property it moves from kChangedAgain to kChanged.
    m_pendingSend = false;
    if (events.empty())
        return;
    sendMessage(std::move(events));
    m_awaitingAck = true;
}

// The order matters: the last changes go before the release, and both need the connection that
// detachConnection() clears. Changes held back by an outstanding answer stay recorded for the next
// connect().
void RemoteSharedObject::close()
{
    if (!m_connection)
        return;
    service(0, true);
    sendMessage({ remoteEvent(SharedObjectEventType::Release) });
    detachConnection();
}

// Sends nothing, so it also suits a connection already lost. No answer will come for requests
// under way, so their properties return to kChanged and are sent again after the next connect().
void RemoteSharedObject::detachConnection()
{
    m_connection = nullptr;
    for (auto& [name, property] : m_properties) {
        if (property.state == kSent || property.state == kChangedAgain) {
            property.state = kChanged;
            m_pendingSend = true;
        }
    }
    m_awaitingAck = false;
    m_awaitingUseSuccess = false;
}

size_t RemoteSharedObject::size()
{
    // The file's two block headers, "TCSO", its version and reserved word, the name with its
    // length and the encoding word; then each record's name, value and synchronisation byte.
    size_t total = 6 + 4 + 2 + 4 + 2 + m_name.size() + 4;
    // Members edited since the last step count as well. An object named "a" has 23 fixed bytes; a
    // numeric member "x" adds 2 + 1 + 9 + 1 = 13, which makes 36. Without members the size is 0,
    // not 23.
    findChanges();
    bool any = false;
    for (const auto& [name, property] : m_properties) {
        if (property.removed)
            continue;
        any = true;
        total += 2 + name.size() + property.bytes.size() + 1;
    }
    return any ? total : 0;
}

// Appends one change record to the list for onSync. An empty name or a null oldValue leaves that
// member out of the record.
void RemoteSharedObject::addEntry(ScriptObject& list, const std::string& name, const char* code, const ScriptAtom* oldValue)
{
    ScriptObject* entry = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(entry, "Object", true);
    if (!name.empty())
        entry->setVariableByName("name", remoteText(m_player, name), 0);
    entry->setVariableByName("code", remoteText(m_player, code), 0);
    if (oldValue)
        entry->setVariableByName("oldValue", *oldValue, 0);
    ScriptAtom length;
    // The next index is the list's length; a missing or negative length gives 0.
    int32_t next = m_player.getMemberByName(&list, "length", &length) ? std::max(0, m_player.toInteger(length)) : 0;
    ScriptAtom value;
    value.initObject(entry);
    list.setElement(next, value);
}

void RemoteSharedObject::reportStatus(const std::string& code, const std::string& level)
{
    ScriptObject* info = m_player.newScriptObject(0);
    m_player.applyGlobalClassByName(info, "Object", true);
    info->setVariableByName("code", remoteText(m_player, code), 0);
    info->setVariableByName("level", remoteText(m_player, level), 0);
    ScriptAtom argument;
    argument.initObject(info);
    ScriptAtom method;
    // A status that onStatus handles goes no further; without such a function a level other than
    // "error" is dropped.
    bool handled = m_player.getMemberByName(&m_peer, "onStatus", &method) && method.getObject() && method.getObject()->isFunction();
    if (handled) {
        m_player.operandStack().push(argument);
        m_player.callMethodForResult(&m_peer, m_player.intern("onStatus"), 1);
        return;
    }
    // An error the object does not hear goes to its connection's status handler.
    if (m_connection && level == "error")
        m_connection->dispatchStatusObject(argument);
}

// Runs the script function that a message names. The payload is a row of AMF0 values: the name,
// then the arguments.
void RemoteSharedObject::callHandler(const std::vector<uint8_t>& payload)
{
    Amf0Writer reader(payload.data(), int32_t(payload.size()), &m_player, false);
    std::vector<ScriptAtom> values;
    while (!reader.atEnd() && values.size() < size_t(NetConnection::kMaxCommandValues)) {
        ScriptAtom value;
        reader.readAtom(&value, false);
        // A value cut short is dropped with all that follows; the values read before it are still
        // used.
        if (reader.overrun())
            break;
        values.push_back(value);
    }
    reader.clearReferences();
    if (values.empty() || values[0].getType() != kTypeString)
        return;
    std::string handler = textOfValue(&m_player, values[0]);
    ScriptAtom method;
    if (!m_player.getMemberByName(&m_peer, handler.c_str(), &method) || !method.getObject() || !method.getObject()->isFunction())
        return;
    // Arguments are pushed last to first: for "show", 1, 2 the stack gets 2 and then 1, and the
    // call is made with a count of 2. A name alone pushes nothing.
    for (size_t i = values.size(); i-- > 1;)
        m_player.operandStack().push(values[i]);
    m_player.callMethodForResult(&m_peer, m_player.intern(handler.c_str()), int32_t(values.size()) - 1);
}

// Applies the events in order and gathers one entry for each visible change, so that onSync runs
// once for the whole message. answered notes whether an event settles the outstanding request, and
// report asks for onSync even with an empty list.
void RemoteSharedObject::onMessage(const netconn::SharedObjectMessage& message)
{
    m_version = message.version;
    m_reserved = message.reserved;
    // Changes a script made before the server's events count as local changes pending.
    findChanges();
    ScriptObject* list = m_player.newScriptArray(0);
    bool report = false;
    bool answered = false;
    for (const netconn::SharedObjectEvent& event : message.events) {
        auto type = SharedObjectEventType(event.type);
        // Tested for each event, so those behind a UseSuccess in the same message already count.
        if (m_awaitingUseSuccess && type != SharedObjectEventType::UseSuccess)
            continue;
        size_t offset = 0;
        std::string name;
        switch (type) {
        case SharedObjectEventType::Change: {
            if (!netconn::readShortString(event.payload, offset, name))
                break;
            Amf0Writer reader(event.payload.data() + offset, int32_t(event.payload.size() - offset), &m_player, false);
            ScriptAtom value;
            reader.readAtom(&value, true);
            // Checked before any data or record is touched, so a truncated value changes nothing.
            if (reader.overrun())
                break;
            ScriptObject* data = dataObject();
            if (!data)
                break;
            Property& property = m_properties[name];
            ScriptVariable* old = data->findVariableByName(name.c_str());
            ScriptAtom oldValue;
            // Copied now, because the variable is overwritten below.
            if (old)
                oldValue.initCopy(old->value);
            // The server's value wins over an unconfirmed local one. If the script set x to 2 and
            // the server sends 1, x becomes 1 and the entry reads "reject" with oldValue 2;
            // without a local edit it reads "change".
            bool pending = property.state != kInStep;
            addEntry(*list, name, pending ? "reject" : "change", old ? &oldValue : nullptr);
            data->setVariableByName(name.c_str(), value, 0);
            // Only a property whose request is under way makes this an answer; an edit not yet
            // sent has nothing to be answered.
            if (property.state == kSent || property.state == kChangedAgain)
                answered = true;
            property.state = kInStep;
            property.removed = false;
            // Recorded as the known state, so that the next findChanges() does not send the
            // server's own value back.
            property.bytes = valueBytes(value);
            break;
        }
        // The payload lists the confirmed names up to its end. An empty one still leads to an
        // onSync call.
        case SharedObjectEventType::Success: {
            bool any = false;
            while (netconn::readShortString(event.payload, offset, name)) {
                any = true;
                auto found = m_properties.find(name);
                if (found == m_properties.end())
                    continue;
                if (found->second.state == kSent) {
                    addEntry(*list, name, "success", nullptr);
                    found->second.state = kInStep;
                    // The record of a removal was kept only for this confirmation.
                    if (found->second.removed)
                        m_properties.erase(found);
                } else if (found->second.state == kChangedAgain) {
                    // The confirmed value is already outdated: no "success" entry is made, and the
                    // newer value becomes due.
                    found->second.state = kChanged;
                    m_pendingSend = true;
                }
            }
            answered = true;
            report = report || !any;
            break;
        }
        case SharedObjectEventType::SendMessage:
            callHandler(event.payload);
            break;
        case SharedObjectEventType::Status: {
            std::string level;
            if (netconn::readShortString(event.payload, offset, name) && netconn::readShortString(event.payload, offset, level))
                reportStatus(name, level);
            answered = true;
            break;
        }
        case SharedObjectEventType::Clear:
            // Local edits not yet sent are lost along with the rest.
            resetData();
            addEntry(*list, std::string(), "clear", nullptr);
            report = true;
            answered = true;
            break;
        case SharedObjectEventType::Remove: {
            if (!netconn::readShortString(event.payload, offset, name))
                break;
            ScriptObject* data = dataObject();
            if (data && data->findVariableByName(name.c_str())) {
                data->deleteVariable(m_player.intern(name.c_str()).getStringRep());
                addEntry(*list, name, "delete", nullptr);
            }
            // The record must go along with the variable, or findChanges() would take the deletion
            // for the script's own and request it.
            auto found = m_properties.find(name);
            if (found != m_properties.end()) {
                if (found->second.state == kSent || found->second.state == kChangedAgain)
                    answered = true;
                m_properties.erase(found);
            }
            break;
        }
        case SharedObjectEventType::UseSuccess:
            m_awaitingUseSuccess = false;
            // Lets the script hear through onSync that the object is in use, even if no data came
            // along.
            report = true;
            answered = true;
            break;
        default:
            break;
        }
    }
    ScriptAtom length;
    bool changes = m_player.getMemberByName(list, "length", &length) && m_player.toInteger(length) > 0;
    if (changes || report) {
        ScriptAtom argument;
        argument.initObject(list);
        ScriptAtom method;
        if (m_player.getMemberByName(&m_peer, "onSync", &method) && method.getObject() && method.getObject()->isFunction()) {
            m_player.operandStack().push(argument);
            m_player.callMethodForResult(&m_peer, m_player.intern("onSync"), 1);
        }
    }
    // Cleared only after onSync has run, so changes its handler makes are not sent from within it
    // but in a later step.
    if (answered)
        m_awaitingAck = false;
}

// The list holds pointers, so the returned address stays valid while the list grows, until
// remove() destroys the object.
RemoteSharedObject* RemoteSharedObjectList::add(std::unique_ptr<RemoteSharedObject> object)
{
    m_objects.push_back(std::move(object));
    return m_objects.back().get();
}

RemoteSharedObject* RemoteSharedObjectList::find(const std::string& name, const std::string& uri, uint32_t flags) const
{
    for (const std::unique_ptr<RemoteSharedObject>& object : m_objects) {
        // Names must match exactly and URIs apart from case. All flags must be equal, so one name
        // can have several objects.
        if (object->name() == name && strcasecmp(object->uri().c_str(), uri.c_str()) == 0 && object->flags() == flags)
            return object.get();
    }
    return nullptr;
}

RemoteSharedObject* RemoteSharedObjectList::ofPeer(const ScriptObject& peer) const
{
    for (const std::unique_ptr<RemoteSharedObject>& object : m_objects) {
        if (&object->peer() == &peer)
            return object.get();
    }
    return nullptr;
}

// Destroys the object without a word to the server; close() is what sends the release.
void RemoteSharedObjectList::remove(RemoteSharedObject* object)
{
    std::erase_if(m_objects, [object](const std::unique_ptr<RemoteSharedObject>& held) { return held.get() == object; });
}

void RemoteSharedObjectList::dispatch(NetConnection& connection, const uint8_t* payload, size_t length)
{
    netconn::SharedObjectMessage message;
    // A message that cannot be decoded whole is dropped, with none of its events applied.
    if (netconn::decodeSharedObjectMessage(payload, length, false, message) != netconn::SharedObjectDecoding::Whole)
        return;
    // "chat?room=1" finds the object named "chat"; a name without "?" is used as it is.
    std::string name = message.name.substr(0, message.name.find('?'));
    for (const std::unique_ptr<RemoteSharedObject>& object : m_objects) {
        // Only an object bound to this connection takes the message.
        if (object->connection() == &connection && object->name() == name
            && (object->flags() & RemoteSharedObject::kServerPersistent) == (message.flags & RemoteSharedObject::kServerPersistent)) {
            object->onMessage(message);
            // Handlers run by onMessage may have changed the list, so the loop must not go on
            // after it.
            return;
        }
    }
}

// Only unbinds the objects; they stay in the list with their data and pending changes and can be
// connected again.
void RemoteSharedObjectList::connectionClosed(NetConnection& connection)
{
    for (const std::unique_ptr<RemoteSharedObject>& object : m_objects) {
        if (object->connection() == &connection)
            object->detachConnection();
    }
}

void RemoteSharedObjectList::serviceAll(double nowMs)
{
    // A handler run by a step may add objects: the list is walked by position.
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_objects[i]->service(nowMs);
}

} // namespace legacy
