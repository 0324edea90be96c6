/*
 * Turns the type names of a constant pool into types and checks that default values suit the types
 * they are declared with. A name is looked up through its namespaces in the domains the pool sees,
 * and a parameterised name then resolves its argument recursively to pick or make the vector type.
 * Problems are raised as faults, so a normal return means the check passed.
 */
#include "vm/exec/loading/PoolTypes.h"

#include "vm/core/PoolObject.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/exec/types/VTableResolution.h"

namespace pondrak {

namespace {

// The name of the core library's own class of vectors of the element type (found beside Vector
// in its namespace): for int, uint, Number and the any type; empty for other types.
std::string_view ownVectorClassName(const Traits* argument)
{
    if (!argument)
        return "Vector$object";
    switch (argument->builtinType()) {
    case BUILTIN_int:
        return "Vector$int";
    case BUILTIN_uint:
        return "Vector$uint";
    case BUILTIN_number:
        return "Vector$double";
    default:
        return {};
    }
}

// The instance type of Vector.<argument> (vector: the generic Vector type): the core library's
// own class where it has one, and for other classes the type made from Vector$object that
// Vector.<T> also makes at run time. Null when the type is no Vector or the library lacks the
// class.
Traits* vectorTypeOf(PoolObject* pool, Traits* vector, Traits* argument)
{
    if (!vector || vector->builtinType() != BUILTIN_vector)
        return nullptr;
    // An int argument gives Vector$int and the any type (null) gives Vector$object itself. A class
    // such as String has no vector class of its own, so `own` is empty and the lookup finds
    // Vector$object as the base for vectorInstanceTraits.
    std::string_view own = ownVectorClassName(argument);
    Traits* found = pool->core()->domainMgr().findTraits(
        pool, { own.empty() ? "Vector$object" : own, vector->qualifiedName.ns }, LookupCaching::None);
    if (!found || !own.empty())
        return found;
    return vectorInstanceTraits(found, argument);
}

} // namespace

Traits* resolvePoolTypeName(PoolObject* pool, uint32_t index, bool allowVoid)
{
    if (index == 0)
        return nullptr;
    if (index >= pool->multinames.size())
        raiseAbcFault(kCpoolIndexRangeError, index, pool->multinames.size());
    const MultinameConstant& m = pool->multinames[index];
    // For a parameterised name the lookup and the fault messages use the generic type's entry; the
    // argument is handled after that type is known.
    uint32_t lookup = m.kind == constkind::kTypeName ? m.baseIndex : index;
    const MultinameConstant& named = pool->multinames[lookup];
    std::string_view name = pool->stringAt(named.nameIndex);
    Traits* found = nullptr;
    // Names of other kinds leave `found` null and so end in the class-not-found fault.
    if (named.kind == constkind::kQName || named.kind == constkind::kMultiname)
        found = pool->core()->domainMgr().findTraitsByNamespaces(pool, name, pool->namespacesOf(lookup));
    QualifiedName printed = pool->qualifiedNameAt(lookup);
    // The ambiguous marker is a non-null pointer to no object, so it must be caught here, before
    // `found` is used as a type.
    if (found == kAmbiguousTraits)
        raiseAbcFaultNamed(kAmbiguousBindingError, printed.describe());
    if (!found)
        raiseAbcFaultNamed(kClassNotFoundError, printed.describe());
    if (m.kind == constkind::kTypeName) {
        // Vector.<Vector.<int>> resolves the inner name first, to Vector$int, and passes that as
        // the argument of the outer one. Void is refused as an argument whatever the outer call
        // allows. When vectorTypeOf returns null, the generic type stays the answer.
        Traits* argument = resolvePoolTypeName(pool, m.parameterIndex, false);
        if (Traits* specialised = vectorTypeOf(pool, found, argument))
            found = specialised;
    }
    if (!allowVoid && printed.name == "void" && printed.ns.kind == NamespaceKind::Public && printed.ns.uri.empty())
        raiseAbcFault(kIllegalVoidError);
    return found;
}

namespace {

bool isIntegral(double value, double low, double high)
{
    // The range test comes first, so the cast to int64_t stays within what that type can hold. NaN
    // fails the comparisons, and 2.5 fails because it casts to 2.
    return value >= low && value <= high && value == static_cast<double>(static_cast<int64_t>(value));
}

} // namespace

void checkPoolDefaultValue(const PoolObject* pool, uint32_t index, uint8_t kind, Traits* type)
{
    if (index == 0)
        return;
    auto checkRange = [&](size_t count) {
        // Index 0 has returned already, so a pool of 3 entries accepts 1 and 2.
        if (index >= count)
            raiseAbcFault(kCpoolIndexRangeError, index, count);
    };
    // What the constant is, as the fit rules see it.
    enum class Value { String, Integer, Double, Namespace, Boolean, Null } value;
    double number = 0;
    switch (kind) {
    case constkind::kUtf8:
        checkRange(pool->strings.size());
        value = Value::String;
        break;
    case constkind::kInt:
        checkRange(pool->ints.size());
        value = Value::Integer;
        number = pool->ints[index];
        break;
    case constkind::kUint:
        checkRange(pool->uints.size());
        value = Value::Integer;
        number = pool->uints[index];
        break;
    case constkind::kDouble:
        checkRange(pool->doubles.size());
        value = Value::Double;
        number = pool->doubles[index];
        break;
    // Booleans and null carry their value in the kind; the index has no pool entry to match and
    // merely has to be nonzero.
    case constkind::kFalse:
    case constkind::kTrue:
        value = Value::Boolean;
        break;
    case constkind::kNull:
        value = Value::Null;
        break;
    default:
        if (constkind::isNamespaceKind(kind)) {
            checkRange(pool->namespaces.size());
            value = Value::Namespace;
            break;
        }
        if (!type)
            raiseAbcFault(kCorruptAbcError);
        raiseAbcFaultNamed(kIllegalDefaultValueError, type->describe());
    }
    // The any type takes every constant that got this far, but the index and kind are still
    // checked first.
    if (!type)
        return;
    bool isNumber = value == Value::Integer || value == Value::Double;
    bool fits;
    // Numbers are judged by value, not by constant kind: the double 3.0 fits int and 3.5 does not,
    // while the uint 4294967295 fits uint and Number but is too large for int. Null fits neither
    // the numeric types nor Boolean.
    switch (type->builtinType()) {
    case BUILTIN_boolean:
        fits = value == Value::Boolean;
        break;
    case BUILTIN_int:
        fits = isNumber && isIntegral(number, -2147483648.0, 2147483647.0);
        break;
    case BUILTIN_uint:
        fits = isNumber && isIntegral(number, 0, 4294967295.0);
        break;
    case BUILTIN_namespace:
        fits = value == Value::Namespace || value == Value::Null;
        break;
    case BUILTIN_number:
        fits = isNumber;
        break;
    case BUILTIN_object:
        fits = true;
        break;
    case BUILTIN_string:
        fits = value == Value::String || value == Value::Null;
        break;
    default:
        fits = value == Value::Null;
        break;
    }
    if (!fits)
        raiseAbcFaultNamed(kIllegalDefaultValueError, type->describe());
}

} // namespace pondrak
