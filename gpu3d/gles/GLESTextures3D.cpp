/*
 * Creates, fills and frees the GL textures behind the 2D, cube, rectangle and video textures of a
 * context. Each resource class holds one GLESTextureStorage and takes the same path: make the
 * owner's context current, allocate on first need, then upload and mark the result.
 * glesTextureFormat turns an engine format and block codec into GL's formats, and the storage
 * keeps that answer to decide how later pixels are rearranged. GL errors are drained before a
 * group of calls, so that glGetError afterwards speaks for that group, and failures come back as
 * false.
 */
#include "gpu3d/gles/GLESTextures3D.h"

#include "gpu3d/engine/TextureFormats.h"
#include "gpu3d/gles/GLESContext3D.h"

#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cstring>

namespace glimt::gpu3d {

namespace {

// GL_BGRA_EXT of GL_EXT_texture_format_BGRA8888.
constexpr GLenum kBgra = 0x80E1;
// GL_HALF_FLOAT_OES of GL_OES_texture_half_float.
constexpr GLenum kHalfFloatOes = 0x8D61;

bool isCompressedFormat(uint32_t format)
{
    return format == TextureFormatCompressed || format == TextureFormatCompressedAlpha
        || format == TextureFormatCompressedSrgb || format == TextureFormatCompressedAlphaSrgb;
}

// These two codecs need at least two blocks along each side, which compressedLevelBytes takes into
// account.
bool isPvrtc(uint32_t codec)
{
    return codec == 0x04 || codec == 0x40;
}

// A block codec of a compressed format on first storage: DXT, then ETC2, as the device has them;
// none leaves the texture to its uncompressed fallback.
uint32_t defaultCodec(uint32_t format, uint32_t support)
{
    // The order in each list is the preference: an alpha format on a device with mask 0x88 skips
    // 0x10 and gets 0x80. PVRTC is not picked here, so a texture uses it when its codec was set
    // beforehand.
    bool alpha = format == TextureFormatCompressedAlpha || format == TextureFormatCompressedAlphaSrgb;
    for (uint32_t codec : alpha ? std::initializer_list<uint32_t> { 0x10, 0x80 } : std::initializer_list<uint32_t> { 0x01, 0x08 }) {
        if (support & codec)
            return codec;
    }
    return 0;
}

// Prepares a compressed texture's codec, then allocates its storage.
bool allocateStorage(TextureBase3DResource& texture, GLESTextureStorage& storage, GLenum target, uint32_t width,
    uint32_t height, uint32_t levels)
{
    auto* context = glesOwner(texture.owner());
    if (!context || !context->glContext().makeCurrent())
        return false;
    // A codec already on the texture is kept, since its block data has to match the storage; the
    // default fills in when it is zero.
    if (isCompressedFormat(texture.format()) && !texture.codec())
        texture.setCodec(defaultCodec(texture.format(), context->compressedFormatSupport()));
    return storage.allocate(*context, target, texture.format(), texture.codec(), width, height, levels);
}

// Deleting a GL name needs its context current, so without an owner, or when the context cannot be
// made current, nothing is deleted. Once the storage is empty a repeated call has no effect, which
// lets both detach and the destructor call it.
void freeStorage(Context3DBase* owner, GLESTextureStorage& storage)
{
    if (storage.exists() && owner && glesOwner(owner)->glContext().makeCurrent())
        storage.free();
}

} // namespace

// The last two values of a result say whether it is compressed and whether red and blue must be
// swapped on upload. An empty result, with internal format zero, means the context cannot store
// the format, and allocate then fails. GL ES 2 wants the internal format equal to the pixel
// format, while GL ES 3 gets sized ones, hence the pairs.
GLESTextureFormat glesTextureFormat(const GLESContext3D& context, uint32_t format, uint32_t codec)
{
    bool es3 = context.glslVersion() >= 3;
    switch (format) {
    case TextureFormatBgra:
        if (context.storesBgra())
            return { kBgra, kBgra, GL_UNSIGNED_BYTE };
        return { GLenum(es3 ? GL_RGBA8 : GL_RGBA), GL_RGBA, GL_UNSIGNED_BYTE, false, true };
    case TextureFormatBgraSrgb:
        return es3 ? GLESTextureFormat { GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false, true } : GLESTextureFormat {};
    case TextureFormatBgrPacked565:
        return { GLenum(es3 ? GL_RGB565 : GL_RGB), GL_RGB, GL_UNSIGNED_SHORT_5_6_5 };
    case TextureFormatBgraPacked4444:
        // The swap flag stays off here because upload reorders the nibbles of this format itself.
        return { GLenum(es3 ? GL_RGBA4 : GL_RGBA), GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4 };
    case TextureFormatRgbaHalfFloat:
        if (es3)
            return { GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT };
        // The GL ES 2 extension has a type constant of its own, different from GL_HALF_FLOAT, and
        // takes the unsized internal format.
        if (context.hasExtension("GL_OES_texture_half_float"))
            return { GL_RGBA, GL_RGBA, kHalfFloatOes };
        return {};
    case TextureFormatRgHalfFloat:
        return es3 ? GLESTextureFormat { GL_RG16F, GL_RG, GL_HALF_FLOAT } : GLESTextureFormat {};
    case TextureFormatRgbaFloat:
        return es3 ? GLESTextureFormat { GL_RGBA32F, GL_RGBA, GL_FLOAT } : GLESTextureFormat {};
    case TextureFormatRgFloat:
        return es3 ? GLESTextureFormat { GL_RG32F, GL_RG, GL_FLOAT } : GLESTextureFormat {};
    case TextureFormatRFloat:
        return es3 ? GLESTextureFormat { GL_R32F, GL_RED, GL_FLOAT } : GLESTextureFormat {};
    case TextureFormatCompressed:
    case TextureFormatCompressedSrgb:
    case TextureFormatCompressedAlpha:
    case TextureFormatCompressedAlphaSrgb: {
        // An sRGB format names its linear counterpart as its base format, so the two differ just
        // for the sRGB variants.
        bool srgb = textureFormatInfo(format).baseFormat != format;
        bool alpha = format == TextureFormatCompressedAlpha || format == TextureFormatCompressedAlphaSrgb;
        // Opaque codecs sit in the low four bits and alpha codecs in the high four. A codec of the
        // wrong half masks to zero and ends in the empty result: an alpha format with codec 0x08
        // is unsupported.
        uint32_t bits = codec & (alpha ? 0xF0 : 0x0F);
        if (bits & 0x01)
            return { GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, true };
        if (bits & 0x04)
            return { GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, true };
        if (bits & 0x10)
            return { GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true };
        if (bits & 0x40)
            return { GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, true };
        if (bits & 0x08)
            return { GLenum(srgb ? GL_COMPRESSED_SRGB8_ETC2 : GL_COMPRESSED_RGB8_ETC2), 0, 0, true };
        if (bits & 0x80)
            return { GLenum(srgb ? GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC : GL_COMPRESSED_RGBA8_ETC2_EAC), 0, 0, true };
        return {};
    }
    default:
        return {};
    }
}

// Blocks are 4 by 4 pixels, of 16 bytes for DXT5 and ETC2 with alpha and 8 for the others. A 64 by
// 32 DXT5 level is 16 * 8 * 16 = 2048 bytes, and a 4 by 4 PVRTC level is 2 * 2 * 8 = 32. The
// division rounds down, which is exact for power-of-two sides, with the minimum covering levels
// smaller than a block.
size_t compressedLevelBytes(uint32_t codec, uint32_t width, uint32_t height)
{
    uint32_t least = isPvrtc(codec) ? 2 : 1;
    size_t blocksX = std::max(width / 4, least);
    size_t blocksY = std::max(height / 4, least);
    return blocksX * blocksY * (codec == 0x10 || codec == 0x80 ? 16 : 8);
}

// The count is capped so that a driver that keeps reporting an error cannot hold the loop forever.
void forgetGLErrors()
{
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) { }
}

