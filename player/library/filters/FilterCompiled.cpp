// The compiled methods of the filter classes: accessors that convert, clamp and store into
// the engine filter each script filter object holds (glimt::render::BitmapFilterImpl), fresh
// script filters made from engine filters, and DisplayObject.filters, which writes the list
// into the node's filter bytes that the render pass draws.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/BitmapDataObject.h"
#include "api/display/BitmapFilterObject.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "movie/display/DisplayProperties.h"
#include "movie/display/SObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/FilterBandWorkers.h"
#include "player/globals/BackgroundWork.h"
#include "player/globals/CTGlobals.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/display/ShaderJobObject.h"
#include "shared/messages/PlayerErrors.h"
#include "render/software/FilterList.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Exception.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::BitmapFilterObject;
using glimt::render::BitmapFilterImpl;
using glimt::render::FilterKind;
using glimt::render::FilterRecord;

namespace {

// --- The engine filters behind the accessors. Each accessor is declared only by the classes
// whose filter has the property, so the casts below hold.

glimt::render::DropShadowFilterImpl& shadowOf(BitmapFilterObject* receiver)
{
    // The cast is unchecked: the receiver must hold a drop shadow, glow, bevel or gradient filter.
    // An object without an engine filter must not come here either, since the pointer is
    // dereferenced at once.
    return static_cast<glimt::render::DropShadowFilterImpl&>(*receiver->getFilter());
}

// Read access for the getters, kept apart from editShadow so that a mere read does not go through
// editSettings().
const glimt::render::ShadowSettings& shadowSettings(BitmapFilterObject* receiver)
{
    return shadowOf(receiver).settings();
}

// Writes to a shadow's settings go through editSettings(). Callers change the fields of the
// returned reference directly, so a value has to be converted or clamped before it is stored.
glimt::render::ShadowSettings& editShadow(BitmapFilterObject* receiver)
{
    return shadowOf(receiver).editSettings();
}

// Blurs and quality: a blur filter's or a shadow's.
glimt::render::BlurFilterImpl* blurFilterOf(BitmapFilterObject* receiver)
{
    // Null for a filter that is not a blur; the callers take that as the sign to use the shadow
    // settings instead.
    return dynamic_cast<glimt::render::BlurFilterImpl*>(receiver->getFilter());
}

// A blur filter keeps its blur behind accessors of its own, the shadow family in ShadowSettings,
// so the kind decides where to read. A receiver of neither kind must not reach the fallback, whose
// cast is unchecked.
double blurXOf(BitmapFilterObject* receiver)
{
    if (auto* blur = blurFilterOf(receiver))
        return blur->blurX();
    return shadowSettings(receiver).blurX;
}

double blurYOf(BitmapFilterObject* receiver)
{
    if (auto* blur = blurFilterOf(receiver))
        return blur->blurY();
    return shadowSettings(receiver).blurY;
}

// Takes both axes at once because BlurFilterImpl sets them together. The values are passed on as
// given, so the callers clamp first.
void setBlurOf(BitmapFilterObject* receiver, double blurX, double blurY)
{
    if (auto* blur = blurFilterOf(receiver)) {
        blur->setBlur(blurX, blurY);
        return;
    }
    glimt::render::ShadowSettings& s = editShadow(receiver);
    s.blurX = blurX;
    s.blurY = blurY;
}

int32_t qualityOf(BitmapFilterObject* receiver)
{
    if (auto* blur = blurFilterOf(receiver))
        return blur->quality();
    return shadowSettings(receiver).quality;
}

// Passes the quality on unclamped; setQuality clamps it before the call. The constructors of the
// shadow family do not come through here but write the field in initShadow, with the same clamp.
void setQualityOf(BitmapFilterObject* receiver, int32_t quality)
{
    if (auto* blur = blurFilterOf(receiver))
        blur->setQuality(quality);
    else
        editShadow(receiver).quality = quality;
}

// The colour of the color and alpha properties: a shadow's (a bevel's highlight), a
// convolution's or a displacement's.
uint32_t colourOf(BitmapFilterObject* receiver)
{
    // One word holds both properties, alpha in the top byte and RGB in the low 24 bits. The two
    // dynamic casts come first because neither kind belongs to the shadow family, for which the
    // unchecked cast behind the last line is meant.
    BitmapFilterImpl* filter = receiver->getFilter();
    if (auto* convolution = dynamic_cast<glimt::render::ConvolutionFilterImpl*>(filter))
        return convolution->settings().color;
    if (auto* displacement = dynamic_cast<glimt::render::DisplacementMapFilterImpl*>(filter))
        return displacement->settings().color;
    return shadowSettings(receiver).colour;
}

// Replaces the whole word, alpha included. A caller that means to change only one part must merge
// it with colourOf first, as setColor and setAlpha do. The kinds are told apart in the same way as
// in colourOf, so a read finds what was written.
void setColourOf(BitmapFilterObject* receiver, uint32_t colour)
{
    BitmapFilterImpl* filter = receiver->getFilter();
    if (auto* convolution = dynamic_cast<glimt::render::ConvolutionFilterImpl*>(filter))
        convolution->editSettings().color = colour;
    else if (auto* displacement = dynamic_cast<glimt::render::DisplacementMapFilterImpl*>(filter))
        displacement->editSettings().color = colour;
    else
        editShadow(receiver).colour = colour;
}

double alphaOf(uint32_t colour)
{
    // A byte of 255 gives exactly 1 and 128 gives about 0.502, so an alpha read back is a multiple
    // of 1/255 and may differ a little from the number that was set. The word is unsigned, so the
    // shift brings in no sign bits.
    return (colour >> 24) / 255.0;
}

// --- The shared property rules

double getDistance(BitmapFilterObject* receiver)
{
    return shadowSettings(receiver).distance;
}

Atom setDistance(BitmapFilterObject* receiver, double value)
{
    // Passed on as given: unlike blur and quality, the distance gets no clamp here.
    editShadow(receiver).distance = value;
    return undefinedAtom;
}

double getAngle(BitmapFilterObject* receiver)
{
    // The settings hold the angle in the engine's form, and filterAngleDegrees turns it back into
    // the degrees that scripts use.
    return glimt::render::filterAngleDegrees(shadowSettings(receiver).angle);
}

Atom setAngle(BitmapFilterObject* receiver, double value)
{
    // The counterpart of getAngle: the script's degrees become the engine's form before they are
    // stored, as initShadow does for a constructor's argument.
    editShadow(receiver).angle = glimt::render::filterAngleOf(value);
    return undefinedAtom;
}

uint32_t getColor(BitmapFilterObject* receiver)
{
    // The mask drops the alpha byte: a stored 0x80FF0000 reads as 0xFF0000.
    return colourOf(receiver) & 0xFFFFFF;
}

Atom setColor(BitmapFilterObject* receiver, uint32_t value)
{
    // Reads, merges and writes back, so that the alpha survives a change of RGB. With 0x80FF0000
    // stored, setting 0x00FF00 gives 0x8000FF00.
    setColourOf(receiver, glimt::render::withFilterRgb(colourOf(receiver), value));
    return undefinedAtom;
}

double getAlpha(BitmapFilterObject* receiver)
{
    return alphaOf(colourOf(receiver));
}

Atom setAlpha(BitmapFilterObject* receiver, double value)
{
    // The mirror of setColor: RGB stays and the alpha byte is replaced, so a script can set color
    // and alpha in either order with the same result.
    setColourOf(receiver, glimt::render::withFilterAlpha(colourOf(receiver), value));
    return undefinedAtom;
}

double getBlurX(BitmapFilterObject* receiver)
{
    return blurXOf(receiver);
}

Atom setBlurX(BitmapFilterObject* receiver, double value)
{
    // Only the new axis is clamped; the other is read back and passed through unchanged, since
    // setBlurOf writes both. From a blur of 4 by 4, setting 10 here stores the clamped 10 by 4.
    setBlurOf(receiver, glimt::render::clampFilterBlur(value), blurYOf(receiver));
    return undefinedAtom;
}

double getBlurY(BitmapFilterObject* receiver)
{
    return blurYOf(receiver);
}

Atom setBlurY(BitmapFilterObject* receiver, double value)
{
    // The stored horizontal blur goes back in as it was, so setting the two properties one after
    // the other has the same effect as setting them together.
    setBlurOf(receiver, blurXOf(receiver), glimt::render::clampFilterBlur(value));
    return undefinedAtom;
}

int32_t getQuality(BitmapFilterObject* receiver)
{
    return qualityOf(receiver);
}

Atom setQuality(BitmapFilterObject* receiver, int32_t value)
{
    // A number out of range is quietly adjusted and raises no script error.
    setQualityOf(receiver, glimt::render::clampFilterQuality(value));
    return undefinedAtom;
}

double getStrength(BitmapFilterObject* receiver)
{
    // Strength is stored in units of 1/256, so a stored 512 reads as 2 and a stored 384 as 1.5.
    return shadowSettings(receiver).strength / 256.0;
}

Atom setStrength(BitmapFilterObject* receiver, double value)
{
    // filterStrengthOf does the scaling that getStrength undoes; storing the script's number
    // directly would make it read back 256 times too small.
    editShadow(receiver).strength = glimt::render::filterStrengthOf(value);
    return undefinedAtom;
}

bool getInner(BitmapFilterObject* receiver)
{
    // Drop shadow and glow expose this flag by itself; the bevel and the two gradient filters set
    // it through type, together with onTop.
    return shadowSettings(receiver).inner;
}

Atom setInner(BitmapFilterObject* receiver, bool value)
{
    editShadow(receiver).inner = value;
    return undefinedAtom;
}

bool getKnockout(BitmapFilterObject* receiver)
{
    return shadowSettings(receiver).knockout;
}

Atom setKnockout(BitmapFilterObject* receiver, bool value)
{
    editShadow(receiver).knockout = value;
    return undefinedAtom;
}

String* getType(BitmapFilterObject* receiver, MethodEnv* env)
{
    const glimt::render::ShadowSettings& s = shadowSettings(receiver);
    // onTop is tested first because setType leaves inner false for "full"; a test of inner alone
    // would report such a filter as "outer".
    const char* type = s.onTop ? "full" : (s.inner ? "inner" : "outer");
    return env->toplevel()->core()->internConstantStringLatin1(type);
}

// "inner" and "outer" as named; any other string means both sides ("full").
Atom setType(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "type");
    bool inner, outer;
    {
        // The block ends the converted string's life before the settings are touched. strcmp makes
        // the match exact and case-sensitive, so "Inner" counts as "full".
        StackUTF8String type(value);
        inner = std::strcmp(type.c_str(), "inner") == 0;
        outer = std::strcmp(type.c_str(), "outer") == 0;
    }
    glimt::render::ShadowSettings& s = editShadow(receiver);
    // The two flags give three states: "inner" has inner set and onTop clear, "outer" has both
    // clear, and another string has onTop set and inner clear. Both are written each time, so
    // nothing of the former type remains.
    s.inner = inner;
    s.onTop = !inner && !outer;
    return undefinedAtom;
}

