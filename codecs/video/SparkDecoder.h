#pragma once

// The Sorenson Spark decoder: one coded picture (H.263 baseline with its own picture header) into
// a planar 4:2:0 picture read through a VideoCodecHandle.

#include "codecs/video/VideoCodecHandle.h"

#include <cstdint>
#include <memory>

namespace glimt::video {

// Picture types of the picture header.
enum SparkPictureType : int32_t {
    SparkPictureIntra = 0,
    SparkPictureInter = 1,
    SparkPictureDisposable = 2,
};

// An option record of SparkDecoder::setOption: kind 8 sets the deblocking mode (0 follow the
// picture header, 1 never, 2 always).
struct SparkOption {
    static constexpr uint32_t kindDeblocking = 8;
    uint32_t kind;
    uint32_t value;
};

// The process-wide dequantisation table: a decoding caller holds a reference from before its first
// decode until after it destroys the decoder.
class SparkTables {
public:
    static void acquireDequant();
    static void releaseDequant();
    static bool holdsDequant();
};

class SparkDecoder {
public:
    // The most pixels a picture may have, as many as a bitmap may hold: a header may name up to
    // 65535 x 65535, whose two sets of planes would take 13 GB.
    static constexpr int64_t kMaxPicturePixels = 16777215;

    // A handle for pictures of width x height; null when it cannot be allocated. A core that cannot
    // be made (a size outside 1 to kMaxPicturePixels, or no memory) leaves the handle without one
    // (every decode then gives 49).
    static std::unique_ptr<VideoCodecHandle> create(int32_t width, int32_t height);
    // Decodes one picture; on success the handle's planes and strides show it and, with a target,
    // it is converted there at once. Returns a result code (VideoResult).
    static uint32_t decode(VideoCodecHandle& handle, const uint8_t* data, int32_t length, const PixelTarget* target);
    // Parses the picture header only; each out pointer may be null. 0, 49 or 12.
    static uint32_t peekHeader(VideoCodecHandle& handle, const uint8_t* data, int32_t length, int32_t* type,
        int32_t* width, int32_t* height);
    static uint32_t setOption(VideoCodecHandle& handle, const SparkOption& option);
    // Drops one reference to the shared code trees (freed at 0) and returns the count left.
    static int32_t releaseTables();
    // The handle's picture count (successfully decoded pictures).
    static int32_t picturesDecoded(const VideoCodecHandle& handle);
};

} // namespace glimt::video
