// The compiled methods of the laboratory's model classes: cDomain, cMatter, cGroup and cDevice
// over the C++ model (see ModelObjects.h for who owns what), the plain bench models, and
// cReaction.

#include "app/CoreScript/ModelScript.h"
#include "player/script/PlayerAvmCore.h"
#include "player/script/PlayerCodeContext.h"
#include "player/script/PlayerToplevel.h"
#include "vm/core/ScopeChain.h"

#include "vm/library/Serialization/NativeInstance.h"

#include <cmath>
#include <limits>

namespace lab::script {

// Implements the model's script classes over the C++ World that each domain owns, together with
// the slot, property and conversion helpers the block's other code uses. The wrap functions keep
// one script object per C++ portion or vessel by recording its table index in the World, so script
// sees the same object each time. An operation that runs the model opens a ModelCall, which copies
// script settings in. After the C++ work its finish must run, to carry new portions, removed keys
// and a noted reaction back into the domain's slots. Class closures have to be made first, because
// the domain takes its wrapper classes from them.
pondrak::ClassClosure* DomainClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<DomainClass, DomainObject>(cvtable);
}

// Besides choosing the native instance type, this marks the instance traits as a dictionary, since
// cMatter derives from Dictionary. The mark has to be set before the first instance is made from
// these traits.
pondrak::ClassClosure* MatterClass::createClassClosure(pondrak::VTable* cvtable)
{
    pondrak::ClassClosure* made = pondrak::newClassOfNativeInstances<MatterClass, MatterObject>(cvtable);
    if (pondrak::Traits* instances = made->instanceTraits())
        instances->setDictionary();
    return made;
}

pondrak::ClassClosure* GroupClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<GroupClass, GroupObject>(cvtable);
}

pondrak::ClassClosure* DeviceClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<DeviceClass, DeviceObject>(cvtable);
}

} // namespace lab::script

namespace pondrak::labblock {

using lab::script::DeviceObject;
using lab::script::DomainObject;
using lab::script::GroupObject;
using lab::script::MatterObject;
using lab::script::World;

// --- Slots, properties and values

Atom slotOf(ScriptObject* object, const char* name, MethodEnv* env)
{
    return object->getSlotAtom(declaredSlot(object, name, env));
}

// The value is converted to the slot's declared type on the way in, so what slotOf returns
// afterwards can differ from the atom passed here.
void setSlot(ScriptObject* object, const char* name, Atom value, MethodEnv* env)
{
    object->coerceAndSetSlotAtom(declaredSlot(object, name, env), value);
}

Atom textAtom(MethodEnv* env, const std::string& text)
{
    return scriptText(env, text)->toAtom();
}

// Dynamic properties are looked up by interned name, so text used as a key goes through here,
// while textAtom is for values. Both accept text built at run time.
Atom keyAtom(MethodEnv* env, const std::string& text)
{
    return coreOf(env)->internString(scriptText(env, text))->toAtom();
}

Atom numberAtom(MethodEnv* env, double value)
{
    return coreOf(env)->doubleToAtom(value);
}

// A null string has the string kind too, so the kind alone is not enough; this answers true just
// for an actual text, the empty one included.
bool isText(Atom value)
{
    return atomKind(value) == kStringType && value != nullStringAtom;
}

Atom boolAtom(bool value)
{
    return value ? trueAtom : falseAtom;
}

// Uses script conversion, so it does not fail on non-text: undefined gives "undefined" and 5 gives
// "5". Callers that need to tell text from other values ask isText first.
std::string textOf(Atom value, MethodEnv* env)
{
    return utf8(coreOf(env)->atomToString(value), env);
}

// The name is interned as a constant that keeps pointing at the caller's characters, so it must be
// a literal or live as long as the program. Names made at run time go through keyAtom or
// internString instead.
Atom property(Atom object, const char* name, MethodEnv* env)
{
    return env->toplevel()->getPublicProperty(object, coreOf(env)->internConstantStringLatin1(name));
}

void setProperty(Atom object, const char* name, Atom value, MethodEnv* env)
{
    env->toplevel()->setPublicProperty(object, coreOf(env)->internConstantStringLatin1(name), value);
}

// Fetches the property and calls it with the object as its receiver; a missing or non-object
// property raises the script's error for calling something that is not a function. The receiver
// and arguments share an array of eight, so at most seven arguments may be passed.
Atom callMethod(Atom object, const char* name, MethodEnv* env, std::initializer_list<Atom> arguments)
{
    Atom function = property(object, name, env);
    if (isNullOrUndefined(function) || atomKind(function) != kObjectType)
        env->toplevel()->throwTypeError(kCallOfNonFunctionError, coreOf(env)->internConstantStringLatin1(name));
    // Slot 0 holds the receiver and is not counted: with two arguments argc is 2 while argv[0] to
    // argv[2] are filled.
    Atom argv[8] = { object };
    int32_t argc = 0;
    for (Atom argument : arguments)
        argv[++argc] = argument;
    return atomToScriptObject(function)->call(argc, argv);
}

ArrayObject* newArray(MethodEnv* env)
{
    return ArrayObject::create(builtinClassOf(env, BuiltinClassId::Array), 0);
}

// Appends by inserting at the current length, so existing elements keep their indexes, which the
// wrapper tables rely on.
void push(ArrayObject* array, Atom value)
{
    array->insertAt(int32_t(array->get_length()), value);
}

ScriptObject* newDictionary(MethodEnv* env)
{
    return builtinClassOf(env, BuiltinClassId::Dictionary)->constructObject();
}

// Gives null for a value that is not an array, so callers can use the result both as the type test
// and as the pointer.
ArrayObject* arrayOf(Atom value)
{
    if (isNullOrUndefined(value) || atomKind(value) != kObjectType)
        return nullptr;
    return dynamic_cast<ArrayObject*>(atomToScriptObject(value));
}

// Empty cells must keep their place because the database reads a row by column. The cells ["NaCl",
// null, 5] become "NaCl", "", "5"; without this, null would turn into the text "null".
lab::CsvRecord recordOf(ArrayObject* cells, MethodEnv* env)
{
    if (!cells)
        env->toplevel()->throwTypeError(kConvertNullError);
    lab::CsvRecord record;
    for (uint32_t i = 0; i < cells->get_length(); ++i) {
        Atom cell = cells->getUintProperty(i);
        record.push_back(isNullOrUndefined(cell) ? std::string() : textOf(cell, env));
    }
    return record;
}

// Index 0 starts the enumeration and a result of 0 ends it. The names are collected first, so a
// caller may change the object while going through the list.
std::vector<Atom> keysOf(ScriptObject* object)
{
    std::vector<Atom> keys;
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index))
        keys.push_back(object->nextName(index));
    return keys;
}

