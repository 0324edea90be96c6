// Movies drawn by the software renderer: fixture frames against cairo drawing the same
// scenes (movie_render_table.txt, written together with the scenes' movie sources by
// make_movie_render_table.py), frames drawn from dirty regions against fresh full renders of
// the same tree, and banded painting against one band.
#include "bitmap/BitmapCache.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/tests/DisplayTestSupport.h"
#include "movie/display/tests/RenderComparison.h"
#include "render/software/tests/ReferenceFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using movie::HeadlessMoviePlayer;

namespace {

using Scene = glimt::render::testing::ReferenceScene;
using movie::testing::Comparison;
using movie::testing::compareByCoverage;
using movie::testing::rgbPixels;

std::vector<Scene> readScenes()
{
    return glimt::render::testing::readReferenceScenes("movie_render_table.txt");
}

std::unique_ptr<HeadlessMoviePlayer> loadFixture(const std::string& name, HeadlessMoviePlayer::Options options = {})
{
    auto player = std::make_unique<HeadlessMoviePlayer>(options);
    std::string error;
    EXPECT_TRUE(player->load(movie::testing::readMovie(name), &error)) << name << ": " << error;
    return player;
}

uint32_t pixelAt(const std::vector<uint32_t>& pixels, int32_t width, int32_t x, int32_t y)
{
    return pixels[size_t(y) * width + x];
}

// A frame's rectangle from (left, top) to (right, bottom) against the copy of it that the fixture
// draws the other way, dx and dy further on: the channels that differ by more than one level, and
// the rectangle's pixels that are not white.
struct CopyDifference {
    int different = 0;
    int drawn = 0;
};

CopyDifference compareWithCopy(const std::vector<uint32_t>& pixels, int32_t width, int32_t left, int32_t top,
    int32_t right, int32_t bottom, int32_t dx, int32_t dy)
{
    CopyDifference result;
    for (int32_t y = top; y < bottom; y++) {
        for (int32_t x = left; x < right; x++) {
            uint32_t original = pixelAt(pixels, width, x, y);
            uint32_t copy = pixelAt(pixels, width, x + dx, y + dy);
            for (int shift = 0; shift <= 16; shift += 8)
                result.different += std::abs(int((original >> shift) & 0xFF) - int((copy >> shift) & 0xFF)) > 1;
            result.drawn += original != 0xFFFFFF;
        }
    }
    return result;
}

} // namespace

TEST(MovieRender, FixtureFramesMatchCairoWithinCoverageTolerance)
{
    std::vector<Scene> scenes = readScenes();
    ASSERT_EQ(scenes.size(), 4u) << "movie_render_table.txt missing or short";
    for (const Scene& scene : scenes) {
        auto player = loadFixture("display_render_" + scene.name);
        ASSERT_EQ(player->width(), scene.width) << scene.name;
        ASSERT_EQ(player->height(), scene.height) << scene.name;
        player->playFrame();
        Comparison c = compareByCoverage(rgbPixels(*player), scene.expected, scene.width, scene.height);
        EXPECT_EQ(c.badPixels, 0) << scene.name << ": first at " << c.firstBad;
        EXPECT_LT(c.meanError, 1.5) << scene.name;
        if (c.badPixels)
            player->display().writePng(::testing::TempDir() + "movie_render_" + scene.name + ".png");
    }
}

TEST(MovieRender, ClipLayersAndColourTransformsShowOnScreen)
{
    auto player = loadFixture("display_render_clip_and_colour");
    player->playFrame();
    std::vector<uint32_t> pixels = rgbPixels(*player);
    int32_t w = player->width();
    // Outside the round clip layer only the backdrop shows; inside, the clipped halves.
    EXPECT_EQ(pixelAt(pixels, w, 2, 2), 0x40A0FFu);
    EXPECT_EQ(pixelAt(pixels, w, 20, 24), 0xFF8000u);
    // Green multiplied by 128/256 with 40 added to red and 60 taken from blue, at alpha
    // 160/256 over the clipped orange: 0x28 60 00 over 0xFF 80 00.
    uint32_t blended = pixelAt(pixels, w, 20, 38);
    EXPECT_NEAR(int(blended >> 16), (0x28 * 160 + 0xFF * 96) / 256, 3);
    EXPECT_NEAR(int((blended >> 8) & 0xFF), (0x60 * 160 + 0x80 * 96) / 256, 3);
    EXPECT_NEAR(int(blended & 0xFF), 0, 3);
    // Red halved and 60 added to green: 0xC02080 becomes 0x605C80; not clipped.
    EXPECT_EQ(pixelAt(pixels, w, 50, 12), 0x605C80u);
}

