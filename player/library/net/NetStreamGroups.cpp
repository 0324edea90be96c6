// The group half of NetStreamObject: a NetStream made with a group specifier joins that group
// for itself and publishes or plays a multicast stream of a name in it. What it sends goes out
// as the stream's messages through the connection's link to the group's publisher; what the
// stream it plays carries comes back as net stream messages. Its multicast settings and figures
// are those of the stream it publishes or plays.

#include "player/library/net/NetStreamObject.h"

#include "api/display/EventSystem.h"
#include "net/peer/adapter/DirectPublishing.h"
#include "net/peer/adapter/NetGroupHandle.h"
#include "player/library/net/NetConnectionObject.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/net/PeerConnection.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"

namespace player {

using pondrak::Atom;

void NetStreamObject::joinStreamGroup(NetConnectionObject* connection, pondrak::String* specifier)
{
    PeerConnectionLink* link = connection->peerLink();
    // Without a peer link or a peer stream no group is asked for, no status is sent from here, and
    // m_groupHandle stays as it was.
    if (!link || !m_peerStream)
        return;
    // The outcome comes to the connection as "NetStream.Connect.Success" or
    // "NetStream.Connect.Failed" with this stream.
    m_groupHandle = link->adapter().connectGroup(PlayerAvmCore::utf8(specifier), this, m_peerStream);
}

// The one gate to the group for publishing, playing, settings and figures. It gives null unless
// the connection has a peer link, a group handle is held and the peer side is not closed. Callers
// ask again on each call instead of keeping the pointer, since any of these can change in between.
peer::RtmfpConnectionAdapter* NetStreamObject::groupAdapter() const
{
    PeerConnectionLink* link = m_connection ? m_connection->peerLink() : nullptr;
    return link && m_groupHandle && !m_peerClosed ? &link->adapter() : nullptr;
}

void NetStreamObject::publishToGroup(pondrak::String* name)
{
    PlayerAvmCore& core = playerCore();
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    if (!name) {
        // The description is made from the old name, so it has to come before m_publishedName is
        // cleared. A null name means unpublish; the local name is cleared and the status sent even
        // when there is no adapter to tell.
        std::string described = peer::publishDescription(m_publishedName, peer::PublishEvent::Unpublished);
        if (adapter)
            adapter->unpublishFromGroup(m_groupHandle);
        m_publishedName.clear();
        dispatchNetStatus(core, this, { "NetStream.Unpublish.Success", "status", described, std::string() });
        return;
    }
    std::string text = PlayerAvmCore::utf8(name);
    // The order matters: the group is asked last, with a name that is not empty and an adapter
    // that exists. An empty string is thus a bad name, unlike null, which unpublishes. On failure
    // m_publishedName keeps its former value.
    if (text.empty() || !adapter || !adapter->publishToGroup(m_groupHandle, text)) {
        dispatchNetStatus(core, this, { "NetStream.Publish.BadName", "error", std::string(), std::string() });
        return;
    }
    // The name is kept with a leading slash, so "cam" becomes "/cam"; the adapter was given it
    // without one.
    m_publishedName = "/" + text;
    restartPublishedSound();
    dispatchNetStatus(core, this,
        { "NetStream.Publish.Start", "status", peer::publishDescription(m_publishedName, peer::PublishEvent::Published), std::string() });
}

void NetStreamObject::playFromGroup(Atom* args, uint32_t count)
{
    PlayerAvmCore& core = playerCore();
    NetStreamPlayback& playback = checkedPlayback();
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    Atom first = count ? args[0] : pondrak::undefinedAtom;
    // A Boolean stops playing the group's stream.
    if (first == pondrak::trueAtom || first == pondrak::falseAtom) {
        // true and false do the same: the null name tells the adapter to stop, the played name is
        // forgotten, and no status is sent.
        if (adapter)
            adapter->playFromGroup(m_groupHandle, nullptr);
        m_playedName.clear();
        return;
    }
    // No argument, null, undefined or a number leaves named false and ends in
    // "NetStream.Play.Failed". An empty string counts as a name here, and the adapter decides on
    // it.
    bool named = pondrak::atomKind(first) == pondrak::kStringType && !pondrak::isNullOrUndefined(first);
    std::string name = named ? PlayerAvmCore::utf8(core.atomToString(first)) : std::string();
    if (!named || !adapter || !adapter->playFromGroup(m_groupHandle, &name)) {
        dispatchNetStatus(core, this, { "NetStream.Play.Failed", "error", std::string(), std::string() });
        return;
    }
    m_playedName = name;
    // A group's stream is live: the engine takes its media as they come.
    playback.resetOutputs();
    // The outputs are reset and the engine switched over before startServing, and both statuses
    // follow last, so a listener that acts on them finds the stream already playing. For "cam"
    // they read "Playing and resetting cam" and "Started playing cam".
    playback.engine().playFromServer(0);
    startServing();
    dispatchNetStatus(core, this, { "NetStream.Play.Reset", "status", "Playing and resetting " + name, std::string() });
    dispatchNetStatus(core, this, { "NetStream.Play.Start", "status", "Started playing " + name, std::string() });
}

// Does nothing once the playback is gone, the object is disposed or the peer side is closed, so a
// late reset sends no status.
void NetStreamObject::multicastReset()
{
    if (!m_playback || m_disposed || m_peerClosed)
        return;
    // What the stream held of the last stream of its name is not continued by this one.
    m_playback->resetOutputs();
    // The same reset and engine call as in playFromGroup, but the played name stays and serving is
    // not started again, as the stream continues under its name.
    m_playback->engine().playFromServer(0);
    dispatchNetStatus(playerCore(), this, { "NetStream.MulticastStream.Reset", "status", std::string(), std::string() });
}

// checkedPlayback is called for its check alone. Without a usable group the answer is 0, which a
// caller cannot tell from a setting that is really 0.
double NetStreamObject::multicastSetting(int32_t selector)
{
    checkedPlayback();
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    return adapter ? adapter->multicastParameter(m_groupHandle, selector) : 0;
}

// Without a usable group the value is dropped, not kept for a later join; a setting made too early
// has to be made again.
void NetStreamObject::setMulticastSetting(int32_t selector, double value)
{
    checkedPlayback();
    if (peer::RtmfpConnectionAdapter* adapter = groupAdapter())
        adapter->setMulticastParameter(m_groupHandle, selector, value);
}

// This pair and those below differ just in the selector. Getter and setter of a pair must name the
// same one, or a script would read back a different setting from the one it wrote.
double NetStreamObject::get_multicastPushNeighborLimit()
{
    return multicastSetting(peer::PushNeighborLimitParameter);
}

void NetStreamObject::set_multicastPushNeighborLimit(double value)
{
    // The value goes on as the script gave it: no range is checked on this side, so negative
    // numbers and NaN reach the adapter too.
    setMulticastSetting(peer::PushNeighborLimitParameter, value);
}

double NetStreamObject::get_multicastWindowDuration()
{
    return multicastSetting(peer::WindowDurationParameter);
}

void NetStreamObject::set_multicastWindowDuration(double value)
{
    setMulticastSetting(peer::WindowDurationParameter, value);
}

double NetStreamObject::get_multicastRelayMarginDuration()
{
    return multicastSetting(peer::RelayMarginDurationParameter);
}

void NetStreamObject::set_multicastRelayMarginDuration(double value)
{
    setMulticastSetting(peer::RelayMarginDurationParameter, value);
}

double NetStreamObject::get_multicastAvailabilityUpdatePeriod()
{
    return multicastSetting(peer::AvailabilityUpdatePeriodParameter);
}

void NetStreamObject::set_multicastAvailabilityUpdatePeriod(double value)
{
    setMulticastSetting(peer::AvailabilityUpdatePeriodParameter, value);
}

double NetStreamObject::get_multicastFetchPeriod()
{
    return multicastSetting(peer::FetchPeriodParameter);
}

void NetStreamObject::set_multicastFetchPeriod(double value)
{
    setMulticastSetting(peer::FetchPeriodParameter, value);
}

bool NetStreamObject::get_multicastAvailabilitySendToAll()
{
    // The adapter's settings are doubles, so a Boolean travels as 1 or 0 and any nonzero value
    // reads as true. Without a group the 0 from multicastSetting reads as false.
    return multicastSetting(peer::AvailabilitySendToAllParameter) != 0;
}

void NetStreamObject::set_multicastAvailabilitySendToAll(bool value)
{
    setMulticastSetting(peer::AvailabilitySendToAllParameter, value ? 1 : 0);
}

// Gives a snapshot: each read builds a new object from the current figures, and one already handed
// out does not follow later changes.
pondrak::Atom NetStreamObject::get_multicastInfo()
{
    checkedPlayback();
    PlayerAvmCore& core = playerCore();
    peer::RtmfpConnectionAdapter* adapter = groupAdapter();
    peer::MulticastInfo figures {};
    // Null tells the script that there are no figures, either for lack of a usable group or
    // because the adapter reports none.
    if (!adapter || !adapter->multicastInfo(m_groupHandle, &figures))
        return pondrak::nullObjectAtom;
    // The count comes from the type, so the array and the constructor's argument count follow when
    // a figure is added to MulticastInfo.
    constexpr size_t kFigures = std::tuple_size<peer::MulticastInfo>::value;
    // One slot more than the figures, for the receiver: figures[0] goes to argv[1]. The figures
    // are passed by position, so their order in MulticastInfo must match the constructor's
    // parameters.
    Atom argv[1 + kFigures];
    argv[0] = pondrak::nullObjectAtom;
    for (size_t i = 0; i < kFigures; ++i)
        argv[1 + i] = core.doubleToAtom(figures[i]);
    pondrak::ClassClosure* infoClass = core.events().apiClass(api::display::ApiClass::NetStreamMulticastInfo);
    return infoClass->construct(int32_t(kFigures), argv);
}

} // namespace player
