#include "codecs/image/texture/TextureBlockDecoders.h"
#include "player/tests/RecordingTelemetry.h"
#include "player/tests/Stage3DTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace player::testing {
namespace {

void appendSection(std::vector<uint8_t>& body, const std::vector<uint8_t>& bytes)
{
    body.push_back(uint8_t(bytes.size() >> 16));
    body.push_back(uint8_t(bytes.size() >> 8));
    body.push_back(uint8_t(bytes.size()));
    body.insert(body.end(), bytes.begin(), bytes.end());
}

// DXT1 blocks as the container tests make them: colour 0 red, colour 1 blue, the indices
// varying with the block.
std::vector<uint8_t> dxt1Blocks(uint32_t count)
{
    std::vector<uint8_t> blocks;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t indices = 0x1B1B1B1Bu * (i % 3);
        for (uint8_t byte : { uint8_t(0x00), uint8_t(0xF8), uint8_t(0x1F), uint8_t(0x00), uint8_t(indices),
                 uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24) })
            blocks.push_back(byte);
    }
    return blocks;
}

// The container file of a body: the short header before version 3, the long one from it.
std::vector<uint8_t> containerFile(const std::vector<uint8_t>& body, uint8_t version)
{
    std::vector<uint8_t> file = { 'Z', 'R', 'P' };
    if (version >= 3)
        file.insert(file.end(), { 0, 0, 0, 0xFF, version, uint8_t(body.size() >> 24) });
    file.insert(file.end(), { uint8_t(body.size() >> 16), uint8_t(body.size() >> 8), uint8_t(body.size()) });
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A container of raw block families: per level DXT1, PVRTC and ETC1 blocks (and ETC2 blocks from
// version 3, which has a long header and 32-bit section lengths), of a width x height texture
// with the levels given.
std::vector<uint8_t> rawBlockContainer(uint32_t log2Width, uint32_t log2Height, uint32_t levels, uint8_t version = 0)
{
    std::vector<uint8_t> body = { 3, uint8_t(log2Width), uint8_t(log2Height), uint8_t(levels) };
    auto addSection = [&](const std::vector<uint8_t>& bytes) {
        if (version >= 3)
            body.push_back(uint8_t(bytes.size() >> 24));
        appendSection(body, bytes);
    };
    for (uint32_t level = 0; level < levels; ++level) {
        uint32_t width = std::max(1u, (1u << log2Width) >> level), height = std::max(1u, (1u << log2Height) >> level);
        uint32_t blocks = std::max(width / 4, 1u) * std::max(height / 4, 1u);
        addSection(dxt1Blocks(blocks));
        std::vector<uint8_t> pvrtc;
        for (uint32_t i = 0; i < std::max(width / 4, 2u) * std::max(height / 4, 2u); ++i)
            pvrtc.insert(pvrtc.end(), { 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0xFF });
        addSection(pvrtc);
        std::vector<uint8_t> etc1;
        for (uint32_t i = 0; i < blocks; ++i)
            etc1.insert(etc1.end(), { 0x84, 0x48, 0x21, uint8_t((i % 8) << 5), 0, 0, 0xFF, 0xFF });
        addSection(etc1);
        if (version >= 3) {
            std::vector<uint8_t> etc2;
            for (uint32_t i = 0; i < blocks; ++i)
                etc2.insert(etc2.end(), { (31 << 3) | 1, 0, 0, 2, 0, 0, 0, 0 });
            addSection(etc2);
        }
    }
    return containerFile(body, version);
}

// A version-3 container of one level of a 16 x 16 texture, format 3 (no alpha) or 5 (alpha),
// whose only section with blocks is the family's (0 DXT, 1 PVRTC, 2 ETC1, 3 ETC2).
std::vector<uint8_t> singleFamilyContainer(bool alpha, unsigned family, const uint8_t* blocks, size_t size)
{
    std::vector<uint8_t> body = { uint8_t(alpha ? 5 : 3), 4, 4, 1 };
    for (unsigned section = 0; section < 4; ++section) {
        std::vector<uint8_t> bytes;
        if (section == family)
            bytes.assign(blocks, blocks + size);
        body.push_back(uint8_t(bytes.size() >> 24));
        appendSection(body, bytes);
    }
    return containerFile(body, 3);
}

class Texture3DTest : public Stage3DTest {
protected:
    void TearDown() override
    {
        player->setTelemetry(nullptr);
        Stage3DTest::TearDown();
    }
    // Set as the player's telemetry by the tests that look at capture records.
    RecordingTelemetry telemetry;
};

// A container's DXT1 level shows the texels the project's block decoder gives, whether the
// device keeps the blocks ("compressed" with a DXT codec) or the texture holds decoded pixels
// ("bgra", or "compressed" without one). The device's own decoding may round the interpolated
// colours another way, by 1.
TEST_F(Texture3DTest, ContainerLevelsShowTheirDecodedBlocks)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    const std::vector<uint8_t> container = rawBlockContainer(3, 3, 2);
    std::vector<uint8_t> blocks = dxt1Blocks(4);
    std::vector<uint32_t> expected(64);
    glimt::texture::decodeDXT1Blocks(blocks.data(), expected.data(), 8, 8);
    for (const char* format : { "compressed", "bgra" }) {
        bool compressed = std::string(format) == "compressed";
        std::vector<uint32_t> pixels;
        pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
            Atom context = call.get(stage, "context3D");
            call.set(context, "enableErrorChecking", pondrak::trueAtom);
            Atom texture = call(context, "createTexture", call.integer(8), call.integer(8), call.text(format),
                pondrak::falseAtom);
            call(texture, "uploadCompressedTextureFromByteArray", call.bytes(container), call.integer(0));
            drawTexturedQuad(call, context, texture, compressed);
            Atom bitmap = call.bitmap(32, 32);
            call(context, "drawToBitmapData", bitmap);
            readPixels(bitmap, pixels);
        });
        ASSERT_TRUE(drawn.completed()) << format << ": " << drawn.message;
        ASSERT_EQ(pixels.size(), 32u * 32u);
        int worst = 0;
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 8; ++x) {
                uint32_t got = pixels[(4 * y + 1) * 32 + 4 * x + 1], want = expected[y * 8 + x];
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
            }
        }
        EXPECT_LE(worst, 1) << format << ": " << std::hex << pixels[33] << " " << expected[0];
    }
}

namespace {
#include "player/tests/data/TextureBlocks.inc"
} // namespace

// DXT5 levels and ETC2 levels, with and without EAC alpha, show the texels reference decoders
// give (make_texture_block_table.py: Pillow for DXT5, the script's decoder written from the
// format's description for ETC2), whether the device keeps the blocks (the compressed formats)
// or the texture holds the system's decoding of them ("bgra"). That decoding reads a DXT5 colour
// half as DXT1, three colours and black where the first colour is not above the second; the
// device reads four colours there, as the format has it. Each texel covers 4 x 4 pixels; colours
// are drawn opaque and alphas drawn as grey, so that no read-back premultiplies them. DXT5's
// interpolated colours and alphas may be rounded another way, by 1.
TEST_F(Texture3DTest, BlockFamiliesShowWhatReferenceDecodersGive)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setContentVersion(50);
    struct Case {
        const char* name;
        const char* format;
        unsigned family;
        const uint8_t* blocks;
        size_t size;
        const uint32_t* pixels;
        const uint32_t* decodedPixels;
        int tolerance;
    };
    const Case cases[] = {
        { "DXT5", "compressedAlpha", 0, kDxt5Blocks, sizeof kDxt5Blocks, kDxt5Pixels, kDxt5ThreeColourPixels, 1 },
        { "ETC2", "compressed", 3, kEtc2Blocks, sizeof kEtc2Blocks, kEtc2Pixels, kEtc2Pixels, 0 },
        { "ETC2 with EAC alpha", "compressedAlpha", 3, kEtc2AlphaBlocks, sizeof kEtc2AlphaBlocks, kEtc2AlphaPixels,
            kEtc2AlphaPixels, 0 },
    };
    // Made outside the script entries: a refusal skips the destructors of the entry's frames.
    const std::vector<uint8_t> vertexProgram = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0\nmov v0, va1").bytes();
    std::vector<std::vector<uint8_t>> fragmentPrograms;
    for (int samplerFormat = 0; samplerFormat < 3; ++samplerFormat) {
        std::string sampler = "fs0 <2d,nearest,mipnone,clamp,format=" + std::to_string(samplerFormat) + ">";
        fragmentPrograms.push_back(QelnAssembler(QelnProgramType::Fragment)
                                       .code("tex ft0, v0, " + sampler + "\nmov ft0.w, fc0.w\nmov oc, ft0")
                                       .bytes());
        fragmentPrograms.push_back(QelnAssembler(QelnProgramType::Fragment)
                                       .code("tex ft0, v0, " + sampler + "\nmov ft1, ft0.wwww\nmov ft1.w, fc0.w\nmov oc, ft1")
                                       .bytes());
    }
    for (const Case& c : cases) {
        const std::vector<uint8_t> container = singleFamilyContainer(std::string(c.format) == "compressedAlpha", c.family,
            c.blocks, c.size);
        for (const char* format : { c.format, "bgra" }) {
            SCOPED_TRACE(std::string(c.name) + " into " + format);
            bool decoded = std::string(format) == "bgra";
            int samplerFormat = decoded ? 0 : std::string(format) == "compressed" ? 1 : 2;
            const uint32_t* expected = decoded ? c.decodedPixels : c.pixels;
            std::vector<uint32_t> colours, alphas;
            pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
                Atom context = call.get(stage, "context3D");
                call.set(context, "enableErrorChecking", pondrak::trueAtom);
                Atom texture = call(context, "createTexture", call.integer(16), call.integer(16), call.text(format),
                    pondrak::falseAtom);
                call(texture, "uploadCompressedTextureFromByteArray", call.bytes(container), call.integer(0));
                call(context, "configureBackBuffer", call.integer(64), call.integer(64), call.integer(0), pondrak::falseAtom);
                Atom vertices = call(context, "createVertexBuffer", call.integer(4), call.integer(4));
                call(vertices, "uploadFromVector", call.numbers({ -1, 1, 0, 0, 1, 1, 1, 0, -1, -1, 0, 1, 1, -1, 1, 1 }),
                    call.integer(0), call.integer(4));
                Atom quad = call(context, "createIndexBuffer", call.integer(6));
                call(quad, "uploadFromVector", call.indices({ 0, 1, 2, 1, 3, 2 }), call.integer(0), call.integer(6));
                call(context, "setVertexBufferAt", call.integer(0), vertices, call.integer(0), call.text("float2"));
                call(context, "setVertexBufferAt", call.integer(1), vertices, call.integer(2), call.text("float2"));
                call(context, "setTextureAt", call.integer(0), texture);
                for (int pass = 0; pass < 2; ++pass) {
                    Atom program = call(context, "createProgram");
                    call(program, "upload", call.bytes(vertexProgram), call.bytes(fragmentPrograms[size_t(samplerFormat * 2 + pass)]));
                    call(context, "setProgram", program);
                    call(context, "setProgramConstantsFromVector", call.text("fragment"), call.integer(0),
                        call.numbers({ 1, 1, 1, 1 }));
                    call(context, "clear");
                    call(context, "drawTriangles", quad);
                    Atom bitmap = call.bitmap(64, 64);
                    call(context, "drawToBitmapData", bitmap);
                    readPixels(bitmap, pass == 0 ? colours : alphas);
                }
            });
            ASSERT_TRUE(drawn.completed()) << drawn.message;
            ASSERT_EQ(colours.size(), 64u * 64u);
            ASSERT_EQ(alphas.size(), 64u * 64u);
            int worst = 0;
            std::string first;
            for (uint32_t y = 0; y < 16; ++y) {
                for (uint32_t x = 0; x < 16; ++x) {
                    size_t at = (4 * y + 1) * 64 + 4 * x + 1;
                    uint32_t got = (colours[at] & 0xFFFFFF) | (alphas[at] & 0xFF) << 24, want = expected[y * 16 + x];
                    int difference = 0;
                    for (int shift = 0; shift < 32; shift += 8)
                        difference = std::max(difference, std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)));
                    if (difference > c.tolerance && first.empty()) {
                        std::ostringstream text;
                        text << "texel " << x << "," << y << std::hex << ": " << got << " where " << want << " was expected";
                        first = text.str();
                    }
                    worst = std::max(worst, difference);
                }
            }
            EXPECT_LE(worst, c.tolerance) << first;
        }
    }
}

