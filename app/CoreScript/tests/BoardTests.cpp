// The widgets over the bench's items in the headless player: the control board's page for each
// kind of item, its fades and buttons, the ring's heat readout; the stand's ring dragged along
// its rod within its limits, its gauze put on and pressed off; the magnifying lens over a held
// vessel at two and four times its size, its picture against the vessel drawn unscaled.

#include "LabBench.h"

#include "player/input/TouchDispatcher.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;

class LabBoard : public LabBench {
protected:
    const char* controllerClass() const override { return "lab.test.HandPan"; }
    void SetUp() override
    {
        LabBench::SetUp();
        inPlayer([&] {
            build();
            set(pan, "bench", lab);
            Atom main = timeline()->toAtom();
            set(main, "myLab", lab);
            set(main, "pPan", pan);
        });
    }
    Atom board() { return get(lab, "iCtrl"); }
    // A connecting tube on the bench, as the controller makes one for the board's tube button.
    Atom tube()
    {
        std::string n = std::to_string(count++);
        call(domain, "cCreate", { str("d" + n), str("cTube"), nullObjectAtom, str("Tube") });
        call(lab, "iCreate", { str("id" + n), str("iTube"), entry(get(domain, "cBox"), "d" + n) });
        return entry(get(lab, "iBox"), "id" + n);
    }
    void select(Atom item) { set(lab, "iSelected", item); }
    void press(Atom target)
    {
        call(target, "dispatchEvent", { construct("glimt.events.MouseEvent", { str("mouseDown") }) });
    }
    std::string label(Atom clip) { return textOf(get(clip, "currentLabel")); }
    double frame(Atom clip) { return number(clip, "currentFrame"); }
    // A point of a clip's own space on the stage.
    std::pair<double, double> onStage(Atom clip, double x, double y)
    {
        Atom point = call(clip, "localToGlobal", { construct("glimt.geom.Point", { num(x), num(y) }) });
        return { number(point, "x"), number(point, "y") };
    }
    // A stand-in item of a kind the bench fixture does not make.
    Atom standIn(const char* type, double x, double y)
    {
        Atom item = construct("Object", {});
        set(item, "iType", str(type));
        set(item, "x", num(x));
        set(item, "y", num(y));
        return item;
    }
    // A touch record as the host reports it, in stage pixels.
    void touch(uint8_t phase, int32_t id, double x, double y)
    {
        input::TouchEventData data;
        data.timestamp = uint64_t(m_now);
        data.touchPointID = id;
        data.isPrimaryTouchPoint = id == 1;
        data.x = float(x);
        data.y = float(y);
        data.phase = phase;
        view->touch(data);
    }
    // A touch event as the controller hands one to the lens: the vessel's own, kept from a
    // finger put down on it (and lifted, so that the vessel stays where it is).
    Atom touchEvent(Atom vessel, int32_t id, double x, double y)
    {
        touch(input::kTouchBegin, id, x, y);
        touch(input::kTouchEnd, id, x, y);
        Atom event = nullObjectAtom;
        inPlayer([&] {
            event = get(vessel, "iTouchEvent");
            EXPECT_NEAR(number(event, "stageX"), x, 0.25);
            EXPECT_NEAR(number(event, "stageY"), y, 0.25);
        });
        return event;
    }
};

// Each kind of item opens the board on its own page, placed on the item; the board fades in.
TEST_F(LabBoard, EachKindOfItemGetsItsPage)
{
    inPlayer([&] {
        struct Case {
            const char* kind;
            const char* type;
            const char* page;
        };
        const Case cases[] = {
            { "iDevice", "Beaker1", "TT" },
            { "iDevice", "Beaker2", "TT" },
            { "iDevice", "TT", "TT" },
            { "iDevice", "Funnel", "Funnel" },
            { "iDevice", "Watch", "Funnel" },
            { "iHeater2", "Heater", "Heater" },
            { "iHeater1", "Heater", "Heater" },
            { "iStructure", "SteelStand", "SteelStand" },
            { "iTripod", "Tripod", "Tripod" },
            { nullptr, "Dropper", "Dropper" },
            { nullptr, "Bowl", "Funnel" },
            { nullptr, "Mystery", "TT" },
        };
        double x = 200;
        for (const Case& c : cases) {
            x += 40;
            Atom made = c.kind ? item(c.kind, c.type, x, 600) : standIn(c.type, x, 600);
            select(made);
            EXPECT_EQ(label(board()), c.page) << c.type;
            EXPECT_EQ(number(board(), "x"), x) << c.type;
            EXPECT_EQ(number(board(), "y"), 600) << c.type;
            EXPECT_EQ(get(board(), "iDv"), made) << c.type;
        }
        // The stand's ring: its page, and with no heater under the stand the first frame.
        Atom stand = item("iStructure", "SteelStand", 500, 650);
        select(get(stand, "iSr"));
        EXPECT_EQ(label(board()), "SteelRing");
        call(board(), "iProg");
        EXPECT_EQ(frame(board()), 1);
    });
}

