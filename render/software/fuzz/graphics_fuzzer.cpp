// Plays drawing calls read from the input into a shape node's command list and renders it
// into a small canvas for two frames: fills, gradients and bitmaps, line styles of any flags,
// moves and segments with coordinates anywhere in 32 bits, drawPath with any command codes
// and data, drawTriangles with any indices, uvt values and culling, and clear. Each record
// is an operation byte and up to 24 bytes of arguments. The second byte's low bit sets a painter
// that reads every pass's triangles as a painter drawing them together does (each triangle
// fill's command and number, walked again), then leaves the pass to the raster.
#include "render/software/CommandListRenderer.h"
#include "bitmap/SBitmapCore.h"
#include "render/software/DisplayRenderer.h"
#include "render/software/HeadlessDisplay.h"
#include "render/software/ShapeNode.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace glimt::render;

namespace {

// A picture of 3 by 2 pixels for bitmap fills. Its retain and release do nothing because the
// single instance is a static of the entry point and outlives the node whose commands refer to it.
class FuzzBitmap final : public glimt::render::BitmapDataLink {
public:
    FuzzBitmap()
    {
        m_core->allocBits(glimt::bitmap::kBitmapFormat32, 3, 2, nullptr, false, true);
        m_core->lockBits(true);
        // Three pixels of four bytes make the 12 bytes a row. Row 0 is 0x80 throughout and row 1
        // is 0xA0, so no colour byte exceeds its alpha. The step between rows comes from rowBytes,
        // which need not be 12.
        for (int32_t y = 0; y < 2; ++y)
            std::memset(m_core->getBits() + ptrdiff_t(m_core->rowBytes()) * y, 0x80 + 0x20 * y, 12);
        m_core->unlockBits();
    }
    void retain() override { }
    void release() override { }
    std::shared_ptr<glimt::bitmap::SBitmapCore> pixels() override { return m_core; }

private:
    std::shared_ptr<glimt::bitmap::SBitmapCore> m_core { std::make_shared<glimt::bitmap::SBitmapCore>() };
};

// Hands out arguments from the front of the input. Reads past the end give zeros instead of
// failing, so the operations below need no length checks of their own.
struct Reader {
    const uint8_t* data;
    size_t size;

