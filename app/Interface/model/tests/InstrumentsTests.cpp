/*
 * Checks the bench instruments' arithmetic: sound panning, the pH panel, the stirring rod, parking
 * places and the table of instrument names. The functions keep nothing between calls, so the rod
 * test carries the angles from move to move itself. A pH reading is clamped first, and the clamped
 * value then goes to the colour and pointer functions.
 */
#include "app/Interface/model/Instruments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace lab {
namespace {

constexpr double kUnreadable = std::numeric_limits<double>::quiet_NaN();

TEST(Instruments, SoundPanFollowsTheFingerAcrossTheStage)
{
    struct Case {
        double x, pan;
    };
    // The pan is x / 512 - 1, so the middle of a stage 1024 wide is 0.
    const Case cases[] = { { 0, -1 }, { 256, -0.5 }, { 512, 0 }, { 768, 0.5 }, { 1024, 1 } };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(toolSoundPan(c.x), c.pan) << c.x;
}

// Each row: a reading as the vessel gives it, the clamped reading, the scale's colour and the
// pointers' x.
TEST(Instruments, PhReadingClampsAndPicksItsColourAndPointer)
{
    struct Case {
        double reading, clamped;
        uint32_t color;
        double pointer;
    };
    // The pointer's x is 10.7 x pH - 137, so 7 gives 74.9 - 137 = -62.1. Colours change at whole
    // numbers, with the lower bound included: 1.999 keeps the colour of 1, and 13 and 14 share the
    // last one.
    const Case cases[] = {
        { 0.5, 1, 0xB83500, -126.3 },
        { -3, 1, 0xB83500, -126.3 },
        { 1, 1, 0xB83500, -126.3 },
        { 1.999, 1.999, 0xB83500, -115.6107 },
        { 2, 2, 0xE13700, -115.6 },
        { 3.5, 3.5, 0xF35601, -99.55 },
        { 4, 4, 0xFA7E02, -94.2 },
        { 5, 5, 0xFBBB01, -83.5 },
        { 6, 6, 0xFCE001, -72.8 },
        { 7, 7, 0xCAE700, -62.1 },
        { 8, 8, 0x7BC000, -51.4 },
        { 9, 9, 0x057E0A, -40.7 },
        { 10, 10, 0x1B7281, -30 },
        { 11, 11, 0x3062F4, -19.3 },
        { 12, 12, 0x2D0490, -8.6 },
        { 12.99, 12.99, 0x2D0490, 1.993 },
        { 13, 13, 0x080046, 2.1 },
        { 14, 14, 0x080046, 12.8 },
        { 20, 14, 0x080046, 12.8 },
    };
    for (const Case& c : cases) {
        double p = clampedPh(c.reading);
        EXPECT_DOUBLE_EQ(p, c.clamped) << c.reading;
        EXPECT_EQ(phColor(p), c.color) << c.reading;
        EXPECT_NEAR(phPointerX(p), c.pointer, 1e-9) << c.reading;
    }
    // Clamping lets NaN through, so the colour function must cope with it.
    EXPECT_TRUE(std::isnan(clampedPh(kUnreadable)));
    EXPECT_EQ(phColor(kUnreadable), 0x080046u);
    // Values under 1 fall through to the colour of the top band, which is why a low reading must
    // be clamped before its colour is picked.
    EXPECT_EQ(phColor(0.99), 0x080046u);
}

TEST(Instruments, PhBarFadesInByATenthUpToEightTenths)
{
    struct Case {
        double alpha, next;
    };
    // The limit is tested before the tenth is added, so 0.75 still goes to 0.85, while 0.8 stays.
    const Case cases[] = { { 0, 0.1 }, { 0.5, 0.6 }, { 0.75, 0.85 }, { 0.8, 0.8 }, { 1, 1 } };
    for (const Case& c : cases)
        EXPECT_NEAR(phFadeIn(c.alpha), c.next, 1e-12) << c.alpha;
}

// Each row: the finger's x on successive moves over a vessel at x 300, whether the contents mix
// on that move and the rod's angle after it. A move compares the angle the previous move left
// with the one kept at the last change, then leans the rod anew.
TEST(Instruments, RodLeansAQuarterDegreePerUnitAndMixesWhileTheAngleChanges)
{
    struct Case {
        double fingerX;
        bool mixes;
        double angle;
    };
    // The angle is (finger x - 300) / 4. The fifth move finds -10 left by the fourth and 10 kept,
    // so it mixes, although its own angle is 0; the sixth then compares 0 with the kept -10 and
    // mixes again.
    const Case cases[] = {
        { 340, false, 10 },
        { 340, true, 10 },
        { 340, false, 10 },
        { 260, false, -10 },
        { 300, true, 0 },
        { 300, true, 0 },
        { 300, false, 0 },
    };
    double kept = 0, angle = 0;
    for (const Case& c : cases) {
        // The comparison has to come before the new lean. Swapped, each move would judge its own
        // angle and the mixing would come one move early.
        RodStir stir = rodStir(kept, angle);
        kept = stir.previousAngle;
        angle = rodAngle(c.fingerX, 300);
        EXPECT_EQ(stir.mixes, c.mixes) << c.fingerX;
        EXPECT_DOUBLE_EQ(angle, c.angle) << c.fingerX;
    }
}

TEST(Instruments, ParkingPlacesAndTheDropperUnderTheFinger)
{
    // The rod's last argument shifts it sideways, 300 - 12 = 288; both tools park 150 above the
    // vessel's y.
    Point2 rod = rodParking(300, 500, -12);
    EXPECT_DOUBLE_EQ(rod.x, 288);
    EXPECT_DOUBLE_EQ(rod.y, 350);
    Point2 dropper = dropperParking(300, 500);
    EXPECT_DOUBLE_EQ(dropper.x, 340);
    EXPECT_DOUBLE_EQ(dropper.y, 350);
    struct Case {
        bool sucked;
        double x, y;
    };
    // The dropper sits 22 left of the finger, and 190 below it when filled but 100 when not.
    const Case cases[] = { { true, 178, 490 }, { false, 178, 400 } };
    for (const Case& c : cases) {
        Point2 p = dropperUnderFinger(200, 300, c.sucked);
        EXPECT_DOUBLE_EQ(p.x, c.x) << c.sucked;
        EXPECT_DOUBLE_EQ(p.y, c.y) << c.sucked;
    }
}

TEST(Instruments, EachInstrumentHasItsFlagMarkAndReportWord)
{
    struct Case {
        Instrument instrument;
        const char *flag, *mark, *word;
        StartFlag start;
    };
    const Case cases[] = {
        { Instrument::Freezer, "iFrz", "mFrz", "FREEZE", StartFlag::Toggled },
        { Instrument::Igniter, "iIgn", "mIgn", "BURN", StartFlag::Toggled },
        { Instrument::PhPanel, "ipH", "mPh", "TESTPH", StartFlag::Toggled },
        { Instrument::Thermometer, "iDt", "mDt", "TESTDT", StartFlag::Set },
        { Instrument::GlassRod, "iGr", "mGr", "STIR", StartFlag::Set },
        { Instrument::Dropper, "iDr", "mDr", nullptr, StartFlag::Set },
    };
    for (const Case& c : cases) {
        const InstrumentRow& row = instrumentRow(c.instrument);
        // The row must carry the instrument it was asked for, which catches a table whose order no
        // longer fits the lookup.
        EXPECT_EQ(row.instrument, c.instrument);
        EXPECT_STREQ(row.benchFlag, c.flag);
        EXPECT_STREQ(row.menuMark, c.mark);
        EXPECT_EQ(row.startFlag, c.start) << c.flag;
        // The dropper has no report word, so code that reads this field must allow for null.
        if (c.word)
            EXPECT_STREQ(row.reportWord, c.word);
        else
            EXPECT_EQ(row.reportWord, nullptr) << c.flag;
    }
    // A row added to the table without a case here fails this count.
    EXPECT_EQ(instrumentRows().size(), std::size(cases));
}

} // namespace
} // namespace lab
