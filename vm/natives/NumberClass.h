#pragma once

#include "vm/core/Atom.h"
#include "vm/natives/MathClass.h"
#include "vm/natives/NativeClassObject.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;

class VTable;
class Toplevel;
class String;

// The class object of Number. Numbers have no wrapper objects: calling or constructing
// Number gives a primitive number atom. Its statics are the Math functions, drawing from
// the Math class's generator.
class NumberClass : public NativeClassObject, public MathFunctions {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    explicit NumberClass(Toplevel* toplevel)
        : MathFunctions(toplevel)
    {
    }

    // No argument: 0; otherwise ToNumber of the first argument.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) { return construct(argc, argv); }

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
class IntegerClass : public NativeClassObject {
public:
    explicit IntegerClass(Toplevel* toplevel)
        : m_toplevel(toplevel)
    {
    }
    Atom call(int32_t argc, Atom* argv) { return construct(argc, argv); }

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
