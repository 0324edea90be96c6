// The compiled methods of StageVideo, Stage3D and StageVideoAvailabilityEvent, and the stage's
// lists of them. A StageVideo stands for an entry of the view's StageVideo list, by its index;
// a Stage3D keeps its state in its native half. Their objects are made by the stage's getters
// only: scripts cannot construct them.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/view/View.h"
#include "player/library/GeomSupport.h"
#include "player/library/LibrarySupport.h"
#include "player/library/display3D/Stage3DObject.h"
#include "player/library/loader/LoaderCompiled.h"
#include "player/library/media/CameraObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/StageVideoContent.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/String.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <iterator>

namespace pondrak::playerlib {

using api::display::ApiClass;

// The view of the stage's display list: the player's first view; null without one.
player::View* stageView(MethodEnv* env)
{
    const std::vector<player::View*>& views = playerCore(env)->corePlayer().views();
    return views.empty() ? nullptr : views.front();
}

namespace {

// Set while the stage's getters construct the objects of their lists, on the core's thread.
thread_local bool t_makingStageObjects = false;

void refuseScriptConstruction(MethodEnv* env, const char* className)
{
    if (!t_makingStageObjects)
        env->toplevel()->throwArgumentError(kNotInstantiableError, className);
}

player::StageVideoEntry* entryOf(ScriptObject* stageVideo, MethodEnv* env)
{
    return player::stageVideoEntryOf(*playerCore(env), stageVideo);
}

// A new Vector of the class with count new objects of the class, each given by make(i).
template <typename Make> ScriptObject* newObjectVector(MethodEnv* env, ApiClass cls, uint32_t count, Make make)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* element = eventsOf(env).apiClass(cls);
    ClassClosure* typed = vectors->typedClass(element);
    Atom argv[1] = { typed->toAtom() };
    ScriptObject* list = api::display::objectOfAtom(typed->construct(0, argv));
    for (uint32_t i = 0; i < count; ++i) {
        Atom made[1] = { element->toAtom() };
        t_makingStageObjects = true;
        ScriptObject* object = api::display::objectOfAtom(element->construct(0, made));
        t_makingStageObjects = false;
        make(object, i);
        list->setUintProperty(i, object->toAtom());
    }
    return list;
}

uint32_t vectorLength(ScriptObject* vector)
{
    auto* objects = dynamic_cast<ObjectVectorObject*>(vector);
    return objects ? objects->get_length() : 0;
}

} // namespace

// --- glimt.display.Stage: its StageVideo and Stage3D lists

// The list is kept while the view's plane count stays; a new count makes a new list.
Atom glimt_display_Stage_get_stageVideos(ScriptObject* receiver, MethodEnv* env)
{
    player::View* view = stageView(env);
    uint32_t count = view && view->syncStageVideos() ? uint32_t(view->stageVideoCount()) : 0;
    ScriptObject* kept = api::display::objectOfAtom(pondrak::privateField(receiver, "_stageVideos"));
    if (kept && vectorLength(kept) == count)
        return kept->toAtom();
    ScriptObject* list = newObjectVector(env, ApiClass::StageVideo, count,
        [](ScriptObject* stageVideo, uint32_t i) { pondrak::setPrivateField(stageVideo, "_index", AvmCore::intToAtom(int32_t(i))); });
    pondrak::setPrivateField(receiver, "_stageVideos", list->toAtom());
    return list->toAtom();
}

// Made once: the view's one Stage3D, visible at the stage's origin, which the player's idle
// step serves; a worker has none.
Atom glimt_display_Stage_get_stage3Ds(ScriptObject* receiver, MethodEnv* env)
{
    if (ScriptObject* kept = api::display::objectOfAtom(pondrak::privateField(receiver, "_stage3Ds")))
        return kept->toAtom();
    uint32_t count = playerCore(env)->isWorkerCore() ? 0 : 1;
    player::PlayerAvmCore* core = playerCore(env);
    ScriptObject* list = newObjectVector(env, ApiClass::Stage3D, count, [core](ScriptObject* stage3D, uint32_t i) {
        static_cast<player::Stage3DObject*>(stage3D)->setIndex(int32_t(i));
        core->registerStage3D(stage3D);
    });
    pondrak::setPrivateField(receiver, "_stage3Ds", list->toAtom());
    return list->toAtom();
}

// --- glimt.events.StageVideoAvailabilityEvent

