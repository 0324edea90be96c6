#pragma once

// Turns a validated shader bytecode program into GLSL ES text for one stage of a GL program:
// declarations and body lines handed piece by piece to the program's text, with the attribute
// bindings and sampler units it needs. The text follows the GLSL version of the context (2 for
// GLSL ES 1.00, 3 for 3.00), the program's version and a few GPUs known by their strings.

#include "gpu3d/qeln/QelnProgramSummary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace glimt::gpu3d {

enum class GlslStage : uint8_t { Vertex = 0, Fragment = 1 };

// The text of a GL program's two stages as the translator builds it, with the names to bind.
// The GL program object compiles and links it.
class QelnGlslProgramText {
public:
    enum class StageState : uint8_t { Empty = 0, Appended = 2, Translated = 3 };

    struct Sampler {
        unsigned unit;
        std::string name;
        GlslStage stage;
    };

    void appendDeclaration(GlslStage, const std::string& text);
    void appendBody(GlslStage, const std::string& text);
    void markTranslated(GlslStage stage) { m_stages[unsigned(stage)].state = StageState::Translated; }
    // Names longer than 63 characters are cut there, as GL names are kept.
    void bindAttribute(unsigned index, const std::string& name);
    void addSampler(unsigned unit, const std::string& name, GlslStage);

    StageState state(GlslStage stage) const { return m_stages[unsigned(stage)].state; }
    const std::string& declarations(GlslStage stage) const { return m_stages[unsigned(stage)].declarations; }
    const std::string& body(GlslStage stage) const { return m_stages[unsigned(stage)].body; }
    // The whole source of a stage: the version and extension directives, the other
    // declarations, then the body inside main.
    std::string source(GlslStage) const;
    const std::vector<std::pair<unsigned, std::string>>& attributes() const { return m_attributes; }
    const std::vector<Sampler>& samplers() const { return m_samplers; }

private:
    struct Stage {
        StageState state { StageState::Empty };
        std::string declarations;
        std::string body;
    };
    Stage m_stages[2];
    std::vector<std::pair<unsigned, std::string>> m_attributes;
    std::vector<Sampler> m_samplers;
};

struct QelnGlslOptions {
    const char* vendor { nullptr };
    const char* renderer { nullptr };
    // Textures whose alpha lives in a texture of its own (read format 2) are read from both.
    bool separateAlpha { false };
    int glslVersion { 2 };
};

// Translates one stage. `summary` is the stage's summary, replaced by the rewritten program's
// when the rewriting passes change the program. False only when the rewriting fails.
bool translateQelnToGlsl(QelnGlslProgramText&, GlslStage, const uint8_t* program, size_t length,
    QelnProgramSummary& summary, const QelnGlslOptions& = {});

} // namespace glimt::gpu3d
