/*
 * Checks text formats first as plain objects, whose setters convert what they are given and use
 * null for unset, and then through a text field, which applies a format to a range of characters
 * and merges the formats of a range into one answer. Values are compared as text, so null, false
 * and an empty list can be told apart. The conversion table makes a new format for each row; the
 * other tests build on the state of one object, where the order of the sets matters.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"

namespace api::display::testing {
namespace {

using pondrak::AvmCore;

// Adds the two helpers the tests share: one reads a property as text, the other builds the list
// that tabStops takes.
class TextFormatTest : public ApiDisplayTest {
protected:
    // What a property reads back as text ("null" for null).
    std::string read(ScriptObject* object, const char* property) { return string(get(object, property)); }

    // Makes a script array from the values by writing indexes 0, 1, 2 and so on into an empty one.
    // With no values it stays an empty array, which tabStops treats differently from null.
    Atom numbers(std::initializer_list<double> values)
    {
        auto* cls = static_cast<pondrak::ArrayClass*>(toplevel()->builtinClass(pondrak::BuiltinClassId::Array));
        pondrak::ArrayObject* array = cls->newArray(0);
        uint32_t i = 0;
        for (double value : values)
            array->setUintProperty(i++, core->doubleToAtom(value));
        return array->toAtom();
    }
};

// Null means the format leaves that property open, which is not the same as false or 0; display is
// the one property listed here that starts with a value.
TEST_F(TextFormatTest, NewFormatsAreUnsetButBlock)
{
    runClean([&] {
        ScriptObject* format = make(ApiClass::TextFormat);
        const char* properties[] = { "font", "size", "color", "bold", "italic", "underline", "url", "target", "align",
            "leftMargin", "rightMargin", "indent", "blockIndent", "leading", "bullet", "kerning", "letterSpacing",
            "tabStops" };
        for (const char* property : properties)
            EXPECT_EQ(read(format, property), "null") << property;
        EXPECT_EQ(read(format, "display"), "block");
    });
}

TEST_F(TextFormatTest, SettersConvertAndReadBack)
{
    // The value is a function so that strings and arrays are created inside the run, just before
    // the set.
    struct Case {
        const char* property;
        std::function<Atom()> value;
        const char* readBack;
    };
    // Halves go to the even neighbour: 12.5 gives 12 but 13.5 gives 14, -2.5 gives -2, and tab
    // stops 10.5 and 11.5 give 10 and 12. Letter spacing keeps its fraction. A font name is cut at
    // "<" while a url keeps it. Undefined unsets bold, but 0 makes it false. An unknown display
    // name reads back as null and raises no error.
    const Case cases[] = {
        { "size", [&] { return core->doubleToAtom(12.5); }, "12" },
        { "size", [&] { return core->doubleToAtom(13.5); }, "14" },
        { "size", [&] { return textAtom("14"); }, "14" },
        { "size", [&] { return pondrak::nullObjectAtom; }, "null" },
        { "leading", [&] { return core->doubleToAtom(-2.5); }, "-2" },
        { "color", [&] { return AvmCore::intToAtom(0xFF0000); }, "16711680" },
        { "bold", [&] { return AvmCore::intToAtom(0); }, "false" },
        { "bold", [&] { return pondrak::undefinedAtom; }, "null" },
        { "kerning", [&] { return textAtom("yes"); }, "true" },
        { "letterSpacing", [&] { return core->doubleToAtom(1.25); }, "1.25" },
        { "font", [&] { return textAtom("Arial<b>"); }, "Arial" },
        { "font", [&] { return pondrak::nullObjectAtom; }, "null" },
        { "url", [&] { return textAtom("http://example.org/a?b=<c>"); }, "http://example.org/a?b=<c>" },
        { "align", [&] { return textAtom("center"); }, "center" },
        { "align", [&] { return textAtom("justify"); }, "justify" },
        { "align", [&] { return pondrak::nullObjectAtom; }, "null" },
        { "display", [&] { return textAtom("inline"); }, "inline" },
        { "display", [&] { return textAtom("flex"); }, "null" },
        { "tabStops", [&] { return numbers({ 10.5, 11.5, 20 }); }, "10,12,20" },
        { "tabStops", [&] { return numbers({}); }, "null" },
    };
    for (const Case& c : cases) {
        runClean([&] {
            ScriptObject* format = make(ApiClass::TextFormat);
            set(format, c.property, c.value());
            EXPECT_EQ(read(format, c.property), c.readBack) << c.property;
        });
    }
}

// On a new format an empty list leaves tabStops null, but here a list is already set, so the empty
// one replaces it and reads back as an empty string. Only null unsets the property again.
TEST_F(TextFormatTest, EmptyTabStopsEmptyASetList)
{
    runClean([&] {
        ScriptObject* format = make(ApiClass::TextFormat);
        set(format, "tabStops", numbers({ 10, 20 }));
        set(format, "tabStops", numbers({}));
        EXPECT_EQ(read(format, "tabStops"), "");
        set(format, "tabStops", pondrak::nullObjectAtom);
        EXPECT_EQ(read(format, "tabStops"), "null");
    });
}

TEST_F(TextFormatTest, ConstructorArgumentsGoThroughTheSetters)
{
    runClean([&] {
        // The first atom is the receiver's slot, so the count passed to construct is 4 for five
        // atoms: font, size, color and bold.
        Atom argv[] = { pondrak::nullObjectAtom, textAtom("Verdana"), core->doubleToAtom(18.5), AvmCore::intToAtom(255),
            pondrak::trueAtom };
        ScriptObject* format = objectOfAtom(events().apiClass(ApiClass::TextFormat)->construct(4, argv));
        EXPECT_EQ(read(format, "font"), "Verdana");
        // 18.5 becomes 18 by the same rounding to even that the size setter applies.
        EXPECT_EQ(read(format, "size"), "18");
        EXPECT_EQ(read(format, "color"), "255");
        EXPECT_EQ(read(format, "bold"), "true");
        // An argument left out leaves its property unset, not false.
        EXPECT_EQ(read(format, "italic"), "null");
    });
}

// Only "bc" of "abcdef" is made bold at size 30, so ranges inside, outside and across that stretch
// give the three possible answers: the set value, the field's own value, or null where characters
// differ.
TEST_F(TextFormatTest, FieldFormatsByRange)
{
    runClean([&] {
        ScriptObject* field = make(ApiClass::TextField);
        // An empty field has a whole-text format, and nothing else.
        EXPECT_EQ(read(objectOfAtom(call(field, "getTextFormat")), "bold"), "null");
        set(field, "text", textAtom("abcdef"));
        ScriptObject* bold = make(ApiClass::TextFormat);
        set(bold, "bold", pondrak::trueAtom);
        set(bold, "size", AvmCore::intToAtom(30));
        call(field, "setTextFormat", { bold->toAtom(), AvmCore::intToAtom(1), AvmCore::intToAtom(3) });
        struct Case {
            int32_t begin;
            int32_t end;
            const char* bold;
            const char* size;
        };
        // With an end of -1, a begin of 1 means that single character; reading on to the end of
        // the text would mix formats and give null. Both at -1 mean the whole text, which is
        // mixed. Untouched characters answer "false" and "12", not null, because they carry the
        // field's default format.
        const Case cases[] = {
            { 1, 3, "true", "30" },
            { 1, -1, "true", "30" },
            { 0, 1, "false", "12" },
            { 0, 3, "null", "null" },
            { -1, -1, "null", "null" },
            { 3, 6, "false", "12" },
        };
        for (const Case& c : cases) {
            ScriptObject* got
                = objectOfAtom(call(field, "getTextFormat", { AvmCore::intToAtom(c.begin), AvmCore::intToAtom(c.end) }));
            EXPECT_EQ(read(got, "bold"), c.bold) << c.begin << ".." << c.end;
            EXPECT_EQ(read(got, "size"), c.size) << c.begin << ".." << c.end;
        }
        // The default format is what text set later takes.
        ScriptObject* italic = make(ApiClass::TextFormat);
        set(italic, "italic", pondrak::trueAtom);
        set(field, "defaultTextFormat", italic->toAtom());
        EXPECT_EQ(read(objectOfAtom(get(field, "defaultTextFormat")), "italic"), "true");
        set(field, "text", textAtom("xyz"));
        // The whole text is asked for, so "true" shows that every character of "xyz" took the new
        // default.
        EXPECT_EQ(read(objectOfAtom(call(field, "getTextFormat")), "italic"), "true");
    });
}

TEST_F(TextFormatTest, ScriptSetsAFormatAndReadsItBack)
{
    runClean([&] {
        // Three atoms for a count of 2: the receiver's slot and two null arguments.
        Atom argv[] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom };
        Atom answer = toplevel()->callFunction(listener("formatRoundTrip")->toAtom(), 2, argv);
        EXPECT_EQ(string(answer), "true,false");
    });
}

// Null is refused with 2007, an unknown align name with 2008 and a bad range with 2006. The range
// rows set their own text where they need it, since a new field is empty.
TEST_F(TextFormatTest, BadArgumentsAreScriptErrors)
{
    expectScriptErrors({
        { "upper-case align", [&] { set(make(ApiClass::TextFormat), "align", textAtom("CENTER")); }, "2008" },
        { "null display", [&] { set(make(ApiClass::TextFormat), "display", pondrak::nullObjectAtom); }, "2007" },
        { "format of an empty field's first character",
            [&] { call(make(ApiClass::TextField), "getTextFormat", { AvmCore::intToAtom(0) }); }, "2006" },
        { "end past the text",
            [&] {
                ScriptObject* field = make(ApiClass::TextField);
                set(field, "text", textAtom("abc"));
                // The end is exclusive, so 3 is the largest valid end for "abc" and 4 is the first
                // one refused.
                call(field, "setTextFormat", { make(ApiClass::TextFormat)->toAtom(), AvmCore::intToAtom(0),
                                                 AvmCore::intToAtom(4) });
            },
            "2006" },
        { "end zero",
            [&] {
                ScriptObject* field = make(ApiClass::TextField);
                set(field, "text", textAtom("abc"));
                // An end of 0 is not read as "not given", as -1 is; the range 0..0 holds no
                // character and is refused.
                call(field, "getTextFormat", { AvmCore::intToAtom(0), AvmCore::intToAtom(0) });
            },
            "2006" },
        { "null format", [&] { call(make(ApiClass::TextField), "setTextFormat", { pondrak::nullObjectAtom }); }, "2007" },
        { "null default format", [&] { set(make(ApiClass::TextField), "defaultTextFormat", pondrak::nullObjectAtom); },
            "2007" },
    });
}

} // namespace
} // namespace api::display::testing
