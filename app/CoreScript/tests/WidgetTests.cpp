// The number ruler and the paging scroller in the headless player, on the test movie's
// timeline, driven by pointer input through the view and by frames: the ruler's bar dragged,
// flicked and eased onto a graduation, its value kept in iKnowEle; the scroller dragged,
// damped beyond its ends, settled on a page or sprung back.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace player::testing {
namespace {

class LabWidgets : public LabModelScripts {
protected:
    // A sprite with a filled rectangle, so that presses on it hit it.
    Atom filledSprite(const char* cls, double width, double height)
    {
        Atom made = std::string(cls) == "Sprite" ? construct("glimt.display.Sprite", {}) : make(cls, {});
        Atom graphics = get(made, "graphics");
        call(graphics, "beginFill", { num(0x336699) });
        call(graphics, "drawRect", { num(0), num(0), num(width), num(height) });
        call(graphics, "endFill");
        return made;
    }
    Atom target() { return get(timeline()->toAtom(), "target"); }
    double known(const char* name, int slot)
    {
        return core->atomToNumber(call(get(global->toAtom(), "iKnowEle"), "Get", { str(name), num(slot) }));
    }
    bool tracedWith(const std::string& part) const
    {
        for (const std::string& line : platform.traceLines) {
            if (line.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

};

// A ruler at (300, 300) whose bar is 500 units wide: it travels from -475 to 0.
TEST_F(LabWidgets, TheRulerEasesOntoAGraduationAndKeepsTheValue)
{
    struct Case {
        const char* what;
        const char* name;
        double set;                 // the value Set puts the bar at
        bool bound;                 // whether an element is bound
        std::vector<double> moves;  // pointer x positions between press and release
        int slot;
        double value;               // the value it settles on
    };
    const Case cases[] = {
        { "a release without moves", "q1", 2.4, true, {}, 1, 2 },
        { "halves go up", "q1", 2.5, true, {}, 1, 3 },
        { "another ruler's slot", "q2", 5.2, true, {}, 2, 5 },
        // Steps of 3 units are not a flick: the bar stays where the drag left it (18 units left of
        // 1, at 1.52) and eases onto 2.
        { "a slow drag", "q1", 1, true, { 497, 494, 491, 488, 485, 482 }, 1, 2 },
        { "four fast moves do not glide", "q1", 1, true, { 490, 480, 470, 460 }, 1, 2 },
        // Six steps of 10 to the left glide on at 10 units a frame, slowing by a tenth: 60
        // units dragged and about 500 glided take the bar to its left limit, where it rests
        // between graduations (-475 reads as 14).
        { "a flick", "q1", 1, true, { 490, 480, 470, 460, 450, 440 }, 1, 14 },
        { "no element bound", "q1", 3.3, false, {}, 0, 3 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom ruler = make("iNS1", {});
            set(ruler, "name", str(c.name));
            Atom bar = filledSprite("Sprite", 500, 10);
            set(ruler, "iNbar", bar);
            call(ruler, "addChild", { bar });
            set(ruler, "x", num(300));
            set(ruler, "y", num(300));
            call(timeline()->toAtom(), "addChild", { ruler });
            set(timeline()->toAtom(), "target", ruler);
            Atom element = make("Object", {});
            set(element, "iNm", str(c.what));
            call(ruler, "Set", { num(c.set), c.bound ? element : pondrak::nullObjectAtom });
            EXPECT_NEAR(number(bar, "x"), c.set * -34.3, 0.05) << c.what;
        });
        view->mouseMove(500, 305);
        view->mouseDown(500, 305, 1);
        frames(1);
        for (double x : c.moves) {
            view->mouseMove(int32_t(x), 305);
            frames(1);
        }
        view->mouseUp(int32_t(c.moves.empty() ? 500 : c.moves.back()), 305, 1);
        frames(200);
        inPlayer([&] {
            Atom ruler = target();
            double x = number(get(ruler, "iNbar"), "x");
            double value = core->atomToNumber(call(ruler, "getValue"));
            EXPECT_EQ(value, c.value) << c.what;
            EXPECT_NEAR(x, std::string(c.what) == "a flick" ? -475 : -34.3 * value, 0.45) << c.what;
            if (c.bound)
                EXPECT_EQ(known(c.what, c.slot), c.value) << c.what;
            call(timeline()->toAtom(), "removeChild", { ruler });
        });
    }
}

// A scroller of three pages 100 units wide (its content 300 wide, its box 300) in a parent
// that takes the presses: it moves from 0 to -200.
class LabScroller : public LabWidgets {
protected:
    void place()
    {
        inPlayer([&] {
            Atom parent = filledSprite("Sprite", 400, 60);
            Atom scroller = filledSprite("ScrollerContainer", 300, 50);
            call(parent, "addChild", { scroller });
            call(timeline()->toAtom(), "addChild", { parent });
            set(timeline()->toAtom(), "target", scroller);
            call(scroller, "setDiv", { num(50), num(300) });
            call(scroller, "init");
            call(scroller, "addEventListener", { str("SCROLLEND"), definition("trace") });
            call(parent, "addEventListener", { str("SCROLLSTART"), definition("trace") });
            EXPECT_EQ(number(scroller, "sectionWidth"), 100);
        });
    }
    double x() { return number(target(), "x"); }
};

TEST_F(LabScroller, ReleasesSettleOnTheNearestPageOrSpringBack)
{
    struct Case {
        const char* what;
        std::vector<double> moves; // pointer x positions, one frame each, after a press at 150
        double draggedTo;          // the content's x before the release
        double settledAt;
        uint32_t page;
        bool sprang;               // whether the free motion ran (traced "onFrame")
    };
    const Case cases[] = {
        { "past half a page", { 100, 40, 40 }, -60, -100, 1, false },
        { "short of half a page", { 100, 60, 60 }, -40, 0, 0, false },
        { "beyond the right end, damped", { 100, 130, 130 }, 10, 0, 0, true },
        { "a fling towards the last page", { 100, 70, 40 }, -60, -100, 1, false },
        { "below the threshold", { 140, 135 }, 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        place();
        platform.traceLines.clear();
        view->mouseMove(150, 25);
        view->mouseDown(150, 25, 1);
        for (double mx : c.moves) {
            view->mouseMove(int32_t(mx), 25);
            frames(1);
        }
        EXPECT_NEAR(x(), c.draggedTo, 0.05) << c.what;
        EXPECT_EQ(tracedWith("SCROLLSTART"), c.draggedTo != 0 || c.sprang) << c.what;
        view->mouseUp(int32_t(c.moves.back()), 25, 1);
        frames(40);
        inPlayer([&] {
            EXPECT_NEAR(x(), c.settledAt, 0.05) << c.what;
            EXPECT_EQ(number(target(), "page"), c.page) << c.what;
            EXPECT_EQ(get(target(), "moving"), pondrak::falseAtom) << c.what;
            call(timeline()->toAtom(), "removeChild", { get(target(), "parent") });
        });
        EXPECT_EQ(tracedWith("onFrame"), c.sprang) << c.what;
        EXPECT_EQ(tracedWith("SCROLLEND"), c.settledAt != c.draggedTo || c.sprang) << c.what;
    }
}

TEST_F(LabScroller, PagesAreSetWithoutMotion)
{
    place();
    inPlayer([&] {
        call(target(), "setPage", { num(4), num(2) });
        EXPECT_EQ(x(), -200);
        EXPECT_EQ(number(target(), "page"), 2);
        EXPECT_EQ(number(target(), "pageTotal"), 4);
        Atom div = make("Div", {});
        call(div, "setDiv", { num(50), num(300), num(10), num(5), num(2), num(3) });
        EXPECT_EQ(number(div, "contentHeight"), 45);
        EXPECT_EQ(number(div, "contentWidth"), 285);
        EXPECT_EQ(call(div, "getParent"), div);
        EXPECT_TRUE(std::isnan(number(make("deskColorScroller", {}), "divWidth")));
    });
}

} // namespace
} // namespace player::testing
