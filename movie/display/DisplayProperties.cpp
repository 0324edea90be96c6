/*
 * Reads and writes the display properties of a node, converting between a script's units (pixels,
 * percent, degrees, blend names) and the node's stored form (twips, 16.16 fixed point, 1/256
 * alpha, flag bits). Position goes straight into the matrix, while scale, rotation and size pass
 * through rebuildMatrix, which recomputes the four linear terms from values kept beside the
 * matrix. Filters, bitmap caching, opaque background and scroll rectangle live in a CacheSurface
 * that setters create on demand and getters only look up. Setters mark the node changed, several
 * of them only when the stored value really differs.
 */
#include "movie/display/DisplayProperties.h"

#include "foundation/geometry/FixedTrig.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/SObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace movie::DisplayProperties {

namespace {

// Indexed by the stored mode number, so the order must not change. Slot 0 is null because 0 has no
// name here; readers must stay within 1 to 15.
const char* const blendModeNames[] = { nullptr, "normal", "layer", "multiply", "screen", "lighten", "darken",
    "difference", "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight", "shader" };

// There are 20 twips to a pixel, so 1.23 pixels is 24.6 and rounds to 25. Non-finite input gives
// 0, and the clamp keeps the cast to int32_t defined.
int32_t toTwips(double pixels)
{
    if (!std::isfinite(pixels))
        return 0;
    double twips = std::round(pixels * 20);
    return twips > INT32_MAX ? INT32_MAX : twips < INT32_MIN ? INT32_MIN : static_cast<int32_t>(twips);
}

// Unlike toTwips this truncates toward zero. A scale of 0.5 gives 32768; values of 32768 and above
// saturate at INT32_MAX.
int32_t toFixed(double value)
{
    if (!std::isfinite(value))
        return 0;
    double scaled = value * 65536;
    return scaled > INT32_MAX ? INT32_MAX : scaled < INT32_MIN ? INT32_MIN : static_cast<int32_t>(scaled);
}

// Script changes of version 9 content (and of nodes without a timeline) take the node from
// the timeline.
void takeFromTimeline(SObject& node)
{
    if (node.getContentVersion() >= 9)
        node.setFlags(SObject::scriptControlledFlag);
}

// The matrix from scales (percent), rotation (degrees) and the node's skew, through the 16.16
// sine and cosine tables.
void rebuildMatrix(SObject& node, double scaleX, double scaleY, double rotation)
{
    int32_t xs = toFixed(std::isnan(scaleX) ? 0 : scaleX / 100);
    int32_t ys = toFixed(std::isnan(scaleY) ? 0 : scaleY / 100);
    // The remainder keeps the angle between -360 and 360, well inside the 16.16 range, so large
    // rotations wrap instead of saturating.
    int32_t angle = toFixed(std::isnan(rotation) ? 0 : std::fmod(rotation, 360));
    // The second axis turns by the rotation plus the node's skew, the difference of its two
    // angles. With equal angles both axes turn alike and the matrix has no skew. The sum is made
    // in 64 bits so that intermediate steps cannot overflow.
    int32_t skewAngle = static_cast<int32_t>(static_cast<int64_t>(angle) + node.angleY() - node.angleX());
    // A 16.16 multiply: the 64-bit product has 32 fraction bits, and adding 0x8000 before the
    // shift rounds to nearest.
    auto product = [](int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) * b + 0x8000) >> 16); };
    int32_t a = product(xs, foundation::fixedCos(angle, 16, 16));
    int32_t b = product(xs, foundation::fixedSin(angle, 16, 16));
    int32_t c = -product(ys, foundation::fixedSin(skewAngle, 16, 16));
    int32_t d = product(ys, foundation::fixedCos(skewAngle, 16, 16));
    foundation::MATRIX& m = node.matrixForUpdate();
    // The host chooses the matrix format. The floats are derived from the fixed results, so both
    // formats carry the same 1/65536 steps. The translation is not assigned here.
    if (node.player().host().usesVersion8Rules(node)) {
        m.format = foundation::MATRIX::floatFormat;
        m.floats = { a / 65536.0f, b / 65536.0f, c / 65536.0f, d / 65536.0f };
    } else {
        m.format = foundation::MATRIX::fixedFormat;
        m.fixed = { a, b, c, d };
    }
}

