#pragma once

// What a stream's decoders draw for, and the 3D video texture that may show its pictures. The
// engine keeps one `FrameSink`: whether the pictures go to a 3D video texture (texture mode) or
// to a display drawn through the stage video plane, and the texture itself. A decoder is made
// for the surface it draws into, so a change of either restarts decoding from a key frame
// (`NetStreamEngine::setDisplay`): the new surface then gets whole pictures, never the
// differences of pictures it never saw. Main thread only.

#include <cstdint>
#include <memory>

namespace media {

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
    // The next picture shown reports the render state again (new decoders, a new size).
    void renderStateDue() { m_renderStateDue = true; }
    // A new picture is on show: in texture mode the texture hears the render state when one is
    // due, then that a frame is ready.
    void pictureShown(VideoRenderState state, uint32_t textureWidth);
    // The display capabilities changed: the texture lets go of its surface and the sink counts
    // as having produced nothing.
    void reset();

private:
    bool m_textureMode { false };
    bool m_renderToStageVideo { false };
    bool m_producedFrames { false };
    bool m_renderStateDue { false };
    bool m_readable { false };
    std::weak_ptr<VideoTextureSink> m_texture;
};

} // namespace media
