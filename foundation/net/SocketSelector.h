#pragma once

namespace foundation {

class SelectableSocket;

// A node of the list a SocketSelector waits on. The list belongs to the
// selector's user; the selector numbers the nodes from 1 into index on each select.
class SocketSelectorNode {
public:
    virtual ~SocketSelectorNode() = default;
    // Called for the ready node: false reports the select as failed.
    virtual bool acknowledge() = 0;
    // The descriptor to wait on (its own, or its socket's), -1 for none.
    virtual int selectDescriptor() const = 0;

    SocketSelectorNode* next { nullptr };
    int index { 0 };
};

// Waits for a TCP or UDP socket to become readable.
class SocketSelectNode : public SocketSelectorNode {
public:
    bool acknowledge() override { return true; }
    int selectDescriptor() const override;
    void setSocket(const SelectableSocket* socket) { m_socket = socket; }

private:
    const SelectableSocket* m_socket { nullptr };
};

// A pipe that any thread writes to so that a thread waiting in a select wakes.
class SocketWaker : public SocketSelectorNode {
public:
    SocketWaker();
    ~SocketWaker() override;
    SocketWaker(const SocketWaker&) = delete;
    SocketWaker& operator=(const SocketWaker&) = delete;

    bool acknowledge() override { return drain(); }
    int selectDescriptor() const override { return m_readEnd; }

    // Reads one byte of a wake; true when one was there.
    bool drain();
    // Writes one byte; true when it was written. A full pipe already wakes the
    // selector, so a wake that does not fit is lost harmlessly.
    bool wake();
    bool isCreated() const { return m_readEnd != -1; }

private:
    int m_readEnd { -1 };
    int m_writeEnd { -1 };
};

class SocketSelector {
public:
    explicit SocketSelector(SocketSelectorNode* head = nullptr)
        : m_head(head)
    {
    }
    virtual ~SocketSelector() = default;

    void setHead(SocketSelectorNode* head) { m_head = head; }
    SocketSelectorNode* head() const { return m_head; }

    // Waits up to timeoutMs for a node to become readable: its 1-based position,
    // or 0 on time-out or failure (failed tells which).
    virtual int select(unsigned timeoutMs, bool& failed);

private:
    SocketSelectorNode* m_head;
};

} // namespace foundation
