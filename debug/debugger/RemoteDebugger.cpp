/*
 * Carries bytes between the debugger's socket and the players' event queues. Servicing the socket
 * runs under m_lock and only adds to m_pending; deliver moves that batch on once the lock is
 * released, so the selection handler can call back in. Connection events keep the queue that was
 * the target when they were posted, while frames go to the target at delivery. m_targetLock is
 * taken after m_lock or m_deliveryLock, and m_deliveryLock must not be requested while m_lock is
 * held.
 */
#include "debug/debugger/RemoteDebugger.h"

#include "foundation/net/SocketConnection.h"

#include <chrono>
#include <thread>
#include <utility>

namespace debugger {

void DebuggerSocketEventQueue::push(DebuggerSocketEvent event)
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_events.push_back(std::move(event));
}

std::optional<DebuggerSocketEvent> DebuggerSocketEventQueue::pop()
{
    // The emptiness test and the removal share one lock hold, so a caller can simply loop on pop
    // until it returns nothing.
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_events.empty())
        return std::nullopt;
    DebuggerSocketEvent event = std::move(m_events.front());
    m_events.pop_front();
    return event;
}

bool DebuggerSocketEventQueue::empty() const
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_events.empty();
}

// The debugger's socket: frames and connection events go to its RemoteDebugger, which posts
// them; the connection is never reused and never freed here (the network-operation registry
// frees it once cancelled).
class DebuggerSocketConnection final : public foundation::SocketConnection {
public:
    DebuggerSocketConnection(CorePlayer* player, RemoteDebugger* listener)
        : SocketConnection(player)
        , m_listener(listener)
    {
    }
    DebuggerSocketConnection(CorePlayer* player, int descriptor, RemoteDebugger* listener)
        : SocketConnection(player, descriptor)
        , m_listener(listener)
    {
    }

    // The player's network pump must not service this connection: its own thread does, under
    // the RemoteDebugger's lock. Nor does unloading a movie close it.
    foundation::ConnectionStream* getStreamBase() override { return nullptr; }

    void onCancel() override
    {
        // The pointer is cleared before the call, so a repeated cancel finds no listener, and
        // later callbacks on this connection post nothing.
        if (RemoteDebugger* listener = std::exchange(m_listener, nullptr))
            listener->connectionClosed(this);
    }

protected:
    void onConnectResult(int result) override
    {
        DebuggerSocketEvent event;
        event.kind = DebuggerSocketEvent::ConnectResult;
        // Any nonzero result counts as a failure; the code itself is not passed on.
        event.value = result ? DebuggerSocketEvent::kConnectFailed : DebuggerSocketEvent::kConnected;
        post(std::move(event));
    }
    void onClosed() override
    {
        DebuggerSocketEvent event;
        event.kind = DebuggerSocketEvent::ConnectionClosed;
        post(std::move(event));
    }
    void onDataArrived(int error, const uint8_t* bytes, uint32_t length) override
    {
        if (error) {
            setState(Closed);
            return;
        }
        bool sound = m_frames.append(bytes, length, [this](std::vector<uint8_t>&& frame) {
            // The kind keeps its default, Frame. One block of bytes may complete several frames,
            // and each becomes its own event in order of arrival.
            DebuggerSocketEvent event;
            event.data = std::move(frame);
            post(std::move(event));
        });
        // A peer announcing a frame past the limit is broken: the connection ends.
        if (!sound)
            setState(Closed);
    }

private:
    void post(DebuggerSocketEvent event)
    {
        if (m_listener)
            m_listener->post(std::move(event));
    }

    RemoteDebugger* m_listener;
    FrameAssembler m_frames;
};

RemoteDebugger::RemoteDebugger(CorePlayer* player)
    : m_player(player)
{
}

RemoteDebugger::~RemoteDebugger()
{
    // Closing comes first so that the thread has no connection left to service while stop waits
    // for it, for up to kStopTimeoutMs.
    close();
    m_thread.stop(kStopTimeoutMs);
}

void RemoteDebugger::setSelectionHandler(SelectionHandler handler)
{
    std::lock_guard<std::mutex> hold(m_targetLock);
    m_selection = std::move(handler);
}

bool RemoteDebugger::open(DebuggerSocketEventQueue* queue, int descriptor)
{
    {
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        // A connection is never reused: the old one goes first.
        close();
        // The target must be set before the post below, because a connection event takes its queue
        // at that moment.
        setEventQueue(queue);
        // A new connection has seen no selection frame, so the first send from a nonzero player
        // must write one.
        m_lastPlayerId = 0;
        if (descriptor < 0) {
            m_connection = new DebuggerSocketConnection(m_player, this);
        } else {
            m_connection = new DebuggerSocketConnection(m_player, descriptor, this);
            // An accepted socket is already connected, so the outcome that connect would report
            // later is posted by hand.
            DebuggerSocketEvent connected;
            connected.kind = DebuggerSocketEvent::ConnectResult;
            connected.value = DebuggerSocketEvent::kConnected;
            post(std::move(connected));
        }
    }
    // Runs outside the block above: delivery may call the selection handler, which must not run
    // under m_lock.
    deliver();
    if (!m_thread.isRunning())
        m_thread.start(connectionThread, this, 0, "debugger connection", nullptr);
    return hasConnection();
}

