// The compiled methods of the 3D classes: their constructors (only a context makes its
// resources, only the stage its Stage3D), the texture binders that pick a native by the
// texture's class, and the making of the classes in the library's initializer.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "player/library/LibrarySupport.h"
#include "player/library/display3D/Context3DObjects.h"
#include "player/library/display3D/Stage3DObject.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace pondrak::playerlib {

using api::display::ApiClass;

namespace {

// Throws ArgumentError with className in its message unless one of these objects is being made
// natively. The test reads state kept outside the object, so whoever makes one must have
// isMakingDisplay3DObject() true for as long as the constructor runs.
void refuseScriptConstruction(MethodEnv* env, const char* className)
{
    if (!player::isMakingDisplay3DObject())
        env->toplevel()->throwArgumentError(kNotInstantiableError, className);
}

} // namespace

// --- glimt.display3D.textures

Atom glimt_display3D_textures_TextureBase_iinit(player::TextureBase3DObject* receiver, MethodEnv* env)
{
    // The test comes before the dispatcher's constructor, so a refused object never reaches that
    // one. The constructors of the concrete textures all end here, so the error names TextureBase
    // even when the script tried to construct one of them.
    refuseScriptConstruction(env, "TextureBase");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

Atom glimt_display3D_textures_Texture_iinit(player::Texture3DObject* receiver, MethodEnv* env)
{
    return glimt_display3D_textures_TextureBase_iinit(receiver, env);
}

Atom glimt_display3D_textures_CubeTexture_iinit(player::TextureCube3DObject* receiver, MethodEnv* env)
{
    return glimt_display3D_textures_TextureBase_iinit(receiver, env);
}

Atom glimt_display3D_textures_RectangleTexture_iinit(player::TextureRectangle3DObject* receiver, MethodEnv* env)
{
    return glimt_display3D_textures_TextureBase_iinit(receiver, env);
}

Atom glimt_display3D_textures_VideoTexture_iinit(player::TextureVideo3DObject* receiver, MethodEnv* env)
{
    return glimt_display3D_textures_TextureBase_iinit(receiver, env);
}

// --- glimt.display3D resources

Atom glimt_display3D_IndexBuffer3D_iinit(player::IndexBuffer3DObject*, MethodEnv* env)
{
    // The constructor only guards. The engine buffer arrives separately, through setEngineBuffer.
    refuseScriptConstruction(env, "IndexBuffer3D");
    // The class derives straight from Object, so no base constructor is called, unlike the
    // textures and Context3D, which are event dispatchers.
    return undefinedAtom;
}

Atom glimt_display3D_VertexBuffer3D_iinit(player::VertexBuffer3DObject*, MethodEnv* env)
{
    refuseScriptConstruction(env, "VertexBuffer3D");
    return undefinedAtom;
}

Atom glimt_display3D_Program3D_iinit(player::Program3DObject*, MethodEnv* env)
{
    refuseScriptConstruction(env, "Program3D");
    return undefinedAtom;
}

// --- glimt.display3D.Context3D

Atom glimt_display3D_Context3D_iinit(player::Context3DObject* receiver, MethodEnv* env)
{
    refuseScriptConstruction(env, "Context3D");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

// An object of another class is ignored.
Atom glimt_display3D_Context3D_setTextureAt(
    player::Context3DObject* receiver, int32_t sampler, player::TextureBase3DObject* texture, MethodEnv*)
{
    // Null clears the sampler through the flat texture's native, whatever kind was bound before.
    // The script classes are siblings under TextureBase, so the order of the casts decides
    // nothing.
    if (!texture)
        receiver->setTextureInternal(sampler, nullptr);
    else if (auto* flat = dynamic_cast<player::Texture3DObject*>(texture))
        receiver->setTextureInternal(sampler, flat);
    else if (auto* cube = dynamic_cast<player::TextureCube3DObject*>(texture))
        receiver->setCubeTextureInternal(sampler, cube);
    else if (auto* rectangle = dynamic_cast<player::TextureRectangle3DObject*>(texture))
        receiver->setRectangleTextureInternal(sampler, rectangle);
    else if (auto* video = dynamic_cast<player::TextureVideo3DObject*>(texture))
        receiver->setVideoTextureInternal(sampler, video);
    return undefinedAtom;
}

Atom glimt_display3D_Context3D_setRenderToTexture(player::Context3DObject* receiver,
    player::TextureBase3DObject* texture, bool enableDepthAndStencil, int32_t antiAlias, int32_t surfaceSelector,
    int32_t colorOutputIndex, MethodEnv* env)
{
    // The native takes a plain TextureBase pointer, and this number tells it the kind: 0 for no
    // texture, 1 flat, 2 cube, 3 rectangle. A dynamic_cast of null gives null, so a null texture
    // passes through every test, the last one included, and goes on as kind 0.
    int32_t kind = 0;
    if (dynamic_cast<player::Texture3DObject*>(texture))
        kind = 1;
    else if (dynamic_cast<player::TextureCube3DObject*>(texture))
        kind = 2;
    else if (dynamic_cast<player::TextureRectangle3DObject*>(texture))
        kind = 3;
    else if (texture) {
        // Only a texture of none of the three classes gets here, such as a VideoTexture, which can
        // be sampled through setTextureAt but not drawn into. The error is built from a message
        // text, where the other refusals pass an error number.
        AvmCore* core = env->toplevel()->core();
        // Slot 0 is the receiver's place, so the count given to construct is 1 although the array
        // holds two atoms.
        Atom argv[] = { nullObjectAtom,
            core->internConstantStringLatin1("texture argument not derived from TextureBase (can be Texture, "
                                             "CubeTexture, or if supported, RectangleTexture)")
                ->toAtom() };
        core->throwAtom(env->toplevel()->builtinClass(BuiltinClassId::ArgumentError)->construct(1, argv));
    }
    receiver->setRenderToTextureInternal(texture, kind, enableDepthAndStencil, antiAlias, surfaceSelector,
        colorOutputIndex);
    return undefinedAtom;
}

// --- The name classes

void makeDisplay3DClasses(ClassMaker& maker)
{
    // A base must exist before the classes made from it. The dispatcher is only fetched here, so
    // it has to be made before this function runs, and textureBase is made ahead of its four
    // subclasses.
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    ClassClosure* textureBase = maker.make(classIndex_glimt_display3D_textures_TextureBase, dispatcher);
    maker.make(classIndex_glimt_display3D_textures_Texture, textureBase, ApiClass::Texture3D);
    maker.make(classIndex_glimt_display3D_textures_CubeTexture, textureBase, ApiClass::CubeTexture3D);
    maker.make(classIndex_glimt_display3D_textures_RectangleTexture, textureBase, ApiClass::RectangleTexture3D);
    maker.make(classIndex_glimt_display3D_textures_VideoTexture, textureBase, ApiClass::VideoTexture3D);
    maker.make(classIndex_glimt_display3D_IndexBuffer3D, object, ApiClass::IndexBuffer3D);
    maker.make(classIndex_glimt_display3D_VertexBuffer3D, object, ApiClass::VertexBuffer3D);
    maker.make(classIndex_glimt_display3D_Program3D, object, ApiClass::Program3D);
    maker.make(classIndex_glimt_display3D_Context3D, dispatcher, ApiClass::Context3D);
    // The classes from here to Context3DClearMask get no ApiClass, the key by which native code
    // finds a class, as attachCamera does for Camera. None is the base of another, so their order
    // does not matter.
    maker.make(classIndex_glimt_display3D_Context3DProfile, object);
    maker.make(classIndex_glimt_display3D_Context3DRenderMode, object);
    maker.make(classIndex_glimt_display3D_Context3DTextureFormat, object);
    maker.make(classIndex_glimt_display3D_Context3DProgramType, object);
    maker.make(classIndex_glimt_display3D_Context3DVertexBufferFormat, object);
    maker.make(classIndex_glimt_display3D_Context3DBufferUsage, object);
    maker.make(classIndex_glimt_display3D_Context3DBlendFactor, object);
    maker.make(classIndex_glimt_display3D_Context3DCompareMode, object);
    maker.make(classIndex_glimt_display3D_Context3DTriangleFace, object);
    maker.make(classIndex_glimt_display3D_Context3DStencilAction, object);
    maker.make(classIndex_glimt_display3D_Context3DWrapMode, object);
    maker.make(classIndex_glimt_display3D_Context3DTextureFilter, object);
    maker.make(classIndex_glimt_display3D_Context3DMipFilter, object);
    maker.make(classIndex_glimt_display3D_Context3DFillMode, object);
    maker.make(classIndex_glimt_display3D_Context3DClearMask, object);
    // Stage3D belongs to the glimt.display package but is made along with the 3D classes. It needs
    // only the dispatcher.
    maker.make(classIndex_glimt_display_Stage3D, dispatcher, ApiClass::Stage3D);
}

} // namespace pondrak::playerlib
