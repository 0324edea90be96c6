/*
 * Lets tests drive the engine's checks and resource bookkeeping without a GPU: FakeContext3D makes
 * plain resources and registers them with the base context. A command travels through
 * executeCommand(), which validates it and then appends "clear" or "draw" to executed, so a test
 * reads there which commands passed and in what order. RecordingThrower is the place where a test
 * looks for an error the engine raised.
 */
#pragma once

// A back end that executes nothing but records what reached it, checking each command silently
// as the GL back end does, with textures whose storage always exists.

#include "gpu3d/engine/Context3DBase.h"

#include <string>
#include <vector>

namespace glimt::gpu3d::testing {

class RecordingThrower : public Context3DThrower {
public:
    void throwContext3DError(Context3DErrorClass errorClass, int32_t id, const std::string& message) override
    {
        // A nonzero thrownId marks the slot as taken, so the first error stays and later ones are
        // dropped. An error with id 0 would not hold the slot.
        if (thrownId)
            return;
        thrownClass = errorClass;
        thrownId = id;
        thrownMessage = message;
    }
    Context3DErrorClass thrownClass { Context3DErrorClass::Error };
    int32_t thrownId { 0 };
    std::string thrownMessage;
};

class FakeTexture : public Texture3DResource {
public:
    using Texture3DResource::Texture3DResource;
    bool ensureStorage(bool) override
    {
        // The levels are allocated on the first call alone; m_allocated keeps later calls from
        // doing it again.
        if (!m_allocated)
            allocateLevels();
        m_allocated = true;
        return true;
    }

private:
    bool m_allocated { false };
};

class FakeCubeTexture : public CubeTexture3DResource {
public:
    using CubeTexture3DResource::CubeTexture3DResource;
    bool ensureStorage(bool) override { return true; }
};

class FakeContext3D : public Context3DBase {
public:
    explicit FakeContext3D(int32_t profile = ProfileStandard, int32_t contentVersion = 76)
        : Context3DBase(profile, contentVersion)
    {
    }
    // shutdown() runs here because virtual calls reach this class's overrides only until its own
    // destructor has ended.
    ~FakeContext3D() override { shutdown(); }

    bool executeCommand() override
    {
        Context3DState& state = const_cast<Context3DState&>(*executing());
        // A command that fails validation leaves no entry in executed, and a clear then never
        // reaches markCleared().
        if (!validateDraw(state, nullptr))
            return false;
        executed.push_back(state.command == Context3DCommand::Clear ? "clear" : "draw");
        if (state.command == Context3DCommand::Clear)
            markCleared();
        return true;
    }
    // The factories below all come through here: T's constructor gets this context first, then the
    // arguments, and the resource is registered before the caller sees it.
    template<typename T, typename... Arguments> T* make(Arguments... arguments)
    {
        T* resource = new T(this, arguments...);
        registerResource(resource);
        return resource;
    }
    Resource3D* createTexture(uint32_t width, uint32_t height, uint32_t format, bool optimize,
        uint32_t streamingLevels) override
    {
        return make<FakeTexture>(width, height, format, optimize, streamingLevels);
    }
    Resource3D* createCubeTexture(uint32_t size, uint32_t format, bool optimize, uint32_t streamingLevels) override
    {
        return make<FakeCubeTexture>(size, format, optimize, streamingLevels);
    }
    Resource3D* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format, bool optimize) override
    {
        return make<RectangleTexture3DResource>(width, height, format, optimize);
    }
    Resource3D* createProgram() override { return make<Program3DResource>(); }
    Resource3D* createIndexBuffer(uint32_t numIndices, uint32_t usage) override
    {
        return make<IndexBuffer3DResource>(numIndices, usage);
    }
    Resource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
        uint32_t instancesPerElement) override
    {
        return make<VertexBuffer3DResource>(numVertices, data32PerVertex, usage, instancesPerElement);
    }
    int rendererCode() const override { return 99; }
    std::string driverInfo() const override { return "Fake"; }
    bool isContextLost() const override { return false; }
    uint32_t compressedFormatSupport() const override { return 0; }

    std::vector<std::string> executed;
};

} // namespace glimt::gpu3d::testing
