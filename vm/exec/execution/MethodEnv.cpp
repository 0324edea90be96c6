/*
 * Resolves names for running methods and makes the objects they ask for. Name lookups go from the
 * local scopes to the captured chain and then to the scripts of the domain, whose initializers run
 * on first use. New tables and scope chains are handed to the AbcEnv, which owns them from then
 * on. Values travel as tagged atoms, so most operations first part real objects from null,
 * undefined and primitives. In argument vectors entry 0 is the receiver and argc does not count
 * it. Errors are thrown as script errors, and the code after such a call relies on it not
 * returning.
 */
#include "vm/core/MethodEnv.h"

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
#include "vm/exec/execution/PlainObject.h"
#include "vm/exec/execution/ScopeBindings.h"
#include "vm/exec/execution/ScriptErrors.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/Traits.h"
#include "vm/exec/types/VTable.h"

#include <csetjmp>
#include <string>
#include <vector>

// The run-time operations of method environments that compiled code and the interpreter
// call: definitions and properties through the scopes, objects made for a call, enumeration
// and the accesses of the base class.

namespace pondrak {

namespace {

// A null environment, or one without a toplevel, falls back to the active core. That one can be
// null as well, which installEntries tests for; the other callers need a core to be there.
AvmCore* coreOf(const MethodEnv* env)
{
    Toplevel* toplevel = env ? env->toplevel() : nullptr;
    return toplevel ? toplevel->core() : AvmCore::getActiveCore();
}

// The Object type of the environment's core.
Traits* objectTypeOf(const MethodEnv* env)
{
    // The pool of the block's environment comes first, then the method's own. The result is null
    // without a pool or without a core behind it, a case that activationTable tests for.
    AbcEnv* abcEnv = env->abcEnv();
    PoolObject* pool = abcEnv ? abcEnv->pool() : env->method()->pool();
    return pool && pool->core() ? pool->core()->objectType : nullptr;
}

// The public namespace of the running code's API version.
Namespace* publicNamespaceOf(const MethodEnv* env)
{
    return coreOf(env)->findPublicNamespace();
}

// The tag alone does not decide, because a null reference can carry the object tag too; objectOf
// would then hand out a null pointer.
bool isObject(Atom value)
{
    return atomKind(value) == kObjectType && !isNullOrUndefined(value);
}

// An unchecked cast: the caller must have seen isObject return true for the same atom, as no tag
// is tested here.
ScriptObject* objectOf(Atom value)
{
    return static_cast<ScriptObject*>(atomPointer(value));
}

// "ERROR method declarer scopetype" on the console. The texts are gone before the caller
// throws.
void printScopeMismatch(AvmCore* core, MethodInfo* method, Traits* declarer, Traits* scopeType)
{
    // The strings live in this function's own frame for a reason: errors can leave by a jump, as
    // the setjmp in initGlobal shows, and a jump across live std::string objects would skip their
    // destructors.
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

// The toplevel, the code context and the default XML namespace are taken from the scope, so the
// scope must not be null. Its table or its AbcEnv may be missing, which leaves the matching field
// null.
MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope)
    : m_method(method)
    , m_scope(scope)
    , m_toplevel(scope->vtable() ? scope->vtable()->toplevel() : nullptr)
    , m_codeContext(scope->abcEnv() ? scope->abcEnv()->codeContext() : nullptr)
    , m_defaultXmlNamespace(scope->defaultXmlNamespace())
{
    // Comes after the fields are set, because installEntries reads the toplevel to find the core
    // and the method to choose an invoker.
    installEntries(this);
}

// Compares the type that declares the method with the type of the scope's table. If either is
// unknown, nothing is checked. If both are known they must be the same Traits object: a subclass
// of the declarer is a mismatch too, which is printed and then thrown as a VerifyError.
void MethodEnv::checkScope(MethodInfo* method, ScopeChain* scope)
{
    Traits* declarer = method->declarer();
    Traits* scopeType = scope && scope->vtable() ? scope->vtable()->traits() : nullptr;
    if (!declarer || !scopeType || declarer == scopeType)
        return;
    printScopeMismatch(scope->vtable()->toplevel()->core(), method, declarer, scopeType);
    throwScriptError(scope->vtable()->toplevel(), ScriptErrorClass::VerifyError, kCorruptAbcError);
}

// With a core at hand the execution manager chooses the entries. Without one, placeholders are set
// that put the work off until the first call.
void MethodEnv::installEntries(MethodEnv* env)
{
    if (AvmCore* core = coreOf(env)) {
        ExecutionManager::of(core)->initMethodEnv(env);
        return;
    }
    // Made outside a running core (types resolved while a block loads): the first call binds.
    if (!env->m_method->invoker())
        env->m_method->setInvoker(verifyThenInvoke);
    // The entry belongs to this environment and is always set here, while the invoker sits on the
    // method, which several environments can share, and so is replaced only when there is none.
    env->m_entry = bindEnvEntry;
}

void MethodEnv::argcError(int32_t argc)
{
    throwArgumentCountError(argc, methodNameString(m_toplevel, m_method));
}

// The name is a parameter, so that a caller can report the error under a name other than the one
// argcError builds. The message gets the name, then the required count, then the count given.
void MethodEnv::throwArgumentCountError(int32_t argc, String* name)
{
    AvmCore* core = coreOf(this);
    if (!m_method->signature()) {
        // The figures come from the declaration; a fault of the types does not matter here.
        try {
            // requiredCount is read below, so the signature is resolved first. The empty handler
            // keeps a failing type lookup from replacing the argument error that the script should
            // see.
            m_method->resolveSignature();
        } catch (...) {
        }
    }
    throwScriptError(m_toplevel, ScriptErrorClass::ArgumentError, kArgumentCountError, name,
        core->intToString(m_method->requiredCount()), core->intToString(argc));
}

// Just undefinedAtom selects the undefined message; every other value is reported with the null
// one.
void MethodEnv::throwNullOrUndefined(Atom value)
{
    throwScriptError(
        m_toplevel, ScriptErrorClass::TypeError, value == undefinedAtom ? kConvertUndefinedError : kConvertNullError);
}

// Definitions.

ScriptObject* MethodEnv::findDefinition(const Multiname* name)
{
    // The lookup yields the script that defines the name, and initGlobal then returns that
    // script's global object, not the value of the definition. A script that has not run yet runs
    // here, so a plain lookup can execute script code and can throw from it.
    ScriptEnv* script = findScriptEnv(this, name);
    if (!script) {
        throwScriptError(m_toplevel, ScriptErrorClass::ReferenceError, kUndefinedVariableError,
            coreOf(this)->multinameToErrorString(name));
    }
    return script->initGlobal();
}

// Returns the object that holds the name, or nullObjectAtom for not found. A script of the domain
// wins over dynamic properties, and its global can be another object than the one passed in.
Atom MethodEnv::findGlobalProperty(Atom global, const Multiname* name)
{
    // A wildcard name or namespace does not single out one definition, so the scripts are not
    // asked for it.
    if (!name->isAnyName() && !name->isAnyNamespace()) {
        if (ScriptEnv* script = findScriptEnv(this, name))
            return script->initGlobal()->toAtom();
    }
    if (!isObject(global))
        return nullObjectAtom;
    // Names the domain does not know may still be dynamic properties of the global object or
    // its prototypes.
    for (ScriptObject* object = objectOf(global); object; object = object->getDelegate()) {
        // The passed global is returned even when one of its prototypes holds the name, so that
        // the access which follows starts at the global and walks the delegates itself.
        if (hasDynamicName(object, name))
            return global;
    }
    return nullObjectAtom;
}

// Searches the object and its delegates, for bindings as well as dynamic names, and answers with
// the object itself wherever the match lies. nullObjectAtom means not found; it cannot be mistaken
// for a match, since a null scope value is turned away first.
Atom MethodEnv::findWithScope(Atom object, const Multiname* name)
{
    if (!isObject(object))
        return nullObjectAtom;
    for (ScriptObject* candidate = objectOf(object); candidate; candidate = candidate->getDelegate()) {
        if (bindingOf(m_toplevel, candidate->traits(), name).kind() != BindingKind::None
            || hasDynamicName(candidate, name))
            return object;
    }
    return nullObjectAtom;
}

// Returns the scope object to use for the name. The order is local scopes from the top down, then
// the outer chain from the inside out, then the global. The first match wins, which is what makes
// inner names hide outer ones.
Atom MethodEnv::findProperty(const ScopeChain* outer, const Atom* scopeBase, int32_t depth, const Multiname* name,
    bool strict, const Atom* withBase)
{
    // Local scopes from the top: with-scopes dynamically, the others by their bindings.
    const Atom* top = scopeBase + depth - 1;
    // The with-scopes form the upper end of the local stack, from withBase to the top. The loop
    // leaves top just below them, and the next loop goes on from there.
    if (withBase) {
        for (; top >= withBase; --top) {
            Atom found = findWithScope(*top, name);
            if (found != nullObjectAtom)
                return found;
        }
    }
    int32_t outerSize = outer ? outer->size() : 0;
    // Without an outer chain the entry at scopeBase is the global object and is left for the
    // global step below. With depth 3 and no outer scopes, entries 2 and 1 are tested here and
    // entry 0 becomes the global; with an outer chain, entry 0 is tested here too.
    const Atom* lowest = outerSize > 0 ? scopeBase : scopeBase + 1;
    for (; top >= lowest; --top) {
        // The entry at the base may be typed by the scope's static chain.
        Traits* type = nullptr;
        // Entry outerSize of the static chain lies just past the captured values, so it describes
        // the first local scope. If it names no type, the type of the value itself is used.
        if (top == scopeBase && outer && outer->scopeTypes() && outer->scopeTypes()->fullSize() > outerSize)
            type = outer->scopeTypes()->entry(outerSize).traits;
        if (!type && isObject(*top))
            type = objectOf(*top)->traits();
        if (bindingOf(m_toplevel, type, name).kind() != BindingKind::None)
            return *top;
    }
    // The outer chain, innermost first, down to entry 1.
    for (int32_t i = outerSize - 1; i > 0; --i) {
        // Entry 0 is left out by the loop condition, as it is the global. A with-scope is searched
        // dynamically, and if it lacks the name the continue keeps it from being tested by its
        // bindings as well.
        Atom value = outer->value(i);
        bool isWith = outer->scopeTypes() && outer->scopeTypes()->entry(i).isWith;
        if (isWith) {
            if (findWithScope(value, name) != nullObjectAtom)
                return value;
            continue;
        }
        if (isObject(value) && bindingOf(m_toplevel, objectOf(value)->traits(), name).kind() != BindingKind::None)
            return value;
    }
    // The global is the outermost scope there is: entry 0 of the outer chain, else the first local
    // scope, else null when both are empty.
    Atom global = outerSize > 0 ? outer->value(0) : (depth > 0 ? scopeBase[0] : nullObjectAtom);
    // Has to stand before the global search: a non-strict attribute name that no scope bound gives
    // undefined and does not start any script.
    if (name->isAttribute() && !strict)
        return undefinedAtom;
    Atom found = findGlobalProperty(global, name);
    if (found != nullObjectAtom)
        return found;
    // A strict search ends in a ReferenceError, a loose one falls back to the global object, which
    // can be null if there are no scopes at all.
    if (strict) {
        throwScriptError(m_toplevel, ScriptErrorClass::ReferenceError, kUndefinedVariableError,
            coreOf(this)->multinameToErrorString(name));
    }
    return global;
}

// Both tests are needed, as a null namespace reference can carry the namespace tag. The core then
// maps the value to its interned Namespace.
Namespace* MethodEnv::internNamespace(Atom value)
{
    if (atomKind(value) != kNamespaceType || isNullOrUndefined(value))
        throwScriptError(m_toplevel, ScriptErrorClass::TypeError, kIllegalNamespaceError);
    return coreOf(this)->internNamespace(static_cast<Namespace*>(atomPointer(value)));
}

// Objects made for a call.

ScriptObject* MethodEnv::createRest(const Atom* argv, int32_t argc)
{
    // The arguments beyond the declared parameters; argv[0] is the receiver.
    int32_t parameterCount = m_method->parameterCount();
    // With 2 declared parameters and argc 5, extra is 3 and the array starts at argv[3], past the
    // receiver and the two parameters. With argc 1, extra stays 0 and the array is empty rather
    // than of negative length.
    int32_t extra = argc > parameterCount ? argc - parameterCount : 0;
    return atomToScriptObject(aotNewArrayFromEnv(this, argv + parameterCount + 1, extra));
}

ScriptObject* MethodEnv::createArguments(const Atom* argv, int32_t argc)
{
    // Starts at argv[1] to leave out the receiver, and takes in all argc arguments, declared or
    // not.
    ScriptObject* arguments = atomToScriptObject(aotNewArrayFromEnv(this, argv + 1, argc));
    // A function's arguments name it as their callee, hidden from for..in.
    if (FunctionEnv* function = asFunctionEnv()) {
        // The callee is set only if the environment knows its function, which newFunction records
        // after creating it. The property has to exist before its enumerable flag can be cleared.
        if (ScriptObject* callee = function->function()) {
            Atom name = coreOf(this)->internConstantStringLatin1("callee")->toAtom();
            arguments->setAtomProperty(name, callee->toAtom());
            arguments->setAtomPropertyIsEnumerable(name, false);
        }
    }
    return arguments;
}

ScriptObject* MethodEnv::lexicalScopes()
{
    const ScopeChain* scope = m_scope;
    // An empty chain passes a null pointer with count 0, so that values() is not asked for when
    // there is nothing to read.
    int32_t count = scope ? scope->size() : 0;
    return atomToScriptObject(aotNewArrayFromEnv(this, count ? scope->values() : nullptr, count));
}

ScriptObject* MethodEnv::newObject(const Atom* top, int32_t pairCount)
{
    AvmCore* core = coreOf(this);
    ScriptObject* object = newPlainObject(core, objectTypeOf(this), objectPrototypeOf(m_toplevel));
    // The pairs lie below top, the last pair on top; they are set from the top downward.
    const Atom* pair = top - 1;
    for (int32_t i = 0; i < pairCount; ++i, pair -= 2) {
        // Each name must already be a non-null string; nothing is converted here. It is interned
        // before it serves as a property key.
        if (atomKind(pair[0]) != kStringType || isNullOrUndefined(pair[0]))
            throwScriptError(m_toplevel, ScriptErrorClass::TypeError, kConvertNullError);
        object->setAtomProperty(core->internStringAtom(pair[0])->toAtom(), pair[1]);
    }
    return object;
}

// Enumeration.

Atom MethodEnv::nextName(Atom object, int32_t index)
{
    // Enumeration indices start at 1, and 0 stands for the end. This test comes before the null
    // test, so an index below 1 on null gives the null string and does not throw.
    if (index < 1)
        return nullStringAtom;
    if (isNullOrUndefined(object))
        throwNullOrUndefined(object);
    if (atomKind(object) == kNamespaceType) {
        AvmCore* core = coreOf(this);
        return static_cast<Namespace*>(atomPointer(object))
            ->enumerationName(index, core->strings().uri, core->strings().prefix);
    }
    // A primitive has no properties of its own, so the prototype of its type is enumerated in its
    // place. The same choice is made in nextValue and nextNameIndex, so that an index from one
    // fits the others.
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(this, object);
    if (!target)
        return nullStringAtom;
    // Objects key their index names by integer atoms; a for..in loop names them by string.
    Atom name = target->nextName(index);
    // An element at index 7 comes back as the integer atom 7 and leaves here as the interned
    // string "7".
    if (atomKind(name) == kIntptrType)
        return coreOf(this)->atomToInternedString(name)->toAtom();
    return name;
}

Atom MethodEnv::nextValue(Atom object, int32_t index)
{
    // As in nextName, the index is tested before the object, so an index below 1 yields undefined
    // even for null.
    if (index < 1)
        return undefinedAtom;
    if (isNullOrUndefined(object))
        throwNullOrUndefined(object);
    if (atomKind(object) == kNamespaceType)
        return static_cast<Namespace*>(atomPointer(object))->enumerationValue(index);
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(this, object);
    return target ? target->nextValue(index) : undefinedAtom;
}

int32_t MethodEnv::nextNameIndex(Atom object, int32_t index)
{
    // Null and undefined end the enumeration at once instead of throwing, so a loop over them runs
    // zero times. The comparison relies on their atoms having the lowest values.
    if (object <= undefinedAtom || index < 0)
        return 0;
    if (atomKind(object) == kNamespaceType)
        return Namespace::nextEnumerationIndex(index);
    ScriptObject* target = isObject(object) ? objectOf(object) : prototypeOf(this, object);
    return target ? target->nextNameIndex(index) : 0;
}

// Advances both references: index gets the next position, and object becomes the object that
// position belongs to, which may be a prototype. Callers must pass the updated pair on to nextName
// and nextValue.
bool MethodEnv::hasNext2(Atom& object, int32_t& index)
{
    if (index < 0)
        return false;
    // Null ends the loop without an error and puts the pair into the same end state as an
    // exhausted walk.
    if (isNullOrUndefined(object)) {
        index = 0;
        object = nullObjectAtom;
        return false;
    }
    ScriptObject* current = nullptr;
    int32_t next = 0;
    if (atomKind(object) == kNamespaceType) {
        next = Namespace::nextEnumerationIndex(index);
        current = prototypeOf(this, object);
    } else if (isObject(object)) {
        current = objectOf(object);
        next = current->nextNameIndex(index);
    } else {
        // The primitive is replaced by its prototype in the caller's variable, since the index
        // found refers to that object.
        current = prototypeOf(this, object);
        next = current ? current->nextNameIndex(index) : 0;
        if (current)
            object = current->toAtom();
    }
    // Exhausted: the walk continues with the prototypes.
    while (next == 0 && current && current->getDelegate()) {
        // Each delegate starts from index 0. If an object has two names and its prototype one, the
        // call with index 2 finds nothing more on the object, moves to the prototype and returns
        // with index 1 there.
        current = current->getDelegate();
        object = current->toAtom();
        next = current->nextNameIndex(0);
    }
    // The whole prototype chain is used up. Null in object lets the loop drop its reference, and 0
    // makes the pair ready for a new start.
    if (next == 0) {
        object = nullObjectAtom;
        index = 0;
        return false;
    }
    index = next;
    return true;
}

// Other instruction support.

Atom MethodEnv::getDescendants(Atom object, const Multiname* name)
{
    if (!isObject(object)) {
        throwScriptError(m_toplevel, ScriptErrorClass::TypeError, kDescendantsNotSupportedError,
            coreOf(this)->atomToErrorString(object));
    }
    return objectOf(object)->getDescendants(*name);
}

void MethodEnv::checkFilter(Atom value)
{
    // XML and XMLList values pass; anything else, other objects included, ends in a TypeError.
    if (AvmCore::atomToXML(value) || AvmCore::atomToXMLList(value))
        return;
    throwScriptError(
        m_toplevel, ScriptErrorClass::TypeError, kFilterNotSupportedError, coreOf(this)->atomToErrorString(value));
}

Atom MethodEnv::deleteProperty(Atom object, const Multiname* name)
{
    AvmCore* core = coreOf(this);
    // A value that is not an object raises a ReferenceError, unlike a fixed member of an object,
    // which gives false further down.
    if (!isObject(object)) {
        throwScriptError(m_toplevel, ScriptErrorClass::ReferenceError, kDeleteSealedError,
            core->multinameToErrorString(name), core->atomToErrorString(object));
    }
    ScriptObject* target = objectOf(object);
    Binding binding = bindingOf(m_toplevel, target->traits(), name);
    if (binding.kind() != BindingKind::None) {
        // Methods of XML values in the public namespace are really their properties.
        bool xmlMethod = binding.kind() == BindingKind::Method
            && (AvmCore::atomToXML(object) || AvmCore::atomToXMLList(object)) && name->singleNamespace()
            && name->singleNamespace()->isPublic();
        // A slot, accessor or ordinary method is fixed by its type and cannot be deleted. For an
        // XML value whose type binds a public method of that name, the request goes on to
        // deleteMultinameProperty instead.
        if (!xmlMethod)
            return falseAtom;
    }
    return target->deleteMultinameProperty(*name) ? trueAtom : falseAtom;
}

// Script environments.

void ScriptEnv::setGlobal(ScriptObject* global)
{
    m_global = global;
}

// Returns the script's global object, creating it and running the initializer the first time.
// Later calls return the stored object.
ScriptObject* ScriptEnv::initGlobal()
{
    if (m_global)
        return m_global;
    AvmCore* core = coreOf(this);
    VTable* table = vtable();
    table->resolve(abcEnv());
    ScriptObject* global = newPlainObject(core, table->traits(), objectPrototypeOf(m_toplevel));
    // Stored before the initializer runs: a lookup from inside it that leads back to this script
    // gets the same global, perhaps not fully set up, instead of starting the initializer again.
    setGlobal(global);
    // Entry 0 of the scope is where findProperty looks for the global, so it must be filled before
    // any code of the script runs.
    if (table->scope() && table->scope()->size() > 0)
        table->scope()->setValue(0, global->toAtom());
    // A throwing initializer leaves no global behind, so that the next lookup runs it again.
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::Transparent);
    // setjmp returns 0 on the direct path and another value after a throw. The handler reads just
    // core and this, both fixed before the setjmp, so their values still hold after the jump. The
    // exception is thrown on, not swallowed.
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        Exception* exception = core->pendingException();
        setGlobal(nullptr);
        core->throwException(exception);
    }
    Atom receiver[1] = { global->toAtom() };
    invoke(0, receiver);
    // The frame lies on this function's stack, so it has to be closed before the function returns.
    frame.endTry();
    return global;
}

} // namespace pondrak

