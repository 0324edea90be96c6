// The same scenes made twice on a white stage played headless: once through the legacy engine's
// natives (drawing, Transform, ColorTransform and Color, filters, BitmapData, createTextField)
// and once through the script classes (Graphics, Transform, ColorTransform, filters, BitmapData,
// TextField). Each frame is written as a PNG file and read back, and the two must match pixel
// for pixel: both paths end in the same display nodes, so any difference is a fault of one of
// them.

#include "api/display/DisplayNodes.h"
#include "gc/GC.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "player/tests/LegacyTestValues.h"
#include "player/tests/ScriptCallTest.h"
#include "render/software/HeadlessDisplay.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {
namespace legacy_frames {

using api::display::ApiClass;
using legacy::ScriptAtom;
using pondrak::Atom;

// Method ids of the legacy natives the scenes call.
enum : int64_t {
    kCreateEmptyClip = 0,
    kBeginFill = 1,
    kBeginGradientFill = 2,
    kMoveTo = 3,
    kLineTo = 4,
    kCurveTo = 5,
    kLineStyle = 6,
    kEndFill = 7
};
enum : int64_t { kAttachBitmap = 25, kSetFilters = 418 };
enum : int64_t { kTransformSetMatrix = 102, kTransformSetColorTransform = 106 };
enum : int64_t { kColorSetTransform = 1 };
enum : int64_t { kBitmapFillRect = 3, kBitmapCopyPixels = 4, kBitmapDraw = 8 };
enum : int64_t { kTextFieldConstructor = 0, kTextFieldSetText = 16, kCreateTextField = 200 };

// A decoded frame: straight RGBA rows.
struct Frame {
    // The PNG file, kept when the frames differ.
    std::string path;
    std::vector<uint8_t> rgba;
    int32_t width { 0 };
    int32_t height { 0 };
};

// One point of a path, in pixels; a curve's control point comes before its anchor.
struct PathStep {
    enum Kind { Move, Line, Curve } kind;
    double x, y;
    double anchorX { 0 };
    double anchorY { 0 };
};

class LegacyScriptFrames : public ScriptCallTest {
public:
    // A fresh stage of tests/movies/legacy_frames.mvs played one frame.
    std::unique_ptr<movie::HeadlessMoviePlayer> newStage()
    {
        auto stage = std::make_unique<movie::HeadlessMoviePlayer>(movie::HeadlessMoviePlayer::Options {});
        std::string error;
        EXPECT_TRUE(stage->loadFile(std::string(GLIMT_MOVIE_DIR) + "/player_legacy_frames.zkt", &error)) << error;
        stage->playFrame();
        return stage;
    }

    // The stage drawn whole, written as a PNG file and read back.
    Frame pngFrame(movie::HeadlessMoviePlayer& stage, const std::string& name)
    {
        stage.invalidateAll();
        stage.render();
        std::string path = ::testing::TempDir() + "legacy_frames_" + std::to_string(getpid()) + "_" + name + ".png";
        std::string error;
        Frame frame;
        frame.path = path;
        EXPECT_TRUE(stage.display().writePng(path, &error)) << error;
        EXPECT_TRUE(glimt::render::readRgbaPng(path, frame.rgba, frame.width, frame.height, &error)) << error;
        return frame;
    }

    // The scene made through the legacy natives, on the root clip of a legacy engine.
    Frame legacyFrame(const std::string& name, void (LegacyScriptFrames::*scene)())
    {
        std::unique_ptr<movie::HeadlessMoviePlayer> stage = newStage();
        engine = stage->startLegacyEngine();
        EXPECT_NE(engine, nullptr);
        if (!engine)
            return {};
        (this->*scene)();
        EXPECT_TRUE(engine->raisedErrors().empty()) << name;
        stage->playFrame();
        Frame frame = pngFrame(*stage, name + "_legacy");
        engine = nullptr;
        return frame;
    }

    // The scene made through the script classes, on a Stage object of the stage's display list.
    Frame scriptFrame(const std::string& name, void (LegacyScriptFrames::*scene)())
    {
        std::unique_ptr<movie::HeadlessMoviePlayer> stage = newStage();
        core->events().displayNodes().usePlayer(&stage->displayPlayer());
        int32_t error = errorOf([&] {
            stageObject = make(ApiClass::Stage, {});
            grumel::GC::incrementRef(uintptr_t(api::display::objectOfAtom(stageObject)));
        });
        EXPECT_EQ(error, 0) << lastMessage;
        if (error == 0) {
            EXPECT_EQ(errorOf([&] { (this->*scene)(); }), 0) << name << ": " << lastMessage;
            stage->playFrame();
        }
        Frame frame = pngFrame(*stage, name + "_script");
        if (error == 0)
            grumel::GC::decrementRef(uintptr_t(api::display::objectOfAtom(stageObject)));
        core->events().displayNodes().usePlayer(nullptr);
        return frame;
    }

