// The frame-driven effects in the headless player: eAlpha's fade of one display object, and the
// boiling effect AirBubble with its bubbles, placed on the test movie's timeline; the movie's
// sound of class mBoil1 stands in for the laboratory library's boiling sound. Also the
// shared-lab catalogue a domain makes.

#include "LabScripts.h"
#include "vm/core/Traits.h"

#include <gtest/gtest.h>

#include <cmath>

namespace player::testing {
namespace {

class LabEffects : public LabModelScripts {
protected:
    // A declared variable of the object whatever its namespace (the effects keep theirs private).
    Atom field(Atom object, const char* name)
    {
        pondrak::ScriptObject* o = pondrak::atomToScriptObject(object);
        return o->getSlotAtom(o->traits()->findAnyNamespace(name).index());
    }
    void setField(Atom object, const char* name, Atom value)
    {
        pondrak::ScriptObject* o = pondrak::atomToScriptObject(object);
        o->coerceAndSetSlotAtom(o->traits()->findAnyNamespace(name).index(), value);
    }
    double fieldNumber(Atom object, const char* name) { return core->atomToNumber(field(object, name)); }

    // The effect on the timeline, kept there between frames (the collector sees it there).
    Atom placedBubbles()
    {
        Atom effect = make("AirBubble", {});
        call(timeline()->toAtom(), "addChild", { effect });
        set(timeline()->toAtom(), "target", effect);
        return effect;
    }
    Atom effect() { return get(timeline()->toAtom(), "target"); }
    int bubbleCount() { return int(number(effect(), "numChildren")); }
    Atom bubble(int index) { return call(effect(), "getChildAt", { num(index) }); }
    double soundsMade() { return number(definition("mBoil1"), "made"); }

};

TEST_F(LabEffects, AFadeOutEndsInvisibleAndAFadeInEndsUnderThePointer)
{
    inPlayer([&] {
        Atom sprite = construct("glimt.display.Sprite", {});
        set(timeline()->toAtom(), "faded", sprite);
        call(get(global->toAtom(), "eAlpha"), "iAlpha", { sprite, num(1) });
        EXPECT_EQ(get(sprite, "mouseEnabled"), pondrak::falseAtom);
    });
    frames(12);
    inPlayer([&] {
        Atom sprite = get(timeline()->toAtom(), "faded");
        EXPECT_EQ(number(sprite, "alpha"), 0);
        EXPECT_EQ(get(sprite, "visible"), pondrak::falseAtom);
        // The fade is over: its listener no longer touches the object.
        set(sprite, "alpha", num(0.5));
    });
    frames(2);
    inPlayer([&] {
        Atom sprite = get(timeline()->toAtom(), "faded");
        EXPECT_EQ(number(sprite, "alpha"), 0.5);
        set(sprite, "alpha", num(0));
        call(get(global->toAtom(), "eAlpha"), "iAlpha", { sprite, num(0) });
    });
    frames(12);
    inPlayer([&] {
        Atom sprite = get(timeline()->toAtom(), "faded");
        EXPECT_EQ(number(sprite, "alpha"), 1);
        EXPECT_EQ(get(sprite, "visible"), pondrak::trueAtom);
        EXPECT_EQ(get(sprite, "mouseEnabled"), pondrak::trueAtom);
    });
}

// Three starts of a stopped effect make one sound and two bubbles, each start lowering the
// chance of a further bubble; a stop (even of a stopped effect) resets that chance.
TEST_F(LabEffects, StartsMakeOneSoundAndTwoBubblesAndStopsResetTheChance)
{
    inPlayer([&] {
        double before = soundsMade();
        Atom bubbles = placedBubbles();
        EXPECT_EQ(fieldNumber(bubbles, "ist"), 0.1);
        for (int start = 0; start < 3; ++start)
            call(bubbles, "Start");
        EXPECT_EQ(soundsMade(), before + 1);
        EXPECT_EQ(bubbleCount(), 2);
        EXPECT_EQ(fieldNumber(bubbles, "n"), 3);
        EXPECT_DOUBLE_EQ(fieldNumber(bubbles, "ist"), 0.1 * 0.97 * 0.97 * 0.97);
        // Each bubble starts invisible and tiny, within 35 units either side of the origin,
        // just above it.
        for (int i = 0; i < 2; ++i) {
            Atom b = bubble(i);
            EXPECT_EQ(number(b, "alpha"), 0);
            EXPECT_NEAR(number(b, "scaleX"), 0.01, 1e-9);
            EXPECT_GE(number(b, "x"), -35);
            EXPECT_LT(number(b, "x"), 35);
            EXPECT_GT(number(b, "y"), -10.05);
            EXPECT_LE(number(b, "y"), 0);
        }
        for (int stop = 0; stop < 2; ++stop) {
            call(bubbles, "Stop");
            EXPECT_EQ(fieldNumber(bubbles, "n"), 0);
            EXPECT_EQ(fieldNumber(bubbles, "ist"), 0.1);
        }
        // A start after a stop plays the sound again.
        call(bubbles, "Start");
        EXPECT_EQ(soundsMade(), before + 2);
        call(bubbles, "Stop");
    });
}

// While the effect runs each frame releases one bubble with the chance ist; a stopped effect
// releases none, and the bubbles it released live on.
TEST_F(LabEffects, ARunningEffectReleasesAtMostOneBubbleAFrame)
{
    struct Case {
        double chance;
        bool running;
        int released;
    };
    static const Case cases[] = {
        { 1, true, 5 },
        { 0, true, 0 },
        { 1, false, 0 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom bubbles = placedBubbles();
            call(bubbles, "Start");
            if (!c.running)
                call(bubbles, "Stop");
            setField(bubbles, "ist", num(c.chance));
        });
        frames(5);
        inPlayer([&] {
            EXPECT_EQ(bubbleCount(), 2 + c.released) << c.chance << " " << c.running;
            call(effect(), "Stop");
            call(timeline()->toAtom(), "removeChild", { effect() });
        });
    }
}

// A bubble swells to its size in at most 1.2 seconds while it rises, its height and opacity
// following its width; once risen far enough it stands still for a frame and turns to fall.
TEST_F(LabEffects, BubblesSwellRiseAndTurn)
{
    inPlayer([&] {
        Atom bubbles = placedBubbles();
        call(bubbles, "Start");
        call(bubbles, "Stop");
    });
    frames(40);
    inPlayer([&] {
        ASSERT_EQ(bubbleCount(), 2);
        for (int i = 0; i < 2; ++i) {
            Atom b = bubble(i);
            double width = number(b, "scaleX");
            EXPECT_NEAR(width, fieldNumber(b, "scale") / 14, 1e-3);
            EXPECT_EQ(number(b, "scaleY"), width);
            EXPECT_NEAR(number(b, "alpha"), std::min(width * 2, 1.0), 1.0 / 255);
            EXPECT_LT(number(b, "y"), -10) << "a bubble rises";
            EXPECT_EQ(field(b, "flag"), pondrak::falseAtom);
        }
        set(bubble(0), "y", num(-250));
        set(bubble(0), "x", num(3));
    });
    frames(1);
    inPlayer([&] {
        Atom b = bubble(0);
        EXPECT_EQ(field(b, "flag"), pondrak::trueAtom);
        EXPECT_EQ(number(b, "y"), -250);
        EXPECT_EQ(number(b, "x"), 3);
    });
}

// A bubble goes on the first frame at which it lies more than 10 to 30 units below the
// effect's origin, rising or falling.
TEST_F(LabEffects, ABubbleGoesOnceItLiesBelowTheOrigin)
{
    struct Case {
        double y;
        bool falling;
        bool gone;
    };
    static const Case cases[] = {
        { 40, false, true },
        { 40, true, true },
        { 5, false, false },
        { 5, true, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom bubbles = placedBubbles();
            call(bubbles, "Start");
            call(bubbles, "Stop");
            set(bubble(0), "y", num(c.y));
            setField(bubble(0), "flag", c.falling ? pondrak::trueAtom : pondrak::falseAtom);
            set(bubble(1), "y", num(-50));
        });
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(bubbleCount(), c.gone ? 1 : 2) << c.y << " " << c.falling;
            call(timeline()->toAtom(), "removeChild", { effect() });
        });
    }
}

