// The compiled methods of cMatter, cGroup and cDevice: accessors of the C++ portion, contents
// and vessel each script object holds, and operations that run the C++ model and then bring
// the domain's script side up to date.

#include "app/CoreScript/ModelScript.h"

#include <cmath>

namespace pondrak::labblock {

using lab::script::DeviceObject;
using lab::script::DomainObject;
using lab::script::GroupObject;
using lab::script::MatterObject;

namespace {

// Fetches the C++ portion behind a script object. A null script object, or one with no portion
// bound, raises a type error; the dereference after the check relies on throwTypeError not coming
// back. groupOf and deviceOf keep the same rule for contents and vessels.
lab::Matter& matterOf(MatterObject* wrapper, MethodEnv* env)
{
    if (!wrapper || !wrapper->matter)
        env->toplevel()->throwTypeError(kConvertNullError);
    return *wrapper->matter;
}

lab::Group& groupOf(GroupObject* wrapper, MethodEnv* env)
{
    if (!wrapper || !wrapper->group)
        env->toplevel()->throwTypeError(kConvertNullError);
    return *wrapper->group;
}

lab::Device& deviceOf(DeviceObject* wrapper, MethodEnv* env)
{
    if (!wrapper || !wrapper->device)
        env->toplevel()->throwTypeError(kConvertNullError);
    return *wrapper->device;
}

// Copies a model list into a fresh script array, in the same order, with each portion passed
// through wrapMatter. Scripts may reorder or empty the result without touching the model's own
// vector; an empty list gives an empty array, not null.
ArrayObject* portionArray(DomainObject* domain, const std::vector<lab::Matter*>& portions, MethodEnv* env)
{
    ArrayObject* made = newArray(env);
    for (lab::Matter* portion : portions)
        push(made, wrapMatter(domain, portion, env));
    return made;
}

// Runs an operation of the C++ model for a wrapper and brings the scripts up to date.
template <typename Work> void modelCall(ScriptObject* wrapper, MethodEnv* env, Work work)
{
    DomainObject* domain = domainOf(wrapper, env);
    ModelCall call(domain, env);
    work();
    // Reached when work() has returned normally. If work() throws, finish() is skipped and call is
    // merely destroyed, so an operation must not count on it after an error.
    call.finish();
}

} // namespace

// --- cMatter

#define GLIMT_LAB_MATTER_NUMBERS(X)                                                                                    \
    X(cNumber) X(cMm) X(cMass) X(cVol) X(cDensity) X(cBp) X(cMp) X(cSolu) X(cDisHeat) X(cH_C) X(cH_R) X(cTemp)           \
    X(cPower) X(cEva) X(cMol) X(cMolar) X(cKH) X(cKOH) X(cMH) X(cMOH) X(cColor) X(cSoluColor) X(cAlp4) X(cAlp) X(cAlp2) \
    X(cPtn1) X(cPtn2) X(cDepth) X(cAppx) X(cBubbleT) X(cPrecColor) X(cMistColor) X(cIgnCol) X(cIgnAlp)
// Flags have a list of their own because their accessors exchange bool with the scripts, not
// double. A field may stand in one of the two lists, not both, or its accessors would be defined
// twice.
#define GLIMT_LAB_MATTER_FLAGS(X)                                                                                      \
    X(cLife) X(cNew) X(cIsSolu) X(cIsSurf) X(cIsMix) X(cMix) X(cBubbleD) X(cPrec) X(cMist) X(cSmokeD) X(cIsIgn)

// Writes the accessor pair for one numeric field: cTemp yields cMatter_get_cTemp and
// cMatter_set_cTemp. The setter stores the value directly, without modelCall, so no finish()
// follows it.
#define GLIMT_LAB_NUMBER(field)                                                                                        \
    double cMatter_get_##field(MatterObject* receiver, MethodEnv* env) { return matterOf(receiver, env).field; }     \
    Atom cMatter_set_##field(MatterObject* receiver, double value, MethodEnv* env)                                     \
    {                                                                                                                  \
        matterOf(receiver, env).field = value;                                                                         \
        return undefinedAtom;                                                                                          \
    }
#define GLIMT_LAB_FLAG(field)                                                                                          \
    bool cMatter_get_##field(MatterObject* receiver, MethodEnv* env) { return matterOf(receiver, env).field; }       \
    Atom cMatter_set_##field(MatterObject* receiver, bool value, MethodEnv* env)                                       \
    {                                                                                                                  \
        matterOf(receiver, env).field = value;                                                                         \
        return undefinedAtom;                                                                                          \
    }
// Names are pasted into function names and member accesses, so an entry in the lists must match a
// member of lab::Matter exactly. Adding one there is enough to get both accessors.
GLIMT_LAB_MATTER_NUMBERS(GLIMT_LAB_NUMBER)
GLIMT_LAB_MATTER_FLAGS(GLIMT_LAB_FLAG)
#undef GLIMT_LAB_NUMBER
#undef GLIMT_LAB_FLAG

double cMatter_get_cState(MatterObject* receiver, MethodEnv* env) { return matterOf(receiver, env).cState; }
// The state is a whole number in the model but arrives as a script number, so the number macro is
// not used for it. The cast drops the fraction: 2.7 is stored as 2.
Atom cMatter_set_cState(MatterObject* receiver, double value, MethodEnv* env)
{
    matterOf(receiver, env).cState = int(value);
    return undefinedAtom;
}
double cMatter_get_cStateInit(MatterObject* receiver, MethodEnv* env) { return matterOf(receiver, env).cStateInit; }
Atom cMatter_set_cStateInit(MatterObject* receiver, double value, MethodEnv* env)
{
    matterOf(receiver, env).cStateInit = int(value);
    return undefinedAtom;
}

// Text crosses as UTF-8: the getter builds a script string from the model's text, the setter
// stores a converted copy. The last argument is the lookup function, so one macro serves portions,
// contents and vessels, each with its own null check.
#define GLIMT_LAB_TEXT(owner, type, field, object)                                                                     \
    String* owner##_get_##field(type* receiver, MethodEnv* env) { return scriptText(env, object(receiver, env).field); } \
    Atom owner##_set_##field(type* receiver, String* value, MethodEnv* env)                                            \
    {                                                                                                                  \
        object(receiver, env).field = utf8(value, env);                                                                \
        return undefinedAtom;                                                                                          \
    }
GLIMT_LAB_TEXT(cMatter, MatterObject, cName, matterOf)
GLIMT_LAB_TEXT(cMatter, MatterObject, cRName, matterOf)
GLIMT_LAB_TEXT(cMatter, MatterObject, cSign, matterOf)
GLIMT_LAB_TEXT(cGroup, GroupObject, cName, groupOf)
GLIMT_LAB_TEXT(cDevice, DeviceObject, cName, deviceOf)
GLIMT_LAB_TEXT(cDevice, DeviceObject, cKind, deviceOf)
GLIMT_LAB_TEXT(cDevice, DeviceObject, cType, deviceOf)
#undef GLIMT_LAB_TEXT

Atom cMatter_cinit(lab::script::MatterClass*, MethodEnv*) { return undefinedAtom; }

// A portion made directly belongs to the domain but is not registered under a key.
Atom cMatter_iinit(MatterObject* receiver, String* name, double mass, double temp, DomainObject* domain, MethodEnv* env)
{
    corelib::glimt_utils_Dictionary_iinit(receiver, false, env);
    if (!domain || !domain->world)
        env->toplevel()->throwTypeError(kConvertNullError);
    ClassClosure* cls = classOfInstance(receiver, env);
    // cDatabase is a slot of the class, not of the instance. Constructing a portion for a second
    // domain therefore replaces it for the whole class: it follows the domain of the latest
    // construction.
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "cDatabase", env), slotOf(domain, "cDbs", env));
    setSlot(receiver, "_d", domain->toAtom(), env);
    std::string substance = utf8(name, env);
    // The model makes the portion, and bind ties this script object to it and to the world. The
    // wrapMatter call that follows reads receiver->matter, so it must stay after this line.
    receiver->bind(domain->world, domain->world->domain.makeMatter(substance, mass, temp));
    wrapMatter(domain, receiver->matter, env);
    return undefinedAtom;
}

