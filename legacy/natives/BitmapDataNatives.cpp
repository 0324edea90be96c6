// Class 1100: legacy BitmapData objects over the player's bitmap engine. The natives read the
// arguments, call the engine and answer the numeric result codes of the class: 0 success, -1 a
// disposed bitmap or nothing done, -2 no source bitmap (or a missing object argument), -3 a source
// without pixels (or an unreadable colour transform, or another width), -4 an unreadable rectangle or
// matrix (or another height), -5 no filter object, -6 a filter that cannot be applied.
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/FilterNatives.h"
#include "legacy/natives/GeometryObjects.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "render/software/SurfaceFilters.h"

#include <algorithm>
#include <memory>
#include <cstring>
#include <vector>

namespace legacy {

namespace {

// Each value is matched against call.methodId, so a new method needs its id here, its count in
// requiredArguments, its conversions in prepareArguments and a case in the dispatch. The ids from
// 100 answer a size or flag and take no arguments.
enum BitmapMethod : int64_t {
    kConstructor = 0,
    kGetPixel = 1,
    kSetPixel = 2,
    kFillRect = 3,
    kCopyPixels = 4,
    kApplyFilter = 5,
    kScroll = 6,
    kThreshold = 7,
    kDraw = 8,
    kPixelDissolve = 9,
    kGetPixel32 = 10,
    kSetPixel32 = 11,
    kFloodFill = 12,
    kColorBounds = 13,
    kPerlinNoise = 14,
    kColorTransform = 15,
    kHitTest = 16,
    kPaletteMap = 17,
    kMerge = 18,
    kNoise = 19,
    kCopyChannel = 20,
    kClone = 21,
    kDispose = 22,
    kFilterRect = 23,
    kCompare = 24,
    kLoadBitmap = 40,
    kWidth = 100,
    kHeight = 102,
    kRectangle = 104,
    kTransparent = 106,
};

// Scripts receive these as plain numbers, so the values must stay fixed. The names fit the source
// methods; other methods reuse the numbers for their own failures, as compare answers kNoPixels
// for a different width and kBadRectangle for a different height.
enum ResultCode : int32_t {
    kSuccess = 0,
    kNothingDone = -1,
    kNoSource = -2,
    kNoPixels = -3,
    kBadRectangle = -4,
    kNoFilter = -5,
    kFilterFailed = -6,
};

// The arguments each method needs before it does anything.
int32_t requiredArguments(int64_t methodId)
{
    // The dispatch stops a call with fewer arguments, which is what lets the cases index call.args
    // up to this count without a test. Arguments past it are optional and must be checked against
    // argc. The constructor and loadBitmap run before that test and check argc themselves, so they
    // fall under the default.
    switch (methodId) {
    case kGetPixel:
    case kFillRect:
    case kScroll:
    case kGetPixel32:
    case kColorBounds:
    case kFilterRect:
        return 2;
    case kSetPixel:
    case kCopyPixels:
    case kSetPixel32:
    case kFloodFill:
    case kHitTest:
    case kPaletteMap:
        return 3;
    case kApplyFilter:
        return 4;
    case kThreshold:
    case kPixelDissolve:
    case kCopyChannel:
        return 5;
    case kPerlinNoise:
    case kMerge:
        return 6;
    case kDraw:
    case kNoise:
    case kColorTransform:
    case kCompare:
        return 1;
    default:
        return 0;
    }
}

// Finalizer that gives back the reference adoptBitmap handed to the object. The data can be null,
// because construct clears it before releasing the bitmap it replaces.
void releaseScriptBitmap(ScriptObject*, void* data)
{
    if (data)
        static_cast<BitmapDataImpl*>(data)->release();
}


// Gives a fresh object the engine bitmap as its native data.
void adoptBitmap(CorePlayer* player, ScriptObject* object, BitmapDataImpl* bitmap)
{
    // Takes over the caller's reference without adding one: after this call the bitmap belongs to
    // the object and the caller must not release it. The finalizer is what gives the reference
    // back.
    object->kind = kKindBitmapData;
    object->setNativeData(bitmap);
    object->setNativeDataFinalizer(releaseScriptBitmap);
    player->noteDisplayChanged();
}

// Both prepareArguments and bitmapDataNatives ask this, so the two must agree: a listed method has
// its first three arguments converted as bitmap, rectangle and point, and is then sent to
// sourceMethod. A method added here needs a case there and a required count of at least 2, since
// readSource reads the first two arguments unchecked.
bool isSourceMethod(int64_t methodId)
{
    switch (methodId) {
    case kCopyPixels:
    case kApplyFilter:
    case kThreshold:
    case kPixelDissolve:
    case kPaletteMap:
    case kMerge:
    case kCopyChannel:
        return true;
    default:
        return false;
    }
}

// Converts object arguments before the method does any work. The dispatch looks up this bitmap and
// tests it for disposal after this returns, so a conversion that disposes the bitmap is still
// noticed.
void prepareArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // The helpers skip an index past argc, so the loops below may run to the last optional
    // argument of the longest method in a group.
    auto number = [&](int32_t i) {
        if (i < call.argc)
            player->toNumberIfObject(call.args[i]);
    };
    auto rect = [&](int32_t i) {
        if (i < call.argc && call.args[i].getType() == kTypeObject)
            player->copyRectMembers(call.args[i]);
    };
    auto point = [&](int32_t i) {
        if (i < call.argc && call.args[i].getType() == kTypeObject)
            player->copyPointMembers(call.args[i]);
    };
    auto bitmap = [&](int32_t i) {
        if (i < call.argc)
            resolveClipArgument(call, call.args[i]);
    };
    // The shared three arguments come first, then the switch adds what each method takes beyond
    // them. applyFilter and paletteMap have no case of their own and end here.
    if (isSourceMethod(call.methodId)) {
        bitmap(0);
        rect(1);
        point(2);
    }
    switch (call.methodId) {
    case kGetPixel:
    case kSetPixel:
    case kGetPixel32:
    case kSetPixel32:
    case kFloodFill:
    case kScroll:
    case kColorBounds:
    case kNoise:
        // Five is the argument count of noise, the longest of this group; a getPixel call with two
        // arguments stops at argc.
        for (int32_t i = 0; i < 5; ++i)
            number(i);
        return;
    case kFillRect:
        // Only the colour is converted here, because bitmapDataNatives has already read the
        // rectangle.
        number(1);
        return;
    case kCopyPixels:
        bitmap(3);
        point(4);
        return;
    case kThreshold:
        // The comparison operator is a text; the three arguments after it are numbers.
        if (call.argc > 3)
            player->toStringIfObject(call.args[3]);
        for (int32_t i = 4; i < 7; ++i)
            number(i);
        return;
    case kPixelDissolve:
    case kMerge:
    case kCopyChannel:
        // Four numbers are what merge takes as multipliers; pixelDissolve reads the first three of
        // them and copyChannel the first two.
        for (int32_t i = 3; i < 7; ++i)
            number(i);
        return;
    case kColorTransform:
    case kFilterRect:
        rect(0);
        return;
    case kHitTest:
        // The third argument may also be a rectangle or a point; those forms get no copy here and
        // are read by hitTest itself.
        point(0);
        number(1);
        bitmap(2);
        point(3);
        number(4);
        return;
    case kCompare:
        bitmap(0);
        return;
    case kDraw:
        bitmap(0);
        if (call.argc > 1 && call.args[1].getType() == kTypeObject)
            player->copyMatrixMembers(call.args[1]);
        if (call.argc > 2)
            player->toObjectInPlace(call.args[2]);
        rect(4);
        return;
    case kPerlinNoise:
        // Arguments 4, 5 and 7 are read as booleans and argument 8 as an object of offsets, all in
        // perlinNoise, so they are left alone here.
        for (int32_t i = 0; i < 4; ++i)
            number(i);
        number(6);
        return;
    case kLoadBitmap:
        if (call.argc > 0)
            player->toStringIfObject(call.args[0]);
        return;
    default:
        return;
    }
}

// The source bitmap, rectangle and destination point of the first three arguments.
int32_t readSource(NativeCallInfo& call, BitmapDataImpl** source, foundation::SRECT* rect, foundation::SPOINT* point)
{
    // The order of the tests decides the code: no source comes before a disposed source, which
    // comes before a bad rectangle. The rectangle and point are meaningful to the caller only when
    // the answer is kSuccess.
    CorePlayer* player = call.player;
    *source = valueToBitmap(call, call.args[0]);
    if (!*source)
        return kNoSource;
    if ((*source)->disposed())
        return kNoPixels;
    if (!player->toRect(call.args[1], rect))
        return kBadRectangle;
    // A missing or unreadable point is no error: the destination becomes the origin.
    if (call.argc < 3 || !player->toPoint(call.args[2], point))
        *point = { 0, 0 };
    return kSuccess;
}

uint32_t uintArgument(NativeCallInfo& call, int32_t i, uint32_t fallback)
{
    // The integer is signed and its bits are kept, so -1 reads as 0xFFFFFFFF. The fallback stands
    // in for an absent argument only; one passed as undefined is converted like any other value.
    return i < call.argc ? static_cast<uint32_t>(call.player->toInteger(call.args[i])) : fallback;
}

bool boolArgument(NativeCallInfo& call, int32_t i, bool fallback)
{
    // As in uintArgument, the fallback applies when the argument is absent, not when it is
    // undefined.
    return i < call.argc ? call.player->toBoolean(call.args[i]) : fallback;
}

BitmapThreshold thresholdOperation(CorePlayer* player, const ScriptAtom& value)
{
    // The index found is cast straight to BitmapThreshold, so the order of these texts must match
    // that enum.
    static const char* const kOperations[] = { "<", ">", "==", "!=", "<=", ">=" };
    char* text = player->toCString(value);
    // A text that matches no operator keeps index 0 and so acts as "<".
    int index = 0;
    for (int i = 0; i < 6; ++i) {
        if (std::strcmp(text, kOperations[i]) == 0)
            index = i;
    }
    // The text from toCString is owned here and must be freed after the last comparison.
    grumel::systemFree(text);
    return static_cast<BitmapThreshold>(index);
}

// Up to 256 elements of an array argument as unsigned integers into a table; false when the
// argument is no object.
bool readTable(CorePlayer* player, const ScriptAtom& value, std::vector<int32_t>& table)
{
    ScriptObject* array = value.getType() == kTypeObject ? value.getObject() : nullptr;
    if (!array)
        return false;
    // Filling all 256 entries first means a shorter array leaves zeros behind: with 10 elements,
    // entries 10 to 255 stay 0. A missing element stays 0 as well.
    table.assign(256, 0);
    // The clamp keeps a longer array from writing past the table and makes a negative length read
    // nothing.
    int32_t count = std::clamp(array->getLength(), 0, 256);
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom element;
        if (array->getElement(i, &element))
            table[static_cast<size_t>(i)] = static_cast<int32_t>(element.toUint32Value(player));
    }
    return true;
}

