#pragma once

#include "debug/debugger/DataRecorder.h"
#include "foundation/net/NetworkASync.h"
#include "foundation/net/SocketPlayerServices.h"
#include "gc/GCHeap.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace debugger::testing {

// The runtime's threads run only while a heap exists: one for the object's life.
class HeapScope {
public:
    HeapScope()
    {
        grumel::GCHeapConfig config;
        config.initialSize = 256;
        grumel::GCHeap::enterLockInit();
        grumel::GCHeap::init(config);
    }
    ~HeapScope()
    {
        if (grumel::GCHeap::instance())
            grumel::GCHeap::destroy();
    }
};

// Services for one stand-in player whose connections register with a registry of the test's
// own, installed for the object's life.
class PlayerServices : public foundation::ASyncPlayerServices, public foundation::SocketPlayerServices {
public:
    PlayerServices()
    {
        foundation::ASyncPlayerServices::install(this);
        foundation::SocketPlayerServices::install(this);
    }
    ~PlayerServices()
    {
        purgeAll();
        foundation::ASyncPlayerServices::install(nullptr);
        foundation::SocketPlayerServices::install(nullptr);
    }
    // A pointer that stands for the player; nothing reads through it.
    CorePlayer* player() { return reinterpret_cast<CorePlayer*>(&m_tag); }
    void enqueueASyncMessage(CorePlayer*, foundation::NetworkASyncMessageImpl* message) override { delete message; }
    void flushASyncMessages(CorePlayer*) override { }
    bool isBeingDestroyed(CorePlayer*) override { return false; }
    bool isTerminating(CorePlayer*) override { return false; }
    double clockMillis(CorePlayer*) override { return 0; }
    foundation::ASyncManager* asyncManager(CorePlayer*) override { return &manager; }
    int calcContentVersion(CorePlayer*) override { return 44; }
    int lowestContentVersion(CorePlayer*) override { return 44; }
    bool isNetworkBusy(CorePlayer*) override { return false; }

    // Frees the connections let go, once their connect threads are over.
    void purgeAll()
    {
        for (int i = 0; i < 2500; ++i) {
            manager.purge(nullptr);
            if (!foundation::ASyncManager::Iterator(manager, nullptr).next())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    foundation::ASyncManager manager;

private:
    int m_tag { 0 };
};

// A loopback listening socket on a free port, standing for the debugger.
class LoopbackListener {
public:
    LoopbackListener()
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 1);
        socklen_t size = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (m_peer >= 0)
            ::close(m_peer);
        ::close(m_socket);
    }
    int port() const { return m_port; }
    // The accepted peer, or -1 after the time-out.
    int accept(int timeoutMs = 5000)
    {
        pollfd ready { m_socket, POLLIN, 0 };
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return -1;
        m_peer = ::accept(m_socket, nullptr, nullptr);
        return m_peer;
    }
    int peer() const { return m_peer; }
    // Another socket stands for the debugger's end.
    void adoptPeer(int descriptor) { m_peer = descriptor; }
    // A client socket connected to this listener, whose accepted end becomes the peer.
    int connectClient()
    {
        int client = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(m_port));
        if (::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || accept() < 0) {
            ::close(client);
            return -1;
        }
        return client;
    }
    void write(const std::vector<uint8_t>& bytes) { (void)!::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void closePeer()
    {
        ::close(m_peer);
        m_peer = -1;
    }
    // Reads until the count arrived or the time-out passed.
    std::vector<uint8_t> read(size_t count, int timeoutMs = 5000)
    {
        std::vector<uint8_t> bytes;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (bytes.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd ready { m_peer, POLLIN, 0 };
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            uint8_t chunk[4096];
            ssize_t got = ::recv(m_peer, chunk, std::min(sizeof chunk, count - bytes.size()), 0);
            if (got <= 0)
                break;
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
        return bytes;
    }

private:
    int m_socket { -1 };
    int m_peer { -1 };
    int m_port { 0 };
};

inline std::vector<uint8_t> frameBytes(uint32_t type, const std::vector<uint8_t>& body = {})
{
    DataRecorder recorder;
    recorder.putHeader(uint32_t(body.size()), type);
    recorder.putBytes(body.data(), body.size());
    return std::vector<uint8_t>(recorder.data(), recorder.data() + recorder.length());
}

inline std::vector<uint8_t> u32Bytes(uint32_t value)
{
    return { uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24) };
}

