#pragma once

// The native halves of the 3D classes: the context a Stage3D hands out, and the buffers,
// programs and textures it creates. Each holds its engine object (gpu3d) and turns script
// arguments into engine calls, with the player's errors for what it refuses.

#include "gc/GC.h"
#include "gc/GCRootedMember.h"
#include "gpu3d/engine/Context3DBase.h"
#include "gpu3d/qeln/QelnValidator.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pondrak {
class ByteArrayObject;
class String;
}

namespace glimt::video {
struct VideoCodecHandle;
}

namespace api::display {
class BitmapDataObject;
class Matrix3DObject;
}

namespace player {

class PlayerAvmCore;
class Stage3DObject;
struct EnumEntry;
class IndexBuffer3DObject;
class VertexBuffer3DObject;
class Program3DObject;
class TextureBase3DObject;
class Texture3DObject;
class TextureCube3DObject;
class TextureRectangle3DObject;
class TextureVideo3DObject;

// Keeps the first error an engine call raises instead of throwing it there: the engine's
// frames hold strings and vectors that a script exception, which does not unwind C++, would
// leak. The native throws the kept error once the engine call has returned.
class Context3DErrorRecord final : public glimt::gpu3d::Context3DThrower, public glimt::gpu3d::QelnErrorThrower {
public:
    void throwContext3DError(glimt::gpu3d::Context3DErrorClass, int32_t id, const std::string& message) override;
    void throwQelnError(int32_t id, const std::string& message) override;
    bool hasError() const { return m_id != 0; }
    void clear() { m_id = 0; }
    // Throws the kept error as a script error (and returns when there is none).
    void raise(PlayerAvmCore& core);

private:
    void keep(glimt::gpu3d::Context3DErrorClass, int32_t id, const std::string& message);

    int32_t m_id { 0 };
    glimt::gpu3d::Context3DErrorClass m_class { glimt::gpu3d::Context3DErrorClass::Error };
    // A fixed buffer, so that nothing here needs a destructor when the error is thrown.
    char m_message[1024] {};
};

// Set while a context makes its resource objects: scripts cannot construct them.
bool isMakingDisplay3DObject();

class Context3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class Context3DObject : public pondrak::PlainObject {
public:
    Context3DObject(pondrak::Traits* traits, pondrak::ScriptObject* prototype);
    ~Context3DObject() override;

    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::gpu3d::Context3DBase* engine() const { return m_engine.get(); }
    bool isDisposed() const { return m_disposed; }
    bool isBackBufferConfigured() const { return m_backBufferConfigured; }

    // The Stage3D's new context: takes the engine (destroying one held before).
    void attachEngine(std::unique_ptr<glimt::gpu3d::Context3DBase> engine, Stage3DObject* owner);
    // An asynchronous upload of the texture ended: its outcome is delivered at the next idle
    // step, once per upload.
    void queueTextureOutcome(TextureBase3DObject* texture);
    // From the Stage3D's idle step: "textureReady" or the error event of each queued upload.
    void deliverTextureOutcomes();

