/*
 * Encodes camera pixels as Sorenson Spark, one coded picture per call. Creation validates and
 * clamps the settings, finds the encoder, and chooses between a fixed quantiser and a bit rate
 * before opening the context. Each encode then converts the pixels into a single reused 4:2:0
 * frame, stamps it with the next clock tick, sends it and copies the resulting packet out. The
 * frame, the packet and the tick counter are shared between calls, so pictures have to be given in
 * display order.
 */
#include "platform/codecs/SparkEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstring>

namespace platform::codecs {

namespace {

constexpr int32_t kMaxEncodedSide = 4096;

// The quantiser of a quality from 1 to 100: 31 (coarsest) down to 1 (finest).
int quantiserOf(int32_t quality)
{
    // Integer arithmetic: quality 1 gives 31, 50 gives 31 - 1470 / 99 = 17, and 100 gives 31 - 30
    // = 1.
    return 31 - (std::clamp(quality, 1, 100) - 1) * 30 / 99;
}

// Camera pixels (B, G, R, A) into the picture's 4:2:0 planes, with the video-range BT.601
// matrix the decoders of stream video assume; each chroma sample averages its 2 x 2 pixels.
void fillPlanes(AVFrame* frame, const uint8_t* pixels, size_t stride)
{
    // Rows are located through linesize, not width, because the frame's buffer may pad each row.
    for (int y = 0; y < frame->height; ++y) {
        const uint8_t* row = pixels + size_t(y) * stride;
        uint8_t* luma = frame->data[0] + size_t(y) * size_t(frame->linesize[0]);
        for (int x = 0; x < frame->width; ++x) {
            int b = row[x * 4];
            int g = row[x * 4 + 1];
            int r = row[x * 4 + 2];
            // The weights add up to 220 of 256, and 128 rounds before the shift. White gives 16 +
            // (56228 >> 8) = 235 and black gives 16, the ends of video range.
            luma[x] = uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
        }
    }
    // Halving the sides and reading the row below relies on both sides being even, which create
    // enforces; with an odd side the last row or column would get no chroma of its own.
    for (int y = 0; y < frame->height / 2; ++y) {
        const uint8_t* top = pixels + size_t(y * 2) * stride;
        const uint8_t* bottom = top + stride;
        uint8_t* u = frame->data[1] + size_t(y) * size_t(frame->linesize[1]);
        uint8_t* v = frame->data[2] + size_t(y) * size_t(frame->linesize[2]);
        for (int x = 0; x < frame->width / 2; ++x) {
            int b = 0;
            int g = 0;
            int r = 0;
            // Four bytes make a pixel, so chroma column x starts at byte x * 8 and its right
            // neighbour lies 4 bytes on.
            for (const uint8_t* at : { top + x * 8, top + x * 8 + 4, bottom + x * 8, bottom + x * 8 + 4 }) {
                b += at[0];
                g += at[1];
                r += at[2];
            }
            b = (b + 2) / 4;
            g = (g + 2) / 4;
            r = (r + 2) / 4;
            // Each row of weights sums to zero, so any grey lands on 128. Pure blue gives u = 128
            // + (28688 >> 8) = 240, the top of the chroma range.
            u[x] = uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
            v[x] = uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
        }
    }
}

// libavcodec's Sorenson Spark encoder, found among its encoders by the codec's description.
const AVCodec* findSparkEncoder()
{
    void* position = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&position)) {
        // Decoders can carry the same description, so the encoder test is needed; long_name may be
        // null in a libavcodec built without descriptions.
        if (av_codec_is_encoder(codec) && codec->long_name && std::strstr(codec->long_name, "Sorenson Spark"))
            return codec;
    }
    return nullptr;
}

} // namespace

// Everything one encoder owns. create may abandon it at any step, since the free functions accept
// pointers that are still null.
struct SparkEncoder::State {
    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
    SparkSettings settings;
    AVCodecContext* context { nullptr };
    AVFrame* frame { nullptr };
    AVPacket* packet { nullptr };
    // Presentation time of the next picture, in units of the context's time base, that is 1 /
    // framesPerSecond of a second.
    int64_t nextTime { 0 };
};

