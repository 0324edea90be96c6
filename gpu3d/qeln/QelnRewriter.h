#pragma once

// Rewrites a validated program, bytecode to bytecode, so that a later stage (the GLSL
// translation, the native accounting) only meets instructions and operand forms it can
// express. Each bit of a rewrite set switches one rewrite on; a pass rewrites every token once,
// and passes repeat with the next scratch register until one changes nothing.

#include "gpu3d/qeln/QelnProgramSummary.h"

#include <cstdint>
#include <vector>

namespace glimt::gpu3d {

// The bits of a rewrite set.
enum QelnRewrite : unsigned {
    QelnRewriteExpandMatrices = 0,
    QelnRewriteExpandNormalise = 1,
    QelnRewriteExpandDivide = 4,
    QelnRewriteExpandSaturate = 5,
    QelnRewriteNormaliseViaScratch = 6,
    QelnRewriteLoadAddressRegister = 8,
    QelnRewriteExpandSquareRoot = 9,
    QelnRewriteNegateBySubtraction = 10,
    QelnRewriteTextureMaskViaScratch = 12,
    QelnRewriteKillViaScratch = 13,
    QelnRewriteOneAttributeSource = 14,
    QelnRewritePowerCrossViaScratch = 15,
    QelnRewriteScalarise = 16,
    QelnRewriteOneVaryingSource = 18,
    QelnRewriteTextureCoordinatesViaScratch = 19,
    QelnRewriteCrossSwizzlesViaScratch = 20,
    QelnRewriteIndirectSourceViaScratch = 21,
    QelnRewriteOutputsOnlyByMove = 22,
    QelnRewritePowerAliasViaScratch = 23,
    QelnRewriteCrossAliasViaScratch = 24,
    QelnRewriteMatrixAliasViaScratch = 25,
    QelnRewriteExpandPartialMatrices = 26,
    QelnRewriteNativeSwizzles = 27,
    QelnRewriteOpaqueAlpha = 28,
    QelnRewriteConstantCoordinatesViaScratch = 29,
    QelnRewriteSeparateAlphaTexture = 30,
    QelnRewriteComparisonsByMinMax = 31,
    QelnRewriteOneTwoChannelFormats = 32,
    QelnRewriteDepthFromOneComponent = 35,
    QelnRewriteOneConstantSource = 36,
};

constexpr uint64_t qelnRewriteBit(QelnRewrite rewrite)
{
    return uint64_t(1) << rewrite;
}

// The values of the literal constant registers that rewritten programs read.
extern const float kQelnLiterals[4][4];

// Rewrites `program`. On success `result` is empty when nothing changed, else it holds the
// rewritten program. Fails (false, `result` empty) when the passes run out of scratch registers
// or produce a program that internal validation refuses. The summary's conditional-only varying
// masks are cleared as their varyings gain a start value; callers summarise the result again.
bool rewriteQelnProgram(const uint8_t* program, size_t length, uint64_t rewriteSet, std::vector<uint8_t>& result,
    QelnProgramSummary& summary, unsigned firstScratch = 0);

// The first swizzle that keeps the selectors of `swizzle` at the components of `mask` and is
// native (one of the eight the oldest shader model has); `swizzle` itself when none is.
uint8_t restrictQelnSwizzle(uint8_t mask, uint8_t swizzle);
bool isQelnNativeSwizzle(uint8_t swizzle);

} // namespace glimt::gpu3d
