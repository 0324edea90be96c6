#pragma once

// The consumers of a stream's decoded pictures: what shows them (a Video display object, a
// video texture). The stream tells each consumer on the main thread right after a picture was
// decoded; the consumer copies or converts what it needs then, since the decoder's planes are
// overwritten by the next picture. The list holds its consumers weakly: a consumer that goes
// away leaves the list by itself, and one that outlives the stream keeps what it copied.

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

class StreamVideoDecoder;

class DecodedFrameConsumer {
public:
    virtual ~DecodedFrameConsumer() = default;
    // The decoder holds a new picture (its planes, size and codec handle).
    virtual void pictureDecoded(const StreamVideoDecoder& decoder) = 0;
};

class DecodedFrameConsumers {
public:
    // A consumer is listed once, however often it is added.
    void add(const std::shared_ptr<DecodedFrameConsumer>& consumer);
    void remove(const DecodedFrameConsumer* consumer);
    bool contains(const DecodedFrameConsumer* consumer) const;
    // The consumers still alive.
    size_t size() const;
    // Tells every consumer alive, in the order they were added. A consumer may add or remove
    // consumers while it is told: those added hear from the next picture on.
    void pictureDecoded(const StreamVideoDecoder& decoder);

private:
    void dropExpired();

    std::vector<std::weak_ptr<DecodedFrameConsumer>> m_consumers;
};

} // namespace media
