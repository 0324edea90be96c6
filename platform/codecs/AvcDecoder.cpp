#include "platform/codecs/AvcDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <deque>
#include <vector>

namespace platform::codecs {

namespace {

// Pictures larger than this a side are refused, as the file player refuses them, and so are
// pictures of more than 4096 x 2304 samples, so that a parameter set cannot make the decoder
// allocate gigabytes for its reference pictures.
constexpr int kMaxSide = 16384;
constexpr int64_t kMaxPixels = 4096 * 2304;
// Finished pictures kept for a caller that does not take them: the oldest go first.
constexpr size_t kMaxWaiting = 32;

// Whether the record is a well-formed AVC decoder configuration record: version 1, a NAL
// length size of 1, 2 or 4 bytes, and parameter sets that fit. Gives the NAL length size.
bool readRecord(const uint8_t* record, size_t length, int& lengthSize)
{
    if (!record || length < 7 || record[0] != 1)
        return false;
    lengthSize = (record[4] & 3) + 1;
    if (lengthSize == 3)
        return false;
    size_t at = 5;
    for (int list = 0; list < 2; ++list) {
        if (at >= length)
            return false;
        int count = list == 0 ? record[at] & 0x1F : record[at];
        ++at;
        for (int i = 0; i < count; ++i) {
            if (length - at < 2)
                return false;
            size_t size = size_t(record[at]) << 8 | record[at + 1];
            at += 2;
            if (size == 0 || length - at < size)
                return false;
            at += size;
        }
    }
    return true;
}

int32_t matrixOf(AVColorSpace space)
{
    switch (space) {
    case AVCOL_SPC_BT709:
        return 1;
    case AVCOL_SPC_SMPTE240M:
        return 2;
    case AVCOL_SPC_FCC:
        return 3;
    default:
        return 0;
    }
}

} // namespace

struct AvcDecoder::State {
    const AVCodec* codec { nullptr };
    AVCodecContext* context { nullptr };
    AVPacket* packet { nullptr };
    AVFrame* current { nullptr };
    std::deque<AVFrame*> waiting;
    std::vector<uint8_t> record;
    int lengthSize { 4 };
    // A picture came out that cannot be shown (not 8-bit 4:2:0, or too large).
    bool refusedPicture { false };

    ~State()
    {
        dropWaiting();
        av_frame_free(&current);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }

    void dropWaiting()
    {
        for (AVFrame*& frame : waiting)
            av_frame_free(&frame);
        waiting.clear();
    }

