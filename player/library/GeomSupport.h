#pragma once

// What the compiled methods share to read and make the geometry records scripts pass around
// (Point, Rectangle, Matrix, ColorTransform): their public number properties by name, and
// new instances of the library's classes.

#include "api/display/EventSystem.h"
#include "api/display/Matrix3DObject.h"
#include "foundation/geometry/Geometry.h"
#include "player/library/LibrarySupport.h"
#include "vm/core/String.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <numbers>

namespace pondrak::playerlib {

inline constexpr double kRadiansPerDegree = std::numbers::pi / 180;

inline double numberProperty(ScriptObject* object, const char* name, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    return core->atomToNumber(toplevel->getPublicProperty(object->toAtom(), core->internConstantStringLatin1(name)));
}

inline void setNumberProperty(ScriptObject* object, const char* name, double value, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    toplevel->setPublicProperty(object->toAtom(), core->internConstantStringLatin1(name), core->doubleToAtom(value));
}

// A new instance of a bound library class, its constructor given the numbers.
inline ScriptObject* newWithNumbers(MethodEnv* env, api::display::ApiClass cls, std::initializer_list<double> values)
{
    AvmCore* core = env->toplevel()->core();
    Atom argv[9] = { nullObjectAtom };
    uint32_t count = 0;
    // At most eight numbers (a ColorTransform's).
    for (double value : values)
        argv[++count] = core->doubleToAtom(value);
    return api::display::objectOfAtom(eventsOf(env).apiClass(cls)->construct(int32_t(count), argv));
}

// A new Matrix3D holding the values.
inline api::display::Matrix3DObject* newMatrix3D(MethodEnv* env, const foundation::MATRIX3D& values)
{
    Atom argv[] = { nullObjectAtom };
    auto* made = static_cast<api::display::Matrix3DObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(api::display::ApiClass::Matrix3D)->construct(0, argv)));
    made->matrix() = values;
    return made;
}

// Rounds to the nearest integer (halves to even); NaN gives 0 and the infinities the limits.
inline int32_t roundedEdge(double value)
{
    if (!(std::fabs(value) < 2147483647.0))
        return std::isnan(value) ? 0 : (value < 0 ? INT32_MIN : INT32_MAX);
    return int32_t(std::lrint(value));
}

// A script Rectangle as integer edges (left, right, top, bottom), each scaled and then
// rounded to the nearest integer.
inline foundation::SRECT edgesOf(ScriptObject* rect, MethodEnv* env, double scale = 1)
{
    double x = numberProperty(rect, "x", env);
    double y = numberProperty(rect, "y", env);
    return { roundedEdge(x * scale), roundedEdge((x + numberProperty(rect, "width", env)) * scale),
        roundedEdge(y * scale), roundedEdge((y + numberProperty(rect, "height", env)) * scale) };
}

inline void checkNotNull(const void* argument, const char* name, MethodEnv* env)
{
    if (!argument)
        env->toplevel()->throwNullArgumentError(name);
}

} // namespace pondrak::playerlib
