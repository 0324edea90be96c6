/*
 * Turns constant indexes of a loaded block into names and namespace keys, and owns what the loader
 * creates for it. Lookups build on each other: a method name may lead to a qualified name, that to
 * its namespaces, and each of these to a string in the block. stringAt() and namespaceAt() accept
 * any index, but the multiname lookups index directly and rely on the caller's test.
 */
#include "vm/core/PoolObject.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"

namespace pondrak {

// The version is the first four bytes, little-endian: 01 02 03 04 gives 0x04030201. The length
// test also lets a pool without a block pass a null pointer.
PoolObject::PoolObject(LoaderCore* core, const uint8_t* abcStart, size_t abcLength, int32_t apiVersion)
    : m_core(core)
    , m_abcStart(abcStart)
    , m_abcLength(abcLength)
    , m_version(abcLength >= 4 ? uint32_t(abcStart[0]) | uint32_t(abcStart[1]) << 8 | uint32_t(abcStart[2]) << 16
                  | uint32_t(abcStart[3]) << 24
                               : 0)
    , m_apiVersion(apiVersion)
{
}

// Defined here, where MethodInfo and Traits are complete types, as the unique_ptr members need for
// deletion.
PoolObject::~PoolObject() = default;

std::string_view PoolObject::stringAt(uint32_t index) const
{
    if (index == 0 || index >= strings.size())
        return {};
    const StringSpan& span = strings[index];
    // The view points into the block and has no terminating NUL; the span must have been checked
    // when it was stored.
    return { reinterpret_cast<const char*>(m_abcStart + span.offset), span.length };
}

NamespaceKey PoolObject::namespaceAt(uint32_t index) const
{
    NamespaceKey key;
    if (index == 0 || index >= namespaces.size())
        return key;
    const NamespaceConstant& ns = namespaces[index];
    switch (ns.abcKind) {
    case constkind::kPrivateNs:
        // The key also records pool and index, so private constants 3 and 5 with the same URI
        // still produce different keys.
        key.kind = NamespaceKind::Private;
        key.privatePool = this;
        key.privateIndex = index;
        break;
    case constkind::kPackageInternalNs:
        key.kind = NamespaceKind::PackageInternal;
        break;
    case constkind::kProtectedNamespace:
        key.kind = NamespaceKind::Protected;
        break;
    case constkind::kExplicitNamespace:
        key.kind = NamespaceKind::Explicit;
        break;
    case constkind::kStaticProtectedNs:
        key.kind = NamespaceKind::StaticProtected;
        break;
    // Kinds without a case of their own become Public.
    default:
        key.kind = NamespaceKind::Public;
        break;
    }
    key.uri = stringAt(ns.nameIndex);
    return key;
}

std::vector<NamespaceKey> PoolObject::namespacesOf(uint32_t multinameIndex) const
{
    const MultinameConstant& m = multinames[multinameIndex];
    std::vector<NamespaceKey> result;
    // A set takes precedence over a single namespace and keeps its order. With both indexes zero
    // the result is empty, not the public namespace.
    if (m.namespaceSetIndex) {
        for (uint32_t ns : namespaceSets[m.namespaceSetIndex])
            result.push_back(namespaceAt(ns));
    } else if (m.namespaceIndex) {
        result.push_back(namespaceAt(m.namespaceIndex));
    }
    return result;
}

QualifiedName PoolObject::qualifiedNameAt(uint32_t multinameIndex) const
{
    const MultinameConstant& m = multinames[multinameIndex];
    QualifiedName name { stringAt(m.nameIndex), {} };
    std::vector<NamespaceKey> all = namespacesOf(multinameIndex);
    // Only the first namespace of a set survives; with none, ns stays default-constructed.
    if (!all.empty())
        name.ns = all.front();
    return name;
}

std::string QualifiedName::describe() const
{
    std::string text;
    // URI "a.b" and name "C" give "a.b::C"; without a URI the text is just "C".
    if (!ns.uri.empty()) {
        text.append(ns.uri);
        text.append("::");
    }
    text.append(name);
    return text;
}

std::string PoolObject::methodName(uint32_t index) const
{
    if (index >= methodNames.size())
        return {};
    // The sign selects the table: 7 means string 7, -7 means multiname 7, and 0 means no name. The
    // negative case is bounded here because qualifiedNameAt() does not check.
    int32_t entry = methodNames[index];
    if (entry > 0)
        return std::string(stringAt(static_cast<uint32_t>(entry)));
    if (entry < 0 && static_cast<uint32_t>(-entry) < multinames.size())
        return qualifiedNameAt(static_cast<uint32_t>(-entry)).describe();
    return {};
}

Traits* PoolObject::newTraits(std::unique_ptr<Traits> traits)
{
    // Growth of the vector moves the owning pointers, not the Traits, so the returned pointer
    // stays valid.
    ownedTraits.push_back(std::move(traits));
    return ownedTraits.back().get();
}

std::string_view PoolObject::keepName(std::string name)
{
    // A deque leaves its elements in place on push_back, so earlier views stay valid; in a vector,
    // short strings stored inside the moved objects would break them.
    m_madeNames.push_back(std::move(name));
    return m_madeNames.back();
}

size_t PoolObject::memorySize() const
{
    // An estimate: the heap storage of the lookup maps and kept names is not added.
    size_t size = sizeof(*this);
    size += ints.capacity() * sizeof(int32_t) + uints.capacity() * sizeof(uint32_t)
        + doubles.capacity() * sizeof(double);
    size += namespaces.capacity() * sizeof(NamespaceConstant) + multinames.capacity() * sizeof(MultinameConstant);
    size += strings.capacity() * sizeof(StringSpan) + metadataPositions.capacity() * sizeof(uint32_t);
    for (const auto& set : namespaceSets)
        size += sizeof(set) + set.capacity() * sizeof(uint32_t);
    for (const auto& method : methods) {
        // Entries may be null and then count nothing.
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
