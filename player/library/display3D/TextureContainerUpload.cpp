#include "player/library/display3D/TextureContainerUpload.h"

#include "codecs/image/texture/ZRPReader.h"
#include "gpu3d/engine/Context3DBase.h"
#include "gpu3d/engine/TextureFormats.h"
#include "gpu3d/gles/GLESContext3D.h"
#include "shared/messages/PlayerErrors.h"

#include <algorithm>
#include <initializer_list>

namespace player {

namespace gpu3d = glimt::gpu3d;
using glimt::texture::ZRPReader;

namespace {

// Pixel codes of the rebuilt container's descriptor.
constexpr uint32_t kCode4444 = 16;
constexpr uint32_t kCode8888 = 18;
constexpr uint32_t kCode565 = 19;
constexpr uint32_t kCode888 = 21;
constexpr uint32_t kCodeDxt1 = 32;
constexpr uint32_t kCodeDxt5 = 36;
constexpr uint32_t kCubeFlag = 0x1000;
constexpr uint32_t kTwoPlaneFlag = 0x20000;

bool isBlockCode(uint32_t code)
{
    return code == 25 || code == kCodeDxt1 || code == kCodeDxt5 || code == 54 || code == 55 || code == 56;
}

bool isCompressedFormat(uint32_t format)
{
    return format == gpu3d::TextureFormatCompressed || format == gpu3d::TextureFormatCompressedAlpha
        || format == gpu3d::TextureFormatCompressedSrgb || format == gpu3d::TextureFormatCompressedAlphaSrgb;
}

bool hasLevel(const ZRPReader& reader)
{
    for (int level = 0; level < reader.mipCount(); ++level) {
        if (!reader.levelEmpty(level))
            return true;
    }
    return false;
}

// The rebuild target of a codec: DXT, ETC1, PVRTC (square textures only) or ETC2; pixels for
// none.
int targetOfCodec(uint32_t codec, bool square)
{
    if (codec == 0x01 || codec == 0x10)
        return glimt::texture::ZRPTargetDXT;
    if (codec == 0x02 || codec == 0x20)
        return glimt::texture::ZRPTargetETC1;
    if ((codec == 0x04 || codec == 0x40) && square)
        return glimt::texture::ZRPTargetPVRTC;
    if (codec == 0x08 || codec == 0x80)
        return glimt::texture::ZRPTargetETC2;
    return glimt::texture::ZRPTargetPixelsFirstFamily;
}

// Rebuilds the container for the texture: into the codec its storage has; for a compressed
// texture without storage, into the first codec of its kind the device takes and the container
// has levels for (which becomes the texture's codec); otherwise into 32-bit pixels.
bool rebuild(ZRPReader& reader, gpu3d::TextureBase3DResource& texture, bool square)
{
    gpu3d::GLESTextureStorage* storage = gpu3d::glesStorageOf(&texture);
    if (storage && storage->exists())
        return reader.parse(targetOfCodec(texture.codec(), square));
    uint32_t format = texture.format();
    if (isCompressedFormat(format)) {
        bool alpha = format == gpu3d::TextureFormatCompressedAlpha || format == gpu3d::TextureFormatCompressedAlphaSrgb;
        uint32_t support = texture.owner()->compressedFormatSupport();
        for (uint32_t codec : alpha ? std::initializer_list<uint32_t> { 0x80, 0x10, 0x20, 0x40 }
                                    : std::initializer_list<uint32_t> { 0x08, 0x01, 0x02, 0x04 }) {
            int target = targetOfCodec(codec, square);
            if (!(support & codec) || target == glimt::texture::ZRPTargetPixelsFirstFamily)
                continue;
            if (reader.parse(target) && hasLevel(reader)) {
                texture.setCodec(codec);
                return true;
            }
        }
        // Stored uncompressed: the container's blocks are decoded into pixels.
        texture.setCodec(0);
    }
    return reader.parse(glimt::texture::ZRPTargetPixelsFirstFamily);
}

// The pixel code of the blocks of a codec: what a level must hold to be written as that codec's
// data, block for block.
uint32_t blockCodeOfCodec(uint32_t codec)
{
    switch (codec) {
    case 0x01: return kCodeDxt1;
    case 0x10: return kCodeDxt5;
    case 0x04:
    case 0x40: return 25;
    case 0x02:
    case 0x20: return 54;
    case 0x08: return 55;
    case 0x80: return 56;
    default: return 0;
    }
}

// What a level of the rebuilt container is uploaded as: the source format and the bytes of a
// row at a width; false when the texture's format cannot take the container's pixels. Block data
// must be of the very codec the texture stores: the device reads a level's bytes by its codec, and
// a container without alpha holds half the bytes a codec with alpha would read.
bool levelSource(uint32_t flags, uint32_t textureFormat, uint32_t codec, uint32_t& sourceFormat, uint32_t& bytesPerPixel)
{
    uint32_t code = flags & 0xFF;
    uint32_t base = gpu3d::textureFormatInfo(textureFormat).baseFormat;
    if (flags & kTwoPlaneFlag)
        return false;
    bytesPerPixel = 0;
    if (code == kCode4444 || code == kCode565) {
        sourceFormat = code == kCode4444 ? gpu3d::TextureFormatBgraPacked4444 : gpu3d::TextureFormatBgrPacked565;
        bytesPerPixel = 2;
        return base == sourceFormat;
    }
    if (code == kCode8888 || code == kCode888) {
        sourceFormat = gpu3d::TextureFormatBgra;
        bytesPerPixel = 4;
        return base == gpu3d::TextureFormatBgra;
    }
    if (!isBlockCode(code) || (base != gpu3d::TextureFormatCompressed && base != gpu3d::TextureFormatCompressedAlpha))
        return false;
    if ((base == gpu3d::TextureFormatCompressed && code == kCodeDxt5)
        || (base == gpu3d::TextureFormatCompressedAlpha && code == kCodeDxt1) || blockCodeOfCodec(codec) != code)
        return false;
    sourceFormat = textureFormat;
    return true;
}

bool uploadLevel(gpu3d::TextureBase3DResource& texture, uint32_t face, uint32_t level, const uint8_t* data,
    size_t rowBytes, uint32_t sourceFormat, uint32_t width, uint32_t height)
{
    if (auto* cube = dynamic_cast<gpu3d::GLESCubeTexture3D*>(&texture))
        return cube->upload(face, level, data, rowBytes, sourceFormat, width, height);
    if (auto* flat = dynamic_cast<gpu3d::GLESTexture3D*>(&texture))
        return flat->upload(level, data, rowBytes, sourceFormat, width, height);
    return false;
}

} // namespace

TextureContainerCheck readTextureContainerHeader(
    const uint8_t* bytes, size_t available, int32_t contentVersion, TextureContainerHeader& header)
{
    if (available < 6)
        return TextureContainerCheck::TooShort;
    if (bytes[0] != 'Z' || bytes[1] != 'R' || bytes[2] != 'P')
        return TextureContainerCheck::Refused;
    if (available > 6 && bytes[6] == 255) {
        // The long header: a version byte and a 32-bit length.
        if (contentVersion < 30)
            return TextureContainerCheck::Refused;
        if (available < 12)
            return TextureContainerCheck::TooShort;
        header.version = bytes[7];
        if (contentVersion < 46 && header.version > 2)
            return TextureContainerCheck::Refused;
        uint64_t body = uint64_t(bytes[8]) << 24 | uint64_t(bytes[9]) << 16 | uint64_t(bytes[10]) << 8 | bytes[11];
        if (available - 12 < body)
            return TextureContainerCheck::TooShort;
        header.length = size_t(12 + body);
        return TextureContainerCheck::Valid;
    }
    header.version = 0;
    size_t body = size_t(bytes[3]) << 16 | size_t(bytes[4]) << 8 | bytes[5];
    if (available - 6 < body)
        return TextureContainerCheck::TooShort;
    header.length = 6 + body;
    return TextureContainerCheck::Valid;
}

TextureContainerResult uploadTextureContainer(gpu3d::TextureBase3DResource& texture, const uint8_t* bytes,
    size_t length, const TextureContainerHeader& header, int32_t contentVersion,
    const std::function<void(const TextureContainerLevel&)>& uploaded)
{
    bool cube = texture.kind() == gpu3d::ResourceKindCubeTexture;
    uint32_t width = 0, height = 0;
    texture.targetSize(width, height);
    ZRPReader reader(contentVersion, bytes, length, true, header.version);
    if (!rebuild(reader, texture, width == height))
        return TextureContainerResult::Undecodable;
    const glimt::texture::ZRPTextureDescriptor& descriptor = reader.descriptor();
    if (cube && descriptor.width != descriptor.height)
        return TextureContainerResult::NotSquare;
    if (descriptor.width != width || descriptor.height != height)
        return TextureContainerResult::SizeMismatch;
    uint32_t flags = descriptor.flagsAndPixelType;
    // A cube container fills a cube texture, a flat one a 2D texture.
    if (bool(flags & kCubeFlag) != cube)
        return TextureContainerResult::FormatMismatch;
    uint32_t sourceFormat = 0, bytesPerPixel = 0;
    if (!levelSource(flags, texture.format(), texture.codec(), sourceFormat, bytesPerPixel))
        return TextureContainerResult::FormatMismatch;
    uint32_t levels = gpu3d::mipLevelCount(width | height);
    uint32_t faces = cube ? 6 : 1;
    for (int level = 0; level < reader.mipCount(); ++level) {
        if (uint32_t(level) >= levels)
            return TextureContainerResult::LevelTooLarge;
        if (reader.levelEmpty(level))
            continue;
        uint32_t levelWidth = std::max(1u, width >> level);
        uint32_t levelHeight = std::max(1u, height >> level);
        for (uint32_t face = 0; face < faces; ++face) {
            const uint8_t* data = reader.levelData(level, int(face));
            if (!data)
                return TextureContainerResult::Undecodable;
            // A refused level is left as it was, as for the other uploads.
            size_t rowBytes = size_t(levelWidth) * bytesPerPixel;
            uploadLevel(texture, face, uint32_t(level), data, rowBytes, sourceFormat, levelWidth, levelHeight);
            if (!uploaded)
                continue;
            size_t levelBytes = rowBytes * levelHeight;
            if (!bytesPerPixel) {
                // Block data: rows of 4 x 4 blocks.
                levelBytes = gpu3d::compressedLevelBytes(texture.codec(), levelWidth, levelHeight);
                rowBytes = levelBytes / ((levelHeight + 3) / 4);
            }
            uploaded({ face, uint32_t(level), data, levelBytes, rowBytes, sourceFormat, levelWidth, levelHeight });
        }
    }
    return TextureContainerResult::Uploaded;
}

int32_t textureContainerError(TextureContainerResult result)
{
    switch (result) {
    case TextureContainerResult::Uploaded:
        return 0;
    case TextureContainerResult::Undecodable:
        return kTextureDecodingFailedError;
    case TextureContainerResult::FormatMismatch:
        return kTextureFormatMismatchError;
    case TextureContainerResult::NotSquare:
        return kTextureNotSquareError;
    case TextureContainerResult::SizeMismatch:
        return kTextureSizeMismatchError;
    case TextureContainerResult::LevelTooLarge:
        return kMiplevelTooLargeError;
    }
    return kTextureDecodingFailedError;
}

} // namespace player
