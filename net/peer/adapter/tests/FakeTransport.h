/*
 * Plays the transport side of an RtmfpConnectionAdapter and runs the adapter against it for a
 * test. Messages queued by the test wait in a deque until sendQueued hands the front one to the
 * adapter's sendMessage and records the outcome; events and received messages come the other way
 * into public vectors. One mutex guards the deque and these records, so a test looks at them
 * through waitFor while the loop is running. RunningAdapter joins the two halves: it attaches the
 * transport, connects, and starts the loop thread only when connect returns 1.
 */
#pragma once

// A net connection for adapter tests: outgoing messages queued with their stream, events and
// received messages kept under a lock, the stop noted. The adapter runs its loop on a thread of
// its own; the test's thread plays the script thread.

#include "net/connections/rtmp/MediaTag.h"
#include "net/peer/adapter/RtmfpConnectionAdapter.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>

namespace peer::testing {

// A copy of a message's fields and body, which stays readable after the MediaTag itself is
// deleted. It serves both directions, received and sent.
struct ReceivedTag {
    uint8_t type;
    uint32_t streamId;
    uint32_t timestamp;
    std::vector<uint8_t> body;
    AdapterStream* owner;
};

class FakeTransport : public AdapterTransport {
public:
    FakeTransport() { m_context.netConnection = this; }
    // Messages still queued belong to the transport, since queue took them over; those that
    // sendQueued finished with were deleted there.
    ~FakeTransport() override
    {
        for (auto& [tag, stream] : m_outgoing)
            delete tag;
    }

    // Takes ownership of the record, which then lives in events until the transport is destroyed.
    void queueEvent(AdapterEventRecord* record) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        events.emplace_back(record);
    }
    // Takes the message over: its body is copied out first because the tag is deleted before
    // returning. Without a context the recorded owner is null.
    void receiveMessage(netconn::MediaTag* message, FlowSlot* context, RecvFlow*) override
    {
        std::lock_guard<std::mutex> hold(m_lock);
        received.push_back({ message->type(), message->streamId(), message->timestamp(),
            std::vector<uint8_t>(message->data(), message->data() + message->dataSize()), context ? context->owner : nullptr });
        delete message;
    }
    // Handles at most one message a call. The lock is dropped while the adapter sends, because the
    // mutex is not recursive and a call back into queueEvent or queue would otherwise deadlock.
    // The front entry is still the same one afterwards: queue only appends at the back, and this
    // method alone removes, so it must not run on two threads at once.
    bool sendQueued() override
    {
        netconn::MediaTag* tag;
        AdapterStream* stream;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_outgoing.empty())
                return false;
            std::tie(tag, stream) = m_outgoing.front();
        }
        SendResult result = adapter->sendMessage(tag, stream);
        // The message stays at the front, neither recorded nor deleted, so the next call tries it
        // again before any later one and the order holds.
        if (result == SendResult::Later)
            return false;
        bool sent = result == SendResult::Sent;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_outgoing.pop_front();
            sentMessages.push_back({ tag->type(), tag->streamId(), tag->timestamp(),
                std::vector<uint8_t>(tag->data(), tag->data() + tag->dataSize()), stream });
            // Kept in step with sentMessages: entry i tells whether message i was sent. A message
            // that failed is recorded with false and is gone from the queue too.
            sentResults.push_back(sent);
        }
        delete tag;
        return sent;
    }
    void sendMessage(netconn::MediaTag* message) override { queue(message, nullptr); }
    void stopped() override { ++stopCount; }
    void peerInfoDue() override { ++peerInfoDueCount; }
    void serverLost() override { ++serverLostCount; }
    // Builds one socket address for each entry of hostAddresses in the asked family. The port
    // comes in host order and is stored in network order: 1935 (0x078F) becomes the bytes 07 8F.
    // Every buffer has the size of sockaddr_in6, so for IPv4 the bytes after the sockaddr_in stay
    // zero.
    std::vector<std::vector<uint8_t>> localAddresses(int family, uint16_t port) override
    {
        std::vector<std::vector<uint8_t>> result;
        for (const auto& [text, fam] : hostAddresses) {
            if (fam != family)
                continue;
            std::vector<uint8_t> raw(sizeof(sockaddr_in6));
            if (family == AF_INET) {
                auto* address = reinterpret_cast<sockaddr_in*>(raw.data());
                address->sin_family = AF_INET;
                address->sin_port = htons(port);
                inet_pton(AF_INET, text.c_str(), &address->sin_addr);
            } else {
                auto* address = reinterpret_cast<sockaddr_in6*>(raw.data());
                address->sin6_family = AF_INET6;
                address->sin6_port = htons(port);
                inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
            }
            result.push_back(raw);
        }
        return result;
    }
    std::string relayProxyHost() override { return relayHost; }
    uint16_t relayProxyPort() override { return relayPort; }
    // A non-empty relayServers answers for whatever host is asked; otherwise the base class looks
    // the host up.
    std::vector<std::vector<uint8_t>> relayAddresses(const std::string& host) override
    {
        return relayServers.empty() ? AdapterTransport::relayAddresses(host) : relayServers;
    }
    // Adding to clockAdvance lets a test pass a long timeout without waiting: with 60000 the
    // adapter sees a minute gone by. Lowering it again would make the clock run backwards.
    uint64_t loopClock() override { return AdapterTransport::loopClock() + clockAdvance.load(); }
    std::string playerText() override { return "test"; }
    uint32_t currentTime() override { return 1234; }
    FlowSlot* connectionContext() override { return &m_context; }
    AdapterStream* streamById(uint32_t id) override
    {
        for (AdapterStream* stream : streamList) {
            if (stream->id == id)
                return stream;
        }
        return nullptr;
    }
    std::vector<AdapterStream*> streams() override { return streamList; }

    // Script thread: queues a message of a stream (null: the connection) and wakes the output.
    void queue(netconn::MediaTag* tag, AdapterStream* stream)
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_outgoing.emplace_back(tag, stream);
        }
        // The kick comes after the lock is released, so the loop thread can enter sendQueued at
        // once. Before the adapter is set, the message just waits in the queue.
        if (adapter)
            adapter->kickOutput();
    }
    // Builds the message from plain bytes and passes it on to queue, which owns it from then on.
    // Without a stream it carries stream ID 0.
    void queueData(AdapterStream* stream, uint8_t type, const std::vector<uint8_t>& body, uint32_t timestamp = 0)
    {
        auto* tag = new netconn::MediaTag(uint32_t(body.size()));
        tag->setType(type);
        tag->setStreamId(stream ? stream->id : 0);
        tag->setTimestamp(timestamp);
        tag->setDataSize(uint32_t(body.size()));
        std::copy(body.begin(), body.end(), tag->data());
        queue(tag, stream);
    }

    // Checks the predicate every 2 ms with the lock held, so the predicate may read the records
    // directly but must not call statusCodes, queue or anything else that locks, or it deadlocks.
    // The predicate is tested before the time, so it runs at least once even with a limit of 0.
    template<typename Predicate>
    bool waitFor(Predicate done, int ms = 5000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (done())
                    return true;
            }
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::vector<std::string> statusCodes()
    {
        std::lock_guard<std::mutex> hold(m_lock);
        std::vector<std::string> codes;
        for (const auto& event : events) {
            if (event->kind == StatusEventKind)
                codes.push_back(event->code + "/" + event->level);
        }
        return codes;
    }

    RtmfpConnectionAdapter* adapter { nullptr };
    std::vector<std::unique_ptr<AdapterEventRecord>> events;
    std::vector<ReceivedTag> received;
    std::vector<ReceivedTag> sentMessages;
    std::vector<bool> sentResults;
    std::atomic<int> stopCount { 0 };
    std::atomic<int> peerInfoDueCount { 0 };
    std::atomic<int> serverLostCount { 0 };
    std::vector<std::pair<std::string, int>> hostAddresses;
    std::string relayHost;
    uint16_t relayPort { 3478 };
    // The relay host's addresses in place of the resolver's, when given.
    std::vector<std::vector<uint8_t>> relayServers;
    // Milliseconds the adapter's clock runs ahead of the steady clock; the adapter reads it when
    // its loop next wakes.
    std::atomic<uint64_t> clockAdvance { 0 };
    std::vector<AdapterStream*> streamList;

