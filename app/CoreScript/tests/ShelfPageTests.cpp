// The controller's substance shelf in the headless player, over a fixture database read by the
// loading chain: the bottles each category tab lists, their order, headers and places in the
// row; the search field; the row swiped and gliding within its bounds, the thumb following it
// and dragged itself. The controller is an iPan whose fields the test sets as its constructor
// would; the create menu is a stand-in clip with the shelf page's symbols on its frame 3.

#include "LabScripts.h"

#include "app/Interface/model/Shelf.h"
#include "gc/GCRoot.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/VTable.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

// Substances at the world's 25 degrees: melting and boiling points choose the state. Organic
// ones are ranked by their place in their file.
std::string substanceRow(const std::string& nm, const char* tp, const std::string& aname, double mp, double bp,
    const char* tag = "0")
{
    return nm + "," + tp + "," + tag + ",1," + aname + "," + nm + "," + nm + ",1,1,0.001,50,0," + std::to_string(mp) + ","
        + std::to_string(bp) + ",1,0x3366CC,1,0x3366CC,0.5,0x3366CC,0.1,0x3366CC,0.5,,,,,,,0,,,,,\n";
}

const char* kHeader = "nm,tp,tag,access,aname,fnm,htmlnm,ds1,ds2,ds3,mm,solu,mp,bp,h_c,col1,alp1,col2,alp2,col3,alp3,"
                      "col4,alp4,r23,r24,r25,r26,r27,r28,h_d,MOH,KOH,MH,KH,ptn1\n";

