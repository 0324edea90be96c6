#pragma once

// The device-independent half of a script's 3D context: everything the script sets kept in one
// state block, resources counted and limited by kind, every clear and draw checked and handed to
// the back end through one virtual operation, and the present sequence.

#include "gpu3d/engine/Resource3D.h"
#include "gpu3d/engine/TextureFormats.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::gpu3d {

enum Context3DProfile : int32_t {
    ProfileBaselineConstrained = 0,
    ProfileBaseline = 1,
    ProfileBaselineExtended = 2,
    ProfileStandardConstrained = 3,
    ProfileStandard = 4,
    ProfileStandardExtended = 5,
    ProfileEnhanced = 6,
};

enum TriangleFace : uint32_t { FaceNone = 0, FaceFront = 1, FaceBack = 2, FaceFrontAndBack = 3 };
enum CompareMode : uint32_t {
    CompareAlways = 0,
    CompareNever = 1,
    CompareLess = 2,
    CompareLessEqual = 3,
    CompareEqual = 4,
    CompareGreaterEqual = 5,
    CompareGreater = 6,
    CompareNotEqual = 7,
};
enum VertexStreamFormat : uint32_t {
    StreamDisabled = 0,
    StreamFloat1 = 16,
    StreamFloat2 = 32,
    StreamFloat3 = 48,
    StreamFloat4 = 64,
    StreamBytes4 = 65,
};
enum ClearMask : uint8_t { ClearColor = 1, ClearDepth = 2, ClearStencil = 4, ClearAll = 7 };

// How a script error reaches the script: the class, the number and the message (empty for the
// VM's own numbers, which the script side words). In the player it does not return.
enum class Context3DErrorClass : uint8_t { Error, RangeError };
class Context3DThrower {
public:
    virtual ~Context3DThrower() = default;
    virtual void throwContext3DError(Context3DErrorClass, int32_t id, const std::string& message) = 0;
};

// The player's telemetry session as the context writes its metrics.
class Context3DTelemetry {
public:
    virtual ~Context3DTelemetry() = default;
    virtual bool isActive() const = 0;
    virtual void recordMetric(const char* name, double value) = 0;
};

// A sampler operand of the shader bytecode kept encoded: number, LOD bias, type (5 = used),
// format and dimension nibbles, special and wrap nibbles, mip and filter nibbles.
struct SamplerRecord {
    uint64_t bits { 0 };
    bool declared() const { return uint8_t(bits >> 32) == 5; }
    unsigned number() const { return unsigned(bits & 0xFFFF); }
    int8_t bias() const { return int8_t(uint8_t(bits >> 16)); }
    unsigned format() const { return unsigned(bits >> 40) & 15; }
    unsigned dimension() const { return unsigned(bits >> 44) & 15; }
    unsigned special() const { return unsigned(bits >> 48) & 15; }
    unsigned wrap() const { return unsigned(bits >> 52) & 15; }
    unsigned mip() const { return unsigned(bits >> 56) & 15; }
    unsigned filter() const { return unsigned(bits >> 60) & 15; }
    void setFilter(unsigned filter) { bits = (bits & ~(uint64_t(15) << 60)) | uint64_t(filter & 15) << 60; }
};

struct RenderTargetBinding {
    Resource3D* texture { nullptr };
    uint32_t surfaceSelector { 0 };
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool enableDepthAndStencil { false };
    uint8_t antiAlias { 0 };
    float scaleX { 1.0f };
    float scaleY { 1.0f };
};

struct ActiveTarget {
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool enableDepthAndStencil { false };
    uint8_t antiAlias { 0 };
    float scaleX { 0.0f };
    float scaleY { 0.0f };
};

struct BackBufferConfiguration {
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool enableDepthAndStencil { false };
    uint8_t antiAlias { 0 };
    float contentScale { 0.0f };
    float zoomScale { 0.0f };
};

struct StencilActions {
    uint32_t compare { 0 };
    uint32_t actionOnDepthFail { 0 };
    uint32_t actionOnDepthPassStencilFail { 0 };
    uint32_t actionOnBothPass { 0 };
    bool operator==(const StencilActions&) const = default;
};

struct VertexStreamBinding {
    int64_t byteOffset { 0 };
    Resource3D* buffer { nullptr };
    uint32_t format { 0 };
};