GroupObject* cMatter_get_cG(MatterObject* receiver, MethodEnv* env)
{
    Atom group = wrapModel(domainOf(receiver, env), matterOf(receiver, env).cG, env);
    return isNullOrUndefined(group) ? nullptr : static_cast<GroupObject*>(atomToScriptObject(group));
}

DomainObject* cMatter_get_cFather(MatterObject* receiver, MethodEnv* env) { return domainOf(receiver, env); }

Atom cMatter_cInit(MatterObject* receiver, String* name, double mass, double temp, MethodEnv* env)
{
    // Converted before the ModelCall opens, so a failing conversion leaves the model untouched.
    // The lambda may capture locals by reference because modelCall runs it before returning.
    std::string substance = utf8(name, env);
    modelCall(receiver, env, [&] { matterOf(receiver, env).cInit(substance, mass, temp); });
    return undefinedAtom;
}

Atom cMatter_cExist(MatterObject* receiver, GroupObject* group, MethodEnv* env)
{
    // Null contents raise a type error here, whereas contents of another domain are passed over
    // silently below. The check also has to come first because group->world is read next.
    lab::Group& contents = groupOf(group, env);
    // The contents of another domain hold no portion of this one.
    if (group->world != receiver->world)
        return undefinedAtom;
    modelCall(receiver, env, [&] { matterOf(receiver, env).cExist(contents); });
    return undefinedAtom;
}

