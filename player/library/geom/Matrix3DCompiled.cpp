// The compiled methods of Vector3D, Matrix3D, Utils3D and PerspectiveProjection over the
// foundation's 3D matrix arithmetic (foundation::MATRIX3D): column vectors, column-major
// values, append(m) = m · this, angles in degrees on the way in.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/EventSystem.h"
#include "api/display/Matrix3DObject.h"
#include "foundation/geometry/Matrix3D.h"
#include "player/library/GeomSupport.h"
#include "shared/messages/PlayerErrors.h"
#include "vm/core/ErrorCodes.h"
#include "render/software/Projection3D.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;
using api::display::Matrix3DObject;
using foundation::MATRIX3D;
using foundation::MatrixUpdate;
using foundation::Vector4;

namespace {

// The forms that the middle vector of decompose and recompose can take. Both methods resolve the
// script's style name through orientationOf before they do any matrix work, so a bad name throws
// while the receiver is still untouched.
enum class Orientation { EulerAngles = 1, AxisAngle = 2, Quaternion = 3 };

// Reads x, y and z by property name and narrows them to the float precision of the matrices. The
// object's own w is not read: w is 1 by default, which makes the vector a point that translation
// moves, and a caller that needs the script's w or a direction passes it in.
Vector4 vectorOf(ScriptObject* v, MethodEnv* env, float w = 1)
{
    return { float(numberProperty(v, "x", env)), float(numberProperty(v, "y", env)), float(numberProperty(v, "z", env)),
        w };
}

ScriptObject* newVector3D(MethodEnv* env, double x, double y, double z, double w)
{
    return newWithNumbers(env, ApiClass::Vector3D, { x, y, z, w });
}

// Overwrites all four properties of an existing vector, w included, so whatever the script kept in
// w is lost.
void storeVector3D(ScriptObject* v, MethodEnv* env, double x, double y, double z, double w)
{
    setNumberProperty(v, "x", x, env);
    setNumberProperty(v, "y", y, env);
    setNumberProperty(v, "z", z, env);
    setNumberProperty(v, "w", w, env);
}

DoubleVectorObject* newNumbers(MethodEnv* env, uint32_t length)
{
    return static_cast<DoubleVectorClass*>(builtinClassOf(env, BuiltinClassId::VectorDouble))->newVector(length);
}

// A Vector.<Number>: null stays null, anything else is TypeError 1034.
DoubleVectorObject* numbersOf(ScriptObject* object, MethodEnv* env)
{
    // Null passes through because the Matrix3D constructor and the rawData setter accept it.
    // Callers that go on to use the vector unconditionally check for null first.
    if (!object)
        return nullptr;
    if (!object->traits()->isSubtypeOf(builtinClassOf(env, BuiltinClassId::VectorDouble)->instanceTraits()))
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    // The cast is valid only because the throw above does not return; an object of another class
    // must never get this far.
    return static_cast<DoubleVectorObject*>(object);
}

// The class Vector.<Vector3D>.
ClassClosure* vector3DVectorClass(MethodEnv* env)
{
    // The element class comes from the caller's environment and is applied to the generic Vector
    // class, as the script expression would do. The result serves both to create the vector in
    // decompose and to check the argument's type in recompose.
    Atom typeArgument = eventsOf(env).apiClass(ApiClass::Vector3D)->toAtom();
    return static_cast<ClassClosure*>(api::display::objectOfAtom(
        env->toplevel()->applyTypeArguments(builtinClassOf(env, BuiltinClassId::Vector)->toAtom(), 1, &typeArgument)));
}

// The orientation style by name: null is TypeError 2007, an unknown name Error 2187.
Orientation orientationOf(String* style, MethodEnv* env)
{
    checkNotNull(style, "orientationStyle", env);
    AvmCore* core = env->toplevel()->core();
    // Interning gives equal strings one shared pointer, so the comparisons below can be plain
    // pointer tests. The match is exact: "EulerAngles" with a capital is an unknown name.
    String* interned = core->internString(style);
    if (interned == core->internConstantStringLatin1("eulerAngles"))
        return Orientation::EulerAngles;
    if (interned == core->internConstantStringLatin1("axisAngle"))
        return Orientation::AxisAngle;
    if (interned == core->internConstantStringLatin1("quaternion"))
        return Orientation::Quaternion;
    // The function has no return after this line, so it relies on the throw leaving it.
    env->toplevel()->throwErrorOfClass(BuiltinClassId::Error, player::kInvalidOrientationError, style);
}

// T(p) · rotation · T(-p): a rotation in degrees about the axis through the pivot.
MATRIX3D rotationAbout(double degrees, ScriptObject* axis, ScriptObject* pivot, MethodEnv* env)
{
    checkNotNull(axis, "axis", env);
    MATRIX3D rotation;
    rotation.setIdentity();
    // Without a pivot the rotation is about the origin, and the two translations below have no
    // effect.
    Vector4 pivotPoint = pivot ? vectorOf(pivot, env) : Vector4 { 0, 0, 0, 1 };
    // Each append acts after what is already there, so the order of these three calls matters:
    // move the pivot to the origin, turn, move back. With pivot (10, 0, 0) and 90 degrees about z,
    // the point (10, 0, 0) goes to the origin, stays there in the turn and returns to (10, 0, 0).
    rotation.translate(MatrixUpdate::Append, -pivotPoint.x, -pivotPoint.y, -pivotPoint.z);
    // The axis is a direction and so is read with w 0. The foundation takes the angle in radians,
    // and this is where the script's degrees are converted.
    rotation.rotateAxisAngle(MatrixUpdate::Append, vectorOf(axis, env, 0), degrees * kRadiansPerDegree);
    rotation.translate(MatrixUpdate::Append, pivotPoint.x, pivotPoint.y, pivotPoint.z);
    return rotation;
}

// A factor of zero would flatten an axis and leave a matrix without an inverse. Negative factors
// pass, so mirroring is allowed. Callers check before touching the matrix, which keeps it
// unchanged when this throws.
void checkScale(double x, double y, double z, MethodEnv* env)
{
    if (x == 0 || y == 0 || z == 0)
        env->toplevel()->throwArgumentError(player::kZeroScaleError);
}

void checkIndex(uint32_t index, MethodEnv* env)
{
    // The index is unsigned, so one comparison is enough for the rows or columns 0 to 3.
    if (index > 3)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
}

// Shared by transformVector and deltaTransformVector. The vector is taken as a point with w 1,
// whatever its own w says, and the result is a new object, so the argument is not altered.
ScriptObject* transformed(Matrix3DObject* receiver, ScriptObject* v, bool delta, MethodEnv* env)
{
    checkNotNull(v, "vector", env);
    const MATRIX3D& m = receiver->matrix();
    Vector4 p = m.transformPoint(vectorOf(v, env));
    // With w 1 the transformed point contains the fourth column exactly once, so taking it off
    // again leaves the linear part alone. For a translation of (5, 0, 0), the vector (1, 0, 0)
    // becomes (6, 0, 0) as a point and (1, 0, 0) as a delta; w comes to 0 for an affine matrix.
    if (delta)
        return newVector3D(env, p.x - m.m[12], p.y - m.m[13], p.z - m.m[14], p.w - m.m[15]);
    return newVector3D(env, p.x, p.y, p.z, p.w);
}

// --- Perspective projections: a 500 x 500 pixel viewport at antialias factor 4.

constexpr int32_t kViewportTwips = 10000;
// At 20 twips to the pixel, 10000 twips are 500 pixels, and half of that is 250. The division is
// between integers but leaves no remainder.
constexpr double kHalfViewport = kViewportTwips / 40;
// Sub-pixels per pixel. toMatrix3D multiplies the centre by it before the projection is computed
// and divides it out of the finished matrix, so both places must use the same value.
constexpr int32_t kProjectionFactor = 4;

// The field holds radians. Only the script-facing getter and setter of fieldOfView deal in
// degrees.
double fieldOfViewOf(ScriptObject* projection, MethodEnv* env)
{
    return env->toplevel()->core()->atomToNumber(eventsOf(env).field(projection, Field::ProjectionFieldOfView));
}

void setProjectionField(ScriptObject* projection, Field field, double value, MethodEnv* env)
{
    eventsOf(env).setField(projection, field, env->toplevel()->core()->doubleToAtom(value));
}

} // namespace

