// The legacy engine's TextField natives over the classic text field of an edit-text node read from
// a movie: what content reads and changes through them is what the field itself holds.
#include "DisplayTestSupport.h"

#include "legacy/tests/ClipTestTree.h"
#include "movie/display/EditTextField.h"
#include "movie/display/LegacyTextFieldEngine.h"
#include "movie/display/SObject.h"
#include "text/fields/RichEdit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace legacytest;

// The fixture movie's field (HTML, multiline, word wrap, read-only, 300 x 50 pixels, "Hello bold
// world" with "bold" in bold) as the text field "tf" of a legacy clip tree.
struct LegacyTextField : ClipTreeFixture {
    // Joins three pieces: the field read from the movie, an engine over it, and a clip "tf" whose
    // script object the natives act on. Without an edit-text node at depth 1 it stops early,
    // leaving engine, clip and object null.
    LegacyTextField()
    {
        movie::SObject* node = loaded.root()->childAtDepth(1);
        text = node ? node->editText() : nullptr;
        if (!text)
            return;
        engine = std::make_unique<movie::LegacyTextFieldEngine>(*text);
        player.makeNativeFunction(104, 0, true, &constructor);
        ScriptObject* prototype = player.member(constructor.getObject(), "prototype").getObject();
        ScriptAtom formatClass;
        player.makeNativeFunction(110, 0, true, &formatClass);
        // Stored as a global because format() finds the class by this name when it makes its
        // objects.
        player.global()->setVariableByName("TextFormat", formatClass, 0);
        clip = root.add("tf", kDepthOffset + 1);
        // The clip's node gets a bare pointer; the fixture's engine member keeps ownership and has
        // to stay alive while the natives are called.
        clip->node.textEngine = engine.get();
        object = player.timelineObject(clip);
        // The object comes from the timeline rather than from the constructor function, so its
        // prototype is linked by hand before native 0 is invoked on it.
        object->setVariableByName("__proto__", player.object(prototype), 0);
        player.invoke(textFieldNatives, 0, player.object(object), {}, true);
    }
    // Values are compared as text, so a property without a value reads as "null" and a boolean as
    // "true" or "false".
    std::string read(const char* name) { return player.text(player.member(object, name)); }
    void write(const char* name, const ScriptAtom& value) { object->setVariable(player.rep(name), value, 0); }
    // Calls a native by its number. The tests use 101 and 102 to read and set the format of a
    // range, 104 and 105 for the format of new text, 107 to replace a range, 300 and 301 for the
    // grid fit type.
    ScriptAtom method(int64_t id, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(textFieldNatives, id, player.object(object), std::move(args));
    }
    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* value) { return player.string(value); }
    // Arguments are positional: the second is the size and the third the colour. An undefined atom
    // passes over a position, as the callers do with the first.
    ScriptAtom format(std::vector<ScriptAtom> args)
    {
        ScriptObject* made = player.newScriptObject(0);
        player.applyGlobalClassByName(made, "TextFormat", false);
        return player.invoke(textFormatNatives, 0, player.object(made), std::move(args), true);
    }
    std::string formatProperty(const ScriptAtom& textFormat, const char* name)
    {
        return player.text(player.member(textFormat.getObject(), name));
    }
    textfields::RichEdit& field() { return text->field(); }

    // Declared before text and engine, which refer into this movie. Members are destroyed in
    // reverse order, so the engine goes before the field it was built on.
    movie::testing::DisplayMovie loaded { "display_text_field" };
    movie::EditTextField* text { nullptr };
    std::unique_ptr<movie::LegacyTextFieldEngine> engine;
    ScriptAtom constructor;
    TreeClip* clip { nullptr };
    ScriptObject* object { nullptr };
};

TEST_F(LegacyTextField, ReadsTheFieldOfTheMovie)
{
    // A fatal check, since after an early return from the fixture's constructor write() would go
    // through a null object.
    ASSERT_NE(text, nullptr);
    struct Case {
        const char* property;
        const char* expected;
    };
    // The text is 16 characters plus the carriage return that ends the paragraph, hence length 17.
    // Scroll positions count from 1, so a field with nothing to scroll reads 1 for both.
    const Case cases[] = {
        { "text", "Hello bold world\r" },
        { "length", "17" },
        { "html", "true" },
        { "multiline", "true" },
        { "wordWrap", "true" },
        { "type", "dynamic" },
        { "selectable", "true" },
        { "scroll", "1" },
        { "maxscroll", "1" },
        { "maxChars", "null" },
        { "restrict", "null" },
        { "variable", "null" },
        { "autoSize", "none" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.property), c.expected) << c.property;
    EXPECT_NE(read("htmlText").find("<B>bold</B>"), std::string::npos) << read("htmlText");
    // The width of the laid-out text in pixels of the unscaled stage, which the field lays out in.
    int32_t width = std::stoi(read("textWidth"));
    // Two equal zeros would pass this check too, so the bounds below require a real width that
    // still fits the 300-pixel field.
    EXPECT_EQ(width, field().getTextWidth());
    EXPECT_GT(width, 100);
    EXPECT_LT(width, 300);
}

