#pragma once

#include "movie/PlayerInterfaces.h"
#include "movie/display/ActionList.h"
#include "movie/display/DisplayBitmaps.h"
#include "movie/display/DisplayHost.h"
#include "movie/display/DisplayList.h"
#include "movie/display/HitGeometry.h"
#include "movie/display/SObject.h"
#include "movie/display/TimelineRegistry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace glimt::render {
class DisplayRenderer;
class RenderOverlay;
class RenderTelemetry;
class RenderUnderlay;
}

namespace movie {

// What placing reads beyond the place tag's record: the script paths' settings.
struct PlaceExtras {
    // Created by script (node flag 0x400).
    bool scriptCreated { false };
    // Under script control from the start (legacy attach and create).
    bool scriptOwned { false };
    bool legacyFlag { false };
    std::shared_ptr<DisplayObject> displayObject;
};

// The display side of the player core: it owns the nodes, the main display list, the action
// lists and the timeline registry, and it carries out the place, move and remove operations that
// timelines and scripts ask for. Timelines reach it through DisplayListSink and ActionSink.
class DisplayPlayer : public DisplayListSink, public ActionSink {
public:
    // Sprites placed while another sprite shows its first frame, one inside another.
    static constexpr int maxFirstFrameNesting = 32;
    // The most nodes that the timelines of one movie may have at once. Sprites that place the
    // sprite defined before them twice double with each level: a small movie would otherwise
    // make nodes until memory runs out. Placements past the bound are refused.
    static constexpr size_t maxTimelineNodesPerMovie = size_t(1) << 17;

    // The host may be null (a player without the other subsystems); the context is the one the
    // timelines of this player were made with, and sprite timelines get it too.
    DisplayPlayer(DisplayHost* host, PlayerContext* context);
    ~DisplayPlayer();
    DisplayPlayer(const DisplayPlayer&) = delete;
    DisplayPlayer& operator=(const DisplayPlayer&) = delete;

    DisplayHost& host() const { return *m_host; }
    // Another host from now on (the script core's, once it runs the movie), or the default
    // one again with null.
    void setHost(DisplayHost* host) { m_host = host ? host : &m_defaultHost; }
    PlayerContext* context() const { return m_context; }
    void setContext(PlayerContext* context) { m_context = context; }
    // Who makes the images of legacy-script movies' text fields; null for none.
    LegacyFieldImages* legacyFieldImages() const { return m_legacyFieldImages; }
    void setLegacyFieldImages(LegacyFieldImages* images) { m_legacyFieldImages = images; }
    DisplayList& mainDisplayList() { return *m_mainList; }
    DisplayListManager& displayLists() { return m_lists; }
    bool isTerminating() const { return m_host->isTerminating(); }

    // Nodes.
    SObject* createSObject();
    // Frees destroyed nodes that nothing but the player refers to; the number freed.
    size_t collectNodes();
    size_t nodeCount() const { return m_nodes.size(); }
    // Every node that names a timeline being deleted lets go of it.
    void forgetThread(const ScriptThread* thread);
    std::shared_ptr<SObject> shared(SObject* node) const;

