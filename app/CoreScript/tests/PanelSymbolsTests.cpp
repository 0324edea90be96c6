// The timeline, panel and part symbols in the headless player, over the library movie: the clips
// come to rest on their stopping frames, played from the start or from a later frame; the arrow
// repeats and the powder runs once; the named children fill the fields; the first-launch hint
// shows itself only before a first pass; the desk lays its colour chooser out from the stage.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

class PanelSymbols : public LabModelScripts {
protected:
    const char* movieName() const override { return "lab_library"; }
    Atom placed(const std::string& cls)
    {
        Atom clip = construct(("Alembra_doc." + cls).c_str(), {});
        call(timeline()->toAtom(), "addChild", { clip });
        return clip;
    }
    void takeAway(Atom clip) { call(timeline()->toAtom(), "removeChild", { clip }); }
    double frameOf(Atom clip) { return number(clip, "currentFrame"); }
    double window(const char* metric, double argument)
    {
        Atom windowClass = get(global->toAtom(), "Window");
        return core->atomToNumber(std::string(metric) == "getRes" ? call(windowClass, metric) : call(windowClass, metric, { num(argument) }));
    }
};

// Every clip placed at once: each plays from frame 1 (or the frame given) for the same frames
// and rests on its next stopping frame; a clip played from past its last stop wraps round to it.
TEST_F(PanelSymbols, ClipsRestOnTheirStoppingFrames)
{
    struct Case {
        const char* cls;
        int from; // 0: as placed; otherwise played from this frame
        int stopsOn;
    };
    const Case cases[] = {
        { "Active_152", 0, 1 }, { "Active_152", 2, 16 }, { "Active_152", 17, 34 }, { "Active_152", 35, 51 },
        { "Active_152", 52, 1 }, { "AlphaObj_36", 0, 1 }, { "AmsSnap_11", 0, 1 }, { "AmsSnap_11", 2, 7 },
        { "BoardAmount_7", 2, 6 }, { "Bubble_327", 0, 1 }, { "CheckBoxBall_271", 0, 1 }, { "DownEquip_212", 0, 1 },
        { "DropperActionBall_141", 2, 17 }, { "DropperBall_140", 0, 1 }, { "EleSub_91", 2, 21 },
        { "Fire_185", 0, 25 }, { "Fluid_133", 0, 1 }, { "IconLabel_205", 0, 1 }, { "Lables_101", 0, 4 },
        { "LiquidPtnEle_126", 0, 1 }, { "LiquidPtn_324", 0, 1 }, { "Logo_1", 90, 107 }, { "MenuBoard_267", 2, 5 },
        { "PrecipitationAll_330", 0, 1 }, { "Precipitation_331", 0, 7 }, { "ResetAnm_27", 0, 1 },
        { "Sol_PEle_147", 0, 1 }, { "Sol_P_32", 0, 1 }, { "StBar_234", 0, 1 }, { "SurfaceSolid_320", 0, 1 },
        { "TempBoard_55", 0, 1 }, { "Tripod_340", 0, 1 }, { "addEquip_261", 0, 1 }, { "bac3_97", 0, 1 },
        { "bottleReagent_161", 0, 1 }, { "btnStar_255", 0, 1 }, { "iColorPan_125", 0, 1 }, { "iHitObj2_37", 0, 1 },
        { "iLidUp_75", 0, 1 }, { "iSaver_123", 0, 1 }, { "iSelectorCo2_281", 0, 1 }, { "iSelectorCo_283", 0, 1 },
        { "iSelectorLabel_287", 0, 1 }, { "movBoardNote_248", 0, 1 }, { "movLeakObj_85", 0, 1 },
        { "movLeak_40", 0, 1 }, { "movLit_50", 0, 1 }, { "movSub_263", 0, 1 }, { "movTool_262", 0, 1 },
        { "movTubeDes_347", 0, 13 }, { "movTubeDes_347", 14, 26 }, { "txtGroup_8", 0, 1 }, { "txtGroup_8", 2, 5 },
        { "yp_39", 0, 14 }, { "元素底板_124", 0, 1 }, { "Powder_88", 0, 1 }, { "Powder_88", 2, 1 }, { "ArrowNotice_172", 0, 1 },
    };
    std::vector<Atom> clips;
    inPlayer([&] {
        for (const Case& c : cases) {
            Atom clip = placed(c.cls);
            if (c.from)
                call(clip, "gotoAndPlay", { num(c.from) });
            clips.push_back(clip);
        }
    });
    frames(26);
    inPlayer([&] {
        for (size_t i = 0; i < clips.size(); ++i) {
            EXPECT_EQ(frameOf(clips[i]), cases[i].stopsOn) << cases[i].cls << " from " << cases[i].from;
            takeAway(clips[i]);
        }
    });
}

// The arrow, once started, runs to frame 30 and goes on from frame 2, never resting; the powder
// is in its run a few frames after a start.
TEST_F(PanelSymbols, TheArrowRepeatsAndThePowderRunsOnce)
{
    Atom arrow = pondrak::nullObjectAtom;
    Atom powder = pondrak::nullObjectAtom;
    inPlayer([&] {
        arrow = placed("ArrowNotice_172");
        powder = placed("Powder_88");
        call(arrow, "play");
        call(powder, "play");
    });
    frames(4);
    inPlayer([&] { EXPECT_GT(frameOf(powder), 1); });
    std::vector<double> seen;
    for (int i = 0; i < 34; ++i) {
        frames(1);
        inPlayer([&] { seen.push_back(frameOf(arrow)); });
    }
    bool wrapped = false;
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_GE(seen[i], 2) << i;
        EXPECT_LE(seen[i], 30) << i;
        wrapped = wrapped || seen[i] < seen[i - 1];
    }
    EXPECT_TRUE(wrapped);
    inPlayer([&] { EXPECT_EQ(frameOf(powder), 1); });
}

