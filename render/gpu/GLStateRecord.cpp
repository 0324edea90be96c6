/*
 * Filters GL state calls through a copy of the last values set. The setters turn their arguments
 * into 32-bit words and ask unchanged whether the call may be skipped; bindTexture makes that
 * comparison itself, after selecting the unit. A value counts only while its bit in known is set,
 * so clear and the forget methods work by dropping bits. The right context must be current for the
 * setters, and state changed around the record makes it wrong.
 */
#include "render/gpu/GLStateRecord.h"

#include <GLES3/gl3.h>

#include <cstring>

namespace glimt::render {

namespace {

GLenum glCapabilityOf(GLStateRecord::Capability capability)
{
    switch (capability) {
    case GLStateRecord::Capability::Blend:
        return GL_BLEND;
    case GLStateRecord::Capability::StencilTest:
        return GL_STENCIL_TEST;
    case GLStateRecord::Capability::ScissorTest:
        return GL_SCISSOR_TEST;
    case GLStateRecord::Capability::DepthTest:
        return GL_DEPTH_TEST;
    // Reached by CullFace.
    default:
        return GL_CULL_FACE;
    }
}

} // namespace

// The call counters lie outside m_fields and keep running.
void GLStateRecord::clear() { std::memset(&m_fields, 0, sizeof m_fields); }

// Records the new value before GL has it, so on false the caller must issue the call. The count
// must be the field's length in words.
bool GLStateRecord::unchanged(uint32_t bit, uint32_t* field, const uint32_t* value, uint32_t count)
{
    // Bits 0 to 11 are single fields, 12 to 16 the capabilities and 17 to 20 the texture units.
    // New fields must keep the total within 32.
    uint32_t mask = 1u << bit;
    // The bit is needed because zero is also a real value: after clear, useProgram(0) matches the
    // zeroed field but must still reach GL.
    if ((m_fields.known & mask) && std::memcmp(field, value, count * sizeof(uint32_t)) == 0) {
        ++m_skipped;
        return true;
    }
    std::memcpy(field, value, count * sizeof(uint32_t));
    m_fields.known |= mask;
    ++m_issued;
    return false;
}

void GLStateRecord::useProgram(uint32_t program)
{
    if (!unchanged(ProgramField, &m_fields.program, &program, 1))
        glUseProgram(program);
}

void GLStateRecord::setEnabled(Capability capability, bool enabled)
{
    // Picks both the bit and the array slot: DepthTest is 3, so bit 15. Count is not a valid
    // argument, as its index lies one past the array.
    uint32_t index = uint32_t(capability);
    uint32_t value = enabled;
    if (unchanged(CapabilityFields + index, &m_fields.capabilities[index], &value, 1))
        return;
    if (enabled)
        glEnable(glCapabilityOf(capability));
    else
        glDisable(glCapabilityOf(capability));
}

void GLStateRecord::blendEquation(uint32_t colourEquation, uint32_t alphaEquation)
{
    // Compared as a pair: a change to the alpha equation alone issues both again.
    const uint32_t value[2] = { colourEquation, alphaEquation };
    if (!unchanged(BlendEquationField, m_fields.blendEquation, value, 2))
        glBlendEquationSeparate(colourEquation, alphaEquation);
}

void GLStateRecord::blendFunc(
    uint32_t sourceColour, uint32_t destinationColour, uint32_t sourceAlpha, uint32_t destinationAlpha)
{
    const uint32_t value[4] = { sourceColour, destinationColour, sourceAlpha, destinationAlpha };
    if (!unchanged(BlendFuncField, m_fields.blendFunc, value, 4))
        glBlendFuncSeparate(sourceColour, destinationColour, sourceAlpha, destinationAlpha);
}

void GLStateRecord::stencilFunc(uint32_t function, int32_t reference, uint32_t mask)
{
    // The cast keeps the bits for comparison only (-1 is stored as 0xFFFFFFFF); GL gets the signed
    // value.
    const uint32_t value[3] = { function, uint32_t(reference), mask };
    if (!unchanged(StencilFuncField, m_fields.stencilFunc, value, 3))
        glStencilFunc(function, reference, mask);
}

void GLStateRecord::stencilOp(uint32_t stencilFail, uint32_t depthFail, uint32_t pass)
{
    const uint32_t value[3] = { stencilFail, depthFail, pass };
    if (!unchanged(StencilOpField, m_fields.stencilOp, value, 3))
        glStencilOp(stencilFail, depthFail, pass);
}

void GLStateRecord::stencilMask(uint32_t mask)
{
    if (!unchanged(StencilMaskField, &m_fields.stencilMask, &mask, 1))
        glStencilMask(mask);
}

void GLStateRecord::colourMask(bool write)
{
    // Widened to 0 or 1, since the comparison works on whole words.
    uint32_t value = write;
    if (!unchanged(ColourMaskField, &m_fields.colourMask, &value, 1))
        glColorMask(write, write, write, write);
}

void GLStateRecord::bindFramebuffer(uint32_t framebuffer)
{
    // GL_FRAMEBUFFER sets the read and the draw binding together, so one field stands for both.
    if (!unchanged(FramebufferField, &m_fields.framebuffer, &framebuffer, 1))
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
}

void GLStateRecord::viewport(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint32_t value[4] = { uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height) };
    if (!unchanged(ViewportField, m_fields.viewport, value, 4))
        glViewport(x, y, width, height);
}

