/*
 * Builds the first working state of a toplevel from the builtin pool: method tables, scopes, the
 * Object and Class class objects, the entry point's global and the script environments.
 * bootstrapToplevel makes and resolves the four tables of Object and Class, then either stops
 * after preparing the scripts, when there is no toplevel, or goes on to create heap objects and
 * run initializers. Everything made is owned by the caller's ToplevelTables, which the later steps
 * read back. Other builtin classes are found on demand through resolveBuiltinClass, which needs
 * the script environments registered first.
 */
#include "vm/exec/loading/ToplevelBootstrap.h"

#include "gc/GC.h"
#include "vm/core/AvmCore.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/core/BuiltinTraits.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ExecMgr.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/ScriptEnv.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <cstdlib>

namespace pondrak {

// These are defaulted here, where the includes make VTable and ScopeChain complete types, because
// destroying the unique_ptr elements needs their full definitions.
ScriptEnvironments::ScriptEnvironments() = default;
ScriptEnvironments::~ScriptEnvironments() = default;
ScriptEnvironments::ScriptEnvironments(ScriptEnvironments&&) noexcept = default;
ScriptEnvironments& ScriptEnvironments::operator=(ScriptEnvironments&&) noexcept = default;
ToplevelTables::ToplevelTables() = default;
ToplevelTables::~ToplevelTables() = default;

namespace {

// Searches for the class type whose instances have the given type, following the link from class
// to instance backwards. The result is null when the pool has no such class.
Traits* classTypeOf(PoolObject* pool, Traits* instanceType)
{
    for (Traits* classType : pool->classes) {
        if (classType && classType->instanceTraits() == instanceType)
            return classType;
    }
    return nullptr;
}

// Makes the table and scope of one script and appends its initializer's environment to
// out.scripts. The scope must be set before resolveVTable, and init() is read after it. If
// resolving faults, the table and scope stay in `out` without an entry in out.scripts.
VTable* scriptTable(
    AbcEnv* abcEnv, Traits* script, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out)
{
    // The table is held by unique_ptr, so the pointer returned stays valid when out.tables grows.
    out.tables.push_back(std::make_unique<VTable>(script, objectInstances, toplevel));
    VTable* table = out.tables.back().get();
    // The script's methods run with its global object as their one outer scope. Their
    // default XML namespace is the public one, so that E4X names and XML() work in scripts
    // that set none themselves; the core keeps that namespace alive.
    auto types = ScopeTypeChain::create(script, nullptr, {}, script, nullptr);
    // Scripts are also prepared without a toplevel; they then have no default XML namespace.
    Namespace* defaultXmlNamespace = toplevel ? toplevel->core()->findPublicNamespace() : nullptr;
    out.scopes.push_back(std::make_unique<ScopeChain>(table, abcEnv, types, nullptr, defaultXmlNamespace));
    table->setScope(out.scopes.back().get());
    resolveVTable(table, abcEnv);
    out.scripts.push_back(table->init());
    return table;
}

// The class object of a class table, made by the class's native procedure when it has one.
ClassClosure* newClassObject(VTable* cvtable)
{
    if (CreateClassClosureProc create = cvtable->traits()->createClassClosure)
        return create(cvtable);
    return new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable);
}

// Calls the initializer with the class object as receiver: argv[0] is the receiver, and the count
// of 0 says that no arguments follow it. A class without an initializer is skipped.
void runClassInitializer(ClassClosure* cls)
{
    if (MethodEnv* init = cls->vtable()->init()) {
        Atom argv[1] = { cls->toAtom() };
        init->invoke(0, argv);
    }
}

// Needs objects.global and scripts.entryPoint, so it can run only after prepareActionPool has
// succeeded.
void runEntryPoint(const ToplevelTables& out)
{
    Atom argv[1] = { out.objects.global->toAtom() };
    out.scripts.entryPoint->invoke(0, argv);
}

void tellExecutionManager(Toplevel* toplevel, AbcEnv* abcEnv)
{
    if (ExecMgr* manager = toplevel->core()->execMgr())
        manager->onAbcPrepared(toplevel, abcEnv);
}

// Object and Class cannot be made by each other before both exist: their class objects are
// made over the tables by hand, Object's first, so that Class's prototype can be an Object.
std::optional<AbcFault> makeClassObjects(LoaderCore* core, PoolObject* builtinPool, Toplevel* toplevel,
    ToplevelTables& out, BuiltinInitialization initialization)
{
    grumel::GC* gc = toplevel->core()->gc();
    ToplevelTables::Objects& objects = out.objects;
    // The root is given the address of `objects` inside `out`, so `out` has to stay where it is
    // while the root exists. It is set up before the first object is stored there, so that a
    // collection during the following allocations finds the objects already made.
    out.objectsRoot = std::make_unique<grumel::GCRoot>(gc, &objects, sizeof(objects));
    if (!out.abcEnv->domainEnv()) {
        out.domainEnv = std::make_unique<DomainEnv>(core->builtinDomain(), nullptr, toplevel);
        out.abcEnv->setDomainEnv(out.domainEnv.get());
    }
    // The class table exists before any class object, so that the class objects made here
    // and by the initializers find Object's and register themselves; its environment is the
    // entry point's, once that exists.
    objects.builtinClasses
        = BuiltinClassTable::create(gc, uint32_t(builtinPool->instances.size()), nullptr, resolveBuiltinClass);
    // While the table's environment is null, resolveBuiltinClass returns null, so until setEnv
    // below the table can supply just the classes entered directly.
    toplevel->setBuiltinClasses(objects.builtinClasses);

    ClassClosure* objectClass = newClassObject(out.objectClass.get());
    objects.objectClass = objectClass;
    objects.builtinClasses->setClassIfEmpty(BuiltinClassId::Object, objectClass);
    if (!objectClass->prototypePtr()) {
        // Object's prototype is the one object whose prototype chain ends at once.
        objectClass->setPrototypePtr(ClassClosure::createScriptObjectProc(objectClass));
    }
    ClassClosure* classClass = newClassObject(out.classClass.get());
    objects.classClass = classClass;
    objects.builtinClasses->setClassIfEmpty(BuiltinClassId::Class, classClass);
    if (!classClass->prototypePtr())
        classClass->createVanillaPrototype();
    ScriptObject* objectPrototype = objectClass->prototypePtr();
    ScriptObject* classPrototype = classClass->prototypePtr();
    // Both class objects delegate to Class's prototype, which delegates to Object's prototype,
    // where the chain ends. A property missing on the Object class object is thus looked for on
    // Class's prototype and then on Object's.
    classPrototype->setDelegate(objectPrototype);
    objectClass->setDelegate(classPrototype);
    classClass->setDelegate(classPrototype);
    objectClass->setPrototypeConstructor();
    classClass->setPrototypeConstructor();

    // The entry point's global object is the outermost scope of both classes and their
    // instances.
    Traits* script = builtinPool->scripts.back();
    ScriptObject* global = PlainObject::createPlain(gc, script, objectPrototype);
    objects.global = global;
    // The tables refer to these from outside the heap, where no write counts a reference:
    // without a count of their own, the collector's next reap of unreferenced objects would
    // free them.
    for (ScriptObject* object :
        { static_cast<ScriptObject*>(objectClass), static_cast<ScriptObject*>(classClass), global })
        object->incrementRef();
    // Object and Class are the global's first definitions: bound here, so that classes that
    // extend Object can be made before (or without) the rest of the entry point's work.
    for (ClassClosure* cls : { objectClass, classClass }) {
        // The slot is found by the name of the class's instance type. If the script has no
        // variable or constant of that name, the class object is left unbound here.
        Binding slot = script->findBinding(cls->ivtable()->traits()->qualifiedName);
        if (slot.kind() == BindingKind::Const || slot.kind() == BindingKind::Var)
            global->coerceAndSetSlotAtom(slot.index(), cls->toAtom());
    }
    // The scopes were made before these objects existed, so their values are filled in now,
    // outermost first. Object's class scope holds the global alone; Object's instances and the
    // Class class object see global, Object; instances of Class see global, Object, Class. The
    // positions must match the depths of the scope type chains built in bootstrapToplevel.
    for (ScopeChain* scope :
        { out.objectClassScope.get(), out.objectScope.get(), out.classClassScope.get(), out.classScope.get() })
        scope->setValue(0, global->toAtom());
    out.objectScope->setValue(1, objectClass->toAtom());
    out.classClassScope->setValue(1, objectClass->toAtom());
    out.classScope->setValue(1, objectClass->toAtom());
    out.classScope->setValue(2, classClass->toAtom());

    // With Run, the two class initializers go before the scripts are prepared and the entry point
    // goes after. With Late, all three wait until the execution manager has been told of the
    // block. With None, none of them runs.
    if (initialization == BuiltinInitialization::Run) {
        runClassInitializer(objectClass);
        runClassInitializer(classClass);
    }
    // A fault here is returned with the class objects and global already made; they remain in
    // `out`.
    if (std::optional<AbcFault> fault
        = prepareActionPool(out.abcEnv.get(), out.objectInstances.get(), toplevel, out.scripts))
        return fault;
    // The entry point's environment takes over the global made above, whose slots may already hold
    // Object and Class, so that the entry point and the scopes share one global.
    if (ScriptEnv* entry = out.scripts.entryPoint->asScriptEnv())
        entry->setGlobal(global);
    // Registration precedes setEnv because resolveBuiltinClass finds a class by asking the domain
    // manager for the script environment that defines its name.
    core->domainMgr().registerScriptEnvs(out.abcEnv.get(), out.scripts.scripts);
    objects.builtinClasses->setEnv(out.scripts.entryPoint);

    if (initialization == BuiltinInitialization::Run) {
        runEntryPoint(out);
        // Errors can be thrown from here on.
        objects.builtinClasses->getClass(BuiltinClassId::Error);
    }
    tellExecutionManager(toplevel, out.abcEnv.get());
    if (initialization == BuiltinInitialization::Late) {
        runClassInitializer(objectClass);
        runClassInitializer(classClass);
        runEntryPoint(out);
    }
    return std::nullopt;
}

} // namespace

