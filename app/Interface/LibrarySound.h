#pragma once

// The library's sound classes: each is a Sound over the sound symbol linked to its class, made
// with no request and no loader context, so nothing loads.

#include "player/library/media/SoundObjects.h"

namespace pondrak::playerlib {
Atom glimt_media_Sound_iinit(::player::SoundObject* receiver, ::player::URLRequestObject* request, ScriptObject* context,
    MethodEnv* env);
}

#define GLIMT_LAB_SOUND(name)                                                                                          \
    Atom name##_iinit(::player::SoundObject* receiver, MethodEnv* env)                                                 \
    {                                                                                                                  \
        return playerlib::glimt_media_Sound_iinit(receiver, nullptr, nullptr, env);                                    \
    }                                                                                                                  \
    Atom name##_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