// Scope value 0 is the outermost scope, the global object on which the block's initializer created
// its classes.
Atom blockClass(const char* name, MethodEnv* env)
{
    return property(env->scope()->value(0), name, env);
}

namespace {

// The domain of the block's own code (the movie's that loaded it), which sees the movie's
// definitions whoever called in.
DomainEnv* ownDomain(MethodEnv* env)
{
    // The code context of the running method names the domain it was loaded into. When there is
    // none, the core's current domain is used instead, which depends on who is calling.
    auto* context = dynamic_cast<player::PlayerCodeContext*>(env->codeContext());
    if (context && context->domainEnv())
        return context->domainEnv();
    return static_cast<player::PlayerAvmCore*>(env->toplevel()->core())->currentDomainEnv();
}

} // namespace

// For names that must exist: a failed lookup throws the undefined variable error. definitionIfAny
// is the form for optional ones.
Atom definitionOf(const char* name, MethodEnv* env)
{
    auto* core = static_cast<player::PlayerAvmCore*>(env->toplevel()->core());
    return player::PlayerToplevel(*core).getDefinition(ownDomain(env), core->internStringLatin1(name),
        kUndefinedVariableError);
}

// Asks whether the name exists before fetching it, so a missing definition gives undefined instead
// of an exception.
Atom definitionIfAny(const char* name, MethodEnv* env)
{
    auto* core = static_cast<player::PlayerAvmCore*>(env->toplevel()->core());
    String* qualified = core->internStringLatin1(name);
    player::PlayerToplevel toplevel(*core);
    if (!toplevel.hasDefinition(ownDomain(env), qualified))
        return undefinedAtom;
    return toplevel.getDefinition(ownDomain(env), qualified, kUndefinedVariableError);
}

[[noreturn]] void throwNotBuilt(MethodEnv* env, const char* what)
{
    env->toplevel()->throwNotImplementedError(what);
}

// --- The domain's wrappers

namespace {

// These values index the list that the block's initializer stores as _kinds, so the order here
// must match the order in which that list is filled.
enum WrapperKind : uint32_t { kMatterClass, kGroupClass, kDeviceClass, kReactionClass, kHeaterClass, kStructureClass, kTubeClass };

// The common entry to the C++ model: a null domain, or one whose constructor has not yet made its
// World, ends in a script error here.
World& worldOf(DomainObject* domain, MethodEnv* env)
{
    if (!domain || !domain->world)
        env->toplevel()->throwTypeError(kConvertNullError);
    return *domain->world;
}

// A missing list or entry is reported as corrupt bytecode, since it means the block's own classes
// were not set up, not that script passed a bad value.
ClassClosure* wrapperClass(DomainObject* domain, WrapperKind kind, MethodEnv* env)
{
    Atom classes = slotOf(domain, "_classes", env);
    if (isNullOrUndefined(classes))
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    Atom cls = atomToScriptObject(classes)->getUintProperty(kind);
    if (isNullOrUndefined(cls))
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    return static_cast<ClassClosure*>(atomToScriptObject(cls));
}

// The cast is unchecked, so the name must be a slot that the constructor filled with an array,
// such as _matters or _models.
ArrayObject* tableOf(DomainObject* domain, const char* name, MethodEnv* env)
{
    return static_cast<ArrayObject*>(atomToScriptObject(slotOf(domain, name, env)));
}

} // namespace

