/*
 * Carries out the instructions that need more than the operand stack, as free functions on a
 * method environment plus the members of FunctionEnv and ScriptEnv. An environment leads to its
 * toplevel for bindings and errors, to its scope chain for names, and to its AbcEnv, which takes
 * ownership of new tables and scopes. Creating a class or function captures the current scopes,
 * and findProperty later searches that chain. Script globals and activation tables are made on
 * first use and kept. The throw helpers are expected not to return, so null and type checks simply
 * come before the use.
 */
#include "vm/exec/execution/MethodEnvOperations.h"

#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/PrintWriter.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/AotObjects.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/execution/ScopeObjects.h"
#include "vm/exec/execution/PoolConstants.h"
#include "vm/exec/execution/ScopeBindings.h"
#include "vm/exec/execution/ScriptEnv.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/MethodSignature.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <csetjmp>
#include <string>
#include <vector>

// The run-time operations of method environments that compiled code and the interpreter
// call: definitions and properties through the scopes, objects made for a call, enumeration
// and the accesses of the base class; and the members of FunctionEnv and ScriptEnv.

namespace pondrak {

// Accepts a null environment. Without a toplevel it answers with the active core, which may itself
// be null; installEntries is the caller that handles this.
AvmCore* coreOfEnv(const MethodEnv* env)
{
    Toplevel* toplevel = env ? env->toplevel() : nullptr;
    return toplevel ? toplevel->core() : AvmCore::getActiveCore();
}

namespace {

// The Object type of the environment's core.
Traits* objectTypeOf(const MethodEnv* env)
{
    // Prefers the block's pool and falls back to the method's. Without a pool or its core the
    // result is null, so the Object type can be missing.
    AbcEnv* abcEnv = env->abcEnv();
    PoolObject* pool = abcEnv ? abcEnv->pool() : env->method()->pool();
    return pool && pool->core() ? pool->core()->objectType : nullptr;
}

// The public namespace of the running code's API version.
Namespace* publicNamespaceOf(const MethodEnv* env)
{
    return coreOfEnv(env)->findPublicNamespace();
}

// Null is excluded separately, as a null reference may have the object tag. A true result is what
// allows objectOf to be used.
bool isObject(Atom value)
{
    return atomKind(value) == kObjectType && !isNullOrUndefined(value);
}

// Drops the tag without testing it; valid only for atoms that passed isObject.
ScriptObject* objectOf(Atom value)
{
    return static_cast<ScriptObject*>(atomPointer(value));
}

// "ERROR method declarer scopetype" on the console. The texts are gone before the caller
// throws.
void printScopeMismatch(AvmCore* core, MethodInfo* method, Traits* declarer, Traits* scopeType)
{
    // All three strings are destroyed when this function returns. Were they built in checkScope,
    // an error that leaves by a longjmp would pass over their destructors.
    std::string methodName = method->buildName();
    std::string declarerName = declarer->describe();
    std::string scopeName = scopeType->describe();
    core->console()
        .writeCString("ERROR ")
        .writeBytes(methodName.data(), methodName.size())
        .writeChar(' ')
        .writeBytes(declarerName.data(), declarerName.size())
        .writeChar(' ')
        .writeBytes(scopeName.data(), scopeName.size())
        .writeChar('\n');
}

} // namespace

// Declared ahead because the super accesses and the indexed accesses call these helpers before
// their definitions.
static ScriptObject* receiverObject(MethodEnv* env, Atom receiver);
static Atom getIndexedByName(MethodEnv* env, Atom object, String* name);
static void setIndexedByName(MethodEnv* env, Atom object, String* name, Atom value);

// The scope must not be null; a scope without a table gives a null toplevel, on which coreOfEnv
// then falls back to the active core.
Toplevel* toplevelOfScope(const ScopeChain* scope)
{
    return scope->vtable() ? scope->vtable()->toplevel() : nullptr;
}

CodeContext* codeContextOfScope(const ScopeChain* scope)
{
    return scope->abcEnv() ? scope->abcEnv()->codeContext() : nullptr;
}

void checkScope(MethodInfo* method, ScopeChain* scope)
{
    // Skips the check as long as one of the two types is unknown. Otherwise the types must be
    // identical, and a derived type does not count as a match. The console line is written before
    // the VerifyError because the error itself carries none of the three names.
    Traits* declarer = method->declarer();
    Traits* scopeType = scope && scope->vtable() ? scope->vtable()->traits() : nullptr;
    if (!declarer || !scopeType || declarer == scopeType)
        return;
    printScopeMismatch(scope->vtable()->toplevel()->core(), method, declarer, scopeType);
    throwScriptError(scope->vtable()->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
}

void installEntries(MethodEnv* env)
{
    // The normal path: the execution manager decides how the environment is entered. The code
    // below serves environments for which no core can be found.
    if (AvmCore* core = coreOfEnv(env)) {
        ExecutionManager::of(core)->initMethodEnv(env);
        return;
    }
    // Made outside a running core (types resolved while a block loads): the first call binds.
    if (!env->method()->invoker())
        env->method()->setInvoker(verifyThenInvoke);
    // Each environment gets the binding entry, whereas an invoker already present on the shared
    // method is left alone.
    env->setEntry(bindEnvEntry);
}

void argcError(MethodEnv* env, int32_t argc)
{
    // Reports the error under the method's own name; throwArgumentCountError takes any other name
    // directly.
    throwArgumentCountError(env, argc, methodNameString(env->toplevel(), env->method()));
}

void throwArgumentCountError(MethodEnv* env, int32_t argc, String* name)
{
    AvmCore* core = coreOfEnv(env);
    if (!env->method()->signature()) {
        // The figures come from the declaration; a fault of the types does not matter here.
        try {
            // Makes the required count available for the message. An exception from here is
            // dropped on purpose, as the script has to get the ArgumentError and not a complaint
            // about a parameter type.
            resolveSignature(env->method());
        } catch (...) {
        }
    }
    throwScriptError(env->toplevel(), ScriptErrorClass::ArgumentError, kArgumentCountError, name,
        core->intToString(env->method()->requiredCount()), core->intToString(argc));
}

void throwNullOrUndefined(MethodEnv* env, Atom value)
{
    // The two errors are told apart by comparing with undefinedAtom alone, so any other value gets
    // the null text.
    throwScriptError(env->toplevel(), ScriptErrorClass::TypeError,
        value == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
}

// Definitions.

ScriptObject* findDefinition(MethodEnv* env, const Multiname* name)
{
    // Finds the script that defines the name. The result is that script's global object, on which
    // the caller still has to read the property. The first lookup runs the script's initializer,
    // so errors thrown by script code can come out of here.
    ScriptEnv* script = findScriptEnv(env, name);
    if (!script) {
        throwScriptError(env->toplevel(), ScriptErrorClass::ReferenceError, kUndefinedVariableError,
            coreOfEnv(env)->multinameToErrorString(name));
    }
    return script->initGlobal();
}

Atom findGlobalProperty(MethodEnv* env, Atom global, const Multiname* name)
{
    // Wildcards match many definitions and cannot pick a script, so for them only the dynamic
    // search below remains.
    if (!name->isAnyName() && !name->isAnyNamespace()) {
        if (ScriptEnv* script = findScriptEnv(env, name))
            return script->initGlobal()->toAtom();
    }
    if (!isObject(global))
        return nullObjectAtom;
    // Names the domain does not know may still be dynamic properties of the global object or
    // its prototypes.
    for (ScriptObject* object = objectOf(global); object; object = object->getDelegate()) {
        // A match on a prototype still returns the global passed in, not the prototype: reads find
        // the property through the delegates, and writes go to the global.
        if (hasDynamicName(object, name))
            return global;
    }
    return nullObjectAtom;
}

Atom findWithScope(MethodEnv* env, Atom object, const Multiname* name)
{
    if (!isObject(object))
        return nullObjectAtom;
    // Looks along the delegates for a bound or a dynamic name. The result is the scope object
    // itself, so a method called through it gets the with-object as its receiver and not the
    // prototype that held the name.
    for (ScriptObject* candidate = objectOf(object); candidate; candidate = candidate->getDelegate()) {
        if (bindingOf(env->toplevel(), candidate->traits(), name).kind() != BindingKind::None
            || hasDynamicName(candidate, name))
            return object;
    }
    return nullObjectAtom;
}

// Finds the object on which a name is to be looked up. The search moves outward and stops at the
// first scope that has the name. Ordinary scopes are judged by the bindings of their type alone: a
// dynamic property on one does not count, while it does on with-scopes and on the global object.
Atom findProperty(MethodEnv* env, const ScopeChain* outer, const Atom* scopeBase, int32_t depth, const Multiname* name,
    bool strict, const Atom* withBase)
{
    // Local scopes from the top: with-scopes dynamically, the others by their bindings.
    const Atom* top = scopeBase + depth - 1;
    // A null withBase means that there are no local with-scopes. Otherwise they lie above all
    // ordinary scopes, so after this loop top stands on the first ordinary one.
    if (withBase) {
        for (; top >= withBase; --top) {
            Atom found = findWithScope(env, *top, name);
            if (found != nullObjectAtom)
                return found;
        }
    }
    int32_t outerSize = outer ? outer->size() : 0;
    // With depth 2 and an empty outer chain, only entry 1 is tested in the loop and entry 0 is
    // kept as the global. With an outer chain of size 2 both local entries are tested, and the
    // global is entry 0 of that chain.
    const Atom* lowest = outerSize > 0 ? scopeBase : scopeBase + 1;
    for (; top >= lowest; --top) {
        // The entry at the base may be typed by the scope's static chain.
        Traits* type = nullptr;
        // The static chain may record one type more than the captured scopes have values, at
        // position outerSize. It stands for the local scope at the base and takes precedence over
        // the type of the actual value.
        if (top == scopeBase && outer && outer->scopeTypes() && outer->scopeTypes()->fullSize() > outerSize)
            type = outer->scopeTypes()->entry(outerSize).traits;
        if (!type && isObject(*top))
            type = objectOf(*top)->traits();
        if (bindingOf(env->toplevel(), type, name).kind() != BindingKind::None)
            return *top;
    }
    // The outer chain, innermost first, down to entry 1.
    for (int32_t i = outerSize - 1; i > 0; --i) {
        Atom value = outer->value(i);
        bool isWith = outer->scopeTypes() && outer->scopeTypes()->entry(i).isWith;
        // A with-scope that lacks the name is passed over entirely; the type test after this block
        // is meant for ordinary scopes.
        if (isWith) {
            if (findWithScope(env, value, name) != nullObjectAtom)
                return value;
            continue;
        }
        if (isObject(value) && bindingOf(env->toplevel(), objectOf(value)->traits(), name).kind() != BindingKind::None)
            return value;
    }
    // Takes the outermost scope as the global: from the outer chain if it has entries, else from
    // the local stack. With neither, it is null and the dynamic search finds nothing.
    Atom global = outerSize > 0 ? outer->value(0) : (depth > 0 ? scopeBase[0] : nullObjectAtom);
    // Attributes found in no scope read as undefined in a loose search. Returning here also avoids
    // running a script's initializer for an attribute name.
    if (name->isAttribute() && !strict)
        return undefinedAtom;
    Atom found = findGlobalProperty(env, global, name);
    if (found != nullObjectAtom)
        return found;
    if (strict) {
        throwScriptError(env->toplevel(), ScriptErrorClass::ReferenceError, kUndefinedVariableError,
            coreOfEnv(env)->multinameToErrorString(name));
    }
    // A loose search that fails hands back the global object, so the access that follows works on
    // it.
    return global;
}

Namespace* internNamespace(MethodEnv* env, Atom value)
{
    // The tag is tested and then null on its own, because the pointer is used right after this.
    if (atomKind(value) != kNamespaceType || isNullOrUndefined(value))
        throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kIllegalNamespaceError);
    return coreOfEnv(env)->internNamespace(static_cast<Namespace*>(atomPointer(value)));
}

// Objects made for a call.

ScriptObject* createRest(MethodEnv* env, const Atom* argv, int32_t argc)
{
    // The arguments beyond the declared parameters; argv[0] is the receiver.
    int32_t parameterCount = env->method()->parameterCount();
    // With 1 declared parameter and argc 4, extra is 3 and copying starts at argv[2]. With fewer
    // arguments than parameters, the subtraction is avoided and the rest array is empty.
    int32_t extra = argc > parameterCount ? argc - parameterCount : 0;
    return atomToScriptObject(aotNewArrayFromEnv(env, argv + parameterCount + 1, extra));
}

ScriptObject* createArguments(MethodEnv* env, const Atom* argv, int32_t argc)
{
    // Unlike the rest array this one holds every argument from argv[1] on, with just the receiver
    // left out.
    ScriptObject* arguments = atomToScriptObject(aotNewArrayFromEnv(env, argv + 1, argc));
    // A function's arguments name it as their callee, hidden from for..in.
    if (FunctionEnv* function = env->asFunctionEnv()) {
        // function() answers null if none was set or it has been collected, and the array then has
        // no callee. The flag is cleared after the property is stored, as it applies to an
        // existing property.
        if (ScriptObject* callee = function->function()) {
            Atom name = coreOfEnv(env)->internConstantStringLatin1("callee")->toAtom();
            arguments->setAtomProperty(name, callee->toAtom());
            arguments->setAtomPropertyIsEnumerable(name, false);
        }
    }
    return arguments;
}

ScriptObject* lexicalScopes(MethodEnv* env)
{
    const ScopeChain* scope = env->scope();
    // Covers the captured chain only, with the global in entry 0; the running method's local
    // scopes are not part of it.
    int32_t count = scope ? scope->size() : 0;
    return atomToScriptObject(aotNewArrayFromEnv(env, count ? scope->values() : nullptr, count));
}

ScriptObject* newObject(MethodEnv* env, const Atom* top, int32_t pairCount)
{
    AvmCore* core = coreOfEnv(env);
    ScriptObject* object = newPlainObject(core, objectTypeOf(env), objectPrototypeOf(env->toplevel()));
    // The pairs lie below top, the last pair on top; they are set from the top downward.
    const Atom* pair = top - 1;
    for (int32_t i = 0; i < pairCount; ++i, pair -= 2) {
        // The name must have been turned into a string already, so any other kind is an error and
        // is not converted.
        if (atomKind(pair[0]) != kStringType || isNullOrUndefined(pair[0]))
            throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kConvertNullError);
        object->setAtomProperty(core->internStringAtom(pair[0])->toAtom(), pair[1]);
    }
    return object;
}

// Enumeration.

Atom nextName(MethodEnv* env, Atom object, int32_t index)
{
    // Position 0 means the end of an enumeration and the first name has position 1. As this test
    // precedes the null test, a finished loop can pass null here without an error.
    if (index < 1)
        return nullStringAtom;
    if (isNullOrUndefined(object))
        throwNullOrUndefined(env, object);
    if (atomKind(object) == kNamespaceType) {
        AvmCore* core = coreOfEnv(env);
        return static_cast<Namespace*>(atomPointer(object))
            ->enumerationName(index, core->strings().uri, core->strings().prefix);
    }
    // Numbers, strings and booleans are enumerated through their prototype. nextValue and
    // nextNameIndex make the same substitution, which keeps the three in step on one index.
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(env, object);
    if (!target)
        return nullStringAtom;
    // Objects key their index names by integer atoms; a for..in loop names them by string.
    Atom name = target->nextName(index);
    // Turns an integer key such as 12 into the interned string "12"; names of other kinds are
    // returned as they are.
    if (atomKind(name) == kIntptrType)
        return coreOfEnv(env)->atomToInternedString(name)->toAtom();
    return name;
}

Atom nextValue(MethodEnv* env, Atom object, int32_t index)
{
    if (index < 1)
        return undefinedAtom;
    if (isNullOrUndefined(object))
        throwNullOrUndefined(env, object);
    if (atomKind(object) == kNamespaceType)
        return static_cast<Namespace*>(atomPointer(object))->enumerationValue(index);
    // A primitive is again represented by its prototype, and if there is none the value is
    // undefined.
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(env, object);
    return target ? target->nextValue(index) : undefinedAtom;
}

int32_t nextNameIndex(MethodEnv* env, Atom object, int32_t index)
{
    // Returns the end marker for null, undefined and negative positions, where nextName would
    // throw for a null object with a valid index. The test depends on null and undefined being the
    // smallest atom values.
    if (object <= undefinedAtom || index < 0)
        return 0;
    if (atomKind(object) == kNamespaceType)
        return Namespace::nextEnumerationIndex(index);
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(env, object);
    return target ? target->nextNameIndex(index) : 0;
}

// One step of a loop over an object and its prototypes. True means that object and index together
// name the next property; both can have changed, so the caller has to store both. False ends the
// loop and, except for a negative index, leaves null and 0 behind.
bool hasNext2(MethodEnv* env, Atom& object, int32_t& index)
{
    if (index < 0)
        return false;
    if (isNullOrUndefined(object)) {
        index = 0;
        object = nullObjectAtom;
        return false;
    }
    ScriptObject* current = nullptr;
    int32_t next = 0;
    if (atomKind(object) == kNamespaceType) {
        next = Namespace::nextEnumerationIndex(index);
        current = prototypeOf(env, object);
    } else if (isObject(object)) {
        // The search begins on the object the last step stopped at, which may already be a
        // prototype, so no record of the starting object is needed.
        current = objectOf(object);
        next = current->nextNameIndex(index);
    } else {
        current = prototypeOf(env, object);
        next = current ? current->nextNameIndex(index) : 0;
        // Writes the prototype back to the caller, as the position just found counts its
        // properties and not those of the primitive.
        if (current)
            object = current->toAtom();
    }
    // Exhausted: the walk continues with the prototypes.
    while (next == 0 && current && current->getDelegate()) {
        // Moves on until an object has something to enumerate, and starts at 0 on each. An object
        // with three names whose prototype has none but whose next delegate has two goes from
        // index 3 to that delegate with index 1.
        current = current->getDelegate();
        object = current->toAtom();
        next = current->nextNameIndex(0);
    }
    if (next == 0) {
        object = nullObjectAtom;
        index = 0;
        return false;
    }
    // Reached only with a position above the end marker, on the object that is now in the caller's
    // variable.
    index = next;
    return true;
}

// Other instruction support.

Atom getDescendants(MethodEnv* env, Atom object, const Multiname* name)
{
    // The message names the value's type, as the filter's does; null and undefined raise 1009
    // and 1010 instead.
    if (!isObject(object)) {
        Traits* type = env->toplevel()->toTraits(object);
        throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kDescendantsNotSupportedError,
            coreOfEnv(env)->traitsToErrorString(type));
    }
    return objectOf(object)->getDescendants(*name);
}