constexpr unsigned kFragmentSamplerCount = 16;
constexpr unsigned kVertexSamplerCount = 4;
constexpr unsigned kVertexStreamCount = 16;
constexpr unsigned kRenderTargetSlots = 4;
constexpr unsigned kFragmentConstantRegisters = 200;
constexpr unsigned kVertexConstantRegisters = 250;

enum class Context3DCommand : uint32_t { Draw = 0, Clear = 1 };

// The context's state, which also describes the command that executes next.
struct Context3DState {
    Context3DCommand command { Context3DCommand::Draw };
    Resource3D* indexBuffer { nullptr };
    uint32_t firstIndex { 0 };
    int64_t numTriangles { 0 };
    float clearRed { 0 }, clearGreen { 0 }, clearBlue { 0 }, clearAlpha { 0 }, clearDepth { 0 };
    uint8_t clearStencil { 0 };
    uint8_t clearMask { 0 };
    bool instanced { false };
    uint32_t numInstances { 0 };
    ActiveTarget activeTarget;
    RenderTargetBinding renderTargets[kRenderTargetSlots];
    BackBufferConfiguration backBuffer;
    int32_t scissorX { 0 }, scissorY { 0 }, scissorWidth { 0 }, scissorHeight { 0 };
    Resource3D* textures[kFragmentSamplerCount] {};
    SamplerRecord samplers[kFragmentSamplerCount];
    Resource3D* vertexTextures[kVertexSamplerCount] {};
    SamplerRecord vertexSamplers[kVertexSamplerCount];
    VertexStreamBinding streams[kVertexStreamCount];
    Resource3D* program { nullptr };
    uint32_t blendSource { 1 };
    uint32_t blendDestination { 0 };
    uint32_t flags { 0x1F }; // Colour write mask red 1, green 2, blue 4, alpha 8; depth write 16.
    uint32_t depthCompare { CompareLess };
    uint32_t culling { FaceNone };
    uint32_t fillMode { 1 };
    uint32_t stencilReference { 0 };
    uint8_t stencilWriteMask { 0xFF };
    uint8_t stencilReadMask { 0xFF };
    StencilActions backStencil;
    StencilActions frontStencil;
    float fragmentConstants[kFragmentConstantRegisters][4] {};
    float vertexConstants[kVertexConstantRegisters][4] {};
    // Renewed from a sequence of the whole process whenever the constant registers may be
    // written, so that a program that sent them at this stamp holds them still; 0 while they
    // are all zero as made.
    uint64_t constantsStamp { 0 };

    // 0 no stencil test, 1 the back record for all faces, 2 the front record, 3 each its own.
    unsigned stencilMode() const;
    // A command that needs no GL work and succeeds.
    bool isNoOp() const;
};

// The six behaviours that follow the requesting script's compatibility record.
struct Context3DCompatibility {
    bool samplerFormatCheck { true };
    bool nativeFlag2 { true };
    bool resetClearedOnReconfigure { true };
    bool throwOnSamplerFormatMismatch { true };
    bool clearBeforeFirstDrawCheck { true };
    bool unmaskedStencilReference { true };
};

// A locked bitmap surface to read the back buffer into.
struct Context3DSurface {
    uint32_t* pixels;
    uint32_t width;
    uint32_t height;
    size_t rowPixels;
    // 1 and 2 are the two 32-bit formats.
    uint32_t format;
};

class Context3DBase {
public:
    Context3DBase(int32_t profile, int32_t contentVersion);
    virtual ~Context3DBase();
    Context3DBase(const Context3DBase&) = delete;
    Context3DBase& operator=(const Context3DBase&) = delete;

    // Back-end operations.
    virtual bool initialize() { return true; }
    virtual void presentBackBuffer() { m_purgeRequested = true; }
    virtual bool executeCommand() = 0;
    virtual Resource3D* createTexture(uint32_t width, uint32_t height, uint32_t format, bool optimizeForRenderToTexture,
        uint32_t streamingLevels) = 0;
    virtual Resource3D* createCubeTexture(uint32_t size, uint32_t format, bool optimizeForRenderToTexture,
        uint32_t streamingLevels) = 0;
    virtual Resource3D* createRectangleTexture(uint32_t width, uint32_t height, uint32_t format,
        bool optimizeForRenderToTexture) = 0;
    virtual Resource3D* createVideoTexture() { return nullptr; }
    virtual Resource3D* createProgram() = 0;
    virtual Resource3D* createIndexBuffer(uint32_t numIndices, uint32_t usage) = 0;
    virtual Resource3D* createVertexBuffer(uint32_t numVertices, uint32_t data32PerVertex, uint32_t usage,
        uint32_t instancesPerElement) = 0;
    virtual int rendererCode() const = 0;
    virtual std::string driverInfo() const = 0;
    virtual bool isContextLost() const = 0;
    virtual uint32_t maxBackBufferSize() const { return 2048; }
    virtual uint32_t maxTextureSize() const;
    virtual uint32_t compressedFormatSupport() const = 0;
    virtual bool canDraw() const { return true; }
    virtual bool allowsUnsetStream(unsigned index) const { (void)index; return false; }
    virtual void programChanged() { }
    // Reads the back buffer as it stands into 0xAARRGGBB pixels, rows top first (the part that
    // fits the surface), without the read-back checks; false when the back end cannot.
    virtual bool readBackBuffer(const Context3DSurface&) { return false; }

