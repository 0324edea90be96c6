// The natives of the player library block, its error classes and its script initializer.
// Methods no source defines are generated at build time and raise Error 1001 naming
// themselves; the event and display classes are in EventCompiled.cpp and DisplayCompiled.cpp.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/script/PlayerAvmCore.h"
#include "player/library/DisplayApiClasses.h"
#include "player/library/LibraryNatives.h"
#include "player/library/LibrarySupport.h"
#include "player/library/loader/LoaderCompiled.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Function/FunctionObject.h"

namespace player {

namespace {

// Natives of package functions run on the thread's active core, which is the player's.
PlayerAvmCore* activePlayerCore()
{
    // The cast is unchecked, so these functions must run on a thread whose active core is a
    // PlayerAvmCore.
    return static_cast<PlayerAvmCore*>(pondrak::AvmCore::getActiveCore());
}

} // namespace

} // namespace player

// The package natives are defined by their qualified names, which is how the build finds
// the natives that are written.
void player::libraryTrace(pondrak::ScriptObject*, pondrak::Atom* values, uint32_t count)
{
    PlayerAvmCore* core = activePlayerCore();
    // The whole line is made first: a value's conversion may run script code and throw.
    pondrak::String* line = core->emptyString();
    // Joins the values with single spaces and adds none at the ends: the values "a" and 1 give the
    // line "a 1". With no values the line stays empty and just the line break is written.
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            line = core->concatStrings(line, core->cachedChar(' '));
        line = core->concatStrings(line, core->atomToString(values[i]));
    }
    // Reached only once each value has been converted, so a conversion that throws leaves no
    // partial line on the console.
    core->console().writeString(line).writeChar('\n');
}

int32_t player::libraryGetTimer(pondrak::ScriptObject*)
{
    // The function gets no method environment, so it finds its player through the active core.
    return activePlayerCore()->corePlayer().getTimer();
}

namespace pondrak::playerlib {

using player::PlayerAvmCore;
using player::PlayerClass;

namespace {

// Shared start of the player's error classes. A null message is passed on as the null string atom,
// because toAtom() cannot be called on a null pointer, and the id is boxed as an integer atom for
// the base Error initializer.
Atom initPlayerError(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return corelib::Error_iinit(receiver, message ? message->toAtom() : nullStringAtom, AvmCore::intToAtom(id), env);
}

} // namespace

// --- glimt.errors

Atom glimt_errors_StackOverflowError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPlayerError(receiver, message, id, env);
}

Atom glimt_errors_ScriptTimeoutError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPlayerError(receiver, message, id, env);
}

Atom glimt_errors_InvalidZKTError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    return initPlayerError(receiver, message, id, env);
}

// Named for itself, so that a report tells a missing permission from other errors.
Atom glimt_errors_PermissionError_iinit(ErrorObject* receiver, String* message, int32_t id, MethodEnv* env)
{
    // The base initializer runs first and the name is set after it, so the name given here is the
    // one that remains on the object. Its return value is not needed, as this method returns
    // undefined itself.
    initPlayerError(receiver, message, id, env);
    receiver->setName(env->toplevel()->core()->internConstantStringLatin1("PermissionError")->toAtom());
    return undefinedAtom;
}

// --- The script

