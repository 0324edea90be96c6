#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace foundation {

// SHA-256 of a byte sequence, incrementally or at once. Copies carry the state, so a context
// fed with a common prefix can be copied to hash several continuations. Destruction wipes the
// buffered bytes, which may be key material. Blocks are compressed with the processor's SHA
// instructions where it has them.
class Sha256 {
public:
    enum class Engine {
        Portable,
        ProcessorInstructions,
    };
    // The engine every context uses from now on; ProcessorInstructions only takes effect on a
    // processor that has them. Tests run both.
    static void useEngine(Engine engine);
    static Engine engine();
    static bool processorHasShaInstructions();

    Sha256();
    Sha256(const Sha256&) = default;
    Sha256& operator=(const Sha256&) = default;
    ~Sha256();
    void update(const void* data, size_t size);
    // Pads and returns the digest; the context is spent afterwards.
    std::array<uint8_t, 32> finish();

    static std::array<uint8_t, 32> digest(const void* data, size_t size);
    // Lower-case hexadecimal, 64 characters.
    static std::string hexDigest(const std::string& text);

private:
    void compress(const uint8_t* blocks, size_t count);

    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_buffered { 0 };
    uint64_t m_length { 0 };
};

// Lower-case hexadecimal text of bytes.
std::string toHex(const uint8_t* bytes, size_t size);

} // namespace foundation
