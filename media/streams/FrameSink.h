#pragma once

// What a stream's decoders draw for, and the 3D video texture that may show its pictures. The
// engine keeps one `FrameSink`: whether the pictures go to a 3D video texture (texture mode) or
// to a display drawn through the stage video plane, and the texture itself. A decoder is made
// for the surface it draws into, so a change of either restarts decoding from a key frame
// (`NetStreamEngine::setDisplay`): the new surface then gets whole pictures, never the
// differences of pictures it never saw. The sink also keeps the pool of frame records the
// stream's decoded pictures are copied into (`DecodedFramePool`, which the video thread reaches
// under its own lock), and the capability object: the view that shows the stream, whose
// hardware surfaces the decoders draw with. Main thread only, but for the pool.

#include "media/streams/DecodedFrameList.h"

#include <cstdint>
#include <memory>

namespace media {

// The kinds of surface and of render context a decoder may ask the frame sink for: none, bitmap
// surfaces the view makes, and the GPU video renderer's.
constexpr uint32_t kNoSurfaceKind = 0;
constexpr uint32_t kBitmapSurfaceKind = 2;
constexpr uint32_t kGpuRendererKind = 7;
// A bitmap surface asked with this flag is made only where the platform's decoders draw into
// bitmap surfaces (the provider's surface kind is kBitmapSurfaceKind).
constexpr uint32_t kBitmapSurfaceIfNativeFlag = 0x1000;
// The codec of a GPU frame source asked for no particular codec.
constexpr uint32_t kAnyCodec = 2048;

// What a decoder may draw with: the kind and the platform's context (a GL context here); kind
// kNoSurfaceKind and no context when there is none.
struct VideoRenderContext {
    uint32_t kind { kNoSurfaceKind };
    void* native { nullptr };
    bool exists() const { return kind != kNoSurfaceKind; }
};

// A GPU surface a decoder draws a picture into.
class HardwareSurface {
public:
    virtual ~HardwareSurface() = default;
    // Made ready for a picture of that size; false when it cannot be.
    virtual bool prepare(uint32_t width, uint32_t height) = 0;
    // A value the decoder passes on to what shows the surface.
    virtual void notify(int32_t value) { (void)value; }
};

// What takes a stream's pictures onto the GPU beside the displays that copy them from memory: a
// 3D video texture's own source, or the view's video frame source.
class GpuFrameSource {
public:
    virtual ~GpuFrameSource() = default;
    // The picture now due is on show; false when the source could not take it.
    virtual bool takePicture(const glimt::video::VideoCodecHandle& picture) = 0;
};

// The view's GPU video renderer: what draws a stage video's hardware pictures.
class GpuVideoRenderer {
public:
    virtual ~GpuVideoRenderer() = default;
    // Its render context, of kind kGpuRendererKind.
    virtual VideoRenderContext renderContext() const = 0;
    // A surface of the kind, or null when it offers none.
    virtual std::unique_ptr<HardwareSurface> surfaceOfKind(uint32_t kind) = 0;
    // Ready for pictures of that size.
    virtual bool prepare(uint32_t width, uint32_t height) = 0;
    virtual void notify(int32_t value) = 0;
    // The work queued so far is done when it returns.
    virtual void flush() = 0;
};

// The view's hardware surface provider: the surfaces and the render context of the platform's
// video hardware, and the GPU video renderer.
class HardwareSurfaceProvider {
public:
    virtual ~HardwareSurfaceProvider() = default;
    // The kind of surface the platform's decoders draw into: kNoSurfaceKind when none.
    virtual uint32_t surfaceKind() const = 0;
    // A surface of the kind, or null when the platform has none of it.
    virtual std::unique_ptr<HardwareSurface> surfaceOfKind(uint32_t kind) = 0;
    // Its render context; none (`exists` false) when the platform has none.
    virtual VideoRenderContext renderContext() const = 0;
    // The GPU video renderer, or null when the view draws through none. The provider keeps it.
    virtual GpuVideoRenderer* gpuRenderer() = 0;
    // A bitmap surface of the view (its canvas format and flags), or null when it makes none.
    virtual std::unique_ptr<HardwareSurface> createBitmapSurface(
        int32_t width, int32_t height, uint32_t format, uint32_t flags)
        = 0;
    // The view's video frame source, of any codec; none by default.
    virtual std::shared_ptr<GpuFrameSource> videoFrameSource() { return nullptr; }
};

// How the pictures on a texture are made.
enum class VideoRenderState : int32_t {
    Software = 1,
    Accelerated = 2,
};

// What a stream tells the 3D video texture that shows its pictures (the pictures themselves
// reach it as they reach every display, through `DecodedFrameConsumers`).
class VideoTextureSink {
public:
    virtual ~VideoTextureSink() = default;
    // How the texture's pictures are made, with the width of the texture they fill: once a
    // picture shows after the texture was attached, after a restart of the decoders and after
    // the pictures changed size.
    virtual void renderStateChanged(VideoRenderState state, uint32_t textureWidth) = 0;
    // Just before each render state: the description of the decoder that makes the pictures
    // (`SoftwarePipeline::getCodecDescription`), null when it has none.
    virtual void codecDescribed(const char* description) { (void)description; }
    // A new picture is on the texture.
    virtual void frameReady() = 0;
    // The player's display capabilities changed: the texture lets go of the surface it shows,
    // and its next picture makes a new one.
    virtual void detachSurface() = 0;
    // Whether the stream's decoders stand behind the pictures it hands the texture: set once
    // they are set up, cleared before they go (a close, a failed play, a rebuild), so that the
    // texture takes and announces no picture of decoders torn down, the one left on show
    // included.
    virtual void setReadable(bool readable) = 0;
    // The stream let its last picture go with its decoders (a close that reset it): the
    // texture holds no picture until the next one.
    virtual void pictureCleared() { }
    // Another display took the stream (a StageVideo attached after the texture): the texture
    // forgets the stream, which hands it nothing more until it is attached again.
    virtual void displaced() { }
    // The texture's own render context; none by default.
    virtual VideoRenderContext renderContext() const { return {}; }
    // The texture's current surface, made at that size when it has none (none is made for an
    // empty size); null when the texture takes no hardware pictures (the default: its pictures
    // reach it in memory).
    virtual HardwareSurface* currentSurface(uint32_t width, uint32_t height)
    {
        (void)width;
        (void)height;
        return nullptr;
    }
    // The texture's own GPU frame source; none by default (its pictures reach it in memory).
    virtual std::shared_ptr<GpuFrameSource> gpuFrameSource() { return nullptr; }
};

class FrameSink {
public:
    bool isTextureMode() const { return m_textureMode; }
    bool renderToStageVideo() const { return m_renderToStageVideo; }
    // Set whenever a picture went to the texture since the last `reset`.
    bool producedFrames() const { return m_producedFrames; }
    // Set from the end of the decoders' set-up until they go.
    bool isReadable() const { return m_readable; }

