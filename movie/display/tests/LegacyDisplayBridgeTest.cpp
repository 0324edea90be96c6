// Legacy clips over a played movie's display list: what the clip, drawing, text field and text
// snapshot natives make and change is drawn by the renderer and found by hit tests.
#include "DisplayTestSupport.h"
#include "LegacyBridgeFixture.h"
#include "LegacyStageEngine.h"

#include "legacy/natives/NativeTable.h"
#include "legacy/natives/QueryText.h"
#include "legacy/tests/ClipTestTree.h"
#include "movie/ScriptPlayer.h"
#include "movie/display/EditTextField.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/LegacyEngineHost.h"

#include <cstdlib>
#include "movie/display/SObject.h"
#include "text/fields/RichEdit.h"
#include "text/fields/distance/DistanceFieldContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace legacytest;

using movie::testing::canvasPixel;

// The legacy stage fixture (100 x 100 white pixels, a sprite "texts" of static text at 80, 80)
// played one frame, its root as level 0 of a legacy player.
struct LegacyDisplayBridgeTest : movie::testing::LegacyBridgeFixture {
    LegacyDisplayBridgeTest()
        : LegacyBridgeFixture("display_legacy_stage")
    {
    }
};

TEST_F(LegacyDisplayBridgeTest, ClipsDrawnMovedAndHitThroughTheNatives)
{
    ASSERT_TRUE(loaded);
    ScriptAtom made = call(drawingNatives, 0, rootClip, { s("box"), n(1) });
    ASSERT_EQ(made.getType(), kTypeClip);
    ScriptThread* box = made.toScriptThread();
    EXPECT_EQ(std::string(box->instanceName()), "box");
    EXPECT_EQ(root->childAtDepth(kDepthOffset + 1), &static_cast<movie::LegacyClip*>(box)->node());
    // A red square from (10, 10) to (40, 40), then moved 20 pixels right by _x.
    call(drawingNatives, 1, box, { n(0xFF0000) });
    call(drawingNatives, 3, box, { n(10), n(10) });
    for (auto [x, y] : { std::pair { 40, 10 }, { 40, 40 }, { 10, 40 }, { 10, 10 } })
        call(drawingNatives, 4, box, { n(x), n(y) });
    call(drawingNatives, 7, box);
    player.setPropertyByIndex(box, 0, n(20));
    movieHost.render();

    struct Case {
        int32_t x;
        int32_t y;
        uint32_t rgb;
    };
    const Case pixels[] = {
        { 45, 25, 0xFF0000 }, { 31, 11, 0xFF0000 }, { 58, 38, 0xFF0000 }, { 25, 25, 0xFFFFFF }, { 65, 25, 0xFFFFFF },
        { 45, 5, 0xFFFFFF },
    };
    for (const Case& c : pixels)
        EXPECT_EQ(pixel(c.x, c.y), c.rgb) << c.x << "," << c.y;

    // Hit tests by bounds and by shape on the moved square.
    struct Hit {
        double x;
        double y;
        bool shape;
        bool expected;
    };
    const Hit hits[] = {
        { 45, 25, false, true }, { 25, 25, false, false }, { 45, 25, true, true }, { 65, 25, true, false },
    };
    for (const Hit& h : hits) {
        std::vector<ScriptAtom> args { n(h.x), n(h.y) };
        if (h.shape)
            args.push_back(player.boolean(true));
        EXPECT_EQ(call(clipNatives, 4, box, args).isTrue(), h.expected) << h.x << "," << h.y << (h.shape ? " shape" : "");
    }
    EXPECT_TRUE(player.raisedErrors().empty());

    // A duplicate takes a copy of the drawing with it: moved 45 pixels down, it shows a second square.
    ScriptAtom duplicate = call(clipNatives, 18, box, { s("boxCopy"), n(2) });
    ASSERT_EQ(duplicate.getType(), kTypeClip);
    player.setPropertyByIndex(duplicate.toScriptThread(), 1, n(45));
    movieHost.render();
    EXPECT_EQ(pixel(45, 70), 0xFF0000u);
    EXPECT_EQ(pixel(45, 25), 0xFF0000u);
    EXPECT_EQ(pixel(45, 50), 0xFFFFFFu);
    call(clipNatives, 19, duplicate.toScriptThread());

    // Removing the clip takes the square off the stage.
    call(clipNatives, 19, box);
    EXPECT_EQ(root->childAtDepth(kDepthOffset + 1), nullptr);
    movieHost.render();
    EXPECT_EQ(pixel(45, 25), 0xFFFFFFu);
}

