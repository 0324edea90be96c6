#pragma once

// The numbers of the player's errors, by name: kTooFewArgumentsError is 2001.
// PlayerMessages.def holds each number with its name and message.

#include <cstdint>

namespace player {

enum PlayerError : int32_t {
#define GLIMT_PLAYER_MESSAGE(number, name, text) k##name##Error = number,
#include "shared/messages/PlayerMessages.def"
#undef GLIMT_PLAYER_MESSAGE
};

} // namespace player
