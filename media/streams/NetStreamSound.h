#pragma once

// A net stream's sound on a channel of the process mixer. The stream's audio messages are
// decoded on the main thread (`StreamAudioDecoder`) into blocks of 16-bit samples, queued, and
// taken one by one by the audio thread when the channel asks for more.

#include "media/sound/SoundMix.h"
#include "media/streams/StreamAudioDecoder.h"
#include "net/connections/rtmp/MediaTag.h"

#include <array>
#include <cstdint>
#include <vector>

namespace media {

class NetStreamSound final : public glimt::sound::SoundChannelSource {
public:
    static constexpr int kSlots = 64;

    NetStreamSound(glimt::sound::SoundMix& mixer, glimt::sound::SoundPlayer* player, int32_t contentVersion);
    // Stops the channel; the mixer lets it go before the source does.
    ~NetStreamSound() override;
    NetStreamSound(const NetStreamSound&) = delete;
    NetStreamSound& operator=(const NetStreamSound&) = delete;

    // Main thread. Decodes an audio message and queues its samples, starting the channel at the
    // first block; false for a format not decoded here or a full queue (the caller offers the
    // message again later).
    bool push(const netconn::MediaTag& message);
    // No more messages come: the last waiting frame is queued, and the channel ends once the
    // queued blocks have played.
    void markEnded();
    int queuedBlocks();
    bool started() const { return m_channel != nullptr; }

    // Audio thread, sound lock held.
    bool pull(glimt::sound::CSoundChannel& channel) override;

private:
    struct Block {
        std::vector<int16_t> samples;
        int32_t frames { 0 };
    };

    bool queueSamples(std::vector<int16_t> samples);
    bool startChannel();

    glimt::sound::SoundMix& m_mixer;
    glimt::sound::SoundPlayer* m_player;
    int32_t m_contentVersion;
    StreamAudioDecoder m_decoder;
    glimt::sound::CSoundChannel* m_channel { nullptr };
    uint32_t m_formatFlags { 0 };
    std::array<Block, kSlots> m_blocks;
    int m_head { 0 };
    int m_count { 0 };
    bool m_ended { false };
};

} // namespace media
