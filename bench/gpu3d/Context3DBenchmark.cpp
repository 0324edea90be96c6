// The goal: a draw through the engine (state block, draw checks, GL calls) within 1.1 times the
// same draw made with raw GL ES calls, and a texture upload within 1.2 times a raw
// glTexSubImage2D of the same pixels. Both sides run on the same headless context in one run.

#include "gpu3d/gles/GLESContext3D.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"

#include <GLES3/gl3.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace glimt::gpu3d;

namespace {

class SilentThrower : public QelnErrorThrower {
public:
    void throwQelnError(int32_t, const std::string&) override { }
};

// A 256 x 256 back buffer, a textured quad and its program, made once for the whole run.
struct Scene {
    Scene()
    {
        std::string reason;
        auto gl = glimt::platform::createHeadlessGLContext(reason);
        if (!gl)
            return;
        context = std::make_unique<GLESContext3D>(std::move(gl), ProfileStandard, 76);
        if (!context->initialize() || !context->configureBackBuffer(256, 256, 0, false)) {
            context.reset();
            return;
        }
        using testing::QelnAssembler;
        std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0\nmov v0, va1").bytes();
        std::vector<uint8_t> fragment
            = QelnAssembler(QelnProgramType::Fragment).code("tex ft0, v0, fs0 <2d,linear>\nmov oc, ft0").bytes();
        program = static_cast<GLESProgram3D*>(context->createProgram());
        SilentThrower thrower;
        QelnValidationContext validation(&thrower, "vertex");
        program->upload(vertex.data(), vertex.size(), fragment.data(), fragment.size(), validation);
        pixels.assign(256 * 256 * 4, 0x7F);
        texture = static_cast<GLESTexture3D*>(context->createTexture(256, 256, TextureFormatBgra, false, 0));
        for (uint32_t level = 0; level < 9; ++level)
            texture->upload(level, pixels.data(), 256 * 4, TextureFormatBgra, 256, 256);
        const float vertices[] = { -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0 };
        vertexBuffer = static_cast<GLESVertexBuffer3D*>(context->createVertexBuffer(4, 4, 0, 0));
        vertexBuffer->upload(vertices, 0, 4);
        const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
        indexBuffer = static_cast<GLESIndexBuffer3D*>(context->createIndexBuffer(6, 0));
        indexBuffer->upload(indices, 0, 6);
        context->setProgram(program);
        context->setTextureAt(0, texture);
        context->setVertexBufferAt(0, vertexBuffer, 0, StreamFloat2);
        context->setVertexBufferAt(1, vertexBuffer, 2, StreamFloat2);
        context->clear(0, 0, 0, 1, 1, 0, ClearAll);
        // One draw before any benchmark runs: the driver compiles its programs for the quad
        // here, not inside whichever benchmark comes first.
        context->drawTriangles(indexBuffer, -1, 0);
        glFinish();
    }

    std::unique_ptr<GLESContext3D> context;
    GLESProgram3D* program { nullptr };
    GLESTexture3D* texture { nullptr };
    GLESVertexBuffer3D* vertexBuffer { nullptr };
    GLESIndexBuffer3D* indexBuffer { nullptr };
    std::vector<uint8_t> pixels;
};

Scene& scene()
{
    static Scene* made = new Scene;
    return *made;
}

void BM_DrawThroughEngine(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.context->drawTriangles(s.indexBuffer, -1, 0));
    glFinish();
}
BENCHMARK(BM_DrawThroughEngine);

// What the back end did for the same draw before it kept its state, written out as raw calls.
void BM_DrawRawGLES(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    const glimt::render::SharedGLSLProgram& program = *s.program->program();
    GLint position = program.attributeLocation(0);
    GLint coordinates = program.attributeLocation(1);
    for (auto _ : state) {
        program.use();
        glUniform1f(program.yflipLocation(), 1.0f);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.texture->texture());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer->buffer());
        glVertexAttribPointer(GLuint(position), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(GLuint(position));
        glVertexAttribPointer(GLuint(coordinates), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
        glEnableVertexAttribArray(GLuint(coordinates));
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer->buffer());
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glFinish();
}
BENCHMARK(BM_DrawRawGLES);

// What the back end issues for a draw whose state the draw before left as it needs: the sampled
// texture bound and the index buffer bound around the draw.
void BM_DrawRawGLESStateKept(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // The state set once, as the first of the back end's draws sets it.
    const glimt::render::SharedGLSLProgram& program = *s.program->program();
    program.use();
    glUniform1f(program.yflipLocation(), 1.0f);
    glBindTexture(GL_TEXTURE_2D, s.texture->texture());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindBuffer(GL_ARRAY_BUFFER, s.vertexBuffer->buffer());
    glVertexAttribPointer(GLuint(program.attributeLocation(0)), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
    glEnableVertexAttribArray(GLuint(program.attributeLocation(0)));
    glVertexAttribPointer(GLuint(program.attributeLocation(1)), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<const void*>(8));
    glEnableVertexAttribArray(GLuint(program.attributeLocation(1)));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    for (auto _ : state) {
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.texture->texture());
        glActiveTexture(GL_TEXTURE0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indexBuffer->buffer());
        glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glFinish();
}
BENCHMARK(BM_DrawRawGLESStateKept);

void BM_UploadThroughEngine(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(s.texture->upload(0, s.pixels.data(), 256 * 4, TextureFormatBgra, 256, 256));
    glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 256 * 4);
}
BENCHMARK(BM_UploadThroughEngine);

void BM_UploadRawGLES(benchmark::State& state)
{
    Scene& s = scene();
    if (!s.context) {
        state.SkipWithError("no headless GL context");
        return;
    }
    // The same layout the engine's texture keeps, so that neither side pays a conversion.
    GLenum layout = s.context->storesBgra() ? 0x80E1 : GL_RGBA;
    for (auto _ : state) {
        glBindTexture(GL_TEXTURE_2D, s.texture->texture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, layout, GL_UNSIGNED_BYTE, s.pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glFinish();
    state.SetBytesProcessed(int64_t(state.iterations()) * 256 * 256 * 4);
}
BENCHMARK(BM_UploadRawGLES);

} // namespace
