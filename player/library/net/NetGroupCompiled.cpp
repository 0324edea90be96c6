// The compiled constructors of NetGroup and GroupSpecifier over their natives.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/net/GroupspecObject.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetGroupObject.h"

namespace pondrak::playerlib {

Atom glimt_net_NetGroup_iinit(
    player::NetGroupObject* receiver, player::NetConnectionObject* connection, String* groupspec, MethodEnv* env)
{
    // The event dispatcher base is initialized before ctor runs, because ctor hands this object to
    // the connection and the adapter, and the status events that follow are dispatched on it.
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // Errors raised by ctor leave through here, so script gets no NetGroup from a failed
    // construction.
    receiver->ctor(connection, groupspec);
    return undefinedAtom;
}

Atom glimt_net_GroupSpecifier_iinit(player::GroupspecObject* receiver, String* name, MethodEnv*)
{
    receiver->ctor(name);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