namespace pondrak {

namespace {

} // namespace

// Accesses of the base class.

Atom MethodEnv::callSuper(const Multiname* name, int32_t argc, Atom* argv)
{
    // The base comes from the running method's own table, not from the receiver's. If C extends B
    // extends A, a super call in a method of B on a C instance reaches the member of A; the
    // receiver's table would lead back to B.
    VTable* base = vtable() ? vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = m_toplevel->getBinding(traits, *name);
    Atom receiver = argv[0];
    Atom function;
    // The cases that throw have no break: they rely on throwReferenceError not returning. A method
    // is invoked straight away, while slots and getters first yield a value that is called after
    // the switch.
    switch (binding.kind()) {
    case BindingKind::Method:
        return methodEnvAt(m_toplevel, base, binding.index())->invoke(argc, argv);
    case BindingKind::Var:
    case BindingKind::Const:
        function = receiverObject(receiver)->getSlotAtom(binding.index());
        break;
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom getterArgs[1] = { receiver };
        function = methodEnvAt(m_toplevel, base, binding.index())->invoke(0, getterArgs);
        break;
    }
    case BindingKind::Setter:
        m_toplevel->throwReferenceError(kWriteOnlyError, name, traits);
    default:
        m_toplevel->throwReferenceError(kMethodNotFoundError, name, traits);
    }
    // Only a slot or a getter leads here, and its value may be anything, so it is tested before
    // the call. It is called with the same argv, receiver included.
    if (!isObject(function)) {
        throwScriptError(m_toplevel, ScriptErrorClass::TypeError, kCallOfNonFunctionError,
            coreOf(this)->multinameToErrorString(name));
    }
    return objectOf(function)->call(argc, argv);
}