inline std::string hexOf(const uint8_t* bytes, size_t length)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < length; ++i) {
        snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

inline std::string hexOf(const std::vector<uint8_t>& bytes)
{
    return hexOf(bytes.data(), bytes.size());
}

inline std::string hexOf(const DataRecorder& recorder)
{
    return hexOf(recorder.data(), size_t(recorder.length()));
}

// Waits until the condition holds or the time-out passed.
inline bool waitFor(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace debugger::testing

namespace debugger::testing {

// One frame as the debugger reads it.
struct PeerFrame {
    uint32_t type { 0 };
    std::vector<uint8_t> body;
};

// The debugger's end of an accepted connection: whole frames in and out. Bytes are kept until
// their frame is complete, and frames until they are read.
class FakeDebuggerPeer {
public:
    explicit FakeDebuggerPeer(LoopbackListener& listener)
        : m_listener(listener)
    {
    }
    std::optional<PeerFrame> read(int timeoutMs = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (m_frames.empty()) {
            if (std::chrono::steady_clock::now() >= end || !receive(5))
                return std::nullopt;
        }
        PeerFrame frame = m_frames.front();
        m_frames.erase(m_frames.begin());
        return frame;
    }
    // Frames up to and with the first of the type; nothing when it did not come.
    std::optional<std::vector<PeerFrame>> readThrough(uint32_t type, int timeoutMs = 5000)
    {
        std::vector<PeerFrame> frames;
        while (std::optional<PeerFrame> frame = read(timeoutMs)) {
            frames.push_back(*frame);
            if (frame->type == type)
                return frames;
        }
        return std::nullopt;
    }
    // Whether a frame of the type has arrived (waits a little for more bytes).
    bool has(uint32_t type)
    {
        receive(2);
        for (const PeerFrame& frame : m_frames) {
            if (frame.type == type)
                return true;
        }
        return false;
    }
    // Removes the first frame of the type, leaving the others in order.
    void take(uint32_t type)
    {
        for (auto it = m_frames.begin(); it != m_frames.end(); ++it) {
            if (it->type == type) {
                m_frames.erase(it);
                return;
            }
        }
    }
    void send(uint32_t type, const std::vector<uint8_t>& body = {}) { m_listener.write(frameBytes(type, body)); }

private:
    // Takes what arrived within the time; false when the connection ended.
    bool receive(int timeoutMs)
    {
        if (m_listener.peer() < 0)
            return false;
        pollfd ready { m_listener.peer(), POLLIN, 0 };
        if (::poll(&ready, 1, timeoutMs) <= 0)
            return true;
        uint8_t chunk[65536];
        ssize_t got = ::recv(m_listener.peer(), chunk, sizeof chunk, 0);
        if (got <= 0)
            return false;
        m_bytes.insert(m_bytes.end(), chunk, chunk + got);
        while (m_bytes.size() >= 8) {
            uint32_t length = uint32_t(m_bytes[0]) | uint32_t(m_bytes[1]) << 8 | uint32_t(m_bytes[2]) << 16 | uint32_t(m_bytes[3]) << 24;
            if (m_bytes.size() < size_t(length) + 8)
                break;
            PeerFrame frame;
            frame.type = uint32_t(m_bytes[4]) | uint32_t(m_bytes[5]) << 8 | uint32_t(m_bytes[6]) << 16 | uint32_t(m_bytes[7]) << 24;
            frame.body.assign(m_bytes.begin() + 8, m_bytes.begin() + 8 + long(length));
            m_bytes.erase(m_bytes.begin(), m_bytes.begin() + 8 + long(length));
            m_frames.push_back(std::move(frame));
        }
        return true;
    }

    LoopbackListener& m_listener;
    std::vector<uint8_t> m_bytes;
    std::vector<PeerFrame> m_frames;
};

// Little-endian bodies built field by field.
class Body {
public:
    Body& u8(uint8_t v)
    {
        m_bytes.push_back(v);
        return *this;
    }
    Body& u16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
    Body& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
    Body& u64(uint64_t v) { return u32(uint32_t(v)).u32(uint32_t(v >> 32)); }
    Body& text(const std::string& t)
    {
        m_bytes.insert(m_bytes.end(), t.begin(), t.end());
        return u8(0);
    }
    operator std::vector<uint8_t>() const { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

} // namespace debugger::testing