    // Legacy values and calls.
    ScriptAtom n(double value) { return engine->newNumberAtom(value); }
    ScriptAtom s(const char* value) { return legacyText(*engine, value); }
    ScriptAtom b(bool value)
    {
        ScriptAtom atom;
        atom.initBoolean(value);
        return atom;
    }
    ScriptAtom clipAtom(legacy::ScriptThread* clip)
    {
        engine->timelineObject(clip);
        ScriptAtom atom;
        atom.initClip(clip);
        return atom;
    }
    ScriptAtom invoke(legacy::NativeFunction handler, int64_t method, const ScriptAtom& self,
        std::vector<ScriptAtom> args, bool construct = false)
    {
        legacy::NativeCallInfo info { engine, engine->rootClip(), int32_t(args.size()), args.data(), construct,
            ScriptAtom(), self, method, 0, nullptr };
        handler(info);
        return construct ? info.thisValue : info.result;
    }
    // new on the native class of the number, as ASconstructor(number, 0) makes content's classes.
    ScriptAtom construct(uint32_t classNumber, std::vector<ScriptAtom> args)
    {
        return invoke(legacy::kNativeClassTable[legacy::findNativeClassRow(classNumber)].handler, 0,
            legacyObject(engine->newScriptObject(0)), std::move(args), true);
    }
    ScriptAtom record(std::initializer_list<std::pair<const char*, double>> members)
    {
        legacy::ScriptObject* made = engine->newScriptObject(0);
        for (const auto& [name, value] : members)
            made->setVariableByName(name, n(value), 0);
        return legacyObject(made);
    }
    ScriptAtom legacyArray(std::initializer_list<ScriptAtom> items)
    {
        legacy::ScriptObject* made = engine->newScriptArray(0);
        int32_t i = 0;
        for (const ScriptAtom& item : items)
            made->setElement(i++, item);
        return legacyObject(made);
    }
    // createEmptyMovieClip on the root.
    legacy::ScriptThread* emptyClip(const char* name, int32_t depth)
    {
        invoke(legacy::drawingNatives, kCreateEmptyClip, clipAtom(engine->rootClip()), { s(name), n(depth) });
        return static_cast<legacy::ClipDepthList*>(engine->rootClip())->childAtDepth(depth + legacy::kDepthOffset);
    }
    void legacyPath(legacy::ScriptThread* clip, const std::vector<PathStep>& steps)
    {
        for (const PathStep& step : steps) {
            if (step.kind == PathStep::Curve)
                invoke(legacy::drawingNatives, kCurveTo, clipAtom(clip),
                    { n(step.x), n(step.y), n(step.anchorX), n(step.anchorY) });
            else
                invoke(legacy::drawingNatives, step.kind == PathStep::Move ? kMoveTo : kLineTo, clipAtom(clip),
                    { n(step.x), n(step.y) });
        }
    }
    // A square filled with the colour (alpha in percent), drawn in a new clip.
    legacy::ScriptThread* legacySquare(
        const char* name, int32_t depth, uint32_t colour, double size, double x = 0, double y = 0)
    {
        legacy::ScriptThread* clip = emptyClip(name, depth);
        invoke(legacy::drawingNatives, kBeginFill, clipAtom(clip), { n(colour), n(100) });
        legacyPath(clip, square(x, y, size));
        invoke(legacy::drawingNatives, kEndFill, clipAtom(clip), {});
        return clip;
    }
    void legacyMatrix(legacy::ScriptThread* clip, double a, double b, double c, double d, double tx, double ty)
    {
        ScriptAtom transform = construct(1106, { clipAtom(clip) });
        invoke(legacy::transformNatives, kTransformSetMatrix, transform,
            { record({ { "a", a }, { "b", b }, { "c", c }, { "d", d }, { "tx", tx }, { "ty", ty } }) });
    }

