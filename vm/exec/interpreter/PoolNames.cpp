/*
 * Turns a pool's constants into values of one core, each built the first time it is asked for and
 * then read from a table slot. Multinames draw on the string, namespace and set tables, and sets
 * draw on namespaces, so making one name may fill several tables. A pool owns a linked list of
 * such tables, one entry per core, and the two free functions at the end find the right entry
 * before reading it.
 */
#include "vm/exec/interpreter/PoolNames.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/execution/PoolConstants.h"

#include <new>

namespace pondrak {

namespace {

constexpr size_t kMultinameWords = sizeof(Multiname) / sizeof(uintptr_t);

size_t tableWords(const PoolObject* pool)
{
    return pool->doubles.size() + pool->strings.size() + pool->namespaces.size() + pool->namespaceSets.size()
        + pool->multinames.size() * kMultinameWords;
}

} // namespace

// Carves the tables out of one block, each starting where the previous one ends: with 2 doubles, 3
// strings, 1 namespace and 1 set, the multinames start at word 7. The initialisers depend on the
// members' declaration order, and the order here must match the sum in tableWords. The block is
// zeroed because a zero slot means "not made yet".
PoolNames::PoolNames(AvmCore* core, PoolObject* pool)
    : m_core(core)
    , m_pool(pool)
    , m_words(new uintptr_t[tableWords(pool)]())
    , m_doubles(reinterpret_cast<Atom*>(m_words.get()))
    , m_strings(reinterpret_cast<String**>(m_doubles + pool->doubles.size()))
    , m_namespaces(reinterpret_cast<Namespace**>(m_strings + pool->strings.size()))
    , m_sets(reinterpret_cast<NamespaceSet**>(m_namespaces + pool->namespaces.size()))
    , m_multinames(new (m_sets + pool->namespaceSets.size()) Multiname[pool->multinames.size()])
    , m_multinameMade(new bool[pool->multinames.size()]())
    , m_root(core->gc(), m_words.get(), tableWords(pool) * sizeof(uintptr_t))
{
}

// The first core's tables stay at the head, where of() finds them without a search; other cores
// walk the list. New tables are appended at the end, so existing ones never move and names already
// handed out stay valid.
PoolNames* PoolNames::forAnotherCore(AvmCore* core, PoolObject* pool)
{
    auto* names = static_cast<PoolNames*>(pool->derivedConstants.get());
    if (!names) {
        pool->derivedConstants.reset(new PoolNames(core, pool));
        return static_cast<PoolNames*>(pool->derivedConstants.get());
    }
    for (;; names = names->m_next.get()) {
        if (names->m_core == core)
            return names;
        if (!names->m_next) {
            names->m_next.reset(new PoolNames(core, pool));
            return names->m_next.get();
        }
    }
}

String* PoolNames::makeString(uint32_t index)
{
    String* string = poolString(m_core, m_pool, index);
    m_strings[index] = string;
    return string;
}

Atom PoolNames::makeDouble(uint32_t index)
{
    Atom atom = m_core->doubleToAtom(m_pool->doubles[index]);
    m_doubles[index] = atom;
    return atom;
}

Namespace* PoolNames::makeNamespace(uint32_t index)
{
    NamespaceKey key = m_pool->namespaceAt(index);
    String* uri = m_core->internStringUTF8(reinterpret_cast<const uint8_t*>(key.uri.data()), int32_t(key.uri.size()));
    Namespace* ns = m_core->newNamespaceFromURI(uri, uint32_t(key.kind));
    // Interning may return an equal namespace made earlier, so its result replaces ns. A private
    // one skips that step, which would let it be merged with another of the same uri.
    if (key.kind == NamespaceKind::Private)
        ns->incrementRef();
    else
        ns = m_core->internNamespace(ns);
    m_namespaces[index] = ns;
    return ns;
}

NamespaceSet* PoolNames::namespaceSet(uint32_t index)
{
    if (NamespaceSet* set = m_sets[index])
        return set;
    const std::vector<uint32_t>& members = m_pool->namespaceSets[index];
    NamespaceSet* set = NamespaceSet::create(m_core->gc(), int32_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
        set->setNsAt(int32_t(i), namespaceAt(members[i]));
    // Stored only once filled, so a set found in the table is complete. A member index of 0 puts
    // null in the set.
    m_sets[index] = set;
    return set;
}

const Multiname& PoolNames::makeMultiname(uint32_t index)
{
    const MultinameConstant& constant = m_pool->multinames[index];
    Multiname& out = m_multinames[index];
    // The base is decoded into its own slot and copied, so the flag and parameter index added here
    // leave it unchanged. With base 3 and parameter 7, constant 5 becomes a copy of name 3 whose
    // next index is 7.
    if (constant.kind == constkind::kTypeName) {
        out = multiname(constant.baseIndex);
        out.setFlags(out.flags() | Multiname::TypeName);
        out.setNextIndex(constant.parameterIndex);
        m_multinameMade[index] = true;
        return out;
    }
    out = Multiname();
    uint32_t flags = 0;
    switch (constant.kind) {
    case constkind::kQNameA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kQName:
        out.setNamespace(namespaceAt(constant.namespaceIndex));
        flags |= Multiname::Qualified;
        break;
    case constkind::kRtqNameA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kRtqName:
        flags |= Multiname::RuntimeNamespace | Multiname::Qualified;
        break;
    case constkind::kRtqNameLA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    case constkind::kRtqNameL:
        flags |= Multiname::RuntimeNamespace | Multiname::RuntimeName | Multiname::Qualified;
        break;
    case constkind::kMultinameA:
    case constkind::kMultinameLA:
        flags |= Multiname::Attribute;
        [[fallthrough]];
    // Kinds that look through a namespace set end here. For kMultinameLA the flags add up to
    // Attribute, NamespaceSetFlag and RuntimeName.
    default:
        out.setNamespaceSet(namespaceSet(constant.namespaceSetIndex));
        flags |= Multiname::NamespaceSetFlag;
        if (constant.kind == constkind::kMultinameL || constant.kind == constkind::kMultinameLA)
            flags |= Multiname::RuntimeName;
        break;
    }
    bool runtimeName = flags & Multiname::RuntimeName;
    // A run-time name has no constant to read, and index 0 must not reach string(), which would
    // give the empty string instead of the any name.
    if (!runtimeName && constant.nameIndex != 0)
        out.setName(string(constant.nameIndex));
    out.setFlags(flags);
    m_multinameMade[index] = true;
    return out;
}

Namespace* poolNamespace(AvmCore* core, PoolObject* pool, uint32_t index)
{
    return PoolNames::of(core, pool)->namespaceAt(index);
}

// Copies the name, so a caller that changes out does not alter the shared table entry.
void poolMultiname(AvmCore* core, PoolObject* pool, uint32_t index, Multiname& out)
{
    out = PoolNames::of(core, pool)->multiname(index);
}

} // namespace pondrak
