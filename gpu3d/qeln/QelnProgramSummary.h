#pragma once

// The register usage of a validated program, which the later stages read to know what to
// declare, bind and initialise, and the check that a vertex and a fragment program fit together.

#include "gpu3d/qeln/QelnFormat.h"

#include <cstdint>

namespace glimt::gpu3d {

class QelnValidationContext;

struct QelnConstantRange {
    uint16_t first;
    uint16_t count;
};

// A fixed-size record without pointers, copied whole where a stage needs a changed one. Masks
// are 4-bit component masks, bit 0 x to bit 3 w.
struct QelnProgramSummary {
    uint8_t programType;
    uint32_t version;
    uint32_t tokenCount;
    uint32_t varyingCount;
    // The sampler field last used with each sampler number; a slot whose register-type byte is
    // 5 is in use.
    uint64_t fragmentSamplers[kQelnMaxFragmentSamplers];
    uint64_t vertexSamplers[kQelnMaxVertexSamplers];
    uint8_t attributes[kQelnMaxAttributes];
    // Vertex programs: components written (outside conditionals, then all of them after the
    // fix-up); fragment programs: components read.
    uint8_t varyings[kQelnMaxVaryings];
    // Components a vertex program writes only inside conditionals.
    uint8_t conditionalVaryings[kQelnMaxVaryings];
    uint8_t constants[kQelnMaxConstants];
    uint8_t outputs[4];
    uint8_t temporaries[kQelnMaxTemporaries];
    uint8_t depthOutput;
    uint8_t literals[4];
    uint8_t scratches[4];
    uint8_t addressRegister;
    uint8_t indirect;
    uint8_t sineCosine;
    uint8_t killOrCompare;
    uint8_t derivative;
    uint8_t instance;
    uint32_t textureCount;
    uint32_t killCount;
    uint32_t constantRangeCount;
    QelnConstantRange constantRanges[8];

    bool samplerInUse(uint64_t field) const { return uint8_t(field >> 32) == QelnSampler; }
};

// Fills the summary; the program must have passed validation.
void summarizeQelnProgram(const uint8_t* program, size_t length, QelnProgramSummary&);

// Records and raises the first linkage error through the context; false when there is one.
bool checkQelnLinkage(const QelnProgramSummary& fragment, const QelnProgramSummary& vertex, QelnValidationContext&);

} // namespace glimt::gpu3d
