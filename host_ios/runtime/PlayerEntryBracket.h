#pragma once

#include <type_traits>

namespace player {
class CorePlayer;
}

namespace runtime {

// How a bracket ended. The body has no result of its own: a caller that needs a value carries
// it out of the body itself.
enum class BracketResult {
    Completed, // the body ran to its end
    Refused, // no heap, or the heap is aborting and the thread has no entry frame: no body
    Aborted, // an out-of-memory abort ended the body early
    Destroyed, // the player had to go (heap abort, GPU out of memory): destroyed, no body
};

// The per-player hook that every bracket opens over its player; it does nothing yet and only
// marks the place where per-player work around an entry belongs.
class PlayerScope {
public:
    explicit PlayerScope(player::CorePlayer*) { }
    PlayerScope(const PlayerScope&) = delete;
    PlayerScope& operator=(const PlayerScope&) = delete;
};

namespace detail {

using BodyCall = void (*)(void* body);
BracketResult enterFullBracket(player::CorePlayer* player, BodyCall call, void* body);
BracketResult enterReducedBracket(BodyCall call, void* body);
BracketResult enterDestructionBracket(player::CorePlayer* player, BodyCall call, void* body);

template <typename Body> void callBody(void* body)
{
    (*static_cast<std::remove_reference_t<Body>*>(body))();
}

} // namespace detail

// Every call into the player that starts outside it (a timer, a frame tick, a platform
// callback) runs its player work inside this bracket, in this order: the destroy check (a
// player the heap abort or the GPU condemned is destroyed instead), the refusal test under the
// global heap entry lock, the entry frame and its setjmp, the memory protection of the stack
// from here up, the player's collector, the restorer of the script core's call stack, and the
// player scope. The player may be null. Brackets nest: an inner one runs its body and the
// outer collector is current again afterwards. Nothing after the body may rely on it having
// finished: an abort leaves it halfway.
template <typename Body> BracketResult PlayerEntryBracket(player::CorePlayer* player, Body&& body)
{
    return detail::enterFullBracket(player, &detail::callBody<Body>, &body);
}

// The reduced bracket of entries that build the runtime before a player exists and of the
// message drain: the refusal test, the entry frame and the memory protection only.
template <typename Body> BracketResult ReducedEntryBracket(Body&& body)
{
    return detail::enterReducedBracket(&detail::callBody<Body>, &body);
}

// The bracket of the runtime's teardown: neither the destroy check nor the refusal test (an
// aborted heap is torn down too), no memory protection; the player's collector, call-stack
// restorer and scope as in the full bracket.
template <typename Body> BracketResult DestructionEntryBracket(player::CorePlayer* player, Body&& body)
{
    return detail::enterDestructionBracket(player, &detail::callBody<Body>, &body);
}

} // namespace runtime