TEST_F(LegacyTextField, FormatsOfRangesComeFromTheField)
{
    ASSERT_NE(text, nullptr);
    struct Case {
        std::vector<ScriptAtom> range;
        const char* bold;
        const char* size;
    };
    // The end of a range is exclusive: 6 to 10 is "bold". One index asks for a single character,
    // and no index for the whole text, where bold is mixed and reads null while the shared size is
    // still given.
    const std::vector<Case> cases = {
        { { n(0), n(5) }, "false", "24" },
        { { n(6), n(10) }, "true", "24" },
        { { n(6) }, "true", "24" },
        { {}, "null", "24" },
    };
    for (const Case& c : cases) {
        ScriptAtom got = method(101, c.range);
        EXPECT_EQ(formatProperty(got, "bold"), c.bold) << c.range.size();
        EXPECT_EQ(formatProperty(got, "size"), c.size) << c.range.size();
        EXPECT_EQ(formatProperty(got, "font"), "DejaVu Sans");
    }
    // A size and a colour given to "world" reach the field's characters and read back.
    method(102, { n(11), n(16), format({ ScriptAtom(), n(30), n(0xFF0000) }) });
    // The colour reads back as a decimal number: 0xFF0000 is 16711680.
    ScriptAtom world = method(101, { n(11), n(16) });
    EXPECT_EQ(formatProperty(world, "size"), "30");
    EXPECT_EQ(formatProperty(world, "color"), "16711680");
    EXPECT_EQ(formatProperty(method(101, { n(0), n(5) }), "size"), "24");
    // The format of new text changes the field's defaults, not its characters.
    method(105, { format({ ScriptAtom(), n(11) }) });
    EXPECT_EQ(formatProperty(method(104), "size"), "11");
    EXPECT_EQ(formatProperty(method(101, { n(0), n(5) }), "size"), "24");
}

