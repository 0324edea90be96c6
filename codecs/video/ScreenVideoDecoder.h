#pragma once

// The screen video decoder (codec ids 3 and 6): a picture coded as a grid of blocks, each
// zlib-compressed on its own and sent only when it changed. Version 2 adds palette-coded blocks,
// blocks primed with their previous picture, difference blocks and a second block set.

#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::video {

enum ScreenVideoCodec : int32_t {
    ScreenVideoCodecVersion1 = 3,
    ScreenVideoCodecVersion2 = 6,
};

// One block: its current picture as 24-bit B, G, R samples, rows from the block's bottom row up.
struct ScreenVideoBlock {
    std::vector<uint8_t> pixels;
    uint32_t pixelLength { 0 };
    // The last picture decoded without priming or differences (the base of those blocks).
    std::vector<uint8_t> previous;
    uint32_t previousLength { 0 };
    // The last palette-coded data before conversion.
    std::vector<uint8_t> paletteData;
    uint32_t paletteDataLength { 0 };
    int32_t height { 0 };
    int32_t width { 0 };
    int32_t offset { 0 };
    int32_t rowBytes { 0 };
    uint8_t format { 0 };
    uint8_t diffStart { 0 };
    uint8_t diffHeight { 0 };
    bool decoded { false };
    // Whether the block has ever had a picture.
    bool everDecoded { false };
};

class ScreenVideoDecoder {
public:
    // The header fields of a frame (data at the video tag's first byte); false when it is too
    // short or its first byte is below 16.
    struct FrameHeader {
        int32_t codec;
        int32_t blockWidth;
        int32_t blockHeight;
        int32_t imageWidth;
        int32_t imageHeight;
    };
    static bool readHeader(const uint8_t* data, int32_t length, FrameHeader& header);

    // Builds the grid for these sizes (at once when it exists already); false when memory runs out.
    bool configure(int32_t imageWidth, int32_t imageHeight, int32_t blockWidth, int32_t blockHeight);
    // Decodes the blocks of one frame; the bytes consumed, or -1 when the frame is malformed or a
    // block cannot be decoded (blocks decoded before keep their new pictures).
    int32_t decodeFrame(const uint8_t* data, int32_t length, int32_t codec);
    ScreenVideoBlock& blockAt(int32_t row, int32_t column) { return m_blocks[row * m_columns + column]; }

    int32_t imageWidth() const { return m_imageWidth; }
    int32_t imageHeight() const { return m_imageHeight; }
    int32_t columns() const { return m_columns; }
    int32_t rows() const { return m_rows; }

    // The picture as 32-bit pixels (bytes B, G, R, 255) into the rows at pixels, top row first;
    // only picture rows firstRow .. firstRow + rowCount - 1 are written. Blocks never decoded are
    // opaque black.
    void compose(uint8_t* pixels, int32_t rowBytes, int32_t firstRow = 0, int32_t rowCount = INT32_MAX) const;

    // zlib's one-shot decompression: an empty source succeeds without touching the destination.
    static bool decompress(uint8_t* destination, uint32_t& length, const uint8_t* source, uint32_t sourceLength);

private:
    // One block set: a 16-bit size before each block, 0 for a block left as it was.
    int32_t decodeBlocks(const uint8_t* data, int32_t length, int32_t position, int32_t codec);
    bool decodeVersion1Block(ScreenVideoBlock& block, const uint8_t* data, int32_t size);
    bool decodeVersion2Block(ScreenVideoBlock& block, const uint8_t* data, int32_t size);
    bool decodeIntoRegion(ScreenVideoBlock& block, const uint8_t* data, int32_t size);
    bool grow(std::vector<uint8_t>& buffer, size_t size);
    void ensureTables();
    uint32_t convertPalette(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t capacity) const;
    uint32_t decodeCapacity() const;

    std::vector<uint32_t> m_colour15Table;
    uint32_t m_palette[128] {};
    bool m_paletteSet { false };
    std::vector<uint8_t> m_scratch;
    int32_t m_scratchCapacity { 0 };
    int32_t m_imageWidth { 0 };
    int32_t m_imageHeight { 0 };
    int32_t m_columns { 0 };
    int32_t m_rows { 0 };
    int32_t m_blockWidth { 0 };
    int32_t m_blockHeight { 0 };
    std::vector<ScreenVideoBlock> m_blocks;
};

} // namespace glimt::video
