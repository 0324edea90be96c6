// Frames of small display scenes against cairo drawing the same outlines
// (render_scene_table.txt, written by make_render_scene_table.py with pycairo).
#include "render/software/Stroker.h"
#include "render/software/tests/ReferenceFrames.h"
#include "render/software/tests/RenderTestNodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

using namespace glimt::render;
using namespace glimt::render::testing;

namespace {

using Scene = ReferenceScene;

// Both tests take their scenes from here, and the second one depends on the table's first scene.
std::vector<Scene> readScenes()
{
    return readReferenceScenes("render_scene_table.txt");
}

// Pixels to twips, 20 to a pixel. Rounding to nearest instead of truncating makes 0.99 pixels
// (19.8) give 20, not 19, and -1.27 (-25.4) give -25.
int32_t twips(double pixels)
{
    return static_cast<int32_t>(std::lround(pixels * 20));
}

// Builds the scene's nodes under the fixture's root, as the table describes them.
void buildReferenceScene(RenderFixture& f, const Scene& scene)
{
    std::map<std::string, TestNode*> byName;
    // Masks are kept by name until the last line has been read, because a line may name a node
    // that a later line defines.
    std::vector<std::pair<TestNode*, std::string>> masks;
    int32_t depth = 1;
    for (const std::string& line : scene.lines) {
        std::istringstream words(line);
        std::string head, name, kind, argbText, rule;
        // The first five words are positional; the options and coordinates after them may come in
        // any order. A line that ends before its colour leaves argbText empty, and std::stoul
        // throws.
        words >> head >> name >> kind >> argbText >> rule;
        uint32_t argb = static_cast<uint32_t>(std::stoul(argbText, nullptr, 16));
        TestNode* node = f.root.addChild(depth++);
        byName[name] = node;
        std::vector<double> coords;
        double dx = 0, dy = 0;
        double strokeWidth = 0;
        uint16_t strokeFlags = 0;
        std::string word;
        while (words >> word) {
            // rfind with position 0 matches only at the start of the word, so this is a prefix
            // test; maskonly does not match mask= and goes on to the next branch.
            if (word.rfind("mask=", 0) == 0) {
                masks.emplace_back(node, word.substr(5));
            } else if (word == "maskonly") {
                node->usedAsMask = true;
            } else if (word == "blend=multiply") {
                node->blend = kBlendMultiply;
            } else if (word == "cached") {
                node->cached = true;
            } else if (word.rfind("alpha=", 0) == 0) {
                ColorTransform t = ColorTransform::identity();
                t.alphaMultiplier = static_cast<int16_t>(std::stoi(word.substr(6)));
                t.calcFlags();
                node->setColourTransform(t);
            } else if (word.rfind("width=", 0) == 0) {
                strokeWidth = std::stod(word.substr(6));
            } else if (word == "join=bevel") {
                // Flags are gathered with a bitwise or, so a join and a cap combine whichever
                // comes first.
                strokeFlags |= Stroker::kJoinBevel;
            } else if (word == "join=miter") {
                strokeFlags |= Stroker::kJoinMiter;
            } else if (word == "cap=square") {
                strokeFlags |= Stroker::kStartCapSquare | Stroker::kEndCapSquare;
            } else if (word == "cap=butt") {
                strokeFlags |= Stroker::kStartCapNone | Stroker::kEndCapNone;
            } else if (word.rfind("join=", 0) == 0 || word.rfind("cap=", 0) == 0) {
                // Round joins and caps are the stroker's default.
            } else if (word.rfind("move=", 0) == 0) {
                // For move=3,-2 the comma is at index 6: one character from index 5 gives dx = 3
                // and the rest gives dy = -2.
                size_t comma = word.find(',');
                dx = std::stod(word.substr(5, comma - 5));
                dy = std::stod(word.substr(comma + 1));
            } else {
                // Anything else must be a number. std::stod throws on a misspelt option such as
                // blnd=multiply, so the scene fails instead of being drawn without it.
                coords.push_back(std::stod(word));
            }
        }
        uint8_t fillRule = rule == "evenodd" ? kEvenOdd : kNonZero;
        if (kind == "ellipse") {
            node->ellipse(coords[0], coords[1], coords[2], coords[3], argb);
        } else if (kind == "stroke") {
            std::vector<foundation::SPOINT> points;
            // Adding to i, rather than subtracting from size(), keeps an empty list from wrapping
            // around. A last coordinate without a partner is left out.
            for (size_t i = 0; i + 1 < coords.size(); i += 2)
                points.push_back({ twips(coords[i]), twips(coords[i + 1]) });
            node->stroke(points, strokeWidth, argb, strokeFlags);
        } else {
            std::vector<foundation::SPOINT> points;
            for (size_t i = 0; i + 1 < coords.size(); i += 2)
                points.push_back({ twips(coords[i]), twips(coords[i + 1]) });
            node->polygon(points, argb, fillRule);
        }
        if (dx != 0 || dy != 0)
            node->moveTo(dx, dy);
    }
    // at() throws for an unknown name, where operator[] would add a null node and hide the
    // mistake.
    for (auto& [node, maskName] : masks)
        node->maskNode = byName.at(maskName);
}

} // namespace

TEST(RenderReference, ScenesMatchCairoWithinPsnr)
{
    std::vector<Scene> scenes = readScenes();
    // Stops here, since an empty list would let the loops below pass without comparing anything.
    ASSERT_EQ(scenes.size(), 4u) << "render_scene_table.txt missing or short";
    struct Case {
        // In decibels, higher being closer. With a peak of 255, 30 dB is a root mean square error
        // of about 8 levels and 40 dB about 2.5.
        int32_t factor;
        double minimumPsnr;
    };
    // Edge pixels differ by the sub-pixel grid: 16 levels of coverage at factor 4, 256
    // at factor 16, against cairo's exact areas. Flat stretches of curves (the tops of
    // ellipses) differ most at factor 4, where each sub-row is a quarter pixel tall.
    static const Case cases[] = { { 4, 30.0 }, { 16, 40.0 } };
    for (const Scene& scene : scenes) {
        ASSERT_EQ(scene.expected.size(), size_t(scene.width) * scene.height) << scene.name;
        for (const Case& c : cases) {
            RenderFixture f(scene.width, scene.height, c.factor);
            buildReferenceScene(f, scene);
            f.renderer.render();
            std::vector<uint32_t> frame = f.pixels();
            EXPECT_GE(psnr(frame, scene.expected), c.minimumPsnr) << scene.name << " at factor " << c.factor;
        }
    }
}

// Shows that the limits above can be missed: a frame without nodes has to score below 20, and a
// shift of one pixel below 30, the limit that applies at factor 4.
TEST(RenderReference, BlankOrWrongFramesFailTheComparison)
{
    std::vector<Scene> scenes = readScenes();
    ASSERT_FALSE(scenes.empty());
    const Scene& scene = scenes[0];
    RenderFixture blank(scene.width, scene.height, 4);
    blank.renderer.render();
    EXPECT_LT(psnr(blank.pixels(), scene.expected), 20.0);
    // The scene drawn one pixel off.
    RenderFixture shifted(scene.width, scene.height, 4);
    buildReferenceScene(shifted, scene);
    // The root's children were made by addChild() in buildReferenceScene, which gives TestNode
    // pointers, so the downcast holds.
    for (RenderNode* node = shifted.root.firstChild(); node; node = node->nextSibling())
        static_cast<TestNode*>(node)->moveTo(1, 0);
    shifted.renderer.render();
    EXPECT_LT(psnr(shifted.pixels(), scene.expected), 30.0);
}