void checkFilter(MethodEnv* env, Atom value)
{
    // The only two kinds that can be filtered. Everything after this line prepares and throws the
    // error.
    if (AvmCore::isXML(value) || AvmCore::isXMLList(value))
        return;
    // The message names the value's type; null and undefined raise 1009 and 1010 instead.
    Traits* type = env->toplevel()->toTraits(value);
    throwScriptError(
        env->toplevel(), ScriptErrorClass::TypeError, kFilterNotSupportedError, coreOfEnv(env)->traitsToErrorString(type));
}

Atom deleteProperty(MethodEnv* env, Atom object, const Multiname* name)
{
    AvmCore* core = coreOfEnv(env);
    // Deleting from a primitive, null or undefined is an error, while an object that refuses the
    // deletion just answers false.
    if (!isObject(object)) {
        throwScriptError(env->toplevel(), ScriptErrorClass::ReferenceError, kDeleteSealedError,
            core->multinameToErrorString(name), core->atomToErrorString(object));
    }
    ScriptObject* target = objectOf(object);
    Binding binding = bindingOf(env->toplevel(), target->traits(), name);
    if (binding.kind() != BindingKind::None) {
        // Methods of XML values in the public namespace are really their properties.
        bool xmlMethod = binding.kind() == BindingKind::Method
            && (AvmCore::isXML(object) || AvmCore::isXMLList(object)) && name->singleNamespace()
            && name->singleNamespace()->isPublic();
        // Members bound by the type cannot be removed. The exception needs all its conditions: an
        // XML receiver, a method binding and a single public namespace in the name; a slot of the
        // same name stays fixed.
        if (!xmlMethod)
            return falseAtom;
    }
    return target->deleteMultinameProperty(*name) ? trueAtom : falseAtom;
}

