/*
 * Holds the state of a 3D rendering context and the bookkeeping around it. Setters record values
 * and bindings in m_state; clear() and drawTriangles() add a command and go through execute(),
 * which hands over to executeCommand(). present() closes a frame: it returns to the back buffer,
 * deletes unused deferred resources, shows the picture and restarts the per-frame counters. Counts
 * and bytes per resource kind are kept separately for limits and telemetry. shutdown() clears the
 * bindings before it deletes or detaches resources, so that m_state does not point at deleted
 * ones.
 */
#include "gpu3d/engine/Context3DBase.h"

#include "gpu3d/qeln/QelnValidator.h"
#include "shared/messages/PlayerMessageText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace glimt::gpu3d {

namespace {

constexpr int32_t kIndexOutOfBounds = 2006;
constexpr uint32_t kBackBufferLimit = 16384;
constexpr uint32_t kMinimumBackBuffer = 32;

// The first content version that no longer enforces the per-kind resource limits.
constexpr int32_t kUnlimitedResourcesVersion = 77;

} // namespace

// An id without a text gives an empty string. The arguments become decimal strings first, because
// the formatter takes text values only.
std::string context3DErrorMessage(int32_t id, std::initializer_list<int64_t> arguments)
{
    const char* text = player::playerMessageText(id);
    if (!text)
        return {};
    std::vector<std::string> values;
    for (int64_t value : arguments)
        values.push_back(std::to_string(value));
    return formatQelnMessage(text, values.data(), values.size());
}

Context3DBase::Context3DBase(int32_t profile, int32_t contentVersion)
    : m_profile(profile)
    , m_contentVersion(contentVersion)
{
    // Memory limits are in bytes: 536870912 is 512 MiB and 16777216 is 16 MiB. reserveResource()
    // enforces them, like the count limits below, just for content older than version 77.
    m_memoryLimit[ResourceKindTexture] = 536870912;
    m_memoryLimit[ResourceKindCubeTexture] = 268435456;
    m_memoryLimit[ResourceKindProgram] = 16777216;
    m_memoryLimit[ResourceKindIndexBuffer] = 134217728;
    m_memoryLimit[ResourceKindVertexBuffer] = 268435456;
    m_memoryLimit[ResourceKindRectangleTexture] = 536870912;
    m_memoryLimit[ResourceKindVideoTexture] = 4;
    for (uint32_t kind : { 1u, 2u, 4u, 5u, 6u, 7u })
        m_countLimit[kind] = 4096;
    m_countLimit[ResourceKindVideoTexture] = 4;
    // No count or byte total can equal -1, so the first writeResourceMetrics() with active
    // telemetry sends every metric, including those that are zero.
    std::fill(std::begin(m_lastMetrics), std::end(m_lastMetrics), -1.0);
}

Context3DBase::~Context3DBase()
{
    shutdown();
}

uint32_t Context3DBase::maxTextureSize() const
{
    // A profile still to be chosen (-1) counts as a baseline one.
    return m_profile <= ProfileBaseline ? 2048 : 4096;
}

// The result is false in every case, so a setter can report and fail in one return statement.
// Without a thrower the failure is silent and the message is not built.
bool Context3DBase::raise(Context3DThrower* thrower, int32_t id, std::initializer_list<int64_t> arguments,
    Context3DErrorClass errorClass)
{
    if (thrower)
        thrower->throwContext3DError(errorClass, id, context3DErrorMessage(id, arguments));
    return false;
}

// Zero means that no maximum was set; the device's own limit then applies, capped at 16384.
uint32_t Context3DBase::getMaxBackBufferWidth() const
{
    return m_maxBackBufferWidth ? m_maxBackBufferWidth : std::min(maxBackBufferSize(), kBackBufferLimit);
}

uint32_t Context3DBase::getMaxBackBufferHeight() const
{
    return m_maxBackBufferHeight ? m_maxBackBufferHeight : std::min(maxBackBufferSize(), kBackBufferLimit);
}

