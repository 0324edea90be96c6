#pragma once

namespace lab {

// --- The connecting tube: drawn from the mouth of one vessel to the mouth of another.

// What the tube reads of a vessel view to find its mouth.
struct TubeVessel {
    double x = 0, y = 0;                 // the view on the bench
    double artX = 0, artY = 0;           // its art's place in the view
    double artScaleX = 1, artScaleY = 1; // its art's scale
    bool stopperShown = false;           // a test tube whose stopper shows
};

struct TubePoint {
    double x = 0, y = 0;
};

// A vessel's mouth relative to the tube at (tubeX, tubeY), in local units times the display
// scale r: 230 art units above the art's origin (scaled by the art's horizontal scale, as the
// glass is drawn), moved onto the stopper of a closed test tube.
TubePoint tubeEnd(const TubeVessel& vessel, double tubeX, double tubeY, double r);
// The body's rotation in degrees, pointing from one end to the other (0 straight up, 180
// straight down); ends exactly level or exactly plumb keep the previous rotation.
double tubeRotation(TubePoint from, TubePoint to, double previous);
// The body's length in local units between two ends given in units times r.
double tubeLength(TubePoint from, TubePoint to, double r);

// --- Transfers of matter by the dropper and the spoon.

// The mass that can leave a source holding `held` when `wanted` is asked for: never more than
// the source holds, never negative, none when either is not a number.
double transferableMass(double wanted, double held);

// One step of the dropper's squeeze gesture: the touch at stageY against the dropper's y.
struct DropperSqueeze {
    enum class Action { None, Frame, TakeUp, Release };
    Action action = Action::None;
    int frame = 0; // the bulb's frame for Action::Frame
};
// The empty dropper takes up when the touch rises 70 above its y; the full one releases when
// the touch comes down 40.5 below it. Halves round up; a touch that is not a number moves
// nothing.
DropperSqueeze dropperSqueeze(bool full, double dropperY, double stageY);

// What one step of the spoon's turn gesture does, by the step's angle in degrees and the
// volume the spoon holds.
struct SpoonTurn {
    enum class Action { None, Scoop, Pour };
    Action action = Action::None;
    double amount = 0; // Scoop: mass of each solid taken; Pour: share of each matter given, 0 to 1
};
// Turning one way scoops (while the spoon holds less than 5) a thirtieth of the angle; turning
// the other way pours (while it holds anything) a thirtieth of the angle as a share, never more
// than all of it.
SpoonTurn spoonTurn(double stepDegrees, double heldVolume);
// The spoon's art turns 1.3 times the gesture, kept between -30 and 90 degrees.
double spoonArtRotation(double current, double stepDegrees);

} // namespace lab
