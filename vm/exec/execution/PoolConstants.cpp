#include "vm/exec/execution/PoolConstants.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/SlotWords.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/interpreter/AtomArithmetic.h"
#include "vm/exec/interpreter/PoolNames.h"

namespace pondrak {

String* poolString(AvmCore* core, PoolObject* pool, uint32_t index)
{
    std::string_view text = pool->stringAt(index);
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

Atom poolConstantAtom(AvmCore* core, PoolObject* pool, uint8_t kind, uint32_t index)
{
    switch (kind) {
    case constkind::kInt:
        return interp::intAtom(pool->ints[index]);
    case constkind::kUint:
        return interp::intAtom(pool->uints[index]);
    case constkind::kDouble:
        return core->doubleToAtom(pool->doubles[index]);
    case constkind::kUtf8:
        return poolString(core, pool, index)->toAtom();
    case constkind::kTrue:
        return trueAtom;
    case constkind::kFalse:
        return falseAtom;
    case constkind::kNull:
        return nullObjectAtom;
    default:
        // The namespace kinds; constant 0 is no namespace.
        if (constkind::isNamespaceKind(kind) && index != 0)
            return poolNamespace(core, pool, index)->toAtom();
        return undefinedAtom;
    }
}

void setDeclaredSlotDefaults(AvmCore* core, Traits* type, ScriptObject* object)
{
    // A slot declared without a value, or with undefined, is written undefined: an untyped
    // one holds it and a Number one takes NaN from it. Every construction writes them, so a
    // value that needs no conversion goes straight to the slot through the layout's word.
    const std::vector<uint32_t>& slotWords = type->slotOffsetsAndKinds();
    for (const Traits::SlotDefault& slot : type->slotDefaults()) {
        Atom value = slot.valueKind ? poolConstantAtom(core, type->pool(), slot.valueKind, slot.valueIndex) : undefinedAtom;
        if (slot.slot < slotWords.size() && writeSlotByWord(object, slotWords[slot.slot], value))
            continue;
        object->coerceAndSetSlotAtom(slot.slot, value);
    }
}

} // namespace pondrak
