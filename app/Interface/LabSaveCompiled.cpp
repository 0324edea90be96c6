// The compiled methods of the bench's save code: iLab's iCode, iRound, iStore, iLoad,
// iLoadMain and the shared lab's fetch. The text itself is model/LabSaveCode; these bodies read
// the bench into its records and build the bench from them. A code from the store or the network
// is read and checked whole before anything is built; a refused one is traced with its reason
// and changes nothing.

#include "app/Interface/BenchSupport.h"

#include "app/Interface/model/LabSaveCode.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace pondrak::labblock {

using bench::Ops;

namespace {

constexpr const char* kViewerPath = "/CloudLab/Lab/";

// The script language's String(value): "null" for null, "undefined" for undefined.
std::string stringOf(const Ops& ops, Atom value)
{
    return textOf(coreOf(ops.env)->atomToString(value)->toAtom(), ops.env);
}

void traceLine(const Ops& ops, std::initializer_list<Atom> values)
{
    std::vector<Atom> argv { undefinedAtom };
    argv.insert(argv.end(), values.begin(), values.end());
    atomToScriptObject(definitionOf("trace", ops.env))->call(int(values.size()), argv.data());
}

// A message to the user on the controller's notice, when the bench has a controller.
void notifyUser(const Ops& ops, Atom lab, const std::string& text)
{
    Atom message = ops.str(text);
    ops.tried([&] {
        Atom controller = ops.controller(lab);
        if (!isNullOrUndefined(controller) && !isNullOrUndefined(ops.get(controller, "iNotice")))
            ops.call(controller, "iNotify", { message });
    });
}

void throwOn(MethodEnv* env, Exception* thrown)
{
    if (thrown)
        coreOf(env)->throwException(thrown);
}

void readItem(const Ops& ops, Atom view, lab::SavedItem& it)
{
    it.name = stringOf(ops, ops.get(view, "iName"));
    it.x = ops.num(view, "x");
    it.y = ops.num(view, "y");
    it.kind = stringOf(ops, ops.get(view, "iKind"));
    Atom model = ops.get(view, "cDv");
    it.type = stringOf(ops, ops.get(model, "cType"));
    it.modelKind = stringOf(ops, ops.get(model, "cKind"));
    if (ops.is(view, "iGenr", "Container")) {
        it.layout = lab::SavedLayout::Vessel;
        it.lid = ops.flag(view, "iIsCap");
        for (Atom p : bench::Each { arrayOf(ops.get(ops.get(model, "cMt"), "cStack")) }) {
            it.contents.push_back({ stringOf(ops, ops.get(p, "cName")), ops.num(p, "cMass"), ops.num(p, "cTemp"),
                ops.num(p, "cDepth") });
        }
    } else if (it.kind == "iTube") {
        it.layout = lab::SavedLayout::Tube;
        it.firstVessel = stringOf(ops, ops.get(ops.get(view, "iDv1"), "iName"));
        it.secondVessel = stringOf(ops, ops.get(ops.get(view, "iDv2"), "iName"));
    } else if (ops.is(view, "iGenr", "Heater")) {
        it.layout = lab::SavedLayout::Heater;
        it.lit = ops.flag(view, "iIsIgn");
    }
    it.uid = stringOf(ops, ops.get(view, "iUID"));
}

// A method another part of the bench provides, called by name; one that is not there yet is
// error 1001 naming it.
void callBuilt(const Ops& ops, Atom view, const char* method)
{
    Atom function = undefinedAtom;
    ops.tried([&] { function = ops.get(view, method); });
    if (isNullOrUndefined(function)) {
        char what[96];
        std::snprintf(what, sizeof what, "%s.%s", ops.is(view, "iKind", "iDevice") ? "iDevice" : "the bench item", method);
        throwNotBuilt(ops.env, what);
    }
    ops.call(view, method);
}

// Kinds whose views repeat their drop test when a bench is restored.
bool hasDropTest(const Ops& ops, Atom view)
{
    for (const char* kind : { "iDevice", "iHeater1", "iHeater2", "iStructure", "iTripod" }) {
        if (ops.is(view, "iKind", kind))
            return true;
    }
    return false;
}

// An entry of a dynamic object by a script string key.
Atom entryOf(const Ops& ops, Atom object, Atom key)
{
    AvmCore* core = coreOf(ops.env);
    return ops.env->toplevel()->getPublicProperty(object, core->internString(core->atomToString(key)));
}

// Texts become script strings in statements of their own, before the calls that could throw.
void build(const Ops& ops, Atom lab, const lab::SavedBench& saved)
{
    Atom domain = ops.get(lab, "cDm");
    Atom board = ops.str(saved.board);
    Atom boardNumber = ops.number(std::strtod(saved.boardNumber.c_str(), nullptr));
    ops.call(ops.get(lab, "iFmls"), "iLoad", { board, boardNumber });
    ops.setNum(domain, "sTemp", saved.temperature);
    ops.setNum(domain, "sAtmN", saved.atmosphere);
    ops.setNum(domain, "cSpeed", saved.speed);
    ops.setFlag(domain, "sExp", saved.explosions);
    Atom none = ops.str("");
    for (const lab::SavedItem& it : saved.items) {
        Atom name = ops.str(it.name);
        Atom groupName = ops.str("G" + it.name);
        Atom modelName = ops.str("D" + it.name);
        Atom kind = ops.str(it.kind);
        Atom type = ops.str(it.type);
        Atom modelKind = ops.str(it.modelKind);
        Atom group = undefinedAtom;
        if (it.layout == lab::SavedLayout::Vessel) {
            ops.call(domain, "cCreate", { groupName, ops.str("cGroup"), none, none });
            group = entryOf(ops, ops.get(domain, "cBox"), groupName);
        }
        ops.call(domain, "cCreate", { modelName, modelKind, group, type });
        if (it.layout == lab::SavedLayout::Vessel) {
            // A new vessel fills its free space with the lab's air; the saved contents already
            // hold the air the vessel had, so the new air goes before they are queued (kept, it
            // would double the air at every restore).
            ops.call(group, "cAddSubAll");
            ops.call(group, "cClear");
            for (const lab::SavedPortion& p : it.contents) {
                Atom substance = ops.str(p.substance);
                Atom id = ops.call(domain, "cCreatMatter", { substance, ops.number(p.mass), ops.number(p.temperature) });
                ops.call(group, "cAddSub", { entryOf(ops, ops.get(domain, "cCore"), id), ops.number(p.depth) });
            }
        }
        ops.call(lab, "iCreate", { name, kind, entryOf(ops, ops.get(domain, "cBox"), modelName) });
        Atom view = entryOf(ops, ops.get(lab, "iBox"), name);
        if (it.layout == lab::SavedLayout::Tube) {
            Atom first = ops.str(it.firstVessel);
            Atom second = ops.str(it.secondVessel);
            ops.set(view, "iDvNm1", first);
            ops.set(view, "iDvNm2", second);
        } else if (it.modelKind == "cHeater" && it.lit) {
            ops.call(view, "iDoIgn2");
        } else if (it.layout == lab::SavedLayout::Vessel && it.lid) {
            callBuilt(ops, view, "iLidUp");
        }
        ops.setNum(view, "x", it.x);
        ops.setNum(view, "y", it.y);
    }
    // Every item exists now: tubes join the vessels they name (which may come after them),
    // the rest repeat their drop test to link to what lies under them, and settle.
    for (Atom e : bench::tableItems(ops, lab)) {
        if (isNullOrUndefined(e))
            continue;
        if (ops.is(e, "iKind", "iTube")) {
            callBuilt(ops, e, "iLinkUp");
        } else if (hasDropTest(ops, e)) {
            callBuilt(ops, e, "iTestHit");
            callBuilt(ops, e, "iSetDown");
        }
    }
}

} // namespace