// Each refusal of a container upload, with its error.
TEST_F(Texture3DTest, ContainerUploadsAreChecked)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    const std::vector<uint8_t> container = rawBlockContainer(3, 3, 2);
    std::vector<uint8_t> noMagic = container;
    noMagic[0] = 'X';
    const std::vector<uint8_t> cut(container.begin(), container.end() - 1);
    const std::vector<uint8_t> wide = rawBlockContainer(3, 2, 1);
    // Its ETC2 blocks have no alpha: 8 bytes a block, where the alpha codec reads 16.
    const std::vector<uint8_t> withEtc2 = rawBlockContainer(3, 3, 2, 3);
    player->setContentVersion(50);
    struct Case {
        const char* name;
        bool cube;
        const char* format;
        int32_t size;
        const std::vector<uint8_t>* bytes;
        int32_t offset;
        bool async;
        int32_t error;
    };
    const Case cases[] = {
        { "8 x 8 into 8 x 8", false, "compressed", 8, &container, 0, false, 0 },
        { "no magic", false, "compressed", 8, &noMagic, 0, false, 3677 },
        { "shorter than its header says", false, "compressed", 8, &cut, 0, false, 3669 },
        { "past the end", false, "compressed", 8, &container, int32_t(container.size()) - 5, false, 3669 },
        { "8 x 8 into 16 x 16", false, "compressed", 16, &container, 0, false, 3679 },
        { "a flat container into a cube", true, "compressed", 8, &container, 0, false, 3675 },
        { "8 x 4 into a cube", true, "compressed", 8, &wide, 0, false, 3678 },
        { "on a worker", false, "compressed", 8, &container, 0, true, 1001 },
        { "blocks without alpha into an alpha codec", false, "compressedAlpha", 8, &withEtc2, 0, false, 3675 },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report report = run([&](Calls& call, Atom stage) {
            Atom context = call.get(stage, "context3D");
            Atom texture = c.cube
                ? call(context, "createCubeTexture", call.integer(c.size), call.text(c.format), pondrak::falseAtom)
                : call(context, "createTexture", call.integer(c.size), call.integer(c.size), call.text(c.format),
                      pondrak::falseAtom);
            call(texture, "uploadCompressedTextureFromByteArray", call.bytes(*c.bytes), call.integer(c.offset),
                c.async ? pondrak::trueAtom : pondrak::falseAtom);
        });
        EXPECT_EQ(report.errorNumber, c.error) << c.name << ": " << report.message;
    }
}

