#pragma once

#include <cstdint>

namespace glimt::jxr {

// The lifting operators of the core transform, bit-exact integer arithmetic. Blocks are 4x4
// arrays in raster order: for coefficients, index k is vertical frequency k / 4 and horizontal
// frequency k % 4.
// The 2x2 Hadamard step (round 0 or 1); its own inverse. Inline: every transform and overlap
// step runs it several times per block.
inline void hadamard2x2(int32_t& a, int32_t& b, int32_t& c, int32_t& d, int32_t round)
{
    a += d;
    b -= c;
    int32_t t1 = (a - b + round) >> 1;
    int32_t t2 = c;
    c = t1 - d;
    d = t1 - t2;
    a -= d;
    b += c;
}
void inverseCoreTransform(int32_t* block);
void forwardCoreTransform(int32_t* block);
// Second level of subsampled chroma: 4 values (4:2:0) or 8 values (4:2:2).
void inverseChroma420(int32_t* values);
void inverseChroma422(int32_t* values);
void forwardChroma420(int32_t* values);
void forwardChroma422(int32_t* values);

} // namespace glimt::jxr
