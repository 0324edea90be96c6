/*
 * Walks the net streams of a player's connections and hands each accepted one to a visitor, which
 * can end the walk by returning true. The visitors here return false, so they reach every stream
 * still present on the connections they accept.
 */
#include "movie/NetStreamVisitor.h"

namespace movie {

namespace {

// Unpublishes the keep-alive list however the walk ends.
class KeepAliveScope {
public:
    // Holds a reference, so the player must outlive the scope.
    explicit KeepAliveScope(NetStreamOwner& player)
        : m_player(player)
    {
        m_player.publishKeepAliveList();
    }
    ~KeepAliveScope() { m_player.unpublishKeepAliveList(); }
    KeepAliveScope(const KeepAliveScope&) = delete;
    KeepAliveScope& operator=(const KeepAliveScope&) = delete;

private:
    NetStreamOwner& m_player;
};

constexpr uintptr_t kObjectAtomTag = 1;

} // namespace

void forEachNetStream(NetStreamOwner& player, NetStreamVisitor& visitor)
{
    KeepAliveScope keepAlive(player);
    uint32_t connections = player.netConnectionCount();
    // A full pass before the first visit, covering connections that accepts will refuse too, so
    // script objects are retained before any visitor code runs.
    for (uint32_t i = 0; i < connections; ++i)
        player.netConnectionAt(i)->retainScriptObjects();
    for (uint32_t i = 0; i < connections; ++i) {
        NetConnection* connection = player.netConnectionAt(i);
        if (!visitor.accepts(connection))
            continue;
        uint32_t streams = connection->netStreamCount();
        for (uint32_t j = 0; j < streams; ++j) {
            // A stream that went while an earlier one was visited is passed over.
            NetStream* stream = connection->netStreamAt(j);
            // Returning leaves both loops, and keepAlive's destructor still unpublishes the list.
            if (stream && visitor.visit(stream))
                return;
        }
    }
}

bool NetStreamPauseVisitor::visit(NetStream* stream)
{
    if (m_resume)
        stream->resumeForPlayer();
    else
        stream->pauseForPlayer(0);
    return false;
}

bool NetStreamVideoResetVisitor::visit(NetStream* stream)
{
    stream->resetVideoOutput();
    return false;
}

bool NetStreamListVisitor::visit(NetStream* stream)
{
    // The tag occupies the pointer's lowest bit, which must be clear in the object's address.
    auto atom = reinterpret_cast<uintptr_t>(stream->getScriptObject()) | kObjectAtomTag;
    m_list->setUintProperty(m_count, atom);
    // Advances only for visited streams, so refused connections leave no gaps in the list's
    // indices.
    m_count++;
    return false;
}

// Access is decided once per connection, before its streams are looked at.
bool NetStreamListVisitor::accepts(NetConnection* connection)
{
    return m_securityContext->canAccess(connection->securityContext(), 0);
}

bool NetStreamResumeVisitor::visit(NetStream* stream)
{
    stream->resumeForPlayer();
    return false;
}

bool NetStreamSuspendVisitor::visit(NetStream* stream)
{
    stream->suspendPlayback();
    return false;
}

bool NetStreamRestoreVisitor::visit(NetStream* stream)
{
    stream->restorePlayback();
    return false;
}

} // namespace movie
