// The compiled methods of the player library's BitmapData over its native canvas, and of the
// geometry records its methods take.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "movie/display/BitmapDrawing.h"
#include "api/display/BitmapEncoders.h"
#include "movie/display/BitmapPixels.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/net/NetStreamObject.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerToplevel.h"
#include "player/security/SecurityContext.h"
#include "player/library/DisplayApiClasses.h"
#include "player/library/GeomSupport.h"
#include "player/library/TransformSupport.h"
#include "render/software/RenderTelemetry.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/ScriptFields.h"
#include "vm/library/Vector/VectorNatives.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::BitmapDataObject;

namespace {

// Fractions are cut here, not rounded, so a Point of (2.9, -1.5) lands on pixel (2, -1). pointOf
// sends both coordinates of a script Point through this one conversion.
int32_t truncated(double value)
{
    return AvmCore::doubleToInt32(value);
}

// A script Point as integers, each truncated toward zero.
foundation::SPOINT pointOf(ScriptObject* point, MethodEnv* env)
{
    // A null point counts as the origin. copyPixels relies on this for its alphaPoint, which it
    // does not check; the other callers refuse a null point, or test its class, before they come
    // here.
    if (!point)
        return { 0, 0 };
    return { truncated(numberProperty(point, "x", env)), truncated(numberProperty(point, "y", env)) };
}

// Raises an ArgumentError when the bitmap has no usable canvas, and otherwise returns the bitmap
// so that a call can be chained onto the check. The pointer is dereferenced at once, so an
// argument that may be null has to pass checkNotNull first.
BitmapDataObject* checkValid(BitmapDataObject* bitmap, MethodEnv* env)
{
    if (!bitmap->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    return bitmap;
}

// The receiver and the source of a pixel transfer checked, with the names scripts see.
void checkTransfer(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, MethodEnv* env)
{
    // The order decides which error a script sees when several arguments are wrong: the receiver's
    // state, then the null arguments, then the source's state. The source's state can only be
    // tested once it is known not to be null.
    checkValid(receiver, env);
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkValid(source, env);
}

// True for instances of the class and of its subclasses. A null object gives false, and so does a
// class for which apiClass has no closure, so callers can pass the result of objectOfAtom straight
// in.
bool isInstanceOf(ScriptObject* object, ApiClass cls, MethodEnv* env)
{
    ClassClosure* closure = eventsOf(env).apiClass(cls);
    return object && closure && object->traits()->isSubtypeOf(closure->instanceTraits());
}

// Both strings are interned, so equal text means the same pointer and one pointer comparison is
// enough. The match is exact, letter case included. The value must not be null; callers test that
// first.
bool isNamed(String* value, const char* name, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    return core->internString(value) == core->internConstantStringLatin1(name);
}

// Marked noreturn because callers go on to use the pointer they have just tested: after this call
// drawSource counts on having a bitmap or a node, and threshold on having an operation.
[[noreturn]] void throwIncorrectType(const char* type, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    env->toplevel()->throwArgumentError(
        kIncorrectParameterTypeError, core->internConstantStringLatin1("0"), core->internConstantStringLatin1(type));
}

// An array's length as a uint.
uint32_t lengthOf(ScriptObject* array, MethodEnv* env)
{
    // The length is read through the public property, as a script would read it. It can be any
    // size, so both users cap it before indexing their fixed tables: readPaletteTable at 256,
    // perlinNoise at the octave count.
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    return uint32_t(core->atomToInt32(toplevel->getPublicProperty(array->toAtom(), core->internConstantStringLatin1("length"))));
}

// A byte array argument, or null when the value is none or another object.
ByteArrayObject* byteArrayOf(Atom atom)
{
    // Callers treat the null differently: setPixels and copyPixelsToByteArray raise their
    // null-argument error even for an object of another class, while encode makes a new array
    // instead.
    return dynamic_cast<ByteArrayObject*>(api::display::objectOfAtom(atom));
}

// Where this player reports the regions bitmaps change, or null without telemetry.
glimt::render::RenderTelemetry* bitmapTelemetry(MethodEnv* env)
{
    player::PlayerTelemetry* telemetry = playerCore(env)->playerTelemetry();
    return telemetry ? telemetry->renderTelemetry() : nullptr;
}

// A span over one bitmap operation that reports the pixels it changed, while regions are
// reported; an empty rectangle reports nothing.
class BitmapRegionSpan {
public:
    // The start time is taken here, so the span has to be declared before the work it measures.
    // The name is kept as a pointer and must outlive the span; the callers pass constants.
    BitmapRegionSpan(MethodEnv* env, const char* name)
        : m_telemetry(bitmapTelemetry(env))
        , m_name(name)
    {
        // Telemetry that does not record regions is dropped, so from here on a non-null
        // m_telemetry means that this span will report, and report needs no second test.
        if (m_telemetry && !m_telemetry->recordsRegions())
            m_telemetry = nullptr;
        if (m_telemetry)
            m_start = m_telemetry->regionSpanStart();
    }
    // Nothing is reported when the span goes out of scope; the operation has to call this itself
    // once its pixels are written. The region is written first and the region report closed after
    // it.
    void report(const BitmapDataObject& bitmap, const foundation::SRECT& pixels)
    {
        // The edge comparisons also drop rectangles without area, such as one with xmin 5 and xmax
        // 5, which isEmpty need not count as empty.
        if (!m_telemetry || pixels.isEmpty() || pixels.xmin >= pixels.xmax || pixels.ymin >= pixels.ymax)
            return;
        m_telemetry->writeBitmapRegion(m_name, m_start, pixels, bitmap.telemetryId());
        m_telemetry->endRegionReport();
    }

private:
    // Null when there is no telemetry or it does not record regions.
    glimt::render::RenderTelemetry* m_telemetry;
    const char* m_name;
    // Holds a time only while m_telemetry is set; otherwise it stays 0 and is not read.
    uint64_t m_start { 0 };
};

// A new script BitmapData of the size, transparent and filled with 0.
BitmapDataObject* newBitmapData(int32_t width, int32_t height, MethodEnv* env)
{
    // Slot 0 is the receiver's place and stays null, because construct makes the object. The count
    // given to construct covers only the four arguments after it.
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(width), AvmCore::intToAtom(height), trueAtom,
        AvmCore::intToAtom(0) };
    // Going through the script class gives the object its normal construction. The cast holds
    // because the BitmapData class makes BitmapDataObject instances.
    return static_cast<BitmapDataObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(4, argv)));
}

} // namespace

