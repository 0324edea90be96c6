#include "player/library/net/NetStreamPlayback.h"

#include "api/display/DisplayNodes.h"
#include "api/display/EventSystem.h"
#include "gc/GCObject.h"
#include "media/streams/DecodePath.h"
#include "platform/FileSystem.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSound.h"
#include "player/core/PlayerTelemetry.h"
#include "player/library/net/NetStatusDispatch.h"
#include "player/library/net/NetStreamDownload.h"
#include "player/library/net/NetStreamObject.h"
#include "player/library/net/URLRequestObject.h"
#include "player/library/video/CTStageVideoView.h"
#include "player/library/video/StageVideoContent.h"
#include "player/library/video/VideoContent.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/ViewHardwareSurfaces.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/Amf0Reader.h"
#include "vm/library/Serialization/DataStream.h"

#include <strings.h>

namespace player {

namespace {

// A data message's values after its handler name that reach the handler; more are dropped.
constexpr int32_t kMaxDataArguments = 16;

// Reads the handler name and the values after it and calls the handler on the stream's client.
// Runs inside a script entry: a malformed message ends in the reader's error, reported there.
void callDataHandler(PlayerAvmCore& core, NetStreamObject& stream, pondrak::serialization::DataInput& input)
{
    pondrak::serialization::Amf0Reader reader(input, core.toplevel());
    pondrak::Atom name = reader.readAtom();
    if (pondrak::atomKind(name) != pondrak::kStringType || pondrak::isNullOrUndefined(name))
        return;
    pondrak::Atom argv[kMaxDataArguments + 1] = {};
    int32_t argc = 0;
    while (reader.available() > 0 && argc < kMaxDataArguments)
        argv[++argc] = reader.readAtom();
    auto* handler = static_cast<pondrak::String*>(pondrak::atomPointer(name));
    // The server's grant of sample access is the player's, never a call of the script.
    if (handler->equalsLatin1("|RtmpSampleAccess")) {
        argv[0] = name;
        stream.grantSampleAccess(argv, argc + 1);
        return;
    }
    if (isReservedStreamHandler(handler) || !isClientHandlerName(&stream, stream.callbackTarget(), handler))
        return;
    callbackByName(core, &stream, stream.callbackTarget(), handler, argc, argv);
}

} // namespace

bool localMediaPath(PlayerAvmCore& core, const std::string& url, std::string& path)
{
    if (PlatformPathText::fileURLPath(url, path))
        return true;
    if (strncasecmp(url.c_str(), "app:/", 5) == 0)
        return core.applicationFileOf(url, path) && !path.empty();
    return false;
}

std::unique_ptr<media::NetStreamSound> makeStreamSound(PlayerAvmCore& core, int64_t aacPrimingMicroseconds)
{
    glimt::sound::SoundMix* mixer = core.corePlayer().sound().mixer();
    // Without a mixer the sound is passed over, as it is for a format the mixer cannot play.
    if (!mixer)
        return nullptr;
    auto sound = std::make_unique<media::NetStreamSound>(*mixer, &core.corePlayer().sound(), core.corePlayer().contentVersion());
    // With the enhanced microphone in use the sound may play through the voice output.
    sound->setApiLevel(core.corePlayer().apiLevel());
    sound->setAacPriming(aacPrimingMicroseconds);
    return sound;
}

NetStreamPlayback::NetStreamPlayback(PlayerAvmCore& core, NetStreamObject& owner)
    : m_core(core)
    , m_owner(owner)
    , m_memory(core.corePlayer().streamMemory())
    , m_surfaces(std::make_shared<ViewHardwareSurfaces>(core.corePlayer()))
    , m_engine(std::make_unique<media::NetStreamEngine>(*this))
    , m_walked(*m_engine, &owner)
{
    // The player's walks reach the engine: a new render mode or display, the background.
    m_memory.setStream(&m_walked);
    m_engine->frameSink().setCapabilityObject(m_surfaces);
}

NetStreamPlayback::~NetStreamPlayback()
{
    m_memory.setStream(nullptr);
    m_nativePlayer.reset();
    stopDownload();
    // The engine's feeder and decoders go with it.
    m_engine.reset();
}

bool NetStreamPlayback::startDownload(SecurityContext& caller, const std::string& url)
{
    stopDownload();
    m_download = std::make_shared<NetStreamDownload>(*m_engine);
    m_download->url = url;
    // The application's default idle time-out bounds a server that accepts and never answers;
    // without one the host's own applies.
    double idleTimeout = urlRequestDefaults(m_core).idleTimeout;
    if (idleTimeout > 0)
        m_download->request.options.idleTimeout = idleTimeout;
    if (m_download->open(m_core, caller))
        return true;
    m_download.reset();
    m_engine->feedDownload(nullptr, 0, -1);
    return false;
}

void NetStreamPlayback::stopDownload()
{
    if (std::shared_ptr<NetStreamDownload> download = std::move(m_download))
        download->detach();
}

void NetStreamPlayback::setSoundTransform(const glimt::sound::SoundXform& transform)
{
    m_soundTransform = transform;
    if (media::NetStreamSound* sound = m_engine->soundOutput())
        sound->setTransform(transform);
}

void NetStreamPlayback::keepOwnerAlive(bool keep)
{
    if (!keep) {
        m_keepAlive.reset();
        return;
    }
    if (m_keepAlive)
        return;
    m_keepAlive = std::make_unique<grumel::GCRootedMember<NetStreamObject>>(grumel::collectorOf(&m_owner));
    *m_keepAlive = &m_owner;
}

void NetStreamPlayback::resetOutputs()
{
    m_frameRate.reset();
    m_picturesCounted = video().picturesShown();
}

void NetStreamPlayback::updateHeldBytes()
{
    m_memory.set(m_engine->heldBytes() + m_engine->pipelineHeldBytes());
}

void NetStreamPlayback::frameStep()
{
    if (m_nativePlayer)
        m_nativePlayer->runLoopTurn();
    // A texture that went away leaves the display to what else shows the stream.
    if (m_showsOnTexture && m_videoTexture.expired())
        updateDisplay();
    m_engine->frameStep();
    m_engine->presentPicture(m_frameConsumers);
    reportRenderStates();
    uint32_t shown = video().picturesShown();
    m_frameRate.sample(shown != m_picturesCounted, now());
    m_picturesCounted = shown;
    updateHeldBytes();
}

void NetStreamPlayback::requestRenderState(pondrak::ScriptObject* target, RenderStateTarget kind)
{
    if (!target)
        return;
    auto kept = std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(grumel::collectorOf(target));
    *kept = target;
    m_renderStateDue.push_back({ std::move(kept), kind });
    reportRenderStates();
}

void NetStreamPlayback::reportRenderStates()
{
    const glimt::video::VideoCodecHandle* picture = video().shownPicture();
    if (m_renderStateDue.empty() || !picture)
        return;
    std::vector<RenderStateDue> due;
    due.swap(m_renderStateDue);
    bool accelerated = m_engine->decodesInHardware();
    const char* colorSpace = stageVideoColorSpaceOf(*picture);
    // Only a movie of the vendor's domain hears which decoder makes its pictures; a decoder
    // without a description (screen video) names none.
    std::string description;
    bool described = m_core.corePlayer().isVendorDomainMovie() && m_engine->pipeline()->getCodecDescription(description);
    // A profiler hears how each Video's pictures are rendered, and by which decoder when that
    // is known.
    if (PlayerTelemetry* telemetry = m_core.corePlayer().telemetry(); telemetry && telemetry->isActive()) {
        for (const RenderStateDue& entry : due) {
            if (entry.kind == RenderStateTarget::StageVideo)
                continue;
            if (described)
                telemetry->writeTextMetric(".rend.video.codec", description);
            telemetry->writeBooleanMetric(".rend.video.hwrender", accelerated);
        }
    }
    const char* codecInfo = described ? description.c_str() : nullptr;
    m_core.runNative([&] {
        for (const RenderStateDue& entry : due) {
            bool stage = entry.kind == RenderStateTarget::StageVideo;
            dispatchRenderState(m_core, entry.target->get(), entry.kind, !stage && accelerated ? "accelerated" : "software",
                colorSpace, codecInfo);
        }
    });
}

void NetStreamPlayback::dispatchRenderState(PlayerAvmCore& core, pondrak::ScriptObject* target, RenderStateTarget kind,
    const char* status, const char* colorSpace, const char* codecInfo)
{
    api::display::EventSystem& events = core.events();
    api::display::ApiClass eventClass = kind == RenderStateTarget::StageVideo ? api::display::ApiClass::StageVideoEvent
        : kind == RenderStateTarget::VideoTexture ? api::display::ApiClass::VideoTextureEvent
                                                  : api::display::ApiClass::VideoEvent;
    pondrak::ClassClosure* cls = events.apiClassFor(eventClass, target);
    if (!cls)
        return;
    auto text = [&](const char* value) { return core.internStringLatin1(value)->toAtom(); };
    pondrak::Atom argv[] = { pondrak::nullObjectAtom, text("renderState"), pondrak::falseAtom, pondrak::falseAtom, text(status), text(colorSpace) };
    // A Video's event has no colour space.
    pondrak::ScriptObject* event
        = api::display::objectOfAtom(cls->construct(kind == RenderStateTarget::Video ? 4 : 5, argv));
    // The codec description is a field of events of newer contents only.
    if (codecInfo && core.corePlayer().contentVersion() > 12)
        core.toplevel()->setPublicProperty(event->toAtom(), core.internStringLatin1("codecInfo"), text(codecInfo));
    events.dispatchEvent(target, event);
}

void NetStreamPlayback::showOnVideo(const std::shared_ptr<VideoContent>& video)
{
    // The Video that showed the stream before forgets it; the new one shows the picture on
    // show at once (the caller's work). So do the StageVideo and the 3D video texture that
    // showed it: the Video is the stream's one display from now on.
    displaceVideos();
    displaceStageVideo();
    std::shared_ptr<media::VideoTextureSink> texture = displaceVideoTexture();
    m_frameConsumers.add(video);
    m_videos.add(video);
    updateDisplay();
    if (texture)
        texture->displaced();
}

void NetStreamPlayback::displaceVideos()
{
    // One at most: each attach takes the stream from the Video before.
    while (std::shared_ptr<media::DecodedFrameConsumer> before = m_videos.first())
        forgetVideo(static_cast<VideoContent&>(*before));
}

void NetStreamPlayback::forgetVideo(VideoContent& video)
{
    m_frameConsumers.remove(&video);
    m_videos.remove(&video);
    video.clearPicture();
    // Nor does it hear the render state it waited for.
    if (std::shared_ptr<movie::SObject> node = video.node())
        dropRenderStateDue(api::display::DisplayNodes::objectOf(node.get()));
}

void NetStreamPlayback::dropRenderStateDue(const pondrak::ScriptObject* target)
{
    std::erase_if(m_renderStateDue, [&](const RenderStateDue& due) { return due.target->get() == target; });
}

bool NetStreamPlayback::showsOnVideo(const VideoContent* video) const
{
    return m_videos.contains(video);
}

void NetStreamPlayback::leaveVideo(VideoContent* video)
{
    if (!video || !m_videos.contains(video))
        return;
    bool attached = m_videos.first().get() == video;
    forgetVideo(*video);
    if (attached)
        m_engine->displayDetached();
    updateDisplay();
}

// A Video shows the stream's pictures in software; a StageVideo through its plane, which asks
// for the hardware path; a 3D video texture puts the engine's frame sink in texture mode. A
// StageVideo and a texture never show the stream together, nor a Video and a texture: the one
// attached last displaced the other.
void NetStreamPlayback::updateDisplay()
{
    std::shared_ptr<media::VideoTextureSink> texture = m_videoTexture.lock();
    m_showsOnTexture = texture != nullptr;
    // With nothing attached the frame sink keeps the view it has.
    bool attached = m_showsOnTexture || m_stageVideo || m_videos.size() > 0;
    std::shared_ptr<ViewHardwareSurfaces> capability = attached ? capabilityObject() : nullptr;
    if (m_showsOnTexture)
        m_engine->setDisplay(true, media::DecodePathRequest::kVideoTextureFlag, texture, capability);
    else if (m_stageVideo)
        m_engine->setDisplay(true, media::DecodePathRequest::kStageVideoFlag, nullptr, capability);
    else
        m_engine->setDisplay(attached, 0, nullptr, capability);
}

std::shared_ptr<ViewHardwareSurfaces> NetStreamPlayback::capabilityObject()
{
    CorePlayer& player = m_core.corePlayer();
    View* view = nullptr;
    // Only Videos are put among m_videos (showOnVideo).
    if (std::shared_ptr<media::DecodedFrameConsumer> first = m_videos.first()) {
        if (std::shared_ptr<movie::SObject> node = static_cast<VideoContent&>(*first).node())
            view = viewShowing(player, *node);
    }
    if (!view || view == servedView(player, nullptr))
        return m_surfaces;
    for (const std::shared_ptr<ViewHardwareSurfaces>& surfaces : m_viewSurfaces) {
        if (surfaces->namedView() == view)
            return surfaces;
    }
    // Those of views gone serve nothing more.
    std::erase_if(m_viewSurfaces, [&](const std::shared_ptr<ViewHardwareSurfaces>& surfaces) {
        return !servedView(player, surfaces->namedView());
    });
    m_viewSurfaces.push_back(std::make_shared<ViewHardwareSurfaces>(player, view));
    return m_viewSurfaces.back();
}

void NetStreamPlayback::showOnVideoTexture(const std::shared_ptr<media::DecodedFrameConsumer>& pictures,
    const std::shared_ptr<media::VideoTextureSink>& texture)
{
    // The texture's attach takes the stream as a Video's does: the Video and the StageVideo
    // that showed it let it go.
    displaceVideos();
    displaceStageVideo();
    // Another texture attached before lets the stream go as well.
    std::shared_ptr<media::VideoTextureSink> before = m_videoTexture.lock();
    if (before != texture)
        displaceVideoTexture();
    else
        before.reset();
    m_frameConsumers.add(pictures);
    m_videoTexture = texture;
    m_texturePictures = pictures;
    updateDisplay();
    if (before)
        before->displaced();
}

void NetStreamPlayback::showOnStageVideo(pondrak::ScriptObject* stageVideo, std::shared_ptr<StageVideoContent> content)
{
    // Another StageVideo that showed the stream lets it go as a texture does.
    if (m_stageVideo && (*m_stageVideo)->get() != stageVideo)
        displaceStageVideo();
    stopNativePlayback();
    std::shared_ptr<media::VideoTextureSink> texture = displaceVideoTexture();
    m_stageVideo = std::make_unique<grumel::GCRootedMember<grumel::GCWeakRef>>(grumel::collectorOf(stageVideo));
    *m_stageVideo = grumel::collectorOf(stageVideo)->getWeakRef(stageVideo);
    m_stageContent = std::move(content);
    // The frame sink lets the texture go first: it is no longer readable when it hears.
    updateDisplay();
    if (texture)
        texture->displaced();
}

void NetStreamPlayback::displaceStageVideo()
{
    if (!m_stageVideo)
        return;
    auto* stageVideo = static_cast<pondrak::ScriptObject*>((*m_stageVideo)->get());
    if (std::shared_ptr<StageVideoContent> content = m_stageContent.lock())
        m_frameConsumers.remove(content.get());
    dropRenderStateDue(stageVideo);
    stopNativePlayback();
    if (stageVideo)
        dropStageVideoContent(m_core, stageVideo);
    m_stageVideo.reset();
    m_stageContent.reset();
}

std::shared_ptr<media::VideoTextureSink> NetStreamPlayback::displaceVideoTexture()
{
    std::shared_ptr<media::VideoTextureSink> texture = m_videoTexture.lock();
    if (std::shared_ptr<media::DecodedFrameConsumer> pictures = m_texturePictures.lock())
        m_frameConsumers.remove(pictures.get());
    m_videoTexture.reset();
    m_texturePictures.reset();
    return texture;
}

void NetStreamPlayback::leaveStageVideo(pondrak::ScriptObject* stageVideo)
{
    if (!m_stageVideo || (*m_stageVideo)->get() != stageVideo)
        return;
    dropRenderStateDue(stageVideo);
    // The plane goes with the StageVideo's source: the system player stops showing there.
    if (m_nativePlayer) {
        m_nativePlayer->stop();
        m_nativePlayer.reset();
    }
    m_stageVideo.reset();
    m_stageContent.reset();
    updateDisplay();
}

bool NetStreamPlayback::startNativePlayback(const std::string& url)
{
    stopNativePlayback();
    auto* stageVideo = m_stageVideo ? static_cast<pondrak::ScriptObject*>((*m_stageVideo)->get()) : nullptr;
    std::shared_ptr<StageVideoContent> content = m_stageContent.lock();
    if (!stageVideo || !content || !isNativeMovieURL(url))
        return false;
    m_nativePlayer = std::make_unique<CTStageVideoView>(m_core, *this, stageVideo, std::move(content));
    m_nativePlayer->play(url);
    if (m_nativePlayer->isPlaying())
        keepOwnerAlive(true);
    return true;
}

void NetStreamPlayback::stopNativePlayback()
{
    if (!m_nativePlayer)
        return;
    // Taken first: a status handler of the stop may play again.
    std::unique_ptr<CTStageVideoView> player = std::move(m_nativePlayer);
    player->stop();
}

void NetStreamPlayback::pauseNatively(bool paused)
{
    if (!m_nativePlayer)
        return;
    m_nativePlayer->pause(paused);
    if (paused)
        m_engine->notifyStatus("NetStream.Pause.Notify", "status", "Pausing");
    else
        m_engine->notifyStatus("NetStream.Unpause.Notify", "status", "Unpausing");
}

void NetStreamPlayback::seekNatively(int32_t targetMs)
{
    if (!m_nativePlayer || targetMs < 0)
        return;
    if (m_nativePlayer->seek(targetMs) && contentVersion() >= 12)
        m_engine->notifyStatus("NetStream.SeekStart.Notify", "status", "Start Seeking " + std::to_string(targetMs));
}

void NetStreamPlayback::deliverMetaData(double duration, int32_t width, int32_t height)
{
    m_core.runNative([&] {
        pondrak::Toplevel* toplevel = m_core.toplevel();
        pondrak::ScriptObject* info = toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject();
        toplevel->setPublicProperty(info->toAtom(), m_core.internStringLatin1("duration"), m_core.doubleToAtom(duration));
        toplevel->setPublicProperty(info->toAtom(), m_core.internStringLatin1("width"), pondrak::AvmCore::intToAtom(width));
        toplevel->setPublicProperty(info->toAtom(), m_core.internStringLatin1("height"), pondrak::AvmCore::intToAtom(height));
        pondrak::Atom argv[2] = { pondrak::nullObjectAtom, info->toAtom() };
        callbackByName(m_core, &m_owner, m_owner.callbackTarget(), m_core.internStringLatin1("onMetaData"), 1, argv);
    });
}

// The player suspends and resumes its streams outside any script; the command is written in a
// native entry of its own.
void NetStreamPlayback::setTransmit(bool on)
{
    m_core.runNative([&] { m_owner.transmitInBackground(on); });
}

uint32_t NetStreamPlayback::now()
{
    return uint32_t(m_core.corePlayer().getTimer());
}

int32_t NetStreamPlayback::contentVersion()
{
    return m_core.corePlayer().contentVersion();
}

void NetStreamPlayback::deliverStatus(
    const char* code, const char* level, const std::string& description, const std::string& details)
{
    dispatchNetStatus(m_core, &m_owner, { code, level, description, details });
}

void NetStreamPlayback::deliverData(const uint8_t* payload, uint32_t length, uint32_t)
{
    pondrak::serialization::MemoryInput input(payload, length);
    m_core.runNative([&] { callDataHandler(m_core, m_owner, input); });
}

media::ReaderSource NetStreamPlayback::resolveSource(const std::string& url)
{
    media::ReaderSource source;
    source.url = url;
    // A URL that names no local file is downloaded (startDownload).
    source.kind = localMediaPath(m_core, url, source.path) ? media::ReaderSource::Kind::LocalFile
                                                           : media::ReaderSource::Kind::Download;
    return source;
}

std::unique_ptr<media::NetStreamSound> NetStreamPlayback::makeSound()
{
    std::unique_ptr<media::NetStreamSound> sound = makeStreamSound(m_core, m_engine->aacPrimingMicroseconds());
    if (sound)
        sound->setTransform(m_soundTransform);
    return sound;
}

void NetStreamPlayback::deliverPlayComplete()
{
    m_core.runNative([&] {
        pondrak::Atom argv[2] = { pondrak::nullObjectAtom, playCompleteInfo(m_core.toplevel()) };
        callbackByName(m_core, &m_owner, m_owner.callbackTarget(), m_core.internStringLatin1("onPlayStatus"), 1, argv);
    });
}

void NetStreamPlayback::seekPoint(double seconds, double position)
{
    m_core.runNative([&] {
        pondrak::Atom argv[3] = { pondrak::nullObjectAtom, m_core.doubleToAtom(seconds), m_core.doubleToAtom(position) };
        callbackByName(m_core, &m_owner, m_owner.callbackTarget(), m_core.internStringLatin1("onSeekPoint"), 2, argv);
    });
}

} // namespace player
