/*
 * Checks SHA-256 and HMAC-SHA256 against published values and a generated reference table, both
 * through the one-shot functions and through the streaming contexts, which have to agree. The
 * digest examples and the table run once per compression engine; the engine is a process-wide
 * setting, so it is put back afterwards. The other tests pin down the life cycle of a context:
 * what it accepts after finish, when it refuses input, and how reset or restart makes it usable
 * again.
 */
#include "net/peer/crypto/Sha256.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::bytesOf;
using testing::toHex;

// Rows hold lengths only. Message and key are rebuilt with pattern, so the script that makes the
// table has to use the same formula and the same reversed key. Digest and tag are compared with
// toHex's text, hence lowercase hex.
struct ReferenceCase {
    size_t messageLength;
    size_t keyLength;
    const char* digest;
    const char* tag;
};

const ReferenceCase kReferenceCases[] = {
#include "Sha256Table.inc"
};

// Byte i is (7i + 3) mod 256: pattern(3) gives 3, 10, 17, and byte 37 wraps from 262 to 6.
// Neighbouring 64-byte blocks therefore differ, and swapping them would change the digest.
std::vector<uint8_t> pattern(size_t n)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t(i * 7 + 3);
    return bytes;
}

std::string digestOf(const std::vector<uint8_t>& bytes)
{
    uint8_t out[kSha256Size];
    // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this function
    // has to return a string.
    EXPECT_TRUE(sha256OneShot(bytes.data(), bytes.size(), out));
    return toHex(out, kSha256Size);
}

// Both compression engines in turn; the processor's is the portable one again on a processor
// without SHA instructions.
class EachEngine {
public:
    // A failing ASSERT inside body leaves only body, so the second engine still runs and the
    // earlier engine is still restored.
    template <typename Body> static void run(Body body)
    {
        foundation::Sha256::Engine before = foundation::Sha256::engine();
        for (auto engine :
            { foundation::Sha256::Engine::Portable, foundation::Sha256::Engine::ProcessorInstructions }) {
            foundation::Sha256::useEngine(engine);
            body(engine == foundation::Sha256::Engine::Portable ? "portable" : "instructions");
        }
        foundation::Sha256::useEngine(before);
    }
};

