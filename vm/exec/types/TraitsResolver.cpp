/*
 * Turns the trait records of a type into what execution uses: bindings from names to slots or
 * dispatch ids, a method table, slot offsets and a map of traced slots. resolve() drives the work
 * on one type and leaves the results in the Traits object; the resolver itself holds just a
 * reference. Bases and interfaces come first, because a type starts from copies of its base's
 * tables and then adds or replaces entries. Binding precedes layout, and both precede the override
 * and interface checks, which read the finished bindings. A failed check raises an AbcFault, which
 * resolveBlockTypes() turns into a return value.
 */
#include "vm/exec/types/TraitsResolver.h"
#include "vm/exec/loading/PoolTypes.h"

#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/MethodSignature.h"

#include <algorithm>

namespace pondrak {

namespace {

// Gives null when there is no pool or core, so callers test the result before they build any
// message text.
PrintWriter* traitsOutput(const PoolObject* pool)
{
    return pool && pool->core() ? pool->core()->verbose(LoaderCore::kVerboseTraits) : nullptr;
}

void writeText(PrintWriter& out, const std::string& text)
{
    out.writeBytes(text.data(), text.size());
}

} // namespace

void resolveTraits(Traits* traits)
{
    TraitsResolver(*traits).resolve();
}

void TraitsResolver::resolve()
{
    // The same base or interface is reached from many types; this test ends the repeated visits at
    // once.
    if (self.m_resolved)
        return;
    if (self.m_base)
        TraitsResolver(*self.m_base).resolve();
    for (Traits* i : self.interfaces)
        TraitsResolver(*i).resolve();
    // Interfaces answer is-tests through the secondary list.
    self.m_secondaryList = self.allInterfaces();
    // The list is handed over as a raw pointer whose end is marked by a null entry, so
    // m_secondaryList must not grow after this point: that could move its storage.
    if (!self.m_secondaryList.empty()) {
        self.m_secondaryList.push_back(nullptr);
        self.setSecondarySupertypes(self.m_secondaryList.data());
    }

    // Inherited slots and methods keep the indexes they have in the base, because the tables start
    // as copies of the base's. Clearing first also drops whatever an earlier attempt left behind
    // when it ended in a fault.
    self.m_bindings.clear();
    self.m_ownSlots.clear();
    self.m_slotCount = self.m_base ? self.m_base->m_slotCount : 0;
    self.m_methods = self.m_base ? self.m_base->m_methods : std::vector<MethodInfo*> {};
    self.m_slotTypes = self.m_base ? self.m_base->m_slotTypes : std::vector<uint32_t> {};
    // Protected members of the base are entered again under this type's own protected namespace,
    // with the same binding and so the same slot or dispatch id. The base's bindings already hold
    // such copies from its own base, so the names pass down a chain of types one step at a time.
    if (self.m_base && self.hasProtectedNamespace && self.m_base->hasProtectedNamespace) {
        for (const auto& [key, binding] : self.m_base->m_bindings) {
            if (key.ns == self.m_base->protectedNamespaceKey)
                self.m_bindings[{ key.name, self.protectedNamespaceKey }] = binding;
        }
    }

    // Taken before bindTraits() raises m_slotCount; layoutSlots() needs the old count to tell
    // inherited slots from new ones.
    uint32_t baseSlotCount = self.m_slotCount;
    bindTraits();
    layoutSlots(baseSlotCount);

    // Interfaces implemented through public names are reached under the interface's names too.
    if (!self.isInterface()) {
        for (Traits* i : self.allInterfaces()) {
            if (self.m_base && self.m_base->isSubtypeOf(i))
                continue;
            for (const auto& [key, b] : i->m_bindings) {
                // A binding found under the interface's own key is kept if both sides are methods
                // or both are not. Otherwise the public member of the same name is entered under
                // that key, which is the one checkInterfaces() looks up later.
                Binding c = self.findBinding(key);
                if (c.word && (c.kind() == BindingKind::Method) == (b.kind() == BindingKind::Method))
                    continue;
                Binding pub = self.findBinding({ key.name, {} });
                if (pub.word && (pub.kind() == BindingKind::Method) == (b.kind() == BindingKind::Method))
                    self.m_bindings[key] = pub;
            }
        }
    }

    // Overrides: every dispatch id the base has whose method changed.
    if (self.m_base) {
        // m_methods began as a copy of the base's table, so an id below the base's size stands for
        // the same member in both, and a different pointer there means an override. Empty entries,
        // such as the unused half of an accessor pair, have nothing to compare.
        for (uint32_t id = 0; id < self.m_base->m_methods.size(); ++id) {
            MethodInfo* overridden = self.m_base->m_methods[id];
            MethodInfo* overriding = self.m_methods[id];
            if (overridden && overriding && overridden != overriding)
                checkOverrideSignature(overridden, overriding);
        }
    }
    if (!self.isInterface())
        checkInterfaces();
    // The signatures of the type's own methods.
    if (self.init)
        resolveSignature(self.init);
    for (const TraitRecord& trait : self.traits) {
        if (trait.method)
            resolveSignature(trait.method);
    }
    // Set last, so a fault raised anywhere above leaves the type unresolved and a later call does
    // the whole work again.
    self.m_resolved = true;
    if (PrintWriter* out = traitsOutput(self.m_pool)) {
        out->writeCString("Resolved ");
        writeText(*out, self.describe());
        out->writeChar('\n');
    }
}

// Walks the records in declaration order. Slots get an index and their offsets follow in
// layoutSlots(); methods and accessors get a dispatch id and enter m_methods right away.
void TraitsResolver::bindTraits()
{
    uint32_t baseSlots = self.m_slotCount;
    // Declared slot ids hold only when every base with slots comes from the same block.
    bool honoursSlotIds = true;
    for (const Traits* t = self.m_base; t; t = t->m_base) {
        if (t->m_slotCount && t->m_pool != self.m_pool)
            honoursSlotIds = false;
    }
    uint32_t nextSlot = baseSlots;
    std::vector<bool> assigned;
    for (const TraitRecord& trait : self.traits) {
        switch (trait.kind) {
        case TraitKind::Slot:
        case TraitKind::Const:
        case TraitKind::Class: {
            if (self.isInterface())
                raiseAbcFaultNamed(kIllegalSlotInInterfaceError, self.describe());
            // Declared slot ids count from 1 and include the base's slots. With 2 base slots and 3
            // traits, id 5 is the highest accepted and becomes index 4; a following slot with id 0
            // gets index 5, while indexes 2 and 3 stay open for a later id or for layoutSlots() to
            // fill. The upper limit keeps a huge id from driving the resizes below.
            uint32_t index;
            if (honoursSlotIds && trait.slotId > 0) {
                if (trait.slotId > self.traits.size() + baseSlots)
                    raiseAbcFault(kCorruptAbcError);
                index = trait.slotId - 1;
            } else {
                index = std::max(nextSlot, self.m_slotCount);
            }
            // An index in the base's range would take over a slot that the base already uses with
            // a type of its own.
            if (index < baseSlots)
                raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), self.describe());
            // A slot may not hide anything of the base, nor share a name within its type.
            if (self.m_base && self.m_base->findBinding(self.baseName(trait.name)).word)
                raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), self.describe());
            if (self.findOwnBinding(trait.name).word)
                raiseAbcFault(kCorruptAbcError);
            self.m_slotCount = std::max(self.m_slotCount, index + 1);
            nextSlot = std::max(nextSlot, index + 1);
            if (self.m_slotTypes.size() < self.m_slotCount)
                self.m_slotTypes.resize(self.m_slotCount, 0);
            // Detects two traits that claim one index. Entries below baseSlots stay false, since
            // such an index has already been refused.
            if (assigned.size() < self.m_slotCount)
                assigned.resize(self.m_slotCount, false);
            if (assigned[index])
                raiseAbcFault(kCorruptAbcError);
            assigned[index] = true;
            // Class traits are recorded with type index 0 and, like Const traits, bind as
            // constants.
            self.m_slotTypes[index] = trait.kind == TraitKind::Class ? 0 : trait.typeIndex;
            self.m_bindings[trait.name]
                = Binding::make(index, trait.kind == TraitKind::Slot ? BindingKind::Var : BindingKind::Const);
            // The record is kept by address until layoutSlots() reads it, so self.traits must not
            // be resized in between.
            self.m_ownSlots.push_back({ &trait, index });
            break;
        }
        case TraitKind::Method:
            bindMethod(trait);
            break;
        case TraitKind::Getter:
        case TraitKind::Setter:
            bindAccessor(trait);
            break;
        case TraitKind::Function:
            // The reader refuses function traits, so none reaches a type.
            break;
        }
    }
}

