// The text engine's classes as scripts use them: element trees and their editing operations,
// element formats and font descriptions with their locks, justifiers, tab stops and the
// settings of a text block, with the errors each refuses bad input with.

#include "player/library/textengine/TextEngineSupport.h"
#include "player/tests/ScriptCallTest.h"
#include "text/fonts/layout/GlyphBuffer.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

// The builders go through the same script calls that the tests check, so they may throw script
// errors and are called inside an errorOf body, which turns a throw into a number. They are public
// because the lambdas of the case tables call them through a TextEngineScripts reference, which
// protected access would not allow even from a derived test class.
class TextEngineScripts : public ScriptCallTest {
public:
    Atom format() { return make(ApiClass::ElementFormat, {}); }
    // Each call makes a new format for its element. An element locks the format it takes, so a
    // test that has to change a format afterwards or share one builds it by hand instead.
    Atom textElement(const char* value) { return make(ApiClass::TextElement, { text(value), format() }); }
    // The arguments are the graphic, its width, its height and the format. The sprite is new each
    // time and cannot be reached by the caller, so tests that look at where the graphic ends up
    // make their own sprite.
    Atom graphicElement() { return make(ApiClass::GraphicElement, { make(ApiClass::Sprite, {}), numberAtom(10), numberAtom(10), format() }); }
    Atom numberAtom(double value) { return core->doubleToAtom(value); }
    Atom integer(int32_t value) { return core->intToAtom(value); }
    Atom elements(std::initializer_list<Atom> items) { return vectorOf(ApiClass::ContentElement, items); }
    // The group gets a format of its own as well as children. That matters where the group's
    // format has a say, as in the break opportunity between two children; tests needing a group
    // without one construct it directly. Rotated children cannot come in this way, since the
    // constructor refuses them.
    Atom group(std::initializer_list<Atom> items) { return make(ApiClass::GroupElement, { elements(items), format() }); }
    // The raw texts of a group's children, "|" between them.
    std::string children(Atom groupElement)
    {
        // A child that is itself a group contributes its whole raw text as one piece, so grouping
        // b and c reads "a|bc|d", just as merging them does. An empty text child still gets its
        // separator, which is how "a|b||c|d" shows an empty element before c.
        std::string out;
        int32_t count = int32_t(number(get(groupElement, "elementCount")));
        for (int32_t i = 0; i < count; ++i)
            out += (i ? "|" : "") + string(get(call(groupElement, "getElementAt", { integer(i) }), "rawText"));
        return out;
    }
};

// The character that stands for a graphic element in a raw text, as UTF-8 bytes. It takes one text
// position like a letter, and the text property leaves it out: the same group reads "abc" there.
// It is a std::string so that the expectations can join it to literals with +.
const std::string kGraphic = "\xEF\xB7\xAF";

