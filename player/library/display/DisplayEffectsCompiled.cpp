// The compiled methods of DisplayObject's size, mask, blend mode, caching, scroll rectangle,
// nine-slice grid and transform properties: each one is written to the object's display-list
// node (or kept in a private field where the node has no room for it), so the render pass
// draws what scripts set.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/TransformSupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/display/ShaderJobObject.h"
#include "render/software/RenderNode.h"
#include "render/software/ShaderBlend.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;

namespace {
constexpr int32_t kNodeRedraw = movie::SObject::changedFlag;

void setSize(ScriptObject* object, int index, double pixels, MethodEnv* env)
{
    movie::SObject* node = nodeOf(object, env);
    if (!node || std::isnan(pixels))
        return;
    movie::DisplayProperties::setScaleRotationProperty(*node, index, pixels);
    takeScalesFromNode(object, *node, env);
}

// A new Rectangle of whole pixels from twips (integer division, toward zero).
ScriptObject* wholePixelRectangle(const foundation::SRECT& twips, MethodEnv* env)
{
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(twips.xmin / 20), double(twips.ymin / 20), double((twips.xmax - twips.xmin) / 20),
            double((twips.ymax - twips.ymin) / 20) });
}

} // namespace

double glimt_display_DisplayObject_get_width(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node ? movie::DisplayProperties::getWidth(*node) : 0;
}

