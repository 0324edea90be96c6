/*
 * Checks the AES key class on both engines: known blocks must encrypt and decrypt exactly, and a
 * bulk call must match single calls. A last test, on a default-constructed key, checks that
 * unusable keys are refused.
 */
#include "foundation/crypto/AesKey.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using foundation::AesEngine;
using foundation::AesKey;

// Two digits make a byte, so "2b7e" gives 0x2b and 0x7e; an odd last digit is dropped, and stoi
// throws on a pair that does not start as a number.
std::vector<uint8_t> aesBytes(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The example vectors of FIPS-197 (appendix B and appendix C.1 to C.3).
struct BlockVector {
    const char* key;
    const char* plain;
    const char* cipher;
};
// Keys of 16, 24 and 32 bytes, so all three AES key sizes are covered.
const BlockVector fipsVectors[] = {
    { "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32" },
    { "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a" },
    { "000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
      "dda97ca4864cdfe06eaf70a0ec0d7191" },
    { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
      "8ea2b7ca516745bfeafc49904b496089" },
};

const AesEngine aesEngines[] = { AesEngine::Portable, AesEngine::ProcessorInstructions };

TEST(AesKey, FipsVectorsOnBothEngines)
{
    for (AesEngine engine : aesEngines) {
        for (const BlockVector& v : fipsVectors) {
            std::vector<uint8_t> key = aesBytes(v.key), plain = aesBytes(v.plain), cipher = aesBytes(v.cipher);
            // Each key object is set up for one direction, and fresh ones per vector keep a
            // previous key from hiding a failure.
            AesKey encryption(engine), decryption(engine);
            // ASSERT rather than EXPECT, since the block calls below mean nothing without a key.
            ASSERT_TRUE(encryption.setKey(key.data(), key.size(), AesKey::Direction::Encryption));
            ASSERT_TRUE(decryption.setKey(key.data(), key.size(), AesKey::Direction::Decryption));
            uint8_t out[16];
            encryption.encryptBlock(plain.data(), out);
            EXPECT_EQ(std::vector<uint8_t>(out, out + 16), cipher) << v.key;
            decryption.decryptBlock(cipher.data(), out);
            EXPECT_EQ(std::vector<uint8_t>(out, out + 16), plain) << v.key;
        }
    }
}

TEST(AesKey, ManyBlocksAtOnceEqualOneAtATime)
{
    std::vector<uint8_t> key = aesBytes(fipsVectors[0].key);
    // Seven is odd and not a multiple of four or eight, so an engine that works in such batches
    // must also handle a remainder.
    std::vector<uint8_t> input(16 * 7);
    // The bytes run 5, 42, 79 and so on, without a repeat in these 112, so swapped or repeated
    // blocks would show up.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = uint8_t(i * 37 + 5);
    for (AesEngine engine : aesEngines) {
        AesKey aes(engine);
        ASSERT_TRUE(aes.setKey(key.data(), key.size(), AesKey::Direction::Encryption));
        std::vector<uint8_t> together(input.size()), single(input.size());
        aes.encryptBlocks(input.data(), 7, together.data());
        for (size_t i = 0; i < 7; ++i)
            aes.encryptBlock(input.data() + 16 * i, single.data() + 16 * i);
        // Proves only that the two calls agree; correct output is the vector test's job.
        EXPECT_EQ(together, single);
    }
}

TEST(AesKey, RefusesOtherKeyLengthsAndNull)
{
    // As long as the longest length tried, so even a wrongly accepted key would be read within the
    // array.
    uint8_t key[33] = {};
    AesKey aes;
    // Includes the direct neighbours of 16 and 32, to catch a check that rounds or compares by
    // range.
    const size_t lengths[] = { 0, 8, 15, 17, 31, 33 };
    for (size_t length : lengths)
        EXPECT_FALSE(aes.setKey(key, length, AesKey::Direction::Encryption)) << length;
    // The length is valid here, so only the null pointer can cause the refusal.
    EXPECT_FALSE(aes.setKey(nullptr, 16, AesKey::Direction::Encryption));
    // The same object took every refused call, so none of them may have left a key behind.
    EXPECT_FALSE(aes.hasKey());
}

} // namespace