// --- glimt.geom

Atom glimt_geom_Point_iinit(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    setNumberProperty(receiver, "x", x, env);
    setNumberProperty(receiver, "y", y, env);
    return undefinedAtom;
}

Atom glimt_geom_Rectangle_iinit(ScriptObject* receiver, double x, double y, double width, double height, MethodEnv* env)
{
    setNumberProperty(receiver, "x", x, env);
    setNumberProperty(receiver, "y", y, env);
    setNumberProperty(receiver, "width", width, env);
    setNumberProperty(receiver, "height", height, env);
    return undefinedAtom;
}

// --- glimt.display.BitmapData

Atom glimt_display_BitmapData_iinit(
    BitmapDataObject* receiver, int32_t width, int32_t height, bool transparent, uint32_t fillColor, MethodEnv* env)
{
    // The memory counts are handed over before create, so that they are in place when the canvas
    // is made.
    receiver->setMemoryCounts(playerCore(env)->corePlayer().bitmapMemoryCounts());
    // Sizes that the canvas refuses surface here as an ArgumentError. The telemetry below is not
    // reached then, so a bitmap that was never made gets no id.
    if (!receiver->create(width, height, transparent, fillColor))
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    // The id returned here is what BitmapRegionSpan later attaches to the regions it reports for
    // this bitmap. It is requested whenever telemetry exists, even if regions are not being
    // recorded at that moment.
    if (glimt::render::RenderTelemetry* telemetry = bitmapTelemetry(env))
        receiver->setTelemetryId(telemetry->bitmapCreated(width, height));
    return undefinedAtom;
}

int32_t glimt_display_BitmapData_get_width(BitmapDataObject* receiver, MethodEnv* env)
{
    return checkValid(receiver, env)->width();
}

int32_t glimt_display_BitmapData_get_height(BitmapDataObject* receiver, MethodEnv* env)
{
    return checkValid(receiver, env)->height();
}

bool glimt_display_BitmapData_get_transparent(BitmapDataObject* receiver, MethodEnv* env)
{
    return checkValid(receiver, env)->transparent();
}

// Each call builds a new Rectangle at the origin, so a script that changes the result does not
// change the bitmap.
ScriptObject* glimt_display_BitmapData_get_rect(BitmapDataObject* receiver, MethodEnv* env)
{
    checkValid(receiver, env);
    return newWithNumbers(env, ApiClass::Rectangle, { 0, 0, double(receiver->width()), double(receiver->height()) });
}

// A new BitmapData made as a 1 x 1 one, then given a copy of the receiver's pixels.
BitmapDataObject* glimt_display_BitmapData_clone(BitmapDataObject* receiver, MethodEnv* env)
{
    // Only width and height are passed, which leaves the other constructor arguments to their
    // defaults. The 1 x 1 size is a placeholder, since copyFrom gives the copy the receiver's
    // pixels.
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), AvmCore::intToAtom(1) };
    auto* copy = static_cast<BitmapDataObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(2, argv)));
    // The receiver is checked only here, after the new object exists. A copy that cannot be made
    // raises the same error as an invalid receiver.
    if (!copy->copyFrom(*checkValid(receiver, env)))
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    return copy;
}

uint32_t glimt_display_BitmapData_getPixel(BitmapDataObject* receiver, int32_t x, int32_t y, MethodEnv* env)
{
    return checkValid(receiver, env)->getPixel(x, y);
}

uint32_t glimt_display_BitmapData_getPixel32(BitmapDataObject* receiver, int32_t x, int32_t y, MethodEnv* env)
{
    return checkValid(receiver, env)->getPixel32(x, y);
}