// The value is clamped between 32 and the capped device limit: with a device limit of 8192, 10
// becomes 32 and 20000 becomes 8192. Since 0 also becomes 32, this setter cannot bring back the
// unset state.
void Context3DBase::setMaxBackBufferWidth(uint32_t value)
{
    uint32_t device = std::min(maxBackBufferSize(), kBackBufferLimit);
    m_maxBackBufferWidth = value < kMinimumBackBuffer ? kMinimumBackBuffer : std::min(value, device);
}

void Context3DBase::setMaxBackBufferHeight(uint32_t value)
{
    uint32_t device = std::min(maxBackBufferSize(), kBackBufferLimit);
    m_maxBackBufferHeight = value < kMinimumBackBuffer ? kMinimumBackBuffer : std::min(value, device);
}

bool Context3DBase::isBackBufferWidthSupported(uint32_t width) const
{
    return width >= kMinimumBackBuffer && width <= getMaxBackBufferWidth();
}

bool Context3DBase::isBackBufferHeightSupported(uint32_t height) const
{
    return height >= kMinimumBackBuffer && height <= getMaxBackBufferHeight();
}

// A repeated configuration returns early and so keeps the cleared marks. The two scales take no
// part in that comparison. Otherwise the stored configuration is emptied before the checks, so a
// refused request does not leave the former size in place.
bool Context3DBase::configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias,
    bool enableDepthAndStencil, float contentScale, float zoomScale)
{
    uint32_t maxWidth = getMaxBackBufferWidth();
    uint32_t maxHeight = getMaxBackBufferHeight();
    BackBufferConfiguration& stored = m_state.backBuffer;
    if (width <= maxWidth && height <= maxHeight && width == stored.width && height == stored.height
        && antiAlias == stored.antiAlias && enableDepthAndStencil == stored.enableDepthAndStencil)
        return true;
    stored = {};
    if (width < kMinimumBackBuffer || height < kMinimumBackBuffer || width > maxWidth || antiAlias > 8
        || height > maxHeight)
        return false;
    // With the marks reset, present() treats the new back buffer as not cleared until another
    // clear is recorded.
    if (m_compatibility.resetClearedOnReconfigure)
        m_backBufferCleared = 0;
    stored = { width, height, enableDepthAndStencil, uint8_t(antiAlias), contentScale, zoomScale };
    // While a texture is bound in slot 0 it stays the active target; releaseTargetSlot(0) copies
    // the new back buffer values over once that texture goes.
    if (!m_state.renderTargets[0].texture)
        m_state.activeTarget = { width, height, enableDepthAndStencil, uint8_t(antiAlias), contentScale, zoomScale };
    return true;
}

// Empties one render target slot. The cleared mask is shared by all slots, so if it is set, every
// bound texture is marked rendered before the mask is reset, not just the one leaving.
void Context3DBase::releaseTargetSlot(unsigned slot)
{
    RenderTargetBinding& binding = m_state.renderTargets[slot];
    if (!binding.texture)
        return;
    if (m_targetCleared) {
        for (unsigned i = 0; i < renderTargetSlots(); ++i) {
            const RenderTargetBinding& bound = m_state.renderTargets[i];
            if (bound.texture)
                static_cast<TextureBase3DResource*>(bound.texture)->markRendered(bound.surfaceSelector);
        }
        m_targetCleared = 0;
    }
    // This must come before the binding is wiped: overwriting the pointer directly would bypass
    // assignResource().
    assignResource(binding.texture, nullptr);
    binding = {};
    // Slot 0 decides the active target, so emptying it makes drawing fall back to the back
    // buffer's size, depth setting and scales.
    if (slot == 0) {
        const BackBufferConfiguration& back = m_state.backBuffer;
        m_state.activeTarget = { back.width, back.height, back.enableDepthAndStencil, back.antiAlias, back.contentScale,
            back.zoomScale };
    }
}