    // Placing and removing.
    SObject* placeObject(SObject* parent, const PlaceRecord& record, const PlaceExtras& extras, ScriptThread* timeline);
    SObject* moveObject(SObject* parent, const PlaceRecord& record);
    void constructObject(SObject* node);
    // The node when it was destroyed, else null.
    SObject* removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline);
    // 1 when the node in the link was destroyed, 0 when it was parked or kept.
    int removeTimelineObject(SObject** link, DisplayList* list);
    static void parkForUnload(SObject* parent, SObject* node);
    // False when a node of the subtree is still referenced by script or asks to be kept.
    static bool canDestroySubtree(SObject* node);
    // Script insertion at a position; false when it would make a cycle (ArgumentError 2150).
    bool insertChild(SObject* child, SObject* parent, int32_t index, bool notify);
    // Script removal; false on a re-entrant removal of the same node (Error 2094).
    bool removeObject(SObject* node, bool notify);
    void swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB);
    // Shows a state (1 up, 2 over, 3 down, 4 out-down) on a button node.
    void setButtonState(SObject* node, int state, bool force);
    // A script button's node shows the state object's node (null shows nothing) as its one child.
    void showButtonStateObject(SObject* node, SObject* shown);
    // Finishes the parked nodes whose unload handlers have run.
    void processPendingUnloads();

    // The geometry tests of hit testing: the renderer's when it sets them, else the movie
    // records' own.
    HitGeometry& hitGeometry();
    void setHitGeometry(HitGeometry* geometry) { m_geometry = geometry; }

    // The renderer that draws the main display list, told where nodes leave the tree; null
    // when nothing draws. A renderer set here draws the underlay and overlay set here.
    void setRenderer(glimt::render::DisplayRenderer* renderer);
    glimt::render::DisplayRenderer* renderer() const { return m_renderer; }
    // What the renderer draws beneath the stage (the software stage video), whichever renderer
    // draws now or later; null for none.
    void setRenderUnderlay(glimt::render::RenderUnderlay* underlay);
    glimt::render::RenderUnderlay* renderUnderlay() const { return m_underlay; }
    // What the renderer draws above the stage (the stage texts), likewise; null for none.
    void setRenderOverlay(glimt::render::RenderOverlay* overlay);
    glimt::render::RenderOverlay* renderOverlay() const { return m_overlay; }
    // Where the renderer reports the regions it redraws (the player's telemetry), or null;
    // handed to every renderer attached.
    void setRenderTelemetry(glimt::render::RenderTelemetry* telemetry);
    glimt::render::RenderTelemetry* renderTelemetry() const { return m_renderTelemetry; }
    // Before a node is unlinked from its parent: where it was drawn is painted again.
    void nodeLeavingTree(SObject& node);
    // The decoded bitmaps that shapes fill with.
    DisplayBitmaps& bitmaps() { return m_bitmaps; }

    // Whether a frame rebuild is in progress for the node's tree: its rebuild top, or null.
    SObject* rebuildTopFor(SObject* node) const;

    // Timelines.
    TimelineRegistry& registry() { return m_registry; }
    TimelineList& timelineList(int index) { return m_timelineLists[index]; }
    void registerThread(ScriptThread* timeline);
    void unregisterThread(ScriptThread* timeline);
    // A timeline is going away (a sprite's node is destroyed, a host deletes its root movie):
    // nodes that name it let go of it, and nothing steps it or runs its actions again.
    void forgetTimeline(ScriptThread& timeline);
    // The nodes that the timelines of movie have now.
    size_t timelineNodeCount(const ScriptPlayer* movie) const;
    // A node counted against its movie's bound is destroyed.
    void releaseTimelineNode(const ScriptPlayer* movie);
    // A node names another timeline (SObject::setThread and destroy tell it).
    void nodeThreadChanged(SObject& node, const ScriptThread* before, const ScriptThread* after);
    // Advances every registered timeline by one frame.
    void doFrame();

    // Action lists: frame and button actions, a second list, construction, and a fourth.
    ActionList& doActionList() { return m_actionLists[0]; }
    ActionList& secondActionList() { return m_actionLists[1]; }
    ActionList& constructActionList() { return m_actionLists[2]; }
    ActionList& fourthActionList() { return m_actionLists[3]; }

    // Player state the operations share.
    bool cachingPresent() const { return m_cachingPresent; }
    void setCachingPresent() { m_cachingPresent = true; }
    bool pendingUnload() const { return m_pendingUnload; }
    bool rebuildMergeInProgress() const { return m_rebuildMerge; }
    void setRebuildMergeInProgress(bool on) { m_rebuildMerge = on; }
    void setNoPlacementTimeline(ScriptThread* timeline) { m_noPlacementTimeline = timeline; }
    SObject* draggedNode() const { return m_draggedNode; }
    void setDraggedNode(SObject* node) { m_draggedNode = node; }
    void setMouseTarget(SObject* node);
    SObject* mouseTarget() const { return m_mouseTarget.lock().get(); }
    uint32_t backgroundColor() const { return m_backgroundColor; }
    bool textPresent() const { return m_textPresent; }
    // "instance1", "instance2", ...
    std::string nextInstanceName();

    // DisplayListSink.
    DisplayNode* placeObject(ScriptThread& timeline, DisplayNode* parent, const PlaceRecord& record) override;
    void moveObject(ScriptThread& timeline, DisplayNode* parent, const PlaceRecord& record) override;
    void removeObjectAtDepth(ScriptThread& timeline, DisplayNode* parent, int32_t depth) override;
    void setBackgroundColor(uint32_t argb) override { m_backgroundColor = argb; }
    void setTabIndex(DisplayNode* parent, int32_t depth, int32_t index) override;
    void beginRebuild(DisplayNode* parent) override;
    void finishRebuild(DisplayNode* parent) override;
    void noteTextPresent() override { m_textPresent = true; }

    // ActionSink: frame actions go to the DoAction list, init actions to the second list.
    void pushActions(ListKind list, ScriptThread& timeline, const uint8_t* actions, int32_t length,
        int32_t fileOffset) override;

