#pragma once

#include "player/input/InputEvents.h"
#include "player/input/InputTree.h"

#include <cstdint>
#include <vector>

namespace player::input {

// What the callers pass as the kind of a pointer input.
enum class MouseInput : int {
    Move = 1,
    Reevaluate = 2, // over/out at the stored pointer position, once per frame
    Press = 3,
    Release = 4,
    Leave = 5, // no hit test: everything under the pointer rolls out
    SecondaryPress = 6,
    SecondaryRelease = 7,
    MiddlePress = 8,
    MiddleRelease = 9,
    PlatformDoubleClick = 10,
    LockedMove = 11, // x and y are the movement
};

// One pointer drag: the node, its anchor (device coordinates) and its bounds in twips of the parent's
// space (xmin 0x7FFFFFF: unbounded). A touch point keeps one of its own.
struct DragState {
    InputNodePtr node;
    bool dragging { false };
    foundation::SPOINT anchor { 0, 0 };
    foundation::SRECT bounds { foundation::SRECT::empty() };
};

// Turns pointer input into mouse events: hit testing, the target, press and click bookkeeping (click,
// double click, release outside), over/out bookkeeping (mouseOver, mouseOut, rollOver, rollOut), the
// pointer drag with its drop target. Every reference to a node is weak.
class MouseDispatcher {
public:
    MouseDispatcher(InputHost& host, InputListener& listener);

    // x and y in device coordinates (the movement for LockedMove); clickCount -1 leaves counting to
    // the player. True when an event found a listener. defaultPrevented receives the press event's
    // state for presses, false otherwise.
    bool dispatchMouseEvent(
        InputScene& scene, MouseInput kind, int32_t x, int32_t y, int32_t clickCount, bool* defaultPrevented = nullptr);

    // Button-down flags (primary, secondary, middle); the view sets them.
    void setButtonDown(int button, bool down) { m_buttonDown[button] = down; }
    bool anyButtonDown() const { return m_buttonDown[0] || m_buttonDown[1] || m_buttonDown[2]; }
    foundation::SPOINT pointerPosition() const { return m_pointerPosition; }
    void setPointerPosition(foundation::SPOINT point) { m_pointerPosition = point; }

    // Drag. Bounds in pixels of the parent's space; lockCenter and hasBounds count only when exactly 1.
    void startDrag(InputScene& scene, const InputNodePtr& node, int lockCenter, int hasBounds, int32_t left,
        int32_t top, int32_t right, int32_t bottom);
    void stopDrag();
    // Moves the dragged node for a new pointer position; a clamped move rewrites the point.
    void dragMove(foundation::SPOINT* point);
    void updateDropTarget();
    const DragState& drag() const { return m_drag; }
    DragState& dragForUpdate() { return m_drag; }
    InputScene* dragScene() const { return m_dragScene; }

    // The node the pointer is over (null when none or gone).
    InputNodePtr overTarget() const { return m_overTarget.lock(); }
    // The display list's removal of the over target's node hands its ancestor chain here.
    void saveRollChain(std::vector<InputNodePtr> chain);

private:
    struct ButtonTargets {
        InputNodeRef press;
        InputNodeRef lastClick;
    };
    void pressButton(class EventEmitter& emit, ButtonTargets& button, const InputNodePtr& under, const char* type,
        int32_t clickCount, foundation::FloatPoint point);
    void releasePrimary(class EventEmitter& emit, const InputNodePtr& under, const InputNodePtr& hit,
        int32_t clickCount, foundation::FloatPoint point);
    void releaseOther(class EventEmitter& emit, ButtonTargets& button, const InputNodePtr& under, bool middle,
        int32_t clickCount, foundation::FloatPoint point);
    void updateOverOut(
        class EventEmitter& emit, const InputNodePtr& target, const InputNodePtr& hit, foundation::FloatPoint point);

    InputHost& m_host;
    InputListener& m_listener;
    bool m_buttonDown[3] { false, false, false };
    DragState m_drag;
    InputScene* m_dragScene { nullptr };
    foundation::SPOINT m_pointerPosition { 0, 0 };
    InputNodeRef m_overTarget;
    ButtonTargets m_primary;
    ButtonTargets m_secondary;
    ButtonTargets m_middle;
    int32_t m_lastClickTime { 0 };
    std::vector<InputNodeRef> m_savedRollChain;
};

// Drag bounds from pixels: times 20 and ordered; unbounded unless hasBounds is exactly 1.
foundation::SRECT dragBoundsFromPixels(int hasBounds, int32_t left, int32_t top, int32_t right, int32_t bottom);

} // namespace player::input