Atom glimt_events_StageVideoAvailabilityEvent_iinit(
    ScriptObject* receiver, String* type, bool bubbles, bool cancelable, String* availability, MethodEnv* env)
{
    glimt_events_Event_iinit(receiver, type, bubbles, cancelable, env);
    pondrak::setPrivateField(receiver, "availability", availability ? availability->toAtom() : nullStringAtom);
    return undefinedAtom;
}

ScriptObject* glimt_events_StageVideoAvailabilityEvent_clone(ScriptObject* receiver, MethodEnv* env)
{
    api::display::EventSystem& events = eventsOf(env);
    ScriptObject* made = events.newEvent(events.eventType(receiver), events.eventBubbles(receiver),
        events.eventCancelable(receiver), ApiClass::StageVideoAvailabilityEvent);
    for (const char* name : { "availability", "reason", "driverInfo" })
        pondrak::setPrivateField(made, name, pondrak::privateField(receiver, name));
    return made;
}

// --- glimt.media.StageVideo

Atom glimt_media_StageVideo_iinit(ScriptObject* receiver, MethodEnv* env)
{
    refuseScriptConstruction(env, "StageVideo");
    pondrak::setPrivateField(receiver, "_index", AvmCore::intToAtom(-1));
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

namespace {

// From this content version an out-of-range viewport, pan or zoom is a RangeError, before it an
// ArgumentError.
constexpr uint32_t kRangeErrorVersion = 13;
// The largest viewport coordinate and size.
constexpr double kViewportLimit = 8191;

[[noreturn]] void throwOutOfRange(MethodEnv* env)
{
    if (runningContentVersion(env) >= kRangeErrorVersion)
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    env->toplevel()->throwArgumentError(kIndexOutOfBoundsError);
}

// A script Rectangle checked for a viewport: finite, within -8192..8191 with a size up to 8191
// and not negative (which also keeps every edge off the unset-rectangle marker).
player::StageViewport checkedViewport(ScriptObject* rect, MethodEnv* env)
{
    checkNotNull(rect, "rect", env);
    double x = numberProperty(rect, "x", env);
    double y = numberProperty(rect, "y", env);
    double width = numberProperty(rect, "width", env);
    double height = numberProperty(rect, "height", env);
    for (double value : { x, y, width, height }) {
        if (!std::isfinite(value))
            env->toplevel()->throwArgumentError(kInvalidParameterError);
    }
    if (x < -kViewportLimit - 1 || x > kViewportLimit || y < -kViewportLimit - 1 || y > kViewportLimit
        || width > kViewportLimit || height > kViewportLimit)
        throwOutOfRange(env);
    if (width < 0 || height < 0)
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    return { x, y, x + width, y + height };
}

} // namespace

// A StageVideo whose view went shows nowhere: its viewport is empty.
ScriptObject* glimt_media_StageVideo_get_viewPort(ScriptObject* receiver, MethodEnv* env)
{
    const player::StageVideoEntry* entry = entryOf(receiver, env);
    player::StageViewport viewport = entry ? entry->viewport : player::StageViewport {};
    return newWithNumbers(env, ApiClass::Rectangle,
        { viewport.left, viewport.top, viewport.right - viewport.left, viewport.bottom - viewport.top });
}

Atom glimt_media_StageVideo_set_viewPort(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    player::StageViewport viewport = checkedViewport(value, env);
    player::StageVideoEntry* entry = entryOf(receiver, env);
    const player::StageViewport& kept = entry ? entry->viewport : viewport;
    if (!entry
        || (kept.left == viewport.left && kept.top == viewport.top && kept.right == viewport.right
            && kept.bottom == viewport.bottom))
        return undefinedAtom;
    entry->viewport = viewport;
    stageView(env)->markVideoChanged();
    return undefinedAtom;
}

namespace {

// A script Point checked for a pan or zoom: not null, finite, within low..high in x and y.
player::StageVideoPoint checkedPoint(ScriptObject* value, const char* name, double low, double high, MethodEnv* env)
{
    checkNotNull(value, name, env);
    double x = numberProperty(value, "x", env);
    double y = numberProperty(value, "y", env);
    if (!std::isfinite(x) || !std::isfinite(y))
        env->toplevel()->throwArgumentError(kInvalidParameterError);
    if (x < low || x > high || y < low || y > high)
        throwOutOfRange(env);
    return { x, y };
}

// Stores a changed pan or zoom; the view places the StageVideo again at its next frame.
void storePoint(player::StageVideoPoint player::StageVideoEntry::*field, ScriptObject* receiver,
    player::StageVideoPoint value, MethodEnv* env)
{
    player::StageVideoEntry* entry = entryOf(receiver, env);
    if (!entry)
        return;
    player::StageVideoPoint& kept = entry->*field;
    if (kept.x == value.x && kept.y == value.y)
        return;
    kept = value;
    stageView(env)->markVideoChanged();
}

ScriptObject* newPoint(MethodEnv* env, player::StageVideoPoint point)
{
    return newWithNumbers(env, ApiClass::Point, { point.x, point.y });
}

} // namespace

// A StageVideo whose view went shows its video unpanned and unzoomed.
ScriptObject* glimt_media_StageVideo_get_pan(ScriptObject* receiver, MethodEnv* env)
{
    const player::StageVideoEntry* entry = entryOf(receiver, env);
    return newPoint(env, entry ? entry->pan : player::StageVideoEntry {}.pan);
}

Atom glimt_media_StageVideo_set_pan(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    storePoint(&player::StageVideoEntry::pan, receiver, checkedPoint(value, "pan", -1, 1, env), env);
    return undefinedAtom;
}

ScriptObject* glimt_media_StageVideo_get_zoom(ScriptObject* receiver, MethodEnv* env)
{
    const player::StageVideoEntry* entry = entryOf(receiver, env);
    return newPoint(env, entry ? entry->zoom : player::StageVideoEntry {}.zoom);
}

Atom glimt_media_StageVideo_set_zoom(ScriptObject* receiver, ScriptObject* value, MethodEnv* env)
{
    storePoint(&player::StageVideoEntry::zoom, receiver, checkedPoint(value, "zoom", 1, 16, env), env);
    return undefinedAtom;
}

int32_t glimt_media_StageVideo_get_depth(ScriptObject* receiver, MethodEnv* env)
{
    const player::StageVideoEntry* entry = entryOf(receiver, env);
    return entry ? entry->depth : 0;
}

Atom glimt_media_StageVideo_set_depth(ScriptObject* receiver, int32_t depth, MethodEnv* env)
{
    player::StageVideoEntry* entry = entryOf(receiver, env);
    if (!entry || entry->depth == depth)
        return undefinedAtom;
    entry->depth = depth;
    stageView(env)->markVideoChanged();
    return undefinedAtom;
}

namespace {

// What feeds the StageVideo's plane, when a stream or camera is attached.
player::StageVideoContent* stageContentOf(ScriptObject* stageVideo, MethodEnv* env)
{
    player::StageVideoEntry* entry = entryOf(stageVideo, env);
    return entry ? static_cast<player::StageVideoContent*>(entry->source.get()) : nullptr;
}

} // namespace

// The size of the picture the plane shows; 0 before the first.
int32_t glimt_media_StageVideo_get_videoWidth(ScriptObject* receiver, MethodEnv* env)
{
    player::StageVideoContent* content = stageContentOf(receiver, env);
    return content ? content->pictureWidth() : 0;
}

int32_t glimt_media_StageVideo_get_videoHeight(ScriptObject* receiver, MethodEnv* env)
{
    player::StageVideoContent* content = stageContentOf(receiver, env);
    return content ? content->pictureHeight() : 0;
}

// The colour spaces of the conversion tables the plane's frames are shown through.
Atom glimt_media_StageVideo_get_colorSpaces(ScriptObject*, MethodEnv* env)
{
    auto* vectors = static_cast<VectorClass*>(builtinClassOf(env, BuiltinClassId::Vector));
    ClassClosure* strings = vectors->typedClass(builtinClassOf(env, BuiltinClassId::String));
    Atom argv[1] = { strings->toAtom() };
    ScriptObject* list = api::display::objectOfAtom(strings->construct(0, argv));
    AvmCore* core = env->toplevel()->core();
    uint32_t appended = 0;
    for (uint32_t index : player::kStageVideoColorSpaces) {
        if (const char* name = player::stageVideoColorSpaceName(index))
            list->setUintProperty(appended++, core->internConstantStringLatin1(name)->toAtom());
    }
    return list->toAtom();
}

namespace {

// The source attached before stops feeding the plane, which no longer shows at the next frame's
// attachment.
void detachStageSource(ScriptObject* stageVideo, MethodEnv* env)
{
    player::StageVideoEntry* entry = entryOf(stageVideo, env);
    ScriptObject* source = api::display::objectOfAtom(pondrak::privateField(stageVideo, "_source"));
    pondrak::setPrivateField(stageVideo, "_source", nullObjectAtom);
    if (!entry)
        return;
    if (auto* content = static_cast<player::StageVideoContent*>(entry->source.get())) {
        if (auto* stream = dynamic_cast<player::NetStreamObject*>(source); stream && stream->playback()) {
            stream->playback()->frameConsumers().remove(content);
            stream->playback()->leaveStageVideo(stageVideo);
        }
        if (auto* camera = dynamic_cast<player::CameraObject*>(source))
            camera->removeViewer(content);
    }
    player::dropStageVideoContent(*playerCore(env), stageVideo);
}

// A new content feeding the StageVideo's plane, which attaches at the next frame; null without
// a view entry.
std::shared_ptr<player::StageVideoContent> attachStageContent(ScriptObject* stageVideo, Atom source, MethodEnv* env)
{
    pondrak::setPrivateField(stageVideo, "_source", source);
    player::StageVideoEntry* entry = entryOf(stageVideo, env);
    if (!entry)
        return nullptr;
    auto content = std::make_shared<player::StageVideoContent>(stageView(env)->createStageVideoSink());
    entry->source = content;
    entry->sink = content->sink();
    entry->hasPlane = true;
    // A plane the system player hid when it stopped shows the new source.
    entry->visible = true;
    stageView(env)->markVideoChanged();
    return content;
}

} // namespace

// The stream's pictures show on the plane as they come due; one that already shows a picture
// shows it at once. Null detaches; an object that is no NetStream is kept and shows nothing.
Atom glimt_media_StageVideo_attachNetStream(ScriptObject* receiver, Atom netStream, MethodEnv* env)
{
    auto* stream = dynamic_cast<player::NetStreamObject*>(api::display::objectOfAtom(netStream));
    if (stream && pondrak::privateField(receiver, "_source") == netStream && stageContentOf(receiver, env))
        return undefinedAtom;
    detachStageSource(receiver, env);
    if (!stream || !stream->playback()) {
        pondrak::setPrivateField(receiver, "_source", api::display::objectOfAtom(netStream) ? netStream : nullObjectAtom);
        return undefinedAtom;
    }
    std::shared_ptr<player::StageVideoContent> content = attachStageContent(receiver, netStream, env);
    if (!content)
        return undefinedAtom;
    player::NetStreamPlayback& playback = *stream->playback();
    playback.frameConsumers().add(content);
    playback.showOnStageVideo(receiver, content);
    if (const glimt::video::VideoCodecHandle* picture = playback.shownPicture())
        content->pictureShown(*picture);
    playback.requestRenderState(receiver, player::NetStreamPlayback::RenderStateTarget::StageVideo);
    return undefinedAtom;
}

// Refused without the camera's permission, the source attached before staying; the camera's
// frames show on the plane while it is attached (capture runs while something shows it).
Atom glimt_media_StageVideo_attachCamera(ScriptObject* receiver, Atom theCamera, MethodEnv* env)
{
    static_cast<player::CameraClass*>(eventsOf(env).apiClass(ApiClass::Camera))->checkPermission();
    auto* camera = dynamic_cast<player::CameraObject*>(api::display::objectOfAtom(theCamera));
    if (camera && pondrak::privateField(receiver, "_source") == theCamera && stageContentOf(receiver, env))
        return undefinedAtom;
    detachStageSource(receiver, env);
    if (!camera)
        return undefinedAtom;
    if (std::shared_ptr<player::StageVideoContent> content = attachStageContent(receiver, theCamera, env))
        camera->addViewer(content);
    return undefinedAtom;
}

// --- glimt.display.Stage3D (its natives: player/library/display3D/Stage3DObject.cpp)

Atom glimt_display_Stage3D_iinit(player::Stage3DObject* receiver, MethodEnv* env)
{
    refuseScriptConstruction(env, "Stage3D");
    return glimt_events_EventDispatcher_iinit(receiver, nullptr, env);
}

void makeStageVideoClasses(ClassMaker& maker)
{
    ClassClosure* event = maker.made(classIndex_glimt_events_Event);
    ClassClosure* dispatcher = maker.made(classIndex_glimt_events_EventDispatcher);
    maker.make(classIndex_glimt_events_StageVideoAvailabilityEvent, event, ApiClass::StageVideoAvailabilityEvent);
    maker.make(classIndex_glimt_media_StageVideo, dispatcher, ApiClass::StageVideo);
}

} // namespace pondrak::playerlib
