#pragma once

// The abstract machine state of the verifier at one instruction: the type of every local,
// scope-stack entry and operand-stack entry.

#include <cstdint>

namespace pondrak {

class MethodInfo;
class Traits;

struct FrameEntry {
    Traits* traits; // null: any type
    bool notNull;
    bool isWith;
};

class FrameState {
public:
    // The layout of a frame: locals, then the scope stack, then the operand stack.
    FrameState(MethodInfo* method, int32_t localCount, int32_t maxScopeDepth, int32_t maxStack);
    ~FrameState();
    FrameState(const FrameState&) = delete;
    FrameState& operator=(const FrameState&) = delete;

    // Copies depths, with base, target flags and every value of another state of the same layout.
    void copyFrom(const FrameState& other);

    FrameEntry& value(int32_t index) { return values[index]; }
    const FrameEntry& value(int32_t index) const { return values[index]; }
    FrameEntry& scopeValue(int32_t i) { return values[scopeBase + i]; }
    FrameEntry& stackValue(int32_t i) { return values[stackBase + i]; }
    FrameEntry& stackTop() { return values[stackBase + stackDepth - 1]; }
    // The entry at depth d from the top (1 = the top).
    FrameEntry& peek(int32_t depth) { return values[stackBase + stackDepth - depth]; }
    int32_t stackTopIndex() const { return stackBase + stackDepth - 1; }
    int32_t localCount() const { return scopeBase; }

    void setType(int32_t index, Traits* type, bool notNull, bool isWith = false);
    void pop(int32_t count = 1) { stackDepth -= count; }
    void push(Traits* type, bool notNull);
    void push(const FrameEntry& entry);
    // Replaces the top n entries by one of the given type.
    void popPush(int32_t count, Traits* type, bool notNull);

    FrameEntry* values;
    MethodInfo* method;
    FrameState* next { nullptr };
    const uint8_t* pc { nullptr };
    int32_t scopeDepth { 0 };
    int32_t stackDepth { 0 };
    int32_t withBase { -1 };
    int32_t frameSize;
    int32_t scopeBase;
    int32_t stackBase;
    bool backwardTarget { false };
    bool exceptionTarget { false };
    bool queued { false };
};

} // namespace pondrak
