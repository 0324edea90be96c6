#pragma once

#include <cstddef>
#include <cstdint>

namespace foundation {

// Which implementation runs the rounds. Both are constant-time with respect to keys and data:
// the processor's AES instructions, or a portable path that computes the S-box arithmetically
// instead of indexing tables with secret bytes.
enum class AesEngine {
    Portable,
    ProcessorInstructions,
};

// One expanded AES key (128, 192 or 256 bits, FIPS-197), for encryption or for decryption: the
// block function of every cipher mode the system builds (the peer-to-peer engine's CBC, the
// database page codec's counter mode and CBC-MAC). Destruction wipes the schedule.
class AesKey {
public:
    static constexpr size_t kBlockSize = 16;

    enum class Direction {
        Encryption,
        Decryption,
    };

    // ProcessorInstructions on a processor without them runs the portable path.
    explicit AesKey(AesEngine engine = AesEngine::ProcessorInstructions);
    ~AesKey();
    AesKey(const AesKey&) = default;
    AesKey& operator=(const AesKey&) = default;

    static bool processorHasAesInstructions();
    AesEngine engine() const { return m_engine; }

    // Refused (false) for a null key or a length other than 16, 24 or 32 bytes.
    bool setKey(const uint8_t* key, size_t keyBytes, Direction direction);
    bool hasKey() const { return m_keySet; }
    Direction direction() const { return m_direction; }
    void clear();

    // The calls below need a key of the matching direction (the caller checks).
    void encryptBlock(const uint8_t* in, uint8_t* out) const;
    void decryptBlock(const uint8_t* in, uint8_t* out) const;
    // Each of `blocks` independent blocks (counter mode keystreams).
    void encryptBlocks(const uint8_t* in, size_t blocks, uint8_t* out) const;
    // Chains through iv, which receives the last ciphertext block, so consecutive calls
    // continue one chain. Input and output may be the same buffer, for both directions.
    void cbcEncrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const;
    void cbcDecrypt(uint8_t* iv, const uint8_t* in, size_t blocks, uint8_t* out) const;

private:
    AesEngine m_engine;
    uint32_t m_rounds { 0 };
    // Round keys as bytes in the order the rounds add them: 15 keys for 256-bit keys. A
    // decryption key holds the equivalent inverse cipher's schedule.
    alignas(16) uint8_t m_roundKeys[15 * kBlockSize] {};
    Direction m_direction { Direction::Decryption };
    bool m_keySet { false };
};

} // namespace foundation