void perlinNoise(NativeCallInfo& call, BitmapDataImpl& bitmap)
{
    CorePlayer* player = call.player;
    // The bound keeps the two offset vectors below at 31 entries or fewer, whatever number the
    // script passes.
    uint32_t octaves = static_cast<uint32_t>(std::clamp(player->toInteger(call.args[2]), 0, 30));
    // One entry more than the octaves, so that the vectors are not empty at 0 octaves. Offsets the
    // script does not give stay 0.
    std::vector<double> offsetsX(octaves + 1, 0.0);
    std::vector<double> offsetsY(octaves + 1, 0.0);
    ScriptObject* offsets = call.argc > 8 && call.args[8].getType() == kTypeObject ? call.args[8].getObject() : nullptr;
    // Reads the two coordinates independently: an object with only x keeps 0 for y. The octave
    // must not exceed octaves, the last index of the vectors.
    auto readPoint = [&](ScriptObject* object, size_t octave) {
        if (ScriptVariable* x = object->findVariableByName("x"))
            offsetsX[octave] = player->toNumber(x->value);
        if (ScriptVariable* y = object->findVariableByName("y"))
            offsetsY[octave] = player->toNumber(y->value);
    };
    // An object with both x and y is taken as one point and its offset is used for every octave.
    // Anything else is read as an array with one point per octave.
    if (offsets && offsets->findVariableByName("x") && offsets->findVariableByName("y")) {
        for (size_t i = 0; i <= octaves; ++i)
            readPoint(offsets, i);
    } else if (offsets) {
        // With 3 octaves and 5 points, the first 3 are read and the extra entry keeps 0. Elements
        // that are not objects are passed over and leave their octave at 0.
        int32_t count = std::min<int32_t>(offsets->getLength(), static_cast<int32_t>(octaves));
        for (int32_t i = 0; i < count; ++i) {
            ScriptAtom element;
            if (offsets->getElement(i, &element) && element.getType() == kTypeObject)
                readPoint(element.getObject(), static_cast<size_t>(i));
        }
    }
    // Arguments 0 to 5 are present because requiredArguments asks for 6; the later ones fall back
    // when absent.
    bitmap.perlinNoise(player->toNumber(call.args[0]), player->toNumber(call.args[1]), octaves,
        player->toInteger(call.args[3]), player->toBoolean(call.args[4]), player->toBoolean(call.args[5]),
        uintArgument(call, 6, 7), boolArgument(call, 7, false), offsetsX.data(), offsetsY.data());
    call.result.initInt(kSuccess, player);
}