    // Natives.
    pondrak::String* get_driverInfo();
    double get_totalGPUMemory();
    pondrak::String* get_profile();
    bool get_enableErrorChecking();
    void set_enableErrorChecking(bool toggle);
    int32_t get_backBufferWidth();
    int32_t get_backBufferHeight();
    int32_t get_maxBackBufferWidth();
    void set_maxBackBufferWidth(int32_t width);
    int32_t get_maxBackBufferHeight();
    void set_maxBackBufferHeight(int32_t height);
    void dispose(bool recreate);
    void configureBackBuffer(int32_t width, int32_t height, int32_t antiAlias, bool enableDepthAndStencil,
        bool wantsBestResolution, bool wantsBestResolutionOnBrowserZoom);
    void clear(double red, double green, double blue, double alpha, double depth, uint32_t stencil, uint32_t mask);
    void drawTriangles(IndexBuffer3DObject* indexBuffer, int32_t firstIndex, int32_t numTriangles);
    void drawTrianglesInstanced(IndexBuffer3DObject* indexBuffer, int32_t numInstances, int32_t firstIndex,
        int32_t numTriangles);
    void present();
    void setProgram(Program3DObject* program);
    void setProgramConstantsFromVector(pondrak::String* programType, int32_t firstRegister, pondrak::Atom data,
        int32_t numRegisters);
    void setProgramConstantsFromMatrix(pondrak::String* programType, int32_t firstRegister,
        api::display::Matrix3DObject* matrix, bool transposedMatrix);
    void setProgramConstantsFromByteArray(pondrak::String* programType, int32_t firstRegister, int32_t numRegisters,
        pondrak::Atom data, uint32_t byteArrayOffset);
    void setVertexBufferAt(int32_t index, VertexBuffer3DObject* buffer, int32_t bufferOffset, pondrak::String* format);
    void setBlendFactors(pondrak::String* sourceFactor, pondrak::String* destinationFactor);
    void setColorMask(bool red, bool green, bool blue, bool alpha);
    void setDepthTest(bool depthMask, pondrak::String* passCompareMode);
    void setCulling(pondrak::String* triangleFaceToCull);
    void setFillMode(pondrak::String* fillMode);
    void setStencilActions(pondrak::String* triangleFace, pondrak::String* compareMode, pondrak::String* actionOnBothPass,
        pondrak::String* actionOnDepthFail, pondrak::String* actionOnDepthPassStencilFail);
    void setStencilReferenceValue(uint32_t referenceValue, uint32_t readMask, uint32_t writeMask);
    void setScissorRectangle(pondrak::ScriptObject* rectangle);
    void setSamplerStateAt(int32_t sampler, pondrak::String* wrap, pondrak::String* filter, pondrak::String* mipfilter);
    void setRenderToBackBuffer();
    IndexBuffer3DObject* createIndexBuffer(int32_t numIndices, pondrak::String* bufferUsage);
    VertexBuffer3DObject* createVertexBuffer(int32_t numVertices, int32_t data32PerVertex, pondrak::String* bufferUsage);
    VertexBuffer3DObject* createVertexBufferForInstances(int32_t numVertices, int32_t data32PerVertex,
        int32_t instancesPerElement, pondrak::String* bufferUsage);
    Program3DObject* createProgram();
    Texture3DObject* createTexture(int32_t width, int32_t height, pondrak::String* format,
        bool optimizeForRenderToTexture, int32_t streamingLevels);
    TextureCube3DObject* createCubeTexture(int32_t size, pondrak::String* format, bool optimizeForRenderToTexture,
        int32_t streamingLevels);
    TextureRectangle3DObject* createRectangleTexture(int32_t width, int32_t height, pondrak::String* format,
        bool optimizeForRenderToTexture);
    TextureVideo3DObject* createVideoTexture();
    void drawToBitmapData(api::display::BitmapDataObject* destination, pondrak::ScriptObject* sourceRect,
        pondrak::ScriptObject* destinationPoint);
    void setTextureInternal(int32_t sampler, Texture3DObject* texture);
    void setCubeTextureInternal(int32_t sampler, TextureCube3DObject* texture);
    void setRectangleTextureInternal(int32_t sampler, TextureRectangle3DObject* texture);
    void setVideoTextureInternal(int32_t sampler, TextureVideo3DObject* texture);
    void setRenderToTextureInternal(TextureBase3DObject* texture, int32_t targetType, bool enableDepthAndStencil,
        int32_t antiAlias, int32_t surfaceSelector, int32_t colorOutputIndex);

private:
    PlayerAvmCore& playerCore() const;
    [[noreturn]] void throwDisposed();
    // Error 3694 when disposed; for the natives that always refuse a disposed context.
    void checkLive();
    // Disposal rule of clear, draws and present: false to return quietly.
    bool mayExecute();
    int32_t lookup(const EnumEntry* table, const char* parameter, pondrak::String* text);
    // The engine's refusal of a checked command: the draw checks' error, else 3710.
    void reportRefusal();
    void reserve(uint32_t kind, uint64_t bytes);
    void applyBackBufferRequest();
    // Error 1001 for a texture format the back end cannot store yet.
    void checkFormatStored(uint32_t format);
    // The texture the sampler reads, its script object named to the profiler.
    void setTextureOn(int32_t sampler, glimt::gpu3d::Resource3D* texture, const void* object);
    VertexBuffer3DObject* makeVertexBuffer(
        int32_t numVertices, int32_t data32PerVertex, int32_t instancesPerElement, pondrak::String* bufferUsage);
    // The capture record of constants set from floats (a matrix or a byte array).
    void captureProgramConstants(uint32_t type, int32_t firstRegister, const float* values, uint32_t registers);

