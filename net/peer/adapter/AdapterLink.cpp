// The shared half of an "rtmfp:" net connection: its thread, its streams' records and
// outgoing messages, and the host's addresses.
#include "net/peer/adapter/AdapterLink.h"

#include "net/connections/rtmp/ChunkStream.h"
#include "net/connections/rtmp/MediaTag.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <new>
#include <netinet/in.h>
#include <sys/socket.h>

namespace peer {

bool isServerlessPeerURL(const std::string& command)
{
    static const char kServerless[] = "rtmfp:";
    if (command.size() != sizeof kServerless - 1)
        return false;
    for (size_t i = 0; i < command.size(); ++i) {
        if (std::tolower(uint8_t(command[i])) != kServerless[i])
            return false;
    }
    return true;
}

bool peerServerOfURL(const std::string& url, std::string* host, uint16_t* port)
{
    static const char kPrefix[] = "rtmfp://";
    size_t prefixLength = sizeof kPrefix - 1;
    if (url.size() < prefixLength)
        return false;
    for (size_t i = 0; i < prefixLength; ++i) {
        if (std::tolower(uint8_t(url[i])) != kPrefix[i])
            return false;
    }
    std::string authority = url.substr(prefixLength, url.find('/', prefixLength) - prefixLength);
    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos)
            return false;
        *host = authority.substr(1, close - 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
        portText = rest.empty() ? std::string() : rest.substr(1);
        if (!rest.empty() && portText.empty())
            return false;
    } else {
        size_t colon = authority.find(':');
        *host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            if (portText.empty())
                return false;
        }
    }
    if (host->empty())
        return false;
    *port = 1935;
    if (portText.empty())
        return true;
    if (portText.size() > 5 || portText.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int value = std::stoi(portText);
    if (value < 1 || value > 65535)
        return false;
    *port = uint16_t(value);
    return true;
}

PeerStreamKind peerStreamKindOf(const std::string& text)
{
    if (text == "connectToVDR")
        return PeerStreamKind::Server;
    if (text == "LocalPublisher")
        return PeerStreamKind::LocalPublisher;
    if (text == "directConnections")
        return PeerStreamKind::DirectPublisher;
    if (text.size() >= 2 && (text[0] == 'g' || text[0] == 'G') && text[1] == ':')
        return PeerStreamKind::Group;
    // A peer ID is the 32 bytes of a SHA-256 digest in hexadecimal.
    if (text.size() == 64 && text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos)
        return PeerStreamKind::PeerId;
    return PeerStreamKind::Invalid;
}

std::vector<uint8_t> fetchConnectionData(const std::function<int32_t(uint8_t*, uint32_t)>& copy)
{
    int32_t length = copy(nullptr, 0);
    if (length <= 0)
        return {};
    std::vector<uint8_t> data(static_cast<size_t>(length));
    if (copy(data.data(), uint32_t(length)) != length)
        return {};
    return data;
}

