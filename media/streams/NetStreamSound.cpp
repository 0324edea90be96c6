#include "media/streams/NetStreamSound.h"

#include "media/sound/SoundDecoder.h"
#include "media/sound/SoundFormat.h"

#include <algorithm>
#include <mutex>

namespace media {

using glimt::sound::CSoundChannel;

namespace {

constexpr int32_t kMixerRate = 44100;

// The mixer's rate code for a rate it plays as it is, -1 for any other rate.
int rateCodeOf(int32_t rate)
{
    for (int code = 0; code < 4; ++code) {
        if (glimt::sound::sampleRateOfCode(code) == rate)
            return code;
    }
    // Some encoders write 5,513 Hz for the lowest rate.
    return rate == 5513 ? 0 : -1;
}

// Interleaved frames from one channel count to another: mono doubled, stereo averaged.
std::vector<int16_t> remixChannels(const std::vector<int16_t>& samples, int32_t from, int32_t to)
{
    if (from == to)
        return samples;
    std::vector<int16_t> out;
    if (from == 1) {
        out.reserve(samples.size() * 2);
        for (int16_t sample : samples) {
            out.push_back(sample);
            out.push_back(sample);
        }
        return out;
    }
    out.reserve(samples.size() / 2);
    for (size_t i = 0; i + 1 < samples.size(); i += 2)
        out.push_back(int16_t((int32_t(samples[i]) + int32_t(samples[i + 1])) / 2));
    return out;
}

} // namespace

NetStreamSound::NetStreamSound(glimt::sound::SoundMix& mixer, glimt::sound::SoundPlayer* player, int32_t contentVersion)
    : m_mixer(mixer)
    , m_player(player)
    , m_contentVersion(contentVersion)
{
    m_decoder.setLossConcealment(true);
}

NetStreamSound::~NetStreamSound()
{
    m_voice.reset();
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

bool NetStreamSound::createStreamSoundOutput()
{
    if (!m_voiceRefused && StreamVoiceOutputs::wanted(m_apiLevel) && startVoice())
        return true;
    return startChannel();
}

bool NetStreamSound::startVoice()
{
    std::unique_ptr<StreamVoiceOutput> voice = StreamVoiceOutputs::make(*this);
    std::string error;
    if (!voice || !voice->start(error)) {
        // A voice unit that cannot play leaves the sound on the mixer.
        m_voiceRefused = true;
        return false;
    }
    m_voice = std::move(voice);
    return true;
}

void NetStreamSound::updateOutput()
{
    if (!started())
        return;
    bool wanted = StreamVoiceOutputs::wanted(m_apiLevel);
    if (!wanted)
        m_voiceRefused = false;
    if (wanted == playsThroughVoice() || (wanted && m_voiceRefused))
        return;
    if (m_voice)
        stopVoice();
    else
        stopChannel();
    createStreamSoundOutput();
}

void NetStreamSound::stopChannel()
{
    {
        std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
        // Once marked, the mix reads the channel's block no more: what its decoder has not read of
        // it is the new output's. What the mix read is in buffers the device still plays, so the
        // new output takes up after it, not after the played count, which lags the mix by the
        // device's queue and counts the silence played while the queue was dry.
        m_channel->requestStop();
        if (m_channelReading) {
            const Block& block = m_blocks[size_t((m_head + kSlots - 1) % kSlots)];
            int32_t unread = std::clamp(m_channel->availableSamples, 0, block.frames);
            requeueTaken(block.frames - unread);
        }
        m_channelReading = false;
        m_handedCount = 0;
        m_handedEnd44 = 0;
    }
    m_mixer.purgeStopped();
    m_channel->release();
    m_channel = nullptr;
}

void NetStreamSound::hold(bool held)
{
    if (held == m_held)
        return;
    m_held = held;
    if (held) {
        if (m_voice)
            stopVoice();
        else if (m_channel)
            stopChannel();
        return;
    }
    if (queuedBlocks() > 0)
        createStreamSoundOutput();
}

void NetStreamSound::stopVoice()
{
    // Once the output is gone its thread reads no more; the sound lock is not held here, since
    // the output's thread takes it while the unit waits for it.
    m_voice.reset();
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    if (m_voiceReading)
        requeueTaken(m_voiceFrame);
    m_voiceReading = false;
    m_voiceFrame = 0;
    m_voicePlayed44 = 0;
    m_handedCount = 0;
    m_handedEnd44 = 0;
}

void NetStreamSound::requeueTaken(int32_t playedFrames)
{
    Block& block = m_blocks[size_t((m_head + kSlots - 1) % kSlots)];
    if (playedFrames >= block.frames)
        return;
    if (playedFrames > 0) {
        block.samples.erase(block.samples.begin(), block.samples.begin() + ptrdiff_t(playedFrames) * m_outputChannels);
        int64_t playedMs = int64_t(playedFrames) * 1000 / m_outputRate;
        block.timeMs += playedMs;
        block.mediaMs = std::max<int64_t>(0, block.mediaMs - playedMs);
        block.frames -= playedFrames;
    }
    // The slot behind the head is the one taken last, never written while it is read.
    m_head = (m_head + kSlots - 1) % kSlots;
    ++m_count;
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
    if (!m_transform.isIdentity())
        channel->setTransform(m_transform);
    // The stream keeps the creator's reference for as long as it may stop the channel; the
    // mixer takes its own.
    if (!m_mixer.startChannel(*channel, m_contentVersion)) {
        channel->release();
        return false;
    }
    m_channel = channel;
    return true;
}

void NetStreamSound::setTransform(const glimt::sound::SoundXform& transform)
{
    m_transform = transform;
    m_voiceVolume.store(transform.volume);
    if (m_channel)
        m_channel->setTransform(transform);
}

bool NetStreamSound::push(const netconn::MediaTag& message)
{
    uint8_t format = message.dataSize() ? uint8_t(message.payloadU8(0) >> 4) : 0;
    // G.711 and Speex: packets of speech that may come late or out of order.
    bool speech = format == glimt::sound::kFormatAlaw || format == glimt::sound::kFormatMulaw
        || format == glimt::sound::kFormatSpeex;
    if (m_speechJitterBuffer && speech)
        return pushSpeech(message, format);
    if (!StreamAudioThread::decodes(message))
        return false;
    if (!m_thread)
        m_thread = std::make_unique<StreamAudioThread>(static_cast<PcmFormatListener*>(this), nullptr, kSlots, m_aacPrimingUs);
    if (!m_thread->queue(message, m_skipped))
        return false;
    if (m_firstPushedMs < 0)
        m_firstPushedMs = message.timestamp();
    m_skipped = false;
    serviceDecoded();
    return true;
}

void NetStreamSound::service()
{
    updateOutput();
    serviceDecoded();
    serviceSpeech();
}

void NetStreamSound::pcmFormatChanged(uint32_t, const PcmFormat& format)
{
    m_pcm = { int32_t(format.sampleRate), int32_t(format.channels), format.soundFormat };
}

void NetStreamSound::serviceDecoded()
{
    if (!m_thread)
        return;
    PcmBufferPool& pool = m_thread->pool();
    m_pcmRead.resize(StreamAudioThread::kPoolBufferBytes);
    // Bounds one service however the pool answers (a format marker reads nothing).
    constexpr int kMaxReadsPerService = 4 * int(StreamAudioThread::kPoolBuffers);
    bool read = false;
    for (int reads = 0; reads < kMaxReadsPerService && queuedBlocks() < kSlots - 1; ++reads) {
        uint32_t timeMs = 0;
        uint32_t bytes = pool.read(m_pcmRead.data(), uint32_t(m_pcmRead.size()), timeMs);
        if (!bytes) {
            if (!pool.filledCount())
                break;
            continue;
        }
        read = true;
        if (m_pcm.rate <= 0 || m_pcm.channels < 1)
            continue;
        // Each run of sound carries its own time: after sound left out the time heard jumps.
        if (m_outputRate)
            m_baseTimeMs = int64_t(timeMs) - m_framesQueued * 1000 / m_outputRate;
        else
            m_baseTimeMs = timeMs;
        m_timeKnown = true;
        const int16_t* first = reinterpret_cast<const int16_t*>(m_pcmRead.data());
        queueSamples(std::vector<int16_t>(first, first + bytes / sizeof(int16_t)), m_pcm);
    }
    if (read)
        m_thread->wake();
    if (m_endRequested && !m_ended && m_thread->drained() && !pool.filledCount())
        finishEnded();
}

bool NetStreamSound::waitUntilDecoded(int timeoutMs)
{
    if (!m_thread)
        return true;
    bool idle = m_thread->waitUntilIdle(timeoutMs);
    serviceDecoded();
    return idle;
}

// G.711 steps 10 ms through its buffer, Speex 20 ms (a frame); a new format starts a new buffer.
// The buffer keeps the packets as they came: they are decoded in the order of their times as they
// leave it, since a Speex decoder carries what it heard from one packet into the next.
bool NetStreamSound::pushSpeech(const netconn::MediaTag& message, uint8_t format)
{
    uint32_t spanMs = speechSpanOf(message, format);
    if (!spanMs)
        return true;
    bool speex = format == glimt::sound::kFormatSpeex;
    if (!m_jitter || m_speechFormat != format) {
        // The old format's packets still held, and what its decoder holds back (G.711's last
        // 30 samples), are heard before the new format starts.
        if (m_jitter)
            playOutSpeech();
        constexpr int32_t kG711StepMs = 10;
        constexpr int32_t kSpeexStepMs = 20;
        m_jitter = std::make_unique<SpeechJitterBuffer>(speex ? kSpeexStepMs : kG711StepMs);
        m_speechFormat = format;
        m_speechMissing = 0;
        m_speechPuts = 0;
        m_speechStarted = false;
    }
    m_speechSpanMs = spanMs;
    // The buffer keeps the delay its start gives it: the packets held before the first step.
    if (m_speechPuts == 0)
        m_jitter->setMargin(int32_t(m_speechSpanMs) * (kSpeechPrebufferPackets - 1));
    m_jitter->put(message.data(), message.dataSize(), message.timestamp(), m_speechSpanMs);
    ++m_speechPuts;
    serviceSpeech();
    return true;
}

// The time a speech packet spans: G.711 a sample a byte at 8 kHz; a Speex packet's frames are
// only known by decoding it, which a decoder of its own does (its output is not heard).
uint32_t NetStreamSound::speechSpanOf(const netconn::MediaTag& message, uint8_t format)
{
    if (message.dataSize() < 2)
        return 0;
    if (format != glimt::sound::kFormatSpeex)
        return std::max<uint32_t>(1, uint32_t(int64_t(message.dataSize() - 1) * 1000 / StreamAudioDecoder::speechRateOf(message.payloadU8(0))));
    if (!m_speexSpans)
        m_speexSpans = std::make_unique<StreamAudioDecoder>();
    if (!m_speexSpans->decode(message))
        return 0;
    size_t samples = m_speexSpans->takeSamples().size();
    int32_t rate = m_speexSpans->sampleRate();
    return rate > 0 ? uint32_t(int64_t(samples) * 1000 / rate) : 0;
}

// A packet out of the jitter buffer, decoded; false when it decodes to nothing.
bool NetStreamSound::decodeSpeech(const std::vector<uint8_t>& bytes, uint32_t timeMs, std::vector<int16_t>& samples)
{
    netconn::MediaTag packet(uint32_t(bytes.size()));
    if (!packet.append(bytes.data(), uint32_t(bytes.size())))
        return false;
    packet.setType(netconn::MessageType::Audio);
    packet.setTimestamp(timeMs);
    if (!m_decoder.decode(packet))
        return false;
    samples = m_decoder.takeSamples();
    return !samples.empty();
}

void NetStreamSound::serviceSpeech()
{
    // Bounds one service however the buffer answers.
    constexpr int kMaxStepsPerService = 64;
    if (!m_jitter)
        return;
    if (!m_speechStarted && m_speechPuts < kSpeechPrebufferPackets)
        return;
    m_speechStarted = true;
    for (int steps = 0; steps < kMaxStepsPerService && queuedBlocks() < kSpeechQueueDepth; ++steps) {
        if (!stepSpeech(StepKind::Play))
            return;
    }
}

bool NetStreamSound::stepSpeech(StepKind kind)
{
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;
    uint32_t timeMs = m_speechNextMs;
    switch (m_jitter->next(m_speechSpanMs, bytes, timeMs)) {
    case SpeechJitterBuffer::Result::Packet:
        m_speechMissing = 0;
        m_speechNextMs = timeMs + m_speechSpanMs;
        if (decodeSpeech(bytes, timeMs, samples))
            queueSpeech(std::move(samples), timeMs);
        return true;
    case SpeechJitterBuffer::Result::Missing:
        if (++m_speechMissing > kMaxConcealedSteps)
            return false;
        [[fallthrough]];
    case SpeechJitterBuffer::Result::Insertion:
        m_speechNextMs = timeMs + m_speechSpanMs;
        // Playing out at the end: a step without a packet is passed over.
        if (kind == StepKind::PlayOut)
            return true;
        // The decoder makes up the sound of the packet that is not there from what it heard
        // last; before it heard anything, silence stands in.
        if (int32_t frames = int32_t(int64_t(m_speechSpanMs) * StreamAudioDecoder::speechRateOf(uint8_t(m_speechFormat << 4)) / 1000);
            m_decoder.conceal(frames))
            samples = m_decoder.takeSamples();
        else
            samples.assign(size_t(frames), 0);
        queueSpeech(std::move(samples), timeMs);
        return true;
    case SpeechJitterBuffer::Result::Nothing:
        break;
    }
    return false;
}

void NetStreamSound::queueSpeech(std::vector<int16_t> samples, uint32_t timeMs)
{
    // Each packet's blocks carry its own time: a packet dropped as late leaves its time out.
    if (m_outputRate)
        m_baseTimeMs = int64_t(timeMs) - m_framesQueued * 1000 / m_outputRate;
    else if (!m_timeKnown)
        m_baseTimeMs = timeMs;
    m_timeKnown = true;
    queueSamples(std::move(samples), speechDecoded());
}

// The speech still held plays out: a step without a packet is passed over, and a few in a row
// mean the buffer is empty; then what the decoder holds back.
void NetStreamSound::playOutSpeech()
{
    m_speechMissing = 0;
    for (int steps = 0; m_jitter && steps < 4 * kSlots && queuedBlocks() < kSlots - 1; ++steps) {
        if (!stepSpeech(StepKind::PlayOut))
            break;
    }
    m_decoder.finish();
    queueSamples(m_decoder.takeSamples(), speechDecoded());
}

void NetStreamSound::markEnded()
{
    playOutSpeech();
    m_endRequested = true;
    if (m_thread) {
        // The audio thread decodes what it holds, and its last frame; the channel ends once that
        // is queued (`serviceDecoded`).
        m_thread->drain();
        serviceDecoded();
        return;
    }
    finishEnded();
}

void NetStreamSound::finishEnded()
{
    // The converter's last frames wait for input that will not come.
    if (m_converter) {
        std::vector<int16_t> rest;
        m_converter->finish(rest);
        std::vector<int16_t> remixed = remixChannels(rest, m_converter->channels(), m_outputChannels);
        int32_t frames = m_outputChannels ? int32_t(remixed.size()) / m_outputChannels : 0;
        queueBlock(std::move(remixed), frames);
    }
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    m_ended = true;
}

bool NetStreamSound::queueSamples(std::vector<int16_t> samples, const Decoded& decoded)
{
    int32_t channels = decoded.channels;
    int32_t rate = decoded.rate;
    if (samples.empty() || channels < 1 || channels > 2 || rate <= 0)
        return true;
    if (!m_outputRate) {
        bool aac = decoded.soundFormat == StreamAudioDecoder::kAacFormat;
        m_outputChannels = aac ? 2 : channels;
        m_outputRate = aac || rateCodeOf(rate) < 0 ? kMixerRate : rate;
        m_formatFlags = glimt::sound::makeFormatFlags(
            glimt::sound::kFormatPcmNative, rateCodeOf(m_outputRate), true, m_outputChannels == 2);
    }
    std::vector<int16_t> block = toOutputFormat(std::move(samples), decoded);
    int32_t mediaFrames = int32_t(block.size()) / m_outputChannels;
    if (m_catchUpStep > 0 && !m_catchUp) {
        if (m_outputChannels == 2)
            m_catchUp = std::make_unique<glimt::sound::AudioSampleDropper>();
        else
            m_catchUp = std::make_unique<glimt::sound::AudioTimeCompressor>();
    }
    if (m_catchUp)
        m_catchUp->filter(block, m_outputChannels, m_catchUpStep);
    return queueBlock(std::move(block), mediaFrames);
}

std::vector<int16_t> NetStreamSound::toOutputFormat(std::vector<int16_t> samples, const Decoded& decoded)
{
    int32_t channels = decoded.channels;
    int32_t rate = decoded.rate;
    if (rate == m_outputRate) {
        m_converter.reset();
        return remixChannels(samples, channels, m_outputChannels);
    }
    // A new rate or channel count starts a new converter; the old one's held frames are let out
    // first so that no sound is lost at the change.
    std::vector<int16_t> converted;
    if (m_converter && (m_converter->inputRate() != rate || m_converter->channels() != channels)) {
        std::vector<int16_t> rest;
        m_converter->finish(rest);
        converted = remixChannels(rest, m_converter->channels(), m_outputChannels);
        m_converter.reset();
    }
    if (!m_converter)
        m_converter = std::make_unique<glimt::sound::SampleRateConverter>(channels, rate, m_outputRate);
    std::vector<int16_t> out;
    m_converter->convert(samples.data(), int32_t(samples.size()) / channels, out);
    std::vector<int16_t> remixed = remixChannels(out, channels, m_outputChannels);
    converted.insert(converted.end(), remixed.begin(), remixed.end());
    return converted;
}

bool NetStreamSound::queueBlock(std::vector<int16_t> samples, int32_t mediaFrames)
{
    if (m_outputChannels <= 0)
        return true;
    if (samples.empty()) {
        // Caught up on whole: the media it stood for still passed.
        m_framesQueued += mediaFrames;
        return true;
    }
    if (!m_held && !started() && !createStreamSoundOutput())
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    if (m_count >= kSlots - 1)
        return false;
    Block& block = m_blocks[size_t((m_head + m_count) % kSlots)];
    block.frames = int32_t(samples.size()) / m_outputChannels;
    block.timeMs = m_baseTimeMs + m_framesQueued * 1000 / m_outputRate;
    block.mediaMs = int64_t(mediaFrames) * 1000 / m_outputRate;
    m_framesQueued += mediaFrames;
    block.samples = std::move(samples);
    ++m_count;
    return true;
}

uint32_t NetStreamSound::waitingMs()
{
    int64_t waiting = 0;
    // What the audio thread holds or has in its pool: from the end of the sound queued here (or
    // the first message's time) to the end of the last message handed to it.
    int64_t handedEndMs = 0;
    if (m_thread && m_thread->mediaEndMs(handedEndMs)) {
        int64_t queuedEndMs = m_firstPushedMs;
        if (m_timeKnown && m_outputRate)
            queuedEndMs = m_baseTimeMs + m_framesQueued * 1000 / m_outputRate;
        waiting += std::max<int64_t>(0, handedEndMs - queuedEndMs);
    }
    {
        // A held sound's blocks wait in the queue with no output.
        std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
        if (started())
            waiting += std::max<int64_t>(0, m_handedEnd44 - playedSamples44()) * 1000 / 44100;
        for (int i = 0; i < m_count; ++i)
            waiting += m_blocks[size_t((m_head + i) % kSlots)].mediaMs;
    }
    return uint32_t(std::min<int64_t>(waiting, UINT32_MAX));
}

bool NetStreamSound::playingTimeMs(int64_t& timeMs)
{
    if (!started())
        return false;
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    int64_t played = playedSamples44();
    if (m_handedCount == 0 || played >= m_handedEnd44)
        return false;
    // The latest block handed that starts at or before the played position.
    for (int64_t i = m_handedCount - 1; i >= std::max<int64_t>(0, m_handedCount - kSlots); --i) {
        const HandedBlock& handed = m_handed[size_t(i % kSlots)];
        if (handed.start44 <= played) {
            timeMs = handed.timeMs + (played - handed.start44) * 1000 / 44100;
            return true;
        }
    }
    return false;
}

int NetStreamSound::queuedBlocks()
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    return m_count;
}

int64_t NetStreamSound::playedSamples44() const
{
    return m_voice ? m_voicePlayed44 : (m_channel ? m_channel->playedSamples() : 0);
}

NetStreamSound::Block& NetStreamSound::takeBlock()
{
    // The block taken last stays untouched while its output reads it: the queue keeps one slot
    // free for that.
    Block& block = m_blocks[size_t(m_head)];
    m_head = (m_head + 1) % kSlots;
    --m_count;
    HandedBlock& handed = m_handed[size_t(m_handedCount % kSlots)];
    handed.start44 = m_handedEnd44;
    handed.timeMs = block.timeMs;
    ++m_handedCount;
    m_handedEnd44 += int64_t(block.frames) << glimt::sound::rateShiftOf(m_formatFlags);
    return block;
}

bool NetStreamSound::pull(CSoundChannel& channel)
{
    m_channelReading = false;
    if (m_count == 0)
        return !m_ended;
    Block& block = takeBlock();
    m_channelReading = true;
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

size_t NetStreamSound::takeVoiceFrames(int16_t* out, size_t frames)
{
    std::lock_guard<std::recursive_mutex> guard(m_mixer.lock());
    if (m_outputChannels <= 0)
        return 0;
    int32_t volume = std::clamp(m_voiceVolume.load(), 0, 1000);
    int shift = glimt::sound::rateShiftOf(m_formatFlags);
    size_t copied = 0;
    while (copied < frames) {
        if (!m_voiceReading || m_voiceFrame >= m_blocks[size_t((m_head + kSlots - 1) % kSlots)].frames) {
            m_voiceReading = false;
            if (m_count == 0)
                break;
            takeBlock();
            m_voiceReading = true;
            m_voiceFrame = 0;
        }
        const Block& block = m_blocks[size_t((m_head + kSlots - 1) % kSlots)];
        size_t count = std::min(frames - copied, size_t(block.frames - m_voiceFrame));
        const int16_t* from = block.samples.data() + size_t(m_voiceFrame) * size_t(m_outputChannels);
        int16_t* to = out + copied * size_t(m_outputChannels);
        for (size_t i = 0; i < count * size_t(m_outputChannels); ++i)
            to[i] = volume == 100 ? from[i] : int16_t(std::clamp(int32_t(from[i]) * volume / 100, -32768, 32767));
        m_voiceFrame += int32_t(count);
        m_voicePlayed44 += int64_t(count) << shift;
        copied += count;
    }
    return copied;
}

} // namespace media
