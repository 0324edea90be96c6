// The chemical shelf on a small fixture table: which bottles each category lists, in which
// order, under which headers and where; and the row under the finger: bounds, thumb, release
// and glide.

#include "app/Interface/model/Shelf.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace lab {
namespace {

using shelf::Bottle;
using shelf::Entry;
using shelf::Header;

// A fixture table, in the table's own (unsorted) order. States are at the world's temperature.
std::vector<Entry> fixture()
{
    // Used for every inorganic entry whatever its state; the state decides the bottle, with 1 for
    // solid, 2 for liquid and 3 for gas. Rank and tag keep their defaults.
    auto solid = [](const char* key, const char* aname, double state, bool star = false) {
        Entry e;
        e.key = key;
        e.nm = key;
        e.aname = aname;
        e.html = key;
        e.tp = "Inorganic";
        e.state = state;
        e.star = star;
        return e;
    };
    // Rank gives the place on the organic shelf and tag the group its header names. The state is
    // set as well, to show that it does not move these entries onto the solid, liquid or gas
    // shelf.
    auto organic = [](const char* key, const char* aname, double state, double rank, const char* tag, bool star = false) {
        Entry e;
        e.key = key;
        e.nm = key;
        e.aname = aname;
        e.html = key;
        e.tp = "Organic";
        e.state = state;
        e.rank = rank;
        e.tag = tag;
        e.star = star;
        return e;
    };
    // Other tests change entries by index (0, 11 and 12), so new entries belong at the end. CO and
    // Co differ only in case, and Xx has a state that no bottle stands for.
    std::vector<Entry> table {
        solid("NaCl", "Sodium chloride", 1),
        solid("H2O", "Water", 2),
        solid("HCl", "Hydrochloric acid", 2, true),
        solid("CO", "Carbon monoxide", 3),
        solid("Co", "Cobalt", 1),
        solid("cu", "Copper", 1),
        solid("Fe", "Iron", 1),
        solid("Fe2O3", "Iron(III) oxide", 1),
        solid("H3BO3", "Boric acid", 1),
        solid("O2", "Oxygen", 3),
        solid("Xx", "Unknown state", 0),
        organic("C2H5OH", "Ethanol", 2, 20, "Alcohols", true),
        organic("CH3OH", "Methanol", 2, 10, "Alcohols"),
        organic("CH4", "Methane", 3, 5, "Alkanes"),
        organic("C6H12O6", "Glucose", 1, 30, "0"),
        organic("CH3COOH", "Acetic acid", 2, 40, "Acids"),
    };
    table[0].html = "NaCl";
    // The markup sits only in html, so a search for "(aq)" can find this entry through that field
    // alone.
    table[2].html = "HCl<sub>(aq)</sub>";
    return table;
}

// What the order tests compare: the key in place of the table index, which keeps the expected rows
// readable.
struct Listed {
    std::string key;
    Bottle bottle;
};

std::vector<Listed> listed(const std::vector<Entry>& table, int category, const std::string& search = "")
{
    std::vector<Listed> out;
    // An item refers to its substance by index into the table it was built from, so it has to be
    // resolved against that same table. The scale of 1 affects only positions, which are dropped
    // here.
    for (const shelf::Item& item : shelf::build(table, category, search, 1))
        out.push_back({ table[item.entry].key, item.bottle });
    return out;
}

TEST(Shelf, EachCategoryListsItsSubstancesInItsOrder)
{
    const std::vector<Entry> table = fixture();
    struct Case {
        const char* what;
        int category;
        const char* search;
        std::vector<Listed> expected;
    };
    // Organic entries stay off the state shelves: methane has state 3 but is not among the gases.
    // On the starred shelf and in searches they appear in organic bottles, ordered by name and not
    // by rank: "ch3" lists CH3COOH (rank 40) before CH3OH (rank 10). Category 5 belongs to no
    // shelf.
    const Case cases[] = {
        { "organic by rank, whatever the state", shelf::kOrganic, "",
            { { "CH4", Bottle::Organic }, { "CH3OH", Bottle::Organic }, { "C2H5OH", Bottle::Organic },
                { "C6H12O6", Bottle::Organic }, { "CH3COOH", Bottle::Organic } } },
        { "solids ignoring case, ties in plain order, no organic", shelf::kSolid, "",
            { { "Co", Bottle::Solid }, { "cu", Bottle::Solid }, { "Fe", Bottle::Solid }, { "Fe2O3", Bottle::Solid },
                { "H3BO3", Bottle::Solid }, { "NaCl", Bottle::Solid } } },
        { "liquids", shelf::kLiquid, "", { { "H2O", Bottle::Liquid }, { "HCl", Bottle::Liquid } } },
        { "gases", shelf::kGas, "", { { "CO", Bottle::Gas }, { "O2", Bottle::Gas } } },
        { "starred, organic as organic bottles", shelf::kStarred, "",
            { { "C2H5OH", Bottle::Organic }, { "HCl", Bottle::Liquid } } },
        { "nothing", shelf::kNothing, "", {} },
        { "search in names, any case", shelf::kSearch, "iron", { { "Fe", Bottle::Solid }, { "Fe2O3", Bottle::Solid } } },
        { "search in formula text", shelf::kSearch, "ch3",
            { { "CH3COOH", Bottle::Organic }, { "CH3OH", Bottle::Organic } } },
        { "search in markup of the formula text", shelf::kSearch, "(AQ)", { { "HCl", Bottle::Liquid } } },
        { "an empty search finds only XXX", shelf::kSearch, "", {} },
        { "a hit without a bottle for its state is skipped", shelf::kSearch, "unknown", {} },
        { "an unknown category lists nothing", 5, "", {} },
    };
    for (const Case& c : cases) {
        std::vector<Listed> got = listed(table, c.category, c.search);
        // The sizes must agree before the loop indexes both lists, hence an assertion that ends
        // the test.
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].key, c.expected[i].key) << c.what << " at " << i;
            EXPECT_EQ(got[i].bottle, c.expected[i].bottle) << c.what << " at " << i;
        }
    }
}

