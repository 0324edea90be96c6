#pragma once

#include "legacy/runtime/BitmapDataImpl.h"
#include "movie/display/BitmapPixelData.h"

#include <cstdint>
#include <memory>

namespace movie {

// The bitmap engine object behind a legacy BitmapData object: the same pixels and operations as
// the newer script class's bitmaps (BitmapPixelData), counted by the script objects that hold it.
// Operations with another bitmap of the legacy engine take it as one of these; a bitmap of any
// other engine takes no part (nothing is copied from it).
class LegacyBitmapData final : public legacy::BitmapDataImpl {
public:
    // A new bitmap with one reference, or null when the size is refused or the memory cannot be had.
    static LegacyBitmapData* create(int32_t width, int32_t height, bool transparent, uint32_t fillColor);
    // The bitmap of this engine behind a legacy bitmap, or null.
    static LegacyBitmapData* of(legacy::BitmapDataImpl* bitmap);
    static const LegacyBitmapData* of(const legacy::BitmapDataImpl* bitmap);
    // A new bitmap with one reference over pixels another holder keeps (changes are shared), or null
    // when they are not a bitmap's pixels.
    static LegacyBitmapData* over(const std::shared_ptr<glimt::bitmap::Canvas>& pixels);

    BitmapPixelData& pixels() { return m_pixels; }
    const BitmapPixelData& pixels() const { return m_pixels; }

    void release() override;
    bool disposed() const override { return !m_pixels.valid(); }
    int32_t width() const override { return m_pixels.width(); }
    int32_t height() const override { return m_pixels.height(); }
    bool transparent() const override { return m_pixels.transparent(); }
    uint32_t storedColor(uint32_t color) const override;

    uint32_t getPixel32(int32_t x, int32_t y) const override { return m_pixels.getPixel32(x, y); }
    void setPixel32(int32_t x, int32_t y, uint32_t color) override { m_pixels.setPixel32(x, y, color); }
    void setPixel(int32_t x, int32_t y, uint32_t color) override { m_pixels.setPixel(x, y, color); }
    void fillRect(const foundation::SRECT& rect, uint32_t color) override { m_pixels.fillRect(rect, color); }
    foundation::SRECT copyPixels(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, legacy::BitmapDataImpl* alpha, foundation::SPOINT alphaPoint, bool mergeAlpha,
        bool* madeTemporary) override;
    void scroll(int32_t dx, int32_t dy) override { m_pixels.scroll(dx, dy); }
    uint32_t threshold(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, legacy::BitmapThreshold operation, uint32_t threshold, uint32_t storedColor,
        uint32_t mask, bool copySource) override;
    uint32_t pixelDissolve(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect,
        foundation::SPOINT destination, uint32_t seed, uint32_t count, uint32_t storedFill) override;
    foundation::SRECT floodFill(int32_t x, int32_t y, uint32_t storedColor) override
    {
        return m_pixels.floodFill(x, y, storedColor);
    }
    void colorBounds(uint32_t mask, uint32_t storedColor, bool findColor, int32_t out[4]) const override
    {
        m_pixels.colorBounds(mask, storedColor, findColor, out);
    }
    void perlinNoise(double baseX, double baseY, uint32_t octaves, int32_t seed, bool stitch, bool fractalNoise,
        uint32_t channels, bool grayScale, const double* offsetsX, const double* offsetsY) override
    {
        m_pixels.perlinNoise(baseX, baseY, octaves, seed, stitch, fractalNoise, channels, grayScale, offsetsX, offsetsY);
    }
    void applyColorTransform(const foundation::SRECT& rect, const glimt::render::ColorTransform& transform) override
    {
        m_pixels.applyColorTransform(rect, transform);
    }
    bool hitTestPoint(foundation::SPOINT position, uint32_t threshold, foundation::SPOINT point) const override
    {
        return m_pixels.hitTestPoint(position, threshold, point);
    }
    bool hitTestRect(foundation::SPOINT position, uint32_t threshold, const foundation::SRECT& rect) const override
    {
        return m_pixels.hitTestRect(position, threshold, rect);
    }
    bool hitTestBitmap(foundation::SPOINT position, uint32_t threshold, const legacy::BitmapDataImpl& other,
        foundation::SPOINT otherPosition, uint32_t otherThreshold) const override;
    void paletteMap(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const int32_t* const tables[4]) override;
    void merge(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const uint32_t multipliers[4]) override;
    void noise(int32_t seed, uint32_t low, uint32_t high, uint32_t channels, bool grayScale) override
    {
        m_pixels.noise(seed, low, high, channels, grayScale);
    }
    void copyChannel(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        uint32_t sourceChannel, uint32_t destinationChannel) override;
    bool applyFilter(legacy::BitmapDataImpl& source, const foundation::SRECT& sourceRect, foundation::SPOINT destination,
        const glimt::render::FilterRecord& filter, const glimt::render::FilterRouteContext& routes) override;
    void drawBitmap(const legacy::BitmapDataImpl& source, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform, int blendMode, const foundation::SRECT& clip,
        bool smoothing) override;
    glimt::render::BitmapDataLink* newLink() override;
    std::shared_ptr<glimt::bitmap::Canvas> sharedPixels() const override;
    legacy::BitmapDataImpl* clone() const override;
    void dispose() override { m_pixels.dispose(); }
    bool samePixels(const legacy::BitmapDataImpl& other) const override;
    legacy::BitmapDataImpl* difference(const legacy::BitmapDataImpl& other) const override;

private:
    LegacyBitmapData() = default;
    ~LegacyBitmapData() = default;

    BitmapPixelData m_pixels;
    int m_references { 1 };
};

} // namespace movie