// Rows: what happens to the board, then the frames played, and how it stands after them.
TEST_F(LabBoard, TheBoardFadesInAndOutByATenthAFrame)
{
    Atom beaker = nullObjectAtom;
    inPlayer([&] { beaker = item("iDevice", "Beaker1", 400, 600); });
    struct Case {
        const char* what;
        std::function<void()> act;
        int frames;
        double alpha;
        bool visible;
    };
    // Alpha is kept in 256ths, each step cut towards zero: a tenth adds 25 of them and takes
    // 26 away, and a full fade-in ends one step past 1.
    const std::vector<Case> cases = {
        { "a hidden board told of no item", [&] { select(nullObjectAtom); }, 3, 0, false },
        { "selected: three frames in", [&] { select(beaker); }, 3, 75 / 256.0, true },
        { "and on to full", [] {}, 9, 275 / 256.0, true },
        { "deselected: four frames out", [&] { select(nullObjectAtom); }, 4, 171 / 256.0, true },
        { "selected again during the fade-out", [&] { select(beaker); }, 2, 221 / 256.0, true },
        { "deselected to the end", [&] { select(nullObjectAtom); }, 12, -12 / 256.0, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] { c.act(); });
        frames(c.frames);
        inPlayer([&] {
            EXPECT_EQ(number(board(), "alpha"), c.alpha) << c.what;
            EXPECT_EQ(get(board(), "visible") == trueAtom, c.visible) << c.what;
        });
    }
    // Once out, the board no longer runs: its alpha stays where it is put.
    inPlayer([&] { set(board(), "alpha", num(0.5)); });
    frames(2);
    inPlayer([&] { EXPECT_EQ(number(board(), "alpha"), 128 / 256.0); });
}

// Rows: the item, the button pressed and what must hold after it. Clear, light and tube close
// the board at once; store only turns the page; delete leaves the selection to the deleted item.
TEST_F(LabBoard, ButtonsActOnTheItemAndCloseTheBoard)
{
    inPlayer([&] {
        struct Case {
            const char* what;
            const char* kind;
            const char* type;
            const char* button;
            const char* selection; // "closed", "kept", or "" where the item's own delete decides
            std::function<void(Atom item)> check;
        };
        const std::vector<Case> cases = {
            { "clear a beaker", "iDevice", "Beaker1", "btnClear", "closed",
                [&](Atom) { EXPECT_NE(reportText().find("Remove all substances"), std::string::npos) << reportText(); } },
            { "a tube from a beaker", "iDevice", "Beaker1", "btnTube", "closed",
                [&](Atom made) {
                    EXPECT_EQ(number(pan, "tubes"), 1);
                    EXPECT_EQ(get(lab, "iDoLink1"), made);
                } },
            { "a tube from a funnel", "iDevice", "Funnel", "btnTube", "closed",
                [&](Atom made) {
                    EXPECT_EQ(number(pan, "tubes"), 2);
                    EXPECT_EQ(get(lab, "iDoLink1"), made);
                } },
            { "store a beaker", "iDevice", "Beaker1", "btnStore", "kept",
                [&](Atom) { EXPECT_EQ(label(board()), "Save"); } },
            { "light a burner", "iHeater2", "Heater", "btnLit", "closed",
                [&](Atom made) {
                    EXPECT_EQ(get(made, "iIsIgn"), trueAtom);
                    EXPECT_EQ(frame(get(board(), "movLit")), 2);
                } },
            { "delete a tripod", "iTripod", "Tripod", "btnClose", "",
                [&](Atom made) { EXPECT_EQ(get(made, "iLife"), falseAtom); } },
            { "delete a beaker", "iDevice", "Beaker1", "btnClose", "",
                [&](Atom made) { EXPECT_EQ(get(made, "iLife"), falseAtom); } },
        };
        for (const Case& c : cases) {
            Atom made = item(c.kind, c.type, 500, 600);
            select(made);
            Atom button = get(board(), c.button);
            ASSERT_TRUE(pondrak::isObjectAtom(button)) << c.what;
            set(lab, "iTheLink", tube());
            press(button);
            if (*c.selection)
                EXPECT_EQ(get(lab, "iSelected"), std::string(c.selection) == "closed" ? nullObjectAtom : made) << c.what;
            c.check(made);
        }
        // Pressing the lit burner's button puts it out.
        Atom burner = item("iHeater2", "Heater", 300, 600);
        call(burner, "iDoIgn", { trueAtom });
        select(burner);
        EXPECT_EQ(frame(get(board(), "movLit")), 2);
        press(get(board(), "btnLit"));
        EXPECT_EQ(get(burner, "iIsIgn"), falseAtom);
    });
}

