// Classes 900 (movie clips: attaching, duplicating and removing clips, depths, bounds, hit tests,
// timeline control, transform and blend mode) and 105 (buttons: tab order, depth, nine-slice grid,
// blend mode).
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipGeometry.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ClipSupport.h"
#include "legacy/natives/FilterNatives.h"
#include "legacy/natives/GeometryObjects.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/BitmapDataImpl.h"
#include "legacy/runtime/CaptureDevices.h"
#include "legacy/runtime/LegacySound.h"
#include "legacy/runtime/NetConnection.h"

#include <algorithm>
#include <climits>
#include <cctype>
#include <cmath>
#include <string>

namespace legacy {

namespace {

// Carries out script calls on movie clips and buttons by acting on their timelines, display nodes
// and depth lists. clipNatives first converts object arguments in prepareArguments, then finds the
// clip and its node, and finally dispatches on the method id; buttonNatives follows a similar path
// and shares the tab index, blend mode, filter and bitmap cache helpers. Script depths are shifted
// by kDepthOffset on the way in and shifted back on the way out. Unusable arguments mostly end a
// call quietly, while an operation the node or timeline cannot perform goes to
// raiseNotImplemented.
enum ClipMethod : int64_t {
    kAttachMovie = 0,
    kSwapDepths = 1,
    kLocalToGlobal = 2,
    kGlobalToLocal = 3,
    kHitTest = 4,
    kGetBounds = 5,
    kBytesLoaded = 6,
    kBytesTotal = 7,
    kAttachAudio = 8,
    kGetDepth = 10,
    kSetMask = 11,
    kPlay = 12,
    kStop = 13,
    kNextFrame = 14,
    kPrevFrame = 15,
    kGotoAndPlay = 16,
    kGotoAndStop = 17,
    kDuplicate = 18,
    kRemove = 19,
    kStartDrag = 20,
    kStopDrag = 21,
    kNextHighestDepth = 22,
    kInstanceAtDepth = 23,
    kMovieVersion = 24,
    kAttachBitmap = 25,
    kGetRect = 26,
    kTabIndex = 200,
    kSetTabIndex = 201,
    kLockRoot = 300,
    kSetLockRoot = 301,
    kCacheAsBitmap = 401,
    kSetCacheAsBitmap = 402,
    kOpaqueBackground = 403,
    kSetOpaqueBackground = 404,
    kScrollRect = 405,
    kSetScrollRect = 406,
    kGetFilters = 417,
    kSetFilters = 418,
    kGetTransform = 419,
    kSetTransform = 420,
    kGetBlendMode = 500,
    kSetBlendMode = 501,
    kSetAuxiliaryFlag8 = 503,
};

// Children below this internal depth count for the next free depth and can be found by depth.
constexpr int32_t kReservedDepths = 0x7EFFFFFD;
// Clips at these internal depths and above stay when a script removes them (content below 9, from 9).

void prepareArguments(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // Objects are converted in place and in a fixed order for each method, so the handlers further
    // down read plain values. This runs before the target is looked up, so the conversions take
    // place even when the call then does nothing.
    switch (call.methodId) {
    case kAttachMovie:
        // With fewer than three arguments nothing is converted at all, not even those that are
        // present.
        if (call.argc >= 3) {
            player->toStringIfObject(call.args[0]);
            player->nameIfObject(call.args[1]);
            player->toNumberIfObject(call.args[2]);
            if (call.argc > 3)
                player->toObjectInPlace(call.args[3]);
        }
        return;
    case kSwapDepths:
        // A number has to stay a number here, because swapDepths uses isNumber to tell a depth
        // from a reference to another clip.
        if (call.argc >= 1 && !call.args[0].isNumber())
            player->toStringIfObject(call.args[0]);
        return;
    case kHitTest:
        // The argument count picks the form of the test: two or more mean a point, one means
        // another clip. A third argument is left alone, as hitTest reads it as a boolean.
        if (call.argc >= 2) {
            player->toNumberIfObject(call.args[0]);
            player->toNumberIfObject(call.args[1]);
        } else if (call.argc == 1) {
            player->toStringIfObject(call.args[0]);
        }
        return;
    case kGetBounds:
    case kSetMask:
    case kGotoAndPlay:
    case kGotoAndStop:
    case kGetRect:
        // Only objects become text; a frame number stays numeric, which gotoFrame relies on to
        // tell it from a label.
        if (call.argc >= 1)
            player->toStringIfObject(call.args[0]);
        return;
    case kDuplicate:
        if (call.argc >= 1)
            player->toStringIfObject(call.args[0]);
        if (call.argc >= 2)
            player->toNumberIfObject(call.args[1]);
        if (call.argc >= 3)
            player->toObjectInPlace(call.args[2]);
        return;
    case kInstanceAtDepth:
    case kSetTabIndex:
        if (call.argc >= 1)
            player->toNumberIfObject(call.args[0]);
        return;
    case kAttachBitmap:
        if (call.argc >= 1)
            resolveClipArgument(call, call.args[0]);
        if (call.argc >= 2)
            player->toNumberIfObject(call.args[1]);
        if (call.argc >= 3)
            player->toStringIfObject(call.args[2]);
        return;
    case kStartDrag:
        // Starts at 1 because the first argument is the lock flag, read as a boolean; the next
        // four at most are the sides of the constraint.
        for (int32_t i = 1; i < 5 && i < call.argc; ++i)
            player->toNumberIfObject(call.args[i]);
        return;
    case kSetScrollRect:
        if (call.argc >= 1 && call.args[0].getType() == kTypeObject)
            player->copyRectMembers(call.args[0]);
        return;
    default:
        return;
    }
}

// The depth list of the clip's parent, which places, swaps and removes the clip among its siblings.
void swapDepths(NativeCallInfo& call, ScriptThread* clip, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    int64_t depth = 0;
    if (call.args[0].isNumber()) {
        // The sum is made in 64 bits, so adding the offset to an extreme depth cannot wrap before
        // the range check.
        depth = static_cast<int64_t>(player->toInteger(call.args[0])) + kDepthOffset;
    } else {
        ScriptThread* other = valueToTimeline(call, call.args[0]);
        ClipDisplayNode* otherNode = other ? other->displayNode() : nullptr;
        // Swapping works within one depth list, so a clip under another parent is refused.
        if (!otherNode || other->parentThread() != clip->parentThread())
            return;
        depth = otherNode->depth();
    }
    // The unsigned cast lets one comparison cover both ends of the range: -1 becomes 4294967295
    // and is rejected along with depths that are too high.
    auto outOfRange = [](int64_t d) { return static_cast<uint32_t>(d) > static_cast<uint32_t>(kHighestScriptDepth); };
    // The clip's present depth is checked as well as the wanted one, so a clip that sits outside
    // the script range stays where it is.
    if (outOfRange(node->depth()) || outOfRange(depth))
        return;
    if (ClipDepthList* siblings = siblingsOf(player, clip, "MovieClip.swapDepths"))
        siblings->swapDepths(clip, static_cast<int32_t>(depth));
}

// Whether two boxes overlap or touch.
bool boxesMeet(const foundation::SRECT& a, const foundation::SRECT& b)
{
    // The comparisons include the edges: a box whose xmax is 100 meets one whose xmin is 100,
    // provided they also share a y value.
    return a.xmin <= b.xmax && b.xmin <= a.xmax && a.ymin <= b.ymax && b.ymin <= a.ymax;
}

void hitTest(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    // Set first, so that each early return below answers false and not an unset value.
    call.result.initBoolean(false);
    GeometryNode* geometry = node->geometry();
    if (call.argc < 1)
        return;
    if (!geometry) {
        player->raiseNotImplemented("MovieClip.hitTest");
        return;
    }
    foundation::SRECT bounds;
    player->getGlobalBounds(geometry, &bounds, false);
    if (call.argc >= 2) {
        // Script coordinates are pixels and the bounds are twips, 20 to a pixel: 10.5 becomes 210.
        double x = player->toNumber(call.args[0]) * 20;
        double y = player->toNumber(call.args[1]) * 20;
        // Rejects NaN, infinities and values the int32_t casts below could not hold.
        if (std::isnan(x) || std::isnan(y) || std::fabs(x) > 2e9 || std::fabs(y) > 2e9)
            return;
        foundation::SPOINT point { static_cast<int32_t>(x), static_cast<int32_t>(y) };
        // Brings the point through the stage matrix so that it can be compared with the global
        // bounds and the shape.
        point = player->stageMatrix().transformPoint(point);
        if (call.argc >= 3 && player->toBoolean(call.args[2])) {
            bool hit = false;
            // The return value says whether the shape could be tested at all; whether it was hit
            // comes back separately in hit.
            if (!node->hitTestShape(point, &hit)) {
                player->raiseNotImplemented("MovieClip.hitTest");
                return;
            }
            call.result.initBoolean(hit);
            return;
        }
        // The box test counts points on the edges as inside; an empty box contains no point.
        call.result.initBoolean(!bounds.isEmpty() && point.x >= bounds.xmin && point.x <= bounds.xmax
            && point.y >= bounds.ymin && point.y <= bounds.ymax);
        return;
    }
    ScriptThread* other = valueToTimeline(call, call.args[0]);
    ClipDisplayNode* otherNode = other ? other->displayNode() : nullptr;
    GeometryNode* otherGeometry = otherNode ? otherNode->geometry() : nullptr;
    if (!otherGeometry)
        return;
    foundation::SRECT otherBounds;
    player->getGlobalBounds(otherGeometry, &otherBounds, false);
    // Empty boxes are dropped first, since boxesMeet compares edges without asking whether a box
    // has any extent.
    if (otherBounds.isEmpty() || bounds.isEmpty())
        return;
    call.result.initBoolean(boxesMeet(bounds, otherBounds));
}

void gotoFrame(NativeCallInfo& call, ScriptThread* clip, bool thenPlay)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    int32_t frame = 0;
    ScriptThread* timeline = nullptr;
    if (call.args[0].isNumber()) {
        double number = player->toNumber(call.args[0]);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The upper bound keeps the cast within int32_t.
        if (!(number >= 1 && number < 2147483648.0))
            return;
        // Scripts count frames from 1 and timelines from 0. The fraction is cut off first, so 1.9
        // leads to frame 0.
        frame = static_cast<int32_t>(number) - 1;
        timeline = clip;
    } else {
        char* label = player->toCString(call.args[0]);
        // A label can lead to a timeline other than the calling clip, so the jump below uses the
        // returned one; null means there is nowhere to go.
        timeline = player->resolveFrameTarget(label, clip, &frame);
        // The text from toCString belongs to this function and is released once the label has been
        // resolved.
        grumel::systemFree(label);
    }
    if (timeline && !timeline->gotoFrame(frame, thenPlay))
        player->raiseNotImplemented(thenPlay ? "MovieClip.gotoAndPlay" : "MovieClip.gotoAndStop");
}

void stepFrame(NativeCallInfo& call, ScriptThread* clip, ClipDisplayNode* node, int32_t step)
{
    int32_t frame = node->currentFrame() + step;
    // Frames count from 0, so a step past either end does nothing and does not wrap: on frame 9 of
    // 10, a step forward gives 10 and is ignored.
    if (frame < 0 || frame >= node->frameCount())
        return;
    // The false argument asks for a stop on arrival, the same request gotoAndStop makes.
    if (!clip->gotoFrame(frame, false))
        call.player->raiseNotImplemented(step > 0 ? "MovieClip.nextFrame" : "MovieClip.prevFrame");
}

void duplicate(NativeCallInfo& call, ScriptThread* clip)
{
    CorePlayer* player = call.player;
    if (call.argc < 1)
        return;
    ScriptAtom name = player->toName(call.args[0]);
    // A missing depth counts as script depth 0. The 64-bit sum keeps a very large depth from
    // wrapping below the limit tested next.
    int64_t depth = (call.argc > 1 ? static_cast<int64_t>(player->toInteger(call.args[1])) : 0) + kDepthOffset;
    if (name.getType() != kTypeName || depth > kHighestScriptDepth)
        return;
    ClipDepthList* siblings = siblingsOf(player, clip, "MovieClip.duplicateMovieClip");
    if (!siblings)
        return;
    char* text = name.copyText();
    ScriptThread* made = siblings->duplicateChild(clip, text, static_cast<int32_t>(depth));
    // The copied name is released before the result is examined, so the failure path frees it as
    // well.
    grumel::systemFree(text);
    if (!made)
        return;
    // The init object's members are applied before the clip is handed back, so the caller receives
    // it already filled in.
    if (call.argc > 2)
        applyInitObject(player, made, call.args[2]);
    ActionContext* running = player->currentActionContext();
    // While a script is running, content of version 5 or lower gets no return value although the
    // clip has been made; with no running context the clip is returned whatever the version.
    if (!running || player->calcContentVersion() > 5)
        setClipResult(call, made);
}


void nextHighestDepth(NativeCallInfo& call, ClipDisplayNode* node)
{
    ClipDepthList* children = node->depthList();
    if (!children) {
        call.player->raiseNotImplemented("MovieClip.getNextHighestDepth");
        return;
    }
    int64_t highest = children->highestDepthBelow(kReservedDepths);
    // A negative highest depth is taken as no child to count, which gives 0. Otherwise the offset
    // is removed and one added: a highest child at script depth 4 gives 5.
    int64_t next = highest < 0 ? 0 : highest - kDepthOffset + 1;
    // Children placed only at negative script depths would give a negative answer, so it is raised
    // to 0: a highest depth of -10 leads to -9 and then 0.
    call.result.initInt(next < 0 ? 0 : next, call.player);
}

void instanceAtDepth(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (call.argc < 1 || call.args[0].getType() == kTypeUndefined)
        return;
    // The addition is unsigned so that an extreme depth wraps, where a signed overflow would be
    // undefined.
    int32_t depth = static_cast<int32_t>(static_cast<uint32_t>(player->toInteger(call.args[0])) + kDepthOffset);
    // Uses the same limit as nextHighestDepth, so a child that does not count there cannot be
    // found here either.
    if (depth >= kReservedDepths)
        return;
    ClipDepthList* children = node->depthList();
    if (!children) {
        player->raiseNotImplemented("MovieClip.getInstanceAtDepth");
        return;
    }
    ScriptThread* child = children->childAtDepth(depth);
    // The child is returned only if it has a script object and the caller may access it; otherwise
    // the result stays unset, just as for an empty depth.
    if (child && child->legacyObject && player->canAccessObject(child->legacyObject, false))
        call.result.initClip(child);
}

// Copies the matrix and colour of the clip a Transform object views onto this clip.
void setTransform(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    ScriptObject* transform = call.argc >= 1 ? call.args[0].getObject() : nullptr;
    // The kind has to be checked before nativeData is cast below, since the cast itself cannot
    // tell what the pointer refers to.
    if (!transform || transform->kind != kKindTransform || !transform->nativeData())
        return;
    // The Transform holds a handle, not the clip itself, so it is resolved at each use and can
    // come back empty, in which case nothing is copied.
    ScriptObject* source = static_cast<ScriptObjectHandle*>(transform->nativeData())->resolve(ScriptObjectHandle::Check::Apply);
    ScriptThread* sourceClip = source ? source->getTimeline() : nullptr;
    ClipDisplayNode* sourceNode = sourceClip ? sourceClip->displayNode() : nullptr;
    if (!sourceNode)
        return;
    foundation::MATRIX matrix;
    // The matrix is copied only if the source can supply one; the colour transform below is copied
    // either way.
    if (sourceNode->getMatrix(&matrix))
        node->setMatrix(matrix);
    node->setColorTransform(sourceNode->colorTransform());
    node->markChangedByScript(player->calcContentVersion() > 8);
}

void getBlendMode(NativeCallInfo& call, ClipDisplayNode* node)
{
    if (!node->hasBlendMode()) {
        call.player->raiseNotImplemented("MovieClip.blendMode");
        return;
    }
    int mode = node->blendMode();
    // Modes below 1 have no name to give, so the property is left unset for them.
    const char* name = mode >= 1 ? blendModeName(mode) : nullptr;
    if (name)
        call.result.initString(call.player, name, call.player->calcContentVersion());
}

void setBlendMode(NativeCallInfo& call, ClipDisplayNode* node)
{
    if (!node->hasBlendMode()) {
        call.player->raiseNotImplemented("MovieClip.blendMode");
        return;
    }
    int mode = 0;
    // A missing argument is parsed as a default ScriptAtom, and a value that does not parse keeps
    // the current mode.
    if (!parseBlendMode(call.player, call.argc >= 1 ? call.args[0] : ScriptAtom(), &mode))
        return;
    // Setting the mode the node already has returns early, which avoids marking it dirty for
    // nothing.
    if (mode == node->blendMode())
        return;
    node->setBlendMode(mode);
    node->markDirty();
}

void tabIndex(NativeCallInfo& call, ClipDisplayNode* node, bool setter, const char* name)
{
    CorePlayer* player = call.player;
    if (!node->hasDisplayProperties()) {
        player->raiseNotImplemented(name);
        return;
    }
    if (!setter) {
        // -1 stands for no tab index, and the result is then left unset.
        if (node->tabIndex() != -1)
            call.result.initInt(node->tabIndex(), player);
        return;
    }
    if (call.argc < 1)
        return;
    // Undefined and null store -1, the value the getter treats as not set, so assigning either one
    // clears the index.
    node->setTabIndex(call.args[0].isUndefinedOrNull() ? -1 : player->toInteger(call.args[0]));
}

void attachBitmap(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (call.argc < 2)
        return;
    BitmapDataImpl* bitmap = valueToBitmap(call, call.args[0]);
    int64_t depth = static_cast<int64_t>(player->toInteger(call.args[1])) + kDepthOffset;
    // The depth must fit int32_t after the offset is added, because placeBitmap receives it
    // narrowed.
    if (!bitmap || bitmap->disposed() || depth < 0 || depth > INT32_MAX)
        return;
    // 2 is used both when the argument is missing and when the word is neither "always" nor
    // "never".
    int snapping = 2;
    if (call.argc > 2) {
        char* text = player->toCString(call.args[2]);
        // The text is copied into a std::string so that the buffer can be released at once.
        std::string word = text;
        grumel::systemFree(text);
        // Lowercasing makes "Always" match. Taking unsigned char matters, because std::tolower is
        // undefined for negative char values.
        std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
        snapping = word == "always" ? 1 : word == "never" ? 0 : 2;
    }
    bool smoothing = call.argc > 3 && player->toBoolean(call.args[3]);
    // The bitmap goes into the clip's own depth list, as a child, whereas swapDepths and duplicate
    // work on the list of siblings.
    ClipDepthList* children = node->depthList();
    if (!children) {
        player->raiseNotImplemented("MovieClip.attachBitmap");
        return;
    }
    children->placeBitmap(*bitmap, static_cast<int32_t>(depth), snapping, smoothing);
    player->noteDisplayChanged();
}

void setMask(NativeCallInfo& call, ClipDisplayNode* node)
{
    CorePlayer* player = call.player;
    if (!node->hasDisplayProperties()) {
        player->raiseNotImplemented("MovieClip.setMask");
        return;
    }
    // Set after the capability check, so false is the answer when the argument names no display
    // object; the present mask is then left in place.
    call.result.initBoolean(false);
    // No argument, undefined and null each remove the mask, and the answer is what setMask
    // reports.
    if (call.argc < 1 || call.args[0].isUndefinedOrNull()) {
        call.result.initBoolean(node->setMask(nullptr));
        return;
    }
    if (ClipDisplayNode* mask = valueToDisplayObject(call, call.args[0]))
        call.result.initBoolean(node->setMask(mask));
}

// attachAudio(source): a microphone, or a NetStream object's stream, plays as the clip's sound; any
// other value takes the sound away. A source given that the player cannot play raises 1001.
void attachAudio(NativeCallInfo& call, ScriptThread& clip)
{
    CorePlayer* player = call.player;
    // Starts out empty and stays so unless the argument is a usable object; an empty source is the
    // request to detach.
    ClipAudioSource source;
    if (call.argc >= 1 && call.args[0].getType() == kTypeObject) {
        ScriptObject* object = call.args[0].getObject();
        if (object->kind == kKindMicrophone)
            source.microphone = player->captureObjects().microphoneOf(object);
        else if (player->netConnections().findStream(*object))
            source.stream = object;
    }
    SoundHost* host = player->soundHost();
    // With a sound host its answer decides. Without one, detaching has nothing to undo and ends
    // quietly, while a real source goes on to the raise below.
    if (host ? host->attachAudio(clip, source) : source == ClipAudioSource {})
        return;
    player->raiseNotImplemented(source.microphone ? "MovieClip.attachAudio (Microphone)"
            : source.stream                       ? "MovieClip.attachAudio (NetStream)"
                                                  : "MovieClip.attachAudio");
}

void startDrag(NativeCallInfo& call, ScriptThread* clip)
{
    CorePlayer* player = call.player;
    bool lockCenter = call.argc > 0 && player->toBoolean(call.args[0]);
    // Without a second argument, or with undefined there, the drag has no bounds and a null
    // constraint is passed.
    if (call.argc < 2 || call.args[1].getType() == kTypeUndefined) {
        player->startDrag(clip, lockCenter, nullptr);
        return;
    }
    // Sides left out at the end count as 0.
    auto side = [&](int32_t i) { return i < call.argc ? player->toInteger(call.args[i]) : 0; };
    // The script gives left, top, right, bottom, but the rectangle stores both x values before
    // both y values, hence the order 1, 3, 2, 4: arguments 10, 20, 110, 220 become x 10 to 110 and
    // y 20 to 220.
    foundation::SRECT constraint { side(1), side(3), side(2), side(4) };
    player->startDrag(clip, lockCenter, &constraint);
}

// The render-cache properties: cache as bitmap, opaque background, scroll rectangle.
void renderCacheProperty(NativeCallInfo& call, ClipDisplayNode* node, int64_t method)
{
    CorePlayer* player = call.player;
    if (!node->hasDisplayProperties()) {
        // The name is chosen by comparing ids, which depends on each getter and setter pair
        // staying in the order of the enum.
        player->raiseNotImplemented(method <= kSetCacheAsBitmap ? "MovieClip.cacheAsBitmap"
                : method <= kSetOpaqueBackground                ? "MovieClip.opaqueBackground"
                                                                : "MovieClip.scrollRect");
        return;
    }
    // The cache is ensured for reads as well as writes, so even a getter can cause a display
    // change to be noted.
    if (node->ensureRenderCache())
        player->noteDisplayChanged();
    switch (method) {
    case kCacheAsBitmap:
        call.result.initBoolean(node->cacheAsBitmap());
        return;
    case kSetCacheAsBitmap:
        node->setCacheAsBitmap(call.argc > 0 && player->toBoolean(call.args[0]));
        break;
    case kOpaqueBackground: {
        uint32_t rgb = 0;
        // With no background colour set, the result stays unset instead of reading as black.
        if (node->opaqueBackground(&rgb))
            call.result.initInt(rgb & 0xFFFFFF, player);
        return;
    }
    case kSetOpaqueBackground:
        // A value that is not a number removes the background. The mask keeps the low 24 bits, so
        // -1 becomes 0xFFFFFF.
        if (call.argc > 0 && call.args[0].isNumber())
            node->setOpaqueBackground(true, static_cast<uint32_t>(player->toInteger(call.args[0])) & 0xFFFFFF);
        else
            node->setOpaqueBackground(false, 0);
        node->markDirty();
        break;
    case kScrollRect: {
        foundation::SRECT twips;
        // Edges in twips turn into a position and size in pixels: xmin 200 and xmax 500 give x 10
        // and width 15.
        if (node->scrollRect(&twips))
            makeRectangle(call, twips.xmin / 20.0, twips.ymin / 20.0, (twips.xmax - twips.xmin) / 20.0,
                (twips.ymax - twips.ymin) / 20.0);
        return;
    }
    case kSetScrollRect: {
        if (call.argc < 1 || call.args[0].getType() != kTypeObject) {
            node->setScrollRect(false, foundation::SRECT::empty());
            break;
        }
        foundation::SRECT pixels;
        // Returns, where the other paths break, so a rectangle that cannot be read changes nothing
        // and skips the script-change mark at the end.
        if (!player->safeToRect(call.args[0], &pixels))
            return;
        // Multiplying in 64 bits and clamping stops large edges from overflowing: 200000000 pixels
        // would be 4000000000 twips and is held at 2147483647.
        auto twips = [](int32_t v) { return static_cast<int32_t>(std::clamp<int64_t>(int64_t(v) * 20, INT32_MIN, INT32_MAX)); };
        node->setScrollRect(true, { twips(pixels.xmin), twips(pixels.xmax), twips(pixels.ymin), twips(pixels.ymax) });
        break;
    }
    default:
        return;
    }
    // The getters have returned by now, so reading a property does not mark the node as changed by
    // script.
    if (player->calcContentVersion() > 8)
        node->markChangedByScript(true);
}

// The method names of the ids whose display-list side this engine does not reach yet.
const char* unbuiltClipMethod(int64_t methodId)
{
    switch (methodId) {
    default:
        return nullptr;
    }
}

} // namespace

void clipNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    prepareArguments(call);
    // Past this point a target, a timeline and a display node are all needed; if one is missing,
    // the call ends with the result unset.
    if (!call.target)
        return;
    ScriptThread* clip = thisTimeline(call);
    ClipDisplayNode* node = clip ? clip->displayNode() : nullptr;
    if (!node)
        return;
    switch (call.methodId) {
    case kAttachMovie:
        attachOrCreateClip(call, ClipSource::Symbol, clip);
        return;
    case kSwapDepths:
        swapDepths(call, clip, node);
        return;
    case kLocalToGlobal:
    case kGlobalToLocal:
        convertPointObject(call, clip, call.methodId == kLocalToGlobal ? PointDirection::ToGlobal : PointDirection::ToLocal);
        return;
    case kHitTest:
        hitTest(call, node);
        return;
    case kGetBounds:
    case kGetRect:
        getClipBounds(call, clip, call.methodId == kGetBounds);
        return;
    case kGetDepth:
        // Takes the offset off again, so a script reads back the depth it passed to swapDepths or
        // duplicate.
        call.result.initInt(static_cast<int64_t>(node->depth()) - kDepthOffset, player);
        return;
    case kPlay:
        if (!clip->play())
            player->raiseNotImplemented("MovieClip.play");
        return;
    case kStop:
        if (!clip->stop())
            player->raiseNotImplemented("MovieClip.stop");
        return;
    case kNextFrame:
    case kPrevFrame:
        stepFrame(call, clip, node, call.methodId == kNextFrame ? 1 : -1);
        return;
    case kGotoAndPlay:
    case kGotoAndStop:
        gotoFrame(call, clip, call.methodId == kGotoAndPlay);
        return;
    case kDuplicate:
        duplicate(call, clip);
        return;
    case kRemove:
        removeScriptPlacedClip(call, clip, "MovieClip.removeMovieClip");
        return;
    case kNextHighestDepth:
        nextHighestDepth(call, node);
        return;
    case kInstanceAtDepth:
        instanceAtDepth(call, node);
        return;
    case kMovieVersion:
        call.result.initInt(clip->movieVersion(), player);
        return;
    case kBytesLoaded:
    case kBytesTotal: {
        double loaded = 0;
        double total = 0;
        // One query supplies both counts, so the two methods differ only in which value they
        // return.
        if (!clip->movieBytes(&loaded, &total)) {
            player->raiseNotImplemented(call.methodId == kBytesLoaded ? "MovieClip.getBytesLoaded" : "MovieClip.getBytesTotal");
            return;
        }
        call.result.initNumber(player, call.methodId == kBytesLoaded ? loaded : total);
        return;
    }
    case kAttachAudio:
        attachAudio(call, *clip);
        return;
    case kSetMask:
        setMask(call, node);
        return;
    case kAttachBitmap:
        attachBitmap(call, node);
        return;
    case kStartDrag:
        startDrag(call, clip);
        return;
    case kStopDrag:
        // Ends the player's current drag without looking at which clip the method was called on.
        player->stopDrag();
        return;
    case kTabIndex:
    case kSetTabIndex:
        tabIndex(call, node, call.methodId == kSetTabIndex, "MovieClip.tabIndex");
        return;
    case kLockRoot:
        call.result.initBoolean(clip->rootLocked());
        return;
    case kSetLockRoot:
        if (call.argc >= 1 && !clip->setRootLocked(player->toBoolean(call.args[0])))
            player->raiseNotImplemented("MovieClip._lockroot");
        return;
    case kCacheAsBitmap:
    case kSetCacheAsBitmap:
    case kOpaqueBackground:
    case kSetOpaqueBackground:
    case kScrollRect:
    case kSetScrollRect:
        renderCacheProperty(call, node, call.methodId);
        return;
    case kSetAuxiliaryFlag8:
        if (!node->hasDisplayProperties()) {
            player->raiseNotImplemented("MovieClip");
            return;
        }
        node->setAuxiliaryFlag8(call.argc > 0 && player->toBoolean(call.args[0]));
        return;
    case kGetFilters:
        getNodeFilters(call, node);
        return;
    case kSetFilters:
        setNodeFilters(call, node);
        return;
    case kGetTransform:
        makeTransform(call, call.thisValue);
        return;
    case kSetTransform:
        setTransform(call, node);
        return;
    case kGetBlendMode:
        getBlendMode(call, node);
        return;
    case kSetBlendMode:
        setBlendMode(call, node);
        return;
    default:
        break;
    }
    if (const char* name = unbuiltClipMethod(call.methodId))
        player->raiseNotImplemented(name);
}