Atom glimt_display_BitmapData_setPixel(BitmapDataObject* receiver, int32_t x, int32_t y, uint32_t color, MethodEnv* env)
{
    checkValid(receiver, env)->setPixel(x, y, color);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_setPixel32(
    BitmapDataObject* receiver, int32_t x, int32_t y, uint32_t color, MethodEnv* env)
{
    checkValid(receiver, env)->setPixel32(x, y, color);
    return undefinedAtom;
}

// The colour is handed to the canvas as the script gave it, whereas floodFill and
// getColorBoundsRect premultiply theirs first when the receiver is transparent.
Atom glimt_display_BitmapData_fillRect(BitmapDataObject* receiver, ScriptObject* rect, uint32_t color, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    receiver->fillRect(edgesOf(rect, env), color);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_copyPixels(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, BitmapDataObject* alphaBitmap, ScriptObject* alphaPoint, bool mergeAlpha, MethodEnv* env)
{
    // These are the checks of checkTransfer, in the same order: the source has to be known as
    // non-null before its validity is asked.
    checkValid(receiver, env);
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkValid(source, env);
    // The span opens after the checks, so the time it reports covers the copy and the reading of
    // the rectangle and points, and a refused call opens no span.
    BitmapRegionSpan span(env, glimt::render::kBitmapCopyRegionSpan);
    // The copy runs while the arguments of report are evaluated, so it takes place whether or not
    // telemetry is on. copyPixels returns the rectangle to be reported, which is empty when there
    // is nothing to report.
    span.report(*receiver,
        receiver->copyPixels(
            *source, edgesOf(sourceRect, env), pointOf(destPoint, env), alphaBitmap, pointOf(alphaPoint, env), mergeAlpha));
    return undefinedAtom;
}

Atom glimt_display_BitmapData_scroll(BitmapDataObject* receiver, int32_t x, int32_t y, MethodEnv* env)
{
    checkValid(receiver, env)->scroll(x, y);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_lock(BitmapDataObject* receiver, MethodEnv* env)
{
    checkValid(receiver, env)->setLocked(true);
    return undefinedAtom;
}

// FIXME: the change rectangle reaches the display once bitmaps are shown by display nodes.
Atom glimt_display_BitmapData_unlock(BitmapDataObject* receiver, ScriptObject*, MethodEnv* env)
{
    checkValid(receiver, env)->setLocked(false);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_colorTransform(
    BitmapDataObject* receiver, ScriptObject* rect, ScriptObject* colorTransform, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    checkNotNull(colorTransform, "colorTransform", env);
    receiver->applyColorTransform(edgesOf(rect, env), colorTransformOf(colorTransform, env));
    return undefinedAtom;
}

// -3 for other widths, -4 for other heights, 0 for equal pixels, else a new bitmap of the
// differences.
Atom glimt_display_BitmapData_compare(BitmapDataObject* receiver, BitmapDataObject* other, MethodEnv* env)
{
    // The receiver is tested first, then the other bitmap for null, then for validity, so the
    // sizes below are read from two valid canvases.
    checkValid(receiver, env);
    checkNotNull(other, "otherBitmapData", env);
    checkValid(other, env);
    // Width is tested before height, so bitmaps that differ in both give -3: 10 x 10 against 12 x
    // 8 returns -3, 10 x 10 against 10 x 8 returns -4.
    if (other->width() != receiver->width())
        return AvmCore::intToAtom(-3);
    if (other->height() != receiver->height())
        return AvmCore::intToAtom(-4);
    // Testing for equality first means that a result bitmap is allocated only when there are
    // differences to store.
    if (receiver->samePixels(*other))
        return AvmCore::intToAtom(0);
    // From here both bitmaps have the same size, so the receiver's size serves for the result. The
    // result is transparent even if both inputs are opaque.
    BitmapDataObject* difference = newBitmapData(receiver->width(), receiver->height(), env);
    difference->storeDifference(*receiver, *other);
    return difference->toAtom();
}

Atom glimt_display_BitmapData_copyChannel(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, uint32_t sourceChannel, uint32_t destChannel, MethodEnv* env)
{
    // The channel numbers are passed on untouched; what they select, and what an unexpected value
    // does, is left to the canvas's copyChannel.
    checkTransfer(receiver, source, sourceRect, destPoint, env);
    receiver->copyChannel(*source, edgesOf(sourceRect, env), pointOf(destPoint, env), sourceChannel, destChannel);
    return undefinedAtom;
}

namespace {

// The quality names of drawWithQuality: the antialias factor and the raster options.
struct DrawQuality {
    const char* name;
    int32_t factor;
    bool best;
    bool linear;
};
// "high" and "best" share the factor 4 and differ only in the best flag, just as "8x8" and
// "8x8linear" differ only in linear. A new entry needs a name of its own, since drawSource looks
// entries up by name and keeps the last match.
constexpr DrawQuality kDrawQualities[] = {
    { "low", 1, false, false },
    { "medium", 2, false, false },
    { "high", 4, false, false },
    { "best", 4, true, false },
    { "8x8", 8, false, false },
    { "16x16", 16, false, false },
    { "8x8linear", 8, false, true },
    { "16x16linear", 16, false, true },
};

// The antialias factor of the display list the node draws in (the main one when it is in none).
int32_t listFactorOf(movie::SObject* node, MethodEnv* env)
{
    // The node is null when the source of the draw is a bitmap, so bitmap sources also take the
    // main display list's factor.
    movie::DisplayList* list = node ? node->displayList() : nullptr;
    if (!list)
        list = &eventsOf(env).displayNodes().player().mainDisplayList();
    return list->antialiasFactor();
}

// Every display object of the drawn tree must be reachable by the calling code, and the
// pictures of every Video in it readable: the security layer's SecurityError naming the
// operation otherwise.
void checkDrawable(ScriptObject* object, const char* operation, MethodEnv* env)
{
    player::PlayerAvmCore* core = playerCore(env);
    player::SecurityContext* caller = core->callerSecurityContext();
    api::display::DisplayTree tree(eventsOf(env));
    player::PlayerToplevel toplevel(*core);
    // The walk starts with the drawn object itself and then takes what nextInSubtree yields until
    // it returns null. Passing the root each time keeps the walk inside the drawn subtree.
    ScriptObject* next = object;
    while (next) {
        // With no calling context there is nothing to compare an object's context with, so this
        // test is skipped. The Video test below is made either way.
        if (caller)
            toplevel.checkContentAccess(caller, core->securityContextOfObject(next), operation);
        // A Video's pictures from a server or a peer are readable only as far as it granted.
        if (isInstanceOf(next, ApiClass::Video, env)) {
            // A Video's source may be null or something other than a network stream. The
            // dynamic_cast gives null for both, and such a Video needs no further permission here.
            ScriptObject* source = api::display::objectOfAtom(pondrak::privateField(next, "_source"));
            if (auto* stream = dynamic_cast<player::NetStreamObject*>(source))
                stream->checkVideoSampleAccess(operation);
        }
        next = tree.nextInSubtree(object, next);
    }
}

// The common body of draw and drawWithQuality. It resolves the source, gathers all options into
// one DrawPlacement, checks access, and only then draws, so the errors it raises itself leave the
// receiver's pixels as they were. A null quality means that the factor comes from a display list.
Atom drawSource(BitmapDataObject* receiver, Atom sourceAtom, ScriptObject* matrix, ScriptObject* colorTransform,
    String* blendMode, ScriptObject* clipRect, bool smoothing, String* quality, MethodEnv* env)
{
    checkValid(receiver, env);
    ScriptObject* object = api::display::objectOfAtom(sourceAtom);
    auto* bitmap = dynamic_cast<BitmapDataObject*>(object);
    movie::SObject* node = nullptr;
    // A bitmap source needs no display node, so the node is looked up only for other objects.
    // After the type test below exactly one of bitmap and node is set, and the final choice
    // between the two draw calls depends on that.
    if (!bitmap && isInstanceOf(object, ApiClass::DisplayObject, env))
        node = nodeOf(object, env);
    // A null source ends here as well, so it raises the incorrect-type error and not the
    // null-argument one.
    if (!bitmap && !node)
        throwIncorrectType("IBitmapDrawable", env);
    if (bitmap)
        checkValid(bitmap, env);
    movie::DrawPlacement placement;
    // The default placement is the identity, which draws the source unscaled at the receiver's
    // origin. A matrix given by the script replaces it whole.
    placement.matrix.setIdentity();
    placement.matrix.convertToFloat();
    if (matrix)
        placement.matrix = matrixOf(matrix, env);
    if (colorTransform)
        placement.colorTransform = colorTransformOf(colorTransform, env);
    if (blendMode) {
        // 0 stands for "no such mode" and leads to the error below, so every accepted mode has a
        // number other than 0.
        int mode = 0;
        {
            // The inner block ends before the error can be raised. Both strings own memory, and a
            // script error may leave the function without running destructors, so they have to be
            // gone by then.
            StackUTF8String utf8(blendMode);
            std::string name(utf8.c_str(), size_t(utf8.length()));
            // Names only: a mode's number is not a name.
            bool numeric = !name.empty() && name.find_first_not_of("0123456789+- ") == std::string::npos;
            // A text made only of digits, signs and spaces, such as "3" or "+1", is not looked up
            // at all and falls to the error, while a word such as "multiply" goes to the name
            // lookup.
            mode = numeric ? 0 : movie::DisplayProperties::blendModeFromName(name);
        }
        if (!mode)
            env->toplevel()->throwArgumentError(kInvalidEnumValueError, "blendMode");
        placement.blendMode = uint8_t(mode);
    }
    // Without a clip rectangle the whole receiver may be drawn on. A given rectangle is kept as it
    // is, even if it reaches past the edges; the region report clips it later.
    placement.clip = clipRect ? edgesOf(clipRect, env) : receiver->bounds();
    placement.smoothing = smoothing;
    // -1 marks that no quality has been chosen. It must be replaced before drawing, either by the
    // table's factor or by the display list's.
    placement.factor = -1;
    // An unknown name is an error and not a fallback. "medium" sets the factor to 2 with both
    // flags off; "16x16linear" sets it to 16 with linear on.
    if (quality) {
        const DrawQuality* chosen = nullptr;
        for (const DrawQuality& q : kDrawQualities) {
            if (isNamed(quality, q.name, env))
                chosen = &q;
        }
        if (!chosen)
            env->toplevel()->throwArgumentError(kInvalidParameterError);
        placement.factor = chosen->factor;
        placement.best = chosen->best;
        placement.linear = chosen->linear;
    }
    // Reached with -1 from draw, and from drawWithQuality when its quality is null. The node's own
    // display list decides, so the result matches the smoothness with which that list is shown.
    if (placement.factor < 0)
        placement.factor = listFactorOf(node, env);
    // Only a display tree is walked; a bitmap source has no children to check. The operation name
    // in the error follows the quality argument, so a drawWithQuality call with a null quality is
    // reported as draw.
    if (node)
        checkDrawable(object, quality ? "BitmapData.drawWithQuality" : "BitmapData.draw", env);
    // Opened after all checks, so the reported time covers only the drawing.
    BitmapRegionSpan span(env, glimt::render::kBitmapDrawRegionSpan);
    if (bitmap)
        movie::drawBitmapInto(*receiver, *bitmap, placement);
    else
        movie::drawNodeInto(*receiver, *node, placement);
    // The reported region is the clip cut to the receiver, which bounds the pixels that may have
    // changed. A small source inside a large clip still reports the whole clip.
    span.report(*receiver, receiver->clipped(placement.clip));
    return undefinedAtom;
}

} // namespace

Atom glimt_display_BitmapData_draw(BitmapDataObject* receiver, Atom source, ScriptObject* matrix,
    ScriptObject* colorTransform, String* blendMode, ScriptObject* clipRect, bool smoothing, MethodEnv* env)
{
    // The null quality is what selects the display list's antialias factor in drawSource.
    return drawSource(receiver, source, matrix, colorTransform, blendMode, clipRect, smoothing, nullptr, env);
}

Atom glimt_display_BitmapData_drawWithQuality(BitmapDataObject* receiver, Atom source, ScriptObject* matrix,
    ScriptObject* colorTransform, String* blendMode, ScriptObject* clipRect, bool smoothing, String* quality,
    MethodEnv* env)
{
    return drawSource(receiver, source, matrix, colorTransform, blendMode, clipRect, smoothing, quality, env);
}

Atom glimt_display_BitmapData_floodFill(BitmapDataObject* receiver, int32_t x, int32_t y, uint32_t color, MethodEnv* env)
{
    checkValid(receiver, env);
    // The fill colour is brought into the form the canvas stores. A transparent bitmap holds
    // premultiplied pixels, so 0x80FF0000 is filled as 0x80800000; an opaque one takes the colour
    // unchanged.
    receiver->floodFill(x, y, receiver->transparent() ? movie::premultiplyColor(color) : color);
    return undefinedAtom;
}

ScriptObject* glimt_display_BitmapData_getColorBoundsRect(
    BitmapDataObject* receiver, uint32_t mask, uint32_t color, bool findColor, MethodEnv* env)
{
    checkValid(receiver, env);
    // Filled in the order x, y, width, height, which is the order in which newWithNumbers passes
    // them to the Rectangle.
    int32_t bounds[4];
    // The searched colour is premultiplied for a transparent receiver so that it can be compared
    // with stored pixels. The mask is passed as given.
    receiver->colorBounds(
        mask, receiver->transparent() ? movie::premultiplyColor(color) : color, findColor, bounds);
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(bounds[0]), double(bounds[1]), double(bounds[2]), double(bounds[3]) });
}

namespace {

// Writes the straight pixels of the rectangle into the array from its position, in its
// byte order; the size check comes first so that nothing is written when it fails.
void copyIntoBytes(BitmapDataObject* receiver, ScriptObject* rect, ByteArrayObject* bytes, MethodEnv* env)
{
    // Clipping keeps every read inside the canvas and shrinks the output with it: a 5 x 3
    // rectangle at x -2, y 0 on a 10 x 10 bitmap leaves 3 x 3 pixels, or 36 bytes.
    foundation::SRECT area = receiver->clipped(edgesOf(rect, env));
    // The sizes are held in 64 bits so that 4 * width * height cannot wrap before the limit test
    // below sees it.
    uint64_t width = area.isEmpty() ? 0 : uint64_t(area.xmax - area.xmin);
    uint64_t height = area.isEmpty() ? 0 : uint64_t(area.ymax - area.ymin);
    uint64_t count = 4 * width * height;
    auto& store = bytes->store();
    // Positions and lengths of the array are 32-bit, so an end beyond that range is treated as
    // memory that cannot be had. Only after this test is the narrowing to uint32_t exact.
    if (store.position() + count > 0xFFFFFFFFull)
        env->toplevel()->throwMemoryError(kOutOfMemoryError);
    uint32_t end = uint32_t(store.position() + count);
    // The array grows only when the pixels would pass its present end. When they fit inside it,
    // the bytes after them are kept and the length does not change.
    if (store.length() < end && store.setLength(end) != bytes::ByteFault::None)
        env->toplevel()->throwMemoryError(kOutOfMemoryError);
    // The pointer may be taken only after setLength, since growing the array can move its memory.
    uint8_t* out = store.data() + store.position();
    bool bigEndian = store.endian() == bytes::Endian::Big;
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            uint32_t pixel;
            receiver->readStraight(area.xmin + int32_t(x), area.ymin + int32_t(y), 1, &pixel);
            // For the pixel 0x11223344 a big-endian array shifts by 24, 16, 8 and 0 and gets 11 22
            // 33 44; a little-endian one shifts by 0, 8, 16 and 24 and gets 44 33 22 11.
            for (int i = 0; i < 4; ++i)
                *out++ = uint8_t(pixel >> (bigEndian ? 24 - 8 * i : 8 * i));
        }
    }
    // The position ends up just after the pixels, as after an ordinary write, so successive calls
    // append.
    store.setPosition(end);
}

} // namespace

