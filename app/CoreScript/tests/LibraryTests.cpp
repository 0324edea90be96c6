// The library's symbol and sound classes in the headless player, over the library movie (the
// apparatus, the tools, screens, overlays and labels, and the sounds): every sound class plays
// a sound that is heard; the frame scripts stop the clips on their frames or take them away;
// the screens' buttons hide them and fade the share pane in; the named children fill the fields;
// the formula font carries the ring glyphs. The symbols' table is checked against the movie by
// library_symbols.py (CTest lab.library_symbols).

#include "LabScripts.h"
#include "player/globals/CTGlobals.h"
#include "player/tests/SinkSoundMix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace player::testing {
namespace {

SinkSoundMix* s_librarySink = nullptr;

class LabLibrary : public LabModelScripts {
protected:
    void SetUp() override
    {
        CTGlobals::setSoundMixFactory([](std::recursive_mutex& lock) -> std::unique_ptr<glimt::sound::SoundMix> {
            auto made = std::make_unique<SinkSoundMix>(lock);
            s_librarySink = made.get();
            return made;
        });
        LabModelScripts::SetUp();
    }
    void TearDown() override
    {
        LabModelScripts::TearDown();
        CTGlobals::setSoundMixFactory({});
        s_librarySink = nullptr;
    }
    const char* movieName() const override { return "lab_library"; }

