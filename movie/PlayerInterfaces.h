#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/MovieStreamParser.h"

#include <cstdint>
#include <string>

// The narrow faces of the subsystems that the movie code calls but that live elsewhere: the
// player core, the display list, the script core and the sound mixer. Their owners implement
// them; a movie without one of them (a null pointer) behaves as a player without that
// subsystem does.

namespace movie {

class ScriptPlayer;
class ScriptThread;
struct SCharacter;

// A display node as the display list owns it; the movie code only passes it back.
struct DisplayNode;

// What the place tags and the timeline's root creation ask the display list to do.
struct PlaceRecord {
    static constexpr uint32_t moveFlag = 0x01;
    static constexpr uint32_t characterFlag = 0x02;
    static constexpr uint32_t matrixFlag = 0x04;
    static constexpr uint32_t colorTransformFlag = 0x08;
    static constexpr uint32_t ratioFlag = 0x10;
    static constexpr uint32_t nameFlag = 0x20;
    static constexpr uint32_t clipDepthFlag = 0x40;
    static constexpr uint32_t clipActionsFlag = 0x80;
    static constexpr uint32_t filtersFlag = 0x100;
    static constexpr uint32_t blendModeFlag = 0x200;
    static constexpr uint32_t cacheAsBitmapFlag = 0x400;
    static constexpr uint32_t classNameFlag = 0x800;
    static constexpr uint32_t bitmapFlag = 0x1000;
    static constexpr uint32_t visibleFlag = 0x2000;
    static constexpr uint32_t opaqueBackgroundFlag = 0x4000;

