/*
 * Holds the editable settings of each bitmap filter and turns them into the passes that change
 * pixels. Every kind writes its settings into a FilterRecord through record(); the base builds a
 * pass from that record when one is first needed and forwards bounds, reach and pixel work to it.
 * The shadow family works out its bounds and canvas route itself from the settings. In the other
 * direction fromRecord makes the filter for a record's kind and fills it, and makeSurfaceFilter
 * falls back to a bare pass where no such filter exists.
 */
#include "render/software/BitmapFilterImpl.h"

#include "render/software/BlurPass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

namespace glimt::render {

// Not a number is handed back unchanged; the code that measures a blur, such as computeBounds,
// counts it as 0.
double clampFilterBlur(double value)
{
    return std::isnan(value) ? value : std::clamp(value, 0.0, 255.0);
}

int32_t clampFilterQuality(int32_t value)
{
    return std::clamp(value, 0, 15);
}

// Strength is kept in 256ths and cut, not rounded: 1.5 becomes 384, and 65280 is the limit of 255
// x 256. Not a number has to leave early, because converting it to an integer is undefined.
int32_t filterStrengthOf(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(value * 256, 0.0, 65280.0));
}

uint32_t withFilterAlpha(uint32_t colour, double alpha)
{
    // The negated test sends not a number to 0 along with zero and negative alphas. The product is
    // cut: 0.5 x 255 = 127.5 gives the byte 127.
    uint32_t byte = !(alpha > 0) ? 0 : uint32_t(std::min(alpha, 1.0) * 255);
    return (colour & 0xFFFFFF) | byte << 24;
}

uint32_t withFilterRgb(uint32_t colour, uint32_t rgb)
{
    return (colour & 0xFF000000u) | (rgb & 0xFFFFFF);
}

double filterAngleOf(double degrees)
{
    return std::fmod(degrees, 360.0) * std::numbers::pi / 180;
}

double filterAngleDegrees(double radians)
{
    // Degrees become radians through a rounded multiplication, which the plain inverse does
    // not always undo (60 would read 59.99999999999999). The reading answers the shortest
    // decimal of up to twelve places that becomes the same radians, so a script reads back the
    // angle it set.
    double degrees = radians * 180 / std::numbers::pi;
    // filterAngleOf drops whole turns, so no candidate of 360 degrees or more could give these
    // radians back; such an angle is answered by the plain quotient.
    if (!std::isfinite(degrees) || std::fabs(degrees) >= 360)
        return degrees;
    // Coarse to fine, so the first match has the fewest places of the three tries. The comparison
    // is exact on purpose: a candidate that is merely close would read back as an angle that sets
    // different radians.
    for (double scale : { 1e6, 1e9, 1e12 }) {
        double candidate = std::round(degrees * scale) / scale;
        if (filterAngleOf(candidate) == radians)
            return candidate;
    }
    return degrees;
}

// --- The base: list links and the passes

BitmapFilterImpl::~BitmapFilterImpl() = default;

// Built at the first use from the settings of that moment and then reused. It has to come from
// makeFilterPass: makeSurfaceFilter would answer with another filter of this class, whose own
// pass() would ask again without end.
SurfaceFilter& BitmapFilterImpl::pass() const
{
    if (!m_pass)
        m_pass = makeFilterPass(record());
    return *m_pass;
}

// One scaled pass is kept besides the plain one, so calls that alternate between two scales
// rebuild it each time. The reference handed out dies when another scale is asked for; use it
// before the next call.
SurfaceFilter& BitmapFilterImpl::passAt(FilterScale scale) const
{
    if (scale.x == 1 && scale.y == 1)
        return pass();
    if (!m_scaledPass || m_scaledPassScale.x != scale.x || m_scaledPassScale.y != scale.y) {
        m_scaledPass = makeFilterPass(record(), scale);
        m_scaledPassScale = scale;
    }
    return *m_scaledPass;
}

