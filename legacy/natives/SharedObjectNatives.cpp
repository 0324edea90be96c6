// Class 2106: the legacy SharedObject. getLocal finds the running content's live object of a
// name, or the class makes a new object and binds it to the player's store (create local), which
// loads its file into the object's "data"; flush writes the data when it changed, getSize tells
// the file's length, clear empties the data and removes the file, close flushes. The store, its
// paths and the live list are the player's (runtime/LegacySharedObject.h); the data's records are
// AMF0 members written and read here. getRemote finds or makes an object a server shares
// (runtime/RemoteSharedObject.h), which connect binds to a legacy NetConnection; objects kept on
// the device as well as on the server report themselves as not built.

#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/LegacySharedObject.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/RemoteSharedObject.h"

#include <algorithm>
#include <string>

namespace legacy {

namespace {

enum SharedObjectMethod : int64_t {
    kSharedObjectConnect = 0,
    kSharedObjectSend = 1,
    kSharedObjectFlush = 2,
    kSharedObjectClose = 3,
    kSharedObjectGetSize = 4,
    kSharedObjectSetFps = 5,
    kSharedObjectClear = 6,
    kSharedObjectGetLocal = 202,
    kSharedObjectGetRemote = 203,
    kSharedObjectCreateLocal = 204,
    kSharedObjectCreateRemote = 205,
    kSharedObjectDeleteAll = 206,
    kSharedObjectGetDiskUsage = 207,
};

// The AMF0 marker that ends an object's members; a reader stops at it in value position.
constexpr uint8_t kAmf0ObjectEnd = 9;

void prepareSharedObjectArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kSharedObjectConnect:
    case kSharedObjectCreateLocal:
    case kSharedObjectCreateRemote:
        if (call.argc >= 2)
            player->toStringIfObject(call.args[1]);
        return;
    case kSharedObjectSetFps:
        if (call.argc >= 1)
            player->toNumberIfObject(call.args[0]);
        return;
    case kSharedObjectGetLocal:
    case kSharedObjectGetRemote:
        if (call.argc >= 1)
            player->toStringIfObject(call.args[0]);
        return;
    default:
        return;
    }
}

SharedObjectNativeData* localSharedObjectOf(ScriptObject* object)
{
    if (!object || object->kind != kKindSharedObject)
        return nullptr;
    return static_cast<SharedObjectNativeData*>(object->nativeData());
}

void finalizeSharedObject(ScriptObject*, void* nativeData)
{
    // The player flushed every store before the engine began to empty its objects: the data may
    // already be gone here, so the store only leaves the live list.
    delete static_cast<SharedObjectNativeData*>(nativeData);
}

// A path or secure argument counts only when it is of its own type.
std::optional<std::string> localPathArgument(CorePlayer* player, const NativeCallInfo& call, int32_t index)
{
    if (call.argc <= index || call.args[index].getType() != kTypeString)
        return std::nullopt;
    return textOfValue(player, call.args[index]);
}

bool secureArgument(CorePlayer* player, const NativeCallInfo& call, int32_t index)
{
    return call.argc > index && call.args[index].getType() == kTypeBoolean && player->toBoolean(call.args[index]);
}

// "SharedObject.Failed" reaches the onStatus of the global System object (or of the global
// object when there is none).
void reportSharedObjectFailed(CorePlayer* player)
{
    ScriptObject* global = player->globalObject();
    if (!global)
        return;
    ScriptObject* listener = global;
    ScriptAtom system;
    if (player->getMemberByName(global, "System", &system) && system.getObject())
        listener = system.getObject();
    ScriptObject* info = player->newScriptObject(0);
    player->applyGlobalClassByName(info, "Object", true);
    const std::pair<const char*, const char*> members[] = { { "code", "SharedObject.Failed" }, { "level", "error" },
        { "description", "Could not create shared object." } };
    for (const auto& [name, text] : members) {
        ScriptAtom value;
        value.initString(player, text, player->calcContentVersion());
        info->setVariableByName(name, value, 0);
    }
    ScriptAtom argument;
    argument.initObject(info);
    player->operandStack().push(argument);
    player->callMethodForResult(listener, player->intern("onStatus"), 1);
}

void getLocal(NativeCallInfo& call, SharedObjectHost& host)
{
    CorePlayer* player = call.player;
    call.result.setNull();
    if (call.argc < 1)
        return;
    std::string name = textOfValue(player, call.args[0]);
    SharedObjectData* live = host.findLocal(name, localPathArgument(player, call, 1), secureArgument(player, call, 2));
    if (live)
        call.result.initObject(&static_cast<SharedObjectNativeData*>(live)->peer());
}

// The object a create call binds (its first argument), answering false until it is bound; null
// when the call cannot bind it.
ScriptObject* peerToBind(NativeCallInfo& call)
{
    call.result.initBoolean(false);
    if (call.argc < 3)
        return nullptr;
    ScriptObject* peer = call.args[0].getObject();
    return peer && peer->kind == kKindObject && peer->canAttachNativeData() ? peer : nullptr;
}

