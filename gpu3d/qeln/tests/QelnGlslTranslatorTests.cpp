/*
 * Checks the GLSL ES text generated from small assembled programs, comparing declarations and
 * bodies with expected strings and finally compiling a wider set of shaders with an external tool.
 * Program text is assembled to bytes, then translate() validates, summarises and translates those
 * bytes in that order, since the translator takes the summary as input. glslangErrors() writes
 * shaders to a temporary folder, runs glslangValidator over them and returns an empty string on
 * success. Where a whole string is compared, a change in spacing, naming or declaration order
 * fails the test.
 */
#include "gpu3d/qeln/QelnGlslTranslator.h"
#include "gpu3d/qeln/tests/QelnTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

using namespace glimt::gpu3d;
using namespace glimt::gpu3d::testing;

namespace {

// Keeps the translator's return value beside the text it filled, so a test can assert success
// before reading the text.
struct Translated {
    QelnGlslProgramText text;
    bool translated { false };
};

// EXPECT is used because ASSERT returns without a value and so works only in void functions. An
// invalid program is therefore reported but still goes on to be summarised and translated.
Translated translate(const std::vector<uint8_t>& program, GlslStage stage, const QelnGlslOptions& options = {})
{
    QelnCheck check = validateForTest(program);
    EXPECT_TRUE(check.passed) << check.message;
    QelnProgramSummary summary;
    summarizeQelnProgram(program.data(), program.size(), summary);
    Translated result;
    result.translated = translateQelnToGlsl(result.text, stage, program.data(), program.size(), summary, options);
    return result;
}

// The shell's exit status is the answer: a missing tool gives a nonzero status, just as a failing
// one does.
bool hasGlslang()
{
    return std::system("glslangValidator --version >/dev/null 2>&1") == 0;
}

struct GlslShader {
    std::string label;
    std::string source;
    GlslStage stage;
};

// Compiles every shader with the reference GLSL ES compiler in one run; its log when one fails.
std::string glslangErrors(const std::vector<GlslShader>& shaders)
{
    // mkdtemp() overwrites the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/qeln-glsl-XXXXXX";
    if (!mkdtemp(folder))
        return "cannot make a temporary folder";
    std::string command = "glslangValidator";
    std::vector<std::string> paths;
    for (size_t i = 0; i < shaders.size(); ++i) {
        const GlslShader& shader = shaders[i];
        // Files are named by index, so a complaint about 3.frag belongs to entry 3 of the list
        // appended to the log. The extension tells glslangValidator the stage. The stream below is
        // a temporary that closes at the end of its statement, so each file is complete before the
        // compiler starts.
        std::string path = std::string(folder) + "/" + std::to_string(i)
            + (shader.stage == GlslStage::Vertex ? ".vert" : ".frag");
        // Text without a version line is GLSL ES 1.00, as a GL ES driver reads it.
        std::ofstream(path) << (shader.source.rfind("#version", 0) == 0 ? "" : "#version 100\n") << shader.source;
        paths.push_back(path);
        command += " " + path;
    }
    std::string log;
    // popen() captures standard output only, so standard error is merged into it.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe))
        log += buffer;
    // A failed popen() yields -1 and so takes the failure path. pclose() also waits for the
    // compiler to exit, which has to happen before its input files are removed.
    int status = pipe ? pclose(pipe) : -1;
    for (const std::string& path : paths)
        std::remove(path.c_str());
    // rmdir() removes only an empty folder, so the files have to go first.
    rmdir(folder);
    if (status == 0)
        return {};
    // The sources follow the compiler's messages because the files themselves are already deleted.
    for (size_t i = 0; i < shaders.size(); ++i)
        log += "\n" + std::to_string(i) + ": " + shaders[i].label + "\n" + shaders[i].source;
    return log;
}

} // namespace

TEST(QelnGlslTranslator, ConstantToColour)
{
    Translated t = translate(qelnFragment("mov oc, fc0"), GlslStage::Fragment);
    ASSERT_TRUE(t.translated);
    EXPECT_EQ(t.text.state(GlslStage::Fragment), QelnGlslProgramText::StageState::Translated);
    EXPECT_EQ(t.text.declarations(GlslStage::Fragment), "uniform highp vec4 fc0;\n");
    EXPECT_EQ(t.text.body(GlslStage::Fragment), "gl_FragColor=vec4(fc0);\n");
}

