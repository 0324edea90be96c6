#include "vm/library/Number/NumberNatives.h"

#include "vm/core/MathUtilsStrings.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/NativeToplevel.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace pondrak {

Atom NumberClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return AvmCore::intToAtom(0);
    return toplevel()->core()->numberAtom(argv[1]);
}

String* NumberClass::_numberToString(double value, int32_t radix)
{
    AvmCore* core = toplevel()->core();
    // The radix is tested only for finite values: NaN and the infinities print the same
    // in every radix.
    if (radix == 10 || !std::isfinite(value))
        return core->doubleToString(value);
    if (String* text = formatRadix(core, radix, value))
        return text;
    toplevel()->throwRangeError(kInvalidRadixError, core->intToString(radix));
}

String* NumberClass::_convert(double value, int32_t precision, int32_t mode)
{
    AvmCore* core = toplevel()->core();
    // Unsigned compares, so that negative precisions fail too.
    if (mode == kFormatPrecision) {
        if (uint32_t(precision) - 1 >= 21)
            toplevel()->throwRangeError(kInvalidPrecisionError, core->intToString(precision),
                core->newConstantStringLatin1("1"), core->newConstantStringLatin1("21"));
    } else if (uint32_t(precision) > 20) {
        toplevel()->throwRangeError(kInvalidPrecisionError, core->intToString(precision),
            core->newConstantStringLatin1("0"), core->newConstantStringLatin1("20"));
    }
    // Only the script half calls this, with one of the three modes; anything else prints
    // as ToString does rather than reaching the digit writer with a mode it lacks.
    if (mode != kFormatFixed && mode != kFormatPrecision && mode != kFormatExponential)
        return core->doubleToString(value);
    return formatNumber(core, NumberFormatMode(mode), precision, value);
}

double NumberClass::_minValue()
{
    // Read through a volatile, so that the compare happens on the running processor
    // (one that flushes subnormals to zero gives the smallest normal double instead).
    volatile double smallest = std::bit_cast<double>(uint64_t(1));
    if (smallest != 0.0)
        return smallest;
    return DBL_MIN;
}

double NumberClass::random()
{
    // Number.random and Math.random draw from one generator, the Math class's.
    return static_cast<MathClass*>(toplevel()->builtinClass(BuiltinClassId::Math))->random();
}

Atom IntClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return AvmCore::intToAtom(0);
    return AvmCore::intToAtom(m_toplevel->core()->atomToInt32(argv[1]));
}

Atom UIntClass::construct(int32_t argc, Atom* argv)
{
    if (argc == 0)
        return AvmCore::intToAtom(0);
    return AvmCore::uintToAtom(uint32_t(m_toplevel->core()->atomToInt32(argv[1])));
}

ClassClosure* NumberClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<NumberClass>(cvtable);
}

ClassClosure* IntClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<IntClass>(cvtable);
}

ClassClosure* UIntClass::createClassClosure(VTable* cvtable)
{
    return newNativeClassClosure<UIntClass>(cvtable);
}

} // namespace pondrak
