#pragma once

#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace glimt::render {

class FilterList;

// The conversions every way of setting a filter shares (script properties and legacy
// arguments): blurs 0 to 255 (not a number stays so), quality 0 to 15, strength in 8.8 fixed
// point 0 to 65280 (not a number gives 0), an alpha into a colour's top byte as trunc(255 x
// min(value, 1)) (negative and not a number give 0), the low 24 bits of a colour replaced with
// its alpha kept, and angles in degrees reduced modulo 360.
double clampFilterBlur(double value);
int32_t clampFilterQuality(int32_t value);
int32_t filterStrengthOf(double value);
uint32_t withFilterAlpha(uint32_t colour, double alpha);
uint32_t withFilterRgb(uint32_t colour, uint32_t rgb);
double filterAngleOf(double degrees);
double filterAngleDegrees(double radians);

// One filter of a display object's, a button state's or a script's list. It knows its
// parameters, how far it spreads its input, how to copy and compare itself, and runs through
// the pixel passes of its settings (built when first needed and again after a change). A
// filter belongs to at most one FilterList, which links it through next and previous.
class BitmapFilterImpl : public SurfaceFilter {
public:
    BitmapFilterImpl() = default;
    BitmapFilterImpl(const BitmapFilterImpl&) = delete;
    BitmapFilterImpl& operator=(const BitmapFilterImpl&) = delete;
    ~BitmapFilterImpl() override;

    // The filter from a list's settings; every kind has a class.
    static std::unique_ptr<BitmapFilterImpl> fromRecord(const FilterRecord& record);

    // The kind number a list's bytes give the filter; its number among the legacy engine's
    // object kinds (0 for the shader filter, which that engine lacks); its script class.
    virtual FilterKind movieType() const = 0;
    virtual int32_t legacyKind() const = 0;
    virtual const char* className() const = 0;
    // A new filter of the same class with equal parameters, in no list.
    virtual std::unique_ptr<BitmapFilterImpl> clone() const = 0;
    // Takes every parameter of other, a filter of the same class.
    virtual void assign(const BitmapFilterImpl& other) = 0;
    // The same class and equal parameters (not a number equals not a number).
    virtual bool equals(const BitmapFilterImpl& other) const = 0;
    // The settings the pixel passes and a list's bytes take.
    virtual FilterRecord record() const = 0;

    BitmapFilterImpl* next() const { return m_next; }
    BitmapFilterImpl* previous() const { return m_previous; }

    // The pixel work of the passes.
    bool computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const override;
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context) override;
    int32_t outset() const override;
    bool localReach(FilterScale scale, LocalReach& out) const override;
    void apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height) override;
    void applyInBands(
        uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers) override;
    // At a device scale other than 1 by 1 through passes built for it.
    void applyInCache(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
        const foundation::SRECT& input, FilterScale scale, bitmap::BandWorkers* workers) override;

protected:
    // Parameters changed: the passes are built anew when next used.
    void settingsChanged()
    {
        m_pass.reset();
        m_scaledPass.reset();
    }
    SurfaceFilter& pass() const;
    SurfaceFilter& passAt(FilterScale scale) const;

private:
    friend class FilterList;
    BitmapFilterImpl* m_next { nullptr };
    BitmapFilterImpl* m_previous { nullptr };
    mutable std::unique_ptr<SurfaceFilter> m_pass;
    // The passes at the last device scale asked for other than 1 by 1.
    mutable std::unique_ptr<SurfaceFilter> m_scaledPass;
    mutable FilterScale m_scaledPassScale;
};

// The parameters of drop shadows, glows, bevels and the gradient filters. Colours are
// 0xAARRGGBB with straight colour; for a bevel colour is the highlight and secondColour the
// shadow. Strength is 8.8 fixed point, the angle in radians. showObject draws the object with
// the effect (the script's hideObject is its negation); bevel makes the effect two-sided;
// onTop is the bevel type "full".
struct ShadowSettings {
    uint32_t colour { 0xFF000000 };
    uint32_t secondColour { 0xFF000000 };
    double blurX { 4 };
    double blurY { 4 };
    int32_t quality { 1 };
    int32_t strength { 256 };
    double angle { 0.785398163 };
    double distance { 4 };
    bool inner { false };
    bool knockout { false };
    bool showObject { true };
    bool bevel { false };
    bool onTop { false };

