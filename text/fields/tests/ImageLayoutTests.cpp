#include "text/fields/tests/FieldTestSupport.h"

#include <gtest/gtest.h>

namespace textfields {
namespace {

using testing::FixedDevice;
using testing::ImageHost;

std::unique_ptr<RichEdit> imageField(ImageHost& host, int version = 10, int32_t width = 4000, int32_t height = 4000)
{
    host.version = version;
    FixedDevice* device = nullptr;
    return testing::makeField(host, device, kHtml | kMultiline | kWordWrap, width, height);
}

// The left and right margins of every line in text units (twips here).
std::vector<std::pair<int32_t, int32_t>> lineMargins(RichEdit& field)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < field.lineCount(); ++i) {
        LineGeometry geometry = field.getLineGeometry(i);
        out.push_back({ geometry.leftMargin, geometry.rightMargin });
    }
    return out;
}

const char* kWords = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn oooo pppp qqqq rrrr "
                     "ssss tttt uuuu vvvv wwww xxxx yyyy zzzz aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj";

TEST(TextFieldImages, InsetsBesideAnImage)
{
    // Lines are 200 text units high (ascent 160, descent 40). An image's extent is
    // its height and twice its vertical space, in twips; the lines beside it keep its width, twice
    // its horizontal space and the paragraph's margin on its side from the text.
    struct Case {
        const char* name;
        std::string html;
        std::vector<std::pair<int32_t, int32_t>> margins; // the first lines; the rest have none
    };
    const std::string text = kWords;
    const Case cases[] = {
        { "left image before the text, 100 x 50, hspace 8: 2320 twips until 1320 units of text",
            "<img src=\"pic\" width=\"100\" height=\"50\" hspace=\"8\">" + text,
            { { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 0, 0 } } },
        { "right image",
            "<img src=\"pic\" width=\"100\" height=\"50\" hspace=\"8\" align=\"right\">" + text,
            { { 0, 2320 }, { 0, 2320 }, { 0, 2320 }, { 0, 2320 }, { 0, 2320 }, { 0, 2320 }, { 0, 2320 }, { 0, 0 } } },
        { "no spacing: 40 x 10 keeps 800 twips beside 200 + 320 units",
            "<img src=\"pic\" width=\"40\" height=\"10\" hspace=\"0\">" + text,
            { { 800, 0 }, { 800, 0 }, { 800, 0 }, { 0, 0 } } },
        { "the paragraph's left margin counts once in the inset and is the margin below it",
            "<textformat leftmargin=\"10\"><img src=\"pic\" width=\"100\" height=\"50\">" + text + "</textformat>",
            { { 2520, 0 }, { 2520, 0 }, { 2520, 0 }, { 2520, 0 }, { 2520, 0 }, { 2520, 0 }, { 2520, 0 }, { 200, 0 } } },
        { "an image after text on the first line stands below it",
            "aaaa <img src=\"pic\" width=\"100\" height=\"50\">" + text,
            { { 0, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 2320, 0 }, { 0, 0 } } },
        { "no height: no inset", "<img src=\"pic\" width=\"100\">" + text, { { 0, 0 } } },
    };
    for (const Case& c : cases) {
        ImageHost host;
        host.symbolHeight = 0;
        auto field = imageField(host);
        ASSERT_TRUE(field->setText(c.html, true)) << c.name;
        ASSERT_EQ(field->getLineMetrics(0).height, 200) << c.name;
        auto margins = lineMargins(*field);
        ASSERT_GT(margins.size(), c.margins.size()) << c.name;
        for (size_t i = 0; i < margins.size(); ++i) {
            auto expected = i < c.margins.size() ? c.margins[i] : c.margins.back();
            EXPECT_EQ(margins[i], expected) << c.name << ", line " << i;
        }
    }
}

