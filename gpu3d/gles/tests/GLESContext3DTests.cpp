/*
 * Draws small scenes through a GLESContext3D and compares the pixels read back with the colours
 * that the texture, constants or clear should leave. The drawing tests follow one path: make a
 * context or a QuadScene, upload buffers and programs, set state, clear, draw, then read the back
 * buffer as 32-bit ARGB words, top row first. Others stop earlier, at the validation error of a
 * refused upload or at the driver's link of translated programs, and the compressed format test
 * needs no context because it fakes the extension query. Tests that need GL skip themselves when
 * no context can be made.
 */
#include "gpu3d/gles/GLESContext3D.h"
#include "gpu3d/gles/tests/GLESTestSupport.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

// Each quarter of the read-back shows one texel, the first texture row at the top.
TEST(GLESContext3D, DrawsATexturedQuadIntoTheBackBuffer)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    std::vector<uint32_t> pixels = scene.draw();
    // On failure the message prints the four corners of the 64 x 64 picture, one from each
    // quarter: index 0 is top left, 63 top right, 63 * 64 bottom left and 64 * 64 - 1 bottom
    // right.
    EXPECT_EQ(pixelsDiffering(pixels, kTexelQuarters), 0)
        << std::hex << pixels[0] << " " << pixels[63] << " " << pixels[63 * 64] << " " << pixels[64 * 64 - 1];
}

TEST(GLESContext3D, CullingAndColourMask)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    struct Case {
        const char* name;
        uint32_t culling;
        // Whether the quad survives the culling; if not, the read-back is the grey that was there
        // before the draw.
        bool drawn;
    };
    // The quad's triangles count as front faces: culling the back leaves them, while culling the
    // front removes both.
    const Case cases[] = {
        { "none", FaceNone, true },
        { "back", FaceBack, true },
        { "front", FaceFront, false },
        { "front and back", FaceFrontAndBack, false },
    };
    for (const Case& c : cases) {
        scene.context->setCulling(c.culling);
        EXPECT_EQ(pixelsDiffering(scene.draw(), c.drawn ? kTexelQuarters : kGreyQuarters), 0) << c.name;
    }
    // The last case left both faces culled, which would give grey whatever the mask did; without
    // this reset the next check would prove nothing about the colour mask.
    scene.context->setCulling(FaceNone);
    scene.context->setColorMask(false, false, false, false);
    EXPECT_EQ(pixelsDiffering(scene.draw(), kGreyQuarters), 0) << "no channel written";
}

TEST(GLESContext3D, RefusedProgramsReportTheirError)
{
    std::string reason;
    // Declared before the context, so it is destroyed after it: locals go in reverse order, and
    // the context ends while these resources are still held.
    Held held;
    std::unique_ptr<GLESContext3D> context = makeContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    // The resource type is a template argument of the call operator that the argument does not
    // name, so operator() has to be written out to give it.
    auto* program = held.operator()<GLESProgram3D>(context->createProgram());
    // The vertex program writes only three components of v0. The pair is refused with 3633 even
    // though the fragment program reads just x, y and z, so v0.w is never used.
    std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0\nmov v0.xyz, va1").bytes();
    std::vector<uint8_t> fragment = QelnAssembler(QelnProgramType::Fragment).code("mov oc, v0.xyzz").bytes();
    RecordingQelnThrower thrower;
    QelnValidationContext validation(&thrower, "vertex");
    EXPECT_FALSE(program->upload(vertex.data(), vertex.size(), fragment.data(), fragment.size(), validation));
    EXPECT_EQ(thrower.thrownId, 3633);
    // A single source operand that is a constant is enough for this error, although the message
    // speaks of both.
    std::vector<uint8_t> bad = QelnAssembler(QelnProgramType::Fragment).code("rcp ft0, fc0").bytes();
    // A fresh recorder, so the id left by the first refusal cannot be mistaken for the result of
    // the second.
    RecordingQelnThrower second;
    QelnValidationContext secondValidation(&second, "vertex");
    // The same program object is uploaded to again: a refused pair does not stop it from judging
    // the next one.
    EXPECT_FALSE(program->upload(vertex.data(), vertex.size(), bad.data(), bad.size(), secondValidation));
    EXPECT_EQ(second.thrownId, 3625);
    // The validation was started with the name "vertex", yet the text names the fragment program,
    // so the upload must change the name when it moves to the second program. The faulty
    // instruction is the first one and is reported as token 1.
    EXPECT_EQ(second.thrownMessage,
        "QELN validation failed: Bad QELN source operands. Both are constants (this must be precomputed) at token 1 "
        "of fragment program.");
}

