/*
 * Exercises the TextFormat native class through what scripts can observe: construction, property
 * reads and writes, and text measuring. The fixture creates a constructor and keeps its prototype,
 * and `make` links a new object to that prototype before running method 0 on it. Reads go through
 * the accessors found by name, while writes call the setter's method number directly. The content
 * version affects both the properties present and the conversions, so a test needing another
 * version calls `reset` before `make`.
 */
#include "LegacyTestPlayer.h"

#include "legacy/natives/NativeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct TextFormatNatives : ::testing::Test {
    TestPlayer player { 8 };
    ScriptAtom constructor;
    ScriptObject* prototype = nullptr;

    TextFormatNatives() { reset(8); }
    // Sets the version before building the constructor, then fetches the prototype again. A format
    // made before a reset stays linked to the earlier prototype.
    void reset(int version)
    {
        player.setContentVersion(version);
        player.makeNativeFunction(110, 0, true, &constructor);
        prototype = player.member(constructor.getObject(), "prototype").getObject();
    }
    ScriptAtom make(std::vector<ScriptAtom> args = {})
    {
        // The native is invoked directly, so the prototype link is set by hand; `read` finds the
        // properties through it.
        ScriptObject* object = player.newScriptObject(0);
        object->setVariableByName("__proto__", player.object(prototype), 0);
        return player.invoke(textFormatNatives, 0, player.object(object), std::move(args), true);
    }
    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    // A property read through its accessor on the prototype, as content reads it.
    std::string read(const ScriptAtom& format, const char* name)
    {
        ScriptAtom value = player.member(format.getObject(), name);
        if (value.getType() == kTypeObject) {
            std::string text;
            ScriptObject* array = value.getObject();
            for (int32_t i = 0; i < array->getLength(); ++i) {
                ScriptAtom element;
                array->getElement(i, &element);
                text += (i ? "," : "") + player.text(element);
            }
            // Brackets keep an array distinct from a plain value: no elements would read "[]",
            // while an unset property reads "null".
            return "[" + text + "]";
        }
        return player.text(value);
    }
    void write(const ScriptAtom& format, const char* name, const ScriptAtom& value)
    {
        // The position in `names` selects the setter, numbered 2 * i + 2: "size" at 1 is method 4
        // and "letterSpacing" at 18 is method 38. Reordering the list would call the wrong
        // setters, and a name not in it writes nothing.
        for (size_t i = 0; i < 19; ++i) {
            static const char* const names[] = { "font", "size", "color", "url", "target", "bold", "italic", "underline",
                "align", "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "tabStops", "bullet", "display",
                "kerning", "letterSpacing" };
            if (std::string(names[i]) == name)
                player.invoke(textFormatNatives, static_cast<int64_t>(2 * i + 2), format, { value });
        }
    }
};

TEST_F(TextFormatNatives, NewFormatsHaveNullPropertiesButDisplay)
{
    ScriptAtom format = make();
    ASSERT_NE(format.getObject(), nullptr);
    EXPECT_EQ(format.getObject()->kind, kKindTextFormat);
    for (const char* name : { "font", "size", "color", "url", "target", "bold", "italic", "underline", "align",
             "leftMargin", "rightMargin", "indent", "leading", "blockIndent", "tabStops", "bullet", "kerning",
             "letterSpacing" })
        EXPECT_EQ(read(format, name), "null") << name;
    EXPECT_EQ(read(format, "display"), "block");
    EXPECT_TRUE(player.member(format.getObject(), "getTextExtent").getObject()->isFunction());
}

