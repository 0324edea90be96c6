// Mirror regions of text-engine lines: the rectangles of the elements that have an event mirror,
// and the pointer's events the player's input sends to a line, passed on to those mirrors.

#include "api/display/EventSystem.h"
#include "player/tests/PlayerInputTest.h"
#include "vm/library/Vector/VectorNatives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

class TextLineMirrors : public PlayerInputEndToEnd {
protected:
    Atom numberAtom(double value) { return core->doubleToAtom(value); }
    Atom integer(int32_t value) { return core->intToAtom(value); }
    Atom format()
    {
        Atom description = make(ApiClass::FontDescription, { text("DejaVu Sans") });
        return make(ApiClass::ElementFormat, { description, numberAtom(20) });
    }
    Atom textElement(const char* value, Atom mirror = nullObjectAtom) { return make(ApiClass::TextElement, { text(value), format(), mirror }); }
    Atom group(std::initializer_list<Atom> items, Atom mirror = nullObjectAtom)
    {
        return make(ApiClass::GroupElement, { vectorOf(ApiClass::ContentElement, items), format(), mirror });
    }
    // A new dispatcher whose listener traces the types given ("mirror", type, local point).
    Atom newMirror(std::initializer_list<const char*> types)
    {
        Atom mirror = make(ApiClass::EventDispatcher, {});
        Atom listener = get(core->blockGlobal(0)->toAtom(), "onMirror");
        for (const char* type : types)
            call(mirror, "addEventListener", { text(type), listener });
        return mirror;
    }
    std::string rect(Atom value)
    {
        char out[96];
        std::snprintf(out, sizeof out, "%.2f %.2f %.2f %.2f", number(get(value, "x")), number(get(value, "y")),
            number(get(value, "width")), number(get(value, "height")));
        return out;
    }
    // The union of the atoms' bounds, as rect gives it.
    std::string atomsBox(Atom line, int32_t first, int32_t last)
    {
        double left = 1e9, right = -1e9, top = 0, height = 0;
        for (int32_t i = first; i <= last; ++i) {
            Atom box = call(line, "getAtomBounds", { integer(i) });
            left = std::min(left, number(get(box, "x")));
            right = std::max(right, number(get(box, "x")) + number(get(box, "width")));
            top = number(get(box, "y"));
            height = number(get(box, "height"));
        }
        char out[96];
        std::snprintf(out, sizeof out, "%.2f %.2f %.2f %.2f", left, top, right - left, height);
        return out;
    }
    Atom regionAt(Atom line, int32_t index) { return get(get(line, "mirrorRegions"), std::to_string(index).c_str()); }
    std::vector<std::string> mirrorTrace()
    {
        std::vector<std::string> lines;
        for (std::string& line : takeTrace()) {
            if (line.rfind("mirror ", 0) == 0)
                lines.push_back(std::move(line));
        }
        return lines;
    }
};