Atom MethodEnv::getSuper(Atom object, const Multiname* name)
{
    VTable* base = vtable() ? vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = m_toplevel->getBinding(traits, *name);
    switch (binding.kind()) {
    case BindingKind::Method: {
        // A method read through super becomes a closure bound to the receiver. It holds the
        // environment of the base class, so calling it later still runs the base version and not
        // an override.
        MethodEnv* env = methodEnvAt(m_toplevel, base, binding.index());
        MethodClosureFactory* closures = m_toplevel->methodClosureClass();
        if (!closures)
            m_toplevel->throwNotImplementedError("MethodClosure");
        return closures->createBoundMethod(env, object)->toAtom();
    }
    case BindingKind::Var:
    case BindingKind::Const:
        return receiverObject(object)->getSlotAtom(binding.index());
    case BindingKind::Getter:
    case BindingKind::GetSet: {
        Atom argv[1] = { object };
        return methodEnvAt(m_toplevel, base, binding.index())->invoke(0, argv);
    }
    case BindingKind::Setter:
        m_toplevel->throwReferenceError(kWriteOnlyError, name, traits);
    default:
        m_toplevel->throwReferenceError(kReadSealedError, name, traits);
    }
}

void MethodEnv::setSuper(Atom object, const Multiname* name, Atom value)
{
    VTable* base = vtable() ? vtable()->base() : nullptr;
    Traits* traits = base ? base->traits() : nullptr;
    Binding binding = m_toplevel->getBinding(traits, *name);
    switch (binding.kind()) {
    case BindingKind::Method:
        m_toplevel->throwReferenceError(kCannotAssignToMethodError, name, traits);
    case BindingKind::Var:
        receiverObject(object)->coerceAndSetSlotAtom(binding.index(), value);
        return;
    // Constants are refused here in every method, the initializer included; initProperty is the
    // path that may write them.
    case BindingKind::Const:
    case BindingKind::Getter:
        m_toplevel->throwReferenceError(kConstWriteError, name, traits);
    case BindingKind::Setter:
    case BindingKind::GetSet: {
        // An accessor pair takes two neighbouring entries, the getter at the index and the setter
        // right after it. With index 6 the getter is entry 6 and the setter entry 7, and a
        // property with just a setter keeps it at index + 1 too.
        Atom argv[2] = { object, value };
        methodEnvAt(m_toplevel, base, binding.index() + 1)->invoke(1, argv);
        return;
    }
    default:
        m_toplevel->throwReferenceError(kWriteSealedError, name, traits);
    }
}

