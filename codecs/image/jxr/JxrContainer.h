#pragma once

#include "codecs/image/jxr/JxrStream.h"

#include <cstdint>

namespace glimt::jxr {

// One directory entry of the container, as read. Values of up to four bytes stay inline as
// they stood in the file; longer ones live in an owned array.
struct JxrDirectoryEntry {
    uint16_t tag;
    uint16_t type;
    uint32_t count;
    bool owned;
    union {
        uint8_t inlineBytes[8];
        uint8_t* array;
    } value;
};

// The TIFF-like file container of JPEG XR ("II", 0xBC, 0x01). Reads a file with up to 63 image
// directories and writes a file with exactly one. Errors are sticky: -1 directory index past
// the count, -2 not a container, -4 data ends early, -5 malformed, -6 memory or impossible count.
class JxrContainer {
public:
    static constexpr int maxDirectories = 64;

    enum Tag : uint16_t {
        TagPixelFormat = 0xBC01,
        TagImageWidth = 0xBC80,
        TagImageHeight = 0xBC81,
        TagImageOffset = 0xBCC0,
        TagImageByteCount = 0xBCC1,
        TagAlphaOffset = 0xBCC2,
        TagAlphaByteCount = 0xBCC3,
        TagImageBandPresence = 0xBCC4,
        TagAlphaBandPresence = 0xBCC5,
    };

    static JxrContainer* create();
    static void destroy(JxrContainer*);

    // Reading.
    int32_t read(const uint8_t* bytes, size_t length);
    int32_t imageCount();
    int32_t pixelFormat(int32_t image);
    uint32_t imageWidth(int32_t image) { return requiredValue(image, TagImageWidth); }
    uint32_t imageHeight(int32_t image) { return requiredValue(image, TagImageHeight); }
    uint32_t imageOffset(int32_t image) { return requiredValue(image, TagImageOffset); }
    uint32_t imageByteCount(int32_t image) { return requiredValue(image, TagImageByteCount); }
    uint32_t alphaOffset(int32_t image) { return optionalValue(image, TagAlphaOffset); }
    uint32_t alphaByteCount(int32_t image) { return optionalValue(image, TagAlphaByteCount); }
    uint8_t imageBandPresence(int32_t image) { return bandPresence(image, TagImageBandPresence); }
    uint8_t alphaBandPresence(int32_t image) { return bandPresence(image, TagAlphaBandPresence); }
    int32_t error() const { return m_error; }

    // Writing.
    void startFile();
    int32_t beginImage();
    void setPixelFormat(int32_t index);
    void setImageSize(uint32_t width, uint32_t height);
    void setImageBandPresence(uint8_t presence) { m_imageBandPresence = presence; }
    void setSeparateAlpha(bool flag) { m_separateAlpha = flag; }
    int32_t pixelFormatIndex();
    int32_t writeDirectory();
    int32_t finish();

    JxrStream& stream() { return m_stream; }
    int32_t dataStart() const { return m_dataStart; }
    int32_t fileEnd() const { return m_fileEnd; }

private:
    JxrContainer() = default;
    ~JxrContainer();

    int32_t fail(int32_t code);
    int32_t readDirectory(const uint8_t* bytes, size_t length, uint32_t offset, uint32_t& next);
    const JxrDirectoryEntry* findEntry(int32_t image, uint16_t tag) const;
    bool entryValue(const JxrDirectoryEntry&, uint32_t& value) const;
    uint32_t requiredValue(int32_t image, uint16_t tag);
    uint32_t optionalValue(int32_t image, uint16_t tag);
    uint8_t bandPresence(int32_t image, uint16_t tag);
    void writeEntry(uint16_t tag, uint16_t type, uint32_t count, uint32_t value);
    void patchUInt32(int32_t position, uint32_t value);

    int32_t m_imageCount { 0 };
    uint32_t m_entryCounts[maxDirectories] {};
    JxrDirectoryEntry* m_directories[maxDirectories] {};
    JxrStream m_stream;
    int32_t m_headerStart { 0 };
    int32_t m_nextOffsetPosition { 0 };
    int32_t m_byteCountPosition { 0 };
    int32_t m_dataStart { 0 };
    int32_t m_alphaByteCountPosition { 0 };
    int32_t m_alphaOffsetPosition { 0 };
    int32_t m_fileEnd { 0 };
    uint8_t m_imageBandPresence { 0 };
    uint32_t m_width { 0 };
    uint32_t m_height { 0 };
    uint8_t m_pixelFormat[16] {};
    bool m_separateAlpha { false };
    int32_t m_error { 0 };
};

} // namespace glimt::jxr
