#pragma once

#include "codecs/image/decoders/DecodeTarget.h"

#include <cstdint>
#include <vector>

namespace glimt::codecs {

// Turns a PNG image held in memory into a 32-bit premultiplied bitmap: every colour type
// and depth, palette and colour-key transparency, gAMA and Adam7. Every chunk's CRC is
// checked; a bad CRC or a chunk running past the data ends the chunk list there.
class PngDecoder {
public:
    PngDecoder(const uint8_t* data, uint32_t length, DecodeTarget* bitmap, const DecodeHost& host);
    virtual ~PngDecoder();
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;

    bool readHeader();
    // After a successful readHeader; needs a target bitmap.
    bool decode();

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    bool hasAlpha() const { return m_alphaFlag != 0; }

private:
    struct Chunk {
        uint32_t type;
        uint32_t offset;
        uint32_t length;
    };
    struct PassLayout {
        int32_t width;
        int32_t rows;
        uint32_t rowBytes; // including the filter byte
        int64_t size;
    };

    int32_t readChunk(uint32_t& type);
    PassLayout computePassLayout(int pass) const;
    bool readTables();
    void buildGammaTable(uint32_t gamma);
    bool inflateImage(uint8_t* pixels, int32_t rowBytes);
    void emitRow(const uint8_t* row, int32_t passWidth, int32_t passRow, int pass, uint8_t* pixels,
        int32_t rowBytes);
    // The colour key, gamma and premultiplication applied to one pixel.
    uint32_t storedValue(uint32_t argb) const;
    void setPixel(uint32_t argb, int32_t column, int32_t row, int pass, uint8_t* pixels, int32_t rowBytes);

    DecodeTarget* m_bitmap;
    const DecodeHost& m_host;
    uint32_t m_position { 0 };
    uint32_t m_length;
    const uint8_t* m_data;
    uint32_t m_colourKey { 0 };
    uint32_t m_alphaFlag { 0 };
    int m_pass { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    uint32_t m_colourType { 0 };
    uint32_t m_bitDepth { 0 };
    uint32_t m_bytesPerPixel { 0 };
    uint32_t m_palette[256] {};
    bool m_paletteSeen { false };
    uint8_t m_gamma[256] {};
    // The chunks after IHDR whose CRC checked, up to the end of the list.
    std::vector<Chunk> m_chunks;
};

} // namespace glimt::codecs
