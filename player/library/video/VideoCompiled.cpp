// The compiled methods of Video: a display object whose node draws the pictures of the stream or
// camera attached to it through the content the node is given (player::VideoContent). The stream
// tells the content of each picture it decodes, the camera of each frame in its idle step; the
// content converts it and marks the node changed. The Video a timeline places for an embedded
// stream draws the stream's own frames until a source is attached to it.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "api/display/DisplayTree.h"
#include "movie/display/SObject.h"
#include "movie/display/VideoNode.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerResources.h"
#include "player/library/LibrarySupport.h"
#include "player/library/input/InputEventFields.h"
#include "player/library/media/CameraObject.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/VideoContent.h"
#include "player/view/GLES2VideoSink.h"
#include "player/view/View.h"
#include "vm/core/ErrorCodes.h"

namespace pondrak::playerlib {

using api::display::ApiClass;
using player::VideoContent;

namespace {

constexpr int32_t kTwipsPerPixel = 20;

// The content of the Video's node; null for an object whose node has other content.
VideoContent* contentOf(ScriptObject* video, MethodEnv* env)
{
    movie::DisplayObject* binding = bindingOf(video, env);
    return binding ? dynamic_cast<VideoContent*>(binding->content.get()) : nullptr;
}

// The stream attached last, null when none is or the source is no stream.
player::NetStreamObject* attachedStream(ScriptObject* video)
{
    return dynamic_cast<player::NetStreamObject*>(api::display::objectOfAtom(pondrak::privateField(video, "_source")));
}

// The stream the Video shows: the one attached last, while no other Video took it since.
player::NetStreamObject* shownStream(ScriptObject* video, MethodEnv* env)
{
    player::NetStreamObject* stream = attachedStream(video);
    VideoContent* content = contentOf(video, env);
    return stream && stream->playback() && content && stream->playback()->showsOnVideo(content) ? stream : nullptr;
}

// The camera attached last, null when none is or the source is no camera.
player::CameraObject* attachedCamera(ScriptObject* video)
{
    return dynamic_cast<player::CameraObject*>(api::display::objectOfAtom(pondrak::privateField(video, "_source")));
}

// The source attached before stops feeding the content.
void detachSource(ScriptObject* video, VideoContent* content)
{
    if (!content)
        return;
    player::NetStreamObject* stream = attachedStream(video);
    if (stream && stream->playback())
        stream->playback()->leaveVideo(content);
    if (player::CameraObject* camera = attachedCamera(video))
        camera->removeViewer(content);
}

// The node of a Video a timeline placed for an embedded stream: it draws the stream's own
// frames until a source is attached.
movie::SObject* placedStreamNode(ScriptObject* video, MethodEnv* env)
{
    movie::SObject* node = api::display::DisplayTree(eventsOf(env)).nodeOf(video);
    return node && node->isType(movie::CharacterType::VideoStream) && node->character() ? node : nullptr;
}

// The node draws the pictures of the source attached to the Video over a box of width x height
// pixels.
VideoContent* giveContent(movie::SObject& node, int32_t width, int32_t height, MethodEnv* env)
{
    auto content = std::make_shared<VideoContent>(node, width, height);
    if (player::View* view = stageView(env))
        content->useGPUPictures(view->createVideoPictures());
    VideoContent* given = content.get();
    node.getDisplayObject()->content = std::move(content);
    return given;
}

// The content of the Video's node, made when a source is attached to a placed embedded stream:
// the source's pictures then take the place of the stream's frames, over the stream's box.
VideoContent* contentForSource(ScriptObject* video, MethodEnv* env)
{
    if (VideoContent* content = contentOf(video, env))
        return content;
    movie::SObject* node = placedStreamNode(video, env);
    if (!node || !node->getDisplayObject() || node->getDisplayObject()->content)
        return nullptr;
    const foundation::SRECT& box = node->character()->bounds;
    int32_t width = box.isEmpty() ? VideoContent::kDefaultWidth : (box.xmax - box.xmin) / kTwipsPerPixel;
    int32_t height = box.isEmpty() ? VideoContent::kDefaultHeight : (box.ymax - box.ymin) / kTwipsPerPixel;
    return giveContent(*node, width, height, env);
}

// The picture size of a placed embedded stream's own frames; 0 by 0 before the first.
int32_t placedStreamPictureSide(ScriptObject* video, MethodEnv* env, bool width)
{
    movie::SObject* node = placedStreamNode(video, env);
    const movie::VideoNodeState* state = node ? node->videoState() : nullptr;
    if (!state || !state->bitmap)
        return 0;
    return width ? state->bitmap->getWidth() : state->bitmap->getHeight();
}

} // namespace

// A size is taken only when both sides are given; a side still 0 becomes the default. The Video
// of a placed embedded stream leaves its node drawing the stream's frames.
Atom glimt_media_Video_iinit(ScriptObject* receiver, int32_t width, int32_t height, MethodEnv* env)
{
    if (!player::isBitmapSizeAllowed(playerCore(env)->corePlayer().contentVersion(), width, height))
        env->toplevel()->throwRangeError(kIndexOutOfBoundsError);
    if (width == 0 || height == 0)
        width = height = 0;
    api::display::DisplayTree tree(eventsOf(env));
    tree.initDisplayObject(receiver);
    movie::SObject* node = tree.nodeOf(receiver);
    if (node && node->getDisplayObject() && !node->getDisplayObject()->content && !placedStreamNode(receiver, env)) {
        giveContent(*node, width ? width : VideoContent::kDefaultWidth, height ? height : VideoContent::kDefaultHeight, env);
    }
    return undefinedAtom;
}

int32_t glimt_media_Video_get_deblocking(ScriptObject* receiver, MethodEnv* env)
{
    VideoContent* content = contentOf(receiver, env);
    return content ? content->deblocking() : 0;
}

Atom glimt_media_Video_set_deblocking(ScriptObject* receiver, int32_t value, MethodEnv* env)
{
    if (VideoContent* content = contentOf(receiver, env))
        content->setDeblocking(value);
    return undefinedAtom;
}

bool glimt_media_Video_get_smoothing(ScriptObject* receiver, MethodEnv* env)
{
    VideoContent* content = contentOf(receiver, env);
    return content && content->smoothing();
}

Atom glimt_media_Video_set_smoothing(ScriptObject* receiver, bool value, MethodEnv* env)
{
    if (VideoContent* content = contentOf(receiver, env))
        content->setSmoothing(value);
    return undefinedAtom;
}

// The stream's picture size while the Video shows a stream (its decoder's, once it decoded
// one), else the size of the picture shown.
int32_t glimt_media_Video_get_videoWidth(ScriptObject* receiver, MethodEnv* env)
{
    player::NetStreamObject* stream = shownStream(receiver, env);
    if (stream && stream->playback() && stream->playback()->picturesDecoded())
        return stream->playback()->videoWidth();
    VideoContent* content = contentOf(receiver, env);
    return content ? content->pictureWidth() : placedStreamPictureSide(receiver, env, true);
}

int32_t glimt_media_Video_get_videoHeight(ScriptObject* receiver, MethodEnv* env)
{
    player::NetStreamObject* stream = shownStream(receiver, env);
    if (stream && stream->playback() && stream->playback()->picturesDecoded())
        return stream->playback()->videoHeight();
    VideoContent* content = contentOf(receiver, env);
    return content ? content->pictureHeight() : placedStreamPictureSide(receiver, env, false);
}

// Only a Video showing a stream lets its picture go; the next picture decoded shows again.
Atom glimt_media_Video_clear(ScriptObject* receiver, MethodEnv* env)
{
    VideoContent* content = contentOf(receiver, env);
    if (content && shownStream(receiver, env))
        content->clearPicture();
    return undefinedAtom;
}

// Null detaches the stream shown, clearing the picture. A stream that already holds a picture
// shows it at once; the Video that showed the stream before lets it go (`showOnVideo`).
Atom glimt_media_Video_attachNetStream(ScriptObject* receiver, player::NetStreamObject* netStream, MethodEnv* env)
{
    VideoContent* content = netStream ? contentForSource(receiver, env) : contentOf(receiver, env);
    if (pondrak::privateField(receiver, "_source") != (netStream ? netStream->toAtom() : nullObjectAtom))
        detachSource(receiver, content);
    pondrak::setPrivateField(receiver, "_source", netStream ? netStream->toAtom() : nullObjectAtom);
    if (!content || !netStream || !netStream->playback())
        return undefinedAtom;
    player::NetStreamPlayback& playback = *netStream->playback();
    if (playback.showsOnVideo(content))
        return undefinedAtom;
    playback.showOnVideo(content->shared_from_this());
    if (const glimt::video::VideoCodecHandle* picture = playback.shownPicture())
        content->pictureShown(*picture);
    playback.requestRenderState(receiver);
    return undefinedAtom;
}

// Refused without the camera's permission. Null detaches the source; the camera's next frame
// shows (capture runs while some Video shows the camera).
Atom glimt_media_Video_attachCamera(ScriptObject* receiver, player::CameraObject* camera, MethodEnv* env)
{
    static_cast<player::CameraClass*>(eventsOf(env).apiClass(ApiClass::Camera))->checkPermission();
    VideoContent* content = camera ? contentForSource(receiver, env) : contentOf(receiver, env);
    if (pondrak::privateField(receiver, "_source") != (camera ? camera->toAtom() : nullObjectAtom))
        detachSource(receiver, content);
    pondrak::setPrivateField(receiver, "_source", camera ? camera->toAtom() : nullObjectAtom);
    if (content && camera)
        camera->addViewer(content->shared_from_this());
    return undefinedAtom;
}

void makeVideoClasses(ClassMaker& maker)
{
    maker.make(classIndex_glimt_media_Video, maker.made(classIndex_glimt_display_DisplayObject), ApiClass::Video);
}

} // namespace pondrak::playerlib
