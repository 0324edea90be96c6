#pragma once

#include "foundation/geometry/Geometry.h"

#include <cstdint>

namespace legacy {
class LegacyStage;
}

namespace movie {

class SObject;

// What the player around a legacy engine gives it beyond the display list: its clock and frame
// timing (which the interval timers and socket time-outs follow), the pointer of its view with
// the drag that follows it, the view's keyboard focus and the stage the view shows. A player
// without a view still has a clock and a stage; it answers no pointer and starts no drag.
class LegacyEngineHost {
public:
    virtual ~LegacyEngineHost() = default;

    // The player's millisecond clock, the frame interval in milliseconds and the time the next
    // frame is due on that clock.
    virtual double timeMs() const = 0;
    virtual double frameInterval() const = 0;
    virtual double nextFrameTime() const = 0;
    // Whether timers faster than one 60 Hz tick count as one tick.
    virtual bool capsTimers() const { return true; }

    // The pointer in the root's twips (the stage's coordinates before the view's transform);
    // false when no view takes a pointer.
    virtual bool pointerPosition(foundation::SPOINT* twips) const = 0;
    // Drags the node with the pointer, its centre locked to it or keeping its offset, inside the
    // bounds when given (pixels of the parent's space: left, right, top and bottom as the
    // rectangle's sides, in any order); false when nothing can drag it.
    virtual bool startDrag(SObject& node, bool lockCenter, const foundation::SRECT* bounds) = 0;
    virtual void stopDrag() = 0;
    virtual SObject* draggedNode() const = 0;
    // Moves the dragged node to where the pointer is now (after a script moved it).
    virtual void updateDrag() = 0;
    // What lay under the dragged node at its last drag step, or null.
    virtual SObject* dropTargetOf(const SObject& node) const = 0;

    // The view's keyboard focus moves to the node (null: none), as a script moved it; the view
    // tells the engine of the focus change the way it tells it of the user's (focusMoved).
    virtual void moveKeyboardFocus(SObject* node) = 0;
    // The stage the view shows.
    virtual legacy::LegacyStage& stage() = 0;
};

} // namespace movie
