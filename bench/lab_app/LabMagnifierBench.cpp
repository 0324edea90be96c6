// The laboratory played as the launcher plays it, headless at 1024 x 768, with four beakers of
// ethanol burning and boiling on the bench and the magnifier open on one of them: the welcome
// is tapped away (lab-magnifier.input), the four beakers are made through the laboratory's
// classes as the controller's factories make them (a model and a view each, 40 g of ethanol
// poured in, lit by the igniter's call and their boiling effect started), and the magnifier is
// opened on the second through the controller's zoom with a finger's touch point, as a held
// finger opens it; it draws a fresh picture of the beaker every frame. Over the frames after
// that, the frame's time is split into its parts (LabRun.h).
// Then the magnifier's draw alone: its iMagnify (a 400 x 610 transparent bitmap, the beaker
// drawn into it at twice its size through the display list's renderer, shown in the lens)
// against pixman doing the same scaled copy of the drawn stage: the beaker's 200 x 305 part of
// the frame scaled twice, bilinear, over a transparent 400 x 610 image. Each is timed in rounds
// of kDraws, the two alternating over kRounds rounds, by the CPU time of the playing thread; the
// fastest round of each counts. magnifier_over_pixman is the magnifier's time over pixman's.
// The goals: 60 frames a second on two cores (taskset -c 0,1), no heap growth, and the
// magnifier within 1.5 times pixman.

#include "api/display/DisplayNodes.h"
#include "bench/lab_app/LabRun.h"
#include "bench/lab_script/ScriptCalls.h"
#include "movie/display/DisplayCanvasRenderer.h"
#include "movie/display/DisplayList.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

namespace {

using pondrak::Atom;

// The welcome is tapped at frame 130 and the controller has started by 200, when the scene is
// made; the magnifier rests open six frames later. A boiling bubble lives up to about 550
// frames, so the bubbles on the bench grow in number for that long after the scene is made:
// the frames are measured once their number has settled, and the heap's growth over them is
// what the scene keeps, not the bubbles still coming.
constexpr int kSceneFrame = 200;
constexpr int kMeasuredFrom = 830;
constexpr int kMeasuredFrames = 600;
constexpr int kDraws = 40;
constexpr int kRounds = 7;
constexpr double kBeakerY = 537;
constexpr double kBeakerX[] = { 200, 400, 600, 800 };
// The beaker the finger holds, and the part of the stage its lens shows twice as large.
constexpr int kHeld = 1;
constexpr int kLensWidth = 400, kLensHeight = 610;

using labbench::Script;

// The document: the main timeline's script object.
Atom documentOf(player::CorePlayer& player)
{
    movie::SObject* root = player.displayPlayers().front()->mainDisplayList().root()->firstChild();
    pondrak::ScriptObject* document = root ? api::display::DisplayNodes::objectOf(root) : nullptr;
    return document ? document->toAtom() : pondrak::nullObjectAtom;
}

std::string beakerName(int index) { return "id" + std::to_string(90 + index); }

// Four beakers of ethanol, lit and boiling, made as the controller's factories make a vessel.
void makeBurningBeakers(Script& s, Atom document)
{
    Atom domain = s.get(document, "myDomain");
    Atom lab = s.get(document, "myLab");
    for (int i = 0; i < int(std::size(kBeakerX)); ++i) {
        std::string n = std::to_string(90 + i);
        s.call(domain, "cCreate", { s.str("g" + n), s.str("cGroup") });
        Atom group = s.entry(s.get(domain, "cBox"), "g" + n);
        s.call(domain, "cCreate", { s.str("d" + n), s.str("cDevice"), group, s.str("Beaker1") });
        s.call(lab, "iCreate", { s.str(beakerName(i)), s.str("iDevice"), s.entry(s.get(domain, "cBox"), "d" + n) });
        Atom view = s.entry(s.get(lab, "iBox"), beakerName(i));
        s.set(view, "x", s.num(kBeakerX[i]));
        s.set(view, "y", s.num(kBeakerY));
        Atom key = s.call(domain, "cCreatMatter", { s.str("C2H5OH"), s.num(40), s.num(25) });
        Atom portion = s.entry(s.get(domain, "cCore"), key);
        s.call(group, "cAddSub", { portion, s.num(9) });
    }
    s.call(domain, "cExist");
    for (int i = 0; i < int(std::size(kBeakerX)); ++i) {
        Atom view = s.entry(s.get(lab, "iBox"), beakerName(i));
        s.call(view, "iDoIgn", { pondrak::trueAtom });
        s.call(s.get(s.get(view, "iD"), "airBubble"), "Start");
    }
    // The magnifier opened on the second beaker as a held finger opens it: the controller's
    // zoom with the finger's touch point.
    Atom argv[1] = { pondrak::nullObjectAtom };
    Atom touch = s.core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, argv);
    s.set(touch, "touchPointID", s.num(1));
    s.set(touch, "stageX", s.num(kBeakerX[kHeld]));
    s.set(touch, "stageY", s.num(kBeakerY - 60));
    s.call(s.get(document, "pPan"), "iZoomTo", { s.entry(s.get(lab, "iBox"), beakerName(kHeld)), touch });
}

