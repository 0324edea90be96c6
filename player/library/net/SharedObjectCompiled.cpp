// The compiled methods of glimt.net.SharedObject: getLocal finds the live object of a store or
// makes one over a native record of the player's list (storage/shared_objects), whose file it
// loads; flush, size and clear go to that record, which frames the file; the records of the
// data are coded here, in AMF3 or AMF0 as the object's encoding says. Each live object is held
// by its record (counted) until the player's script core goes, so one store is one object.
//
// A script error jumps over destructors: natives raise one only with nothing of their own
// (texts, paths) left to destroy, building those inside helpers that return first.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "foundation/numeric/RandomBytes.h"
#include "gc/GCRootedMember.h"
#include "net/connections/rtmp/MediaTag.h"
#include "net/connections/rtmp/SharedObjectMessage.h"
#include "net/url/UrlResolution.h"
#include "net/url/security/PermissionSettings.h"
#include "platform/FileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/natives/PackageNatives.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/RemoteSharedObject.h"
#include "player/library/net/SharedObjectChannel.h"
#include "player/library/net/SharedObjectNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "player/security/SandboxCheckerInterface.h"
#include "storage/shared_objects/SharedObjectList.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/Amf0Writer.h"
#include "vm/library/Serialization/Amf3Reader.h"
#include "vm/library/Serialization/Amf3Writer.h"
#include "vm/library/Serialization/WorkerValues.h"

#include <csetjmp>
#include <memory>
#include <unordered_map>

namespace pondrak::playerlib {

namespace {

using serialization::Amf0Reader;
using serialization::Amf0Writer;
using serialization::Amf3Reader;
using serialization::Amf3Writer;

constexpr uint32_t kDefaultEncoding = 3;
// The content version from which the backup flag of the store folders is read and written.
constexpr int32_t kBackupFlagVersion = 29;

std::string textOf(String* text)
{
    StackUTF8String bytes(text);
    return std::string(bytes.c_str(), size_t(bytes.length()));
}

class ScriptSharedObjectCore;

// The shared objects of one script core.
struct SharedObjectTable {
    explicit SharedObjectTable(storage::SharedObjectStoreRoots roots)
        : list(std::move(roots))
    {
    }
    storage::SharedObjectList list;
    std::unordered_map<int32_t, ScriptSharedObjectCore*> byNumber;
    int32_t nextNumber { 1 };
    // The class's defaultObjectEncoding, which new objects take.
    uint32_t defaultEncoding { kDefaultEncoding };
    // The last value written to preventBackup.
    bool preventBackup { false };
};

std::unordered_map<player::PlayerAvmCore*, std::unique_ptr<SharedObjectTable>>& tables()
{
    static auto* made = new std::unordered_map<player::PlayerAvmCore*, std::unique_ptr<SharedObjectTable>>();
    return *made;
}

SharedObjectTable& tableOf(player::PlayerAvmCore* core)
{
    std::unique_ptr<SharedObjectTable>& table = tables()[core];
    if (!table) {
        auto random = [](uint8_t* bytes, size_t count) { foundation::generateRandomBytes(bytes, int(count)); };
        table = std::make_unique<SharedObjectTable>(
            storage::SharedObjectStoreRoots(PlatformSandbox::documentsDirectory(), random));
    }
    return *table;
}

// The native record of a SharedObject: its data's records in the object's encoding.
class ScriptSharedObjectCore final : public storage::SharedObjectCore {
public:
    ScriptSharedObjectCore(storage::SharedObjectList& list, const storage::SharedObjectPaths& paths,
        const std::string& name, bool secure, Toplevel* toplevel, ScriptObject* object)
        : storage::SharedObjectCore(list, paths, name, secure)
        , m_toplevel(toplevel)
        , m_object(grumel::collectorOf(object))
    {
        // The store's record holds its object for getLocal to find again: a root, which a
        // full collection sees, not only a count.
        m_object = object;
    }

    ScriptObject* object() const { return m_object; }
    // The remote half of an object a server shares; null for a local object.
    RemoteSharedObject* remote() const { return m_remote.get(); }
    void makeRemoteHalf() { m_remote = std::make_unique<RemoteSharedObject>(*this, m_toplevel, m_object); }

