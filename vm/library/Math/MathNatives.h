#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MathUtils.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class Toplevel;
class VTable;

// The static functions that Math and Number share (Number carries the same set as its own
// statics). Each Number argument arrives already converted by the native's thunk.
class MathFunctions {
public:
    explicit MathFunctions(Toplevel* toplevel)
        : m_toplevel(toplevel)
    {
    }

    static double abs(double x);
    static double acos(double x);
    static double asin(double x);
    static double atan(double x);
    static double ceil(double x);
    static double cos(double x);
    static double exp(double x);
    static double floor(double x);
    static double log(double x);
    // floor(x + 0.5): -0.5 rounds to +0, 2.5 to 3.
    static double round(double x);
    static double sin(double x);
    static double sqrt(double x);
    static double tan(double x);
    static double atan2(double y, double x);
    static double pow(double x, double y);

    // The two-argument minimum and maximum. Between two zeros the older content gets the
    // second argument; content with the signed-zero fix gets -0 from min and +0 from max.
    double _min(double x, double y) const;
    double _max(double x, double y) const;
    // Math.min and Math.max: x and y converted by the thunk, the rest converted here one
    // by one and only until a NaN is met, so later arguments' conversions do not run.
    double min(double x, double y, const Atom* rest, int32_t restCount) const;
    double max(double x, double y, const Atom* rest, int32_t restCount) const;

    Toplevel* toplevel() const { return m_toplevel; }

protected:
    ~MathFunctions() = default;

private:
    Toplevel* m_toplevel;
};

// The class object of Math: neither callable nor constructible, and the owner of the
// random generator that Math.random and Number.random share.
class MathClass : public ClassClosure, public MathFunctions {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    // cvtable: the class's dispatch table, which gives the class object its type.
    explicit MathClass(Toplevel* toplevel, VTable* cvtable = nullptr);
    explicit MathClass(VTable* cvtable);
    ~MathClass() override;
    using MathFunctions::toplevel;

    // TypeError 1075 "Math is not a function."
    [[noreturn]] Atom call(int32_t argc, Atom* argv) override;
    // TypeError 1076 "Math is not a constructor."
    [[noreturn]] Atom construct(int32_t argc, Atom* argv) override;

    // A value in [0, 1) from the class's generator.
    double random();
    const TRandomFast& randomState() const { return m_randomState; }

private:
    TRandomFast m_randomState;
};

// The compatibility bit under which Math._min and Math._max order two zeros by sign.
constexpr uint32_t kCompatibilityMinMaxSignedZero = 0x400;

} // namespace pondrak