    // The display the pictures go to: a texture (texture mode, held weakly: a texture that goes
    // away simply hears nothing more) or none, and whether the display is drawn through the
    // stage video plane. True when the decoders must be rebuilt for it: texture mode or the
    // stage video path changed. Every change asks for a new render state report. A texture that
    // leaves hears that it is no longer readable, a new one whether it is.
    bool setDisplay(const std::shared_ptr<VideoTextureSink>& texture, bool renderToStageVideo);
    // The texture pictures go to: in texture mode only.
    std::shared_ptr<VideoTextureSink> textureProvider() const;

    // The decoders are set up (true) or about to go (false); a texture in texture mode hears of
    // each change.
    void setReadable(bool readable);
    // The capability object: the view that shows the stream, offering its hardware surfaces
    // through this provider (held weakly: a provider that goes away offers nothing). A new
    // provider drops the renderer obtained from the old one. True when it replaces another
    // one still alive: the pooled frames were made for that view and are dropped then, and the
    // decoders, made for its surfaces, are to be rebuilt.
    bool setCapabilityObject(const std::shared_ptr<HardwareSurfaceProvider>& provider);
    std::shared_ptr<HardwareSurfaceProvider> capabilityObject() const { return m_provider.lock(); }
    // The render context a decoder may draw with: in texture mode the texture's own, when it
    // has one; else the provider's; else the GPU renderer's (while drawn through the stage video
    // plane); none when none of them has one.
    VideoRenderContext renderContext();
    // A surface of the kind, prepared for a picture of that size: the provider's (drawn through
    // the stage video plane, its renderer's kind first), else the GPU renderer's; null when none
    // exists or it cannot be prepared (it is released then).
    std::unique_ptr<HardwareSurface> surfaceOfKind(uint32_t kind, uint32_t width, uint32_t height);
    // A bitmap surface of the view for a decoder: made when the provider's surface kind is
    // the bitmap kind, otherwise unless the flags hold kBitmapSurfaceIfNativeFlag; the sink has
    // produced frames once one was made.
    std::unique_ptr<HardwareSurface> createBitmapSurface(int32_t width, int32_t height, uint32_t format, uint32_t flags);
    // A hardware picture of that size is coming: in texture mode the texture's current surface
    // is prepared (made when missing), otherwise, drawn through the stage video plane, the GPU
    // renderer. False when nothing could be; the sink has produced frames either way.
    bool prepareHardwareFrame(uint32_t width, uint32_t height);
    // The GPU frame source for pictures of the kind and codec: in texture mode, for kind
    // kGpuRendererKind, the texture's own when it offers one; otherwise, for kind
    // kGpuRendererKind and kAnyCodec, the view's video frame source; else none.
    std::shared_ptr<GpuFrameSource> gpuFrameSource(uint32_t kind, uint32_t codec);
    // Passes the value to the texture's current surface in texture mode, else to the GPU
    // renderer.
    void notifyRenderer(int32_t value);
    // Drawn through the stage video plane: the GPU renderer, obtained from the provider once;
    // null otherwise or without one.
    GpuVideoRenderer* gpuRenderer();

