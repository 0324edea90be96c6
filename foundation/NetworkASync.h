#pragma once

class CorePlayer;
class ConnectionStream;

// The base of operations that outlive the call that started them (loads, connections,
// media streams), as far as the connection stream uses it: the player it serves, the
// busy and cancelled states, and cancellation. The process-wide registry of these
// operations (ids, posting results to the main thread, purging finished ones) builds on
// this class.
class NetworkASync {
public:
    explicit NetworkASync(CorePlayer* player)
        : m_player(player)
        , m_hasPlayer(player)
    {
    }
    virtual ~NetworkASync() = default;

    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    virtual bool isFinished() const { return m_active && m_cancelled; }
    virtual void onCancel() { }
    virtual ConnectionStream* getStreamBase() { return nullptr; }
    // Asks a busy operation to stop its worker.
    virtual void abort() { }
    // Waits at most remainingMs for the worker to finish.
    virtual void waitIdle(int remainingMs, int totalMs) { }

    // One-way: marks the operation cancelled, then tells it.
    void cancel()
    {
        m_cancelled = true;
        onCancel();
    }
    bool isCancelled() const { return m_cancelled; }
    bool isActive() const { return m_active; }
    CorePlayer* player() const { return m_player; }
    bool hasPlayer() const { return m_hasPlayer; }

protected:
    // Cleared while a worker thread of the subclass uses the operation.
    void setActive(bool active) { m_active = active; }

private:
    bool m_active { true };
    bool m_cancelled { false };
    CorePlayer* m_player;
    bool m_hasPlayer;
};