Atom glimt_display_BitmapData_getPixels(BitmapDataObject* receiver, ScriptObject* rect, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    Atom argv[] = { nullObjectAtom };
    auto* bytes = static_cast<ByteArrayObject*>(
        api::display::objectOfAtom(env->toplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, argv)));
    // The position of the new array is left after the last pixel, so a script has to set it back
    // to 0 before it reads the pixels.
    copyIntoBytes(receiver, rect, bytes, env);
    return bytes->toAtom();
}

Atom glimt_display_BitmapData_copyPixelsToByteArray(
    BitmapDataObject* receiver, ScriptObject* rect, Atom data, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    ByteArrayObject* bytes = byteArrayOf(data);
    // The value was already narrowed to a byte array, so an object of another class raises the
    // same error as null.
    checkNotNull(bytes, "data", env);
    copyIntoBytes(receiver, rect, bytes, env);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_getVector(BitmapDataObject* receiver, ScriptObject* rect, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    foundation::SRECT area = receiver->clipped(edgesOf(rect, env));
    int32_t width = area.isEmpty() ? 0 : area.xmax - area.xmin;
    int32_t height = area.isEmpty() ? 0 : area.ymax - area.ymin;
    // The vector is created at its full length, one element for each clipped pixel, so the loop
    // only overwrites elements. A rectangle that misses the bitmap gives a vector of length 0.
    auto* vector = static_cast<UIntVectorClass*>(builtinClassOf(env, BuiltinClassId::VectorUint))
                       ->newVector(uint32_t(width) * uint32_t(height));
    uint32_t index = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            receiver->readStraight(area.xmin + x, area.ymin + y, 1, &pixel);
            // Elements go row by row: in an area 3 pixels wide the pixel at column 2 of row 1 gets
            // index 1 * 3 + 2 = 5. setVector reads in the same order, so its input can come from
            // here.
            vector->setUintProperty(index++, AvmCore::uintToAtom(pixel));
        }
    }
    return vector->toAtom();
}