    // Script values and calls (within a script entry).
    Atom num(double value) { return core->doubleToAtom(value); }
    Atom scriptArray(std::initializer_list<Atom> items)
    {
        Atom array
            = pondrak::ArrayObject::create(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array), 0)->toAtom();
        uint32_t i = 0;
        for (Atom item : items)
            static_cast<pondrak::ScriptObject*>(api::display::objectOfAtom(array))->setUintProperty(i++, item);
        return array;
    }
    Atom added(Atom object)
    {
        call(stageObject, "addChild", { object });
        return object;
    }
    void scriptPath(Atom graphics, const std::vector<PathStep>& steps)
    {
        for (const PathStep& step : steps) {
            if (step.kind == PathStep::Curve)
                call(graphics, "curveTo", { num(step.x), num(step.y), num(step.anchorX), num(step.anchorY) });
            else
                call(graphics, step.kind == PathStep::Move ? "moveTo" : "lineTo", { num(step.x), num(step.y) });
        }
    }
    Atom scriptSquare(uint32_t colour, double size, double x = 0, double y = 0)
    {
        Atom sprite = added(make(ApiClass::Sprite, {}));
        Atom graphics = get(sprite, "graphics");
        call(graphics, "beginFill", { core->uintToAtom(colour), num(1) });
        scriptPath(graphics, square(x, y, size));
        call(graphics, "endFill");
        return sprite;
    }
    void scriptMatrix(Atom object, double a, double b, double c, double d, double tx, double ty)
    {
        set(get(object, "transform"), "matrix",
            make(ApiClass::Matrix, { num(a), num(b), num(c), num(d), num(tx), num(ty) }));
    }

    // The scenes, each made both ways.
    static std::vector<PathStep> outline()
    {
        return { { PathStep::Move, 10, 10 }, { PathStep::Line, 70, 10 }, { PathStep::Curve, 90, 40, 70, 70 },
            { PathStep::Line, 10, 70 }, { PathStep::Line, 10, 10 } };
    }
    static std::vector<PathStep> square(double x, double y, double size)
    {
        return { { PathStep::Move, x, y }, { PathStep::Line, x + size, y }, { PathStep::Line, x + size, y + size },
            { PathStep::Line, x, y + size }, { PathStep::Line, x, y } };
    }

    void legacyShape()
    {
        legacy::ScriptThread* clip = emptyClip("shape", 1);
        invoke(legacy::drawingNatives, kLineStyle, clipAtom(clip), { n(3), n(0x203040), n(100) });
        invoke(legacy::drawingNatives, kBeginFill, clipAtom(clip), { n(0xE04020), n(100) });
        legacyPath(clip, outline());
        invoke(legacy::drawingNatives, kEndFill, clipAtom(clip), {});
        invoke(legacy::drawingNatives, kLineStyle, clipAtom(clip), {});
        legacy::ScriptObject* box = engine->newScriptObject(0);
        box->setVariableByName("matrixType", s("box"), 0);
        for (const auto& [member, value] :
            { std::pair<const char*, double> { "x", 90 }, { "y", 10 }, { "w", 60 }, { "h", 60 }, { "r", 0 } })
            box->setVariableByName(member, n(value), 0);
        invoke(legacy::drawingNatives, kBeginGradientFill, clipAtom(clip),
            { s("linear"), legacyArray({ n(0xFF0000), n(0x0000FF) }), legacyArray({ n(100), n(50) }),
                legacyArray({ n(0), n(255) }), legacyObject(box) });
        legacyPath(clip, square(90, 10, 60));
        invoke(legacy::drawingNatives, kEndFill, clipAtom(clip), {});
    }
    void scriptShape()
    {
        Atom shape = added(make(ApiClass::Shape, {}));
        Atom graphics = get(shape, "graphics");
        call(graphics, "lineStyle", { num(3), core->uintToAtom(0x203040), num(1) });
        call(graphics, "beginFill", { core->uintToAtom(0xE04020), num(1) });
        scriptPath(graphics, outline());
        call(graphics, "endFill");
        call(graphics, "lineStyle");
        Atom box = make(ApiClass::Matrix, {});
        call(box, "createGradientBox", { num(60), num(60), num(0), num(90), num(10) });
        call(graphics, "beginGradientFill",
            { text("linear"), scriptArray({ core->uintToAtom(0xFF0000), core->uintToAtom(0x0000FF) }),
                scriptArray({ num(1), num(0.5) }), scriptArray({ num(0), num(255) }), box });
        scriptPath(graphics, square(90, 10, 60));
        call(graphics, "endFill");
    }