// The readout follows the dragged ring and reads the heat at its height from the heater under
// the stand; near the left edge it moves right onto its second background.
TEST_F(LabBoard, TheRingsReadoutShowsTheHeatAtItsHeight)
{
    inPlayer([&] {
        struct Case {
            const char* heaterKind; // null: nothing under the stand
            double standX, ringY;
            bool dragged;
            const char* text; // the readout's text after the frame
            int boardFrame;   // the background's frame; 0: the board shows its first frame
        };
        const Case cases[] = {
            { "iHeater2", 500, -163, true, "1000\u00B0C", 1 },
            { "iHeater2", 500, -263, true, "717\u00B0C", 1 },
            { "iHeater2", 500, -340, true, "352\u00B0C", 1 },
            { "iHeater2", 500, -130, true, "964\u00B0C", 1 },
            // Not dragged: the text keeps what it read last.
            { "iHeater2", 500, -200, false, "964\u00B0C", 1 },
            { "iHeater1", 500, -163, true, "500\u00B0C", 1 },
            { "iHeater1", 200, -340, true, "176\u00B0C", 2 },
            { nullptr, 500, -200, true, "", 0 },
        };
        for (const Case& c : cases) {
            Atom stand = item("iStructure", "SteelStand", c.standX, 650);
            if (c.heaterKind)
                call(lab, "iLink", { stand, item(c.heaterKind, "Heater", 0, 0), num(1) });
            Atom ring = get(stand, "iSr");
            Atom drawing = get(stand, "Device_1");
            select(ring);
            set(ring, "iMove", c.dragged ? trueAtom : falseAtom);
            set(ring, "y", num(c.ringY));
            call(board(), "iProg");
            std::string what = std::string(c.heaterKind ? c.heaterKind : "no heater") + " at " + std::to_string(c.ringY);
            EXPECT_DOUBLE_EQ(number(board(), "y"), c.ringY * number(drawing, "scaleY") + 650 + 45) << what;
            if (c.boardFrame == 0) {
                EXPECT_EQ(frame(board()), 1) << what;
                continue;
            }
            EXPECT_EQ(textOf(get(get(board(), "txtNum"), "text")), c.text) << what;
            EXPECT_EQ(label(board()), "SteelRing") << what;
            EXPECT_EQ(frame(get(board(), "Board")), c.boardFrame) << what;
            double shift = c.boardFrame == 2 ? 400 : 0;
            EXPECT_DOUBLE_EQ(number(board(), "x"), c.standX + (-90 + shift) * number(drawing, "scaleX")) << what;
        }
    });
}