TEST(TextFieldImages, LinesBesideAnImageWrapInTheNarrowerWidth)
{
    // 3920 units of text rectangle hold 39 characters of 100; beside a 2320 inset, 16.
    ImageHost host;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText(std::string("<img src=\"pic\" width=\"100\" height=\"50\">") + kWords, true));
    for (int32_t i = 0; i < field->lineCount(); ++i) {
        int32_t room = i <= 6 ? 16 : 39;
        const ELine& l = field->line(i);
        int32_t visible = l.count();
        while (visible > 0 && l.chars[static_cast<size_t>(visible - 1)].code == ' ')
            --visible;
        EXPECT_LE(visible, room) << "line " << i;
        if (i + 1 < field->lineCount())
            EXPECT_GT(visible + 5, room) << "line " << i << " leaves a whole word of room";
    }
}

TEST(TextFieldImages, PlacesTheDisplayObject)
{
    struct Case {
        const char* name;
        int version;
        const char* html;
        double x;
        double y;
    };
    // Pixels: 20 text units (twips here) are a pixel; the field is 200 pixels wide.
    const Case cases[] = {
        { "left, version 9 and later: hspace + 2", 10, "<img src=\"s\" width=\"100\" height=\"50\">x", 10, 10 },
        { "left, version 8: hspace", 8, "<img src=\"s\" width=\"100\" height=\"50\">x", 8, 8 },
        { "right, version 10", 10, "<img src=\"s\" width=\"100\" height=\"50\" align=\"right\">x", 200 - 100 - 8, 10 },
        { "right, version 8: 4 pixels further in", 8, "<img src=\"s\" width=\"100\" height=\"50\" align=\"right\">x",
            200 - 4 - 100 - 8, 8 },
        { "after a line of text: below it", 10, "aaaa <img src=\"s\" width=\"10\" height=\"10\" vspace=\"3\">x", 10,
            200 / 20.0 + 3 + 2 },
    };
    for (const Case& c : cases) {
        ImageHost host;
        auto field = imageField(host, c.version);
        ASSERT_TRUE(field->setText(c.html, true)) << c.name;
        ASSERT_EQ(host.records.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(host.records[0]->x, c.x) << c.name;
        EXPECT_DOUBLE_EQ(host.records[0]->y, c.y) << c.name;
        // A library symbol is clipped to the field less the bottom gutter.
        EXPECT_EQ(host.records[0]->maskWidth, 4000) << c.name;
        EXPECT_EQ(host.records[0]->maskHeight, 4000 - 60) << c.name;
    }
}

// An image at the very start of the text gets its display object and its place whether or
// not the field wraps: alone in a single-line field, before text in one, and in a multiline
// field that does not wrap, for both line breakers (content versions 10 and 7).
TEST(TextFieldImages, AnImageStartingTheTextIsPlacedWithoutWrapping)
{
    struct Case {
        const char* name;
        uint32_t flags;
        const char* html;
    };
    const Case cases[] = {
        { "single line, the image alone", kHtml, "<img src=\"s\" width=\"100\" height=\"50\">" },
        { "single line, text after it", kHtml, "<img src=\"s\" width=\"100\" height=\"50\">x" },
        { "multiline without wrapping", kHtml | kMultiline, "<img src=\"s\" width=\"100\" height=\"50\">x<br>y" },
        { "wrapping, the image alone", kHtml | kMultiline | kWordWrap, "<img src=\"s\" width=\"100\" height=\"50\">" },
    };
    for (int version : { 10, 7 }) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", version " + std::to_string(version));
            ImageHost host;
            host.version = version;
            FixedDevice* device = nullptr;
            auto field = testing::makeField(host, device, c.flags, 4000, 4000);
            ASSERT_TRUE(field->setText(c.html, true));
            ASSERT_EQ(field->images().size(), 1u);
            EXPECT_NE(field->images()[0]->displayObject, nullptr);
            if (host.records.size() != 1u) {
                ADD_FAILURE() << host.records.size() << " display objects made";
                continue;
            }
            // Left-aligned, the default 8 pixels of space: version 9 and later add 2 pixels.
            double corner = version >= 9 ? 10 : 8;
            EXPECT_DOUBLE_EQ(host.records[0]->x, corner);
            EXPECT_DOUBLE_EQ(host.records[0]->y, corner);
            // The first line keeps the image's width and spacing (116 pixels) from the left.
            EXPECT_EQ(lineMargins(*field)[0].first, (100 + 16) * 20);
            // Setting the text again does not make a second one.
            ASSERT_TRUE(field->setText(c.html, true));
            EXPECT_EQ(field->images().size(), 1u);
            EXPECT_EQ(host.records.size(), 2u);
        }
        // A loaded picture that arrives later, sized by its content, pushes the text of a
        // single-line field aside when the field is laid out again.
        ImageHost host;
        host.version = version;
        FixedDevice* device = nullptr;
        auto field = testing::makeField(host, device, kHtml, 4000, 4000);
        ASSERT_TRUE(field->setText("<img src=\"a.png\">x", true));
        ASSERT_EQ(field->images().size(), 1u);
        EXPECT_FALSE(field->imageLoaded(*field->images()[0], 100, 50));
        EXPECT_EQ(lineMargins(*field)[0].first, (100 + 16) * 20) << "version " << version;
    }
}

