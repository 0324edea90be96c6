// The natives of TextLine: a line's metrics, its validity and the transitions scripts may ask
// for, its atoms found by replaying the line's glyph program, and its baselines.

#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "player/library/GeomSupport.h"
#include "player/library/textengine/TextEngineSupport.h"
#include "player/library/textengine/TextLineContent.h"
#include "shared/messages/PlayerErrors.h"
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

// One atom of a line as the replay found it, in line coordinates (y grows downward): its box,
// turned with the nested run it is in, and, for a graphic's atom, the graphic's number.
struct AtomRecord {
    Fixed21_11 left { 0 };
    Fixed21_11 centre { 0 };
    Fixed21_11 right { 0 };
    int32_t begin { 0 };
    int32_t end { 0 };
    int32_t bidiLevel { 0 };
    bool wordBoundaryOnLeft { false };
    int32_t graphic { -1 };
    Fixed21_11 top { 0 };
    Fixed21_11 bottom { 0 };
    // The quarter turns of the nested run the atom is in.
    int32_t rotation { 0 };
};

enum class AtomMatch { Position, Point, All };

// Walks the atoms in visual order until one matches: by the text position it covers, or by a
// point inside its box (edges included, the first atom winning a shared edge); or gathers every
// atom. A nested run moves the origin and adds its turns; the atom the line reports for the run
// as a whole after its own atoms is skipped.
struct AtomFinder : fontengine::GlyphSink {
    AtomMatch match;
    int32_t wanted;
    Fixed21_11 x;
    Fixed21_11 y;
    int32_t number { 0 };
    int32_t foundIndex { -1 };
    AtomRecord found;
    // Every atom, for AtomMatch::All.
    std::vector<TextLineObject::LineAtom>* all { nullptr };
    TextLineObject* line { nullptr };
    uint32_t rotation { 0 };
    Fixed21_11 originX { 0 };
    Fixed21_11 originY { 0 };
    uint32_t savedRotation { 0 };
    Fixed21_11 savedX { 0 };
    Fixed21_11 savedY { 0 };
    bool skipNext { false };
};