ScriptObject* MethodEnv::receiverObject(Atom receiver)
{
    if (!isObject(receiver))
        throwNullOrUndefined(receiver);
    return objectOf(receiver);
}

// Other instruction support.

void MethodEnv::initProperty(Atom object, const Multiname* name, Atom value, VTable* table)
{
    // The caller's table, if given, decides the type; otherwise it is the type of the value.
    // Constants get the special treatment below, all other bindings are written as by an ordinary
    // assignment.
    Traits* traits = table ? table->traits() : m_toplevel->toTraits(object);
    Traits* declarer = nullptr;
    Binding binding = m_toplevel->findBindingAndDeclarer(traits, *name, declarer);
    if (binding.kind() != BindingKind::Const) {
        m_toplevel->setPropertyBound(object, *name, value, table ? table : m_toplevel->vtableOf(object), binding);
        return;
    }
    // A constant is written once, by the initializer of the type that declares it. The
    // declarer found may be the object's own type when its tables record none: the constant
    // then belongs to the most basal type that binds the name the same way, whose
    // initializer also runs while a subclass instance is built.
    while (declarer && declarer->init != m_method && declarer->base()
        && m_toplevel->getBinding(declarer->base(), *name).word == binding.word)
        declarer = declarer->base();
    // Say A declares a constant and B extends A. While A's initializer runs on a B instance, the
    // declarer may be found as B; the loop moves to A, as A binds the name with the same word, and
    // A's init is this method, so the write goes through. From any other method it fails.
    if (!declarer || declarer->init != m_method)
        m_toplevel->throwReferenceError(kConstWriteError, name, traits);
    receiverObject(object)->coerceAndSetSlotAtom(binding.index(), value);
}