// A text field's width and height are its own bounds, not a scale: the side past its corner
// moves (whole twips, toward zero) and the lines are laid out again. A negative size changes
// nothing.
void resizeTextField(SObject& node, EditTextField& text, int index, double pixels)
{
    // Written as a negated comparison so that NaN is refused along with negative sizes.
    if (!(pixels >= 0))
        return;
    textfields::RichEdit& field = text.field();
    foundation::SRECT bounds = field.getBounds();
    // Both are references into the local copy of the bounds, so assigning high edits the rectangle
    // that is handed back to the field below.
    int32_t& low = index == Width ? bounds.xmin : bounds.ymin;
    int32_t& high = index == Width ? bounds.xmax : bounds.ymax;
    // The sum is 64-bit because low plus a large size can pass INT32_MAX. With low at -40, a width
    // of 100.02 pixels is 2000 whole twips and the far side lands at 1960.
    int64_t end = int64_t(low) + int64_t(std::min(pixels * 20, double(INT32_MAX)));
    int32_t next = int32_t(std::min<int64_t>(end, INT32_MAX));
    if (next == high)
        return;
    high = next;
    field.setBounds(bounds);
    field.updateDeviceMatrix();
    node.markDirty(SObject::changedFlag);
}

// The size of the node's content under a matrix with its rotation and skew but no scale.
foundation::SRECT unscaledBounds(SObject& node)
{
    // The node's real matrix is replaced for the measurement, since boundsInParent works from it,
    // and must be put back before returning. The stored scales and rotation are not touched.
    foundation::MATRIX saved = node.matrix();
    rebuildMatrix(node, 100, 100, node.rotation());
    node.matrixForUpdate().tx = saved.tx;
    node.matrixForUpdate().ty = saved.ty;
    foundation::SRECT bounds = node.boundsInParent();
    node.matrixForUpdate() = saved;
    return bounds;
}

// An empty rectangle measures 0 whatever its edges hold. Subtracting as doubles avoids integer
// overflow.
double width(const foundation::SRECT& r)
{
    return r.isEmpty() ? 0 : (double(r.xmax) - r.xmin) / 20;
}

double height(const foundation::SRECT& r)
{
    return r.isEmpty() ? 0 : (double(r.ymax) - r.ymin) / 20;
}

} // namespace

double getX(const SObject& node)
{
    return node.matrix().tx / 20.0;
}

double getY(const SObject& node)
{
    return node.matrix().ty / 20.0;
}

// The comparison is made after rounding to twips: moving from 1.25 to 1.26 pixels is 25 twips both
// times and leaves the node unmarked.
void setX(SObject& node, double pixels)
{
    int32_t twips = toTwips(pixels);
    if (node.matrix().tx == twips)
        return;
    node.matrixForUpdate().tx = twips;
    node.markDirty(SObject::changedFlag);
}

void setY(SObject& node, double pixels)
{
    int32_t twips = toTwips(pixels);
    if (node.matrix().ty == twips)
        return;
    node.matrixForUpdate().ty = twips;
    node.markDirty(SObject::changedFlag);
}

double getAlpha(const SObject& node)
{
    return node.colorTransform().alphaMultiplier * 100.0 / 256;
}

void setAlpha(SObject& node, double percent)
{
    ColorTransform cx = node.colorTransform();
    // A multiplier of 256 is 100 percent. The cast drops the fraction, so 33 percent is stored as
    // 84 and getAlpha then returns 32.8125. The clamp matches the int16_t range, so values above
    // 100 and below 0 are kept.
    double multiplier = std::isfinite(percent) ? std::clamp(percent * 256 / 100, -32768.0, 32767.0) : 0;
    cx.alphaMultiplier = static_cast<int16_t>(multiplier);
    cx.calcFlags();
    if (cx == node.colorTransform())
        return;
    node.setColorTransform(cx);
    node.markDirty(SObject::changedFlag);
}

