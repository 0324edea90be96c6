#pragma once

#include "player/core/DeviceFacts.h"

#include <cstdint>
#include <string>

namespace player {

class CorePlayer;

// The platform's side of a player: its clock, its frame timer, how it gives the main thread
// a turn for asynchronous messages, and where trace and statistics lines go. The defaults
// are those of a player without a platform: a clock that never moves, a timer that always
// starts, nothing shown.
class PlayerPlatform {
public:
    virtual ~PlayerPlatform() = default;

    // Milliseconds of the platform clock.
    virtual int32_t getTimer() = 0;
    // The frame timer; the display link that drives the ticks ignores the period.
    virtual bool startTimer(int32_t periodMillis, int32_t tolerance) { return true; }
    virtual void stopTimer() { }
    // Asks the main thread for a turn to drain the player's asynchronous messages. Called
    // on the thread that posted a message into an empty queue, or by a drain that ran out of
    // time while messages remained.
    virtual void requestASyncService(CorePlayer& player) { }
    virtual bool isTickAllowed() { return true; }
    virtual bool canRunInBackground() { return true; }
    // Script trace output, one line at a time, without its line end.
    virtual void platformTrace(const char* text) { }
    // The statistics line of the player, with its line end.
    virtual void writeStatsLine(const char* line) { }

    // The device's screen and touch input as the host knows them.
    virtual DeviceFacts deviceFacts() { return {}; }
    // Whether the lock key of the key code (20 caps lock, 144 num lock) is on now; none is on a
    // device without a keyboard.
    virtual bool isKeyToggled(uint32_t keyCode) { return false; }
    // Whether content of another site may keep local shared objects when neither the
    // administrator nor the user decided it; a player without a platform keeps none for it.
    virtual bool allowsCrossSiteLocalStorage() { return false; }
    // Shows the platform's error alert with its title and message; a player without a platform
    // shows nothing.
    virtual void showErrorAlert(const std::string& title, const std::string& message)
    {
        (void)title;
        (void)message;
    }
};

} // namespace player
