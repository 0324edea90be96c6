/*
 * Turns raw AAC frames into interleaved 16-bit samples through one libavcodec context. Creation
 * copies the configuration into the context and opens it; after that each call sends one packet
 * and receives frames until the decoder asks for more input. The received frames pass through the
 * sample conversion, which appends to the caller's vector, and a refusal cuts that vector back to
 * its length at entry. The rate and channel count live in the shared state and are updated from
 * the frames, so they can still be 0 before the first successful decode.
 */
#include "platform/codecs/AacDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cmath>
#include <cstring>

namespace platform::codecs {

namespace {

// A float sample as 16 bits, rounded and clipped as FFmpeg's own sample conversion does.
int16_t sampleOf(float value)
{
    // Full scale is 32768, so 0.5 gives 16384 and -1.0 gives -32768, while 1.0 gives 32768 and is
    // clipped to 32767.
    long scaled = lrintf(value * 32768.0f);
    return int16_t(scaled < -32768 ? -32768 : scaled > 32767 ? 32767 : scaled);
}

// Appends the frame's samples interleaved; false for a sample layout not read here.
bool appendFrame(const AVFrame& frame, int channels, std::vector<int16_t>& samples)
{
    // nb_samples counts samples per channel, so a stereo frame of 1024 adds 2048 values.
    size_t count = size_t(frame.nb_samples);
    size_t start = samples.size();
    samples.resize(start + count * size_t(channels));
    // Taken after the resize, which may move the vector's storage.
    int16_t* out = samples.data() + start;
    for (size_t i = 0; i < count; ++i) {
        for (int c = 0; c < channels; ++c) {
            int16_t value = 0;
            // Planar formats hold one plane per channel, indexed by i alone; packed ones hold
            // everything in plane 0, where sample i of channel c sits at i * channels + c.
            switch (frame.format) {
            case AV_SAMPLE_FMT_FLTP:
                value = sampleOf(reinterpret_cast<const float*>(frame.extended_data[c])[i]);
                break;
            case AV_SAMPLE_FMT_FLT:
                value = sampleOf(reinterpret_cast<const float*>(frame.extended_data[0])[i * size_t(channels) + size_t(c)]);
                break;
            case AV_SAMPLE_FMT_S16P:
                value = reinterpret_cast<const int16_t*>(frame.extended_data[c])[i];
                break;
            case AV_SAMPLE_FMT_S16:
                value = reinterpret_cast<const int16_t*>(frame.extended_data[0])[i * size_t(channels) + size_t(c)];
                break;
            case AV_SAMPLE_FMT_S32P:
                // Keeps the upper 16 of the 32 bits: 0x7FFF0000 becomes 32767. The lower bits are
                // dropped without rounding.
                value = int16_t(reinterpret_cast<const int32_t*>(frame.extended_data[c])[i] >> 16);
                break;
            default:
                // Takes back the space reserved above, so a refused frame leaves the vector as it
                // was.
                samples.resize(start);
                return false;
            }
            out[i * size_t(channels) + size_t(c)] = value;
        }
    }
    return true;
}

} // namespace

// Owns the libavcodec objects. Each pointer starts null and the free functions accept null, so
// create can return early with the state half built and still release what it had allocated.
struct AacDecoder::State {
    AVCodecContext* context { nullptr };
    AVPacket* packet { nullptr };
    AVFrame* frame { nullptr };
    int32_t rate { 0 };
    int32_t channels { 0 };

    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

AacDecoder::AacDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AacDecoder::~AacDecoder() = default;

std::unique_ptr<AacDecoder> AacDecoder::create(const uint8_t* config, size_t length)
{
    // An AudioSpecificConfig holds at least the object type, rate index and channel setting.
    if (!config || length < 2 || length > 4096)
        return nullptr;
    // This level is global to libavutil, so it silences the library for the whole process, not
    // just for this decoder.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (!codec)
        return nullptr;
    auto state = std::make_unique<State>();
    state->context = avcodec_alloc_context3(codec);
    state->packet = av_packet_alloc();
    state->frame = av_frame_alloc();
    if (!state->context || !state->packet || !state->frame)
        return nullptr;
    AVCodecContext& context = *state->context;
    // The context takes ownership of extradata and frees it with av_free, hence the FFmpeg
    // allocator. The zeroed padding is there because libavcodec's bit readers may read past the
    // end of the data.
    context.extradata = static_cast<uint8_t*>(av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context.extradata)
        return nullptr;
    std::memcpy(context.extradata, config, length);
    context.extradata_size = int(length);
    context.thread_count = 1;
    if (avcodec_open2(&context, codec, nullptr) < 0)
        return nullptr;
    // The rate is known from the first frame on; the channels here unless the configuration
    // leaves them to the frames.
    state->channels = context.ch_layout.nb_channels;
    // A count of 0 passes: the configuration left the channels open, and decode settles them from
    // the first frame that has one or two.
    if (state->channels > 2)
        return nullptr;
    return std::unique_ptr<AacDecoder>(new AacDecoder(std::move(state)));
}

int32_t AacDecoder::sampleRate() const
{
    return m_state->rate;
}

int32_t AacDecoder::channels() const
{
    return m_state->channels;
}

// Sends one packet and drains what it yields. A packet that produces no frame yet still returns
// true with nothing appended, so a caller must look at the vector's size to see whether sound
// arrived.
bool AacDecoder::decode(const uint8_t* frame, size_t length, std::vector<int16_t>& samples)
{
    State& s = *m_state;
    // av_new_packet takes an int and adds the padding itself, so the upper limit keeps that sum
    // within range.
    if (!frame || length == 0 || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    av_packet_unref(s.packet);
    if (av_new_packet(s.packet, int(length)) < 0)
        return false;
    std::memcpy(s.packet->data, frame, length);
    int status = avcodec_send_packet(s.context, s.packet);
    // The decoder keeps its own reference to the data it accepted, so this one can be dropped
    // whether or not the send succeeded.
    av_packet_unref(s.packet);
    if (status < 0)
        return false;
    size_t before = samples.size();
    for (;;) {
        status = avcodec_receive_frame(s.context, s.frame);
        if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
            return true;
        if (status < 0) {
            // One packet may give several frames; an error in a later one also discards the
            // samples of those before it.
            samples.resize(before);
            return false;
        }
        // The sound keeps the channel count it started with (a frame of another is refused);
        // the rate follows the frames (an extension may double it).
        int channels = s.frame->ch_layout.nb_channels;
        if (s.channels == 0 && channels >= 1 && channels <= 2)
            s.channels = channels;
        // The order matters: appendFrame indexes the planes by channel, so the count is checked
        // against the established one before it runs.
        bool taken = channels == s.channels && s.frame->sample_rate > 0 && appendFrame(*s.frame, channels, samples);
        if (taken)
            s.rate = s.frame->sample_rate;
        av_frame_unref(s.frame);
        if (!taken) {
            samples.resize(before);
            return false;
        }
    }
}

} // namespace platform::codecs