Fixed21_11 beginAtomRun(fontengine::GlyphSink* self, int32_t, Fixed21_11 x, Fixed21_11 y, uint32_t rotation, int32_t, int32_t)
{
    auto* finder = static_cast<AtomFinder*>(self);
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

void endAtomRun(fontengine::GlyphSink* self, int32_t)
{
    auto* finder = static_cast<AtomFinder*>(self);
    finder->rotation = finder->savedRotation;
    finder->originX = finder->savedX;
    finder->originY = finder->savedY;
    finder->skipNext = true;
}

// The atom's box: along the run from left to right, across it from the line's descent to its
// ascent, or as far as its graphic reaches; turned and moved with the run (y upward), then
// given with y growing downward.
void atomBox(const AtomFinder& finder, Fixed21_11 left, Fixed21_11 right, AtomRecord* out)
{
    const TextLineObject& line = *finder.line;
    Fixed21_11 top = line.baselines[6], bottom = line.baselines[7];
    if (out->graphic >= 0) {
        top = std::max(top, line.graphicSpans[size_t(out->graphic)].top);
        bottom = std::min(bottom, line.graphicSpans[size_t(out->graphic)].bottom);
    }
    const Fixed21_11 xs[2] = { left, right }, ys[2] = { top, bottom };
    bool first = true;
    for (Fixed21_11 cornerX : xs) {
        for (Fixed21_11 cornerY : ys) {
            Fixed21_11 px, py;
            player::rotatePointForLine(finder.rotation, cornerX, cornerY, finder.originX, finder.originY, &px, &py);
            if (first) {
                out->left = out->right = px;
                out->top = out->bottom = -py;
                first = false;
            }
            out->left = std::min(out->left, px);
            out->right = std::max(out->right, px);
            out->top = std::min(out->top, -py);
            out->bottom = std::max(out->bottom, -py);
        }
    }
}

void visitAtom(fontengine::GlyphSink* self, Fixed21_11 left, Fixed21_11 centre, Fixed21_11 right, int32_t begin, int32_t end,
    int32_t wordStartAtBegin, int32_t wordStartAtEnd, int32_t bidiLevel)
{
    auto* finder = static_cast<AtomFinder*>(self);
    if (finder->skipNext) {
        finder->skipNext = false;
        return;
    }
    int32_t index = finder->number++;
    if (finder->foundIndex >= 0)
        return;
    AtomRecord atom;
    atom.begin = std::min(begin, end);
    atom.end = std::max(begin, end);
    atom.bidiLevel = bidiLevel;
    atom.rotation = int32_t(finder->rotation);
    atom.wordBoundaryOnLeft = (bidiLevel & 1 ? wordStartAtEnd : wordStartAtBegin) != 0;
    // A graphic's atom starts at the position the graphic stands for (and may run over elements
    // that gave no items, such as graphic elements without a graphic).
    const std::vector<TextLineObject::GraphicSpan>& spans = finder->line->graphicSpans;
    for (size_t k = 0; k < spans.size(); ++k) {
        if (spans[k].position == atom.begin) {
            atom.graphic = int32_t(k);
            break;
        }
    }
    atomBox(*finder, left, right, &atom);
    // Along an unturned run the centre is the line's; a turned run's atom is centred in its box.
    atom.centre = finder->rotation == 0 ? centre + finder->originX : (atom.left + atom.right) / 2;
    if (finder->match == AtomMatch::All) {
        finder->all->push_back({ atom.left, atom.centre, atom.right, atom.begin, atom.end, atom.bidiLevel, atom.wordBoundaryOnLeft,
            atom.graphic, atom.top, atom.bottom, atom.rotation });
        return;
    }
    bool hit = false;
    switch (finder->match) {
    case AtomMatch::Position:
        hit = finder->wanted >= atom.begin && finder->wanted < atom.end;
        break;
    case AtomMatch::Point:
        hit = finder->x >= atom.left && finder->x <= atom.right && finder->y >= atom.top && finder->y <= atom.bottom;
        break;
    case AtomMatch::All:
        break;
    }
    if (!hit)
        return;
    finder->foundIndex = index;
    finder->found = atom;
}

// A sink that finds atoms over the line's program.
AtomFinder atomFinderFor(TextLineObject* line, AtomMatch match)
{
    AtomFinder finder {};
    finder.atom = visitAtom;
    finder.groupBegin = beginAtomRun;
    finder.groupEnd = endAtomRun;
    finder.line = line;
    finder.match = match;
    // The line is drawn turned by its block's rotation: its atoms are found in the same place.
    finder.rotation = uint32_t(line->lineRotation) & 3;
    return finder;
}

// The index of the matching atom, -1 when none matches.
int32_t findAtom(TextLineObject* line, AtomMatch match, int32_t wanted, Fixed21_11 x, AtomRecord* out, Fixed21_11 y = 0)
{
    if (!line->program)
        return -1;
    AtomFinder finder = atomFinderFor(line, match);
    finder.wanted = wanted;
    finder.x = x;
    finder.y = y;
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
        AtomFinder finder = atomFinderFor(line, AtomMatch::All);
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
    return { a.left, a.centre, a.right, a.begin, a.end, a.bidiLevel, a.wordBoundaryOnLeft, a.graphic, a.top, a.bottom, a.rotation };
}

double pixels(Fixed21_11 value)
{
    return value / 2048.0;
}

} // namespace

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

bool glimt_text_engine_TextLine_get_hasGraphicElement(TextLineObject* receiver, MethodEnv*)
{
    return receiver->graphics && receiver->graphics->get_length() > 0;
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
    return newWithNumbers(env, ApiClass::Rectangle,
        { pixels(atom.left), pixels(atom.top), pixels(atom.right) - pixels(atom.left), pixels(atom.bottom) - pixels(atom.top) });
}

int32_t glimt_text_engine_TextLine_getAtomBidiLevel(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return selectAtom(receiver, atomIndex, env).bidiLevel;
}

String* glimt_text_engine_TextLine_getAtomTextRotation(TextLineObject* receiver, int32_t atomIndex, MethodEnv* env)
{
    return nameOfCode(env, kRotationNames, selectAtom(receiver, atomIndex, env).rotation);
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

// A line is no stop in the tab order and never shows a focus rectangle; scripts that try to
// make it one hear so instead of a setting that would do nothing.
namespace {

[[noreturn]] void refuseTextLineFocusSetting(MethodEnv* env)
{
    throwTextEngineError(env, BuiltinClassId::IllegalOperationError, player::kTextLineNotImplementedError);
}

} // namespace

Atom glimt_text_engine_TextLine_set_focusRect(TextLineObject*, Atom, MethodEnv* env)
{
    refuseTextLineFocusSetting(env);
}

Atom glimt_text_engine_TextLine_set_tabChildren(TextLineObject*, bool, MethodEnv* env)
{
    refuseTextLineFocusSetting(env);
}

Atom glimt_text_engine_TextLine_set_tabEnabled(TextLineObject*, bool, MethodEnv* env)
{
    refuseTextLineFocusSetting(env);
}

Atom glimt_text_engine_TextLine_set_tabIndex(TextLineObject*, int32_t, MethodEnv* env)
{
    refuseTextLineFocusSetting(env);
}

} // namespace pondrak::playerlib
