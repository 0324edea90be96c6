// The compiled methods of the filter classes: accessors that convert, clamp and store into
// the filter's settings (glimt::render::FilterRecord), fresh script filters made from
// settings, and DisplayObject.filters, which writes the list into the node's filter bytes
// that the render pass draws.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/library/GeomSupport.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::BitmapFilterObject;
using glimt::render::FilterKind;
using glimt::render::FilterRecord;

namespace {

// Raised when an element of a filters array is not a filter.
constexpr int32_t kIncorrectType = 2005;

// Returns a reference into the filter object, so assigning through it changes the filter itself.
// The accessors of all the filter classes here work on this one record.
FilterRecord& recordOf(BitmapFilterObject* filter)
{
    return filter->record();
}

// --- The shared property rules

double clampBlur(double value)
{
    // Limits a blur to 0 to 255, so 300 becomes 255 and -4 becomes 0. NaN is passed through
    // unchanged and is what the getter then returns.
    return std::isnan(value) ? value : std::clamp(value, 0.0, 255.0);
}

int32_t clampQuality(int32_t value)
{
    // Limits the number of passes to 0 to 15, so a quality of 20 reads back as 15.
    return std::clamp(value, 0, 15);
}

double angleDegrees(const FilterRecord& f)
{
    // The record holds radians while scripts see degrees; this is the inverse of angleRadians
    // within one turn.
    return f.angle * 180 / std::numbers::pi;
}

double angleRadians(double degrees)
{
    // Whole turns are removed first and the sign is kept: 405 is stored as 45 degrees in radians,
    // -90 stays -90 and 360 becomes 0. Scripts read back the reduced angle.
    return std::fmod(degrees, 360.0) * std::numbers::pi / 180;
}

int32_t strengthFixed(double value)
{
    // NaN has to be caught before the conversion below, because turning it into an integer is
    // undefined in C++.
    if (std::isnan(value))
        return 0;
    // Strength is held in 256ths, and 65280 is 255 times 256. So 1.5 is stored as 384, and 300 is
    // cut to 65280 and reads back as 255. Fractions are dropped: 0.3 gives 76, which reads back as
    // about 0.297.
    return int32_t(std::clamp(value * 256, 0.0, 65280.0));
}

uint32_t withColour(uint32_t stored, uint32_t colour)
{
    // Replaces the low 24 bits and keeps the stored alpha. A stored 0x80112233 given 0xFF445566
    // becomes 0x80445566, so the high byte of the script's colour is ignored.
    return (stored & 0xFF000000u) | (colour & 0xFFFFFF);
}

uint32_t withAlpha(uint32_t stored, double alpha)
{
    // The negated comparison sends NaN to 0 along with zero and negative values. Values above 1
    // count as 1. The fraction is dropped, so 0.5 is stored as 127 and reads back as about 0.498.
    uint32_t byte = !(alpha > 0) ? 0 : uint32_t(std::min(alpha, 1.0) * 255);
    // The shift binds tighter than the bitwise or, so just the alpha byte is moved up to the top.
    return (stored & 0xFFFFFF) | byte << 24;
}

double alphaOf(uint32_t colour)
{
    return (colour >> 24) / 255.0;
}

// The class whose fresh objects stand for a filter of the kind; Count for kinds not built.
ApiClass classOfKind(FilterKind kind)
{
    // Other filter classes exist in the library, but a kind not listed here cannot be turned back
    // into a script object. newFilter() then gives null, and so does a clone.
    switch (kind) {
    case FilterKind::Blur:
        return ApiClass::BlurFilter;
    case FilterKind::DropShadow:
        return ApiClass::DropShadowFilter;
    case FilterKind::Glow:
        return ApiClass::GlowFilter;
    case FilterKind::Bevel:
        return ApiClass::BevelFilter;
    case FilterKind::ColorMatrix:
        return ApiClass::ColorMatrixFilter;
    default:
        return ApiClass::Count;
    }
}

// A new script filter of the record's kind, constructed with no arguments and given a copy
// of the settings; null for kinds without a class yet.
BitmapFilterObject* newFilter(const FilterRecord& record, MethodEnv* env)
{
    ApiClass cls = classOfKind(record.kind);
    if (cls == ApiClass::Count)
        return nullptr;
    // The one slot is the receiver's place and is not counted, so the constructor runs with its
    // default arguments.
    Atom argv[] = { nullObjectAtom };
    auto* made
        = static_cast<BitmapFilterObject*>(api::display::objectOfAtom(eventsOf(env).apiClass(cls)->construct(0, argv)));
    // Must follow the construction, because the constructor writes its own defaults into the
    // record. The assignment replaces them whole, the kind included.
    made->record() = record;
    return made;
}

ArrayObject* newArray(MethodEnv* env, uint32_t capacity = 0)
{
    return static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray(capacity);
}

// The shadow family's settings from a constructor's arguments.
void initShadow(FilterRecord& f, FilterKind kind, double distance, double angle, uint32_t colour, double alpha,
    double blurX, double blurY, double strength, int32_t quality, bool inner, bool knockout)
{
    // Clearing the record first puts the fields that have no argument here, such as shadowColour,
    // onTop and compositeSource, back to their defaults. Callers must therefore set their extra
    // fields after this call.
    f = FilterRecord {};
    f.kind = kind;
    f.distance = distance;
    f.angle = angleRadians(angle);
    // Starts from 0, so the colour has no alpha until withAlpha() adds it.
    f.colour = withAlpha(withColour(0, colour), alpha);
    f.blurX = clampBlur(blurX);
    f.blurY = clampBlur(blurY);
    f.strength = strengthFixed(strength);
    f.passes = clampQuality(quality);
    f.inner = inner;
    f.knockout = knockout;
}

} // namespace

