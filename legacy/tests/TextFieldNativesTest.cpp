/*
 * Runs the script natives of text fields, text formats and style sheets against a fake engine that
 * stores or logs what it is told. The fixture hangs that engine on a clip, gives the clip's object
 * the TextField prototype and calls the constructor native on it. Tests then write properties or
 * call natives by id, and look both at what a script would read back and at what reached the
 * engine. Natives that place a field ask the root node for an engine through makeTextField, so
 * tests that place or measure fields supply that hook. Script values are mostly in pixels while
 * the engine keeps twips, 20 to the pixel.
 */
#include "ClipTestTree.h"

#include "shared/textformat/TextFormatRecord.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A text field engine that keeps what it is told: text as UTF-16 units, one line per 100 twips of
// height, the formats applied as a log of ranges.
class TestTextField : public TextFieldEngine {
public:
    int contentVersion() const override { return version; }
    uint32_t flags() const override { return flagWord; }
    void setFlags(uint32_t value) override { flagWord = value; }
    int32_t textLength() const override { return static_cast<int32_t>(units.size()); }
    std::u16string text() const override { return units; }
    // The paragraph tags show that a value came through htmlText() and not through text(). Each
    // unit is narrowed to one char, so this suits ASCII text only.
    std::string htmlText() override { return "<P>" + std::string(units.begin(), units.end()) + "</P>"; }
    void setText(const std::string& value, bool html) override
    {
        // Markup is not parsed: the bytes are widened to units as they are, and the html flag is
        // only remembered for the test to look at.
        units.assign(value.begin(), value.end());
        setAsHtml = html;
    }
    void replaceSelection(const std::u16string& replacement) override
    {
        // The anchor may lie after the caret, so the two are put in order before the range is cut.
        // Afterwards both sit behind the inserted text: replacing 0..5 with six units leaves them
        // at 6. An empty range makes this a plain insertion.
        int32_t from = std::min(anchor, caret);
        int32_t to = std::max(anchor, caret);
        units.replace(static_cast<size_t>(from), static_cast<size_t>(to - from), replacement);
        anchor = caret = from + static_cast<int32_t>(replacement.size());
    }
    void selection(int32_t* a, int32_t* c) const override
    {
        *a = anchor;
        *c = caret;
    }
    void setSelection(int32_t a, int32_t c) override
    {
        // Both ends are held within 0 and the text length, which keeps the range in
        // replaceSelection inside the string.
        anchor = std::clamp(a, 0, textLength());
        caret = std::clamp(c, 0, textLength());
    }
    int32_t scrollLine() override { return scroll; }
    // Lines count from 0 here and from 1 in the script property. Writing scroll = 40 is therefore
    // held at maxScroll, 4, and reads back as 5.
    void setScrollLine(int32_t line) override { scroll = std::clamp(line, 0, maxScroll); }
    int32_t maxScrollLine() override { return maxScroll; }
    int32_t visibleLineCount() override { return visibleLines; }
    int32_t hscroll() override { return horizontal; }
    void setHScroll(int32_t value) override { horizontal = value; }
    int32_t maxHScroll() override { return maxHorizontal; }
    int32_t textWidth() override { return width; }
    int32_t textHeight() override { return height; }
    // Either pointer may be null, and the caller gets only the matrix it asked for.
    bool deviceMatrix(foundation::MATRIX* toDevice, foundation::MATRIX* inverse) override
    {
        ++matrixRefreshes;
        if (toDevice)
            *toDevice = device;
        if (inverse)
            device.invert(*inverse);
        return true;
    }
    uint32_t borderColor() const override { return border; }
    void setBorderColor(uint32_t color) override { border = color; }
    uint32_t backgroundColor() const override { return background; }
    void setBackgroundColor(uint32_t color) override { background = color; }
    uint32_t textColor() const override { return color; }
    void setTextColor(uint32_t value) override { color = value; }
    int autoSize() const override { return autoSizeMode; }
    void setAutoSize(int mode) override { autoSizeMode = mode; }
    std::string variableName() const override { return variable; }
    void setVariableName(const std::string& name) override { variable = name; }
    void updateFromVariable() override { ++variableUpdates; }
    int32_t maxChars() const override { return limit; }
    void setMaxChars(int32_t count) override { limit = count; }
    // The return value tells an absent restriction from an empty one; the string alone is empty in
    // both cases.
    bool restrictText(std::string* text) const override
    {
        *text = restriction;
        return hasRestriction;
    }
    void setRestrict(const std::string* text) override
    {
        hasRestriction = text != nullptr;
        restriction = text ? *text : "";
    }
    bool condenseWhite() const override { return condense; }
    void setCondenseWhite(bool on) override { condense = on; }
    ScriptObject* styleSheet() const override { return sheet; }
    void setStyleSheet(ScriptObject* value) override { sheet = value; }
    void reapplyStyleSheet() override { ++styleReapplies; }
    // Fills in bold only, while readDefaultFormat fills in size only, so the object a script gets
    // shows which of the two was called. The flag bit goes with the value to mark that member of
    // the record as set.
    void gatherFormat(TextFormatRecord& record, int32_t begin, int32_t end) override
    {
        formatLog.push_back("get " + std::to_string(begin) + ".." + std::to_string(end));
        record.bold = 1;
        record.flags |= TextFormatRecord::kBold;
    }
    void readDefaultFormat(TextFormatRecord& record) override
    {
        formatLog.push_back("get default");
        record.size = 12;
        record.flags |= TextFormatRecord::kSize;
    }
    // The size is logged because the fixture's format has size 20, which proves that the script's
    // own format arrived.
    void applyFormat(const TextFormatRecord& record, int32_t begin, int32_t end) override
    {
        formatLog.push_back("set " + std::to_string(begin) + ".." + std::to_string(end) + " size "
            + std::to_string(record.size));
    }
    void applyDefaultFormat(const TextFormatRecord& record) override
    {
        formatLog.push_back("set default size " + std::to_string(record.size));
    }
    // In twips: 180 and 40 become an ascent of 9 and a descent of 2 pixels in the text extent
    // test.
    void defaultFormatMetrics(int32_t* ascent, int32_t* descent) override
    {
        *ascent = 180;
        *descent = 40;
    }
    int gridFitType() const override { return gridFit; }
    void setGridFitType(int type) override { gridFit = type; }
    int antiAliasType() const override { return antiAlias; }
    void setAntiAliasType(int type) override { antiAlias = type; }
    float thickness() const override { return thick; }
    void setThickness(float value) override { thick = value; }
    float sharpness() const override { return sharp; }
    void setSharpness(float value) override { sharp = value; }
    void setBounds(const foundation::SRECT& value) override { bounds = value; }
    void useDeviceText() override { ++deviceTextRequests; }
    void markChanged() override { ++changes; }

