/*
 * Fills buffers either from a predictable chain of hashed words or from the platform's secure
 * generator. The first gathers two seed words and hands them to a deterministic core, so equal
 * seeds give equal bytes. The second passes on the platform's success or failure.
 */
#include "foundation/numeric/RandomBytes.h"

#include "foundation/internal/LocaleInternals.h"
#include "platform/PlatformTime.h"
#include "platform/SecureRandom.h"

#include <cstdint>
#include <sys/statfs.h>

namespace foundation {

namespace {

// Integer noise with 32-bit wrapping arithmetic and arithmetic right shifts.
// FIXME: use the shared numeric utilities' integerNoise once they exist.
uint32_t integerNoise(uint32_t value)
{
    int32_t x = static_cast<int32_t>(value);
    x = static_cast<int32_t>(static_cast<uint32_t>(x) ^ (static_cast<uint32_t>(x) << 13)) - (x >> 21);
    uint32_t u = static_cast<uint32_t>(x);
    uint32_t term = (u * (u * u * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu;
    x = static_cast<int32_t>(u + term);
    x = static_cast<int32_t>(static_cast<uint32_t>(x) ^ (static_cast<uint32_t>(x) << 13)) - (x >> 21);
    return static_cast<uint32_t>(x);
}

} // namespace

void generateRandomBytesFrom(void* buffer, int n, uint32_t t, uint32_t f, bool haveFileSystem)
{
    // The seeds are interleaved by half-bytes. With f = 0xABCDEF01 and t = 0x12345678, this word
    // hashes 0xA2C4E608 and pendingWord hashes the other halves, 0x1B3D5F71.
    uint32_t word = haveFileSystem ? integerNoise((f & 0xF0F0F0F0u) | (t & 0x0F0F0F0Fu)) : integerNoise(t);
    bool pending = haveFileSystem;
    uint32_t pendingWord = integerNoise((f & 0x0F0F0F0Fu) | (t & 0xF0F0F0F0u));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    for (int i = 0; i < n; ++i) {
        // Every fourth byte needs a new word: pendingWord once if there was a file system, then
        // words derived from the previous one.
        if (i && i % 4 == 0) {
            if (pending) {
                word = pendingWord;
                pending = false;
            } else
                word = integerNoise(word * 25173u + 13849u);
        }
        // Low byte first; a length that is not a multiple of four simply stops within a word.
        out[i] = static_cast<uint8_t>(word >> (8 * (i % 4)));
    }
}

bool generateRandomBytes(void* buffer, int n)
{
    uint32_t t = static_cast<uint32_t>(platform::platformMicroseconds());
    struct statfs fileSystem;
    bool haveFileSystem = statfs("/", &fileSystem) == 0;
    // Both factors are narrowed first, so the product wraps at 32 bits, which is enough for a
    // seed.
    uint32_t f
        = haveFileSystem ? static_cast<uint32_t>(fileSystem.f_bsize) * static_cast<uint32_t>(fileSystem.f_bfree) : 0;
    generateRandomBytesFrom(buffer, n, t, f, haveFileSystem);
    return true;
}

bool generateSecureRandomBytes(void* buffer, size_t n)
{
    return platformSecureRandomBytes(buffer, n);
}

} // namespace foundation
