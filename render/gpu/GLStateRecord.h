#pragma once

// What one user of a GL context has set of the context's state (program, blending, stencil,
// masks, framebuffer, viewport, scissor, buffer and texture bindings), so that a call that
// would set what is already there is skipped. A record that is all zero knows nothing: every
// call then reaches GL and is recorded. The record holds only while nobody else changes the
// context's state: its user claims the context's shared state (PlatformGLContext::
// sharedGLState) before its calls and clears the record when the claim finds another user.
// Deleting an object GL may hold bound must be followed by the matching forget call.

#include <cstdint>

namespace glimt::render {

class GLStateRecord {
public:
    // Texture units whose 2D bindings are recorded; calls for other units always reach GL.
    static constexpr uint32_t kTextureUnits = 4;
    // The capabilities whose enabled state is recorded.
    enum class Capability : uint32_t { Blend = 0, StencilTest, ScissorTest, DepthTest, CullFace, Count };

    // Forgets everything: every field zero.
    void clear();

    void useProgram(uint32_t program);
    void setEnabled(Capability, bool enabled);
    void blendEquation(uint32_t colourEquation, uint32_t alphaEquation);
    void blendFunc(uint32_t sourceColour, uint32_t destinationColour, uint32_t sourceAlpha, uint32_t destinationAlpha);
    void stencilFunc(uint32_t function, int32_t reference, uint32_t mask);
    void stencilOp(uint32_t stencilFail, uint32_t depthFail, uint32_t pass);
    void stencilMask(uint32_t mask);
    // All four channels written, or none.
    void colourMask(bool write);
    void bindFramebuffer(uint32_t framebuffer);
    void viewport(int32_t x, int32_t y, int32_t width, int32_t height);
    void scissor(int32_t x, int32_t y, int32_t width, int32_t height);
    void bindArrayBuffer(uint32_t buffer);
    // Makes the unit active and binds a 2D texture on it: calls that act on the bound texture
    // (parameters, uploads) may follow.
    void bindTexture(uint32_t unit, uint32_t texture);
    void activeTexture(uint32_t unit);

    // The object went (deleted): a binding of it is no longer known, since GL unbinds it and
    // may give its name to a new object.
    void forgetBuffer(uint32_t buffer);
    void forgetTexture(uint32_t texture);
    void forgetFramebuffer(uint32_t framebuffer);
    void forgetProgram(uint32_t program);

    // Calls that reached GL and calls skipped as changing nothing, since construction.
    uint64_t issuedCalls() const { return m_issued; }
    uint64_t skippedCalls() const { return m_skipped; }

private:
    // Whether the field under bit is known to hold the value; records it either way. True
    // when the call can be skipped.
    bool unchanged(uint32_t bit, uint32_t* field, const uint32_t* value, uint32_t count);

    // One bit a field below: set when the field is known.
    enum Field : uint32_t {
        ProgramField = 0,
        BlendEquationField,
        BlendFuncField,
        StencilFuncField,
        StencilOpField,
        StencilMaskField,
        ColourMaskField,
        FramebufferField,
        ViewportField,
        ScissorField,
        ArrayBufferField,
        ActiveTextureField,
        CapabilityFields,
        TextureFields = CapabilityFields + uint32_t(Capability::Count),
    };

    uint64_t m_issued { 0 };
    uint64_t m_skipped { 0 };
    // Everything below is zeroed by clear.
    struct Fields {
        uint32_t known;
        uint32_t program;
        uint32_t blendEquation[2];
        uint32_t blendFunc[4];
        uint32_t stencilFunc[3];
        uint32_t stencilOp[3];
        uint32_t stencilMask;
        uint32_t colourMask;
        uint32_t framebuffer;
        uint32_t viewport[4];
        uint32_t scissor[4];
        uint32_t arrayBuffer;
        uint32_t activeTexture;
        uint32_t capabilities[uint32_t(Capability::Count)];
        uint32_t textures[kTextureUnits];
    } m_fields {};
};

} // namespace glimt::render