    bool operator==(const ShadowSettings& o) const
    {
        return colour == o.colour && secondColour == o.secondColour && sameFilterValue(blurX, o.blurX)
            && sameFilterValue(blurY, o.blurY) && quality == o.quality && strength == o.strength
            && sameFilterValue(angle, o.angle) && sameFilterValue(distance, o.distance) && inner == o.inner
            && knockout == o.knockout && showObject == o.showObject && bevel == o.bevel && onTop == o.onTop;
    }
};

// Drop shadows, and the layout, bounds and passes that glows, bevels and gradient filters
// share. Its bounds follow the offset: the effect spreads by the blur around the object moved
// along the angle (both ways for two-sided effects), and inner effects stay within the clip.
class DropShadowFilterImpl : public BitmapFilterImpl {
public:
    DropShadowFilterImpl();

    const ShadowSettings& settings() const { return m_settings; }
    ShadowSettings& editSettings()
    {
        settingsChanged();
        return m_settings;
    }

    FilterKind movieType() const override { return FilterKind::DropShadow; }
    int32_t legacyKind() const override { return 28; }
    const char* className() const override { return "glimt.filters.DropShadowFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;
    bool computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source, foundation::SRECT& out,
        int32_t multiplier, FilterScale scale) const override;
    // Through the output buffer of computeBounds: the passes draw the effect in place.
    bool applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect, bitmap::Canvas* destination,
        const foundation::SRECT& destinationRect, const foundation::SRECT& clip, FilterScale scale,
        const FilterRouteContext& context) override;

protected:
    explicit DropShadowFilterImpl(const ShadowSettings& defaults);

private:
    ShadowSettings m_settings;
};

class GlowFilterImpl final : public DropShadowFilterImpl {
public:
    GlowFilterImpl();
    FilterKind movieType() const override { return FilterKind::Glow; }
    int32_t legacyKind() const override { return 30; }
    const char* className() const override { return "glimt.filters.GlowFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
};

class BevelFilterImpl final : public DropShadowFilterImpl {
public:
    BevelFilterImpl();
    FilterKind movieType() const override { return FilterKind::Bevel; }
    int32_t legacyKind() const override { return 31; }
    const char* className() const override { return "glimt.filters.BevelFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
};

// Gradient glows (bevel flag clear) and gradient bevels (set): up to 16 stops of a ratio and
// a colour, and the 256 premultiplied colours sampled from them, rebuilt with every change of
// the stops.
class GradientFilterImpl final : public DropShadowFilterImpl {
public:
    static constexpr size_t kMaxStops = 16;

    explicit GradientFilterImpl(bool bevel);

    uint8_t count() const { return m_count; }
    const std::array<uint8_t, kMaxStops>& ratios() const { return m_ratios; }
    const std::array<uint32_t, kMaxStops>& colours() const { return m_colours; }
    const std::array<uint32_t, 256>& ramp() const { return m_ramp; }
    // The stops as given, the count held to 16, the ramp rebuilt.
    void setStops(size_t count, const std::array<uint8_t, kMaxStops>& ratios,
        const std::array<uint32_t, kMaxStops>& colours);

    FilterKind movieType() const override
    {
        return settings().bevel ? FilterKind::GradientBevel : FilterKind::GradientGlow;
    }
    int32_t legacyKind() const override { return settings().bevel ? 33 : 32; }
    const char* className() const override
    {
        return settings().bevel ? "glimt.filters.GradientBevelFilter" : "glimt.filters.GradientGlowFilter";
    }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    uint8_t m_count { 0 };
    std::array<uint8_t, kMaxStops> m_ratios {};
    std::array<uint32_t, kMaxStops> m_colours {};
    std::array<uint32_t, 256> m_ramp {};
};

class BlurFilterImpl final : public BitmapFilterImpl {
public:
    double blurX() const { return m_blurX; }
    double blurY() const { return m_blurY; }
    int32_t quality() const { return m_quality; }
    // Stored as given: the callers clamp as their source asks.
    void setBlur(double blurX, double blurY);
    void setQuality(int32_t quality);