// Asynchronous uploads deliver their outcome at the next idle step, one event per upload and in
// call order: "textureReady", or an error event (2015 for a bitmap without pixels). A level other
// than 0 is refused at the call.
TEST_F(Texture3DTest, AsynchronousUploadsAnswerAtTheIdleStep)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    ASSERT_TRUE(run([](Calls&, Atom) {}).completed());
    const std::vector<uint8_t> level(64, 0x80);
    std::string before = scripts.text(core, "stage3DEvents");
    pondrak::embed::Report started = run([&](Calls& call, Atom stage) {
        Atom context = call.get(stage, "context3D");
        auto listenTo = [&](Atom texture) {
            ScriptObject* target = api::display::objectOfAtom(texture);
            core->events().addListener(target, core->internStringLatin1("textureReady"),
                scripts.function(core, "onStage3DEvent"), false, 0, false);
            core->events().addListener(target, core->internStringLatin1("error"), scripts.function(core, "onStage3DError"),
                false, 0, false);
        };
        auto makeTexture = [&] {
            return call(context, "createTexture", call.integer(4), call.integer(4), call.text("bgra"), pondrak::falseAtom);
        };
        Atom texture = makeTexture();
        Atom rectangle = call(context, "createRectangleTexture", call.integer(4), call.integer(4), call.text("bgra"),
            pondrak::falseAtom);
        Atom emptied = makeTexture();
        for (Atom target : { texture, rectangle, emptied })
            listenTo(target);
        call(texture, "uploadFromBitmapDataAsync", call.bitmap(4, 4));
        call(rectangle, "uploadFromByteArrayAsync", call.bytes(level), call.integer(0));
        Atom gone = call.bitmap(4, 4);
        call(gone, "dispose");
        call(emptied, "uploadFromBitmapDataAsync", gone);
        call(texture, "uploadFromByteArrayAsync", call.bytes(level), call.integer(0));
    });
    ASSERT_TRUE(started.completed()) << started.message;
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), before) << "nothing before the idle step";
    player->idle(false);
    const std::string delivered = before + "textureReady textureReady error#2015 textureReady ";
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), delivered);
    player->idle(false);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), delivered) << "each outcome once";

    pondrak::embed::Report refused = run([&](Calls& call, Atom stage) {
        Atom texture = call(call.get(stage, "context3D"), "createTexture", call.integer(4), call.integer(4),
            call.text("bgra"), pondrak::falseAtom);
        call(texture, "uploadFromBitmapDataAsync", pondrak::nullObjectAtom, call.integer(1));
    });
    EXPECT_EQ(refused.errorNumber, 3791);
}