// Makes environments for the scripts of a block without running them. The last script is the entry
// point and is prepared first, so three scripts are entered in out.scripts in the order 2, 0, 1. A
// block without scripts gives a no-entry-point fault.
std::optional<AbcFault> prepareActionPool(
    AbcEnv* abcEnv, VTable* objectInstances, Toplevel* toplevel, ScriptEnvironments& out)
{
    const std::vector<Traits*>& scripts = abcEnv->pool()->scripts;
    if (scripts.empty())
        return AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };
    // Resolving reports trouble by throwing; callers of this function get the fault as a return
    // value instead. Tables finished before the fault stay in `out`.
    try {
        out.entryPoint = scriptTable(abcEnv, scripts.back(), objectInstances, toplevel, out)->init();
        // The bound i + 1 < size leaves out the last script, which has been done already.
        for (size_t i = 0; i + 1 < scripts.size(); ++i)
            scriptTable(abcEnv, scripts[i], objectInstances, toplevel, out);
    } catch (const AbcFault& fault) {
        return fault;
    }
    return std::nullopt;
}

// Requires core->objectType and core->classType to be set and both class types to be in
// builtinPool; otherwise it returns a no-entry-point fault before touching `out`. A null toplevel
// asks for tables and script environments without any heap objects.
std::optional<AbcFault> bootstrapToplevel(LoaderCore* core, PoolObject* builtinPool, Toplevel* toplevel,
    ToplevelTables& out, Namespace* defaultXmlNamespace, BuiltinInitialization initialization)
{
    Traits* objectType = core->objectType;
    Traits* classType = core->classType;
    Traits* objectClassType = classTypeOf(builtinPool, objectType);
    Traits* classClassType = classTypeOf(builtinPool, classType);
    if (!objectType || !classType || !objectClassType || !classClassType || builtinPool->scripts.empty())
        return AbcFault { kNoEntryPointError, 0, 0, {}, {}, {} };

    // The block environment starts without a domain environment; makeClassObjects supplies one
    // when there is a toplevel.
    out.abcEnv = std::make_unique<AbcEnv>(builtinPool, nullptr);
    AbcEnv* abcEnv = out.abcEnv.get();
    Traits* script = builtinPool->scripts.back();
    // A table is made after its base. Class objects are themselves instances of Class, so the
    // tables of both class objects derive from classInstances, which derives from objectInstances.
    // setInstanceTable then ties a class object's table to the table its instances use.
    out.objectInstances = std::make_unique<VTable>(objectType, nullptr, toplevel);
    out.classInstances = std::make_unique<VTable>(classType, out.objectInstances.get(), toplevel);
    out.objectClass = std::make_unique<VTable>(objectClassType, out.classInstances.get(), toplevel);
    out.objectClass->setInstanceTable(out.objectInstances.get());
    out.classClass = std::make_unique<VTable>(classClassType, out.classInstances.get(), toplevel);
    out.classClass->setInstanceTable(out.classInstances.get());
    // Each class object runs in the scope its class was made in; its instances see the class
    // object too.
    auto objectClassTypes = ScopeTypeChain::create(objectClassType, nullptr, {}, script, nullptr);
    auto objectTypes = ScopeTypeChain::create(objectType, objectClassTypes.get(), {}, objectClassType, nullptr);
    auto classClassTypes = ScopeTypeChain::create(classClassType, objectClassTypes.get(), {}, objectClassType, nullptr);
    auto classTypes = ScopeTypeChain::create(classType, classClassTypes.get(), {}, classClassType, nullptr);
    // A scope takes its outer scope by pointer, so the outer ones are made first, and all four are
    // owned by `out` beside the tables that refer to them.
    out.objectClassScope
        = std::make_unique<ScopeChain>(out.objectClass.get(), abcEnv, objectClassTypes, nullptr, defaultXmlNamespace);
    out.objectScope = std::make_unique<ScopeChain>(
        out.objectInstances.get(), abcEnv, objectTypes, out.objectClassScope.get(), defaultXmlNamespace);
    out.classClassScope = std::make_unique<ScopeChain>(
        out.classClass.get(), abcEnv, classClassTypes, out.objectClassScope.get(), defaultXmlNamespace);
    out.classScope = std::make_unique<ScopeChain>(
        out.classInstances.get(), abcEnv, classTypes, out.classClassScope.get(), defaultXmlNamespace);
    out.objectClass->setScope(out.objectClassScope.get());
    out.objectInstances->setScope(out.objectScope.get());
    out.classClass->setScope(out.classClassScope.get());
    out.classInstances->setScope(out.classScope.get());
    try {
        // Resolving starts once the tables and scopes are linked to one another, and goes from
        // base to derived: Object's instances, Class's instances, then the two class objects.
        for (VTable* table :
            { out.objectInstances.get(), out.classInstances.get(), out.objectClass.get(), out.classClass.get() })
            resolveVTable(table, abcEnv);
    } catch (const AbcFault& fault) {
        return fault;
    }
    if (!toplevel)
        return prepareActionPool(out.abcEnv.get(), out.objectInstances.get(), toplevel, out.scripts);
    // When only verifying, the objects and environments are still made, but neither the class
    // initializers nor the entry point run, whatever the caller asked for.
    if (core->verifyOnly)
        initialization = BuiltinInitialization::None;
    return makeClassObjects(core, builtinPool, toplevel, out, initialization);
}

