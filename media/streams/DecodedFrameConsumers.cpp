#include "media/streams/DecodedFrameConsumers.h"

#include <algorithm>

namespace media {

void DecodedFrameConsumers::add(const std::shared_ptr<DecodedFrameConsumer>& consumer)
{
    dropExpired();
    if (!consumer || contains(consumer.get()))
        return;
    m_consumers.push_back(consumer);
}

void DecodedFrameConsumers::remove(const DecodedFrameConsumer* consumer)
{
    std::erase_if(m_consumers, [consumer](const std::weak_ptr<DecodedFrameConsumer>& listed) {
        std::shared_ptr<DecodedFrameConsumer> alive = listed.lock();
        return !alive || alive.get() == consumer;
    });
}

bool DecodedFrameConsumers::contains(const DecodedFrameConsumer* consumer) const
{
    return std::any_of(m_consumers.begin(), m_consumers.end(), [consumer](const std::weak_ptr<DecodedFrameConsumer>& listed) {
        std::shared_ptr<DecodedFrameConsumer> alive = listed.lock();
        return alive && alive.get() == consumer;
    });
}

size_t DecodedFrameConsumers::size() const
{
    return size_t(std::count_if(m_consumers.begin(), m_consumers.end(),
        [](const std::weak_ptr<DecodedFrameConsumer>& listed) { return !listed.expired(); }));
}

std::shared_ptr<DecodedFrameConsumer> DecodedFrameConsumers::first() const
{
    for (const std::weak_ptr<DecodedFrameConsumer>& listed : m_consumers) {
        if (std::shared_ptr<DecodedFrameConsumer> alive = listed.lock())
            return alive;
    }
    return nullptr;
}

void DecodedFrameConsumers::pictureShown(const glimt::video::VideoCodecHandle& picture)
{
    // Told from a copy held strongly: a consumer changing the list, or letting go of another
    // consumer, cannot pull an entry from under the walk.
    std::vector<std::shared_ptr<DecodedFrameConsumer>> told;
    told.reserve(m_consumers.size());
    for (const std::weak_ptr<DecodedFrameConsumer>& listed : m_consumers) {
        if (std::shared_ptr<DecodedFrameConsumer> alive = listed.lock())
            told.push_back(std::move(alive));
    }
    for (const std::shared_ptr<DecodedFrameConsumer>& consumer : told)
        consumer->pictureShown(picture);
    dropExpired();
}

void DecodedFrameConsumers::dropExpired()
{
    std::erase_if(m_consumers, [](const std::weak_ptr<DecodedFrameConsumer>& listed) { return listed.expired(); });
}

} // namespace media
