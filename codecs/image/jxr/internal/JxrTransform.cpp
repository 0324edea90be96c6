/*
 * Turns 4x4 blocks of coefficients into samples and back in integer lifting steps, so that each
 * forward routine and its inverse undo each other bit for bit. Single blocks, groups of four and
 * groups of eight run the same step templates and differ only in how many blocks one working value
 * carries. The permutation table is applied on the coefficient side alone, because on the sample
 * side the working order is plain raster order. Subsampled chroma has smaller transforms of its
 * own, built from the same 2x2 step.
 */
#include "codecs/image/jxr/internal/JxrTransform.h"

#include <utility>

namespace glimt::jxr {

namespace {

// Position of the i-th working value of the forward transform among the coefficients.
constexpr int coefficientOrder[16] = { 0, 8, 4, 6, 2, 10, 14, 12, 1, 11, 15, 13, 9, 3, 7, 5 };

template<typename T> [[gnu::always_inline]] inline void inverseOdd(T& a, T& b, T& c, T& d)
{
    b += d;
    a -= c;
    d -= b >> 1;
    c += (a + 1) >> 1;
    // The shift must round down for negative values too: with b = -3, (-9 + 4) >> 3 is -1, where a
    // division by 8 would give 0 and break the match with forwardOdd.
    a -= (b * 3 + 4) >> 3;
    b += (a * 3 + 4) >> 3;
    c -= (d * 3 + 4) >> 3;
    d += (c * 3 + 4) >> 3;
    c -= (b + 1) >> 1;
    // This step undoes itself, so forwardOdd repeats it as it stands: a = 5 and d = 1 give 3 - 1 =
    // 2, and then 3 - 2 = 1 again.
    d = ((a + 1) >> 1) - d;
    b += c;
    a -= d;
}

template<typename T> [[gnu::always_inline]] inline void inverseOddOdd(T& a, T& b, T& c, T& d)
{
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    a -= (b * 3 + 3) >> 3;
    b += (a * 3 + 3) >> 2;
    a -= (b * 3 + 4) >> 3;
    // c and d have not changed since t1 and t2 were taken from them, so the halves removed here
    // are exactly those applied above.
    b -= t2;
    a += t1;
    c += b;
    d -= a;
    b = -b;
    c = -c;
}

template<typename T> [[gnu::always_inline]] inline void forwardOdd(T& a, T& b, T& c, T& d)
{
    // The exact inverse of inverseOdd, step by step in reverse.
    a += d;
    b -= c;
    d = ((a + 1) >> 1) - d;
    c += (b + 1) >> 1;
    d -= (c * 3 + 4) >> 3;
    c += (d * 3 + 4) >> 3;
    b -= (a * 3 + 4) >> 3;
    a += (b * 3 + 4) >> 3;
    c -= (a + 1) >> 1;
    d += b >> 1;
    a += c;
    b -= d;
}

template<typename T> [[gnu::always_inline]] inline void forwardOddOdd(T& a, T& b, T& c, T& d)
{
    b = -b;
    c = -c;
    d += a;
    c -= b;
    T t1 = d >> 1;
    T t2 = c >> 1;
    a -= t1;
    b += t2;
    // The roundings 4, 3, 3 run in the opposite order to the inverse's 3, 3, 4; swapping two of
    // them would lose exact reversal.
    a += (b * 3 + 4) >> 3;
    b -= (a * 3 + 3) >> 2;
    a += (b * 3 + 3) >> 3;
    b -= t2;
    a += t1;
    c += b;
    d -= a;
}

// The working values of both transforms: w[i] is coefficient coefficientOrder[i].
template<typename T> [[gnu::always_inline]] inline void inverseCoreSteps(T* w)
{
    // These four calls work on separate values and may run in any order, but all must precede the
    // second stage. The rounding of 1 matters for odd sums: (5, 0, 0, 0) becomes (2, 3, 3, 3),
    // where a rounding of 0 would give (3, 2, 2, 2).
    hadamard2x2(w[0], w[1], w[4], w[5], 1);
    inverseOdd(w[2], w[3], w[6], w[7]);
    inverseOdd(w[8], w[12], w[9], w[13]);
    inverseOddOdd(w[10], w[11], w[14], w[15]);
    // Each call joins a sample position with its mirror images across the block, here the four
    // corners.
    hadamard2x2(w[0], w[3], w[12], w[15], 0);
    hadamard2x2(w[1], w[2], w[13], w[14], 0);
    hadamard2x2(w[4], w[7], w[8], w[11], 0);
    hadamard2x2(w[5], w[6], w[9], w[10], 0);
}

template<typename T> [[gnu::always_inline]] inline void forwardCoreSteps(T* w)
{
    hadamard2x2(w[0], w[3], w[12], w[15], 0);
    hadamard2x2(w[1], w[2], w[13], w[14], 0);
    hadamard2x2(w[4], w[7], w[8], w[11], 0);
    hadamard2x2(w[5], w[6], w[9], w[10], 0);
    hadamard2x2(w[0], w[1], w[4], w[5], 1);
    forwardOdd(w[2], w[3], w[6], w[7]);
    forwardOdd(w[8], w[12], w[9], w[13]);
    forwardOddOdd(w[10], w[11], w[14], w[15]);
}

} // namespace

void inverseCoreTransform(int32_t* block)
{
    // The reordering cannot be done in place, since early writes would overwrite coefficients
    // still to be read.
    int32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = block[coefficientOrder[i]];
    inverseCoreSteps(w);
    for (int i = 0; i < 16; ++i)
        block[i] = w[i];
}

void forwardCoreTransform(int32_t* block)
{
    int32_t w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = block[i];
    forwardCoreSteps(w);
    for (int i = 0; i < 16; ++i)
        block[coefficientOrder[i]] = w[i];
}

void inverseCoreTransform4(const int32_t* in, size_t inStep, size_t inStride, int32_t* out, size_t outStep,
    size_t outStride)
{
    JxrLanes v[16];
    loadArrays4(in, inStep, inStride, v);
    JxrLanes w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = v[coefficientOrder[i]];
    // All four blocks are in lanes by now, so the output may overwrite the input.
    inverseCoreSteps(w);
    storeArrays4(out, outStep, outStride, w);
}

void forwardCoreTransform4(const int32_t* in, size_t inStep, size_t inStride, int32_t* out, size_t outStep,
    size_t outStride)
{
    JxrLanes w[16];
    loadArrays4(in, inStep, inStride, w);
    forwardCoreSteps(w);
    JxrLanes v[16];
    for (int i = 0; i < 16; ++i)
        v[coefficientOrder[i]] = w[i];
    storeArrays4(out, outStep, outStride, v);
}

bool wideLanesAvailable()
{
#if GLIMT_JXR_WIDE_LANES
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

#if GLIMT_JXR_WIDE_LANES
// Compiled for AVX2 whatever the rest of the program targets, so calling it without checking
// wideLanesAvailable() can stop the program on an illegal instruction.
GLIMT_JXR_WIDE void inverseCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride,
    int32_t* outA, int32_t* outB, size_t outStep, size_t outStride)
{
    JxrWideLanes v[16];
    for (size_t r = 0; r < 4; ++r)
        loadRow8(inA + r * inStride, inB + r * inStride, inStep, v + r * 4);
    JxrWideLanes w[16];
    for (int i = 0; i < 16; ++i)
        w[i] = v[coefficientOrder[i]];
    inverseCoreSteps(w);
    for (size_t r = 0; r < 4; ++r)
        storeRow8(outA + r * outStride, outB + r * outStride, outStep, w + r * 4);
}

GLIMT_JXR_WIDE void forwardCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride,
    int32_t* outA, int32_t* outB, size_t outStep, size_t outStride)
{
    JxrWideLanes w[16];
    for (size_t r = 0; r < 4; ++r)
        loadRow8(inA + r * inStride, inB + r * inStride, inStep, w + r * 4);
    forwardCoreSteps(w);
    JxrWideLanes v[16];
    for (int i = 0; i < 16; ++i)
        v[coefficientOrder[i]] = w[i];
    for (size_t r = 0; r < 4; ++r)
        storeRow8(outA + r * outStride, outB + r * outStride, outStep, v + r * 4);
}
#else
// Without eight lanes, two groups of four (wideLanesAvailable() says not to call these).
void inverseCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride, int32_t* outA,
    int32_t* outB, size_t outStep, size_t outStride)
{
    // The first group is stored before the second is loaded, so outA must not overlap inB.
    inverseCoreTransform4(inA, inStep, inStride, outA, outStep, outStride);
    inverseCoreTransform4(inB, inStep, inStride, outB, outStep, outStride);
}

