// Sorenson Spark decoding and 4:2:0 to 32-bit conversion at 640 x 480 and 1280 x 720, ours
// against libavcodec's decoder and libswscale. The stream (a moving pattern, a key picture every
// ten) is encoded once by libavcodec's encoder. Spark encoding of 640 x 480 camera pictures (a
// moving scene, a still one, noise), ours against libavcodec's encoder at the same fixed
// quantiser, a key picture every ten: with motion search (libavcodec's default estimation), and
// with every vector zero as the camera codes; bytes per picture are reported beside the time.
// Both encoders' loops convert the camera's pixels with our conversion, which is timed apart
// against libswscale's.
#include "codecs/video/SparkDecoder.h"
#include "codecs/video/SparkEncoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

using Packets = std::vector<std::vector<uint8_t>>;
// With a key picture every ten, a run of 20 holds two groups. One pass of a timed encode or decode
// loop covers all of them.
constexpr int kPictures = 20;

// Fills a 4:2:0 frame whose pattern moves with index, so inter pictures have motion to code. Rows
// are addressed through linesize, which may be larger than the width because of padding.
void fillPattern(AVFrame* frame, int index)
{
    for (int y = 0; y < frame->height; ++y) {
        // For index 1, x = 5, y = 2 this is (5 + 3) ^ (2 + 1) = 11. The cast keeps the low eight
        // bits.
        for (int x = 0; x < frame->width; ++x)
            frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>((x + 3 * index) ^ (y + index));
    }
    for (int y = 0; y < frame->height / 2; ++y) {
        for (int x = 0; x < frame->width / 2; ++x) {
            frame->data[1][y * frame->linesize[1] + x] = static_cast<uint8_t>(128 + ((x + index) & 63));
            // The mask keeps the difference in 0 to 63 even when it is negative: y = 0 and index =
            // 1 give -1 & 63 = 63, so the value is 65. The range is 65 to 128.
            frame->data[2][y * frame->linesize[2] + x] = static_cast<uint8_t>(128 - ((y - index) & 63));
        }
    }
}

// libavcodec's Spark encoder or decoder, the codec whose description names Sorenson Spark.
const AVCodec* libavcodecSpark(bool encoder)
{
    // The iterator's state, which must start as null and is advanced by each call.
    void* iteration = nullptr;
    while (const AVCodec* codec = av_codec_iterate(&iteration)) {
        // A codec may have no long name, so that is tested before the search. Encoder and decoder
        // can carry the same description, which is why the kind is checked too.
        if ((encoder ? av_codec_is_encoder(codec) : av_codec_is_decoder(codec)) && codec->long_name
            && std::strstr(codec->long_name, "Sorenson Spark"))
            return codec;
    }
    return nullptr;
}

// libavcodec's Spark encoder on one thread at a fixed quantiser, a key picture every ten; its
// default motion estimation, or every vector zero without a search.
AVCodecContext* openLibavcodecEncoder(int width, int height, int quantiser, bool search = true)
{
    const AVCodec* codec = libavcodecSpark(true);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is 1/25 s, so a pts that rises by one per picture means 25 pictures a second. All
    // these fields have to be set before avcodec_open2().
    context->time_base = { 1, 25 };
    context->gop_size = 10;
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_QSCALE;
    // libavcodec takes the quality in lambda units, FF_QP2LAMBDA per quantiser step. It has effect
    // as a fixed quantiser only together with the flag above.
    context->global_quality = FF_QP2LAMBDA * quantiser;
    if (!search)
        av_opt_set(context, "motion_est", "zero", AV_OPT_SEARCH_CHILDREN);
    avcodec_open2(context, codec, nullptr);
    return context;
}

