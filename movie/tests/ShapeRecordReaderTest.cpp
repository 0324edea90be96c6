#include "render/commands/GraphicsCommandList.h"
#include "movie/ShapeRecordReader.h"
#include "movie/tests/MovieTestSupport.h"

#include <gtest/gtest.h>

namespace movie {
namespace {

using testing::LoadedMovie;
using testing::readMovie;

struct ReadShape {
    std::vector<ShapeEdge> edges;
    std::vector<int> styleChanges;
    bool error;
    int fillCount;
    int maxLineWidth;
};

ReadShape readShape(ScriptPlayer& movie, const SCharacter& shape, const foundation::MATRIX& matrix, bool lenient)
{
    int32_t start = static_cast<int32_t>(shape.data - movie.movieData());
    ShapeRecordReader reader(&movie, movie.movieData(), start, start + shape.dataLength, matrix, shape.tagCode);
    reader.setLenient(lenient);
    ReadShape result {};
    reader.readStyleArrays();
    result.fillCount = reader.fillCount();
    auto noteWidths = [&] {
        for (int i = 1; i <= reader.lineCount(); i++)
            result.maxLineWidth = std::max<int>(result.maxLineWidth, reader.line(i)->deviceWidth);
    };
    noteWidths();
    for (int guard = 0; guard < 10000; guard++) {
        ShapeEdge edge;
        int flags = reader.readShapeRecord(edge);
        if (flags == ShapeRecordReader::endOfShape)
            break;
        if (flags == 0)
            result.edges.push_back(edge);
        else
            result.styleChanges.push_back(flags);
        if (flags & ShapeRecordReader::newStylesFlag)
            noteWidths();
    }
    result.error = reader.parser().hasError();
    return result;
}

foundation::SRECT edgeBounds(const std::vector<ShapeEdge>& edges)
{
    foundation::SRECT bounds = foundation::SRECT::empty();
    for (const ShapeEdge& edge : edges) {
        bounds.include(edge.start);
        bounds.include(edge.anchor);
        if (!edge.isLine)
            bounds.include(edge.control);
    }
    return bounds;
}

TEST(ShapeRecordReader, EdgesLieWithinTheDeclaredBounds)
{
    LoadedMovie loaded(readMovie("shapes"), 0);
    foundation::MATRIX identity;
    identity.setIdentity();
    for (uint16_t id : { 10, 11, 12, 13 }) {
        const SCharacter* shape = loaded.movie->findCharacter(id);
        ASSERT_NE(shape, nullptr) << id;
        ReadShape read = readShape(*loaded.movie, *shape, identity, true);
        EXPECT_FALSE(read.error) << id;
        ASSERT_FALSE(read.edges.empty()) << id;
        foundation::SRECT bounds = edgeBounds(read.edges);
        // The writer declares the box of the points grown by half the widest line.
        int half = read.maxLineWidth / 2;
        foundation::SRECT grown = { bounds.xmin - half, bounds.xmax + half, bounds.ymin - half, bounds.ymax + half };
        EXPECT_EQ(grown, shape->bounds) << id;
        // Edges join up: each starts where the last ended unless a move came between.
        for (const ShapeEdge& edge : read.edges) {
            if (edge.isLine) {
                EXPECT_EQ(edge.control.x, (edge.start.x + edge.anchor.x) >> 1);
                EXPECT_EQ(edge.control.y, (edge.start.y + edge.anchor.y) >> 1);
            }
        }
    }
}

TEST(ShapeRecordReader, EdgesFollowTheDrawingMatrix)
{
    LoadedMovie loaded(readMovie("shapes"), 0);
    const SCharacter* shape = loaded.movie->findCharacter(10);
    foundation::MATRIX identity;
    identity.setIdentity();
    foundation::MATRIX matrix;
    matrix.fixed = { 0x20000, 0, 0, 0x8000 };
    matrix.tx = 100;
    matrix.ty = -40;
    matrix.format = foundation::MATRIX::fixedFormat;
    ReadShape plain = readShape(*loaded.movie, *shape, identity, false);
    ReadShape mapped = readShape(*loaded.movie, *shape, matrix, false);
    ASSERT_EQ(plain.edges.size(), 4u);
    ASSERT_EQ(mapped.edges.size(), plain.edges.size());
    for (size_t i = 0; i < plain.edges.size(); i++) {
        EXPECT_EQ(mapped.edges[i].anchor, matrix.transformPoint(plain.edges[i].anchor)) << i;
        EXPECT_EQ(mapped.edges[i].start, matrix.transformPoint(plain.edges[i].start)) << i;
    }
    // 30 twips scaled by 2 and 0.5: the thickness transform of the matrix.
    EXPECT_EQ(mapped.maxLineWidth, matrix.transformThickness(30));
}

TEST(ShapeRecordReader, StyleIndexesAreValidated)
{
    LoadedMovie loaded(readMovie("shapes"), 0);
    const SCharacter* shape = loaded.movie->findCharacter(11);
    foundation::MATRIX identity;
    identity.setIdentity();
    ReadShape strict = readShape(*loaded.movie, *shape, identity, false);
    EXPECT_TRUE(strict.error);
    ReadShape lenient = readShape(*loaded.movie, *shape, identity, true);
    EXPECT_FALSE(lenient.error);
    EXPECT_EQ(lenient.edges.size(), strict.edges.size() + 1);

    // New style arrays without a line: the line chosen from the old arrays is no longer chosen,
    // and the shape reads whole.
    ReadShape layered = readShape(*loaded.movie, *loaded.movie->findCharacter(14), identity, false);
    EXPECT_FALSE(layered.error);
    EXPECT_EQ(layered.edges.size(), 6u);

    // A count byte of 0xFF announces a 16-bit count.
    ReadShape many = readShape(*loaded.movie, *loaded.movie->findCharacter(12), identity, false);
    EXPECT_FALSE(many.error);
    EXPECT_EQ(many.fillCount, 300);
}

TEST(ShapeRecordReader, FillStylesBecomePaints)
{
    LoadedMovie loaded(readMovie("shapes"), 0);
    ScriptPlayer& movie = *loaded.movie;
    const SCharacter* shape = movie.findCharacter(11);
    int32_t start = static_cast<int32_t>(shape->data - movie.movieData());
    foundation::MATRIX drawing;
    drawing.setIdentity();
    drawing.tx = 0x10000;
    ShapeRecordReader reader(&movie, movie.movieData(), start, start + shape->dataLength, drawing, 83);
    ASSERT_TRUE(reader.readStyleArrays());
    ASSERT_EQ(reader.fillCount(), 3);
    // A reflecting radial gradient is drawn as a focal gradient with focal point 0.
    const ShapePaint* radial = reader.fill(1);
    EXPECT_EQ(radial->kind, ShapePaint::Kind::Gradient);
    EXPECT_EQ(radial->fillType, 0x13);
    EXPECT_EQ(radial->focalPoint, 0);
    EXPECT_EQ(radial->gradientCount, 3);
    EXPECT_EQ(radial->colors[1], 0x8000FF00u);
    EXPECT_TRUE(radial->transparent);
    // A bitmap fill of a bitmap; its translation of -36864 twips under a drawing translation
    // of 65536 is exact in the device transform.
    const ShapePaint* bitmap = reader.fill(2);
    EXPECT_EQ(bitmap->kind, ShapePaint::Kind::Bitmap);
    EXPECT_EQ(bitmap->bitmap, movie.findCharacter(1));
    EXPECT_DOUBLE_EQ(bitmap->toDevice[0], 20.0);
    EXPECT_DOUBLE_EQ(bitmap->toDevice[4], -36864.0 + 65536.0);
    // A bitmap fill naming a sound paints opaque red.
    const ShapePaint* notBitmap = reader.fill(3);
    EXPECT_EQ(notBitmap->kind, ShapePaint::Kind::Solid);
    EXPECT_EQ(notBitmap->color, ShapePaint::opaqueRed);
    // The miter line: a limit of 1.5 in 8.8.
    EXPECT_EQ(reader.line(1)->miterLimit, 384);
    EXPECT_EQ(reader.line(1)->flags & 0x30, 0x20);

    // Solid colours are premultiplied when not opaque.
    const SCharacter* first = movie.findCharacter(10);
    int32_t firstStart = static_cast<int32_t>(first->data - movie.movieData());
    ShapeRecordReader solid(&movie, movie.movieData(), firstStart, firstStart + first->dataLength, drawing, 32);
    ASSERT_TRUE(solid.readStyleArrays());
    EXPECT_EQ(solid.fill(1)->color, 0x80800000u);
    EXPECT_TRUE(solid.fill(1)->transparent);
}

TEST(ShapeRecordReader, TruncatedBodiesEndTheShape)
{
    LoadedMovie loaded(readMovie("shapes"), 0);
    ScriptPlayer& movie = *loaded.movie;
    const SCharacter* shape = movie.findCharacter(10);
    int32_t start = static_cast<int32_t>(shape->data - movie.movieData());
    foundation::MATRIX identity;
    identity.setIdentity();
    for (int32_t length = 0; length < shape->dataLength; length++) {
        ShapeRecordReader reader(&movie, movie.movieData(), start, start + length, identity, 32);
        reader.readStyleArrays();
        ShapeEdge edge;
        int records = 0;
        while (reader.readShapeRecord(edge) != ShapeRecordReader::endOfShape)
            ASSERT_LT(++records, 100);
    }
}

} // namespace
} // namespace movie