TEST_F(TextEngineScripts, ElementTextsAndLengths)
{
    // The values are carried out of the errorOf body in plain C++ variables and compared after it.
    // An unexpected script error then fails the one assertion around the body, with the script's
    // message, and no half-filled values are compared.
    std::string nullRaw, mixedRaw, mixedText, pairRaw, pairText;
    std::string lastChild;
    int32_t pastEnd = 0, loneBegin = 0, childBegin = 0;
    ASSERT_EQ(errorOf([&] {
        // An element made without a text has a null text, not an empty one, yet in a group it
        // counts as nothing: the pair below reads "ab", with no "null" in front of it.
        Atom empty = make(ApiClass::TextElement, {});
        nullRaw = string(get(empty, "rawText"));
        Atom pair = group({ empty, textElement("ab") });
        pairRaw = string(get(pair, "rawText"));
        pairText = string(get(pair, "text"));
        Atom mixed = group({ textElement("ab"), graphicElement(), textElement("c") });
        mixedRaw = string(get(mixed, "rawText"));
        mixedText = string(get(mixed, "text"));
        make(ApiClass::TextBlock, { mixed });
        // Positions count the raw text, graphic included: a is 0, b is 1, the graphic 2 and c 3.
        // Position 4 equals the length and is already out of range, so the next call gives 2006.
        lastChild = string(get(call(mixed, "getElementAtCharIndex", { integer(3) }), "text"));
        pastEnd = errorOf([&] { call(mixed, "getElementAtCharIndex", { integer(4) }); });
        // An element outside a block has no position, which reads as -1. Being in a group is not
        // enough: the child on the next line answers -1 too, because its group is in no block.
        loneBegin = int32_t(number(get(textElement("x"), "textBlockBeginIndex")));
        childBegin = int32_t(number(get(call(group({ textElement("x") }), "getElementAt", { integer(0) }), "textBlockBeginIndex")));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(nullRaw, "null");
    EXPECT_EQ(pairRaw, "ab");
    EXPECT_EQ(pairText, "ab");
    EXPECT_EQ(mixedRaw, "ab" + kGraphic + "c");
    EXPECT_EQ(mixedText, "abc");
    EXPECT_EQ(lastChild, "c");
    EXPECT_EQ(pastEnd, 2006);
    EXPECT_EQ(loneBegin, -1);
    EXPECT_EQ(childBegin, -1);
}

TEST_F(TextEngineScripts, BeginIndicesInABlock)
{
    std::vector<int32_t> begins;
    std::string atChar;
    ASSERT_EQ(errorOf([&] {
        // The inner group holds three positions, "cd" and the graphic's one. In the whole block a
        // and b are 0 and 1, c and d 2 and 3, the graphic 4 and e 5.
        Atom inner = group({ textElement("cd"), graphicElement() });
        Atom root = group({ textElement("ab"), inner, textElement("e") });
        make(ApiClass::TextBlock, { root });
        begins.push_back(int32_t(number(get(root, "textBlockBeginIndex"))));
        begins.push_back(int32_t(number(get(call(root, "getElementAt", { integer(1) }), "textBlockBeginIndex"))));
        begins.push_back(int32_t(number(get(call(inner, "getElementAt", { integer(1) }), "textBlockBeginIndex"))));
        begins.push_back(int32_t(number(get(call(root, "getElementAt", { integer(2) }), "textBlockBeginIndex"))));
        // The lookup answers the direct child of the group it is called on, not the leaf. Position
        // 4 is the graphic inside the inner group, so the answer is the inner group, whose text is
        // "cd" because text leaves the graphic out.
        atChar = string(get(call(root, "getElementAtCharIndex", { integer(4) }), "text"));
    }),
        0)
        << lastMessage;
    // In order: the root at 0, the inner group at 2, the graphic inside it at 4, and "e" at 5.
    // Indices are counted from the start of the block at any depth, not from the start of the
    // parent.
    EXPECT_EQ(begins, (std::vector<int32_t> { 0, 2, 4, 5 }));
    EXPECT_EQ(atChar, "cd");
}

// Each operation on the group "a|b|c|d" of text elements, the error it gives (0 for none) and
// the children afterwards; a failed operation leaves the children as they were.
TEST_F(TextEngineScripts, GroupOperations)
{
    // One operation on a fresh group. The lambda gets the fixture, to build its arguments, and the
    // group; its returned atom is not looked at. The children are written as the children() helper
    // joins them.
    struct Case {
        const char* what;
        std::function<Atom(TextEngineScripts&, Atom)> run;
        int32_t error;
        const char* children;
    };
    // A short name for an integer atom. The case lambdas capture it by reference, which holds
    // because the table and this helper live equally long in the test body.
    auto i = [](TextEngineScripts& t, int32_t value) { return t.integer(value); };
    // Ranges take their begin and leave out their end, so 1 to 3 means b and c. An empty range is
    // accepted by merging, where it changes nothing, and by replacing, where it inserts; grouping
    // from 4 to 4 is refused. In this table a bad index or range gives 2006, and an element that
    // cannot be used gives 2004.
    const Case cases[] = {
        { "merge b..c", [&](TextEngineScripts& t, Atom g) { return t.call(g, "mergeTextElements", { i(t, 1), i(t, 3) }); }, 0, "a|bc|d" },
        { "merge at one index", [&](TextEngineScripts& t, Atom g) { return t.call(g, "mergeTextElements", { i(t, 2), i(t, 2) }); }, 0,
            "a|b|c|d" },
        { "merge past the end", [&](TextEngineScripts& t, Atom g) { return t.call(g, "mergeTextElements", { i(t, 2), i(t, 5) }); },
            2006, "a|b|c|d" },
        { "merge reversed", [&](TextEngineScripts& t, Atom g) { return t.call(g, "mergeTextElements", { i(t, 2), i(t, 1) }); }, 2006,
            "a|b|c|d" },
        { "group b..c", [&](TextEngineScripts& t, Atom g) { return t.call(g, "groupElements", { i(t, 1), i(t, 3) }); }, 0, "a|bc|d" },
        { "group from the end", [&](TextEngineScripts& t, Atom g) { return t.call(g, "groupElements", { i(t, 4), i(t, 4) }); }, 2006,
            "a|b|c|d" },
        { "ungroup a text", [&](TextEngineScripts& t, Atom g) { return t.call(g, "ungroupElements", { i(t, 0) }); }, 2004, "a|b|c|d" },
        { "ungroup out of range", [&](TextEngineScripts& t, Atom g) { return t.call(g, "ungroupElements", { i(t, -1) }); }, 2006,
            "a|b|c|d" },
        { "replace b..c by x", [&](TextEngineScripts& t, Atom g) {
             // The range 1 to 3 takes b and c out and puts the single new element in their place,
             // so the number of children may change: four become three.
             return t.call(g, "replaceElements", { i(t, 1), i(t, 3), t.elements({ t.textElement("x") }) }); },
            0, "a|x|d" },
        { "append at the end", [&](TextEngineScripts& t, Atom g) {
             // Begin and end both equal to the count of 4 remove nothing and insert behind d.
             // Position 4 is therefore valid here, although it is out of range as an element
             // index.
             return t.call(g, "replaceElements", { i(t, 4), i(t, 4), t.elements({ t.textElement("e") }) }); },
            0, "a|b|c|d|e" },
        { "replace with a child already in the group", [&](TextEngineScripts& t, Atom g) {
             // The empty range at 0 removes nothing, so b would stand in the group twice. An
             // element has one place in a tree, and the call is refused before any child moves.
             return t.call(g, "replaceElements", { i(t, 0), i(t, 0), t.elements({ t.call(g, "getElementAt", { i(t, 1) }) }) }); },
            2004, "a|b|c|d" },
        { "replace with the same new element twice", [&](TextEngineScripts& t, Atom g) {
             // Neither entry is in the group yet, so a check against the present children alone
             // would let this through. The list has to be checked against itself as well.
             Atom x = t.textElement("x");
             return t.call(g, "replaceElements", { i(t, 0), i(t, 0), t.elements({ x, x }) }); },
            2004, "a|b|c|d" },
        { "replace with a null entry", [&](TextEngineScripts& t, Atom g) {
             return t.call(g, "replaceElements", { i(t, 0), i(t, 0), t.elements({ nullObjectAtom }) }); },
            2004, "a|b|c|d" },
        { "replace with the group itself", [&](TextEngineScripts& t, Atom g) {
             // A group inside itself would make the tree a cycle, and walking it for its text
             // would never end.
             return t.call(g, "replaceElements", { i(t, 0), i(t, 0), t.elements({ g }) }); },
            2004, "a|b|c|d" },
        { "split c at 0", [&](TextEngineScripts& t, Atom g) { return t.call(g, "splitTextElement", { i(t, 2), i(t, 0) }); }, 0,
            "a|b||c|d" },
        { "split at the text length", [&](TextEngineScripts& t, Atom g) { return t.call(g, "splitTextElement", { i(t, 2), i(t, 1) }); },
            2006, "a|b|c|d" },
        { "set an own child again", [&](TextEngineScripts& t, Atom g) {
             // The list holds a child that the group already has, and it is refused even though
             // the call sets the whole content. The call's own answer is not used; the lambda
             // returns null to fit the table's function type.
             t.call(g, "setElements", { t.elements({ t.call(g, "getElementAt", { i(t, 0) }) }) });
             return nullObjectAtom; },
            2004, "a|b|c|d" },
        { "element at a negative index", [&](TextEngineScripts& t, Atom g) { return t.call(g, "getElementAt", { i(t, -1) }); }, 2006,
            "a|b|c|d" },
        { "element at the length", [&](TextEngineScripts& t, Atom g) { return t.call(g, "getElementAtCharIndex", { i(t, 4) }); }, 2006,
            "a|b|c|d" },
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects, so a body that never reached the operation
        // cannot pass for one that gave 0.
        int32_t error = -1;
        std::string after;
        ASSERT_EQ(errorOf([&] {
            // A new group for each case, since the successful operations change it and an element
            // taken into one group cannot be put into another.
            Atom g = group({ textElement("a"), textElement("b"), textElement("c"), textElement("d") });
            // Two levels of errorOf: the inner one takes the error the case expects, so the body
            // goes on and reads the children after a refusal; the outer one catches errors of the
            // set-up, which no case allows.
            error = errorOf([&] { c.run(*this, g); });
            after = children(g);
        }),
            0)
            << c.what << ": " << lastMessage;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(after, c.children) << c.what;
    }
}

// Setters of ElementFormat: the value each stores or the error it throws.
TEST_F(TextEngineScripts, ElementFormatSetters)
{
    // The value is a function because atoms are made through the running fixture, inside the body
    // that catches errors. For a refused value the text read back is the property's default, which
    // shows that the setter left it alone.
    struct Case {
        const char* property;
        std::function<Atom(TextEngineScripts&)> value;
        int32_t error;
        const char* readBack;
    };
    // Out-of-range numbers are not treated alike: alpha is held to 0 to 1, a negative font size is
    // refused with 2004 and leaves 12, and a font size that is not a number becomes 0. Tracking
    // also turns NaN into 0, while baselineShift keeps it. The name "useDominantBaseline" is taken
    // by alignmentBaseline and refused by dominantBaseline with 2008.
    const Case cases[] = {
        { "alpha", [](TextEngineScripts& t) { return t.numberAtom(-0.5); }, 0, "0" },
        { "alpha", [](TextEngineScripts& t) { return t.numberAtom(1.5); }, 0, "1" },
        { "alpha", [](TextEngineScripts& t) { return t.numberAtom(NAN); }, 0, "0" },
        { "fontSize", [](TextEngineScripts& t) { return t.numberAtom(NAN); }, 0, "0" },
        { "fontSize", [](TextEngineScripts& t) { return t.numberAtom(-1); }, 2004, "12" },
        { "fontSize", [](TextEngineScripts& t) { return t.numberAtom(10000); }, 0, "10000" },
        { "baselineShift", [](TextEngineScripts& t) { return t.numberAtom(NAN); }, 0, "NaN" },
        { "trackingLeft", [](TextEngineScripts& t) { return t.numberAtom(NAN); }, 0, "0" },
        { "color", [](TextEngineScripts& t) { return t.numberAtom(4294967295.0); }, 0, "4294967295" },
        { "ligatureLevel", [](TextEngineScripts& t) { return t.text("uncommon"); }, 0, "uncommon" },
        { "ligatureLevel", [](TextEngineScripts& t) { return t.text("rare"); }, 2008, "common" },
        { "textRotation", [](TextEngineScripts& t) { return t.text("auto"); }, 0, "auto" },
        { "textRotation", [](TextEngineScripts& t) { return t.text("rotate45"); }, 2008, "auto" },
        { "dominantBaseline", [](TextEngineScripts& t) { return t.text("useDominantBaseline"); }, 2008, "roman" },
        { "alignmentBaseline", [](TextEngineScripts& t) { return t.text("useDominantBaseline"); }, 0, "useDominantBaseline" },
        { "kerning", [](TextEngineScripts&) { return nullObjectAtom; }, 2007, "on" },
        { "locale", [](TextEngineScripts&) { return nullObjectAtom; }, 2007, "en" },
        { "locale", [](TextEngineScripts& t) { return t.text("not a locale"); }, 0, "not a locale" },
        { "typographicCase", [](TextEngineScripts& t) { return t.text("capsAndSmallCaps"); }, 0, "capsAndSmallCaps" },
        { "fontDescription", [](TextEngineScripts&) { return nullObjectAtom; }, 2007, "[object FontDescription]" },
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        std::string readBack;
        ASSERT_EQ(errorOf([&] {
            // A fresh format per case: nothing has taken it, so it is unlocked, and a refused
            // setter leaves the default to be read back.
            Atom f = format();
            error = errorOf([&] { set(f, c.property, c.value(*this)); });
            readBack = string(get(f, c.property));
        }),
            0)
            << c.property;
        EXPECT_EQ(error, c.error) << c.property;
        EXPECT_EQ(readBack, c.readBack) << c.property;
    }
}

// A format is locked by the element that takes it, a description by the format; a lock is
// never lifted, and the lock test comes before the value's own checks.
TEST_F(TextEngineScripts, FormatsAndDescriptionsLock)
{
    // The object is chosen by number because the three objects exist only once the body has made
    // them; the number indexes the array built there.
    struct Case {
        int32_t object; // 0 the used format, 1 its description, 2 the format's clone
        const char* property;
        std::function<Atom(TextEngineScripts&)> value;
        int32_t error;
    };
    // The values that would be refused anyway show the order of the checks: size -1 would give
    // 2004, a null kerning 2007 and the weight "heavy" 2008, but a locked object answers 2184 for
    // a format and 2185 for a description. Setting locked to true again is refused as well. The
    // clone takes both changes.
    const Case cases[] = {
        { 0, "fontSize", [](TextEngineScripts& t) { return t.numberAtom(14); }, 2184 },
        { 0, "fontSize", [](TextEngineScripts& t) { return t.numberAtom(-1); }, 2184 },
        { 0, "kerning", [](TextEngineScripts&) { return nullObjectAtom; }, 2184 },
        { 0, "locked", [](TextEngineScripts&) { return pondrak::falseAtom; }, 2184 },
        { 0, "locked", [](TextEngineScripts&) { return pondrak::trueAtom; }, 2184 },
        { 1, "fontName", [](TextEngineScripts& t) { return t.text("Arial"); }, 2185 },
        { 1, "fontWeight", [](TextEngineScripts& t) { return t.text("heavy"); }, 2185 },
        { 1, "locked", [](TextEngineScripts&) { return pondrak::falseAtom; }, 2185 },
        { 2, "fontSize", [](TextEngineScripts& t) { return t.numberAtom(14); }, 0 },
        { 2, "locked", [](TextEngineScripts&) { return pondrak::trueAtom; }, 0 },
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        // Each flag starts at the opposite of what is expected, so a read that did not happen
        // fails the test.
        bool formatLocked = false, descriptionLocked = false, cloneLocked = true;
        ASSERT_EQ(errorOf([&] {
            // The order matters: the description has to go in while the format is still unlocked,
            // and making the text element then locks the format.
            Atom f = format();
            Atom d = make(ApiClass::FontDescription, {});
            set(f, "fontDescription", d);
            make(ApiClass::TextElement, { text("x"), f });
            Atom copy = call(f, "clone");
            // Read before the case's own setter runs. One case locks the clone itself, and a later
            // read would then report true for it.
            cloneLocked = boolean(get(copy, "locked"));
            Atom objects[] = { f, d, copy };
            error = errorOf([&] { set(objects[c.object], c.property, c.value(*this)); });
            formatLocked = boolean(get(f, "locked"));
            descriptionLocked = boolean(get(d, "locked"));
        }),
            0)
            << c.property << ": " << lastMessage;
        EXPECT_EQ(error, c.error) << c.property;
        EXPECT_TRUE(formatLocked);
        EXPECT_TRUE(descriptionLocked);
        EXPECT_FALSE(cloneLocked);
    }
}

TEST_F(TextEngineScripts, FontDescriptionSettersAndQueries)
{
    // The values here are plain names, with nullptr for a script null. As in the format's table,
    // the last column is the property's default when the setter refuses.
    struct Case {
        const char* property;
        const char* value;
        int32_t error;
        const char* readBack;
    };
    // Names are compared exactly, so "Bold" is refused where "bold" is taken. A font name is free
    // text and may be a list with commas; it is refused only for null here.
    static const Case cases[] = {
        { "fontName", "Arial, Helvetica", 0, "Arial, Helvetica" },
        { "fontName", nullptr, 2007, "_serif" },
        { "fontWeight", "bold", 0, "bold" },
        { "fontWeight", "Bold", 2008, "normal" },
        { "fontPosture", "italic", 0, "italic" },
        { "fontLookup", "embeddedCFF", 0, "embeddedCFF" },
        { "fontLookup", "system", 2008, "device" },
        { "renderingMode", "normal", 0, "normal" },
        { "cffHinting", "none", 0, "none" },
        { "cffHinting", nullptr, 2007, "horizontalStem" },
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        std::string readBack;
        ASSERT_EQ(errorOf([&] {
            Atom d = make(ApiClass::FontDescription, {});
            error = errorOf([&] { set(d, c.property, text(c.value)); });
            readBack = string(get(d, c.property));
        }),
            0)
            << c.property;
        EXPECT_EQ(error, c.error) << c.property;
        EXPECT_EQ(readBack, c.readBack) << c.property;
    }
    // An empty name answers false before its style arguments are looked at.
    bool emptyName = true;
    EXPECT_EQ(errorOf([&] {
        emptyName = boolean(callStatic(ApiClass::FontDescription, "isFontCompatible", { text(""), text("heavy"), nullObjectAtom }));
    }),
        0);
    EXPECT_FALSE(emptyName);
    // With a name that is not empty the style is checked: the same weight now gives 2008. The
    // posture is valid, and the message has to name fontWeight, so the error is known to come from
    // the weight.
    EXPECT_EQ(errorOf([&] { callStatic(ApiClass::FontDescription, "isFontCompatible", { text("A"), text("heavy"), text("normal") }); }),
        2008);
    EXPECT_NE(lastMessage.find("fontWeight"), std::string::npos) << lastMessage;
    EXPECT_EQ(errorOf([&] { callStatic(ApiClass::FontDescription, "isDeviceFontCompatible", { nullObjectAtom, text("bold"), text("normal") }); }),
        2007);
    // The style does not change the answer: only the family is looked for.
    struct Device {
        const char* name;
        const char* weight;
        bool installed;
    };
    // The true rows need DejaVu Sans installed on the machine that runs the tests, as do the line
    // tests further down. Bold is asked for as well, to show that it gives the same answer as
    // normal.
    static const Device devices[] = {
        { "DejaVu Sans", "normal", true },
        { "DejaVu Sans", "bold", true },
        { "No Such Family At All", "normal", false },
    };
    for (const Device& d : devices) {
        // Set to the wrong answer first, so a call that throws before answering fails the
        // comparison too.
        bool installed = !d.installed;
        EXPECT_EQ(errorOf([&] {
            installed = boolean(callStatic(ApiClass::FontDescription, "isDeviceFontCompatible", { text(d.name), text(d.weight), text("normal") }));
        }),
            0)
            << d.name << ": " << lastMessage;
        EXPECT_EQ(installed, d.installed) << d.name << " " << d.weight;
    }
}

// Rotation is allowed on one level of a path from the root to a leaf at most.
TEST_F(TextEngineScripts, RotationRules)
{
    // Each case builds its own small tree and then turns something in it. Only the error is
    // compared, so a case has to be arranged so that its last call is the one in question.
    struct Case {
        const char* what;
        std::function<void(TextEngineScripts&)> run;
        int32_t error;
    };
    // An element takes the four fixed turns but not "auto", although a format's textRotation
    // accepts that name. A null is told apart from an unknown name: 2007 against 2008.
    const Case cases[] = {
        { "auto on an element", [](TextEngineScripts& t) { t.set(t.textElement("a"), "textRotation", t.text("auto")); }, 2008 },
        { "null rotation", [](TextEngineScripts& t) { t.set(t.textElement("a"), "textRotation", nullObjectAtom); }, 2007 },
        { "rotate90 on a text", [](TextEngineScripts& t) { t.set(t.textElement("a"), "textRotation", t.text("rotate90")); }, 0 },
        { "rotate0 under a rotated group", [](TextEngineScripts& t) {
             // Once the group is turned, the child may not be given a rotation at all: even
             // "rotate0", which would turn nothing, is refused.
             Atom child = t.textElement("a");
             Atom g = t.group({ child });
             t.set(g, "textRotation", t.text("rotate180"));
             t.set(child, "textRotation", t.text("rotate0")); },
            2004 },
        { "rotating a group over rotated text", [](TextEngineScripts& t) {
             Atom child = t.textElement("a");
             t.set(child, "textRotation", t.text("rotate90"));
             t.set(t.group({ child }), "textRotation", t.text("rotate270")); },
            2004 },
        { "rotated text added under a rotated group", [](TextEngineScripts& t) {
             // The text is turned while it stands alone, which is allowed, and is refused only on
             // its way into the turned group. The rule therefore has to be checked when children
             // are added and not just when a rotation is set.
             Atom g = t.group({ t.textElement("a") });
             t.set(g, "textRotation", t.text("rotate90"));
             Atom child = t.textElement("b");
             t.set(child, "textRotation", t.text("rotate90"));
             t.call(g, "replaceElements", { t.integer(1), t.integer(1), t.elements({ child }) }); },
            2004 },
        { "a graphic under a rotated group", [](TextEngineScripts& t) {
             // The graphic has no rotation of its own, so the path from root to leaf has a single
             // turned level and the group may turn.
             Atom g = t.group({ t.graphicElement() });
             t.set(g, "textRotation", t.text("rotate90")); },
            0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.run(*this); }), c.error) << c.what << ": " << lastMessage;
}

TEST_F(TextEngineScripts, JustifiersAndTabStops)
{
    struct Case {
        const char* what;
        std::function<void(TextEngineScripts&)> run;
        int32_t error;
    };
    // A justifier with its defaults, new at each call. Its optimum spacing is 1.0, so in the cases
    // below a minimum of 1.0 is just allowed, and a minimum of 1.2 and a maximum of 0.9 are
    // refused.
    auto space = [](TextEngineScripts& t) { return t.make(ApiClass::SpaceJustifier, {}); };
    // A tab stop aligned at its start. The constructor checks the position itself, so the case
    // with -1 fails here, before any block is involved.
    auto stop = [](TextEngineScripts& t, double position) { return t.make(ApiClass::TabStop, { t.text("start"), t.numberAtom(position) }); };
    const Case cases[] = {
        { "minimum equal to optimum", [&](TextEngineScripts& t) { t.set(space(t), "minimumSpacing", t.numberAtom(1.0)); }, 0 },
        { "minimum above optimum", [&](TextEngineScripts& t) { t.set(space(t), "minimumSpacing", t.numberAtom(1.2)); }, 2004 },
        { "maximum then optimum then minimum", [&](TextEngineScripts& t) {
             // A setter is checked against the values the justifier holds at that moment, so the
             // order counts. A minimum of 1.2 is refused on a fresh justifier but passes here,
             // because the optimum has been raised to 1.5 first.
             Atom j = space(t);
             t.set(j, "maximumSpacing", t.numberAtom(2.0));
             t.set(j, "optimumSpacing", t.numberAtom(1.5));
             t.set(j, "minimumSpacing", t.numberAtom(1.2)); },
            0 },
        { "negative minimum", [&](TextEngineScripts& t) { t.set(space(t), "minimumSpacing", t.numberAtom(-0.1)); }, 2004 },
        { "maximum below optimum", [&](TextEngineScripts& t) { t.set(space(t), "maximumSpacing", t.numberAtom(0.9)); }, 2004 },
        { "one-letter locale", [](TextEngineScripts& t) { t.make(ApiClass::SpaceJustifier, { t.text("e") }); }, 2004 },
        { "null locale", [](TextEngineScripts& t) { t.make(ApiClass::SpaceJustifier, { nullObjectAtom }); }, 2007 },
        { "unknown line justification", [&](TextEngineScripts& t) { t.set(space(t), "lineJustification", t.text("all")); }, 2008 },
        { "unknown justification style", [](TextEngineScripts& t) {
             t.set(t.make(ApiClass::EastAsianJustifier, {}), "justificationStyle", t.text("pushIn")); },
            2008 },
        { "the abstract justifier", [](TextEngineScripts& t) {
             // The base class refuses construction with 2012 although both arguments are
             // acceptable ones. Scripts get a justifier from a concrete class or by asking for a
             // locale.
             t.make(ApiClass::TextJustifier, { t.text("en"), t.text("unjustified") }); },
            2012 },
        { "justifier for a one-letter locale", [](TextEngineScripts& t) {
             t.callStatic(ApiClass::TextJustifier, "getJustifierForLocale", { t.text("z") }); },
            2004 },
        { "negative tab position", [&](TextEngineScripts& t) { stop(t, -1); }, 2004 },
        { "unknown tab alignment", [](TextEngineScripts& t) { t.make(ApiClass::TabStop, { t.text("left") }); }, 2008 },
        { "null decimal token", [](TextEngineScripts& t) {
             t.make(ApiClass::TabStop, { t.text("decimal"), t.numberAtom(0), nullObjectAtom }); },
            2007 },
        { "tab stops 10, 10, 5", [&](TextEngineScripts& t) {
             // Positions may repeat but not go back: 10, 10, 5 is refused for the step from 10
             // down to 5, while 10, 10, 20 in the next case is accepted. The rule belongs to the
             // list, since each stop is valid by itself.
             t.set(t.make(ApiClass::TextBlock, {}), "tabStops", t.vectorOf(ApiClass::TabStop, { stop(t, 10), stop(t, 10), stop(t, 5) })); },
            2004 },
        { "tab stops 10, 10, 20", [&](TextEngineScripts& t) {
             t.set(t.make(ApiClass::TextBlock, {}), "tabStops", t.vectorOf(ApiClass::TabStop, { stop(t, 10), stop(t, 10), stop(t, 20) })); },
            0 },
        { "tab stops with a null", [&](TextEngineScripts& t) {
             t.set(t.make(ApiClass::TextBlock, {}), "tabStops", t.vectorOf(ApiClass::TabStop, { stop(t, 10), nullObjectAtom })); },
            2004 },
        { "a justifier of neither kind", [](TextEngineScripts& t) {
             t.set(t.make(ApiClass::TextBlock, {}), "textJustifier", nullObjectAtom); },
            2007 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.run(*this); }), c.error) << c.what << ": " << lastMessage;

    // For a locale, the line justification that the justifier chosen for it starts with.
    struct Kind {
        const char* locale;
        const char* lineJustification;
    };
    // The language part decides, so "zh-TW" counts as Chinese. The comparison minds case: "ZH" is
    // treated like any other language and stays unjustified. The justifier reports the locale
    // exactly as it was given.
    static const Kind kinds[] = {
        { "zh-TW", "allButLast" },
        { "ja", "allButLast" },
        { "ZH", "unjustified" },
        { "fr", "unjustified" },
    };
    for (const Kind& k : kinds) {
        std::string justification, locale;
        ASSERT_EQ(errorOf([&] {
            Atom j = callStatic(ApiClass::TextJustifier, "getJustifierForLocale", { text(k.locale) });
            justification = string(get(j, "lineJustification"));
            locale = string(get(j, "locale"));
        }),
            0)
            << k.locale;
        EXPECT_EQ(justification, k.lineJustification) << k.locale;
        EXPECT_EQ(locale, k.locale);
    }
}

// A block keeps copies of its justifier and tab stops: changing the script's objects later
// does not reach it.
TEST_F(TextEngineScripts, BlockKeepsCopiesOfItsSettings)
{
    std::string justification, defaultJustification, rotation, baselineZero;
    double position = 0;
    ASSERT_EQ(errorOf([&] {
        Atom block = make(ApiClass::TextBlock, {});
        // Taken from the block before anything is set: a new block already has a justifier, and it
        // does not justify.
        defaultJustification = string(get(get(block, "textJustifier"), "lineJustification"));
        // Made with the value the block should keep. The script's own justifier is then changed to
        // "unjustified", which is also a block's default, so reading "allButLast" back shows both
        // that the setting was taken and that it was copied.
        Atom justifier = make(ApiClass::SpaceJustifier, { text("en"), text("allButLast") });
        set(block, "textJustifier", justifier);
        set(justifier, "lineJustification", text("unjustified"));
        justification = string(get(get(block, "textJustifier"), "lineJustification"));
        Atom stop = make(ApiClass::TabStop, { text("start"), numberAtom(30) });
        set(block, "tabStops", vectorOf(ApiClass::TabStop, { stop }));
        set(stop, "position", numberAtom(60));
        // Reads the vector through its native object, since elements are not reached as named
        // properties. The cast relies on tabStops giving a vector of objects. The stop inside must
        // be a copy as well: copying the vector alone would give the changed position 60 and not
        // 30.
        auto* stops = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(get(block, "tabStops")));
        position = number(get(stops->elementAt(0), "position"));
        rotation = string(get(block, "lineRotation"));
        baselineZero = string(get(block, "baselineZero"));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(defaultJustification, "unjustified");
    EXPECT_EQ(justification, "allButLast");
    EXPECT_EQ(rotation, "rotate0");
    EXPECT_EQ(baselineZero, "roman");
    EXPECT_EQ(position, 30);
}

TEST_F(TextEngineScripts, BlockSettersRefuseBadValues)
{
    // One setter on a new block per case. There is no value to read back; the table is about which
    // values are taken and which error the others give.
    struct Case {
        const char* property;
        std::function<Atom(TextEngineScripts&)> value;
        int32_t error;
    };
    // The names a property takes depend on the property: "useDominantBaseline" is no baselineZero
    // and "auto" is no lineRotation, though both are valid elsewhere in the text engine. A graphic
    // element alone is a valid content.
    const Case cases[] = {
        { "bidiLevel", [](TextEngineScripts& t) { return t.integer(-1); }, 2004 },
        { "bidiLevel", [](TextEngineScripts& t) { return t.integer(3); }, 0 },
        { "baselineFontSize", [](TextEngineScripts& t) { return t.numberAtom(-2); }, 2004 },
        { "baselineZero", [](TextEngineScripts& t) { return t.text("useDominantBaseline"); }, 2008 },
        { "baselineZero", [](TextEngineScripts&) { return nullObjectAtom; }, 2007 },
        { "lineRotation", [](TextEngineScripts& t) { return t.text("auto"); }, 2008 },
        { "lineRotation", [](TextEngineScripts& t) { return t.text("rotate90"); }, 0 },
        { "content", [](TextEngineScripts& t) {
             // The child already has a group as its parent, so it cannot become the root of a
             // block. The element itself is returned, not the group.
             Atom child = t.textElement("a");
             t.group({ child });
             return child; },
            2004 },
        { "content", [](TextEngineScripts& t) { return t.graphicElement(); }, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { set(make(ApiClass::TextBlock, {}), c.property, c.value(*this)); }), c.error)
            << c.property << ": " << lastMessage;
    }
    // The base class of the elements cannot be constructed by a script and gives the same 2012 as
    // the abstract justifier.
    EXPECT_EQ(errorOf([&] { make(ApiClass::ContentElement, {}); }), 2012);
}

// The measures of installed faces, against what fontTools reads from the same files.
TEST_F(TextEngineScripts, FontMetricsMatchTheFontFiles)
{
    // One face, weight and size, with thirteen numbers: the four of the em box, then the nine
    // others in the order of the two field lists below. The lists and the rows of the table must
    // change together, because the comparison goes by position.
    struct Case {
        const char* names;
        const char* weight;
        double size;
        double expected[13];
    };
    // The rows come from a generated table that is included between the braces. The faces it names
    // have to be installed with the same metrics, or the comparison fails without any change in
    // the code.
    const Case cases[] = {
#include "player/tests/data/FontMetrics.inc"
    };
    const char* const emBoxFields[] = { "x", "y", "width", "height" };
    const char* const fields[] = { "strikethroughOffset", "strikethroughThickness", "underlineOffset", "underlineThickness",
        "subscriptOffset", "subscriptScale", "superscriptOffset", "superscriptScale", "lineGap" };
    for (const Case& c : cases) {
        std::vector<double> got;
        ASSERT_EQ(errorOf([&] {
            Atom description = make(ApiClass::FontDescription, { text(c.names) });
            set(description, "fontWeight", text(c.weight));
            // The arguments are the description and the size. The weight has to be set before
            // this, as a format locks the description it takes.
            Atom metrics = call(make(ApiClass::ElementFormat, { description, numberAtom(c.size) }), "getFontMetrics");
            Atom emBox = get(metrics, "emBox");
            for (const char* field : emBoxFields)
                got.push_back(number(get(emBox, field)));
            for (const char* field : fields)
                got.push_back(number(get(metrics, field)));
        }),
            0)
            << c.names << ": " << lastMessage;
        // The values were pushed in table order, and the assertion above ends the test when any
        // read failed, so at this point there is one value per expected number. The message gives
        // the position, which is counted through both field lists.
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.expected[i], 1e-9) << c.names << " " << c.weight << " " << c.size << " value " << i;
    }
    // A list naming no installed face still measures, with the built-in missing-glyph font.
    double emWidth = -1, underline = -1;
    ASSERT_EQ(errorOf([&] {
        // The list has an empty entry between its two commas as well as two unknown names, so the
        // search for a face must get past the blank and still end with a usable font.
        Atom description = make(ApiClass::FontDescription, { text("No Such Face, , Nor This") });
        Atom metrics = call(make(ApiClass::ElementFormat, { description, numberAtom(10) }), "getFontMetrics");
        emWidth = number(get(get(metrics, "emBox"), "width"));
        underline = number(get(metrics, "underlineThickness"));
    }),
        0)
        << lastMessage;
    EXPECT_GT(emWidth, 0);
    EXPECT_GT(underline, 0);
}

} // namespace
} // namespace player::testing