// A movie whose library has no boiling sound cannot start the effect: the sound's class has no
// sample to stand on (ArgumentError 2068), and the start leaves the effect stopped, releasing
// nothing on later frames.
class SilentLabEffects : public LabEffects {
protected:
    const char* movieName() const override { return "lab_silent"; }
};

TEST_F(SilentLabEffects, StartingWithoutTheBoilingSoundFailsAndStaysStopped)
{
    inPlayer([&] {
        Atom bubbles = placedBubbles();
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[1] = { bubbles };
            core->toplevel()->callFunction(get(bubbles, "Start"), 0, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_NE(report.message.find("2068"), std::string::npos) << report.message;
        EXPECT_EQ(fieldNumber(bubbles, "n"), 0);
        EXPECT_EQ(fieldNumber(bubbles, "ist"), 0.1);
        setField(bubbles, "ist", num(1));
    });
    frames(3);
    inPlayer([&] { EXPECT_EQ(bubbleCount(), 0); });
}

// A domain makes its shared-lab catalogue: its file name and version, which a database's stored
// catalogue version replaces when it holds text; its fetch applies nothing.
TEST_F(LabEffects, TheDomainsCatalogueTakesTheStoredVersion)
{
    struct Case {
        const char* stored;
        const char* version;
    };
    static const Case cases[] = {
        { "", "120" },
        { "v12", "v12" },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom domain = make("cDomain", { pondrak::nullObjectAtom, num(0) });
            Atom catalogue = get(domain, "cCL");
            ASSERT_FALSE(pondrak::isNullOrUndefined(catalogue));
            EXPECT_EQ(textOf(field(catalogue, "URL")), "cloudLabDb.txt");
            EXPECT_EQ(textOf(field(catalogue, "Version")), "120");
            Atom db = make("cDb", { domain });
            set(db, "cCloudVersion", str(c.stored));
            Atom pan = make("Object", {});
            call(catalogue, "iSetPan", { pan, db });
            EXPECT_EQ(get(catalogue, "myPan"), pan);
            EXPECT_EQ(get(catalogue, "myDb"), db);
            EXPECT_EQ(textOf(field(catalogue, "Version")), c.version) << c.stored;
            call(catalogue, "cLoad");
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(catalogue, "cDbLoader")));
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(catalogue, "cDbReq")));
        });
    }
}

TEST_F(LabEffects, TheCatalogueRefusesANullDatabase)
{
    inPlayer([&] {
        Atom domain = make("cDomain", { pondrak::nullObjectAtom, num(0) });
        Atom catalogue = get(domain, "cCL");
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[3] = { catalogue, pondrak::nullObjectAtom, pondrak::nullObjectAtom };
            core->toplevel()->callFunction(get(catalogue, "iSetPan"), 2, argv);
        });
        EXPECT_FALSE(report.completed());
        EXPECT_NE(report.message.find("1009"), std::string::npos) << report.message;
    });
}

} // namespace
} // namespace player::testing