// Object and void share atom storage with untyped slots. A type without a case of its own, such as
// an ordinary class, is stored as SlotObject.
uint8_t TraitsResolver::slotKindOfType(const Traits* type)
{
    if (!type)
        return Traits::SlotAtom;
    switch (type->builtinType()) {
    case BUILTIN_boolean:
        return Traits::SlotBoolean;
    case BUILTIN_int:
        return Traits::SlotInt;
    case BUILTIN_uint:
        return Traits::SlotUint;
    case BUILTIN_number:
        return Traits::SlotDouble;
    case BUILTIN_string:
        return Traits::SlotString;
    case BUILTIN_namespace:
        return Traits::SlotNamespace;
    case BUILTIN_object:
    case BUILTIN_void:
        return Traits::SlotAtom;
    default:
        return Traits::SlotObject;
    }
}

// Works in passes: gather the slots to place, count them by size to find where each group starts,
// hand out the offsets, then add the dynamic property table and build the traced map. The base
// must be laid out already, since its offsets, size and table position are read here.
void TraitsResolver::layoutSlots(uint32_t baseSlotCount)
{
    // The new slots go after the base's: at the native slot offset when one is given, else
    // where the base's dynamic property table was (it moves behind them), else at the end of
    // the base's instances; never inside the fields of a native instance larger than its
    // base's.
    if (self.m_nativeSlotOffset)
        self.m_slotAreaStart = self.m_nativeSlotOffset;
    else if (self.m_base)
        self.m_slotAreaStart
            = std::max<uint32_t>(self.m_base->m_tableOffset ? self.m_base->m_tableOffset : self.m_base->m_totalSize,
                (self.m_nativeSize + 7) & ~7u);
    else
        self.m_slotAreaStart = self.m_nativeSize;

    struct OwnSlot {
        uint32_t index;
        uint8_t kind;
        Traits* type;
    };
    // Holds the slots that get a place in this type: declared ones, skipped ids and, when they
    // have to move, the inherited ones.
    std::vector<OwnSlot> own;
    std::vector<bool> declared(self.m_slotCount, false);
    self.m_slotDefaults.clear();
    for (const auto& [traitPointer, slotIndex] : self.m_ownSlots) {
        const TraitRecord& trait = *traitPointer;
        Traits* type
            = trait.kind == TraitKind::Class ? nullptr : resolvePoolTypeName(self.m_pool, trait.typeIndex, false);
        if (trait.kind != TraitKind::Class)
            checkPoolDefaultValue(self.m_pool, trait.valueIndex, trait.valueKind, type);
        uint8_t kind = trait.kind == TraitKind::Class ? uint8_t(Traits::SlotObject) : slotKindOfType(type);
        own.push_back({ slotIndex, kind, type });
        declared[slotIndex] = true;
        // A default is recorded for an explicit value, and also for atom and double slots without
        // one. Slots of the other kinds get no entry unless the trait names a value.
        if (trait.kind != TraitKind::Class
            && (trait.valueKind != 0 || kind == Traits::SlotAtom || kind == Traits::SlotDouble))
            self.m_slotDefaults.push_back({ slotIndex, trait.valueKind, trait.valueIndex });
    }
    // Slots whose ids the block skipped hold untyped values.
    for (uint32_t index = baseSlotCount; index < self.m_slotCount; ++index) {
        if (declared[index])
            continue;
        own.push_back({ index, Traits::SlotAtom, nullptr });
        if (PrintWriter* out = traitsOutput(self.m_pool)) {
            out->writeCString("WARNING: slot ").writeUint(index + 1).writeCString(" on ");
            writeText(*out, self.describe());
            out->writeCString(" not defined by compiler.  Using *\n");
        }
    }

    // A native instance larger than its base's would hold the base's slots inside its own
    // fields (a native class over a script class with variables): those slots move behind the
    // fields with the new ones, keeping their kinds and types. Every slot is reached through
    // the object's own traits, so the base's code finds them where they went.
    bool moveInherited = false;
    // A slot word is the byte offset shifted left by 2 with the kind in the low 4 bits, which
    // works because offsets are multiples of 4. Offset 44 is stored as 176 plus the kind; masking
    // with ~15 and shifting right by 2 gives 44 again. One inherited slot inside the native fields
    // is enough to move all of them.
    for (uint32_t index = 0; self.m_base && !self.m_nativeSlotOffset && index < baseSlotCount; ++index)
        moveInherited |= ((self.m_base->m_slotOffsets[index] & ~15u) >> 2) < self.m_nativeSize;
    for (uint32_t index = 0; moveInherited && index < baseSlotCount; ++index)
        own.push_back({ index, uint8_t(self.m_base->m_slotOffsets[index] & 15), self.m_base->m_slotDeclaredTypes[index] });

    // Slots are grouped as 4-byte, then 8-byte non-double, then double. From a start of 40, three
    // narrow slots take 40, 44 and 48, two pointers are aligned from 52 to 56 and 64, and one
    // double lands at 72, so the end is 80. Alignment is skipped for an empty group, which avoids
    // needless padding.
    uint32_t narrow = 0, pointers = 0, doubles = 0;
    for (const OwnSlot& slot : own) {
        if (slot.kind >= Traits::SlotInt && slot.kind <= Traits::SlotBoolean)
            ++narrow;
        else if (slot.kind == Traits::SlotDouble)
            ++doubles;
        else
            ++pointers;
    }
    auto align8 = [](uint32_t offset) { return (offset + 7) & ~7u; };
    uint32_t narrowOffset = self.m_slotAreaStart;
    uint32_t pointerOffset = narrowOffset + 4 * narrow;
    if (pointers)
        pointerOffset = align8(pointerOffset);
    uint32_t doubleOffset = pointerOffset + 8 * pointers;
    if (doubles)
        doubleOffset = align8(doubleOffset);
    uint32_t end = doubleOffset + 8 * doubles;

    // Inherited slots keep the places and types the base gave them.
    self.m_slotOffsets = self.m_base ? self.m_base->m_slotOffsets : std::vector<uint32_t> {};
    self.m_slotOffsets.resize(self.m_slotCount, 0);
    self.m_slotDeclaredTypes = self.m_base ? self.m_base->m_slotDeclaredTypes : std::vector<Traits*> {};
    self.m_slotDeclaredTypes.resize(self.m_slotCount, nullptr);
    for (const OwnSlot& slot : own)
        self.m_slotDeclaredTypes[slot.index] = slot.type;
    // The three group offsets now serve as cursors, each moving on by the size of the slot just
    // placed. For a moved inherited slot this overwrites the word copied from the base.
    for (const OwnSlot& slot : own) {
        uint32_t* next = slot.kind == Traits::SlotDouble
            ? &doubleOffset
            : (slot.kind >= Traits::SlotInt && slot.kind <= Traits::SlotBoolean ? &narrowOffset : &pointerOffset);
        self.m_slotOffsets[slot.index] = *next << 2 | slot.kind;
        *next += slot.kind == Traits::SlotDouble || !(slot.kind >= Traits::SlotInt && slot.kind <= Traits::SlotBoolean)
            ? 8
            : 4;
    }

    self.m_totalSize = align8(end);
    // A table counts as inherited only if the base has a base itself, so a table on the root type
    // does not give one to its direct subtypes. The table takes 16 bytes behind the last slot: a
    // slot end of 76 gives a table at 80 and a total size of 96.
    bool baseHasTable = self.m_base && self.m_base->m_base && self.m_base->m_tableOffset;
    if ((self.flags() & traitsflag::kDynamic) || baseHasTable) {
        self.m_tableOffset = align8(self.m_totalSize);
        self.m_totalSize = self.m_tableOffset + 16;
    }

    // Traced words of the whole slot area, base slots included.
    self.m_slotBitmap.assign(1, 1);
    // In the first word, bit 0 says that the map fits in that word and bit 1 that there is a
    // traced slot at all. Kinds above SlotObject are left out, and so are slots that lie within
    // the native fields.
    for (uint32_t index = 0; index < self.m_slotCount; ++index) {
        uint32_t word = self.m_slotOffsets[index];
        uint8_t kind = word & 15;
        uint32_t offset = (word & ~15u) >> 2;
        if (kind > Traits::SlotObject || offset < self.m_nativeSize)
            continue;
        // One bit stands for 4 bytes counted from the end of the native fields, after the 2 flag
        // bits. With a native size of 40, offset 56 gives bit 6 of the first word, while offset
        // 288 gives bit 64, the lowest bit of a second word.
        uint32_t bit = (offset - self.m_nativeSize) / 4 + 2;
        if (self.m_slotBitmap.size() <= bit / 64)
            self.m_slotBitmap.resize(bit / 64 + 1, 0);
        self.m_slotBitmap[bit / 64] |= uint64_t(1) << (bit % 64);
        self.m_slotBitmap[0] |= 2;
    }
    // Longer maps live outside the word.
    if (self.m_slotBitmap.size() > 1)
        self.m_slotBitmap[0] &= ~uint64_t(1);
}

