#pragma once

// What the GL ES back end's tests share: a context on the headless GL context, the script
// objects' references, and a recording thrower for program errors.

#include "gpu3d/gles/GLESContext3D.h"
#include "gpu3d/qeln/tests/QelnAssembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace glimt::gpu3d::testing {

class RecordingQelnThrower : public QelnErrorThrower {
public:
    void throwQelnError(int32_t id, const std::string& message) override
    {
        thrownId = id;
        thrownMessage = message;
    }
    int32_t thrownId { 0 };
    std::string thrownMessage;
};

inline std::unique_ptr<GLESContext3D> makeContext(std::string& reason, int32_t profile = ProfileStandard)
{
    std::unique_ptr<glimt::platform::PlatformGLContext> gl = glimt::platform::createHeadlessGLContext(reason);
    if (!gl)
        return nullptr;
    auto context = std::make_unique<GLESContext3D>(std::move(gl), profile, 76);
    if (!context->initialize()) {
        reason = "the GL context cannot serve a 3D context";
        return nullptr;
    }
    return context;
}

// Releases the script objects' references after the context has gone.
struct Held {
    ~Held()
    {
        for (Resource3D* resource : resources)
            Resource3D::release(resource);
    }
    template<typename T> T* operator()(Resource3D* resource)
    {
        resources.push_back(resource);
        return static_cast<T*>(resource);
    }
    std::vector<Resource3D*> resources;
};

// A program of the two stages' bytes, uploaded; null when refused (the refusal's message in
// `message` when given).
inline GLESProgram3D* makeProgram(GLESContext3D& context, Held& held, const std::vector<uint8_t>& vertex,
    const std::vector<uint8_t>& fragment, std::string* message = nullptr)
{
    auto* program = held.operator()<GLESProgram3D>(context.createProgram());
    RecordingQelnThrower thrower;
    QelnValidationContext validation(&thrower, "vertex");
    if (!program->upload(vertex.data(), vertex.size(), fragment.data(), fragment.size(), validation)) {
        if (message)
            *message = validation.message();
        return nullptr;
    }
    return program;
}

// A program of the two assembled stages, uploaded; null when refused.
inline GLESProgram3D* makeProgram(GLESContext3D& context, Held& held, const char* vertex, const char* fragment)
{
    return makeProgram(context, held, QelnAssembler(QelnProgramType::Vertex).code(vertex).bytes(),
        QelnAssembler(QelnProgramType::Fragment).code(fragment).bytes());
}

// A quad over the whole back buffer (two triangles wound counter-clockwise as GL sees them)
// sampling a 2 x 2 texture without filtering.
struct QuadScene {
    explicit QuadScene(std::string& reason)
        : context(makeContext(reason))
    {
        if (!context)
            return;
        EXPECT_TRUE(context->configureBackBuffer(64, 64, 0, false));
        std::vector<uint8_t> vertex = QelnAssembler(QelnProgramType::Vertex).code("mov op, va0\nmov v0, va1").bytes();
        std::vector<uint8_t> fragment = QelnAssembler(QelnProgramType::Fragment)
                                            .code("tex ft0, v0, fs0 <2d,nearest,mipnone,clamp>\nmov oc, ft0")
                                            .bytes();
        program = held.operator()<GLESProgram3D>(context->createProgram());
        RecordingQelnThrower thrower;
        QelnValidationContext validation(&thrower, "vertex");
        EXPECT_TRUE(program->upload(vertex.data(), vertex.size(), fragment.data(), fragment.size(), validation))
            << thrower.thrownMessage;
        // Blue, green, red, alpha per texel: red, green on the first row; blue, white below.
        const uint8_t texels[] = { 0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255 };
        texture = held.operator()<GLESTexture3D>(context->createTexture(2, 2, TextureFormatBgra, false, 0));
        EXPECT_TRUE(texture->upload(0, texels, 8, TextureFormatBgra, 2, 2));
        EXPECT_TRUE(texture->upload(1, texels, 8, TextureFormatBgra, 2, 2));
        const float vertices[] = { -1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0 };
        vertexBuffer = held.operator()<GLESVertexBuffer3D>(context->createVertexBuffer(4, 4, 0, 0));
        EXPECT_TRUE(vertexBuffer->upload(vertices, 0, 4));
        const uint16_t indices[] = { 0, 1, 2, 2, 1, 3 };
        indexBuffer = held.operator()<GLESIndexBuffer3D>(context->createIndexBuffer(6, 0));
        EXPECT_TRUE(indexBuffer->upload(indices, 0, 6));
        context->setProgram(program);
        context->setTextureAt(0, texture);
        context->setVertexBufferAt(0, vertexBuffer, 0, StreamFloat2);
        context->setVertexBufferAt(1, vertexBuffer, 2, StreamFloat2);
    }

    // Clears to grey, draws the quad and reads the back buffer back.
    std::vector<uint32_t> draw()
    {
        EXPECT_TRUE(context->clear(0.5f, 0.5f, 0.5f, 1, 1, 0, ClearAll));
        EXPECT_TRUE(context->drawTriangles(indexBuffer, -1, 0));
        return readBack();
    }

    // The back buffer as it stands.
    std::vector<uint32_t> readBack()
    {
        std::vector<uint32_t> pixels(64 * 64);
        EXPECT_TRUE(context->drawToBitmapData({ pixels.data(), 64, 64, 64, 1 }));
        return pixels;
    }

    Held held;
    std::unique_ptr<GLESContext3D> context;
    GLESProgram3D* program { nullptr };
    GLESTexture3D* texture { nullptr };
    GLESVertexBuffer3D* vertexBuffer { nullptr };
    GLESIndexBuffer3D* indexBuffer { nullptr };
};

// The largest difference of one channel between two 0xAARRGGBB pixels.
inline int largestChannelDifference(uint32_t a, uint32_t b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8)
        largest = std::max(largest, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return largest;
}

inline int pixelsDiffering(const std::vector<uint32_t>& pixels, const uint32_t (&quarters)[2][2])
{
    int wrong = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x)
            wrong += pixels[y * 64 + x] != quarters[y / 32][x / 32];
    }
    return wrong;
}

inline constexpr uint32_t kTexelQuarters[2][2] = { { 0xFFFF0000u, 0xFF00FF00u }, { 0xFF0000FFu, 0xFFFFFFFFu } };
inline constexpr uint32_t kGrey = 0xFF808080u;
inline constexpr uint32_t kGreyQuarters[2][2] = { { kGrey, kGrey }, { kGrey, kGrey } };

} // namespace glimt::gpu3d::testing
