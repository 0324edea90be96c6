/*
 * Loads one compiled block into an entered core and checks what its scripts and classes do when
 * they run: lookups, for-in, super access, class and function creation, verification and argument
 * passing. The fixture parses and resolves the block, prepares its script environments, then
 * builds a scope and a dispatch table for each instance type, bases first. Errors travel as plain
 * numbers: the toplevel throws an integer atom, guarded() catches it into thrown, and a test
 * compares that with integer(n). Each guarded() call overwrites thrown, so a test has to read it
 * before the next one.
 */
#include "vm/core/MethodEnv.h"

#include "abc/vmexec_env.h"
#include "tests/support/CoreFixture.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/execution/ExecutionManager.h"
#include "vm/exec/execution/MethodEnvOperations.h"
#include "vm/exec/execution/ScopeObjects.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/Domain.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/loading/ToplevelBootstrap.h"
#include "vm/exec/tests/CapturedOutput.h"
#include "vm/exec/tests/Guarded.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace pondrak;

namespace {

// Errors reach the test as their number, thrown as an integer atom.
class NumberThrowingToplevel : public Toplevel {
public:
    using Toplevel::Toplevel;
    // Object is answered from objectClassObject, so it is null until a test supplies a class
    // object; other ids keep the inherited lookup.
    ClassClosure* builtinClass(BuiltinClassId id) override
    {
        return id == BuiltinClassId::Object ? objectClassObject : Toplevel::builtinClass(id);
    }
    ClassClosure* objectClassObject { nullptr };
    [[noreturn]] void throwErrorOfClass(BuiltinClassId, int32_t errorId, String*, String*, String*) override
    {
        // The number is shifted past the three tag bits, so 1065 becomes 8520 plus the tag. The
        // cast comes first, so that the shift is done in the width of an atom.
        core()->throwAtom((Atom(errorId) << 3) | kIntptrType);
    }
};

// Must encode exactly as throwErrorOfClass does, because tests compare thrown with integer(1065)
// and the like bit for bit.
Atom integer(int64_t value)
{
    return (Atom(value) << 3) | kIntptrType;
}

// The URI of a namespace atom; "(not a namespace)" for other atoms.
std::string namespaceURI(Atom atom)
{
    if (atomKind(atom) != kNamespaceType || atom < 4)
        return "(not a namespace)";
    // The temporary StackUTF8String lives until the end of this statement, which is long enough
    // for the returned string to copy its text.
    return StackUTF8String(static_cast<Namespace*>(atomPointer(atom))->uri()).c_str();
}

// One block of scripts and classes loaded into a domain of an entered core, with the script
// environments of its scripts and a dispatch table per class over its scope.
class Environments : public ::testing::Test {
protected:
    // The order matters: types are resolved before tables are built on them, and the environments
    // exist before the tables that take them.
    void SetUp() override
    {
        world = std::make_unique<pondrak::test::EnteredCore<pondrak::testing::TestAvmCore>>();
        core = world->core;
        toplevel = std::make_unique<NumberThrowingToplevel>(core);
        // The binder gets an empty descriptor while the parser below reads the real block's bytes.
        // The tests count on methods running from bytecode: they expect invokers such as
        // verifyThenInvoke and invokeInterpretedInit.
        CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
        const CompiledAbcDescriptor& block = vmexec_env::descriptor;
        AbcLoadResult result = parseAbcBlock(
            &loader, block.abcData, block.abcLength, loader.newDomain(loader.builtinDomain()), &binder, 0);
        ASSERT_FALSE(result.fault.has_value()) << result.fault->describe();
        std::optional<AbcFault> fault = resolveBlockTypes(result.pool);
        ASSERT_FALSE(fault.has_value()) << fault->describe();
        pool = result.pool;
        abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
        domainEnv = std::make_unique<DomainEnv>(pool->domain, nullptr, toplevel.get());
        abcEnv->setDomainEnv(domainEnv.get());
        ASSERT_FALSE(prepareActionPool(abcEnv.get(), nullptr, toplevel.get(), scripts).has_value());
        // scriptEnvDefining() asks the domain manager for these environments by name, so they have
        // to be registered before a test uses it.
        loader.domainMgr().registerScriptEnvs(abcEnv.get(), scripts.scripts);
        for (Traits* type : pool->instances) {
            // The pool has to list a base before the types derived from it: for Derived, the table
            // of Base must already be in the map, or at() throws. A type without a base gets a
            // null base table.
            VTable* base = type->base() ? tables.at(type->base()).get() : nullptr;
            auto table = std::make_unique<VTable>(type, base, toplevel.get());
            auto types = ScopeTypeChain::create(type, nullptr, {}, nullptr, nullptr);
            // Chain and table point at each other by raw pointer, so the fixture owns both, the
            // chains in scopes and the tables in tables.
            scopes.push_back(std::make_unique<ScopeChain>(table.get(), abcEnv.get(), types, nullptr, nullptr));
            table->setScope(scopes.back().get());
            resolveVTable(table.get(), abcEnv.get());
            toplevel->registerVTable(table.get(), type);
            // Moving the unique_ptr leaves the VTable where it is, so the pointers already given
            // to the scope chain and the toplevel stay valid.
            tables[type] = std::move(table);
        }
    }
    // Users go before what they use: tables and scopes before the block's environment, that before
    // the toplevel, and the core last. Left to member destruction, loader would go before toplevel
    // and world; released here, they are gone while it still exists.
    void TearDown() override
    {
        tables.clear();
        scopes.clear();
        scripts = {};
        abcEnv.reset();
        domainEnv.reset();
        toplevel.reset();
        world.reset();
    }

