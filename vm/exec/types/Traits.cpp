#include "vm/exec/types/Traits.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/LoaderCore.h"

#include <algorithm>

namespace pondrak {

namespace {

PrintWriter* traitsOutput(const PoolObject* pool)
{
    return pool && pool->core() ? pool->core()->verbose(LoaderCore::kVerboseTraits) : nullptr;
}

void writeText(PrintWriter& out, const std::string& text)
{
    out.writeBytes(text.data(), text.size());
}

} // namespace

std::vector<Traits*> Traits::allInterfaces() const
{
    std::vector<Traits*> result;
    std::vector<const Traits*> work;
    for (const Traits* t = this; t; t = t->m_base)
        work.push_back(t);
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
        if (b.word)
            return b;
    }
    return {};
}

Binding Traits::findAnyNamespace(std::string_view name) const
{
    for (const Traits* t = this; t; t = t->m_base) {
        for (const auto& [key, binding] : t->m_bindings) {
            if (key.name == name)
                return binding;
        }
    }
    return {};
}

QualifiedName Traits::baseName(const QualifiedName& key) const
{
    if (m_base && hasProtectedNamespace && m_base->hasProtectedNamespace && key.ns == protectedNamespaceKey)
        return { key.name, m_base->protectedNamespaceKey };
    return key;
}

void Traits::resolve()
{
    if (m_resolved)
        return;
    if (m_base)
        m_base->resolve();
    for (Traits* i : interfaces)
        i->resolve();
    // Interfaces answer is-tests through the secondary list.
    m_secondaryList = allInterfaces();
    if (!m_secondaryList.empty()) {
        m_secondaryList.push_back(nullptr);
        setSecondarySupertypes(m_secondaryList.data());
    }

    m_bindings.clear();
    m_ownSlots.clear();
    m_slotCount = m_base ? m_base->m_slotCount : 0;
    m_methods = m_base ? m_base->m_methods : std::vector<MethodInfo*> {};
    m_slotTypes = m_base ? m_base->m_slotTypes : std::vector<uint32_t> {};
    if (m_base && hasProtectedNamespace && m_base->hasProtectedNamespace) {
        for (const auto& [key, binding] : m_base->m_bindings) {
            if (key.ns == m_base->protectedNamespaceKey)
                m_bindings[{ key.name, protectedNamespaceKey }] = binding;
        }
    }

    uint32_t baseSlotCount = m_slotCount;
    bindTraits();
    layoutSlots(baseSlotCount);

    // Interfaces implemented through public names are reached under the interface's names too.
    if (!isInterface()) {
        for (Traits* i : allInterfaces()) {
            if (m_base && m_base->isSubtypeOf(i))
                continue;
            for (const auto& [key, b] : i->m_bindings) {
                Binding c = findBinding(key);
                if (c.word && (c.kind() == BindingKind::Method) == (b.kind() == BindingKind::Method))
                    continue;
                Binding pub = findBinding({ key.name, {} });
                if (pub.word && (pub.kind() == BindingKind::Method) == (b.kind() == BindingKind::Method))
                    m_bindings[key] = pub;
            }
        }
    }

    // Overrides: every dispatch id the base has whose method changed.
    if (m_base) {
        for (uint32_t id = 0; id < m_base->m_methods.size(); ++id) {
            MethodInfo* overridden = m_base->m_methods[id];
            MethodInfo* overriding = m_methods[id];
            if (overridden && overriding && overridden != overriding)
                checkOverrideSignature(overridden, overriding);
        }
    }
    if (!isInterface())
        checkInterfaces();
    // The signatures of the type's own methods.
    if (init)
        init->resolveSignature();
    for (const TraitRecord& trait : traits) {
        if (trait.method)
            trait.method->resolveSignature();
    }
    m_resolved = true;
    if (PrintWriter* out = traitsOutput(m_pool)) {
        out->writeCString("Resolved ");
        writeText(*out, describe());
        out->writeChar('\n');
    }
}