class LabShelfPage : public LabModelScripts {
protected:
    void SetUp() override
    {
        applicationFolder = sandbox.root() + "/lab";
        std::filesystem::create_directories(applicationFolder + "/CSV");
        std::string inorganic = kHeader;
        for (const char* name : { "NaCl", "Co", "cu", "Fe", "Fe2O3", "H3BO3" })
            inorganic += substanceRow(name, "Inorganic", std::string(name) == "Fe" ? "Iron" : "", 800, 1400);
        inorganic += substanceRow("Fe3O4", "Inorganic", "Iron oxide", 1500, 2600);
        inorganic += substanceRow("H2O", "Inorganic", "", 0, 100);
        inorganic += substanceRow("HCl", "Inorganic", "", -27, 48);
        inorganic += substanceRow("CO", "Inorganic", "", -205, -191);
        inorganic += substanceRow("O2", "Inorganic", "", -218, -183);
        for (int i = 0; i < wideRowFillers; ++i)
            inorganic += substanceRow("X" + std::to_string(10 + i), "Inorganic", "", 900, 1900);
        std::string organic = kHeader;
        organic += substanceRow("CH4", "Organic", "Methane", -182, -161);
        organic += substanceRow("CH3OH", "Organic", "Methanol", -97, 65);
        organic += substanceRow("C2H5OH", "Organic", "Ethanol", -114, 78);
        organic += substanceRow("C6H12O6", "Organic", "Glucose", 146, 400);
        write("CSV/cdb.csv", inorganic);
        write("CSV/odb.csv", organic);
        write("CSV/rdb.csv", "");
        write("CSV/ordb.csv", "");
        LabModelScripts::SetUp();
    }
    const char* movieName() const override { return "lab_shelf"; }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(applicationFolder + "/" + name, std::ios::binary) << text;
    }

    Atom main() { return timeline()->toAtom(); }

    // An iPan without its start-up: the base clip made, the fields the shelf reads set as the
    // constructor sets them.
    void controller()
    {
        domain = labWithData();
        pondrak::embed::Report made = core->runNative([&] {
            auto* cls = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(get(global->toAtom(), "iPan")));
            pan = cls->newInstance()->toAtom();
            auto* clip = static_cast<pondrak::ClassClosure*>(pondrak::atomToScriptObject(definition("glimt.display.MovieClip")));
            Atom argv[1] = { pan };
            clip->ivtable()->init()->invoke(0, argv);
        });
        ASSERT_TRUE(made.completed()) << made.message;
        call(main(), "addChild", { pan });
        creator = construct("lab.test.ShelfMenu", {});
        call(pan, "addChild", { creator });
        set(pan, "iCreator", creator);
        set(pan, "iEle", construct("glimt.utils.Dictionary", {}));
        set(pan, "iRankTp", num(2));
        set(pan, "elex", num(100));
        set(pan, "prealphabet", str(""));
        set(pan, "pretag", str(""));
        set(pan, "gomovesp", num(0));
        field = construct("glimt.text.StageText", {});
        set(field, "visible", pondrak::falseAtom);
        set(pan, "myTextField", field);
        Atom lab = make("Object", {});
        set(lab, "cDm", domain);
        Atom stage = make("Object", {});
        set(stage, "myDb", get(domain, "cDbs"));
        set(stage, "myLab", lab);
        set(stage, "myDomain", domain);
        set(pan, "iStage", stage);
        for (Atom* kept : { &domain, &pan, &creator, &field })
            held.push_back(std::make_unique<grumel::GCRoot>(core->gc(), kept, sizeof(Atom)));
    }
    void TearDown() override
    {
        held.clear();
        LabModelScripts::TearDown();
    }

    Atom row() { return get(creator, "ele"); }
    double windowScale(const char* which) { return core->atomToNumber(call(get(global->toAtom(), "Window"), which)); }
    // The bottles in the row, left to right: "class name" each.
    std::vector<std::string> bottles()
    {
        std::vector<std::string> out;
        Atom r = row();
        for (int i = 0; i < int(number(r, "numChildren")); ++i) {
            Atom b = call(r, "getChildAt", { num(i) });
            std::string cls = textOf(b);
            out.push_back(cls.substr(8, cls.size() - 9) + " " + textOf(get(b, "iNm")));
        }
        return out;
    }
    // Each bottle's header: its letter, or "-" when the header is hidden.
    std::vector<std::string> headers()
    {
        std::vector<std::string> out;
        Atom r = row();
        for (int i = 0; i < int(number(r, "numChildren")); ++i) {
            Atom section = get(call(r, "getChildAt", { num(i) }), "alphabetSec");
            out.push_back(get(section, "visible") == pondrak::trueAtom ? textOf(get(get(section, "alphabet"), "text")) : "-");
        }
        return out;
    }
    void star(const char* name)
    {
        set(entry(get(get(domain, "cDbs"), "SDb"), name), "star", pondrak::trueAtom);
    }

    int wideRowFillers { 0 };
    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom creator { pondrak::nullObjectAtom };
    Atom field { pondrak::nullObjectAtom };
    std::vector<std::unique_ptr<grumel::GCRoot>> held;
};

