#include "player/library/textengine/TextLineContent.h"

#include "movie/display/EditTextField.h"
#include "movie/display/SObject.h"
#include "player/library/textengine/TextEngineObjects.h"
#include "render/software/RenderNode.h"
#include "text/fonts/engine/SfntFont.h"
#include "text/fonts/layout/LineOutput.h"
#include "text/fonts/system/FontEngineHost.h"

#include <algorithm>
#include <cmath>

namespace player {

using fontengine::Fixed21_11;

namespace {

// Larger canvases than this many device pixels a side draw only their top left part.
constexpr int32_t kMaxCanvasSide = 4096;

// The extent of a font's box at a size in one turn, about the pen, in pixels with y growing
// downward: what every glyph of that font, size and turn adds to the ink box.
struct GlyphInkBox {
    fontengine::SfntFont* font { nullptr };
    double size { 0 };
    uint32_t turns { 0 };
    double minU { 0 };
    double maxU { 0 };
    double minV { 0 };
    double maxV { 0 };
};

// Collects the glyphs of a replayed program in the line's pixels, with the ink box of their
// font boxes; nested runs move the origin and add their turns.
struct GlyphCollector : fontengine::GlyphSink {
    std::vector<TextLineContent::Glyph>* glyphs;
    foundation::SRECT* ink;
    uint32_t rotation { 0 };
    Fixed21_11 originX { 0 };
    Fixed21_11 originY { 0 };
    uint32_t savedRotation { 0 };
    Fixed21_11 savedX { 0 };
    Fixed21_11 savedY { 0 };
    // The box of the last font, size and turn: a line's glyphs mostly share one.
    GlyphInkBox lastBox;
};

// The font's box at the size (y growing upward in the font), turned by the quarter turns about
// the pen, as the extremes of its four corners on the screen (y down).
GlyphInkBox glyphInkBox(fontengine::SfntFont* font, double size, uint32_t turns)
{
    int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    fontengine::sfntGetBoundingBox(font, &xMin, &yMin, &xMax, &yMax);
    double scale = size / std::max(fontengine::sfntGetUnitsPerEm(font), 1);
    double left = xMin * scale, right = xMax * scale, bottom = yMin * scale, top = yMax * scale;
    double corners[4][2] = { { left, -top }, { right, -top }, { left, -bottom }, { right, -bottom } };
    GlyphInkBox box { font, size, turns };
    for (size_t i = 0; i < 4; ++i) {
        double u = corners[i][0], v = corners[i][1];
        for (uint32_t k = 0; k < (turns & 3); ++k) {
            double turned = v;
            v = -u;
            u = turned;
        }
        box.minU = i ? std::min(box.minU, u) : u;
        box.maxU = i ? std::max(box.maxU, u) : u;
        box.minV = i ? std::min(box.minV, v) : v;
        box.maxV = i ? std::max(box.maxV, v) : v;
    }
    return box;
}

// The glyph's ink in twips: the box's extremes at the pen, outward to whole twips (the floor
// and ceiling grow with their argument, so the extremes bound every corner).
void addGlyphInk(const GlyphInkBox& box, double x, double y, foundation::SRECT& ink)
{
    ink.include({ int32_t(std::floor((x + box.minU) * 20)), int32_t(std::floor((y + box.minV) * 20)) });
    ink.include({ int32_t(std::ceil((x + box.maxU) * 20)), int32_t(std::ceil((y + box.maxV) * 20)) });
}

void collectGlyph(fontengine::GlyphSink* sink, fontengine::SfntFont* font, int32_t glyph, Fixed21_11 size, const void* element,
    Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
{
    auto* collector = static_cast<GlyphCollector*>(sink);
    if (!font)
        return;
    Fixed21_11 mappedX, mappedY;
    rotatePointForLine(collector->rotation, x, y, collector->originX, collector->originY, &mappedX, &mappedY);
    // The text item carries its colour word where the engine keeps a client's element.
    uint32_t color = uint32_t(reinterpret_cast<uintptr_t>(element));
    uint32_t turns = (collector->rotation + rotation) & 3;
    TextLineContent::Glyph placed { font, uint32_t(glyph), size / 2048.0, mappedX / 2048.0, -mappedY / 2048.0, color, turns };
    collector->glyphs->push_back(placed);
    GlyphInkBox& box = collector->lastBox;
    if (box.font != font || box.size != placed.size || box.turns != turns)
        box = glyphInkBox(font, placed.size, turns);
    addGlyphInk(box, placed.x, placed.y, *collector->ink);
}

Fixed21_11 beginNestedRun(fontengine::GlyphSink* sink, int32_t, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t, int32_t)
{
    auto* collector = static_cast<GlyphCollector*>(sink);
    Fixed21_11 mappedX, mappedY;
    rotatePointForLine(collector->rotation, x, y, collector->originX, collector->originY, &mappedX, &mappedY);
    collector->savedRotation = collector->rotation;
    collector->savedX = collector->originX;
    collector->savedY = collector->originY;
    collector->rotation = (collector->rotation + rotation) & 3;
    collector->originX = mappedX;
    collector->originY = mappedY;
    return 0;
}

void endNestedRun(fontengine::GlyphSink* sink, int32_t)
{
    auto* collector = static_cast<GlyphCollector*>(sink);
    collector->rotation = collector->savedRotation;
    collector->originX = collector->savedX;
    collector->originY = collector->savedY;
}

// The em of a glyph of that size and turn in device pixels: the device matrix's linear part
// (device pixels per line pixel) after the turn.
void emMatrix(const double device[4], double size, uint32_t turns, double em[4])
{
    // (a, b) is the image of the em's x, (c, d) of its y (downward). A quarter turn
    // counter-clockwise on a screen whose y grows downward maps (x, y) to (y, -x).
    double a = size, b = 0, c = 0, d = size;
    for (uint32_t k = 0; k < (turns & 3); ++k) {
        double turnedA = b, turnedB = -a, turnedC = d, turnedD = -c;
        a = turnedA;
        b = turnedB;
        c = turnedC;
        d = turnedD;
    }
    em[0] = device[0] * a + device[2] * b;
    em[1] = device[1] * a + device[3] * b;
    em[2] = device[0] * c + device[2] * d;
    em[3] = device[1] * c + device[3] * d;
}

} // namespace

void rotatePointForLine(uint32_t rotation, Fixed21_11 x, Fixed21_11 y, Fixed21_11 originX, Fixed21_11 originY, Fixed21_11* outX,
    Fixed21_11* outY)
{
    switch (rotation & 3) {
    case 0: *outX = x + originX; *outY = y + originY; break;
    case 1: *outX = -y + originX; *outY = x + originY; break;
    case 2: *outX = -x + originX; *outY = -y + originY; break;
    default: *outX = y + originX; *outY = -x + originY; break;
    }
}

TextLineContent::TextLineContent(movie::SObject& node)
    : m_node(node.weak_from_this())
{
}

TextLineContent::~TextLineContent()
{
    releaseProgram();
}

void TextLineContent::releaseProgram() const
{
    fontengine::releaseGlyphProgram(m_program);
    m_program = nullptr;
}

void TextLineContent::showLine(const TextLineObject& line)
{
    m_glyphs.clear();
    m_ink = foundation::SRECT::empty();
    releaseProgram();
    m_embeddedFonts = line.embeddedFonts;
    if (line.program) {
        m_program = fontengine::retainGlyphProgram(line.program);
        m_lineRotation = uint32_t(line.lineRotation) & 3;
    }
    // The logical box: the line's width along it and its ascent and descent across, turned with it.
    int32_t ascent = -int32_t(std::floor(-line.baselines[6] / 2048.0 * 20));
    int32_t descent = int32_t(std::ceil(-line.baselines[7] / 2048.0 * 20));
    int32_t width = int32_t(std::ceil(line.textWidth * 20));
    switch (line.lineRotation & 3) {
    case 0: m_logical = { 0, width, -ascent, descent }; break;
    case 1: m_logical = { -ascent, descent, -width, 0 }; break;
    case 2: m_logical = { -width, 0, -descent, ascent }; break;
    default: m_logical = { -descent, ascent, 0, width }; break;
    }
    markNodeChanged();
}

void TextLineContent::collectGlyphs() const
{
    if (!m_program)
        return;
    fontengine::FontEngineUseGuard claim;
    // About one glyph an opcode of three: one allocation for the line's glyphs.
    m_glyphs.reserve(m_program->opcodeCount / 3 + 1);
    GlyphCollector collector {};
    collector.glyph = collectGlyph;
    collector.groupBegin = beginNestedRun;
    collector.groupEnd = endNestedRun;
    collector.glyphs = &m_glyphs;
    collector.ink = &m_ink;
    collector.rotation = m_lineRotation;
    fontengine::runGlyphProgram(m_program, &collector);
    releaseProgram();
}

const std::vector<TextLineContent::Glyph>& TextLineContent::glyphs() const
{
    collectGlyphs();
    return m_glyphs;
}

foundation::SRECT TextLineContent::inkBounds() const
{
    collectGlyphs();
    return m_ink;
}

void TextLineContent::clear()
{
    m_glyphs.clear();
    m_embeddedFonts.clear();
    m_ink = foundation::SRECT::empty();
    releaseProgram();
    m_logical = foundation::SRECT::empty();
    markNodeChanged();
}

foundation::SRECT TextLineContent::bounds() const
{
    return foundation::rectUnion(inkBounds(), m_logical);
}

bool TextLineContent::draw(const glimt::render::DrawRequest& request, glimt::render::NodeDrawing& out)
{
    collectGlyphs();
    if (out.collectingOutlines() || m_glyphs.empty() || m_ink.isEmpty())
        return false;
    // The request maps twips to sub-pixels; the canvas is in device pixels.
    foundation::MATRIX m = request.matrix;
    m.convertToFloat();
    double factor = std::max(request.factor, 1);
    double device[4] = { m.floats.a / factor * 20, m.floats.b / factor * 20, m.floats.c / factor * 20, m.floats.d / factor * 20 };
    double tx = m.tx / factor, ty = m.ty / factor;
    foundation::MATRIX toDevice = m;
    toDevice.floats = { float(m.floats.a / factor), float(m.floats.b / factor), float(m.floats.c / factor), float(m.floats.d / factor) };
    toDevice.tx = int32_t(std::lround(tx));
    toDevice.ty = int32_t(std::lround(ty));
    foundation::SRECT area = toDevice.transformRect(m_ink);
    if (area.isEmpty() || area.xmax <= area.xmin || area.ymax <= area.ymin)
        return false;
    area.xmax += 1;
    area.ymax += 1;
    int32_t width = std::min(area.xmax - area.xmin, kMaxCanvasSide);
    int32_t height = std::min(area.ymax - area.ymin, kMaxCanvasSide);
    m_pixels.assign(size_t(width) * size_t(height), 0);
    textfields::TextCanvas canvas { m_pixels.data(), width, height, width, area.xmin, area.ymin };
    m_device.attachCanvas(&canvas);
    // Runs of one font, size, colour and turn go to the device together.
    for (size_t first = 0; first < m_glyphs.size();) {
        const Glyph& lead = m_glyphs[first];
        size_t end = first;
        m_run.clear();
        for (; end < m_glyphs.size(); ++end) {
            const Glyph& g = m_glyphs[end];
            if (g.font != lead.font || g.size != lead.size || g.color != lead.color || g.turns != lead.turns)
                break;
            double x = device[0] * g.x + device[2] * g.y + tx;
            double y = device[1] * g.x + device[3] * g.y + ty;
            m_run.push_back({ g.glyph, x, y });
        }
        double em[4];
        emMatrix(device, lead.size, lead.turns, em);
        m_device.drawGlyphs(lead.font, em, m_run.data(), int32_t(m_run.size()), lead.color);
        first = end;
    }
    m_device.attachCanvas(nullptr);
    // The line's pixels are not counted in the display player's bitmap cache: the script's line
    // object may keep them after the player is gone.
    return movie::drawDevicePixels(nullptr, request, area, m_pixels.data(), width, height, m_bitmap, out);
}

void TextLineContent::markNodeChanged()
{
    if (std::shared_ptr<movie::SObject> node = m_node.lock(); node && !node->isDestroyed())
        node->markDirty(movie::SObject::changedFlag);
}

} // namespace player
