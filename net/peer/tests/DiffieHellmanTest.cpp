/*
 * Checks Diffie-Hellman key agreement against a table of known values, then the inputs it refuses
 * and the results a new key discards. keyPair sets up an object with generator, prime and private
 * key, in that order. publicKeyOf and secretOf turn results into hex text, with "null" for an
 * absent one, so a single string comparison covers both presence and value. The tests share only
 * the constant table, whose first row serves two of them as the sample group.
 */
#include "net/peer/crypto/DiffieHellman.h"
#include "net/peer/support/RandomSource.h"

#include "PeerTestSupport.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace peer {
namespace {

using testing::fromHex;
using testing::toHex;

// The numbers are hex text. Rows of the included table fill these fields by position, so the order
// here must match it; the group number only labels failures.
struct AgreementCase {
    int group;
    const char* prime;
    const char* privateA;
    const char* publicA;
    const char* privateB;
    const char* publicB;
    const char* secret;
};

// Row order matters: row 0 is the sample for the refusal and invalidation tests, and row 1 must
// have a secret one byte shorter than its prime.
const AgreementCase kAgreementCases[] = {
#include "DiffieHellmanTable.inc"
};

std::string publicKeyOf(DiffieHellman& dh)
{
    uint32_t length = 0;
    const uint8_t* key = dh.publicKey(&length);
    return key ? toHex(key, length) : "null";
}

std::string secretOf(const DiffieHellman& dh)
{
    uint32_t length = 0;
    const uint8_t* secret = dh.sharedSecret(&length);
    return secret ? toHex(secret, length) : "null";
}

// Setup failures are reported with EXPECT because ASSERT can only return from a void function; the
// caller gets the object either way.
RefPtr<DiffieHellman> keyPair(const std::vector<uint8_t>& prime, const std::string& privateKey)
{
    RefPtr<DiffieHellman> dh = makeRef<DiffieHellman>();
    std::vector<uint8_t> key = fromHex(privateKey);
    EXPECT_TRUE(dh->setGenerator(2));
    EXPECT_TRUE(dh->setPrime(prime.data(), uint32_t(prime.size())));
    EXPECT_TRUE(dh->setPrivateKey(key.data(), uint32_t(key.size())));
    return dh;
}

// Groups 2, 5 and 14 against Python's pow (make_diffie_hellman_table.py).
TEST(DiffieHellman, AgreesWithPythonPow)
{
    for (const AgreementCase& c : kAgreementCases) {
        std::vector<uint8_t> prime = fromHex(c.prime);
        RefPtr<DiffieHellman> a = keyPair(prime, c.privateA);
        RefPtr<DiffieHellman> b = keyPair(prime, c.privateB);
        EXPECT_EQ(publicKeyOf(*a), c.publicA) << "group " << c.group;
        EXPECT_EQ(publicKeyOf(*b), c.publicB) << "group " << c.group;
        // The peer value comes from the table, not from b, so a wrong public key in b cannot also
        // spoil a's secret.
        std::vector<uint8_t> peer = fromHex(c.publicB);
        ASSERT_TRUE(a->computeSharedSecret(peer.data(), uint32_t(peer.size()))) << "group " << c.group;
        EXPECT_EQ(secretOf(*a), c.secret) << "group " << c.group;
        EXPECT_LE(std::string(c.secret).size(), std::string(c.prime).size());
    }
    // Two hex digits make one byte. Together with the comparison in the loop, this pins that a
    // secret with a small value comes back without padding to the prime's length.
    const AgreementCase& shortSecret = kAgreementCases[1];
    EXPECT_EQ(std::string(shortSecret.secret).size() + 2, std::string(shortSecret.prime).size()) << "one byte shorter";
}

TEST(DiffieHellman, RefusesPeerValuesAtTheEdgesOfTheGroup)
{
    const AgreementCase& c = kAgreementCases[0];
    std::vector<uint8_t> prime = fromHex(c.prime);
    RefPtr<DiffieHellman> dh = keyPair(prime, c.privateA);
    // The group primes end in 0xFF bytes, so these are plain byte changes.
    std::vector<uint8_t> primeMinusOne = prime, abovePrime = prime;
    primeMinusOne.back() -= 1;
    // A 0x01 in front makes the value one byte longer than the prime, hence larger whatever the
    // other bytes hold.
    abovePrime.insert(abovePrime.begin(), 0x01);
    std::vector<uint8_t> primeMinusTwo = prime;
    primeMinusTwo.back() -= 2;
    struct Case {
        const char* name;
        std::vector<uint8_t> value;
        bool accepted;
    };
    // The short values probe the balance of one and zero bits: 01 FF FF 00 00 has 17 ones followed
    // by 16 zeros and passes, while with one 00 byte fewer only 8 zeros follow and it is refused.
    // The 7F row has a single zero bit, at its top.
    const Case cases[] = {
        { "1", { 0x01 }, false },
        { "0", { 0x00 }, false },
        { "prime - 1", primeMinusOne, false },
        { "prime", prime, false },
        { "above the prime", abovePrime, false },
        { "prime - 2", primeMinusTwo, true },
        { "balanced at its last byte", { 0x01, 0xFF, 0xFF, 0x00, 0x00 }, true },
        { "eight zeros short", { 0x01, 0xFF, 0xFF, 0x00 }, false },
        { "leading zero bytes count nothing", { 0x00, 0x00, 0x01, 0xFF, 0xFF, 0x00, 0x00 }, true },
        { "all ones after 7f", std::vector<uint8_t> { 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }, false },
    };
    // One object serves all rows, so a refusal that follows an accepted value also proves that the
    // earlier secret was dropped.
    for (const Case& k : cases) {
        EXPECT_EQ(dh->computeSharedSecret(k.value.data(), uint32_t(k.value.size())), k.accepted) << k.name;
        EXPECT_EQ(secretOf(*dh) != "null", k.accepted) << k.name;
    }
    EXPECT_FALSE(dh->computeSharedSecret(nullptr, 4));
    EXPECT_FALSE(DiffieHellman::hasBalancedBits(std::vector<uint8_t>(128, 0xFF).data(), 128));
    std::vector<uint8_t> seventyF(200, 0xFF);
    seventyF[0] = 0x7F;
    EXPECT_FALSE(DiffieHellman::hasBalancedBits(seventyF.data(), uint32_t(seventyF.size())));
}

TEST(DiffieHellman, InputsAndWhatTheyInvalidate)
{
    const AgreementCase& c = kAgreementCases[0];
    std::vector<uint8_t> prime = fromHex(c.prime);
    DiffieHellman dh;
    EXPECT_FALSE(dh.setGenerator(1));
    EXPECT_TRUE(dh.setGenerator(2));
    EXPECT_TRUE(dh.setPrime(prime.data(), uint32_t(prime.size())));
    EXPECT_EQ(publicKeyOf(dh), "null") << "no private key yet";
    // The refused empty prime must leave the earlier one in place, since the public key checked
    // below depends on it.
    EXPECT_FALSE(dh.setPrime(prime.data(), 0));
    std::vector<uint8_t> keyA = fromHex(c.privateA), keyB = fromHex(c.privateB), peer = fromHex(c.publicB);
    EXPECT_FALSE(dh.setPrivateKey(keyA.data(), 0));
    ASSERT_TRUE(dh.setPrivateKey(keyA.data(), uint32_t(keyA.size())));
    EXPECT_EQ(publicKeyOf(dh), c.publicA);
    // Computed only so that the next key has an old secret to forget.
    ASSERT_TRUE(dh.computeSharedSecret(peer.data(), uint32_t(peer.size())));
    ASSERT_TRUE(dh.setPrivateKey(keyB.data(), uint32_t(keyB.size())));
    EXPECT_EQ(secretOf(dh), "null") << "a new private key forgets the old secret";
    EXPECT_EQ(publicKeyOf(dh), c.publicB) << "and the old public key";

    RandomSource random;
    EXPECT_TRUE(dh.generatePrivateKey(32, &random));
    EXPECT_NE(publicKeyOf(dh), c.publicB);
    EXPECT_FALSE(dh.generatePrivateKey(32, nullptr));
    EXPECT_FALSE(dh.generatePrivateKey(0, &random));
    // The only device path does not exist, so this source cannot deliver bytes. The object
    // generated a key earlier, yet must end up without one.
    const char* const nowhere[] = { "/nonexistent/random" };
    RandomSource none(new DeviceRandom(nowhere, 1));
    EXPECT_FALSE(dh.generatePrivateKey(32, &none));
    EXPECT_EQ(publicKeyOf(dh), "null") << "no key from a source that failed";
}

} // namespace
} // namespace peer
