#pragma once

#include <string>
#include <vector>

namespace lab {

// The board over the selected bench item, the stand's ring and its heat readout, and the
// magnifying lens: their pages, fades, limits and placements.

// --- The control board

// A button of a board page and the handler its press calls.
struct BoardButton {
    const char* button;
    const char* handler;
};

// The page the board shows for an item's kind and the buttons bound when it goes there.
struct BoardPage {
    std::string label;
    std::vector<BoardButton> buttons;
};
BoardPage boardPage(const std::string& type);

// The buttons the board's frame scripts bind on its 2nd and 10th frames (none elsewhere).
std::vector<BoardButton> boardFrameButtons(int frame);
// The frames (from 1) that carry those scripts.
inline constexpr int kBoardVesselFrame = 2;
inline constexpr int kBoardFunnelFrame = 10;

// One frame of the board's fade: 0.1 of alpha a frame towards shown or hidden. A hidden board
// that reached alpha 0 turns invisible and stops its per-frame work.
struct BoardFade {
    double alpha;
    bool visible;
    bool running;
};
BoardFade boardFadeStep(double alpha, bool shown, bool visible);

// --- The stand's ring

// The ring slides along the rod in the stand drawing's coordinates: x stays -90, y runs from
// -340 (top) to -130 (bottom). It is put on the stand at y -200.
inline constexpr double kRingX = -90;
inline constexpr double kRingTop = -340;
inline constexpr double kRingTravel = 210;
inline constexpr double kRingBottom = kRingTop + kRingTravel;
inline constexpr double kRingRestY = -200;
// Where the ring's gauze sits on it.
inline constexpr double kGauzeX = 68;

// The heat a ring at height y gets from a heater of the given top temperature: all of it at
// -163, falling off as a Gaussian of width constant 30000; rounded half up to a whole degree.
inline constexpr double kRingHottestY = -163;
inline constexpr double kRingHeatSpread = 30000;
double ringHeat(double ringY, double maxCap);
// The readout's text: the heat followed by the degree sign and C.
std::string ringHeatText(double ringY, double maxCap);

// Where the board stands while it follows a ring: under the ring, and 400 units further right
// (on frame 2 of its background) when the stand is near the bench's left edge.
struct RingReadout {
    double x, y;
    int backgroundFrame;
};
inline constexpr double kReadoutLeftEdge = 300;
RingReadout ringReadout(double standX, double standY, double ringX, double ringY, double scaleX, double scaleY);

// --- The magnifier

// The two lenses: the normal one under the finger at twice the size, and the adding one, kept
// on the target's column, at four times. Each opens from its first frame and rests on its last;
// the picture shows only on a resting frame.
struct LensMode {
    int openFrame;
    int restFrame;
    double scale;
    double offsetX, offsetY; // the picture's offset from the lens
};
LensMode lensMode(bool adding);
bool lensShowsPicture(int frame);
inline constexpr int kLensClosedFrame = 1;
// Size of each drawn picture, in pixels.
inline constexpr int kLensPictureWidth = 400;
inline constexpr int kLensPictureHeight = 610;

// The drawing transform of a target: moved by its drawing's width and 0.6 of its height plus
// 40, then scaled by the lens's factor (translation included).
struct LensMatrix {
    double a, d, tx, ty;
};
LensMatrix lensMatrix(bool adding, double drawingWidth, double drawingHeight);

// The picture's place in the lens: it moves against the lens by twice the lens's offset from
// the target, centred on the lens's offset.
struct LensPoint {
    double x, y;
};
LensPoint lensPicturePlace(bool adding, double lensX, double lensY, double targetX, double targetY,
    double pictureWidth, double pictureHeight);

} // namespace lab
