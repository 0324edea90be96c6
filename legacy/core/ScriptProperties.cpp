// Getter/setter properties and watch points of legacy objects.
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"

#include "foundation/text/GlimtString16.h"

namespace legacy {

namespace {

// Attaches getter/setter pairs and watch callbacks to the named variables of a script object, and
// runs a watch callback when a variable is stored. Both kinds share one record per name in the
// table of the object's extension, and the variable itself carries kVarHasProperty to say that a
// record exists. addProperty and watch create or update the record. unwatch and
// removeWatchOnDelete drop it and clear the flag. A store goes through notifyWatchOfEntry, which
// tests the flag first and then lets notifyWatch replace the value with the callback's result.
bool isFunctionValue(CorePlayer* player, const ScriptAtom& value)
{
    ScriptObject* object = player->toScriptObject(value);
    return object && object->isFunction();
}

// The old value a watch sees for a new variable: the first prototype's own variable of the name.
ScriptAtom inheritedValue(ScriptObject* object, foundation::StringRep16* name)
{
    CorePlayer* player = object->player();
    ScriptObject* prototype = object->getPrototype();
    for (int depth = 0; prototype; ++depth, prototype = prototype->getPrototype()) {
        // Bounds the walk, so a prototype chain that loops back on itself ends by aborting the
        // script and giving undefined.
        if (depth >= kMaxPrototypeDepth - 1) {
            player->setScriptAborted(true);
            break;
        }
        // The stored value is read directly, so the getter of an inherited property is not run
        // here.
        if (ScriptVariable* entry = prototype->lookupVariable(name))
            return entry->value;
    }
    return ScriptAtom();
}

} // namespace

ScriptPropertyRecord* ScriptObject::findPropertyRecord(foundation::StringRep16* name)
{
    if (!m_extension || !m_extension->propertyTable || !name)
        return nullptr;
    return m_extension->propertyTable->find(name, rootRule());
}

// The arguments are checked before anything is changed. A null setter is accepted and stored as
// null, not undefined, so setOnScopeEntry still sees a record with a setter.
bool ScriptObject::addProperty(foundation::StringRep16* name, const ScriptAtom& getter, const ScriptAtom& setter, uint32_t addFlags)
{
    CorePlayer* corePlayer = player();
    if (!corePlayer || !name || !name->length() || !isFunctionValue(corePlayer, getter))
        return false;
    if (setter.getType() != kTypeNull && !isFunctionValue(corePlayer, setter))
        return false;
    ScriptVariable* entry = lookupVariable(name);
    if (!entry) {
        // The flag needs a variable to sit on, so a missing one is first created as undefined. The
        // store may leave the object cleared, and then no extension is built on it.
        entry = setVariable(name, ScriptAtom(), kStoreSkipInheritedSetter);
        if (!entry || isCleared())
            return false;
    }
    entry->addFlags(addFlags | kVarHasProperty);
    ScriptObjectExtension* ext = ensureExtension();
    if (!ext->propertyTable)
        ext->propertyTable = new ScriptPropertyTable();
    ScriptPropertyRecord* record = ext->propertyTable->find(name, rootRule());
    // An existing record is reused: a watch set earlier under the name keeps its callback and user
    // data, as just the getter and setter are overwritten.
    if (!record) {
        record = new ScriptPropertyRecord();
        ext->propertyTable->table().insert(name, record, rootRule());
    }
    record->getter.set(getter);
    record->setter.set(setter);
    flags |= 1;
    return true;
}

// Both function objects wrap the same callback and differ in the id alone.
bool ScriptObject::addNativeProperty(foundation::StringRep16* name, NativeFunction callback, int64_t getterId, int64_t setterId,
    uint32_t addFlags)
{
    CorePlayer* corePlayer = player();
    if (!corePlayer)
        return false;
    ScriptObject* getter = corePlayer->newNativeFunction(callback, getterId);
    ScriptObject* setter = corePlayer->newNativeFunction(callback, setterId);
    if (!getter || !setter)
        return false;
    ScriptAtom getterAtom;
    getterAtom.initObject(getter);
    ScriptAtom setterAtom;
    setterAtom.initObject(setter);
    return addProperty(name, getterAtom, setterAtom, addFlags);
}

// The variable need not exist: the record is made anyway, and the flag is set if there is a
// variable to carry it. A second watch on the name replaces the callback and user data.
bool ScriptObject::watch(foundation::StringRep16* name, const ScriptAtom& callback, const ScriptAtom& userData, CaseRule rule)
{
    CorePlayer* corePlayer = player();
    if (!corePlayer || !name || !name->length() || !isFunctionValue(corePlayer, callback))
        return false;
    ScriptObjectExtension* ext = ensureExtension();
    if (!ext->propertyTable)
        ext->propertyTable = new ScriptPropertyTable();
    ScriptPropertyRecord* record = ext->propertyTable->find(name, rule);
    if (!record) {
        record = new ScriptPropertyRecord();
        ext->propertyTable->table().insert(name, record, rule);
    }
    record->watch.set(callback);
    record->userData.set(userData);
    flags |= 1;
    if (ScriptVariable* entry = lookupVariable(name))
        entry->addFlags(kVarHasProperty);
    return true;
}

bool ScriptObject::unwatch(foundation::StringRep16* name)
{
    ScriptPropertyRecord* record = findPropertyRecord(name);
    // A getter that is not undefined means the record also serves addProperty. Removing it would
    // lose the property, so the call answers false and the watch stays.
    if (!record || record->getter.getType() != kTypeUndefined)
        return false;
    if (ScriptVariable* entry = lookupVariable(name))
        entry->clearFlags(kVarHasProperty);
    m_extension->propertyTable->remove(name, rootRule());
    return true;
}

void ScriptObject::removeWatchOnDelete(foundation::StringRep16* name)
{
    ScriptPropertyRecord* record = findPropertyRecord(name);
    // When clearWatch answers false, the record and the variable's flag both stay as they are.
    if (!record || !record->clearWatch())
        return;
    if (ScriptVariable* entry = lookupVariable(name))
        entry->clearFlags(kVarHasProperty);
    m_extension->propertyTable->remove(name, rootRule());
}

void ScriptObject::notifyWatch(ScriptPropertyRecord* record, ScriptVariable* entry, foundation::StringRep16* name, ScriptAtom* value,
    bool isNew)
{
    CorePlayer* corePlayer = player();
    // These early exits leave *value as the caller passed it, so the plain store goes ahead
    // unchanged.
    if (!record || !corePlayer || record->busy || record->depth > kMaxPropertyDepth)
        return;
    ScriptObject* callback = corePlayer->toScriptObject(record->watch);
    if (!callback)
        return;
    ScriptAtom oldValue;
    if (entry)
        oldValue = entry->value;
    // A variable just created has no old value of its own, so the callback is shown what the name
    // gave through the prototypes before.
    if (isNew && oldValue.getType() == kTypeUndefined)
        oldValue = inheritedValue(this, name);
    ScriptAtom nameAtom;
    nameAtom.initName(name);
    GlimtScriptStack& stack = corePlayer->operandStack();
    uint32_t depthBefore = stack.depth();
    // Arguments are pushed last first: the callback receives the name, the old value, the new
    // value and the user data, in that order.
    stack.push(record->userData);
    stack.push(*value);
    stack.push(oldValue);
    stack.push(nameAtom);
    // From version 7 on, a callback that stores to its own variable may nest until depth passes
    // kMaxPropertyDepth. Below 7, busy blocks the first nested call.
    bool counted = corePlayer->calcContentVersion() >= 7;
    if (counted)
        ++record->depth;
    else
        record->busy = 1;
    ScriptAtom noName;
    noName.initName(corePlayer->emptyName());
    if (corePlayer->callMethod(this, nullptr, noName, 4, false, callback))
        corePlayer->endScriptCall();
    if (counted)
        --record->depth;
    else
        record->busy = 0;
    // A callback that queued instead of running pushed nothing: what lies above the depth before the
    // call is its result, otherwise the value becomes undefined.
    *value = stack.depth() > depthBefore ? stack.pop() : ScriptAtom();
    // Drops whatever else lies above the mark. With depthBefore 10 and a depth of 12 after the
    // call, pop takes the result and one more value goes here.
    stack.popMany(stack.depth() - depthBefore);
}

void ScriptObject::notifyWatchOfEntry(foundation::StringRep16* name, ScriptAtom* value, bool isNew)
{
    ScriptVariable* entry = lookupVariable(name);
    if (!entry || !(entry->getFlags() & kVarHasProperty))
        return;
    notifyWatch(findPropertyRecord(name), entry, name, value, isNew);
}

} // namespace legacy