// Every pair of the table translates to text the driver compiles and links, as GLSL ES 1.00
// and as GLSL ES 3.00.
TEST(GLESContext3D, TranslatedProgramsLinkOnTheDriver)
{
    std::string reason;
    std::unique_ptr<GLESContext3D> context = makeContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    struct Case {
        const char* name;
        // The QELN version given to the assembler; the cases with conditionals, derivatives, depth
        // or a second colour output use 2.
        uint32_t version;
        const char* vertex;
        const char* fragment;
    };
    const Case cases[] = {
        { "matrices and arithmetic", 1,
            "m44 vt0, va0, vc0\nm33 vt1.xyz, va1, vc4\nmov vt1.w, va1\nnrm vt2.xyz, vt1\nmov vt2.w, vt1\n"
            "mov v0, vt2\nmov v1, va2\nmov op, vt0",
            "add ft0, v0, fc0\nmul ft1, ft0, v1.yxzw\ndiv ft2, ft1, fc1.x\nsat ft3, ft2\npow ft4, ft3, fc2.yyyy\n"
            "tex ft5, v1, fs0 <2d,linear,miplinear,repeat>\nmul oc, ft4, ft5" },
        { "indirect constants and kills", 1,
            "mov vt0, vc[va1.x+4]\nadd vt0, vt0, va0\nmov v0, va1\nmov op, vt0",
            "kil v0.w\nsge ft0, v0, fc0\nslt ft1.x, v0.y, fc0\nmov ft1.yzw, v0\nadd oc, ft0, ft1" },
        { "conditionals and derivatives", 2,
            "mov op, va0\nife va0.x, vc0.x\nmov v0, va1\nels\nmov v0, va0\neif\nmov v1, va1",
            "ddx ft0, v0\nddy ft1, v1\nifg v0.x, v1.x\nmov ft0, v1\neif\nseq ft2, ft0, ft1\nsne ft3, ft0, v0\n"
            "add ft2, ft2, ft3\ntex ft4, v0, fs1 <cube,linear>\nadd oc, ft2, ft4" },
        { "depth and several outputs", 2, "mov op, va0\nmov v0, va1",
            "mov od.x, v0.z\nmov oc, v0\nmov oc1, fc0" },
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex, c.version).code(c.vertex).bytes();
        std::vector<uint8_t> fragment = QelnAssembler(QelnProgramType::Fragment, c.version).code(c.fragment).bytes();
        RecordingQelnThrower thrower;
        QelnValidationContext validation(&thrower, "fragment");
        // With errors deferred, the text of a refusal is taken from validation.message() for the
        // assertion, not from the thrower.
        validation.setDeferred(true);
        ASSERT_TRUE(validateQelnProgram(fragment.data(), fragment.size(), false, 5, validation)) << c.name << ": "
                                                                                                  << validation.message();
        ASSERT_TRUE(validateQelnProgram(vertex.data(), vertex.size(), false, 5, validation)) << c.name << ": "
                                                                                              << validation.message();
        // These are GL ES generations, not GLSL version numbers: 2 asks for GLSL ES 1.00 and 3 for
        // GLSL ES 3.00.
        for (int glslVersion : { 2, 3 }) {
            QelnProgramSummary vertexSummary;
            QelnProgramSummary fragmentSummary;
            summarizeQelnProgram(vertex.data(), vertex.size(), vertexSummary);
            summarizeQelnProgram(fragment.data(), fragment.size(), fragmentSummary);
            QelnGlslOptions options;
            options.glslVersion = glslVersion;
            // One text object collects both stages, so both translations must have succeeded
            // before it is built.
            QelnGlslProgramText text;
            ASSERT_TRUE(translateQelnToGlsl(text, GlslStage::Vertex, vertex.data(), vertex.size(), vertexSummary, options));
            ASSERT_TRUE(
                translateQelnToGlsl(text, GlslStage::Fragment, fragment.data(), fragment.size(), fragmentSummary, options));
            // The build below talks to GL directly instead of going through the Context3D calls,
            // so the test has to make the context current itself.
            ASSERT_TRUE(context->glContext().makeCurrent());
            glimt::render::SharedGLSLProgram program;
            std::string log;
            // An expectation rather than an assertion, so one failed link does not hide the
            // results of the remaining versions and cases. The log and both sources are printed
            // with it.
            EXPECT_TRUE(program.build(text, log)) << c.name << " GLSL " << glslVersion << ":\n"
                                                  << log << "\n"
                                                  << text.source(GlslStage::Vertex) << "\n"
                                                  << text.source(GlslStage::Fragment);
        }
    }
}