    int32_t profile() const { return m_profile; }
    int32_t contentVersion() const { return m_contentVersion; }
    unsigned renderTargetSlots() const { return m_profile < ProfileStandardConstrained ? 1 : 4; }
    const Context3DState& state() const { return m_state; }
    Context3DState& mutableState() { return m_state; }
    const Context3DState* executing() const { return m_executing; }
    void setThrower(Context3DThrower* thrower) { m_thrower = thrower; }
    void setTelemetry(Context3DTelemetry* telemetry) { m_telemetry = telemetry; }
    void setCompatibility(const Context3DCompatibility& flags) { m_compatibility = flags; }
    const Context3DCompatibility& compatibility() const { return m_compatibility; }

    // Back buffer.
    bool configureBackBuffer(uint32_t width, uint32_t height, uint32_t antiAlias, bool enableDepthAndStencil,
        float contentScale = 1.0f, float zoomScale = 1.0f);
    uint32_t getMaxBackBufferWidth() const;
    uint32_t getMaxBackBufferHeight() const;
    void setMaxBackBufferWidth(uint32_t);
    void setMaxBackBufferHeight(uint32_t);
    bool isBackBufferWidthSupported(uint32_t width) const;
    bool isBackBufferHeightSupported(uint32_t height) const;
    uint32_t backBufferWidth() const { return m_state.backBuffer.width; }
    uint32_t backBufferHeight() const { return m_state.backBuffer.height; }

    // Setters. A `thrower` raises range errors; without one they return false.
    bool setRenderToTexture(Resource3D* texture, bool enableDepthAndStencil, uint32_t surfaceSelector,
        uint32_t antiAlias, uint32_t colorOutputIndex);
    void setRenderToBackBuffer();
    bool setCulling(uint32_t mode);
    bool setFillMode(uint32_t mode);
    bool setDepthTest(bool depthMask, uint32_t compareMode);
    bool setScissorRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
    bool setVertexBufferAt(uint32_t index, Resource3D* buffer, int64_t bufferOffset, uint32_t format,
        Context3DThrower* = nullptr);
    bool setColorMask(bool red, bool green, bool blue, bool alpha);
    bool setBlendFactors(uint32_t source, uint32_t destination);
    bool setStencilReferenceValue(uint32_t reference, uint8_t readMask, uint8_t writeMask);
    bool setStencilActions(uint32_t face, uint32_t compare, uint32_t onDepthFail, uint32_t onDepthPassStencilFail,
        uint32_t onBothPass);
    bool setSamplerStateAt(uint32_t index, uint32_t wrap, uint32_t filter, uint32_t mipFilter,
        Context3DThrower* = nullptr);
    bool setTextureAt(uint32_t index, Resource3D* texture, Context3DThrower* = nullptr);
    bool setProgram(Resource3D* program);
    bool programUploaded(Resource3D* program);
    bool setProgramConstantsFromVector(uint32_t programType, const double* data, int64_t firstRegister,
        int64_t numRegisters, Context3DThrower* = nullptr);
    bool setProgramConstants(uint32_t programType, const float* data, int64_t firstRegister, int64_t numRegisters,
        Context3DThrower* = nullptr);