void Traits::bindTraits()
{
    uint32_t baseSlots = m_slotCount;
    // Declared slot ids hold only when every base with slots comes from the same block.
    bool honoursSlotIds = true;
    for (const Traits* t = m_base; t; t = t->m_base) {
        if (t->m_slotCount && t->m_pool != m_pool)
            honoursSlotIds = false;
    }
    uint32_t nextSlot = baseSlots;
    std::vector<bool> assigned;
    for (const TraitRecord& trait : traits) {
        switch (trait.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
        case TraitKind::Class: {
            if (isInterface())
                raiseAbcFaultNamed(kIllegalSlotInInterfaceError, describe());
            uint32_t index;
            if (honoursSlotIds && trait.slotId > 0) {
                if (trait.slotId > traits.size() + baseSlots)
                    raiseAbcFault(kCorruptAbcError);
                index = trait.slotId - 1;
            } else {
                index = std::max(nextSlot, m_slotCount);
            }
            if (index < baseSlots)
                raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), describe());
            // A slot may not hide anything of the base, nor share a name within its type.
            if (m_base && m_base->findBinding(baseName(trait.name)).word)
                raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), describe());
            if (findOwnBinding(trait.name).word)
                raiseAbcFault(kCorruptAbcError);
            m_slotCount = std::max(m_slotCount, index + 1);
            nextSlot = std::max(nextSlot, index + 1);
            if (m_slotTypes.size() < m_slotCount)
                m_slotTypes.resize(m_slotCount, 0);
            if (assigned.size() < m_slotCount)
                assigned.resize(m_slotCount, false);
            if (assigned[index])
                raiseAbcFault(kCorruptAbcError);
            assigned[index] = true;
            m_slotTypes[index] = trait.kind == TraitKind::Class ? 0 : trait.typeIndex;
            m_bindings[trait.name]
                = Binding::make(index, trait.kind == TraitKind::Slot ? BindingKind::Var : BindingKind::Const);
            m_ownSlots.push_back({ &trait, index });
            break;
        }
        case TraitKind::Method:
            bindMethod(trait);
            break;
        case TraitKind::Getter:
        case TraitKind::Setter:
            bindAccessor(trait);
            break;
        }
    }
}

uint8_t Traits::slotKindOfType(const Traits* type)
{
    if (!type)
        return SlotAtom;
    switch (type->builtinType()) {
    case BUILTIN_boolean:
        return SlotBoolean;
    case BUILTIN_int:
        return SlotInt;
    case BUILTIN_uint:
        return SlotUint;
    case BUILTIN_number:
        return SlotDouble;
    case BUILTIN_string:
        return SlotString;
    case BUILTIN_namespace:
        return SlotNamespace;
    case BUILTIN_object:
    case BUILTIN_void:
        return SlotAtom;
    default:
        return SlotObject;
    }
}

