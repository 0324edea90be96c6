/*
 * Computes AES in plain integer arithmetic, eight state bytes at a time in a 64-bit word for the
 * S-box and byte by byte for the other steps. portableEncrypt and portableDecrypt copy the block
 * into a local state, so input and output may be the same buffer, and add one key before the first
 * round and one in each round. Both S-box directions go through the same field inverse, and
 * decryption expects middle keys already treated with inverseMixColumns.
 */
#include "foundation/crypto/internal/AesRounds.h"

#include <cstring>

namespace foundation::aes {

namespace {

constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighClear = 0x7F7F7F7F7F7F7F7Full;

// Eight field elements at once, one per byte: multiplication by x modulo the AES polynomial.
uint64_t times2(uint64_t a)
{
    // The top bit of each byte is masked off before the shift so that it cannot spill into the
    // neighbouring byte; it comes back as the reduction by 0x1B. A byte of 0x80 becomes 0x1B, one
    // of 0x01 becomes 0x02.
    return ((a & kHighClear) << 1) ^ (((a >> 7) & kLowBits) * 0x1B);
}

// Byte-wise field products of eight pairs, by shift and add over the bits of b: the same
// operations whatever the values.
uint64_t multiply(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Multiplying the isolated bit by 0xFF turns it into a whole-byte mask, which takes the
        // place of a branch on the data.
        product ^= a & (((b >> bit) & kLowBits) * 0xFF);
        a = times2(a);
    }
    return product;
}

// x^254, the field inverse (0 stays 0).
uint64_t inverse(uint64_t x)
{
    uint64_t x2 = multiply(x, x);
    uint64_t x3 = multiply(x2, x);
    uint64_t x6 = multiply(x3, x3);
    uint64_t x12 = multiply(x6, x6);
    uint64_t x15 = multiply(x12, x3);
    // Four squarings take x^15 through x^30, x^60 and x^120 to x^240; the exponents 240 + 12 + 2
    // then give 254.
    uint64_t x240 = x15;
    for (int i = 0; i < 4; ++i)
        x240 = multiply(x240, x240);
    return multiply(multiply(x240, x12), x2);
}

uint64_t rotateBytes(uint64_t a, int k)
{
    // The masks drop bits that crossed into another byte. For k = 1 the left part keeps 0xFE of
    // each byte and the right part keeps 0x01.
    uint64_t high = (0xFFu << k) & 0xFF;
    return ((a << k) & (high * kLowBits)) | ((a >> (8 - k)) & ((0xFFu >> (8 - k)) * kLowBits));
}

uint64_t substitute(uint64_t a)
{
    uint64_t b = inverse(a);
    return b ^ rotateBytes(b, 1) ^ rotateBytes(b, 2) ^ rotateBytes(b, 3) ^ rotateBytes(b, 4) ^ (0x63 * kLowBits);
}

uint64_t substituteInverse(uint64_t s)
{
    // Undoes the affine step before inverting. For 0x63 the rotations are 0xC6, 0x1B and 0xD8,
    // which xor to 0x05; the constant makes that 0, and the inverse of 0 is 0.
    return inverse(rotateBytes(s, 1) ^ rotateBytes(s, 3) ^ rotateBytes(s, 6) ^ (0x05 * kLowBits));
}

void substituteBlock(uint8_t* state, uint64_t (*box)(uint64_t))
{
    uint64_t halves[2];
    std::memcpy(halves, state, 16);
    halves[0] = box(halves[0]);
    halves[1] = box(halves[1]);
    std::memcpy(state, halves, 16);
}

uint8_t times2(uint8_t a)
{
    return uint8_t((a << 1) ^ (0x1B & -(a >> 7)));
}

void addRoundKey(uint8_t* state, const uint8_t* key)
{
    for (int i = 0; i < 16; ++i)
        state[i] ^= key[i];
}

// The state is column-major: byte r of column c is state[4c + r]. Row r turns left by r.
void shiftRows(uint8_t* s)
{
    uint8_t t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            t[4 * c + r] = s[4 * ((c + r) % 4) + r];
    }
    std::memcpy(s, t, 16);
}

void inverseShiftRows(uint8_t* s)
{
    uint8_t t[16];
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r)
            t[4 * ((c + r) % 4) + r] = s[4 * c + r];
    }
    std::memcpy(s, t, 16);
}

void mixColumns(uint8_t* s)
{
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        uint8_t all = a[0] ^ a[1] ^ a[2] ^ a[3];
        // a[0] is overwritten before the last line of the column needs its old value.
        uint8_t first = a[0];
        a[0] ^= all ^ times2(uint8_t(a[0] ^ a[1]));
        a[1] ^= all ^ times2(uint8_t(a[1] ^ a[2]));
        a[2] ^= all ^ times2(uint8_t(a[2] ^ a[3]));
        a[3] ^= all ^ times2(uint8_t(a[3] ^ first));
    }
}

} // namespace

uint8_t subByte(uint8_t x)
{
    // The other seven bytes of the word are zero and are substituted too; the cast drops them.
    return uint8_t(substitute(x));
}

void inverseMixColumns(uint8_t* s)
{
    // InvMixColumns is MixColumns after a cheaper step that folds in the remaining factors.
    for (int c = 0; c < 4; ++c) {
        uint8_t* a = s + 4 * c;
        // For the column 1, 0, 0, 0, u is 4 and v is 0, which gives 5, 0, 4, 0; mixColumns turns
        // that into 0E, 09, 0D, 0B, the first column of the inverse matrix.
        uint8_t u = times2(times2(uint8_t(a[0] ^ a[2])));
        uint8_t v = times2(times2(uint8_t(a[1] ^ a[3])));
        a[0] ^= u;
        a[1] ^= v;
        a[2] ^= u;
        a[3] ^= v;
    }
    mixColumns(s);
}

void portableEncrypt(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out)
{
    uint8_t state[16];
    std::memcpy(state, in, 16);
    addRoundKey(state, roundKeys);
    for (uint32_t round = 1; round <= rounds; ++round) {
        substituteBlock(state, substitute);
        shiftRows(state);
        if (round != rounds)
            mixColumns(state);
        addRoundKey(state, roundKeys + 16 * round);
    }
    std::memcpy(out, state, 16);
}

void portableDecrypt(const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, uint8_t* out)
{
    uint8_t state[16];
    std::memcpy(state, in, 16);
    addRoundKey(state, roundKeys);
    for (uint32_t round = 1; round <= rounds; ++round) {
        substituteBlock(state, substituteInverse);
        inverseShiftRows(state);
        if (round != rounds)
            inverseMixColumns(state);
        addRoundKey(state, roundKeys + 16 * round);
    }
    std::memcpy(out, state, 16);
}

} // namespace foundation::aes
