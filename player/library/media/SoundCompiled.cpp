// The compiled methods of glimt.media's sound classes: constructors, Sound.load, the pan of
// SoundTransform and the making of the classes.

#include "player/library/media/SoundObjects.h"
#include "player/library/net/URLRequestObject.h"

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <cmath>

namespace pondrak::playerlib {

using player::SoundChannelClass;
using player::SoundChannelObject;
using player::SoundClass;
using player::SoundMixerClass;
using player::SoundObject;
using player::SoundTransformClass;
using player::SoundTransformObject;

void makeSoundClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_media_SoundLoaderContext, object);
    maker.make(classIndex_glimt_media_SoundTransform, object, api::display::ApiClass::SoundTransform);
    maker.make(classIndex_glimt_media_ID3Info, object, api::display::ApiClass::ID3Info);
    maker.make(classIndex_glimt_media_Sound, dispatcher, api::display::ApiClass::Sound);
    maker.make(classIndex_glimt_media_SoundChannel, dispatcher, api::display::ApiClass::SoundChannel);
    maker.make(classIndex_glimt_media_SoundMixer, object, api::display::ApiClass::SoundMixer);
}

Atom glimt_media_SoundLoaderContext_iinit(ScriptObject* receiver, double bufferTime, bool checkPolicyFile, MethodEnv* env)
{
    // Declared variables: a store by name would try a dynamic property, which the sealed class
    // refuses (ReferenceError 1056).
    pondrak::setPrivateField(receiver, "bufferTime", env->toplevel()->core()->doubleToAtom(bufferTime));
    pondrak::setPrivateField(receiver, "checkPolicyFile", checkPolicyFile ? trueAtom : falseAtom);
    return undefinedAtom;
}

Atom glimt_media_SoundTransform_iinit(SoundTransformObject* receiver, double volume, double panning, MethodEnv* env)
{
    receiver->set_volume(volume);
    glimt_media_SoundTransform_set_pan(receiver, panning, env);
    return undefinedAtom;
}

// Panning keeps each side to itself: the left at sqrt(1 - p), the right at sqrt(1 + p).
double glimt_media_SoundTransform_get_pan(SoundTransformObject* receiver, MethodEnv*)
{
    if (receiver->get_leftToRight() == 0 && receiver->get_rightToLeft() == 0)
        return 1 - receiver->get_leftToLeft() * receiver->get_leftToLeft();
    return 0;
}

Atom glimt_media_SoundTransform_set_pan(SoundTransformObject* receiver, double pan, MethodEnv*)
{
    receiver->set_leftToLeft(std::sqrt(1 - pan));
    receiver->set_leftToRight(0);
    receiver->set_rightToRight(std::sqrt(1 + pan));
    receiver->set_rightToLeft(0);
    return undefinedAtom;
}

Atom glimt_media_Sound_iinit(SoundObject* receiver, player::URLRequestObject* stream, ScriptObject* context, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return glimt_media_Sound_load(receiver, stream, context, env);
}

// A missing loader context buffers 1000 ms and reads no policy file.
Atom glimt_media_Sound_load(SoundObject* receiver, player::URLRequestObject* stream, ScriptObject* context, MethodEnv* env)
{
    double bufferTime = 1000;
    bool checkPolicyFile = false;
    if (context) {
        AvmCore* core = env->toplevel()->core();
        bufferTime = core->atomToNumber(pondrak::privateField(context, "bufferTime"));
        checkPolicyFile = pondrak::booleanField(context, "checkPolicyFile");
    }
    receiver->_load(stream, checkPolicyFile, bufferTime);
    return undefinedAtom;
}

Atom glimt_media_SoundChannel_iinit(SoundChannelObject* receiver, MethodEnv* env)
{
    glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
