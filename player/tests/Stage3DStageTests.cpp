#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayPlayer.h"
#include "player/tests/Stage3DTestSupport.h"
#include "player/view/GLDisplayContext.h"
#include "player/view/SoftwareDisplayList.h"
#include "render/software/ShapeNode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// The Stage3D's view shows a display player that the software renderer draws into a 64 by 64
// canvas over a grey background, with a blue bar (a sprite) across it: the context's presented
// frames lie beneath the stage's nodes.
class Stage3DOnStageTest : public Stage3DTest {
protected:
    static constexpr uint32_t kBackground = 0xFF808080;
    static constexpr uint32_t kBar = 0xFF0000FF;

    void SetUp() override
    {
        display.setBackgroundColor(kBackground);
        canvas.attach({ 0, 64 * 20, 0, 64 * 20 }, 10);
        canvas.renderer().setRoot(&root);
        root.addChild()->rect(20, 0, 26, 64, kBar);
        Stage3DTest::SetUp();
        context.player = player;
        list.setView(view.get());
    }
    void TearDown() override
    {
        list.setView(nullptr);
        Stage3DTest::TearDown();
        view.reset();
    }
    ViewDisplayList* displayList() override { return &list; }

    // Places the Stage3D at (x, y) and draws the 32 by 32 triangle into its context's back
    // buffer, presented when asked.
    bool drawTriangleAt(int32_t x, int32_t y, bool present)
    {
        Atom context = stage3D->context()->toAtom();
        return run([&](Calls& call, Atom stage) {
            call.set(stage, "x", call.number(x));
            call.set(stage, "y", call.number(y));
            drawTriangle(call, context, 32);
            if (present)
                call(context, "present");
        }).completed();
    }
    // One frame: the player renders the view, then the host draws the canvas.
    void frame()
    {
        view->render();
        canvas.render();
        pixels = canvas.display().rgba();
    }
    // 0xAARRGGBB of the canvas.
    uint32_t pixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = &pixels[(size_t(y) * 64 + size_t(x)) * 4];
        return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    // Pixels that differ from the stage with the triangle's 32 by 32 frame at (left, top), or
    // with none for a negative left; the triangle's diagonal is left out.
    int differingPixels(int32_t left, int32_t top) const
    {
        int differing = 0;
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                int32_t u = x - left, v = y - top;
                bool inFrame = left >= 0 && u >= 0 && u < 32 && v >= 0 && v < 32;
                if (inFrame && u == v && !(x >= 20 && x < 26))
                    continue;
                uint32_t expected = x >= 20 && x < 26 ? kBar : !inFrame ? kBackground : u < v ? 0xFF00FF00 : 0xFFFF0000;
                differing += pixel(x, y) != expected;
            }
        }
        return differing;
    }

    movie::PlayerContext context {};
    movie::DisplayPlayer display { nullptr, &context };
    movie::DisplayCanvasRenderer canvas { display, {} };
    glimt::render::ShapeNode root;
    SoftwareDisplayList list { display };
    std::vector<uint8_t> pixels;
};

// Nothing shows before the first present; the presented triangle then lies at the Stage3D's
// place beneath the bar, follows x and y (the old place shows the background again), hides with
// visible and goes with the context.
TEST_F(Stage3DOnStageTest, PresentedFramesLieBeneathTheStageAtTheStage3DsPlace)
{
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    Atom context = stage3D->context()->toAtom();
    ASSERT_TRUE(drawTriangleAt(8, 4, false));
    frame();
    EXPECT_EQ(differingPixels(-1, 0), 0) << "drawn but not presented";

    ASSERT_TRUE(run([&](Calls& call, Atom) { call(context, "present"); }).completed());
    frame();
    EXPECT_EQ(differingPixels(8, 4), 0) << std::hex << pixel(9, 30) << " " << pixel(30, 5);

    struct Step {
        const char* name;
        const char* property;
        Atom value;
        int32_t left, top;
    };
    const Step steps[] = {
        { "moved right", "x", core->doubleToAtom(30), 30, 4 },
        { "moved down", "y", core->doubleToAtom(20), 30, 20 },
        { "hidden", "visible", pondrak::falseAtom, -1, 0 },
        { "shown", "visible", pondrak::trueAtom, 30, 20 },
    };
    for (const Step& step : steps) {
        ASSERT_TRUE(run([&](Calls& call, Atom stage) { call.set(stage, step.property, step.value); }).completed());
        frame();
        EXPECT_EQ(differingPixels(step.left, step.top), 0) << step.name;
    }
    ASSERT_TRUE(run([&](Calls& call, Atom) { call(context, "dispose", pondrak::falseAtom); }).completed());
    frame();
    EXPECT_EQ(differingPixels(-1, 0), 0) << "disposed";
}

