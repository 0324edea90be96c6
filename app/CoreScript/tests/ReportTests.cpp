// The lab report in the headless player: iReport records actions on a bench whose display root
// holds the main controller ("pPan" with its name counters), renders them in the laboratory's
// language and keeps the report in the local shared object "ReportSO3".

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <regex>

namespace player::testing {
namespace {

class LabReport : public LabModelScripts {
protected:
    // The bench: the timeline, with the controller "pPan" and its counters as a child.
    Atom bench(double counter)
    {
        pondrak::ScriptObject* main = timeline();
        EXPECT_NE(main, nullptr);
        Atom controller = construct("glimt.display.MovieClip", {});
        set(controller, "name", str("pPan"));
        Atom counters = make("Object", {});
        set(counters, "x", num(counter));
        set(controller, "iRolling", counters);
        call(main->toAtom(), "addChild", { controller });
        return main->toAtom();
    }
    // A domain at 20 degrees in basic air at twice the speed.
    Atom domain()
    {
        Atom made = make("cDomain", { pondrak::nullObjectAtom, num(0) });
        set(made, "sTemp", num(20));
        set(made, "sAtmN", num(3));
        set(made, "cSpeed", num(2));
        return made;
    }
    void setLanguage(const char* code) { set(get(global->toAtom(), "iLoc"), "LG", str(code)); }
    Atom stored(Atom report, const char* key) { return get(get(get(report, "ReportSo"), "data"), key); }
};

// Each recorded action renders the whole report: numbered lines, reaction and explosion lines
// without a number, a trace line as it stands; the language is read at every rendering; the
// report is stored with the last step and the controller's counters.
TEST_F(LabReport, ActionsRenderNumberedLinesInTheLaboratorysLanguage)
{
    inPlayer([&] {
        setLanguage("en");
        Atom report = make("iReport", { domain(), bench(2) });
        call(report, "NewReport");
        const std::vector<std::vector<Atom>> actions = {
            { str("Add equipment"), str("Beaker") },
            { str("Add substances"), str("10ml"), str("water"), num(2), str("beaker") },
            { str("Reaction Start"), str("NaOH + HCl"), str("beaker") },
            { str("Explode"), str("beaker") },
            { str("Stir"), str("beaker") },
            { str("Trace"), str("note") },
        };
        for (const std::vector<Atom>& action : actions) {
            Atom args[5] = { pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom,
                pondrak::nullObjectAtom, pondrak::nullObjectAtom };
            std::copy(action.begin(), action.end(), args);
            call(report, "NewAction", { args[0], args[1], args[2], args[3], args[4] });
        }
        const std::string english
            = "<font color = '#666666'>"
              "1. Set lab to 20℃ Basic Air and 2x speed.\n"
              "2. Place a <font color= '#000000'>Beaker<font color = '#666666'> on the table.\n"
              "3. Add <font color= '#000000'>10ml water(l)<font color= '#666666'> to <font color= "
              "'#000000'>beaker<font color= '#666666'>.\n"
              "Reaction in <font color= '#000000'>beaker: NaOH + HCl<font color= '#666666'>.\n"
              "<font color= '#000000'>beaker<font color= '#666666'> explodes.\n"
              "4. Mix the substances in <font color= '#000000'>beaker<font color= '#666666'>.\n"
              "note\n";
        EXPECT_EQ(textOf(stored(report, "Main")), english);
        EXPECT_EQ(core->atomToNumber(stored(report, "Step")), 4);
        EXPECT_EQ(core->atomToNumber(stored(report, "x")), 2);
        std::string date = textOf(get(report, "ddate"));
        EXPECT_TRUE(std::regex_match(date, std::regex("[1-9][0-9]?/[1-9][0-9]?/[0-9]{4}"))) << date;
        EXPECT_EQ(textOf(get(report, "PlainTxt")), "Lab Report\n" + date + "\n\n" + english);

        setLanguage("zh");
        std::string chinese = textOf(call(report, "DoReport"));
        EXPECT_EQ(chinese.substr(0, chinese.find("3. ")),
            "<font color = '#666666'>1. 设置实验室为 20℃ 基本空气 和 2x 时间速度。\n"
            "2. 放置 <font color= '#000000'>Beaker<font color = '#666666'> 于实验桌。\n");
        EXPECT_NE(chinese.find("\n4. 搅拌 <font color= '#000000'>beaker<font color= '#666666'> 内的药剂。\n"),
            std::string::npos);

        // One line at a time: a reaction line leaves the step where it was.
        set(report, "Step", num(3));
        Atom reaction = make("iReportQuery", { str("Reaction Start"), str("X"), str("flask") });
        EXPECT_EQ(textOf(call(report, "DoReportLine", { reaction })),
            " <font color= '#000000'>flask 内发生化学反应: X<font color= '#666666'>。");
        EXPECT_EQ(textOf(call(report, "GetStep")), "4. ");
        setLanguage("en");
    });
}

// A stored report goes on in a later run: its text as stored, the counters back in the
// controller, the numbering from its last step; without one a report starts with the lab's
// conditions.
TEST_F(LabReport, AStoredReportIsContinuedFromItsLastStep)
{
    inPlayer([&] {
        setLanguage("en");
        Atom first = make("iReport", { domain(), bench(1) });
        call(first, "load");
        EXPECT_EQ(
            textOf(call(first, "DoReport")), "<font color = '#666666'>1. Set lab to 20℃ Basic Air and 2x speed.\n");

        Atom data = get(get(first, "ReportSo"), "data");
        set(data, "Main", str("old lines\n"));
        set(data, "Step", num(7));
        set(data, "x", num(5));
        platform.traceLines.clear();
        Atom second = make("iReport", { domain(), timeline()->toAtom() });
        call(second, "load");
        call(second, "NewAction", { str("Clean") });
        EXPECT_EQ(textOf(stored(second, "Main")), "old lines\n<font color = '#666666'>8. Clear explosion debris.\n");
        EXPECT_EQ(core->atomToNumber(stored(second, "Step")), 8);
        Atom counters = get(call(timeline()->toAtom(), "getChildByName", { str("pPan") }), "iRolling");
        EXPECT_EQ(number(counters, "x"), 5);
        EXPECT_EQ(number(counters, "Step"), 7);
        EXPECT_TRUE(wasTraced("so x"));
        setLanguage("zh");
        EXPECT_EQ(textOf(call(second, "DoReport")), "old lines\n<font color = '#666666'>8. 清理玻璃碎片。\n");
        setLanguage("en");
    });
}

// A bench off the display list has no controller: recording raises the null-reference error
// after the text is stored and before the step is.
TEST_F(LabReport, ABenchOffTheDisplayListRaisesTheNullReferenceError)
{
    inPlayer([&] {
        Atom offList = construct("glimt.display.MovieClip", {});
        Atom report = make("iReport", { domain(), offList });
        Atom data = get(get(report, "ReportSo"), "data");
        set(data, "Step", num(99));
        pondrak::embed::Report ended = core->runNative([&] {
            Atom argv[] = { report, str("Clean") };
            core->toplevel()->callFunction(get(report, "NewAction"), 1, argv);
        });
        EXPECT_EQ(ended.errorNumber, 1009) << ended.message;
        EXPECT_EQ(textOf(stored(report, "Main")), "<font color = '#666666'>1. Clear explosion debris.\n");
        EXPECT_EQ(core->atomToNumber(stored(report, "Step")), 99);
    });
}

} // namespace
} // namespace player::testing
