// Class 2200: the legacy LocalConnection. connect makes the object a listener of a connection
// name in the player's global or per-user area, send builds a message for the target's listener
// and queues it, close ends the listening; the player's frame pumps the areas
// (runtime/LocalConnection.h), which calls the listeners' methods and the senders' "onStatus".

#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/LocalConnection.h"

#include <string>

namespace legacy {

namespace {

enum : int64_t { kConnect = 0, kSend = 1, kClose = 2, kDomain = 3, kGetPerUser = 4, kSetPerUser = 5, kConstruct = 6 };

// The warning of a per-user flag changed after the first connect, send or close.
constexpr int kPerUserLockedWarning = 102;

struct LocalConnectionRecord {
    CorePlayer* player { nullptr };
    bool perUser { false };
    // Set by the first connect, send or close: the flag can no longer change.
    bool perUserLocked { false };
    bool connected { false };
};

LocalConnectionRecord* localConnectionRecordOf(ScriptObject* object)
{
    if (!object || object->kind != kKindLocalConnection)
        return nullptr;
    return static_cast<LocalConnectionRecord*>(object->nativeData());
}

void finalizeLocalConnection(ScriptObject* object, void* nativeData)
{
    auto* record = static_cast<LocalConnectionRecord*>(nativeData);
    if (!record)
        return;
    if (record->player && record->connected) {
        LocalConnectionManager* manager = record->player->localConnections(record->perUser, false);
        if (manager && manager->area()) {
            netconn::LocalAreaLock lock(*manager->area());
            if (lock.taken()) {
                manager->disconnectObject(*object);
                manager->purgeDeadListeners();
            }
        }
    }
    delete record;
}

bool isStringValue(const ScriptAtom& value) { return value.getType() == kTypeString; }

// The sandbox of the calling code; the defaults when it has none.
LocalSandbox callerSandbox(LocalConnectionHost& host, ScriptObject& self)
{
    LocalSandbox sandbox;
    host.sandboxOf(self, &sandbox);
    return sandbox;
}

// The full name of a connection: names beginning with '_' (and, for send, names with a ':') stand
// as they are; others belong to the caller's domain.
std::string fullConnectionName(const std::string& name, const LocalSandbox& sandbox)
{
    if (name[0] == '_' || name.find(':') != std::string::npos)
        return name;
    if (sandbox.domain.empty())
        return {};
    return sandbox.domain + ":" + name;
}

LocalConnectionHost* hostOrRaise(CorePlayer* player, const char* member)
{
    LocalConnectionHost* host = player->localConnectionHost();
    if (!host)
        player->raiseNotImplemented(member);
    return host;
}

void connect(NativeCallInfo& call, ScriptObject& self, LocalConnectionRecord& record)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    LocalConnectionHost* host = hostOrRaise(player, "LocalConnection.connect");
    if (!host || call.argc < 1 || host->networkingDisabled() || !isStringValue(call.args[0]))
        return;
    std::string name = textOfValue(player, call.args[0]);
    if (name.empty() || name.find(':') != std::string::npos)
        return;
    LocalSandbox sandbox = callerSandbox(*host, self);
    std::string fullName = fullConnectionName(name, sandbox);
    if (fullName.empty())
        return;
    LocalConnectionManager* manager = player->localConnections(record.perUser, true);
    record.perUserLocked = true;
    if (!manager || !manager->connectListener(self, fullName, sandbox.sandboxType))
        return;
    record.connected = true;
    call.result.initBoolean(true);
}

// The message: the target, the sender's domain and as much of its sandbox as the listener's
// protocol version reads, the method, then the arguments from the last to the first.
void writeLocalConnectionMessage(CorePlayer* player, Amf0Writer& writer, const NativeCallInfo& call,
    const std::string& target, const std::string& method, const LocalSandbox& sandbox, int version)
{
    int contentVersion = player->calcContentVersion();
    auto writeText = [&](const std::string& text) {
        ScriptAtom value;
        value.initString(player, text.c_str(), contentVersion);
        writer.writeAtom(value, false);
    };
    auto writeFlag = [&](bool flag) {
        ScriptAtom value;
        value.initBoolean(flag);
        writer.writeAtom(value, false);
    };
    auto writeNumber = [&](double number) { writer.writeAtom(player->newNumberAtom(number), false); };

    writeText(target);
    writeText(version < 2 ? sandbox.domain : sandbox.exactDomainText);
    if (version >= 2) {
        writeFlag(sandbox.exactDomain);
        writeFlag(sandbox.secure);
    }
    if (version >= 3) {
        writeNumber(sandbox.sandboxType);
        writeNumber(sandbox.contentVersion);
        if (sandbox.sandboxType == 1)
            writeText(sandbox.localPath);
    }
    if (version >= 4)
        writeNumber(0);
    writeText(method);
    for (int32_t i = call.argc - 1; i >= 2; --i)
        writer.writeAtom(call.args[i], false);
}

void send(NativeCallInfo& call, ScriptObject& self, LocalConnectionRecord& record)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    LocalConnectionHost* host = hostOrRaise(player, "LocalConnection.send");
    if (!host || call.argc < 2 || host->networkingDisabled())
        return;
    std::string target = isStringValue(call.args[0]) ? textOfValue(player, call.args[0]) : std::string();
    std::string method = isStringValue(call.args[1]) ? textOfValue(player, call.args[1]) : std::string();
    LocalSandbox sandbox = callerSandbox(*host, self);
    if (isReservedLocalConnectionMethod(method) || target.empty() || method.empty() || sandbox.domain.empty())
        return;
    std::string fullTarget = fullConnectionName(target, sandbox);
    LocalConnectionManager* manager = player->localConnections(record.perUser, true);
    record.perUserLocked = true;
    if (!manager)
        return;
    int version = manager->queryListenerVersion(fullTarget, sandbox.sandboxType);
    Amf0Writer writer(player, false);
    writeLocalConnectionMessage(player, writer, call, fullTarget, method, sandbox, version);
    const netconn::BigEndianBuffer& bytes = writer.buffer();
    call.result.initBoolean(!writer.overrun()
        && manager->enqueueSend(self, bytes.data(), static_cast<size_t>(bytes.position()), version, sandbox));
}