    // The colour transform of the square: red 0.5 / 100, green 1 / 0, blue 0.25 / 40, alpha 0.75 / 0.
    void legacyTransformedClip()
    {
        legacy::ScriptThread* clip = legacySquare("square", 1, 0x80C0FF, 40);
        legacyMatrix(clip, 1.5, 0.25, -0.25, 1.2, 30, 20);
        ScriptAtom transform = construct(1106, { clipAtom(clip) });
        ScriptAtom colour = construct(1105, { n(0.5), n(1), n(0.25), n(0.75), n(100), n(0), n(40), n(0) });
        invoke(legacy::transformNatives, kTransformSetColorTransform, transform, { colour });
    }
    void scriptTransformedClip()
    {
        Atom sprite = scriptSquare(0x80C0FF, 40);
        scriptMatrix(sprite, 1.5, 0.25, -0.25, 1.2, 30, 20);
        set(get(sprite, "transform"), "colorTransform",
            make(ApiClass::ColorTransform,
                { num(0.5), num(1), num(0.25), num(0.75), num(100), num(0), num(40), num(0) }));
    }
    // The same colour through the older Color object, in percentages.
    void legacyColoredClip()
    {
        legacy::ScriptThread* clip = legacySquare("square", 1, 0x80C0FF, 40, 20, 20);
        legacy::ScriptObject* color = engine->newScriptObject(0);
        color->setVariableByName("target", clipAtom(clip), 0);
        invoke(legacy::colorNatives, kColorSetTransform, legacyObject(color),
            { record({ { "ra", 50 }, { "rb", 100 }, { "ga", 100 }, { "gb", 0 }, { "ba", 25 }, { "bb", 40 },
                { "aa", 75 }, { "ab", 0 } }) });
    }
    void scriptColoredClip()
    {
        Atom sprite = scriptSquare(0x80C0FF, 40, 20, 20);
        set(get(sprite, "transform"), "colorTransform",
            make(ApiClass::ColorTransform,
                { num(0.5), num(1), num(0.25), num(0.75), num(100), num(0), num(40), num(0) }));
    }

    // A blur, a glow and a drop shadow, each on a square of its own.
    void legacyFilters()
    {
        const std::pair<uint32_t, std::vector<ScriptAtom>> filters[] = {
            { 1102, { n(6), n(4), n(2) } },
            { 1103, { n(0xFF8000), n(0.8), n(8), n(8), n(2), n(2) } },
            { 1101, { n(6), n(45), n(0x000000), n(0.6), n(4), n(4), n(1), n(1) } },
        };
        int32_t depth = 1;
        for (const auto& [classNumber, args] : filters) {
            legacy::ScriptThread* clip = legacySquare("square", depth, 0x3060C0, 24, 12 + (depth - 1) * 50, 30);
            invoke(legacy::clipNatives, kSetFilters, clipAtom(clip), { legacyArray({ construct(classNumber, args) }) });
            ++depth;
        }
    }
    void scriptFilters()
    {
        Atom filters[] = {
            make(ApiClass::BlurFilter, { num(6), num(4), num(2) }),
            make(ApiClass::GlowFilter, { core->uintToAtom(0xFF8000), num(0.8), num(8), num(8), num(2), num(2) }),
            make(ApiClass::DropShadowFilter,
                { num(6), num(45), core->uintToAtom(0), num(0.6), num(4), num(4), num(1), num(1) }),
        };
        for (int i = 0; i < 3; ++i) {
            Atom sprite = scriptSquare(0x3060C0, 24, 12 + i * 50, 30);
            set(sprite, "filters", scriptArray({ filters[i] }));
        }
    }