// The ring dragged by the mouse: along the rod only, between its top and bottom; the board opens
// on it, the stand keeps what the ring holds with it, and the release closes the board.
TEST_F(LabBoard, TheRingIsDraggedWithinItsLimits)
{
    Atom stand = nullObjectAtom, ring = nullObjectAtom, tube = nullObjectAtom;
    std::pair<double, double> grip;
    double scale = 0, follow = 0, held = 0;
    inPlayer([&] {
        stand = item("iStructure", "SteelStand", 500, 650);
        ring = get(stand, "iSr");
        tube = item("iDevice", "TT", 0, 0);
        call(lab, "iLink", { stand, tube, num(2) });
        grip = onStage(ring, 50, 0);
        // Stage pixels a unit of the ring's travel, and how far what it holds moves a unit.
        scale = onStage(ring, 50, 100).second / 100 - grip.second / 100;
        follow = number(get(stand, "Device_1"), "scaleY") * core->atomToNumber(call(get(global->toAtom(), "Window"), "getRes"));
        held = number(tube, "y");
    });
    view->mouseMove(int32_t(grip.first), int32_t(grip.second));
    view->mouseDown(int32_t(grip.first), int32_t(grip.second), 1);
    inPlayer([&] {
        EXPECT_EQ(get(ring, "iMove"), trueAtom);
        EXPECT_EQ(get(lab, "iSelected"), ring);
    });
    struct Case {
        const char* what;
        double x, y; // the mouse on the stage
        double ringY;
    };
    const Case cases[] = {
        { "up a little", grip.first, grip.second - 40, -200 - 40 / scale },
        { "far above the top", grip.first, 10, -340 },
        { "far below the bottom", grip.first, 760, -130 },
        { "sideways", grip.first + 300, grip.second, -200 },
    };
    for (const Case& c : cases) {
        view->mouseMove(int32_t(c.x), int32_t(c.y));
        frames(1);
        inPlayer([&] {
            EXPECT_NEAR(number(ring, "y"), c.ringY, 1 / scale + 1e-9) << c.what;
            EXPECT_EQ(number(ring, "x"), -90) << c.what;
            // The stand re-lays what the ring holds as the ring moves.
            EXPECT_NEAR(number(tube, "y") - held, (number(ring, "y") + 200) * follow, 1e-6) << c.what;
        });
    }
    view->mouseMove(int32_t(grip.first), 10);
    view->mouseUp(int32_t(grip.first), 10, 1);
    inPlayer([&] {
        EXPECT_EQ(get(ring, "iMove"), falseAtom);
        EXPECT_EQ(get(lab, "iSelected"), nullObjectAtom);
        EXPECT_EQ(number(ring, "y"), -340);
        EXPECT_NEAR(number(tube, "y") - held, -140 * follow, 1e-6);
    });
    // After the release the mouse no longer moves it.
    view->mouseMove(int32_t(grip.first), int32_t(grip.second));
    frames(1);
    inPlayer([&] { EXPECT_EQ(number(ring, "y"), -340); });
    // A press while the ring is already selected does not select it again: the board keeps the
    // page it was turned to.
    inPlayer([&] {
        select(ring);
        call(board(), "iStore", { nullObjectAtom });
        call(ring, "startDrag_press", { nullObjectAtom });
        EXPECT_EQ(get(lab, "iSelected"), ring);
        EXPECT_EQ(label(board()), "Save");
        call(ring, "stopDrag_press", { nullObjectAtom });
        EXPECT_EQ(get(lab, "iSelected"), nullObjectAtom);
    });
}

// The gauze: put on the ring, shown; a press on it takes it off. Deleting the ring takes it off
// the stand and closes the board.
TEST_F(LabBoard, TheRingCarriesAndDropsItsGauze)
{
    inPlayer([&] {
        Atom stand = item("iStructure", "SteelStand", 500, 650);
        Atom ring = get(stand, "iSr");
        Atom gauze = get(ring, "iAwgs");
        EXPECT_EQ(get(gauze, "parent"), ring);
        EXPECT_EQ(number(gauze, "x"), 68);
        EXPECT_EQ(get(gauze, "iStl"), ring);
        struct Case {
            const char* what;
            std::function<void()> act;
            bool carried;
        };
        const std::vector<Case> cases = {
            { "at first", [] {}, false },
            { "put on", [&] { call(ring, "iDoAwg", { trueAtom }); }, true },
            { "put on again", [&] { call(ring, "iDoAwg", { num(1) }); }, true },
            { "pressed off", [&] { press(gauze); }, false },
            { "put on by any true value", [&] { call(ring, "iDoAwg", { str("yes") }); }, true },
            { "taken off", [&] { call(ring, "iDoAwg", { falseAtom }); }, false },
        };
        for (const Case& c : cases) {
            c.act();
            EXPECT_EQ(get(ring, "iIsAwg"), c.carried ? trueAtom : falseAtom) << c.what;
            EXPECT_EQ(frame(gauze), c.carried ? 2 : 1) << c.what;
        }
        select(ring);
        call(ring, "iDelete");
        EXPECT_EQ(get(lab, "iSelected"), nullObjectAtom);
        EXPECT_EQ(get(stand, "iIsSteelRing"), falseAtom);
    });
}

