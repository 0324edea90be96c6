#include "media/capture/CoreMicrophone.h"

#include "media/sound/G711.h"
#include "media/sound/Nellymoser.h"
#include "media/sound/SoundFormat.h"
#include "platform/PlatformTime.h"

#include <speex/speex.h>
#include <speex/speex_preprocess.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <random>
#include <utility>

namespace media {

namespace {

using namespace glimt::sound;

constexpr int32_t kSpeexFrameSamplesWide = 320;
constexpr int32_t kSpeexFrameSamplesNarrow = 160;
constexpr int32_t kG711FrameSamples = 80;
constexpr int32_t kStopTimeoutMs = 2000;

int32_t formatCodeOfByte(int32_t formatByte)
{
    return (formatByte >> 4) & 0xF;
}

} // namespace

MicrophoneFormat microphoneFormatFor(const std::string& codec, int32_t kHz)
{
    if (codec == "pcma")
        return { 0x72, 8 };
    if (codec == "pcmu")
        return { 0x82, 8 };
    // The Nellymoser row by the rate asked for; Speex keeps its rate bits and runs at 16 kHz.
    MicrophoneFormat nelly { 0x6E, 44 };
    if (kHz <= 5)
        nelly = { 0x62, 5 };
    else if (kHz <= 8)
        nelly = { 0x52, 8 };
    else if (kHz <= 11)
        nelly = { 0x66, 11 };
    else if (kHz <= 16)
        nelly = { 0x42, 16 };
    else if (kHz <= 22)
        nelly = { 0x6A, 22 };
    if (codec != "speex")
        return nelly;
    int32_t rateBits = nelly.formatByte == 0x52 || nelly.formatByte == 0x42 ? 0 : nelly.formatByte & 0x0C;
    return { 0xB2 | rateBits, 16 };
}

int32_t microphoneSamplesPerBlock(int32_t formatByte, int32_t framesPerPacket, int32_t rateKHz)
{
    switch (formatCodeOfByte(formatByte)) {
    case kFormatAlaw:
    case kFormatMulaw:
        return framesPerPacket * kG711FrameSamples;
    case kFormatSpeex:
        return framesPerPacket * (rateKHz < 9 ? kSpeexFrameSamplesNarrow : kSpeexFrameSamplesWide);
    case kFormatNelly16k:
        return 768;
    case kFormatNelly8k:
        return 256;
    default: {
        int32_t rate = sampleRateOf(uint32_t(formatByte));
        int32_t samples = rate > 11000 ? 512 : 256;
        if (rate > 20000)
            samples *= 2;
        if (rate > 40000)
            samples *= 2;
        return samples;
    }
    }
}

int32_t microphoneSampleRate(int32_t formatByte, int32_t rateKHz)
{
    switch (formatCodeOfByte(formatByte)) {
    case kFormatNelly16k:
        return 16000;
    case kFormatNelly8k:
    case kFormatAlaw:
    case kFormatMulaw:
        return 8000;
    case kFormatSpeex:
        return rateKHz < 9 ? 8000 : 16000;
    default:
        return sampleRateOf(uint32_t(formatByte));
    }
}

// --- MicrophoneInstance

MicrophoneInstance::MicrophoneInstance(std::shared_ptr<CoreMicrophone> core)
    : m_core(std::move(core))
{
    m_core->addInstance(this);
}

MicrophoneInstance::~MicrophoneInstance()
{
    m_core->removeInstance(this);
    m_core->updateUse(false);
}

// The use is counted again after each change, so a departing consumer no longer counts.
uint64_t MicrophoneInstance::addConsumer(MicrophoneConsumer kind, MicrophonePacketSink sink)
{
    uint64_t id;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        id = m_nextConsumer++;
        m_consumers.push_back({ id, kind, std::move(sink) });
        (kind == MicrophoneConsumer::Stream ? m_streams : m_viewers).fetch_add(1);
    }
    m_core->updateUse(false);
    return id;
}

void MicrophoneInstance::removeConsumer(uint64_t consumer)
{
    MicrophonePacketSink leaving;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        auto found = std::find_if(m_consumers.begin(), m_consumers.end(), [&](const Consumer& c) { return c.id == consumer; });
        if (found == m_consumers.end())
            return;
        (found->kind == MicrophoneConsumer::Stream ? m_streams : m_viewers).fetch_sub(1);
        // The sink's captures are let go outside the lock the capture thread takes.
        leaving = std::move(found->sink);
        m_consumers.erase(found);
    }
    m_core->updateUse(false);
}