void forwardCoreTransform8(const int32_t* inA, const int32_t* inB, size_t inStep, size_t inStride, int32_t* outA,
    int32_t* outB, size_t outStep, size_t outStride)
{
    forwardCoreTransform4(inA, inStep, inStride, outA, outStep, outStride);
    forwardCoreTransform4(inB, inStep, inStride, outB, outStep, outStride);
}
#endif

void inverseChroma420(int32_t* v)
{
    hadamard2x2(v[0], v[1], v[2], v[3], 0);
    std::swap(v[1], v[2]);
}

void inverseChroma422(int32_t* v)
{
    // The lifting step between values 0 and 4, undone.
    v[0] -= (v[4] + 1) >> 1;
    // v[0] has its earlier value back at this point, which is what the forward transform
    // subtracted from v[4].
    v[4] += v[0];
    hadamard2x2(v[0], v[1], v[2], v[3], 0);
    hadamard2x2(v[4], v[5], v[6], v[7], 0);
    std::swap(v[1], v[2]);
    std::swap(v[5], v[6]);
}

void forwardChroma420(int32_t* v)
{
    std::swap(v[1], v[2]);
    hadamard2x2(v[0], v[1], v[2], v[3], 0);
}

void forwardChroma422(int32_t* v)
{
    // The swap comes first because the inverse does it last.
    std::swap(v[1], v[2]);
    std::swap(v[5], v[6]);
    hadamard2x2(v[0], v[1], v[2], v[3], 0);
    hadamard2x2(v[4], v[5], v[6], v[7], 0);
    // With v[0] = 10 and v[4] = 7, v[4] becomes -3 and v[0] becomes 10 + (-2 >> 1) = 9; the
    // inverse returns 10 and then 7.
    v[4] -= v[0];
    v[0] += (v[4] + 1) >> 1;
}

} // namespace glimt::jxr
