// The curved text in the headless player: one clip per character round the circle, turned to
// follow it (the display reads rotations back within -180 to 180), the laid-out text moved to
// the component's origin, the "down" text flipped and mirrored; a second draw replaces the first
// and an empty text draws nothing.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

class CurvedText : public LabModelScripts {
protected:
    const char* movieName() const override { return "lab_library"; }
    Atom curved(const std::string& text, double radius, double start, double end, const char* direction)
    {
        return construct("CurvedText", { str(text), num(radius), num(start), num(end), str(direction) });
    }
    Atom holder(Atom text) { return call(text, "getChildAt", { num(0) }); }
};

TEST_F(CurvedText, LettersStandRoundTheCircle)
{
    struct Letter {
        double x, y, rotation;
    };
    struct Case {
        const char* text;
        double radius, start, end;
        const char* direction;
        std::vector<Letter> letters;
        double scaleY;
    };
    const Case cases[] = {
        { "ABCD", 100, 0, 360, "up", { { 100, 0, 90 }, { 0, 100, 180 }, { -100, 0, -90 }, { 0, -100, 0 } }, 1 },
        { "ABC", 200, 90, 90, "up", { { 100, 173, 150 }, { -99, 173, -150 }, { -200, 0, -90 } }, 1 },
        { "ABCD", 100, 0, 360, "down", { { -100, 0, -90 }, { 0, -100, 0 }, { 100, 0, 90 }, { 0, 100, 180 } }, -1 },
        { "AB", 80, 30, 120, "sideways", { { 77, 20, 105 }, { 0, 80, 180 } }, 1 },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom text = curved(c.text, c.radius, c.start, c.end, c.direction);
            call(text, "draw");
            ASSERT_EQ(number(text, "numChildren"), 1) << c.text;
            Atom letters = holder(text);
            ASSERT_EQ(number(letters, "numChildren"), double(c.letters.size())) << c.text;
            for (size_t i = 0; i < c.letters.size(); ++i) {
                Atom clip = call(letters, "getChildAt", { num(double(i)) });
                std::string row = std::string(c.text) + " " + c.direction + " #" + std::to_string(i);
                EXPECT_EQ(number(clip, "x"), c.letters[i].x) << row;
                EXPECT_EQ(number(clip, "y"), c.letters[i].y) << row;
                EXPECT_NEAR(number(clip, "rotation"), c.letters[i].rotation, 1e-6) << row;
                EXPECT_NEAR(number(clip, "scaleY"), c.scaleY, 1e-9) << row;
                Atom field = call(clip, "getChildAt", { num(0) });
                EXPECT_EQ(textOf(get(field, "text")), std::string(1, c.text[i])) << row;
                EXPECT_EQ(get(field, "embedFonts"), pondrak::trueAtom) << row;
            }
            // The laid-out text's top-left corner at the origin; mirrored when read along the
            // bottom.
            bool down = std::string(c.direction) == "down";
            EXPECT_NEAR(number(letters, "scaleX"), down ? -1 : 1, 1e-9) << c.text;
            Atom bounds = call(letters, "getBounds", { letters });
            if (!down) {
                EXPECT_NEAR(number(letters, "x"), -number(bounds, "x"), 1e-6) << c.text;
                EXPECT_NEAR(number(letters, "y"), -number(bounds, "y"), 1e-6) << c.text;
            }
        });
    }
}

TEST_F(CurvedText, ADrawReplacesTheLastAndAnEmptyTextDrawsNothing)
{
    inPlayer([&] {
        Atom text = curved("Hi", 50, 0, 180, "up");
        call(text, "draw");
        Atom first = holder(text);
        call(text, "draw");
        EXPECT_EQ(number(text, "numChildren"), 1);
        EXPECT_NE(holder(text), first);
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(first, "parent")));
        EXPECT_EQ(number(holder(text), "numChildren"), 2);

        Atom empty = curved("", 50, 0, 180, "up");
        call(empty, "draw");
        EXPECT_EQ(number(empty, "numChildren"), 0);
        // The defaults: radius 200 over the whole circle, read along the top.
        Atom plain = construct("CurvedText", { str("ab") });
        call(plain, "draw");
        Atom second = call(holder(plain), "getChildAt", { num(1) });
        EXPECT_EQ(number(second, "x"), 0);
        EXPECT_EQ(number(second, "y"), -200);
        EXPECT_EQ(textOf(get(definition("CurvedText"), "DIRECTION_DOWN")), "down");
    });
}

} // namespace
} // namespace player::testing
