/*
 * Exercises the state, limits and draw validation of the 3D context through a fake backend, and
 * the null context's answers. DrawSetup builds a context whose draw succeeds; the draw tests then
 * spoil one condition at a time and compare the error the validation raises. Errors are observed
 * through a RecordingThrower, which stores the id, class and message passed to it. Programs are
 * assembled from short source strings straight into summaries. Script-side references live in
 * ScriptReferences, which has to be declared before the context so that it is destroyed after it.
 */
#include "gpu3d/engine/Context3DBase.h"
#include "gpu3d/engine/NullContext3D.h"
#include "gpu3d/engine/tests/FakeContext3D.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"

#include <gtest/gtest.h>

#include <functional>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

// The script objects' references, dropped after the context has gone.
struct ScriptReferences {
    // Gives back one reference per held entry, so a resource must be held once for each reference
    // the test owns.
    ~ScriptReferences()
    {
        for (Resource3D* resource : held)
            Resource3D::release(resource);
    }
    // Takes charge of the reference a create call returns. The cast is unchecked, so T must match
    // what the context really created.
    template<typename T> T* hold(Resource3D* resource)
    {
        held.push_back(resource);
        return static_cast<T*>(resource);
    }
    std::vector<Resource3D*> held;
};

// Fills the summary in place and does not touch the context. Sampler declarations reach the
// sampler records through setProgram, so a test that samples binds the program after this call.
void summarise(const std::string& code, QelnProgramType type, QelnProgramSummary& summary)
{
    std::vector<uint8_t> program = QelnAssembler(type, 2).code(code).bytes();
    summarizeQelnProgram(program.data(), program.size(), summary);
}

// A context ready to draw two triangles from a four-vertex buffer into a cleared back buffer.
struct DrawSetup {
    explicit DrawSetup(int32_t profile = ProfileStandard)
        : context(profile)
    {
        // The last argument leaves out the depth buffer, which the depth output case below depends
        // on for its 3776.
        EXPECT_TRUE(context.configureBackBuffer(64, 64, 0, false));
        program = references.hold<Program3DResource>(context.createProgram());
        summarise("mov op, va0\nmov v0, va0", QelnProgramType::Vertex, program->vertexSummary);
        summarise("mov oc, v0", QelnProgramType::Fragment, program->fragmentSummary);
        context.setProgram(program);
        indexBuffer = references.hold<IndexBuffer3DResource>(context.createIndexBuffer(6, 0));
        // Two triangles that together use vertices 0 to 3, exactly the four the vertex buffer
        // holds.
        const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
        EXPECT_TRUE(indexBuffer->recordUpload(indices, 0, 6));
        // Each vertex has three values, which a Float3 stream at offset 0 fills completely. The
        // offset case later fails because 1 + 3 is more than 3.
        vertexBuffer = references.hold<VertexBuffer3DResource>(context.createVertexBuffer(4, 3, 0, 0));
        // Only the upload tracking is told about the four vertices; no vertex data is supplied, as
        // validation needs the range alone.
        EXPECT_TRUE(vertexBuffer->pendingRanges().markUploaded(0, 4));
        context.setVertexBufferAt(0, vertexBuffer, 0, StreamFloat3);
        // A draw needs a clear first, and present uses that clear up, so this comes after the back
        // buffer is configured.
        EXPECT_TRUE(context.clear(0, 0, 0, 1, 1, 0, ClearAll));
    }

    // Returns a texture that counts as fully uploaded. A size of 16 has 5 mip levels and 32 has 6,
    // so marking eight levels covers both sizes used here.
    FakeTexture* texture(uint32_t size = 16, uint32_t format = TextureFormatBgra)
    {
        auto* t = references.hold<FakeTexture>(context.createTexture(size, size, format, false, 0));
        t->ensureStorage(false);
        for (uint32_t level = 0; level < 8; ++level)
            t->levelUploaded(level);
        return t;
    }

