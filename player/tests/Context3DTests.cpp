/*
 * Drives a Stage3D and its context through script calls and checks what comes back: pixels,
 * events, error numbers and the Stage3D's own state. Script work goes through run, which takes one
 * script entry and returns a report whose errorNumber is 0 when nothing was thrown. A request only
 * marks a context as wanted; player->idle delivers it or an error event, and a listener has to be
 * there before the request. Tests that need a context call makeContext, or walk these steps by
 * hand, and skip where none can be made. The text under stage3DEvents grows within a test, so a
 * second context shows up as a second "context3DCreate ".
 */
#include "gpu3d/gles/GLESContext3D.h"
#include "player/library/display3D/Context3DObjects.h"
#include "player/tests/RecordingPlayerTelemetry.h"
#include "player/tests/Stage3DTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The request is served by the idle step, not at once: "context3DCreate" arrives there, and
// the context draws a triangle over its clear colour that drawToBitmapData reads back.
TEST_F(Stage3DTest, ContextDrawsATriangleReadBackIntoBitmapData)
{
    // The listener has to come first: a request without one is refused with 3688, as
    // RequestsAndPositionsAreChecked shows.
    listen();
    ASSERT_TRUE(run([](Calls& call, Atom stage) { call(stage, "requestContext3D"); }).completed());
    // Checked before the idle step, so that a context made inside the request call itself would
    // fail here.
    EXPECT_EQ(stage3D->context(), nullptr);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "");
    player->idle(false);
    std::string events = scripts.text(core, "stage3DEvents");
    // A failed request comes back as an event, not as an error of the script call, so the entry
    // above completes even on a machine without GL. Only this exact text skips; other unexpected
    // text fails the assertion below.
    if (events == "error#3702 ")
        GTEST_SKIP() << "no headless GL context here";
    ASSERT_EQ(events, "context3DCreate ");
    ASSERT_NE(stage3D->context(), nullptr);

    // Side of the square drawn and read back. A back buffer of 31 is refused with 3669 before
    // version 30, so a smaller value here needs care.
    const int32_t size = 32;
    std::vector<uint32_t> pixels;
    std::string profile;
    // Drawing, read-back and present share one entry, with the read-back ahead of present because
    // a presented back buffer need not keep its contents. The pixels are copied into a C++ vector
    // row by row, so pixel (x, y) sits at y * 32 + x once the entry is over.
    pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
        Atom context = call.get(stage, "context3D");
        profile = PlayerAvmCore::utf8(core->atomToString(call.get(context, "profile")));
        drawTriangle(call, context, size);
        Atom bitmap = call.bitmap(size, size);
        call(context, "drawToBitmapData", bitmap);
        call(context, "present");
        auto* read = static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmap));
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x)
                pixels.push_back(read->getPixel32(x, y));
        }
    });
    ASSERT_TRUE(drawn.completed()) << drawn.message;
    EXPECT_EQ(profile, "baseline");
    // Stops the test on a wrong count, since the loops below index the vector without a check of
    // their own.
    ASSERT_EQ(pixels.size(), size_t(size * size));
    // The triangle covers the lower left half: below the diagonal green, above it the clear
    // colour; the diagonal itself is the rasterizer's to decide.
    int differing = 0;
    // Rows count from the top, so x < y is the lower left. Pixel (0, 31), at index 992, must be
    // green 0xFF00FF00; pixel (31, 0), at index 31, must be red 0xFFFF0000. Without the diagonal,
    // 992 of the 1024 pixels are compared.
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            if (x == y)
                continue;
            uint32_t expected = x < y ? 0xFF00FF00 : 0xFFFF0000;
            // Adds one for each mismatch, so a bad picture gives one failure with a count instead
            // of hundreds of failures.
            differing += pixels[size_t(y * size + x)] != expected;
        }
    }
    EXPECT_EQ(differing, 0) << std::hex << pixels[0] << " " << pixels[size_t(size * size - 1)];
}