// Refusals before releaseTargetSlot() leave the old binding untouched. The size check comes after
// it, so a texture without a size fails with the slot already empty. A video texture takes that
// path: it passes the kind check but is given no size here. A null texture just empties the slot.
bool Context3DBase::setRenderToTexture(Resource3D* texture, bool enableDepthAndStencil, uint32_t surfaceSelector,
    uint32_t antiAlias, uint32_t index)
{
    if (index >= kRenderTargetSlots)
        return false;
    // The cast happens before the kind is known, so base may not be used until the kind and owner
    // checks below have passed.
    auto* base = static_cast<TextureBase3DResource*>(texture);
    if (texture) {
        uint32_t kind = texture->kind();
        bool isTexture = kind == ResourceKindTexture || kind == ResourceKindCubeTexture
            || kind == ResourceKindRectangleTexture || kind == ResourceKindVideoTexture;
        if (!isTexture || texture->owner() != this)
            return false;
        if (textureFormatInfo(base->format()).renderable && (!base->ensureStorage(true) || !texture->isValid()))
            return false;
    }
    RenderTargetBinding& binding = m_state.renderTargets[index];
    // Binding the same target again must not go through releaseTargetSlot(), which would reset
    // m_targetCleared and mark the textures rendered.
    if (texture && binding.texture == texture && binding.enableDepthAndStencil == enableDepthAndStencil
        && binding.surfaceSelector == surfaceSelector && binding.antiAlias == antiAlias && binding.scaleX == 1.0f
        && binding.scaleY == 1.0f)
        return true;
    releaseTargetSlot(index);
    if (!texture)
        return true;
    uint32_t width = 0, height = 0;
    uint32_t kind = texture->kind();
    if (kind == ResourceKindTexture || kind == ResourceKindRectangleTexture || kind == ResourceKindCubeTexture)
        base->targetSize(width, height);
    if (!width && !height)
        return false;
    assignResource(binding.texture, texture);
    binding.surfaceSelector = surfaceSelector;
    binding.width = width;
    binding.height = height;
    binding.enableDepthAndStencil = enableDepthAndStencil;
    binding.antiAlias = uint8_t(antiAlias);
    binding.scaleX = binding.scaleY = 1.0f;
    if (index == 0)
        m_state.activeTarget = { width, height, enableDepthAndStencil, uint8_t(antiAlias), 1.0f, 1.0f };
    return true;
}

// Slot 0 goes first, which restores the back buffer as active target. The first occupied slot is
// released while the later ones are still bound, so all of them get their rendered mark.
void Context3DBase::setRenderToBackBuffer()
{
    for (unsigned slot = 0; slot < kRenderTargetSlots; ++slot)
        releaseTargetSlot(slot);
}

bool Context3DBase::setCulling(uint32_t mode)
{
    m_state.culling = mode;
    return true;
}

bool Context3DBase::setFillMode(uint32_t mode)
{
    m_state.fillMode = mode;
    return true;
}

// Bit 0x10 of the flags is the depth write switch and the low four bits are the colour mask. This
// method and setColorMask() each keep the other's bits, because isNoOp() tests the whole word for
// zero.
bool Context3DBase::setDepthTest(bool depthMask, uint32_t compareMode)
{
    m_state.flags = (m_state.flags & ~0x10u) | (depthMask ? 0x10u : 0);
    m_state.depthCompare = compareMode;
    return true;
}

bool Context3DBase::setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height)
{
    m_state.scissorX = x;
    m_state.scissorY = y;
    m_state.scissorWidth = width;
    m_state.scissorHeight = height;
    return true;
}

// The offset counts 4-byte units, so 3 is stored as byte 12. A null buffer unbinds the stream and
// sets its format to 0.
bool Context3DBase::setVertexBufferAt(uint32_t index, Resource3D* buffer, int64_t bufferOffset, uint32_t format,
    Context3DThrower* thrower)
{
    if (index >= kVertexStreamCount)
        return raise(thrower, kIndexOutOfBounds, {}, Context3DErrorClass::RangeError);
    VertexStreamBinding& stream = m_state.streams[index];
    stream.byteOffset = bufferOffset * 4;
    stream.format = buffer ? format : 0;
    assignResource(stream.buffer, buffer);
    return true;
}

// Red and alpha with depth writing on give 0x10 + 1 + 8 = 0x19.
bool Context3DBase::setColorMask(bool red, bool green, bool blue, bool alpha)
{
    m_state.flags = (m_state.flags & 0x10u) | (red ? 1u : 0) | (green ? 2u : 0) | (blue ? 4u : 0) | (alpha ? 8u : 0);
    return true;
}