    // Commands; they execute at once.
    bool clear(float red, float green, float blue, float alpha, float depth, uint8_t stencil, uint8_t mask);
    bool drawTriangles(Resource3D* indexBuffer, int64_t numTriangles, uint32_t firstIndex, uint32_t numInstances = 0,
        bool instanced = false);
    void finishPendingCommands() { }
    bool countDrawCall();
    void resetDrawCallCount() { m_drawCalls = 0; }
    uint32_t drawCalls() const { return m_drawCalls; }
    // Nothing happens without a thrower (the script's toplevel).
    void present(Context3DThrower*, bool requireCleared, bool& firstPresent);
    uint32_t presentCount() const { return m_presentCount; }
    // Called by a back end after a clear executed.
    void markCleared();
    uint32_t backBufferCleared() const { return m_backBufferCleared; }
    uint32_t targetCleared() const { return m_targetCleared; }

    // Draw checks. With a thrower a failure raises its error, else it returns false.
    bool validateDraw(Context3DState&, Context3DThrower*);
    bool validateRenderTargets(const Context3DState&, Context3DThrower*);
    bool validateCleared(const Context3DState&, Context3DThrower*);
    bool validateReadBack(Context3DThrower*);
    bool checkSampler(const SamplerRecord&, Resource3D* texture, Context3DThrower*);

    // Resource accounting.
    bool reserveResource(uint32_t kind, uint64_t bytes);
    void releaseResourceMemory(uint32_t kind, uint64_t bytes);
    void addCompressedTexture(unsigned index, uint64_t bytes);
    void releaseCompressedTexture(unsigned index, uint64_t bytes);
    double totalGPUMemory() const;
    uint64_t memoryUsed(uint32_t kind) const { return m_memoryUsed[kind]; }
    uint32_t resourceCount(uint32_t kind) const { return m_count[kind]; }
    uint32_t nextResourceId();
    void registerResource(Resource3D*);
    void unregisterResource(Resource3D*);
    const std::vector<Resource3D*>& liveResources() const { return m_liveResources; }
    void deferDelete(Resource3D*);
    void processDeferredDeletes(bool force);
    void writeResourceMetrics();
    // Releases the state's references and detaches every resource left.
    void shutdown();

    bool isValidResource(const Resource3D* resource) const
    {
        return resource && resource->owner() == this && resource->isValid();
    }

protected:
    bool raise(Context3DThrower*, int32_t id, std::initializer_list<int64_t> arguments = {},
        Context3DErrorClass = Context3DErrorClass::Error);

private:
    bool execute();
    void releaseTargetSlot(unsigned slot);
    // The first of a range of constant registers, null (after raising) when out of the bank.
    float* constantRegisters(uint32_t programType, const void* data, int64_t firstRegister, int64_t numRegisters,
        Context3DThrower*);
    bool validateTargetsAgainstProgram(Context3DState&, const QelnProgramSummary&, Context3DThrower*);
    bool validateTextures(Context3DState&, const Program3DResource&, Context3DThrower*);
    bool validateStreams(const Context3DState&, const Program3DResource&, Context3DThrower*);

    int32_t m_profile;
    int32_t m_contentVersion;
    uint64_t m_memoryLimit[kResource3DKindCount] {};
    uint32_t m_countLimit[kResource3DKindCount] {};
    uint64_t m_memoryUsed[kResource3DKindCount] {};
    uint32_t m_count[kResource3DKindCount] {};
    uint32_t m_maxDrawCalls { 32768 };
    uint32_t m_drawCalls { 0 };
    uint64_t m_compressedMemory[3] {};
    uint32_t m_compressedCount[3] {};
    std::vector<Resource3D*> m_liveResources;
    std::vector<Resource3D*> m_deferredDeletes;
    uint32_t m_presentCount { 0 };
    uint32_t m_lastResourceId { 0 };
    uint32_t m_backBufferCleared { 0 };
    uint32_t m_targetCleared { 0 };
    bool m_presentedBefore { false };
    bool m_purgeRequested { false };
    Context3DState m_state;
    Context3DState* m_current { &m_state };
    Context3DState* m_executing { nullptr };
    Context3DCompatibility m_compatibility;
    uint32_t m_maxBackBufferWidth { 0 };
    uint32_t m_maxBackBufferHeight { 0 };
    Context3DThrower* m_thrower { nullptr };
    Context3DTelemetry* m_telemetry { nullptr };
    double m_lastMetrics[19];
};

// The resource id after `last`: ids 0 and 4294967295 are never handed out.
uint32_t followingResourceId(uint32_t last);

// The message of a player error with its arguments filled in (empty for numbers the player's
// table does not word).
std::string context3DErrorMessage(int32_t id, std::initializer_list<int64_t> arguments);

} // namespace glimt::gpu3d
