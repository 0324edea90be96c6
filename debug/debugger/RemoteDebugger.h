#pragma once

#include "debug/debugger/DebuggerWire.h"
#include "foundation/threads/PlatformThreads.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

class CorePlayer;

namespace debugger {

class DebuggerSocketConnection;

// What the connection tells a player: a frame of the debugger (from its type word on), the end
// of the connection, or the outcome of a connect.
struct DebuggerSocketEvent {
    enum Kind : uint32_t { Frame = 0, ConnectionClosed = 1, ConnectResult = 2 };
    static constexpr uint32_t kConnected = 0;
    static constexpr uint32_t kConnectFailed = 1;

    Kind kind { Frame };
    // ConnectResult only: kConnected or kConnectFailed.
    uint32_t value { 0 };
    // Frame only: the type, then the body.
    std::vector<uint8_t> data;
};

// The events of one player, filled by the connection and drained by the player's own thread.
class DebuggerSocketEventQueue {
public:
    void push(DebuggerSocketEvent event);
    std::optional<DebuggerSocketEvent> pop();
    bool empty() const;

private:
    mutable std::mutex m_lock;
    std::deque<DebuggerSocketEvent> m_events;
};

// The one connection of a process to the remote debugger, shared by the main player and its
// workers. A connection thread polls the socket every millisecond, cuts what arrives into frames
// and posts them, with the connection's events, to the queue of the player the debugger
// addresses. Players write through send, which puts a selection frame in front whenever the
// sending player changes. Every socket operation runs under the object's lock.
class RemoteDebugger {
public:
    static constexpr int32_t kConnectionThreadId = 110;
    static constexpr int kStopTimeoutMs = 2000;

    explicit RemoteDebugger(CorePlayer* player = nullptr);
    ~RemoteDebugger();
    RemoteDebugger(const RemoteDebugger&) = delete;
    RemoteDebugger& operator=(const RemoteDebugger&) = delete;

    // A frame of type 54 names the player the following frames address. The handler (the
    // agent's selection) is called before the frame is queued, without this object's lock held,
    // so that it may take the player table's lock and come back here to retarget the events.
    using SelectionHandler = std::function<void(uint32_t playerId)>;
    void setSelectionHandler(SelectionHandler handler);

    // Makes a new connection aimed at the queue: unconnected for descriptor -1, else around an
    // accepted socket (which reports "connected" at once). Starts the connection thread on first
    // use. True when a connection exists afterwards.
    bool open(DebuggerSocketEventQueue* queue, int descriptor);
    // Starts connecting the connection; false when there is none or it cannot start.
    bool connect(const char* host, int port);
    // Queues the bytes of a player's messages. Nothing without a connection; bytes sent while the
    // stream is closed are dropped. Player 0 never causes a selection frame.
    void send(uint32_t playerId, const uint8_t* bytes, size_t count);
    void requestFlush();
    // 0 closed, 1 connecting to a host, 2 connecting to an address, 3 connected.
    int32_t getState();
    void setEventQueue(DebuggerSocketEventQueue* queue);
    // A queue that goes away: no event reaches it any more.
    void forgetQueue(DebuggerSocketEventQueue* queue);
    // Cancels the connection; its thread stops polling it at once.
    void close();
    // One step: the connection's service under the lock, then the delivery of what it produced.
    void poll();
    bool hasConnection();

private:
    friend class DebuggerSocketConnection;
    struct Pending {
        DebuggerSocketEvent event;
        // Where a connection event goes; frames go where the selection points when delivered.
        DebuggerSocketEventQueue* queue { nullptr };
    };
    static void connectionThread(void* self);
    void post(DebuggerSocketEvent event);
    void connectionClosed(DebuggerSocketConnection* connection);
    void deliver();
    DebuggerSocketEventQueue* target();

    CorePlayer* m_player;
    foundation::TSafeThread m_thread { kConnectionThreadId };
    std::recursive_mutex m_lock;
    DebuggerSocketConnection* m_connection { nullptr };
    uint32_t m_lastPlayerId { 0 };

    // Delivery keeps the order of events when the player thread and the connection thread poll.
    std::mutex m_deliveryLock;
    // The pending events and the target queue.
    std::mutex m_targetLock;
    std::vector<Pending> m_pending;
    DebuggerSocketEventQueue* m_target { nullptr };
    SelectionHandler m_selection;
};

} // namespace debugger