namespace player::testing {
namespace {

// Lines of a paragraph in DejaVu Sans, made one after another at a width.
class TextLineScripts : public TextEngineScripts {
public:
    // The line tests name one installed face so that glyph numbers and widths can be compared with
    // tables made from the same font. The format is still unlocked when it is returned; settings
    // must be made before an element takes it.
    Atom dejaVu(double size)
    {
        Atom description = make(ApiClass::FontDescription, { text("DejaVu Sans") });
        return make(ApiClass::ElementFormat, { description, numberAtom(size) });
    }
    // One text element at 12 pixels as the whole content, so positions in the block are positions
    // in the text.
    Atom paragraphBlock(const char* paragraph)
    {
        return make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text(paragraph), dejaVu(12) }) });
    }
    // Every line the block gives at the width, until it answers null.
    std::vector<Atom> allLines(Atom block, double width)
    {
        std::vector<Atom> lines;
        Atom previous = nullObjectAtom;
        // Each line is made from the one before it, starting from null, which means the beginning
        // of the block. Calling this twice on one block therefore lays the text out anew from the
        // start. A null answer also comes when nothing fits the width, so a caller that needs
        // lines must check their number.
        for (;;) {
            Atom line = call(block, "createTextLine", { previous, numberAtom(width) });
            if (line == nullObjectAtom)
                return lines;
            lines.push_back(line);
            previous = line;
        }
    }
};