// A constrained context stays within the view (64 by 64 here): a position or a back buffer
// that reaches beyond it is Error 3723, one that touches its edges is not. Other profiles may
// reach beyond it.
TEST_F(Stage3DTest, ConstrainedContextsStayWithinTheView)
{
    listen();
    ASSERT_TRUE(run([](Calls& c, Atom s) { c(s, "requestContext3D", c.text("auto"), c.text("baselineConstrained")); })
                    .completed());
    player->idle(false);
    if (!stage3D->context())
        GTEST_SKIP() << "no context: " << scripts.text(core, "stage3DEvents");
    struct Case {
        const char* name;
        std::function<void(Calls&, Atom stage, Atom context)> work;
        int32_t error;
    };
    auto configure = [](Calls& c, Atom context, int32_t size) {
        c(context, "configureBackBuffer", c.integer(size), c.integer(size), c.integer(0));
    };
    const Case cases[] = {
        { "32 at 0, 0", [&](Calls& c, Atom, Atom x) { configure(c, x, 32); }, 0 },
        { "to the right edge", [](Calls& c, Atom s, Atom) { c.set(s, "x", c.number(32)); }, 0 },
        { "past the right edge", [](Calls& c, Atom s, Atom) { c.set(s, "x", c.number(33)); }, 3723 },
        { "back at 0", [](Calls& c, Atom s, Atom) { c.set(s, "x", c.number(0)); }, 0 },
        { "above the top", [](Calls& c, Atom s, Atom) { c.set(s, "y", c.number(-1)); }, 3723 },
        { "back at the top", [](Calls& c, Atom s, Atom) { c.set(s, "y", c.number(0)); }, 0 },
        { "a back buffer of the view's size", [&](Calls& c, Atom, Atom x) { configure(c, x, 64); }, 0 },
        { "a larger back buffer", [&](Calls& c, Atom, Atom x) { configure(c, x, 128); }, 3723 },
        { "hidden, it may lie anywhere",
            [](Calls& c, Atom s, Atom) {
                c.set(s, "visible", pondrak::falseAtom);
                c.set(s, "x", c.number(500));
            },
            0 },
    };
    for (const Case& c : cases) {
        pondrak::embed::Report report = run([&](Calls& call, Atom stage) {
            c.work(call, stage, call.get(stage, "context3D"));
        });
        EXPECT_EQ(report.errorNumber, c.error) << c.name << ": " << report.message;
    }

    // A baseline context is not held to the view.
    ASSERT_TRUE(run([](Calls& c, Atom s) {
        c.set(s, "visible", pondrak::trueAtom);
        c(s, "requestContext3D");
    }).completed());
    player->idle(false);
    ASSERT_NE(stage3D->context(), nullptr);
    pondrak::embed::Report wide = run([&](Calls& call, Atom stage) { configure(call, call.get(stage, "context3D"), 128); });
    EXPECT_EQ(wide.errorNumber, 0) << wide.message;
}

// A client whose hardware display presents through GL while `gl` is set (a quiet software
// display otherwise, and whenever GL is missing).
class SwitchingClient : public QuietClient {
public:
    explicit SwitchingClient(bool& gl)
        : m_gl(gl)
    {
    }
    DisplayContext* createDisplayContext(bool hardware, uint32_t, int32_t width, int32_t height, int32_t, int32_t) override
    {
        std::string reason;
        if (hardware && m_gl) {
            if (std::unique_ptr<GLDisplayContext> display = GLDisplayContext::createHeadless(width, height, reason))
                return display.release();
        }
        return new QuietDisplay;
    }

private:
    bool& m_gl;
};

// The same stage with a half-transparent ellipse over the Stage3D, presented through GL (the
// back buffer composited in GL beneath the transparent stage picture) and drawn by the software
// renderer alone (the back buffer read back beneath the stage's nodes).
class GLDisplayTest : public Stage3DOnStageTest {
protected:
    void SetUp() override
    {
        root.addChild()->ellipse(4, 2, 44, 34, 0x80FFFF00);
        Stage3DOnStageTest::SetUp();
    }
    std::unique_ptr<ViewClient> makeClient() override { return std::make_unique<SwitchingClient>(useGL); }