// bias=4 becomes 0.500000, that is 4 eighths, as the third argument of texture2D(). Each write
// mask narrows the constructor: xyz gives vec3 and w alone gives float, and together the two
// writes fill t0.
TEST(QelnGlslTranslator, TextureWithBiasIntoPartOfATemporary)
{
    Translated t = translate(qelnFragment("tex ft0.xyz, v0, fs0 <2d,linear,bias=4>\nmov ft0.w, v0\nmov oc, ft0"),
        GlslStage::Fragment);
    EXPECT_EQ(t.text.body(GlslStage::Fragment),
        "t0.xyz=vec3(texture2D(s0,vec2(v0),float(0.500000)).xyz);\n"
        "t0.w=float(v0.w);\n"
        "gl_FragColor=vec4(t0);\n");
    EXPECT_EQ(t.text.declarations(GlslStage::Fragment),
        "mediump vec4 t0;\n"
        "varying highp vec4 v0;\n"
        "uniform sampler2D s0;\n");
}

// Only fs0 has format=2, so only it gains a second sampler, w0, although the option is on for the
// whole program. Alpha comes from the y component of w0 and must be copied to intt0.w before the
// colour read overwrites intt0.xyz.
TEST(QelnGlslTranslator, SeparateAlphaSamplersTakeTheNextUnit)
{
    QelnGlslOptions options;
    options.separateAlpha = true;
    Translated t = translate(qelnFragment("tex ft0, v0, fs0 <2d,linear,format=2>\n"
                                          "tex ft1, v0, fs1 <2d,linear>\n"
                                          "add oc, ft0, ft1"),
        GlslStage::Fragment, options);
    ASSERT_TRUE(t.translated);
    std::vector<std::pair<std::string, unsigned>> units;
    for (const auto& sampler : t.text.samplers())
        units.emplace_back(sampler.name, sampler.unit);
    // The units need not be contiguous: s1 is expected at 3, not 2.
    std::vector<std::pair<std::string, unsigned>> expected = { { "s0", 0 }, { "w0", 1 }, { "s1", 3 } };
    EXPECT_EQ(units, expected);
    EXPECT_EQ(t.text.body(GlslStage::Fragment),
        "intt0=vec4(texture2D(w0,vec2(v0)));\n"
        "intt0.w=float(intt0.y);\n"
        "intt0.xyz=vec3(texture2D(s0,vec2(v0)).xyz);\n"
        "t0=vec4(intt0);\n"
        "t1=vec4(texture2D(s1,vec2(v0)));\n"
        "gl_FragColor=vec4(t0 + t1);\n");
}

// One version 2 program is translated for both GLSL versions. GLSL ES 3.00 has neither
// gl_FragColor nor varying, so FragColor is declared as an output and v0 as an input. dFdx() is
// built in there, while the text for the default options has to enable an extension.
TEST(QelnGlslTranslator, VersionTwoFollowsTheGlslVersion)
{
    std::vector<uint8_t> fragment = qelnFragment("ddx ft0, v0\nmov oc, ft0", 2);
    QelnGlslOptions three;
    three.glslVersion = 3;
    Translated t3 = translate(fragment, GlslStage::Fragment, three);
    EXPECT_EQ(t3.text.declarations(GlslStage::Fragment),
        "#version 300 es\n"
        "uniform highp float yflip;\n"
        "out mediump vec4 FragColor;\n"
        "mediump vec4 t0;\n"
        "in mediump vec4 v0;\n");
    EXPECT_EQ(t3.text.body(GlslStage::Fragment), "t0=vec4(dFdx(v0));\nFragColor=vec4(t0);\n");
    Translated t2 = translate(fragment, GlslStage::Fragment);
    EXPECT_EQ(t2.text.declarations(GlslStage::Fragment),
        "uniform highp float yflip;\n"
        "mediump vec4 t0;\n"
        "varying highp vec4 v0;\n"
        "#extension GL_OES_standard_derivatives : enable \n");
    // Here the attribute locations are part of the text, va0 becoming a0 at location 0 and va1
    // becoming a1 at location 1.
    Translated vertex3 = translate(qelnVertex("mov op, va0\nmov v0, va1", 2), GlslStage::Vertex, three);
    EXPECT_EQ(vertex3.text.declarations(GlslStage::Vertex),
        "#version 300 es\n"
        "uniform highp float yflip;\n"
        "out highp vec4 v0;\n"
        "layout(location=0) in highp vec4 a0;\n"
        "layout(location=1) in highp vec4 a1;\n"
        "highp vec4 outpos;\n");
}

