// Class 901: vector drawing on a clip (fills, gradients, line styles, moves, lines, curves), making an
// empty child clip and the clip's nine-slice grid. Coordinates reach the drawing list in twips; the list
// applies the final clamps.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "render/commands/GraphicsCommandList.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace legacy {

namespace {

// Turns script calls on a clip into commands on that clip's GraphicsCommandList. The entry point
// first converts object arguments in place, then finds the clip's display node, and only then
// picks the method by id. Clip creation, the nine-slice grid and bitmap fills go to their own
// helpers, while the other methods share one lookup of the drawing list and one markDirty at the
// end. The content version decides how arguments are counted and converted, which matrix format is
// used and how many gradient stops are kept, so most helpers ask for it before reading values.
enum DrawingMethod : int64_t {
    kCreateEmptyClip = 0,
    kBeginFill = 1,
    kBeginGradientFill = 2,
    kMoveTo = 3,
    kLineTo = 4,
    kCurveTo = 5,
    kLineStyle = 6,
    kEndFill = 7,
    kClear = 8,
    kLineGradientStyle = 9,
    kBeginBitmapFill = 11,
    kGetScaleNineGrid = 12,
    kSetScaleNineGrid = 13,
};

// Flag words of gradients and line styles.
constexpr uint32_t kGradientLinearRGB = 0x200;
// The gradient flag bits start at 0x200 because beginGradient stores a signed focal point in the
// nine bits below them (mask 0x1FF).
constexpr uint32_t kGradientReflect = 0x800;
constexpr uint32_t kGradientRepeat = 0x1000;
// The line flags are combined with OR, so each group keeps to its own bits: hinting 0x1, scaling
// 0x6, joints 0x30, caps 0x3C0.
constexpr uint16_t kLinePixelHinting = 0x1;
constexpr uint16_t kLineScaleVertical = 0x2;
constexpr uint16_t kLineScaleHorizontal = 0x4;
// Both scale bits together: 0x2 | 0x4.
constexpr uint16_t kLineScaleNone = 0x6;
constexpr uint16_t kLineJointBevel = 0x10;
constexpr uint16_t kLineJointMiter = 0x20;
constexpr uint16_t kLineCapsNone = 0x140;
constexpr uint16_t kLineCapsSquare = 0x280;
// A miter limit of 3 in the 1/256 units that lineStyle passes on: 3 * 256 = 768.
constexpr int32_t kDefaultMiter = 768;

// The members a gradient's matrix object may give, in the three forms it is read in.
const char* const kGradientMatrixMembers[] = { "a", "b", "c", "d", "e", "g", "h", "r", "w", "x", "y", "tx", "ty" };

// A double truncated toward zero to 32 bits, saturated; NaN gives 0.
int32_t saturatedInt(double value)
{
    // NaN has to be caught first, because it fails both range comparisons below and converting it
    // to an integer is undefined.
    if (std::isnan(value))
        return 0;
    // The limits are tested on the double, since a cast of a value outside the 32-bit range is
    // undefined as well.
    if (value >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

int32_t twipsOf(CorePlayer* player, const ScriptAtom& value)
{
    // There are 20 twips to a pixel and the fraction is dropped toward zero: 12.34 gives 246.8 and
    // so 246, while -1.99 gives -39.8 and so -39.
    return saturatedInt(player->toNumber(value) * 20);
}

// An exact, case-sensitive match, so "Reflect" is not "reflect". The text from toCString belongs
// to the caller and goes back through systemFree.
bool textEquals(CorePlayer* player, const ScriptAtom& value, const char* expected)
{
    char* text = player->toCString(value);
    bool same = std::strcmp(text, expected) == 0;
    grumel::systemFree(text);
    return same;
}

// The version switch for this class. From 8 on, gradients take up to 16 stops and three more
// arguments, line styles read their hinting, scale, caps, joint and miter arguments, and matrices
// are kept as floats instead of fixed point.
bool usesVersion8Rules(CorePlayer* player)
{
    return player->calcContentVersion() >= 8;
}

// An alpha argument in percent: an integer before version 8, a number (truncated here) from 8.
int32_t alphaArgument(CorePlayer* player, const ScriptAtom& value)
{
    if (!usesVersion8Rules(player))
        return player->toInteger(value);
    return saturatedInt(player->toNumber(value));
}

// Whether a gradient call's argument count fits its content version.
bool gradientArgumentsFit(CorePlayer* player, int32_t argc)
{
    if (!usesVersion8Rules(player))
        return argc == 5;
    // The three optional arguments are, in order, the spread text, the color interpolation text
    // and the focal point.
    return argc >= 5 && argc <= 8;
}

void prepareGradientArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // The same tests as in beginGradient, so a call that will be ignored converts nothing. Passing
    // them also guarantees at least five arguments, which makes the reads of args[4] valid.
    if (call.argc < 1 || call.args[0].getType() == kTypeUndefined || !gradientArgumentsFit(player, call.argc))
        return;
    player->toStringIfObject(call.args[0]);
    if (call.args[4].getType() == kTypeObject) {
        ScriptObject* source = call.args[4].getObject();
        // matrixType is text and is not in the list of numeric members, so it is read before the
        // matrix argument is copied and put back on the copy afterwards. Without it gradientMatrix
        // would not recognise the box form.
        ScriptVariable* matrixType = source->findVariableByName("matrixType");
        ScriptAtom typeText;
        if (matrixType) {
            char* text = player->toCString(matrixType->value);
            typeText.initString(player, text, player->calcContentVersion());
            grumel::systemFree(text);
        }
        player->copyNumericMembers(call.args[4], kGradientMatrixMembers, 13);
        // The type is tested again because copyNumericMembers works on the argument itself, which
        // need not hold an object any more.
        if (matrixType && call.args[4].getType() == kTypeObject)
            call.args[4].getObject()->setVariableByName("matrixType", typeText, 0);
    }
    for (int32_t i = 5; i < 7 && i < call.argc; ++i)
        player->toStringIfObject(call.args[i]);
    if (call.argc == 8)
        player->toNumberIfObject(call.args[7]);
}

// Converts object arguments to plain values in place before any clip or drawing list is looked up,
// so later reads of those arguments find the converted values. Each case covers just the arguments
// its method uses; methods that take none fall to the default.
void prepareArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    switch (call.methodId) {
    case kCreateEmptyClip:
        if (call.argc >= 2) {
            player->nameIfObject(call.args[0]);
            player->toNumberIfObject(call.args[1]);
        }
        return;
    case kBeginFill:
        for (int32_t i = 0; i < 2 && i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
        return;
    case kBeginGradientFill:
    case kLineGradientStyle:
        prepareGradientArguments(call);
        return;
    case kMoveTo:
    case kLineTo:
    case kCurveTo:
        // curveTo takes a control point and an anchor, so four numbers; the other two take one
        // point.
        for (int32_t i = 0; i < (call.methodId == kCurveTo ? 4 : 2) && i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
        return;
    case kLineStyle:
        for (int32_t i = 0; i < 3 && i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
        // Arguments 4 to 6 are the scale, caps and joint texts and argument 7 is the miter limit.
        // Argument 3 is left out because lineStyle reads it as a boolean.
        if (usesVersion8Rules(player) && call.argc >= 5) {
            for (int32_t i = 4; i < 7 && i < call.argc; ++i)
                player->toStringIfObject(call.args[i]);
            if (call.argc >= 8)
                player->toNumberIfObject(call.args[7]);
        }
        return;
    case kBeginBitmapFill:
        if (call.argc >= 1)
            resolveClipArgument(call, call.args[0]);
        if (call.argc >= 2)
            player->copyMatrixMembers(call.args[1]);
        return;
    case kSetScaleNineGrid:
        if (call.argc == 1)
            player->copyRectMembers(call.args[0]);
        return;
    default:
        return;
    }
}

// The member of a copied matrix object as a number, or false when it is missing.
bool matrixMember(CorePlayer* player, ScriptObject* object, const char* name, double* out)
{
    // On a missing member out is left untouched, so callers may use their variables only after
    // every lookup has succeeded.
    ScriptVariable* entry = object->findVariableByName(name);
    if (!entry)
        return false;
    *out = player->toNumber(entry->value);
    return true;
}

// A linear coefficient in the matrix's own format.
void setScale(foundation::MATRIX& matrix, double a, double d)
{
    // Fixed point holds 1.0 as 65536, so a scale of 0.5 is stored as 32768; the float format takes
    // the value as it is.
    if (matrix.isFloat())
        matrix.setScaleFloat(static_cast<float>(a), static_cast<float>(d));
    else
        matrix.setScaleFixed(saturatedInt(a * 65536), saturatedInt(d * 65536));
}

// The gradient matrix of a matrix argument: a, b, c, d, tx, ty; else the "box" form; else the 3x3 form
// (a, b, d, e, g, h). False when none of them can be read.
bool gradientMatrix(CorePlayer* player, const ScriptAtom& value, foundation::MATRIX* out)
{
    bool floats = usesVersion8Rules(player);
    // The result starts as an identity in the format of the content version. The box form copies
    // it for its scale and rotation, so both are in the same format when they are concatenated.
    out->setIdentity(nullptr);
    if (floats)
        out->convertToFloat();
    foundation::MATRIX read;
    if (player->toMatrix(value, &read)) {
        // The argument may be read in either format, so it is brought to the one this content
        // version uses.
        if (floats != read.isFloat()) {
            if (floats)
                read.convertToFloat();
            else
                read.convertToFixed();
        }
        *out = read;
        return true;
    }
    ScriptObject* object = value.getObject();
    if (!object)
        return false;
    // A matrixType settles the form: any text but "box" fails here and the 3x3 members are not
    // tried.
    if (ScriptVariable* matrixType = object->findVariableByName("matrixType")) {
        if (!textEquals(player, matrixType->value, "box"))
            return false;
        double x, y, w, h, r;
        if (!matrixMember(player, object, "x", &x) || !matrixMember(player, object, "y", &y)
            || !matrixMember(player, object, "w", &w) || !matrixMember(player, object, "h", &h)
            || !matrixMember(player, object, "r", &r))
            return false;
        foundation::MATRIX scale = *out;
        // Maps 32768 units to the box's size in twips: a width of 100 gives 100 * 20 / 32768,
        // about 0.061.
        setScale(scale, w * 20 / 32768, h * 20 / 32768);
        foundation::MATRIX rotation = *out;
        double degrees = r * 180 / M_PI;
        if (floats)
            rotation.setRotationDegrees(degrees);
        else
            rotation.setRotationFixed(saturatedInt(degrees * 65536));
        // The box is scaled first, then turned.
        *out = scale.concat(rotation);
        // The translation is set after the concatenation and is the centre of the box, not its
        // corner: x = 10 and w = 100 give (10 + 50) * 20 = 1200 twips.
        out->tx = saturatedInt((x + w * 0.5) * 20);
        out->ty = saturatedInt((y + h * 0.5) * 20);
        return true;
    }
    double a, b, d, e, g, h;
    if (!matrixMember(player, object, "a", &a) || !matrixMember(player, object, "b", &b)
        || !matrixMember(player, object, "d", &d) || !matrixMember(player, object, "e", &e)
        || !matrixMember(player, object, "g", &g) || !matrixMember(player, object, "h", &h))
        return false;
    // The 3x3 form names its members by rows, so its d and e fill the C and D slots and g and h
    // are the translation. The linear part gets the same 20 / 32768 factor as the box.
    out->setA(a * 20 / 32768);
    out->setB(b * 20 / 32768);
    out->setC(d * 20 / 32768);
    out->setD(e * 20 / 32768);
    out->tx = saturatedInt(g * 20);
    out->ty = saturatedInt(h * 20);
    return true;
}

void beginGradient(NativeCallInfo& call, glimt::render::GraphicsCommandList& drawing, bool isLine)
{
    CorePlayer* player = call.player;
    // An absent or undefined type is not ignored: the list receives a gradient with no stops, null
    // arrays and an identity matrix.
    if (call.argc < 1 || call.args[0].getType() == kTypeUndefined) {
        foundation::MATRIX identity;
        identity.setIdentity(nullptr);
        drawing.beginGradient(0, 0, nullptr, nullptr, nullptr, identity, 0, isLine);
        return;
    }
    if (!gradientArgumentsFit(player, call.argc))
        return;
    uint32_t flags = 0;
    if (call.argc > 5) {
        if (textEquals(player, call.args[5], "reflect"))
            flags |= kGradientReflect;
        else if (textEquals(player, call.args[5], "repeat"))
            flags |= kGradientRepeat;
    }
    if (call.argc > 6 && textEquals(player, call.args[6], "linearRGB"))
        flags |= kGradientLinearRGB;
    bool linear = textEquals(player, call.args[0], "linear");
    bool radial = textEquals(player, call.args[0], "radial");
    if (!linear && !radial)
        return;
    // The focal point counts only for radial gradients with all eight arguments. It is scaled to
    // -255..255 and stored as nine-bit two's complement: 0.5 becomes 127, and -1 becomes -255,
    // stored as 0x101.
    if (radial && call.argc == 8) {
        int32_t focal = std::clamp(saturatedInt(player->toNumber(call.args[7]) * 255), -255, 255);
        flags |= static_cast<uint32_t>(focal) & 0x1FF;
    }
    ScriptObject* colors = call.args[1].getType() == kTypeObject ? call.args[1].getObject() : nullptr;
    ScriptObject* alphas = call.args[2].getType() == kTypeObject ? call.args[2].getObject() : nullptr;
    ScriptObject* ratios = call.args[3].getType() == kTypeObject ? call.args[3].getObject() : nullptr;
    if (!colors || !alphas || !ratios || call.args[4].getType() != kTypeObject)
        return;
    // The three arrays must agree in length before the limit is applied. Twenty stops in each are
    // accepted, and the first 16 (8 before version 8) are used.
    int32_t length = colors->getLength();
    if (alphas->getLength() != length || ratios->getLength() != length)
        return;
    bool version8 = usesVersion8Rules(player);
    int32_t count = std::clamp(length, 0, version8 ? 16 : 8);
    // Sized for the larger of the two limits; only the first count entries are filled, and the
    // list is given that count.
    int32_t ratioValues[16];
    int32_t alphaValues[16];
    uint32_t colorValues[16];
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom color, alpha, ratio;
        colors->getElement(i, &color);
        alphas->getElement(i, &alpha);
        ratios->getElement(i, &ratio);
        // From version 8 each element is converted whatever its type. Before that, an element that
        // is not already a number counts as 0, so the text "255" gives 0.
        if (version8) {
            colorValues[i] = color.toUint32Value(player);
            ratioValues[i] = static_cast<int32_t>(ratio.toUint32Value(player));
            alphaValues[i] = saturatedInt(player->toNumber(alpha));
        } else {
            colorValues[i] = color.isNumber() ? static_cast<uint32_t>(player->toInteger(color)) : 0;
            ratioValues[i] = ratio.isNumber() ? player->toInteger(ratio) : 0;
            alphaValues[i] = alpha.isNumber() ? player->toInteger(alpha) : 0;
        }
    }
    foundation::MATRIX matrix;
    if (!gradientMatrix(player, call.args[4], &matrix))
        return;
    drawing.beginGradient(linear ? 1 : 0, count, ratioValues, alphaValues, colorValues, matrix, flags, isLine);
}

void lineStyle(NativeCallInfo& call, glimt::render::GraphicsCommandList& drawing)
{
    CorePlayer* player = call.player;
    // Without a thickness the list is still called, with noLine set and a thickness of 1, and the
    // remaining arguments are read as usual.
    bool noLine = call.argc < 1 || call.args[0].getType() == kTypeUndefined;
    int32_t thickness = noLine ? 1 : saturatedInt(player->toNumber(call.args[0]));
    uint32_t color = call.argc > 1 ? static_cast<uint32_t>(player->toInteger(call.args[1])) : 0;
    int32_t alpha = call.argc > 2 ? alphaArgument(player, call.args[2]) : 100;
    uint16_t flags = 0;
    int32_t miter = 0;
    if (usesVersion8Rules(player)) {
        if (call.argc >= 4 && player->toBoolean(call.args[3]))
            flags |= kLinePixelHinting;
        // In the scale, caps and joint arguments, a text that matches none of the names leaves
        // that group's bits clear and is not an error.
        if (call.argc >= 5) {
            if (textEquals(player, call.args[4], "vertical"))
                flags |= kLineScaleVertical;
            else if (textEquals(player, call.args[4], "horizontal"))
                flags |= kLineScaleHorizontal;
            else if (textEquals(player, call.args[4], "none"))
                flags |= kLineScaleNone;
        }
        if (call.argc >= 6) {
            if (textEquals(player, call.args[5], "none"))
                flags |= kLineCapsNone;
            else if (textEquals(player, call.args[5], "square"))
                flags |= kLineCapsSquare;
        }
        if (call.argc >= 7) {
            if (textEquals(player, call.args[6], "bevel")) {
                flags |= kLineJointBevel;
            } else if (textEquals(player, call.args[6], "miter")) {
                flags |= kLineJointMiter;
                miter = kDefaultMiter;
            }
        }
        // An explicit limit replaces the default even when the joint is not "miter": 2.5 gives
        // 640.
        if (call.argc >= 8)
            miter = saturatedInt(player->toNumber(call.args[7]) * 256);
    }
    drawing.lineStyle(thickness, color, noLine, flags, miter, alpha);
}

void beginBitmapFill(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    BitmapDataImpl* bitmap = call.argc >= 1 ? valueToBitmap(call, call.args[0]) : nullptr;
    // A missing, unresolved or disposed bitmap ends the call before the drawing list is asked for,
    // so the current fill is left alone.
    if (!bitmap || bitmap->disposed())
        return;
    glimt::render::GraphicsCommandList* drawing = node->graphics();
    if (!drawing) {
        player->raiseNotImplemented("MovieClipDrawing");
        return;
    }
    // The matrix maps the bitmap's pixels to twips: its linear part is scaled by 20, its translation
    // is read in twips already.
    foundation::MATRIX matrix;
    if (call.argc >= 2 && player->toMatrix(call.args[1], &matrix)) {
        matrix.setA(matrix.getA() * 20);
        matrix.setB(matrix.getB() * 20);
        matrix.setC(matrix.getC() * 20);
        matrix.setD(matrix.getD() * 20);
    } else {
        // Without a readable matrix one bitmap pixel covers one pixel, which is 20 twips. The
        // format is chosen before the scale is written.
        matrix.setIdentity(nullptr);
        if (usesVersion8Rules(player))
            matrix.convertToFloat();
        matrix.setA(20);
        matrix.setD(20);
    }
    bool repeat = call.argc < 3 || player->toBoolean(call.args[2]);
    bool smooth = call.argc >= 4 && player->toBoolean(call.args[3]);
    // The link's reference belongs to this function and is released once the list has been called;
    // newLink may give null, hence the test.
    glimt::render::BitmapDataLink* link = bitmap->newLink();
    drawing->beginBitmap(link, matrix, repeat, smooth, false);
    if (link)
        link->release();
    // Marked here because drawingNatives returns straight after a bitmap fill and does not reach
    // its own markDirty.
    node->markDirty();
}

} // namespace

void drawingNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // This must stay ahead of the clip lookup: converting an object can run content, which may
    // change or remove the clip, so a node fetched earlier could be stale.
    prepareArguments(call);
    if (!call.target)
        return;
    ScriptThread* clip = thisTimeline(call);
    ClipDisplayNode* node = clip ? clip->displayNode() : nullptr;
    if (!node)
        return;
    switch (call.methodId) {
    case kCreateEmptyClip:
        attachOrCreateClip(call, ClipSource::Empty, clip);
        return;
    case kGetScaleNineGrid:
        getScaleNineGrid(node, call);
        return;
    case kSetScaleNineGrid:
        setScaleNineGrid(node, call);
        return;
    case kBeginBitmapFill:
        beginBitmapFill(call, node);
        return;
    default:
        break;
    }
    // Turns away unknown ids, such as 10, before the drawing list is requested, so they cannot
    // raise the not-implemented notice below.
    if (call.methodId < kBeginFill || call.methodId > kLineGradientStyle)
        return;
    glimt::render::GraphicsCommandList* drawing = node->graphics();
    if (!drawing) {
        player->raiseNotImplemented("MovieClipDrawing");
        return;
    }
    switch (call.methodId) {
    case kBeginFill: {
        // No color means a call with the second argument true, white and full alpha, in contrast
        // to the ordinary fill below, which passes false.
        if (call.argc < 1 || call.args[0].getType() == kTypeUndefined) {
            drawing->beginFill(0xFFFFFF, true, 100);
            break;
        }
        uint32_t color = static_cast<uint32_t>(player->toInteger(call.args[0]));
        drawing->beginFill(color, false, call.argc > 1 ? alphaArgument(player, call.args[1]) : 100);
        break;
    }
    case kBeginGradientFill:
    case kLineGradientStyle:
        beginGradient(call, *drawing, call.methodId == kLineGradientStyle);
        break;
    case kMoveTo:
    case kLineTo:
        // Too few coordinates return at once, so the node is not marked dirty.
        if (call.argc < 2)
            return;
        if (call.methodId == kMoveTo)
            drawing->moveTo(twipsOf(player, call.args[0]), twipsOf(player, call.args[1]));
        else
            drawing->lineTo(twipsOf(player, call.args[0]), twipsOf(player, call.args[1]));
        break;
    case kCurveTo:
        if (call.argc < 4)
            return;
        drawing->curveTo(twipsOf(player, call.args[0]), twipsOf(player, call.args[1]), twipsOf(player, call.args[2]),
            twipsOf(player, call.args[3]));
        break;
    case kLineStyle:
        lineStyle(call, *drawing);
        break;
    case kEndFill:
        drawing->endFill();
        break;
    case kClear:
        drawing->clear();
        break;
    default:
        return;
    }
    // Reached after every case that breaks, including a gradient call that returned early without
    // adding a command.
    node->markDirty();
}

} // namespace legacy
