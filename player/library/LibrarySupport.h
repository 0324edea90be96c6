#pragma once

// What the compiled methods of the player library share: the player's script core and its
// event system, reached from a method's environment.

#include "api/display/EventSystem.h"
#include "player/PlayerAvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/Toplevel.h"

namespace pondrak::playerlib {

inline player::PlayerAvmCore* playerCore(MethodEnv* env)
{
    return static_cast<player::PlayerAvmCore*>(env->toplevel()->core());
}

inline api::display::EventSystem& eventsOf(MethodEnv* env)
{
    return playerCore(env)->events();
}

inline Atom booleanAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

} // namespace pondrak::playerlib
