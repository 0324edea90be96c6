#pragma once

#include "foundation/geometry/Geometry.h"
#include "movie/display/SObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class DisplayPlayer;
class DisplayListManager;
struct HitProximity;

// The content scale of a list: factor 0 the content scale, 1 the zoom, 2 their product.
class ContentScaleFactors {
public:
    ContentScaleFactors() { reset(); }
    void reset();
    // False for another index, a value not above 0 or an unchanged value.
    bool set(int index, float value);
    float get(int index) const;
    int32_t scale(int32_t value) const;
    int32_t unscale(int32_t value) const;
    foundation::SRECT unscaleRect(const foundation::SRECT& rect) const;
    static void assign(ContentScaleFactors& to, const ContentScaleFactors& from);
    static bool differs(const ContentScaleFactors& a, const ContentScaleFactors& b);

private:
    float m_factors[3];
};

// The button state machine's memory of the button that has the pointer or the focus.
struct ButtonTracker {
    std::weak_ptr<SObject> node;
    int32_t state { 1 };
    const SObject* parentKey { nullptr };
    SCharacter* character { nullptr };
    uint16_t depth { 0 };
    uint16_t ratio { 0 };

    void reset() { *this = ButtonTracker {}; }
};

// The state of a frame rebuild: the old children set aside while the timeline replays, and the
// stack of nodes being rebuilt.
struct RebuildContext {
    // A rebuild of a node inside another's keeps its own set-aside children.
    struct Entry {
        SObject* node;
        SObject* holding;
    };
    std::vector<Entry> stack;
    bool mergePending { false };
};

// Transitions of the button state machine.
enum ButtonTransition {
    IdleToOverUp = 0,
    OverUpToIdle = 1,
    OverUpToOverDown = 2,
    OverDownToOverUp = 3,
    OverDownToOutDown = 4,
    OutDownToOverDown = 5,
    OutDownToIdle = 6,
    IdleToOverDownMenu = 7,
    OverDownToIdleMenu = 8,
};

struct ButtonTransitionInfo {
    int newState;
    uint32_t clipEvent;
    int soundSlot; // -1: none
};
const ButtonTransitionInfo& buttonTransitionInfo(int transition);

// One display tree with its stage: the root node, the stage transform, the hit-test cache, the
// button trackers and the frame-rebuild contexts.
class DisplayList {
public:
    static constexpr int32_t defaultCanvasSize = 2000;

    explicit DisplayList(DisplayPlayer& player);
    ~DisplayList();
    DisplayList(const DisplayList&) = delete;
    DisplayList& operator=(const DisplayList&) = delete;

    DisplayPlayer& player() const { return m_player; }
    SObject* root() const { return m_root; }

    // Returns the list to an empty stage: focus, rebuild contexts and trackers cleared, the
    // root's subtree re-attached.
    void reset();
    // Points the subtree's nodes at this list (their render surface's list).
    void attachSubtree(SObject* node);

    // The stage transform: content twips to device units. Device units are stage twips (20 to
    // a pixel); hit testing compares points in device units times the antialias factor.
    const foundation::MATRIX& stageMatrix() const { return m_stageMatrix; }
    void setStageMatrix(const foundation::MATRIX& matrix);
    int32_t antialiasFactor() const { return m_antialiasFactor; }
    void setAntialiasFactor(int32_t factor);
    // Canvas bounds in device units times the antialias factor.
    const foundation::SRECT& canvasBounds() const { return m_canvasBounds; }
    // The canvas size in pixels.
    void setCanvasSize(int32_t width, int32_t height);
    ContentScaleFactors& contentScale() { return m_contentScale; }

    bool isChanged() const { return m_changed; }
    void setChanged() { m_changed = true; }
    // The renderer has drawn the list.
    void clearChanged() { m_changed = false; }
    // Whether a view with a client shows the list (buttons only react then).
    bool hasView() const { return m_hasView; }
    void setHasView(bool on) { m_hasView = on; }

