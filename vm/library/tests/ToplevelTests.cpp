/*
 * Exercises property access, calls, type operations, error raising, class aliases and domain
 * memory against types loaded from a compiled test block. The base fixture parses the block,
 * resolves its types, builds one dispatch table per type with bases first, and installs a toplevel
 * whose builtin classes a test can replace. Operations that may throw run through one helper that
 * turns the exception into a class number, a message and the thrown value, so many tests are
 * tables of cases compared against it. Derived fixtures add builtin types or alias domains and
 * must run the base setup first, because they use its core, pool and collector. Objects held by
 * fixture members are rooted explicitly and released before the base teardown.
 */
#include "vm/library/tests/NativesFixture.h"

#include "abc/vmlibrary_binding.h"
#include "gc/EnterFrame.h"
#include "gc/GCRootedMember.h"
#include "vm/core/Multiname.h"
#include "vm/core/Namespace.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScopeChain.h"
#include "vm/core/String.h"
#include "vm/exec/execution/LateBinding.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/CompiledAbcBinder.h"
#include "vm/exec/loading/LoaderCore.h"
#include "vm/exec/types/TraitsResolver.h"
#include "vm/core/VTable.h"
#include "vm/exec/types/VTableResolution.h"
#include "vm/library/Function/FunctionObject.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pondrak::testing {
namespace {

// An instance with nothing of its own beyond the script object, so that the declared slots
// lie where the loader put them.
class Instance : public ScriptObject {
public:
    using ScriptObject::ScriptObject;
    Atom defaultValue() override { return undefinedAtom; }
    String* toString() override { return nullptr; }
};

// A class object: instances of the given class type, with a prototype, over a dispatch
// table of its own.
class TestClass : public ClassClosure {
public:
    TestClass(Traits* classType, ScriptObject* prototype)
        : ClassClosure(new VTable(classType, nullptr, nullptr))
        , m_table(vtable())
    {
        setPrototypePtr(prototype);
    }
    Atom construct(int32_t, Atom*) override { return undefinedAtom; }

private:
    std::unique_ptr<VTable> m_table;
};

// Bound methods are made, never called, here.
class UncalledRuntime : public FunctionRuntime {
public:
    Atom enter(MethodEnv*, int32_t, Atom*) override { return undefinedAtom; }
    Atom enterWithArray(MethodEnv*, Atom, Atom) override { return undefinedAtom; }
    bool isArray(Atom) override { return false; }
    Atom globalObjectOf(MethodEnv*) override { return nullObjectAtom; }
    Atom coerceToReceiverType(MethodEnv*, Atom receiver) override { return receiver; }
    Atom newInstanceOf(FunctionObject*) override { return nullObjectAtom; }
    Atom createEmptyFunction() override { return nullObjectAtom; }
};

// The toplevel of the tests: the fixture's error classes, and class objects of its own.
class BindingToplevel : public TestToplevel {
public:
    using TestToplevel::TestToplevel;
    // An entry in the map wins over the fixture's own classes. A test can therefore supply Number
    // or String with a prototype it controls, while an id it has not set, such as TypeError, still
    // falls through to the base.
    ClassClosure* builtinClass(BuiltinClassId id) override
    {
        auto found = classes.find(id);
        return found != classes.end() ? found->second : TestToplevel::builtinClass(id);
    }
    std::map<BuiltinClassId, ClassClosure*> classes;
};

// The loader has already fixed the offsets of the declared slots. A field that took Instance past
// 32 bytes would lie over the first of them, and writing a slot would overwrite it.
static_assert(sizeof(Instance) <= 32, "declared slots begin after the plain object's 32 bytes");

class ToplevelTest : public NativesTest {
protected:
    // The steps build on each other: the entry frame and the thread's toplevel come first, then
    // the block is parsed, its types are resolved, and the dispatch tables are made from the
    // resolved types. A fatal assertion on the way leaves the later members null and skips the
    // test body.
    void SetUp() override
    {
        NativesTest::SetUp();
        // Method environments find the running core through the thread's entry frame.
        entry = std::make_unique<grumel::EnterFrame>();
        entry->setCurrentGC(gc.get());
        // The base fixture owns the toplevel through its member of the same name, which this class
        // hides. The raw pointer here refers to the same object under its derived type, so that
        // tests can reach the map of classes.
        auto made = std::make_unique<BindingToplevel>(core);
        toplevel = made.get();
        NativesTest::toplevel = std::move(made);
        AvmCore::setThreadToplevel(toplevel);
        CompiledAbcBinder binder(&loader, nullptr, &blank, 0, 0);
        const CompiledAbcDescriptor& block = vmlibrary_binding::descriptor;
        // The bytes come from the generated descriptor, while the binder is given the separate
        // blank one. The result carries the fault and the pool together, so the fault is checked
        // before the pool is used.
        AbcLoadResult result
            = parseAbcBlock(&loader, block.abcData, block.abcLength, loader.builtinDomain(), &binder, 0);
        ASSERT_FALSE(result.fault.has_value());
        std::optional<AbcFault> fault = resolveBlockTypes(result.pool);
        ASSERT_FALSE(fault.has_value()) << fault->describe();
        pool = result.pool;
        abcEnv = std::make_unique<AbcEnv>(pool, nullptr);
        for (Traits* t : pool->instances) {
            // Bases have to come before their derived types in the pool's list. For a type whose
            // base has no table yet, the checked lookup throws instead of quietly building a table
            // without inherited entries.
            VTable* base = t->base() ? tables.at(t->base()).get() : nullptr;
            auto table = std::make_unique<VTable>(t, base, toplevel);
            // The methods run in a chain of no outer scopes.
            auto types = ScopeTypeChain::create(t, nullptr, {}, nullptr, nullptr);
            // Table and scope chain point at each other, so the table is made first, the chain
            // over it second, and the chain is then set on the table. Moving the unique_ptr into
            // the map later does not move the table, so the pointer in the chain stays good.
            scopes.push_back(std::make_unique<ScopeChain>(table.get(), abcEnv.get(), types, nullptr, nullptr));
            table->setScope(scopes.back().get());
            resolveVTable(table.get(), abcEnv.get());
            tables[t] = std::move(table);
        }
        closures = std::make_unique<MethodClosureClass>(&closureTraits, toplevel, &runtime);
        toplevel->setMethodClosureClass(closures.get());
        publicNs = core->publicNamespace();
        // The namespace is interned, so a name built from this pointer can match the one the block
        // declares under the same URI. It is held through keep because the fixture's plain pointer
        // would not keep it alive.
        customNs = keep(core->internNamespace(core->newNamespaceFromURI(interned("urn:glimt:custom"), Namespace::Public)));
    }
    // The rooted members go first, while the collector they were made with still exists. The
    // thread's toplevel is cleared before the base teardown so that the thread is not left
    // pointing at an object the fixture owns. The tables and scopes refer to the AbcEnv and so go
    // before it. The entry frame is dropped last, which lets the base teardown still run inside
    // it.
    void TearDown() override
    {
        kept.clear();
        AvmCore::setThreadToplevel(nullptr);
        closures.reset();
        tables.clear();
        classTables.clear();
        scopes.clear();
        abcEnv.reset();
        NativesTest::TearDown();
        entry.reset();
    }