    // The version of the field, which may differ from the player's. Tests lower it to 8 to get the
    // older rules for horizontal scroll and for thickness and sharpness.
    int version { 10 };
    uint32_t flagWord { 0 };
    std::u16string units;
    bool setAsHtml { false };
    int32_t anchor { 0 };
    int32_t caret { 0 };
    int32_t scroll { 0 };
    // With the last line at 4 and three lines visible, maxscroll reads 5, and bottomScroll reads 4
    // + 3 = 7 when the field is scrolled to the end.
    int32_t maxScroll { 4 };
    int32_t visibleLines { 3 };
    int32_t horizontal { 0 };
    int32_t maxHorizontal { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    foundation::MATRIX device = identity();
    int matrixRefreshes { 0 };
    // Colours carry an opaque alpha in the top byte; scripts see just the low 24 bits.
    uint32_t border { 0xFF000000 };
    uint32_t background { 0xFFFFFFFF };
    uint32_t color { 0xFF000000 };
    int autoSizeMode { 0 };
    std::string variable;
    int variableUpdates { 0 };
    int32_t limit { 0 };
    bool hasRestriction { false };
    std::string restriction;
    bool condense { false };
    ScriptObject* sheet { nullptr };
    int styleReapplies { 0 };
    std::vector<std::string> formatLog;
    int gridFit { 1 };
    int antiAlias { 0 };
    float thick { 0 };
    float sharp { 0 };
    foundation::SRECT bounds = foundation::SRECT::empty();
    int deviceTextRequests { 0 };
    int changes { 0 };

private:
    // Lets the device member start as a 1:1 matrix through its initializer; tests then change
    // single scale factors.
    static foundation::MATRIX identity()
    {
        foundation::MATRIX m;
        m.setIdentity(nullptr);
        return m;
    }
};

// A level-0 tree holding a text field "tf" at script depth 3, whose object is made a TextField by the
// constructor as the display list does for a field's object.
struct TextFieldNatives : ClipTreeFixture {
    // The order matters: makeFieldObject reads prototype, so the constructor function and its
    // prototype must exist first. The engine is attached to the node before the object is made, so
    // the constructor native already finds a field with an engine.
    explicit TextFieldNatives(int version = 10)
        : ClipTreeFixture(version)
    {
        player.makeNativeFunction(104, 0, true, &constructor);
        prototype = player.member(constructor.getObject(), "prototype").getObject();
        fieldClip = root.add("tf", kDepthOffset + 3);
        fieldClip->node.textEngine = &engine;
        fieldObject = makeFieldObject(fieldClip);
    }
    // The prototype is linked before the constructor native, id 0, runs, because that native
    // installs the accessors there. The last argument marks the call as a construction; without it
    // the native leaves the object as it was.
    ScriptObject* makeFieldObject(TreeClip* clip)
    {
        ScriptObject* object = player.timelineObject(clip);
        object->setVariableByName("__proto__", player.object(prototype), 0);
        player.invoke(textFieldNatives, 0, player.object(object), {}, true);
        return object;
    }
    ScriptAtom field() { return player.object(fieldObject); }
    // A property as content reads and writes it: through the accessors on the prototype.
    std::string read(const char* name)
    {
        // Undefined is caught before text() is called, so the tables do not depend on how text()
        // would spell it.
        ScriptAtom value = player.member(fieldObject, name);
        if (value.getType() == kTypeUndefined)
            return "undefined";
        return player.text(value);
    }
    // The write goes through setVariable on the field object, so the setter on the prototype runs
    // and no plain variable has to stand in for it.
    void write(const char* name, const ScriptAtom& value)
    {
        fieldObject->setVariable(player.rep(name), value, 0);
    }
    ScriptAtom method(int64_t id, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(textFieldNatives, id, field(), std::move(args));
    }
    ScriptAtom n(double x) { return player.number(x); }
    ScriptAtom s(const char* text) { return player.string(text); }
    ScriptAtom b(bool value) { return player.boolean(value); }
    // A fresh ScriptAtom is undefined, so null has to be set explicitly.
    ScriptAtom nullValue()
    {
        ScriptAtom atom;
        atom.setNull();
        return atom;
    }
    // The class has to be registered in the global object before applyGlobalClassByName can find
    // it by name. The object is then constructed with a font name and size 20, the number that
    // turns up in the engine's format log.
    ScriptAtom textFormat()
    {
        ScriptAtom formatClass;
        player.makeNativeFunction(110, 0, true, &formatClass);
        player.global()->setVariableByName("TextFormat", formatClass, 0);
        ScriptObject* object = player.newScriptObject(0);
        player.applyGlobalClassByName(object, "TextFormat", false);
        return player.invoke(textFormatNatives, 0, player.object(object), { s("_sans"), n(20) }, true);
    }