// Gives the wrapper a place in _matters, which keeps it reachable for script, and records that
// place in the World. A second call for the same portion does nothing, so a portion has one index.
void enterMatter(DomainObject* domain, MatterObject* wrapper, MethodEnv* env)
{
    World& world = worldOf(domain, env);
    if (!wrapper->matter || world.matterIndex.count(wrapper->matter))
        return;
    uint32_t index;
    ArrayObject* table = tableOf(domain, "_matters", env);
    // Freed places are reused from the back of the list, which keeps the table from growing. With
    // a table of length 5 and index 2 free, the next portion gets 2 and the one after it gets 5.
    if (!world.freeMatterIndexes.empty()) {
        index = world.freeMatterIndexes.back();
        world.freeMatterIndexes.pop_back();
    } else {
        index = table->get_length();
    }
    table->setUintProperty(index, wrapper->toAtom());
    world.matterIndex[wrapper->matter] = index;
}

DomainObject* domainOf(ScriptObject* wrapper, MethodEnv* env)
{
    Atom domain = slotOf(wrapper, "_d", env);
    if (isNullOrUndefined(domain))
        env->toplevel()->throwTypeError(kConvertNullError);
    return static_cast<DomainObject*>(atomToScriptObject(domain));
}

// A known portion gives back its existing wrapper, so comparing two script references tells
// whether they mean the same portion. A null portion becomes a null object.
Atom wrapMatter(DomainObject* domain, lab::Matter* matter, MethodEnv* env)
{
    if (!matter)
        return nullObjectAtom;
    World& world = worldOf(domain, env);
    auto found = world.matterIndex.find(matter);
    if (found != world.matterIndex.end())
        return tableOf(domain, "_matters", env)->getUintProperty(found->second);
    auto* wrapper = static_cast<MatterObject*>(wrapperClass(domain, kMatterClass, env)->newInstance());
    // Binding comes before enterMatter, which ignores a wrapper that has no portion yet; the new
    // object would then be missing from the table and be made again on the next request.
    wrapper->bind(domain->world, matter);
    setSlot(wrapper, "_d", domain->toAtom(), env);
    enterMatter(domain, wrapper, env);
    return wrapper->toAtom();
}

// Uses the same one-wrapper rule as wrapMatter, for contents and vessels. A model that is neither
// gives null and gets no index.
Atom wrapModel(DomainObject* domain, lab::Model* model, MethodEnv* env)
{
    if (!model)
        return nullObjectAtom;
    World& world = worldOf(domain, env);
    ArrayObject* table = tableOf(domain, "_models", env);
    auto found = world.modelIndex.find(model);
    if (found != world.modelIndex.end())
        return table->getUintProperty(found->second);
    ScriptObject* wrapper;
    if (auto* group = dynamic_cast<lab::Group*>(model)) {
        auto* made = static_cast<GroupObject*>(wrapperClass(domain, kGroupClass, env)->newInstance());
        made->world = domain->world;
        made->group = group;
        wrapper = made;
    } else if (auto* device = dynamic_cast<lab::Device*>(model)) {
        auto* made = static_cast<DeviceObject*>(wrapperClass(domain, kDeviceClass, env)->newInstance());
        made->world = domain->world;
        made->device = device;
        wrapper = made;
    } else {
        return nullObjectAtom;
    }
    setSlot(wrapper, "_d", domain->toAtom(), env);
    // The index is read before the push, so it is the place the wrapper is about to take. Indexes
    // are not reused here; prepare also writes them out as view identifiers.
    world.modelIndex[model] = table->get_length();
    push(table, wrapper->toAtom());
    return wrapper->toAtom();
}