Atom glimt_display_DisplayObject_set_width(ScriptObject* receiver, double value, MethodEnv* env)
{
    setSize(receiver, movie::DisplayProperties::Width, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_height(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node ? movie::DisplayProperties::getHeight(*node) : 0;
}

Atom glimt_display_DisplayObject_set_height(ScriptObject* receiver, double value, MethodEnv* env)
{
    setSize(receiver, movie::DisplayProperties::Height, value, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_DisplayObject_get_mask(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || !node->maskPartner())
        return nullptr;
    return eventsOf(env).objectField(receiver, Field::DisplayMask);
}

// The mask's node masks this one; null takes the mask away. An object cannot mask itself.
Atom glimt_display_DisplayObject_set_mask(ScriptObject* receiver, ScriptObject* mask, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    movie::SObject* maskNode = mask ? nodeOf(mask, env) : nullptr;
    if (mask && !maskNode)
        return undefinedAtom;
    if (!node->setMask(maskNode))
        return undefinedAtom;
    eventsOf(env).setField(receiver, Field::DisplayMask, mask ? mask->toAtom() : nullObjectAtom);
    return undefinedAtom;
}

// A null shader or one without data is refused. The shader is kept and the node's blend
// shader dropped; a program made of the shader's data (none unless a compiler is installed)
// becomes the node's blend shader, blended with mode 15 ("shader"). Without a program the
// blend mode stays as it was.
Atom glimt_display_DisplayObject_set_blendShader(ScriptObject* receiver, ScriptObject* shader, MethodEnv* env)
{
    checkNotNull(shader, "blendShader", env);
    checkNotNull(api::display::objectOfAtom(privateField(shader, "_data")), "data", env);
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    setPrivateField(receiver, "_blendShader", shader->toAtom());
    node->setBlendShader(nullptr);
    std::shared_ptr<const glimt::bitmap::ShaderProgram> program
        = player::compiledShaderProgram(*playerCore(env), shader, 0);
    if (!program)
        return undefinedAtom;
    node->setBlendShader(std::make_shared<glimt::render::ShaderBlend>(std::move(program)));
    node->setBlendMode(glimt::render::kBlendShader);
    node->markDirty(movie::SObject::changedFlag);
    return undefinedAtom;
}

String* glimt_display_DisplayObject_get_blendMode(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    const char* name = node ? movie::DisplayProperties::getBlendMode(*node) : nullptr;
    return name ? env->toplevel()->core()->internConstantStringLatin1(name) : nullptr;
}

// "opaque" stores 0 (it reads back as null); the fifteen names store their modes; anything
// else, a mode number included, is refused.
Atom glimt_display_DisplayObject_set_blendMode(ScriptObject* receiver, String* value, MethodEnv* env)
{
    checkNotNull(value, "blendMode", env);
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    bool accepted = true;
    {
        // Nothing with a destructor may live where the error is thrown.
        StackUTF8String utf8(value);
        std::string name(utf8.c_str(), size_t(utf8.length()));
        bool numeric = !name.empty() && name.find_first_not_of("0123456789+- ") == std::string::npos;
        if (name == "opaque") {
            if (node->blendMode() != 0) {
                node->setBlendMode(0);
                node->markDirty(kNodeRedraw);
            }
        } else {
            accepted = !numeric && movie::DisplayProperties::setBlendMode(*node, name);
        }
    }
    if (!accepted)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "blendMode");
    return undefinedAtom;
}

bool glimt_display_DisplayObject_get_cacheAsBitmap(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    return node && movie::DisplayProperties::getCacheAsBitmap(*node);
}

Atom glimt_display_DisplayObject_set_cacheAsBitmap(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (movie::SObject* node = nodeOf(receiver, env))
        movie::DisplayProperties::setCacheAsBitmap(*node, value);
    return undefinedAtom;
}

// A copy of the kept matrix, or null. The kept one is a private Matrix whose translation is
// already in whole twips.
ScriptObject* glimt_display_DisplayObject_get_cacheAsBitmapMatrix(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* kept = api::display::objectOfAtom(privateField(receiver, "_cacheAsBitmapMatrix"));
    return kept ? newMatrix(matrixOf(kept, env), env) : nullptr;
}

// a, b, c and d as they are, tx and ty in whole twips (NaN gives 0). A matrix that cannot be
// inverted is not kept: the kept one is cleared and ArgumentError 2004 thrown.
Atom glimt_display_DisplayObject_set_cacheAsBitmapMatrix(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    if (!value) {
        setPrivateField(receiver, "_cacheAsBitmapMatrix", nullObjectAtom);
        return undefinedAtom;
    }
    foundation::MATRIX matrix = matrixOf(value, env);
    foundation::MATRIX inverse;
    if (!matrix.invert(inverse)) {
        setPrivateField(receiver, "_cacheAsBitmapMatrix", nullObjectAtom);
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    }
    setPrivateField(receiver, "_cacheAsBitmapMatrix", newMatrix(matrix, env)->toAtom());
    return undefinedAtom;
}

Atom glimt_display_DisplayObject_get_opaqueBackground(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    uint32_t rgb = 0;
    if (!node || !movie::DisplayProperties::getOpaqueBackground(*node, &rgb))
        return nullObjectAtom;
    return AvmCore::uintToAtom(rgb);
}

// Null or undefined takes the background away; any other value is a colour (ToInt32),
// painted by the render pass under the node's content.
Atom glimt_display_DisplayObject_set_opaqueBackground(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    if (isNullOrUndefined(value))
        movie::DisplayProperties::setOpaqueBackground(*node, false, 0);
    else
        movie::DisplayProperties::setOpaqueBackground(*node, true, uint32_t(env->toplevel()->core()->atomToInt32(value)));
    return undefinedAtom;
}

// The scroll rectangle is kept in whole pixels in a private field, and in twips on the node,
// whose content the render pass moves and clips by it.
ScriptObject* glimt_display_DisplayObject_get_scrollRect(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* stored = eventsOf(env).objectField(receiver, Field::DisplayScrollRect);
    return stored ? wholePixelRectangle(edgesOf(stored, env, 20), env) : nullptr;
}

// The edges are rounded to whole pixels before the size is taken; a negative size is kept as 0.
Atom glimt_display_DisplayObject_set_scrollRect(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    Atom stored = nullObjectAtom;
    foundation::SRECT twips = foundation::SRECT::empty();
    if (value) {
        foundation::SRECT pixels = edgesOf(value, env);
        double width = std::max<double>(0, double(pixels.xmax) - pixels.xmin);
        double height = std::max<double>(0, double(pixels.ymax) - pixels.ymin);
        stored = newWithNumbers(env, ApiClass::Rectangle, { double(pixels.xmin), double(pixels.ymin), width, height })
                     ->toAtom();
        auto toTwips = [](double pixel) { return int32_t(std::clamp(pixel * 20, -2147483647.0, 2147483647.0)); };
        twips = { toTwips(pixels.xmin), toTwips(pixels.xmin + width), toTwips(pixels.ymin), toTwips(pixels.ymin + height) };
    }
    eventsOf(env).setField(receiver, Field::DisplayScrollRect, stored);
    if (movie::SObject* node = nodeOf(receiver, env))
        movie::DisplayProperties::setScrollRect(*node, value != nullptr, twips);
    return undefinedAtom;
}

ScriptObject* glimt_display_DisplayObject_get_scale9Grid(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || node->aux().scale9Grid.isEmpty())
        return nullptr;
    return wholePixelRectangle(node->aux().scale9Grid, env);
}

// The grid is stored in twips; a grid the node's content cannot be laid out with is kept
// and refused with error 2004.
Atom glimt_display_DisplayObject_set_scale9Grid(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return undefinedAtom;
    if (!value) {
        node->setScale9Grid(foundation::SRECT::empty());
        node->markDirty(kNodeRedraw);
        return undefinedAtom;
    }
    foundation::SRECT grid = edgesOf(value, env, 20);
    node->setScale9Grid(grid);
    node->markDirty(kNodeRedraw);
    foundation::MATRIX identity;
    identity.setIdentity();
    glimt::render::Scale9Mapping mapping;
    if (!glimt::render::buildScale9Mapping(mapping, grid, node->getBounds(identity, true, false), identity, identity))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    return undefinedAtom;
}

ScriptObject* glimt_display_DisplayObject_get_transform(ScriptObject* receiver, MethodEnv* env)
{
    Atom argv[] = { nullObjectAtom, receiver->toAtom() };
    return api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::Transform)->construct(1, argv));
}

// The other object's matrix and colour transform are copied to this one.
Atom glimt_display_DisplayObject_set_transform(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    checkNotNull(value, "transform", env);
    ScriptObject* source = eventsOf(env).objectField(value, Field::TransformObject);
    movie::SObject* from = source ? nodeOf(source, env) : nullptr;
    movie::SObject* node = nodeOf(receiver, env);
    if (!from || !node)
        return undefinedAtom;
    setNodeMatrix(receiver, *node, from->matrix(), env);
    node->setColorTransform(from->colorTransform());
    node->markDirty(kNodeRedraw);
    return undefinedAtom;
}

} // namespace pondrak::playerlib
