#pragma once

// Presents a view's frames through GL ES: the software renderer's stage picture (premultiplied,
// with the alpha that lets what lies beneath show) is uploaded as a texture and drawn as one
// quad over the display's background colour and the 3D back buffers placed beneath it. The 3D
// back buffers are renderbuffers of contexts that share with this one: they are copied in GL
// (a framebuffer blit), never read back into memory. The finished frame stays in the
// presenter's framebuffer; readPixels gives it as straight RGBA for a window or a file.

#include "platform/gl/PlatformGLContext.h"
#include "render/gpu/DisplayLayout.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace glimt::render {

// The stage picture: 0xAARRGGBB premultiplied pixels, rows top first, rowPixels apart. Without
// pixels and with inTexture set, the picture already lies in pictureTexture (drawn there by the
// GPU display list drawing).
struct StagePicture {
    const uint32_t* pixels { nullptr };
    int32_t width { 0 };
    int32_t height { 0 };
    size_t rowPixels { 0 };
    bool inTexture { false };
};

// What to composite beneath the stage, in the order given: a 3D back buffer, a colour
// renderbuffer of a sharing context (opaque: its alpha does not let the background through),
// or with texture set a texture of a sharing context holding premultiplied words as the
// picture's texture does (bytes B, G, R, A, rows top first; a GPU video plane), of which the
// source part is drawn (over what lies beneath, by its alpha); each at its place in surface
// pixels, smoothed when the sizes differ.
struct SharedLayer {
    uint32_t renderbuffer { 0 };
    int32_t width { 0 };
    int32_t height { 0 };
    LayoutRect place;
    uint32_t texture { 0 };
    LayoutRect source;
};

class GLStagePresenter {
public:
    // A presenter on a headless context of GL ES 3 (the blit of the layers needs it); null with
    // the reason when there is none.
    static std::unique_ptr<GLStagePresenter> createHeadless(std::string& reason);
    ~GLStagePresenter();
    GLStagePresenter(const GLStagePresenter&) = delete;
    GLStagePresenter& operator=(const GLStagePresenter&) = delete;

    platform::PlatformGLContext& context() { return *m_gl; }
    // A number of this presenter's context, unique in the process, that the contexts sharing
    // with it keep.
    uint64_t shareGroup() const { return m_shareGroup; }
    bool isValid() const { return m_gl->isValid() && !m_gl->isContextLost() && m_program; }

    // Makes the surface this size; false when GL refuses it.
    bool resize(int32_t width, int32_t height);
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }

    // Draws one frame: the background (0xRRGGBB), the layers at their places, then the picture
    // placed by the layout (letterbox bars stay the background). False when GL failed.
    bool present(const StagePicture& picture, uint32_t background, const std::vector<SharedLayer>& layers,
        const DisplayLayout& layout);
    // The texture the stage picture is drawn from, made this size (its pixels undefined when
    // the size changed); 0 when GL refuses it. Its texels hold the picture's bytes as they lie in
    // memory (B, G, R, A), rows top first.
    uint32_t pictureTexture(int32_t width, int32_t height);
    // The last presented frame, straight RGBA rows top first (opaque).
    bool readPixels(std::vector<uint8_t>& rgba);
    // A layer's renderbuffer read into memory: 0xAARRGGBB rows top first, rowPixels apart,
    // opaque (for a frame drawn without this presenter). False when GL cannot read it.
    bool readLayer(const SharedLayer& layer, uint32_t* pixels, size_t rowPixels);
    // Waits until GL has done what was asked of this context.
    void synchronize();

private:
    explicit GLStagePresenter(std::unique_ptr<platform::PlatformGLContext> gl);
    // Makes the context current and records the presenter as the user of its state, so that
    // the display list's drawing on the same context knows its record of that state is void.
    bool makeCurrent();
    bool buildProgram();
    bool uploadPicture(const StagePicture& picture);
    void blitLayer(const SharedLayer& layer);
    void drawTextureLayer(const SharedLayer& layer);
    // Draws the bound texture's part (texture coordinates u0, v0, u1, v1, v down) over the
    // place, premultiplied source-over.
    void drawQuad(const LayoutRect& place, const float part[4]);
    void drawPicture(const StagePicture& picture, const DisplayLayout& layout);
    void freeSurface();

    std::unique_ptr<platform::PlatformGLContext> m_gl;
    uint64_t m_shareGroup;
    uint32_t m_program { 0 };
    int32_t m_samplerLocation { -1 };
    int32_t m_partLocation { -1 };
    uint32_t m_quadBuffer { 0 };
    uint32_t m_framebuffer { 0 };
    uint32_t m_colour { 0 };
    uint32_t m_readFramebuffer { 0 };
    uint32_t m_texture { 0 };
    int32_t m_textureWidth { 0 };
    int32_t m_textureHeight { 0 };
    int32_t m_width { 0 };
    int32_t m_height { 0 };
    static std::atomic<uint64_t> s_shareGroups;
    // The picture's rows packed tight for the upload, kept from frame to frame.
    std::vector<uint32_t> m_packed;
};

} // namespace glimt::render