namespace {

// The domain's settings that the C++ model reads, and the vessels whose views exist, before a
// model operation.
void prepare(DomainObject* domain, MethodEnv* env)
{
    World& world = worldOf(domain, env);
    AvmCore* core = coreOf(env);
    // Each entry is converted as it is read: no script value is kept where the collector does
    // not look.
    auto list = [&](const char* name, auto convert) {
        Atom array = slotOf(domain, name, env);
        if (isNullOrUndefined(array))
            return;
        uint32_t length = uint32_t(core->atomToNumber(property(array, "length", env)));
        for (uint32_t i = 0; i < length; ++i)
            convert(atomToScriptObject(array)->getUintProperty(i));
    };
    // Cleared before refilling, so a gas removed in script also leaves the model. A null array in
    // the slot leaves the C++ list empty.
    world.domain.sAtm.clear();
    list("sAtm", [&](Atom gas) { world.domain.sAtm.push_back(textOf(gas, env)); });
    world.domain.sAtmPct.clear();
    list("sAtmPct", [&](Atom share) { world.domain.sAtmPct.push_back(core->atomToNumber(share)); });
    // A vessel whose model has a view reports its reactions; the index finds the view again.
    ArrayObject* models = tableOf(domain, "_models", env);
    // The vessel gets its table index as text, or no id when it has no view. The vessel at index 3
    // with a view receives "3", which finish turns back into _models[3].
    for (const auto& [model, index] : world.modelIndex) {
        auto* device = dynamic_cast<lab::Device*>(const_cast<lab::Model*>(model));
        if (!device)
            continue;
        Atom view = slotOf(atomToScriptObject(models->getUintProperty(index)), "iDv", env);
        device->viewId = isNullOrUndefined(view) ? std::nullopt : std::optional<std::string>(std::to_string(index));
    }
}

} // namespace

// Prepares the model for one operation. Settings are copied in at this point, so script changes
// made while the call is running are not seen until the next one.
ModelCall::ModelCall(DomainObject* domain, MethodEnv* env)
    : m_domain(domain)
    , m_env(env)
{
    prepare(domain, env);
    World& world = worldOf(domain, env);
    AvmCore* core = coreOf(env);
    // The lookup's catalyst lines go to the diagnostic output while the call runs.
    world.database.setTrace([core](const std::string& line) {
        core->console().writeString(core->newStringUTF8(reinterpret_cast<const uint8_t*>(line.data()), int32_t(line.size())))
            .writeChar('\n');
    });
}

// Removes the trace function when the scope ends, on a throw as well, because that function holds
// a pointer to the script core. Results are not carried over here: that takes an explicit finish.
ModelCall::~ModelCall()
{
    worldOf(m_domain, m_env).database.setTrace(nullptr);
}

void ModelCall::finish()
{
    MethodEnv* env = m_env;
    DomainObject* domain = m_domain;
    World& world = worldOf(domain, env);
    ScriptObject* core = atomToScriptObject(slotOf(domain, "cCore", env));
    // New portions join the registry as script objects.
    std::vector<lab::Matter*> fresh;
    // The list is swapped out first, so the World's own list is already empty while wrappers are
    // made, and a later finish does not register the same portions again.
    fresh.swap(world.fresh);
    for (lab::Matter* made : fresh)
        core->setAtomProperty(keyAtom(env, made->key()), wrapMatter(domain, made, env));
    std::vector<std::string> removed;
    removed.swap(world.removedKeys);
    // Removed keys stay in cCore with a null value instead of being deleted. They are handled
    // after the new portions, so a portion made and removed within one call ends as null.
    for (const std::string& key : removed)
        core->setAtomProperty(keyAtom(env, key), nullObjectAtom);
    // A reaction noted by a vessel: its id and the identifier of the vessel's view.
    if (!world.domain.cFmlBoxId.empty()) {
        setSlot(domain, "cFmlBoxId", textAtom(env, world.domain.cFmlBoxId), env);
        Atom viewId = undefinedAtom;
        // The text is the table index that prepare gave the vessel. If the view has gone by now,
        // the id reported to script stays undefined, while the reaction's id is still delivered.
        if (world.domain.cFmlBoxIdD) {
            Atom device = tableOf(domain, "_models", env)->getUintProperty(uint32_t(std::stoul(*world.domain.cFmlBoxIdD)));
            Atom view = slotOf(atomToScriptObject(device), "iDv", env);
            if (!isNullOrUndefined(view))
                viewId = property(view, "iUID", env);
        }
        setSlot(domain, "cFmlBoxIdD", viewId, env);
        // Reset after delivery, so one reaction is reported once. On calls without a new one, the
        // domain's slots keep their earlier values.
        world.domain.cFmlBoxId.clear();
        world.domain.cFmlBoxIdD.reset();
    }
}

// Lets the model drop portions it no longer holds, then frees their places in _matters. Call it
// after finish, which puts new portions into the tables first.
void ModelCall::reclaim()
{
    World& world = worldOf(m_domain, m_env);
    world.domain.reclaim();
    ArrayObject* table = tableOf(m_domain, "_matters", m_env);
    ScriptObject* core = atomToScriptObject(slotOf(m_domain, "cCore", m_env));
    std::vector<std::pair<uint32_t, std::string>> released;
    released.swap(world.released);
    for (const auto& [index, key] : released) {
        Atom wrapper = table->getUintProperty(index);
        Atom name = keyAtom(m_env, key);
        // The key may by now belong to another portion or hold null, so the entry is deleted just
        // when it still refers to the wrapper being released.
        if (core->getAtomProperty(name) == wrapper)
            core->deleteAtomProperty(name);
        // The place is set to null and not cut out, because removing it would shift later wrappers
        // away from the indexes kept in matterIndex. After that the index may be reused.
        table->setUintProperty(index, nullObjectAtom);
        world.freeMatterIndexes.push_back(index);
    }
}

