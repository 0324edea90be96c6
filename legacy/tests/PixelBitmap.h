#pragma once

#include "LegacyTestPlayer.h"

#include "legacy/runtime/BitmapDataImpl.h"
#include "render/commands/GraphicsCommandList.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace legacytest {

// Gives lower-case digits without prefix or padding: 0x00FF0000 becomes "ff0000". Eight digits and
// the terminator fit easily into the 16 bytes.
inline std::string hexText(uint32_t x)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x", x);
    return text;
}

// A link that frees itself when its last reference goes; counts the links alive.
class CountedLink final : public glimt::render::BitmapDataLink {
public:
    // The creator holds the first reference, as m_count starts at 1, so a single release without a
    // retain frees the link.
    CountedLink() { ++alive(); }
    void retain() override { ++m_count; }
    void release() override
    {
        // No member may be touched after the delete, so the shared counter is lowered first.
        if (--m_count == 0) {
            --alive();
            delete this;
        }
    }
    // A static inside the function gives all links one counter without a definition in a source
    // file. It lasts for the whole process, so a link left over from one test still counts in the
    // next.
    static int& alive()
    {
        static int count = 0;
        return count;
    }

private:
    int m_count { 1 };
};

// A bitmap of plain ARGB pixels (transparent ones premultiplied) that keeps a log of the calls whose
// pixel rules belong to the bitmap engine.
class PixelBitmap final : public BitmapDataImpl {
public:
    // storedColor reads m_transparent while m_pixels is being initialised. Members are initialised
    // in the order of their declaration, so m_transparent must stay declared before m_pixels.
    PixelBitmap(int32_t width, int32_t height, bool transparent, uint32_t fill, std::string* log)
        : m_width(width)
        , m_height(height)
        , m_transparent(transparent)
        , m_log(log)
        , m_pixels(static_cast<size_t>(width * height), storedColor(fill))
    {
    }
    // There is no reference count: one release deletes the bitmap, so it must come from new and be
    // released once.
    void release() override { delete this; }
    // An empty pixel vector is the mark of a disposed bitmap; no separate flag is kept.
    bool disposed() const override { return m_pixels.empty(); }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    bool transparent() const override { return m_transparent; }
    // An opaque bitmap forces alpha to FF. A transparent one scales each colour channel by alpha
    // with integer division: 0x80FF4000 has alpha 128, so FF becomes 80 and 40 becomes 20, giving
    // 0x80802000.
    uint32_t storedColor(uint32_t color) const override
    {
        if (!m_transparent)
            return color | 0xFF000000u;
        uint32_t alpha = color >> 24;
        uint32_t stored = alpha << 24;
        for (int shift = 0; shift < 24; shift += 8)
            stored |= (((color >> shift) & 0xFF) * alpha / 255) << shift;
        return stored;
    }
    // Returns the stored, premultiplied value, which can differ from the colour that was set.
    // Outside the bitmap it is 0.
    uint32_t getPixel32(int32_t x, int32_t y) const override { return inside(x, y) ? m_pixels[index(x, y)] : 0; }
    void setPixel32(int32_t x, int32_t y, uint32_t color) override
    {
        if (inside(x, y))
            m_pixels[index(x, y)] = storedColor(color);
    }
    // Keeps the alpha already stored and ignores the one in color.
    void setPixel(int32_t x, int32_t y, uint32_t color) override
    {
        if (inside(x, y))
            m_pixels[index(x, y)] = (m_pixels[index(x, y)] & 0xFF000000u) | (color & 0xFFFFFF);
    }
    // Clips the rectangle to the bitmap first, since index does no range check. The maximum edges
    // are exclusive: xmin 0 and xmax 2 fill columns 0 and 1. A rectangle wholly outside fills
    // nothing.
    void fillRect(const foundation::SRECT& rect, uint32_t color) override
    {
        for (int32_t y = std::max(rect.ymin, 0); y < std::min(rect.ymax, m_height); ++y) {
            for (int32_t x = std::max(rect.xmin, 0); x < std::min(rect.xmax, m_width); ++x)
                m_pixels[index(x, y)] = storedColor(color);
        }
    }
    // Moves no pixels. A copy from another bitmap reports true in madeTemporary; a copy of the
    // bitmap onto itself reports allowTemporary, so a test can choose that outcome. The rectangle
    // comes back unclipped.
    foundation::SRECT copyPixels(BitmapDataImpl& source, const foundation::SRECT& rect, foundation::SPOINT to,
        BitmapDataImpl* alpha, foundation::SPOINT, bool merge, bool* madeTemporary) override
    {
        *m_log += "copy " + std::to_string(rect.xmin) + "," + std::to_string(rect.ymin) + " to " + std::to_string(to.x)
            + "," + std::to_string(to.y) + (alpha ? " alpha" : "") + (merge ? " merge" : "") + ";";
        *madeTemporary = &source != this || allowTemporary;
        return rect;
    }
    void scroll(int32_t dx, int32_t dy) override { *m_log += "scroll " + std::to_string(dx) + "," + std::to_string(dy) + ";"; }
    uint32_t threshold(BitmapDataImpl&, const foundation::SRECT&, foundation::SPOINT, BitmapThreshold operation,
        uint32_t value, uint32_t color, uint32_t mask, bool copySource) override
    {
        *m_log += "threshold " + std::to_string(static_cast<int>(operation)) + " " + hexText(value) + " " + hexText(color) + " "
            + hexText(mask) + (copySource ? " copy" : "") + ";";
        // A fixed result lets a test see that the return value is passed on unchanged.
        return 7;
    }
    uint32_t pixelDissolve(BitmapDataImpl&, const foundation::SRECT&, foundation::SPOINT, uint32_t seed, uint32_t count,
        uint32_t fill) override
    {
        *m_log += "dissolve " + std::to_string(seed) + " " + std::to_string(count) + " " + hexText(fill) + ";";
        // The sum carries both arguments into the result: seed 5 and count 10 give 15.
        return seed + count;
    }
    foundation::SRECT floodFill(int32_t x, int32_t, uint32_t color) override
    {
        *m_log += "flood " + hexText(color) + ";";
        // A negative x selects the empty result, so a test can reach both outcomes through its
        // arguments.
        return x < 0 ? foundation::SRECT::empty() : foundation::SRECT { 0, 1, 0, 1 };
    }
    void colorBounds(uint32_t mask, uint32_t color, bool find, int32_t out[4]) const override
    {
        *m_log += "bounds " + hexText(mask) + " " + hexText(color) + (find ? " find" : "") + ";";
        // Four different values make a swapped order visible to the caller's test.
        out[0] = 1;
        out[1] = 2;
        out[2] = 3;
        out[3] = 4;
    }
    void perlinNoise(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch, bool fractal,
        uint32_t channels, bool grey, const double* offsetsX, const double* offsetsY) override
    {
        *m_log += "perlin " + std::to_string(static_cast<int>(baseX)) + "," + std::to_string(static_cast<int>(baseY)) + " "
            + std::to_string(octaves) + " " + std::to_string(seed) + (stitch ? " stitch" : "") + (fractal ? " fractal" : "")
            + " " + std::to_string(channels) + (grey ? " grey" : "");
        // Logs one offset pair per octave, up to three, so both arrays need at least that many
        // entries. The cast drops fractions.
        for (uint32_t i = 0; i < octaves && i < 3; ++i)
            *m_log += " " + std::to_string(static_cast<int>(offsetsX[i])) + "/" + std::to_string(static_cast<int>(offsetsY[i]));
        *m_log += ";";
    }
    void applyColorTransform(const foundation::SRECT&, const glimt::render::ColorTransform& t) override
    {
        *m_log += "transform " + std::to_string(t.redMultiplier) + " " + std::to_string(t.blueOffset) + ";";
    }
    bool hitTestPoint(foundation::SPOINT, uint32_t threshold, foundation::SPOINT) const override
    {
        *m_log += "hit point " + std::to_string(threshold) + ";";
        return true;
    }
    bool hitTestRect(foundation::SPOINT, uint32_t threshold, const foundation::SRECT&) const override
    {
        *m_log += "hit rect " + std::to_string(threshold) + ";";
        return true;
    }
    // Returns false where the point and rectangle forms return true, so the result also shows
    // which form was reached.
    bool hitTestBitmap(foundation::SPOINT, uint32_t threshold, const BitmapDataImpl&, foundation::SPOINT at,
        uint32_t otherThreshold) const override
    {
        *m_log += "hit bitmap " + std::to_string(threshold) + " " + std::to_string(at.x) + " " + std::to_string(otherThreshold) + ";";
        return false;
    }
    void paletteMap(BitmapDataImpl&, const foundation::SRECT&, foundation::SPOINT, const int32_t* const tables[4]) override
    {
        *m_log += "palette";
        // Logs entry 1 of each table, so a table needs at least two entries. A null table shows as
        // a dash: with just the second given and its entry 1 equal to 5, the log reads "palette -
        // 5 - -;".
        for (int i = 0; i < 4; ++i)
            *m_log += tables[i] ? " " + std::to_string(tables[i][1]) : " -";
        *m_log += ";";
    }
    void merge(BitmapDataImpl&, const foundation::SRECT&, foundation::SPOINT, const uint32_t m[4]) override
    {
        *m_log += "merge " + std::to_string(m[0]) + " " + std::to_string(m[1]) + " " + std::to_string(m[2]) + " "
            + std::to_string(m[3]) + ";";
    }
    void noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grey) override
    {
        *m_log += "noise " + std::to_string(seed) + " " + std::to_string(low) + " " + std::to_string(high) + " "
            + std::to_string(channels) + (grey ? " grey" : "") + ";";
    }
    void copyChannel(BitmapDataImpl&, const foundation::SRECT&, foundation::SPOINT, uint32_t from, uint32_t to) override
    {
        *m_log += "channel " + std::to_string(from) + " " + std::to_string(to) + ";";
    }
    bool applyFilter(BitmapDataImpl&, const foundation::SRECT& rect, foundation::SPOINT to,
        const glimt::render::FilterRecord& filter, const glimt::render::FilterRouteContext&) override
    {
        *m_log += "filter " + std::to_string(static_cast<int>(filter.kind)) + " " + std::to_string(rect.xmax) + " to "
            + std::to_string(to.x) + ";";
        // The rectangle decides the outcome: an xmax of 99 succeeds and 100 fails.
        return rect.xmax < 100;
    }
    void drawBitmap(const BitmapDataImpl& source, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform, int blendMode, const foundation::SRECT& clip,
        bool smoothing) override
    {
        *m_log += "draw " + std::to_string(source.width()) + " a=" + std::to_string(static_cast<int>(matrix.getA()))
            + " tx=" + std::to_string(matrix.tx) + " red=" + std::to_string(colorTransform.redMultiplier) + " blend="
            + std::to_string(blendMode) + " clip=" + std::to_string(clip.xmax) + (smoothing ? " smooth" : "") + ";";
    }
    // The new link carries one reference, which passes to the caller.
    glimt::render::BitmapDataLink* newLink() override { return new CountedLink(); }
    BitmapDataImpl* clone() const override
    {
        auto* copy = new PixelBitmap(m_width, m_height, m_transparent, 0, m_log);
        // The stored pixels are copied directly. Sending them through storedColor again would
        // scale them twice, turning 0x80802000 into 0x80401000.
        copy->m_pixels = m_pixels;
        return copy;
    }
    void dispose() override { m_pixels.clear(); }
    bool samePixels(const BitmapDataImpl& other) const override
    {
        // The cast requires the other bitmap to be a PixelBitmap too.
        return static_cast<const PixelBitmap&>(other).m_pixels == m_pixels;
    }
    // Makes no comparison: the result is a blank transparent bitmap of this size, owned by the
    // caller.
    BitmapDataImpl* difference(const BitmapDataImpl&) const override
    {
        return new PixelBitmap(m_width, m_height, true, 0, m_log);
    }

    bool allowTemporary { true };

