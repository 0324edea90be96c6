// The compiled methods of the 3D side of display objects: z, scaleZ and the rotations about
// the three axes, the 3D matrix and perspective of Transform, and points carried between a
// display object's 3D space and the stage through its perspective.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/Matrix3DObject.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibraryNatives.h"
#include "player/library/TransformSupport.h"

#include <cmath>
#include <numbers>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;
using api::display::Matrix3DObject;
using foundation::MATRIX3D;
using foundation::MatrixUpdate;

namespace {

// A display object off the stage is seen as on a stage of the projection's default viewport.
constexpr double kDefaultStageSize = 500;

// The values the 3D properties read: the node's, or those of a 2D node (no depth, no
// turn about x or y, z scale 1, its rotation about z).
movie::NodeTransform3D transformValues(ScriptObject* object, movie::SObject* node, MethodEnv* env)
{
    if (node && node->transform3D())
        return *node->transform3D();
    movie::NodeTransform3D values;
    values.rotationZ = numberField(object, Field::DisplayRotation, env);
    return values;
}

// Sets one of the 3D values and rebuilds the node's matrix from them; NaN and the
// infinities change nothing.
void setTransformValue(ScriptObject* object, double movie::NodeTransform3D::*member, double value, MethodEnv* env)
{
    if (!std::isfinite(value))
        return;
    movie::SObject* node = nodeOf(object, env);
    if (!node)
        return;
    movie::NodeTransform3D values = transformValues(object, node, env);
    values.*member = value;
    composeTransform3D(object, *node, values, env);
}

} // namespace

// The perspective of the object's node on its stage (the default viewport off the stage).
api::display::NodeGeometry::Perspective perspectiveFor(ScriptObject* object, movie::SObject& node, MethodEnv* env)
{
    double width = kDefaultStageSize, height = kDefaultStageSize;
    if (ScriptObject* stage = api::display::DisplayTree(eventsOf(env)).stageOf(object)) {
        double w = numberField(stage, Field::StageWidth, env), h = numberField(stage, Field::StageHeight, env);
        if (w > 0 && h > 0) {
            width = w;
            height = h;
        }
    }
    return api::display::NodeGeometry::perspectiveOf(node, width, height);
}

void composeTransform3D(ScriptObject* object, movie::SObject& node, movie::NodeTransform3D values, MethodEnv* env)
{
    // Scale, then the turns about x, y and z, then the translation (twips on the node).
    MATRIX3D m {};
    m.scale(MatrixUpdate::Set, float(numberField(object, Field::DisplayScaleX, env)),
        float(numberField(object, Field::DisplayScaleY, env)), float(values.scaleZ));
    m.rotateAxis(MatrixUpdate::Append, 0, values.rotationX * kRadiansPerDegree);
    m.rotateAxis(MatrixUpdate::Append, 1, values.rotationY * kRadiansPerDegree);
    m.rotateAxis(MatrixUpdate::Append, 2, values.rotationZ * kRadiansPerDegree);
    const foundation::MATRIX& flat = node.matrix();
    m.translate(MatrixUpdate::Append, float(flat.tx), float(flat.ty), float(values.z * 20));
    values.matrix = m;
    node.setTransform3D(&values);
}

void refreshTransform3D(ScriptObject* object, movie::SObject& node, MethodEnv* env)
{
    if (const movie::NodeTransform3D* values = node.transform3D()) {
        movie::NodeTransform3D copy = *values;
        copy.rotationZ = numberField(object, Field::DisplayRotation, env);
        composeTransform3D(object, node, copy, env);
    }
}

// --- glimt.display.DisplayObject

double glimt_display_DisplayObject_get_z(ScriptObject* receiver, MethodEnv* env)
{
    return transformValues(receiver, nodeOf(receiver, env), env).z;
}