// --- glimt.filters.BitmapFilter

Atom glimt_filters_BitmapFilter_iinit(BitmapFilterObject*, MethodEnv*)
{
    // The base class leaves its record as it is; the concrete filters fill in the kind and the
    // settings.
    return undefinedAtom;
}

Atom glimt_filters_BitmapFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

BitmapFilterObject* glimt_filters_BitmapFilter_clone(BitmapFilterObject* receiver, MethodEnv* env)
{
    // The class of the copy follows from the record's kind, not from the receiver's own class. A
    // script subclass of BlurFilter is cloned as a plain BlurFilter, without properties the
    // subclass added.
    return newFilter(recordOf(receiver), env);
}

Atom glimt_filters_BitmapFilterQuality_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_filters_BitmapFilterQuality_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_filters_BitmapFilterType_iinit(ScriptObject*, MethodEnv*)
{
    return undefinedAtom;
}

Atom glimt_filters_BitmapFilterType_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// --- glimt.filters.BlurFilter

Atom glimt_filters_BlurFilter_iinit(
    BitmapFilterObject* receiver, double blurX, double blurY, int32_t quality, MethodEnv*)
{
    FilterRecord& f = recordOf(receiver);
    // Running the constructor again on an existing filter starts from a blank record, so nothing
    // of the earlier settings survives.
    f = FilterRecord {};
    f.kind = FilterKind::Blur;
    f.blurX = clampBlur(blurX);
    f.blurY = clampBlur(blurY);
    f.passes = clampQuality(quality);
    return undefinedAtom;
}

Atom glimt_filters_BlurFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_filters_BlurFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).blurX;
}

Atom glimt_filters_BlurFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    // The shadow, glow and bevel setters call this one, so a change to the rule here applies to
    // all four classes.
    recordOf(receiver).blurX = clampBlur(value);
    return undefinedAtom;
}

double glimt_filters_BlurFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).blurY;
}

Atom glimt_filters_BlurFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).blurY = clampBlur(value);
    return undefinedAtom;
}

int32_t glimt_filters_BlurFilter_get_quality(BitmapFilterObject* receiver, MethodEnv*)
{
    // What scripts call quality is the record's number of passes.
    return recordOf(receiver).passes;
}

