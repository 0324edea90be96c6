// The group's registry of multicast streams: the streams it publishes and plays, by stream ID.

#include "net/peer/crypto/CryptoAdapter.h"
#include "net/peer/engine/RtmfpInstance.h"
#include "net/peer/groups/Group.h"
#include "net/peer/groups/MulticastStreamEnds.h"
#include "net/peer/groups/MulticastStreamWire.h"
#include "net/peer/support/ObjectSnapshots.h"
#include "net/peer/support/SortedSet.h"

namespace peer {

// A listener that leaves this as it is declines the stream: streamForDescriptor then finds it
// closed and starts neither its idle watch nor its push requests.
void GroupEventListener::onStreamKnown(Group*, void*, MulticastStreamSubscriber* stream)
{
    stream->close();
}

std::vector<RefPtr<MulticastStream>> Group::streams() const
{
    return valuesOf<MulticastStream>(*m_streams);
}

int32_t Group::streamCount() const
{
    return m_streams->size();
}

void Group::closeStreams()
{
    // The loop walks a snapshot that holds references, so a stream that leaves the registry while
    // closing neither upsets the iteration nor dies in the middle of its close.
    for (const RefPtr<MulticastStream>& stream : streams())
        stream->MulticastStream::close();
    m_streams->clear();
}

MulticastStreamPublisher* Group::publishStream(const uint8_t* metadata, uint32_t length)
{
    // Null metadata passes only with a length of zero.
    if (m_closed || (length && !metadata))
        return nullptr;
    RefPtr<MulticastStreamPublisher> publisher = makeRef<MulticastStreamPublisher>(this);
    if (!publisher->addMetadata(metadata, length))
        return nullptr;
    RefPtr<ByteBuffer> id = makeRef<ByteBuffer>();
    // IDs are drawn until one is not yet in the registry. A failing random source gives up before
    // anything is registered.
    do {
        uint8_t bytes[kStreamIdLength];
        if (!m_instance->cryptoAdapter()->randomBytes(bytes, sizeof bytes))
            return nullptr;
        // Append adds to what the buffer holds, so a second draw must start from empty or it would
        // extend the rejected ID.
        id->setLength(0);
        id->append(bytes, sizeof bytes);
    } while (m_streams->get(id.get()));
    if (!m_streams->put(publisher.get(), id.get()))
        return nullptr;
    publisher->setStreamId(*id);
    // The local reference ends here, so the pointer handed out relies on the registry's entry.
    return publisher.get();
}

MulticastStream* Group::streamForDescriptor(const uint8_t* descriptor, uint32_t length)
{
    if (!descriptor || m_closed)
        return nullptr;
    // The listener's callback may drop the last outside reference to the group, which is still
    // used afterwards.
    RefPtr<Group> keep = keepAlive(this);
    RefPtr<MulticastStreamSubscriber> subscriber = makeRef<MulticastStreamSubscriber>(this);
    if (!subscriber->parseDescriptor(descriptor, length)) {
        subscriber->MulticastStream::close();
        return nullptr;
    }
    const ByteBuffer* id = subscriber->streamId();
    // The registry holds publishers too, so the match may be a stream this group publishes;
    // subscribeStream leaves it to asSubscriber to sort that out.
    if (auto* known = static_cast<MulticastStream*>(m_streams->get(id))) {
        // The new record never joined the group: it goes without a trace.
        subscriber->MulticastStream::close();
        return known;
    }
    if (!m_streams->put(subscriber.get(), id)) {
        subscriber->MulticastStream::close();
        return nullptr;
    }
    // Registration comes before this call, so the listener can already look the stream up by its
    // ID. Without a listener nobody can want the stream, and it closes at once.
    if (m_listener)
        m_listener->onStreamKnown(this, m_attachment, subscriber.get());
    else
        subscriber->close();
    // The callback may have closed the stream, and a closed one must not start asking for data.
    if (!subscriber->isClosed()) {
        subscriber->restartIdleWatch();
        subscriber->startPushRequests();
    }
    return subscriber.get();
}

MulticastStreamSubscriber* Group::subscribeStream(const uint8_t* descriptor, uint32_t length)
{
    MulticastStream* stream = streamForDescriptor(descriptor, length);
    return stream ? stream->asSubscriber() : nullptr;
}

MulticastStreamSubscriber* Group::findStream(const uint8_t* id, uint32_t length) const
{
    if (!id)
        return nullptr;
    RefPtr<ByteBuffer> key = makeRef<ByteBuffer>();
    key->append(id, length);
    auto* stream = static_cast<MulticastStream*>(m_streams->get(key.get()));
    return stream ? stream->asSubscriber() : nullptr;
}

void Group::removeStream(MulticastStream* stream, const ByteBuffer& id)
{
    // The ID alone does not prove ownership: a duplicate that streamForDescriptor discarded
    // carries the same ID and must not evict the registered stream.
    if (m_streams->get(&id) == stream)
        m_streams->remove(&id);
}

} // namespace peer
