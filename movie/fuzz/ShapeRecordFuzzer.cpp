// Shape records: any bytes as the body of a shape, morph shape or glyph.
#include "movie/ShapeRecordReader.h"
#include "shared/movieformat/MovieTags.h"

#include <cstdint>
#include <climits>
#include <vector>

// The first byte is a set of switches and the rest is the shape body. For example 0xA4 picks entry
// 4, DefineMorphShape, with the extreme matrix (0x80) and ratio 0x8000 (0x20), and leaves lenient
// reading (0x40) off.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The shape tags, and 0 for a font's glyph outline (no tag).
    using movie::MovieTag;
    // Eight entries, so that the three-bit index below always hits one; glyphs fill two of them.
    static const int codes[] = { int(MovieTag::DefineShape), int(MovieTag::DefineShape2), int(MovieTag::DefineShape3),
        int(MovieTag::DefineShape4), int(MovieTag::DefineMorphShape), int(MovieTag::DefineMorphShape2), 0, 0 };
    int code = codes[data[0] & 7];
    std::vector<uint8_t> body(data + 1, data + size);
    foundation::MATRIX matrix;
    matrix.setIdentity();
    if (data[0] & 0x80) {
        // Values at the limits of 32 bits push the coordinate arithmetic to its overflow cases.
        matrix.fixed = { 0x7FFFFFFF, -0x7FFFFFFF, 0x10000, INT32_MIN };
        matrix.tx = 0x7FFFFFFF;
    }
    int32_t end = static_cast<int32_t>(body.size());
    // The reader gets no movie here, only the body and its bounds.
    movie::ShapeRecordReader reader(nullptr, body.data(), 0, end, matrix, code);
    reader.setLenient(data[0] & 0x40);
    reader.setMorphRatio((data[0] & 0x20) ? 0x8000 : 65536);
    // What precedes the edge records depends on the code, and has to be read before the loop below
    // can start on them.
    if (code == 0) {
        reader.startGlyphShape();
    } else if (code == MovieTag::DefineMorphShape || code == MovieTag::DefineMorphShape2) {
        reader.parser().skipBytes(4);
        reader.readMorphStyleArrays(end);
    } else {
        reader.readStyleArrays();
    }
    movie::ShapeEdge edge;
    for (int i = 0; i < 1 << 16 && reader.readShapeRecord(edge) != movie::ShapeRecordReader::endOfShape; i++) {
    }
    return 0;
}
