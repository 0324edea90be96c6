// Classes 1101 to 1103 and 1107 to 1112: legacy filter objects over the renderer's filter records.
// Every property of every filter class is one field of the record, read and written here with the
// clamps scripts see; a constructor sets the fields of its argument list through the same setters.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/FilterNatives.h"
#include "legacy/natives/GeometryObjects.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "render/software/BitmapFilterImpl.h"
#include "render/software/FilterList.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace legacy {

namespace {

using glimt::render::DisplacementMode;
using glimt::render::FilterKind;
using glimt::render::FilterList;
using glimt::render::FilterRecord;

// One enumerator stands for one scriptable property, whichever class exposes it; setField and
// getField switch on it. Several share storage: Colour and Alpha are two parts of one packed word,
// and Inner and Type both write record.inner.
enum class Field : uint8_t {
    Distance,
    Angle,
    Colour,
    Alpha,
    ShadowColour,
    ShadowAlpha,
    Quality,
    Inner,
    Knockout,
    BlurX,
    BlurY,
    Strength,
    HideObject,
    Type,
    Colours,
    Alphas,
    Ratios,
    MatrixX,
    MatrixY,
    Kernel,
    Divisor,
    Bias,
    PreserveAlpha,
    Clamp,
    ColorMatrix,
    MapBitmap,
    MapPoint,
    ComponentX,
    ComponentY,
    ScaleX,
    ScaleY,
    Mode,
};

// One filter class: its kinds, the record kind, its properties in getter-id order (getter 2i + 1,
// setter 2i + 2) and its constructor's arguments.
struct FilterClass {
    uint32_t classNumber;
    // Tag stored in ScriptObject::kind. It is checked before the object's native data is cast to a
    // FilterRecord, so it must be set only together with that data.
    uint8_t objectKind;
    FilterKind recordKind;
    // The position is part of the native interface: filterNatives computes it as (methodId - 1) /
    // 2. For class 1101, methods 7 and 8 both give index 3, which is Alpha. Inserting an entry in
    // the middle renumbers every later property of the class.
    std::vector<Field> properties;
    // Arguments are applied in this order and some setters depend on earlier ones: Colours must
    // precede Alphas and Ratios, and MatrixX and MatrixY must precede Kernel.
    std::vector<Field> constructorArguments;
};

const std::vector<FilterClass>& filterClasses()
{
    using F = Field;
    // Built on the first call and kept for the life of the program, so the pointers classOf hands
    // out stay valid. The two lists of a row often differ in order: in 1101 Quality is property 4
    // but argument 7.
    static const std::vector<FilterClass> classes = {
        { 1101, kKindDropShadowFilter, FilterKind::DropShadow,
            { F::Distance, F::Angle, F::Colour, F::Alpha, F::Quality, F::Inner, F::Knockout, F::BlurX, F::BlurY,
                F::Strength, F::HideObject },
            { F::Distance, F::Angle, F::Colour, F::Alpha, F::BlurX, F::BlurY, F::Strength, F::Quality, F::Inner,
                F::Knockout, F::HideObject } },
        { 1102, kKindBlurFilter, FilterKind::Blur, { F::BlurX, F::BlurY, F::Quality }, { F::BlurX, F::BlurY, F::Quality } },
        { 1103, kKindGlowFilter, FilterKind::Glow,
            { F::Colour, F::Alpha, F::Quality, F::Inner, F::Knockout, F::BlurX, F::BlurY, F::Strength },
            { F::Colour, F::Alpha, F::BlurX, F::BlurY, F::Strength, F::Quality, F::Inner, F::Knockout } },
        { 1107, kKindBevelFilter, FilterKind::Bevel,
            { F::Distance, F::Angle, F::Colour, F::Alpha, F::ShadowColour, F::ShadowAlpha, F::Quality, F::Strength,
                F::Knockout, F::BlurX, F::BlurY, F::Type },
            { F::Distance, F::Angle, F::Colour, F::Alpha, F::ShadowColour, F::ShadowAlpha, F::BlurX, F::BlurY,
                F::Strength, F::Quality, F::Type, F::Knockout } },
        { 1108, kKindGradientGlowFilter, FilterKind::GradientGlow,
            { F::Distance, F::Angle, F::Colours, F::Alphas, F::Ratios, F::BlurX, F::BlurY, F::Quality, F::Strength,
                F::Knockout, F::Type },
            { F::Distance, F::Angle, F::Colours, F::Alphas, F::Ratios, F::BlurX, F::BlurY, F::Strength, F::Quality,
                F::Type, F::Knockout } },
        { 1109, kKindConvolutionFilter, FilterKind::Convolution,
            { F::MatrixX, F::MatrixY, F::Kernel, F::Divisor, F::Bias, F::PreserveAlpha, F::Clamp, F::Colour, F::Alpha },
            { F::MatrixX, F::MatrixY, F::Kernel, F::Divisor, F::Bias, F::PreserveAlpha, F::Clamp, F::Colour, F::Alpha } },
        { 1110, kKindColorMatrixFilter, FilterKind::ColorMatrix, { F::ColorMatrix }, { F::ColorMatrix } },
        { 1111, kKindDisplacementMapFilter, FilterKind::DisplacementMap,
            { F::MapBitmap, F::MapPoint, F::ComponentX, F::ComponentY, F::ScaleX, F::ScaleY, F::Mode, F::Colour, F::Alpha },
            { F::MapBitmap, F::MapPoint, F::ComponentX, F::ComponentY, F::ScaleX, F::ScaleY, F::Mode, F::Colour,
                F::Alpha } },
    };
    return classes;
}

// Returns null for a number without a row. That includes 1112, which filterNatives handles before
// it looks here.
const FilterClass* classOf(uint32_t classNumber)
{
    for (const FilterClass& filterClass : filterClasses()) {
        if (filterClass.classNumber == classNumber)
            return &filterClass;
    }
    return nullptr;
}

// Relies on the filter kinds forming one unbroken range between these two constants. A filter kind
// numbered outside it would be ignored by filterOfValue and cloneFilter.
bool isFilterKind(uint8_t kind)
{
    return kind >= kKindDropShadowFilter && kind <= kKindDisplacementMapFilter;
}

// Finalizer installed by attachFilter. It deletes the record, so two objects must never hold the
// same one; clones and conversions each allocate their own.
void destroyFilter(ScriptObject*, void* data)
{
    delete static_cast<FilterRecord*>(data);
}

// The index is the numeric DisplacementMode value in both directions: the setter casts the index
// to the mode and the getter indexes with the mode masked by 3. Order and length must stay in step
// with that enum.
const char* const kModeNames[] = { "wrap", "clamp", "ignore", "color" };

// Limits the gradient in setColours. Alphas and ratios need no limit of their own because they
// never add stops.
constexpr size_t kMaxStops = 16;

// NaN has to be caught first: every comparison with it is false, so std::clamp would return it
// unchanged, and the integer casts callers make on the result would be undefined. It becomes the
// low bound; infinities clamp normally.
double clampedNumber(double value, double low, double high)
{
    if (std::isnan(value))
        return low;
    return std::clamp(value, low, high);
}

// Truncates rather than rounds: 0.5 gives 127.5, stored as 127, and a script reads back about
// 0.498. The alphas array rounds instead, see setAlphas.
uint8_t alphaByte(double alpha)
{
    return static_cast<uint8_t>(clampedNumber(alpha, 0, 1) * 255);
}

// Keeps the top alpha byte, so setting a colour never disturbs the alpha. Only the low 24 bits of
// rgb count, so -1 becomes white.
uint32_t withRgb(uint32_t colour, int32_t rgb)
{
    return (colour & 0xFF000000u) | (static_cast<uint32_t>(rgb) & 0xFFFFFF);
}

uint32_t withAlpha(uint32_t colour, uint8_t alpha)
{
    return (colour & 0xFFFFFF) | (static_cast<uint32_t>(alpha) << 24);
}

// The elements of an array argument, copied so that a getter cannot run while they are read.
std::vector<ScriptAtom> elementsOf(CorePlayer* player, ScriptAtom& value, int32_t count)
{
    std::vector<ScriptAtom> elements;
    if (value.getType() != kTypeObject)
        return elements;
    int32_t copied = player->copyArrayAsNumbers(value, count);
    // The object is fetched only after the copying call, so that the loop reads what that call
    // left in value.
    ScriptObject* array = value.getObject();
    for (int32_t i = 0; array && i < copied; ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        elements.push_back(element);
    }
    return elements;
}

// Replaces the stops' colours and sets their number. Anything but an object leaves the gradient
// untouched, while an empty array removes every stop.
void setColours(CorePlayer* player, FilterRecord& record, ScriptAtom& value)
{
    if (value.getType() != kTypeObject)
        return;
    std::vector<ScriptAtom> elements = elementsOf(player, value, -1);
    size_t count = std::min(elements.size(), kMaxStops);
    std::vector<uint32_t> colours(count);
    for (size_t i = 0; i < count; ++i) {
        // A stop that already exists keeps its alpha and a new one starts opaque. Setting three
        // colours over two stops gives the third alpha 255 and, through the resize below, ratio 0.
        uint32_t kept = i < record.gradientColours.size() ? record.gradientColours[i] : 0xFF000000u;
        colours[i] = withRgb(kept, player->toInteger(elements[i]));
    }
    record.gradientColours = colours;
    // Colours and ratios are parallel arrays and must have the same length after every setter.
    record.ratios.resize(count, 0);
}

// Works on the stops that exist: surplus elements are ignored and the number of stops does not
// change.
void setAlphas(CorePlayer* player, FilterRecord& record, ScriptAtom& value)
{
    if (value.getType() != kTypeObject)
        return;
    std::vector<ScriptAtom> elements = elementsOf(player, value, -1);
    for (size_t i = 0; i < record.gradientColours.size(); ++i) {
        // A stop beyond the end of the array becomes opaque instead of keeping its old alpha.
        // Otherwise the value is rounded: 0.5 * 255 + 0.5 is 128, and 1 gives 255.5, which clamps
        // to 255.
        uint8_t alpha = 255;
        if (i < elements.size())
            alpha = static_cast<uint8_t>(clampedNumber(player->toNumber(elements[i]) * 255 + 0.5, 0, 255));
        record.gradientColours[i] = withAlpha(record.gradientColours[i], alpha);
    }
}

// Can shorten the gradient but not extend it. With four colours, an array of two ratios drops the
// last two colours as well, which is why colours have to be set first.
void setRatios(CorePlayer* player, FilterRecord& record, ScriptAtom& value)
{
    if (value.getType() != kTypeObject)
        return;
    std::vector<ScriptAtom> elements = elementsOf(player, value, -1);
    size_t count = std::min(elements.size(), record.gradientColours.size());
    record.gradientColours.resize(count);
    record.ratios.resize(count);
    for (size_t i = 0; i < count; ++i)
        record.ratios[i] = static_cast<uint8_t>(std::clamp(player->toInteger(elements[i]), 0, 255));
}

// The convolution kernel takes the size matrixX by matrixY, keeping the values it has.
void resizeKernel(FilterRecord& record)
{
    // Both sizes are clamped to 0..15 by their setter, so the product is at most 225, and a zero
    // in either empties the kernel. Values keep their flat index, so a changed dimension can move
    // them to another row or column.
    record.kernel.resize(static_cast<size_t>(record.matrixX * record.matrixY), 0.0f);
}

void setNumberArray(CorePlayer* player, FilterRecord& record, Field field, ScriptAtom& value)
{
    if (field == Field::ColorMatrix) {
        // The matrix has a fixed size, so a short array overwrites only the leading entries and
        // the rest keep their values.
        std::vector<ScriptAtom> elements = elementsOf(player, value, 20);
        for (size_t i = 0; i < elements.size() && i < 20; ++i)
            record.matrix[i] = static_cast<float>(player->toNumber(elements[i]));
        return;
    }
    std::vector<ScriptAtom> elements = elementsOf(player, value, -1);
    // Unlike the colour matrix, the kernel is replaced as a whole. A value that is not an object
    // yields no elements and so leaves a kernel of zeros.
    record.kernel.clear();
    for (const ScriptAtom& element : elements)
        record.kernel.push_back(static_cast<float>(player->toNumber(element)));
    // Pads with zeros or cuts to the current size: four values for a 3 by 3 kernel are followed by
    // five zeros.
    resizeKernel(record);
}

// Reads the argument into the record's field with the setter's conversion and clamps. False when
// the field is not one this engine can set.
// The colour the color and alpha properties reach: a displacement keeps its own.
uint32_t& colourOf(FilterRecord& record)
{
    // Returns a reference so that setField can rewrite one part of the packed word in place. The
    // const overload must choose the same word, or a property would read back something other than
    // what was set.
    return record.kind == FilterKind::DisplacementMap ? record.displacement.color : record.colour;
}

uint32_t colourOf(const FilterRecord& record)
{
    return record.kind == FilterKind::DisplacementMap ? record.displacement.color : record.colour;
}

// Input that cannot be used is clamped, defaulted or ignored and still counts as served. Among the
// cases below only MapBitmap can return false, and then the record is unchanged.
bool setField(NativeCallInfo& call, FilterRecord& record, Field field, ScriptAtom& value)
{
    CorePlayer* player = call.player;
    auto number = [&]() {
        player->toNumberIfObject(value);
        return player->toNumber(value);
    };
    // Exact, case-sensitive comparison. The string from toCString belongs to this lambda, so the
    // result is saved and the buffer released before returning.
    auto text = [&](const char* expected) {
        char* chars = player->toCString(value);
        bool same = std::strcmp(chars, expected) == 0;
        grumel::systemFree(chars);
        return same;
    };
    switch (field) {
    case Field::Distance:
        record.distance = number();
        return true;
    case Field::Angle:
        // The record holds the angle in the renderer's own form; getField turns it back with
        // filterAngleDegrees.
        record.angle = glimt::render::filterAngleOf(number());
        return true;
    case Field::Colour:
        // Goes through the player's integer conversion instead of a C++ cast, which would be
        // undefined for NaN or numbers out of range.
        colourOf(record) = withRgb(colourOf(record), player->toInteger(player->newNumberAtom(number())));
        return true;
    case Field::ShadowColour:
        record.shadowColour = withRgb(record.shadowColour, player->toInteger(player->newNumberAtom(number())));
        return true;
    case Field::Alpha:
        colourOf(record) = withAlpha(colourOf(record), alphaByte(number()));
        return true;
    case Field::ShadowAlpha:
        record.shadowColour = withAlpha(record.shadowColour, alphaByte(number()));
        return true;
    case Field::Quality:
        record.passes = std::clamp(player->toInteger(player->newNumberAtom(number())), 0, 15);
        return true;
    case Field::BlurX:
        record.blurX = clampedNumber(number(), 0, 255);
        return true;
    case Field::BlurY:
        record.blurY = clampedNumber(number(), 0, 255);
        return true;
    case Field::Strength:
        // Stored in steps of 1/256: 1.5 becomes 384 and reads back as 1.5. The upper limit 65280
        // is 255 * 256, and NaN becomes 0.
        record.strength = static_cast<int32_t>(clampedNumber(std::trunc(number() * 256), 0, 65280));
        return true;
    case Field::Inner:
        record.inner = player->toBoolean(value);
        return true;
    case Field::Knockout:
        record.knockout = player->toBoolean(value);
        return true;
    case Field::HideObject:
        // The record holds the opposite sense of the script property, so both the setter and the
        // getter negate it.
        record.compositeSource = !player->toBoolean(value);
        return true;
    case Field::PreserveAlpha:
        record.preserveAlpha = player->toBoolean(value);
        return true;
    case Field::Clamp:
        record.clamp = player->toBoolean(value);
        return true;
    case Field::Type:
        // Converted once up front because text() may run twice below.
        player->toStringIfObject(value);
        record.inner = text("inner");
        // Two flags encode three choices: "inner" sets inner, "outer" clears both, and any other
        // string, "full" included, sets onTop. The flags are never both true after this.
        record.onTop = !record.inner && !text("outer");
        return true;
    case Field::Colours:
        setColours(player, record, value);
        return true;
    case Field::Alphas:
        setAlphas(player, record, value);
        return true;
    case Field::Ratios:
        setRatios(player, record, value);
        return true;
    case Field::MatrixX:
    case Field::MatrixY: {
        int32_t size = std::clamp(player->toInteger(player->newNumberAtom(number())), 0, 15);
        (field == Field::MatrixX ? record.matrixX : record.matrixY) = size;
        // Takes effect at once and loses what it cuts off: a 3 by 3 kernel set to matrixX 1 and
        // back to 3 keeps its first three values, followed by six zeros.
        resizeKernel(record);
        return true;
    }
    case Field::Kernel:
    case Field::ColorMatrix:
        setNumberArray(player, record, field, value);
        return true;
    case Field::Divisor:
        record.divisor = static_cast<float>(number());
        return true;
    case Field::Bias:
        record.bias = static_cast<float>(number());
        return true;
    case Field::MapPoint: {
        foundation::SPOINT point { 0, 0 };
        player->copyPointMembers(value);
        // A value that is not a point moves the map to the origin instead of keeping the old
        // offset. Resetting both members also discards anything a failed conversion may have
        // written.
        if (!player->toPoint(value, &point))
            point = { 0, 0 };
        record.displacement.mapPointX = point.x;
        record.displacement.mapPointY = point.y;
        return true;
    }
    case Field::ComponentX:
        record.displacement.componentX = static_cast<uint32_t>(player->toInteger(player->newNumberAtom(number())));
        return true;
    case Field::ComponentY:
        record.displacement.componentY = static_cast<uint32_t>(player->toInteger(player->newNumberAtom(number())));
        return true;
    case Field::ScaleX:
        record.displacement.scaleX = static_cast<float>(clampedNumber(number(), -65535, 65535));
        return true;
    case Field::ScaleY:
        record.displacement.scaleY = static_cast<float>(clampedNumber(number(), -65535, 65535));
        return true;
    case Field::Mode:
        player->toStringIfObject(value);
        // An unknown name matches nothing and leaves the mode as it was, unlike Type, where an
        // unknown name selects a value.
        for (int i = 0; i < 4; ++i) {
            if (text(kModeNames[i]))
                record.displacement.mode = static_cast<DisplacementMode>(i);
        }
        return true;
    case Field::MapBitmap: {
        // Only a bitmap with pixels replaces the map; anything else leaves it as it was.
        BitmapDataImpl* bitmap = valueToBitmap(call, value);
        if (!bitmap || bitmap->disposed())
            return true;
        std::shared_ptr<glimt::bitmap::Canvas> pixels = bitmap->sharedPixels();
        // The bitmap has pixels but cannot share them. Returning false makes the caller report the
        // property as not implemented.
        if (!pixels)
            return false;
        // The record shares ownership, so the pixels stay alive as long as this record or any copy
        // of it holds them, even if the script drops its BitmapData.
        record.displacement.map = std::move(pixels);
        return true;
    }
    }
    // Every current enumerator returns inside the switch. A Field added without a case ends up
    // here, and the callers would report it under the mapBitmap name.
    return false;
}

// Builds a fresh script array on every read. Changing its elements does not reach the filter; a
// script has to assign the array back to the property.
ScriptObject* numberArray(CorePlayer* player, const std::vector<double>& values)
{
    ScriptObject* array = player->newScriptArray(0);
    for (size_t i = 0; i < values.size(); ++i)
        array->setElement(static_cast<int32_t>(i), player->newNumberAtom(values[i]));
    return array;
}

// The field as scripts read it. False when the field is not one this engine can read.
bool getField(NativeCallInfo& call, const FilterRecord& record, Field field)
{
    CorePlayer* player = call.player;
    auto number = [&](double value) { call.result.initNumber(player, value); };
    std::vector<double> values;
    switch (field) {
    case Field::Distance:
        number(record.distance);
        return true;
    case Field::Angle:
        number(glimt::render::filterAngleDegrees(record.angle));
        return true;
    case Field::Colour:
        number(colourOf(record) & 0xFFFFFF);
        return true;
    case Field::ShadowColour:
        number(record.shadowColour & 0xFFFFFF);
        return true;
    case Field::Alpha:
        // Inverse of alphaByte within a byte's precision: 255 reads as exactly 1 and 127 as about
        // 0.498.
        number((colourOf(record) >> 24) / 255.0);
        return true;
    case Field::ShadowAlpha:
        number((record.shadowColour >> 24) / 255.0);
        return true;
    case Field::Quality:
        number(record.passes);
        return true;
    case Field::BlurX:
        number(record.blurX);
        return true;
    case Field::BlurY:
        number(record.blurY);
        return true;
    case Field::Strength:
        number(record.strength / 256.0);
        return true;
    case Field::Inner:
        call.result.initBoolean(record.inner);
        return true;
    case Field::Knockout:
        call.result.initBoolean(record.knockout);
        return true;
    case Field::HideObject:
        call.result.initBoolean(!record.compositeSource);
        return true;
    case Field::PreserveAlpha:
        call.result.initBoolean(record.preserveAlpha);
        return true;
    case Field::Clamp:
        call.result.initBoolean(record.clamp);
        return true;
    case Field::Type:
        // onTop is tested first, in line with the encoding the Type setter writes.
        call.result.initString(player, record.onTop ? "full" : record.inner ? "inner" : "outer", player->calcContentVersion());
        return true;
    case Field::Colours:
    case Field::Alphas:
        // One loop serves both properties, since a stop packs its colour in the low 24 bits and
        // its alpha in the top byte.
        for (uint32_t colour : record.gradientColours)
            values.push_back(field == Field::Colours ? double(colour & 0xFFFFFF) : (colour >> 24) / 255.0);
        call.result.initObject(numberArray(player, values));
        return true;
    case Field::Ratios:
        for (uint8_t ratio : record.ratios)
            values.push_back(ratio);
        call.result.initObject(numberArray(player, values));
        return true;
    case Field::MatrixX:
        number(record.matrixX);
        return true;
    case Field::MatrixY:
        number(record.matrixY);
        return true;
    case Field::Kernel:
        for (float value : record.kernel)
            values.push_back(value);
        call.result.initObject(numberArray(player, values));
        return true;
    case Field::ColorMatrix:
        for (float value : record.matrix)
            values.push_back(value);
        call.result.initObject(numberArray(player, values));
        return true;
    case Field::Divisor:
        number(record.divisor);
        return true;
    case Field::Bias:
        number(record.bias);
        return true;
    case Field::MapPoint:
        makePoint(call, record.displacement.mapPointX, record.displacement.mapPointY);
        return true;
    case Field::ComponentX:
        number(record.displacement.componentX);
        return true;
    case Field::ComponentY:
        number(record.displacement.componentY);
        return true;
    case Field::ScaleX:
        number(record.displacement.scaleX);
        return true;
    case Field::ScaleY:
        number(record.displacement.scaleY);
        return true;
    case Field::Mode:
        // The mask keeps the index within the four names whatever number the record's mode holds.
        call.result.initString(player, kModeNames[static_cast<int>(record.displacement.mode) & 3], player->calcContentVersion());
        return true;
    case Field::MapBitmap: {
        // A new BitmapData object over the map's pixels on every read; undefined without a map.
        if (!record.displacement.map)
            return true;
        BitmapDataImpl* bitmap = call.player->bitmapDataOverPixels(record.displacement.map);
        if (!bitmap)
            return false;
        makeBitmapDataObject(call, bitmap);
        return true;
    }
    }
    return false;
}

// Takes ownership of the record, which must come from new. Kind, data and finalizer are set
// together because other functions cast the data on the strength of the kind alone.
void attachFilter(ScriptObject* object, uint8_t kind, FilterRecord* record)
{
    object->kind = kind;
    object->setNativeData(record);
    object->setNativeDataFinalizer(destroyFilter);
}

// A new filter's settings before its arguments: those of the native filter of the kind, which
// the script classes construct from too. The record's own defaults are a drop shadow's, so a
// glow started from them would be drawn 4 pixels off its object and a bevel on the outer side.
FilterRecord nativeDefaults(FilterKind kind)
{
    std::unique_ptr<glimt::render::BitmapFilterImpl> filter;
    switch (kind) {
    case FilterKind::Glow:
        filter = std::make_unique<glimt::render::GlowFilterImpl>();
        break;
    case FilterKind::Bevel:
        filter = std::make_unique<glimt::render::BevelFilterImpl>();
        break;
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel:
        filter = std::make_unique<glimt::render::GradientFilterImpl>(kind == FilterKind::GradientBevel);
        break;
    // The remaining kinds have no special native settings here and use the plain record with its
    // kind filled in.
    default:
        break;
    }
    if (filter)
        return filter->record();
    FilterRecord record;
    record.kind = kind;
    return record;
}

void construct(NativeCallInfo& call, const FilterClass& filterClass)
{
    ScriptObject* self = call.thisValue.getObject();
    // Does nothing when called without new, or on an object that already has a native kind, so an
    // existing filter cannot have its record replaced by running a constructor on it again.
    if (!call.construct || !self || self->kind != kKindObject || !self->canAttachNativeData())
        return;
    uint8_t kind = filterClass.objectKind;
    FilterKind recordKind = filterClass.recordKind;
    // Class 1108 serves two filters that share one table row. Its method 1000 constructs the bevel
    // variant, which differs in record kind, object kind and defaults.
    if (filterClass.classNumber == 1108 && call.methodId == 1000) {
        recordKind = FilterKind::GradientBevel;
        kind = kKindGradientBevelFilter;
    }
    auto* record = new FilterRecord(nativeDefaults(recordKind));
    // Stops at the shorter of the two lists, so surplus arguments are ignored and those not passed
    // keep the native defaults. An explicit undefined is skipped in the same way, which lets a
    // script set blurY alone.
    for (size_t i = 0; i < filterClass.constructorArguments.size() && static_cast<int32_t>(i) < call.argc; ++i) {
        if (call.args[i].getType() == kTypeUndefined)
            continue;
        if (!setField(call, *record, filterClass.constructorArguments[i], call.args[i])) {
            // A map bitmap whose engine cannot share its pixels with the filter.
            delete record;
            call.player->raiseNotImplemented("DisplacementMapFilter.mapBitmap");
            // Clears the receiver as well, so the failed construction does not hand back the plain
            // object as if it were a filter.
            call.thisValue = ScriptAtom();
            return;
        }
    }
    // Attached only after every argument has been applied, so the object never carries a partly
    // set record.
    attachFilter(self, kind, record);
}

// Guards the property calls against a receiver of another filter class, whose record would hold
// different meaningful fields. Both gradient kinds pass for 1108 because they share its
// properties.
bool kindBelongsToClass(uint8_t kind, const FilterClass& filterClass)
{
    if (filterClass.classNumber == 1108)
        return kind == kKindGradientGlowFilter || kind == kKindGradientBevelFilter;
    return kind == filterClass.objectKind;
}

void cloneFilter(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (call.methodId != 1 || !self || !isFilterKind(self->kind) || !self->nativeData())
        return;
    ScriptObject* copy = player->newScriptObject(0);
    ScriptAtom prototype;
    // The prototype is taken from the object itself, so a clone of a subclass instance keeps the
    // subclass's methods. Other variables a script put on the filter are not copied.
    player->getMemberByName(self, "__proto__", &prototype);
    copy->setVariableByName("__proto__", prototype, 0);
    // The copy has its own settings, so later changes to either filter do not affect the other. A
    // displacement map's pixels are still shared, since the record holds them by shared pointer.
    attachFilter(copy, self->kind, new FilterRecord(*static_cast<FilterRecord*>(self->nativeData())));
    call.result.initObject(copy);
}

} // namespace