bool glimt_display_BitmapData_hitTest(BitmapDataObject* receiver, ScriptObject* firstPoint, uint32_t firstAlphaThreshold,
    Atom secondObject, ScriptObject* secondBitmapDataPoint, uint32_t secondAlphaThreshold, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(firstPoint, "firstPoint", env);
    // Alpha has 8 bits, so larger thresholds are cut to 255; 1000 acts like 255.
    uint32_t threshold = std::min<uint32_t>(firstAlphaThreshold, 255);
    uint32_t otherThreshold = std::min<uint32_t>(secondAlphaThreshold, 255);
    foundation::SPOINT position = pointOf(firstPoint, env);
    // Adding in 64 bits shows whether the far edge still fits an int32_t: x 2147483647 with width
    // 10 gives 2147483657 and is refused. The hit tests can then add size to position without
    // overflow.
    auto fits = [](foundation::SPOINT p, int32_t w, int32_t h) {
        return int64_t(p.x) + w <= INT32_MAX && int64_t(p.y) + h <= INT32_MAX;
    };
    if (!fits(position, receiver->width(), receiver->height()))
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "firstPoint");
    // The class of the second object picks the test: Rectangle first, then Point, then bitmap. The
    // second threshold and secondBitmapDataPoint matter only for a bitmap, so they are not
    // examined for the other two.
    ScriptObject* second = api::display::objectOfAtom(secondObject);
    if (isInstanceOf(second, ApiClass::Rectangle, env))
        return receiver->hitTestRect(position, threshold, edgesOf(second, env));
    if (isInstanceOf(second, ApiClass::Point, env))
        return receiver->hitTestPoint(position, threshold, pointOf(second, env));
    auto* other = dynamic_cast<BitmapDataObject*>(second);
    if (!other)
        throwIncorrectType("BitmapData", env);
    checkValid(other, env);
    // Required only now that the second object is known to be a bitmap, as its position cannot be
    // derived from the object itself.
    checkNotNull(secondBitmapDataPoint, "secondBitmapDataPoint", env);
    foundation::SPOINT otherPosition = pointOf(secondBitmapDataPoint, env);
    if (!fits(otherPosition, other->width(), other->height()))
        env->toplevel()->throwArgumentError(kInvalidArgumentError, "secondBitmapDataPoint");
    return receiver->hitTestBitmap(position, threshold, *other, otherPosition, otherThreshold);
}