TEST(Shelf, AnEmptySearchMatchesXXX)
{
    std::vector<Entry> table = fixture();
    // Lower-case "xxx" is enough, since searches ignore case. An empty search thus looks for this
    // fixed text and does not list the whole table.
    table[0].aname = "Sodium xxx chloride";
    std::vector<Listed> got = listed(table, shelf::kSearch, "");
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].key, "NaCl");
}

TEST(Shelf, UnrankedOrganicSubstancesComeLast)
{
    std::vector<Entry> table = fixture();
    // Two ways of having no rank, a missing one and NaN. NaN compares false with every number, so
    // an order built on plain comparisons of ranks could not place it.
    table[11].rank.reset();               // C2H5OH
    table[12].rank = std::nan("");        // CH3OH
    std::vector<Listed> got = listed(table, shelf::kOrganic);
    std::vector<std::string> keys;
    for (const Listed& l : got)
        keys.push_back(l.key);
    // The ranks left are 5, 30 and 40; the two substances without one follow them, C2H5OH before
    // CH3OH.
    EXPECT_EQ(keys, (std::vector<std::string> { "CH4", "C6H12O6", "CH3COOH", "C2H5OH", "CH3OH" }));
}

// Headers: the solid shelf heads each new first letter, the organic shelf each new group (a
// group "0" has none). Each build starts afresh, so its first bottle always shows its header,
// whatever an earlier build showed last.
TEST(Shelf, HeadersMarkEachNewLetterOrGroupWithinOneBuild)
{
    const std::vector<Entry> table = fixture();
    struct Expect {
        const char* key;
        Header::Look look;
        const char* text;
    };
    struct Case {
        int category;
        std::vector<Expect> expected;
    };
    // Letters are compared with their case, so "cu" gets its own "c" after "Co", although sorting
    // ignores case. Hidden and Unchanged are different answers: the solid and organic shelves give
    // Hidden where a bottle has no header of its own, while the liquid and starred shelves give
    // Unchanged for each bottle.
    const Case cases[] = {
        { shelf::kSolid,
            { { "Co", Header::Look::Letter, "C" }, { "cu", Header::Look::Letter, "c" }, { "Fe", Header::Look::Letter, "F" },
                { "Fe2O3", Header::Look::Hidden, "" }, { "H3BO3", Header::Look::Letter, "H" },
                { "NaCl", Header::Look::Letter, "N" } } },
        { shelf::kOrganic,
            { { "CH4", Header::Look::Group, "Alkanes" }, { "CH3OH", Header::Look::Group, "Alcohols" },
                { "C2H5OH", Header::Look::Hidden, "" }, { "C6H12O6", Header::Look::Hidden, "" },
                { "CH3COOH", Header::Look::Group, "Acids" } } },
        { shelf::kLiquid, { { "H2O", Header::Look::Unchanged, "" }, { "HCl", Header::Look::Unchanged, "" } } },
        { shelf::kStarred,
            { { "C2H5OH", Header::Look::Unchanged, "" }, { "HCl", Header::Look::Unchanged, "" } } },
    };
    for (const Case& c : cases) {
        // Built twice: the second build shows the same headers as the first.
        for (int round = 0; round < 2; ++round) {
            std::vector<shelf::Item> items = shelf::build(table, c.category, "", 1);
            ASSERT_EQ(items.size(), c.expected.size()) << c.category;
            for (size_t i = 0; i < items.size(); ++i) {
                EXPECT_EQ(table[items[i].entry].key, c.expected[i].key) << c.category << " at " << i;
                EXPECT_EQ(items[i].header.look, c.expected[i].look) << c.category << " at " << i;
                EXPECT_EQ(items[i].header.text, c.expected[i].text) << c.category << " at " << i;
            }
        }
    }
}