// A 2 by 2 texture uploaded from bitmap data and drawn over the whole back buffer with nearest
// sampling: each quarter of the read-back shows one texel. From content version 61 a source
// rectangle and a destination point choose the part read back and where it goes.
TEST_F(Stage3DTest, TexturedQuadShowsItsTexelsAndReadsBackAPart)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    // Four different ARGB values, so that a swapped row, column or colour channel changes the
    // picture. Texel i belongs at column i % 2, row i / 2: texels[2], 0xFF708090, goes to (0, 1).
    const uint32_t texels[] = { 0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0 };
    std::vector<uint32_t> whole, part;
    pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
        Atom context = call.get(stage, "context3D");
        // With error checking on, a draw that the context refuses ends the entry with an error,
        // where it could otherwise pass quietly and leave only wrong pixels to explain.
        call.set(context, "enableErrorChecking", pondrak::trueAtom);
        Atom source = call.bitmap(2, 2);
        // The colour goes in as a number because an opaque ARGB value such as 0xFF102030 lies
        // above the largest signed 32-bit integer.
        for (int32_t i = 0; i < 4; ++i)
            call(source, "setPixel32", call.integer(i % 2), call.integer(i / 2), call.number(texels[i]));
        Atom texture = call(context, "createTexture", call.integer(2), call.integer(2), call.text("bgra"),
            pondrak::falseAtom);
        call(texture, "uploadFromBitmapData", source);
        drawTexturedQuad(call, context, texture);
        Atom bitmap = call.bitmap(32, 32);
        call(context, "drawToBitmapData", bitmap);
        readPixels(bitmap, whole);
        // Raised only after the whole picture is read, so the plain one-argument read-back runs
        // under the earlier content version and the one with a rectangle under 61.
        player->setContentVersion(61);
        // Slot 0 is the receiver, null for a construction, and the count given to construct leaves
        // it out: five slots for four arguments here, three for two below. The rectangle covers
        // columns and rows 30 and 31, the last 2 by 2 pixels of the 32 by 32 buffer.
        Atom rectArgs[] = { pondrak::nullObjectAtom, call.integer(30), call.integer(30), call.integer(2), call.integer(2) };
        Atom rectangle = core->events().apiClass(api::display::ApiClass::Rectangle)->construct(4, rectArgs);
        Atom pointArgs[] = { pondrak::nullObjectAtom, call.integer(0), call.integer(0) };
        Atom point = core->events().apiClass(api::display::ApiClass::Point)->construct(2, pointArgs);
        Atom corner = call.bitmap(2, 2);
        call(context, "drawToBitmapData", corner, rectangle, point);
        readPixels(corner, part);
    });
    ASSERT_TRUE(drawn.completed()) << drawn.message;
    ASSERT_EQ(whole.size(), 32u * 32u);
    int differing = 0;
    for (uint32_t y = 0; y < 32; ++y) {
        // Each texel fills a block of 16 by 16 pixels. Pixel (20, 5) gives 0 * 2 + 1, so it must
        // show texels[1].
        for (uint32_t x = 0; x < 32; ++x)
            differing += whole[y * 32 + x] != texels[(y / 16) * 2 + x / 16];
    }
    EXPECT_EQ(differing, 0) << std::hex << whole[0] << " " << whole[31] << " " << whole[32 * 31];
    // The rectangle lies wholly in the lower right quarter, so its four pixels are texels[3]. The
    // point (0, 0) puts them at the origin of a bitmap of just that size, which leaves no pixel of
    // it unwritten.
    EXPECT_EQ(part, std::vector<uint32_t>(4, texels[3]));
}

// The profiler hears the driver of the context made, as the context's engine describes it.
TEST_F(Stage3DTest, TheProfilerHearsTheDriverOfTheContextMade)
{
    RecordingPlayerTelemetry telemetry;
    // Attached before the context is made, because the driver line is written during the making
    // and would be missed afterwards.
    player->setTelemetry(&telemetry);
    std::string reason;
    bool made = makeContext(reason);
    // Detached before the skip below can return: the recorder is local to this test, and the
    // player must not keep a pointer to it.
    player->setTelemetry(nullptr);
    if (!made)
        GTEST_SKIP() << "no context: " << reason;
    std::vector<std::string> drivers;
    for (const std::string& line : telemetry.lines) {
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        // What follows the metric name and its space is the driver text.
        if (line.rfind("text .platform.3d.driverinfo ", 0) == 0)
            drivers.push_back(line.substr(std::string("text .platform.3d.driverinfo ").size()));
    }
    // Exactly one line is expected for one context; the assertion also guards drivers[0] below.
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0], stage3D->context()->engine()->driverInfo());
    EXPECT_FALSE(drivers[0].empty());
}