// Returns the encoded test stream for a size, made on the first request and shared by both decoder
// benchmarks. The reference stays valid as other sizes are added, since a std::map does not move
// its elements.
const Packets& sparkStream(int width, int height)
{
    static std::map<std::pair<int, int>, Packets> streams;
    Packets& packets = streams[{ width, height }];
    // An empty entry is one that operator[] has just created, so it still has to be encoded.
    if (!packets.empty())
        return packets;
    AVCodecContext* context = openLibavcodecEncoder(width, height, 5);
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    // Reads the width, height and format set above to decide how large the planes must be.
    av_frame_get_buffer(frame, 32);
    AVPacket* packet = av_packet_alloc();
    // Goes one step past the last picture. That extra pass sends a null frame, which tells the
    // encoder to hand out what it still holds.
    for (int index = 0; index <= kPictures; ++index) {
        if (index < kPictures) {
            // The encoder may still keep a reference to the last buffer. This gives the frame a
            // fresh one in that case, so drawing the next picture cannot change one already sent.
            av_frame_make_writable(frame);
            fillPattern(frame, index);
            frame->pts = index;
            frame->quality = context->global_quality;
        }
        avcodec_send_frame(context, index < kPictures ? frame : nullptr);
        // A frame can yield no packet or several, so packets are taken until the encoder has none
        // ready.
        while (avcodec_receive_packet(context, packet) == 0) {
            // Copied, because av_packet_unref() gives the packet's memory back.
            packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return packets;
}

void BM_SparkDecodeOurs(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const Packets& packets = sparkStream(width, height);
    // The shared tables are acquired before the decoder is made and released only after it is
    // gone.
    glimt::video::SparkTables::acquireDequant();
    std::unique_ptr<glimt::video::VideoCodecHandle> handle = glimt::video::SparkDecoder::create(width, height);
    for (auto _ : state) {
        // The decoder is kept across iterations. The stream begins with a key picture, so starting
        // it again needs nothing from the pass before.
        for (const auto& packet : packets) {
            uint32_t result = glimt::video::SparkDecoder::decode(*handle, packet.data(), int32_t(packet.size()), nullptr);
            benchmark::DoNotOptimize(result);
        }
    }
    // Counts pictures, so the reported rate is pictures per second and comparable with the
    // libavcodec run.
    state.SetItemsProcessed(state.iterations() * int64_t(packets.size()));
    // Destroyed by hand here, since otherwise it would live until the end of the function, past
    // the release of the tables.
    handle.reset();
    glimt::video::SparkTables::releaseDequant();
}

void BM_SparkDecodeLibavcodec(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const Packets& packets = sparkStream(width, height);
    const AVCodec* codec = libavcodecSpark(false);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    // One thread, so the comparison is between decoders and not between numbers of cores.
    context->thread_count = 1;
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    for (auto _ : state) {
        for (const auto& data : packets) {
            // The packet only borrows the vector's bytes and has no buffer reference of its own.
            // The cast is needed because the field is not const; freeing the packet later leaves
            // the vectors alone.
            packet->data = const_cast<uint8_t*>(data.data());
            packet->size = static_cast<int>(data.size());
            avcodec_send_packet(context, packet);
            // Takes out every finished picture and drops it at once. Without this the decoder's
            // output would fill up and it would refuse more packets.
            while (avcodec_receive_frame(context, frame) == 0)
                av_frame_unref(frame);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(packets.size()));
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
}

// The camera-like scenes the encoders are timed on.
enum Scene : int { SceneMoving = 0, SceneStill = 1, SceneNoise = 2 };

// Camera pictures (32-bit B, G, R, A). Moving: a smooth lit background with a textured box that
// drifts a few samples each picture and a disc crossing it, over a camera's faint noise; still:
// the first of those pictures again and again; noise: every sample random.
const std::vector<std::vector<uint8_t>>& cameraPictures(int width, int height, int scene)
{
    // Made once for each size and scene and kept, so both encoders and the conversions work on the
    // same bytes. At 640 x 480 a picture takes 1,228,800 bytes, a scene of 20 about 24.6 MB.
    static std::map<std::tuple<int, int, int>, std::vector<std::vector<uint8_t>>> made;
    std::vector<std::vector<uint8_t>>& pictures = made[{ width, height, scene }];
    if (!pictures.empty())
        return pictures;
    // A fixed seed makes the pictures the same in each run. It must not be zero, because the
    // shifts and exclusive ors below would then give zero for ever.
    uint32_t random = 12345;
    auto next = [&random] {
        random ^= random << 13;
        random ^= random >> 17;
        random ^= random << 5;
        return random;
    };
    for (int index = 0; index < kPictures; ++index) {
        std::vector<uint8_t> bgra(size_t(width) * size_t(height) * 4);
        int frame = scene == SceneStill ? 0 : index;
        // At a width of 640 the box moves from x = 160 to 160 + 3 * 19 = 217, while the disc goes
        // the other way, from 600 to 600 - 7 * 19 = 467. The two motions differ, so one vector for
        // the whole picture would not fit both.
        int boxX = width / 4 + 3 * frame;
        int boxY = height / 4 + 2 * frame;
        int discX = width - 40 - 7 * frame;
        int discY = height / 2 + frame;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = bgra.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
                if (scene == SceneNoise) {
                    // One 32-bit number supplies all three colours, a byte each. Nothing carries
                    // over between pictures, so motion search finds no real match.
                    uint32_t r = next();
                    p[0] = uint8_t(r);
                    p[1] = uint8_t(r >> 8);
                    p[2] = uint8_t(r >> 16);
                    p[3] = 255;
                    continue;
                }
                // The background stays in the middle of the range: blue 60 to 159, green 80 to
                // 169, red 120 to 179.
                int b = 60 + x * 100 / width;
                int g = 80 + y * 90 / height;
                int r = 120 + (x + y) * 60 / (width + height);
                if (x >= boxX && x < boxX + 160 && y >= boxY && y < boxY + 120) {
                    // A checkerboard of 4 x 4 pixel squares fixed to the box, so it moves along
                    // with it and a search can follow it.
                    int texture = ((x - boxX) / 4 + (y - boxY) / 4) % 2 ? 50 : -30;
                    b += texture;
                    g += texture / 2 + ((x - boxX) * 3 % 17);
                    r -= texture / 3;
                }
                int dx = x - discX;
                int dy = y - discY;
                // A disc of radius 40, compared by squares to avoid a root. It is drawn after the
                // box and replaces the colour, so it covers the box where they meet.
                if (dx * dx + dy * dy < 40 * 40) {
                    b = 200 - dy;
                    g = 40 + dx;
                    r = 180;
                }
                if (scene == SceneMoving) {
                    // Gives -1, 0 or 1, added alike to the three colours. The still scene skips
                    // this, so its pictures are identical byte for byte.
                    int n = int(next() % 3) - 1;
                    b += n;
                    g += n;
                    r += n;
                }
                // Clamped before narrowing, as the cast alone would wrap. The present constants
                // just fit, the lowest being green in the disc at 40 - 39 - 1 = 0, so this matters
                // when they are changed.
                p[0] = uint8_t(std::clamp(b, 0, 255));
                p[1] = uint8_t(std::clamp(g, 0, 255));
                p[2] = uint8_t(std::clamp(r, 0, 255));
                p[3] = 255;
            }
        }
        pictures.push_back(std::move(bgra));
    }
    return pictures;
}

// Describes the pixels without copying them. The vector must outlive the returned source, and its
// rows must be packed at four bytes a pixel.
glimt::video::SparkSource cameraSource(const std::vector<uint8_t>& pixels, int width, int height)
{
    glimt::video::SparkSource source;
    source.width = width;
    source.height = height;
    source.rowBytes = width * 4;
    source.pixels = pixels.data();
    return source;
}

void BM_SparkEncodeOurs(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const std::vector<std::vector<uint8_t>>& pictures = cameraPictures(width, height, int(state.range(2)));
    // Made once, outside the timing, and kept for all iterations, so inter pictures have their
    // predecessor to refer to.
    std::unique_ptr<glimt::video::SparkEncoder> encoder = glimt::video::SparkEncoder::create(width, height);
    // Without the search: the camera's choice, every inter vector zero.
    glimt::video::SparkEncoderOptions options;
    options.skipMotionSearch = state.range(3) == 0;
    encoder->setOptions(options);
    glimt::video::SparkEncodedPicture picture;
    size_t bytes = 0;
    for (auto _ : state) {
        // index begins again at 0 in each iteration and pictures 0 and 10 are key pictures. The
        // jump from picture 19 back to picture 0 therefore never has to be predicted.
        for (int index = 0; index < kPictures; ++index) {
            // Quality 80: the quantiser 7 of the libavcodec run below.
            encoder->encode(cameraSource(pictures[size_t(index)], width, height), index % 10 == 0, 0, 80, picture);
            bytes += picture.bytes.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    // The mean over key and inter pictures together. Read it with the time, since an encoder can
    // be faster simply by spending more bytes.
    state.counters["bytes_per_picture"] = double(bytes) / double(state.iterations() * kPictures);
}

// libavcodec is given the same 4:2:0 pictures, converted from the camera's pixels by our
// converter in its timed loop as our encoder converts them in its own.
void BM_SparkEncodeLibavcodec(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const std::vector<std::vector<uint8_t>>& pictures = cameraPictures(width, height, int(state.range(2)));
    // The fourth argument has the same meaning as in our run: 0 turns the motion search off.
    AVCodecContext* context = openLibavcodecEncoder(width, height, 7, state.range(3) != 0);
    AVFrame* frame = av_frame_alloc();
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_YUV420P;
    av_frame_get_buffer(frame, 32);
    AVPacket* packet = av_packet_alloc();
    size_t bytes = 0;
    // Runs on across iterations while index starts again, because the encoder expects timestamps
    // that keep rising.
    int64_t pts = 0;
    for (auto _ : state) {
        for (int index = 0; index < kPictures; ++index) {
            // Needed before the conversion writes into the frame, since the encoder may still
            // refer to the buffer of the picture before.
            av_frame_make_writable(frame);
            glimt::video::convertBgrToYuv420(cameraSource(pictures[size_t(index)], width, height), width, height, frame->data[0],
                frame->linesize[0], frame->data[1], frame->data[2], frame->linesize[1]);
            frame->pts = pts++;
            frame->quality = context->global_quality;
            // Forces key pictures at 0 and 10, the same places as in our run. The others are left
            // to the encoder, whose interval is also ten.
            frame->pict_type = index % 10 == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
            avcodec_send_frame(context, frame);
            while (avcodec_receive_packet(context, packet) == 0) {
                // Only packets received during the loop are counted, and no null frame is sent at
                // the end, so the encoder stays open for the next iteration.
                bytes += size_t(packet->size);
                av_packet_unref(packet);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    state.counters["bytes_per_picture"] = double(bytes) / double(state.iterations() * kPictures);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
}

// The camera conversion alone, over the moving scene's pictures as the encoders' loops convert
// them (from memory, one after another): ours, with the studio-range tables the encoder is
// bound to, against libswscale's conversion of the same pixels to 4:2:0.
void BM_CameraToYuv420Ours(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const std::vector<std::vector<uint8_t>>& pictures = cameraPictures(width, height, SceneMoving);
    // The chroma planes have half the width and half the height, a quarter of the samples: 307,200
    // for y and 76,800 each for u and v at 640 x 480.
    std::vector<uint8_t> y(size_t(width) * size_t(height)), u(y.size() / 4), v(y.size() / 4);
    for (auto _ : state) {
        for (const std::vector<uint8_t>& pixels : pictures)
            glimt::video::convertBgrToYuv420(cameraSource(pixels, width, height), width, height, y.data(), width, u.data(), v.data(),
                width / 2);
        // Tells the compiler that the planes may be read elsewhere, so it cannot drop writes whose
        // results are not used here.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
}

void BM_CameraToYuv420Swscale(benchmark::State& state)
{
    int width = static_cast<int>(state.range(0));
    int height = static_cast<int>(state.range(1));
    const std::vector<std::vector<uint8_t>>& pictures = cameraPictures(width, height, SceneMoving);
    std::vector<uint8_t> y(size_t(width) * size_t(height)), u(y.size() / 4), v(y.size() / 4);
    // Input and output have the same size, so the work is the colour conversion and the reduction
    // of the chroma, not the scaling of the picture.
    SwsContext* scaler = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P, SWS_POINT, nullptr,
        nullptr, nullptr);
    uint8_t* out[3] = { y.data(), u.data(), v.data() };
    int outStride[3] = { width, width / 2, width / 2 };
    // BGRA has all its channels in one plane, so a single pointer and row step are enough, against
    // three for the output.
    int inStride[1] = { width * 4 };
    for (auto _ : state) {
        for (const std::vector<uint8_t>& pixels : pictures) {
            const uint8_t* in[1] = { pixels.data() };
            sws_scale(scaler, in, inStride, 0, height, out, outStride);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPictures);
    sws_freeContext(scaler);
}

// One 4:2:0 picture and room for its 32-bit conversion, used by both converters so that they read
// equal input. The planes are packed, with rows of width and width / 2 bytes. The initialisers
// follow the order of the members: v takes its size from u, so u must stay declared before it.
struct Picture {
    int width;
    int height;
    std::vector<uint8_t> y, u, v;
    std::vector<uint32_t> pixels;

    Picture(int w, int h)
        : width(w)
        , height(h)
        , y(size_t(w) * h)
        , u(size_t(w / 2) * (h / 2))
        , v(u.size())
        , pixels(size_t(w) * h)
    {
        // Smooth gradients, mostly inside the colours a picture holds, as decoded video is.
        for (int row = 0; row < h; ++row) {
            for (int column = 0; column < w; ++column)
                y[size_t(row) * w + column] = static_cast<uint8_t>(16 + (row + column) % 220);
        }
        for (int row = 0; row < h / 2; ++row) {
            for (int column = 0; column < w / 2; ++column) {
                // Both chroma planes stay within 96 to 159, near the neutral 128; u changes along
                // the rows and v down the columns.
                u[size_t(row) * (w / 2) + column] = static_cast<uint8_t>(96 + column % 64);
                v[size_t(row) * (w / 2) + column] = static_cast<uint8_t>(96 + row % 64);
            }
        }
    }
};

void BM_Yuv420ToArgbOurs(benchmark::State& state)
{
    Picture picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The table is built before the loop, so its cost is not part of the conversion time.
    std::unique_ptr<glimt::video::ColorTable> table = glimt::video::ColorTable::create(glimt::video::ColorMatrixBT601, false);
    glimt::video::YuvPicture source { picture.width, picture.height, picture.y.data(), picture.u.data(), picture.v.data(),
        nullptr, picture.width, picture.width / 2, 0 };
    // Writes straight into the picture's pixels, four bytes each, and every iteration overwrites
    // the same ones.
    glimt::video::PixelTarget target { glimt::video::PixelTarget::formatArgb32, uint32_t(picture.width),
        uint32_t(picture.height), 0, picture.width * 4, reinterpret_cast<uint8_t*>(picture.pixels.data()) };
    for (auto _ : state) {
        glimt::video::convertYuv420ToArgb(*table, source, target);
        benchmark::ClobberMemory();
    }
    // One iteration is one picture here, unlike the loops above that go through a set of 20.
    state.SetItemsProcessed(state.iterations());
}

void BM_Yuv420ToArgbSwscale(benchmark::State& state)
{
    Picture picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    SwsContext* scaler = sws_getContext(picture.width, picture.height, AV_PIX_FMT_YUV420P, picture.width, picture.height,
        AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* planes[3] = { picture.y.data(), picture.u.data(), picture.v.data() };
    int strides[3] = { picture.width, picture.width / 2, picture.width / 2 };
    uint8_t* out[1] = { reinterpret_cast<uint8_t*>(picture.pixels.data()) };
    int outStride[1] = { picture.width * 4 };
    for (auto _ : state) {
        sws_scale(scaler, planes, strides, 0, picture.height, out, outStride);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(scaler);
}

} // namespace

// The arguments are width and height. Both decoders get the same sizes, and so the same cached
// streams.
BENCHMARK(BM_SparkDecodeOurs)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparkDecodeLibavcodec)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMillisecond);
// Width, height, scene (0 moving, 1 still, 2 noise), motion search (1) or every vector zero (0).
void encodeCases(benchmark::internal::Benchmark* benchmark)
{
    // Two search settings for three scenes, six cases in all. Both encoders are registered through
    // this function, so each of our results has its libavcodec counterpart.
    for (int search : { 1, 0 }) {
        for (int scene : { SceneMoving, SceneStill, SceneNoise })
            benchmark->Args({ 640, 480, scene, search });
    }
}
BENCHMARK(BM_SparkEncodeOurs)->Apply(encodeCases)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SparkEncodeLibavcodec)->Apply(encodeCases)->Unit(benchmark::kMillisecond);
// Uses the same cached moving pictures as the encoder cases of this size, so its time can be set
// against theirs to see the conversion's share.
BENCHMARK(BM_CameraToYuv420Ours)->Args({ 640, 480 })->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraToYuv420Swscale)->Args({ 640, 480 })->Unit(benchmark::kMillisecond);
// In microseconds, as one iteration converts a single picture.
BENCHMARK(BM_Yuv420ToArgbOurs)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Yuv420ToArgbSwscale)->Args({ 640, 480 })->Args({ 1280, 720 })->Unit(benchmark::kMicrosecond);