TEST(TextFieldImages, SymbolSizeFillsAMissingSize)
{
    ImageHost host;
    host.symbolWidth = 60;
    host.symbolHeight = 30;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText(std::string("<img src=\"Star\">") + kWords, true));
    ASSERT_EQ(field->images().size(), 1u);
    EXPECT_EQ(field->images()[0]->width, 60);
    EXPECT_EQ(field->images()[0]->height, 30);
    EXPECT_EQ(lineMargins(*field)[0].first, (60 + 16) * 20);
}

// An image whose tag names no id is found by its object's own name; a tag's id stays its own.
TEST(TextFieldImages, ATagWithoutAnIdTakesItsObjectsName)
{
    ImageHost host;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText("<img src=\"Star\"><img src=\"Moon\" id=\"moon\">", true));
    ASSERT_EQ(field->images().size(), 2u);
    // The recording host names its objects "instance" and the length of their source.
    EXPECT_EQ(field->findImage("instance4"), field->images()[0].get());
    EXPECT_EQ(field->findImage("moon"), field->images()[1].get());
    EXPECT_EQ(field->findImage("instance4")->source, "Star");
    EXPECT_EQ(field->getHTMLText().find("instance"), std::string::npos);
}

TEST(TextFieldImages, SecondRightImageWaitsBelowTheFirst)
{
    ImageHost host;
    auto field = imageField(host, 10);
    ASSERT_TRUE(field->setText(std::string("aaaa <img src=\"a\" width=\"20\" height=\"10\" align=\"right\">"
                                           "<img src=\"b\" width=\"20\" height=\"10\" align=\"right\">")
            + kWords,
        true));
    ASSERT_EQ(field->images().size(), 2u);
    const ImageTag& first = *field->images()[0];
    const ImageTag& second = *field->images()[1];
    // Extent: 10 x 20 + 8 x 40 = 520 units.
    EXPECT_EQ(first.y, 200);
    EXPECT_EQ(second.y, 200 + 520);
    EXPECT_DOUBLE_EQ(host.records[1]->y - host.records[0]->y, 520 / 20.0);
}

TEST(TextFieldImages, DeletingAPlaceholderRemovesItsImage)
{
    ImageHost host;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText("ab<img src=\"one\" id=\"first\" width=\"10\" height=\"10\">cd"
                               "<img src=\"two\" id=\"second\" width=\"10\" height=\"10\">ef",
        true));
    ASSERT_EQ(field->images().size(), 2u);
    EXPECT_EQ(field->images()[0]->position, 2);
    EXPECT_EQ(field->images()[1]->position, 5);
    ASSERT_NE(field->findImage("second"), nullptr);

    field->deleteRange(1, 4); // "b", the first placeholder and "c"
    ASSERT_EQ(field->images().size(), 1u);
    EXPECT_TRUE(host.records[0]->removed);
    EXPECT_FALSE(host.records[1]->removed);
    EXPECT_EQ(field->findImage("first"), nullptr);
    ImageTag* second = field->findImage("second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->position, 2);
    EXPECT_NE(second->displayObject, nullptr);

    // Typing before it moves it on; setting a new text takes it away.
    field->setSelection(0, 0);
    uint16_t x = 'x';
    field->insertText(&x, 1);
    EXPECT_EQ(second->position, 3);
    ASSERT_TRUE(field->setText("plain", false));
    EXPECT_TRUE(host.records[1]->removed);
    EXPECT_FALSE(field->hasImages());
}

