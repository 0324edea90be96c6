// The compiled methods of the player library's BitmapData over its native canvas, and of the
// geometry records its methods take.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/EventSystem.h"
#include "player/library/GeomSupport.h"
#include "vm/core/String.h"

#include <cmath>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::BitmapDataObject;

namespace {

// Raised when a bitmap cannot be created or copied, and when a method is called on one that is no
// longer valid.
constexpr int32_t kInvalidBitmapData = 2015;

// Drops the fraction, so 2.9 gives 2 and -2.9 gives -2.
int32_t truncated(double value)
{
    return AvmCore::doubleToInt32(value);
}

// A script Point as integers, each truncated toward zero.
foundation::SPOINT pointOf(ScriptObject* point, MethodEnv* env)
{
    // A null point counts as the origin. copyPixels relies on this for alphaPoint, which it does
    // not check for null.
    if (!point)
        return { 0, 0 };
    return { truncated(numberProperty(point, "x", env)), truncated(numberProperty(point, "y", env)) };
}

// Returns its argument so that a call can be chained onto it. The error is thrown from here, so
// the chained call does not run on an invalid bitmap.
BitmapDataObject* checkValid(BitmapDataObject* bitmap, MethodEnv* env)
{
    if (!bitmap->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    return bitmap;
}

} // namespace

// --- glimt.geom

Atom glimt_geom_Point_iinit(ScriptObject* receiver, double x, double y, MethodEnv* env)
{
    // The coordinates are stored as named properties of the script object, and pointOf reads them
    // back by the same names.
    setNumberProperty(receiver, "x", x, env);
    setNumberProperty(receiver, "y", y, env);
    return undefinedAtom;
}

Atom glimt_geom_Point_cinit(ClassClosure*, MethodEnv*)
{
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

Atom glimt_geom_Rectangle_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- glimt.display.BitmapData

Atom glimt_display_BitmapData_iinit(
    BitmapDataObject* receiver, int32_t width, int32_t height, bool transparent, uint32_t fillColor, MethodEnv* env)
{
    // create() reports bad arguments by returning false, which becomes the script error here.
    if (!receiver->create(width, height, transparent, fillColor))
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_cinit(api::display::BitmapDataClass*, MethodEnv*)
{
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

ScriptObject* glimt_display_BitmapData_get_rect(BitmapDataObject* receiver, MethodEnv* env)
{
    checkValid(receiver, env);
    // The rectangle starts at the origin whatever the bitmap is used for: a 30 by 20 bitmap gives
    // (0, 0, 30, 20).
    return newWithNumbers(env, ApiClass::Rectangle, { 0, 0, double(receiver->width()), double(receiver->height()) });
}

// A new BitmapData made as a 1 x 1 one, then given a copy of the receiver's pixels.
BitmapDataObject* glimt_display_BitmapData_clone(BitmapDataObject* receiver, MethodEnv* env)
{
    // The first slot is the receiver's place and is not counted, so construct() gets two
    // arguments. The 1 by 1 size merely satisfies the constructor; copyFrom() then replaces the
    // content.
    Atom argv[] = { nullObjectAtom, AvmCore::intToAtom(1), AvmCore::intToAtom(1) };
    auto* copy = static_cast<BitmapDataObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(2, argv)));
    // The receiver is checked after the new object exists, so a disposed receiver still raises the
    // error and the new object is simply dropped. A failed copy raises the same error.
    if (!copy->copyFrom(*checkValid(receiver, env)))
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    return copy;
}

// Disposing twice changes nothing.
Atom glimt_display_BitmapData_dispose(BitmapDataObject* receiver, MethodEnv*)
{
    // There is no validity check here, unlike in the other methods, because a disposed bitmap must
    // be accepted.
    receiver->dispose();
    return undefinedAtom;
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

Atom glimt_display_BitmapData_fillRect(BitmapDataObject* receiver, ScriptObject* rect, uint32_t color, MethodEnv* env)
{
    // Validity is tested before the argument, so a disposed bitmap with a null rectangle reports
    // the bitmap error.
    checkValid(receiver, env);
    checkNotNull(rect, "rect", env);
    receiver->fillRect(edgesOf(rect, env), color);
    return undefinedAtom;
}

Atom glimt_display_BitmapData_copyPixels(BitmapDataObject* receiver, BitmapDataObject* source, ScriptObject* sourceRect,
    ScriptObject* destPoint, BitmapDataObject* alphaBitmap, ScriptObject* alphaPoint, bool mergeAlpha, MethodEnv* env)
{
    checkValid(receiver, env);
    // The null checks must come before checkValid(source), which calls a method on the source.
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkValid(source, env);
    // The source rectangle is turned from position and size into edges, and the points are cut to
    // integers. A null alphaPoint becomes (0, 0), while alphaBitmap is handed on as it came.
    receiver->copyPixels(
        *source, edgesOf(sourceRect, env), pointOf(destPoint, env), alphaBitmap, pointOf(alphaPoint, env), mergeAlpha);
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

} // namespace pondrak::playerlib