    Records encodeRecords(std::vector<uint8_t>& records, uint32_t& encoding) override
    {
        encoding = encodingOf(m_object);
        ScriptObject* data = objectOf(privateField(m_object, "_data"));
        if (!data)
            return Records::None;
        records.clear();
        serialization::VectorOutput output(records);
        uint32_t count = 0;
        if (!runCaught(m_toplevel->core(), [&] { count = writeRecords(data, encoding, output); }))
            return Records::Failed;
        return count > 0 ? Records::Written : Records::None;
    }

    void decodeRecords(const storage::SharedObjectImage& image) override
    {
        ScriptObject* data = newData();
        uint32_t encoding = image.encoding;
        bool read = runCaught(m_toplevel->core(), [&] { readRecords(data, encoding, image.records); });
        // A file whose records do not read loads nothing.
        if (!read)
            newData();
    }

    void resetData() override { newData(); }

    static uint32_t encodingOf(ScriptObject* object)
    {
        Atom value = privateField(object, "_objectEncoding");
        return atomKind(value) == kIntptrType ? uint32_t(atomGetIntptr(value)) : kDefaultEncoding;
    }

private:
    ScriptObject* newData()
    {
        ScriptObject* data = m_toplevel->builtinClass(BuiltinClassId::Object)->constructObject();
        setPrivateField(m_object, "_data", data->toAtom());
        return data;
    }

    // One record per enumerable property: name, value, a synchronisation byte of 0 (a local
    // object has nothing to send). Functions are never written.
    uint32_t writeRecords(ScriptObject* data, uint32_t encoding, serialization::DataOutput& output)
    {
        AvmCore* core = m_toplevel->core();
        uint32_t count = 0;
        Amf3Writer amf3(output, m_toplevel);
        Amf0Writer amf0(output, m_toplevel);
        for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
            Atom name = data->nextName(index);
            Atom value = data->nextValue(index);
            if (isNullOrUndefined(name) || serialization::isFunctionValue(value))
                continue;
            String* text = core->atomToString(name);
            if (encoding == storage::kEncodingAmf0) {
                amf0.writeName(text);
                amf0.writeAtom(value);
                amf0.writeByte(0);
            } else {
                amf3.writeString(text);
                amf3.writeAtom(value);
                amf3.writeValue(uint8_t(0));
            }
            ++count;
        }
        return count;
    }

    // Records to the end of the block; in AMF0 an object-end marker in value position ends
    // them too. The synchronisation byte means nothing to a local object.
    void readRecords(ScriptObject* data, uint32_t encoding, const std::vector<uint8_t>& records)
    {
        serialization::MemoryInput input(records.data(), records.size());
        Amf3Reader amf3(input, m_toplevel);
        Amf0Reader amf0(input, m_toplevel);
        AvmCore* core = m_toplevel->core();
        while (input.available() > 0) {
            String* name;
            Atom value = undefinedAtom;
            if (encoding == storage::kEncodingAmf0) {
                name = amf0.readName();
                if (!amf0.readAtomOrEnd(value))
                    return;
                amf0.readByte();
            } else {
                name = amf3.readString();
                value = amf3.readAtom();
                amf3.readValue<uint8_t>();
            }
            m_toplevel->setPublicProperty(data->toAtom(), core->internString(name), value);
        }
    }

    Toplevel* m_toplevel;
    grumel::GCRootedMember<ScriptObject> m_object;
    std::unique_ptr<RemoteSharedObject> m_remote;
};

// The record of an object, or null when it has none.
ScriptSharedObjectCore* coreOf(ScriptObject* object, MethodEnv* env)
{
    Atom number = privateField(object, "_core");
    if (atomKind(number) != kIntptrType)
        return nullptr;
    SharedObjectTable& table = tableOf(playerCore(env));
    auto found = table.byNumber.find(int32_t(atomGetIntptr(number)));
    return found == table.byNumber.end() ? nullptr : found->second;
}

ScriptSharedObjectCore& liveCoreOf(ScriptObject* object, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(object, env);
    if (!core)
        env->toplevel()->throwError(player::kSharedObjectInvalidError);
    return *core;
}

bool beginsWithHttps(const std::string& url)
{
    return neturl::startsWithAfterSpace(url, "https:");
}

// Whether the calling code may keep shared objects on the device (its site's, the
// administrator's and the user's rules for content of other sites).
bool callerMayStoreLocally(MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    return caller && core->corePlayer().isLocalStorageAllowed(*caller);
}

// What the path builder reads of the calling code's security context.
bool callerStoreContext(MethodEnv* env, storage::SharedObjectContext& context, std::string& vendorDomain)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        return false;
    sharedObjectStoreContext(*core, *caller, context, vendorDomain);
    return true;
}

} // namespace

void sharedObjectStoreContext(
    player::PlayerAvmCore& core, player::SecurityContext& caller, storage::SharedObjectContext& context, std::string& vendorDomain)
{
    player::SecurityContext* origin = &caller;
    while (origin->isDynamic() && origin->parent())
        origin = origin->parent();
    context.url = origin->url();
    context.actualURL = caller.getActualURL();
    context.sandbox = caller.sandboxType();
    context.isSystem = caller.isSystemContext();
    context.exactDomain = caller.usesExactDomain();
    if (neturl::PermissionSettings* settings = caller.getPermissionSettings()) {
        if (std::optional<std::string> root = settings->storageRoot(caller))
            context.applicationStorage = *root;
    }
    player::SandboxPermissionChecker* checker = core.sandboxPermissionChecker();
    if (context.applicationStorage.empty() && context.sandbox == player::SandboxType::Application && checker) {
        if (std::optional<std::string> root = checker->applicationStorageDirectory())
            context.applicationStorage = *root;
    }
    // Code of file-format version 16 and later keys its stores by the application's id.
    context.siteKey = "#appid/";
    if (caller.contentVersion() >= 16 && checker)
        context.siteKey += checker->applicationID();
    vendorDomain = core.corePlayer().vendorDomain();
}

void releaseSharedObjects(player::PlayerAvmCore* core, SharedObjectRelease release)
{
    auto found = tables().find(core);
    if (found == tables().end())
        return;
    SharedObjectTable& table = *found->second;
    if (release == SharedObjectRelease::FlushFirst)
        table.list.flushAll();
    table.byNumber.clear();
    table.list.destroyAll();
    tables().erase(found);
}

void makeSharedObjectClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_net_SharedObjectFlushStatus, object);
    maker.make(classIndex_glimt_net_SharedObject, maker.made(classIndex_glimt_events_EventDispatcher));
}

Atom glimt_net_SharedObject_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    SharedObjectTable& table = tableOf(playerCore(env));
    setPrivateField(receiver, "_objectEncoding", AvmCore::intToAtom(int32_t(table.defaultEncoding)));
    setPrivateField(
        receiver, "_data", env->toplevel()->builtinClass(BuiltinClassId::Object)->constructObject()->toAtom());
    return undefinedAtom;
}

namespace {

// The path of a server URI read against the caller's real origin.
std::string remotePathOf(const std::string& uri, const neturl::UrlResolution& base)
{
    return neturl::UrlResolution(storage::extractRemoteURI(uri), &base, true).path;
}

// Binds a remote object to the connection; false when the object is local, the value is no
// connection to a server, or the connection serves another path (reported to the object as
// "SharedObject.UriMismatch"). The texts built here are gone when it returns.
bool connectRemoteSharedObject(ScriptSharedObjectCore& core, Atom connection, String* params, MethodEnv* env)
{
    RemoteSharedObject* remote = core.remote();
    if (!remote)
        return false;
    remote->close();
    player::PlayerAvmCore* playerAvm = playerCore(env);
    ScriptObject* given = objectOf(connection);
    if (!given || !playerAvm->events().isInstanceOf(given, api::display::ApiClass::NetConnection))
        return false;
    auto* target = static_cast<player::NetConnectionObject*>(given);
    if (!target->sharedObjectChannel())
        return false;
    player::SecurityContext* caller = playerAvm->callerSecurityContext();
    neturl::UrlResolution base(caller ? caller->getActualURL() : std::string());
    std::string connectionPath = remotePathOf(target->sharedObjectChannel()->sharedObjectURI(), base);
    if (!core.remoteURI().empty() && !neturl::equalsNoCase(remotePathOf(core.remoteURI(), base), connectionPath)) {
        player::dispatchNetStatus(*playerAvm, core.object(), { "SharedObject.UriMismatch", "error", std::string(), std::string() });
        return false;
    }
    std::string parameters = params ? textOf(params) : std::string();
    remote->bind(target, params ? &parameters : nullptr);
    return true;
}

} // namespace