// Looks the name up in the base, in the form baseName() gives it, and decides whether the trait
// may stand beside or replace what is found. Returns the base's binding, or an empty one when the
// name is new, so that callers can reuse its dispatch id.
Binding TraitsResolver::checkOverride(const TraitRecord& trait) const
{
    Binding b = self.m_base ? self.m_base->findBinding(self.baseName(trait.name)) : Binding {};
    bool hasOverride = (trait.attributes & traitattr::kOverride) != 0;
    bool legal;
    switch (b.kind()) {
    // With nothing to replace, the override attribute itself is the error.
    case BindingKind::None:
        legal = !hasOverride;
        break;
    case BindingKind::Method:
        legal = trait.kind == TraitKind::Method && hasOverride;
        break;
    // Replacing the getter needs the attribute, while adding the missing setter must come without
    // it, since no setter is replaced. The Setter case mirrors this.
    case BindingKind::Getter:
        legal = (trait.kind == TraitKind::Getter && hasOverride) || (trait.kind == TraitKind::Setter && !hasOverride);
        break;
    case BindingKind::Setter:
        legal = (trait.kind == TraitKind::Setter && hasOverride) || (trait.kind == TraitKind::Getter && !hasOverride);
        break;
    case BindingKind::GetSet:
        legal = trait.kind != TraitKind::Method && hasOverride;
        break;
    // Variables and constants of the base cannot be overridden, with or without the attribute.
    default:
        legal = false;
        break;
    }
    if (!legal) {
        if (PrintWriter* out = traitsOutput(self.m_pool)) {
            out->writeCString("illegal override in ");
            writeText(*out, self.describe());
            out->writeCString(": ");
            writeText(*out, trait.name.describe());
            out->writeChar('\n');
        }
        raiseAbcFaultNamed(kIllegalOverrideError, trait.name.describe(), self.describe());
    }
    return b;
}

