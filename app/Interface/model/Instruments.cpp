/*
 * Holds the table of what each hand-held instrument uses on the bench, and computes their sound
 * pan, pH display, angles and positions. The caller keeps the values that carry over between moves
 * or frames, such as the rod's last angle and the panel's alpha.
 */
#include "app/Interface/model/Instruments.h"

#include <algorithm>
#include <cmath>

namespace lab {

namespace {

// Rows must stand in the enum's order, because instrumentRow indexes by the enum's value and does
// not check the instrument field.
const InstrumentRow kInstrumentRows[] = {
    { Instrument::Freezer, "iFrz", StartFlag::Toggled, "mFrz", "FREEZE" },
    { Instrument::Igniter, "iIgn", StartFlag::Toggled, "mIgn", "BURN" },
    { Instrument::PhPanel, "ipH", StartFlag::Toggled, "mPh", "TESTPH" },
    { Instrument::Thermometer, "iDt", StartFlag::Set, "mDt", "TESTDT" },
    { Instrument::GlassRod, "iGr", StartFlag::Set, "mGr", "STIR" },
    // The dropper records its own steps.
    { Instrument::Dropper, "iDr", StartFlag::Set, "mDr", nullptr },
};

// The scale from pH 1 up: each colour holds from its unit to below the next.
constexpr uint32_t kPhScale[] = {
    0xB83500, 0xE13700, 0xF35601, 0xFA7E02, 0xFBBB01, 0xFCE001,
    0xCAE700, 0x7BC000, 0x057E0A, 0x1B7281, 0x3062F4, 0x2D0490,
};
constexpr uint32_t kPhBeyondScale = 0x080046;

} // namespace

const InstrumentRow& instrumentRow(Instrument instrument)
{
    return kInstrumentRows[static_cast<int>(instrument)];
}

std::span<const InstrumentRow> instrumentRows()
{
    return kInstrumentRows;
}

double toolSoundPan(double stageX)
{
    // The factor is 1/512, so x = 768 pans to 0.5.
    return (stageX - 512) * 0.001953125;
}

double clampedPh(double p)
{
    if (std::isnan(p))
        return p;
    return std::min(std::max(p, 1.0), 14.0);
}

uint32_t phColor(double p)
{
    for (int unit = 1; unit <= 12; ++unit) {
        // A reading of 7.4 matches unit 7 and takes the seventh colour; one that is not a number
        // fails every comparison and falls through.
        if (p >= unit && p < unit + 1)
            return kPhScale[unit - 1];
    }
    return kPhBeyondScale;
}

double phPointerX(double p)
{
    return p * 10.7 - 137;
}

double phFadeIn(double alpha)
{
    // The test comes before the step, so 0.75 still rises to 0.85 and then holds.
    return alpha < 0.8 ? alpha + 0.1 : alpha;
}

double rodAngle(double fingerX, double vesselX)
{
    return (fingerX - vesselX) * 0.25;
}

RodStir rodStir(double previousAngle, double currentAngle)
{
    // Compared exactly, so any change of angle mixes; the caller must pass the returned angle back
    // on the next move.
    if (previousAngle == currentAngle)
        return { false, previousAngle };
    return { true, currentAngle };
}

Point2 rodParking(double vesselX, double vesselY, double glassX)
{
    return { vesselX + glassX, vesselY - kParkAbove };
}

Point2 dropperParking(double vesselX, double vesselY)
{
    return { vesselX + 40, vesselY - kParkAbove };
}

Point2 dropperUnderFinger(double fingerX, double fingerY, bool sucked)
{
    return { fingerX - 22, fingerY + (sucked ? 90 + kDropperReach : kDropperReach) };
}

} // namespace lab
