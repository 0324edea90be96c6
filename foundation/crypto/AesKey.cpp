/*
 * Expands an AES key and runs single-block, ECB and CBC operations with it, on processor
 * instructions or portable code as fixed at construction. setKey() must succeed first, with the
 * direction matching the later calls, because encryption and decryption use differently arranged
 * round keys. The CBC methods write the chaining value back to the caller's iv, so a long message
 * can be processed over several calls.
 */
#include "foundation/crypto/AesKey.h"

#include "foundation/crypto/internal/AesRounds.h"

#include <cstring>

namespace foundation {

namespace {

constexpr uint8_t kRoundConstants[10] = { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36 };

// The FIPS-197 key expansion into (rounds + 1) round keys of 16 bytes.
void expandKey(const uint8_t* key, uint32_t keyWords, uint32_t rounds, uint8_t* schedule)
{
    // Keys of 4, 6 or 8 words take 10, 12 or 14 rounds and so give 44, 52 or 60 words.
    uint32_t words = 4 * (rounds + 1);
    std::memcpy(schedule, key, 4 * keyWords);
    for (uint32_t i = keyWords; i < words; ++i) {
        uint8_t temp[4];
        std::memcpy(temp, schedule + 4 * (i - 1), 4);
        if (i % keyWords == 0) {
            // Saved because temp[0] is overwritten before the rotation needs it for temp[3].
            uint8_t first = temp[0];
            // For a 4-word key i runs over 4, 8, ... 40 here, giving indexes 0 to 9, so all ten
            // constants are used.
            temp[0] = uint8_t(aes::subByte(temp[1]) ^ kRoundConstants[i / keyWords - 1]);
            temp[1] = aes::subByte(temp[2]);
            temp[2] = aes::subByte(temp[3]);
            temp[3] = aes::subByte(first);
        } else if (keyWords > 6 && i % keyWords == 4) {
            for (uint8_t& byte : temp)
                byte = aes::subByte(byte);
        }
        for (int b = 0; b < 4; ++b)
            schedule[4 * i + b] = uint8_t(schedule[4 * (i - keyWords) + b] ^ temp[b]);
    }
}

} // namespace

AesKey::AesKey(AesEngine engine)
    : m_engine(engine == AesEngine::ProcessorInstructions && aes::processorHasAes() ? engine : AesEngine::Portable)
{
}

AesKey::~AesKey()
{
    clear();
}

void AesKey::clear()
{
    // explicit_bzero is not optimised away, as a plain memset of a dying object could be.
    explicit_bzero(m_roundKeys, sizeof m_roundKeys);
    m_rounds = 0;
    m_keySet = false;
}

bool AesKey::processorHasAesInstructions()
{
    return aes::processorHasAes();
}

bool AesKey::setKey(const uint8_t* key, size_t keyBytes, Direction direction)
{
    // A rejected key returns before any member changes, so an earlier key stays in force.
    if (!key || (keyBytes != 16 && keyBytes != 24 && keyBytes != 32))
        return false;
    uint32_t keyWords = uint32_t(keyBytes / 4);
    uint32_t rounds = keyWords + 6;
    // The longest key needs 16 * 15 = 240 bytes, so m_roundKeys must be at least that large.
    uint8_t schedule[sizeof m_roundKeys];
    expandKey(key, keyWords, rounds, schedule);
    if (direction == Direction::Encryption) {
        std::memcpy(m_roundKeys, schedule, sizeof schedule);
    } else {
        // The equivalent inverse cipher: keys in reverse order, InvMixColumns applied to all
        // but the first and the last.
        for (uint32_t round = 0; round <= rounds; ++round) {
            uint8_t* target = m_roundKeys + kBlockSize * round;
            // With 10 rounds, slot 0 receives round key 10 and slot 10 receives round key 0; slots
            // 1 to 9 are also transformed.
            std::memcpy(target, schedule + kBlockSize * (rounds - round), kBlockSize);
            if (round && round != rounds)
                aes::inverseMixColumns(target);
        }
    }
    // The local copy holds key material and would otherwise remain on the stack.
    explicit_bzero(schedule, sizeof schedule);
    m_rounds = rounds;
    m_direction = direction;
    m_keySet = true;
    return true;
}

void AesKey::encryptBlock(const uint8_t* in, uint8_t* out) const
{
    encryptBlocks(in, 1, out);
}

void AesKey::decryptBlock(const uint8_t* in, uint8_t* out) const
{
    // CBC XORs the decrypted block with the iv, so a zero iv leaves plain single-block decryption.
    // The updated iv is discarded.
    uint8_t zero[kBlockSize] = {};
    cbcDecrypt(zero, in, 1, out);
}

void AesKey::encryptBlocks(const uint8_t* in, size_t blocks, uint8_t* out) const
{
    if (m_engine == AesEngine::ProcessorInstructions) {
        aes::instructionsEcbEncrypt(m_roundKeys, m_rounds, in, blocks, out);
        return;
    }
    // Blocks are independent here, so equal input blocks give equal output blocks.
    for (size_t i = 0; i < blocks; ++i)
        aes::portableEncrypt(m_roundKeys, m_rounds, in + kBlockSize * i, out + kBlockSize * i);
}

void AesKey::cbcEncrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const
{
    if (m_engine == AesEngine::ProcessorInstructions) {
        aes::instructionsCbcEncrypt(m_roundKeys, m_rounds, iv, in, blocks, out);
        return;
    }
    for (size_t i = 0; i < blocks; ++i) {
        // The XOR goes to a local block, so this loop leaves in unmodified unless out overlaps it.
        uint8_t block[kBlockSize];
        for (size_t b = 0; b < kBlockSize; ++b)
            block[b] = in[kBlockSize * i + b] ^ iv[b];
        aes::portableEncrypt(m_roundKeys, m_rounds, block, out + kBlockSize * i);
        // The ciphertext just written chains into the next block, or into the next call after the
        // last one.
        std::memcpy(iv, out + kBlockSize * i, kBlockSize);
    }
}

void AesKey::cbcDecrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const
{
    if (m_engine == AesEngine::ProcessorInstructions) {
        aes::instructionsCbcDecrypt(m_roundKeys, m_rounds, iv, in, blocks, out);
        return;
    }
    for (size_t i = 0; i < blocks; ++i) {
        // The ciphertext block is kept before its plaintext may overwrite it.
        uint8_t cipher[kBlockSize];
        std::memcpy(cipher, in + kBlockSize * i, kBlockSize);
        aes::portableDecrypt(m_roundKeys, m_rounds, cipher, out + kBlockSize * i);
        for (size_t b = 0; b < kBlockSize; ++b)
            out[kBlockSize * i + b] ^= iv[b];
        // Chaining uses the ciphertext, not the plaintext; out may already have replaced it when
        // decrypting in place, hence the copy.
        std::memcpy(iv, cipher, kBlockSize);
    }
}

} // namespace foundation
