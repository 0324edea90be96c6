#include "player/library/media/MicrophoneLoopBack.h"

#include "media/sound/SoundMix.h"
#include "media/streams/NetStreamSound.h"
#include "net/connections/rtmp/MediaTag.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"

#include <algorithm>
#include <deque>

namespace player {

MicrophoneLoopBack::MicrophoneLoopBack(std::shared_ptr<media::MicrophoneInstance> instance)
    : m_consumer(std::move(instance), media::MicrophoneConsumer::Viewer)
{
}

MicrophoneLoopBack::~MicrophoneLoopBack() = default;

void MicrophoneLoopBack::service(CorePlayer& player, const glimt::sound::SoundXform& transform)
{
    std::deque<media::MicrophonePacket> packets = m_consumer.take();
    glimt::sound::SoundMix* mixer = player.sound().mixer();
    if (!mixer)
        return;
    if (!m_sound) {
        m_sound = std::make_unique<media::NetStreamSound>(*mixer, &player.sound(), player.contentVersion());
        m_sound->setSpeechJitterBuffer(false);
        // With the enhanced microphone in use the loopback plays through the voice output, as a
        // stream's sound does, so that the echo canceller hears it and keeps it out of capture.
        m_sound->setApiLevel(player.apiLevel());
        m_transform = {};
    }
    m_sound->service();
    if (!(transform == m_transform)) {
        m_transform = transform;
        m_sound->setTransform(transform);
    }
    for (const media::MicrophonePacket& packet : packets) {
        if (packet.payload.empty())
            continue;
        uint32_t size = uint32_t(packet.payload.size());
        netconn::MediaTag message(size);
        if (!message.reserve(size))
            continue;
        std::copy(packet.payload.begin(), packet.payload.end(), message.data());
        message.setType(netconn::MessageType::Audio);
        message.setTimestamp(uint32_t(std::max(packet.time, 0)));
        m_sound->push(message);
    }
}

} // namespace player
