/*
 * Keeps one side's key agreement inputs and derives the public key and the shared secret from them
 * through one modular exponentiation. Setters store an input and drop the results computed from
 * it, and a flag per value records whether it may be used. The prime and a private key must be set
 * before either result can be had; the public key also needs the generator. A failed step leaves
 * its flag false, so later calls refuse instead of using half-written bytes.
 */
#include "net/peer/crypto/DiffieHellman.h"

#include "net/peer/support/RandomSource.h"

#include <bit>
#include <memory>
#include <openssl/bn.h>
#include <cstring>

namespace peer {

namespace {

// BN_clear_free zeroes the number before freeing it, so private exponents and secrets do not
// linger in freed memory.
struct BignumFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct ContextFree {
    void operator()(BN_CTX* context) const { BN_CTX_free(context); }
};
using Bignum = std::unique_ptr<BIGNUM, BignumFree>;

Bignum fromBytes(const ByteBuffer& buffer)
{
    return Bignum(BN_bin2bn(buffer.data(), int(buffer.length()), nullptr));
}

Bignum fromBytes(const uint8_t* bytes, uint32_t n)
{
    return Bignum(BN_bin2bn(bytes, int(n), nullptr));
}

void wipe(ByteBuffer& buffer)
{
    if (buffer.data())
        explicit_bzero(buffer.data(), buffer.length());
}

// base ^ exponent mod prime into the buffer, in minimal big-endian form. The exponent is the
// private key: the exponentiation's time and memory accesses do not depend on it.
bool modularPower(const BIGNUM* base, const ByteBuffer& exponent, const ByteBuffer& prime, ByteBuffer& out)
{
    std::unique_ptr<BN_CTX, ContextFree> context(BN_CTX_new());
    Bignum power = fromBytes(exponent);
    Bignum modulus = fromBytes(prime);
    Bignum result(BN_new());
    if (!context || !power || !modulus || !result || BN_is_zero(modulus.get()))
        return false;
    // Without this flag the exponent could be handled by variable-time code, and timing would then
    // depend on the private key.
    BN_set_flags(power.get(), BN_FLG_CONSTTIME);
    if (!BN_mod_exp_mont_consttime(result.get(), base, power.get(), modulus.get(), context.get(), nullptr))
        return false;
    int size = BN_num_bytes(result.get());
    // wipe covers just the current length, so the old bytes are cleared before that length
    // changes.
    wipe(out);
    if (!out.setLength(uint32_t(size)))
        return false;
    return BN_bn2bin(result.get(), out.data()) == size;
}

} // namespace

DiffieHellman::~DiffieHellman()
{
    wipe(m_privateKey);
    wipe(m_sharedSecret);
}

// The public key's bytes stay, as they are no secret; dropping the flag makes the next publicKey
// call compute them again.
void DiffieHellman::forgetComputed()
{
    wipe(m_sharedSecret);
    m_hasPublicKey = false;
    m_hasSharedSecret = false;
}

// The bytes must not point into the buffer itself: it is zeroed before they are read.
bool DiffieHellman::replace(ByteBuffer& buffer, const uint8_t* bytes, uint32_t n)
{
    wipe(buffer);
    return buffer.setLength(0) && buffer.append(bytes, n);
}

bool DiffieHellman::setGenerator(int32_t generator)
{
    if (generator < 2)
        return false;
    m_generator = generator;
    m_hasGenerator = true;
    forgetComputed();
    return true;
}

bool DiffieHellman::setPrime(const uint8_t* bytes, uint32_t n)
{
    if (!bytes || !n)
        return false;
    forgetComputed();
    m_hasPrime = replace(m_prime, bytes, n);
    return m_hasPrime;
}

bool DiffieHellman::setPrivateKey(const uint8_t* bytes, uint32_t n)
{
    if (!bytes || !n)
        return false;
    forgetComputed();
    m_hasPrivateKey = replace(m_privateKey, bytes, n);
    return m_hasPrivateKey;
}

bool DiffieHellman::generatePrivateKey(uint32_t n, RandomSource* source)
{
    if (!n || !source)
        return false;
    forgetComputed();
    wipe(m_privateKey);
    m_hasPrivateKey = m_privateKey.setLength(0) && m_privateKey.setLength(n) && source->fill(m_privateKey.data(), n);
    return m_hasPrivateKey;
}

const uint8_t* DiffieHellman::publicKey(uint32_t* length)
{
    if (!m_hasGenerator || !m_hasPrime || !m_hasPrivateKey)
        return nullptr;
    if (!m_hasPublicKey) {
        Bignum generator(BN_new());
        // setGenerator refuses values below 2, so the cast never sees a negative number.
        if (!generator || !BN_set_word(generator.get(), static_cast<BN_ULONG>(m_generator)))
            return nullptr;
        m_hasPublicKey = modularPower(generator.get(), m_privateKey, m_prime, m_publicKey);
        if (!m_hasPublicKey)
            return nullptr;
    }
    if (length)
        *length = m_publicKey.length();
    return m_publicKey.data();
}

bool DiffieHellman::hasBalancedBits(const uint8_t* bytes, uint32_t n)
{
    uint32_t bits = 0, ones = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t byte = bytes[i];
        // Leading zero bits do not count: for 00 05 ff, bits goes 0, 3, 11 and ones 0, 2, 10,
        // which leaves one zero bit.
        bits += bits ? 8 : uint32_t(std::bit_width(byte));
        ones += uint32_t(std::popcount(byte));
        // Neither count ever shrinks, so the answer can be given early. Passing takes at least 32
        // significant bits.
        if (ones >= 16 && bits - ones >= 16)
            return true;
    }
    return false;
}

bool DiffieHellman::computeSharedSecret(const uint8_t* peerPublicKey, uint32_t n)
{
    if (!m_hasPrime || !m_hasPrivateKey || !peerPublicKey || !n)
        return false;
    // Done before the peer's value is checked, so a refused value leaves no earlier secret to be
    // read.
    forgetComputed();
    Bignum peer = fromBytes(peerPublicKey, n);
    Bignum limit = fromBytes(m_prime);
    if (!peer || !limit || !BN_sub_word(limit.get(), 1))
        return false;
    // 0, 1 and prime - 1 would give a secret of 0, 1 or prime - 1 whatever the private key. With
    // prime 23, this check lets 2 to 21 through.
    if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), limit.get()) >= 0)
        return false;
    if (!hasBalancedBits(peerPublicKey, n))
        return false;
    m_hasSharedSecret = modularPower(peer.get(), m_privateKey, m_prime, m_sharedSecret);
    return m_hasSharedSecret;
}

const uint8_t* DiffieHellman::sharedSecret(uint32_t* length) const
{
    if (!m_hasSharedSecret)
        return nullptr;
    if (length)
        *length = m_sharedSecret.length();
    return m_sharedSecret.data();
}

} // namespace peer