void RemoteDebugger::connectionThread(void* self)
{
    auto* remote = static_cast<RemoteDebugger*>(self);
    while (!remote->m_thread.isStopRequested()) {
        remote->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool RemoteDebugger::connect(const char* host, int port)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_connection && m_connection->connect(host, port);
}

void RemoteDebugger::send(uint32_t playerId, const uint8_t* bytes, size_t count)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_connection)
        return;
    // Sends from players 1, 1 and 2 put a selection frame before the first and the third. Player 0
    // writes its bytes without one and leaves the remembered player as it was.
    if (playerId && playerId != m_lastPlayerId) {
        DataRecorder selection;
        // The 4 is the length of the body, the single u32 that follows.
        selection.putHeader(4, outbound::Selection);
        selection.putU32(playerId);
        m_connection->writeBytes(selection.data(), uint32_t(selection.length()));
        m_lastPlayerId = playerId;
    }
    m_connection->writeBytes(bytes, uint32_t(count));
}

void RemoteDebugger::requestFlush()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (m_connection)
        m_connection->flush();
}

int32_t RemoteDebugger::getState()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // No connection reads the same as a closed one.
    return m_connection ? int32_t(m_connection->state()) : 0;
}

bool RemoteDebugger::hasConnection()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    return m_connection != nullptr;
}

void RemoteDebugger::setEventQueue(DebuggerSocketEventQueue* queue)
{
    std::lock_guard<std::mutex> hold(m_targetLock);
    m_target = queue;
}

void RemoteDebugger::forgetQueue(DebuggerSocketEventQueue* queue)
{
    // Holding the delivery lock waits out a delivery that may be pushing into the queue.
    std::lock_guard<std::mutex> delivering(m_deliveryLock);
    // With delivery held off, no batch is in flight, so clearing the target and the entries of
    // m_pending removes the remaining references to the queue. Frames are not lost by this: they
    // carry no queue and go to the next target.
    std::lock_guard<std::mutex> hold(m_targetLock);
    if (m_target == queue)
        m_target = nullptr;
    for (Pending& pending : m_pending) {
        if (pending.queue == queue)
            pending.queue = nullptr;
    }
}

DebuggerSocketEventQueue* RemoteDebugger::target()
{
    std::lock_guard<std::mutex> hold(m_targetLock);
    return m_target;
}

void RemoteDebugger::close()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    DebuggerSocketConnection* connection = m_connection;
    if (!connection)
        return;
    // Cleared before the cancel, so a connectionClosed call arriving from it re-enters the
    // recursive lock, finds no match and changes nothing.
    m_connection = nullptr;
    // Closed quietly: the player closed it and needs no event; the cancel lets the registry free it.
    connection->setState(foundation::ConnectionStream::Closed, true);
    connection->cancel();
}

void RemoteDebugger::connectionClosed(DebuggerSocketConnection* connection)
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    // The comparison keeps a late cancel of a replaced connection from dropping its successor.
    if (m_connection == connection)
        m_connection = nullptr;
}

void RemoteDebugger::post(DebuggerSocketEvent event)
{
    std::lock_guard<std::mutex> hold(m_targetLock);
    Pending pending;
    // A frame gets no queue because a selection frame ahead of it in the same batch may still
    // change the target.
    pending.queue = event.kind == DebuggerSocketEvent::Frame ? nullptr : m_target;
    pending.event = std::move(event);
    m_pending.push_back(std::move(pending));
}

void RemoteDebugger::poll()
{
    {
        // The lock ends with this block. Were it held during delivery, the handler could wait for
        // the player table's lock while that lock's holder waits in send.
        std::lock_guard<std::recursive_mutex> hold(m_lock);
        if (m_connection)
            m_connection->service();
    }
    deliver();
}

void RemoteDebugger::deliver()
{
    // Held for the whole batch, so two polling threads cannot interleave their events. The handler
    // runs under it too and therefore must not call poll, open or forgetQueue, which would request
    // this non-recursive lock again.
    std::lock_guard<std::mutex> delivering(m_deliveryLock);
    std::vector<Pending> pending;
    SelectionHandler selection;
    {
        std::lock_guard<std::mutex> hold(m_targetLock);
        // Swapping keeps m_targetLock brief: the connection can go on posting, and what it adds
        // waits for the next delivery.
        pending.swap(m_pending);
        selection = m_selection;
    }
    for (Pending& item : pending) {
        DebuggerSocketEvent& event = item.event;
        if (event.kind != DebuggerSocketEvent::Frame) {
            std::lock_guard<std::mutex> hold(m_targetLock);
            // A queue forgotten meanwhile was cleared from the item under this lock.
            if (item.queue)
                item.queue->push(std::move(event));
            continue;
        }
        MessageReader reader(event.data.data(), event.data.size());
        // The selection frame is itself queued afterwards, so if the handler retargets, the newly
        // selected player receives it along with the frames behind it.
        if (reader.readU32() == inbound::SelectPlayer && selection)
            selection(reader.readU32());
        std::lock_guard<std::mutex> hold(m_targetLock);
        // The target is read afresh for each frame; with none set, the frame is dropped.
        if (m_target)
            m_target->push(std::move(event));
    }
}

} // namespace debugger
