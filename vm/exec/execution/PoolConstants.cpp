#include "vm/exec/execution/PoolConstants.h"

#include "vm/core/AvmCore.h"
#include "vm/core/PoolObject.h"
#include "vm/core/String.h"
#include "vm/exec/interpreter/AtomArithmetic.h"

namespace pondrak {

String* poolString(AvmCore* core, PoolObject* pool, uint32_t index)
{
    std::string_view text = pool->stringAt(index);
    return core->internStringUTF8(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
}

bool poolConstantAtom(AvmCore* core, PoolObject* pool, uint8_t kind, uint32_t index, Atom& value)
{
    switch (kind) {
    case constkind::kInt:
        value = interp::intAtom(pool->ints[index]);
        return true;
    case constkind::kUint:
        value = interp::intAtom(pool->uints[index]);
        return true;
    case constkind::kDouble:
        value = core->doubleToAtom(pool->doubles[index]);
        return true;
    case constkind::kUtf8:
        value = poolString(core, pool, index)->toAtom();
        return true;
    case constkind::kTrue:
        value = trueAtom;
        return true;
    case constkind::kFalse:
        value = falseAtom;
        return true;
    case constkind::kNull:
        value = nullObjectAtom;
        return true;
    case 0:
        value = undefinedAtom;
        return true;
    default:
        return false;
    }
}

} // namespace pondrak