String* iLab_iCode(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom code = undefinedAtom;
    Exception* thrown = nullptr;
    {
        lab::SavedBench saved;
        thrown = bench::scriptError(coreOf(env), [&] {
            for (Atom v : bench::tableItems(ops, self)) {
                if (isNullOrUndefined(v) || !ops.flag(v, "iLife"))
                    continue;
                // A tube that waits for its second vessel is not kept.
                if (ops.is(v, "iKind", "iTube") && isNullOrUndefined(ops.get(v, "iDv2")))
                    continue;
                saved.items.emplace_back();
                readItem(ops, v, saved.items.back());
            }
            Atom board = ops.get(self, "iFmls");
            saved.board = stringOf(ops, ops.call(board, "iGetFml"));
            saved.boardNumber = stringOf(ops, ops.call(board, "iGetFmlN"));
            Atom domain = ops.get(self, "cDm");
            saved.temperature = ops.num(domain, "sTemp");
            saved.atmosphere = ops.num(domain, "sAtmN");
            saved.speed = ops.num(domain, "cSpeed");
            saved.explosions = ops.flag(domain, "sExp");
        });
        if (!thrown) {
            // What is written is what the reader takes back: past its limits the bench keeps
            // what fits, and the user is told once what was left out.
            lab::LabCodeFit fit = lab::fitLabCode(saved);
            if (fit.changedWhatIsKept() && !ops.flag(self, "iFitTold")) {
                ops.setFlag(self, "iFitTold", true);
                notifyUser(ops, self,
                    "The bench holds more than a save keeps (" + std::to_string(lab::kLabCodeMaxItems) + " items, "
                        + std::to_string(lab::kLabCodeMaxPortions) + " portions a vessel): " + std::to_string(fit.itemsLeftOut)
                        + " items and " + std::to_string(fit.portionsLeftOut) + " portions are left out of the save.");
            }
            std::string whole = lab::encodeLabCode(saved);
            Atom items = ops.str(whole.substr(0, whole.find('$')));
            code = ops.str(whole);
            traceLine(ops, { ops.str("store"), items });
        }
    }
    throwOn(env, thrown);
    return coreOf(env)->atomToString(code);
}

