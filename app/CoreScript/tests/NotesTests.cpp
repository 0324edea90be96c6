// The substance texts in the headless player, over a fixture database read by the loading chain:
// the controller's formula lines of a substance's reactions, the organic headings by language,
// the note tab beside a bottle and the note card it opens (data, reactions, a mixture, the star),
// and the formula board of the bench (showing, hiding after 360 idle frames, the glide after a
// pull, clearing and loading a saved board).

#include "LabBench.h"

#include "app/Interface/model/SubstanceTexts.h"
#include "gc/GCRoot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::falseAtom;
using pondrak::nullObjectAtom;
using pondrak::trueAtom;


const char* kSubstanceHeader = "nm,tp,tag,access,aname,fnm,htmlnm,ds1,ds2,ds3,mm,solu,mp,bp,h_c,col1,alp1,col2,alp2,col3,"
                               "alp3,col4,alp4,r23,r24,r25,r26,r27,r28,h_d,MOH,KOH,MH,KH,ptn1\n";

std::string substance(const std::string& nm, const std::string& aname, const std::string& mm, const std::string& solu,
    const std::string& mp, const std::string& bp)
{
    return nm + ",Inorganic,0,1," + aname + "," + nm + "," + nm + ",2.2,1,0.001," + mm + "," + solu + "," + mp + ","
        + bp + ",1,0x3366CC,1,0x3366CC,0.5,0x3366CC,0.1,0x3366CC,0.5,,,,,,,0,,,,,\n";
}

class LabNotes : public LabBench {
protected:
    const char* movieName() const override { return "lab_menu"; }
    void SetUp() override
    {
        applicationFolder = sandbox.root() + "/notes";
        std::filesystem::create_directories(applicationFolder + "/CSV");
        std::string substances = kSubstanceHeader;
        substances += substance("NaCl", "Sodium chloride", "58.44", "36", "801", "1465");
        substances += substance("H2O", "Water", "18", "5", "0", "100");
        substances += substance("Eth", "Ethanol", "46", "10000", "-114", "78");
        substances += substance("Inert", "Inert stone", "10", "3", "9000", "9500");
        substances += substance("O2", "Oxygen", "32", "1", "-218", "-183");
        write("CSV/cdb.csv", substances);
        write("CSV/odb.csv", kSubstanceHeader);
        write("CSV/rdb.csv",
            "key,cSpeed,cA,cP,coefficients,Temp,cS,cEff,cHR,cIgnCol,cata\n"
            "Eth_O2,2,Eth-O2,H2O,1-3-3,Ignite,2-3,,0.6,,\n"
            "NaCl_H2O,1,NaCl-H2O,NaCl,1-1-1,200-300,4-2,,0.01,,Inert\n"
            "Inert_O2,1,Inert-O2,NaCl,1-1-1,Shock,1-3,,0.01,,\n"
            "O2_O2,1,O2,O2,1-1,-30-120,3,,0.01,,\n");
        write("CSV/ordb.csv", "key,cSpeed,cA,cP,coefficients,Temp,cS,cEff,cHR,cIgnCol,cata\n");
        LabBench::SetUp();
    }
    void TearDown() override
    {
        held.clear();
        set(get(global->toAtom(), "iLoc"), "LG", str("en"));
        LabBench::TearDown();
    }
    void write(const std::string& name, const std::string& text)
    {
        std::ofstream(applicationFolder + "/" + name, std::ios::binary) << text;
    }

    // The domain and its database, a bench, and a controller without its start-up whose create
    // menu stands on its shelf page: all on the timeline, found by name as the application's are.
    void build()
    {
        domain = labWithData();
        main = timeline()->toAtom();
        database = get(domain, "cDbs");
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
        set(main, "myLab", lab);
        set(main, "myDomain", domain);
        set(main, "myDb", database);
        pan = bareController("iPan");
        set(pan, "name", str("pPan"));
        set(pan, "iRolling", construct("Object", {}));
        set(pan, "iStage", main);
        set(main, "pPan", pan);
        call(main, "addChild", { pan });
        creator = construct("Alembra_doc.movCreator_210", {});
        set(pan, "iCreator", creator);
        call(pan, "addChild", { creator });
        call(creator, "gotoAndStop", { num(3) });
        set(pan, "msdNote", construct("lab.test.SoundProbe", {}));
        for (Atom* kept : { &domain, &main, &database, &lab, &pan, &creator })
            held.push_back(std::make_unique<grumel::GCRoot>(core->gc(), kept, sizeof(Atom)));
    }
    void language(const char* code) { set(get(global->toAtom(), "iLoc"), "LG", str(code)); }