    // The search compares the bare name and ignores the namespace, so the first type of that name
    // in the pool wins. An unknown name records a failure and gives null, but does not stop the
    // test.
    Traits* type(const char* name)
    {
        for (Traits* t : pool->instances) {
            if (t->qualifiedName.name == name)
                return t;
        }
        ADD_FAILURE() << name;
        return nullptr;
    }
    Atom make(const char* className)
    {
        Traits* traits = type(className);
        // The allocation is given the type as well as the C++ size, because the declared slots lie
        // behind the Instance part. The object is then constructed in place in that memory.
        void* memory = ScriptObject::allocInstance(gc.get(), traits, sizeof(Instance));
        return (new (memory) Instance(traits))->toAtom();
    }
    Multiname name(const char* text) { return Multiname(publicNs, interned(text)); }
    // What the fixture itself holds between calls (class objects, prototypes, namespaces):
    // rooted and counted, since its members are memory the collector does not see.
    template <typename T> T* keep(T* object)
    {
        // Adding to the end of a deque leaves its existing elements where they are. Each rooted
        // member therefore keeps its address as more are added, which a vector would not promise.
        kept.emplace_back(gc.get()) = object;
        return object;
    }
    // A class object over a dispatch table of its own class type, with the given prototype.
    ClassClosure* classObject(Traits* classType, ScriptObject* prototype)
    {
        // The fixture owns the table and the class object only points at it. The vector may grow
        // and move its unique_ptrs, but the tables themselves stay in place. A null prototype
        // leaves the class object without one, which is enough for the alias tests.
        classTables.push_back(std::make_unique<VTable>(classType, nullptr, toplevel));
        VTable* cvtable = classTables.back().get();
        auto* made = keep(new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable));
        if (prototype)
            made->setPrototypePtr(prototype);
        return made;
    }
    Atom get(Atom object, const char* property)
    {
        Multiname multiname = name(property);
        // The dispatch table is looked up for null and undefined too. The errors 1009 and 1010
        // expected for them thus cover that lookup as well as the read itself.
        return toplevel->getProperty(object, multiname, toplevel->vtableOf(object));
    }
    void set(Atom object, const char* property, Atom value)
    {
        Multiname multiname = name(property);
        toplevel->setProperty(object, multiname, value, toplevel->vtableOf(object));
    }
    // An operation and the error it raises: its class number and message.
    struct ErrorCase {
        const char* what;
        std::function<void()> body;
        int32_t classId;
        const char* message;
    };
    // Taking the array by reference lets the compiler deduce its length. A case that raises
    // nothing comes back with class -1 and an empty message, so it fails both comparisons instead
    // of passing unnoticed.
    template <size_t count> void expectErrors(const ErrorCase (&cases)[count])
    {
        for (const ErrorCase& c : cases) {
            SCOPED_TRACE(c.what);
            Outcome result = outcome(c.body);
            EXPECT_EQ(result.classId, c.classId);
            EXPECT_EQ(result.message, c.message);
        }
    }
    // The thrown value itself when it is no error of the fixture's classes.
    struct Outcome {
        int32_t classId;
        std::string message;
        Atom thrown;
    };
    // Runs the body and reports how it ended. Without an exception the class is -1, the message is
    // empty and the thrown atom is 0. A thrown value that is no error also has class -1, but with
    // its text as the message: a setter throwing 7 gives -1, "7" and the atom of 7. The atom is
    // taken from the core's pending exception at once, before another operation can replace it.
    template <typename Body> Outcome outcome(Body body)
    {
        thrownAtom = 0;
        RaisedError error = raised([&] { body(); });
        if (error.raised)
            thrownAtom = core->pendingException()->atom;
        return { error.classId, error.message, error.raised ? thrownAtom : 0 };
    }

    std::unique_ptr<grumel::EnterFrame> entry;
    std::deque<grumel::GCRootedMember<void>> kept;
    BindingToplevel* toplevel { nullptr };
    LoaderCore loader;
    CompiledAbcDescriptor blank {};
    PoolObject* pool { nullptr };
    std::unique_ptr<AbcEnv> abcEnv;
    std::map<Traits*, std::unique_ptr<VTable>> tables;
    std::vector<std::unique_ptr<ScopeChain>> scopes;
    std::vector<std::unique_ptr<VTable>> classTables;
    Traits closureTraits { nullptr, nullptr, nullptr, BUILTIN_methodClosure };
    UncalledRuntime runtime;
    std::unique_ptr<MethodClosureClass> closures;
    Namespace* publicNs { nullptr };
    Namespace* customNs { nullptr };
    Atom thrownAtom { 0 };
};

constexpr int32_t kError = int32_t(BuiltinClassId::Error);
constexpr int32_t kReference = int32_t(BuiltinClassId::ReferenceError);
constexpr int32_t kType = int32_t(BuiltinClassId::TypeError);