// Each refusal of the context's natives, with the player's error number; one script entry per
// case over the same live context.
TEST_F(Stage3DTest, ContextRefusesBadArgumentsWithTheirErrors)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    // Assembled once and captured by reference. Both programs are well formed, so in the cases
    // below it is the empty array, the byte order or the swapped kind that is refused.
    std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0").bytes();
    std::vector<uint8_t> fragment = QelnAssembler(QelnProgramType::Fragment).code("mov oc, fc0").bytes();
    // Byte arrays are made from these inside the entries: a refusal skips the destructors of
    // what the entry's own frames hold.
    const std::vector<uint8_t> noBytes, fourBytes(4, 1), tenBytes(10), shortLevel(63), fullLevel(64);
    // One script entry and the error number it must end with; 0 means that it must run to its end.
    struct Case {
        const char* name;
        std::function<void(Calls&, Atom context)> work;
        int32_t error;
    };
    // Limits come in pairs, the last accepted value beside the first refused one: 983039 and
    // 983040 indices, 65535 and 65536 vertices, 64 and 65 words. The cases run in order on one
    // context, so what one of them leaves set is there for those after it.
    const Case cases[] = {
        { "index buffer of 983039", [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(983039)); }, 0 },
        { "index buffer of 983040", [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(983040)); }, 3670 },
        { "index buffer of -1", [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(-1)); }, 2004 },
        { "count before usage",
            [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(0), c.text("sometimes")); }, 3671 },
        { "unlisted usage", [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(3), c.text("often")); },
            2008 },
        { "65535 vertices of 64 words",
            [](Calls& c, Atom x) { c(x, "createVertexBuffer", c.integer(65535), c.integer(64)); }, 0 },
        { "65536 vertices", [](Calls& c, Atom x) { c(x, "createVertexBuffer", c.integer(65536), c.integer(1)); },
            3670 },
        { "65 words", [](Calls& c, Atom x) { c(x, "createVertexBuffer", c.integer(1), c.integer(65)); }, 3670 },
        { "no vertices", [](Calls& c, Atom x) { c(x, "createVertexBuffer", c.integer(0), c.integer(5)); }, 3671 },
        { "instances below standard extended",
            [](Calls& c, Atom x) { c(x, "createVertexBufferForInstances", c.integer(3), c.integer(1), c.integer(1)); },
            3787 },
        { "texture with three streaming levels",
            [](Calls& c, Atom x) {
                // A 4 by 4 texture has three levels, of side 4, 2 and 1. Asking for as many
                // streaming levels as the whole chain is refused, while two, in the next case, are
                // accepted.
                c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom, c.integer(3));
            },
            3711 },
        { "texture with two streaming levels",
            [](Calls& c, Atom x) {
                c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom, c.integer(2));
            },
            0 },
        { "texture of width 3",
            [](Calls& c, Atom x) {
                // A side of 3 is refused as no power of two, like the cube of 48 below, while a
                // rectangle texture may be 3 by 5. A side of 0 has its own error, 3681.
                c(x, "createTexture", c.integer(3), c.integer(4), c.text("bgra"), pondrak::falseAtom);
            },
            3682 },
        { "texture of width 0",
            [](Calls& c, Atom x) {
                c(x, "createTexture", c.integer(0), c.integer(4), c.text("bgra"), pondrak::falseAtom);
            },
            3681 },
        { "unlisted texture format",
            [](Calls& c, Atom x) {
                c(x, "createTexture", c.integer(4), c.integer(4), c.text("rgb"), pondrak::falseAtom);
            },
            2008 },
        { "cube of 2048",
            [](Calls& c, Atom x) { c(x, "createCubeTexture", c.integer(2048), c.text("bgra"), pondrak::falseAtom); },
            3705 },
        { "cube of 64",
            [](Calls& c, Atom x) { c(x, "createCubeTexture", c.integer(64), c.text("bgra"), pondrak::falseAtom); }, 0 },
        { "cube of 48",
            [](Calls& c, Atom x) { c(x, "createCubeTexture", c.integer(48), c.text("bgra"), pondrak::falseAtom); },
            3682 },
        { "cube side 6",
            [](Calls& c, Atom x) {
                // Sides run from 0 to 5, so 6 is the first one past them. The bitmap matches the
                // face's size, which leaves the side as the only thing to refuse.
                Atom cube = c(x, "createCubeTexture", c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(cube, "uploadFromBitmapData", c.bitmap(4, 4), c.integer(6));
            },
            3673 },
        { "cube level past the chain",
            [](Calls& c, Atom x) {
                // The levels of a cube of 4 are 0 to 2, with sides 4, 2 and 1; level 3 is the
                // first past the chain.
                Atom cube = c(x, "createCubeTexture", c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(cube, "uploadFromBitmapData", c.bitmap(4, 4), c.integer(0), c.integer(3));
            },
            3674 },
        { "cube face bytes short of the level",
            [&](Calls& c, Atom x) {
                // A 4 by 4 level in "bgra" takes 4 * 4 * 4 = 64 bytes and shortLevel holds 63.
                // Side 5 is the last valid one, so the refusal comes from the byte count.
                Atom cube = c(x, "createCubeTexture", c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(cube, "uploadFromByteArray", c.bytes(shortLevel), c.integer(0), c.integer(5));
            },
            3669 },
        { "rectangle of 3 by 5", [](Calls& c, Atom x) {
              c(x, "createRectangleTexture", c.integer(3), c.integer(5), c.text("bgra"), pondrak::falseAtom);
          },
            0 },
        { "compressed rectangle",
            [](Calls& c, Atom x) {
                // The next case makes a rectangle of this same size in "bgra", so it is the format
                // that is refused here.
                c(x, "createRectangleTexture", c.integer(4), c.integer(4), c.text("compressed"), pondrak::falseAtom);
            },
            3762 },
        { "rectangle bytes short of the texture",
            [&](Calls& c, Atom x) {
                Atom rectangle
                    = c(x, "createRectangleTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(rectangle, "uploadFromByteArray", c.bytes(shortLevel), c.integer(0));
            },
            3669 },
        { "ten constants, three registers",
            [](Calls& c, Atom x) {
                // A register holds four numbers, so three registers need 12 and the vector has 10.
                c(x, "setProgramConstantsFromVector", c.text("vertex"), c.integer(0),
                    c.numbers({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }), c.integer(3));
            },
            3669 },
        { "ten constants, all registers",
            [](Calls& c, Atom x) {
                // Without a count the vector's own length decides. Ten numbers fill two registers,
                // and the two left over do not make the call fail.
                c(x, "setProgramConstantsFromVector", c.text("vertex"), c.integer(0),
                    c.numbers({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));
            },
            0 },
        { "unlisted program type",
            [](Calls& c, Atom x) {
                c(x, "setProgramConstantsFromVector", c.text("geometry"), c.integer(0), c.numbers({ 1, 2, 3, 4 }));
            },
            2008 },
        { "constant bytes at their end",
            [&](Calls& c, Atom x) {
                // The offset 4 equals the array's length. That is refused even though no registers
                // are asked for, so the offset must lie inside the array.
                c(x, "setProgramConstantsFromByteArray", c.text("vertex"), c.integer(0), c.integer(0),
                    c.bytes(fourBytes), c.integer(4));
            },
            3669 },
        { "no stream, unlisted format",
            [](Calls& c, Atom x) {
                // With a null buffer the format is not looked at; the next case passes the same
                // "float9" with a live buffer and gets 2008.
                c(x, "setVertexBufferAt", c.integer(0), pondrak::nullObjectAtom, c.integer(0), c.text("float9"));
            },
            0 },
        { "live stream, unlisted format",
            [](Calls& c, Atom x) {
                Atom buffer = c(x, "createVertexBuffer", c.integer(3), c.integer(2));
                c(x, "setVertexBufferAt", c.integer(0), buffer, c.integer(0), c.text("float9"));
            },
            2008 },
        { "unlisted face", [](Calls& c, Atom x) { c(x, "setCulling", c.text("sideways")); }, 2008 },
        { "null face", [](Calls& c, Atom x) { c(x, "setCulling", pondrak::nullObjectAtom); }, 2007 },
        { "draw without indices", [](Calls& c, Atom x) { c(x, "drawTriangles", pondrak::nullObjectAtom); }, 2007 },
        { "back buffer of 31 before version 30",
            [](Calls& c, Atom x) { c(x, "configureBackBuffer", c.integer(31), c.integer(31), c.integer(0)); }, 3669 },
        { "index upload past the end",
            [](Calls& c, Atom x) {
                // The buffer holds six indices. Two from 4 end exactly at 6, and none from 6 is
                // still within it; two from 5 would reach 7 and are refused.
                Atom buffer = c(x, "createIndexBuffer", c.integer(6));
                c(buffer, "uploadFromVector", c.indices({ 1, 2 }), c.integer(4), c.integer(2));
                c(buffer, "uploadFromVector", c.indices({ 0, 0, 0 }), c.integer(6), c.integer(0));
                c(buffer, "uploadFromVector", c.indices({ 1, 2 }), c.integer(5), c.integer(2));
            },
            3669 },
        { "more indices than the vector holds",
            [](Calls& c, Atom x) {
                // Four indices would fit the buffer of six, so it is the vector, with three, that
                // falls short.
                Atom buffer = c(x, "createIndexBuffer", c.integer(6));
                c(buffer, "uploadFromVector", c.indices({ 1, 2, 3 }), c.integer(0), c.integer(4));
            },
            3669 },
        { "index bytes at their end",
            [&](Calls& c, Atom x) {
                Atom buffer = c(x, "createIndexBuffer", c.integer(6));
                // The byte offset 10 is the array's end and is refused even for a count of 0,
                // unlike a start at the buffer's end in the vector upload above.
                c(buffer, "uploadFromByteArray", c.bytes(tenBytes), c.integer(10), c.integer(0),
                    c.integer(0));
            },
            3669 },
        { "seven numbers for two vertices of four",
            [](Calls& c, Atom x) {
                // Two vertices of four words need 2 * 4 = 8 numbers: the first upload has them,
                // the second is one short.
                Atom buffer = c(x, "createVertexBuffer", c.integer(2), c.integer(4));
                c(buffer, "uploadFromVector", c.numbers({ 1, 2, 3, 4, 5, 6, 7, 8 }), c.integer(0), c.integer(2));
                c(buffer, "uploadFromVector", c.numbers({ 1, 2, 3, 4, 5, 6, 7 }), c.integer(0), c.integer(2));
            },
            3669 },
        { "empty vertex program",
            [&](Calls& c, Atom x) { c(c(x, "createProgram"), "upload", c.bytes(noBytes), c.bytes(fragment)); }, 3615 },
        { "big-endian programs",
            [&](Calls& c, Atom x) {
                // The same program bytes as elsewhere; only the byte order of the arrays holding
                // them differs, and that alone is refused.
                c(c(x, "createProgram"), "upload", c.bytes(vertex, false), c.bytes(fragment, false));
            },
            3612 },
        { "fragment program as the vertex one",
            [&](Calls& c, Atom x) { c(c(x, "createProgram"), "upload", c.bytes(fragment), c.bytes(fragment)); },
            3631 },
        { "upload after dispose does nothing",
            [](Calls& c, Atom x) {
                // A second dispose is harmless, and the upload is dropped before its range is
                // looked at: index 9 lies outside a buffer of six, yet no error comes.
                Atom buffer = c(x, "createIndexBuffer", c.integer(6));
                c(buffer, "dispose");
                c(buffer, "dispose");
                c(buffer, "uploadFromVector", c.indices({ 1 }), c.integer(9), c.integer(1));
            },
            0 },
        { "texture bytes short of the level",
            [&](Calls& c, Atom x) {
                Atom texture = c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(texture, "uploadFromByteArray", c.bytes(shortLevel), c.integer(0));
            },
            3669 },
        { "level past the chain",
            [&](Calls& c, Atom x) {
                // Level 0 takes 64 bytes and level 2, a single texel, takes 4. Both are accepted,
                // so the error belongs to level 3, the first past the chain.
                Atom texture = c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(texture, "uploadFromByteArray", c.bytes(fullLevel), c.integer(0));
                c(texture, "uploadFromByteArray", c.bytes(fourBytes), c.integer(0), c.integer(2));
                c(texture, "uploadFromByteArray", c.bytes(fourBytes), c.integer(0), c.integer(3));
            },
            3674 },
        { "bitmap smaller than the level",
            [](Calls& c, Atom x) {
                // A bitmap smaller than its level is accepted, where a byte array shorter than its
                // level is refused.
                Atom texture = c(x, "createTexture", c.integer(64), c.integer(64), c.text("bgra"), pondrak::falseAtom);
                c(texture, "uploadFromBitmapData", c.bitmap(2, 2));
            },
            0 },
        { "asynchronous upload of level 1",
            [](Calls& c, Atom x) {
                // Level 1 exists in a 4 by 4 texture but is refused for this call. The bitmap is
                // null too, yet the level's error is the one reported.
                Atom texture = c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::falseAtom);
                c(texture, "uploadFromBitmapDataAsync", pondrak::nullObjectAtom, c.integer(1));
            },
            3791 },
        { "render to a texture",
            [](Calls& c, Atom x) {
                // The target is set back to the back buffer because the context is shared with the
                // cases that follow.
                Atom texture = c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::trueAtom);
                c(x, "setRenderToTexture", texture);
                c(x, "setRenderToBackBuffer");
            },
            0 },
        { "render to a texture's face 1",
            [](Calls& c, Atom x) {
                // The last argument picks the face. A plain texture refuses face 1 with 3771,
                // while a cube refuses 6, the first past its six faces, with 3772.
                Atom texture = c(x, "createTexture", c.integer(4), c.integer(4), c.text("bgra"), pondrak::trueAtom);
                c(x, "setRenderToTexture", texture, pondrak::falseAtom, c.integer(0), c.integer(1));
            },
            3771 },
        { "render to a cube's face 6",
            [](Calls& c, Atom x) {
                Atom cube = c(x, "createCubeTexture", c.integer(4), c.text("bgra"), pondrak::trueAtom);
                c(x, "setRenderToTexture", cube, pondrak::falseAtom, c.integer(0), c.integer(6));
            },
            3772 },
        { "read back past an unconfigured back buffer",
            [&](Calls& c, Atom x) {
                // This case and the next differ only in the rectangle's x: 1 is refused, 0
                // accepted. Both need a back buffer that no earlier case has configured; the
                // table's one configureBackBuffer call is refused, and adding a successful one
                // above would change what they test.
                Atom argv[] = { pondrak::nullObjectAtom, c.integer(1), c.integer(0), c.integer(1), c.integer(1) };
                Atom rectangle = core->events().apiClass(api::display::ApiClass::Rectangle)->construct(4, argv);
                c(x, "drawToBitmapData", c.bitmap(4, 4), rectangle);
            },
            3802 },
        { "read back at the edge of an unconfigured back buffer",
            [&](Calls& c, Atom x) {
                Atom argv[] = { pondrak::nullObjectAtom, c.integer(0), c.integer(0), c.integer(1), c.integer(1) };
                Atom rectangle = core->events().apiClass(api::display::ApiClass::Rectangle)->construct(4, argv);
                c(x, "drawToBitmapData", c.bitmap(4, 4), rectangle);
            },
            0 },
        { "read back without a destination", [](Calls& c, Atom x) { c(x, "drawToBitmapData", pondrak::nullObjectAtom); },
            2007 },
    };
    // Each case gets its own entry because an error ends the entry it is thrown in. The
    // expectation does not stop the loop, so one run reports each case that fails, by its name.
    for (const Case& c : cases) {
        pondrak::embed::Report report = run([&](Calls& call, Atom stage) { c.work(call, call.get(stage, "context3D")); });
        EXPECT_EQ(report.errorNumber, c.error) << c.name << ": " << report.message;
    }
}

// After dispose: creating natives always refuse (3694), draws refuse only with error
// checking, setters reach the null context quietly. With recreate the Stage3D asks again and a
// new context arrives on the next idle step; without it the Stage3D keeps none.
TEST_F(Stage3DTest, DisposedContextAnswersByItsRules)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    Context3DObject* first = stage3D->context();
    // Called without an argument, dispose asks for a replacement: the Stage3D drops the context at
    // once and has a request pending until the idle step.
    ASSERT_TRUE(run([&](Calls& call, Atom) { call(first->toAtom(), "dispose"); }).completed());
    EXPECT_EQ(stage3D->context(), nullptr);
    EXPECT_TRUE(stage3D->isRequestPending());
    player->idle(false);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "context3DCreate context3DCreate ");
    Context3DObject* context = stage3D->context();
    ASSERT_NE(context, nullptr);
    // A package variable of the scripts keeps the context once its Stage3D lets it go.
    scripts.set(core, "acceptedSocket", context->toAtom());
    // One call on the disposed context and the error it must end with, 0 for none.
    struct Step {
        const char* name;
        std::function<void(Calls&, Atom context)> work;
        int32_t error;
    };
    // The order matters. The first step disposes the context for the rest, and error checking is
    // switched on last because it stays on and would turn the quiet draw into a refusal.
    const Step steps[] = {
        { "dispose without a new request", [](Calls& c, Atom x) { c(x, "dispose", pondrak::falseAtom); }, 0 },
        { "quiet draw", [](Calls& c, Atom x) { c(x, "drawTriangles", pondrak::nullObjectAtom); }, 0 },
        { "quiet clear", [](Calls& c, Atom x) { c(x, "clear"); }, 0 },
        { "setter", [](Calls& c, Atom x) { c(x, "setCulling", c.text("none")); }, 0 },
        { "creation", [](Calls& c, Atom x) { c(x, "createIndexBuffer", c.integer(3)); }, 3694 },
        { "read back", [](Calls& c, Atom x) { c(x, "drawToBitmapData", c.bitmap(4, 4)); }, 3694 },
        { "checked draw",
            [](Calls& c, Atom x) {
                // The same draw as the quiet one; only the flag changes its answer from 0 to 3694.
                // On a live context the null index buffer would give 2007, so disposal is checked
                // before the argument.
                c.set(x, "enableErrorChecking", pondrak::trueAtom);
                c(x, "drawTriangles", pondrak::nullObjectAtom);
            },
            3694 },
    };
    for (const Step& step : steps) {
        // Goes through the saved pointer, since the stage's own context is null from the first
        // step on.
        pondrak::embed::Report report = run([&](Calls& call, Atom) { step.work(call, context->toAtom()); });
        EXPECT_EQ(report.errorNumber, step.error) << step.name << ": " << report.message;
    }
    std::string driverInfo;
    ASSERT_TRUE(run([&](Calls& call, Atom) {
        driverInfo = PlayerAvmCore::utf8(core->atomToString(call.get(context->toAtom(), "driverInfo")));
    }).completed());
    EXPECT_EQ(driverInfo, "Disposed");
    EXPECT_EQ(stage3D->context(), nullptr);
    // Nothing is pending because dispose was given false, unlike the first dispose of this test.
    EXPECT_FALSE(stage3D->isRequestPending());
}

