#pragma once

#include "legacy/core/ClipGeometry.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/runtime/DisplayFocus.h"
#include "legacy/runtime/IntervalMgr.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayHost.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace movie {

class DisplayPlayer;
class LegacyDisplayBridge;
class LegacyEngineHost;
class LegacyFieldImage;
class LegacyTextFieldEngine;
class LegacyVideoPictures;
class ScriptPlayer;
class SObject;
struct SCharacter;

// A display node as the legacy engine's clip natives see it: its timeline (name, parent, children
// by name), its display properties, its drawing, its children by depth and, for an edit-text node,
// its text field and, for a clip, the snapshots of its static texts.
class LegacyClip final : public legacy::ScriptThread,
                         public legacy::ClipDisplayNode,
                         public legacy::ClipDepthList,
                         public legacy::GeometryNode {
public:
    LegacyClip(SObject& node, LegacyDisplayBridge& bridge);
    ~LegacyClip() override;

    SObject& node() const { return m_node; }

    // ScriptThread.
    const char* instanceName() const override;
    legacy::ScriptThread* parentThread() const override;
    int32_t levelNumber() const override;
    legacy::ScriptThread* findChild(foundation::StringRep16* name, legacy::CaseRule rule) const override;
    int movieVersion() const override;
    int characterType() const override;
    legacy::ClipDisplayNode* displayNode() const override { return const_cast<LegacyClip*>(this); }
    bool isEditableText() const override;
    void setInstanceName(const char* name) override;
    bool play() override;
    bool stop() override;
    bool gotoFrame(int32_t frame, bool thenPlay) override;
    void showCaret(bool shown) override;
    foundation::SRECT stagePixelBounds() const override;
    bool unloading() const override;
    bool textSelection(int32_t* anchor, int32_t* caret) const override;
    void setTextSelection(int32_t begin, int32_t end) override;
    bool actsAsButton() const override;
    legacy::ScriptThread* firstButtonInSubtree() override;
    std::string boundVariable() const override;

    // ClipDisplayNode.
    int32_t translation(Axis axis) const override;
    void setTranslation(Axis axis, int32_t twips) override;
    double scale(Axis axis) const override;
    void setScale(Axis axis, double percent) override;
    double rotation() const override;
    void setRotation(double degrees) override;
    int32_t alphaMultiplier() const override;
    void setAlphaMultiplier(int32_t multiplier) override;
    bool visible() const override;
    void setVisible(bool visible) override;
    double boundsSize(Axis axis) const override;
    void setBoundsSize(Axis axis, double pixels) override;
    int32_t currentFrame() const override;
    int32_t frameCount() const override;
    int32_t framesLoaded() const override;
    bool isMainTimeline() const override;
    const char* movieURL() const override { return ""; }
    // The slash path of what the clip, being dragged, was last dropped over ("" for nothing).
    const char* dropTarget() const override;
    int32_t mouse(Axis axis) const override;
    int focusRect() const override;
    void setFocusRect(int setting) override;
    bool getMatrix(foundation::MATRIX* out) const override;
    void setMatrix(const foundation::MATRIX& matrix) override;
    glimt::render::ColorTransform colorTransform() const override;
    void setColorTransform(const glimt::render::ColorTransform& transform) override;
    void markChangedByScript(bool flagged) override;
    glimt::render::GraphicsCommandList* graphics() override;
    legacy::GeometryNode* geometry() override { return this; }
    legacy::ClipDepthList* depthList() override;
    int32_t depth() const override;
    bool hasScaleNineGridSupport() const override { return true; }
    foundation::SRECT scaleNineGrid() const override;
    bool setScaleNineGrid(const foundation::SRECT& grid) override;
    bool hasBlendMode() const override { return true; }
    int blendMode() const override;
    void setBlendMode(int mode) override;
    bool hasFilterList() const override { return true; }
    const glimt::render::FilterList* filterList() const override;
    void setFilterList(glimt::render::FilterList filters) override;
    bool hasDisplayProperties() const override { return true; }
    int32_t tabIndex() const override;
    void setTabIndex(int32_t index) override;
    bool cacheAsBitmap() const override;
    void setCacheAsBitmap(bool cached) override;
    bool opaqueBackground(uint32_t* rgb) const override;
    void setOpaqueBackground(bool valid, uint32_t rgb) override;
    bool scrollRect(foundation::SRECT* twips) const override;
    void setScrollRect(bool valid, const foundation::SRECT& twips) override;
    bool setMask(legacy::ClipDisplayNode* mask) override;
    bool isVideo() const override;
    uint8_t videoFlags() const override;
    void setVideoFlags(uint8_t flags) override;
    bool videoSize(int32_t* width, int32_t* height) const override;
    void detachVideoSource() override { attachVideoSource(nullptr); }
    bool clearVideoFrame() override;
    void attachVideoSource(const std::shared_ptr<legacy::VideoSource>& source) override;
    legacy::TextFieldEngine* textField() override;
    bool hasTextSnapshots() const override { return true; }
    legacy::TextSnapshot* makeTextSnapshot(legacy::ScriptThread* target) override;
    bool hitTestShape(const foundation::SPOINT& devicePoint, bool* hit) const override;
    void markDirty() override;

    // ClipDepthList.
    legacy::ScriptThread* childAtDepth(int32_t depth) const override;
    int32_t highestDepthBelow(int32_t limit) const override;
    legacy::ScriptThread* placeClip(const char* symbol, const char* name, int32_t depth) override;
    legacy::ScriptThread* duplicateChild(legacy::ScriptThread* child, const char* name, int32_t depth) override;
    void swapDepths(legacy::ScriptThread* child, int32_t depth) override;
    void removeChild(legacy::ScriptThread* child) override;
    void placeBitmap(legacy::BitmapDataImpl& bitmap, int32_t depth, int pixelSnapping, bool smoothing) override;
    legacy::ScriptThread* placeTextField(const char* name, int32_t depth) override;
    bool placesTextFields() const override { return true; }

    // GeometryNode.
    legacy::GeometryNode* geometryParent() const override;
    foundation::MATRIX nodeMatrix() const override;
    foundation::SRECT boundsUnder(const foundation::MATRIX& matrix) const override;

private:
    // The bridge places the images of legacy fields, and their masks, under a field's node.
    friend class LegacyDisplayBridge;
    friend class LegacyFieldImage;

    // A new node of the display list at the depth under this one (whatever was there removed): an
    // empty one, or one of a character of the movie as its timelines place them, with a
    // clip-actions field when given one.
    SObject* placeNode(const char* name, int32_t depth);
    SObject* placeCharacter(SCharacter* character, const char* name, int32_t depth, const foundation::MATRIX& matrix,
        const glimt::render::ColorTransform& colorTransform, const movie::ScriptThread::ClipActionBytes* clipActions = nullptr);

    SObject& m_node;
    // Keeps the node's memory while the clip lives: the display list frees only nodes no one holds.
    std::shared_ptr<SObject> m_hold;
    LegacyDisplayBridge& m_bridge;
    std::unique_ptr<LegacyTextFieldEngine> m_textField;
    // A video node's pictures of a camera or stream, made when a source is first attached, and
    // the source shown.
    std::shared_ptr<LegacyVideoPictures> m_videoPictures;
    std::weak_ptr<legacy::VideoSource> m_videoSource;
    mutable std::string m_dropTarget;
};