class LabLens : public LabBoard {
protected:
    void SetUp() override
    {
        LabBoard::SetUp();
        inPlayer([&] {
            set(definition("glimt.ui.Multitouch"), "inputMode", str("touchPoint"));
            lens = make("iZoomer", {});
            set(lens, "mouseEnabled", falseAtom);
            call(pan, "addChild", { lens });
            vessel = item("iDevice", "Beaker1", 400, 560);
            Atom group = get(get(vessel, "cDv"), "cMt");
            add(domain, group, "S", 60, 25, 1);
            add(domain, group, "H2O", 80, 25, 1);
            call(domain, "cExist");
            for (int scan = 0; scan < 2; ++scan) {
                set(vessel, "iCircle", num(0));
                call(vessel, "iProg");
            }
        });
    }
    // The picture the lens shows: its holder's child, on the resting frames only.
    Atom picture()
    {
        Atom holder = get(lens, "mag");
        if (!pondrak::isObjectAtom(holder) || number(holder, "numChildren") == 0)
            return nullObjectAtom;
        return call(holder, "getChildAt", { num(0) });
    }
    // The vessel drawn as the lens draws it, unscaled: moved by its drawing's size when the lens
    // opened.
    Atom unscaled(double width, double height)
    {
        Atom matrix = construct("glimt.geom.Matrix",
            { num(1), num(0), num(0), num(1), num(drawnWidth), num(drawnHeight * 0.6 + 40) });
        Atom pixels = construct("glimt.display.BitmapData", { num(width), num(height), trueAtom, num(0x00FFFFFF) });
        call(pixels, "draw", { vessel, matrix });
        return pixels;
    }
    // Every pixel of a bitmap, row by row, as 0xAARRGGBB.
    std::vector<uint32_t> pixelsOf(Atom bitmap, int width, int height)
    {
        Atom rect = construct("glimt.geom.Rectangle", { num(0), num(0), num(width), num(height) });
        pondrak::ScriptObject* all = pondrak::atomToScriptObject(call(bitmap, "getVector", { rect }));
        std::vector<uint32_t> pixels(size_t(width) * height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(core->atomToNumber(all->getUintProperty(uint32_t(i))));
        return pixels;
    }
    // The lens's picture reduced by its scale (each square of scale x scale pixels averaged)
    // against the vessel drawn unscaled: the PSNR over the drawn part, colour weighted by alpha.
    // A picture off by three pixels of the unscaled drawing reads below 20 dB.
    double psnrAgainstUnscaled(Atom picture, int scale)
    {
        int w = 400 / scale, h = 610 / scale;
        std::vector<uint32_t> big = pixelsOf(picture, 400, 610);
        std::vector<uint32_t> plain = pixelsOf(unscaled(w, h), w, h);
        double squares = 0;
        int counted = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                double sum[4] = { 0, 0, 0, 0 };
                for (int dy = 0; dy < scale; ++dy) {
                    for (int dx = 0; dx < scale; ++dx) {
                        uint32_t p = big[size_t(y * scale + dy) * 400 + size_t(x * scale + dx)];
                        double a = (p >> 24) / 255.0;
                        sum[0] += a;
                        for (int c = 0; c < 3; ++c)
                            sum[c + 1] += a * ((p >> (16 - 8 * c)) & 0xFF);
                    }
                }
                uint32_t q = plain[size_t(y) * w + size_t(x)];
                double qa = (q >> 24) / 255.0;
                if (qa == 0 && sum[0] == 0)
                    continue;
                ++counted;
                double n = scale * scale;
                squares += std::pow(255 * (sum[0] / n - qa), 2);
                for (int c = 0; c < 3; ++c)
                    squares += std::pow(sum[c + 1] / n - qa * ((q >> (16 - 8 * c)) & 0xFF), 2);
            }
        }
        EXPECT_GT(counted, 200) << "the vessel was not drawn";
        double mse = squares / (4.0 * std::max(counted, 1));
        return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
    }
    Atom lens { nullObjectAtom };
    Atom vessel { nullObjectAtom };
    double drawnWidth { 0 }, drawnHeight { 0 };
};