    // A call that may end in a script error: its message, or empty when it completed.
    std::string failure(Atom object, const char* name, std::initializer_list<Atom> arguments)
    {
        pondrak::embed::Report report = core->runNative([&] {
            Atom argv[6] = { object };
            int32_t argc = 0;
            for (Atom a : arguments)
                argv[++argc] = a;
            core->toplevel()->callFunction(get(object, name), argc, argv);
        });
        return report.completed() ? std::string() : report.message;
    }

    // The formula line the controller gives a reaction: the database's formula, then the rest.
    std::string formula(const char* reaction)
    {
        return textOf(call(database, "iGetFml", { str(reaction), trueAtom }));
    }
    // The reaction names in the table's enumeration order.
    std::vector<std::string> reactionOrder()
    {
        std::vector<std::string> names;
        Atom table = get(database, "RDb");
        pondrak::ScriptObject* object = pondrak::atomToScriptObject(table);
        for (int32_t i = object->nextNameIndex(0); i > 0; i = object->nextNameIndex(i))
            names.push_back(textOf(object->nextName(i)));
        return names;
    }

    Atom note() { return get(creator, "movNote"); }
    Atom inner() { return get(note(), "movInner"); }
    std::string field(const char* name) { return textOf(get(get(inner(), name), "text")); }
    // The note tab opened for a substance and played to the end of its opening.
    void openNote(const char* display, const char* key)
    {
        Atom bottle = construct("glimt.display.MovieClip", {});
        set(bottle, "x", num(126));
        call(pan, "showDetail", { str(display), bottle, str(key) });
        frames(7);
        ASSERT_EQ(number(note(), "currentFrame"), 9);
    }

    Atom board() { return get(lab, "iFmls"); }
    Atom sheet() { return get(board(), "movTxt"); }

    Atom domain { nullObjectAtom };
    Atom main { nullObjectAtom };
    Atom database { nullObjectAtom };
    Atom lab { nullObjectAtom };
    Atom pan { nullObjectAtom };
    Atom creator { nullObjectAtom };
    std::vector<std::unique_ptr<grumel::GCRoot>> held;
};

// Each line is the formula, then the condition, then the catalyst; a substance's lines follow
// the table's order, one per reaction it is a reactant or a product of, counted once.
TEST_F(LabNotes, ReactionLinesOfASubstance)
{
    inPlayer([&] {
        build();
        set(domain, "sTemp", num(25));
        const std::pair<const char*, std::string> lines[] = {
            { "Eth_O2", formula("Eth_O2") + " (Ignite)" },
            { "NaCl_H2O", formula("NaCl_H2O") + " (Heat) (Inert)" },
            { "Inert_O2", formula("Inert_O2") + " (Shock)" },
            { "O2_O2", formula("O2_O2") },
        };
        struct Case {
            const char* substance;
            std::vector<std::string> reactions;
        };
        const Case cases[] = {
            { "O2", { "Eth_O2", "Inert_O2", "O2_O2" } },
            { "NaCl", { "NaCl_H2O", "Inert_O2" } },
            { "H2O", { "Eth_O2", "NaCl_H2O" } },
            { "Eth", { "Eth_O2" } },
            { "Gold", {} },
        };
        const std::vector<std::string> order = reactionOrder();
        for (const Case& c : cases) {
            std::string expected;
            for (const std::string& name : order) {
                if (std::find(c.reactions.begin(), c.reactions.end(), name) == c.reactions.end())
                    continue;
                for (const auto& [reaction, line] : lines) {
                    if (name == reaction)
                        expected += line + "\n";
                }
            }
            EXPECT_EQ(textOf(call(pan, "getFml", { str(c.substance) })), expected) << c.substance;
            EXPECT_EQ(core->atomToNumber(call(pan, "getFmlNumber", { str(c.substance) })), double(c.reactions.size()))
                << c.substance;
        }
        // At the start temperature the reaction needs no heat: the test is strictly below.
        set(domain, "sTemp", num(200));
        EXPECT_NE(textOf(call(pan, "getFml", { str("Eth") })).find(formula("Eth_O2") + " (Ignite)\n"), std::string::npos);
        std::string water = textOf(call(pan, "getFml", { str("H2O") }));
        EXPECT_NE(water.find(formula("NaCl_H2O") + " (Inert)\n"), std::string::npos) << water;

        // A record without its products, or no table at all, is the null reference.
        set(entry(get(database, "RDb"), "O2_O2"), "cP", nullObjectAtom);
        EXPECT_NE(failure(pan, "getFml", { str("NaCl") }).find("1009"), std::string::npos);
        set(database, "RDb", nullObjectAtom);
        EXPECT_NE(failure(pan, "getFmlNumber", { str("NaCl") }).find("1009"), std::string::npos);
    });
}

