#pragma once

#include <functional>

namespace urlstream {

// The player's message queue: tasks posted from any thread run later on the thread that
// owns the player (its enter-frame phase). The player implements it.
class PlayerMessageQueue {
public:
    virtual ~PlayerMessageQueue() = default;
    virtual void post(std::function<void()>) = 0;
};

} // namespace urlstream