TEST_F(LegacyDisplayBridgeTest, ExportedSymbolsAreAttachedAtDepths)
{
    ASSERT_TRUE(loaded);
    ScriptAtom made = call(clipNatives, 0, rootClip, { s("Tile"), s("tile"), n(5) });
    ASSERT_EQ(made.getType(), kTypeClip);
    auto* tile = static_cast<movie::LegacyClip*>(made.toScriptThread());
    EXPECT_EQ(std::string(tile->instanceName()), "tile");
    EXPECT_EQ(tile->node().depth(), kDepthOffset + 5);
    EXPECT_EQ(rootClip->findChild(player.rep("tile"), CaseRule::Sensitive), tile);
    player.setPropertyByIndex(tile, 0, n(50));
    player.setPropertyByIndex(tile, 1, n(20));
    movieHost.render();
    EXPECT_EQ(pixel(55, 25), 0x0000FFu);
    EXPECT_EQ(pixel(45, 25), 0xFFFFFFu);
    // A duplicate shows the same symbol where the original stood.
    ScriptAtom copy = call(clipNatives, 18, tile, { s("copy"), n(7) });
    ASSERT_EQ(copy.getType(), kTypeClip);
    auto* copied = static_cast<movie::LegacyClip*>(copy.toScriptThread());
    EXPECT_EQ(copied->node().character(), tile->node().character());
    EXPECT_EQ(copied->node().depth(), kDepthOffset + 7);
    player.setPropertyByIndex(copied, 1, n(60));
    movieHost.render();
    EXPECT_EQ(pixel(55, 25), 0x0000FFu);
    EXPECT_EQ(pixel(55, 65), 0x0000FFu);
    // Points and bounds follow the clip's place on the stage.
    ScriptObject* point = player.newScriptObject(0);
    point->setVariableByName("x", n(5), 0);
    point->setVariableByName("y", n(4), 0);
    call(clipNatives, 2, tile, { player.object(point) });
    EXPECT_EQ(player.text(player.member(point, "x")) + "," + player.text(player.member(point, "y")), "55,24");
    ScriptObject* bounds = call(clipNatives, 5, tile, { clipAtom(rootClip) }).getObject();
    ASSERT_NE(bounds, nullptr);
    std::string box;
    for (const char* side : { "xMin", "xMax", "yMin", "yMax" })
        box += player.text(player.member(bounds, side)) + " ";
    EXPECT_EQ(box, "50 60 20 30 ");
    // The root shows the movie's one frame; an empty clip has one frame of its own.
    EXPECT_EQ(rootClip->currentFrame(), 0);
    EXPECT_EQ(rootClip->frameCount(), 1);
    EXPECT_TRUE(rootClip->isMainTimeline());
    EXPECT_EQ(static_cast<movie::LegacyClip*>(call(drawingNatives, 0, rootClip, { s("empty"), n(9) }).toScriptThread())->frameCount(), 1);
    // A named shape is no clip to paths; the sprite of static texts is.
    EXPECT_NE(rootClip->findChild(player.rep("texts"), CaseRule::Sensitive), nullptr);
    ASSERT_NE(root->childAtDepth(2), nullptr);
    EXPECT_EQ(root->childAtDepth(2)->name(), "square");
    EXPECT_EQ(rootClip->findChild(player.rep("square"), CaseRule::Sensitive), nullptr);
    EXPECT_EQ(rootClip->findChild(player.rep("TEXTS"), CaseRule::Sensitive), nullptr);
    EXPECT_NE(rootClip->findChild(player.rep("TEXTS"), CaseRule::Insensitive), nullptr);
    // A symbol the movie does not export places nothing.
    EXPECT_EQ(call(clipNatives, 0, rootClip, { s("Missing"), s("none"), n(6) }).getType(), kTypeUndefined);
    EXPECT_EQ(root->childAtDepth(kDepthOffset + 6), nullptr);
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(LegacyDisplayBridgeTest, TimelinesGoToTheFramesScriptsAskFor)
{
    ASSERT_TRUE(loaded);
    auto* steps = static_cast<movie::LegacyClip*>(rootClip->findChild(player.rep("steps"), CaseRule::Sensitive));
    ASSERT_NE(steps, nullptr);
    struct Case {
        int64_t method;
        double frame;
        int32_t currentFrame;
        uint32_t rgb;
    };
    // gotoAndStop (17) and gotoAndPlay (16) with frames counted from 1.
    const Case cases[] = {
        { 17, 2, 1, 0x0000FF },
        { 17, 1, 0, 0xFFFFFF },
        { 16, 2, 1, 0x0000FF },
    };
    for (const Case& c : cases) {
        call(clipNatives, c.method, steps, { n(c.frame) });
        EXPECT_EQ(steps->currentFrame(), c.currentFrame) << c.method << " " << c.frame;
        movieHost.render();
        EXPECT_EQ(pixel(5, 95), c.rgb) << c.method << " " << c.frame;
    }
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(LegacyDisplayBridgeTest, TextFieldsCreatedOnAClipAreRealFields)
{
    ASSERT_TRUE(loaded);
    ScriptAtom made = call(textFieldNatives, 200, rootClip, { s("label"), n(2), n(5), n(6), n(80), n(20) });
    ASSERT_EQ(made.getType(), kTypeClip);
    auto* label = static_cast<movie::LegacyClip*>(made.toScriptThread());
    movie::EditTextField* text = label->node().editText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(label->node().depth(), kDepthOffset + 2);
    EXPECT_EQ(label->node().matrix().tx, 100);
    EXPECT_EQ(label->node().matrix().ty, 120);
    foundation::SRECT bounds = text->field().storedBounds();
    EXPECT_EQ(bounds.xmax - bounds.xmin, 1600);
    EXPECT_EQ(bounds.ymax - bounds.ymin, 400);
    EXPECT_TRUE(text->field().flags() & textfields::kReadOnly);
    EXPECT_EQ(label->characterType(), 9);
    EXPECT_EQ(label->textField(), label->textField());

    // Its object, made a TextField, writes text into the node's field.
    ScriptAtom constructor;
    player.makeNativeFunction(104, 0, true, &constructor);
    ScriptObject* object = player.timelineObject(label);
    object->setVariableByName("__proto__", player.member(constructor.getObject(), "prototype"), 0);
    player.invoke(textFieldNatives, 0, player.object(object), {}, true);
    object->setVariable(player.rep("text"), s("Legacy"), 0);
    EXPECT_EQ(text->field().getTextRange(0, text->field().textLength(), 13), u"Legacy");
    EXPECT_EQ(player.text(player.member(object, "length")), "6");
}

// _width and _height of a field move its far side, in whole twips, and leave its scale at
// 100; a negative size changes nothing.
TEST_F(LegacyDisplayBridgeTest, AFieldsSizeIsItsBounds)
{
    ASSERT_TRUE(loaded);
    ScriptAtom made = call(textFieldNatives, 200, rootClip, { s("sized"), n(3), n(5), n(6), n(80), n(20) });
    ASSERT_EQ(made.getType(), kTypeClip);
    auto* clip = static_cast<movie::LegacyClip*>(made.toScriptThread());
    movie::EditTextField* text = clip->node().editText();
    ASSERT_NE(text, nullptr);
    struct Case {
        movie::LegacyClip::Axis axis;
        double pixels;
        int32_t width, height;
    };
    const Case cases[] = {
        { movie::LegacyClip::X, 120, 2400, 400 },
        { movie::LegacyClip::Y, 7.56, 2400, 151 },
        { movie::LegacyClip::X, -1, 2400, 151 },
        { movie::LegacyClip::Y, 0, 2400, 0 },
    };
    for (const Case& c : cases) {
        clip->setBoundsSize(c.axis, c.pixels);
        foundation::SRECT bounds = text->field().storedBounds();
        EXPECT_EQ(bounds.xmax - bounds.xmin, c.width) << c.pixels;
        EXPECT_EQ(bounds.ymax - bounds.ymin, c.height) << c.pixels;
        EXPECT_EQ(clip->scale(movie::LegacyClip::X), 100);
        EXPECT_EQ(clip->scale(movie::LegacyClip::Y), 100);
    }
    EXPECT_EQ(clip->boundsSize(movie::LegacyClip::X), 2400);
}

// A TextField object over a field placed on the root by createTextField.
ScriptObject* makeTextField(LegacyDisplayBridgeTest& test, const char* name, int32_t depth)
{
    ScriptAtom made = test.call(textFieldNatives, 200, test.rootClip,
        { test.s(name), test.n(depth), test.n(0), test.n(0), test.n(90), test.n(40) });
    ScriptThread* clip = made.toScriptThread();
    if (!clip)
        return nullptr;
    ScriptAtom constructor;
    test.player.makeNativeFunction(104, 0, true, &constructor);
    ScriptObject* object = test.player.timelineObject(clip);
    object->setVariableByName("__proto__", test.player.member(constructor.getObject(), "prototype"), 0);
    test.player.invoke(textFieldNatives, 0, test.player.object(object), {}, true);
    return object;
}

ScriptAtom makeTextFormat(LegacyDisplayBridgeTest& test, std::vector<ScriptAtom> args)
{
    ScriptAtom formatClass;
    test.player.makeNativeFunction(110, 0, true, &formatClass);
    test.player.global()->setVariableByName("TextFormat", formatClass, 0);
    ScriptObject* object = test.player.newScriptObject(0);
    test.player.applyGlobalClassByName(object, "TextFormat", false);
    return test.player.invoke(textFormatNatives, 0, test.player.object(object), std::move(args), true);
}

TEST_F(LegacyDisplayBridgeTest, TextExtentMeasuresAsAFieldLaysOut)
{
    ASSERT_TRUE(loaded);
    ScriptAtom format = makeTextFormat(*this, { s("DejaVu Sans"), n(20) });
    std::vector<ScriptAtom> args { s("Hello") };
    NativeCallInfo info { &player, rootClip, 1, args.data(), false, ScriptAtom(), format, 43, 0, nullptr };
    textFormatNatives(info);
    ScriptObject* extent = info.result.getObject();
    ASSERT_NE(extent, nullptr);
    auto measure = [&](const char* name) { return player.toNumber(player.member(extent, name)); };
    EXPECT_EQ(root->childAtDepth(0x7EFFFFF0), nullptr);

    // A field of the same format and text lays out as wide as the measure.
    ScriptObject* field = makeTextField(*this, "same", 3);
    ASSERT_NE(field, nullptr);
    player.invoke(textFieldNatives, 105, player.object(field), { format });
    field->setVariable(player.rep("text"), s("Hello"), 0);
    double fieldWidth = player.toNumber(player.member(field, "textWidth"));
    EXPECT_GT(measure("width"), 40);
    EXPECT_LT(measure("width"), 80);
    EXPECT_NEAR(measure("width"), fieldWidth, 1);
    EXPECT_EQ(measure("textFieldWidth"), measure("width") + 4);
    EXPECT_GT(measure("ascent"), measure("descent"));
    EXPECT_GT(measure("descent"), 0);
    EXPECT_NEAR(measure("height"), measure("ascent") + measure("descent"), 4);
    EXPECT_TRUE(player.raisedErrors().empty());
}

TEST_F(LegacyDisplayBridgeTest, StyleSheetUpdateFormatsTheFieldsAgain)
{
    ASSERT_TRUE(loaded);
    ScriptObject* field = makeTextField(*this, "styled", 4);
    ASSERT_NE(field, nullptr);
    ScriptObject* sheet = player.newScriptObject(0);
    player.invoke(styleSheetNatives, 0, player.object(sheet), {}, true);
    ScriptObject* styles = player.newScriptObject(0);
    styles->setVariableByName("p", makeTextFormat(*this, { ScriptAtom(), n(18) }), 0);
    sheet->setVariableByName("_styles", player.object(styles), 0);
    field->setVariable(player.rep("html"), player.boolean(true), 0);
    field->setVariable(player.rep("styleSheet"), player.object(sheet), 0);
    field->setVariable(player.rep("htmlText"), s("<p>Styled</p>"), 0);
    auto size = [&] {
        ScriptAtom got = player.invoke(textFieldNatives, 101, player.object(field), { n(0), n(3) });
        return player.text(player.member(got.getObject(), "size"));
    };
    EXPECT_EQ(size(), "18");
    styles->setVariableByName("p", makeTextFormat(*this, { ScriptAtom(), n(30) }), 0);
    EXPECT_EQ(size(), "18");
    player.invoke(styleSheetNatives, 100, player.object(sheet));
    EXPECT_EQ(size(), "30");
}

TEST_F(LegacyDisplayBridgeTest, SnapshotsReadTheStaticTextsOfAClip)
{
    ASSERT_TRUE(loaded);
    ScriptThread* texts = rootClip->findChild(player.rep("texts"), CaseRule::Sensitive);
    ASSERT_NE(texts, nullptr);
    ScriptObject* snapshot = player.newScriptObject(0);
    std::vector<ScriptAtom> args { clipAtom(texts) };
    NativeCallInfo info { &player, rootClip, 1, args.data(), true, ScriptAtom(), player.object(snapshot), 0, 0, nullptr };
    textSnapshotNatives(info);
    ASSERT_EQ(snapshot->kind, kKindTextSnapshot);
    auto method = [&](int64_t id, std::vector<ScriptAtom> arguments = {}) {
        return player.text(player.invoke(textSnapshotNatives, id, player.object(snapshot), std::move(arguments)));
    };
    // Two texts of "Hi" then "iH" on the next line; a range that ends at the end of a line ends
    // with its line break.
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        const char* expected;
    };
    const std::vector<Case> cases = {
        { 1, {}, "8" },
        { 4, { n(0), n(8) }, "HiiHHiiH" },
        { 4, { n(1), n(3) }, "ii" },
        { 4, { n(1), n(6), player.boolean(true) }, "i\niH\nHi\n" },
        { 4, { n(-5), n(1) }, "H" },
        { 7, { n(0), s("IH"), player.boolean(false) }, "2" },
        { 7, { n(0), s("IH"), player.boolean(true) }, "-1" },
        { 7, { n(3), s("iH"), player.boolean(true) }, "6" },
        { 7, { n(8), s("H"), player.boolean(true) }, "-1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(method(c.method, c.args), c.expected) << c.method;
    // Selecting positions 1 to 4 spans both texts; the selected text joins their pieces.
    method(2, { n(1), n(5), player.boolean(true) });
    const std::vector<Case> selected = {
        { 3, { n(0), n(1) }, "false" },
        { 3, { n(0), n(2) }, "true" },
        { 3, { n(5), n(8) }, "false" },
        { 5, {}, "iiHH" },
        { 5, { player.boolean(true) }, "i\niH\nH" },
    };
    for (const Case& c : selected)
        EXPECT_EQ(method(c.method, c.args), c.expected) << c.method;
    // The fixture's font has no layout table: its glyphs have no cells to hit.
    EXPECT_EQ(method(6, { n(90), n(90), n(1000) }), "-1");
    EXPECT_TRUE(player.raisedErrors().empty());
}

} // namespace

namespace {

using namespace legacytest;

// The legacy engine over the played fixture, with the Array class content installs (for the font
// list's sort).
struct LegacyMoviePlayerTest : ::testing::Test, movie::testing::LegacyStageEngine {
    LegacyMoviePlayerTest()
    {
        if (!loaded)
            return;
        ScriptObject* global = engine->getGlobalObject(true);
        ScriptAtom asConstructor;
        ScriptAtom asNative;
        engine->getMemberByName(global, "ASconstructor", &asConstructor);
        engine->getMemberByName(global, "ASnative", &asNative);
        ScriptAtom arrayClass = callFunction(asConstructor.getObject(), { number(252), number(0) });
        global->setVariableByName("Array", arrayClass, kVarDontEnum);
        ScriptAtom binder = callFunction(asNative.getObject(), { number(4), number(0) });
        ScriptAtom prototype;
        engine->getMemberByName(arrayClass.getObject(), "prototype", &prototype);
        ScriptAtom names;
        names.initString(engine.get(), "push,pop,concat,shift,unshift,slice,join,splice,toString,sort,reverse,sortOn", 8);
        callFunction(binder.getObject(), { prototype, number(252), names, number(1) });
    }
    ScriptAtom number(double x) { return engine->newNumberAtom(x); }
    ScriptAtom callFunction(ScriptObject* function, const std::vector<ScriptAtom>& args)
    {
        for (size_t i = args.size(); i-- > 0;)
            engine->operandStack().push(args[i]);
        return engine->callMethodForResult(engine->getGlobalObject(true), ScriptAtom(), static_cast<int32_t>(args.size()),
            false, function);
    }
    ScriptAtom call(int64_t methodId, std::vector<ScriptAtom> args)
    {
        ScriptThread* root = engine->rootClip();
        engine->timelineObject(root);
        ScriptAtom self;
        self.initClip(root);
        NativeCallInfo info { engine.get(), root, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            self, methodId, 0, nullptr };
        textFieldNatives(info);
        return info.result;
    }
    uint32_t pixel(int32_t x, int32_t y) { return canvasPixel(movieHost, x, y); }
    std::string text(const ScriptAtom& value)
    {
        char* raw = engine->toCString(value);
        std::string result = raw;
        grumel::systemFree(raw);
        return result;
    }

};

// The end of a frame is the heap's safe point: an Array the frame's script let go of is freed
// there, one a clip's variable holds stays, and nothing is freed before the frame ends.
TEST_F(LegacyMoviePlayerTest, AFrameFreesTheObjectsItsScriptLetGoOf)
{
    ASSERT_TRUE(loaded);
    ScriptObject* rootObject = engine->timelineObject(engine->rootClip());
    ScriptObject* dropped = engine->newScriptArray(0);
    ScriptObject* kept = engine->newScriptArray(0);
    ScriptObjectHandle* droppedHandle = dropped->getHandle();
    ScriptObjectHandle* keptHandle = kept->getHandle();
    auto value = [](ScriptObject* object) {
        ScriptAtom atom;
        atom.initObject(object);
        return atom;
    };
    rootObject->setVariableByName("dropped", value(dropped), 0);
    rootObject->setVariableByName("kept", value(kept), 0);
    rootObject->deleteVariable(engine->intern("dropped").getStringRep());
    EXPECT_NE(droppedHandle->referent(), nullptr);

    engine->advanceFrame();
    EXPECT_EQ(droppedHandle->referent(), nullptr);
    EXPECT_EQ(keptHandle->referent(), kept);
    ScriptAtom found;
    ASSERT_TRUE(engine->getMemberByName(rootObject, "kept", &found));
    EXPECT_EQ(found.getObject(), kept);
}

TEST_F(LegacyMoviePlayerTest, DeviceFontsAreTheMachinesSortedWithoutRegardToCase)
{
    ASSERT_TRUE(loaded);
    ScriptObject* list = call(201, {}).getObject();
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    for (int32_t i = 0; i < list->getLength(); ++i) {
        ScriptAtom element;
        list->getElement(i, &element);
        names.push_back(text(element));
    }
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans"), names.end());
    auto lower = [](std::string name) {
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(lower(names[i - 1]), lower(names[i])) << names[i - 1] << " before " << names[i];
    EXPECT_TRUE(engine->raisedErrors().empty());
}

TEST_F(LegacyMoviePlayerTest, ATextFieldMadeByTheEngineIsDrawn)
{
    ASSERT_TRUE(loaded);
    ScriptAtom name;
    name.initString(engine.get(), "caption", 8);
    ScriptAtom made = call(200, { name, number(1), number(4), number(40), number(70), number(30) });
    ASSERT_EQ(made.getType(), kTypeClip);
    auto* field = static_cast<movie::LegacyClip*>(made.toScriptThread());
    ASSERT_NE(field->node().editText(), nullptr);
    std::string html = "<font face=\"DejaVu Sans\" size=\"20\">Wide text</font>";
    field->textField()->setFlags(field->textField()->flags() | legacy::TextFieldEngine::kHtml);
    field->textField()->setText(html, true);
    movieHost.render();
    std::vector<uint8_t> rgba = movieHost.display().rgba();
    int inked = 0;
    for (int32_t y = 0; y < movieHost.height(); ++y) {
        for (int32_t x = 0; x < movieHost.width(); ++x) {
            size_t i = (static_cast<size_t>(y) * static_cast<size_t>(movieHost.width()) + static_cast<size_t>(x)) * 4;
            bool dark = rgba[i] < 128 && rgba[i + 1] < 128 && rgba[i + 2] < 128;
            // Ink inside the field's box only (the fixture's own texts sit lower right).
            if (dark && x < 74 && y >= 40 && y < 70)
                ++inked;
        }
    }
    EXPECT_GT(inked, 40);
}

// An img tag naming a symbol the movie exports shows an instance of it in the field: at the
// lowest depth the field's children leave free, sized as the tag asks, its spaces from the
// field's corner (the rule of the movie's content version, 8), clipped to the field (less 3 pixels at the bottom) by a holder named after its
// depth 10000 depths above it, in a wrapped field as in a single-line one. Text set again takes
// both away; a name the movie does not export is a URL to load, not built.
TEST_F(LegacyMoviePlayerTest, AnImageTagShowsTheExportedSymbolInTheField)
{
    ASSERT_TRUE(loaded);
    struct Case {
        const char* name;
        double height;
        // Pixels of the image's column: inside it, under the field's bottom edge, beside it.
        int32_t blueY, whiteY;
        bool wrapped;
    };
    const Case cases[] = {
        { "tall", 50, 40, 45, true },
        // 20 pixels high: the image, 12 to 42, shows to 27.
        { "short", 20, 25, 28, true },
        { "single line", 50, 40, 45, false },
    };
    int32_t depth = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptAtom name;
        name.initString(engine.get(), c.name, 8);
        ScriptAtom made = call(200, { name, number(depth++), number(10), number(10), number(60), number(c.height) });
        ASSERT_EQ(made.getType(), kTypeClip);
        auto* field = static_cast<movie::LegacyClip*>(made.toScriptThread());
        // A field the engine makes has its movie's content version, as a placed one has.
        EXPECT_EQ(field->node().getContentVersion(), 8u);
        uint32_t wrapping = c.wrapped ? legacy::TextFieldEngine::kMultiline | legacy::TextFieldEngine::kWordWrap : 0;
        field->textField()->setFlags(field->textField()->flags() | legacy::TextFieldEngine::kHtml | wrapping);
        field->textField()->setText("<img src=\"Tile\" id=\"pic\" width=\"20\" height=\"30\" hspace=\"4\" vspace=\"2\">", true);
        movieHost.render();
        movie::SObject& node = field->node();
        movie::SObject* image = node.childAtDepth(0);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->name(), "pic");
        EXPECT_EQ(image->character(), movieHost.movie()->findExport("Tile"));
        movie::SObject* mask = node.childAtDepth(10000);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->name(), "clipper-o-Depth0");
        EXPECT_EQ(image->maskPartner(), mask);
        // Content version 8: the image stands its spaces from the field's corner (10 + 4, 10 + 2).
        EXPECT_EQ(pixel(15, c.blueY), 0x0000FFu);
        EXPECT_EQ(pixel(33, c.blueY), 0x0000FFu);
        EXPECT_EQ(pixel(12, c.blueY), 0xFFFFFFu);
        EXPECT_EQ(pixel(36, c.blueY), 0xFFFFFFu);
        EXPECT_EQ(pixel(24, c.whiteY), 0xFFFFFFu);
        field->textField()->setText("", true);
        EXPECT_EQ(node.childAtDepth(0), nullptr);
        EXPECT_EQ(node.childAtDepth(10000), nullptr);
    }
    EXPECT_TRUE(engine->raisedErrors().empty());
    ScriptAtom name;
    name.initString(engine.get(), "loaded", 8);
    auto* field = static_cast<movie::LegacyClip*>(
        call(200, { name, number(depth), number(10), number(10), number(60), number(40) }).toScriptThread());
    ASSERT_NE(field, nullptr);
    field->textField()->setFlags(field->textField()->flags() | legacy::TextFieldEngine::kHtml
        | legacy::TextFieldEngine::kMultiline | legacy::TextFieldEngine::kWordWrap);
    field->textField()->setText("<img src=\"Missing\">", true);
    movieHost.render();
    EXPECT_EQ(field->node().childAtDepth(0), nullptr);
    ASSERT_FALSE(engine->raisedErrors().empty());
    EXPECT_EQ(engine->raisedErrors().front().number, 1001);
    EXPECT_EQ(engine->raisedErrors().front().name, "TextField image loads");
}

} // namespace