    TestTextField engine;
    ScriptAtom constructor;
    ScriptObject* prototype { nullptr };
    TreeClip* fieldClip { nullptr };
    ScriptObject* fieldObject { nullptr };
};

// TEST_F needs a fixture that can be built without arguments, so the version is fixed by a type of
// its own.
struct TextFieldNativesVersion7 : TextFieldNatives {
    TextFieldNativesVersion7()
        : TextFieldNatives(7)
    {
    }
};

TEST_F(TextFieldNatives, ConstructorMarksTheObjectAndListensToItself)
{
    EXPECT_EQ(fieldObject->kind, kKindTextField);
    // The field is the single entry in its own listener list, so it hears its own broadcasts.
    ScriptObject* listeners = player.member(fieldObject, "_listeners").getObject();
    ASSERT_NE(listeners, nullptr);
    EXPECT_EQ(listeners->getLength(), 1);
    ScriptAtom first;
    listeners->getElement(0, &first);
    EXPECT_EQ(player.toScriptObject(first), fieldObject);
    // The accessors are installed once per prototype: a second field finds them there.
    ScriptVariable* scroll = prototype->findVariableByName("scroll");
    ASSERT_NE(scroll, nullptr);
    makeFieldObject(root.add("second", kDepthOffset + 4));
    EXPECT_EQ(prototype->findVariableByName("scroll"), scroll);
    // A plain call (no construction) makes nothing.
    ScriptObject* plain = player.newScriptObject(0);
    player.invoke(textFieldNatives, 0, player.object(plain));
    EXPECT_EQ(plain->kind, kKindObject);
}

TEST_F(TextFieldNatives, PropertiesReadBackWhatWasWritten)
{
    struct Case {
        const char* property;
        ScriptAtom value;
        const char* expected;
    };
    ScriptObject* sheet = player.newScriptObject(0);
    // The rows run in order on one field, and some rest on earlier ones. "sideways" is no type, so
    // the "dynamic" before it stays, whereas an unknown autoSize falls back to "none".
    // bottomScroll reads 7 because scroll was left at its end. maxscroll, length and bottomScroll
    // ignore writes. Colours lose their top byte: 0x12345678 becomes 0x345678, which is 3430008,
    // and -1 becomes 16777215. A maxChars of 0 means no limit and reads as null.
    const Case cases[] = {
        { "scroll", n(1), "1" },
        { "scroll", n(3), "3" },
        { "scroll", n(40), "5" },
        { "maxscroll", n(1), "5" },
        { "borderColor", n(0x12345678), "3430008" },
        { "backgroundColor", n(-1), "16777215" },
        { "textColor", n(0xFF00FF), "16711935" },
        { "tabIndex", n(7.9), "7" },
        { "tabIndex", ScriptAtom(), "undefined" },
        { "autoSize", b(true), "left" },
        { "autoSize", s("CENTER"), "center" },
        { "autoSize", s("Right"), "right" },
        { "autoSize", s("middle"), "none" },
        { "autoSize", b(false), "none" },
        { "type", s("DYNAMIC"), "dynamic" },
        { "type", s("sideways"), "dynamic" },
        { "type", s("Input"), "input" },
        { "variable", s("score"), "score" },
        { "variable", nullValue(), "null" },
        { "maxChars", n(12), "12" },
        { "maxChars", ScriptAtom(), "null" },
        { "maxChars", n(0), "null" },
        { "selectable", b(false), "false" },
        { "selectable", b(true), "true" },
        { "restrict", s("a-z"), "a-z" },
        { "restrict", nullValue(), "null" },
        { "condenseWhite", b(true), "true" },
        { "mouseWheelEnabled", b(true), "undefined" },
        { "length", n(5), "0" },
        { "bottomScroll", n(9), "7" },
        { "html", b(true), "true" },
        { "wordWrap", b(true), "true" },
        { "border", b(true), "true" },
        { "background", b(true), "true" },
        { "password", b(true), "true" },
        { "multiline", b(true), "true" },
        { "embedFonts", b(true), "true" },
        { "embedFonts", b(false), "false" },
        { "styleSheet", n(3), "undefined" },
    };
    for (const Case& c : cases) {
        write(c.property, c.value);
        EXPECT_EQ(read(c.property), c.expected) << c.property << " = " << player.text(c.value);
    }
    // The number in the last row was refused, while an object is taken and handed back as the same
    // object.
    write("styleSheet", player.object(sheet));
    EXPECT_EQ(player.member(fieldObject, "styleSheet").getObject(), sheet);
}

TEST_F(TextFieldNatives, PropertiesReachTheEngineAsItsFlagsAndColours)
{
    // Read before the first write, so these are the defaults of a field whose flag word is 0.
    EXPECT_EQ(read("selectable"), "true");
    EXPECT_EQ(read("maxChars"), "null");
    EXPECT_EQ(read("tabIndex"), "undefined");
    struct Case {
        const char* property;
        ScriptAtom value;
        uint32_t flagsAfter;
    };
    // The flags add up from row to row, so the order of the rows is part of the expected values.
    // Two properties are stored inverted: selectable = false sets 0x1000 and selectable = true
    // clears it, and the type "dynamic" sets 0x8, which "input" clears. The other rows each add
    // one bit, for example 0x1008 to 0x1048 for wordWrap.
    const Case cases[] = {
        { "selectable", b(false), 0x1000 },
        { "type", s("dynamic"), 0x1008 },
        { "wordWrap", b(true), 0x1048 },
        { "password", b(true), 0x1058 },
        { "multiline", b(true), 0x1078 },
        { "embedFonts", b(true), 0x1178 },
        { "html", b(true), 0x1378 },
        { "border", b(true), 0x1B78 },
        { "background", b(true), 0x201B78 },
        { "selectable", b(true), 0x200B78 },
        { "type", s("input"), 0x200B70 },
    };
    for (const Case& c : cases) {
        write(c.property, c.value);
        EXPECT_EQ(engine.flagWord, c.flagsAfter) << c.property;
    }
    write("embedFonts", b(false));
    // Turning embedded fonts off must also ask the engine for device text; clearing the bit alone
    // is not enough.
    EXPECT_EQ(engine.deviceTextRequests, 1);
    write("borderColor", n(0x12345678));
    // The top byte of the script's number is dropped and replaced with an opaque alpha.
    EXPECT_EQ(engine.border, 0xFF345678u);
    // Undefined counts as 0, which gives opaque black.
    write("textColor", ScriptAtom());
    EXPECT_EQ(engine.color, 0xFF000000u);
    write("tabIndex", n(4));
    EXPECT_EQ(fieldClip->node.tab, 4);
    // Null takes the field out of the tab order, which the node stores as -1.
    write("tabIndex", nullValue());
    EXPECT_EQ(fieldClip->node.tab, -1);
}

TEST_F(TextFieldNatives, TextAndHtmlTextGoToTheEngine)
{
    // The carriage return is passed on unchanged and counts as one unit, hence a length of 7.
    write("text", s("one\rtwo"));
    EXPECT_EQ(engine.units, u"one\rtwo");
    EXPECT_FALSE(engine.setAsHtml);
    EXPECT_EQ(read("text"), "one\rtwo");
    EXPECT_EQ(read("length"), "7");
    write("htmlText", s("<b>hi</b>"));
    EXPECT_TRUE(engine.setAsHtml);
    // The added paragraph tags prove that the getter asks the engine for its HTML and does not
    // hand back the string that was written.
    EXPECT_EQ(read("htmlText"), "<P><b>hi</b></P>");
    // Object values become their strings first.
    ScriptObject* valueObject = player.newScriptObject(0);
    write("text", player.object(valueObject));
    EXPECT_EQ(read("text"), "[type Object]");
}

TEST_F(TextFieldNatives, WidthsAndHorizontalScrollGoThroughTheDeviceMatrix)
{
    // The horizontal scale is 2, so 2000 twips of text are 4000 on the device, or 200 pixels. The
    // vertical scale differs, which would show up a mix-up of the two.
    engine.width = 2000;
    engine.height = 399;
    engine.device.setA(2);
    engine.device.setD(3);
    EXPECT_EQ(read("textWidth"), "200");
    // 399 twips times 3 is 1197 twips: 59 whole pixels.
    EXPECT_EQ(read("textHeight"), "59");
    // Set directly on the engine, which leaves the flag word alone; the flag checked below can
    // then come only from the script's write. 100 twips times 2 are 10 pixels, and 400 are 40.
    engine.horizontal = 100;
    engine.maxHorizontal = 400;
    EXPECT_EQ(read("hscroll"), "10");
    EXPECT_EQ(read("maxhscroll"), "40");
    write("hscroll", n(30));
    // 30 pixels are 600 twips of device, 300 of the text.
    EXPECT_EQ(engine.horizontal, 300);
    EXPECT_TRUE(engine.flagWord & TextFieldEngine::kHScrollSetByScript);
    // A field of content version 8 reads and writes pixels of the field, whatever the device.
    engine.version = 8;
    // The 300 twips from the write above are now divided by 20 without the scale.
    EXPECT_EQ(read("hscroll"), "15");
    write("hscroll", n(30));
    // 600 lies beyond maxHorizontal, 400: the value reaches the engine without being limited.
    EXPECT_EQ(engine.horizontal, 600);
}

TEST_F(TextFieldNatives, TextFormatRangesFollowTheArguments)
{
    engine.units = u"abcdefgh";
    ScriptAtom format = textFormat();
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* logged;
    };
    // Without a range, 101 and 102 cover the whole text, 0..8. A single index means one character,
    // so 2 becomes 2..3, and two numbers are begin and end. The format is the last argument. 102
    // with -1, -1 turns to the default format, and 105 with a range acts on that range instead of
    // the default.
    const std::vector<Case> cases = {
        { 101, {}, "get 0..8" },
        { 101, { n(2) }, "get 2..3" },
        { 101, { n(2), n(5) }, "get 2..5" },
        { 104, {}, "get default" },
        { 102, { format }, "set 0..8 size 20" },
        { 102, { n(3), format }, "set 3..4 size 20" },
        { 102, { n(1), n(6), format }, "set 1..6 size 20" },
        { 102, { n(-1), n(-1), format }, "set default size 20" },
        { 105, { format }, "set default size 20" },
        { 105, { n(2), n(4), format }, "set 2..4 size 20" },
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the size check below proves that one call leads to one engine
        // call.
        engine.formatLog.clear();
        ScriptAtom result = method(c.method, c.args);
        ASSERT_EQ(engine.formatLog.size(), 1u) << c.logged;
        EXPECT_EQ(engine.formatLog[0], c.logged);
        // Only the getters return a format. Bold is set by gatherFormat and size by
        // readDefaultFormat, so the member that is read depends on the native.
        if (c.method == 101 || c.method == 104) {
            ScriptObject* made = result.getObject();
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->kind, kKindTextFormat);
            EXPECT_EQ(player.text(player.member(made, c.method == 101 ? "bold" : "size")), c.method == 101 ? "true" : "12");
            EXPECT_EQ(player.member(made, "getTextExtent").getType(), kTypeObject);
        }
    }
    // A format argument that is no TextFormat, and any format while a style sheet formats the field, do
    // nothing.
    engine.formatLog.clear();
    // This call comes before the style sheet is set, so it can be refused only for the kind of its
    // argument. The two calls after it pass a proper format and are stopped by the sheet.
    method(102, { n(1), n(2), player.object(player.newScriptObject(0)) });
    engine.sheet = player.newScriptObject(0);
    method(102, { format });
    method(105, { format });
    EXPECT_TRUE(engine.formatLog.empty());
}