TEST(MovieRender, BlankOrShiftedFramesFailTheComparison)
{
    std::vector<Scene> scenes = readScenes();
    ASSERT_FALSE(scenes.empty());
    const Scene& scene = scenes.front();
    std::vector<uint32_t> blank(scene.expected.size(), 0xFFFFFF);
    EXPECT_GT(compareByCoverage(blank, scene.expected, scene.width, scene.height).badPixels, 50);
    std::vector<uint32_t> shifted(scene.expected.size(), 0xFFFFFF);
    for (int32_t y = 0; y < scene.height; y++)
        for (int32_t x = 1; x < scene.width; x++)
            shifted[size_t(y) * scene.width + x] = scene.expected[size_t(y) * scene.width + x - 1];
    EXPECT_GT(compareByCoverage(shifted, scene.expected, scene.width, scene.height).badPixels, 10);
}

// Every frame of the demo movie (moves, colour transforms, a clip layer, a nested timeline)
// and of a fixture that places, replaces and removes nodes, drawn by repainting only their
// dirty regions, equals the same frame drawn whole by a player that draws nothing before it.
TEST(MovieRender, DirtyRegionFramesEqualFreshFullRenders)
{
    for (const char* name : { "display_demo", "display_display_v10" }) {
        auto incremental = loadFixture(name);
        int32_t frames = incremental->frameCount();
        ASSERT_GE(frames, 6) << name;
        int64_t stageArea = int64_t(incremental->width()) * incremental->height();
        int partialFrames = 0;
        int32_t played = 0;
        for (int32_t frame = 1; frame <= frames; frame += frame < 8 ? 1 : 5) {
            for (; played < frame; played++)
                incremental->playFrame();
            int64_t painted = 0;
            for (const foundation::SRECT& r : incremental->renderer().paintedRects())
                painted += int64_t(r.xmax - r.xmin) * (r.ymax - r.ymin);
            partialFrames += frame > 1 && painted < stageArea;
            auto fresh = loadFixture(name);
            for (int32_t i = 0; i < frame; i++)
                fresh->advance();
            fresh->render();
            ASSERT_EQ(incremental->display().rgba(), fresh->display().rgba()) << name << " frame " << frame;
        }
        // The comparison means something only when frames were drawn in part.
        EXPECT_GE(partialFrames, 3) << name;
    }
}

// A node cached as a bitmap and moved by whole pixels shows the same pixels as the same node
// drawn directly, within one level: the cache keeps premultiplied pixels that are composited
// once more. The fixture draws one shape both ways side by side, with mitred corners that reach
// beyond the bounds the movie states.
TEST(MovieRender, CachedNodesMatchDirectDrawingAtWholePixelMoves)
{
    auto player = loadFixture("display_render_cache");
    int32_t width = player->width(), half = width / 2;
    for (int32_t frame = 1; frame <= player->frameCount(); frame++) {
        player->playFrame();
        CopyDifference cached = compareWithCopy(rgbPixels(*player), width, 0, 0, half, player->height(), half, 0);
        EXPECT_EQ(cached.different, 0) << "frame " << frame;
        EXPECT_GT(cached.drawn, 300) << "frame " << frame;
    }
}

// The fixture places a morph shape at ratios 0, one half and the end in its left column, and
// beside each the shape it must then show, drawn directly: its start, the shape whose points,
// colours and line width lie half-way, and its end.
TEST(MovieRender, MorphShapesAtRatiosMatchTheirInterpolatedShapes)
{
    auto player = loadFixture("display_render_morph");
    player->playFrame();
    std::vector<uint32_t> pixels = rgbPixels(*player);
    int32_t width = player->width(), half = width / 2, rowHeight = player->height() / 3;
    for (int row = 0; row < 3; row++) {
        CopyDifference morph = compareWithCopy(pixels, width, 0, row * rowHeight, half, (row + 1) * rowHeight, half, 0);
        EXPECT_EQ(morph.different, 0) << "row " << row;
        EXPECT_GT(morph.drawn, 1000) << "row " << row;
    }
}