void hitTest(NativeCallInfo& call, BitmapDataImpl& bitmap)
{
    // The third argument is tried as a rectangle, then as a point, then as a bitmap. The rectangle
    // must come before the point, since a rectangle object also has x and y and could be taken for
    // a point.
    CorePlayer* player = call.player;
    foundation::SPOINT position;
    if (!player->toPoint(call.args[0], &position)) {
        call.result.initInt(kNoSource, player);
        return;
    }
    // Thresholds are held to 0..255, so 300 acts as 255 and -5 as 0.
    uint32_t threshold = static_cast<uint32_t>(std::clamp(player->toInteger(call.args[1]), 0, 255));
    foundation::SRECT rect;
    foundation::SPOINT point;
    if (call.args[2].getType() == kTypeObject && player->toRect(call.args[2], &rect)) {
        call.result.initBoolean(bitmap.hitTestRect(position, threshold, rect));
        return;
    }
    if (call.args[2].getType() == kTypeObject && player->toPoint(call.args[2], &point)) {
        call.result.initBoolean(bitmap.hitTestPoint(position, threshold, point));
        return;
    }
    BitmapDataImpl* other = valueToBitmap(call, call.args[2]);
    // Unlike readSource, a missing bitmap and a disposed one get the same code here.
    if (!other || other->disposed()) {
        call.result.initInt(kNoPixels, player);
        return;
    }
    foundation::SPOINT otherPosition { 0, 0 };
    // Leaving the second position out means the origin, but giving one that cannot be read is an
    // error.
    if (call.argc > 3 && !player->toPoint(call.args[3], &otherPosition)) {
        call.result.initInt(kBadRectangle, player);
        return;
    }
    // A second threshold left out counts as 1, not 0.
    uint32_t otherThreshold = call.argc > 4 ? static_cast<uint32_t>(std::clamp(player->toInteger(call.args[4]), 0, 255)) : 1;
    call.result.initBoolean(bitmap.hitTestBitmap(position, threshold, *other, otherPosition, otherThreshold));
}

