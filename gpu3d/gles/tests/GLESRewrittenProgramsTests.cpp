// The rewriting passes keep what a program draws: each pair of programs is drawn as written and
// again after the rewrites the native accounting applies (the widest sets, those of the
// constrained profile), and the two read-backs must agree. The rewritten programs name the
// rewriter's own registers (scratch temporaries, literal constants); before upload they are
// moved to registers a content program may name (the last temporaries, the last four constants,
// which then hold the literal values), so that both draws go through the whole upload path.

#include "gpu3d/gles/tests/GLESTestSupport.h"
#include "gpu3d/qeln/NativeShaderEmitter.h"
#include "gpu3d/qeln/QelnRewriter.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

#include <set>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

constexpr uint32_t kRewriteSize = 64;

// Moves the rewriter's registers to content registers of the program's limits: scratch k to
// temporary (last - k), literal n to constant (last - 3 + n). A pass may read components of its
// scratch register that it never wrote (a move out of it under a narrower mask), which content
// validation refuses: each temporary standing in for one is first set whole. False when the
// program names a register no content program can stand in for (the address register).
bool moveToContentRegisters(std::vector<uint8_t>& program, QelnProgramType type, unsigned highestTemporaryUsed)
{
    const QelnLimits& limits = kQelnLimits[size_t(qelnLimitsRow(program[1], qelnLevelForProfile(ProfileStandard)))];
    unsigned constants = type == QelnProgramType::Vertex ? limits.vertexConstants : limits.fragmentConstants;
    std::set<uint16_t> standIns;
    auto move = [&](uint8_t& registerType, uint16_t& number) {
        if (registerType == QelnScratchTemporary) {
            EXPECT_GT(limits.temporaries - 1u - number, highestTemporaryUsed) << "scratch " << number;
            registerType = QelnTemporary;
            number = uint16_t(limits.temporaries - 1u - number);
            standIns.insert(number);
        } else if (registerType == QelnLiteralConstant) {
            registerType = QelnConstant;
            number = uint16_t(constants - 4u + (number & 3));
        }
        return registerType != QelnAddressRegister;
    };
    for (size_t index = 0; index < qelnTokenCount(program.size()); ++index) {
        uint8_t* bytes = program.data() + kQelnHeaderSize + index * kQelnTokenSize;
        QelnToken token = readQelnToken(bytes);
        const QelnOpcodeInfo& info = kQelnOpcodes[token.opcode];
        QelnDestination destination = QelnDestination::decode(token.destination);
        if (!(info.groups & QelnOpcodeGroup::NoDestination) && !move(destination.type, destination.number))
            return false;
        token.destination = destination.encode();
        for (uint64_t* field : { &token.source1, &token.source2 }) {
            QelnSource source = QelnSource::decode(*field);
            if (source.type == QelnSampler)
                continue;
            if (!move(source.type, source.number) || (source.indirect && source.indexType == QelnAddressRegister))
                return false;
            *field = source.encode();
        }
        writeQelnToken(bytes, token);
    }
    std::vector<uint8_t> settings(standIns.size() * kQelnTokenSize);
    size_t at = 0;
    for (uint16_t number : standIns) {
        QelnSource zero { uint16_t(constants - 4u), 0, kQelnIdentitySwizzle, QelnConstant, 0, 0, 0, false };
        writeQelnToken(settings.data() + at, { uint32_t(QelnOpcode::Mov), QelnDestination { number, kQelnFullMask, QelnTemporary }.encode(),
            zero.encode(), 0 });
        at += kQelnTokenSize;
    }
    program.insert(program.begin() + kQelnHeaderSize, settings.begin(), settings.end());
    return true;
}

// The program after the native accounting's rewrites, in content registers; empty when the
// rewrites leave it as it is.
std::vector<uint8_t> rewritten(const std::vector<uint8_t>& program, QelnProgramType type)
{
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    std::vector<uint8_t> result;
    EXPECT_TRUE(rewriteQelnProgram(program.data(), program.size(), nativeRewriteSet(type, true), result, summary));
    if (!result.empty())
        EXPECT_TRUE(moveToContentRegisters(result, type, 3)) << qelnTestDisassemble(result);
    return result;
}