// Applies a value to the quantity named by kind: one of the four flows listed below, a field the
// model declares, or a free name. A free name can also become a property of the script object; the
// model's cFlow gets the value as a number in each case.
Atom cMatter_cFlow(MatterObject* receiver, Atom value, Atom kind, MethodEnv* env)
{
    lab::Matter& matter = matterOf(receiver, env);
    std::string name = textOf(kind, env);
    static const char* const kFlows[] = { "cMass", "cVol", "cVoltoMass", "cEng" };
    bool flow = std::find(std::begin(kFlows), std::end(kFlows), name) != std::end(kFlows);
    // A field the portion does not declare is a property of the script object as well.
    bool declared = flow || (matter.field(name) && !matter.extraFields.count(name));
    // Names held in extraFields still count as undeclared, so repeated calls keep the script
    // property up to date. The atom is stored unconverted: kind "note" with the text "12" leaves
    // text on the script object while the model receives 12. With cLife off no property is
    // written, but the model call still runs.
    if (!declared && matter.cLife)
        receiver->setAtomProperty(keyAtom(env, name), value);
    // Number conversion of an object can run script code through valueOf, so it is finished before
    // the ModelCall opens.
    double amount = coreOf(env)->atomToNumber(value);
    modelCall(receiver, env, [&] { matter.cFlow(amount, name); });
    return undefinedAtom;
}

// The last argument has two meanings, chosen by kind: for "cEng" it is the partner portion, for
// other names a target number. The first argument is converted to a number either way.
Atom cMatter_cPreFlow(MatterObject* receiver, Atom amount, Atom kind, Atom other, MethodEnv* env)
{
    lab::Matter& matter = matterOf(receiver, env);
    std::string name = textOf(kind, env);
    double energy = coreOf(env)->atomToNumber(amount);
    if (name == "cEng") {
        auto* partner = isNullOrUndefined(other) ? nullptr : dynamic_cast<MatterObject*>(atomToScriptObject(other));
        // Without a partner of the same domain there is nothing to exchange heat with.
        if (!partner || !partner->matter || partner->world != receiver->world)
            return undefinedAtom;
        modelCall(receiver, env, [&] { matter.cPreFlow(energy, name, partner->matter); });
    } else {
        // With kind "cMass", amount 2 and other 5 the model is called as cPreFlow(2, "cMass",
        // nullptr, 5). An undefined other becomes NaN.
        double target = coreOf(env)->atomToNumber(other);
        modelCall(receiver, env, [&] { matter.cPreFlow(energy, name, nullptr, target); });
    }
    return undefinedAtom;
}

Atom cMatter_cInitState(MatterObject* receiver, MethodEnv* env)
{
    // Called directly, unlike cSetState below: no ModelCall is opened, so this method does not
    // bring the script side up to date.
    matterOf(receiver, env).cInitState();
    return undefinedAtom;
}