// --- cDomain

Atom cDomain_cinit(lab::script::DomainClass*, MethodEnv*) { return undefinedAtom; }

Atom cDomain_iinit(DomainObject* receiver, Atom timeline, Atom labType, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    // Made before anything else, since worldOf refuses a domain without a World.
    receiver->world = std::make_shared<World>();
    ClassClosure* cls = classOfInstance(receiver, env);
    // Takes the class list from the constant on the domain's own class. Until this slot is set,
    // wrapperClass cannot make a wrapper.
    setSlot(receiver, "_classes", cls->getSlotAtom(declaredSlot(cls, "_kinds", env)), env);
    setSlot(receiver, "_matters", newArray(env)->toAtom(), env);
    setSlot(receiver, "_models", newArray(env)->toAtom(), env);
    setSlot(receiver, "cCore", newDictionary(env)->toAtom(), env);
    setSlot(receiver, "cBox", newDictionary(env)->toAtom(), env);
    setSlot(receiver, "cFmlBoxId", textAtom(env, ""), env);
    setSlot(receiver, "cFmlBoxIdD", undefinedAtom, env);
    // sAtm and sAtmPct belong together by position: the gas at index 0 has the share at index 0.
    // The starting air is O2 with a share of 1, and prepare copies both lists into the model.
    ArrayObject* atmosphere = newArray(env);
    push(atmosphere, textAtom(env, "O2"));
    setSlot(receiver, "sAtm", atmosphere->toAtom(), env);
    ArrayObject* shares = newArray(env);
    push(shares, numberAtom(env, 1));
    setSlot(receiver, "sAtmPct", shares->toAtom(), env);
    static const std::pair<const char*, double> numbers[] = { { "sAtmN", 1 }, { "sIgnTemp", 900 }, { "sFrzTemp", -100 },
        { "sLeakSpd", 1 }, { "sLb1", 0 }, { "sLb2", 3 }, { "sCol1", 16777215 }, { "sCol2", 5943039 }, { "sCol3", 10066329 },
        { "sCol4", 15628799 }, { "sColDesk", 1986948 }, { "sColPen", 0 }, { "sColBack", 0 }, { "sCircle", 20 } };
    for (const auto& [name, value] : numbers)
        setSlot(receiver, name, numberAtom(env, value), env);
    for (const char* name : { "sExp", "sIgn", "sFml", "sKid", "sLeak", "sGlow", "sMgn", "sAch", "sSound" })
        setSlot(receiver, name, trueAtom, env);
    setSlot(receiver, "sAuto", falseAtom, env);
    ArrayObject* labels = newArray(env);
    for (const char* field : { "", "cMass", "cVol", "cMolar", "cTemp", "cMol" })
        push(labels, textAtom(env, field));
    setSlot(receiver, "sLbAry", labels->toAtom(), env);
    // The one element is the receiver's place in the argument array, so the count passed to
    // construct is 0.
    Atom argv[1] = { nullObjectAtom };
    setSlot(receiver, "cCL", atomToScriptObject(blockClass("cCloudLab", env))->construct(0, argv), env);
    setSlot(receiver, "sS", timeline, env);
    receiver->world->domain.LabType = core->atomToNumber(labType);
    return undefinedAtom;
}

// This and the accessors below read and write the C++ domain directly. There is no script slot
// that could differ from the model, so these settings need no copying in prepare.
int32_t cDomain_get_cCoreN(DomainObject* receiver, MethodEnv* env) { return int32_t(worldOf(receiver, env).domain.cCoreN); }
Atom cDomain_set_cCoreN(DomainObject* receiver, int32_t value, MethodEnv* env)
{
    worldOf(receiver, env).domain.cCoreN = value;
    return undefinedAtom;
}
double cDomain_get_cSpeed(DomainObject* receiver, MethodEnv* env) { return worldOf(receiver, env).domain.cSpeed; }
Atom cDomain_set_cSpeed(DomainObject* receiver, double value, MethodEnv* env)
{
    worldOf(receiver, env).domain.cSpeed = value;
    return undefinedAtom;
}
double cDomain_get_sTemp(DomainObject* receiver, MethodEnv* env) { return worldOf(receiver, env).domain.sTemp; }
Atom cDomain_set_sTemp(DomainObject* receiver, double value, MethodEnv* env)
{
    worldOf(receiver, env).domain.sTemp = value;
    return undefinedAtom;
}
Atom cDomain_get_sFilter(DomainObject* receiver, MethodEnv* env) { return numberAtom(env, worldOf(receiver, env).domain.sFilter); }
Atom cDomain_set_sFilter(DomainObject* receiver, Atom value, MethodEnv* env)
{
    // Converted to a number when set, so a filter given as "5" reads back as the number 5.
    worldOf(receiver, env).domain.sFilter = coreOf(env)->atomToNumber(value);
    return undefinedAtom;
}
double cDomain_get_LabType(DomainObject* receiver, MethodEnv* env) { return worldOf(receiver, env).domain.LabType; }
Atom cDomain_set_LabType(DomainObject* receiver, double value, MethodEnv* env)
{
    worldOf(receiver, env).domain.LabType = value;
    return undefinedAtom;
}

