#pragma once

#include "media/streams/NetStreamEngine.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace player::testing {

// Steps a playing stream in player ticks of 40 ms until `done` holds (bounded). The player's
// clock moves on only once the decoder has caught up with what it was given, so a slow machine
// shows every picture late rather than dropping them as overdue (the tests compare the pictures
// shown with ffmpeg's, in order). Between ticks the video thread is waited for (up to 20 ms)
// until it has decoded what it was handed: on a loaded machine a starved video thread lets the
// ticks go by waiting, not the bound run out in short steps.
template <typename Done>
bool playStreamUntil(NetStreamPlayback& playback, TestPlatform& platform, PlayerAvmCore& core, Done done)
{
    for (int tick = 0; tick < 3000 && !done(); ++tick) {
        media::NetStreamEngine& engine = playback.engine();
        if (playback.videoDecodedAll() && (engine.isBuffering() || engine.dataEnded() || engine.bufferLength() > 200))
            platform.setTime(platform.time() + 40);
        core.serviceNetStreams();
        engine.pipeline()->video().waitUntilDecoded(20);
        // The reader thread may be behind too: it is given a moment before the next tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Whether the picture numbered pictures - 1 in presentation order, or a later one, is on show:
// pictures show at their time, not when decoded.
inline bool pictureShown(NetStreamPlayback& playback, uint32_t pictures)
{
    return playback.picturesShown() && playback.shownPictureNumber() + 1 >= pictures;
}

} // namespace player::testing
