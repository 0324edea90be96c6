/*
 * Keeps a small cache of framebuffers keyed by width, height and depth setting, and points the
 * matching one at the textures of the current command. bind searches the cache, makes an entry on
 * a miss, marks it used, then attaches the textures slot by slot and checks completeness.
 * purgeUnused deletes entries whose used flag is still false and clears the flag on the rest, so
 * an entry outlives one purge after its last bind. All of this needs the owning GL context to be
 * current.
 */
#include "gpu3d/gles/GLESRenderTargets.h"

#include "gpu3d/gles/GLESTextures3D.h"

#include <GLES3/gl3.h>

#include <algorithm>

namespace glimt::gpu3d {

// Leaves the new framebuffer bound. On failure the names generated so far stay in the target, so
// the caller has to release it, as bind does.
bool GLESRenderTargets::make(Target& target, uint32_t width, uint32_t height, bool depthAndStencil)
{
    target = { 0, 0, width, height, depthAndStencil, false };
    glGenFramebuffers(1, &target.framebuffer);
    if (!target.framebuffer)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    if (depthAndStencil) {
        glGenRenderbuffers(1, &target.depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depthStencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(width), GLsizei(height));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, target.depthStencil);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    return glGetError() == GL_NO_ERROR;
}

void GLESRenderTargets::release(Target& target)
{
    if (target.framebuffer)
        glDeleteFramebuffers(1, &target.framebuffer);
    if (target.depthStencil)
        glDeleteRenderbuffers(1, &target.depthStencil);
    // With the names back at zero, a second release of the same target does nothing.
    target = {};
}

bool GLESRenderTargets::bind(const Context3DState& state, unsigned slots, bool drawBuffers)
{
    const ActiveTarget& active = state.activeTarget;
    // Slot 0 decides the depth setting for all slots, so 512 by 512 with depth and 512 by 512
    // without it take two entries.
    bool depthAndStencil = state.renderTargets[0].enableDepthAndStencil;
    Target* chosen = nullptr;
    for (Target& target : m_targets) {
        if (target.width == active.width && target.height == active.height && target.depthAndStencil == depthAndStencil) {
            chosen = &target;
            break;
        }
    }
    bool made = !chosen;
    if (!chosen) {
        // With every entry taken, the last one is made again for this size.
        if (m_targets.size() == kMaxTargets)
            release(m_targets.back());
        else
            m_targets.emplace_back();
        chosen = &m_targets.back();
        if (!make(*chosen, active.width, active.height, depthAndStencil)) {
            release(*chosen);
            m_targets.pop_back();
            return false;
        }
    }
    chosen->used = true;
    glBindFramebuffer(GL_FRAMEBUFFER, chosen->framebuffer);
    GLenum buffers[kRenderTargetSlots] {};
    for (unsigned slot = 0; slot < slots && slot < kRenderTargetSlots; ++slot) {
        const RenderTargetBinding& binding = state.renderTargets[slot];
        GLESTextureStorage* storage = binding.texture ? glesStorageOf(binding.texture) : nullptr;
        GLenum attachment = GL_COLOR_ATTACHMENT0 + slot;
        if (!storage || !storage->exists()) {
            if (slot > 0)
                glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, 0, 0);
            // Entry i may name only attachment i or GL_NONE, so an empty slot leaves a gap:
            // textures in slots 0 and 2 give attachment 0, none, attachment 2.
            buffers[slot] = GL_NONE;
            continue;
        }
        GLenum face = storage->target() == GL_TEXTURE_CUBE_MAP ? cubeFaceTarget(binding.surfaceSelector) : GL_TEXTURE_2D;
        glFramebufferTexture2D(GL_FRAMEBUFFER, attachment, face, storage->name(), 0);
        storage->setMipsStale(true);
        buffers[slot] = attachment;
    }
    if (drawBuffers)
        glDrawBuffers(GLsizei(std::min<unsigned>(slots, kRenderTargetSlots)), buffers);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return false;
    if (made && depthAndStencil) {
        // A new depth and stencil buffer starts cleared, as a texture target's first draw expects.
        glDisable(GL_SCISSOR_TEST);
        // glClear obeys the scissor box and the write masks, so they are opened first.
        glDepthMask(GL_TRUE);
        glStencilMask(0xFF);
        glClearDepthf(1);
        glClearStencil(0);
        glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    return true;
}

void GLESRenderTargets::purgeUnused()
{
    // Runs from the back, so erasing an entry does not shift those still to be visited.
    for (size_t i = m_targets.size(); i-- > 0;) {
        if (m_targets[i].used) {
            m_targets[i].used = false;
            continue;
        }
        release(m_targets[i]);
        m_targets.erase(m_targets.begin() + ptrdiff_t(i));
    }
}

void GLESRenderTargets::clear()
{
    for (Target& target : m_targets)
        release(target);
    m_targets.clear();
}

} // namespace glimt::gpu3d
