#pragma once

#include "ExecCoreFixture.h"
#include "gc/GCRoot.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/types/VTable.h"

#include <string>
#include <vector>

namespace pondrak::test {

// A script error as the test toplevel throws it: its class, number and first argument.
struct ThrownError {
    std::string errorClass;
    int32_t id;
    std::string argument;
};

// A toplevel whose errors become C++ exceptions, whose conversions and initializer calls are
// recorded, and whose Object class and builtin class table the test sets.
class RecordingToplevel : public Toplevel {
public:
    struct InitializerCall {
        MethodEnv* env;
        int32_t argc;
        Atom receiver;
    };

    [[noreturn]] void throwError(int32_t errorId) override { throw ThrownError { "Error", errorId, {} }; }
    [[noreturn]] void throwTypeError(int32_t errorId, String* arg1, String*) override
    {
        throw ThrownError { "TypeError", errorId, text(arg1) };
    }
    [[noreturn]] void throwArgumentError(int32_t errorId, String* arg1) override
    {
        throw ThrownError { "ArgumentError", errorId, text(arg1) };
    }
    [[noreturn]] void throwVerifyError(int32_t errorId, String* arg1) override
    {
        throw ThrownError { "VerifyError", errorId, text(arg1) };
    }
    ClassClosure* objectClass() override { return objectClassObject; }
    BuiltinClassTable* builtinClasses() override { return table; }
    // Converts to the marker value, or refuses with TypeError 1034 when there is none.
    Atom coerce(Atom value, Traits* type) override
    {
        coercions.push_back({ value, type });
        if (coercedValue == 0)
            throw ThrownError { "TypeError", 1034, {} };
        return coercedValue;
    }
    Atom invokeMethodEnv(MethodEnv* env, int32_t argc, Atom* argv) override
    {
        initializerCalls.push_back({ env, argc, argv[0] });
        return undefinedAtom;
    }

    static std::string text(String* string)
    {
        if (!string)
            return {};
        StackUTF8String copy(string);
        return std::string(copy.c_str(), size_t(copy.length()));
    }

    ClassClosure* objectClassObject { nullptr };
    BuiltinClassTable* table { nullptr };
    Atom coercedValue { 0 };
    std::vector<std::pair<Atom, Traits*>> coercions;
    std::vector<InitializerCall> initializerCalls;
};

template <typename Body> ThrownError thrownBy(Body body)
{
    try {
        body();
    } catch (const ThrownError& error) {
        return error;
    }
    return { "none", 0, {} };
}

// Object and Class wired by hand over dispatch tables of their own: instances of Object are
// dynamic, class objects are instances of Class. The Object class object and the class table
// that keeps the class objects alive belong to the toplevel.
class ClassObjectTest : public ExecCoreTest {
protected:
    void SetUp() override
    {
        ExecCoreTest::SetUp();
        AvmCore::setThreadToplevel(&toplevel);
        makeDynamic(objectType);
        classType = type("Class", objectType, BUILTIN_class);
        makeDynamic(classType);
        objectInstances = table(objectType, nullptr);
        classInstances = table(classType, objectInstances);
        objectClassType = classTypeOf(objectType);
        tableRoot = std::make_unique<grumel::GCRoot>(gc, &toplevel.table, sizeof(toplevel.table));
        toplevel.table = BuiltinClassTable::create(gc, kBuiltinClassCount, nullptr, unresolvable);
        ClassClosure* objectClass = classObject(objectClassType, objectInstances);
        toplevel.table->setClassIfEmpty(BuiltinClassId::Object, objectClass);
        toplevel.objectClassObject = objectClass;
        objectClass->setPrototypePtr(objectClass->newInstance());
    }
    void TearDown() override
    {
        AvmCore::setThreadToplevel(nullptr);
        tableRoot.reset();
        tables.clear();
        ExecCoreTest::TearDown();
    }

    static ClassClosure* unresolvable(MethodEnv*, BuiltinClassId) { return nullptr; }

    // Instances of the type carry a dynamic table after the object's own fields.
    void makeDynamic(Traits* traits)
    {
        traits->addFlags(traitsflag::kDynamic);
        traits->setInstanceLayout(
            {}, {}, uint32_t(sizeof(ClassClosure) + sizeof(InlineHashtable)), uint32_t(sizeof(ClassClosure)));
    }
    VTable* table(Traits* traits, VTable* base, VTable* instances = nullptr)
    {
        tables.push_back(std::make_unique<VTable>(traits, base, &toplevel));
        tables.back()->setInstanceTable(instances);
        return tables.back().get();
    }
    // The type of the class object of instanceType: a dynamic subclass of Class.
    Traits* classTypeOf(Traits* instanceType)
    {
        Traits* traits = type("Class$", classType);
        makeDynamic(traits);
        traits->setInstanceTraits(instanceType);
        return traits;
    }
    ClassClosure* classObject(Traits* classTraits, VTable* instances)
    {
        VTable* cvtable = table(classTraits, classInstances, instances);
        return new (ClassClosure::allocClassObject(cvtable, sizeof(ClassClosure))) ClassClosure(cvtable);
    }
    // A class object of a new class named name, its instances of the given type.
    ClassClosure* classOf(Traits* instanceType)
    {
        return classObject(classTypeOf(instanceType), table(instanceType, objectInstances));
    }
    ScriptObject* objectPrototype() { return toplevel.objectClassObject->prototypePtr(); }
    static ScriptObject* objectOf(Atom atom) { return static_cast<ScriptObject*>(atomPointer(atom)); }

    RecordingToplevel toplevel;
    std::unique_ptr<grumel::GCRoot> tableRoot;
    std::deque<std::unique_ptr<VTable>> tables;
    Traits* classType { nullptr };
    Traits* objectClassType { nullptr };
    VTable* objectInstances { nullptr };
    VTable* classInstances { nullptr };
};

} // namespace pondrak::test