void createLocal(NativeCallInfo& call, SharedObjectHost& host)
{
    CorePlayer* player = call.player;
    ScriptObject* peer = peerToBind(call);
    if (!peer)
        return;
    auto* native = new SharedObjectNativeData(*player, *peer);
    std::string name = textOfValue(player, call.args[1]);
    std::unique_ptr<SharedObjectStore> store
        = host.openLocal(*native, name, localPathArgument(player, call, 2), secureArgument(player, call, 3));
    if (!store) {
        delete native;
        reportSharedObjectFailed(player);
        return;
    }
    native->setStore(std::move(store));
    peer->kind = kKindSharedObject;
    peer->setNativeData(native);
    peer->setNativeDataFinalizer(finalizeSharedObject);
    native->resetData();
    native->store()->load();
    player->reportObjectToDebugger(peer);
    call.result.initBoolean(true);
}

void finalizeRemoteSharedObject(ScriptObject*, void* nativeData)
{
    // The engine is ending: the record leaves the player's list.
    auto* remote = static_cast<RemoteSharedObject*>(nativeData);
    if (RemoteSharedObjectList* objects = remote ? remote->player().existingRemoteSharedObjects() : nullptr)
        objects->remove(remote);
}

// getRemote's persistence argument: a boolean keeps the object on the server; a string keeps it
// on the device too, which is not built.
struct RemotePersistence {
    bool onServer { false };
    bool onDevice { false };
};

RemotePersistence remotePersistenceArgument(CorePlayer* player, const NativeCallInfo& call, int32_t index)
{
    RemotePersistence persistence;
    if (call.argc <= index)
        return persistence;
    if (call.args[index].getType() == kTypeString) {
        persistence.onServer = persistence.onDevice = true;
    } else if (call.args[index].getType() == kTypeBoolean) {
        persistence.onServer = player->toBoolean(call.args[index]);
    }
    return persistence;
}

uint32_t remoteFlags(const RemotePersistence& persistence, bool secure)
{
    return (persistence.onServer ? RemoteSharedObject::kServerPersistent : 0) | (secure ? RemoteSharedObject::kSecure : 0);
}

// The URI argument reduced to the server's: empty when it is no string.
std::string remoteURIArgument(CorePlayer* player, const NativeCallInfo& call, int32_t index)
{
    if (call.argc <= index || call.args[index].getType() != kTypeString)
        return std::string();
    return remoteSharedObjectURI(textOfValue(player, call.args[index]));
}

void getRemote(NativeCallInfo& call, SharedObjectHost& host)
{
    CorePlayer* player = call.player;
    call.result.setNull();
    if (call.argc < 2 || !host.mayShareRemotely())
        return;
    std::string uri = remoteURIArgument(player, call, 1);
    if (uri.empty())
        return;
    RemotePersistence persistence = remotePersistenceArgument(player, call, 2);
    bool secure = persistence.onDevice && secureArgument(player, call, 3);
    if (secure && !host.isSecureContent())
        return;
    RemoteSharedObject* live = player->remoteSharedObjects().find(textOfValue(player, call.args[0]), uri, remoteFlags(persistence, secure));
    if (live)
        call.result.initObject(&live->peer());
}

void createRemote(NativeCallInfo& call, SharedObjectHost& host)
{
    CorePlayer* player = call.player;
    ScriptObject* peer = peerToBind(call);
    if (!peer)
        return;
    RemotePersistence persistence = remotePersistenceArgument(player, call, 3);
    bool secure = secureArgument(player, call, 4);
    std::string uri = remoteURIArgument(player, call, 2);
    if (!host.mayShareRemotely() || uri.empty() || (secure && !host.isSecureContent())) {
        reportSharedObjectFailed(player);
        return;
    }
    if (persistence.onDevice) {
        player->raiseNotImplemented("SharedObject.getRemote (kept on the device)");
        return;
    }
    RemoteSharedObject* made = player->remoteSharedObjects().add(std::make_unique<RemoteSharedObject>(
        *player, *peer, textOfValue(player, call.args[1]), uri, remoteFlags(persistence, secure)));
    peer->kind = kKindSharedObject;
    peer->setNativeData(made);
    peer->setNativeDataFinalizer(finalizeRemoteSharedObject);
    made->resetData();
    player->reportObjectToDebugger(peer);
    call.result.initBoolean(true);
}

// The methods of an object a server shares.
void remoteNatives(NativeCallInfo& call, RemoteSharedObject& remote)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kSharedObjectConnect: {
        call.result.initBoolean(false);
        ScriptObject* connectionObject = call.argc >= 1 ? call.args[0].getObject() : nullptr;
        NetConnection* connection = connectionObject ? player->netConnections().find(*connectionObject) : nullptr;
        if (!connection) {
            remote.close();
            return;
        }
        call.result.initBoolean(remote.connect(*connection, call.argc >= 2 ? &call.args[1] : nullptr));
        return;
    }
    case kSharedObjectSend:
        remote.send(call.args, call.argc);
        return;
    case kSharedObjectSetFps:
        remote.setFps(call.argc >= 1 ? player->toNumber(call.args[0]) : 0);
        return;
    case kSharedObjectClose:
        remote.close();
        return;
    case kSharedObjectGetSize:
        call.result.initInt(int64_t(remote.size()), player);
        return;
    case kSharedObjectClear:
        remote.close();
        remote.resetData();
        return;
    default:
        // flush: nothing is kept on the device.
        return;
    }
}

