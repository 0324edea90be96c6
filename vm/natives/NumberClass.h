#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/library/Math/MathNatives.h"
#include "vm/library/NativeClassFactory.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class Toplevel;
class VTable;
class String;

// The class object of Number. Numbers have no wrapper objects: calling or constructing
// Number gives a primitive number atom. Its statics are the Math functions, drawing from
// the Math class's generator.
class NumberClass : public ClassClosure, public MathFunctions {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    explicit NumberClass(Toplevel* toplevel, VTable* cvtable = nullptr)
        : ClassClosure(cvtable)
        , MathFunctions(toplevel)
    {
    }
    explicit NumberClass(VTable* cvtable)
        : NumberClass(toplevelOfClassTable(cvtable), cvtable)
    {
    }
    using MathFunctions::toplevel;

    // No argument: 0; otherwise ToNumber of the first argument.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // toString with a radix: radix 10 and the non-finite values print as ToString does;
    // radix 2-36 prints only the integral part; any other radix raises RangeError 1003.
    String* _numberToString(double value, int32_t radix);
    // toFixed (mode 1), toPrecision (mode 2) and toExponential (mode 3). A precision out of
    // 1-21 for toPrecision or 0-20 for the others raises RangeError 1002.
    String* _convert(double value, int32_t precision, int32_t mode);
    // The smallest positive double the processor keeps apart from 0.
    static double _minValue();

    double random();
};

// The class objects of int and uint: calling or constructing them gives ToInt32 or
// ToUint32 of the first argument, 0 without one.
class IntegerClass : public ClassClosure {
public:
    explicit IntegerClass(Toplevel* toplevel, VTable* cvtable = nullptr)
        : ClassClosure(cvtable)
        , m_toplevel(toplevel)
    {
    }
    explicit IntegerClass(VTable* cvtable)
        : IntegerClass(toplevelOfClassTable(cvtable), cvtable)
    {
    }
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

protected:
    Toplevel* m_toplevel;
};

class IntClass : public IntegerClass {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    using IntegerClass::IntegerClass;
    Atom construct(int32_t argc, Atom* argv) override;
};

class UIntClass : public IntegerClass {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    using IntegerClass::IntegerClass;
    Atom construct(int32_t argc, Atom* argv) override;
};

} // namespace pondrak