// Water is no solid, so a first solid starting with "H" still gets its letter.
TEST(Shelf, AFirstSolidStartingWithHShowsItsLetter)
{
    std::vector<Entry> table = fixture();
    std::vector<Entry> hOnly;
    // Water comes first in this small table but is a liquid, so H3BO3 is the one bottle built. It
    // must show its letter even though no other letter came before it.
    for (const Entry& e : table) {
        if (e.key == "H2O" || e.key == "H3BO3")
            hOnly.push_back(e);
    }
    std::vector<shelf::Item> items = shelf::build(hOnly, shelf::kSolid, "", 1);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].header.look, Header::Look::Letter);
    EXPECT_EQ(items[0].header.text, "H");
}

TEST(Shelf, BottlesStand63ApartTimesTheShelfScale)
{
    const std::vector<Entry> table = fixture();
    // At scale 1.4 the bottles stand at 0, 88.2, 176.4 and so on: the first stays at 0 and only
    // the spacing grows.
    for (double scale : { 1.0, 1.4, 0.8 }) {
        std::vector<shelf::Item> items = shelf::build(table, shelf::kSolid, "", scale);
        // Without this an empty shelf would pass, as the loop below would check nothing.
        ASSERT_FALSE(items.empty());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_DOUBLE_EQ(items[i].x, double(i) * 63 * scale) << scale << " at " << i;
    }
}

TEST(Shelf, GroupNamesOfIdeographicLanguagesGoInTheSecondText)
{
    // The codes are matched exactly, so "ZH" does not count as "zh", and an empty code puts the
    // name in the first text.
    const std::pair<const char*, bool> cases[] = { { "zh", true }, { "tw", true }, { "jp", true }, { "ko", true },
        { "en", false }, { "de", false }, { "", false }, { "ZH", false } };
    for (const auto& [language, second] : cases)
        EXPECT_EQ(shelf::groupInSecondText(language), second) << language;
}

TEST(Shelf, TabFrames)
{
    // Category 7 is the exception and takes frame 5; the others here use their own number.
    const std::pair<int, int> cases[] = { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 6, 6 }, { 7, 5 }, { 0, 0 } };
    for (const auto& [category, frame] : cases)
        EXPECT_EQ(shelf::tabFrame(category), frame) << category;
}

TEST(ShelfRow, BoundsThumbAndRowFollowTheRowsWidth)
{
    struct Case {
        double width;
        double rightx, leftx;
    };
    // The window is 840 wide, and leftx is the distance the row can travel: 2000 - 840 = 1160.
    // rightx is the lowest x of the row, 100 - 1160 = -1060. A row no wider than the window has no
    // travel and stays at 100.
    const Case bounds[] = {
        { 2000, -1060, 1160 },
        { 841, 99, 1 },
        { 840, 100, 0 },
        { 300, 100, 0 },
        { 0, 100, 0 },
    };
    for (const Case& c : bounds) {
        ShelfRow::Bounds b = ShelfRow::bounds(c.width);
        EXPECT_DOUBLE_EQ(b.rightx, c.rightx) << c.width;
        EXPECT_DOUBLE_EQ(b.leftx, c.leftx) << c.width;
    }

    struct Thumb {
        double x, width, base, thumb;
    };
    // The thumb moves over 840 as the row covers its travel: at -480 the row has gone 580 of 1160,
    // half the way, so the thumb stands at 420 plus the base of -100, which is 320. With no travel
    // the thumb rests on its base.
    const Thumb thumbs[] = {
        { 100, 2000, 0, 0 },        // the first bottle at the left edge
        { -1060, 2000, 0, 840 },    // the row at its lowest bound
        { -480, 2000, -100, 320 },
        { 100, 840, 0, 0 },         // a row exactly as wide as the window
        { 100, 840, -100, -100 },
        { 100, 500, 0, 0 },         // a narrower one
    };
    for (const Thumb& c : thumbs) {
        double t = ShelfRow::thumbAt(c.x, c.width, c.base);
        // A row exactly as wide as the window has a travel of 0, and dividing by that would give
        // NaN or infinity.
        EXPECT_TRUE(std::isfinite(t)) << c.width;
        EXPECT_DOUBLE_EQ(t, c.thumb) << c.x << " " << c.width << " " << c.base;
    }

    // The same rows read backwards: the thumb is the input and x the expected result. For thumbs
    // on the track this undoes thumbAt; beyond it the row is clamped, so -50 gives 100 and 900
    // gives -1060.
    const Thumb rows[] = {
        { 100, 2000, 0, 0 },
        { -1060, 2000, 0, 840 },
        { -480, 2000, -100, 320 },
        { 100, 2000, 0, -50 },      // a thumb left of its track keeps the row on its bounds
        { -1060, 2000, 0, 900 },
        { 100, 840, 0, 420 },       // a row that cannot move stays at 100
        { 100, 500, -100, 740 },
    };
    for (const Thumb& c : rows)
        EXPECT_DOUBLE_EQ(ShelfRow::rowAt(c.thumb, c.width, c.base), c.x) << c.thumb << " " << c.width;

    // The base depends on the shelf scale and shifts the whole track of the thumb; thumbAt and
    // rowAt must be given the same base to agree.
    EXPECT_EQ(ShelfRow::thumbBase(1), 0);
    EXPECT_EQ(ShelfRow::thumbBase(1.4), -100);
}

