// The natives of TextLine: a line's metrics, its validity and the transitions scripts may ask
// for, its atoms found by replaying the line's glyph program, and its baselines.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "player/library/GeomSupport.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "text/fonts/layout/LineOutput.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"

#include <algorithm>
#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using fontengine::Fixed21_11;
using player::TextBlockObject;
using player::TextLineObject;

namespace {

// One atom of a line as the replay found it, in line coordinates (y grows downward).
struct AtomRecord {
    Fixed21_11 left { 0 };
    Fixed21_11 centre { 0 };
    Fixed21_11 right { 0 };
    int32_t begin { 0 };
    int32_t end { 0 };
    int32_t bidiLevel { 0 };
    bool wordBoundaryOnLeft { false };
    int32_t graphic { -1 };
    Fixed21_11 graphicTop { 0 };
    Fixed21_11 graphicBottom { 0 };
};

enum class AtomMatch { Position, Point, All };

// Walks the atoms in visual order until one matches: by the text position it covers, or by an x
// inside it (edges included, the first atom winning a shared edge); or gathers every atom.
struct AtomFinder : fontengine::GlyphSink {
    AtomMatch match;
    int32_t wanted;
    Fixed21_11 x;
    Fixed21_11 y;
    // The line's extent across, y growing downward.
    Fixed21_11 top;
    Fixed21_11 bottom;
    int32_t number { 0 };
    int32_t foundIndex { -1 };
    AtomRecord found;
    // Every atom, for AtomMatch::All.
    std::vector<TextLineObject::LineAtom>* all { nullptr };
    TextLineObject* line { nullptr };
};

void visitAtom(fontengine::GlyphSink* self, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t begin, int32_t end,
    int32_t wordStartAtBegin, int32_t wordStartAtEnd, int32_t bidiLevel)
{
    auto* finder = static_cast<AtomFinder*>(self);
    int32_t index = finder->number++;
    if (finder->foundIndex >= 0)
        return;
    int32_t low = std::min(begin, end);
    int32_t high = std::max(begin, end);
    bool wordBoundary = (bidiLevel & 1 ? wordStartAtEnd : wordStartAtBegin) != 0;
    // A graphic's atom is the one position the graphic stands for.
    int32_t graphic = -1;
    Fixed21_11 graphicTop = 0, graphicBottom = 0;
    const std::vector<TextLineObject::GraphicSpan>& spans = finder->line->graphicSpans;
    for (size_t k = 0; k < spans.size() && high == low + 1; ++k) {
        if (spans[k].position == low) {
            graphic = int32_t(k);
            graphicTop = spans[k].top;
            graphicBottom = spans[k].bottom;
            break;
        }
    }
    if (finder->match == AtomMatch::All) {
        finder->all->push_back({ left, centre, right, low, high, bidiLevel, wordBoundary, graphic, graphicTop, graphicBottom });
        return;
    }
    bool hit = false;
    switch (finder->match) {
    case AtomMatch::Position:
        hit = finder->wanted >= low && finder->wanted < high;
        break;
    case AtomMatch::Point: {
        // Across the line a graphic's atom reaches as far as the graphic does.
        Fixed21_11 top = graphic >= 0 ? std::min(finder->top, -graphicTop) : finder->top;
        Fixed21_11 bottom = graphic >= 0 ? std::max(finder->bottom, -graphicBottom) : finder->bottom;
        hit = finder->x >= left && finder->x <= right && finder->y >= top && finder->y <= bottom;
        break;
    }
    case AtomMatch::All:
        break;
    }
    if (!hit)
        return;
    finder->foundIndex = index;
    finder->found = { left, centre, right, low, high, bidiLevel, wordBoundary, graphic, graphicTop, graphicBottom };
}

// The index of the matching atom, -1 when none matches.
int32_t findAtom(TextLineObject* line, AtomMatch match, int32_t wanted, Fixed21_11 x, AtomRecord* out, Fixed21_11 y = 0)
{
    if (!line->program)
        return -1;
    AtomFinder finder {};
    finder.atom = visitAtom;
    finder.line = line;
    finder.match = match;
    finder.wanted = wanted;
    finder.x = x;
    finder.y = y;
    finder.top = -line->baselines[6];
    finder.bottom = -line->baselines[7];
    ++line->replayDepth;
    fontengine::runGlyphProgram(line->program, &finder);
    --line->replayDepth;
    if (finder.foundIndex >= 0)
        *out = finder.found;
    return finder.foundIndex;
}

} // namespace

