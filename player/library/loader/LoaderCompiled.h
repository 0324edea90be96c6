#pragma once

#include <cstdint>

namespace pondrak {
class MethodEnv;
}

namespace player {
class PlayerAvmCore;
}

namespace pondrak::playerlib {

class ClassMaker;

// Makes LoaderInfo and records it and UncaughtErrorEvents with the player's script core.
void makeLoaderClasses(ClassMaker& maker);

// The content version of the running code (that of its movie; the player's without one).
uint32_t runningContentVersion(MethodEnv* env);
uint32_t runningContentVersion(player::PlayerAvmCore& core);

} // namespace pondrak::playerlib