void flush(NativeCallInfo& call, SharedObjectStore& store)
{
    // The minimum disk space never forces a write or a refusal: local storage is unlimited here.
    if (!store.isPersistent())
        return;
    call.result.initBoolean(store.flush());
}

} // namespace

ScriptObject* sharedObjectDataOf(ScriptObject& peer)
{
    ScriptVariable* data = peer.findVariableByName("data");
    ScriptObject* object = data ? data->value.getObject() : nullptr;
    return object && object->kind == kKindSharedObjectData ? object : nullptr;
}

void resetSharedObjectData(CorePlayer& player, ScriptObject& peer)
{
    ScriptObject* data = player.newScriptObject(0);
    player.applyGlobalClassByName(data, "Object", false);
    data->kind = kKindSharedObjectData;
    ScriptAtom value;
    value.initObject(data);
    peer.setVariableByName("data", value, 0);
}

ScriptObject* SharedObjectNativeData::dataObject() const
{
    return sharedObjectDataOf(m_peer);
}

void SharedObjectNativeData::resetData()
{
    resetSharedObjectData(m_player, m_peer);
}

bool SharedObjectNativeData::encodeRecords(std::vector<uint8_t>& records)
{
    records.clear();
    ScriptObject* data = dataObject();
    if (!data)
        return true;
    Amf0Writer writer(&m_player, false);
    ScriptVariableIterator members(data, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* member = members.next()) {
        bool undefined = member->value.getType() == kTypeUndefined;
        if ((member->getFlags() & kVarDontEnum) && !undefined)
            continue;
        ScriptObject* object = member->value.getType() == kTypeObject ? member->value.getObject() : nullptr;
        if (object && object->isFunction())
            continue;
        std::string name = writer.nameText(member->getName());
        // The prototype link is the data object's class, not its data.
        if (name == "__proto__")
            continue;
        writer.writeMemberName(name);
        ScriptAtom value;
        value.initCopy(member->value);
        writer.writeAtom(value, false);
        // A local object's members are always in step with the file.
        writer.writeByte(0);
    }
    writer.clearReferences();
    if (writer.overrun())
        return false;
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    records.assign(bytes.data(), bytes.data() + bytes.position());
    return true;
}

void SharedObjectNativeData::decodeRecords(const uint8_t* bytes, size_t length)
{
    ScriptObject* data = dataObject();
    if (!data || !bytes || length == 0)
        return;
    Amf0Writer reader(bytes, int32_t(std::min<size_t>(length, 0x7FFFFFFF)), &m_player, false);
    while (!reader.atEnd()) {
        std::string name = reader.readMemberName();
        ScriptAtom value;
        uint8_t marker = reader.readAtom(&value, false);
        if (reader.overrun() || marker == kAmf0ObjectEnd)
            break;
        reader.readByte();
        if (reader.overrun())
            break;
        data->setVariableByName(name.c_str(), value, 0);
    }
    reader.clearReferences();
}

void sharedObjectNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    prepareSharedObjectArguments(call);
    SharedObjectHost* host = player->sharedObjectHost();
    if (!host) {
        player->raiseNotImplemented("SharedObject");
        return;
    }
    switch (call.methodId) {
    case kSharedObjectGetLocal:
        getLocal(call, *host);
        return;
    case kSharedObjectCreateLocal:
        createLocal(call, *host);
        return;
    case kSharedObjectGetRemote:
        getRemote(call, *host);
        return;
    case kSharedObjectCreateRemote:
        createRemote(call, *host);
        return;
    case kSharedObjectDeleteAll:
    case kSharedObjectGetDiskUsage:
        // Only a system context may clear or measure a site's store; content never runs as one.
        return;
    default:
        break;
    }
    ScriptObject* self = call.thisValue.getObject();
    if (RemoteSharedObject* remote = self && self->kind == kKindSharedObject ? player->remoteSharedObjects().ofPeer(*self) : nullptr) {
        remoteNatives(call, *remote);
        return;
    }
    SharedObjectNativeData* native = localSharedObjectOf(self);
    SharedObjectStore* store = native ? native->store() : nullptr;
    if (!store)
        return;
    switch (call.methodId) {
    case kSharedObjectFlush:
        flush(call, *store);
        return;
    case kSharedObjectClose:
        if (store->isPersistent())
            store->flush();
        return;
    case kSharedObjectGetSize:
        call.result.initInt(int64_t(store->size()), player);
        return;
    case kSharedObjectClear:
        store->clear();
        return;
    default:
        return;
    }
}

} // namespace legacy