// Each tab lists its substances in its order, one bottle class by state (organic ones in their
// own bottle), 63 apart times the shelf scale, all at y -5; the previous bottles leave.
TEST_F(LabShelfPage, EachTabListsItsCategory)
{
    struct Case {
        const char* tab;
        const char* typed;
        std::vector<std::string> listed;
        std::vector<std::string> headers;
        double tabFrame;
    };
    const Case cases[] = {
        { "rank2", "",
            { "iElement1 Co", "iElement1 cu", "iElement1 Fe", "iElement1 Fe2O3", "iElement1 Fe3O4", "iElement1 H3BO3",
                "iElement1 NaCl" },
            { "C", "c", "F", "-", "-", "H", "N" }, 2 },
        { "rank1", "", { "iElement4 CH4", "iElement4 CH3OH", "iElement4 C2H5OH", "iElement4 C6H12O6" }, { "-", "-", "-", "-" },
            1 },
        { "rank3", "", { "iElement2 H2O", "iElement2 HCl" }, {}, 3 },
        { "rank4", "", { "iElement3 CO", "iElement3 O2" }, {}, 4 },
        { "rank7", "", { "iElement4 C2H5OH", "iElement2 HCl" }, {}, 5 },
        { "rankSearch", "iron", { "iElement1 Fe", "iElement1 Fe3O4" }, {}, 6 },
        { "rankSearch", "", {}, {}, 6 },
        { "rankSearch", "h3", { "iElement4 CH3OH", "iElement1 H3BO3" }, {}, 6 },
    };
    inPlayer([&] {
        controller();
        star("HCl");
        star("C2H5OH");
        const double scale = windowScale("getRes2");
        double previous = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tab) + " " + c.typed);
            set(field, "text", str(c.typed));
            call(pan, c.tab, { pondrak::nullObjectAtom });
            EXPECT_EQ(bottles(), c.listed);
            if (!c.headers.empty())
                EXPECT_EQ(headers(), c.headers);
            EXPECT_EQ(number(pan, "ztotal"), double(c.listed.size()));
            EXPECT_EQ(number(get(creator, "iTS"), "currentFrame"), c.tabFrame);
            EXPECT_EQ(number(creator, "currentFrame"), 3);
            EXPECT_EQ(number(row(), "x"), 100);
            for (size_t i = 0; i < c.listed.size(); ++i) {
                Atom b = entry(get(pan, "iEle"), "ele" + std::to_string(i));
                EXPECT_EQ(call(row(), "getChildAt", { num(double(i)) }), b);
                // Positions are kept in twentieths of a pixel.
                EXPECT_NEAR(number(b, "x"), double(i) * 63 * scale, 0.05);
                EXPECT_EQ(number(b, "y"), -5);
                EXPECT_DOUBLE_EQ(number(b, "scaleX"), scale);
            }
            // Keys of the earlier, longer builds hold null.
            for (size_t i = c.listed.size(); i < previous; ++i)
                EXPECT_TRUE(pondrak::isNullOrUndefined(entry(get(pan, "iEle"), "ele" + std::to_string(i))));
            previous = std::max(previous, double(c.listed.size()));
            // The search field shows only for the search tab.
            EXPECT_EQ(get(field, "visible") == pondrak::trueAtom, std::string(c.tab) == "rankSearch");
        }
    });
}

// Only 2 and 3, compared loosely, rebuild the shelf.
TEST_F(LabShelfPage, OnlyTwoAndThreeRebuild)
{
    inPlayer([&] {
        controller();
        struct Case {
            Atom n;
            bool builds;
        };
        const Case cases[] = { { num(1), false }, { num(4), false }, { pondrak::nullObjectAtom, false }, { str("x"), false },
            { str("2"), true }, { num(3), true }, { num(2), true } };
        for (const Case& c : cases) {
            call(creator, "gotoAndStop", { num(2) });
            call(pan, "pCD", { c.n });
            EXPECT_EQ(number(creator, "currentFrame"), c.builds ? 3 : 2) << textOf(c.n);
        }
    });
}

// The search tab opens the native field over the tab bar's box; each edit lists the hits anew.
TEST_F(LabShelfPage, TheSearchFieldListsEachEdit)
{
    inPlayer([&] {
        controller();
        call(pan, "rankSearch", { pondrak::nullObjectAtom });
        Atom box = get(get(creator, "iTS"), "txtSearch2");
        Atom corner = call(box, "localToGlobal", { construct("glimt.geom.Point", { num(0), num(0) }) });
        Atom port = get(field, "viewPort");
        EXPECT_EQ(number(port, "x"), number(corner, "x"));
        EXPECT_EQ(number(port, "y"), number(corner, "y"));
        EXPECT_EQ(number(port, "width"), number(box, "width") + 60);
        EXPECT_EQ(number(port, "height"), number(box, "height"));
        EXPECT_TRUE(get(field, "visible") == pondrak::trueAtom);
        EXPECT_EQ(bottles(), std::vector<std::string> {});
        struct Case {
            const char* typed;
            std::vector<std::string> listed;
        };
        const Case cases[] = {
            { "FE", { "iElement1 Fe", "iElement1 Fe2O3", "iElement1 Fe3O4" } },
            { "FE2", { "iElement1 Fe2O3" } },
            { "METH", { "iElement4 CH3OH", "iElement4 CH4" } },
            { "", {} },
        };
        for (const Case& c : cases) {
            set(field, "text", str(c.typed));
            call(field, "dispatchEvent", { construct("glimt.events.Event", { str("change") }) });
            EXPECT_EQ(bottles(), c.listed) << c.typed;
        }
        call(pan, "rank4", { pondrak::nullObjectAtom });
        EXPECT_FALSE(get(field, "visible") == pondrak::trueAtom);
        EXPECT_EQ(bottles(), (std::vector<std::string> { "iElement3 CO", "iElement3 O2" }));
    });
}

