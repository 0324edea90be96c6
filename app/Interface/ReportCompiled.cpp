// The compiled methods of the lab report: iReportQuery, one recorded action, and iReport, whose
// lines come from the report rendering of app/Interface/model/LabText in the language of
// iLoc.LG, stored with the main controller's name counters in the local shared object
// "ReportSO3".

#include "app/CoreScript/ModelScript.h"
#include "app/Interface/model/LabText.h"

#include <optional>
#include <vector>

namespace pondrak::labblock {

namespace {

constexpr const char* kReportStore = "ReportSO3";
constexpr const char* kQueryFields[] = { "a", "b", "c", "d" };

double numberOf(Atom value, MethodEnv* env)
{
    return coreOf(env)->atomToNumber(value);
}

std::string numberText(double value, MethodEnv* env)
{
    return textOf(numberAtom(env, value), env);
}

// A recorded entry as the rendering takes it: each field as text, undefined ones absent.
lab::ReportEntry entryOf(Atom query, MethodEnv* env)
{
    if (isNullOrUndefined(query))
        env->toplevel()->throwTypeError(kConvertNullError);
    lab::ReportEntry entry;
    Atom action = property(query, "iAction", env);
    entry.action = isNullOrUndefined(action) ? std::string() : textOf(action, env);
    for (const char* name : kQueryFields) {
        Atom value = property(query, name, env);
        entry.args.push_back(value == undefinedAtom ? std::nullopt : std::optional<std::string>(textOf(value, env)));
    }
    return entry;
}

std::vector<lab::ReportEntry> entriesOf(ScriptObject* report, MethodEnv* env)
{
    std::vector<lab::ReportEntry> entries;
    Atom list = slotOf(report, "dlist", env);
    if (isNullOrUndefined(list))
        env->toplevel()->throwTypeError(kConvertNullError);
    uint32_t count = uint32_t(numberOf(property(list, "length", env), env));
    for (uint32_t i = 0; i < count; ++i)
        entries.push_back(entryOf(env->toplevel()->getPublicProperty(list, coreOf(env)->uintToString(i)), env));
    return entries;
}

// The laboratory's language, read at every rendering.
std::string reportLanguage(MethodEnv* env)
{
    return textOf(property(blockClass("iLoc", env), "LG", env), env);
}

// Today in local time as day/month/year, without leading zeros.
Atom today(MethodEnv* env)
{
    Atom none[] = { nullObjectAtom };
    Atom date = builtinClassOf(env, BuiltinClassId::Date)->construct(0, none);
    double day = numberOf(callMethod(date, "getDate", env, {}), env);
    double month = numberOf(callMethod(date, "getMonth", env, {}), env);
    double year = numberOf(callMethod(date, "getFullYear", env, {}), env);
    return textAtom(env, numberText(day, env) + "/" + numberText(month + 1, env) + "/" + numberText(year, env));
}

Atom newQuery(MethodEnv* env, Atom action, Atom a, Atom b, Atom c, Atom d)
{
    Atom argv[] = { nullObjectAtom, action, a, b, c, d };
    return atomToScriptObject(blockClass("iReportQuery", env))->construct(5, argv);
}

void record(ScriptObject* report, Atom query, MethodEnv* env)
{
    callMethod(slotOf(report, "dlist", env), "push", env, { query });
}

// The lab's temperature, atmosphere and time speed, as texts.
void recordStartConditions(ScriptObject* report, MethodEnv* env)
{
    Atom domain = slotOf(report, "core", env);
    if (isNullOrUndefined(domain))
        env->toplevel()->throwTypeError(kConvertNullError);
    Atom temperature = coreOf(env)->atomToString(property(domain, "sTemp", env))->toAtom();
    Atom atmosphere = coreOf(env)->atomToString(property(domain, "sAtmN", env))->toAtom();
    Atom speed = coreOf(env)->atomToString(property(domain, "cSpeed", env))->toAtom();
    record(report, newQuery(env, textAtom(env, lab::ActionType::SETLAB), temperature, atmosphere, speed, undefinedAtom),
        env);
}

Atom checked(Atom value, MethodEnv* env)
{
    if (isNullOrUndefined(value))
        env->toplevel()->throwTypeError(kConvertNullError);
    return value;
}

// The main controller's name counters: the object iRolling of the child "pPan" of the bench's
// display root.
ScriptObject* rollingCounters(ScriptObject* report, MethodEnv* env)
{
    Atom root = checked(property(checked(slotOf(report, "lab", env), env), "root", env), env);
    Atom controller = checked(callMethod(root, "getChildByName", env, { textAtom(env, "pPan") }), env);
    return atomToScriptObject(checked(property(controller, "iRolling", env), env));
}

ScriptObject* reportStoreData(ScriptObject* report, MethodEnv* env)
{
    Atom store = checked(slotOf(report, "ReportSo", env), env);
    return atomToScriptObject(checked(property(store, "data", env), env));
}

} // namespace

// --- iReportQuery

Atom iReportQuery_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

Atom iReportQuery_iinit(ScriptObject* receiver, String* action, Atom a, Atom b, Atom c, Atom d, MethodEnv* env)
{
    setSlot(receiver, "iAction", action ? action->toAtom() : nullStringAtom, env);
    const Atom values[] = { a, b, c, d };
    for (size_t i = 0; i < 4; ++i) {
        if (!isNullOrUndefined(values[i]))
            setSlot(receiver, kQueryFields[i], values[i], env);
    }
    return undefinedAtom;
}

// --- iReport

Atom iReport_cinit(ClassClosure*, MethodEnv*)
{
    return undefinedAtom;
}

// The store is opened, not read: load continues a stored report.
Atom iReport_iinit(ScriptObject* receiver, lab::script::DomainObject* core, Atom lab, MethodEnv* env)
{
    Atom store
        = callMethod(definitionOf("glimt.net.SharedObject", env), "getLocal", env, { textAtom(env, kReportStore) });
    setSlot(receiver, "ReportSo", store, env);
    setSlot(receiver, "core", core ? core->toAtom() : nullObjectAtom, env);
    setSlot(receiver, "lab", lab, env);
    setSlot(receiver, "dlist", newArray(env)->toAtom(), env);
    setSlot(receiver, "MainTxt", textAtom(env, ""), env);
    setSlot(receiver, "ddate", today(env), env);
    setSlot(receiver, "StepStart", AvmCore::intToAtom(0), env);
    return undefinedAtom;
}

Atom iReport_NewAction(ScriptObject* receiver, String* action, Atom a, Atom b, Atom c, Atom d, MethodEnv* env)
{
    record(receiver, newQuery(env, action ? action->toAtom() : nullObjectAtom, a, b, c, d), env);
    return iReport_save(receiver, env);
}

Atom iReport_NewReport(ScriptObject* receiver, MethodEnv* env)
{
    setSlot(receiver, "StepStart", AvmCore::intToAtom(0), env);
    setSlot(receiver, "dlist", newArray(env)->toAtom(), env);
    setSlot(receiver, "ddate", today(env), env);
    setSlot(receiver, "MainTxt", textAtom(env, ""), env);
    recordStartConditions(receiver, env);
    return undefinedAtom;
}

// A stored report is continued: its text stays as it was stored, the counters go back to the
// controller, and the numbering goes on from its last step.
Atom iReport_load(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* data = reportStoreData(receiver, env);
    Atom main = data->getAtomProperty(keyAtom(env, "Main"));
    if (isNullOrUndefined(main)) {
        setSlot(receiver, "MainTxt", textAtom(env, ""), env);
        recordStartConditions(receiver, env);
        return undefinedAtom;
    }
    setSlot(receiver, "MainTxt", coreOf(env)->atomToString(main)->toAtom(), env);
    ScriptObject* counters = rollingCounters(receiver, env);
    for (Atom key : keysOf(data)) {
        std::string name = textOf(key, env);
        coreOf(env)->console().writeString(scriptText(env, "so " + name)).writeChar('\n');
        if (name != "Main")
            counters->setAtomProperty(key, data->getAtomProperty(key));
    }
    double step = numberOf(data->getAtomProperty(keyAtom(env, "Step")), env);
    setSlot(receiver, "StepStart", AvmCore::intToAtom(AvmCore::doubleToInt32(step)), env);
    return undefinedAtom;
}

// The text goes in before the controller is reached, so a bench off the display list leaves
// it stored but neither the step nor a flush.
Atom iReport_save(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* data = reportStoreData(receiver, env);
    data->setAtomProperty(keyAtom(env, "Main"), iReport_DoReport(receiver, env)->toAtom());
    ScriptObject* counters = rollingCounters(receiver, env);
    for (Atom key : keysOf(counters))
        data->setAtomProperty(key, counters->getAtomProperty(key));
    data->setAtomProperty(keyAtom(env, "Step"), slotOf(receiver, "Step", env));
    callMethod(slotOf(receiver, "ReportSo", env), "flush", env, { AvmCore::intToAtom(0) });
    return undefinedAtom;
}

// The carried-over text, then every recorded entry numbered afresh from StepStart; the font
// tag is never closed. PlainTxt gets the same under a heading with the date.
String* iReport_DoReport(ScriptObject* receiver, MethodEnv* env)
{
    lab::ReportText text;
    std::string rendered = text.render(textOf(slotOf(receiver, "MainTxt", env), env), entriesOf(receiver, env),
        reportLanguage(env), numberOf(slotOf(receiver, "StepStart", env), env));
    setSlot(receiver, "Step", numberAtom(env, text.step()), env);
    String* result = scriptText(env, rendered);
    std::string heading = "Lab Report\n" + textOf(slotOf(receiver, "ddate", env), env) + "\n\n";
    setSlot(receiver, "PlainTxt", coreOf(env)->concatStrings(scriptText(env, heading), result)->toAtom(), env);
    return result;
}

String* iReport_GetStep(ScriptObject* receiver, MethodEnv* env)
{
    double step = numberOf(slotOf(receiver, "Step", env), env) + 1;
    setSlot(receiver, "Step", numberAtom(env, step), env);
    return scriptText(env, numberText(step, env) + ". ");
}

String* iReport_DoReportLine(ScriptObject* receiver, ScriptObject* query, MethodEnv* env)
{
    lab::ReportEntry entry = entryOf(query ? query->toAtom() : nullObjectAtom, env);
    lab::ReportText text;
    text.setStep(numberOf(slotOf(receiver, "Step", env), env));
    std::string line = text.line(entry, reportLanguage(env));
    if (lab::ReportText::isNumbered(entry.action))
        setSlot(receiver, "Step", numberAtom(env, text.step()), env);
    return scriptText(env, line);
}

} // namespace pondrak::labblock