// The unscaled pass answers here and is told the scale as an argument. Only localReach and
// applyInCache go through passAt, where the pass itself is built for the scale.
bool BitmapFilterImpl::computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source,
    foundation::SRECT& out, int32_t multiplier, FilterScale scale) const
{
    return pass().computeBounds(clip, source, out, multiplier, scale);
}

bool BitmapFilterImpl::applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect,
    bitmap::Canvas* destination, const foundation::SRECT& destinationRect, const foundation::SRECT& clip,
    FilterScale scale, const FilterRouteContext& context)
{
    return pass().applyToCanvas(source, sourceRect, destination, destinationRect, clip, scale, context);
}

int32_t BitmapFilterImpl::outset() const
{
    return pass().outset();
}

bool BitmapFilterImpl::localReach(FilterScale scale, LocalReach& out) const
{
    return passAt(scale).localReach(scale, out);
}

void BitmapFilterImpl::apply(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height)
{
    pass().apply(pixels, rowBytes, width, height);
}

void BitmapFilterImpl::applyInBands(
    uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height, bitmap::BandWorkers* workers)
{
    pass().applyInBands(pixels, rowBytes, width, height, workers);
}

void BitmapFilterImpl::applyInCache(uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
    const foundation::SRECT& input, FilterScale scale, bitmap::BandWorkers* workers)
{
    passAt(scale).applyInCache(pixels, rowBytes, width, height, input, scale, workers);
}

// --- The shadow family

namespace {

// An opaque red with strength 512, which is 2.0 in 256ths. Angle and distance are zero, so the
// glow spreads evenly around the object instead of falling to one side.
ShadowSettings glowDefaults()
{
    ShadowSettings s;
    s.colour = 0xFFFF0000;
    s.blurX = s.blurY = 6;
    s.strength = 512;
    s.angle = 0;
    s.distance = 0;
    return s;
}

ShadowSettings bevelDefaults()
{
    ShadowSettings s;
    s.colour = 0xFFFFFFFF;
    s.inner = true;
    s.bevel = true;
    return s;
}

// Both gradient kinds share one class and differ by the bevel flag alone, which is why clone hands
// the flag to the constructor.
ShadowSettings gradientDefaults(bool bevel)
{
    ShadowSettings s;
    s.inner = true;
    s.bevel = bevel;
    return s;
}

// The blur size at a device scale, never below one pixel.
double scaledBlur(double blur, double scale)
{
    // A size of 1 blurs nothing, so only the part above 1 grows with the scale: a blur of 4 at
    // scale 2 gives (4 - 1) x 2 + 1 = 7, and a blur of 0 at scale 1 is lifted to 1.
    return std::max((blur - 1) * scale + 1, 1.0);
}

} // namespace

DropShadowFilterImpl::DropShadowFilterImpl() = default;

DropShadowFilterImpl::DropShadowFilterImpl(const ShadowSettings& defaults)
    : m_settings(defaults)
{
}

// Settings travel through assign, the built passes do not: the copy makes its own when first used.
// Each derived class overrides this to create its own type.
std::unique_ptr<BitmapFilterImpl> DropShadowFilterImpl::clone() const
{
    auto copy = std::make_unique<DropShadowFilterImpl>();
    copy->assign(*this);
    return copy;
}

// The cast is unchecked, so other must be of the shadow family. equals can take any filter,
// because it compares movieType before it casts.
void DropShadowFilterImpl::assign(const BitmapFilterImpl& other)
{
    m_settings = static_cast<const DropShadowFilterImpl&>(other).m_settings;
    settingsChanged();
}

bool DropShadowFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    return static_cast<const DropShadowFilterImpl&>(other).m_settings == m_settings;
}