Atom glimt_filters_BlurFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv*)
{
    recordOf(receiver).passes = clampQuality(value);
    return undefinedAtom;
}

// --- glimt.filters.DropShadowFilter

Atom glimt_filters_DropShadowFilter_iinit(BitmapFilterObject* receiver, double distance, double angle, uint32_t color,
    double alpha, double blurX, double blurY, double strength, int32_t quality, bool inner, bool knockout,
    bool hideObject, MethodEnv*)
{
    FilterRecord& f = recordOf(receiver);
    initShadow(
        f, FilterKind::DropShadow, distance, angle, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    // Stored the other way round: hiding the object means not drawing the source with the shadow.
    // It has to come after initShadow(), which resets the field.
    f.compositeSource = !hideObject;
    return undefinedAtom;
}

Atom glimt_filters_DropShadowFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_distance(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).distance;
}

Atom glimt_filters_DropShadowFilter_set_distance(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    // Stored as given, with no limit, so negative distances and NaN are kept.
    recordOf(receiver).distance = value;
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_angle(BitmapFilterObject* receiver, MethodEnv*)
{
    return angleDegrees(recordOf(receiver));
}

Atom glimt_filters_DropShadowFilter_set_angle(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).angle = angleRadians(value);
    return undefinedAtom;
}

uint32_t glimt_filters_DropShadowFilter_get_color(BitmapFilterObject* receiver, MethodEnv*)
{
    // Masks off the alpha byte that shares the field. Scripts read it through the alpha property
    // instead.
    return recordOf(receiver).colour & 0xFFFFFF;
}

Atom glimt_filters_DropShadowFilter_set_color(BitmapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    // Colour and alpha share one field, so the old value is passed in to keep its alpha.
    recordOf(receiver).colour = withColour(recordOf(receiver).colour, value);
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_alpha(BitmapFilterObject* receiver, MethodEnv*)
{
    return alphaOf(recordOf(receiver).colour);
}

Atom glimt_filters_DropShadowFilter_set_alpha(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).colour = withAlpha(recordOf(receiver).colour, value);
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv* env)
{
    // The blur fields sit at the same place in the record for each kind, which is why the blur
    // accessors can be called with a shadow filter.
    return glimt_filters_BlurFilter_get_blurX(receiver, env);
}

Atom glimt_filters_DropShadowFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurX(receiver, value, env);
}

double glimt_filters_DropShadowFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurY(receiver, env);
}

Atom glimt_filters_DropShadowFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurY(receiver, value, env);
}

double glimt_filters_DropShadowFilter_get_strength(BitmapFilterObject* receiver, MethodEnv*)
{
    // Undoes the scaling of strengthFixed(): a stored 384 gives 1.5.
    return recordOf(receiver).strength / 256.0;
}

Atom glimt_filters_DropShadowFilter_set_strength(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).strength = strengthFixed(value);
    return undefinedAtom;
}

int32_t glimt_filters_DropShadowFilter_get_quality(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_quality(receiver, env);
}

Atom glimt_filters_DropShadowFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_quality(receiver, value, env);
}

bool glimt_filters_DropShadowFilter_get_inner(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).inner;
}

Atom glimt_filters_DropShadowFilter_set_inner(BitmapFilterObject* receiver, bool value, MethodEnv*)
{
    recordOf(receiver).inner = value;
    return undefinedAtom;
}

bool glimt_filters_DropShadowFilter_get_knockout(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).knockout;
}

Atom glimt_filters_DropShadowFilter_set_knockout(BitmapFilterObject* receiver, bool value, MethodEnv*)
{
    recordOf(receiver).knockout = value;
    return undefinedAtom;
}

bool glimt_filters_DropShadowFilter_get_hideObject(BitmapFilterObject* receiver, MethodEnv*)
{
    // Turned round again, to match how the constructor and the setter store it.
    return !recordOf(receiver).compositeSource;
}

