#pragma once

// The message text of a player error by its number, for code that shows or formats it.

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace player {

struct PlayerMessage {
    int32_t number;
    const char* text;
};

inline constexpr PlayerMessage kPlayerMessages[] = {
#define GLIMT_PLAYER_MESSAGE(number, name, text) { number, text },
#include "shared/messages/PlayerMessages.def"
#undef GLIMT_PLAYER_MESSAGE
};
static_assert(std::is_sorted(std::begin(kPlayerMessages), std::end(kPlayerMessages),
                  [](const PlayerMessage& a, const PlayerMessage& b) { return a.number < b.number; }),
    "PlayerMessages.def lists its numbers in ascending order, for the binary search");

// The text, or null for a number the table lacks or a row without a text of its own.
inline const char* playerMessageText(int32_t number)
{
    auto found = std::lower_bound(std::begin(kPlayerMessages), std::end(kPlayerMessages), number,
        [](const PlayerMessage& message, int32_t wanted) { return message.number < wanted; });
    if (found == std::end(kPlayerMessages) || found->number != number || !*found->text)
        return nullptr;
    return found->text;
}

} // namespace player