// What a pass knows of the settings is what is written here, so a new setting needs a line here
// and one in takeShadowSettings. The bevel flag has no field of its own: fromRecord picks the
// class by kind, and the class brings the flag.
FilterRecord DropShadowFilterImpl::record() const
{
    const ShadowSettings& s = m_settings;
    FilterRecord r;
    r.kind = movieType();
    r.colour = s.colour;
    r.shadowColour = s.secondColour;
    r.blurX = s.blurX;
    r.blurY = s.blurY;
    r.passes = s.quality;
    r.strength = s.strength;
    r.angle = s.angle;
    r.distance = s.distance;
    r.inner = s.inner;
    r.knockout = s.knockout;
    r.compositeSource = s.showObject;
    r.onTop = s.onTop;
    return r;
}

bool DropShadowFilterImpl::computeBounds(const foundation::SRECT& clip, const foundation::SRECT& source,
    foundation::SRECT& out, int32_t multiplier, FilterScale scale) const
{
    const ShadowSettings& s = m_settings;
    // The blur passes reach about reach x blur; not a number blurs nothing.
    double reach = filterQualityReach(s.quality);
    // Pixels added on one side, in the rectangle's units after the multiplier. With a reach of 3,
    // a blur of 4 at scale 1 gives (4 x 3 + 1) / 2 = 6.5, which lrint takes to the even 6 in the
    // default rounding mode. The clamp matters because a list's blur is capped only from above and
    // may arrive negative.
    auto extension = [&](double blur, double factor) {
        double b = std::isnan(blur) ? 0.0 : std::clamp(blur, 0.0, 255.0);
        return int64_t(std::lrint((scaledBlur(b, factor) * reach + 1) * 0.5)) * multiplier;
    };
    int64_t ex = extension(s.blurX, scale.x);
    int64_t ey = extension(s.blurY, scale.y);
    ShadowOffset offset = shadowOffsetOf(s.angle, s.distance, scale.x, scale.y);
    int64_t ox = int64_t(offset.ix) * multiplier;
    int64_t oy = int64_t(offset.iy) * multiplier;
    int64_t edges[4] = { source.xmin, source.xmax, source.ymin, source.ymax };
    if (s.bevel) {
        // Two-sided: the effect lies on both sides of the object.
        edges[0] -= ex + std::abs(ox);
        // The offset counts by its size, not its sign, as highlight and shadow lie in opposite
        // directions: a spread of 4 and an offset of -3 widen both sides by 7.
        edges[1] += ex + std::abs(ox);
        edges[2] -= ey + std::abs(oy);
        edges[3] += ey + std::abs(oy);
    } else {
        // The object moved by the offset and spread by the blur, where that leaves the object.
        edges[0] += std::min<int64_t>(ox - ex, 0);
        // Left and top only ever move outwards or stay, and so do right and bottom. An offset of
        // 10 with a spread of 4 adds min(6, 0) = 0 on the left and 14 on the right; an offset of 2
        // with a spread of 6 adds -4 and 8.
        edges[1] += std::max<int64_t>(ox + ex, 0);
        edges[2] += std::min<int64_t>(oy - ey, 0);
        edges[3] += std::max<int64_t>(oy + ey, 0);
    }
    // The sums are made in 64 bits so that this test sees the true edge before it is narrowed. On
    // false, out has not been touched.
    for (int64_t edge : edges) {
        if (edge < INT32_MIN || edge > INT32_MAX)
            return false;
    }
    out = { int32_t(edges[0]), int32_t(edges[1]), int32_t(edges[2]), int32_t(edges[3]) };
    // The clip limits inner effects only; for an outer one the rectangle goes back uncut.
    if (s.inner)
        out = foundation::SRECT::intersect(out, clip);
    return true;
}

