#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lab {

// The geometry and timing of a vessel's substance layers, the tags that label them and the
// flame over a burning layer. Amounts are counted in frames: every step here is one frame.

// --- Substance layers

// A layer's body is 40 wide in a test tube and 94.55 in every other vessel (the inside of the
// glass); a full vessel draws the body 85 high.
inline constexpr double kTubeLayerWidth = 40;
inline constexpr double kLayerWidth = 94.55;
inline constexpr double kFullLayerHeight = 85;
double layerBaseWidth(bool testTube);

// The middle piece's height for a volume in a vessel of the capacity, rounded as the script
// language rounds (halves up). A capacity of 0 or less draws nothing.
double layerBodyHeight(double volume, double capacity);

// The body's width in a glass turned by the rotation (degrees): wider by 1/cos of the angle,
// and twice the width once the glass is turned to -60 degrees or beyond.
double layerBodyWidth(double baseWidth, double glassRotation);

// The body's three pieces stand on each other: the middle on the bottom piece, the top on the
// middle. The ys of the middle and the top piece.
struct LayerPieces {
    double middleY;
    double topY;
};
LayerPieces stackLayerPieces(double bottomY, double bottomHeight, double middleHeight);

// Only a living solid, liquid or dissolved layer takes room in its vessel's stack.
bool layerTakesRoom(bool alive, double state);

// What a layer adds to its vessel's stack: the whole body height in mode 2, half of it in any
// other mode; nothing for a layer that is gone or neither solid, liquid nor dissolved.
double layerStackShare(bool alive, double state, double middleHeight, double mode);

// The growth of a layer after a pour: a new portion grows from nothing, an existing one from
// what it showed when its volume rose by more than 10 mL. Each frame the shown volume moves
// 30 % of the way to the target plus 5, and once it reaches the target it stops there.
inline constexpr double kGrowthThreshold = 10;
bool growthStarts(double target, double lastShown);
struct GrowthStep {
    double shown;
    bool done;
};
GrowthStep growthStep(double shown, double target);

// A look fading in: the alpha's step each frame, by what is shown.
enum class FadeKind { Mixing, Dissolved, Plain };
struct FadeStep {
    double alpha;
    bool done;
};
FadeStep fadeInStep(double alpha, FadeKind kind);

// A dissolved substance colours the water by its concentration against its solubility (mass
// per 100 of water): paler below saturation, its full alpha at or above it.
double dissolvedAlpha(double fullAlpha, double volume, double waterVolume, double solubility);

// The surface line over the body: a test tube's is scaled to 0.3 and raised by 14 more.
struct SurfacePlace {
    double y;
    double scale;
    bool takesTopWidth; // its width is that of the body's top piece
};
SurfacePlace surfacePlace(double middleHeight, bool testTube);

// A layer of gas is tinted with its colour at alpha 0.2; a white gas is not tinted at all.
inline constexpr uint32_t kWhite = 0xFFFFFF;
double gasTintAlpha(uint32_t colour);

// The liquid's colour alpha: its second alpha, or its first when the second is 1.
double liquidColourAlpha(double alpha, double secondAlpha);

// A flame's alpha: the ignition alpha, at most 1.
double flameAlpha(double ignitionAlpha);

// --- Content labels

// A layer's tag: its name's size by the length of the name, and its colour by the state code
// (the four state colours of the domain; any other state is NaN, drawn black).
double labelNameSize(size_t nameLength);
double labelStateColour(double state, const double stateColours[4]);
uint32_t labelTextColour(double colour);

// The tags stack upward from y 0, each overlapping the one below by 5; given the heights of the
// tags from the highest layer index down, their ys, and the board behind them (shown only
// under tags: its middle piece's height and its top piece's y).
struct LabelStack {
    std::vector<double> ys;
    double sum { 0 };
    bool sizesBoard { false };
    double boardMiddleHeight { 0 };
    double boardTopY { 0 };
};
LabelStack stackLabels(const std::vector<double>& heights);

// --- Flames

// A flame is at most 30 particles, each offset across by a whole unit from -4 to 4, stretched
// 0.9 to 1.9 tall in steps of 0.05 and 0.2 to 1 opaque, from three uniform numbers in [0, 1).
inline constexpr int kFlameParticles = 30;
struct FlameParticle {
    double x;
    double scaleY;
    double alpha;
};
FlameParticle flameParticle(double across, double tall, double opaque);

} // namespace lab