// The legacy engine's view of a display player's nodes: one LegacyClip per node it was asked
// about, made on first need and kept while the bridge lives (a node removed by script stays
// detached, not freed). The bridge must not outlive the display player, nor the legacy player
// whose objects its clips and fields hold: it lets go of them when it goes. While it lives it
// makes the images of the player's legacy text fields.
class LegacyDisplayBridge final : public LegacyFieldImages {
public:
    explicit LegacyDisplayBridge(DisplayPlayer& player);
    ~LegacyDisplayBridge() override;
    LegacyDisplayBridge(const LegacyDisplayBridge&) = delete;
    LegacyDisplayBridge& operator=(const LegacyDisplayBridge&) = delete;

    DisplayPlayer& player() const { return m_player; }
    // The clip of a node (null for null).
    LegacyClip* clipOf(SObject* node);
    // The clip of a node the engine was already asked about, else null.
    LegacyClip* existingClipOf(const SObject* node) const;
    // The level a root node stands for.
    void setLevel(SObject* root, int32_t level) { m_levels[root] = level; }
    int32_t levelOf(const SObject* node) const;
    // Every text field of the levels bound to a variable takes its variable's value when it changed
    // (the player runs it once a frame, after the frame's actions).
    void refreshBoundTextFields();
    // The images of the levels' legacy fields laid out before there was an engine to make them
    // are made now (the fields' lines laid out around them).
    void loadMissingFieldImages();
    // The first edit-text node of the levels the test accepts, as a clip; null for none.
    LegacyClip* findLevelField(const std::function<bool(SObject&)>& accepts);
    // The legacy player the clips report to (what they cannot answer raises there).
    void setEngine(legacy::CorePlayer* engine) { m_engine = engine; }
    legacy::CorePlayer* engine() const { return m_engine; }
    // The player's services of the engine (the pointer, drags), or null.
    void setHost(LegacyEngineHost* host) { m_host = host; }
    LegacyEngineHost* host() const { return m_host; }