namespace {

// Milliseconds of the steady clock since the clock was made.
class SteadyPublishClock final : public netconn::ConnectionClock {
public:
    int32_t getTime() override
    {
        return int32_t(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
    }

private:
    std::chrono::steady_clock::time_point m_start { std::chrono::steady_clock::now() };
};

} // namespace

// The media sources are those an RTMP connection's writer pulls a publish queue through; here
// only their pull and the message they hold are used.
struct AdapterLink::PublishedMedia {
    AdapterStream* stream { nullptr };
    std::shared_ptr<netconn::PublishQueue> queue;
    netconn::ChunkStream sources[2];
    // Set (under the link's lock) once the queue was removed: nothing more is pulled.
    bool removed { false };
};

AdapterLink::AdapterLink(uint32_t objectEncoding, std::string relayHost)
    : m_publishClock(std::make_shared<SteadyPublishClock>())
    , m_objectEncoding(objectEncoding)
    , m_relayHost(std::move(relayHost))
{
    m_adapter.attach(this);
}

AdapterLink::~AdapterLink()
{
    stopThread();
    // Records closed while no thread ran (a link never started) go while the link is whole.
    m_adapter.endDeferring();
    // A queue its stream still holds wakes nobody from now on.
    std::lock_guard<std::mutex> hold(m_publishedLock);
    for (const std::shared_ptr<PublishedMedia>& media : m_published)
        media->queue->setWake({});
}

bool AdapterLink::startThread(const std::string& url)
{
    // The connect (which may resolve the relay's host) and the loop run on the connection's
    // thread.
    std::string host;
    uint16_t port = 0;
    if (!isServerlessPeerURL(url) && !peerServerOfURL(url, &host, &port))
        return false;
    m_thread = std::thread([this, url, host, port] {
        if (m_adapter.connect(host, port, url) == 1) {
            // Streams closed while the connect was under way go before anything is sent: the
            // connect posts the work deferred meanwhile.
            m_adapter.run();
            return;
        }
        auto* failed = new AdapterEventRecord;
        failed->kind = StatusEventKind;
        failed->code = "NetConnection.Connect.Failed";
        failed->level = "error";
        queueEvent(failed);
    });
    return true;
}

void AdapterLink::stopThread()
{
    // The adapter's close waits (for a bounded time) for the loop to stop, or makes a connect
    // under way fail.
    if (!m_thread.joinable())
        return;
    m_adapter.close();
    m_thread.join();
    // The loop has ended (or never ran): what no protocol thread took runs here from now on.
    m_adapter.endDeferring();
}

void AdapterLink::RecordFree::operator()(AdapterStream* stream) const
{
    if (!memory) {
        delete stream;
        return;
    }
    stream->~AdapterStream();
    memory->give(stream);
}

AdapterStream* AdapterLink::newStream()
{
    StreamRecord record(nullptr, RecordFree { m_recordMemory });
    if (m_recordMemory)
        record.reset(new (m_recordMemory->take()) AdapterStream);
    else
        record.reset(new AdapterStream);
    std::lock_guard<std::mutex> hold(m_streamLock);
    AdapterStream* stream = record.get();
    stream->serial = ++m_lastSerial;
    m_streamRecords.push_back(std::move(record));
    m_openStreams.push_back(stream);
    return stream;
}

AdapterStream* AdapterLink::openStream(uint64_t serial)
{
    if (!serial)
        return nullptr;
    std::lock_guard<std::mutex> hold(m_streamLock);
    for (AdapterStream* stream : m_openStreams) {
        if (stream->serial == serial)
            return stream;
    }
    return nullptr;
}

size_t AdapterLink::streamRecordCount()
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    return m_streamRecords.size();
}

std::string AdapterLink::streamText(AdapterStream* stream, StreamText which)
{
    std::string text;
    if (!stream)
        return text;
    m_adapter.callOnProtocolThread([&] {
        if (which == StreamText::FarId) {
            const char* far = stream->target.farIdentity.peerIdText();
            text = stream->target.text.empty() && far ? far : stream->target.text;
        } else {
            text = which == StreamText::NearNonce ? stream->nearNonce : stream->farNonce;
        }
    });
    return text;
}

void AdapterLink::closeStream(AdapterStream* stream)
{
    {
        std::lock_guard<std::mutex> hold(m_streamLock);
        auto found = std::find(m_openStreams.begin(), m_openStreams.end(), stream);
        if (found == m_openStreams.end())
            return;
        m_openStreams.erase(found);
    }
    // What was queued before the close goes out first: the output is served before the call.
    m_adapter.kickOutput();
    m_adapter.callOrDefer([this] { releaseClosedStreams(); });
}

