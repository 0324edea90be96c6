// The compiled methods of the geometry classes Matrix and ColorTransform (plain records of
// numbers in public properties) and of Transform, which reads and writes a display object's
// node: its matrix, its colour transform, and what its ancestors make of them.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/NodeGeometry.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibraryNatives.h"
#include "player/library/TransformSupport.h"
#include "vm/core/String.h"

#include <cmath>
#include <initializer_list>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::Field;

namespace {

// The six numbers of a script Matrix, read and written as a whole.
struct MatrixValues {
    // A point maps to x' = a·x + c·y + tx and y' = b·x + d·y + ty. The brace initialisers in this
    // file depend on this order of the fields.
    double a, b, c, d, tx, ty;

    // All six numbers are read before any is written back, so a method can use one object as both
    // source and destination.
    static MatrixValues of(ScriptObject* matrix, MethodEnv* env)
    {
        return { numberProperty(matrix, "a", env), numberProperty(matrix, "b", env), numberProperty(matrix, "c", env),
            numberProperty(matrix, "d", env), numberProperty(matrix, "tx", env), numberProperty(matrix, "ty", env) };
    }
    void store(ScriptObject* matrix, MethodEnv* env) const
    {
        setNumberProperty(matrix, "a", a, env);
        setNumberProperty(matrix, "b", b, env);
        setNumberProperty(matrix, "c", c, env);
        setNumberProperty(matrix, "d", d, env);
        setNumberProperty(matrix, "tx", tx, env);
        setNumberProperty(matrix, "ty", ty, env);
    }
    // This map first, then second.
    MatrixValues then(const MatrixValues& m) const
    {
        // The receiver's translation passes through m's linear part, so order matters. Moving by
        // 10 and then scaling by 2 gives tx 20; scaling first and then moving gives tx 10.
        return { a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d, tx * m.a + ty * m.c + m.tx,
            tx * m.b + ty * m.d + m.ty };
    }
    // Rotation, in radians, comes first and the scale then acts along the fixed axes, which is why
    // b carries scaleY and c carries scaleX. With scaleX 2, scaleY 1 and a quarter turn, (1, 0)
    // maps to (0, 1) and (0, 1) to (-2, 0).
    static MatrixValues box(double scaleX, double scaleY, double rotation, double tx, double ty)
    {
        double cosine = std::cos(rotation);
        double sine = std::sin(rotation);
        return { cosine * scaleX, sine * scaleY, -sine * scaleX, cosine * scaleY, tx, ty };
    }
};

// "(name=value, ...)" of the numbers named.
String* describe(MethodEnv* env, const char* const* names, const double* values, int count)
{
    // names and values run in parallel and need at least count entries each. Matrix and
    // ColorTransform share this for their toString, with results such as "(a=1, b=0)" for two
    // entries.
    AvmCore* core = env->toplevel()->core();
    String* text = core->newConstantStringLatin1("(");
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text = core->concatStrings(text, core->newConstantStringLatin1(", "));
        text = core->concatStrings(text, core->newStringLatin1(names[i]));
        text = core->concatStrings(text, core->cachedChar('='));
        text = core->concatStrings(text, core->doubleToString(values[i]));
    }
    return core->concatStrings(text, core->cachedChar(')'));
}

ScriptObject* newPoint(MethodEnv* env, double x, double y)
{
    return newWithNumbers(env, ApiClass::Point, { x, y });
}

} // namespace

// --- glimt.geom.Matrix

Atom glimt_geom_Matrix_iinit(
    ScriptObject* receiver, double a, double b, double c, double d, double tx, double ty, MethodEnv* env)
{
    MatrixValues { a, b, c, d, tx, ty }.store(receiver, env);
    return undefinedAtom;
}

ScriptObject* glimt_geom_Matrix_clone(ScriptObject* receiver, MethodEnv* env)
{
    MatrixValues m = MatrixValues::of(receiver, env);
    return newWithNumbers(env, ApiClass::Matrix, { m.a, m.b, m.c, m.d, m.tx, m.ty });
}