    // An image of a legacy field's HTML text, a child of the field's node at the lowest depth
    // its children leave free, named by the image's id: an instance of the symbol the field's
    // movie exports under the image's source, or, for a source with a known extension or one no
    // symbol answers to, a holder into which the engine's request queue loads the source as a URL
    // (a picture or a movie, shown once it came, as the engine's loaded movies are). Sized, placed
    // and clipped through the engine's clip properties; without an engine there is none. An
    // engine without the player's URL loading raises its "not built" error for a URL and places
    // nothing.
    std::unique_ptr<textfields::FieldImage> createLegacyFieldImage(SObject& field, textfields::ImageTag& image) override;

private:
    std::unique_ptr<textfields::FieldImage> createLoadedFieldImage(
        SObject& field, textfields::ImageTag& image, const char* name, int32_t depth);
    // Visits every edit-text node of the levels.
    void forEachLevelField(const std::function<void(SObject&)>& visit);

    DisplayPlayer& m_player;
    legacy::CorePlayer* m_engine { nullptr };
    LegacyEngineHost* m_host { nullptr };
    std::unordered_map<const SObject*, std::unique_ptr<LegacyClip>> m_clips;
    std::unordered_map<const SObject*, int32_t> m_levels;
};

// The legacy engine over a played movie: its root node is level 0 and its version the content
// version, its clips are the display list's nodes through a bridge, its bitmaps the display's
// pixel data, and the device fonts are the machine's. Its loads go through the URL loading the
// player gives it (CorePlayer::setURLTransport), its sounds through the player's mixer
// (CorePlayer::setSoundHost). A clip's object takes its class when it is made
// (CorePlayer::bindClipClass). The player around it gives it its clock, pointer, drags, keyboard
// focus and stage (setHost): its interval timers run on that clock, _xmouse reads that pointer,
// startDrag drags with it, Selection moves that focus and Stage reads and sets that stage.
// Without a host (a tool that only draws frames) those natives report themselves as not built.
// While it lives it hears the clip events of the display player's timelines.
class MovieTextRenderSettings;