// A new BitmapData object for an engine bitmap, with the given prototype.
void makeBitmapObject(NativeCallInfo& call, BitmapDataImpl* bitmap, const ScriptAtom& prototype)
{
    // Passes the caller's reference on to the new object. The script constructor does not run, so
    // the prototype has to be set by hand; it is kept out of enumeration.
    CorePlayer* player = call.player;
    ScriptObject* object = player->newScriptObject(0);
    object->setVariableByName("__proto__", prototype, kVarDontEnum);
    adoptBitmap(player, object, bitmap);
    call.result.initObject(object);
}

// The methods that read a source bitmap, a rectangle and a point.
void sourceMethod(NativeCallInfo& call, BitmapDataImpl& bitmap)
{
    // The first two arguments are checked by readSource before any case runs, so the cases may use
    // source and rect directly.
    CorePlayer* player = call.player;
    BitmapDataImpl* source = nullptr;
    foundation::SRECT rect;
    foundation::SPOINT point;
    int32_t code = readSource(call, &source, &rect, &point);
    if (code != kSuccess) {
        call.result.initInt(code, player);
        return;
    }
    switch (call.methodId) {
    case kCopyPixels: {
        BitmapDataImpl* alpha = call.argc > 3 ? valueToBitmap(call, call.args[3]) : nullptr;
        // An alpha bitmap that is disposed, opaque or empty is ignored and the copy goes on
        // without it; it does not fail the call.
        if (alpha && (alpha->disposed() || !alpha->transparent() || alpha->width() < 1 || alpha->height() < 1))
            alpha = nullptr;
        foundation::SPOINT alphaPoint { 0, 0 };
        if (call.argc < 5 || !player->toPoint(call.args[4], &alphaPoint))
            alphaPoint = { 0, 0 };
        // Starts as true, so the call reports a failure only if copyPixels sets it to false.
        bool madeTemporary = true;
        bitmap.copyPixels(*source, rect, point, alpha, alphaPoint, boolArgument(call, 5, false), &madeTemporary);
        call.result.initInt(madeTemporary ? kSuccess : kBadRectangle, player);
        return;
    }
    case kApplyFilter: {
        glimt::render::FilterRecord* filter = filterOfValue(call.args[3]);
        if (!filter) {
            call.result.initInt(kNoFilter, player);
            return;
        }
        // The player lends its band workers for the run when it has them.
        bool applied = false;
        // The lambda captures locals by reference and applied is read right after, so runFilter
        // has to finish the run before it returns.
        auto run = [&](const glimt::render::FilterRouteContext& routes) {
            applied = bitmap.applyFilter(*source, rect, point, *filter, routes);
        };
        if (FilterBandHost* bands = player->filterBandHost())
            bands->runFilter(run);
        else
            run(glimt::render::FilterRouteContext {});
        call.result.initInt(applied ? kSuccess : kFilterFailed, player);
        return;
    }
    case kThreshold: {
        uint32_t color = uintArgument(call, 5, 0);
        // From content version 9 the colour is first turned into the bitmap's stored form; older
        // content has its number used as it is.
        if (player->calcContentVersion() >= 9)
            color = bitmap.storedColor(color);
        // The mask falls back to all bits set, so that without one the whole pixel takes part.
        uint32_t count = bitmap.threshold(*source, rect, point, thresholdOperation(player, call.args[3]),
            uintArgument(call, 4, 0), color, uintArgument(call, 6, 0xFFFFFFFF), boolArgument(call, 7, false));
        call.result.initNumber(player, count);
        return;
    }
    case kPixelDissolve: {
        uint32_t seed = bitmap.pixelDissolve(*source, rect, point, uintArgument(call, 3, 0), uintArgument(call, 4, 0),
            uintArgument(call, 5, 0));
        // The cast to signed makes a seed of 0x80000000 or more reach the script as a negative
        // number.
        call.result.initNumber(player, static_cast<int32_t>(seed));
        return;
    }
    case kPaletteMap: {
        // The pointers lead into these vectors, so the vectors must live, unresized, until
        // paletteMap returns. A channel whose argument is absent or no object keeps a null
        // pointer.
        std::vector<int32_t> tables[4];
        const int32_t* pointers[4] = { nullptr, nullptr, nullptr, nullptr };
        for (int32_t channel = 0; channel < 4; ++channel) {
            if (3 + channel < call.argc && readTable(player, call.args[3 + channel], tables[channel]))
                pointers[channel] = tables[channel].data();
        }
        bitmap.paletteMap(*source, rect, point, pointers);
        return;
    }
    case kMerge: {
        uint32_t multipliers[4];
        // The cast back to signed comes before the clamp so that a negative multiplier becomes 0:
        // -1 arrives as 0xFFFFFFFF, turns into -1 again and is raised to 0. Clamped as unsigned it
        // would have become 256. Only the fourth multiplier can be absent, since six arguments are
        // required.
        for (int32_t i = 0; i < 4; ++i)
            multipliers[i] = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(uintArgument(call, 3 + i, 256)), 0, 256));
        bitmap.merge(*source, rect, point, multipliers);
        return;
    }
    case kCopyChannel:
        bitmap.copyChannel(*source, rect, point, uintArgument(call, 3, 0), uintArgument(call, 4, 0));
        return;
    default:
        return;
    }
}