    Multiname name(const char* text) { return Multiname(core->publicNamespace(), core->internStringLatin1(text)); }
    // Compares the local name only and takes the first match. A miss records a failure without
    // stopping the test and returns null, so callers should name a class that the block has.
    Traits* type(const char* name)
    {
        for (Traits* t : pool->instances) {
            if (t->qualifiedName.name == name)
                return t;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    // Searches by the name stored with the method, whatever class or script it belongs to; when
    // several share a name, the lowest index wins.
    MethodInfo* method(const char* name)
    {
        for (auto& candidate : pool->methods) {
            if (pool->stringAt(candidate->nameIndex) == name)
                return candidate.get();
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    // The domain manager finds the environment for the name, and the loop accepts it only if it is
    // one of this block's own script environments.
    MethodEnv* scriptEnvDefining(const char* defined)
    {
        for (MethodEnv* env : scripts.scripts) {
            if (env->asScriptEnv() && loader.domainMgr().findScriptEnv(abcEnv.get(), { defined, {} }) == env)
                return env;
        }
        ADD_FAILURE() << defined;
        return nullptr;
    }
    // The binding's index is used as a dispatch id, so the name must be that of a method; the
    // index of a var or const counts slots instead.
    MethodEnv* methodOf(const char* typeName, const char* method)
    {
        VTable* table = tables.at(type(typeName)).get();
        Binding binding = type(typeName)->findBinding({ method, {} });
        return table->methodEnv(binding.index());
    }
    // An object of the type over the given prototype.
    ScriptObject* object(const char* typeName, ScriptObject* prototype = nullptr)
    {
        return newPlainObject(core, type(typeName), prototype);
    }

    // Runs the body; an exception comes back in thrown, 0 when none.
    Atom guarded(const std::function<Atom()>& body) { return test::runGuarded(core, thrown, body); }

    std::unique_ptr<pondrak::test::EnteredCore<pondrak::testing::TestAvmCore>> world;
    pondrak::testing::TestAvmCore* core { nullptr };
    std::unique_ptr<NumberThrowingToplevel> toplevel;
    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    PoolObject* pool { nullptr };
    std::unique_ptr<DomainEnv> domainEnv;
    std::unique_ptr<AbcEnv> abcEnv;
    ScriptEnvironments scripts;
    std::vector<std::unique_ptr<ScopeChain>> scopes;
    std::map<Traits*, std::unique_ptr<VTable>> tables;
    // Outcome of the latest guarded() call: the atom thrown, or 0 when the body returned normally.
    Atom thrown { 0 };
};

} // namespace

TEST_F(Environments, ScriptInitializerThatThrowsRunsAgainOnTheNextLookup)
{
    // The entry point's environment acts as the calling code in these lookups, even when another
    // script defines the name.
    MethodEnv* from = scripts.entryPoint;
    Multiname failing = name("failing");
    ScriptEnv* script = scriptEnvDefining("failing")->asScriptEnv();
    // The initializer throws its own global: each lookup makes a new one and runs it again.
    guarded([&] { return findDefinition(from, &failing)->toAtom(); });
    Atom first = thrown;
    ASSERT_EQ(atomKind(first), kObjectType);
    // A failed initializer must leave no global behind. If one stayed, the next lookup would find
    // it and return a half-initialized script instead of throwing again.
    EXPECT_EQ(script->global(), nullptr);
    guarded([&] { return findDefinition(from, &failing)->toAtom(); });
    EXPECT_EQ(atomKind(thrown), kObjectType);
    EXPECT_EQ(script->global(), nullptr);

    // A script that initializes keeps its global; its initializer runs once.
    Multiname answer = name("answer");
    Atom global = guarded([&] { return findDefinition(from, &answer)->toAtom(); });
    EXPECT_EQ(thrown, 0u);
    EXPECT_EQ(global, scriptEnvDefining("answer")->asScriptEnv()->global()->toAtom());
    // Object atoms carry the object's address, so equal atoms mean the same global came back and
    // no second one was made.
    EXPECT_EQ(guarded([&] { return findDefinition(from, &answer)->toAtom(); }), global);

    // Namespace constants, and slots whose default is one, are built by the initializer.
    ScriptObject* good = scriptEnvDefining("answer")->asScriptEnv()->global();
    // One slot is assigned by code and the other gets its value as a default, so both ways of
    // producing a namespace are covered. The binding's index is the slot number.
    for (const char* slot : { "tagged", "taggedDefault" })
        EXPECT_EQ(namespaceURI(good->getSlotAtom(good->traits()->findBinding({ slot, {} }).index())), "urn:glimt:tagged")
            << slot;

    // No script defines this name, so the lookup ends in error 1065 rather than in an
    // initializer's own exception.
    Multiname nothing = name("nothing");
    guarded([&] { return findDefinition(from, &nothing)->toAtom(); });
    EXPECT_EQ(thrown, integer(1065));
}

TEST_F(Environments, ScriptGlobalOutlivesAReapOfUncountedObjects)
{
    MethodEnv* from = scripts.entryPoint;
    Multiname answer = name("answer");
    // The returned atom is dropped on purpose: a counted reference held here would keep the global
    // alive and defeat the test.
    guarded([&] { return findDefinition(from, &answer)->toAtom(); });
    ScriptEnv* script = scriptEnvDefining("answer")->asScriptEnv();
    // Noted before the reap, to have something to compare the global's traits with afterwards.
    Traits* type = script->global()->traits();
    // Outside the heap only the environment refers to the global, and a reap that does not
    // look at the stack frees every object no reference counts.
    core->gc()->zeroCountTable().reap(false);
    EXPECT_EQ(script->global()->traits(), type);
    EXPECT_EQ(guarded([&] { return findDefinition(from, &answer)->toAtom(); }), script->global()->toAtom());
}

TEST_F(Environments, FindPropertyIsStrictOrFallsBackToTheGlobal)
{
    MethodEnv* env = scripts.entryPoint;
    Atom global = object("Bag")->toAtom();
    // A stack of one scope, whose entry 0 serves as the global object. A plain Bag is enough for
    // that.
    Atom scopeStack[1] = { global };
    Multiname nothing = name("nothing");
    // The last flag but one is strictness: without it an unknown name yields the global, so that a
    // later write can create the property there; with it the same search raises 1065.
    EXPECT_EQ(guarded([&] { return findProperty(env, nullptr, scopeStack, 1, &nothing, false, nullptr); }), global);
    EXPECT_EQ(thrown, 0u);
    guarded([&] { return findProperty(env, nullptr, scopeStack, 1, &nothing, true, nullptr); });
    EXPECT_EQ(thrown, integer(1065));

    // A name the domain knows is found on its script's global, initialized on the way.
    Multiname answer = name("answer");
    Atom found = guarded([&] { return findProperty(env, nullptr, scopeStack, 1, &answer, true, nullptr); });
    EXPECT_EQ(found, scriptEnvDefining("answer")->asScriptEnv()->global()->toAtom());

    // A dynamic property of the global object is found there.
    ScriptObject* bag = object("Bag");
    bag->setAtomProperty(core->internStringLatin1("nothing")->toAtom(), integer(1));
    // The lambdas capture the array by reference, so the next search sees the new object. It is
    // strict, and succeeds only because the property now exists.
    scopeStack[0] = bag->toAtom();
    EXPECT_EQ(
        guarded([&] { return findProperty(env, nullptr, scopeStack, 1, &nothing, true, nullptr); }), bag->toAtom());
}

TEST_F(Environments, ForInContinuesIntoThePrototypeAndEndsAtNull)
{
    MethodEnv* env = scripts.entryPoint;
    ScriptObject* prototype = object("Bag");
    prototype->setAtomProperty(core->internStringLatin1("inherited")->toAtom(), integer(3));
    ScriptObject* own = object("Bag", prototype);
    own->setAtomProperty(core->internStringLatin1("first")->toAtom(), integer(1));
    own->setAtomProperty(core->internStringLatin1("second")->toAtom(), integer(2));
    own->setUintProperty(4, integer(4));

    // A multiset rather than a set, so that a name visited twice would show up as a difference.
    std::multiset<std::string> names;
    Atom cursor = own->toAtom();
    int32_t index = 0;
    guarded([&] {
        // hasNext2 changes both arguments: the index advances, and the cursor moves to the
        // prototype once the object's own names are used up. nextName must be given the updated
        // cursor, or "inherited" would be asked of the wrong object.
        while (hasNext2(env, cursor, index)) {
            Atom name = nextName(env, cursor, index);
            // Index names too are strings.
            EXPECT_EQ(atomKind(name), kStringType);
            StackUTF8String text(core->atomToString(name));
            names.insert(std::string(text.c_str(), size_t(text.length())));
        }
        return undefinedAtom;
    });
    EXPECT_EQ(thrown, 0u);
    EXPECT_EQ(names, (std::multiset<std::string> { "4", "first", "second", "inherited" }));
    EXPECT_EQ(cursor, nullObjectAtom);
    EXPECT_EQ(index, 0);

    // Over null and undefined the loop ends at once, without error.
    for (Atom start : { nullObjectAtom, undefinedAtom }) {
        // Undefined is turned into null as well, so after the loop the cursor has one end value
        // whatever it started from.
        cursor = start;
        index = 0;
        EXPECT_FALSE(hasNext2(env, cursor, index));
        EXPECT_EQ(cursor, nullObjectAtom);
        EXPECT_EQ(index, 0);
    }
}

TEST_F(Environments, SuperAccessesFollowTheBaseBinding)
{
    // The environment of this Derived method settles where the super lookup starts. callSuper is
    // not even given the receiver separately; it arrives in argv[0].
    MethodEnv* own = methodOf("Derived", "own");
    ASSERT_NE(own, nullptr);
    Atom receiver = object("Derived")->toAtom();
    // With an error of 0 the result is compared; otherwise only the error number is, and the
    // result field is a filler.
    struct Case {
        const char* what;
        std::function<Atom()> access;
        Atom result;
        int32_t error;
    };
    Multiname onlyGet = name("onlyGet"), onlySet = name("onlySet"), method = name("method"), field = name("field"),
              fixed = name("fixed"), absent = name("absent");
    // The error depends on the operation as well as on the binding: the same absent name gives
    // 1069 when read, 1056 when written and 1070 when called. A getter without a setter and a
    // const both refuse writes with 1074.
    const Case cases[] = {
        { "getsuper of a getter", [&] { return getSuper(own, receiver, &onlyGet); }, integer(1), 0 },
        { "getsuper of a setter only", [&] { return getSuper(own, receiver, &onlySet); }, 0, 1077 },
        { "getsuper of nothing", [&] { return getSuper(own, receiver, &absent); }, 0, 1069 },
        { "setsuper of a method",
            [&] {
                setSuper(own, receiver, &method, integer(5));
                return undefinedAtom;
            },
            0, 1037 },
        { "setsuper of a getter only",
            [&] {
                setSuper(own, receiver, &onlyGet, integer(5));
                return undefinedAtom;
            },
            0, 1074 },
        { "setsuper of a const",
            [&] {
                setSuper(own, receiver, &fixed, integer(5));
                return undefinedAtom;
            },
            0, 1074 },
        { "setsuper of nothing",
            [&] {
                setSuper(own, receiver, &absent, integer(5));
                return undefinedAtom;
            },
            0, 1056 },
        { "setsuper then getsuper of a var",
            [&] {
                // Write and read share one case, so the expected 6 does not depend on the order of
                // the table.
                setSuper(own, receiver, &field, integer(6));
                return getSuper(own, receiver, &field);
            },
            integer(6), 0 },
        { "callsuper of a method",
            [&] {
                // The argument count is 0 although the array has one element: argv[0] is the
                // receiver and is not counted.
                Atom argv[1] = { receiver };
                return callSuper(own, &method, 0, argv);
            },
            integer(2), 0 },
        { "callsuper of a setter only",
            [&] {
                Atom argv[1] = { receiver };
                // Calling a property that has only a setter has to read it first, hence the same
                // 1077 as getsuper.
                return callSuper(own, &onlySet, 0, argv);
            },
            0, 1077 },
        { "callsuper of nothing",
            [&] {
                Atom argv[1] = { receiver };
                return callSuper(own, &absent, 0, argv);
            },
            0, 1070 },
    };
    for (const Case& c : cases) {
        Atom result = guarded(c.access);
        EXPECT_EQ(thrown, c.error ? integer(c.error) : 0u) << c.what;
        if (!c.error) {
            EXPECT_EQ(result, c.result) << c.what;
        }
    }
}

TEST_F(Environments, NewClassMakesClassObjectsOverTheirBase)
{
    // Class traits are found through the instance type they create, so no class name has to be
    // spelled out or compared.
    auto classOf = [&](const char* name) {
        for (Traits* t : pool->classes) {
            if (t->instanceTraits() == type(name))
                return t;
        }
        ADD_FAILURE() << name;
        return static_cast<Traits*>(nullptr);
    };
    // Object's class object, as the toplevel's bootstrap makes it.
    VTable objectTable(classOf("Object"), nullptr, toplevel.get());
    // The class object's table needs the instance table of Object: further down, the instance
    // table of each new class is compared with that of its base.
    objectTable.setInstanceTable(tables.at(type("Object")).get());
    auto* objectClass = new (ClassClosure::allocClassObject(&objectTable, sizeof(ClassClosure)))
        ClassClosure(&objectTable, ClassClosure::createScriptObjectProc);
    // Prototypes of the classes made below delegate to this one, so it has to be in place before
    // the first newClass call.
    objectClass->setPrototypePtr(newPlainObject(core, type("Object"), nullptr));
    toplevel->objectClassObject = objectClass;

    MethodEnv* env = scripts.entryPoint;
    // Returns null when creation throws, leaving the number in thrown. The scopes parameter hides
    // the fixture's member of that name.
    auto newClass = [&](const char* name, Atom base, std::vector<Atom> scopes) {
        ClassClosure* made = nullptr;
        guarded([&] {
            // Qualified because the plain name would mean the lambda that is being defined here.
            made = pondrak::newClass(env, classOf(name), base, nullptr, scopes.data(), int32_t(scopes.size()));
            return undefinedAtom;
        });
        return made;
    };
    ClassClosure* bag = newClass("Bag", objectClass->toAtom(), { objectClass->toAtom() });
    ASSERT_EQ(thrown, 0u);
    ClassClosure* base = newClass("Base", objectClass->toAtom(), { objectClass->toAtom() });
    ASSERT_EQ(thrown, 0u);
    EXPECT_EQ(base->instanceTraits(), type("Base"));
    EXPECT_EQ(base->prototypePtr()->getDelegate(), objectClass->prototypePtr());
    // The scope stack runs from the outside in, Object's class object first and then the base's,
    // as it grows with the depth of inheritance.
    ClassClosure* derived = newClass("Derived", base->toAtom(), { objectClass->toAtom(), base->toAtom() });
    ASSERT_EQ(thrown, 0u);
    // Inheritance is linked twice: dispatch tables through base(), prototype objects through their
    // delegate.
    EXPECT_EQ(derived->ivtable()->base(), base->ivtable());
    EXPECT_EQ(derived->prototypePtr()->getDelegate(), base->prototypePtr());

    // A base class object of another hierarchy, or none where the type has a base.
    newClass("Derived", bag->toAtom(), { objectClass->toAtom(), bag->toAtom() });
    EXPECT_EQ(thrown, integer(1108));
    newClass("Derived", nullObjectAtom, {});
    EXPECT_EQ(thrown, integer(1009));
    // The class object refers to objectTable, which lives on this test's stack, so the toplevel
    // must not hold on to it.
    toplevel->objectClassObject = nullptr;
}

TEST_F(Environments, VerificationFailsOnEveryCall)
{
    MethodEnv* from = scripts.entryPoint;
    Multiname unverifiable = name("unverifiable");
    ScriptObject* global = nullptr;
    // Looking the name up runs the script's initializer, which must succeed: only the function is
    // faulty, and its script's global is needed as a scope below.
    guarded([&] {
        global = findDefinition(from, &unverifiable);
        return undefinedAtom;
    });
    ASSERT_EQ(thrown, 0u);
    // The function's environment runs in its script's scope.
    MethodInfo* method = this->method("unverifiable");
    ASSERT_NE(method, nullptr);
    ScriptEnv* script = scriptEnvDefining("unverifiable")->asScriptEnv();
    // One entry in the type chain gives the scope one value, which setValue(0) fills with the
    // script's global.
    auto types = ScopeTypeChain::create(
        method->declarer(), nullptr, { { script->vtable()->traits(), false } }, nullptr, nullptr);
    ScopeChain scope(script->vtable(), abcEnv.get(), types, nullptr, nullptr);
    scope.setValue(0, global->toAtom());
    MethodEnv env(method, toplevelOfScope(&scope), codeContextOfScope(&scope), &scope);
    // An environment built by hand has to get its entries before invoke() can be used on it.
    installEntries(&env);
    // The second round is the point: a failed verification must leave verifyThenInvoke installed,
    // so that the next call verifies again instead of running a body that did not pass.
    for (int i = 0; i < 2; ++i) {
        Atom argv[1] = { global->toAtom() };
        guarded([&] { return env.invoke(0, argv); });
        // The operand stack underflows (VerifyError 1024).
        EXPECT_EQ(thrown, integer(1024));
        EXPECT_EQ(method->invoker(), verifyThenInvoke);
    }
}

namespace {

// Function objects as plain objects: the test reads the environment back.
class TestFunctions : public FunctionFactory {
public:
    TestFunctions(AvmCore* core, VTable* table)
        : m_core(core)
        , m_table(table)
    {
    }
    VTable* functionVTable() override { return m_table; }
    // Stores the environment in made before returning, since newFunction hands its caller only the
    // function object.
    ScriptObject* createFunction(FunctionEnv* env) override
    {
        made = env;
        return newPlainObject(m_core, m_table->traits(), nullptr);
    }
    FunctionEnv* made { nullptr };

private:
    AvmCore* m_core;
    VTable* m_table;
};

} // namespace

TEST_F(Environments, NewFunctionClosesOverTheCapturedScopes)
{
    MethodEnv* env = scripts.entryPoint;
    MethodInfo* method = this->method("outerFirst");
    ASSERT_NE(method, nullptr);
    Atom captured[1] = { integer(7) };
    // Without the Function class nothing can be made.
    guarded([&] { return newFunction(env, method, captured, 1)->toAtom(); });
    EXPECT_EQ(thrown, integer(1001));

    TestFunctions functions(core, tables.at(type("Bag")).get());
    // The manager is given a pointer to a local object, so the factory is taken out again at the
    // end of the test.
    ExecutionManager::of(core)->setFunctionFactory(toplevel.get(), &functions);
    Atom function = guarded([&] { return newFunction(env, method, captured, 1)->toAtom(); });
    ASSERT_EQ(thrown, 0u);
    ASSERT_NE(functions.made, nullptr);
    EXPECT_EQ(functions.made->function()->toAtom(), function);
    // A block keeps the first environment made for a method, so this also shows that the refused
    // attempt above left none behind.
    EXPECT_EQ(abcEnv->methodEnv(uint32_t(method->methodIndex())), functions.made);
    Atom argv[1] = { nullObjectAtom };
    // The call passes no arguments and a null receiver, so the 7 can only come from the captured
    // scope.
    EXPECT_EQ(guarded([&] { return functions.made->invoke(0, argv); }), integer(7));
    EXPECT_EQ(thrown, 0u);
    ExecutionManager::of(core)->setFunctionFactory(toplevel.get(), nullptr);
}

TEST_F(Environments, ExecutionPolicyIsPrintedForBytecodeMethods)
{
    test::CapturedOutput output;
    core->setConsoleStream(&output);
    core->setVerboseFlags(AvmCore::VerboseExecPolicy);
    MethodInfo* pair = this->method("pair");
    ASSERT_NE(pair, nullptr);
    // The line is printed when the method is initialized; no call is needed.
    ExecutionManager::of(core)->initMethod(pair);
    EXPECT_EQ(
        output.text, "execpolicy OSR=0 (" + std::to_string(pair->methodIndex()) + ") " + pair->buildName() + "\n");

    // A method marked native prints nothing.
    output.text.clear();
    NativeMethodRecord record {};
    // Built on the stack with index -1, outside the pool's method list, so nothing else in the
    // block sees it.
    MethodInfo native(-1, pool, 0, methodflag::kNative, &record);
    ExecutionManager::of(core)->initMethod(&native);
    EXPECT_EQ(output.text, "");
    // Flags and stream are reset before output goes out of scope, as the core holds only its
    // address.
    core->setVerboseFlags(0);
    core->setConsoleStream(nullptr);
}

TEST_F(Environments, InterpretedConstructorsSetSlotDefaultsFirst)
{
    // The initializer's environment belongs to the dispatch table itself and is not reached
    // through a named binding.
    MethodEnv* init = tables.at(type("Base")).get()->init();
    ASSERT_NE(init, nullptr);
    ScriptObject* receiver = object("Base");
    Binding fixed = type("Base")->findBinding({ "fixed", {} });
    ASSERT_EQ(fixed.kind(), BindingKind::Const);
    Atom argv[1] = { receiver->toAtom() };
    // The body's outcome does not matter here: the defaults are in place before it runs.
    guarded([&] { return init->invoke(0, argv); });
    EXPECT_EQ(receiver->getSlotAtom(fixed.index()), integer(1));
    Binding space = type("Base")->findBinding({ "space", {} });
    ASSERT_EQ(space.kind(), BindingKind::Const);
    EXPECT_EQ(namespaceURI(receiver->getSlotAtom(space.index())), "urn:glimt:tagged");
    // After a successful verification the constructor has its own invoker, the one that fills in
    // slot defaults before the body. A method that fails verification would still have
    // verifyThenInvoke here.
    EXPECT_EQ(init->method()->invoker(), invokeInterpretedInit);
}

TEST_F(Environments, CallsWithArgumentArraysAndVectors)
{
    MethodEnv* pair = abcEnv->methodEnv(uint32_t(method("pair")->methodIndex()));
    ASSERT_NE(pair, nullptr);
    ExecutionManager* manager = ExecutionManager::of(core);
    // A plain object can stand in for an arguments array: the call reads its length property and
    // its elements by index.
    ScriptObject* arguments = object("Bag");
    arguments->setAtomProperty(core->internStringLatin1("length")->toAtom(), integer(2));
    arguments->setUintProperty(0, integer(10));
    arguments->setUintProperty(1, integer(20));
    Atom receiver = object("Bag")->toAtom();
    // The result is the second argument, 20, which shows that the elements kept their order and
    // that the receiver was not counted among the two.
    EXPECT_EQ(guarded([&] { return manager->invokeWithArray(pair, receiver, arguments); }), integer(20));
    EXPECT_EQ(thrown, 0u);
    Atom vector[2] = { integer(30), integer(40) };
    // The receiver is a parameter of its own here, so vector holds only arguments, unlike the argv
    // given to invoke(), whose first element is the receiver.
    EXPECT_EQ(guarded([&] { return manager->invokeWithArgs(pair, receiver, 2, vector); }), integer(40));
    EXPECT_EQ(thrown, 0u);

    // 600 arguments take their vector from the scratch area, which the call gives back even
    // when the count check refuses them.
    arguments->setAtomProperty(core->internStringLatin1("length")->toAtom(), integer(600));
    grumel::GC::ScratchMark before;
    // Allocating zero bytes only records the current top of the scratch area. Equal tops before
    // and after mean the refused call left nothing allocated.
    world->gc->scratchAlloc(0, before);
    guarded([&] { return manager->invokeWithArray(pair, receiver, arguments); });
    EXPECT_EQ(thrown, integer(1063));
    grumel::GC::ScratchMark after;
    world->gc->scratchAlloc(0, after);
    EXPECT_EQ(before.top, after.top);
}