bool DropShadowFilterImpl::applyToCanvas(bitmap::Canvas* source, const foundation::SRECT& sourceRect,
    bitmap::Canvas* destination, const foundation::SRECT& destinationRect, const foundation::SRECT& clip,
    FilterScale scale, const FilterRouteContext& context)
{
    // Only the effect that lands on the destination is made. An output pixel depends on the
    // object pixels as far away as the offset, the sampling's neighbour and every blur pass
    // (each reaches less than the blur size plus two on each side).
    const ShadowSettings& s = m_settings;
    // Offset and blur are measured at scale 1 here, while the scale itself is passed on to
    // applyThroughOutputBuffer.
    ShadowOffset offset = shadowOffsetOf(s.angle, s.distance, 1, 1);
    // A list's pass count is stored as it came, so it is bounded here before it multiplies the
    // reach. With one pass, a blur of 4 and an offset of 3 the reach is 3 + 2 + 1 x (4 + 2) = 11
    // pixels.
    int64_t passes = std::clamp(s.quality, 0, 31);
    auto reach = [&](double blur, int32_t whole) {
        double b = std::isnan(blur) ? 0.0 : std::clamp(blur, 0.0, 255.0);
        return std::abs(int64_t(whole)) + 2 + passes * (int64_t(scaledBlur(b, 1)) + 2);
    };
    return applyThroughOutputBuffer(*this, source, sourceRect, destination, destinationRect, clip, scale,
        reach(s.blurX, offset.ix), reach(s.blurY, offset.iy), context.workers);
}

GlowFilterImpl::GlowFilterImpl()
    : DropShadowFilterImpl(glowDefaults())
{
}

std::unique_ptr<BitmapFilterImpl> GlowFilterImpl::clone() const
{
    auto copy = std::make_unique<GlowFilterImpl>();
    copy->assign(*this);
    return copy;
}

BevelFilterImpl::BevelFilterImpl()
    : DropShadowFilterImpl(bevelDefaults())
{
}

std::unique_ptr<BitmapFilterImpl> BevelFilterImpl::clone() const
{
    auto copy = std::make_unique<BevelFilterImpl>();
    copy->assign(*this);
    return copy;
}

GradientFilterImpl::GradientFilterImpl(bool bevel)
    : DropShadowFilterImpl(gradientDefaults(bevel))
{
}

void GradientFilterImpl::setStops(
    size_t count, const std::array<uint8_t, kMaxStops>& ratios, const std::array<uint32_t, kMaxStops>& colours)
{
    // Entries past the count stay in the arrays but take no part: the ramp, record() and equals
    // all stop at m_count.
    m_count = uint8_t(std::min(count, kMaxStops));
    m_ratios = ratios;
    m_colours = colours;
    // gradientFilterRamp takes a record, so one is made that carries the stops and nothing else.
    // The ramp must be made again whenever the stops change, which is why they are set together.
    FilterRecord stops;
    stops.ratios.assign(m_ratios.begin(), m_ratios.begin() + m_count);
    stops.gradientColours.assign(m_colours.begin(), m_colours.begin() + m_count);
    m_ramp = gradientFilterRamp(stops);
    settingsChanged();
}

std::unique_ptr<BitmapFilterImpl> GradientFilterImpl::clone() const
{
    auto copy = std::make_unique<GradientFilterImpl>(settings().bevel);
    copy->assign(*this);
    return copy;
}

// The base copies the shared settings, then the stops follow. The ramp depends on the stops alone
// and can be copied with them instead of being computed again.
void GradientFilterImpl::assign(const BitmapFilterImpl& other)
{
    DropShadowFilterImpl::assign(other);
    const auto& g = static_cast<const GradientFilterImpl&>(other);
    m_count = g.m_count;
    m_ratios = g.m_ratios;
    m_colours = g.m_colours;
    m_ramp = g.m_ramp;
}

bool GradientFilterImpl::equals(const BitmapFilterImpl& other) const
{
    // The base compares movieType first, which is what makes the cast below valid.
    if (!DropShadowFilterImpl::equals(other))
        return false;
    const auto& g = static_cast<const GradientFilterImpl&>(other);
    if (g.m_count != m_count)
        return false;
    // The counts are known to be equal by now, so one length serves both sides. The ramp follows
    // from the stops and needs no comparison.
    return std::equal(m_ratios.begin(), m_ratios.begin() + m_count, g.m_ratios.begin())
        && std::equal(m_colours.begin(), m_colours.begin() + m_count, g.m_colours.begin());
}

