// The checks a clear or a draw passes before a back end executes it, and those of reading the
// back buffer. Each failure raises its script error through the thrower, or without one
// returns false (the back end's silent run).

#include "gpu3d/engine/Context3DBase.h"

namespace glimt::gpu3d {

namespace {

// Content versions below this word the profile error in its older text.
constexpr int32_t kStandardProfileWordingVersion = 30;
// Exclusive bound of 16777216 for both the triangle count and the first index. The largest
// accepted pair ends at 16777215 + 16777215 * 3 = 67108860, far inside 64 bits.
constexpr int64_t kDrawParameterLimit = int64_t(1) << 24;

// The kind tag decides whether the downcast is valid. Null comes back both for no resource and for
// one of another kind, so callers that must tell these apart test the original pointer too. Owner
// and validity are not looked at.
TextureBase3DResource* asTexture(Resource3D* resource)
{
    if (!resource)
        return nullptr;
    uint32_t kind = resource->kind();
    bool texture = kind == ResourceKindTexture || kind == ResourceKindCubeTexture
        || kind == ResourceKindRectangleTexture || kind == ResourceKindVideoTexture;
    return texture ? static_cast<TextureBase3DResource*>(resource) : nullptr;
}

// Size in bytes of one element. A format outside the list counts as 0, which leaves only the
// offset itself to be bounds-checked.
unsigned streamElementSize(uint32_t format)
{
    switch (format) {
    case StreamFloat1: return 4;
    case StreamFloat2: return 8;
    case StreamFloat3: return 12;
    case StreamFloat4: return 16;
    case StreamBytes4: return 4;
    default: return 0;
    }
}

bool sameTargetSettings(const RenderTargetBinding& a, const RenderTargetBinding& b)
{
    return a.width == b.width && a.height == b.height && a.enableDepthAndStencil == b.enableDepthAndStencil
        && a.antiAlias == b.antiAlias && a.scaleX == b.scaleX && a.scaleY == b.scaleY;
}

} // namespace

bool Context3DBase::validateRenderTargets(const Context3DState& state, Context3DThrower* thrower)
{
    // A back buffer with no size fails here even when all drawing goes to textures.
    if (state.backBuffer.width == 0 || state.backBuffer.height == 0)
        return raise(thrower, 3698);
    const RenderTargetBinding& first = state.renderTargets[0];
    for (unsigned slot = 0; slot < kRenderTargetSlots; ++slot) {
        const RenderTargetBinding& binding = state.renderTargets[slot];
        TextureBase3DResource* texture = asTexture(binding.texture);
        if (!binding.texture)
            continue;
        // A bound resource that is no texture at all gets the same error as a texture whose format
        // cannot be rendered to.
        if (!texture || !textureFormatInfo(texture->format()).renderable)
            return raise(thrower, 3746);
        if (slot == 0)
            continue;
        // Profiles below standard constrained have slot 0 only. Content version 29 gets 3724 here,
        // version 30 gets 3779.
        if (m_profile < ProfileStandardConstrained)
            return raise(thrower, m_contentVersion < kStandardProfileWordingVersion ? 3724 : 3779);
        // Higher slots take slot 0 as their reference, so slot 2 bound over an empty slot 0 fails
        // with 3728.
        TextureBase3DResource* firstTexture = asTexture(first.texture);
        if (!firstTexture)
            return raise(thrower, 3728);
        // Formats are matched by their bytes entry and not by identity, so two different formats
        // with equal entries may be combined.
        if (!sameTargetSettings(binding, first)
            || textureFormatInfo(texture->format()).bytes != textureFormatInfo(firstTexture->format()).bytes
            || texture->optimizeForRenderToTexture() != firstTexture->optimizeForRenderToTexture())
            return raise(thrower, 3729);
        // One texture may fill several slots as long as each binding selects a different surface
        // of it.
        for (unsigned earlier = 0; earlier < slot; ++earlier) {
            const RenderTargetBinding& other = state.renderTargets[earlier];
            if (other.texture == binding.texture && other.surfaceSelector == binding.surfaceSelector)
                return raise(thrower, 3730);
        }
    }
    return true;
}

// Chooses which clear bits are needed and which have been recorded, then looks for a needed bit
// that is absent. With a texture in slot 0 and the compatibility flag set, the answer comes from
// each texture's own history instead of the masks.
bool Context3DBase::validateCleared(const Context3DState& state, Context3DThrower* thrower)
{
    const RenderTargetBinding& first = state.renderTargets[0];
    uint32_t required;
    uint32_t cleared;
    if (!first.texture) {
        required = state.backBuffer.enableDepthAndStencil ? ClearAll : ClearColor;
        cleared = m_backBufferCleared;
    } else if (m_compatibility.clearBeforeFirstDrawCheck) {
        for (const RenderTargetBinding& binding : state.renderTargets) {
            TextureBase3DResource* texture = asTexture(binding.texture);
            // A texture that was never cleared still passes once its base content is complete,
            // because there is then defined data to draw over.
            if (texture && !texture->everCleared && !texture->isComplete(true))
                return raise(thrower, 3777);
        }
        return true;
    } else {
        // The older rule asks nothing of profiles below standard constrained: with 0 required, the
        // test below cannot fail.
        required = m_profile < ProfileStandardConstrained ? 0 : first.enableDepthAndStencil ? ClearAll : ClearColor;
        cleared = m_targetCleared;
    }
    // With depth and stencil enabled and only colour cleared, 7 & ~1 leaves 6, so the draw is
    // refused. Extra cleared bits do no harm.
    if (required & ~cleared)
        return raise(thrower, 3692);
    return true;
}

bool Context3DBase::validateReadBack(Context3DThrower* thrower)
{
    return validateRenderTargets(m_state, thrower) && validateCleared(m_state, thrower);
}

// Tests one shader sampler against the texture bound for it. Some mismatches return false without
// raising anything, even with a thrower; validateTextures then raises 3606 for them, so a caller
// must act on the result.
bool Context3DBase::checkSampler(const SamplerRecord& record, Resource3D* resource, Context3DThrower* thrower)
{
    // A sampler the shader does not use accepts whatever is bound, including nothing.
    if (!record.declared())
        return true;
    int64_t number = record.number();
    TextureBase3DResource* texture = asTexture(resource);
    if (!resource || resource->owner() != this || !resource->isValid())
        return raise(thrower, 3663, { number });
    if (!texture)
        return false;
    bool clamp = record.wrap() == 0;
    // A non-zero LOD bias counts as mip use even when the mip nibble is 0, so a rectangle texture
    // with such a bias fails with 3755.
    bool noMips = record.mip() == 0 && record.bias() == 0;
    switch (texture->kind()) {
    case ResourceKindTexture:
        if (record.dimension() != 0)
            return raise(thrower, 3754);
        break;
    case ResourceKindCubeTexture:
        if (record.dimension() != 1)
            return raise(thrower, 3754);
        if (!clamp)
            return raise(thrower, 3753);
        break;
    case ResourceKindRectangleTexture:
        if (record.dimension() != 0)
            return raise(thrower, 3754);
        if (!noMips)
            return raise(thrower, 3755);
        if (!clamp)
            return raise(thrower, 3753);
        break;
    case ResourceKindVideoTexture:
        // Unlike the other kinds, a wrong dimension here has no error of its own and falls through
        // to the caller's 3606.
        if (record.dimension() != 0)
            return false;
        if (!noMips)
            return raise(thrower, 3778);
        if (!clamp)
            return raise(thrower, 3753);
        break;
    default:
        return false;
    }
    // The comparison uses the format the texture was requested with, while the render target
    // checks use format().
    if (!m_compatibility.samplerFormatCheck
        || record.format() == textureFormatInfo(texture->requestedFormat()).samplerFormat)
        return true;
    // Both settings refuse the draw. The flag only decides whether the script sees 3763 or the
    // caller's more general 3606.
    if (m_compatibility.throwOnSamplerFormatMismatch)
        raise(thrower, 3763, { number });
    return false;
}

bool Context3DBase::validateTargetsAgainstProgram(Context3DState& state, const QelnProgramSummary& fragment,
    Context3DThrower* thrower)
{
    for (unsigned slot = 0; slot < kRenderTargetSlots; ++slot) {
        const RenderTargetBinding& binding = state.renderTargets[slot];
        bool written = fragment.outputs[slot] != 0;
        if (!binding.texture) {
            // An empty slot 0 means the back buffer and is fine, but a program output to a higher
            // slot needs a texture there.
            if (slot > 0 && written)
                return raise(thrower, 3774);
            continue;
        }
        TextureBase3DResource* texture = asTexture(binding.texture);
        if (texture && texture->streamingLevels())
            return raise(thrower, 3712);
        if (!written)
            return raise(thrower, 3774);
        // A texture cannot be sampled and rendered to in the same draw. The bindings are compared
        // directly, whether or not the program declares the sampler.
        for (unsigned i = 0; i < kFragmentSamplerCount; ++i) {
            if (state.textures[i] == binding.texture)
                return raise(thrower, 3604, { int64_t(i) });
        }
    }
    // Slot 0 speaks for all targets, since validateRenderTargets has already required the other
    // slots to have the same depth setting.
    bool targetDepth = state.renderTargets[0].texture ? state.renderTargets[0].enableDepthAndStencil
                                                      : state.backBuffer.enableDepthAndStencil;
    if (fragment.depthOutput && !targetDepth)
        return raise(thrower, 3776);
    return true;
}

// Works in passes: bindings must be declared by a sampler, samplers must suit their textures, and
// samplers sharing a texture must agree. It is not a pure check: it may rewrite filters in the
// state and uses lastSampler on the textures as scratch space.
bool Context3DBase::validateTextures(Context3DState& state, const Program3DResource& program,
    Context3DThrower* thrower)
{
    for (unsigned i = 0; i < kFragmentSamplerCount; ++i) {
        Resource3D* texture = state.textures[i];
        if (!texture)
            continue;
        if (!isValidResource(texture))
            return raise(thrower, 3605, { int64_t(i) });
        // The index test guards the four-entry vertex array. A fragment binding in slots 0 to 3 is
        // also accepted when only the vertex sampler of that index is declared.
        bool vertexDeclared = i < kVertexSamplerCount && state.vertexSamplers[i].declared();
        if (!state.samplers[i].declared() && (i >= kVertexSamplerCount || !vertexDeclared))
            return raise(thrower, 3697, { int64_t(i) });
    }
    (void)program;
    auto checkBound = [&](SamplerRecord& record, Resource3D* resource, bool fragmentSampler) {
        if (!checkSampler(record, resource, thrower))
            return raise(thrower, 3606, { int64_t(record.number()) });
        TextureBase3DResource* texture = asTexture(resource);
        if (!texture || !record.declared())
            return true;
        // Comes before the general completeness test so that a streaming texture without its base
        // content reports 3713 and not 3700.
        if (texture->streamingLevels() && record.mip() == 0 && !texture->isComplete(true))
            return raise(thrower, 3713);
        // The base level alone is enough only without mips, without bias and for a non-cube
        // dimension. Otherwise the whole texture must be complete.
        bool baseOnly = record.mip() == 0 && record.bias() == 0 && record.dimension() != 1;
        if (!texture->isComplete(baseOnly))
            return raise(thrower, 3700);
        if (!fragmentSampler)
            return true;
        // With mips off, filter codes 2 to 5 become 1 in the caller's state. This has to precede
        // the sharing comparison below, where codes 3 and 1 on one texture would otherwise count
        // as different.
        if (record.mip() == 0 && record.filter() >= 2 && record.filter() <= 5)
            record.setFilter(1);
        texture->lastSampler = -1;
        return true;
    };
    for (unsigned i = 0; i < kVertexSamplerCount; ++i) {
        if (!checkBound(state.vertexSamplers[i], state.vertexTextures[i], false))
            return false;
    }
    for (unsigned i = 0; i < kFragmentSamplerCount; ++i) {
        if (!checkBound(state.samplers[i], state.textures[i], true))
            return false;
    }
    // Every bound texture starts unmarked, also those of samplers the checks above skipped.
    for (Resource3D* resource : state.textures) {
        if (TextureBase3DResource* texture = asTexture(resource))
            texture->lastSampler = -1;
    }
    // Keeps bits 24 to 63, leaving out the number (0 to 15) and the bias (16 to 23), which may
    // differ between samplers sharing a texture. The second mask also drops the filter nibble at
    // 60.
    constexpr uint64_t kFromType = ~uint64_t(0) << 24;
    constexpr uint64_t kFromTypeToMip = kFromType & ~(uint64_t(15) << 60);
    for (unsigned i = 0; i < kFragmentSamplerCount; ++i) {
        TextureBase3DResource* texture = asTexture(state.textures[i]);
        if (!texture)
            continue;
        // The first sampler to meet a texture leaves its index, and later ones are compared with
        // that one. For a texture in slots 2, 5 and 7, both 5 and 7 are checked against 2.
        if (texture->lastSampler < 0) {
            texture->lastSampler = int32_t(i);
            continue;
        }
        unsigned j = unsigned(texture->lastSampler);
        const SamplerRecord& a = state.samplers[i];
        const SamplerRecord& b = state.samplers[j];
        bool differ;
        if (a.declared() && b.declared()) {
            differ = (a.bits ^ b.bits) & kFromType;
        } else {
            // An undeclared fragment record is replaced by the vertex record of the same index.
            // The filter is then ignored, since vertex records did not go through the filter
            // rewrite above.
            const SamplerRecord& first = a.declared() || i >= kVertexSamplerCount ? a : state.vertexSamplers[i];
            const SamplerRecord& second = b.declared() || j >= kVertexSamplerCount ? b : state.vertexSamplers[j];
            differ = (first.bits ^ second.bits) & kFromTypeToMip;
        }
        if (differ)
            return raise(thrower, 3695, { int64_t(i), int64_t(j) });
    }
    for (unsigned i = 0; i < kVertexSamplerCount; ++i) {
        const SamplerRecord& fragment = state.samplers[i];
        const SamplerRecord& vertex = state.vertexSamplers[i];
        if (!state.textures[i] || state.textures[i] != state.vertexTextures[i] || !fragment.declared()
            || !vertex.declared())
            continue;
        // Across the two stages the sampler number must match as well; bias and filter may still
        // differ.
        constexpr uint64_t compared = 0xFFFF | kFromTypeToMip;
        if ((fragment.bits ^ vertex.bits) & compared)
            return raise(thrower, 3695, { int64_t(i), int64_t(i) });
    }
    return true;
}

bool Context3DBase::validateStreams(const Context3DState& state, const Program3DResource& program,
    Context3DThrower* thrower)
{
    // Only the first enabled stream is examined: it must advance per vertex, not per instance. A
    // missing or wrong buffer is left for the next loop to report.
    for (unsigned i = 0; i < kVertexStreamCount; ++i) {
        const VertexStreamBinding& stream = state.streams[i];
        if (stream.format == 0)
            continue;
        auto* buffer = stream.buffer && stream.buffer->kind() == ResourceKindVertexBuffer
            ? static_cast<VertexBuffer3DResource*>(stream.buffer)
            : nullptr;
        if (buffer && buffer->instancesPerElement() != 0)
            return raise(thrower, 3792, { int64_t(i) });
        break;
    }
    // This cast and the uses below rely on validateDraw having already established that the index
    // buffer is valid and of the right kind.
    auto* indexBuffer = static_cast<IndexBuffer3DResource*>(state.indexBuffer);
    for (unsigned i = 0; i < kVertexStreamCount; ++i) {
        const VertexStreamBinding& stream = state.streams[i];
        bool read = program.vertexSummary.attributes[i] != 0;
        int64_t index = i;
        if (!stream.buffer) {
            if (read && !allowsUnsetStream(i))
                return raise(thrower, 3611, { index });
            continue;
        }
        // Streams must match the program exactly, so a buffer left set on a stream the program
        // does not read is an error too.
        if (!read)
            return raise(thrower, 3607, { index });
        if (!isValidResource(stream.buffer) || stream.buffer->kind() != ResourceKindVertexBuffer)
            return raise(thrower, 3608, { index });
        auto* buffer = static_cast<VertexBuffer3DResource*>(stream.buffer);
        // Compares with the index buffer's own maximum, not just the indices this draw uses. A
        // maximum of 99 needs at least 100 vertices.
        if (buffer->instancesPerElement() == 0 && buffer->numVertices() <= indexBuffer->maxIndex())
            return raise(thrower, 3609, { index }, Context3DErrorClass::RangeError);
        // With 4 instances per element, 25 elements serve up to 100 instances. Widening to 64 bits
        // keeps the product from wrapping.
        if (buffer->instancesPerElement() != 0
            && uint64_t(buffer->instancesPerElement()) * buffer->numVertices() < state.numInstances)
            return raise(thrower, 3785, { index });
        if (!buffer->pendingRanges().isComplete())
            return raise(thrower, 3608, { index });
        // The element must end inside its vertex: three floats at offset 8 end at byte 20, which
        // fits 5 words per vertex but not 4.
        if (stream.byteOffset < 0
            || stream.byteOffset + streamElementSize(stream.format) > int64_t(buffer->data32PerVertex()) * 4)
            return raise(thrower, 3610, { index }, Context3DErrorClass::RangeError);
    }
    return true;
}

// The order matters: later steps cast and dereference what earlier ones have checked, and it
// decides which error a script sees when several apply.
bool Context3DBase::validateDraw(Context3DState& state, Context3DThrower* thrower)
{
    if (!validateRenderTargets(state, thrower))
        return false;
    // A clear stops here because the next check demands an earlier clear, which the first one
    // could never satisfy.
    if (state.command == Context3DCommand::Clear)
        return true;
    if (!validateCleared(state, thrower))
        return false;
    if (!isValidResource(state.program) || state.program->kind() != ResourceKindProgram)
        return raise(thrower, 3600);
    if (!isValidResource(state.indexBuffer) || state.indexBuffer->kind() != ResourceKindIndexBuffer)
        return raise(thrower, 3601);
    if (state.numTriangles >= kDrawParameterLimit || state.firstIndex >= kDrawParameterLimit)
        return raise(thrower, 3602, { state.numTriangles, int64_t(state.firstIndex) });
    auto* indexBuffer = static_cast<IndexBuffer3DResource*>(state.indexBuffer);
    if (!indexBuffer->pendingRanges().isComplete())
        return raise(thrower, 3601);
    // Each triangle takes three indices: first index 6 with 10 triangles ends at 36, so the buffer
    // needs at least 36. Negative counts pass the upper limit above and are caught here.
    int64_t end = int64_t(state.firstIndex) + state.numTriangles * 3;
    if (state.numTriangles < 0 || end > int64_t(indexBuffer->numIndices()))
        return raise(thrower, 3603, { state.numTriangles, int64_t(state.firstIndex), int64_t(indexBuffer->numIndices()) },
            Context3DErrorClass::RangeError);
    auto* program = static_cast<Program3DResource*>(state.program);
    if (!validateTargetsAgainstProgram(state, program->fragmentSummary, thrower))
        return false;
    if (!validateTextures(state, *program, thrower))
        return false;
    if (!validateStreams(state, *program, thrower))
        return false;
    // A rectangle without positive width and height skips this test.
    if (state.scissorWidth > 0 && state.scissorHeight > 0) {
        const ActiveTarget& target = state.activeTarget;
        // Sums are widened so that a large position plus size cannot overflow 32 bits. Touching is
        // not overlapping: x of -10 with width 10 ends at 0 and fails.
        bool overlaps = int64_t(state.scissorX) + state.scissorWidth > 0 && state.scissorX < int64_t(target.width)
            && int64_t(state.scissorY) + state.scissorHeight > 0 && state.scissorY < int64_t(target.height);
        if (!overlaps)
            return raise(thrower, 3706);
    }
    return true;
}

} // namespace glimt::gpu3d