    // Hit testing (HitTest.cpp): the interactive target under a point in device units (stage
    // twips), or null. A touch also finds a target within two pixels of the point: a finger
    // covers more than the point it reports, a mouse pointer does not.
    enum class PointerSource { Mouse, Touch };
    SObject* hitTestPoint(foundation::SPOINT point, int kind, PointerSource source = PointerSource::Mouse);
    // The topmost node whose drawn geometry holds the point.
    SObject* hitTestShapes(foundation::SPOINT point);
    // The display objects of every visible node whose drawn geometry holds the point.
    std::vector<DisplayObject*> objectsUnderPoint(foundation::SPOINT point);
    void resetHitCache();
    // Scripts' shape tests with a point in stage twips (the root's space): whether the drawn
    // geometry of the node or its visible subtree holds it, and the display objects of every
    // such node, in hit-test order.
    bool shapesHoldStagePoint(SObject& node, foundation::SPOINT stagePoint);
    std::vector<DisplayObject*> objectsUnderStagePoint(SObject& from, foundation::SPOINT stagePoint);
    // How many walks hitTestPoint has made (the cache answers the others).
    uint64_t hitWalkCount() const { return m_hitWalks; }

    // Clears the trackers and the hit cache that hold the node.
    void forgetNode(SObject* node);

    // Buttons (ButtonTracking.cpp).
    bool trackButton(SObject* target, bool pressed, int inputKind);
    void buttonTransition(SObject* button, int transition, int trackerIndex);
    void runButtonActions(SObject* node, int transition);
    ButtonTracker& tracker(int index) { return m_trackers[index]; }

    // Frame rebuild (FrameRebuild.cpp).
    void beginRebuild(SObject* node, int context);
    void finishRebuild(int context);
    SObject* rebuildTop(int context) const;
    RebuildContext& rebuildContext(int context) { return m_rebuild[context]; }
    bool isRebuilding() const { return m_rebuilding; }

    // The focus node and stage focus, as the focus code keeps them.
    SObject* stageFocus() const { return m_stageFocus; }
    void setStageFocus(SObject* node) { m_stageFocus = node; }
    SObject* focusNode() const { return m_focusNode; }
    void setFocusNode(SObject* node) { m_focusNode = node; }
    bool hasTextNodes() const { return m_hasTextNodes; }

private:
    friend struct HitWalk;

    DisplayPlayer& m_player;
    SObject* m_root { nullptr };
    foundation::MATRIX m_stageMatrix {};
    int32_t m_antialiasFactor { 1 };
    foundation::SRECT m_canvasBounds {};
    ContentScaleFactors m_contentScale;
    bool m_changed { false };
    bool m_hasView { true };
    bool m_rebuilding { false };
    bool m_hasTextNodes { false };
    RebuildContext m_rebuild[2];
    ButtonTracker m_trackers[2];
    SObject* m_stageFocus { nullptr };
    SObject* m_focusNode { nullptr };
    SObject* m_focusCandidate { nullptr };
    // The one-entry hit-test cache.
    bool m_hitCacheValid { false };
    int m_hitCacheKind { 0 };
    PointerSource m_hitCacheSource { PointerSource::Mouse };
    foundation::SPOINT m_hitCachePoint { 0, 0 };
    std::weak_ptr<SObject> m_hitCacheResult;
    uint64_t m_hitWalks { 0 };
};

// Every display list of a player, visited by iterators that survive removals during the walk.
class DisplayListManager {
public:
    class Iterator {
    public:
        Iterator(DisplayListManager& manager, bool registered);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next list, or null at the end (also after a removal).
        DisplayList* next();
        void restart();

    private:
        friend class DisplayListManager;
        DisplayListManager& m_manager;
        size_t m_current { 0 };
        bool m_ended { false };
        bool m_registered;
    };

    void add(DisplayList* list);
    void remove(DisplayList* list);

private:
    void endIterators();

    std::vector<DisplayList*> m_lists; // head first
    std::vector<Iterator*> m_iterators;
};

} // namespace movie