FilterRecord GradientFilterImpl::record() const
{
    // Starts from the shared fields and adds the two stop lists, cut to the stops in use.
    FilterRecord r = DropShadowFilterImpl::record();
    r.ratios.assign(m_ratios.begin(), m_ratios.begin() + m_count);
    r.gradientColours.assign(m_colours.begin(), m_colours.begin() + m_count);
    return r;
}

// --- Blur

void BlurFilterImpl::setBlur(double blurX, double blurY)
{
    // Stored as given: the range is the caller's business, through clampFilterBlur or the cap in
    // fromRecord.
    m_blurX = blurX;
    m_blurY = blurY;
    settingsChanged();
}

void BlurFilterImpl::setQuality(int32_t quality)
{
    m_quality = quality;
    settingsChanged();
}

std::unique_ptr<BitmapFilterImpl> BlurFilterImpl::clone() const
{
    auto copy = std::make_unique<BlurFilterImpl>();
    copy->assign(*this);
    return copy;
}

void BlurFilterImpl::assign(const BitmapFilterImpl& other)
{
    const auto& b = static_cast<const BlurFilterImpl&>(other);
    setBlur(b.m_blurX, b.m_blurY);
    setQuality(b.m_quality);
}

bool BlurFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    const auto& b = static_cast<const BlurFilterImpl&>(other);
    return sameFilterValue(b.m_blurX, m_blurX) && sameFilterValue(b.m_blurY, m_blurY) && b.m_quality == m_quality;
}

FilterRecord BlurFilterImpl::record() const
{
    FilterRecord r;
    r.kind = FilterKind::Blur;
    r.blurX = m_blurX;
    r.blurY = m_blurY;
    r.passes = m_quality;
    return r;
}

// --- Convolution

std::unique_ptr<BitmapFilterImpl> ConvolutionFilterImpl::clone() const
{
    auto copy = std::make_unique<ConvolutionFilterImpl>();
    copy->assign(*this);
    return copy;
}

void ConvolutionFilterImpl::assign(const BitmapFilterImpl& other)
{
    m_settings = static_cast<const ConvolutionFilterImpl&>(other).m_settings;
    settingsChanged();
}

bool ConvolutionFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    return static_cast<const ConvolutionFilterImpl&>(other).m_settings == m_settings;
}

FilterRecord ConvolutionFilterImpl::record() const
{
    const ConvolutionSettings& s = m_settings;
    FilterRecord r;
    r.kind = FilterKind::Convolution;
    r.matrixX = s.matrixX;
    r.matrixY = s.matrixY;
    r.kernel = s.matrix;
    r.divisor = s.divisor;
    r.bias = s.bias;
    r.preserveAlpha = s.preserveAlpha;
    r.clamp = s.clamp;
    r.colour = s.color;
    return r;
}

// --- Colour matrix

void ColorMatrixFilterImpl::setMatrix(const Matrix& matrix)
{
    m_matrix = matrix;
    // Must follow the assignment, since prepare reads m_matrix to choose the route.
    prepare();
    settingsChanged();
}

void ColorMatrixFilterImpl::prepare()
{
    // At most one of the two flags ends up true; both false stands for any other route. assign
    // copies them with the matrix, so they stay in step without another look at it.
    ColorMatrixRoute route = colorMatrixRouteOf(m_matrix);
    m_alphaOnly = route == ColorMatrixRoute::AlphaOnly;
    m_integer = route == ColorMatrixRoute::Integer;
}

std::unique_ptr<BitmapFilterImpl> ColorMatrixFilterImpl::clone() const
{
    auto copy = std::make_unique<ColorMatrixFilterImpl>();
    copy->assign(*this);
    return copy;
}

void ColorMatrixFilterImpl::assign(const BitmapFilterImpl& other)
{
    const auto& c = static_cast<const ColorMatrixFilterImpl&>(other);
    m_matrix = c.m_matrix;
    m_alphaOnly = c.m_alphaOnly;
    m_integer = c.m_integer;
    settingsChanged();
}