bool getVisible(const SObject& node)
{
    return node.isVisible();
}

void setVisible(SObject& node, bool visible)
{
    if (node.isVisible() == visible)
        return;
    if (visible)
        node.setFlags(SObject::visibleFlag);
    else
        node.clearFlags(SObject::visibleFlag);
    node.markDirty(SObject::changedFlag);
}

// Measured in the parent's space, so rotation and scale affect the result.
double getWidth(const SObject& node)
{
    return width(node.boundsInParent());
}

double getHeight(const SObject& node)
{
    return height(node.boundsInParent());
}

void setScaleRotationProperty(SObject& node, int index, double value)
{
    // The starting values come from the node's stored scale and rotation, not from the matrix, so
    // changing one leaves the others exact.
    double scaleX = node.scaleX();
    double scaleY = node.scaleY();
    double rotation = node.rotation();
    foundation::SRECT before {};
    switch (index) {
    case XScale:
        scaleX = value;
        break;
    case YScale:
        scaleY = value;
        break;
    case Rotation:
        rotation = value;
        break;
    case Width:
    case Height: {
        // Text fields leave here, before any scale or matrix work.
        if (EditTextField* text = node.editText()) {
            resizeTextField(node, *text, index, value);
            return;
        }
        // Must be measured before the scales change: it supplies the size of the other side and
        // the comparison at the end.
        before = node.boundsInParent();
        foundation::SRECT unscaled = unscaledBounds(node);
        double m = width(unscaled), o = height(unscaled);
        // Both scales are derived again from measured sizes. Content 200 by 50 unscaled and shown
        // 100 tall, given a width of 100, gets scaleX 50 and scaleY 200. A side with no extent
        // gets scale 0 instead of a division by zero.
        if (index == Width) {
            scaleX = m ? value / m * 100 : 0;
            scaleY = o ? height(before) / o * 100 : 0;
        } else {
            scaleX = m ? width(before) / m * 100 : 0;
            scaleY = o ? value / o * 100 : 0;
        }
        break;
    }
    default:
        return;
    }
    // The stored values must follow the matrix, because the next call starts from them. NaN is
    // stored as 0, matching what rebuildMatrix uses.
    node.setRotationAndScale(std::isnan(rotation) ? 0 : rotation, std::isnan(scaleX) ? 0 : scaleX,
        std::isnan(scaleY) ? 0 : scaleY);
    rebuildMatrix(node, scaleX, scaleY, rotation);
    // A new scale or rotation is a new matrix: the renderer draws the node again.
    if (index != Width && index != Height) {
        node.markDirty(SObject::changedFlag);
        return;
    }
    // The scales and matrix are already written at this point; only the marking depends on whether
    // the measured side changed.
    foundation::SRECT after = node.boundsInParent();
    bool changed = index == Width ? width(after) != width(before) : height(after) != height(before);
    if (changed)
        node.markDirty(SObject::changedFlag);
}

// Null means either no surface or an empty list. The pointer refers into the node's surface, so
// setFilters changes what it shows.
const glimt::render::FilterList* getFilters(const SObject& node)
{
    CacheSurface* surface = node.cacheSurface();
    return surface && !surface->filters.isEmpty() ? &surface->filters : nullptr;
}

void setFilters(SObject& node, glimt::render::FilterList filters)
{
    CacheSurface& surface = node.ensureCacheSurface();
    surface.filters = std::move(filters);
    // The bit mirrors whether the list has entries, and getCacheAsBitmap reads it.
    if (surface.filters.isEmpty())
        surface.cachingFlags &= ~CacheSurface::filtersBit;
    else
        surface.cachingFlags |= CacheSurface::filtersBit;
    surface.filtersChanged = true;
    node.markDirty(SObject::changedFlag);
    takeFromTimeline(node);
}