namespace {

// What the native the link test gives the root timeline heard, a line a call.
std::vector<std::string>& heardByLink()
{
    static std::vector<std::string> heard;
    return heard;
}

} // namespace

// An "asfunction:" link of a field calls a function of the timeline holding the field, with the
// link's one argument when it has one: a native runs at once. A caller the engine did not give,
// none, or no function name calls nothing.
TEST_F(LegacyMoviePlayerTest, ALinkCallsAFunctionOfTheTimelineHoldingItsField)
{
    ASSERT_TRUE(loaded);
    heardByLink().clear();
    ScriptAtom name;
    name.initString(engine.get(), "linked", 8);
    auto* field = static_cast<movie::LegacyClip*>(
        call(200, { name, number(7), number(0), number(0), number(50), number(20) }).toScriptThread());
    ASSERT_NE(field, nullptr);
    legacy::ScriptObject* timeline = engine->timelineObject(engine->rootClip());
    engine->addNativeFunction(
        timeline, "heard",
        [](legacy::NativeCallInfo& info) {
            std::string line = "heard";
            for (int32_t i = 0; i < info.argc; ++i) {
                char* raw = info.player->toCString(info.args[i]);
                line += std::string(" ") + raw;
                grumel::systemFree(raw);
            }
            heardByLink().push_back(line);
        },
        0);
    uintptr_t caller = engine->linkCallerOf(field->node());
    ASSERT_NE(caller, 0u);
    EXPECT_EQ(engine->linkCallerOf(field->node()), caller);
    std::string argument = "a,b";
    EXPECT_TRUE(engine->callLinkFunction(caller, "heard", &argument));
    EXPECT_TRUE(engine->callLinkFunction(caller, "heard", nullptr));
    EXPECT_FALSE(engine->callLinkFunction(caller + 8, "heard", &argument));
    EXPECT_FALSE(engine->callLinkFunction(0, "heard", &argument));
    EXPECT_FALSE(engine->callLinkFunction(caller, "", &argument));
    EXPECT_EQ(heardByLink(), (std::vector<std::string> { "heard a,b", "heard" }));
    EXPECT_TRUE(engine->raisedErrors().empty());

    // A function written in the legacy language cannot run here: the link says so by name.
    ScriptAtom scripted;
    scripted.initObject(engine->newScriptFunction());
    timeline->setVariableByName("scripted", scripted, 0);
    EXPECT_TRUE(engine->callLinkFunction(caller, "scripted", &argument));
    ASSERT_EQ(engine->raisedErrors().size(), 1u);
    EXPECT_EQ(engine->raisedErrors()[0].number, 1001);
    EXPECT_EQ(engine->raisedErrors()[0].name, "asfunction: links to functions written in legacy script");
    EXPECT_TRUE(engine->actionQueue().empty());
}

