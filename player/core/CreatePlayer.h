#pragma once

#include "gc/GC.h"

namespace grumel {
class GC;
}

namespace player {

class CTGlobals;
class CorePlayer;
class PlayerPlatform;
struct Configuration;

// The settings of a collector made for a player, from the globals' configuration.
grumel::CollectorSettings collectorSettingsFor(const Configuration& configuration);

// The one way to make a player: inside the entry bracket, with the globals acquired so that
// the configuration is read before a collector is configured from it. Without a collector
// one is made from the globals' collector settings and the player owns it. Null when the heap
// refuses entry (no page heap, or it has aborted) or runs out of memory meanwhile.
CorePlayer* createCTPlayer(CTGlobals& globals, grumel::GC* gc, CorePlayer* parent, PlayerPlatform& platform);

// Ends a player made by createCTPlayer, with the collector it owns.
void destroyCTPlayer(CorePlayer* player);

} // namespace player
