#pragma once

// The context a disposed script context keeps until its Stage3D provides a new one: it accepts
// every operation, draws nothing and reports the driver "Invalid".

#include "gpu3d/engine/Context3DBase.h"

namespace glimt::gpu3d {

class NullContext3D final : public Context3DBase {
public:
    NullContext3D();
    ~NullContext3D() override;

    bool executeCommand() override { return true; }
    Resource3D* createTexture(uint32_t, uint32_t, uint32_t format, bool, uint32_t) override;
    Resource3D* createCubeTexture(uint32_t, uint32_t format, bool, uint32_t) override;
    Resource3D* createRectangleTexture(uint32_t, uint32_t, uint32_t, bool) override { return nullptr; }
    Resource3D* createProgram() override;
    Resource3D* createIndexBuffer(uint32_t numIndices, uint32_t usage) override;
    Resource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
        uint32_t instancesPerElement) override;
    int rendererCode() const override { return 23; }
    std::string driverInfo() const override { return "Invalid"; }
    bool isContextLost() const override { return false; }
    uint32_t compressedFormatSupport() const override { return 0; }
    bool compositeToStage() { return false; }
    // Fills 32-bit surfaces with a fixed stripe per row: the same every call.
    bool drawToBitmapData(const Context3DSurface&);
};

} // namespace glimt::gpu3d
