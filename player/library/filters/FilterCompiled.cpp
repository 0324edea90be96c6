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
#include "player/core/CorePlayer.h"
#include "player/globals/BackgroundWork.h"
#include "player/globals/CTGlobals.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/app/AppSupport.h"
#include "player/library/display/ShaderJobObject.h"
#include "player/messages/PlayerErrors.h"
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
#include <numbers>

namespace pondrak::playerlib {

using api::display::ApiClass;
using api::display::BitmapFilterObject;
using glimt::render::FilterKind;
using glimt::render::FilterRecord;

namespace {

FilterRecord& recordOf(BitmapFilterObject* filter)
{
    return filter->record();
}

// --- The shared property rules

double clampBlur(double value)
{
    return std::isnan(value) ? value : std::clamp(value, 0.0, 255.0);
}

int32_t clampQuality(int32_t value)
{
    return std::clamp(value, 0, 15);
}

double angleDegrees(const FilterRecord& f)
{
    return f.angle * 180 / std::numbers::pi;
}

double angleRadians(double degrees)
{
    return std::fmod(degrees, 360.0) * std::numbers::pi / 180;
}

int32_t strengthFixed(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(value * 256, 0.0, 65280.0));
}

uint32_t withColour(uint32_t stored, uint32_t colour)
{
    return (stored & 0xFF000000u) | (colour & 0xFFFFFF);
}

uint32_t withAlpha(uint32_t stored, double alpha)
{
    uint32_t byte = !(alpha > 0) ? 0 : uint32_t(std::min(alpha, 1.0) * 255);
    return (stored & 0xFFFFFF) | byte << 24;
}

double alphaOf(uint32_t colour)
{
    return (colour >> 24) / 255.0;
}

// The class whose fresh objects stand for a filter of the kind; Count for kinds not built.
ApiClass classOfKind(FilterKind kind)
{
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
    return ApiClass::Count;
}

// A new script filter of the record's kind, constructed with no arguments and given a copy
// of the settings; null for kinds without a class yet.
BitmapFilterObject* newFilter(const FilterRecord& record, MethodEnv* env)
{
    ApiClass cls = classOfKind(record.kind);
    if (cls == ApiClass::Count)
        return nullptr;
    Atom argv[] = { nullObjectAtom };
    auto* made
        = static_cast<BitmapFilterObject*>(api::display::objectOfAtom(eventsOf(env).apiClass(cls)->construct(0, argv)));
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
    f = FilterRecord {};
    f.kind = kind;
    f.distance = distance;
    f.angle = angleRadians(angle);
    f.colour = withAlpha(withColour(0, colour), alpha);
    f.blurX = clampBlur(blurX);
    f.blurY = clampBlur(blurY);
    f.strength = strengthFixed(strength);
    f.passes = clampQuality(quality);
    f.inner = inner;
    f.knockout = knockout;
}

// Numbers of a script Array into floats: elements past the array's end are 0; each element
// goes through ToNumber, which may run script code.
void readFloats(ArrayObject* values, float* out, size_t count, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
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
    receiver->setBusy(true);
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    if (setjmp(frame.jumpBuffer) == 0) {
        readFloats(values, out, count, env);
        frame.endTry();
        receiver->setBusy(false);
        return;
    }
    frame.beginCatch();
    receiver->setBusy(false);
    core->throwException(core->pendingException());
}

} // namespace

// --- glimt.filters.BitmapFilter

Atom glimt_filters_BitmapFilter_iinit(BitmapFilterObject*, MethodEnv*)
{
    return undefinedAtom;
}

BitmapFilterObject* glimt_filters_BitmapFilter_clone(BitmapFilterObject* receiver, MethodEnv* env)
{
    return newFilter(recordOf(receiver), env);
}

// --- glimt.filters.BlurFilter

Atom glimt_filters_BlurFilter_iinit(
    BitmapFilterObject* receiver, double blurX, double blurY, int32_t quality, MethodEnv*)
{
    FilterRecord& f = recordOf(receiver);
    f = FilterRecord {};
    f.kind = FilterKind::Blur;
    f.blurX = clampBlur(blurX);
    f.blurY = clampBlur(blurY);
    f.passes = clampQuality(quality);
    return undefinedAtom;
}

double glimt_filters_BlurFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).blurX;
}

Atom glimt_filters_BlurFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv*)
{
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
    f.compositeSource = !hideObject;
    return undefinedAtom;
}

