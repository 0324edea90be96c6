#pragma once

#include "codecs/image/decoders/DecodeTarget.h"

#include <cstdint>
#include <memory>

namespace glimt::codecs {

// Decodes the first image of a GIF87a or GIF89a stream into an 8-bit indexed bitmap the
// size of the logical screen, with opaque colours and the transparent entry cleared.
// Later images and blocks are never read.
class GifDecoder {
public:
    // With a host, a screen size its bitmap-size limit refuses fails before allocation.
    GifDecoder(const uint8_t* data, int32_t length, DecodeTarget* bitmap, const DecodeHost* host = nullptr);
    virtual ~GifDecoder();
    GifDecoder(const GifDecoder&) = delete;
    GifDecoder& operator=(const GifDecoder&) = delete;

    bool readHeader();
    bool decode();

    uint16_t screenWidth() const { return m_screenWidth; }
    uint16_t screenHeight() const { return m_screenHeight; }
    int16_t transparentIndex() const { return m_transparentIndex; }

private:
    struct ColourTable {
        uint32_t count;
        uint32_t entries[256];
    };
    struct LzwWorkArea;

    bool canRead(uint32_t count) const;
    int readSubBlock();
    bool readColourTable(ColourTable& table, uint32_t count);
    bool decodeImage(uint16_t left, uint16_t top, uint16_t width, uint16_t height, ColourTable& table,
        bool interlaced);
    int readCode(int codeSize);

    uint32_t m_position { 0 };
    int32_t m_length;
    const uint8_t* m_data;
    DecodeTarget* m_bitmap;
    const DecodeHost* m_host;
    std::unique_ptr<LzwWorkArea> m_work;
    uint16_t m_screenWidth { 0 };
    uint16_t m_screenHeight { 0 };
    uint8_t m_backgroundIndex { 0 };
    uint32_t m_globalTableSize { 0 };
    int16_t m_transparentIndex { -1 };
    ColourTable m_globalTable {};
};

} // namespace glimt::codecs
