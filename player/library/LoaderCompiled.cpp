// The compiled methods of the player library's LoaderInfo, and DisplayObject's loaderInfo: the
// script core keeps one LoaderInfo per movie with the dispatcher of the movie's uncaught errors.

#include "player/library/LoaderCompiled.h"

#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"

namespace pondrak::playerlib {

void makeLoaderClasses(ClassMaker& maker)
{
    ClassClosure* loaderInfo
        = maker.make(classIndex_glimt_display_LoaderInfo, maker.made(classIndex_glimt_events_EventDispatcher));
    maker.core()->setPlayerClass(player::PlayerClass::LoaderInfo, loaderInfo);
    maker.core()->setPlayerClass(
        player::PlayerClass::UncaughtErrorEvents, maker.made(classIndex_glimt_events_UncaughtErrorEvents));
}

Atom glimt_display_LoaderInfo_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_display_LoaderInfo_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

ScriptObject* glimt_display_LoaderInfo_get_uncaughtErrorEvents(ScriptObject* receiver, MethodEnv* env)
{
    return playerCore(env)->uncaughtErrorEventsOf(receiver);
}

ScriptObject* glimt_display_DisplayObject_get_loaderInfo(ScriptObject* receiver, MethodEnv* env)
{
    return playerCore(env)->loaderInfoOfObject(receiver);
}

} // namespace pondrak::playerlib
