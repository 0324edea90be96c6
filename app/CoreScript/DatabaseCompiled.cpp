// The compiled methods of the chemical database cDb: over the C++ database its domain owns,
// with script copies of the records in SDb and RDb, and its stores in local shared objects.

#include "app/CoreScript/ModelScript.h"

namespace pondrak::labblock {

using lab::script::DomainObject;
using lab::script::GroupObject;
using lab::script::MatterObject;

namespace {

// Serves the script class cDb by converting script arguments to C++ values, calling the C++
// database of the domain held in the cDm slot, and converting the result back. Methods that add a
// record also rebuild its script copy in SDb or RDb, so a change to a C++ record shows up in
// script only after it is mirrored again. Stars, the catalogue version, catalogue entries and
// mixtures go to shared objects, which are flushed after each write. The constructor must have
// filled the slots and opened the stores before the other methods can work, because they find the
// domain, the tables and the stores through those slots.
constexpr const char* kSharedObject = "glimt.net.SharedObject";

// Raises the script's null conversion error when cDm is not set, so callers get a usable pointer
// or leave by the throw. The static cast relies on the constructor, which stores a DomainObject in
// that slot.
DomainObject* databaseDomain(ScriptObject* database, MethodEnv* env)
{
    Atom domain = slotOf(database, "cDm", env);
    if (isNullOrUndefined(domain))
        env->toplevel()->throwTypeError(kConvertNullError);
    return static_cast<DomainObject*>(atomToScriptObject(domain));
}

// The reference points into the domain's World, so it is looked up anew for a call instead of
// being kept in the script object.
lab::ChemicalDatabase& chemistryOf(ScriptObject* database, MethodEnv* env)
{
    return databaseDomain(database, env)->world->database;
}

void put(ScriptObject* record, const char* name, Atom value, MethodEnv* env)
{
    record->setAtomProperty(keyAtom(env, name), value);
}

// An absent value leaves the property unset, so script reads undefined and can tell "not known"
// from a real 0. The name is a std::string because callers also build numbered names such as "ds2"
// at run time.
void putNumber(ScriptObject* record, const std::string& name, const std::optional<double>& value, MethodEnv* env)
{
    if (value)
        record->setAtomProperty(keyAtom(env, name), numberAtom(env, *value));
}

ArrayObject* textList(const std::vector<std::string>& texts, MethodEnv* env)
{
    ArrayObject* made = newArray(env);
    for (const std::string& text : texts)
        push(made, textAtom(env, text));
    return made;
}

// The script copy of a substance record: its fields by name, optional ones only when present.
Atom substanceObject(const lab::SubstanceRecord& r, MethodEnv* env)
{
    // The result is a fresh dictionary holding copies of the values. Script can change it without
    // altering the C++ record, and a reference taken earlier does not follow later changes to that
    // record.
    ScriptObject* made = newDictionary(env);
    const std::pair<const char*, const std::string*> texts[] = { { "nm", &r.nm }, { "tp", &r.tp }, { "tag", &r.tag },
        { "access", &r.access }, { "aname", &r.aname }, { "fnm", &r.fnm }, { "htmlnm", &r.htmlnm } };
    for (const auto& [name, text] : texts)
        put(made, name, textAtom(env, *text), env);
    // These five are plain doubles in the record, so their properties exist even when the value is
    // 0, unlike the ones that go through putNumber.
    const std::pair<const char*, double> numbers[] = { { "mm", r.mm }, { "solu", r.solu }, { "mp", r.mp }, { "bp", r.bp },
        { "h_c", r.h_c } };
    for (const auto& [name, value] : numbers)
        put(made, name, numberAtom(env, value), env);
    // Counting starts at 1 because the property names do: ds[1] becomes "ds1", ds[2] becomes
    // "ds2", and ds[0] is not copied.
    for (size_t s = 1; s < r.ds.size(); ++s)
        putNumber(made, "ds" + std::to_string(s), r.ds[s], env);
    // Index 0 is handled apart from the loop because its names are irregular: col[0] becomes
    // "col0", while alp[0] becomes "alp" without a digit.
    putNumber(made, "col0", r.col[0], env);
    putNumber(made, "alp", r.alp[0], env);
    // One index walks both lists, so alp must be at least as long as col. With a col of size 3 the
    // loop writes col1, alp1, col2 and alp2.
    for (size_t s = 1; s < r.col.size(); ++s) {
        putNumber(made, "col" + std::to_string(s), r.col[s], env);
        putNumber(made, "alp" + std::to_string(s), r.alp[s], env);
    }
    putNumber(made, "h_d", r.h_d, env);
    putNumber(made, "MOH", r.MOH, env);
    putNumber(made, "KOH", r.KOH, env);
    putNumber(made, "MH", r.MH, env);
    putNumber(made, "KH", r.KH, env);
    putNumber(made, "rank", r.rank, env);
    const std::pair<const char*, const std::optional<std::string>*> patterns[] = { { "ptn1", &r.ptn1 }, { "ptn2", &r.ptn2 },
        { "ptn3", &r.ptn3 } };
    for (const auto& [name, text] : patterns) {
        if (*text)
            put(made, name, textAtom(env, **text), env);
    }
    // The property is set for a starred substance and otherwise left out, so an unstarred copy
    // reads undefined, not false.
    if (r.star)
        put(made, "star", trueAtom, env);
    return made->toAtom();
}

// The script copy of a reaction record, with each substance's coefficient under its name.
Atom reactionObject(const lab::ReactionRecord& r, MethodEnv* env)
{
    ScriptObject* made = newDictionary(env);
    put(made, "nm", textAtom(env, r.nm), env);
    put(made, "cSpeed", numberAtom(env, r.cSpeed), env);
    put(made, "cA", textList(r.cA, env)->toAtom(), env);
    put(made, "cP", textList(r.cP, env)->toAtom(), env);
    put(made, "cS", textList(r.cS, env)->toAtom(), env);
    // Coefficients sit beside the fixed fields, keyed by substance name. A product "H2O" with
    // coefficient 2 gives made["H2O"] = 2, and the constructor of cReaction reads it back by that
    // same name.
    for (const auto& [name, value] : r.coefficients)
        made->setAtomProperty(keyAtom(env, name), numberAtom(env, value));
    // Temp takes one of two shapes, and script has to tell them apart: a text for the ignite and
    // shock conditions, or otherwise a two-element array with the lower bound first. Bounds of 20
    // and 80 give [20, 80].
    if (r.condition == lab::Condition::Ignite) {
        put(made, "Temp", textAtom(env, "Ignite"), env);
    } else if (r.condition == lab::Condition::Shock) {
        put(made, "Temp", textAtom(env, "Shock"), env);
    } else {
        ArrayObject* window = newArray(env);
        push(window, numberAtom(env, r.low));
        push(window, numberAtom(env, r.high));
        put(made, "Temp", window->toAtom(), env);
    }
    put(made, "cHR", numberAtom(env, r.cHR), env);
    put(made, "Type", textAtom(env, r.Type), env);
    // The ignition colour and alpha are copied together with the effect text, so a reaction
    // without an effect lacks all three properties.
    if (r.cEff) {
        put(made, "cEff", textAtom(env, *r.cEff), env);
        put(made, "cIgnCol", numberAtom(env, r.cIgnCol), env);
        put(made, "cIgnAlp", numberAtom(env, r.cIgnAlp), env);
    }
    if (r.cata)
        put(made, "cata", textList(*r.cata, env)->toAtom(), env);
    putNumber(made, "cataN", r.cataN, env);
    putNumber(made, "multi", r.multi, env);
    // Flags that are false are left out, so script sees undefined for them.
    for (const auto& [name, flag] : { std::pair { "cIgn", r.cIgn }, { "cDet", r.cDet }, { "cExp", r.cExp }, { "cGExp", r.cGExp } }) {
        if (flag)
            put(made, name, trueAtom, env);
    }
    return made->toAtom();
}

// Reads the record back from the C++ database after an add and replaces the whole script copy
// under its key. When the database holds no record for the key, the table stays as it was and
// nothing is thrown.
void mirrorSubstance(ScriptObject* database, const std::string& key, MethodEnv* env)
{
    const lab::SubstanceRecord* record = chemistryOf(database, env).substance(key);
    if (record)
        atomToScriptObject(slotOf(database, "SDb", env))->setAtomProperty(keyAtom(env, key), substanceObject(*record, env));
}

// The counterpart for reactions: RDb gets a new copy of the C++ record, or is left alone when the
// key is unknown.
void mirrorReaction(ScriptObject* database, const std::string& key, MethodEnv* env)
{
    const lab::ReactionRecord* record = chemistryOf(database, env).reaction(key);
    if (record)
        atomToScriptObject(slotOf(database, "RDb", env))->setAtomProperty(keyAtom(env, key), reactionObject(*record, env));
}

} // namespace

// --- cDb

// Opens the five stores into their fields (below, with the operations that use them).
void openStores(ScriptObject* database, MethodEnv* env);

Atom cDb_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// The tables first, then the domain's database, the device table and the stores, so that a
// run without the data files still has a database: the loading chain starts last.
Atom cDb_iinit(ScriptObject* receiver, DomainObject* domain, MethodEnv* env)
{
    // Checked before any slot is written, because the device table below is read from the domain's
    // World.
    if (!domain || !domain->world)
        env->toplevel()->throwTypeError(kConvertNullError);
    setSlot(receiver, "SDb", newDictionary(env)->toAtom(), env);
    setSlot(receiver, "RDb", newDictionary(env)->toAtom(), env);
    setSlot(receiver, "cData", newDictionary(env)->toAtom(), env);
    // The mixture table is a plain Object where the other tables are dictionaries. MDbN counts its
    // entries as cReadSave brings them back.
    setSlot(receiver, "MDb", builtinClassOf(env, BuiltinClassId::Object)->constructObject()->toAtom(), env);
    setSlot(receiver, "MDbN", numberAtom(env, 0), env);
    // The glyph tables live in the C++ database (iSb, iSbs).
    setSlot(receiver, "sbList", newDictionary(env)->toAtom(), env);
    setSlot(receiver, "sbLists", newDictionary(env)->toAtom(), env);
    // The two objects are linked both ways: the database reaches the C++ model through cDm, and
    // the domain's cData method reaches the device table through cDbs.
    setSlot(receiver, "cDm", domain->toAtom(), env);
    setSlot(domain, "cDbs", receiver->toAtom(), env);
    ScriptObject* devices = atomToScriptObject(slotOf(receiver, "cData", env));
    // Turns the C++ device figures into cData[kind].Vol and cData[kind].MaxTemp, the two-step
    // lookup that the domain's cData method performs with a model's cType.
    for (const auto& [kind, figures] : domain->world->database.devices()) {
        ScriptObject* entry = newDictionary(env);
        put(entry, "Vol", numberAtom(env, figures.Vol), env);
        put(entry, "MaxTemp", numberAtom(env, figures.MaxTemp), env);
        devices->setAtomProperty(keyAtom(env, kind), entry->toAtom());
    }
    openStores(receiver, env);
    // Comes last because the loading chain receives this database and may use it at once, so the
    // tables, the domain link and the stores have to be in place by then.
    callMethod(blockClass("Database", env), "init", env, { receiver->toAtom() });
    return undefinedAtom;
}

// The first cell is the record's key. An empty row gives the empty key, which is then looked up
// like any other.
Atom cDb_cAddChem(ScriptObject* receiver, ArrayObject* cells, double position, MethodEnv* env)
{
    lab::CsvRecord record = recordOf(cells, env);
    chemistryOf(receiver, env).cAddChem(record, position);
    mirrorSubstance(receiver, record.empty() ? std::string() : record[0], env);
    return undefinedAtom;
}

// Adds the row, refreshes the script copy and then writes to the CSo store under the same key,
// which also flushes that store.
Atom cDb_cAddReq(ScriptObject* receiver, ArrayObject* cells, MethodEnv* env)
{
    lab::CsvRecord record = recordOf(cells, env);
    chemistryOf(receiver, env).cAddReq(record);
    std::string key = record.empty() ? std::string() : record[0];
    mirrorSubstance(receiver, key, env);
    return cDb_private_cCloudSave(receiver, scriptText(env, key), undefinedAtom, env);
}

Atom cDb_cAddReaction(ScriptObject* receiver, ArrayObject* cells, MethodEnv* env)
{
    lab::CsvRecord record = recordOf(cells, env);
    chemistryOf(receiver, env).cAddReaction(record);
    mirrorReaction(receiver, record.empty() ? std::string() : record[0], env);
    return undefinedAtom;
}

// Works as cAddReq does, but for reactions: RDb gets the copy and CSor gets the write.
Atom cDb_cAddReqR(ScriptObject* receiver, ArrayObject* cells, MethodEnv* env)
{
    lab::CsvRecord record = recordOf(cells, env);
    chemistryOf(receiver, env).cAddReqR(record);
    std::string key = record.empty() ? std::string() : record[0];
    mirrorReaction(receiver, key, env);
    return cDb_private_cCloudSaver(receiver, scriptText(env, key), undefinedAtom, env);
}

bool cDb_cRead(ScriptObject* receiver, MatterObject* portion, double mode, MethodEnv* env)
{
    if (!portion || !portion->matter)
        env->toplevel()->throwTypeError(kConvertNullError);
    // Tested on the double before the conversion to int, so 1.5 or NaN is refused here instead of
    // being cut to an integer that might pass.
    if (mode != 1 && mode != 2)
        return false;
    return chemistryOf(receiver, env).cRead(*portion->matter, int(mode));
}

// The lookup also receives the domain's current sTemp, so the same key and name may give another
// value once that temperature changes.
Atom cDb_cLoad(ScriptObject* receiver, String* key, String* name, MethodEnv* env)
{
    DomainObject* domain = databaseDomain(receiver, env);
    lab::LoadedValue value = domain->world->database.cLoad(utf8(key, env), utf8(name, env), domain->world->domain.sTemp);
    switch (value.kind) {
    case lab::LoadedValue::Kind::Number:
        return numberAtom(env, value.number);
    case lab::LoadedValue::Kind::Text:
        return textAtom(env, value.text);
    // A boolean result travels in the number member, where a value other than 0 means true.
    case lab::LoadedValue::Kind::Boolean:
        return boolAtom(value.number != 0);
    default:
        return undefinedAtom;
    }
}

Atom cDb_iSb(ScriptObject* receiver, String* formula, MethodEnv* env)
{
    const char* glyph = chemistryOf(receiver, env).iSb(utf8(formula, env));
    // A missing glyph becomes null, not an empty text, so script can test for it.
    return glyph ? textAtom(env, glyph) : nullObjectAtom;
}

double cDb_iSbs(ScriptObject* receiver, String* formula, MethodEnv* env)
{
    return chemistryOf(receiver, env).iSbs(utf8(formula, env));
}

// The lab view of the domain's main timeline restores the saved laboratory.
Atom cDb_iLoad(ScriptObject* receiver, MethodEnv* env)
{
    // The path is sS, then its myLab property, then iLoad on that object. sS is the timeline
    // handed to the domain's constructor, and callMethod throws when iLoad is not a function
    // there.
    Atom timeline = slotOf(databaseDomain(receiver, env), "sS", env);
    callMethod(property(timeline, "myLab", env), "iLoad", env, {});
    return undefinedAtom;
}

String* cDb_iGetFml(ScriptObject* receiver, String* key, bool small, MethodEnv* env)
{
    return scriptText(env, chemistryOf(receiver, env).iGetFml(utf8(key, env), small));
}

String* cDb_cScan(ScriptObject* receiver, Atom what, MethodEnv* env)
{
    // The argument goes through number conversion, so 1, true and "1" choose reactions. Other
    // values, including undefined, which converts to NaN, choose substances.
    bool reactions = coreOf(env)->atomToNumber(what) == 1;
    return scriptText(env, chemistryOf(receiver, env).cScan(reactions ? 1 : 0));
}

ScriptObject* cDb_cTry(ScriptObject* receiver, MatterObject* portion, Atom other, uint32_t variant, GroupObject* group,
    bool fire, bool shock, MethodEnv* env)
{
    if (!portion || !portion->matter)
        env->toplevel()->throwTypeError(kConvertNullError);
    DomainObject* domain = databaseDomain(receiver, env);
    // Portions and contents of another domain take no part: the reaction's script objects
    // are this domain's, and they must not point into another domain's model.
    if (portion->world != domain->world || (group && group->world != domain->world))
        return nullptr;
    lab::Matter* partner = nullptr;
    // Three cases end with no partner: null, undefined, and a value that is not a portion. A
    // portion from another domain instead ends the call with null.
    if (!isNullOrUndefined(other) && atomKind(other) == kObjectType) {
        auto* wrapper = dynamic_cast<MatterObject*>(atomToScriptObject(other));
        if (wrapper && wrapper->world != domain->world)
            return nullptr;
        partner = wrapper ? wrapper->matter : nullptr;
    }
    // Opened after the checks, so a refused call leaves the model untouched. It copies the script
    // settings into the model before the lookup runs.
    ModelCall call(domain, env);
    std::unique_ptr<lab::Reaction> reaction = domain->world->database.cTry(
        *portion->matter, partner, variant, group ? group->group : nullptr, fire, shock);
    // Portions made during the lookup must get their script objects and cCore entries before the
    // result is wrapped and handed to script. wrapReaction copies the fields it needs, since the
    // C++ reaction is destroyed on return.
    call.finish();
    return reaction ? atomToScriptObject(wrapReaction(domain, *reaction, env)) : nullptr;
}

// --- The stores: local shared objects opened by the constructor and kept for the run.

namespace {

// Pairs a slot of cDb with the name of its shared object. The name is what finds the data again on
// the next run, so changing one starts that store empty and leaves the earlier data unread.
constexpr const char* kStores[][2] = { { "MSo", "Alembrix_mdbt12" }, { "StarSo", "Alembrix_star" },
    { "CSo", "Alembrix_Cloudx18" }, { "CSor", "Alembrix_CloudReactionx31" }, { "CSv", "Alembrix_CloudVersionx32" } };

// The data object of one of the database's stores.
ScriptObject* storeData(ScriptObject* database, const char* store, MethodEnv* env)
{
    Atom data = property(slotOf(database, store, env), "data", env);
    if (isNullOrUndefined(data))
        env->toplevel()->throwTypeError(kConvertNullError);
    return atomToScriptObject(data);
}

// Every write is flushed at once; whether the flush succeeds is not looked at.
void flushStore(ScriptObject* database, const char* store, MethodEnv* env)
{
    callMethod(slotOf(database, store, env), "flush", env, { AvmCore::intToAtom(0) });
}

// A property name: the interned form of the text ("null" for none).
Atom nameAtom(String* key, MethodEnv* env)
{
    // A null key is filed under the text "null", so saving without a key still has a definite
    // property to write to.
    return keyAtom(env, key ? textOf(key->toAtom(), env) : std::string("null"));
}

bool isObjectAtom(Atom value)
{
    return atomKind(value) == kObjectType && !isNullOrUndefined(value);
}

// A new plain object with each of the record's fields copied one by one.
ScriptObject* copyOfFields(Atom record, MethodEnv* env)
{
    // The copy is one level deep: nested arrays or objects are still shared with the source. A
    // null or non-object record gives an empty object, so callers have something to store.
    ScriptObject* copy = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    if (!isNullOrUndefined(record) && isObjectAtom(record)) {
        ScriptObject* from = atomToScriptObject(record);
        for (Atom key : keysOf(from))
            copy->setAtomProperty(key, from->getAtomProperty(key));
    }
    return copy;
}

} // namespace

void openStores(ScriptObject* database, MethodEnv* env)
{
    // The class is looked up by name once and then used for the five calls. A store's slot must be
    // filled here before storeData or flushStore can use it.
    Atom sharedObject = definitionOf(kSharedObject, env);
    for (const auto& [field, name] : kStores)
        setSlot(database, field, callMethod(sharedObject, "getLocal", env, { textAtom(env, name) }), env);
}

// Removing a star writes false and keeps the entry. The substance record itself is not changed
// here; the stored value reaches it through cLoadStar.
Atom cDb_cSaveStar(ScriptObject* receiver, String* key, bool starred, MethodEnv* env)
{
    storeData(receiver, "StarSo", env)->setAtomProperty(nameAtom(key, env), boolAtom(starred));
    flushStore(receiver, "StarSo", env);
    return undefinedAtom;
}

Atom cDb_cLoadStar(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* stars = storeData(receiver, "StarSo", env);
    for (Atom key : keysOf(stars)) {
        // Compared with the true atom itself, so an entry saved as false, or a truthy value such
        // as 1, does not count as a star.
        if (stars->getAtomProperty(key) != trueAtom)
            continue;
        std::string text = textOf(key, env);
        lab::SubstanceRecord* record = chemistryOf(receiver, env).substance(text);
        if (!record)
            continue;
        // The C++ record is changed first because the mirror is rebuilt from it. In the other
        // order the script copy would lack its star property. Substances that are not loaded yet
        // are skipped, so this has to run after their records exist.
        record->star = true;
        mirrorSubstance(receiver, text, env);
    }
    return undefinedAtom;
}

Atom cDb_cSaveVersion(ScriptObject* receiver, String* version, MethodEnv* env)
{
    storeData(receiver, "CSv", env)->setAtomProperty(keyAtom(env, "versions"), version ? version->toAtom() : nullStringAtom);
    flushStore(receiver, "CSv", env);
    return undefinedAtom;
}

Atom cDb_cLoadVersion(ScriptObject* receiver, MethodEnv* env)
{
    Atom version = storeData(receiver, "CSv", env)->getAtomProperty(keyAtom(env, "versions"));
    // A store that has no version gives a null string. Other values are turned into text, so
    // cCloudVersion does not depend on the type that was saved.
    setSlot(receiver, "cCloudVersion",
        isNullOrUndefined(version) ? nullStringAtom : coreOf(env)->atomToString(version)->toAtom(), env);
    return undefinedAtom;
}

namespace {

// A catalogue record arrived: the store keeps a copy of its fields under its key.
Atom saveCatalogueEntry(ScriptObject* receiver, const char* store, String* key, Atom record, MethodEnv* env)
{
    // A copy goes into the store, so later changes to the fields of the caller's record do not
    // slip into the next flush.
    storeData(receiver, store, env)->setAtomProperty(nameAtom(key, env), copyOfFields(record, env)->toAtom());
    flushStore(receiver, store, env);
    return undefinedAtom;
}

} // namespace

Atom cDb_private_cCloudSave(ScriptObject* receiver, String* key, Atom record, MethodEnv* env)
{
    return saveCatalogueEntry(receiver, "CSo", key, record, env);
}

Atom cDb_private_cCloudSaver(ScriptObject* receiver, String* key, Atom record, MethodEnv* env)
{
    return saveCatalogueEntry(receiver, "CSor", key, record, env);
}

namespace {

// Each stored catalogue entry becomes a record of the table under its own name.
void loadCatalogue(ScriptObject* receiver, const char* store, const char* table, MethodEnv* env)
{
    // Fills the script table alone; the C++ database is not touched here. The store's own key
    // serves just to find the entry, since the table key comes from the entry's nm field.
    ScriptObject* entries = storeData(receiver, store, env);
    ScriptObject* records = atomToScriptObject(slotOf(receiver, table, env));
    for (Atom key : keysOf(entries)) {
        Atom entry = entries->getAtomProperty(key);
        Atom name = isNullOrUndefined(entry) || !isObjectAtom(entry) ? undefinedAtom : property(entry, "nm", env);
        records->setAtomProperty(keyAtom(env, textOf(name, env)), copyOfFields(entry, env)->toAtom());
    }
}

} // namespace

Atom cDb_private_cCloudLoad(ScriptObject* receiver, MethodEnv* env)
{
    loadCatalogue(receiver, "CSo", "SDb", env);
    return undefinedAtom;
}

Atom cDb_private_cCloudLoadr(ScriptObject* receiver, MethodEnv* env)
{
    loadCatalogue(receiver, "CSor", "RDb", env);
    return undefinedAtom;
}

// Mixtures with a name and an id are stored with their portions as [name, mass, temperature].
Atom cDb_MSave(ScriptObject* receiver, MethodEnv* env)
{
    ScriptObject* data = storeData(receiver, "MSo", env);
    // Starts from an empty object on each save, so a mixture that has left MDb also disappears
    // from the store. It is attached before it is filled, which works because both names refer to
    // the same object.
    ScriptObject* stored = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
    data->setAtomProperty(keyAtom(env, "MDb"), stored->toAtom());
    ScriptObject* mixtures = atomToScriptObject(slotOf(receiver, "MDb", env));
    for (Atom key : keysOf(mixtures)) {
        Atom mixture = mixtures->getAtomProperty(key);
        if (isNullOrUndefined(mixture) || !isObjectAtom(mixture))
            continue;
        if (isNullOrUndefined(property(mixture, "nm", env)) || isNullOrUndefined(property(mixture, "id", env)))
            continue;
        ScriptObject* entry = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
        for (const char* field : { "nm", "nm2", "id", "ctn" })
            entry->setAtomProperty(keyAtom(env, field), property(mixture, field, env));
        ArrayObject* portions = newArray(env);
        Atom mix = property(mixture, "mix", env);
        auto* list = arrayOf(mix);
        for (uint32_t i = 0; list && i < list->get_length(); ++i) {
            Atom portion = list->getUintProperty(i);
            // The portion is reduced to three plain values, since a portion object belongs to the
            // running model. A portion "NaCl" of mass 5 at 25 is saved as ["NaCl", 5, 25], and
            // cReadSave depends on these positions.
            ArrayObject* saved = newArray(env);
            for (const char* field : { "cName", "cMass", "cTemp" })
                push(saved, isNullOrUndefined(portion) ? undefinedAtom : property(portion, field, env));
            push(portions, saved->toAtom());
        }
        entry->setAtomProperty(keyAtom(env, "mix"), portions->toAtom());
        stored->setAtomProperty(key, entry->toAtom());
    }
    flushStore(receiver, "MSo", env);
    return undefinedAtom;
}

// The stored mixtures come back with new portions made by the domain's factory.
Atom cDb_private_cReadSave(ScriptObject* receiver, MethodEnv* env)
{
    // Without an earlier save there is no MDb object, and the mixture table stays as the
    // constructor made it.
    Atom stored = storeData(receiver, "MSo", env)->getAtomProperty(keyAtom(env, "MDb"));
    if (isNullOrUndefined(stored) || !isObjectAtom(stored))
        return undefinedAtom;
    ScriptObject* entries = atomToScriptObject(stored);
    ScriptObject* mixtures = atomToScriptObject(slotOf(receiver, "MDb", env));
    Atom domain = slotOf(receiver, "cDm", env);
    for (Atom key : keysOf(entries)) {
        Atom entry = entries->getAtomProperty(key);
        if (isNullOrUndefined(entry) || !isObjectAtom(entry))
            continue;
        // The counter goes up once for each entry restored, so three stored mixtures take MDbN
        // from 0 to 3. Entries that are not objects are skipped before this point and do not
        // count.
        double count = coreOf(env)->atomToNumber(slotOf(receiver, "MDbN", env));
        setSlot(receiver, "MDbN", numberAtom(env, count + 1), env);
        ScriptObject* mixture = builtinClassOf(env, BuiltinClassId::Object)->constructObject();
        for (const char* field : { "nm", "nm2", "ctn", "id" })
            mixture->setAtomProperty(keyAtom(env, field), property(entry, field, env));
        ArrayObject* portions = newArray(env);
        mixture->setAtomProperty(keyAtom(env, "mix"), portions->toAtom());
        mixtures->setAtomProperty(key, mixture->toAtom());
        Atom saved = property(entry, "mix", env);
        auto* list = arrayOf(saved);
        for (uint32_t i = 0; list && i < list->get_length(); ++i) {
            Atom item = list->getUintProperty(i);
            // An item that is not an array cannot give a name, mass and temperature, so it is
            // passed over while the rest of the mixture is still restored.
            auto* fields = arrayOf(item);
            if (!fields)
                continue;
            Atom made = callMethod(domain, "cCreatMatter", env,
                { coreOf(env)->atomToString(fields->getUintProperty(0))->toAtom(),
                    numberAtom(env, coreOf(env)->atomToNumber(fields->getUintProperty(1))),
                    numberAtom(env, coreOf(env)->atomToNumber(fields->getUintProperty(2))) });
            // cCreatMatter returns a key, not the portion. Its ModelCall has already put the new
            // portion into cCore, so the object can be fetched there by that key.
            push(portions, atomToScriptObject(property(domain, "cCore", env))->getAtomProperty(
                keyAtom(env, textOf(made, env))));
        }
    }
    return undefinedAtom;
}

} // namespace pondrak::labblock