// Plain ASCII, so its length in bytes is its length in text positions; the first test below
// depends on that.
const char* kParagraph = "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly.";

TEST_F(TextLineScripts, LinesCoverTheTextInOrder)
{
    std::vector<int32_t> begins, lengths;
    std::vector<double> widths;
    std::string last, completeResult, firstResult;
    int32_t length = 0;
    ASSERT_EQ(errorOf([&] {
        Atom block = paragraphBlock(kParagraph);
        length = int32_t(std::strlen(kParagraph));
        Atom first = call(block, "createTextLine", { nullObjectAtom, numberAtom(200) });
        // Read straight after the first line, since every later call to createTextLine replaces
        // it.
        firstResult = string(get(block, "textLineCreationResult"));
        Atom previous = first;
        std::vector<Atom> lines { first };
        // The call sits in the condition: a null answer ends the loop before it is stored, and
        // after a line has been stored it becomes the previous one for the next call. It is that
        // final call, the one that gives no line, that leaves "complete" behind.
        for (Atom line; (line = call(block, "createTextLine", { previous, numberAtom(200) })) != nullObjectAtom; previous = line)
            lines.push_back(line);
        completeResult = string(get(block, "textLineCreationResult"));
        for (Atom line : lines) {
            begins.push_back(int32_t(number(get(line, "textBlockBeginIndex"))));
            lengths.push_back(int32_t(number(get(line, "rawTextLength"))));
            widths.push_back(number(get(line, "textWidth")));
        }
        // Compares atoms, so lastLine must be the very object that the last successful call
        // returned and not an equal one.
        last = get(block, "lastLine") == lines.back() ? "last" : "not last";
    }),
        0)
        << lastMessage;
    EXPECT_EQ(firstResult, "success");
    EXPECT_EQ(completeResult, "complete");
    ASSERT_GT(begins.size(), 1u);
    // The running sum of the lengths so far. Comparing each begin with it rules out gaps and
    // overlaps, and its final value must be the whole length, so no text is lost at the end
    // either.
    int32_t expected = 0;
    for (size_t i = 0; i < begins.size(); ++i) {
        EXPECT_EQ(begins[i], expected) << i;
        expected += lengths[i];
        EXPECT_LE(widths[i], 200) << i;
        EXPECT_GT(widths[i], 0) << i;
    }
    EXPECT_EQ(expected, length);
    EXPECT_EQ(last, "last");
}

TEST_F(TextLineScripts, CreationResultsAndRefusals)
{
    // The text in result is the block's textLineCreationResult, with nullptr for a script null. It
    // is compared only where no error is expected, because a throwing case never gets to read it.
    struct Case {
        const char* what;
        std::function<Atom(TextLineScripts&)> run;
        int32_t error;
        const char* result;
        bool line;
    };
    const Case cases[] = {
        { "no content", [](TextLineScripts& t) {
             // A block without content answers null without an error, and its result stays null.
             // Should a line come back after all, the lambda returns a text that cannot match.
             Atom block = t.make(ApiClass::TextBlock, {});
             Atom line = t.call(block, "createTextLine");
             return line == nullObjectAtom ? t.get(block, "textLineCreationResult") : t.text("a line"); },
            0, nullptr, false },
        { "width 0", [](TextLineScripts& t) {
             Atom block = t.paragraphBlock("ab");
             t.call(block, "createTextLine", { nullObjectAtom, t.numberAtom(0) });
             return t.get(block, "textLineCreationResult"); },
            0, nullptr, false },
        { "a width narrower than a letter", [](TextLineScripts& t) {
             // One pixel is too little for the W, so no line is made and the result tells why.
             // Width 0 in the case before also makes none but leaves the result null.
             Atom block = t.paragraphBlock("Wide");
             t.call(block, "createTextLine", { nullObjectAtom, t.numberAtom(1) });
             return t.get(block, "textLineCreationResult"); },
            0, "insufficientWidth", false },
        { "fitting something in a narrow width", [](TextLineScripts& t) {
             // The same text and width as before; the fourth argument asks for something to be
             // fitted regardless, and the result then says "emergency".
             Atom block = t.paragraphBlock("Wide");
             t.call(block, "createTextLine", { nullObjectAtom, t.numberAtom(1), t.numberAtom(0), pondrak::trueAtom });
             return t.get(block, "textLineCreationResult"); },
            0, "emergency", false },
        { "a negative width", [](TextLineScripts& t) {
             return t.call(t.paragraphBlock("ab"), "createTextLine", { nullObjectAtom, t.numberAtom(-1) }); },
            2004, nullptr, false },
        { "a width over the maximum", [](TextLineScripts& t) {
             return t.call(t.paragraphBlock("ab"), "createTextLine", { nullObjectAtom, t.numberAtom(1000001) }); },
            2004, nullptr, false },
        { "a previous line of another block", [](TextLineScripts& t) {
             // The line is a real, valid one, but it belongs to another block, so it cannot say
             // where this block should go on.
             Atom other = t.call(t.paragraphBlock("ab"), "createTextLine");
             return t.call(t.paragraphBlock("cd"), "createTextLine", { other }); },
            2004, nullptr, false },
        { "an element without a format", [](TextLineScripts& t) {
             // Without a format the text cannot be laid out. That is no script error: the call
             // returns and the result stays null.
             Atom block = t.make(ApiClass::TextBlock, { t.make(ApiClass::TextElement, { t.text("ab") }) });
             t.call(block, "createTextLine");
             return t.get(block, "textLineCreationResult"); },
            0, nullptr, false },
        // A creation that fails after one that succeeded says no more "success": the line
        // made again cannot take its graphic, which holds the line itself (2150).
        { "a failure after a line", [](TextLineScripts& t) {
             // The 50 wide graphic leaves 10 pixels of the 60, too few for "ab ", so it goes to
             // the second line. The first line is then put inside the sprite. Making it again 500
             // wide brings the graphic into it, and the sprite would have to become a child of a
             // line that it contains.
             Atom sprite = t.make(ApiClass::Sprite, {});
             Atom graphic = t.make(ApiClass::GraphicElement, { sprite, t.numberAtom(50), t.numberAtom(10), t.dejaVu(12) });
             Atom block = t.make(ApiClass::TextBlock,
                 { t.group({ t.make(ApiClass::TextElement, { t.text("ab "), t.dejaVu(12) }), graphic }) });
             Atom first = t.call(block, "createTextLine", { nullObjectAtom, t.numberAtom(60) });
             t.call(block, "createTextLine", { first, t.numberAtom(60) });
             t.call(sprite, "addChild", { first });
             t.call(block, "recreateTextLine", { first, nullObjectAtom, t.numberAtom(500) });
             return t.get(block, "textLineCreationResult"); },
            0, nullptr, false },
        { "a script constructing a line", [](TextLineScripts& t) { return t.make(ApiClass::TextLine, {}); }, 2012, nullptr, false },
    };
    for (const Case& c : cases) {
        int32_t error = -1;
        std::string result;
        ASSERT_EQ(errorOf([&] {
            // The result is turned to text inside the inner body, so a throwing case leaves it
            // empty and the outer errorOf still answers 0.
            error = errorOf([&] { result = string(c.run(*this)); });
        }),
            0)
            << c.what;
        EXPECT_EQ(error, c.error) << c.what << ": " << lastMessage;
        if (!c.error)
            EXPECT_EQ(result, c.result ? c.result : "null") << c.what;
    }
}

// Editing the text invalidates the lines from the one before the change; the block's first
// invalid line follows; releasing lines takes them out of the chain and invalidates the rest.
TEST_F(TextLineScripts, ValidityAfterEditsAndRelease)
{
    std::vector<std::string> afterEdit, afterRelease;
    std::string firstInvalid, staticBlock, reversed;
    int32_t invalidBoundary = 0, staticToInvalid = 0, validFromInvalid = 0;
    ASSERT_EQ(errorOf([&] {
        Atom element = make(ApiClass::TextElement, { text(kParagraph), dejaVu(12) });
        Atom block = make(ApiClass::TextBlock, { element });
        std::vector<Atom> lines = allLines(block, 120);
        // An assertion inside a lambda returns from the lambda only. The test itself goes on, so
        // the number of collected lines is asserted once more below, before they are indexed.
        ASSERT_GE(lines.size(), 4u);
        int32_t thirdBegin = int32_t(number(get(lines[2], "textBlockBeginIndex")));
        // Replaces the second character of the third line. The line before the change is
        // invalidated as well, since a different text there might let it take more or less; so
        // only the first line stays valid.
        call(element, "replaceText", { integer(thirdBegin + 1), integer(thirdBegin + 2), text("X") });
        for (Atom line : lines)
            afterEdit.push_back(string(get(line, "validity")));
        firstInvalid = string(get(get(block, "firstInvalidLine"), "textBlockBeginIndex"));
        // The position lies in the part that has become invalid, where the word boundary question
        // is refused with 2160.
        invalidBoundary = errorOf([&] { call(block, "findNextWordBoundary", { integer(thirdBegin) }); });
        // A fresh set of lines, released in reverse chain order.
        lines = allLines(block, 120);
        call(block, "releaseLines", { lines[2], lines[1] });
        for (Atom line : lines)
            afterRelease.push_back(string(get(line, "validity")));
        reversed = get(lines[0], "nextLine") == lines[3] ? "stitched" : "not stitched";
        set(lines[0], "validity", text("static"));
        // A static line has left its block, which then reads as null.
        staticBlock = string(get(lines[0], "textBlock"));
        // Being static is final: the line cannot be set to invalid afterwards. Nor can a script
        // declare an invalid line valid, as the next call shows; both give 2008.
        staticToInvalid = errorOf([&] { set(lines[0], "validity", text("invalid")); });
        validFromInvalid = errorOf([&] { set(lines[3], "validity", text("valid")); });
    }),
        0)
        << lastMessage;
    // Stops the test here if the body ended early at its own count check; the two indexed reads
    // below need the vectors filled.
    ASSERT_GE(afterEdit.size(), 4u);
    EXPECT_EQ(afterEdit[0], "valid");
    for (size_t i = 1; i < afterEdit.size(); ++i)
        EXPECT_EQ(afterEdit[i], "invalid") << i;
    EXPECT_EQ(invalidBoundary, 2160);
    EXPECT_EQ(afterRelease[0], "valid");
    for (size_t i = 1; i < afterRelease.size(); ++i)
        EXPECT_EQ(afterRelease[i], "invalid") << i;
    EXPECT_EQ(reversed, "stitched");
    EXPECT_EQ(staticBlock, "null");
    EXPECT_EQ(staticToInvalid, 2008);
    EXPECT_EQ(validFromInvalid, 2008);
    EXPECT_FALSE(firstInvalid.empty());
}