double iLab_iRound(ScriptObject*, double v, MethodEnv*)
{
    return lab::labRound(v);
}

// A save the storage refuses (a full volume, a folder that cannot be written) leaves the last
// good save on disk, as the store writes a new file beside the old one and only then takes its
// place; the user is told once, and told again when saving works once more. While a saved
// bench that could not be read is held (it could not be kept aside), nothing overwrites it.
Atom iLab_iStore(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    if (ops.flag(self, "iStoreHeld"))
        return undefinedAtom;
    Atom store = ops.get(self, "LabSo");
    Atom data = ops.get(store, "data");
    ops.set(data, "main", iLab_iCode(receiver, env)->toAtom());
    ops.set(data, "Num", ops.get(ops.controller(self), "num"));
    ops.set(data, "report", ops.get(ops.get(self, "myReport"), "MainTxt"));
    ops.set(data, "back", ops.get(ops.child(self, { "iDsk", "Bmp", "deskColor" }), "x"));
    bool saved = ops.tried([&] { ops.call(store, "flush"); });
    if (!saved && !ops.flag(self, "iSaveFailed")) {
        ops.setFlag(self, "iSaveFailed", true);
        notifyUser(ops, self,
            "The laboratory cannot be saved: its storage is full or cannot be written. The last save is kept; "
            "free some space and the bench is saved again.");
    } else if (saved && ops.flag(self, "iSaveFailed")) {
        ops.setFlag(self, "iSaveFailed", false);
        notifyUser(ops, self, "The laboratory is saved again.");
    }
    return undefinedAtom;
}

namespace {

constexpr const char* kRefusedStore = "Alembra_Lab50_refused";
constexpr int kRefusedCopies = 20;

// A saved bench the reader refused, kept aside in a store of its own ("Alembra_Lab50_refused1",
// then 2, ...; the last one is reused once all are taken) with its item count, report and desk
// colour, so that the bench saved from now on does not overwrite it: the store's name, or ""
// when it could not be written.
std::string keepRefusedAside(const Ops& ops, Atom data)
{
    Atom sharedObject = definitionOf("glimt.net.SharedObject", ops.env);
    for (int n = 1; n <= kRefusedCopies; ++n) {
        std::string name = kRefusedStore + std::to_string(n);
        Atom aside = ops.call(sharedObject, "getLocal", { ops.str(name) });
        Atom copy = ops.get(aside, "data");
        if (!isNullOrUndefined(ops.get(copy, "main")) && n < kRefusedCopies)
            continue;
        for (const char* key : { "main", "Num", "report", "back" })
            ops.set(copy, key, ops.get(data, key));
        return ops.tried([&] { ops.call(aside, "flush"); }) ? name : std::string();
    }
    return {};
}

} // namespace

// The first vessel type of a code that the database's device table does not know, or "": such
// a vessel would be built with no volume, so the code is refused before anything is built.
std::string unknownVesselType(const Ops& ops, Atom lab, const lab::SavedBench& saved)
{
    Atom devices = ops.child(lab, { "cDm", "cDbs", "cData" });
    for (const lab::SavedItem& it : saved.items) {
        if (it.layout != lab::SavedLayout::Vessel)
            continue;
        Atom type = ops.str(it.type);
        if (isNullOrUndefined(entryOf(ops, devices, type)))
            return it.type;
    }
    return {};
}

