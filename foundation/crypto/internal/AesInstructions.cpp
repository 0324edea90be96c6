/*
 * Runs the AES rounds on x86 with the processor's own instructions, over a key schedule the caller
 * has already expanded. The CBC functions and the independent-block function read unaligned data,
 * pass it through the rounds and store the result, with iv carrying the chain from one CBC call to
 * the next. On other processors processorHasAes answers false and these functions have empty
 * bodies that write no output, so a caller must ask processorHasAes before choosing them.
 */
#include "foundation/crypto/internal/AesRounds.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace foundation::aes {

#if defined(__x86_64__) || defined(__i386__)

bool processorHasAes()
{
    unsigned eax, ebx, ecx, edx;
    // __get_cpuid returns 0 when the processor does not offer leaf 1, and the registers then hold
    // nothing to test.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (ecx & bit_AES) && (edx & bit_SSE2);
}

namespace {

// With 10 rounds, key 0 is xored in, keys 1 to 9 go through aesenc and key 10 through aesenclast,
// which leaves out MixColumns. The aligned loads fault unless the schedule starts on a 16-byte
// boundary.
__attribute__((target("aes,sse2"))) __m128i encryptOne(const __m128i* keys, uint32_t rounds, __m128i block)
{
    block = _mm_xor_si128(block, _mm_load_si128(keys));
    for (uint32_t round = 1; round < rounds; ++round)
        block = _mm_aesenc_si128(block, _mm_load_si128(keys + round));
    return _mm_aesenclast_si128(block, _mm_load_si128(keys + rounds));
}

// aesdec applies InvMixColumns to the state before it adds the key, so the middle keys must
// already have been through inverseMixColumns, and key 0 must be the last key of encryption.
__attribute__((target("aes,sse2"))) __m128i decryptOne(const __m128i* keys, uint32_t rounds, __m128i block)
{
    block = _mm_xor_si128(block, _mm_load_si128(keys));
    for (uint32_t round = 1; round < rounds; ++round)
        block = _mm_aesdec_si128(block, _mm_load_si128(keys + round));
    return _mm_aesdeclast_si128(block, _mm_load_si128(keys + rounds));
}

} // namespace

__attribute__((target("aes,sse2"))) void instructionsCbcEncrypt(
    const uint8_t* roundKeys, uint32_t rounds, uint8_t* iv, const uint8_t* in, size_t n, uint8_t* out)
{
    const __m128i* keys = reinterpret_cast<const __m128i*>(roundKeys);
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    for (size_t i = 0; i < n; ++i) {
        __m128i plain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        // Each block needs the ciphertext before it, so encryption cannot run four blocks at a
        // time as instructionsEcbEncrypt does.
        chain = encryptOne(keys, rounds, _mm_xor_si128(plain, chain));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), chain);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), chain);
}

__attribute__((target("aes,sse2"))) void instructionsCbcDecrypt(
    const uint8_t* roundKeys, uint32_t rounds, uint8_t* iv, const uint8_t* in, size_t n, uint8_t* out)
{
    const __m128i* keys = reinterpret_cast<const __m128i*>(roundKeys);
    __m128i chain = _mm_loadu_si128(reinterpret_cast<const __m128i*>(iv));
    for (size_t i = 0; i < n; ++i) {
        __m128i cipher = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        __m128i plain = _mm_xor_si128(decryptOne(keys, rounds, cipher), chain);
        // The ciphertext stays in a register before the store below, which may overwrite it when
        // in and out are one buffer.
        chain = cipher;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), plain);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(iv), chain);
}

__attribute__((target("aes,sse2"))) void instructionsEcbEncrypt(
    const uint8_t* roundKeys, uint32_t rounds, const uint8_t* in, size_t n, uint8_t* out)
{
    const __m128i* keys = reinterpret_cast<const __m128i*>(roundKeys);
    size_t i = 0;
    // Seven blocks make one group of four, then three single ones below. A group is loaded whole
    // before its first store.
    for (; i + 4 <= n; i += 4) {
        __m128i b[4];
        __m128i first = _mm_load_si128(keys);
        for (int k = 0; k < 4; ++k)
            b[k] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * (i + k))), first);
        for (uint32_t round = 1; round < rounds; ++round) {
            __m128i key = _mm_load_si128(keys + round);
            for (int k = 0; k < 4; ++k)
                b[k] = _mm_aesenc_si128(b[k], key);
        }
        __m128i last = _mm_load_si128(keys + rounds);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * (i + k)), _mm_aesenclast_si128(b[k], last));
    }
    for (; i < n; ++i) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), encryptOne(keys, rounds, block));
    }
}

#else

bool processorHasAes()
{
    return false;
}

void instructionsCbcEncrypt(const uint8_t*, uint32_t, uint8_t*, const uint8_t*, size_t, uint8_t*) { }
void instructionsCbcDecrypt(const uint8_t*, uint32_t, uint8_t*, const uint8_t*, size_t, uint8_t*) { }
void instructionsEcbEncrypt(const uint8_t*, uint32_t, const uint8_t*, size_t, uint8_t*) { }

#endif

} // namespace foundation::aes
