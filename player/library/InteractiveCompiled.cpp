// The compiled methods of the mouse flags of InteractiveObject, DisplayObjectContainer and
// Sprite (they live on the binding of the object's display-list node, where hit testing and the
// pointer input read them), and of the point, bounds and hit-test queries of display objects.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/DisplayList.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pondrak::playerlib {

namespace {

// The binding the flags live on; every display object gets one when constructed.
movie::DisplayObject* bindingOf(ScriptObject* object, MethodEnv* env)
{
    movie::SObject* node = nodeOf(object, env);
    return node ? node->getDisplayObject() : nullptr;
}

// Writes one flag; a change that alters what the pointer can hit makes the display list
// forget the target it last found.
void setFlag(ScriptObject* object, bool movie::DisplayObject::*flag, bool value, bool affectsHits, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(object, env);
    if (!binding || binding->*flag == value)
        return;
    binding->*flag = value;
    if (affectsHits && binding->node && binding->node->displayList())
        binding->node->displayList()->resetHitCache();
}

bool getFlag(ScriptObject* object, bool movie::DisplayObject::*flag, bool defaultValue, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(object, env);
    return binding ? binding->*flag : defaultValue;
}

// Pixels to whole twips, truncated; NaN gives 0 and the far values the limits.
int32_t twipsOf(double pixels)
{
    double twips = pixels * 20;
    if (std::isnan(twips))
        return 0;
    return int32_t(std::clamp(twips, -2147483648.0, 2147483647.0));
}

// The matrix from the node's space to the stage's (the root's).
foundation::MATRIX toStage(const movie::SObject& node)
{
    foundation::MATRIX m = api::display::NodeGeometry::concatenatedMatrix(node);
    m.convertToFloat();
    return m;
}

// The matrix from the stage's space to the node's; a singular one leaves points as they are.
foundation::MATRIX fromStage(const movie::SObject& node)
{
    foundation::MATRIX inverse;
    if (!toStage(node).invert(inverse))
        inverse.setIdentity();
    inverse.convertToFloat();
    return inverse;
}

foundation::SPOINT mapPoint(const foundation::MATRIX& m, foundation::SPOINT p)
{
    foundation::FloatPoint out = m.transformPointFloat({ float(p.x), float(p.y) });
    return { int32_t(std::lrint(out.x)), int32_t(std::lrint(out.y)) };
}

// The node's bounds (strokes included or not) in the target's space (its own when target is
// null), through the stage; empty when the node draws nothing.
foundation::SRECT boundsIn(const movie::SObject& node, const movie::SObject* target, bool withStrokes)
{
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::SRECT own = node.getBounds(identity, true, !withStrokes);
    if (own.isEmpty() || !target || target == &node)
        return own;
    foundation::MATRIX there = toStage(node).concatToFloat(fromStage(*target), false);
    const foundation::SPOINT corners[4] = { { own.xmin, own.ymin }, { own.xmax, own.ymin }, { own.xmin, own.ymax },
        { own.xmax, own.ymax } };
    foundation::SRECT box = foundation::SRECT::empty();
    for (const foundation::SPOINT& corner : corners) {
        foundation::SPOINT p = mapPoint(there, corner);
        box = box.isEmpty() ? foundation::SRECT { p.x, p.x, p.y, p.y }
                            : foundation::SRECT { std::min(box.xmin, p.x), std::max(box.xmax, p.x), std::min(box.ymin, p.y),
                                  std::max(box.ymax, p.y) };
    }
    return box;
}

ScriptObject* newRectangle(const foundation::SRECT& box, MethodEnv* env)
{
    if (box.isEmpty())
        return newWithNumbers(env, api::display::ApiClass::Rectangle, { 0, 0, 0, 0 });
    return newWithNumbers(env, api::display::ApiClass::Rectangle,
        { box.xmin / 20.0, box.ymin / 20.0, (double(box.xmax) - box.xmin) / 20.0, (double(box.ymax) - box.ymin) / 20.0 });
}

// The point of a script Point in twips (checked for null by the caller).
foundation::SPOINT twipsPoint(ScriptObject* point, MethodEnv* env)
{
    return { twipsOf(numberProperty(point, "x", env)), twipsOf(numberProperty(point, "y", env)) };
}

ScriptObject* convertPoint(ScriptObject* receiver, ScriptObject* point, bool toGlobal, MethodEnv* env)
{
    if (!point)
        env->toplevel()->throwNullArgumentError("point");
    foundation::SPOINT p = twipsPoint(point, env);
    if (movie::SObject* node = nodeOf(receiver, env))
        p = mapPoint(toGlobal ? toStage(*node) : fromStage(*node), p);
    return newWithNumbers(env, api::display::ApiClass::Point, { p.x / 20.0, p.y / 20.0 });
}

} // namespace

bool glimt_display_InteractiveObject_get_mouseEnabled(ScriptObject* receiver, MethodEnv* env)
{
    return getFlag(receiver, &movie::DisplayObject::mouseEnabled, true, env);
}

Atom glimt_display_InteractiveObject_set_mouseEnabled(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, &movie::DisplayObject::mouseEnabled, value, true, env);
    return undefinedAtom;
}

