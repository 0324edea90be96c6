/*
 * Joins a peer-to-peer group through a connection's adapter and forwards script calls to it,
 * writing script values as AMF0 bytes on the way out and reading them back on the way in. ctor has
 * to succeed first: it keeps the connection, registers the object there and obtains the handle
 * that later calls pass to the adapter. Most of those calls go through checkedAdapter, which
 * raises an error or yields the adapter, or null without a peer link. Incoming records reach
 * groupEvent, which turns them into netStatus events. close and connectionEnded clear handle and
 * connection together.
 */
#include "player/library/net/NetGroupObject.h"

#include "api/display/EventSystem.h"
#include "net/peer/adapter/AdapterTransport.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"
#include "net/peer/crypto/Sha256.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/PeerConnection.h"
#include "player/library/net/RtmpConnection.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <array>

namespace player {

using pondrak::Atom;

namespace {

// Writes two lowercase digits per byte, high half first: the byte 0xA3 becomes "a3", so a 32-byte
// digest gives 64 characters.
std::string digestText(const uint8_t* bytes, size_t length)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Lets callers pass a null script string on to the adapter, which then receives an empty one.
[[gnu::noinline]] std::string utf8OrEmpty(pondrak::String* text)
{
    return text ? PlayerAvmCore::utf8(text) : std::string();
}

} // namespace

pondrak::ClassClosure* NetGroupClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<NetGroupClass, NetGroupObject>(cvtable);
}

NetGroupObject::NetGroupObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype)
    : PlainObject(traits, prototype)
{
}

NetGroupObject::~NetGroupObject() = default;

// The cast is unchecked: the object must live in a core that is a PlayerAvmCore.
PlayerAvmCore& NetGroupObject::playerCore() const
{
    return *static_cast<PlayerAvmCore*>(core());
}

pondrak::String* NetGroupObject::textOf(const std::string& text)
{
    return playerCore().newStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
}

// All checks come before the first member is set. A construction that throws leaves m_connection
// null, and later calls on the object then fail in checkedAdapter instead of reaching an adapter.
void NetGroupObject::ctor(NetConnectionObject* connection, pondrak::String* groupspec)
{
    PlayerAvmCore& core = playerCore();
    if (!connection)
        runningToplevel(core)->throwNullArgumentError("connection");
    connection->checkConnected();
    if (!connection->peerLink()) {
        // A null specifier is named "null" in the error text, while the join below would send it
        // as an empty string.
        pondrak::String* named = groupspec ? groupspec : core.internStringLatin1("null");
        core.throwFormattedError(pondrak::BuiltinClassId::ArgumentError, kConnectionFailedError, { named });
    }
    m_connection = connection;
    // The connection knows the group before the join starts, so the outcome can be matched to this
    // object. connectGroup also fills m_serial, the number that the group's records carry.
    connection->addGroup(this);
    // The outcome of the join comes to the connection as a status with this group; a malformed
    // specifier is a failed join.
    m_handle = connection->peerLink()->adapter().connectGroup(utf8OrEmpty(groupspec), this, nullptr, &m_serial);
}

// Throws when there is no connection, which is the state before ctor succeeds and after close or
// connectionEnded, and lets checkConnected raise its own error. Null comes back only for a
// connection without a peer link, so each caller needs an answer for that case. The handle is not
// examined here; it goes to the adapter as it is.
peer::RtmfpConnectionAdapter* NetGroupObject::checkedAdapter()
{
    PlayerAvmCore& core = playerCore();
    if (!m_connection)
        core.throwFormattedError(pondrak::BuiltinClassId::Error, kNetStreamInvalidError, {});
    m_connection->checkConnected();
    PeerConnectionLink* link = m_connection->peerLink();
    return link ? &link->adapter() : nullptr;
}

// Does nothing without a connection, so a second call, or one after connectionEnded, sends no
// further event. Unlike the other calls it skips checkConnected, so it can also clean up on a
// connection that is no longer connected.
void NetGroupObject::close()
{
    if (!m_connection)
        return;
    // Kept in a local because the member is cleared before the connection is used one last time,
    // as the target of the event.
    NetConnectionObject* connection = m_connection.get();
    if (PeerConnectionLink* link = connection->peerLink())
        link->adapter().closeGroup(m_handle);
    m_handle = nullptr;
    // What the group had not yet delivered is dropped with it.
    connection->removeGroup(this);
    // Cleared before the dispatch, so a listener that calls close again returns at once. The event
    // goes to the connection and names this group in its "group" property.
    m_connection = nullptr;
    dispatchNetStatus(
        playerCore(), connection, { "NetGroup.Connect.Closed", "status", std::string(), std::string(), "group", this });
}

// Forgets the connection without closing the handle, leaving the connection's list or sending an
// event; those belong to close. Afterwards close is a no-op and get_info answers null.
void NetGroupObject::connectionEnded()
{
    m_handle = nullptr;
    m_connection = nullptr;
}