// A context whose GL context was lost says so in driverInfo; its next present disposes it, and
// the Stage3D asks for a new one, which arrives with "context3DCreate" at the next idle step.
TEST_F(Stage3DTest, ALostContextIsReplacedAtItsPresent)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    Context3DObject* first = stage3D->context();
    // Only the GL engine has a GL context to mark as lost; with another engine the cast gives null
    // and the test skips.
    auto* gles = dynamic_cast<glimt::gpu3d::GLESContext3D*>(first->engine());
    if (!gles)
        GTEST_SKIP() << "the context does not draw through GL here";
    gles->glContext().markLost();
    std::string driverInfo;
    // driverInfo is read before present in the same entry: present disposes the context, and a
    // disposed one answers "Disposed" instead of the failure text.
    ASSERT_TRUE(run([&](Calls& call, Atom) {
        driverInfo = PlayerAvmCore::utf8(core->atomToString(call.get(first->toAtom(), "driverInfo")));
        call(first->toAtom(), "present");
    }).completed());
    EXPECT_EQ(driverInfo, "OpenGL (Context Failed)");
    EXPECT_EQ(stage3D->context(), nullptr);
    EXPECT_TRUE(stage3D->isRequestPending());
    player->idle(false);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "context3DCreate context3DCreate ");
    ASSERT_NE(stage3D->context(), nullptr);
    EXPECT_NE(stage3D->context(), first);
}

