#pragma once

#include <cstddef>
#include <cstdint>

namespace glimt::texture {

// Decoders of one level of GPU block-compressed data into 32-bit pixels 0xAARRGGBB (bytes
// blue, green, red, alpha in memory), w pixels a row without padding. Blocks come in row order
// (twiddled order for PVRTC), max(w/4, 1) by max(h/4, 1) of them (PVRTC: at least 2 by 2).
// Pixels beyond the level inside an edge block are not written.

void decodeDXT1Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height);
void decodeDXT5Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height);

enum class BlockVariant { Whole, AlphaOnly };

// AlphaOnly writes only each pixel's alpha byte, from the decoded red value.
void decodeETC1Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, BlockVariant);
// withAlpha: 16-byte blocks, an EAC alpha block followed by an ETC2 RGB block.
void decodeETC2Blocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, bool withAlpha);
// AlphaOnly writes only the alpha byte, from the decoded green value. dataSize bounds every
// block read: a level whose blocks reach past it is not decoded further.
void decodePVRTCBlocks(const uint8_t* blocks, uint32_t* pixels, uint32_t width, uint32_t height, BlockVariant,
    size_t dataSize);

// Position of block (x, y) in the twiddled order of a PVRTC level of blocksWide x blocksHigh.
uint32_t pvrtcTwiddle(uint32_t blocksWide, uint32_t blocksHigh, uint32_t x, uint32_t y);

// The in-place conversion of the luma/chroma texture formats: luma in alpha, orange chroma in
// red, green chroma in green, alpha in blue.
void convertYCoCgAlpha(uint32_t* pixels, uint32_t width, uint32_t height);

} // namespace glimt::texture
