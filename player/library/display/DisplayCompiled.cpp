// The compiled methods of the player library's display classes over the display tree:
// DisplayObject, InteractiveObject, DisplayObjectContainer, Sprite, MovieClip and Stage.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/MovieClipFrames.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerToplevel.h"
#include "player/script/TimelineObjects.h"
#include "player/library/LibrarySupport.h"
#include "player/library/TransformSupport.h"
#include "player/library/app/AppSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <vector>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::DisplayTree;
using api::display::Field;

namespace {

// Carries out the script-visible members of the display classes. An object's values live in
// event-system fields and, where it has one, in a native node; setters write the field first, then
// the node, and geometry setters finish by refreshing the 3D matrix. Position and visibility are
// read from the node when there is one, while scales, alpha and rotation are read from the fields,
// which keep the script's units. Container calls go to a DisplayTree and clip calls to
// MovieClipFrames, both made for the call over the shared EventSystem. Constructors prepare the
// receiver before its other members are used.
DisplayTree treeOf(MethodEnv* env)
{
    return DisplayTree(eventsOf(env));
}

// The constructors of DisplayObjectContainer, Sprite and MovieClip all come here directly rather
// than through DisplayObject's, so this one call has to set up the object as well as its child
// list.
void initContainer(ScriptObject* receiver, MethodEnv* env)
{
    treeOf(env).initContainer(receiver, builtinClassOf(env, BuiltinClassId::Array));
}

} // namespace

// --- glimt.display.DisplayObject

Atom glimt_display_DisplayObject_iinit(ScriptObject* receiver, MethodEnv* env)
{
    treeOf(env).initDisplayObject(receiver);
    return undefinedAtom;
}

// Null while the object is on no stage; perspectiveFor relies on that to fall back to its default
// viewport.
ScriptObject* glimt_display_DisplayObject_get_stage(ScriptObject* receiver, MethodEnv* env)
{
    return treeOf(env).stageOf(receiver);
}

// The stage is handed out as it is; another parent only to code that may access its owner's
// context (SecurityError 2047 naming "parent"). A parent made by no movie's code has no owner
// to ask.
ScriptObject* glimt_display_DisplayObject_get_parent(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* parent = treeOf(env).parentOf(receiver);
    // Returns early for no parent and for the stage, so neither reaches the access check.
    if (!parent || eventsOf(env).isInstanceOf(parent, api::display::ApiClass::Stage))
        return parent;
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* owner = core->securityContextOfObject(parent);
    player::SecurityContext* caller = core->callerSecurityContext();
    // Both contexts must be known for the check to run. A refusal leaves by exception, so reaching
    // the return below means that the parent may be handed out.
    if (owner && caller)
        player::PlayerToplevel(*core).checkAccess(caller, owner, "parent");
    return parent;
}

ScriptObject* glimt_display_DisplayObject_get_root(ScriptObject* receiver, MethodEnv* env)
{
    return treeOf(env).rootOf(receiver);
}

// The OrNull conversion keeps a missing name as null instead of turning it into the text "null".
String* glimt_display_DisplayObject_get_name(ScriptObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->atomToStringOrNull(eventsOf(env).field(receiver, Field::DisplayName));
}

Atom glimt_display_DisplayObject_set_name(ScriptObject* receiver, String* name, MethodEnv* env)
{
    // Thrown before anything is written, so a null name leaves both the field and the node as they
    // were.
    if (!name)
        env->toplevel()->throwNullArgumentError("name");
    eventsOf(env).setField(receiver, Field::DisplayName, name->toAtom());
    if (movie::SObject* node = nodeOf(receiver, env)) {
        pondrak::StackUTF8String utf8(name);
        // The node gets its own UTF-8 copy, since the converted text lasts only for this block.
        // Passing the length keeps a name whole even if it contains a zero character.
        node->setName(std::string(utf8.c_str(), size_t(utf8.length())));
    }
    return undefinedAtom;
}