bool Context3DBase::setBlendFactors(uint32_t source, uint32_t destination)
{
    m_state.blendSource = source;
    m_state.blendDestination = destination;
    return true;
}

// The reference is reduced to eight bits and, unless the compatibility switch is set, to the bits
// of the read mask. For example, 0x1FF with read mask 0x0F is stored as 0x0F, but as 0xFF with the
// switch.
bool Context3DBase::setStencilReferenceValue(uint32_t reference, uint8_t readMask, uint8_t writeMask)
{
    m_state.stencilWriteMask = writeMask;
    m_state.stencilReadMask = readMask;
    m_state.stencilReference
        = m_compatibility.unmaskedStencilReference ? (reference & 0xFF) : (reference & readMask & 0xFF);
    return true;
}

// FaceFrontAndBack stores the same actions on both sides, which stencilMode() then recognises as
// equal. FaceNone changes nothing and fails.
bool Context3DBase::setStencilActions(uint32_t face, uint32_t compare, uint32_t onDepthFail,
    uint32_t onDepthPassStencilFail, uint32_t onBothPass)
{
    if (face == FaceNone)
        return false;
    StencilActions actions { compare, onDepthFail, onDepthPassStencilFail, onBothPass };
    if (face == FaceBack || face == FaceFrontAndBack)
        m_state.backStencil = actions;
    if (face == FaceFront || face == FaceFrontAndBack)
        m_state.frontStencil = actions;
    return true;
}

namespace {

// Replaces the wrap, mip and filter nibbles of a sampler record.
void setSamplerNibbles(SamplerRecord& record, uint32_t wrap, uint32_t filter, uint32_t mipFilter)
{
    // Wrap sits in bits 52 to 55, mip in 56 to 59 and filter in 60 to 63. Wrap 1, mip 2 and filter
    // 1 make the top twelve bits 0x121. Each value is masked to four bits so that a larger one
    // cannot spill into its neighbour.
    constexpr uint64_t kept = ~((uint64_t(15) << 52) | (uint64_t(15) << 56) | (uint64_t(15) << 60));
    record.bits = (record.bits & kept) | uint64_t(wrap & 15) << 52 | uint64_t(mipFilter & 15) << 56
        | uint64_t(filter & 15) << 60;
}

// A program's sampler declaration over a record: the declaration wins, except that with the
// ignore-sampler flag the script's wrap, mip and filter stay.
void mergeDeclaration(SamplerRecord& record, uint64_t declaration)
{
    // Bits 32 to 39 hold the type. Without a sampler declaration just the record's type is
    // cleared; the script's wrap, mip and filter stay there for a later program.
    if (uint8_t(declaration >> 32) != QelnSampler) {
        record.bits &= ~(uint64_t(0xFF) << 32);
        return;
    }
    constexpr uint64_t scriptBits = uint64_t(0xFFF) << 52;
    // The flag is bit 50 of the declaration, since 4 is bit 2 after the shift by 48.
    bool ignoreSampler = (declaration >> 48) & 4;
    record.bits = ignoreSampler ? (declaration & ~scriptBits) | (record.bits & scriptBits) : declaration;
}

} // namespace

// In the enhanced profile the low indices address a vertex sampler too, so both records are set
// and stay in step. An index past the fragment samplers raises a range error and changes nothing.
bool Context3DBase::setSamplerStateAt(uint32_t index, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
    Context3DThrower* thrower)
{
    if (index >= kFragmentSamplerCount)
        return raise(thrower, kIndexOutOfBounds, {}, Context3DErrorClass::RangeError);
    setSamplerNibbles(m_state.samplers[index], wrap, filter, mipFilter);
    if (index < kVertexSamplerCount && m_profile == ProfileEnhanced)
        setSamplerNibbles(m_state.vertexSamplers[index], wrap, filter, mipFilter);
    return true;
}

// Null unbinds the texture. In the enhanced profile a low index changes the matching vertex
// texture as well.
bool Context3DBase::setTextureAt(uint32_t index, Resource3D* texture, Context3DThrower* thrower)
{
    if (index >= kFragmentSamplerCount)
        return raise(thrower, kIndexOutOfBounds, {}, Context3DErrorClass::RangeError);
    assignResource(m_state.textures[index], texture);
    if (index < kVertexSamplerCount && m_profile == ProfileEnhanced)
        assignResource(m_state.vertexTextures[index], texture);
    return true;
}