void MicrophoneInstance::removeAllConsumers()
{
    std::vector<Consumer> leaving;
    {
        std::lock_guard<std::mutex> lock(m_sinkLock);
        leaving.swap(m_consumers);
        m_streams = 0;
        m_viewers = 0;
    }
    m_core->updateUse(false);
}

int32_t MicrophoneInstance::consumerCount() const
{
    int32_t streams = m_streams.load();
    int32_t viewers = m_viewers.load();
    return std::min(streams, 2) + std::min(viewers, 2);
}

void MicrophoneInstance::setWantsSampleData(bool wants)
{
    if (m_wantsSampleData.exchange(wants) != wants)
        m_core->updateUse(false);
}

void MicrophoneInstance::send(const MicrophonePacket& packet)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    for (const Consumer& consumer : m_consumers) {
        if (consumer.sink)
            consumer.sink(packet);
    }
}

// --- QueuedMicrophoneConsumer

QueuedMicrophoneConsumer::QueuedMicrophoneConsumer(std::shared_ptr<MicrophoneInstance> instance, MicrophoneConsumer kind)
    : m_instance(std::move(instance))
{
    std::shared_ptr<Waiting> waiting = m_waiting;
    m_consumer = m_instance->addConsumer(kind, [waiting](const MicrophonePacket& packet) {
        std::lock_guard<std::mutex> lock(waiting->lock);
        if (waiting->packets.size() == kMaxWaitingPackets)
            waiting->packets.pop_front();
        waiting->packets.push_back(packet);
    });
}

QueuedMicrophoneConsumer::~QueuedMicrophoneConsumer()
{
    m_instance->removeConsumer(m_consumer);
}

std::deque<MicrophonePacket> QueuedMicrophoneConsumer::take()
{
    std::lock_guard<std::mutex> lock(m_waiting->lock);
    return std::exchange(m_waiting->packets, {});
}

// --- CoreMicrophone

struct CoreMicrophone::SpeexState {
    SpeexBits bits {};
    void* encoder { nullptr };
    SpeexPreprocessState* preprocess { nullptr };
    int32_t samplingRate { 0 };
    int32_t frameSize { 0 };
};

CoreMicrophone::CoreMicrophone(int32_t index, std::string name, double gainSetting, bool echoSuppressionSetting, Clock clock)
    : m_clock(clock ? std::move(clock) : Clock(platform::platformGetTimer))
    , m_index(index)
    , m_name(std::move(name))
{
    std::minstd_rand random(uint32_t(index) * 7919u + 17u);
    for (int16_t& noise : m_comfortNoise)
        noise = int16_t(int32_t(random() % 5) - 2);
    setGain(gainSetting < 1 ? 0 : gainSetting);
    m_echoSuppression = echoSuppressionSetting;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    applyRateLocked(11);
    m_lastWorkingFormat = m_pendingFormat;
    applyRateLocked(8);
    applyFormatLocked(m_pendingFormat);
}

CoreMicrophone::~CoreMicrophone()
{
    stopThread();
    closeInput();
    std::lock_guard<std::mutex> lock(m_settingsLock);
    destroySpeexLocked();
    std::lock_guard<std::mutex> encoder(m_encoderLock);
    if (m_nelly)
        nellyDestroyEncoder(&m_nelly);
}

void CoreMicrophone::attachInput(std::unique_ptr<PlatformMicrophoneInput> input)
{
    stopThread();
    closeInput();
    m_input = std::move(input);
}

// --- Settings

void CoreMicrophone::applyRateLocked(int32_t kHz)
{
    MicrophoneFormat format = microphoneFormatFor(m_codec, kHz);
    m_rate = format.rateKHz;
    m_pendingFormat = format.formatByte;
    std::lock_guard<std::mutex> encoder(m_encoderLock);
    if (m_nelly)
        nellyDestroyEncoder(&m_nelly);
}

void CoreMicrophone::applyFormatLocked(int32_t formatByte)
{
    m_formatByte = formatByte;
    m_samplesPerBlock = microphoneSamplesPerBlock(formatByte, m_framesPerPacket, m_rate);
}

void CoreMicrophone::setRate(int32_t kHz)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    applyRateLocked(kHz);
}

int32_t CoreMicrophone::setCodec(const std::string& codec)
{
    std::string lowered = codec;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (lowered != "speex" && lowered != "nellymoser" && lowered != "pcma" && lowered != "pcmu")
        return 1;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (lowered == m_codec)
        return 0;
    m_codec = lowered;
    applyRateLocked(m_rate);
    return 0;
}