// Returns the new portion's key, not the portion. finish runs before the return, so a caller can
// look the key up in cCore at once.
String* cDomain_cCreatMatter(DomainObject* receiver, String* name, double mass, double temp, MethodEnv* env)
{
    ModelCall call(receiver, env);
    std::string key = worldOf(receiver, env).domain.cCreatMatter(utf8(name, env), mass, temp);
    call.finish();
    return scriptText(env, key);
}

// Makes a model of the named kind and files it in cBox under its name. A kind that is not text, or
// is not one of those handled here, adds nothing and raises no error.
Atom cDomain_cCreate(DomainObject* receiver, Atom name, Atom kind, Atom group, Atom type, MethodEnv* env)
{
    if (!isText(kind))
        return undefinedAtom;
    std::string what = textOf(kind, env);
    std::string key = textOf(name, env);
    Atom made = nullObjectAtom;
    ModelCall call(receiver, env);
    lab::Domain& domain = worldOf(receiver, env).domain;
    if (what == "cDevice") {
        // A vessel cannot be made without its contents, so a missing or wrong group ends in a
        // script error before the model is changed.
        auto* contents = isNullOrUndefined(group) ? nullptr : dynamic_cast<GroupObject*>(atomToScriptObject(group));
        if (!contents || !contents->group)
            env->toplevel()->throwTypeError(kConvertNullError);
        made = wrapModel(receiver, domain.cCreate(key, what, contents->group, textOf(type, env)), env);
    } else if (what == "cGroup") {
        made = wrapModel(receiver, domain.cCreate(key, what), env);
    } else {
        // The plain kinds exist only as script objects. A tripod shares the structure class, and
        // the two are told apart by cKind, which is set to the kind that was asked for.
        static const std::pair<const char*, uint32_t> plain[] = { { "cHeater", kHeaterClass }, { "cTube", kTubeClass },
            { "cStructure", kStructureClass }, { "cTripod", kStructureClass } };
        for (const auto& [kindName, cls] : plain) {
            if (what != kindName)
                continue;
            // Element 0 is the receiver's place, so the count of 2 covers the type and the domain.
            Atom argv[] = { nullObjectAtom, type, receiver->toAtom() };
            made = wrapperClass(receiver, WrapperKind(cls), env)->construct(2, argv);
            setProperty(made, "cKind", kind, env);
        }
        if (isNullOrUndefined(made))
            return undefinedAtom;
    }
    setProperty(made, "cName", textAtom(env, key), env);
    atomToScriptObject(slotOf(receiver, "cBox", env))->setAtomProperty(keyAtom(env, key), made);
    call.finish();
    return undefinedAtom;
}

Atom cDomain_cExist(DomainObject* receiver, MethodEnv* env)
{
    ModelCall call(receiver, env);
    World& world = worldOf(receiver, env);
    // Every vessel and contents of the box in the order they were named; the plain bench
    // models' steps do nothing.
    world.domain.cExist();
    call.finish();
    // Dead portions the model no longer holds are released every few dozen steps.
    if (++world.steps % 64 == 0) {
        call.reclaim();
        call.finish();
    }
    return undefinedAtom;
}

// Runs as a full model call, so keys the removal puts on the removed list become null in cCore
// before script continues.
Atom cDomain_cRemove(DomainObject* receiver, String* key, MethodEnv* env)
{
    ModelCall call(receiver, env);
    worldOf(receiver, env).domain.cRemove(utf8(key, env));
    call.finish();
    return undefinedAtom;
}

// Removes a model from cBox: it is marked dead for script code that still holds it, its entry
// becomes null, and the C++ domain is told. An unknown name, or one already removed, returns at
// the first check.
Atom cDomain_cRemove2(DomainObject* receiver, String* key, MethodEnv* env)
{
    ScriptObject* box = atomToScriptObject(slotOf(receiver, "cBox", env));
    Atom name = keyAtom(env, utf8(key, env));
    Atom model = box->getAtomProperty(name);
    if (isNullOrUndefined(model))
        return undefinedAtom;
    setProperty(model, "cLife", falseAtom, env);
    box->setAtomProperty(name, nullObjectAtom);
    worldOf(receiver, env).domain.cRemove2(utf8(key, env));
    return undefinedAtom;
}