// programChanged() runs just when a different, non-null program is bound. The sampler declarations
// are merged even for the same program, which programUploaded() relies on. Unbinding leaves the
// sampler records as they are.
bool Context3DBase::setProgram(Resource3D* program)
{
    if (program != m_state.program) {
        assignResource(m_state.program, program);
        if (program)
            programChanged();
    }
    if (!program || program->kind() != ResourceKindProgram)
        return true;
    auto* p = static_cast<Program3DResource*>(program);
    for (unsigned i = 0; i < kFragmentSamplerCount; ++i)
        mergeDeclaration(m_state.samplers[i], p->fragmentSummary.fragmentSamplers[i]);
    for (unsigned i = 0; i < kVertexSamplerCount; ++i)
        mergeDeclaration(m_state.vertexSamplers[i], p->vertexSummary.vertexSamplers[i]);
    return true;
}

// An upload can change the declarations of the bound program, so they are merged again. A program
// that is not bound needs nothing now, as setProgram() merges when it is bound.
bool Context3DBase::programUploaded(Resource3D* program)
{
    if (program && program == m_state.program)
        setProgram(program);
    return true;
}

// Checks a range and returns the address of its first register for the caller to fill. Type 0
// selects the vertex bank and 1 the fragment bank. A range may end exactly at the end of the bank;
// one register more raises a range error. Null data or another type fails silently.
float* Context3DBase::constantRegisters(uint32_t programType, const void* data, int64_t firstRegister,
    int64_t numRegisters, Context3DThrower* thrower)
{
    if (!data || programType > 1)
        return nullptr;
    int64_t bank = programType == 0 ? kVertexConstantRegisters : kFragmentConstantRegisters;
    if (firstRegister < 0 || numRegisters < 0 || firstRegister + numRegisters > bank) {
        raise(thrower, kIndexOutOfBounds, {}, Context3DErrorClass::RangeError);
        return nullptr;
    }
    // The counter is shared by all contexts, so equal stamps mean the same update even across
    // contexts. The caller must write the registers after this, as the stamp already announces the
    // change.
    static std::atomic<uint64_t> s_constantsStamps { 0 };
    m_state.constantsStamp = ++s_constantsStamps;
    float(*registers)[4] = programType == 0 ? m_state.vertexConstants : m_state.fragmentConstants;
    return registers[firstRegister];
}

bool Context3DBase::setProgramConstantsFromVector(uint32_t programType, const double* data, int64_t firstRegister,
    int64_t numRegisters, Context3DThrower* thrower)
{
    float* registers = constantRegisters(programType, data, firstRegister, numRegisters, thrower);
    if (!registers)
        return false;
    // A register is four floats, so two registers read eight doubles, each narrowed to float.
    for (int64_t i = 0; i < numRegisters * 4; ++i)
        registers[i] = float(data[i]);
    return true;
}

bool Context3DBase::setProgramConstants(uint32_t programType, const float* data, int64_t firstRegister,
    int64_t numRegisters, Context3DThrower* thrower)
{
    float* registers = constantRegisters(programType, data, firstRegister, numRegisters, thrower);
    if (!registers)
        return false;
    // Sixteen bytes are the four floats of one register; here the source already has the stored
    // type.
    std::memcpy(registers, data, size_t(numRegisters) * 16);
    return true;
}

// The bound textures are marked cleared before execute() and whatever its result. The index buffer
// is dropped because a clear does not use one.
bool Context3DBase::clear(float red, float green, float blue, float alpha, float depth, uint8_t stencil, uint8_t mask)
{
    m_state.command = Context3DCommand::Clear;
    m_state.clearRed = red;
    m_state.clearGreen = green;
    m_state.clearBlue = blue;
    m_state.clearAlpha = alpha;
    m_state.clearDepth = depth;
    m_state.clearStencil = stencil;
    m_state.clearMask = mask;
    assignResource(m_state.indexBuffer, nullptr);
    for (const RenderTargetBinding& binding : m_state.renderTargets) {
        if (!binding.texture)
            continue;
        auto* texture = static_cast<TextureBase3DResource*>(binding.texture);
        texture->everCleared = true;
        texture->clearedThisFrame = true;
    }
    return execute();
}

