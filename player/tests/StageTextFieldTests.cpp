/*
 * Drives FieldStageText directly, with no script or display around it, and checks both the state
 * it keeps and what it tells its callback. Edits enter through keyPress and commit. Results come
 * back through text, the selection getters and the reports a RecordingStageTextCallback collects
 * in call order. Keys take effect only between beginEditing and endEditing, so most tests begin
 * editing and then drop the "focus gained" report before the step they measure. The other tests
 * cover the view port check, the name tables, stage placement and drawing into a plain pixel
 * buffer.
 */
#include "player/library/text/StageTextField.h"
#include "text/fields/TextDevice.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace player {
namespace {

// Records what the view reports, one line a report; Return may be prevented.
class RecordingStageTextCallback final : public StageTextCallback {
public:
    std::vector<std::string> reports;
    // Returned by keyEvent for key down and key up alike, so true prevents the key's default
    // action.
    bool preventKeys { false };

    void focusChanged(bool gained) override { reports.push_back(gained ? "focus gained" : "focus lost"); }
    void textChanged() override { reports.push_back("change"); }
    bool keyEvent(const input::GlimtKey& key, bool down) override
    {
        reports.push_back(std::string(down ? "keyDown " : "keyUp ") + std::to_string(key.keyId));
        return preventKeys;
    }
    void viewPortApplied() override { reports.push_back("viewPort"); }
    // Empties the list as it hands it over, so each check sees only the reports made since the
    // previous take.
    std::vector<std::string> take() { return std::exchange(reports, {}); }
};

textfields::EditKey character(char16_t unit)
{
    textfields::EditKey key;
    key.code = unit;
    return key;
}

// Sets the flag that makes the code a key identifier instead of a UTF-16 unit to insert.
textfields::EditKey special(uint16_t id)
{
    textfields::EditKey key;
    key.code = id;
    key.special = true;
    return key;
}

TEST(StageTextField, ViewPortChecks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double x, y, width, height;
        int32_t error;
    };
    // 2004 covers values that are not finite and negative sizes; 2006 covers finite edges out of
    // range. The far edge is the sum of origin and size, so 8100 + 100 = 8200 fails although both
    // numbers are within range. An origin of 8192 fails even with an empty size.
    const Case cases[] = {
        { -8192, 0, 100, 100, 0 },
        { 0, -8192, 100, 100, 0 },
        { 8091, 8091, 100, 100, 0 }, // right and bottom 8191
        { -8193, 0, 100, 100, 2006 },
        { 0, -8193, 10, 10, 2006 },
        { 8192, 0, 0, 0, 2006 },
        { 0, 8192, 0, 0, 2006 },
        { 8100, 0, 100, 10, 2006 }, // right 8200
        { 0, 8100, 10, 100, 2006 },
        { 0, 0, -1, 10, 2004 },
        { 0, 0, 10, -1, 2004 },
        { 0, 0, 10, nan, 2004 },
        { nan, 0, 10, 10, 2004 },
        { 0, 0, inf, 10, 2004 },
        { -inf, 0, 10, 10, 2004 },
        { -0.5, 0, 11.4, 10, 0 },
        { 0, 0, 0, 0, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(checkStageTextViewPort(c.x, c.y, c.width, c.height), c.error)
            << c.x << " " << c.y << " " << c.width << " " << c.height;
}

TEST(StageTextField, NamesAndCodes)
{
    // The position of a name must equal the number of its enum value, so the name tables and the
    // enums have to change together.
    EXPECT_EQ(stageTextCode("justify", StageTextNames::textAligns), int32_t(StageTextAlign::Justify));
    EXPECT_EQ(stageTextCode("decimalpad", StageTextNames::softKeyboardTypes), int32_t(SoftKeyboardKind::DecimalPad));
    EXPECT_EQ(stageTextCode("search", StageTextNames::returnKeyLabels), int32_t(ReturnKeyLabel::Search));
    EXPECT_EQ(stageTextCode("all", StageTextNames::autoCapitalizations), int32_t(AutoCapitalize::All));
    EXPECT_EQ(stageTextCode("Done", StageTextNames::returnKeyLabels), -1); // exact, case and all
    EXPECT_EQ(stageTextCode("", StageTextNames::textAligns), -1);
}

// Each edit passes the maximum length (growth only) and the restrict set as a whole.
TEST(StageTextField, EditsHoldMaxCharsAndRestrict)
{
    // The text, the limits and the one edit of each case, with the text expected afterwards and
    // whether the edit may be reported.
    struct Case {
        const char* name;
        const char16_t* text; // set by script
        int32_t maxChars;
        const char* restrict; // null: none
        std::function<void(FieldStageText&)> edit;
        const char16_t* after;
        bool changed;
    };
    // Sends one key press for each UTF-16 unit, so U+1F600 arrives as two presses and the view
    // must join the halves. Only the pointer is captured, which holds because the cases pass
    // string literals.
    auto type = [](const char16_t* units) {
        return [units](FieldStageText& view) {
            for (const char16_t* at = units; *at; ++at)
                view.keyPress(character(*at));
        };
    };
    // Hands over all units in one call, so the limits judge them together: "def" after "abc" would
    // make 6 of 5 and nothing goes in, while typing "defg" still gets "d" and "e" in.
    auto commit = [](const char16_t* units) { return [units](FieldStageText& view) { view.commit(units); }; };
    auto backspace = [](FieldStageText& view) { view.keyPress(special(textfields::kEditKeyBackspace)); };
    const Case cases[] = {
        { "typing", u"", 0, nullptr, type(u"Hi"), u"Hi", true },
        { "one more than maxChars", u"abcde", 5, nullptr, type(u"f"), u"abcde", false },
        { "up to maxChars", u"abc", 5, nullptr, type(u"defg"), u"abcde", true },
        { "a commit longer than the room is refused whole", u"abc", 5, nullptr, commit(u"def"), u"abc", false },
        { "a deletion above maxChars", u"abcdefgh", 5, nullptr, backspace, u"abcdefg", true },
        { "restrict lets digits in", u"", 0, "0-9", type(u"1a2"), u"12", true },
        { "a commit with one refused character", u"", 0, "0-9", commit(u"12a"), u"", false },
        { "a commit of allowed characters", u"", 0, "0-9", commit(u"12"), u"12", true },
        { "an empty restrict allows nothing", u"x", 0, "", type(u"ab"), u"x", false },
        { "a forbidding range", u"", 0, "^a-c", type(u"abcd"), u"d", true },
        { "a pair goes in whole", u"", 0, nullptr, type(u"a\U0001F600"), u"a\U0001F600", true },
        { "a lone low half is dropped", u"", 0, nullptr, type(u"\xDC00"), u"", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStageTextCallback callback;
        FieldStageText view(&callback, false);
        // The text goes in before the limit, which lets a case start above it: "abcdefgh" stays 8
        // long under a limit of 5, and the backspace to 7 is accepted because it shrinks the text.
        view.setText(c.text);
        view.setMaxChars(c.maxChars);
        // An absent value lifts the restriction, whereas an empty string refuses every character,
        // so the two must not be merged.
        view.setRestrict(c.restrict ? std::optional<std::string>(c.restrict) : std::nullopt);
        view.beginEditing();
        // Drops the focus report, leaving only what the edit itself causes.
        callback.take();
        c.edit(view);
        EXPECT_EQ(view.text(), std::u16string(c.after));
        std::vector<std::string> reports = callback.take();
        // Only the presence of reports is compared, since typing several characters reports more
        // than once. A refused edit must stay silent.
        EXPECT_EQ(!reports.empty(), c.changed);
        for (const std::string& report : reports)
            EXPECT_EQ(report, "change");
    }
}

TEST(StageTextField, NothingIsTypedWhileNotEditingOrNotEditable)
{
    RecordingStageTextCallback callback;
    FieldStageText view(&callback, false);
    EXPECT_FALSE(view.keyPress(character(u'a')));
    view.setEditable(false);
    view.beginEditing();
    EXPECT_FALSE(view.isEditing());
    view.setEditable(true);
    view.beginEditing();
    // Disabling interaction ends the editing in progress and makes editable() false, even though
    // setEditable(true) was the last call to that setter.
    view.setInteractionDisabled(true);
    EXPECT_FALSE(view.editable());
    EXPECT_FALSE(view.isEditing());
    EXPECT_FALSE(view.keyPress(character(u'a')));
    EXPECT_EQ(view.text(), u"");
    // A single pair is expected: the beginEditing refused while not editable reports nothing.
    EXPECT_EQ(callback.take(), (std::vector<std::string> { "focus gained", "focus lost" }));
}

// An input method reads the text of a stage text only while it is edited, and never that of a
// password.
TEST(StageTextField, TheInputMethodReadsTheTextWhileEditing)
{
    // The view has no callback here, so gaining and losing focus must work without one.
    FieldStageText view(nullptr, true);
    view.setText(u"ab\rcd");
    EXPECT_EQ(view.inputMethodField(), nullptr);
    view.beginEditing();
    textfields::RichEdit* field = view.inputMethodField();
    ASSERT_NE(field, nullptr);
    std::u16string text;
    // An end of -1 reads to the end of the text. From index 1 of "ab\rcd" that gives "b\ncd", the
    // carriage return coming back as a line feed.
    EXPECT_TRUE(field->inputMethodText(1, -1, text));
    EXPECT_EQ(text, u"b\ncd");
    view.setDisplayAsPassword(true);
    // The field obtained earlier is asked again, so the password setting must take effect during
    // editing, not just at its start.
    EXPECT_FALSE(field->inputMethodText(0, -1, text));
    view.endEditing();
    EXPECT_EQ(view.inputMethodField(), nullptr);
}

TEST(StageTextField, TabsOnlyInMultilineText)
{
    FieldStageText single(nullptr, false);
    single.setText(u"a\tb");
    EXPECT_EQ(single.text(), u"a b");
    FieldStageText multi(nullptr, true);
    multi.setText(u"a\tb");
    EXPECT_EQ(multi.text(), u"a\tb");
}

TEST(StageTextField, SelectionRanges)
{
    struct Case {
        bool multiline;
        // The ends may come in either order and past the text: 8, 2 is cut to 5, 2 and then
        // ordered as 2, 5.
        int32_t from, to;
        // A single line gives -1 for both, even when the whole range 0 to 5 was asked for.
        int32_t start, end;
    };
    // Five characters, the caret at the end.
    const Case cases[] = {
        { true, 8, 2, 2, 5 },
        { true, 1, 3, 1, 3 },
        { true, -1, 0, 0, 5 }, // a negative end counts as past the text
        { false, 1, 3, -1, -1 },
        { false, 0, 5, -1, -1 },
    };
    for (const Case& c : cases) {
        FieldStageText view(nullptr, c.multiline);
        view.setText(u"abcde");
        view.selectRange(c.from, c.to);
        EXPECT_EQ(view.selectionStart(), c.start) << c.from << " " << c.to;
        EXPECT_EQ(view.selectionEnd(), c.end) << c.from << " " << c.to;
    }
    // A single line selects all only for the whole range: typing then replaces it.
    FieldStageText single(nullptr, false);
    single.setText(u"abcde");
    single.beginEditing();
    // A partial range has no effect on a single line, so the "x" lands at the end instead of
    // replacing "bc".
    single.selectRange(1, 3);
    single.keyPress(character(u'x'));
    EXPECT_EQ(single.text(), u"abcdex");
    // The text now has six characters, so 6, 0 is the whole range given backwards, and "y"
    // replaces it all.
    single.selectRange(6, 0);
    single.keyPress(character(u'y'));
    EXPECT_EQ(single.text(), u"y");
}

// Return on a single line is a key for the script, then the end of editing unless prevented;
// on many lines it is a line break.
TEST(StageTextField, ReturnKey)
{
    RecordingStageTextCallback callback;
    FieldStageText single(&callback, false);
    single.beginEditing();
    callback.take();
    callback.preventKeys = true;
    EXPECT_TRUE(single.keyPress(special(textfields::kEditKeyEnter)));
    // One press of Return yields both key reports, and the key up still follows when the key down
    // was prevented.
    EXPECT_EQ(callback.take(), (std::vector<std::string> { "keyDown 13", "keyUp 13" }));
    EXPECT_TRUE(single.isEditing());
    callback.preventKeys = false;
    single.keyPress(special(textfields::kEditKeyEnter));
    // The script hears both key reports before the focus goes, so it can still prevent the loss.
    EXPECT_EQ(callback.take(), (std::vector<std::string> { "keyDown 13", "keyUp 13", "focus lost" }));
    EXPECT_FALSE(single.isEditing());

    FieldStageText multi(&callback, true);
    multi.beginEditing();
    callback.take();
    for (char16_t unit : std::u16string(u"ab"))
        multi.keyPress(character(unit));
    multi.keyPress(special(textfields::kEditKeyEnter));
    multi.keyPress(character(u'c'));
    EXPECT_EQ(multi.text(), u"ab\nc");
    // One report for each of the four presses; reporting Return as a key as well would raise the
    // count.
    EXPECT_EQ(callback.take().size(), 4u);
}

// A view port is applied (and reported) only on a stage; one stored off stage is applied when
// the view is added.
TEST(StageTextField, ViewPortAppliesOnStage)
{
    RecordingStageTextCallback callback;
    FieldStageText view(&callback, false);
    // Off the stage the rectangle is only stored, so there is no report until addToStage applies
    // it.
    view.updateViewPort(false, { 0, 100, 0, 20 });
    EXPECT_TRUE(callback.take().empty());
    view.addToStage();
    EXPECT_EQ(callback.take(), (std::vector<std::string> { "viewPort" }));
    view.updateViewPort(true, { 10, 50, 0, 20 });
    EXPECT_EQ(callback.take(), (std::vector<std::string> { "viewPort" }));
    view.beginEditing();
    // Leaving the stage must end editing by itself, with no endEditing call.
    view.removeFromStage();
    EXPECT_FALSE(view.isEditing());
}

// The text is drawn over the bitmap's pixels in its colour, scaled with the bitmap.
TEST(StageTextField, DrawsItsTextInItsColour)
{
    if (!textfields::DeviceFonts::instance().systemFont(false, false))
        GTEST_SKIP() << "no fonts on this machine";
    FieldStageText view(nullptr, false);
    view.setText(u"Hello");
    view.setFontSize(20);
    view.setColor(0xFFFF0000);
    // Draws into a transparent buffer and returns the number of inked pixels and the rightmost
    // inked column. The width is passed a second time as the row stride in pixels.
    auto ink = [&](int32_t width, int32_t height, double scale) {
        std::vector<uint32_t> pixels(size_t(width) * height, 0);
        EXPECT_TRUE(view.drawViewPort(pixels.data(), width, height, width, scale));
        int32_t inked = 0;
        int32_t right = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                uint32_t p = pixels[size_t(y) * width + x];
                // Skips the faint edges of the glyphs, whose coverage varies with the font and the
                // scale.
                if ((p >> 24) < 128)
                    continue;
                // The low 16 bits hold green and blue, which stay zero for red at any coverage.
                EXPECT_EQ(p & 0xFFFF, 0u) << "red only";
                ++inked;
                right = std::max(right, x);
            }
        }
        return std::pair<int32_t, int32_t>(inked, right);
    };
    auto [normal, normalRight] = ink(100, 30, 1);
    EXPECT_GT(normal, 40);
    auto [doubled, doubledRight] = ink(200, 60, 2);
    // Twice the scale gives about four times the area; asking for more than three leaves room for
    // glyph rounding.
    EXPECT_GT(doubled, normal * 3);
    EXPECT_NEAR(doubledRight, normalRight * 2, 6);
    std::vector<uint32_t> none(16, 0);
    // A zero width and a null buffer must both be refused with false; the 16 pixels match the 4 by
    // 4 size otherwise named.
    EXPECT_FALSE(view.drawViewPort(none.data(), 0, 4, 4, 1));
    EXPECT_FALSE(view.drawViewPort(nullptr, 4, 4, 4, 1));
}

} // namespace
} // namespace player
