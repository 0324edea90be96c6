#include "debug/telemetry/Amf3Composites.h"
#include "player/core/PlayerTelemetry.h"
#include "player/tests/RecordingTelemetry.h"
#include "player/tests/Stage3DTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The AMF3 bytes of an object whose traits are written inline: marker, sealed member count,
// class name, member names, then the values as given.
std::vector<uint8_t> inlineObject(const std::string& className, const std::vector<std::string>& members,
    const std::vector<uint8_t>& values)
{
    // The traits' U29: one byte up to seven members, two from eight.
    uint32_t traits = uint32_t(members.size()) << 4 | 3;
    std::vector<uint8_t> bytes { 0x0A };
    if (traits >= 0x80)
        bytes.push_back(uint8_t(0x80 | traits >> 7));
    bytes.push_back(uint8_t(traits & 0x7F));
    auto text = [&](const std::string& s) {
        bytes.push_back(uint8_t(s.size() << 1 | 1));
        bytes.insert(bytes.end(), s.begin(), s.end());
    };
    text(className);
    for (const std::string& member : members)
        text(member);
    bytes.insert(bytes.end(), values.begin(), values.end());
    return bytes;
}

class Context3DCaptureTest : public Stage3DTest {
protected:
    void TearDown() override
    {
        player->setTelemetry(nullptr);
        Stage3DTest::TearDown();
    }
    RecordingTelemetry telemetry;
};

// With the 3D capture category on, each recorded call writes its record under its metric name
// (the arguments as the script passed them, the objects made by identity); with it off nothing
// is written.
TEST_F(Context3DCaptureTest, CallsAreRecordedWhileTheCategoryIsOn)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setTelemetry(&telemetry);
    Atom context = stage3D->context()->toAtom();
    pondrak::embed::Report calls = run([&](Calls& call, Atom) {
        call(context, "configureBackBuffer", call.integer(32), call.integer(64), call.integer(2), pondrak::trueAtom);
        call(context, "clear", call.number(1), call.number(0.5), call.number(0), call.number(1), call.number(1),
            call.integer(0), call.integer(-1));
        call(context, "createIndexBuffer", call.integer(3));
        call(context, "present");
    });
    ASSERT_TRUE(calls.completed()) << calls.message;
    struct Expected {
        const char* metric;
        std::vector<uint8_t> bytes;
    };
    const Expected expected[] = {
        { ".3d.as.Context3D.configureBackBuffer",
            inlineObject("Context3D_configureBackBuffer", { "width", "height", "antialias", "depthstencil" },
                { 0x04, 0x20, 0x04, 0x40, 0x04, 0x02, 0x03 }) },
        // The mask 0xFFFFFFFF is above 2^28: a double (41 EF FF FF FF E0 00 00).
        { ".3d.as.Context3D.clear",
            inlineObject("Context3D_clear", { "red", "green", "blue", "alpha", "depth", "stencil", "mask" },
                { 0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x05, 0x3F, 0xE0, 0, 0, 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0, 0, 0, 0,
                    0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x05, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0x04, 0x00, 0x05, 0x41, 0xEF,
                    0xFF, 0xFF, 0xFF, 0xE0, 0, 0 }) },
        { ".3d.as.Context3D.createIndexBuffer", {} },
        { ".3d.as.Context3D.present", inlineObject("Context3D_present", {}, {}) },
    };
    ASSERT_EQ(telemetry.metrics.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(telemetry.metrics[i].name, expected[i].metric);
        if (!expected[i].bytes.empty())
            EXPECT_EQ(telemetry.metrics[i].bytes, expected[i].bytes) << expected[i].metric;
    }
    // The index buffer's record: its count, then the new object's identity.
    std::vector<uint8_t> prefix = inlineObject("Context3D_createIndexBuffer", { "count", "resultId" }, { 0x04, 0x03 });
    const std::vector<uint8_t>& made = telemetry.metrics[2].bytes;
    ASSERT_GT(made.size(), prefix.size());
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), made.begin()));
    EXPECT_TRUE(made[prefix.size()] == 0x04 || made[prefix.size()] == 0x05);

    telemetry.capturing = false;
    telemetry.metrics.clear();
    ASSERT_TRUE(run([&](Calls& call, Atom) { call(context, "present"); }).completed());
    EXPECT_TRUE(telemetry.metrics.empty());
}

