/*
 * Writes shader source one bytecode token at a time by filling templates from an opcode table.
 * translateQelnToGlsl first runs the rewriting passes; a writer object then settles its flags for
 * the GPU and the versions, emits the declarations the summary calls for, turns tokens into
 * statements and closes the body. The flags steer both declarations and operand names, so they are
 * settled before anything is emitted, and the two sets of names have to agree. The text object
 * only collects: lines stay in order of arrival until source() moves the directives to the front.
 */
#include "gpu3d/qeln/QelnGlslTranslator.h"

#include "gpu3d/qeln/QelnRewriter.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace glimt::gpu3d {

// The state leaves Empty on the first append and is otherwise kept, so lines added after
// markTranslated do not take a stage back from Translated.
void QelnGlslProgramText::appendDeclaration(GlslStage stage, const std::string& text)
{
    Stage& s = m_stages[unsigned(stage)];
    s.declarations += text;
    if (s.state == StageState::Empty)
        s.state = StageState::Appended;
}

void QelnGlslProgramText::appendBody(GlslStage stage, const std::string& text)
{
    Stage& s = m_stages[unsigned(stage)];
    s.body += text;
    if (s.state == StageState::Empty)
        s.state = StageState::Appended;
}

void QelnGlslProgramText::bindAttribute(unsigned index, const std::string& name)
{
    m_attributes.emplace_back(index, name.substr(0, 63));
}

void QelnGlslProgramText::addSampler(unsigned unit, const std::string& name, GlslStage stage)
{
    m_samplers.push_back({ unit, name.substr(0, 63), stage });
}

std::string QelnGlslProgramText::source(GlslStage stage) const
{
    // Drivers take the version and extension directives only before any other line, while the
    // declarations name an extension where the feature needing it is declared: the directives
    // go first.
    const Stage& s = m_stages[unsigned(stage)];
    // Each line goes into one of three strings, and the order within each string is kept.
    std::string version;
    std::string extensions;
    std::string declarations;
    size_t start = 0;
    while (start < s.declarations.size()) {
        size_t end = s.declarations.find('\n', start);
        // A line keeps its newline. A last line without one runs to the end of the text, and start
        // then equals the size, which ends the loop.
        end = end == std::string::npos ? s.declarations.size() : end + 1;
        std::string line = s.declarations.substr(start, end - start);
        // A search that may start only at position 0 is a prefix test, so a directive is
        // recognised only at the very start of its line.
        if (line.rfind("#version", 0) == 0)
            version += line;
        else if (line.rfind("#extension", 0) == 0)
            extensions += line;
        else
            declarations += line;
        start = end;
    }
    return version + extensions + declarations + "void main() {\n" + s.body + "}\n";
}

namespace {

constexpr uint32_t kGlslHasDestination = 0x01;
// Scalar sources read one component whatever the destination mask is; full-vector sources ignore
// the mask and keep all four selectors.
constexpr uint32_t kGlslScalarSources = 0x08;
constexpr uint32_t kGlslFullVectorSources = 0x20;
// Marks opcodes whose template or last argument depends on the token itself; only these go through
// the switch in writeToken.
constexpr uint32_t kGlslAdjusted = 0x8000;
constexpr const char* kComponentLetters = "xyzw";

[[gnu::format(printf, 1, 2)]] std::string format(const char* pattern, ...)
{
    char buffer[512];
    va_list arguments;
    va_start(arguments, pattern);
    int length = vsnprintf(buffer, sizeof buffer, pattern, arguments);
    va_end(arguments);
    // vsnprintf returns the length the whole text would have had, or a negative number on failure.
    // Held between 0 and 511, longer text is cut and a failure gives an empty string.
    return std::string(buffer, size_t(std::max(0, std::min(length, int(sizeof buffer) - 1))));
}

// Fills the %s of a template in order (the templates hold no other conversions).
std::string fillTemplate(const char* pattern, const std::vector<std::string>& values)
{
    std::string text;
    size_t next = 0;
    for (const char* c = pattern; *c; ++c) {
        // A %s without a value leaves nothing behind, and values beyond the last %s are ignored,
        // so the caller's values have to follow the order of the template.
        if (c[0] == '%' && c[1] == 's') {
            if (next < values.size())
                text += values[next++];
            ++c;
            continue;
        }
        text += *c;
    }
    return text;
}

unsigned maskCount(uint8_t mask)
{
    return unsigned(__builtin_popcount(mask & kQelnFullMask));
}

// A full mask gives no suffix, as the bare name already means all four components. Mask 0x5 has
// bits 0 and 2 set and gives ".xz".
std::string maskSuffix(uint8_t mask)
{
    if ((mask & kQelnFullMask) == kQelnFullMask)
        return {};
    std::string suffix = ".";
    for (unsigned c = 0; c < 4; ++c) {
        if (mask & (1u << c))
            suffix += kComponentLetters[c];
    }
    return suffix;
}

// Indexed by component count: 0 shares "float" with 1, and counts above 4 are held at "vec4".
const char* typeConstructor(unsigned count)
{
    static const char* const names[] = { "float", "float", "vec2", "vec3", "vec4" };
    return names[std::min(count, 4u)];
}

// Writes a single stage. It keeps references to the text, the summary and the options, so all
// three must outlive it. The calls go workOutFlags, declare, writeBody, writeEnd: the flags start
// out false and the later calls read them, and writeEnd closes blocks that writeBody may have left
// open.
class QelnGlslWriter {
public:
    QelnGlslWriter(QelnGlslProgramText& text, GlslStage stage, const QelnProgramSummary& summary,
        const QelnGlslOptions& options)
        : m_text(text)
        , m_stage(stage)
        , m_summary(summary)
        , m_options(options)
    {
    }

