// The shelf's bottles in the headless player, made from their library symbols on the test
// movie's timeline beside a stand-in controller whose operations are recording stand-ins (each
// the bound push of an array): the label without underscores, the tint, the pattern and frames
// each member sets; a press turned into a tap, a take-out or a shelf swipe by pointer input
// through the view; the highlight once the bottle is in view; the organic bottle's label over a
// ring glyph.

#include "LabScripts.h"

#include "gc/GCRoot.h"
#include "vm/core/AtomWriteBarrier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

constexpr const char* kOperations[] = { "stopMove", "pDrag", "pRel", "showDetail", "cCreateTap", "msdPickUp",
    "msdPickUpSolid", "msdPickUpLiquid" };

class LabElements : public LabModelScripts {
protected:
    Atom main() { return timeline()->toAtom(); }

    // The controller, the tutorial clip and the domain, once; every operation's record emptied.
    void controller()
    {
        if (pondrak::isNullOrUndefined(pan)) {
            // Nothing in the movie holds the stand-in lab or the domain. The fixture's fields
            // are roots of the collector from before the first of them is made, so marking
            // reaches them, and each store counts its object, so the zero-count reap, which
            // looks only at the machine stack, does not take it.
            for (Atom* field : { &domain, &pan, &lab })
                held.push_back(std::make_unique<grumel::GCRoot>(core->gc(), field, sizeof(Atom)));
            pondrak::atomStoreRooted(&domain, labWithData());
            pondrak::atomStoreRooted(&pan, construct("lab.test.Pan", {}));
            call(main(), "addChild", { pan });
            Atom tutorial = construct("glimt.display.MovieClip", {});
            set(tutorial, "name", str("iWc"));
            call(main(), "addChild", { tutorial });
            pondrak::atomStoreRooted(&lab, make("Object", {}));
            set(lab, "cDm", domain);
        }
        // Every operation traces its arguments: a tap's note "label bottle key", a take-out's
        // "0" (pRel) and "[object iElementN]" (cCreateTap), a swipe's "0" (pDrag), and an empty
        // line for stopMove and for each sound played.
        for (const char* operation : kOperations) {
            if (std::string(operation).rfind("msd", 0) == 0) {
                Atom sound = make("Object", {});
                set(sound, "play", definition("trace"));
                set(pan, operation, sound);
            } else {
                set(pan, operation, definition("trace"));
            }
        }
    }
    double lines(const std::string& text)
    {
        return double(std::count(platform.traceLines.begin(), platform.traceLines.end(), text));
    }

    // A bottle of the class at (300, 300) on the timeline, made with the constructor's arguments.
    Atom bottle(const char* cls, const std::string& label, double state, double pattern, const std::string& key, Atom flag,
        const char* added = "")
    {
        controller();
        set(pan, "addedChem", str(added));
        Atom made = shelfBottle(cls, label, state, lab, pan, pattern, key, flag);
        set(made, "x", num(300));
        set(made, "y", num(300));
        call(main(), "addChild", { made });
        set(pan, "target", made);
        return made;
    }
    Atom target() { return get(pan, "target"); }
    // A child field the member may not declare: undefined when it does not.
    Atom maybe(Atom object, const char* name)
    {
        Atom found = pondrak::undefinedAtom;
        core->runNative([&] { found = get(object, name); });
        return found;
    }
    std::string labelOf(Atom made, bool inMovText)
    {
        Atom field = inMovText ? get(get(made, "movText"), "SubName") : get(made, "SubName");
        return textOf(get(field, "text"));
    }

    void TearDown() override
    {
        for (Atom* field : { &domain, &pan, &lab }) {
            pondrak::atomSlotClear(field);
            *field = pondrak::nullObjectAtom;
        }
        held.clear();
        LabModelScripts::TearDown();
    }

    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom lab { pondrak::nullObjectAtom };
    std::vector<std::unique_ptr<grumel::GCRoot>> held;
};