void AdapterLink::releaseClosedStreams()
{
    std::vector<StreamRecord> closed;
    {
        std::lock_guard<std::mutex> hold(m_streamLock);
        for (auto it = m_streamRecords.begin(); it != m_streamRecords.end();) {
            if (std::find(m_openStreams.begin(), m_openStreams.end(), it->get()) != m_openStreams.end()) {
                ++it;
                continue;
            }
            closed.push_back(std::move(*it));
            it = m_streamRecords.erase(it);
        }
    }
    if (closed.empty())
        return;
    auto isClosed = [&closed](const AdapterStream* stream) {
        return std::any_of(closed.begin(), closed.end(), [stream](const StreamRecord& record) { return record.get() == stream; });
    };
    // Only this thread offers the outgoing queue's head, and it is not offering it now.
    {
        std::lock_guard<std::mutex> hold(m_outgoingLock);
        std::erase_if(m_outgoing, [&](const auto& entry) { return entry.second && isClosed(entry.second); });
    }
    std::vector<std::shared_ptr<PublishedMedia>> dropped;
    {
        std::lock_guard<std::mutex> hold(m_publishedLock);
        for (auto it = m_published.begin(); it != m_published.end();) {
            if (!isClosed((*it)->stream)) {
                ++it;
                continue;
            }
            (*it)->removed = true;
            dropped.push_back(std::move(*it));
            it = m_published.erase(it);
        }
    }
    for (const std::shared_ptr<PublishedMedia>& media : dropped)
        media->queue->setWake({});
    for (const StreamRecord& record : closed)
        m_adapter.releaseStream(record.get());
}

void AdapterLink::sendStreamMessage(AdapterStream* stream, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body)
{
    queueMessage(stream, stream->id, type, timestamp, body);
}

void AdapterLink::sendStreamTag(AdapterStream* stream, netconn::MediaTag* message)
{
    if (message)
        queueTag(std::unique_ptr<netconn::MediaTag>(message), stream);
}

void AdapterLink::addPublishQueue(AdapterStream* stream, std::shared_ptr<netconn::PublishQueue> queue)
{
    if (!stream || !queue)
        return;
    auto media = std::make_shared<PublishedMedia>();
    media->stream = stream;
    media->queue = queue;
    for (int32_t kind : { int32_t(netconn::PublishQueue::Kind::Audio), int32_t(netconn::PublishQueue::Kind::Video) }) {
        media->sources[kind].setPull(netconn::PublishQueue::pullFunction, queue.get());
        media->sources[kind].mode = kind;
    }
    queue->setWake([this] { m_adapter.kickOutput(); });
    std::lock_guard<std::mutex> hold(m_publishedLock);
    m_published.push_back(std::move(media));
}

void AdapterLink::removePublishQueue(const netconn::PublishQueue* queue)
{
    std::shared_ptr<PublishedMedia> removed;
    {
        std::lock_guard<std::mutex> hold(m_publishedLock);
        auto found = std::find_if(m_published.begin(), m_published.end(),
            [queue](const std::shared_ptr<PublishedMedia>& media) { return media->queue.get() == queue; });
        if (found == m_published.end())
            return;
        removed = std::move(*found);
        m_published.erase(found);
        removed->removed = true;
    }
    removed->queue->setWake({});
}

// Each kind's flow takes the held message first, then what the queue gives, until the queue is
// empty or the flow has no room; a message the flow cannot take yet waits in its source.
bool AdapterLink::sendPublished()
{
    std::vector<std::shared_ptr<PublishedMedia>> published;
    {
        std::lock_guard<std::mutex> hold(m_publishedLock);
        published = m_published;
    }
    bool sent = false;
    for (const std::shared_ptr<PublishedMedia>& media : published) {
        for (netconn::ChunkStream& source : media->sources) {
            for (;;) {
                std::unique_ptr<netconn::MediaTag> message;
                {
                    std::lock_guard<std::mutex> hold(m_publishedLock);
                    if (media->removed)
                        break;
                    message.reset(source.message ? std::exchange(source.message, nullptr) : source.pullNext());
                }
                if (!message)
                    break;
                SendResult result = m_adapter.sendMessage(message.get(), media->stream);
                if (result == SendResult::Later) {
                    source.message = message.release();
                    break;
                }
                sent = sent || result == SendResult::Sent;
            }
        }
    }
    return sent;
}