    // The loudest sample the mixer gives over the buffers it plays now.
    int loudest(int buffers)
    {
        s_librarySink->sink.clear();
        s_librarySink->pump(buffers);
        int peak = 0;
        for (int16_t sample : s_librarySink->sink)
            peak = std::max(peak, std::abs(int(sample)));
        return peak;
    }
    // A symbol of the block's class put on the main timeline.
    Atom placed(const char* cls)
    {
        Atom clip = make(cls, {});
        call(timeline()->toAtom(), "addChild", { clip });
        return clip;
    }
    bool isNull(Atom value) { return pondrak::isNullOrUndefined(value); }
};

// Every library sound is a sample of the movie under its class: made with no request, it has
// its length at once, and played through the mixer it is heard (a silence would peak at 0).
TEST_F(LabLibrary, EverySoundClassPlaysASoundThatIsHeard)
{
    struct Case {
        const char* cls;
        double seconds;
    };
    const Case cases[] = {
        { "mAch", 0.8 }, { "mBoil1", 1.5 }, { "mClear", 0.6 }, { "mDelete", 0.6 }, { "mDrip", 0.15 },
        { "mDrip2", 0.12 }, { "mDrop", 0.3 }, { "mDropHeater", 0.35 }, { "mFlame", 1 }, { "mFlame2", 1 },
        { "mFreeze", 1 }, { "mFrz", 0.5 }, { "mFrzed", 0.7 }, { "mIgn", 0.7 }, { "mIr", 0.2 }, { "mLeak", 1 },
        { "mLight", 0.5 }, { "mPreIgn", 0.3 }, { "mReset", 0.45 }, { "mRing", 0.9 }, { "mSLeak", 0.8 },
        { "mWater", 0.6 }, { "mNote", 0.35 }, { "mPickUp", 0.15 }, { "mPickUp2", 0.18 },
        { "mPickUpLiquid", 0.35 }, { "mPickUpSolid", 0.3 }, { "Au_Wrong", 0.4 }, { "mBoil2", 1.5 },
        { "mDevice", 0.2 },
    };
    for (const Case& c : cases) {
        Atom channel = pondrak::nullObjectAtom;
        inPlayer([&] {
            Atom sound = make(c.cls, {});
            EXPECT_NEAR(number(sound, "length"), c.seconds * 1000, 1) << c.cls;
            channel = call(sound, "play");
            EXPECT_FALSE(isNull(channel)) << c.cls;
        });
        ASSERT_NE(s_librarySink, nullptr);
        // Well above any rounding noise: the samples peak at 0.8 of full scale.
        EXPECT_GT(loudest(4), 8000) << c.cls;
        inPlayer([&] { call(channel, "stop"); });
        EXPECT_EQ(loudest(1), 0) << c.cls << " goes on after its channel stopped";
    }
}

// Two sounds of one class are two objects over the same sample: stopping the channel of one
// leaves the other playing.
TEST_F(LabLibrary, TwoSoundsOfAClassPlayApart)
{
    Atom first = pondrak::nullObjectAtom, second = pondrak::nullObjectAtom;
    inPlayer([&] {
        Atom a = make("mFlame", {}), b = make("mFlame", {});
        EXPECT_NE(a, b);
        EXPECT_EQ(number(a, "length"), number(b, "length"));
        first = call(a, "play", { num(0), num(9999) });
        second = call(b, "play", { num(0), num(9999) });
        call(first, "stop");
    });
    EXPECT_GT(loudest(4), 8000);
    inPlayer([&] { call(second, "stop"); });
    EXPECT_EQ(loudest(1), 0);
}

// Clips stop on the frames their scripts name (frame N under index N - 1) and go no further;
// played from a later frame they run on to the next stop.
TEST_F(LabLibrary, FrameScriptsStopTheClipsOnTheirFrames)
{
    struct Case {
        const char* cls;
        int from;    // 0: as made; otherwise played from this frame
        int frames;  // frames the player plays
        int stopsOn;
    };
    const Case cases[] = {
        { "btnCo2", 0, 5, 1 },
        { "iBroken", 0, 5, 1 },
        { "iTip", 0, 5, 1 },
        { "iFlame", 0, 5, 1 },
        { "iFlame", 2, 6, 3 },
        { "iFlame", 4, 6, 1 },
        { "iFreeze", 0, 4, 1 },
        { "iFreeze", 2, 4, 1 },
        { "ipHPanel", 2, 10, 7 },
        { "ipHPanel", 8, 20, 20 },
        { "ipHPanel", 21, 10, 7 },
    };
    for (const Case& c : cases) {
        Atom clip = pondrak::nullObjectAtom;
        inPlayer([&] { clip = placed(c.cls); });
        frames(1);
        if (c.from)
            inPlayer([&] { call(clip, "gotoAndPlay", { num(c.from) }); });
        frames(c.frames);
        inPlayer([&] {
            EXPECT_EQ(number(clip, "currentFrame"), c.stopsOn) << c.cls << " from " << c.from;
            call(timeline()->toAtom(), "removeChild", { clip });
        });
    }
}

// The veil plays its 16 frames once and leaves its parent; the spinner leaves on its 45th frame
// and stops there. Without a parent the frame script meets the null reference: the veil has
// stopped first, the spinner goes on turning.
TEST_F(LabLibrary, OverlaysTakeThemselvesAwayOnTheirLastFrame)
{
    struct Case {
        const char* cls;
        int last;
    };
    const Case cases[] = { { "FadeIn", 16 }, { "iLoading", 45 } };
    for (const Case& c : cases) {
        Atom clip = pondrak::nullObjectAtom;
        inPlayer([&] { clip = placed(c.cls); });
        frames(c.last - 2);
        inPlayer([&] {
            EXPECT_EQ(number(clip, "currentFrame"), c.last - 1) << c.cls;
            EXPECT_FALSE(isNull(get(clip, "parent"))) << c.cls;
        });
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(number(clip, "currentFrame"), c.last) << c.cls;
            EXPECT_TRUE(isNull(get(clip, "parent"))) << c.cls;
        });
    }
    // Without a parent the frame script meets the null reference (TypeError 1009): the veil has
    // stopped before, the spinner has not.
    struct Orphan {
        const char* cls;
        const char* script;
        bool playsOn;
    };
    const Orphan orphans[] = { { "FadeIn", "frame16", false }, { "iLoading", "frame45", true } };
    for (const Orphan& c : orphans) {
        inPlayer([&] {
            Atom clip = make(c.cls, {});
            call(clip, "play");
            pondrak::embed::Report report = core->runNative([&] {
                Atom argv[1] = { clip };
                core->toplevel()->callFunction(get(clip, c.script), 0, argv);
            });
            EXPECT_FALSE(report.completed()) << c.cls;
            EXPECT_NE(report.message.find("1009"), std::string::npos) << c.cls << ": " << report.message;
            EXPECT_EQ(get(clip, "isPlaying"), c.playsOn ? pondrak::trueAtom : pondrak::falseAtom) << c.cls;
        });
    }
}