TEST_F(TextFieldNatives, ReplacingTextKeepsTheSelection)
{
    // The selection starts reversed and lies behind the replaced range. It keeps its numbers 7 and
    // 9 although the text before it grows by one unit.
    engine.units = u"hello world";
    engine.anchor = 9;
    engine.caret = 7;
    method(107, { n(0), n(5), s("HELLO!") });
    EXPECT_EQ(engine.units, u"HELLO! world");
    // The selection is restored with its smaller bound first.
    EXPECT_EQ(engine.anchor, 7);
    EXPECT_EQ(engine.caret, 9);
    struct Refused {
        std::vector<ScriptAtom> args;
    };
    // An end before the begin, a negative begin and an absent replacement text each leave the text
    // alone.
    const std::vector<Refused> refused = {
        { { n(3), n(2), s("x") } },
        { { n(-1), n(2), s("x") } },
        { { n(0), n(2) } },
    };
    for (const Refused& r : refused) {
        method(107, r.args);
        EXPECT_EQ(engine.units, u"HELLO! world");
    }
    // With an empty selection, replacing the selection inserts at position 6, just after the
    // exclamation mark.
    engine.anchor = engine.caret = 6;
    method(100, { s(",") });
    EXPECT_EQ(engine.units, u"HELLO!, world");
}

TEST_F(TextFieldNatives, RenderingSettingsTakeOnlyTheirExactNames)
{
    struct Case {
        int64_t setter;
        ScriptAtom value;
        int64_t getter;
        const char* expected;
    };
    // The rows build on each other: a name in the wrong case is ignored, so the getter still gives
    // the value from the row before. Numbers are limited instead of refused: 250 becomes 200 for
    // thickness and -900 becomes -400 for sharpness.
    const Case cases[] = {
        { 301, s("subpixel"), 300, "subpixel" },
        { 301, s("Pixel"), 300, "subpixel" },
        { 301, s("none"), 300, "none" },
        { 303, s("advanced"), 302, "advanced" },
        { 303, s("ADVANCED"), 302, "advanced" },
        { 303, s("normal"), 302, "normal" },
        { 305, n(250), 304, "200" },
        { 305, n(-12.5), 304, "-12.5" },
        { 307, n(-900), 306, "-400" },
    };
    for (const Case& c : cases) {
        method(c.setter, { c.value });
        EXPECT_EQ(player.text(method(c.getter)), c.expected) << c.setter << " " << player.text(c.value);
    }
    // Fields of content before version 9 keep thickness and sharpness unclamped.
    engine.version = 8;
    method(305, { n(250) });
    EXPECT_EQ(player.text(method(304)), "250");
}