TEST(ShelfRow, ReleasesFasterThanTwoGlideAtMost60)
{
    // A step of exactly 2 in either direction does not start a glide. The limit of 60 keeps the
    // sign, and NaN, which fails every comparison, has to end up as 0 and not as a speed.
    const std::pair<double, double> cases[] = { { 0, 0 }, { 2, 0 }, { -2, 0 }, { 2.5, 2.5 }, { -7, -7 }, { 60, 60 },
        { 61, 60 }, { -300, -60 }, { std::nan(""), 0 } };
    for (const auto& [step, speed] : cases)
        EXPECT_EQ(ShelfRow::releaseSpeed(step), speed) << step;
}

// A flick at the limit glides 76 frames and about 1119 units when no bound stops it; a slower
// or leftward flick decays likewise.
TEST(ShelfRow, GlideDecaysByATwentiethOfTheSpeedPlusOne)
{
    struct Case {
        double speed;
        int frames;
        double distance;
    };
    // Each frame takes (speed + 1) / 20 off the speed: 60 falls by 61 / 20 = 3.05 to 56.95. After
    // 75 such steps about 0.302 is left, which still moves the row; the next value, about 0.237,
    // stops it. Leftward the signs are turned.
    const Case cases[] = { { 60, 76, 1119 }, { -60, 76, -1119 } };
    for (const Case& c : cases) {
        double x = 0, speed = c.speed;
        int frames = 0;
        for (;;) {
            // Passing false for the page switches the bounds off, so the glide ends by its decay
            // alone.
            ShelfRow::Glide g = ShelfRow::glide(x, speed, -1e9, false);
            // The frame that stops the glide leaves x where it was and is therefore not counted.
            if (g.x != x)
                ++frames;
            x = g.x;
            speed = g.speed;
            if (g.stopped)
                break;
            // Ends the test if the decay is broken and the row keeps moving.
            ASSERT_LT(frames, 1000);
        }
        EXPECT_EQ(frames, c.frames) << c.speed;
        EXPECT_NEAR(x, c.distance, 0.5) << c.speed;
        EXPECT_EQ(speed, 0);
    }
}

TEST(ShelfRow, GlideStopsOnTheBoundsOfTheShelfAndInstrumentsPages)
{
    struct Case {
        const char* what;
        double x, speed, rightx;
        bool onPage;
        double endX, endSpeed;
        bool stopped;
    };
    // The row moves first and is checked afterwards: 95 + 10 = 105 is cut to 100 with the speed
    // set to 0. The bounds also hold for a row at rest, so one found at 120 with speed 0 goes back
    // to 100. Inside them the new speed is 10 - 11 / 20 = 9.45.
    const Case cases[] = {
        { "glides on inside", 0, 10, -500, true, 10, 10 - 11.0 / 20, false },
        { "past 100 is put on 100", 95, 10, -500, true, 100, 0, true },
        { "below rightx is put on it", -495, -10, -500, true, -500, 0, true },
        { "off the pages nothing bounds it", 95, 10, -500, false, 105, 10 - 11.0 / 20, false },
        { "a slow row rests", 50, 0.3, -500, true, 50, 0, true },
        { "a resting row found outside is put back", 120, 0, -500, true, 100, 0, true },
    };
    for (const Case& c : cases) {
        ShelfRow::Glide g = ShelfRow::glide(c.x, c.speed, c.rightx, c.onPage);
        EXPECT_DOUBLE_EQ(g.x, c.endX) << c.what;
        EXPECT_DOUBLE_EQ(g.speed, c.endSpeed) << c.what;
        EXPECT_EQ(g.stopped, c.stopped) << c.what;
    }
}

} // namespace
} // namespace lab
