#include "gpu3d/engine/NullContext3D.h"

#include <cstdlib>

namespace glimt::gpu3d {

namespace {

// Stub resources keep no sizes, so they stay invalid, and never get storage.
class StubTexture final : public Texture3DResource {
public:
    explicit StubTexture(uint32_t format)
        : Texture3DResource(nullptr, 0, 0, format, false, 0)
    {
    }
    void setCodec(uint32_t) override { m_format = TextureFormatBgra; }
};

class StubCubeTexture final : public CubeTexture3DResource {
public:
    explicit StubCubeTexture(uint32_t format)
        : CubeTexture3DResource(nullptr, 0, format, false, 0)
    {
    }
    void setCodec(uint32_t) override { m_format = TextureFormatBgra; }
};

} // namespace

NullContext3D::NullContext3D()
    : Context3DBase(-1, 0)
{
}

NullContext3D::~NullContext3D()
{
    shutdown();
}

Resource3D* NullContext3D::createTexture(uint32_t, uint32_t, uint32_t format, bool, uint32_t)
{
    return new StubTexture(format);
}

Resource3D* NullContext3D::createCubeTexture(uint32_t, uint32_t format, bool, uint32_t)
{
    return new StubCubeTexture(format);
}

Resource3D* NullContext3D::createProgram()
{
    return new Program3DResource(nullptr);
}

Resource3D* NullContext3D::createIndexBuffer(uint32_t, uint32_t usage)
{
    return new IndexBuffer3DResource(nullptr, 0, usage);
}

Resource3D* NullContext3D::createVertexBuffer(uint32_t, uint32_t, uint32_t usage, uint32_t instancesPerElement)
{
    return new VertexBuffer3DResource(nullptr, 0, 0, usage, instancesPerElement);
}

bool NullContext3D::drawToBitmapData(const Context3DSurface& surface)
{
    // The generator is seeded afresh so that every read-back shows the same stripes.
    std::srand(0);
    if (!surface.pixels || (surface.format != 1 && surface.format != 2))
        return true;
    for (uint32_t y = 0; y < surface.height; ++y) {
        uint32_t value = (uint32_t(std::rand()) & 0xFF) << 8;
        uint32_t* row = surface.pixels + y * surface.rowPixels;
        for (uint32_t x = 0; x < surface.width; ++x)
            row[x] = value;
    }
    return true;
}

} // namespace glimt::gpu3d
