#pragma once

namespace foundation {

// The player's per-category logs (category 1 is the video log, 2 the life-events log). The player
// installs the sink that writes them; until it does, lines are dropped.

using PlayerLogSink = void (*)(int category, const char* text);
void setPlayerLogSink(PlayerLogSink sink);

void playerLog(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));

enum PlayerLogCategory : int {
    kPlayerLogVideo = 1,
    kPlayerLogLifeEvents = 2,
};

} // namespace foundation
