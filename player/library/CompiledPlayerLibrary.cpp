// The compiled methods and natives of the player library block. Methods whose behaviour is
// not built yet raise Error 1001 naming themselves.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/PlayerAvmCore.h"
#include "player/library/LibraryNatives.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Function/FunctionObject.h"
#include "vm/library/NotImplemented.h"

namespace player {

namespace {

// Natives of package functions run on the thread's active core, which is the player's.
PlayerAvmCore* activePlayerCore()
{
    return static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore());
}

} // namespace

void libraryTrace(pondrak::ScriptObject*, pondrak::Atom* values, uint32_t count)
{
    PlayerAvmCore* core = activePlayerCore();
    // The whole line is made first: a value's conversion may run script code and throw.
    pondrak::String* line = core->emptyString();
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            line = core->concatStrings(line, core->cachedChar(' '));
        line = core->concatStrings(line, core->atomToString(values[i]));
    }
    core->console().writeString(line).writeChar('\n');
}

int32_t libraryGetTimer(pondrak::ScriptObject*)
{
    return activePlayerCore()->corePlayer().getTimer();
}

} // namespace player

namespace pondrak::playerlib {

using player::PlayerAvmCore;
using player::PlayerClass;

namespace {

PlayerAvmCore* playerCore(MethodEnv* env)
{
    return static_cast<PlayerAvmCore*>(env->toplevel()->core());
}

Atom initPlayerError(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return corelib::Error_iinit(receiver, message ? message->toAtom() : nullStringAtom, AvmCore::intToAtom(id), env);
}

} // namespace

// A class whose constructor and class initializer do nothing.
#define GLIMT_PLAIN_CLASS(name)                                                                                        \
    Atom name##_iinit(ScriptObject*, MethodEnv*)                                                                       \
    {                                                                                                                  \
        return undefinedAtom;                                                                                          \
    }                                                                                                                  \
    Atom name##_cinit(ClassClosure*, MethodEnv*)                                                                       \
    {                                                                                                                  \
        return undefinedAtom;                                                                                          \
    }

// --- glimt.events.Event

Atom glimt_events_Event_iinit(ScriptObject* receiver, String* type, bool bubbles, bool cancelable, MethodEnv* env)
{
    playerCore(env)->initEvent(receiver, type, bubbles, cancelable);
    return undefinedAtom;
}

ScriptObject* glimt_events_Event_clone(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_clone");
}

Atom glimt_events_Event_stopPropagation(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_stopPropagation");
}

Atom glimt_events_Event_stopImmediatePropagation(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_stopImmediatePropagation");
}

Atom glimt_events_Event_preventDefault(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_preventDefault");
}

bool glimt_events_Event_isDefaultPrevented(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_isDefaultPrevented");
}

String* glimt_events_Event_toString(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_events_Event_toString");
}

Atom glimt_events_Event_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_events_IEventDispatcher_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- glimt.events.EventDispatcher

Atom glimt_events_EventDispatcher_iinit(ScriptObject*, ScriptObject* target, MethodEnv*)
{
    // FIXME: a dispatcher for another target dispatches its events with that target.
    if (target)
        throwNotImplemented("glimt_events_EventDispatcher_iinit");
    return undefinedAtom;
}

Atom glimt_events_EventDispatcher_addEventListener(ScriptObject* receiver, String* type, FunctionObject* listener,
    bool useCapture, int32_t priority, bool useWeakReference, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!type)
        toplevel->throwTypeError(kNullArgumentError, toplevel->core()->internConstantStringLatin1("type"));
    if (!listener)
        toplevel->throwTypeError(kNullArgumentError, toplevel->core()->internConstantStringLatin1("listener"));
    // FIXME: capture-phase listeners and weak references, with the display list's event flow.
    playerCore(env)->addEventListener(receiver, type, listener, priority);
    return undefinedAtom;
}

Atom glimt_events_EventDispatcher_removeEventListener(
    ScriptObject* receiver, String* type, FunctionObject* listener, bool useCapture, MethodEnv* env)
{
    if (type && listener)
        playerCore(env)->removeEventListener(receiver, type, listener);
    return undefinedAtom;
}

bool glimt_events_EventDispatcher_dispatchEvent(ScriptObject* receiver, ScriptObject* event, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!event)
        toplevel->throwTypeError(kNullArgumentError, toplevel->core()->internConstantStringLatin1("event"));
    playerCore(env)->dispatchEvent(receiver, event);
    return true;
}

bool glimt_events_EventDispatcher_hasEventListener(ScriptObject* receiver, String* type, MethodEnv* env)
{
    return type && playerCore(env)->hasEventListener(receiver, type);
}

bool glimt_events_EventDispatcher_willTrigger(ScriptObject* receiver, String* type, MethodEnv* env)
{
    // Without an event flow through the display list only the target itself can trigger.
    return glimt_events_EventDispatcher_hasEventListener(receiver, type, env);
}