// Sides that don't fit are refused, while rate, key frame interval and bandwidth are quietly
// clamped. settings() therefore reports the values in use, which may differ from those given.
std::unique_ptr<SparkEncoder> SparkEncoder::create(const SparkSettings& given)
{
    SparkSettings settings = given;
    if (settings.width <= 0 || settings.height <= 0 || settings.width > kMaxEncodedSide || settings.height > kMaxEncodedSide
        || settings.width % 2 || settings.height % 2)
        return nullptr;
    settings.framesPerSecond = std::clamp(settings.framesPerSecond, 1, 120);
    settings.keyFrameInterval = std::clamp(settings.keyFrameInterval, 1, 300);
    settings.bandwidth = std::max(settings.bandwidth, 1024);
    const AVCodec* codec = findSparkEncoder();
    if (!codec)
        return nullptr;
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    state->settings = settings;
    state->context = avcodec_alloc_context3(codec);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->context || !state->frame || !state->packet)
        return nullptr;
    AVCodecContext* context = state->context;
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational { 1, settings.framesPerSecond };
    context->framerate = AVRational { settings.framesPerSecond, 1 };
    context->gop_size = settings.keyFrameInterval;
    context->max_b_frames = 0;
    context->thread_count = 1;
    // The quantiser is passed in libavcodec's lambda units, hence the FF_QP2LAMBDA factor. A
    // quality of 0 or less takes the other branch.
    if (settings.quality > 0) {
        context->flags |= AV_CODEC_FLAG_QSCALE;
        context->global_quality = FF_QP2LAMBDA * quantiserOf(settings.quality);
    } else {
        // Bytes to bits: the default bandwidth of 16384 becomes 131072 bits a second.
        context->bit_rate = int64_t(settings.bandwidth) * 8;
        // A picture may spend up to a second's budget, so that key frames of a small budget
        // still fit.
        context->bit_rate_tolerance = int(std::min<int64_t>(context->bit_rate, INT32_MAX));
    }
    if (avcodec_open2(context, codec, nullptr) < 0)
        return nullptr;
    AVFrame* frame = state->frame;
    // Format and size must be set before av_frame_get_buffer, which works out the planes from
    // them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = settings.width;
    frame->height = settings.height;
    if (av_frame_get_buffer(frame, 0) < 0)
        return nullptr;
    return std::unique_ptr<SparkEncoder>(new SparkEncoder(std::move(state)));
}

SparkEncoder::SparkEncoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

SparkEncoder::~SparkEncoder() = default;

const SparkSettings& SparkEncoder::settings() const
{
    return m_state->settings;
}

bool SparkEncoder::encode(const uint8_t* pixels, size_t stride, std::vector<uint8_t>& out, bool& keyFrame)
{
    State& state = *m_state;
    // The encoder may still hold a reference to the frame's buffer from the call before; making it
    // writable gives the frame a buffer of its own in that case, so the new pixels don't overwrite
    // a picture still in use.
    if (!pixels || stride < size_t(state.settings.width) * 4 || av_frame_make_writable(state.frame) < 0)
        return false;
    fillPlanes(state.frame, pixels, stride);
    // The tick is used up even if the encoder then refuses the picture, so times keep rising from
    // call to call.
    state.frame->pts = state.nextTime++;
    // With a fixed quantiser the encoder reads the quality from the picture as well, in the same
    // lambda units.
    if (state.settings.quality > 0)
        state.frame->quality = state.context->global_quality;
    if (avcodec_send_frame(state.context, state.frame) < 0)
        return false;
    // No picture is held back (no B-frames): each picture sent comes out at once.
    if (avcodec_receive_packet(state.context, state.packet) < 0)
        return false;
    // The packet owns the coded bytes, so they are copied before it is released. On the failing
    // paths above, out and keyFrame stay untouched.
    out.assign(state.packet->data, state.packet->data + state.packet->size);
    keyFrame = (state.packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(state.packet);
    return true;
}

} // namespace platform::codecs
