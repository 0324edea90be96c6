// Conversions and clip operations shared by the clip, drawing, filter and bitmap natives.
#include "legacy/natives/ClipSupport.h"

#include "gc/SystemAlloc.h"
#include "legacy/core/ClipGeometry.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/GeometryObjects.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace legacy {

// Turns script values into timelines, display nodes, bitmaps and numbers, and uses them to place,
// remove, measure and convert clips. Arguments that name a clip go through valueToTimeline, on
// which the node, bitmap and bounds lookups build. Results leave through call.result or are
// written back into the script's own point object. Scripts work in pixels and the geometry in
// twips, 20 to a pixel, so coordinates are scaled on the way in and out. An unusable argument
// mostly ends an operation early with the result untouched, while a display node without the
// needed support raises a not-implemented error.
const char* const kBlendModeNames[kBlendModeNameCount + 1] = { "opaque", "normal", "layer", "multiply", "screen",
    "lighten", "darken", "difference", "add", "subtract", "invert", "alpha", "erase", "overlay", "hardlight", nullptr };

namespace {

// The root timeline a target path starts from: the call's target, else level 0.
ScriptThread* pathStart(NativeCallInfo& call)
{
    return call.target ? call.target : call.player->levelTimeline(0);
}

// A twips value of a number of pixels, truncated toward zero and saturated; NaN gives 0.
int32_t pixelsToTwips(double pixels)
{
    double twips = pixels * 20;
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(twips))
        return 0;
    // The range is checked while the value is still a double, because casting an out-of-range
    // double is undefined. 200000000 pixels make 4e9 twips and give 2147483647; 1.29 pixels make
    // 25.8 and give 25.
    if (twips >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (twips <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(twips);
}

// Null covers both a clip without a display node and a node without geometry; callers that must
// tell them apart test displayNode() again.
GeometryNode* geometryOf(ScriptThread* clip)
{
    ClipDisplayNode* node = clip ? clip->displayNode() : nullptr;
    return node ? node->geometry() : nullptr;
}

} // namespace

ScriptThread* thisTimeline(const NativeCallInfo& call)
{
    if (call.thisValue.getType() == kTypeClip)
        return call.thisValue.toScriptThread();
    ScriptObject* object = call.thisValue.getObject();
    return object ? object->getTimeline() : nullptr;
}

ScriptThread* valueToTimeline(NativeCallInfo& call, const ScriptAtom& value)
{
    if (value.getType() == kTypeClip)
        return value.toScriptThread();
    // Numbers, objects and the rest are not converted to a path, so they name no clip here.
    if (value.getType() != kTypeString && value.getType() != kTypeName)
        return nullptr;
    ScriptThread* start = pathStart(call);
    if (!start)
        return nullptr;
    char* path = value.copyText();
    // The path copy belongs to this function and is freed once the lookup is done. The object
    // found need not belong to a clip, so getTimeline() can still turn the answer into null.
    ScriptObject* found = call.player->resolveTarget(call.player->timelineObject(start), path, 0);
    grumel::systemFree(path);
    return found ? found->getTimeline() : nullptr;
}

ClipDisplayNode* valueToDisplayObject(NativeCallInfo& call, const ScriptAtom& value)
{
    ScriptThread* timeline = valueToTimeline(call, value);
    return timeline ? timeline->displayNode() : nullptr;
}

void resolveClipArgument(NativeCallInfo& call, ScriptAtom& value)
{
    if (value.getType() != kTypeString && value.getType() != kTypeName)
        return;
    ScriptThread* timeline = valueToTimeline(call, value);
    if (timeline)
        value.initClip(timeline);
    else
        value.setNull();
}

BitmapDataImpl* bitmapOfScriptObject(ScriptObject* object)
{
    // The kind test is what makes the cast of nativeData() valid, so it has to come first.
    return object && object->kind == kKindBitmapData ? static_cast<BitmapDataImpl*>(object->nativeData()) : nullptr;
}

BitmapDataImpl* valueToBitmap(NativeCallInfo& call, const ScriptAtom& value)
{
    // An object is judged by its kind alone and never falls through to the clip lookup below,
    // which serves clip references and paths.
    if (value.getType() == kTypeObject)
        return bitmapOfScriptObject(value.getObject());
    ClipDisplayNode* node = valueToDisplayObject(call, value);
    return node ? node->shownBitmap() : nullptr;
}

const char* blendModeName(int mode)
{
    // Mode 15 is outside this test and gives null, just as its slot in the table holds nullptr.
    return mode >= 0 && mode < kBlendModeNameCount ? kBlendModeNames[mode] : nullptr;
}

bool parseBlendMode(CorePlayer* player, const ScriptAtom& value, int* mode)
{
    if (value.isUndefinedOrNull()) {
        *mode = 1;
        return true;
    }
    if (value.isNumber()) {
        double number = player->toNumber(value);
        // Written as a negated range so that NaN is refused too. 15.9 passes and truncates to 15,
        // while 0.5 is refused, so mode 0 can be reached by its name but not by number. On a false
        // return *mode is left unwritten.
        if (!(number >= 1 && number < 16))
            return false;
        *mode = static_cast<int>(number);
        return true;
    }
    if (value.getType() != kTypeString && value.getType() != kTypeName)
        return false;
    char* text = value.copyText();
    bool found = false;
    // The loop ends through found instead of returning, so the text copy is freed on both
    // outcomes. "multiply" stops at index 3; "Multiply" matches nothing.
    for (int i = 0; i < kBlendModeNameCount && !found; ++i) {
        if (std::strcmp(text, kBlendModeNames[i]) == 0) {
            *mode = i;
            found = true;
        }
    }
    grumel::systemFree(text);
    return found;
}

double numberOrZero(CorePlayer* player, const ScriptAtom& value)
{
    double number = player->toNumber(value);
    return std::isfinite(number) ? number : 0;
}

int32_t numberToNearestInt(CorePlayer* player, const ScriptAtom& value)
{
    // Infinities have already become 0 here, so saturation below applies to large finite values:
    // 1e300 gives 2147483647, infinity gives 0.
    double rounded = std::round(numberOrZero(player, value));
    if (rounded >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (rounded <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

void setClipResult(NativeCallInfo& call, ScriptThread* clip)
{
    // A reference to a clip goes through its script object, made here when the clip has none yet.
    call.player->timelineObject(clip);
    call.result.initClip(clip);
}

void applyInitObject(CorePlayer* player, ScriptThread* clip, const ScriptAtom& init)
{
    ScriptObject* source = init.getType() == kTypeObject ? init.getObject() : nullptr;
    // The clip's script object is requested only once there is a source to copy from.
    ScriptObject* target = source && clip ? player->timelineObject(clip) : nullptr;
    if (!target)
        return;
    ScriptVariableIterator walk(source, ScriptVariableIterator::Direction::Forward);
    while (ScriptVariable* entry = walk.next()) {
        if (!(entry->getFlags() & kVarDontEnum))
            target->setVariable(entry->getName(), entry->value, 0);
    }
}

void attachOrCreateClip(NativeCallInfo& call, ClipSource source, ScriptThread* timeline)
{
    CorePlayer* player = call.player;
    bool attach = source == ClipSource::Symbol;
    // A symbol call carries the symbol name first, which shifts name and depth from positions 0
    // and 1 to 1 and 2.
    if (call.argc < (attach ? 3 : 2))
        return;
    const ScriptAtom& nameArgument = call.args[attach ? 1 : 0];
    // The sum is formed in 64 bits so that a depth near the 32-bit limit does not wrap: 2147483647
    // plus 0x4000 is 2147500031, which the upper bound can then judge.
    int64_t depth = static_cast<int64_t>(player->toInteger(call.args[attach ? 2 : 1])) + kDepthOffset;
    bool oldRoot = player->levelTimeline(0) && player->rootContentVersion() <= 5;
    // Script depth -20000 becomes -3616 and is refused, unless the root content is version 5 or
    // older.
    if (depth < 0 && !oldRoot)
        return;
    ScriptAtom name = player->toName(nameArgument);
    if (name.getType() != kTypeName || !timeline || depth > kHighestScriptDepth)
        return;
    ClipDisplayNode* node = timeline->displayNode();
    if (!node)
        return;
    ClipDepthList* children = node->depthList();
    if (!children) {
        player->raiseNotImplemented(attach ? "MovieClip.attachMovie" : "MovieClip.createEmptyMovieClip");
        return;
    }
    // A null symbol is how placeClip is asked for an empty clip.
    char* symbol = attach ? player->toCString(call.args[0]) : nullptr;
    char* instanceName = name.copyText();
    // Both strings are freed right after this call, so nothing may rely on these pointers later.
    // The depth was checked against kHighestScriptDepth before being narrowed.
    ScriptThread* made = children->placeClip(symbol, instanceName, static_cast<int32_t>(depth));
    grumel::systemFree(instanceName);
    grumel::systemFree(symbol);
    if (!made)
        return;
    if (attach && call.argc > 3)
        applyInitObject(player, made, call.args[3]);
    // The root's version decides, not that of the running content; without a level 0 the result is
    // set as for newer content.
    if (!player->levelTimeline(0) || player->rootContentVersion() > 5)
        setClipResult(call, made);
}

ClipDepthList* siblingsOf(CorePlayer* player, ScriptThread* clip, const char* operation)
{
    // The clip is dereferenced unchecked, so callers must pass a non-null one.
    ScriptThread* parent = clip->parentThread();
    ClipDisplayNode* parentNode = parent ? parent->displayNode() : nullptr;
    if (!parentNode)
        return nullptr;
    ClipDepthList* siblings = parentNode->depthList();
    if (!siblings)
        player->raiseNotImplemented(operation);
    return siblings;
}

void removeScriptPlacedClip(NativeCallInfo& call, ScriptThread* clip, const char* operation)
{
    // Content before version 9 could place clips only up to internal depth 0x104000.
    constexpr int32_t kRemovableDepthLimitOld = 0x104000;
    constexpr int32_t kRemovableDepthLimit = 0x7EFFFFF0;
    CorePlayer* player = call.player;
    ClipDisplayNode* node = clip->displayNode();
    if (!node)
        return;
    int32_t limit = player->calcContentVersion() < 9 ? kRemovableDepthLimitOld : kRemovableDepthLimit;
    int32_t depth = node->depth();
    // The lower bound is inclusive and the upper exclusive. Under the old limit script depth
    // 1048575 (internal 0x103FFF) can be removed and 1048576 cannot.
    if (depth < kDepthOffset || depth >= limit)
        return;
    if (ClipDepthList* siblings = siblingsOf(player, clip, operation))
        siblings->removeChild(clip);
}

void setScaleNineGrid(ClipDisplayNode* node, NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    if (!node->hasScaleNineGridSupport()) {
        player->raiseNotImplemented("MovieClip.scale9Grid");
        return;
    }
    // The grid starts as the "none" marker and is replaced only by a usable rectangle, so a wrong
    // argument count, a failed toRect or inverted edges all clear it.
    foundation::SRECT grid { kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid, kNoScaleNineGrid };
    foundation::SRECT rect;
    if (call.argc == 1 && player->toRect(call.args[0], &rect)) {
        foundation::SRECT twips { pixelsToTwips(rect.xmin), pixelsToTwips(rect.xmax), pixelsToTwips(rect.ymin),
            pixelsToTwips(rect.ymax) };
        // Equal edges pass, so a grid of zero width or height is stored.
        if (twips.xmin <= twips.xmax && twips.ymin <= twips.ymax)
            grid = twips;
    }
    call.result.initBoolean(node->setScaleNineGrid(grid));
    node->markChangedByScript(player->calcContentVersion() > 8);
}

void getScaleNineGrid(ClipDisplayNode* node, NativeCallInfo& call)
{
    if (!node->hasScaleNineGridSupport()) {
        call.player->raiseNotImplemented("MovieClip.scale9Grid");
        return;
    }
    foundation::SRECT grid = node->scaleNineGrid();
    // setScaleNineGrid writes the marker to all four edges together, so testing one is enough.
    if (grid.xmin == kNoScaleNineGrid)
        return;
    // Integer division drops fractions of a pixel, with the size taken in twips first: edges 25
    // and 130 give x 1 and width 5.
    makeRectangle(call, grid.xmin / 20, grid.ymin / 20, (grid.xmax - grid.xmin) / 20, (grid.ymax - grid.ymin) / 20);
}

void getClipBounds(NativeCallInfo& call, ScriptThread* clip, bool withStrokes)
{
    CorePlayer* player = call.player;
    GeometryNode* node = geometryOf(clip);
    // An argument that names no clip leaves the target null and ends the call below; it does not
    // fall back to this clip.
    ScriptThread* targetClip = call.argc > 0 ? valueToTimeline(call, call.args[0]) : clip;
    GeometryNode* target = geometryOf(targetClip);
    if (!node || (call.argc > 0 && !target)) {
        // The error is for a displayed clip that has no geometry; a missing target or clip returns
        // silently.
        if (clip && clip->displayNode() && !node)
            player->raiseNotImplemented("MovieClip.getBounds");
        return;
    }
    foundation::MATRIX identity;
    identity.setIdentity(nullptr);
    foundation::SRECT box = withStrokes ? node->boundsUnder(identity) : node->edgeBoundsUnder(identity);
    // In the clip's own space the box is already right, and an empty box has no real corners to
    // map.
    if (!box.isEmpty() && target != node) {
        // All four corners are needed because a rotation changes which ones are extreme. A box 100
        // by 40 at the origin, turned a quarter, can span x from -40 to 0 and y from 0 to 100.
        foundation::SPOINT corners[4] = { { box.xmin, box.ymin }, { box.xmax, box.ymin }, { box.xmin, box.ymax },
            { box.xmax, box.ymax } };
        double xmin = HUGE_VAL, ymin = HUGE_VAL, xmax = -HUGE_VAL, ymax = -HUGE_VAL;
        for (foundation::SPOINT& corner : corners) {
            player->localToGlobalPoint(node, &corner, false);
            // The way through global space uses SPOINT, and the local result stays in floating
            // point until the extremes are rounded below.
            foundation::FloatPoint mapped { static_cast<float>(corner.x), static_cast<float>(corner.y) };
            player->globalToLocalPoint(target, &mapped, false);
            xmin = std::min<double>(xmin, mapped.x);
            ymin = std::min<double>(ymin, mapped.y);
            xmax = std::max<double>(xmax, mapped.x);
            ymax = std::max<double>(ymax, mapped.y);
        }
        // SRECT is filled by position as xmin, xmax, ymin, ymax, not corner by corner.
        box = { static_cast<int32_t>(std::lround(xmin)), static_cast<int32_t>(std::lround(xmax)),
            static_cast<int32_t>(std::lround(ymin)), static_cast<int32_t>(std::lround(ymax)) };
    }
    ScriptObject* result = player->newScriptObject(4);
    auto store = [&](const char* member, int32_t twips) {
        // Dividing by 20.0 keeps fractions: 25 twips are reported as 1.25.
        result->setVariableByName(member, player->newNumberAtom(twips / 20.0), 0);
    };
    if (box.isEmpty()) {
        // An empty clip reports the sentinel corners of an empty box.
        store("xMin", 0x7FFFFFF);
        store("xMax", 0x7FFFFFF);
        store("yMin", 0x7FFFFFF);
        store("yMax", 0x7FFFFFF);
    } else {
        store("xMin", box.xmin);
        store("xMax", box.xmax);
        store("yMin", box.ymin);
        store("yMax", box.ymax);
    }
    call.result.initObject(result);
}

void convertPointObject(NativeCallInfo& call, ScriptThread* clip, PointDirection direction)
{
    CorePlayer* player = call.player;
    ScriptObject* point = call.argc == 1 && call.args[0].getType() == kTypeObject ? call.args[0].getObject() : nullptr;
    if (!point)
        return;
    ScriptVariable* x = point->findVariableByName("x");
    ScriptVariable* y = point->findVariableByName("y");
    // Both members must already be numbers; a string such as "10" is not converted, and the point
    // stays as it was.
    if (!x || !y || !x->value.isNumber() || !y->value.isNumber())
        return;
    GeometryNode* node = geometryOf(clip);
    if (!node) {
        if (clip && clip->displayNode())
            player->raiseNotImplemented(direction == PointDirection::ToGlobal ? "MovieClip.localToGlobal" : "MovieClip.globalToLocal");
        return;
    }
    double px = player->toNumber(x->value);
    double py = player->toNumber(y->value);
    double outX = 0;
    double outY = 0;
    if (direction == PointDirection::ToGlobal) {
        // This direction truncates the input to whole twips, 1.29 pixels becoming 25, whereas the
        // other keeps 25.8 as a float.
        foundation::SPOINT twips { pixelsToTwips(px), pixelsToTwips(py) };
        player->localToGlobalPoint(node, &twips, false);
        outX = twips.x;
        outY = twips.y;
    } else {
        foundation::FloatPoint twips { static_cast<float>(px * 20), static_cast<float>(py * 20) };
        player->globalToLocalPoint(node, &twips, false);
        outX = twips.x;
        outY = twips.y;
    }
    // The point is written after both coordinates are mapped, so an early return never leaves it
    // half converted.
    point->setVariableByName("x", player->newNumberAtom(outX / 20), 0);
    point->setVariableByName("y", player->newNumberAtom(outY / 20), 0);
}

} // namespace legacy
