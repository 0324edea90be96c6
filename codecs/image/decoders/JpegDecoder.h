#pragma once

#include "codecs/image/decoders/ByteStreamParser.h"
#include "codecs/image/decoders/DecodeTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

struct GlimtJpeg;

namespace glimt::codecs {

// Message codes of the JPEG library that callers act on (numbered as in the library's
// version 8 interface).
enum JpegMessage : int {
    kJpegBadHuffmanTable = 9,
    kJpegBadState = 21,
    kJpegImageTooBig = 42,
    kJpegNotImplemented = 48,
    kJpegNoStartOfImage = 55,
    kJpegOutOfMemory = 56,
    kJpegUnsupportedFrame = 62,
};

// Decodes JPEG images into 32-bit opaque bitmaps through the JPEG library. Library errors
// come back as false with the message code kept (lastMessageCode); nothing long-jumps
// through this code. The stream is read from a ByteStreamParser.
// A private APP14 segment beginning "Glimt" may carry a deblocking factor.
class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Reads the header without requiring an image: a tables-only stream succeeds. Sets
    // *badHuffmanTable when the failure was a bad Huffman table.
    bool readHeader(ByteStreamParser& source, bool* badHuffmanTable);
    // Points the record at another stream, keeping the tables already read.
    void setSource(ByteStreamParser& source);
    int32_t getWidth() const;
    int32_t getHeight() const;
    int lastMessageCode() const;
    // Reads the header requiring an image, then gives the bitmap format 5, the header's
    // size and row bytes 4 x width, without pixels. Returns whether its header read worked.
    bool describeBitmap(DecodeTarget& bitmap);
    // deblocking: an 8.8 fixed-point factor, 0 for none; divisor scales the output to
    // 1/divisor. With a host, the output size must pass its bitmap-size limit.
    bool decode(DecodeTarget& bitmap, bool* badHuffmanTable, uint32_t deblocking, int divisor,
        const DecodeHost* host = nullptr);

    // Whether the last header carried the private deblocking segment, and its factor.
    bool hasDeblockingSegment() const { return m_hasDeblocking; }
    uint16_t deblockingSegmentFactor() const { return m_deblockingFactor; }

    // The most memory the library may take for one image's buffers.
    static void setMemoryLimit(size_t bytes);

private:
    static const unsigned char* fill(void* context, unsigned char* buffer, size_t room, size_t* count);
    static void term(void* context, size_t unconsumed);
    void prepareStream();
    void readDeblockingSegment();
    int readHeaderCode(bool requireImage);
    bool decodeScanlines(DecodeTarget& bitmap, uint32_t factor, bool deblock);

    std::unique_ptr<GlimtJpeg> m_jpeg;
    ByteStreamParser* m_source { nullptr };
    // Stream positions whose two bytes (a repeated start-of-image marker within the
    // header) are not passed to the library, and the position of a first marker that
    // reads as start of image although its first byte is not 0xFF.
    std::vector<uint32_t> m_skippedMarkers;
    uint32_t m_startMarkerAt { UINT32_MAX };
    uint32_t m_bufferStart { 0 };
    uint32_t m_streamStart { 0 };
    bool m_hasDeblocking { false };
    uint16_t m_deblockingFactor { 0 };
};

} // namespace glimt::codecs
