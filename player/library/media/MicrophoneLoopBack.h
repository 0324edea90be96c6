#pragma once

#include "media/capture/CoreMicrophone.h"
#include "media/sound/SoundXform.h"

#include <memory>

namespace media {
class NetStreamSound;
}

namespace player {

class CorePlayer;

// A microphone played back through the speaker: a viewer of the instance whose packets wait for
// the player's idle step, and the stream sound that decodes them into the mixer (made once the
// mixer is there). Packets captured here come in order and on time, so no jitter buffer holds
// them; without a mixer they are dropped, as a full queue drops them: the sound played is what
// is captured now, never a backlog. Dropping the loopback ends its channel.
class MicrophoneLoopBack {
public:
    explicit MicrophoneLoopBack(std::shared_ptr<media::MicrophoneInstance> instance);
    ~MicrophoneLoopBack();
    MicrophoneLoopBack(const MicrophoneLoopBack&) = delete;
    MicrophoneLoopBack& operator=(const MicrophoneLoopBack&) = delete;

    const media::MicrophoneInstance& instance() const { return m_consumer.instance(); }
    // The idle step: the packets captured since the last one go to the mixer, played under the
    // transform.
    void service(CorePlayer& player, const glimt::sound::SoundXform& transform);

private:
    media::QueuedMicrophoneConsumer m_consumer;
    std::unique_ptr<media::NetStreamSound> m_sound;
    glimt::sound::SoundXform m_transform;
};

} // namespace player
