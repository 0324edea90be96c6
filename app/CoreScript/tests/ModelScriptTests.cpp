// The laboratory's model through its script classes in the headless player: the movie's block
// gives cDomain, cDb, cMatter, cGroup and cDevice, which these tests drive by name, one model
// step per tick, as the main timeline's frame handler does.

#include "LabScripts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <initializer_list>

namespace player::testing {
namespace {

// Every reaction of the files, its reactants in a vessel's contents inside its window (ignited
// or stirred when it asks for that), makes every product within a few steps: the same check as
// the C++ model's, through the script classes.
TEST_F(LabModelScripts, EveryReactionOfTheFilesRunsThroughTheScriptClasses)
{
    inPlayer([&] {
        lab::ChemicalDatabase reference;
        lab::testing::installFolder(reference, GLIMT_LAB_CSV_DIR);
        Atom domain = labWithData();
        Atom database = get(domain, "cDbs");
        EXPECT_EQ(textOf(call(database, "cLoad", { str("H2O"), str("cState") })), "2");
        int index = 0;
        for (const lab::ReactionRecord* r : reference.reactions()) {
            double t = lab::testing::temperatureFor(reference, *r);
            ASSERT_FALSE(std::isnan(t)) << r->nm;
            std::string name = "g" + std::to_string(index++);
            call(domain, "cCreate", { str(name), str("cGroup") });
            Atom group = entry(get(domain, "cBox"), name);
            for (size_t i = 0; i < r->cA.size(); ++i)
                add(domain, group, r->cA[i], 20, t, double(i), lab::cellNumber(r->cS[i]) == double(lab::kDissolved));
            if (r->cata)
                add(domain, group, r->cata->front(), 1, t, double(r->cA.size()));
            if (lab::testing::needsWater(*r))
                add(domain, group, "H2O", 100, t, 0);
            call(group, "cMix", { r->condition == lab::Condition::Shock ? pondrak::trueAtom : pondrak::falseAtom });
            call(group, "cExist");
            std::vector<std::string> missing = r->cP;
            for (int step = 0; step < 5 && !missing.empty(); ++step) {
                core->toplevel()->setPublicProperty(group, core->internStringLatin1("cFire"),
                    r->condition == lab::Condition::Ignite ? pondrak::trueAtom : pondrak::falseAtom);
                Atom stack = call(group, "cG");
                for (uint32_t k = 0; k < uint32_t(number(stack, "length")); ++k)
                    core->toplevel()->setPublicProperty(
                        pondrak::atomToScriptObject(stack)->getUintProperty(k), core->internStringLatin1("cTemp"), num(t));
                call(group, "cExist");
                std::erase_if(missing, [&](const std::string& p) { return call(group, "cHasSub", { str(p) }) == pondrak::trueAtom; });
            }
            std::string names;
            for (const std::string& m : missing)
                names += " " + m;
            EXPECT_TRUE(missing.empty()) << r->nm << " at " << t << " did not make" << names;
            call(domain, "cRemove2", { str(name) });
        }
    });
}

// 50 ml of 1 mol/l hydrochloric acid into 50 ml of 1 mol/l sodium hydroxide in a beaker on the
// bench, poured below the beaker's air as the laboratory pours, one domain step per tick: the
// reaction is noted for the vessel's view, the acid and base are used up and salt forms. The
// water's temperature follows, tick by tick, the same beaker stepped in the plain C++ model, and
// its peak lands within a band of the real rise of 6.8 degrees (57.3 kJ/mol, 4.18 J per gram and
// degree); the band is wide because the beaker's air, held at room temperature, draws heat.
TEST_F(LabModelScripts, NeutralisationInABeakerWarmsTheWaterThroughTheScripts)
{
    constexpr int kTicks = 300;
    std::vector<double> expected = plainNeutralisation(kTicks);
    inPlayer([&] {
        std::srand(kSeed);
        Atom domain = labWithData();
        Atom water = neutralisationBeaker(domain);
        Atom box = get(domain, "cBox");
        Atom group = entry(box, "g0");
        Atom beaker = entry(box, "d0");
        EXPECT_EQ(textOf(get(beaker, "cKind")), "cDevice");
        EXPECT_EQ(number(beaker, "cVol"), 250);
        EXPECT_EQ(get(group, "cDv"), beaker);
        EXPECT_EQ(get(beaker, "cMt"), group);
        // The view's identifier reaches the domain with the reaction's id.
        Atom view = make("Object", {});
        core->toplevel()->setPublicProperty(view, core->internStringLatin1("iUID"), str("id7"));
        core->toplevel()->setPublicProperty(beaker, core->internStringLatin1("iDv"), view);
        Atom acid = entry(get(domain, "cCore"), "HCl_2");
        EXPECT_EQ(textOf(call(acid, "cAllReturn")), "HCl_4");
        EXPECT_EQ(get(acid, "cFather"), domain);
        std::string noted;
        double peak = 25;
        for (int tick = 0; tick < kTicks; ++tick) {
            call(domain, "cExist");
            if (noted.empty() && !textOf(get(domain, "cFmlBoxId")).empty()) {
                noted = textOf(get(domain, "cFmlBoxId"));
                EXPECT_EQ(textOf(get(domain, "cFmlBoxIdD")), "id7");
            }
            double temperature = number(water, "cTemp");
            ASSERT_NEAR(temperature, expected[size_t(tick)], 1e-9) << "tick " << tick;
            peak = std::max(peak, temperature);
        }
        EXPECT_FALSE(noted.empty());
        EXPECT_TRUE(call(group, "cHasSub", { str("NaCl") }) == pondrak::trueAtom);
        EXPECT_FALSE(call(group, "cHasSub", { str("HCl") }) == pondrak::trueAtom
            && call(group, "cHasSub", { str("NaOH") }) == pondrak::trueAtom);
        // The water portion the test made is still the one the contents hold.
        EXPECT_EQ(call(group, "cGetWater"), water);
        double real = 57.3 * 0.05 * 1000 / (100 * 4.18);
        EXPECT_NEAR(peak - 25, real, 0.45 * real) << "peak rise " << peak - 25 << " against " << real;
    });
}

// The laboratory's timeline steps its domain from its enterFrame listener: the movie's frames,
// on a fake clock, step the beaker as the plain model steps it, one step per frame.
TEST_F(LabModelScripts, TheMoviesFramesStepTheDomainOncePerFrame)
{
    constexpr int kFrames = 40;
    std::vector<double> expected = plainNeutralisation(kFrames);
    movie::SObject* root = display.mainDisplayList().root()->firstChild();
    ASSERT_NE(root, nullptr);
    pondrak::ScriptObject* main = api::display::DisplayNodes::objectOf(root);
    ASSERT_NE(main, nullptr);
    inPlayer([&] {
        std::srand(kSeed);
        Atom domain = labWithData();
        neutralisationBeaker(domain);
        core->toplevel()->setPublicProperty(main->toAtom(), core->internStringLatin1("domain"), domain);
    });
    for (int frame = 1; frame <= kFrames; ++frame) {
        platform.setTime(1000 + frame * 34);
        player->doPlay(true);
    }
    inPlayer([&] {
        Atom domain = get(main->toAtom(), "domain");
        int steps = int(number(main->toAtom(), "steps"));
        ASSERT_EQ(steps, kFrames);
        Atom group = entry(get(domain, "cBox"), "g0");
        Atom water = call(group, "cGetWater");
        EXPECT_NEAR(number(water, "cTemp"), expected[size_t(steps - 1)], 1e-9) << steps << " steps";
        EXPECT_TRUE(call(group, "cHasSub", { str("NaCl") }) == pondrak::trueAtom);
    });
}

// A portion's fields read by name follow the C++ model's step; a stepped-away portion stays
// the same script object, and a dead one keeps its last values.
TEST_F(LabModelScripts, PortionsAreOneScriptObjectEachWithTheirFieldsByName)
{
    inPlayer([&] {
        Atom domain = labWithData();
        EXPECT_EQ(textOf(call(domain, "cCreatMatter", { str("H2O"), num(5), num(25) })), "H2O_0");
        EXPECT_EQ(textOf(call(domain, "cCreatMatter", { str("H2O"), num(5), num(25) })), "H2O_1");
        Atom core0 = get(domain, "cCore");
        Atom first = entry(core0, "H2O_0");
        EXPECT_EQ(textOf(get(first, "cSign")), "0");
        EXPECT_EQ(number(first, "cState"), 2);
        EXPECT_NEAR(number(first, "cMm"), 18.015, 0.01);
        call(first, "cBeBubble", { num(0.0004) });
        EXPECT_NEAR(number(first, "cBubbleT"), 0.4, 1e-12);
        // Any further field by name, as the generic flow sets it.
        call(first, "cFlow", { num(3), str("iTag") });
        EXPECT_EQ(number(first, "iTag"), 3);
        call(domain, "cRemove", { str("H2O_0") });
        EXPECT_EQ(get(first, "cLife"), pondrak::falseAtom);
        EXPECT_TRUE(pondrak::isNullOrUndefined(entry(core0, "H2O_0")));
        // Tripods are structures; unknown kinds make nothing.
        call(domain, "cCreate", { str("t1"), str("cTripod"), pondrak::nullObjectAtom, str("Tripod") });
        Atom tripod = entry(get(domain, "cBox"), "t1");
        EXPECT_EQ(textOf(get(tripod, "cKind")), "cTripod");
        EXPECT_EQ(textOf(get(tripod, "cType")), "Tripod");
        call(domain, "cCreate", { str("x1"), str("cLamp") });
        EXPECT_TRUE(pondrak::isNullOrUndefined(entry(get(domain, "cBox"), "x1")));
        // Many steps of a boiling vessel: portions come and go, the collector reclaims the dead.
        call(domain, "cCreate", { str("g9"), str("cGroup") });
        Atom group = entry(get(domain, "cBox"), "g9");
        Atom boiling = add(domain, group, "H2O", 100, 99, 0);
        for (int tick = 0; tick < 200; ++tick) {
            call(group, "cHeat", { num(400), num(-1) });
            call(domain, "cExist");
        }
        EXPECT_TRUE(call(group, "cHasSub", { str("H2O") }) == pondrak::trueAtom);
        EXPECT_LT(number(boiling, "cMass"), 100);
        Atom stack = call(group, "cG");
        double total = 0;
        for (uint32_t k = 0; k < uint32_t(number(stack, "length")); ++k) {
            Atom p = pondrak::atomToScriptObject(stack)->getUintProperty(k);
            if (textOf(get(p, "cName")) == "H2O")
                total += number(p, "cMass");
        }
        EXPECT_NEAR(total, 100, 1e-6) << "water boils away into vapour without losing mass";
    });
}

// Two domains on one stage: a portion, contents or vessel of one takes no part in the other's
// model (the other domain's world may be gone first), and nothing of one reaches the other.
TEST_F(LabModelScripts, PortionsAndVesselsOfAnotherDomainTakeNoPart)
{
    inPlayer([&] {
        Atom first = labWithData();
        Atom second = labWithData();
        auto beaker = [&](Atom domain) {
            call(domain, "cCreate", { str("g0"), str("cGroup") });
            Atom group = entry(get(domain, "cBox"), "g0");
            call(domain, "cCreate", { str("d0"), str("cDevice"), group, str("Beaker1") });
            return group;
        };
        Atom mine = beaker(first);
        Atom theirs = beaker(second);
        Atom acid = add(first, mine, "HCl", 1, 25, 1, true);
        Atom base = add(second, theirs, "NaOH", 1, 25, 1, true);
        call(first, "cExist");
        call(second, "cExist");
        call(acid, "cExist", { theirs });
        call(theirs, "cAddSub", { acid, num(1) });
        double before = number(acid, "cTemp");
        call(acid, "cPreFlow", { num(5), str("cEng"), base });
        EXPECT_EQ(number(acid, "cTemp"), before);
        Atom theirDevice = get(theirs, "cDv");
        EXPECT_EQ(core->atomToNumber(call(get(mine, "cDv"), "cLink", { theirDevice })), -1);
        call(get(mine, "cDv"), "cContain", { theirs });
        EXPECT_EQ(get(get(mine, "cDv"), "cMt"), mine);
        Atom reaction = call(get(second, "cDbs"), "cTry", { acid, base, num(0), theirs });
        EXPECT_TRUE(pondrak::isNullOrUndefined(reaction));
        for (int tick = 0; tick < 5; ++tick) {
            call(first, "cExist");
            call(second, "cExist");
        }
        EXPECT_FALSE(call(theirs, "cHasSub", { str("HCl") }) == pondrak::trueAtom);
        EXPECT_FALSE(call(theirs, "cHasSub", { str("NaCl") }) == pondrak::trueAtom);
        EXPECT_TRUE(call(mine, "cHasSub", { str("HCl") }) == pondrak::trueAtom);
    });
}

// The database keeps its stores in local shared objects that every database of the run
// shares: stars (un-starring stores false), the catalogue's version and the saved mixtures
// with their portions as name, mass and temperature.
TEST_F(LabModelScripts, StoresKeepStarsVersionsAndMixtures)
{
    inPlayer([&] {
        Atom domain = labWithData();
        Atom database = get(domain, "cDbs");
        call(database, "cSaveStar", { str("NaCl"), pondrak::trueAtom });
        call(database, "cSaveStar", { str("HCl"), pondrak::trueAtom });
        call(database, "cSaveStar", { str("HCl"), pondrak::falseAtom });
        call(database, "cSaveStar", { str("NoSuchSubstance"), pondrak::trueAtom });
        call(database, "cSaveVersion", { str("v12") });
        Atom stars = get(get(database, "StarSo"), "data");
        EXPECT_TRUE(get(stars, "HCl") == pondrak::falseAtom);

        // A second database of the run reads the same stores.
        Atom second = labWithData();
        Atom other = get(second, "cDbs");
        call(other, "cLoadStar");
        Atom substances = get(other, "SDb");
        EXPECT_TRUE(get(entry(substances, "NaCl"), "star") == pondrak::trueAtom);
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(entry(substances, "HCl"), "star")));
        call(other, "cLoadVersion");
        EXPECT_EQ(textOf(get(other, "cCloudVersion")), "v12");

        // Mixtures: one without an id is not saved; the saved one keeps its portion as
        // [name, mass, temperature].
        Atom portionKey = call(domain, "cCreatMatter", { str("NaCl"), num(2.5), num(30) });
        Atom portion = entry(get(domain, "cCore"), textOf(portionKey));
        Atom mixtures = get(database, "MDb");
        Atom mix = make("Array", {});
        call(mix, "push", { portion });
        ASSERT_TRUE(core->runNative([&] {
            pondrak::Toplevel* toplevel = core->toplevel();
            auto plain = [&] { return toplevel->builtinClass(pondrak::BuiltinClassId::Object)->constructObject()->toAtom(); };
            auto set = [&](Atom object, const char* name, Atom value) {
                toplevel->setPublicProperty(object, core->internStringLatin1(name), value);
            };
            Atom kept = plain(), dropped = plain();
            set(kept, "nm", str("Salt water"));
            set(kept, "id", num(7));
            set(kept, "mix", mix);
            set(dropped, "nm", str("No id"));
            set(mixtures, "a", kept);
            set(mixtures, "b", dropped);
        }).completed());
        call(database, "MSave");
        Atom stored = get(get(get(database, "MSo"), "data"), "MDb");
        EXPECT_TRUE(pondrak::isNullOrUndefined(get(stored, "b")));
        Atom saved = get(get(get(stored, "a"), "mix"), "0");
        EXPECT_EQ(textOf(get(saved, "0")), "NaCl");
        EXPECT_EQ(core->atomToNumber(get(saved, "1")), 2.5);
        EXPECT_EQ(textOf(get(get(stored, "a"), "nm")), "Salt water");
    });
}