// A remote object binds to a connection to its server; a local one has none to connect to.
Atom glimt_net_SharedObject_connect(ScriptObject* receiver, Atom connection, String* params, MethodEnv* env)
{
    ScriptSharedObjectCore& core = liveCoreOf(receiver, env);
    if (!connectRemoteSharedObject(core, connection, params, env))
        env->toplevel()->throwError(player::kSharedObjectNotConnectedError);
    return undefinedAtom;
}

// Closing writes what changed; a remote object also sends its changes and leaves its server.
Atom glimt_net_SharedObject_close(ScriptObject* receiver, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(receiver, env);
    if (core && core->remote())
        core->remote()->close();
    else if (core)
        core->flush();
    return undefinedAtom;
}

// Local storage has no limit here: the minimum disk space never forces a write or a refusal.
String* glimt_net_SharedObject_flush(ScriptObject* receiver, int32_t, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(receiver, env);
    if (!core || !core->flush())
        env->toplevel()->throwError(player::kSharedObjectFlushFailedError);
    return env->toplevel()->core()->internStringLatin1("flushed");
}

uint32_t glimt_net_SharedObject_get_size(ScriptObject* receiver, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(receiver, env);
    return core ? uint32_t(core->size()) : 0;
}

// Sending rates and messages are for objects a server shares; a local one has none.
Atom glimt_net_SharedObject_set_fps(ScriptObject* receiver, double updatesPerSecond, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(receiver, env);
    if (core && core->remote())
        core->remote()->setFps(updatesPerSecond);
    return undefinedAtom;
}

Atom glimt_net_SharedObject_send(ScriptObject* receiver, Atom* args, uint32_t argc, MethodEnv* env)
{
    ScriptSharedObjectCore* core = coreOf(receiver, env);
    if (core && core->remote())
        core->remote()->send(args, argc);
    return undefinedAtom;
}

Atom glimt_net_SharedObject_clear(ScriptObject* receiver, MethodEnv* env)
{
    if (ScriptSharedObjectCore* core = coreOf(receiver, env))
        core->clear();
    return undefinedAtom;
}

uint32_t glimt_net_SharedObject_get_objectEncoding(ScriptObject* receiver, MethodEnv* env)
{
    liveCoreOf(receiver, env);
    return ScriptSharedObjectCore::encodingOf(receiver);
}

Atom glimt_net_SharedObject_set_objectEncoding(ScriptObject* receiver, uint32_t value, MethodEnv* env)
{
    if (value != storage::kEncodingAmf0 && value != storage::kEncodingAmf3)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "objectEncoding");
    liveCoreOf(receiver, env);
    setPrivateField(receiver, "_objectEncoding", AvmCore::intToAtom(int32_t(value)));
    return undefinedAtom;
}

Atom glimt_net_SharedObject_get_client(ScriptObject* receiver, MethodEnv*)
{
    Atom client = privateField(receiver, "_client");
    return objectOf(client) ? client : receiver->toAtom();
}

Atom glimt_net_SharedObject_set_client(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    ScriptObject* client = objectOf(value);
    if (!client)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    setPrivateField(receiver, "_client", client == receiver ? nullObjectAtom : value);
    return undefinedAtom;
}

namespace {

void markRemoteChanged(ScriptSharedObjectCore& core, String* propertyName)
{
    std::string name = textOf(propertyName);
    core.remote()->markChanged(name);
}

} // namespace

Atom glimt_net_SharedObject_setDirty(ScriptObject* receiver, String* propertyName, MethodEnv* env)
{
    if (!propertyName)
        env->toplevel()->throwNullArgumentError("propertyName");
    ScriptSharedObjectCore& core = liveCoreOf(receiver, env);
    core.setDirty();
    if (core.remote())
        markRemoteChanged(core, propertyName);
    return undefinedAtom;
}

