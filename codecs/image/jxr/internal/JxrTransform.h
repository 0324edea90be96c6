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
// Eight lanes: two groups of four side by side, on processors with AVX2 (chosen at run time).
typedef int32_t JxrWideLanes __attribute__((vector_size(32)));

#if defined(__x86_64__) || defined(__i386__)
#define GLIMT_JXR_WIDE_LANES 1
#define GLIMT_JXR_WIDE __attribute__((target("avx2")))
#else
#define GLIMT_JXR_WIDE_LANES 0
#endif

// True when the functions of eight lanes may run here.
bool wideLanesAvailable();

// The 2x2 Hadamard step (round 0 or 1); its own inverse. Inline: every transform and overlap
// step runs it several times per block.
template<typename T> [[gnu::always_inline]] inline void hadamard2x2(T& a, T& b, T& c, T& d, int32_t round)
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
// Eight blocks at once, when wideLanesAvailable(): blocks 0-3 as above from inA to outA, and
// blocks 4-7 likewise from inB to outB.
void inverseCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride, int32_t* outA,
    int32_t* outB, size_t outStep, size_t outStride);
void forwardCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride, int32_t* outA,
    int32_t* outB, size_t outStep, size_t outStride);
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

#if GLIMT_JXR_WIDE_LANES
// The eight-lane forms of transposeLanes, loadRow4 and storeRow4: lanes 0-3 hold arrays 0-3
// (row at rowA + j * step), lanes 4-7 arrays 4-7 (row at rowB + j * step).
GLIMT_JXR_WIDE inline void transposeWideLanes(JxrWideLanes& a, JxrWideLanes& b, JxrWideLanes& c, JxrWideLanes& d)
{
    JxrWideLanes ab0 = __builtin_shufflevector(a, b, 0, 8, 1, 9, 4, 12, 5, 13);
    JxrWideLanes cd0 = __builtin_shufflevector(c, d, 0, 8, 1, 9, 4, 12, 5, 13);
    JxrWideLanes ab1 = __builtin_shufflevector(a, b, 2, 10, 3, 11, 6, 14, 7, 15);
    JxrWideLanes cd1 = __builtin_shufflevector(c, d, 2, 10, 3, 11, 6, 14, 7, 15);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 8, 9, 4, 5, 12, 13);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 10, 11, 6, 7, 14, 15);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 8, 9, 4, 5, 12, 13);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 10, 11, 6, 7, 14, 15);
}

GLIMT_JXR_WIDE inline void loadRow8(const int32_t* rowA, const int32_t* rowB, size_t step, JxrWideLanes* lanes)
{
    for (size_t j = 0; j < 4; ++j)
        lanes[j] = __builtin_shufflevector(loadLanes(rowA + j * step), loadLanes(rowB + j * step), 0, 1, 2, 3, 4, 5, 6, 7);
    transposeWideLanes(lanes[0], lanes[1], lanes[2], lanes[3]);
}

GLIMT_JXR_WIDE inline void storeRow8(int32_t* rowA, int32_t* rowB, size_t step, const JxrWideLanes* lanes)
{
    JxrWideLanes v[4] = { lanes[0], lanes[1], lanes[2], lanes[3] };
    transposeWideLanes(v[0], v[1], v[2], v[3]);
    for (size_t j = 0; j < 4; ++j) {
        storeLanes(rowA + j * step, __builtin_shufflevector(v[j], v[j], 0, 1, 2, 3));
        storeLanes(rowB + j * step, __builtin_shufflevector(v[j], v[j], 4, 5, 6, 7));
    }
}
#endif

} // namespace glimt::jxr
