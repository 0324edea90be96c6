#pragma once

#include "tests/support/CoreFixture.h"
#include "tests/support/EnteredCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"

#include <gtest/gtest.h>

#include <array>
#include <csetjmp>
#include <deque>
#include <memory>

namespace pondrak::test {

// Errors reach the tests as their number, thrown as an integer atom; the toplevel keeps the
// class and the message arguments of the last one.
class NumberThrowingToplevel : public Toplevel {
public:
    explicit NumberThrowingToplevel(AvmCore* core)
        : Toplevel(core)
    {
    }
    [[noreturn]] void throwErrorOfClass(
        BuiltinClassId classId, int32_t errorId, String* arg1, String* arg2, String* arg3) override
    {
        errorClass = classId;
        arguments = { arg1, arg2, arg3 };
        core()->throwAtom(AvmCore::intToAtom(errorId));
    }

    BuiltinClassId errorClass { BuiltinClassId::Object };
    std::array<String*, 3> arguments {};
};

// A script object that is a class object: its traits are the class's, whose instance traits
// are the type it makes.
class TestClassObject : public testing::TestObject {
public:
    using TestObject::TestObject;
    ScriptObject* asClassObject() override { return this; }
};

// Runs call under a catch-all exception frame; answers the atom it threw, or 0 when it
// returned.
template <typename Call> Atom thrownBy(AvmCore* core, Call call)
{
    ExceptionFrame frame;
    frame.beginTry(core, ExceptionFrame::CatchAll);
    if (setjmp(frame.jumpBuffer)) {
        frame.beginCatch();
        return core->pendingException()->atom;
    }
    call();
    frame.endTry();
    return 0;
}

class ExecCoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        world = std::make_unique<EnteredCore<testing::TestAvmCore>>();
        gc = world->gc.get();
        core = world->core;
        anyType = type("*", nullptr, BUILTIN_any);
        booleanType = type("Boolean", nullptr, BUILTIN_boolean);
        intType = type("int", nullptr, BUILTIN_int);
        uintType = type("uint", nullptr, BUILTIN_uint);
        numberType = type("Number", nullptr, BUILTIN_number);
        objectType = type("Object", nullptr, BUILTIN_object);
        stringType = type("String", nullptr, BUILTIN_string);
        namespaceType = type("Namespace", nullptr, BUILTIN_namespace);
        voidType = type("void", nullptr, BUILTIN_void);
        shape = type("Shape");
        circle = type("Circle", shape);
    }
    void TearDown() override
    {
        types.clear();
        world.reset();
    }

    Traits* type(const char* name, Traits* base = nullptr, uint8_t builtin = BUILTIN_none)
    {
        String* interned = core->internStringLatin1(name);
        types.push_back(std::make_unique<Traits>(interned, core->publicNamespace(), base, builtin));
        return types.back().get();
    }
    Atom instance(Traits* of) { return (new (gc) testing::TestObject(of, undefinedAtom, nullptr))->toAtom(); }
    Atom string(const char* text) { return core->newStringLatin1(text)->toAtom(); }

    std::unique_ptr<EnteredCore<testing::TestAvmCore>> world;
    grumel::GC* gc { nullptr };
    testing::TestAvmCore* core { nullptr };
    std::deque<std::unique_ptr<Traits>> types;
    // The builtin types by their builtin numbers, and a user class with a subclass.
    Traits *anyType, *booleanType, *intType, *uintType, *numberType, *objectType, *stringType, *namespaceType,
        *voidType, *shape, *circle;
};

// The members that compiled code calls, called from a method frame whose environment throws
// errors by number.
class AotMemberTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        toplevel = std::make_unique<NumberThrowingToplevel>(core);
        env = std::make_unique<MethodEnv>(nullptr, toplevel.get(), nullptr);
        frame.envOrCodeContext = reinterpret_cast<uintptr_t>(env.get());
        // The object model throws through the thread's toplevel.
        AvmCore::setThreadToplevel(toplevel.get());
    }
    void TearDown() override
    {
        AvmCore::setThreadToplevel(nullptr);
        env.reset();
        toplevel.reset();
        ExecCoreTest::TearDown();
    }

    // Receivers that have no properties, and the TypeError each raises.
    struct NullishCase {
        Atom value;
        int32_t error;
    };
    static constexpr NullishCase kNullAndUndefined[] = { { nullObjectAtom, 1009 }, { undefinedAtom, 1010 } };

    std::unique_ptr<NumberThrowingToplevel> toplevel;
    std::unique_ptr<MethodEnv> env;
    MethodFrame frame;
};

} // namespace pondrak::test
