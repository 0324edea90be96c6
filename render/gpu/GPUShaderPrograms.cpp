/*
 * Builds GL programs on demand and caches them by the address of their shader program. programFor
 * answers from the cache, whether with a program or a remembered failure, and links only when it
 * has neither. A weak reference in each entry tells whether the address still means the same
 * shader program; releaseGone drops the entries for which it does not.
 */
#include "render/gpu/GPUShaderPrograms.h"

#include "bitmap/ShaderGLSL.h"
#include "render/gpu/SharedGLSLProgram.h"

#include <GLES3/gl3.h>

namespace glimt::render {

GPUShaderPrograms::GPUShaderPrograms(GLStateRecord& state, std::string before, std::string after,
    std::vector<std::string> uniforms, std::vector<std::string> samplers)
    : m_state(state)
    , m_before(std::move(before))
    , m_after(std::move(after))
    , m_uniforms(std::move(uniforms))
    , m_samplers(std::move(samplers))
{
}

GPUShaderPrograms::~GPUShaderPrograms()
{
    for (auto& [key, entry] : m_entries)
        release(entry);
}

void GPUShaderPrograms::release(Entry& entry)
{
    // GL may give a deleted name to a later program, so the state record must drop it first or it
    // could take the new program for the one in use.
    m_state.forgetProgram(entry.program.glProgram);
    if (entry.program.glProgram)
        glDeleteProgram(entry.program.glProgram);
    entry = {};
}

const GPUShaderPrograms::Program* GPUShaderPrograms::programFor(
    const std::shared_ptr<const bitmap::ShaderProgram>& program, std::string& reason)
{
    Entry& entry = m_entries[program.get()];
    // An entry whose shader program is gone belongs to another that lived at the same address.
    if (entry.source.expired())
        release(entry);
    if (entry.program.glProgram)
        return &entry.program;
    if (!entry.failure.empty()) {
        reason = entry.failure;
        return nullptr;
    }
    // Set before the build so that a failure is kept too: with no source the entry would count as
    // expired on the next call and be built again.
    entry.source = program;
    std::string log;
    std::string fragment = "#version 320 es\n" + m_before + bitmap::kShaderGLSLFunctions + program->glsl().function + m_after;
    GLuint built = linkGLSLProgram(preciseTileQuadVertexSource(), fragment, { { 0, "position" } }, log);
    if (!built) {
        entry.failure = "GL does not build the shader's program: " + log;
        reason = entry.failure;
        return nullptr;
    }
    entry.program.glProgram = built;
    for (const std::string& name : m_uniforms)
        entry.program.locations.push_back(glGetUniformLocation(built, name.c_str()));
    // glUniform1i writes to the program in use, so the new one is bound first; it is still bound
    // on return.
    m_state.useProgram(built);
    for (size_t unit = 0; unit < m_samplers.size(); ++unit)
        glUniform1i(glGetUniformLocation(built, m_samplers[unit].c_str()), GLint(unit));
    // Points into the map, whose elements stay put as others are added; it holds until this entry
    // is released.
    return &entry.program;
}

void GPUShaderPrograms::releaseGone()
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (!it->second.source.expired()) {
            ++it;
            continue;
        }
        release(it->second);
        it = m_entries.erase(it);
    }
}

} // namespace glimt::render