// Function and script environments.

FunctionEnv::~FunctionEnv() = default;

ScriptObject* FunctionEnv::function() const
{
    // The weak reference is asked each time, as the closure may have been collected since it was
    // set. Callers therefore have to test for null.
    return m_function ? static_cast<ScriptObject*>(m_function->get()) : nullptr;
}

void FunctionEnv::setFunction(ScriptObject* function)
{
    // The link is weak, so the environment does not keep its closure alive through this field.
    // Passing null clears it.
    m_function = function ? grumel::collectorOf(function)->getWeakRef(function) : nullptr;
}

ScriptEnv::~ScriptEnv() = default;

void ScriptEnv::setGlobal(ScriptObject* global)
{
    m_global = global;
}

// Creates the global on first use and runs the script's initializer on it. A second call gets the
// stored object without running anything.
ScriptObject* ScriptEnv::initGlobal()
{
    if (m_global)
        return m_global;
    AvmCore* core = coreOfEnv(this);
    VTable* table = vtable();
    // The table must be resolved before its traits are used to create the object.
    resolveVTable(table, abcEnv());
    ScriptObject* global = newPlainObject(core, table->traits(), objectPrototypeOf(m_toplevel));
    // Set ahead of the initializer because that may look up a definition of its own script. It
    // then finds this object, even if only partly initialized, and the recursion ends.
    setGlobal(global);
    // Puts the global into entry 0 of the script's scope, the place findProperty reads it from. A
    // script without scope entries has nothing to fill.
    if (table->scope() && table->scope()->size() > 0)
        table->scope()->setValue(0, global->toAtom());
    // A throwing initializer leaves no global behind, so that the next lookup runs it again.
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    // The nonzero return comes from a throw during the initializer. core and this were set before
    // the setjmp and not changed since, so they are still valid here. The pending exception is
    // passed on to the caller once the global has been reset.
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        Exception* exception = core->pendingException();
        setGlobal(nullptr);
        core->throwException(exception);
    }
    Atom receiver[1] = { global->toAtom() };
    invoke(0, receiver);
    // Ends the frame on the normal path too: its jump buffer is useless once this function has
    // returned.
    frame.endTry();
    return global;
}

} // namespace pondrak

namespace pondrak {

namespace {

} // namespace

// Accesses of the base class.

MethodEnv* superMethodEnv(MethodEnv* env, const Multiname* name)
{
    // Finds the base method without calling it. Null covers both an unknown name and one bound to
    // a slot or accessor, cases that callSuper treats itself by reading a value or throwing.
    VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = env->toplevel()->getBinding(traits, *name);
    return binding.kind() == BindingKind::Method ? methodEnvAt(env->toplevel(), base, binding.index()) : nullptr;
}

Atom callSuper(MethodEnv* env, const Multiname* name, int32_t argc, Atom* argv)
{
    // Starts from the table of the class whose method is running. Going by the receiver would fail
    // for deeper classes: for an instance of C, with C extending B and B extending A, super in B
    // has to mean A, not B again.
    VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = env->toplevel()->getBinding(traits, *name);
    Atom receiver = argv[0];
    Atom function;
    switch (binding.kind()) {
    case BindingKind::Method:
        return methodEnvAt(env->toplevel(), base, binding.index())->invoke(argc, argv);
    case BindingKind::Var:
    case BindingKind::Const:
        // A slot or getter holds a value that has to be called. It is fetched from the receiver
        // first, then checked and called below with the unchanged arguments.
        function = receiverObject(env, receiver)->getSlotAtom(binding.index());
        break;
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgs[1] = { receiver };
        function = methodEnvAt(env->toplevel(), base, binding.index())->invoke(0, getterArgs);
        break;
    }
    case BindingKind::Setter:
        // No break follows, as the throw is relied on to leave the function; otherwise control
        // would run into the next case.
        env->toplevel()->throwReferenceError(kWriteOnlyError, name, traits);
    default:
        env->toplevel()->throwReferenceError(kMethodNotFoundError, name, traits);
    }
    // A method binding has returned already, so this tests the value of a slot or getter, which
    // the script may have set to anything.
    if (!isObject(function)) {
        throwScriptError(env->toplevel(), ScriptErrorClass::TypeError, kCallOfNonFunctionError,
            coreOfEnv(env)->multinameToErrorString(name));
    }
    return objectOf(function)->call(argc, argv);
}

Atom getSuper(MethodEnv* env, Atom object, const Multiname* name)
{
    VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = env->toplevel()->getBinding(traits, *name);
    switch (binding.kind()) {
    case BindingKind::Method: {
        // Reading a method gives a closure that keeps the receiver together with the base class's
        // environment. Even when passed around and called later, it runs the base version.
        MethodEnv* baseEnv = methodEnvAt(env->toplevel(), base, binding.index());
        MethodClosureFactory* closures = env->toplevel()->methodClosureClass();
        if (!closures)
            env->toplevel()->throwNotImplementedError("MethodClosure");
        return closures->createBoundMethod(baseEnv, object)->toAtom();
    }
    case BindingKind::Var:
    case BindingKind::Const:
        return receiverObject(env, object)->getSlotAtom(binding.index());
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom argv[1] = { object };
        return methodEnvAt(env->toplevel(), base, binding.index())->invoke(0, argv);
    }
    case BindingKind::Setter:
        env->toplevel()->throwReferenceError(kWriteOnlyError, name, traits);
    default:
        env->toplevel()->throwReferenceError(kReadSealedError, name, traits);
    }
}

void setSuper(MethodEnv* env, Atom object, const Multiname* name, Atom value)
{
    VTable* base = env->vtable() ? env->vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = env->toplevel()->getBinding(traits, *name);
    switch (binding.kind()) {
    case BindingKind::Method:
        env->toplevel()->throwReferenceError(kCannotAssignToMethodError, name, traits);
    case BindingKind::Var:
        // The value is converted to the slot's type as it is stored. The receiver is checked
        // first, since slots exist only on real objects.
        receiverObject(env, object)->coerceAndSetSlotAtom(binding.index(), value);
        return;
    case BindingKind::Const:
    // A constant and a property with only a getter raise the same error. Initializers write
    // constants through initProperty instead.
    case BindingKind::Getter:
        env->toplevel()->throwReferenceError(kConstWriteError, name, traits);
    case BindingKind::Setter:
    case BindingKind::GetSet: {
        Atom argv[2] = { object, value };
        // The binding's index is that of the getter and the setter follows it: for index 4 the
        // setter is entry 5. This holds for properties with only a setter as well.
        methodEnvAt(env->toplevel(), base, binding.index() + 1)->invoke(1, argv);
        return;
    }
    default:
        env->toplevel()->throwReferenceError(kWriteSealedError, name, traits);
    }
}

