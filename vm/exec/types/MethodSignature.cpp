#include "vm/exec/types/MethodSignature.h"

#include "vm/core/BlockNumbers.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/PoolTypes.h"
#include "vm/exec/verifier/Verifier.h"

namespace pondrak {

const MethodSignature* resolveSignature(MethodInfo* method)
{
    if (method->signature())
        return method->signature();
    auto signature = std::make_shared<MethodSignature>();
    PoolObject* pool = method->pool();
    signature->returnType = resolvePoolTypeName(pool, method->returnTypeIndex, true);
    signature->receiverType = method->declarer() ? method->declarer() : pool->core()->objectType;
    signature->parameterCount = method->parameterCount();
    signature->optionalCount = method->optionalCount();
    for (uint32_t index : method->parameterTypeIndexes)
        signature->parameterTypes.push_back(resolvePoolTypeName(pool, index, false));
    // Defaults belong to the last parameters.
    size_t firstOptional = signature->parameterTypes.size() - method->optionalValues.size();
    for (size_t i = 0; i < method->optionalValues.size(); ++i)
        checkPoolDefaultValue(pool, method->optionalValues[i].index, method->optionalValues[i].kind,
            signature->parameterTypes[firstOptional + i]);
    signature->isNative = method->hasFlag(methodflag::kNative);
    signature->allowsExtraArguments
        = method->hasFlag(methodflag::kNeedArguments | methodflag::kNeedRest | methodflag::kIgnoreRest);
    if (method->hasBody()) {
        const uint8_t* position = pool->abcStart() + method->bodyPosition;
        // The figures are whatever the block says: they are sized in 64 bits and refused as
        // the verifier refuses them before any of them is stored as a count.
        int64_t maxStack = decodeU30(position);
        int64_t localCount = decodeU30(position);
        int64_t initScope = decodeU30(position);
        int64_t maxScope = decodeU30(position);
        int64_t scopeSlots = maxScope - initScope;
        bool fits = frameFiguresFit(maxStack, localCount, scopeSlots);
        if (!fits && !signature->isNative)
            raiseAbcFault(kCorruptAbcError);
        if (fits) {
            signature->maxStack = int32_t(maxStack);
            signature->localCount = int32_t(localCount);
            signature->scopeSlots = int32_t(scopeSlots);
            signature->frameSize = int32_t(maxStack + localCount + scopeSlots);
        }
    }
    // Interface methods never run their own body.
    if (signature->receiverType && signature->receiverType->isInterface())
        method->clearFlag(methodflag::kAbcBody);
    method->setFlag(methodflag::kResolved);
    method->setSignature(std::move(signature));
    return method->signature();
}

} // namespace pondrak