// The rectangle a filter makes of a rectangle of this bitmap: grown by the filter's reach.
void filterRectangle(NativeCallInfo& call, BitmapDataImpl& bitmap)
{
    CorePlayer* player = call.player;
    foundation::SRECT rect;
    if (!player->toRect(call.args[0], &rect))
        return;
    glimt::render::FilterRecord* filter = filterOfValue(call.args[1]);
    // A missing filter answers kNoSource here, where applyFilter answers kNoFilter.
    if (!filter) {
        call.result.initInt(kNoSource, player);
        return;
    }
    // SRECT lists both x bounds before the y bounds. The rectangle is cut to the bitmap before it
    // grows, so the result may reach outside the bitmap by the filter's reach but no further.
    foundation::SRECT inside { std::max(rect.xmin, 0), std::min(rect.xmax, bitmap.width()), std::max(rect.ymin, 0),
        std::min(rect.ymax, bitmap.height()) };
    // Nothing of the rectangle lies on the bitmap: the answer is an empty rectangle, without the
    // reach added.
    if (inside.xmin >= inside.xmax || inside.ymin >= inside.ymax) {
        makeRectangle(call, 0, 0, 0, 0);
        return;
    }
    std::unique_ptr<glimt::render::SurfaceFilter> surfaceFilter = glimt::render::makeSurfaceFilter(*filter);
    int32_t reach = surfaceFilter ? std::clamp(surfaceFilter->outset(), 0, 1024) : 0;
    // For x 10..40 and y 5..25 with a reach of 4, the result is x 6, y 1, width 38 and height 28.
    makeRectangle(call, inside.xmin - reach, inside.ymin - reach, inside.xmax - inside.xmin + 2 * reach,
        inside.ymax - inside.ymin + 2 * reach);
}