private:
    std::mutex m_lock;
    FlowSlot m_context;
    std::deque<std::pair<netconn::MediaTag*, AdapterStream*>> m_outgoing;
};

// An adapter with its transport and loop thread: connected at construction to the URL, its
// loop started; closed and joined by the destructor.
class RunningAdapter {
public:
    explicit RunningAdapter(const std::string& url = "rtmfp:", RandomSource* random = nullptr, const std::string& relayHost = "",
        uint16_t relayPort = 3478)
        : adapter(random)
    {
        transport.relayHost = relayHost;
        transport.relayPort = relayPort;
        start(std::string(), 0, url);
    }
    // Connected to the server at the host and port by the URL, once prepare has set the
    // transport up.
    RunningAdapter(const std::string& host, uint16_t port, const std::string& url, const std::function<void(FakeTransport&)>& prepare)
    {
        // The transport is set up before connect, so the adapter finds these settings from its
        // first question on.
        prepare(transport);
        start(host, port, url);
    }
    ~RunningAdapter() { stop(); }
    // Closing comes first because join waits for run to return. A test may call this early: the
    // destructor then closes again but finds no thread left to join.
    void stop()
    {
        adapter.close();
        if (m_thread.joinable())
            m_thread.join();
    }
    // The IPv4 socket's address on the loopback interface, as a socket address.
    std::vector<uint8_t> loopbackAddress()
    {
        std::vector<uint8_t> raw(sizeof(sockaddr_in6));
        auto* address = reinterpret_cast<sockaddr_in*>(raw.data());
        address->sin_family = AF_INET;
        address->sin_port = htons(adapter.localPort(AF_INET));
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return raw;
    }

    FakeTransport transport;
    // Declared after the transport, and so destroyed before it, since the adapter was given a
    // pointer to the transport.
    RtmfpConnectionAdapter adapter;
    int32_t connectResult { 0 };
    // Stays 99 until run returns, so a test can tell a loop that has not ended from one with a
    // result.
    std::atomic<int32_t> runResult { 99 };

private:
    void start(const std::string& host, uint16_t port, const std::string& url)
    {
        // Set before attach and connect, so that a call back into the transport during either
        // already finds the adapter.
        transport.adapter = &adapter;
        adapter.attach(&transport);
        connectResult = adapter.connect(host, port, url);
        // With any other result no thread exists and runResult keeps its first value.
        if (connectResult == 1)
            m_thread = std::thread([this] { runResult = adapter.run(); });
    }

    std::thread m_thread;
};

} // namespace peer::testing