// Reads the base's table, not this type's, so the answer does not depend on whether the entry has
// been replaced yet. An id that is empty in the base passes, as when a setter joins an inherited
// getter.
void TraitsResolver::checkNotFinal(uint32_t dispatchId)
{
    MethodInfo* baseMethod = self.m_base ? self.m_base->methodAt(dispatchId) : nullptr;
    if (baseMethod && baseMethod->hasFlag(methodflag::kFinal)) {
        if (PrintWriter* out = traitsOutput(self.m_pool)) {
            out->writeCString("illegal override of final ");
            writeText(*out, baseMethod->buildName());
            out->writeCString("() in ");
            writeText(*out, self.describe());
            out->writeChar('\n');
        }
        raiseAbcFaultNamed(kIllegalOverrideError,
            std::string(baseMethod->pool()->stringAt(baseMethod->nameIndex)) + "()", self.describe());
    }
}

// A new name gets a fresh id at the end of the table. An override takes the base's id, so a call
// made through the base's binding reaches the new method.
void TraitsResolver::bindMethod(const TraitRecord& trait)
{
    // A method already bound under this name is accepted, because the copies that resolve() makes
    // of protected base members count as own bindings.
    Binding own = self.findOwnBinding(trait.name);
    if (own.word && own.kind() != BindingKind::Method)
        raiseAbcFault(kCorruptAbcError);
    Binding found = checkOverride(trait);
    uint32_t id;
    if (found.kind() == BindingKind::None) {
        id = static_cast<uint32_t>(self.m_methods.size());
        self.m_methods.push_back(nullptr);
    } else if (found.kind() == BindingKind::Method) {
        id = found.index();
        checkNotFinal(id);
    } else {
        raiseAbcFault(kCorruptAbcError);
    }
    self.m_bindings[trait.name] = Binding::make(id, BindingKind::Method);
    self.m_methods[id] = trait.method;
}

