#pragma once

// The GL program a translated shader pair becomes: both stages compiled from their text, the
// attribute names bound to their indices, linked, and the uniforms the draws set looked up.
// Needs the GL context current.

#include "gpu3d/qeln/QelnGlslTranslator.h"

#include <GLES2/gl2.h>

#include <string>
#include <utility>
#include <vector>

namespace glimt::render {

// One shader stage compiled from its text, or 0 with the compiler's log appended to log.
GLuint compileGLSLStage(GLenum kind, const std::string& source, std::string& log);
// A vertex stage (GLSL ES 3.00) placing the attribute "position", in pixels or sub-pixels, on
// the viewport: the uniform vec4 "tile" holds the viewport's origin in those units (xy) and two
// over its size (zw).
extern const char* const kTileQuadVertexSource;
// The same stage in GLSL ES 3.20, for fragment stages that need its precise arithmetic (both
// stages of a program name the same version).
std::string preciseTileQuadVertexSource();
// A program of the two stages with the attribute names bound to their indices, or 0 with the
// compiler's or linker's log appended to log.
GLuint linkGLSLProgram(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::pair<unsigned, std::string>>& attributes, std::string& log);

class SharedGLSLProgram {
public:
    SharedGLSLProgram() = default;
    ~SharedGLSLProgram();
    SharedGLSLProgram(const SharedGLSLProgram&) = delete;
    SharedGLSLProgram& operator=(const SharedGLSLProgram&) = delete;

    // False with the compiler's or linker's log.
    bool build(const gpu3d::QelnGlslProgramText&, std::string& log);
    bool isLinked() const { return m_program != 0; }
    void use() const { glUseProgram(m_program); }
    GLuint name() const { return m_program; }
    GLuint id() const { return m_program; }
    // The uniform of a constant register, -1 when the stage does not read it.
    GLint constantLocation(gpu3d::GlslStage stage, unsigned index) const;
    // The constant registers the program reads, with their uniforms.
    struct ConstantUniform {
        unsigned index;
        GLint location;
    };
    const std::vector<ConstantUniform>& constantUniforms(gpu3d::GlslStage stage) const
    {
        return stage == gpu3d::GlslStage::Fragment ? m_fragmentUniforms : m_vertexUniforms;
    }
    GLint vertexConstantArrayLocation() const { return m_vertexArray; }
    GLint yflipLocation() const { return m_yflip; }
    // The attribute index a stream's register was bound to, -1 when the program reads none.
    GLint attributeLocation(unsigned registerIndex) const;

private:
    GLuint m_program { 0 };
    GLint m_fragmentConstants[200];
    GLint m_vertexConstants[250];
    GLint m_vertexArray { -1 };
    GLint m_yflip { -1 };
    GLint m_attributes[16];
    std::vector<ConstantUniform> m_fragmentUniforms;
    std::vector<ConstantUniform> m_vertexUniforms;
};

} // namespace glimt::render
