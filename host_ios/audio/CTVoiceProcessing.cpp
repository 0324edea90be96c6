/*
 * Carries sound both ways between the voice unit and a stream or microphone, converting sample
 * size, channels and rate on the way. For playback the unit calls mixInto, which draws bytes from
 * render through convertNext, averages them to mono, resamples them and adds them to the unit's
 * cycle. For capture, captured queues bytes as nodes, and read takes them out, resamples them and
 * delivers blocks of a fixed size. A mutex in each class guards its queue, which is shared between
 * threads. Each class registers a callback holding its own pointer, so it leaves the unit before
 * its converter is dropped.
 */
#include "host_ios/audio/CTVoiceProcessing.h"

#include "host_ios/audio/VoiceUnit.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace hostios {

namespace {

// 8-bit samples are unsigned around 128; 16-bit ones signed around 0.
int16_t widen(uint8_t sample) { return static_cast<int16_t>((sample - 128) << 8); }
// Keeps the high byte and moves the centre to 128: -32768 becomes 0, 0 becomes 128 and 32767
// becomes 255. The low eight bits are lost.
uint8_t narrow(int16_t sample) { return static_cast<uint8_t>((sample >> 8) + 128); }

int16_t sampleAt(const uint8_t* at, bool wide)
{
    if (!wide)
        return widen(*at);
    // Copied bytewise because a position in a byte buffer need not be aligned for a 16-bit read.
    int16_t sample;
    std::memcpy(&sample, at, sizeof sample);
    return sample;
}

void putSample(uint8_t* at, int16_t sample, bool wide)
{
    if (wide)
        std::memcpy(at, &sample, sizeof sample);
    else
        *at = narrow(sample);
}

} // namespace

int VoiceSoundFormat::sampleRate() const
{
    static const int rates[] = { 5512, 11025, 22050, 44100 };
    // The mask drops the codec bits, so the index stays within the table: code 0xB6 shifts to 45,
    // and 45 & 3 is 1, which gives 11025.
    return rates[(code >> 2) & 3];
}

bool usesVoiceProcessing(bool enhancedMicrophone, int apiLevel)
{
    return enhancedMicrophone && apiLevel > 20;
}

int microphoneCodecRate(const VoiceSoundFormat& format, int speexSetting)
{
    switch (format.codec()) {
    case kCodecNellymoser16:
        return 16000;
    case kCodecNellymoser8:
    case kCodecG711A:
    case kCodecG711U:
        return 8000;
    case kCodecSpeex:
        return speexSetting < 9 ? 8000 : 16000;
    default:
        return format.sampleRate();
    }
}

// --- the output

CTVoiceProcessingOutput::CTVoiceProcessingOutput(VoiceOutputStream& stream, int framesPerBuffer)
    : m_stream(stream)
    , m_pullBuffer(static_cast<size_t>(framesPerBuffer > 0 ? framesPerBuffer : 1024) * stream.format().bytesPerFrame())
{
}

// The stream's sound on its way to the unit: mono 16-bit, at the unit's rate.
struct CTVoiceProcessingOutput::Converter {
    SpeexResamplerState* state { nullptr };
    // Samples at the unit's rate that are not mixed yet. What one cycle leaves over is played
    // first in the next.
    std::deque<int16_t> converted;
    std::vector<int16_t> mono;
    std::vector<int16_t> resampled;
    ~Converter()
    {
        // The state is null when its creation failed, and start drops the converter in that case
        // too.
        if (state)
            speex_resampler_destroy(state);
    }
};

CTVoiceProcessingOutput::~CTVoiceProcessingOutput()
{
    stop();
}

bool CTVoiceProcessingOutput::start(std::string& error)
{
    if (m_started)
        return true;
    auto converter = std::make_unique<Converter>();
    int status = 0;
    converter->state = speex_resampler_init(1, static_cast<spx_uint32_t>(m_stream.format().sampleRate()),
        VoiceUnit::kSampleRate, SPEEX_RESAMPLER_QUALITY_MAX, &status);
    if (!converter->state || status != RESAMPLER_ERR_SUCCESS) {
        error = "no converter from the stream's rate to the voice unit's";
        return false;
    }
    // Set before the output joins the unit, because mixInto adds nothing while there is no
    // converter.
    m_converter = std::move(converter);
    if (!VoiceUnit::shared().addOutput(this, [this](int16_t* mono, size_t frames) { mixInto(mono, frames); }, error)) {
        m_converter.reset();
        return false;
    }
    m_started = true;
    return true;
}