// The result refers to the one buffer this object reuses, so it holds only until the next
// serialize call. Callers obtain the adapter first, so connection errors are raised before any
// value is written.
const std::vector<uint8_t>& NetGroupObject::serialize(Atom value)
{
    if (!m_bytes)
        m_bytes = std::make_unique<CommandBytes>();
    // Emptied before writing, not after, so bytes left by a write that threw cannot end up in
    // front of the next message.
    m_bytes->bytes.clear();
    pondrak::serialization::Amf0Writer writer(*m_bytes, playerCore().toplevel());
    writer.writeAtom(value);
    return m_bytes->bytes;
}

// Null means that there was no peer link, that the adapter refused the message, or that the digest
// failed. The value is serialized before the adapter is tested, so one that cannot be written
// raises its error even without a link.
pondrak::String* NetGroupObject::post(Atom message)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    const std::vector<uint8_t>& bytes = serialize(message);
    if (!adapter || !adapter->postToGroup(m_handle, bytes))
        return nullptr;
    // The message's identifier is the digest of exactly the bytes posted.
    uint8_t digest[32];
    // groupEvent hashes the received bytes the same way, so sender and receivers get the same
    // identifier for the same bytes. The message has already been posted at this point.
    if (!peer::sha256OneShot(bytes.data(), bytes.size(), digest))
        return nullptr;
    return textOf(digestText(digest, sizeof digest));
}

pondrak::String* NetGroupObject::sendToNearest(Atom message, pondrak::String* groupAddress)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    const std::vector<uint8_t>& bytes = serialize(message);
    if (!adapter)
        return textOf(std::string());
    // A null address is sent as an empty string and the adapter decides the outcome; its answer
    // goes back to script unchanged.
    return textOf(adapter->sendToNearest(m_handle, bytes, utf8OrEmpty(groupAddress)));
}

pondrak::String* NetGroupObject::sendToNeighbor(Atom message, pondrak::String* sendMode)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    const std::vector<uint8_t>& bytes = serialize(message);
    if (!adapter)
        return textOf(std::string());
    // A null mode is answered with "error" here and never reaches the adapter, although the
    // message has been serialized by then.
    return textOf(sendMode ? adapter->sendToNeighbor(m_handle, bytes, utf8OrEmpty(sendMode)) : std::string("error"));
}

pondrak::String* NetGroupObject::sendToAllNeighbors(Atom message)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    const std::vector<uint8_t>& bytes = serialize(message);
    if (!adapter)
        return textOf(std::string());
    // Equals sendToNeighbor with the mode fixed to "allNeighbors", which saves the null test on
    // the mode.
    return textOf(adapter->sendToNeighbor(m_handle, bytes, "allNeighbors"));
}

pondrak::String* NetGroupObject::get_replicationStrategy()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return textOf(adapter ? adapter->groupReplicationStrategy(m_handle) : std::string());
}

void NetGroupObject::set_replicationStrategy(pondrak::String* value)
{
    // The checks run before the value is looked at, so setting null on a closed group still
    // throws, while on a working one it changes nothing.
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter(); adapter && value)
        adapter->setGroupReplicationStrategy(m_handle, utf8OrEmpty(value));
}

// Adding and removing share one adapter call that differs in its last argument. The bounds are
// passed on as given, with no test of their order or sign here.
void NetGroupObject::addHaveObjects(double startIndex, double endIndex)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter())
        adapter->updateHaveObjects(m_handle, startIndex, endIndex, true);
}

void NetGroupObject::removeHaveObjects(double startIndex, double endIndex)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter())
        adapter->updateHaveObjects(m_handle, startIndex, endIndex, false);
}

void NetGroupObject::addWantObjects(double startIndex, double endIndex)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter())
        adapter->updateWantObjects(m_handle, startIndex, endIndex, true);
}

void NetGroupObject::removeWantObjects(double startIndex, double endIndex)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter())
        adapter->updateWantObjects(m_handle, startIndex, endIndex, false);
}

void NetGroupObject::writeRequestedObject(int32_t requestID, Atom object)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    const std::vector<uint8_t>& bytes = serialize(object);
    if (adapter)
        adapter->writeRequestedObject(m_handle, requestID, bytes);
}

void NetGroupObject::denyRequestedObject(int32_t requestID)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter())
        adapter->denyRequestedObject(m_handle, requestID);
}

double NetGroupObject::get_estimatedMemberCount()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    // Without a peer link the count is 0, which callers cannot tell from an adapter that reports
    // 0.
    return adapter ? adapter->groupEstimatedMemberCount(m_handle) : 0;
}

double NetGroupObject::get_neighborCount()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return adapter ? adapter->groupNeighborCount(m_handle) : 0;
}

// Tests the members directly instead of using checkedAdapter, so a closed group yields null where
// the other getters throw.
pondrak::Atom NetGroupObject::get_info()
{
    if (!m_handle || !m_connection)
        return pondrak::nullObjectAtom;
    PlayerAvmCore& core = playerCore();
    // Starts as eight zeros, which remain when the connection has no peer link; script then still
    // receives an info object.
    std::array<double, 8> rates {};
    if (PeerConnectionLink* link = m_connection->peerLink())
        rates = link->adapter().groupRates(m_handle);
    constexpr int32_t kRates = 8;
    // The first slot is the receiver's and is not counted in the argument count. The rates follow
    // by position, so their order has to match NetGroupInfo's constructor: rates[4] lands in
    // argv[5], the fifth argument, routingSendBytesPerSecond.
    pondrak::Atom argv[1 + kRates];
    argv[0] = pondrak::nullObjectAtom;
    for (int32_t i = 0; i < kRates; ++i)
        argv[1 + i] = core.doubleToAtom(rates[i]);
    return core.events().apiClass(api::display::ApiClass::NetGroupInfo)->construct(kRates, argv);
}

