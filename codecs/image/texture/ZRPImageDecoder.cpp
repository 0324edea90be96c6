/*
 * Draws the mip levels and cube faces of a ZRP texture onto one sheet bitmap. The constructor
 * parses the data once, getInfo derives the sheet's size from the descriptor, and decode allocates
 * and locks the bitmap before copyLevels places the pixels. Formats 2 to 5 are parsed again for
 * each of three pixel targets, whose sheets stand side by side.
 */
#include "codecs/image/texture/ZRPImageDecoder.h"

#include <algorithm>
#include <cstring>

namespace glimt::texture {

ZRPImageDecoder::ZRPImageDecoder(const uint8_t* data, size_t length, jxr::ImageLoadTarget& bitmap, const jxr::ImageLoadPlayer& player)
    : m_bitmap(bitmap)
    , m_reader(player.contentVersion(), data, length, true, 0)
{
    m_parsed = m_reader.parse(ZRPTargetPixelsFirstFamily);
}

bool ZRPImageDecoder::getInfo(bool& provisionalAlpha)
{
    if (!m_parsed)
        return false;
    const ZRPTextureDescriptor& d = m_reader.descriptor();
    int format = m_reader.formatByte() & 0x0F;
    bool cube = m_reader.formatByte() & 0x80;
    int w = int(d.width), h = int(d.height);
    // The extra half height holds the smaller levels below level 0. A flat 64 x 64 texture in
    // format 2 needs 192 x 96, a cube in format 0 needs 256 x 288.
    m_width = (format >= 2 && format <= 5 ? 3 * w : w) * (cube ? 4 : 1);
    m_height = cube ? 3 * h + 3 * (h / 2) : h + h / 2;
    m_hasAlpha = format == 1 || format == 4 || format == 5;
    provisionalAlpha = false;
    return true;
}

bool ZRPImageDecoder::copyLevels(uint32_t* sheet, int pitch, int columnOffset)
{
    const ZRPTextureDescriptor& d = m_reader.descriptor();
    bool cube = m_reader.formatByte() & 0x80;
    int faces = cube ? 6 : 1;
    int w = int(d.width), h = int(d.height);
    // Cube faces of a level, in units of the level's width from its corner.
    static const int faceColumn[6] = { 0, 2, 1, 1, 3, 1 };
    static const int faceRow[6] = { 1, 1, 2, 0, 1, 1 };
    int levelX = 0;
    for (int level = 0; level <= int(d.mipLevelsMinus1); ++level) {
        int lw = std::max(w >> level, 1), lh = std::max(h >> level, 1);
        int originX = level == 0 ? 0 : levelX;
        int originY = level == 0 ? 0 : (cube ? 3 * h : h);
        // Advances before the empty check, so a skipped level leaves its gap and later ones keep
        // their places.
        if (level > 0)
            levelX += cube ? 4 * lw : lw;
        if (m_reader.levelEmpty(level))
            continue;
        for (int face = 0; face < faces; ++face) {
            const uint8_t* source = m_reader.levelData(level, face);
            if (!source)
                return false;
            int x = columnOffset + originX + (cube ? faceColumn[face] * lw : 0);
            // Rows are also counted in level widths, which relies on square cube faces.
            int y = originY + (cube ? faceRow[face] * lw : 0);
            // The level's last row must end inside the bitmap.
            if (x + lw > m_bitmap.storageWidth() || y + lh > m_bitmap.storageHeight())
                return false;
            // Source rows are tightly packed at 4 bytes a pixel, while sheet rows are pitch pixels
            // apart.
            for (int row = 0; row < lh; ++row)
                std::memcpy(sheet + size_t(y + row) * size_t(pitch) + size_t(x), source + size_t(row) * size_t(lw) * 4, size_t(lw) * 4);
        }
    }
    return true;
}

bool ZRPImageDecoder::decode()
{
    bool provisional = false;
    if (!getInfo(provisional))
        return false;
    if (!m_bitmap.allocBits(m_width, m_height))
        return false;
    m_bitmap.setHasAlpha(m_hasAlpha);
    if (!m_bitmap.lockForWriting())
        return false;
    uint32_t* sheet = m_bitmap.pixels();
    if (!sheet) {
        m_bitmap.unlock();
        return false;
    }
    int pitch = m_bitmap.rowPitch();
    int format = m_reader.formatByte() & 0x0F;
    bool cube = m_reader.formatByte() & 0x80;
    int w = int(m_reader.descriptor().width);
    // The levels don't cover the whole sheet, so the rest must be set first: transparent with
    // alpha, opaque white without.
    auto fill = [&] {
        for (int y = 0; y < m_height; ++y)
            std::fill_n(sheet + size_t(y) * size_t(pitch), m_width, m_hasAlpha ? 0u : 0xFFFFFFFFu);
    };
    bool ok = true;
    if (format >= 2 && format <= 5) {
        fill();
        static const int targets[3] = { ZRPTargetPixelsDXT, ZRPTargetPixelsPVRTC, ZRPTargetPixelsETC1 };
        for (int column = 0; column < 3 && ok; ++column) {
            // copyLevels reads whatever the reader parsed last, so parsing must come first. A
            // failure ends the loop but still reaches unlock; columns already drawn remain.
            ok = m_reader.parse(targets[column]) && copyLevels(sheet, pitch, column * w * (cube ? 4 : 1));
        }
    } else if (format == 0 || format == 1) {
        fill();
        ok = copyLevels(sheet, pitch, 0);
    }
    m_bitmap.unlock();
    return ok;
}

} // namespace glimt::texture
