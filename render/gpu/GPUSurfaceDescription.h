#pragma once

#include <cstdint>

namespace glimt::render {

// What the GPU renderer is told of the surface it is to present into, in the order the player
// fills it in: the native surface and its size in device pixels, whether the stage shows full
// screen, the colour bits per channel and whether a depth and stencil buffer is wanted. A player
// in "gpu" render mode also sets the two GPU-mode flags and the GPU-mode value.
struct GPUSurfaceDescription {
    void* sharedContext { nullptr };
    void* nativeSurface { nullptr };
    int32_t pixelWidth { 0 };
    int32_t pixelHeight { 0 };
    bool hasSurface { false };
    bool fullScreen { false };
    int32_t redBits { 0 };
    int32_t greenBits { 0 };
    int32_t blueBits { 0 };
    int32_t alphaBits { 0 };
    bool depthAndStencil { false };
    bool reservedFlag { false };
    bool gpuModeFlags[2] { false, false };
    int32_t gpuModeValue { 0 };
};

} // namespace glimt::render