void CoreMicrophone::setFramesPerPacket(int32_t frames)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    int32_t formatByte = m_codec == "speex" ? 0xB2 : m_codec == "pcma" ? 0x72 : m_codec == "pcmu" ? 0x82 : -1;
    if (formatByte < 0)
        return;
    m_framesPerPacket = std::clamp(frames, 1, 8);
    m_pendingFormat = formatByte;
}

void CoreMicrophone::setEncodeQuality(int32_t quality)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (m_codec == "speex")
        m_encodeQuality = std::clamp(quality, 0, 10);
}

void CoreMicrophone::setNoiseSuppressionLevel(int32_t dB)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (m_codec == "speex")
        m_noiseSuppression = std::min(dB, 0);
}

void CoreMicrophone::setEnableVAD(bool enable)
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (m_codec == "speex")
        m_enableVAD = enable ? 1 : 0;
}

void CoreMicrophone::setGain(double gain)
{
    if (!(gain >= 0.001)) {
        m_gain = 0;
        m_gainFactor = 0;
        return;
    }
    gain = std::min(gain, 100.0);
    m_gain = gain;
    m_gainFactor = float(std::pow(10.0, gain / 50 - 1));
}

void CoreMicrophone::setSilenceLevel(double level, int32_t timeout)
{
    m_silenceLevel = std::isnan(level) ? 0 : std::clamp(level, 0.0, 100.0);
    m_silenceTimeout = timeout == -1 ? kDefaultSilenceTimeout : std::max(timeout, 0);
}

void CoreMicrophone::setUseEchoSuppression(bool enable, bool explicitChoice)
{
    if (explicitChoice) {
        m_echoFollowsSettings = false;
        m_echoSuppression = enable;
    } else if (m_echoFollowsSettings) {
        m_echoSuppression = enable;
    }
}

int32_t CoreMicrophone::rate() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_rate;
}

std::string CoreMicrophone::codec() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_codec;
}

int32_t CoreMicrophone::framesPerPacket() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_framesPerPacket;
}

int32_t CoreMicrophone::encodeQuality() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_encodeQuality;
}

int32_t CoreMicrophone::noiseSuppressionLevel() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_noiseSuppression;
}

bool CoreMicrophone::enableVAD() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_enableVAD == 1;
}

int32_t CoreMicrophone::formatByte() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_formatByte;
}

int32_t CoreMicrophone::pendingFormatByte() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_pendingFormat;
}

int32_t CoreMicrophone::samplesPerBlock() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return m_samplesPerBlock;
}

int32_t CoreMicrophone::sampleRate() const
{
    std::lock_guard<std::mutex> lock(m_settingsLock);
    return microphoneSampleRate(m_formatByte, m_rate);
}

int32_t CoreMicrophone::activityLevel() const
{
    float activity = m_activity.load();
    if (activity < 0)
        return -1;
    int32_t scale = m_input ? std::max(m_input->fullScale(), 1) : 16384;
    return std::min(100, int32_t(double(activity) * 100 / scale));
}

// --- Use and the thread

void CoreMicrophone::addInstance(MicrophoneInstance* instance)
{
    std::lock_guard<std::mutex> lock(m_instanceLock);
    m_instances.push_back(instance);
}

void CoreMicrophone::removeInstance(MicrophoneInstance* instance)
{
    std::lock_guard<std::mutex> lock(m_instanceLock);
    std::erase(m_instances, instance);
}

void CoreMicrophone::updateUse(bool removing)
{
    int32_t sum = 0;
    bool wanted = false;
    {
        std::lock_guard<std::mutex> lock(m_instanceLock);
        for (MicrophoneInstance* instance : m_instances) {
            sum += instance->consumerCount() + (instance->wantsSampleData() ? 1 : 0);
            wanted = wanted || instance->wantsSampleData();
        }
    }
    if (m_sampleDataWanted.exchange(wanted) != wanted) {
        std::lock_guard<std::mutex> lock(m_sampleLock);
        m_sampleData.clear();
        m_totalSamples = 0;
    }
    bool needed = removing ? sum > 1 : sum > 0;
    std::lock_guard<std::mutex> lock(m_threadLock);
    if (needed && !m_running && m_input && m_threadEnabled && !m_retired && !m_lost) {
        if (m_thread.joinable())
            m_thread.join();
        m_stopRequested = false;
        m_running = true;
        m_thread = std::thread([this] { captureLoop(); });
    } else if (!needed && m_thread.joinable()) {
        m_stopRequested = true;
        m_thread.join();
    }
}

