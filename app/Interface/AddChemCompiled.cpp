// The controller adding a substance to a vessel: the pour dragger's bottle becomes a new portion
// in the world, joins the vessel's contents (with its water when it is a solution), and the
// addition is heard, felt and reported. A bottle of a prepared mixture brings its own vessel,
// filled with the mixture's components.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/model/PourAmount.h"

#include <algorithm>

namespace pondrak::labblock {

using bench::Ops;

namespace {

// The document's sound player, which plays a sound from each of its labels.
Atom documentSounder(const Ops& ops, Atom document)
{
    Atom sounder = ops.call(document, "getChildByName", { ops.str("Sounder") });
    if (isNullOrUndefined(sounder))
        throwNotBuilt(ops.env, "Sounder");
    return sounder;
}

// The bottle's vessel kind when it holds a prepared mixture, else the empty string. A bottle
// class without the field holds a plain substance.
std::string mixtureVessel(const Ops& ops, Atom bottle)
{
    if (!ops.truthy(ops.call(bottle, "hasOwnProperty", { ops.str("pos") })))
        return "";
    Atom pos = ops.get(bottle, "pos");
    return isNullOrUndefined(pos) ? "" : textOf(coreOf(ops.env)->atomToString(pos)->toAtom(), ops.env);
}

Atom newAddedPortion(const Ops& ops, Atom world, Atom name, double mass)
{
    Atom key = ops.call(world, "cCreatMatter", { name, ops.number(mass), ops.get(world, "sTemp") });
    return ops.at(ops.get(world, "cCore"), textOf(coreOf(ops.env)->atomToString(key)->toAtom(), ops.env));
}

// The mixture's components, named and weighed by the bottle itself, into the vessel the
// controller has just made: the bench's current object.
void fillWithMixture(const Ops& ops, Atom document, Atom world, Atom bottle)
{
    Atom names = ops.get(bottle, "mix");
    Atom amounts = ops.get(bottle, "mixr");
    ArrayObject* nameList = arrayOf(names);
    ArrayObject* amountList = arrayOf(amounts);
    if (!nameList || !amountList)
        return;
    Atom contents = ops.child(ops.get(ops.get(document, "myLab"), "iObject"), { "cDv", "cMt" });
    // A component without an amount is left out rather than made of no mass.
    uint32_t count = std::min(nameList->get_length(), amountList->get_length());
    AvmCore* core = coreOf(ops.env);
    for (uint32_t i = 0; i < count; ++i) {
        Atom name = core->atomToString(nameList->getUintProperty(i))->toAtom();
        double mass = core->atomToNumber(amountList->getUintProperty(i));
        ops.call(contents, "cAddSub", { newAddedPortion(ops, world, name, mass), ops.number(1) });
    }
}

// The name of the matter a bottle makes: its record's "fnm" when that names a substance of the
// database, else the bottle's own name. The data files keep the substance's full name in that
// column ("Hydrogen chloride" for HCl), and matter of a name the database does not know would
// never react.
Atom matterNameOf(const Ops& ops, Atom database, Atom name)
{
    AvmCore* core = coreOf(ops.env);
    Atom named = core->atomToString(ops.call(database, "cLoad", { name, ops.str("fnm") }))->toAtom();
    return isText(ops.call(database, "cLoad", { named, ops.str("nm") })) ? named : name;
}

} // namespace

Atom iPan_AddChem(ScriptObject* receiver, Atom target, double amount, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom self = receiver->toAtom();
    Atom bottle = ops.get(ops.get(self, "iTapper"), "e");
    Atom document = ops.get(self, "iStage");
    Atom world = ops.get(document, "myDomain");
    Atom database = ops.get(world, "cDbs");

    bench::hapticTap(ops, "IMPACT");
    std::string vesselKind = mixtureVessel(ops, bottle);
    if (!vesselKind.empty()) {
        ops.call(self, "pCreate", { ops.str(vesselKind), ops.str("cDevice"), nullObjectAtom });
        fillWithMixture(ops, document, world, bottle);
        return undefinedAtom;
    }

    Atom name = core->atomToString(ops.get(bottle, "iNm"))->toAtom();
    std::string nameText = textOf(name, env);
    Atom matterName = matterNameOf(ops, database, name);
    Atom portion = newAddedPortion(ops, world, matterName, amount);
    double state = ops.num(portion, "cState");
    lab::AdditionNote note = lab::additionNote(state, amount, ops.num(portion, "cDensity"));
    if (note.sound)
        ops.call(documentSounder(ops, document), "gotoAndPlay", { ops.str(note.sound) });

    Atom contents = ops.child(target, { "cDv", "cMt" });
    Atom type = ops.call(database, "cLoad", { name, ops.str("tp") });
    // A solution brings its water every time, into a dry vessel or onto the water already in
    // it (where it merges with that water).
    // Its solute comes dissolved, as it is in the bottle: hydrochloric acid poured into water is
    // an acid in solution, not a gas over it (as far as the water holds it; the contents'
    // step brings out of solution what the water cannot hold).
    if (isText(type) && textOf(type, env) == "Solution") {
        Atom water = newAddedPortion(ops, world, ops.str("H2O"), lab::solutionWater(nameText, amount));
        ops.call(contents, "cAddSub", { water, ops.number(1), trueAtom });
        if (ops.num(portion, "cSolu") > 0)
            ops.call(portion, "cFlow", { trueAtom, ops.str("cIsSolu") });
    }
    ops.call(contents, "cAddSub", { portion, ops.number(1), trueAtom });
    bench::reportDiscovery(ops, self, textOf(matterName, env), "c");

    Atom formula = callMethod(blockClass("iSubscriptor", env), "iSub", env, { name });
    ops.call(self, "ReportSub", { ops.str(note.text), formula, ops.number(state), ops.get(target, "iUID") });
    ops.call(target, "iSubRefresh");
    return undefinedAtom;
}

} // namespace pondrak::labblock
