#include "vm/core/ScopeChain.h"

#include "gc/EnterFrame.h"
#include "gc/GCRoot.h"
#include "vm/core/AtomWriteBarrier.h"

#include <algorithm>

namespace pondrak {

std::shared_ptr<const ScopeTypeChain> ScopeTypeChain::create(
    Traits* owner, const ScopeTypeChain* outer, const std::vector<Entry>& captured, Traits* append, Traits* extra)
{
    auto chain = std::make_shared<ScopeTypeChain>();
    chain->m_owner = owner;
    if (outer)
        chain->m_entries.assign(outer->m_entries.begin(), outer->m_entries.begin() + outer->m_size);
    chain->m_entries.insert(chain->m_entries.end(), captured.begin(), captured.end());
    if (append)
        chain->m_entries.push_back({ append, false });
    chain->m_size = static_cast<int32_t>(chain->m_entries.size());
    if (extra)
        chain->m_entries.push_back({ extra, false });
    return chain;
}

std::shared_ptr<const ScopeTypeChain> ScopeTypeChain::createFromList(Traits* owner, Traits* const* list)
{
    auto chain = std::make_shared<ScopeTypeChain>();
    chain->m_owner = owner;
    for (Traits* const* entry = list; entry && *entry; ++entry)
        chain->m_entries.push_back({ *entry, false });
    chain->m_size = std::max<int32_t>(0, static_cast<int32_t>(chain->m_entries.size()) - 1);
    return chain;
}

std::shared_ptr<const ScopeTypeChain> ScopeTypeChain::withOwner(
    Traits* owner, const std::shared_ptr<const ScopeTypeChain>& self) const
{
    if (owner == m_owner)
        return self;
    auto copy = std::make_shared<ScopeTypeChain>(*this);
    copy->m_owner = owner;
    return copy;
}

bool ScopeTypeChain::equals(const ScopeTypeChain* a, const ScopeTypeChain* b)
{
    if (a == b)
        return true;
    return a && b && a->m_size == b->m_size && a->m_owner == b->m_owner && a->m_entries == b->m_entries;
}

ScopeChain::ScopeChain(VTable* vtable, AbcEnv* abcEnv, std::shared_ptr<const ScopeTypeChain> scopeTypes,
    const ScopeChain* outer, Namespace* defaultXmlNamespace)
    : m_vtable(vtable)
    , m_abcEnv(abcEnv)
    , m_scopeTypes(std::move(scopeTypes))
    , m_defaultXmlNamespace(defaultXmlNamespace)
    , m_values(static_cast<size_t>(m_scopeTypes->size()), undefinedAtom)
{
    // The outer chain's values come first.
    if (outer) {
        size_t count = std::min(m_values.size(), outer->m_values.size());
        rootValues();
        for (size_t i = 0; i < count; ++i)
            atomStoreRooted(&m_values[i], outer->m_values[i]);
    }
}

ScopeChain::~ScopeChain()
{
    delete m_root;
    for (Atom& value : m_values)
        atomStoreRooted(&value, undefinedAtom);
}

void ScopeChain::setValue(int32_t index, Atom value)
{
    rootValues();
    atomStoreRooted(&m_values[static_cast<size_t>(index)], value);
}

void ScopeChain::rootValues()
{
    if (m_root || m_values.empty())
        return;
    grumel::EnterFrame* frame = grumel::EnterFrame::current();
    if (grumel::GC* gc = frame ? frame->currentGC() : nullptr)
        m_root = new grumel::GCRoot(gc, m_values.data(), m_values.size() * sizeof(Atom));
}

} // namespace pondrak