void Traits::layoutSlots(uint32_t baseSlotCount)
{
    // The new slots go after the base's: at the native slot offset when one is given, else
    // where the base's dynamic property table was (it moves behind them), else at the end of
    // the base's instances; never inside the fields of a native instance larger than its
    // base's.
    if (m_nativeSlotOffset)
        m_slotAreaStart = m_nativeSlotOffset;
    else if (m_base)
        m_slotAreaStart = std::max<uint32_t>(
            m_base->m_tableOffset ? m_base->m_tableOffset : m_base->m_totalSize, (m_nativeSize + 7) & ~7u);
    else
        m_slotAreaStart = m_nativeSize;

    struct OwnSlot {
        uint32_t index;
        uint8_t kind;
        Traits* type;
    };
    std::vector<OwnSlot> own;
    std::vector<bool> declared(m_slotCount, false);
    for (const auto& [traitPointer, slotIndex] : m_ownSlots) {
        const TraitRecord& trait = *traitPointer;
        Traits* type = trait.kind == TraitKind::Class ? nullptr : m_pool->resolveTypeName(trait.typeIndex, false);
        if (trait.kind != TraitKind::Class)
            m_pool->checkDefaultValue(trait.valueIndex, trait.valueKind, type);
        uint8_t kind = trait.kind == TraitKind::Class ? uint8_t(SlotObject) : slotKindOfType(type);
        own.push_back({ slotIndex, kind, type });
        declared[slotIndex] = true;
    }
    // Slots whose ids the block skipped hold untyped values.
    for (uint32_t index = baseSlotCount; index < m_slotCount; ++index) {
        if (declared[index])
            continue;
        own.push_back({ index, SlotAtom, nullptr });
        if (PrintWriter* out = traitsOutput(m_pool)) {
            out->writeCString("WARNING: slot ").writeUint(index + 1).writeCString(" on ");
            writeText(*out, describe());
            out->writeCString(" not defined by compiler.  Using *\n");
        }
    }

    uint32_t narrow = 0, pointers = 0, doubles = 0;
    for (const OwnSlot& slot : own) {
        if (slot.kind >= SlotInt && slot.kind <= SlotBoolean)
            ++narrow;
        else if (slot.kind == SlotDouble)
            ++doubles;
        else
            ++pointers;
    }
    auto align8 = [](uint32_t offset) { return (offset + 7) & ~7u; };
    uint32_t narrowOffset = m_slotAreaStart;
    uint32_t pointerOffset = narrowOffset + 4 * narrow;
    if (pointers)
        pointerOffset = align8(pointerOffset);
    uint32_t doubleOffset = pointerOffset + 8 * pointers;
    if (doubles)
        doubleOffset = align8(doubleOffset);
    uint32_t end = doubleOffset + 8 * doubles;

    // Inherited slots keep the places and types the base gave them.
    m_slotOffsets = m_base ? m_base->m_slotOffsets : std::vector<uint32_t> {};
    m_slotOffsets.resize(m_slotCount, 0);
    m_slotDeclaredTypes = m_base ? m_base->m_slotDeclaredTypes : std::vector<Traits*> {};
    m_slotDeclaredTypes.resize(m_slotCount, nullptr);
    for (const OwnSlot& slot : own)
        m_slotDeclaredTypes[slot.index] = slot.type;
    for (const OwnSlot& slot : own) {
        uint32_t* next = slot.kind == SlotDouble
            ? &doubleOffset
            : (slot.kind >= SlotInt && slot.kind <= SlotBoolean ? &narrowOffset : &pointerOffset);
        m_slotOffsets[slot.index] = *next << 2 | slot.kind;
        *next += slot.kind == SlotDouble || !(slot.kind >= SlotInt && slot.kind <= SlotBoolean) ? 8 : 4;
    }

    m_totalSize = align8(end);
    bool baseHasTable = m_base && m_base->m_base && m_base->m_tableOffset;
    if ((flags() & traitsflag::kDynamic) || baseHasTable) {
        m_tableOffset = align8(m_totalSize);
        m_totalSize = m_tableOffset + 16;
    }

    // Traced words of the whole slot area, base slots included.
    m_slotBitmap.assign(1, 1);
    for (uint32_t index = 0; index < m_slotCount; ++index) {
        uint32_t word = m_slotOffsets[index];
        uint8_t kind = word & 15;
        uint32_t offset = (word & ~15u) >> 2;
        if (kind > SlotObject || offset < m_nativeSize)
            continue;
        uint32_t bit = (offset - m_nativeSize) / 4 + 2;
        if (m_slotBitmap.size() <= bit / 64)
            m_slotBitmap.resize(bit / 64 + 1, 0);
        m_slotBitmap[bit / 64] |= uint64_t(1) << (bit % 64);
        m_slotBitmap[0] |= 2;
    }
    // Longer maps live outside the word.
    if (m_slotBitmap.size() > 1)
        m_slotBitmap[0] &= ~uint64_t(1);
}

Binding Traits::checkOverride(const TraitRecord& trait) const
{
    Binding b = m_base ? m_base->findBinding(baseName(trait.name)) : Binding {};
    bool hasOverride = (trait.attributes & traitattr::kOverride) != 0;
    bool legal;
    switch (b.kind()) {
    case BindingKind::None:
        legal = !hasOverride;
        break;
    case BindingKind::Method:
        legal = trait.kind == TraitKind::Method && hasOverride;
        break;
    case BindingKind::Getter:
        legal = (trait.kind == TraitKind::Getter && hasOverride) || (trait.kind == TraitKind::Setter && !hasOverride);
        break;
    case BindingKind::Setter:
        legal = (trait.kind == TraitKind::Setter && hasOverride) || (trait.kind == TraitKind::Getter && !hasOverride);
        break;
    case BindingKind::GetSet:
        legal = trait.kind != TraitKind::Method && hasOverride;
        break;
    default:
        legal = false;
        break;
    }
    if (!legal) {
        if (PrintWriter* out = traitsOutput(m_pool)) {
            out->writeCString("illegal override in ");
            writeText(*out, describe());
            out->writeCString(": ");
            writeText(*out, trait.name.describe());
            out->writeChar('\n');
        }
        raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), describe());
    }
    return b;
}

void Traits::checkNotFinal(uint32_t dispatchId)
{
    MethodInfo* baseMethod = m_base ? m_base->methodAt(dispatchId) : nullptr;
    if (baseMethod && baseMethod->hasFlag(methodflag::kFinal)) {
        if (PrintWriter* out = traitsOutput(m_pool)) {
            out->writeCString("illegal override of final ");
            writeText(*out, baseMethod->buildName());
            out->writeCString("() in ");
            writeText(*out, describe());
            out->writeChar('\n');
        }
        raiseAbcFaultNamed(
            kIllegalOverrideError, std::string(baseMethod->pool()->stringAt(baseMethod->nameIndex)) + "()", describe());
    }
}

