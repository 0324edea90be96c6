// glimt.net.LocalConnection (LocalConnection.gs) of this language's movies: messaging between
// movies is not offered to them, so the class only keeps content that names it working. Every
// method accepts its call and does nothing, isPerUser stays false, domain is null and
// isSupported false; client is a field the class reads back. NetCompiled.cpp makes the class.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"

namespace pondrak::playerlib {

Atom glimt_net_LocalConnection_iinit(ScriptObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

Atom glimt_net_LocalConnection_get_client(ScriptObject* receiver, MethodEnv* env)
{
    Atom client = fieldValue<Atom>(receiver, "m_client", env);
    return isNullOrUndefined(client) ? nullObjectAtom : client;
}

Atom glimt_net_LocalConnection_connect(ScriptObject*, String*, MethodEnv*) { return undefinedAtom; }

Atom glimt_net_LocalConnection_close(ScriptObject*, MethodEnv*) { return undefinedAtom; }

Atom glimt_net_LocalConnection_send(ScriptObject*, String*, String*, Atom*, uint32_t, MethodEnv*) { return undefinedAtom; }

Atom glimt_net_LocalConnection_allowDomain(ScriptObject*, Atom*, uint32_t, MethodEnv*) { return undefinedAtom; }

Atom glimt_net_LocalConnection_allowInsecureDomain(ScriptObject*, Atom*, uint32_t, MethodEnv*) { return undefinedAtom; }

String* glimt_net_LocalConnection_get_domain(ScriptObject*, MethodEnv*) { return nullptr; }

bool glimt_net_LocalConnection_get_isPerUser(ScriptObject*, MethodEnv*) { return false; }

Atom glimt_net_LocalConnection_set_isPerUser(ScriptObject*, bool, MethodEnv*) { return undefinedAtom; }

bool glimt_net_LocalConnection_static_get_isSupported(ClassClosure*, MethodEnv*) { return false; }

} // namespace pondrak::playerlib