    bool m_disposed { false };
    bool m_enableErrorChecking { false };
    bool m_backBufferConfigured { false };
    bool m_backBufferWidthInRange { false };
    bool m_backBufferHeightInRange { false };
    grumel::GCMember<Stage3DObject> m_owner;
    std::unique_ptr<glimt::gpu3d::Context3DBase> m_engine;
    struct BackBufferRequest {
        int32_t width { 0 };
        int32_t height { 0 };
        int32_t antiAlias { 0 };
        bool enableDepthAndStencil { false };
        bool wantsBestResolution { false };
        bool wantsBestResolutionOnBrowserZoom { false };
    };
    std::unique_ptr<BackBufferRequest> m_backBufferRequest;
    int32_t m_driverInfoState { 0 };
    grumel::GCMember<pondrak::String> m_driverInfoCache;
    Context3DErrorRecord m_errors;
    // Kept between calls, so that nothing with a destructor lives in a native's frame when it
    // throws.
    std::vector<double> m_constantScratch;
    std::vector<float> m_floatScratch;
    std::vector<uint32_t> m_readBackScratch;
    // Textures whose asynchronous uploads wait for the idle step, kept alive until then.
    std::vector<std::unique_ptr<grumel::GCRootedMember<TextureBase3DObject>>> m_textureOutcomes;
};

// A new context object for a Stage3D (inside a script entry).
Context3DObject* makeContext3DObject(PlayerAvmCore& core);

class IndexBuffer3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// Holds one reference to its engine buffer until dispose() or the collector.
class IndexBuffer3DObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~IndexBuffer3DObject() override;
    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::gpu3d::IndexBuffer3DResource* engineBuffer() const { return m_engineBuffer; }
    void setEngineBuffer(glimt::gpu3d::Resource3D* buffer);

    void uploadFromVector(pondrak::Atom data, int32_t startOffset, int32_t count);
    void uploadFromByteArray(pondrak::Atom data, int32_t byteArrayOffset, int32_t startOffset, int32_t count);
    void dispose();

private:
    glimt::gpu3d::IndexBuffer3DResource* m_engineBuffer { nullptr };
};

class VertexBuffer3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class VertexBuffer3DObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~VertexBuffer3DObject() override;
    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::gpu3d::VertexBuffer3DResource* engineBuffer() const { return m_engineBuffer; }
    void setEngineBuffer(glimt::gpu3d::Resource3D* buffer);

    void uploadFromVector(pondrak::Atom data, int32_t startVertex, int32_t numVertices);
    void uploadFromByteArray(pondrak::Atom data, int32_t byteArrayOffset, int32_t startVertex, int32_t numVertices);
    void dispose();

private:
    glimt::gpu3d::VertexBuffer3DResource* m_engineBuffer { nullptr };
};

class Program3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class Program3DObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~Program3DObject() override;
    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::gpu3d::Program3DResource* engineProgram() const { return m_engineProgram; }
    void setEngineProgram(glimt::gpu3d::Resource3D* program);

    void upload(pondrak::Atom vertexProgram, pondrak::Atom fragmentProgram);
    void dispose();

private:
    glimt::gpu3d::Program3DResource* m_engineProgram { nullptr };
};