Atom glimt_geom_Matrix_concat(ScriptObject* receiver, ScriptObject* m, MethodEnv* env)
{
    checkNotNull(m, "m", env);
    // The receiver's map acts first and m's second. Both are read before the result is stored, so
    // concatenating a matrix with itself works.
    MatrixValues::of(receiver, env).then(MatrixValues::of(m, env)).store(receiver, env);
    return undefinedAtom;
}

// A singular matrix has no inverse: it becomes the map of every point to its origin's
// opposite (the linear part zero), which is what repeated inversions leave stable.
Atom glimt_geom_Matrix_invert(ScriptObject* receiver, MethodEnv* env)
{
    MatrixValues m = MatrixValues::of(receiver, env);
    // The factor by which the linear part scales areas. The test below is for exactly 0; a tiny
    // determinant still goes through the division.
    double det = m.a * m.d - m.b * m.c;
    if (det == 0) {
        MatrixValues { 0, 0, 0, 0, -m.tx, -m.ty }.store(receiver, env);
        return undefinedAtom;
    }
    // The translation is left at 0 here because it needs the inverted linear part, which the next
    // two lines apply to the old offset and negate. For a = 2, d = 4, tx = 10, ty = 8 the
    // determinant is 8, so a becomes 0.5, d 0.25, tx -5 and ty -2.
    MatrixValues inverse { m.d / det, -m.b / det, -m.c / det, m.a / det, 0, 0 };
    inverse.tx = -(inverse.a * m.tx + inverse.c * m.ty);
    inverse.ty = -(inverse.b * m.tx + inverse.d * m.ty);
    inverse.store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_identity(ScriptObject* receiver, MethodEnv* env)
{
    MatrixValues { 1, 0, 0, 1, 0, 0 }.store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_createBox(
    ScriptObject* receiver, double scaleX, double scaleY, double rotation, double tx, double ty, MethodEnv* env)
{
    MatrixValues::box(scaleX, scaleY, rotation, tx, ty).store(receiver, env);
    return undefinedAtom;
}

// Gradients are laid out over a square of 1638.4 pixels centred on the origin.
Atom glimt_geom_Matrix_createGradientBox(
    ScriptObject* receiver, double width, double height, double rotation, double tx, double ty, MethodEnv* env)
{
    // Dividing by 1638.4 makes the square exactly width by height, and adding half of each moves
    // its centre so that, unrotated, the box starts at (tx, ty). For width 819.2 the factor is
    // 0.5, and the square's edge at 819.2 lands 409.6 from the centre, half the width.
    MatrixValues::box(width / 1638.4, height / 1638.4, rotation, tx + width / 2, ty + height / 2).store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_rotate(ScriptObject* receiver, double angle, MethodEnv* env)
{
    // Applied after the existing map, so the translation turns about the origin too. The angle is
    // in radians, unlike the degrees of Matrix3D.
    MatrixValues::of(receiver, env).then(MatrixValues::box(1, 1, angle, 0, 0)).store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_translate(ScriptObject* receiver, double dx, double dy, MethodEnv* env)
{
    MatrixValues m = MatrixValues::of(receiver, env);
    // A translation applied last only adds to the offset, so no full product is needed.
    m.tx += dx;
    m.ty += dy;
    m.store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_scale(ScriptObject* receiver, double sx, double sy, MethodEnv* env)
{
    // Applied last, the scale also multiplies tx and ty: an offset of 10 scaled by 2 becomes 20.
    MatrixValues::of(receiver, env).then(MatrixValues { sx, 0, 0, sy, 0, 0 }).store(receiver, env);
    return undefinedAtom;
}

ScriptObject* glimt_geom_Matrix_transformPoint(ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    checkNotNull(point, "point", env);
    MatrixValues m = MatrixValues::of(receiver, env);
    double x = numberProperty(point, "x", env);
    double y = numberProperty(point, "y", env);
    // Returns a new point and leaves the argument as it was.
    return newPoint(env, m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty);
}

ScriptObject* glimt_geom_Matrix_deltaTransformPoint(ScriptObject* receiver, ScriptObject* point, MethodEnv* env)
{
    checkNotNull(point, "point", env);
    MatrixValues m = MatrixValues::of(receiver, env);
    double x = numberProperty(point, "x", env);
    double y = numberProperty(point, "y", env);
    // The translation is left out, so this suits differences between points rather than positions.
    return newPoint(env, m.a * x + m.c * y, m.b * x + m.d * y);
}

Atom glimt_geom_Matrix_setTo(
    ScriptObject* receiver, double a, double b, double c, double d, double tx, double ty, MethodEnv* env)
{
    MatrixValues { a, b, c, d, tx, ty }.store(receiver, env);
    return undefinedAtom;
}

Atom glimt_geom_Matrix_copyFrom(ScriptObject* receiver, ScriptObject* source, MethodEnv* env)
{
    checkNotNull(source, "sourceMatrix", env);
    MatrixValues::of(source, env).store(receiver, env);
    return undefinedAtom;
}

String* glimt_geom_Matrix_toString(ScriptObject* receiver, MethodEnv* env)
{
    // The names have to stay in the same order as the values below, since describe pairs them by
    // index.
    static const char* const names[] = { "a", "b", "c", "d", "tx", "ty" };
    MatrixValues m = MatrixValues::of(receiver, env);
    const double values[] = { m.a, m.b, m.c, m.d, m.tx, m.ty };
    return describe(env, names, values, 6);
}

// --- glimt.geom.ColorTransform

Atom glimt_geom_ColorTransform_iinit(ScriptObject* receiver, double redMultiplier, double greenMultiplier,
    double blueMultiplier, double alphaMultiplier, double redOffset, double greenOffset, double blueOffset,
    double alphaOffset, MethodEnv* env)
{
    // The array holds the multipliers for red, green, blue and alpha at 0 to 3 and the offsets in
    // the same order at 4 to 7. The methods below rely on a channel's offset lying 4 after its
    // multiplier.
    ColorValues {
        { redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier, redOffset, greenOffset, blueOffset,
            alphaOffset }
    }.store(receiver, env);
    return undefinedAtom;
}

// The colour is the three offsets, each cut to a byte.
uint32_t glimt_geom_ColorTransform_get_color(ScriptObject* receiver, MethodEnv* env)
{
    ColorValues c = ColorValues::of(receiver, env);
    // Keeps the low eight bits and does not clamp: 300 gives 44 and -1 gives 255. The multipliers
    // play no part in the colour.
    auto byte = [](double value) { return uint32_t(AvmCore::doubleToInt32(value)) & 0xFF; };
    return byte(c.values[4]) << 16 | byte(c.values[5]) << 8 | byte(c.values[6]);
}

// A solid colour: the colour multipliers become 0 and the offsets the colour's bytes; alpha stays.
Atom glimt_geom_ColorTransform_set_color(ScriptObject* receiver, uint32_t color, MethodEnv* env)
{
    // The current values are read first so that the alpha multiplier and alpha offset, at 3 and 7,
    // survive the store.
    ColorValues c = ColorValues::of(receiver, env);
    c.values[0] = c.values[1] = c.values[2] = 0;
    // 0xFF8000 gives offsets 255, 128 and 0; bits above the lowest 24 are ignored.
    c.values[4] = double((color >> 16) & 0xFF);
    c.values[5] = double((color >> 8) & 0xFF);
    c.values[6] = double(color & 0xFF);
    c.store(receiver, env);
    return undefinedAtom;
}

// The second transform applies first, then the receiver's.
Atom glimt_geom_ColorTransform_concat(ScriptObject* receiver, ScriptObject* second, MethodEnv* env)
{
    checkNotNull(second, "second", env);
    ColorValues outer = ColorValues::of(receiver, env);
    ColorValues inner = ColorValues::of(second, env);
    ColorValues out;
    for (int i = 0; i < 4; ++i) {
        out.values[i] = outer.values[i] * inner.values[i];
        // The inner offset is scaled by the outer multiplier before the outer offset is added.
        // With outer 0.5 and +10 and inner 2 and +20, the multiplier is 1 and the offset 0.5 · 20
        // + 10 = 20. Results go to a separate record, so the inputs stay intact through the loop.
        out.values[i + 4] = outer.values[i] * inner.values[i + 4] + outer.values[i + 4];
    }
    out.store(receiver, env);
    return undefinedAtom;
}

String* glimt_geom_ColorTransform_toString(ScriptObject* receiver, MethodEnv* env)
{
    return describe(env, kColorNames, ColorValues::of(receiver, env).values, 8);
}

// --- glimt.geom.Transform

Atom glimt_geom_Transform_iinit(ScriptObject* receiver, ScriptObject* displayObject, MethodEnv* env)
{
    checkNotNull(displayObject, "displayObject", env);
    // Only the display object is remembered, no values. The getters and setters below look up its
    // node on each call and so work on its current state.
    eventsOf(env).setField(receiver, Field::TransformObject, displayObject->toAtom());
    return undefinedAtom;
}

ScriptObject* glimt_geom_Transform_get_matrix(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    // The script gets a new Matrix; changing it has no effect on the display object until it is
    // assigned back. Without a node the answer is null.
    return node ? newMatrix(node->matrix(), env) : nullptr;
}

Atom glimt_geom_Transform_set_matrix(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    checkNotNull(value, "matrix", env);
    ScriptObject* object = nullptr;
    // The display object is fetched along with its node because setNodeMatrix needs both. Without
    // a node the assignment is silently ignored.
    if (movie::SObject* node = transformNode(receiver, &object, env))
        setNodeMatrix(object, *node, matrixOf(value, env), env);
    return undefinedAtom;
}

ScriptObject* glimt_geom_Transform_get_colorTransform(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    // Without a node this answers the identity transform, where the matrix getter answers null.
    return ColorValues::of(node ? node->colorTransform() : glimt::render::ColorTransform::identity()).make(env);
}

// Multipliers are kept in 8.8 fixed point and offsets as whole numbers, both in 16 bits.
Atom glimt_geom_Transform_set_colorTransform(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    checkNotNull(value, "colorTransform", env);
    movie::SObject* node = transformNode(receiver, nullptr, env);
    if (!node)
        return undefinedAtom;
    glimt::render::ColorTransform transform = colorTransformOf(value, env);
    // Compared after conversion to the node's own format, so a value that converts to what is
    // already there does not mark the node as changed.
    if (!(transform == node->colorTransform())) {
        node->setColorTransform(transform);
        node->markDirty(movie::SObject::changedFlag);
    }
    // Set even when the transform was equal: the assignment itself counts, not whether it changed
    // something.
    node->setFlags(movie::SObject::movedByScriptFlag);
    return undefinedAtom;
}

ScriptObject* glimt_geom_Transform_get_concatenatedMatrix(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    // Computed from the node on each call, and null without a node, like the plain matrix.
    return node ? newMatrix(api::display::NodeGeometry::concatenatedMatrix(*node), env) : nullptr;
}

ScriptObject* glimt_geom_Transform_get_concatenatedColorTransform(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    return ColorValues::of(
        node ? api::display::NodeGeometry::concatenatedColorTransform(*node) : glimt::render::ColorTransform::identity())
        .make(env);
}

ScriptObject* glimt_geom_Transform_get_pixelBounds(ScriptObject* receiver, MethodEnv* env)
{
    movie::SObject* node = transformNode(receiver, nullptr, env);
    foundation::SRECT bounds = node ? api::display::NodeGeometry::pixelBounds(*node) : foundation::SRECT::empty();
    // The script's Rectangle takes position and size, so the edges become width and height.
    // Converting to double before subtracting keeps the difference of two far apart edges from
    // overflowing an integer.
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(bounds.xmin), double(bounds.ymin), double(bounds.xmax) - bounds.xmin,
            double(bounds.ymax) - bounds.ymin });
}

} // namespace pondrak::playerlib