Atom cMatter_cSetState(MatterObject* receiver, MethodEnv* env)
{
    modelCall(receiver, env, [&] { matterOf(receiver, env).cSetState(); });
    return undefinedAtom;
}

Atom cMatter_cDie(MatterObject* receiver, MethodEnv* env)
{
    matterOf(receiver, env).cDie();
    return undefinedAtom;
}

Atom cMatter_Dispose(MatterObject* receiver, MethodEnv* env)
{
    lab::Matter& matter = matterOf(receiver, env);
    // The contents that hold the portion do the removing, so a portion held by none raises a type
    // error instead of being ignored.
    if (!matter.cG)
        env->toplevel()->throwTypeError(kConvertNullError);
    // The contents find the portion by its key. The local reference is not used after this call,
    // and added code should keep it that way, since the portion may no longer be held.
    modelCall(receiver, env, [&] { matter.cG->Dispose(matter.key()); });
    return undefinedAtom;
}

String* cMatter_cAllReturn(MatterObject* receiver, MethodEnv* env) { return scriptText(env, matterOf(receiver, env).cAllReturn()); }
String* cMatter_cSignReturn(MatterObject* receiver, MethodEnv* env) { return scriptText(env, matterOf(receiver, env).cSign); }

// The four calls from here to cBeBubble forward straight to the model and open no ModelCall.
Atom cMatter_cDoPrec(MatterObject* receiver, bool on, double colour, MethodEnv* env)
{
    matterOf(receiver, env).cDoPrec(on, colour);
    return undefinedAtom;
}

Atom cMatter_cDoMist(MatterObject* receiver, bool on, double colour, MethodEnv* env)
{
    matterOf(receiver, env).cDoMist(on, colour);
    return undefinedAtom;
}

Atom cMatter_cDoBubble(MatterObject* receiver, bool on, MethodEnv* env)
{
    matterOf(receiver, env).cDoBubble(on);
    return undefinedAtom;
}

Atom cMatter_cBeBubble(MatterObject* receiver, double rate, MethodEnv* env)
{
    matterOf(receiver, env).cBeBubble(rate);
    return undefinedAtom;
}

// --- cGroup

#define GLIMT_LAB_MODEL_NUMBER(owner, type, field, object)                                                             \
    double owner##_get_##field(type* receiver, MethodEnv* env) { return object(receiver, env).field; }               \
    Atom owner##_set_##field(type* receiver, double value, MethodEnv* env)                                             \
    {                                                                                                                  \
        object(receiver, env).field = value;                                                                           \
        return undefinedAtom;                                                                                          \
    }
#define GLIMT_LAB_MODEL_FLAG(owner, type, field, object)                                                               \
    bool owner##_get_##field(type* receiver, MethodEnv* env) { return object(receiver, env).field; }                 \
    Atom owner##_set_##field(type* receiver, bool value, MethodEnv* env)                                               \
    {                                                                                                                  \
        object(receiver, env).field = value;                                                                           \
        return undefinedAtom;                                                                                          \
    }