// The two values are written first so that the slot and dynamic rows have something to read back,
// 5 and 6. The 42 and the 9 come from getters in the block. A missing name divides by type: the
// dynamic Bag answers undefined, the sealed Point raises 1069.
TEST_F(ToplevelTest, ReadingFollowsTheBinding)
{
    Atom point = make("Point");
    Atom bag = make("Bag");
    set(point, "x", AvmCore::intToAtom(5));
    set(bag, "extra", AvmCore::intToAtom(6));
    struct Case {
        const char* what;
        Atom object;
        const char* property;
        Atom value; // 0: an error is expected
        int32_t classId;
        const char* message;
    };
    const Case cases[] = {
        { "slot", point, "x", AvmCore::intToAtom(5), -1, "" },
        { "getter only", point, "size", AvmCore::intToAtom(42), -1, "" },
        { "getter of a pair", point, "both", AvmCore::intToAtom(9), -1, "" },
        { "dynamic", bag, "extra", AvmCore::intToAtom(6), -1, "" },
        { "missing on a dynamic object", bag, "absent", undefinedAtom, -1, "" },
        { "setter only", point, "label", 0, kReference, "Error #1077" },
        { "missing on a sealed object", point, "absent", 0, kReference, "Error #1069" },
        { "null", nullObjectAtom, "x", 0, kType, "Error #1009" },
        { "undefined", undefinedAtom, "x", 0, kType, "Error #1010" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The value starts at 0 in each round, so a read that throws cannot pass with the value
        // left by the row before.
        Atom value = 0;
        Outcome result = outcome([&] { value = get(c.object, c.property); });
        if (c.value) {
            EXPECT_EQ(result.classId, -1) << result.message;
            EXPECT_EQ(value, c.value);
            continue;
        }
        EXPECT_EQ(result.classId, c.classId);
        EXPECT_EQ(result.message, c.message);
    }
}

TEST_F(ToplevelTest, WritingFollowsTheBinding)
{
    Atom point = make("Point");
    Atom bag = make("Bag");
    Atom seven = AvmCore::intToAtom(7);
    struct Case {
        const char* what;
        Atom object;
        const char* property;
        int32_t classId; // -1: the value is stored, or thrown back by the setter
        const char* message;
    };
    // The number tells why a write was refused: 1074 for a constant or a property with just a
    // getter, 1037 for a method, and 1056 for a name a sealed type lacks. Reading that same
    // missing name gives 1069 instead.
    const Case cases[] = {
        { "slot", point, "x", -1, "" },
        { "dynamic", bag, "extra", -1, "" },
        // The setters throw the value they are given: it reached them.
        { "setter only", point, "label", -1, "7" },
        { "setter of a pair", point, "both", -1, "7" },
        { "constant", point, "origin", kReference, "Error #1074" },
        { "getter only", point, "size", kReference, "Error #1074" },
        { "method", point, "echo", kReference, "Error #1037" },
        { "missing on a sealed object", point, "absent", kReference, "Error #1056" },
        { "null", nullObjectAtom, "x", kType, "Error #1009" },
        { "undefined", undefinedAtom, "x", kType, "Error #1010" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome result = outcome([&] { set(c.object, c.property, seven); });
        EXPECT_EQ(result.classId, c.classId) << result.message;
        EXPECT_EQ(result.message, c.message);
    }
    // The table itself could not tell a stored value from one silently dropped, since both end
    // without an error. Reading the slot and the dynamic property back settles it.
    EXPECT_EQ(get(point, "x"), seven);
    EXPECT_EQ(get(bag, "extra"), seven);
    // The message "7" would look the same for a thrown string. Comparing the atom shows that the
    // setter received the number unchanged.
    EXPECT_EQ(outcome([&] { set(point, "label", seven); }).thrown, seven);
    EXPECT_EQ(outcome([&] { set(point, "both", seven); }).thrown, seven);
}

// An object atom carries the object's address, so equal atoms mean the very same closure. Two
// reads of echo on one receiver have to agree, as script code may compare methods or use them as
// keys. Another receiver needs its own closure, because each closure saves the object it was read
// from.
TEST_F(ToplevelTest, ReadingAMethodGivesOneBoundMethodPerReceiver)
{
    Atom point = make("Point");
    Atom other = make("Point");
    Atom method = get(point, "echo");
    ASSERT_EQ(atomKind(method), kObjectType);
    auto* closure = static_cast<ScriptObject*>(atomPointer(method))->asBoundMethod();
    ASSERT_NE(closure, nullptr);
    EXPECT_EQ(static_cast<MethodClosure*>(closure)->getSavedThis(), point);
    EXPECT_EQ(get(point, "echo"), method);
    EXPECT_NE(get(other, "echo"), method);
}

TEST_F(ToplevelTest, HasPropertyAnswersBindingsAndDynamicProperties)
{
    Atom point = make("Point");
    Atom bag = make("Bag");
    set(bag, "extra", trueAtom);
    struct Case {
        Atom object;
        const char* property;
        bool expected;
    };
    // Having a property does not mean that it can be read: label has just a setter and reading it
    // raises 1077, yet the answer is true. The count of a Bag is never written here, so that row
    // has to be answered by a declared binding, while extra is found among the dynamic properties.
    const Case cases[] = {
        { point, "x", true },
        { point, "echo", true },
        { point, "size", true },
        { point, "label", true },
        { point, "absent", false },
        { bag, "extra", true },
        { bag, "count", true },
        { bag, "absent", false },
    };
    for (const Case& c : cases) {
        Multiname multiname = name(c.property);
        EXPECT_EQ(toplevel->hasProperty(c.object, multiname, toplevel->vtableOf(c.object)), c.expected) << c.property;
    }
}

// The table lookup answers from a small table of recent answers indexed by the type's address:
// an answer for a type without a table must give way to a registration, and two types that
// share an entry must each keep their own table. The lookup only compares the addresses, so
// two addresses 64 entries apart stand for types that share an entry.
TEST_F(ToplevelTest, TableLookupFollowsRegistrationsAndSharedEntries)
{
    VTable* pointTable = toplevel->vtableOfTraits(type("Point"));
    VTable* bagTable = toplevel->vtableOfTraits(type("Bag"));
    ASSERT_NE(pointTable, nullptr);
    ASSERT_NE(bagTable, nullptr);
    // Entries stand for steps of 16 bytes and there are 64 of them. The second address lies 64 *
    // 16 = 1024 bytes after the first, so both give the same index, and the last 16 bytes leave
    // room for it. The alignment puts each address at the start of a step.
    alignas(16) static char addresses[64 * 16 + 16];
    Traits* first = reinterpret_cast<Traits*>(addresses);
    Traits* second = reinterpret_cast<Traits*>(addresses + 64 * 16);
    // This miss is itself remembered. The registration that follows has to displace it, or the
    // next lookup would go on answering null.
    EXPECT_EQ(toplevel->vtableOfTraits(first), nullptr);
    toplevel->registerVTable(pointTable, first);
    EXPECT_EQ(toplevel->vtableOfTraits(first), pointTable);
    // The shared entry now holds the answer for the first type. An entry matched by index alone
    // would wrongly give that type's table here.
    EXPECT_EQ(toplevel->vtableOfTraits(second), nullptr);
    toplevel->registerVTable(bagTable, second);
    // Within a round each lookup pushes the other type's answer out of the shared entry. The
    // second round therefore shows that an evicted answer is found again in full and correctly.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(toplevel->vtableOfTraits(first), pointTable);
        EXPECT_EQ(toplevel->vtableOfTraits(second), bagTable);
    }
    // The last table registered for a type wins.
    toplevel->registerVTable(bagTable, first);
    EXPECT_EQ(toplevel->vtableOfTraits(first), bagTable);
}

TEST_F(ToplevelTest, AmbiguousNamesInANamespaceSetAreRefused)
{
    // The set is created for two namespaces and both places are filled before a name uses it.
    // Point declares twin in each of them, so that name matches twice, while x is found in one of
    // them and resolves normally.
    NamespaceSet* set = NamespaceSet::create(gc.get(), 2);
    set->setNsAt(0, publicNs);
    set->setNsAt(1, customNs);
    Multiname twin(set, interned("twin"));
    Multiname x(set, interned("x"));
    Traits* point = type("Point");
    EXPECT_EQ(toplevel->getBinding(point, x).kind(), BindingKind::Var);
    Outcome result = outcome([&] { toplevel->getBinding(point, twin); });
    EXPECT_EQ(result.classId, kType);
    EXPECT_EQ(result.message, "Error #1008");
    // Each namespace alone names its own slot.
    Multiname publicTwin(publicNs, interned("twin"));
    Multiname customTwin(customNs, interned("twin"));
    // The two words are compared to show that the error came from two different slots, and not
    // from one slot reached through both namespaces.
    EXPECT_NE(toplevel->getBinding(point, publicTwin).word, toplevel->getBinding(point, customTwin).word);
    // Attribute names and incomplete names have no binding.
    Multiname attribute = name("x");
    attribute.setAttribute(true);
    EXPECT_EQ(toplevel->getBinding(point, attribute).word, 0u);
    // A missing type is a permitted argument and yields the empty binding. Calls on primitives
    // rely on this when they pass no type.
    EXPECT_EQ(toplevel->getBinding(nullptr, name("x")).word, 0u);
}

// Staying out of line keeps the name's pointer in a frame that has ended before the reap. Inlined
// into the test, a leftover copy on the stack could keep the string alive and the test would prove
// nothing. The string is made new and not interned, since the intern table could hold it as well.
__attribute__((noinline)) void lookUpMiss(Toplevel* toplevel, Traits* traits, Namespace* ns, AvmCore* core)
{
    Multiname absent(ns, core->newStringLatin1("absent"));
    EXPECT_EQ(toplevel->getBinding(traits, absent).word, 0u);
}

TEST_F(ToplevelTest, BindingCacheKeepsItsNamesThroughAReap)
{
    // A lookup by a name string that nothing else holds is cached as a miss. Had the cache
    // not counted the name, a reap would free it, and a name of the same size made later at
    // the same address would hit the stale miss.
    Traits* point = type("Point");
    lookUpMiss(toplevel, point, publicNs, core);
    gc->zeroCountTable().reap(false);
    // Both "absent" and "callee" have six characters, so a new name can land in memory freed from
    // the old one. Point does have a callee, which means that an empty binding can come just from
    // a stale entry. Reuse of one certain address is up to the allocator, hence the many attempts.
    for (int i = 0; i < 4096; i++) {
        Multiname callee(publicNs, core->newStringLatin1("callee"));
        if (toplevel->getBinding(point, callee).kind() == BindingKind::None) {
            ADD_FAILURE() << "a new name hit a freed name's entry after " << i << " names";
            break;
        }
    }
}

TEST_F(ToplevelTest, CallingAndConstructingFollowTheBinding)
{
    Atom point = make("Point");
    VTable* vtable = toplevel->vtableOf(point);
    Traits* traits = type("Point");
    set(point, "callee", AvmCore::intToAtom(3));
    set(point, "x", nullObjectAtom);
    // An argument of 0 calls without arguments.
    auto call = [&](const char* property, Atom argument) {
        Multiname multiname = name(property);
        Atom argv[2] = { nullObjectAtom, argument };
        return toplevel->callProperty(
            point, multiname, argument ? 1 : 0, argv, vtable, toplevel->getBindingForCall(traits, multiname));
    };
    // Here the object comes in as the first element of the arguments and no binding is passed. A
    // call, in contrast, takes the object separately, along with a binding looked up beforehand.
    auto construct = [&](const char* property) {
        Multiname multiname = name(property);
        Atom argv[1] = { point };
        return toplevel->constructProperty(multiname, 0, argv, vtable);
    };
    Atom echoed = 0;
    Atom self = 0;
    EXPECT_EQ(outcome([&] { echoed = call("echo", AvmCore::intToAtom(11)); }).message, "");
    EXPECT_EQ(outcome([&] { self = call("self", 0); }).message, "");
    EXPECT_EQ(echoed, AvmCore::intToAtom(11));
    // The first argument was passed as null, so getting the point back shows that the call put the
    // real receiver there before entering the method.
    EXPECT_EQ(self, point);
    // Where the value was found decides the error. The number in the callee slot gives 1115 when
    // constructed, while the number from the size getter gives 1007. Calling either of them gives
    // 1006.
    const ErrorCase cases[] = {
        { "call a setter", [&] { call("label", undefinedAtom); }, kReference, "Error #1077" },
        { "call a method with too few arguments", [&] { call("echo", 0); }, int32_t(BuiltinClassId::ArgumentError),
            "Error #1063" },
        { "call a slot holding a number", [&] { call("callee", undefinedAtom); }, kType, "Error #1006" },
        { "call a getter's number", [&] { call("size", undefinedAtom); }, kType, "Error #1006" },
        { "call what is missing", [&] { call("absent", undefinedAtom); }, kReference, "Error #1069" },
        { "construct a method", [&] { construct("echo"); }, kType, "Error #1064" },
        { "construct a slot holding a number", [&] { construct("callee"); }, kType, "Error #1115" },
        { "construct a getter's number", [&] { construct("size"); }, kType, "Error #1007" },
        { "construct a setter", [&] { construct("label"); }, kReference, "Error #1077" },
    };
    // Current content: only classes and functions construct.
    ContentScope current(core, 0);
    expectErrors(cases);
    // Older content constructs any object in a slot; null still fails.
    ContentScope older(core, 0x2);
    // The x slot was set to null at the start of the test. The number differs from the 1115 that a
    // slot's number gives under the current rules, which shows that the older path was taken.
    Outcome result = outcome([&] { construct("x"); });
    EXPECT_EQ(result.message, "Error #1007");
}

} // namespace
} // namespace pondrak::testing