// "ab cd ef": one region covers the mirrored "cd", as wide as its atoms together and as tall as
// the line; a mirrored group gives its own region over the same atoms, before the element's; the
// getters answer the line, the mirror and the element, and an invalid line's region refuses the
// element (2160).
TEST_F(TextLineMirrors, RegionsCoverTheMirroredAtoms)
{
    std::string count, bounds, atoms, groupBounds, order;
    bool answers = false, found = false, alone = false;
    int32_t invalidElement = 0;
    ASSERT_EQ(errorOf([&] {
        Atom mirror = newMirror({});
        Atom outer = newMirror({});
        Atom mirrored = textElement("cd", mirror);
        Atom content = group({ textElement("ab "), group({ mirrored }, outer), textElement(" ef") });
        Atom line = call(make(ApiClass::TextBlock, { content }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        count = string(get(get(line, "mirrorRegions"), "length"));
        Atom groupRegion = regionAt(line, 0);
        Atom region = regionAt(line, 1);
        order = get(groupRegion, "mirror") == outer && get(region, "mirror") == mirror ? "group first" : "other order";
        bounds = rect(get(region, "bounds"));
        groupBounds = rect(get(groupRegion, "bounds"));
        atoms = atomsBox(line, 3, 4);
        answers = get(region, "textLine") == line && get(region, "element") == mirrored;
        found = call(line, "getMirrorRegion", { mirror }) == region;
        alone = get(region, "previousRegion") == nullObjectAtom && get(region, "nextRegion") == nullObjectAtom;
        set(line, "validity", text("invalid"));
        invalidElement = errorOf([&] { get(region, "element"); });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(count, "2");
    EXPECT_EQ(order, "group first");
    EXPECT_EQ(bounds, atoms);
    EXPECT_EQ(groupBounds, atoms);
    EXPECT_TRUE(answers);
    EXPECT_TRUE(found);
    EXPECT_TRUE(alone);
    EXPECT_EQ(invalidElement, 2160);
}

// A mirrored graphic taller than the text: its region is its atom's box, which reaches up to the
// graphic's top; a graphic element without a graphic gives no region.
TEST_F(TextLineMirrors, AGraphicsRegionIsItsAtom)
{
    std::string bounds, atom, count;
    ASSERT_EQ(errorOf([&] {
        Atom mirror = newMirror({});
        Atom empty = newMirror({});
        Atom graphic = make(ApiClass::GraphicElement, { make(ApiClass::Sprite, {}), numberAtom(30), numberAtom(50), format(), mirror });
        Atom bare = make(ApiClass::GraphicElement, { nullObjectAtom, numberAtom(30), numberAtom(50), format(), empty });
        Atom line = call(make(ApiClass::TextBlock, { group({ textElement("ab"), graphic, bare, textElement("cd") }) }), "createTextLine",
            { nullObjectAtom, numberAtom(1000) });
        count = string(get(get(line, "mirrorRegions"), "length"));
        bounds = rect(get(regionAt(line, 0), "bounds"));
        atom = atomsBox(line, 2, 2);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(count, "1");
    EXPECT_EQ(bounds, atom);
    EXPECT_EQ(atom.substr(atom.find(' ') + 1, 6), "-50.00");
}

// A mirrored element broken over two lines has a region on each, linked both ways; a line
// without mirrored text has none and finds no region for a mirror.
TEST_F(TextLineMirrors, ABrokenElementLinksItsRegionsAcrossLines)
{
    bool linked = false;
    std::string firstCount, secondCount, plainRegions, plainFound;
    ASSERT_EQ(errorOf([&] {
        Atom mirror = newMirror({});
        Atom block = make(ApiClass::TextBlock, { group({ textElement("ab "), textElement("cd ef gh", mirror) }) });
        Atom first = call(block, "createTextLine", { nullObjectAtom, numberAtom(70) });
        Atom second = call(block, "createTextLine", { first, numberAtom(1000) });
        firstCount = string(get(get(first, "mirrorRegions"), "length"));
        secondCount = string(get(get(second, "mirrorRegions"), "length"));
        Atom head = regionAt(first, 0);
        Atom tail = regionAt(second, 0);
        linked = get(head, "nextRegion") == tail && get(tail, "previousRegion") == head;
        Atom plain = call(make(ApiClass::TextBlock, { textElement("ab") }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        plainRegions = string(get(plain, "mirrorRegions"));
        plainFound = string(call(plain, "getMirrorRegion", { mirror }));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(firstCount, "1");
    EXPECT_EQ(secondCount, "1");
    EXPECT_TRUE(linked);
    EXPECT_EQ(plainRegions, "null");
    EXPECT_EQ(plainFound, "null");
}

// Through the view's pointer entries: a move into the mirrored "cd" sends the move and then
// mouseOver to its mirror, a move within it the move alone, a move onto "ab" mouseOut only;
// a press inside sends mouseDown alone (no move went before it). The points are the line's.
TEST_F(TextLineMirrors, ThePointerReachesTheMirrorThroughTheLine)
{
    double left = 0, right = 0;
    ASSERT_EQ(errorOf([&] {
        Atom mirror = newMirror({ "mouseMove", "mouseOver", "mouseOut", "mouseDown" });
        Atom content = group({ textElement("ab "), textElement("cd", mirror), textElement(" ef") });
        Atom line = call(make(ApiClass::TextBlock, { content }), "createTextLine", { nullObjectAtom, numberAtom(1000) });
        call(core->stage()->toAtom(), "addChild", { line });
        set(line, "x", numberAtom(10));
        set(line, "y", numberAtom(40));
        Atom bounds = get(regionAt(line, 0), "bounds");
        left = number(get(bounds, "x"));
        right = left + number(get(bounds, "width"));
    }),
        0)
        << lastMessage;
    ASSERT_GT(right - left, 10);
    int32_t inside = 10 + int32_t(std::ceil(left)) + 2;
    std::string at = std::to_string(inside - 10) + " -5";
    view->mouseMove(inside, 35);
    EXPECT_EQ(mirrorTrace(), (std::vector<std::string> { "mirror mouseMove " + at, "mirror mouseOver " + at }));
    view->mouseMove(inside + 1, 35);
    EXPECT_EQ(mirrorTrace(), (std::vector<std::string> { "mirror mouseMove " + std::to_string(inside - 9) + " -5" }));
    view->mouseMove(13, 35);
    EXPECT_EQ(mirrorTrace(), (std::vector<std::string> { "mirror mouseOut 3 -5" }));
    view->mouseDown(inside, 35, 1);
    view->mouseUp(inside, 35, 1);
    EXPECT_EQ(mirrorTrace(), (std::vector<std::string> { "mirror mouseDown " + at }));
}

} // namespace
} // namespace player::testing
