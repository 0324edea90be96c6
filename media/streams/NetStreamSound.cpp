#include "media/streams/NetStreamSound.h"

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundFormat.h"

#include <mutex>

namespace media {

using glimt::sound::CSoundChannel;

namespace {

// The mixer's rate codes.
int rateCodeOf(int32_t rate)
{
    return rate >= 44100 ? 3 : rate >= 22050 ? 2 : rate >= 11025 ? 1 : 0;
}

} // namespace

NetStreamSound::NetStreamSound(glimt::sound::SoundMix& mixer, glimt::sound::SoundPlayer* player, int32_t contentVersion)
    : m_mixer(mixer)
    , m_player(player)
    , m_contentVersion(contentVersion)
{
}

NetStreamSound::~NetStreamSound()
{
    if (!m_channel)
        return;
    // Marked under the lock the mix passes the channel over; the purge unlinks it, and only then
    // may the source go.
    {
        std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
        m_channel->requestStop();
    }
    m_mixer.purgeStopped();
    m_channel->release();
}

bool NetStreamSound::startChannel()
{
    glimt::sound::SoundDescriptor descriptor;
    descriptor.formatFlags = m_formatFlags;
    descriptor.owner = this;
    descriptor.dataComplete = 1;
    auto* channel = new CSoundChannel(m_player, this);
    channel->copyDescriptor(descriptor);
    channel->setSource(this);
    // The stream keeps the creator's reference for as long as it may stop the channel; the
    // mixer takes its own.
    if (!m_mixer.startChannel(*channel, m_contentVersion)) {
        channel->release();
        return false;
    }
    m_channel = channel;
    return true;
}

bool NetStreamSound::push(const netconn::MediaTag& message)
{
    if (queuedBlocks() >= kSlots - 1)
        return false;
    if (!m_decoder.decode(message))
        return false;
    return queueSamples(m_decoder.takeSamples());
}

void NetStreamSound::markEnded()
{
    m_decoder.finish();
    queueSamples(m_decoder.takeSamples());
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    m_ended = true;
}

bool NetStreamSound::queueSamples(std::vector<int16_t> samples)
{
    int32_t channels = m_decoder.channels();
    if (samples.empty() || channels <= 0)
        return true;
    if (!m_channel) {
        m_formatFlags = glimt::sound::makeFormatFlags(
            glimt::sound::kFormatPcmNative, rateCodeOf(m_decoder.sampleRate()), true, channels == 2);
        if (!startChannel())
            return false;
    }
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    if (m_count >= kSlots - 1)
        return false;
    Block& block = m_blocks[size_t((m_head + m_count) % kSlots)];
    block.frames = int32_t(samples.size()) / channels;
    block.samples = std::move(samples);
    ++m_count;
    return true;
}

int NetStreamSound::queuedBlocks()
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    return m_count;
}

bool NetStreamSound::pull(CSoundChannel& channel)
{
    if (m_count == 0)
        return !m_ended;
    // The block taken last stays untouched while the decoder reads it: the queue keeps one slot
    // free for that.
    Block& block = m_blocks[size_t(m_head)];
    m_head = (m_head + 1) % kSlots;
    --m_count;
    glimt::sound::SoundDescriptor& descriptor = *channel.descriptor();
    descriptor.samples = reinterpret_cast<const uint8_t*>(block.samples.data());
    descriptor.dataLength = uint32_t(block.samples.size() * sizeof(int16_t));
    descriptor.sampleCount = block.frames;
    descriptor.seekSamples = 0;
    channel.availableSamples = block.frames;
    if (glimt::sound::SoundDecoder* decoder = channel.decoder())
        decoder->start(&descriptor, false, false);
    return true;
}

} // namespace media
