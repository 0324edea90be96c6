// The compiled methods of what the bench uses of the rest of the interface, as far as it uses
// it: the desk and the library's sounds.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/LibrarySound.h"

namespace pondrak::playerlib {
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env);
}

namespace pondrak::labblock {

using bench::Ops;

// --- iDesk

Atom iDesk_iinit(ScriptObject* receiver, MethodEnv* env)
{
    return playerlib::glimt_display_MovieClip_iinit(receiver, env);
}

Atom iDesk_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// --- The library's sounds: each takes the sound symbol linked to its class, if any.

GLIMT_LAB_SOUND(mLeak)
GLIMT_LAB_SOUND(mSLeak)
GLIMT_LAB_SOUND(mWater)
GLIMT_LAB_SOUND(mDrip)
GLIMT_LAB_SOUND(mDrip2)
GLIMT_LAB_SOUND(mLight)
GLIMT_LAB_SOUND(mDrop)
GLIMT_LAB_SOUND(mDropHeater)
GLIMT_LAB_SOUND(mIgn)
GLIMT_LAB_SOUND(mIr)
GLIMT_LAB_SOUND(mRing)
GLIMT_LAB_SOUND(mPreIgn)
GLIMT_LAB_SOUND(mFrz)
GLIMT_LAB_SOUND(mFrzed)
GLIMT_LAB_SOUND(mClear)
GLIMT_LAB_SOUND(mDelete)
GLIMT_LAB_SOUND(mFlame)
GLIMT_LAB_SOUND(mFlame2)
GLIMT_LAB_SOUND(mFreeze)
GLIMT_LAB_SOUND(mReset)
GLIMT_LAB_SOUND(mAch)

} // namespace pondrak::labblock