    void workOutFlags(const QelnProgramSummary& original);
    void declare();
    void writeBody(const uint8_t* program, size_t length);
    void writeEnd();

private:
    bool fragment() const { return m_stage == GlslStage::Fragment; }
    // Depends on m_tegra, so the answer is settled only after workOutFlags.
    const char* precision() const { return fragment() && !m_tegra ? "mediump " : "highp "; }
    void declaration(const std::string& line) { m_text.appendDeclaration(m_stage, line); }
    void bodyLine(const std::string& line) { m_text.appendBody(m_stage, line); }
    void declareSamplers();

    std::string registerName(uint8_t type, unsigned number, uint8_t destinationMask, uint64_t sampler) const;
    std::string sourceText(uint64_t field, uint32_t flags, uint8_t destinationMask) const;
    std::string samplerName(uint64_t field, uint8_t destinationMask) const;
    void writeToken(const QelnToken&, size_t index);

    QelnGlslProgramText& m_text;
    GlslStage m_stage;
    const QelnProgramSummary& m_summary;
    const QelnGlslOptions& m_options;
    bool m_tegra { false };
    bool m_tegraDiscard { false };
    bool m_adreno { false };
    bool m_multipleOutputs { false };
    bool m_constantArray { false };
    bool m_glsl3 { false };
};

// The vendor and renderer strings may be null, and a null matches no name.
bool equals(const char* a, const char* b)
{
    return a && std::strcmp(a, b) == 0;
}

// Takes the summary from before the rewriting, while the declarations and the body follow the
// current one.
void QelnGlslWriter::workOutFlags(const QelnProgramSummary& original)
{
    bool nvidia = equals(m_options.vendor, "NVIDIA Corporation");
    m_tegra = nvidia && (equals(m_options.renderer, "NVIDIA Tegra") || equals(m_options.renderer, "NVIDIA Tegra 3"));
    // Narrower than m_tegra: Tegra 3 is left out, and a program without a kill keeps its ordinary
    // colour output.
    m_tegraDiscard = nvidia && equals(m_options.renderer, "NVIDIA Tegra") && original.killCount > 0;
    m_adreno = fragment()
        && (equals(m_options.renderer, "Adreno (TM) 330") || equals(m_options.renderer, "Adreno (TM) 320"));
    m_multipleOutputs = original.version > 1 && (original.outputs[1] | original.outputs[2] | original.outputs[3]);
    m_constantArray = original.indirect;
    // A version 1 program keeps GLSL ES 1.00 text even in a version 3 context; without a #version
    // line that is the language a GL ES compiler assumes.
    m_glsl3 = m_options.glslVersion == 3 && original.version > 1;
}

// Decides both whether a second sampler is declared and whether samplerName may use it, so the two
// cannot disagree.
bool isWSampler(const QelnSamplerField& sampler)
{
    return (sampler.readFormat == 2 || sampler.readFormat == 6) && (sampler.special & 8);
}

void QelnGlslWriter::declareSamplers()
{
    static const char* const dimensions[] = { "2D", "Cube", "3D", "" };
    unsigned unit = 0;
    auto declareSlots = [&](const uint64_t* slots, unsigned count) {
        // The unit advances for unused slots too: with only slot 2 of the fragment table in use,
        // s2 takes unit 2, not 0. Both tables share the counter, so vertex samplers get units
        // after the fragment slots.
        for (unsigned i = 0; i < count; ++i, ++unit) {
            if (!m_summary.samplerInUse(slots[i]))
                continue;
            QelnSamplerField sampler = QelnSamplerField::decode(slots[i]);
            const char* dimension = sampler.dimension < 4 ? dimensions[sampler.dimension] : "";
            declaration(format("uniform sampler%s s%u;\n", dimension, i));
            m_text.addSampler(unit, format("s%u", i), m_stage);
            if (!isWSampler(sampler))
                continue;
            // The alpha texture of a separate-alpha sampler takes the next unit.
            declaration(format("uniform sampler%s w%u;\n", dimension, i));
            m_text.addSampler(unit + 1, format("w%u", i), m_stage);
            unit += 2;
        }
    };
    declareSlots(m_summary.fragmentSamplers, kQelnMaxFragmentSamplers);
    if (!fragment())
        declareSlots(m_summary.vertexSamplers, kQelnMaxVertexSamplers);
}

void QelnGlslWriter::declare()
{
    const char* p = precision();
    if (m_glsl3)
        declaration("#version 300 es\n");
    // Vertex programs multiply the position's y by yflip in writeEnd; a fragment program gets the
    // uniform only when it takes derivatives.
    if (!fragment() || m_summary.derivative)
        declaration("uniform highp float yflip;\n");
    // GLSL ES 3.00 has no gl_FragColor or gl_FragData, so the outputs must be declared under the
    // names registerName uses.
    if (fragment() && m_glsl3) {
        if (m_multipleOutputs) {
            // The array is sized by the highest output written: with outputs 0 and 1 in use,
            // highest is 1 and FragData has 2 elements.
            unsigned highest = 0;
            for (unsigned i = 0; i < 4; ++i) {
                if (m_summary.outputs[i])
                    highest = i;
            }
            declaration(format("out %svec4 FragData[%u];\n", p, highest + 1));
        } else {
            declaration(format("out %svec4 FragColor;\n", p));
        }
    }
    // An indirect read picks its constant at run time, which separate uniforms do not allow. The
    // vertex constants then become one array, and registerName indexes it for direct reads as
    // well.
    if (m_constantArray && !fragment()) {
        declaration(format("uniform %svec4 vcarrr[%u];\n", p, kQelnMaxConstants));
    } else {
        unsigned end = fragment() ? 200 : kQelnMaxConstants;
        for (unsigned i = 0; i < end; ++i) {
            if (m_summary.constants[i])
                declaration(format("uniform highp vec4 %cc%u;\n", fragment() ? 'f' : 'v', i));
        }
    }
    for (unsigned i = 0; i < 4; ++i) {
        if (m_summary.scratches[i])
            declaration(format("%svec4 intt%u;\n", p, i));
    }
    for (unsigned i = 0; i < kQelnMaxTemporaries; ++i) {
        if (m_summary.temporaries[i])
            declaration(format("%svec4 t%u;\n", p, i));
    }
    if (m_adreno)
        declaration("highp vec4 ht;\n");
    for (unsigned i = 0; i < kQelnMaxVaryings; ++i) {
        if (!m_summary.varyings[i])
            continue;
        if (m_glsl3)
            declaration(format("%s %svec4 v%u;\n", fragment() ? "in" : "out", p, i));
        else
            declaration(format("varying highp vec4 v%u;\n", i));
    }
    // Counts only the attributes in use, so locations have no gaps: with a0 and a3 read, a0 gets
    // location 0 and a3 gets 1. The same index goes into the layout qualifier and the recorded
    // binding, which keeps the two in step.
    unsigned bound = 0;
    for (unsigned i = 0; i < kQelnMaxAttributes; ++i) {
        if (!m_summary.attributes[i])
            continue;
        if (m_glsl3)
            declaration(format("layout(location=%u) in %svec4 a%u;\n", bound, p, i));
        else
            declaration(format("attribute %svec4 a%u;\n", p, i));
        m_text.bindAttribute(bound++, format("a%u", i));
    }
    declareSamplers();
    // The program writes its position here instead of to gl_Position, so that writeEnd can convert
    // the finished value.
    if (!fragment())
        declaration(format("%svec4 outpos;\n", p));
    if (m_summary.depthOutput) {
        if (m_options.glslVersion == 2)
            declaration("#extension GL_EXT_frag_depth : enable \n");
        declaration("highp float tmp_FragDepth;\n");
    }
    if (m_summary.derivative && m_options.glslVersion == 2)
        declaration("#extension GL_OES_standard_derivatives : enable \n");
    if (m_multipleOutputs && m_options.glslVersion == 2)
        declaration("#extension GL_EXT_draw_buffers : enable \n");
    // On this path the colour stays in a global until the end of the program. It starts as white
    // so that the arithmetic in writeEnd reads a set value even when a kill skipped the colour
    // write.
    if (m_tegraDiscard) {
        declaration(format("%svec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n", p));
        declaration("bool dodiscard=false;\n");
        declaration(format("%sfloat dummy;\n", p));
    }
}

// Only a read of all four components goes to the second sampler. For slot 3, mask 0xF gives "w3"
// and mask 0x7 gives "s3"; a sampler without separate alpha gives "s3" for both.
std::string QelnGlslWriter::samplerName(uint64_t field, uint8_t destinationMask) const
{
    QelnSamplerField sampler = QelnSamplerField::decode(field);
    bool w = isWSampler(sampler) && (destinationMask & kQelnFullMask) == kQelnFullMask;
    return format("%c%u", w ? 'w' : 's', unsigned(sampler.number));
}

// Operands and destinations get their names here, and the spelling has to match declare(). The
// mask and the field matter only for samplers.
std::string QelnGlslWriter::registerName(uint8_t type, unsigned number, uint8_t destinationMask, uint64_t field) const
{
    switch (type) {
    case QelnAttribute:
        return format("a%u", number);
    case QelnConstant:
        if (m_constantArray)
            return format("vcarrr[%u]", number);
        return format("%cc%u", fragment() ? 'f' : 'v', number);
    case QelnTemporary:
        return format("t%u", number);
    case QelnVarying:
        return format("v%u", number);
    case QelnSampler:
        return samplerName(field, destinationMask);
    // The integer is spread over a vec4 so that a swizzle can follow it as for any other register.
    case QelnInstanceId:
        return "vec4(gl_InstanceID)";
    case QelnLiteralConstant: {
        // The number is kept within the four literals. %f prints a decimal point even for whole
        // values, so 1 becomes 1.000000 and stays a float in GLSL.
        const float* v = kQelnLiterals[number & 3];
        return format("vec4(%f,%f,%f,%f)", double(v[0]), double(v[1]), double(v[2]), double(v[3]));
    }
    case QelnScratchTemporary:
        return format("intt%u", number);
    case QelnInlineTemporary:
        return format("inltmp%u", number);
    case QelnOutput:
        if (!fragment())
            return "outpos";
        if (m_tegraDiscard)
            return "outColor";
        if (m_multipleOutputs)
            return format(m_glsl3 ? "FragData[%u]" : "gl_FragData[%u]", number);
        return m_glsl3 ? "FragColor" : "gl_FragColor";
    case QelnDepthOutput:
        return "tmp_FragDepth";
    default:
        return format("r%u_%u", unsigned(type), number);
    }
}

std::string QelnGlslWriter::sourceText(uint64_t field, uint32_t flags, uint8_t destinationMask) const
{
    QelnSource source = QelnSource::decode(field);
    std::string text;
    // In an indirect source, number and indexType name the register holding the index, and offset
    // is added to it. With temporary 1, select 0 and offset 5, the unclamped index is int(t1.x)+5.
    if (source.indirect && source.type == QelnConstant) {
        std::string index = registerName(source.indexType, source.number, kQelnFullMask, 0);
        // The index comes from the program's data at run time: it is held inside the array, as
        // a read past a uniform array is undefined on GL ES.
        text = format("vcarrr[int(clamp(float(int(%s.%c)+%u),0.0,%u.0))]", index.c_str(),
            kComponentLetters[source.indexSelect & 3], unsigned(source.offset), kQelnMaxConstants - 1);
    } else {
        text = registerName(source.type, source.number, destinationMask, field);
    }
    if (flags & kGlslScalarSources)
        return text + "." + kComponentLetters[source.selector(0)];
    if ((flags & kGlslFullVectorSources) || (destinationMask & kQelnFullMask) == kQelnFullMask) {
        if (source.swizzle == kQelnIdentitySwizzle)
            return text;
        text += '.';
        for (unsigned c = 0; c < 4; ++c)
            text += kComponentLetters[source.selector(c)];
        return text;
    }
    // The operand needs as many components as the destination, so selectors are taken only at the
    // positions the mask writes. Swizzle yxwz with mask 0x6 gives ".xw": position 1 selects x and
    // position 2 selects w.
    text += '.';
    for (unsigned c = 0; c < 4; ++c) {
        if (destinationMask & (1u << c))
            text += kComponentLetters[source.selector(c)];
    }
    return text;
}

// Builds one statement: picks the template for the opcode and GLSL version, adjusts it where the
// token calls for it, fills in constructor and operands, then assigns the result. An opcode
// without a template writes nothing. The opcode indexes the table directly, so it must be within
// range.
void QelnGlslWriter::writeToken(const QelnToken& token, size_t index)
{
    QelnOpcode op = QelnOpcode(token.opcode);
    const QelnOpcodeInfo& info = kQelnOpcodes[token.opcode];
    uint32_t flags = info.glslFlags;
    const char* pattern = m_glsl3 && info.glsl3 ? info.glsl3 : info.glsl;
    if (!pattern)
        return;
    QelnDestination destination = QelnDestination::decode(token.destination);
    bool hasDestination = flags & kGlslHasDestination;
    // Without a destination there is no mask to narrow the sources, so they are read in full.
    uint8_t mask = hasDestination ? destination.mask : uint8_t(kQelnFullMask);
    bool texture = op == QelnOpcode::Tex || op == QelnOpcode::Ted || op == QelnOpcode::Tld;
    std::string tail;
    if (flags & kGlslAdjusted) {
        QelnSamplerField sampler = QelnSamplerField::decode(token.source2);
        bool cube = texture && sampler.dimension == 1;
        switch (op) {
        case QelnOpcode::Tex:
            // The bias counts in eighths: a bias of 4 gives ",float(0.500000)". The tail also
            // closes the texture call and picks the components, so with mask 0x7 it ends in
            // ").xyz".
            if (sampler.bias)
                tail = format(",float(%f)", double(sampler.bias) * 0.125);
            tail += ")" + maskSuffix(mask);
            // A cube lookup takes a three-component direction, so the coordinate is wrapped in
            // vec3 whatever its width.
            if (cube)
                pattern = m_glsl3 ? "%s(texture(%s,vec3(%s)%s)" : "%s(textureCube(%s,vec3(%s)%s)";
            break;
        case QelnOpcode::Ted:
        case QelnOpcode::Tld:
            // The level of detail is the component that the fourth selector of the coordinate
            // picks; mask 0x08 makes sourceText return just that one.
            tail = ",float(" + sourceText(token.source1, 0, 0x08) + "))" + maskSuffix(mask);
            if (cube)
                pattern = op == QelnOpcode::Ted && !m_glsl3 ? "%s(textureCubeLod(%s,vec3(%s)%s)"
                                                             : "%s(textureLod(%s,vec3(%s)%s)";
            break;
        case QelnOpcode::Kil:
            // From version 2 on, a kill is a complete statement and leaves no block for writeEnd
            // to close.
            if (m_summary.version >= 2)
                pattern = "if(float(%s)<0.0) discard;\n";
            break;
        case QelnOpcode::Sge:
        case QelnOpcode::Slt:
        case QelnOpcode::Seq:
        case QelnOpcode::Sne:
            // GLSL's vector comparison functions do not take plain floats, so one component uses
            // an operator; float(a<b) then gives 1.0 or 0.0. The table is indexed by distance from
            // Sge, and its null entry keeps the place of an opcode these cases do not name.
            if (maskCount(mask) == 1) {
                static const char* const scalar[] = { "%s(%s>=%s)", "%s(%s<%s)", nullptr, "%s(%s==%s)", "%s(%s!=%s)" };
                pattern = scalar[token.opcode - uint32_t(QelnOpcode::Sge)];
            }
            break;
        case QelnOpcode::Nrm:
            // The operand passes through the highp global ht before it is normalized.
            if (m_adreno)
                pattern = "%s(normalize((ht.xyz=%s)))";
            break;
        default:
            break;
        }
    }
    // The values are pushed in the order the templates use them: constructor, sampler or first
    // source, then the rest.
    std::vector<std::string> values;
    if (hasDestination)
        values.push_back(destination.type == QelnDepthOutput ? "float" : typeConstructor(maskCount(mask)));
    if (texture) {
        values.push_back(samplerName(token.source2, mask));
        values.push_back(sourceText(token.source1, flags, mask));
        values.push_back(tail);
    } else {
        if (flags & 0x02)
            values.push_back(sourceText(token.source1, flags, mask));
        if (flags & 0x04)
            values.push_back(sourceText(token.source2, flags, mask));
    }
    std::string filled = fillTemplate(pattern, values);
    if (!hasDestination) {
        bodyLine(filled + ";\n");
        return;
    }
    if (destination.type == QelnInlineTemporary) {
        // The macro is named after the token's position, while registerName uses the register
        // number, so a reader finds it only where the two are equal. It has no semicolon because
        // it expands inside other expressions, and its operands are read where it is used, not
        // here.
        bodyLine(format("#define inltmp%zu ", index) + filled + "\n");
        return;
    }
    // The depth output is a float: a component suffix on it would not compile.
    std::string target = registerName(destination.type, destination.number, mask, 0)
        + (destination.type == QelnDepthOutput ? std::string() : maskSuffix(mask));
    bodyLine(target + "=" + filled + ";\n");
    // The built-in depth is refreshed after each write, so the last write stands. GLSL ES 1.00
    // knows it only under the extension's name.
    if (destination.type == QelnDepthOutput) {
        bodyLine(m_options.glslVersion == 2 ? "gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n"
                                            : "gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);\n");
    }
}

void QelnGlslWriter::writeBody(const uint8_t* program, size_t length)
{
    size_t count = qelnTokenCount(length);
    for (size_t index = 0; index < count; ++index)
        writeToken(readQelnToken(qelnTokenAt(program, index)), index);
}

void QelnGlslWriter::writeEnd()
{
    if (!fragment()) {
        // Converts depth from the range 0 to w into GL's range -w to w: z = 0 gives -w, and z = w
        // gives 2w - w = w.
        bodyLine("gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
        return;
    }
    if (m_summary.killCount == 0 || m_summary.version != 1)
        return;
    // Each kill of the first version opened a block holding the rest of the program.
    for (uint32_t i = 0; i < m_summary.killCount; ++i)
        bodyLine(m_tegraDiscard ? "} else { dodiscard=true;}\n" : "} else { discard;}\n");
    if (!m_tegraDiscard)
        return;
    // The colour test below is zero in exact arithmetic: with r = 0.5 and b = 0.25, dummy is 0.255
    // and (0.5 + 25) / 100 is 0.255 too. It therefore passes whenever dodiscard is set, while
    // making the discard depend on the computed colour.
    bodyLine("dummy = outColor.r / 100.0 + outColor.b;\n");
    bodyLine("if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n");
    bodyLine("gl_FragColor=outColor;\n");
}

} // namespace

// The stage's text is touched only after the rewriting has succeeded, so a false return leaves it
// as it was.
bool translateQelnToGlsl(QelnGlslProgramText& text, GlslStage stage, const uint8_t* program, size_t length,
    QelnProgramSummary& summary, const QelnGlslOptions& options)
{
    uint64_t rewriteSet = qelnRewriteBit(QelnRewriteExpandMatrices) | (uint64_t(1) << 3);
    if (stage == GlslStage::Vertex)
        rewriteSet |= uint64_t(1) << 17;
    if (options.separateAlpha)
        rewriteSet |= qelnRewriteBit(QelnRewriteSeparateAlphaTexture);
    // Copied first because the summary may be overwritten below, while workOutFlags needs the
    // values from before the rewriting.
    QelnProgramSummary original = summary;
    std::vector<uint8_t> rewritten;
    if (!rewriteQelnProgram(program, length, rewriteSet, rewritten, summary))
        return false;
    // An empty result keeps the caller's program and summary. Otherwise program points into the
    // local vector, which lives until the return, and the summary is computed again so that
    // declarations match the tokens written.
    if (!rewritten.empty()) {
        program = rewritten.data();
        length = rewritten.size();
        summarizeQelnProgram(program, length, summary);
    }
    QelnGlslWriter writer(text, stage, summary, options);
    writer.workOutFlags(original);
    text.markTranslated(stage);
    writer.declare();
    writer.writeBody(program, length);
    writer.writeEnd();
    return true;
}

} // namespace glimt::gpu3d