// With antiAlias the back buffer is multisampled: the pixels along a triangle's diagonal edge
// are partly covered and come back between its colour and the clear colour, while pixels well
// inside or outside keep theirs; without it every pixel is one colour or the other.
TEST(GLESContext3D, AntiAliasedBackBuffersBlendTheEdges)
{
    std::string reason;
    Held held;
    std::unique_ptr<GLESContext3D> context = makeContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESProgram3D* flat = makeProgram(*context, held, "mov op, va0", "mov oc, fc0");
    ASSERT_NE(flat, nullptr);
    // The lower left half of the clip square; its long edge runs from the top left corner of the
    // picture to the bottom right.
    const float corners[] = { -1, -1, 1, -1, -1, 1 };
    auto* triangle = held.operator()<GLESVertexBuffer3D>(context->createVertexBuffer(3, 2, 0, 0));
    ASSERT_TRUE(triangle->upload(corners, 0, 3));
    const uint16_t order[] = { 0, 1, 2 };
    auto* indices = held.operator()<GLESIndexBuffer3D>(context->createIndexBuffer(3, 0));
    ASSERT_TRUE(indices->upload(order, 0, 3));
    const float green[4] = { 0, 1, 0, 1 };
    for (uint32_t antiAlias : { 0u, 2u }) {
        ASSERT_TRUE(context->configureBackBuffer(64, 64, antiAlias, true));
        context->setProgram(flat);
        context->setVertexBufferAt(0, triangle, 0, StreamFloat2);
        // The arguments are the program kind (1 for fragment), the values, the first register and
        // the number of registers: this fills fc0 alone.
        context->setProgramConstants(1, green, 0, 1);
        ASSERT_TRUE(context->clear(1, 0, 0, 1, 1, 0, ClearAll));
        // The -1 stands where a triangle count would go and draws the whole index buffer.
        ASSERT_TRUE(context->drawTriangles(indices, -1, 0));
        std::vector<uint32_t> pixels(64 * 64);
        ASSERT_TRUE(context->drawToBitmapData({ pixels.data(), 64, 64, 64, 1 }));
        int mixed = 0;
        // Counts pixels that are neither the triangle's green nor the clear's red; each comparison
        // pair yields 0 or 1.
        for (uint32_t pixel : pixels)
            mixed += pixel != 0xFF00FF00u && pixel != 0xFFFF0000u;
        // Column 3 of row 60 lies near the bottom left, well inside the triangle; column 60 of row
        // 3, checked next, lies near the top right, well outside.
        EXPECT_EQ(pixels[60 * 64 + 3], 0xFF00FF00u) << "antiAlias " << antiAlias;
        EXPECT_EQ(pixels[3 * 64 + 60], 0xFFFF0000u) << "antiAlias " << antiAlias;
        // The edge crosses 64 pixels, one in each row, so the multisampled pass asks for at least
        // half of them to be blended.
        if (antiAlias)
            EXPECT_GE(mixed, 32) << "edge pixels partly covered";
        else
            EXPECT_EQ(mixed, 0);
    }
}