TEST(Sha256, PublishedExamples)
{
    EachEngine::run([](const char* engine) {
        SCOPED_TRACE(engine);
        EXPECT_EQ(digestOf({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
        EXPECT_EQ(digestOf(bytesOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        // At 56 bytes, the padding byte and the 8-byte length no longer fit the first 64-byte
        // block (56 + 1 + 8 = 65), so this example needs a second one.
        EXPECT_EQ(digestOf(bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    });
}

// hashlib's and hmac's answers around the block boundaries (make_sha256_table.py), whole and
// fed in uneven pieces.
TEST(Sha256, MatchesHashlibWholeAndInPieces)
{
    EachEngine::run([](const char* engine) {
        SCOPED_TRACE(engine);
        for (const ReferenceCase& c : kReferenceCases) {
            std::vector<uint8_t> message = pattern(c.messageLength);
            std::vector<uint8_t> key = pattern(c.keyLength);
            // Reversed so that the key is not just a prefix of the message: a length of 3 gives
            // 17, 10, 3.
            std::reverse(key.begin(), key.end());
            EXPECT_EQ(digestOf(message), c.digest) << c.messageLength;
            uint8_t out[kSha256Size];
            ASSERT_TRUE(hmacSha256OneShot(key.data(), key.size(), message.data(), message.size(), out));
            EXPECT_EQ(toHex(out, kSha256Size), c.tag) << c.messageLength << " bytes, key " << c.keyLength;

            Sha256 hash;
            HmacSha256 hmac;
            hmac.setKey(key.data(), key.size());
            // Pieces grow as 1, 3, 7, 15, 31, 63, so they start at 0, 1, 4, 11, 26, 57, and the
            // sixth crosses the block boundary at 64. A 100-byte message ends with a piece cut to
            // 43. An empty message skips the loop, and finish must still give the right answers.
            for (size_t at = 0, piece = 1; at < message.size(); at += piece, piece = piece * 2 + 1) {
                size_t n = std::min(piece, message.size() - at);
                ASSERT_TRUE(hash.update(message.data() + at, n));
                ASSERT_TRUE(hmac.update(message.data() + at, n));
            }
            ASSERT_TRUE(hash.finish(out));
            EXPECT_EQ(toHex(out, kSha256Size), c.digest) << "in pieces: " << c.messageLength;
            ASSERT_TRUE(hmac.finish(out));
            EXPECT_EQ(toHex(out, kSha256Size), c.tag) << "in pieces: " << c.messageLength;
        }
    });
}

TEST(Sha256, InputAfterTheDigestBreaksTheContextUntilReset)
{
    Sha256 hash;
    uint8_t first[kSha256Size], again[kSha256Size];
    ASSERT_TRUE(hash.update("abc", 3));
    ASSERT_TRUE(hash.finish(first));
    // A second finish without new input has to repeat the digest, not pad and hash again.
    ASSERT_TRUE(hash.finish(again));
    EXPECT_EQ(toHex(first, kSha256Size), toHex(again, kSha256Size));
    EXPECT_TRUE(hash.update("x", 0)) << "no bytes is no input";
    EXPECT_FALSE(hash.update("x", 1));
    EXPECT_FALSE(hash.finish(again));
    EXPECT_FALSE(hash.update("x", 1));
    hash.reset();
    // A refused null pointer must not break the context: the next update and finish work without
    // another reset.
    EXPECT_FALSE(hash.update(nullptr, 1));
    EXPECT_TRUE(hash.update("abc", 3));
    ASSERT_TRUE(hash.finish(again));
    EXPECT_EQ(toHex(first, kSha256Size), toHex(again, kSha256Size));
    EXPECT_FALSE(hash.finish(nullptr));
    EXPECT_FALSE(sha256OneShot(nullptr, 4, again));
}

TEST(HmacSha256, PublishedCasesAndRestart)
{
    struct Case {
        std::vector<uint8_t> key;
        std::string message;
        const char* tag;
    };
    const Case cases[] = {
        { std::vector<uint8_t>(20, 0x0b), "Hi There",
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7" },
        { bytesOf("Jefe"), "what do ya want for nothing?",
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843" },
        { std::vector<uint8_t>(20, 0xaa), std::string(50, '\xdd'),
            "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe" },
        { std::vector<uint8_t>(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54" },
    };
    // Shared by all the cases, so each setKey also has to replace the key of the case before.
    HmacSha256 reused;
    for (const Case& c : cases) {
        uint8_t out[kSha256Size];
        ASSERT_TRUE(hmacSha256OneShot(c.key.data(), c.key.size(), c.message.data(), c.message.size(), out));
        EXPECT_EQ(toHex(out, kSha256Size), c.tag) << c.message;
        // A long key gives the same tags as its digest.
        if (c.key.size() > 64) {
            uint8_t digest[kSha256Size];
            sha256OneShot(c.key.data(), c.key.size(), digest);
            ASSERT_TRUE(hmacSha256OneShot(digest, kSha256Size, c.message.data(), c.message.size(), out));
            EXPECT_EQ(toHex(out, kSha256Size), c.tag) << "by digest: " << c.message;
        }
        // Two messages under one key with restart between them.
        ASSERT_TRUE(reused.setKey(c.key.data(), c.key.size()));
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(reused.update(c.message.data(), c.message.size()));
            ASSERT_TRUE(reused.finish(out));
            EXPECT_EQ(toHex(out, kSha256Size), c.tag) << "round " << round << ": " << c.message;
            EXPECT_FALSE(reused.update("x", 1)) << "spent until restarted";
            // Restart clears the refused update above and keeps the key, which the second round
            // relies on.
            reused.restart();
        }
    }
    EXPECT_FALSE(reused.setKey(nullptr, 3));
}

} // namespace
} // namespace peer