void Traits::bindMethod(const TraitRecord& trait)
{
    Binding own = findOwnBinding(trait.name);
    if (own.word && own.kind() != BindingKind::Method)
        raiseAbcFault(kCorruptAbcError);
    Binding found = checkOverride(trait);
    uint32_t id;
    if (found.kind() == BindingKind::None) {
        id = static_cast<uint32_t>(m_methods.size());
        m_methods.push_back(nullptr);
    } else if (found.kind() == BindingKind::Method) {
        id = found.index();
        checkNotFinal(id);
    } else {
        raiseAbcFault(kCorruptAbcError);
    }
    m_bindings[trait.name] = Binding::make(id, BindingKind::Method);
    m_methods[id] = trait.method;
}

void Traits::bindAccessor(const TraitRecord& trait)
{
    bool isGetter = trait.kind == TraitKind::Getter;
    Binding found = findOwnBinding(trait.name);
    bool fromBase = false;
    if (!found.word) {
        found = checkOverride(trait);
        fromBase = found.word != 0;
    }
    Binding bound;
    if (!found.word) {
        uint32_t id = static_cast<uint32_t>(m_methods.size());
        m_methods.resize(id + 2, nullptr);
        bound = Binding::make(id, isGetter ? BindingKind::Getter : BindingKind::Setter);
    } else if (found.isAccessor()) {
        bool hasOther = isGetter ? found.hasSetter() : found.hasGetter();
        bound = hasOther ? Binding::make(found.index(), BindingKind::GetSet) : found;
    } else {
        raiseAbcFault(kCorruptAbcError);
    }
    uint32_t id = bound.index() + (isGetter ? 0 : 1);
    if (fromBase)
        checkNotFinal(id);
    m_bindings[trait.name] = bound;
    m_methods[id] = trait.method;
}

void Traits::checkOverrideSignature(MethodInfo* overridden, MethodInfo* overriding) const
{
    if (overridden == overriding)
        return;
    auto fail = [&]() {
        raiseAbcFaultNamed(
            kIllegalOverrideError, std::string(overriding->pool()->stringAt(overriding->nameIndex)), describe());
    };
    PoolObject* vPool = overridden->pool();
    PoolObject* oPool = overriding->pool();
    if (vPool->resolveTypeName(overridden->returnTypeIndex, true)
        != oPool->resolveTypeName(overriding->returnTypeIndex, true))
        fail();
    if (overridden->parameterCount() != overriding->parameterCount()
        || overridden->optionalCount() != overriding->optionalCount()) {
        Traits* declarer = overridden->declarer();
        bool lenient = declarer && declarer->qualifiedName.ns.kind == NamespaceKind::Public
            && declarer->qualifiedName.ns.uri == "glimt.geom"
            && overridden->requiredCount() == overriding->requiredCount();
        if (!lenient)
            fail();
    }
    // Only the parameters that both signatures have are compared: the lenient case above lets
    // the overriding method have more, and the overridden one has no entries for them.
    int32_t shared = std::min(overridden->parameterCount(), overriding->parameterCount());
    for (int32_t i = 0; i < shared; ++i) {
        if (vPool->resolveTypeName(overridden->parameterTypeIndexes[i], false)
            != oPool->resolveTypeName(overriding->parameterTypeIndexes[i], false))
            fail();
    }
    if (overridden->hasFlag(methodflag::kUnboxThis))
        overriding->setFlag(methodflag::kUnboxThis);
}

void Traits::checkInterfaces() const
{
    for (Traits* i : allInterfaces()) {
        for (const auto& [key, b] : i->m_bindings) {
            Binding c = findBinding(key);
            bool matches = b.kind() == BindingKind::Method ? c.kind() == BindingKind::Method
                                                           : (b.isAccessor() && c.isAccessor());
            if (!matches)
                raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), describe());
            if (b.kind() == BindingKind::Method) {
                checkOverrideSignature(i->methodAt(b.index()), methodAt(c.index()));
                continue;
            }
            if (b.hasGetter()) {
                if (!c.hasGetter())
                    raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), describe());
                checkOverrideSignature(i->methodAt(b.index()), methodAt(c.index()));
            }
            if (b.hasSetter()) {
                if (!c.hasSetter())
                    raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), describe());
                checkOverrideSignature(i->methodAt(b.index() + 1), methodAt(c.index() + 1));
            }
        }
    }
}

std::optional<AbcFault> resolveBlockTypes(PoolObject* pool)
{
    try {
        for (Traits* t : pool->instances)
            t->resolve();
        for (Traits* t : pool->classes)
            t->resolve();
        for (Traits* t : pool->scripts)
            t->resolve();
    } catch (const AbcFault& fault) {
        return fault;
    }
    return std::nullopt;
}

} // namespace pondrak