// The state a script sets and the resources it lets go are recorded too: each record under its
// metric name, a disposed buffer by the identity its creation reported.
TEST_F(Context3DCaptureTest, StateAndDisposalsAreRecorded)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setTelemetry(&telemetry);
    Atom context = stage3D->context()->toAtom();
    pondrak::embed::Report calls = run([&](Calls& call, Atom) {
        call(context, "configureBackBuffer", call.integer(32), call.integer(32), call.integer(0), pondrak::trueAtom);
        call(context, "setColorMask", pondrak::trueAtom, pondrak::falseAtom, pondrak::trueAtom, pondrak::falseAtom);
        call(context, "setStencilReferenceValue", call.integer(5), call.integer(255), call.integer(3));
        call(context, "setScissorRectangle", pondrak::nullObjectAtom);
        call(context, "setBlendFactors", call.text("one"), call.text("zero"));
        call(context, "setCulling", call.text("none"));
        call(context, "setDepthTest", pondrak::falseAtom, call.text("always"));
        Atom buffer = call(context, "createIndexBuffer", call.integer(3));
        call(buffer, "dispose");
    });
    ASSERT_TRUE(calls.completed()) << calls.message;
    std::vector<std::string> names = telemetry.names();
    EXPECT_EQ(names,
        (std::vector<std::string> { ".3d.as.Context3D.configureBackBuffer", ".3d.as.Context3D.setColorMask",
            ".3d.as.Context3D.setStencilReferenceValue", ".3d.as.Context3D.setScissorRectangle",
            ".3d.as.Context3D.setBlendFactors", ".3d.as.Context3D.setCulling", ".3d.as.Context3D.setDepthTest",
            ".3d.as.Context3D.createIndexBuffer", ".3d.as.IndexBuffer.dispose" }));
    ASSERT_EQ(telemetry.metrics.size(), 9u);
    EXPECT_EQ(telemetry.metrics[1].bytes,
        inlineObject("Context3D_setColorMask", { "red", "green", "blue", "alpha" }, { 0x03, 0x02, 0x03, 0x02 }));
    // 255 takes two bytes of U29: 81 7F.
    EXPECT_EQ(telemetry.metrics[2].bytes,
        inlineObject("Context3D_setStencilReferenceValue", { "referenceValue", "readMask", "writeMask" },
            { 0x04, 0x05, 0x04, 0x81, 0x7F, 0x04, 0x03 }));
    EXPECT_EQ(telemetry.metrics[3].bytes,
        inlineObject("Context3D_setScissorRectangle", { "x", "y", "w", "h" }, { 0x04, 0, 0x04, 0, 0x04, 0, 0x04, 0 }));
    // The disposal names the buffer as its creation did, and that the script let it go.
    std::vector<uint8_t> created = telemetry.metrics[7].bytes;
    std::vector<uint8_t> createdPrefix = inlineObject("Context3D_createIndexBuffer", { "count", "resultId" }, { 0x04, 0x03 });
    ASSERT_GT(created.size(), createdPrefix.size());
    std::vector<uint8_t> identity(created.begin() + std::ptrdiff_t(createdPrefix.size()), created.end());
    std::vector<uint8_t> disposed = identity;
    disposed.push_back(0x02);
    EXPECT_EQ(telemetry.metrics[8].bytes, inlineObject("IndexBuffer3D_dispose", { "indexBufferId", "disposedByGC" }, disposed));
}

// The AMF3 bytes of a byte array written inline: marker, length (one byte of U29: below 64),
// the bytes.
std::vector<uint8_t> inlineBytes(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out { 0x0C, uint8_t(bytes.size() << 1 | 1) };
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// A record whose first member is the calling object's identity: its bytes after that identity,
// which must be the one the object's creation reported.
std::vector<uint8_t> afterIdentity(const std::vector<uint8_t>& record, const std::vector<uint8_t>& head,
    const std::vector<uint8_t>& identity)
{
    std::vector<uint8_t> prefix = head;
    prefix.insert(prefix.end(), identity.begin(), identity.end());
    if (record.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), record.begin()))
        return {};
    return { record.begin() + std::ptrdiff_t(prefix.size()), record.end() };
}