class TextureBase3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The base of every texture: one reference to its engine texture and the context that made
// it. dispose() gives the reference back; afterwards uploads do nothing.
class TextureBase3DObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~TextureBase3DObject() override;
    pondrak::AvmCore* scriptCore() const { return core(); }
    glimt::gpu3d::TextureBase3DResource* engineTexture() const { return m_engineTexture; }
    void setEngineTexture(glimt::gpu3d::Resource3D* texture, Context3DObject* owner);
    virtual void dispose();
    // What the idle step dispatches for the last asynchronous upload: 1 "textureReady", 7 the
    // error event 2015, 8 the error event 3790.
    int32_t completionState() const { return m_completionState; }

protected:
    PlayerAvmCore& playerCore() const;
    // The common start of an upload: false to return quietly (disposed); Error 3694 when
    // the context went.
    bool beginUpload(const void* source, const char* sourceName);
    // A level past the texture's levels: ArgumentError 3674.
    void checkLevel(uint32_t miplevel, uint32_t levelCount);
    // The capture record of an upload of width x height pixels (rowBytes apart) into a level of
    // levelWidth x levelHeight (a cube's face by side; a rectangle texture has one level).
    // dataBytes, when not 0, is the length of the data (block-compressed levels).
    void captureUpload(const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t width, uint32_t height,
        uint32_t levelWidth, uint32_t levelHeight, uint32_t miplevel, uint32_t side = 0, size_t dataBytes = 0);
    // Locks the bitmap for reading; ArgumentError 2015 when it has no pixels.
    api::display::BitmapDataObject* checkedBitmap(api::display::BitmapDataObject* source);
    // uploadCompressedTextureFromByteArray of a 2D or cube texture.
    void uploadContainer(pondrak::Atom data, uint32_t byteArrayOffset, bool async);
    // The end of an asynchronous upload, done on the main thread at the call: its outcome waits
    // for the owner's idle step.
    static constexpr int32_t kUploadedOutcome = 1;
    static constexpr int32_t kBitmapMissingOutcome = 7;
    static constexpr int32_t kUploadFailedOutcome = 8;
    void finishAsyncUpload(int32_t outcome);

    glimt::gpu3d::TextureBase3DResource* m_engineTexture { nullptr };
    grumel::GCMember<Context3DObject> m_owner;
    int32_t m_completionState { 0 };
};

class Texture3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class Texture3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;

    void uploadFromBitmapData(api::display::BitmapDataObject* source, uint32_t miplevel);
    void uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, bool async);
    void uploadFromBitmapDataAsync(api::display::BitmapDataObject* source, uint32_t miplevel);
    void uploadFromByteArrayAsync(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t miplevel);

private:
    // Uploads one level of pixels of the source format; false when the texture refused them.
    bool uploadLevel(uint32_t miplevel, const uint8_t* pixels, size_t rowBytes, uint32_t sourceFormat, uint32_t width,
        uint32_t height);
    bool uploadBitmap(api::display::BitmapDataObject* source, uint32_t miplevel);
    // The level check and the size check (RangeError 3669), then the upload.
    bool uploadBytes(pondrak::ByteArrayObject* bytes, uint32_t byteArrayOffset, uint32_t miplevel);
};

class TextureCube3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class TextureCube3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;

    void uploadFromBitmapData(api::display::BitmapDataObject* source, uint32_t side, uint32_t miplevel);
    void uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, uint32_t side, uint32_t miplevel);
    void uploadCompressedTextureFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset, bool async);

private:
    // A side past the six: ArgumentError 3673.
    void checkSide(uint32_t side);
};

class TextureRectangle3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class TextureRectangle3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;

    void uploadFromBitmapData(api::display::BitmapDataObject* source);
    void uploadFromByteArray(pondrak::Atom data, uint32_t byteArrayOffset);
    void uploadFromBitmapDataAsync(api::display::BitmapDataObject* source);
    void uploadFromByteArrayAsync(pondrak::Atom data, uint32_t byteArrayOffset);