// What each member's constructor sets on its symbol's children.
TEST_F(LabElements, EachMemberShowsItsLabelTintAndPattern)
{
    struct Case {
        const char* cls;
        const char* label;
        double state, pattern;
        const char* shown;    // the label's text
        double patternFrame;  // SubPt's frame afterwards (0: no SubPt; -1: not on this frame)
        bool shadowTinted;
        double ownFrame;      // the widget's own frame
        bool mouseEnabled;
    };
    const Case cases[] = {
        { "iElement1", "H_2O", 1, 2, "H2O", 2, true, 1, false },
        { "iElement1", "___", 1, 3, "", 3, true, 1, false },
        { "iElement2", "H_2SO_4", 2, 3, "H2SO4", 1, true, 1, false },
        { "iElement3", "O_2", 3, 2, "O2", 0, false, 1, false },
        { "iElement4", "C_2H_5OH", 2, 2, "C2H5OH", 2, true, 2, true },
        { "iElement4", "CH_4", 3, 2, "CH4", -1, true, 3, true }, // the gas frame has no pattern
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom made = bottle(c.cls, c.label, c.state, c.pattern, "k", std::string(c.cls) == "iElement4" ? num(1) : pondrak::falseAtom);
            EXPECT_EQ(labelOf(made, std::string(c.cls) == "iElement1"), c.shown) << c.cls << " " << c.label;
            EXPECT_EQ(textOf(get(made, "iRNm")), c.label);
            Atom pattern = maybe(made, "SubPt");
            if (c.patternFrame < 0)
                ;
            else if (c.patternFrame == 0)
                EXPECT_TRUE(pondrak::isNullOrUndefined(pattern)) << c.cls;
            else
                EXPECT_EQ(number(pattern, "currentFrame"), c.patternFrame) << c.cls << " " << c.label;
            Atom patch = get(made, "iColorPan");
            EXPECT_EQ(number(get(get(patch, "transform"), "colorTransform"), "color"), 0x3366cc) << c.cls;
            EXPECT_EQ(number(patch, "alpha"), 0.5) << c.cls;
            Atom shadow = maybe(made, "ShadowCol");
            if (!pondrak::isNullOrUndefined(shadow))
                EXPECT_EQ(number(get(get(shadow, "transform"), "colorTransform"), "color") == 0x3366cc, c.shadowTinted) << c.cls;
            EXPECT_EQ(number(made, "currentFrame"), c.ownFrame) << c.cls;
            EXPECT_EQ(get(made, "mouseEnabled") == pondrak::trueAtom, c.mouseEnabled) << c.cls;
            call(main(), "removeChild", { made });
        });
    }
    inPlayer([&] { EXPECT_EQ(textOf(get(bottle("iElement2", "x", 2, 1, "k", pondrak::falseAtom), "iTp")), "acid"); });
}

// A formula longer than the label's plate is set smaller, every size of its rich text alike,
// until it fits the plate; a short one keeps its sizes.
TEST_F(LabElements, ALongFormulaIsSetSmallerToFitThePlate)
{
    const std::string longFormula = "<font size='17'>Al<font size='13'>2<font size='17'>(SO<font size='13'>4<font size='17'>)<font size='13'>3</font>";
    for (bool isLong : { false, true }) {
        inPlayer([&] {
            Atom made = bottle("iElement2", isLong ? longFormula : "<font size='17'>HCl</font>", 2, 1, "k", pondrak::falseAtom);
            Atom field = get(made, "SubName");
            EXPECT_LE(number(field, "textWidth"), 54) << isLong;
            EXPECT_EQ(textOf(get(field, "text")), isLong ? "Al2(SO4)3" : "HCl");
            bool shrunk = textOf(get(field, "htmlText")).find("SIZE=\"17\"") == std::string::npos;
            EXPECT_EQ(shrunk, isLong) << textOf(get(field, "htmlText"));
            call(main(), "removeChild", { made });
        });
    }
}

