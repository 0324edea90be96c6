#pragma once

// The native engine behind one net stream on a "null" connection: a progressive controller that
// plays a local file or a download through a `ProgressiveMediaReader`, the play buffer between
// the reader and the decoders, the stream clock, and the one road by which every status of the
// stream reaches its script (`notifyStatus`). Each player frame the owner calls `frameStep`: the
// reader's messages move into the play buffer, the buffer's status events go out, the clock
// moves while the buffer is full and the stream not paused, and the script data that is due goes
// to the script. The media goes to the stream's own decoders: its data feeder's thread hands it
// to the stream's `SoftwarePipeline` ahead of the clock.
//
// Threads and locks: the stream's clock, seek and play-head state is its decode state
// (`FeederState`), guarded by the decode lock of the stream's data feeder. The main thread takes
// that lock whenever it reads or changes the state, and takes it before the play buffer's lock,
// never inside it; it lets it go before anything reaches the script (statuses, script data).

#include "media/streams/AppendParser.h"
#include "media/streams/DecodeAheadQueues.h"
#include "media/streams/FrameSink.h"
#include "media/streams/PlayBuffer.h"
#include "media/streams/ProgressiveMediaReader.h"
#include "media/streams/SoftwarePipeline.h"
#include "media/streams/StreamAudioBacklog.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace media {

// What the engine needs of the script object and the player around it.
class NetStreamHost {
public:
    // The connection's clock in milliseconds.
    virtual uint32_t now() = 0;
    virtual int32_t contentVersion() = 0;
    // The stream serves a script object of the current engine (its script data is AMF3).
    virtual bool hasScriptObject() = 0;
    // A status event, delivered before the call returns. details may be empty.
    virtual void deliverStatus(const char* code, const char* level, const std::string& description,
        const std::string& details)
        = 0;
    // A script-data message whose time has come: the script calls the handler it names.
    virtual void deliverData(const uint8_t* payload, uint32_t length, uint32_t timestamp) = 0;
    // The script forgets the metadata of the media it played.
    virtual void dropMetaData() = 0;
    // The player's URL mapping and the file path of a local URL; whether the URL may be loaded.
    virtual ReaderSource resolveSource(const std::string& url) = 0;
    virtual bool loadAllowed(const std::string& url) = 0;
    // The stream's sound output, made on the main thread when its first sound is to be heard;
    // null when there is none (the sound is then passed over).
    virtual std::unique_ptr<NetStreamSound> makeSound() { return nullptr; }
    // A place appended bytes can be sought to: the client's "onSeekPoint".
    virtual void seekPoint(double seconds, double position) = 0;
    // The presentation time of the picture on show, -1 when none is.
    virtual int64_t shownPictureMs() { return -1; }
    // A Video shows the stream's pictures (a StageVideo's plane or a 3D video texture alone
    // does not): a close keeps the last picture on show there.
    virtual bool showsOnVideo() { return false; }
    // The script data a preload asked for has all come (`NetStreamEngine::preloadMetaData`):
    // the script hears onPlayStatus with NetStream.Play.Complete.
    virtual void deliverPlayComplete() { }
    // The stream was suspended in the background (off) or resumed (on): a server's stream asks
    // its server to stop sending its media, then to send again.
    virtual void setTransmit(bool on) { (void)on; }

protected:
    ~NetStreamHost() = default;
};