double glimt_filters_DropShadowFilter_get_distance(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).distance;
}

Atom glimt_filters_DropShadowFilter_set_distance(BitmapFilterObject* receiver, double value, MethodEnv*)
{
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
    return recordOf(receiver).colour & 0xFFFFFF;
}

Atom glimt_filters_DropShadowFilter_set_color(BitmapFilterObject* receiver, uint32_t value, MethodEnv*)
{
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
    initShadow(
        recordOf(receiver), FilterKind::Glow, 0, 0, color, alpha, blurX, blurY, strength, quality, inner, knockout);
    return undefinedAtom;
}

uint32_t glimt_filters_GlowFilter_get_color(BitmapFilterObject* receiver, MethodEnv* env)
{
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
    initShadow(f, FilterKind::Bevel, distance, angle, highlightColor, highlightAlpha, blurX, blurY, strength, quality,
        true, knockout);
    f.shadowColour = withAlpha(withColour(0, shadowColor), shadowAlpha);
    glimt_filters_BevelFilter_set_type(receiver, type, env);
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
    const char* type = f.onTop ? "full" : (f.inner ? "inner" : "outer");
    return env->toplevel()->core()->internConstantStringLatin1(type);
}

// "inner" and "outer" as named; any other string means both sides ("full").
Atom glimt_filters_BevelFilter_set_type(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "type");
    StackUTF8String type(value);
    FilterRecord& f = recordOf(receiver);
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
    if (matrix)
        glimt_filters_ColorMatrixFilter_set_matrix(receiver, matrix, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_ColorMatrixFilter_get_matrix(BitmapFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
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
        env->toplevel()->throwArgumentError(kNullParameterError, "matrix");
    if (receiver->busy())
        return undefinedAtom;
    float matrix[20] = {};
    readFloatsWhileBusy(receiver, value, matrix, 20, env);
    std::copy(matrix, matrix + 20, recordOf(receiver).matrix.begin());
    return undefinedAtom;
}

// --- glimt.display.BitmapData's filters

namespace {

} // namespace

// --- glimt.filters.ConvolutionFilter

namespace {

// The kernel's storage only grows: it keeps the largest columns x rows reached, values at
// their linear positions.
void resizeKernel(FilterRecord& f)
{
    size_t wanted = size_t(f.matrixX) * size_t(f.matrixY);
    if (f.kernel.size() < wanted)
        f.kernel.resize(wanted, 0.0f);
}

int32_t kernelSide(double value)
{
    if (std::isnan(value))
        return 0;
    return int32_t(std::clamp(std::trunc(value), 0.0, 15.0));
}

} // namespace

Atom glimt_filters_ConvolutionFilter_iinit(BitmapFilterObject* receiver, double matrixX, double matrixY,
    ArrayObject* matrix, double divisor, double bias, bool preserveAlpha, bool clamp, uint32_t color, double alpha,
    MethodEnv* env)
{
    FilterRecord& f = recordOf(receiver);
    f = FilterRecord {};
    f.kind = FilterKind::Convolution;
    f.matrixX = kernelSide(matrixX);
    f.matrixY = kernelSide(matrixY);
    resizeKernel(f);
    f.divisor = float(divisor);
    f.bias = float(bias);
    f.preserveAlpha = preserveAlpha;
    f.clamp = clamp;
    f.colour = withAlpha(withColour(0, color), alpha);
    if (matrix)
        glimt_filters_ConvolutionFilter_set_matrix(receiver, matrix, env);
    return undefinedAtom;
}

// Every stored value, which after a shrink is more than columns x rows.
ArrayObject* glimt_filters_ConvolutionFilter_get_matrix(BitmapFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    const std::vector<float>& kernel = recordOf(receiver).kernel;
    ArrayObject* values = newArray(env, uint32_t(kernel.size()));
    for (float value : kernel)
        values->append(core->doubleToAtom(value));
    return values;
}

Atom glimt_filters_ConvolutionFilter_set_matrix(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "matrix");
    if (receiver->busy())
        return undefinedAtom;
    // ToNumber may run script code that changes the size: the values land in the size read
    // after the conversion, in a buffer of the size before it.
    size_t count = recordOf(receiver).kernel.size();
    float values[15 * 15];
    readFloatsWhileBusy(receiver, value, values, std::min<size_t>(count, 15 * 15), env);
    std::vector<float>& kernel = recordOf(receiver).kernel;
    for (size_t i = 0; i < count && i < kernel.size() && i < 15 * 15; ++i)
        kernel[i] = values[i];
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_matrixX(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).matrixX;
}

