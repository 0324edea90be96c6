/*
 * Keeps a script object's properties in step with a server: local edits go out as change and
 * removal requests, and server messages are applied to the object and reported to script as "sync"
 * events. Edits are found by comparing each property's coded bytes with those last known, held in
 * `m_sync`. The state there has bit 1 for a change still to send and bit 2 for one sent and
 * unanswered. After bind(), service() sends what is due, one batch at a time, as `m_awaitingAck`
 * holds back the next until receive() sees an answer. Closing from inside a script callback waits
 * for a later service().
 */
#include "player/library/net/RemoteSharedObject.h"

#include "api/display/EventSystem.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/SharedObjectMessage.h"
#include "player/core/CorePlayer.h"
#include "player/library/LibrarySupport.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/SharedObjectChannel.h"
#include "player/script/PlayerAvmCore.h"
#include "storage/shared_objects/SharedObjectList.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/DataStream.h"
#include "vm/library/Serialization/WorkerValues.h"

#include <cmath>
#include <limits>
#include <set>

namespace pondrak::playerlib {

namespace {

using netconn::SharedObjectEventType;

// The most values one send-message event delivers to its handler.
constexpr uint32_t kMaxHandlerArguments = 64;

// The payload of a removal request; a change request appends the coded value directly after the
// name.
std::vector<uint8_t> remoteNamePayload(const std::string& name)
{
    std::vector<uint8_t> bytes;
    netconn::appendShortString(bytes, name);
    return bytes;
}

// Interned because the result also serves as the property key when server events are applied to
// the data object.
String* remoteTextOf(AvmCore* core, const std::string& text)
{
    return core->internString(core->newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())));
}

} // namespace

RemoteSharedObject::RemoteSharedObject(storage::SharedObjectCore& core, Toplevel* toplevel, ScriptObject* object)
    : m_core(core)
    , m_toplevel(toplevel)
    , m_object(object)
    , m_connection(grumel::collectorOf(object))
{
}

RemoteSharedObject::~RemoteSharedObject() = default;

// The cast is unchecked, so the toplevel must belong to a player core.
player::PlayerAvmCore& RemoteSharedObject::playerCore() const
{
    return *static_cast<player::PlayerAvmCore*>(m_toplevel->core());
}

// An `_objectEncoding` that is not an integer atom counts as 3. The callers only tell 0 (AMF0)
// from the rest (AMF3).
uint32_t RemoteSharedObject::encoding() const
{
    Atom value = privateField(m_object, "_objectEncoding");
    return atomKind(value) == kIntptrType ? uint32_t(atomGetIntptr(value)) : 3;
}

ScriptObject* RemoteSharedObject::data() const
{
    return objectOf(privateField(m_object, "_data"));
}

// AMF0 objects carry AMF0 values; AMF3 objects an AMF3 value behind the switch marker.
bool RemoteSharedObject::encodeValue(Atom value, std::vector<uint8_t>& bytes) const
{
    // The buffer is cleared first, so a caller can reuse one vector for many values. On false the
    // write threw, and the bytes may hold part of a value, so they must not be compared or sent.
    bytes.clear();
    serialization::VectorOutput output(bytes);
    uint32_t coding = encoding();
    Toplevel* toplevel = m_toplevel;
    return runCaught(toplevel->core(), [&] {
        if (coding == 0) {
            serialization::Amf0Writer amf0(output, toplevel);
            amf0.writeAtom(value);
        } else {
            serialization::Amf0Writer marker(output, toplevel);
            marker.writeByte(netconn::kAmf0SwitchToAmf3);
            serialization::Amf3Writer amf3(output, toplevel);
            amf3.writeAtom(value);
        }
    });
}

// Records an edit without losing track of a request in flight: state 0 or 1 becomes 1, while 2 or
// 3 becomes 3, meaning sent and changed again since. Marking twice has the same effect as marking
// once.
void RemoteSharedObject::markLocal(PropertySync& sync)
{
    sync.state = sync.state >= 2 ? 3 : 1;
    m_pendingSend = true;
}