TEST_F(LabNotes, OrganicHeadingsInTheInterfaceLanguage)
{
    struct Case {
        const char* language;
        const char* tag;
        const char* shown;
    };
    const Case cases[] = {
        { "zh", "Alcohols", "醇" },
        { "ge", "Carboxylic acid", "Carbonsäuren" },
        { "no", "Cyclic compounds", "Cyclic compounds" },
        { "en", "Alkynes", "Alkynes" },
    };
    inPlayer([&] {
        Atom controller = bareController("iPan");
        for (const Case& c : cases) {
            language(c.language);
            EXPECT_EQ(textOf(call(controller, "localTag", { str(c.tag) })), c.shown) << c.language;
        }
    });
}

// A tap on a bottle: the names noted, the tab beside the bottle playing its opening, the note's
// sound once; without a bottle the names are noted and the tab stays.
TEST_F(LabNotes, NoteTabOpensBesideTheBottle)
{
    inPlayer([&] {
        build();
        set(get(creator, "ele"), "x", num(100));
        Atom bottle = construct("glimt.display.MovieClip", {});
        set(bottle, "x", num(126));
        call(pan, "showDetail", { str("Sodium_chloride"), bottle, str("NaCl") });
        EXPECT_EQ(textOf(get(pan, "noteName")), "Sodium_chloride");
        EXPECT_EQ(textOf(get(pan, "noteName2")), "NaCl");
        EXPECT_EQ(number(note(), "x"), 126 + 35 + 100);
        EXPECT_EQ(number(note(), "currentFrame"), 2);
        EXPECT_EQ(number(get(pan, "msdNote"), "plays"), 1);

        call(note(), "gotoAndStop", { num(1) });
        EXPECT_NE(failure(pan, "showDetail", { str("Water"), nullObjectAtom, num(7) }).find("1009"), std::string::npos);
        EXPECT_EQ(textOf(get(pan, "noteName")), "Water");
        EXPECT_EQ(textOf(get(pan, "noteName2")), "7");
        EXPECT_EQ(number(note(), "currentFrame"), 1);
        EXPECT_EQ(number(get(pan, "msdNote"), "plays"), 1);
    });
}

// The card's data page: points of 9000 or more and solubilities of 10000 or more by their
// meaning, water's solubility as "-", in the interface language.
TEST_F(LabNotes, NoteCardShowsTheData)
{
    struct Case {
        const char* language;
        const char* key;
        const char* name;
        double state;
        const char* melting;
        const char* boiling;
        const char* solubility;
    };
    const Case cases[] = {
        { "en", "NaCl", "Sodium chloride", 1, "801°C", "1465°C", "36" },
        { "en", "H2O", "Water", 2, "0°C", "100°C", "-" },
        { "en", "Eth", "Ethanol", 2, "-114°C", "78°C", "miscible" },
        { "zh", "Eth", "Ethanol", 2, "-114°C", "78°C", "互溶" },
        { "en", "Inert", "Inert stone", 1, "", "", "3" },
        { "en", "O2", "Oxygen", 3, "-218°C", "-183°C", "1" },
    };
    inPlayer([&] {
        build();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.language) + " " + c.key);
            language(c.language);
            openNote(c.name, c.key);
            EXPECT_EQ(number(note(), "s"), c.state);
            EXPECT_EQ(number(get(note(), "movBoard"), "currentFrame"), 1);
            EXPECT_EQ(number(inner(), "currentFrame"), 1);
            EXPECT_EQ(number(get(inner(), "movState"), "currentFrame"), c.state);
            EXPECT_EQ(field("txtName"), c.name);
            EXPECT_EQ(field("txtMo"), textOf(get(entry(get(database, "SDb"), c.key), "mm")));
            EXPECT_EQ(field("txtReaction"), textOf(call(pan, "getFmlNumber", { str(c.key) })));
            EXPECT_EQ(field("txtDe"), textOf(call(database, "cLoad", { str(c.key), str("cDensity") })));
            EXPECT_EQ(field("txtMe"), c.melting);
            EXPECT_EQ(field("txtBo"), c.boiling);
            EXPECT_EQ(field("txtSo"), c.solubility);
            call(note(), "gotoAndPlay", { num(12) });
            frames(5);
            EXPECT_EQ(number(note(), "currentFrame"), 1);
        }

        // Without a molar mass only the name is shown.
        set(entry(get(database, "SDb"), "NaCl"), "mm", nullObjectAtom);
        openNote("Sodium chloride", "NaCl");
        EXPECT_EQ(field("txtName"), "Sodium chloride");
        EXPECT_EQ(field("txtMo"), "");
        EXPECT_EQ(field("txtMe"), "");
    });
}