namespace {

// A non-negative integral index that an element access takes as it is.
bool isElementIndex(double index)
{
    // The range is tested first because casting a double outside the range of uint32_t is
    // undefined. NaN fails the first comparison. 3.0 passes, while 2.5 becomes 2 in the cast and
    // fails the last one.
    return index >= 0 && index <= 4294967295.0 && index == double(uint32_t(index));
}

} // namespace

Atom MethodEnv::getPropertyInt(Atom object, int32_t index)
{
    // A negative index is no element: -1 is looked up as the property named "-1". Primitives take
    // the path by name as well, through the table of their type.
    if (index >= 0 && isObject(object))
        return objectOf(object)->getUintProperty(uint32_t(index));
    return getIndexedByName(object, coreOf(this)->intToString(index));
}

Atom MethodEnv::getPropertyUint(Atom object, uint32_t index)
{
    if (isObject(object))
        return objectOf(object)->getUintProperty(index);
    return getIndexedByName(object, coreOf(this)->uintToString(index));
}

Atom MethodEnv::getPropertyDouble(Atom object, double index)
{
    // An integral double such as 3.0 reaches the same element as the integer 3; 2.5 or NaN is
    // turned into its string and looked up by name.
    if (isElementIndex(index))
        return getPropertyUint(object, uint32_t(index));
    return getIndexedByName(object, coreOf(this)->doubleToString(index));
}