Atom glimt_filters_DropShadowFilter_set_hideObject(BitmapFilterObject* receiver, bool value, MethodEnv*)
{
    recordOf(receiver).compositeSource = !value;
    return undefinedAtom;
}

// --- glimt.filters.GlowFilter: a shadow that does not move.

Atom glimt_filters_GlowFilter_iinit(BitmapFilterObject* receiver, uint32_t color, double alpha, double blurX,
    double blurY, double strength, int32_t quality, bool inner, bool knockout, MethodEnv*)
{
    // Distance and angle are fixed at 0, and GlowFilter has no accessors to change them. The rest
    // is set up by the same rules as a drop shadow.
    initShadow(
        recordOf(receiver), FilterKind::Glow, 0, 0, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    return undefinedAtom;
}

Atom glimt_filters_GlowFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

uint32_t glimt_filters_GlowFilter_get_color(BitmapFilterObject* receiver, MethodEnv* env)
{
    // The glow's colour is in the same field as the shadow's, so these accessors pass the call on
    // instead of repeating the masking.
    return glimt_filters_DropShadowFilter_get_color(receiver, env);
}

Atom glimt_filters_GlowFilter_set_color(BitmapFilterObject* receiver, uint32_t value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_color(receiver, value, env);
}

double glimt_filters_GlowFilter_get_alpha(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_alpha(receiver, env);
}

Atom glimt_filters_GlowFilter_set_alpha(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_alpha(receiver, value, env);
}

double glimt_filters_GlowFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurX(receiver, env);
}

Atom glimt_filters_GlowFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurX(receiver, value, env);
}

double glimt_filters_GlowFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurY(receiver, env);
}

Atom glimt_filters_GlowFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurY(receiver, value, env);
}

double glimt_filters_GlowFilter_get_strength(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_strength(receiver, env);
}

Atom glimt_filters_GlowFilter_set_strength(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_strength(receiver, value, env);
}

int32_t glimt_filters_GlowFilter_get_quality(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_quality(receiver, env);
}

Atom glimt_filters_GlowFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_quality(receiver, value, env);
}

bool glimt_filters_GlowFilter_get_inner(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_inner(receiver, env);
}

Atom glimt_filters_GlowFilter_set_inner(BitmapFilterObject* receiver, bool value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_inner(receiver, value, env);
}

bool glimt_filters_GlowFilter_get_knockout(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_knockout(receiver, env);
}

Atom glimt_filters_GlowFilter_set_knockout(BitmapFilterObject* receiver, bool value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_knockout(receiver, value, env);
}

// --- glimt.filters.BevelFilter: the highlight is the colour, the shadow side its own colour.

Atom glimt_filters_BevelFilter_iinit(BitmapFilterObject* receiver, double distance, double angle,
    uint32_t highlightColor, double highlightAlpha, uint32_t shadowColor, double shadowAlpha, double blurX,
    double blurY, double strength, int32_t quality, String* type, bool knockout, MethodEnv* env)
{
    FilterRecord& f = recordOf(receiver);
    // The highlight goes into the main colour field. The true passed for inner is a placeholder,
    // since set_type() below decides both inner and onTop.
    initShadow(f, FilterKind::Bevel, distance, angle, highlightColor, highlightAlpha, blurX, blurY, strength, quality,
        true, knockout);
    // Follows initShadow(), which would otherwise clear it. The shadow side gets its alpha under
    // the same rules as the main colour.
    f.shadowColour = withAlpha(withColour(0, shadowColor), shadowAlpha);
    // A null type raises an error here, at which point the rest of the record is already filled
    // in.
    glimt_filters_BevelFilter_set_type(receiver, type, env);
    return undefinedAtom;
}

Atom glimt_filters_BevelFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

double glimt_filters_BevelFilter_get_distance(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_distance(receiver, env);
}

Atom glimt_filters_BevelFilter_set_distance(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_distance(receiver, value, env);
}