// Without an index buffer the call fails, though the draw command and instance values are already
// stored. A count of -1 means the whole buffer: 36 indices give 12 triangles, and a remainder of
// one or two indices is ignored.
bool Context3DBase::drawTriangles(Resource3D* indexBuffer, int64_t numTriangles, uint32_t firstIndex,
    uint32_t numInstances, bool instanced)
{
    m_state.instanced = instanced;
    m_state.numInstances = numInstances;
    m_state.command = Context3DCommand::Draw;
    if (!indexBuffer) {
        assignResource(m_state.indexBuffer, nullptr);
        return false;
    }
    assignResource(m_state.indexBuffer, indexBuffer);
    if (numTriangles == -1 && indexBuffer->kind() == ResourceKindIndexBuffer)
        numTriangles = static_cast<IndexBuffer3DResource*>(indexBuffer)->numIndices() / 3;
    m_state.firstIndex = firstIndex;
    m_state.numTriangles = numTriangles;
    // canDraw() takes no arguments, so the command and its values have to be in m_state before it
    // is asked.
    if (!canDraw())
        return false;
    return execute();
}

bool Context3DBase::execute()
{
    // The back end runs without a script frame of its own: it checks silently and never raises.
    m_executing = m_current;
    m_current = nullptr;
    bool succeeded = executeCommand();
    // m_current goes back to this context's own state, whatever it held before, and must do so on
    // failure too, so the result is kept until the pointers are reset.
    m_current = &m_state;
    m_executing = nullptr;
    return succeeded;
}

// The test comes before the increment, so with a limit of 100 the 101st call is refused and the
// count stays at 100 until present() resets it.
bool Context3DBase::countDrawCall()
{
    if (m_drawCalls >= m_maxDrawCalls)
        return false;
    ++m_drawCalls;
    return true;
}

// Adds the last clear's mask to the surface it went to, judged by slot 0. It has to run before
// another command changes clearMask or the binding changes.
void Context3DBase::markCleared()
{
    if (m_state.renderTargets[0].texture)
        m_targetCleared |= m_state.clearMask;
    else
        m_backBufferCleared |= m_state.clearMask;
}

// Without a thrower nothing happens at all. firstPresent becomes true for the first present with a
// cleared colour buffer, and again for the first one after a present without it.
void Context3DBase::present(Context3DThrower* thrower, bool requireCleared, bool& firstPresent)
{
    firstPresent = false;
    if (!thrower)
        return;
    // Unbinding comes before the deletes so that the rendered marks are set while the bound
    // textures still exist. Both steps are done even if the missing clear raises an error below.
    setRenderToBackBuffer();
    processDeferredDeletes(false);
    if (!(m_backBufferCleared & ClearColor)) {
        m_presentedBefore = false;
        if (requireCleared) {
            raise(thrower, 3692);
            return;
        }
    } else {
        firstPresent = !m_presentedBefore;
        m_presentedBefore = true;
    }
    // The metric is sent before the increment, so the first present reports 0.
    if (m_telemetry && m_telemetry->isActive())
        m_telemetry->recordMetric(".rend.quibrant.present", double(m_presentCount));
    ++m_presentCount;
    presentBackBuffer();
    m_drawCalls = 0;
    m_backBufferCleared = 0;
    m_targetCleared = 0;
}

// Reaching a byte limit exactly is allowed: with 16777000 bytes of programs in use, 216 more fit
// and 217 do not. Newer content skips the limits but is still counted, so the metrics and releases
// stay right. A refusal changes no total.
bool Context3DBase::reserveResource(uint32_t kind, uint64_t bytes)
{
    if (kind >= kResource3DKindCount)
        return false;
    if (m_contentVersion < kUnlimitedResourcesVersion
        && (m_count[kind] >= m_countLimit[kind] || m_memoryUsed[kind] + bytes > m_memoryLimit[kind]))
        return false;
    m_memoryUsed[kind] += bytes;
    ++m_count[kind];
    return true;
}