void MethodEnv::setPropertyInt(Atom object, int32_t index, Atom value)
{
    if (index >= 0 && isObject(object))
        return objectOf(object)->setUintProperty(uint32_t(index), value);
    setIndexedByName(object, coreOf(this)->intToString(index), value);
}

void MethodEnv::setPropertyUint(Atom object, uint32_t index, Atom value)
{
    if (isObject(object))
        return objectOf(object)->setUintProperty(index, value);
    setIndexedByName(object, coreOf(this)->uintToString(index), value);
}

void MethodEnv::setPropertyDouble(Atom object, double index, Atom value)
{
    if (isElementIndex(index))
        return setPropertyUint(object, uint32_t(index), value);
    setIndexedByName(object, coreOf(this)->doubleToString(index), value);
}

Atom MethodEnv::getIndexedByName(Atom object, String* name)
{
    AvmCore* core = coreOf(this);
    // The digits are interned and looked up in the public namespace, so a numeric index finds the
    // same property as its written form.
    Multiname multiname(publicNamespaceOf(this), core->internString(name));
    return m_toplevel->getProperty(object, multiname, m_toplevel->vtableOf(object));
}

void MethodEnv::setIndexedByName(Atom object, String* name, Atom value)
{
    AvmCore* core = coreOf(this);
    Multiname multiname(publicNamespaceOf(this), core->internString(name));
    // Reads of a primitive may go to its type, but a write has nowhere to be kept and raises a
    // ReferenceError.
    if (!isObject(object))
        m_toplevel->throwReferenceError(kWriteSealedError, &multiname, m_toplevel->toTraits(object));
    m_toplevel->setProperty(object, multiname, value, m_toplevel->vtableOf(object));
}