// The pointer is the host's: with none (a tool that only draws frames) reading it is reported as
// not built, never answered with a position; with one, each clip reads it in its own
// coordinates (the sprite of static texts stands at 80, 80).
TEST_F(LegacyMoviePlayerTest, ThePointerIsTheHostsInEachClipsCoordinates)
{
    ASSERT_TRUE(loaded);
    constexpr int32_t kXMouse = 20;
    constexpr int32_t kYMouse = 21;
    ScriptAtom value;
    engine->getPropertyByIndex(engine->rootClip(), kXMouse, &value);
    engine->getPropertyByIndex(engine->rootClip(), kYMouse, &value);
    std::vector<std::string> names;
    for (const auto& error : engine->raisedErrors())
        names.push_back(std::to_string(error.number) + " " + error.name);
    EXPECT_EQ(names, (std::vector<std::string> { "1001 MovieClip._xmouse", "1001 MovieClip._ymouse" }));

    struct PointerHost final : movie::LegacyEngineHost {
        double timeMs() const override { return 0; }
        double frameInterval() const override { return 1000.0 / 24; }
        double nextFrameTime() const override { return 0; }
        bool pointerPosition(foundation::SPOINT* twips) const override
        {
            *twips = { 2000, 600 };
            return true;
        }
        bool startDrag(movie::SObject&, bool, const foundation::SRECT*) override { return false; }
        void stopDrag() override { }
        movie::SObject* draggedNode() const override { return nullptr; }
        void updateDrag() override { }
        movie::SObject* dropTargetOf(const movie::SObject&) const override { return nullptr; }
        void moveKeyboardFocus(movie::SObject*) override { }
        // No native of this test asks for the stage.
        legacy::LegacyStage& stage() override { std::abort(); }
        int securityContextForURL(const std::string&, int) override { return 0; }
        bool contextMayAccess(int, int) const override { return true; }
        bool grantAccess(int, const std::vector<std::string>&, bool) override { return false; }
        void pauseScriptTimeout(bool) override { }
        void restartFrameClock() override { }
        void showAlert(const std::string&, const std::string&) override { }
        legacy::CorePlayer::PlatformFacts platformFacts() const override { return {}; }
        uint64_t openTelemetrySpan() override { return 0; }
        void closeTelemetrySpan(const char*, uint64_t, const std::string&) override { }
        std::string securityContextURL(int) const override { return {}; }
        std::string resolveURL(const std::string& url, const std::string&) const override { return url; }
        std::string platformServerString(int) const override { return {}; }
        bool mayScriptHostPage(int) const override { return false; }
        bool hasHostPageContext() const override { return false; }
    } host;
    engine->setHost(&host);
    ScriptThread* texts = engine->findTargetFromRoot("texts");
    ASSERT_NE(texts, nullptr);
    const struct {
        ScriptThread* clip;
        double x, y;
    } reads[] = { { engine->rootClip(), 100, 30 }, { texts, 20, -50 } };
    for (const auto& r : reads) {
        engine->getPropertyByIndex(r.clip, kXMouse, &value);
        EXPECT_EQ(engine->toNumber(value), r.x);
        engine->getPropertyByIndex(r.clip, kYMouse, &value);
        EXPECT_EQ(engine->toNumber(value), r.y);
    }
    EXPECT_EQ(engine->raisedErrors().size(), 2u);
    engine->setHost(nullptr);
}