TEST(TextFieldImages, KnownExtensionsLoadAsURLs)
{
    struct Case {
        const char* source;
        bool known;
    };
    const Case cases[] = {
        { "photo.png", true }, { "http://127.0.0.1/a.JPG?x", true }, { "movie.zkt", true }, { "a.gif", true },
        { "LibrarySymbol", false }, { "file.bmp", false }, { "", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageTag::hasKnownExtension(c.source), c.known) << c.source;

    ImageHost host;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText("<img src=\"photo.png\" width=\"10\" height=\"10\">x", true));
    ASSERT_EQ(host.records.size(), 1u);
    EXPECT_TRUE(host.records[0]->knownExtension);
    EXPECT_TRUE(field->images()[0]->loadAsURL);
}

TEST(TextFieldImages, HostileSizesStayInRange)
{
    const char* cases[] = {
        "<img src=\"a\" width=\"99999999999\" height=\"99999999999\" hspace=\"99999999999\" vspace=\"99999999999\">x y z",
        "<img src=\"a\" width=\"-5000\" height=\"-5000\" hspace=\"-99999999999\">x y z",
        "<img src=\"a\" width=\"2147483647\" height=\"1\" align=\"right\">x y z",
        "<img src=\"\">x<img src=\"\" height=\"100000\">y<img src=\"a\" width=\"100000\" height=\"100000\" align=\"right\">",
    };
    for (const char* html : cases) {
        for (int version : { 7, 8, 10 }) {
            ImageHost host;
            auto field = imageField(host, version);
            ASSERT_TRUE(field->setText(html, true)) << html;
            for (int32_t i = 0; i < field->lineCount(); ++i) {
                LineGeometry geometry = field->getLineGeometry(i);
                EXPECT_LE(geometry.leftMargin, 0xFFFF) << html;
                EXPECT_LE(geometry.rightMargin, 0xFFFF) << html;
                EXPECT_GE(geometry.leftMargin, 0) << html;
            }
            field->scrollVBy(3);
            field->deleteRange(0, field->textLength());
            EXPECT_FALSE(field->hasImages()) << html;
        }
    }
}

TEST(TextFieldImages, ImagesAreIgnoredWhereTheSandboxRefusesThem)
{
    struct RefusingHost : ImageHost {
        bool imagesAllowed() const override { return false; }
    };
    RefusingHost host;
    auto field = imageField(host);
    ASSERT_TRUE(field->setText("a<img src=\"x.png\">b", true));
    EXPECT_FALSE(field->hasImages());
    EXPECT_TRUE(host.records.empty());
}

TEST(TextFieldImages, ScrollingMovesTheImages)
{
    ImageHost host;
    auto field = imageField(host, 10, 4000, 1000);
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "line<br>";
    ASSERT_TRUE(field->setText("<img src=\"s\" width=\"10\" height=\"10\">" + text, true));
    double top = host.records[0]->y;
    field->setScrollV(2);
    field->notifyScroll();
    ASSERT_EQ(field->scrollV(), 2);
    EXPECT_DOUBLE_EQ(host.records[0]->y, top - 2 * 200 / 20.0);
}

