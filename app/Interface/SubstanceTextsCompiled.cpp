// The controller's substance texts: the formula lines of the reactions a substance takes part
// in, the note tab beside a shelf bottle, and the organic groups' headings in the interface
// language (model/SubstanceTexts).
//
// Texts are built in script strings while scripts run: an error a script raises leaves these
// frames without running destructors.

#include "app/Interface/BenchSupport.h"
#include "app/Interface/BlockSupport.h"
#include "app/Interface/model/SubstanceTexts.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"

namespace pondrak::labblock {

using bench::Ops;

namespace {

// The database that holds the reaction table: the world model's, through the document.
Atom textsDatabase(const Ops& ops, Atom controller)
{
    return ops.child(controller, { "iStage", "myDomain", "cDbs" });
}

// The reaction table; a missing one is the null reference (or the undefined value).
ScriptObject* reactionTable(const Ops& ops, Atom controller)
{
    Atom table = ops.get(textsDatabase(ops, controller), "RDb");
    if (isNullOrUndefined(table))
        ops.env->toplevel()->throwTypeError(table == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
    return atomToScriptObject(table);
}

// Whether the record names the substance among its reactants or, failing that, its products.
bool takesPart(const Ops& ops, Atom record, String* name)
{
    Atom nameAtom = name ? name->toAtom() : nullObjectAtom;
    if (coreOf(ops.env)->atomToNumber(ops.call(ops.get(record, "cA"), "indexOf", { nameAtom })) >= 0)
        return true;
    return coreOf(ops.env)->atomToNumber(ops.call(ops.get(record, "cP"), "indexOf", { nameAtom })) >= 0;
}

String* concatText(MethodEnv* env, String* left, String* right)
{
    return coreOf(env)->concatStrings(left, right);
}

} // namespace

String* iPan_private_getCompFml(ScriptObject* receiver, String* name, MethodEnv* env)
{
    Ops ops(env);
    AvmCore* core = coreOf(env);
    Atom controller = receiver->toAtom();
    Atom database = textsDatabase(ops, controller);
    Atom nameAtom = name ? name->toAtom() : nullObjectAtom;
    Atom record = env->toplevel()->getPublicProperty(ops.get(database, "RDb"), core->internString(core->atomToString(nameAtom)));
    // Everything the line needs is read first; the text is put together afterwards.
    String* formula = core->atomToString(ops.call(database, "iGetFml", { nameAtom, trueAtom }));
    Atom start = ops.get(record, "Temp");
    bool isWord = atomKind(start) == kStringType && !isNullOrUndefined(start);
    double startTemperature = isWord ? bench::kNaN : core->atomToNumber(ops.get(start, "0"));
    double labTemperature = ops.num(ops.get(ops.get(controller, "iStage"), "myDomain"), "sTemp");
    Atom cata = ops.get(record, "cata");
    String* catalyst = nullptr;
    if (!isNullOrUndefined(cata))
        catalyst = core->atomToString(ops.call(blockClass("iSubscriptor", env), "iSub", { cata }));
    std::optional<std::string> word;
    if (isWord)
        word = utf8(core->atomToString(start), env);
    std::optional<std::string> catalystText;
    if (catalyst)
        catalystText = utf8(catalyst, env);
    lab::ReactionCondition condition = lab::reactionCondition(word, startTemperature, labTemperature);
    return scriptText(env, lab::formulaLine(utf8(formula, env), condition, catalystText));
}

String* iPan_getFml(ScriptObject* receiver, String* name, MethodEnv* env)
{
    Ops ops(env);
    ScriptObject* table = reactionTable(ops, receiver->toAtom());
    String* text = scriptText(env, "");
    String* lineEnd = scriptText(env, "\n");
    for (int32_t index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
        if (!takesPart(ops, table->nextValue(index), name))
            continue;
        String* key = coreOf(env)->atomToString(table->nextName(index));
        text = concatText(env, concatText(env, text, iPan_private_getCompFml(receiver, key, env)), lineEnd);
    }
    return text;
}

double iPan_getFmlNumber(ScriptObject* receiver, String* name, MethodEnv* env)
{
    Ops ops(env);
    ScriptObject* table = reactionTable(ops, receiver->toAtom());
    double count = 0;
    for (int32_t index = table->nextNameIndex(0); index > 0; index = table->nextNameIndex(index)) {
        if (takesPart(ops, table->nextValue(index), name))
            ++count;
    }
    return count;
}

// A tap on a shelf bottle: the note tab opens beside it, with a sound.
Atom iPan_showDetail(ScriptObject* receiver, String* display, Atom element, Atom name, MethodEnv* env)
{
    Ops ops(env);
    Atom controller = receiver->toAtom();
    ops.set(controller, "noteName", display ? display->toAtom() : nullObjectAtom);
    ops.set(controller, "noteName2", coreOf(env)->atomToString(name)->toAtom());
    Atom creator = ops.get(controller, "iCreator");
    Atom note = ops.get(creator, "movNote");
    double x = ops.num(element, "x") + 35 + ops.num(ops.get(creator, "ele"), "x");
    ops.setNum(note, "x", x);
    ops.call(note, "gotoAndPlay", { ops.number(2) });
    ops.call(ops.get(controller, "msdNote"), "play", { ops.number(0), ops.number(0) });
    return undefinedAtom;
}

String* iPan_localTag(ScriptObject*, String* tag, MethodEnv* env)
{
    std::string text = utf8(tag, env);
    return scriptText(env, lab::localTag(text, Ops(env).language()));
}

} // namespace pondrak::labblock
