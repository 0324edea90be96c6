#pragma once

#include "net/peer/support/RefCounted.h"

#include <cstddef>
#include <cstdint>

namespace peer {

// Which implementation runs the rounds. Both are constant-time with respect to keys and data:
// the processor's AES instructions, or a portable path that computes the S-box arithmetically
// instead of indexing tables with secret bytes.
enum class AesEngine {
    Portable,
    ProcessorInstructions,
};

// One expanded AES key, for encryption or for decryption, with single-block and CBC operations
// over whole 16-byte blocks. Padding and framing belong to the callers.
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
    AesEngine engine() const { return m_engine; }

    // True when the stored key is a decryption key, or none is stored.
    virtual bool isForDecryption() const { return m_forDecryption; }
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

    AesEngine m_engine;
    uint32_t m_rounds { 0 };
    // Round keys as bytes in the order the rounds add them: 15 keys for 256-bit keys. A
    // decryption key holds the equivalent inverse cipher's schedule.
    alignas(16) uint8_t m_roundKeys[15 * kBlockSize] {};
    bool m_forDecryption { true };
    bool m_keySet { false };
};

} // namespace peer