class LegacyMoviePlayer final : public legacy::CorePlayer,
                                public ClipEventSink,
                                private legacy::TimerClock,
                                private legacy::FocusWindow {
public:
    LegacyMoviePlayer(DisplayPlayer& player, SObject& root);
    ~LegacyMoviePlayer() override;

    LegacyDisplayBridge& bridge() { return *m_bridge; }
    LegacyClip* rootClip() const { return m_root; }

    // The player's services (null: none); the host must outlive the engine's use of it.
    void setHost(LegacyEngineHost* host);
    LegacyEngineHost* host() const { return m_host; }
    // The interval timers: every due one in the frame phase, those faster than the frame rate
    // between frames.
    void runIntervalTimers() { m_intervals.fireAll(); }
    void runFastIntervalTimers() { m_intervals.fireFast(); }
    // The view's keyboard focus moved to the node (null: none): the focus of the display list
    // follows, with the legacy focus events, unless the engine moved it itself.
    void keyboardFocusMoved(SObject* node);
    // The view's stage was resized: the "Stage" object's listeners hear "onResize".
    void broadcastStageResize();

    // Services of the surrounding player.
    legacy::LegacyStage* stageOf(legacy::ScriptThread* timeline) override;
    legacy::DisplayFocus* displayFocusOf(legacy::ScriptThread* timeline) override;
    void startDrag(legacy::ScriptThread* clip, bool lockCenter, const foundation::SRECT* constraint) override;
    void stopDrag() override;
    void updateDragIfDragged(legacy::ScriptThread* timeline) override;
    legacy::IntervalMgr* intervalManager() override { return m_host ? &m_intervals : nullptr; }
    int64_t playerTimeMs() const override;
    void setFullScreenSourceRect(const foundation::SRECT& rect) override;
    // A clip's objects are in the security context of the movie that placed it: a movie loaded
    // into a clip has its URL's; the root movie's is 0. Access between contexts, and the grants
    // of allowDomain, are the player's security layer's.
    int timelineSecurityDomain(legacy::ScriptThread* timeline) const override;
    bool securityDomainMayAccess(int accessor, int target) const override;
    bool runSecurityCommand(legacy::SecurityCommand command, const std::vector<std::string>& arguments) override;
    // A text field's object stands for the field when the field is bound to a variable; its
    // scroll set by path scrolls the field.
    bool isBoundTextFieldObject(legacy::ScriptObject* object) const override;
    legacy::ScriptThread* textFieldBoundTo(legacy::ScriptThread* start, const std::string& variable) override;
    // The script-timeout clock, the frame clock and alerts are the host's.
    void pauseScriptTimeoutClock(bool paused) override;
    void restartFrameClock() override;
    void platformAlert(const std::string& title, const std::string& text) override;
    PlatformFacts platformFacts() const override;
    uint64_t openTelemetrySpan() override;
    void closeTelemetrySpan(const char* name, uint64_t start, const std::string& text) override;
    std::string securityContextURL(int domain) const override;
    std::string resolveURL(const std::string& url, const std::string& base) const override;
    std::string platformServerString(int version) const override;
    // The page around the player is the security layer's: access to it by the running code's
    // context, and whether one is there.
    bool mayScriptHostPage() const override;
    bool hasHostPageContext() const override;
    // The hidden movie that hosts a domain's _global: a clip of its own outside the display
    // list's tree, on level 15999.
    legacy::ScriptThread* createHiddenMovie() override;
    // The blocks queued on the display player's four action lists go with the engine's own;
    // the entries that call a clip's handler stay for runQueuedActions.
    void clearActionQueues() override;
    void scrollBoundTextField(legacy::ScriptObject* object, int32_t line) override;

    // One frame of the legacy player: beginFrame, the display player's timelines advance and finish
    // their unloads, then endFrame.
    void advanceFrame();
    // The engine's share of a frame that a player around it advances. Before the timelines step:
    // the XML sockets' connects past their deadline report failure, the net connections hand on
    // what their servers sent, the local connections deliver
    // and send one message each, and the URL step starts the requests queued since the last one. After: clips whose loads completed hear onLoadInit,
    // every text field bound to a variable shows the variable's value when it changed, and the heap
    // frees the objects nothing counts any more (CorePlayer::reapZeroCount).
    void beginFrame();
    void endFrame();

    // A clip event of a timeline: the records of the clip's action blocks that the event matches
    // are queued on the display player's action lists (initialize on the second list, every other
    // event on the frame list), and so is a call of the clip object's handler method when the
    // object has one (key down and up only for the focused clip). A malformed record ends the
    // walk and stops the player, as a broken tag does. True when anything was queued.
    bool dispatchClipEvent(movie::ScriptThread& timeline, uint32_t event, int eventIndex) override;
    // Empties the display player's action lists, the second first: a handler entry calls the
    // clip object's method; action bytes are let go as the bodies of queued legacy functions are,
    // since no legacy bytecode runs here. endFrame runs it before the frame's loads hear onLoadInit.
    void runQueuedActions();

    // Movies loaded into clips (MovieClipLoader): the loaded movie's main timeline places its root
    // under the clip's node at its first frame, after the clip's own children were taken away; a
    // new load into the clip or an unload takes the earlier movie away. Only level 0 exists here.
    bool placesLoadedMovies() const override { return true; }
    legacy::ScriptThread* placeLoadedMovie(
        const std::string& clipPath, int32_t level, const std::string& bytes, const std::string& url) override;
    bool unloadMovie(const std::string& clipPath, int32_t level) override;
    // The movie or picture of the bytes placed under the node as a load into a clip places it
    // (the images of legacy fields load into their holders so); null, the node unchanged, when
    // the bytes are neither. Its code runs in the security context of the URL it came from (the
    // root movie's without one).
    const ScriptPlayer* placeMovieIn(SObject& node, const std::string& bytes, const std::string& url = std::string());
    // The movie loaded into the node, if any, leaves the display list.
    void unloadMovieFrom(SObject& node) { removeLoadedMovie(node); }
    size_t loadedMovieCount() const { return m_loadedMovies.size(); }

    // An "asfunction:" link of a field calls a function of the timeline holding the field, at the
    // URL step after the click: the link's request carries a handle of that timeline's object
    // (linkCallerOf; 0 when there is none), and the step calls the function the link names with
    // its one argument, when given (callLinkFunction; false for a handle this engine did not give
    // or whose object has gone). Native functions run; a function written in the legacy language
    // raises error 1001 naming the link's call, as its body cannot run here.
    uintptr_t linkCallerOf(SObject& field);
    bool callLinkFunction(uintptr_t caller, const std::string& function, const std::string* argument);

    bool listDeviceFontNames(std::vector<std::string>* names) override;
    // Bitmaps are the display's own (LegacyBitmapData), drawn by its software renderer.
    bool hasBitmapEngine() const override { return true; }
    legacy::BitmapDataImpl* createBitmapData(int32_t width, int32_t height, bool transparent, uint32_t fillColor) override;
    legacy::BitmapDataImpl* bitmapDataOverPixels(const std::shared_ptr<glimt::bitmap::Canvas>& pixels) override;
    int32_t drawClipIntoBitmap(legacy::BitmapDataImpl& bitmap, legacy::ScriptThread* clip,
        const foundation::MATRIX& matrix, const glimt::render::ColorTransform& colorTransform, int blendMode,
        const foundation::SRECT& clipRect, bool smoothing) override;
    // The text rendering settings of the movie whose timeline holds the calling clip, or of the root
    // movie for none; the movie's text redraws when a change shows.
    legacy::TextRenderSettings* textRenderSettings(legacy::ScriptThread* timeline) override;
    // Advanced text draws in grayscale coverage; every level's and loaded movie's text redraws.
    void useGrayscaleTextOutput() override;

private:
    struct LoadedMovie;
    // The clip a load or unload names, or null.
    LegacyClip* loadTarget(const std::string& clipPath, int32_t level);
    // The movie loaded into the node leaves the display list; false when none was.
    bool removeLoadedMovie(SObject& node);
    // Whether the timeline's clip object, or an object of its prototype chain, has a handler
    // method for the event.
    bool hasHandlerFor(movie::ScriptThread& timeline, uint32_t event);
    void callHandler(movie::ScriptThread& timeline, int32_t eventIndex);

    // legacy::TimerClock: the host's clock.
    double now() const override;
    double frameInterval() const override;
    double nextFrameTime() const override;
    bool capsTimers() const override;
    // legacy::FocusWindow: a focus the engine moved reaches the view's keyboard focus.
    void focusChangeEnds() override;

    LegacyEngineHost* m_host { nullptr };
    legacy::IntervalMgr m_intervals { this, this };
    legacy::DisplayFocus m_focus { this, this };
    // Set while the view's focus and the display list's follow each other.
    bool m_movingFocus { false };
    // Goes before the engine's objects: its clips and fields let go of them first.
    std::unique_ptr<LegacyDisplayBridge> m_bridge;
    // The movies loaded into clips, by the node that shows them.
    std::unordered_map<const SObject*, std::unique_ptr<LoadedMovie>> m_loadedMovies;
    // The handles given to links, one per timeline object (a reap never frees clip objects, and the
    // engine keeps the handles while it lives).
    std::unordered_map<legacy::ScriptObject*, legacy::ScriptObjectHandle*> m_linkCallers;
    LegacyClip* m_root { nullptr };
    std::unique_ptr<MovieTextRenderSettings> m_textSettings;
};

} // namespace movie