TEST_F(LegacyTextField, AnEmptyFieldHasNoFormatOfItsText)
{
    ASSERT_NE(text, nullptr);
    write("text", s(""));
    EXPECT_EQ(read("length"), "0");
    ScriptAtom got = method(101);
    // Even without text the native returns a format object; it is the object's properties that are
    // null.
    ASSERT_NE(got.getObject(), nullptr);
    for (const char* name : { "font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
             "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "bullet", "kerning", "letterSpacing" })
        EXPECT_EQ(formatProperty(got, name), "null") << name;
    // The format of new text is the field's whole default format: every property set.
    ScriptAtom fresh = method(104);
    for (const char* name : { "font", "size", "color", "bold", "align", "leftMargin" })
        EXPECT_NE(formatProperty(fresh, name), "null") << name;
}

TEST_F(LegacyTextField, ChangesReachTheField)
{
    ASSERT_NE(text, nullptr);
    write("text", s("one\rtwo\rthree\rfour\rfive"));
    // Text written as plain text reads back without an added final carriage return, unlike the
    // HTML text of the movie.
    EXPECT_EQ(read("text"), "one\rtwo\rthree\rfour\rfive");
    EXPECT_EQ(field().lineCount(), 5);
    // Fifty pixels show two lines of the field's 24-pixel text: the last first line is the fourth.
    EXPECT_EQ(read("maxscroll"), std::to_string(field().getMaxScrollV() + 1));
    // Makes sure there is room to scroll, so that the 2 written next is a reachable position.
    EXPECT_GT(field().getMaxScrollV(), 0);
    write("scroll", n(2));
    // Script counts lines from 1 and the field from 0, so a written 2 is stored as 1. The same
    // step of one applies to maxscroll and bottomScroll.
    EXPECT_EQ(field().scrollV(), 1);
    EXPECT_EQ(read("scroll"), "2");
    EXPECT_EQ(read("bottomScroll"), std::to_string(1 + field().getBottomScrollV()));

    // Characters 4 to 6 are "two"; the carriage return at 7 lies outside the range and stays.
    method(107, { n(4), n(7), s("2") });
    EXPECT_EQ(read("text"), "one\r2\rthree\rfour\rfive");

    struct Case {
        const char* property;
        ScriptAtom value;
        uint32_t flag;
        bool set;
    };
    // Some flags mean the opposite of their property: "input" clears kReadOnly, and selectable
    // false sets kNoSelect.
    const Case flags[] = {
        { "type", s("input"), textfields::kReadOnly, false },
        { "selectable", player.boolean(false), textfields::kNoSelect, true },
        { "border", player.boolean(true), textfields::kBorder, true },
        { "password", player.boolean(true), textfields::kPassword, true },
        { "wordWrap", player.boolean(false), textfields::kWordWrap, false },
    };
    for (const Case& c : flags) {
        write(c.property, c.value);
        EXPECT_EQ((field().flags() & c.flag) != 0, c.set) << c.property;
    }
    write("borderColor", n(0x123456));
    // Script colours carry no alpha; the field holds them fully opaque, with 0xFF in the top byte.
    EXPECT_EQ(field().borderColor(), 0xFF123456u);
    write("textColor", n(0x00FF00));
    EXPECT_EQ(field().textColor(), 0xFF00FF00u);
    write("maxChars", n(8));
    EXPECT_EQ(field().maxChars(), 8);
    write("restrict", s("0-9"));
    // The restriction is held by pointer, so it must be known to be there before it is read
    // through.
    ASSERT_NE(field().getRestrict(), nullptr);
    EXPECT_EQ(*field().getRestrict(), "0-9");
    write("autoSize", s("Center"));
    EXPECT_EQ(field().autoSize(), textfields::AutoSize::Center);
    method(301, { s("subpixel") });
    // The name is stored as a number, 2 for "subpixel", and native 300 turns it back into the
    // name.
    EXPECT_EQ(text->textSettings().gridFitType, 2);
    EXPECT_EQ(player.text(method(300)), "subpixel");
}

TEST_F(LegacyTextField, HorizontalScrollIsInPixels)
{
    ASSERT_NE(text, nullptr);
    // Wrapping has to be off first, or the long line would be broken at the field's width instead
    // of running past it.
    write("wordWrap", player.boolean(false));
    write("text", s("A line far too long for a field of three hundred pixels at this size"));
    int32_t widest = std::stoi(read("maxhscroll"));
    EXPECT_EQ(widest, field().getMaxScrollH());
    // Keeps the 45 written next inside the scroll range, so it is not the limit that gets read
    // back.
    EXPECT_GT(widest, 45);
    write("hscroll", n(45));
    // Unlike the vertical scroll, the value is the same on both sides, with no step of one.
    EXPECT_EQ(field().scrollH(), 45);
    EXPECT_EQ(read("hscroll"), "45");
    EXPECT_TRUE(field().flags() & textfields::kScrollSetByScript);
}

TEST_F(LegacyTextField, StyleSheetObjectsFormatTheHtmlText)
{
    ASSERT_NE(text, nullptr);
    ScriptObject* sheet = player.newScriptObject(0);
    // A plain object passes for a style sheet here through its kind and a "_styles" object that
    // maps a tag name to a text format.
    sheet->kind = kKindStyleSheet;
    ScriptObject* styles = player.newScriptObject(0);
    styles->setVariableByName("p", format({ ScriptAtom(), n(18), n(0x0000FF) }), 0);
    sheet->setVariableByName("_styles", player.object(styles), 0);
    write("styleSheet", player.object(sheet));
    EXPECT_EQ(player.member(object, "styleSheet").getObject(), sheet);
    write("htmlText", s("<p>Styled</p>"));
    // The closed paragraph adds the carriage return.
    EXPECT_EQ(read("text"), "Styled\r");
    ScriptAtom styled = method(101, { n(0), n(3) });
    EXPECT_EQ(formatProperty(styled, "size"), "18");
    EXPECT_EQ(formatProperty(styled, "color"), "255");
    // Text a style sheet formats takes no other format and no replacement.
    method(102, { format({ ScriptAtom(), n(40) }) });
    method(107, { n(0), n(3), s("xyz") });
    EXPECT_EQ(read("text"), "Styled\r");
    // Still 18 from the sheet, not the 40 just given: both calls were ignored without changing the
    // text or its format.
    EXPECT_EQ(formatProperty(method(101, { n(0), n(3) }), "size"), "18");
    // Taking the sheet away leaves the field editable again.
    write("styleSheet", ScriptAtom());
    EXPECT_EQ(player.member(object, "styleSheet").getType(), kTypeUndefined);
    method(107, { n(0), n(3), s("Re") });
    // Now the replacement works: "Sty" gives way to "Re" and "led" remains.
    EXPECT_EQ(read("text"), "Reled\r");
}

TEST_F(LegacyTextField, BindingAVariableIsReportedAsNotBuilt)
{
    ASSERT_NE(text, nullptr);
    write("variable", s("score"));
    // Naming a variable reports exactly one error. Clearing the name afterwards adds none, which
    // the final count checks.
    ASSERT_EQ(errorNames(), (std::vector<std::string> { "1001 TextField.variable" }));
    write("variable", ScriptAtom());
    EXPECT_EQ(read("variable"), "null");
    EXPECT_EQ(errorNames().size(), 1u);
}

} // namespace