TEST_F(PanelSymbols, NamedChildrenFillTheFields)
{
    struct Case {
        const char* cls;
        std::vector<const char*> children;
        const char* type;
    };
    const Case cases[] = {
        { "DownEquip_212", { "btnAb", "btnBeaker", "btnLid", "btnTube", "btnWatch" }, "glimt.display.SimpleButton" },
        { "DownEquip_212", { "qAb", "qBeaker", "qLid", "qTube", "qWatch" }, "glimt.display.MovieClip" },
        { "StBar_234", { "go1", "go5", "goSearch" }, "glimt.display.SimpleButton" },
        { "StBar_234", { "movSearch" }, "glimt.display.MovieClip" },
        { "StBar_234", { "txtSearch2" }, "glimt.text.TextField" },
        { "Tripod_340", { "iHitObj", "movGn" }, "glimt.display.MovieClip" },
        { "Lables_101", { "Str" }, "glimt.display.MovieClip" },
        { "iLidUp_75", { "btnDelete" }, "glimt.display.SimpleButton" },
        { "iSaver_123", { "PsCol", "light", "movText", "movText2", "texture" }, "glimt.display.MovieClip" },
        { "iSaver_123", { "txtName" }, "glimt.text.TextField" },
        { "movBoardNote_248", { "movBoard" }, "LSNote" },
        { "txtGroup_8", { "txt1", "txt2" }, "glimt.display.MovieClip" },
        { "iDesk_26", { "deskColor" }, "deskColorScroller" },
        { "元素底板_124", { "SubPt", "SubPtn", "iColorPan" }, "glimt.display.MovieClip" },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom clip = placed(c.cls);
            Atom prototype = get(definition(c.type), "prototype");
            for (const char* name : c.children) {
                Atom child = get(clip, name);
                ASSERT_FALSE(pondrak::isNullOrUndefined(child)) << c.cls << "." << name;
                EXPECT_EQ(call(prototype, "isPrototypeOf", { child }), pondrak::trueAtom) << c.cls << "." << name;
            }
            takeAway(clip);
        });
    }
}

// Frame 1 of the hint: shown before a first pass (the store without "pass", or with null), left
// as placed after one; 40 further left where the interface is scaled up.
TEST_F(PanelSymbols, TheStartHintShowsOnlyBeforeAFirstPass)
{
    struct Case {
        const char* what;
        bool pass;
        bool nullPass;
        bool shown;
    };
    const Case cases[] = {
        { "first launch", false, false, true },
        { "a null pass", false, true, true },
        { "a later launch", true, false, false },
    };
    for (const Case& c : cases) {
        inPlayer([&] {
            Atom hint = placed("StartHere_199");
            Atom store = call(definition("glimt.net.SharedObject"), "getLocal", { str("AlembraWelcome3") });
            Atom data = get(store, "data");
            call(data, "setPropertyIsEnumerable", { str("pass"), pondrak::trueAtom });
            if (c.pass)
                set(data, "pass", num(1));
            else if (c.nullPass)
                set(data, "pass", pondrak::nullObjectAtom);
            else
                call(store, "clear");
            set(hint, "visible", pondrak::falseAtom);
            set(hint, "x", num(100));
            call(hint, "frame1");
            EXPECT_EQ(get(hint, "visible"), c.shown ? pondrak::trueAtom : pondrak::falseAtom) << c.what;
            EXPECT_EQ(number(hint, "x"), window("getRes", 0) == 1 ? 100 : 60) << c.what;
            EXPECT_FALSE(pondrak::isNullOrUndefined(get(hint, "wso"))) << c.what;
            call(store, "clear");
            takeAway(hint);
        });
    }
}

// The desk's colour chooser: 3.2 stage widths wide, as high as the stage, no margins, four pages
// with the first shown. The chooser is given a drawn strip first, so that it has a width to scale.
TEST_F(PanelSymbols, TheDeskLaysItsColourChooserOutFromTheStage)
{
    inPlayer([&] {
        Atom desk = placed("iDesk_26");
        Atom chooser = construct("deskColorScroller", {});
        Atom graphics = get(chooser, "graphics");
        call(graphics, "beginFill", { num(0x336699) });
        call(graphics, "drawRect", { num(0), num(0), num(100), num(20) });
        call(desk, "addChild", { chooser });
        set(desk, "deskColor", chooser);
        call(desk, "frame1");
        double width = window("getWidth", 100);
        EXPECT_GT(width, 0);
        EXPECT_NEAR(number(chooser, "width"), width * 3.2, 1e-6);
        EXPECT_EQ(number(chooser, "divHeight"), window("getHeight", 100));
        EXPECT_NEAR(number(chooser, "divWidth"), width * 3.2, 1e-6);
        for (const char* margin : { "leftPadding", "rightPadding", "topPadding", "bottomPadding" })
            EXPECT_EQ(number(chooser, margin), 0) << margin;
        EXPECT_EQ(number(chooser, "pageTotal"), 4);
        EXPECT_EQ(number(chooser, "page"), 0);
        takeAway(desk);
    });
}

} // namespace
} // namespace player::testing
