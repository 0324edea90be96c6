#pragma once

// What the transform properties of display objects share: script Matrix values to and from a
// node's matrix, and the private scale fields kept in step with a matrix set on the node.

#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "api/display/NodeGeometry.h"
#include "foundation/geometry/Geometry.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"

namespace pondrak::playerlib {

// The scale and rotation fields keep what scripts gave; a change made through the node's
// matrix (a new size, a matrix) is read back from the node.
inline void takeScalesFromNode(ScriptObject* object, movie::SObject& node, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    api::display::EventSystem& events = eventsOf(env);
    events.setField(object, api::display::Field::DisplayScaleX, core->doubleToAtom(node.scaleX() / 100));
    events.setField(object, api::display::Field::DisplayScaleY, core->doubleToAtom(node.scaleY() / 100));
    events.setField(object, api::display::Field::DisplayRotation, core->doubleToAtom(node.rotation()));
}

// Makes the node's 3D matrix from its 3D values and the object's scales and position
// (Display3DCompiled.cpp).
void composeTransform3D(ScriptObject* object, movie::SObject& node, movie::NodeTransform3D values, MethodEnv* env);
// After a 2D property of a 3D object changed: its 3D matrix made again with it.
void refreshTransform3D(ScriptObject* object, movie::SObject& node, MethodEnv* env);
// The perspective of the object's node on its stage (the default viewport off the stage)
// (Display3DCompiled.cpp).
api::display::NodeGeometry::Perspective perspectiveFor(ScriptObject* object, movie::SObject& node, MethodEnv* env);

// A new matrix for the node, drawn again at the next render; a 2D matrix ends a 3D transform.
inline void setNodeMatrix(ScriptObject* object, movie::SObject& node, const foundation::MATRIX& matrix, MethodEnv* env)
{
    node.setTransform3D(nullptr);
    node.setMatrix(matrix);
    node.setFlags(movie::SObject::movedByScriptFlag);
    node.markDirty(movie::SObject::changedFlag);
    takeScalesFromNode(object, node, env);
}

// A script Matrix as a node matrix: a, b, c, d as they are (float coefficients), tx and ty
// in twips, truncated (NaN gives 0).
inline foundation::MATRIX matrixOf(ScriptObject* matrix, MethodEnv* env)
{
    foundation::MATRIX out;
    out.setIdentity();
    out.convertToFloat();
    out.setComponents(numberProperty(matrix, "tx", env) * 20, numberProperty(matrix, "ty", env) * 20,
        numberProperty(matrix, "a", env), numberProperty(matrix, "b", env), numberProperty(matrix, "c", env),
        numberProperty(matrix, "d", env));
    return out;
}

// The node of the Transform's display object; the constructor made sure there is an object.
inline movie::SObject* transformNode(ScriptObject* transform, ScriptObject** displayObject, MethodEnv* env)
{
    ScriptObject* object = eventsOf(env).objectField(transform, api::display::Field::TransformObject);
    if (!object)
        env->toplevel()->throwNullArgumentError("displayObject");
    if (displayObject)
        *displayObject = object;
    return nodeOf(object, env);
}

// A new script Matrix from a node matrix (tx and ty back in pixels).
inline ScriptObject* newMatrix(const foundation::MATRIX& matrix, MethodEnv* env)
{
    return newWithNumbers(env, api::display::ApiClass::Matrix,
        { matrix.getA(), matrix.getB(), matrix.getC(), matrix.getD(), matrix.tx / 20.0, matrix.ty / 20.0 });
}

constexpr const char* kColorNames[8] = { "redMultiplier", "greenMultiplier", "blueMultiplier", "alphaMultiplier",
    "redOffset", "greenOffset", "blueOffset", "alphaOffset" };

// Multipliers then offsets, in red, green, blue, alpha order.
struct ColorValues {
    double values[8];

    static ColorValues of(ScriptObject* transform, MethodEnv* env)
    {
        ColorValues out;
        for (int i = 0; i < 8; ++i)
            out.values[i] = numberProperty(transform, kColorNames[i], env);
        return out;
    }
    static ColorValues of(const glimt::render::ColorTransform& node)
    {
        return { { node.redMultiplier / 256.0, node.greenMultiplier / 256.0, node.blueMultiplier / 256.0,
            node.alphaMultiplier / 256.0, double(node.redOffset), double(node.greenOffset), double(node.blueOffset),
            double(node.alphaOffset) } };
    }
    void store(ScriptObject* transform, MethodEnv* env) const
    {
        for (int i = 0; i < 8; ++i)
            setNumberProperty(transform, kColorNames[i], values[i], env);
    }
    ScriptObject* make(MethodEnv* env) const
    {
        const double* v = values;
        return newWithNumbers(env, api::display::ApiClass::ColorTransform, { v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7] });
    }
};

// A script ColorTransform as a node's: 8.8 multipliers and whole offsets, in 16 bits.
inline glimt::render::ColorTransform colorTransformOf(ScriptObject* transform, MethodEnv* env)
{
    ColorValues c = ColorValues::of(transform, env);
    return api::display::NodeGeometry::colorTransformFromScript(c.values, c.values + 4);
}

} // namespace pondrak::playerlib