// Press, moves and release at widget-local offsets from the bottle's origin at (300, 300).
TEST_F(LabElements, APressBecomesATapATakeOutOrASwipe)
{
    struct Case {
        const char* what;
        const char* cls;
        double state;
        std::vector<std::pair<int, int>> moves; // local offsets after a press at (0, -10)
        double taps, takeOuts, swipes, sounds;
    };
    const Case cases[] = {
        { "a press and a release", "iElement1", 1, {}, 1, 0, 0, 0 },
        { "a note only below state 5", "iElement1", 5, {}, 0, 0, 0, 0 },
        { "49 sideways and 21 down", "iElement1", 1, { { 49, 21 } }, 0, 1, 0, 2 },
        { "a liquid's two sounds", "iElement2", 2, { { 0, 30 } }, 0, 1, 0, 2 },
        { "a gas's one sound", "iElement3", 3, { { 0, 30 } }, 0, 1, 0, 1 },
        { "50 sideways", "iElement1", 1, { { 50, 21 } }, 0, 0, 1, 0 },
        { "a swipe hands over once", "iElement4", 2, { { -60, 0 }, { -80, 30 } }, 0, 0, 1, 0 },
        { "exactly 20 down", "iElement1", 1, { { 10, 20 } }, 0, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            bottle(c.cls, "H_2O", c.state, 1, "H2O", std::string(c.cls) == "iElement4" ? num(1) : pondrak::falseAtom);
        });
        platform.traceLines.clear();
        view->mouseMove(300, 290);
        view->mouseDown(300, 290, 1);
        frames(1);
        for (auto [dx, dy] : c.moves) {
            view->mouseMove(300 + dx, 300 + dy);
            frames(1);
        }
        auto last = c.moves.empty() ? std::pair<int, int> { 0, -10 } : c.moves.back();
        view->mouseUp(300 + last.first, 300 + last.second, 1);
        frames(1);
        std::string object = std::string("[object ") + c.cls + "]";
        EXPECT_EQ(lines("H_2O " + object + " H2O"), c.taps) << c.what;
        EXPECT_EQ(lines(object), c.takeOuts) << c.what;
        EXPECT_EQ(lines("0"), c.takeOuts + c.swipes) << c.what;
        EXPECT_EQ(lines(""), 1 + c.sounds) << c.what; // stopMove, then the sounds
        inPlayer([&] {
            if (c.takeOuts)
                EXPECT_EQ(number(pan, "movesp"), 0) << c.what;
            call(main(), "removeChild", { target() });
        });
    }
}

// The highlight waits until the bottle stands between 20 and 1000 (both excluded) on the shelf.
TEST_F(LabElements, TheHighlightStartsOnceTheBottleIsInView)
{
    struct Case {
        double shelfX;
        bool started;
    };
    for (const Case& c : { Case { -280, false }, Case { -279, true }, Case { 700, false }, Case { 699, true } }) {
        inPlayer([&] {
            Atom made = bottle("iElement1", "H2O", 1, 1, "H2O", pondrak::falseAtom);
            Atom shelf = construct("glimt.display.Sprite", {});
            Atom holder = construct("glimt.display.Sprite", {});
            call(holder, "addChild", { shelf });
            call(shelf, "addChild", { made });
            call(main(), "addChild", { holder });
            set(shelf, "x", num(c.shelfX)); // the bottle stands at 300 in the shelf
            call(made, "iActive", { num(2) });
        });
        frames(1);
        inPlayer([&] {
            Atom active = get(target(), "movActive");
            EXPECT_EQ(number(active, "currentFrame") >= 3, c.started) << c.shelfX;
            call(target(), "iDelete");
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(target(), "parent")));
        });
    }
}

// The organic bottle: its label rises over a ring glyph by 10 and 10 more per unit of the glyph's
// size factor above 1; the just-added animation plays when the controller names its key.
TEST_F(LabElements, TheOrganicBottleRaisesRingLabelsAndMarksTheAddedOne)
{
    struct Case {
        const char* key;
        double rise;
    };
    double plain = 0;
    for (const Case& c : { Case { "CH4", 0 }, Case { "C6H6", 10 }, Case { "C6H5Br", 18 }, Case { "C7H8", 20 } }) {
        inPlayer([&] {
            Atom made = bottle("iElement4", c.key, 2, 1, c.key, num(1));
            double y = number(get(made, "SubName"), "y");
            if (c.rise == 0)
                plain = y;
            EXPECT_NEAR(plain - y, c.rise, 1e-9) << c.key;
            EXPECT_EQ(number(get(made, "movBottle"), "currentFrame"), 1) << c.key;
            call(main(), "removeChild", { made });
            call(made, "iDelete"); // does nothing for the organic bottle
        });
    }
    inPlayer([&] {
        Atom made = bottle("iElement4", "C2H6", 2, 1, "C2H6", num(1), "C2H6");
        EXPECT_EQ(number(get(made, "movBottle"), "currentFrame"), 2);
        EXPECT_EQ(textOf(get(pan, "addedChem")), "");
        Atom section = get(made, "alphabetSec");
        set(get(section, "alphabet"), "text", str("ABCDEFGH"));
        call(made, "resizeBar");
        EXPECT_NEAR(number(get(section, "movBar"), "width"), number(get(section, "alphabet"), "width") + 20, 1e-9);
    });
}

} // namespace
} // namespace player::testing