static ScriptObject* receiverObject(MethodEnv* env, Atom receiver)
{
    if (!isObject(receiver))
        throwNullOrUndefined(env, receiver);
    return objectOf(receiver);
}

// Other instruction support.

void initProperty(MethodEnv* env, Atom object, const Multiname* name, Atom value, VTable* table)
{
    // An explicit table lets the caller choose the type in whose view the name is bound; without
    // one, the value's own type is used.
    Traits* traits = table ? table->traits() : env->toplevel()->toTraits(object);
    Traits* declarer = nullptr;
    Binding binding = env->toplevel()->findBindingAndDeclarer(traits, *name, declarer);
    // Anything but a constant is an ordinary write with the binding already found, so it is not
    // looked up again.
    if (binding.kind() != BindingKind::Const) {
        env->toplevel()->setPropertyBound(
            object, *name, value, table ? table : env->toplevel()->vtableOf(object), binding);
        return;
    }
    // A constant is written once, by the initializer of the type that declares it. The
    // declarer found may be the object's own type when its tables record none: the constant
    // then belongs to the most basal type that binds the name the same way, whose
    // initializer also runs while a subclass instance is built.
    while (declarer && declarer->init != env->method() && declarer->base()
        && env->toplevel()->getBinding(declarer->base(), *name).word == binding.word)
        declarer = declarer->base();
    // The loop stops at the type whose initializer is running, or where the base no longer binds
    // the name alike. For a constant of A set while a B instance is built, it climbs from B to A
    // and finds A's init equal to this method. An ordinary method matches no init and gets the
    // error.
    if (!declarer || declarer->init != env->method())
        env->toplevel()->throwReferenceError(kConstWriteError, name, traits);
    receiverObject(env, object)->coerceAndSetSlotAtom(binding.index(), value);
}

namespace {

// A non-negative integral index that an element access takes as it is.
bool isElementIndex(double index)
{
    // The order of the tests matters, since the cast is undefined for values outside the range of
    // uint32_t. The largest accepted index is 4294967295; 7.25 is cut to 7 and so differs from
    // itself, and NaN fails at once.
    return index >= 0 && index <= 4294967295.0 && index == double(uint32_t(index));
}

} // namespace

Atom getPropertyInt(MethodEnv* env, Atom object, int32_t index)
{
    // The element path needs a real object and an index that is not negative. For -5 the name "-5"
    // is used, and for a primitive the lookup goes through its type's table.
    if (index >= 0 && isObject(object))
        return objectOf(object)->getUintProperty(uint32_t(index));
    return getIndexedByName(env, object, coreOfEnv(env)->intToString(index));
}

Atom getPropertyUint(MethodEnv* env, Atom object, uint32_t index)
{
    if (isObject(object))
        return objectOf(object)->getUintProperty(index);
    return getIndexedByName(env, object, coreOfEnv(env)->uintToString(index));
}

Atom getPropertyDouble(MethodEnv* env, Atom object, double index)
{
    // Sends 10.0 to the same element as the integer 10. Fractions, negative numbers and NaN become
    // property names by way of their string form.
    if (isElementIndex(index))
        return getPropertyUint(env, object, uint32_t(index));
    return getIndexedByName(env, object, coreOfEnv(env)->doubleToString(index));
}

void setPropertyInt(MethodEnv* env, Atom object, int32_t index, Atom value)
{
    // Mirrors getPropertyInt, so a value stored under a negative index is found again under the
    // same string name.
    if (index >= 0 && isObject(object))
        return objectOf(object)->setUintProperty(uint32_t(index), value);
    setIndexedByName(env, object, coreOfEnv(env)->intToString(index), value);
}

void setPropertyUint(MethodEnv* env, Atom object, uint32_t index, Atom value)
{
    if (isObject(object))
        return objectOf(object)->setUintProperty(index, value);
    setIndexedByName(env, object, coreOfEnv(env)->uintToString(index), value);
}

void setPropertyDouble(MethodEnv* env, Atom object, double index, Atom value)
{
    if (isElementIndex(index))
        return setPropertyUint(env, object, uint32_t(index), value);
    setIndexedByName(env, object, coreOfEnv(env)->doubleToString(index), value);
}

static Atom getIndexedByName(MethodEnv* env, Atom object, String* name)
{
    AvmCore* core = coreOfEnv(env);
    // The name has to be interned before it goes into the multiname, and the public namespace is
    // the one for the running code's API version.
    Multiname multiname(publicNamespaceOf(env), core->internString(name));
    return env->toplevel()->getProperty(object, multiname, env->toplevel()->vtableOf(object));
}

static void setIndexedByName(MethodEnv* env, Atom object, String* name, Atom value)
{
    AvmCore* core = coreOfEnv(env);
    Multiname multiname(publicNamespaceOf(env), core->internString(name));
    // A primitive cannot take a new property, so the write fails with a ReferenceError instead of
    // being lost.
    if (!isObject(object))
        env->toplevel()->throwReferenceError(kWriteSealedError, &multiname, env->toplevel()->toTraits(object));
    env->toplevel()->setProperty(object, multiname, value, env->toplevel()->vtableOf(object));
}

// Activations and scope objects.

VTable* activationTable(MethodEnv* env)
{
    // Gives the cached table, or null for a method that needs none. The flag is tested only while
    // nothing is cached, so the table is built at most once per environment if building succeeds.
    if (env->cachedActivationTable() || !env->method()->hasFlag(methodflag::kNeedActivation))
        return env->cachedActivationTable();
    Traits* traits = env->method()->activationTraits;
    AbcEnv* blockEnv = env->abcEnv();
    if (!traits || !blockEnv)
        return nullptr;
    resolveTraits(traits);
    // Activations are limited to variables. Bytecode that puts methods on one is rejected before a
    // table is made for it.
    if (traits->methodCount() > 0)
        throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
    Traits* objectType = objectTypeOf(env);
    VTable* objectTable = objectType ? env->toplevel()->vtableOfTraits(objectType) : nullptr;
    VTable* table = blockEnv->adopt(std::make_unique<VTable>(traits, objectTable, env->toplevel()));
    // The activation's initializer runs in the method's scope, seen as the activation's own.
    if (env->scope() && env->scope()->scopeTypes()) {
        // The chain takes over the method's scope and captures no further entries. Without it the
        // activation's initializer would not see the names its method sees.
        const ScopeTypeChain* types = env->scope()->scopeTypes();
        auto activationTypes = ScopeTypeChain::create(traits, types, {}, nullptr, nullptr);
        ScopeChain* scope = blockEnv->adopt(std::make_unique<ScopeChain>(
            table, blockEnv, activationTypes, env->scope(), env->scope()->defaultXmlNamespace()));
        table->setScope(scope);
    }
    resolveVTable(table, blockEnv);
    // Comes last, so an error while resolving does not leave a half-built table in the cache.
    env->setCachedActivationTable(table);
    return table;
}

ScriptObject* newActivation(MethodEnv* env)
{
    VTable* table = activationTable(env);
    // The instruction makes sense only in a method that has an activation type, so a missing table
    // counts as corrupt bytecode.
    if (!table)
        throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
    PseudoFrame making(coreOfEnv(env), "[activation-object]");
    ScriptObject* activation = newPlainObject(coreOfEnv(env), table->traits(), nullptr);
    making.leave();
    return activation;
}

ScriptObject* newActivationAndInit(MethodEnv* env)
{
    ScriptObject* activation = newActivation(env);
    // Reads the cache without a null test: newActivation returned, so the table exists. The
    // initializer gets the new object as its receiver and no arguments.
    if (MethodEnv* init = env->cachedActivationTable()->init()) {
        Atom argv[1] = { activation->toAtom() };
        init->invoke(0, argv);
    }
    return activation;
}

ScriptObject* newCatchObject(MethodEnv* env, Traits* traits)
{
    Traits* objectType = objectTypeOf(env);
    // With no type, or just Object, a normal Object instance will do. A type of its own must first
    // be resolved, so that its slots are laid out before the object is created.
    if (!traits || traits == objectType) {
        if (ClassClosure* objectClass = env->toplevel()->objectClass())
            return objectClass->newInstance();
        return newPlainObject(coreOfEnv(env), objectType, nullptr);
    }
    resolveTraits(traits);
    return newPlainObject(coreOfEnv(env), traits, nullptr);
}

// Functions and classes.

namespace {

// The scope of a new function or class, owned by the type of its table: the outer scope,
// then the captured values after it; those from withBase up are with-scopes.
ScopeChain* capturingScope(AbcEnv* blockEnv, VTable* table, const ScopeChain* outer, const Atom* scopes,
    int32_t scopeCount, const Atom* withBase = nullptr)
{
    std::vector<ScopeTypeChain::Entry> captured;
    for (int32_t i = 0; i < scopeCount; ++i) {
        // Both pointers must belong to the same array for this comparison. Given 4 values and
        // withBase at scopes[2], the last two are marked as with-scopes, which is how findProperty
        // later knows to search them dynamically.
        bool isWith = withBase && &scopes[i] >= withBase;
        // A value that is not an object has no type to record, so its entry gets null.
        captured.push_back({ isObject(scopes[i]) ? objectOf(scopes[i])->traits() : nullptr, isWith });
    }
    const ScopeTypeChain* outerTypes = outer ? outer->scopeTypes() : nullptr;
    auto types = ScopeTypeChain::create(table->traits(), outerTypes, captured, nullptr, nullptr);
    ScopeChain* scope = blockEnv->adopt(std::make_unique<ScopeChain>(
        table, blockEnv, std::move(types), outer, outer ? outer->defaultXmlNamespace() : nullptr));
    // The chain is created with the outer scopes in front. With an outer size of 3, scopes[0] goes
    // to entry 3 and scopes[1] to entry 4.
    int32_t outerSize = outer ? outer->size() : 0;
    for (int32_t i = 0; i < scopeCount; ++i)
        scope->setValue(outerSize + i, scopes[i]);
    return scope;
}

} // namespace