// Finds the builtin types in the block by name and numbers the instance types. The numbering is
// what tests on builtinType() go by, such as the choice of a vector class or the fit of a default
// value. A type the block lacks leaves its field null.
void fillBuiltinTraits(BuiltinTraits& out, LoaderCore* core, PoolObject* builtinPool)
{
    struct Named {
        std::string_view name;
        Traits* BuiltinTraits::*field;
        uint8_t type; // For the types the loader does not number itself.
    };
    static const Named instances[] = {
        { "Array", &BuiltinTraits::arrayTraits, BUILTIN_array },
        { "Boolean", &BuiltinTraits::booleanTraits, BUILTIN_boolean },
        { "Class", &BuiltinTraits::classTraits, BUILTIN_class },
        { "Date", &BuiltinTraits::dateTraits, BUILTIN_date },
        { "Error", &BuiltinTraits::errorTraits, BUILTIN_error },
        { "Function", &BuiltinTraits::functionTraits, BUILTIN_function },
        { "int", &BuiltinTraits::intTraits, BUILTIN_int },
        { "Math", &BuiltinTraits::mathTraits, BUILTIN_math },
        { "MethodClosure", &BuiltinTraits::methodClosureTraits, BUILTIN_methodClosure },
        { "Namespace", &BuiltinTraits::namespaceTraits, BUILTIN_namespace },
        { "Number", &BuiltinTraits::numberTraits, BUILTIN_number },
        { "Object", &BuiltinTraits::objectTraits, BUILTIN_object },
        { "QName", &BuiltinTraits::qNameTraits, BUILTIN_qName },
        { "RegExp", &BuiltinTraits::regexpTraits, BUILTIN_regexp },
        { "String", &BuiltinTraits::stringTraits, BUILTIN_string },
        { "uint", &BuiltinTraits::uintTraits, BUILTIN_uint },
        { "Vector", &BuiltinTraits::vectorTraits, BUILTIN_vector },
        { "Vector$double", &BuiltinTraits::vectorDoubleTraits, BUILTIN_vectorDouble },
        { "Vector$int", &BuiltinTraits::vectorIntTraits, BUILTIN_vectorInt },
        { "Vector$object", &BuiltinTraits::vectorObjectTraits, BUILTIN_vectorObject },
        { "Vector$uint", &BuiltinTraits::vectorUintTraits, BUILTIN_vectorUint },
        { "XMLList", &BuiltinTraits::xmlListTraits, BUILTIN_xmlList },
        { "XML", &BuiltinTraits::xmlTraits, BUILTIN_xml },
    };
    // Class types bear the class's name with a trailing $ and are searched in the pool's class
    // list. Their type entry is 0 because the loop over this table assigns no number.
    static const Named classes[] = {
        { "Object$", &BuiltinTraits::objectClassTraits, 0 },
        { "Class$", &BuiltinTraits::classClassTraits, 0 },
        { "Math$", &BuiltinTraits::mathClassTraits, 0 },
        { "Number$", &BuiltinTraits::numberClassTraits, 0 },
        { "int$", &BuiltinTraits::intClassTraits, 0 },
        { "uint$", &BuiltinTraits::uintClassTraits, 0 },
        { "Boolean$", &BuiltinTraits::booleanClassTraits, 0 },
        { "String$", &BuiltinTraits::stringClassTraits, 0 },
        { "Vector$", &BuiltinTraits::vectorClassTraits, 0 },
    };
    // The first class of the block with the name, in class order.
    auto find = [&](const std::vector<Traits*>& types, std::string_view name) -> Traits* {
        for (Traits* traits : types) {
            // Names are compared without their namespace, so with two classes of the same name the
            // earlier one is taken.
            if (traits && traits->qualifiedName.name == name)
                return traits;
        }
        return nullptr;
    };
    for (const Named& named : instances) {
        Traits* traits = find(builtinPool->instances, named.name);
        out.*named.field = traits;
        if (traits)
            traits->setBuiltinType(named.type);
    }
    for (const Named& named : classes)
        out.*named.field = find(builtinPool->classes, named.name);
    out.nullTraits = core->nullType();
    out.voidTraits = core->voidType();
    // XML objects hold their properties in their nodes.
    for (Traits* traits : { out.xmlTraits, out.xmlListTraits }) {
        if (traits)
            traits->clearFlags(traitsflag::kDynamic);
    }
}

