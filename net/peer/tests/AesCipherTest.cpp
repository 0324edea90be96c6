#include "net/peer/crypto/AesCipher.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

struct CbcCase {
    const char* key;
    const char* iv;
    const char* plain;
    const char* cipher;
};

const CbcCase kCbcCases[] = {
#include "AesTable.inc"
};

// Every test runs on both engines; on a processor without AES instructions the second is the
// portable one again.
const AesEngine kEngines[] = { AesEngine::Portable, AesEngine::ProcessorInstructions };

int sizeCodeOf(size_t keyBytes)
{
    return int(keyBytes / 8 - 2);
}

TEST(AesCipher, FipsExamplesForTheThreeKeySizes)
{
    struct Case {
        const char* key;
        const char* cipher;
    };
    static const Case cases[] = {
        { "000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a" },
        { "000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191" },
        { "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089" },
    };
    const std::vector<uint8_t> plain = fromHex("00112233445566778899aabbccddeeff");
    for (AesEngine engine : kEngines) {
        for (const Case& c : cases) {
            std::vector<uint8_t> key = fromHex(c.key);
            AesCipher encrypt(engine), decrypt(engine);
            ASSERT_TRUE(encrypt.setKey(key.data(), sizeCodeOf(key.size()), false));
            ASSERT_TRUE(decrypt.setKey(key.data(), sizeCodeOf(key.size()), true));
            EXPECT_FALSE(encrypt.isForDecryption());
            EXPECT_TRUE(decrypt.isForDecryption());
            uint8_t out[16], back[16];
            ASSERT_TRUE(encrypt.encryptBlock(plain.data(), out));
            EXPECT_EQ(toHex(out, 16), c.cipher) << c.key;
            ASSERT_TRUE(decrypt.decryptBlock(out, back));
            EXPECT_EQ(toHex(back, 16), toHex(plain)) << c.key;
        }
    }
}

// openssl enc -nopad over one block to a full packet (make_aes_table.py), encrypting and
// decrypting in place as the packet code does.
TEST(AesCipher, CbcMatchesOpenssl)
{
    for (AesEngine engine : kEngines) {
        for (const CbcCase& c : kCbcCases) {
            std::vector<uint8_t> key = fromHex(c.key), iv = fromHex(c.iv), data = fromHex(c.plain);
            size_t blocks = data.size() / 16;
            AesCipher encrypt(engine), decrypt(engine);
            ASSERT_TRUE(encrypt.setKey(key.data(), sizeCodeOf(key.size()), false));
            ASSERT_TRUE(decrypt.setKey(key.data(), sizeCodeOf(key.size()), true));
            std::vector<uint8_t> chain = iv;
            ASSERT_TRUE(encrypt.cbcEncrypt(chain.data(), data.data(), blocks, data.data()));
            EXPECT_EQ(toHex(data), c.cipher) << c.key;
            EXPECT_EQ(toHex(chain), toHex(data.data() + data.size() - 16, 16)) << "iv holds the last block";
            chain = iv;
            ASSERT_TRUE(decrypt.cbcDecrypt(chain.data(), data.data(), blocks, data.data()));
            EXPECT_EQ(toHex(data), c.plain) << c.key;
        }
    }
}

TEST(AesCipher, ChainsAcrossCallsAndRefusesTheWrongDirection)
{
    const CbcCase& c = kCbcCases[1];
    std::vector<uint8_t> key = fromHex(c.key), plain = fromHex(c.plain);
    for (AesEngine engine : kEngines) {
        AesCipher cipher(engine);
        ASSERT_TRUE(cipher.setKey(key.data(), AesCipher::Key128, false));
        std::vector<uint8_t> iv = fromHex(c.iv), out(32);
        ASSERT_TRUE(cipher.cbcEncrypt(iv.data(), plain.data(), 1, out.data()));
        ASSERT_TRUE(cipher.cbcEncrypt(iv.data(), plain.data() + 16, 1, out.data() + 16));
        EXPECT_EQ(toHex(out), c.cipher);
        std::vector<uint8_t> before = iv;
        EXPECT_TRUE(cipher.cbcEncrypt(iv.data(), plain.data(), 0, out.data()));
        EXPECT_EQ(iv, before) << "no blocks, no change";

        std::vector<uint8_t> untouched = out;
        EXPECT_FALSE(cipher.decryptBlock(out.data(), out.data()));
        EXPECT_FALSE(cipher.cbcDecrypt(iv.data(), out.data(), 1, out.data()));
        EXPECT_FALSE(cipher.encryptBlock(nullptr, out.data()));
        EXPECT_FALSE(cipher.cbcEncrypt(nullptr, plain.data(), 1, out.data()));
        EXPECT_EQ(out, untouched);
        EXPECT_FALSE(cipher.setKey(key.data(), 3, false));
        EXPECT_FALSE(cipher.setKey(nullptr, 0, false));

        AesCipher none(engine);
        EXPECT_TRUE(none.isForDecryption());
        EXPECT_FALSE(none.decryptBlock(plain.data(), out.data()));
        EXPECT_FALSE(none.encryptBlock(plain.data(), out.data()));
    }
}

TEST(AesCipher, EnginesAgreeOnRandomKeysAndData)
{
    if (!AesCipher::processorHasAesInstructions())
        GTEST_SKIP() << "this processor has no AES instructions";
    uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1103515245 + 12345;
        return uint8_t(state >> 16);
    };
    for (int trial = 0; trial < 30; ++trial) {
        int sizeCode = trial % 3;
        std::vector<uint8_t> key(16 + 8 * sizeCode), iv(16), data(16 * (1 + trial % 5));
        for (auto* bytes : { &key, &iv, &data }) {
            for (uint8_t& b : *bytes)
                b = next();
        }
        std::vector<uint8_t> results[2];
        for (int e = 0; e < 2; ++e) {
            AesCipher cipher(kEngines[e]);
            cipher.setKey(key.data(), sizeCode, false);
            std::vector<uint8_t> chain = iv;
            results[e] = data;
            cipher.cbcEncrypt(chain.data(), results[e].data(), data.size() / 16, results[e].data());
        }
        EXPECT_EQ(results[0], results[1]) << "trial " << trial;
    }
}

} // namespace
} // namespace peer
