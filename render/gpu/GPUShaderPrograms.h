#pragma once

// GL programs made from display shader programs (their GLSL translation, bitmap/ShaderGLSL.h)
// for one use: the use's own text before and after the translated function, its uniforms and
// samplers. A program is built on its first use, kept while its shader program lives, and a
// program GL refuses is remembered with GL's reason and not built again.

#include "render/gpu/GLStateRecord.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace glimt::bitmap {
class ShaderProgram;
}

namespace glimt::render {

class GPUShaderPrograms {
public:
    struct Program {
        uint32_t glProgram { 0 };
        // The uniforms' locations, in the order they were named.
        std::vector<int32_t> locations;
    };

    // The fragment stage is before + the translated function + after, in GL ES 3.20 (before
    // starts after the version line); samplers[i] is bound to texture unit i.
    GPUShaderPrograms(GLStateRecord& state, std::string before, std::string after, std::vector<std::string> uniforms,
        std::vector<std::string> samplers);
    // Needs the GL context current.
    ~GPUShaderPrograms();
    GPUShaderPrograms(const GPUShaderPrograms&) = delete;
    GPUShaderPrograms& operator=(const GPUShaderPrograms&) = delete;

    // The program of a translated shader program, or null with the reason GL gave. Needs the
    // GL context current.
    const Program* programFor(const std::shared_ptr<const bitmap::ShaderProgram>& program, std::string& reason);
    // Deletes the programs of shader programs that are gone.
    void releaseGone();

private:
    struct Entry {
        std::weak_ptr<const bitmap::ShaderProgram> source;
        Program program;
        std::string failure;
    };
    // Deletes the entry's GL program and empties it.
    void release(Entry& entry);

    GLStateRecord& m_state;
    std::string m_before;
    std::string m_after;
    std::vector<std::string> m_uniforms;
    std::vector<std::string> m_samplers;
    std::unordered_map<const bitmap::ShaderProgram*, Entry> m_entries;
};

} // namespace glimt::render