Atom glimt_net_SharedObject_setProperty(ScriptObject* receiver, String* propertyName, Atom value, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Atom data = privateField(receiver, "_data");
    if (data == undefinedAtom)
        toplevel->throwTypeError(kConvertUndefinedError);
    if (!objectOf(data))
        toplevel->throwTypeError(kConvertNullError);
    String* name = core->internString(propertyName ? propertyName : core->internStringLatin1("null"));
    if (core->equals(toplevel->getPublicProperty(data, name), value) == trueAtom)
        return undefinedAtom;
    toplevel->setPublicProperty(data, name, value);
    return glimt_net_SharedObject_setDirty(receiver, name, env);
}

namespace {

// Content whose host allows it no networking has no shared objects either.
void refuseWithoutNetworking(MethodEnv* env, const char* apiName)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    if (caller && neturl::isNetworkingDisabled(*caller))
        player::throwSecurityError(*core, neturl::kVerdictNetworkingDisabled, apiName, caller->url().c_str(), "", "none");
}

} // namespace

namespace {

// A new SharedObject over a new record of the paths, numbered in the table.
ScriptSharedObjectCore* makeSharedObjectOver(ClassClosure* cls, SharedObjectTable& table, const storage::SharedObjectPaths& paths,
    const std::string& name, bool secure, MethodEnv* env)
{
    Atom argv[1] = { nullObjectAtom };
    ScriptObject* made = objectOf(cls->construct(0, argv));
    auto* core = static_cast<ScriptSharedObjectCore*>(
        table.list.add(std::make_unique<ScriptSharedObjectCore>(table.list, paths, name, secure, env->toplevel(), made)));
    int32_t number = table.nextNumber++;
    table.byNumber[number] = core;
    setPrivateField(made, "_core", AvmCore::intToAtom(number));
    return core;
}

// The caller's live store of the name, or a new object over it whose file is loaded; null when
// the store is refused: no calling code, content that may keep no shared objects on the device,
// a secure store for content that did not come over https, or a name or path the store's rules
// refuse. The texts built here are gone when it returns, so that getLocal raises its error with
// nothing of its own to destroy.
ScriptObject* openLocalSharedObjectStore(ClassClosure* cls, String* name, String* localPath, bool secure, MethodEnv* env)
{
    storage::SharedObjectContext context;
    storage::SharedObjectRequest request;
    if (!callerMayStoreLocally(env) || !callerStoreContext(env, context, request.vendorDomain))
        return nullptr;
    request.context = &context;
    request.name = textOf(name);
    if (localPath)
        request.localPath = textOf(localPath);
    request.secure = secure;
    // A secure store is for content that came over https.
    if (secure && !beginsWithHttps(context.url))
        return nullptr;

    SharedObjectTable& table = tableOf(playerCore(env));
    storage::SharedObjectPaths paths;
    if (buildSharedObjectPaths(request, &table.list.roots(), paths)) {
        if (auto* live = static_cast<ScriptSharedObjectCore*>(table.list.find(paths.key, secure)))
            return live->object();
    }
    request.resolve = request.wantRelativePath = request.wantOldestPath = true;
    if (!buildSharedObjectPaths(request, &table.list.roots(), paths))
        return nullptr;
    ScriptSharedObjectCore* core = makeSharedObjectOver(cls, table, paths, request.name, secure, env);
    core->load();
    return core->object();
}

} // namespace

ScriptObject* glimt_net_SharedObject_static_getLocal(
    ClassClosure* cls, String* name, String* localPath, bool secure, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!name)
        toplevel->throwNullArgumentError("name");
    refuseWithoutNetworking(env, "SharedObject.getLocal");
    ScriptObject* store = openLocalSharedObjectStore(cls, name, localPath, secure, env);
    if (!store)
        toplevel->throwError(player::kSharedObjectNotCreatedError);
    return store;
}