void CTVoiceProcessingOutput::stop()
{
    // The unit's callback works with the converter, so the output is removed before the converter
    // is reset.
    if (m_started)
        VoiceUnit::shared().removeOutput(this);
    m_started = false;
    m_converter.reset();
    // Runs for an output that was never started as well, so buffers queued before a start also go
    // back to the stream.
    returnQueuedBuffers();
}

void CTVoiceProcessingOutput::mixInto(int16_t* mono, size_t frames)
{
    if (!m_converter)
        return;
    std::deque<int16_t>& converted = m_converter->converted;
    // Bounded: a stream that keeps giving next to nothing leaves the rest of the cycle silent.
    for (int attempt = 0; converted.size() < frames && attempt < 64; ++attempt) {
        // Asks for the shortfall alone, since samples left from the last cycle count towards this
        // one.
        if (!convertNext(frames - converted.size()))
            break;
    }
    size_t ready = std::min(frames, converted.size());
    // Adds to what mono already holds, and limits the sum instead of letting it wrap: 30000 +
    // 10000 gives 32767.
    for (size_t i = 0; i < ready; ++i)
        mono[i] = static_cast<int16_t>(std::clamp(mono[i] + converted[i], -32768, 32767));
    converted.erase(converted.begin(), converted.begin() + static_cast<std::ptrdiff_t>(ready));
}

bool CTVoiceProcessingOutput::convertNext(size_t frames)
{
    VoiceSoundFormat format = m_stream.format();
    auto frameBytes = static_cast<size_t>(format.bytesPerFrame());
    auto channels = static_cast<size_t>(format.channels());
    bool wide = format.bitsPerSample() == 16;
    double ratio = static_cast<double>(format.sampleRate()) / VoiceUnit::kSampleRate;
    // Turns frames at the unit's rate into source frames, rounded up so that a fraction still asks
    // for a frame. With a ratio of 0.5, 101 missing frames ask for 51.
    size_t wanted = std::max<size_t>(1, static_cast<size_t>(std::ceil(static_cast<double>(frames) * ratio)));
    std::vector<uint8_t> bytes = render(wanted * frameBytes);
    // A partial frame at the end is cut off by the division. Without one whole frame the answer is
    // false, which ends mixInto's loop.
    size_t inFrames = bytes.size() / frameBytes;
    if (!inFrames)
        return false;
    Converter& converter = *m_converter;
    converter.mono.resize(inFrames);
    for (size_t frame = 0; frame < inFrames; ++frame) {
        int sum = 0;
        for (size_t channel = 0; channel < channels; ++channel)
            sum += sampleAt(bytes.data() + frame * frameBytes + channel * (wide ? 2 : 1), wide);
        // Stereo becomes the average of its channels: 1000 and -400 give 300. The sum is an int,
        // so two 16-bit samples cannot overflow it.
        converter.mono[frame] = static_cast<int16_t>(sum / static_cast<int>(channels));
    }
    auto in = static_cast<spx_uint32_t>(inFrames);
    // Room for the expected result plus 16 spare frames: 512 frames at a ratio of 0.5 get 1040.
    // The resampler overwrites this count with the frames it produced, and just those are appended
    // below.
    auto out = static_cast<spx_uint32_t>(static_cast<double>(inFrames) / ratio + 16);
    converter.resampled.resize(out);
    speex_resampler_process_int(converter.state, 0, converter.mono.data(), &in, converter.resampled.data(), &out);
    converter.converted.insert(converter.converted.end(), converter.resampled.begin(), converter.resampled.begin() + out);
    return true;
}

void CTVoiceProcessingOutput::enqueue(std::vector<uint8_t> buffer)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_queue.push_back(std::move(buffer));
}

void CTVoiceProcessingOutput::flush()
{
    m_paused.store(false);
    returnQueuedBuffers();
}

void CTVoiceProcessingOutput::returnQueuedBuffers()
{
    // The queue is emptied under the lock but handed back outside it. A stream that enqueues again
    // from returnBuffer would otherwise block on a mutex its own thread holds.
    std::deque<std::vector<uint8_t>> queued;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        queued.swap(m_queue);
    }
    for (std::vector<uint8_t>& buffer : queued)
        m_stream.returnBuffer(std::move(buffer));
}