    // The error the draw raises when the script checks it again, 0 when it draws.
    int32_t drawError(Context3DErrorClass* errorClass = nullptr, std::string* message = nullptr)
    {
        // A successful draw returns at once and leaves both output arguments as the caller set
        // them.
        if (context.drawTriangles(indexBuffer, numTriangles, firstIndex))
            return 0;
        RecordingThrower thrower;
        // The draw above had no thrower, so the checks run again on the same state to capture the
        // error. The state must not be changed between the two calls.
        context.validateDraw(context.mutableState(), &thrower);
        if (errorClass)
            *errorClass = thrower.thrownClass;
        if (message)
            *message = thrower.thrownMessage;
        return thrower.thrownId;
    }

    // Members are destroyed in reverse order, so the context goes first and these references are
    // released afterwards. Moving this below the context would turn that order round.
    ScriptReferences references;
    FakeContext3D context;
    // With -1 the draw is not cut to a number of triangles: the case that spoils only the sixth
    // index is still caught.
    int64_t numTriangles { -1 };
    uint32_t firstIndex { 0 };
    Program3DResource* program;
    IndexBuffer3DResource* indexBuffer;
    VertexBuffer3DResource* vertexBuffer;
};

} // namespace

// Each side must lie within 32 to 2048, and an anti-alias value of 8 passes while 9 is refused.
// Values on both sides of each limit are tried.
TEST(Context3DBase, BackBufferConfiguration)
{
    FakeContext3D context;
    EXPECT_TRUE(context.configureBackBuffer(64, 64, 0, false));
    EXPECT_FALSE(context.configureBackBuffer(31, 64, 0, false));
    EXPECT_EQ(context.backBufferWidth(), 0u) << "a refusal leaves the back buffer unconfigured";
    struct Case {
        uint32_t width, height, antiAlias;
        bool accepted;
    };
    const Case cases[] = {
        { 32, 32, 0, true }, { 2048, 2048, 8, true }, { 64, 64, 9, false }, { 2049, 64, 0, false },
        { 64, 31, 0, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(context.configureBackBuffer(c.width, c.height, c.antiAlias, true), c.accepted) << c.width;
    ASSERT_TRUE(context.configureBackBuffer(128, 96, 2, true));
    // A marker that a real reconfiguration would overwrite. Finding 7 afterwards shows that the
    // repeated call returned true without rebuilding the target.
    context.mutableState().activeTarget.width = 7;
    EXPECT_TRUE(context.configureBackBuffer(128, 96, 2, true));
    EXPECT_EQ(context.state().activeTarget.width, 7u) << "the same configuration changes nothing";

    // Out-of-range maxima are clamped, not refused: 10 rises to 32 and 100000 falls to 2048.
    context.setMaxBackBufferWidth(10);
    EXPECT_EQ(context.getMaxBackBufferWidth(), 32u);
    context.setMaxBackBufferWidth(100000);
    EXPECT_EQ(context.getMaxBackBufferWidth(), 2048u);
    EXPECT_TRUE(context.isBackBufferHeightSupported(2048));
    EXPECT_FALSE(context.isBackBufferHeightSupported(2049));
}

TEST(Context3DBase, StencilFacesAndModes)
{
    FakeContext3D context;
    context.configureBackBuffer(64, 64, 0, true);
    // Naming no face is refused, and the mode staying 0 shows that the state was left alone.
    EXPECT_FALSE(context.setStencilActions(FaceNone, CompareEqual, 1, 1, 1));
    EXPECT_EQ(context.state().stencilMode(), 0u);
    EXPECT_TRUE(context.setStencilActions(FaceFrontAndBack, CompareEqual, 0, 0, 7));
    EXPECT_EQ(context.state().frontStencil.actionOnBothPass, 7u);
    EXPECT_EQ(context.state().stencilMode(), 1u);
    // Only the front face changes, so the two faces now differ and the mode goes from 1 to 3.
    // Culling then removes one of them: mode 2 with the back culled, mode 1 with the front culled.
    context.setStencilActions(FaceFront, CompareLess, 0, 0, 0);
    EXPECT_EQ(context.state().stencilMode(), 3u);
    context.setCulling(FaceBack);
    EXPECT_EQ(context.state().stencilMode(), 2u);
    context.setCulling(FaceFront);
    EXPECT_EQ(context.state().stencilMode(), 1u);

    // The reference is cut to 8 bits, 0x1FF to 0xFF, and by default the 0x0F mask is not applied
    // to it.
    context.setStencilReferenceValue(0x1FF, 0x0F, 0xF0);
    EXPECT_EQ(context.state().stencilReference, 0xFFu);
    Context3DCompatibility masked;
    masked.unmaskedStencilReference = false;
    context.setCompatibility(masked);
    // The value is set again under the changed compatibility, where the mask does apply: 0xFF &
    // 0x0F is 0x0F.
    context.setStencilReferenceValue(0x1FF, 0x0F, 0xF0);
    EXPECT_EQ(context.state().stencilReference, 0x0Fu);
}

TEST(Context3DBase, SamplerStatesMergeWithProgramDeclarations)
{
    ScriptReferences references;
    FakeContext3D context;
    auto* program = references.hold<Program3DResource>(context.createProgram());
    // The source names fs2, so the declaration must show up in record 2 while record 3 stays
    // undeclared.
    summarise("tex ft0, v0, fs2 <cube,linear,miplinear,format=1>\nmov oc, ft0", QelnProgramType::Fragment,
        program->fragmentSummary);
    context.setProgram(program);
    SamplerRecord record = context.state().samplers[2];
    EXPECT_TRUE(record.declared());
    EXPECT_EQ(record.dimension(), 1u);
    EXPECT_EQ(record.mip(), 2u);
    // Script sampler state replaces wrap and mip: wrap becomes 1 and the declared mip of 2 drops
    // to 0.
    context.setSamplerStateAt(2, 1, 0, 0);
    record = context.state().samplers[2];
    EXPECT_EQ(record.dimension(), 1u) << "the program's dimension and format stay";
    EXPECT_EQ(record.format(), 1u);
    EXPECT_EQ(record.wrap(), 1u);
    EXPECT_EQ(record.mip(), 0u);
    // Binding the program that is already bound must not be skipped as a no-op, because it puts
    // the declared sampler values back.
    context.setProgram(program);
    EXPECT_EQ(context.state().samplers[2].wrap(), 0u) << "a declaration without the ignore flag wins again";
    EXPECT_FALSE(context.state().samplers[3].declared());

    RecordingThrower thrower;
    EXPECT_FALSE(context.setSamplerStateAt(16, 0, 0, 0, &thrower));
    EXPECT_EQ(thrower.thrownId, 2006);
    EXPECT_EQ(thrower.thrownClass, Context3DErrorClass::RangeError);
}

TEST(Context3DBase, ConstantBanks)
{
    FakeContext3D context;
    // Sixteen values are four registers of four, enough for the two registers that the largest
    // case reads.
    std::vector<double> data(16, 2.5);
    struct Case {
        uint32_t type;
        int64_t first, count;
        bool accepted;
    };
    // The bound applies to first plus count. Bank 0 ends at 250 registers, so 248 + 2 fits and 249
    // + 2 does not; bank 1 ends at 200.
    const Case cases[] = {
        { 0, 248, 2, true }, { 0, 249, 2, false }, { 1, 198, 2, true }, { 1, 199, 2, false }, { 1, -1, 1, false },
    };
    for (const Case& c : cases) {
        RecordingThrower thrower;
        EXPECT_EQ(context.setProgramConstantsFromVector(c.type, data.data(), c.first, c.count, &thrower), c.accepted);
        EXPECT_EQ(thrower.thrownId, c.accepted ? 0 : 2006) << c.first;
    }
    // Register 249 is the second one written by the accepted first case, so this also checks that
    // the last register can be reached.
    EXPECT_EQ(context.state().vertexConstants[249][3], 2.5f);
    EXPECT_FALSE(context.setProgramConstantsFromVector(2, data.data(), 0, 1));
}

TEST(Context3DBase, DrawCallsAndPresents)
{
    DrawSetup setup;
    FakeContext3D& context = setup.context;
    // The assertion stops at the first refusal, so an early limit gives one failure instead of
    // thousands.
    for (int i = 0; i < 32768; ++i)
        ASSERT_TRUE(context.countDrawCall());
    EXPECT_FALSE(context.countDrawCall()) << "the 32769th draw before a present";

    RecordingThrower thrower;
    bool first = true;
    // The second argument makes a missing clear an error. It passes here because the setup
    // cleared, and the present also resets the draw count to 0.
    context.present(&thrower, true, first);
    EXPECT_EQ(thrower.thrownId, 0);
    EXPECT_TRUE(first);
    EXPECT_EQ(context.drawCalls(), 0u);
    EXPECT_EQ(context.presentCount(), 1u);

    // With the flag false, a present without a clear is still accepted and counted, and the last
    // argument reports the missing clear.
    context.present(&thrower, false, first);
    EXPECT_FALSE(first) << "nothing was cleared since the last present";
    EXPECT_EQ(context.presentCount(), 2u);
    context.present(&thrower, true, first);
    EXPECT_EQ(thrower.thrownId, 3692);
    EXPECT_EQ(context.presentCount(), 2u) << "a refused present counts nothing";
    // Without a thrower the count stays at 2, although the same flag with a thrower was counted
    // above.
    context.present(nullptr, false, first);
    EXPECT_EQ(context.presentCount(), 2u);
}

TEST(Context3DBase, ResourceLimitsAndIds)
{
    // The limit on the number of textures depends on the version: 76 stops at 4096, while 77
    // accepts all 5000 attempts.
    for (int32_t version : { 76, 77 }) {
        FakeContext3D context(ProfileStandard, version);
        int accepted = 0;
        for (int i = 0; i < 5000; ++i)
            accepted += context.reserveResource(ResourceKindTexture, 16);
        EXPECT_EQ(accepted, version == 76 ? 4096 : 5000) << version;
    }
    FakeContext3D context;
    // One byte more than 2^24 is refused for a program.
    EXPECT_FALSE(context.reserveResource(ResourceKindProgram, 16777217));
    EXPECT_TRUE(context.reserveResource(ResourceKindVideoTexture, 1));
    EXPECT_TRUE(context.reserveResource(ResourceKindVertexBuffer, 100));
    EXPECT_EQ(context.totalGPUMemory(), 100.0) << "video textures are left out";
    context.releaseResourceMemory(ResourceKindVertexBuffer, 100);
    EXPECT_EQ(context.totalGPUMemory(), 0.0);
    // Ids wrap from 4294967294 to 1, so this step yields neither 0 nor 4294967295.
    EXPECT_EQ(followingResourceId(4294967293u), 4294967294u);
    EXPECT_EQ(followingResourceId(4294967294u), 1u);
}

TEST(Context3DBase, ReferencesAndShutdown)
{
    ScriptReferences references;
    FakeContext3D context;
    // The creation reference belongs to the script side, so a count of 2 means that exactly one
    // binding holds the buffer.
    Resource3D* buffer = references.hold<Resource3D>(context.createVertexBuffer(4, 4, 0, 0));
    context.setVertexBufferAt(3, buffer, 0, StreamFloat4);
    EXPECT_EQ(buffer->refCount(), 2u);
    // Only the offset differs here. The binding's old reference must be given back when the new
    // one is taken, or the count would climb to 3 and the buffer would never be freed.
    context.setVertexBufferAt(3, buffer, 1, StreamFloat4);
    EXPECT_EQ(buffer->refCount(), 2u) << "rebinding the same buffer";
    context.setVertexBufferAt(3, nullptr, 0, StreamFloat4);
    EXPECT_EQ(buffer->refCount(), 1u);
    EXPECT_EQ(context.state().streams[3].format, 0u);
    // Bound again so that shutdown has a reference of its own to drop. The owner must be cleared
    // too, because the script's last release comes after the context is destroyed.
    context.setVertexBufferAt(3, buffer, 0, StreamFloat4);
    context.shutdown();
    EXPECT_EQ(buffer->refCount(), 1u);
    EXPECT_EQ(buffer->owner(), nullptr) << "a resource outliving its context is detached";
    EXPECT_TRUE(context.liveResources().empty());
}

TEST(Context3DBase, DrawChecksInOrder)
{
    struct Case {
        const char* name;
        std::function<void(DrawSetup&)> change;
        int32_t id;
        Context3DErrorClass errorClass;
    };
    const auto E = Context3DErrorClass::Error;
    const auto R = Context3DErrorClass::RangeError;
    // Each case breaks one condition of a ready draw. Starting at index 1, two triangles need 1 +
    // 6 = 7 indices of 6, hence 3603. The huge triangle count would also overrun the buffer, so
    // expecting 3602 fixes the order of those checks. A scissor at x 64 misses the 64-pixel
    // target, while one at 63, 63 still overlaps it by a pixel and draws.
    const Case cases[] = {
        { "a ready draw", [](DrawSetup&) {}, 0, E },
        { "back buffer unconfigured", [](DrawSetup& s) { s.context.configureBackBuffer(1, 1, 0, false); }, 3698, E },
        { "not cleared", [](DrawSetup& s) {
             bool first;
             RecordingThrower t;
             // Presenting uses up the clear made by the setup, and no new one follows.
             s.context.present(&t, false, first);
         },
            3692, E },
        { "no program", [](DrawSetup& s) { s.context.setProgram(nullptr); }, 3600, E },
        { "index buffer not uploaded", [](DrawSetup& s) { s.indexBuffer->pendingRanges().reset(6); }, 3601, E },
        { "triangles beyond the buffer", [](DrawSetup& s) { s.firstIndex = 1, s.numTriangles = 2; }, 3603, R },
        { "two triangles from the start", [](DrawSetup& s) { s.numTriangles = 2; }, 0, E },
        { "too many triangles to be sane", [](DrawSetup& s) { s.numTriangles = 0x1000000; }, 3602, E },
        { "stream set but not read", [](DrawSetup& s) { s.context.setVertexBufferAt(1, s.vertexBuffer, 0, StreamFloat1); },
            3607, E },
        { "stream read but not set", [](DrawSetup& s) { s.context.setVertexBufferAt(0, nullptr, 0, 0); }, 3611, E },
        { "too few vertices", [](DrawSetup& s) {
             // Replaces the last index with 4, one past the four vertices available.
             const uint16_t indices[] = { 4 };
             s.indexBuffer->recordUpload(indices, 5, 1);
         },
            3609, R },
        { "vertex buffer not uploaded", [](DrawSetup& s) { s.vertexBuffer->pendingRanges().reset(4); }, 3608, E },
        { "stream offset beyond the vertex", [](DrawSetup& s) {
             s.context.setVertexBufferAt(0, s.vertexBuffer, 1, StreamFloat3);
         },
            3610, R },
        { "texture bound but unused", [](DrawSetup& s) { s.context.setTextureAt(5, s.texture()); }, 3697, E },
        { "scissor outside", [](DrawSetup& s) { s.context.setScissorRectangle(64, 0, 10, 10); }, 3706, E },
        { "scissor inside", [](DrawSetup& s) { s.context.setScissorRectangle(63, 63, 10, 10); }, 0, E },
    };
    for (const Case& c : cases) {
        // A fresh setup for each case keeps one case's damage out of the next.
        DrawSetup setup;
        c.change(setup);
        Context3DErrorClass errorClass = E;
        EXPECT_EQ(setup.drawError(&errorClass), c.id) << c.name;
        // When the draw succeeds, drawError never writes the class, so there is nothing to
        // compare.
        if (c.id) {
            EXPECT_EQ(errorClass, c.errorClass) << c.name;
        }
    }
}

TEST(Context3DBase, DrawChecksOfTexturesAndTargets)
{
    struct Case {
        const char* name;
        const char* fragment;
        std::function<void(DrawSetup&)> change;
        int32_t id;
        // Null where only the error id is checked.
        const char* message;
    };
    const Case cases[] = {
        { "a sampled texture", "tex ft0, v0, fs0 <2d,linear>\nmov oc, ft0",
            [](DrawSetup& s) { s.context.setTextureAt(0, s.texture()); }, 0, nullptr },
        { "a cube that repeats", "tex ft0, v0, fs0 <cube,linear>\nmov oc, ft0",
            [](DrawSetup& s) {
                auto* cube = s.references.hold<FakeCubeTexture>(s.context.createCubeTexture(16, 1, false, 0));
                s.context.setTextureAt(0, cube);
                s.context.setSamplerStateAt(0, 1, 1, 0);
                s.context.mutableState().samplers[0].bits |= uint64_t(4) << 48;
            },
            3753, nullptr },
        { "a 2D sampler on a cube", "tex ft0, v0, fs0 <2d,linear>\nmov oc, ft0",
            [](DrawSetup& s) {
                // The case uploads no level of this cube, yet the expected error is the one for
                // the mismatched dimension.
                s.context.setTextureAt(0, s.references.hold<Resource3D>(s.context.createCubeTexture(16, 1, false, 0)));
            },
            3754, nullptr },
        { "incomplete mip chain", "tex ft0, v0, fs0 <2d,linear,miplinear>\nmov oc, ft0",
            [](DrawSetup& s) {
                // Built by hand because the setup's helper would mark every level. A 16 x 16
                // texture has 5 levels, and only level 0 is present for a sampler that asks for
                // mips.
                auto* t = s.references.hold<FakeTexture>(s.context.createTexture(16, 16, 1, false, 0));
                t->ensureStorage(false);
                t->levelUploaded(0);
                s.context.setTextureAt(0, t);
            },
            3700, nullptr },
        { "read mode of a float texture", "tex ft0, v0, fs0 <2d,linear>\nmov oc, ft0",
            [](DrawSetup& s) { s.context.setTextureAt(0, s.texture(16, TextureFormatRFloat)); }, 3763,
            "Sampler 0 binds a texture that that does not match the read mode specified in QELN. Reading compressed "
            "or single/dual channel textures must be explicitly declared." },
        { "one texture, two wraps", "tex ft0, v0, fs0 <2d,linear>\ntex ft1, v0, fs1 <2d,linear,repeat>\nadd oc, ft0, ft1",
            [](DrawSetup& s) {
                // The same texture has to go into both slots, since the rule compares samplers
                // that share one. The message names the later sampler first.
                FakeTexture* t = s.texture();
                s.context.setTextureAt(0, t);
                s.context.setTextureAt(1, t);
            },
            3695,
            "A texture can only be bound to multiple samplers if the samplers also have the exact same properties. "
            "Mismatch at samplers 1 and 0." },
        { "render target sampled", "tex ft0, v0, fs5 <2d,linear>\nmov oc, ft0",
            [](DrawSetup& s) {
                FakeTexture* t = s.texture();
                s.context.setTextureAt(5, t);
                s.context.setRenderToTexture(t, false, 0, 0, 0);
                // The setup cleared the back buffer, not this texture, so the new target gets its
                // own clear before the draw is checked.
                s.context.clear(0, 0, 0, 1, 1, 0, ClearAll);
            },
            3604, "Sampler 5 binds a texture that is also bound for render to texture." },
        { "second target without a second output", "mov oc, v0",
            [](DrawSetup& s) {
                s.context.setRenderToTexture(s.texture(), false, 0, 0, 0);
                s.context.setRenderToTexture(s.texture(), false, 0, 0, 1);
                s.context.clear(0, 0, 0, 1, 1, 0, ClearAll);
            },
            3774, nullptr },
        { "targets of different sizes", "mov oc, v0\nmov oc1, v0",
            [](DrawSetup& s) {
                // No clear follows, so the size mismatch is expected ahead of the error for an
                // uncleared target.
                s.context.setRenderToTexture(s.texture(16), false, 0, 0, 0);
                s.context.setRenderToTexture(s.texture(32), false, 0, 0, 1);
            },
            3729, nullptr },
        { "same bytes per pixel", "mov oc, v0\nmov oc1, v0",
            [](DrawSetup& s) {
                // The two formats differ, but both take 4 bytes per pixel, and that is enough for
                // them to be targets together.
                s.context.setRenderToTexture(s.texture(16, TextureFormatBgra), false, 0, 0, 0);
                s.context.setRenderToTexture(s.texture(16, TextureFormatRFloat), false, 0, 0, 1);
                s.context.clear(0, 0, 0, 1, 1, 0, ClearAll);
            },
            0, nullptr },
        { "depth output without a depth buffer", "mov od.x, v0.z\nmov oc, v0", [](DrawSetup&) {}, 3776, nullptr },
    };
    for (const Case& c : cases) {
        DrawSetup setup;
        summarise(c.fragment, QelnProgramType::Fragment, setup.program->fragmentSummary);
        // Binds the rewritten program before the case makes its changes; done afterwards, it would
        // reset sampler state that a case has set.
        setup.context.setProgram(setup.program);
        c.change(setup);
        std::string message;
        EXPECT_EQ(setup.drawError(nullptr, &message), c.id) << c.name << ": " << message;
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.name;
        }
    }
}

TEST(Context3DBase, AnisotropicFilteringWithoutMipsDrawsLinear)
{
    DrawSetup setup;
    summarise("tex ft0, v0, fs0 <2d,filter=5>\nmov oc, ft0", QelnProgramType::Fragment, setup.program->fragmentSummary);
    setup.context.setProgram(setup.program);
    setup.context.setTextureAt(0, setup.texture());
    EXPECT_EQ(setup.drawError(), 0);
    // The declared filter was 5. Reading the record after the draw shows 1, so the context's own
    // state carries the replacement.
    EXPECT_EQ(setup.context.state().samplers[0].filter(), 1u);
}

TEST(Context3DBase, MultipleTargetsNeedTheStandardProfile)
{
    DrawSetup setup(ProfileBaseline);
    summarise("mov oc, v0\nmov oc1, v0", QelnProgramType::Fragment, setup.program->fragmentSummary);
    // Both targets have the same size and both outputs are written, so the profile is what the
    // expected 3779 is about.
    setup.context.setRenderToTexture(setup.texture(), false, 0, 0, 0);
    setup.context.setRenderToTexture(setup.texture(), false, 0, 0, 1);
    EXPECT_EQ(setup.drawError(), 3779);
}

TEST(Context3DBase, NoOpCommands)
{
    Context3DState state;
    // A clear whose mask selects no buffer has nothing to do; adding the colour bit makes it a
    // real command.
    state.command = Context3DCommand::Clear;
    EXPECT_TRUE(state.isNoOp());
    state.clearMask = ClearColor;
    EXPECT_FALSE(state.isNoOp());
    state.command = Context3DCommand::Draw;
    state.numTriangles = 2;
    EXPECT_FALSE(state.isNoOp());
    // Two triangles with both faces culled put nothing on the target, so the draw counts as a
    // no-op.
    state.culling = FaceFrontAndBack;
    EXPECT_TRUE(state.isNoOp());
    // Culling is undone first so that the cleared flags alone decide the last check.
    state.culling = FaceNone;
    state.flags = 0;
    EXPECT_TRUE(state.isNoOp());
}

TEST(NullContext3D, AnswersWithoutDrawing)
{
    ScriptReferences references;
    NullContext3D context;
    EXPECT_EQ(context.driverInfo(), "Invalid");
    EXPECT_EQ(context.rendererCode(), 23);
    EXPECT_EQ(context.maxTextureSize(), 2048u);
    // Creation still hands out an object with a reference to release, even though it is not valid
    // and gets no storage.
    auto* texture = references.hold<TextureBase3DResource>(context.createTexture(64, 64, TextureFormatCompressed, false, 0));
    EXPECT_FALSE(texture->isValid());
    EXPECT_FALSE(texture->ensureStorage(true));
    texture->setCodec(4);
    EXPECT_EQ(texture->format(), uint32_t(TextureFormatBgra));
    // Rectangle textures get a null pointer instead of an invalid object, so there is nothing to
    // hold.
    EXPECT_EQ(context.createRectangleTexture(4, 4, 1, false), nullptr);
    EXPECT_TRUE(context.clear(1, 0, 0, 1, 1, 0, ClearAll));

    // The buffers start with different contents, so any pixel left unwritten would make the
    // comparison fail.
    std::vector<uint32_t> first(8 * 4, 1), second(8 * 4, 2);
    EXPECT_TRUE(context.drawToBitmapData({ first.data(), 8, 4, 8, 1 }));
    EXPECT_TRUE(context.drawToBitmapData({ second.data(), 8, 4, 8, 1 }));
    EXPECT_EQ(first, second) << "the same stripes every time";
    for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            // Each row is a single colour, and the mask below allows only bits 8 to 15 of a pixel
            // to be set.
            EXPECT_EQ(first[y * 8 + x], first[y * 8]);
            EXPECT_EQ(first[y * 8 + x] & 0xFFFF00FFu, 0u);
        }
    }
}