// The periodic table and the lab report hide on their back buttons; each share fades the pane in
// from 0 over ten frames with a tween of its own.
TEST_F(LabLibrary, ScreensHideOnBackAndFadeTheSharePaneIn)
{
    Atom table = pondrak::nullObjectAtom, report = pondrak::nullObjectAtom;
    inPlayer([&] {
        table = placed("iPT");
        report = placed("iReporter");
    });
    frames(1);
    auto click = [&](Atom screen, const char* button) {
        inPlayer([&] {
            Atom event = construct("glimt.events.MouseEvent", { str("click") });
            call(get(screen, button), "dispatchEvent", { event });
        });
    };
    inPlayer([&] {
        EXPECT_FALSE(get(get(report, "SharePane"), "visible") == pondrak::trueAtom);
        EXPECT_TRUE(isNull(get(report, "t")));
    });
    click(report, "btnShare");
    Atom firstTween = pondrak::nullObjectAtom;
    inPlayer([&] {
        Atom pane = get(report, "SharePane");
        EXPECT_EQ(get(pane, "visible"), pondrak::trueAtom);
        EXPECT_EQ(number(pane, "alpha"), 0);
        firstTween = get(report, "t");
        EXPECT_FALSE(isNull(firstTween));
    });
    frames(5);
    inPlayer([&] { EXPECT_NEAR(number(get(report, "SharePane"), "alpha"), 0.5, 0.11); });
    click(report, "btnShare");
    inPlayer([&] {
        EXPECT_NE(get(report, "t"), firstTween);
        EXPECT_EQ(number(get(report, "SharePane"), "alpha"), 0);
    });
    frames(12);
    inPlayer([&] { EXPECT_NEAR(number(get(report, "SharePane"), "alpha"), 1, 1e-9); });

    struct Case {
        Atom screen;
        const char* what;
    };
    for (const Case& c : { Case { table, "iPT" }, Case { report, "iReporter" } }) {
        inPlayer([&] { EXPECT_EQ(get(c.screen, "visible"), pondrak::trueAtom) << c.what; });
        click(c.screen, "btnBack");
        inPlayer([&] {
            EXPECT_EQ(get(c.screen, "visible"), pondrak::falseAtom) << c.what;
            set(c.screen, "visible", pondrak::trueAtom);
        });
        click(c.screen, "btnBack");
        inPlayer([&] { EXPECT_EQ(get(c.screen, "visible"), pondrak::falseAtom) << c.what << " shown again"; });
    }
}