namespace {

// The caller's live remote object of the name, URI and options, or a new one (whose file is
// loaded when it persists on the device); null when it is refused: no calling code, no URI, a
// secure object for content that did not come over https, a device path local storage does not
// allow, or a name or URI the store's rules refuse. Persistence is a Boolean (on the server) or
// a String (on the server and on the device, under that local path).
ScriptObject* openRemoteSharedObjectStore(
    ClassClosure* cls, String* name, String* remotePath, Atom persistence, bool secure, MethodEnv* env)
{
    storage::SharedObjectContext context;
    storage::SharedObjectRequest request;
    if (!callerStoreContext(env, context, request.vendorDomain))
        return nullptr;
    std::string uri = remotePath ? storage::extractRemoteURI(textOf(remotePath)) : std::string();
    if (uri.empty())
        return nullptr;
    bool onDevice = atomKind(persistence) == kStringType && !isNullOrUndefined(persistence);
    bool onServer = onDevice || (atomKind(persistence) == kBooleanType && persistence == trueAtom);
    if (onDevice && !callerMayStoreLocally(env))
        return nullptr;
    // The secure argument counts whatever the persistence, for the lookup as for the new
    // object: a lookup that ignored it for a Boolean persistence would never find the secure
    // object it made, and would hand a secure caller the plain one.
    if (secure && !beginsWithHttps(context.url))
        return nullptr;
    request.context = &context;
    request.name = textOf(name);
    request.remoteURI = uri;
    request.secure = secure;
    if (onDevice)
        request.localPath = textOf(env->toplevel()->core()->atomToString(persistence));

    player::PlayerAvmCore* playerAvm = playerCore(env);
    SharedObjectTable& table = tableOf(playerAvm);
    storage::SharedObjectPaths paths;
    if (buildSharedObjectPaths(request, &table.list.roots(), paths)) {
        // The object is found by its server persistence; asking it with another device
        // persistence is reported to it.
        if (auto* live = static_cast<ScriptSharedObjectCore*>(table.list.findRemote(paths.key, uri, onServer, secure))) {
            if (live->isPersistent() != onDevice)
                player::dispatchNetStatus(*playerAvm, live->object(), { "SharedObject.BadPersistence", "error", std::string(), std::string() });
            return live->object();
        }
    }
    request.resolve = request.wantRelativePath = onDevice;
    if (!buildSharedObjectPaths(request, &table.list.roots(), paths))
        return nullptr;
    ScriptSharedObjectCore* core = makeSharedObjectOver(cls, table, paths, request.name, secure, env);
    uint16_t flags = secure ? storage::SharedObjectCore::kSecure : 0;
    if (onServer)
        flags |= storage::SharedObjectCore::kServerPersistent;
    if (onDevice)
        flags |= storage::SharedObjectCore::kPersistent;
    core->makeRemote(uri, flags);
    core->makeRemoteHalf();
    if (onDevice)
        core->load();
    return core->object();
}

ScriptSharedObjectCore* remoteCoreBoundTo(SharedObjectTable& table, player::NetConnectionObject* connection, const std::string& name,
    uint32_t flags)
{
    for (storage::SharedObjectCore* each : table.list.objects()) {
        auto* core = static_cast<ScriptSharedObjectCore*>(each);
        if (!core->remote() || core->remote()->connection() != connection || core->name() != name)
            continue;
        if (core->isServerPersistent() == bool(flags & storage::SharedObjectCore::kServerPersistent)
            && core->isSecure() == bool(flags & storage::SharedObjectCore::kSecure))
            return core;
    }
    return nullptr;
}

} // namespace

void dispatchSharedObjectMessage(
    player::PlayerAvmCore* core, player::NetConnectionObject* connection, uint8_t type, const uint8_t* payload, uint32_t length)
{
    auto found = tables().find(core);
    if (found == tables().end() || length == 0)
        return;
    bool amf3 = type == uint8_t(netconn::MessageType::Amf3SharedObject);
    // Objects coded in AMF3 need a connection that codes its values in AMF3.
    if (amf3 && connection->get_objectEncoding() < 3)
        return;
    netconn::SharedObjectMessage message;
    netconn::SharedObjectDecoding decoding = netconn::decodeSharedObjectMessage(payload, length, amf3, message);
    if (decoding == netconn::SharedObjectDecoding::Malformed)
        return;
    ScriptSharedObjectCore* target = remoteCoreBoundTo(*found->second, connection, message.name, message.flags);
    if (target)
        target->remote()->receive(message, decoding == netconn::SharedObjectDecoding::CutShort);
}

void sharedObjectsLoseConnection(player::PlayerAvmCore* core, player::NetConnectionObject* connection)
{
    auto found = tables().find(core);
    if (found == tables().end())
        return;
    for (storage::SharedObjectCore* each : found->second->list.objects()) {
        auto* remoteCore = static_cast<ScriptSharedObjectCore*>(each);
        if (remoteCore->remote() && remoteCore->remote()->connection() == connection)
            remoteCore->remote()->detach();
    }
}