private:
    bool constructLegacyObject(SObject* node);
    void applyCacheRequests(SObject* node, const PlaceRecord& record, uint32_t version, bool moving);
    void makeTimeline(SObject* node, const PlaceRecord& record, SCharacter& character);
    void finishParked(SObject* parent, DisplayList* list);
    // The rebuild context that serves a node: 0 of its own list, else 1 of the main list.
    DisplayList& rebuildListFor(SObject* node, int& context) const;

    DisplayHost m_defaultHost;
    ShapeHitGeometry m_defaultGeometry;
    // Before the nodes: their drawings hold the bitmaps until they go.
    DisplayBitmaps m_bitmaps;
    glimt::render::DisplayRenderer* m_renderer { nullptr };
    glimt::render::RenderUnderlay* m_underlay { nullptr };
    glimt::render::RenderOverlay* m_overlay { nullptr };
    glimt::render::RenderTelemetry* m_renderTelemetry { nullptr };
    HitGeometry* m_geometry { nullptr };
    DisplayHost* m_host;
    PlayerContext* m_context;
    LegacyFieldImages* m_legacyFieldImages { nullptr };
    // Before the nodes: they leave the counts as they are destroyed. Keyed by the movie's
    // address, never read through it (a host may delete a movie before its nodes go).
    std::unordered_map<const ScriptPlayer*, size_t> m_timelineNodes;
    // The nodes that name each timeline: a timeline that goes is cleared from them without a
    // walk over every node (which made the teardown of many sprites quadratic).
    std::unordered_map<const ScriptThread*, std::unordered_set<SObject*>> m_nodesOfThread;
    std::vector<std::shared_ptr<SObject>> m_nodes;
    DisplayListManager m_lists;
    std::unique_ptr<DisplayList> m_mainList;
    ActionList m_actionLists[4];
    TimelineRegistry m_registry;
    TimelineList m_timelineLists[2];
    bool m_cachingPresent { false };
    bool m_pendingUnload { false };
    bool m_rebuildMerge { false };
    bool m_constructInProgress { false };
    ScriptThread* m_noPlacementTimeline { nullptr };
    SObject* m_draggedNode { nullptr };
    std::weak_ptr<SObject> m_mouseTarget;
    uint32_t m_backgroundColor { 0 };
    bool m_textPresent { false };
    uint32_t m_instanceCounter { 0 };
    int m_firstFrameNesting { 0 };
};

} // namespace movie