bool glimt_display_InteractiveObject_get_doubleClickEnabled(ScriptObject* receiver, MethodEnv* env)
{
    return getFlag(receiver, &movie::DisplayObject::doubleClickEnabled, false, env);
}

Atom glimt_display_InteractiveObject_set_doubleClickEnabled(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, &movie::DisplayObject::doubleClickEnabled, value, false, env);
    return undefinedAtom;
}

bool glimt_display_DisplayObjectContainer_get_mouseChildren(ScriptObject* receiver, MethodEnv* env)
{
    return getFlag(receiver, &movie::DisplayObject::mouseChildren, true, env);
}

Atom glimt_display_DisplayObjectContainer_set_mouseChildren(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, &movie::DisplayObject::mouseChildren, value, true, env);
    return undefinedAtom;
}

bool glimt_display_Sprite_get_buttonMode(ScriptObject* receiver, MethodEnv* env)
{
    return getFlag(receiver, &movie::DisplayObject::buttonMode, false, env);
}

Atom glimt_display_Sprite_set_buttonMode(ScriptObject* receiver, bool value, MethodEnv* env)
{
    setFlag(receiver, &movie::DisplayObject::buttonMode, value, false, env);
    return undefinedAtom;
}

ScriptObject* glimt_display_DisplayObject_localToGlobal(ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    return convertPoint(receiver, point, true, env);
}

ScriptObject* glimt_display_DisplayObject_globalToLocal(ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    return convertPoint(receiver, point, false, env);
}

ScriptObject* glimt_display_DisplayObject_getBounds(ScriptObject* receiver, ScriptObject* target, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return nullptr;
    return newRectangle(boundsIn(*node, target ? nodeOf(target, env) : nullptr, true), env);
}

ScriptObject* glimt_display_DisplayObject_getRect(ScriptObject* receiver, ScriptObject* target, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return nullptr;
    return newRectangle(boundsIn(*node, target ? nodeOf(target, env) : nullptr, false), env);
}

bool glimt_display_DisplayObject_hitTestPoint(ScriptObject* receiver, double x, double y, bool shapeFlag, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return false;
    foundation::SPOINT p { twipsOf(x), twipsOf(y) };
    if (shapeFlag) {
        // The drawn geometry decides, on the list the node is shown on.
        movie::DisplayList* list = node->displayList();
        return list && list->shapesHoldStagePoint(*node, p);
    }
    foundation::SRECT box = boundsIn(*node, nullptr, true);
    if (box.isEmpty())
        return false;
    box = toStage(*node).transformRect(box);
    return p.x >= box.xmin && p.x <= box.xmax && p.y >= box.ymin && p.y <= box.ymax;
}

bool glimt_display_DisplayObject_hitTestObject(ScriptObject* receiver, ScriptObject* other, MethodEnv* env)
{
    if (!other)
        env->toplevel()->throwNullArgumentError("hitTestObject");
    movie::SObject* node = nodeOf(receiver, env);
    movie::SObject* otherNode = nodeOf(other, env);
    if (!node || !otherNode)
        return false;
    foundation::SRECT box = boundsIn(*node, nullptr, true);
    foundation::SRECT otherBox = boundsIn(*otherNode, nullptr, true);
    if (box.isEmpty() || otherBox.isEmpty())
        return false;
    box = toStage(*node).transformRect(box);
    otherBox = toStage(*otherNode).transformRect(otherBox);
    // Rectangles that share only an edge touch.
    return box.xmin <= otherBox.xmax && otherBox.xmin <= box.xmax && box.ymin <= otherBox.ymax
        && otherBox.ymin <= box.ymax;
}

namespace {

// The live script objects of what lies under a stage point (pixels truncated to whole
// pixels), in hit-test order; read in a scope of its own so that nothing with a destructor
// outlives it. Every object is of this player's one security context, so all are accessible.
void objectsUnderPoint(ScriptObject* receiver, ScriptObject* point, ArrayObject* out, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    movie::DisplayList* list = node ? node->displayList() : nullptr;
    if (!list)
        return;
    foundation::SPOINT p { twipsOf(std::trunc(numberProperty(point, "x", env))),
        twipsOf(std::trunc(numberProperty(point, "y", env))) };
    for (movie::DisplayObject* object : list->objectsUnderStagePoint(*node, p)) {
        if (ScriptObject* found = api::display::DisplayNodes::objectOf(object->node))
            out->insertAt(int32_t(out->get_length()), found->toAtom());
    }
}

} // namespace

ArrayObject* glimt_display_DisplayObjectContainer_getObjectsUnderPoint(
    ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    if (!point)
        env->toplevel()->throwNullArgumentError("point");
    ArrayObject* found = ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
    objectsUnderPoint(receiver, point, found, env);
    return found;
}

bool glimt_display_DisplayObjectContainer_areInaccessibleObjectsUnderPoint(
    ScriptObject*, ScriptObject* point, MethodEnv* env)
{
    if (!point)
        env->toplevel()->throwNullArgumentError("point");
    // One security context holds every object: none is inaccessible.
    return false;
}

} // namespace pondrak::playerlib