// A line is no stop in the tab order: each focus setting it inherits refuses with 2181 and
// leaves the value it reads as it was; a sprite still takes them.
TEST_F(TextLineScripts, FocusSettingsAreRefused)
{
    struct Case {
        const char* property;
        Atom value;
    };
    std::vector<std::string> before, after;
    std::vector<int32_t> errors;
    int32_t spriteError = -1;
    ASSERT_EQ(errorOf([&] {
        // at() throws when the block gave no line, where the index operator would read past the
        // end.
        Atom line = allLines(paragraphBlock("focus"), 200).at(0);
        const Case cases[] = {
            { "focusRect", pondrak::trueAtom },
            { "tabChildren", pondrak::falseAtom },
            { "tabEnabled", pondrak::trueAtom },
            { "tabIndex", integer(3) },
        };
        for (const Case& c : cases) {
            // The properties hold different kinds of values, so they are turned to text by the
            // engine's own conversion, and one vector can hold them for the comparison of before
            // and after.
            before.push_back(string(core->atomToString(get(line, c.property))->toAtom()));
            errors.push_back(errorOf([&] { set(line, c.property, c.value); }));
            after.push_back(string(core->atomToString(get(line, c.property))->toAtom()));
        }
        // The same property on an ordinary sprite, to show that the refusal belongs to the line
        // and not to the setter in general.
        spriteError = errorOf([&] { set(make(ApiClass::Sprite, {}), "tabIndex", integer(3)); });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errors, (std::vector<int32_t> { 2181, 2181, 2181, 2181 }));
    EXPECT_EQ(after, before);
    EXPECT_EQ(spriteError, 0);
}

// The atoms of a line: every one found by its index and by its text positions, and their
// bounds side by side across the line's width.
TEST_F(TextLineScripts, AtomsSpanTheLine)
{
    // The text has seventeen characters and gives seventeen atoms, spaces and comma included,
    // since no letters join here. The width of 500 keeps it on one line.
    int32_t atoms = 0, outside = 0, pastEnd = 0, atPoint = 0, belowLine = 0;
    // roman starts at 1 because the expected answer is 0: the roman baseline is the line's zero
    // unless the block says otherwise.
    double width = 0, sum = 0, roman = 1, ascent = 0;
    std::vector<int32_t> byPosition;
    std::string dominant;
    ASSERT_EQ(errorOf([&] {
        Atom block = paragraphBlock("Hello, wide world");
        Atom line = call(block, "createTextLine", { nullObjectAtom, numberAtom(500) });
        atoms = int32_t(number(get(line, "atomCount")));
        width = number(get(line, "textWidth"));
        // Goes round in a circle for each atom: from its index to its text position and back to an
        // index, which must be the same one. The widths are added up on the way and must make up
        // the line's width.
        for (int32_t i = 0; i < atoms; ++i) {
            sum += number(get(call(line, "getAtomBounds", { integer(i) }), "width"));
            byPosition.push_back(int32_t(number(call(line, "getAtomIndexAtCharIndex",
                { call(line, "getAtomTextBlockBeginIndex", { integer(i) }) }))));
        }
        // A position far beyond the text answers -1, while an atom index beyond the last one is
        // refused with 2006 further down.
        outside = int32_t(number(call(line, "getAtomIndexAtCharIndex", { integer(400) })));
        // The line is not on a stage: its space is the stage's.
        Atom thirdCentre = call(line, "getAtomCenter", { integer(2) });
        // y grows downward from the baseline, so -2 is a point just above it, inside the letters,
        // and 50 is well below the line. The same x must find atom 2 at the first and nothing at
        // the second.
        atPoint = int32_t(number(call(line, "getAtomIndexAtPoint", { thirdCentre, numberAtom(-2) })));
        belowLine = int32_t(number(call(line, "getAtomIndexAtPoint", { thirdCentre, numberAtom(50) })));
        pastEnd = errorOf([&] { call(line, "getAtomBounds", { integer(atoms) }); });
        roman = number(call(line, "getBaselinePosition", { text("roman") }));
        ascent = number(get(line, "ascent"));
        // The error number is kept as text. "useDominantBaseline" is a way to choose a baseline
        // and not one that has a position, so it gives 2008.
        dominant = std::to_string(errorOf([&] { call(line, "getBaselinePosition", { text("useDominantBaseline") }); }));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(atoms, 17);
    for (int32_t i = 0; i < int32_t(byPosition.size()); ++i)
        EXPECT_EQ(byPosition[size_t(i)], i);
    EXPECT_NEAR(sum, width, 0.01);
    EXPECT_EQ(outside, -1);
    EXPECT_EQ(atPoint, 2);
    EXPECT_EQ(belowLine, -1);
    EXPECT_EQ(pastEnd, 2006);
    EXPECT_EQ(roman, 0);
    EXPECT_GT(ascent, 0);
    EXPECT_EQ(dominant, "2008");
}

// UTF-8 of a text of the Basic Multilingual Plane.
std::string utf8OfUnits(const char16_t* units)
{
    std::string utf8;
    for (const char16_t* unit = units; *unit; ++unit) {
        // Each unit is encoded by itself, so a character outside the Basic Multilingual Plane
        // would come out as two sequences, one for each half of its pair. A zero unit ends the
        // text.
        char16_t u = *unit;
        if (u < 0x80) {
            utf8 += char(u);
        } else if (u < 0x800) {
            // Two bytes, the upper five bits and the lower six. For U+05D0: 0x05D0 >> 6 is 0x17,
            // which gives D7, and the lower six bits are 0x10, which gives 90.
            utf8 += char(0xC0 | (u >> 6));
            utf8 += char(0x80 | (u & 0x3F));
        } else {
            // Three bytes with four, six and six bits. For U+20AC: 2 gives E2, the middle bits
            // 0x02 give 82 and the last bits 0x2C give AC.
            utf8 += char(0xE0 | (u >> 12));
            utf8 += char(0x80 | ((u >> 6) & 0x3F));
            utf8 += char(0x80 | (u & 0x3F));
        }
    }
    return utf8;
}

// The advances are in 1/2048 of a pixel, one per atom in visual order. Where kerned is set only
// their sum is compared, because the share of each atom in a kerned pair need not be the same on
// both sides.
struct WidthCase {
    const char16_t* text;
    bool kerned;
    std::vector<int32_t> advances;
};

// Each atom of a one-line text is as wide as the glyph HarfBuzz gives its cluster, in visual
// order, right-to-left runs included; a kerned text as wide in total (the table comes from
// hb-shape, data/make_text_line_widths.py).
TEST_F(TextLineScripts, AtomWidthsMatchHarfBuzz)
{
    static const WidthCase cases[] = {
#include "player/tests/data/TextLineWidths.inc"
    };
    for (const WidthCase& c : cases) {
        std::string utf8 = utf8OfUnits(c.text);
        std::vector<int32_t> widths;
        ASSERT_EQ(errorOf([&] {
            // 1000 pixels are meant to hold the whole text, since only the first line is measured.
            Atom line = call(paragraphBlock(utf8.c_str()), "createTextLine", { nullObjectAtom, numberAtom(1000) });
            int32_t atoms = int32_t(number(get(line, "atomCount")));
            for (int32_t i = 0; i < atoms; ++i)
                widths.push_back(int32_t(std::lround(number(get(call(line, "getAtomBounds", { integer(i) }), "width")) * 2048)));
        }),
            0)
            << utf8 << ": " << lastMessage;
        ASSERT_EQ(widths.size(), c.advances.size()) << utf8;
        int32_t total = 0, expectedTotal = 0;
        for (size_t i = 0; i < widths.size(); ++i) {
            total += widths[i];
            expectedTotal += c.advances[i];
        }
        // Each atom may be off by one unit from rounding, so the sum may be off by as many units
        // as there are atoms. Texts without kerning must match exactly, atom by atom.
        EXPECT_NEAR(total, expectedTotal, int32_t(widths.size())) << utf8;
        if (!c.kerned)
            EXPECT_EQ(widths, c.advances) << utf8;
    }
}

// One expected line: where it begins in the paragraph, its length, and the glyph numbers with
// their left positions in 1/2048 of a pixel, both in visual order.
struct ParagraphLineRow {
    int32_t begin;
    int32_t length;
    std::vector<int32_t> glyphs;
    std::vector<int32_t> xs;
};

// The value of an attribute of a dump's tag, as written between its quotes.
std::string dumpAttribute(const std::string& tag, const char* name)
{
    // The leading space keeps a short name from matching the end of a longer one: " x='" is not
    // found inside an attribute that merely ends in x.
    std::string key = std::string(" ") + name + "='";
    size_t at = tag.find(key);
    // An attribute that is missing gives an empty text. The callers pass the answer to stoi or
    // stod, which throw on an empty text, so a changed dump format does not pass unnoticed.
    if (at == std::string::npos)
        return {};
    at += key.size();
    // Cuts up to the next quote: in gid='68' the search starts at the 6 and the answer is "68".
    // Values are returned as written, with any escapes left in.
    return tag.substr(at, tag.find('\'', at) - at);
}

// A paragraph of Latin, Hebrew and Arabic 200 pixels wide breaks where Pango breaks it, and
// each line's dump lists HarfBuzz's glyphs for the line's runs, in visual order, at HarfBuzz's
// positions (data/make_paragraph_lines.py).
TEST_F(TextLineScripts, MixedParagraphLinesMatchPangoAndHarfBuzz)
{
#include "player/tests/data/ParagraphLines.inc"
    // The include above stands inside the function, so the table's names are local to this test.
    // The paragraph is kept there as UTF-16, in which line begins and lengths are counted, and is
    // converted for the script call.
    std::string paragraph = utf8OfUnits(kParagraphText);
    std::vector<int32_t> begins, lengths;
    std::vector<std::string> dumps;
    ASSERT_EQ(errorOf([&] {
        for (Atom line : allLines(paragraphBlock(paragraph.c_str()), 200)) {
            begins.push_back(int32_t(number(get(line, "textBlockBeginIndex"))));
            lengths.push_back(int32_t(number(get(line, "rawTextLength"))));
            dumps.push_back(string(call(line, "dump")));
        }
    }),
        0)
        << lastMessage;
    // Must end the test when it fails: the loop below uses the line's number as an index into the
    // table.
    ASSERT_EQ(dumps.size(), std::size(kParagraphLines));
    for (size_t i = 0; i < dumps.size(); ++i) {
        const ParagraphLineRow& row = kParagraphLines[i];
        EXPECT_EQ(begins[i], row.begin) << "line " << i;
        EXPECT_EQ(lengths[i], row.length) << "line " << i;
        std::vector<int32_t> glyphs, xs;
        // Walks through the glyph tags of the dump in the order they are written. The text from
        // the tag's start up to its "/>" is cut out first, so an attribute cannot be picked up
        // from a later tag.
        for (size_t at = dumps[i].find("<glyph "); at != std::string::npos; at = dumps[i].find("<glyph ", at + 1)) {
            std::string tag = dumps[i].substr(at, dumps[i].find("/>", at) - at);
            glyphs.push_back(std::stoi(dumpAttribute(tag, "gid")));
            xs.push_back(int32_t(std::lround(std::stod(dumpAttribute(tag, "x")) * 2048)));
        }
        EXPECT_EQ(glyphs, row.glyphs) << "line " << i << "\n" << dumps[i];
        ASSERT_EQ(xs.size(), row.xs.size()) << "line " << i;
        // The positions may differ by 2 units, about a thousandth of a pixel; the glyph numbers
        // above have no tolerance.
        for (size_t k = 0; k < xs.size(); ++k)
            EXPECT_NEAR(xs[k], row.xs[k], 2) << "line " << i << ", glyph " << k;
    }
}

// Shown font fallback: the glyph items that came from a fallback font, nested runs included,
// take the colour at full opacity (also as the item's element word, which the glyph program
// keeps); other items, characters and graphics keep theirs.
TEST(TextLineFallback, FallbackGlyphsTakeTheColourInNestedRunsToo)
{
    using namespace fontengine;
    // Builds a buffer with one glyph item per letter, all of the same colour. The colour is only
    // partly opaque, so a test can see whether marking also raises the opacity. The caller owns
    // the buffer and must destroy it.
    auto bufferOf = [](const char16_t* text) {
        EngineStatus status = 0;
        GlyphBuffer* buffer = GlyphBuffer::create(plainEngineAllocator(), &status, 0);
        std::u16string units(text);
        buffer->appendText(reinterpret_cast<const uint16_t*>(units.data()), 0, int32_t(units.size()), utf16NextCodePoint, 0);
        for (int32_t i = 0; i < buffer->count(); ++i) {
            buffer->setKind(i, KindGlyph);
            // The colour is stored twice, as the item's colour and as its element word. Marking
            // has to change the two together, and colourOf checks that they agree whenever it
            // reads one.
            buffer->record(i).color = 0x80123456;
            buffer->record(i).element = reinterpret_cast<const void*>(uintptr_t(0x80123456));
        }
        return buffer;
    };
    // Only y is from a fallback font. The nested run therefore shows both outcomes: x keeps its
    // colour and y changes.
    GlyphBuffer* nested = bufferOf(u"xy");
    nested->record(1).flags |= FlagFallbackFont;
    // The five items are one of each sort: a plain glyph, a fallback glyph, the group holding the
    // nested run, a graphic that carries the fallback flag, and a fallback glyph just beyond the
    // range that is marked.
    GlyphBuffer* line = bufferOf(u"abcde");
    line->record(1).flags |= FlagFallbackFont;
    line->setKind(2, KindGroup);
    line->record(2).payload = nested;
    line->setKind(3, KindGraphic);
    line->record(3).flags |= FlagFallbackFont;
    line->record(4).flags |= FlagFallbackFont;
    // The range takes items 0 to 3 and leaves out item 4. The colour is given without opacity, and
    // 0x12FF00 becomes 0xFF12FF00 on the items it marks.
    pondrak::playerlib::markFallbackGlyphs(line, 0, 4, 0x12FF00);
    auto colourOf = [](GlyphBuffer* buffer, int32_t i) {
        EXPECT_EQ(uintptr_t(buffer->record(i).color), reinterpret_cast<uintptr_t>(buffer->record(i).element)) << i;
        return buffer->record(i).color;
    };
    EXPECT_EQ(colourOf(line, 0), 0x80123456u);
    EXPECT_EQ(colourOf(line, 1), 0xFF12FF00u);
    EXPECT_EQ(colourOf(nested, 0), 0x80123456u);
    EXPECT_EQ(colourOf(nested, 1), 0xFF12FF00u);
    EXPECT_EQ(colourOf(line, 3), 0x80123456u);
    // Past the end of the range nothing changes.
    EXPECT_EQ(colourOf(line, 4), 0x80123456u);
    // The nested buffer is taken off the line before either is destroyed, so the line goes without
    // a payload and the nested one is released by its own call.
    line->record(2).payload = nullptr;
    GlyphBuffer::destroy(line);
    GlyphBuffer::destroy(nested);
}

size_t occurrences(const std::string& text, const std::string& part)
{
    // The search goes on one character after each find. Callers pass a tag's start with its space,
    // such as "<line ", so that longer names beginning alike are not counted.
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A line's dump names its font and lists a glyph and a cluster per letter; a block's dump
// stops at the first line that is no longer valid, and an invalid line has none.
TEST_F(TextLineScripts, DumpsDescribeValidLines)
{
    std::string line, block, afterEdit, invalidLine;
    ASSERT_EQ(errorOf([&] {
        Atom element = make(ApiClass::TextElement, { text("ab cd ef gh"), dejaVu(12) });
        Atom textBlock = make(ApiClass::TextBlock, { element });
        // 20 pixels hold little more than one pair of letters at this size, so the text falls into
        // several lines; at least three are needed for the checks on the block's dump.
        std::vector<Atom> lines = allLines(textBlock, 20);
        ASSERT_GE(lines.size(), 3u);
        line = string(call(lines[0], "dump"));
        // Taken while all the lines are valid. After the second line is set invalid the block's
        // dump holds the first line alone, even though the third line was not touched.
        block = string(call(textBlock, "dump"));
        set(lines[1], "validity", text("invalid"));
        afterEdit = string(call(textBlock, "dump"));
        invalidLine = string(call(lines[1], "dump"));
    }),
        0)
        << lastMessage;
    // Searching backwards from position 0 can only match at the very start, so this tests how the
    // dump begins without searching the rest.
    EXPECT_EQ(line.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<line ascent='", 0), 0u) << line;
    EXPECT_NE(line.find("fontName='DejaVu Sans'"), std::string::npos) << line;
    // The whole tag of the first letter, which fixes the attributes' order, the eleven decimals
    // and the colour with its opacity in front. The glyph number is that of "a" in this font.
    EXPECT_NE(line.find("<glyph isEmbedded='n' fontName='DejaVu Sans' isBold='n' isItalic='n' gid='68' pointSize='12.00000000000' "
                        "x='0.00000000000' y='0.00000000000' rotation='0' color='#FF000000'/>"),
        std::string::npos)
        << line;
    EXPECT_EQ(occurrences(line, "<cluster "), occurrences(line, "<glyph "));
    EXPECT_EQ(block.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n  <line ", 0), 0u) << block;
    EXPECT_GE(occurrences(block, "<line "), 3u);
    EXPECT_EQ(occurrences(afterEdit, "<line "), 1u) << afterEdit;
    EXPECT_EQ(invalidLine, "null");
}

// sizes and xs have one entry for each "|" in the text, in order. The positions and the width are
// in 1/2048 of a pixel; the sizes and the ascent are in pixels.
struct InlineGraphicRow {
    const char* text;
    std::vector<std::array<double, 2>> sizes;
    std::vector<int32_t> xs;
    int32_t width;
    double ascent;
};

// Each "|" of a row's text becomes a graphic element of the row's size: the line is as wide as
// Pango lays the same text with inline shapes out, each graphic's atom starts where Pango puts
// the shape, and the graphic's holder is the line's child at that point, standing on the
// baseline (data/make_inline_graphic_table.py).
TEST_F(TextLineScripts, InlineGraphicsTakeTheirAtomsPlace)
{
    static const InlineGraphicRow rows[] = {
#include "player/tests/data/InlineGraphicLines.inc"
    };
    for (const InlineGraphicRow& row : rows) {
        // What is read back for one graphic: the box of its atom, the place of its holder, and
        // whether atom and holder belong to the right sprite and line.
        struct Seen {
            int32_t atomLeft, holderX;
            double holderY, atomTop, atomHeight;
            bool ownGraphic, holderInLine;
        };
        std::vector<Seen> seen;
        int32_t width = 0, atoms = 0, children = 0;
        double ascent = 0, totalAscent = 0, totalDescent = 0, descent = 0;
        bool hasGraphic = false, textAtomHasGraphic = true;
        ASSERT_EQ(errorOf([&] {
            std::vector<Atom> parts, sprites;
            std::string pending;
            size_t next = 0;
            // Splits the row at its bars: "ab|c" becomes a text, a graphic and a text. The loop
            // has no condition of its own because the closing zero must still be seen once, to
            // turn the last letters into an element before the loop ends.
            for (const char* c = row.text;; ++c) {
                if (*c == '|' || !*c) {
                    if (!pending.empty())
                        parts.push_back(make(ApiClass::TextElement, { text(pending.c_str()), dejaVu(12) }));
                    pending.clear();
                }
                if (!*c)
                    break;
                if (*c != '|') {
                    pending += *c;
                    continue;
                }
                std::array<double, 2> size = row.sizes[next++];
                // The sprites are kept in the order of the bars, so that the k-th bar can find its
                // own graphic again when the line is measured.
                sprites.push_back(make(ApiClass::Sprite, {}));
                parts.push_back(make(ApiClass::GraphicElement, { sprites.back(), numberAtom(size[0]), numberAtom(size[1]), dejaVu(12) }));
            }
            Atom content = make(ApiClass::GroupElement, { vectorOf(ApiClass::ContentElement, {}), format() });
            // Adds the parts one by one at the end: begin and end are both the present count, an
            // empty range that only inserts. The count is read again for each part because it has
            // grown.
            for (Atom part : parts)
                call(content, "replaceElements", { integer(int32_t(number(get(content, "elementCount")))),
                    integer(int32_t(number(get(content, "elementCount")))), elements({ part }) });
            Atom line = call(make(ApiClass::TextBlock, { content }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
            width = int32_t(std::lround(number(get(line, "textWidth")) * 2048));
            atoms = int32_t(number(get(line, "atomCount")));
            children = int32_t(number(get(line, "numChildren")));
            ascent = number(get(line, "ascent"));
            descent = number(get(line, "descent"));
            totalAscent = number(get(line, "totalAscent"));
            totalDescent = number(get(line, "totalDescent"));
            hasGraphic = get(line, "hasGraphicElement") == pondrak::trueAtom;
            // Asks the last atom for its graphic. If the row ends in text there must be none; if
            // it ends in a bar, the second condition leaves such a row out of the check.
            textAtomHasGraphic = call(line, "getAtomGraphic", { integer(atoms - 1) }) != nullObjectAtom
                && row.text[std::strlen(row.text) - 1] != '|';
            int32_t position = 0;
            size_t k = 0;
            // A graphic takes one text position just as its bar takes one character, so the loop's
            // position serves as the text position. The atom is looked up from it, since atoms are
            // numbered separately.
            for (const char* c = row.text; *c; ++c, ++position) {
                if (*c != '|')
                    continue;
                Atom index = call(line, "getAtomIndexAtCharIndex", { integer(position) });
                Atom bounds = call(line, "getAtomBounds", { index });
                // The sprite is not a direct child of the line: the line puts a holder in between
                // and places that. The sprite's parent gives the holder, and the holder's parent
                // must be the line.
                Atom holder = get(sprites[k], "parent");
                seen.push_back({ int32_t(std::lround(number(get(bounds, "x")) * 2048)),
                    int32_t(std::lround(number(get(holder, "x")) * 2048)), number(get(holder, "y")), number(get(bounds, "y")),
                    number(get(bounds, "height")), call(line, "getAtomGraphic", { index }) == sprites[k],
                    get(holder, "parent") == line });
                ++k;
            }
        }),
            0)
            << row.text << ": " << lastMessage;
        SCOPED_TRACE(row.text);
        EXPECT_NEAR(width, row.width, 4);
        // One atom for each letter and one for each graphic. This also relies on the rows using
        // one byte per character and no ligatures.
        EXPECT_EQ(atoms, int32_t(std::strlen(row.text)));
        EXPECT_EQ(children, int32_t(row.sizes.size()));
        EXPECT_TRUE(hasGraphic);
        EXPECT_FALSE(textAtomHasGraphic);
        ASSERT_EQ(seen.size(), row.sizes.size());
        double tallest = 0;
        for (size_t k = 0; k < seen.size(); ++k) {
            double height = row.sizes[k][1];
            tallest = std::max(tallest, height);
            EXPECT_NEAR(seen[k].atomLeft, row.xs[k], 4) << k;
            // A display object's position is kept in whole twips.
            EXPECT_NEAR(seen[k].holderX, seen[k].atomLeft, 2048 / 20) << k;
            // The line's baseline is at 0 and y grows downward, so a graphic standing on the
            // baseline has its top at minus its height.
            EXPECT_DOUBLE_EQ(seen[k].holderY, -height) << k;
            // The atom's box covers both the text's height and the graphic's: with an ascent of 11
            // and a graphic 40 high it starts at -40 and is 40 plus the descent tall; a graphic 5
            // high leaves the box at the ascent.
            EXPECT_DOUBLE_EQ(seen[k].atomTop, std::min(-ascent, -height)) << k;
            EXPECT_DOUBLE_EQ(seen[k].atomHeight, std::max(ascent, height) + descent) << k;
            EXPECT_TRUE(seen[k].ownGraphic) << k;
            EXPECT_TRUE(seen[k].holderInLine) << k;
        }
        EXPECT_DOUBLE_EQ(totalAscent, std::max(ascent, tallest));
        EXPECT_DOUBLE_EQ(totalDescent, descent);
        // The table's ascent is compared only for rows in which a graphic is the tallest thing.
        // The total ascent of a row ruled by its letters is covered by the comparison above.
        if (row.ascent == tallest)
            EXPECT_DOUBLE_EQ(totalAscent, row.ascent);
    }
}

// Where a 30 x 40 graphic between "ab" and "cd" goes with its format's baselines, shift and its
// own turn: the holder's point, turn and the atom's width, against the line's own baselines.
TEST_F(TextLineScripts, InlineGraphicBaselinesAndTurns)
{
    struct Case {
        const char* what;
        const char* dominant;
        const char* alignment;
        double shift;
        const char* rotation;
        // The line's baseline the graphic's reference edge lands on, and which edge: "top",
        // "bottom" or "centre".
        const char* lineBaseline;
        const char* edge;
        // The turn in degrees clockwise, from 0 to 270, and the room the graphic takes along the
        // line. A quarter turn lays its height along the line, so 30 becomes 40.
        double degrees;
        double atomWidth;
    };
    const Case cases[] = {
        { "on the roman baseline", "roman", "useDominantBaseline", 0, "rotate0", "roman", "bottom", 0, 30 },
        { "shifted down 5", "roman", "useDominantBaseline", 5, "rotate0", "roman", "bottom", 0, 30 },
        { "shifted up 7", "roman", "useDominantBaseline", -7, "rotate0", "roman", "bottom", 0, 30 },
        { "hanging from the ascent", "ascent", "useDominantBaseline", 0, "rotate0", "ascent", "top", 0, 30 },
        { "centred on the ideographic centre", "ideographicCenter", "useDominantBaseline", 0, "rotate0", "ideographicCenter", "centre", 0, 30 },
        { "its bottom on the line's descent", "roman", "descent", 0, "rotate0", "descent", "bottom", 0, 30 },
        { "a quarter turn clockwise", "roman", "useDominantBaseline", 0, "rotate90", "roman", "bottom", 90, 40 },
        { "half a turn", "roman", "useDominantBaseline", 0, "rotate180", "roman", "bottom", 180, 30 },
        { "a quarter turn counter-clockwise", "roman", "useDominantBaseline", 0, "rotate270", "roman", "bottom", 270, 40 },
    };
    for (const Case& c : cases) {
        double holderX = 0, holderY = 0, degrees = -1, atomLeft = 0, atomWidth = 0, baseline = 0;
        ASSERT_EQ(errorOf([&] {
            // The three settings have to be made before the graphic element takes the format,
            // which locks it.
            Atom graphicFormat = dejaVu(12);
            set(graphicFormat, "dominantBaseline", text(c.dominant));
            set(graphicFormat, "alignmentBaseline", text(c.alignment));
            set(graphicFormat, "baselineShift", numberAtom(c.shift));
            Atom sprite = make(ApiClass::Sprite, {});
            Atom graphic = make(ApiClass::GraphicElement, { sprite, numberAtom(30), numberAtom(40), graphicFormat });
            set(graphic, "textRotation", text(c.rotation));
            Atom content = make(ApiClass::GroupElement, { elements({ make(ApiClass::TextElement, { text("ab"), dejaVu(12) }), graphic,
                make(ApiClass::TextElement, { text("cd"), dejaVu(12) }) }) });
            Atom line = call(make(ApiClass::TextBlock, { content }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
            Atom holder = get(sprite, "parent");
            holderX = number(get(holder, "x"));
            holderY = number(get(holder, "y"));
            degrees = number(get(holder, "rotation"));
            // The letters of "ab" are atoms 0 and 1, so the graphic is atom 2.
            Atom bounds = call(line, "getAtomBounds", { integer(2) });
            atomLeft = number(get(bounds, "x"));
            atomWidth = number(get(bounds, "width"));
            baseline = number(call(line, "getBaselinePosition", { text(c.lineBaseline) }));
        }),
            0)
            << c.what << ": " << lastMessage;
        SCOPED_TRACE(c.what);
        // The turned box of the graphic from its holder's point, y growing downward.
        double across = c.atomWidth == 30 ? 40 : 30;
        // The holder turns about its own origin, the graphic's upper left corner before the turn.
        // Upright or turned 90 degrees, the box reaches downward from that point; at 180 and 270
        // it reaches upward. For 270 degrees the box is 30 high, so its top is the holder's y
        // minus 30.
        double top = c.degrees == 0 ? holderY : c.degrees == 90 ? holderY : c.degrees == 180 ? holderY - across : holderY - across;
        // Sideways it is another pair: upright and at 270 degrees the box lies to the right of the
        // holder's point, at 90 and 180 to the left of it by the atom's width.
        double left = c.degrees == 0 || c.degrees == 270 ? holderX : holderX - c.atomWidth;
        // The edge that should meet the baseline, measured down from the top. A positive shift
        // moves the graphic down, so it is added to the baseline in the comparison.
        double edge = std::string(c.edge) == "top" ? top : std::string(c.edge) == "bottom" ? top + across : top + across / 2;
        // The holder's point is kept in whole twips.
        EXPECT_NEAR(edge, baseline + c.shift, 1.0 / 20);
        EXPECT_NEAR(left, atomLeft, 1.0 / 20);
        EXPECT_NEAR(atomWidth, c.atomWidth, 1.0 / 1024);
        // A display object's rotation reads back within (-180, 180].
        EXPECT_EQ(degrees, c.degrees > 180 ? c.degrees - 360 : c.degrees);
    }
}

// A graphic element without a graphic adds nothing to the line; a graphic element without a
// format makes the creation fail; a line made again from the start takes the graphic, and the
// old line, made static, takes it back.
TEST_F(TextLineScripts, InlineGraphicOwnership)
{
    int32_t emptyAtoms = -1, noFormatError = -1;
    std::string noFormat;
    bool inSecond = false, backInFirst = false, secondStillHas = true;
    ASSERT_EQ(errorOf([&] {
        // The graphic element is there with its size and format but holds no graphic, and the line
        // has just the two atoms of "ab".
        Atom empty = make(ApiClass::GroupElement, { elements({ make(ApiClass::TextElement, { text("ab"), dejaVu(12) }),
            make(ApiClass::GraphicElement, { nullObjectAtom, numberAtom(30), numberAtom(40), dejaVu(12) }) }) });
        Atom emptyLine = call(make(ApiClass::TextBlock, { empty }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        emptyAtoms = int32_t(number(get(emptyLine, "atomCount")));
        Atom bare = make(ApiClass::GraphicElement, { make(ApiClass::Sprite, {}), numberAtom(30), numberAtom(40) });
        Atom bareBlock = make(ApiClass::TextBlock, { bare });
        // The creation fails without a script error; the block's missing first line is what tells.
        noFormatError = errorOf([&] { call(bareBlock, "createTextLine", { nullObjectAtom, numberAtom(1000) }); });
        noFormat = string(get(bareBlock, "firstLine"));
        Atom sprite = make(ApiClass::Sprite, {});
        Atom block = make(ApiClass::TextBlock, { make(ApiClass::GroupElement, { elements({ make(ApiClass::TextElement, { text("ab"), dejaVu(12) }),
            make(ApiClass::GraphicElement, { sprite, numberAtom(30), numberAtom(40), dejaVu(12) }) }) }) });
        Atom first = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
        // A null previous line starts the block again, so this line covers the same text as the
        // first. The sprite can have one parent only, and the newer line gets it.
        Atom second = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
        inSecond = get(get(sprite, "parent"), "parent") == second;
        set(first, "validity", text("static"));
        // When the first line is made static it takes the sprite back, and the second line is then
        // left without a child.
        backInFirst = get(get(sprite, "parent"), "parent") == first;
        secondStillHas = number(get(second, "numChildren")) > 0;
    }),
        0)
        << lastMessage;
    EXPECT_EQ(emptyAtoms, 2);
    EXPECT_EQ(noFormatError, 0);
    EXPECT_EQ(noFormat, "null");
    EXPECT_TRUE(inSecond);
    EXPECT_TRUE(backInFirst);
    EXPECT_FALSE(secondStillHas);
}

// A format's locale is its text's language: Turkish upper-cases i to a dotted capital and
// lower-cases I to a dotless i, where English and a locale the engine does not know keep the
// usual pairs. The glyphs are compared with those of the expected letters.
TEST_F(TextLineScripts, TheFormatsLocaleIsTheLanguageOfItsCase)
{
    // Lays the letters out and lists the dump's glyph numbers, each followed by a space. Comparing
    // glyphs shows the letters that were really drawn, after the case change, which the element's
    // own text would not.
    auto gids = [&](const char* letters, const char* locale, const char* typographicCase) {
        Atom format = dejaVu(12);
        set(format, "locale", text(locale));
        set(format, "typographicCase", text(typographicCase));
        Atom element = make(ApiClass::TextElement, { text(letters), format });
        Atom line = call(make(ApiClass::TextBlock, { element }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        std::string dump = string(call(line, "dump"));
        std::string found;
        // The six characters of the searched text, with its leading space and opening quote, are
        // skipped, and the number is cut out up to the closing quote.
        for (size_t at = dump.find(" gid='"); at != std::string::npos; at = dump.find(" gid='", at + 1))
            found += dump.substr(at + 6, dump.find('\'', at + 6) - at - 6) + " ";
        return found;
    };
    struct Case {
        const char* source;
        const char* locale;
        const char* typographicCase;
        const char* expected; // UTF-8
    };
    // "az-AZ" shows that Azerbaijani follows the Turkish rule and that a region may follow the
    // language. "en_US" has an underscore for its separator and keeps the usual pair, as does the
    // unknown "xx".
    const Case cases[] = {
        { "i", "tr", "uppercase", "\xC4\xB0" },
        { "I", "tr", "lowercase", "\xC4\xB1" },
        { "i", "az-AZ", "uppercase", "\xC4\xB0" },
        { "i", "en", "uppercase", "I" },
        { "I", "en_US", "lowercase", "i" },
        { "i", "xx", "uppercase", "I" },
        { "I", "", "lowercase", "i" },
    };
    for (const Case& c : cases) {
        std::string got, want;
        ASSERT_EQ(errorOf([&] {
            got = gids(c.source, c.locale, c.typographicCase);
            // The expected letter is laid out itself, in English and with no case change, so the
            // table needs letters and not the font's glyph numbers.
            want = gids(c.expected, "en", "default");
        }),
            0)
            << c.locale << ": " << lastMessage;
        // Two empty lists would be equal, so the comparison below means something only if the
        // expected letter gave a glyph.
        EXPECT_FALSE(want.empty()) << c.locale;
        EXPECT_EQ(got, want) << c.locale << " " << c.typographicCase;
    }
}

// A block's line rotation turns the whole line: each atom's box turns with it, stays inside the
// line's own bounds, and a point at its middle finds it again.
TEST_F(TextLineScripts, ALineTurnedByItsBlockTurnsItsAtoms)
{
    // The upright line has to come first: its pass records the widths and the height with which
    // the turned ones are compared.
    const char* rotations[] = { "rotate0", "rotate90", "rotate180", "rotate270" };
    std::vector<double> plainWidths;
    double across = 0;
    for (const char* rotation : rotations) {
        SCOPED_TRACE(rotation);
        // Compares pointers, which is enough because the loop variable is one of the array's own
        // entries.
        bool quarter = rotation == rotations[1] || rotation == rotations[3];
        std::vector<std::array<double, 4>> boxes;
        std::vector<int32_t> found;
        std::vector<std::string> turns;
        std::array<double, 4> lineBox {};
        ASSERT_EQ(errorOf([&] {
            Atom block = paragraphBlock("abcdef");
            set(block, "lineRotation", text(rotation));
            Atom line = call(block, "createTextLine", { nullObjectAtom, numberAtom(1000) });
            ASSERT_NE(line, nullObjectAtom);
            // The bounds are asked for in the line's own space, the space in which the atom bounds
            // are given.
            Atom bounds = call(line, "getBounds", { line });
            lineBox = { number(get(bounds, "x")), number(get(bounds, "y")), number(get(bounds, "width")), number(get(bounds, "height")) };
            if (rotation == rotations[0])
                across = number(get(line, "ascent")) + number(get(line, "descent"));
            for (int32_t i = 0; i < int32_t(number(get(line, "atomCount"))); ++i) {
                Atom box = call(line, "getAtomBounds", { integer(i) });
                boxes.push_back({ number(get(box, "x")), number(get(box, "y")), number(get(box, "width")), number(get(box, "height")) });
                const std::array<double, 4>& b = boxes.back();
                // The middle of the box as returned, turn included. The line is on no stage, so
                // its own coordinates can be passed for the stage's. Each atom must find itself,
                // so neighbouring boxes may not lie over each other's middle.
                found.push_back(int32_t(number(call(line, "getAtomIndexAtPoint", { numberAtom(b[0] + b[2] / 2), numberAtom(b[1] + b[3] / 2) }))));
                turns.push_back(string(call(line, "getAtomTextRotation", { integer(i) })));
            }
        }),
            0)
            << lastMessage;
        ASSERT_EQ(boxes.size(), 6u);
        for (int32_t i = 0; i < 6; ++i) {
            const std::array<double, 4>& b = boxes[size_t(i)];
            if (rotation == rotations[0])
                plainWidths.push_back(b[2]);
            // In a quarter turn the line runs up or down, so the letter's advance becomes the
            // height of its box and the line's ascent plus descent becomes the width.
            EXPECT_NEAR(quarter ? b[3] : b[2], plainWidths[size_t(i)], 1.0 / 1024) << i;
            EXPECT_NEAR(quarter ? b[2] : b[3], across, 1.0 / 1024) << i;
            // The line's bounds are kept in whole twips.
            EXPECT_GE(b[0], lineBox[0] - 0.05) << i;
            EXPECT_GE(b[1], lineBox[1] - 0.05) << i;
            EXPECT_LE(b[0] + b[2], lineBox[0] + lineBox[2] + 0.05) << i;
            EXPECT_LE(b[1] + b[3], lineBox[1] + lineBox[3] + 0.05) << i;
            EXPECT_EQ(found[size_t(i)], i);
            EXPECT_EQ(turns[size_t(i)], rotation);
        }
    }
}

// A rotated element is one run turned across the line: for each turn, the run takes the room of
// its text's ascent and descent along the line, its atoms stand as tall as they were wide in a
// line of their own and report the element's turn; the text around it is laid out as before.
TEST_F(TextLineScripts, RotatedElementsTurnTheirAtoms)
{
    struct Case {
        const char* rotation;
        bool quarter;
    };
    // The flag says whether width and height change places. Half a turn leaves the letters lying
    // along the line, so their sizes stay as they were.
    const Case cases[] = { { "rotate90", true }, { "rotate270", true }, { "rotate180", false } };
    std::vector<double> plainWidths;
    double plainAscent = 0, plainDescent = 0, plainTotal = 0;
    ASSERT_EQ(errorOf([&] {
        Atom plain = call(paragraphBlock("abcdef"), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        // The upright line is measured first, one atom for each of the six letters. The turned
        // lines are checked against these numbers and need no table.
        for (int32_t i = 0; i < 6; ++i)
            plainWidths.push_back(number(get(call(plain, "getAtomBounds", { integer(i) }), "width")));
        plainAscent = number(get(plain, "ascent"));
        plainDescent = number(get(plain, "descent"));
        plainTotal = number(get(plain, "textWidth"));
    }),
        0)
        << lastMessage;
    for (const Case& c : cases) {
        std::vector<double> widths, heights;
        std::vector<std::string> turns;
        int32_t atoms = 0;
        double textWidth = 0;
        ASSERT_EQ(errorOf([&] {
            // The turn is set on the element here and not through its format. Only the middle
            // element turns, so atoms 2 and 3 are affected and the others serve as a control.
            Atom turned = make(ApiClass::TextElement, { text("cd"), dejaVu(12) });
            set(turned, "textRotation", text(c.rotation));
            // A group's constructor refuses rotated children: they come in through setElements.
            Atom content = make(ApiClass::GroupElement, {});
            call(content, "setElements", { elements({ make(ApiClass::TextElement, { text("ab"), dejaVu(12) }), turned,
                make(ApiClass::TextElement, { text("ef"), dejaVu(12) }) }) });
            Atom line = call(make(ApiClass::TextBlock, { content }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
            ASSERT_NE(line, nullObjectAtom);
            atoms = int32_t(number(get(line, "atomCount")));
            textWidth = number(get(line, "textWidth"));
            for (int32_t i = 0; i < atoms; ++i) {
                Atom bounds = call(line, "getAtomBounds", { integer(i) });
                widths.push_back(number(get(bounds, "width")));
                heights.push_back(number(get(bounds, "height")));
                turns.push_back(string(call(line, "getAtomTextRotation", { integer(i) })));
            }
        }),
            0)
            << c.rotation << ": " << lastMessage;
        SCOPED_TRACE(c.rotation);
        ASSERT_EQ(atoms, 6);
        EXPECT_EQ(turns, (std::vector<std::string> { "rotate0", "rotate0", c.rotation, c.rotation, "rotate0", "rotate0" }));
        double across = plainAscent + plainDescent;
        for (int32_t i : { 0, 1, 4, 5 }) {
            EXPECT_NEAR(widths[size_t(i)], plainWidths[size_t(i)], 1.0 / 1024) << i;
            EXPECT_NEAR(heights[size_t(i)], across, 1.0 / 1024) << i;
        }
        // A quarter turn puts the run across the line, and however many letters it has it takes
        // the ascent plus descent once. Upside down it still takes the widths of c and d.
        double runAlong = c.quarter ? across : plainWidths[2] + plainWidths[3];
        for (int32_t i : { 2, 3 }) {
            EXPECT_NEAR(c.quarter ? heights[size_t(i)] : widths[size_t(i)], plainWidths[size_t(i)], 1.0 / 1024) << i;
            EXPECT_NEAR(c.quarter ? widths[size_t(i)] : heights[size_t(i)], across, 1.0 / 1024) << i;
        }
        // The line's whole width is the upright width with c and d taken out and the turned run
        // put in, so the neighbours have moved by just that difference.
        EXPECT_NEAR(textWidth, plainTotal - plainWidths[2] - plainWidths[3] + runAlong, 1.0 / 1024);
    }
}

// A soft hyphen lets a line end inside a word: the line shows a hyphen there and is as wide
// as the same text with a plain hyphen; the next line starts after the soft hyphen. Without one
// the first line ends before the word.
TEST_F(TextLineScripts, SoftHyphensBreakWords)
{
    struct Seen {
        std::vector<int32_t> lengths;
        double firstWidth;
        int32_t firstAtoms;
    };
    // Uses an expectation and not an assertion because the lambda returns a value, and the
    // asserting macros work in void functions only. If it fails, the values gathered so far are
    // returned.
    auto linesOf = [&](const char* paragraph) {
        Seen seen {};
        EXPECT_EQ(errorOf([&] {
            std::vector<Atom> lines = allLines(paragraphBlock(paragraph), 50);
            for (Atom line : lines)
                seen.lengths.push_back(int32_t(number(get(line, "rawTextLength"))));
            if (!lines.empty()) {
                seen.firstWidth = number(get(lines[0], "textWidth"));
                seen.firstAtoms = int32_t(number(get(lines[0], "atomCount")));
            }
        }),
            0)
            << paragraph << ": " << lastMessage;
        return seen;
    };
    double plainHyphen = 0;
    ASSERT_EQ(errorOf([&] {
        // The reference is the same visible text with a real hyphen, on a line wide enough not to
        // break.
        plainHyphen = number(get(call(paragraphBlock("xx abc-"), "createTextLine", { nullObjectAtom, numberAtom(1000) }), "textWidth"));
    }),
        0)
        << lastMessage;
    // The literal is split after the soft hyphen's bytes because a hexadecimal escape takes in all
    // the hexadecimal digits that follow, and the d, e and f of the next letters are such digits.
    Seen soft = linesOf("xx abc\xC2\xAD" "defghij");
    Seen without = linesOf("xx abcdefghij");
    // The first line takes "xx abc" and the soft hyphen, 7 positions, and the second the 7 letters
    // that remain. The hyphen shown stands at the soft hyphen's own position, so the line has 7
    // atoms too.
    EXPECT_EQ(soft.lengths, (std::vector<int32_t> { 7, 7 }));
    EXPECT_EQ(soft.firstAtoms, 7);
    EXPECT_NEAR(soft.firstWidth, plainHyphen, 1.0 / 1024);
    ASSERT_FALSE(without.lengths.empty());
    // The long word does not fit behind "xx " and has no place to break, so the first line ends
    // after the space with 3 characters.
    EXPECT_EQ(without.lengths[0], 3);
}

// Graphic sizes a script may give, however odd, make lines without failing: not a number counts
// as 0, and sizes beyond the widest line are cut to it.
TEST_F(TextLineScripts, HostileGraphicSizesMakeLines)
{
    struct Case {
        const char* what;
        double width;
        double height;
    };
    const double nan = std::nan("");
    // The same odd size is given to two graphics next to each other, so their sums are tried as
    // well as a single value. The negative row shows that sizes below zero do not fail either.
    const Case cases[] = {
        { "not a number", nan, nan },
        { "infinite", INFINITY, -INFINITY },
        { "huge", 1e12, 1e12 },
        { "negative", -30, -40 },
    };
    for (const Case& c : cases) {
        std::vector<double> widths;
        ASSERT_EQ(errorOf([&] {
            Atom graphicFormat = dejaVu(12);
            std::vector<Atom> parts;
            Atom content = make(ApiClass::GroupElement, {});
            call(content, "setElements", { elements({ make(ApiClass::TextElement, { text("ab "), dejaVu(12) }),
                make(ApiClass::GraphicElement, { make(ApiClass::Sprite, {}), numberAtom(c.width), numberAtom(c.height), graphicFormat }),
                make(ApiClass::GraphicElement, { make(ApiClass::Sprite, {}), numberAtom(c.width), numberAtom(c.height), graphicFormat }),
                make(ApiClass::TextElement, { text(" cd"), dejaVu(12) }) }) });
            // Lays out the whole content, so the text after the graphics has to be reached, and
            // the loop ends only if the block finally answers null.
            for (Atom line : allLines(make(ApiClass::TextBlock, { content }), 200))
                widths.push_back(number(get(line, "textWidth")));
        }),
            0)
            << c.what << ": " << lastMessage;
        // Without this a block that gave no line would pass, since the loop below would have
        // nothing to check.
        EXPECT_FALSE(widths.empty()) << c.what;
        for (double width : widths)
            EXPECT_TRUE(std::isfinite(width)) << c.what;
    }
}

// One format property with its value, the text it is applied to, and the glyph numbers and
// positions expected, the positions in 1/2048 of a pixel.
struct TypographicLineRow {
    const char* property;
    const char* value;
    const char16_t* text;
    std::vector<int32_t> glyphs;
    std::vector<int32_t> xs;
};

// An element format's kerning, ligature level, typographic case and digit case and width reach
// the shaper: the line's glyphs and positions are HarfBuzz's for the same text with the features
// (or the case) the setting asks for (data/make_typographic_lines.py).
// A word broken at a soft hyphen shows the same settings in the line that ends at the hyphen.
TEST_F(TextLineScripts, TypographicSettingsReachTheShaper)
{
#include "player/tests/data/TypographicLines.inc"
    // Three tables of the same row type that need different conditions: most rows want a line wide
    // enough for the whole text, the hyphenated ones a width of 100 so that the word breaks, and
    // the digit rows another font.
    struct Table {
        const TypographicLineRow* rows;
        size_t count;
        double width;
        const char* font;
    };
    const Table tables[] = { { kTypographicLines, std::size(kTypographicLines), 1000, "DejaVu Sans" },
        { kHyphenatedLines, std::size(kHyphenatedLines), 100, "DejaVu Sans" }, { kDigitLines, std::size(kDigitLines), 1000, "Noto Sans" } };
    // The tables have different lengths, so each is passed as a pointer and a count; a vector
    // copied from the two lets the inner loop go over the rows.
    for (const Table& table : tables)
    for (const TypographicLineRow& row : std::vector<TypographicLineRow>(table.rows, table.rows + table.count)) {
        std::string dump;
        ASSERT_EQ(errorOf([&] {
            Atom element = make(ApiClass::ElementFormat, { make(ApiClass::FontDescription, { text(table.font) }), numberAtom(20) });
            set(element, row.property, text(row.value));
            Atom block = make(ApiClass::TextBlock, { make(ApiClass::TextElement, { text(utf8OfUnits(row.text).c_str()), element }) });
            // Looks at the first line only. For the hyphenated table that is the line that ends at
            // the soft hyphen, the one whose glyphs must show the setting.
            dump = string(call(call(block, "createTextLine", { nullObjectAtom, numberAtom(table.width) }), "dump"));
        }),
            0)
            << row.property << " " << row.value << ": " << lastMessage;
        std::vector<int32_t> glyphs, xs;
        for (size_t at = dump.find("<glyph "); at != std::string::npos; at = dump.find("<glyph ", at + 1)) {
            std::string tag = dump.substr(at, dump.find("/>", at) - at);
            glyphs.push_back(std::stoi(dumpAttribute(tag, "gid")));
            xs.push_back(int32_t(std::lround(std::stod(dumpAttribute(tag, "x")) * 2048)));
        }
        EXPECT_EQ(glyphs, row.glyphs) << row.property << " " << row.value;
        ASSERT_EQ(xs.size(), row.xs.size()) << row.property << " " << row.value;
        for (size_t k = 0; k < xs.size(); ++k)
            EXPECT_NEAR(xs[k], row.xs[k], 2) << row.property << " " << row.value << ", glyph " << k;
    }
}

// Break opportunities: "any" lets a line end inside a word, "none" keeps an element's words
// together, "all" ends a line after every character; the boundary between two elements follows
// the group holding both when it has a format, else the first of them.
TEST_F(TextLineScripts, BreakOpportunitiesDecideWhereLinesEnd)
{
    // The first line's length at the width, -1 when none fits; the content is made inside.
    auto firstLineLength = [&](const std::function<Atom()>& content, double width) {
        // -2 is left when the body throws, which keeps an error apart from the -1 of a width that
        // fits no line. The content comes as a function so that making it happens inside the body
        // too.
        int32_t length = -2;
        EXPECT_EQ(errorOf([&] {
            Atom line = call(make(ApiClass::TextBlock, { content() }), "createTextLine", { nullObjectAtom, numberAtom(width) });
            length = line == nullObjectAtom ? -1 : int32_t(number(get(line, "rawTextLength")));
        }),
            0)
            << lastMessage;
        return length;
    };
    auto formatWith = [&](const char* opportunity) {
        // The setting is made on a fresh format for each element, before the element locks it.
        Atom f = dejaVu(12);
        set(f, "breakOpportunity", text(opportunity));
        return f;
    };
    auto element = [&](const char* value, const char* opportunity) {
        return make(ApiClass::TextElement, { text(value), formatWith(opportunity) });
    };
    struct Case {
        const char* text;
        const char* opportunity;
        double width;
        int32_t length;
    };
    // Where no opportunity fits, a line ends after the last character that does.
    static const Case cases[] = {
        { "ab cd ef gh", "auto", 60, 9 },
        { "ab cd ef gh", "none", 60, 10 },
        { "ab cd ef gh", "none", 100, 11 },
        { "abc defghijkl", "auto", 40, 4 },
        { "abc defghijkl", "any", 40, 5 },
        { "abc defghijkl", "all", 100, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstLineLength([&] { return element(c.text, c.opportunity); }, c.width), c.length)
            << c.text << " " << c.opportunity << " " << c.width;
    // Two elements that allow no break, side by side: the line ends at their boundary when their
    // group's format allows it there, and after the last character that fits when the group has
    // no format (the first element decides).
    int32_t grouped = firstLineLength(
        [&] { return make(ApiClass::GroupElement, { elements({ element("abc", "none"), element("defgh", "none") }), formatWith("any") }); },
        40);
    int32_t plain = firstLineLength(
        [&] {
            // A group made without arguments has no format, which the group helper cannot give, so
            // the elements are set afterwards.
            Atom content = make(ApiClass::GroupElement, {});
            call(content, "setElements", { elements({ element("abc", "none"), element("defgh", "none") }) });
            return content;
        },
        40);
    // With the group's "any" the boundary behind "abc" may end the line, giving 3. Without a group
    // format the first element's "none" forbids it, and the line runs on to the last character
    // that fits, the e at 5.
    EXPECT_EQ(grouped, 3);
    EXPECT_EQ(plain, 5);
}

// A format's numbers that the layout engine's fixed point cannot hold (a size or shift beyond a
// million pixels, infinite tracking, a shift that is not a number) still make lines: sizes, shifts
// and tracking are held to 100,000 pixels, and a shift that is not a number is none.
TEST_F(TextLineScripts, HostileFormatNumbersMakeLines)
{
    struct Case {
        const char* property;
        double value;
    };
    const double nan = std::nan("");
    // Each row spoils a single property and leaves the others at their defaults, so a failure
    // points to one number.
    const Case cases[] = {
        { "fontSize", 1e12 },
        { "fontSize", INFINITY },
        { "baselineShift", nan },
        { "baselineShift", -1e300 },
        { "trackingLeft", INFINITY },
        { "trackingRight", -1e300 },
    };
    for (const Case& c : cases) {
        std::vector<double> widths;
        ASSERT_EQ(errorOf([&] {
            Atom hostile = dejaVu(12);
            set(hostile, c.property, numberAtom(c.value));
            // An ordinary text stands before the odd one, so both kinds have to be laid out
            // together and the odd numbers cannot spoil the lines they share.
            Atom content = make(ApiClass::GroupElement, {});
            call(content, "setElements", { elements({ make(ApiClass::TextElement, { text("ab "), dejaVu(12) }),
                make(ApiClass::TextElement, { text("cd ef"), hostile }) }) });
            for (Atom line : allLines(make(ApiClass::TextBlock, { content }), 200)) {
                widths.push_back(number(get(line, "textWidth")));
                // The answers are not compared. The calls are there so that reading bounds and
                // writing the dump, which handle the same numbers again, must also get by without
                // an error.
                call(line, "getAtomBounds", { integer(0) });
                call(line, "dump");
            }
        }),
            0)
            << c.property << " " << c.value << ": " << lastMessage;
        EXPECT_FALSE(widths.empty()) << c.property;
        for (double width : widths)
            EXPECT_TRUE(std::isfinite(width)) << c.property << " " << c.value;
    }
}

} // namespace
} // namespace player::testing