Atom glimt_display_BitmapData_merge(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, uint32_t redMultiplier, uint32_t greenMultiplier, uint32_t blueMultiplier,
    uint32_t alphaMultiplier, MethodEnv* env)
{
    checkTransfer(receiver, source, sourceRect, destPoint, env);
    // The canvas expects the multipliers in the order red, green, blue, alpha.
    const uint32_t multipliers[4] = { redMultiplier, greenMultiplier, blueMultiplier, alphaMultiplier };
    receiver->merge(*source, edgesOf(sourceRect, env), pointOf(destPoint, env), multipliers);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_noise(BitmapDataObject* receiver, int32_t randomSeed, uint32_t low, uint32_t high,
    uint32_t channelOptions, bool grayScale, MethodEnv* env)
{
    checkValid(receiver, env);
    // low has to be cut first because it is the lower limit of the clamp on high, and std::clamp
    // needs its lower limit to be no greater than 255 here. A low of 100 with a high of 50 gives
    // 100 and 100; a low of 300 with a high of 10 gives 255 and 255.
    low = std::min<uint32_t>(low, 255);
    high = std::clamp<uint32_t>(high, low, 255);
    receiver->noise(randomSeed, low, high, channelOptions, grayScale);
    return undefinedAtom;
}

namespace {

// The first 256 elements of an array as 32-bit integers, the rest of the table 0.
void readPaletteTable(ScriptObject* array, int32_t* table, MethodEnv* env)
{
    // Only as many entries as the array has are written, so the rest of the table is 0 only
    // because the caller zeroed it. Elements past index 255 are ignored.
    uint32_t length = lengthOf(array, env);
    for (uint32_t i = 0; i < std::min<uint32_t>(length, 256); ++i)
        table[i] = env->toplevel()->core()->atomToInt32(array->getUintProperty(i));
}

} // namespace

Atom glimt_display_BitmapData_paletteMap(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, ArrayObject* redArray, ArrayObject* greenArray, ArrayObject* blueArray,
    ArrayObject* alphaArray, MethodEnv* env)
{
    checkTransfer(receiver, source, sourceRect, destPoint, env);
    // Collector memory on the stack: no destructor runs should a conversion throw.
    int32_t tables[4][256] = {};
    ScriptObject* arrays[4] = { redArray, greenArray, blueArray, alphaArray };
    // A channel whose array was not given keeps a null pointer here, which lets paletteMap tell it
    // from a table full of zeros.
    const int32_t* given[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!arrays[i])
            continue;
        readPaletteTable(arrays[i], tables[i], env);
        given[i] = tables[i];
    }
    receiver->paletteMap(*source, edgesOf(sourceRect, env), pointOf(destPoint, env), given);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_perlinNoise(BitmapDataObject* receiver, double baseX, double baseY, uint32_t numOctaves,
    int32_t randomSeed, bool stitch, bool fractalNoise, uint32_t channelOptions, bool grayScale, ArrayObject* offsets,
    MethodEnv* env)
{
    checkValid(receiver, env);
    // The cap keeps every octave index inside the 256-entry offset tables below.
    uint32_t octaves = std::min<uint32_t>(numOctaves, 255);
    double offsetsX[256] = {};
    double offsetsY[256] = {};
    if (offsets) {
        uint32_t length = lengthOf(offsets, env);
        for (uint32_t i = 0; i < std::min(length, octaves); ++i) {
            ScriptObject* point = api::display::objectOfAtom(offsets->getUintProperty(i));
            // An element that is not a Point leaves its octave at offset 0, 0 but still uses up
            // its place: with a null at index 0, the Point at index 1 belongs to octave 1.
            if (!isInstanceOf(point, ApiClass::Point, env))
                continue;
            offsetsX[i] = numberProperty(point, "x", env);
            offsetsY[i] = numberProperty(point, "y", env);
        }
    }
    receiver->perlinNoise(
        baseX, baseY, octaves, randomSeed, stitch, fractalNoise, channelOptions, grayScale, offsetsX, offsetsY);
    return undefinedAtom;
}

int32_t glimt_display_BitmapData_pixelDissolve(BitmapDataObject* receiver, BitmapDataObject* source,
    ScriptObject* sourceRect, ScriptObject* destPoint, int32_t randomSeed, int32_t numPixels, uint32_t fillColor,
    MethodEnv* env)
{
    checkTransfer(receiver, source, sourceRect, destPoint, env);
    // Tested before the cast to unsigned further down, where -1 would turn into 4294967295 pixels.
    if (numPixels < 0) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwRangeError(
            player::kNegativeNumberError, core->internConstantStringLatin1("numPixels"), core->intToString(numPixels));
    }
    // As in floodFill, the colour is premultiplied only for a transparent receiver, to match its
    // stored pixels.
    uint32_t fill = receiver->transparent() ? movie::premultiplyColor(fillColor) : fillColor;
    return int32_t(receiver->pixelDissolve(
        *source, edgesOf(sourceRect, env), pointOf(destPoint, env), uint32_t(randomSeed), uint32_t(numPixels), fill));
}

namespace {

// Reads 32-bit values in the array's byte order into the rectangle, row by row; an array
// that runs out raises its end-of-file error with the rows before left written.
void setFromBytes(BitmapDataObject* receiver, const foundation::SRECT& area, ByteArrayObject* bytes)
{
    // The area must already be clipped, since the coordinates are written without another test.
    // Reading begins at the array's current position and moves it on by 4 bytes a pixel.
    int32_t width = area.isEmpty() ? 0 : area.xmax - area.xmin;
    int32_t height = area.isEmpty() ? 0 : area.ymax - area.ymin;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            receiver->writeStraight(area.xmin + x, area.ymin + y, bytes->readUnsignedInt());
    }
}

} // namespace

Atom glimt_display_BitmapData_setPixels(BitmapDataObject* receiver, ScriptObject* rect, Atom inputByteArray, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    ByteArrayObject* bytes = byteArrayOf(inputByteArray);
    checkNotNull(bytes, "inputByteArray", env);
    // Only pixels inside the bitmap consume bytes. A 4 x 1 rectangle at x -2 on a bitmap 10 wide
    // reads 2 values, or 8 bytes, and the first of them goes to x 0.
    setFromBytes(receiver, receiver->clipped(edgesOf(rect, env)), bytes);
    // writeStraight is called pixel by pixel, so the change is announced once, after the whole
    // rectangle.
    receiver->changed();
    return undefinedAtom;
}

Atom glimt_display_BitmapData_setVector(BitmapDataObject* receiver, ScriptObject* rect, Atom inputVector, MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    ScriptObject* object = api::display::objectOfAtom(inputVector);
    checkNotNull(object, "inputVector", env);
    // The class is tested before the static_cast below, which does no test of its own. Another
    // kind of object raises a TypeError, null the null-argument error above.
    if (!object->traits()->isSubtypeOf(builtinClassOf(env, BuiltinClassId::VectorUint)->instanceTraits()))
        env->toplevel()->throwTypeError(kCheckTypeFailedError);
    auto* vector = static_cast<UIntVectorObject*>(object);
    foundation::SRECT area = receiver->clipped(edgesOf(rect, env));
    int32_t width = area.isEmpty() ? 0 : area.xmax - area.xmin;
    int32_t height = area.isEmpty() ? 0 : area.ymax - area.ymin;
    // The length is compared before the first write, so a vector that is too short leaves the
    // bitmap untouched, unlike a byte array that runs out in setPixels. A 4 x 3 area needs 12
    // elements; extra ones are ignored. The 64-bit product cannot wrap.
    if (uint64_t(vector->get_length()) < uint64_t(width) * uint64_t(height))
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    uint32_t index = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x)
            receiver->writeStraight(area.xmin + x, area.ymin + y, vector->elementAt(index++));
    }
    // Announces the change once for the whole rectangle, as setPixels does.
    receiver->changed();
    return undefinedAtom;
}