Atom glimt_filters_ConvolutionFilter_set_matrixX(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    if (!receiver->busy()) {
        recordOf(receiver).matrixX = kernelSide(value);
        resizeKernel(recordOf(receiver));
    }
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_matrixY(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).matrixY;
}

Atom glimt_filters_ConvolutionFilter_set_matrixY(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    if (!receiver->busy()) {
        recordOf(receiver).matrixY = kernelSide(value);
        resizeKernel(recordOf(receiver));
    }
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_divisor(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).divisor;
}

Atom glimt_filters_ConvolutionFilter_set_divisor(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).divisor = float(value);
    return undefinedAtom;
}

double glimt_filters_ConvolutionFilter_get_bias(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).bias;
}

Atom glimt_filters_ConvolutionFilter_set_bias(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).bias = float(value);
    return undefinedAtom;
}

bool glimt_filters_ConvolutionFilter_get_preserveAlpha(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).preserveAlpha;
}

Atom glimt_filters_ConvolutionFilter_set_preserveAlpha(BitmapFilterObject* receiver, bool value, MethodEnv*)
{
    recordOf(receiver).preserveAlpha = value;
    return undefinedAtom;
}

bool glimt_filters_ConvolutionFilter_get_clamp(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).clamp;
}

Atom glimt_filters_ConvolutionFilter_set_clamp(BitmapFilterObject* receiver, bool value, MethodEnv*)
{
    recordOf(receiver).clamp = value;
    return undefinedAtom;
}

uint32_t glimt_filters_ConvolutionFilter_get_color(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_color(receiver, env);
}

Atom glimt_filters_ConvolutionFilter_set_color(BitmapFilterObject* receiver, uint32_t value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_color(receiver, value, env);
}

double glimt_filters_ConvolutionFilter_get_alpha(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_alpha(receiver, env);
}

Atom glimt_filters_ConvolutionFilter_set_alpha(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_alpha(receiver, value, env);
}

// --- glimt.filters.DisplacementMapFilter

namespace {

Atom checkedMapBitmap(Atom value, MethodEnv* env)
{
    if (api::display::objectOfAtom(value) == nullptr)
        env->toplevel()->throwArgumentError(kNullParameterError, "mapBitmap");
    auto* bitmap = dynamic_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(value));
    if (!bitmap) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectParameterTypeError, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("BitmapData"));
    }
    if (!bitmap->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    return value;
}

const char* displacementModeName(glimt::render::DisplacementMode mode)
{
    switch (mode) {
    case glimt::render::DisplacementMode::Clamp:
        return "clamp";
    case glimt::render::DisplacementMode::Ignore:
        return "ignore";
    case glimt::render::DisplacementMode::Color:
        return "color";
    default:
        return "wrap";
    }
}

} // namespace

Atom glimt_filters_DisplacementMapFilter_iinit(BitmapFilterObject* receiver, Atom mapBitmap, Atom mapPoint,
    uint32_t componentX, uint32_t componentY, double scaleX, double scaleY, String* mode, uint32_t color,
    double alpha, MethodEnv* env)
{
    FilterRecord& f = recordOf(receiver);
    f = FilterRecord {};
    f.kind = FilterKind::DisplacementMap;
    f.componentX = componentX;
    f.componentY = componentY;
    f.colour = withAlpha(withColour(0, color), alpha);
    glimt_filters_DisplacementMapFilter_set_scaleX(receiver, scaleX, env);
    glimt_filters_DisplacementMapFilter_set_scaleY(receiver, scaleY, env);
    if (api::display::objectOfAtom(mapBitmap))
        glimt_filters_DisplacementMapFilter_set_mapBitmap(receiver, mapBitmap, env);
    if (api::display::objectOfAtom(mapPoint))
        glimt_filters_DisplacementMapFilter_set_mapPoint(receiver, mapPoint, env);
    if (mode)
        glimt_filters_DisplacementMapFilter_set_mode(receiver, mode, env);
    return undefinedAtom;
}

