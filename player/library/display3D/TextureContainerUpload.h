#pragma once

// The compressed texture containers (ZRP files) that Texture and CubeTexture upload: the header
// checks, the choice of what the container is rebuilt into (block data of a codec the device
// takes, else 32-bit pixels decoded by the project's block decoders), and the upload of every
// level (and face) it holds.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace glimt::gpu3d {
class TextureBase3DResource;
}

namespace player {

// Where a container's bytes start and end, read from its header.
struct TextureContainerHeader {
    // The version byte of a long header, 0 for a short one.
    uint8_t version { 0 };
    // The whole container: header and body.
    size_t length { 0 };
};

enum class TextureContainerCheck {
    Valid,
    // The bytes end before the header or the body it announces: RangeError 3669.
    TooShort,
    // No "ZRP" magic, or a long header the content version does not admit: ArgumentError 3677.
    Refused,
};

TextureContainerCheck readTextureContainerHeader(
    const uint8_t* bytes, size_t available, int32_t contentVersion, TextureContainerHeader& header);

// How an upload of a container ended, by the error each texture class raises for it.
enum class TextureContainerResult {
    Uploaded,
    Undecodable, // 3677
    FormatMismatch, // 3675
    NotSquare, // cube textures: 3678
    SizeMismatch, // 3679
    LevelTooLarge, // 3674
};

// One level (a cube's face of it) of a rebuilt container as it was handed to the texture: its
// data (bytes long; rows of pixels rowBytes apart, or rows of 4 x 4 blocks rowBytes apart) in the
// source format, width x height pixels.
struct TextureContainerLevel {
    uint32_t face;
    uint32_t level;
    const uint8_t* data;
    size_t bytes;
    size_t rowBytes;
    uint32_t sourceFormat;
    uint32_t width;
    uint32_t height;
};

// Rebuilds the container and uploads its levels into the texture (a 2D or cube texture of the GL
// ES back end, whose owner is live); uploaded, when given, hears of each level handed to it.
TextureContainerResult uploadTextureContainer(glimt::gpu3d::TextureBase3DResource& texture, const uint8_t* bytes,
    size_t length, const TextureContainerHeader& header, int32_t contentVersion,
    const std::function<void(const TextureContainerLevel&)>& uploaded = {});

// The player error of a result (0 for Uploaded).
int32_t textureContainerError(TextureContainerResult result);

} // namespace player