// Draws a bitmap or a clip into this bitmap.
void draw(NativeCallInfo& call, BitmapDataImpl& bitmap)
{
    CorePlayer* player = call.player;
    // Success is stored first and each failure below overwrites it.
    call.result.initInt(kSuccess, player);
    foundation::MATRIX matrix;
    matrix.setIdentity(nullptr);
    // The matrix must be switched to float before toMatrix fills it in.
    if (player->calcContentVersion() >= 8)
        matrix.convertToFloat();
    // Only a matrix that is given and unreadable ends the call. A bad blend mode or clip rectangle
    // falls back to its default, and a bad colour transform is not refused here as it is in the
    // colorTransform method.
    if (call.argc >= 2 && !player->toMatrix(call.args[1], &matrix)) {
        call.result.initInt(kBadRectangle, player);
        return;
    }
    double values[8] = { 1, 0, 1, 0, 1, 0, 1, 0 };
    if (call.argc >= 3)
        player->toColorTransformRecord(call.args[2], values);
    glimt::render::ColorTransform colorTransform = colorTransformFromNumbers(values);
    int blendMode = 1;
    if (call.argc >= 4 && !parseBlendMode(player, call.args[3], &blendMode))
        blendMode = 1;
    // Without a readable clip rectangle the whole bitmap may be drawn on.
    foundation::SRECT clip { 0, bitmap.width(), 0, bitmap.height() };
    if (call.argc >= 5 && !player->toRect(call.args[4], &clip))
        clip = { 0, bitmap.width(), 0, bitmap.height() };
    bool smoothing = boolArgument(call, 5, false);
    // The source is tried as a bitmap first, and as a clip only when it is none.
    if (BitmapDataImpl* source = valueToBitmap(call, call.args[0])) {
        if (source->disposed()) {
            call.result.initInt(kNoPixels, player);
            return;
        }
        bitmap.drawBitmap(*source, matrix, colorTransform, blendMode, clip, smoothing);
        return;
    }
    ScriptThread* clipTimeline = valueToTimeline(call, call.args[0]);
    if (!clipTimeline || !clipTimeline->displayNode()) {
        call.result.initInt(kNoSource, player);
        return;
    }
    int32_t code = player->drawClipIntoBitmap(bitmap, clipTimeline, matrix, colorTransform, blendMode, clip, smoothing);
    // From drawClipIntoBitmap this number means a refused read and has nothing to do with filters;
    // the script still receives it after the report.
    if (code == kNoFilter) {
        // The clip's movie may not be read by the root movie: a connected debugger hears of both.
        ScriptThread* root = player->levelTimeline(0);
        ClipDisplayNode* rootNode = root ? root->displayNode() : nullptr;
        player->reportSecurityViolation(clipTimeline->displayNode()->movieURL(), rootNode ? rootNode->movieURL() : "", 0);
    }
    call.result.initInt(code, player);
}

// A new BitmapData object of an exported bitmap symbol of the calling timeline's movie.
void loadBitmap(NativeCallInfo& call)
{
    // Called on the class, not on an instance, which is why a BitmapData this value is turned
    // away. The dispatch has not stored a result code yet, so a failed load leaves call.result as
    // it came.
    CorePlayer* player = call.player;
    ScriptObject* classObject = call.thisValue.getObject();
    if (!call.target || call.argc < 1 || !classObject || classObject->kind == kKindBitmapData)
        return;
    if (!call.target->hasExportedSymbols()) {
        player->raiseNotImplemented("BitmapData.loadBitmap");
        return;
    }
    char* symbol = player->toCString(call.args[0]);
    BitmapDataImpl* bitmap = call.target->exportedBitmap(symbol);
    grumel::systemFree(symbol);
    if (!bitmap)
        return;
    // The reference from exportedBitmap is owned here: it is released for a disposed bitmap and
    // otherwise handed to the new object.
    if (bitmap->disposed()) {
        bitmap->release();
        return;
    }
    // The prototype comes from the class the method was called on, so a class with its own
    // prototype gets objects that inherit from it.
    ScriptAtom prototype;
    player->getMemberByName(classObject, "prototype", &prototype);
    makeBitmapObject(call, bitmap, prototype);
}

void construct(NativeCallInfo& call)
{
    // Failure is shown by setting thisValue to undefined, not by a result code. An object that
    // already is a BitmapData may be constructed again, and its bitmap is then replaced.
    CorePlayer* player = call.player;
    ScriptObject* self = call.thisValue.getObject();
    if (!call.construct || !self || (self->kind != kKindObject && self->kind != kKindBitmapData))
        return;
    if (call.argc < 2) {
        call.thisValue = ScriptAtom();
        return;
    }
    if (!player->hasBitmapEngine()) {
        player->raiseNotImplemented("BitmapData");
        return;
    }
    // A BitmapData object already carries native data, so only a plain object is asked whether it
    // can.
    if (self->kind == kKindObject && !self->canAttachNativeData()) {
        call.thisValue = ScriptAtom();
        return;
    }
    BitmapDataImpl* bitmap = player->createBitmapData(player->toInteger(call.args[0]), player->toInteger(call.args[1]),
        boolArgument(call, 2, true), uintArgument(call, 3, 0xFFFFFFFF));
    // The engine can answer with a bitmap that is already disposed; it still holds a reference
    // that has to be given back.
    if (!bitmap || bitmap->disposed()) {
        if (bitmap)
            bitmap->release();
        call.thisValue = ScriptAtom();
        return;
    }
    // The old bitmap goes only once the new one is known to be usable. The native data is cleared
    // before the release so that the object does not point at a bitmap it no longer owns.
    if (BitmapDataImpl* old = bitmapOfScriptObject(self)) {
        self->setNativeData(nullptr);
        old->release();
    }
    adoptBitmap(player, self, bitmap);
}

} // namespace

