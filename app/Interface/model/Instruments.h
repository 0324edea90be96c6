#pragma once

#include <cstdint>
#include <span>

namespace lab {

// The hand-held instruments of the tools page: what each one shares with the others (its bench
// flag, its mark on the lab menu, its report word, where it tests the bench) and the plain
// geometry and tables of their readings.

enum class Instrument { Freezer, Igniter, PhPanel, Thermometer, GlassRod, Dropper };

// How the instrument's start treats its flag on the bench: toggled (a second start turns it off
// and ends there) or set.
enum class StartFlag { Toggled, Set };

struct InstrumentRow {
    Instrument instrument;
    const char* benchFlag;  // the bench's flag while the instrument is in use
    StartFlag startFlag;
    const char* menuMark;   // its mark on the lab menu's marks page
    const char* reportWord; // the ActionType constant of its report step, or null
};
const InstrumentRow& instrumentRow(Instrument instrument);
std::span<const InstrumentRow> instrumentRows();

// The lab menu's page that carries the instruments' marks.
inline constexpr double kMarksPage = 5;

// The loop of the freezer's and the flame's sounds: as good as endless.
inline constexpr int32_t kToolSoundLoops = 9999;
inline constexpr double kFreezerVolume = 1;
inline constexpr double kIgniterVolume = 0.6;
// The pan of a tool's sound by the finger's x on the 1024-wide stage: -1 at the left edge, 0 in
// the middle, +1 at the right edge.
double toolSoundPan(double stageX);

// The flame burns this far above the finger: the igniter tests the bench there.
inline constexpr double kFlameAbove = 20;

// The igniter's clip frames.
enum class FlameFrame : int32_t { Idle = 1, Lit = 2, Out = 3, Blast = 4, More = 5 };
// The freezer's clip frames.
enum class FreezerFrame : int32_t { Idle = 1, Spraying = 2 };

// The pH panel: frames of its clip, the reading clamped to the scale, the scale's colour and the
// pointers' place.
enum class PhFrame : int32_t { Closed = 1, Opening = 2, Ready = 7, Measuring = 8, Reading = 20 };
// The reading kept within [1, 14]; a reading that is not a number stays one.
double clampedPh(double p);
// The colour of the scale for a reading: one colour per unit from 1 up to 13, the last colour
// for 13 and above, below 1 or not a number.
uint32_t phColor(double p);
// The x of both pointers: -126.3 at pH 1 to 12.8 at pH 14.
double phPointerX(double p);
// The bar and pointers fade in by a tenth a frame until they reach 0.8: the new alpha.
double phFadeIn(double alpha);

// The glass rod: it tests the bench 50 below the finger, parks 150 above the vessel's origin
// over its glass, leans a quarter of a degree per unit the finger is right of the vessel, and
// keeps the contents mixing while that angle changes from move to move.
inline constexpr double kRodReach = 50;
inline constexpr double kParkAbove = 150;
double rodAngle(double fingerX, double vesselX);
struct RodStir {
    bool mixes;          // the contents mix on this move
    double previousAngle; // the angle kept for the next move
};
RodStir rodStir(double previousAngle, double currentAngle);
struct Point2 {
    double x, y;
};
Point2 rodParking(double vesselX, double vesselY, double glassX);

// The dropper: it tests the bench 100 below the finger and parks 40 right of the vessel's origin,
// 150 above it; given back to the finger it hangs 22 left of it and 100 below (190 with a
// take-up in it, when its action clip shows the liquid held).
inline constexpr double kDropperReach = 100;
inline constexpr double kDropperHeldFrame = 17;
inline constexpr double kDropperEmptyFrame = 1;
Point2 dropperParking(double vesselX, double vesselY);
Point2 dropperUnderFinger(double fingerX, double fingerY, bool sucked);

} // namespace lab