// Fixes the owner, wrapper type and lookup for contents, so the lists below name just the field.
// cNumber, cMaxTemp, cAppx and cLife occur for contents and vessels alike without clashing,
// because the owner is part of the function name.
#define GLIMT_LAB_GROUP_NUMBER(field) GLIMT_LAB_MODEL_NUMBER(cGroup, GroupObject, field, groupOf)
#define GLIMT_LAB_GROUP_FLAG(field) GLIMT_LAB_MODEL_FLAG(cGroup, GroupObject, field, groupOf)
#define GLIMT_LAB_DEVICE_NUMBER(field) GLIMT_LAB_MODEL_NUMBER(cDevice, DeviceObject, field, deviceOf)
#define GLIMT_LAB_DEVICE_FLAG(field) GLIMT_LAB_MODEL_FLAG(cDevice, DeviceObject, field, deviceOf)
GLIMT_LAB_GROUP_NUMBER(cAppx)
GLIMT_LAB_GROUP_NUMBER(cMaxTemp)
GLIMT_LAB_GROUP_NUMBER(cMixSpeed)
GLIMT_LAB_GROUP_NUMBER(cBurnEng)
GLIMT_LAB_GROUP_NUMBER(cNumber)
GLIMT_LAB_GROUP_FLAG(cLife)
GLIMT_LAB_GROUP_FLAG(cIsMix)
GLIMT_LAB_GROUP_FLAG(cIsPour)
GLIMT_LAB_GROUP_FLAG(cFire)
GLIMT_LAB_GROUP_FLAG(cIsExp)
GLIMT_LAB_GROUP_FLAG(cIsGExp)
GLIMT_LAB_GROUP_FLAG(cIsEle)
GLIMT_LAB_GROUP_FLAG(cIsBB)
GLIMT_LAB_GROUP_FLAG(cIsE1)
GLIMT_LAB_GROUP_FLAG(cIsDet)
GLIMT_LAB_GROUP_FLAG(cIsLDet)
GLIMT_LAB_DEVICE_NUMBER(cNumber)
GLIMT_LAB_DEVICE_NUMBER(cTemp)
GLIMT_LAB_DEVICE_NUMBER(cVol)
GLIMT_LAB_DEVICE_NUMBER(cMaxTemp)
GLIMT_LAB_DEVICE_NUMBER(cAppx)
GLIMT_LAB_DEVICE_FLAG(cLife)
GLIMT_LAB_DEVICE_FLAG(cLid)
GLIMT_LAB_DEVICE_FLAG(cIsLeak)

Atom cGroup_cinit(lab::script::GroupClass*, MethodEnv*) { return undefinedAtom; }

Atom cGroup_iinit(GroupObject* receiver, DomainObject* domain, MethodEnv* env)
{
    if (!domain || !domain->world)
        env->toplevel()->throwTypeError(kConvertNullError);
    ClassClosure* cls = classOfInstance(receiver, env);
    cls->coerceAndSetSlotAtom(declaredSlot(cls, "cDatabase", env), slotOf(domain, "cDbs", env));
    setSlot(receiver, "_d", domain->toAtom(), env);
    receiver->world = domain->world;
    // The domain takes ownership through the unique_ptr, and the script object holds a plain
    // pointer. keep returns the object under another type; the cast back is right because the
    // argument was just made as a lab::Group.
    receiver->group = static_cast<lab::Group*>(domain->world->domain.keep(std::make_unique<lab::Group>(domain->world->domain)));
    // The index is the array's length before the push, so it has to be recorded first. With four
    // entries in _models the new contents get index 4, and the next line puts the script object at
    // that place.
    domain->world->modelIndex[receiver->group] = static_cast<ArrayObject*>(atomToScriptObject(slotOf(domain, "_models", env)))->get_length();
    push(static_cast<ArrayObject*>(atomToScriptObject(slotOf(domain, "_models", env))), receiver->toAtom());
    return undefinedAtom;
}

// Reads the total as it is stored in the model, while cGroup_cGetTotalVol further down calls the
// model's method. The three stored totals have getters but no setters.
double cGroup_get_cTotalVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cTotalVol; }
double cGroup_get_cTotalMVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cTotalMVol; }
double cGroup_get_cTotalLVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cTotalLVol; }

ArrayObject* cGroup_get_cStack(GroupObject* receiver, MethodEnv* env)
{
    // Built anew from stack() on each read, so a script that loops over it should keep the result.
    // cStackShow and the cG method use the model's cG() list instead.
    return portionArray(domainOf(receiver, env), groupOf(receiver, env).stack(), env);
}

ArrayObject* cGroup_get_cStackShow(GroupObject* receiver, MethodEnv* env)
{
    return portionArray(domainOf(receiver, env), groupOf(receiver, env).cG(), env);
}

ArrayObject* cGroup_cG(GroupObject* receiver, MethodEnv* env) { return cGroup_get_cStackShow(receiver, env); }

DomainObject* cGroup_get_cFather(GroupObject* receiver, MethodEnv* env) { return domainOf(receiver, env); }

DeviceObject* cGroup_get_cDv(GroupObject* receiver, MethodEnv* env)
{
    Atom device = wrapModel(domainOf(receiver, env), groupOf(receiver, env).cDv, env);
    return isNullOrUndefined(device) ? nullptr : static_cast<DeviceObject*>(atomToScriptObject(device));
}