// Looks up one figure for a model by its type. A cType of "X" with the key "Vol" reads
// cData["X"]["Vol"]. An unknown type throws, while an unknown key gives what the entry returns for
// a missing property.
Atom cDomain_cData(DomainObject* receiver, Atom model, Atom key, MethodEnv* env)
{
    Atom database = slotOf(receiver, "cDbs", env);
    if (isNullOrUndefined(database))
        env->toplevel()->throwTypeError(kConvertNullError);
    Atom table = property(database, "cData", env);
    // The type is a name made at run time: interned as a script string, not as a constant,
    // which would keep pointing at this frame's text.
    Atom type = property(model, "cType", env);
    Atom kind = env->toplevel()->getPublicProperty(table, coreOf(env)->internString(coreOf(env)->atomToString(type)));
    if (isNullOrUndefined(kind))
        env->toplevel()->throwTypeError(kConvertNullError);
    return atomToScriptObject(kind)->getAtomProperty(keyAtom(env, textOf(key, env)));
}

// Lets script report a reaction itself, through the same two slots that finish fills for the C++
// model. The view's id is written first, so it is already there when the reaction's id appears.
Atom cDomain_cNoteFml(DomainObject* receiver, String* id, Atom viewId, MethodEnv* env)
{
    setSlot(receiver, "cFmlBoxIdD", viewId, env);
    setSlot(receiver, "cFmlBoxId", id ? id->toAtom() : nullStringAtom, env);
    return undefinedAtom;
}

// Sets sCircle to 20, the value the constructor gives it; the argument has no effect.
Atom cDomain_cFocus(DomainObject* receiver, bool, MethodEnv* env)
{
    setSlot(receiver, "sCircle", numberAtom(env, 20), env);
    return undefinedAtom;
}

// --- The plain bench models

namespace {

// The shared constructor body of the heater, structure and tube. The type is stored as text
// whatever was passed, and the domain argument of the three constructors is not used.
Atom makePlainModel(ScriptObject* receiver, Atom type, MethodEnv* env)
{
    setSlot(receiver, "cType", textAtom(env, textOf(type, env)), env);
    setSlot(receiver, "cNumber", numberAtom(env, 0), env);
    setSlot(receiver, "cLife", trueAtom, env);
    return undefinedAtom;
}

} // namespace

