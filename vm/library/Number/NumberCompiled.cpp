// The compiled methods of Number, int and uint.

#include "abc/corelib.h"

#include "vm/core/AvmCore.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Number/NumberNatives.h"
#include "vm/library/Number/NumberScript.h"
#include "vm/library/internal/PrototypeFunctions.h"

#include <cmath>

namespace pondrak::corelib {

namespace {

using Kind = NumberScript::Kind;

NumberScript numberScript(MethodEnv* env)
{
    return NumberScript(numberClassOf(env));
}

// The prototype functions of a numeric class, in the order its class initializer installs
// them.
struct NumericPrototype {
    uint32_t toString;
    uint32_t valueOf;
    uint32_t toExponential;
    uint32_t toPrecision;
    uint32_t toFixed;
};

void installNumericPrototype(MethodEnv* env, ClassClosure* classObject, const NumericPrototype& functions)
{
    ScriptObject* prototype = classObject->prototypePtr();
    FunctionObject* toString = installPrototypeFunction(env, prototype, "toString", functions.toString);
    // toLocaleString is the same function object.
    setPrototypeProperty(env, prototype, "toLocaleString", toString->toAtom());
    installPrototypeFunction(env, prototype, "valueOf", functions.valueOf);
    installPrototypeFunction(env, prototype, "toExponential", functions.toExponential);
    installPrototypeFunction(env, prototype, "toPrecision", functions.toPrecision);
    installPrototypeFunction(env, prototype, "toFixed", functions.toFixed);
    dontEnumPrototype(prototype);
}

// The class initializer of int and uint: their range and length, then the prototype
// functions.
Atom initIntegerClass(
    MethodEnv* env, ClassClosure* classObject, Atom minValue, Atom maxValue, const NumericPrototype& functions)
{
    setClassConstant(env, classObject, "MIN_VALUE", minValue);
    setClassConstant(env, classObject, "MAX_VALUE", maxValue);
    setClassConstant(env, classObject, "length", integer(1));
    installNumericPrototype(env, classObject, functions);
    return undefinedAtom;
}

} // namespace

Atom Number_iinit(double receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

String* Number_GS3_toString(double receiver, Atom radix, MethodEnv* env)
{
    return numberScript(env).toString(receiver, radix);
}

double Number_GS3_valueOf(double receiver, MethodEnv* env)
{
    return receiver;
}

String* Number_GS3_toExponential(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toExponential(receiver, p);
}

String* Number_GS3_toPrecision(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toPrecision(receiver, p);
}

String* Number_GS3_toFixed(double receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).toFixed(receiver, p);
}

String* Number_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    return numberScript(env).prototypeToString(
        Kind::Number, receiver, prototypeAtomOf(env, BuiltinClassId::Number), radix);
}

Atom Number_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return numberScript(env).prototypeValueOf(Kind::Number, receiver, prototypeAtomOf(env, BuiltinClassId::Number));
}

String* Number_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* Number_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* Number_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

Atom Number_cinit(NumberClass* receiver, MethodEnv* env)
{
    setClassConstant(env, receiver, "length", integer(1));
    setClassConstant(env, receiver, "DTOSTR_FIXED", integer(1));
    setClassConstant(env, receiver, "DTOSTR_PRECISION", integer(2));
    setClassConstant(env, receiver, "DTOSTR_EXPONENTIAL", integer(3));
    setClassConstant(env, receiver, "NaN", std::nan(""));
    setClassConstant(env, receiver, "NEGATIVE_INFINITY", -double(INFINITY));
    setClassConstant(env, receiver, "POSITIVE_INFINITY", double(INFINITY));
    setClassConstant(env, receiver, "MAX_VALUE", 1.7976931348623157e308);
    setMathConstants(env, receiver);
    setClassConstant(env, receiver, "MIN_VALUE", NumberClass::_minValue());
    installNumericPrototype(env, receiver,
        NumericPrototype { methodIndex_Number_closure_toString, methodIndex_Number_closure_valueOf,
            methodIndex_Number_closure_toExponential, methodIndex_Number_closure_toPrecision,
            methodIndex_Number_closure_toFixed });
    return undefinedAtom;
}

Atom int_iinit(int32_t receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

String* int_GS3_toString(int32_t receiver, Atom radix, MethodEnv* env)
{
    return Number_GS3_toString(double(receiver), radix, env);
}

int32_t int_GS3_valueOf(int32_t receiver, MethodEnv* env)
{
    return receiver;
}

String* int_GS3_toExponential(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toExponential(double(receiver), p, env);
}

String* int_GS3_toPrecision(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toPrecision(double(receiver), p, env);
}

String* int_GS3_toFixed(int32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toFixed(double(receiver), p, env);
}

String* int_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    return numberScript(env).prototypeToString(Kind::Int, receiver, prototypeAtomOf(env, BuiltinClassId::Int), radix);
}

Atom int_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return numberScript(env).prototypeValueOf(Kind::Int, receiver, prototypeAtomOf(env, BuiltinClassId::Int));
}

String* int_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* int_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* int_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

Atom int_cinit(IntClass* receiver, MethodEnv* env)
{
    return initIntegerClass(env, receiver, integer(-2147483647 - 1), integer(2147483647),
        NumericPrototype { methodIndex_int_closure_toString, methodIndex_int_closure_valueOf,
            methodIndex_int_closure_toExponential, methodIndex_int_closure_toPrecision,
            methodIndex_int_closure_toFixed });
}

Atom uint_iinit(uint32_t receiver, Atom value, MethodEnv* env)
{
    // Conversion of the argument is the class object's construct; the constructor only
    // runs Object's, which does nothing.
    return undefinedAtom;
}

String* uint_GS3_toString(uint32_t receiver, Atom radix, MethodEnv* env)
{
    return Number_GS3_toString(double(receiver), radix, env);
}

uint32_t uint_GS3_valueOf(uint32_t receiver, MethodEnv* env)
{
    return receiver;
}

String* uint_GS3_toExponential(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toExponential(double(receiver), p, env);
}

String* uint_GS3_toPrecision(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toPrecision(double(receiver), p, env);
}

String* uint_GS3_toFixed(uint32_t receiver, Atom p, MethodEnv* env)
{
    return Number_GS3_toFixed(double(receiver), p, env);
}

String* uint_closure_toString(Atom receiver, Atom radix, MethodEnv* env)
{
    return numberScript(env).prototypeToString(Kind::Uint, receiver, prototypeAtomOf(env, BuiltinClassId::Uint), radix);
}

Atom uint_closure_valueOf(Atom receiver, MethodEnv* env)
{
    return numberScript(env).prototypeValueOf(Kind::Uint, receiver, prototypeAtomOf(env, BuiltinClassId::Uint));
}

String* uint_closure_toExponential(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToExponential(receiver, p);
}

String* uint_closure_toPrecision(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToPrecision(receiver, p);
}

String* uint_closure_toFixed(Atom receiver, Atom p, MethodEnv* env)
{
    return numberScript(env).prototypeToFixed(receiver, p);
}

Atom uint_cinit(UIntClass* receiver, MethodEnv* env)
{
    return initIntegerClass(env, receiver, integer(0), AvmCore::uintToAtom(4294967295u),
        NumericPrototype { methodIndex_uint_closure_toString, methodIndex_uint_closure_valueOf,
            methodIndex_uint_closure_toExponential, methodIndex_uint_closure_toPrecision,
            methodIndex_uint_closure_toFixed });
}

} // namespace pondrak::corelib