// --- glimt.geom.Vector3D

Atom glimt_geom_Vector3D_iinit(ScriptObject* receiver, double x, double y, double z, double w, MethodEnv* env)
{
    storeVector3D(receiver, env, x, y, z, w);
    return undefinedAtom;
}

// Only x, y and z count: (3, 4, 0) has length 5 whatever w holds. The sum is made in double,
// without the float narrowing of vectorOf.
double glimt_geom_Vector3D_get_length(ScriptObject* receiver, MethodEnv* env)
{
    double x = numberProperty(receiver, "x", env), y = numberProperty(receiver, "y", env);
    double z = numberProperty(receiver, "z", env);
    return std::sqrt(x * x + y * y + z * z);
}

// Gives text such as "Vector3D(1, 2, 3)"; w is left out.
String* glimt_geom_Vector3D_toString(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    String* text = core->newConstantStringLatin1("Vector3D(");
    const char* names[] = { "x", "y", "z" };
    for (int i = 0; i < 3; ++i) {
        if (i)
            text = core->concatStrings(text, core->newConstantStringLatin1(", "));
        text = core->concatStrings(text, core->doubleToString(numberProperty(receiver, names[i], env)));
    }
    return core->concatStrings(text, core->cachedChar(')'));
}

// --- glimt.geom.Matrix3D