double glimt_filters_BevelFilter_get_angle(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_angle(receiver, env);
}

Atom glimt_filters_BevelFilter_set_angle(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_angle(receiver, value, env);
}

uint32_t glimt_filters_BevelFilter_get_highlightColor(BitmapFilterObject* receiver, MethodEnv* env)
{
    // The highlight is the main colour of the record, so the shadow filter's accessors serve it.
    // The bevel's own shadow side needs the separate accessors below.
    return glimt_filters_DropShadowFilter_get_color(receiver, env);
}

Atom glimt_filters_BevelFilter_set_highlightColor(BitmapFilterObject* receiver, uint32_t value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_color(receiver, value, env);
}

double glimt_filters_BevelFilter_get_highlightAlpha(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_alpha(receiver, env);
}

Atom glimt_filters_BevelFilter_set_highlightAlpha(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_alpha(receiver, value, env);
}

uint32_t glimt_filters_BevelFilter_get_shadowColor(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).shadowColour & 0xFFFFFF;
}

Atom glimt_filters_BevelFilter_set_shadowColor(BitmapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    // Works like the main colour's setter, but on the second colour field, so highlight and shadow
    // keep separate alphas.
    recordOf(receiver).shadowColour = withColour(recordOf(receiver).shadowColour, value);
    return undefinedAtom;
}

double glimt_filters_BevelFilter_get_shadowAlpha(BitmapFilterObject* receiver, MethodEnv*)
{
    return alphaOf(recordOf(receiver).shadowColour);
}

Atom glimt_filters_BevelFilter_set_shadowAlpha(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).shadowColour = withAlpha(recordOf(receiver).shadowColour, value);
    return undefinedAtom;
}

double glimt_filters_BevelFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurX(receiver, env);
}

Atom glimt_filters_BevelFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurX(receiver, value, env);
}

double glimt_filters_BevelFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurY(receiver, env);
}

Atom glimt_filters_BevelFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurY(receiver, value, env);
}

double glimt_filters_BevelFilter_get_strength(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_strength(receiver, env);
}

Atom glimt_filters_BevelFilter_set_strength(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_strength(receiver, value, env);
}

int32_t glimt_filters_BevelFilter_get_quality(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_quality(receiver, env);
}

Atom glimt_filters_BevelFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_quality(receiver, value, env);
}

String* glimt_filters_BevelFilter_get_type(BitmapFilterObject* receiver, MethodEnv* env)
{
    const FilterRecord& f = recordOf(receiver);
    // onTop is tested first. With it off, inner tells the two one-sided types apart, so a string
    // set_type() did not know reads back as "full".
    const char* type = f.onTop ? "full" : (f.inner ? "inner" : "outer");
    return env->toplevel()->core()->internConstantStringLatin1(type);
}

// "inner" and "outer" as named; any other string means both sides ("full").
Atom glimt_filters_BevelFilter_set_type(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    // The null test comes before the string is converted, so the converted copy does not exist yet
    // when the error is thrown.
    if (!value)
        env->toplevel()->throwArgumentError(2007, "type");
    StackUTF8String type(value);
    FilterRecord& f = recordOf(receiver);
    // The comparison is exact. "inner" gives inner alone, "outer" gives neither flag, and "full",
    // "Inner" or an unknown word gives onTop alone. The two flags are therefore never both set by
    // this method.
    f.inner = std::strcmp(type.c_str(), "inner") == 0;
    f.onTop = !f.inner && std::strcmp(type.c_str(), "outer") != 0;
    return undefinedAtom;
}

bool glimt_filters_BevelFilter_get_knockout(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_knockout(receiver, env);
}

Atom glimt_filters_BevelFilter_set_knockout(BitmapFilterObject* receiver, bool value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_knockout(receiver, value, env);
}

// --- glimt.filters.ColorMatrixFilter