void AdapterLink::sendConnectionMessage(uint8_t type, uint32_t streamId, uint32_t timestamp, const std::vector<uint8_t>& body)
{
    queueMessage(nullptr, streamId, type, timestamp, body);
}

void AdapterLink::queueMessage(AdapterStream* stream, uint32_t streamId, uint8_t type, uint32_t timestamp, const std::vector<uint8_t>& body)
{
    auto tag = std::make_unique<netconn::MediaTag>(uint32_t(body.size()));
    if (!body.empty() && !tag->data())
        return;
    tag->setType(type);
    tag->setStreamId(streamId);
    tag->setTimestamp(timestamp);
    tag->setDataSize(uint32_t(body.size()));
    std::copy(body.begin(), body.end(), tag->data());
    queueTag(std::move(tag), stream);
}

void AdapterLink::queueTag(std::unique_ptr<netconn::MediaTag> tag, AdapterStream* stream)
{
    {
        std::lock_guard<std::mutex> hold(m_outgoingLock);
        m_outgoing.emplace_back(std::move(tag), stream);
    }
    m_adapter.kickOutput();
}

bool AdapterLink::sendQueued()
{
    // The loop offers the queue once a wake-up, and wake-ups merge: everything that can go now
    // goes. A message whose flow is still opening stays at the head, and those behind it wait
    // for its flow; so do the publish queues, whose streams' commands (the publish first) are
    // among those messages.
    bool sent = false;
    for (;;) {
        netconn::MediaTag* tag;
        AdapterStream* stream;
        {
            std::lock_guard<std::mutex> hold(m_outgoingLock);
            if (m_outgoing.empty())
                break;
            tag = m_outgoing.front().first.get();
            stream = m_outgoing.front().second;
        }
        // Only this thread takes messages off the queue, so the head stays while it is offered.
        SendResult result = m_adapter.sendMessage(tag, stream);
        if (result == SendResult::Later)
            return sent;
        sent = sent || result == SendResult::Sent;
        std::lock_guard<std::mutex> hold(m_outgoingLock);
        m_outgoing.pop_front();
    }
    return sendPublished() || sent;
}

AdapterStream* AdapterLink::streamById(uint32_t id)
{
    std::lock_guard<std::mutex> hold(m_streamLock);
    for (AdapterStream* stream : m_openStreams) {
        if (stream->id == id)
            return stream;
    }
    return nullptr;
}

std::vector<AdapterStream*> AdapterLink::streams()
{
    // Closed streams too: the adapter's final clean-up lets go of every flow a record holds.
    std::lock_guard<std::mutex> hold(m_streamLock);
    std::vector<AdapterStream*> all;
    for (const auto& record : m_streamRecords)
        all.push_back(record.get());
    return all;
}

void AdapterLink::sendMessage(netconn::MediaTag* message)
{
    std::unique_ptr<netconn::MediaTag> tag(message);
    // Without a server there is nobody to send connection commands to.
    if (m_adapter.isServerless())
        return;
    queueTag(std::move(tag), nullptr);
}

std::vector<std::vector<uint8_t>> AdapterLink::localAddresses(int family, uint16_t port)
{
    std::vector<std::vector<uint8_t>> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list))
        return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != family)
            continue;
        std::vector<uint8_t> raw(sizeof(sockaddr_in6));
        if (family == AF_INET) {
            std::memcpy(raw.data(), entry->ifa_addr, sizeof(sockaddr_in));
            reinterpret_cast<sockaddr_in*>(raw.data())->sin_port = htons(port);
        } else {
            std::memcpy(raw.data(), entry->ifa_addr, sizeof(sockaddr_in6));
            reinterpret_cast<sockaddr_in6*>(raw.data())->sin6_port = htons(port);
        }
        addresses.push_back(std::move(raw));
    }
    ::freeifaddrs(list);
    return addresses;
}

} // namespace peer
