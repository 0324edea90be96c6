#pragma once

#include "render/gpu/VideoFrameUploader.h"

// The GL ES storage of a 3D context's textures: the GL form of each texture format, the
// conversion of uploaded pixels into it, and the 2D, cube and rectangle textures over it.

#include "gpu3d/engine/Resource3D.h"

#include <GLES2/gl2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glimt::gpu3d {

class GLESContext3D;

// How GL stores a texture format: a zero internal format means the device cannot.
struct GLESTextureFormat {
    GLenum internalFormat { 0 };
    GLenum format { 0 };
    GLenum type { 0 };
    bool compressed { false };
    // The pixels are uploaded with red and blue exchanged (BGRA data into RGBA storage).
    bool swapRedBlue { false };
};

// The GL form of a texture format (with its block codec, for the compressed formats) on this
// context.
GLESTextureFormat glesTextureFormat(const GLESContext3D&, uint32_t format, uint32_t codec);
// Bytes of one level of a block-compressed codec.
size_t compressedLevelBytes(uint32_t codec, uint32_t width, uint32_t height);

// One GL texture of a texture resource: its name and target, the GL form of its format, and
// the level uploads. The resource that holds it frees it with the owner's GL context current.
class GLESTextureStorage {
public:
    GLuint name() const { return m_name; }
    GLenum target() const { return m_target; }
    bool exists() const { return m_name != 0; }
    // Rendering into the texture left its smaller levels behind.
    bool mipsStale() const { return m_mipsStale; }
    void setMipsStale(bool stale) { m_mipsStale = stale; }
    // The filters and wraps a draw last set on the texture, packed by the draw (0: not known);
    // true when they differ from sampling, which is recorded.
    bool changeSampling(uint32_t sampling)
    {
        if (m_sampling == sampling)
            return false;
        m_sampling = sampling;
        return true;
    }

    // Makes the texture with every level of every face (one face, or the six of a cube) empty;
    // false on a GL error (nothing is kept then).
    bool allocate(const GLESContext3D&, GLenum target, uint32_t format, uint32_t codec, uint32_t width,
        uint32_t height, uint32_t levels);
    // Writes a level of a face (GL_TEXTURE_2D, or a cube face's target) from pixels of the
    // source format: a 32-bit BGRA source larger or smaller than the level is cropped or padded
    // with zeros, and converted when the texture's format differs; compressed sources are
    // written as they are.
    bool upload(GLenum faceTarget, uint32_t level, uint32_t levelWidth, uint32_t levelHeight, const uint8_t* pixels,
        size_t rowBytes, uint32_t sourceFormat, uint32_t sourceWidth, uint32_t sourceHeight);
    void free();

private:
    GLuint m_name { 0 };
    GLenum m_target { GL_TEXTURE_2D };
    uint32_t m_format { 0 };
    uint32_t m_codec { 0 };
    GLESTextureFormat m_gl;
    bool m_mipsStale { false };
    uint32_t m_sampling { 0 };
};

class GLESTexture3D final : public Texture3DResource {
public:
    using Texture3DResource::Texture3DResource;
    ~GLESTexture3D() override;
    void detach() override;
    bool ensureStorage(bool forRenderTarget) override;
    // Uploads one mip level from pixels of the source format (rows top first).
    bool upload(uint32_t level, const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t sourceWidth,
        uint32_t sourceHeight);
    GLuint texture() const { return m_storage.name(); }
    GLESTextureStorage& storage() { return m_storage; }

private:
    GLESTextureStorage m_storage;
};

class GLESCubeTexture3D final : public CubeTexture3DResource {
public:
    using CubeTexture3DResource::CubeTexture3DResource;
    ~GLESCubeTexture3D() override;
    void detach() override;
    bool ensureStorage(bool forRenderTarget) override;
    // Uploads one mip level of a face (0 to 5: +x, -x, +y, -y, +z, -z).
    bool upload(uint32_t face, uint32_t level, const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat,
        uint32_t sourceWidth, uint32_t sourceHeight);
    GLESTextureStorage& storage() { return m_storage; }

private:
    GLESTextureStorage m_storage;
};

class GLESRectangleTexture3D final : public RectangleTexture3DResource {
public:
    using RectangleTexture3DResource::RectangleTexture3DResource;
    ~GLESRectangleTexture3D() override;
    void detach() override;
    bool ensureStorage(bool forRenderTarget) override;
    // Uploads the one level; compressed sources are refused.
    bool upload(const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t sourceWidth,
        uint32_t sourceHeight);
    GLESTextureStorage& storage() { return m_storage; }

private:
    GLESTextureStorage m_storage;
};

// A video texture: a rectangle of BGRA pixels that takes the size and the pixels of each picture
// its source shows (the size of its first picture, 1 x 1 before it).
class GLESVideoTexture3D final : public RectangleTexture3DResource {
public:
    explicit GLESVideoTexture3D(Context3DBase* owner);
    ~GLESVideoTexture3D() override;
    uint32_t kind() const override { return ResourceKindVideoTexture; }
    void detach() override;
    bool ensureStorage(bool forRenderTarget) override;
    // A picture of 32-bit BGRA pixels, rows top first; the texture is made anew when its size
    // changes. False when GL refused it or the size is beyond the context's textures.
    bool showPicture(const uint8_t* pixels, size_t rowBytes, uint32_t width, uint32_t height);
    // A 4:2:0 picture converted in GL with the decoder's YUV to RGB table (768 words, see
    // render::VideoFrameUploader); false when the context cannot, and the caller converts it.
    bool showPlanes(const uint32_t* table, const render::VideoFramePlanes& planes);
    // Lets the GL texture go (its source's surface changed); the next picture makes a new one.
    void releaseStorage();
    GLESTextureStorage& storage() { return m_storage; }

private:
    GLESTextureStorage m_storage;
};

// The GL texture of a 2D, cube, rectangle or video texture resource of this back end, or null.
GLESTextureStorage* glesStorageOf(Resource3D*);

// Drops the errors earlier calls left (a few at most: a lost context may keep answering one),
// so that the next query speaks of what follows.
void forgetGLErrors();

// The GL target of a cube face (0 to 5).
GLenum cubeFaceTarget(uint32_t face);

} // namespace glimt::gpu3d