// Entry point of the class. Arguments are converted first; the constructor and loadBitmap then
// branch off, as they need no existing bitmap; the rest go on only with a live bitmap and enough
// arguments, either to sourceMethod or to the switch.
void bitmapDataNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // fillRect reads its rectangle where the other methods copy theirs first: the numbers are the
    // same, converted in the same order, and the call makes no object that the engine would keep
    // until it ends.
    foundation::SRECT fillArea;
    bool fillAreaRead = false;
    if (call.methodId == kFillRect && call.argc > 0 && call.args[0].getType() == kTypeObject)
        fillAreaRead = player->readRectMembers(call.args[0], &fillArea);
    prepareArguments(call);
    if (call.methodId == kConstructor) {
        construct(call);
        return;
    }
    if (call.methodId == kLoadBitmap) {
        loadBitmap(call);
        return;
    }
    if (!call.target)
        return;
    // Stored ahead of the tests so that every plain return below answers -1, among them a disposed
    // bitmap, too few arguments and a dispose call.
    call.result.initInt(kNothingDone, player);
    BitmapDataImpl* bitmap = bitmapOfScriptObject(call.thisValue.getObject());
    if (!bitmap || bitmap->disposed() || call.argc < requiredArguments(call.methodId))
        return;
    if (isSourceMethod(call.methodId)) {
        sourceMethod(call, *bitmap);
        return;
    }
    auto integer = [&](int32_t i) { return player->toInteger(call.args[i]); };
    foundation::SRECT rect;
    switch (call.methodId) {
    case kGetPixel:
        // The alpha byte is dropped: 0xFF336699 is answered as 0x336699.
        call.result.initNumber(player, bitmap->getPixel32(integer(0), integer(1)) & 0xFFFFFF);
        return;
    case kGetPixel32:
        // The full value is answered as a signed number, so 0xFFFFFFFF reads as -1.
        call.result.initNumber(player, static_cast<int32_t>(bitmap->getPixel32(integer(0), integer(1))));
        return;
    case kSetPixel:
    case kSetPixel32:
        if (call.methodId == kSetPixel)
            bitmap->setPixel(integer(0), integer(1), uintArgument(call, 2, 0));
        else
            bitmap->setPixel32(integer(0), integer(1), uintArgument(call, 2, 0));
        call.result.initInt(kSuccess, player);
        return;
    case kFillRect: {
        // Objects were read before the arguments were prepared; any other value gets its one
        // attempt here, and an unreadable one leaves the -1.
        if (call.args[0].getType() != kTypeObject)
            fillAreaRead = player->toRect(call.args[0], &fillArea);
        if (!fillAreaRead)
            return;
        uint32_t color = uintArgument(call, 1, 0);
        // An opaque bitmap has its alpha forced to full, so 0x00112233 is filled as 0xFF112233.
        bitmap->fillRect(fillArea, bitmap->transparent() ? color : color | 0xFF000000u);
        call.result.initInt(kSuccess, player);
        return;
    }
    case kScroll:
        bitmap->scroll(integer(0), integer(1));
        call.result.initInt(kSuccess, player);
        return;
    case kDraw:
        draw(call, *bitmap);
        return;
    case kFloodFill: {
        call.result.initInt(kSuccess, player);
        // The result becomes 1 when the fill reports a rectangle that is not empty, and stays 0
        // otherwise.
        if (!bitmap->floodFill(integer(0), integer(1), bitmap->storedColor(uintArgument(call, 2, 0))).isEmpty())
            call.result.initInt(1, player);
        return;
    }
    case kColorBounds: {
        // The engine fills these in the order makeRectangle takes them: x, y, width, height.
        int32_t found[4];
        bitmap->colorBounds(uintArgument(call, 0, 0), bitmap->storedColor(uintArgument(call, 1, 0)),
            boolArgument(call, 2, true), found);
        makeRectangle(call, found[0], found[1], found[2], found[3]);
        return;
    }
    case kPerlinNoise:
        perlinNoise(call, *bitmap);
        return;
    case kColorTransform: {
        // The rectangle is the first argument here, and an unreadable one answers kNoSource, not
        // kBadRectangle as in the source methods.
        if (!player->toRect(call.args[0], &rect)) {
            call.result.initInt(kNoSource, player);
            return;
        }
        // These starting values are the identity, used when the script gives no transform.
        double values[8] = { 1, 0, 1, 0, 1, 0, 1, 0 };
        if (call.argc > 1 && !player->toColorTransformRecord(call.args[1], values)) {
            call.result.initInt(kNoPixels, player);
            return;
        }
        bitmap->applyColorTransform(rect, colorTransformFromNumbers(values));
        return;
    }
    case kHitTest:
        hitTest(call, *bitmap);
        return;
    case kNoise: {
        uint32_t low = static_cast<uint32_t>(std::clamp(call.argc > 1 ? integer(1) : 0, 0, 255));
        // The low bound is settled first because it limits the high one: low 200 with high 100
        // gives 200 and 200. As low is at most 255, the clamp's own bounds stay in order.
        uint32_t high = static_cast<uint32_t>(std::clamp(call.argc > 2 ? integer(2) : 255, static_cast<int32_t>(low), 255));
        bitmap->noise(integer(0), low, high, uintArgument(call, 3, 7), boolArgument(call, 4, false));
        call.result.initInt(kSuccess, player);
        return;
    }
    case kClone: {
        BitmapDataImpl* copy = bitmap->clone();
        if (!copy)
            return;
        if (copy->disposed()) {
            copy->release();
            return;
        }
        ScriptAtom prototype;
        // The copy takes the prototype of this very object, so a clone inherits from the same
        // place as its original.
        player->getMemberByName(call.thisValue.getObject(), "__proto__", &prototype);
        makeBitmapObject(call, copy, prototype);
        return;
    }
    case kDispose:
        // The object keeps its reference to the emptied bitmap until the finalizer runs; later
        // calls are stopped by the disposed test.
        bitmap->dispose();
        return;
    case kFilterRect:
        filterRectangle(call, *bitmap);
        return;
    case kCompare: {
        BitmapDataImpl* other = valueToBitmap(call, call.args[0]);
        if (!other || other->disposed()) {
            call.result.initInt(kNoSource, player);
            return;
        }
        // Both sizes must match before the pixels are compared, and the width is tested first, so
        // a bitmap that differs in both answers kNoPixels.
        if (other->width() != bitmap->width()) {
            call.result.initInt(kNoPixels, player);
            return;
        }
        if (other->height() != bitmap->height()) {
            call.result.initInt(kBadRectangle, player);
            return;
        }
        if (bitmap->samePixels(*other)) {
            call.result.initInt(kSuccess, player);
            return;
        }
        // Differing bitmaps answer with a new BitmapData object and equal ones with the number 0,
        // so a script has to tell the two types apart. If no difference bitmap comes back, the -1
        // stays.
        if (BitmapDataImpl* difference = bitmap->difference(*other)) {
            ScriptAtom prototype;
            player->getMemberByName(call.thisValue.getObject(), "__proto__", &prototype);
            makeBitmapObject(call, difference, prototype);
        }
        return;
    }
    // A disposed bitmap does not get this far, so its size and flags all read as -1.
    case kWidth:
        call.result.initInt(bitmap->width(), player);
        return;
    case kHeight:
        call.result.initInt(bitmap->height(), player);
        return;
    case kRectangle:
        makeRectangle(call, 0, 0, bitmap->width(), bitmap->height());
        return;
    case kTransparent:
        call.result.initBoolean(bitmap->transparent());
        return;
    default:
        return;
    }
}

