#pragma once

#include <cstdint>
#include <memory>

namespace movie {

// Decompresses the body of a compressed movie as its blocks arrive, straight into the
// movie buffer. One instance per compressed movie.
class Decompressor {
public:
    enum class Mode { Zlib, Lzma };

    static std::unique_ptr<Decompressor> create(Mode mode);
    virtual ~Decompressor() = default;

    // Decompresses one arrived block into output, of which used bytes of capacity are filled.
    // False when the data is corrupt or runs past what the movie declared; produced tells the
    // bytes written. output and capacity stay the same from call to call.
    virtual bool step(const uint8_t* input, int32_t length, uint8_t* output, int32_t capacity, int32_t used,
        int32_t& produced)
        = 0;
    bool isDone() const { return m_done; }

protected:
    bool m_done { false };
};

} // namespace movie
