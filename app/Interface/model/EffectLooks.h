#pragma once

namespace lab {

// The random looks the effect clips give themselves so that copies side by side do not move in
// step: each value comes from one draw r of the script's Math.random, in [0, 1), and is computed
// exactly as the clips' frame scripts state it (the same operations in the same order), so a
// seeded run of the clips can be checked against these.

// A random frame from first to first + span: round(r × span) + first, the two ends half as
// often as the others. A random start among n frames is randomFrame(r, n - 1, 1).
double randomFrame(double r, double span, double first);

// A tilt or offset centred on 0: r × range − range / 2 (from −range/2 to just under range/2).
double centredDraw(double r, double range);

// Widths and shades by clip.
double smokeWidth(double r);           // 0.5 to just under 1
double starWidth(double r);            // just above 0 to 0.5
double starAlpha(double r);            // 0.2 to just under 1
double burstWidth(double r);           // just above −1 to 1: mirrored about half of the time
double precipitateAspect(double r);    // 0.9 to just under 1.1

// The star's height is one and a half times its width.
inline constexpr double kStarAspect = 1.5;

// A growing effect narrows by 0.03 a frame during its narrowing stretch while wider than 1.5.
inline constexpr double kNarrowLimit = 1.5;
inline constexpr double kNarrowStep = 0.03;
double narrowedWidth(double scaleX);

// The flame's effects sit 35 above the igniter's touch point; the freezer's dot 40 below the
// freezer's.
inline constexpr double kFlameRise = 35;
inline constexpr double kFreezeDrop = 40;

// A bubble that reaches its last frame on the stage plays again from frame 1 (a new look) when
// the draw is under 0.8; otherwise it skips ahead from frame 30.
inline constexpr double kBubbleRestartChance = 0.8;

} // namespace lab