Atom cGroup_cExist(GroupObject* receiver, MethodEnv* env)
{
    modelCall(receiver, env, [&] { groupOf(receiver, env).cExist(); });
    return undefinedAtom;
}

Atom cGroup_cAddSub(GroupObject* receiver, MatterObject* portion, double position, bool isNew, MethodEnv* env)
{
    // A receiver without contents is an error, but a missing or unbound portion is ignored: the
    // method returns undefined and adds nothing.
    lab::Group& group = groupOf(receiver, env);
    if (!portion || !portion->matter)
        return undefinedAtom;
    DomainObject* domain = domainOf(receiver, env);
    // A portion of another domain has no place here.
    if (portion->world != domain->world)
        return undefinedAtom;
    // A portion the domain had released is held again: its script object returns to the table.
    enterMatter(domain, portion, env);
    // Must follow enterMatter, so that the portion's script object is back in the table by the
    // time the contents hold the portion.
    group.cAddSub(portion->matter, position, isNew);
    return undefinedAtom;
}

Atom cGroup_cAddSubAll(GroupObject* receiver, MethodEnv* env)
{
    modelCall(receiver, env, [&] { groupOf(receiver, env).cAddSubAll(); });
    return undefinedAtom;
}

Atom cGroup_cClear(GroupObject* receiver, MethodEnv* env)
{
    groupOf(receiver, env).cClear();
    return undefinedAtom;
}

Atom cGroup_Dispose(GroupObject* receiver, String* key, MethodEnv* env)
{
    std::string name = utf8(key, env);
    modelCall(receiver, env, [&] { groupOf(receiver, env).Dispose(name); });
    return undefinedAtom;
}

Atom cGroup_cMix(GroupObject* receiver, bool on, MethodEnv* env)
{
    groupOf(receiver, env).cMix(on);
    return undefinedAtom;
}

Atom cGroup_cStopMix(GroupObject* receiver, MethodEnv* env)
{
    groupOf(receiver, env).cStopMix();
    return undefinedAtom;
}

double cGroup_cGetTotalVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetTotalVol(); }
double cGroup_cGetTotalMVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetTotalMVol(); }
double cGroup_cGetTotalLVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetTotalLVol(); }
double cGroup_cGetTemp(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetTemp(); }
double cGroup_cGetMaxDepth(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetMaxDepth(); }
double cGroup_cGetNumberDepth(GroupObject* receiver, double depth, MethodEnv* env)
{
    return groupOf(receiver, env).cGetNumberDepth(depth);
}

ArrayObject* cGroup_cGetSubAt(GroupObject* receiver, double depth, MethodEnv* env)
{
    return portionArray(domainOf(receiver, env), groupOf(receiver, env).cGetSubAt(depth), env);
}

Atom cGroup_cGetWater(GroupObject* receiver, MethodEnv* env)
{
    return wrapMatter(domainOf(receiver, env), groupOf(receiver, env).cGetWater(), env);
}

double cGroup_cGetWaterMass(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetWaterMass(); }
bool cGroup_cHasSub(GroupObject* receiver, String* name, MethodEnv* env) { return groupOf(receiver, env).cHasSub(utf8(name, env)); }
double cGroup_cGetSolVol(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetSolVol(); }
double cGroup_cGetpH(GroupObject* receiver, MethodEnv* env) { return groupOf(receiver, env).cGetpH(); }

// The label text of a field; a field that is not a number is the portion's value as it is.
Atom cGroup_cShow(GroupObject* receiver, double index, String* field, MethodEnv* env)
{
    lab::Group& group = groupOf(receiver, env);
    std::string name = utf8(field, env);
    // The negated comparison refuses NaN together with negative numbers; a test for index < 0
    // would let NaN through. With three portions, 2.9 passes and is cut to 2 below, while 3 raises
    // the type error.
    if (!(index >= 0) || index >= double(group.cG().size()))
        env->toplevel()->throwTypeError(kConvertNullError);
    std::optional<std::string> shown = group.cShow(size_t(index), name);
    if (shown)
        return textAtom(env, *shown);
    // The field's name is the caller's string, interned as it is: a constant's interning would
    // keep pointing at this frame's copy.
    return env->toplevel()->getPublicProperty(wrapMatter(domainOf(receiver, env), group.cG()[size_t(index)], env),
        coreOf(env)->internString(field));
}