    // A bitmap filled, copied into from a half-transparent one and drawn on, shown at 20, 15.
    void legacyBitmap()
    {
        ScriptAtom canvas = construct(1100, { n(100), n(60), b(false), n(0xFFCCCCCC) });
        ScriptAtom patch = construct(1100, { n(20), n(20), b(true), n(0x8000FF00) });
        invoke(legacy::bitmapDataNatives, kBitmapFillRect, canvas,
            { record({ { "x", 5 }, { "y", 5 }, { "width", 30 }, { "height", 20 } }), n(0xFFFF3366) });
        invoke(legacy::bitmapDataNatives, kBitmapCopyPixels, canvas,
            { patch, record({ { "x", 0 }, { "y", 0 }, { "width", 20 }, { "height", 20 } }),
                record({ { "x", 25 }, { "y", 15 } }) });
        invoke(legacy::bitmapDataNatives, kBitmapDraw, canvas,
            { patch, record({ { "a", 1.5 }, { "b", 0 }, { "c", 0 }, { "d", 1 }, { "tx", 60 }, { "ty", 30 } }) });
        legacy::ScriptThread* holder = emptyClip("holder", 1);
        invoke(legacy::clipNatives, kAttachBitmap, clipAtom(holder), { canvas, n(1) });
        legacyMatrix(holder, 1, 0, 0, 1, 20, 15);
    }
    void scriptBitmap()
    {
        Atom canvas
            = make(ApiClass::BitmapData, { num(100), num(60), pondrak::falseAtom, core->uintToAtom(0xFFCCCCCC) });
        Atom patch = make(ApiClass::BitmapData, { num(20), num(20), pondrak::trueAtom, core->uintToAtom(0x8000FF00) });
        call(canvas, "fillRect",
            { make(ApiClass::Rectangle, { num(5), num(5), num(30), num(20) }), core->uintToAtom(0xFFFF3366) });
        call(canvas, "copyPixels",
            { patch, make(ApiClass::Rectangle, { num(0), num(0), num(20), num(20) }),
                make(ApiClass::Point, { num(25), num(15) }) });
        call(canvas, "draw", { patch, make(ApiClass::Matrix, { num(1.5), num(0), num(0), num(1), num(60), num(30) }) });
        Atom shown = added(make(ApiClass::Bitmap, { canvas }));
        scriptMatrix(shown, 1, 0, 0, 1, 20, 15);
    }

    // A text field made by createTextField and given its text. Content's class set-up makes
    // TextField the native class 104 (ASconstructor(104, 0)), which the new field's object takes.
    void legacyTextField()
    {
        ScriptAtom textFieldClass;
        engine->makeNativeFunction(104, kTextFieldConstructor, true, &textFieldClass);
        engine->globalObject()->setVariableByName("TextField", textFieldClass, 0);
        ScriptAtom field = invoke(legacy::textFieldNatives, kCreateTextField, clipAtom(engine->rootClip()),
            { s("label"), n(1), n(10), n(20), n(140), n(40) });
        ASSERT_EQ(field.getType(), legacy::kTypeClip);
        legacy::ScriptObject* object = engine->timelineObject(field.toScriptThread());
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->kind, legacy::kKindTextField);
        invoke(legacy::textFieldNatives, kTextFieldSetText, field, { s("Frames alike") });
    }
    void scriptTextField()
    {
        Atom field = added(make(ApiClass::TextField, {}));
        scriptMatrix(field, 1, 0, 0, 1, 10, 20);
        set(field, "width", num(140));
        set(field, "height", num(40));
        set(field, "text", text("Frames alike"));
    }

    movie::LegacyMoviePlayer* engine { nullptr };
    Atom stageObject { pondrak::nullObjectAtom };
};

// Where the two frames differ: the count of differing pixels and the first of them.
std::string differences(const Frame& legacyFrame, const Frame& scriptFrame, int* count)
{
    *count = 0;
    std::ostringstream first;
    for (size_t i = 0; i + 3 < legacyFrame.rgba.size(); i += 4) {
        bool same = true;
        for (size_t c = 0; c < 4; ++c)
            same = same && legacyFrame.rgba[i + c] == scriptFrame.rgba[i + c];
        if (same)
            continue;
        if ((*count)++ == 0) {
            size_t pixel = i / 4;
            first << "(" << pixel % size_t(legacyFrame.width) << ", " << pixel / size_t(legacyFrame.width)
                  << ") legacy " << int(legacyFrame.rgba[i]) << "," << int(legacyFrame.rgba[i + 1]) << ","
                  << int(legacyFrame.rgba[i + 2]) << " script " << int(scriptFrame.rgba[i]) << ","
                  << int(scriptFrame.rgba[i + 1]) << "," << int(scriptFrame.rgba[i + 2]);
        }
    }
    return first.str();
}

// Each scene's two frames are the same, and the scene drew something.
// The pixel's red, green and blue.
uint32_t rgbAt(const Frame& frame, int32_t x, int32_t y)
{
    size_t i = (size_t(y) * size_t(frame.width) + size_t(x)) * 4;
    return uint32_t(frame.rgba[i]) << 16 | uint32_t(frame.rgba[i + 1]) << 8 | frame.rgba[i + 2];
}