Atom cHeater_iinit(ScriptObject* receiver, Atom type, Atom, MethodEnv* env) { return makePlainModel(receiver, type, env); }
Atom cHeater_cExist(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom cHeater_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom cStructure_iinit(ScriptObject* receiver, Atom type, Atom, MethodEnv* env) { return makePlainModel(receiver, type, env); }
Atom cStructure_cExist(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom cStructure_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }
Atom cTube_iinit(ScriptObject* receiver, Atom type, Atom, MethodEnv* env) { return makePlainModel(receiver, type, env); }
Atom cTube_cExist(ScriptObject*, MethodEnv*) { return undefinedAtom; }
Atom cTube_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

// --- cReaction

Atom cReaction_cinit(ClassClosure*, MethodEnv*) { return undefinedAtom; }

namespace {

// Links an effect text from a reaction record to the boolean slot that it turns on.
struct EffectFlag {
    const char* effect;
    const char* field;
};
// The order matters to wrapReaction, whose array of flags is matched to these entries by position.
// The effect texts differ from one another, so one text sets at most one slot.
constexpr EffectFlag kEffects[] = { { "EXPLODE2", "cExp" }, { "EXPLODE3", "cGExp" }, { "BURN1", "cDet" },
    { "BURN2", "cLDet" }, { "BURN3", "cIgn" }, { "E1", "cE1" }, { "ELE", "cEle" }, { "BUBBLE", "cBB" } };

// Gives a reaction empty product lists and false flags. Both ways of making one start here, so
// script finds arrays and booleans even where nothing is filled in later.
void clearReaction(ScriptObject* reaction, MethodEnv* env)
{
    setSlot(reaction, "cSP", newArray(env)->toAtom(), env);
    setSlot(reaction, "cNP", newArray(env)->toAtom(), env);
    for (const EffectFlag& flag : kEffects)
        setSlot(reaction, flag.field, falseAtom, env);
}

} // namespace

// Builds a reaction in script from a record as reactionObject lays it out. Without a first
// portion, just the id and the cleared fields are set, and the record is not read.
Atom cReaction_iinit(ScriptObject* receiver, MatterObject* first, Atom second, Atom rec, String* id, MethodEnv* env)
{
    AvmCore* core = coreOf(env);
    clearReaction(receiver, env);
    setSlot(receiver, "cId", id ? id->toAtom() : nullStringAtom, env);
    if (!first)
        return undefinedAtom;
    auto field = [&](const char* name) { return property(rec, name, env); };
    // The record keeps coefficients under substance names, so the portion's cName leads straight
    // to its number.
    auto byName = [&](Atom portion) {
        return env->toplevel()->getPublicProperty(rec, core->atomToString(property(portion, "cName", env)));
    };
    ArrayObject* portions = newArray(env);
    ArrayObject* coefficients = newArray(env);
    push(portions, first->toAtom());
    // Both lists keep two places even for a single substance: the second portion is then null and
    // its coefficient undefined, the same shape wrapReaction produces.
    push(portions, isNullOrUndefined(second) ? nullObjectAtom : second);
    push(coefficients, byName(first->toAtom()));
    push(coefficients, isNullOrUndefined(second) ? undefinedAtom : byName(second));
    setSlot(receiver, "cS", portions->toAtom(), env);
    setSlot(receiver, "cN", coefficients->toAtom(), env);
    setSlot(receiver, "cSpeed", numberAtom(env, core->atomToNumber(field("cSpeed"))), env);
    setSlot(receiver, "cHR", numberAtom(env, core->atomToNumber(field("cHR"))), env);
    Atom effect = field("cEff");
    for (const EffectFlag& flag : kEffects) {
        if (!isText(effect) || textOf(effect, env) != flag.effect)
            continue;
        setSlot(receiver, flag.field, trueAtom, env);
        // Just the ignition effect carries a colour and an alpha, so the record's values are read
        // for BURN3 and for no other effect.
        if (std::string(flag.field) == "cIgn") {
            setSlot(receiver, "cIgnCol", numberAtom(env, core->atomToNumber(field("cIgnCol"))), env);
            setSlot(receiver, "cIgnAlp", numberAtom(env, core->atomToNumber(field("cIgnAlp"))), env);
        }
    }
    Atom products = field("cP");
    ScriptObject* sp = atomToScriptObject(slotOf(receiver, "cSP", env));
    ScriptObject* np = atomToScriptObject(slotOf(receiver, "cNP", env));
    if (!isNullOrUndefined(products)) {
        // Names and coefficients are appended in step, so cSP[i] belongs to cNP[i]. With cP
        // ["H2O"] and the record's "H2O" at 2, the lists become ["H2O"] and [2].
        uint32_t count = uint32_t(core->atomToNumber(property(products, "length", env)));
        for (uint32_t i = 0; i < count; ++i) {
            Atom name = atomToScriptObject(products)->getUintProperty(i);
            push(static_cast<ArrayObject*>(sp), name);
            push(static_cast<ArrayObject*>(np), env->toplevel()->getPublicProperty(rec, core->atomToString(name)));
        }
    }
    return undefinedAtom;
}

// Copies a C++ reaction into a new script object. The portions go through wrapMatter, so script
// gets the same objects it knows from cCore, and nothing in the result refers to the reaction
// itself.
Atom wrapReaction(DomainObject* domain, const lab::Reaction& reaction, MethodEnv* env)
{
    ScriptObject* made = wrapperClass(domain, kReactionClass, env)->newInstance();
    clearReaction(made, env);
    ArrayObject* portions = newArray(env);
    ArrayObject* coefficients = newArray(env);
    for (size_t k = 0; k < 2; ++k) {
        push(portions, wrapMatter(domain, reaction.cS[k], env));
        push(coefficients, reaction.cS[k] ? numberAtom(env, reaction.cN[k]) : undefinedAtom);
    }
    setSlot(made, "cS", portions->toAtom(), env);
    setSlot(made, "cN", coefficients->toAtom(), env);
    auto* names = static_cast<ArrayObject*>(atomToScriptObject(slotOf(made, "cSP", env)));
    auto* amounts = static_cast<ArrayObject*>(atomToScriptObject(slotOf(made, "cNP", env)));
    // One index reads both lists, so cNP must have at least as many entries as cSP.
    for (size_t k = 0; k < reaction.cSP.size(); ++k) {
        push(names, textAtom(env, reaction.cSP[k]));
        push(amounts, numberAtom(env, reaction.cNP[k]));
    }
    setSlot(made, "cSpeed", numberAtom(env, reaction.cSpeed), env);
    setSlot(made, "cHR", numberAtom(env, reaction.cHR), env);
    setSlot(made, "cId", textAtom(env, reaction.cId), env);
    setSlot(made, "cTp", textAtom(env, reaction.cTp), env);
    // Listed in the order of kEffects: the first value goes to cExp, the second to cGExp, and so
    // on to cBB. A new effect needs an entry at the same position in both places.
    const bool flags[] = { reaction.cExp, reaction.cGExp, reaction.cDet, reaction.cLDet, reaction.cIgn, reaction.cE1,
        reaction.cEle, reaction.cBB };
    for (size_t k = 0; k < std::size(kEffects); ++k)
        setSlot(made, kEffects[k].field, boolAtom(flags[k]), env);
    setSlot(made, "cIgnCol", numberAtom(env, reaction.cIgnCol), env);
    setSlot(made, "cIgnAlp", numberAtom(env, reaction.cIgnAlp), env);
    return made->toAtom();
}

} // namespace pondrak::labblock