std::vector<uint8_t> CTVoiceProcessingOutput::render(size_t bytes)
{
    // Silence of unsigned 8-bit samples is their middle value.
    uint8_t silence = m_stream.format().bitsPerSample() == 8 ? 0x80 : 0;
    // Pausing neither decodes nor takes from the queue, so after resume playback goes on with the
    // oldest buffer still waiting.
    if (m_paused.load())
        return std::vector<uint8_t>(bytes, silence);
    // Codecs 7, 8 and 11 are pulled even when the stream itself does not ask for it.
    if (m_stream.pulls() || pullsByCodec(m_stream.format().codec())) {
        size_t made = m_stream.decodeInto(m_pullBuffer);
        if (made == 0)
            return std::vector<uint8_t>(bytes, silence);
        // The length is what the decoder made, not what was requested, and is capped at the
        // buffer's size. mixInto copes with either difference: it asks again when short and keeps
        // a surplus for the next cycle.
        return std::vector<uint8_t>(m_pullBuffer.begin(), m_pullBuffer.begin() + std::min(made, m_pullBuffer.size()));
    }
    std::vector<uint8_t> oldest;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        if (m_queue.empty())
            return std::vector<uint8_t>(bytes, silence);
        oldest = std::move(m_queue.front());
        m_queue.pop_front();
    }
    // The caller gets a copy because the buffer itself goes back to the stream, after the queue
    // lock is released.
    std::vector<uint8_t> played = oldest;
    m_stream.returnBuffer(std::move(oldest));
    return played;
}

// --- the input

struct CTVoiceProcessingInput::Resampler {
    SpeexResamplerState* state { nullptr };
    // Converted samples a read did not take yet.
    std::vector<int16_t> pending;
    ~Resampler()
    {
        if (state)
            speex_resampler_destroy(state);
    }
};

// The ratio is the number of capture frames per codec frame, such as 44100 / 8000 = 5.5125. A
// codec rate of zero or below gives 0 instead of a division, and open refuses that rate.
CTVoiceProcessingInput::CTVoiceProcessingInput(int captureRate, VoiceSoundFormat format, int codecRate)
    : m_format(format)
    , m_captureRate(captureRate)
    , m_codecRate(codecRate)
    , m_rateRatio(codecRate > 0 ? static_cast<double>(captureRate) / codecRate : 0)
    , m_sleep([](int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); })
{
}

CTVoiceProcessingInput::~CTVoiceProcessingInput()
{
    close();
}

bool CTVoiceProcessingInput::open(size_t readSize, Capture capture)
{
    m_openError.clear();
    size_t frameBytes = static_cast<size_t>(m_format.bytesPerFrame());
    // A read must hold whole frames: with 16-bit stereo at 4 bytes a frame, 4096 passes and 4098
    // does not.
    if (readSize == 0 || readSize % frameBytes || m_captureRate <= 0 || m_codecRate <= 0) {
        m_openError = "unsupported read size or rate";
        return false;
    }
    // An input fed by its owner skips this check and may use another positive rate.
    if (capture == Capture::VoiceUnit && m_captureRate != VoiceUnit::kSampleRate) {
        m_openError = "the capture rate is not the voice unit's";
        return false;
    }
    auto resampler = std::make_unique<Resampler>();
    int error = 0;
    // The highest quality: speech is small and the echo canceller wants a clean signal.
    resampler->state = speex_resampler_init(static_cast<spx_uint32_t>(m_format.channels()),
        static_cast<spx_uint32_t>(m_captureRate), static_cast<spx_uint32_t>(m_codecRate), SPEEX_RESAMPLER_QUALITY_MAX,
        &error);
    if (!resampler->state || error != RESAMPLER_ERR_SUCCESS) {
        m_openError = "no converter from the capture rate to the codec's";
        return false;
    }
    {
        // Done before the unit gets the callback, because captured discards bytes while the read
        // size is zero.
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_resampler = std::move(resampler);
        m_readSize = readSize;
    }
    if (capture == Capture::VoiceUnit) {
        auto unitCapture = [this](const int16_t* mono, size_t frames) { capturedFromUnit(mono, frames); };
        // On failure close undoes the opening. m_onUnit is still false, so nothing is removed from
        // the unit, and the error text survives.
        if (!VoiceUnit::shared().setInput(this, unitCapture, m_openError)) {
            close();
            return false;
        }
        m_onUnit = true;
    }
    return true;
}

void CTVoiceProcessingInput::capturedFromUnit(const int16_t* mono, size_t frames)
{
    auto frameBytes = static_cast<size_t>(m_format.bytesPerFrame());
    auto channels = static_cast<size_t>(m_format.channels());
    bool wide = m_format.bitsPerSample() == 16;
    // Each mono sample is repeated for every channel, so 160 frames become 640 bytes in 16-bit
    // stereo. The scratch buffer can be reused next cycle because captured copies it.
    m_unitBytes.resize(frames * frameBytes);
    for (size_t frame = 0; frame < frames; ++frame) {
        for (size_t channel = 0; channel < channels; ++channel)
            putSample(m_unitBytes.data() + frame * frameBytes + channel * (wide ? 2 : 1), mono[frame], wide);
    }
    captured(m_unitBytes.data(), m_unitBytes.size());
}

