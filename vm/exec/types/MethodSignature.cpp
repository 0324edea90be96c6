#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/Traits.h"
#include "vm/exec/AbcFault.h"
#include "vm/exec/loading/LoaderCore.h"

namespace pondrak {

namespace {

// Reads the variable-length numbers of a body header; the parser checked the block.
uint32_t readBodyNumber(const uint8_t*& position)
{
    uint32_t value = 0;
    for (int shift = 0; shift < 35; shift += 7) {
        uint8_t byte = *position++;
        value |= uint32_t(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    return value;
}

} // namespace

const MethodSignature* MethodInfo::resolveSignature()
{
    if (m_signature)
        return m_signature.get();
    auto signature = std::make_shared<MethodSignature>();
    PoolObject* pool = m_pool;
    signature->returnType = pool->resolveTypeName(returnTypeIndex, true);
    signature->receiverType = m_declarer ? m_declarer : pool->core()->objectType;
    signature->parameterCount = parameterCount();
    signature->optionalCount = optionalCount();
    for (uint32_t index : parameterTypeIndexes)
        signature->parameterTypes.push_back(pool->resolveTypeName(index, false));
    // Defaults belong to the last parameters.
    size_t firstOptional = signature->parameterTypes.size() - optionalValues.size();
    for (size_t i = 0; i < optionalValues.size(); ++i)
        pool->checkDefaultValue(
            optionalValues[i].index, optionalValues[i].kind, signature->parameterTypes[firstOptional + i]);
    signature->isNative = hasFlag(methodflag::kNative);
    signature->allowsExtraArguments
        = hasFlag(methodflag::kNeedArguments | methodflag::kNeedRest | methodflag::kIgnoreRest);
    if (hasBody()) {
        const uint8_t* position = pool->abcStart() + bodyPosition;
        signature->maxStack = static_cast<int32_t>(readBodyNumber(position));
        signature->localCount = static_cast<int32_t>(readBodyNumber(position));
        int32_t initScope = static_cast<int32_t>(readBodyNumber(position));
        int32_t maxScope = static_cast<int32_t>(readBodyNumber(position));
        signature->scopeSlots = maxScope - initScope;
        // Figures above 2^31 read as negative: no frame can hold them.
        if (!signature->isNative && (signature->maxStack < 0 || signature->localCount < 0 || signature->scopeSlots < 0))
            raiseAbcFault(kCorruptAbcError);
        signature->frameSize = signature->maxStack + signature->localCount + signature->scopeSlots;
    }
    // Interface methods never run their own body.
    if (signature->receiverType && signature->receiverType->isInterface())
        clearFlag(methodflag::kAbcBody);
    setFlag(methodflag::kResolved);
    m_signature = std::move(signature);
    return m_signature.get();
}

} // namespace pondrak