// The class whose fresh objects stand for a filter of the kind.
ApiClass classOfKind(FilterKind kind)
{
    // There is no default case, so a compiler that checks switches over enums can warn when a kind
    // is added without a class.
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
    case FilterKind::Convolution:
        return ApiClass::ConvolutionFilter;
    case FilterKind::DisplacementMap:
        return ApiClass::DisplacementMapFilter;
    case FilterKind::GradientGlow:
        return ApiClass::GradientGlowFilter;
    case FilterKind::GradientBevel:
        return ApiClass::GradientBevelFilter;
    case FilterKind::Shader:
        return ApiClass::ShaderFilter;
    }
    // Count is no real class but the answer for a kind outside the cases; newFilter turns it into
    // a null object.
    return ApiClass::Count;
}

// A new script filter of the filter's class, constructed with no arguments and given a copy
// of the filter's parameters.
BitmapFilterObject* newFilter(const BitmapFilterImpl& source, MethodEnv* env)
{
    // The class is settled before anything is constructed, and a kind with no class gives null.
    // Callers that walk a list must allow for that, as the getter of DisplayObject.filters does by
    // skipping the entry.
    ApiClass cls = classOfKind(source.movieType());
    if (cls == ApiClass::Count)
        return nullptr;
    // The first slot of the argument vector belongs to the receiver and is not counted, so a call
    // with 0 arguments still passes one atom.
    Atom argv[] = { nullObjectAtom };
    auto* made
        = static_cast<BitmapFilterObject*>(api::display::objectOfAtom(eventsOf(env).apiClass(cls)->construct(0, argv)));
    // The new object has an engine filter of its own from its constructor and takes over the
    // parameters of source. It does not hold source itself, which may belong to a node's list and
    // go away with it.
    made->getFilter()->assign(source);
    return made;
}

ArrayObject* newArray(MethodEnv* env, uint32_t capacity = 0)
{
    // Callers append each value themselves, so the capacity is a size given in advance and may be
    // left at 0 when the count is not known, as for DisplayObject.filters.
    return static_cast<ArrayClass*>(builtinClassOf(env, BuiltinClassId::Array))->newArray(capacity);
}

// The shadow family's settings from a constructor's arguments, over the class's defaults (the
// gradient filters keep their unused colour).
void initShadow(BitmapFilterObject* receiver, double distance, double angle, double blurX, double blurY,
    double strength, int32_t quality, bool inner, bool knockout)
{
    // The colour, the second colour, showObject and onTop are left alone, so a constructor that
    // takes them must set them itself. Angle, blur, strength and quality go through the same
    // converters as the property setters, so a constructor argument and a later assignment of the
    // same number store the same value.
    glimt::render::ShadowSettings& s = editShadow(receiver);
    s.distance = distance;
    s.angle = glimt::render::filterAngleOf(angle);
    s.blurX = glimt::render::clampFilterBlur(blurX);
    s.blurY = glimt::render::clampFilterBlur(blurY);
    s.strength = glimt::render::filterStrengthOf(strength);
    s.quality = glimt::render::clampFilterQuality(quality);
    s.inner = inner;
    s.knockout = knockout;
}

// Numbers of a script Array into floats: elements past the array's end are 0; each element
// goes through ToNumber, which may run script code.
void readFloats(ArrayObject* values, float* out, size_t count, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The length is read once, before script code can run. What bounds the writes to out is count,
    // not this length: an array of 2 numbers read with a count of 4 gives those 2 and then two
    // zeros, and elements from count on are not looked at.
    uint32_t length = values->get_length();
    for (uint32_t i = 0; i < count; ++i)
        out[i] = i < length ? float(core->atomToNumber(values->getUintProperty(i))) : 0.0f;
}

// readFloats with the filter marked busy, so that script code run by ToNumber cannot set
// another matrix meanwhile; the mark is cleared however the conversion ends, a throw included
// (it goes on once the mark is gone), so that a failed set does not lock the matrix for good.
[[gnu::noinline]] void readFloatsWhileBusy(
    BitmapFilterObject* receiver, ArrayObject* values, float* out, size_t count, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // Set before the first element is converted. The setters of the matrix and of the kernel's
    // size test this mark and do nothing while it stands.
    receiver->setBusy(true);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    // A script error arrives here by longjmp, not as a C++ exception. receiver and core are not
    // changed after setjmp, so they still hold their values when control comes back a second time
    // with a nonzero result.
    if (setjmp(frame.jumpBuffer) == 0) {
        readFloats(values, out, count, env);
        // The frame is closed on the normal path too; left open, it would refer to a jump buffer
        // in a stack frame that has returned.
        frame.endTry();
        receiver->setBusy(false);
        return;
    }
    frame.beginCatch();
    receiver->setBusy(false);
    // Thrown again so that the script sees its own error. The caller's lines after
    // readFloatsWhileBusy do not run then, so a failed conversion leaves the stored matrix as it
    // was.
    core->throwException(core->pendingException());
}

} // namespace

// --- glimt.filters.BitmapFilter

// A plain BitmapFilter copies as another plain one.
BitmapFilterObject* glimt_filters_BitmapFilter_clone(BitmapFilterObject* receiver, MethodEnv* env)
{
    // The copy's class comes from the kind of the engine filter, not from the class of the
    // receiver, so an object of a script subclass is copied as the built-in class of its kind.
    if (const BitmapFilterImpl* filter = receiver->getFilter())
        return newFilter(*filter, env);
    Atom argv[] = { nullObjectAtom };
    return static_cast<BitmapFilterObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapFilter)->construct(0, argv)));
}

// --- glimt.filters.BlurFilter

Atom glimt_filters_BlurFilter_iinit(
    api::display::BlurFilterObject* receiver, double blurX, double blurY, int32_t quality, MethodEnv*)
{
    // Each value goes through the same clamp as in its property setter, so constructing a blur and
    // assigning the properties afterwards give the same filter.
    glimt::render::BlurFilterImpl& f = receiver->filter();
    f.setBlur(glimt::render::clampFilterBlur(blurX), glimt::render::clampFilterBlur(blurY));
    f.setQuality(glimt::render::clampFilterQuality(quality));
    return undefinedAtom;
}

// The accessors of the filter classes mostly forward to the shared helpers above, which find the
// right settings from the kind of engine filter. A rule changed in a helper therefore changes for
// each class that forwards to it.
double glimt_filters_BlurFilter_get_blurX(api::display::BlurFilterObject* receiver, MethodEnv*)
{
    return getBlurX(receiver);
}