// A quad over the back buffer whose corners carry four values each (attribute 1), the
// constants the programs read, and a 4 x 4 texture of distinct texels.
struct RewriteScene {
    explicit RewriteScene(std::string& reason)
        : context(makeContext(reason))
    {
        if (!context)
            return;
        EXPECT_TRUE(context->configureBackBuffer(kRewriteSize, kRewriteSize, 0, false));
        const float vertices[] = {
            -1, -1, 0.10f, 0.90f, 0.30f, 0.70f,
            1, -1, 0.80f, 0.20f, 0.60f, 0.40f,
            -1, 1, 0.50f, 0.60f, 0.90f, 0.20f,
            1, 1, 0.95f, 0.35f, 0.15f, 0.55f,
        };
        vertexBuffer = held.operator()<GLESVertexBuffer3D>(context->createVertexBuffer(4, 6, 0, 0));
        EXPECT_TRUE(vertexBuffer->upload(vertices, 0, 4));
        const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
        indexBuffer = held.operator()<GLESIndexBuffer3D>(context->createIndexBuffer(6, 0));
        EXPECT_TRUE(indexBuffer->upload(indices, 0, 6));
        std::vector<uint8_t> texels;
        for (uint32_t i = 0; i < 16; ++i)
            texels.insert(texels.end(), { uint8_t(i * 16), uint8_t(255 - i * 12), uint8_t((i * 77) & 255), 255 });
        texture = held.operator()<GLESTexture3D>(context->createTexture(4, 4, TextureFormatBgra, false, 0));
        EXPECT_TRUE(texture->upload(0, texels.data(), 16, TextureFormatBgra, 4, 4));
        context->setVertexBufferAt(0, vertexBuffer, 0, StreamFloat2);
        context->setVertexBufferAt(1, vertexBuffer, 2, StreamFloat4);
    }

    // Clears, draws the quad with the program and reads the back buffer back.
    std::vector<uint32_t> draw(GLESProgram3D* program, bool samples)
    {
        // Both stages read the same constants: divisors above one, a half, a 4 x 4 matrix of
        // small terms, values some corners hold exactly, and in the last four registers the
        // literal values.
        const float constants[] = {
            1.25f, 2.5f, 1.5f, 1.1f,
            0.3f, 0.6f, 0.9f, 1.0f,
            0.25f, 0.75f, 0.5f, 1.0f,
            0.5f, 0.5f, 0.5f, 0.5f,
            0.4f, 0.1f, -0.2f, 0.3f,
            0.2f, 0.5f, 0.1f, -0.1f,
            -0.3f, 0.2f, 0.6f, 0.2f,
            0.1f, 0.1f, 0.2f, 0.4f,
            0.10f, 0.20f, 0.90f, 0.55f,
            3.0f, -1.0f, 1.5f, 2.0f,
        };
        const int64_t registers = sizeof(constants) / sizeof(float) / 4;
        EXPECT_TRUE(context->setProgramConstants(0, constants, 0, registers));
        EXPECT_TRUE(context->setProgramConstants(1, constants, 0, registers));
        EXPECT_TRUE(context->setProgramConstants(0, &kQelnLiterals[0][0], 124, 4));
        EXPECT_TRUE(context->setProgramConstants(1, &kQelnLiterals[0][0], 24, 4));
        context->setProgram(program);
        // A texture where the program samples none would refuse the draw.
        context->setTextureAt(0, samples ? texture : nullptr);
        EXPECT_TRUE(context->clear(0.2f, 0.3f, 0.4f, 1, 1, 0, ClearAll));
        EXPECT_TRUE(context->drawTriangles(indexBuffer, -1, 0));
        std::vector<uint32_t> pixels(kRewriteSize * kRewriteSize);
        EXPECT_TRUE(context->drawToBitmapData({ pixels.data(), kRewriteSize, kRewriteSize, kRewriteSize, 1 }));
        return pixels;
    }

    Held held;
    std::unique_ptr<GLESContext3D> context;
    GLESTexture3D* texture { nullptr };
    GLESVertexBuffer3D* vertexBuffer { nullptr };
    GLESIndexBuffer3D* indexBuffer { nullptr };
};

constexpr const char* kPassVertex = "mov op, va0\nmov v0, va1\nmov v1, va1.yzwx";
constexpr const char* kPassFragment = "mov oc, v0";

} // namespace