// Sixteen values, or the identity for any other count.
Atom glimt_geom_Matrix3D_iinit(Matrix3DObject* receiver, Atom vAtom, MethodEnv* env)
{
    ScriptObject* vObject = api::display::objectOfAtom(vAtom);
    // The type check comes before the receiver is touched, so a vector of the wrong class throws
    // without resetting the matrix.
    DoubleVectorObject* v = numbersOf(vObject, env);
    // The identity is set first because the copy below may not happen: null and vectors of any
    // other length leave it in place.
    receiver->matrix().setIdentity();
    if (v && v->get_length() == 16)
        glimt_geom_Matrix3D_set_rawData(receiver, v->toAtom(), env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_get_rawData(Matrix3DObject* receiver, MethodEnv* env)
{
    DoubleVectorObject* values = newNumbers(env, 16);
    // The new vector already has sixteen elements, so copyRawDataTo has nothing to grow. The
    // script gets a copy, and writing into it does not change the matrix until it is assigned
    // back.
    glimt_geom_Matrix3D_copyRawDataTo(receiver, values->toAtom(), 0, false, env);
    return values->toAtom();
}

// A vector of any length but 16 changes nothing.
Atom glimt_geom_Matrix3D_set_rawData(Matrix3DObject* receiver, Atom vAtom, MethodEnv* env)
{
    ScriptObject* vObject = api::display::objectOfAtom(vAtom);
    DoubleVectorObject* v = numbersOf(vObject, env);
    // Null is ignored here like a wrong length, whereas copyRawDataFrom throws for both.
    if (!v || v->get_length() != 16)
        return undefinedAtom;
    // The script's doubles are narrowed to float, so values may not read back exactly: 0.1 comes
    // back as about 0.100000001.
    for (uint32_t i = 0; i < 16; ++i)
        receiver->matrix().m[i] = float(v->elementAt(i));
    return undefinedAtom;
}

Matrix3DObject* glimt_geom_Matrix3D_clone(Matrix3DObject* receiver, MethodEnv* env)
{
    return newMatrix3D(env, receiver->matrix());
}

Atom glimt_geom_Matrix3D_copyFrom(Matrix3DObject* receiver, Matrix3DObject* source, MethodEnv* env)
{
    checkNotNull(source, "source", env);
    receiver->matrix() = source->matrix();
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyToMatrix3D(Matrix3DObject* receiver, Matrix3DObject* dest, MethodEnv* env)
{
    checkNotNull(dest, "dest", env);
    dest->matrix() = receiver->matrix();
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyRawDataFrom(
    Matrix3DObject* receiver, Atom vectorAtom, uint32_t index, bool transpose, MethodEnv* env)
{
    ScriptObject* vectorObject = api::display::objectOfAtom(vectorAtom);
    checkNotNull(vectorObject, "source", env);
    DoubleVectorObject* vector = numbersOf(vectorObject, env);
    uint32_t length = vector->get_length();
    // The first test protects the second, since length - index would wrap round in unsigned
    // arithmetic if index were larger. With 20 elements, index 4 leaves exactly 16 and passes;
    // index 5 leaves 15 and throws.
    if (index >= length || length - index < 16)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    for (uint32_t i = 0; i < 16; ++i) {
        // Swaps row and column when transposing: for i = 1 the source is index + 4, so the vector
        // is read row by row into the column-major matrix. The check above already covers this,
        // because the sixteen offsets are the same set in another order.
        uint32_t from = transpose ? index + (i % 4) * 4 + i / 4 : index + i;
        receiver->matrix().m[i] = float(vector->elementAt(from));
    }
    return undefinedAtom;
}

// The vector grows to hold the sixteen values; it is never shortened.
Atom glimt_geom_Matrix3D_copyRawDataTo(
    Matrix3DObject* receiver, Atom vectorAtom, uint32_t index, bool transpose, MethodEnv* env)
{
    ScriptObject* vectorObject = api::display::objectOfAtom(vectorAtom);
    checkNotNull(vectorObject, "dest", env);
    DoubleVectorObject* vector = numbersOf(vectorObject, env);
    // This bound keeps index + 16 far below the 32-bit limit, so neither the growth nor the
    // element positions below can wrap.
    if (index > 268435455)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    // With index 8, a vector of 4 elements grows to 24 while one of 40 keeps its length and the
    // elements outside the sixteen written.
    if (vector->get_length() < index + 16)
        vector->set_length(index + 16);
    AvmCore* core = env->toplevel()->core();
    for (uint32_t i = 0; i < 16; ++i) {
        // The same permutation as in copyRawDataFrom. It is its own inverse, so copying out and
        // back in with transpose set both times restores the matrix.
        uint32_t to = transpose ? index + (i % 4) * 4 + i / 4 : index + i;
        vector->setUintProperty(to, core->doubleToAtom(receiver->matrix().m[i]));
    }
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyRowTo(Matrix3DObject* receiver, uint32_t row, ScriptObject* v, MethodEnv* env)
{
    checkIndex(row, env);
    checkNotNull(v, "vector3D", env);
    const float* m = receiver->matrix().m;
    // In column-major storage the neighbours within a row are 4 apart: row 0 is m[0], m[4], m[8],
    // m[12], with the x translation last. Row 3 is the projective row.
    storeVector3D(v, env, m[row], m[row + 4], m[row + 8], m[row + 12]);
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyColumnTo(Matrix3DObject* receiver, uint32_t column, ScriptObject* v, MethodEnv* env)
{
    checkIndex(column, env);
    checkNotNull(v, "vector3D", env);
    // A column is contiguous, so a pointer to its first element is enough. Column 3 starts at
    // m[12] and holds the translation with m[15] as w, while the position getter reports w as 0.
    const float* m = receiver->matrix().m + 4 * column;
    storeVector3D(v, env, m[0], m[1], m[2], m[3]);
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyRowFrom(Matrix3DObject* receiver, uint32_t row, ScriptObject* v, MethodEnv* env)
{
    checkIndex(row, env);
    checkNotNull(v, "vector3D", env);
    // The vector's real w has to be passed in, because vectorOf would otherwise put 1 into the
    // translation slot of the row.
    Vector4 values = vectorOf(v, env, float(numberProperty(v, "w", env)));
    float* m = receiver->matrix().m;
    m[row] = values.x;
    m[row + 4] = values.y;
    m[row + 8] = values.z;
    m[row + 12] = values.w;
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_copyColumnFrom(Matrix3DObject* receiver, uint32_t column, ScriptObject* v, MethodEnv* env)
{
    checkIndex(column, env);
    checkNotNull(v, "vector3D", env);
    // As in copyRowFrom, w is read explicitly; for column 3 it lands in m[15].
    Vector4 values = vectorOf(v, env, float(numberProperty(v, "w", env)));
    float* m = receiver->matrix().m + 4 * column;
    m[0] = values.x;
    m[1] = values.y;
    m[2] = values.z;
    m[3] = values.w;
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_append(Matrix3DObject* receiver, Matrix3DObject* lhs, MethodEnv* env)
{
    checkNotNull(lhs, "lhs", env);
    // multiply(first, second) yields second · first, so lhs acts after the receiver. The receiver
    // is both operand and destination, and even all three when a matrix is appended to itself;
    // multiply has to keep coping with that.
    receiver->matrix().multiply(receiver->matrix(), lhs->matrix());
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_prepend(Matrix3DObject* receiver, Matrix3DObject* rhs, MethodEnv* env)
{
    checkNotNull(rhs, "rhs", env);
    // The operands are the other way round from append: rhs acts first, in the receiver's own
    // coordinate space.
    receiver->matrix().multiply(rhs->matrix(), receiver->matrix());
    return undefinedAtom;
}

bool glimt_geom_Matrix3D_invert(Matrix3DObject* receiver, MethodEnv*)
{
    return receiver->matrix().invert();
}

Atom glimt_geom_Matrix3D_identity(Matrix3DObject* receiver, MethodEnv*)
{
    receiver->matrix().setIdentity();
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_transpose(Matrix3DObject* receiver, MethodEnv*)
{
    receiver->matrix().transpose();
    return undefinedAtom;
}

double glimt_geom_Matrix3D_get_determinant(Matrix3DObject* receiver, MethodEnv*)
{
    return receiver->matrix().determinantByExpansion();
}

ScriptObject* glimt_geom_Matrix3D_get_position(Matrix3DObject* receiver, MethodEnv* env)
{
    const float* m = receiver->matrix().m;
    // A new vector, so changing its x does not move the matrix until the vector is assigned back
    // to position.
    return newVector3D(env, m[12], m[13], m[14], 0);
}

Atom glimt_geom_Matrix3D_set_position(Matrix3DObject* receiver, ScriptObject* pos, MethodEnv* env)
{
    // Null is silently ignored here rather than reported. Below, only the three translation values
    // are written; m[15] and the linear part stay.
    if (!pos)
        return undefinedAtom;
    Vector4 p = vectorOf(pos, env);
    receiver->matrix().m[12] = p.x;
    receiver->matrix().m[13] = p.y;
    receiver->matrix().m[14] = p.z;
    return undefinedAtom;
}

// The translation is added as it stands, whatever the projective row holds.
Atom glimt_geom_Matrix3D_appendTranslation(Matrix3DObject* receiver, double x, double y, double z, MethodEnv*)
{
    // A full product T · M would also add x times the bottom row to the top row, and likewise for
    // y and z. With the affine bottom row (0, 0, 0, 1) the two agree. Each sum is made in double
    // and rounded to float once.
    float* m = receiver->matrix().m;
    m[12] = float(m[12] + x);
    m[13] = float(m[13] + y);
    m[14] = float(m[14] + z);
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_prependTranslation(Matrix3DObject* receiver, double x, double y, double z, MethodEnv*)
{
    MATRIX3D translation;
    translation.setIdentity();
    translation.translate(MatrixUpdate::Set, float(x), float(y), float(z));
    // Unlike appendTranslation this is a full product, so the offset passes through the receiver's
    // rotation and scale. On a matrix that scales by 2, prepending (5, 0, 0) raises m[12] by 10,
    // while appending it raises m[12] by 5.
    receiver->matrix().multiply(translation, receiver->matrix());
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_appendRotation(
    Matrix3DObject* receiver, double degrees, ScriptObject* axis, ScriptObject* pivot, MethodEnv* env)
{
    MATRIX3D rotation = rotationAbout(degrees, axis, pivot, env);
    // The rotation acts after the receiver, so it turns the receiver's translation about the pivot
    // as well.
    receiver->matrix().multiply(receiver->matrix(), rotation);
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_prependRotation(
    Matrix3DObject* receiver, double degrees, ScriptObject* axis, ScriptObject* pivot, MethodEnv* env)
{
    MATRIX3D rotation = rotationAbout(degrees, axis, pivot, env);
    // The rotation acts before the receiver, so axis and pivot are in the receiver's own space.
    receiver->matrix().multiply(rotation, receiver->matrix());
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_appendScale(Matrix3DObject* receiver, double x, double y, double z, MethodEnv* env)
{
    checkScale(x, y, z, env);
    // Appended, the scale acts on the finished result, translation included: an x position of 10
    // scaled by 2 becomes 20.
    receiver->matrix().scale(MatrixUpdate::Append, float(x), float(y), float(z));
    return undefinedAtom;
}

Atom glimt_geom_Matrix3D_prependScale(Matrix3DObject* receiver, double x, double y, double z, MethodEnv* env)
{
    checkScale(x, y, z, env);
    // Prepending a scale amounts to multiplying the first three columns by x, y and z. The
    // translation column is not involved, so the position stays where it was.
    receiver->matrix().scaleColumns(false, float(x), float(y), float(z));
    return undefinedAtom;
}

ScriptObject* glimt_geom_Matrix3D_transformVector(Matrix3DObject* receiver, ScriptObject* v, MethodEnv* env)
{
    return transformed(receiver, v, false, env);
}

ScriptObject* glimt_geom_Matrix3D_deltaTransformVector(Matrix3DObject* receiver, ScriptObject* v, MethodEnv* env)
{
    return transformed(receiver, v, true, env);
}

// Each triple as a point, without the perspective division; vout grows to hold them.
Atom glimt_geom_Matrix3D_transformVectors(Matrix3DObject* receiver, Atom vinAtom, Atom voutAtom, MethodEnv* env)
{
    ScriptObject* vinObject = api::display::objectOfAtom(vinAtom);
    ScriptObject* voutObject = api::display::objectOfAtom(voutAtom);
    checkNotNull(vinObject, "vin", env);
    checkNotNull(voutObject, "vout", env);
    DoubleVectorObject* vin = numbersOf(vinObject, env);
    DoubleVectorObject* vout = numbersOf(voutObject, env);
    // Only whole triples count: 7 numbers make 2 points, and the seventh is ignored. A longer vout
    // keeps its elements past the last triple.
    uint32_t count = vin->get_length() / 3;
    if (vout->get_length() < count * 3)
        vout->set_length(count * 3);
    AvmCore* core = env->toplevel()->core();
    const MATRIX3D& m = receiver->matrix();
    for (uint32_t i = 0; i < count; ++i) {
        // A triple is read completely before its results are written to the same positions, so vin
        // and vout may be the same vector.
        Vector4 p { float(vin->elementAt(3 * i)), float(vin->elementAt(3 * i + 1)), float(vin->elementAt(3 * i + 2)),
            1 };
        Vector4 out = m.transformPoint(p);
        vout->setUintProperty(3 * i, core->doubleToAtom(out.x));
        vout->setUintProperty(3 * i + 1, core->doubleToAtom(out.y));
        vout->setUintProperty(3 * i + 2, core->doubleToAtom(out.z));
    }
    return undefinedAtom;
}

// Translation, orientation in the style asked and scale; a singular matrix gives zeros.
Atom glimt_geom_Matrix3D_decompose(Matrix3DObject* receiver, String* style, MethodEnv* env)
{
    // The style is resolved first, so a bad name throws even for a matrix that cannot be
    // decomposed.
    Orientation orientation = orientationOf(style, env);
    Vector4 translation {}, scale {};
    MATRIX3D rotation;
    rotation.setIdentity();
    Vector4 turn {};
    // This call supplies the rotation matrix that the quaternion and axis-angle forms start from.
    // The Euler form runs its own decomposition below, which also writes translation and scale
    // again.
    if (receiver->matrix().decompose(translation, rotation, scale)) {
        if (orientation == Orientation::EulerAngles) {
            foundation::EulerAngles euler {};
            receiver->matrix().decomposeEuler(translation, euler, scale);
            turn = { euler.x, euler.y, euler.z, 0 };
        } else {
            Vector4 q = rotation.toQuaternion(false);
            if (orientation == Orientation::Quaternion) {
                turn = q;
            } else {
                Vector4 axis {};
                double angle = foundation::quaternionToAxisAngle(q, axis);
                // The axis goes into x, y, z and the angle into w, the layout recompose reads
                // back. The angle is passed on as it comes, with no conversion to degrees.
                turn = { axis.x, axis.y, axis.z, float(angle) };
            }
        }
    } else {
        // Clears whatever the failed decomposition may have left in these two; turn is still zero
        // from its declaration.
        translation = scale = {};
    }
    ObjectVectorObject* parts = static_cast<ObjectVectorClass*>(vector3DVectorClass(env))->newVector(3);
    // The order position, orientation, scale is the one recompose expects. Only the orientation
    // uses w, for the quaternion's w or the angle; the other two get 0.
    parts->setUintProperty(0, newVector3D(env, translation.x, translation.y, translation.z, 0)->toAtom());
    parts->setUintProperty(1, newVector3D(env, turn.x, turn.y, turn.z, turn.w)->toAtom());
    parts->setUintProperty(2, newVector3D(env, scale.x, scale.y, scale.z, 0)->toAtom());
    return parts->toAtom();
}

// M = T · R · S from translation, orientation and scale; fewer than three components, or a
// null among them, changes nothing.
bool glimt_geom_Matrix3D_recompose(Matrix3DObject* receiver, Atom componentsAtom, String* style, MethodEnv* env)
{
    ScriptObject* componentsObject = api::display::objectOfAtom(componentsAtom);
    checkNotNull(componentsObject, "components", env);
    // Only the pointer's type changes here. Nothing is read through it before the class check
    // below has passed.
    auto* components = static_cast<ObjectVectorObject*>(componentsObject);
    ScriptObject* vectorOfParts = vector3DVectorClass(env);
    if (!componentsObject->traits()->isSubtypeOf(static_cast<ClassClosure*>(vectorOfParts)->instanceTraits()))
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    // Resolved before the length is looked at, so a bad style throws even when the vector is too
    // short and the answer would have been false.
    Orientation orientation = orientationOf(style, env);
    if (components->get_length() < 3)
        return false;
    ScriptObject* parts[3];
    for (uint32_t i = 0; i < 3; ++i) {
        // Elements after the third are not looked at.
        parts[i] = api::display::objectOfAtom(components->getUintProperty(i));
        if (!parts[i])
            return false;
    }
    Vector4 translation = vectorOf(parts[0], env);
    Vector4 turn = vectorOf(parts[1], env, float(numberProperty(parts[1], "w", env)));
    Vector4 scale = vectorOf(parts[2], env);
    if (orientation == Orientation::Quaternion) {
        // A quaternion has to have unit length to stand for a pure rotation; otherwise it would
        // bring in a scale of its own. (0, 0, 0, 1) gives 1 and passes, (1, 1, 0, 0) gives 2 and
        // throws. The finiteness test is needed for NaN, for which both range comparisons are
        // false.
        double squared
            = double(turn.x) * turn.x + double(turn.y) * turn.y + double(turn.z) * turn.z + double(turn.w) * turn.w;
        if (!std::isfinite(squared) || squared < 0.99999 || squared > 1.00001)
            env->toplevel()->throwArgumentError(kInvalidParameterError);
    }
    // Built in a local and copied to the receiver at the very end, so no early exit above or below
    // leaves a half-made matrix.
    MATRIX3D m;
    m.setIdentity();
    // Scale goes in first and therefore acts first, along the object's own axes; rotation and
    // translation are then appended in that order.
    m.scale(MatrixUpdate::Set, scale.x, scale.y, scale.z);
    switch (orientation) {
    case Orientation::EulerAngles:
        // Appended in the order x, y, z, the turns give Rz · Ry · Rx; another order would give
        // another orientation. The angles are used as they stand, without the degree conversion
        // that rotationAbout makes.
        m.rotateAxis(MatrixUpdate::Append, 0, turn.x);
        m.rotateAxis(MatrixUpdate::Append, 1, turn.y);
        m.rotateAxis(MatrixUpdate::Append, 2, turn.z);
        break;
    case Orientation::AxisAngle: {
        Vector4 axis { turn.x, turn.y, turn.z, 0 };
        // The script's axis may have any length, so it is brought to length 1 before the rotation
        // is built from it.
        foundation::vec3Normalize(axis);
        m.rotateAxisAngle(MatrixUpdate::Append, axis, turn.w);
        break;
    }
    case Orientation::Quaternion:
        m.setFromQuaternion(MatrixUpdate::Append, turn);
        break;
    }
    // Coming last, the translation is neither scaled nor turned: position (10, 0, 0) with scale 2
    // still ends up at x 10.
    m.translate(MatrixUpdate::Append, translation.x, translation.y, translation.z);
    receiver->matrix() = m;
    return true;
}

namespace {

// The percent within [0, 1]; NaN stays NaN.
float clampedPercent(double percent)
{
    // std::clamp is not meant for NaN, so NaN goes round it. The value is a fraction despite its
    // name: 0.5 is half way, while 50 is cut to 1.
    return std::isnan(percent) ? float(percent) : float(std::clamp(percent, 0.0, 1.0));
}

// The matrix turned to face the target with the world's up (0, -1, 0), then the object's own
// axis at (default (0, 1, 0)) with its up (default (0, 0, 1)) brought onto that facing. A step
// that cannot be done (the target at the matrix's position, an axis along its up) leaves the
// matrix as it was and answers false.
bool facedToward(MATRIX3D& matrix, ScriptObject* target, ScriptObject* at, ScriptObject* up, MethodEnv* env)
{
    Vector4 goal = vectorOf(target, env);
    Vector4 ownAxis = at ? vectorOf(at, env) : Vector4 { 0, 1, 0, 1 };
    Vector4 ownUp = up ? vectorOf(up, env) : Vector4 { 0, 0, 1, 1 };
    // Works on a copy that keeps the matrix's position, from which the direction to the target is
    // taken. The caller's matrix is written only once both steps have succeeded.
    MATRIX3D facing = matrix;
    if (!facing.pointAt(goal, { 0, -1, 0, 1 }))
        return false;
    MATRIX3D orientation;
    orientation.setIdentity();
    // Starting from the identity, this gives the rotation that turns the standard facing onto the
    // object's own axis, which is the reverse of what is needed.
    if (!orientation.pointAt(ownAxis, ownUp))
        return false;
    // For a pure rotation without translation the transpose is the inverse, so this now takes the
    // object's own axis back to the standard facing.
    orientation.transpose();
    // The correction acts first and the facing second. Swapped, it would turn the already placed
    // object about the world origin.
    facing.multiply(orientation, facing);
    matrix = facing;
    return true;
}

} // namespace

Atom glimt_geom_Matrix3D_interpolateTo(Matrix3DObject* receiver, Matrix3DObject* toMat, double percent, MethodEnv* env)
{
    checkNotNull(toMat, "toMat", env);
    // Changes the receiver in place; the static interpolate leaves both of its matrices alone.
    receiver->matrix().interpolate(toMat->matrix(), clampedPercent(percent));
    return undefinedAtom;
}

Matrix3DObject* glimt_geom_Matrix3D_static_interpolate(
    api::display::Matrix3DClass*, Matrix3DObject* thisMat, Matrix3DObject* toMat, double percent, MethodEnv* env)
{
    checkNotNull(thisMat, "fromMat", env);
    checkNotNull(toMat, "toMat", env);
    // The start matrix is copied first because interpolating overwrites the matrix it is called
    // on.
    Matrix3DObject* out = newMatrix3D(env, thisMat->matrix());
    out->matrix().interpolate(toMat->matrix(), clampedPercent(percent));
    return out;
}

// The matrix turns to face the position; then the object's own axis (at, up) is brought
// onto that facing. A step that cannot be done leaves the matrix as it was.
Atom glimt_geom_Matrix3D_pointAt(
    Matrix3DObject* receiver, ScriptObject* pos, ScriptObject* at, ScriptObject* up, MethodEnv* env)
{
    checkNotNull(pos, "position", env);
    // The answer is dropped, so the script is not told when no facing could be built; it just
    // finds the matrix unchanged.
    facedToward(receiver->matrix(), pos, at, up, env);
    return undefinedAtom;
}

// --- glimt.geom.Utils3D

// The first three components divided by w, the fourth w itself.
ScriptObject* glimt_geom_Utils3D_static_projectVector(ClassClosure*, Matrix3DObject* m, ScriptObject* v, MethodEnv* env)
{
    checkNotNull(m, "matrix", env);
    checkNotNull(v, "vector", env);
    Vector4 p = m->matrix().transformPoint(vectorOf(v, env));
    // One reciprocal serves all three components: (8, 4, 2, 2) gives (4, 2, 1) with w 2. When w is
    // 0 this is infinite, and the result has infinite or NaN components rather than raising an
    // error.
    float c = 1.0f / p.w;
    return newVector3D(env, p.x * c, p.y * c, p.z * c, p.w);
}

// Each triple projected into two values of projectedVerts and its 1/w into the third of its
// uvts triple; the lists grow to hold them, and lists too short to hold them (never grown
// beyond their first size) change nothing.
Atom glimt_geom_Utils3D_static_projectVectors(
    ClassClosure*, Matrix3DObject* m, Atom verticesAtom, Atom projectedAtom, Atom uvtsAtom, MethodEnv* env)
{
    ScriptObject* verticesObject = api::display::objectOfAtom(verticesAtom);
    ScriptObject* projectedObject = api::display::objectOfAtom(projectedAtom);
    ScriptObject* uvtsObject = api::display::objectOfAtom(uvtsAtom);
    checkNotNull(m, "matrix", env);
    checkNotNull(verticesObject, "vertices", env);
    checkNotNull(projectedObject, "projectedVertices", env);
    checkNotNull(uvtsObject, "uvts", env);
    DoubleVectorObject* vertices = numbersOf(verticesObject, env);
    DoubleVectorObject* projected = numbersOf(projectedObject, env);
    DoubleVectorObject* uvts = numbersOf(uvtsObject, env);
    // Leftover numbers after the last whole triple are not projected.
    uint32_t count = vertices->get_length() / 3;
    if (projected->get_length() < 2 * count)
        projected->set_length(2 * count);
    if (uvts->get_length() < 3 * count)
        uvts->set_length(3 * count);
    // uvts is compared with the full length of vertices, not with 3 * count. With 7 vertex numbers
    // count is 2, uvts may have been grown to just 6, and nothing is projected, although the
    // growth above remains.
    if (vertices->get_length() < 3 || uvts->get_length() < vertices->get_length())
        return undefinedAtom;
    AvmCore* core = env->toplevel()->core();
    for (uint32_t i = 0; i < count; ++i) {
        Vector4 point { float(vertices->elementAt(3 * i)), float(vertices->elementAt(3 * i + 1)),
            float(vertices->elementAt(3 * i + 2)), 1 };
        Vector4 p = m->matrix().transformPoint(point);
        projected->setUintProperty(2 * i, core->doubleToAtom(p.x / p.w));
        projected->setUintProperty(2 * i + 1, core->doubleToAtom(p.y / p.w));
        // Only the third slot of a triple is written; the u and v that the script put in the first
        // two stay.
        uvts->setUintProperty(3 * i + 2, core->doubleToAtom(1.0f / p.w));
    }
    return undefinedAtom;
}

// A copy of mat moved percent of the way (clamped to 0..1) toward the matrix at mat's position
// that faces pos; the rotation is interpolated through quaternions and mat's scale and skew
// are dropped. When no facing can be built the copy is returned as it was.
Matrix3DObject* glimt_geom_Utils3D_static_pointTowards(ClassClosure*, double percent, Matrix3DObject* mat,
    ScriptObject* pos, ScriptObject* at, ScriptObject* up, MethodEnv* env)
{
    checkNotNull(mat, "fromMat", env);
    checkNotNull(pos, "target", env);
    // The result starts as a copy, so mat itself never changes.
    Matrix3DObject* output = newMatrix3D(env, mat->matrix());
    MATRIX3D facing;
    facing.setIdentity();
    // Takes over the fourth column alone, so the facing is built at mat's position without its
    // rotation, scale or skew.
    for (int i = 12; i < 16; ++i)
        facing.m[i] = output->matrix().m[i];
    if (!facedToward(facing, pos, at, up, env))
        return output;
    // Puts the position back after the facing is built, so both ends of the interpolation share
    // the same translation and the object turns on the spot.
    for (int i = 12; i < 15; ++i)
        facing.m[i] = output->matrix().m[i];
    output->matrix().interpolate(facing, clampedPercent(percent));
    return output;
}

// --- glimt.geom.PerspectiveProjection

Atom glimt_geom_PerspectiveProjection_iinit(ScriptObject* receiver, MethodEnv* env)
{
    // The default is 55 degrees, stored as radians, with the centre in the middle of the 500 x 500
    // pixel viewport.
    setProjectionField(receiver, Field::ProjectionFieldOfView, 55 * kRadiansPerDegree, env);
    setProjectionField(receiver, Field::ProjectionCenterX, 250, env);
    setProjectionField(receiver, Field::ProjectionCenterY, 250, env);
    return undefinedAtom;
}

double glimt_geom_PerspectiveProjection_get_fieldOfView(ScriptObject* receiver, MethodEnv* env)
{
    return fieldOfViewOf(receiver, env) * 180 / std::numbers::pi;
}

Atom glimt_geom_PerspectiveProjection_set_fieldOfView(ScriptObject* receiver, double degrees, MethodEnv* env)
{
    // Written as a negated range so that NaN is refused too. Both ends are excluded because the
    // focal length divides by the tangent of half the angle: that is 0 at 0 degrees and has no
    // finite value at 180.
    if (!(degrees > 0 && degrees < 180))
        env->toplevel()->throwArgumentError(player::kInvalidFieldOfViewError);
    setProjectionField(receiver, Field::ProjectionFieldOfView, degrees * kRadiansPerDegree, env);
    return undefinedAtom;
}

// The distance at which the viewport's half width fills half the field of view.
double glimt_geom_PerspectiveProjection_get_focalLength(ScriptObject* receiver, MethodEnv* env)
{
    // At 90 degrees the tangent of the half angle is 1 and the result is 250; a wider field gives
    // a shorter distance.
    return kHalfViewport / std::tan(fieldOfViewOf(receiver, env) / 2);
}

Atom glimt_geom_PerspectiveProjection_set_focalLength(ScriptObject* receiver, double length, MethodEnv* env)
{
    // The negated comparison catches NaN along with zero and negative lengths.
    if (!(length > 0) || std::isinf(length)) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(player::kInvalidFocalLengthError, core->doubleToString(length));
    }
    double focal = float(length);
    double b = std::sqrt(focal * focal + kHalfViewport * kHalfViewport);
    // The complement of the atan2 angle is the half angle whose tangent is kHalfViewport / focal.
    // For a focal length of 250 both arguments are equal, atan2 gives 45 degrees, the complement
    // is 45 and the full field 90, which matches the getter.
    double degrees = (std::numbers::pi / 2 - std::atan2(focal / b, kHalfViewport / b)) * 2 * 180 / std::numbers::pi;
    // No focal length is stored; it is another view of the field of view, so setting either
    // changes both. The setter applies its own range check as well.
    return glimt_geom_PerspectiveProjection_set_fieldOfView(receiver, degrees, env);
}

ScriptObject* glimt_geom_PerspectiveProjection_get_projectionCenter(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    api::display::EventSystem& events = eventsOf(env);
    // A new Point, so changing it does not move the centre until it is assigned back.
    return newWithNumbers(env, ApiClass::Point,
        { core->atomToNumber(events.field(receiver, Field::ProjectionCenterX)),
            core->atomToNumber(events.field(receiver, Field::ProjectionCenterY)) });
}

Atom glimt_geom_PerspectiveProjection_set_projectionCenter(ScriptObject* receiver, ScriptObject* p, MethodEnv* env)
{
    checkNotNull(p, "point", env);
    // Rounded through float before it is stored, so the getter may answer a slightly different
    // number than was set.
    setProjectionField(receiver, Field::ProjectionCenterX, float(numberProperty(p, "x", env)), env);
    setProjectionField(receiver, Field::ProjectionCenterY, float(numberProperty(p, "y", env)), env);
    return undefinedAtom;
}

// The projection computed for the standalone viewport, scaled from sub-pixels to pixels.
Matrix3DObject* glimt_geom_PerspectiveProjection_toMatrix3D(ScriptObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    api::display::EventSystem& events = eventsOf(env);
    glimt::render::Projection3D projection;
    projection.fieldOfView = fieldOfViewOf(receiver, env);
    projection.centreX = float(core->atomToNumber(events.field(receiver, Field::ProjectionCenterX)));
    projection.centreY = float(core->atomToNumber(events.field(receiver, Field::ProjectionCenterY)));
    // The centre is supplied in pixels and in sub-pixels: 250 becomes 1000 at factor 4. These
    // fields have to be filled in before compute is called.
    projection.centreXSub = projection.centreX * kProjectionFactor;
    projection.centreYSub = projection.centreY * kProjectionFactor;
    projection.compute(kViewportTwips, kViewportTwips, kProjectionFactor);
    foundation::MATRIX device;
    // With the identity as device matrix, no placement on a stage enters the result.
    device.setIdentity();
    MATRIX3D values = projection.projectionMatrix(device);
    // Appended, so it acts on the projected output: x and y shrink by 4, taking the centre from
    // 1000 back to 250, while z keeps its scale.
    values.scale(MatrixUpdate::Append, 1.0f / kProjectionFactor, 1.0f / kProjectionFactor, 1.0f);
    return newMatrix3D(env, values);
}

} // namespace pondrak::playerlib
