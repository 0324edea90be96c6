#pragma once

#include "EnteredCore.h"
#include "vm/core/Traits.h"
#include "vm/core/tests/CoreFixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace pondrak::test {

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

} // namespace pondrak::test
