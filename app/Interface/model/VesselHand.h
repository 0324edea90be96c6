#pragma once

#include <string>

namespace lab {

// The hand on a vessel: when a drag lifts it, how a carried vessel counts shaking, how its
// body rises and settles, and when a hold opens the magnified view.

// A move lifts the vessel once the finger is more than this many pixels from where the drag
// began.
inline constexpr double kLiftDistance = 10;
bool liftsVessel(double fromX, double fromY, double toX, double toY);

// The test tube and the funnel neither rise when picked up nor sound when put down.
bool risesWhenCarried(const std::string& type);

// A vessel taken from the menu and let go above this height is over the menu and goes again.
inline constexpr double kMenuBottom = 300;
bool isOverMenu(double y);

// Shaking: a frame in which the carried vessel moved more than 10 pixels across or down counts;
// from the fourth such frame in a row the contents are stirred, and one calm frame stops it.
inline constexpr double kMixDistance = 10;
struct ShakeStep {
    double mixTime; // shaken frames in a row after this frame
    bool stops;     // a calm frame: stirring stops
    bool stirs;     // stirring goes on this frame
};
ShakeStep shakeStep(double mixTime, double dx, double dy);

// One frame of the body rising 10 pixels above its rest offset at 3 pixels a frame, or settling
// back onto it: the body's new y and whether the motion is over.
struct BodyStep {
    double y;
    bool done;
};
BodyStep raiseStep(double bodyY, double restY);
BodyStep lowerStep(double bodyY, double restY);

// A hold over a vessel opens the magnified view on the frame the count passes this.
inline constexpr double kZoomHoldFrames = 45;
bool holdOpensZoom(double frames);

} // namespace lab