    int32_t i32()
    {
        int32_t value = 0;
        if (size >= 4) {
            std::memcpy(&value, data, 4);
            data += 4;
            size -= 4;
        } else {
            // A tail of one to three bytes is dropped: the value is 0, and the zero size ends the
            // entry point's loop after the current operation.
            size = 0;
        }
        return value;
    }
    // Pixels of either sign, most of them on or near a 64-pixel stage.
    double pixels()
    {
        // Odd values keep their full range, even ones are folded to within 128 pixels of zero:
        // 4100 gives 4 / 16 = 0.25, while 4101 gives 256.3125. The remainder keeps the sign, so
        // -2050 gives -0.125.
        int32_t raw = i32();
        return (raw & 1) ? raw / 16.0 : (raw % 2048) / 16.0;
    }
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
};

// Finds each triangle fill of the pass in its command's walk, and paints nothing.
class TriangleReadingPainter final : public RasterPainter {
public:
    bool paintPass(CRaster& raster, const foundation::SRECT&) override
    {
        for (REdge* first : raster.rowBuckets()) {
            for (const REdge* edge = first; edge; edge = edge->nextInRow) {
                // An edge can carry a fill on either side, and either may be null or have no mesh;
                // only mesh fills are checked.
                for (const RColor* fill : { edge->fill1, edge->fill2 }) {
                    if (!fill || !fill->mesh)
                        continue;
                    const TriangleMesh& mesh = *fill->mesh;
                    bool found = false;
                    // The walk uses the mesh's own culling, so a fill whose triangle the walk
                    // leaves out is never found and traps below.
                    forEachDrawnTriangle(mesh.vertices.data(), int32_t(mesh.vertices.size()), mesh.indices.data(),
                        int32_t(mesh.indices.size()), mesh.culling, [&](int32_t number, const int32_t corner[3]) {
                            // A match does not end the walk, so the corners of the later triangles
                            // are still checked.
                            found = found || number == fill->meshTriangle;
                            for (int k = 0; k < 3; ++k) {
                                // The negative test must come first: as a size_t, the cast would
                                // turn -1 into a huge number and hide which bound failed.
                                if (corner[k] < 0 || size_t(corner[k]) >= mesh.vertices.size())
                                    __builtin_trap();
                            }
                        });
                    if (!found)
                        __builtin_trap();
                }
            }
        }
        return false;
    }
    void softwarePainted(glimt::bitmap::Canvas&, const foundation::SRECT&) override { }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FuzzBitmap bitmap;
    Reader in { data, size };
    static const int32_t factors[] = { 1, 2, 4, 8, 16 };
    HeadlessDisplay display(64, 48, 2);
    // The first byte picks the factor and the second the painter. Empty input reads both as 0,
    // giving factor 1 and no painter, and still renders the empty node.
    DisplayRenderer renderer(factors[in.byte() % 5]);
    TriangleReadingPainter painter;
    if (in.byte() & 1)
        renderer.setRasterPainter(&painter);
    renderer.setTargetWindow(&display);
    renderer.setStageScale(1.0, 0, 0);
    ShapeNode root;
    renderer.setRoot(&root);
    ShapeNode* node = root.addChild();
    glimt::render::GraphicsCommandList& g = node->graphics();
    foundation::MATRIX matrix {};
    matrix.format = foundation::MATRIX::floatFormat;
    // The cap of 400 operations bounds the time one input can take, since the list grows and may
    // be rendered many times.
    for (int count = 0; in.size && count < 400; ++count) {
        switch (in.byte() % 14) {
        case 0:
            g.beginFill(uint32_t(in.i32()), in.byte() & 1, in.byte());
            break;
        case 1: {
            // Braced initialisers are evaluated left to right, so the bytes are taken in array
            // order. The ratios are not sorted: stops may coincide or run backwards.
            int32_t ratios[3] = { in.byte(), in.byte(), in.byte() };
            int32_t alphas[3] = { in.byte(), 100, in.byte() };
            uint32_t colours[3] = { uint32_t(in.i32()), 0xFF00, uint32_t(in.i32()) };
            matrix.setComponents(in.pixels() * 20, in.pixels() * 20, in.pixels() / 100, in.pixels() / 1000,
                in.pixels() / 1000, in.pixels() / 100);
            // The stop count is 1 to 3, so it never exceeds the three entries filled above.
            g.beginGradient(
                in.byte() & 1, 1 + in.byte() % 3, ratios, alphas, colours, matrix, uint32_t(in.i32()), in.byte() & 1);
            break;
        }
        case 2:
            matrix.setComponents(
                in.pixels() * 20, in.pixels() * 20, in.pixels(), in.pixels() / 10, in.pixels() / 10, in.pixels());
            g.beginBitmap(&bitmap, matrix, in.byte() & 1, in.byte() & 1, in.byte() & 1);
            break;
        case 3:
            g.lineStyle(
                in.byte(), uint32_t(in.i32()), in.byte() & 1, uint16_t(in.i32()), in.i32() & 0x1FFFF, in.byte());
            break;
        case 4:
            g.moveTo(in.i32(), in.i32());
            break;
        case 5:
            // Ends stay within 1999 of zero here, but moveTo takes any 32-bit value, so one
            // segment can still start very far off.
            g.lineTo(in.i32() % 2000, in.i32() % 2000);
            break;
        case 6:
            g.curveTo(in.i32() % 2000, in.i32() % 2000, in.i32(), in.i32());
            break;
        case 7:
            g.cubicCurveTo(
                in.i32() % 2000, in.i32() % 2000, in.i32() % 2000, in.i32() % 2000, in.i32() % 2000, in.i32() % 2000);
            break;
        case 8:
            g.endFill();
            break;
        // The remainders allow 0 to 8 commands and 0 to 12 values, exactly what the arrays hold.
        // Entries past the counts stay uninitialised, so a drawPath that reads beyond them shows
        // up under a memory checker. The counts are independent: commands may ask for more values
        // than there are.
        case 9: {
            int32_t commands[8];
            double values[12];
            int32_t commandCount = in.byte() % 9, valueCount = in.byte() % 13;
            for (int32_t i = 0; i < commandCount; ++i)
                commands[i] = int8_t(in.byte());
            for (int32_t i = 0; i < valueCount; ++i)
                values[i] = in.pixels();
            g.drawPath(commands, commandCount, values, valueCount, 1 + (in.byte() & 1));
            break;
        }
        case 10: {
            double vertices[12], uvt[18];
            int32_t indices[9];
            int32_t vertexCount = in.byte() % 13, indexCount = in.byte() % 10, uvtCount = in.byte() % 19;
            for (int32_t i = 0; i < vertexCount; ++i)
                vertices[i] = in.pixels();
            // Indices run from -7 to 7. Twelve values make at most six points, so negative numbers
            // and 6 and 7 point at no vertex, and must be refused before the mesh is painted.
            for (int32_t i = 0; i < indexCount; ++i)
                indices[i] = int8_t(in.byte()) % 8;
            for (int32_t i = 0; i < uvtCount; ++i)
                uvt[i] = in.pixels() / 16;
            g.drawTriangles(vertices, vertexCount, indexCount ? indices : nullptr, indexCount, uvtCount ? uvt : nullptr,
                uvtCount, int32_t(in.byte() % 3) - 1);
            break;
        }
        case 11:
            g.clear();
            break;
        // Rendering in the middle of the list makes later commands extend or clear drawing that
        // has already been shown.
        case 12:
            renderer.render();
            break;
        default:
            node->moveTo(in.pixels(), in.pixels());
            break;
        }
    }
    // The first call shows what was drawn since the last render; the second repaints the same node
    // after everything was invalidated.
    renderer.render();
    renderer.invalidateAll();
    renderer.render();
    return 0;
}
