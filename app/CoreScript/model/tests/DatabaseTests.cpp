/*
 * Hand-written records are installed in a ChemicalDatabase and read back in several ways: as
 * stored fields, as portions made by a Domain, as equation text and as the outcome of a lookup.
 * substanceRow and reactionRow build the records, so no data file is needed, and the chemistry in
 * them is often invented to isolate one rule. Within a test the statements share one database and
 * later records replace earlier ones under the same key, so their order matters. The lookup tests
 * create portions, force their states by hand and then ask cTry, which gives a Reaction or null.
 */
#include "LabFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lab {
namespace {

// A substance file record: molar mass 10, insoluble, heat capacity 1, colour 0x102030 at
// opacity 0.5; extra cells from column 30 on (MOH, KOH, MH, KH).
CsvRecord substanceRow(const std::string& name, double mp, double bp, std::vector<std::string> acidBase = {})
{
    // The 35 cells leave room for at most five values in acidBase (columns 30 to 34); a longer
    // list would write past the end. Cells not set here stay empty strings.
    CsvRecord row(35);
    row[0] = name;
    row[1] = "Inorganic";
    row[5] = "Name";
    row[6] = name;
    row[10] = "10";
    row[11] = "0";
    row[12] = numberText(mp);
    row[13] = numberText(bp);
    row[14] = "1";
    row[15] = "0x102030";
    row[16] = "0.5";
    row[29] = "0";
    for (size_t i = 0; i < acidBase.size(); ++i)
        row[30 + i] = acidBase[i];
    return row;
}

CsvRecord reactionRow(const std::string& text)
{
    CsvTable table;
    // This has to come before decode: with an embedded header the only record would be taken off
    // as the header, and front() would be called on an empty list. For the same reason the text
    // needs at least one non-empty cell, as a record of commas alone is dropped.
    table.setEmbeddedHeader(false);
    table.decode(text);
    return table.records().front();
}

TEST(ChemicalDatabase, SubstanceRecordsAndReads)
{
    ChemicalDatabase db;
    // The three values land in columns 30 to 32: MOH empty, KOH 0.5, MH 1. The rank 3 is not kept
    // for this Inorganic record, whereas the Organic one further down keeps its 7.
    db.cAddChem(substanceRow("X", 10, 90, { "", "0.5", "1" }), 3);
    const SubstanceRecord* x = db.substance("X");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->htmlnm, "X");
    EXPECT_FALSE(x->ds[1].has_value());
    EXPECT_EQ(*x->col[0], 0x102030);
    EXPECT_EQ(*x->col[1], 0x102030);
    EXPECT_FALSE(x->rank.has_value());
    // Only the first acid or base value present is copied: MH before KOH in the order
    // MOH, MH, KOH, KH.
    EXPECT_TRUE(x->MH.has_value());
    Domain domain(db);
    Matter* m = domain.portion(domain.cCreatMatter("X", 5, 50));
    EXPECT_EQ(m->cMH, 1);
    EXPECT_EQ(m->cKH, 0);
    // 50 lies between the melting point 10 and the boiling point 90.
    EXPECT_EQ(m->cState, kLiquid);
    // The record has no density cells, so 1.1 is the fallback for a liquid; the solid Y below, at
    // 0 degrees, gets 1.5 in the same way.
    EXPECT_EQ(m->cDensity, 1.1);
    EXPECT_EQ(m->cColor, 0x102030); // no liquid colour: the fallback

    // A record whose colour and opacity cells are empty has neither, and its colour reads NaN.
    CsvRecord bare = substanceRow("Y", 10, 90);
    bare[15] = bare[16] = "";
    db.cAddChem(bare);
    Matter* y = domain.portion(domain.cCreatMatter("Y", 5, 0));
    EXPECT_TRUE(std::isnan(y->cColor));
    EXPECT_EQ(y->cDensity, 1.5);

    // The second record under a key replaces the first entirely.
    CsvRecord again = substanceRow("X", 20, 80);
    again[1] = "Organic";
    db.cAddChem(again, 7);
    EXPECT_EQ(db.substance("X")->mp, 20);
    EXPECT_FALSE(db.substance("X")->MH.has_value());
    EXPECT_EQ(*db.substance("X")->rank, 7);