void buttonNatives(NativeCallInfo& call)
{
    CorePlayer* player = call.player;
    // As in clipNatives, arguments are converted before the button is looked up, so this happens
    // even if the object turns out not to be a button.
    if (call.methodId == 5 && call.argc >= 1)
        player->copyRectMembers(call.args[0]);
    if (call.methodId == 2 && call.argc >= 1)
        player->toNumberIfObject(call.args[0]);
    if (call.methodId == 0) {
        ScriptObject* self = call.thisValue.getObject();
        // Only a plain object under construction becomes a button; one that already has another
        // kind is left as it is.
        if (!call.construct || !self || self->kind != kKindObject)
            return;
        self->kind = kKindButton;
        ScriptObject* prototype = self->prototypeField();
        foundation::StringRep16* tabIndex = player->intern("tabIndex").getStringRep();
        // The accessor is added to the prototype, so it is shared by its buttons; later
        // constructions find it there and do not add it again.
        if (prototype && !prototype->findVariable(tabIndex, player->rootCaseRule())) {
            ScriptAtom getter;
            ScriptAtom setter;
            // The pair refers back to this class's ids 1 and 2, so reading or writing the property
            // arrives at the tabIndex case below.
            player->makeNativeFunction(105, 1, false, &getter);
            player->makeNativeFunction(105, 2, false, &setter);
            prototype->addProperty(tabIndex, getter, setter, 0);
        }
        player->reportObjectToDebugger(self);
        return;
    }
    ScriptObject* self = call.thisValue.getObject();
    // A clip value is turned into its script object first, so the kind check that follows works
    // for both forms of the receiver.
    if (call.thisValue.getType() == kTypeClip)
        self = player->toScriptObject(call.thisValue);
    ScriptThread* button = self && self->kind == kKindButton ? self->getTimeline() : nullptr;
    ClipDisplayNode* node = button ? button->displayNode() : nullptr;
    if (!node)
        return;
    switch (call.methodId) {
    case 3:
        call.result.initInt(static_cast<int64_t>(node->depth()) - kDepthOffset, player);
        return;
    case 4:
    case 5:
        // Depends on the version of the movie the button belongs to: below 8, neither reading nor
        // setting the grid has an effect.
        if (button->movieVersion() < 8)
            return;
        if (call.methodId == 4)
            getScaleNineGrid(node, call);
        else
            setScaleNineGrid(node, call);
        return;
    case 10:
        getBlendMode(call, node);
        return;
    case 11:
        setBlendMode(call, node);
        return;
    case 1:
    case 2:
        tabIndex(call, node, call.methodId == 2, "Button.tabIndex");
        return;
    case 6:
        getNodeFilters(call, node);
        return;
    case 7:
        // Called with no argument, this leaves the present filters alone.
        if (call.argc >= 1)
            setNodeFilters(call, node);
        return;
    case 8:
    case 9:
        // Maps the button ids to the clip ids that renderCacheProperty switches on; passing 8 or 9
        // straight through would match none of its cases.
        renderCacheProperty(call, node, call.methodId == 8 ? kCacheAsBitmap : kSetCacheAsBitmap);
        return;
    default:
        return;
    }
}

} // namespace legacy
