#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glimt::jxr {

// The lifting operators of the core transform, bit-exact integer arithmetic. Blocks are 4x4
// arrays in raster order: for coefficients, index k is vertical frequency k / 4 and horizontal
// frequency k % 4.
// The operators are written once for a single value and for four lanes: each lane of a
// JxrLanes follows the same integer steps (the shifts are arithmetic), so four blocks
// transformed side by side give exactly the values of four transforms one at a time.
typedef int32_t JxrLanes __attribute__((vector_size(16)));
typedef uint32_t JxrUnsignedLanes __attribute__((vector_size(16)));

// The 2x2 Hadamard step (round 0 or 1); its own inverse. Inline: every transform and overlap
// step runs it several times per block.
template<typename T> inline void hadamard2x2(T& a, T& b, T& c, T& d, int32_t round)
{
    a += d;
    b -= c;
    T t1 = (a - b + round) >> 1;
    T t2 = c;
    c = t1 - d;
    d = t1 - t2;
    a -= d;
    b += c;
}
void inverseCoreTransform(int32_t* block);
void forwardCoreTransform(int32_t* block);
// Four blocks at once: block j's row r (4 values) is read at in + j * inStep + r * inStride
// and its result written at out + j * outStep + r * outStride (the same place or another).
// Blocks side by side in a plane have a step of 4 and the plane's stride; blocks of 16
// coefficients one after another a step of 16 and a stride of 4.
void inverseCoreTransform4(const int32_t* in, size_t inStep, size_t inStride, int32_t* out, size_t outStep,
    size_t outStride);
void forwardCoreTransform4(const int32_t* in, size_t inStep, size_t inStride, int32_t* out, size_t outStep,
    size_t outStride);
// Second level of subsampled chroma: 4 values (4:2:0) or 8 values (4:2:2).
void inverseChroma420(int32_t* values);
void inverseChroma422(int32_t* values);
void forwardChroma420(int32_t* values);
void forwardChroma422(int32_t* values);

// Four rows of four values, one row from each of four arrays, turned so that lane j of
// result c is value c of row j (its own inverse).
inline void transposeLanes(JxrLanes& a, JxrLanes& b, JxrLanes& c, JxrLanes& d)
{
    JxrLanes ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5);
    JxrLanes cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5);
    JxrLanes ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    JxrLanes cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

inline JxrLanes loadLanes(const int32_t* from)
{
    JxrLanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

inline void storeLanes(int32_t* to, JxrLanes v)
{
    std::memcpy(to, &v, sizeof v);
}

// One row of four 4x4 arrays (array j's row at row + j * step) into lanes[0..3]: lanes[c]
// holds column c of the row of each array, lane j of array j.
inline void loadRow4(const int32_t* row, size_t step, JxrLanes* lanes)
{
    lanes[0] = loadLanes(row);
    lanes[1] = loadLanes(row + step);
    lanes[2] = loadLanes(row + 2 * step);
    lanes[3] = loadLanes(row + 3 * step);
    transposeLanes(lanes[0], lanes[1], lanes[2], lanes[3]);
}

// The inverse of loadRow4.
inline void storeRow4(int32_t* row, size_t step, const JxrLanes* lanes)
{
    JxrLanes a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
    transposeLanes(a, b, c, d);
    storeLanes(row, a);
    storeLanes(row + step, b);
    storeLanes(row + 2 * step, c);
    storeLanes(row + 3 * step, d);
}

// Reads four 4x4 arrays (array j's row r at from + j * step + r * stride) so that lanes[k]
// holds value k (row k / 4, column k % 4) of each array, lane j of array j.
inline void loadArrays4(const int32_t* from, size_t step, size_t stride, JxrLanes* lanes)
{
    for (size_t r = 0; r < 4; ++r)
        loadRow4(from + r * stride, step, lanes + r * 4);
}

// The inverse of loadArrays4.
inline void storeArrays4(int32_t* to, size_t step, size_t stride, const JxrLanes* lanes)
{
    for (size_t r = 0; r < 4; ++r)
        storeRow4(to + r * stride, step, lanes + r * 4);
}

} // namespace glimt::jxr