namespace {

// Coordinates are kept in whole twips, as the display list keeps them: a value goes in
// cut to whole twentieths of a pixel toward zero; NaN and the infinities change nothing.
// The node's translation gets the same whole twips.
void setTwipsField(ScriptObject* object, Field field, double value, MethodEnv* env)
{
    if (!std::isfinite(value))
        return;
    // For example, 10.37 is 207.4 twips, cut to 207, so 10.35 is stored; -0.07 is -1.4 twips, cut
    // to -1, so -0.05 is stored.
    double pixels = std::trunc(value * 20.0) / 20.0;
    setNumberField(object, field, pixels, env);
    if (movie::SObject* node = nodeOf(object, env)) {
        (field == Field::DisplayX ? movie::DisplayProperties::setX : movie::DisplayProperties::setY)(*node, pixels);
        // Must follow the node's setter, because the 3D matrix is rebuilt with the translation
        // taken from the node's 2D matrix. A node without 3D values is left alone.
        refreshTransform3D(object, *node, env);
    }
}

// Scales and rotation rebuild the node's matrix; the node is then drawn again.
void setScaleRotation(movie::SObject& node, int index, double value)
{
    movie::DisplayProperties::setScaleRotationProperty(node, index, value);
    node.markDirty(movie::SObject::changedFlag);
}

// The node's position when it has one (whole twips), else the field.
double twipsField(ScriptObject* object, Field field, MethodEnv* env)
{
    // The node comes first because its position can change without the field: setting
    // Transform.matrix3D writes the translation to the node alone.
    if (movie::SObject* node = nodeOf(object, env))
        return field == Field::DisplayX ? movie::DisplayProperties::getX(*node) : movie::DisplayProperties::getY(*node);
    return numberField(object, field, env);
}

// Scales and alpha keep what they are given, NaN aside; the getters read the values as
// given, the node gets them in its own units (percent scales through the 16.16 tables,
// alpha as a multiplier of 256).
void setScaleField(ScriptObject* object, Field field, double value, MethodEnv* env)
{
    if (std::isnan(value))
        return;
    // Written before the node is looked up, so an object without a node still remembers the value,
    // and so the 3D rebuild below, which reads the scales from the fields, sees the new one.
    setNumberField(object, field, value, env);
    movie::SObject* node = nodeOf(object, env);
    if (!node)
        return;
    // Alpha is no part of the matrix, so it returns before the rebuild. An alpha of 0.5 is passed
    // to the node as 50 percent.
    if (field == Field::DisplayAlpha) {
        movie::DisplayProperties::setAlpha(*node, value * 100);
        return;
    }
    // A scale of 1.5 is passed as 150. With alpha gone, a field other than the x scale is taken as
    // the y scale, so a new caller must not bring in another field.
    setScaleRotation(*node,
        field == Field::DisplayScaleX ? movie::DisplayProperties::XScale : movie::DisplayProperties::YScale, value * 100);
    refreshTransform3D(object, *node, env);
}

} // namespace

// Reads back the cut value, not the one given: after x is set to 10.37 it answers 10.35.
double glimt_display_DisplayObject_get_x(ScriptObject* receiver, MethodEnv* env)
{
    return twipsField(receiver, Field::DisplayX, env);
}