// GL numbers the six faces in sequence from positive X, so face 2 is positive Y. Anything above 5
// is held at the last face.
GLenum cubeFaceTarget(uint32_t face)
{
    return GL_TEXTURE_CUBE_MAP_POSITIVE_X + std::min(face, 5u);
}

// --- GLESTextureStorage

bool GLESTextureStorage::allocate(const GLESContext3D& context, GLenum target, uint32_t format, uint32_t codec,
    uint32_t width, uint32_t height, uint32_t levels)
{
    // The earlier texture goes before any check, so a failed allocate leaves the storage empty
    // rather than holding the old one.
    free();
    GLESTextureFormat gl = glesTextureFormat(context, format, codec);
    if (!gl.internalFormat || !width || !height)
        return false;
    forgetGLErrors();
    glGenTextures(1, &m_name);
    if (!m_name)
        return false;
    m_target = target;
    m_format = format;
    m_codec = codec;
    m_gl = gl;
    m_mipsStale = false;
    glBindTexture(target, m_name);
    uint32_t faces = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    std::vector<uint8_t> zeros;
    for (uint32_t face = 0; face < faces; ++face) {
        GLenum faceTarget = faces == 6 ? cubeFaceTarget(face) : target;
        for (uint32_t level = 0; level < levels; ++level) {
            // Each level halves the sides down to 1: level 5 of a 64 by 16 texture is 2 by 1.
            GLsizei levelWidth = GLsizei(std::max(1u, width >> level));
            GLsizei levelHeight = GLsizei(std::max(1u, height >> level));
            if (gl.compressed) {
                // Block levels are given zeros of exactly the size GL computes for them, as a
                // wrong length is an error. Plain levels below pass null, which reserves memory
                // with undefined contents until an upload.
                zeros.assign(compressedLevelBytes(codec, uint32_t(levelWidth), uint32_t(levelHeight)), 0);
                glCompressedTexImage2D(faceTarget, GLint(level), gl.internalFormat, levelWidth, levelHeight, 0,
                    GLsizei(zeros.size()), zeros.data());
            } else {
                glTexImage2D(faceTarget, GLint(level), GLint(gl.internalFormat), levelWidth, levelHeight, 0, gl.format,
                    gl.type, nullptr);
            }
        }
    }
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL's default minifying filter samples mipmaps, which would leave a single-level texture
    // incomplete, so the filter follows the level count.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    m_sampling = 0;
    glBindTexture(target, 0);
    if (glGetError() == GL_NO_ERROR)
        return true;
    free();
    return false;
}

// Compressed data goes straight to GL. Other pixels may pass through a clip, pad or red and blue
// swap, then a format conversion, then the 4444 nibble move, with packed holding the result of
// each. faceTarget is the 2D target or one cube face, while binding uses the whole texture's
// target. The caller makes the context current and supplies sourceHeight rows, rowBytes apart.
bool GLESTextureStorage::upload(GLenum faceTarget, uint32_t level, uint32_t levelWidth, uint32_t levelHeight,
    const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t sourceWidth, uint32_t sourceHeight)
{
    if (!m_name || !pixels || !levelWidth || !levelHeight)
        return false;
    forgetGLErrors();
    glBindTexture(m_target, m_name);
    if (isCompressedFormat(sourceFormat) || m_gl.compressed) {
        // Block data goes in as it is, of the codec the storage was made for.
        if (!m_gl.compressed || !isCompressedFormat(sourceFormat)) {
            glBindTexture(m_target, 0);
            return false;
        }
        // The length comes from the storage's codec and the level size, not from rowBytes or the
        // source size, so pixels must hold that many bytes.
        size_t bytes = compressedLevelBytes(m_codec, levelWidth, levelHeight);
        glCompressedTexSubImage2D(faceTarget, GLint(level), 0, 0, GLsizei(levelWidth), GLsizei(levelHeight),
            m_gl.internalFormat, GLsizei(bytes), pixels);
        glBindTexture(m_target, 0);
        return glGetError() == GL_NO_ERROR;
    }
    const TextureFormatInfo& source = textureFormatInfo(sourceFormat);
    const TextureFormatInfo& stored = textureFormatInfo(m_format);
    size_t levelRowBytes = size_t(levelWidth) * source.bytes;
    // BGRA pixels stay BGRA in RGBA storage: red and blue change places.
    bool swap = m_gl.swapRedBlue && source.baseFormat == TextureFormatBgra && stored.baseFormat == TextureFormatBgra;
    const uint8_t* data = pixels;
    std::vector<uint8_t> packed;
    // GL ES 2 cannot be told a row length, so rows with gaps between them have to be packed
    // tightly first. The caller's memory is used directly when size, row length and channel order
    // already fit.
    bool inPlace = !swap && sourceWidth == levelWidth && sourceHeight == levelHeight && rowBytes == levelRowBytes;
    // 4444 storage takes the copy even when the layout fits, because the nibble step below edits
    // packed in place.
    if (!inPlace || m_format == TextureFormatBgraPacked4444) {
        // A 30 by 20 source for a 32 by 32 level copies 30 by 20 pixels and hands copyRows the 2
        // columns and 12 rows left over.
        uint32_t copyWidth = std::min(sourceWidth, levelWidth);
        uint32_t copyHeight = std::min(sourceHeight, levelHeight);
        packed.resize(levelRowBytes * levelHeight);
        copyRows(pixels, source.bytes, rowBytes, levelRowBytes, copyWidth, copyHeight, levelWidth - copyWidth,
            levelHeight - copyHeight, packed.data(), swap);
        data = packed.data();
        rowBytes = levelRowBytes;
    }
    // Comparing base formats lets an sRGB format and its linear counterpart share pixels without
    // conversion.
    if (source.baseFormat != stored.baseFormat) {
        size_t convertedRowBytes = 0;
        // data may point into packed here; the old contents stay alive until convertPixels has
        // returned and its result is assigned.
        packed = convertPixels(data, sourceFormat, rowBytes, levelWidth, levelHeight, m_format, convertedRowBytes);
        if (packed.empty()) {
            glBindTexture(m_target, 0);
            return false;
        }
        data = packed.data();
    }
    if (m_format == TextureFormatBgraPacked4444) {
        // The alpha nibble moves from the top to the bottom, where GL's 4444 keeps it.
        for (size_t at = 0; at + 1 < packed.size(); at += 2) {
            unsigned v = unsigned(packed[at]) | unsigned(packed[at + 1]) << 8;
            // For example 0xF123, with alpha F on top, becomes 0x123F.
            v = (v >> 12 | v << 4) & 0xFFFF;
            packed[at] = uint8_t(v);
            packed[at + 1] = uint8_t(v >> 8);
        }
    }
    // GL rounds each row up to this alignment. Three 2-byte pixels make a 6-byte row, which GL
    // would step over as 8 bytes with an alignment of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, stored.bytes == 2 ? 2 : 4);
    glTexSubImage2D(faceTarget, GLint(level), 0, 0, GLsizei(levelWidth), GLsizei(levelHeight), m_gl.format, m_gl.type,
        data);
    glBindTexture(m_target, 0);
    return glGetError() == GL_NO_ERROR;
}

void GLESTextureStorage::free()
{
    if (m_name)
        glDeleteTextures(1, &m_name);
    m_name = 0;
    m_mipsStale = false;
}

// --- GLESTexture3D

GLESTexture3D::~GLESTexture3D()
{
    freeStorage(m_owner, m_storage);
}

// The GL texture goes first, since freeing it needs m_owner to reach the context.
void GLESTexture3D::detach()
{
    freeStorage(m_owner, m_storage);
    releaseAccounting();
    Texture3DResource::detach();
}

// The argument is ignored, as the same storage serves sampling and rendering. Storage is made once
// and later calls return at once.
bool GLESTexture3D::ensureStorage(bool)
{
    if (m_storage.exists())
        return true;
    if (!m_owner || !isSizeSupported())
        return false;
    // The two sides joined with OR keep the highest bit of the larger one, so the chain is as long
    // as that side needs: 64 by 16 gives 80, whose top bit is that of 64.
    if (!allocateStorage(*this, m_storage, GL_TEXTURE_2D, width(), height(), mipLevelCount(width() | height())))
        return false;
    allocateLevels();
    return true;
}

bool GLESTexture3D::upload(uint32_t level, const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat,
    uint32_t sourceWidth, uint32_t sourceHeight)
{
    // ensureStorage returns early when the texture exists, without touching the context, so the
    // context is made current here as well. Going through glContext also makes the next draw set
    // its state again, since the upload changes the texture binding.
    if (!pixels || level >= mipLevelCount(width() | height()) || !ensureStorage(false)
        || !glesOwner(m_owner)->glContext().makeCurrent())
        return false;
    uint32_t levelWidth = std::max(1u, width() >> level);
    uint32_t levelHeight = std::max(1u, height() >> level);
    if (!m_storage.upload(GL_TEXTURE_2D, level, levelWidth, levelHeight, pixels, rowBytes, sourceFormat, sourceWidth,
            sourceHeight))
        return false;
    // The level is recorded once GL has accepted the pixels, so a failed upload leaves the record
    // as it was.
    levelUploaded(level);
    renewId();
    return true;
}

// --- GLESCubeTexture3D

GLESCubeTexture3D::~GLESCubeTexture3D()
{
    freeStorage(m_owner, m_storage);
}

void GLESCubeTexture3D::detach()
{
    freeStorage(m_owner, m_storage);
    releaseAccounting();
    CubeTexture3DResource::detach();
}

bool GLESCubeTexture3D::ensureStorage(bool)
{
    if (m_storage.exists())
        return true;
    if (!m_owner || !isSizeSupported())
        return false;
    // One allocation covers all six faces with their full level chains, so later uploads can fill
    // faces in any order.
    if (!allocateStorage(*this, m_storage, GL_TEXTURE_CUBE_MAP, size(), size(), mipLevelCount(size())))
        return false;
    allocateLevels();
    return true;
}

bool GLESCubeTexture3D::upload(uint32_t face, uint32_t level, const uint8_t* pixels, size_t rowBytes,
    uint32_t sourceFormat, uint32_t sourceWidth, uint32_t sourceHeight)
{
    // The face is checked here because cubeFaceTarget would turn a number above 5 into the last
    // face and overwrite it.
    if (!pixels || face > 5 || level >= mipLevelCount(size()) || !ensureStorage(false)
        || !glesOwner(m_owner)->glContext().makeCurrent())
        return false;
    uint32_t levelSize = std::max(1u, size() >> level);
    if (!m_storage.upload(cubeFaceTarget(face), level, levelSize, levelSize, pixels, rowBytes, sourceFormat,
            sourceWidth, sourceHeight))
        return false;
    levelUploaded(face, level);
    renewId();
    return true;
}

// --- GLESRectangleTexture3D

GLESRectangleTexture3D::~GLESRectangleTexture3D()
{
    freeStorage(m_owner, m_storage);
}

void GLESRectangleTexture3D::detach()
{
    freeStorage(m_owner, m_storage);
    releaseAccounting();
    RectangleTexture3DResource::detach();
}

bool GLESRectangleTexture3D::ensureStorage(bool)
{
    if (m_storage.exists())
        return true;
    // Rectangle textures have a single level and no compressed form, so a compressed format is
    // refused before any GL call.
    if (!m_owner || !isSizeSupported() || isCompressedFormat(format()))
        return false;
    return allocateStorage(*this, m_storage, GL_TEXTURE_2D, width(), height(), 1);
}

bool GLESRectangleTexture3D::upload(const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat,
    uint32_t sourceWidth, uint32_t sourceHeight)
{
    if (!pixels || isCompressedFormat(sourceFormat) || !ensureStorage(false)
        || !glesOwner(m_owner)->glContext().makeCurrent())
        return false;
    if (!m_storage.upload(GL_TEXTURE_2D, 0, width(), height(), pixels, rowBytes, sourceFormat, sourceWidth,
            sourceHeight))
        return false;
    // With one level a single flag is enough to record that the texture has contents.
    setUploaded(true);
    renewId();
    return true;
}

// The 1 by 1 size is a placeholder; showPicture and showPlanes set the real size when a picture
// arrives.
GLESVideoTexture3D::GLESVideoTexture3D(Context3DBase* owner)
    : RectangleTexture3DResource(owner, 1, 1, TextureFormatBgra, false)
{
}

GLESVideoTexture3D::~GLESVideoTexture3D()
{
    freeStorage(m_owner, m_storage);
}

void GLESVideoTexture3D::detach()
{
    freeStorage(m_owner, m_storage);
    releaseAccounting();
    RectangleTexture3DResource::detach();
}