uint32_t glimt_display_BitmapData_threshold(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, String* operation, uint32_t threshold, uint32_t color, uint32_t mask, bool copySource,
    MethodEnv* env)
{
    checkTransfer(receiver, source, sourceRect, destPoint, env);
    checkNotNull(operation, "operationStr", env);
    using api::display::ThresholdOperation;
    // The texts must match exactly, without spaces around them; any other text raises the
    // incorrect-type error below.
    constexpr struct {
        const char* name;
        ThresholdOperation operation;
    } kOperations[] = { { "<", ThresholdOperation::Less }, { ">", ThresholdOperation::Greater },
        { "==", ThresholdOperation::Equal }, { "!=", ThresholdOperation::NotEqual },
        { "<=", ThresholdOperation::LessOrEqual }, { ">=", ThresholdOperation::GreaterOrEqual } };
    // Points into the local table above, so it is valid only until the function returns. It is not
    // null after the test below, because throwIncorrectType does not return.
    const ThresholdOperation* chosen = nullptr;
    for (const auto& entry : kOperations) {
        if (isNamed(operation, entry.name, env))
            chosen = &entry.operation;
    }
    if (!chosen)
        throwIncorrectType("Operation", env);
    // The replacement is premultiplied whatever the receiver's kind.
    return receiver->threshold(*source, edgesOf(sourceRect, env), pointOf(destPoint, env), *chosen, threshold,
        movie::premultiplyColor(color), mask, copySource);
}

Atom glimt_display_BitmapData_histogram(BitmapDataObject* receiver, ScriptObject* hRect, MethodEnv* env)
{
    checkValid(receiver, env);
    // Without a rectangle the whole bitmap is counted.
    foundation::SRECT rect = hRect ? edgesOf(hRect, env) : receiver->bounds();
    // Collector-free numbers on the stack: nothing here has a destructor.
    double counts[4][256];
    // The table is not initialised here, so the canvas's histogram has to fill all 4 * 256 counts
    // before they are copied out below.
    receiver->histogram(rect, counts);
    // The result is a vector of number vectors. That class is not a builtin of its own, so it is
    // obtained by applying the number vector's class as the type argument of the generic Vector.
    Atom typeArgument = builtinClassOf(env, BuiltinClassId::VectorDouble)->toAtom();
    auto* vectorOfVectors = static_cast<ObjectVectorClass*>(api::display::objectOfAtom(env->toplevel()->applyTypeArguments(
        builtinClassOf(env, BuiltinClassId::Vector)->toAtom(), 1, &typeArgument)));
    ObjectVectorObject* result = vectorOfVectors->newVector(4);
    for (uint32_t channel = 0; channel < 4; ++channel) {
        // Each channel gets a vector of its own with 256 counts, stored in the result under the
        // row number of the counts table.
        DoubleVectorObject* values
            = static_cast<DoubleVectorClass*>(builtinClassOf(env, BuiltinClassId::VectorDouble))->newVector(256);
        for (uint32_t i = 0; i < 256; ++i)
            values->setUintProperty(i, env->toplevel()->core()->doubleToAtom(counts[channel][i]));
        result->setUintProperty(channel, values->toAtom());
    }
    return result->toAtom();
}

