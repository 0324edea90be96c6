#pragma once

// The frame sources of embedded video streams decoded in software: Sorenson Spark (codec 2) and
// screen video (codecs 3 and 6). Each owns its decoder, decodes the stream's frames as the node
// asks and composes the current picture into the node's bitmap.

#include "movie/display/VideoNode.h"

#include <cstdint>
#include <memory>

namespace movie {

// The source for a stream character's codec, or null for a codec without a software decoder here
// (the stream then shows nothing). videoFlags is the character's flags byte: bits 1 to 3 choose
// the Spark deblocking (0 as each picture says, 1 never, anything else always).
std::shared_ptr<VideoFrameSource> createEmbeddedVideoSource(uint8_t codecId, uint8_t videoFlags);

// Pictures larger than this in either direction are refused.
constexpr int32_t kMaximumVideoSide = 32766;

} // namespace movie