private:
    // The rectangle's start of an upload: no format test and no cancelled work.
    bool beginRectangleUpload(const void* source, const char* sourceName);
    bool uploadBitmap(api::display::BitmapDataObject* source);
    // The size check, then the context's; started tells whether the upload was tried.
    bool uploadBytes(pondrak::Atom data, uint32_t byteArrayOffset, bool& started);
};

class TextureVideo3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

class VideoTextureFeed;
class CameraTextureFeed;

// A texture showing the pictures of a NetStream or the frames of a Camera: each picture due is
// converted to BGRA (a camera's frames come so), put into the engine's video texture (which
// takes its size) and announced by "textureReady" at the next idle step.
class TextureVideo3DObject : public TextureBase3DObject {
public:
    using TextureBase3DObject::TextureBase3DObject;
    ~TextureVideo3DObject() override;

    // A NetStream, or null to detach; anything else is TypeError 1034. Null, or another stream
    // in place of the one shown, clears the texture's picture (`clearPicture`), as does a close
    // of the stream that lets its last picture go. The texture takes the stream from the Video,
    // the StageVideo and the texture that showed it (`NetStreamPlayback::showOnVideoTexture`).
    void attachNetStream(pondrak::Atom netStream);
    // A Camera, or null to detach; anything else is TypeError 1034. Needs the camera's
    // permission, as showing it in a Video does; capture runs while something shows it. Null
    // clears the texture's picture.
    void attachCamera(pondrak::Atom theCamera);
    int32_t get_videoWidth();
    int32_t get_videoHeight();
    void dispose() override;
    // The attached stream's picture due (from the stream's presentation, on the main thread):
    // true when the texture shows it. A picture the texture cannot take posts the upload's
    // error event; one it shows is announced by "textureReady" once the stream says the frame
    // is ready (`streamFrameReady`).
    // A picture of a stream whose decoders are not readable (not set up yet, or torn down: the
    // picture a closed stream leaves on show) is not taken.
    bool showPicture(const glimt::video::VideoCodecHandle& picture);
    void streamFrameReady();
    void streamReadable(bool readable);
    // A StageVideo attached to the stream after the texture took it: the texture lets the
    // stream go and hears nothing more of it, keeping its last picture (attaching null would
    // clear it).
    void streamDisplaced();
    // The stream tells how its pictures are made: VideoTextureEvent "renderState" ("accelerated"
    // or "software", with the colour space of the last picture) goes out with the next
    // outcome delivered (before its "textureReady").
    void streamRenderStateChanged(bool accelerated);
    // The description of the stream's decoder that goes with the next render state (null:
    // none), as codecInfo for a movie of the vendor's domain from content version 13 on.
    void streamCodecDescribed(const char* description);
    void deliverRenderState();
    // The stream's display capabilities changed: the texture's surface goes, and the next
    // picture makes a new one.
    void releaseSurface();
    // The texture holds no picture (its GL texture goes, sampled as black) and announces none
    // until the next one; its size stays that of the last picture.
    void clearPicture();
    // The attached camera's new frame, BGRA rows top first (on the main thread).
    void showCameraFrame(const uint8_t* pixels, int32_t width, int32_t height);

private:
    void detachSource();
    bool showPixels(const uint8_t* pixels, int32_t width, int32_t height);

    std::shared_ptr<VideoTextureFeed> m_feed;
    std::shared_ptr<CameraTextureFeed> m_cameraFeed;
    int32_t m_videoWidth { 0 };
    int32_t m_videoHeight { 0 };
    // The picture's pixels converted, kept from picture to picture.
    std::vector<uint8_t> m_pixels;
    // The last picture of the stream was shown; its colour space.
    bool m_streamPictureShown { false };
    // The attached stream's decoders stand behind its pictures (`VideoTextureSink::setReadable`).
    bool m_streamReadable { false };
    const char* m_colorSpace { "BT.601" };
    // The render state status to send, or null, and the decoder's description to send with it.
    const char* m_renderStatePending { nullptr };
    std::optional<std::string> m_codecInfo;
};

} // namespace player
