/*
 * Follows CSS text from parsing to the formatting of text fields. A sheet keeps two views of a
 * rule: getStyle gives the values as CSS text, and _styles gives them converted to text format
 * values. The tests check both views, then the parser's helper calls directly, and then fields
 * that use a sheet. Setting a sheet on a field changes which calls it accepts, so the order of
 * attaching, changing and detaching the sheet matters.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "vm/library/CoreClasses.h"

namespace api::display::testing {
namespace {

using pondrak::AvmCore;

class StyleSheetTest : public ApiDisplayTest {
protected:
    ScriptObject* makeSheet() { return make(ApiClass::StyleSheet); }
    // The names in order: a table's names come in no particular order.
    std::string styleNames(ScriptObject* sheet) { return string(call(objectOfAtom(get(sheet, "styleNames")), "sort")); }
    // Turns the property into a string, so numbers and booleans are compared as text, such as "20"
    // or "true".
    std::string read(Atom object, const char* property) { return string(get(objectOfAtom(object), property)); }
    // The format of the field's characters [begin, end) as "bold size color".
    std::string formatOf(ScriptObject* field, int32_t begin, int32_t end)
    {
        // The end index is exclusive, so 0 and 2 cover the first two characters.
        Atom format = call(field, "getTextFormat", { AvmCore::intToAtom(begin), AvmCore::intToAtom(end) });
        return read(format, "bold") + " " + read(format, "size") + " " + read(format, "color");
    }
};

TEST_F(StyleSheetTest, CssBecomesStylesAndFormats)
{
    runClean([&] {
        ScriptObject* sheet = makeSheet();
        call(sheet, "parseCSS",
            { textAtom("H1 { color: #FF0000; font-size: 20px; font-weight: bold; text-align: center }\n"
                       "p, .note { font-family: \"Deja Vu\", sans-serif; margin-left: 4 }") });
        // The selector H1 is stored in lower case, and "p, .note" makes two entries. The dot sorts
        // before the letters.
        EXPECT_EQ(styleNames(sheet), ".note,h1,p");
        EXPECT_EQ(read(call(sheet, "getStyle", { textAtom("h1") }), "color"), "#FF0000");
        // An unknown name answers null and raises no error.
        EXPECT_EQ(call(sheet, "getStyle", { textAtom("missing") }), pondrak::nullObjectAtom);
        Atom styles = get(sheet, "_styles");
        Atom h1 = toplevel()->getPublicProperty(styles, text("h1"));
        // The same colour that getStyle gives as "#FF0000" is a number here: 0xFF0000 is 16711680.
        // In the same way "20px" becomes 20.
        EXPECT_EQ(read(h1, "color"), "16711680");
        EXPECT_EQ(read(h1, "size"), "20");
        EXPECT_EQ(read(h1, "bold"), "true");
        EXPECT_EQ(read(h1, "align"), "center");
        Atom note = toplevel()->getPublicProperty(styles, text(".note"));
        // The quotes and the space after the comma are gone, and the generic name sans-serif has
        // become the player's _sans.
        EXPECT_EQ(read(note, "font"), "Deja Vu,_sans");
        EXPECT_EQ(read(note, "leftMargin"), "4");
        // Malformed CSS changes nothing.
        call(sheet, "parseCSS", { textAtom("h2 h3 { color: #00FF00 }") });
        // Neither h2 nor h3 is added, and the styles parsed earlier are still there.
        EXPECT_EQ(styleNames(sheet), ".note,h1,p");
        call(sheet, "clear");
        EXPECT_EQ(styleNames(sheet), "");
    });
}

TEST_F(StyleSheetTest, ParserNativesAnswerAsTheirTables)
{
    runClean([&] {
        ScriptObject* sheet = makeSheet();
        Atom parsed = call(sheet, "_parseCSSInternal", { textAtom("h1 {color: #FF0000; font-size: 12 }") });
        Atom h1 = toplevel()->getPublicProperty(parsed, text("h1"));
        // At this level the property name is already in camel case but the value is still raw:
        // with no semicolon to end it, the space before the brace remains.
        EXPECT_EQ(read(h1, "fontSize"), "12 ");
        // A rule without properties makes the whole result null and not a table with an empty
        // entry.
        EXPECT_EQ(string(call(sheet, "_parseCSSInternal", { textAtom("h1 { }") })), "null");
        // Generic family names are matched in any case, as MONO shows; the quoted name keeps its
        // inner space.
        EXPECT_EQ(string(call(sheet, "_parseCSSFontFamily", { textAtom("\"A B\", serif, MONO") })), "A B,_serif,_typewriter");
        EXPECT_EQ(core->atomToInt32(call(sheet, "_parseColor", { textAtom("#0000ff") })), 255);
        // Colour names are not understood: "blue" gives 0, whereas "#0000ff" gives 255.
        EXPECT_EQ(core->atomToInt32(call(sheet, "_parseColor", { textAtom("blue") })), 0);
    });
}

TEST_F(StyleSheetTest, FieldsFormatTheirHtmlWithTheSheet)
{
    runClean([&] {
        ScriptObject* sheet = makeSheet();
        // The two rules set different properties, so the first paragraph, which matches both,
        // shows whether they are combined.
        call(sheet, "parseCSS", { textAtom("p { font-size: 30 } .red { color: #FF0000; font-weight: bold }") });
        ScriptObject* field = make(ApiClass::TextField);
        const char* html = "<p class=\"red\">ab</p><p>cd</p>";
        set(field, "styleSheet", sheet->toAtom());
        set(field, "htmlText", textAtom(html));
        EXPECT_EQ(get(field, "styleSheet"), sheet->toAtom());
        // The size 30 comes from the p rule, the bold and the colour from .red.
        EXPECT_EQ(formatOf(field, 0, 2), "true 30 16711680");
        // A changed style formats the fields that use the sheet again; the HTML stays as set.
        Atom argv[] = { pondrak::nullObjectAtom };
        // A plain script object serves as the style; the count of 0 leaves out the receiver in
        // argv.
        ScriptObject* green = objectOfAtom(toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv));
        set(green, "color", textAtom("#00FF00"));
        // The name ".RED" reaches the existing ".red". The new style replaces the old one and is
        // not merged with it: bold was not given again and turns false, the size still comes from
        // p, and 0x00FF00 reads as 65280.
        call(sheet, "setStyle", { textAtom(".RED"), green->toAtom() });
        EXPECT_EQ(formatOf(field, 0, 2), "false 30 65280");
        EXPECT_EQ(string(get(field, "htmlText")), html);
        // Without the sheet the field keeps its text and takes formats again.
        set(field, "styleSheet", pondrak::nullObjectAtom);
        EXPECT_EQ(get(field, "styleSheet"), pondrak::nullObjectAtom);
        ScriptObject* bold = make(ApiClass::TextFormat);
        set(bold, "bold", pondrak::trueAtom);
        // The sheet has to be removed first, since a field that has one refuses this call with
        // error 2009. The range covers just the first character.
        call(field, "setTextFormat", { bold->toAtom(), AvmCore::intToAtom(0), AvmCore::intToAtom(1) });
        EXPECT_EQ(read(call(field, "getTextFormat", { AvmCore::intToAtom(0), AvmCore::intToAtom(1) }), "bold"), "true");
    });
}

TEST_F(StyleSheetTest, BadArgumentsAreScriptErrors)
{
    // Each entry has a label, the work to run and the error number expected from it. A number and
    // null are both refused as _styles with the same error.
    expectScriptErrors({
        { "styles of a number", [&] { set(makeSheet(), "_styles", AvmCore::intToAtom(5)); }, "2005" },
        { "styles of null", [&] { set(makeSheet(), "_styles", pondrak::nullObjectAtom); }, "2005" },
        { "format on a styled field",
            [&] {
                ScriptObject* field = make(ApiClass::TextField);
                set(field, "styleSheet", makeSheet()->toAtom());
                // The field is empty, so the range 50 to 60 is out of bounds as well; expecting
                // 2009 shows that the style sheet is checked before the range.
                call(field, "setTextFormat",
                    { make(ApiClass::TextFormat)->toAtom(), AvmCore::intToAtom(50), AvmCore::intToAtom(60) });
            },
            "2009" },
        { "default format on a styled field",
            [&] {
                // The default format is refused like a format for a range, although no characters
                // are involved.
                ScriptObject* field = make(ApiClass::TextField);
                set(field, "styleSheet", makeSheet()->toAtom());
                set(field, "defaultTextFormat", make(ApiClass::TextFormat)->toAtom());
            },
            "2009" },
    });
}

} // namespace
} // namespace api::display::testing