    // The next picture shown reports the render state again (new decoders, a new size).
    void renderStateDue() { m_renderStateDue = true; }
    bool renderStatePending() const { return m_renderStateDue; }
    // A new picture is on show: in texture mode the texture hears the render state when one is
    // due (after the decoder's description, null for none), then that a frame is ready.
    void pictureShown(VideoRenderState state, uint32_t textureWidth, const char* codecDescription = nullptr);
    // The picture on show went with the decoders: a texture in texture mode holds none.
    void pictureCleared();
    // The display capabilities changed: the pooled frames go, the texture lets go of its
    // surface, the GPU renderer finishes its work and is obtained again when next needed, and
    // the sink counts as having produced nothing.
    void reset();

    // The frame records the stream's pictures are copied into, taken and given back by the
    // video thread's frame list and the presentation.
    DecodedFramePool& framePool() { return m_pool; }
    // Every pooled record goes, then the GPU renderer's pending work is done.
    void drainPool();

private:
    DecodedFramePool m_pool;
    bool m_textureMode { false };
    bool m_renderToStageVideo { false };
    bool m_producedFrames { false };
    bool m_renderStateDue { false };
    bool m_readable { false };
    std::weak_ptr<VideoTextureSink> m_texture;
    std::weak_ptr<HardwareSurfaceProvider> m_provider;
    // Obtained from the provider (which keeps it) on first use while drawn through the stage
    // video plane; the provider is held while it is.
    std::shared_ptr<HardwareSurfaceProvider> m_rendererProvider;
    GpuVideoRenderer* m_renderer { nullptr };
};

} // namespace media