class LabShelfRow : public LabShelfPage {
protected:
    void SetUp() override
    {
        wideRowFillers = 20;
        LabShelfPage::SetUp();
    }
    // The stage position of the first bottle standing well inside the window, a little above
    // its origin.
    std::pair<int, int> bottleInView()
    {
        Atom r = row();
        for (int i = 0; i < int(number(r, "numChildren")); ++i) {
            Atom p = call(call(r, "getChildAt", { num(i) }), "localToGlobal", { construct("glimt.geom.Point", { num(0), num(-30) }) });
            if (number(p, "x") > 300 && number(p, "x") < 700)
                return { int(number(p, "x")), int(number(p, "y")) };
        }
        ADD_FAILURE() << "no bottle in view";
        return { 0, 0 };
    }
    Atom thumb() { return get(get(creator, "Scroll"), "ScrollB"); }
    double base() { return lab::ShelfRow::thumbBase(windowScale("getRes")); }
};

// A sideways swipe on a bottle drags the row; a quick release glides on, slowing by a
// twentieth of the speed and one each frame, never past the row's bounds; the thumb follows.
TEST_F(LabShelfRow, ASwipeDragsTheRowAndAQuickReleaseGlides)
{
    inPlayer([&] {
        controller();
        call(pan, "rank2", { pondrak::nullObjectAtom });
    });
    double width = 0;
    inPlayer([&] { width = number(row(), "width"); });
    ASSERT_GT(width, 840);
    struct Case {
        const char* what;
        int step;   // pointer pixels per move
        int moves;
    };
    const Case cases[] = {
        { "a leftward flick", -25, 6 },
        { "a slow drag rests", -2, 6 },
        { "a flick beyond the first bottle stops on 100", 40, 4 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::pair<int, int> at;
        inPlayer([&] { at = bottleInView(); });
        view->mouseMove(at.first, at.second);
        view->mouseDown(at.first, at.second, 1);
        frames(1);
        // The bottle hands a press over to the row once it has moved 50 of its own units
        // sideways: far enough at any shelf scale.
        int pointer = at.first + (c.step < 0 ? -100 : 100);
        view->mouseMove(pointer, at.second);
        frames(1);
        for (int i = 0; i < c.moves; ++i) {
            pointer += c.step;
            view->mouseMove(pointer, at.second);
            frames(1);
        }
        view->mouseUp(pointer, at.second, 1);
        double released = 0, speed = 0;
        inPlayer([&] {
            released = number(row(), "x");
            speed = number(pan, "gomovesp");
            EXPECT_EQ(number(pan, "elex"), released);
            lab::ShelfRow::Bounds b = lab::ShelfRow::bounds(number(row(), "width"));
            EXPECT_NEAR(number(pan, "rightx"), b.rightx, 20); // the bottles' glows change the width a little
            EXPECT_GE(released, number(pan, "rightx"));
            EXPECT_LE(released, 100);
        });
        EXPECT_EQ(speed, std::abs(c.step) > 2 ? c.step : 0);
        // Each frame of the glide as the row's model runs it from where the row stood (kept
        // in twentieths of a pixel) until it rests.
        double x = released;
        for (int frame = 0; frame < 120; ++frame) {
            lab::ShelfRow::Glide expected = lab::ShelfRow::glide(x, speed, 0, false);
            frames(1);
            inPlayer([&] {
                double rightx = number(pan, "rightx");
                // The thumb is put where the row is on each frame of the glide; later the
                // bottles' glows may change the row's width under it.
                bool gliding = speed != 0;
                if (speed != 0)
                    expected = lab::ShelfRow::glide(x, speed, rightx, true);
                else
                    expected = { x, 0, true };
                x = number(row(), "x");
                speed = number(pan, "gomovesp");
                EXPECT_NEAR(x, expected.x, 0.05) << frame;
                EXPECT_DOUBLE_EQ(speed, expected.stopped ? 0 : expected.speed) << frame;
                EXPECT_GE(x, rightx);
                EXPECT_LE(x, 100);
                if (gliding)
                    EXPECT_NEAR(number(thumb(), "x"), lab::ShelfRow::thumbAt(x, number(row(), "width"), base()), 0.05) << frame;
            });
        }
        inPlayer([&] {
            EXPECT_EQ(number(pan, "gomovesp"), 0);
            EXPECT_EQ(number(pan, "elex"), x);
        });
    }
}

// A press on a bottle while the row glides stops the glide where it is.
TEST_F(LabShelfRow, APressOnABottleStopsTheGlide)
{
    inPlayer([&] {
        controller();
        call(pan, "rank2", { pondrak::nullObjectAtom });
        set(pan, "rightx", num(-5000));
        set(pan, "gomovesp", num(-30));
        call(pan, "addEventListener", { str("enterFrame"), get(pan, "traymove") });
    });
    frames(3);
    std::pair<int, int> at;
    double x = 0;
    inPlayer([&] {
        x = number(row(), "x");
        EXPECT_LT(x, 100);
        at = bottleInView();
    });
    view->mouseMove(at.first, at.second);
    view->mouseDown(at.first, at.second, 1);
    frames(5);
    inPlayer([&] {
        EXPECT_EQ(number(row(), "x"), x);
        EXPECT_EQ(number(pan, "gomovesp"), 0);
    });
    view->mouseUp(at.first, at.second, 1);
}

// The thumb dragged along its track moves the row between its bounds, shows the header letters
// and fades the tab bar out; its release hides them and fades the bar back.
TEST_F(LabShelfRow, TheThumbMovesTheRowAndShowsTheLetters)
{
    double width = 0;
    std::pair<int, int> at;
    inPlayer([&] {
        controller();
        call(pan, "rank2", { pondrak::nullObjectAtom });
        width = number(row(), "width");
        EXPECT_GT(width, 840);
        // The letters start hidden, as the thumb's release leaves them.
        call(pan, "pHideAlp", { pondrak::falseAtom });
        Atom p = call(thumb(), "localToGlobal", { construct("glimt.geom.Point", { num(30), num(0) }) });
        at = { int(number(p, "x")), int(number(p, "y")) };
        EXPECT_EQ(number(thumb(), "x"), base());
    });
    frames(12);
    view->mouseMove(at.first, at.second);
    view->mouseDown(at.first, at.second, 1);
    frames(1);
    // Pointer positions along the stage: the thumb follows within its track.
    for (int pointer : { at.first + 150, at.first + 400, 1020, 5 }) {
        view->mouseMove(pointer, at.second);
        inPlayer([&] {
            double t = number(thumb(), "x");
            EXPECT_GE(t, base());
            EXPECT_LE(t, base() + 840);
            EXPECT_NEAR(number(row(), "x"), lab::ShelfRow::rowAt(t, number(row(), "width"), base()), 0.05) << pointer;
            EXPECT_EQ(number(thumb(), "alpha"), 1);
        });
        frames(1);
    }
    frames(12);
    inPlayer([&] {
        EXPECT_EQ(number(get(creator, "iTS"), "alpha"), 0);
        std::vector<std::string> shown = headers();
        EXPECT_EQ(shown[0], "C");
        EXPECT_EQ(shown[3], "-"); // Fe2O3 under Fe's letter has none to show
    });
    view->mouseUp(5, at.second, 1);
    frames(12);
    inPlayer([&] {
        EXPECT_EQ(number(get(creator, "iTS"), "alpha"), 1);
        EXPECT_NEAR(number(thumb(), "alpha"), 0.5, 0.01);
        for (const std::string& h : headers())
            EXPECT_EQ(h, "-");
        // The row stays where the thumb left it; its position is kept by the next release only.
        EXPECT_EQ(number(pan, "elex"), 100);
        EXPECT_LT(number(row(), "x"), 100);
    });
}

// A bottle pulled down off the shelf, with no welcome tutorial on the display list (any launch
// after the first): the row stops gliding and the pour dragger gets the bottle and the database
// under the finger and starts its carry.
TEST_F(LabShelfRow, ABottlePulledDownGoesToThePourDragger)
{
    Atom tapper = pondrak::nullObjectAtom;
    std::pair<int, int> at;
    inPlayer([&] {
        controller();
        tapper = make("Object", {});
        held.push_back(std::make_unique<grumel::GCRoot>(core->gc(), &tapper, sizeof(Atom)));
        // The dragger traces what it is handed; the sounds trace an empty line each.
        set(tapper, "iSet", definition("trace"));
        set(tapper, "iDrag", definition("trace"));
        set(pan, "iTapper", tapper);
        for (const char* sound : { "msdPickUp", "msdPickUpSolid", "msdPickUpLiquid" }) {
            Atom played = make("Object", {});
            set(played, "play", definition("trace"));
            set(pan, sound, played);
        }
        call(pan, "rank2", { pondrak::nullObjectAtom });
        set(pan, "rightx", num(-5000));
        set(pan, "gomovesp", num(-1));
        call(pan, "addEventListener", { str("enterFrame"), get(pan, "traymove") });
        at = bottleInView();
    });
    platform.traceLines.clear();
    view->mouseMove(at.first, at.second);
    view->mouseDown(at.first, at.second, 1);
    frames(1);
    view->mouseMove(at.first + 10, at.second + 100);
    frames(1);
    view->mouseUp(at.first + 10, at.second + 100, 1);
    frames(1);
    inPlayer([&] {
        EXPECT_TRUE(wasTraced("[object iElement1] [object cDb]"));
        EXPECT_TRUE(get(pan, "iTap") == pondrak::trueAtom);
        EXPECT_EQ(number(tapper, "x"), at.first + 10);
        EXPECT_EQ(number(tapper, "y"), at.second + 100);
        EXPECT_EQ(number(pan, "gomovesp"), 0);
        double x = number(row(), "x");
        EXPECT_EQ(number(pan, "elex"), x);
    });
    double x = 0;
    inPlayer([&] { x = number(row(), "x"); });
    frames(3);
    inPlayer([&] { EXPECT_EQ(number(row(), "x"), x); });
}

// A row no wider than the window keeps its thumb at the start of the track.
TEST_F(LabShelfPage, AShortRowKeepsItsThumbAtTheStart)
{
    inPlayer([&] {
        controller();
        call(pan, "rank3", { pondrak::nullObjectAtom });
        ASSERT_LE(number(row(), "width"), 840);
        Atom t = get(get(creator, "Scroll"), "ScrollB");
        EXPECT_EQ(number(t, "x"), lab::ShelfRow::thumbBase(windowScale("getRes")));
        call(pan, "pDrag", { num(0) });
        EXPECT_EQ(number(pan, "rightx"), 100);
        EXPECT_EQ(number(pan, "leftx"), 0);
        call(pan, "pRel", { num(0) });
    });
}

} // namespace
} // namespace player::testing
