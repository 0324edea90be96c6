// The compiled methods of NetConnection and NetStream: the constructors, the members taking
// rest arguments, and the plain script members over the natives of NetConnectionObject and
// NetStreamObject.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/ResponderObject.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"

namespace pondrak::playerlib {

using player::NetConnectionObject;
using player::NetStreamObject;

// --- NetConnection

Atom glimt_net_NetConnection_iinit(NetConnectionObject* receiver, MethodEnv* env)
{
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// The arguments after the command go to a server only; a connection without one ignores them.
Atom glimt_net_NetConnection_connect(NetConnectionObject* receiver, String* command, Atom* args, uint32_t count, MethodEnv*)
{
    receiver->connect(command, args, count);
    return undefinedAtom;
}

Atom glimt_net_NetConnection_call(
    NetConnectionObject* receiver, String* command, player::ResponderObject* responder, Atom* args, uint32_t count, MethodEnv*)
{
    receiver->call(command, responder, args, count);
    return undefinedAtom;
}

Atom glimt_net_NetConnection_set_httpIdleTimeout(NetConnectionObject* receiver, double timeout, MethodEnv* env)
{
    if (timeout < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    receiver->_SetHTTPIdleTimeout(timeout);
    return undefinedAtom;
}

// --- NetStream

Atom glimt_net_NetStream_iinit(NetStreamObject* receiver, NetConnectionObject* connection, String* peerID, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    // A connection without a server answers no request for a server stream: the stream plays
    // at once.
    receiver->ctor(connection, peerID);
    return undefinedAtom;
}

Atom glimt_net_NetStream_play(NetStreamObject* receiver, Atom* args, uint32_t count, MethodEnv*)
{
    receiver->play(args, count);
    return undefinedAtom;
}

Atom glimt_net_NetStream_send(NetStreamObject* receiver, String* handlerName, Atom* args, uint32_t count, MethodEnv*)
{
    receiver->send(handlerName, args, count);
    return undefinedAtom;
}

// The rate the stream's pictures are shown at, over the last sixteen; 0 before sixteen came.
double glimt_net_NetStream_get_currentFPS(NetStreamObject* receiver, MethodEnv*)
{
    player::NetStreamPlayback* playback = receiver->playback();
    return playback ? playback->shownPictureRate() : 0;
}

uint32_t glimt_net_NetStream_get_decodedFrames(NetStreamObject* receiver, MethodEnv*)
{
    player::NetStreamPlayback* playback = receiver->playback();
    return playback ? playback->picturesDecoded() : 0;
}

Atom glimt_net_NetStream_receiveAudio(NetStreamObject* receiver, bool flag, MethodEnv*)
{
    receiver->receiveMedia("receiveAudio", flag);
    return undefinedAtom;
}

Atom glimt_net_NetStream_receiveVideo(NetStreamObject* receiver, bool flag, MethodEnv*)
{
    receiver->receiveMedia("receiveVideo", flag);
    return undefinedAtom;
}

// The information object of the status that ends a play.
Atom glimt_net_NetStream_static_createOnPlayStatusCompleteObject(player::NetStreamClass*, MethodEnv* env)
{
    return player::playCompleteInfo(env->toplevel());
}

} // namespace pondrak::playerlib