// A new BitmapData over the map's pixels on every read; null without a map.
Atom glimt_filters_DisplacementMapFilter_get_mapBitmap(BitmapFilterObject* receiver, MethodEnv* env)
{
    if (!dynamic_cast<glimt::bitmap::MemoryCanvas*>(recordOf(receiver).map.get()))
        return nullObjectAtom;
    // Made before the pixels are taken: nothing with a destructor lives while it may throw.
    AvmCore* core = env->toplevel()->core();
    Atom argv[] = { nullObjectAtom, core->intToAtom(1), core->intToAtom(1) };
    auto* made = static_cast<api::display::BitmapDataObject*>(
        api::display::objectOfAtom(eventsOf(env).apiClass(ApiClass::BitmapData)->construct(2, argv)));
    made->sharePixels(std::static_pointer_cast<glimt::bitmap::MemoryCanvas>(recordOf(receiver).map));
    return made->toAtom();
}

Atom glimt_filters_DisplacementMapFilter_set_mapBitmap(BitmapFilterObject* receiver, Atom value, MethodEnv* env)
{
    checkedMapBitmap(value, env);
    auto* bitmap = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(value));
    recordOf(receiver).map = bitmap->sharedCanvas();
    return undefinedAtom;
}

Atom glimt_filters_DisplacementMapFilter_get_mapPoint(BitmapFilterObject* receiver, MethodEnv* env)
{
    const FilterRecord& f = recordOf(receiver);
    return newWithNumbers(env, ApiClass::Point, { double(f.mapPointX), double(f.mapPointY) })->toAtom();
}

Atom glimt_filters_DisplacementMapFilter_set_mapPoint(BitmapFilterObject* receiver, Atom value, MethodEnv* env)
{
    ScriptObject* point = api::display::objectOfAtom(value);
    checkNotNull(point, "mapPoint", env);
    int32_t x = AvmCore::doubleToInt32(numberProperty(point, "x", env));
    int32_t y = AvmCore::doubleToInt32(numberProperty(point, "y", env));
    recordOf(receiver).mapPointX = x;
    recordOf(receiver).mapPointY = y;
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_componentX(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).componentX;
}

Atom glimt_filters_DisplacementMapFilter_set_componentX(BitmapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    recordOf(receiver).componentX = value;
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_componentY(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).componentY;
}

Atom glimt_filters_DisplacementMapFilter_set_componentY(BitmapFilterObject* receiver, uint32_t value, MethodEnv*)
{
    recordOf(receiver).componentY = value;
    return undefinedAtom;
}

namespace {

float displacementScale(double value)
{
    return float(std::isnan(value) ? value : std::clamp(value, -65535.0, 65535.0));
}

} // namespace

double glimt_filters_DisplacementMapFilter_get_scaleX(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).scaleX;
}

Atom glimt_filters_DisplacementMapFilter_set_scaleX(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).scaleX = displacementScale(value);
    return undefinedAtom;
}

double glimt_filters_DisplacementMapFilter_get_scaleY(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).scaleY;
}

Atom glimt_filters_DisplacementMapFilter_set_scaleY(BitmapFilterObject* receiver, double value, MethodEnv*)
{
    recordOf(receiver).scaleY = displacementScale(value);
    return undefinedAtom;
}

String* glimt_filters_DisplacementMapFilter_get_mode(BitmapFilterObject* receiver, MethodEnv* env)
{
    return env->toplevel()->core()->internConstantStringLatin1(displacementModeName(recordOf(receiver).mode));
}

Atom glimt_filters_DisplacementMapFilter_set_mode(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "mode");
    int32_t found = -1;
    {
        StackUTF8String mode(value);
        for (int32_t m = 0; m <= int32_t(glimt::render::DisplacementMode::Color); ++m) {
            if (std::strcmp(mode.c_str(), displacementModeName(glimt::render::DisplacementMode(m))) == 0)
                found = m;
        }
    }
    if (found < 0)
        env->toplevel()->throwArgumentError(kInvalidEnumValueError, "mode");
    recordOf(receiver).mode = glimt::render::DisplacementMode(found);
    return undefinedAtom;
}

uint32_t glimt_filters_DisplacementMapFilter_get_color(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_color(receiver, env);
}

Atom glimt_filters_DisplacementMapFilter_set_color(BitmapFilterObject* receiver, uint32_t value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_color(receiver, value, env);
}

double glimt_filters_DisplacementMapFilter_get_alpha(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_alpha(receiver, env);
}

Atom glimt_filters_DisplacementMapFilter_set_alpha(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_alpha(receiver, value, env);
}