    // Unknown names leave a portion without data, and loads of them answer 0.
    EXPECT_FALSE(db.cRead(*y, 3));
    EXPECT_EQ(db.cLoad("nothing", "tp", 25).number, 0);
    EXPECT_EQ(db.cLoad("X", "cDensity", 50).number, 1.1);
    // The replaced record boils at 80, so 100 now gives a gas.
    EXPECT_EQ(db.cLoad("X", "cState", 100).number, kGas);
    EXPECT_EQ(db.cLoad("X", "tp", 25).text, "Organic");
}

TEST(ChemicalDatabase, DissolvedDensityIsDrawnOncePerRecordWithASolidDensity)
{
    ChemicalDatabase db;
    // The density is random, so one record would prove little; fifty draws test the range, which
    // excludes 0.9 and includes 1.
    for (int i = 0; i < 50; ++i) {
        CsvRecord row = substanceRow("S" + std::to_string(i), 10, 90);
        row[7] = "2";
        db.cAddChem(row);
        double d = *db.substance("S" + std::to_string(i))->ds[4];
        EXPECT_GT(d, 0.9);
        EXPECT_LE(d, 1);
    }
}

TEST(ChemicalDatabase, ReactionRecords)
{
    ChemicalDatabase db;
    db.cAddReaction(reactionRow("H2_O2,5,H2-O2,H2O,2-1-2,Ignite,3-3,EXPLODE2,0.4,0xADD8E6,"));
    const ReactionRecord* r = db.reaction("H2_O2");
    ASSERT_NE(r, nullptr);
    // Coefficients follow the reactants and then the products: 2-1-2 is read as H2 2, O2 1, H2O 2.
    EXPECT_EQ(r->coefficient("H2"), 2);
    EXPECT_EQ(r->coefficient("O2"), 1);
    EXPECT_EQ(r->coefficient("H2O"), 2);
    EXPECT_EQ(r->condition, Condition::Ignite);
    EXPECT_EQ(*r->cEff, "EXPLODE2");
    EXPECT_EQ(r->cIgnCol, 0xADD8E6);
    EXPECT_EQ(r->cIgnAlp, 0.9);
    // The record stops after eleven cells, so the twelfth, the kind, is absent and reads as empty
    // text.
    EXPECT_EQ(r->Type, "");
    // The kind column names the reaction's kind, read into the record's type.
    ChemicalDatabase kinds;
    kinds.cAddReaction(reactionRow("KClO3,1,KClO3,KCl-O2,2-2-3,300-600,1,,0.1,,,d"));
    EXPECT_EQ(kinds.reaction("KClO3")->Type, "d");

    struct Window {
        const char* cell;
        double low, high;
    };
    // Each bound carries its own sign; a missing bound reads NaN.
    const Window windows[] = {
        { "100-200", 100, 200 },
        { "-10-20", -10, 20 },
        { "-30--5", -30, -5 },
        { "0--1", 0, -1 },
        { "100", 100, NAN },
    };
    // A dash after a number separates the bounds and the next one is a sign, so "-30--5" splits
    // into -30 and -5. The bounds are not put in order: "0--1" stays 0 and -1.
    for (const Window& w : windows) {
        db.cAddReaction(reactionRow(std::string("A_B,1,A-B,C,1-1-1,") + w.cell + ",1-1,,0,,"));
        const ReactionRecord* t = db.reaction("A_B");
        EXPECT_EQ(t->low, w.low) << w.cell;
        // NaN compares unequal even to itself, so a missing bound needs its own check.
        if (std::isnan(w.high))
            EXPECT_TRUE(std::isnan(t->high)) << w.cell;
        else
            EXPECT_EQ(t->high, w.high) << w.cell;
    }

    // A catalyst cell with one coefficient more gives the water shown with the catalysts.
    db.cAddReaction(reactionRow("A_B,1,A-B,C,1-1-1-3,0-100,1-1,,0,,M"));
    EXPECT_EQ(*db.reaction("A_B")->cataN, 3);
    db.cAddReaction(reactionRow("A_B,1,A-B,C,1-1-1,0-100,1-1,,0,,M-N"));
    EXPECT_FALSE(db.reaction("A_B")->cataN.has_value());
    EXPECT_EQ(db.reaction("A_B")->cata->size(), 2u);
    // Seven records were added under A_B, yet it counts once, beside H2_O2.
    EXPECT_EQ(db.reactions().size(), 2u);
}