// Creates the classes in block order over their bases and records the ones the player makes
// objects of. An area added to the library makes its classes in a function of its own, called
// here after the areas before it in the block.
void makeAppClasses(ClassMaker& maker);
// The order of these declarations has no effect. The order that counts is that of the calls in the
// script initializer, which differs: the URL request classes are made well before the video ones
// there, and the Display3D classes after the text engine ones. Makers called below but not listed
// here come from the included headers.
void makeGraphicsClasses(ClassMaker& maker);
void makeExtensionClasses(ClassMaker& maker);
void makeGameInputClasses(ClassMaker& maker);
void makeStageVideoClasses(ClassMaker& maker);
void makeDisplay3DClasses(ClassMaker& maker);
void makeTimelineClasses(ClassMaker& maker);
void makeMediaClasses(ClassMaker& maker);
void makeScreenClasses(ClassMaker& maker);
void makeLegacyMovieClasses(ClassMaker& maker);
void makeShaderClasses(ClassMaker& maker);
void makeLoadEventClasses(ClassMaker& maker);
void makeSecurityDomainClasses(ClassMaker& maker);
void makeDesktopClasses(ClassMaker& maker);
void makeServiceEventClasses(ClassMaker& maker);
void makeSoundClasses(ClassMaker& maker);
void makeCameraRollClasses(ClassMaker& maker);
void makeSharedObjectClasses(ClassMaker& maker);
void makeTextClasses(ClassMaker& maker);
void makeNetClasses(ClassMaker& maker);
void makeNetworkInfoClasses(ClassMaker& maker);
void makeNetStatisticsClasses(ClassMaker& maker);
void makeCertificateClasses(ClassMaker& maker);
void makeCameraClasses(ClassMaker& maker);
void makeMicrophoneClasses(ClassMaker& maker);
void makeVideoClasses(ClassMaker& maker);
void makeURLRequestClasses(ClassMaker& maker);
void makeFileClasses(ClassMaker& maker);
void makeGlobalizationClasses(ClassMaker& maker);
void makeProfilerClasses(ClassMaker& maker);
void makeDataClasses(ClassMaker& maker);
void makeStageTextClasses(ClassMaker& maker);
void makeTextEngineClasses(ClassMaker& maker);
void makeClipboardClasses(ClassMaker& maker);
void makeDescribeClasses(ClassMaker& maker);
void makeEnumerationClasses(ClassMaker& maker);
void makeKeyboardClasses(ClassMaker& maker);
void makeSensorClasses(ClassMaker& maker);
void makeMenuClasses(ClassMaker& maker);
void makeSmallValueClasses(ClassMaker& maker);
void makeXMLClasses(ClassMaker& maker);
void makeUpdateClasses(ClassMaker& maker);
void makeTextValueClasses(ClassMaker& maker);
void makeSamplerClasses(ClassMaker& maker);
void makeDragClasses(ClassMaker& maker);
void makeRemoteNotifierClasses(ClassMaker& maker);
void makeAccessibilityClasses(ClassMaker& maker);
void makeCustomActionsClasses(ClassMaker& maker);
void makeWindowClasses(ClassMaker& maker);
void makeExternalClasses(ClassMaker& maker);
void makeHostCommandClasses(ClassMaker& maker);
void makeNativeProcessClasses(ClassMaker& maker);
void makeHTMLLoaderClasses(ClassMaker& maker);
void makeSignatureValidatorClasses(ClassMaker& maker);
void makeAutomationClasses(ClassMaker& maker);
void makeJSClipboardClasses(ClassMaker& maker);
Atom PlayerLibrary_script_init(ScriptObject* global, MethodEnv* env)
{
    using api::display::ApiClass;
    // The core keeps its own table of player classes, filled through setPlayerClass below, next to
    // the ApiClass bindings that the maker records.
    PlayerAvmCore* core = playerCore(env);
    // One maker serves the whole initializer. It is passed on to the area functions, so they can
    // look up by index the classes made before them.
    ClassMaker maker(env, global);
    // Shortens the calls below. A class made without a third argument gets ApiClass::Count, which
    // stands for no binding.
    auto make = [&](uint32_t index, ClassClosure* base, ApiClass bound = ApiClass::Count) {
        return maker.make(index, base, bound);
    };
    // Object comes from the builtin library and is not made here. It is the base for the classes
    // that extend nothing else.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    // The closure is kept because later classes extend it. A base must exist before a class is
    // made over it, so the lines from here on cannot be sorted freely.
    ClassClosure* event = make(classIndex_glimt_events_Event, object, ApiClass::Event);
    make(classIndex_glimt_events_EventPhase, object);
    // An interface has no base class, so null is passed. IBitmapDrawable below is made in the same
    // way.
    make(classIndex_glimt_events_IEventDispatcher, nullptr);
    // Base of the display objects, the timers, IME and UncaughtErrorEvents, so it has to come
    // before all of them.
    ClassClosure* dispatcher = make(classIndex_glimt_events_EventDispatcher, object, ApiClass::EventDispatcher);
    // Starts a chain of three levels: TextEvent extends Event, ErrorEvent extends TextEvent, and
    // the IO and uncaught error events extend ErrorEvent.
    ClassClosure* textEvent = make(classIndex_glimt_events_TextEvent, event, ApiClass::TextEvent);
    ClassClosure* errorEvent = make(classIndex_glimt_events_ErrorEvent, textEvent, ApiClass::ErrorEvent);
    make(classIndex_glimt_events_IOErrorEvent, errorEvent, ApiClass::IOErrorEvent);
    make(classIndex_glimt_events_UncaughtErrorEvent, errorEvent, ApiClass::UncaughtErrorEvent);
    make(classIndex_glimt_events_UncaughtErrorEvents, dispatcher);
    make(classIndex_glimt_display_IBitmapDrawable, nullptr);
    // The display chain is built one level at a time: DisplayObject, InteractiveObject,
    // DisplayObjectContainer, Sprite, MovieClip. Stage branches off at the container, so it is not
    // a Sprite.
    ClassClosure* displayObject = make(classIndex_glimt_display_DisplayObject, dispatcher, ApiClass::DisplayObject);
    ClassClosure* interactive
        = make(classIndex_glimt_display_InteractiveObject, displayObject, ApiClass::InteractiveObject);
    ClassClosure* container
        = make(classIndex_glimt_display_DisplayObjectContainer, interactive, ApiClass::DisplayObjectContainer);
    ClassClosure* sprite = make(classIndex_glimt_display_Sprite, container, ApiClass::Sprite);
    make(classIndex_glimt_display_MovieClip, sprite, ApiClass::MovieClip);
    ClassClosure* stage = make(classIndex_glimt_display_Stage, container, ApiClass::Stage);
    make(classIndex_glimt_events_TimerEvent, event, ApiClass::TimerEvent);
    ClassClosure* timer = make(classIndex_glimt_utils_Timer, dispatcher, ApiClass::Timer);
    // Made over Timer and recorded in the core's table alone. It has no ApiClass, so it cannot be
    // reached through the ApiClass bindings.
    core->setPlayerClass(PlayerClass::SetIntervalTimer, make(classIndex_glimt_utils_SetIntervalTimer, timer));
    make(classIndex_glimt_geom_Point, object, ApiClass::Point);
    make(classIndex_glimt_geom_Rectangle, object, ApiClass::Rectangle);
    make(classIndex_glimt_display_BitmapData, object, ApiClass::BitmapData);
    make(classIndex_glimt_system_Capabilities, object, ApiClass::Capabilities);
    make(classIndex_glimt_system_IME, dispatcher, ApiClass::IME);
    make(classIndex_glimt_system_System, object, ApiClass::System);
    // The error classes extend the builtin Error, which is why their initializers can hand over to
    // its initializer.
    ClassClosure* error = builtinClassOf(env, BuiltinClassId::Error);
    // The stack overflow and script timeout errors are recorded with the core by role. The
    // permission and InvalidZKT errors that follow are made but not recorded there.
    core->setPlayerClass(PlayerClass::StackOverflowError, make(classIndex_glimt_errors_StackOverflowError, error));
    core->setPlayerClass(PlayerClass::ScriptTimeoutError, make(classIndex_glimt_errors_ScriptTimeoutError, error));
    make(classIndex_glimt_errors_PermissionError, error);
    make(classIndex_glimt_errors_InvalidZKTError, error);
    // These four classes are recorded twice, under their ApiClass when made and under their
    // PlayerClass here. Both entries refer to the same closure.
    core->setPlayerClass(PlayerClass::Event, event);
    core->setPlayerClass(PlayerClass::EventDispatcher, dispatcher);
    core->setPlayerClass(PlayerClass::DisplayObject, displayObject);
    core->setPlayerClass(PlayerClass::Stage, stage);
    // The area functions run once the core classes above exist. A call may be moved only if the
    // classes its function looks up are still made before it, and a new area needs both a
    // declaration above and a call here.
    makeAppClasses(maker);
    player::makeWorkerClasses(maker);
    makeLoaderClasses(maker);
    makeGraphicsClasses(maker);
    makeInputClasses(maker);
    makeURLRequestClasses(maker);
    // This one looks up Event, DisplayObject and InteractiveObject through the maker, so it has to
    // follow the lines above that make them.
    makeDisplayApiClasses(maker);
    makeExtensionClasses(maker);
    makeGameInputClasses(maker);
    makeBitmapEncoderClasses(maker);
    makeStageVideoClasses(maker);
    makeTimelineClasses(maker);
    makeMediaClasses(maker);
    makeScreenClasses(maker);
    makeLegacyMovieClasses(maker);
    makeShaderClasses(maker);
    makeLoadEventClasses(maker);
    makeSecurityDomainClasses(maker);
    makeDesktopClasses(maker);
    makeServiceEventClasses(maker);
    makeSoundClasses(maker);
    makeCameraRollClasses(maker);
    makeSharedObjectClasses(maker);
    makeTextClasses(maker);
    makeNetClasses(maker);
    makeNetworkInfoClasses(maker);
    makeNetStatisticsClasses(maker);
    makeCertificateClasses(maker);
    makeCameraClasses(maker);
    makeMicrophoneClasses(maker);
    makeVideoClasses(maker);
    makeFileClasses(maker);
    makeGlobalizationClasses(maker);
    makeProfilerClasses(maker);
    makeDataClasses(maker);
    makeStageTextClasses(maker);
    makeTextEngineClasses(maker);
    // Called later than its place among the declarations suggests; the position here is the one
    // that decides when its classes come into being.
    makeDisplay3DClasses(maker);
    makeClipboardClasses(maker);
    makeDescribeClasses(maker);
    makeEnumerationClasses(maker);
    makeKeyboardClasses(maker);
    makeSensorClasses(maker);
    makeMenuClasses(maker);
    makeSmallValueClasses(maker);
    makeXMLClasses(maker);
    makeTextValueClasses(maker);
    makeSamplerClasses(maker);
    makeDragClasses(maker);
    makeRemoteNotifierClasses(maker);
    makeAccessibilityClasses(maker);
    makeCustomActionsClasses(maker);
    makeWindowClasses(maker);
    makeExternalClasses(maker);
    makeHostCommandClasses(maker);
    makeUpdateClasses(maker);
    makeNativeProcessClasses(maker);
    makeHTMLLoaderClasses(maker);
    makeSignatureValidatorClasses(maker);
    makeAutomationClasses(maker);
    makeJSClipboardClasses(maker);
    // The script's own result is undefined. What the initializer leaves behind are the classes and
    // the two sets of records.
    return undefinedAtom;
}

} // namespace pondrak::playerlib
