#include "player/library/video/CTStageVideoView.h"

#include "gc/GC.h"
#include "gc/GCObject.h"
#include "platform/video/MovieLocation.h"
#include "player/core/CorePlayer.h"
#include "player/library/net/NetStreamPlayback.h"
#include "player/library/video/StageVideoContent.h"
#include "player/script/PlayerAvmCore.h"
#include "player/view/View.h"

#include <strings.h>

namespace player {

namespace {

enum RenderStatus { kUnavailable = 0, kAccelerated = 2 };

// The player's clock in seconds, as its main loop reads it.
double playerSeconds(PlayerAvmCore& core)
{
    return core.corePlayer().getTimer() / 1000.0;
}

} // namespace

bool isNativeMovieURL(const std::string& url)
{
    std::string name = url.substr(0, url.find('?'));
    if (name.size() >= 5 && strcasecmp(name.c_str() + name.size() - 5, ".m3u8") == 0)
        return true;
    static const char* const kEndings[] = { ".mov", ".m4v", ".mp4", ".q8z", ".3gp", ".3g2", ".m4a" };
    if (name.size() < 4)
        return false;
    for (const char* ending : kEndings) {
        if (strcasecmp(name.c_str() + name.size() - 4, ending) == 0)
            return true;
    }
    return false;
}

CTStageVideoView::CTStageVideoView(PlayerAvmCore& core, NetStreamPlayback& stream, pondrak::ScriptObject* stageVideo,
    std::shared_ptr<StageVideoContent> content)
    : m_core(core)
    , m_stream(stream)
    , m_stageVideo(grumel::collectorOf(stageVideo))
    , m_content(std::move(content))
    , m_controller([&core] { return playerSeconds(core); })
{
    m_stageVideo = grumel::collectorOf(stageVideo)->getWeakRef(stageVideo);
    m_controller.setStageView(this);
}

CTStageVideoView::~CTStageVideoView()
{
    m_controller.setStageView(nullptr);
}

pondrak::ScriptObject* CTStageVideoView::stageVideo() const
{
    return m_stageVideo.get() ? static_cast<pondrak::ScriptObject*>(m_stageVideo->get()) : nullptr;
}

StageVideoEntry* CTStageVideoView::entry() const
{
    pondrak::ScriptObject* object = stageVideo();
    return object ? stageVideoEntryOf(m_core, object) : nullptr;
}

void CTStageVideoView::play(const std::string& url)
{
    platform::video::ApplicationFiles files = [this](const std::string& applicationURL) -> std::optional<std::string> {
        std::string path;
        if (!m_core.applicationFileOf(applicationURL, path) || path.empty())
            return std::nullopt;
        return path;
    };
    std::optional<std::string> location = platform::video::movieLocationOf(url, files);
    if (!location) {
        sendStatus("NetStream.Play.StreamNotFound", "error");
        return;
    }
    m_controller.initAndPlayMovie(*location);
    m_playing = true;
}

void CTStageVideoView::stop()
{
    if (!m_playing)
        return;
    m_playing = false;
    m_controller.stop();
    reportStopped();
    setVisible(false);
}

void CTStageVideoView::pause(bool paused)
{
    m_controller.pause(paused);
}

bool CTStageVideoView::seek(int64_t milliseconds)
{
    if (m_controller.seek(double(milliseconds) / 1000.0)) {
        sendStatus("NetStream.Seek.Notify", "status");
        return true;
    }
    sendStatus("NetStream.Seek.InvalidTime", "error");
    return false;
}

void CTStageVideoView::runLoopTurn()
{
    m_controller.runLoopTurn();
    if (m_metaDataPending) {
        m_metaDataPending = false;
        deliverMetaData();
    }
}

void CTStageVideoView::sendStatus(const char* code, const char* level)
{
    if (stageVideo())
        m_stream.engine().notifyStatus(code, level);
}

void CTStageVideoView::onPlayStarted()
{
    if (!stageVideo())
        return;
    setVisible(true);
    sendRenderState(kAccelerated, "iOS,H264,,,StageVideo");
    sendStatus("NetStream.Play.Start", "status");
}

void CTStageVideoView::reportAvailability(bool available)
{
    if (!available) {
        m_playing = false;
        setVisible(false);
    }
    if (stageVideo())
        sendRenderState(available ? kAccelerated : kUnavailable, "iOS,StageVideoView");
}

void CTStageVideoView::setVideoSize(int width, int height)
{
    if (width == m_videoWidth && height == m_videoHeight)
        return;
    m_videoWidth = width;
    m_videoHeight = height;
    if (!m_playing)
        return;
    const std::vector<View*>& views = m_core.corePlayer().views();
    if (!views.empty())
        views.front()->markVideoChanged();
}

void CTStageVideoView::reportVideoSize()
{
    // The stream's client hears the size and duration at the next turn, as onMetaData.
    if (stageVideo())
        m_metaDataPending = true;
}

void CTStageVideoView::deliverMetaData()
{
    if (stageVideo())
        m_stream.deliverMetaData(m_controller.duration(), m_videoWidth, m_videoHeight);
}

void CTStageVideoView::reportStopped()
{
    if (!stageVideo())
        return;
    m_stream.keepOwnerAlive(false);
    sendStatus("NetStream.Play.Stop", "status");
    if (m_stream.contentVersion() >= 12)
        m_stream.deliverPlayComplete();
}

void CTStageVideoView::showFrame(const platform::video::VideoFrame& frame)
{
    if (m_content && stageVideo())
        m_content->showPicture(frame.bgra.data(), frame.width, frame.height);
}

bool CTStageVideoView::reportsBufferFullOnKeepUp()
{
    // The script engine keeps a single behaviour for every content: "NetStream.Buffer.Full"
    // when the item's buffer is full.
    return false;
}

void CTStageVideoView::setVisible(bool visible)
{
    StageVideoEntry* shown = entry();
    if (!shown || shown->visible == visible)
        return;
    shown->visible = visible;
    const std::vector<View*>& views = m_core.corePlayer().views();
    if (!views.empty())
        views.front()->markVideoChanged();
}

void CTStageVideoView::sendRenderState(int status, const char* codecInfo)
{
    pondrak::ScriptObject* target = stageVideo();
    if (!target)
        return;
    // Only a movie of the vendor's domain hears which player and codec show its video. The
    // system player converts its frames itself: their colour space is not known here.
    const char* info = m_core.corePlayer().isVendorDomainMovie() ? codecInfo : nullptr;
    m_core.runNative([&] {
        NetStreamPlayback::dispatchRenderState(m_core, target, NetStreamPlayback::RenderStateTarget::StageVideo,
            status == kAccelerated ? "accelerated" : "unavailable", "Unknown", info);
    });
}

} // namespace player