const std::vector<TextLineObject::LineAtom>& lineAtoms(TextLineObject* line)
{
    if (line->program && line->atoms.empty() && line->atomCount > 0) {
        std::vector<TextLineObject::LineAtom> atoms;
        atoms.reserve(size_t(line->atomCount));
        AtomFinder finder {};
        finder.atom = visitAtom;
            finder.line = line;
        finder.match = AtomMatch::All;
        finder.all = &atoms;
        ++line->replayDepth;
        fontengine::runGlyphProgram(line->program, &finder);
        --line->replayDepth;
        line->atoms = std::move(atoms);
    }
    return line->atoms;
}

namespace {

AtomRecord selectAtom(TextLineObject* line, int32_t index, MethodEnv* env)
{
    lineAtoms(line);
    if (index < 0 || index >= line->atomCount || size_t(index) >= line->atoms.size())
        throwIndexOutOfBounds(env);
    const TextLineObject::LineAtom& a = line->atoms[size_t(index)];
    return { a.left, a.centre, a.right, a.begin, a.end, a.bidiLevel, a.wordBoundaryOnLeft, a.graphic, a.graphicTop, a.graphicBottom };
}

double pixels(Fixed21_11 value)
{
    return value / 2048.0;
}


} // namespace

TextBlockObject* glimt_text_engine_TextLine_get_textBlock(TextLineObject* receiver, MethodEnv*)
{
    return receiver->textBlock;
}

TextLineObject* glimt_text_engine_TextLine_get_nextLine(TextLineObject* receiver, MethodEnv*)
{
    return receiver->nextLine;
}

TextLineObject* glimt_text_engine_TextLine_get_previousLine(TextLineObject* receiver, MethodEnv*)
{
    return receiver->previousLine;
}

String* glimt_text_engine_TextLine_get_validity(TextLineObject* receiver, MethodEnv* env)
{
    return nameOfCode(env, kLineValidityNames, receiver->validity);
}

// Scripts may only give up on a line: valid or possibly invalid to invalid or static, invalid to
// static. Static is final.
Atom glimt_text_engine_TextLine_set_validity(TextLineObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwNullArgumentError("validity");
    int32_t wanted = codeOfName(value, kLineValidityNames, 4);
    if (wanted == receiver->validity)
        return undefinedAtom;
    int32_t now = receiver->validity;
    bool fromLive = now == TextLineObject::Valid || now == TextLineObject::PossiblyInvalid;
    bool allowed = (fromLive && (wanted == TextLineObject::Invalid || wanted == TextLineObject::Static))
        || (now == TextLineObject::Invalid && wanted == TextLineObject::Static);
    if (!allowed)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "validity");
    receiver->setValidity(wanted, true);
    // A static line shows its graphics again, wherever other lines took them.
    if (wanted == TextLineObject::Static)
        placeLineGraphics(receiver, false, env);
    return undefinedAtom;
}

int32_t glimt_text_engine_TextLine_get_textBlockBeginIndex(TextLineObject* receiver, MethodEnv*)
{
    return receiver->textBlockBeginIndex;
}

int32_t glimt_text_engine_TextLine_get_rawTextLength(TextLineObject* receiver, MethodEnv*)
{
    return receiver->rawTextLength;
}

double glimt_text_engine_TextLine_get_specifiedWidth(TextLineObject* receiver, MethodEnv*)
{
    return receiver->specifiedWidth;
}

double glimt_text_engine_TextLine_get_unjustifiedTextWidth(TextLineObject* receiver, MethodEnv*)
{
    return receiver->unjustifiedTextWidth;
}

double glimt_text_engine_TextLine_get_textWidth(TextLineObject* receiver, MethodEnv*)
{
    return receiver->textWidth;
}

double glimt_text_engine_TextLine_get_ascent(TextLineObject* receiver, MethodEnv*)
{
    return pixels(receiver->baselines[6]);
}

double glimt_text_engine_TextLine_get_descent(TextLineObject* receiver, MethodEnv*)
{
    return -pixels(receiver->baselines[7]);
}

double glimt_text_engine_TextLine_get_textHeight(TextLineObject* receiver, MethodEnv*)
{
    return pixels(receiver->baselines[6]) - pixels(receiver->baselines[7]);
}

// The total extents reach as far as the line's graphics do.
double glimt_text_engine_TextLine_get_totalAscent(TextLineObject* receiver, MethodEnv*)
{
    return std::max(pixels(receiver->baselines[6]), pixels(receiver->graphicTop));
}

double glimt_text_engine_TextLine_get_totalDescent(TextLineObject* receiver, MethodEnv*)
{
    return std::max(-pixels(receiver->baselines[7]), -pixels(receiver->graphicBottom));
}

