/*
 * Supplies the engine's plain and size-capped allocators, its saturating fixed-point arithmetic
 * and a few bounded byte helpers. The 16-bit and 11-bit entry points share one multiply and one
 * divide and differ just in the number of fraction bits. Intermediate values are 64 bits wide, and
 * the clamp to 32 bits comes last. The capped allocator checks a request's size and then hands it
 * to the plain functions.
 */
#include "text/fonts/engine/EngineTypes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fontengine {

namespace {

// A size of zero is raised to one byte, because malloc may answer zero with null, which callers
// take as an exhausted heap.
void* plainAlloc(EngineAllocator*, size_t size) { return std::malloc(size ? size : 1); }
void* plainRealloc(EngineAllocator*, void* pointer, size_t size) { return std::realloc(pointer, size ? size : 1); }
void plainFree(EngineAllocator*, void* pointer) { std::free(pointer); }
int32_t plainQuery(EngineAllocator*, int32_t key) { return key >= 0 && key <= 3 ? 1 : 0; }

EngineAllocator s_plainAllocator { plainAlloc, plainRealloc, plainFree, plainQuery };

bool admitRequest(EngineAllocator* self, size_t size)
{
    auto* bounded = static_cast<BoundedEngineAllocator*>(self);
    // Recorded before the test, so a refused request shows up here too.
    bounded->largestRequest = std::max(bounded->largestRequest, size);
    return size <= bounded->limit;
}

void* boundedAlloc(EngineAllocator* self, size_t size) { return admitRequest(self, size) ? plainAlloc(self, size) : nullptr; }
void* boundedRealloc(EngineAllocator* self, void* pointer, size_t size) { return admitRequest(self, size) ? plainRealloc(self, pointer, size) : nullptr; }

int32_t saturate(int64_t value)
{
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t multiply(int32_t a, int32_t b, int fractionBits)
{
    int64_t product = static_cast<int64_t>(a) * b;
    // Adding half a unit before the flooring shift sends halves upward: with 16 fraction bits, 3
    // times 0.5 gives 2 and -3 times 0.5 gives -1.
    return saturate((product + (int64_t(1) << (fractionBits - 1))) >> fractionBits);
}

// Rounds |p| / |c| to nearest (halves toward positive infinity in both signs) and applies the sign.
int32_t divideMagnitudes(uint64_t numerator, uint64_t divisor, bool negative)
{
    // The bias is one smaller for a negative result when the divisor is even, so exact halves move
    // toward zero there: 3/2 gives 2, but -3/2 gives -1.
    uint64_t quotient = (numerator + ((divisor - (negative ? 1 : 0)) >> 1)) / divisor;
    // A magnitude of 2^31 is caught here as well, so the negation below cannot overflow.
    if (quotient >= (uint64_t(1) << 31))
        return negative ? INT32_MIN : INT32_MAX;
    return negative ? -static_cast<int32_t>(quotient) : static_cast<int32_t>(quotient);
}

uint64_t magnitude(int64_t value) { return value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value); }

int32_t divide(int32_t a, int32_t b, int fractionBits)
{
    if (b == 0)
        return a < 0 ? INT32_MIN : INT32_MAX;
    bool negative = (a < 0) != (b < 0);
    return divideMagnitudes(magnitude(a) << fractionBits, magnitude(b), negative);
}

int32_t mulDiv(int32_t a, int32_t b, int32_t c)
{
    int64_t product = static_cast<int64_t>(a) * b;
    if (c == 0)
        return product < 0 ? INT32_MIN : INT32_MAX;
    bool negative = (product < 0) != (c < 0) && product != 0;
    return divideMagnitudes(magnitude(product), magnitude(c), negative);
}

} // namespace

EngineAllocator* plainEngineAllocator() { return &s_plainAllocator; }

BoundedEngineAllocator::BoundedEngineAllocator(size_t ceiling)
    : EngineAllocator { boundedAlloc, boundedRealloc, plainFree, plainQuery }
    , limit(ceiling)
{
}

Fixed16_16 fixedMul(int32_t a, int32_t b) { return multiply(a, b, 16); }
Fixed16_16 fixedDiv(int32_t a, int32_t b) { return divide(a, b, 16); }
int32_t fixedMulDiv(int32_t a, int32_t b, int32_t c) { return mulDiv(a, b, c); }
Fixed21_11 fixed11Mul(int32_t a, int32_t b) { return multiply(a, b, 11); }
Fixed21_11 fixed11Div(int32_t a, int32_t b) { return divide(a, b, 11); }
int32_t fixed11MulDiv(int32_t a, int32_t b, int32_t c) { return mulDiv(a, b, c); }

size_t boundedStrLen(const char* text, size_t maximum)
{
    if (!text)
        return 0;
    size_t length = 0;
    while (length < maximum && text[length])
        ++length;
    return length;
}

int boundedCompare(const char* first, size_t firstLength, const char* second, size_t secondLength)
{
    // A shorter first string sorts lower without a look at its bytes. Otherwise at most
    // secondLength bytes are compared, so a longer first string that starts with the second
    // compares equal.
    if (firstLength < secondLength)
        return -1;
    int result = std::strncmp(first, second, secondLength);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int boundedCopy(void* destination, size_t destinationSize, const void* source, size_t count)
{
    if (!destination || !source)
        return -1;
    if (destinationSize < count)
        return -2;
    std::memcpy(destination, source, count);
    return 0;
}

} // namespace fontengine