class MagnifierObserver final : public hostios::LaunchObserver {
public:
    void frameDone(int frame, hostios::PlayerRuntime&, runtime::CanvasFramePresenter& presenter) override
    {
        player::CorePlayer* player = runtime::QORRuntime::instance().player();
        player::PlayerAvmCore* core = runtime::QORRuntime::instance().scriptCore();
        if (!player || !core || player->displayPlayers().empty())
            return;
        Script s { core };
        if (frame == kSceneFrame) {
            pondrak::embed::Report report = core->runNative([&] { makeBurningBeakers(s, documentOf(*player)); });
            sceneMade = report.completed();
            sceneError = report.message;
        }
        if (frame == kMeasuredFrom)
            split.begin(presenter);
        if (frame != kMeasuredFrom + kMeasuredFrames)
            return;
        split.end(presenter, kMeasuredFrames);
        movie::DisplayCanvasRenderer* canvas = presenter.canvas();
        if (!canvas || !preparePixman(canvas->display().rgba()))
            return;
        for (int round = 0; round < kRounds; ++round) {
            magnifierSeconds = std::min(magnifierSeconds, timeMagnifier(s, *player));
            pixmanSeconds = std::min(pixmanSeconds, timePixman());
        }
        releasePixman();
    }

    static double threadSeconds()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

    // The lens's own draw of the held beaker, kDraws times; its lens must be open on it.
    double timeMagnifier(Script& s, player::CorePlayer& player)
    {
        double seconds = std::numeric_limits<double>::infinity();
        s.core->runNative([&] {
            Atom document = documentOf(player);
            Atom lens = s.get(s.get(document, "pPan"), "iZm");
            Atom beaker = s.entry(s.get(s.get(document, "myLab"), "iBox"), beakerName(kHeld));
            // An open lens rests on frame 7 (under the finger) or 13 (beside the item).
            lensFrame = s.core->atomToNumber(s.get(lens, "currentFrame"));
            lensOpen = lensFrame == 7 || lensFrame == 13;
            double begin = threadSeconds();
            for (int i = 0; i < kDraws; ++i)
                s.call(lens, "iMagnify", { beaker });
            seconds = threadSeconds() - begin;
        });
        return seconds;
    }

    // pixman's images: the drawn stage, scaled by half as a source, and the transparent lens.
    bool preparePixman(const std::vector<uint8_t>& rgba)
    {
        if (rgba.size() != size_t(1024 * 768 * 4))
            return false;
        // The frame's pixels as pixman's premultiplied ARGB (the stage is opaque).
        stage.resize(1024 * 768);
        for (size_t i = 0; i < stage.size(); ++i) {
            const uint8_t* p = &rgba[i * 4];
            stage[i] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
        source = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1024, 768, stage.data(), 1024 * 4);
        lens.assign(size_t(kLensWidth) * kLensHeight, 0);
        target = pixman_image_create_bits(PIXMAN_a8r8g8b8, kLensWidth, kLensHeight, lens.data(), kLensWidth * 4);
        pixman_transform_t half;
        pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
        pixman_image_set_transform(source, &half);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        return true;
    }

    void releasePixman()
    {
        pixman_image_unref(target);
        pixman_image_unref(source);
    }

    // pixman scaling the beaker's part of the drawn stage twice into a transparent 400 x 610
    // image, kDraws times.
    double timePixman()
    {
        // The beaker's part: centred on it, from above its rim to below its foot.
        int sourceX = int(kBeakerX[kHeld]) - kLensWidth / 4;
        int sourceY = int(kBeakerY) - kLensHeight / 2 + 20;
        double begin = threadSeconds();
        for (int i = 0; i < kDraws; ++i) {
            pixman_image_composite32(PIXMAN_OP_SRC, target, nullptr, target, 0, 0, 0, 0, 0, 0, kLensWidth, kLensHeight);
            pixman_image_composite32(PIXMAN_OP_OVER, source, nullptr, target, sourceX * 2, sourceY * 2, 0, 0, 0, 0,
                kLensWidth, kLensHeight);
        }
        return threadSeconds() - begin;
    }

    std::vector<uint32_t> stage;
    std::vector<uint32_t> lens;
    pixman_image_t* source { nullptr };
    pixman_image_t* target { nullptr };
    labbench::FrameSplit split;
    bool sceneMade { false };
    std::string sceneError;
    bool lensOpen { false };
    double lensFrame { 0 };
    // The fastest round of each.
    double magnifierSeconds { std::numeric_limits<double>::infinity() };
    double pixmanSeconds { std::numeric_limits<double>::infinity() };
};

void BM_LabBurningVesselsMagnified(benchmark::State& state)
{
    MagnifierObserver observer;
    for (auto _ : state) {
        int status = labbench::playLaboratory(kMeasuredFrom + kMeasuredFrames + 1, GLIMT_LAB_MAGNIFIER_INPUT, observer);
        if (status != 0 || !observer.sceneMade || !observer.split.measured()) {
            state.SkipWithError(("the laboratory did not play the scene: " + observer.sceneError).c_str());
            return;
        }
        if (!observer.lensOpen) {
            state.SkipWithError(("the magnifier was not open on the held beaker (its frame "
                + std::to_string(int(observer.lensFrame)) + ")").c_str());
            return;
        }
    }
    if (observer.pixmanSeconds == std::numeric_limits<double>::infinity()) {
        state.SkipWithError("the drawn stage was not there for pixman's copy");
        return;
    }
    observer.split.report(state);
    state.counters["magnifier_draw_ms"] = observer.magnifierSeconds * 1e3 / kDraws;
    state.counters["pixman_scale_ms"] = observer.pixmanSeconds * 1e3 / kDraws;
    if (observer.pixmanSeconds > 0)
        state.counters["magnifier_over_pixman"] = observer.magnifierSeconds / observer.pixmanSeconds;
}
BENCHMARK(BM_LabBurningVesselsMagnified)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace
