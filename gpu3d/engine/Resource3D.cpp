#include "gpu3d/engine/Resource3D.h"

#include "gpu3d/engine/Context3DBase.h"
#include "gpu3d/engine/TextureFormats.h"

#include <algorithm>

namespace glimt::gpu3d {

Resource3D::Resource3D(Context3DBase* owner)
    : m_owner(owner)
{
    if (owner)
        m_id = owner->nextResourceId();
}

Resource3D::~Resource3D()
{
    if (m_owner)
        m_owner->unregisterResource(this);
}

void Resource3D::detach()
{
    m_owner = nullptr;
}

void Resource3D::renewId()
{
    if (m_owner)
        m_id = m_owner->nextResourceId();
}

void Resource3D::release(Resource3D* resource)
{
    if (!resource || --resource->m_refCount > 0)
        return;
    if (resource->m_owner && resource->m_useCount > 0) {
        resource->m_owner->deferDelete(resource);
        return;
    }
    delete resource;
}

void assignResource(Resource3D*& slot, Resource3D* value)
{
    if (slot == value)
        return;
    if (value)
        value->addReference();
    Resource3D* old = slot;
    slot = value;
    Resource3D::release(old);
}

void PendingRanges::reset(uint32_t size)
{
    m_size = size;
    m_ranges.clear();
    if (size)
        m_ranges.push_back({ 0, size });
}

bool PendingRanges::markUploaded(uint32_t start, uint32_t count)
{
    if (start > m_size || uint64_t(start) + count > m_size)
        return false;
    if (count == 0)
        return true;
    uint32_t end = start + count;
    std::vector<Range> kept;
    for (const Range& range : m_ranges) {
        if (range.end <= start || range.start >= end) {
            kept.push_back(range);
            continue;
        }
        if (range.start < start)
            kept.push_back({ range.start, start });
        if (range.end > end)
            kept.push_back({ end, range.end });
    }
    m_ranges = std::move(kept);
    return true;
}

TextureBase3DResource::TextureBase3DResource(Context3DBase* owner, uint32_t format, bool optimizeForRenderToTexture,
    uint32_t streamingLevels)
    : Resource3D(owner)
    , m_format(format)
    , m_requestedFormat(format)
    , m_optimizeForRenderToTexture(optimizeForRenderToTexture)
    , m_streamingLevels(streamingLevels)
{
}

void TextureBase3DResource::setCodec(uint32_t codec)
{
    m_codec = codec;
    if (codec == 0 && isValidTextureFormat(m_format))
        m_format = textureFormatInfo(m_format).baseFormat == m_format ? TextureFormatBgra : TextureFormatBgraSrgb;
}

bool TextureBase3DResource::isComplete(bool baseOnly) const
{
    uint32_t missing = missingMask();
    if (baseOnly)
        return !(missing & 1);
    return (uint64_t(missing) >> m_streamingLevels) == 0;
}

void TextureBase3DResource::updateMinUsableLevel()
{
    uint32_t missing = missingMask();
    if (m_streamingLevels == 0)
        m_minUsableLevel = 0;
    else if ((uint64_t(missing) >> m_streamingLevels) == 0)
        m_minUsableLevel = int32_t(mipLevelCount(missing));
    else
        m_minUsableLevel = -1;
}

void TextureBase3DResource::releaseAccounting()
{
    if (m_accountedBytes && m_owner) {
        m_owner->releaseResourceMemory(kind(), m_accountedBytes);
        int index = kind() == ResourceKindTexture ? 0 : kind() == ResourceKindCubeTexture ? 1
            : kind() == ResourceKindRectangleTexture                                       ? 2
                                                                                           : -1;
        if (index >= 0 && (m_format == TextureFormatCompressed || m_format == TextureFormatCompressedAlpha))
            m_owner->releaseCompressedTexture(unsigned(index), m_accountedBytes);
    }
    m_accountedBytes = 0;
}

Texture3DResource::Texture3DResource(Context3DBase* owner, uint32_t width, uint32_t height, uint32_t format,
    bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : TextureBase3DResource(owner, format, optimizeForRenderToTexture, streamingLevels)
    , m_width(width)
    , m_height(height)
{
}

bool Texture3DResource::isValid() const
{
    return m_width && m_height && isValidTextureFormat(m_format);
}

bool Texture3DResource::isSizeSupported() const
{
    uint32_t maximum = m_owner ? m_owner->maxTextureSize() : 2048;
    return m_width && m_height && m_width <= maximum && m_height <= maximum && isValidTextureFormat(m_format);
}

void Texture3DResource::markRendered(uint32_t)
{
    m_missingLevels = 0;
    m_minUsableLevel = 0;
}

void Texture3DResource::targetSize(uint32_t& width, uint32_t& height) const
{
    width = m_width;
    height = m_height;
}

void Texture3DResource::allocateLevels()
{
    m_missingLevels = (1u << mipLevelCount(m_width | m_height)) - 1;
    updateMinUsableLevel();
}

void Texture3DResource::levelUploaded(uint32_t level)
{
    if (level < 32)
        m_missingLevels &= ~(1u << level);
    updateMinUsableLevel();
}

CubeTexture3DResource::CubeTexture3DResource(Context3DBase* owner, uint32_t size, uint32_t format,
    bool optimizeForRenderToTexture, uint32_t streamingLevels)
    : TextureBase3DResource(owner, format, optimizeForRenderToTexture, streamingLevels)
    , m_size(size)
{
}

bool CubeTexture3DResource::isValid() const
{
    return m_size && isValidTextureFormat(m_format);
}

bool CubeTexture3DResource::isSizeSupported() const
{
    return m_size >= 1 && m_size <= 1024 && isValidTextureFormat(m_format);
}

void CubeTexture3DResource::markRendered(uint32_t face)
{
    if (face < 6)
        m_missingLevels[face] = 0;
    recombine();
}

void CubeTexture3DResource::allocateLevels()
{
    for (uint32_t& mask : m_missingLevels)
        mask = (1u << mipLevelCount(m_size)) - 1;
    recombine();
}

void CubeTexture3DResource::levelUploaded(uint32_t face, uint32_t level)
{
    if (face < 6 && level < 32)
        m_missingLevels[face] &= ~(1u << level);
    recombine();
}

void CubeTexture3DResource::recombine()
{
    m_allMissing = 0;
    for (uint32_t mask : m_missingLevels)
        m_allMissing |= mask;
    updateMinUsableLevel();
}

RectangleTexture3DResource::RectangleTexture3DResource(Context3DBase* owner, uint32_t width, uint32_t height,
    uint32_t format, bool optimizeForRenderToTexture)
    : TextureBase3DResource(owner, format, optimizeForRenderToTexture, 0)
    , m_width(width)
    , m_height(height)
{
}

bool RectangleTexture3DResource::isValid() const
{
    return m_width && m_height && isValidTextureFormat(m_format);
}

bool RectangleTexture3DResource::isSizeSupported() const
{
    uint32_t maximum = m_owner ? m_owner->maxTextureSize() : 2048;
    return m_width && m_height && m_width <= maximum && m_height <= maximum && isValidTextureFormat(m_format);
}

void RectangleTexture3DResource::targetSize(uint32_t& width, uint32_t& height) const
{
    width = m_width;
    height = m_height;
}

VertexBuffer3DResource::VertexBuffer3DResource(Context3DBase* owner, uint32_t numVertices, uint32_t data32PerVertex,
    uint32_t usage, uint32_t instancesPerElement)
    : Resource3D(owner)
    , m_numVertices(numVertices)
    , m_data32PerVertex(data32PerVertex)
    , m_usage(usage)
    , m_instancesPerElement(instancesPerElement)
{
    m_pending.reset(numVertices);
}

IndexBuffer3DResource::IndexBuffer3DResource(Context3DBase* owner, uint32_t numIndices, uint32_t usage)
    : Resource3D(owner)
    , m_numIndices(numIndices)
    , m_usage(usage)
{
    m_pending.reset(numIndices);
}

bool IndexBuffer3DResource::recordUpload(const uint16_t* indices, uint32_t start, uint32_t count)
{
    if (!m_pending.markUploaded(start, count))
        return false;
    if (start == 0 && count == m_numIndices) {
        m_minIndex = 0xFFFF;
        m_maxIndex = 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        m_minIndex = std::min(m_minIndex, indices[i]);
        m_maxIndex = std::max(m_maxIndex, indices[i]);
    }
    return true;
}

Program3DResource::Program3DResource(Context3DBase* owner)
    : Resource3D(owner)
{
}

} // namespace glimt::gpu3d