// Filters count as caching too: a filtered node still reports true after setCacheAsBitmap(node,
// false).
bool getCacheAsBitmap(const SObject& node)
{
    CacheSurface* surface = node.cacheSurface();
    return surface && (surface->cachingFlags & (CacheSurface::cacheAsBitmapBit | CacheSurface::filtersBit));
}

void setCacheAsBitmap(SObject& node, bool on)
{
    CacheSurface& surface = node.ensureCacheSurface();
    uint32_t old = surface.cachingFlags;
    if (on)
        surface.cachingFlags |= CacheSurface::cacheAsBitmapBit;
    else
        surface.cachingFlags &= ~CacheSurface::cacheAsBitmapBit;
    if (surface.cachingFlags != old) {
        node.markDirty(SObject::changedFlag);
        surface.needsRender = true;
    }
    // Runs even when the flag did not change, so setting the same value still takes the node from
    // the timeline.
    takeFromTimeline(node);
}

// The colour is written only when the result is true.
bool getOpaqueBackground(const SObject& node, uint32_t* rgb)
{
    const CacheSurface* surface = node.cacheSurface();
    if (!surface || !(surface->cachingFlags & CacheSurface::opaqueBackgroundBit))
        return false;
    *rgb = surface->backgroundColor & 0xFFFFFF;
    return true;
}

void setOpaqueBackground(SObject& node, bool on, uint32_t rgb)
{
    CacheSurface& surface = node.ensureCacheSurface();
    if (on) {
        surface.backgroundColor = rgb & 0xFFFFFF;
        surface.cachingFlags |= CacheSurface::opaqueBackgroundBit;
    } else {
        // The stored colour stays; the bit alone decides whether it is in effect.
        surface.cachingFlags &= ~CacheSurface::opaqueBackgroundBit;
    }
    surface.needsRender = true;
    node.markDirty(SObject::changedFlag);
}

bool getScrollRect(const SObject& node, foundation::SRECT* twips)
{
    const CacheSurface* surface = node.cacheSurface();
    if (!surface || !(surface->cachingFlags & CacheSurface::scrollRectBit))
        return false;
    *twips = surface->scrollRect;
    return true;
}

void setScrollRect(SObject& node, bool on, const foundation::SRECT& twips)
{
    CacheSurface& surface = node.ensureCacheSurface();
    surface.scrollRect = on ? twips : foundation::SRECT::empty();
    if (on)
        surface.cachingFlags |= CacheSurface::scrollRectBit;
    else
        surface.cachingFlags &= ~CacheSurface::scrollRectBit;
    surface.needsRender = true;
    node.markDirty(SObject::changedFlag, SObject::RenderChange::Scroll);
}

const char* getBlendMode(const SObject& node)
{
    uint8_t mode = node.blendMode();
    return mode >= 1 && mode <= 15 ? blendModeNames[mode] : nullptr;
}

// Names are matched exactly, then the text is tried as a decimal mode number: "multiply" and "3"
// both give 3. "3x" fails because characters remain after the number, and 0 reports no match.
int blendModeFromName(const std::string& name)
{
    for (int i = 1; i <= 15; i++) {
        if (name == blendModeNames[i])
            return i;
    }
    if (!name.empty()) {
        char* end = nullptr;
        long number = std::strtol(name.c_str(), &end, 10);
        if (end && !*end && number >= 1 && number <= 15)
            return static_cast<int>(number);
    }
    return 0;
}

bool setBlendMode(SObject& node, const std::string& name)
{
    int mode = blendModeFromName(name);
    // An unknown name leaves the node untouched, including its timeline control.
    if (!mode)
        return false;
    if (mode != node.blendMode()) {
        node.setBlendMode(static_cast<uint8_t>(mode));
        node.markDirty(SObject::changedFlag);
        if (node.cacheSurface())
            node.setFlags(SObject::movedByScriptFlag);
    }
    takeFromTimeline(node);
    return true;
}

} // namespace movie::DisplayProperties
