/*
 * Computes SHA-256 by feeding whole 64-byte blocks to one of two interchangeable compressors, a
 * portable one and one built on the x86 SHA instructions. update fills and drains the 64-byte
 * buffer, compress picks the engine for each call from a process-wide flag, and finish sends the
 * padding through update before it reads the state out big-endian. Both compressors take and leave
 * the state as the words a to h, so the engine may change in the middle of a hash.
 */
#include "foundation/hash/Sha256.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace foundation {

namespace {

// One constant per round, in round order. The instruction path loads them four at a time from
// kRound + 4 * group, so they must also stay contiguous.
constexpr uint32_t kRound[64] = { 0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152,
    0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138,
    0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70,
    0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5,
    0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa,
    0xa4506ceb, 0xbef9a3f7, 0xc67178f2 };

// n must stay within 1 to 31: 0 would shift by 32, which is undefined for a 32-bit value.
constexpr uint32_t rotr(uint32_t x, int n)
{
    return (x >> n) | (x << (32 - n));
}

void compressPortable(uint32_t* state, const uint8_t* blocks, size_t count)
{
    for (; count; --count, blocks += 64) {
        const uint8_t* block = blocks;
        uint32_t w[64];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t(block[i * 4]) << 24 | uint32_t(block[i * 4 + 1]) << 16 | uint32_t(block[i * 4 + 2]) << 8
                | block[i * 4 + 3];
        // Each new word depends on those 2, 7, 15 and 16 places back, so the array is filled
        // upwards: w[16] comes from w[14], w[9], w[1] and w[0].
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            // The words move along from h back to a, so that each is read before it is
            // overwritten; only e and a take in the round's sums.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__) || defined(__i386__)

bool detectShaInstructions()
{
    unsigned eax, ebx, ecx, edx;
    // compressWithInstructions also uses SSSE3 byte shuffles and SSE4.1 blends, so the SHA bit
    // alone is not enough.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || !(ecx & bit_SSSE3) || !(ecx & bit_SSE4_1))
        return false;
    // The SHA bit is in leaf 7, which may be read only when the processor's highest basic leaf
    // reaches that far.
    if (__get_cpuid_max(0, nullptr) < 7)
        return false;
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    return ebx & bit_SHA;
}

// Four rounds a step. The state lives as ABEF and CDGH, the order the round instruction takes;
// the message schedule runs four words at a time in four registers.
__attribute__((target("sha,sse4.1,ssse3"))) void compressWithInstructions(
    uint32_t* state, const uint8_t* blocks, size_t count)
{
    // Reverses the bytes inside each 32-bit lane, since message words are big-endian and x86 loads
    // are little-endian.
    const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    __m128i hgfe = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
    // With lanes named from high to low, the shuffles give c d a b and e f g h, from which the
    // align takes a b e f and the blend c d g h.
    dcba = _mm_shuffle_epi32(dcba, 0xB1);
    __m128i abef = _mm_alignr_epi8(dcba, hgfe, 8);
    __m128i cdgh = _mm_blend_epi16(hgfe, dcba, 0xF0);
    for (; count; --count, blocks += 64) {
        __m128i savedAbef = abef, savedCdgh = cdgh;
        __m128i message[4];
#pragma GCC unroll 16
        for (int group = 0; group < 16; ++group) {
            __m128i& current = message[group % 4];
            if (group < 4)
                current = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * group)), byteSwap);
            __m128i words
                = _mm_add_epi32(current, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRound + 4 * group)));
            // Each call does two rounds with the low two words and returns the new ABEF, while the
            // old ABEF becomes CDGH. The two variables therefore swap roles here and the second
            // call swaps them back.
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, words);
            // Finishes the next group's words by adding those 7 back, then the term from 2 back.
            // This must precede the msg1 step below, which overwrites message[(group + 3) % 4]
            // while the previous group's plain words are still needed here. Groups 0 to 3 come
            // from the block itself, so the first group finished this way is 4 and the last is 15.
            if (group >= 3 && group <= 14) {
                __m128i& next = message[(group + 1) % 4];
                next = _mm_add_epi32(next, _mm_alignr_epi8(current, message[(group + 3) % 4], 4));
                next = _mm_sha256msg2_epu32(next, current);
            }
            abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(words, 0x0E));
            // Starts the words of group + 3 in the register that held group - 1: the words 16 back
            // plus the term from 15 back. Group 1 thus begins group 4, and group 12 begins group
            // 15.
            if (group >= 1 && group <= 12) {
                __m128i& later = message[(group + 3) % 4];
                later = _mm_sha256msg1_epu32(later, current);
            }
        }
        abef = _mm_add_epi32(abef, savedAbef);
        cdgh = _mm_add_epi32(cdgh, savedCdgh);
    }
    // Undoes the packing done on entry, so that the state is stored as a to d and then e to h.
    __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