// The reactions tab lists the formula lines and their number; the data tab comes back; the star
// is stored true, then false.
TEST_F(LabNotes, NoteCardReactionsAndStar)
{
    inPlayer([&] {
        build();
        set(domain, "sTemp", num(25));
        openNote("Water", "H2O");
        call(note(), "goreactions", { nullObjectAtom });
        EXPECT_EQ(number(get(note(), "movBoard"), "currentFrame"), 2);
        EXPECT_EQ(number(inner(), "currentFrame"), 3);
        EXPECT_EQ(field("txtReaction2"), "2");
        std::string listed = field("txtDe");
        EXPECT_NE(listed.find(" (Heat) (Inert)"), std::string::npos) << listed;
        EXPECT_NE(listed.find(" (Ignite)"), std::string::npos) << listed;
        call(note(), "godata", { nullObjectAtom });
        EXPECT_EQ(number(inner(), "currentFrame"), 1);
        EXPECT_EQ(field("txtSo"), "-");

        Atom record = entry(get(database, "SDb"), "H2O");
        Atom stars = get(get(database, "StarSo"), "data");
        for (bool expected : { true, false }) {
            call(note(), "dostar", { nullObjectAtom });
            EXPECT_EQ(get(record, "star"), expected ? trueAtom : falseAtom);
            EXPECT_EQ(get(stars, "H2O"), expected ? trueAtom : falseAtom);
            EXPECT_EQ(number(get(inner(), "btnStar"), "currentFrame"), expected ? 2 : 1);
        }
        EXPECT_EQ(textOf(call(note(), "NoSubLine", { str("_Sodium__chloride_") })), "Sodiumchloride");
    });
}

// A mixture (no state at the lab's temperature) lists its components with their shares in the
// order of its record; a name the database lacks is the undefined value's error.
TEST_F(LabNotes, NoteCardListsAMixture)
{
    inPlayer([&] {
        build();
        Atom brine = construct("Object", {});
        set(brine, "aname", str("Brine"));
        set(brine, "mix", array({ "NaCl", "H2O" }));
        Atom shares = make("Array", {});
        call(shares, "push", { num(60) });
        call(shares, "push", { num(40) });
        set(brine, "mixr", shares);
        set(get(database, "SDb"), "Sea_brine", brine);
        openNote("Sea_brine", "Sea_brine");
        EXPECT_EQ(number(note(), "s"), 0);
        EXPECT_EQ(number(inner(), "currentFrame"), 2);
        EXPECT_EQ(number(get(note(), "movBoard"), "currentFrame"), 3);
        EXPECT_EQ(textOf(get(get(inner(), "txtName"), "text")), "Seabrine");
        // The field keeps its line breaks as returns.
        EXPECT_EQ(field("txtDe"), "NaCl 60%\rH2O 40%\r");
        EXPECT_EQ(textOf(get(note(), "t")), "NaCl 60%\nH2O 40%\n");

        call(note(), "gotoAndStop", { num(8) });
        set(pan, "noteName2", str("Nothing"));
        EXPECT_NE(failure(note(), "frame9", {}).find("1010"), std::string::npos);
    });
}