pondrak::String* NetGroupObject::get_receiveMode()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return textOf(adapter ? adapter->groupReceiveMode(m_handle) : std::string());
}

void NetGroupObject::set_receiveMode(pondrak::String* mode)
{
    if (peer::RtmfpConnectionAdapter* adapter = checkedAdapter(); adapter && mode)
        adapter->setGroupReceiveMode(m_handle, utf8OrEmpty(mode));
}

bool NetGroupObject::addNeighbor(pondrak::String* peerID)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    // False covers a missing link, a null peerID and a refusal by the adapter alike; the first two
    // never reach the adapter.
    return adapter && peerID && adapter->addNeighbor(m_handle, utf8OrEmpty(peerID));
}

bool NetGroupObject::addMemberHint(pondrak::String* peerID)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return adapter && peerID && adapter->addMemberHint(m_handle, utf8OrEmpty(peerID));
}

pondrak::String* NetGroupObject::convertPeerIDToGroupAddress(pondrak::String* peerID)
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return textOf(
        adapter && peerID ? adapter->convertPeerIdToGroupAddress(m_handle, utf8OrEmpty(peerID)) : std::string());
}

pondrak::String* NetGroupObject::get_localCoverageFrom()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    // The flag picks the end of the range: true for the "from" address here, false for the "to"
    // address in get_localCoverageTo.
    return textOf(adapter ? adapter->localCoverage(m_handle, true) : std::string());
}

pondrak::String* NetGroupObject::get_localCoverageTo()
{
    peer::RtmfpConnectionAdapter* adapter = checkedAdapter();
    return textOf(adapter ? adapter->localCoverage(m_handle, false) : std::string());
}

// Builds one info object per record, with code and level in every case and further properties by
// kind, and dispatches it on the group itself.
void NetGroupObject::groupEvent(const peer::AdapterEventRecord& record)
{
    PlayerAvmCore& core = playerCore();
    pondrak::Toplevel* toplevel = core.toplevel();
    // The payload is read inside the entry: a peer's malformed bytes end in the reader's error
    // and the event is dropped.
    core.runNative([&] {
        Atom none[] = { pondrak::nullObjectAtom };
        Atom info = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, none);
        auto set = [&](const char* name, Atom value) {
            toplevel->setPublicProperty(info, core.internStringLatin1(name), value);
        };
        set("code", textOf(record.code)->toAtom());
        set("level", core.internStringLatin1("status")->toAtom());
        // Stays undefined when the record has no data or the reader yields no value. Only the
        // first value read is used, matching serialize, which writes a single one.
        Atom payload = pondrak::undefinedAtom;
        if (!record.data.empty()) {
            Atom values[kMaxCommandValues + 1];
            if (readCommandValues(toplevel, record.data.data(), uint32_t(record.data.size()), values) > 0)
                payload = values[0];
        }
        // A kind without a case of its own is still dispatched, with just code and level.
        switch (record.kind) {
        case peer::FetchNoticeKind:
            set("index", core.doubleToAtom(double(record.index)));
            break;
        // Script answers such a request by passing the same requestID to writeRequestedObject or
        // denyRequestedObject, which take it as a 32-bit integer, the form given here.
        case peer::ReplicationRequestKind:
            set("index", core.doubleToAtom(double(record.index)));
            set("requestID", pondrak::AvmCore::intToAtom(int32_t(record.requestId)));
            break;
        case peer::FetchResultKind:
            set("index", core.doubleToAtom(double(record.index)));
            set("object", payload);
            break;
        case peer::PostingKind: {
            set("message", payload);
            // The digest covers the raw record bytes, not the decoded value. If hashing fails,
            // messageID is left out and the event is still sent.
            uint8_t digest[32];
            if (peer::sha256OneShot(record.data.data(), record.data.size(), digest))
                set("messageID", textOf(digestText(digest, sizeof digest))->toAtom());
            break;
        }
        // The meaning of firstText depends on the kind: the sender's address here, the peer ID for
        // a neighbor, the stream's name for a multicast notice.
        case peer::SendToKind:
            set("message", payload);
            set("from", textOf(record.firstText)->toAtom());
            set("fromLocal", record.flag ? pondrak::trueAtom : pondrak::falseAtom);
            break;
        case peer::NeighborKind:
            set("neighbor", textOf(record.secondText)->toAtom());
            set("peerID", textOf(record.firstText)->toAtom());
            break;
        case peer::MulticastStreamNoticeKind:
            set("name", textOf(record.firstText)->toAtom());
            break;
        default:
            break;
        }
        dispatchNetStatusObject(core, this, info);
    });
}

} // namespace player
