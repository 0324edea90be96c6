#pragma once

// The GPU objects a script creates through a 3D context: buffers, programs and textures. Each
// is a plain native object counted by references (one for the script object, one per binding
// in its context's state) and accounted with its owning context by kind.

#include "gpu3d/qeln/QelnProgramSummary.h"

#include <cstdint>
#include <vector>

namespace glimt::gpu3d {

class Context3DBase;

enum Resource3DKind : uint32_t {
    ResourceKindTextureBase = 0,
    ResourceKindTexture = 1,
    ResourceKindCubeTexture = 2,
    ResourceKindProgram = 4,
    ResourceKindIndexBuffer = 5,
    ResourceKindVertexBuffer = 6,
    ResourceKindRectangleTexture = 7,
    ResourceKindVideoTexture = 8,
};
constexpr unsigned kResource3DKindCount = 9;

class Resource3D {
public:
    explicit Resource3D(Context3DBase* owner);
    virtual ~Resource3D();
    Resource3D(const Resource3D&) = delete;
    Resource3D& operator=(const Resource3D&) = delete;

    virtual uint32_t kind() const = 0;
    virtual bool isValid() const = 0;
    // The owner goes away: the resource frees its GPU objects and keeps only its script side.
    virtual void detach();

    uint32_t id() const { return m_id; }
    void renewId();
    Context3DBase* owner() const { return m_owner; }
    uint32_t refCount() const { return m_refCount; }
    uint32_t useCount() const { return m_useCount; }
    void setUseCount(uint32_t count) { m_useCount = count; }

    void addReference() { ++m_refCount; }
    // Drops one reference; the last one deletes the resource, or defers that to the owner
    // while its render-target cache still uses it.
    static void release(Resource3D*);

protected:
    Context3DBase* m_owner;

private:
    uint32_t m_id { 0 };
    uint32_t m_refCount { 1 };
    uint32_t m_useCount { 0 };
};

// Replaces a counted reference held in `slot`.
void assignResource(Resource3D*& slot, Resource3D* value);

// The ranges of a buffer not uploaded yet.
class PendingRanges {
public:
    void reset(uint32_t size);
    // Fails when the range reaches past the size.
    bool markUploaded(uint32_t start, uint32_t count);
    bool isComplete() const { return m_ranges.empty(); }
    struct Range {
        uint32_t start;
        uint32_t end;
    };
    const std::vector<Range>& ranges() const { return m_ranges; }

private:
    uint32_t m_size { 0 };
    std::vector<Range> m_ranges;
};

class TextureBase3DResource : public Resource3D {
public:
    TextureBase3DResource(Context3DBase* owner, uint32_t format, bool optimizeForRenderToTexture, uint32_t streamingLevels);

    uint32_t format() const { return m_format; }
    uint32_t requestedFormat() const { return m_requestedFormat; }
    uint32_t streamingLevels() const { return m_streamingLevels; }
    int32_t minUsableLevel() const { return m_minUsableLevel; }
    bool optimizeForRenderToTexture() const { return m_optimizeForRenderToTexture; }
    uint32_t codec() const { return m_codec; }
    // Codec 0 (none) falls back to uncompressed storage.
    virtual void setCodec(uint32_t codec);

    virtual bool isComplete(bool baseOnly) const;
    virtual void markRendered(uint32_t face) { (void)face; }
    // Storage for sampling or as a render target; the back end makes it.
    virtual bool ensureStorage(bool forRenderTarget) { (void)forRenderTarget; return false; }
    virtual bool isSizeSupported() const { return false; }
    // Bytes and pixels of a render target, for the multiple-target checks.
    virtual void targetSize(uint32_t& width, uint32_t& height) const { width = height = 0; }

    void setAccountedBytes(uint64_t bytes) { m_accountedBytes = bytes; }
    uint64_t accountedBytes() const { return m_accountedBytes; }
    void releaseAccounting();

    bool clearedThisFrame { false };
    bool everCleared { false };
    int32_t lastSampler { -1 };

protected:
    // The mask of missing levels the completeness and usable level derive from.
    virtual uint32_t missingMask() const { return 0; }
    void updateMinUsableLevel();

