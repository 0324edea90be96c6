// The laboratory block's registration and its script initializer, which makes the classes of
// each area in block order.

#include "app/CoreScript/LaboratoryBlock.h"

#include "abc/corelib.h"
#include "abc/labblock.h"
#include "api/display/EventSystem.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/embed/Embedding.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "app/CoreScript/ModelScript.h"

namespace lab {

// Registers the laboratory's compiled block with the player's script core, and defines the block's
// script initializer, which creates its classes on the block's global object. The initializer
// works from bases to users: it looks up a base class in the built-in library, the player library
// or among the classes already made, then passes it to the call that creates the derived class.
// Classes that other code needs to find later are stored as constants on a class, as with the
// domain's _kinds and the tween's _eventClass.
void registerLaboratory(player::PlayerAvmCore& core)
{
    core.registerCompiledLibrary(GLIMT_LIBRARY_BLOCK(pondrak::labblock));
}

} // namespace lab

namespace pondrak::labblock {

// The extra parameters carry base classes that the initializer has already looked up. Functions
// without them receive just the environment and the global object.
void makeInterfaceClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object);
void makePeripheryClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object);
void makeBenchClasses(MethodEnv* env, ScriptObject* global);
void makePourClasses(MethodEnv* env, ScriptObject* global);
void makeVibrationClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* dispatcher);
void makeLayerClasses(MethodEnv* env, ScriptObject* global);
void makeCreateMenuClasses(MethodEnv* env, ScriptObject* global);
void makeLibraryClasses(MethodEnv* env, ScriptObject* global);
void makePanelSymbolClasses(MethodEnv* env, ScriptObject* global);
void makeComponentClasses(MethodEnv* env, ScriptObject* global);
void makeEffectClipClasses(MethodEnv* env, ScriptObject* global);
void makeTimelineClasses(MethodEnv* env, ScriptObject* global);
void makeSettingsPanelClasses(MethodEnv* env, ScriptObject* global);
void makeShareClasses(MethodEnv* env, ScriptObject* global, ClassClosure* clip);
void makeNotesClasses(MethodEnv* env, ScriptObject* global);
void makeListComponentClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object, ClassClosure* sprite);

namespace {

// The model's classes; the domain makes the script objects of C++ portions, contents, vessels
// and reactions from the classes it keeps.
void makeModelClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object)
{
    // Kept in a variable because the finished list of wrapper classes is attached to it further
    // down.
    ClassClosure* domain = createScriptClass(env, global, classIndex_cDomain, object);
    createScriptClass(env, global, classIndex_cDb, object);
    // A portion derives from Dictionary, which goes with MatterClass marking its instances as
    // dictionaries when the class closure is made.
    ClassClosure* matter
        = createScriptClass(env, global, classIndex_cMatter, builtinClassOf(env, BuiltinClassId::Dictionary));
    // The position in this list is the class's number in the enum WrapperKind: 0 for cMatter, 1
    // for cGroup, up to 6 for cTube. A class added or moved here needs the same change there, or
    // wrappers would be made from the wrong class. The 8 is just the capacity asked for; entries
    // are appended at the current length.
    ArrayObject* kinds = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 8);
    for (ClassClosure* cls : { matter, createScriptClass(env, global, classIndex_cGroup, object),
             createScriptClass(env, global, classIndex_cDevice, object),
             createScriptClass(env, global, classIndex_cReaction, object),
             createScriptClass(env, global, classIndex_cHeater, object),
             createScriptClass(env, global, classIndex_cStructure, object),
             createScriptClass(env, global, classIndex_cTube, object) })
        kinds->insertAt(int32_t(kinds->get_length()), cls->toAtom());
    // The domain's constructor copies this constant into its _classes slot, so it must be set
    // before the first domain is constructed.
    setClassConstant(env, domain, "_kinds", kinds->toAtom());
    // The parser is a URL loader of the player library; the chain's classes come after it.
    auto* loader = static_cast<ClassClosure*>(atomToScriptObject(definitionOf("glimt.net.URLLoader", env)));
    // The loader class found by name is the base, so the player library has to provide it by the
    // time this block's initializer runs; definitionOf throws when the name is not defined.
    createScriptClass(env, global, classIndex_CSV, loader);
    for (uint32_t index : { classIndex_Database, classIndex_CSVLoader })
        createScriptClass(env, global, index, object);
}

} // namespace

Atom Laboratory_script_init(ScriptObject* global, MethodEnv* env)
{
    // Looked up once, then passed on as the base for the plain classes here and in the area
    // functions.
    ClassClosure* object = builtinClassOf(env, BuiltinClassId::Object);
    createScriptClass(env, global, classIndex_StringUtils, object);
    // The model's classes come before the interface and bench classes, so these names are already
    // on the global object when the later areas are made.
    makeModelClasses(env, global, object);
    makeInterfaceClasses(env, global, object);
    // Color extends the player library's ColorTransform of the same toplevel.
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    createScriptClass(env, global, classIndex_gt_motion_Color,
        core->events().apiClass(api::display::ApiClass::ColorTransform));
    // The tween engine's event extends the player library's Event.
    ClassClosure* tweenEvent = createScriptClass(env, global, classIndex_gt_transitions_TweenEvent,
        core->events().apiClass(api::display::ApiClass::Event));
    // Both tween classes are kept in variables, since the constant set below needs the event class
    // as its value and the tween class as its holder.
    ClassClosure* tween = createScriptClass(env, global, classIndex_gt_transitions_Tween,
        core->events().apiClass(api::display::ApiClass::EventDispatcher));
    // Tween makes its events from the class of its own block.
    setClassConstant(env, tween, "_eventClass", tweenEvent->toAtom());
    makeListComponentClasses(env, global, object, core->events().apiClass(api::display::ApiClass::Sprite));
    createScriptClass(env, global, classIndex_eAlpha, object);
    // The boiling effect and its bubbles are clips of the player library's MovieClip.
    ClassClosure* movieClip = core->events().apiClass(api::display::ApiClass::MovieClip);
    createScriptClass(env, global, classIndex_AirBubble, movieClip);
    createScriptClass(env, global, classIndex_AirBubbleIn, movieClip);
    createScriptClass(env, global, classIndex_cCloudLab, object);
    createScriptClass(env, global, classIndex_gt_transitions_easing_None, object);
    createScriptClass(env, global, classIndex_gt_transitions_easing_Regular, object);
    createScriptClass(env, global, classIndex_iReportQuery, object);
    createScriptClass(env, global, classIndex_iReport, object);
    makePeripheryClasses(env, global, object);
    makeBenchClasses(env, global);
    makePourClasses(env, global);
    // This area gets two bases, Object and the player library's EventDispatcher, the latter taken
    // from the same core as the other player classes.
    makeVibrationClasses(env, global, object, core->events().apiClass(api::display::ApiClass::EventDispatcher));
    makeLayerClasses(env, global);
    makeCreateMenuClasses(env, global);
    makeLibraryClasses(env, global);
    makePanelSymbolClasses(env, global);
    makeComponentClasses(env, global);
    makeSettingsPanelClasses(env, global);
    makeEffectClipClasses(env, global);
    makeTimelineClasses(env, global);
    makeShareClasses(env, global, movieClip);
    makeNotesClasses(env, global);
    return undefinedAtom;
}

} // namespace pondrak::labblock