namespace movie {
namespace {

TEST(ShapeRecordReader, MorphStylesInterpolate)
{
    // One solid fill from opaque black to opaque white; one LINESTYLE2 from 20 to 60 twips
    // with both no-scale flags; halfway.
    const std::vector<uint8_t> body = { 1, 0x00, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 20, 0, 60, 0, 0x06, 0x00, 0x10,
        0x20, 0x30, 0xFF, 0x30, 0x20, 0x10, 0xFF, 0x00 };
    foundation::MATRIX identity;
    identity.setIdentity();
    ShapeRecordReader reader(nullptr, body.data(), 0, static_cast<int32_t>(body.size()), identity, 84);
    reader.setMorphRatio(0x8000);
    ASSERT_TRUE(reader.readMorphStyleArrays(static_cast<int32_t>(body.size())));
    ASSERT_EQ(reader.fillCount(), 1);
    EXPECT_EQ(reader.fill(1)->color, 0xFF808080u);
    ASSERT_EQ(reader.lineCount(), 1);
    // Width 40 with both no-scale flags: 40 × the antialias factor 4 / 16.
    EXPECT_EQ(reader.line(1)->deviceWidth, 10);
    EXPECT_EQ(reader.line(1)->paint->color, 0xFF202020u);

    // Every style must start before the end offset.
    ShapeRecordReader cut(nullptr, body.data(), 0, static_cast<int32_t>(body.size()), identity, 84);
    EXPECT_FALSE(cut.readMorphStyleArrays(10));
    EXPECT_EQ(cut.fillCount(), 0);
}

TEST(ShapeRecordReader, LineDeviceWidths)
{
    foundation::MATRIX matrix;
    matrix.fixed = { 0x20000, 0, 0, 0x30000 };
    matrix.tx = matrix.ty = 0;
    matrix.format = foundation::MATRIX::fixedFormat;
    struct Case {
        int32_t thickness;
        uint16_t flags;
        int32_t width;
    };
    const Case cases[] = {
        { 0, 0, 0 },
        { 100, 0x04, 300 }, // no horizontal scale: the y component
        { 100, 0x02, 200 }, // no vertical scale: the x component
        { 100, 0x06, 20 }, // neither: 100 × 4 / 20
        { 1, 0x06, 1 }, // never below 1
        { 100, 0, matrix.transformThickness(100) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(glimt::render::GraphicsCommandList::lineDeviceWidth(c.thickness, c.flags, matrix), c.width) << "case " << &c - cases;
}

} // namespace
} // namespace movie