// Rows: the normal lens under the finger at twice the size and the adding lens on the vessel's
// column at four times. Each opens over its frames without a picture, rests showing one, and
// its picture is the vessel drawn at its scale.
TEST_F(LabLens, TheLensShowsTheVesselEnlarged)
{
    struct Case {
        bool adding;
        int scale, restFrame;
        double offsetX, offsetY;
    };
    const Case cases[] = {
        { false, 2, 7, -15, -150 },
        { true, 4, 13, -400, -200 },
    };
    for (const Case& c : cases) {
        Atom event = touchEvent(vessel, 5, 430, 480);
        inPlayer([&] {
            Atom drawing = get(get(vessel, "iD"), "Device_2");
            drawnWidth = number(drawing, "width");
            drawnHeight = number(drawing, "height");
            call(lens, "iZoomTo", { vessel, event, c.adding ? trueAtom : falseAtom });
            EXPECT_EQ(get(lens, "visible"), trueAtom);
            EXPECT_NEAR(number(lens, "x"), c.adding ? 400 : 430, 0.25) << c.adding;
            EXPECT_NEAR(number(lens, "y"), 480, 0.25) << c.adding;
            EXPECT_EQ(picture(), nullObjectAtom) << "no picture while opening";
        });
        frames(2);
        inPlayer([&] { EXPECT_EQ(picture(), nullObjectAtom) << "no picture while opening"; });
        frames(6);
        inPlayer([&] {
            EXPECT_EQ(frame(lens), c.restFrame) << c.adding;
            Atom shown = picture();
            ASSERT_TRUE(pondrak::isObjectAtom(shown)) << c.adding;
            EXPECT_EQ(number(shown, "width"), 400);
            EXPECT_EQ(number(shown, "height"), 610);
            double x = (number(lens, "x") - 400) * -2 - 200 + c.offsetX;
            double y = (number(lens, "y") - 560) * -2 - 305 + c.offsetY;
            EXPECT_NEAR(number(shown, "x"), x, 0.1) << c.adding;
            EXPECT_NEAR(number(shown, "y"), y, 0.1) << c.adding;
            EXPECT_EQ(number(get(lens, "b2"), "x"), number(shown, "x")) << c.adding;
            EXPECT_EQ(number(get(lens, "b2"), "y"), number(shown, "y")) << c.adding;
            EXPECT_GT(psnrAgainstUnscaled(get(shown, "bitmapData"), c.scale), 24) << c.adding;
            call(lens, "iDisZoom");
            EXPECT_EQ(get(lens, "visible"), falseAtom);
            EXPECT_EQ(frame(lens), 1);
        });
    }
}

// The open lens follows its own finger: a moved frame only moves the picture, a still frame
// draws a new one; another finger changes nothing; the adding lens keeps to the vessel's column.
// Hidden, it goes on updating; closed, late moves and frames do nothing.
TEST_F(LabLens, TheLensFollowsItsFingerOnly)
{
    for (bool adding : { false, true }) {
        Atom event = touchEvent(vessel, 1, 430, 480);
        inPlayer([&] { call(lens, "iZoomTo", { vessel, event, adding ? trueAtom : falseAtom }); });
        frames(7);
        Atom before = nullObjectAtom;
        inPlayer([&] { before = picture(); });
        // The same finger again, put down away from the vessel and moved.
        touch(input::kTouchBegin, 1, 700, 100);
        touch(input::kTouchMove, 1, 450, 500);
        double y = 0;
        inPlayer([&] {
            y = number(lens, "y");
            EXPECT_NEAR(number(lens, "x"), adding ? 400 : 450, 0.25) << adding;
            EXPECT_NEAR(y, 500, 0.25) << adding;
            EXPECT_EQ(picture(), before) << "a move re-places the picture";
            EXPECT_NEAR(number(before, "y"), (y - 560) * -2 - 305 + (adding ? -200 : -150), 0.1) << adding;
        });
        frames(1);
        inPlayer([&] { EXPECT_EQ(picture(), before) << "the frame after a move keeps the picture"; });
        frames(1);
        inPlayer([&] {
            EXPECT_NE(picture(), before) << "a still frame draws a new picture";
            before = picture();
        });
        touch(input::kTouchBegin, 2, 100, 100);
        touch(input::kTouchMove, 2, 120, 140);
        inPlayer([&] {
            EXPECT_EQ(number(lens, "y"), y) << "another finger";
            call(lens, "iHideZoom");
        });
        frames(1);
        inPlayer([&] {
            EXPECT_EQ(get(lens, "visible"), falseAtom);
            EXPECT_NE(picture(), before) << "hidden, the lens goes on drawing";
            call(lens, "iReZoom");
            EXPECT_EQ(get(lens, "visible"), trueAtom);
            EXPECT_EQ(number(lens, "y"), y);
            call(lens, "iDisZoom");
            before = picture();
        });
        touch(input::kTouchMove, 1, 300, 300);
        frames(2);
        inPlayer([&] {
            EXPECT_EQ(number(lens, "y"), y) << "closed";
            EXPECT_EQ(picture(), before) << "closed";
            EXPECT_EQ(frame(lens), 1);
        });
        touch(input::kTouchEnd, 1, 300, 300);
        touch(input::kTouchEnd, 2, 120, 140);
    }
}

} // namespace
} // namespace player::testing