    uint32_t flags;
    SCharacter* character;
    int32_t depth;
    foundation::MATRIX matrix;
    ColorTransform colorTransform;
    uint16_t ratio;
    const char* name; // in the movie data; null for the empty name
    uint16_t clipDepth;
    // The filter list's bytes in the movie data (a count byte and its records).
    const uint8_t* filters;
    int32_t filtersLength;
    uint8_t blendMode;
    uint8_t cacheAsBitmap;
    uint8_t visible;
    uint32_t opaqueBackground;
    const uint8_t* clipActions;
    int32_t clipActionsLength;
    int32_t clipActionsFileOffset;
    const char* className;
    uint32_t contentVersion;
    // The encoded metadata object that ends a version-4 place tag, in the movie data.
    const uint8_t* metaData;
    int32_t metaDataLength;
};

// The display list of a timeline: where frames place, move and remove nodes.
class DisplayListSink {
public:
    // The new node, or null when none could be made.
    virtual DisplayNode* placeObject(ScriptThread& timeline, DisplayNode* parent, const PlaceRecord& record) = 0;
    virtual void moveObject(ScriptThread& timeline, DisplayNode* parent, const PlaceRecord& record) = 0;
    virtual void removeObjectAtDepth(ScriptThread& timeline, DisplayNode* parent, int32_t depth) = 0;
    virtual void setBackgroundColor(uint32_t argb) = 0;
    virtual void setTabIndex(DisplayNode* parent, int32_t depth, int32_t index) = 0;
    // A seek from the start: the children of parent that the replay does not place again are
    // removed at finishRebuild.
    virtual void beginRebuild(DisplayNode* parent) = 0;
    virtual void finishRebuild(DisplayNode* parent) = 0;
    // An edit-text character without embedded outlines was defined.
    virtual void noteTextPresent() = 0;

protected:
    ~DisplayListSink() = default;
};

// The script core's side of bytecode blocks and symbol classes.
class BytecodeSink {
public:
    virtual void handleBytecodeBlock(ScriptPlayer& movie, const uint8_t* block, int32_t length, bool runNow) = 0;
    virtual void loadExtensionLibraries(ScriptPlayer& movie) = 0;
    // character is null for id 0 (the main timeline).
    virtual bool bindSymbolClass(ScriptPlayer& movie, SCharacter* character, const char* className) = 0;
    virtual void runPendingScripts() = 0;
    // The character that a script class is bound to, or null (place tags and start-sound-2
    // tags name characters by class).
    virtual SCharacter* findSymbolCharacter(ScriptPlayer& movie, const char* className) = 0;

protected:
    ~BytecodeSink() = default;
};

// The legacy script engine's action lists.
class ActionSink {
public:
    enum class ListKind { Frame, Init };
    virtual void pushActions(ListKind list, ScriptThread& timeline, const uint8_t* actions, int32_t length,
        int32_t fileOffset)
        = 0;

protected:
    ~ActionSink() = default;
};

struct SoundDescriptor;

// The process sound mixer.
class SoundMixerSink {
public:
    // An event sound started by a start-sound tag (info null when started without one).
    virtual void startSound(ScriptThread& timeline, SCharacter& sound, const SoundInfo* info) = 0;
    // A button's sound for a change of its state.
    virtual void startButtonSound(ScriptThread& timeline, SCharacter& sound, const SoundInfo* info)
    {
        startSound(timeline, sound, info);
    }
    // A stream channel for the timeline's streaming sound, starting at a sample position;
    // false when the mixer refuses it.
    virtual bool startStream(ScriptThread& timeline, SoundDescriptor& stream, int32_t startSample) = 0;
    virtual void stopStream(ScriptThread& timeline) = 0;
    // The read-ahead reached the next block of the timeline's playing stream: the stream's
    // block fields describe it (its data lives as long as the movie); skipSamples of its
    // decoded samples are dropped first.
    virtual void streamBlock(ScriptThread&, const SoundDescriptor&, int32_t /*skipSamples*/) { }
    // How far ahead of the timeline a slow movie's frames must have arrived before its stream
    // reads on, in milliseconds.
    virtual int32_t streamBufferMillis() const { return 5000; }
    // The sound's clock in milliseconds, which a stream that ran out of data waits on; -1 for a
    // sink without one.
    virtual int64_t clockMillis() const { return -1; }
    // The movie goes away: the sounds that read its data stop.
    virtual void stopMovieSounds(const ScriptPlayer&) { }
    // A timeline the sink watches (ScriptThread::setSoundWatched) goes away.
    virtual void forgetTimeline(ScriptThread&) { }

protected:
    ~SoundMixerSink() = default;
};

// The legacy script engine's side of clip events: the handlers of the clip's action holder and
// the event methods of its script object.
class ClipEventSink {
public:
    // Runs the clip's handlers for the event and queues its handler method when it has one (the
    // load event always); true when an action was queued.
    virtual bool dispatchClipEvent(ScriptThread& timeline, uint32_t event, int eventIndex) = 0;

protected:
    ~ClipEventSink() = default;
};

// The player's debugger and telemetry session, as far as movie tags reach them.
class DebuggerSink {
public:
    // The player-wide decision of the enable-debugger tags: 2 undecided, else whether script-VM
    // movies (1) or legacy movies (0) may ask for the debugger.
    virtual int debuggerDecision() const = 0;
    virtual void setDebuggerDecision(int decision) = 0;
    virtual bool rootMovieIsScriptVM() const = 0;
    // The debugger, when it accepts connections and is not active, is asked for with the digest of
    // its password.
    virtual void requestDebugger(const char* passwordDigest) = 0;
    // Detailed telemetry with the 32-byte digest of its password, or null.
    virtual void enableDetailedMetrics(const uint8_t* passwordDigest) = 0;
    virtual void telemetryError(const char* text) = 0;
    // A legacy root movie ready to start waits while its debug information loads; the player
    // then starts it through ScriptPlayer::debugInfoSettled.
    virtual bool holdsRootStart(ScriptPlayer& movie)
    {
        (void)movie;
        return false;
    }

protected:
    ~DebuggerSink() = default;
};

// The URL loader and import resolution: where a movie's import tags start loads of the movies
// they import from, and where those are bound once loaded.
class ImportSink {
public:
    // The player's count of import tags being handled, one inside another.
    virtual int32_t& importNesting() = 0;
    virtual bool allowsImport(ScriptPlayer& movie, const char* url) = 0;
    // The id of a movie already loaded from url, or -1.
    virtual int32_t findLoadedMovie(const char* url) = 0;
    // Starts loading url for import; the id of the layer it loads into.
    virtual int32_t startImportLoad(ScriptPlayer& movie, const char* url, bool asRequester) = 0;
    // Binds the imports when the exporting movie is complete; true once bound.
    virtual bool bindImports(ScriptPlayer& movie, int32_t exporterId) = 0;
    // Moves the actions queued for the timeline into its deferred lists.
    virtual void deferActions(ScriptThread& timeline) = 0;
    // The action lists give back the actions held for the timeline while its imports loaded.
    virtual void releaseActions(ScriptThread&) { }
    // A movie imported from one of the other script kind: the importing movie's loader info
    // dispatches the security error (2125) with the two URLs.
    virtual void importSecurityError(ScriptPlayer&, ScriptPlayer&, int) { }

protected:
    ~ImportSink() = default;
};

// The legacy object that a media load delivers into: it sees the loaded bytes (a sound's ID3
// tags are read from them).
class MediaDataSink {
public:
    enum DataCode { StreamArrival = 2, WholeData = 3, TrailerCheck = 4 };
    virtual void mediaData(ScriptPlayer& movie, const uint8_t* data, int32_t length, int code) = 0;

protected:
    ~MediaDataSink() = default;
};

// The script loader object that asked for a movie, as the header checks reach it.
class LoaderObjectSink {
public:
    // Loaded again by a reload request, which this system does not support (error 3764).
    virtual bool isReload() const = 0;
    // loadBytes: refusals are thrown at once instead of dispatched.
    virtual bool isLoadingFromBytes() const = 0;
    // The loader's security domain is privileged or carries its marker.
    virtual bool isPrivilegedDomain() const = 0;
    virtual void closeStream() = 0;
    // The load fails with the error's event, or (loading from bytes) throws it at once.
    virtual void failLoad(int error) = 0;
    virtual void throwSecurityError(int error) = 0;
    // The loader's info is bound to the movie once its identity is settled.
    virtual bool isBound() const = 0;
    virtual void bindMovie(ScriptPlayer& movie) = 0;

protected:
    ~LoaderObjectSink() = default;
};

// What the header checks ask of the URL security subsystem for a movie.
struct MovieSecurityRequest {
    const char* requestUrl;
    uint32_t contentVersion;
    // 0x08 for script-VM content.
    uint32_t scriptVMAttribute;
    // 2 for a local movie that asked for network use, else 1.
    int sandboxSelector;
    bool isRootMovie;
};

// The security contexts of movies: a movie's context is made (and its load checked against the
// policy of the context that asked for it) once its file attributes are known.
class SecuritySink {
public:
    // 0 when the movie may load; else the refusal's error number (a policy's code, or 2140 for
    // two local sandboxes that may not load each other).
    virtual int admitMovie(ScriptPlayer& movie, const MovieSecurityRequest& request) = 0;

protected:
    ~SecuritySink() = default;
};

// The player core: its terminating state and the few values movies hand to it.
class PlayerServices {
public:
    // A player of a script worker, not the primordial one.
    virtual bool isWorkerPlayer() const { return false; }
    // The process setting for legacy movies (0: only the player's flag decides; 1: refused
    // unless a loader object asks) and the player's flag that scripts set to refuse them.
    virtual int legacyLoadingSetting() const { return 0; }
    virtual bool isLegacyLoadingDisabled() const { return false; }
    // The query part of a movie's URL (after '?', up to '#') as variables of its root.
    virtual void applyQueryString(ScriptPlayer&, const std::string&) { }
    // The root movie's URL, once its header is settled.
    virtual void recordRootMovieUrl(const std::string&) { }
    // The player's parameter string, handed out once (empty when there is none).
    virtual std::string takeParameterString() { return {}; }
    // The largest bitmap the player makes; a JPEG's declared size is clamped to it.
    virtual int32_t maxBitmapWidth() const { return 8191; }
    virtual int32_t maxBitmapHeight() const { return 8191; }
    // Off-screen renderings under way (a display object drawn into a bitmap), one inside
    // another: entering counts one more, leaving one less. The view's presentation reads the
    // count.
    virtual void adjustOffscreenRenderDepth(bool leaving) { (void)leaving; }
    // The player draws without a GPU renderer (hardware acceleration turned off): off-screen
    // renderings are not counted then.
    virtual bool isGpuRenderingOff() const { return false; }
    virtual bool isTerminating() const = 0;
    virtual void setTerminating() = 0;
    // The root movie's frame size in pixels, once its header is read.
    virtual void setContentSize(int32_t width, int32_t height) = 0;
    virtual void setFrameRate(int32_t rateTimesTen) = 0;
    virtual void setScriptLimits(int32_t maxRecursion, int32_t timeoutMilliseconds) = 0;
    // A warning for the user or the log (100: a movie served as an attachment was refused).
    virtual void reportWarning(int number) = 0;
    // The root movie may show its first frame.
    virtual void startRootMovie(ScriptPlayer& movie) = 0;
    // The interned name of the next timeline root ("root1", "root2", ...).
    virtual int32_t nextRootNumber() = 0;
    // Loading work timed for the profiler: true, with the span's start, while a session
    // records; the span's end, with a value when one is given. And loading's own metrics.
    virtual bool openTelemetrySpan(uint64_t& start)
    {
        (void)start;
        return false;
    }
    virtual void closeTelemetrySpan(const char* name, uint64_t start, const int64_t* value)
    {
        (void)name;
        (void)start;
        (void)value;
    }
    virtual void writeTelemetryMetric(const char* name, uint32_t value)
    {
        (void)name;
        (void)value;
    }
    virtual void writeTelemetryText(const char* name, const std::string& text)
    {
        (void)name;
        (void)text;
    }
    virtual void writeTelemetryBoolean(const char* name, bool value)
    {
        (void)name;
        (void)value;
    }

protected:
    ~PlayerServices() = default;
};

// One off-screen rendering counted by the player for as long as the scope lasts, whichever way
// it is left; nothing for a movie without a player or a player drawing without a GPU renderer.
class OffscreenRenderScope {
public:
    explicit OffscreenRenderScope(PlayerServices* player)
        : m_player(player && !player->isGpuRenderingOff() ? player : nullptr)
    {
        if (m_player)
            m_player->adjustOffscreenRenderDepth(false);
    }
    ~OffscreenRenderScope()
    {
        if (m_player)
            m_player->adjustOffscreenRenderDepth(true);
    }
    OffscreenRenderScope(const OffscreenRenderScope&) = delete;
    OffscreenRenderScope& operator=(const OffscreenRenderScope&) = delete;

private:
    PlayerServices* m_player;
};

// Everything a movie reaches outside itself; any member may be null.
struct PlayerContext {
    PlayerServices* player;
    DisplayListSink* displayList;
    BytecodeSink* bytecode;
    ActionSink* actions;
    SoundMixerSink* sound;
    DependentMemory* memory;
    ClipEventSink* clipEvents;
    DebuggerSink* debugger;
    ImportSink* imports;
    SecuritySink* security;
};

} // namespace movie