    FilterKind movieType() const override { return FilterKind::Blur; }
    int32_t legacyKind() const override { return 29; }
    const char* className() const override { return "glimt.filters.BlurFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    double m_blurX { 4 };
    double m_blurY { 4 };
    int32_t m_quality { 1 };
};

// The parameters of a convolution: a matrixX by matrixY kernel read row by row from matrix,
// which holds at least that many elements (it only grows when the sizes shrink).
struct ConvolutionSettings {
    int32_t matrixX { 0 };
    int32_t matrixY { 0 };
    std::vector<float> matrix;
    float divisor { 1 };
    float bias { 0 };
    bool preserveAlpha { true };
    bool clamp { true };
    uint32_t color { 0 };

    bool operator==(const ConvolutionSettings& o) const
    {
        return matrixX == o.matrixX && matrixY == o.matrixY
            && std::equal(matrix.begin(), matrix.end(), o.matrix.begin(), o.matrix.end(), sameFilterValue)
            && sameFilterValue(divisor, o.divisor) && sameFilterValue(bias, o.bias) && preserveAlpha == o.preserveAlpha
            && clamp == o.clamp && color == o.color;
    }
};

class ConvolutionFilterImpl final : public BitmapFilterImpl {
public:
    const ConvolutionSettings& settings() const { return m_settings; }
    ConvolutionSettings& editSettings()
    {
        settingsChanged();
        return m_settings;
    }
    int32_t elementCount() const { return int32_t(m_settings.matrix.size()); }

    FilterKind movieType() const override { return FilterKind::Convolution; }
    int32_t legacyKind() const override { return 34; }
    const char* className() const override { return "glimt.filters.ConvolutionFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    ConvolutionSettings m_settings;
};

// Four rows of five (red, green, blue, alpha: four multipliers and an offset in 0-255 units),
// and the route its passes take, derived by prepare.
class ColorMatrixFilterImpl final : public BitmapFilterImpl {
public:
    using Matrix = std::array<float, 20>;

    const Matrix& matrix() const { return m_matrix; }
    void setMatrix(const Matrix& matrix);
    bool isAlphaOnly() const { return m_alphaOnly; }
    bool isInteger() const { return m_integer; }

    FilterKind movieType() const override { return FilterKind::ColorMatrix; }
    int32_t legacyKind() const override { return 35; }
    const char* className() const override { return "glimt.filters.ColorMatrixFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    void prepare();

    Matrix m_matrix { 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0 };
    bool m_alphaOnly { false };
    bool m_integer { false };
};

class DisplacementMapFilterImpl final : public BitmapFilterImpl {
public:
    const DisplacementSettings& settings() const { return m_settings; }
    DisplacementSettings& editSettings()
    {
        settingsChanged();
        return m_settings;
    }
    // "clamp", "color" and "ignore" in any case; anything else wraps.
    static DisplacementMode modeFromString(const char* text);
    // "wrap", "clamp", "ignore" or "color"; "unknown" for any other value.
    static const char* modeToString(DisplacementMode mode);

    FilterKind movieType() const override { return FilterKind::DisplacementMap; }
    int32_t legacyKind() const override { return 36; }
    const char* className() const override { return "glimt.filters.DisplacementMapFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    DisplacementSettings m_settings;
};

// The program run over the output and how far the output reaches beyond the input on the
// left, right, top and bottom.
class ShaderFilterImpl final : public BitmapFilterImpl {
public:
    using Program = std::shared_ptr<const bitmap::ShaderProgram>;

    const Program& program() const { return m_program; }
    const std::array<int32_t, 4>& extension() const { return m_extension; }
    void setProgram(Program program);
    void setExtension(const std::array<int32_t, 4>& extension);

    FilterKind movieType() const override { return FilterKind::Shader; }
    int32_t legacyKind() const override { return 0; }
    const char* className() const override { return "glimt.filters.ShaderFilter"; }
    std::unique_ptr<BitmapFilterImpl> clone() const override;
    void assign(const BitmapFilterImpl& other) override;
    bool equals(const BitmapFilterImpl& other) const override;
    FilterRecord record() const override;

private:
    Program m_program;
    std::array<int32_t, 4> m_extension { 0, 0, 0, 0 };
};

} // namespace glimt::render
