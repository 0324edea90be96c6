#include "vm/core/Traits.h"

namespace pondrak {

namespace {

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
    if (kind == Kind::Class && depth < kMaxPrimarySupertypes) {
        m_primarySupertypes[depth] = this;
        m_displayPosition = depth;
    } else {
        m_displayPosition = kSecondaryPosition;
    }
}

Traits::Traits(PoolObject* pool, Traits* base, TraitsKind kind, uint16_t nativeSize, uint16_t nativeSlotOffset)
    : Traits(nullptr, nullptr, base, BUILTIN_none, kind == TraitsKind::Interface ? Kind::Interface : Kind::Class)
{
    m_pool = pool;
    m_kind = kind;
    m_nativeSize = nativeSize;
    m_nativeSlotOffset = nativeSlotOffset;
}

bool Traits::isSecondarySubtype(Traits* type)
{
    uintptr_t inverted = reinterpret_cast<uintptr_t>(type) ^ kInvertedTopBit;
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
    uint8_t position = type->m_displayPosition;
    if (position != kSecondaryPosition)
        return m_primarySupertypes[position] == type;
    if (m_lastSecondaryHit == type)
        return true;
    return isSecondarySubtype(type);
}

} // namespace pondrak