    uint32_t m_format;
    uint32_t m_requestedFormat;
    bool m_optimizeForRenderToTexture;
    uint32_t m_streamingLevels;
    int32_t m_minUsableLevel { -1 };
    uint32_t m_codec { 0 };
    uint64_t m_accountedBytes { 0 };
};

class Texture3DResource : public TextureBase3DResource {
public:
    Texture3DResource(Context3DBase* owner, uint32_t width, uint32_t height, uint32_t format,
        bool optimizeForRenderToTexture, uint32_t streamingLevels);
    uint32_t kind() const override { return ResourceKindTexture; }
    bool isValid() const override;
    bool isSizeSupported() const override;
    void markRendered(uint32_t face) override;
    void targetSize(uint32_t& width, uint32_t& height) const override;
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }
    // Storage exists with every level missing.
    void allocateLevels();
    void levelUploaded(uint32_t level);

protected:
    uint32_t missingMask() const override { return m_missingLevels; }

private:
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_missingLevels { 0 };
};

class CubeTexture3DResource : public TextureBase3DResource {
public:
    CubeTexture3DResource(Context3DBase* owner, uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
        uint32_t streamingLevels);
    uint32_t kind() const override { return ResourceKindCubeTexture; }
    bool isValid() const override;
    bool isSizeSupported() const override;
    void markRendered(uint32_t face) override;
    void targetSize(uint32_t& width, uint32_t& height) const override { width = height = m_size; }
    uint32_t size() const { return m_size; }
    void allocateLevels();
    void levelUploaded(uint32_t face, uint32_t level);

protected:
    uint32_t missingMask() const override { return m_allMissing; }

private:
    void recombine();
    uint32_t m_size;
    uint32_t m_missingLevels[6] {};
    uint32_t m_allMissing { 0 };
};

class RectangleTexture3DResource : public TextureBase3DResource {
public:
    RectangleTexture3DResource(Context3DBase* owner, uint32_t width, uint32_t height, uint32_t format,
        bool optimizeForRenderToTexture);
    uint32_t kind() const override { return ResourceKindRectangleTexture; }
    bool isValid() const override;
    bool isSizeSupported() const override;
    void targetSize(uint32_t& width, uint32_t& height) const override;
    void setUploaded(bool uploaded) { m_uploaded = uploaded; }
    uint32_t width() const { return m_width; }
    uint32_t height() const { return m_height; }

protected:
    uint32_t missingMask() const override { return m_uploaded ? 0 : 1; }
    // A video texture takes the size of each picture it shows.
    void setSize(uint32_t width, uint32_t height)
    {
        m_width = width;
        m_height = height;
    }

private:
    uint32_t m_width;
    uint32_t m_height;
    bool m_uploaded { false };
};

class VertexBuffer3DResource : public Resource3D {
public:
    VertexBuffer3DResource(Context3DBase* owner, uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
        uint32_t instancesPerElement);
    uint32_t kind() const override { return ResourceKindVertexBuffer; }
    bool isValid() const override { return m_numVertices && m_data32PerVertex; }
    uint32_t numVertices() const { return m_numVertices; }
    uint32_t data32PerVertex() const { return m_data32PerVertex; }
    uint32_t instancesPerElement() const { return m_instancesPerElement; }
    uint32_t usage() const { return m_usage; }
    PendingRanges& pendingRanges() { return m_pending; }
    const PendingRanges& pendingRanges() const { return m_pending; }

private:
    uint32_t m_numVertices;
    uint32_t m_data32PerVertex;
    uint32_t m_usage;
    uint32_t m_instancesPerElement;
    PendingRanges m_pending;
};

class IndexBuffer3DResource : public Resource3D {
public:
    IndexBuffer3DResource(Context3DBase* owner, uint32_t numIndices, uint32_t usage);
    uint32_t kind() const override { return ResourceKindIndexBuffer; }
    bool isValid() const override { return m_numIndices != 0; }
    uint32_t numIndices() const { return m_numIndices; }
    uint32_t usage() const { return m_usage; }
    uint16_t minIndex() const { return m_minIndex; }
    uint16_t maxIndex() const { return m_maxIndex; }
    PendingRanges& pendingRanges() { return m_pending; }
    const PendingRanges& pendingRanges() const { return m_pending; }
    // Records the index values of an upload at `start`; one covering the whole buffer starts
    // the smallest and largest value afresh.
    bool recordUpload(const uint16_t* indices, uint32_t start, uint32_t count);

private:
    uint32_t m_numIndices;
    uint32_t m_usage;
    uint16_t m_minIndex { 0xFFFF };
    uint16_t m_maxIndex { 0 };
    PendingRanges m_pending;
};

class Program3DResource : public Resource3D {
public:
    explicit Program3DResource(Context3DBase* owner);
    uint32_t kind() const override { return ResourceKindProgram; }
    bool isValid() const override { return true; }
    QelnProgramSummary fragmentSummary {};
    QelnProgramSummary vertexSummary {};
};

} // namespace glimt::gpu3d