Atom glimt_display_DisplayObject_set_x(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTwipsField(receiver, Field::DisplayX, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_y(ScriptObject* receiver, MethodEnv* env)
{
    return twipsField(receiver, Field::DisplayY, env);
}

Atom glimt_display_DisplayObject_set_y(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTwipsField(receiver, Field::DisplayY, value, env);
    return undefinedAtom;
}

// Read from the field, because the node's scale has been through a conversion and might not give
// back exactly what the script set.
double glimt_display_DisplayObject_get_scaleX(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, Field::DisplayScaleX, env);
}

Atom glimt_display_DisplayObject_set_scaleX(ScriptObject* receiver, double value, MethodEnv* env)
{
    setScaleField(receiver, Field::DisplayScaleX, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_scaleY(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, Field::DisplayScaleY, env);
}

Atom glimt_display_DisplayObject_set_scaleY(ScriptObject* receiver, double value, MethodEnv* env)
{
    setScaleField(receiver, Field::DisplayScaleY, value, env);
    return undefinedAtom;
}

// Read from the field for the same reason as the scales: 0.3 would be 76.8 of 256, which a whole
// multiplier cannot hold.
double glimt_display_DisplayObject_get_alpha(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, Field::DisplayAlpha, env);
}

// Shares the scale setter, whose alpha branch skips the matrix work; NaN is ignored here too.
Atom glimt_display_DisplayObject_set_alpha(ScriptObject* receiver, double value, MethodEnv* env)
{
    setScaleField(receiver, Field::DisplayAlpha, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_rotation(ScriptObject* receiver, MethodEnv* env)
{
    return numberField(receiver, Field::DisplayRotation, env);
}

// Rotation is kept in (-180, 180].
Atom glimt_display_DisplayObject_set_rotation(ScriptObject* receiver, double degrees, MethodEnv* env)
{
    // The remainder of an infinity is NaN, so non-finite input is turned away before the
    // arithmetic and the old rotation stays.
    if (!std::isfinite(degrees))
        return undefinedAtom;
    // The remainder keeps the sign of its input and lies strictly between -360 and 360, so one
    // correction is enough: 270 becomes -90, 540 becomes 180, and -180 becomes 180 because the
    // lower end is excluded.
    double turned = std::fmod(degrees, 360.0);
    if (turned > 180.0)
        turned -= 360.0;
    else if (turned <= -180.0)
        turned += 360.0;
    // The field has to be set before refreshTransform3D, which takes the turn about z from it; in
    // the other order a 3D node would be rebuilt with the old angle.
    setNumberField(receiver, Field::DisplayRotation, turned, env);
    if (movie::SObject* node = nodeOf(receiver, env)) {
        setScaleRotation(*node, movie::DisplayProperties::Rotation, turned);
        refreshTransform3D(receiver, *node, env);
    }
    return undefinedAtom;
}

bool glimt_display_DisplayObject_get_visible(ScriptObject* receiver, MethodEnv* env)
{
    if (movie::SObject* node = nodeOf(receiver, env))
        return movie::DisplayProperties::getVisible(*node);
    // Without a node only a stored true counts as visible; a field never set reads as false.
    return eventsOf(env).field(receiver, Field::DisplayVisible) == trueAtom;
}

// Writes both places, so the getter gives the same answer whether or not the object has a node.
Atom glimt_display_DisplayObject_set_visible(ScriptObject* receiver, bool visible, MethodEnv* env)
{
    eventsOf(env).setField(receiver, Field::DisplayVisible, booleanAtom(visible));
    if (movie::SObject* node = nodeOf(receiver, env))
        movie::DisplayProperties::setVisible(*node, visible);
    return undefinedAtom;
}

// --- glimt.display.InteractiveObject

Atom glimt_display_InteractiveObject_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // Adds nothing of its own to the base constructor.
    return glimt_display_DisplayObject_iinit(receiver, env);
}

// --- glimt.display.DisplayObjectContainer

Atom glimt_display_DisplayObjectContainer_iinit(ScriptObject* receiver, MethodEnv* env)
{
    initContainer(receiver, env);
    return undefinedAtom;
}

// Like the other child methods below, it passes its arguments on untested. Null children, bad
// indexes and the order of the list are DisplayTree's to deal with, so a change to those rules
// belongs there.
ScriptObject* glimt_display_DisplayObjectContainer_addChild(ScriptObject* receiver, ScriptObject* child, MethodEnv* env)
{
    return treeOf(env).addChild(env->toplevel(), receiver, child);
}

ScriptObject* glimt_display_DisplayObjectContainer_addChildAt(
    ScriptObject* receiver, ScriptObject* child, int32_t index, MethodEnv* env)
{
    return treeOf(env).addChildAt(env->toplevel(), receiver, child, index);
}

ScriptObject* glimt_display_DisplayObjectContainer_removeChild(
    ScriptObject* receiver, ScriptObject* child, MethodEnv* env)
{
    return treeOf(env).removeChild(env->toplevel(), receiver, child);
}

ScriptObject* glimt_display_DisplayObjectContainer_removeChildAt(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    return treeOf(env).removeChildAt(env->toplevel(), receiver, index);
}

Atom glimt_display_DisplayObjectContainer_removeChildren(
    ScriptObject* receiver, int32_t beginIndex, int32_t endIndex, MethodEnv* env)
{
    treeOf(env).removeChildren(env->toplevel(), receiver, beginIndex, endIndex);
    return undefinedAtom;
}

int32_t glimt_display_DisplayObjectContainer_get_numChildren(ScriptObject* receiver, MethodEnv* env)
{
    return treeOf(env).numChildren(receiver);
}

ScriptObject* glimt_display_DisplayObjectContainer_getChildAt(ScriptObject* receiver, int32_t index, MethodEnv* env)
{
    return treeOf(env).getChildAt(env->toplevel(), receiver, index);
}

int32_t glimt_display_DisplayObjectContainer_getChildIndex(ScriptObject* receiver, ScriptObject* child, MethodEnv* env)
{
    return treeOf(env).getChildIndex(env->toplevel(), receiver, child);
}

Atom glimt_display_DisplayObjectContainer_setChildIndex(
    ScriptObject* receiver, ScriptObject* child, int32_t index, MethodEnv* env)
{
    treeOf(env).setChildIndex(env->toplevel(), receiver, child, index);
    return undefinedAtom;
}

ScriptObject* glimt_display_DisplayObjectContainer_getChildByName(ScriptObject* receiver, String* name, MethodEnv* env)
{
    return treeOf(env).getChildByName(env->toplevel(), receiver, name);
}

bool glimt_display_DisplayObjectContainer_contains(ScriptObject* receiver, ScriptObject* child, MethodEnv* env)
{
    return treeOf(env).contains(env->toplevel(), receiver, child);
}

Atom glimt_display_DisplayObjectContainer_swapChildren(
    ScriptObject* receiver, ScriptObject* child1, ScriptObject* child2, MethodEnv* env)
{
    treeOf(env).swapChildren(env->toplevel(), receiver, child1, child2);
    return undefinedAtom;
}

Atom glimt_display_DisplayObjectContainer_swapChildrenAt(
    ScriptObject* receiver, int32_t index1, int32_t index2, MethodEnv* env)
{
    treeOf(env).swapChildrenAt(env->toplevel(), receiver, index1, index2);
    return undefinedAtom;
}

// --- glimt.display.Sprite and MovieClip

Atom glimt_display_Sprite_iinit(ScriptObject* receiver, MethodEnv* env)
{
    initContainer(receiver, env);
    return undefinedAtom;
}

// A clip that a timeline placed takes its node from the timeline. One that a script makes
// from a class linked to a sprite symbol takes the symbol's node, and its children are made
// before the constructor's own code goes on, as a placed clip's are.
Atom glimt_display_MovieClip_iinit(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    api::display::DisplayNodes& nodes = events.displayNodes();
    player::TimelineObjects* timeline = playerCore(env)->timelineObjects();
    movie::SObject* linked = nullptr;
    // A new node is placed only if the receiver has none and none is waiting to be taken up.
    // Without these tests a clip placed by the timeline would get a second node.
    if (timeline && !nodes.nodeOf(receiver) && !nodes.nodeUnderConstruction()) {
        linked = timeline->placeLinkedSymbol(receiver->traits());
        // Has to come before initContainer, where the receiver can take up the waiting node. If
        // the class has no linked symbol this sets null, which is what was there already.
        nodes.setNodeUnderConstruction(linked);
    }
    initContainer(receiver, env);
    api::display::MovieClipFrames(events).initClip(receiver);
    // Confirms that the receiver really took the placed node before acting on it. The descendants
    // are made last, once the clip is set up as a container and as a clip and can receive them.
    if (linked && nodes.nodeOf(receiver) == linked) {
        // A node with a thread has a timeline to run, so the clip starts out marked as playing.
        if (linked->thread())
            events.setField(receiver, Field::ClipPlaying, trueAtom);
        timeline->constructDescendants(*linked);
    }
    return undefinedAtom;
}

// The MovieClipFrames is a temporary, here and in the clip methods below, so whatever must last
// between calls has to be kept on the receiver or in the event system.
int32_t glimt_display_MovieClip_get_currentFrame(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).currentFrame(receiver);
}

int32_t glimt_display_MovieClip_get_totalFrames(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).totalFrames(receiver);
}