Atom glimt_events_EventDispatcher_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- glimt.display

// The display classes whose constructors and class initializers have nothing to do until
// display nodes exist.
GLIMT_PLAIN_CLASS(glimt_display_DisplayObject)
GLIMT_PLAIN_CLASS(glimt_display_DisplayObjectContainer)
GLIMT_PLAIN_CLASS(glimt_display_MovieClip)
GLIMT_PLAIN_CLASS(glimt_display_Stage)

ScriptObject* glimt_display_DisplayObject_get_stage(ScriptObject* receiver, MethodEnv* env)
{
    // FIXME: the stage of the display list the object is on, once display nodes exist.
    ScriptObject* stage = playerCore(env)->stage();
    return receiver == stage ? stage : nullptr;
}

String* glimt_display_DisplayObject_get_name(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_DisplayObject_get_name");
}

Atom glimt_display_DisplayObject_set_name(ScriptObject*, String*, MethodEnv*)
{
    throwNotImplemented("glimt_display_DisplayObject_set_name");
}

GLIMT_PLAIN_CLASS(glimt_display_InteractiveObject)

ScriptObject* glimt_display_DisplayObjectContainer_addChild(ScriptObject*, ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_DisplayObjectContainer_addChild");
}

ScriptObject* glimt_display_DisplayObjectContainer_removeChild(ScriptObject*, ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_DisplayObjectContainer_removeChild");
}

int32_t glimt_display_DisplayObjectContainer_get_numChildren(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_DisplayObjectContainer_get_numChildren");
}

GLIMT_PLAIN_CLASS(glimt_display_Sprite)

int32_t glimt_display_MovieClip_get_currentFrame(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_MovieClip_get_currentFrame");
}

int32_t glimt_display_MovieClip_get_totalFrames(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_MovieClip_get_totalFrames");
}

Atom glimt_display_MovieClip_play(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_MovieClip_play");
}

Atom glimt_display_MovieClip_stop(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_MovieClip_stop");
}

Atom glimt_display_MovieClip_addFrameScript(ScriptObject*, Atom*, uint32_t, MethodEnv*)
{
    throwNotImplemented("glimt_display_MovieClip_addFrameScript");
}

double glimt_display_Stage_get_frameRate(ScriptObject*, MethodEnv* env)
{
    return playerCore(env)->corePlayer().frameRate();
}

Atom glimt_display_Stage_set_frameRate(ScriptObject*, double rate, MethodEnv* env)
{
    player::CorePlayer& player = playerCore(env)->corePlayer();
    player.stopFrameTimerOnce();
    player.setFrameRateValue(rate);
    player.resetFrameClock();
    return undefinedAtom;
}

Atom glimt_display_Stage_invalidate(ScriptObject*, MethodEnv*)
{
    throwNotImplemented("glimt_display_Stage_invalidate");
}

// --- glimt.errors

Atom glimt_errors_StackOverflowError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPlayerError(receiver, message, id, env);
}

Atom glimt_errors_StackOverflowError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_errors_ScriptTimeoutError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPlayerError(receiver, message, id, env);
}

Atom glimt_errors_ScriptTimeoutError_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- The script

// Creates the classes in block order over their bases and records the ones the player makes
// objects of; the error classes' prototypes are named.
Atom PlayerLibrary_script_init(ScriptObject* global, MethodEnv* env)
{
    PlayerAvmCore* core = playerCore(env);
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    ClassClosure* event = createScriptClass(env, global, classIndex_glimt_events_Event, object);
    createScriptClass(env, global, classIndex_glimt_events_IEventDispatcher, nullptr);
    ClassClosure* dispatcher = createScriptClass(env, global, classIndex_glimt_events_EventDispatcher, object);
    ClassClosure* displayObject = createScriptClass(env, global, classIndex_glimt_display_DisplayObject, dispatcher);
    ClassClosure* interactive
        = createScriptClass(env, global, classIndex_glimt_display_InteractiveObject, displayObject);
    ClassClosure* container
        = createScriptClass(env, global, classIndex_glimt_display_DisplayObjectContainer, interactive);
    ClassClosure* sprite = createScriptClass(env, global, classIndex_glimt_display_Sprite, container);
    createScriptClass(env, global, classIndex_glimt_display_MovieClip, sprite);
    ClassClosure* stage = createScriptClass(env, global, classIndex_glimt_display_Stage, container);
    // FIXME: StackOverflowError and ScriptTimeoutError are created once a script class can
    // extend the core's Error class object: that object is made apart from the script classes,
    // and a subclass's dispatch table gives Object's inherited methods the subclass's scope
    // (VerifyError 1107). Until then the player throws Error with their numbers.
    core->setPlayerClass(PlayerClass::Event, event);
    core->setPlayerClass(PlayerClass::EventDispatcher, dispatcher);
    core->setPlayerClass(PlayerClass::DisplayObject, displayObject);
    core->setPlayerClass(PlayerClass::Stage, stage);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