// A getter and setter of one name share a binding and two neighbouring ids: the getter at the
// index, the setter at index + 1.
void TraitsResolver::bindAccessor(const TraitRecord& trait)
{
    bool isGetter = trait.kind == TraitKind::Getter;
    Binding found = self.findOwnBinding(trait.name);
    bool fromBase = false;
    if (!found.word) {
        found = checkOverride(trait);
        fromBase = found.word != 0;
    }
    Binding bound;
    if (!found.word) {
        uint32_t id = static_cast<uint32_t>(self.m_methods.size());
        // Both ids are reserved even if one accessor is declared, so the other can join later,
        // here or in a subtype, without moving anything. Until then its entry stays null.
        self.m_methods.resize(id + 2, nullptr);
        bound = Binding::make(id, isGetter ? BindingKind::Getter : BindingKind::Setter);
    } else if (found.isAccessor()) {
        bool hasOther = isGetter ? found.hasSetter() : found.hasGetter();
        // If the base has a getter at id 4 and this trait is a setter, the binding becomes GetSet
        // at 4 and the method goes to id 5. When the other half is absent, the binding stays as
        // found.
        bound = hasOther ? Binding::make(found.index(), BindingKind::GetSet) : found;
    } else {
        raiseAbcFault(kCorruptAbcError);
    }
    uint32_t id = bound.index() + (isGetter ? 0 : 1);
    if (fromBase)
        checkNotFinal(id);
    self.m_bindings[trait.name] = bound;
    self.m_methods[id] = trait.method;
}

