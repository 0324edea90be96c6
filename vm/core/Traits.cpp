/*
 * Answers subtype tests, looks up names and prints types for the VM. A constructor builds the
 * display from the base's, so the base must be constructed first. isSubtypeOf then reads one
 * display entry, or falls back to isSecondarySubtype and its two one-entry caches when the tested
 * type has no display position. Lookups walk from the type through its bases, so the nearest
 * binding wins; the by-name index is used only once the type is resolved.
 */
#include "vm/core/Traits.h"

#include <algorithm>

#include "vm/core/Namespace.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/String.h"

namespace pondrak {

namespace {

// On a 64-bit build this is bit 63, so address 0x1000 is cached as 0x8000000000001000.
constexpr uintptr_t kInvertedTopBit = uintptr_t(1) << (sizeof(uintptr_t) * 8 - 1);

} // namespace

Traits::Traits(String* name, Namespace* ns, Traits* base, uint8_t builtinType, Kind kind)
    : m_name(name)
    , m_ns(ns)
    , m_base(base)
    , m_builtinType(builtinType)
{
    uint8_t depth = 0;
    if (base) {
        for (uint8_t i = 0; i < kMaxPrimarySupertypes && base->m_primarySupertypes[i]; i++) {
            m_primarySupertypes[i] = base->m_primarySupertypes[i];
            depth = uint8_t(i + 1);
        }
    }
    // A root class takes position 0 and its direct subclass position 1. The ninth class of a chain
    // inherits eight filled entries, so like an interface it gets no entry of its own.
    if (kind == Kind::Class && depth < kMaxPrimarySupertypes) {
        m_primarySupertypes[depth] = this;
        m_displayPosition = depth;
    } else {
        m_displayPosition = kSecondaryPosition;
    }
    if (kind == Kind::Interface)
        m_kind = TraitsKind::Interface;
}

Traits::Traits(PoolObject* pool, Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t nativeSlotOffset)
    : Traits(nullptr, nullptr, base, BUILTIN_none, kind == TraitsKind::Interface ? Kind::Interface : Kind::Class)
{
    m_pool = pool;
    // Overwrites what the delegated constructor set, since that one tells only interfaces from the
    // rest.
    m_kind = kind;
    m_nativeSize = nativeSize;
    m_nativeSlotOffset = nativeSlotOffset;
}

bool Traits::isSecondarySubtype(Traits* type)
{
    uintptr_t inverted = reinterpret_cast<uintptr_t>(type) ^ kInvertedTopBit;
    // The miss is tested first, so an answer of false stays cached until another type misses. The
    // supertypes must therefore be in place before the first test.
    if (m_lastSecondaryMiss == inverted)
        return false;
    if (type == this)
        return true;
    for (Traits** entry = m_secondarySupertypes; entry && *entry; entry++) {
        if (*entry == type) {
            m_lastSecondaryHit = type;
            return true;
        }
    }
    // Types deeper than the display inherit their bases' secondary answers.
    for (Traits* base = m_base; base; base = base->m_base) {
        if (base == type) {
            m_lastSecondaryHit = type;
            return true;
        }
    }
    m_lastSecondaryMiss = inverted;
    return false;
}

bool Traits::isSubtypeOf(Traits* type)
{
    // The tested type's position picks the entry, so one comparison settles it at any depth. A
    // null type is not allowed.
    uint8_t position = type->m_displayPosition;
    if (position != kSecondaryPosition)
        return m_primarySupertypes[position] == type;
    if (m_lastSecondaryHit == type)
        return true;
    return isSecondarySubtype(type);
}

std::string Traits::describe() const
{
    return qualifiedName.describe();
}

void Traits::print(PrintWriter& writer, bool includeAllNamespaces) const
{
    if (m_name) {
        // With includeAllNamespaces off, only a non-public namespace of kind Public is written, as
        // in "a.b::Name"; a private one needs the flag.
        bool nameAlone = !m_ns || m_ns->isPublic() || (!includeAllNamespaces && m_ns->kind() != Namespace::Public);
        if (!nameAlone)
            writer.writeString(m_ns->uri()).writeCString("::");
        writer.writeString(m_name);
        return;
    }
    if (!qualifiedName.name.empty()) {
        const NamespaceKey& ns = qualifiedName.ns;
        bool isPublic = ns.kind == NamespaceKind::Public && ns.uri.empty();
        bool nameAlone = isPublic || (!includeAllNamespaces && ns.kind != NamespaceKind::Public);
        if (!nameAlone)
            writer.writeBytes(ns.uri.data(), ns.uri.size()).writeCString("::");
        writer.writeBytes(qualifiedName.name.data(), qualifiedName.name.size());
        return;
    }
    writer.writeCString("Traits@").writeHexAddr(reinterpret_cast<uintptr_t>(this));
}

std::vector<Traits*> Traits::allInterfaces() const
{
    std::vector<Traits*> result;
    std::vector<const Traits*> work;
    for (const Traits* t = this; t; t = t->m_base)
        work.push_back(t);
    // The stack pops the root base first, so its interfaces lead the result. The search of the
    // result drops duplicates and also ends cycles between interfaces.
    while (!work.empty()) {
        const Traits* t = work.back();
        work.pop_back();
        for (Traits* i : t->interfaces) {
            if (std::find(result.begin(), result.end(), i) != result.end())
                continue;
            result.push_back(i);
            work.push_back(i);
        }
    }
    return result;
}

Binding Traits::findOwnBinding(const QualifiedName& key) const
{
    auto it = m_bindings.find(key);
    return it == m_bindings.end() ? Binding {} : it->second;
}

Binding Traits::findBinding(const QualifiedName& key) const
{
    // Each type's table holds the names it inherits under its own protected namespace.
    for (const Traits* t = this; t; t = t->m_base) {
        Binding b = t->findOwnBinding(key);
        // Zero means absent: a real binding has a nonzero kind in its low three bits, so even
        // index 0 as a Method gives word 1.
        if (b.word)
            return b;
    }
    return {};
}

Binding Traits::findAnyNamespace(std::string_view name) const
{
    Binding found;
    for (const Traits* t = this; t; t = t->m_base) {
        if (t->findOwnAnyNamespace(name, found))
            return found;
    }
    return {};
}

bool Traits::findOwnAnyNamespace(std::string_view name, Binding& found) const
{
    // A table still being resolved changes: it is walked as it stands.
    if (!m_resolved) {
        for (const auto& [key, binding] : m_bindings) {
            if (key.name == name) {
                found = binding;
                return true;
            }
        }
        return false;
    }
    if (!m_bindingsByNameMade) {
        // try_emplace keeps the first binding met for a name. The index is built once, so bindings
        // added later would not show up in it.
        for (const auto& [key, binding] : m_bindings)
            m_bindingsByName.try_emplace(key.name, binding);
        m_bindingsByNameMade = true;
    }
    auto it = m_bindingsByName.find(name);
    if (it == m_bindingsByName.end())
        return false;
    found = it->second;
    return true;
}

QualifiedName Traits::baseName(const QualifiedName& key) const
{
    // Only a key in this type's own protected namespace is renamed, and only if the base has one
    // too; other keys come back unchanged.
    if (m_base && hasProtectedNamespace && m_base->hasProtectedNamespace && key.ns == protectedNamespaceKey)
        return { key.name, m_base->protectedNamespaceKey };
    return key;
}

} // namespace pondrak