// Constants are sent to a program again only when they may have changed since it last drew:
// two programs reading fc0, the registers written between their draws (also with the values
// they held), and each draw shows the colour its constants hold.
TEST(GLESContext3D, ConstantsReachEachProgramAfterEveryWrite)
{
    std::string reason;
    Held held;
    std::unique_ptr<GLESContext3D> context = makeContext(reason);
    if (!context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESProgram3D* first = makeProgram(*context, held, "mov op, va0", "mov oc, fc0");
    GLESProgram3D* second = makeProgram(*context, held, "mov op, va0", "mov ft0, fc0\nmul oc, ft0, fc1");
    ASSERT_TRUE(first && second);
    // One oversized triangle covers the whole clip square: its long edge is the line x + y = 2,
    // which touches the square only at the corner (1, 1).
    const float corners[] = { -1, -1, 3, -1, -1, 3 };
    auto* triangle = held.operator()<GLESVertexBuffer3D>(context->createVertexBuffer(3, 2, 0, 0));
    ASSERT_TRUE(triangle->upload(corners, 0, 3));
    const uint16_t order[] = { 0, 1, 2 };
    auto* indices = held.operator()<GLESIndexBuffer3D>(context->createIndexBuffer(3, 0));
    ASSERT_TRUE(indices->upload(order, 0, 3));
    ASSERT_TRUE(context->configureBackBuffer(32, 32, 0, false));
    context->setVertexBufferAt(0, triangle, 0, StreamFloat2);
    const float green[4] = { 0, 1, 0, 1 }, red[4] = { 1, 0, 0, 1 }, white[4] = { 1, 1, 1, 1 };
    struct Step {
        const char* name;
        GLESProgram3D* program;
        // Null leaves fc0 as the earlier steps wrote it.
        const float* fc0;
        uint32_t expected;
    };
    // Registers belong to the context, not to a program. The fourth step writes green while the
    // second program is set, so the fifth must show green although the first program last drew
    // with red.
    const Step steps[] = {
        { "first, green", first, green, 0xFF00FF00u },
        { "first, red", first, red, 0xFFFF0000u },
        { "first, red again", first, nullptr, 0xFFFF0000u },
        { "second, green", second, green, 0xFF00FF00u },
        { "first after the second's write", first, nullptr, 0xFF00FF00u },
        { "first, the same green written", first, green, 0xFF00FF00u },
        { "second, red", second, red, 0xFFFF0000u },
    };
    // Written once, before the first step. The second program multiplies fc0 by fc1, so white
    // leaves its colour unchanged, and it also shows that fc1 lasts until that program first
    // draws, three steps later.
    context->setProgramConstants(1, white, 1, 1);
    for (const Step& step : steps) {
        context->setProgram(step.program);
        if (step.fc0)
            context->setProgramConstants(1, step.fc0, 0, 1);
        // Blue is neither of the expected colours, so a draw that left no pixels cannot pass for a
        // right one.
        ASSERT_TRUE(context->clear(0, 0, 1, 1, 1, 0, ClearAll));
        ASSERT_TRUE(context->drawTriangles(indices, -1, 0)) << step.name;
        std::vector<uint32_t> pixels(32 * 32);
        ASSERT_TRUE(context->drawToBitmapData({ pixels.data(), 32, 32, 32, 1 }));
        EXPECT_EQ(pixels[16 * 32 + 16], step.expected) << step.name << std::hex << " " << pixels[16 * 32 + 16];
    }
}

// The back end sets only the state a draw changes: a draw like the one before sets nothing but
// the draw, and a changed colour mask, a texture written between two draws or a clear make the
// next draw set its state again, so that every draw shows what it asked.
TEST(GLESContext3D, DrawsSetOnlyTheStateThatChanged)
{
    std::string reason;
    QuadScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    GLESContext3D& context = *scene.context;
    ASSERT_TRUE(context.clear(0.5f, 0.5f, 0.5f, 1, 1, 0, ClearAll));
    context.setColorMask(false, false, false, false);
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    context.setColorMask(true, true, true, true);
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    // Read after the draw that had to restore the mask, so that the identical draw below is the
    // only one that can raise the count.
    uint64_t kept = context.drawsOverKeptState();
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    EXPECT_EQ(context.drawsOverKeptState(), kept + 1);
    EXPECT_EQ(pixelsDiffering(scene.readBack(), kTexelQuarters), 0) << "the mask set again";

    // White texels written between two draws: the upload's bindings do not stand for the draw's.
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    const uint8_t white[16] = { 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255 };
    // Two rows of two 4-byte texels, hence 8 bytes a row. The pixel size and context state stay
    // the same; only the texture's contents change.
    ASSERT_TRUE(scene.texture->upload(0, white, 8, TextureFormatBgra, 2, 2));
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    const uint32_t whiteQuarters[2][2] = { { 0xFFFFFFFFu, 0xFFFFFFFFu }, { 0xFFFFFFFFu, 0xFFFFFFFFu } };
    EXPECT_EQ(pixelsDiffering(scene.readBack(), whiteQuarters), 0);

    // A clear writes every channel: the same masked draw after it masks them again.
    context.setColorMask(false, false, false, false);
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    // The buffer is white from the draws above, so ending with grey shows that this clear wrote
    // its colour although the mask in force lets no channel through.
    ASSERT_TRUE(context.clear(0.5f, 0.5f, 0.5f, 1, 1, 0, ClearAll));
    // If the mask were taken as still set in GL after the clear, this draw would paint the white
    // texels over the grey.
    ASSERT_TRUE(context.drawTriangles(scene.indexBuffer, -1, 0));
    EXPECT_EQ(pixelsDiffering(scene.readBack(), kGreyQuarters), 0);
    EXPECT_GT(context.drawsMade(), context.drawsOverKeptState());
}

// The block codecs a device takes follow its extension strings and version (faked here, as no
// driver of this machine names PVRTC): DXT1 0x01 and DXT5 0x10 from S3TC or their own names,
// PVRTC 0x04 and 0x40 (its alpha form given up where DXT5 serves), ETC2 0x08 and 0x80 from
// GL ES 3.
TEST(GLESContext3D, CompressedFormatsFollowTheDevicesExtensions)
{
    struct Case {
        const char* name;
        std::vector<std::string> extensions;
        int version;
        // The expected codecs as a union of bits: PVRTC on GL ES 3 gives 0x44 | 0x88 = 0xCC, and
        // beside S3TC it gives 0x04 | 0x11 = 0x15, because 0x40 is dropped where 0x10 is present.
        uint32_t formats;
    };
    const Case cases[] = {
        { "GL ES 2 without extensions", {}, 2, 0 },
        { "GL ES 3 without extensions", {}, 3, 0x88 },
        { "S3TC", { "GL_EXT_texture_compression_s3tc" }, 2, 0x11 },
        { "DXT1 alone", { "GL_EXT_texture_compression_dxt1" }, 2, 0x01 },
        { "DXT5 alone", { "GL_EXT_texture_compression_dxt5" }, 2, 0x10 },
        { "PVRTC", { "GL_IMG_texture_compression_pvrtc" }, 2, 0x44 },
        { "PVRTC beside S3TC", { "GL_IMG_texture_compression_pvrtc", "GL_EXT_texture_compression_s3tc" }, 2, 0x15 },
        { "PVRTC on GL ES 3", { "GL_IMG_texture_compression_pvrtc" }, 3, 0xCC },
        { "a name that only begins alike", { "GL_IMG_texture_compression_pvrtc2" }, 2, 0 },
    };
    for (const Case& c : cases) {
        // Stands in for the device's extension query and compares whole names, so an entry ending
        // in "pvrtc2" does not answer a question about "pvrtc".
        auto has = [&](const char* name) {
            return std::find(c.extensions.begin(), c.extensions.end(), std::string(name)) != c.extensions.end();
        };
        EXPECT_EQ(compressedFormatsOf(has, c.version), c.formats) << c.name;
    }
}