    // Attaches a new display of the kind asked for; false when the view has no GL display
    // after asking for one.
    bool showOn(bool gl)
    {
        useGL = gl;
        if (gl == (list.glDisplay() != nullptr)) {
            canvas.setTransparentStage(gl);
            return true;
        }
        view->releaseDisplay();
        view->updateDisplay(false);
        canvas.setTransparentStage(gl);
        return !gl || list.glDisplay();
    }
    // One frame through whichever display the view has.
    void presentedFrame()
    {
        view->render();
        canvas.render();
        if (list.glDisplay())
            ASSERT_TRUE(list.presentThroughGL(*canvas.display().canvas(), canvas.backgroundColor(), pixels));
        else
            pixels = canvas.display().rgba();
    }
    // The largest difference of one channel between two frames.
    static int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        if (a.size() != b.size())
            return 256;
        int largest = 0;
        for (size_t i = 0; i < a.size(); ++i)
            largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
        return largest;
    }

    bool useGL { true };
};

TEST_F(GLDisplayTest, GLPresentationMatchesTheSoftwareRenderer)
{
    if (!list.glDisplay())
        GTEST_SKIP() << "no GL display here";
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    Atom context = stage3D->context()->toAtom();
    ASSERT_TRUE(run([&](Calls& call, Atom stage) {
        call.set(stage, "x", call.number(8));
        call.set(stage, "y", call.number(4));
    }).completed());
    struct Step {
        const char* what;
        bool triangle;
    };
    const Step steps[] = { { "without a Stage3D frame", false }, { "with a triangle presented", true } };
    std::vector<uint8_t> frames[2][2];
    for (int gl = 1; gl >= 0; --gl) {
        ASSERT_TRUE(showOn(gl == 1)) << "the GL display went";
        for (size_t i = 0; i < 2; ++i) {
            pondrak::embed::Report drawn = run([&](Calls& call, Atom stage) {
                call.set(stage, "visible", steps[i].triangle ? pondrak::trueAtom : pondrak::falseAtom);
                if (steps[i].triangle) {
                    drawTriangle(call, context, 32);
                    call(context, "present");
                }
            });
            ASSERT_TRUE(drawn.completed()) << steps[i].what << " (gl " << gl << "): " << drawn.message;
            presentedFrame();
            frames[gl][i] = pixels;
        }
    }
    for (size_t i = 0; i < 2; ++i) {
        ASSERT_EQ(frames[1][i].size(), 64u * 64 * 4) << steps[i].what;
        EXPECT_LE(largestDifference(frames[1][i], frames[0][i]), 1) << steps[i].what;
    }
    // The frame drawn in software is the one the stage test expects: the comparison is not
    // between two empty frames.
    EXPECT_NE(frames[0][1], frames[0][0]);
}

// The GL display's context is lost: the view makes a new display at its next update, the
// Stage3D's context is disposed and "context3DCreate" comes again with a new one, whose script
// uploads and draws anew; the frames through the new display are what they were.
TEST_F(GLDisplayTest, ALostDisplayIsMadeAgainAndTheStage3DContextCreatedAnew)
{
    if (!list.glDisplay())
        GTEST_SKIP() << "no GL display here";
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    Context3DObject* first = stage3D->context();
    ASSERT_TRUE(drawTriangleAt(8, 4, true));
    presentedFrame();
    std::vector<uint8_t> before = pixels;
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "context3DCreate ");

    GLDisplayContext* lostDisplay = list.glDisplay();
    lostDisplay->sharedGLContext()->markLost();
    EXPECT_FALSE(lostDisplay->isTargetValid());
    view->updateDisplay(false);
    ASSERT_NE(list.glDisplay(), nullptr) << "no GL display after the loss";
    EXPECT_TRUE(list.glDisplay()->isTargetValid());
    // The context drawn through the lost display went; a new one is asked for.
    EXPECT_EQ(stage3D->context(), nullptr);
    EXPECT_TRUE(stage3D->isRequestPending());
    player->idle(false);
    ASSERT_NE(stage3D->context(), nullptr) << scripts.text(core, "stage3DEvents");
    EXPECT_NE(stage3D->context(), first);
    EXPECT_EQ(scripts.text(core, "stage3DEvents"), "context3DCreate context3DCreate ");
    std::string driverInfo;
    ASSERT_TRUE(run([&](Calls& call, Atom) {
        driverInfo = PlayerAvmCore::utf8(core->atomToString(call.get(first->toAtom(), "driverInfo")));
    }).completed());
    EXPECT_EQ(driverInfo, "Disposed");

    ASSERT_TRUE(drawTriangleAt(8, 4, true));
    presentedFrame();
    EXPECT_LE(largestDifference(pixels, before), 1);
}

