#include "vm/library/CoreClasses.h"

#include "abc/corelib.h"
#include "gc/GC.h"
#include "gc/GCRoot.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ExecMgr.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/PlainObject.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"
#include "vm/library/Errors/StandardErrorNatives.h"
#include "vm/library/Math/MathNatives.h"
#include "vm/library/NativeToplevel.h"
#include "vm/library/NotImplemented.h"
#include "vm/library/CompiledSupport.h"
#include "vm/library/Number/NumberNatives.h"

namespace pondrak {

namespace {

// The class initializer of each class whose natives exist.
int32_t classInitializerOf(BuiltinClassId id)
{
    switch (id) {
    case BuiltinClassId::Math:
        return corelib::methodIndex_Math_cinit;
    case BuiltinClassId::Number:
        return corelib::methodIndex_Number_cinit;
    case BuiltinClassId::Int:
        return corelib::methodIndex_int_cinit;
    case BuiltinClassId::Uint:
        return corelib::methodIndex_uint_cinit;
    case BuiltinClassId::Error:
        return corelib::methodIndex_Error_cinit;
#define GLIMT_STANDARD_ERROR_CINIT(Name)                                                                               \
    case BuiltinClassId::Name:                                                                                         \
        return corelib::methodIndex_##Name##_cinit;
        GLIMT_STANDARD_ERRORS(GLIMT_STANDARD_ERROR_CINIT)
#undef GLIMT_STANDARD_ERROR_CINIT
    default:
        return -1;
    }
}

String* constantString(AvmCore* core, const char* text)
{
    return core->internConstantStringLatin1(text);
}

} // namespace

CoreClasses::CoreClasses(LibraryToplevel* toplevel)
    : m_toplevel(toplevel)
    , m_objectNatives(toplevel, &m_model)
{
    grumel::GC* gc = toplevel->core()->gc();
    m_classesRoot = std::make_unique<grumel::GCRoot>(gc, m_classes, sizeof m_classes);
    m_prototypeRoot = std::make_unique<grumel::GCRoot>(gc, &m_objectPrototype, sizeof m_objectPrototype);
    m_functionPrototypeRoot = std::make_unique<grumel::GCRoot>(gc, &m_functionPrototype, sizeof m_functionPrototype);
}

ScriptObject* CoreClasses::objectPrototype()
{
    // Made on first use: Object's type is wired by the toplevel's bootstrap, after this.
    if (m_objectPrototype)
        return m_objectPrototype;
    // Object's class object comes from the toplevel's bootstrap; a toplevel without one
    // gets a prototype of its own.
    ClassClosure* objectClass = m_toplevel->bootstrappedClass(BuiltinClassId::Object);
    m_objectPrototype
        = objectClass && objectClass->prototypePtr() ? objectClass->prototypePtr() : newPlainObject(nullptr);
    m_objectPrototype->incrementRef();
    // FIXME: the top level's initializer calls Object._init; until it is built, the first use
    // of Object.prototype does, which initToplevel makes.
    Atom argv[1] = { objectClass ? objectClass->toAtom() : nullObjectAtom };
    methodEnv(corelib::methodIndex_Object_static_private_init)->invoke(0, argv);
    return m_objectPrototype;
}

CoreClasses::~CoreClasses() = default;

ClassClosure* CoreClasses::classOf(BuiltinClassId id)
{
    ClassClosure*& slot = m_classes[size_t(id)];
    if (slot)
        return slot;
    // Once the script that defines the class has run, its class object is the only one; a
    // toplevel that runs the scripts runs it now.
    ClassClosure* bound = m_toplevel->runsScriptInitializers() ? m_toplevel->bootstrappedClass(id)
                                                               : m_toplevel->scriptBoundClass(id);
    if (bound) {
        bound->incrementRef();
        slot = bound;
        return bound;
    }
    if (isScriptCreatedClass(id))
        return makeScriptClass(id);
    ClassClosure* made = makeClass(id);
    if (!made)
        return nullptr;
    made->incrementRef();
    // The class is in its slot before its initializer runs, which may ask for it.
    slot = made;
    made->setPrototypePtr(makePrototype(id));
    if (int32_t initializer = classInitializerOf(id); initializer >= 0) {
        Atom argv[1] = { made->toAtom() };
        methodEnv(uint32_t(initializer))->invoke(0, argv);
    }
    return made;
}

namespace {

// A class object of native type T over its class's dispatch table, with room for the slots
// its class type declares.
template <typename T, typename... Arguments> ClassClosure* newClassObject(VTable* cvtable, Arguments... arguments)
{
    void* memory = ScriptObject::allocInstance(cvtable->toplevel()->core()->gc(), cvtable->traits(), sizeof(T));
    return new (memory) T(arguments..., cvtable);
}

} // namespace

bool CoreClasses::isScriptCreatedClass(BuiltinClassId id)
{
    return id == BuiltinClassId::Array || id == BuiltinClassId::Vector || id == BuiltinClassId::VectorObject
        || id == BuiltinClassId::VectorInt || id == BuiltinClassId::VectorUint || id == BuiltinClassId::VectorDouble;
}

ClassClosure* CoreClasses::makeScriptClass(BuiltinClassId id)
{
    // FIXME: the top level's initializer creates these classes once it runs; until then the
    // first use creates each the way it would, over Object and bound in the global's slot, so
    // that the arrays of newarray, rest and arguments exist in every host.
    ClassClosure* bootstrapped = m_toplevel->bootstrappedClass(id);
    if (bootstrapped)
        return bootstrapped;
    MethodEnv* env = m_toplevel->entryPoint();
    ScriptObject* global = m_toplevel->tables().objects.global;
    ClassClosure* object = m_toplevel->bootstrappedClass(BuiltinClassId::Object);
    if (!env || !global || !object)
        return nullptr;
    ClassClosure* made = createScriptClass(env, global, uint32_t(id), object);
    made->incrementRef();
    m_classes[size_t(id)] = made;
    return made;
}

ClassClosure* CoreClasses::makeClass(BuiltinClassId id)
{
    PoolObject* pool = static_cast<LibraryAvmCore*>(m_toplevel->core())->builtinPool();
    // The class type gives the class object its type (Class's subtype) and its slots.
    auto makeTable = [&] {
        m_classTables.push_back(
            std::make_unique<VTable>(pool->classes[size_t(id)], m_toplevel->tables().classInstances.get(), m_toplevel));
        return m_classTables.back().get();
    };
    Traits* traits = instanceTraitsOf(id);
    LibraryToplevel* toplevel = m_toplevel;
    switch (id) {
    case BuiltinClassId::Math:
        return newClassObject<MathClass>(makeTable(), toplevel);
    case BuiltinClassId::Number:
        return newClassObject<NumberClass>(makeTable(), toplevel);
    case BuiltinClassId::Int:
        return newClassObject<IntClass>(makeTable(), toplevel);
    case BuiltinClassId::Uint:
        return newClassObject<UIntClass>(makeTable(), toplevel);
    case BuiltinClassId::Error:
        return newClassObject<ErrorClass>(makeTable(), toplevel, traits);
#define GLIMT_STANDARD_ERROR_CLASS(Name)                                                                               \
    case BuiltinClassId::Name:                                                                                         \
        return newClassObject<Name##Class>(makeTable(), toplevel, id, traits);
        GLIMT_STANDARD_ERRORS(GLIMT_STANDARD_ERROR_CLASS)
#undef GLIMT_STANDARD_ERROR_CLASS
    default:
        return nullptr;
    }
}

ScriptObject* CoreClasses::makePrototype(BuiltinClassId id)
{
    // Error.prototype is itself an error, linked to Object.prototype; the other error classes'
    // prototypes are plain objects linked to Error.prototype.
    if (id == BuiltinClassId::Error) {
        ErrorObject* prototype = ErrorObject::create(instanceTraitsOf(id), m_toplevel->core());
        prototype->setDelegate(objectPrototype());
        return prototype;
    }
    if (standardErrorClassName(id))
        return newPlainObject(classOf(BuiltinClassId::Error)->prototypePtr());
    return newPlainObject(objectPrototype());
}

Traits* CoreClasses::instanceTraitsOf(BuiltinClassId id) const
{
    return static_cast<LibraryAvmCore*>(m_toplevel->core())->builtinPool()->instances[size_t(id)];
}

MethodEnv* CoreClasses::methodEnv(uint32_t methodIndex)
{
    std::unique_ptr<MethodEnv>& env = m_envs[methodIndex];
    if (!env) {
        MethodInfo* method
            = static_cast<LibraryAvmCore*>(m_toplevel->core())->builtinPool()->methods[methodIndex].get();
        env = std::make_unique<MethodEnv>(method, m_toplevel, nullptr);
        installEntries(env.get());
    }
    return env.get();
}

FunctionObject* CoreClasses::makeFunction(MethodEnv* env, ScriptObject* delegate)
{
    Traits* functionTraits = instanceTraitsOf(BuiltinClassId::Function);
    void* memory = ScriptObject::allocInstance(m_toplevel->core()->gc(), functionTraits, sizeof(FunctionObject));
    auto* function = new (memory) FunctionObject(functionTraits, m_toplevel, this, env);
    function->setDelegate(delegate);
    // Instances that new makes delegate to a prototype of the function's own.
    function->setPrototypePtr(newPlainObject(objectPrototype()));
    return function;
}

FunctionObject* CoreClasses::newFunction(uint32_t methodIndex)
{
    return makeFunction(methodEnv(methodIndex), functionPrototype());
}

ScriptObject* CoreClasses::functionPrototype()
{
    if (m_functionPrototype)
        return m_functionPrototype;
    // The prototype of every function is itself a function, one that does nothing.
    m_functionPrototype
        = makeFunction(methodEnv(corelib::methodIndex_Function_closure_emptyFunction), objectPrototype());
    m_functionPrototype->incrementRef();
    return m_functionPrototype;
}

VTable* CoreClasses::resolvedInstanceTable(InstanceTable& made, BuiltinClassId id, VTable* base)
{
    if (made.table)
        return made.table.get();
    ToplevelTables& tables = m_toplevel->tables();
    made.table = std::make_unique<VTable>(instanceTraitsOf(id), base, m_toplevel);
    // The class's own methods are natives: they run in the scope of Object's instances. The
    // resolved table is what late binding finds the methods of the instances through.
    const ScopeChain* outer = tables.objectScope.get();
    auto types
        = ScopeTypeChain::create(made.table->traits(), outer ? outer->scopeTypes() : nullptr, {}, nullptr, nullptr);
    made.scope = std::make_unique<ScopeChain>(
        made.table.get(), tables.abcEnv.get(), std::move(types), outer, outer ? outer->defaultXmlNamespace() : nullptr);
    made.table->setScope(made.scope.get());
    resolveVTable(made.table.get(), tables.abcEnv.get());
    return made.table.get();
}

VTable* CoreClasses::functionVTable()
{
    return resolvedInstanceTable(m_functionTable, BuiltinClassId::Function, m_toplevel->tables().objectInstances.get());
}

void CoreClasses::registerMethodClosures()
{
    if (m_methodClosures)
        return;
    resolvedInstanceTable(m_methodClosureTable, BuiltinClassId::MethodClosure, functionVTable());
    // The first method closure class of a toplevel is the one its late binding uses.
    m_methodClosures
        = std::make_unique<MethodClosureClass>(instanceTraitsOf(BuiltinClassId::MethodClosure), m_toplevel, this);
}

void CoreClasses::registerPrimitiveTables()
{
    static constexpr BuiltinClassId kPrimitiveClasses[] = { BuiltinClassId::Boolean, BuiltinClassId::Number,
        BuiltinClassId::Int, BuiltinClassId::Uint, BuiltinClassId::String, BuiltinClassId::Namespace };
    static_assert(std::size(kPrimitiveClasses) == sizeof m_primitiveTables / sizeof(InstanceTable));
    // Their instances are no objects and no class of theirs makes them, so no class object
    // brings these tables; each type extends Object.
    for (size_t i = 0; i < std::size(kPrimitiveClasses); ++i)
        resolvedInstanceTable(m_primitiveTables[i], kPrimitiveClasses[i], m_toplevel->tables().objectInstances.get());
}

ScriptObject* CoreClasses::createFunction(FunctionEnv* env)
{
    FunctionObject* function = makeFunction(env, functionPrototype());
    // prototype.constructor is the function, hidden from for..in as the language's own
    // constructor links are.
    ScriptObject* prototype = function->prototypePtr();
    Atom constructor = constantString(m_toplevel->core(), "constructor")->toAtom();
    prototype->setAtomProperty(constructor, function->toAtom());
    prototype->setAtomPropertyIsEnumerable(constructor, false);
    return function;
}

ScriptObject* CoreClasses::newPlainObject(ScriptObject* prototype)
{
    Traits* objectTraits = m_toplevel->tables().objectInstances->traits();
    return PlainObject::createPlain(m_toplevel->core()->gc(), objectTraits, prototype);
}

Atom CoreClasses::enter(MethodEnv* env, int32_t argc, Atom* argv)
{
    return env->invoke(argc, argv);
}

Atom CoreClasses::enterWithArray(MethodEnv* env, Atom receiver, Atom array)
{
    return m_toplevel->core()->execMgr()->invokeWithArray(
        env, receiver, static_cast<ScriptObject*>(atomPointer(array)));
}

bool CoreClasses::isArray(Atom value)
{
    return atomKind(value) == kObjectType && value > nullObjectAtom
        && static_cast<ScriptObject*>(atomPointer(value))->asArray();
}

Atom CoreClasses::globalObjectOf(MethodEnv* env)
{
    // A function that newfunction made runs in the scope it was defined in, whose first
    // value is its script's global object.
    if (const ScopeChain* scope = env ? env->scope() : nullptr; scope && scope->size() > 0)
        return scope->value(0);
    // The core library's functions are defined by its last script, the top level.
    MethodEnv* entry = m_toplevel->entryPoint();
    ScriptEnv* script = entry ? entry->asScriptEnv() : nullptr;
    ScriptObject* global = script ? script->global() : nullptr;
    return global ? global->toAtom() : nullObjectAtom;
}

Atom CoreClasses::coerceToReceiverType(MethodEnv*, Atom receiver)
{
    // The prototype functions of the core library take any receiver.
    return receiver;
}

Atom CoreClasses::newInstanceOf(FunctionObject* function)
{
    Atom prototype = function->get_prototype();
    bool isObject = atomKind(prototype) == kObjectType && prototype > nullObjectAtom;
    return newPlainObject(isObject ? static_cast<ScriptObject*>(atomPointer(prototype)) : objectPrototype())->toAtom();
}

Atom CoreClasses::createEmptyFunction()
{
    return newFunction(corelib::methodIndex_Function_closure_emptyFunction)->toAtom();
}

// The object model of Object's natives.

bool CoreClasses::Model::bindsPublicly(Traits* traits, String* name)
{
    Toplevel* toplevel = m_classes->m_toplevel;
    Multiname multiname(toplevel->core()->findPublicNamespace(), name);
    return traits && toplevel->getBinding(traits, multiname).kind() != BindingKind::None;
}

bool CoreClasses::Model::bindsPublicly(ScriptObject* object, String* name)
{
    return bindsPublicly(object->traits(), name);
}

bool CoreClasses::Model::builtinBindsPublicly(BuiltinClassId id, String* name)
{
    return bindsPublicly(m_classes->instanceTraitsOf(id), name);
}

bool CoreClasses::Model::hasAtomProperty(ScriptObject* object, Atom name)
{
    return object->hasAtomProperty(name);
}

bool CoreClasses::Model::getAtomPropertyIsEnumerable(ScriptObject* object, Atom name)
{
    return object->getAtomPropertyIsEnumerable(name);
}

void CoreClasses::Model::setAtomPropertyIsEnumerable(ScriptObject* object, Atom name, bool enumerable)
{
    object->setAtomPropertyIsEnumerable(name, enumerable);
}

String* CoreClasses::Model::formatObjectString(ScriptObject* object)
{
    return object->formatObjectString();
}

Atom CoreClasses::Model::prototypeLink(ScriptObject* object)
{
    ScriptObject* delegate = object->getDelegate();
    return delegate ? delegate->toAtom() : nullObjectAtom;
}

Atom CoreClasses::Model::builtinPrototype(BuiltinClassId id)
{
    ScriptObject* prototype = m_classes->m_toplevel->builtinClass(id)->prototypePtr();
    return prototype ? prototype->toAtom() : nullObjectAtom;
}

Atom CoreClasses::Model::newPlainObject()
{
    return m_classes->newPlainObject(m_classes->objectPrototype())->toAtom();
}

// The layer under the compiled halves.

CoreClasses& coreClassesOf(MethodEnv* env)
{
    auto* toplevel = dynamic_cast<LibraryToplevel*>(env->toplevel());
    if (!toplevel)
        throwNotImplemented("Toplevel");
    return toplevel->coreClasses();
}

ClassClosure* builtinClassOf(MethodEnv* env, BuiltinClassId id)
{
    return env->toplevel()->builtinClass(id);
}

Atom prototypeAtomOf(MethodEnv* env, BuiltinClassId id)
{
    ScriptObject* prototype = builtinClassOf(env, id)->prototypePtr();
    // Atom 0 is no value at all: nothing compares strictly equal to it.
    return prototype ? prototype->toAtom() : Atom(0);
}

FunctionObject* installPrototypeFunction(
    MethodEnv* env, ScriptObject* prototype, const char* name, uint32_t methodIndex)
{
    FunctionObject* function = coreClassesOf(env).newFunction(methodIndex);
    setPrototypeProperty(env, prototype, name, function->toAtom());
    return function;
}

void setPrototypeProperty(MethodEnv* env, ScriptObject* prototype, const char* name, Atom value)
{
    if (!prototype)
        env->toplevel()->throwTypeError(kConvertNullError);
    prototype->setAtomProperty(constantString(env->toplevel()->core(), name)->toAtom(), value);
}

void setClassConstant(MethodEnv* env, ScriptObject* classObject, const char* name, Atom value)
{
    Binding binding = classObject->traits() ? classObject->traits()->findAnyNamespace(name) : Binding {};
    // A class type that does not declare the constant is not the type its class
    // initializer was compiled against.
    if (binding.kind() != BindingKind::Const && binding.kind() != BindingKind::Var)
        env->toplevel()->throwVerifyError(kCorruptAbcError);
    classObject->coerceAndSetSlotAtom(binding.index(), value);
}

void setClassConstant(MethodEnv* env, ScriptObject* classObject, const char* name, double value)
{
    setClassConstant(env, classObject, name, env->toplevel()->core()->doubleToAtom(value));
}

void setMathConstants(MethodEnv* env, ClassClosure* classObject)
{
    setClassConstant(env, classObject, "E", 2.718281828459045);
    setClassConstant(env, classObject, "LN10", 2.302585092994046);
    setClassConstant(env, classObject, "LN2", 0.6931471805599453);
    setClassConstant(env, classObject, "LOG10E", 0.4342944819032518);
    setClassConstant(env, classObject, "LOG2E", 1.4426950408889634);
    setClassConstant(env, classObject, "PI", 3.141592653589793);
    setClassConstant(env, classObject, "SQRT1_2", 0.7071067811865476);
    setClassConstant(env, classObject, "SQRT2", 1.4142135623730951);
}

void dontEnumPrototype(ScriptObject* object)
{
    // The names as a for..in lists them: the object's own, then its prototype chain's.
    for (ScriptObject* o = object; o; o = o->getDelegate())
        forEachEnumerableName(o, [&](Atom name) { object->setAtomPropertyIsEnumerable(name, false); });
}

void setPropertyIsEnumerable(MethodEnv* env, ScriptObject* object, const char* name, bool enumerable)
{
    object->setAtomPropertyIsEnumerable(constantString(env->toplevel()->core(), name)->toAtom(), enumerable);
}

String* coerceToString(MethodEnv* env, Atom value)
{
    return isNullOrUndefined(value) ? nullptr : env->toplevel()->core()->atomToString(value);
}

Atom getPublicProperty(MethodEnv* env, Atom object, const char* name)
{
    return env->toplevel()->getPublicProperty(object, constantString(env->toplevel()->core(), name));
}

} // namespace pondrak