void Context3DBase::releaseResourceMemory(uint32_t kind, uint64_t bytes)
{
    if (kind >= kResource3DKindCount)
        return;
    // The subtraction is capped because the totals are unsigned: releasing 150 bytes when 100 are
    // recorded leaves 0 instead of wrapping to a huge number.
    m_memoryUsed[kind] -= std::min(bytes, m_memoryUsed[kind]);
    if (m_count[kind])
        --m_count[kind];
}

// Index 0 stands for plain, 1 for cube and 2 for rectangle textures, as writeResourceMetrics()
// reads them. These totals are kept beside the per-kind ones and do not count towards the limits.
void Context3DBase::addCompressedTexture(unsigned index, uint64_t bytes)
{
    if (index >= 3)
        return;
    m_compressedMemory[index] += bytes;
    ++m_compressedCount[index];
}

void Context3DBase::releaseCompressedTexture(unsigned index, uint64_t bytes)
{
    if (index >= 3)
        return;
    m_compressedMemory[index] -= std::min(bytes, m_compressedMemory[index]);
    if (m_compressedCount[index])
        --m_compressedCount[index];
}

// The loop ends before the video texture kind, so video textures are not part of the total.
double Context3DBase::totalGPUMemory() const
{
    double total = 0;
    for (uint32_t kind = 0; kind < ResourceKindVideoTexture; ++kind)
        total += double(m_memoryUsed[kind]);
    return total;
}

// After 4294967294 the ids start again at 1, so neither 0 nor 4294967295 is handed out. Nothing
// here checks whether a restarted id is still in use.
uint32_t followingResourceId(uint32_t last)
{
    return last >= 4294967294u ? 1 : last + 1;
}

uint32_t Context3DBase::nextResourceId()
{
    m_lastResourceId = followingResourceId(m_lastResourceId);
    return m_lastResourceId;
}

void Context3DBase::registerResource(Resource3D* resource)
{
    m_liveResources.push_back(resource);
}

// The resource must leave both lists, or shutdown() and processDeferredDeletes() would later touch
// a deleted object.
void Context3DBase::unregisterResource(Resource3D* resource)
{
    auto found = std::find(m_liveResources.begin(), m_liveResources.end(), resource);
    if (found != m_liveResources.end())
        m_liveResources.erase(found);
    auto deferred = std::find(m_deferredDeletes.begin(), m_deferredDeletes.end(), resource);
    if (deferred != m_deferredDeletes.end())
        m_deferredDeletes.erase(deferred);
}

void Context3DBase::deferDelete(Resource3D* resource)
{
    m_deferredDeletes.push_back(resource);
}

// Deletes the deferred resources that are no longer in use, or all of them with force. Those still
// in use wait for a later call.
void Context3DBase::processDeferredDeletes(bool force)
{
    for (size_t i = 0; i < m_deferredDeletes.size();) {
        Resource3D* resource = m_deferredDeletes[i];
        if (!force && resource->useCount() != 0) {
            ++i;
            continue;
        }
        // The last entry fills the gap, so i is not advanced: in [A in use, B, C], C moves to
        // place 1 and is looked at next. Removing the entry before the delete keeps the list right
        // even if a destructor calls unregisterResource().
        m_deferredDeletes[i] = m_deferredDeletes.back();
        m_deferredDeletes.pop_back();
        delete resource;
    }
}

