#pragma once

#include "foundation/crypto/AesKey.h"
#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>

namespace peer {

using foundation::AesEngine;

// The protocol engine's cipher object: one expanded AES key (foundation's block function),
// for encryption or for decryption, with single-block and CBC operations over whole 16-byte
// blocks. Padding and framing belong to the callers.
class AesCipher : public RefCounted {
public:
    static constexpr size_t kBlockSize = 16;

    enum KeySize {
        Key128 = 0,
        Key192 = 1,
        Key256 = 2,
    };

    // The processor's instructions when it has them.
    AesCipher();
    // ProcessorInstructions on a processor without them runs the portable path.
    explicit AesCipher(AesEngine engine);
    ~AesCipher() override;

    static bool processorHasAesInstructions();
    AesEngine engine() const { return m_key.engine(); }

    // True when the stored key is a decryption key, or none is stored.
    virtual bool isForDecryption() const;
    // Refused for a size code above Key256 or a null key.
    virtual bool setKey(const uint8_t* key, int sizeCode, bool forDecryption);
    virtual bool encryptBlock(const uint8_t* in, uint8_t* out) const;
    virtual bool decryptBlock(const uint8_t* in, uint8_t* out) const;
    // Chains through iv, which receives the last ciphertext block, so consecutive calls
    // continue one chain. Input and output may be the same buffer, for both directions.
    virtual bool cbcEncrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const;
    virtual bool cbcDecrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const;

private:
    bool isReady(bool forDecryption, const void* a, const void* b) const;

    foundation::AesKey m_key;
};

} // namespace peer
