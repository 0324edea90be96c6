#pragma once

// Resource accounting of programs for the two baseline profiles: each program is lowered, after
// its own rewriting, to the instructions of the shader model those profiles stand for (2.0 for
// baselineConstrained, 2.x for baseline, 3.0 for programs above the first version), and the
// instruction slots and registers of that stream are compared with fixed limits. The stream
// serves only the counting.

#include "gpu3d/qeln/QelnProgramSummary.h"

#include <cstdint>

namespace glimt::gpu3d {

class QelnValidationContext;

struct NativeShaderCounts {
    uint32_t totalSlots { 0 };
    uint32_t arithmeticSlots { 0 };
    uint32_t textureSlots { 0 };
    uint32_t temporaries { 0 };
    uint32_t constants { 0 };
    uint32_t inputs { 0 };
    uint32_t dependentReads { 0 };
};

struct NativeShaderLimits {
    uint32_t fragmentSlots;
    uint32_t vertexSlots;
    uint32_t arithmeticSlots;
    uint32_t textureSlots;
    uint32_t fragmentConstants;
    uint32_t vertexConstants;
    uint32_t temporaries;
    uint32_t inputs;
    uint32_t dependentReads;
};

// The rewrites a program of the stage goes through before it is lowered, for baselineConstrained
// (true) or baseline (false).
uint64_t nativeRewriteSet(QelnProgramType stage, bool constrained);

// The limits of baselineConstrained (true) or baseline (false).
const NativeShaderLimits& nativeShaderLimits(bool constrained);

class NativeShaderEmitter {
public:
    explicit NativeShaderEmitter(bool constrained)
        : m_constrained(constrained)
    {
    }

    // Rewrites and lowers one program and counts it. `summary` is replaced by the rewritten
    // program's. False when the program has no native form (then nothing is accounted).
    bool emitProgram(QelnProgramType stage, const uint8_t* program, size_t length, QelnProgramSummary& summary);
    const NativeShaderCounts& counts() const { return m_counts; }
    const NativeShaderLimits& limits() const { return nativeShaderLimits(m_constrained); }

private:
    bool m_constrained;
    NativeShaderCounts m_counts;
};

// Raises the first exceeded limit (3715 to 3721) through the context; false when one is.
bool checkNativeShaderLimits(const NativeShaderCounts&, const NativeShaderLimits&, QelnValidationContext&, bool vertex);

// The accounting of a validated, linked pair for a baseline profile: the vertex program first;
// no accounting when a program has no native form. False after raising a limit error.
bool checkNativeProgramPair(bool constrained, const uint8_t* vertex, size_t vertexLength,
    QelnProgramSummary& vertexSummary, const uint8_t* fragment, size_t fragmentLength,
    QelnProgramSummary& fragmentSummary, QelnValidationContext&);

} // namespace glimt::gpu3d