Atom cGroup_cPopSubAt(GroupObject* receiver, double depth, double volume, MethodEnv* env)
{
    groupOf(receiver, env).cPopSubAt(depth, volume);
    return undefinedAtom;
}

Atom cGroup_cPopLiquid(GroupObject* receiver, double volume, MethodEnv* env)
{
    groupOf(receiver, env).cPopLiquid(volume);
    return undefinedAtom;
}

ArrayObject* cGroup_cPopSubAtPct(GroupObject* receiver, double depth, double fraction, MethodEnv* env)
{
    DomainObject* domain = domainOf(receiver, env);
    // Each popped portion becomes a record of four values told apart by position alone: portion,
    // volume, temperature, mass. The order of the pushes is therefore part of what scripts rely
    // on. Popping nothing gives an empty array.
    ArrayObject* records = newArray(env);
    for (const lab::PoppedPortion& popped : groupOf(receiver, env).cPopSubAtPct(depth, fraction)) {
        ArrayObject* record = newArray(env);
        push(record, wrapMatter(domain, popped.portion, env));
        push(record, numberAtom(env, popped.volume));
        push(record, numberAtom(env, popped.temperature));
        push(record, numberAtom(env, popped.mass));
        push(records, record->toAtom());
    }
    return records;
}

Atom cGroup_cHeat(GroupObject* receiver, double temperature, double depth, MethodEnv* env)
{
    modelCall(receiver, env, [&] { groupOf(receiver, env).cHeat(temperature, depth); });
    return undefinedAtom;
}

// --- cDevice

Atom cDevice_cinit(lab::script::DeviceClass*, MethodEnv*) { return undefinedAtom; }

// A vessel made directly: not named in the domain's box, so the domain does not step it.
Atom cDevice_iinit(DeviceObject* receiver, GroupObject* contents, Atom type, Atom domainAtom, MethodEnv* env)
{
    // The domain arrives as a plain atom, so its type is tested here. Null, undefined and an
    // object of another class all end as a null pointer and raise the same type error.
    auto* domain = isNullOrUndefined(domainAtom) ? nullptr : dynamic_cast<DomainObject*>(atomToScriptObject(domainAtom));
    if (!domain || !domain->world)
        env->toplevel()->throwTypeError(kConvertNullError);
    lab::Group& group = groupOf(contents, env);
    setSlot(receiver, "_d", domain->toAtom(), env);
    receiver->world = domain->world;
    std::string kind = textOf(type, env);
    // The ModelCall spans both the creation of the vessel and its filing. finish() comes last,
    // when the new script object is already in _models and modelIndex.
    ModelCall call(domain, env);
    receiver->device = static_cast<lab::Device*>(
        domain->world->domain.keep(std::make_unique<lab::Device>(group, kind, domain->world->domain)));
    ArrayObject* models = static_cast<ArrayObject*>(atomToScriptObject(slotOf(domain, "_models", env)));
    // Index first, push second, as in cGroup_iinit: swapped, the recorded index would be one too
    // high.
    domain->world->modelIndex[receiver->device] = models->get_length();
    push(models, receiver->toAtom());
    call.finish();
    return undefinedAtom;
}

namespace {

// Turns a model list of texts or numbers into a new script array. The branch is chosen at compile
// time, so an element type other than std::string must be one that numberAtom accepts.
template <typename Value> ArrayObject* listArray(const std::vector<Value>& values, MethodEnv* env)
{
    ArrayObject* made = newArray(env);
    for (const Value& value : values) {
        if constexpr (std::is_same_v<Value, std::string>)
            push(made, textAtom(env, value));
        else
            push(made, numberAtom(env, value));
    }
    return made;
}

} // namespace

ArrayObject* cDevice_get_cAtm(DeviceObject* receiver, MethodEnv* env) { return listArray(deviceOf(receiver, env).cAtm, env); }
ArrayObject* cDevice_get_cAtmPct(DeviceObject* receiver, MethodEnv* env) { return listArray(deviceOf(receiver, env).cAtmPct, env); }

