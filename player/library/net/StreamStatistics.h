#pragma once

#include "legacy/runtime/NetStream.h"

#include <cstdint>

namespace media {
class NetStreamEngine;
}

namespace player {

// What a stream's info object reads of its engine, the script NetStream's and the legacy
// NetStream's alike: what the play buffer saw arrive (all, audio, video, data) and leave, the
// pictures the video output dropped, and what waits by kind in bytes and seconds. A local file
// or appended bytes travel no network, and a server's stream comes over TCP: no round trip is
// measured and nothing is lost.
legacy::StreamStatistics streamStatistics(media::NetStreamEngine& engine, uint32_t picturesDropped);

} // namespace player