Atom glimt_filters_ColorMatrixFilter_iinit(BitmapFilterObject* receiver, ArrayObject* matrix, MethodEnv* env)
{
    recordOf(receiver) = FilterRecord {};
    recordOf(receiver).kind = FilterKind::ColorMatrix;
    // The setter raises an error on null, so it is skipped here, and a filter made without a
    // matrix keeps the record's default one.
    if (matrix)
        glimt_filters_ColorMatrixFilter_set_matrix(receiver, matrix, env);
    return undefinedAtom;
}

Atom glimt_filters_ColorMatrixFilter_cinit(api::display::BitmapFilterClass*, MethodEnv*)
{
    return undefinedAtom;
}

ArrayObject* glimt_filters_ColorMatrixFilter_get_matrix(BitmapFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // A new array is made on each read, so changing an element of it has no effect until the array
    // is assigned back. The values are stored as floats, so 0.1 comes back as the nearest float,
    // slightly above 0.1.
    ArrayObject* values = newArray(env, 20);
    for (float value : recordOf(receiver).matrix)
        values->append(core->doubleToAtom(value));
    return values;
}

// Elements past the array's end are 0; each element goes through ToNumber, which may run
// script code: while it does, the filter refuses another matrix.
Atom glimt_filters_ColorMatrixFilter_set_matrix(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(2007, "matrix");
    // This is reached again when converting an element runs script that sets the matrix of the
    // same filter. The inner call returns without an error and the outer one carries on.
    if (receiver->busy())
        return undefinedAtom;
    receiver->setBusy(true);
    AvmCore* core = env->toplevel()->core();
    // The values are gathered in a local array that starts as zeros, so script running meanwhile
    // still sees the old matrix.
    std::array<float, 20> matrix {};
    // The length is read once, before the conversions, so script that changes the array during
    // them does not alter how many elements are read.
    uint32_t length = value->get_length();
    // Reads at most 20 elements. An array of 5 sets the first 5 and leaves 15 zeros, and elements
    // after the twentieth are ignored.
    for (uint32_t i = 0; i < 20 && i < length; ++i)
        matrix[i] = float(core->atomToNumber(value->getUintProperty(i)));
    // The new matrix is stored in one step, after the last element has been converted.
    recordOf(receiver).matrix = matrix;
    receiver->setBusy(false);
    return undefinedAtom;
}

// --- glimt.display.BitmapData's filters

namespace {

// Used both for a bitmap that is not valid and for a filter that could not be applied.
constexpr int32_t kInvalidBitmapData = 2015;

} // namespace

// The filter's output replaces the receiver's pixels from the destination point moved by
// the filter's reach.
Atom glimt_display_BitmapData_applyFilter(api::display::BitmapDataObject* receiver,
    api::display::BitmapDataObject* source, ScriptObject* sourceRect, ScriptObject* destPoint,
    BitmapFilterObject* filter, MethodEnv* env)
{
    // The null checks come first because the validity test below calls methods on the source.
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkNotNull(filter, "filterObject", env);
    if (!receiver->valid() || !source->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    // The script objects are read before the block that owns the native filter, so an error raised
    // while reading them does not pass through that block.
    foundation::SRECT rect = edgesOf(sourceRect, env);
    foundation::SPOINT at { AvmCore::doubleToInt32(numberProperty(destPoint, "x", env)),
        AvmCore::doubleToInt32(numberProperty(destPoint, "y", env)) };
    // Carries the outcome out of the block, so that the native filter is already destroyed when
    // the failure is reported.
    bool applied = false;
    {
        // Nothing with a destructor may live where the error is thrown.
        std::unique_ptr<glimt::render::SurfaceFilter> pixels = glimt::render::makeSurfaceFilter(filter->record());
        applied = receiver->applyFilter(*source, rect, at, *pixels);
    }
    if (!applied)
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    return undefinedAtom;
}

ScriptObject* glimt_display_BitmapData_generateFilterRect(
    api::display::BitmapDataObject* receiver, ScriptObject* sourceRect, BitmapFilterObject* filter, MethodEnv* env)
{
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(filter, "filterObject", env);
    if (!receiver->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapData);
    // The rectangle is clipped to the bitmap before the filter's reach is added, so the parts
    // outside it do not count towards the result.
    foundation::SRECT rect = foundation::SRECT::intersect(edgesOf(sourceRect, env), receiver->bounds());
    foundation::SRECT output = foundation::SRECT::empty();
    {
        // The native filter is needed just to compute the area, and the block ends its life
        // straight after. No pixels are changed.
        std::unique_ptr<glimt::render::SurfaceFilter> pixels = glimt::render::makeSurfaceFilter(filter->record());
        output = api::display::BitmapDataObject::filterRect(rect, *pixels);
    }
    // An empty result is returned as four zeros, not as the edge values that mark a rectangle as
    // empty.
    if (output.isEmpty())
        return newWithNumbers(env, ApiClass::Rectangle, { 0, 0, 0, 0 });
    // Turns edges into position and size: edges of -4, -4, 104 and 54 give (-4, -4, 108, 58). The
    // subtraction is done in doubles, so widely separated edges cannot overflow an integer.
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(output.xmin), double(output.ymin), double(output.xmax) - output.xmin,
            double(output.ymax) - output.ymin });
}