int32_t glimt_display_MovieClip_get_framesLoaded(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).framesLoaded(receiver);
}

bool glimt_display_MovieClip_get_isPlaying(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).isPlaying(receiver);
}

// Shares one lookup with currentFrameLabel; the flag is the only difference between the two
// getters.
String* glimt_display_MovieClip_get_currentLabel(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).currentLabel(receiver, false);
}

String* glimt_display_MovieClip_get_currentFrameLabel(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).currentLabel(receiver, true);
}

ArrayObject* glimt_display_MovieClip_get_currentLabels(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).currentLabels(env->toplevel(), receiver);
}

ArrayObject* glimt_display_MovieClip_get_scenes(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).scenes(env->toplevel(), receiver);
}

ScriptObject* glimt_display_MovieClip_get_currentScene(ScriptObject* receiver, MethodEnv* env)
{
    return api::display::MovieClipFrames(eventsOf(env)).currentScene(env->toplevel(), receiver);
}

// Moves by a relative scene count: 1 here and -1 in prevScene. What happens at the first and last
// scene is decided in stepScene.
Atom glimt_display_MovieClip_nextScene(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).stepScene(receiver, 1);
    return undefinedAtom;
}

Atom glimt_display_MovieClip_prevScene(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).stepScene(receiver, -1);
    return undefinedAtom;
}

Atom glimt_display_MovieClip_play(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).play(receiver);
    return undefinedAtom;
}

Atom glimt_display_MovieClip_stop(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).stop(receiver);
    return undefinedAtom;
}

// The frame stays an unconverted atom, so gotoFrame decides how to read it. The last argument is
// the only difference from gotoAndStop: true to go on playing, false to stop.
Atom glimt_display_MovieClip_gotoAndPlay(ScriptObject* receiver, Atom frame, String* scene, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).gotoFrame(env->toplevel(), receiver, frame, scene, true);
    return undefinedAtom;
}

