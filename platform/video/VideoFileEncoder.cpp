#include "platform/video/VideoFileEncoder.h"
#include "platform/video/internal/LibavErrors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace platform::video {

namespace {

// Frame times count in milliseconds: the frames come as a camera delivers them, not at a
// fixed rate.
constexpr AVRational kMillisecond { 1, 1000 };
// The largest frame side accepted, as for decoding.
constexpr int kLargestSide = 16384;

} // namespace

struct VideoFileEncoder::State {
    AVFormatContext* format { nullptr };
    AVCodecContext* codec { nullptr };
    AVStream* stream { nullptr };
    SwsContext* scaler { nullptr };
    AVFrame* frame { nullptr };
    AVPacket* packet { nullptr };
    int sourceWidth { 0 };
    int sourceHeight { 0 };
    bool headerWritten { false };
    bool finished { false };
    int64_t lastTime { -1 };
    int64_t framePeriod { 1 };
    int64_t framesWritten { 0 };

    ~State()
    {
        // An unfinished movie still gets its index, so that the file is not left half-written
        // by the muxer; the caller knows it as incomplete.
        if (headerWritten && !finished)
            av_write_trailer(format);
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }
};

VideoFileEncoder::VideoFileEncoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

VideoFileEncoder::~VideoFileEncoder() = default;