bool ColorMatrixFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    const Matrix& m = static_cast<const ColorMatrixFilterImpl&>(other).m_matrix;
    return std::equal(m.begin(), m.end(), m_matrix.begin(), sameFilterValue);
}

FilterRecord ColorMatrixFilterImpl::record() const
{
    FilterRecord r;
    r.kind = FilterKind::ColorMatrix;
    r.matrix = m_matrix;
    return r;
}

// --- Displacement map

DisplacementMode DisplacementMapFilterImpl::modeFromString(const char* text)
{
    // A null text is read as empty, and neither it nor an unknown word matches below, so both end
    // as Wrap. Case does not matter: "CLAMP" gives Clamp.
    std::string lower = text ? text : "";
    // Through unsigned char, because tolower is undefined for negative values other than EOF,
    // which a plain char above 127 may be.
    for (char& c : lower)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "clamp")
        return DisplacementMode::Clamp;
    if (lower == "color")
        return DisplacementMode::Color;
    if (lower == "ignore")
        return DisplacementMode::Ignore;
    return DisplacementMode::Wrap;
}

const char* DisplacementMapFilterImpl::modeToString(DisplacementMode mode)
{
    switch (mode) {
    case DisplacementMode::Wrap:
        return "wrap";
    case DisplacementMode::Clamp:
        return "clamp";
    case DisplacementMode::Ignore:
        return "ignore";
    case DisplacementMode::Color:
        return "color";
    }
    // Reached only by a value outside the enumeration. The word is not one modeFromString knows,
    // so read back it becomes Wrap.
    return "unknown";
}

std::unique_ptr<BitmapFilterImpl> DisplacementMapFilterImpl::clone() const
{
    auto copy = std::make_unique<DisplacementMapFilterImpl>();
    copy->assign(*this);
    return copy;
}

void DisplacementMapFilterImpl::assign(const BitmapFilterImpl& other)
{
    m_settings = static_cast<const DisplacementMapFilterImpl&>(other).m_settings;
    settingsChanged();
}

bool DisplacementMapFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    return static_cast<const DisplacementMapFilterImpl&>(other).m_settings == m_settings;
}

FilterRecord DisplacementMapFilterImpl::record() const
{
    FilterRecord r;
    r.kind = FilterKind::DisplacementMap;
    r.displacement = m_settings;
    return r;
}

// --- Shader

void ShaderFilterImpl::setProgram(Program program)
{
    m_program = std::move(program);
    settingsChanged();
}

void ShaderFilterImpl::setExtension(const std::array<int32_t, 4>& extension)
{
    m_extension = extension;
    settingsChanged();
}

std::unique_ptr<BitmapFilterImpl> ShaderFilterImpl::clone() const
{
    auto copy = std::make_unique<ShaderFilterImpl>();
    copy->assign(*this);
    return copy;
}

void ShaderFilterImpl::assign(const BitmapFilterImpl& other)
{
    const auto& f = static_cast<const ShaderFilterImpl&>(other);
    setProgram(f.m_program);
    setExtension(f.m_extension);
}

bool ShaderFilterImpl::equals(const BitmapFilterImpl& other) const
{
    if (other.movieType() != movieType())
        return false;
    return static_cast<const ShaderFilterImpl&>(other).m_program == m_program;
}

FilterRecord ShaderFilterImpl::record() const
{
    FilterRecord r;
    r.kind = FilterKind::Shader;
    r.program = m_program;
    r.extension = m_extension;
    return r;
}

// --- From a list's settings