void GLStateRecord::scissor(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint32_t value[4] = { uint32_t(x), uint32_t(y), uint32_t(width), uint32_t(height) };
    if (!unchanged(ScissorField, m_fields.scissor, value, 4))
        glScissor(x, y, width, height);
}

void GLStateRecord::bindArrayBuffer(uint32_t buffer)
{
    if (!unchanged(ArrayBufferField, &m_fields.arrayBuffer, &buffer, 1))
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
}

void GLStateRecord::activeTexture(uint32_t unit)
{
    // The record holds the unit's index, not the GL_TEXTURE0 constant.
    if (!unchanged(ActiveTextureField, &m_fields.activeTexture, &unit, 1))
        glActiveTexture(GL_TEXTURE0 + unit);
}

void GLStateRecord::bindTexture(uint32_t unit, uint32_t texture)
{
    // These units have no slot or bit in the record, so the binding is issued and counted each
    // time.
    if (unit >= kTextureUnits) {
        activeTexture(unit);
        glBindTexture(GL_TEXTURE_2D, texture);
        ++m_issued;
        return;
    }
    // Selected even if the binding is then skipped, because parameter and upload calls that follow
    // act on the active unit. This call counts separately, so one bindTexture can add two to the
    // counters.
    activeTexture(unit);
    uint32_t mask = 1u << (TextureFields + unit);
    if ((m_fields.known & mask) && m_fields.textures[unit] == texture) {
        ++m_skipped;
        return;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    m_fields.textures[unit] = texture;
    m_fields.known |= mask;
    ++m_issued;
}

void GLStateRecord::forgetBuffer(uint32_t buffer)
{
    // Only the bit is dropped; the old value stays but no longer counts. A match on a field that
    // was not known changes nothing.
    if (m_fields.arrayBuffer == buffer)
        m_fields.known &= ~(1u << ArrayBufferField);
}

void GLStateRecord::forgetTexture(uint32_t texture)
{
    // One texture may be bound on several units, so the search does not stop at the first match.
    for (uint32_t unit = 0; unit < kTextureUnits; ++unit) {
        if (m_fields.textures[unit] == texture)
            m_fields.known &= ~(1u << (TextureFields + unit));
    }
}

void GLStateRecord::forgetFramebuffer(uint32_t framebuffer)
{
    if (m_fields.framebuffer == framebuffer)
        m_fields.known &= ~(1u << FramebufferField);
}

void GLStateRecord::forgetProgram(uint32_t program)
{
    // GL keeps a deleted program alive while it is in use; dropping the bit makes the next
    // useProgram reach GL even if the same name comes back.
    if (m_fields.program == program)
        m_fields.known &= ~(1u << ProgramField);
}

} // namespace glimt::render