#else

bool detectShaInstructions()
{
    return false;
}

void compressWithInstructions(uint32_t* state, const uint8_t* blocks, size_t count)
{
    compressPortable(state, blocks, count);
}

#endif

// Must stand before s_useInstructions, which is initialised from it in order of definition.
const bool s_processorHasSha = detectShaInstructions();
std::atomic<bool> s_useInstructions { s_processorHasSha };

} // namespace

// Asking for the instructions on a processor without them selects the portable engine. Relaxed
// order is enough because the flag publishes no other data.
void Sha256::useEngine(Engine engine)
{
    s_useInstructions.store(engine == Engine::ProcessorInstructions && s_processorHasSha, std::memory_order_relaxed);
}

Sha256::Engine Sha256::engine()
{
    return s_useInstructions.load(std::memory_order_relaxed) ? Engine::ProcessorInstructions : Engine::Portable;
}

bool Sha256::processorHasShaInstructions()
{
    return s_processorHasSha;
}

Sha256::Sha256()
    : m_state { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 }
{
}

// explicit_bzero is not dropped as a dead store, as a plain memset of a dying object could be.
Sha256::~Sha256()
{
    explicit_bzero(m_buffer, sizeof m_buffer);
}

void Sha256::compress(const uint8_t* blocks, size_t count)
{
    if (s_useInstructions.load(std::memory_order_relaxed))
        compressWithInstructions(m_state, blocks, count);
    else
        compressPortable(m_state, blocks, count);
}

// Between calls m_buffered stays below 64. With 10 bytes buffered and 150 new ones, 54 complete
// the buffer, 64 go straight through as one block and 32 wait in the buffer.
void Sha256::update(const void* data, size_t size)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    m_length += size;
    if (m_buffered) {
        size_t take = std::min(size, sizeof m_buffer - m_buffered);
        std::memcpy(m_buffer + m_buffered, bytes, take);
        m_buffered += take;
        bytes += take;
        size -= take;
        if (m_buffered < sizeof m_buffer)
            return;
        compress(m_buffer, 1);
        m_buffered = 0;
    }
    // Whole blocks straight from the caller's bytes.
    if (size_t whole = size / 64) {
        compress(bytes, whole);
        bytes += whole * 64;
        size -= whole * 64;
    }
    std::memcpy(m_buffer, bytes, size);
    m_buffered = size;
}

std::array<uint8_t, 32> Sha256::finish()
{
    // Taken before the padding goes through update, which adds to m_length.
    uint64_t bits = m_length * 8;
    // 0x80, zeros up to 56 bytes into a block (a second block when fewer than 9 bytes were
    // left), then the length in bits, big-endian.
    uint8_t tail[128] = { 0x80 };
    // With 3 bytes buffered, 53 bytes of padding and 8 of length end the block at 64; with 56
    // buffered, 64 and 8 end a second block at 128. The tail therefore uses at most 72 bytes.
    size_t padding = (m_buffered < 56 ? 56 : 120) - m_buffered;
    for (int i = 0; i < 8; ++i)
        tail[padding + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    update(tail, padding + 8);
    std::array<uint8_t, 32> out {};
    for (int i = 0; i < 8; ++i) {
        out[i * 4] = static_cast<uint8_t>(m_state[i] >> 24);
        out[i * 4 + 1] = static_cast<uint8_t>(m_state[i] >> 16);
        out[i * 4 + 2] = static_cast<uint8_t>(m_state[i] >> 8);
        out[i * 4 + 3] = static_cast<uint8_t>(m_state[i]);
    }
    return out;
}

std::array<uint8_t, 32> Sha256::digest(const void* data, size_t size)
{
    Sha256 hash;
    hash.update(data, size);
    return hash.finish();
}

std::string Sha256::hexDigest(const std::string& text)
{
    std::array<uint8_t, 32> d = digest(text.data(), text.size());
    return toHex(d.data(), d.size());
}

std::string toHex(const uint8_t* bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        // The high half comes first: 0xAF becomes "af".
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

} // namespace foundation