void CoreMicrophone::retire()
{
    m_retired = true;
    m_index = -1;
    stopThread();
}

void CoreMicrophone::stopThread()
{
    std::lock_guard<std::mutex> lock(m_threadLock);
    m_stopRequested = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool CoreMicrophone::anyInstanceActive()
{
    std::lock_guard<std::mutex> lock(m_instanceLock);
    return std::any_of(m_instances.begin(), m_instances.end(),
        [](MicrophoneInstance* instance) { return instance->consumerCount() > 0 || instance->wantsSampleData(); });
}

bool CoreMicrophone::openInput()
{
    if (!m_input)
        return false;
    std::lock_guard<std::mutex> lock(m_settingsLock);
    if (m_inputOpen) {
        m_input->close();
        m_inputOpen = false;
    }
    auto tryOpen = [this](int32_t formatByte) {
        applyFormatLocked(formatByte);
        return m_input->open(microphoneSampleRate(m_formatByte, m_rate), m_samplesPerBlock);
    };
    int32_t wanted = m_pendingFormat >= 0 ? m_pendingFormat : m_formatByte;
    bool opened = tryOpen(wanted);
    if (opened)
        m_lastWorkingFormat = wanted;
    else if (m_lastWorkingFormat >= 0 && m_lastWorkingFormat != wanted)
        opened = tryOpen(m_lastWorkingFormat);
    m_pendingFormat = -1;
    if (!opened)
        return false;
    m_inputOpen = true;
    m_ownEchoCancellation = m_input->hasOwnEchoCancellation();
    m_openFormat = m_formatByte;
    m_openSamplesPerBlock = m_samplesPerBlock;
    return true;
}

void CoreMicrophone::closeInput()
{
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        if (m_inputOpen && m_input)
            m_input->close();
        m_inputOpen = false;
    }
    std::lock_guard<std::mutex> lock(m_sampleLock);
    m_sampleData.clear();
    m_sampleData.shrink_to_fit();
    m_activity = -1;
}

void CoreMicrophone::captureLoop()
{
    if (openInput()) {
        m_silent = true;
        m_silenceStarted = false;
        std::vector<int16_t> block;
        while (!m_stopRequested) {
            block.resize(size_t(m_openSamplesPerBlock) + 4);
            if (!m_input->read(block.data())) {
                if (m_input->isLost()) {
                    m_lost = true;
                    break;
                }
                continue;
            }
            bool reopen = false;
            {
                std::lock_guard<std::mutex> lock(m_settingsLock);
                reopen = m_pendingFormat >= 0 || m_input->hasOwnEchoCancellation() != m_ownEchoCancellation;
            }
            if (reopen) {
                if (!anyInstanceActive() || !openInput())
                    break;
                continue;
            }
            captureBlock(block.data());
        }
    }
    closeInput();
    m_running = false;
}

void CoreMicrophone::markActivityChanged()
{
    std::lock_guard<std::mutex> lock(m_instanceLock);
    for (MicrophoneInstance* instance : m_instances)
        instance->markActivityChanged();
}