TEST_F(TextFieldNatives, CreateTextFieldPlacesAFieldWithItsBounds)
{
    // The node keeps a raw pointer to its engine. Holding the engines by unique_ptr keeps their
    // addresses fixed when the vector grows, and keeps them alive after a clip is removed.
    std::vector<std::unique_ptr<TestTextField>> made;
    root.node.makeTextField = [&] {
        made.push_back(std::make_unique<TestTextField>());
        return made.back().get();
    };
    // The arguments are name, depth, x, y, width and height. Script depth 0 is stored as
    // kDepthOffset, position 10, 20 becomes 200, 400 twips, and a size of 100 by 30 becomes 2000
    // by 600. The new field is not editable until a script makes it an input field.
    ScriptAtom result = call(textFieldNatives, 200, &root, { s("label"), n(0), n(10), n(20), n(100), n(30) });
    ASSERT_EQ(made.size(), 1u);
    TreeClip* label = root.children.back();
    EXPECT_EQ(std::string(label->instanceName()), "label");
    EXPECT_EQ(label->node.internalDepth, kDepthOffset);
    EXPECT_EQ(label->node.position[0], 200);
    EXPECT_EQ(label->node.position[1], 400);
    EXPECT_EQ(made[0]->bounds.xmax, 2000);
    EXPECT_EQ(made[0]->bounds.ymax, 600);
    EXPECT_TRUE(made[0]->flagWord & TextFieldEngine::kNotEditable);
    EXPECT_EQ(result.toScriptThread(), label);

    // Its object is a TextField: its depth reads 0 and it removes itself.
    ScriptObject* labelObject = makeFieldObject(label);
    // The depth a script reads is the internal depth less kDepthOffset.
    EXPECT_EQ(player.text(player.invoke(textFieldNatives, 106, player.object(labelObject))), "0");
    player.invoke(textFieldNatives, 103, player.object(labelObject));
    EXPECT_EQ(root.node.childAtDepth(kDepthOffset), nullptr);

    // Fewer than six arguments place nothing.
    call(textFieldNatives, 200, &root, { s("short"), n(1), n(0), n(0), n(10) });
    // The count also shows that the engine was not even asked for when the arguments fell short.
    EXPECT_EQ(made.size(), 1u);
}