class NetStreamEngine final : private ProgressiveReaderEngine, private PlayBufferEngine, private AppendSink,
                              private DecodeAheadEngine {
public:
    static constexpr uint32_t kMinProgressiveBufferMs = 2000;
    static constexpr uint32_t kMaxPauseBufferMs = 600000;
    static constexpr uint32_t kDefaultBufferTimeMaxMs = 3000;
    static constexpr uint32_t kSeeksPerFrame = 10;
    // The sound a server's stream holds ahead of what is heard on purpose, which its backlog
    // does not count as late; and how soon the pictures due are to have been handed to the
    // pipeline (`videoHandedOn`), so that those held back for reordering are decoded in time.
    static constexpr uint32_t kAudioAheadMs = 300;
    static constexpr uint32_t kVideoAheadMs = 200;
    // A file's video without sound jumps over a gap between pictures longer than this.
    static constexpr int64_t kVideoGapJumpMs = 10000;
    // A sound whose heard time stands still this long (an output that takes buffers and never
    // plays them) no longer drives the clock until it moves again.
    static constexpr uint32_t kAudioStallMs = 1000;

    // The stream decodes through its data feeder and a software pipeline over its own
    // decoders, which the feeder's thread hands the media to ahead of the clock, as far as the
    // decode-ahead time of the buffer time; the host's `makeSound` makes the sound output. AVC
    // is decoded by the decoders of the factory's table (kept by the caller).
    //
    // The feeder keeps what the pipeline took since the last key frame at or before the play
    // head in its replay buffer (replay mode, `FeederState::replayMode`), trimmed to the play head
    // each step and emptied whenever the stream moves (a seek, a server's restart, appended bytes
    // reset, a new play, a close): when a decoder of the table takes over from one that refused a
    // message, the step restarts decoding from it (`DataFeeder::restartFromReplay`), so that
    // the pictures up to the next key frame are not lost.
    explicit NetStreamEngine(NetStreamHost& host, const VideoDecoderFactory& factory = VideoDecoderFactory::standard());
    ~NetStreamEngine();

    // play(name): false when the URL is refused and nothing loads.
    bool play(const std::string& name);
    // play(name) for the script data at the head of the file only: each data message the reader
    // finds goes to the script as soon as it is read, the media is passed over, and the first
    // media after time 0 ends the preload (`NetStreamHost::deliverPlayComplete`). The stream then
    // plays on as after play(name), from what the reader reaches.
    bool preloadMetaData(const std::string& name);
    bool isPreloadingMetaData() const { return m_metaDataOnly; }
    // A block of the progressive download of the URL played (its host resolved it as a
    // download), contentLength -1 while unknown; data null once the download ended, complete
    // or not. False when the stream no longer reads the download: it may stop.
    bool feedDownload(const uint8_t* data, uint64_t length, int64_t contentLength);
    // play(null): the stream takes the bytes the script appends.
    void playAppended();
    void appendBytes(const uint8_t* data, uint64_t length);
    // A server's stream: its messages (media and script data) come through receiveMessage on
    // a timeline that starts at startMs; the buffer time stays the script's. The name asked
    // for becomes the stream's resource name. Without a buffer time the stream decodes ahead
    // (`decodesAhead`).
    void playFromServer(uint32_t startMs, const std::string& name = std::string());
    void receiveMessage(std::unique_ptr<netconn::MediaTag> message);
    // The server moved the stream (a seek, a reset): what is buffered goes, the clock stands at
    // ms until the buffer fills again. A restart asked of the server (`RestartMark::Await`)
    // also drops what still arrives for the old position (`sendPending`) until the server
    // begins the stream anew.
    enum class RestartMark { None, Await };
    void restartAt(uint32_t ms, RestartMark mark = RestartMark::None);
    // A server's stream whose buffer time is 0 decodes ahead: what arrives waits in the
    // decode-ahead queues only until its time comes, nothing is buffered first, the clock runs
    // from the first message and late disposable pictures are passed over. A buffer time set
    // later moves what is queued into the play buffer, and back when it returns to 0; nothing
    // queued is lost either way. A restart asked of the server (`RestartMark::Await`) drops what
    // arrives until the server begins the stream anew (its Stream Begin).
    bool decodesAhead() const { return m_decodeAheadMode; }
    // A pause or resume of a stream that decodes ahead: what is queued goes (the server sends
    // again from where the stream stands).
    void emptyDecodeAhead();
    // A command that moves the server's stream (a pause form, a transmit command, a resume of
    // play2) awaits its answer: media arriving meanwhile belongs to the old position and is
    // dropped, until the server's Stream Begin (or a restart of the buffer) clears it.
    bool sendPending() override { return m_sendPending; }
    void setSendPending(bool pending) override { m_sendPending = pending; }
    // The play buffer restarts: with restartMark a flush is reported; with keepContent the
    // stream continues from what is queued, else all of it goes and buffering starts again.
    void resetPlayBuffer(bool restartMark, bool keepContent);
    // A server's play2 "switch" waits for the server's transition (`transitionPending`, cleared
    // by "NetStream.Play.Transition"), at the offset asked for (ms, -1 when none), which a switch
    // point or the transition forgets.
    bool transitionPending() { return m_playBuffer.transitionPending(); }
    void setTransitionPending(bool pending) { m_playBuffer.setTransitionPending(pending); }
    int64_t switchOffsetMs() const { return m_switchOffsetMs; }
    void setSwitchOffsetMs(int64_t ms) { m_switchOffsetMs = ms; }
    // The server reported the transition of a play2 switch.
    void serverTransition();
    // The later of the decode times handed on (audio, video), in ms.
    int32_t lastDecodedMs();
    // The oldest played message held for in-buffer seeks (kNone when none) and the newest
    // message queued.
    uint32_t oldestPlayedMs() { return m_playBuffer.oldestPlayedTime(); }
    uint32_t newestQueuedMs() { return m_playBuffer.newestTime(); }
    // The newest media the stream holds, queued or played and kept for in-buffer seeks.
    uint32_t newestHeldMs() { return m_playBuffer.newestHeldTime(); }
    bool progressivePause() { return m_playBuffer.progressivePause(); }
    // The play head in ms: where a seek or pause left the stream until it runs again, else the
    // stream time.
    int64_t playHeadMs() override;
    // Decoding restarts from where the stream stands (after its buffer was dropped by a pause).
    void restartDecodingHere();
    // "NetStream.SeekStart.Notify" for content that hears it (version 12 and later).
    void reportSeekStart(uint32_t targetMs);
    // The server has sent all of the stream: the buffer plays out.
    void endOfServerData();
    // The server (or the peer played) begins the stream anew (`fromServer`, Stream Begin): what
    // is buffered goes and the play head is taken from the next message that arrives (a stream
    // that took nothing since it started waits for that message already). The stream
    // is recorded (Stream Is Recorded): it may pause locally, and a buffer time of 0 becomes the
    // progressive floor. Either way a stream that was playing out its buffer plays on.
    // keepContent: the stream resumes where its buffer ends (the server was asked to continue
    // from there), so nothing is dropped.
    void streamBegin(bool fromServer, bool keepContent = false);
    // A server's recorded stream (it sent Stream Is Recorded) that buffers: the player pauses it
    // locally and reports its own pause statuses; the server is only asked to hold or go on
    // sending, and its answers are not heard twice.
    bool pausesLocally() { return m_fromServer && !m_reader && m_recordedOnServer && m_playBuffer.bufferTimeMs(); }
    // The play buffer reports a pause, or a resume (and, when asked, a play start), at its next
    // status step.
    void notifyPauseLocally(bool pause, bool playStart) { m_playBuffer.markPauseNotify(pause, playStart); }
    // The server reported its play started ("NetStream.Play.Start"): a stop seen before is
    // forgotten. It reported the play stopped ("NetStream.Play.Stop"): after a start that means
    // all of the stream was sent, and the buffer plays out; a stop before any start changes
    // nothing. A locally paused stream reports the stop again after its next play start.
    void serverPlayStarted();
    void serverPlayStopped();
    bool playStarted() const { return m_playStarted; }
    // The resource the server says it plays (a status's "details").
    void setResourceName(const std::string& name) { m_resourceName = name; }
    // The server switches the stream to other media at timeMs (a play2 switch): a server's
    // stream with a buffer time drops what it queued from timeMs on (`PlayBuffer::cutAt`).
    void cutAtSwitch(uint32_t timeMs, bool addEndMarker);
    enum class AppendAction { ResetBegin, ResetSeek, EndSequence };
    void appendBytesAction(AppendAction action);
    // seek(ms) while playing.
    void seek(int32_t targetMs);
    // pause(), resume() and togglePause() as the script calls them; a server's stream has its
    // statuses from the server.
    void pause(bool pause, bool notify = true);
    void togglePause();
    // Deferred while a status is being delivered, then run as soon as the delivery returns.
    // A stream shown on a Video (`NetStreamHost::showsOnVideo`) keeps its last picture on show
    // there (`shownPicture`) until that Video leaves it (`displayDetached`) or it plays again;
    // on no Video, the close lets the picture go with the decoders, and the texture that
    // showed it is told it holds none (`VideoTextureSink::pictureCleared`).
    void close();
    // Main thread: the display the stream's pictures go to (for the player, its first Video)
    // let the stream go. After a close that kept the last picture on show, that picture goes:
    // the stream is reset, as a close with no display to show it would have left it.
    void displayDetached();
    bool resetsOnDetach() const { return m_resetOnDetach; }
    void setBufferTime(double seconds);
    uint32_t bufferTimeMs() const { return m_bufferTimeMs.load(); }
    // The script's other buffer settings, in ms: seconds times 1000, a negative or NaN value 0,
    // capped at the largest 32-bit count. How long a paused stream keeps buffering (back to its
    // default at every close); the most played media kept for seeks inside the buffer
    // (bufferTimeMax); the length past which a stream without sound runs slightly fast to catch
    // up (backBufferTime, taken only by a stream that is not progressive or takes appended
    // bytes).
    static uint32_t millisecondsOf(double seconds);
    uint32_t maxPauseBufferTimeMs() const { return m_maxPauseBufferTimeMs; }
    void setMaxPauseBufferTime(double seconds) { m_maxPauseBufferTimeMs = millisecondsOf(seconds); }
    uint32_t bufferTimeMaxMs() const { return m_bufferTimeMaxMs; }
    void setBufferTimeMax(double seconds);
    uint32_t backBufferTimeMs() const { return m_backBufferTimeMs; }
    void setBackBufferTime(double seconds);
    // inBufferSeek as the script set it, and whether seeks are served from played media kept in
    // the buffer: only for a server's stream with a buffer time whose script asked for it (a
    // file or appended bytes seek through their reader). While active, the media handed on
    // stays in the play buffer, about bufferTimeMax of it.
    bool inBufferSeekAsked() const { return m_inBufferSeek; }
    void setInBufferSeek(bool on);
    bool inBufferSeekActive() const { return m_fromServer && !m_reader && m_bufferTimeMs && m_inBufferSeek; }
    // A seek of a server's stream served from what the buffer holds, played or not: the stream
    // restarts at the target (decoding at the key frame before it) and reports
    // "NetStream.Seek.Notify" ("Seeking T;client-inBufferSeek") and "NetStream.Play.Start" at
    // the next notification step. False when in-buffer seeking is not active or the target
    // lies outside what is held: the seek goes to the server.
    bool seekInBuffer(uint32_t targetMs);
    // A step of a server's stream served from what the buffer holds: the stream moves to the
    // picture `frames` pictures from the one shown in display order (back for negative), shows
    // it even while paused, and reports "NetStream.Step.Notify" and "NetStream.Play.Start", then
    // "NetStream.Step.Complete" ("Step Complete" and the target) once it is handed on. The
    // target in ms, or -1 when in-buffer seeking is not active, a seek or step is under way or
    // what is held runs out first: the step goes to the server.
    int64_t stepInBuffer(int32_t frames);
    // The played media held for in-buffer seeks, in ms (0 when not active).
    uint32_t backBufferLength();
    // How often a stream without sound runs 1 ms fast to catch up while more than
    // backBufferTime is buffered: every 16, 32 or 64 ms, the more often the further past it the
    // buffer is; 0 when it does not (below backBufferTime, none set, a progressive stream, a
    // stream with sound, whose clock is the sound heard).
    uint32_t catchUpIntervalMs();
    // The codec of the last video message handed on, the sound format of the last audio one;
    // 0 before the first.
    uint32_t videoCodec() const { return m_videoCodec; }
    uint32_t audioCodec() const { return m_audioFormat.load() == kNoFormat ? 0 : m_audioFormat.load() >> 4; }
    double time();
    // The buffer length in ms: the play buffer's from the play head (what the pipeline took waits
    // too), or for a stream that decodes ahead the span of its decode-ahead queues.
    uint32_t bufferLength();
    // The buffer waits to fill; all the media has arrived.
    bool isBuffering() { return activeQueues().isBuffering(); }
    bool dataEnded() { return activeQueues().isDraining(); }
    bool isPaused() override;
    bool isPlaying() const { return m_mode == kPlaying; }
    // The encoder's priming at the start of the AAC sound of the file played, in microseconds
    // (an MP4 file's first edit): its decoded samples are not heard. 0 when there is none.
    int64_t aacPrimingMicroseconds() const { return m_reader ? m_reader->aacPrimingMicroseconds() : 0; }
    // The stream takes appended bytes (played with no name).
    bool isAppending() const { return m_dataGeneration && !m_fromServer; }
    // The bytes of the file played that have arrived, and its length; 0 without one, and -1
    // for a length not known yet.
    int64_t bytesLoaded() const;
    int64_t bytesTotal() const;
    const std::string& resourceName() const { return m_resourceName; }
    // The bytes of the messages waiting in the play buffer of one kind (audio, video, script
    // data).
    uint32_t bufferedBytes(netconn::MediaKind kind)
    {
        return m_decodeAheadMode ? m_decodeAhead.queuedBytes(kind) : m_playBuffer.queuedBytes(kind);
    }
    // The bytes waiting before they become messages: the download's bytes held in memory and
    // the appended bytes of a tag still incomplete.
    uint64_t progressiveBufferBytes();
    // What the stream's buffers hold in all: the three play buffers and the bytes before them.
    uint64_t heldBytes();
    // The last "onMetaData" message's payload, empty when none.
    const std::vector<uint8_t>& rawMetaData() const { return m_rawMetaData; }
    // The bytes that arrived by kind and in all, and those taken to be played, with their rates;
    // the milliseconds of media waiting in the play buffer of one kind.
    PlayBuffer::Arrivals arrivals() { return m_playBuffer.arrivals(); }
    // The server's buffer event (31 empty, 32 ready) for the total arrival rates.
    void noteServerBufferEvent(uint16_t event) { m_playBuffer.noteServerBufferEvent(event); }
    uint32_t bufferedDurationMs(netconn::MediaKind kind)
    {
        return m_decodeAheadMode ? m_decodeAhead.queuedDuration(kind) : m_playBuffer.queuedDuration(kind);
    }
    // The span of media waiting to be played (liveDelay): from the play head (or the oldest
    // message queued before it) to the newest media queued in the play buffer or handed to the
    // pipeline; for a stream that decodes ahead, the span of its decode-ahead queues or the sound
    // the pipeline holds ahead of what is heard, the longer. 0 when none waits.
    uint32_t queuedSpanMs();
    // The sound waiting to be heard, in ms: queued in the play buffer or the decode-ahead queues,
    // held by the pipeline and not yet played by the sound output.
    uint32_t soundWaitingMs();
    // How much of a server's sound may wait: as its sound messages arrive, the backlog's ceiling
    // applies to what waits beyond the buffer time (more is dropped until the wait is back at the
    // backlog's target; speech is always taken), and the sound output catches up by the
    // backlog's step while more than 1.2 times its target waits.
    const StreamAudioBacklog& audioBacklog() const { return m_audioBacklog; }
    uint32_t clockMs() { return m_host.now(); }

    // Once per player frame on the main thread.
    void frameStep();
    // The time a picture is due at now, in milliseconds: the play head.
    int64_t presentationTimeMs();
    // The display the stream's pictures go to, for the choice of its decoding path: a `Video`
    // (or StageVideo) attached and its render flags (bit 6: drawn through the stage video
    // plane, which asks for the hardware path; `DecodePath.h`; bit 7: a 3D video texture,
    // `texture`, shows the pictures: the frame sink's texture mode). Each play chooses its path
    // from it; a playing stream whose display moves onto the stage video plane or off it, or
    // onto a texture or off it, restarts its decoding (`restartDecoding`), so that the new
    // surface gets whole pictures from a key frame on. `capability` is the view that shows the
    // display (the frame sink's capability object; null keeps the one it has): a display on
    // another view than before drops the frame sink's pooled frames and restarts decoding too.
    void setDisplay(bool attached, uint32_t renderFlags, const std::shared_ptr<VideoTextureSink>& texture = nullptr,
        const std::shared_ptr<HardwareSurfaceProvider>& capability = nullptr);
    bool displayAttached() const { return m_displayAttached; }
    // Main thread: the player's application went to the background (or the player suspends the
    // stream): a playing stream that is neither paused nor suspended remembers where it stands
    // (once, unless it is already moving to a time) and holds its clock and its sound, without a
    // status. `resumeFromBackground` lets it run on from there when its buffer allows.
    void suspendForBackground();
    void resumeFromBackground();
    bool isBackgroundSuspended();
    // The script's useHardwareDecoder: false limits every later play to software decoders, so
    // the decoder table's hardware entries are passed over (AVC, which only the hardware slot
    // decodes, then fails the play: "NetStream.Play.Failed", "NetStream.Play.Stop").
    void setUseHardwareDecoder(bool use) { m_useHardwareDecoder = use; }
    bool useHardwareDecoder() const { return m_useHardwareDecoder; }
    // Every later play lets go a decoder of the table whose description names the chip maker
    // "Broadcom" and goes on along the table (displays whose drivers mishandle its pictures ask
    // for this).
    void setRefuseBroadcom(bool refuse) { m_refuseBroadcom = refuse; }
    // The decode mode of the play (`DecodeMode`): software unless a pipeline keeps the hardware
    // path, which the software pipeline never does.
    uint32_t decodeMode();
    // Main thread: the player's display capabilities changed (its render mode, its display). A
    // playing stream whose decoders made pictures since the last change, or whose texture took
    // pictures, rebuilds them (`restartDecoding`), as a decoder may draw for the display it was
    // made for; the software decoders' pictures do not depend on it, and they are rebuilt all
    // the same. The texture lets go of its surface.
    void resetFrameSink();
    const FrameSink& frameSink() const { return m_frameSink; }
    FrameSink& frameSink() { return m_frameSink; }
    // The picture on show when the decoders set up now showed it: none before their first
    // picture, and none once they went (a close, a failed play), though the last picture stays
    // on show for the Videos. What a display that joins reads at once.
    const glimt::video::VideoCodecHandle* readablePicture() const;
    // The pictures of the stream's video come from a hardware decoder: AVC, which only the
    // hardware slot of the decoder table decodes; every other codec is decoded in software.
    // Read from the codec the video thread decoded last, else the one the feeder handed on.
    bool decodesInHardware() const;
    // Main thread: the decoders are torn down (the feeder stopped, the pictures and sound on
    // their way dropped, the picture on show kept) and decoding restarts where it can start
    // cleanly: from the replay buffer (the last key frame at or before the play head, with the
    // configurations and the sound since: the play head goes back to its start), or, when it holds
    // nothing to restart from, at the first key frame in the video queue, moved to the time of
    // the sound's head, with the configurations in force put before it.
    void restartDecoding();
    // The pipeline the stream decodes through.
    SoftwarePipeline* pipeline() { return m_pipeline.get(); }
    // Main thread: the picture due at the play head goes to the consumers; true when a new one
    // shows. A seek is complete once a picture at or after its target has shown. A picture of
    // another size than the stream's, once on show, gives the stream its size and reports
    // "NetStream.Video.DimensionChange" (the first picture of a play too). A host that lets a
    // whole step go by without asking (it shows the pictures nowhere) leaves them to the step:
    // from the next step on, each step takes the picture due itself and shows it to no one, so
    // that the video thread always has room and the stream decodes to its end.
    bool presentPicture(DecodedFrameConsumers& consumers);
    // The size of the pictures shown, 0 before the first; kept from one play to the next.
    uint32_t videoWidth() const { return m_videoWidth; }
    uint32_t videoHeight() const { return m_videoHeight; }
    // Main thread: the stream's sound output, null before the first sound is heard.
    NetStreamSound* soundOutput() { return m_pipeline->sound(); }
    // The bytes the pipeline holds for its decoders: the video messages the video thread has not
    // decoded yet and the sound not handed to the sound output.
    uint64_t pipelineHeldBytes();
    // The feeder has handed on the video due soon: no picture waiting in the play buffer (or the
    // decode-ahead queues of a stream that decodes ahead) is due within `kVideoAheadMs` of the
    // play head.
    bool videoHandedOn();
    // The decode lock, and the feeder whose state it guards: the stream's decode state (its
    // state) and its play buffer (its queues).
    foundation::PlatformCriticalSection& decodeLock() { return m_feeder.decodeLock(); }
    DataFeeder& dataFeeder() { return m_feeder; }

    // The one road of every status; failure codes first drop the captured metadata.
    void notifyStatus(const char* code, const char* level, const std::string& description = std::string(),
        const std::string& details = std::string());

private:
    enum Mode { kIdle = 0, kPlaying = 2 };

    void reset();
    void releaseReader();
    void dropCapturedMetaData();
    void closeNow();
    void releaseShownPicture();
    void reanchor(bool endOfData);
    void catchUp();
    void standAt(int64_t ms);
    bool moveInBuffer(uint32_t targetMs);
    void stepClock();
    bool seekInProgress();
    void releaseDueData();
    // Messages of type 23 whose time has come leave their queue: the stream plays nothing of them.
    void passDueType23(FeederQueues& queues, uint32_t now);
    bool admitServerSound(const netconn::MediaTag& message);
    uint32_t soundBeyondBufferMs();
    void catchUpSound();
    void chooseDecoders();
    // The decoders are set up: the frame sink turns readable, for the pictures shown from now on.
    void decodersReady();
    void restartAtQueuedKeyFrame();
    bool followFormatChange();
    void restartFromHeads();
    uint32_t detectAudioFormat();
    void followFeeder();
    void followInBufferSeek();
    void followReplay();
    bool heardTime(int64_t& timeMs);
    void releaseDataOnly();
    void queueReceived(std::unique_ptr<netconn::MediaTag> message);
    void followDecodeAhead(uint32_t bufferMs);
    // The queues the stream's media waits in: the decode-ahead queues or the play buffer.
    FeederQueues& activeQueues();
    void playFailed();
    void dimensionChange(int32_t width, int32_t height);
    bool showDuePicture(DecodedFrameConsumers& consumers);
    void deliverDataMessage(std::unique_ptr<netconn::MediaTag> message);
    uint32_t currentTimeMs();

    // ProgressiveReaderEngine
    void reportReaderStatus(const char* code, const char* level, const std::string& details) override;
    void closeStream() override;
    void wakeDataFeeder() override { }
    ReaderSource resolveSource(const std::string& url) override;
    void rewindProgressive() override { }
    bool hasAudioFormat() override { return m_audioFormat.load() != kNoFormat; }
    uint32_t minProgressiveBufferMs() override { return kMinProgressiveBufferMs; }
    ReaderPlayBuffer& playBuffer() override { return m_playBuffer; }

    // PlayBufferEngine
    uint32_t now() override { return m_host.now(); }
    bool hasProgressiveReader() override { return m_reader != nullptr; }
    bool inBufferSeek() override { return inBufferSeekActive(); }
    bool foundSomethingToPlay() override;
    int32_t lastAudioMs() override;
    int32_t lastVideoMs() override;
    bool audioOutputFailed() override { return false; }
    bool canDecodeSoundFormat(int32_t) override { return true; }
    bool zeroBufferTime() override { return m_zeroBufferTime.load(); }
    int32_t contentVersion() override { return m_host.contentVersion(); }
    uint32_t nextRebufferFloor() override { return 0; }
    uint32_t engineBufferTimeMs() override { return m_bufferTimeMs.load(); }
    void setEngineBufferTime(uint32_t ms) override;
    void pauseForRebuffer() override;
    // The clock stands where it is to restart (decode lock held).
    void holdClock();
    void setTimeDirty() override;
    void bufferFilled() override { }
    void keepAvcConfig(std::unique_ptr<netconn::MediaTag>) override { }
    void releaseSoundChannel() override { }
    bool dataGenerationMode() override { return m_dataGeneration; }
    void setPlayState(bool, bool) override { }
    // DecodeAheadEngine
    bool acceptsMedia() override { return !m_sendPending || m_playStarted; }
    int32_t timerMs() override { return int32_t(m_host.now()); }
    // AppendSink
    void appendTag(std::unique_ptr<netconn::MediaTag> tag) override;
    void seekPoint(uint32_t timeMs, uint64_t position) override;

    void startPlay();
    void startFeeder();
    void markSource();

    void notifyBufferStatus(const char* code, const char* level, const std::string& description) override
    {
        notifyStatus(code, level, description, std::string());
    }

    static constexpr uint32_t kNoFormat = 2048;

    NetStreamHost& m_host;
    PlayBuffer m_playBuffer;
    // Main thread; the feeder reads the queues it names through `DataFeeder::setQueues`.
    DecodeAheadQueues m_decodeAhead { *static_cast<DecodeAheadEngine*>(this) };
    bool m_decodeAheadMode { false };
    // Its decode lock guards the decode state and the clock fields below.
    DataFeeder m_feeder { m_playBuffer, nullptr };
    FeederState& m_decode { m_feeder.state() };
    // Before the pipeline, whose pictures are copied into the frame records it pools.
    FrameSink m_frameSink;
    // The decoders the feeder hands the media to.
    std::unique_ptr<SoftwarePipeline> m_pipeline;
    ProgressiveMediaReader* m_reader { nullptr };
    AppendParser m_appendParser { *static_cast<AppendSink*>(this) };
    bool m_dataGeneration { false };
    bool m_fromServer { false };
    bool m_metaDataOnly { false };
    // The server's stream is a recording (Stream Is Recorded); its play started (a Stream Begin,
    // Stream Is Recorded or "NetStream.Play.Start").
    bool m_recordedOnServer { false };
    bool m_playStarted { false };

    Mode m_mode { kIdle };
    bool m_closePending { false };
    int m_statusDepth { 0 };
    std::atomic<bool> m_sendPending { false };
    int64_t m_switchOffsetMs { -1 };
    // The script's settings, which the feeder's thread reads too (through the play buffer).
    std::atomic<bool> m_zeroBufferTime { false };
    std::atomic<uint32_t> m_bufferTimeMs { 0 };
    uint32_t m_maxPauseBufferTimeMs { kMaxPauseBufferMs };
    uint32_t m_bufferTimeMaxMs { kDefaultBufferTimeMaxMs };
    uint32_t m_backBufferTimeMs { 0 };
    bool m_inBufferSeek { false };
    uint32_t m_videoCodec { 0 };
    bool m_useHardwareDecoder { true };
    bool m_refuseBroadcom { false };
    // The pictures the pipeline had decoded at the last display change.
    uint32_t m_picturesAtDisplayChange { 0 };
    // The pictures shown when the decoders were last set up.
    uint32_t m_picturesAtSetup { 0 };
    bool m_displayAttached { false };
    // A close kept the last picture on show for the display (main thread).
    bool m_resetOnDetach { false };
    uint32_t m_displayFlags { 0 };
    // The size of the pictures shown (main thread).
    uint32_t m_videoWidth { 0 };
    uint32_t m_videoHeight { 0 };
    std::string m_resourceName;
    std::vector<uint8_t> m_rawMetaData;

    // The stream clock, under the decode lock (with the play head, the pause, the seek target and
    // the decode times in `m_decode`): the stream time `m_anchorMs` stood at connection time
    // `m_anchorAt`.
    uint32_t m_anchorAt { 0 };
    int64_t m_anchorMs { 0 };
    bool m_running { false };
    // The connection time of the last millisecond gained by catching up.
    uint32_t m_lastCatchUpAt { 0 };
    // The sound's heard time when it last moved, and the connection time then.
    int64_t m_heardMs { -1 };
    uint32_t m_heardAt { 0 };
    bool m_foundMedia { false };
    std::atomic<uint32_t> m_audioFormat { kNoFormat };

    // A server's sound as it arrives: the step between its messages' times (the media each
    // stands for; the last step stands for the first message and after a jump), and sound left
    // out, after which the next message kept starts behind a gap.
    StreamAudioBacklog m_audioBacklog { kAudioAheadMs };
    int64_t m_lastAudioTimestamp { -1 };
    uint32_t m_audioStepMs { 0 };
    bool m_audioSkipped { false };
    // After a Stream Begin the next message's time is where the stream restarts; only a stream
    // that took messages since its last restart has any to drop.
    bool m_restartAtNextMessage { false };
    bool m_receivedSinceRestart { false };

    uint32_t m_seekCount { 0 };
    bool m_stepInProgress { false };
    bool m_seekCompletePending { false };
    bool m_decodeFailed { false };
    // The host asked for the picture due since the last step; the pictures the step takes for a
    // host that does not go to no one.
    bool m_hostPresents { true };
    DecodedFrameConsumers m_noConsumers;
};

} // namespace media