// Returns a borrowed pointer that is valid only while the script object keeps its record; copy the
// record to hold on to it. Null means the value is not a filter, so callers must test it.
FilterRecord* filterOfValue(const ScriptAtom& value)
{
    ScriptObject* object = value.getType() == kTypeObject ? value.getObject() : nullptr;
    if (!object || !isFilterKind(object->kind))
        return nullptr;
    return static_cast<FilterRecord*>(object->nativeData());
}

void makeScriptFilter(CorePlayer* player, const FilterRecord& record, ScriptAtom* out)
{
    // Both tables are indexed by the numeric FilterKind, so their order must match that enum and
    // each other.
    static const char* const kClassNames[] = { "DropShadowFilter", "BlurFilter", "GlowFilter", "BevelFilter",
        "GradientGlowFilter", "ConvolutionFilter", "ColorMatrixFilter", "GradientBevelFilter", "DisplacementMapFilter" };
    static const uint8_t kObjectKinds[] = { kKindDropShadowFilter, kKindBlurFilter, kKindGlowFilter, kKindBevelFilter,
        kKindGradientGlowFilter, kKindConvolutionFilter, kKindColorMatrixFilter, kKindGradientBevelFilter,
        kKindDisplacementMapFilter };
    ScriptObject* object = player->newScriptObject(0);
    // The result is set before the lookups, so if any step below fails the caller still gets a
    // plain object, with no record and no filter prototype.
    out->initObject(object);
    size_t index = static_cast<size_t>(record.kind);
    if (index >= std::size(kClassNames))
        return;
    ScriptAtom step;
    // Walks glimt.filters to the class and its prototype by name at run time, so what a script has
    // put at those names is what the new object is linked to.
    ScriptObject* global = player->globalObject();
    if (!global || !player->getMemberByName(global, "glimt", &step) || !step.getObject())
        return;
    if (!player->getMemberByName(step.getObject(), "filters", &step) || !step.getObject())
        return;
    ScriptAtom classValue;
    if (!player->getMemberByName(step.getObject(), kClassNames[index], &classValue) || !classValue.getObject())
        return;
    ScriptAtom prototype;
    if (!player->getMemberByName(classValue.getObject(), "prototype", &prototype) || !prototype.getObject())
        return;
    // The object receives its own copy of the record, so a script editing it does not change the
    // filter it was made from.
    attachFilter(object, kObjectKinds[index], new FilterRecord(record));
    object->setVariableByName("constructor", classValue, kVarDontEnum | kVarDontDelete);
    object->setVariableByName("__proto__", prototype, 0);
}