GroupObject* cDevice_get_cMt(DeviceObject* receiver, MethodEnv* env)
{
    Atom group = wrapModel(domainOf(receiver, env), deviceOf(receiver, env).cMt, env);
    return isNullOrUndefined(group) ? nullptr : static_cast<GroupObject*>(atomToScriptObject(group));
}

Atom cDevice_cExist(DeviceObject* receiver, MethodEnv* env)
{
    modelCall(receiver, env, [&] { deviceOf(receiver, env).cExist(); });
    return undefinedAtom;
}

double cDevice_cGetTemp(DeviceObject* receiver, MethodEnv* env) { return deviceOf(receiver, env).cGetTemp(); }
double cDevice_cGetpH(DeviceObject* receiver, MethodEnv* env) { return deviceOf(receiver, env).cGetpH(); }

Atom cDevice_cMix(DeviceObject* receiver, bool on, MethodEnv* env)
{
    deviceOf(receiver, env).cMix(on);
    return undefinedAtom;
}

Atom cDevice_cClear(DeviceObject* receiver, MethodEnv* env)
{
    deviceOf(receiver, env).cClear();
    return undefinedAtom;
}

Atom cDevice_cContain(DeviceObject* receiver, GroupObject* contents, MethodEnv* env)
{
    lab::Group& group = groupOf(contents, env);
    // A vessel holds only contents of its own domain: the other domain's may go first.
    if (contents->world != receiver->world)
        return undefinedAtom;
    // Forwarded without a ModelCall, like cMix and cClear above; cHeat and cCool below do open
    // one.
    deviceOf(receiver, env).cContain(group);
    return undefinedAtom;
}

Atom cDevice_cHeat(DeviceObject* receiver, double temperature, MethodEnv* env)
{
    modelCall(receiver, env, [&] { deviceOf(receiver, env).cHeat(temperature); });
    return undefinedAtom;
}

Atom cDevice_cCool(DeviceObject* receiver, MethodEnv* env)
{
    modelCall(receiver, env, [&] { deviceOf(receiver, env).cCool(); });
    return undefinedAtom;
}

// A vessel of another domain is not linked (-1): it may go before this one.
double cDevice_cLink(DeviceObject* receiver, DeviceObject* other, MethodEnv* env)
{
    // A missing partner raises a type error, so it cannot be mistaken for the -1 that a vessel of
    // another domain gives.
    lab::Device& target = deviceOf(other, env);
    if (other->world != receiver->world)
        return -1;
    return double(deviceOf(receiver, env).cLink(&target));
}

// Whether the model of the view (its cDv) is linked; a vessel model itself is accepted too.
bool cDevice_cHasLink(DeviceObject* receiver, Atom view, MethodEnv* env)
{
    if (isNullOrUndefined(view) || atomKind(view) != kObjectType)
        return false;
    auto* device = dynamic_cast<DeviceObject*>(atomToScriptObject(view));
    if (!device) {
        // The object is not a vessel model itself, so its cDv property is tried. If that is unset
        // or holds something else, the view counts as not linked.
        Atom model = property(view, "cDv", env);
        device = isNullOrUndefined(model) || atomKind(model) != kObjectType
            ? nullptr
            : dynamic_cast<DeviceObject*>(atomToScriptObject(model));
    }
    // The receiver is looked up last. Without a vessel to compare, the answer is false even when
    // the receiver has no model, and deviceOf gets no chance to raise its type error.
    return device && device->device && deviceOf(receiver, env).cHasLink(device->device);
}

Atom cDevice_cDisLink(DeviceObject* receiver, Atom index, MethodEnv* env)
{
    // Text, null and undefined become NaN instead of being converted, so "2" does not act as index
    // 2. What NaN leads to is decided by the model's cDisLink.
    double at = atomKind(index) == kDoubleType || atomKind(index) == kIntptrType ? coreOf(env)->atomToNumber(index)
                                                                                  : std::nan("");
    deviceOf(receiver, env).cDisLink(at);
    return undefinedAtom;
}

} // namespace pondrak::labblock