// A video texture cannot be drawn into, so a request for a render target is refused even when
// storage exists.
bool GLESVideoTexture3D::ensureStorage(bool forRenderTarget)
{
    if (forRenderTarget)
        return false;
    if (m_storage.exists())
        return true;
    if (!m_owner || !isSizeSupported())
        return false;
    return allocateStorage(*this, m_storage, GL_TEXTURE_2D, width(), height(), 1);
}

// The size is kept, so the next picture of that size allocates again through ensureStorage.
void GLESVideoTexture3D::releaseStorage()
{
    freeStorage(m_owner, m_storage);
    setUploaded(false);
}

bool GLESVideoTexture3D::showPicture(const uint8_t* pixels, size_t rowBytes, uint32_t pictureWidth, uint32_t pictureHeight)
{
    // A row must hold four bytes per pixel, 2560 for a width of 640. The width is widened before
    // multiplying so that the product cannot wrap in 32 bits.
    if (!pixels || !m_owner || !pictureWidth || !pictureHeight || rowBytes < size_t(pictureWidth) * 4)
        return false;
    uint32_t maximum = m_owner->maxTextureSize();
    if (pictureWidth > maximum || pictureHeight > maximum || !glesOwner(m_owner)->glContext().makeCurrent())
        return false;
    // The old texture is freed before the size changes, because ensureStorage keeps whatever
    // exists and would otherwise leave the old dimensions. Pictures of an unchanged size reuse the
    // texture. Clearing the flag first means a failure further down does not leave an empty
    // texture marked as uploaded.
    if (pictureWidth != width() || pictureHeight != height()) {
        freeStorage(m_owner, m_storage);
        setSize(pictureWidth, pictureHeight);
        setUploaded(false);
    }
    if (!ensureStorage(false)
        || !m_storage.upload(GL_TEXTURE_2D, 0, width(), height(), pixels, rowBytes, TextureFormatBgra, pictureWidth,
            pictureHeight))
        return false;
    setUploaded(true);
    renewId();
    return true;
}

// Takes the picture as planes and lets GL convert it, where showPicture takes finished BGRA
// pixels. False without an uploader leaves the caller to convert the picture itself.
bool GLESVideoTexture3D::showPlanes(const uint32_t* table, const render::VideoFramePlanes& planes)
{
    if (!table || !m_owner || planes.width <= 0 || planes.height <= 0)
        return false;
    uint32_t pictureWidth = uint32_t(planes.width), pictureHeight = uint32_t(planes.height);
    uint32_t maximum = m_owner->maxTextureSize();
    GLESContext3D& context = *glesOwner(m_owner);
    // The context is made current before the uploader is asked for, since that call may create it.
    if (pictureWidth > maximum || pictureHeight > maximum || !context.glContext().makeCurrent())
        return false;
    render::VideoFrameUploader* uploader = context.videoFrameUploader();
    if (!uploader)
        return false;
    if (pictureWidth != width() || pictureHeight != height()) {
        freeStorage(m_owner, m_storage);
        setSize(pictureWidth, pictureHeight);
        setUploaded(false);
    }
    // The texture holds colours as sampled (a BGRA texture keeps its own byte order).
    if (!ensureStorage(false) || !uploader->upload(table, planes, m_storage.name(), false))
        return false;
    setUploaded(true);
    renewId();
    return true;
}

// The video class derives from the rectangle resource base and not from GLESRectangleTexture3D, so
// it needs a test of its own. Null and resources of other kinds fall through to null. The pointer
// leads into the resource and is valid as long as the resource lives.
GLESTextureStorage* glesStorageOf(Resource3D* resource)
{
    if (auto* texture = dynamic_cast<GLESTexture3D*>(resource))
        return &texture->storage();
    if (auto* cube = dynamic_cast<GLESCubeTexture3D*>(resource))
        return &cube->storage();
    if (auto* rectangle = dynamic_cast<GLESRectangleTexture3D*>(resource))
        return &rectangle->storage();
    if (auto* video = dynamic_cast<GLESVideoTexture3D*>(resource))
        return &video->storage();
    return nullptr;
}

} // namespace glimt::gpu3d
