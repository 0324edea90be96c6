// The core library started whole: every script initializer of the block has run, the top
// level's included, and each class has one class object, the one its script bound.

#include "LibraryTestCore.h"

#include "abc/corelib.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/PoolObject.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <set>
#include <string>

namespace pondrak::test {
namespace {

// Each test gets a core of its own and pays for a whole start of the library, so changes one test
// makes to a prototype or class object cannot reach another.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        core->setDebugger(&debugger);
        // An empty optional means that the block loaded. The pool is built before the toplevel
        // that runs its scripts. The assertions are fatal, so a failed start skips the test body,
        // though TearDown still runs.
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        ASSERT_EQ(errorOf([&] { toplevel = core->initToplevel(BuiltinInitialization::Run); }), 0);
        ASSERT_NE(toplevel, nullptr);
    }
    // The debugger is declared after the world and so is destroyed before it. The core has to let
    // go of the pointer first, or it would hold a dead object during its own destruction.
    void TearDown() override { core->setDebugger(nullptr); }

    template <typename Body> int32_t errorOf(Body body) { return errorNumberOf(core, body); }
    Atom key(const char* name) { return core->internStringLatin1(name)->toAtom(); }

    EnteredCore<TestLibraryCore> world;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
    SilentDebugger debugger;
};

TEST_F(StartupTest, EachClassHasOneClassObjectBoundByItsScript)
{
    PoolObject* pool = core->builtinPool();
    ASSERT_EQ(pool->instances.size(), size_t(kBuiltinClassCount));
    std::set<ClassClosure*> seen;
    for (int32_t id = 0; id < kBuiltinClassCount; id++) {
        std::string name(pool->instances[size_t(id)]->qualifiedName.name);
        ClassClosure* asked = nullptr;
        ASSERT_EQ(errorOf([&] { asked = toplevel->builtinClass(BuiltinClassId(id)); }), 0) << name;
        // The same class is asked for by three routes: the general lookup, the script's binding
        // and the bootstrap table. A second class object made on any of them would break identity
        // tests between classes.
        ClassClosure* bound = toplevel->scriptBoundClass(BuiltinClassId(id));
        ASSERT_NE(bound, nullptr) << name << " is bound in its script's global";
        EXPECT_EQ(asked, bound) << name;
        EXPECT_EQ(toplevel->bootstrappedClass(BuiltinClassId(id)), bound) << name;
        // The insertion reports false when an earlier id already gave this same object, so two ids
        // sharing one class fail here under the later one's name.
        EXPECT_TRUE(seen.insert(bound).second) << name;
    }
    EXPECT_EQ(seen.size(), size_t(kBuiltinClassCount));
    EXPECT_EQ(static_cast<ClassClosure*>(toplevel->numberClass()), toplevel->builtinClass(BuiltinClassId::Number));
    EXPECT_EQ(static_cast<ClassClosure*>(toplevel->mathClass()), toplevel->builtinClass(BuiltinClassId::Math));
}

TEST_F(StartupTest, ThrownErrorsAreInstancesOfTheBoundClasses)
{
    Atom thrown = undefinedAtom;
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    // The first pass through setjmp returns 0 and runs the throw, which jumps back here with a
    // nonzero value and lands in the other branch. Should the throw return normally, the atom
    // stays undefined and the object check below fails.
    if (setjmp(frame.jumpBuffer) == 0) {
        toplevel->throwTypeError(kConvertNullError);
    } else {
        frame.beginCatch();
        thrown = core->pendingException()->atom;
    }
    ASSERT_TRUE(isObjectAtom(thrown));
    ClassClosure* typeError = toplevel->builtinClass(BuiltinClassId::TypeError);
    EXPECT_EQ(atomToScriptObject(thrown)->traits(), typeError->instanceTraits());
    EXPECT_EQ(atomToScriptObject(thrown)->getDelegate(), typeError->prototypePtr());
}

TEST_F(StartupTest, PrototypesHoldTheirHiddenFunctions)
{
    ScriptObject* objectPrototype = toplevel->builtinClass(BuiltinClassId::Object)->prototypePtr();
    EXPECT_EQ(objectPrototype, toplevel->coreClasses().objectPrototype());
    for (const char* name : { "hasOwnProperty", "propertyIsEnumerable", "isPrototypeOf", "toString", "valueOf" }) {
        EXPECT_TRUE(objectPrototype->hasAtomProperty(key(name))) << name;
        EXPECT_FALSE(objectPrototype->getAtomPropertyIsEnumerable(key(name))) << name;
    }
    ScriptObject* plain = toplevel->coreClasses().newPlainObject(objectPrototype);
    // An enumeration begun at 0 that answers 0 has found no name at all.
    EXPECT_EQ(plain->nextNameIndex(0), 0) << "a new object enumerates nothing";
    ScriptObject* functionPrototype = toplevel->builtinClass(BuiltinClassId::Function)->prototypePtr();
    EXPECT_EQ(functionPrototype, toplevel->coreClasses().functionPrototype());
    for (const char* name : { "toString", "toLocaleString", "call", "apply" })
        EXPECT_TRUE(functionPrototype->hasAtomProperty(key(name))) << name;
    // Equal atoms mean that both names hold one function object, not two that behave alike.
    EXPECT_EQ(functionPrototype->getAtomProperty(key("toString")), functionPrototype->getAtomProperty(key("toLocaleString")));
    ScriptObject* namespacePrototype = toplevel->builtinClass(BuiltinClassId::Namespace)->prototypePtr();
    EXPECT_TRUE(namespacePrototype->hasAtomProperty(key("toString")));
    EXPECT_EQ(namespacePrototype->nextNameIndex(0), 0);
}

} // namespace
} // namespace pondrak::test