// Each property's coded value against the one last known: a difference is a local change,
// also deep inside an object value; a property gone is a removal.
void RemoteSharedObject::detectChanges()
{
    ScriptObject* values = data();
    if (!values)
        return;
    AvmCore* core = m_toplevel->core();
    std::set<std::string> present;
    std::vector<uint8_t> bytes;
    for (int32_t index = values->nextNameIndex(0); index > 0; index = values->nextNameIndex(index)) {
        Atom name = values->nextName(index);
        Atom value = values->nextValue(index);
        // The skip comes before the name enters `present`, so a property overwritten with a
        // function is treated below as removed.
        if (isNullOrUndefined(name) || serialization::isFunctionValue(value))
            continue;
        std::string text = player::PlayerAvmCore::utf8(core->atomToString(name));
        // Entered before encoding: a value that cannot be coded is left alone in this pass instead
        // of being taken for a removal.
        present.insert(text);
        if (!encodeValue(value, bytes))
            continue;
        PropertySync& sync = m_sync[text];
        // A record made just now has no known bytes, so a new property differs and is marked. The
        // `removed` test catches a property that was deleted and then set again.
        if (!sync.removed && sync.known == bytes)
            continue;
        sync.known = bytes;
        sync.removed = false;
        markLocal(sync);
    }
    for (auto& [name, sync] : m_sync) {
        if (sync.removed || present.count(name))
            continue;
        // The record stays after the property is gone, since sendChanges() needs it to build the
        // removal request. It is erased once the server confirms or removes the property itself.
        sync.removed = true;
        sync.known.clear();
        markLocal(sync);
    }
}

// Marks the property for sending even when its value is unchanged, which detectChanges() alone
// would not do. Detection runs first so that a property set just before has a record to find; a
// name without one is ignored.
void RemoteSharedObject::markChanged(const std::string& name)
{
    detectChanges();
    auto found = m_sync.find(name);
    if (found != m_sync.end())
        markLocal(found->second);
}

void RemoteSharedObject::sendEvents(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& events, const std::string& name)
{
    // With no connection, or one without a channel, nothing is sent and the caller is not told.
    player::SharedObjectChannel* channel = m_connection ? m_connection->sharedObjectChannel() : nullptr;
    if (!channel)
        return;
    netconn::SharedObjectMessage message;
    message.amf3 = encoding() != 0;
    message.name = name;
    // The version and reserved fields go back as receive() last stored them from the server.
    message.version = m_core.version();
    message.flags = m_core.flags();
    message.reserved = m_core.reserved();
    for (const auto& [type, payload] : events)
        message.events.push_back({ type, payload });
    uint8_t type = uint8_t(message.amf3 ? netconn::MessageType::Amf3SharedObject : netconn::MessageType::Amf0SharedObject);
    channel->sendSharedObjectMessage(type, encodeSharedObjectMessage(message), uint32_t(playerCore().corePlayer().getTimer()));
}

// Parameters are joined to the name for this one message: "scores" with "a=1" asks for
// "scores?a=1", while later messages carry the plain name. Until the server answers, sendChanges()
// holds local edits back, though it still detects and marks them.
void RemoteSharedObject::bind(player::NetConnectionObject* connection, const std::string* parameters)
{
    m_connection = connection;
    std::string name = m_core.name();
    if (parameters)
        name += "?" + *parameters;
    sendEvents({ { uint8_t(SharedObjectEventType::Use), {} } }, name);
    m_awaitingAck = true;
    m_awaitingUseSuccess = true;
}

// Sends one batch of everything marked. `force` skips only the interval check; a missing
// connection or an unanswered batch still stops it, which is why close() clears `m_awaitingAck`
// beforehand.
void RemoteSharedObject::sendChanges(bool force)
{
    detectChanges();
    if (!m_pendingSend || !m_connection || m_awaitingAck)
        return;
    if (!force) {
        // An infinite interval, from a rate of 0, leaves sending to forced calls.
        if (std::isinf(m_sendInterval))
            return;
        // A negative interval means once per frame. With an interval of 40 and a last send at
        // 1000, a call at 1030 returns and one at 1040 goes on.
        double interval = m_sendInterval < 0 ? playerCore().corePlayer().msPerFrame() : m_sendInterval;
        double now = double(playerCore().corePlayer().getTimer());
        if (m_lastSendTime + interval > now)
            return;
        m_lastSendTime = now;
    }
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> events;
    for (auto& [name, sync] : m_sync) {
        if (!(sync.state & 1))
            continue;
        // The change bit is dropped and the sent bit set, so 1 or 3 becomes 2. An edit made before
        // the answer turns this into 3 and is sent again later.
        sync.state = 2;
        std::vector<uint8_t> payload = remoteNamePayload(name);
        if (sync.removed) {
            events.emplace_back(uint8_t(SharedObjectEventType::RequestRemove), std::move(payload));
            continue;
        }
        payload.insert(payload.end(), sync.known.begin(), sync.known.end());
        events.emplace_back(uint8_t(SharedObjectEventType::RequestChange), std::move(payload));
    }
    m_pendingSend = false;
    if (events.empty())
        return;
    sendEvents(events, m_core.name());
    m_awaitingAck = true;
}