namespace {

// Blurs are capped at 255 but not raised to 0, and passes and strength are taken as they are, so
// code that reads these settings bounds them itself. The bevel flag is left as the filter's
// constructor set it.
void takeShadowSettings(DropShadowFilterImpl& filter, const FilterRecord& r)
{
    ShadowSettings& s = filter.editSettings();
    s.colour = r.colour;
    s.secondColour = r.shadowColour;
    s.blurX = std::isnan(r.blurX) ? r.blurX : std::min(r.blurX, 255.0);
    s.blurY = std::isnan(r.blurY) ? r.blurY : std::min(r.blurY, 255.0);
    s.quality = r.passes;
    s.strength = r.strength;
    s.angle = r.angle;
    s.distance = r.distance;
    s.inner = r.inner;
    s.knockout = r.knockout;
    s.showObject = r.compositeSource;
    s.onTop = r.onTop;
}

} // namespace

// The reverse of record(): the kind picks the class and the fields that kind uses are copied. A
// kind outside the cases gives null.
std::unique_ptr<BitmapFilterImpl> BitmapFilterImpl::fromRecord(const FilterRecord& r)
{
    switch (r.kind) {
    case FilterKind::DropShadow: {
        auto filter = std::make_unique<DropShadowFilterImpl>();
        takeShadowSettings(*filter, r);
        return filter;
    }
    case FilterKind::Glow: {
        auto filter = std::make_unique<GlowFilterImpl>();
        takeShadowSettings(*filter, r);
        return filter;
    }
    case FilterKind::Bevel: {
        auto filter = std::make_unique<BevelFilterImpl>();
        takeShadowSettings(*filter, r);
        return filter;
    }
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel: {
        auto filter = std::make_unique<GradientFilterImpl>(r.kind == FilterKind::GradientBevel);
        takeShadowSettings(*filter, r);
        // A list may carry more stops than a filter keeps: the first 16 stay.
        size_t count = std::min({ r.ratios.size(), r.gradientColours.size(), GradientFilterImpl::kMaxStops });
        // The count is also held to the shorter list, so five ratios with three colours make three
        // stops and neither copy reads past its end. Unused places stay zero.
        std::array<uint8_t, GradientFilterImpl::kMaxStops> ratios {};
        std::array<uint32_t, GradientFilterImpl::kMaxStops> colours {};
        std::copy_n(r.ratios.begin(), count, ratios.begin());
        std::copy_n(r.gradientColours.begin(), count, colours.begin());
        filter->setStops(count, ratios, colours);
        return filter;
    }
    case FilterKind::Blur: {
        auto filter = std::make_unique<BlurFilterImpl>();
        auto held = [](double blur) { return std::isnan(blur) ? blur : std::min(blur, 255.0); };
        filter->setBlur(held(r.blurX), held(r.blurY));
        filter->setQuality(r.passes);
        return filter;
    }
    case FilterKind::Convolution: {
        auto filter = std::make_unique<ConvolutionFilterImpl>();
        ConvolutionSettings& s = filter->editSettings();
        s.matrixX = r.matrixX;
        s.matrixY = r.matrixY;
        s.matrix = r.kernel;
        s.divisor = r.divisor;
        s.bias = r.bias;
        s.preserveAlpha = r.preserveAlpha;
        s.clamp = r.clamp;
        s.color = r.colour;
        return filter;
    }
    case FilterKind::ColorMatrix: {
        auto filter = std::make_unique<ColorMatrixFilterImpl>();
        // Set through setMatrix, not field by field, so that the route flags are worked out as
        // well.
        filter->setMatrix(r.matrix);
        return filter;
    }
    case FilterKind::DisplacementMap: {
        auto filter = std::make_unique<DisplacementMapFilterImpl>();
        filter->editSettings() = r.displacement;
        return filter;
    }
    case FilterKind::Shader: {
        auto filter = std::make_unique<ShaderFilterImpl>();
        filter->setProgram(r.program);
        filter->setExtension(r.extension);
        return filter;
    }
    }
    return nullptr;
}

// Kinds with settings come back as a filter that builds its pass on first use; any other record
// goes to makeFilterPass directly.
std::unique_ptr<SurfaceFilter> makeSurfaceFilter(const FilterRecord& record)
{
    if (auto filter = BitmapFilterImpl::fromRecord(record))
        return filter;
    return makeFilterPass(record);
}

} // namespace glimt::render