void filterListToLegacyArray(CorePlayer* player, const FilterList& list, ScriptAtom* out)
{
    ScriptObject* array = player->newScriptArray(0);
    int32_t index = 0;
    for (const glimt::render::BitmapFilterImpl* filter = list.head(); filter; filter = filter->next()) {
        ScriptAtom made;
        makeScriptFilter(player, filter->record(), &made);
        array->setElement(index++, made);
    }
    out->initObject(array);
}

// Replaces the list's contents. A value that is not an object leaves it empty, and elements that
// are not filters are skipped without a gap: a blur, a number and a glow give a blur followed by a
// glow.
void filterListFromLegacyArray(FilterList& list, const ScriptAtom& value)
{
    list.clear();
    ScriptObject* array = value.getType() == kTypeObject ? value.getObject() : nullptr;
    // Elements past the last one present are holes, however large a script set the length.
    int32_t count = array ? array->presentLength() : 0;
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        if (!array->getElement(i, &element))
            continue;
        if (FilterRecord* record = filterOfValue(element))
            list.append(glimt::render::BitmapFilterImpl::fromRecord(*record));
    }
}

void getNodeFilters(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (!node->hasFilterList()) {
        player->raiseNotImplemented("MovieClip.filters");
        return;
    }
    const FilterList* filters = node->filterList();
    // A node without a list gives an empty array rather than undefined, so scripts can always add
    // to the result and assign it back.
    filterListToLegacyArray(player, filters ? *filters : FilterList {}, &call.result);
}