private:
    bool inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    // Pixels lie row by row: with a width of 10, the point 3,2 is at 23.
    size_t index(int32_t x, int32_t y) const { return static_cast<size_t>(y * m_width + x); }
    int32_t m_width;
    int32_t m_height;
    bool m_transparent;
    // Not owned, and must not be null, since the logging methods dereference it without a check.
    std::string* m_log;
    std::vector<uint32_t> m_pixels;
};

// A player whose bitmap engine makes PixelBitmaps of up to 100 x 100 pixels.
class BitmapPlayer : public TestPlayer {
public:
    bool hasBitmapEngine() const override { return engine; }
    BitmapDataImpl* createBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fill) override
    {
        // Null tells the caller that the size was refused. 100 itself is accepted, and the test
        // comes before the width and height are multiplied.
        if (width <= 0 || height <= 0 || width > 100 || height > 100)
            return nullptr;
        return new PixelBitmap(width, height, transparent, fill, &log);
    }
    void noteDisplayChanged() override { ++displayChanges; }
    bool engine { true };
    std::string log;
    int displayChanges { 0 };
};


// A BitmapData object of a PixelBitmap, for players without a bitmap engine.
inline ScriptObject* pixelBitmapObject(TestPlayer& player, int32_t width, int32_t height, std::string* log)
{
    ScriptObject* object = player.newScriptObject(0);
    object->kind = kKindBitmapData;
    // The finalizer turns the void pointer back into a BitmapDataImpl pointer, so it must be
    // stored as exactly that type; hence the cast before storing.
    object->setNativeData(static_cast<BitmapDataImpl*>(new PixelBitmap(width, height, true, 0, log)));
    // The object owns the bitmap from here on: finalizing the object deletes it.
    object->setNativeDataFinalizer([](ScriptObject*, void* data) { static_cast<BitmapDataImpl*>(data)->release(); });
    return object;
}

} // namespace legacytest
