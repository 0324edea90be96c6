#pragma once

#include "gc/GCRoot.h"
#include "vm/core/BuiltinClassTable.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/InlineHashtable.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/tests/ExecCoreFixture.h"
#include "vm/core/VTable.h"

#include <string>
#include <vector>

namespace pondrak::test {

// A script error as the test toplevel throws it: its class, number and first argument.
struct ThrownError {
    std::string errorClass;
    int32_t id;
    std::string argument;
};

// A toplevel whose errors become C++ exceptions. Its
// class objects come from the builtin class table the test gives it.
class RecordingToplevel : public Toplevel {
public:
    RecordingToplevel(AvmCore* core, BuiltinClassTable* table)
        : Toplevel(core, table)
        , table(table)
    {
    }

    [[noreturn]] void throwErrorOfClass(
        BuiltinClassId classId, int32_t errorId, String* arg1, String*, String*) override
    {
        throw ThrownError { className(classId), errorId, text(arg1) };
    }
    static std::string className(BuiltinClassId id)
    {
        switch (id) {
        case BuiltinClassId::TypeError:
            return "TypeError";
        case BuiltinClassId::ArgumentError:
            return "ArgumentError";
        case BuiltinClassId::VerifyError:
            return "VerifyError";
        case BuiltinClassId::ReferenceError:
            return "ReferenceError";
        default:
            return "Error";
        }
    }
    static std::string text(String* string)
    {
        if (!string)
            return {};
        StackUTF8String copy(string);
        return std::string(copy.c_str(), size_t(copy.length()));
    }

    ClassClosure* objectClassObject() { return table->getClass(BuiltinClassId::Object); }

    BuiltinClassTable* table;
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
        classTable = BuiltinClassTable::create(gc, kBuiltinClassCount, nullptr, unresolvable);
        tableRoot = std::make_unique<grumel::GCRoot>(gc, &classTable, sizeof(classTable));
        toplevelObject = std::make_unique<RecordingToplevel>(core, classTable);
        AvmCore::setThreadToplevel(&toplevel());
        makeDynamic(objectType);
        classType = type("Class", objectType, BUILTIN_class);
        makeDynamic(classType);
        objectInstances = table(objectType, nullptr);
        classInstances = table(classType, objectInstances);
        objectClassType = classTypeOf(objectType);
        ClassClosure* objectClass = classObject(objectClassType, objectInstances);
        classTable->setClassIfEmpty(BuiltinClassId::Object, objectClass);
        objectClass->setPrototypePtr(objectClass->newInstance());
    }
    void TearDown() override
    {
        AvmCore::setThreadToplevel(nullptr);
        toplevelObject.reset();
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
        tables.push_back(std::make_unique<VTable>(traits, base, &toplevel()));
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
    ScriptObject* objectPrototype() { return toplevel().objectClassObject()->prototypePtr(); }
    RecordingToplevel& toplevel() { return *toplevelObject; }
    static ScriptObject* objectOf(Atom atom) { return static_cast<ScriptObject*>(atomPointer(atom)); }

    BuiltinClassTable* classTable { nullptr };
    std::unique_ptr<grumel::GCRoot> tableRoot;
    std::unique_ptr<RecordingToplevel> toplevelObject;
    std::deque<std::unique_ptr<VTable>> tables;
    Traits* classType { nullptr };
    Traits* objectClassType { nullptr };
    VTable* objectInstances { nullptr };
    VTable* classInstances { nullptr };
};

} // namespace pondrak::test
