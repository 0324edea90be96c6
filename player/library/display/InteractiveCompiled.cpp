// The compiled methods of the mouse flags of InteractiveObject, DisplayObjectContainer and
// Sprite (they live on the binding of the object's display-list node, where hit testing and the
// pointer input read them), and of the point, bounds and hit-test queries of display objects.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/DisplayList.h"
#include "movie/ScriptThread.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/TransformSupport.h"
#include "player/library/media/SoundObjects.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace pondrak::playerlib {

namespace {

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

// A node of a 3D chain (itself or an ancestor 3D) is seen through its perspective.
bool inThreeDimensionalChain(const movie::SObject& node)
{
    for (const movie::SObject* up = &node; up; up = up->parent()) {
        if (up->matrix3D())
            return true;
    }
    return false;
}

// The four corners of a rectangle of a node's space, in the order the bounds walk takes them.
std::array<std::array<double, 2>, 4> cornersOf(const foundation::SRECT& r)
{
    return { { { double(r.xmin), double(r.ymin) }, { double(r.xmax), double(r.ymin) },
        { double(r.xmin), double(r.ymax) }, { double(r.xmax), double(r.ymax) } } };
}

// A point carried between the node's space and the stage (both in twips): through the
// matrices for a flat chain; for a node in a 3D chain, to the stage through its 3D matrices
// and perspective, and from the stage onto the node's plane along the eye's ray. False when
// the point has no image (at or behind the eye, or a ray along the plane).
bool carryPoint(ScriptObject* object, const movie::SObject& node, bool toStagePoint, const double from[2], double to[2],
    MethodEnv* env)
{
    if (!inThreeDimensionalChain(node)) {
        foundation::MATRIX m = toStagePoint ? toStage(node) : fromStage(node);
        foundation::FloatPoint p = m.transformPointFloat({ float(from[0]), float(from[1]) });
        to[0] = p.x;
        to[1] = p.y;
        return true;
    }
    api::display::NodeGeometry::Perspective perspective = perspectiveFor(object, const_cast<movie::SObject&>(node), env);
    double pixels[3] = { from[0] / 20, from[1] / 20, 0 }, image[3];
    bool mapped = toStagePoint ? api::display::NodeGeometry::localToGlobal3D(node, perspective, pixels, image)
                               : api::display::NodeGeometry::globalToLocal3D(node, perspective, pixels, image);
    to[0] = image[0] * 20;
    to[1] = image[1] * 20;
    return mapped;
}

int32_t wholeTwips(double v)
{
    return int32_t(std::clamp<double>(std::rint(v), -2147483647.0, 2147483647.0));
}

void extendBox(foundation::SRECT& box, foundation::SPOINT p)
{
    box = box.isEmpty() ? foundation::SRECT { p.x, p.x, p.y, p.y }
                        : foundation::SRECT { std::min(box.xmin, p.x), std::max(box.xmax, p.x), std::min(box.ymin, p.y),
                              std::max(box.ymax, p.y) };
}

// The node's bounds (strokes included or not) in the target's space (its own when target is
// null; the stage's, whatever the target, with onStage), through the stage; empty when the
// node draws nothing. In its own space a 3D node is measured flat; in another, its bounds
// are projected onto the stage through its 3D matrices and perspective (corners at or behind
// the eye left out), and the stage points are taken into the target's space (onto its plane
// when the target is in a 3D chain).
foundation::SRECT boundsIn(ScriptObject* object, const movie::SObject& node, ScriptObject* targetObject,
    const movie::SObject* target, bool withStrokes, MethodEnv* env, bool onStage = false)
{
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::SRECT own = node.getBounds(identity, true, !withStrokes);
    if (own.isEmpty() || (!onStage && (!target || target == &node)))
        return own;
    foundation::SRECT box = foundation::SRECT::empty();
    if (!onStage && !inThreeDimensionalChain(node) && !inThreeDimensionalChain(*target)) {
        foundation::MATRIX there = toStage(node).concatToFloat(fromStage(*target), false);
        for (const auto& corner : cornersOf(own))
            extendBox(box, mapPoint(there, { wholeTwips(corner[0]), wholeTwips(corner[1]) }));
        return box;
    }
    for (const auto& corner : cornersOf(own)) {
        double stage[2], there[2];
        if (!carryPoint(object, node, true, corner.data(), stage, env))
            continue;
        if (onStage) {
            there[0] = stage[0];
            there[1] = stage[1];
        } else if (!carryPoint(targetObject, *target, false, stage, there, env)) {
            continue;
        }
        extendBox(box, { wholeTwips(there[0]), wholeTwips(there[1]) });
    }
    return box;
}

// The node's bounds with strokes on the stage (twips), projected for a node in a 3D chain.
foundation::SRECT stageBounds(ScriptObject* object, const movie::SObject& node, MethodEnv* env)
{
    return boundsIn(object, node, nullptr, nullptr, true, env, true);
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

// localToGlobal and globalToLocal: the point in whole twips, carried to the stage or from it
// (projected for a node in a 3D chain, onto its plane on the way back), rounded to whole twips.
// A point that has no image (behind the eye, or a ray along the plane) gives (0, 0), as
// local3DToGlobal answers.
ScriptObject* convertPoint(ScriptObject* receiver, ScriptObject* point, bool toGlobal, MethodEnv* env)
{
    if (!point)
        env->toplevel()->throwNullArgumentError("point");
    foundation::SPOINT p = twipsPoint(point, env);
    if (movie::SObject* node = nodeOf(receiver, env)) {
        double from[2] = { double(p.x), double(p.y) }, to[2] = { 0, 0 };
        bool mapped = carryPoint(receiver, *node, toGlobal, from, to, env);
        p = mapped ? foundation::SPOINT { wholeTwips(to[0]), wholeTwips(to[1]) } : foundation::SPOINT { 0, 0 };
    }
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

bool glimt_display_DisplayObjectContainer_get_tabChildren(ScriptObject* receiver, MethodEnv* env)
{
    return getFlag(receiver, &movie::DisplayObject::tabChildren, true, env);
}

// A change is announced by "tabChildrenChange", which bubbles.
Atom glimt_display_DisplayObjectContainer_set_tabChildren(ScriptObject* receiver, bool value, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(receiver, env);
    if (!binding || binding->tabChildren == value)
        return undefinedAtom;
    binding->tabChildren = value;
    eventsOf(env).dispatchSimpleEvent(receiver, playerCore(env)->internStringLatin1("tabChildrenChange"), true, false);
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

namespace {

// The timeline a sprite plays, when it has one of its own (a sprite made by a script has none:
// its node only names the timeline around it).
movie::ScriptThread* ownTimelineOf(ScriptObject* sprite, MethodEnv* env)
{
    movie::SObject* node = nodeOf(sprite, env);
    movie::ScriptThread* timeline = node ? node->thread() : nullptr;
    return timeline && timeline->rootObject() == node ? timeline : nullptr;
}

} // namespace

Atom glimt_display_Sprite_get_soundTransform(ScriptObject* receiver, MethodEnv* env)
{
    return player::timelineSoundTransform(ownTimelineOf(receiver, env), env);
}

Atom glimt_display_Sprite_set_soundTransform(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    player::setTimelineSoundTransform(ownTimelineOf(receiver, env), value, env);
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
    return newRectangle(boundsIn(receiver, *node, target, target ? nodeOf(target, env) : nullptr, true, env), env);
}

ScriptObject* glimt_display_DisplayObject_getRect(ScriptObject* receiver, ScriptObject* target, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node)
        return nullptr;
    return newRectangle(boundsIn(receiver, *node, target, target ? nodeOf(target, env) : nullptr, false, env), env);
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
    foundation::SRECT box = stageBounds(receiver, *node, env);
    if (box.isEmpty())
        return false;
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
    foundation::SRECT box = stageBounds(receiver, *node, env);
    foundation::SRECT otherBox = stageBounds(other, *otherNode, env);
    if (box.isEmpty() || otherBox.isEmpty())
        return false;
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