// A sprite with a scale-9 grid draws its shape through the grid's cells: the fixture shows the
// scaled sprite above the shape those cells must give, drawn directly.
TEST(MovieRender, ScaleNineSpritesDrawTheirShapesThroughTheCells)
{
    auto player = loadFixture("display_render_scale9");
    player->playFrame();
    std::vector<uint32_t> pixels = rgbPixels(*player);
    int32_t width = player->width();
    constexpr int32_t kOffset = 65; // 1300 twips between the two copies
    int different = compareWithCopy(pixels, width, 0, 0, width, kOffset, 0, kOffset).different;
    int hole = 0;
    // The stretched hole: white across its middle row, 55 pixels wide.
    for (int32_t x = 0; x < width; x++)
        hole += pixels[size_t(5 + 30) * width + x] == 0xFFFFFF && x > 10 && x < 120;
    EXPECT_EQ(different, 0);
    EXPECT_NEAR(hole, 55, 1);
}

// A bitmap character placed alone draws its pixels as a square filled with it at its own size
// does, and stays on whole pixels when moved by a fraction of one.
TEST(MovieRender, BitmapsPlacedAloneMatchTheirFillOnWholePixels)
{
    auto player = loadFixture("display_render_bitmap_alone");
    int32_t width = player->width(), half = width / 2;
    for (int32_t frame = 1; frame <= player->frameCount(); frame++) {
        player->playFrame();
        std::vector<uint32_t> pixels = rgbPixels(*player);
        int different = 0, drawn = 0;
        for (int32_t y = 0; y < player->height(); y++) {
            for (int32_t x = 0; x < half; x++) {
                uint32_t alone = pixels[size_t(y) * width + x];
                different += alone != pixels[size_t(y) * width + x + half];
                drawn += alone != 0xFFFFFF;
            }
        }
        EXPECT_EQ(different, 0) << "frame " << frame;
        EXPECT_EQ(drawn, 64) << "frame " << frame;
    }
}

// Sprites placed with a blur, a drop shadow at a sub-pixel offset, a colour matrix, and a
// shadow followed by a blur: the frame equals, pixel for pixel, the integer ports of the
// filters drawn over the stage (make_filter_movie_table.py), also with band workers.
TEST(MovieRender, FilteredSpritesMatchTheIntegerPorts)
{
    std::vector<Scene> scenes = glimt::render::testing::readReferenceScenes("filter_movie_table.txt");
    ASSERT_EQ(scenes.size(), 1u) << "filter_movie_table.txt missing";
    const Scene& scene = scenes[0];
    HeadlessMoviePlayer::Options banded;
    banded.bandWorkers = 3;
    for (const HeadlessMoviePlayer::Options& options : { HeadlessMoviePlayer::Options {}, banded }) {
        auto player = loadFixture("display_render_filters", options);
        ASSERT_EQ(player->width(), scene.width);
        ASSERT_EQ(player->height(), scene.height);
        player->playFrame();
        std::vector<uint32_t> frame = rgbPixels(*player);
        int32_t different = 0;
        std::string first;
        for (int32_t y = 0; y < scene.height; y++) {
            for (int32_t x = 0; x < scene.width; x++) {
                uint32_t actual = pixelAt(frame, scene.width, x, y), expected = pixelAt(scene.expected, scene.width, x, y);
                if (actual == expected)
                    continue;
                if (different++ == 0) {
                    std::ostringstream where;
                    where << "(" << x << ", " << y << "): " << std::hex << actual << " against " << expected;
                    first = where.str();
                }
            }
        }
        EXPECT_EQ(different, 0) << "workers " << options.bandWorkers << ", first at " << first;
        if (different)
            player->display().writePng(::testing::TempDir() + "movie_render_filters.png");
    }
}

