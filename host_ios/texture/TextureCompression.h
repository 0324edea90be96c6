#pragma once

#include <cstddef>
#include <cstdint>

namespace player {
class BackgroundWorkManager;
}

namespace hostios {

// The texture formats the encoder takes: 1 and 2 give 8-byte opaque colour blocks (DXT1), 5
// gives 16-byte blocks of an interpolated alpha block and a colour block (DXT5).
enum TextureBlockFormat : int32_t {
    kTextureBlockFormatDXT1 = 1,
    kTextureBlockFormatDXT1Alt = 2,
    kTextureBlockFormatDXT5 = 5,
};

// Compresses pixels 0xAARRGGBB (bytes blue, green, red, alpha), rows `stride` bytes apart (a
// negative stride walks upwards), into ceil(width/4) x ceil(height/4) blocks in row order. Edge
// blocks repeat the last pixel of each row and the last row. The work is split into strips of
// block rows over the idle workers of `workers` (none: all on the calling thread); the call
// returns when every strip is done. On success *out is a zero-filled block of the runtime
// allocator (free with grumel::systemFree) and *outLength its size. Fails, setting nothing, for
// another format, a null source or output, a non-positive size, |stride| < 4 x width, or an
// output of more than 4 GB.
bool compressTextureBlocks(const uint32_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t format,
    uint8_t** out, size_t* outLength, player::BackgroundWorkManager* workers);

// One 4x4 block, rows `stride` bytes apart, to 8 bytes (colour) or 16 bytes (alpha and colour).
void encodeColorBlock(const uint8_t* source, ptrdiff_t stride, uint8_t* block);
void encodeAlphaColorBlock(const uint8_t* source, ptrdiff_t stride, uint8_t* block);

} // namespace hostios
