#pragma once

// The framebuffers a GL ES 3D context draws into textures through: at most sixteen, one per
// size and depth setting, each with its own depth and stencil buffer; the textures of the
// command are attached to the one of their size when it binds.

#include "gpu3d/engine/Context3DBase.h"

#include <GLES2/gl2.h>

#include <cstdint>
#include <vector>

namespace glimt::gpu3d {

class GLESRenderTargets {
public:
    static constexpr size_t kMaxTargets = 16;

    GLESRenderTargets() = default;
    GLESRenderTargets(const GLESRenderTargets&) = delete;
    GLESRenderTargets& operator=(const GLESRenderTargets&) = delete;

    // Binds the framebuffer of the state's texture targets with each bound texture (slot i as
    // colour attachment i, up to `slots`) attached; false when it cannot be completed. The
    // textures' smaller levels are stale afterwards.
    bool bind(const Context3DState&, unsigned slots, bool drawBuffers);
    // Framebuffers not bound since the last purge are deleted; the others start unused.
    void purgeUnused();
    // Deletes every framebuffer (the GL context is current).
    void clear();
    size_t count() const { return m_targets.size(); }

private:
    struct Target {
        GLuint framebuffer { 0 };
        GLuint depthStencil { 0 };
        uint32_t width { 0 };
        uint32_t height { 0 };
        bool depthAndStencil { false };
        bool used { false };
    };
    static bool make(Target&, uint32_t width, uint32_t height, bool depthAndStencil);
    static void release(Target&);

    std::vector<Target> m_targets;
};

} // namespace glimt::gpu3d
