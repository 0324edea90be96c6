/*
 * Plays one movie at a time, driven by repeated calls to runLoopTurn(). initAndPlayMovie() only
 * opens the movie and parks it; the next turn installs it, delivers its status, shows the first
 * frame, starts the play head and reports the buffer states. Later turns show the frame due at the
 * play head's time until the frames run out, then hold the head and report the end. Pending flags
 * carry work from one step to the next, and stop() clears them, so nothing of a stopped movie is
 * reported later.
 */
#include "platform/video/VideoViewController.h"

#include <algorithm>

namespace platform::video {

CTVideoViewController::CTVideoViewController(Clock clock)
    : m_clock(std::move(clock))
{
}

CTVideoViewController::~CTVideoViewController()
{
    // The plane may be going too: nothing is reported from here on.
    m_stageView = nullptr;
    stop();
    m_player.reset();
}

void CTVideoViewController::report(const char* code, const char* level)
{
    if (m_stageView)
        m_stageView->sendStatus(code, level);
}

void CTVideoViewController::initAndPlayMovie(const std::string& location)
{
    // Also clears m_haveItem; otherwise initializePlayer() would turn the new movie away.
    stop();
    // The asset loads now (a movie file, or an HLS playlist and its segments, which the same
    // demuxer reads); the item is built from it at the next turn of the loop.
    LoadedAsset asset;
    std::string error;
    // A null movie is parked all the same: the next turn makes a Failed item of it, which is how
    // the failure gets reported.
    asset.movie = VideoFileDecoder::open(location, error);
    m_loadedAsset = std::move(asset);
}

void CTVideoViewController::initializePlayer(std::unique_ptr<VideoFileDecoder> item)
{
    if (m_haveItem)
        return;
    m_playState = Playing;
    m_haveItem = true;
    m_player = std::move(item);
    m_itemStatus = m_player ? ItemStatus::ReadyToPlay : ItemStatus::Failed;
    m_statusChangePending = true;
    m_bufferFull = m_likelyToKeepUp = false;
    // A failed item has nothing to buffer, so no fill is awaited.
    m_bufferFillPending = m_player != nullptr;
    m_readyForDisplay = false;
    m_frames.reset();
    m_endNotified = false;
    m_playHead = PlayHead();
}

void CTVideoViewController::runLoopTurn()
{
    if (std::optional<LoadedAsset> asset = std::move(m_loadedAsset)) {
        // A moved-from optional still counts as holding a value; the reset keeps the next turn
        // from seeing an asset again.
        m_loadedAsset.reset();
        initializePlayer(std::move(asset->movie));
    }
    if (!m_haveItem)
        return;
    if (m_statusChangePending) {
        m_statusChangePending = false;
        playerStatusChange();
        // A failed item was stopped inside playerStatusChange(), so the rest of the turn has
        // nothing to work on.
        if (!m_haveItem)
            return;
    }
    // For a new video item, playerStatusChange() has just set m_awaitingDisplay. The frame at time
    // 0 is shown here while the head still stands, and only then does playback start, all within
    // the same turn.
    if (!m_readyForDisplay && m_player && m_itemStatus == ItemStatus::ReadyToPlay) {
        showFrameDue();
        // A movie without a frame at its start has nothing to wait for either.
        m_readyForDisplay = true;
        // The layer tells when it can show the video, rather than being polled for it.
        if (m_awaitingDisplay) {
            m_awaitingDisplay = false;
            startPlaying();
        }
    }
    // Waits for the metadata, without which observeBufferFull() would return early and the one
    // fill would be lost.
    if (m_bufferFillPending && m_bSentMetaData) {
        m_bufferFillPending = false;
        m_bufferFull = m_likelyToKeepUp = true;
        observeBufferFull();
        if (m_playbackObserver)
            observeLikelyToKeepUp();
    }
    // While the head is held, no further frames are taken and the end is not looked for.
    if (!m_player || !m_playHead.isRunning())
        return;
    showFrameDue();
    if (m_frames.atEnd() && !m_endNotified) {
        // Keeps the end from being reported twice; seek() and a new item clear it.
        m_endNotified = true;
        setRate(0);
        // All that was buffered has played out.
        m_bufferFull = m_likelyToKeepUp = false;
        observeBufferEmpty();
        playerItemDidReachEnd();
    }
}

void CTVideoViewController::showFrameDue()
{
    VideoFrame frame;
    // take() stands first so that decoding keeps step with the time even when no plane is set.
    // Callers make sure that m_player is not null.
    if (m_frames.take(*m_player, getTime(), frame) && m_stageView)
        m_stageView->showFrame(frame);
}

void CTVideoViewController::playerStatusChange()
{
    if (m_itemStatus == ItemStatus::Failed) {
        if (m_stageView)
            m_stageView->reportAvailability(false);
        report("NetStream.Play.Failed", "error");
        // Comes after the reports, since it resets the plane's video size and the item's state.
        stop();
        return;
    }
    if (m_itemStatus != ItemStatus::ReadyToPlay || m_playState != Playing)
        return;
    if (!m_bSentMetaData)
        sendMetaData();
    if (m_bVideoTrack && !m_readyForDisplay) {
        m_awaitingDisplay = true;
        return;
    }
    startPlaying();
}

void CTVideoViewController::sendMetaData()
{
    // Set even without a plane, because the buffer reports depend on it.
    m_bSentMetaData = true;
    m_duration = m_player->duration();
    m_bVideoTrack = m_player->width() > 0 && m_player->height() > 0;
    if (!m_bVideoTrack || !m_stageView)
        return;
    m_stageView->setVideoSize(m_player->width(), m_player->height());
    m_stageView->reportVideoSize();
}

void CTVideoViewController::startPlaying()
{
    // A head already running means the start was reported, so onPlayStarted() is not called again.
    if (m_playHead.isRunning())
        return;
    if (m_stageView)
        m_stageView->onPlayStarted();
    m_playbackObserver = true;
    setRate(1);
}

void CTVideoViewController::setRate(double rate)
{
    if (rate != 0)
        m_playHead.run(m_clock());
    else
        m_playHead.hold(m_clock());
}

// Restarts a held head only in the Playing state, so a buffer change never ends a pause.
void CTVideoViewController::resumeIfStalled()
{
    if (m_playState == Playing && !m_playHead.isRunning())
        setRate(1);
}

void CTVideoViewController::observeBufferFull()
{
    if (!m_bufferFull || !m_bSentMetaData)
        return;
    resumeIfStalled();
    // This test and its opposite in observeLikelyToKeepUp() split the choice, so one buffer fill
    // gives a single "NetStream.Buffer.Full".
    if (!m_stageView || !m_stageView->reportsBufferFullOnKeepUp())
        report("NetStream.Buffer.Full", "status");
}

void CTVideoViewController::observeBufferEmpty()
{
    // Reports only once m_bufferFull is false, which is why runLoopTurn() clears the flag before
    // calling.
    if (!m_bufferFull)
        report("NetStream.Buffer.Empty", "status");
}

void CTVideoViewController::observeLikelyToKeepUp()
{
    if (!m_likelyToKeepUp)
        return;
    resumeIfStalled();
    if (m_stageView && m_stageView->reportsBufferFullOnKeepUp())
        report("NetStream.Buffer.Full", "status");
}

void CTVideoViewController::playerItemDidReachEnd()
{
    if (m_stageView)
        m_stageView->reportStopped();
    // The item stays installed, so a later seek() can run it again from an earlier time.
    m_playState = Stopped;
}

void CTVideoViewController::pause(bool paused)
{
    if (!m_player)
        return;
    m_playState = paused ? Paused : Playing;
    setRate(paused ? 0 : 1);
}

bool CTVideoViewController::seek(double seconds)
{
    if (!m_player)
        return false;
    // With a duration of 10, 9.9 is accepted and 10 refused. An unknown duration is 0 and refuses
    // each time from 0 on; written this way, the test refuses NaN too.
    if (!(m_duration > seconds))
        return false;
    // A time before the start stands for the start, as the player clamps it.
    double target = std::max(seconds, 0.0);
    m_player->seek(target);
    // A frame decoded ahead belongs to the old position and must not be shown at the new one.
    m_frames.reset();
    m_endNotified = false;
    m_playHead.moveTo(target, m_clock());
    // A movie that had reached its end runs again, while a paused one stays held at the new time.
    if (m_playState != Paused)
        setRate(1);
    return true;
}

double CTVideoViewController::getTime() const
{
    return m_player ? m_playHead.time(m_clock()) : 0;
}

int64_t CTVideoViewController::getBytesTotal() const
{
    return m_player ? m_player->bytesTotal() : 0;
}

void CTVideoViewController::stop()
{
    // An asset still loading no longer becomes the player's item.
    m_loadedAsset.reset();
    m_awaitingDisplay = false;
    // m_player is kept, so getTime() goes on answering with the time at which the head was held.
    if (m_haveItem) {
        m_haveItem = false;
        setRate(0);
        m_playbackObserver = false;
        m_statusChangePending = false;
        m_bufferFillPending = false;
    }
    if (m_stageView)
        m_stageView->setVideoSize(0, 0);
    m_playState = Stopped;
    m_bSentMetaData = false;
    m_bVideoTrack = false;
}

} // namespace platform::video