TEST_F(TextFormatNatives, ConstructorArguments)
{
    // Arguments go by position, in an order unlike the list in `write`: bold, italic and underline
    // come before url and target. Conversion differs from the setters too: 12.7 is cut to 12 and a
    // left margin of -3 is kept, where the version 8 setters round 12.6 to 13 and raise -5 to 0.
    // An undefined argument leaves its property null, but 0 for underline gives false.
    ScriptAtom format = make({ s("Arial"), n(12.7), n(0xFF0000), player.boolean(true), ScriptAtom(), n(0), s("http://a"),
        s("_blank"), s("CENTER"), n(-3), n(4), n(-5), n(2), n(1.5), player.boolean(true) });
    const std::pair<const char*, const char*> expected[] = { { "font", "Arial" }, { "size", "12" },
        { "color", "16711680" }, { "bold", "true" }, { "italic", "null" }, { "underline", "false" }, { "url", "http://a" },
        { "target", "_blank" }, { "align", "center" }, { "leftMargin", "-3" }, { "rightMargin", "4" }, { "indent", "-5" },
        { "leading", "2" }, { "letterSpacing", "1.5" }, { "kerning", "true" } };
    for (const auto& [name, value] : expected)
        EXPECT_EQ(read(format, name), value) << name;
}

TEST_F(TextFormatNatives, SettersByVersion)
{
    struct Case {
        int version;
        const char* name;
        ScriptAtom value;
        const char* read;
    };
    // Size 12.6 rounds to 13 in version 8 and is cut to 12 in version 7. Unknown align names and
    // an empty tab stop array read back as null, an unknown display name as "block", and a font
    // name ends before a quote.
    const Case cases[] = {
        { 8, "size", n(12.6), "13" },
        { 7, "size", n(12.6), "12" },
        { 8, "leftMargin", n(-5), "0" },
        { 8, "indent", n(-5), "-5" },
        { 8, "bold", ScriptAtom(), "null" },
        { 8, "align", s("justify"), "justify" },
        { 8, "align", s("middle"), "null" },
        { 8, "display", s("inline"), "inline" },
        { 8, "display", s("None"), "block" },
        { 8, "tabStops", player.object(player.newScriptArray(0)), "null" },
        { 8, "tabStops", n(4), "null" },
        { 8, "font", s("A\"B"), "A" },
        { 8, "letterSpacing", n(-0.5), "-0.5" },
    };
    for (const Case& c : cases) {
        reset(c.version);
        ScriptAtom format = make();
        // Bold starts out null, so it is first set to true; the null read afterwards then proves
        // that writing undefined clears it.
        if (std::string(c.name) == "bold")
            write(format, "bold", player.boolean(true));
        write(format, c.name, c.value);
        EXPECT_EQ(read(format, c.name), c.read) << c.version << " " << c.name;
    }
    ScriptAtom format = make();
    ScriptObject* stops = player.newScriptArray(0);
    stops->setElement(0, n(10.6));
    stops->setElement(1, n(40));
    // The length claims 100000000 elements but two exist. Just those two may come back, with 10.6
    // rounded to 11, so the gaps must not turn into stops.
    stops->setLength(100000000, false);
    write(format, "tabStops", player.object(stops));
    EXPECT_EQ(read(format, "tabStops"), "[11,40]");
}

TEST_F(TextFormatNatives, VersionSevenHasNoKerningOrLetterSpacing)
{
    reset(7);
    make();
    EXPECT_EQ(prototype->findVariableByName("kerning"), nullptr);
    EXPECT_EQ(prototype->findVariableByName("letterSpacing"), nullptr);
    // Finding "bullet" shows that the prototype has been filled, so the two null lookups above
    // mean absent properties rather than an empty object.
    EXPECT_NE(prototype->findVariableByName("bullet"), nullptr);
}

TEST_F(TextFormatNatives, TextExtent)
{
    ScriptAtom format = make();
    ScriptObject* extent = player.invoke(textFormatNatives, 43, format, { s("") }).getObject();
    ASSERT_NE(extent, nullptr);
    for (const char* name : { "width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent" })
        EXPECT_EQ(player.text(player.member(extent, name)), "0") << name;
    // With no text argument the result is undefined, not an object of zeros as for the empty
    // string.
    EXPECT_EQ(player.invoke(textFormatNatives, 43, format).getType(), kTypeUndefined);
    // Text is measured in a field under the calling timeline: without one every measure is 0.
    extent = player.invoke(textFormatNatives, 43, format, { s("abc"), n(100) }).getObject();
    ASSERT_NE(extent, nullptr);
    for (const char* name : { "width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent" })
        EXPECT_EQ(player.text(player.member(extent, name)), "0") << name;
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace
