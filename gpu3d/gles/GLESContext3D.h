#pragma once

// The GL ES back end of a 3D context: its back buffer is a framebuffer object of the context's
// GL context, its resources are GL textures, buffers and programs, and each checked clear or
// draw becomes GL calls.

#include "gpu3d/engine/Context3DBase.h"
#include "gpu3d/engine/NullContext3D.h"
#include "gpu3d/gles/GLESRenderTargets.h"
#include "gpu3d/gles/GLESTextures3D.h"
#include "gpu3d/qeln/QelnValidator.h"
#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/SharedGLSLProgram.h"
#include "render/gpu/VideoFrameUploader.h"

#include <GLES2/gl2.h>

#include <functional>
#include <memory>

namespace glimt::gpu3d {

// The block codecs a device with these extensions and this GL ES version takes (the mask of
// GLESContext3D::compressedFormatSupport).
uint32_t compressedFormatsOf(const std::function<bool(const char*)>& hasExtension, int glesMajorVersion);

class GLESIndexBuffer3D final : public IndexBuffer3DResource {
public:
    using IndexBuffer3DResource::IndexBuffer3DResource;
    ~GLESIndexBuffer3D() override;
    void detach() override;
    bool upload(const uint16_t* indices, uint32_t start, uint32_t count);
    GLuint buffer() const { return m_buffer; }

private:
    GLuint m_buffer { 0 };
};

class GLESVertexBuffer3D final : public VertexBuffer3DResource {
public:
    using VertexBuffer3DResource::VertexBuffer3DResource;
    ~GLESVertexBuffer3D() override;
    void detach() override;
    bool upload(const float* data, uint32_t startVertex, uint32_t numVertices);
    GLuint buffer() const { return m_buffer; }

private:
    GLuint m_buffer { 0 };
};

class GLESProgram3D final : public Program3DResource {
public:
    using Program3DResource::Program3DResource;
    void detach() override;
    // Validates the fragment then the vertex program, checks their linkage (and, for the two
    // baseline profiles, their native resources), translates both and links them; errors go
    // through the context (3614 with the GL log when the driver refuses the text).
    bool upload(const uint8_t* vertex, size_t vertexLength, const uint8_t* fragment, size_t fragmentLength,
        QelnValidationContext&);
    const render::SharedGLSLProgram* program() const { return m_program.get(); }

    // The constant registers and y-flip last set in the linked program (its uniforms keep them
    // between draws); known is false until the first draw sets them.
    struct SetConstants {
        bool known { false };
        float yflip { 0 };
        // The state's constantsStamp when they were sent.
        uint64_t stamp { 0 };
    };
    SetConstants& setConstants() { return m_setConstants; }

private:
    std::unique_ptr<render::SharedGLSLProgram> m_program;
    SetConstants m_setConstants;
};

class GLESContext3D final : public Context3DBase {
public:
    GLESContext3D(std::unique_ptr<platform::PlatformGLContext>, int32_t profile, int32_t contentVersion);
    ~GLESContext3D() override;

    // Makes the GL context current and fixes the profile when it was left to the back end;
    // false when the GL context cannot serve (the Stage3D then reports that no context exists).
    bool initialize() override;
    bool executeCommand() override;
    Resource3D* createTexture(uint32_t width, uint32_t height, uint32_t format, bool optimizeForRenderToTexture,
        uint32_t streamingLevels) override;
    Resource3D* createCubeTexture(uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
        uint32_t streamingLevels) override;
    Resource3D* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
        bool optimizeForRenderToTexture) override;
    Resource3D* createVideoTexture() override;
    // The texture framebuffers no command bound since the last present go.
    void presentBackBuffer() override;
    Resource3D* createProgram() override;
    Resource3D* createIndexBuffer(uint32_t numIndices, uint32_t usage) override;
    Resource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
        uint32_t instancesPerElement) override;
    int rendererCode() const override { return 2; }
    std::string driverInfo() const override;
    bool isContextLost() const override { return m_gl->isContextLost(); }
    uint32_t maxBackBufferSize() const override { return m_maxSize; }
    // The block codecs the device takes, from its extensions and version: DXT1 0x01, PVRTC
    // 0x04 and 0x40, ETC2 0x08 and 0x80, DXT5 0x10.
    uint32_t compressedFormatSupport() const override { return m_compressedFormats; }
    bool hasExtension(const char* name) const { return m_gl->hasExtension(name); }

    bool readBackBuffer(const Context3DSurface&) override;
    // The back buffer's colour renderbuffer for a context that shares with this one (a
    // multisampled buffer resolved into it first), with GL done drawing it; 0 when there is none.
    GLuint shareBackBuffer();
    // The share group (of a display's context) this one was made in; 0 for none.
    void setShareGroup(uint64_t group) { m_shareGroup = group; }
    uint64_t shareGroup() const { return m_shareGroup; }
    // The read-back checks, then the back buffer into the surface; the draw count starts again.
    bool drawToBitmapData(const Context3DSurface&);
    int glslVersion() const { return m_gl->glesMajorVersion() >= 3 ? 3 : 2; }
    // The GL context, for a resource's calls: what the draws recorded of GL's state is
    // forgotten, since a resource binds and sets state of its own.
    platform::PlatformGLContext& glContext()
    {
        forgetDrawState();
        return *m_gl;
    }
    // The next draw sets every piece of GL state again.
    void forgetDrawState() { m_drawState.known = false; }
    // Draws made, and those that found the program, streams and fixed state as the draw before
    // left them.
    uint64_t drawsMade() const { return m_drawsMade; }
    uint64_t drawsOverKeptState() const { return m_drawsOverKeptState; }
    // Textures keep BGRA pixels as they come (GL_EXT_texture_format_BGRA8888), else RGBA.
    bool storesBgra() const { return m_storesBgra; }
    // What converts video pictures into textures in GL, made on first use; null when this
    // context cannot (GL ES 2), and pictures are converted by the processor.
    render::VideoFrameUploader* videoFrameUploader();

private:
    // Registers a resource this back end made and hands it out.
    Resource3D* adopt(Resource3D* resource)
    {
        registerResource(resource);
        return resource;
    }
    bool bindBackBuffer();
    bool makeMultisampleBuffer(const BackBufferConfiguration&, GLsizei samples);
    GLuint attachDepthStencil(uint32_t width, uint32_t height, GLsizei samples);
    bool bindBackBufferForReading();
    // The back buffer or the state's texture targets, with the viewport over them.
    bool bindTarget(const Context3DState&);
    void freeBackBuffer();
    bool draw(const Context3DState&);
    void applySamplers(const Context3DState&);
    void applyConstants(const Context3DState&, GLESProgram3D&);
    // Each answers true when the last draw left GL as this one needs it (nothing was set).
    bool applyStreams(const Context3DState&, const GLESProgram3D&);
    bool applyFixedState(const Context3DState&);
    void applyStencil(const Context3DState&);

    // What the last draw set of the context's state, in the values it passed to GL. A draw whose
    // values are the same leaves that part alone. Every other GL call through this context (a
    // clear, a present, a read-back, a resource's) forgets it.
    struct DrawStateRecord {
        bool known { false };
        // The framebuffer bound (0 when not known) and the viewport's size.
        GLuint framebuffer { 0 };
        uint32_t viewport[2] {};
        GLuint program { 0 };
        // Per stream: the attribute location, the buffer, its components and bytes, the stride
        // and the offset (all zero for a stream whose location the program lacks).
        struct Stream {
            GLint location;
            GLuint buffer;
            GLint components;
            GLint bytes;
            GLsizei stride;
            uint32_t offset;
            bool operator==(const Stream&) const = default;
        };
        Stream streams[kVertexStreamCount] {};
        // The blend factors, masks, depth, faces, stencil and scissor as applyFixedState sets them.
        struct Fixed {
            uint32_t blendSource;
            uint32_t blendDestination;
            uint32_t colourMask;
            uint32_t depth;
            uint32_t depthCompare;
            uint32_t frontFace;
            uint32_t culling;
            uint32_t stencilMode;
            uint32_t stencilWriteMask;
            uint32_t stencilReadMask;
            uint32_t stencilReference;
            StencilActions front;
            StencilActions back;
            int32_t scissor[4];
            bool operator==(const Fixed&) const = default;
        };
        Fixed fixed {};
    };
    DrawStateRecord::Fixed fixedStateOf(const Context3DState&) const;
    DrawStateRecord m_drawState;
    uint64_t m_drawsMade { 0 };
    uint64_t m_drawsOverKeptState { 0 };

    std::unique_ptr<platform::PlatformGLContext> m_gl;
    uint64_t m_shareGroup { 0 };
    uint32_t m_maxSize { 2048 };
    bool m_storesBgra { false };
    uint32_t m_compressedFormats { 0 };
    GLESRenderTargets m_renderTargets;
    GLuint m_framebuffer { 0 };
    GLuint m_colour { 0 };
    GLuint m_depthStencil { 0 };
    uint32_t m_framebufferWidth { 0 };
    uint32_t m_framebufferHeight { 0 };
    bool m_framebufferDepth { false };
    uint8_t m_framebufferAntiAlias { 0 };
    GLuint m_multisampleFramebuffer { 0 };
    GLuint m_multisampleColour { 0 };
    // After m_gl: it goes first, while the context it draws through is there.
    std::unique_ptr<render::VideoFrameUploader> m_videoUploader;
    bool m_videoUploaderRefused { false };
};

// The back end of a resource this back end made.
inline GLESContext3D* glesOwner(Context3DBase* owner)
{
    return static_cast<GLESContext3D*>(owner);
}

} // namespace glimt::gpu3d
