#pragma once

// The chain of code writers that the verifier reports every instruction, block and method
// boundary to. A writer may record, rewrite or pass on what it sees; the chain ends with a
// writer that ignores everything.

#include <cstdint>

namespace pondrak {

class FrameState;
class MethodInfo;
class Traits;

// What a writer may ask of the verifier that drives it.
class VerifierQueries {
public:
    virtual ~VerifierQueries() = default;
    virtual const uint8_t* tryStart() const = 0;
    virtual const uint8_t* tryEnd() const = 0;
    virtual bool hasBlockAt(const uint8_t* pc) const = 0;
    virtual int32_t blockCount() const = 0;
    virtual bool handlersReachable() const = 0;
    virtual FrameState* blockStateAt(const uint8_t* pc) const = 0;
};

// The forwarding base: every operation passes to the next writer with the same arguments.
class CodeWriter {
public:
    explicit CodeWriter(CodeWriter* next = nullptr)
        : m_next(next)
    {
    }
    virtual ~CodeWriter() = default;

    virtual void emit(FrameState* state, const uint8_t* pc, uint8_t opcode, Traits* type);
    virtual void emitOp1(FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand, Traits* type);
    virtual void emitOp2(
        FrameState* state, const uint8_t* pc, uint8_t opcode, uint32_t operand1, uint32_t operand2, Traits* type);
    virtual void emitCall(FrameState* state, const uint8_t* pc, uint8_t opcode, MethodInfo* method, int32_t dispatchId,
        uint32_t argc, Traits* type);
    virtual void emitNip(FrameState* state, const uint8_t* pc, uint32_t count);
    virtual void emitNullCheck(FrameState* state, int32_t index);
    virtual intptr_t emitCoerce(FrameState* state, int32_t index, Traits* type);
    virtual void reservedOperation1();
    virtual void reservedOperation2();
    virtual void beginMethod(FrameState* state, const uint8_t* codeStart, VerifierQueries* verifier);
    virtual void endMethod(FrameState* state);
    virtual void beginBlock(FrameState* state);
    virtual void instructionDone(FrameState* state, const uint8_t* pc, uint8_t opcode);
    virtual void beforeInstruction(FrameState* state, const uint8_t* pc);
    virtual void cleanup();

    CodeWriter* next() const { return m_next; }

private:
    CodeWriter* m_next;
};

// The end of every chain: each operation returns at once.
class NullCodeWriter final : public CodeWriter {
public:
    NullCodeWriter() = default;
    void emit(FrameState*, const uint8_t*, uint8_t, Traits*) override { }
    void emitOp1(FrameState*, const uint8_t*, uint8_t, uint32_t, Traits*) override { }
    void emitOp2(FrameState*, const uint8_t*, uint8_t, uint32_t, uint32_t, Traits*) override { }
    void emitCall(FrameState*, const uint8_t*, uint8_t, MethodInfo*, int32_t, uint32_t, Traits*) override { }
    void emitNip(FrameState*, const uint8_t*, uint32_t) override { }
    void emitNullCheck(FrameState*, int32_t) override { }
    intptr_t emitCoerce(FrameState*, int32_t, Traits*) override { return 0; }
    void reservedOperation1() override { }
    void reservedOperation2() override { }
    void beginMethod(FrameState*, const uint8_t*, VerifierQueries*) override { }
    void endMethod(FrameState*) override { }
    void beginBlock(FrameState*) override { }
    void instructionDone(FrameState*, const uint8_t*, uint8_t) override { }
    void beforeInstruction(FrameState*, const uint8_t*) override { }
    void cleanup() override { }
};

} // namespace pondrak
