/*
 * Provides the Math functions and the class object that carries them along with the random
 * generator's state. Most functions forward to the C++ library, while minimum and maximum have
 * their own handling of NaN and signed zero. The two-argument forms consult the compatibility
 * flags, and the forms with rest arguments fold them in from left to right.
 */
#include "vm/library/Math/MathNatives.h"

#include "vm/library/NativeClassFactory.h"
#include "vm/library/NativeToplevel.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace pondrak {

namespace {

// -0 == 0 holds in floating point, so only the sign bit can tell the zeros apart.
bool isNegativeZero(double x)
{
    return x == 0 && std::signbit(x);
}

bool isPositiveZero(double x)
{
    return x == 0 && !std::signbit(x);
}

// The running minimum after v: v when smaller, or when v is -0 and equal to it.
double lowerOf(double running, double v)
{
    if (v < running || (isNegativeZero(v) && v == running))
        return v;
    return running;
}

// Mirror of lowerOf: +0 replaces an equal -0.
double higherOf(double running, double v)
{
    if (v > running || (isPositiveZero(v) && v == running))
        return v;
    return running;
}

// Folds the rest arguments into the running value, converting each in turn; a NaN ends
// the fold at once so that the conversions of the arguments after it never run.
template <typename Pick> double foldRest(AvmCore* core, double running, const Atom* rest, int32_t restCount, Pick pick)
{
    for (int32_t i = 0; i < restCount; i++) {
        double v = core->atomToNumber(rest[i]);
        if (std::isnan(v))
            return v;
        running = pick(running, v);
    }
    return running;
}

} // namespace

double MathFunctions::abs(double x)
{
    return std::fabs(x);
}

// Input outside -1 to 1 gives NaN.
double MathFunctions::acos(double x)
{
    return std::acos(x);
}

double MathFunctions::asin(double x)
{
    return std::asin(x);
}

double MathFunctions::atan(double x)
{
    return std::atan(x);
}

double MathFunctions::ceil(double x)
{
    return std::ceil(x);
}

double MathFunctions::cos(double x)
{
    return std::cos(x);
}

double MathFunctions::exp(double x)
{
    return std::exp(x);
}

double MathFunctions::floor(double x)
{
    return std::floor(x);
}

double MathFunctions::log(double x)
{
    return std::log(x);
}

// Halves go towards positive infinity: 2.5 gives floor(3.0) = 3, and -2.5 gives floor(-2.0) = -2.
double MathFunctions::round(double x)
{
    return std::floor(x + 0.5);
}

double MathFunctions::sin(double x)
{
    return std::sin(x);
}

double MathFunctions::sqrt(double x)
{
    return std::sqrt(x);
}

double MathFunctions::tan(double x)
{
    return std::tan(x);
}

double MathFunctions::atan2(double y, double x)
{
    return std::atan2(y, x);
}

double MathFunctions::pow(double x, double y)
{
    return MathUtils::pow(x, y);
}

double MathFunctions::_min(double x, double y) const
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x < y)
        return x;
    // With x = -0 and y = +0 the flag decides: set gives -0, clear gives +0. With the operands
    // swapped, the last line returns y, which is -0 either way.
    if (isNegativeZero(x) && x == y)
        return (m_toplevel->core()->currentCompatibilityFlags() & kCompatibilityMinMaxSignedZero) ? x : y;
    return y;
}

double MathFunctions::_max(double x, double y) const
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    if (x > y)
        return x;
    // With x = +0 and y = -0, the result is +0 when the flag is set and -0 otherwise.
    if (isPositiveZero(x) && x == y)
        return (m_toplevel->core()->currentCompatibilityFlags() & kCompatibilityMinMaxSignedZero) ? x : y;
    return y;
}

double MathFunctions::min(double x, double y, const Atom* rest, int32_t restCount) const
{
    // A NaN in x or y returns before the fold, so no rest argument is converted. Unlike _min, the
    // result does not depend on the flags.
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    return foldRest(m_toplevel->core(), lowerOf(x, y), rest, restCount, lowerOf);
}

double MathFunctions::max(double x, double y, const Atom* rest, int32_t restCount) const
{
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    return foldRest(m_toplevel->core(), higherOf(x, y), rest, restCount, higherOf);
}

MathClass::MathClass(Toplevel* toplevel, VTable* cvtable)
    : ClassClosure(cvtable)
    , MathFunctions(toplevel)
{
    MathUtils::seedRandom(&m_randomState);
}

// The factory passes only the dispatch table, so the toplevel is derived from it.
MathClass::MathClass(VTable* cvtable)
    : MathClass(toplevelOfClassTable(cvtable), cvtable)
{
}

MathClass::~MathClass()
{
    std::memset(&m_randomState, 0, sizeof(m_randomState));
}

Atom MathClass::call(int32_t, Atom*)
{
    // Math is not callable; the throw stands in for a result.
    toplevel()->throwTypeError(kMathNotFunctionError);
}

Atom MathClass::construct(int32_t, Atom*)
{
    toplevel()->throwTypeError(kMathNotConstructorError);
}

double MathClass::random()
{
    // The state belongs to this class object and is passed by address, so successive calls
    // continue one sequence.
    return MathUtils::randomDouble(&m_randomState);
}

ClassClosure* MathClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<MathClass>(cvtable);
}

} // namespace pondrak