namespace pondrak::testing {
namespace {

// Writes the console to the standard error stream, where a death test reads it.
class StderrStream : public OutputStream {
public:
    void write(const char* text) override { std::fputs(text, stderr); }
    // The length comes with the bytes, so they are written by count and need no terminating zero.
    void writeN(const char* bytes, size_t count) override { std::fwrite(bytes, 1, count, stderr); }
};

// The table runs twice. Without a debugger a message is just the number; with one attached it also
// carries the text with its arguments filled in. Rows with a null text take part in the first pass
// alone.
TEST_F(ToplevelTest, ThrowersRaiseTheirClassWithTheNumber)
{
    Multiname x = name("x");
    Traits* point = type("Point");
    struct Case {
        const char* what;
        std::function<void()> body;
        BuiltinClassId classId;
        const char* message;
        const char* messageWithText;
    };
    // A number does not fix the class by itself: 1000 becomes an Error through throwError or by
    // number, but a MemoryError through throwMemoryError. When thrown by number, 1056 has to come
    // out as a ReferenceError and 1034 as a TypeError.
    const Case cases[] = {
        { "error", [&] { toplevel->throwError(1000); }, BuiltinClassId::Error, "Error #1000",
            "Error #1000: The system is out of memory." },
        { "argument", [&] { toplevel->throwArgumentError(2085, "aliasName"); }, BuiltinClassId::ArgumentError,
            "Error #2085", "Error #2085: Parameter aliasName must be non-empty string." },
        { "range", [&] { toplevel->throwRangeError(1003, str("40")); }, BuiltinClassId::RangeError, "Error #1003",
            "Error #1003: The radix argument must be between 2 and 36; got 40." },
        { "type", [&] { toplevel->throwTypeError(1009); }, BuiltinClassId::TypeError, "Error #1009",
            "Error #1009: Cannot access a property or method of a null object reference." },
        { "null argument", [&] { toplevel->throwNullArgumentError("classObject"); }, BuiltinClassId::TypeError,
            "Error #2007", "Error #2007: Parameter classObject must be non-null." },
        { "reference", [&] { toplevel->throwReferenceError(1077, &x, point); }, BuiltinClassId::ReferenceError,
            "Error #1077", "Error #1077: Illegal read of write-only property x on Point." },
        { "reference by name", [&] { toplevel->throwReferenceErrorNamed(1065, interned("gone")); },
            BuiltinClassId::ReferenceError, "Error #1065", "Error #1065: Variable gone is not defined." },
        { "verify", [&] { toplevel->throwVerifyError(1107); }, BuiltinClassId::VerifyError, "Error #1107",
            "Error #1107: The ABC data is corrupt, attempt to read out of bounds." },
        { "memory", [&] { toplevel->throwMemoryError(1000); }, BuiltinClassId::MemoryError, "Error #1000", nullptr },
        { "input", [&] { toplevel->throwIOError(2002); }, BuiltinClassId::IOError, "Error #2002", nullptr },
        { "end of file", [&] { toplevel->throwEOFError(2030); }, BuiltinClassId::EOFError, "Error #2030", nullptr },
        { "illegal operation", [&] { toplevel->throwIllegalOperationError(2037); },
            BuiltinClassId::IllegalOperationError, "Error #2037", nullptr },
        { "by number: sealed write", [&] { toplevel->throwErrorById(1056); }, BuiltinClassId::ReferenceError,
            "Error #1056", nullptr },
        { "by number: coercion", [&] { toplevel->throwErrorById(1034); }, BuiltinClassId::TypeError, "Error #1034",
            nullptr },
        { "by number: out of memory", [&] { toplevel->throwErrorById(1000); }, BuiltinClassId::Error, "Error #1000",
            nullptr },
        // The E4X operand refusals are TypeErrors by number as at their throw sites.
        { "by number: delete with a list", [&] { toplevel->throwErrorById(1119); }, BuiltinClassId::TypeError,
            "Error #1119", nullptr },
        { "by number: filter", [&] { toplevel->throwErrorById(1123); }, BuiltinClassId::TypeError, "Error #1123",
            nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome result = outcome(c.body);
        EXPECT_EQ(result.classId, int32_t(c.classId));
        EXPECT_EQ(result.message, c.message);
    }
    // Attaching changes the messages of all later errors, so it has to wait until the short forms
    // have been checked.
    attachDebugger();
    for (const Case& c : cases) {
        if (!c.messageWithText)
            continue;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(outcome(c.body).message, c.messageWithText);
    }
}

// The class of the error is left unchecked, because this toplevel has no class object to make an
// instance from. What matters is that the throw still reaches the handler with its number and does
// not fail while looking for the class.
TEST_F(ToplevelTest, WithoutItsClassAnErrorStillLandsAsItsMessage)
{
    // A toplevel before its builtin classes resolve.
    Toplevel bare(core);
    RaisedError error = raised([&] { bare.throwTypeError(1009); });
    ASSERT_TRUE(error.raised);
    EXPECT_EQ(error.message, "Error #1009");
}

using ToplevelDeathTest = ToplevelTest;

// The statement runs in a child process, which has to exit with code 1 after writing the expected
// text. In this process nothing is thrown. The suite's name ends in DeathTest, which makes the
// test framework run it before the ordinary suites.
TEST_F(ToplevelDeathTest, VerifyErrorsEndAVerifyOnlyRun)
{
    StderrStream stream;
    core->setConsoleStream(&stream);
    core->setVerifyOnly(true);
    EXPECT_EXIT(toplevel->throwVerifyError(1107), ::testing::ExitedWithCode(1), "VERIFY FAILED: Error #1107");
    // The stream is a local of this test. The core has to drop it before it goes out of scope, or
    // a later console write would reach a dead object.
    core->setConsoleStream(nullptr);
}

// Each byte gives its low seven bits, lowest group first, and a set high bit says that another
// byte follows. Four bytes of 0xFF give 28 one bits and the final 0x03 adds two more, which makes
// 0x3FFFFFFF, the largest value of 30 bits. In the last array the final 0x04 sets bit 30, so the
// value would be 0x40000000 and is refused. The cursor is advanced past the bytes read, by one and
// by five.
TEST_F(ToplevelTest, ReadU30RefusesValuesOfThirtyOneBits)
{
    const uint8_t small[] = { 0x7F };
    const uint8_t large[] = { 0xFF, 0xFF, 0xFF, 0xFF, 0x03 };
    const uint8_t tooLarge[] = { 0x80, 0x80, 0x80, 0x80, 0x04 };
    const uint8_t* cursor = small;
    EXPECT_EQ(toplevel->readU30(cursor), 0x7Fu);
    EXPECT_EQ(cursor, small + 1);
    cursor = large;
    EXPECT_EQ(toplevel->readU30(cursor), 0x3FFFFFFFu);
    EXPECT_EQ(cursor, large + 5);
    cursor = tooLarge;
    Outcome result = outcome([&] { toplevel->readU30(cursor); });
    EXPECT_EQ(result.classId, int32_t(BuiltinClassId::VerifyError));
    EXPECT_EQ(result.message, "Error #1107");
}

// Builtin types and class objects for the type operations: Class, Function and the
// primitive classes with prototypes of their own.
class ToplevelTypeTest : public ToplevelTest {
protected:
    // Order matters here. The class type has to be in the core's table before newClass derives
    // from it, and Object's prototype has to exist before the other prototypes delegate to it.
    // String uses the type from the block, because the tests read its declared length; the other
    // types need no more than a name and a builtin kind.
    void SetUp() override
    {
        ToplevelTest::SetUp();
        BuiltinTraits& builtins = core->builtinTraits();
        builtins.objectTraits = &objectTraits;
        builtins.classTraits = builtin("Class", BUILTIN_class);
        builtins.functionTraits = builtin("Function", BUILTIN_function);
        builtins.stringTraits = type("String");
        builtins.numberTraits = builtin("Number", BUILTIN_number);
        builtins.booleanTraits = builtin("Boolean", BUILTIN_boolean);
        builtins.namespaceTraits = builtin("Namespace", BUILTIN_namespace);
        builtins.intTraits = builtin("int", BUILTIN_int);
        // A Bag serves as the prototype because it is dynamic, so tests can add names to it.
        objectPrototype = keep(object(make("Bag")));
        numberClass = newClass(BuiltinClassId::Number);
        stringClass = newClass(BuiltinClassId::String);
        objectClass = newClass(BuiltinClassId::Object, objectPrototype);
    }
    // The fixture's list owns the type. The pointer handed out stays valid while the list grows,
    // since the list holds unique_ptrs and not the types themselves.
    Traits* builtin(const char* name, uint8_t builtinType, Traits* base = nullptr)
    {
        traits.push_back(std::make_unique<Traits>(interned(name), publicNs, base, builtinType));
        return traits.back().get();
    }
    static ScriptObject* object(Atom atom) { return static_cast<ScriptObject*>(atomPointer(atom)); }
    // A class whose prototype delegates to Object's, unless given.
    ClassClosure* newClass(BuiltinClassId id, ScriptObject* prototype = nullptr)
    {
        // Every class object gets a class type of its own, derived from Class. That ancestry sets
        // it apart from a plain object where an operation requires a class, as on the right of
        // instanceof.
        Traits* classType = builtin("Class$", BUILTIN_none, core->builtinTraits().classTraits);
        if (!prototype) {
            prototype = object(make("Bag"));
            prototype->setDelegate(objectPrototype);
        }
        ClassClosure* made = classObject(classType, prototype);
        // From here on the toplevel's class lookup answers with this object, which is how a
        // primitive such as 5 comes to find the prototype given to Number.
        toplevel->classes[id] = made;
        return made;
    }
    // "true", "false", or the message of the error the operation raised.
    template <typename Operation> std::string answer(Operation operation)
    {
        Atom result = 0;
        Outcome error = outcome([&] { result = operation(); });
        if (!error.message.empty())
            return error.message;
        return result == trueAtom ? "true" : "false";
    }
    // A refusal is turned into the integer atom -1034, so it fits the column that otherwise holds
    // converted values. No row expects -1034 as a real result.
    Atom coerced(Atom value, Traits* target)
    {
        Atom result = 0;
        Outcome error = outcome([&] { result = toplevel->coerce(value, target); });
        return error.message.empty() ? result : AvmCore::intToAtom(-1034);
    }

    ScriptObject* objectPrototype { nullptr };
    ClassClosure* numberClass { nullptr };
    ClassClosure* stringClass { nullptr };
    ClassClosure* objectClass { nullptr };
};

// The integer 5 and the fraction 2.5 are stored as different kinds of atom, yet both have to lead
// to the one Number prototype. A typed null string is treated like null and has no prototype to
// give.
TEST_F(ToplevelTypeTest, PrimitivesHaveTheirClassesPrototypesAndTypes)
{
    EXPECT_EQ(toplevel->toPrototype(AvmCore::intToAtom(5)), numberClass->prototypePtr());
    EXPECT_EQ(toplevel->toPrototype(core->doubleToAtom(2.5)), numberClass->prototypePtr());
    EXPECT_EQ(toplevel->toPrototype(strAtom("s")), stringClass->prototypePtr());
    EXPECT_EQ(toplevel->toTraits(strAtom("s")), type("String"));
    EXPECT_EQ(toplevel->toTraits(trueAtom), core->builtinTraits().booleanTraits);
    EXPECT_EQ(toplevel->toTraits(core->doubleToAtom(2.5)), core->builtinTraits().numberTraits);
    Atom point = make("Point");
    EXPECT_EQ(toplevel->toTraits(point), type("Point"));
    EXPECT_EQ(outcome([&] { toplevel->toPrototype(nullStringAtom); }).message, "Error #1009");
    EXPECT_EQ(outcome([&] { toplevel->toTraits(undefinedAtom); }).message, "Error #1010");
    // A string's length is a binding of the String type; a primitive's missing name is
    // looked up on its prototype chain.
    EXPECT_EQ(get(strAtom("abc"), "length"), AvmCore::intToAtom(3));
    // The name is put on Object's prototype, not on Number's. Reading it from 5 thus has to pass
    // through Number's prototype and on to the object that one delegates to.
    objectPrototype->setAtomProperty(interned("shared")->toAtom(), trueAtom);
    EXPECT_EQ(get(AvmCore::intToAtom(5), "shared"), trueAtom);
    Outcome missing = outcome([&] { get(AvmCore::intToAtom(5), "absent"); });
    EXPECT_EQ(missing.classId, kReference);
    EXPECT_EQ(missing.message, "Error #1069");
}

TEST_F(ToplevelTypeTest, PrimitivesCallWhatTheirPrototypesHold)
{
    Atom five = AvmCore::intToAtom(5);
    Multiname absent = name("absent");
    Atom argv[1] = { nullObjectAtom };
    VTable* vtable = toplevel->vtableOf(five);
    // On a number a missing name fails as a call of something that is no function, 1006. The
    // sealed Point reports the same missing name as 1069. No type is passed for the binding here,
    // so the call has to go to the prototype.
    const ErrorCase cases[] = {
        { "a name missing on the prototype",
            [&] {
                toplevel->callProperty(five, absent, 0, argv, vtable, toplevel->getBindingForCall(nullptr, absent));
            },
            kType, "Error #1006" },
        { "a call of a number", [&] { toplevel->callFunction(five, 0, argv); }, kType, "Error #1006" },
        { "type arguments for a number", [&] { toplevel->applyTypeArguments(five, 0, argv); }, kType, "Error #1127" },
        { "a public name of null", [&] { toplevel->getPublicProperty(nullObjectAtom, interned("x")); }, kType,
            "Error #1009" },
    };
    expectErrors(cases);
    // The public-name forms reach slots through the object's own dispatch table.
    Atom point = make("Point");
    // These forms take a plain string and no dispatch table. The value written this way is read
    // back both ways, which shows that it reached the declared slot and was not kept elsewhere.
    toplevel->setPublicProperty(point, interned("x"), five);
    EXPECT_EQ(toplevel->getPublicProperty(point, interned("x")), five);
    EXPECT_EQ(get(point, "x"), five);
}

TEST_F(ToplevelTypeTest, InstanceofWalksThePrototypeChain)
{
    Atom point = make("Point");
    // The test's objects are built straight from a type, without their class object, so the link
    // to Object's prototype is made by hand. Without it the chain would not reach Object and the
    // row for the point would be false.
    static_cast<ScriptObject*>(atomPointer(point))->setDelegate(objectPrototype);
    struct Case {
        const char* what;
        Atom value;
        Atom rhs;
        const char* expected; // "true", "false" or the error
    };
    // The left side may be a primitive: 5 starts at Number's prototype and reaches Object's one
    // step later, so it is an instance of both. Null is simply an instance of nothing, while
    // undefined raises 1010. A right side that is not a class raises 1040, whether it is a number
    // or an ordinary object.
    const Case cases[] = {
        { "5 instanceof Number", AvmCore::intToAtom(5), numberClass->toAtom(), "true" },
        { "5 instanceof Object", AvmCore::intToAtom(5), objectClass->toAtom(), "true" },
        { "a string instanceof Number", strAtom("5"), numberClass->toAtom(), "false" },
        { "an object instanceof Object", point, objectClass->toAtom(), "true" },
        { "null instanceof Object", nullObjectAtom, objectClass->toAtom(), "false" },
        { "undefined instanceof Object", undefinedAtom, objectClass->toAtom(), "Error #1010" },
        { "x instanceof 3", point, AvmCore::intToAtom(3), "Error #1040" },
        { "x instanceof a plain object", point, point, "Error #1040" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer([&] { return toplevel->instanceOf(c.value, c.rhs); }), c.expected) << c.what;
}

TEST_F(ToplevelTypeTest, InTestsBindingsIndexesAndTheChain)
{
    Atom point = make("Point");
    Atom bag = make("Bag");
    ScriptObject* bagObject = static_cast<ScriptObject*>(atomPointer(bag));
    ScriptObject* prototype = static_cast<ScriptObject*>(atomPointer(make("Bag")));
    bagObject->setDelegate(prototype);
    // Index 1 belongs to the object itself and index 7 just to its prototype, which separates the
    // two lookups: an index is answered from the object alone, a name also from the chain.
    bagObject->setUintProperty(1, trueAtom);
    prototype->setUintProperty(7, trueAtom);
    prototype->setAtomProperty(interned("inherited")->toAtom(), trueAtom);
    // These two names are stored as text. The rows that ask with the number 2.5 and with the
    // boolean true can find them only if the operand is first turned into its string.
    prototype->setAtomProperty(interned("2.5")->toAtom(), trueAtom);
    prototype->setAtomProperty(interned("true")->toAtom(), trueAtom);
    struct Case {
        const char* what;
        Atom name;
        Atom object;
        const char* expected;
    };
    const Case cases[] = {
        { "length in a string", strAtom("length"), strAtom("abc"), "true" },
        { "a slot", strAtom("x"), point, "true" },
        { "a method", strAtom("echo"), point, "true" },
        { "a missing name", strAtom("absent"), point, "false" },
        { "own index", AvmCore::intToAtom(1), bag, "true" },
        { "an index only the prototype has", AvmCore::intToAtom(7), bag, "false" },
        { "an inherited dynamic name", strAtom("inherited"), bag, "true" },
        // Names of other kinds are looked up by their text.
        { "a fractional number", core->doubleToAtom(2.5), bag, "true" },
        { "a boolean", trueAtom, bag, "true" },
        { "an object, by its text", point, bag, "false" },
        { "a name in null", strAtom("x"), nullObjectAtom, "Error #1009" },
        { "a name in undefined", strAtom("x"), undefinedAtom, "Error #1010" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer([&] { return toplevel->inOperator(c.name, c.object); }), c.expected) << c.what;
}

TEST_F(ToplevelTypeTest, CoercionConvertsOrRefuses)
{
    Traits* booleanType = core->builtinTraits().booleanTraits;
    Traits* intType = core->builtinTraits().intTraits;
    Traits* uintType = builtin("uint", BUILTIN_uint);
    // This String type is separate from the one in the block. Coercion has to recognise it by its
    // builtin kind, so a bare type of that kind is enough as a target.
    Traits* stringType = builtin("String", BUILTIN_string);
    Traits* voidType = builtin("void", BUILTIN_void);
    Traits* objectType = &objectTraits;
    Traits* namespaceType = core->builtinTraits().namespaceTraits;
    Traits* pointType = type("Point");
    Traits* bagType = type("Bag");
    Atom point = make("Point");
    Atom ns = publicNs->toAtom();
    const Atom refused = AvmCore::intToAtom(-1034);
    struct Case {
        const char* what;
        Atom value;
        Traits* target;
        Atom expected;
    };
    // Undefined becomes the empty value of its target: null for String, Object and classes, 0 for
    // int. Numbers to uint drop the fraction and wrap around 2^32, so 3.75 gives 3 and -1 gives
    // 4294967295. An instance passes to its own class as the same atom, without a copy, and is
    // refused by an unrelated one. A null target means untyped and lets the value through
    // unchanged.
    const Case cases[] = {
        { "undefined to String", undefinedAtom, stringType, nullStringAtom },
        { "null to String", nullObjectAtom, stringType, nullStringAtom },
        { "undefined to Object", undefinedAtom, objectType, nullObjectAtom },
        { "a number to Object", AvmCore::intToAtom(4), objectType, AvmCore::intToAtom(4) },
        { "undefined to int", undefinedAtom, intType, AvmCore::intToAtom(0) },
        { "a numeric string to int", strAtom("12"), intType, AvmCore::intToAtom(12) },
        { "a fraction to uint", core->doubleToAtom(3.75), uintType, AvmCore::intToAtom(3) },
        { "-1 to uint", AvmCore::intToAtom(-1), uintType, AvmCore::uintToAtom(4294967295u) },
        { "0 to Boolean", AvmCore::intToAtom(0), booleanType, falseAtom },
        { "a string to Boolean", strAtom("a"), booleanType, trueAtom },
        { "null to void", nullObjectAtom, voidType, undefinedAtom },
        { "undefined to a class", undefinedAtom, pointType, nullObjectAtom },
        { "an instance to its class", point, pointType, point },
        { "an instance to another class", point, bagType, refused },
        { "a number to a class", AvmCore::intToAtom(5), pointType, refused },
        { "a namespace to Namespace", ns, namespaceType, ns },
        { "a string to Namespace", strAtom("x"), namespaceType, refused },
        { "an object to void", point, voidType, refused },
        { "anything to no type", point, nullptr, point },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(coerced(c.value, c.target), c.expected);
    }
    // The conversion yields a string object, so the text is compared. Comparing atoms would test
    // the identity of that string instead of its contents.
    EXPECT_EQ(text(coerced(AvmCore::intToAtom(5), stringType)), "5");
    // The helper hides which error was raised, so one refused coercion is repeated here to check
    // its class and number.
    Outcome error = outcome([&] { toplevel->coerce(point, bagType); });
    EXPECT_EQ(error.classId, kType);
    EXPECT_EQ(error.message, "Error #1034");
}

} // namespace
} // namespace pondrak::testing

namespace pondrak::testing {
namespace {

TEST_F(ToplevelTest, DefinitionCacheAnswersFilledSlotsAndStaysEmptyOnErrors)
{
    Traits* point = type("Point");
    // Looking up a definition needs a method to start from. The binding of echo gives its index in
    // the dispatch table, and the environment found there leads to the scope and the domain to
    // search.
    MethodEnv* env = toplevel->vtableOfTraits(point)->methodEnv(point->findBinding({ "echo", {} }).index());
    ASSERT_NE(env, nullptr);
    MethodFrame frame;
    // The frame is filled in by hand, standing for the one that running compiled code would have.
    // The field holds a pointer stored as an integer, hence the cast.
    frame.envOrCodeContext = reinterpret_cast<uintptr_t>(env);
    Multiname missing = name("NeverDefined");
    ScriptObject* slot = nullptr;
    Outcome result = outcome([&] { aotGetDefinition(&slot, &missing, &frame); });
    EXPECT_EQ(result.classId, kReference);
    EXPECT_EQ(result.message, "Error #1065");
    // A failed lookup has to leave the slot null. The next use then searches again and can succeed
    // once the definition exists.
    EXPECT_EQ(slot, nullptr);
    // A filled slot is never looked up again, whatever its name says.
    ScriptObject* filled = atomToScriptObject(make("Bag"));
    slot = filled;
    // The name is known to be undefined from the lookup above, so an answer without an error can
    // only have come from the slot.
    EXPECT_EQ(aotGetDefinition(&slot, &missing, &frame), filled);
}

// The first store lays out the bytes 04 03 02 01, so the two at offset 2 read back as 0x0102.
// Storing -1 in 16 bits replaces just the first two bytes, which gives 0x0102FFFF. Storing 0x1FF
// in 8 bits keeps the low byte, 0xFF.
TEST_F(ToplevelTest, DomainMemoryIsLittleEndian)
{
    uint8_t memory[8] = {};
    domainMemoryStoreI32(memory, 0x01020304);
    EXPECT_EQ(memory[0], 0x04);
    EXPECT_EQ(domainMemoryLoadU16(memory + 2), 0x0102u);
    EXPECT_EQ(domainMemoryLoadU8(memory + 3), 0x01u);
    domainMemoryStoreI16(memory, -1);
    EXPECT_EQ(domainMemoryLoadI32(memory), 0x0102FFFF);
    domainMemoryStoreI8(memory, 0x1FF);
    EXPECT_EQ(domainMemoryLoadU8(memory), 0xFFu);
    domainMemoryStoreF32(memory, 0.1);
    // The value was narrowed to a float on the way in. What comes back is 0.1 rounded to float
    // precision, which differs from the double 0.1.
    EXPECT_EQ(domainMemoryLoadF32(memory), double(0.1f));
    domainMemoryStoreF64(memory, -2.5);
    EXPECT_EQ(domainMemoryLoadF64(memory), -2.5);
    // The double -2.5 has 0xC0 as its highest byte, holding the sign and the upper exponent bits.
    // In little-endian order that byte comes last.
    EXPECT_EQ(memory[7], 0xC0);
}

} // namespace
} // namespace pondrak::testing

namespace pondrak::testing {
namespace {

// A toplevel whose running code is in a child domain of the one aliases are registered in,
// while the test says so.
class DomainToplevel : public BindingToplevel {
public:
    using BindingToplevel::BindingToplevel;
    const void* aliasDomain() override { return registering; }
    // The keys are written nearest domain first, since the first domain that knows an alias wins.
    // Domains beyond the capacity are left out, and the result counts the keys actually written.
    int32_t aliasLookupDomains(const void** keys, int32_t capacity) override
    {
        int32_t count = 0;
        for (const void* domain : running) {
            if (count < capacity)
                keys[count++] = domain;
        }
        return count;
    }
    // A domain is known here just by its address, and the two integers exist to supply one each.
    // Taking the address of a member declared further down is valid before that member is
    // initialised.
    const void* registering { &parent };
    std::vector<const void*> running { &parent };
    // Owner keys keep the address bits above the tag: the domains stand 8 bytes apart.
    uint64_t parent { 0 };
    uint64_t child { 0 };
};

class ToplevelAliasTest : public ToplevelTest {
protected:
    // The second toplevel runs over the same core, but its domains can be switched by a test. The
    // debugger is attached so that the messages name the parameter that was refused.
    void SetUp() override
    {
        ToplevelTest::SetUp();
        domains = std::make_unique<DomainToplevel>(core);
        attachDebugger();
    }
    void TearDown() override
    {
        // The second toplevel was made over the fixture's core, so it has to go before the base
        // teardown.
        domains.reset();
        ToplevelTest::TearDown();
    }
    // Two types are made for each class, one for its instances and one for the class object, and
    // linked through the instance type. The alias lookup takes that instance type as its key, so
    // without the link a class could not be found again from its alias.
    ScriptObject* newClass(const char* name)
    {
        traits.push_back(std::make_unique<Traits>(interned(name), publicNs, nullptr, BUILTIN_none));
        Traits* instances = traits.back().get();
        traits.push_back(std::make_unique<Traits>(interned(name), publicNs, nullptr, BUILTIN_none));
        Traits* classType = traits.back().get();
        classType->setInstanceTraits(instances);
        return classObject(classType, nullptr);
    }
    // A class without an alias reads as the empty string, which lets a test check that an alias
    // was taken away.
    std::string aliasOf(ScriptObject* cls)
    {
        return text(toplevel->getAliasForClass(cls->traits()->instanceTraits())->toAtom());
    }

    std::unique_ptr<DomainToplevel> domains;
};

TEST_F(ToplevelAliasTest, RegisteringRefusesNullAndEmptyNames)
{
    ScriptObject* cls = newClass("A");
    // Null and empty are told apart: null is a TypeError with 2007, an empty name an ArgumentError
    // with 2085. Both the registration and the lookup make this distinction. A well-formed name
    // that nobody registered is a ReferenceError.
    const ErrorCase cases[] = {
        { "empty alias", [&] { toplevel->registerClassAlias(str(""), cls); }, int32_t(BuiltinClassId::ArgumentError),
            "Error #2085: Parameter aliasName must be non-empty string." },
        { "null alias", [&] { toplevel->registerClassAlias(nullptr, cls); }, kType,
            "Error #2007: Parameter aliasName must be non-null." },
        { "null class", [&] { toplevel->registerClassAlias(str("p"), nullptr); }, kType,
            "Error #2007: Parameter classObject must be non-null." },
        { "lookup of null", [&] { toplevel->getClassByAlias(nullptr); }, kType,
            "Error #2007: Parameter aliasName must be non-null." },
        { "lookup of empty", [&] { toplevel->getClassByAlias(str("")); }, int32_t(BuiltinClassId::ArgumentError),
            "Error #2085: Parameter aliasName must be non-empty string." },
        { "never registered", [&] { toplevel->getClassByAlias(str("nothing")); }, kReference,
            "Error #1014: Class nothing could not be found." },
    };
    expectErrors(cases);
}

TEST_F(ToplevelAliasTest, ARegistrationReplacesTheClassAndItsAlias)
{
    ScriptObject* a = newClass("A");
    ScriptObject* b = newClass("B");
    toplevel->registerClassAlias(str("p"), a);
    EXPECT_EQ(toplevel->getClassByAlias(str("p")), a);
    EXPECT_EQ(aliasOf(a), "p");
    // Giving "p" to the second class has to update both directions. If just the lookup by name
    // changed, the first class would go on reporting an alias that now leads to the second.
    toplevel->registerClassAlias(str("p"), b);
    EXPECT_EQ(toplevel->getClassByAlias(str("p")), b);
    EXPECT_EQ(toplevel->getClassForAlias(str("p")), b->toAtom());
    EXPECT_EQ(aliasOf(a), "");
    EXPECT_EQ(aliasOf(b), "p");
}

TEST_F(ToplevelAliasTest, ChildDomainsFindTheirParentsAliases)
{
    ScriptObject* a = newClass("A");
    ScriptObject* c = newClass("C");
    domains->registerClassAlias(str("shared"), a);
    // The running code moves into the child while the alias stays registered under the parent. The
    // full lookup tries the child, finds nothing and goes on to the parent; the local one stops
    // after the child and answers undefined.
    domains->running = { &domains->child, &domains->parent };
    EXPECT_EQ(domains->lookupAlias(interned("shared")->toAtom(), false), a->toAtom());
    // The child's own registration wins there; local lookups see only the child.
    EXPECT_EQ(domains->lookupAlias(interned("shared")->toAtom(), true), undefinedAtom);
    domains->registering = &domains->child;
    domains->registerClassAlias(str("shared"), c);
    EXPECT_EQ(domains->lookupAlias(interned("shared")->toAtom(), false), c->toAtom());
    // The child's entry has to stand beside the parent's and not replace it, so code running in
    // the parent alone still finds its own class.
    domains->running = { &domains->parent };
    EXPECT_EQ(domains->lookupAlias(interned("shared")->toAtom(), false), a->toAtom());
}

// The address of the native serves as a key. The first wrapper registered under it stays, and a
// later attempt gets that one back in place of its own. The other toplevel knows nothing of it,
// because each keeps its own table. Registration by number works in the same way under separate
// keys, so 7 can lead to the second object while the address still leads to the first.
TEST_F(ToplevelAliasTest, SharedNativesHaveOneWrapperPerToplevel)
{
    int native = 0;
    ScriptObject* first = atomToScriptObject(make("Bag"));
    ScriptObject* second = atomToScriptObject(make("Bag"));
    EXPECT_EQ(toplevel->findSharedObject(&native), nullptr);
    EXPECT_EQ(toplevel->findOrRegisterSharedObject(&native, first), first->toAtom());
    EXPECT_EQ(toplevel->findOrRegisterSharedObject(&native, second), first->toAtom());
    EXPECT_EQ(toplevel->findSharedObject(&native), first);
    EXPECT_EQ(domains->findSharedObject(&native), nullptr);
    EXPECT_EQ(toplevel->findOrRegisterSharedObjectById(7, second), second->toAtom());
    EXPECT_EQ(toplevel->findSharedObjectById(7), second);
}

} // namespace
} // namespace pondrak::testing