// Constants used by the cases: vc0/fc0 divisors above one, vc1/fc1 a colour, vc2/fc2 a
// texture coordinate, vc3/fc3 halves, vc4-vc7/fc4-fc7 a matrix, vc8/fc8 values some corners
// hold exactly, vc9/fc9 a spread that sends values below zero and above one.
TEST(GLESRewrittenPrograms, DrawTheSamePixelsAsTheProgramsAsWritten)
{
    std::string reason;
    RewriteScene scene(reason);
    if (!scene.context)
        GTEST_SKIP() << "no headless GL context here: " << reason;
    struct Case {
        const char* name;
        const char* vertex;
        const char* fragment;
    };
    const Case cases[] = {
        // Vertex rewrites.
        { "divide", "mov op, va0\nmov vt0, vc0\ndiv v0, va1, vt0", kPassFragment },
        { "saturate", "mov op, va0\nmul vt0, va1, vc9\nsat vt1, vt0\nmul v0, vt1, vc3", kPassFragment },
        { "normalise into its own source",
            "mov op, va0\nsub vt0, va1, vc3\nnrm vt0.xyz, vt0\nmul vt0.xyz, vt0, vc3\nadd v0.xyz, vt0, vc3\nmov v0.w, vc1.w",
            kPassFragment },
        { "square root", "mov op, va0\nsqt v0, va1", kPassFragment },
        { "two attribute sources", "mov op, va0\nmul v0, va1, va1.yzwx", kPassFragment },
        { "reciprocal of an unreplicated swizzle", "mov op, va0\nrcp vt0, va1.wzyx\nmul v0, vt0, vc3", kPassFragment },
        { "reciprocal square root of an unreplicated swizzle", "mov op, va0\nrsq vt0, va1.yxwz\nmul v0, vt0, vc3",
            kPassFragment },
        { "power of unreplicated swizzles", "mov op, va0\npow v0, va1.zwxy, vc0", kPassFragment },
        { "logarithm of an unreplicated swizzle", "mov op, va0\nlog vt0, va1.yzwx\nmul v0, vt0, vc4.zzzz", kPassFragment },
        { "exponential of an unreplicated swizzle", "mov op, va0\nexp vt0, va1.yxwz\nmul v0, vt0, vc3", kPassFragment },
        { "cross product of swizzled sources",
            "mov op, va0\nmov vt0, vc1\ncrs vt0.xyz, va1.yzxw, vc1\nmul vt0.xyz, vt0, vc3\nadd v0.xyz, vt0, vc3\nmov v0.w, vc1.w",
            kPassFragment },
        { "power into its exponent's register", "mov op, va0\nmov vt0, vc1\npow vt0, va1, vt0\nmov v0, vt0", kPassFragment },
        { "cross product into its own source",
            "mov op, va0\nmov vt0, va1\ncrs vt0.xyz, vt0, vc1\nmul vt0.xyz, vt0, vc3\nadd v0.xyz, vt0, vc3\nmov v0.w, vc1.w",
            kPassFragment },
        { "matrix into its own source", "mov op, va0\nmov vt0, va1\nm44 vt0, vt0, vc4\nadd v0, vt0, vc3", kPassFragment },
        { "a matrix of part of a vector",
            "mov op, va0\nmov vt0, vc1\nm44 vt0.xy, va1, vc4\nadd v0, vt0, vc3", kPassFragment },
        { "comparisons", "mov op, va0\nseq vt0, va1, vc8\nsne vt1, va1.yzwx, vc8\nmul vt1, vt1, vc3\n"
                         "add vt0, vt0, vt1\nslt vt1, va1, vc3\nmul vt1, vt1, vc2\nadd vt0, vt0, vt1\nmul v0, vt0, vc3",
            kPassFragment },
        // Fragment rewrites.
        { "matrices", kPassVertex, "mov ft1, fc3\nmov ft2, fc1\nm44 ft0, v0, fc4\nm33 ft1.xyz, v1, fc4\nm43 ft2.xyz, v0, fc5\nadd ft0.xyz, ft0, ft1\n"
                                   "add ft0.xyz, ft0, ft2\nadd oc, ft0, fc3" },
        { "normalise", kPassVertex, "sub ft0, v0, fc3\nnrm ft0.xyz, ft0\nmul ft0.xyz, ft0, fc3\nadd ft0.xyz, ft0, fc3\nmov oc, ft0" },
        { "divide and square root", kPassVertex, "mov ft0, fc0\ndiv ft0, v0, ft0\nsqt ft1, ft0\nmov oc, ft1" },
        { "textures: masks, swizzled and constant coordinates", kPassVertex,
            "mov ft0, fc3\ntex ft0.xy, v0, fs0 <2d,linear,mipnone,clamp>\ntex ft1, v1.yxzw, fs0 <2d,linear,mipnone,clamp>\n"
            "mul ft0, ft0, ft1\ntex ft2, fc2, fs0 <2d,linear,mipnone,clamp>\nmul ft2, ft2, fc3\nadd oc, ft0, ft2" },
        { "kill", kPassVertex, "sub ft0, v0, fc3\nkil ft0.x\nmov oc, v1" },
        { "functions of unreplicated swizzles", kPassVertex,
            "rcp ft0, v0.wzyx\nmul ft0, ft0, v1\nrsq ft1, v0.yxwz\nmul ft1, ft1, fc2\npow ft2, v0.zwxy, fc0\n"
            "log ft3, v1\nmul ft3, ft3, fc4.zzzz\nmul ft0, ft0, ft1\nadd ft0, ft0, ft2\nadd ft0, ft0, ft3\nmul oc, ft0, fc3" },
        { "two varying sources", kPassVertex, "mul ft0, v0, v1\nmov oc, ft0" },
        { "cross products", kPassVertex,
            "mov ft0, fc1\ncrs ft0.xyz, v0.yzxw, fc1\nmov ft1, v1\ncrs ft1.xyz, ft1, fc1\nadd ft0.xyz, ft0, ft1\nmul ft0.xyz, ft0, fc3\n"
            "add ft0.xyz, ft0, fc3\nmov ft0.w, fc1.w\nmov oc, ft0" },
        { "output written by arithmetic", kPassVertex, "add oc, v0, fc4" },
        { "output moved through a swizzle", kPassVertex, "mov oc, v0.yxzw" },
        { "power into its exponent's register", kPassVertex, "mov ft0, fc1\npow ft0, v0, ft0\nmov oc, ft0" },
        { "swizzles outside the native set", kPassVertex,
            "mov ft0, v1\nadd ft0.xy, v0.yxzw, fc4\nmul ft1, v0.xxyy, fc3\nadd ft0, ft0, ft1\nmul oc, ft0, fc3" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex).code(c.vertex).bytes();
        std::vector<uint8_t> fragment = QelnAssembler(QelnProgramType::Fragment).code(c.fragment).bytes();
        std::vector<uint8_t> vertexRewritten = rewritten(vertex, QelnProgramType::Vertex);
        std::vector<uint8_t> fragmentRewritten = rewritten(fragment, QelnProgramType::Fragment);
        EXPECT_FALSE(vertexRewritten.empty() && fragmentRewritten.empty()) << "nothing was rewritten";
        if (vertexRewritten.empty())
            vertexRewritten = vertex;
        if (fragmentRewritten.empty())
            fragmentRewritten = fragment;
        std::string message;
        GLESProgram3D* asWritten = makeProgram(*scene.context, scene.held, vertex, fragment, &message);
        EXPECT_NE(asWritten, nullptr) << message;
        GLESProgram3D* afterRewrites = makeProgram(*scene.context, scene.held, vertexRewritten, fragmentRewritten, &message);
        EXPECT_NE(afterRewrites, nullptr) << message << "\n"
                                          << qelnTestDisassemble(vertexRewritten) << "\n"
                                          << qelnTestDisassemble(fragmentRewritten);
        if (!asWritten || !afterRewrites)
            continue;
        bool samples = std::string(c.fragment).find("fs0") != std::string::npos;
        std::vector<uint32_t> expected = scene.draw(asWritten, samples);
        std::vector<uint32_t> got = scene.draw(afterRewrites, samples);
        // The picture must vary, or agreeing would show little.
        EXPECT_GE(std::set<uint32_t>(expected.begin(), expected.end()).size(), 8u);
        // The rewrites may turn a division into a reciprocal and a product, and so on: the
        // floats may differ in their last bits, a level of 255 at most.
        int largest = 0;
        size_t worst = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            int difference = largestChannelDifference(expected[i], got[i]);
            if (difference > largest) {
                largest = difference;
                worst = i;
            }
        }
        EXPECT_LE(largest, 1) << "at " << worst % kRewriteSize << "," << worst / kRewriteSize << std::hex << ": " << got[worst]
                              << " where the program as written draws " << expected[worst] << "\n"
                              << qelnTestDisassemble(vertexRewritten) << "\n"
                              << qelnTestDisassemble(fragmentRewritten);
    }
}