void CTVoiceProcessingInput::close()
{
    // Leaves the unit first, without the queue lock: the capture callback takes it.
    if (m_onUnit)
        VoiceUnit::shared().removeInput(this);
    m_onUnit = false;
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_readSize = 0;
    m_resampler.reset();
    // Unread nodes become free ones: their sound is dropped, while their memory serves a later
    // opening.
    m_free.splice(m_free.end(), m_filled);
}

void CTVoiceProcessingInput::captured(const uint8_t* bytes, size_t length)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_readSize || length == 0)
        return;
    // A node of exactly this length is reused when one is free.
    auto reusable = std::find_if(m_free.begin(), m_free.end(), [&](const Node& node) { return node.data.size() == length; });
    if (reusable != m_free.end()) {
        // Splicing relinks the node without copying or allocating on the audio thread.
        m_filled.splice(m_filled.end(), m_free, reusable);
    } else {
        m_filled.emplace_back();
        m_filled.back().data.resize(length);
    }
    Node& node = m_filled.back();
    std::memcpy(node.data.data(), bytes, length);
    // A reused node still carries the offset its last reading left, which would hide the new
    // bytes.
    node.offset = 0;
}

size_t CTVoiceProcessingInput::bytesAvailable() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    size_t available = 0;
    for (const Node& node : m_filled)
        available += node.data.size() - node.offset;
    return available;
}

size_t CTVoiceProcessingInput::freeNodes() const
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    return m_free.size();
}

size_t CTVoiceProcessingInput::take(uint8_t* out, size_t length)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    size_t taken = 0;
    while (taken < length && !m_filled.empty()) {
        Node& node = m_filled.front();
        // Takes what is left of the head node or of the request, whichever is smaller. From two
        // nodes of 100 bytes, a request for 150 frees the first and leaves the second at offset
        // 50.
        size_t part = std::min(length - taken, node.data.size() - node.offset);
        std::memcpy(out + taken, node.data.data() + node.offset, part);
        node.offset += part;
        taken += part;
        if (node.offset == node.data.size())
            m_free.splice(m_free.end(), m_filled, m_filled.begin());
    }
    return taken;
}

bool CTVoiceProcessingInput::read(std::vector<uint8_t>& out)
{
    if (!m_readSize || !m_resampler)
        return false;
    // Both sides use the same frame size, so the rate ratio applies to bytes directly. At 5.5125 a
    // read of 4096 waits for 22579.2 + 128, so 22708 bytes must be queued.
    if (static_cast<double>(bytesAvailable()) < m_rateRatio * static_cast<double>(m_readSize) + kReadHeadroom) {
        m_sleep(1);
        return false;
    }
    bool wide = m_format.bitsPerSample() == 16;
    auto channels = static_cast<size_t>(m_format.channels());
    size_t wantedSamples = m_readSize / (wide ? 2 : 1);
    std::vector<int16_t>& pending = m_resampler->pending;
    // Works in steps of 256 whole frames, so that a step does not split a frame between channels.
    std::vector<uint8_t> input(256 * static_cast<size_t>(m_format.bytesPerFrame()));
    std::vector<int16_t> samples, converted;
    while (pending.size() < wantedSamples) {
        size_t bytes = take(input.data(), input.size());
        if (bytes == 0)
            break;
        samples.resize(bytes / (wide ? 2 : 1));
        if (wide)
            std::memcpy(samples.data(), input.data(), samples.size() * 2);
        else
            std::transform(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(bytes), samples.begin(), widen);
        // The resampler counts frames per channel, not single samples. At a ratio of 5.5125, 256
        // frames get room for 62.
        auto inFrames = static_cast<spx_uint32_t>(samples.size() / channels);
        auto outFrames = static_cast<spx_uint32_t>(inFrames / m_rateRatio + 16);
        converted.resize(outFrames * channels);
        speex_resampler_process_interleaved_int(m_resampler->state, samples.data(), &inFrames, converted.data(), &outFrames);
        pending.insert(pending.end(), converted.begin(), converted.begin() + outFrames * channels);
    }
    // Nothing is lost here: the samples converted so far stay pending and count towards the next
    // read.
    if (pending.size() < wantedSamples)
        return false;
    out.resize(m_readSize);
    if (wide)
        std::memcpy(out.data(), pending.data(), m_readSize);
    else
        std::transform(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(wantedSamples), out.begin(), narrow);
    // Removes just the delivered samples. The surplus opens the next block, which keeps the sound
    // continuous.
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(wantedSamples));
    return true;
}

} // namespace hostios