// Indices are dense and follow the register number, not the place in the code: va5 is named first,
// yet a2 gets 0 and a5 gets 1. The last line of the body maps depth from 0..w to -w..w, so z = 0
// gives -w and z = w gives w.
TEST(QelnGlslTranslator, AttributesBindInOrderOfUse)
{
    Translated t = translate(qelnVertex("add vt0, va5, va2\nmov op, vt0"), GlslStage::Vertex);
    std::vector<std::pair<unsigned, std::string>> expected = { { 0, "a2" }, { 1, "a5" } };
    EXPECT_EQ(t.text.attributes(), expected);
    EXPECT_EQ(t.text.body(GlslStage::Vertex),
        "t0=vec4(a5 + a2);\n"
        "outpos=vec4(t0);\n"
        "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
}

// At version 1 each kil opens a block that stays open, so the colour write sits inside both
// conditions and the matching else branches pile up at the end. With v0.x = 1 and v1.y = -1 the
// inner test fails and its else discards.
TEST(QelnGlslTranslator, FirstVersionKillsCloseTheirBlocksAtTheEnd)
{
    std::vector<uint8_t> program = qelnFragment("kil v0.x\nkil v1.y\nmov oc, v0");
    Translated t = translate(program, GlslStage::Fragment);
    EXPECT_EQ(t.text.body(GlslStage::Fragment),
        "if(float(v0.x)>=0.0) {\n;\n"
        "if(float(v1.y)>=0.0) {\n;\n"
        "gl_FragColor=vec4(v0);\n"
        "} else { discard;}\n"
        "} else { discard;}\n");
    // This vendor and renderer pair selects another form: the else branches set a flag, and the
    // colour goes through outColor before it reaches gl_FragColor.
    QelnGlslOptions tegra;
    tegra.vendor = "NVIDIA Corporation";
    tegra.renderer = "NVIDIA Tegra";
    Translated workaround = translate(program, GlslStage::Fragment, tegra);
    const std::string& body = workaround.text.body(GlslStage::Fragment);
    EXPECT_NE(body.find("outColor=vec4(v0);\n"), std::string::npos) << body;
    EXPECT_NE(body.find("} else { dodiscard=true;}\n} else { dodiscard=true;}\n"), std::string::npos) << body;
    EXPECT_NE(body.find("gl_FragColor=outColor;\n"), std::string::npos) << body;
    EXPECT_NE(workaround.text.declarations(GlslStage::Fragment).find("highp vec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);\n"),
        std::string::npos);
    // At version 2 the kill is a single statement with the opposite test, and no block is left to
    // close. Zero survives in both forms.
    Translated second = translate(qelnFragment("kil v0.x\nmov oc, v0", 2), GlslStage::Fragment);
    EXPECT_EQ(second.text.body(GlslStage::Fragment), "if(float(v0.x)<0.0) discard;\n;\ngl_FragColor=vec4(v0);\n");
}

// Row n of the matrix is constant n after the first, so vc0 to vc3 supply x, y, z and w. The rows
// are gathered in intt0 and outpos is then assigned whole.
TEST(QelnGlslTranslator, MatricesAreExpandedIntoDotProducts)
{
    Translated t = translate(qelnVertex("m44 op, va0, vc0"), GlslStage::Vertex);
    EXPECT_EQ(t.text.body(GlslStage::Vertex),
        "intt0.x=float(dot(vec4(a0),vec4(vc0)));\n"
        "intt0.y=float(dot(vec4(a0),vec4(vc1)));\n"
        "intt0.z=float(dot(vec4(a0),vec4(vc2)));\n"
        "intt0.w=float(dot(vec4(a0),vec4(vc3)));\n"
        "outpos=vec4(intt0);\n"
        "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n");
}

// An index known only at run time needs an array instead of separate uniforms. The index is
// clamped to 0..249, the bounds of the 250 entries: a1.z = 245 gives 253 and reads entry 249.
TEST(QelnGlslTranslator, IndirectConstantsUseOneArray)
{
    Translated t = translate(qelnVertex("mov vt0, vc[va1.z+8]\nmov op, vt0"), GlslStage::Vertex);
    EXPECT_NE(t.text.declarations(GlslStage::Vertex).find("uniform highp vec4 vcarrr[250];\n"), std::string::npos);
    // 58 characters is exactly the length of the first statement, so the position code after it is
    // not compared. A longer expected statement needs a larger count.
    EXPECT_EQ(t.text.body(GlslStage::Vertex).substr(0, 58), "t0=vec4(vcarrr[int(clamp(float(int(a1.z)+8),0.0,249.0))]);");
}

TEST(QelnGlslTranslator, EveryTranslationCompiles)
{
    if (!hasGlslang())
        GTEST_SKIP() << "glslangValidator is not installed (glslang-tools)";
    struct Case {
        const char* name;
        GlslStage stage;
        uint32_t version;
        const char* code;
        // Has an effect together with format=2, as in the one row that sets it.
        bool separateAlpha;
    };
    const GlslStage V = GlslStage::Vertex;
    const GlslStage F = GlslStage::Fragment;
    const Case cases[] = {
        { "arithmetic", F, 1,
            "add ft0, v0, fc0\nsub ft1, ft0, v1.yxzw\nmul ft2.xy, ft1.zw, fc1\ndiv ft2.zw, ft0, fc2.x\n"
            "rcp ft3, ft2\nmin ft3.x, ft3.y, fc0.z\nmax ft4, ft3.xxxx, v0\nfrc ft5, ft4\nsqt ft5.y, ft4.x\n"
            "rsq ft6, ft5\npow ft6.z, ft6.x, fc3.w\nlog ft7, ft6\nmov oc, ft7",
            false },
        { "functions", F, 1,
            "exp ft0, v0\nnrm ft1.xyz, ft0\nsin ft1.w, v1.x\ncos ft2, ft1\ncrs ft3.xyz, ft1, ft2\n"
            "dp3 ft3.w, ft1, ft2\ndp4 ft4, ft3, v0\nabs ft5, ft4\nneg ft6, ft5\nsat ft7, ft6\nmov oc, ft7",
            false },
        { "comparisons", F, 1,
            "sge ft0, v0, fc0\nslt ft1.x, v0.y, fc0\nseq ft2, ft0, ft1.xxxx\nsne ft3.zw, ft2, v1\n"
            "mov ft3.xy, ft2\nmov oc, ft3",
            false },
        { "textures", F, 1,
            "tex ft0, v0, fs0 <2d,linear,miplinear,repeat,bias=-8>\ntex ft1, v1, fs1 <cube,nearest>\n"
            "tex ft2.xy, ft0.zwxy, fs2 <2d,linear>\nmov ft2.zw, ft1\nadd oc, ft0, ft2",
            false },
        { "separate alpha", F, 1, "tex ft0, v0, fs0 <2d,linear,format=2>\nmov oc, ft0", true },
        { "kills", F, 1, "kil v0.w\nmov ft0, v0\nkil ft0.x\nmov oc, ft0", false },
        { "matrices", V, 1,
            "m44 vt0, va0, vc0\nm33 vt1.xyz, va1, vc4\nm43 vt1.xyz, vt0, vc8\nmov vt1.w, va1\n"
            "mov v0, vt1\nmov op, vt0",
            false },
        { "indirect constants", V, 1, "mov vt0, vc[va1.z+8]\nadd vt0, vt0, vc[va1.x].yyyy\nmov op, vt0", false },
        { "conditionals", F, 2,
            "ife v0.x, fc0.x\nmov ft0, v0\nels\nifg v1.y, v0.z\nmov ft0, v1\nels\nmov ft0, fc1\neif\neif\n"
            "ine v0.x, v1.x\nmov ft0.x, fc2.x\neif\nifl v0.w, fc0.w\nmov ft0.y, fc2.y\neif\nmov oc, ft0",
            false },
        { "derivatives", F, 2, "ddx ft0, v0\nddy ft1, v0\nadd oc, ft0, ft1", false },
        { "depth output", F, 2, "mov od.x, v0.z\nmov oc, v0", false },
        { "multiple outputs", F, 2, "mov oc, v0\nmov oc1, v1\nmov oc2, fc0", false },
        { "vertex varyings in conditionals", V, 2,
            "mov op, va0\nife va0.x, vc0.x\nmov v0, va1\nels\nmov v0.xy, va0\neif\nmov v1, va1", false },
        { "kill at version 2", F, 2, "kil v0.x\nmov oc, v0", false },
    };
    std::vector<GlslShader> shaders;
    for (const Case& c : cases) {
        // Each row is assembled and translated once per GLSL version, so 14 rows give 28 shaders.
        for (int glslVersion : { 2, 3 }) {
            QelnAssembler assembler(c.stage == V ? QelnProgramType::Vertex : QelnProgramType::Fragment, c.version);
            QelnGlslOptions options;
            options.glslVersion = glslVersion;
            options.separateAlpha = c.separateAlpha;
            Translated t = translate(assembler.code(c.code).bytes(), c.stage, options);
            // Ends the test at the first refused program, before the compiler is run on an
            // incomplete list.
            ASSERT_TRUE(t.translated) << c.name;
            shaders.push_back({ std::string(c.name) + " GLSL " + std::to_string(glslVersion), t.text.source(c.stage),
                c.stage });
        }
    }
    // Comparing with an empty string makes the compiler log and the sources appear in the failure
    // message.
    EXPECT_EQ(glslangErrors(shaders), "");
}
