/*
 * Turns a movie's packets into BGRA frames with libav. open() gathers the libav objects in a State
 * and makes a decoder of it only once demuxer, codec, frame and packet are all there. nextFrame()
 * pulls frames from the codec, feeding it packets from the demuxer when it runs dry, and receive()
 * converts each frame and counts its time from the track's start. seek() steers the following
 * nextFrame() calls through the draining and skipBefore fields they share. Decoding failures leave
 * their message in m_error.
 */
#include "platform/video/VideoFileDecoder.h"
#include "platform/video/internal/LibavErrors.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>

namespace platform::video {

struct VideoFileDecoder::State {
    AVFormatContext* format { nullptr };
    AVCodecContext* codec { nullptr };
    SwsContext* scaler { nullptr };
    AVFrame* frame { nullptr };
    AVPacket* packet { nullptr };
    int stream { -1 };
    // Set once the demuxer has no more packets and the codec was told so; seek() clears it so that
    // reading starts again.
    bool draining { false };
    // After a seek, frames before this time are decoded and passed over.
    double skipBefore { -1 };

    // Also runs for a State that open() gave up on halfway: each of these calls accepts a pointer
    // that is still null, so the early returns there need no cleanup of their own.
    ~State()
    {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

namespace {

// A case-sensitive prefix test; a location that fails it is limited to the file protocol by
// open().
bool isNetworkURL(const std::string& location)
{
    return location.rfind("http://", 0) == 0 || location.rfind("https://", 0) == 0;
}

} // namespace

VideoFileDecoder::VideoFileDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

VideoFileDecoder::~VideoFileDecoder() = default;

std::unique_ptr<VideoFileDecoder> VideoFileDecoder::open(const std::string& location, std::string& error)
{
    // Failures are told through the messages here, not on the error output.
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    AVDictionary* options = nullptr;
    // The container may name further resources (playlists, references): the decoder reaches
    // only the protocol the location itself uses.
    av_dict_set(&options, "protocol_whitelist", isNetworkURL(location) ? "http,https,tcp,tls" : "file", 0);
    std::string path = location.rfind("file://", 0) == 0 ? location.substr(7) : location;
    int status = avformat_open_input(&state->format, path.c_str(), nullptr, &options);
    // Opening takes out the options it used and leaves the rest, so the dictionary has to be freed
    // here whether or not it worked.
    av_dict_free(&options);
    if (status < 0) {
        error = "cannot open " + location + ": " + describeLibavStatus(status);
        return nullptr;
    }
    if ((status = avformat_find_stream_info(state->format, nullptr)) < 0) {
        error = "cannot read the streams of " + location + ": " + describeLibavStatus(status);
        return nullptr;
    }
    const AVCodec* decoder = nullptr;
    state->stream = av_find_best_stream(state->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (state->stream < 0 || !decoder) {
        error = location + " has no video track this decoder plays";
        return nullptr;
    }
    state->codec = avcodec_alloc_context3(decoder);
    AVStream* stream = state->format->streams[state->stream];
    if (!state->codec || avcodec_parameters_to_context(state->codec, stream->codecpar) < 0
        || (status = avcodec_open2(state->codec, decoder, nullptr)) < 0) {
        error = "cannot decode the video of " + location;
        return nullptr;
    }
    // The bounds keep the later buffer arithmetic in range: a row is at most 16384 * 4 = 65536
    // bytes, and a whole frame at most 1 GiB.
    if (state->codec->width <= 0 || state->codec->height <= 0 || state->codec->width > 16384
        || state->codec->height > 16384) {
        error = location + ": the video's size is not usable";
        return nullptr;
    }
    state->frame = av_frame_alloc();
    state->packet = av_packet_alloc();
    if (!state->frame || !state->packet) {
        error = "out of memory";
        return nullptr;
    }
    // The constructor is private, which std::make_unique cannot reach, hence the plain new.
    return std::unique_ptr<VideoFileDecoder>(new VideoFileDecoder(std::move(state)));
}

int VideoFileDecoder::width() const
{
    return m_state->codec->width;
}

int VideoFileDecoder::height() const
{
    return m_state->codec->height;
}

// The track's own duration comes first, in units of its time base: 10240 at 1/1024 is 10 seconds.
// The container's, in AV_TIME_BASE units, is the fallback.
double VideoFileDecoder::duration() const
{
    AVStream* stream = m_state->format->streams[m_state->stream];
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        return static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    if (m_state->format->duration != AV_NOPTS_VALUE && m_state->format->duration > 0)
        return static_cast<double>(m_state->format->duration) / AV_TIME_BASE;
    return 0;
}

int64_t VideoFileDecoder::bytesTotal() const
{
    // The size may be unknown, for which avio_size gives a negative status; that becomes 0.
    AVIOContext* io = m_state->format->pb;
    int64_t size = io ? avio_size(io) : -1;
    return size > 0 ? size : 0;
}

bool VideoFileDecoder::receive(VideoFrame& out)
{
    State& s = *m_state;
    AVFrame* frame = s.frame;
    if (frame->width != s.codec->width || frame->height != s.codec->height) {
        m_error = "a frame changed the video's size";
        return false;
    }
    // Reuses the scaler while size and pixel format stay the same and otherwise replaces it,
    // freeing the old one, so the result must go back into s.scaler.
    s.scaler = sws_getCachedContext(s.scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.scaler) {
        m_error = "no conversion of the video's pixels to BGRA";
        return false;
    }
    out.width = frame->width;
    out.height = frame->height;
    // The cast makes the product a size_t rather than an int. A 1920 x 1080 frame takes 1920 *
    // 1080 * 4 = 8294400 bytes, in rows of 7680.
    out.bgra.resize(static_cast<size_t>(frame->width) * frame->height * 4);
    uint8_t* rows[4] = { out.bgra.data(), nullptr, nullptr, nullptr };
    int strides[4] = { frame->width * 4, 0, 0, 0 };
    sws_scale(s.scaler, frame->data, frame->linesize, 0, frame->height, rows, strides);
    int64_t pts = frame->best_effort_timestamp;
    AVStream* stream = s.format->streams[s.stream];
    // Some tracks do not start at timestamp 0. With a time base of 1/1024 and a start of 512, a
    // pts of 2560 gives (2560 - 512) / 1024 = 2 seconds.
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    out.time = pts == AV_NOPTS_VALUE ? 0 : static_cast<double>(pts - start) * av_q2d(stream->time_base);
    av_frame_unref(frame);
    return true;
}

// Asks the codec for a frame first and reads a packet only when it answers EAGAIN, since one
// packet may yield no frame or several. The loop ends with a frame, the end of the movie or a
// failure.
bool VideoFileDecoder::nextFrame(VideoFrame& out)
{
    State& s = *m_state;
    for (;;) {
        int status = avcodec_receive_frame(s.codec, s.frame);
        if (status == 0) {
            if (!receive(out))
                return false;
            // Half a millisecond of slack for times rounded by the container's time base.
            if (out.time + 0.0005 < s.skipBefore)
                continue;
            // The first frame at or past the sought time ends the skipping. After seek(2.0), a
            // frame at 1.96 is passed over, while one at 1.9997 is within the slack and is
            // returned.
            s.skipBefore = -1;
            return true;
        }
        // The plain end returns false without touching m_error, unlike the failures below.
        if (status == AVERROR_EOF)
            return false;
        if (status != AVERROR(EAGAIN)) {
            m_error = "decoding failed: " + describeLibavStatus(status);
            return false;
        }
        if (s.draining)
            return false;
        status = av_read_frame(s.format, s.packet);
        if (status < 0) {
            // The end of the file: the decoder gives what it still holds.
            s.draining = true;
            // A null packet starts the draining: the codec hands out the frames it held back, then
            // answers AVERROR_EOF.
            avcodec_send_packet(s.codec, nullptr);
            continue;
        }
        if (s.packet->stream_index == s.stream && (status = avcodec_send_packet(s.codec, s.packet)) < 0
            && status != AVERROR(EAGAIN)) {
            av_packet_unref(s.packet);
            m_error = "decoding failed: " + describeLibavStatus(status);
            return false;
        }
        // The packet holds a reference to its data, which must be released before the next read,
        // also for packets of other tracks that were never sent.
        av_packet_unref(s.packet);
    }
}

bool VideoFileDecoder::seek(double seconds)
{
    State& s = *m_state;
    AVStream* stream = s.format->streams[s.stream];
    int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The reverse of the sum in receive(): 2 seconds at 1/1024 with a start of 512 is 2048 + 512 =
    // 2560.
    auto target = static_cast<int64_t>(seconds / av_q2d(stream->time_base)) + start;
    if (av_seek_frame(s.format, s.stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    // Drops the frames and references of the old position and takes the codec out of draining;
    // without it, a seek after the end would only meet AVERROR_EOF again.
    avcodec_flush_buffers(s.codec);
    s.draining = false;
    s.skipBefore = seconds;
    return true;
}

} // namespace platform::video