// The board slides in with its first equation, its bar showing once it rests; it hides after
// 360 frames without news or touch.
TEST_F(LabNotes, FormulaBoardShowsThenHidesWhenIdle)
{
    inPlayer([&] {
        build();
        Atom bar = get(sheet(), "movBar");
        EXPECT_EQ(number(sheet(), "y"), lab::kBoardHiddenY);
        EXPECT_EQ(get(bar, "visible"), falseAtom);
        call(board(), "iShowFml", { str("Eth_O2"), str("beaker") });
        EXPECT_EQ(textOf(call(board(), "iGetFml")), "Eth_O2");
        EXPECT_EQ(textOf(call(board(), "iGetFmlN")), "1");
        EXPECT_EQ(get(bar, "visible"), falseAtom);
        frames(1);
        EXPECT_NEAR(number(sheet(), "y"), lab::kBoardShownY, 0.05);
        int played = 1;
        for (; played < 9 && get(bar, "visible") == falseAtom; ++played)
            frames(1);
        EXPECT_EQ(get(bar, "visible"), trueAtom);
        Atom text = get(sheet(), "pFml");
        EXPECT_NEAR(number(text, "y"), 64 - number(text, "height"), 1);
        // The report has the equation with the vessel.
        std::string report = textOf(get(get(get(get(lab, "myReport"), "ReportSo"), "data"), "Main"));
        EXPECT_NE(report.find("Reaction in <font color= '#000000'>beaker: " + formula("Eth_O2")), std::string::npos)
            << report;

        // The idle count: 360 frames leave the board shown, the next starts the hiding.
        for (int i = played; i < 359; ++i)
            call(board(), "et2", { nullObjectAtom });
        frames(1);
        EXPECT_NEAR(number(sheet(), "y"), lab::kBoardShownY, 0.05);
        frames(3);
        EXPECT_LT(number(sheet(), "y"), lab::kBoardShownY - 1);
        frames(12);
        EXPECT_EQ(number(sheet(), "y"), lab::kBoardHiddenY);
    });
}

// A quick pull glides on at 10 a frame at most, slowing as the plain model says; a slow one stops.
TEST_F(LabNotes, FormulaBoardGlidesAfterAPull)
{
    inPlayer([&] {
        build();
        for (const char* reaction : { "Eth_O2", "NaCl_H2O", "Inert_O2", "O2_O2" })
            call(board(), "iShowFml", { str(reaction), str("beaker") });
        frames(10);
        const double height = number(get(sheet(), "pFml"), "height");
        set(sheet(), "y", num(-150));
        set(board(), "movesp", num(25));
        call(board(), "pRel", { nullObjectAtom });
        EXPECT_EQ(number(board(), "gomovesp"), 10);
        double y = -150, speed = 10;
        for (int i = 0; i < 30; ++i) {
            lab::BoardGlideStep step = lab::boardGlideStep(y, speed, height);
            frames(1);
            EXPECT_NEAR(number(sheet(), "y"), step.sheetY, 0.1) << "frame " << i;
            y = number(sheet(), "y");
            speed = step.speed;
            if (step.done)
                break;
        }
        EXPECT_EQ(number(board(), "gomovesp"), 0);
        const double rest = number(sheet(), "y");
        set(board(), "movesp", num(2));
        call(board(), "pRel", { nullObjectAtom });
        EXPECT_EQ(number(board(), "movesp"), 0);
        frames(2);
        EXPECT_EQ(number(sheet(), "y"), rest);
        EXPECT_EQ(number(get(get(sheet(), "movBar"), "Arrow"), "scaleY"),
            lab::boardPulledDown(rest, height) ? -1 : 1);
    });
}