void close(NativeCallInfo& call, ScriptObject& self, LocalConnectionRecord& record)
{
    CorePlayer* player = call.player;
    call.result.initBoolean(false);
    if (!hostOrRaise(player, "LocalConnection.close"))
        return;
    LocalConnectionManager* manager = player->localConnections(record.perUser, true);
    record.perUserLocked = true;
    if (manager)
        call.result.initBoolean(manager->disconnectObject(self));
}

void domain(NativeCallInfo& call, ScriptObject& self)
{
    CorePlayer* player = call.player;
    LocalConnectionHost* host = hostOrRaise(player, "LocalConnection.domain");
    if (!host)
        return;
    LocalSandbox sandbox = callerSandbox(*host, self);
    const std::string& text = sandbox.exactDomain ? sandbox.exactDomainText : sandbox.domain;
    call.result.initString(player, text.c_str(), player->calcContentVersion());
}

void construct(NativeCallInfo& call)
{
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || !self || !self->canAttachNativeData())
        return;
    auto* record = new LocalConnectionRecord;
    record->player = call.player;
    self->kind = kKindLocalConnection;
    self->setNativeData(record);
    self->setNativeDataFinalizer(finalizeLocalConnection);
}

} // namespace

void localConnectionNatives(NativeCallInfo& call)
{
    if (call.methodId == kConstruct) {
        construct(call);
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    LocalConnectionRecord* record = localConnectionRecordOf(self);
    if (!record)
        return;
    switch (call.methodId) {
    case kConnect:
        connect(call, *self, *record);
        break;
    case kSend:
        send(call, *self, *record);
        break;
    case kClose:
        close(call, *self, *record);
        break;
    case kDomain:
        domain(call, *self);
        break;
    case kGetPerUser:
        call.result.initBoolean(record->perUser);
        break;
    case kSetPerUser: {
        if (call.argc < 1)
            break;
        bool perUser = call.player->toBoolean(call.args[0]);
        if (perUser == record->perUser)
            break;
        if (record->perUserLocked)
            call.player->reportWarning(kPerUserLockedWarning, 3);
        else
            record->perUser = perUser;
        break;
    }
    default:
        break;
    }
}

} // namespace legacy