void CoreMicrophone::captureBlock(int16_t* samples)
{
    int32_t count;
    int32_t format;
    int32_t rateKHz;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        count = m_openSamplesPerBlock ? m_openSamplesPerBlock : m_samplesPerBlock;
        format = m_inputOpen ? m_openFormat : m_formatByte;
        rateKHz = m_rate;
    }
    // Halved while something may be playing through the speaker, so that the speaker's sound
    // picked up again is quieter than the voice.
    double c = m_echoSuppression && !m_ownEchoCancellation && m_speakerPlaying ? 0.5 : 1.0;
    double factor = double(m_gainFactor.load());
    int64_t sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        double t = std::trunc(c * factor * samples[i]);
        int32_t stored = t >= 32768 ? 32767 : t <= -32769 ? -32768 : int32_t(t);
        samples[i] = int16_t(std::clamp(stored, -32768, 32767));
        sum += std::abs(stored);
    }
    double mean = count ? double(sum) / count : 0;
    m_activity = float(mean / c);

    // The media clock: blocks follow each other by their sample count while sound continues,
    // and restart from the timer after a pause or when the timer runs ahead.
    int32_t now = m_clock();
    m_blockTime = std::max(m_blockTime, now);
    int32_t clockRate = microphoneSampleRate(format, rateKHz);
    if (formatCodeOfByte(format) == kFormatSpeex)
        clockRate = 16000;
    // The samples counted so far are at the rate they were captured at: when the codec (and
    // with it the rate) changes, the clock goes on from where those samples brought it, so that
    // the next block follows the last one instead of jumping by the ratio of the two rates.
    if (m_streamStart && m_clockRate && clockRate != m_clockRate) {
        m_streamStart += int32_t(int64_t(m_samplesSinceStart) * 1000 / m_clockRate);
        m_samplesSinceStart = 0;
    }
    m_clockRate = clockRate;
    if (m_streamStart) {
        int32_t expected = m_streamStart + int32_t(int64_t(m_samplesSinceStart) * 1000 / clockRate);
        if (expected > m_blockTime) {
            m_blockTime = expected;
        } else {
            m_streamStart = m_blockTime;
            m_samplesSinceStart = 0;
        }
    } else {
        m_streamStart = m_blockTime;
        m_samplesSinceStart = 0;
    }
    m_samplesSinceStart += count;

    int32_t scale = m_input ? m_input->fullScale() : 16384;
    double threshold = m_silenceLevel.load() * scale / 100;
    if (mean >= threshold) {
        if (m_silent.exchange(false))
            markActivityChanged();
        m_silenceStarted = false;
    } else if (!m_silent) {
        if (!m_silenceStarted) {
            m_silenceStarted = true;
            m_silenceStart = now;
        }
        if (now - m_silenceStart >= m_silenceTimeout.load()) {
            m_silent = true;
            m_silenceStarted = false;
            markActivityChanged();
            MicrophonePacket pause;
            pause.time = m_blockTime;
            deliver(pause);
        }
    }

    bool silent = m_silent;
    if (!silent)
        bufferSampleData(samples, count);
    else if (m_sampleDataWanted) {
        std::lock_guard<std::mutex> lock(m_sampleLock);
        m_totalSamples += count;
    }
    if (silent)
        m_streamStart = 0;
    else
        encodeAndSend(samples, count, m_blockTime);
}

void CoreMicrophone::bufferSampleData(const int16_t* samples, int32_t count)
{
    if (!m_sampleDataWanted)
        return;
    std::lock_guard<std::mutex> lock(m_sampleLock);
    m_totalSamples += count;
    // A script that does not keep up loses blocks beyond the backlog limit.
    if ((m_sampleData.size() + size_t(count)) * sizeof(int16_t) > kMaxSampleDataBytes)
        return;
    m_sampleData.insert(m_sampleData.end(), samples, samples + count);
}

bool CoreMicrophone::takeSampleData(std::vector<int16_t>& samples, int64_t& total)
{
    std::lock_guard<std::mutex> lock(m_sampleLock);
    if (m_sampleData.empty())
        return false;
    samples.swap(m_sampleData);
    m_sampleData.clear();
    total = m_totalSamples;
    return true;
}

// --- Encoding

void CoreMicrophone::encodeAndSend(const int16_t* samples, int32_t count, int32_t time)
{
    MicrophonePacket packet;
    packet.time = time;
    int32_t format;
    {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        format = m_openFormat ? m_openFormat : m_formatByte;
    }
    switch (formatCodeOfByte(format)) {
    case kFormatNelly16k:
    case kFormatNelly8k:
    case kFormatNelly: {
        std::lock_guard<std::mutex> lock(m_encoderLock);
        if (!m_nelly && nellyCreateEncoder(&m_nelly) != kNellyOk)
            return;
        int32_t packets = count / kNellyPacketSamples;
        packet.payload.assign(1 + size_t(packets) * kNellyPacketBytes, 0);
        packet.payload[0] = uint8_t(format);
        std::vector<int16_t> pcm(samples, samples + count);
        for (int32_t i = 0; i < packets; ++i) {
            NellymoserFrame frame;
            frame.pcm = pcm.data() + size_t(i) * kNellyPacketSamples;
            frame.pcmCount = kNellyPacketSamples;
            frame.coded = packet.payload.data() + 1 + size_t(i) * kNellyPacketBytes;
            frame.codedSize = kNellyPacketBytes;
            if (nellyEncode(m_nelly, &frame) != kNellyOk)
                return;
        }
        break;
    }
    case kFormatAlaw:
    case kFormatMulaw: {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        if (m_pendingFormat >= 0)
            return;
        packet.payload.resize(1 + size_t(count));
        packet.payload[0] = uint8_t(format);
        bool alaw = formatCodeOfByte(format) == kFormatAlaw;
        for (int32_t i = 0; i < count; ++i)
            packet.payload[1 + size_t(i)] = alaw ? alawEncode(samples[i]) : mulawEncode(samples[i]);
        break;
    }
    case kFormatSpeex: {
        std::lock_guard<std::mutex> lock(m_settingsLock);
        if (m_pendingFormat >= 0)
            return;
        packet.payload.push_back(uint8_t(format));
        if (!encodeSpeexLocked(samples, packet.payload))
            return;
        break;
    }
    default:
        return;
    }
    deliver(packet);
}