TEST_F(TextFieldNatives, FieldsPlacedByTheTimelineAreNotRemoved)
{
    // Internal depths below kDepthOffset belong to the timeline. The removal native leaves such a
    // field in place, and its script depth is negative, here -5.
    fieldClip->node.internalDepth = kDepthOffset - 5;
    method(103);
    EXPECT_NE(root.node.childAtDepth(kDepthOffset - 5), nullptr);
    EXPECT_EQ(player.text(method(106)), "-5");
}

TEST_F(TextFieldNativesVersion7, CreateTextFieldAnswersNothingBeforeVersion8)
{
    TestTextField placed;
    root.node.makeTextField = [&] { return &placed; };
    ScriptAtom result = call(textFieldNatives, 200, &root, { s("label"), n(2), n(0), n(0), n(10), n(10) });
    // Only the return value depends on the version: the field is still placed at script depth 2.
    EXPECT_EQ(result.getType(), kTypeUndefined);
    ASSERT_NE(root.node.childAtDepth(kDepthOffset + 2), nullptr);
}

TEST_F(TextFieldNatives, CallsOnOtherObjectsDoNothing)
{
    ScriptObject* plain = player.newScriptObject(0);
    ScriptAtom result = player.invoke(textFieldNatives, 15, player.object(plain));
    EXPECT_EQ(result.getType(), kTypeUndefined);
    // A text field object whose node has lost its engine.
    fieldClip->node.textEngine = nullptr;
    EXPECT_EQ(read("text"), "undefined");
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(TextFieldNatives, TextExtentIsMeasuredInATemporaryField)
{
    std::vector<std::unique_ptr<TestTextField>> made;
    // Each new field reports the same measured size, 1010 by 300 twips, so the differences between
    // rows come from the version and the width argument.
    root.node.makeTextField = [&] {
        made.push_back(std::make_unique<TestTextField>());
        made.back()->width = 1010;
        made.back()->height = 300;
        return made.back().get();
    };
    ScriptAtom format = textFormat();
    struct Case {
        int version;
        ScriptAtom width;
        const char* expected;
    };
    // In version 8, 1010 and 300 twips are 50.5 and 15 pixels, and the field is 4 pixels larger
    // each way: 54.5 and 19. A given width replaces the field width only. Version 7 drops the
    // fraction, giving 50 and 54. Version 6 returns the twips as they are and none of the other
    // members.
    const Case cases[] = {
        { 8, ScriptAtom(), "50.5 15 54.5 19 9 2" },
        { 8, n(30), "50.5 15 30 19 9 2" },
        { 7, ScriptAtom(), "50 15 54 19 9 2" },
        { 6, ScriptAtom(), "1010 300" },
    };
    for (const Case& c : cases) {
        player.setContentVersion(c.version);
        std::vector<ScriptAtom> args { s("Hello") };
        // An omitted width is left out of the argument list, so the native sees one argument and
        // not an undefined second one.
        if (c.width.getType() != kTypeUndefined)
            args.push_back(c.width);
        // The call info points into args, so the vector must not change until the native has
        // returned. It is built by hand here in order to pass the root clip along with the format
        // as the receiver.
        NativeCallInfo info { &player, &root, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(), format,
            43, 0, nullptr };
        textFormatNatives(info);
        ScriptObject* extent = info.result.getObject();
        ASSERT_NE(extent, nullptr) << c.version;
        std::string measured;
        for (const char* name : { "width", "height", "textFieldWidth", "textFieldHeight", "ascent", "descent" }) {
            ScriptAtom value = player.member(extent, name);
            // Members that do not exist are skipped, which is why the version 6 row has just two
            // numbers.
            if (value.getType() != kTypeUndefined)
                measured += (measured.empty() ? "" : " ") + player.text(value);
        }
        EXPECT_EQ(measured, c.expected) << c.version;
        // The field took the format and the text, and is gone again.
        TestTextField& field = *made.back();
        EXPECT_EQ(field.units, u"Hello");
        // The format is applied twice: first as the default, then over the five units of the text
        // once they are in.
        EXPECT_EQ(field.formatLog, (std::vector<std::string> { "set default size 20", "set 0..5 size 20" }));
        // The temporary field sits at this depth while it is measured. The engine can still be
        // examined because the vector owns it.
        EXPECT_EQ(root.node.childAtDepth(0x7EFFFFF0), nullptr);
    }
    // A width asks for word wrap.
    EXPECT_TRUE(made[1]->flagWord & TextFieldEngine::kWordWrap);
    EXPECT_FALSE(made[0]->flagWord & TextFieldEngine::kWordWrap);
}

TEST_F(TextFieldNatives, StyleSheetUpdateReachesTheFieldsThatUseIt)
{
    ScriptObject* sheet = player.newScriptObject(0);
    // The kind is set by hand, since the update native is the only part of a style sheet used
    // here.
    sheet->kind = kKindStyleSheet;
    ScriptObject* other = player.newScriptObject(0);
    other->kind = kKindStyleSheet;
    TestTextField nested;
    TestTextField unstyled;
    TreeClip* holder = root.add("holder", kDepthOffset + 9);
    // One styled field sits a level deeper, so the update has to walk down the tree and not just
    // the root's own children.
    holder->add("nested", kDepthOffset)->node.textEngine = &nested;
    root.add("plain", kDepthOffset + 8)->node.textEngine = &unstyled;
    engine.sheet = sheet;
    nested.sheet = sheet;
    unstyled.sheet = other;
    // Fields are matched by the sheet they hold: the one with the other sheet stays untouched,
    // while the nested one is restyled once and marked as changed.
    player.invoke(styleSheetNatives, 100, player.object(sheet));
    EXPECT_EQ(engine.styleReapplies, 1);
    EXPECT_EQ(nested.styleReapplies, 1);
    EXPECT_EQ(unstyled.styleReapplies, 0);
    EXPECT_EQ(nested.changes, 1);
}

TEST_F(TextFieldNatives, WhatThePlayerCannotDoIsReportedByName)
{
    // No makeTextField hook is set, so a field cannot be placed, neither for the script nor for
    // measuring. Each native reports an error with its own name and goes on, and the names are
    // compared in the order of the calls.
    call(textFieldNatives, 200, &root, { s("label"), n(0), n(0), n(0), n(10), n(10) });
    call(textFieldNatives, 201, &root);
    std::vector<ScriptAtom> args { s("abc") };
    NativeCallInfo info { &player, &root, 1, args.data(), false, ScriptAtom(), textFormat(), 43, 0, nullptr };
    textFormatNatives(info);
    EXPECT_EQ(info.result.getType(), kTypeUndefined);
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 MovieClip.createTextField", "1001 TextField.getFontList",
        "1001 TextFormat.getTextExtent" }));
}