// --- glimt.display.DisplayObject.filters

// Fresh filters of the node's list, in order; kinds without a class are left out.
ArrayObject* glimt_display_DisplayObject_get_filters(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* list = newArray(env);
    movie::SObject* node = api::display::DisplayTree(eventsOf(env)).nodeOf(receiver);
    // A receiver without a node gives no bytes, and so an empty array instead of an error.
    std::vector<uint8_t> bytes = node ? movie::DisplayProperties::getFilters(*node) : std::vector<uint8_t> {};
    std::vector<FilterRecord> records;
    glimt::render::readFilterList(bytes.data(), bytes.size(), records);
    for (const FilterRecord& record : records) {
        // Each filter is built from a copy of the stored settings. Changing one in the returned
        // array does not affect the node until the array is assigned to filters again.
        if (BitmapFilterObject* filter = newFilter(record, env))
            list->append(filter->toAtom());
    }
    return list;
}

// Each element must be a filter (error 2005; the ones before it are kept); their settings
// are copied into the node's list, which the render pass draws.
Atom glimt_display_DisplayObject_set_filters(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    movie::SObject* node = api::display::DisplayTree(eventsOf(env)).nodeOf(receiver);
    // Nothing is done without a node, or when null is assigned to a node that has no
    // cacheSurface(). In the remaining null case the code goes on and stores an empty list.
    if (!node || (!value && !node->cacheSurface()))
        return undefinedAtom;
    api::display::EventSystem& events = eventsOf(env);
    uint32_t length = value ? value->get_length() : 0;
    uint32_t accepted = 0;
    // Counts the filters at the start of the array and stops at the first element that is not one.
    // For blur, glow, a string and another blur it gives 2, so the last blur is not considered.
    while (accepted < length
        && events.isInstanceOf(api::display::objectOfAtom(value->getUintProperty(accepted)), ApiClass::BitmapFilter))
        ++accepted;
    {
        // Nothing with a destructor may live where the error is thrown.
        std::vector<FilterRecord> records;
        // The cast is valid because the loop above tested these same positions. Copying the record
        // detaches the node from the script's filter objects.
        for (uint32_t i = 0; i < accepted; ++i)
            records.push_back(
                static_cast<BitmapFilterObject*>(api::display::objectOfAtom(value->getUintProperty(i)))->record());
        // With no filters the node gets zero bytes, and not an encoded list of length zero.
        movie::DisplayProperties::setFilters(
            *node, records.empty() ? std::vector<uint8_t> {} : glimt::render::writeFilterList(records));
    }
    // The check comes after the list is stored, which is why the filters before the wrong element
    // stay in effect although the script sees an error.
    if (accepted < length) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectType, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("Filter"));
    }
    return undefinedAtom;
}

} // namespace pondrak::playerlib
