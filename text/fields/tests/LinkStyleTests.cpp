// The style sheet's "A:hover" and "A:active" styles on the link under the pointer.

#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace textfields {
namespace {

using testing::TestHost;

constexpr uint32_t kHoverColour = 0xFFFF0000;
constexpr uint32_t kActiveColour = 0xFF00FF00;

// A sheet whose styles set a colour each; the keys are what the field asks for.
class ColourSheet : public StyleSheetStyles {
public:
    std::map<std::string, uint32_t> colours { { "a:hover", kHoverColour }, { "a:active", kActiveColour } };
    std::vector<std::string> asked;

    int applyStyle(const std::string& key, ECharFormat& character, EParaFormat&, int) override
    {
        asked.push_back(key);
        auto it = colours.find(key);
        if (it == colours.end())
            return -1;
        character.color = it->second;
        return 1;
    }
};

// The colour of each character as a letter: h hover, a active, . anything else.
std::string colourMarks(const RichEdit& field)
{
    std::string marks;
    field.forEachChar(0, field.textLength(), [&](int64_t, const EChar& c) {
        uint32_t colour = field.getCharFormatAt(c.charFormat)->color;
        marks += colour == kHoverColour ? 'h' : colour == kActiveColour ? 'a' : '.';
    });
    return marks;
}

class LinkStyles : public ::testing::Test {
protected:
    void SetUp() override
    {
        testing::FixedDevice* device = nullptr;
        field = testing::makeField(host, device, kHtml | kMultiline, 40000, 2000);
        field->setStyleSheet(&sheet);
        // Characters are 100 units wide: "ab" is plain, "cd" links to one place, "ef" to another.
        ASSERT_TRUE(field->setText("ab<a href=\"event:one\">cd</a><a href=\"event:two\">ef</a>gh", true));
        ASSERT_EQ(field->textLength(), 8);
        before = field->getHTMLText();
    }
    // A point over the character at an index of the first line.
    int32_t xOf(int32_t index) const { return field->textRect().xmin + 100 * index + 50; }
    int32_t y() const { return field->textRect().ymin + 10; }

    TestHost host;
    ColourSheet sheet;
    std::unique_ptr<RichEdit> field;
    std::string before;
};

TEST_F(LinkStyles, ThePointerStylesTheLinkItIsOverAndRestoresItOnLeaving)
{
    struct Step {
        int32_t index; // -1: off the text
        bool down;
        bool changed;
        const char* marks;
    };
    const Step steps[] = {
        { 0, false, false, "........" },
        { 2, false, true, "..hh...." },
        { 3, false, false, "..hh...." }, // the same link: nothing to redo
        { 3, true, true, "..aa...." },
        { 3, false, true, "..hh...." },
        { 4, false, true, "....hh.." }, // the next link, with nothing left behind
        { 7, false, true, "........" },
        { 5, true, true, "....aa.." },
        { -1, false, true, "........" },
    };
    for (const Step& s : steps) {
        int32_t x = s.index < 0 ? field->textRect().xmax + 500 : xOf(s.index);
        EXPECT_EQ(field->updateLinkStyle(x, y(), s.down), s.changed) << s.index;
        EXPECT_EQ(colourMarks(*field), s.marks) << s.index << (s.down ? " down" : "");
    }
    EXPECT_EQ(field->getHTMLText(), before);
    EXPECT_EQ(field->linkState(), RichEdit::LinkState::None);
}

TEST_F(LinkStyles, TheLinkRangeCoversItsCharactersAcrossLines)
{
    ASSERT_TRUE(field->setText("x<a href=\"event:one\">ab<br>cd</a>y", true));
    ASSERT_GE(field->lineCount(), 2);
    EXPECT_TRUE(field->updateLinkStyle(xOf(1), y(), false));
    EXPECT_EQ(field->linkStart(), 1);
    EXPECT_EQ(field->linkEnd(), 6);
    EXPECT_EQ(colourMarks(*field), ".hhhhh.");
    EXPECT_TRUE(field->clearLinkStyle());
    EXPECT_EQ(colourMarks(*field), ".......");
}

TEST_F(LinkStyles, ASheetWithoutTheStyleLeavesTheLinkAsItIs)
{
    sheet.colours.erase("a:hover");
    EXPECT_TRUE(field->updateLinkStyle(xOf(2), y(), false));
    EXPECT_EQ(field->linkState(), RichEdit::LinkState::Hover);
    EXPECT_EQ(colourMarks(*field), "........");
    EXPECT_EQ(sheet.asked.back(), "a:hover");
    EXPECT_TRUE(field->updateLinkStyle(xOf(2), y(), true));
    EXPECT_EQ(colourMarks(*field), "..aa....");
}

TEST_F(LinkStyles, NewTextOrAnotherSheetNeverBringsBackOldCharacters)
{
    // New text while a link is styled: the saved characters belong to the old text.
    EXPECT_TRUE(field->updateLinkStyle(xOf(2), y(), false));
    ASSERT_TRUE(field->setText("<a href=\"event:z\">z</a>", true));
    EXPECT_EQ(field->linkState(), RichEdit::LinkState::None);
    EXPECT_EQ(colourMarks(*field), ".");
    EXPECT_FALSE(field->clearLinkStyle());

    // The sheet taken away while a link is styled: the text keeps no hover colour.
    ASSERT_TRUE(field->setText("ab<a href=\"event:one\">cd</a>", true));
    EXPECT_TRUE(field->updateLinkStyle(xOf(2), y(), false));
    field->setStyleSheet(nullptr);
    EXPECT_EQ(colourMarks(*field), "....");
    EXPECT_FALSE(field->updateLinkStyle(xOf(2), y(), false));
    EXPECT_EQ(colourMarks(*field), "....");
}

} // namespace
} // namespace textfields