// No answer can come any more for what was in flight, so states 2 and 3 fall back to 1 and those
// changes go out again after a later bind().
void RemoteSharedObject::detach()
{
    m_connection = nullptr;
    m_awaitingAck = false;
    m_awaitingUseSuccess = false;
    for (auto& [name, sync] : m_sync) {
        if (sync.state >= 2) {
            sync.state = 1;
            m_pendingSend = true;
        }
    }
}

void RemoteSharedObject::close()
{
    // Script is running inside one of this object's callbacks, so the request is only noted;
    // service() calls close() again once the callback has returned.
    if (m_inCallback) {
        m_closeRequested = true;
        return;
    }
    m_closeRequested = false;
    if (m_core.isPersistent())
        m_core.flush();
    if (!m_connection)
        return;
    // What changed goes before the release, even while an answer is awaited.
    m_awaitingAck = false;
    sendChanges(true);
    sendEvents({ { uint8_t(SharedObjectEventType::Release), {} } }, m_core.name());
    detach();
}

// The rate becomes milliseconds between sends: 25 gives 40. Negative or NaN selects the frame
// rate, and 0 stops timed sending. Edits already pending are sent at once, unless a batch is
// unanswered.
void RemoteSharedObject::setFps(double fps)
{
    if (std::isnan(fps) || fps < 0)
        m_sendInterval = -1;
    else if (fps == 0)
        m_sendInterval = std::numeric_limits<double>::infinity();
    else
        m_sendInterval = 1000.0 / fps;
    sendChanges(true);
}

// Codes the arguments one after another into a single event, the first being the handler name that
// callHandler() expects on receipt. This does not wait for `m_awaitingAck`. If coding any argument
// throws, nothing is sent.
void RemoteSharedObject::send(Atom* args, uint32_t argc)
{
    if (argc == 0 || !m_connection || m_closeRequested)
        return;
    std::vector<uint8_t> payload;
    serialization::VectorOutput output(payload);
    Toplevel* toplevel = m_toplevel;
    bool amf3 = encoding() != 0;
    bool written = runCaught(toplevel->core(), [&] {
        serialization::Amf0Writer amf0(output, toplevel);
        for (uint32_t i = 0; i < argc; ++i) {
            // Objects of an AMF3 object go behind the switch marker; plain values stay AMF0.
            if (amf3 && objectOf(args[i])) {
                // Each object argument gets its own marker and a fresh AMF3 writer, because the
                // marker covers just the one value after it and the coding then returns to AMF0.
                amf0.writeByte(netconn::kAmf0SwitchToAmf3);
                serialization::Amf3Writer object(output, toplevel);
                object.writeAtom(args[i]);
                continue;
            }
            amf0.writeAtom(args[i]);
        }
    });
    if (written)
        sendEvents({ { uint8_t(SharedObjectEventType::SendMessage), payload } }, m_core.name());
}

// Meant to be called repeatedly: it carries out a close put off during a callback, and otherwise
// sends the edits whose interval has passed.
void RemoteSharedObject::service()
{
    if (m_closeRequested && !m_inCallback) {
        close();
        return;
    }
    if (m_connection)
        sendChanges(false);
}

void RemoteSharedObject::reportStatus(const std::string& code, const std::string& level)
{
    // While this is set, a listener that calls close() only leaves a request, so the connection is
    // not released in the middle of event handling.
    m_inCallback = true;
    player::dispatchNetStatus(playerCore(), m_object, { code.c_str(), level.c_str(), std::string(), std::string() });
    m_inCallback = false;
}