// --- glimt.filters.GradientGlowFilter and GradientBevelFilter: one set of natives serves both

namespace {

constexpr size_t kMaximumStops = 16;

// Stops come and go with the colours; ratios and alphas only fill the stops there are.
void setStopCount(FilterRecord& f, size_t count)
{
    f.gradientColours.resize(count, 0);
    f.ratios.resize(count, 0);
}

ArrayObject* stopColours(BitmapFilterObject* receiver, MethodEnv* env)
{
    const FilterRecord& f = recordOf(receiver);
    ArrayObject* values = newArray(env, uint32_t(f.gradientColours.size()));
    for (uint32_t colour : f.gradientColours)
        values->append(AvmCore::uintToAtom(colour & 0xFFFFFF));
    return values;
}

void setStopColours(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "colors Array");
    AvmCore* core = env->toplevel()->core();
    size_t count = std::min<size_t>(value->get_length(), kMaximumStops);
    uint32_t colours[kMaximumStops];
    for (size_t i = 0; i < count; ++i)
        colours[i] = uint32_t(core->atomToInt32(value->getUintProperty(uint32_t(i)))) & 0xFFFFFF;
    FilterRecord& f = recordOf(receiver);
    setStopCount(f, count);
    for (size_t i = 0; i < count; ++i)
        f.gradientColours[i] = withColour(f.gradientColours[i], colours[i]);
}

ArrayObject* stopAlphas(BitmapFilterObject* receiver, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    const FilterRecord& f = recordOf(receiver);
    ArrayObject* values = newArray(env, uint32_t(f.gradientColours.size()));
    for (uint32_t colour : f.gradientColours)
        values->append(core->doubleToAtom(alphaOf(colour)));
    return values;
}

void setStopAlphas(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "alphas Array");
    AvmCore* core = env->toplevel()->core();
    uint32_t length = value->get_length();
    uint32_t bytes[kMaximumStops];
    size_t count = std::min(recordOf(receiver).gradientColours.size(), kMaximumStops);
    for (size_t i = 0; i < count; ++i) {
        if (i >= length) {
            bytes[i] = 255;
            continue;
        }
        double alpha = core->atomToNumber(value->getUintProperty(uint32_t(i))) * 255;
        bytes[i] = std::isnan(alpha) ? 0 : uint32_t(std::clamp(std::trunc(alpha), 0.0, 255.0));
    }
    FilterRecord& f = recordOf(receiver);
    for (size_t i = 0; i < count && i < f.gradientColours.size(); ++i)
        f.gradientColours[i] = (f.gradientColours[i] & 0xFFFFFF) | bytes[i] << 24;
}

ArrayObject* stopRatios(BitmapFilterObject* receiver, MethodEnv* env)
{
    const FilterRecord& f = recordOf(receiver);
    ArrayObject* values = newArray(env, uint32_t(f.ratios.size()));
    for (uint8_t ratio : f.ratios)
        values->append(AvmCore::intToAtom(ratio));
    return values;
}

void setStopRatios(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    if (!value)
        env->toplevel()->throwArgumentError(kNullParameterError, "ratios");
    AvmCore* core = env->toplevel()->core();
    size_t count = std::min<size_t>(value->get_length(), recordOf(receiver).gradientColours.size());
    uint8_t ratios[kMaximumStops];
    for (size_t i = 0; i < count && i < kMaximumStops; ++i)
        ratios[i] = uint8_t(std::clamp(core->atomToInt32(value->getUintProperty(uint32_t(i))), 0, 255));
    FilterRecord& f = recordOf(receiver);
    count = std::min({ count, f.gradientColours.size(), kMaximumStops });
    setStopCount(f, count);
    for (size_t i = 0; i < count; ++i)
        f.ratios[i] = ratios[i];
}

Atom gradientInit(BitmapFilterObject* receiver, FilterKind kind, double distance, double angle, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength, int32_t quality,
    String* type, bool knockout, MethodEnv* env)
{
    FilterRecord& f = recordOf(receiver);
    initShadow(f, kind, distance, angle, 0, 0, blurX, blurY, strength, quality, false, knockout);
    f.passes = clampQuality(quality);
    if (colors)
        setStopColours(receiver, colors, env);
    if (alphas)
        setStopAlphas(receiver, alphas, env);
    if (ratios)
        setStopRatios(receiver, ratios, env);
    if (type)
        glimt_filters_BevelFilter_set_type(receiver, type, env);
    return undefinedAtom;
}

} // namespace