void Context3DBase::writeResourceMetrics()
{
    if (!m_telemetry || !m_telemetry->isActive())
        return;
    struct Metric {
        const char* name;
        double value;
    };
    const Metric metrics[] = {
        { ".3d.resource.drawCalls", double(m_drawCalls) },
        { ".3d.resource.count.texture", double(m_count[ResourceKindTexture]) },
        { ".3d.resource.mem.texture", double(m_memoryUsed[ResourceKindTexture]) },
        { ".3d.resource.count.cubetexture", double(m_count[ResourceKindCubeTexture]) },
        { ".3d.resource.mem.cubetexture", double(m_memoryUsed[ResourceKindCubeTexture]) },
        { ".3d.resource.count.program", double(m_count[ResourceKindProgram]) },
        { ".3d.resource.mem.program", double(m_memoryUsed[ResourceKindProgram]) },
        { ".3d.resource.count.indexbuffer", double(m_count[ResourceKindIndexBuffer]) },
        { ".3d.resource.mem.indexbuffer", double(m_memoryUsed[ResourceKindIndexBuffer]) },
        { ".3d.resource.count.vertexbuffer", double(m_count[ResourceKindVertexBuffer]) },
        { ".3d.resource.mem.vertexbuffer", double(m_memoryUsed[ResourceKindVertexBuffer]) },
        { ".3d.resource.count.texture.compressed", double(m_compressedCount[0]) },
        { ".3d.resource.mem.texture.compressed", double(m_compressedMemory[0]) },
        { ".3d.resource.count.cubetexture.compressed", double(m_compressedCount[1]) },
        { ".3d.resource.mem.cubetexture.compressed", double(m_compressedMemory[1]) },
        { ".3d.resource.count.rectangletexture", double(m_count[ResourceKindRectangleTexture]) },
        { ".3d.resource.mem.rectangletexture", double(m_memoryUsed[ResourceKindRectangleTexture]) },
        { ".3d.resource.count.rectangletexture.compressed", double(m_compressedCount[2]) },
        { ".3d.resource.mem.rectangletexture.compressed", double(m_compressedMemory[2]) },
    };
    // Metrics are matched with their last values by position, so a new row needs a matching place
    // in m_lastMetrics.
    static_assert(sizeof metrics / sizeof metrics[0] == sizeof m_lastMetrics / sizeof m_lastMetrics[0]);
    for (size_t i = 0; i < std::size(metrics); ++i) {
        // Just changed values are sent. The comparison is exact, which works because unchanged
        // integers convert to the same double.
        if (metrics[i].value == m_lastMetrics[i])
            continue;
        m_lastMetrics[i] = metrics[i].value;
        m_telemetry->recordMetric(metrics[i].name, metrics[i].value);
    }
}

// The order matters: forced deletion ignores use counts, so the bindings must be emptied first. A
// second run, such as the one from the destructor, finds empty bindings and lists.
void Context3DBase::shutdown()
{
    assignResource(m_state.program, nullptr);
    assignResource(m_state.indexBuffer, nullptr);
    for (VertexStreamBinding& stream : m_state.streams)
        assignResource(stream.buffer, nullptr);
    for (Resource3D*& texture : m_state.textures)
        assignResource(texture, nullptr);
    for (Resource3D*& texture : m_state.vertexTextures)
        assignResource(texture, nullptr);
    for (RenderTargetBinding& binding : m_state.renderTargets)
        assignResource(binding.texture, nullptr);
    processDeferredDeletes(true);
    // Resources still alive here are not deleted but detached from the context. Each is popped
    // first, so the loop ends whether or not detach() unregisters it.
    while (!m_liveResources.empty()) {
        Resource3D* resource = m_liveResources.back();
        m_liveResources.pop_back();
        resource->detach();
    }
}

// Tells which stencil actions matter: 0 none, 1 the back ones, 2 the front ones, 3 both. Mode 1
// also covers equal actions on both sides. Actions of a culled face are ignored: with back faces
// culled and default front actions the result is 0, whatever the back ones are.
unsigned Context3DState::stencilMode() const
{
    if (!activeTarget.enableDepthAndStencil)
        return 0;
    const StencilActions none {};
    if (backStencil == frontStencil || culling == FaceFront)
        return backStencil == none ? 0 : 1;
    if (culling == FaceBack)
        return frontStencil == none ? 0 : 2;
    return 3;
}

// A clear without any mask bit does nothing. A draw does nothing if both faces are culled, if it
// has no triangles, or if it can write neither colour, depth nor stencil. Other commands are not
// treated as empty.
bool Context3DState::isNoOp() const
{
    if (command == Context3DCommand::Clear)
        return clearMask == 0;
    if (command != Context3DCommand::Draw)
        return false;
    return culling == FaceFrontAndBack || (flags == 0 && stencilMode() == 0) || numTriangles == 0;
}

} // namespace glimt::gpu3d