// A button record's filter list is read with the record, held by the node of the state it
// shows, and drawn: the up state's colour matrix swaps the square's red and green, the over
// state shows it plain, and going back up draws it filtered again.
TEST(MovieRender, ButtonStatesDrawTheirRecordsFilters)
{
    auto player = loadFixture("display_button_filters");
    player->playFrame();
    movie::SObject* button = movie::asSObject(player->movie()->rootObject())->childAtDepth(1);
    ASSERT_NE(button, nullptr);
    movie::SObject* shown = button->childAtDepth(2);
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->cacheSurface(), nullptr);
    ASSERT_EQ(shown->cacheSurface()->filters.count(), 1);
    EXPECT_EQ(shown->cacheSurface()->filters.head()->movieType(), glimt::render::FilterKind::ColorMatrix);
    // The square covers (10, 10) to (30, 30).
    struct Step {
        int state;
        uint32_t centre;
    };
    const Step steps[] = { { 1, 0x30E020 }, { 2, 0xE03020 }, { 3, 0xE03020 }, { 1, 0x30E020 } };
    for (const Step& step : steps) {
        player->displayPlayer().setButtonState(button, step.state, false);
        player->render();
        std::vector<uint32_t> frame = rgbPixels(*player);
        EXPECT_EQ(pixelAt(frame, player->width(), 20, 20), step.centre) << "state " << step.state;
        EXPECT_EQ(pixelAt(frame, player->width(), 5, 5), 0xFFFFFFu) << "state " << step.state;
    }
}

TEST(MovieRender, BandWorkersPaintTheSameFrames)
{
    auto alone = loadFixture("display_demo");
    HeadlessMoviePlayer::Options banded;
    banded.bandWorkers = 3;
    auto workers = loadFixture("display_demo", banded);
    for (int32_t frame = 1; frame <= 12; frame++) {
        alone->playFrame();
        workers->playFrame();
        ASSERT_EQ(alone->display().rgba(), workers->display().rgba()) << "frame " << frame;
    }
}

// A stage of 2^30 twips a side becomes a canvas of the largest side, not one of gigabytes.
TEST(MovieRender, HugeStagesAreCutToTheLargestCanvas)
{
    // A plain movie whose frame runs from -2^30 to 2^30 - 1 twips both ways: 31-bit fields.
    std::vector<uint8_t> bytes = { 'F', 'T', 'K', 13, 0, 0, 0, 0 };
    uint64_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits = (bits << 1) | ((value >> i) & 1);
            if (++count == 8) {
                bytes.push_back(uint8_t(bits));
                bits = 0;
                count = 0;
            }
        }
    };
    put(31, 5);
    for (int32_t value : { -(1 << 30), (1 << 30) - 1, -(1 << 30), (1 << 30) - 1 })
        put(uint32_t(value) & 0x7FFFFFFF, 31);
    put(0, (8 - count) % 8);
    for (uint8_t b : { 0, 24, 1, 0, 0x40, 0x00, 0x00, 0x00 }) // rate, one frame, show frame, end
        bytes.push_back(b);
    uint32_t length = uint32_t(bytes.size());
    std::memcpy(bytes.data() + 4, &length, 4);
    HeadlessMoviePlayer player({});
    std::string error;
    ASSERT_TRUE(player.load(bytes, &error)) << error;
    EXPECT_EQ(player.width(), movie::DisplayCanvasRenderer::largestSide);
    EXPECT_EQ(player.height(), movie::DisplayCanvasRenderer::largestSide);
}