double glimt_text_engine_TextLine_get_totalHeight(TextLineObject* receiver, MethodEnv* env)
{
    return glimt_text_engine_TextLine_get_totalAscent(receiver, env) + glimt_text_engine_TextLine_get_totalDescent(receiver, env);
}

int32_t glimt_text_engine_TextLine_get_atomCount(TextLineObject* receiver, MethodEnv*)
{
    return receiver->atomCount;
}

bool glimt_text_engine_TextLine_get_hasGraphicElement(TextLineObject* receiver, MethodEnv*)
{
    return receiver->graphics && receiver->graphics->get_length() > 0;
}

bool glimt_text_engine_TextLine_get_hasTabs(TextLineObject* receiver, MethodEnv*)
{
    return receiver->hasTabs;
}

Atom glimt_text_engine_TextLine_flushAtomData(TextLineObject*, MethodEnv*)
{
    return undefinedAtom;
}

// Positions outside the line answer -1, not an error.
int32_t glimt_text_engine_TextLine_getAtomIndexAtCharIndex(TextLineObject* receiver, int32_t charIndex, MethodEnv*)
{
    AtomRecord atom;
    return findAtom(receiver, AtomMatch::Position, charIndex, 0, &atom);
}

// The stage point in whole twips, brought into the line's space.
int32_t glimt_text_engine_TextLine_getAtomIndexAtPoint(TextLineObject* receiver, double stageX, double stageY, MethodEnv* env)
{
    auto twips = [](double pixels) { return std::isnan(pixels) ? 0.0 : std::trunc(pixels * 20); };
    ScriptObject* stagePoint = newWithNumbers(env, ApiClass::Point, { twips(stageX) / 20, twips(stageY) / 20 });
    ScriptObject* local = glimt_display_DisplayObject_globalToLocal(receiver, stagePoint, env);
    double x = local ? numberProperty(local, "x", env) : 0;
    double y = local ? numberProperty(local, "y", env) : 0;
    AtomRecord atom;
    return findAtom(receiver, AtomMatch::Point, 0, Fixed21_11(twips(x) / 20 * 2048 + 0.5), &atom, Fixed21_11(twips(y) / 20 * 2048 + 0.5));
}

// Across the line an atom spans the ascent and descent, a graphic's atom also its graphic.
ScriptObject* glimt_text_engine_TextLine_getAtomBounds(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    AtomRecord atom = selectAtom(receiver, atomIndex, env);
    double top = -pixels(receiver->baselines[6]);
    double bottom = -pixels(receiver->baselines[7]);
    if (atom.graphic >= 0) {
        top = std::min(top, -pixels(atom.graphicTop));
        bottom = std::max(bottom, -pixels(atom.graphicBottom));
    }
    return newWithNumbers(env, ApiClass::Rectangle, { pixels(atom.left), top, pixels(atom.right - atom.left), bottom - top });
}

int32_t glimt_text_engine_TextLine_getAtomBidiLevel(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return selectAtom(receiver, atomIndex, env).bidiLevel;
}

String* glimt_text_engine_TextLine_getAtomTextRotation(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    selectAtom(receiver, atomIndex, env);
    return nameOfCode(env, kRotationNames, receiver->lineRotation);
}

int32_t glimt_text_engine_TextLine_getAtomTextBlockBeginIndex(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return selectAtom(receiver, atomIndex, env).begin;
}

int32_t glimt_text_engine_TextLine_getAtomTextBlockEndIndex(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return selectAtom(receiver, atomIndex, env).end;
}

double glimt_text_engine_TextLine_getAtomCenter(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return pixels(selectAtom(receiver, atomIndex, env).centre);
}

bool glimt_text_engine_TextLine_getAtomWordBoundaryOnLeft(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return selectAtom(receiver, atomIndex, env).wordBoundaryOnLeft;
}

ScriptObject* glimt_text_engine_TextLine_getAtomGraphic(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    AtomRecord atom = selectAtom(receiver, atomIndex, env);
    if (atom.graphic < 0 || !receiver->graphics || uint32_t(atom.graphic) >= receiver->graphics->get_length())
        return nullptr;
    auto* element = dynamic_cast<player::GraphicElementObject*>(
        api::display::objectOfAtom(receiver->graphics->getUintProperty(uint32_t(atom.graphic))));
    return element ? element->graphic.get() : nullptr;
}

// Baselines above the line's origin are negative: y grows downward.
double glimt_text_engine_TextLine_getBaselinePosition(TextLineObject* receiver, String* baseline, MethodEnv* env)
{
    int32_t code = checkedCode(env, baseline, kBaselineNames, 6, "baseline");
    return -pixels(receiver->baselines[code]);
}

} // namespace pondrak::playerlib