// An image hides the text below it from the pointer: over the image there is the image's link
// (the one its tag stands in) or none, never the link of the text it covers. An image's link
// opens on a release however far the pointer moved; a text link only on a tap. The images here
// have no height, so the text is not pushed aside and runs below them; their box is their width
// and twice their horizontal space wide (2320 twips), twice their vertical space high (320).
TEST(TextFieldImages, AnImageHidesTheLinkBelowItAndGivesItsOwn)
{
    struct LinkHost : ImageHost {
        std::vector<std::string> opened;
        void openURL(const std::string& url, const std::string& target) override { opened.push_back(url + " " + target); }
    };
    const std::string image = "<img src=\"pic\" width=\"100\" hspace=\"8\">";
    const std::string words = kWords;
    struct Case {
        const char* name;
        std::string html;
        std::string overImage; // the link over the image's box
        std::string besideImage; // over the text beside and below it
        std::string openedOnImage; // what a release on the image opens: URL and target
    };
    const Case cases[] = {
        { "a plain image over linked text", image + "<a href=\"http://text\">" + words + "</a>", "", "http://text", "" },
        { "a linked image over linked text",
            "<a href=\"http://picture\" target=\"_blank\">" + image + "</a><a href=\"http://text\">" + words + "</a>",
            "http://picture", "http://text", "http://picture _blank" },
        { "a linked image over plain text", "<a href=\"http://picture\">" + image + "</a>" + words, "http://picture", "",
            "http://picture _self" },
    };
    for (const Case& c : cases) {
        LinkHost host;
        // A missing size takes the symbol's, which has no height.
        host.symbolWidth = 100;
        host.symbolHeight = 0;
        auto field = imageField(host);
        ASSERT_TRUE(field->setText(c.html, true)) << c.name;
        ASSERT_EQ(field->getLineGeometry(0).leftMargin, 0) << c.name;
        const foundation::SRECT& text = field->textRect();
        struct Point {
            int32_t x, y;
            bool onImage;
        };
        const Point points[] = { { 1000, 100, true }, { 2319, 319, true }, { 3000, 100, false }, { 1000, 500, false } };
        for (const Point& point : points) {
            const std::string& link = point.onImage ? c.overImage : c.besideImage;
            std::string target;
            bool onImage = false;
            int32_t x = text.xmin + point.x;
            int32_t y = text.ymin + point.y;
            EXPECT_EQ(field->getLinkAtPoint(x, y, target, &onImage), link) << c.name << " at " << point.x << ", " << point.y;
            EXPECT_EQ(onImage, point.onImage && !link.empty()) << c.name << " at " << point.x << ", " << point.y;
            EXPECT_EQ(field->findImageTagAtPoint(x, y) != nullptr, point.onImage) << c.name << " at " << point.x << ", " << point.y;
            // The style sheet's hover styles follow the same rule.
            EXPECT_EQ(field->linkCharAtPoint(x, y) >= 0, !point.onImage && !link.empty()) << c.name;
        }
        EXPECT_EQ(field->findImageTagAtPoint(text.xmin + 2320, text.ymin + 100), nullptr) << c.name << ": edges excluded";
        EXPECT_EQ(field->findImageTagAtPoint(text.xmin + 1000, text.ymin + 320), nullptr) << c.name << ": edges excluded";
        // A press on the image and a release 40 pixels away, still on it.
        field->handleMouse(text.xmin + 200, text.ymin + 100, EditMouse::Press, 1);
        field->handleMouse(text.xmin + 1000, text.ymin + 300, EditMouse::Release, 0);
        EXPECT_EQ(host.opened, c.openedOnImage.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.openedOnImage })
            << c.name;
        // The same move over the text opens nothing; a tap there opens its link.
        host.opened.clear();
        field->handleMouse(text.xmin + 2600, text.ymin + 100, EditMouse::Press, 1);
        field->handleMouse(text.xmin + 3400, text.ymin + 100, EditMouse::Release, 0);
        EXPECT_TRUE(host.opened.empty()) << c.name;
        field->handleMouse(text.xmin + 3000, text.ymin + 100, EditMouse::Press, 1);
        field->handleMouse(text.xmin + 3000, text.ymin + 100, EditMouse::Release, 0);
        EXPECT_EQ(host.opened, c.besideImage.empty() ? std::vector<std::string> {} : std::vector<std::string> { c.besideImage + " _self" })
            << c.name;
    }
}

} // namespace
} // namespace textfields
