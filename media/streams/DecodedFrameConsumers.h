#pragma once

// The consumers of a stream's decoded pictures: what shows them (a Video display object, a
// video texture). The stream tells each consumer on the main thread when a picture's time has
// come (`StreamVideoOutput`); the consumer copies or converts what it needs then, since the
// picture's planes are reused once the next one shows. The list holds its consumers weakly: a
// consumer that goes away leaves the list by itself, and one that outlives the stream keeps what
// it copied.

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {
struct VideoCodecHandle;
}

namespace media {

class DecodedFrameConsumer {
public:
    virtual ~DecodedFrameConsumer() = default;
    // A new picture is due (its planes, size and colour table).
    virtual void pictureShown(const glimt::video::VideoCodecHandle& picture) = 0;
};

class DecodedFrameConsumers {
public:
    // A consumer is listed once, however often it is added.
    void add(const std::shared_ptr<DecodedFrameConsumer>& consumer);
    void remove(const DecodedFrameConsumer* consumer);
    bool contains(const DecodedFrameConsumer* consumer) const;
    // The consumers still alive.
    size_t size() const;
    // The first of them still alive, or null.
    std::shared_ptr<DecodedFrameConsumer> first() const;
    // Tells every consumer alive, in the order they were added. A consumer may add or remove
    // consumers while it is told: those added hear from the next picture on.
    void pictureShown(const glimt::video::VideoCodecHandle& picture);

private:
    void dropExpired();

    std::vector<std::weak_ptr<DecodedFrameConsumer>> m_consumers;
};

} // namespace media
