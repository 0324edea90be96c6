// The compiled methods of iAch, the achievement book: its goals from app/Interface/model/
// Achievements, its discoveries in Dictionaries, its store the local shared object
// "Alembrix_ach". The controller (pP) leads to the lab's domain, whose lab type and achievement
// option it reads.

#include "app/Interface/BenchSupport.h"
#include "app/CoreScript/ModelScript.h"
#include "app/Interface/model/Achievements.h"

#include <string>

namespace pondrak::labblock {

namespace {

constexpr const char* kAchievementStore = "Alembrix_ach";
// The kinds of discovery that are counted by name, with their counters.
struct CountedKind {
    const char* type;
    const char* counter;
};
constexpr CountedKind kCountedKinds[] = { { "f", "iAchUnf" }, { "c", "iAchUnc" } };

Atom checkedObject(Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value))
        env->toplevel()->throwTypeError(kConvertNullError);
    return value;
}

// The lab's domain, reached through the controller's stage as the main timeline keeps it.
Atom labDomain(ScriptObject* book, MethodEnv* env)
{
    Atom controller = checkedObject(valueField(book, "pP", env), env);
    Atom stage = checkedObject(property(controller, "iStage", env), env);
    return checkedObject(property(stage, "myDomain", env), env);
}

// Only the free lab (type 0) records achievements.
bool isFreeLab(ScriptObject* book, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(property(labDomain(book, env), "LabType", env)) == 0;
}

ScriptObject* dictionaryField(ScriptObject* book, const char* name, MethodEnv* env)
{
    return atomToScriptObject(checkedObject(valueField(book, name, env), env));
}

// The goal entry of an id, or null when the chart has none.
ScriptObject* goalEntry(ScriptObject* book, const std::string& id, MethodEnv* env)
{
    Atom entry = dictionaryField(book, "iAchChart", env)->getAtomProperty(keyAtom(env, id));
    return isNullOrUndefined(entry) || atomKind(entry) != kObjectType ? nullptr : atomToScriptObject(entry);
}

bool isLocked(ScriptObject* entry, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(property(entry->toAtom(), "cmp", env)) == 2;
}

ScriptObject* storedData(ScriptObject* book, MethodEnv* env)
{
    Atom store = checkedObject(valueField(book, "ConfigSo", env), env);
    return atomToScriptObject(checkedObject(property(store, "data", env), env));
}

// A stored value that is an object, or null.
ScriptObject* storedObject(ScriptObject* from, const char* key, MethodEnv* env)
{
    Atom value = from->getAtomProperty(keyAtom(env, key));
    return isNullOrUndefined(value) || atomKind(value) != kObjectType ? nullptr : atomToScriptObject(value);
}

void tryGoal(ScriptObject* book, std::string_view id, MethodEnv* env)
{
    if (!id.empty())
        iAch_iTryAch(book, scriptText(env, std::string(id)), env);
}

} // namespace

Atom iAch_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The discovered names start empty before the store is read, so that what it holds is kept.
Atom iAch_iinit(ScriptObject* receiver, Atom pPan, MethodEnv* env)
{
    setSlot(receiver, "iAchChart", newDictionary(env)->toAtom(), env);
    ScriptObject* discovered = newDictionary(env);
    for (const CountedKind& kind : kCountedKinds)
        discovered->setAtomProperty(keyAtom(env, kind.type), builtinClassOf(env, BuiltinClassId::Object)->constructObject()->toAtom());
    setSlot(receiver, "iAchUn", discovered->toAtom(), env);
    for (const char* counter : { "iAchUnf", "iAchUnc", "iAchNum", "iAchCnt", "total" })
        setNumberField(receiver, counter, 0, env);
    Atom store
        = callMethod(definitionOf("glimt.net.SharedObject", env), "getLocal", env, { textAtom(env, kAchievementStore) });
    setSlot(receiver, "ConfigSo", store, env);
    setSlot(receiver, "pP", pPan, env);
    iAch_iAchInit(receiver, env);
    iAch_iAchLoad(receiver, env);
    return undefinedAtom;
}

Atom iAch_iAchInit(ScriptObject* receiver, MethodEnv* env)
{
    for (const lab::AchievementGoal& goal : lab::achievementGoals()) {
        iAch_private_iAchAdd(receiver, scriptText(env, std::string(goal.id)), scriptText(env, std::string(goal.title)),
            goal.points, env);
    }
    return undefinedAtom;
}

Atom iAch_private_iAchAdd(ScriptObject* receiver, String* id, String* title, double pt, MethodEnv* env)
{
    ScriptObject* entry = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    Atom idAtom = id ? id->toAtom() : nullStringAtom;
    Atom key = keyAtom(env, id ? utf8(id, env) : "null");
    setProperty(entry->toAtom(), "inst", title ? title->toAtom() : nullStringAtom, env);
    setProperty(entry->toAtom(), "pt", numberAtom(env, pt), env);
    setProperty(entry->toAtom(), "nm", idAtom, env);
    setProperty(entry->toAtom(), "cmp", AvmCore::intToAtom(2), env);
    dictionaryField(receiver, "iAchChart", env)->setAtomProperty(key, entry->toAtom());
    setNumberField(receiver, "total", numberField(receiver, "total", env) + 1, env);
    return undefinedAtom;
}

