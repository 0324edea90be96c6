#pragma once

#include "net/peer/support/ByteBuffer.h"

#include <cstdint>

namespace peer {

class RandomSource;

// One finite-field Diffie-Hellman key pair over a MODP group. Numbers leave the object in
// minimal big-endian form, without leading zero bytes, so a public key or a secret may be
// shorter than the prime. The private key and the secret are wiped when replaced or destroyed.
class DiffieHellman : public RefCounted {
public:
    DiffieHellman() = default;
    ~DiffieHellman() override;

    // Refused below 2. Changing an input forgets the public key and secret computed from it.
    bool setGenerator(int32_t generator);
    bool setPrime(const uint8_t* bytes, uint32_t n);
    bool setPrivateKey(const uint8_t* bytes, uint32_t n);
    // n bytes from the source; fails when the source does.
    bool generatePrivateKey(uint32_t n, RandomSource* source);

    // generator ^ private key mod prime, computed once; null while an input is missing or when
    // the arithmetic fails.
    const uint8_t* publicKey(uint32_t* length);
    // Accepts the peer's value Y only when 1 < Y < prime - 1 and its bits are balanced enough
    // (see hasBalancedBits); then the secret is Y ^ private key mod prime.
    bool computeSharedSecret(const uint8_t* peerPublicKey, uint32_t n);
    const uint8_t* sharedSecret(uint32_t* length) const;

    // At least 16 one bits and 16 zero bits counted from the most significant set bit: a peer
    // value with almost no ones or almost no zeros is refused.
    static bool hasBalancedBits(const uint8_t* bytes, uint32_t n);

private:
    static bool replace(ByteBuffer& buffer, const uint8_t* bytes, uint32_t n);
    void forgetComputed();

    int32_t m_generator { 0 };
    ByteBuffer m_prime;
    ByteBuffer m_privateKey;
    ByteBuffer m_publicKey;
    ByteBuffer m_sharedSecret;
    bool m_hasGenerator { false };
    bool m_hasPrime { false };
    bool m_hasPrivateKey { false };
    bool m_hasPublicKey { false };
    bool m_hasSharedSecret { false };
};

} // namespace peer