void serviceSharedObjects(player::PlayerAvmCore* core)
{
    auto found = tables().find(core);
    if (found == tables().end())
        return;
    std::vector<RemoteSharedObject*> remotes;
    for (storage::SharedObjectCore* each : found->second->list.objects()) {
        if (RemoteSharedObject* remote = static_cast<ScriptSharedObjectCore*>(each)->remote())
            remotes.push_back(remote);
    }
    if (remotes.empty())
        return;
    // Finding changes reads and codes script values: a script entry of its own.
    core->runNative([&] {
        for (RemoteSharedObject* remote : remotes)
            remote->service();
    });
}

ScriptObject* glimt_net_SharedObject_static_getRemote(
    ClassClosure* cls, String* name, String* remotePath, Atom persistence, bool secure, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!name)
        toplevel->throwNullArgumentError("name");
    if (atomKind(persistence) != kBooleanType && !(atomKind(persistence) == kStringType && !isNullOrUndefined(persistence)))
        toplevel->throwArgumentError(kIncorrectParameterTypeError, "String or Boolean");
    refuseWithoutNetworking(env, "SharedObject.getRemote");
    ScriptObject* made = openRemoteSharedObjectStore(cls, name, remotePath, persistence, secure, env);
    if (!made)
        toplevel->throwError(player::kSharedObjectNotCreatedError);
    return made;
}

// Removing or measuring the stores of a site is for the player's own settings content; for
// every other caller the feature is not available.
int32_t glimt_net_SharedObject_static_deleteAll(ClassClosure*, String* url, MethodEnv* env)
{
    if (!url)
        env->toplevel()->throwNullArgumentError("url");
    env->toplevel()->throwIllegalOperationError(player::kFeatureUnavailableNowError);
}

int32_t glimt_net_SharedObject_static_getDiskUsage(ClassClosure* cls, String* url, MethodEnv* env)
{
    return glimt_net_SharedObject_static_deleteAll(cls, url, env);
}

uint32_t glimt_net_SharedObject_static_get_defaultObjectEncoding(ClassClosure*, MethodEnv* env)
{
    return tableOf(playerCore(env)).defaultEncoding;
}

Atom glimt_net_SharedObject_static_set_defaultObjectEncoding(ClassClosure*, uint32_t value, MethodEnv* env)
{
    tableOf(playerCore(env)).defaultEncoding = value;
    return undefinedAtom;
}

namespace {

// The "#SharedObjects" folders of the application's storage folder and of the documents folder.
std::vector<std::string> storeFolders(MethodEnv* env)
{
    std::vector<std::string> folders;
    player::SandboxPermissionChecker* checker = playerCore(env)->sandboxPermissionChecker();
    if (std::optional<std::string> storage = checker ? checker->applicationStorageDirectory() : std::nullopt)
        folders.push_back(*storage + "/#SharedObjects");
    folders.push_back(PlatformSandbox::documentsDirectory() + "/#SharedObjects");
    return folders;
}

bool backupFlagApplies(MethodEnv* env)
{
    return playerCore(env)->corePlayer().contentVersion() >= kBackupFlagVersion;
}

} // namespace

// True when every store folder carries the backup-exclusion flag; a folder not made yet
// answers with the value last written.
bool glimt_net_SharedObject_static_get_preventBackup(ClassClosure*, MethodEnv* env)
{
    SharedObjectTable& table = tableOf(playerCore(env));
    if (!backupFlagApplies(env))
        return false;
    for (const std::string& folder : storeFolders(env)) {
        bool excluded = PlatformFileManager::fileExists(folder) ? PlatformFileManager::isExcludedFromBackup(folder)
                                                                : table.preventBackup;
        if (!excluded)
            return false;
    }
    return true;
}

Atom glimt_net_SharedObject_static_set_preventBackup(ClassClosure*, bool value, MethodEnv* env)
{
    tableOf(playerCore(env)).preventBackup = value;
    if (!backupFlagApplies(env))
        return undefinedAtom;
    for (const std::string& folder : storeFolders(env)) {
        if (PlatformFileManager::fileExists(folder))
            PlatformFileManager::setExcludedFromBackup(folder, value);
    }
    return undefinedAtom;
}

} // namespace pondrak::playerlib