    // Moves every finished picture into the waiting list; false on a decoding error.
    bool collect()
    {
        for (;;) {
            AVFrame* frame = av_frame_alloc();
            if (!frame)
                return false;
            int status = avcodec_receive_frame(context, frame);
            if (status < 0) {
                av_frame_free(&frame);
                return status == AVERROR(EAGAIN) || status == AVERROR_EOF;
            }
            bool planar = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
            if (!planar || frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide) {
                refusedPicture = true;
                av_frame_free(&frame);
                continue;
            }
            if (waiting.size() >= kMaxWaiting) {
                av_frame_free(&waiting.front());
                waiting.pop_front();
            }
            waiting.push_back(frame);
        }
    }
};

AvcDecoder::AvcDecoder(std::unique_ptr<State> state)
    : m_state(std::move(state))
{
}

AvcDecoder::~AvcDecoder() = default;

std::unique_ptr<AvcDecoder> AvcDecoder::create()
{
    av_log_set_level(AV_LOG_QUIET);
    auto state = std::make_unique<State>();
    state->codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    state->packet = av_packet_alloc();
    if (!state->codec || !state->packet)
        return nullptr;
    return std::unique_ptr<AvcDecoder>(new AvcDecoder(std::move(state)));
}

const char* AvcDecoder::description()
{
    return "Platform,H.264,libavcodec,,";
}

bool AvcDecoder::configured() const
{
    return m_state->context != nullptr;
}

bool AvcDecoder::configure(const uint8_t* record, size_t length)
{
    State& s = *m_state;
    int lengthSize = 4;
    if (!readRecord(record, length, lengthSize)) {
        avcodec_free_context(&s.context);
        s.record.clear();
        return false;
    }
    s.dropWaiting();
    av_frame_free(&s.current);
    s.refusedPicture = false;
    if (s.context && s.record.size() == length && std::memcmp(s.record.data(), record, length) == 0) {
        avcodec_flush_buffers(s.context);
        return true;
    }
    avcodec_free_context(&s.context);
    s.record.assign(record, record + length);
    s.lengthSize = lengthSize;
    AVCodecContext* context = avcodec_alloc_context3(s.codec);
    if (!context)
        return false;
    context->extradata = static_cast<uint8_t*>(av_mallocz(length + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!context->extradata) {
        avcodec_free_context(&context);
        return false;
    }
    std::memcpy(context->extradata, record, length);
    context->extradata_size = int(length);
    // Decoding stays on the caller's thread, and a damaged bitstream is reported rather than
    // concealed, so that the caller can fall back.
    context->thread_count = 1;
    context->err_recognition |= AV_EF_EXPLODE;
    context->max_pixels = kMaxPixels;
    if (avcodec_open2(context, s.codec, nullptr) < 0) {
        avcodec_free_context(&context);
        s.record.clear();
        return false;
    }
    s.context = context;
    return true;
}

bool AvcDecoder::decode(const uint8_t* units, size_t length, int64_t time)
{
    State& s = *m_state;
    if (!s.context || !units || length == 0 || length > size_t(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE)
        return false;
    // Every unit's length prefix must lie inside the access unit, and so must the unit.
    for (size_t at = 0; at < length;) {
        if (length - at < size_t(s.lengthSize))
            return false;
        size_t size = 0;
        for (int i = 0; i < s.lengthSize; ++i)
            size = size << 8 | units[at + size_t(i)];
        at += size_t(s.lengthSize);
        if (length - at < size)
            return false;
        at += size;
    }
    av_packet_unref(s.packet);
    if (av_new_packet(s.packet, int(length)) < 0)
        return false;
    std::memcpy(s.packet->data, units, length);
    s.packet->pts = time;
    s.packet->dts = AV_NOPTS_VALUE;
    int status = avcodec_send_packet(s.context, s.packet);
    if (status == AVERROR(EAGAIN)) {
        // The decoder holds pictures nobody took: they are collected, then the unit is sent.
        if (!s.collect())
            return false;
        status = avcodec_send_packet(s.context, s.packet);
    }
    av_packet_unref(s.packet);
    if (status < 0)
        return false;
    bool collected = s.collect();
    bool refused = s.refusedPicture;
    s.refusedPicture = false;
    return collected && !refused;
}

bool AvcDecoder::nextPicture(AvcPicture& picture)
{
    State& s = *m_state;
    if (s.waiting.empty())
        return false;
    av_frame_free(&s.current);
    s.current = s.waiting.front();
    s.waiting.pop_front();
    const AVFrame& frame = *s.current;
    picture.y = frame.data[0];
    picture.u = frame.data[1];
    picture.v = frame.data[2];
    picture.yStride = frame.linesize[0];
    picture.uvStride = frame.linesize[1];
    picture.width = frame.width;
    picture.height = frame.height;
    picture.time = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    picture.matrix = matrixOf(frame.colorspace);
    picture.fullRange = frame.color_range == AVCOL_RANGE_JPEG || frame.format == AV_PIX_FMT_YUVJ420P;
    return true;
}

void AvcDecoder::endOfInput()
{
    State& s = *m_state;
    if (!s.context)
        return;
    if (avcodec_send_packet(s.context, nullptr) >= 0)
        s.collect();
    s.refusedPicture = false;
    // Drained, the decoder takes no input until it is flushed; the pictures collected stay.
    avcodec_flush_buffers(s.context);
}

} // namespace platform::codecs