// Each scene's two frames are the same, and the scene drew something. Where the frames alone
// cannot tell which side is right, the legacy frame is checked against the scene worked out by
// hand: a pixel whose colour is known, and two pixels that mirror each other about an object.
TEST_F(LegacyScriptFrames, NativesAndScriptClassesDrawTheSameFrames)
{
    struct Pixel {
        int32_t x, y;
    };
    struct Scene {
        const char* name;
        void (LegacyScriptFrames::*legacy)();
        void (LegacyScriptFrames::*script)();
        // A pixel of known colour (none when the colour is 0).
        Pixel known { 0, 0 };
        uint32_t knownRgb { 0 };
        // Two pixels the same distance outside opposite edges of an object.
        Pixel mirrored[2] { { 0, 0 }, { 0, 0 } };
    };
    const Scene scenes[] = {
        { "shape", &LegacyScriptFrames::legacyShape, &LegacyScriptFrames::scriptShape },
        { "transform", &LegacyScriptFrames::legacyTransformedClip, &LegacyScriptFrames::scriptTransformedClip },
        // 0x80C0FF through multipliers 128, 256, 64 and 192 (8.8) and offsets 100, 0, 40: red
        // 64 + 100, green 192, blue 63 + 40, three quarters over the white stage: 187, 208, 141.
        { "color", &LegacyScriptFrames::legacyColoredClip, &LegacyScriptFrames::scriptColoredClip, { 40, 40 },
            0xBBD08D },
        // The glow's square spans 62 to 86 by 30 to 54: its ring is the same 3 pixels left and
        // right of it.
        { "filters", &LegacyScriptFrames::legacyFilters, &LegacyScriptFrames::scriptFilters, { 0, 0 }, 0,
            { { 58, 42 }, { 89, 42 } } },
        { "bitmap", &LegacyScriptFrames::legacyBitmap, &LegacyScriptFrames::scriptBitmap },
        { "text", &LegacyScriptFrames::legacyTextField, &LegacyScriptFrames::scriptTextField },
    };
    for (const Scene& scene : scenes) {
        Frame legacyFrame = this->legacyFrame(scene.name, scene.legacy);
        Frame scriptFrame = this->scriptFrame(scene.name, scene.script);
        ASSERT_EQ(legacyFrame.width, 160) << scene.name;
        ASSERT_EQ(legacyFrame.height, 100) << scene.name;
        ASSERT_EQ(scriptFrame.width, legacyFrame.width) << scene.name;
        ASSERT_EQ(scriptFrame.height, legacyFrame.height) << scene.name;
        int differing = 0;
        std::string first = differences(legacyFrame, scriptFrame, &differing);
        EXPECT_EQ(differing, 0) << scene.name << ": first at " << first << "; frames kept: " << legacyFrame.path << " "
                                << scriptFrame.path;
        if (differing == 0) {
            std::remove(legacyFrame.path.c_str());
            std::remove(scriptFrame.path.c_str());
        }
        int drawn = 0;
        for (size_t i = 0; i + 3 < legacyFrame.rgba.size(); i += 4)
            drawn += legacyFrame.rgba[i] != 0xFF || legacyFrame.rgba[i + 1] != 0xFF || legacyFrame.rgba[i + 2] != 0xFF;
        EXPECT_GT(drawn, 100) << scene.name << " left the stage blank";
        if (scene.knownRgb) {
            uint32_t rgb = rgbAt(legacyFrame, scene.known.x, scene.known.y);
            for (int shift = 0; shift <= 16; shift += 8) {
                int channel = int((rgb >> shift) & 0xFF), expected = int((scene.knownRgb >> shift) & 0xFF);
                EXPECT_NEAR(channel, expected, 1) << scene.name << " channel shift " << shift;
            }
        }
        const Pixel* pair = scene.mirrored;
        if (pair[0].x || pair[1].x) {
            uint32_t near = rgbAt(legacyFrame, pair[0].x, pair[0].y);
            EXPECT_NE(near, 0xFFFFFFu) << scene.name << ": nothing drawn outside the object";
            EXPECT_EQ(near, rgbAt(legacyFrame, pair[1].x, pair[1].y)) << scene.name;
        }
    }
}

} // namespace legacy_frames
} // namespace player::testing