// Activations and scope objects.

VTable* MethodEnv::activationTable()
{
    // Built at the first call that needs it and then reused. Null means that the method needs no
    // activation or that its traits or block are missing; that result is not cached.
    if (m_activationTable || !m_method->hasFlag(methodflag::kNeedActivation))
        return m_activationTable;
    Traits* traits = m_method->activationTraits;
    AbcEnv* blockEnv = abcEnv();
    if (!traits || !blockEnv)
        return nullptr;
    resolveTraits(traits);
    // An activation type holds variables only; one that declares methods makes the bytecode
    // corrupt.
    if (traits->methodCount() > 0)
        throwScriptError(m_toplevel, ScriptErrorClass::VerifyError, kCorruptAbcError);
    Traits* objectType = objectTypeOf(this);
    VTable* objectTable = objectType ? m_toplevel->vtableOfTraits(objectType) : nullptr;
    VTable* table = blockEnv->adopt(std::make_unique<VTable>(traits, objectTable, m_toplevel));
    // The activation's initializer runs in the method's scope, seen as the activation's own.
    if (m_scope && m_scope->scopeTypes()) {
        // The new chain copies no values of its own: it extends the method's scope with an empty
        // list of captured entries and is tied to the activation's type.
        const ScopeTypeChain* types = m_scope->scopeTypes();
        auto activationTypes = ScopeTypeChain::create(traits, types, {}, nullptr, nullptr);
        ScopeChain* scope = blockEnv->adopt(
            std::make_unique<ScopeChain>(table, blockEnv, activationTypes, m_scope, m_scope->defaultXmlNamespace()));
        table->setScope(scope);
    }
    table->resolve(blockEnv);
    // Stored after resolve, so a resolve that throws leaves the cache empty and the next call
    // builds the table anew.
    m_activationTable = table;
    return table;
}

ScriptObject* MethodEnv::newActivation()
{
    VTable* table = activationTable();
    if (!table)
        throwScriptError(m_toplevel, ScriptErrorClass::VerifyError, kCorruptAbcError);
    PseudoFrame making(coreOf(this), "[activation-object]");
    ScriptObject* activation = newPlainObject(coreOf(this), table->traits(), nullptr);
    making.leave();
    return activation;
}

ScriptObject* MethodEnv::newActivationAndInit()
{
    ScriptObject* activation = newActivation();
    // The cached table can be read without a test, because newActivation has just filled it or
    // thrown.
    if (MethodEnv* init = m_activationTable->init()) {
        Atom argv[1] = { activation->toAtom() };
        init->invoke(0, argv);
    }
    return activation;
}

ScriptObject* MethodEnv::newCatchObject(Traits* traits)
{
    Traits* objectType = objectTypeOf(this);
    // A catch without a type of its own uses an ordinary Object instance. If the Object class is
    // not there, a bare object without a prototype takes its place.
    if (!traits || traits == objectType) {
        if (ClassClosure* objectClass = m_toplevel->objectClass())
            return objectClass->newInstance();
        return newPlainObject(coreOf(this), objectType, nullptr);
    }
    resolveTraits(traits);
    return newPlainObject(coreOf(this), traits, nullptr);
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
        // The pointer comparison needs withBase to point into the scopes array. With 3 values and
        // withBase at scopes[1], the entries 1 and 2 become with-scopes.
        bool isWith = withBase && &scopes[i] >= withBase;
        captured.push_back({ isObject(scopes[i]) ? objectOf(scopes[i])->traits() : nullptr, isWith });
    }
    const ScopeTypeChain* outerTypes = outer ? outer->scopeTypes() : nullptr;
    auto types = ScopeTypeChain::create(table->traits(), outerTypes, captured, nullptr, nullptr);
    ScopeChain* scope = blockEnv->adopt(std::make_unique<ScopeChain>(
        table, blockEnv, std::move(types), outer, outer ? outer->defaultXmlNamespace() : nullptr));
    // Captured values follow the outer ones: with an outer size of 2, three values land in entries
    // 2, 3 and 4.
    int32_t outerSize = outer ? outer->size() : 0;
    for (int32_t i = 0; i < scopeCount; ++i)
        scope->setValue(outerSize + i, scopes[i]);
    return scope;
}

} // namespace