// Calls that hand the context data record a copy of it as a byte array: constants from a vector
// as doubles and from a byte array as floats, index and vertex uploads as the script gave them,
// both of a program's byte arrays; a program's disposal is recorded as a buffer's is.
TEST_F(Context3DCaptureTest, DataIsRecordedAsByteArrays)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setTelemetry(&telemetry);
    Atom context = stage3D->context()->toAtom();
    const std::vector<uint8_t> oneFloat { 0, 0, 0x80, 0x3F };
    const std::vector<uint8_t> vertexProgram = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0").bytes();
    const std::vector<uint8_t> fragmentProgram = QelnAssembler(QelnProgramType::Fragment).code("mov oc, fc0").bytes();
    pondrak::embed::Report calls = run([&](Calls& call, Atom) {
        call(context, "configureBackBuffer", call.integer(32), call.integer(32), call.integer(0), pondrak::falseAtom);
        call(context, "setProgramConstantsFromVector", call.text("fragment"), call.integer(2),
            call.numbers({ 1, 0.5, 0, -2 }), call.integer(1));
        std::vector<uint8_t> register16;
        for (int i = 0; i < 4; ++i)
            register16.insert(register16.end(), oneFloat.begin(), oneFloat.end());
        call(context, "setProgramConstantsFromByteArray", call.text("vertex"), call.integer(0), call.integer(1),
            call.bytes(register16), call.integer(0));
        Atom indexBuffer = call(context, "createIndexBuffer", call.integer(3));
        call(indexBuffer, "uploadFromVector", call.indices({ 0, 1, 70000 }), call.integer(0), call.integer(3));
        call(indexBuffer, "uploadFromByteArray", call.bytes({ 9, 2, 1, 0 }), call.integer(0), call.integer(1),
            call.integer(2));
        Atom vertexBuffer = call(context, "createVertexBuffer", call.integer(2), call.integer(1));
        call(vertexBuffer, "uploadFromVector", call.numbers({ 0.25, -1 }), call.integer(0), call.integer(2));
        call(vertexBuffer, "uploadFromByteArray", call.bytes(oneFloat), call.integer(0), call.integer(1), call.integer(1));
        Atom program = call(context, "createProgram");
        call(program, "upload", call.bytes(vertexProgram), call.bytes(fragmentProgram));
        call(program, "dispose");
    });
    ASSERT_TRUE(calls.completed()) << calls.message;
    std::vector<std::string> names = telemetry.names();
    ASSERT_EQ(names,
        (std::vector<std::string> { ".3d.as.Context3D.configureBackBuffer", ".3d.as.Context3D.setProgramConstantsDouble",
            ".3d.as.Context3D.setProgramConstants", ".3d.as.Context3D.createIndexBuffer", ".3d.as.IndexBuffer.upload32",
            ".3d.as.IndexBuffer.upload16", ".3d.as.Context3D.createVertexBuffer", ".3d.as.VertexBuffer.uploadDouble",
            ".3d.as.VertexBuffer.upload", ".3d.as.Context3D.createProgram", ".3d.as.Program3D.upload",
            ".3d.as.Program3D.dispose" }));
    const std::vector<std::string> constantMembers { "programType", "firstRegister", "data", "numRegisters" };
    // 1, 0.5, 0 and -2 as little-endian doubles.
    std::vector<uint8_t> doubles { 0x04, 0x01, 0x04, 0x02 };
    std::vector<uint8_t> values = inlineBytes({ 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xC0 });
    doubles.insert(doubles.end(), values.begin(), values.end());
    doubles.insert(doubles.end(), { 0x04, 0x01 });
    EXPECT_EQ(telemetry.metrics[1].bytes, inlineObject("Context3D_setProgramConstantsDouble", constantMembers, doubles));
    std::vector<uint8_t> floats { 0x04, 0x00, 0x04, 0x00 };
    std::vector<uint8_t> ones;
    for (int i = 0; i < 4; ++i)
        ones.insert(ones.end(), oneFloat.begin(), oneFloat.end());
    values = inlineBytes(ones);
    floats.insert(floats.end(), values.begin(), values.end());
    floats.insert(floats.end(), { 0x04, 0x01 });
    EXPECT_EQ(telemetry.metrics[2].bytes, inlineObject("Context3D_setProgramConstants", constantMembers, floats));

    // Each upload names its buffer by the identity its creation reported, then the data.
    auto identityOf = [&](size_t created, const std::vector<uint8_t>& head) {
        const std::vector<uint8_t>& record = telemetry.metrics[created].bytes;
        return std::vector<uint8_t>(record.begin() + std::ptrdiff_t(head.size()), record.end());
    };
    std::vector<uint8_t> indexIdentity = identityOf(3, inlineObject("Context3D_createIndexBuffer", { "count", "resultId" }, { 0x04, 0x03 }));
    std::vector<uint8_t> upload32 = inlineBytes({ 0, 0, 0, 0, 1, 0, 0, 0, 0x70, 0x11, 0x01, 0 });
    upload32.insert(upload32.end(), { 0x04, 0x00, 0x04, 0x03 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[4].bytes,
                  inlineObject("IndexBuffer3D_upload32", { "indexBufferId", "source", "offset", "count" }, {}), indexIdentity),
        upload32);
    std::vector<uint8_t> upload16 = inlineBytes({ 9, 2, 1, 0 });
    upload16.insert(upload16.end(), { 0x04, 0x01, 0x04, 0x02 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[5].bytes,
                  inlineObject("IndexBuffer3D_upload16", { "indexBufferId", "source", "offset", "count" }, {}), indexIdentity),
        upload16);
    std::vector<uint8_t> vertexIdentity = identityOf(6,
        inlineObject("Context3D_createVertexBuffer", { "count", "dwordsPerVertex", "resultId" }, { 0x04, 0x02, 0x04, 0x01 }));
    // 0.25 and -1 as doubles.
    std::vector<uint8_t> uploadDouble = inlineBytes({ 0, 0, 0, 0, 0, 0, 0xD0, 0x3F, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF });
    uploadDouble.insert(uploadDouble.end(), { 0x04, 0x00, 0x04, 0x02 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[7].bytes,
                  inlineObject("VertexBuffer3D_uploadDouble", { "vertexBufferId", "source", "startVertex", "countVertices" }, {}),
                  vertexIdentity),
        uploadDouble);
    std::vector<uint8_t> upload = inlineBytes(oneFloat);
    upload.insert(upload.end(), { 0x04, 0x04, 0x04, 0x01, 0x04, 0x01 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[8].bytes,
                  inlineObject("VertexBuffer3D_upload", { "vertexBufferId", "src", "bytesPerVertex", "startVertex", "numVertices" }, {}),
                  vertexIdentity),
        upload);
    std::vector<uint8_t> programIdentity = identityOf(9, inlineObject("Context3D_createProgram", { "resultId" }, {}));
    std::vector<uint8_t> programs = inlineBytes(vertexProgram);
    values = inlineBytes(fragmentProgram);
    programs.insert(programs.end(), values.begin(), values.end());
    EXPECT_EQ(afterIdentity(telemetry.metrics[10].bytes,
                  inlineObject("Program3D_upload", { "programId", "vertexProgram", "fragmentProgram" }, {}), programIdentity),
        programs);
    EXPECT_EQ(afterIdentity(telemetry.metrics[11].bytes, inlineObject("Program3D_dispose", { "programId", "disposedByGC" }, {}),
                  programIdentity),
        (std::vector<uint8_t> { 0x02 }));
}