// Products ("p") and kinds of reaction ("s") name their goal; formulas ("f") and chemicals
// ("c") are counted once per name. A type the book does not count changes nothing (there is
// no counter for it), but the thresholds are looked at and the book saved as for any report.
Atom iAch_iUnAch(ScriptObject* receiver, String* name, String* type, MethodEnv* env)
{
    if (!isFreeLab(receiver, env))
        return undefinedAtom;
    std::string kind = type ? utf8(type, env) : "null";
    std::string text = name ? utf8(name, env) : "null";
    if (kind == "p" || kind == "s") {
        iAch_iTryAch(receiver, scriptText(env, kind + text), env);
    } else {
        for (const CountedKind& counted : kCountedKinds) {
            if (kind != counted.type)
                continue;
            ScriptObject* names = atomToScriptObject(
                checkedObject(dictionaryField(receiver, "iAchUn", env)->getAtomProperty(keyAtom(env, kind)), env));
            if (names->getAtomProperty(keyAtom(env, text)) == undefinedAtom) {
                names->setAtomProperty(keyAtom(env, text), AvmCore::intToAtom(1));
                setNumberField(receiver, counted.counter, numberField(receiver, counted.counter, env) + 1, env);
            }
        }
    }
    tryGoal(receiver, lab::formulaGoalAt(numberField(receiver, "iAchUnf", env)), env);
    tryGoal(receiver, lab::chemicalGoalAt(numberField(receiver, "iAchUnc", env)), env);
    return iAch_iAchSave(receiver, env);
}

Atom iAch_iTryAch(ScriptObject* receiver, String* id, MethodEnv* env)
{
    ScriptObject* entry = goalEntry(receiver, id ? utf8(id, env) : "null", env);
    if (!entry || !isLocked(entry, env))
        return undefinedAtom;
    iAch_iGetAch(receiver, id, env);
    return iAch_iAchSave(receiver, env);
}

// An id the chart does not hold unlocks nothing.
Atom iAch_iGetAch(ScriptObject* receiver, String* id, MethodEnv* env)
{
    if (!isFreeLab(receiver, env))
        return undefinedAtom;
    ScriptObject* entry = goalEntry(receiver, id ? utf8(id, env) : "null", env);
    if (!entry)
        return undefinedAtom;
    setProperty(entry->toAtom(), "cmp", AvmCore::intToAtom(1), env);
    double points = coreOf(env)->atomToNumber(property(entry->toAtom(), "pt", env));
    setNumberField(receiver, "iAchNum", numberField(receiver, "iAchNum", env) + points, env);
    setNumberField(receiver, "iAchCnt", numberField(receiver, "iAchCnt", env) + 1, env);
    if (coreOf(env)->atomToBoolean(property(labDomain(receiver, env), "sAch", env)))
        callMethod(valueField(receiver, "pP", env), "pAchPlay", env, { id ? id->toAtom() : nullStringAtom });
    return undefinedAtom;
}

Atom iAch_iAchSave(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* data = storedData(receiver, env);
    for (const char* key : { "iAchNum", "iAchCnt", "iAchChart", "iAchUnf", "iAchUnc", "iAchUn" })
        data->setAtomProperty(keyAtom(env, key), valueField(receiver, key, env));
    data->setAtomProperty(keyAtom(env, "iAchSaved"), trueAtom);
    // A store that cannot be written (a full volume) keeps the book of its last save; the
    // book in memory goes on and is written with the next report. The bench tells the user.
    bench::Ops(env).tried([&] { callMethod(valueField(receiver, "ConfigSo", env), "flush", env, { AvmCore::intToAtom(0) }); });
    return undefinedAtom;
}

// A saved book comes back as far as it is sound: a goal of the chart is unlocked when the
// stored chart has its entry unlocked, and the points and the count are those of the goals
// unlocked (the stored totals, and any stored title or points, are not trusted); a name is
// discovered when the stored names of its kind map it to 1, and each counter is the number of
// its names. Anything else in the store (another type, a missing or malformed part) is passed
// over.
Atom iAch_iAchLoad(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* data = storedData(receiver, env);
    if (data->getAtomProperty(keyAtom(env, "iAchSaved")) != trueAtom)
        return undefinedAtom;
    AvmCore* core = coreOf(env);
    if (ScriptObject* chart = storedObject(data, "iAchChart", env)) {
        double points = 0, count = 0;
        for (const lab::AchievementGoal& goal : lab::achievementGoals()) {
            ScriptObject* stored = storedObject(chart, std::string(goal.id).c_str(), env);
            if (!stored || core->atomToNumber(stored->getAtomProperty(keyAtom(env, "cmp"))) != 1)
                continue;
            setProperty(goalEntry(receiver, std::string(goal.id), env)->toAtom(), "cmp", AvmCore::intToAtom(1), env);
            points += goal.points;
            count += 1;
        }
        setNumberField(receiver, "iAchNum", points, env);
        setNumberField(receiver, "iAchCnt", count, env);
    }
    ScriptObject* storedNames = storedObject(data, "iAchUn", env);
    ScriptObject* discovered = dictionaryField(receiver, "iAchUn", env);
    for (const CountedKind& kind : kCountedKinds) {
        ScriptObject* names = storedNames ? storedObject(storedNames, kind.type, env) : nullptr;
        if (!names)
            continue;
        ScriptObject* into = atomToScriptObject(discovered->getAtomProperty(keyAtom(env, kind.type)));
        double counted = 0;
        for (Atom key : keysOf(names)) {
            if (core->atomToNumber(names->getAtomProperty(key)) != 1)
                continue;
            into->setAtomProperty(core->internString(core->atomToString(key))->toAtom(), AvmCore::intToAtom(1));
            counted += 1;
        }
        setNumberField(receiver, kind.counter, counted, env);
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock
