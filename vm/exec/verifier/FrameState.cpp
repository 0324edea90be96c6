#include "vm/exec/verifier/FrameState.h"

#include <cstdlib>
#include <cstring>

namespace pondrak {

FrameState::FrameState(MethodInfo* method, int32_t localCount, int32_t maxScopeDepth, int32_t maxStack)
    : method(method)
    , frameSize(localCount + maxScopeDepth + maxStack)
    , scopeBase(localCount)
    , stackBase(localCount + maxScopeDepth)
{
    // Zero-filled: every value starts as the any type, may be null. Pages of a large frame that
    // no value reaches are never touched. A frame too large for memory leaves values null, and
    // the verifier refuses the body.
    values = static_cast<FrameEntry*>(std::calloc(frameSize > 0 ? frameSize : 1, sizeof(FrameEntry)));
}

FrameState::~FrameState()
{
    std::free(values);
}

void FrameState::copyFrom(const FrameState& other)
{
    scopeDepth = other.scopeDepth;
    stackDepth = other.stackDepth;
    withBase = other.withBase;
    backwardTarget = other.backwardTarget;
    exceptionTarget = other.exceptionTarget;
    // Only live values: dead scope and stack entries take no part in merges.
    std::memcpy(values, other.values, sizeof(FrameEntry) * scopeBase);
    std::memcpy(values + scopeBase, other.values + scopeBase, sizeof(FrameEntry) * scopeDepth);
    std::memcpy(values + stackBase, other.values + stackBase, sizeof(FrameEntry) * stackDepth);
}

void FrameState::setType(int32_t index, Traits* type, bool notNull, bool isWith)
{
    values[index] = FrameEntry { type, notNull, isWith };
}

void FrameState::push(Traits* type, bool notNull)
{
    values[stackBase + stackDepth++] = FrameEntry { type, notNull, false };
}

void FrameState::push(const FrameEntry& entry)
{
    values[stackBase + stackDepth++] = FrameEntry { entry.traits, entry.notNull, false };
}

void FrameState::popPush(int32_t count, Traits* type, bool notNull)
{
    stackDepth -= count;
    push(type, notNull);
}

} // namespace pondrak
