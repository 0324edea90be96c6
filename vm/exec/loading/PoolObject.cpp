#include "vm/core/PoolObject.h"

#include "vm/core/MethodInfo.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/Traits.h"

namespace pondrak {

Traits* PoolObject::newTraits(std::unique_ptr<Traits> traits)
{
    ownedTraits.push_back(std::move(traits));
    return ownedTraits.back().get();
}

std::string_view PoolObject::keepName(std::string name)
{
    m_madeNames.push_back(std::move(name));
    return m_madeNames.back();
}

Traits* PoolObject::resolveTypeName(uint32_t index, bool allowVoid)
{
    if (index == 0)
        return nullptr;
    if (index >= multinames.size())
        raiseAbcFault(kCpoolIndexRangeError, index, multinames.size());
    const MultinameConstant& m = multinames[index];
    uint32_t lookup = m.kind == constkind::kTypeName ? m.baseIndex : index;
    const MultinameConstant& named = multinames[lookup];
    std::string_view name = stringAt(named.nameIndex);
    Traits* found = nullptr;
    if (named.kind == constkind::kQName || named.kind == constkind::kMultiname)
        found = m_core->domainMgr().findTraitsByNamespaces(this, name, namespacesOf(lookup));
    QualifiedName printed = qualifiedNameAt(lookup);
    if (found == kAmbiguousTraits)
        raiseAbcFaultNamed(kAmbiguousBindingError, printed.describe());
    if (!found)
        raiseAbcFaultNamed(kClassNotFoundError, printed.describe());
    if (m.kind == constkind::kTypeName) {
        // Type arguments need the Vector classes of the core library; the generic type
        // stands for its instantiations until they exist.
        resolveTypeName(m.parameterIndex, false);
    }
    if (!allowVoid && printed.name == "void" && printed.ns.kind == NamespaceKind::Public && printed.ns.uri.empty())
        raiseAbcFault(kIllegalVoidError);
    return found;
}

namespace {

bool isIntegral(double value, double low, double high)
{
    return value >= low && value <= high && value == static_cast<double>(static_cast<int64_t>(value));
}

} // namespace

void PoolObject::checkDefaultValue(uint32_t index, uint8_t kind, Traits* type) const
{
    if (index == 0)
        return;
    auto checkRange = [&](size_t count) {
        if (index >= count)
            raiseAbcFault(kCpoolIndexRangeError, index, count);
    };
    // What the constant is, as the fit rules see it.
    enum class Value { String, Integer, Double, Namespace, Boolean, Null } value;
    double number = 0;
    switch (kind) {
    case constkind::kUtf8:
        checkRange(strings.size());
        value = Value::String;
        break;
    case constkind::kInt:
        checkRange(ints.size());
        value = Value::Integer;
        number = ints[index];
        break;
    case constkind::kUint:
        checkRange(uints.size());
        value = Value::Integer;
        number = uints[index];
        break;
    case constkind::kDouble:
        checkRange(doubles.size());
        value = Value::Double;
        number = doubles[index];
        break;
    case constkind::kFalse:
    case constkind::kTrue:
        value = Value::Boolean;
        break;
    case constkind::kNull:
        value = Value::Null;
        break;
    default:
        if (constkind::isNamespaceKind(kind)) {
            checkRange(namespaces.size());
            value = Value::Namespace;
            break;
        }
        if (!type)
            raiseAbcFault(kCorruptAbcError);
        raiseAbcFaultNamed(kIllegalDefaultValueError, type->describe());
    }
    if (!type)
        return;
    bool isNumber = value == Value::Integer || value == Value::Double;
    bool fits;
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

size_t PoolObject::memorySize() const
{
    size_t size = sizeof(*this);
    size += ints.capacity() * sizeof(int32_t) + uints.capacity() * sizeof(uint32_t)
        + doubles.capacity() * sizeof(double);
    size += namespaces.capacity() * sizeof(NamespaceConstant) + multinames.capacity() * sizeof(MultinameConstant);
    size += strings.capacity() * sizeof(StringSpan) + metadataPositions.capacity() * sizeof(uint32_t);
    for (const auto& set : namespaceSets)
        size += sizeof(set) + set.capacity() * sizeof(uint32_t);
    for (const auto& method : methods) {
        if (!method)
            continue;
        size += sizeof(MethodInfo) + method->parameterTypeIndexes.capacity() * sizeof(uint32_t)
            + method->optionalValues.capacity() * sizeof(OptionalValue);
    }
    for (const auto& traits : ownedTraits) {
        size += sizeof(Traits) + traits->traits.capacity() * sizeof(TraitRecord);
        size += traits->ownBindings().size() * (sizeof(QualifiedName) + sizeof(Binding) + 2 * sizeof(void*));
        size += traits->methodCount() * sizeof(void*) + traits->slotTypes().capacity() * sizeof(uint32_t);
    }
    size += methodNames.capacity() * sizeof(int32_t);
    return size;
}

} // namespace pondrak