TEST(ChemicalDatabase, EquationText)
{
    ChemicalDatabase db;
    for (const char* name : { "H2", "O2", "H2O", "C6H6", "Br2", "C6H5Br", "HBr", "KClO3", "KCl" })
        db.cAddChem(substanceRow(name, 0, 100));
    db.cAddReaction(reactionRow("H2_O2,5,H2-O2,H2O,2-1-2,Ignite,3-3,,0,,"));
    EXPECT_EQ(db.iGetFml("H2_O2"), "2H\u2082 + O\u2082 = 2H\u2082O");
    db.cAddReaction(reactionRow("Br2_C6H6,1,Br2-C6H6,C6H5Br-HBr,1-1-1-1-1,0-80,2-2,,0,,Fe"));
    // Four substances take the first four coefficients; the fifth adds H2O on the left. A
    // coefficient of 1 is not written, and the catalyst Fe does not appear.
    EXPECT_EQ(db.iGetFml("Br2_C6H6"),
        "Br\u2082 + <font size='60'>\u23E3</font> + H\u2082O = <font size='108'>\u23E4</font> + HBr");
    // The position counts UTF-8 bytes: "Br" is 2, the subscript 3 and " + " 3, which makes 8. The
    // second argument selects the smaller symbol size, 11 instead of 60.
    EXPECT_EQ(db.iGetFml("Br2_C6H6", true).find("<font size='11'>\u23E3"), 8u);
    // A key of two equal names is the one-substance record.
    db.cAddReaction(reactionRow("KClO3,1,KClO3,KCl-O2,2-2-3,150-356,1,,0,,"));
    EXPECT_EQ(db.iGetFml("KClO3_KClO3"), "2KClO\u2083 = 2KCl + 3O\u2082");
    EXPECT_EQ(db.iGetFml("none"), "");
    EXPECT_EQ(db.iSbs("C6H12"), 1);
    EXPECT_STREQ(db.iSb("C6H12"), "\u23E7");
    EXPECT_EQ(db.iSb("H2O"), nullptr);
    EXPECT_EQ(db.device("Dropper")->Vol, 5);
    EXPECT_EQ(db.device("Bowl")->MaxTemp, 199900);
}

// The lookup's key, states and temperature window, one row a case.
TEST(ChemicalDatabase, LookupTable)
{
    ChemicalDatabase db;
    // The wide melting and boiling points make these substances liquid at the temperatures used,
    // so other states come only from the portion helper.
    for (const char* name : { "Na", "Zn", "Mg", "H2O", "G", "D", "T" })
        db.cAddChem(substanceRow(name, -1000, 1000));
    // State outranks name in a key: H2O sorts before Na, but the solid leads. Mg_Zn below has two
    // solids, so the name decides.
    db.cAddReaction(reactionRow("Na_H2O,1,Na-H2O,H2O,1-1-1,0-100,1-2,,0,,"));
    db.cAddReaction(reactionRow("Mg_Zn,1,Mg-Zn,Zn,1-1-1,0-100,1-1,,0,,"));
    db.cAddReaction(reactionRow("D_G,1,D-G,T,1-1-1,100-200,2-3,,0,,"));
    db.cAddReaction(reactionRow("D_T,1,D-T,G,1-1-1,100-200,4-4,,0,,"));
    db.cAddReaction(reactionRow("G_T,1,G-T,D,1-1-1,100-200,3-3,,0,,"));
    db.cAddReaction(reactionRow("Zn_G,1,Zn-G,T,1-1-1,100-200,1-3,,0,,"));
    Domain domain(db);
    auto portion = [&](const char* name, int state, double temp) {
        Matter* m = domain.portion(domain.cCreatMatter(name, 1, temp));
        m->cState = state;
        return m;
    };
    struct Case {
        const char* name;
        const char* a;
        int stateA;
        double tempA;
        const char* b;
        int stateB;
        double tempB;
        bool reacts;
    };
    // The rows expected to fail still have a record under their key, so null comes from the state
    // or the window. Both bounds are strict: 100 and 200 fail a window of 100-200. Beside a solid
    // the gas's temperature is ignored, so Zn at 150 reacts with gas at 900, while two gases must
    // both fit.
    const Case cases[] = {
        { "solid before liquid", "H2O", kLiquid, 50, "Na", kSolid, 50, true },
        { "solid before liquid, other order", "Na", kSolid, 50, "H2O", kLiquid, 50, true },
        { "two solids by name", "Zn", kSolid, 50, "Mg", kSolid, 50, true },
        { "dissolved accepted for liquid", "G", kGas, 150, "D", kDissolved, 150, true },
        { "liquid not accepted for dissolved", "D", kLiquid, 150, "T", kDissolved, 150, false },
        { "bound excluded low", "D", kDissolved, 100, "T", kDissolved, 150, false },
        { "bound excluded high", "D", kDissolved, 150, "T", kDissolved, 200, false },
        { "inside", "D", kDissolved, 150, "T", kDissolved, 150, true },
        { "solid too cold beside a hot gas", "Zn", kSolid, 25, "G", kGas, 900, false },
        { "solid in window beside a hot gas", "Zn", kSolid, 150, "G", kGas, 900, true },
        { "two gases both must be inside", "G", kGas, 150, "T", kGas, 900, false },
        { "two gases inside", "G", kGas, 150, "T", kGas, 160, true },
    };
    for (const Case& c : cases) {
        Matter* a = portion(c.a, c.stateA, c.tempA);
        Matter* b = portion(c.b, c.stateB, c.tempB);
        std::unique_ptr<Reaction> r = db.cTry(*a, b);
        EXPECT_EQ(r != nullptr, c.reacts) << c.name << " (key " << ChemicalDatabase::pairKey(*a, *b) << ")";
        // The reaction keeps the portions in argument order, not key order: H2O passed first stays
        // first under the key Na_H2O.
        if (r)
            EXPECT_EQ(r->cS[0], a) << c.name;
    }
}