// Types are compared as resolved Traits pointers. Besides checking, this may set a flag on the
// overriding method, although the function is const.
void TraitsResolver::checkOverrideSignature(MethodInfo* overridden, MethodInfo* overriding) const
{
    if (overridden == overriding)
        return;
    auto fail = [&]() {
        raiseAbcFaultNamed(
            kIllegalOverrideError, std::string(overriding->pool()->stringAt(overriding->nameIndex)), self.describe());
    };
    // A type index has a meaning only within its own block, so each signature is resolved through
    // the pool of its method.
    PoolObject* vPool = overridden->pool();
    PoolObject* oPool = overriding->pool();
    if (resolvePoolTypeName(vPool, overridden->returnTypeIndex, true)
        != resolvePoolTypeName(oPool, overriding->returnTypeIndex, true))
        fail();
    // Both counts must agree, except for methods declared in one public namespace, where equal
    // numbers of required parameters are enough. There, 2 parameters with 1 optional may be
    // overridden by 3 with 2 optional, as both require 1.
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
        if (resolvePoolTypeName(vPool, overridden->parameterTypeIndexes[i], false)
            != resolvePoolTypeName(oPool, overriding->parameterTypeIndexes[i], false))
            fail();
    }
    // Both methods can be called through the same dispatch id or interface, so the flag is carried
    // over to the overriding one. Since bases are resolved first, it passes down through several
    // levels of overrides.
    if (overridden->hasFlag(methodflag::kUnboxThis))
        overriding->setFlag(methodflag::kUnboxThis);
}

// Relies on the aliases resolve() adds under interface names; without them, a public method would
// not be found by the interface's key. Interface bindings are methods or accessors, because
// bindTraits() refuses slots there.
void TraitsResolver::checkInterfaces() const
{
    for (Traits* i : self.allInterfaces()) {
        for (const auto& [key, b] : i->m_bindings) {
            Binding c = self.findBinding(key);
            bool matches = b.kind() == BindingKind::Method ? c.kind() == BindingKind::Method
                                                           : (b.isAccessor() && c.isAccessor());
            if (!matches)
                raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), self.describe());
            if (b.kind() == BindingKind::Method) {
                checkOverrideSignature(i->methodAt(b.index()), self.methodAt(c.index()));
                continue;
            }
            // Each accessor half the interface asks for must exist and match in signature. A class
            // may offer more, such as a setter beside a getter the interface declares alone.
            if (b.hasGetter()) {
                if (!c.hasGetter())
                    raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), self.describe());
                checkOverrideSignature(i->methodAt(b.index()), self.methodAt(c.index()));
            }
            if (b.hasSetter()) {
                if (!c.hasSetter())
                    raiseAbcFaultNamed(kIllegalOverrideError, key.describe(), self.describe());
                checkOverrideSignature(i->methodAt(b.index() + 1), self.methodAt(c.index() + 1));
            }
        }
    }
}

// Resolution raises faults as exceptions, and this is where they become a result. Types finished
// before the fault stay resolved; exceptions other than AbcFault pass through. The pool must not
// be null.
std::optional<AbcFault> resolveBlockTypes(PoolObject* pool)
{
    try {
        for (Traits* t : pool->instances)
            resolveTraits(t);
        for (Traits* t : pool->classes)
            resolveTraits(t);
        for (Traits* t : pool->scripts)
            resolveTraits(t);
    } catch (const AbcFault& fault) {
        return fault;
    }
    return std::nullopt;
}

} // namespace pondrak