Atom glimt_display_MovieClip_gotoAndStop(ScriptObject* receiver, Atom frame, String* scene, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).gotoFrame(env->toplevel(), receiver, frame, scene, false);
    return undefinedAtom;
}

// The frame counterpart of nextScene: a relative step, 1 here and -1 in prevFrame, with the limits
// left to step.
Atom glimt_display_MovieClip_nextFrame(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).step(receiver, 1);
    return undefinedAtom;
}

Atom glimt_display_MovieClip_prevFrame(ScriptObject* receiver, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).step(receiver, -1);
    return undefinedAtom;
}

// The arguments arrive as a raw atom array with its count and go on in that form; sorting them
// into frames and functions is left to MovieClipFrames.
Atom glimt_display_MovieClip_addFrameScript(ScriptObject* receiver, Atom* pairs, uint32_t count, MethodEnv* env)
{
    api::display::MovieClipFrames(eventsOf(env)).addFrameScript(env->toplevel(), receiver, pairs, count);
    return undefinedAtom;
}

// Depth first with a stack of child indexes: each container is stopped after its children (a
// movie clip stops its timeline), and a subtree made by code the caller may not access is
// passed over.
Atom glimt_display_DisplayObjectContainer_stopAllMovieClips(ScriptObject* receiver, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    api::display::EventSystem& events = eventsOf(env);
    api::display::DisplayTree tree(events);
    player::SecurityContext* caller = core->callerSecurityContext();
    player::PlayerToplevel checks(*core);
    // An unknown caller or owner counts as allowed. This asks canAccess for an answer, where the
    // parent getter lets checkAccess throw, so one closed subtree does not end the whole walk.
    auto reachable = [&](ScriptObject* child) {
        player::SecurityContext* owner = core->securityContextOfObject(child);
        return !caller || !owner || checks.canAccess(caller, owner);
    };
    // One container being walked and the index of its next unvisited child. Keeping these in a
    // vector instead of recursing means a deep tree does not use up the native stack.
    struct Level {
        ScriptObject* container;
        int32_t next;
    };
    std::vector<Level> stack { { receiver, 0 } };
    while (!stack.empty()) {
        // This reference is valid only until the push below, which may move the vector's storage.
        // The loop therefore continues straight after pushing and fetches the top again.
        Level& level = stack.back();
        // The index advances before the child is entered, so the walk resumes at the next sibling
        // when it returns. The child count is read again each time, and a null child ends the
        // level just as running out does.
        ScriptObject* child = level.next < tree.numChildren(level.container)
            ? tree.childAt(level.container, level.next++)
            : nullptr;
        if (child) {
            // Objects that are not containers are dropped here, since they have no children to
            // walk. The receiver is on the stack from the start and is not put to this test.
            if (events.isInstanceOf(child, ApiClass::DisplayObjectContainer) && reachable(child))
                stack.push_back({ child, 0 });
            continue;
        }
        // Reached once a level has no children left. If the receiver holds A and C, and A holds B,
        // the order is B, A, C and then the receiver.
        if (events.isInstanceOf(level.container, ApiClass::MovieClip))
            api::display::MovieClipFrames(events).stop(level.container);
        stack.pop_back();
    }
    return undefinedAtom;
}

// --- glimt.display.DisplayObject metadata

Atom glimt_display_DisplayObject_get_metaData(ScriptObject* receiver, MethodEnv* env)
{
    // A field that holds no object, such as one never set, is read as null, so a script does not
    // see undefined.
    Atom value = eventsOf(env).field(receiver, Field::DisplayMetaData);
    return api::display::objectOfAtom(value) ? value : nullObjectAtom;
}

// Only an object is kept as metadata.
Atom glimt_display_DisplayObject_set_metaData(ScriptObject* receiver, Atom value, MethodEnv* env)
{
    // Null is refused along with primitives, so metadata once set can be replaced but not cleared
    // through this setter. The earlier value survives the error.
    if (!api::display::objectOfAtom(value))
        env->toplevel()->throwTypeError(kInvalidParameterError);
    eventsOf(env).setField(receiver, Field::DisplayMetaData, value);
    return undefinedAtom;
}

Atom glimt_display_DisplayObject_get_accessibilityProperties(ScriptObject* receiver, MethodEnv*)
{
    // Kept in a private field of the script object, not in the event system's fields; a value
    // never set is answered as null.
    Atom value = privateField(receiver, "_accessibilityProperties");
    return isNullOrUndefined(value) ? nullObjectAtom : value;
}

} // namespace pondrak::playerlib