Atom glimt_display_DisplayObject_set_z(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTransformValue(receiver, &movie::NodeTransform3D::z, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_scaleZ(ScriptObject* receiver, MethodEnv* env)
{
    return transformValues(receiver, nodeOf(receiver, env), env).scaleZ;
}

Atom glimt_display_DisplayObject_set_scaleZ(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTransformValue(receiver, &movie::NodeTransform3D::scaleZ, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_rotationX(ScriptObject* receiver, MethodEnv* env)
{
    return transformValues(receiver, nodeOf(receiver, env), env).rotationX;
}

Atom glimt_display_DisplayObject_set_rotationX(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTransformValue(receiver, &movie::NodeTransform3D::rotationX, value, env);
    return undefinedAtom;
}

double glimt_display_DisplayObject_get_rotationY(ScriptObject* receiver, MethodEnv* env)
{
    return transformValues(receiver, nodeOf(receiver, env), env).rotationY;
}

Atom glimt_display_DisplayObject_set_rotationY(ScriptObject* receiver, double value, MethodEnv* env)
{
    setTransformValue(receiver, &movie::NodeTransform3D::rotationY, value, env);
    return undefinedAtom;
}

// The turn about z is the 2D rotation: the two read and write the same value.
double glimt_display_DisplayObject_get_rotationZ(ScriptObject* receiver, MethodEnv* env)
{
    return glimt_display_DisplayObject_get_rotation(receiver, env);
}

Atom glimt_display_DisplayObject_set_rotationZ(ScriptObject* receiver, double value, MethodEnv* env)
{
    return glimt_display_DisplayObject_set_rotation(receiver, value, env);
}

ScriptObject* glimt_display_DisplayObject_local3DToGlobal(ScriptObject* receiver, ScriptObject* point3d, MethodEnv* env)
{
    checkNotNull(point3d, "point3d", env);
    double local[3] = { numberProperty(point3d, "x", env), numberProperty(point3d, "y", env),
        numberProperty(point3d, "z", env) };
    double global[2] = { local[0], local[1] };
    if (movie::SObject* node = nodeOf(receiver, env)) {
        // At or behind the eye a point has no image: it goes to infinity.
        if (!api::display::NodeGeometry::localToGlobal3D(*node, perspectiveFor(receiver, *node, env), local, global))
            global[0] = global[1] = INFINITY;
    }
    return newWithNumbers(env, ApiClass::Point, { global[0], global[1] });
}

ScriptObject* glimt_display_DisplayObject_globalToLocal3D(ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    checkNotNull(point, "point", env);
    double global[2] = { numberProperty(point, "x", env), numberProperty(point, "y", env) };
    double local[3] = { global[0], global[1], 0 };
    if (movie::SObject* node = nodeOf(receiver, env)) {
        // A plane seen edge on meets no ray in one point.
        if (!api::display::NodeGeometry::globalToLocal3D(*node, perspectiveFor(receiver, *node, env), global, local))
            local[0] = local[1] = NAN;
    }
    return newWithNumbers(env, ApiClass::Vector3D, { local[0], local[1], local[2], 0 });
}

// --- glimt.geom.Transform

// A 2D object has no 3D matrix: null.
Matrix3DObject* glimt_geom_Transform_get_matrix3D(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    if (!node || !node->matrix3D())
        return nullptr;
    return newMatrix3D(env, api::display::NodeGeometry::matrix3DOf(*node));
}

// Null makes the object 2D again (its 2D matrix as it was); a matrix makes it 3D, and its
// properties read back the matrix's translation, angles and scales.
Atom glimt_geom_Transform_set_matrix3D(ScriptObject* receiver, Matrix3DObject* value, MethodEnv* env)
{
    ScriptObject* object = nullptr;
    movie::SObject* node = transformNode(receiver, &object, env);
    if (!node)
        return undefinedAtom;
    if (!value) {
        node->setTransform3D(nullptr);
        return undefinedAtom;
    }
    movie::NodeTransform3D values;
    values.matrix = value->matrix();
    foundation::Vector4 translation {}, scale {};
    foundation::EulerAngles euler {};
    if (values.matrix.decomposeEuler(translation, euler, scale)) {
        values.rotationX = euler.x / kRadiansPerDegree;
        values.rotationY = euler.y / kRadiansPerDegree;
        values.rotationZ = euler.z / kRadiansPerDegree;
        values.scaleZ = scale.z;
        api::display::EventSystem& events = eventsOf(env);
        AvmCore* core = env->toplevel()->core();
        events.setField(object, Field::DisplayScaleX, core->doubleToAtom(scale.x));
        events.setField(object, Field::DisplayScaleY, core->doubleToAtom(scale.y));
        events.setField(object, Field::DisplayRotation, core->doubleToAtom(values.rotationZ));
    }
    values.z = values.matrix.m[14];
    // The node keeps twips; x and y read the translation back from its 2D matrix.
    for (int i = 12; i < 15; ++i)
        values.matrix.m[i] *= 20;
    node->matrixForUpdate().tx = int32_t(std::lrint(std::clamp<double>(values.matrix.m[12], -2e9, 2e9)));
    node->matrixForUpdate().ty = int32_t(std::lrint(std::clamp<double>(values.matrix.m[13], -2e9, 2e9)));
    node->setTransform3D(&values);
    return undefinedAtom;
}

ScriptObject* glimt_geom_Transform_get_perspectiveProjection(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    const glimt::render::Projection3D* own = node ? node->projection() : nullptr;
    if (!own)
        return nullptr;
    ScriptObject* made = newWithNumbers(env, ApiClass::PerspectiveProjection, {});
    api::display::EventSystem& events = eventsOf(env);
    AvmCore* core = env->toplevel()->core();
    events.setField(made, Field::ProjectionFieldOfView, core->doubleToAtom(own->fieldOfView));
    events.setField(made, Field::ProjectionCenterX, core->doubleToAtom(own->centreX));
    events.setField(made, Field::ProjectionCenterY, core->doubleToAtom(own->centreY));
    return made;
}

// The projection's field of view and centre are copied: changing the object later does not
// reach the display object until it is set again.
Atom glimt_geom_Transform_set_perspectiveProjection(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    if (!node)
        return undefinedAtom;
    if (!value) {
        node->setProjection(nullptr);
        return undefinedAtom;
    }
    glimt::render::Projection3D projection;
    projection.fieldOfView = numberField(value, Field::ProjectionFieldOfView, env);
    projection.centreX = float(numberField(value, Field::ProjectionCenterX, env));
    projection.centreY = float(numberField(value, Field::ProjectionCenterY, env));
    node->setProjection(&projection);
    return undefinedAtom;
}

// This object's 3D matrix as seen from another: relativeTo's full matrix inverted, after
// this one's.
Matrix3DObject* glimt_geom_Transform_getRelativeMatrix3D(ScriptObject* receiver, ScriptObject* relativeTo, MethodEnv* env)
{
    checkNotNull(relativeTo, "relativeTo", env);
    movie::SObject* node = transformNode(receiver, nullptr, env);
    movie::SObject* other = nodeOf(relativeTo, env);
    if (!node || !other)
        return nullptr;
    MATRIX3D mine = api::display::NodeGeometry::concatenatedMatrix3D(*node);
    MATRIX3D theirs = api::display::NodeGeometry::concatenatedMatrix3D(*other);
    if (!theirs.invert())
        return nullptr;
    mine.multiply(mine, theirs);
    return newMatrix3D(env, mine);
}

} // namespace pondrak::playerlib