// The finger's pull: pressed on the panel the board moves with the finger within its bounds
// (from the hidden place down to where its text reaches) and stays at a bound it is pulled past;
// the finger's last step is kept for the release, which ends the drag.
TEST_F(LabNotes, FormulaBoardFollowsAPullingFinger)
{
    double x = 0, y = 0, height = 0;
    inPlayer([&] {
        build();
        // The create menu closed, as the board shows only then.
        call(creator, "gotoAndStop", { num(1) });
        for (const char* reaction : { "Eth_O2", "NaCl_H2O", "Inert_O2" })
            call(board(), "iShowFml", { str(reaction), str("beaker") });
    });
    frames(10);
    inPlayer([&] {
        height = number(get(sheet(), "pFml"), "height");
        Atom point = call(get(sheet(), "FmlBoard"), "localToGlobal", { construct("glimt.geom.Point", { num(0), num(50) }) });
        x = number(point, "x");
        y = number(point, "y");
    });
    view->mouseMove(int32_t(x), int32_t(y));
    view->mouseDown(int32_t(x), int32_t(y), 1);
    frames(1);
    const double top = lab::kBoardHiddenY, bottom = lab::boardLowestY(height);
    struct Case {
        double finger;
        double step;
    };
    // The first move after the press only marks where the finger is.
    view->mouseMove(int32_t(x), int32_t(y - 10));
    frames(1);
    const Case cases[] = { { -25, -15 }, { -80, -55 }, { -60, 20 } };
    for (const Case& c : cases) {
        view->mouseMove(int32_t(x), int32_t(y + c.finger));
        frames(1);
        inPlayer([&] {
            double sheetY = number(sheet(), "y");
            EXPECT_GE(sheetY, top - 0.2) << c.finger;
            EXPECT_LE(sheetY, bottom + 0.2) << c.finger;
            EXPECT_EQ(number(board(), "movesp"), c.step) << c.finger;
        });
    }
    double released = 0;
    inPlayer([&] { released = number(sheet(), "y"); });
    view->mouseUp(int32_t(x), int32_t(y - 60), 1);
    frames(1);
    // The last step, 20, glides on at 10 a frame.
    inPlayer([&] {
        EXPECT_NEAR(number(board(), "gomovesp"), 8.9, 1e-9);
        EXPECT_NEAR(number(sheet(), "y"), std::min(released + 10, bottom), 0.1);
    });
    frames(25);
    double rest = 0;
    inPlayer([&] {
        EXPECT_EQ(number(board(), "gomovesp"), 0);
        rest = number(sheet(), "y");
    });
    // Released, the sheet no longer follows the finger.
    view->mouseMove(int32_t(x), int32_t(y + 100));
    frames(1);
    inPlayer([&] { EXPECT_EQ(number(sheet(), "y"), rest); });
}

// Clearing empties the board and its list of names; loading puts the saved names' equations in
// place of what it showed, hidden, the bar shown for two or more.
TEST_F(LabNotes, FormulaBoardClearsAndLoads)
{
    inPlayer([&] {
        build();
        Atom text = get(sheet(), "pFml");
        call(board(), "iShowFml", { str("Eth_O2"), str("beaker") });
        call(board(), "iShowFml", { str("O2_O2"), str("beaker") });
        EXPECT_EQ(textOf(call(board(), "iGetFml")), "Eth_O2,O2_O2");
        call(board(), "iClear");
        EXPECT_EQ(textOf(call(board(), "iGetFml")), "");
        EXPECT_EQ(textOf(call(board(), "iGetFmlN")), "0");
        EXPECT_EQ(textOf(get(text, "text")), "");
        EXPECT_EQ(get(get(sheet(), "movBar"), "visible"), falseAtom);

        call(board(), "iShowFml", { str("Inert_O2"), str("beaker") });
        frames(10);
        struct Case {
            const char* names;
            double count;
            bool bar;
        };
        const Case cases[] = {
            { "Eth_O2,NaCl_H2O", 2, true },
            { "O2_O2", 1, true },
            { "", 0, false },
        };
        for (const Case& c : cases) {
            set(get(sheet(), "movBar"), "visible", falseAtom);
            call(board(), "iLoad", { str(c.names), num(c.count) });
            EXPECT_EQ(textOf(call(board(), "iGetFml")), c.names);
            EXPECT_EQ(core->atomToNumber(call(board(), "iGetFmlN")), c.count);
            EXPECT_EQ(number(sheet(), "y"), lab::kBoardHiddenY);
            EXPECT_EQ(get(get(sheet(), "movBar"), "visible"), c.bar ? trueAtom : falseAtom) << c.names;
        }
        // Only the loaded equations are shown, not those shown before.
        call(board(), "iLoad", { str("Eth_O2,NaCl_H2O"), num(2) });
        EXPECT_EQ(number(text, "numLines"), 2) << textOf(get(text, "text"));
    });
}

} // namespace
} // namespace player::testing
