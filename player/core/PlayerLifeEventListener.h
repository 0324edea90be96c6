#pragma once

#include "player/core/CorePlayerServices.h"

namespace player {

class CorePlayer;

// The process's one listener for the players' life events: the application going to the
// background and coming back, a player's view leaving and re-entering the screen, and pauses the
// system forces or asks for. It keeps each player's life-state bits, pauses and resumes the player
// by them, throttles it while off screen, writes ".foreground" and ".visible" to its telemetry and
// logs each change to the life-events log. Going to the background, a forced pause and a pause
// request also flush the player's display (CorePlayer::flushDisplay), giving back the memory of
// pixels that can be drawn again. The process globals make it at their first acquisition and
// every player's services add it to their listeners.
//
// A player runs only while neither a forced pause nor the background holds it; off screen it keeps
// running (throttled) only while something keeps it busy.
class PlayerLifeEventListener final : public PlayerEventListener {
public:
    void onPlayerEvent(CorePlayer& player, PlayerEvent event) override;

private:
    void goOffscreen(CorePlayer& player, CorePlayerServices& services);
    void comeOnscreen(CorePlayer& player, CorePlayerServices& services);
};

} // namespace player