// Wraps an engine bitmap for callers that have no BitmapData object or class at hand, and takes
// over their reference whether or not it succeeds.
void makeBitmapDataObject(NativeCallInfo& call, BitmapDataImpl* bitmap)
{
    CorePlayer* player = call.player;
    ScriptObject* global = player->globalObject();
    ScriptAtom package;
    ScriptAtom display;
    ScriptAtom classValue;
    ScriptAtom prototype;
    // Walks glimt.display.BitmapData.prototype from the global object. Each step needs the object
    // found by the step before, so the order of the tests matters. The lookup happens on each call
    // and sees whatever the script has put at those names.
    bool found = global && player->getMemberByName(global, "glimt", &package) && package.getObject()
        && player->getMemberByName(package.getObject(), "display", &display) && display.getObject()
        && player->getMemberByName(display.getObject(), "BitmapData", &classValue) && classValue.getObject()
        && player->getMemberByName(classValue.getObject(), "prototype", &prototype);
    // With no object to own the bitmap, the reference is given back here and call.result is left
    // unchanged.
    if (!found) {
        bitmap->release();
        return;
    }
    ScriptObject* object = player->newScriptObject(0);
    // The constructor does not run, so both links to the class are set by hand.
    object->setVariableByName("__constructor__", classValue, kVarDontEnum | kVarDontDelete);
    object->setVariableByName("__proto__", prototype, kVarDontEnum);
    adoptBitmap(player, object, bitmap);
    call.result.initObject(object);
}

} // namespace legacy