// The TextRenderer natives change the played movie's own text settings: the override and the
// level (5 refused, so 7 stays), and a table set by script replaces the records of its font.
TEST_F(LegacyMoviePlayerTest, TextRendererSettingsAreTheMoviesOwn)
{
    ASSERT_TRUE(loaded);
    movie::ScriptPlayer* movie = movieHost.movie();
    auto textRenderer = [&](int64_t methodId, std::vector<ScriptAtom> args) {
        NativeCallInfo info { engine.get(), engine->rootClip(), static_cast<int32_t>(args.size()), args.data(), false,
            ScriptAtom(), ScriptAtom(), methodId, 0, nullptr };
        textRendererNatives(info);
        return info.result;
    };
    auto str = [&](const char* value) {
        ScriptAtom atom;
        atom.initString(engine.get(), value, 8);
        return atom;
    };
    textRenderer(3, { str("on") });
    EXPECT_EQ(movie->antiAliasOverride(), 1);
    EXPECT_EQ(text(textRenderer(2, {})), "on");
    textRenderer(5, { number(7) });
    textRenderer(5, { number(5) });
    EXPECT_EQ(movie->maxLevel(), 7);
    EXPECT_EQ(textRenderer(4, {}).getNumber(), 7);

    ScriptObject* entry = engine->newScriptObject(0);
    entry->setVariableByName("fontSize", number(12), 0);
    entry->setVariableByName("insideCutoff", number(0.25), 0);
    ScriptObject* table = engine->newScriptArray(0);
    ScriptAtom entryAtom;
    entryAtom.initObject(entry);
    table->pushElement(entryAtom, 0);
    table->pushElement(number(3), 0);
    ScriptAtom tableAtom;
    tableAtom.initObject(table);
    for (int round = 0; round < 2; ++round)
        textRenderer(0, { str("Face"), str("bold"), str("light"), tableAtom });
    ASSERT_EQ(movie->csmTables().size(), 1u);
    const movie::ScriptPlayer::CsmTable& stored = movie->csmTables()[0];
    EXPECT_EQ(stored.fontName, "Face");
    EXPECT_EQ(stored.style, 1);
    ASSERT_EQ(stored.records.size(), 1u);
    EXPECT_EQ(stored.records[0].fontSize, 12.0f);
    EXPECT_EQ(stored.records[0].lightColor, 1);
    EXPECT_EQ(stored.records[0].insideCutoff, 0.25f);
    EXPECT_EQ(stored.records[0].outsideCutoff, -0.56f);

    textRenderer(11, { str("lcd") });
    EXPECT_EQ(textfields::distance::DistanceFieldContext::process().outputMode(), 0);
    EXPECT_EQ(text(textRenderer(10, {})), "crt");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

// A text field bound to a variable of its clip takes the variable's value when bound, when a native
// reads it and at every frame of the legacy player after the value changed; the script's text goes
// back to the variable.
TEST_F(LegacyMoviePlayerTest, AFieldBoundToAVariableFollowsItBothWays)
{
    ASSERT_TRUE(loaded);
    ScriptObject* rootObject = engine->timelineObject(engine->rootClip());
    auto str = [&](const char* value) {
        ScriptAtom atom;
        atom.initString(engine.get(), value, 8);
        return atom;
    };
    auto fieldCall = [&](const ScriptAtom& field, int64_t methodId, std::vector<ScriptAtom> args, bool construct = false) {
        ScriptAtom self;
        self.initObject(engine->timelineObject(field.toScriptThread()));
        NativeCallInfo info { engine.get(), engine->rootClip(), static_cast<int32_t>(args.size()), args.data(),
            construct, ScriptAtom(), self, methodId, 0, nullptr };
        textFieldNatives(info);
        return info.result;
    };
    // The field's object made a TextField, as content's constructor makes it.
    auto makeField = [&](const char* name, int32_t depth, int32_t y) {
        ScriptAtom made = call(200, { str(name), number(depth), number(0), number(y), number(60), number(20) });
        ScriptAtom constructor;
        engine->makeNativeFunction(104, 0, true, &constructor);
        ScriptAtom prototype;
        engine->getMemberByName(constructor.getObject(), "prototype", &prototype);
        if (made.getType() == kTypeClip) {
            engine->timelineObject(made.toScriptThread())->setVariableByName("__proto__", prototype, 0);
            fieldCall(made, 0, {}, true);
        }
        return made;
    };
    auto variable = [&](const char* name) {
        ScriptAtom value;
        engine->getVariableByPath(rootObject, str(name), &value);
        return text(value);
    };
    // The field's own text, read without the natives (which bring the binding up to date first).
    auto shown = [&](const ScriptAtom& field) {
        std::u16string units = static_cast<movie::LegacyClip*>(field.toScriptThread())->textField()->text();
        return std::string(units.begin(), units.end());
    };
    enum : int64_t { kText = 15, kSetText = 16, kVariable = 21, kSetVariable = 22 };
    rootObject->setVariableByName("score", str("12"), 0);
    ScriptAtom first = makeField("first", 1, 0);
    ScriptAtom second = makeField("second", 2, 30);
    ASSERT_EQ(first.getType(), kTypeClip);
    ASSERT_EQ(second.getType(), kTypeClip);

    // Binding takes the variable's value at once; a variable without one takes the field's text.
    fieldCall(first, kSetVariable, { str("score") });
    EXPECT_EQ(text(fieldCall(first, kText, {})), "12");
    EXPECT_EQ(text(fieldCall(first, kVariable, {})), "score");
    fieldCall(second, kSetText, { str("ready") });
    fieldCall(second, kSetVariable, { str("status") });
    EXPECT_EQ(variable("status"), "ready");

    // Two fields on one variable: the text a script gives one goes to the variable, and the other
    // shows it from the next frame.
    fieldCall(second, kSetVariable, { str("score") });
    EXPECT_EQ(shown(second), "12");
    fieldCall(first, kSetText, { str("40") });
    EXPECT_EQ(variable("score"), "40");
    EXPECT_EQ(shown(second), "12");
    engine->advanceFrame();
    EXPECT_EQ(shown(second), "40");

    // A variable changed by script reaches both fields at the next frame.
    engine->setVariableByPath(rootObject, str("score"), str("77"));
    engine->advanceFrame();
    EXPECT_EQ(shown(first), "77");
    EXPECT_EQ(shown(second), "77");

    // Unbound by null, a field keeps its text and no longer follows.
    ScriptAtom none;
    none.setNull();
    fieldCall(first, kSetVariable, { none });
    EXPECT_EQ(fieldCall(first, kVariable, {}).getType(), kTypeNull);
    engine->setVariableByPath(rootObject, str("score"), str("5"));
    engine->advanceFrame();
    EXPECT_EQ(shown(first), "77");
    EXPECT_EQ(shown(second), "5");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

namespace {

// A movie of the older script language played with its engine shows its fields' library images:
// those of the first frame, laid out before the engine existed, and those placed later. A movie
// that runs bytecode gets no engine.
TEST(HeadlessLegacyEngine, FieldsShowTheirLibraryImages)
{
    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    ASSERT_TRUE(host.load(movie::testing::readMovie("display_legacy_field_image")));
    movie::LegacyMoviePlayer* engine = host.startLegacyEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(host.startLegacyEngine(), engine);
    struct Case {
        int32_t x, y;
        uint32_t firstFrame, secondFrame;
    };
    // Each image stands 4 and 2 pixels from its field's corner, 20 by 30 pixels.
    const Case cases[] = {
        { 15, 30, 0x0000FF, 0x0000FF }, { 33, 30, 0x0000FF, 0x0000FF }, { 12, 30, 0xFFFFFF, 0xFFFFFF },
        { 36, 30, 0xFFFFFF, 0xFFFFFF }, { 15, 75, 0xFFFFFF, 0x0000FF }, { 36, 75, 0xFFFFFF, 0xFFFFFF },
    };
    host.playFrame();
    for (const Case& c : cases)
        EXPECT_EQ(canvasPixel(host, c.x, c.y), c.firstFrame) << "first frame " << c.x << "," << c.y;
    host.playFrame();
    for (const Case& c : cases)
        EXPECT_EQ(canvasPixel(host, c.x, c.y), c.secondFrame) << "second frame " << c.x << "," << c.y;
    EXPECT_TRUE(engine->raisedErrors().empty());

    movie::HeadlessMoviePlayer scripted { movie::HeadlessMoviePlayer::Options {} };
    ASSERT_TRUE(scripted.load(movie::testing::readMovie("display_script_stage")));
    EXPECT_EQ(scripted.startLegacyEngine(), nullptr);
}

// Text typed into a field bound to a variable goes to the variable at the engine's next frame,
// and from there to every other field bound to it; a later value of the variable wins over the
// typed text.
TEST(HeadlessLegacyEngine, TypedTextReachesTheVariableAndTheFieldsBoundToIt)
{
    movie::HeadlessMoviePlayer host { movie::HeadlessMoviePlayer::Options {} };
    ASSERT_TRUE(host.load(movie::testing::readMovie("display_legacy_bound_fields")));
    movie::LegacyMoviePlayer* engine = host.startLegacyEngine();
    ASSERT_NE(engine, nullptr);
    host.playFrame();
    movie::SObject* root = movie::asSObject(host.movie()->rootObject());
    auto fieldNamed = [&](const char* name) -> textfields::RichEdit* {
        for (movie::SObject* child = root->firstChild(); child; child = child->nextSibling()) {
            if (child->name() == name && child->editText())
                return &child->editText()->field();
        }
        return nullptr;
    };
    textfields::RichEdit* entry = fieldNamed("entry");
    textfields::RichEdit* mirror = fieldNamed("mirror");
    ASSERT_TRUE(entry && mirror);
    auto text = [](textfields::RichEdit* field) {
        std::u16string units = field->getTextRange(0, field->textLength(), 0);
        return std::string(units.begin(), units.end());
    };
    auto variable = [&] {
        ScriptAtom value;
        engine->getVariableByPath(engine->timelineObject(engine->rootClip()), engine->intern("name"), &value);
        return value.getType() == kTypeUndefined ? std::string("undefined") : legacy::textOfValue(engine, value);
    };
    entry->typeText(u"abc");
    EXPECT_EQ(text(mirror), "");
    host.playFrame();
    EXPECT_EQ(variable(), "abc");
    host.playFrame();
    EXPECT_EQ(text(mirror), "abc");
    EXPECT_EQ(text(entry), "abc");

    ScriptAtom value;
    value.initString(engine, "xyz", 8);
    engine->setVariableByPath(engine->timelineObject(engine->rootClip()), engine->intern("name"), value);
    host.playFrame();
    EXPECT_EQ(text(entry), "xyz");
    EXPECT_EQ(text(mirror), "xyz");
    EXPECT_TRUE(engine->raisedErrors().empty());
}

} // namespace