Atom glimt_filters_GradientGlowFilter_iinit(BitmapFilterObject* receiver, double distance, double angle, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength, int32_t quality,
    String* type, bool knockout, MethodEnv* env)
{
    return gradientInit(receiver, FilterKind::GradientGlow, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality,
        type, knockout, env);
}

double glimt_filters_GradientGlowFilter_get_distance(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_distance(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_distance(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_distance(receiver, value, env);
}

double glimt_filters_GradientGlowFilter_get_angle(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_angle(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_angle(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_angle(receiver, value, env);
}

ArrayObject* glimt_filters_GradientGlowFilter_get_colors(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopColours(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_colors(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopColours(receiver, value, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_GradientGlowFilter_get_alphas(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopAlphas(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_alphas(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopAlphas(receiver, value, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_GradientGlowFilter_get_ratios(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopRatios(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_ratios(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopRatios(receiver, value, env);
    return undefinedAtom;
}

double glimt_filters_GradientGlowFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurX(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurX(receiver, value, env);
}

double glimt_filters_GradientGlowFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurY(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurY(receiver, value, env);
}

double glimt_filters_GradientGlowFilter_get_strength(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_strength(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_strength(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_strength(receiver, value, env);
}

int32_t glimt_filters_GradientGlowFilter_get_quality(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_quality(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_quality(receiver, value, env);
}

String* glimt_filters_GradientGlowFilter_get_type(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BevelFilter_get_type(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_type(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    return glimt_filters_BevelFilter_set_type(receiver, value, env);
}

bool glimt_filters_GradientGlowFilter_get_knockout(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_knockout(receiver, env);
}

Atom glimt_filters_GradientGlowFilter_set_knockout(BitmapFilterObject* receiver, bool value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_knockout(receiver, value, env);
}

Atom glimt_filters_GradientBevelFilter_iinit(BitmapFilterObject* receiver, double distance, double angle, ArrayObject* colors,
    ArrayObject* alphas, ArrayObject* ratios, double blurX, double blurY, double strength, int32_t quality,
    String* type, bool knockout, MethodEnv* env)
{
    return gradientInit(receiver, FilterKind::GradientBevel, distance, angle, colors, alphas, ratios, blurX, blurY, strength, quality,
        type, knockout, env);
}

double glimt_filters_GradientBevelFilter_get_distance(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_distance(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_distance(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_distance(receiver, value, env);
}

double glimt_filters_GradientBevelFilter_get_angle(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_angle(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_angle(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_angle(receiver, value, env);
}

ArrayObject* glimt_filters_GradientBevelFilter_get_colors(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopColours(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_colors(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopColours(receiver, value, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_GradientBevelFilter_get_alphas(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopAlphas(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_alphas(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopAlphas(receiver, value, env);
    return undefinedAtom;
}

ArrayObject* glimt_filters_GradientBevelFilter_get_ratios(BitmapFilterObject* receiver, MethodEnv* env)
{
    return stopRatios(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_ratios(BitmapFilterObject* receiver, ArrayObject* value, MethodEnv* env)
{
    setStopRatios(receiver, value, env);
    return undefinedAtom;
}

double glimt_filters_GradientBevelFilter_get_blurX(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurX(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_blurX(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurX(receiver, value, env);
}

double glimt_filters_GradientBevelFilter_get_blurY(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_blurY(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_blurY(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_blurY(receiver, value, env);
}

double glimt_filters_GradientBevelFilter_get_strength(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_strength(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_strength(BitmapFilterObject* receiver, double value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_strength(receiver, value, env);
}

int32_t glimt_filters_GradientBevelFilter_get_quality(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BlurFilter_get_quality(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_quality(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return glimt_filters_BlurFilter_set_quality(receiver, value, env);
}

String* glimt_filters_GradientBevelFilter_get_type(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_BevelFilter_get_type(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_type(BitmapFilterObject* receiver, String* value, MethodEnv* env)
{
    return glimt_filters_BevelFilter_set_type(receiver, value, env);
}

bool glimt_filters_GradientBevelFilter_get_knockout(BitmapFilterObject* receiver, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_get_knockout(receiver, env);
}

Atom glimt_filters_GradientBevelFilter_set_knockout(BitmapFilterObject* receiver, bool value, MethodEnv* env)
{
    return glimt_filters_DropShadowFilter_set_knockout(receiver, value, env);
}

// --- glimt.filters.ShaderFilter

Atom glimt_filters_ShaderFilter_iinit(BitmapFilterObject* receiver, Atom shader, MethodEnv* env)
{
    recordOf(receiver).kind = FilterKind::Shader;
    if (!isNullOrUndefined(shader))
        glimt_filters_ShaderFilter_set_shader(receiver, shader, env);
    return undefinedAtom;
}

Atom glimt_filters_ShaderFilter_get_shader(BitmapFilterObject* receiver, MethodEnv*)
{
    return privateField(receiver, "_shader");
}

// Null is refused naming "shader", a shader without bytecode with 2171; a new shader's program
// is found again when the filter is next applied.
Atom glimt_filters_ShaderFilter_set_shader(BitmapFilterObject* receiver, Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value))
        env->toplevel()->throwNullArgumentError("shader");
    if (!player::hasShaderByteCode(api::display::objectOfAtom(value)))
        env->toplevel()->throwArgumentError(player::kShaderNoByteCodeError);
    setPrivateField(receiver, "_shader", value);
    recordOf(receiver).program.reset();
    return undefinedAtom;
}

namespace {

// The extensions are left, right, top, bottom; none may be negative (RangeError 2006).
Atom setExtension(BitmapFilterObject* receiver, size_t edge, int32_t value, MethodEnv* env)
{
    if (value < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    recordOf(receiver).extension[edge] = value;
    return undefinedAtom;
}

} // namespace

int32_t glimt_filters_ShaderFilter_get_leftExtension(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).extension[0];
}

Atom glimt_filters_ShaderFilter_set_leftExtension(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 0, value, env);
}

int32_t glimt_filters_ShaderFilter_get_rightExtension(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).extension[1];
}

Atom glimt_filters_ShaderFilter_set_rightExtension(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 1, value, env);
}

int32_t glimt_filters_ShaderFilter_get_topExtension(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).extension[2];
}

Atom glimt_filters_ShaderFilter_set_topExtension(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 2, value, env);
}

int32_t glimt_filters_ShaderFilter_get_bottomExtension(BitmapFilterObject* receiver, MethodEnv*)
{
    return recordOf(receiver).extension[3];
}

Atom glimt_filters_ShaderFilter_set_bottomExtension(BitmapFilterObject* receiver, int32_t value, MethodEnv* env)
{
    return setExtension(receiver, 3, value, env);
}

namespace {

// Before a shader filter is used: its shader's program, or ArgumentError 2171 without bytecode
// and 2004 without a program (the player compiles none, so only an installed compiler gives one).
void prepareShaderFilter(BitmapFilterObject* filter, MethodEnv* env)
{
    if (filter->record().kind != FilterKind::Shader)
        return;
    ScriptObject* shader = api::display::objectOfAtom(privateField(filter, "_shader"));
    if (!player::hasShaderByteCode(shader))
        env->toplevel()->throwArgumentError(player::kShaderNoByteCodeError);
    auto program = player::compiledShaderProgram(*playerCore(env), shader, 1);
    if (!program)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    filter->record().program = std::move(program);
}

} // namespace

// The filter's output replaces the receiver's pixels, placed so that the source rectangle's corner
// lands on the destination point: ArgumentError 2015 when its bounds overflow or are larger than a
// bitmap may be, IllegalOperationError 2077 when the output misses the receiver.
Atom glimt_display_BitmapData_applyFilter(api::display::BitmapDataObject* receiver,
    api::display::BitmapDataObject* source, ScriptObject* sourceRect, ScriptObject* destPoint,
    BitmapFilterObject* filter, MethodEnv* env)
{
    checkNotNull(source, "sourceBitmapData", env);
    checkNotNull(sourceRect, "sourceRect", env);
    checkNotNull(destPoint, "destPoint", env);
    checkNotNull(filter, "filterObject", env);
    if (!receiver->valid() || !source->valid())
        env->toplevel()->throwArgumentError(kInvalidBitmapDataError);
    prepareShaderFilter(filter, env);
    foundation::SRECT rect = edgesOf(sourceRect, env);
    foundation::SPOINT at { AvmCore::doubleToInt32(numberProperty(destPoint, "x", env)),
        AvmCore::doubleToInt32(numberProperty(destPoint, "y", env)) };
    player::CorePlayer& player = playerCore(env)->corePlayer();
    glimt::render::FilterRouteContext routes;
    routes.contentVersion = player.contentVersion();
    if (player::BackgroundWorkManager* work = player.globals().backgroundWork()) {
        routes.multiCore = !work->isDisabled();
        routes.idleWorkers = work->reserveIdleWorkers(15, nullptr, true);
    }
    movie::FilterOutcome outcome = movie::FilterOutcome::Applied;
    {
        // Nothing with a destructor may live where the error is thrown.
        std::unique_ptr<glimt::render::SurfaceFilter> pixels = glimt::render::makeSurfaceFilter(filter->record());
        outcome = receiver->applyFilter(*source, rect, at, *pixels, routes);
    }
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
    foundation::SRECT rect = foundation::SRECT::intersect(edgesOf(sourceRect, env), receiver->bounds());
    foundation::SRECT output = foundation::SRECT::empty();
    {
        std::unique_ptr<glimt::render::SurfaceFilter> pixels = glimt::render::makeSurfaceFilter(filter->record());
        output = api::display::BitmapDataObject::filterRect(rect, *pixels);
    }
    if (output.isEmpty())
        return newWithNumbers(env, ApiClass::Rectangle, { 0, 0, 0, 0 });
    return newWithNumbers(env, ApiClass::Rectangle,
        { double(output.xmin), double(output.ymin), double(output.xmax) - output.xmin,
            double(output.ymax) - output.ymin });
}

// --- glimt.display.DisplayObject.filters

// Fresh filters of the node's list, in order; kinds without a class are left out.
ArrayObject* glimt_display_DisplayObject_get_filters(ScriptObject* receiver, MethodEnv* env)
{
    ArrayObject* list = newArray(env);
    movie::SObject* node = nodeOf(receiver, env);
    std::vector<uint8_t> bytes = node ? movie::DisplayProperties::getFilters(*node) : std::vector<uint8_t> {};
    std::vector<FilterRecord> records;
    glimt::render::readFilterList(bytes.data(), bytes.size(), records);
    if (node)
        glimt::render::attachFilterMaps(records, movie::DisplayProperties::getFilterMaps(*node));
    for (const FilterRecord& record : records) {
        if (BitmapFilterObject* filter = newFilter(record, env))
            list->append(filter->toAtom());
    }
    return list;
}

// Each element must be a filter (error 2005; the ones before it are kept); their settings
// are copied into the node's list, which the render pass draws.
Atom glimt_display_DisplayObject_set_filters(ScriptObject* receiver, ArrayObject* value, MethodEnv* env)
{
    movie::SObject* node = nodeOf(receiver, env);
    if (!node || (!value && !node->cacheSurface()))
        return undefinedAtom;
    api::display::EventSystem& events = eventsOf(env);
    uint32_t length = value ? value->get_length() : 0;
    uint32_t accepted = 0;
    while (accepted < length
        && events.isInstanceOf(api::display::objectOfAtom(value->getUintProperty(accepted)), ApiClass::BitmapFilter))
        ++accepted;
    // A shader filter is refused without a program, as bitmap data refuse it; a list's bytes
    // cannot carry a program, so a display object's list does not take one that has a program.
    for (uint32_t i = 0; i < accepted; ++i) {
        auto* filter = static_cast<BitmapFilterObject*>(api::display::objectOfAtom(value->getUintProperty(i)));
        prepareShaderFilter(filter, env);
        if (filter->record().program)
            env->toplevel()->throwNotImplementedError("DisplayObject.filters: shader filters in a display object's list");
    }
    {
        // Nothing with a destructor may live where the error is thrown.
        std::vector<FilterRecord> records;
        for (uint32_t i = 0; i < accepted; ++i)
            records.push_back(
                static_cast<BitmapFilterObject*>(api::display::objectOfAtom(value->getUintProperty(i)))->record());
        movie::DisplayProperties::setFilters(*node,
            records.empty() ? std::vector<uint8_t> {} : glimt::render::writeFilterList(records),
            glimt::render::filterMapsOf(records));
    }
    if (accepted < length) {
        AvmCore* core = env->toplevel()->core();
        env->toplevel()->throwArgumentError(
            kIncorrectParameterTypeError, core->newConstantStringLatin1("0"), core->newConstantStringLatin1("Filter"));
    }
    return undefinedAtom;
}

} // namespace pondrak::playerlib