void setNodeFilters(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (!node->hasFilterList()) {
        player->raiseNotImplemented("MovieClip.filters");
        return;
    }
    FilterList filters;
    // A call without arguments acts like a value that is not an array and removes all filters.
    filterListFromLegacyArray(filters, call.argc > 0 ? call.args[0] : ScriptAtom {});
    node->setFilterList(std::move(filters));
    // Needed for an empty list too, because removing filters also changes how the node is drawn.
    node->markDirty();
}

void filterNatives(NativeCallInfo& call, uint32_t classNumber)
{
    if (classNumber == 1112) {
        cloneFilter(call);
        return;
    }
    const FilterClass* filterClass = classOf(classNumber);
    if (!filterClass)
        return;
    // Constructors come before the receiver checks, since the new object has no record yet. Method
    // 1000 must also be caught here, or it would be decoded as property 499 and ignored.
    if (call.methodId == 0 || (classNumber == 1108 && call.methodId == 1000)) {
        construct(call, *filterClass);
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    // The kind test has to pass before the record is cast and used below. A wrong receiver is
    // ignored and leaves the result as it was.
    if (!self || !kindBelongsToClass(self->kind, *filterClass) || !self->nativeData() || call.methodId < 1)
        return;
    size_t index = static_cast<size_t>((call.methodId - 1) / 2);
    if (index >= filterClass->properties.size())
        return;
    Field field = filterClass->properties[index];
    auto* record = static_cast<FilterRecord*>(self->nativeData());
    // Getter 5 and setter 6 share index 2; only the parity tells them apart.
    bool setter = call.methodId % 2 == 0;
    if (setter && call.argc < 1)
        return;
    bool served = setter ? setField(call, *record, field, call.args[0]) : getField(call, *record, field);
    // The fixed name is right because MapBitmap is the one property whose getter or setter can
    // fail.
    if (!served)
        call.player->raiseNotImplemented("DisplacementMapFilter.mapBitmap");
}

} // namespace legacy