void CoreMicrophone::destroySpeexLocked()
{
    if (!m_speex)
        return;
    if (m_speex->preprocess)
        speex_preprocess_state_destroy(m_speex->preprocess);
    if (m_speex->encoder) {
        speex_encoder_destroy(m_speex->encoder);
        speex_bits_destroy(&m_speex->bits);
    }
    m_speex.reset();
}

bool CoreMicrophone::encodeSpeexLocked(const int16_t* samples, std::vector<uint8_t>& payload)
{
    int32_t rate = m_rate * 1000;
    if (m_speex && m_speex->samplingRate != rate)
        destroySpeexLocked();
    if (!m_speex) {
        auto state = std::make_unique<SpeexState>();
        state->encoder = speex_encoder_init(m_rate < 9 ? &speex_nb_mode : &speex_wb_mode);
        if (!state->encoder)
            return false;
        speex_bits_init(&state->bits);
        spx_int32_t frameSize = 0;
        speex_encoder_ctl(state->encoder, SPEEX_GET_FRAME_SIZE, &frameSize);
        spx_int32_t samplingRate = rate;
        speex_encoder_ctl(state->encoder, SPEEX_SET_SAMPLING_RATE, &samplingRate);
        state->samplingRate = rate;
        state->frameSize = frameSize;
        state->preprocess = speex_preprocess_state_init(frameSize, rate);
        m_speex = std::move(state);
        if (m_speex->preprocess) {
            spx_int32_t on = 1;
            speex_preprocess_ctl(m_speex->preprocess, SPEEX_PREPROCESS_SET_DENOISE, &on);
            speex_preprocess_ctl(m_speex->preprocess, SPEEX_PREPROCESS_SET_DEREVERB, &on);
        }
    }
    spx_int32_t quality = m_encodeQuality;
    spx_int32_t vad = m_enableVAD;
    speex_encoder_ctl(m_speex->encoder, SPEEX_SET_QUALITY, &quality);
    speex_encoder_ctl(m_speex->encoder, SPEEX_SET_VAD, &vad);
    if (m_speex->preprocess) {
        spx_int32_t suppress = m_noiseSuppression;
        speex_preprocess_ctl(m_speex->preprocess, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, &suppress);
    }
    speex_bits_reset(&m_speex->bits);
    int32_t frameSize = m_speex->frameSize;
    std::vector<spx_int16_t> frame(static_cast<size_t>(frameSize));
    for (int32_t f = 0; f < m_framesPerPacket; ++f) {
        std::copy(samples + size_t(f) * size_t(frameSize), samples + size_t(f + 1) * size_t(frameSize), frame.begin());
        if (m_noiseSuppression < 0 && m_speex->preprocess)
            speex_preprocess_run(m_speex->preprocess, frame.data());
        double energy = 0;
        for (spx_int16_t s : frame)
            energy += double(s) * s;
        // A frame of near silence is replaced by faint noise, which the decoder reproduces
        // more naturally than digital silence.
        if (energy / frameSize < 3) {
            for (int32_t i = 0; i < frameSize; ++i)
                frame[size_t(i)] = m_comfortNoise[size_t(i) % std::size(m_comfortNoise)];
        }
        speex_encode_int(m_speex->encoder, frame.data(), &m_speex->bits);
    }
    int32_t bytes = speex_bits_nbytes(&m_speex->bits);
    size_t start = payload.size();
    payload.resize(start + size_t(bytes));
    speex_bits_write(&m_speex->bits, reinterpret_cast<char*>(payload.data() + start), bytes);
    return true;
}

void CoreMicrophone::deliver(const MicrophonePacket& packet)
{
    std::lock_guard<std::mutex> lock(m_instanceLock);
    for (MicrophoneInstance* instance : m_instances) {
        if (instance->consumerCount() > 0)
            instance->send(packet);
    }
}

} // namespace media
