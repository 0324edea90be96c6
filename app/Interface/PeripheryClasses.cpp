// The classes of the laboratory's periphery, made by the block's script initializer after the
// interface's: the JPEG encoder of the thumbnail.

#include "api/display/EventSystem.h"
#include "app/CoreScript/ModelScript.h"
#include "player/script/PlayerAvmCore.h"

namespace pondrak::labblock {

void makeElementClasses(MethodEnv* env, ScriptObject* global);
void makeCloudLabClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object);

// Bases come before the classes derived from them, since createScriptClass takes the closure of
// the base as its last argument.
void makePeripheryClasses(MethodEnv* env, ScriptObject* global, ClassClosure* object)
{
    createScriptClass(env, global, classIndex_com_korva_images_BitString, object);
    createScriptClass(env, global, classIndex_com_korva_images_JPGEncoder, object);
    createScriptClass(env, global, classIndex_iAch, object);
    auto* core = static_cast<player::PlayerAvmCore*>(coreOf(env));
    // The closure is kept because iNS1 extends it: the constructor of iNS1 runs
    // iNumberStepper_iinit and iNumberStepper_init on its own receiver.
    ClassClosure* stepper = createScriptClass(env, global, classIndex_iNumberStepper,
        core->events().apiClass(api::display::ApiClass::MovieClip));
    createScriptClass(env, global, classIndex_iNS1, stepper);
    // Start of a chain in which one call's result is the next one's base: Sprite, Div,
    // ScrollerContainer, deskColorScroller. These calls cannot change places.
    ClassClosure* div
        = createScriptClass(env, global, classIndex_Div, core->events().apiClass(api::display::ApiClass::Sprite));
    ClassClosure* scroller = createScriptClass(env, global, classIndex_ScrollerContainer, div);
    createScriptClass(env, global, classIndex_deskColorScroller, scroller);
    createScriptClass(env, global, classIndex_URLShortener, core->events().apiClass(api::display::ApiClass::EventDispatcher));
    makeElementClasses(env, global);
    makeCloudLabClasses(env, global, object);
}

} // namespace pondrak::labblock
