/*
 * Drives text fields as a script would: a field is made, its properties are set and its methods
 * called by name, and what reads back is compared, all inside a run of the shared fixture. Later
 * checks in a body depend on the state earlier steps left in the same field, so multiline and the
 * default format are set before the text they are to shape. Tests built on a table of cases make a
 * new field for each row, so no row sees another's settings. Character and line indexes count from
 * 0 and range ends are exclusive, while scroll positions count from 1.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "movie/display/EditTextField.h"

#include <cmath>

namespace api::display::testing {
namespace {

using pondrak::AvmCore;

class TextFieldTest : public ApiDisplayTest { };

// Walks one field through its properties in sequence, so the order of the steps is part of the
// test: the same markup is set twice, before and after multiline is turned on, and the later text
// checks start from what the previous set or append left.
TEST_F(TextFieldTest, ScriptFieldsAreDynamicHtmlAndHoldTheirText)
{
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        EXPECT_EQ(string(get(field, "type")), "dynamic");
        EXPECT_EQ(string(get(field, "autoSize")), "none");
        EXPECT_EQ(get(field, "border"), pondrak::falseAtom);
        // A single-line field ends no paragraph.
        set(field, "htmlText", textAtom("<p>one <b>two</b></p><p>three</p>"));
        EXPECT_EQ(string(get(field, "text")), "one twothree");
        set(field, "multiline", pondrak::trueAtom);
        set(field, "htmlText", textAtom("<p>one <b>two</b></p><p>three</p>"));
        // Once multiline is on, each closed paragraph adds a \r, the last one included.
        EXPECT_EQ(string(get(field, "text")), "one two\rthree\r");
        // The paragraph ends count as characters: "one two" is 7, "three" is 5, and the two \r
        // make 14.
        EXPECT_EQ(core->atomToInt32(get(field, "length")), 14);
        // Only a lower bound, because how many lines the text takes depends on the width of the
        // glyphs; the two paragraphs guarantee at least two.
        EXPECT_GE(core->atomToInt32(get(field, "numLines")), 2);
        // A line's text keeps the \r that ends it.
        EXPECT_EQ(string(call(field, "getLineText", { AvmCore::intToAtom(0) })), "one two\r");
        EXPECT_EQ(core->atomToInt32(get(field, "scrollV")), 1);
        set(field, "text", textAtom("a\rb"));
        EXPECT_EQ(string(get(field, "text")), "a\rb");
        // The raw text has \n at the place where the text property has \r, so the two strings have
        // equal length but do not compare equal.
        EXPECT_EQ(string(call(field, "getRawText")), "a\nb");
        // Appending adds to the last paragraph without starting a new one: "a\rb" becomes "a\rbc".
        call(field, "appendText", { textAtom("c") });
        EXPECT_EQ(string(get(field, "text")), "a\rbc");
        set(field, "textColor", AvmCore::intToAtom(0xFF0000));
        EXPECT_EQ(core->atomToInt32(get(field, "textColor")), 0xFF0000);
        set(field, "autoSize", textAtom("left"));
        EXPECT_EQ(string(get(field, "autoSize")), "left");
        set(field, "type", textAtom("input"));
        EXPECT_EQ(string(get(field, "type")), "input");
        // Text is measured in the machine's fonts: some width, a line or so of height.
        EXPECT_GT(core->atomToNumber(get(field, "textWidth")), 5.0);
        EXPECT_GT(core->atomToNumber(get(field, "textHeight")), 5.0);
    });
}

// Each row must end its run with a script error of the given number. Null, unknown names, indexes
// out of range and a reversed range have different numbers, so a row also tells which check
// refused the call.
TEST_F(TextFieldTest, BadArgumentsAreScriptErrors)
{
    // The act receives a field made in the same run, and any text it needs it sets itself; a row
    // without such a step works on an empty field.
    struct Case {
        const char* name;
        std::function<void(ScriptObject*)> act;
        const char* error;
    };
    const Case cases[] = {
        { "null text", [&](ScriptObject* f) { set(f, "text", pondrak::nullObjectAtom); }, "2007" },
        { "upper-case auto-size", [&](ScriptObject* f) { set(f, "autoSize", textAtom("LEFT")); }, "2008" },
        { "unknown type", [&](ScriptObject* f) { set(f, "type", textAtom("static")); }, "2008" },
        { "line out of range", [&](ScriptObject* f) { call(f, "getLineText", { AvmCore::intToAtom(5) }); }, "2006" },
        { "offset out of range", [&](ScriptObject* f) { call(f, "getLineOffset", { AvmCore::intToAtom(-1) }); }, "2006" },
        { "runs from 10 back to 5",
            [&](ScriptObject* f) {
                set(f, "text", textAtom("twenty characters ok"));
                // Both indexes lie inside the 20 characters, so only their order can cause the
                // error.
                call(f, "getTextRuns", { AvmCore::intToAtom(10), AvmCore::intToAtom(5) });
            },
            "2005" },
        { "metrics of line -1", [&](ScriptObject* f) { call(f, "getLineMetrics", { AvmCore::intToAtom(-1) }); }, "2006" },
        { "metrics past the last line",
            [&](ScriptObject* f) {
                set(f, "text", textAtom("one line"));
                // Lines count from 0, so numLines itself is the first index past the end, however
                // many lines the fonts produce.
                call(f, "getLineMetrics", { get(f, "numLines") });
            },
            "2006" },
        { "metrics of line 1 of an empty field", [&](ScriptObject* f) { call(f, "getLineMetrics", { AvmCore::intToAtom(1) }); },
            "2006" },
    };
    for (const Case& c : cases) {
        // The field is made inside the run, and a script error ends up in the report instead of
        // ending the loop, so the remaining rows still execute.
        Report report = run([&] {
            ScriptObject* field = make(ApiClass::TextField);
            c.act(field);
        });
        EXPECT_FALSE(report.completed()) << c.name;
        // The number is looked for anywhere in the message, which leaves the wording free to
        // change.
        EXPECT_NE(report.message.find(c.error), std::string::npos) << c.name << ": " << report.message;
    }
}

// Twelve short paragraphs are more than the field's height can show, which gives it a scroll
// range. Only relations between the scroll values are checked, because their exact size depends on
// the font's line height.
TEST_F(TextFieldTest, ScrollingAndLineQueries)
{
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        set(field, "multiline", pondrak::trueAtom);
        set(field, "text", textAtom("1\r2\r3\r4\r5\r6\r7\r8\r9\r10\r11\r12"));
        int32_t maxScroll = core->atomToInt32(get(field, "maxScrollV"));
        EXPECT_GT(maxScroll, 1);
        set(field, "scrollV", AvmCore::intToAtom(1000));
        // A position past the end is clamped to the maximum and raises no error.
        EXPECT_EQ(core->atomToInt32(get(field, "scrollV")), maxScroll);
        // The bottom visible line cannot come before the top one, which now stands at maxScroll.
        EXPECT_GE(core->atomToInt32(get(field, "bottomScrollV")), maxScroll);
        EXPECT_EQ(core->atomToInt32(call(field, "getLineOffset", { AvmCore::intToAtom(1) })), 2);
        EXPECT_EQ(core->atomToInt32(call(field, "getLineIndexOfChar", { AvmCore::intToAtom(2) })), 1);
        // The text has 26 characters, 15 digits and 11 breaks. A character index beyond it answers
        // -1, whereas a bad line index given to getLineOffset is a script error.
        EXPECT_EQ(core->atomToInt32(call(field, "getLineIndexOfChar", { AvmCore::intToAtom(100) })), -1);
        EXPECT_EQ(core->atomToInt32(get(field, "maxScrollH")), 0);
    });
}

// Each line's metrics in pixels against FreeType's figures for the same font and size, the
// lines broken as a greedy word wrap breaks them (make_line_metrics_reference.py): the line's
// start and width from the fonts' advances, the ascent and descent of the font's horizontal
// header, the paragraph's leading; a line of runs in several sizes takes the largest ascent and
// descent. An empty field has one line, of the format's height.
TEST_F(TextFieldTest, LineMetricsMatchTheFontsFigures)
{
    // What one laid-out line must report; the text is compared with getLineText, so it has to
    // include whatever line end that returns.
    struct Line {
        const char* text;
        double x, width, height, ascent, descent, leading;
    };
    // One field setup with the lines expected from it. The html flag comes last and has a default,
    // so a row of plain text can leave it out.
    struct Case {
        const char* name;
        double size, leading, fieldWidth;
        bool wrap;
        const char* text;
        std::vector<Line> lines;
        bool html = false;
    };
    // The rows are included as text inside the initializer, so each must follow the member order
    // of Case and Line.
    const Case cases[] = {
#include "api/display/tests/line_metrics_reference.inc"
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures raised inside the lambda, whose own messages give only
        // the line and the value.
        SCOPED_TRACE(c.name);
        runClean([&] {
            // The format becomes the field's default before the text is set, because text takes
            // the default format in force when it is assigned; in the opposite order the lines
            // would keep the old font and size.
            ScriptObject* field = make(ApiClass::TextField);
            ScriptObject* format = make(ApiClass::TextFormat);
            set(format, "font", textAtom("DejaVu Sans"));
            set(format, "size", core->doubleToAtom(c.size));
            set(format, "leading", core->doubleToAtom(c.leading));
            set(field, "defaultTextFormat", format->toAtom());
            set(field, "width", core->doubleToAtom(c.fieldWidth));
            set(field, "multiline", c.wrap ? pondrak::trueAtom : pondrak::falseAtom);
            set(field, "wordWrap", c.wrap ? pondrak::trueAtom : pondrak::falseAtom);
            set(field, c.html ? "htmlText" : "text", textAtom(c.text));
            // A wrong line count stops this row here, since reading expected lines the field does
            // not have would raise index errors. The assertion leaves only the lambda, so the next
            // row still runs.
            ASSERT_EQ(core->atomToInt32(get(field, "numLines")), int32_t(c.lines.size()));
            for (size_t i = 0; i < c.lines.size(); ++i) {
                const Line& expected = c.lines[i];
                Atom index = AvmCore::intToAtom(int32_t(i));
                EXPECT_EQ(string(call(field, "getLineText", { index })), expected.text) << "line " << i;
                ScriptObject* metrics = objectOfAtom(call(field, "getLineMetrics", { index }));
                ASSERT_NE(metrics, nullptr);
                EXPECT_TRUE(events().isInstanceOf(metrics, ApiClass::TextLineMetrics));
                // Pairs each property name with its expected figure, so one loop checks all six
                // and a failure can name the property.
                const std::pair<const char*, double> values[] = { { "x", expected.x }, { "width", expected.width },
                    { "height", expected.height }, { "ascent", expected.ascent }, { "descent", expected.descent },
                    { "leading", expected.leading } };
                for (const auto& [name, value] : values)
                    EXPECT_NEAR(core->atomToNumber(get(metrics, name)), value, 0.01) << "line " << i << ", " << name;
            }
        });
    }
}

// Character boxes tile their line: each starts where the one before ends, together they span the
// line's metrics (the boxes of device text stand on whole device pixels, the metrics do not),
// and they are as tall as its ascent and descent. The caret position after the
// last character, a negative index and a character on a line scrolled out of view have none.
TEST_F(TextFieldTest, CharacterBoxesTileTheirLine)
{
    // The height of 30 pixels is too small for the six lines, which leaves the last one out of
    // view for the null checks further down.
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        set(field, "multiline", pondrak::trueAtom);
        set(field, "height", core->doubleToAtom(30));
        set(field, "text", textAtom("Wide mix\r2\r3\r4\r5\r6"));
        ScriptObject* metrics = objectOfAtom(call(field, "getLineMetrics", { AvmCore::intToAtom(0) }));
        double lineX = core->atomToNumber(get(metrics, "x"));
        double lineEnd = lineX + core->atomToNumber(get(metrics, "width"));
        double tall = core->atomToNumber(get(metrics, "ascent")) + core->atomToNumber(get(metrics, "descent"));
        // The right edge of the box before; the first box has to start at the line's own x.
        double edge = lineX;
        // "Wide mix" is 8 characters, indexes 0 to 7. The \r at index 8 is left out of the tiling.
        for (int32_t i = 0; i < 8; ++i) {
            ScriptObject* box = objectOfAtom(call(field, "getCharBoundaries", { AvmCore::intToAtom(i) }));
            ASSERT_NE(box, nullptr) << "character " << i;
            EXPECT_TRUE(events().isInstanceOf(box, ApiClass::Rectangle));
            EXPECT_NEAR(core->atomToNumber(get(box, "x")), edge, 0.05) << "character " << i;
            EXPECT_GT(core->atomToNumber(get(box, "width")), 0.0) << "character " << i;
            EXPECT_NEAR(core->atomToNumber(get(box, "height")), tall, 0.05) << "character " << i;
            // Taken from the box just read and not from a running sum of widths, so the 0.05
            // tolerance applies to each pair of neighbours and does not build up along the line.
            edge = core->atomToNumber(get(box, "x")) + core->atomToNumber(get(box, "width"));
        }
        // The whole pixel of tolerance covers boxes rounded to device pixels against metrics that
        // are not.
        EXPECT_NEAR(edge, lineEnd, 1.0);
        // Index 9 is the "2" after the \r, the first character of the second line, so its box must
        // lie lower down.
        ScriptObject* second = objectOfAtom(call(field, "getCharBoundaries", { AvmCore::intToAtom(9) }));
        ASSERT_NE(second, nullptr);
        EXPECT_GT(core->atomToNumber(get(second, "y")), 0.0);
        // The text is 18 characters long: index 18 is the caret position after the end, and 17 is
        // the "6" on the hidden last line. None of the three indexes is an error; each answers
        // null.
        int32_t length = core->atomToInt32(get(field, "length"));
        for (int32_t index : { -1, length, length - 1 })
            EXPECT_EQ(call(field, "getCharBoundaries", { AvmCore::intToAtom(index) }), pondrak::nullObjectAtom)
                << "index " << index;
        // Below the last line the nearest character is the end of the text.
        Atom below[] = { core->doubleToAtom(3), core->doubleToAtom(500) };
        set(field, "height", core->doubleToAtom(400));
        // The field is made 400 pixels high first so that all the lines are in view; a point at y
        // 500 is then below them all and gives the caret position 18, not the last character, 17.
        EXPECT_EQ(core->atomToInt32(call(field, "getCharIndexNearestPoint", { below[0], below[1] })), length);
        EXPECT_EQ(core->atomToInt32(call(field, "getCharIndexNearestPoint", { core->doubleToAtom(0), core->doubleToAtom(2) })),
            0);
    });
}

// Runs split the text where the character or paragraph format changes; each carries the
// format of its characters. Indexes are clamped to the text.
TEST_F(TextFieldTest, TextRunsFollowTheFormats)
{
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        set(field, "htmlText", textAtom("<b>bold</b>plain<font color=\"#ff0000\">red</font>"));
        // Both ends are outside the text, so -5..100 is treated as 0..12, the whole of
        // "boldplainred".
        ScriptObject* runs = objectOfAtom(call(field, "getTextRuns", { AvmCore::intToAtom(-5), AvmCore::intToAtom(100) }));
        ASSERT_NE(runs, nullptr);
        struct Run {
            int32_t begin, end;
            bool bold;
            int32_t color;
        };
        // Ends are exclusive and each run begins where the one before ends: "bold" is 0..4,
        // "plain" 4..9 and "red" 9..12.
        const Run expected[] = { { 0, 4, true, 0 }, { 4, 9, false, 0 }, { 9, 12, false, 0xFF0000 } };
        // Asserted and not just expected, because the loop below reads exactly three elements.
        ASSERT_EQ(core->atomToInt32(get(runs, "length")), 3);
        for (uint32_t i = 0; i < 3; ++i) {
            ScriptObject* run = objectOfAtom(runs->getUintProperty(i));
            ASSERT_NE(run, nullptr);
            EXPECT_TRUE(events().isInstanceOf(run, ApiClass::TextRun));
            EXPECT_EQ(core->atomToInt32(get(run, "beginIndex")), expected[i].begin) << "run " << i;
            EXPECT_EQ(core->atomToInt32(get(run, "endIndex")), expected[i].end) << "run " << i;
            ScriptObject* format = objectOfAtom(get(run, "textFormat"));
            ASSERT_NE(format, nullptr);
            EXPECT_EQ(get(format, "bold"), expected[i].bold ? pondrak::trueAtom : pondrak::falseAtom) << "run " << i;
            EXPECT_EQ(core->atomToInt32(get(format, "color")), expected[i].color) << "run " << i;
        }
        // A range that cuts through runs trims them to itself: 5..10 yields 5..9 from "plain" and
        // 9..10 from "red", not the full runs.
        ScriptObject* middle = objectOfAtom(call(field, "getTextRuns", { AvmCore::intToAtom(5), AvmCore::intToAtom(10) }));
        ASSERT_EQ(core->atomToInt32(get(middle, "length")), 2);
        EXPECT_EQ(core->atomToInt32(get(objectOfAtom(middle->getUintProperty(0)), "beginIndex")), 5);
        EXPECT_EQ(core->atomToInt32(get(objectOfAtom(middle->getUintProperty(1)), "endIndex")), 10);

        EXPECT_EQ(get(field, "useRichTextClipboard"), pondrak::falseAtom);
        set(field, "useRichTextClipboard", pondrak::trueAtom);
        EXPECT_EQ(get(field, "useRichTextClipboard"), pondrak::trueAtom);
        EXPECT_EQ(string(get(field, "textInteractionMode")), "normal");
    });
}

// A text field's width and height are its bounds, 100 x 100 pixels when a script makes it:
// setting them resizes the field, whose lines wrap again, and keeps its scale; a negative or
// NaN size changes nothing.
TEST_F(TextFieldTest, WidthAndHeightResizeTheFieldNotItsScale)
{
    // The value is set on one property, but both sizes are listed, so a row also shows that the
    // other side stays as it was.
    struct Case {
        const char* property;
        double value;
        double width, height;
    };
    // Zero is a valid size, unlike a negative one. Sizes are not kept exactly: 12.34 reads back as
    // 12.3, while 30.5 comes back unchanged.
    const Case cases[] = {
        { "width", 200, 200, 100 },
        { "height", 30.5, 100, 30.5 },
        { "width", 12.34, 12.3, 100 },
        { "height", 0, 100, 0 },
        { "width", -5, 100, 100 },
        { "height", std::nan(""), 100, 100 },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* field = make(ApiClass::TextField);
            set(field, c.property, core->doubleToAtom(c.value));
            EXPECT_DOUBLE_EQ(core->atomToNumber(get(field, "width")), c.width) << c.property << " " << c.value;
            EXPECT_DOUBLE_EQ(core->atomToNumber(get(field, "height")), c.height) << c.property << " " << c.value;
            // If the width were applied as a scale, 200 on a field 100 wide would read back here
            // as 2.
            EXPECT_EQ(core->atomToNumber(get(field, "scaleX")), 1.0);
            EXPECT_EQ(core->atomToNumber(get(field, "scaleY")), 1.0);
        });
    }
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        set(field, "multiline", pondrak::trueAtom);
        set(field, "wordWrap", pondrak::trueAtom);
        set(field, "text", textAtom("words that wrap into more lines in a narrow field than in a wide one"));
        int32_t narrow = core->atomToInt32(get(field, "numLines"));
        set(field, "width", core->doubleToAtom(600));
        // The text is not set again after the resize, so a smaller count can come only from
        // wrapping the existing text anew.
        EXPECT_LT(core->atomToInt32(get(field, "numLines")), narrow);
    });
}

// Unknown names for these settings raise no error and numbers are brought into range, but null is
// still refused, as the error rows at the end show.
TEST_F(TextFieldTest, RenderingSettingsMapAndClamp)
{
    // The value is a function so that its atom is made inside the run that uses it, not when the
    // table is built.
    struct Case {
        const char* property;
        std::function<Atom()> value;
        const char* readBack;
    };
    // "ADVANCED" and "grid" match no name and read back as "normal" and "none". Thickness 500
    // stops at 200 and sharpness -1000 at -400, while -12.5 is in range and keeps its fraction.
    const Case cases[] = {
        { "antiAliasType", [&] { return textAtom("advanced"); }, "advanced" },
        { "antiAliasType", [&] { return textAtom("ADVANCED"); }, "normal" },
        { "antiAliasType", [&] { return textAtom("normal"); }, "normal" },
        { "gridFitType", [&] { return textAtom("subpixel"); }, "subpixel" },
        { "gridFitType", [&] { return textAtom("pixel"); }, "pixel" },
        { "gridFitType", [&] { return textAtom("grid"); }, "none" },
        { "thickness", [&] { return core->doubleToAtom(500); }, "200" },
        { "thickness", [&] { return core->doubleToAtom(-12.5); }, "-12.5" },
        { "sharpness", [&] { return core->doubleToAtom(-1000); }, "-400" },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* field = make(ApiClass::TextField);
            set(field, "text", textAtom("abc"));
            set(field, c.property, c.value());
            // Numbers are compared as text too, so one readBack column serves names and numbers.
            EXPECT_EQ(string(get(field, c.property)), c.readBack) << c.property;
        });
    }
    expectScriptErrors({
        { "glyphs of a null text", [&] { call(make(ApiClass::Font), "hasGlyphs", { pondrak::nullObjectAtom }); }, "2007" },
        { "fonts without a calling movie", [&] { call(events().apiClass(ApiClass::Font), "enumerateFonts"); }, "2000" },
        { "null anti-alias type", [&] { set(make(ApiClass::TextField), "antiAliasType", pondrak::nullObjectAtom); }, "2007" },
        { "null grid fit", [&] { set(make(ApiClass::TextField), "gridFitType", pondrak::nullObjectAtom); }, "2007" },
    });
}

} // namespace
} // namespace api::display::testing
