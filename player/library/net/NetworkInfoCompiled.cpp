// The compiled methods of the lookup and interface classes (NetworkInfo.gs): this device offers
// neither host-name lookups nor the interface list to scripts, so DNSResolver answers each
// lookup with an "error" event and NetworkInfo cannot be made. The record and interface classes
// are plain values whose accessors the build writes. DatagramSocket's and NetMonitor's
// constructors are here too; their members are the natives of their objects.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/net/DatagramSocketObject.h"
#include "player/library/net/NetMonitorObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

#include <initializer_list>

namespace pondrak::playerlib {

namespace {

// The String fields of the value classes start empty, not null.
void emptyNetworkTexts(ScriptObject* receiver, std::initializer_list<const char*> fields, MethodEnv* env)
{
    Atom empty = env->toplevel()->core()->emptyString()->toAtom();
    for (const char* field : fields)
        setPrivateField(receiver, field, empty);
}

} // namespace

void makeNetworkInfoClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_net_dns_DNSResolver, dispatcher);
    ClassClosure* record = maker.make(classIndex_glimt_net_dns_ResourceRecord, object);
    for (uint32_t index : { classIndex_glimt_net_dns_ARecord, classIndex_glimt_net_dns_AAAARecord,
             classIndex_glimt_net_dns_MXRecord, classIndex_glimt_net_dns_PTRRecord, classIndex_glimt_net_dns_SRVRecord })
        maker.make(index, record);
    maker.make(classIndex_glimt_net_NetworkInfo, dispatcher);
    maker.make(classIndex_glimt_net_DatagramSocket, dispatcher, api::display::ApiClass::DatagramSocket);
    maker.make(classIndex_glimt_net_NetMonitor, dispatcher, api::display::ApiClass::NetMonitor);
    for (uint32_t index :
        { classIndex_glimt_net_NetworkInterface, classIndex_glimt_net_InterfaceAddress, classIndex_glimt_net_IPVersion })
        maker.make(index, object);
}

// --- DNSResolver

Atom glimt_net_dns_DNSResolver_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// The failure arrives before lookup returns, so only listeners added beforehand hear it. The
// host and the record class are not looked at.
Atom glimt_net_dns_DNSResolver_lookup(ScriptObject* receiver, String*, ClassClosure*, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    api::display::EventSystem& events = core->events();
    ClassClosure* cls = events.apiClassFor(api::display::ApiClass::ErrorEvent, receiver);
    if (!cls)
        return undefinedAtom;
    Atom argv[] = { nullObjectAtom, core->internStringLatin1("error")->toAtom(), falseAtom, falseAtom,
        core->getErrorMessage(player::kFeatureUnavailableNowError)->toAtom(), AvmCore::intToAtom(player::kFeatureUnavailableNowError) };
    events.dispatchEvent(receiver, api::display::objectOfAtom(cls->construct(5, argv)));
    return undefinedAtom;
}

// --- The record and interface values

Atom glimt_net_dns_ResourceRecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_name" }, env);
    return undefinedAtom;
}

Atom glimt_net_dns_ARecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_address" }, env);
    return glimt_net_dns_ResourceRecord_iinit(receiver, env);
}

Atom glimt_net_dns_AAAARecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_address" }, env);
    return glimt_net_dns_ResourceRecord_iinit(receiver, env);
}

Atom glimt_net_dns_MXRecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_exchange" }, env);
    return glimt_net_dns_ResourceRecord_iinit(receiver, env);
}

Atom glimt_net_dns_PTRRecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_ptrdName" }, env);
    return glimt_net_dns_ResourceRecord_iinit(receiver, env);
}

Atom glimt_net_dns_SRVRecord_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_target" }, env);
    return glimt_net_dns_ResourceRecord_iinit(receiver, env);
}

Atom glimt_net_NetworkInterface_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_name", "_displayName", "_hardwareAddress" }, env);
    setPrivateField(receiver, "_mtu", AvmCore::intToAtom(-1));
    return undefinedAtom;
}

Atom glimt_net_InterfaceAddress_iinit(ScriptObject* receiver, MethodEnv* env)
{
    emptyNetworkTexts(receiver, { "_address", "_broadcast" }, env);
    setPrivateField(receiver, "_prefixLength", AvmCore::intToAtom(-1));
    setPrivateField(receiver, "_ipVersion", env->toplevel()->core()->internConstantStringLatin1("IPv4")->toAtom());
    return undefinedAtom;
}

// --- NetworkInfo

Atom glimt_net_NetworkInfo_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    env->toplevel()->throwArgumentError(kNotInstantiableError, "NetworkInfo");
    return undefinedAtom;
}

// --- NetMonitor

Atom glimt_net_NetMonitor_iinit(player::NetMonitorObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    receiver->construct();
    return undefinedAtom;
}

// --- DatagramSocket

Atom glimt_net_DatagramSocket_iinit(player::DatagramSocketObject* receiver, MethodEnv* env)
{
    receiver->checkConstruction();
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// Served from a content version above 30.
bool glimt_net_DatagramSocket_static_get_isSupported(player::DatagramSocketClass*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().contentVersion() > 30;
}

} // namespace pondrak::playerlib
