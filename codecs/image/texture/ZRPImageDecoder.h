#pragma once

#include "codecs/image/jxr/ImageLoadTarget.h"
#include "codecs/image/texture/ZRPReader.h"

#include <cstddef>
#include <cstdint>

namespace glimt::texture {

// Shows a ZRP texture file as one 32-bit bitmap: a contact sheet of its levels and cube faces
// and, for the block formats 2 to 5, its DXT, PVRTC and ETC1 versions side by side. The file is
// parsed for pixels at construction; the bytes are borrowed.
class ZRPImageDecoder {
public:
    ZRPImageDecoder(const uint8_t* data, size_t length, jxr::ImageLoadTarget& bitmap, const jxr::ImageLoadPlayer& player);
    virtual ~ZRPImageDecoder() = default;

    bool getInfo(bool& provisionalAlpha);
    // Lets the parse spread work over these workers (borrowed; nullptr for none).
    void setWorkers(ZRPWorkers* workers) { m_reader.setWorkers(workers); }
    bool decode();

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasAlpha() const { return m_hasAlpha; }

private:
    bool copyLevels(uint32_t* sheet, int pitch, int columnOffset);

    jxr::ImageLoadTarget& m_bitmap;
    int m_width { 0 };
    int m_height { 0 };
    bool m_hasAlpha { false };
    ZRPReader m_reader;
    bool m_parsed { false };
};

} // namespace glimt::texture
