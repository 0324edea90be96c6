/*
 * Maps builtin type numbers to the core library's types and judges from an atom's tag whether a
 * value already fits such a type. ClassClosure::coerceValue uses that judgement to skip the full
 * conversion, so a false answer only means that the conversion has to decide.
 */
#include "vm/core/BuiltinTraits.h"

#include "vm/core/Traits.h"

namespace pondrak {

Traits* BuiltinTraits::forBuiltinType(uint8_t type) const
{
    switch (type) {
    case BUILTIN_array:
        return arrayTraits;
    case BUILTIN_boolean:
        return booleanTraits;
    case BUILTIN_class:
        return classTraits;
    case BUILTIN_date:
        return dateTraits;
    case BUILTIN_error:
        return errorTraits;
    case BUILTIN_function:
        return functionTraits;
    case BUILTIN_int:
        return intTraits;
    case BUILTIN_math:
        return mathTraits;
    case BUILTIN_methodClosure:
        return methodClosureTraits;
    case BUILTIN_namespace:
        return namespaceTraits;
    case BUILTIN_null:
        return nullTraits;
    case BUILTIN_number:
        return numberTraits;
    case BUILTIN_object:
        return objectTraits;
    case BUILTIN_qName:
        return qNameTraits;
    case BUILTIN_regexp:
        return regexpTraits;
    case BUILTIN_string:
        return stringTraits;
    case BUILTIN_uint:
        return uintTraits;
    case BUILTIN_vector:
        return vectorTraits;
    case BUILTIN_vectorDouble:
        return vectorDoubleTraits;
    case BUILTIN_vectorInt:
        return vectorIntTraits;
    case BUILTIN_vectorObject:
        return vectorObjectTraits;
    case BUILTIN_vectorUint:
        return vectorUintTraits;
    case BUILTIN_void:
        return voidTraits;
    case BUILTIN_xmlList:
        return xmlListTraits;
    case BUILTIN_xml:
        return xmlTraits;
    default:
        // A null can also come from a known number's field before the core library's block is
        // loaded, so it does not prove that the number is unknown.
        return nullptr;
    }
}

bool isDirectPass(uint8_t builtinType, Atom value)
{
    // Every atom below 4 is a null of some kind.
    if (value < kSpecialType)
        return builtinType == BUILTIN_null;
    switch (atomKind(value)) {
    case kObjectType:
        // The tag does not tell an object's class, so an Array instance is not recognised even for
        // BUILTIN_array.
        return builtinType == BUILTIN_object;
    case kStringType:
        return builtinType == BUILTIN_object || builtinType == BUILTIN_string;
    case kNamespaceType:
        return builtinType == BUILTIN_namespace || builtinType == BUILTIN_object;
    case kSpecialType:
        return builtinType == BUILTIN_void;
    case kBooleanType:
        return builtinType == BUILTIN_boolean || builtinType == BUILTIN_object;
    default: // Integers and doubles.
        // Doubles share this branch and 3.5 does not fit an int, so even the integer 3 gets false
        // for BUILTIN_int and goes through the conversion.
        return builtinType == BUILTIN_number || builtinType == BUILTIN_object;
    }
}

} // namespace pondrak
