#pragma once

#include "movie/MovieStreamParser.h"
#include "movie/PlayerInterfaces.h"
#include "movie/SCharacter.h"

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace movie {

// The streaming-sound state of a timeline, made on first use.
struct SoundStreamState {
    uint8_t waitingForFrames { 0 };
    uint8_t ended { 0 };
    uint8_t playbackFormat { 0 };
    SoundDescriptor stream {};
    bool channelActive { false };
    int32_t streamFrame { 0 };
    int32_t readPos { 0 };
    int32_t mp3BlockSamples { 0 };
    int16_t mp3SeekSamples { 0 };
    bool blockIsMp3 { false };
    int32_t skipSamples { 0 };
    // Start-sound tags the read-ahead met in frames the timeline has not reached: (frame, tag
    // start). The read-ahead runs up to the buffer time ahead of the sound, so they start
    // when the timeline reaches their frame, not when they are read.
    std::vector<std::pair<int32_t, int32_t>> pendingStarts;
    // The timeline's sound transform (Sprite.soundTransform) in percent: volume, leftToLeft,
    // rightToLeft, leftToRight, rightToRight. The sounds of this timeline and of the timelines
    // inside it play under it.
    std::array<int32_t, 5> transform { 100, 100, 0, 0, 100 };
};

struct SceneRecord {
    uint32_t frameOffset;
    std::string name;
    uint32_t frameCount;
};

struct FrameLabelRecord {
    uint32_t frame;
    std::string name;
};

// One timeline being played: a movie's main timeline (a ScriptPlayer is one) or the timeline
// of a sprite. Its parser reads the tags of the next frame; doTag runs one tag at a time.
class ScriptThread {
public:
    // Results of doTag, advanceToFrame and gotoFrame.
    static constexpr int continueTags = 0;
    static constexpr int waitForData = 1;
    static constexpr int timelineEnded = 2;
    static constexpr int corruptTag = -1;
    static constexpr int noRootNode = -2;
    static constexpr int noMovie = -3;
    static constexpr int playerTerminating = -5;

    // Flags.
    static constexpr uint16_t loopFlag = 0x0001;
    static constexpr uint16_t playingFlag = 0x0002;
    static constexpr uint16_t secondPlayFlag = 0x0004;
    static constexpr uint16_t loadEventSentFlag = 0x0008;
    static constexpr uint16_t endReachedFlag = 0x0010;
    static constexpr uint16_t skipAdvanceFlag = 0x0020;
    static constexpr uint16_t fastForwardFlag = 0x0040;
    static constexpr uint16_t seekingFlag = 0x0080;
    static constexpr uint16_t seekPendingFlag = 0x0100;
    static constexpr uint16_t frozenFlag = 0x0200;
    static constexpr uint16_t rootCreatedFlag = 0x0800;
    static constexpr uint16_t waitingForDataFlag = 0x2000;

    explicit ScriptThread(PlayerContext* context);
    virtual ~ScriptThread();
    ScriptThread(const ScriptThread&) = delete;
    ScriptThread& operator=(const ScriptThread&) = delete;

    // A sprite's timeline over the sprite character's tags in the movie's data.
    void attachSprite(ScriptPlayer& movie, const SCharacter& sprite);
    void reset();

    int doTag();
    int advanceToFrame(int32_t frame);
    int gotoFrame(int32_t frame, bool fromStart);
    void play(bool rewind);
    void stop();
    void seekFrame(int32_t frame);
    void advance(int32_t count);

    // Clip events, as bit masks.
    enum ClipEvent : uint32_t {
        LoadEvent = 1,
        EnterFrameEvent = 2,
        UnloadEvent = 4,
        DataEvent = 256,
        InitializeEvent = 512,
        PressEvent = 1024,
        ReleaseEvent = 2048,
        ReleaseOutsideEvent = 4096,
        RollOverEvent = 8192,
        RollOutEvent = 0x4000,
        DragOverEvent = 0x8000,
        DragOutEvent = 0x10000,
        ConstructEvent = 0x40000,
    };
    // Runs an event once per frame (enterFrame starts a new frame); a button event moves a clip
    // to its "_up", "_over" or "_down" frame. True when an action was queued.
    bool dispatchClipEvent(uint32_t event, bool buttonState = false);
    uint32_t eventsThisFrame() const { return m_eventsThisFrame; }
    // The clip-actions field of the place record that made the timeline's clip, for the legacy
    // engine's event dispatch: it points into the movie's data, which outlives the timeline.
    struct ClipActionBytes {
        const uint8_t* data { nullptr };
        int32_t length { 0 };
        int32_t fileOffset { 0 };
    };
    void setClipActions(const uint8_t* data, int32_t length, int32_t fileOffset) { m_clipActions = { data, length, fileOffset }; }
    const ClipActionBytes& clipActions() const { return m_clipActions; }

    // The frame of the first label equal to label at or after fromFrame, or -1.
    int32_t findFrameLabel(const char* label, int32_t fromFrame, bool caseSensitive);
    // The first label of a frame, in place in the movie data, or null.
    const char* getFrameLabel(int32_t frame);
    // Every frame-label tag of the timeline's loaded data, in order, with its 0-based frame.
    std::vector<FrameLabelRecord> frameLabels();

    // An exported character of the movie, then of the next movie of the chain.
    SCharacter* findExportedCharacter(const std::string& name) const;
    // A font by name and style (bit 0 bold, bit 1 italic, bit 6 a further flag), in the movie,
    // then the next movie; with fallback (content version 9 and later) other styles are tried.
    SCharacter* findFont(const std::string& name, int style, bool byNameAndStyle, bool fallback) const;
    void setNextMovie(ScriptPlayer* movie) { m_nextMovie = movie; }

    // A sound started by a script: its loops, and its start offset in seconds as a position in
    // 44.1 kHz samples.
    void startSoundFromScript(uint16_t id, int32_t loops, double offsetSeconds);

    SoundStreamState& getSoundStream();
    SoundStreamState* soundStream() const { return m_soundStream.get(); }
    // Set while the sound sink keeps something of this timeline's (the transform its channels
    // read): the timeline tells the sink when it goes.
    void setSoundWatched(bool watched) { m_soundWatched = watched; }
    // The mixer's data callback: reads ahead to the next stream block.
    bool streamReadAhead();
    // Starts the sounds of start-sound tags the read-ahead passed in frames up to the current one.
    void startDueStreamSounds();

    // The bytecode and symbol-class pass over the tags from abcScanStart.
    void runBytecodeBlocks();

    MovieStreamParser& parser() { return m_parser; }
    ScriptPlayer* movie() const { return m_movie; }
    PlayerContext* context() const { return m_context; }
    uint16_t flags() const { return m_flags; }
    void setFlags(uint16_t flags) { m_flags |= flags; }
    void clearFlags(uint16_t flags) { m_flags &= ~flags; }
    int32_t currentFrame() const { return m_currentFrame; }
    int32_t pendingFrame() const { return m_pendingFrame; }
    int32_t frameCount() const { return m_frameCount; }
    int32_t firstTagPos() const { return m_firstTagPos; }
    int32_t dataLength() const { return m_dataLength; }
    int16_t status() const { return m_status; }
    int32_t abcScanStart() const { return m_abcScanStart; }
    const char* frameLabel() const { return m_frameLabel; }
    DisplayNode* rootObject() const { return m_rootObject; }
    void setRootObject(DisplayNode* node) { m_rootObject = node; }
    // The node a main timeline places its root under: null for the display list's own root
    // (a root movie), a Loader's node for a movie it loaded.
    DisplayNode* rootParent() const { return m_rootParent; }
    void setRootParent(DisplayNode* node) { m_rootParent = node; }
    int32_t layer() const { return m_layer; }
    void setLayer(int32_t layer) { m_layer = layer; }
    bool isMainTimeline() const;
    const std::vector<SceneRecord>& scenes() const { return m_scenes; }
    const std::vector<FrameLabelRecord>& sceneLabels() const { return m_sceneLabels; }

protected:
    bool isTerminating() const;
    void markTerminating();

    MovieStreamParser m_parser;
    PlayerContext* m_context;
    ScriptPlayer* m_movie { nullptr };
    uint16_t m_flags { 0 };
    // The movie's load error on a main timeline, and -5 once the player is terminating.
    int16_t m_status { 0 };
    DisplayNode* m_rootObject { nullptr };
    DisplayNode* m_rootParent { nullptr };
    int32_t m_currentFrame { -1 };
    int32_t m_pendingFrame { 0 };
    int32_t m_firstTagPos { 0 };
    int32_t m_dataLength { 0 };
    int32_t m_frameCount { 0 };
    int32_t m_layer { 0 };

private:
    // Tag handlers (ScriptThreadTags.cpp, ScriptThreadDefinitions.cpp, ScriptThreadFonts.cpp,
    // ScriptThreadSound.cpp, ScriptThreadBytecode.cpp).
    // A record with the identity matrix and colour transform, visible, blend mode normal.
    PlaceRecord newPlaceRecord(SCharacter* character, int32_t depth, uint32_t flags) const;
    bool handleDefinitionTag(int code);
    void handleControlTag(int code);
    void showFrame();
    void placeObject();
    void placeObject2(int version);
    void placeImage();
    void removeObject(int code);
    void doActions();
    void doInitAction();
    void setTabIndex();
    void defineSceneData();
    void readScriptLimits();
    void readFileAttributes();

    SCharacter* createCharacterForTag(CharacterType type);
    void setBody(SCharacter& character, int32_t start);
    void defineShape(int code);
    void defineMorphShape(int code);
    void defineBitmap(int code);
    void defineButton(int code);
    void attachButtonData(int code);
    void defineSprite();
    void defineText(int code);
    void defineEditText();
    void defineVideoStream();
    void videoFrame();
    void defineBinaryData();
    void defineScalingGrid();
    void readJpegTables();
    void defineExports();
    void freeCharacter();
    void importAssets(int code);
    void readDebugId();
    void enableDebugger();
    void enableTelemetry();

    void defineFont(int code);
    void defineFontInfo(int code);
    void defineFont2(int code);
    void defineFont4(int code);
    void defineFontAlignZones();
    void attachTextSettings();
    bool registerFontName(SCharacter& font, MovieStreamParser& parser, int code);

    void defineSound(MovieStreamParser& parser, bool fromFile);
    void startSound(MovieStreamParser& parser);
    void startSound2(MovieStreamParser& parser);
    void readStreamHead();
    void startStreamChannel();
    void streamBlock();
    void feedStreamBlock(MovieStreamParser& parser);
    void applyStreamSeek();

    int32_t scanLabels(const char* label, int32_t frame, bool wantLabel, bool caseSensitive, const char** textOut);

    int32_t m_abcScanStart { -1 };
    std::set<int32_t> m_processedBytecodeTags;
    const char* m_frameLabel { nullptr };
    std::unique_ptr<SoundStreamState> m_soundStream;
    bool m_soundWatched { false };
    std::vector<SceneRecord> m_scenes;
    std::vector<FrameLabelRecord> m_sceneLabels;
    int32_t m_spriteEnd { 0 };
    uint32_t m_eventsThisFrame { 0 };
    ClipActionBytes m_clipActions;
    ScriptPlayer* m_nextMovie { nullptr };
};

} // namespace movie