namespace {

enum class Encoder { Png, Jpeg, JpegXr, Unknown };

// What the compressor options ask of the encoder.
struct EncodeSettings {
    // Stays Unknown when the options object is of none of the three encoder classes, which encode
    // turns into an error.
    Encoder encoder { Encoder::Unknown };
    bool fast { false };
    int quality { 0 }; // JPEG quality or JPEG XR quantization
    // 3 is the format that "auto" and "4:4:4" select.
    int colorFormat { 3 };
    int trimFlexBits { 0 };
};

// Encodes into a buffer and appends it to the array at its position; false when the encoder
// failed or the array could not take the bytes. Returns before anything may throw.
bool encodeInto(BitmapDataObject* receiver, const foundation::SRECT& area, const EncodeSettings& settings,
    ByteArrayObject* bytes)
{
    // Memory refused is a failed encoding: no C++ exception may reach the script frames.
    try {
        // The encoder writes into this buffer and not into the array, so a failed encoding leaves
        // the script's array unchanged.
        std::vector<uint8_t> encoded;
        api::display::PixelRows rows = receiver->rows(area);
        bool written = false;
        switch (settings.encoder) {
        case Encoder::Png:
            written = api::display::writePng(rows, settings.fast, encoded);
            break;
        case Encoder::Jpeg:
            written = api::display::encodeJpeg(rows, settings.quality, encoded);
            break;
        case Encoder::JpegXr:
            written = api::display::encodeJpegXr(rows, settings.quality, settings.colorFormat, settings.trimFlexBits, encoded);
            break;
        case Encoder::Unknown:
            break;
        }
        // The array takes a 32-bit byte count, so a larger result is refused before the cast could
        // cut it short.
        if (!written || encoded.size() > 0xFFFFFFFFu)
            return false;
        return bytes->store().write(encoded.data(), uint32_t(encoded.size())) == bytes::ByteFault::None;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

namespace {

// The JPEG XR options' own errors, before any encoding: quantization above 100 and trim bits
// above 255 are out of range, the colour space must be one of "auto" and "4:4:4" (colour
// format 3), "4:2:2" (2) and "4:2:0" (1).
void readJpegXROptions(Atom quantization, Atom colorSpace, Atom trimFlexBits, EncodeSettings& settings, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    // The casts turn negative values into very large ones, so a single upper comparison refuses
    // both ends: a quantization of -1 becomes 4294967295 and exceeds 100.
    uint32_t q = uint32_t(core->atomToInt32(quantization)), trim = uint32_t(core->atomToInt32(trimFlexBits));
    if (q > 100 || trim > 255)
        toplevel->throwRangeError(kIndexOutOfBoundsError);
    // Null and undefined are kept apart here because converting them would yield ordinary text,
    // and the missing value would then be reported as an unknown colour space.
    String* space = isNullOrUndefined(colorSpace) ? nullptr : core->atomToString(colorSpace);
    checkNotNull(space, "colorspace", env);
    static const struct { const char* name; int colorFormat; } spaces[] = { { "auto", 3 }, { "4:4:4", 3 }, { "4:2:2", 2 },
        { "4:2:0", 1 } };
    // The settings are filled only on a match, all four together, so a refused colour space leaves
    // them at their defaults.
    for (const auto& known : spaces) {
        if (space->equalsLatin1(known.name)) {
            settings.encoder = Encoder::JpegXr;
            settings.quality = int(q);
            settings.colorFormat = known.colorFormat;
            settings.trimFlexBits = int(trim);
            return;
        }
    }
    toplevel->throwArgumentError(kInvalidParameterError);
}

} // namespace

Atom glimt_display_BitmapData_encode(BitmapDataObject* receiver, ScriptObject* rect, Atom compressor, Atom byteArray,
    MethodEnv* env)
{
    checkValid(receiver, env);
    checkNotNull(rect, "rectangle", env);
    ScriptObject* options = api::display::objectOfAtom(compressor);
    checkNotNull(options, "compressor", env);
    foundation::SRECT area = receiver->clipped(edgesOf(rect, env));
    // A rectangle that lies wholly outside the bitmap is also empty after clipping and is refused
    // here, so the encoders get at least one pixel.
    if (area.isEmpty() || area.xmax == area.xmin || area.ymax == area.ymin)
        env->toplevel()->throwArgumentError(kIndexOutOfBoundsError);
    ByteArrayObject* bytes = byteArrayOf(byteArray);
    // A missing array, or an object of another class, is replaced by a new one. The script
    // receives it only as the return value.
    if (!bytes) {
        Atom argv[] = { nullObjectAtom };
        bytes = static_cast<ByteArrayObject*>(
            api::display::objectOfAtom(env->toplevel()->builtinClass(BuiltinClassId::ByteArray)->construct(0, argv)));
    }
    // Tested before the options are read, so such an array raises this error even if the options
    // are wrong as well.
    if (bytes->isShareable() || bytes->isDomainMemory())
        env->toplevel()->throwArgumentError(kSharedByteArrayRefusedError);
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    // Reads back what the option classes' constructors stored as public properties. Scripts can
    // change these at any time, so the ranges are tested here, at the moment of encoding.
    auto property = [&](const char* name) {
        return toplevel->getPublicProperty(options->toAtom(), core->internConstantStringLatin1(name));
    };
    EncodeSettings settings;
    // The tests accept subclasses of the option classes too. An object of no known class falls
    // through all three with the encoder still Unknown.
    if (isInstanceOf(options, ApiClass::PNGEncoderOptions, env)) {
        settings.encoder = Encoder::Png;
        settings.fast = core->atomToBoolean(property("fastCompression"));
    } else if (isInstanceOf(options, ApiClass::JPEGEncoderOptions, env)) {
        // The unsigned cast makes one comparison enough: a quality of -5 becomes a huge number and
        // is refused like 101.
        uint32_t value = uint32_t(core->atomToInt32(property("quality")));
        if (value > 100)
            toplevel->throwRangeError(kIndexOutOfBoundsError);
        settings.encoder = Encoder::Jpeg;
        settings.quality = int(value);
    } else if (isInstanceOf(options, ApiClass::JPEGXREncoderOptions, env)) {
        readJpegXROptions(property("quantization"), property("colorSpace"), property("trimFlexBits"), settings, env);
    }
    if (settings.encoder == Encoder::Unknown)
        toplevel->throwArgumentError(kInvalidParameterError);
    // The error is raised here and not inside encodeInto, so that the buffer there has been freed
    // before control leaves through a script error.
    if (!encodeInto(receiver, area, settings, bytes))
        toplevel->throwError(player::kOperationFailedError);
    return bytes->toAtom();
}

// --- glimt.display encoder options and the drawable interface

Atom glimt_display_PNGEncoderOptions_iinit(ScriptObject* receiver, bool fastCompression, MethodEnv* env)
{
    // The flag is kept as a public property under the name that encode looks up, so the two names
    // have to stay the same.
    Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("fastCompression"),
        booleanAtom(fastCompression));
    return undefinedAtom;
}

// No range is tested here: a quality of 200 is stored as it is, and only encode raises the
// RangeError.
Atom glimt_display_JPEGEncoderOptions_iinit(ScriptObject* receiver, uint32_t quality, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    toplevel->setPublicProperty(receiver->toAtom(), toplevel->core()->internConstantStringLatin1("quality"),
        AvmCore::uintToAtom(quality));
    return undefinedAtom;
}

Atom glimt_display_JPEGXREncoderOptions_iinit(
    ScriptObject* receiver, uint32_t quantization, String* colorSpace, uint32_t trimFlexBits, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    Atom self = receiver->toAtom();
    toplevel->setPublicProperty(self, core->internConstantStringLatin1("quantization"), AvmCore::uintToAtom(quantization));
    // A null colour space is stored as null without complaint; readJpegXROptions raises the error
    // when the options are used.
    toplevel->setPublicProperty(
        self, core->internConstantStringLatin1("colorSpace"), colorSpace ? colorSpace->toAtom() : nullObjectAtom);
    toplevel->setPublicProperty(self, core->internConstantStringLatin1("trimFlexBits"), AvmCore::uintToAtom(trimFlexBits));
    return undefinedAtom;
}

// Makes the three option classes as direct subclasses of Object. The ApiClass value given with
// each is the key by which encode recognises its options through isInstanceOf, so each class index
// has to be paired with its own key.
void makeBitmapEncoderClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    maker.make(classIndex_glimt_display_PNGEncoderOptions, object, ApiClass::PNGEncoderOptions);
    maker.make(classIndex_glimt_display_JPEGEncoderOptions, object, ApiClass::JPEGEncoderOptions);
    maker.make(classIndex_glimt_display_JPEGXREncoderOptions, object, ApiClass::JPEGXREncoderOptions);
}

} // namespace pondrak::playerlib
