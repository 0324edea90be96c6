/*
 * Compiles and links GLSL text into GL programs, and keeps one linked program together with the
 * locations of its numbered constants and attributes. Compiling feeds linkGLSLProgram, which build
 * uses before it reads the locations back, so later lookups are array reads and need no GL query.
 * Failures come back as 0 or false, with GL's messages appended to the caller's log.
 */
#include "render/gpu/SharedGLSLProgram.h"

#include <algorithm>
#include <string>

namespace glimt::render {

using gpu3d::GlslStage;

GLuint compileGLSLStage(GLenum kind, const std::string& source, std::string& log)
{
    GLuint shader = glCreateShader(kind);
    const char* pointer = source.c_str();
    glShaderSource(shader, 1, &pointer, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    // Zeroed and passed one byte short, so the text is always terminated; a longer message is cut.
    char buffer[2048] = {};
    glGetShaderInfoLog(shader, sizeof buffer - 1, nullptr, buffer);
    log += buffer;
    glDeleteShader(shader);
    return 0;
}

SharedGLSLProgram::~SharedGLSLProgram()
{
    if (m_program)
        glDeleteProgram(m_program);
}

// tile holds the origin in xy and the scale to clip space in zw: with tile (0, 0, 0.01, 0.01), x =
// 0 lands on -1 and x = 200 on 1.
const char* const kTileQuadVertexSource = R"(#version 300 es
in vec2 position;
uniform vec4 tile;
void main()
{
    gl_Position = vec4((position - tile.xy) * tile.zw - 1.0, 0.0, 1.0);
}
)";

std::string preciseTileQuadVertexSource()
{
    // Both stages of a program must declare the same GLSL ES version, so this form goes with 3.20
    // fragment stages. Only the text before the first newline is replaced.
    std::string source = kTileQuadVertexSource;
    source.replace(0, source.find('\n'), "#version 320 es");
    return source;
}

GLuint linkGLSLProgram(const std::string& vertexSource, const std::string& fragmentSource,
    const std::vector<std::pair<unsigned, std::string>>& attributes, std::string& log)
{
    GLuint vertex = compileGLSLStage(GL_VERTEX_SHADER, vertexSource, log);
    GLuint fragment = compileGLSLStage(GL_FRAGMENT_SHADER, fragmentSource, log);
    // Tested after both compiles, so the log can hold the errors of both stages. glDeleteShader
    // ignores 0, so the stage that failed needs no check.
    if (!vertex || !fragment) {
        glDeleteShader(vertex);
        glDeleteShader(fragment);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Attribute bindings take effect only at the next link, so they must come before it.
    for (const auto& [index, name] : attributes)
        glBindAttribLocation(program, index, name.c_str());
    glLinkProgram(program);
    // The program keeps attached shaders alive; these calls only mark them, and they go when the
    // program is deleted.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked)
        return program;
    char buffer[2048] = {};
    glGetProgramInfoLog(program, sizeof buffer - 1, nullptr, buffer);
    log += buffer;
    glDeleteProgram(program);
    return 0;
}

bool SharedGLSLProgram::build(const gpu3d::QelnGlslProgramText& text, std::string& log)
{
    GLuint program
        = linkGLSLProgram(text.source(GlslStage::Vertex), text.source(GlslStage::Fragment), text.attributes(), log);
    if (!program)
        return false;
    // The old program goes only once the new one has linked, so a failed build leaves the previous
    // program and its locations usable.
    if (m_program)
        glDeleteProgram(m_program);
    m_program = program;
    m_fragmentUniforms.clear();
    m_vertexUniforms.clear();
    for (unsigned i = 0; i < 200; ++i) {
        m_fragmentConstants[i] = glGetUniformLocation(program, ("fc" + std::to_string(i)).c_str());
        // A constant the linked program does not use has location -1 and stays out of the list,
        // which therefore names just the registers worth uploading.
        if (m_fragmentConstants[i] >= 0)
            m_fragmentUniforms.push_back({ i, m_fragmentConstants[i] });
    }
    for (unsigned i = 0; i < 250; ++i) {
        m_vertexConstants[i] = glGetUniformLocation(program, ("vc" + std::to_string(i)).c_str());
        if (m_vertexConstants[i] >= 0)
            m_vertexUniforms.push_back({ i, m_vertexConstants[i] });
    }
    m_vertexArray = glGetUniformLocation(program, "vcarrr");
    m_yflip = glGetUniformLocation(program, "yflip");
    std::fill(std::begin(m_attributes), std::end(m_attributes), -1);
    for (const auto& [index, name] : text.attributes()) {
        // The register number follows a one-character prefix, so a name ending in 7 after that
        // prefix fills slot 7 with its bound index.
        unsigned registerIndex = unsigned(std::stoul(name.substr(1)));
        if (registerIndex < 16)
            m_attributes[registerIndex] = GLint(index);
    }
    // Sampler units are set on the program in use, and they stay with it until the next link.
    glUseProgram(program);
    for (const auto& sampler : text.samplers())
        glUniform1i(glGetUniformLocation(program, sampler.name.c_str()), GLint(sampler.unit));
    return true;
}

GLint SharedGLSLProgram::constantLocation(GlslStage stage, unsigned index) const
{
    if (stage == GlslStage::Fragment)
        return index < 200 ? m_fragmentConstants[index] : -1;
    return index < 250 ? m_vertexConstants[index] : -1;
}

GLint SharedGLSLProgram::attributeLocation(unsigned registerIndex) const
{
    return registerIndex < 16 ? m_attributes[registerIndex] : -1;
}

} // namespace glimt::render