// A player with a font engine of three device fonts.
class FontListPlayer : public TestPlayer {
public:
    // The names come unsorted and in mixed case, and the one starting with a dot has to be left
    // out of the script's list.
    bool listDeviceFontNames(std::vector<std::string>* names) override
    {
        *names = { "Serif", ".Hidden", "arial", "DejaVu Sans" };
        return true;
    }
    // Tells whether scripts may see the fonts at all, apart from whether the engine can list them.
    bool deviceFontEnumerationAllowed() const override { return allowed; }
    bool allowed { true };
};

TEST(TextFieldFontList, DeviceFontsAreSortedWithoutRegardToCase)
{
    FontListPlayer player;
    player.installPrimitiveClasses();
    ScriptAtom list = player.invoke(textFieldNatives, 201, ScriptAtom());
    ScriptObject* array = list.getObject();
    ASSERT_NE(array, nullptr);
    std::string joined;
    for (int32_t i = 0; i < array->getLength(); ++i) {
        ScriptAtom element;
        array->getElement(i, &element);
        joined += (i ? "," : "") + player.text(element);
    }
    // Sorted by character code, "arial" would come last, because capitals have the lower codes.
    EXPECT_EQ(joined, "arial,DejaVu Sans,Serif");
    player.allowed = false;
    // When listing is not allowed, the script still gets an array, just an empty one.
    EXPECT_EQ(player.invoke(textFieldNatives, 201, ScriptAtom()).getObject()->getLength(), 0);
}

} // namespace