Atom glimt_filters_BlurFilter_set_blurX(api::display::BlurFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_BlurFilter_get_blurY(api::display::BlurFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_BlurFilter_set_blurY(api::display::BlurFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

int32_t glimt_filters_BlurFilter_get_quality(api::display::BlurFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

// For this class the helper ends in BlurFilterImpl::setQuality; for the shadow family the same
// helper writes the quality field of the settings.
Atom glimt_filters_BlurFilter_set_quality(api::display::BlurFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

// --- glimt.filters.DropShadowFilter

Atom glimt_filters_DropShadowFilter_iinit(api::display::DropShadowFilterObject* receiver, double distance,
    double angle, uint32_t color, double alpha, double blurX, double blurY, double strength, int32_t quality,
    bool inner, bool knockout, bool hideObject, MethodEnv*)
{
    // initShadow leaves showObject and the colour alone, so the two statements after it complete
    // the settings.
    initShadow(receiver, distance, angle, blurX, blurY, strength, quality, inner, knockout);
    // The script property says what to hide and the engine field what to show, so the flag is
    // inverted here and in both hideObject accessors.
    editShadow(receiver).showObject = !hideObject;
    // Built up from 0, so nothing of the default colour is left: withFilterRgb fills the low 24
    // bits and withFilterAlpha the top byte. Colour 0xFF0000 with alpha 1 gives 0xFFFF0000.
    setColourOf(receiver, glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, color), alpha));
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_distance(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getDistance(receiver);
}

Atom glimt_filters_DropShadowFilter_set_distance(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setDistance(receiver, value);
}

double glimt_filters_DropShadowFilter_get_angle(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getAngle(receiver);
}

Atom glimt_filters_DropShadowFilter_set_angle(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setAngle(receiver, value);
}

uint32_t glimt_filters_DropShadowFilter_get_color(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getColor(receiver);
}

Atom glimt_filters_DropShadowFilter_set_color(api::display::DropShadowFilterObject* receiver, uint32_t value, MethodEnv*)
{
    return setColor(receiver, value);
}

double glimt_filters_DropShadowFilter_get_alpha(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getAlpha(receiver);
}

Atom glimt_filters_DropShadowFilter_set_alpha(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setAlpha(receiver, value);
}

double glimt_filters_DropShadowFilter_get_blurX(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getBlurX(receiver);
}

Atom glimt_filters_DropShadowFilter_set_blurX(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_DropShadowFilter_get_blurY(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_DropShadowFilter_set_blurY(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

double glimt_filters_DropShadowFilter_get_strength(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getStrength(receiver);
}

Atom glimt_filters_DropShadowFilter_set_strength(api::display::DropShadowFilterObject* receiver, double value, MethodEnv*)
{
    return setStrength(receiver, value);
}

int32_t glimt_filters_DropShadowFilter_get_quality(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

Atom glimt_filters_DropShadowFilter_set_quality(api::display::DropShadowFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

bool glimt_filters_DropShadowFilter_get_inner(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getInner(receiver);
}

Atom glimt_filters_DropShadowFilter_set_inner(api::display::DropShadowFilterObject* receiver, bool value, MethodEnv*)
{
    return setInner(receiver, value);
}

bool glimt_filters_DropShadowFilter_get_knockout(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    return getKnockout(receiver);
}

Atom glimt_filters_DropShadowFilter_set_knockout(api::display::DropShadowFilterObject* receiver, bool value, MethodEnv*)
{
    return setKnockout(receiver, value);
}

bool glimt_filters_DropShadowFilter_get_hideObject(api::display::DropShadowFilterObject* receiver, MethodEnv*)
{
    // Inverted to match the setter; with the inversion in only one of the two, the property would
    // read back as the opposite of what was set.
    return !shadowSettings(receiver).showObject;
}

Atom glimt_filters_DropShadowFilter_set_hideObject(
    api::display::DropShadowFilterObject* receiver, bool value, MethodEnv*)
{
    editShadow(receiver).showObject = !value;
    return undefinedAtom;
}

// --- glimt.filters.GlowFilter: a shadow that does not move.

Atom glimt_filters_GlowFilter_iinit(api::display::GlowFilterObject* receiver, uint32_t color, double alpha,
    double blurX, double blurY, double strength, int32_t quality, bool inner, bool knockout, MethodEnv*)
{
    // Distance and angle are passed as 0, which leaves the glow centred on the object. The class
    // has no accessors for them here, so a script cannot move the glow afterwards.
    initShadow(receiver, 0, 0, blurX, blurY, strength, quality, inner, knockout);
    // The colour is replaced whole, as in the drop shadow's constructor, so its alpha comes from
    // the argument and not from the default.
    setColourOf(receiver, glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, color), alpha));
    return undefinedAtom;
}

uint32_t glimt_filters_GlowFilter_get_color(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getColor(receiver);
}

Atom glimt_filters_GlowFilter_set_color(api::display::GlowFilterObject* receiver, uint32_t value, MethodEnv*)
{
    return setColor(receiver, value);
}

double glimt_filters_GlowFilter_get_alpha(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getAlpha(receiver);
}

Atom glimt_filters_GlowFilter_set_alpha(api::display::GlowFilterObject* receiver, double value, MethodEnv*)
{
    return setAlpha(receiver, value);
}

double glimt_filters_GlowFilter_get_blurX(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    // The cast to a blur filter fails for a glow, so the shared helper answers from the shadow
    // settings.
    return getBlurX(receiver);
}

Atom glimt_filters_GlowFilter_set_blurX(api::display::GlowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_GlowFilter_get_blurY(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_GlowFilter_set_blurY(api::display::GlowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

double glimt_filters_GlowFilter_get_strength(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getStrength(receiver);
}

Atom glimt_filters_GlowFilter_set_strength(api::display::GlowFilterObject* receiver, double value, MethodEnv*)
{
    return setStrength(receiver, value);
}

int32_t glimt_filters_GlowFilter_get_quality(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

Atom glimt_filters_GlowFilter_set_quality(api::display::GlowFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

bool glimt_filters_GlowFilter_get_inner(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    // Only the inner flag is reported. A glow has no type property, so onTop does not show in its
    // accessors.
    return getInner(receiver);
}

Atom glimt_filters_GlowFilter_set_inner(api::display::GlowFilterObject* receiver, bool value, MethodEnv*)
{
    return setInner(receiver, value);
}

bool glimt_filters_GlowFilter_get_knockout(api::display::GlowFilterObject* receiver, MethodEnv*)
{
    return getKnockout(receiver);
}

Atom glimt_filters_GlowFilter_set_knockout(api::display::GlowFilterObject* receiver, bool value, MethodEnv*)
{
    return setKnockout(receiver, value);
}

// --- glimt.filters.BevelFilter: the highlight is the colour, the shadow side the second colour.

Atom glimt_filters_BevelFilter_iinit(api::display::BevelFilterObject* receiver, double distance, double angle,
    uint32_t highlightColor, double highlightAlpha, uint32_t shadowColor, double shadowAlpha, double blurX,
    double blurY, double strength, int32_t quality, String* type, bool knockout, MethodEnv* env)
{
    // inner is passed as true only as a start: setType below writes inner and onTop from the type
    // argument, so this value stays only if a null type makes setType throw.
    initShadow(receiver, distance, angle, blurX, blurY, strength, quality, true, knockout);
    // The highlight goes into the main colour, which is why highlightColor and highlightAlpha can
    // use the shared helpers for color and alpha.
    setColourOf(
        receiver, glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, highlightColor), highlightAlpha));
    // The shadow side has a word of its own with the same layout. The shared colour helpers do not
    // reach it, so its accessors below edit secondColour directly.
    editShadow(receiver).secondColour
        = glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, shadowColor), shadowAlpha);
    // A null type throws here, when the other arguments are already stored. The gradient
    // constructors differ: they pass over a null type.
    setType(receiver, type, env);
    return undefinedAtom;
}

double glimt_filters_BevelFilter_get_distance(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getDistance(receiver);
}

Atom glimt_filters_BevelFilter_set_distance(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setDistance(receiver, value);
}

double glimt_filters_BevelFilter_get_angle(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getAngle(receiver);
}

Atom glimt_filters_BevelFilter_set_angle(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setAngle(receiver, value);
}

uint32_t glimt_filters_BevelFilter_get_highlightColor(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getColor(receiver);
}

Atom glimt_filters_BevelFilter_set_highlightColor(api::display::BevelFilterObject* receiver, uint32_t value, MethodEnv*)
{
    return setColor(receiver, value);
}

double glimt_filters_BevelFilter_get_highlightAlpha(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getAlpha(receiver);
}

Atom glimt_filters_BevelFilter_set_highlightAlpha(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setAlpha(receiver, value);
}

double glimt_filters_BevelFilter_get_blurX(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getBlurX(receiver);
}

Atom glimt_filters_BevelFilter_set_blurX(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_BevelFilter_get_blurY(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_BevelFilter_set_blurY(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

double glimt_filters_BevelFilter_get_strength(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getStrength(receiver);
}

Atom glimt_filters_BevelFilter_set_strength(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    return setStrength(receiver, value);
}

int32_t glimt_filters_BevelFilter_get_quality(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

Atom glimt_filters_BevelFilter_set_quality(api::display::BevelFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

String* glimt_filters_BevelFilter_get_type(api::display::BevelFilterObject* receiver, MethodEnv* env)
{
    // Reports the flags and not the string that was set: after an assignment of "both" this
    // returns "full".
    return getType(receiver, env);
}

Atom glimt_filters_BevelFilter_set_type(api::display::BevelFilterObject* receiver, String* value, MethodEnv* env)
{
    return setType(receiver, value, env);
}

bool glimt_filters_BevelFilter_get_knockout(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    return getKnockout(receiver);
}

Atom glimt_filters_BevelFilter_set_knockout(api::display::BevelFilterObject* receiver, bool value, MethodEnv*)
{
    return setKnockout(receiver, value);
}

uint32_t glimt_filters_BevelFilter_get_shadowColor(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    // The same mask as in getColor, applied to the second colour; its alpha is reported by
    // shadowAlpha.
    return shadowSettings(receiver).secondColour & 0xFFFFFF;
}

Atom glimt_filters_BevelFilter_set_shadowColor(api::display::BevelFilterObject* receiver, uint32_t value, MethodEnv*)
{
    glimt::render::ShadowSettings& s = editShadow(receiver);
    // Merged into the stored word so that the shadow's alpha is kept; storing value directly would
    // replace the alpha with the top byte of value.
    s.secondColour = glimt::render::withFilterRgb(s.secondColour, value);
    return undefinedAtom;
}

double glimt_filters_BevelFilter_get_shadowAlpha(api::display::BevelFilterObject* receiver, MethodEnv*)
{
    // The same scale as for the highlight: a top byte of 0x40 reads as 64/255, about 0.251.
    return alphaOf(shadowSettings(receiver).secondColour);
}

Atom glimt_filters_BevelFilter_set_shadowAlpha(api::display::BevelFilterObject* receiver, double value, MethodEnv*)
{
    glimt::render::ShadowSettings& s = editShadow(receiver);
    // Only the second colour's top byte changes; the highlight's alpha lives in the main colour
    // and is not touched.
    s.secondColour = glimt::render::withFilterAlpha(s.secondColour, value);
    return undefinedAtom;
}

// --- glimt.filters.ColorMatrixFilter

Atom glimt_filters_ColorMatrixFilter_iinit(
    api::display::ColorMatrixFilterObject* receiver, ArrayObject* matrix, MethodEnv* env)
{
    // A null matrix leaves the one the engine filter started with, whereas assigning null to the
    // property later is an ArgumentError.
    if (matrix)
        glimt_filters_ColorMatrixFilter_set_matrix(receiver, matrix, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_ColorMatrixFilter_get_matrix(api::display::ColorMatrixFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // A new array on each read: changing its elements does nothing to the filter until the array
    // is assigned back.
    ArrayObject* values = newArray(env, 20);
    for (float value : receiver->filter().matrix())
        values->append(core->doubleToAtom(value));
    return values;
}

// Elements past the array's end are 0; each element goes through ToNumber, which may run
// script code: while it does, the filter refuses another matrix.
Atom glimt_filters_ColorMatrixFilter_set_matrix(
    api::display::ColorMatrixFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "matrix");
    // Busy means that a conversion for this same filter is under way further up the stack. The
    // inner assignment is dropped without an error, and the outer one goes on to store its own
    // values.
    if (receiver->busy())
        return undefinedAtom;
    // Local until the conversion is complete, so the filter's matrix is replaced in one step and
    // an error halfway leaves the old one whole. An array of 3 numbers gives those 3 and zeros for
    // the rest.
    glimt::render::ColorMatrixFilterImpl::Matrix matrix {};
    readFloatsWhileBusy(receiver, value, matrix.data(), matrix.size(), env);
    receiver->filter().setMatrix(matrix);
    return undefinedAtom;
}

// --- glimt.filters.ConvolutionFilter

namespace {

// The kernel's storage only grows: it keeps the largest columns x rows reached, values at
// their linear positions.
void resizeKernel(glimt::render::ConvolutionSettings& s)
{
    // Each side is at most 15, so at most 225 values are wanted. A 3 by 3 kernel set to 2 by 2
    // keeps its 9 values, and a return to 3 by 3 finds them again; going on to 4 by 4 appends 7
    // zeros.
    size_t wanted = size_t(s.matrixX) * size_t(s.matrixY);
    if (s.matrix.size() < wanted)
        s.matrix.resize(wanted, 0.0f);
}

int32_t kernelSide(double value)
{
    // std::clamp would hand a NaN through, and converting it to int32_t is undefined, so NaN is
    // taken as 0 first.
    if (std::isnan(value))
        return 0;
    // Truncated toward zero and then held to 0 to 15: 3.9 gives 3, -2 gives 0, 20 gives 15.
    // set_matrix relies on the upper limit, since its buffer has room for 15 by 15 values.
    // Infinities are clamped before the cast, so the conversion to int32_t is in range.
    return int32_t(std::clamp(std::trunc(value), 0.0, 15.0));
}

} // namespace

Atom glimt_filters_ConvolutionFilter_iinit(api::display::ConvolutionFilterObject* receiver, double matrixX,
    double matrixY, ArrayObject* matrix, double divisor, double bias, bool preserveAlpha, bool clamp, uint32_t color,
    double alpha, MethodEnv* env)
{
    // This reference is used for plain stores only. The matrix comes last, through its own setter,
    // because converting it may run script code.
    glimt::render::ConvolutionSettings& s = receiver->filter().editSettings();
    s.matrixX = kernelSide(matrixX);
    s.matrixY = kernelSide(matrixY);
    // Needed before the matrix is assigned: set_matrix fills only as many places as the storage
    // has, so the storage must first be large enough for the size just set.
    resizeKernel(s);
    s.divisor = float(divisor);
    s.bias = float(bias);
    s.preserveAlpha = preserveAlpha;
    s.clamp = clamp;
    s.color = glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, color), alpha);
    // Skipped for null, which the setter would refuse; the kernel then keeps the values it has
    // after resizeKernel.
    if (matrix)
        glimt_filters_ConvolutionFilter_set_matrix(receiver, matrix, env);
    return undefinedAtom;
}

// Every stored value, which after a shrink is more than columns x rows.
ArrayObject* glimt_filters_ConvolutionFilter_get_matrix(api::display::ConvolutionFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The size comes from the storage and not from the sides, so a 3 by 3 kernel shrunk to 2 by 2
    // still returns 9 values.
    const std::vector<float>& kernel = receiver->filter().settings().matrix;
    ArrayObject* values = newArray(env, uint32_t(kernel.size()));
    for (float value : kernel)
        values->append(core->doubleToAtom(value));
    return values;
}

Atom glimt_filters_ConvolutionFilter_set_matrix(
    api::display::ConvolutionFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "matrix");
    // An assignment from script code that runs inside another conversion of this filter ends here,
    // without an error and without effect.
    if (receiver->busy())
        return undefinedAtom;
    // ToNumber may run script code that changes the size: the values land in the size read
    // after the conversion, in a buffer of the size before it.
    size_t count = receiver->filter().settings().matrix.size();
    // A plain array, since ToNumber may throw by longjmp, which would skip the destructor of a
    // vector and leak its memory.
    float values[15 * 15];
    // The kernel decides how many elements are read, not the array. Assigning [1, 2] to a kernel
    // of 9 values gives 1, 2 and seven zeros; elements beyond the kernel's storage are not
    // converted at all.
    readFloatsWhileBusy(receiver, value, values, std::min<size_t>(count, 15 * 15), env);
    // Fetched after the conversion: a reference held across script code could be stale if the
    // vector had been resized in between.
    std::vector<float>& kernel = receiver->filter().editSettings().matrix;
    // Bounded by the values that were converted, by the places there are now and by the buffer, so
    // neither side is overrun if the storage changed size. Places beyond the converted values keep
    // what they had.
    for (size_t i = 0; i < count && i < kernel.size() && i < 15 * 15; ++i)
        kernel[i] = values[i];
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_matrixX(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    // The stored side is a whole number, so a width assigned as 3.9 reads back as 3.
    return receiver->filter().settings().matrixX;
}

Atom glimt_filters_ConvolutionFilter_set_matrixX(
    api::display::ConvolutionFilterObject* receiver, double value, MethodEnv*)
{
    // While a matrix conversion has the filter marked busy, a new width is ignored without an
    // error and the getter goes on giving the old one.
    if (!receiver->busy()) {
        glimt::render::ConvolutionSettings& s = receiver->filter().editSettings();
        s.matrixX = kernelSide(value);
        // Values stay at their linear index, so a new width moves them to other cells. Counted row
        // by row, index 3 is the first cell of the second row with 3 columns, but the last cell of
        // the first row with 4.
        resizeKernel(s);
    }
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_matrixY(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().matrixY;
}

Atom glimt_filters_ConvolutionFilter_set_matrixY(
    api::display::ConvolutionFilterObject* receiver, double value, MethodEnv*)
{
    // The same rule as for the width: ignored while busy, and the storage grows when columns times
    // rows needs more. With 3 columns, going from 3 to 5 rows raises the storage from 9 values to
    // 15.
    if (!receiver->busy()) {
        glimt::render::ConvolutionSettings& s = receiver->filter().editSettings();
        s.matrixY = kernelSide(value);
        resizeKernel(s);
    }
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_divisor(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().divisor;
}

Atom glimt_filters_ConvolutionFilter_set_divisor(
    api::display::ConvolutionFilterObject* receiver, double value, MethodEnv*)
{
    // Stored without a check, so 0 is kept like another number. The narrowing to float shows on
    // reading: 0.1 comes back as about 0.1000000015.
    receiver->filter().editSettings().divisor = float(value);
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_bias(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().bias;
}

Atom glimt_filters_ConvolutionFilter_set_bias(api::display::ConvolutionFilterObject* receiver, double value, MethodEnv*)
{
    // Not held back by the busy mark, which guards the matrix and its two sides and nothing else.
    receiver->filter().editSettings().bias = float(value);
    return undefinedAtom;
}

bool glimt_filters_ConvolutionFilter_get_preserveAlpha(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().preserveAlpha;
}

Atom glimt_filters_ConvolutionFilter_set_preserveAlpha(
    api::display::ConvolutionFilterObject* receiver, bool value, MethodEnv*)
{
    receiver->filter().editSettings().preserveAlpha = value;
    return undefinedAtom;
}

bool glimt_filters_ConvolutionFilter_get_clamp(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().clamp;
}

Atom glimt_filters_ConvolutionFilter_set_clamp(api::display::ConvolutionFilterObject* receiver, bool value, MethodEnv*)
{
    receiver->filter().editSettings().clamp = value;
    return undefinedAtom;
}

uint32_t glimt_filters_ConvolutionFilter_get_color(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return getColor(receiver);
}

Atom glimt_filters_ConvolutionFilter_set_color(api::display::ConvolutionFilterObject* receiver, uint32_t value, MethodEnv*)
{
    // Reaches the convolution branch of colourOf and setColourOf, so the stored alpha is merged in
    // before the word is written.
    return setColor(receiver, value);
}

double glimt_filters_ConvolutionFilter_get_alpha(api::display::ConvolutionFilterObject* receiver, MethodEnv*)
{
    return getAlpha(receiver);
}

Atom glimt_filters_ConvolutionFilter_set_alpha(api::display::ConvolutionFilterObject* receiver, double value, MethodEnv*)
{
    return setAlpha(receiver, value);
}

// --- glimt.filters.DisplacementMapFilter

namespace {

Atom checkedMapBitmap(Atom value, MethodEnv* env)
{
    // Stops a value that gives no object and names the argument, so the lines below can count on
    // an object.
    if (api::display::objectOfAtom(value) == nullptr)
        env->toplevel()->throwArgumentError(kNullParameterError, "mapBitmap");
    // A dynamic cast, because a script may pass an object of another class. Once this check has
    // passed, set_mapBitmap can use a static cast on the same value.
    auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(value));
    if (!bitmap) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectParameterTypeError, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("BitmapData"));
    }
    // The right class is not enough: a BitmapData can exist and not be valid, and then it is
    // refused with an error of its own.
    if (!bitmap->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    return value;
}

} // namespace

Atom glimt_filters_DisplacementMapFilter_iinit(api::display::DisplacementMapFilterObject* receiver, Atom mapBitmap,
    Atom mapPoint, uint32_t componentX, uint32_t componentY, double scaleX, double scaleY, String* mode,
    uint32_t color, double alpha, MethodEnv* env)
{
    // The plain values are stored first and the optional map, point and mode after them, so an
    // error from one of those leaves a filter that already has the plain values.
    glimt::render::DisplacementSettings& s = receiver->filter().editSettings();
    s.componentX = componentX;
    s.componentY = componentY;
    s.color = glimt::render::withFilterAlpha(glimt::render::withFilterRgb(0, color), alpha);
    // The scales go through their setters so that the constructor applies the same limits as an
    // assignment.
    glimt_filters_DisplacementMapFilter_set_scaleX(receiver, scaleX, env);
    glimt_filters_DisplacementMapFilter_set_scaleY(receiver, scaleY, env);
    // The setters refuse null, and the constructor lets it pass by not calling them: without a
    // map, a point or a mode the filter keeps its initial value for each.
    if (api::display::objectOfAtom(mapBitmap))
        glimt_filters_DisplacementMapFilter_set_mapBitmap(receiver, mapBitmap, env);
    if (api::display::objectOfAtom(mapPoint))
        glimt_filters_DisplacementMapFilter_set_mapPoint(receiver, mapPoint, env);
    if (mode)
        glimt_filters_DisplacementMapFilter_set_mode(receiver, mode, env);
    return undefinedAtom;
}

// A new BitmapData over the map's pixels on every read; null without a map.
Atom glimt_filters_DisplacementMapFilter_get_mapBitmap(
    api::display::DisplacementMapFilterObject* receiver, MethodEnv* env)
{
    // One test covers two cases, no map at all and a map that is not a MemoryCanvas; both read as
    // null. It also establishes the type that the static cast below relies on.
    if (!dynamic_cast<glimt::bitmap::MemoryCanvas*>(receiver->filter().settings().map.get()))
        return nullObjectAtom;
    // Made before the pixels are taken: nothing with a destructor lives while it may throw.
    AvmCore* core = env->toplevel()->core();
    // The 1 by 1 bitmap only provides an object of the class, which sharePixels then gives the
    // map's canvas. The first atom is the receiver's slot, so the vector has 3 entries for 2
    // arguments.
    Atom argv[] = { nullObjectAtom, core->intToAtom(1), core->intToAtom(1) };
    auto* made = static_cast<api::display::BitmapDataObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(2, argv)));
    // static_pointer_cast gives a second owner of the same canvas, so the canvas outlives a later
    // change of the filter's map.
    made->sharePixels(std::static_pointer_cast<glimt::bitmap::MemoryCanvas>(receiver->filter().settings().map));
    return made->toAtom();
}

Atom glimt_filters_DisplacementMapFilter_set_mapBitmap(
    api::display::DisplacementMapFilterObject* receiver, Atom value, MethodEnv* env)
{
    // Throws before anything is stored, so a refused value leaves the old map in place.
    checkedMapBitmap(value, env);
    auto* bitmap = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(value));
    // The settings take the canvas and not the script object, which is why the getter has to make
    // a new BitmapData to return.
    receiver->filter().editSettings().map = bitmap->sharedCanvas();
    return undefinedAtom;
}

Atom glimt_filters_DisplacementMapFilter_get_mapPoint(
    api::display::DisplacementMapFilterObject* receiver, MethodEnv* env)
{
    const glimt::render::DisplacementSettings& s = receiver->filter().settings();
    // The point is kept as two numbers, so each read makes a new Point; changing its x or y does
    // nothing to the filter until it is assigned back.
    return newWithNumbers(env, ApiClass::Point, { double(s.mapPointX), double(s.mapPointY) })->toAtom();
}

Atom glimt_filters_DisplacementMapFilter_set_mapPoint(
    api::display::DisplacementMapFilterObject* receiver, Atom value, MethodEnv* env)
{
    ScriptObject* point = api::display::objectOfAtom(value);
    checkNotNull(point, "mapPoint", env);
    // Both coordinates are read into locals before the settings are fetched. Reading a property
    // can run a script getter, which may throw or change this filter; an error at y leaves the old
    // x in place as well.
    int32_t x = AvmCore::doubleToInt32(numberProperty(point, "x", env));
    int32_t y = AvmCore::doubleToInt32(numberProperty(point, "y", env));
    glimt::render::DisplacementSettings& s = receiver->filter().editSettings();
    s.mapPointX = x;
    s.mapPointY = y;
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_componentX(
    api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().componentX;
}

Atom glimt_filters_DisplacementMapFilter_set_componentX(
    api::display::DisplacementMapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    // The number is stored as it is; a value that names no channel raises no error here.
    receiver->filter().editSettings().componentX = value;
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_componentY(
    api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().componentY;
}

Atom glimt_filters_DisplacementMapFilter_set_componentY(
    api::display::DisplacementMapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    receiver->filter().editSettings().componentY = value;
    return undefinedAtom;
}

namespace {

float displacementScale(double value)
{
    // NaN is passed on as it is, and other values are held to plus or minus 65535, so 100000 is
    // stored as 65535. Both limits are whole numbers that a float holds exactly, so the narrowing
    // does not push a clamped value past them.
    return float(std::isnan(value) ? value : std::clamp(value, -65535.0, 65535.0));
}

} // namespace

double glimt_filters_DisplacementMapFilter_get_scaleX(api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().scaleX;
}

Atom glimt_filters_DisplacementMapFilter_set_scaleX(
    api::display::DisplacementMapFilterObject* receiver, double value, MethodEnv*)
{
    receiver->filter().editSettings().scaleX = displacementScale(value);
    return undefinedAtom;
}

double glimt_filters_DisplacementMapFilter_get_scaleY(api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().settings().scaleY;
}

Atom glimt_filters_DisplacementMapFilter_set_scaleY(
    api::display::DisplacementMapFilterObject* receiver, double value, MethodEnv*)
{
    receiver->filter().editSettings().scaleY = displacementScale(value);
    return undefinedAtom;
}

String* glimt_filters_DisplacementMapFilter_get_mode(api::display::DisplacementMapFilterObject* receiver, MethodEnv* env)
{
    // The names come from the same function that set_mode compares with, so a string returned here
    // is one that the setter accepts.
    return env->toplevel()->core()->internConstantStringLatin1(
        glimt::render::DisplacementMapFilterImpl::modeToString(receiver->filter().settings().mode));
}

Atom glimt_filters_DisplacementMapFilter_set_mode(
    api::display::DisplacementMapFilterObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "mode");
    // -1 stands for no match, because 0 is already a mode.
    int32_t found = -1;
    {
        StackUTF8String mode(value);
        // Relies on the modes being numbered from 0 without gaps and on Color being the last: a
        // mode added after Color would not be found by its name.
        for (int32_t m = 0; m <= int32_t(glimt::render::DisplacementMode::Color); ++m) {
            const char* name = glimt::render::DisplacementMapFilterImpl::modeToString(glimt::render::DisplacementMode(m));
            if (std::strcmp(mode.c_str(), name) == 0)
                found = m;
        }
    }
    // Tested outside the block, so that the converted string is gone when the error is thrown.
    // Unlike an unknown filter type, which means "full", an unknown mode is an error and the old
    // mode stays.
    if (found < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "mode");
    receiver->filter().editSettings().mode = glimt::render::DisplacementMode(found);
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_color(api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return getColor(receiver);
}

Atom glimt_filters_DisplacementMapFilter_set_color(api::display::DisplacementMapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    return setColor(receiver, value);
}

double glimt_filters_DisplacementMapFilter_get_alpha(api::display::DisplacementMapFilterObject* receiver, MethodEnv*)
{
    return getAlpha(receiver);
}

Atom glimt_filters_DisplacementMapFilter_set_alpha(api::display::DisplacementMapFilterObject* receiver, double value, MethodEnv*)
{
    return setAlpha(receiver, value);
}

// --- glimt.filters.GradientGlowFilter and GradientBevelFilter: one set of helpers serves both

namespace {

using Stops = glimt::render::GradientFilterImpl;
// The fixed arrays in the helpers below have this size, so a count taken from a script array must
// be held to it before values are read into them.
constexpr size_t kMaximumStops = Stops::kMaxStops;

Stops& gradientOf(BitmapFilterObject* receiver)
{
    // Unchecked like shadowOf: only objects of the two gradient classes may come here. The same
    // engine filter also answers to shadowOf, which is how distance, blur and type work for
    // gradients.
    return static_cast<Stops&>(*receiver->getFilter());
}

ArrayObject* stopColours(BitmapFilterObject* receiver, MethodEnv* env)
{
    // One number per stop, in stop order, without the alpha byte; the alphas of the same words are
    // read through stopAlphas.
    const Stops& f = gradientOf(receiver);
    ArrayObject* values = newArray(env, f.count());
    for (size_t i = 0; i < f.count(); ++i)
        values->append(AvmCore::uintToAtom(f.colours()[i] & 0xFFFFFF));
    return values;
}

// Stops come and go with the colours, which keep the alphas their stops had; ratios and alphas
// only fill the stops there are.
Atom setStopColours(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "colors Array");
    AvmCore* core = env->toplevel()->core();
    // Colours past the maximum are dropped without an error. An empty array gives a count of 0 and
    // so removes the stops.
    size_t count = std::min<size_t>(value->get_length(), kMaximumStops);
    // The colours are converted before the filter is looked at: the conversion may run script code
    // that changes the stops, and the alphas and ratios kept below must be those that exist
    // afterwards.
    uint32_t rgb[kMaximumStops];
    for (size_t i = 0; i < count; ++i)
        rgb[i] = uint32_t(core->atomToInt32(value->getUintProperty(uint32_t(i)))) & 0xFFFFFF;
    Stops& f = gradientOf(receiver);
    std::array<uint32_t, kMaximumStops> colours {};
    std::array<uint8_t, kMaximumStops> ratios {};
    for (size_t i = 0; i < count; ++i) {
        // A stop that existed keeps its alpha and ratio; a new one starts with both at 0 until
        // alphas and ratios are assigned. Going from 2 colours to 3 leaves the first two stops'
        // alphas alone and adds a third with alpha 0 and ratio 0.
        bool kept = i < f.count();
        colours[i] = glimt::render::withFilterRgb(kept ? f.colours()[i] : 0, rgb[i]);
        ratios[i] = kept ? f.ratios()[i] : 0;
    }
    // Count, ratios and colours are replaced together from local arrays, so the old stops are read
    // to the end before they are overwritten.
    f.setStops(count, ratios, colours);
    return undefinedAtom;
}

ArrayObject* stopAlphas(BitmapFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    // The alphas are not a list of their own but the top bytes of the stop colours, so the result
    // has as many entries as the colours have.
    const Stops& f = gradientOf(receiver);
    ArrayObject* values = newArray(env, f.count());
    for (size_t i = 0; i < f.count(); ++i)
        values->append(core->doubleToAtom(alphaOf(f.colours()[i])));
    return values;
}

Atom setStopAlphas(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "alphas Array");
    AvmCore* core = env->toplevel()->core();
    uint32_t length = value->get_length();
    // Raw bytes are gathered here first and merged with the colours only after the last
    // conversion.
    uint32_t bytes[kMaximumStops];
    size_t count = gradientOf(receiver).count();
    for (size_t i = 0; i < count; ++i) {
        // A stop without an entry becomes opaque: with 3 stops, [0.5, 0] gives the bytes 127, 0
        // and 255.
        if (i >= length) {
            bytes[i] = 255;
            continue;
        }
        double alpha = core->atomToNumber(value->getUintProperty(uint32_t(i))) * 255;
        // Truncated and not rounded: 0.5 is 127.5, stored as 127, which reads back as about 0.498.
        // NaN is sorted out first because converting it to an integer is undefined; alphas below 0
        // or above 1 end at 0 or 255.
        bytes[i] = std::isnan(alpha) ? 0 : uint32_t(std::clamp(std::trunc(alpha), 0.0, 255.0));
    }
    // ToNumber may have run script code that changed the stops.
    Stops& f = gradientOf(receiver);
    std::array<uint32_t, kMaximumStops> colours = f.colours();
    // Stops that script code added meanwhile keep their alpha, and stops that it removed are not
    // written. The shift binds tighter than the or, so the byte lands above the RGB that the mask
    // has kept.
    for (size_t i = 0; i < count && i < f.count(); ++i)
        colours[i] = (colours[i] & 0xFFFFFF) | bytes[i] << 24;
    // The number of stops and the ratios go back unchanged: an alphas array of another length
    // neither adds nor removes a stop.
    f.setStops(f.count(), f.ratios(), colours);
    return undefinedAtom;
}

ArrayObject* stopRatios(BitmapFilterObject* receiver, MethodEnv* env)
{
    const Stops& f = gradientOf(receiver);
    // Ratios are whole bytes from 0 to 255 and are returned so, not scaled to 0 to 1 as the alphas
    // are.
    ArrayObject* values = newArray(env, f.count());
    for (size_t i = 0; i < f.count(); ++i)
        values->append(AvmCore::intToAtom(f.ratios()[i]));
    return values;
}

Atom setStopRatios(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "ratios");
    AvmCore* core = env->toplevel()->core();
    // Extra ratios are ignored: a longer array cannot add stops, which come only from the colours.
    size_t count = std::min<size_t>(value->get_length(), gradientOf(receiver).count());
    uint8_t read[kMaximumStops];
    // Held to 0 to 255 before the narrowing, since 256 would otherwise wrap to 0. A ratio of -5
    // gives 0 and 300 gives 255.
    for (size_t i = 0; i < count; ++i)
        read[i] = uint8_t(std::clamp(core->atomToInt32(value->getUintProperty(uint32_t(i))), 0, 255));
    Stops& f = gradientOf(receiver);
    // Compared with the stops once more, because the conversion may have run script code that
    // removed some.
    count = std::min<size_t>(count, f.count());
    std::array<uint8_t, kMaximumStops> ratios = f.ratios();
    std::copy_n(read, count, ratios.begin());
    // count becomes the new number of stops, so a shorter array cuts the gradient: 3 stops given 2
    // ratios end as 2 stops. Alphas behave differently, as their missing entries are filled in.
    f.setStops(count, ratios, f.colours());
    return undefinedAtom;
}

Atom gradientInit(BitmapFilterObject* receiver, double distance, double angle, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength, int32_t quality,
    String* type, bool knockout, MethodEnv* env)
{
    // inner starts as false. A type argument then sets inner and onTop together; without one,
    // onTop keeps the value it had.
    initShadow(receiver, distance, angle, blurX, blurY, strength, quality, false, knockout);
    // The colours come first because they make the stops; alphas or ratios assigned earlier would
    // fill only the stops that were already there. Null arrays are passed over, since the setters
    // throw on null.
    if (colors)
        setStopColours(receiver, colors, env);
    if (alphas)
        setStopAlphas(receiver, alphas, env);
    if (ratios)
        setStopRatios(receiver, ratios, env);
    // A null type is passed over here, whereas assigning null to the property throws.
    if (type)
        setType(receiver, type, env);
    return undefinedAtom;
}

} // namespace

Atom glimt_filters_GradientGlowFilter_iinit(api::display::GradientGlowFilterObject* receiver, double distance, double angle,
    ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength,
    int32_t quality, String* type, bool knockout, MethodEnv* env)
{
    // Both gradient classes are initialised by the same function; what tells glow and bevel apart
    // is the kind of engine filter that the receiver already holds.
    return gradientInit(receiver, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
        knockout, env);
}

ArrayObject* glimt_filters_GradientGlowFilter_get_colors(api::display::GradientGlowFilterObject* receiver, MethodEnv* env)
{
    // The array is made anew from the stops, so a script has to assign it back for a changed
    // element to count.
    return stopColours(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_colors(api::display::GradientGlowFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    // To add stops a script must assign this before alphas and ratios, which only work on stops
    // that exist.
    return setStopColours(receiver, value, env);
}

ArrayObject* glimt_filters_GradientGlowFilter_get_alphas(api::display::GradientGlowFilterObject* receiver, MethodEnv* env)
{
    return stopAlphas(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_alphas(api::display::GradientGlowFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    return setStopAlphas(receiver, value, env);
}

ArrayObject* glimt_filters_GradientGlowFilter_get_ratios(api::display::GradientGlowFilterObject* receiver, MethodEnv* env)
{
    return stopRatios(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_ratios(api::display::GradientGlowFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    // A script that wants to keep its stops must give at least as many ratios as there are
    // colours.
    return setStopRatios(receiver, value, env);
}

double glimt_filters_GradientGlowFilter_get_distance(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    // A gradient filter has shadow settings besides its stops, so distance and the properties
    // after it use the same helpers as a drop shadow.
    return getDistance(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_distance(api::display::GradientGlowFilterObject* receiver, double value, MethodEnv*)
{
    return setDistance(receiver, value);
}

double glimt_filters_GradientGlowFilter_get_angle(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getAngle(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_angle(api::display::GradientGlowFilterObject* receiver, double value, MethodEnv*)
{
    return setAngle(receiver, value);
}

double glimt_filters_GradientGlowFilter_get_blurX(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getBlurX(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_blurX(api::display::GradientGlowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_GradientGlowFilter_get_blurY(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_blurY(api::display::GradientGlowFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

double glimt_filters_GradientGlowFilter_get_strength(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getStrength(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_strength(api::display::GradientGlowFilterObject* receiver, double value, MethodEnv*)
{
    return setStrength(receiver, value);
}

int32_t glimt_filters_GradientGlowFilter_get_quality(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_quality(api::display::GradientGlowFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

String* glimt_filters_GradientGlowFilter_get_type(api::display::GradientGlowFilterObject* receiver, MethodEnv* env)
{
    return getType(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_type(api::display::GradientGlowFilterObject* receiver, String* value, MethodEnv* env)
{
    return setType(receiver, value, env);
}

bool glimt_filters_GradientGlowFilter_get_knockout(api::display::GradientGlowFilterObject* receiver, MethodEnv*)
{
    return getKnockout(receiver);
}

Atom glimt_filters_GradientGlowFilter_set_knockout(api::display::GradientGlowFilterObject* receiver, bool value, MethodEnv*)
{
    return setKnockout(receiver, value);
}

Atom glimt_filters_GradientBevelFilter_iinit(api::display::GradientBevelFilterObject* receiver, double distance, double angle,
    ArrayObject* colors, ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength,
    int32_t quality, String* type, bool knockout, MethodEnv* env)
{
    // The null rules are those of the gradient glow: an argument left null keeps what the engine
    // filter has.
    return gradientInit(receiver, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality, type,
        knockout, env);
}

ArrayObject* glimt_filters_GradientBevelFilter_get_colors(api::display::GradientBevelFilterObject* receiver, MethodEnv* env)
{
    return stopColours(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_colors(api::display::GradientBevelFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    return setStopColours(receiver, value, env);
}

ArrayObject* glimt_filters_GradientBevelFilter_get_alphas(api::display::GradientBevelFilterObject* receiver, MethodEnv* env)
{
    // The values are made from bytes, so an alpha assigned as 0.5 comes back as 127/255.
    return stopAlphas(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_alphas(api::display::GradientBevelFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    return setStopAlphas(receiver, value, env);
}

ArrayObject* glimt_filters_GradientBevelFilter_get_ratios(api::display::GradientBevelFilterObject* receiver, MethodEnv* env)
{
    return stopRatios(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_ratios(api::display::GradientBevelFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    // Ratios out of range are clamped and raise no error; only a null array does, apart from
    // errors thrown while an element is converted.
    return setStopRatios(receiver, value, env);
}

double glimt_filters_GradientBevelFilter_get_distance(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getDistance(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_distance(api::display::GradientBevelFilterObject* receiver, double value, MethodEnv*)
{
    return setDistance(receiver, value);
}

double glimt_filters_GradientBevelFilter_get_angle(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getAngle(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_angle(api::display::GradientBevelFilterObject* receiver, double value, MethodEnv*)
{
    return setAngle(receiver, value);
}

double glimt_filters_GradientBevelFilter_get_blurX(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getBlurX(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_blurX(api::display::GradientBevelFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurX(receiver, value);
}

double glimt_filters_GradientBevelFilter_get_blurY(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getBlurY(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_blurY(api::display::GradientBevelFilterObject* receiver, double value, MethodEnv*)
{
    return setBlurY(receiver, value);
}

double glimt_filters_GradientBevelFilter_get_strength(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getStrength(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_strength(api::display::GradientBevelFilterObject* receiver, double value, MethodEnv*)
{
    // The gradient's stops have no part in this: strength is one number for the filter, scaled as
    // for a drop shadow.
    return setStrength(receiver, value);
}

int32_t glimt_filters_GradientBevelFilter_get_quality(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getQuality(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_quality(api::display::GradientBevelFilterObject* receiver, int32_t value, MethodEnv*)
{
    return setQuality(receiver, value);
}

String* glimt_filters_GradientBevelFilter_get_type(api::display::GradientBevelFilterObject* receiver, MethodEnv* env)
{
    return getType(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_type(api::display::GradientBevelFilterObject* receiver, String* value, MethodEnv* env)
{
    // As for a bevel, an unknown string means "full"; null is an ArgumentError.
    return setType(receiver, value, env);
}

bool glimt_filters_GradientBevelFilter_get_knockout(api::display::GradientBevelFilterObject* receiver, MethodEnv*)
{
    return getKnockout(receiver);
}

Atom glimt_filters_GradientBevelFilter_set_knockout(api::display::GradientBevelFilterObject* receiver, bool value, MethodEnv*)
{
    return setKnockout(receiver, value);
}

// --- glimt.filters.ShaderFilter

Atom glimt_filters_ShaderFilter_iinit(api::display::ShaderFilterObject* receiver, Atom shader, MethodEnv* env)
{
    // Undefined counts as no shader just as null does, so a filter can be made first and given its
    // shader later.
    if (!isNullOrUndefined(shader))
        glimt_filters_ShaderFilter_set_shader(receiver, shader, env);
    return undefinedAtom;
}

// Null is refused naming "shader", a shader without bytecode with 2171; a new shader's program
// is found again when the filter is next applied.
Atom glimt_filters_ShaderFilter_set_shader(api::display::ShaderFilterObject* receiver, Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value))
        env->toplevel()->throwNullArgumentError("shader");
    // Tested before the field is written, so a refused shader leaves the earlier one and its
    // program in place.
    if (!player::hasShaderByteCode(api::display::objectOfAtom(value)))
        env->toplevel()->throwArgumentError(player::kShaderNoByteCodeError);
    // The script object is kept in the private field, from which prepareShaderFilter reads it back
    // before the filter is used.
    setPrivateField(receiver, "_shader", value);
    // The program belongs to the former shader and would otherwise stay paired with the new one
    // until the next prepareShaderFilter.
    receiver->filter().setProgram(nullptr);
    return undefinedAtom;
}

namespace {

// The extensions are left, right, top, bottom; none may be negative (RangeError 2006).
Atom setExtension(api::display::ShaderFilterObject* receiver, size_t edge, int32_t value, MethodEnv* env)
{
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    // The engine takes the four edges together, so they are copied, one is changed and the whole
    // set is put back. With 1, 2, 3, 4 stored, setting edge 2 to 9 gives 1, 2, 9, 4.
    std::array<int32_t, 4> extension = receiver->filter().extension();
    extension[edge] = value;
    receiver->filter().setExtension(extension);
    return undefinedAtom;
}

} // namespace

int32_t glimt_filters_ShaderFilter_get_leftExtension(api::display::ShaderFilterObject* receiver, MethodEnv*)
{
    // The index must match the edge number that the setter passes; the same pairing holds for 1, 2
    // and 3 in the accessors below.
    return receiver->filter().extension()[0];
}

Atom glimt_filters_ShaderFilter_set_leftExtension(
    api::display::ShaderFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 0, value, env);
}

int32_t glimt_filters_ShaderFilter_get_rightExtension(api::display::ShaderFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().extension()[1];
}

Atom glimt_filters_ShaderFilter_set_rightExtension(
    api::display::ShaderFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 1, value, env);
}

int32_t glimt_filters_ShaderFilter_get_topExtension(api::display::ShaderFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().extension()[2];
}

Atom glimt_filters_ShaderFilter_set_topExtension(
    api::display::ShaderFilterObject* receiver, int32_t value, MethodEnv* env)
{
    // The top is edge 2, after left and right; taking the edges in clockwise order here would swap
    // it with the right one.
    return setExtension(receiver, 2, value, env);
}

int32_t glimt_filters_ShaderFilter_get_bottomExtension(api::display::ShaderFilterObject* receiver, MethodEnv*)
{
    return receiver->filter().extension()[3];
}

Atom glimt_filters_ShaderFilter_set_bottomExtension(
    api::display::ShaderFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 3, value, env);
}

namespace {

// Before a shader filter is used: its shader's program, or ArgumentError 2171 without bytecode
// and 2004 without a program (the player compiles none, so only an installed compiler gives one).
void prepareShaderFilter(BitmapFilterObject* filter, MethodEnv* env)
{
    // Other filters need no preparation, so callers can pass each filter without testing its
    // class.
    auto* shaderFilter = dynamic_cast<api::display::ShaderFilterObject*>(filter);
    if (!shaderFilter)
        return;
    ScriptObject* shader = api::display::objectOfAtom(privateField(filter, "_shader"));
    if (!player::hasShaderByteCode(shader))
        env->toplevel()->throwArgumentError(player::kShaderNoByteCodeError);
    // Asked for at each use, since the shader setter clears the program and does not look for a
    // new one.
    auto program = player::compiledShaderProgram(*playerCore(env), shader, 1);
    if (!program)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    // Set on the engine filter itself, which applyFilter reads and set_filters clones; this call
    // therefore has to come before either.
    shaderFilter->filter().setProgram(std::move(program));
}

// The engine filter of a script filter; a plain BitmapFilter, which has none, is not a filter
// that can be applied (ArgumentError 2005).
BitmapFilterImpl& appliedFilterOf(BitmapFilterObject* filter, MethodEnv* env)
{
    // filter must not be null, which the callers check first. Since the error does not return,
    // they get a reference that needs no further test.
    BitmapFilterImpl* engine = filter->getFilter();
    if (!engine) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectParameterTypeError, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("Filter"));
    }
    return *engine;
}

} // namespace

// The filter's output replaces the receiver's pixels, placed so that the source rectangle's corner
// lands on the destination point: ArgumentError 2015 when its bounds overflow or are larger than a
// bitmap may be, IllegalOperationError 2077 when the output misses the receiver.
Atom glimt_display_BitmapData_applyFilter(api::display::BitmapDataObject* receiver,
    api::display::BitmapDataObject* source, ScriptObject* sourceRect, ScriptObject* destPoint,
    BitmapFilterObject* filter, MethodEnv* env)
{
    // The checks follow the order of the arguments, so when several are null the first one is
    // named.
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkNotNull(filter, "filterObject", env);
    // Tested ahead of the filter: with both an invalid bitmap and a plain BitmapFilter, the bitmap
    // is what the error reports.
    if (!receiver->valid() || !source->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    BitmapFilterImpl& engine = appliedFilterOf(filter, env);
    // The program set here is seen through the engine reference taken above, because both lead to
    // the same engine filter.
    prepareShaderFilter(filter, env);
    // The rectangle and the point come from script objects, and reading them may run script code
    // and throw. Done here, that happens before the workers are borrowed.
    foundation::SRECT rect = edgesOf(sourceRect, env);
    foundation::SPOINT at { AvmCore::doubleToInt32(numberProperty(destPoint, "x", env)),
        AvmCore::doubleToInt32(numberProperty(destPoint, "y", env)) };
    player::CorePlayer& player = playerCore(env)->corePlayer();
    // Filters that allow it cut the output's rows into bands over the player's idle workers.
    // The workers are given back before any script error is raised.
    movie::FilterOutcome outcome = movie::FilterOutcome::Refused;
    // The lambda stores the result by reference for the two tests after the call. If it were not
    // run, outcome would stay Refused and end in an error, not in a silent success.
    player::runFilterOverPool(player.globals().backgroundWork(), player.contentVersion(),
        [&](const glimt::render::FilterRouteContext& routes) {
            outcome = receiver->applyFilter(*source, rect, at, engine, routes);
        });
    if (outcome == movie::FilterOutcome::InvalidBitmap)
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    if (outcome == movie::FilterOutcome::Refused)
        env->toplevel()->throwIllegalOperationError(player::kFilterOperationRefusedError);
    return undefinedAtom;
}

ScriptObject* glimt_display_BitmapData_generateFilterRect(
    api::display::BitmapDataObject* receiver, ScriptObject* sourceRect, BitmapFilterObject* filter, MethodEnv* env)
{
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(filter, "filterObject", env);
    if (!receiver->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    // prepareShaderFilter is not called here, so asking for the rectangle of a shader filter does
    // not fail for want of a program.
    BitmapFilterImpl& engine = appliedFilterOf(filter, env);
    // Cut to the bitmap first, so the part of the rectangle outside it does not count. On a bitmap
    // 100 wide, a source from x 90 to 150 is taken as 90 to 100.
    foundation::SRECT rect = foundation::SRECT::intersect(edgesOf(sourceRect, env), receiver->bounds());
    foundation::SRECT output = api::display::BitmapDataObject::filterRect(rect, engine);
    // An empty result is returned as four zeros, so the script does not see whatever edges the
    // empty rectangle happens to have.
    if (output.isEmpty())
        return newWithNumbers(env, ApiClass::Rectangle, { 0, 0, 0, 0 });
    // The subtraction is done in double, where the difference of two 32-bit edges cannot overflow.
    // Edges from -5 to 15 give x -5 and width 20.
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(output.xmin), double(output.ymin), double(output.xmax) - output.xmin,
            double(output.ymax) - output.ymin });
}

// --- glimt.display.DisplayObject.filters

// Fresh filters of the node's list, in order.
ArrayObject* glimt_display_DisplayObject_get_filters(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* list = newArray(env);
    movie::SObject* node = nodeOf(receiver, env);
    // An object without a node has no filters to report: the script gets an empty array and not
    // null.
    if (!node)
        return list;
    const glimt::render::FilterList* filters = movie::DisplayProperties::getFilters(*node);
    // The node's filters are linked through next(); a null list is treated like an empty one.
    for (const BitmapFilterImpl* filter = filters ? filters->head() : nullptr; filter; filter = filter->next()) {
        // A kind without a class gives null and is left out, so the array can be shorter than the
        // node's list. The script gets copies, and editing one changes nothing on the node until
        // the array is assigned back.
        if (BitmapFilterObject* made = newFilter(*filter, env))
            list->append(made->toAtom());
    }
    return list;
}

// Each element must be a filter (error 2005; the ones before it are kept); copies of their
// engine filters make the node's list, which the render pass draws.
Atom glimt_display_DisplayObject_set_filters(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    // Null is ignored when the node has no cache surface. With one it goes on as a list of length
    // 0, and setFilters then gets an empty list in place of the old one.
    if (!node || (!value && !node->cacheSurface()))
        return undefinedAtom;
    api::display::EventSystem& events = eventsOf(env);
    uint32_t length = value ? value->get_length() : 0;
    // Counts the leading elements that can be applied. For an array of a blur, a glow, the number
    // 5 and another blur it ends at 2, and the last blur is not looked at.
    uint32_t accepted = 0;
    auto filterAt = [&](uint32_t i) {
        // The static cast rests on the isInstanceOf test in the loop below, so an index may be
        // passed only once that test has succeeded for it.
        return static_cast<BitmapFilterObject*>(api::display::objectOfAtom(value->getUintProperty(i)));
    };
    // The order of the tests matters: the index is in range, then the class is right, then there
    // is an engine filter, which a plain BitmapFilter lacks. The first test that fails ends the
    // count.
    while (accepted < length
        && events.isInstanceOf(api::display::objectOfAtom(value->getUintProperty(accepted)), ApiClass::BitmapFilter)
        && filterAt(accepted)->getFilter())
        ++accepted;
    // A shader filter is refused without a program, as bitmap data refuse it.
    for (uint32_t i = 0; i < accepted; ++i)
        prepareShaderFilter(filterAt(i), env);
    {
        // Nothing with a destructor may live where the error is thrown.
        glimt::render::FilterList filters;
        // The node gets clones, so a later change to a script filter has no effect on it until
        // filters is assigned again. The shader filters were prepared beforehand, so an error
        // there leaves the node's old list in place and the clones are made with their programs
        // set.
        for (uint32_t i = 0; i < accepted; ++i)
            filters.append(filterAt(i)->getFilter()->clone());
        // The list is handed over whole, replacing the old one in one step even when only some of
        // the elements were accepted.
        movie::DisplayProperties::setFilters(*node, std::move(filters));
    }
    // Raised only after the list is set: with a blur, a glow and then the number 5, the node
    // already has the blur and the glow when the script gets the error.
    if (accepted < length) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectParameterTypeError, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("Filter"));
    }
    return undefinedAtom;
}

} // namespace pondrak::playerlib