std::unique_ptr<VideoFileEncoder> VideoFileEncoder::create(
    const std::string& path, int width, int height, int framesPerSecond, std::string& error)
{
    av_log_set_level(AV_LOG_QUIET);
    int evenWidth = width & ~1;
    int evenHeight = height & ~1;
    if (evenWidth < 2 || evenHeight < 2 || width > kLargestSide || height > kLargestSide) {
        error = "no movie of " + std::to_string(width) + " x " + std::to_string(height) + " pixels";
        return nullptr;
    }
    if (framesPerSecond <= 0 || framesPerSecond > 1000)
        framesPerSecond = 30;
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!encoder) {
        error = "no H.264 encoder in the media libraries";
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->sourceWidth = width;
    state->sourceHeight = height;
    int status = avformat_alloc_output_context2(&state->format, nullptr, "mp4", path.c_str());
    if (status < 0 || !state->format) {
        error = "cannot make a movie: " + describeLibavStatus(status);
        return nullptr;
    }
    state->codec = avcodec_alloc_context3(encoder);
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    state->stream = avformat_new_stream(state->format, nullptr);
    if (!state->codec || !state->frame || !state->packet || !state->stream) {
        error = "out of memory for the movie";
        return nullptr;
    }
    AVCodecContext* codec = state->codec;
    codec->width = evenWidth;
    codec->height = evenHeight;
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->time_base = kMillisecond;
    codec->framerate = { framesPerSecond, 1 };
    // A key frame every two seconds keeps seeking in the movie quick. No frame waits for a
    // later one (no B-frames): the frames are stored in the order they were shown, and each
    // packet is written as it comes.
    codec->gop_size = 2 * framesPerSecond;
    codec->max_b_frames = 0;
    codec->color_range = AVCOL_RANGE_MPEG;
    if (state->format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // A camera's medium quality: a fast preset at the encoder's default constant quality.
    av_opt_set(codec->priv_data, "preset", "veryfast", 0);
    if ((status = avcodec_open2(codec, encoder, nullptr)) < 0) {
        error = "cannot open the H.264 encoder: " + describeLibavStatus(status);
        return nullptr;
    }
    if ((status = avcodec_parameters_from_context(state->stream->codecpar, codec)) < 0) {
        error = "cannot describe the movie's track: " + describeLibavStatus(status);
        return nullptr;
    }
    state->stream->time_base = kMillisecond;
    state->frame->format = codec->pix_fmt;
    state->frame->width = evenWidth;
    state->frame->height = evenHeight;
    if ((status = av_frame_get_buffer(state->frame, 0)) < 0) {
        error = "out of memory for the movie's frames: " + describeLibavStatus(status);
        return nullptr;
    }
    state->scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, evenWidth, evenHeight, AV_PIX_FMT_YUV420P,
        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!state->scaler) {
        error = "cannot convert the frames for the movie";
        return nullptr;
    }
    // The path names a file, whatever it looks like: never another of the libraries' protocols.
    std::string file = "file:" + path;
    if ((status = avio_open(&state->format->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error = "cannot write " + path + ": " + describeLibavStatus(status);
        return nullptr;
    }
    if ((status = avformat_write_header(state->format, nullptr)) < 0) {
        error = "cannot write the movie's header: " + describeLibavStatus(status);
        return nullptr;
    }
    state->headerWritten = true;
    state->framePeriod = std::max<int64_t>(1, 1000 / framesPerSecond);
    return std::unique_ptr<VideoFileEncoder>(new VideoFileEncoder(std::move(state)));
}

int VideoFileEncoder::width() const
{
    return m_state->codec->width;
}

int VideoFileEncoder::height() const
{
    return m_state->codec->height;
}

int64_t VideoFileEncoder::framesWritten() const
{
    return m_state->framesWritten;
}

bool VideoFileEncoder::addFrame(const uint8_t* bgra, double seconds)
{
    State& state = *m_state;
    if (state.finished || !bgra) {
        m_error = state.finished ? "the movie is finished" : "no frame";
        return false;
    }
    int status = av_frame_make_writable(state.frame);
    if (status < 0) {
        m_error = "cannot write a frame: " + describeLibavStatus(status);
        return false;
    }
    const uint8_t* rows[] = { bgra };
    const int strides[] = { state.sourceWidth * 4 };
    sws_scale(state.scaler, rows, strides, 0, state.sourceHeight, state.frame->data, state.frame->linesize);
    int64_t time = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0;
    if (time <= state.lastTime)
        time = state.lastTime + 1;
    state.lastTime = time;
    state.frame->pts = time;
    if ((status = avcodec_send_frame(state.codec, state.frame)) < 0) {
        m_error = "cannot encode a frame: " + describeLibavStatus(status);
        return false;
    }
    return drain(false);
}

bool VideoFileEncoder::finish()
{
    State& state = *m_state;
    if (state.finished)
        return true;
    int status = avcodec_send_frame(state.codec, nullptr);
    if (status < 0 && status != AVERROR_EOF) {
        m_error = "cannot end the encoding: " + describeLibavStatus(status);
        return false;
    }
    if (!drain(true))
        return false;
    state.finished = true;
    if ((status = av_write_trailer(state.format)) < 0) {
        m_error = "cannot write the movie's index: " + describeLibavStatus(status);
        return false;
    }
    if ((status = avio_closep(&state.format->pb)) < 0) {
        m_error = "cannot close the movie: " + describeLibavStatus(status);
        return false;
    }
    return true;
}

// Writes the packets the encoder has ready; all of them when flushing.
bool VideoFileEncoder::drain(bool flushing)
{
    State& state = *m_state;
    for (;;) {
        int status = avcodec_receive_packet(state.codec, state.packet);
        if (status == AVERROR(EAGAIN) && !flushing)
            return true;
        if (status == AVERROR_EOF)
            return true;
        // Draining, the encoder owes every packet: waiting for input would be a fault.
        if (status < 0) {
            m_error = "cannot encode a frame: " + describeLibavStatus(status);
            return false;
        }
        // A frame shows until the next one; the last for one period of the nominal rate, which
        // a packet without a duration would not get (the movie would end where it starts).
        if (state.packet->duration <= 0)
            state.packet->duration = state.framePeriod;
        av_packet_rescale_ts(state.packet, state.codec->time_base, state.stream->time_base);
        state.packet->stream_index = state.stream->index;
        status = av_interleaved_write_frame(state.format, state.packet);
        if (status < 0) {
            m_error = "cannot write the movie: " + describeLibavStatus(status);
            return false;
        }
        ++state.framesWritten;
    }
}

} // namespace platform::video
