// Inline graphics of text lines: each graphic item of a line's program places its element's
// holder as a child of the line, at the graphic's point, turned by the graphic's quarter turns
// and in the format's alpha.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "player/library/textengine/TextLineContent.h"
#include "text/fonts/layout/LineLayout.h"
#include "text/fonts/layout/LineOutput.h"
#include "vm/core/Exception.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <vector>

namespace pondrak::playerlib {

using fontengine::Fixed21_11;
using player::GraphicElementObject;
using player::TextLineObject;

namespace {

struct LineGraphicPlacement {
    uint32_t number;
    uint32_t alpha;
    Fixed21_11 x;
    Fixed21_11 y;
    uint32_t turns;
};

// Notes every graphic in the line's pixels (y growing upward, as the program gives it); nested
// runs move the origin and add their turns.
struct LineGraphicFinder : fontengine::GlyphSink {
    std::vector<LineGraphicPlacement>* found { nullptr };
    uint32_t rotation { 0 };
    Fixed21_11 originX { 0 };
    Fixed21_11 originY { 0 };
    uint32_t savedRotation { 0 };
    Fixed21_11 savedX { 0 };
    Fixed21_11 savedY { 0 };
};

void noteLineGraphic(fontengine::GlyphSink* sink, uint32_t, const void* element, Fixed21_11 x, Fixed21_11 y, uint32_t rotation)
{
    auto* finder = static_cast<LineGraphicFinder*>(sink);
    Fixed21_11 mappedX, mappedY;
    player::rotatePointForLine(finder->rotation, x, y, finder->originX, finder->originY, &mappedX, &mappedY);
    auto word = uint32_t(reinterpret_cast<uintptr_t>(element));
    finder->found->push_back({ word & kGraphicNumberMask, word >> 24, mappedX, mappedY, (finder->rotation + rotation) & 3 });
}

Fixed21_11 beginGraphicNestedRun(fontengine::GlyphSink* sink, int32_t, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t, int32_t)
{
    auto* finder = static_cast<LineGraphicFinder*>(sink);
    Fixed21_11 mappedX, mappedY;
    player::rotatePointForLine(finder->rotation, x, y, finder->originX, finder->originY, &mappedX, &mappedY);
    finder->savedRotation = finder->rotation;
    finder->savedX = finder->originX;
    finder->savedY = finder->originY;
    finder->rotation = (finder->rotation + rotation) & 3;
    finder->originX = mappedX;
    finder->originY = mappedY;
    return 0;
}

void endGraphicNestedRun(fontengine::GlyphSink* sink, int32_t)
{
    auto* finder = static_cast<LineGraphicFinder*>(sink);
    finder->rotation = finder->savedRotation;
    finder->originX = finder->savedX;
    finder->originY = finder->savedY;
}

// Quarter turns counter-clockwise as the clockwise degrees of a display object's rotation.
double holderTurnDegrees(uint32_t turns)
{
    static const double kDegrees[] = { 0, 270, 180, 90 };
    return kDegrees[turns & 3];
}

GraphicElementObject* lineGraphicAt(ObjectVectorObject* list, uint32_t index)
{
    if (!list || index >= list->get_length())
        return nullptr;
    return dynamic_cast<GraphicElementObject*>(api::display::objectOfAtom(list->getUintProperty(index)));
}

// The text position of each graphic of a line just made and how far across the line it reaches.
void measureLineGraphics(TextLineObject* line, const std::vector<LineGraphicPlacement>& found)
{
    line->graphicSpans.clear();
    line->graphicTop = 0;
    line->graphicBottom = 0;
    line->atoms.clear();
    int32_t top = INT32_MIN, bottom = INT32_MAX;
    for (size_t k = 0; k < found.size(); ++k) {
        const LineGraphicPlacement& at = found[k];
        GraphicElementObject* element = lineGraphicAt(line->graphics, uint32_t(k));
        int32_t left = 0, right = 0, boxTop = 0, boxBottom = 0;
        if (element) {
            right = player::toElementFixed(element->elementWidth);
            boxBottom = -player::toElementFixed(element->elementHeight);
        }
        fontengine::rotateBox(at.turns, &left, &right, &boxTop, &boxBottom);
        line->graphicSpans.push_back({ element ? element->beginIndex() : -1, at.y + boxTop, at.y + boxBottom });
        top = std::max(top, at.y + boxTop);
        bottom = std::min(bottom, at.y + boxBottom);
    }
    if (!found.empty()) {
        line->graphicTop = top;
        line->graphicBottom = bottom;
    }
}

// Places the holders of the graphics found; this runs script code (the display classes' setters,
// listeners of "added") that may throw.
void placeFoundGraphics(
    TextLineObject* line, bool fromBlock, const std::vector<LineGraphicPlacement>& found, MethodEnv* env)
{
    api::display::DisplayTree tree(eventsOf(env));
    if (fromBlock) {
        // A line made again starts without the children it had.
        if (int32_t children = tree.numChildren(line); children > 0)
            tree.removeChildren(env->toplevel(), line, 0, children - 1);
        line->graphics = nullptr;
        player::TextBlockObject* block = line->textBlock;
        ObjectVectorObject* blockGraphics = block ? block->graphics.get() : nullptr;
        if (!found.empty() && blockGraphics) {
            ObjectVectorObject* list = newElementVector(env);
            for (const LineGraphicPlacement& at : found) {
                GraphicElementObject* element = lineGraphicAt(blockGraphics, at.number);
                list->setUintProperty(list->get_length(), element ? element->toAtom() : nullObjectAtom);
            }
            line->graphics = list;
        }
        measureLineGraphics(line, found);
    }
    // The holders go last: adding one may run listeners that touch the line.
    for (size_t k = 0; k < found.size(); ++k) {
        const LineGraphicPlacement& at = found[k];
        GraphicElementObject* element = lineGraphicAt(line->graphics, uint32_t(k));
        ScriptObject* holder = element ? element->holder.get() : nullptr;
        if (!holder)
            continue;
        glimt_display_DisplayObject_set_x(holder, at.x / 2048.0, env);
        glimt_display_DisplayObject_set_y(holder, -at.y / 2048.0, env);
        glimt_display_DisplayObject_set_rotation(holder, holderTurnDegrees(at.turns), env);
        glimt_display_DisplayObject_set_alpha(holder, at.alpha / 255.0, env);
        tree.addChild(env->toplevel(), line, holder);
    }
}

} // namespace

void placeLineGraphics(TextLineObject* line, bool fromBlock, MethodEnv* env)
{
    std::vector<LineGraphicPlacement> found;
    if (line->program) {
        LineGraphicFinder finder {};
        finder.graphic = noteLineGraphic;
        finder.groupBegin = beginGraphicNestedRun;
        finder.groupEnd = endGraphicNestedRun;
        finder.found = &found;
        finder.rotation = uint32_t(line->lineRotation) & 3;
        // Placing runs the display classes' code, which must not run inside the replay.
        ++line->replayDepth;
        fontengine::runGlyphProgram(line->program, &finder);
        --line->replayDepth;
    }
    // A throw of the placing (a holder that cannot go into the line, a listener's error) lands
    // here first: the list of placements is freed before the exception goes on, as the jump
    // past this frame would skip its destructor.
    AvmCore* core = env->toplevel()->core();
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    if (setjmp(frame.jumpBuffer) == 0) {
        placeFoundGraphics(line, fromBlock, found, env);
        frame.endTry();
        return;
    }
    frame.beginCatch();
    std::vector<LineGraphicPlacement>().swap(found);
    core->throwException(core->pendingException());
}

} // namespace pondrak::playerlib