// Requests are checked when made: a listener first, then the names, the profile's version and
// a pending request's arguments. The position keeps within -8192..8191.
TEST_F(Stage3DTest, RequestsAndPositionsAreChecked)
{
    // The render mode is wrong as well, but the missing listener is reported first. Once listen
    // has run, an unlisted mode gets 2008.
    EXPECT_EQ(run([](Calls& c, Atom s) { c(s, "requestContext3D", c.text("bogus")); }).errorNumber, 3688);
    listen();
    struct Case {
        const char* name;
        std::function<void(Calls&, Atom stage)> work;
        int32_t error;
    };
    // The cases build on each other. No idle step runs between them, so the first accepted request
    // stays pending: repeating it with its defaults spelled out, "auto" and "baseline", is
    // accepted, while another profile is refused with 3685.
    const Case cases[] = {
        { "unlisted render mode", [](Calls& c, Atom s) { c(s, "requestContext3D", c.text("vulkan")); }, 2008 },
        { "null render mode", [](Calls& c, Atom s) { c(s, "requestContext3D", pondrak::nullObjectAtom); }, 2007 },
        { "standard before its version",
            [](Calls& c, Atom s) { c(s, "requestContext3D", c.text("auto"), c.text("standard")); }, 2008 },
        { "no accepted profile",
            [](Calls& c, Atom s) {
                // Null in place of the profiles gives 1508, not the 2007 that a null render mode
                // gets.
                c(s, "requestContext3DMatchingProfiles", pondrak::nullObjectAtom);
            },
            1508 },
        { "first request", [](Calls& c, Atom s) { c(s, "requestContext3D"); }, 0 },
        { "the same again", [](Calls& c, Atom s) { c(s, "requestContext3D", c.text("auto"), c.text("baseline")); },
            0 },
        { "another while pending",
            [](Calls& c, Atom s) { c(s, "requestContext3D", c.text("auto"), c.text("baselineConstrained")); }, 3685 },
        { "x at the edge", [](Calls& c, Atom s) { c.set(s, "x", c.number(8191)); }, 0 },
        { "x past the edge", [](Calls& c, Atom s) { c.set(s, "x", c.number(8191.5)); }, 2006 },
        { "y not a number",
            [](Calls& c, Atom s) { c.set(s, "y", c.number(std::numeric_limits<double>::quiet_NaN())); }, 2006 },
        { "y at the low edge", [](Calls& c, Atom s) { c.set(s, "y", c.number(-8192)); }, 0 },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report report = run(c.work);
        EXPECT_EQ(report.errorNumber, c.error) << c.name << ": " << report.message;
    }
    // x was set to 8191 and then refused 8191.5, so this also shows that a refused value leaves
    // the old one in place and is not rounded into range.
    EXPECT_EQ(stage3D->get_x(), 8191);
    EXPECT_EQ(stage3D->get_y(), -8192);
}

// A view in cpu mode makes no context: the request ends in the error event 3702 on the idle
// step, and nothing is pending afterwards.
TEST_F(Stage3DTest, CpuModeRequestEndsInErrorEvent)
{
    // Set on the view before the request, so that the view's mode decides the outcome whatever
    // render mode the script names.
    view->storeRenderMode(RenderCpu);
    listen();
    // The call itself must succeed: the failure is reported later, as an event of the idle step,
    // and not as an error thrown here.
    ASSERT_TRUE(run([](Calls& c, Atom s) { c(s, "requestContext3D", c.text("software")); }).completed());
    player->idle(false);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "error#3702 ");
    EXPECT_EQ(stage3D->context(), nullptr);
    EXPECT_FALSE(stage3D->isRequestPending());
}

} // namespace
} // namespace player::testing