// The fields of the symbols' classes hold the children their timelines place, of the declared
// types; the thermometer's reading has its text field.
TEST_F(LabLibrary, NamedChildrenFillTheFields)
{
    struct Case {
        const char* cls;
        std::vector<const char*> path;
        const char* type;
    };
    const Case cases[] = {
        { "ipHPanel", { "movColor" }, "MovieClip" },
        { "ipHPanel", { "movPointer" }, "MovieClip" },
        { "ipHPanel", { "movPointer2" }, "MovieClip" },
        { "iDTMeter", { "Value" }, "MovieClip" },
        { "iDTMeter", { "Value", "txtVal" }, "TextField" },
        { "iGlassRod", { "GrShadow" }, "MovieClip" },
        { "iGlassRod", { "Rod" }, "MovieClip" },
        { "iGlassRod", { "Rotation" }, "MovieClip" },
        { "iTip", { "iTipText" }, "TextField" },
        { "iPT", { "btnBack" }, "SimpleButton" },
        { "iReporter", { "MainTxt" }, "TextField" },
        { "iReporter", { "datetxt" }, "TextField" },
        { "iReporter", { "SharePane" }, "MovieClip" },
        { "iReporter", { "btnShare" }, "SimpleButton" },
        { "dHeart", { "Pul" }, "MovieClip" },
        { "iChemical", { "iExp" }, "MovieClip" },
        { "iChemical", { "iHitObj2" }, "MovieClip" },
        { "iChemical", { "movLeak" }, "MovieClip" },
        { "movFml", { "pFml" }, "TextField" },
        { "LSbtnDone", { "btnDone" }, "SimpleButton" },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom at = placed(c.cls);
            Atom made = at;
            for (const char* name : c.path)
                at = get(at, name);
            ASSERT_FALSE(isNull(at)) << c.cls << "." << c.path.back();
            std::string type = std::string(c.type == std::string("TextField") ? "glimt.text." : "glimt.display.") + c.type;
            Atom prototype = get(definition(type.c_str()), "prototype");
            EXPECT_EQ(call(prototype, "isPrototypeOf", { at }), pondrak::trueAtom) << c.cls << "." << c.path.back();
            call(timeline()->toAtom(), "removeChild", { made });
        });
    }
}

// Every localised label stops on the frame of the running language, "en" at first; its back is
// the base's child.
TEST_F(LabLibrary, LabelsShowTheFrameOfTheLanguage)
{
    const char* labels[] = {
        "LSAbout", "LSChemical", "LSChemical2", "LSChemical3", "LSChemical4", "LSChemical5",
        "LSClear", "LSControl2", "LSControl3", "LSControl4", "LSControl5", "LSControl6",
        "LSGas", "LSKidMode", "LSLabel", "LSLabel2", "LSMenuSetting", "LSNote",
        "LSNote2", "LSNote5", "LSReport", "LSReportMenu", "LSReset", "LSSpeed",
        "LSTemperature", "LSTool", "LSiWelcome",
    };
    for (const char* language : { "en", "zh", "ge", "sw" }) {
        inPlayer([&] {
            Atom location = get(global->toAtom(), "iLoc");
            if (std::string(language) != "en")
                set(location, "LG", str(language));
            EXPECT_EQ(textOf(get(location, "LG")), language);
            for (const char* cls : labels) {
                Atom label = placed(cls);
                EXPECT_EQ(textOf(get(label, "currentLabel")), language) << cls;
                EXPECT_FALSE(isNull(get(label, "movBack"))) << cls;
                call(timeline()->toAtom(), "removeChild", { label });
            }
        });
        frames(2);
        inPlayer([&] { EXPECT_EQ(textOf(get(placed("LSAbout"), "currentLabel")), language) << "after frames"; });
    }
}

// The formula font's ring glyphs are drawn in a field that embeds it: each with its own width,
// not the box of a character the font lacks, and a ring with three substituents far wider than
// the bare benzene ring.
TEST_F(LabLibrary, TheFormulaFontCarriesTheRingGlyphs)
{
    const char* rings[] = { "\u23E3", "\u23E4", "\u23E5", "\u23E6", "\u23E7", "\u23E8", "\u23F4", "\u23F5", "\u23F6",
        "\u23F7", "\u23F8", "\u23F9" };
    inPlayer([&] {
        Atom field = get(placed("movFml"), "pFml");
        EXPECT_EQ(get(field, "embedFonts"), pondrak::trueAtom);
        set(field, "defaultTextFormat", construct("glimt.text.TextFormat", { str("Alembra Formula"), num(16) }));
        auto width = [&](const char* text) {
            set(field, "text", str(text));
            return number(field, "textWidth");
        };
        double missing = width("\u23E9");
        for (const char* ring : rings)
            EXPECT_NE(width(ring), missing) << ring;
        EXPECT_GT(width("\u23F8"), 2 * width("\u23E3"));
        EXPECT_GT(width("\u23F9"), 2 * width("\u23E3"));
    });
}

} // namespace
} // namespace player::testing