// Finds a builtin class object by its id when the class table has no entry yet: from id to name,
// to the defining script, to the slot of that script's global. Null means the class cannot be had
// yet or at all.
ClassClosure* resolveBuiltinClass(MethodEnv* env, BuiltinClassId id)
{
    if (!env)
        return nullptr;
    PoolObject* pool = env->method()->pool();
    // The id is the position of the class in the pool's instance list, the same list whose size
    // sets the size of the class table. Ids and the order of classes in the builtin block must
    // therefore agree.
    size_t index = size_t(id);
    if (index >= pool->instances.size())
        return nullptr;
    const QualifiedName& name = pool->instances[index]->qualifiedName;
    MethodEnv* script = pool->core()->domainMgr().findScriptEnv(env->abcEnv(), name);
    if (!script || !script->asScriptEnv())
        return nullptr;
    // The name is looked up again in the global's type to get the slot; a binding that is neither
    // a variable nor a constant holds no class object and gives null.
    ScriptObject* global = script->asScriptEnv()->initGlobal();
    Binding binding = global->traits()->findBinding(name);
    if (binding.kind() != BindingKind::Var && binding.kind() != BindingKind::Const)
        return nullptr;
    Atom value = global->getSlotAtom(binding.index());
    // The slot may not hold the class yet, as when the script has not reached its definition. A
    // value that is no object, or the null object, is then answered with null instead of being
    // read through a pointer.
    if (atomKind(value) != kObjectType || value == nullObjectAtom)
        return nullptr;
    ScriptObject* cls = static_cast<ScriptObject*>(atomPointer(value))->asClassObject();
    return static_cast<ClassClosure*>(cls);
}

} // namespace pondrak