// Stores another program (or a broken file) left with values of any type: only a true Boolean
// under a known substance stars it, and the version reads as the text of whatever is stored.
TEST_F(LabModelScripts, StoresWithValuesOfAnyTypeStillLoad)
{
    inPlayer([&] {
        Atom sharedObject = definition("glimt.net.SharedObject");
        Atom stars = get(call(sharedObject, "getLocal", { str("Alembrix_star") }), "data");
        set(stars, "NaCl", str("true"));
        set(stars, "HCl", num(1));
        set(stars, "O2", pondrak::nullObjectAtom);
        set(stars, "CO2", make("Object", {}));
        set(stars, "NoSuchSubstance", pondrak::trueAtom);
        set(stars, "H2O", pondrak::trueAtom);
        Atom versions = get(call(sharedObject, "getLocal", { str("Alembrix_CloudVersionx32") }), "data");
        set(versions, "versions", num(12));

        Atom domain = labWithData();
        Atom database = get(domain, "cDbs");
        Atom substances = get(database, "SDb");
        for (const char* name : { "NaCl", "HCl", "O2", "CO2" })
            EXPECT_TRUE(pondrak::isNullOrUndefined(get(entry(substances, name), "star"))) << name;
        EXPECT_TRUE(get(entry(substances, "H2O"), "star") == pondrak::trueAtom);
        call(database, "cLoadVersion");
        EXPECT_EQ(textOf(get(database, "cCloudVersion")), "12");
    });
}

} // namespace
} // namespace player::testing