// The stage drawn by the display's GPU drawing (the display list painted in GL into the
// display's picture texture): its context is lost, the view makes a new display at its next
// update, and the next frame, painted whole through the new display's drawing, has the pixels
// the lost display showed.
TEST_F(GLDisplayTest, ALostDisplayDrawingTheStageInGLIsMadeAgainWithTheSamePixels)
{
    GLDisplayContext* first = list.glDisplay();
    if (!first)
        GTEST_SKIP() << "no GL display here";
    canvas.setTransparentStage(true);
    // One frame as the host presents it: the display list painted through the display's GPU
    // drawing, composed without uploading the canvas.
    auto paintedFrame = [&]() -> bool {
        view->render();
        GLDisplayContext* display = list.glDisplay();
        if (!display)
            return false;
        glimt::render::GPUDrawingContext* painter = display->displayListPainter(64, 64);
        if (!painter)
            return false;
        canvas.renderer().setRasterPainter(painter);
        canvas.render();
        painter->endFrame();
        bool presented = list.presentThroughGL(*canvas.display().canvas(), canvas.backgroundColor(), pixels, true);
        canvas.renderer().setRasterPainter(nullptr);
        return presented;
    };
    if (!first->displayListPainter(64, 64))
        GTEST_SKIP() << "no GPU drawing on this GL";
    ASSERT_TRUE(paintedFrame());
    std::vector<uint8_t> before = pixels;
    ASSERT_EQ(before.size(), 64u * 64 * 4);
    EXPECT_NE(pixel(30, 20), kBackground) << "the ellipse is drawn";
    EXPECT_EQ(pixel(2, 60), kBackground);

    first->sharedGLContext()->markLost();
    EXPECT_FALSE(first->isTargetValid());
    view->updateDisplay(false);
    GLDisplayContext* second = list.glDisplay();
    ASSERT_NE(second, nullptr) << "no GL display after the loss";
    EXPECT_TRUE(second->isTargetValid());
    EXPECT_NE(second->shareGroup(), uint64_t(0));

    pixels.clear();
    ASSERT_TRUE(paintedFrame());
    EXPECT_EQ(pixels, before);
}

// A hardware display of another size than the stage picture (a window made larger than the
// stage): the frame is drawn by the software renderer, and the Stage3D's back buffer, kept in GL
// for that display, is read back beneath the stage's nodes.
class WideGLClient : public SwitchingClient {
public:
    explicit WideGLClient(bool& gl)
        : SwitchingClient(gl)
    {
    }
    foundation::SRECT displayRect() override { return { 0, 80, 0, 64 }; }
};

class GLDisplayOfAnotherSizeTest : public Stage3DOnStageTest {
protected:
    std::unique_ptr<ViewClient> makeClient() override { return std::make_unique<WideGLClient>(useGL); }
    bool useGL { true };
};

TEST_F(GLDisplayOfAnotherSizeTest, Stage3DFramesShowInTheSoftwareFrame)
{
    if (!list.glDisplay())
        GTEST_SKIP() << "no GL display here";
    EXPECT_FALSE(list.composesInGL());
    std::string reason;
    if (!makeContext(reason))
        GTEST_SKIP() << "no context: " << reason;
    ASSERT_TRUE(drawTriangleAt(8, 4, true));
    ASSERT_NE(view->stage3DLayer().shownSharedFrame(), nullptr) << "the back buffer is not kept in GL";
    frame();
    EXPECT_EQ(differingPixels(8, 4), 0) << std::hex << pixel(9, 30) << " " << pixel(30, 5);
    ASSERT_TRUE(run([&](Calls& call, Atom stage) { call.set(stage, "x", call.number(30)); }).completed());
    frame();
    EXPECT_EQ(differingPixels(30, 4), 0) << "moved right";
}

} // namespace
} // namespace player::testing