// A texture's upload records its data as the upload reads it, its source format, the texture's
// codec, the source's size and the level: bytes of a 2 x 2 texture as given; a 4 x 1 bitmap into
// the 2 x 2 level cropped to the level's two pixels a row, the second row zeros. A rectangle
// texture's record has no codec nor level. The identity is the one the disposal reports.
TEST_F(Context3DCaptureTest, TextureUploadsAreRecordedWithTheData)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    player->setTelemetry(&telemetry);
    Atom context = stage3D->context()->toAtom();
    std::vector<uint8_t> texels;
    for (uint8_t i = 1; i <= 16; ++i)
        texels.push_back(i);
    pondrak::embed::Report calls = run([&](Calls& call, Atom) {
        call(context, "configureBackBuffer", call.integer(32), call.integer(32), call.integer(0), pondrak::falseAtom);
        Atom texture = call(context, "createTexture", call.integer(2), call.integer(2), call.text("bgra"),
            pondrak::falseAtom, call.integer(0));
        call(texture, "uploadFromByteArray", call.bytes(texels), call.integer(0), call.integer(0));
        Atom wide = call.bitmap(4, 1);
        call(texture, "uploadFromBitmapData", wide, call.integer(0));
        call(texture, "dispose");
        Atom rectangle = call(context, "createRectangleTexture", call.integer(2), call.integer(1), call.text("bgra"),
            pondrak::falseAtom);
        call(rectangle, "uploadFromByteArray", call.bytes({ 9, 8, 7, 6, 5, 4, 3, 2 }), call.integer(0));
        call(rectangle, "dispose");
    });
    ASSERT_TRUE(calls.completed()) << calls.message;
    ASSERT_EQ(telemetry.names(),
        (std::vector<std::string> { ".3d.as.Context3D.configureBackBuffer", ".3d.as.Context3D.createTexture",
            ".3d.as.Texture.Upload", ".3d.as.Texture.Upload", ".3d.as.Texture.dispose",
            ".3d.as.Context3D.createRectangleTexture", ".3d.as.RectangleTexture.Upload",
            ".3d.as.RectangleTexture.dispose" }));
    auto identityOf = [&](size_t disposal, const char* className) {
        std::vector<uint8_t> head = inlineObject(className, { "textureId", "disposedByGC" }, {});
        const std::vector<uint8_t>& record = telemetry.metrics[disposal].bytes;
        return std::vector<uint8_t>(record.begin() + std::ptrdiff_t(head.size()), record.end() - 1);
    };
    const std::vector<std::string> members { "textureId", "srcdata", "srcbytesperline", "srcformat",
        "srccompressedformat", "srcw", "srch", "inverted", "miplevel" };
    std::vector<uint8_t> textureIdentity = identityOf(4, "Texture3D_dispose");
    // Format 1 ("bgra"), codec 0.
    std::vector<uint8_t> fromBytes = inlineBytes(texels);
    fromBytes.insert(fromBytes.end(), { 0x04, 0x08, 0x04, 0x01, 0x04, 0x00, 0x04, 0x02, 0x04, 0x02, 0x02, 0x04, 0x00 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[2].bytes, inlineObject("Texture3D_upload", members, {}), textureIdentity),
        fromBytes);
    // The bitmap (opaque black, 16 bytes a row) cropped to 8 bytes a row; its second row zeros.
    std::vector<uint8_t> fromBitmap = inlineBytes({ 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0 });
    fromBitmap.insert(fromBitmap.end(), { 0x04, 0x10, 0x04, 0x01, 0x04, 0x00, 0x04, 0x04, 0x04, 0x01, 0x02, 0x04, 0x00 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[3].bytes, inlineObject("Texture3D_upload", members, {}), textureIdentity),
        fromBitmap);
    std::vector<uint8_t> rectangleData = inlineBytes({ 9, 8, 7, 6, 5, 4, 3, 2 });
    rectangleData.insert(rectangleData.end(), { 0x04, 0x08, 0x04, 0x01, 0x04, 0x02, 0x04, 0x01, 0x02 });
    EXPECT_EQ(afterIdentity(telemetry.metrics[6].bytes,
                  inlineObject("RectangleTexture3D_upload",
                      { "textureId", "srcdata", "srcbytesperline", "srcformat", "srcw", "srch", "inverted" }, {}),
                  identityOf(7, "RectangleTexture3D_dispose")),
        rectangleData);
}

} // namespace
} // namespace player::testing
