// The achievement book in the headless player: discoveries reported by name unlock goals, add
// their points and ask the controller for the banner; the book is kept in the local shared
// object "Alembrix_ach" and comes back, as far as what is stored is sound, in the next run.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace player::testing {
namespace {

class LabAchievements : public LabModelScripts {
protected:
    // The controller as the book reaches it: its stage's domain with the lab type and the
    // achievement option, and the banner, which traces the goal's id.
    Atom controller(double labType = 0, bool banners = true)
    {
        Atom domain = make("Object", {});
        set(domain, "LabType", num(labType));
        set(domain, "sAch", banners ? pondrak::trueAtom : pondrak::falseAtom);
        Atom stage = make("Object", {});
        set(stage, "myDomain", domain);
        Atom made = make("Object", {});
        set(made, "iStage", stage);
        set(made, "pAchPlay", definition("trace"));
        return made;
    }
    Atom book(Atom pPan) { return make("iAch", { pPan }); }
    Atom stored(Atom made) { return get(get(made, "ConfigSo"), "data"); }
    // The book's counters: points, goals unlocked, formulas, chemicals.
    std::vector<double> counters(Atom made)
    {
        return { number(made, "iAchNum"), number(made, "iAchCnt"), number(made, "iAchUnf"), number(made, "iAchUnc") };
    }
    double cmp(Atom made, const char* id) { return number(entry(get(made, "iAchChart"), id), "cmp"); }
};

TEST_F(LabAchievements, DiscoveriesUnlockGoalsOnceWithTheirPoints)
{
    struct Step {
        const char* name;
        const char* type;
        std::vector<double> counters; // points, goals, formulas, chemicals after the report
        const char* banner;           // the goal shown, if any
    };
    const Step steps[] = {
        { "H2O", "f", { 10, 1, 1, 0 }, "ef1" },
        { "H2O", "f", { 10, 1, 1, 0 }, nullptr },
        { "NaCl", "c", { 10, 1, 1, 1 }, nullptr },
        { "HCl", "c", { 10, 1, 1, 2 }, nullptr },
        { "NaOH", "c", { 10, 1, 1, 3 }, nullptr },
        { "NaOH", "c", { 10, 1, 1, 3 }, nullptr },
        { "H2", "c", { 10, 1, 1, 4 }, nullptr },
        { "O2", "c", { 15, 2, 1, 5 }, "ec5" },
        { "O2", "p", { 25, 3, 1, 5 }, "pO2" },
        { "O2", "p", { 25, 3, 1, 5 }, nullptr },
        { "x", "s", { 25, 3, 1, 5 }, nullptr },
        { "dr", "s", { 35, 4, 1, 5 }, "sdr" },
        // A type the book does not count changes nothing.
        { "Fe", "q", { 35, 4, 1, 5 }, nullptr },
        { "CO2", "f", { 35, 4, 2, 5 }, nullptr },
    };
    inPlayer([&] {
        Atom made = book(controller());
        EXPECT_EQ(number(made, "total"), 23);
        EXPECT_EQ(counters(made), std::vector<double>({ 0, 0, 0, 0 }));
        EXPECT_EQ(textOf(get(entry(get(made, "iAchChart"), "pCO2"), "inst")), "Produce Carbon dioxide(CO2)");
        for (const Step& step : steps) {
            platform.traceLines.clear();
            call(made, "iUnAch", { str(step.name), str(step.type) });
            EXPECT_EQ(counters(made), step.counters) << step.name << " " << step.type;
            std::vector<std::string> expected;
            if (step.banner)
                expected.push_back(step.banner);
            EXPECT_EQ(platform.traceLines, expected) << step.name << " " << step.type;
            // Each report saves the book.
            EXPECT_EQ(get(stored(made), "iAchSaved"), pondrak::trueAtom);
            EXPECT_EQ(number(stored(made), "iAchNum"), step.counters[0]);
        }
        EXPECT_EQ(cmp(made, "ef1"), 1);
        EXPECT_EQ(cmp(made, "ef5"), 2);
        // An id the chart does not hold unlocks nothing.
        call(made, "iGetAch", { str("nothing") });
        call(made, "iTryAch", { str("nothing") });
        EXPECT_EQ(counters(made), steps[std::size(steps) - 1].counters);
    });
}

TEST_F(LabAchievements, OnlyTheFreeLabCountsAndBannersFollowTheOption)
{
    struct Case {
        double labType;
        bool banners;
        std::vector<double> counters;
        std::vector<std::string> traced;
    };
    const Case cases[] = {
        { 0, true, { 10, 1, 1, 0 }, { "ef1" } },
        { 0, false, { 10, 1, 1, 0 }, {} },
        { 1, true, { 0, 0, 0, 0 }, {} },
        { 2, true, { 0, 0, 0, 0 }, {} },
    };
    inPlayer([&] {
        for (const Case& c : cases) {
            Atom made = book(controller(c.labType, c.banners));
            // A fresh book in this run: what an earlier case saved is not sound to restore here.
            set(stored(made), "iAchSaved", pondrak::falseAtom);
            made = book(controller(c.labType, c.banners));
            platform.traceLines.clear();
            call(made, "iUnAch", { str("H2O"), str("f") });
            call(made, "iGetAch", { str("ss") });
            std::vector<double> expected = c.counters;
            if (c.labType == 0) {
                expected[0] += 10;
                expected[1] += 1;
            }
            EXPECT_EQ(counters(made), expected) << c.labType << " " << c.banners;
            std::vector<std::string> traced = c.traced;
            if (c.labType == 0 && c.banners)
                traced.push_back("ss");
            EXPECT_EQ(platform.traceLines, traced) << c.labType << " " << c.banners;
        }
    });
}

// What a new book takes from the store: only a book marked saved, only goals of its own chart
// marked unlocked, counted at their own points, and names marked 1.
TEST_F(LabAchievements, TheStoreIsReadBackAsFarAsItIsSound)
{
    struct Case {
        const char* what;
        std::function<void(Atom data)> store;
        std::vector<double> counters;
    };
    auto unlockedChart = [this](std::vector<std::pair<const char*, Atom>> entries) {
        Atom chart = make("Object", {});
        for (auto& [id, cmp] : entries) {
            Atom goal = make("Object", {});
            set(goal, "cmp", cmp);
            set(goal, "pt", num(1000));
            set(chart, id, goal);
        }
        return chart;
    };
    const Case cases[] = {
        { "a sound book",
            [&](Atom data) {
                set(data, "iAchSaved", pondrak::trueAtom);
                set(data, "iAchChart", unlockedChart({ { "ef1", num(1) }, { "ec5", num(1) }, { "ss", num(2) } }));
                Atom names = make("Object", {});
                Atom formulas = make("Object", {});
                set(formulas, "H2O", num(1));
                set(formulas, "CO2", num(1));
                set(names, "f", formulas);
                set(data, "iAchUn", names);
            },
            { 15, 2, 2, 0 } },
        { "not marked saved",
            [&](Atom data) {
                set(data, "iAchSaved", str("true"));
                set(data, "iAchChart", unlockedChart({ { "ef1", num(1) } }));
            },
            { 0, 0, 0, 0 } },
        { "totals without a chart",
            [&](Atom data) {
                set(data, "iAchSaved", pondrak::trueAtom);
                set(data, "iAchNum", num(99999));
                set(data, "iAchCnt", num(-4));
                set(data, "iAchUnf", num(1e9));
            },
            { 0, 0, 0, 0 } },
        { "a chart of other things",
            [&](Atom data) {
                set(data, "iAchSaved", pondrak::trueAtom);
                set(data, "iAchChart", num(5));
                set(data, "iAchUn", str("names"));
            },
            { 0, 0, 0, 0 } },
        { "unknown goals and odd entries",
            [&](Atom data) {
                set(data, "iAchSaved", pondrak::trueAtom);
                Atom chart = unlockedChart({ { "zz", num(1) }, { "pH2", str("1") } });
                set(chart, "pO2", num(1));
                set(data, "iAchChart", chart);
                Atom names = make("Object", {});
                Atom chemicals = make("Object", {});
                set(chemicals, "Fe", num(1));
                set(chemicals, "Cu", num(2));
                set(chemicals, "Zn", pondrak::nullObjectAtom);
                set(names, "c", chemicals);
                set(names, "f", num(3));
                set(data, "iAchUn", names);
            },
            { 10, 1, 0, 1 } },
    };
    inPlayer([&] {
        Atom pPan = controller();
        for (const Case& c : cases) {
            Atom data = stored(book(pPan));
            for (const char* key : { "iAchSaved", "iAchChart", "iAchUn", "iAchNum", "iAchCnt", "iAchUnf", "iAchUnc" })
                set(data, key, pondrak::undefinedAtom);
            c.store(data);
            Atom made = book(pPan);
            EXPECT_EQ(counters(made), c.counters) << c.what;
        }
    });
}

TEST_F(LabAchievements, TheBookSurvivesARestart)
{
    inPlayer([&] {
        Atom made = book(controller());
        for (const char* name : { "H2O", "CO2", "NaCl", "HCl", "Fe" })
            call(made, "iUnAch", { str(name), str("f") });
        call(made, "iUnAch", { str("H2"), str("p") });
        EXPECT_EQ(counters(made), std::vector<double>({ 30, 3, 5, 0 }));
    });
    // The book was flushed to its file in the storage.
    bool filed = false;
    for (const auto& file : std::filesystem::recursive_directory_iterator(sandbox.root()))
        filed = filed || file.path().filename() == "Alembrix_ach.sol";
    EXPECT_TRUE(filed);
    restart();
    inPlayer([&] {
        Atom made = book(controller());
        EXPECT_EQ(counters(made), std::vector<double>({ 30, 3, 5, 0 }));
        EXPECT_EQ(cmp(made, "pH2"), 1);
        EXPECT_EQ(cmp(made, "ef5"), 1);
        EXPECT_EQ(cmp(made, "ef10"), 2);
        // A name already discovered is not counted again; the sixth new one is.
        call(made, "iUnAch", { str("CO2"), str("f") });
        call(made, "iUnAch", { str("SO2"), str("f") });
        EXPECT_EQ(counters(made), std::vector<double>({ 30, 3, 6, 0 }));
    });
}

} // namespace
} // namespace player::testing