ScriptObject* newFunction(
    MethodEnv* env, MethodInfo* method, const Atom* scopes, int32_t scopeCount, const Atom* withBase)
{
    AvmCore* core = coreOfEnv(env);
    FunctionFactory* factory = ExecutionManager::of(core)->functionFactory(env->toplevel());
    AbcEnv* blockEnv = env->abcEnv();
    if (!factory || !blockEnv)
        env->toplevel()->throwNotImplementedError("Function");
    // A function's method belongs to the function type, whose table it runs under.
    VTable* functionTable = factory->functionVTable();
    // The method has to be bound before an environment is made for it, and a method that cannot be
    // bound to the function type makes the bytecode corrupt.
    if (!functionTable || !method->bindTo(functionTable->traits()))
        throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
    ScopeChain* scope = capturingScope(blockEnv, functionTable, env->scope(), scopes, scopeCount, withBase);
    FunctionEnv* functionEnv
        = blockEnv->newMethodEnv(method, env->toplevel(), scope, AbcEnv::EnvKind::Function)->asFunctionEnv();
    // The block keeps the first environment of each method.
    blockEnv->registerMethodEnv(functionEnv);
    ScriptObject* function = factory->createFunction(functionEnv);
    // The closure is made from the environment and so can only be entered into it afterwards.
    // createArguments relies on this to supply the callee.
    functionEnv->setFunction(function);
    return function;
}

ClassClosure* newClass(MethodEnv* env, Traits* classTraits, Atom baseClass, const ScopeChain* outer, const Atom* scopes,
    int32_t scopeCount)
{
    // Makes a class in a fixed order: check the base, create both tables, attach and resolve them,
    // create the class object, link the prototypes, fill the scope and last run the static
    // initializer. Each step uses what earlier ones set up.
    Traits* instanceTraits = classTraits->instanceTraits();
    Traits* instanceBase = instanceTraits ? instanceTraits->base() : nullptr;
    AbcEnv* blockEnv = env->abcEnv();
    LoaderCore* loader = blockEnv ? blockEnv->pool()->core() : nullptr;
    // Object and Class exist before any script runs.
    if (loader && instanceTraits && instanceTraits == loader->objectType)
        return env->toplevel()->builtinClass(BuiltinClassId::Object);
    if (loader && instanceTraits && instanceTraits == loader->classType)
        return env->toplevel()->builtinClass(BuiltinClassId::Class);
    PseudoFrame making(coreOfEnv(env), "[newclass]");
    ClassClosure* base = nullptr;
    if (isNullOrUndefined(baseClass)) {
        // Null is accepted only if the instance type has no base either; a type with a base needs
        // its class object here.
        if (instanceBase)
            throwNullOrUndefined(env, baseClass);
    } else {
        // Compares the instance type of the given class with the declared base type. They must be
        // identical, because the instance table is built on top of that class's table.
        if (env->toplevel()->instanceTraitsOfClass(baseClass) != instanceBase)
            throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kNewClassBaseError);
        base = static_cast<ClassClosure*>(objectOf(baseClass)->asClassObject());
    }
    if (!blockEnv)
        throwScriptError(env->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
    ClassClosure* classClass = env->toplevel()->builtinClass(BuiltinClassId::Class);
    // Instances inherit from the base class's instance table, whereas the class object itself
    // inherits from the instance table of Class and not from the base class's static side.
    VTable* instances
        = blockEnv->adopt(std::make_unique<VTable>(instanceTraits, base ? base->ivtable() : nullptr, env->toplevel()));
    VTable* table = blockEnv->adopt(
        std::make_unique<VTable>(classTraits, classClass ? classClass->ivtable() : nullptr, env->toplevel()));
    table->setInstanceTable(instances);
    // The class runs in the outer scope and the captured values; its instances see the class
    // object too, in one more entry.
    ScopeChain* classScope = capturingScope(blockEnv, table, outer, scopes, scopeCount);
    auto instanceTypes = ScopeTypeChain::create(instanceTraits, classScope->scopeTypes(), {}, classTraits, nullptr);
    ScopeChain* instanceScope = blockEnv->adopt(std::make_unique<ScopeChain>(
        instances, blockEnv, std::move(instanceTypes), classScope, classScope->defaultXmlNamespace()));
    // Set before resolving and before the class object is made, so that the code run later finds
    // its scope in place.
    table->setScope(classScope);
    instances->setScope(instanceScope);
    resolveVTable(instances, blockEnv);
    resolveVTable(table, blockEnv);
    env->toplevel()->registerVTable(instances, instanceTraits);
    env->toplevel()->registerVTable(table, classTraits);

    CreateClassClosureProc create
        = classTraits->createClassClosure ? classTraits->createClassClosure : ClassClosure::createClassClosure;
    // The class may come from its own native procedure or from the general one, so what follows
    // does not assume a prototype.
    ClassClosure* cls = create(table);
    // A native class whose procedure makes no prototype gets a plain object as the others do.
    if (!cls->prototypePtr())
        cls->createVanillaPrototype();
    // Chains the new prototype to the base's, which is how instances reach dynamic properties
    // defined on base prototypes.
    if (ScriptObject* prototype = cls->prototypePtr(); prototype && base)
        prototype->setDelegate(base->prototypePtr());
    // The class object did not exist when the scope was made, so its entry is filled now. With a
    // class scope of 2 entries, it is entry 2 of the instance scope. This precedes the
    // initializer, as that may already construct instances.
    instanceScope->setValue(instanceScope->size() - 1, cls->toAtom());
    if (classClass)
        cls->setDelegate(classClass->prototypePtr());
    // The class's constants hold their declared values before its initializer runs: a compiled
    // initializer leaves them to the class as an interpreted one does.
    setDeclaredSlotDefaults(coreOfEnv(env), classTraits, cls);
    // Runs last, when tables, prototype and scope are complete, because static code can use the
    // class in full.
    if (MethodEnv* init = table->init()) {
        Atom argv[1] = { cls->toAtom() };
        init->invoke(0, argv);
    }
    making.leave();
    return cls;
}

} // namespace pondrak