// While a profiler captures 3D calls, a container's levels are uploaded between the texture's
// begin and end records, each level with an upload record of its own holding the data handed to
// the texture: the DXT1 blocks of a compressed texture, the decoded pixels of a "bgra" one.
TEST_F(Texture3DTest, ContainerUploadsAreRecordedBetweenBeginAndEnd)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setTelemetry(&telemetry);
    const std::vector<uint8_t> container = rawBlockContainer(3, 3, 2);
    const std::vector<uint8_t> blocks = dxt1Blocks(4);
    std::vector<uint32_t> decoded(64);
    glimt::texture::decodeDXT1Blocks(blocks.data(), decoded.data(), 8, 8);
    const auto* decodedBytes = reinterpret_cast<const uint8_t*>(decoded.data());
    struct Case {
        const char* format;
        std::vector<uint8_t> levelZero;
    };
    const Case cases[] = {
        { "compressed", blocks },
        { "bgra", std::vector<uint8_t>(decodedBytes, decodedBytes + decoded.size() * 4) },
    };
    for (const Case& c : cases) {
        telemetry.metrics.clear();
        pondrak::embed::Report uploaded = run([&](Calls& call, Atom stage) {
            Atom context = call.get(stage, "context3D");
            Atom texture = call(context, "createTexture", call.integer(8), call.integer(8), call.text(c.format),
                pondrak::falseAtom);
            call(texture, "uploadCompressedTextureFromByteArray", call.bytes(container), call.integer(0));
        });
        ASSERT_TRUE(uploaded.completed()) << c.format << ": " << uploaded.message;
        EXPECT_EQ(telemetry.names(),
            (std::vector<std::string> { ".3d.as.Context3D.createTexture", ".3d.as.Texture.beginFullUpload",
                ".3d.as.Texture.Upload", ".3d.as.Texture.Upload", ".3d.as.Texture.endFullUpload" }))
            << c.format;
        if (telemetry.metrics.size() < 3)
            continue;
        const std::vector<uint8_t>& record = telemetry.metrics[2].bytes;
        EXPECT_NE(std::search(record.begin(), record.end(), c.levelZero.begin(), c.levelZero.end()), record.end())
            << c.format << ": level 0's data in its record";
    }
}

} // namespace
} // namespace player::testing