TEST(ChemicalDatabase, ConditionsCatalystsAndSecondVariants)
{
    ChemicalDatabase db;
    for (const char* name : { "A", "B", "C", "M" })
        db.cAddChem(substanceRow(name, -1000, 1000));
    std::vector<std::string> trace;
    db.setTrace([&](const std::string& line) { trace.push_back(line); });
    db.cAddReaction(reactionRow("A_B,1,A-B,C,1-1-1,Ignite,1-1,,0,,"));
    db.cAddReaction(reactionRow("C,1,C,A,1-1,0-100,1,,0,,M-B"));
    // A catalogue record with a second variant: "A" needs a liquid, "A_2" a solid.
    db.cAddReqR(reactionRow("A,A,1,2,B,1,0_100,0,1,kind,,,,,,2"));
    db.cAddReqR(reactionRow("A_2,A,1,1,C,1,0_100,0,1,,,,,,,"));
    Domain domain(db);
    Group group(domain);
    Matter* a = domain.portion(domain.cCreatMatter("A", 1, 50));
    Matter* b = domain.portion(domain.cCreatMatter("B", 1, 50));
    a->cState = b->cState = kSolid;
    // The states and temperatures already fit, so only the ignite flag separates this call from
    // the next.
    EXPECT_EQ(db.cTry(*a, b, 0, &group, false), nullptr);
    EXPECT_NE(db.cTry(*a, b, 0, &group, true), nullptr);

    Matter* c = domain.portion(domain.cCreatMatter("C", 1, 50));
    c->cState = kSolid;
    EXPECT_EQ(db.cTry(*c, nullptr, 0, &group), nullptr);
    // Missing catalysts are traced in cell order. The list is compared whole, so the refused
    // ignition above must have traced nothing.
    EXPECT_EQ(trace, (std::vector<std::string> { "cataM", "cataB" }));
    Group withCatalyst(domain);
    withCatalyst.cAddSub(b, 0);
    withCatalyst.cAddSubAll();
    // One of the listed catalysts is enough: B is present and M is not.
    EXPECT_NE(db.cTry(*c, nullptr, 0, &withCatalyst), nullptr);

    // A solid fails the liquid state that "A" asks for, so the lookup goes on to "A_2". With no
    // partner given, the same portion fills both reactant places.
    std::unique_ptr<Reaction> second = db.cTry(*a, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->cId, "A_2");
    EXPECT_EQ(second->cS[0], second->cS[1]);
    // Changing only the state of the same portion brings the lookup back to the first variant,
    // whose tenth cell supplies "kind".
    a->cState = kLiquid;
    std::unique_ptr<Reaction> first = db.cTry(*a, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->cTp, "kind");
}

} // namespace
} // namespace lab