// Reads a code and builds it; a code that does not read is traced with the lead given, handed
// with its reason to the refusal step, and builds nothing. The extra step runs before the
// build, once the code has read.
template <typename Before, typename Refused>
void buildCode(const Ops& ops, Atom lab, Atom code, const char* lead, Before before, Refused refused)
{
    Exception* thrown = nullptr;
    {
        lab::LabCodeReading reading = lab::decodeLabCode(stringOf(ops, code));
        std::string unknown;
        if (reading.ok)
            thrown = bench::scriptError(coreOf(ops.env), [&] { unknown = unknownVesselType(ops, lab, reading.bench); });
        if (!reading.ok || !unknown.empty()) {
            std::string why = reading.ok ? "unknown vessel type \"" + unknown + "\"" : reading.error;
            Atom message = ops.str(std::string(lead) + " (" + why + ")");
            traceLine(ops, { message });
            refused(why);
        } else if (!thrown) {
            thrown = bench::scriptError(coreOf(ops.env), [&] {
                before();
                build(ops, lab, reading.bench);
            });
        }
    }
    throwOn(ops.env, thrown);
}

// The saved bench, when there is one whose code reads; its item count and desk colour only
// when they are finite numbers (a colour of 0 is not restored).
Atom iLab_iLoad(ScriptObject* receiver, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    Atom data = ops.get(ops.get(self, "LabSo"), "data");
    Atom main = ops.get(data, "main");
    if (isNullOrUndefined(main))
        return undefinedAtom;
    buildCode(
        ops, self, main, "The saved laboratory could not be read",
        [&] {
            double count = coreOf(env)->atomToNumber(ops.get(data, "Num"));
            if (std::isfinite(count))
                ops.setNum(ops.controller(self), "num", count);
            Atom back = ops.get(data, "back");
            double position = coreOf(env)->atomToNumber(back);
            if (ops.truthy(back) && std::isfinite(position))
                ops.setNum(ops.child(self, { "iDsk", "Bmp", "deskColor" }), "x", position);
        },
        [&](const std::string& why) {
            // The bench starts empty; the saved one is kept aside before any save could
            // overwrite it, or, when that cannot be written either, left where it is.
            std::string aside = keepRefusedAside(ops, data);
            if (aside.empty()) {
                ops.setFlag(self, "iStoreHeld", true);
                notifyUser(ops, self,
                    "The saved laboratory could not be read (" + why + "). It is left as it is and this bench is not saved.");
            } else {
                notifyUser(ops, self,
                    "The saved laboratory could not be read (" + why + "). It is kept aside as " + aside
                        + "; the bench starts empty.");
            }
        });
    return undefinedAtom;
}

Atom iLab_iLoadMain(ScriptObject* receiver, String* code, MethodEnv* env)
{
    Ops ops(env);
    buildCode(ops, receiver->toAtom(), code ? code->toAtom() : nullObjectAtom, "The laboratory could not be built", [] {},
        [](const std::string&) {});
    return undefinedAtom;
}

// A shared lab by its identifier, from the configured cloud-lab server over HTTPS.
Atom iLab_iLoadViewer(ScriptObject* receiver, String* id, MethodEnv* env)
{
    Ops ops(env);
    Atom self = receiver->toAtom();
    std::string address = stringOf(ops, ops.get(definitionOf("cCloudLab", env), "serverAddress"));
    if (address.empty() || address == "null") {
        traceLine(ops, { ops.str("No cloud-lab server is set") });
        return undefinedAtom;
    }
    if (address.rfind("https://", 0) != 0) {
        traceLine(ops, { ops.str("The cloud-lab server is not an HTTPS address: " + address) });
        return undefinedAtom;
    }
    Atom argv[] = { nullObjectAtom, id ? id->toAtom() : ops.str("null") };
    Atom escaped = atomToScriptObject(definitionOf("encodeURIComponent", env))->call(1, argv);
    Atom loader = ops.get(self, "LoadLoader");
    ops.listen(loader, "complete", self, "loadcmp");
    ops.listen(loader, "ioError", self, "loadfail");
    ops.listen(loader, "securityError", self, "loadfail");
    Atom request = ops.makeDefinition("glimt.net.URLRequest", { ops.str(address + kViewerPath + stringOf(ops, escaped) + ".txt") });
    ops.call(loader, "load", { request });
    return undefinedAtom;
}

Atom iLab_loadcmp(ScriptObject* receiver, Atom, MethodEnv* env)
{
    Ops ops(env);
    Atom data = ops.get(ops.get(receiver->toAtom(), "LoadLoader"), "data");
    return iLab_iLoadMain(receiver, coreOf(env)->atomToString(data), env);
}

Atom iLab_loadfail(ScriptObject*, Atom event, MethodEnv* env)
{
    Ops ops(env);
    traceLine(ops, { ops.str("The shared laboratory could not be fetched (" + stringOf(ops, ops.get(event, "text")) + ")") });
    return undefinedAtom;
}

} // namespace pondrak::labblock
