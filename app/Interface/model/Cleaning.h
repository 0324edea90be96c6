#pragma once

namespace lab {

// Wiping the bench after an explosion and the sweep that clears its debris. The wipe follows
// the finger; the sweep runs by itself, one step a frame, easing towards a target far right of
// the screen.

// The sponge is dragged from where the press found it up to this far to the right, at its own
// height: never left of the start, up or down.
inline constexpr double kWipeRange = 1000;
// The sweep closes a fifth of what remains to x 1500 every frame and ends once it has swept
// more than 1200; the brush then rests hidden at x 595.
inline constexpr double kSweepTarget = 1500;
inline constexpr double kSweepEase = 0.2;
inline constexpr double kSweepEnd = 1200;
inline constexpr double kBrushRestX = 595;

// The sponge's drag bounds for a press with the sponge at (x, y): a rectangle 1000 wide and 0
// high.
struct WipeBounds {
    double x, y, width, height;
};
WipeBounds wipeBounds(double spongeX, double spongeY);

// A move of the wipe: the step passed to the bench (the pointer's travel since the last step),
// or nothing while the sponge has not moved right of where the press found it.
struct WipeStep {
    bool passed;
    double step;
};
WipeStep wipeStep(double spongeX, double pressSpongeX, double pointerX, double lastPointerX);

// A release starts the sweep only when the pointer ended right of the last step passed.
bool releaseStartsSweep(double pointerX, double lastPointerX);

// One frame of the sweep from the distance swept so far and the brush's x. The debris moves by
// the step of the swept distance, not by the brush's own motion, so every sweep takes as many
// frames whatever the brush's start.
struct SweepFrame {
    double step;
    double swept;
    double brushX;
    bool done;
};
SweepFrame sweepFrame(double swept, double brushX);

} // namespace lab