TEST(MovieRender, BadMoviesAreRefusedWithAMessage)
{
    std::vector<uint8_t> demo = movie::testing::readMovie("display_demo");
    ASSERT_GT(demo.size(), 100u);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        { "empty", {} },
        { "not a movie", { 'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "version 0", { 'F', 'T', 'K', 0, 64, 0, 0, 0, 0, 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        HeadlessMoviePlayer player({});
        std::string error;
        EXPECT_FALSE(player.load(c.bytes, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        player.playFrame();
    }
    // A movie cut short plays and draws what arrived.
    for (size_t length : { size_t(8), size_t(30), demo.size() / 2 }) {
        HeadlessMoviePlayer cut({});
        ASSERT_TRUE(cut.load(std::vector<uint8_t>(demo.begin(), demo.begin() + long(length)))) << length;
        for (int i = 0; i < 3; i++)
            cut.playFrame();
    }
}

namespace {

// The ink of a frame, 0 white .. 255 black, from its green channel.
std::vector<int> inkOf(const std::vector<uint32_t>& pixels)
{
    std::vector<int> ink(pixels.size());
    for (size_t i = 0; i < pixels.size(); i++)
        ink[i] = 255 - int((pixels[i] >> 8) & 0xFF);
    return ink;
}

struct InkBox {
    int32_t x0, x1, y0, y1;
};

// Runs of columns holding ink above half tone, each with the rows its ink spans: the glyphs
// (and the letters that touch each other).
std::vector<InkBox> inkBoxes(const std::vector<int>& ink, int32_t width, int32_t height)
{
    std::vector<InkBox> boxes;
    bool open = false;
    for (int32_t x = 0; x <= width; x++) {
        int32_t top = height, bottom = -1;
        for (int32_t y = 0; x < width && y < height; y++) {
            if (ink[size_t(y) * width + x] > 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (bottom >= 0 && !open) {
            boxes.push_back({ x, x, top, bottom });
            open = true;
        } else if (bottom >= 0) {
            boxes.back().x1 = x;
            boxes.back().y0 = std::min(boxes.back().y0, top);
            boxes.back().y1 = std::max(boxes.back().y1, bottom);
        } else {
            open = false;
        }
    }
    return boxes;
}

// Plays the fixture's first frame and compares its ink with FreeType's rendering in the
// reference file: every glyph's ink box within a pixel, and the whole frame above the PSNR floor
// (a blank frame or another font fails). The frame's ink goes to frame when one is given.
void expectInkMatchesReference(const std::string& fixture, const std::string& reference, double psnrFloor,
    std::vector<int>* frame = nullptr)
{
    std::ifstream in(reference);
    ASSERT_TRUE(in) << reference << " missing";
    std::string line;
    int32_t width = 0, height = 0;
    std::vector<int> expected;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (!width) {
            std::istringstream(line) >> width >> height;
            continue;
        }
        for (size_t i = 0; i + 1 < line.size(); i += 2)
            expected.push_back(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    ASSERT_EQ(expected.size(), size_t(width) * size_t(height));
    auto player = loadFixture(fixture);
    ASSERT_EQ(player->width(), width) << fixture;
    ASSERT_EQ(player->height(), height) << fixture;
    player->playFrame();
    std::vector<int> actual = inkOf(rgbPixels(*player));

    double squared = 0;
    for (size_t i = 0; i < actual.size(); i++)
        squared += double(actual[i] - expected[i]) * (actual[i] - expected[i]);
    double psnr = 10 * std::log10(255.0 * 255.0 / std::max(squared / double(actual.size()), 1e-9));
    EXPECT_GT(psnr, psnrFloor) << fixture;

    std::vector<InkBox> ours = inkBoxes(actual, width, height);
    std::vector<InkBox> theirs = inkBoxes(expected, width, height);
    ASSERT_GE(theirs.size(), 8u);
    ASSERT_EQ(ours.size(), theirs.size()) << fixture;
    for (size_t i = 0; i < ours.size(); i++) {
        EXPECT_LE(std::abs(ours[i].x0 - theirs[i].x0), 1) << fixture << " glyph box " << i;
        EXPECT_LE(std::abs(ours[i].x1 - theirs[i].x1), 1) << fixture << " glyph box " << i;
        EXPECT_LE(std::abs(ours[i].y0 - theirs[i].y0), 1) << fixture << " glyph box " << i;
        EXPECT_LE(std::abs(ours[i].y1 - theirs[i].y1), 1) << fixture << " glyph box " << i;
    }
    if (::testing::Test::HasFailure())
        player->display().writePng(::testing::TempDir() + fixture + ".png");
    if (frame)
        *frame = std::move(actual);
}

} // namespace

// A text field of HTML text (centred, regular, bold and italic runs of DejaVu Sans at 24
// pixels) drawn in device fonts against FreeType's rendering of the same runs, blended in
// light-linear terms as device glyphs are. The same field with advanced anti-aliasing draws its
// glyphs from distance fields, which differ from the vector coverage near edges but not in where
// the ink is.
TEST(MovieRender, TextFieldMatchesFreeTypeRendering)
{
    std::vector<int> normal;
    std::vector<int> advanced;
    expectInkMatchesReference("display_text_field", "text_field_device_reference.txt", 30.0, &normal);
    expectInkMatchesReference("display_text_field_advanced", "text_field_reference.txt", 31.0, &advanced);
    EXPECT_NE(normal, advanced) << "the advanced field drew like the normal one";
}

// The pixels a text field and a static text keep between frames are counted as text pixels in
// the display player's bitmap cache. While a drawing samples them they stay; once it let go (the
// node's drawing dropped) a purge frees them, and the next frame draws the same text again and
// counts it again.
TEST(MovieRender, TextPixelsAreCountedAndPurgedInTheBitmapCache)
{
    for (const char* fixture : { "display_text_field", "display_static_text_advanced" }) {
        SCOPED_TRACE(fixture);
        auto player = loadFixture(fixture);
        player->playFrame();
        std::vector<uint32_t> drawn = rgbPixels(*player);
        glimt::bitmap::BitmapCache& cache = player->displayPlayer().bitmaps().cache();
        uint32_t bytes = cache.totalBytes(movie::kTextPixelsCacheCategory);
        uint32_t items = cache.itemCount(movie::kTextPixelsCacheCategory);
        EXPECT_GT(bytes, 0u);
        EXPECT_GE(items, 1u);
        cache.purgeBytes(0xFFFFFFFFu);
        EXPECT_EQ(cache.totalBytes(movie::kTextPixelsCacheCategory), bytes);
        std::function<void(movie::SObject*)> dropDrawings = [&](movie::SObject* node) {
            node->renderNode().renderState().freeCache();
            for (movie::SObject* child = node->firstChild(); child; child = child->nextSibling())
                dropDrawings(child);
        };
        dropDrawings(player->displayPlayer().mainDisplayList().root());
        EXPECT_GE(cache.purgeBytes(0xFFFFFFFFu), bytes);
        EXPECT_EQ(cache.totalBytes(movie::kTextPixelsCacheCategory), 0u);
        EXPECT_EQ(cache.itemCount(movie::kTextPixelsCacheCategory), 0u);
        player->render();
        EXPECT_EQ(rgbPixels(*player), drawn);
        EXPECT_EQ(cache.totalBytes(movie::kTextPixelsCacheCategory), bytes);
        EXPECT_EQ(cache.itemCount(movie::kTextPixelsCacheCategory), items);
    }
}

// A field that embeds its fonts draws the glyph outlines of the movie's font (a widened DejaVu
// Sans the machine does not have), laid out in twips, against FreeType's rendering of that file.
// With advanced anti-aliasing its glyphs come from distance fields: the ink in the same places,
// its edges made another way.
TEST(MovieRender, EmbeddedFontFieldMatchesFreeTypeRendering)
{
    std::vector<int> outlines;
    std::vector<int> advanced;
    expectInkMatchesReference("display_embedded_text_field", "embedded_text_reference.txt", 30.0, &outlines);
    expectInkMatchesReference("display_embedded_text_field_advanced", "embedded_text_reference.txt", 27.0, &advanced);
    EXPECT_NE(outlines, advanced) << "the advanced field drew like the outlined one";
}

// Static texts in fonts of glyph shapes (versions 3, 2 and 1 of the font definition, made from
// DejaVu Sans) draw their glyph outlines where FreeType renders DejaVu at the same pen positions.
TEST(MovieRender, StaticTextMatchesFreeTypeRendering)
{
    std::vector<int> outlines;
    std::vector<int> advanced;
    expectInkMatchesReference("display_static_text", "static_text_reference.txt", 30.0, &outlines);
    // With advanced anti-aliasing the glyphs come from distance fields: the ink lies in the same
    // places, its edges differ.
    expectInkMatchesReference("display_static_text_advanced", "static_text_reference.txt", 28.0, &advanced);
    EXPECT_NE(outlines, advanced) << "the advanced texts drew like the outlined ones";
}

// A field that embeds its fonts, in the movie's font of glyph shapes (version 3, made from DejaVu
// Sans): advances and ascent from the font's layout table, glyph outlines from its shapes.
TEST(MovieRender, ShapeFontFieldMatchesFreeTypeRendering)
{
    std::vector<int> outlines;
    std::vector<int> advanced;
    expectInkMatchesReference("display_shape_font_text_field", "shape_font_field_reference.txt", 30.0, &outlines);
    expectInkMatchesReference("display_shape_font_text_field_advanced", "shape_font_field_reference.txt", 28.0, &advanced);
    EXPECT_NE(outlines, advanced) << "the advanced field drew like the outlined one";
}