ScriptObject* MethodEnv::newFunction(MethodInfo* method, const Atom* scopes, int32_t scopeCount, const Atom* withBase)
{
    AvmCore* core = coreOf(this);
    FunctionFactory* factory = ExecutionManager::of(core)->functionFactory(m_toplevel);
    AbcEnv* blockEnv = abcEnv();
    if (!factory || !blockEnv)
        m_toplevel->throwNotImplementedError("Function");
    // A function's method belongs to the function type, whose table it runs under.
    VTable* functionTable = factory->functionVTable();
    if (!functionTable || !method->bindTo(functionTable->traits()))
        throwScriptError(m_toplevel, ScriptErrorClass::VerifyError, kCorruptAbcError);
    ScopeChain* scope = capturingScope(blockEnv, functionTable, m_scope, scopes, scopeCount, withBase);
    FunctionEnv* env = blockEnv->newMethodEnv(method, m_toplevel, scope, AbcEnv::EnvKind::Function)->asFunctionEnv();
    // The block keeps the first environment of each method.
    blockEnv->registerMethodEnv(env);
    ScriptObject* function = factory->createFunction(env);
    // Links the environment back to its closure; createArguments reads this link for the callee.
    env->setFunction(function);
    return function;
}

ClassClosure* MethodEnv::newClass(
    Traits* classTraits, Atom baseClass, const ScopeChain* outer, const Atom* scopes, int32_t scopeCount)
{
    Traits* instanceTraits = classTraits->instanceTraits();
    Traits* instanceBase = instanceTraits ? instanceTraits->base() : nullptr;
    AbcEnv* blockEnv = abcEnv();
    LoaderCore* loader = blockEnv ? blockEnv->pool()->core() : nullptr;
    // Object and Class exist before any script runs.
    if (loader && instanceTraits && instanceTraits == loader->objectType)
        return m_toplevel->builtinClass(BuiltinClassId::Object);
    if (loader && instanceTraits && instanceTraits == loader->classType)
        return m_toplevel->builtinClass(BuiltinClassId::Class);
    PseudoFrame making(coreOf(this), "[newclass]");
    ClassClosure* base = nullptr;
    // A missing base class is right only for a type that has no base. Otherwise the null or
    // undefined value is reported.
    if (isNullOrUndefined(baseClass)) {
        if (instanceBase)
            throwNullOrUndefined(baseClass);
    } else {
        // The class passed at run time must be the very one the instance type was declared with.
        // Were another accepted, the instance table would be built on a base table that does not
        // fit its traits.
        if (m_toplevel->instanceTraitsOfClass(baseClass) != instanceBase)
            throwScriptError(m_toplevel, ScriptErrorClass::VerifyError, kNewClassBaseError);
        base = static_cast<ClassClosure*>(objectOf(baseClass)->asClassObject());
    }
    if (!blockEnv)
        throwScriptError(m_toplevel, ScriptErrorClass::VerifyError, kCorruptAbcError);
    ClassClosure* classClass = m_toplevel->builtinClass(BuiltinClassId::Class);
    VTable* instances
        = blockEnv->adopt(std::make_unique<VTable>(instanceTraits, base ? base->ivtable() : nullptr, m_toplevel));
    VTable* table = blockEnv->adopt(
        std::make_unique<VTable>(classTraits, classClass ? classClass->ivtable() : nullptr, m_toplevel));
    table->setInstanceTable(instances);
    // The class runs in the outer scope and the captured values; its instances see the class
    // object too, in one more entry.
    ScopeChain* classScope = capturingScope(blockEnv, table, outer, scopes, scopeCount);
    auto instanceTypes = ScopeTypeChain::create(instanceTraits, classScope->scopeTypes(), {}, classTraits, nullptr);
    ScopeChain* instanceScope = blockEnv->adopt(std::make_unique<ScopeChain>(
        instances, blockEnv, std::move(instanceTypes), classScope, classScope->defaultXmlNamespace()));
    // Both scopes are attached before the tables are resolved and before anything runs, since the
    // initializer executes in the class scope.
    table->setScope(classScope);
    instances->setScope(instanceScope);
    instances->resolve(blockEnv);
    table->resolve(blockEnv);
    m_toplevel->registerVTable(instances, instanceTraits);
    m_toplevel->registerVTable(table, classTraits);

    CreateClassClosureProc create
        = classTraits->createClassClosure ? classTraits->createClassClosure : ClassClosure::createClassClosure;
    ClassClosure* cls = create(table);
    // A native class whose procedure makes no prototype gets a plain object as the others do.
    if (!cls->prototypePtr())
        cls->createVanillaPrototype();
    // Linking the prototypes gives instances the dynamic properties of the base class's prototype.
    // A class without a base keeps the delegate its prototype was made with.
    if (ScriptObject* prototype = cls->prototypePtr(); prototype && base)
        prototype->setDelegate(base->prototypePtr());
    // Fills the extra entry with the class object. With an outer size of 1 and 2 captured values
    // the class scope has 3 entries and the instance scope 4, so the class goes to entry 3. It
    // must be there before the initializer below, which may already create instances.
    instanceScope->setValue(instanceScope->size() - 1, cls->toAtom());
    if (classClass)
        cls->setDelegate(classClass->prototypePtr());
    if (MethodEnv* init = table->init()) {
        Atom argv[1] = { cls->toAtom() };
        init->invoke(0, argv);
    }
    making.leave();
    return cls;
}

} // namespace pondrak