// The handler's name and its arguments, as a remote call carries them; the object's client
// (the object itself without one) answers. An object that is its own client has only the
// script's handlers called, never its own operations (close, send, clear ...).
void RemoteSharedObject::callHandler(const std::vector<uint8_t>& payload)
{
    player::PlayerAvmCore& core = playerCore();
    // One slot more than the argument limit, for the handler name in slot 0. The loop bound `count
    // <= 64` therefore fills at most 65 slots, and values beyond that are not read.
    Atom values[kMaxHandlerArguments + 1];
    uint32_t count = 0;
    Toplevel* toplevel = m_toplevel;
    serialization::MemoryInput input(payload.data(), payload.size());
    // A read that throws ends the loop but keeps the values read before it, so the handler may
    // still run with fewer arguments.
    runCaught(toplevel->core(), [&] {
        serialization::Amf0Reader reader(input, toplevel);
        while (input.available() > 0 && count <= kMaxHandlerArguments)
            values[count++] = reader.readAtom();
    });
    if (count == 0 || atomKind(values[0]) != kStringType || isNullOrUndefined(values[0]))
        return;
    String* name = core.atomToString(values[0]);
    ScriptObject* client = objectOf(privateField(m_object, "_client"));
    ScriptObject* target = client ? client : m_object;
    if (!player::isClientHandlerName(m_object, target, name))
        return;
    m_inCallback = true;
    // The count leaves out the name, although `values` still begins with it: a name and two
    // arguments pass 2.
    player::callbackByName(core, m_object, target, name, int32_t(count - 1), values);
    m_inCallback = false;
}

// Applies the events in order and adds an entry to `changeList` for each visible effect. `report`
// asks for a sync event even with an empty list; `answered` says the server has replied to what
// was sent. False means an event did not read or the connection went away; the events before it
// stay applied.
bool RemoteSharedObject::applyEvents(
    const netconn::SharedObjectMessage& message, ScriptObject* changeList, bool& report, bool& answered)
{
    AvmCore* core = m_toplevel->core();
    Toplevel* toplevel = m_toplevel;
    // Builds one entry of the list given to script. `name` is null for a clear, which concerns the
    // whole object, and `oldValue` is null when the property did not exist before.
    auto addEntry = [&](const std::string* name, const char* code, const Atom* oldValue) {
        ScriptObject* entry = toplevel->builtinClass(BuiltinClassId::Object)->constructObject();
        if (name)
            toplevel->setPublicProperty(entry->toAtom(), core->internStringLatin1("name"), remoteTextOf(core, *name)->toAtom());
        toplevel->setPublicProperty(entry->toAtom(), core->internStringLatin1("code"), core->internStringLatin1(code)->toAtom());
        if (oldValue)
            toplevel->setPublicProperty(entry->toAtom(), core->internStringLatin1("oldValue"), *oldValue);
        static_cast<ArrayObject*>(changeList)->append(entry->toAtom());
    };
    for (const netconn::SharedObjectEvent& event : message.events) {
        auto type = SharedObjectEventType(event.type);
        // Until the server takes the object, nothing else it sends applies.
        if (m_awaitingUseSuccess && type != SharedObjectEventType::UseSuccess)
            continue;
        size_t offset = 0;
        std::string name;
        switch (type) {
        case SharedObjectEventType::Change: {
            if (!netconn::readShortString(event.payload, offset, name))
                return false;
            Atom value = undefinedAtom;
            serialization::MemoryInput input(event.payload.data() + offset, event.payload.size() - offset);
            if (!runCaught(core, [&] {
                    serialization::Amf0Reader reader(input, toplevel);
                    value = reader.readAtom();
                }))
                return false;
            ScriptObject* values = data();
            if (!values)
                return false;
            String* key = remoteTextOf(core, name);
            bool existed = values->hasAtomProperty(key->toAtom());
            Atom oldValue = existed ? toplevel->getPublicProperty(values->toAtom(), key) : undefinedAtom;
            PropertySync& sync = m_sync[name];
            // The state must be read before it is reset below. Any local edit to this property,
            // sent or not, loses to the server's value and is reported as "reject"; without one
            // the entry is "change".
            addEntry(&name, sync.state != 0 ? "reject" : "change", existed ? &oldValue : nullptr);
            toplevel->setPublicProperty(values->toAtom(), key, value);
            if (sync.state & 2)
                answered = true;
            sync.state = 0;
            sync.removed = false;
            // The value is coded again with this object's own encoding, since detectChanges()
            // compares against that form. Without this the server's value would look like a local
            // edit and be sent back.
            encodeValue(value, sync.known);
            m_core.setDirty();
            break;
        }
        case SharedObjectEventType::Success: {
            m_core.setDirty();
            bool named = false;
            // The payload is a run of names, read until no further one fits. An empty payload
            // confirms no property but still leads to a sync event through `report`.
            while (netconn::readShortString(event.payload, offset, name)) {
                named = true;
                auto found = m_sync.find(name);
                if (found == m_sync.end())
                    continue;
                // State 2 means the confirmed value is still the current one, so the record
                // settles at 0, or goes altogether if it was a removal.
                if (found->second.state == 2) {
                    addEntry(&name, "success", nullptr);
                    if (found->second.removed)
                        m_sync.erase(found);
                    else
                        found->second.state = 0;
                } else if (found->second.state == 3) {
                    // The property changed again after it was sent. The server has confirmed the
                    // older value, so the newer one is queued and no "success" is reported yet.
                    found->second.state = 1;
                    m_pendingSend = true;
                }
            }
            answered = true;
            if (!named)
                report = true;
            break;
        }
        case SharedObjectEventType::SendMessage:
            callHandler(event.payload);
            break;
        case SharedObjectEventType::Status: {
            std::string level;
            if (!netconn::readShortString(event.payload, offset, name) || !netconn::readShortString(event.payload, offset, level))
                return false;
            reportStatus(name, level);
            answered = true;
            break;
        }
        case SharedObjectEventType::Clear:
            // The data object is replaced, not emptied, so a reference script kept to the old one
            // no longer reaches the shared data. The records go with it; otherwise detectChanges()
            // would take every old property for a local removal.
            setPrivateField(m_object, "_data", toplevel->builtinClass(BuiltinClassId::Object)->constructObject()->toAtom());
            m_sync.clear();
            addEntry(nullptr, "clear", nullptr);
            report = true;
            m_core.setDirty();
            answered = true;
            break;
        case SharedObjectEventType::Remove: {
            if (!netconn::readShortString(event.payload, offset, name))
                return false;
            ScriptObject* values = data();
            String* key = remoteTextOf(core, name);
            auto found = m_sync.find(name);
            uint8_t state = found == m_sync.end() ? 0 : found->second.state;
            if (values && values->hasAtomProperty(key->toAtom()) && values->deleteAtomProperty(key->toAtom())) {
                addEntry(&name, "delete", nullptr);
                if (state & 2)
                    answered = true;
            }
            // Erased even when the property was already gone, so the server's removal is not
            // detected and sent back as a local one.
            if (found != m_sync.end())
                m_sync.erase(found);
            m_core.setDirty();
            break;
        }
        case SharedObjectEventType::UseSuccess:
            m_awaitingUseSuccess = false;
            report = true;
            answered = true;
            break;
        default:
            break;
        }
        // A handler or status listener run by this event may have led to detach(); the remaining
        // events then no longer apply.
        if (!m_connection)
            return false;
    }
    return true;
}

void RemoteSharedObject::receive(const netconn::SharedObjectMessage& message, bool cutShort)
{
    m_core.setVersion(message.version);
    m_core.setReserved(message.reserved);
    player::PlayerAvmCore& core = playerCore();
    core.runNative([&] {
        // A local change not yet seen still counts as pending against what the server sends.
        detectChanges();
        Toplevel* toplevel = m_toplevel;
        ScriptObject* changeList = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array))->newArray(0);
        bool report = false;
        bool answered = false;
        bool whole = applyEvents(message, changeList, report, answered);
        // After an incomplete message script gets no sync event, even for the events that were
        // applied.
        if (!whole || cutShort)
            return;
        if (static_cast<ArrayObject*>(changeList)->get_length() > 0 || report) {
            api::display::EventSystem& events = core.events();
            if (ClassClosure* cls = events.apiClassFor(api::display::ApiClass::SyncEvent, m_object)) {
                // Slot 0 is the receiver's place and is not counted, hence 4 arguments for five
                // atoms.
                Atom argv[] = { nullObjectAtom, core.internStringLatin1("sync")->toAtom(), falseAtom, falseAtom,
                    changeList->toAtom() };
                m_inCallback = true;
                events.dispatchEvent(m_object, objectOf(cls->construct(4, argv)));
                m_inCallback = false;
            }
            if (m_core.isPersistent())
                m_core.setDirty();
        }
        // Done after the listeners have run: edits they make while a batch is unanswered are held
        // back and go out with a later service().
        if (answered)
            m_awaitingAck = false;
    });
}

} // namespace pondrak::playerlib
